// eventfeed.so: stands in for the management component in tests. Each init value is a record
// {"date": "yyyy/mm/dd", or "" for every day; "event": the name to publish; "params": a record
// of scalars and records of scalars, the event's data}. On `feed` it asks for the time and
// publishes the day's entries in the order of the init values.
#include "core/stddate.h"
#include "core/xmlparser.h"
#include "framework/cwinstance.h"
#include "framework/dxlexports.h"
#include "framework/timevalue.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vdn {
namespace {

// Escapes a field name for the quoted attribute values of the type text built in collect.
std::string attr(const std::string& s) { return escapeXMLBasic(s); }

class TEventFeed : public TCropwellInstance {
 public:
  enum : int { D_TIME = 1, E_FEED = 1 };

  explicit TEventFeed(void* pWrap) : TCropwellInstance(pWrap, "EventFeed", "1.0", "test") {
    addDriver("time", D_TIME, 1, 1, "-", false, TIMESTEP_TYPE, "Current time step", "", 0);
    addEvent("feed", E_FEED, ekSubscribedEvent, "<type/>", "Publishes the day's entries", "", 0);
    // Two states: processEventState asks for the time in state 1 and publishes in state 2, so the
    // entries see the time step delivered in between.
    defineEventState(E_FEED, 1, 0);
    defineEventState(E_FEED, 2, 1);
    defineEventTransition(E_FEED, 1, 0, 2);
    defineEventTransition(E_FEED, 1, -1, -1);
    defineEventTransition(E_FEED, 2, 0, -1);
    defineEventTransition(E_FEED, 2, -1, -1);
  }

  // The property ID is not used: every init value adds one entry and one published event, in the
  // order the values arrive.
  void initProperty(int, TTypedValue& value) override {
    const TTypedValue* date = value.isRecord() ? value.getFieldByName("date") : nullptr;
    const TTypedValue* event = value.isRecord() ? value.getFieldByName("event") : nullptr;
    if (!event || event->asString().empty())
      throw ComponentError("eventfeed: init value " + value.name() + " names no event");
    Entry e;
    const std::string when = date ? date->asString() : std::string();
    if (!when.empty()) {
      int y = 0, m = 0, d = 0;
      char tail = 0;
      // Exactly three numbers must match. "2001/3/5" gives 3, while "2001/3/5x" also fills tail
      // and gives 4, so trailing text is refused, as is any date isValidDate rejects.
      if (std::sscanf(when.c_str(), "%d/%d/%d%c", &y, &m, &d, &tail) != 3 ||
          !isValidDate(packDate(d, m, y)))
        throw ComponentError("eventfeed: init value " + value.name() + " has the bad date \"" +
                             when + "\"");
      e.date = packDate(d, m, y);
    }
    // The type text and the values are built in one walk over params; without params the event's
    // type is an empty record, "<type></type>".
    std::string type = "<type>";
    if (const TTypedValue* p = value.getFieldByName("params"); p && p->isRecord())
      collect(*p, {}, type, e.values);
    type += "</type>";
    // Event IDs follow the entries: the third init value gets 10 + 2 = 12.
    e.id = FIRST_OWN_EVENT + static_cast<int>(entries.size());
    addEvent(event->asString(), e.id, ekPublishedEvent, type, "", "", 0);
    entries.push_back(std::move(e));
  }

  void assignDriver(int driverID, uint32_t provider, TTypedValue& value) override {
    // The time step is kept for state 2, which takes today's date from it.
    if (driverID == D_TIME)
      step.setValue(value);
    else
      TCropwellInstance::assignDriver(driverID, provider, value);
  }

  int processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) override {
    if (eventID != E_FEED)
      return TCropwellInstance::processEventState(eventID, state, publisher, params);
    if (state == 1) {
      sendDriverRequest(D_TIME, E_FEED);
      return 0;
    }
    const TPackedDate today = step.Start().asStdDate();
    for (const Entry& e : entries) {
      // An entry given no date keeps date 0 and is published every day.
      if (e.date != 0 && e.date != today) continue;
      TEventInfo* info = getEventInfo(e.id);
      for (const Value& v : e.values) {
        // Each value is set by walking its path of field names down from the event's record: {"a",
        // "b"} reaches field b of record a.
        TTypedValue* f = info;
        for (const std::string& step : v.path) f = f->getFieldByName(step);
        if (v.isText)
          f->setValue(v.text);
        else
          f->setValue(v.number);
      }
      // Entries are published one by one, in the order of the init values.
      sendPublishEvent(e.id, false);
    }
    return 0;
  }

 private:
  // Declared ahead so that collect can name it before its definition below.
  struct Value;
  // The fields of a params record, nested records included: their type text and values.
  static void collect(const TTypedValue& rec, const std::vector<std::string>& path,
                      std::string& type, std::vector<Value>& out) {
    for (int i = 1; i <= rec.memberCount(); ++i) {
      const TTypedValue* f = rec.getMember(i);
      std::vector<std::string> at = path;
      at.push_back(f->name());
      if (f->isRecord()) {
        type += "<field name=\"" + attr(f->name()) + "\">";
        collect(*f, at, type, out);
        type += "</field>";
        continue;
      }
      type +=
          "<field name=\"" + attr(f->name()) + "\" kind=\"" + std::string(f->typeName()) + "\"/>";
      // String fields keep their text and a number of 0; any other scalar is kept as a double.
      const bool text = f->baseType() == btyString || f->baseType() == btyWString;
      out.push_back({at, text ? f->asString() : std::string(), text ? 0.0 : f->asDouble(), text});
    }
  }
  // Starts above E_FEED, so no own event shares its ID.
  static constexpr int FIRST_OWN_EVENT = 10;
  struct Value {
    std::vector<std::string> path;  // field names from the event's record down
    std::string text;
    double number;
    bool isText;
  };
  struct Entry {
    TPackedDate date = 0;
    int id = 0;
    std::vector<Value> values;
  };
  std::vector<Entry> entries;
  TTimeStep step;
};

}  // namespace

std::unique_ptr<TCropwellInstance> createComponentInstance(void* pWrapper) {
  return std::make_unique<TEventFeed>(pWrapper);
}

}  // namespace vdn

// stock.so: stands in for a livestock module in tests. It declares the genotypes init value a
// farm-system import writes, keeps animal groups, answers number_all, no_groups and number[],
// and handles buy, sell, tag, move and shear, writing one line per event to "log_file".
// Names compare ignoring case: the rule language lower-cases its literals.
#include "core/stdstrng.h"
#include "framework/dxlexports.h"
#include "framework/timevalue.h"
#include "testsupport/fakes/declaredinit.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace vdn {
namespace {

// Keeps one head count per bought group. The group numbers used by sell are 1-based positions in
// that list, and groups are never removed.
class TFakeStock : public TDeclaredInitInstance {
 public:
  // Property IDs start at 10. Event IDs are a separate space starting at 1, with tick last so the
  // setup loop covers it.
  enum : int {
    P_NUMBER_ALL = 10,
    P_NO_GROUPS,
    P_NUMBER,
    E_BUY = 1,
    E_SELL,
    E_TAG,
    E_MOVE,
    E_SHEAR,
    E_TICK
  };

  explicit TFakeStock(void* pWrap)
      : TDeclaredInitInstance(
            pWrap, "FakeStock",
            {{"genotypes",
              "<type array=\"T\"><element><field name=\"name\" kind=\"string\"/>"
              "<field name=\"srw\" kind=\"double\" unit=\"kg\"/>"
              "<field name=\"death_rate\" kind=\"double\" unit=\"/y\"/>"
              "<field name=\"wnr_death_rate\" kind=\"double\" unit=\"/y\"/>"
              "<field name=\"max_fibre_diam\" kind=\"double\" unit=\"um\"/>"
              "<field name=\"fleece_yield\" kind=\"double\" unit=\"kg/kg\"/></element></type>"},
             {"log_file", "<type kind=\"string\"/>"}}) {
    addProperty("number_all", P_NUMBER_ALL, true, false, false, "", false, "integer4", "", "");
    addProperty("no_groups", P_NO_GROUPS, true, false, false, "", false, "integer4", "", "");
    addProperty("number", P_NUMBER, true, false, false, "", true, "integer4", "", "");
    const struct {
      const char* name;
      int id;
      const char* type;
    } events[] = {
        {"buy", E_BUY,
         "<type><field name=\"genotype\" kind=\"string\"/><field name=\"number\" kind=\"double\"/>"
         "<field name=\"sex\" kind=\"string\"/><field name=\"age\" kind=\"double\"/>"
         "<field name=\"weight\" kind=\"double\"/></type>"},
        {"sell", E_SELL,
         "<type><field name=\"group\" kind=\"integer4\"/><field name=\"number\" kind=\"double\"/>"
         "</type>"},
        {"tag", E_TAG,
         "<type><field name=\"group\" kind=\"integer4\"/><field name=\"value\" kind=\"integer4\"/>"
         "</type>"},
        {"move", E_MOVE,
         "<type><field name=\"group\" kind=\"integer4\"/><field name=\"paddock\" "
         "kind=\"string\"/></type>"},
        {"shear", E_SHEAR, "<type/>"},
    };
    for (const auto& e : events) addEvent(e.name, e.id, ekSubscribedEvent, e.type, "", "", 0);
    // The day of each event comes from the clock's tick.
    addEvent("tick", E_TICK, ekSubscribedEvent,
             "<type name=\"timestep\"><field name=\"startDay\" kind=\"integer4\" unit=\"d\"/>"
             "<field name=\"startSec\" kind=\"integer4\" unit=\"s\"/>"
             "<field name=\"startSecPart\" kind=\"double\" unit=\"s\"/>"
             "<field name=\"endDay\" kind=\"integer4\" unit=\"d\"/>"
             "<field name=\"endSec\" kind=\"integer4\" unit=\"s\"/>"
             "<field name=\"endSecPart\" kind=\"double\" unit=\"s\"/></type>",
             "", "", 0);
    // All six events, tick included, share the two-state setup. processEventState acts only in
    // state 2.
    for (int id = E_BUY; id <= E_TICK; ++id) {
      defineEventState(id, 1, 0);
      defineEventState(id, 2, 1);
      defineEventTransition(id, 1, 0, 2);
      defineEventTransition(id, 1, -1, -1);
      defineEventTransition(id, 2, 0, -1);
      defineEventTransition(id, 2, -1, -1);
    }
  }

  int processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) override {
    // IDs outside 1 to 6 belong to the base class.
    if (eventID < E_BUY || eventID > E_TICK)
      return TDeclaredInitInstance::processEventState(eventID, state, publisher, params);
    if (state != 2) return 0;
    if (eventID == E_TICK) {
      // Only startDay, the first member, is used, and the time of day is discarded. The calendar
      // date is kept for the log lines, so until the first tick they start with 0-0-0.
      if (params && params->memberCount() >= 1) {
        TTimeValue t(static_cast<int>(params->getMember(1)->asInteger()), 0, 0.0);
        int hr = 0, mi = 0;
        double sec = 0;
        t.asDateTime(year, month, day, hr, mi, sec);
      }
      return 0;
    }
    // Missing parameters, a non-record value or a missing field yield 0 or an empty string instead
    // of failing. This is why shear's empty record still logs.
    auto num = [&](const char* f) {
      const TTypedValue* v = params && params->isRecord() ? params->getFieldByName(f) : nullptr;
      return v ? v->asDouble() : 0.0;
    };
    auto text = [&](const char* f) {
      const TTypedValue* v = params && params->isRecord() ? params->getFieldByName(f) : nullptr;
      return v ? v->asString() : std::string();
    };
    std::ostringstream line;
    line << year << "-" << month << "-" << day << " ";
    switch (eventID) {
      case E_BUY: {
        // The number is rounded to the nearest whole. Only a positive count opens a new group, but
        // the buy line is logged either way. It shows known=1 when the genotype matches one in the
        // genotypes init value.
        const long n = std::lround(num("number"));
        if (n > 0) groups.push_back(n);
        line << "buy genotype=" << asciiLowerCase(text("genotype")) << " number=" << n
             << " sex=" << asciiLowerCase(text("sex")) << " age=" << num("age")
             << " weight=" << num("weight")
             << " known=" << (knownGenotype(text("genotype")) ? 1 : 0);
        break;
      }
      case E_SELL: {
        // The group is truncated to int. Within range, the sale is capped at the group's head
        // count: groups [10, 5] and sell group 2 number 8 give groups [10, 0] and a logged number
        // of 5. Out of range, nothing changes and the requested number is logged.
        const int g = static_cast<int>(num("group"));
        long n = std::lround(num("number"));
        if (g >= 1 && g <= static_cast<int>(groups.size())) {
          n = std::min(n, groups[static_cast<std::size_t>(g - 1)]);
          groups[static_cast<std::size_t>(g - 1)] -= n;
        }
        line << "sell group=" << g << " number=" << n;
        break;
      }
      case E_TAG:
        // Tag and move only write a log line, and group is printed as the double returned by num.
        line << "tag group=" << num("group") << " value=" << num("value");
        break;
      case E_MOVE:
        line << "move group=" << num("group") << " paddock=" << asciiLowerCase(text("paddock"));
        break;
      default:
        // Only shear reaches here, because tick returned earlier.
        line << "shear";
    }
    logLine(line.str());
    return 0;
  }

 protected:
  void readOwnProperty(int propertyID, uint32_t, TPropertyInfo& info) override {
    switch (propertyID) {
      case P_NUMBER_ALL: {
        long all = 0;
        // Total head count over all groups, with emptied groups adding zero.
        for (long n : groups) all += n;
        info.setValue(static_cast<std::int64_t>(all));
        break;
      }
      case P_NO_GROUPS:
        // Emptied groups still count, since sell never removes them.
        info.setValue(static_cast<std::int64_t>(groups.size()));
        break;
      case P_NUMBER:
        info.setElementCount(static_cast<int>(groups.size()));
        for (std::size_t i = 0; i < groups.size(); ++i)
          info.getMember(static_cast<int>(i) + 1)->setValue(static_cast<std::int64_t>(groups[i]));
        break;
      default:
        throw ComponentError("Invalid ID code in readProperty");
    }
  }

 private:
  bool knownGenotype(const std::string& name) const {
    // Without a genotypes init value every name is unknown. Otherwise names match ignoring case.
    const TTypedValue* g = initValue("genotypes");
    for (int i = 1; g && i <= g->memberCount(); ++i)
      if (asciiLowerCase(g->getMember(i)->getFieldByName("name")->asString()) ==
          asciiLowerCase(name))
        return true;
    return false;
  }

  std::vector<long> groups;
  // Date of the last tick, used to prefix every log line.
  int year = 0, month = 0, day = 0;
};

}  // namespace

std::unique_ptr<TCropwellInstance> createComponentInstance(void* pWrapper) {
  return std::make_unique<TFakeStock>(pWrapper);
}

}  // namespace vdn

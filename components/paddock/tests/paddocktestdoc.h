// Simulation documents around a paddock, for the runs through the engine: a clock, the
// sequencer, a fake weather, one or more paddocks each holding a fake pasture and a fake soil,
// an event feed and a daily output to SQLite; and a reader of the outputs database.
#pragma once

#include "outdbformat.h"

#include <sqlite3.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vdn::paddocktest {

// Builds the path of a fake component library from the VDN_BIN_DIR macro, so "fakeprops" becomes
// VDN_BIN_DIR + "/../tests/fakes/fakeprops.so".
inline std::string fakeLib(const char* name) {
  return std::string(VDN_BIN_DIR) + "/../tests/fakes/" + name + ".so";
}

// Names, kinds, units and values are pasted in as they stand, with no escaping, so they must not
// hold XML markup characters. The unit attribute appears only when unit is non-empty, so
// scalar("radn", "double", "20", "MJ/m^2") yields an init element carrying unit="MJ/m^2" around
// <val>20</val>.
inline std::string scalar(const std::string& name, const std::string& kind, const std::string& v,
                          const std::string& unit = "") {
  return "<init name=\"" + name + "\" kind=\"" + kind + "\"" +
         (unit.empty() ? "" : " unit=\"" + unit + "\"") + "><val>" + v + "</val></init>";
}
// Has the same shape as scalar but emits a field element, for members inside records and array
// elements.
inline std::string field(const std::string& name, const std::string& kind, const std::string& v,
                         const std::string& unit = "") {
  return "<field name=\"" + name + "\" kind=\"" + kind + "\"" +
         (unit.empty() ? "" : " unit=\"" + unit + "\"") + "><val>" + v + "</val></field>";
}
// An empty vector gives an empty string, so the enclosing element ends up with no values.
inline std::string vals(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += "<val>" + x + "</val>";
  return s;
}
// Marks the init with array="T" and writes one val per entry in order.
inline std::string array(const std::string& name, const std::string& kind,
                         const std::vector<std::string>& v, const std::string& unit = "") {
  return "<init name=\"" + name + "\" kind=\"" + kind + "\" array=\"T\"" +
         (unit.empty() ? "" : " unit=\"" + unit + "\"") + ">" + vals(v) + "</init>";
}

// Each string goes into the XML unchanged. supply and rld are indexed by soil layer in
// pastureInits, so each needs at least as many entries as the thickness list passed there.
struct SubPopn {
  std::string name;
  std::string height, green, total;      // canopy: m, -, -
  std::string demand;                    // water_info: kg/m^2
  std::vector<std::string> supply, rld;  // per soil layer
};

// The canopy and water_info init values of a fake pasture.
inline std::string pastureInits(const std::vector<SubPopn>& subs,
                                const std::vector<std::string>& thick,
                                bool multiLayerCanopy = false) {
  // The canopy and water_info arrays are built side by side, one element per sub-population, and
  // are closed together at the end.
  std::string canopy = "<init name=\"canopy\" array=\"T\">",
              water = "<init name=\"water_info\" array=\"T\">";
  for (const SubPopn& s : subs) {
    // A canopy layer takes the sub-population's height as its thickness, with the leaf area index
    // fixed at 1.
    const std::string layer = "<element>" + field("thickness", "single", s.height, "m") +
                              field("area_index", "single", "1", "m^2/m^2") +
                              field("cover_green", "single", s.green, "-") +
                              field("cover_total", "single", s.total, "-") + "</element>";
    // With multiLayerCanopy the same layer is written twice, giving two identical canopy layers.
    canopy += "<element>" + field("name", "string", s.name) +
              field("plant_type", "string", "pasture") + "<field name=\"layer\" array=\"T\">" +
              layer + (multiLayerCanopy ? layer : "") + "</field></element>";
    water += "<element>" + field("name", "string", s.name) +
             field("plant_type", "string", "pasture") +
             field("demand", "single", s.demand, "kg/m^2") + "<field name=\"layer\" array=\"T\">";
    // Writes one water layer per soil thickness. s.supply[i] and s.rld[i] are read without a
    // bounds check, and the root radius is fixed at 0.2 mm.
    for (std::size_t i = 0; i < thick.size(); ++i)
      water += "<element>" + field("thickness", "single", thick[i], "mm") +
               field("max_supply", "single", s.supply[i], "kg/m^2") +
               field("rld", "single", s.rld[i], "mm/mm^3") +
               field("radius", "single", "0.2", "mm") + "</element>";
    water += "</field></element>";
  }
  return canopy + "</init>" + water + "</init>";
}

// Builds a profile record: a "layers" field of thicknesses in mm, plus a double array under the
// given field name.
inline std::string profile(const std::string& name, const char* valueField,
                           const std::vector<std::string>& thick,
                           const std::vector<std::string>& v) {
  return "<init name=\"" + name +
         "\"><field name=\"layers\" kind=\"double\" array=\"T\" unit=\"mm\">" + vals(thick) +
         "</field><field name=\"" + valueField + "\" kind=\"double\" array=\"T\">" + vals(v) +
         "</field></init>";
}

// Soil of two 100 mm layers, SAT 0.45, DUL 0.3, LL15 0.1, SW 0.3, as profile records or plain
// arrays.
enum class SoilForm { records, recordsWithShc, arrays };
inline std::string soilInits(SoilForm form) {
  const std::vector<std::string> t = {"100", "100"};
  // In the arrays form, each array is typed single and carries its unit, and the layer thicknesses
  // come in their own dlayer array.
  if (form == SoilForm::arrays)
    return array("dlayer", "single", t, "mm") +
           array("sat", "single", {"0.45", "0.45"}, "m^3/m^3") +
           array("dul", "single", {"0.3", "0.3"}, "m^3/m^3") +
           array("ll15", "single", {"0.1", "0.1"}, "m^3/m^3") +
           array("sw", "single", {"0.3", "0.3"}, "m^3/m^3");
  // In the records form, every record carries its own layer thicknesses, so no separate dlayer is
  // written.
  std::string s = profile("sat_layer", "value", t, {"0.45", "0.45"}) +
                  profile("dul_layer", "value", t, {"0.3", "0.3"}) +
                  profile("ll15_layer", "value", t, {"0.1", "0.1"}) +
                  profile("sw_layer", "value", t, {"0.3", "0.3"});
  // The shc record names its value field "shc" rather than "value", with 100 in each layer.
  if (form == SoilForm::recordsWithShc) s += profile("shc_layer", "shc", t, {"100", "100"});
  return s;
}

// The inits are wrapped in a CDATA initsection. The children's XML follows initdata inside the
// same element, which is how a "system" tag nests its members.
inline std::string component(const std::string& tag, const std::string& name,
                             const std::string& cls, const std::string& lib,
                             const std::string& inits, const std::string& children = "") {
  return "<" + tag + " name=\"" + name + "\" active=\"T\" class=\"" + cls +
         "\"><executable name=\"" + lib + "\" version=\"1\"/><initdata><![CDATA[<initsection>" +
         inits + "</initsection>]]></initdata>" + children + "</" + tag + ">";
}

// With withPasture false, the paddock holds only the soil child, and its pasture.read_shares step
// is left out of the sequence.
struct PaddockSpec {
  std::string name = "paddock";
  std::string paddockInits;  // allocator, area, slope
  std::string pastureInits;
  std::string soilInits;
  bool withPasture = true;
};

// readDays keys each day's values by alias, so tests look values up by the alias given here.
struct Output {
  std::string varname, alias;
};

// params is raw XML placed inside the params field.
inline std::string eventEntry(const std::string& name, const std::string& date,
                              const std::string& event, const std::string& params) {
  return "<init name=\"" + name + "\">" + field("date", "string", date) +
         field("event", "string", event) + "<field name=\"params\">" + params + "</field></init>";
}

inline std::string document(const std::vector<PaddockSpec>& paddocks,
                            const std::vector<Output>& outputs, const std::string& dbPath,
                            const std::string& feedInits = "",
                            const std::string& finish = "2000/01/03", const std::string& extra = "",
                            const std::vector<std::string>& extraEvents = {}) {
  // Builds the sequence in a fixed order: clock.update_time first, then each paddock's init_step,
  // allocate_light and allocate_water, then extraEvents, the feed, each pasture's read_shares, and
  // the output last. For example, paddocks "a" and "b" with pastures and no feed give nine steps,
  // from clock.update_time to daily.update_outputs.
  std::vector<std::string> seq = {"clock.update_time"};
  for (const auto& p : paddocks)
    for (const char* e : {".init_step", ".allocate_light", ".allocate_water"})
      seq.push_back(p.name + e);
  for (const auto& e : extraEvents) seq.push_back(e);
  if (!feedInits.empty()) seq.push_back("feed.feed");
  for (const auto& p : paddocks)
    if (p.withPasture) seq.push_back(p.name + ".pasture.read_shares");
  seq.push_back("daily.update_outputs");
  std::string sequence = "<init name=\"sequence\" array=\"T\">";
  // order is the 1-based position in seq.
  for (std::size_t i = 0; i < seq.size(); ++i)
    sequence += "<element>" + field("event", "string", seq[i]) +
                field("order", "integer4", std::to_string(i + 1)) + "</element>";
  sequence += "</init>";

  std::string doc = "<simulation name=\"test\"><sdmlversion>1.0</sdmlversion>";
  // The clock starts on 2000/01/01 and steps one day at a time up to finish.
  doc += component("component", "clock", "time server", "Horolan.dll",
                   scalar("start", "string", "2000/01/01") + scalar("finish", "string", finish) +
                       scalar("timestep", "integer4", "1") + scalar("timeunit", "string", "day"));
  doc += component("component", "sequencer", "sequencer", "sequencer.dll", sequence);
  // The fake weather supplies radn 20, daylength 10 and eo 5.
  doc +=
      component("component", "met", "FakeProps", fakeLib("fakeprops"),
                scalar("radn", "double", "20", "MJ/m^2") +
                    scalar("daylength", "double", "10", "hr") + scalar("eo", "double", "5", "mm"));
  // Each paddock becomes a system component holding the pasture first, when present, and then the
  // soil.
  for (const auto& p : paddocks) {
    std::string children;
    if (p.withPasture)
      children +=
          component("component", "pasture", "FakePasture", fakeLib("fakepasture"), p.pastureInits);
    children += component("component", "soil", "FakeProps", fakeLib("fakeprops"), p.soilInits);
    doc += component("system", p.name, "Paddock", "paddock.dll", p.paddockInits, children);
  }
  // Adds the feed component only when its inits are given, matching the feed.feed step added to
  // the sequence.
  if (!feedInits.empty())
    doc += component("component", "feed", "EventFeed", fakeLib("eventfeed"), feedInits);
  // extra is raw XML placed before the output component.
  doc += extra;
  std::string outs = "<init name=\"outputs\" array=\"T\">";
  // Every output gets an empty aggreg and 5 decimal places.
  for (const auto& o : outputs)
    outs += "<element>" + field("varname", "string", o.varname) +
            field("alias", "string", o.alias) + field("aggreg", "string", "") +
            field("decplaces", "integer4", "5") + "</element>";
  outs += "</init>";
  // The database is written at dbPath every day and is later read back through SQLite by readDays.
  doc +=
      component("component", "daily", "Output", "output.dll",
                scalar("dbname", "string", dbPath) + scalar("title", "string", "paddock") +
                    scalar("cwsnam", "string", "paddock.sdml") + scalar("runid", "integer4", "1") +
                    scalar("kind", "string", "MS Access") + scalar("interval", "integer4", "1") +
                    scalar("intervalunit", "string", "day") + outs);
  return doc + "</simulation>";
}

// The daily rows of run 1: each a map from the output's alias to its value.
inline std::vector<std::map<std::string, float>> readDays(const std::string& db) {
  std::vector<std::map<std::string, float>> out;
  sqlite3* c = nullptr;
  // If the database cannot be opened, the result is an empty vector. The handle is still closed,
  // since SQLite may return one even when the open fails.
  if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(c);
    return out;
  }
  // Maps each attribute id to its alias.
  std::map<int, std::string> names;
  sqlite3_stmt* st = nullptr;
  // If prepare fails, st stays null, so the loop is skipped and finalizing it does nothing.
  sqlite3_prepare_v2(c, "SELECT attr_id, attr_alias FROM Attribute", -1, &st, nullptr);
  while (st && sqlite3_step(st) == SQLITE_ROW)
    names[sqlite3_column_int(st, 0)] = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
  sqlite3_finalize(st);
  st = nullptr;
  // Only run 1 is read, with rows taken in rowid order, which is their insertion order.
  sqlite3_prepare_v2(c, "SELECT blob_val FROM AttrValues WHERE run_id = 1 ORDER BY rowid", -1, &st,
                     nullptr);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    // Only the real values of each decoded record are kept.
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
    const ValueRecord v =
        decodeValueRecord(blob, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    std::map<std::string, float> row;
    for (const auto& e : v.reals)
      row[names.count(e.id) ? names[e.id] : std::to_string(e.id)] = e.value;
    out.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  sqlite3_close(c);
  return out;
}

}  // namespace vdn::paddocktest

// Simulation documents around a translator with fake Ostra modules as its children, for the
// runs through the engine and the benchmark.
#pragma once

#include "components/paddock/tests/paddocktestdoc.h"

#include <string>
#include <vector>

namespace vdn::ostranstest {

using namespace vdn::paddocktest;

// Escapes the four XML-special characters so that text such as a DDML type can sit inside a string
// field. Each input character is examined once, so the "&" that begins "&lt;" is never escaped
// again. For example, <type kind="double"/> becomes &lt;type kind=&quot;double&quot;/&gt;.
inline std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else if (c == '&')
      out += "&amp;";
    else
      out += c;
  }
  return out;
}

// Builds one FakeOstra child whose "kind" init says which module it stands for, for example
// plant5, tarnel7, quelvin5, residue or stock. Any extra inits are appended after kind.
inline std::string ostra(const std::string& name, const std::string& kind,
                         const std::string& inits = "") {
  return component("component", name, "FakeOstra", fakeLib("fakeostra"),
                   scalar("kind", "string", kind) + inits);
}

// Gives two soil layers, each 100 deep; dlayer uses it in tarnelInits.
inline const std::vector<std::string> TWO = {"100", "100"};

// Each layer starts at sw 0.3, which equals its dul of 0.3, above an ll15 of 0.1. The nitrogen
// test relies on this "relative water 1", and the paddock test derives its 2 mm supply per layer
// from these values.
inline std::string tarnelInits() {
  return array("dlayer", "single", TWO) + array("bd", "single", {"1.3", "1.3"}) +
         array("dul", "single", {"0.3", "0.3"}) + array("ll15", "single", {"0.1", "0.1"}) +
         array("sw", "single", {"0.3", "0.3"}) + array("sat", "single", {"0.45", "0.45"});
}

// A plant of 300 mm at half green cover wanting 2 mm of water, its roots in both layers.
inline std::string plantInits() {
  // With chop_dm of 100 leaf and 50 stem and chop_fraction 0.5, the run tests expect 0.5 x 150 =
  // 75 kg/ha of residue. kl 0.1 and ll 0.1 in each layer bound the water the plant can take.
  return array("kl", "single", {"0.1", "0.1"}) + array("ll", "single", {"0.1", "0.1"}) +
         array("rlv", "single", {"1", "1"}) + scalar("lai", "single", "1.5") +
         scalar("cover_green", "single", "0.5") + scalar("cover_tot", "single", "0.5") +
         scalar("height", "single", "300") + scalar("sw_demand", "single", "2") +
         scalar("stage", "single", "3") + scalar("dm_green_leaf", "single", "20") +
         scalar("dm_green_stem", "single", "10") + array("chop_dm", "single", {"100", "50"}) +
         array("chop_n", "single", {"2", "1"}) + array("chop_fraction", "single", {"0.5", "0.5"});
}

// Builds one variable_map element: the mapped name, its DDML type and the source variable. The
// type is escaped so its markup survives as the value of a string field.
inline std::string mapEntry(const std::string& name, const std::string& type,
                            const std::string& source) {
  return "<element>" + field("name", "string", name) + field("type_ddml", "string", escaped(type)) +
         field("source", "string", source) + "</element>";
}

// Builds the translator as a system component loaded from ostrans.dll, so the Ostra modules passed
// as children nest inside it.
inline std::string translator(const std::string& name, const std::string& inits,
                              const std::string& children) {
  return component("system", name, "Translator", "ostrans.dll", inits, children);
}

// The order field counts from 1 in vector order. For example, {clock.update_time, feed.feed} gives
// orders 1 and 2.
inline std::string sequence(const std::vector<std::string>& events) {
  std::string s = "<init name=\"sequence\" array=\"T\">";
  for (std::size_t i = 0; i < events.size(); ++i)
    s += "<element>" + field("event", "string", events[i]) +
         field("order", "integer4", std::to_string(i + 1)) + "</element>";
  return s + "</init>";
}

inline std::string outputs(const std::vector<Output>& outs) {
  // Each output is written with an empty aggreg and 6 decimal places.
  std::string s = "<init name=\"outputs\" array=\"T\">";
  for (const auto& o : outs)
    s += "<element>" + field("varname", "string", o.varname) + field("alias", "string", o.alias) +
         field("aggreg", "string", "") + field("decplaces", "integer4", "6") + "</element>";
  return s + "</init>";
}

// The clock runs daily from 2000/01/01 to finish, so a finish equal to the start gives a one-day
// run. The met component supplies constant radn 20, daylength 10 and eo 5.
inline std::string simulation(const std::string& finish, const std::vector<std::string>& events,
                              const std::string& body, const std::vector<Output>& outs) {
  std::string doc = "<simulation name=\"test\"><sdmlversion>1.0</sdmlversion>";
  doc += component("component", "clock", "time server", "Horolan.dll",
                   scalar("start", "string", "2000/01/01") + scalar("finish", "string", finish) +
                       scalar("timestep", "integer4", "1") + scalar("timeunit", "string", "day"));
  // clock.update_time always heads the sequence, ahead of the caller's events.
  std::vector<std::string> seq = {"clock.update_time"};
  seq.insert(seq.end(), events.begin(), events.end());
  // daily.update_outputs is sequenced only when outputs exist, matching the output component added
  // below.
  if (!outs.empty()) seq.push_back("daily.update_outputs");
  doc += component("component", "sequencer", "sequencer", "sequencer.dll", sequence(seq));
  doc +=
      component("component", "met", "FakeProps", fakeLib("fakeprops"),
                scalar("radn", "double", "20", "MJ/m^2") +
                    scalar("daylength", "double", "10", "hr") + scalar("eo", "double", "5", "mm"));
  doc += body;
  if (!outs.empty())
    doc += component("component", "daily", "Output", "output.dll",
                     scalar("dbname", "string", "@DB@") + scalar("title", "string", "ostrans") +
                         scalar("cwsnam", "string", "ostrans.sdml") +
                         scalar("runid", "integer4", "1") + scalar("kind", "string", "MS Access") +
                         scalar("interval", "integer4", "1") +
                         scalar("intervalunit", "string", "day") + outputs(outs));
  return doc + "</simulation>";
}

// A paddock holding a translator with a plant, a soil-water and a soil-nitrogen module; or,
// without the translator, the same paddock over a plain soil.
inline std::string paddockDocument(bool withTranslator, const std::string& finish,
                                   const std::vector<Output>& outs) {
  std::string children;
  // These paddock events run every day. With a translator, its plant uptakes and then its
  // translated uptakes follow the water allocation.
  std::vector<std::string> events = {"paddock.init_step", "paddock.allocate_light",
                                     "paddock.allocate_water"};
  if (withTranslator) {
    // The translator is named "trans", so its children appear as paddock.trans.plant,
    // paddock.trans.tarnel and paddock.trans.quelvin. quelvin starts with no3 5 and nh4 1 in each
    // layer.
    children = translator(
        "trans", scalar("plant_type", "string", "clover"),
        ostra("plant", "plant5", plantInits()) + ostra("tarnel", "tarnel5", tarnelInits()) +
            ostra("quelvin", "quelvin5",
                  array("no3", "single", {"5", "5"}) + array("nh4", "single", {"1", "1"})));
    events.push_back("paddock.trans.do_plant_uptakes");
    events.push_back("paddock.trans.translate_uptakes");
  } else {
    // Reusing tarnelInits gives the plain soil the same layers as the translator case.
    children = component("component", "soil", "FakeProps", fakeLib("fakeprops"), tarnelInits());
  }
  // The paddock uses allocator 1 on 1 ha with no slope.
  const std::string body =
      component("system", "paddock", "Paddock", "paddock.dll",
                scalar("allocator", "integer4", "1") + scalar("area", "double", "1", "ha") +
                    scalar("slope", "double", "0", "deg"),
                children);
  return simulation(finish, events, body, outs);
}

}  // namespace vdn::ostranstest

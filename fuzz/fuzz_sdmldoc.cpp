// Parses whole simulation documents and reads every component element of the tree.
#include "core/compparser.h"
#include "core/xmlparser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    vdn::TSimulationParser sim(text, "fuzz input");
    // An explicit stack: a deeply nested document must not exhaust the call stack.
    std::vector<vdn::XMLNode> pending{sim.rootNode()};
    while (!pending.empty()) {
      vdn::XMLNode node = pending.back();
      pending.pop_back();
      vdn::TCompParser comp(node);
      for (int i = 0; i <= comp.initCount() + 1; ++i) {
        (void)comp.initText(i);
      }
      (void)comp.getXML();
      (void)vdn::TXMLParser::getAttrValue(comp.SeqEventNode(), "name");
      for (vdn::XMLNode c = comp.firstChildCompNode(); c; c = comp.nextSiblingCompNode()) {
        pending.push_back(c);
      }
    }
  } catch (const vdn::XMLError&) {
    // A document that is not XML, or an init section that is not, is reported; that is fine.
  }
  return 0;
}

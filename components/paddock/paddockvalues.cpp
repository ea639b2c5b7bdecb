/*
 * Reads and writes the paddock editor's three init values through a TEditorInfo built on the
 * component's own description. The names, kinds and defaults therefore come from the properties
 * the component registers.
 */
#include "components/paddock/paddockvalues.h"

#include "components/paddock/paddwrap.h"
#include "framework/editutil.h"

namespace vdn {

const std::string& paddockDescription() {
  // The description is built once, on the first call, from a paddock instance with a null wrapper,
  // then reused.
  static const std::string descr = [] {
    TPaddockInstance inst(nullptr);
    return inst.description();
  }();
  return descr;
}

TPaddockEditorValues initPaddockEditorValues() { return TPaddockEditorValues{}; }

TPaddockEditorValues readPaddockInitData(const std::string& initXML) {
  // Starting from the defaults means any value missing from the text keeps its default.
  TPaddockEditorValues v = initPaddockEditorValues();
  TEditorInfo info(paddockDescription());
  info.setXML(initXML);
  info.readValue("allocator", v.iAllocator);
  info.readValue("area", v.Area);
  info.readValue("slope", v.Slope);
  return v;
}

std::string writePaddockInitData(const TPaddockEditorValues& values) {
  TEditorInfo info(paddockDescription());
  info.writeValue("allocator", values.iAllocator);
  info.writeValue("area", values.Area);
  info.writeValue("slope", values.Slope);
  return info.sXMLText(true, -1);
}

}  // namespace vdn

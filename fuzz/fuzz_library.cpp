// The library reader on arbitrary bytes: plain or compressed text, any XML. Whatever it reads
// must come out again as object XML that reads back to the same tree of item codes; a failure
// must be one of the reader's own errors.
#include "farmsystem/gfactory.h"
#include "farmsystem/glibrary.h"
#include "farmsystem/treepsr.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string codes(const vdn::TSownfieldObject& o) {
  std::string s = std::to_string(o.ItemCode());
  if (o.childCount() > 0) {
    s += "[";
    for (int i = 0; i < o.childCount(); ++i) s += codes(*o.getChildComponent(i)) + ",";
    s += "]";
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vdn::libraryReaderLimits().maxDecompressedBytes = std::size_t(4) << 20;
  std::string text;
  try {
    text = vdn::libraryTextFromBytes(std::string_view(reinterpret_cast<const char*>(data), size),
                                     "input");
  } catch (const vdn::LibraryFormatError&) {
    return 0;
  }
  vdn::TTreeParser parser(text);
  if (!parser.parseOK()) return 0;
  vdn::XMLNode top = parser.rootNode().child("node");
  if (!top) return 0;
  vdn::TGLibrary lib;
  try {
    lib.loadFromDOC(parser, top);
  } catch (const vdn::FarmSystemError&) {
    return 0;
  }
  // What a reader of the tree does next must hold on any tree that loaded.
  std::string msg;
  lib.checkStructure(false, msg);
  lib.checkIDS(false);
  lib.testValidity(msg, true);
  std::vector<vdn::TSownfieldObject*> all;
  for (vdn::TSownfieldObject* o : lib.getChildComponents(all, true)) {
    (void)o->asHTML(true);
    (void)o->description();
  }
  (void)lib.descriptionBrief();
  vdn::TGLibrary again;
  again.loadFromXML(lib.saveToXML(false));
  if (codes(again) != codes(lib)) std::abort();
  return 0;
}

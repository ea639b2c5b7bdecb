// The reader of library texts: object nodes and the init elements of their attribute values.
#pragma once

#include "core/xmlparser.h"

#include <string>
#include <string_view>

namespace vdn {

class TSownfieldObject;

class TTreeParser : public TSDMLParser {
 public:
  explicit TTreeParser(std::string_view xml);
  explicit TTreeParser(XMLNode domNode);

  // Each "init" child of aNode, in order, built as a value and offered to gobject.copyInit.
  // A value that cannot be built is passed over. A value the object's existing field cannot
  // take raises FarmSystemError with the cause once every value has been offered. Numbers
  // written with a decimal comma (files saved under such a locale) are read as well.
  void copyInits(TSownfieldObject& gobject, XMLNode aNode);
  // The XML text of the current node, also stored into xml.
  std::string getXML(std::string& xml);
  // The first "node" child of the top element; "" when there is none.
  std::string firstChildNode();
  // The next "node" sibling after the current node; "" when there is none.
  std::string nextSiblingNode();
  // The first "init" child of domNode; "" when there is none.
  std::string getLibItem(XMLNode domNode);
};

}  // namespace vdn

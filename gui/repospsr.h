// Readers of a repository file and of its item elements: the repository (or a folder) walks
// its item children; the folder and code readers collect their lines.
#pragma once

#include "core/xmlparser.h"

#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TRepositoryParser : public TXMLParser {
 public:
  // Parses the text; Name() is the top element's "name". A text that is not XML raises
  // XMLError naming `what`.
  explicit TRepositoryParser(std::string_view xml, std::string_view what = "repository");
  ~TRepositoryParser() override;

  const std::string& Name() const { return FName; }
  // The XML text of the first / next item child of the top element (component, system, folder,
  // report, code; compared exactly) and its kind ("system" is given as "component"); empty
  // text and kind when there is none.
  std::string firstChildItem(std::string& itemType);
  std::string nextSiblingItem(std::string& itemType);
  std::string getXML() const;

 protected:
  virtual void readName();
  // The lines of every "line" child of the first `block` child of the top element, appended.
  std::vector<std::string>& linesOf(std::string_view block, std::vector<std::string>& lines);
  std::string FName;

 private:
  std::string itemFrom(XMLNode node, std::string& itemType);
  XMLNode FCurrent;
};

class TCodeParser : public TRepositoryParser {
 public:
  explicit TCodeParser(std::string_view xml) : TRepositoryParser(xml, "code fragment") {}
  std::vector<std::string>& getCode(std::vector<std::string>& lines) {
    return linesOf("block", lines);
  }
};

}  // namespace vdn

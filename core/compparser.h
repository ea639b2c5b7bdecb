// Readers of the component elements ("component", "system") of a simulation document and of a
// whole simulation document.
#pragma once

#include "core/xmlparser.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TCompParser : public TXMLParser {
 public:
  // Wraps the element text (or a node of a document already parsed) and reads the component.
  // A text that is not XML raises XMLError("Invalid component element <source>: XML parse error
  // at line L, column C: ..."); `source` names where the text came from (may be empty). An init
  // section in CDATA that is not XML raises XMLError naming the component.
  explicit TCompParser(std::string_view xml, std::string_view source = {});
  explicit TCompParser(XMLNode domNode);
  ~TCompParser() override;

  static constexpr std::string_view componentElement = "component";
  static constexpr std::string_view systemElement = "system";

  bool isSystem() const { return FIsSystem; }
  bool isActive() const { return FIsActive; }
  const std::string& InstanceName() const { return FName; }
  const std::string& Version() const { return FVersion; }
  int TopLevelCompCount() const { return FCompCount; }
  // The library path as written; "\" and "/" separators are both kept as they stand.
  const std::string& Executable() const { return FExecutable; }
  const std::string& CompClass() const { return FClass; }
  const std::string& Location() const { return FLocation; }
  const std::string& Wrapper() const { return FWrapper; }
  const std::string& Replaces() const { return FReplaces; }
  // Number of "init" elements in the init text; 0 when there is none.
  int initCount() const;
  const std::string& InitDataText() const { return FInitText; }
  // The component's "init" child named "sequenced_events" (native init data only); none else.
  XMLNode SeqEventNode() const { return FSeqEventNode; }
  // The init data is native XML (the "initdata" element itself, tags included).
  bool IsOstra() const { return FIsOstra; }

  // One item of any component element node.
  static std::string getCompName(XMLNode compNode);
  static std::string getCompClass(XMLNode compNode);
  static std::string getCompReplaces(XMLNode compNode);
  static bool getCompActive(XMLNode compNode);
  static std::string getCompExecutable(XMLNode compNode);
  static std::string getCompVersion(XMLNode compNode);
  static bool isCompElement(XMLNode node);

  // Child component elements, through the wrapper's single walk position.
  XMLNode firstChildCompNode();
  XMLNode firstChildCompNode(XMLNode domNode);
  XMLNode nextSiblingCompNode();
  XMLNode nextSiblingCompNode(XMLNode domNode);
  std::string firstChildComp();
  std::string nextSiblingComp();

  std::string getXML() const;
  std::string getXML(std::string& xml) const;

  // Reads the init data into InitDataText() and returns it (done once by the constructor).
  std::string initData();
  // The initIndex-th "init" element (1-based; 1 or less gives the first); "" / none beyond
  // initCount(), and when there is no init text.
  std::string initText(int initIndex) const;
  XMLNode initNode(int initIndex) const;

 protected:
  // `what` names the kind of text in the parse error ("component element").
  TCompParser(std::string_view xml, std::string_view source, std::string_view what);

  std::string FVersion;

 private:
  void readComponent();
  void checkParsed(std::string_view what, std::string_view source) const;

  int FCompCount = 0;
  std::string FExecutable;
  std::string FClass;
  std::string FLocation;
  std::string FWrapper;
  std::string FReplaces;
  std::string FInitText;
  XMLNode FSeqEventNode;
  bool FIsOstra = false;
  // Reader of the init text and its "init" elements, in order.
  std::unique_ptr<TXMLParser> InitParser;
  std::vector<XMLNode> FInits;
  std::string FName;
  bool FIsSystem = false;
  bool FIsActive = false;
};

// A whole simulation document: the component reader over the document element, with the
// document version from its "sdmlversion" child.
class TSimulationParser : public TCompParser {
 public:
  // A text that is not XML raises XMLError("Invalid simulation document <source>: ...").
  explicit TSimulationParser(std::string_view xml, std::string_view source = {});
};

}  // namespace vdn

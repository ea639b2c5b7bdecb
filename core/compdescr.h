// Reader of a component library's description ("describecomp"): the head, and one property,
// driver or event per entry, each with its type.
#pragma once

#include "core/ddmlvalue.h"
#include "core/initvalue.h"
#include "core/xmlparser.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vdn {

// A description, or one of its entries, that cannot be read; the message names what.
class DescrError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TComponentDescrParser : public TXMLParser {
 public:
  // Parses the description and reads its head. A text that is not XML raises DescrError
  // ("Invalid component description <source>: XML parse error at ..."); `source` names the
  // component or library it came from.
  explicit TComponentDescrParser(std::string_view SDML, std::string_view source = {});

  const std::string& sClassName() const { return Fclassname; }
  const std::string& sExecutable() const { return Fexecutable; }
  const std::string& sVersion() const { return Fversion; }
  const std::string& sWrapper() const { return FWrapper; }
  const std::string& sAuthor() const { return Fauthor; }
  bool isSystem() const { return FisSystem; }

  // The XML text of the first, or the next after the current node, entry of that kind; "" when
  // there is none. One walk at a time: the walks share the wrapper's current node.
  std::string firstProperty();
  std::string nextProperty();
  std::string firstDriver();
  std::string nextDriver();
  std::string firstEvent();
  std::string nextEvent();

 private:
  std::string Fclassname;
  std::string Fexecutable;
  std::string Fversion;
  std::string FWrapper;
  std::string Fauthor;
  bool FisSystem = false;
};

// The attributes and texts of one description entry, read before its type is built.
struct DescrEntry;

class TCompProperty : public TInitValue {
 public:
  // From a "property" element text. Raises DescrError naming the property when the text is not
  // XML, has no "type" or the type cannot be built.
  explicit TCompProperty(std::string_view sXML);
  // A copy of any value; the flags are false and the descriptions empty.
  explicit TCompProperty(const TTypedValue& typedValue);
  // A copy with the flags and both descriptions.
  TCompProperty(const TCompProperty& bluePrintValue);
  TCompProperty& operator=(const TCompProperty&) = delete;

  bool bRead = false;
  bool bWrite = false;
  bool bInit = false;
  std::string sDescr;
  std::string sFullDescr;

 private:
  explicit TCompProperty(const DescrEntry& entry);
};

class TCompDriver : public TDDMLValue {
 public:
  // From a "driver" element text; "minsrc" and "maxsrc" are 1 when blank and must otherwise be
  // decimal integers (DescrError naming the driver).
  explicit TCompDriver(std::string_view sXML);
  TCompDriver(const TCompDriver& bluePrintValue);
  TCompDriver& operator=(const TCompDriver&) = delete;

  std::int32_t iMinConn = 1;
  std::int32_t iMaxConn = 1;
  std::int32_t iConnCount = 0;  // kept for the caller
  std::string sDescr;
  std::string sFullDescr;

 private:
  explicit TCompDriver(const DescrEntry& entry);
};

class TCompEvent : public TDDMLValue {
 public:
  // From an "event" element text: a record whose fields are the event's "field" children, or
  // one array field "ParamArray" made from an "element" child.
  explicit TCompEvent(std::string_view sXML);
  TCompEvent(const TCompEvent& bluePrintValue);
  TCompEvent& operator=(const TCompEvent&) = delete;

  // The event carries no parameters.
  bool isEmpty() const { return bIsEmpty; }

  std::string sKind;          // "published" or "subscribed"
  bool bIncSequence = false;  // kept for the caller
  std::uint32_t order = 0;    // kept for the caller
  std::string sDescr;
  std::string sFullDescr;

 private:
  explicit TCompEvent(const DescrEntry& entry);
  bool bIsEmpty = true;
};

}  // namespace vdn

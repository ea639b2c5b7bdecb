// Type descriptions: the typed value that is built from, and written as, a DDML type text, and
// the two compact type texts of the component framework.
#pragma once

#include "core/typeval.h"
#include "core/xmlparser.h"

#include <string>
#include <string_view>

namespace vdn {

class TDDMLValue : public TTypedValue {
 public:
  // An unnamed empty record ("<type/>").
  TDDMLValue();
  // Builds from a type text; abaseType (a kind word, usually empty) overrides the text's kind.
  // An empty text leaves only the base type. Failures raise "Cannot create " + sXML.
  TDDMLValue(std::string_view sXML, std::string_view abaseType);
  // A zero scalar with units "-".
  TDDMLValue(std::string_view sName, TBaseType abaseType);
  // An array of noElements zero scalars; with 0 one scalar is kept as the element template.
  TDDMLValue(std::string_view arrayName, TBaseType abaseType, int noElements);
  // An array shaped by baseValue: plain scalars of its base type for a scalar blueprint,
  // copies of it for a record or array blueprint; with 0 elements the copy is the template.
  TDDMLValue(std::string_view arrayName, const TTypedValue& baseValue, int noElements);
  // A member built from an element node of a document being read.
  TDDMLValue(TSDMLParser& parentParser, XMLNode baseNode, std::string_view abaseType);
  // A copy of any typed value as a type description (scalars keep their value).
  explicit TDDMLValue(const TTypedValue& typedValue);
  TDDMLValue(const TDDMLValue& other) : TDDMLValue(static_cast<const TTypedValue&>(other)) {}

  void newMember(const TTypedValue& bluePrintValue) override;
  TTypedValue* addScalar(std::string_view sName, TBaseType aType) override;
  using TTypedValue::getText;
  std::string getText(const TTypedValue& value, int startIndent, int tab) const override;
  std::string writeBodyXML(const TTypedValue& value, int indent, int tab) const override;

 protected:
  void buildMembers() override;
};

// Short type text from a type text or kind word: "<type/>" for "", a "<type..." text with runs
// of blanks reduced to one, else <type kind="K" array="T" unit="U"/> (units "-" left out).
std::string makeDDMLType(std::string_view sType, bool bArray, std::string_view sUnits);
// The description form: "<type" + writeTypeBody(value) + "</type>", on one line, every element
// listed, with "count" and the bounds of init values.
std::string typeDescription(const TTypedValue& value);
std::string writeTypeBody(const TTypedValue& value);

}  // namespace vdn

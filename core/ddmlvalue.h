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
  TDDMLValue() { build(); }
  // The forms of TTypedValue::build; a copy of any typed value is a type description. Failures
  // raise "Cannot create " + the XML text.
  template <class... Args>
  requires TTypedValue::kBuildable<Args...>
  explicit(sizeof...(Args) == 1) TDDMLValue(Args&&... args) { build(std::forward<Args>(args)...); }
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

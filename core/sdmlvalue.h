// SDML init values: the typed value read from and written to "init" elements, and the reader
// of an init section.
#pragma once

#include "core/typeval.h"
#include "core/xmlparser.h"

#include <string>
#include <string_view>

namespace vdn {

class TSDMLValue : public TTypedValue {
 public:
  TSDMLValue() { build(); }
  // The forms of TTypedValue::build, the text being an "init" (or "field"/"element") text;
  // failures raise "Cannot create " + the XML text.
  template <class... Args>
  requires TTypedValue::kBuildable<Args...>
  explicit(sizeof...(Args) == 1) TSDMLValue(Args&&... args) { build(std::forward<Args>(args)...); }
  TSDMLValue(const TSDMLValue& other) : TSDMLValue(static_cast<const TTypedValue&>(other)) {}

  void newMember(const TTypedValue& bluePrintValue) override;
  TTypedValue* addScalar(std::string_view sName, TBaseType aType) override;
  using TTypedValue::getText;
  // The "init" element of value; startIndent < 0 writes one line, else CR LF line ends.
  std::string getText(const TTypedValue& value, int startIndent, int tab) const override;
  std::string writeBodyXML(const TTypedValue& value, int indent, int tab) const override;

  // The text of a scalar in "val": shortest exact reals ("2", "0.1", "1E-7"), decimal integers,
  // escaped texts.
  static std::string valueText(const TTypedValue& value);

 protected:
  void buildMembers() override;
  void initScalarData() override;
};

// The "init" children of an init section.
class TInitParser : public TXMLParser {
 public:
  explicit TInitParser(std::string_view SDML);
  int initCount() const { return FInitCount; }
  // 1-based (an index of 1 or less gives the first); "" / none beyond the count.
  std::string initText(int initIndex);
  XMLNode initNode(int initIndex);

 private:
  int FInitCount = 0;
};

}  // namespace vdn

// Init values: typed values with a default, numeric bounds and a one-line description, read from
// and written to type elements with "defval", "minval" and "maxval" children.
#pragma once

#include "core/ddmlvalue.h"
#include "core/typeval.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vdn {

class TInitValue : public TTypedValue {
 public:
  TInitValue() { build(); }
  // The forms of TTypedValue::build, the type text with bounds; a scalar has a zero default and
  // the preset limits of its base type. A copy takes the bounds of an init-value source too,
  // not its description. Failures raise "Cannot create " + the XML text.
  template <class... Args>
  requires TTypedValue::kBuildable<Args...>
  explicit(sizeof...(Args) == 1) TInitValue(Args&&... args) {
    build(std::forward<Args>(args)...);
    if constexpr (sizeof...(Args) == 1) copyBounds(args...);
  }
  TInitValue(const TInitValue& other) : TInitValue(static_cast<const TTypedValue&>(other)) {}
  ~TInitValue() override;

  TTypedValue* getDefault() const { return FDefault.get(); }
  TTypedValue* getMax() const { return FMax.get(); }
  TTypedValue* getMin() const { return FMin.get(); }
  // Write a bound; false when the bound does not exist or the value does not convert.
  bool setDefault(std::int64_t value);
  bool setDefault(int value) { return setDefault(static_cast<std::int64_t>(value)); }
  bool setDefault(double value);
  bool setDefault(bool value);
  bool setDefault(std::string_view value);
  bool setDefault(const char* value) { return setDefault(std::string_view(value)); }
  bool setMax(std::int64_t value);
  bool setMax(int value) { return setMax(static_cast<std::int64_t>(value)); }
  bool setMax(double value);
  bool setMin(std::int64_t value);
  bool setMin(int value) { return setMin(static_cast<std::int64_t>(value)); }
  bool setMin(double value);

  // CR and LF become blanks, double quotes apostrophes; longer than maxSize characters is cut
  // to maxSize and "..." appended.
  void setDescr(std::string_view value, int maxSize);
  const std::string& getDescr() const { return FDescr; }

  // A scalar equal to its default, an empty array, or a record whose fields all are.
  bool bIsDefault() const;

  void newMember(const TTypedValue& bluePrintValue) override;
  TTypedValue* addScalar(std::string_view sName, TBaseType aType) override;
  using TTypedValue::getText;
  std::string getText(const TTypedValue& value, int startIndent, int tab) const override;
  std::string writeBodyXML(const TTypedValue& value, int indent, int tab) const override;

 protected:
  void buildMembers() override;
  void initScalarData() override;
  virtual void initBounds();

 private:
  // The bounds of an init-value source; nothing from any other.
  void copyBounds(const TTypedValue& source);

  std::unique_ptr<TDDMLValue> FMax;
  std::unique_ptr<TDDMLValue> FMin;
  std::unique_ptr<TDDMLValue> FDefault;
  std::string FDescr;
};

}  // namespace vdn

// A tree of named values in a small tag syntax: collections of members, arrays of scalars and
// single scalars. Locality texts and their fill methods are such trees.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/stddate.h"
#include "dataarray.h"

namespace vdn {

class EStructuredData : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStructuredData {
 public:
  TStructuredData() = default;
  // A collection filled from its text.
  explicit TStructuredData(const std::string& sInitText);
  virtual ~TStructuredData() = default;
  TStructuredData(const TStructuredData&) = delete;
  TStructuredData& operator=(const TStructuredData&) = delete;

  // Parses the text as the class's own kind; the text's whole first element is read.
  virtual void parseText(const std::string& text);
  virtual bool GetIsCollection() const { return true; }
  virtual bool GetIsArray() const { return false; }
  virtual bool GetIsScalar() const { return false; }
  virtual float GetAsReal() const;
  virtual void SetAsReal(float x);
  virtual int32_t GetAsInt() const;
  virtual void SetAsInt(int32_t n);
  virtual std::string GetAsString() const;
  virtual void SetAsString(const std::string& s);
  virtual bool GetAsBool() const;
  virtual void SetAsBool(bool b);
  virtual TPackedDate GetAsDate() const;
  virtual void SetAsDate(TPackedDate d);
  // Item indexes are 1-based.
  virtual float getRealItem(int32_t i) const;
  virtual void setRealItem(int32_t i, float x);
  virtual int32_t getIntItem(int32_t i) const;
  virtual void setIntItem(int32_t i, int32_t n);
  virtual std::string getStringItem(int32_t i) const;
  virtual void setStringItem(int32_t i, const std::string& s);
  virtual bool getBoolItem(int32_t i) const;
  virtual void setBoolItem(int32_t i, bool b);
  virtual void writeText(int indent, std::string& text) const;
  virtual int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  virtual void SetCount(int32_t n);
  virtual void AddMember(std::unique_ptr<TStructuredData> Member);

  std::string Text() const {
    std::string s;
    writeText(0, s);
    return s;
  }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& s) { FName = s; }
  const std::string& DataType() const { return FType; }

  TStructuredData* memberAt(int32_t i) const;
  TStructuredData* memberNamed(const std::string& name) const;

  TStructuredData& AddScalar(const std::string& sName, bool bValue);
  TStructuredData& AddScalar(const std::string& sName, int32_t iValue);
  TStructuredData& AddScalar(const std::string& sName, float fValue);
  TStructuredData& AddScalar(const std::string& sName, const std::string& sValue);
  TStructuredData& AddScalar(const std::string& sName, const char* sValue) {
    return AddScalar(sName, std::string(sValue));
  }
  TStructuredData& AddArray(const std::string& sName, TArrayBase daType, int32_t iSize);
  TStructuredData& AddCollection(const std::string& sName);

 protected:
  // Nesting depth of the parse in progress, so hostile texts cannot exhaust the stack.
  int FDepth = 0;
  std::vector<std::unique_ptr<TStructuredData>> FItems;
  std::string FName;
  std::string FType;
};

class TStructScalarArray : public TStructuredData {
 public:
  TStructScalarArray() = default;
  explicit TStructScalarArray(const std::string& sInitText);

  void parseText(const std::string& text) override;
  bool GetIsCollection() const override { return false; }
  bool GetIsArray() const override { return true; }
  bool GetIsScalar() const override { return false; }
  float getRealItem(int32_t i) const override;
  void setRealItem(int32_t i, float x) override;
  int32_t getIntItem(int32_t i) const override;
  void setIntItem(int32_t i, int32_t n) override;
  std::string getStringItem(int32_t i) const override;
  void setStringItem(int32_t i, const std::string& s) override;
  bool getBoolItem(int32_t i) const override;
  void setBoolItem(int32_t i, bool b) override;
  void writeText(int indent, std::string& text) const override;
  int32_t GetCount() const override { return FValues ? FValues->Size() : 0; }
  void SetCount(int32_t n) override;

  const TDataArray* Values() const { return FValues.get(); }

 protected:
  TDataArray& values(int32_t i, bool writing) const;
  std::unique_ptr<TDataArray> FValues;
};

class TStructScalar : public TStructScalarArray {
 public:
  TStructScalar() = default;
  explicit TStructScalar(const std::string& sInitText);

  void parseText(const std::string& text) override;
  bool GetIsArray() const override { return false; }
  bool GetIsScalar() const override { return true; }
  float GetAsReal() const override { return getRealItem(1); }
  void SetAsReal(float x) override { setRealItem(1, x); }
  int32_t GetAsInt() const override { return getIntItem(1); }
  void SetAsInt(int32_t n) override { setIntItem(1, n); }
  std::string GetAsString() const override { return getStringItem(1); }
  void SetAsString(const std::string& s) override { setStringItem(1, s); }
  bool GetAsBool() const override { return getBoolItem(1); }
  void SetAsBool(bool b) override { setBoolItem(1, b); }
  TPackedDate GetAsDate() const override;
  void SetAsDate(TPackedDate d) override;
  int32_t GetCount() const override { return 1; }
  void SetCount(int32_t n) override;

  friend class TStructuredData;
};

}  // namespace vdn

// Column arrays: the cells of one provider read, [column][row], with a second rectangle (the
// buffer) into which aggregation and transforms write before it replaces the data. Column 0
// holds the date-time of each row. Number texts are written and read with "." whatever the
// locale. Indices are size_t, so a read may hold any number of rows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vdn {

using TDoubleArray = std::vector<std::vector<double>>;
using TStringArray = std::vector<std::vector<std::string>>;

class TArrayObject {
 public:
  virtual ~TArrayObject() = default;

  virtual std::string asString(std::size_t x, std::size_t y) const = 0;
  virtual std::string asString(std::size_t x, std::size_t y, int decplaces) const = 0;
  virtual double asDouble(std::size_t x, std::size_t y) const = 0;
  virtual std::string asBoolStr(std::size_t x, std::size_t y) const = 0;
  virtual std::string bufString(std::size_t x, std::size_t y) const = 0;
  virtual double bufDouble(std::size_t x, std::size_t y) const = 0;
  // Negative counts count as 0; cells that stay keep their values, new ones are 0 or empty.
  virtual void setLength(long long x, long long y) = 0;
  // Number of columns, and of rows (those of column 0; 0 without columns).
  virtual std::size_t x() const = 0;
  virtual std::size_t y() const = 0;
  virtual void setValue(std::size_t x, std::size_t y, double v) = 0;
  virtual void setValue(std::size_t x, std::size_t y, const std::string& v) = 0;
  virtual void setBufferLength(long long x, long long y) = 0;
  virtual void setBufValue(std::size_t x, std::size_t y, double v) = 0;
  virtual void setBufValue(std::size_t x, std::size_t y, const std::string& v) = 0;
  // The buffer becomes the data (the buffer is then empty).
  virtual void fillDataFromBuffer() = 0;
  virtual bool isMissing(std::size_t x, std::size_t y) const = 0;
  // Number of rows of the buffer.
  virtual std::size_t bufY() const = 0;
};

class TDoubleObject : public TArrayObject {
 public:
  std::string asString(std::size_t x, std::size_t y) const override;
  std::string asString(std::size_t x, std::size_t y, int decplaces) const override;
  double asDouble(std::size_t x, std::size_t y) const override { return dArray[x][y]; }
  std::string asBoolStr(std::size_t x, std::size_t y) const override;
  std::string bufString(std::size_t x, std::size_t y) const override;
  double bufDouble(std::size_t x, std::size_t y) const override { return dBuffer[x][y]; }
  void setLength(long long x, long long y) override;
  std::size_t x() const override { return dArray.size(); }
  std::size_t y() const override { return dArray.empty() ? 0 : dArray[0].size(); }
  void setValue(std::size_t x, std::size_t y, double v) override { dArray[x][y] = v; }
  void setValue(std::size_t x, std::size_t y, const std::string& v) override;
  void setBufferLength(long long x, long long y) override;
  void setBufValue(std::size_t x, std::size_t y, double v) override { dBuffer[x][y] = v; }
  void setBufValue(std::size_t x, std::size_t y, const std::string& v) override;
  void fillDataFromBuffer() override;
  bool isMissing(std::size_t x, std::size_t y) const override;
  std::size_t bufY() const override { return dBuffer.empty() ? 0 : dBuffer[0].size(); }

  TDoubleArray& dataArray() { return dArray; }
  const TDoubleArray& dataArray() const { return dArray; }
  void fillDataFromArray(TDoubleArray a) { dArray = std::move(a); }

 private:
  TDoubleArray dArray;
  TDoubleArray dBuffer;
};

class TStringObject : public TArrayObject {
 public:
  std::string asString(std::size_t x, std::size_t y) const override;
  std::string asString(std::size_t x, std::size_t y, int decplaces) const override;
  double asDouble(std::size_t x, std::size_t y) const override;
  std::string asBoolStr(std::size_t x, std::size_t y) const override;
  std::string bufString(std::size_t x, std::size_t y) const override { return sBuffer[x][y]; }
  double bufDouble(std::size_t x, std::size_t y) const override;
  void setLength(long long x, long long y) override;
  std::size_t x() const override { return sArray.size(); }
  std::size_t y() const override { return sArray.empty() ? 0 : sArray[0].size(); }
  void setValue(std::size_t x, std::size_t y, double v) override;
  void setValue(std::size_t x, std::size_t y, const std::string& v) override { sArray[x][y] = v; }
  void setBufferLength(long long x, long long y) override;
  void setBufValue(std::size_t x, std::size_t y, double v) override;
  void setBufValue(std::size_t x, std::size_t y, const std::string& v) override {
    sBuffer[x][y] = v;
  }
  void fillDataFromBuffer() override;
  bool isMissing(std::size_t x, std::size_t y) const override;
  std::size_t bufY() const override { return sBuffer.empty() ? 0 : sBuffer[0].size(); }

  TStringArray& dataArray() { return sArray; }
  const TStringArray& dataArray() const { return sArray; }
  void fillDataFromArray(TStringArray a) { sArray = std::move(a); }

 private:
  TStringArray sArray;
  TStringArray sBuffer;
};

// Number texts of the column arrays: the general number format, and its reader ("." only).
std::string numberText(double v);
// False for an empty text or one that is not wholly a number.
bool parseNumberText(const std::string& text, double& v);
// v with decplaces as the column arrays print it; "" when it cannot be formatted.
std::string formatDecPlaces(double v, int decplaces);

}  // namespace vdn

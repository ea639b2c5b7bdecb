/*
 * Holds one typed array (reals, integers, Booleans or texts) in the vector that matches its type;
 * the other vectors stay empty. Every get and set converts between types through roundToInt,
 * textToReal and realToText. BLANK_VALUE marks a missing real, and aggregation drops such values
 * before computing. Load reads either a short real form or the long form that Store always writes.
 * Percentile reads positions as they are stored, so its result follows Sort's order.
 */
#include "dataarray.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/stdstrng.h"

namespace vdn {

namespace {

bool present(float x) { return x != BLANK_VALUE; }

// Lines of a string list: CR LF, LF or CR end a line; a last line without an end counts too.
std::vector<std::string> splitLines(const uint8_t* p, size_t n) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '\r' || p[i] == '\n') {
      lines.emplace_back(reinterpret_cast<const char*>(p) + start, i - start);
      // A CR directly followed by LF counts as one line end, so "a\r\nb\rc" gives a, b and c, and
      // "a\n\n" gives a and one empty line.
      if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // Text after the last line end becomes a final line; a trailing line end adds no empty line.
  if (start < n) lines.emplace_back(reinterpret_cast<const char*>(p) + start, n - start);
  return lines;
}

}  // namespace

int32_t roundToInt(float x) {
  if (!present(x) || std::isnan(x)) return 0;
  const double r = std::nearbyint(static_cast<double>(x));
  // The clipping is done on the double before the cast, so 3e9 gives the int32 maximum and the
  // conversion never goes out of range.
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

float textToReal(const std::string& s) {
  if (s.empty()) return BLANK_VALUE;
  // Only digits, the point, signs and exponent letters pass, so spaces, commas, "inf" and "nan"
  // all give BLANK_VALUE.
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return BLANK_VALUE;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars rejects a leading '+', so it is skipped here; "+1.5e3" reads as 1500.
  if (*first == '+') ++first;
  double v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  // The whole text must be consumed and must fit in a float: "1e39" passes the character filter
  // but fails here.
  if (ec != std::errc() || end != last || std::fabs(v) > std::numeric_limits<float>::max())
    return BLANK_VALUE;
  return static_cast<float>(v);
}

std::string realToText(float x) {
  if (!present(x)) return "n/a";
  if (x == 0) return "0.0";
  const double a = std::fabs(static_cast<double>(x));
  // dec counts the decimals needed for six significant digits. It falls by one for each power of
  // ten at or above 10 and rises for each power below 1: 123.456 gives 3, 0.00125 gives 8, and 1e7
  // stops at 0.
  int dec = 5;
  for (double f = 10; a >= f && dec > 0; f *= 10) --dec;
  for (double f = 1; a < f && f > 1e-45; f /= 10) ++dec;
  std::string s = realToStrFixed(x, 0, static_cast<int16_t>(dec));
  // Trailing zeros are removed, keeping one digit after the point: "0.00125000" becomes "0.00125"
  // and "2.00000" becomes "2.0".
  if (dec > 0) {
    const size_t point = s.find('.');
    if (point != std::string::npos) {
      size_t keep = s.size();
      while (keep > point + 2 && s[keep - 1] == '0') --keep;
      s.resize(keep);
    }
  }
  return s;
}

TDataArray::TDataArray(int32_t Sz, TArrayBase Typ) : FType(Typ) { SetSize(Sz); }

void TDataArray::SetSize(int32_t n) {
  // Only the vector for FType is resized; new slots hold 0, false or an empty text.
  if (n < 0 || n > DataArrayMaxSize) throw EDataArray("TDataArray:  Size out of bounds");
  FSize = n;
  switch (FType) {
    case daReal:
      FReals.resize(n, 0.0f);
      break;
    case daInt:
      FInts.resize(n, 0);
      break;
    case daBool:
      FBools.resize(n, 0);
      break;
    case daText:
      FList.resize(n);
      break;
  }
}

TDataArray TDataArray::Load(TMemStream& Stream) {
  const int16_t code = Stream.ReadI16();
  TArrayBase t;
  int32_t size;
  // A code from 0 to 16380 is a short real array whose length is the code itself, with no size
  // field. Codes -1 to -4 give daReal, daInt, daBool and daText, and a 32-bit size follows.
  if (code >= 0 && code <= 16380) {
    t = daReal;
    size = code;
  } else if (code >= -4 && code <= -1) {
    t = static_cast<TArrayBase>(-code - 1);
    size = Stream.ReadI32();
  } else {
    throw EDataArray("TDataArray.Load: type code invalid");
  }
  if (size < 0 || size > DataArrayMaxSize) throw EDataArray("TDataArray.Load: size invalid");
  TDataArray a(0, t);
  // Text lines run to the end of the stream, so a text array consumes everything that is left; the
  // number of lines must equal the stored size.
  if (t == daText) {
    const size_t n = Stream.Remaining();
    std::vector<uint8_t> rest(n);
    Stream.Read(rest.data(), n);
    a.FList = splitLines(rest.data(), n);
    if (static_cast<int32_t>(a.FList.size()) != size)
      throw EDataArray("TDataArray.Load: size invalid");
    a.FSize = size;
    return a;
  }
  const size_t width = t == daBool ? 1 : 4;
  // The byte count is checked before SetSize, so a corrupt size cannot allocate more than the
  // stream can fill: a size of 10 needs 40 bytes for reals or ints and 10 for Booleans.
  if (static_cast<size_t>(size) * width > Stream.Remaining())
    throw EDataArray("TDataArray.Load: size invalid");
  a.SetSize(size);
  for (int32_t i = 0; i < size; ++i) {
    switch (t) {
      case daReal:
        a.FReals[i] = Stream.ReadF32();
        break;
      case daInt:
        a.FInts[i] = Stream.ReadI32();
        break;
      default:
        a.FBools[i] = Stream.ReadU8() != 0;
        break;
    }
  }
  return a;
}

void TDataArray::Store(TMemStream& Stream) const {
  // Store always writes the long form, -1 minus FType followed by the size (for example -4 for
  // text), which Load reads back.
  Stream.WriteI16(static_cast<int16_t>(-1 - static_cast<int>(FType)));
  Stream.WriteI32(FSize);
  for (int32_t i = 0; i < FSize; ++i) {
    switch (FType) {
      case daReal:
        Stream.WriteF32(FReals[i]);
        break;
      case daInt:
        Stream.WriteI32(FInts[i]);
        break;
      case daBool:
        Stream.WriteU8(FBools[i] ? 1 : 0);
        break;
      case daText:
        Stream.Write(FList[i].data(), FList[i].size());
        // Each line ends in CR LF, so the number of lines Load finds equals FSize.
        Stream.Write("\r\n", 2);
        break;
    }
  }
}

void TDataArray::checkRead(int32_t i) const {
  if (i < 0 || i >= FSize) throw EDataArray("TDataArray: index error on reading");
}

void TDataArray::checkWrite(int32_t i) const {
  if (i < 0 || i >= FSize) throw EDataArray("TDataArray: index error on assignment");
}

float TDataArray::getReal(int32_t i) const {
  checkRead(i);
  switch (FType) {
    case daReal:
      return FReals[i];
    case daInt:
      return static_cast<float>(FInts[i]);
    case daBool:
      return FBools[i] ? 1.0f : 0.0f;
    default:
      return textToReal(FList[i]);
  }
}

int32_t TDataArray::getInt(int32_t i) const {
  checkRead(i);
  switch (FType) {
    case daReal:
      return roundToInt(FReals[i]);
    case daInt:
      return FInts[i];
    case daBool:
      return FBools[i] ? 1 : 0;
    default:
      return roundToInt(textToReal(FList[i]));
  }
}

bool TDataArray::getBool(int32_t i) const {
  checkRead(i);
  switch (FType) {
    case daReal:
      return present(FReals[i]) && FReals[i] > 0;
    case daInt:
      return FInts[i] != 0;
    case daBool:
      return FBools[i] != 0;
    default:
      // Only "true" in any letter case counts as true; "1" or "yes" give false.
      return asciiUpperCase(FList[i]) == "TRUE";
  }
}

std::string TDataArray::getText(int32_t i) const {
  checkRead(i);
  switch (FType) {
    case daReal:
      return realToText(FReals[i]);
    case daInt:
      return std::to_string(FInts[i]);
    case daBool:
      return FBools[i] ? "true" : "false";
    default:
      return FList[i];
  }
}

void TDataArray::setReal(int32_t i, float x) {
  checkWrite(i);
  switch (FType) {
    case daReal:
      FReals[i] = x;
      break;
    case daInt:
      FInts[i] = roundToInt(x);
      break;
    case daBool:
      FBools[i] = present(x) && x > 0;
      break;
    case daText:
      FList[i] = realToText(x);
      break;
  }
}

void TDataArray::setInt(int32_t i, int32_t n) {
  checkWrite(i);
  switch (FType) {
    case daReal:
      FReals[i] = static_cast<float>(n);
      break;
    case daInt:
      FInts[i] = n;
      break;
    case daBool:
      FBools[i] = n != 0;
      break;
    case daText:
      FList[i] = std::to_string(n);
      break;
  }
}

void TDataArray::setBool(int32_t i, bool b) {
  checkWrite(i);
  switch (FType) {
    case daReal:
      FReals[i] = b ? 1.0f : 0.0f;
      break;
    case daInt:
      FInts[i] = b ? 1 : 0;
      break;
    case daBool:
      FBools[i] = b;
      break;
    case daText:
      FList[i] = b ? "true" : "false";
      break;
  }
}

void TDataArray::setText(int32_t i, const std::string& s) {
  checkWrite(i);
  switch (FType) {
    case daReal:
      FReals[i] = textToReal(s);
      break;
    case daInt:
      FInts[i] = roundToInt(textToReal(s));
      break;
    case daBool:
      FBools[i] = asciiUpperCase(s) == "TRUE";
      break;
    case daText:
      FList[i] = s;
      break;
  }
}

float TDataArray::Aggreg(AggregType Agg, int32_t Start, int32_t N) const {
  // An empty array asked for nothing gives BLANK_VALUE instead of an index error.
  if (FSize == 0 && Start == 0 && N == 0) return BLANK_VALUE;
  // The end check uses 64 bits so Start + N cannot overflow. N = 0 with a valid Start passes and
  // gives an empty value list.
  if (Start < 0 || N < 0 || Start >= FSize || static_cast<int64_t>(Start) + N > FSize)
    throw EDataArray("TDataArray: index error on aggregration");
  std::vector<float> v;
  v.reserve(N);
  for (int32_t i = Start; i < Start + N; ++i) {
    const float x = getReal(i);
    if (present(x)) v.push_back(x);
  }
  const size_t n = v.size();
  switch (Agg) {
    case aggNone:
      // aggNone returns the first value of the range as stored, whether or not it is missing.
      return getReal(Start);
    case aggMax:
      return n ? *std::max_element(v.begin(), v.end()) : BLANK_VALUE;
    case aggMin:
      return n ? *std::min_element(v.begin(), v.end()) : BLANK_VALUE;
    case aggCount:
      return static_cast<float>(n);
    case aggSum:
    case aggAve: {
      if (n == 0) return BLANK_VALUE;
      double s = 0;
      for (float x : v) s += x;
      return static_cast<float>(Agg == aggSum ? s : s / static_cast<double>(n));
    }
    case aggStdDev: {
      if (n <= 1) return BLANK_VALUE;
      double s = 0, s2 = 0;
      for (float x : v) {
        s += x;
        s2 += static_cast<double>(x) * x;
      }
      // This is the sample variance, dividing by n - 1. Values 2 and 4 give s = 6 and s2 = 20, so
      // (20 - 18) / 1 = 2 and the result is about 1.414; a small negative value from rounding
      // gives 0.
      const double r = (s2 - s * s / static_cast<double>(n)) / static_cast<double>(n - 1);
      return r > 0 ? static_cast<float>(std::sqrt(r)) : 0.0f;
    }
    case aggMedian: {
      // Exact, also with ties: the middle of the sorted present values.
      if (n == 0) return BLANK_VALUE;
      std::sort(v.begin(), v.end());
      // An odd count takes the middle value; an even list such as 1, 3, 5, 7 averages 3 and 5 to
      // get 4.
      if (n % 2) return v[n / 2];
      return static_cast<float>((static_cast<double>(v[n / 2 - 1]) + v[n / 2]) * 0.5);
    }
  }
  return BLANK_VALUE;
}

float TDataArray::Percentile(float Pctile) const {
  // Pctile must lie between 0 and 1; NaN fails both comparisons and gives BLANK_VALUE.
  if (FSize == 0 || !(Pctile >= 0 && Pctile <= 1)) return BLANK_VALUE;
  const int32_t n = roundToInt(Aggreg(aggCount, 0, FSize));
  if (n == 0) return BLANK_VALUE;
  // n counts the present values, and positions 0 to n-1 are read as stored. Sort on reals moves
  // missing values last, so after a Sort these positions hold the present values in order.
  const int32_t m = n - 1;
  if (Pctile == 1) return getReal(m);
  // With five present values, 0.25 gives position 1.0 and reads element 1; with four, 0.5 gives
  // 1.5 and averages elements 1 and 2 equally.
  const double b = static_cast<double>(Pctile) * m;
  const int32_t i = static_cast<int32_t>(b);
  const double f = b - i;
  // A whole position needs no neighbour, so one value is its own percentile.
  if (f == 0) return getReal(i);
  if (i + 1 >= FSize) return BLANK_VALUE;
  return static_cast<float>(getReal(i) * (1 - f) + getReal(i + 1) * f);
}

void TDataArray::Sort(bool Ascending) {
  switch (FType) {
    case daReal:
      std::stable_sort(FReals.begin(), FReals.end(), [Ascending](float a, float b) {
        // Missing values sort after everything in either direction, so they end up at the end
        // whether the sort is ascending or descending.
        if (!present(a)) return false;
        if (!present(b)) return true;
        return Ascending ? a < b : b < a;
      });
      break;
    case daInt:
      std::stable_sort(FInts.begin(), FInts.end(),
                       [Ascending](int32_t a, int32_t b) { return Ascending ? a < b : b < a; });
      break;
    case daBool:
      std::stable_sort(FBools.begin(), FBools.end(),
                       [Ascending](uint8_t a, uint8_t b) { return Ascending ? a < b : b < a; });
      break;
    case daText:
      std::stable_sort(FList.begin(), FList.end(),
                       [Ascending](const std::string& a, const std::string& b) {
                         const int c = a.compare(b);
                         return Ascending ? c < 0 : c > 0;
                       });
      break;
  }
}

}  // namespace vdn

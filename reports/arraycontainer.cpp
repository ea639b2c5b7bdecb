/*
 * Stores one provider read as a column-major grid held in one of two forms, doubles
 * (TDoubleObject) or texts (TStringObject), and converts between number and text whichever form is
 * held. Writers fill the buffer rectangle after setBufferLength, and fillDataFromBuffer then moves
 * it over the data. Missing cells are MISSING_VALUE in the double grid and MISSING_TEXT or
 * MISSING_VALUE_TEXT in the text grid; only isMissing checks bounds. The free functions
 * numberText, parseNumberText and formatDecPlaces give both forms the same text rules.
 */
#include "reports/arraycontainer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "reports/defs.h"

namespace vdn {

namespace {

// Gives every column the same row count, so y(), which reads only column 0, holds for all columns;
// a negative or zero count empties that dimension.
template <typename T>
void resizeRect(std::vector<std::vector<T>>& a, long long x, long long y) {
  const std::size_t nx = x > 0 ? static_cast<std::size_t>(x) : 0;
  const std::size_t ny = y > 0 ? static_cast<std::size_t>(y) : 0;
  a.resize(nx);
  for (auto& col : a) col.resize(ny);
}

// Rounds halves to even, as the Boolean texts need.
std::string boolText(double v) {
  // Missing, NaN and infinite values have no Boolean text and print as MISSING_TEXT.
  if (isMissingValue(v) || !std::isfinite(v)) return MISSING_TEXT;
  return std::nearbyint(v) != 0 ? "True" : "False";
}

}  // namespace

// NaN and the infinities get fixed words because to_chars would write lower-case "nan" and "inf".
std::string numberText(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  // General format with 15 significant digits keeps small or large numbers in exponent form and
  // others in plain form; 0.1 gives "0.1".
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  const std::size_t e = s.find('e');
  if (e == std::string::npos) return s;
  // "1.5e+20" becomes "1.5E20", "1e-07" becomes "1E-7".
  std::string mant = s.substr(0, e);
  const char sign = s[e + 1];
  std::string digits = s.substr(e + 2);
  // Leading zeros of the exponent are dropped, and an all-zero exponent becomes "0"; a '+' sign is
  // not written.
  const std::size_t nz = digits.find_first_not_of('0');
  digits = nz == std::string::npos ? "0" : digits.substr(nz);
  return mant + "E" + (sign == '-' ? "-" : "") + digits;
}

// Only spaces are trimmed, and v is written only on success. For example, " +2.5 " gives 2.5,
// while "2.5x" and "" give false.
bool parseNumberText(const std::string& text, double& v) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  std::size_t e = text.find_last_not_of(' ') + 1;
  const char* first = text.data() + b;
  // from_chars takes no leading '+', so it is skipped here.
  if (*first == '+') ++first;
  double out = 0;
  const auto r = std::from_chars(first, text.data() + e, out);
  // The parse must reach the trimmed end, so trailing text makes the whole text fail.
  if (r.ec != std::errc() || r.ptr != text.data() + e) return false;
  v = out;
  return true;
}

std::string formatDecPlaces(double v, int decplaces) {
  if (!std::isfinite(v)) return {};
  char buf[512];
  // A negative count gives scientific form with -decplaces significant digits and an exponent of
  // at least three digits. For example, 1234.5 with -3 gives "1.23e+03" and then "1.23E+003".
  if (decplaces < 0) {
    const int n = -decplaces;  // significant digits, 1..10
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, n - 1);
    // A result that overflows buf gives "", which the callers treat as a formatting failure.
    if (r.ec != std::errc()) return {};
    std::string s(buf, r.ptr);
    const std::size_t e = s.find('e');
    std::string digits = s.substr(e + 2);
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    return s.substr(0, e) + "E" + s[e + 1] + digits;
  }
  // Fixed form with decplaces fraction digits, so 1.5 with 2 gives "1.50".
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decplaces);
  if (r.ec != std::errc()) return {};
  std::string s(buf, r.ptr);
  // "-0.00" prints without its sign, as "#0.00" does.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// ---- TDoubleObject ---------------------------------------------------------------------------

std::string TDoubleObject::asString(std::size_t x, std::size_t y) const {
  return numberText(dArray[x][y]);
}

std::string TDoubleObject::asString(std::size_t x, std::size_t y, int decplaces) const {
  const double v = dArray[x][y];
  // Counts below -10 lie outside the 1..10 significant digits, and missing values have no
  // formatted text; both fall back to the general text.
  if (decplaces < -10 || isMissingValue(v)) return asString(x, y);
  const std::string s = formatDecPlaces(v, decplaces);
  return s.empty() ? asString(x, y) : s;
}

std::string TDoubleObject::asBoolStr(std::size_t x, std::size_t y) const {
  return boolText(dArray[x][y]);
}

std::string TDoubleObject::bufString(std::size_t x, std::size_t y) const {
  return numberText(dBuffer[x][y]);
}

void TDoubleObject::setLength(long long x, long long y) { resizeRect(dArray, x, y); }

void TDoubleObject::setBufferLength(long long x, long long y) { resizeRect(dBuffer, x, y); }

void TDoubleObject::setValue(std::size_t x, std::size_t y, const std::string& v) {
  double d = MISSING_VALUE;
  // MISSING_TEXT and unreadable text are both stored as MISSING_VALUE, so isMissing reports them
  // alike.
  if (v != MISSING_TEXT && !parseNumberText(v, d)) d = MISSING_VALUE;
  dArray[x][y] = d;
}

void TDoubleObject::setBufValue(std::size_t x, std::size_t y, const std::string& v) {
  double d = MISSING_VALUE;
  if (v != MISSING_TEXT && !parseNumberText(v, d)) d = MISSING_VALUE;
  dBuffer[x][y] = d;
}

void TDoubleObject::fillDataFromBuffer() {
  // After the move, dBuffer is left in a valid but unspecified state. Clearing it makes it empty
  // for sure, so bufY() then returns 0.
  dArray = std::move(dBuffer);
  dBuffer.clear();
}

bool TDoubleObject::isMissing(std::size_t x, std::size_t y) const {
  // Reading outside the grid counts as missing rather than failing, unlike the other accessors,
  // which do not check bounds.
  if (x >= dArray.size() || y >= dArray[x].size()) return true;
  return isMissingValue(dArray[x][y]);
}

// ---- TStringObject ---------------------------------------------------------------------------

std::string TStringObject::asString(std::size_t x, std::size_t y) const {
  const std::string& s = sArray[x][y];
  // Both missing texts read out as MISSING_TEXT.
  return s == MISSING_VALUE_TEXT ? std::string(MISSING_TEXT) : s;
}

double TStringObject::asDouble(std::size_t x, std::size_t y) const {
  // Missing and empty cells give MISSING_VALUE without a parse; unreadable text does too.
  if (isMissing(x, y) || sArray[x][y].empty()) return MISSING_VALUE;
  double d = 0;
  return parseNumberText(sArray[x][y], d) ? d : MISSING_VALUE;
}

std::string TStringObject::asString(std::size_t x, std::size_t y, int decplaces) const {
  const double v = asDouble(x, y);
  // Unlike the double grid, a failed formatting here gives MISSING_TEXT rather than the cell's own
  // text.
  if (isMissingValue(v)) return MISSING_TEXT;
  // Counts below -10 return the cell's text unchanged.
  if (decplaces < -10) return asString(x, y);
  const std::string s = formatDecPlaces(v, decplaces);
  return s.empty() ? std::string(MISSING_TEXT) : s;
}

std::string TStringObject::asBoolStr(std::size_t x, std::size_t y) const {
  double d = 0;
  // Text that is not a number has no Boolean text.
  if (!parseNumberText(sArray[x][y], d)) return MISSING_TEXT;
  return boolText(d);
}

double TStringObject::bufDouble(std::size_t x, std::size_t y) const {
  double d = 0;
  return parseNumberText(sBuffer[x][y], d) ? d : MISSING_VALUE;
}

void TStringObject::setLength(long long x, long long y) { resizeRect(sArray, x, y); }

void TStringObject::setBufferLength(long long x, long long y) { resizeRect(sBuffer, x, y); }

void TStringObject::setValue(std::size_t x, std::size_t y, double v) {
  // A missing value is stored as MISSING_TEXT so that isMissing recognises it.
  sArray[x][y] = isMissingValue(v) ? std::string(MISSING_TEXT) : numberText(v);
}

void TStringObject::setBufValue(std::size_t x, std::size_t y, double v) {
  sBuffer[x][y] = numberText(v);
}

void TStringObject::fillDataFromBuffer() {
  sArray = std::move(sBuffer);
  sBuffer.clear();
}

bool TStringObject::isMissing(std::size_t x, std::size_t y) const {
  if (x >= sArray.size() || y >= sArray[x].size()) return true;
  const std::string& s = sArray[x][y];
  return s == MISSING_TEXT || s == MISSING_VALUE_TEXT;
}

}  // namespace vdn

#include "core/typeval.h"

#include "core/codepage.h"
#include "core/xmlparser.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vdn {

static_assert(std::endian::native == std::endian::little,
              "scalar data is kept in the data block's little-endian layout");

namespace {

constexpr TBaseTypeSet bits(std::initializer_list<TBaseType> types) {
  TBaseTypeSet s = 0;
  for (TBaseType t : types) s = static_cast<TBaseTypeSet>(s | baseTypeBit(t));
  return s;
}

constexpr TBaseTypeSet kNumberSet = bits(
    {btyInt1, btyInt2, btyInt4, btyInt8, btySingle, btyDouble, btyBool, btyString, btyWString});
constexpr TBaseTypeSet kCharSet = bits({btyChar, btyWChar, btyString, btyWString});
constexpr TBaseTypeSet kTextSet = bits({btyInt1, btyInt2, btyInt4, btyInt8, btySingle, btyDouble,
                                        btyChar, btyBool, btyWChar, btyString, btyWString});

constexpr std::string_view kKindWords[BASE_TYPE_COUNT] = {
    "",     "integer1", "integer2", "integer4", "integer8", "single", "double",
    "char", "boolean",  "wchar",    "string",   "wstring",  "defined"};

constexpr std::size_t kFixedSize[BASE_TYPE_COUNT] = {0, 1, 2, 4, 8, 4, 8, 1, 1, 2, 0, 0, 0};

bool isInteger(TBaseType t) { return t >= btyInt1 && t <= btyInt8; }
bool isReal(TBaseType t) { return t == btySingle || t == btyDouble; }
bool isNumeric(TBaseType t) { return t >= btyInt1 && t <= btyDouble; }
bool takesUnits(TBaseType t) { return isNumeric(t) || t == btyBool; }
bool isText(TBaseType t) { return t == btyString || t == btyWString; }

// -- text helpers ------------------------------------------------------------------------------

std::string lowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Decodes one UTF-8 character at s[i]; a malformed sequence yields U+FFFD and one byte.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || b0 > 0xF4 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

std::u16string utf8To16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = decodeUtf8(s, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// A lone surrogate has no UTF-8 form; it becomes "?" as a missing code-page character would.
std::string utf16To8(std::u16string_view w) {
  std::string out;
  out.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
        w[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = '?';
    }
    appendUtf8(out, c);
  }
  return out;
}

// 8-bit characters are Latin-1: the byte is the code point.
char16_t charToWide(char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); }
char wideToChar(char16_t w) { return w < 256 ? static_cast<char>(w) : '?'; }
std::string charToUtf8(char c) {
  std::string s;
  appendUtf8(s, static_cast<unsigned char>(c));
  return s;
}

std::u16string bytesToU16(const std::string& b) {
  std::u16string w(b.size() / 2, u'\0');
  if (!w.empty()) std::memcpy(w.data(), b.data(), w.size() * 2);
  return w;
}

std::string conversionError(std::string_view text) {
  return "Error converting string value \"" + std::string(text) + "\"";
}

// Decimal integer with optional sign and surrounding blanks.
bool parseInteger(std::string_view text, bool wide64, std::int64_t& out) {
  std::string_view s = trimmed(text);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return false;
  }
  if (s.empty() || s.front() == '+') return false;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if (!wide64 && (v < std::numeric_limits<std::int32_t>::min() ||
                  v > std::numeric_limits<std::int32_t>::max()))
    return false;
  out = v;
  return true;
}

// A real number with "." as decimal separator and an optional exponent.
bool parseReal(std::string_view text, double& out) {
  std::string_view s = trimmed(text);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return false;
  }
  if (s.empty() || s.front() == '+') return false;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars refuses under- and overflow; strtod-like results are what a reader expects.
    return false;
  }
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  out = v;
  return true;
}

std::int64_t roundToInteger(double x, const char* what, const std::string& name) {
  // nearbyint rounds halves to even in the default rounding mode.
  double r = std::nearbyint(x);
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    throw TypedValueError("Real value " + std::string(buf, res.ptr) +
                          " cannot be stored in integer " +
                          (name.empty() ? "value" : "\"" + name + "\"") + " in " + what);
  }
  return static_cast<std::int64_t>(r);
}

template <typename T>
T loadAs(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void storeAs(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

void putCount(std::uint8_t*& p, std::int32_t n) {
  std::memcpy(p, &n, 4);
  p += 4;
}

std::string describe(const TTypedValue& v, const std::string& ownerName) {
  std::string s(v.typeName().empty() ? "value" : v.typeName());
  if (v.isArray()) s = "array of " + s;
  const std::string& n = v.name().empty() ? ownerName : v.name();
  if (!n.empty()) s += " \"" + n + "\"";
  return s;
}

// Layout of reals into digits and exponent: x = 0.d1d2d3... wait, d1.d2d3... x 10^exp.
struct Digits {
  std::string digits;  // without leading or trailing zeros (at least one digit)
  int exp = 0;         // decimal exponent of the first digit
  bool negative = false;
};

Digits splitScientific(const char* first, const char* last) {
  Digits d;
  std::string_view s(first, static_cast<std::size_t>(last - first));
  if (!s.empty() && s.front() == '-') {
    d.negative = true;
    s.remove_prefix(1);
  }
  std::size_t e = s.find('e');
  std::string_view mant = s.substr(0, e);
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), d.exp);
  for (char c : mant)
    if (c != '.') d.digits += c;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

std::string layoutGeneral(const Digits& d) {
  std::string out = d.negative ? "-" : "";
  int n = static_cast<int>(d.digits.size());
  if (d.exp < -5 || d.exp >= 15) {
    out += d.digits[0];
    if (n > 1) {
      out += '.';
      out.append(d.digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(d.exp);
    return out;
  }
  if (d.exp < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exp - 1), '0');
    out += d.digits;
  } else if (n <= d.exp + 1) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.exp + 1 - n), '0');
  } else {
    out.append(d.digits, 0, static_cast<std::size_t>(d.exp + 1));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(d.exp + 1), std::string::npos);
  }
  return out;
}

template <typename F>
std::string generalText(F x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  if (x == 0) return std::signbit(x) ? "-0" : "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  return layoutGeneral(splitScientific(buf, res.ptr));
}

}  // namespace

// -- free functions
// --------------------------------------------------------------------------------

const std::array<TBaseTypeSet, BASE_TYPE_COUNT> compatibleTypes = {
    0,        kNumberSet, kNumberSet, kNumberSet, kNumberSet, kNumberSet, kNumberSet,
    kCharSet, kNumberSet, kCharSet,   kTextSet,   kTextSet,   0};

std::string_view typeNameOf(TBaseType t) {
  return (t >= 0 && t < BASE_TYPE_COUNT) ? kKindWords[t] : std::string_view();
}

TBaseType baseTypeFromName(std::string_view kind) {
  if (kind.empty()) return btyNull;
  for (int i = 1; i < BASE_TYPE_COUNT; ++i)
    if (kKindWords[i] == kind) return static_cast<TBaseType>(i);
  return btyNull;
}

std::size_t fixedSizeOf(TBaseType t) { return (t >= 0 && t < BASE_TYPE_COUNT) ? kFixedSize[t] : 0; }

std::string formatRealValue(double x) {
  if (x == 0) return "0.0";
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  char buf[512];
  double ax = std::fabs(x);
  auto scientific = [&](int prec) {
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, prec);
    Digits d = splitScientific(buf, res.ptr);
    std::string mant(buf, static_cast<std::size_t>(std::find(buf, res.ptr, 'e') - buf));
    return mant + "E" + (d.exp < 0 ? "-" : "+") + std::to_string(std::abs(d.exp));
  };
  if (ax < 1e-6) return scientific(14);
  if (ax >= 1e15) return scientific(14);
  int d = 5;
  double y = ax;
  while (d > 0 && y >= 10) {
    --d;
    y *= 0.1;
  }
  while (y < 1) {
    ++d;
    y *= 10;
  }
  // 15 significant digits at most, as the fixed format of the original.
  auto sres = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  double r15 = 0;
  std::from_chars(buf, sres.ptr, r15);
  auto res = std::to_chars(buf, buf + sizeof buf, r15, std::chars_format::fixed, d);
  std::string s(buf, res.ptr);
  if (d > 0) {
    std::size_t dot = s.find('.');
    while (s.size() > dot + 2 && s.back() == '0') s.pop_back();
  }
  return s;
}

std::string escapeXMLValue(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (attribute)
          out += "&quot;";
        else
          out += c;
        break;
      default: {
        auto u = static_cast<unsigned char>(c);
        // A reader normalises CR (and, in attributes, tab and LF); references survive.
        if (u == 0) {
          // No XML document can hold the character 0; an empty text reads back as 0.
        } else if (u < 0x20 && (attribute || (c != '\t' && c != '\n'))) {
          out += "&#" + std::to_string(u) + ";";
        } else {
          out += c;
        }
      }
    }
  }
  return out;
}

std::string formatGeneralReal(double x) { return generalText(x); }
std::string formatGeneralReal(float x) { return generalText(x); }

// -- construction
// ------------------------------------------------------------------------------------

TTypedValue::TTypedValue(std::string_view abaseType) : FBaseType(baseTypeFromName(abaseType)) {}
TTypedValue::TTypedValue(TBaseType abaseType) : FBaseType(abaseType) {}

TTypedValue::~TTypedValue() {
  while (!FMembers.empty()) FMembers.pop_back();
}

void TTypedValue::initScalar(std::string_view sName, TBaseType aType) {
  FBaseType = aType;
  FName = sName;
  FUnit = "-";
  setShape(true, false, false);
  initScalarData();
}

void TTypedValue::initArray(std::string_view arrayName, TBaseType aType) {
  FBaseType = aType;
  FName = arrayName;
  FUnit = "-";
  setShape(false, true, false);
  FMembers.clear();
  FPackBuf.clear();
  FPacked = fixedSizeOf(aType) > 0;
}

void TTypedValue::dropScalarData() {
  if (FOwner) FOwner->unpack();
  FData = nullptr;
  FText.clear();
  FHasText = false;
}

void TTypedValue::initScalarData() {
  if (FBaseType == btyNull) throw TypedValueError("Invalid type conversion in setValue(Int64)");
  if (isText(FBaseType)) {
    FText.clear();
    FHasText = true;
    return;
  }
  std::size_t sz = fixedSizeOf(FBaseType);
  if (sz == 0) {
    dropScalarData();
    return;
  }
  if (!FOwner) FData = FInline;
  std::memset(FData, 0, sz);
}

void TTypedValue::initFromValue(const TTypedValue& source) {
  FName = source.FName;
  FUnit = source.FUnit;
  FBaseType = source.FBaseType;
  setShape(source.FIsScalar, source.FIsArray, source.FIsRecord);
  FMembers.clear();
  FPackBuf.clear();
  FPacked = false;
  if (FIsScalar) {
    initScalarData();
    if (source.FData && FData) {
      std::memcpy(FData, source.FData, fixedSizeOf(FBaseType));
    } else if (source.FHasText && FHasText) {
      FText = source.FText;
    }
  } else if (!source.FMembers.empty()) {
    for (const auto& m : source.FMembers) newMember(*m);
  } else if (FIsArray && source.childTemplate) {
    newMember(*source.childTemplate);
    setElementCount(0);
  }
}

namespace {
// Clears the value's reader when a build ends, also by an exception.
struct ParserScope {
  TSDMLParser*& slot;
  TSDMLParser* saved;
  ParserScope(TSDMLParser*& s, TSDMLParser* p) : slot(s), saved(s) { slot = p; }
  ~ParserScope() { slot = saved; }
};
}  // namespace

void TTypedValue::buildFromXML(std::string_view sXML) {
  TSDMLParser reader(sXML);
  ParserScope scope(parser, &reader);
  readTypeFromParser();
  finishBuild();
}

void TTypedValue::buildFromNode(TSDMLParser& /*parentParser*/, XMLNode baseNode) {
  // A reader of its own over the node: the parent's reader keeps its description and walk.
  TSDMLParser reader(baseNode);
  ParserScope scope(parser, &reader);
  readTypeFromParser();
  finishBuild();
}

void TTypedValue::createFromXML(std::string_view sXML) {
  if (sXML.empty()) return;
  try {
    buildFromXML(sXML);
  } catch (const std::exception&) {
    throw TypedValueError("Cannot create " + std::string(sXML));
  }
}

void TTypedValue::createFromNode(TSDMLParser& parentParser, XMLNode baseNode) {
  try {
    buildFromNode(parentParser, baseNode);
  } catch (const std::exception&) {
    throw TypedValueError("Cannot create " + TXMLParser::getNodeCode(baseNode));
  }
}

void TTypedValue::createArray(std::string_view arrayName, TBaseType aType, int noElements) {
  initArray(arrayName, aType);
  addScalar("", aType);
  setElementCount(noElements);
}

void TTypedValue::createArray(std::string_view arrayName, const TTypedValue& baseValue,
                              int noElements) {
  if (baseValue.isScalar()) {
    // Elements are plain scalars of the base type; only an empty array keeps the blueprint.
    createArray(arrayName, baseValue.baseType(), noElements);
    newMember(baseValue);
    setElementCount(noElements);
    return;
  }
  // A structured blueprint: the elements are copies of it.
  initArray(arrayName, baseValue.baseType());
  newMember(baseValue);
  setElementCount(noElements);
}

void TTypedValue::readTypeFromParser() {
  FName = parser->Name();
  FUnit = parser->Units();
  const std::string& kind = parser->Kind();
  if (FBaseType == btyNull) {
    FBaseType = btyDefined;
    if (!kind.empty()) FBaseType = baseTypeFromName(kind);
  }
  if (parser->IsArray()) {
    setShape(false, true, false);
  } else if (!kind.empty() && kind != "defined") {
    setShape(true, false, false);
  } else if (kind == "defined") {
    setShape(false, false, true);
  } else {
    setShape(false, false, false);
  }
}

void TTypedValue::finishBuild() {
  if (FIsScalar) {
    initScalarData();
  } else {
    FPacked = false;
    FPackBuf.clear();
    // A defined value that is not an array is a record; it must be one to take its fields.
    if (FBaseType == btyDefined && !FIsArray) setShape(false, false, true);
    buildMembers();
  }
  if (FIsArray && FBaseType == btyNull) {
    setBaseType(firstElementBaseType());
    // Nothing names its type: such an array could never take an element.
    if (FBaseType == btyNull) throw TypedValueError("Array \"" + FName + "\" has no known kind");
    // As if the elements had been added to an array of that type.
    setUnits(std::string(FUnit));
  }
  if (FBaseType == btyDefined && !FIsArray) setShape(false, false, true);
}

TBaseType TTypedValue::firstElementBaseType() const {
  const TTypedValue* m = FMembers.empty() ? nullptr : FMembers.front().get();
  while (m && m->FBaseType == btyNull && !m->FMembers.empty()) m = m->FMembers.front().get();
  return m ? m->FBaseType : btyNull;
}

// -- properties and members
// -------------------------------------------------------------------------

int TTypedValue::Count() const noexcept {
  if (FIsScalar) {
    if (FBaseType == btyString) return static_cast<int>(FText.size());
    if (FBaseType == btyWString) return static_cast<int>(FText.size() / 2);
    return 0;
  }
  if (FIsArray || FIsRecord) return static_cast<int>(FMembers.size());
  return 0;
}

std::size_t TTypedValue::nodeCount() const {
  std::size_t n = 1;
  for (const auto& m : FMembers) n += m->nodeCount();
  return n;
}

std::size_t TTypedValue::dataSize() const noexcept {
  if (isText(FBaseType)) return FHasText ? 4 + FText.size() : 0;
  return FData ? fixedSizeOf(FBaseType) : 0;
}

void TTypedValue::setUnits(std::string_view u) {
  if (!takesUnits(FBaseType)) return;
  if (FIsScalar) {
    FUnit = u;
  } else if (FIsArray) {
    FUnit = u;
    if (!FMembers.empty()) {
      for (auto& m : FMembers) m->setUnits(u);
    } else if (childTemplate) {
      childTemplate->setUnits(u);
    }
  }
}

TTypedValue* TTypedValue::getMember(int index) const {
  auto* self = const_cast<TTypedValue*>(this);
  if (FIsScalar && index == 1) return self;
  if (index >= 1 && index <= static_cast<int>(FMembers.size())) return FMembers[index - 1].get();
  if (index == 0 && FIsArray) {
    if (childTemplate) return childTemplate.get();
    if (!FMembers.empty()) return FMembers.front().get();
  }
  return nullptr;
}

TTypedValue* TTypedValue::getFieldByName(std::string_view sName) const {
  if (!FIsRecord) throw TypedValueError("Cannot access members for scalar or array");
  for (const auto& m : FMembers)
    if (equalsNoCase(m->FName, sName)) return m.get();
  return nullptr;
}

bool TTypedValue::hasField(std::string_view sName) const {
  if (!FIsRecord) return false;
  return getFieldByName(sName) != nullptr;
}

bool TTypedValue::conformsToPack(const TTypedValue& m) const {
  return m.FIsScalar && m.FBaseType == FBaseType && m.FData != nullptr && m.FOwner == nullptr;
}

void TTypedValue::rebindPacked() {
  std::size_t sz = fixedSizeOf(FBaseType);
  std::uint8_t* base = FPackBuf.data();
  for (std::size_t i = 0; i < FMembers.size(); ++i) FMembers[i]->FData = base + i * sz;
}

void TTypedValue::unpack() {
  if (!FPacked) return;
  if (FMembers.empty()) {
    FPackBuf.clear();
    FPacked = false;
    return;
  }
  std::size_t sz = fixedSizeOf(FBaseType);
  for (auto& m : FMembers) {
    std::memcpy(m->FInline, m->FData, sz);
    m->FData = m->FInline;
    m->FOwner = nullptr;
  }
  FPackBuf.clear();
  FPackBuf.shrink_to_fit();
  FPacked = false;
}

void TTypedValue::appendMember(std::unique_ptr<TTypedValue> m) {
  if (FMembers.empty() && FIsArray && fixedSizeOf(FBaseType) > 0) {
    FPacked = true;
    FPackBuf.clear();
  }
  if (FPacked) {
    if (conformsToPack(*m)) {
      std::size_t sz = fixedSizeOf(FBaseType);
      const std::uint8_t* oldBase = FPackBuf.data();
      FPackBuf.insert(FPackBuf.end(), m->FData, m->FData + sz);
      m->FOwner = this;
      FMembers.push_back(std::move(m));
      if (FPackBuf.data() != oldBase) {
        rebindPacked();
      } else {
        FMembers.back()->FData = FPackBuf.data() + FPackBuf.size() - sz;
      }
      return;
    }
    unpack();
  }
  FMembers.push_back(std::move(m));
}

std::unique_ptr<TTypedValue> TTypedValue::popLastMember() {
  std::unique_ptr<TTypedValue> m = std::move(FMembers.back());
  FMembers.pop_back();
  if (FPacked) {
    std::size_t sz = fixedSizeOf(FBaseType);
    std::memcpy(m->FInline, m->FData, sz);
    m->FData = m->FInline;
    m->FOwner = nullptr;
    FPackBuf.resize(FPackBuf.size() - sz);
  }
  return m;
}

void TTypedValue::addMember(std::unique_ptr<TTypedValue> newMember) {
  if (!newMember || !(FIsArray || FIsRecord)) return;
  if (FIsArray && takesUnits(FBaseType)) newMember->setUnits(FUnit);
  appendMember(std::move(newMember));
}

void TTypedValue::setElementCount(int dim) {
  if (!FIsArray) throw TypedValueError("Cannot add an array member to a non-array type.");
  if (dim < 0) dim = 0;
  auto count = [this] { return static_cast<int>(FMembers.size()); };
  if (FPacked && dim > count()) {
    FPackBuf.reserve(static_cast<std::size_t>(dim) * fixedSizeOf(FBaseType));
    rebindPacked();
  }
  if (dim > count()) FMembers.reserve(static_cast<std::size_t>(dim));
  while (count() < dim) {
    int before = count();
    if (before >= 1) {
      newMember(*FMembers.front());
    } else if (childTemplate) {
      appendMember(std::move(childTemplate));
    } else {
      addScalar("", FBaseType);
    }
    if (count() <= before)
      throw TypedValueError("Cannot add an element to array \"" + FName + "\"");
  }
  while (count() > dim) {
    std::unique_ptr<TTypedValue> m = popLastMember();
    if (FMembers.empty()) childTemplate = std::move(m);
  }
}

void TTypedValue::deleteElement(int index) {
  if (!FIsArray || FMembers.empty() || index > static_cast<int>(FMembers.size())) return;
  if (index < 1)
    throw TypedValueError("List index out of bounds (" + std::to_string(index - 1) + ")");
  auto pos = static_cast<std::size_t>(index - 1);
  if (FMembers.size() == 1) {
    childTemplate = popLastMember();
    return;
  }
  std::unique_ptr<TTypedValue> m = std::move(FMembers[pos]);
  FMembers.erase(FMembers.begin() + static_cast<std::ptrdiff_t>(pos));
  if (FPacked) {
    std::size_t sz = fixedSizeOf(FBaseType);
    m->FData = m->FInline;
    m->FOwner = nullptr;
    FPackBuf.erase(FPackBuf.begin() + static_cast<std::ptrdiff_t>(pos * sz),
                   FPackBuf.begin() + static_cast<std::ptrdiff_t>((pos + 1) * sz));
    rebindPacked();
  }
}

// -- reading
// -----------------------------------------------------------------------------------------

std::int64_t TTypedValue::asInteger() const {
  if (!FIsScalar) throw TypedValueError("Attempt to read integer value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyInt8]))
    throw TypedValueError("Invalid type conversion");
  if (dataSize() == 0) throw TypedValueError("No value assigned to integer");
  const std::uint8_t* p = FData;
  switch (FBaseType) {
    case btyInt1:
      return loadAs<std::int8_t>(p);
    case btyInt2:
      return loadAs<std::int16_t>(p);
    case btyInt4:
      return loadAs<std::int32_t>(p);
    case btyInt8:
      return loadAs<std::int64_t>(p);
    case btySingle:
      return roundToInteger(loadAs<float>(p), "asInteger", FName);
    case btyDouble:
      return roundToInteger(loadAs<double>(p), "asInteger", FName);
    case btyBool:
      return *p != 0 ? 1 : 0;
    default: {
      std::string s = asString();
      std::int64_t v = 0;
      if (!parseInteger(s, true, v)) throw TypedValueError(conversionError(s));
      return v;
    }
  }
}

double TTypedValue::asDouble() const {
  if (!FIsScalar) throw TypedValueError("Attempt to read real value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyDouble]))
    throw TypedValueError("Invalid type conversion");
  if (dataSize() == 0) throw TypedValueError("No value assigned to Real type");
  const std::uint8_t* p = FData;
  switch (FBaseType) {
    case btyInt1:
      return loadAs<std::int8_t>(p);
    case btyInt2:
      return loadAs<std::int16_t>(p);
    case btyInt4:
      return loadAs<std::int32_t>(p);
    case btyInt8:
      return static_cast<double>(loadAs<std::int64_t>(p));
    case btySingle:
      return loadAs<float>(p);
    case btyDouble:
      return loadAs<double>(p);
    case btyBool:
      return *p != 0 ? 1.0 : 0.0;
    default: {
      std::string s = asString();
      double v = 0;
      if (!parseReal(s, v)) throw TypedValueError(conversionError(s));
      return v;
    }
  }
}

float TTypedValue::asSingle() const {
  if (!FIsScalar) throw TypedValueError("Attempt to read real value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btySingle]))
    throw TypedValueError("Invalid type conversion");
  if (dataSize() == 0) throw TypedValueError("No value assigned to real type");
  if (FBaseType == btySingle) return loadAs<float>(FData);
  return static_cast<float>(asDouble());
}

bool TTypedValue::asBoolean() const {
  if (!FIsScalar) throw TypedValueError("Attempt to read Boolean value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyBool]))
    throw TypedValueError("Invalid type conversion");
  if (dataSize() == 0) throw TypedValueError("No value assigned to Boolean");
  const std::uint8_t* p = FData;
  switch (FBaseType) {
    case btyInt1:
      return loadAs<std::int8_t>(p) != 0;
    case btyInt2:
      return loadAs<std::int16_t>(p) != 0;
    case btyInt4:
      return loadAs<std::int32_t>(p) != 0;
    case btyInt8:
      return loadAs<std::int64_t>(p) != 0;
    case btySingle: {
      float f = loadAs<float>(p);
      return !std::isnan(f) && f != 0;
    }
    case btyDouble: {
      double d = loadAs<double>(p);
      return !std::isnan(d) && d != 0;
    }
    case btyBool:
      return *p != 0;
    default:
      return lowerAscii(asString()) == "true";
  }
}

char TTypedValue::asChar() const {
  if (!FIsScalar) throw TypedValueError("Attempt to read character value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyChar]))
    throw TypedValueError("Invalid type conversion");
  if (dataSize() == 0) throw TypedValueError("No value assigned to Character");
  switch (FBaseType) {
    case btyChar:
      return static_cast<char>(*FData);
    case btyWChar:
      return wideToChar(loadAs<char16_t>(FData));
    default: {
      std::u16string w = asUnicode();
      return w.empty() ? '\0' : wideToChar(w.front());
    }
  }
}

char16_t TTypedValue::asWideChar() const {
  if (!FIsScalar)
    throw TypedValueError("Attempt to read wide character value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyWChar]))
    throw TypedValueError("Invalid type conversion");
  if (dataSize() == 0) throw TypedValueError("No value assigned to wide character");
  switch (FBaseType) {
    case btyChar:
      return charToWide(static_cast<char>(*FData));
    case btyWChar:
      return loadAs<char16_t>(FData);
    case btyString: {
      std::u16string w = utf8To16(FText);
      return w.empty() ? u'\0' : w.front();
    }
    default:
      return FText.size() >= 2
                 ? loadAs<char16_t>(reinterpret_cast<const std::uint8_t*>(FText.data()))
                 : u'\0';
  }
}

std::string TTypedValue::asString() const {
  if (!FIsScalar) throw TypedValueError("Attempt to read scalar value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyString]))
    throw TypedValueError("Invalid type conversion to string");
  if (dataSize() == 0) throw TypedValueError("No value assigned to string");
  const std::uint8_t* p = FData;
  switch (FBaseType) {
    case btyInt1:
      return std::to_string(loadAs<std::int8_t>(p));
    case btyInt2:
      return std::to_string(loadAs<std::int16_t>(p));
    case btyInt4:
      return std::to_string(loadAs<std::int32_t>(p));
    case btyInt8:
      return std::to_string(loadAs<std::int64_t>(p));
    case btySingle:
      return formatRealValue(loadAs<float>(p));
    case btyDouble:
      return formatRealValue(loadAs<double>(p));
    case btyBool:
      return *p != 0 ? "true" : "false";
    case btyChar:
      return charToUtf8(static_cast<char>(*p));
    case btyWChar: {
      char16_t c = loadAs<char16_t>(p);
      return utf16To8(std::u16string_view(&c, 1));
    }
    case btyString:
      return FText;
    default:
      return utf16To8(bytesToU16(FText));
  }
}

std::u16string TTypedValue::asUnicode() const {
  if (!FIsScalar)
    throw TypedValueError("Attempt to read wide string value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyWString]))
    throw TypedValueError("Invalid type conversion");
  if (dataSize() == 0) throw TypedValueError("No value assigned to wide string");
  if (FBaseType == btyWString) return bytesToU16(FText);
  if (FBaseType == btyWChar) return std::u16string(1, loadAs<char16_t>(FData));
  return utf8To16(asString());
}

std::string TTypedValue::asStr() const { return utf16To8(asUnicode()); }

std::string TTypedValue::asEscapedString() const { return escapeXMLValue(asString()); }

std::string TTypedValue::asText() const {
  if (FIsScalar) return asString();
  std::string s = "[";
  for (std::size_t i = 0; i < FMembers.size(); ++i) {
    if (i) s += ", ";
    if (FIsRecord) s += FMembers[i]->FName + ": ";
    s += FMembers[i]->asText();
  }
  return s + "]";
}

// -- writing
// -----------------------------------------------------------------------------------------

void TTypedValue::checkNumericWrite(TBaseTypeSet set, const char* what) const {
  if (!FIsScalar)
    throw TypedValueError(
        std::string("Attempt to write a scalar value to array or collection. setValue(") + what +
        ")");
  if (!inTypeSet(FBaseType, set))
    throw TypedValueError(std::string("Invalid type conversion in setValue(") + what + ")");
}

void TTypedValue::storeInt(std::int64_t v) {
  if (!FData) FData = FInline;
  switch (FBaseType) {
    case btyInt1:
      storeAs(FData, static_cast<std::int8_t>(v));
      break;
    case btyInt2:
      storeAs(FData, static_cast<std::int16_t>(v));
      break;
    case btyInt4:
      storeAs(FData, static_cast<std::int32_t>(v));
      break;
    case btyInt8:
      storeAs(FData, v);
      break;
    default:
      break;
  }
}

void TTypedValue::storeReal(double v, const char* what) {
  if (isInteger(FBaseType)) {
    storeInt(roundToInteger(v, what, FName));
    return;
  }
  if (!FData) FData = FInline;
  if (FBaseType == btySingle)
    storeAs(FData, static_cast<float>(v));
  else
    storeAs(FData, v);
}

void TTypedValue::storeText(std::string_view utf8) {
  if (FBaseType == btyString) {
    FText.assign(utf8);
  } else {
    std::u16string w = utf8To16(utf8);
    FText.assign(reinterpret_cast<const char*>(w.data()), w.size() * 2);
  }
  FHasText = true;
}

void TTypedValue::storeWText(std::u16string_view w) {
  if (FBaseType == btyString) {
    FText = utf16To8(w);
  } else {
    FText.assign(reinterpret_cast<const char*>(w.data()), w.size() * 2);
  }
  FHasText = true;
}

void TTypedValue::setValue(std::int64_t iValue) {
  checkNumericWrite(compatibleTypes[btyInt8], "Int64");
  if (isInteger(FBaseType))
    storeInt(iValue);
  else if (isReal(FBaseType))
    storeReal(static_cast<double>(iValue), "setValue(Int64)");
  else if (FBaseType == btyBool) {
    if (!FData) FData = FInline;
    *FData = iValue != 0 ? 1 : 0;
  } else
    storeText(std::to_string(iValue));
}

void TTypedValue::setValue(double dValue) {
  checkNumericWrite(compatibleTypes[btyDouble], "Double");
  if (isNumeric(FBaseType))
    storeReal(dValue, "setValue(Double)");
  else if (FBaseType == btyBool) {
    if (!FData) FData = FInline;
    *FData = (dValue != 0 && !std::isnan(dValue)) ? 1 : 0;
  } else
    storeText(formatRealValue(dValue));
}

void TTypedValue::setValue(float fValue) {
  checkNumericWrite(compatibleTypes[btySingle], "Single");
  if (FBaseType == btySingle) {
    if (!FData) FData = FInline;
    storeAs(FData, fValue);
  } else if (isNumeric(FBaseType)) {
    storeReal(fValue, "setValue(Single)");
  } else if (FBaseType == btyBool) {
    if (!FData) FData = FInline;
    *FData = (fValue != 0 && !std::isnan(fValue)) ? 1 : 0;
  } else {
    storeText(formatRealValue(fValue));
  }
}

void TTypedValue::setValue(bool bValue) {
  checkNumericWrite(compatibleTypes[btyBool], "Boolean");
  if (isInteger(FBaseType))
    storeInt(bValue ? 1 : 0);
  else if (isReal(FBaseType))
    storeReal(bValue ? 1.0 : 0.0, "setValue(Boolean)");
  else if (FBaseType == btyBool) {
    if (!FData) FData = FInline;
    *FData = bValue ? 1 : 0;
  } else
    storeText(bValue ? "true" : "false");
}

void TTypedValue::setValue(char chValue) {
  checkNumericWrite(compatibleTypes[btyChar], "Char");
  if (!FData && !isText(FBaseType)) FData = FInline;
  switch (FBaseType) {
    case btyChar:
      *FData = static_cast<std::uint8_t>(chValue);
      break;
    case btyWChar:
      storeAs(FData, charToWide(chValue));
      break;
    default: {
      char16_t w = charToWide(chValue);
      storeWText(std::u16string_view(&w, 1));
    }
  }
}

void TTypedValue::setValue(char16_t wcValue) {
  if (!FIsScalar)
    throw TypedValueError(
        "Attempt to write a scalar value to array or collection. setValue(Widechar)");
  if (!inTypeSet(FBaseType, compatibleTypes[btyWChar]))
    throw TypedValueError("Invalid type conversion in setValue(WideChar)");
  if (!FData && !isText(FBaseType)) FData = FInline;
  switch (FBaseType) {
    case btyChar:
      *FData = static_cast<std::uint8_t>(wcValue & 0xFF);
      break;
    case btyWChar:
      storeAs(FData, wcValue);
      break;
    default:
      storeWText(std::u16string_view(&wcValue, 1));
  }
}

void TTypedValue::setValue(std::string_view sValue) {
  checkNumericWrite(compatibleTypes[btyWString], "String");
  if (isInteger(FBaseType)) {
    std::int64_t v = 0;
    if (!trimmed(sValue).empty() && !parseInteger(sValue, FBaseType == btyInt8, v))
      throw TypedValueError(conversionError(sValue));
    storeInt(v);
  } else if (isReal(FBaseType)) {
    double v = 0;
    if (!trimmed(sValue).empty() && !parseReal(sValue, v))
      throw TypedValueError(conversionError(sValue));
    storeReal(v, "setValue(String)");
  } else if (FBaseType == btyBool) {
    if (!FData) FData = FInline;
    *FData = lowerAscii(sValue) == "true" ? 1 : 0;
  } else if (FBaseType == btyChar || FBaseType == btyWChar) {
    std::u16string w = utf8To16(sValue);
    char16_t first = w.empty() ? u'\0' : w.front();
    if (!FData) FData = FInline;
    if (FBaseType == btyChar)
      *FData = static_cast<std::uint8_t>(wideToChar(first));
    else
      storeAs(FData, first);
  } else {
    storeText(sValue);
  }
}

void TTypedValue::setValue(std::u16string_view wsValue) {
  if (!FIsScalar)
    throw TypedValueError(
        "Attempt to write a scalar value to array or collection. setValue(WideString)");
  if (!inTypeSet(FBaseType, compatibleTypes[btyWString]))
    throw TypedValueError("Invalid type conversion in setValue(WideString)");
  if (isText(FBaseType)) {
    storeWText(wsValue);
  } else if (FBaseType == btyWChar) {
    if (!FData) FData = FInline;
    storeAs(FData, wsValue.empty() ? u'\0' : wsValue.front());
  } else {
    // The numeric, Boolean and char targets read the 8-bit form.
    std::string s = utf16To8(wsValue);
    try {
      setValue(std::string_view(s));
    } catch (const TypedValueError& e) {
      std::string msg = e.what();
      if (msg.rfind("Error converting", 0) == 0) throw;
      throw TypedValueError("Invalid type conversion in setValue(WideString)");
    }
  }
}

bool TTypedValue::setValue(const TTypedValue* srcValue) {
  if (!srcValue) return false;
  const TTypedValue& src = *srcValue;
  bool typesOk = (FBaseType == btyDefined || src.FBaseType == btyDefined)
                     ? (FBaseType == btyDefined && src.FBaseType == btyDefined)
                     : inTypeSet(FBaseType, compatibleTypes[src.FBaseType]);
  if (FIsScalar != src.FIsScalar || FIsArray != src.FIsArray || !typesOk)
    throw TypedValueError("Incompatible assignment from " + src.FName + " to " + FName);
  if (FIsScalar) {
    if (isInteger(FBaseType))
      setValue(src.asInteger());
    else if (FBaseType == btySingle)
      setValue(src.asSingle());
    else if (FBaseType == btyDouble)
      setValue(src.asDouble());
    else if (FBaseType == btyBool)
      setValue(src.asBoolean());
    else if (FBaseType == btyWString)
      setValue(std::u16string_view(src.asUnicode()));
    else if (FBaseType != btyDefined)
      setValue(std::string_view(src.asString()));
    return true;
  }
  if (FIsArray) setElementCount(src.memberCount());
  bool result = false;
  for (int i = 1; i <= memberCount(); ++i) {
    const TTypedValue* s = i <= src.memberCount() ? src.FMembers[i - 1].get() : nullptr;
    result = FMembers[i - 1]->setValue(s);
  }
  return result;
}

// -- comparison and assignment rules
// ----------------------------------------------------------------

bool TTypedValue::unitsMatch(std::string_view sUnit1, std::string_view sUnit2) {
  auto strip = [](std::string_view u) {
    u = trimmed(u);
    if (u.size() >= 2 && u.front() == '(' && u.back() == ')') u = u.substr(1, u.size() - 2);
    return u;
  };
  std::string_view a = strip(sUnit1), b = strip(sUnit2);
  if (a == b || a.empty() || b.empty()) return true;
  static constexpr std::string_view kPairs[][2] = {{"g/cm^3", "Mg/m^3"},
                                                   {"m^3/m^3", "mm/mm"},
                                                   {"ppm", "mg/kg"},
                                                   {"g/cc", "Mg/m^3"},
                                                   {"0-1", "-"}};
  for (const auto& p : kPairs)
    if ((a == p[0] && b == p[1]) || (a == p[1] && b == p[0])) return true;
  return false;
}

namespace {

int scalarAssign(TBaseType dst, std::string_view dstUnits, TBaseType src,
                 std::string_view srcUnits) {
  int r = 2;
  if (dst == src)
    r = 0;
  else if (isInteger(dst) && isInteger(src))
    r = 1;
  else if (isReal(dst) && isNumeric(src))
    r = 1;
  else if ((dst == btyWChar || dst == btyString || dst == btyWString) && src == btyChar)
    r = 1;
  else if (dst == btyWString && (src == btyWChar || src == btyString))
    r = 1;
  if (isNumeric(src) && !TTypedValue::unitsMatch(dstUnits, srcUnits)) r = 2;
  return r;
}

// The element an array stands for: its first element, its template, or (neither) a plain
// scalar of its base type with the units an added element would take.
const TTypedValue* elementOf(const TTypedValue& a) {
  if (a.memberCount() > 0) return a.getMember(1);
  return a.elementTemplate();
}

}  // namespace

int TTypedValue::canAssignFrom(const TTypedValue* srcValue) const {
  if (!srcValue) return 2;
  const TTypedValue& src = *srcValue;
  if (src.FIsScalar) {
    if (!FIsScalar) return 2;
    return scalarAssign(FBaseType, FUnit, src.FBaseType, src.FUnit);
  }
  if (src.FIsArray) {
    if (!FIsArray) return 2;
    const TTypedValue* de = elementOf(*this);
    const TTypedValue* se = elementOf(src);
    if (de && se) return de->canAssignFrom(se);
    std::string_view du = takesUnits(FBaseType) ? std::string_view(FUnit) : "-";
    std::string_view su = takesUnits(src.FBaseType) ? std::string_view(src.FUnit) : "-";
    if (!de && !se) return scalarAssign(FBaseType, du, src.FBaseType, su);
    if (de) return de->FIsScalar ? scalarAssign(de->FBaseType, de->FUnit, src.FBaseType, su) : 2;
    return se->FIsScalar ? scalarAssign(FBaseType, du, se->FBaseType, se->FUnit) : 2;
  }
  if (src.FIsRecord) {
    if (!FIsRecord) return 2;
    int result = 1;
    if (FMembers.size() == src.FMembers.size()) {
      result = 0;
      for (std::size_t i = 0; i < FMembers.size() && result == 0; ++i) {
        if (!equalsNoCase(FMembers[i]->FName, src.FMembers[i]->FName) ||
            FMembers[i]->canAssignFrom(src.FMembers[i].get()) != 0)
          result = 1;
      }
    }
    if (result == 1) {
      for (const auto& sf : src.FMembers) {
        const TTypedValue* df = getFieldByName(sf->FName);
        if (!df || df->canAssignFrom(sf.get()) == 2) return 2;
      }
    }
    return result;
  }
  return 2;
}

bool TTypedValue::equals(const TTypedValue* otherValue) const {
  if (!otherValue) return false;
  const TTypedValue& o = *otherValue;
  if (FBaseType != o.FBaseType || FIsArray != o.FIsArray || FIsRecord != o.FIsRecord ||
      Count() != o.Count() || dataSize() != o.dataSize())
    return false;
  if (FIsScalar) {
    if (isText(FBaseType)) return FText == o.FText;
    std::size_t sz = dataSize();
    return sz == 0 || std::memcmp(FData, o.FData, sz) == 0;
  }
  if (FPacked && o.FPacked) return FPackBuf == o.FPackBuf;
  for (std::size_t i = 0; i < FMembers.size(); ++i)
    if (!FMembers[i]->equals(o.FMembers[i].get())) return false;
  return true;
}

// -- data block
// --------------------------------------------------------------------------------------

std::size_t TTypedValue::sizeBytes() const {
  if (FIsScalar) return dataSize();
  std::size_t n = FIsArray ? 4 : 0;
  if (FPacked) return n + FPackBuf.size();
  for (const auto& m : FMembers) n += m->sizeBytes();
  return n;
}

void TTypedValue::writeBlock(std::uint8_t*& p) const {
  if (FIsScalar) {
    if (isText(FBaseType)) {
      if (!FHasText) return;
      auto n = static_cast<std::int32_t>(FBaseType == btyString ? FText.size() : FText.size() / 2);
      putCount(p, n);
      std::memcpy(p, FText.data(), FText.size());
      p += FText.size();
    } else if (FData) {
      std::size_t sz = fixedSizeOf(FBaseType);
      std::memcpy(p, FData, sz);
      p += sz;
    }
    return;
  }
  if (FIsArray) putCount(p, static_cast<std::int32_t>(FMembers.size()));
  if (FPacked) {
    if (!FPackBuf.empty()) std::memcpy(p, FPackBuf.data(), FPackBuf.size());
    p += FPackBuf.size();
    return;
  }
  for (const auto& m : FMembers) {
    // Fixed-size scalar fields (a time step, say) are copied here without the full walk.
    if (m->FIsScalar && m->FData) {
      switch (fixedSizeOf(m->FBaseType)) {
        case 8:
          std::memcpy(p, m->FData, 8);
          p += 8;
          continue;
        case 4:
          std::memcpy(p, m->FData, 4);
          p += 4;
          continue;
        case 2:
          std::memcpy(p, m->FData, 2);
          p += 2;
          continue;
        case 1:
          *p++ = *m->FData;
          continue;
        default:
          break;
      }
    }
    m->writeBlock(p);
  }
}

void TTypedValue::getData(std::uint8_t* dataPtr) const {
  std::uint8_t* p = dataPtr;
  writeBlock(p);
}

std::vector<std::uint8_t> TTypedValue::getData() const {
  std::vector<std::uint8_t> block(sizeBytes());
  if (!block.empty()) getData(block.data());
  return block;
}

std::size_t TTypedValue::minBlockSize() const {
  if (FIsScalar) {
    if (isText(FBaseType)) return 4;
    return fixedSizeOf(FBaseType);
  }
  if (FIsArray) return 4;
  std::size_t n = 0;
  for (const auto& m : FMembers) n += m->minBlockSize();
  return n;
}

namespace {
// Reads the value's block at p, checking every step against the bytes left.
struct BlockReader {
  static std::int32_t count(const std::uint8_t*& p, std::size_t& remain, const TTypedValue& v,
                            const std::string& owner) {
    if (remain < 4)
      throw TypedValueError("Data block too short for " + describe(v, owner) +
                            ": needs a 4-byte count, " + std::to_string(remain) + " bytes left");
    std::int32_t n;
    std::memcpy(&n, p, 4);
    p += 4;
    remain -= 4;
    return n;
  }
};
}  // namespace

void TTypedValue::readScalarBlock(const std::uint8_t*& p, std::size_t& remain,
                                  const std::string& owner) {
  if (FBaseType > btyWString || FBaseType == btyNull)
    throw TypedValueError("Internal error: bad datatype in copyDataBlock");
  if (isText(FBaseType)) {
    std::int32_t n = BlockReader::count(p, remain, *this, owner);
    std::size_t need = static_cast<std::size_t>(n) * (FBaseType == btyString ? 1 : 2);
    if (n < 0 || need > remain)
      throw TypedValueError("Invalid length " + std::to_string(n) + " in data block for " +
                            describe(*this, owner) + ": " + std::to_string(remain) + " bytes left");
    FText.assign(reinterpret_cast<const char*>(p), need);
    FHasText = true;
    p += need;
    remain -= need;
    return;
  }
  std::size_t sz = fixedSizeOf(FBaseType);
  if (remain < sz)
    throw TypedValueError("Data block too short for " + describe(*this, owner) + ": needs " +
                          std::to_string(sz) + " bytes, " + std::to_string(remain) + " left");
  if (!FData) FData = FInline;
  std::memcpy(FData, p, sz);
  p += sz;
  remain -= sz;
}

void TTypedValue::readBlock(const std::uint8_t*& p, std::size_t& remain, const std::string& owner) {
  if (FIsScalar) {
    readScalarBlock(p, remain, owner);
    return;
  }
  if (FIsArray) {
    std::int32_t m = BlockReader::count(p, remain, *this, owner);
    std::size_t elemMin = 0;
    std::size_t elemNodes = 1;
    if (const TTypedValue* e = elementOf(*this)) {
      elemMin = e->minBlockSize();
      elemNodes = e->nodeCount();
    } else {
      elemMin = isText(FBaseType) ? 4 : fixedSizeOf(FBaseType);
    }
    // Every element needs its minimum block; elements of no bytes at all are capped by count.
    bool absurd = m < 0 || (elemMin > 0 && static_cast<std::size_t>(m) > remain / elemMin) ||
                  (m > memberCount() &&
                   static_cast<std::size_t>(m) >
                       (elemMin > 0 ? MAX_ARRAY_VALUES : MAX_EMPTY_BLOCK_VALUES) / elemNodes);
    if (absurd)
      throw TypedValueError("Invalid element count " + std::to_string(m) + " in data block for " +
                            describe(*this, owner) + ": " + std::to_string(remain) + " bytes left");
    if (m != memberCount()) setElementCount(m);
    if (FPacked) {
      std::memcpy(FPackBuf.data(), p, FPackBuf.size());
      p += FPackBuf.size();
      remain -= FPackBuf.size();
      return;
    }
  }
  const std::string& inner = FName.empty() ? owner : FName;
  for (auto& mem : FMembers) {
    if (mem->FIsScalar && mem->FData) {
      std::size_t sz = fixedSizeOf(mem->FBaseType);
      if (sz > 0 && remain >= sz) {
        switch (sz) {
          case 8:
            std::memcpy(mem->FData, p, 8);
            break;
          case 4:
            std::memcpy(mem->FData, p, 4);
            break;
          case 2:
            std::memcpy(mem->FData, p, 2);
            break;
          default:
            *mem->FData = *p;
            break;
        }
        p += sz;
        remain -= sz;
        continue;
      }
    }
    mem->readBlock(p, remain, inner);
  }
}

std::size_t TTypedValue::setData(const std::uint8_t* newData, std::size_t size) {
  if (!newData || size == 0) {
    if (FIsArray) setElementCount(0);
    return 0;
  }
  const std::uint8_t* p = newData;
  std::size_t remain = size;
  readBlock(p, remain, FName);
  return size - remain;
}

void TTypedValue::copyFrom(const TTypedValue* srcValue) {
  if (!srcValue) return;
  std::size_t n = srcValue->sizeBytes();
  if (n == 0) return;
  if (n <= 64) {
    std::uint8_t buf[64];
    srcValue->getData(buf);
    setData(buf, n);
    return;
  }
  std::vector<std::uint8_t> block(n);
  srcValue->getData(block.data());
  setData(block.data(), n);
}

void TTypedValue::copyDataTo(TTypedValue* dest) const {
  if (dest) dest->copyFrom(this);
}

}  // namespace vdn

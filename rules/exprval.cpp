/*
 * Turns literal texts into typed values and typed values back into literal or type texts, and
 * supplies the splitting helpers that parsing relies on. TExpressionValue::parse first makes the
 * value null, then tries a scalar, and only when no type was requested tries a bracketed array or
 * a parenthesised record, parsing each element recursively up to MAX_EXPRESSION_DEPTH.
 * splitAtDelimiter finds the first delimiter outside quoted texts and brackets. While a
 * TBracketGroups::Scope is active on the thread, it takes the precomputed bracket pairs and quote
 * parity of the enclosing text and jumps over whole groups instead of walking them.
 */
#include "rules/exprval.h"

#include <algorithm>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vdn {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Called only after isHexDigit has passed, so anything that is not a digit or a lower-case letter
// is an upper-case A to F.
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool isOpening(char c) { return c == '(' || c == '[' || c == '{'; }
bool isClosing(char c) { return c == ')' || c == ']' || c == '}'; }

// Takes every TBaseType value from btyInt1 to btyInt8 as an integer type.
bool isIntegerType(TBaseType t) { return t >= btyInt1 && t <= btyInt8; }
bool isQuotedType(TBaseType t) {
  return t == btyChar || t == btyWChar || t == btyString || t == btyWString;
}

// An integer literal: optional sign, then decimal digits, or hexadecimal digits after "$", "x"
// or "0x". Only values of the 32-bit range (64-bit for an 8-byte request) are integers.
bool readInteger(std::string_view s, bool wide, std::int64_t& out) {
  std::size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  bool negative = false;
  // The sign comes before the prefix, so "-$ff" gives -255.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with no digits after it, such as "-" or "0x", is no integer.
  if (i >= s.size()) return false;
  // The limit is the size of the most negative value, 2^31 or 2^63. So "-2147483648" is accepted,
  // while "2147483648" is rejected by the check after the loop.
  const std::uint64_t limit = wide ? 9223372036854775808ull : 2147483648ull;
  std::uint64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (hex) {
      if (!isHexDigit(c)) return false;
      d = hexValue(c);
    } else {
      if (!isDigit(c)) return false;
      d = c - '0';
    }
    v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    if (v > limit) return false;
  }
  if (!negative && v == limit) return false;
  // In unsigned arithmetic, 0 - v gives the two's-complement bits of -v, so a magnitude equal to
  // the limit becomes the lowest value.
  out = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
  return true;
}

// A real literal in the one form every locale reads alike: optional sign, digits with an
// optional "." (at least one digit in all), optional exponent "e"/"E" with optional sign and
// digits. No "inf", "nan", hexadecimal reals or ",".
bool readReal(std::string_view s, double& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  // The sign is handled here and parsing resumes after it, because from_chars does not accept a
  // leading "+".
  std::size_t start = i;
  std::size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  }
  // "." alone, or a text that starts with "e", has no digits and is rejected.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  // Anything left over, including a trailing blank, makes the text no real.
  if (i != s.size()) return false;
  double v = 0;
  auto [end, ec] =
      std::from_chars(s.data() + start, s.data() + s.size(), v, std::chars_format::general);
  // Values out of range, such as "1e999", fail here instead of becoming infinite.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
  out = negative ? -v : v;
  return true;
}

// The type words as scalars of their own base type.
TBaseType typeWordType(std::string_view s) {
  // A bare type word stands for a scalar of that type: "integer" gives an 8-byte integer.
  if (sameTextIgnoringCase(s, "text")) return btyString;
  if (sameTextIgnoringCase(s, "integer")) return btyInt8;
  if (sameTextIgnoringCase(s, "real")) return btyDouble;
  if (sameTextIgnoringCase(s, "logical")) return btyBool;
  return btyNull;
}

std::string unitsSuffix(const TTypedValue& v) {
  return v.units().empty() ? std::string() : " '" + v.units() + "'";
}

}  // namespace

// -- text helpers ------------------------------------------------------------------------------

namespace {
// Each thread has its own current groups, so parses on separate threads do not see each other's
// text.
thread_local const TBracketGroups* gBracketGroups = nullptr;
}  // namespace

// Brackets of every kind are paired through one stack, whether or not they lie in quotes. A closer
// with no open bracket is ignored, and an opener that is never closed keeps UINT32_MAX. Groups are
// stored in the order their openers appear, which lets closer() binary-search them.
TBracketGroups::TBracketGroups(std::string_view text)
    : FText(text), FQuoteParity(text.size() / 64 + 1, 0) {
  std::vector<std::uint32_t> open;
  bool odd = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      odd = !odd;
    } else if (isOpening(c)) {
      open.push_back(static_cast<std::uint32_t>(FGroups.size()));
      FGroups.emplace_back(static_cast<std::uint32_t>(i), UINT32_MAX);
    } else if (isClosing(c) && !open.empty()) {
      FGroups[open.back()].second = static_cast<std::uint32_t>(i);
      open.pop_back();
    }
    // Bit i is set when an odd number of apostrophes lie at or before position i.
    if (odd) FQuoteParity[i / 64] |= std::uint64_t{1} << (i % 64);
  }
}

// The previous groups are saved and restored by the destructor, so scopes nest.
TBracketGroups::Scope::Scope(const TBracketGroups* groups) : FPrevious(gBracketGroups) {
  gBracketGroups = groups;
}

TBracketGroups::Scope::~Scope() { gBracketGroups = FPrevious; }

const TBracketGroups* TBracketGroups::of(std::string_view view) {
  const TBracketGroups* g = gBracketGroups;
  if (!g || view.empty()) return nullptr;
  const char* begin = g->FText.data();
  // A view outside the text the groups were built from gets nullptr, and the caller then walks the
  // view one character at a time.
  if (view.data() < begin || view.data() + view.size() > begin + g->FText.size()) return nullptr;
  return g;
}

const char* TBracketGroups::closer(const char* opener, const char* end, bool& odd) const {
  const auto at = static_cast<std::uint32_t>(opener - FText.data());
  // Looks up the group by the opener's offset in the whole text.
  auto it = std::lower_bound(FGroups.begin(), FGroups.end(), at,
                             [](const auto& g, std::uint32_t p) { return g.first < p; });
  // No group is used when the position is no recorded opener or its bracket is never closed.
  if (it == FGroups.end() || it->first != at || it->second == UINT32_MAX) return nullptr;
  const char* close = FText.data() + it->second;
  // A group whose closer lies at or past the view's end spills out of the view, so it is not
  // stepped over.
  if (close >= end) return nullptr;
  // odd is true when an odd number of apostrophes lie inside the group, so the caller's quote
  // state would have flipped had it walked the group.
  odd = parityAt(it->second) != parityAt(at);
  return close;
}

// Example: "a, (b, c), d" split at ',' gives head "a" and remainder "(b, c), d". When visited is
// given, the number of characters examined is added to it.
bool splitAtDelimiter(std::string_view sText, char cDelim, std::string_view& sHead,
                      std::string_view& sRemainder, std::size_t* visited) {
  bool inQuote = false;
  int depth = 0;
  const TBracketGroups* groups = TBracketGroups::of(sText);
  std::size_t looked = 0;
  for (std::size_t i = 0; i < sText.size(); ++i, ++looked) {
    char c = sText[i];
    // A group at depth 0 holds no delimiter of this depth: stepped over, quotes and all.
    bool odd = false;
    if (groups && depth == 0 && isOpening(c))
      if (const char* close = groups->closer(sText.data() + i, sText.data() + sText.size(), odd)) {
        i = static_cast<std::size_t>(close - sText.data());
        // Flipping by the group's parity leaves inQuote as a character-by-character walk would
        // have left it.
        if (odd) inQuote = !inQuote;
        continue;
      }
    if (c == '\'') {
      // Inside a quoted text, a doubled apostrophe is one character and does not end the quote.
      if (inQuote && i + 1 < sText.size() && sText[i + 1] == '\'') {
        ++i;  // an escaped apostrophe
        continue;
      }
      inQuote = !inQuote;
      continue;
    }
    if (c == cDelim && !inQuote && depth == 0) {
      sHead = blanksTrimmedView(sText.substr(0, i));
      sRemainder = blanksTrimmedView(sText.substr(i + 1));
      if (visited) *visited += looked + 1;
      return true;
    }
    // Brackets change the depth even inside quoted texts, just as the groups pair them without
    // regard to quotes.
    if (isOpening(c))
      ++depth;
    else if (isClosing(c) && depth > 0)
      --depth;
  }
  // With no delimiter found, the whole trimmed text is the head and the remainder is empty.
  sHead = blanksTrimmedView(sText);
  sRemainder = {};
  if (visited) *visited += looked;
  return false;
}

bool splitAtDelimiter(std::string_view sText, char cDelim, std::string& sHead,
                      std::string& sRemainder) {
  std::string_view head, rest;
  const bool found = splitAtDelimiter(sText, cDelim, head, rest);
  sHead = head;
  sRemainder = rest;
  return found;
}

// Takes the head off sText, leaves the remainder in sText and returns the head, so that repeated
// calls consume a list.
std::string splitAtDelimiter(std::string& sText, char cDelim) {
  std::string_view head, rest;
  splitAtDelimiter(sText, cDelim, head, rest);
  std::string h(head);
  sText = std::string(rest);
  return h;
}

// The non-strict form checks only the two ends. The strict form also rejects any inner cOpen or
// cClose, except a doubled apostrophe. For example, "'it''s'" passes, but "'a' + 'b'" fails.
bool isDelimited(std::string_view sText, char cOpen, char cClose, bool bStrict) {
  if (sText.size() < 2 || sText.front() != cOpen || sText.back() != cClose) return false;
  if (!bStrict) return true;
  std::string_view inner = sText.substr(1, sText.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c != cOpen && c != cClose) continue;
    if (c == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

std::string typeWord(TBaseType aType) {
  switch (aType) {
    case btyInt1:
    case btyInt2:
    case btyInt4:
    case btyInt8:
      return "integer";
    case btySingle:
    case btyDouble:
      return "real";
    case btyBool:
      return "logical";
    case btyString:
    case btyWString:
      return "text";
    default:
      // Null, defined and wide-character types have no type word.
      return "";
  }
}

// -- construction --------------------------------------------------------------------------------

TExpressionValue::TExpressionValue(std::string_view sXML, std::string_view sBaseType)
    : TTypedValue(btyNull) {
  TBaseType requested = baseTypeFromName(sBaseType);
  // When sBaseType gives btyNull, no type is requested and every literal form is tried.
  parse(blanksTrimmedView(sXML), requested, requested != btyNull, 0);
}

TExpressionValue::TExpressionValue(std::string_view sName, TBaseType aBaseType)
    : TTypedValue(aBaseType) {
  if (aBaseType == btyNull) {
    makeNull();
    setName(sName);
  } else {
    initScalar(sName, aBaseType);
  }
}

TExpressionValue::TExpressionValue(std::string_view sName, TBaseType aBaseType, int noElements)
    : TTypedValue(aBaseType) {
  createArray(sName, aBaseType, noElements);
}

TExpressionValue::TExpressionValue(std::string_view sName, const TTypedValue& baseValue,
                                   int noElements)
    : TTypedValue(baseValue.isScalar() ? baseValue.baseType() : btyDefined) {
  // Member 1 is a copy of baseValue; a negative element count is taken as 0.
  initArray(sName, baseValue.isScalar() ? baseValue.baseType() : btyDefined);
  newMember(baseValue);
  setElementCount(noElements < 0 ? 0 : noElements);
}

TExpressionValue::TExpressionValue(const TTypedValue& elemValue, int iArrayLen)
    : TTypedValue(elemValue.isScalar() ? elemValue.baseType() : btyDefined) {
  initArray(elemValue.name(), elemValue.isScalar() ? elemValue.baseType() : btyDefined);
  newMember(elemValue);
  // A scalar element's copy loses its name.
  if (elemValue.isScalar()) getMember(1)->setName("");
  setElementCount(iArrayLen < 0 ? 0 : iArrayLen);
}

TExpressionValue::TExpressionValue(const TTypedValue& srcValue) : TTypedValue(srcValue.baseType()) {
  // A null scalar is copied by hand, keeping its name and units.
  if (srcValue.isScalar() && srcValue.baseType() == btyNull) {
    makeNull();
    setName(srcValue.name());
    setRawUnits(srcValue.units());
  } else {
    initFromValue(srcValue);
  }
}

std::unique_ptr<TExpressionValue> TExpressionValue::parseLiteral(std::string_view sText,
                                                                 std::string_view sBaseType) {
  return std::make_unique<TExpressionValue>(sText, sBaseType);
}

void TExpressionValue::makeNull() {
  setBaseType(btyNull);
  setShape(true, false, false);
  dropScalarData();
  // A null value carries the units "-".
  setRawUnits("-");
}

// -- literal parsing ----------------------------------------------------------------------------

bool TExpressionValue::parseScalar(std::string_view s, TBaseType requested, bool typeRequested) {
  // With no type requested, every test passes. With a type requested, only the tests for that type
  // run.
  auto allows = [&](auto pred) { return !typeRequested || pred(requested); };
  std::int64_t iv = 0;
  // Integers are tried before reals, so "12" is an integer and "12.0" a real. Without a request,
  // "3000000000" is too large for the 32-bit range and so becomes a double. Only a btyInt8 request
  // reads 64-bit values.
  if (allows(isIntegerType) && readInteger(s, requested == btyInt8, iv)) {
    initScalar(std::string(name()), typeRequested ? requested : btyInt4);
    setValue(iv);
    return true;
  }
  double dv = 0;
  if (allows([](TBaseType t) { return t == btySingle || t == btyDouble; }) && readReal(s, dv)) {
    // A single-precision request rejects values that float cannot hold.
    if (requested == btySingle && std::fabs(dv) > FLT_MAX) return false;
    initScalar(std::string(name()), typeRequested ? requested : btyDouble);
    setValue(dv);
    return true;
  }
  if (allows([](TBaseType t) { return t == btyBool; }) &&
      (sameTextIgnoringCase(s, "true") || sameTextIgnoringCase(s, "false"))) {
    initScalar(std::string(name()), btyBool);
    setValue(sameTextIgnoringCase(s, "true"));
    return true;
  }
  // The loop copies each character and skips the second apostrophe of each doubled pair, so
  // "'it''s'" gives it's.
  if (allows([](TBaseType t) { return t == btyString; }) && isDelimited(s, '\'', '\'', true)) {
    std::string text;
    std::string_view inner = s.substr(1, s.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
      text += inner[i];
      if (inner[i] == '\'') ++i;  // a doubled apostrophe stands for one
    }
    initScalar(std::string(name()), btyString);
    setValue(std::string_view(text));
    return true;
  }
  // Type words are read only when no type is requested. They give a scalar of that type, with no
  // value set here.
  if (!typeRequested) {
    TBaseType t = typeWordType(s);
    if (t != btyNull) {
      initScalar(std::string(name()), t);
      return true;
    }
  }
  return false;
}

void TExpressionValue::parse(std::string_view sText, TBaseType requested, bool typeRequested,
                             int depth) {
  makeNull();
  // Past the depth bound the value stays null, which callers read as no literal.
  if (depth > MAX_EXPRESSION_DEPTH) return;
  std::string_view valueText = sText;
  std::string units;
  bool hasUnits = false;
  // A text that ends in an apostrophe but does not start with one carries units in its last quoted
  // text. For example, "5 'kg'" gives the value text "5" and the units "kg", while "'abc'" is a
  // string.
  if (sText.size() >= 3 && sText.back() == '\'' && sText.front() != '\'') {
    std::size_t open = sText.rfind('\'', sText.size() - 2);
    if (open != std::string_view::npos) {
      units = sText.substr(open + 1, sText.size() - open - 2);
      valueText = blanksTrimmedView(sText.substr(0, open));
      hasUnits = true;
    }
  }

  if (parseScalar(valueText, requested, typeRequested)) {
    if (hasUnits) setUnits(units);
    return;
  }
  // With a type requested, only scalars are accepted.
  if (typeRequested) return;

  if (isDelimited(valueText, '[', ']')) {
    // Walked as views: a copy of the remainder at each element would make a long list cost
    // the square of its length.
    std::string_view rest = blanksTrimmedView(valueText.substr(1, valueText.size() - 2));
    std::vector<std::unique_ptr<TExpressionValue>> elements;
    while (!rest.empty()) {
      std::string_view piece;
      splitAtDelimiter(rest, ',', piece, rest);
      auto e = std::make_unique<TExpressionValue>(std::string_view(), btyNull);
      e->parse(piece, btyNull, false, depth + 1);
      // A first element that is no literal makes the whole text no literal, and the value stays
      // null.
      if (elements.empty() && e->isScalar() && e->baseType() == btyNull) return;  // no literal
      elements.push_back(std::move(e));
    }
    if (elements.empty()) {
      // "[]" gives an empty array of texts.
      createArray(std::string(name()), btyString, 0);
      return;
    }
    // The array takes the first element's base type, or btyDefined when that element is an array
    // or record. For example, "[1,2] 'm'" gives an integer array with the units "m".
    TBaseType t = elements.front()->isScalar() ? elements.front()->baseType() : btyDefined;
    initArray(std::string(name()), t);
    for (auto& e : elements) addMember(std::move(e));
    if (hasUnits) setUnits(units);
    return;
  }

  if (isDelimited(valueText, '(', ')')) {
    std::string_view rest = blanksTrimmedView(valueText.substr(1, valueText.size() - 2));
    std::vector<std::unique_ptr<TExpressionValue>> fields;
    bool lastDropped = false;
    while (!rest.empty()) {
      std::string_view fieldName, fieldText;
      splitAtDelimiter(rest, ':', fieldName, rest);
      splitAtDelimiter(rest, ';', fieldText, rest);
      auto f = std::make_unique<TExpressionValue>(std::string_view(), btyNull);
      f->parse(fieldText, btyNull, false, depth + 1);
      // A field is dropped when it has no name or its value is no literal. Only the last field's
      // outcome decides whether the record is built: "(a:1;b:2)" gives fields a and b.
      lastDropped = fieldName.empty() || (f->isScalar() && f->baseType() == btyNull);
      if (!lastDropped) {
        f->setName(fieldName);
        fields.push_back(std::move(f));
      }
    }
    if (lastDropped) return;
    setBaseType(btyDefined);
    setShape(false, false, true);
    for (auto& f : fields) addMember(std::move(f));
  }
}

// -- members and texts ----------------------------------------------------------------------------

void TExpressionValue::newMember(const TTypedValue& bluePrintValue) {
  addMember(std::make_unique<TExpressionValue>(bluePrintValue));
}

TTypedValue* TExpressionValue::addScalar(std::string_view sName, TBaseType aType) {
  // Members go only into records, or into arrays whose base type equals aType; any other value
  // gives nullptr.
  if (!isRecord() && !(isArray() && baseType() == aType)) return nullptr;
  auto m = std::make_unique<TExpressionValue>(sName, aType);
  TTypedValue* p = m.get();
  addMember(std::move(m));
  return p;
}

std::string TExpressionValue::literalText(const TTypedValue& value) {
  if (value.isScalar()) {
    if (value.baseType() == btyNull) return "";
    std::string s = value.asString();
    return isQuotedType(value.baseType()) ? "'" + s + "'" : s;
  }
  // Members are numbered from 1. A record is written as "(a:1;b:'x')" and an array as "[1,2]";
  // units are not written.
  std::string s = value.isArray() ? "[" : "(";
  for (int i = 1; i <= value.memberCount(); ++i) {
    const TTypedValue& m = *value.getMember(i);
    if (i > 1) s += value.isArray() ? "," : ";";
    if (!value.isArray()) s += m.name() + ":";
    s += literalText(m);
  }
  return s + (value.isArray() ? "]" : ")");
}

std::string TExpressionValue::typeText(const TTypedValue& value) {
  if (value.isScalar()) return typeWord(value.baseType()) + unitsSuffix(value);
  if (value.isArray()) {
    // An array is described by its member 0 when that member exists, otherwise by its base type
    // word. For example, "[integer] 'm'".
    const TTypedValue* elem = value.getMember(0);
    return "[" + (elem ? typeText(*elem) : typeWord(value.baseType())) + "]" + unitsSuffix(value);
  }
  std::string s = "(";
  for (int i = 1; i <= value.memberCount(); ++i) {
    const TTypedValue& m = *value.getMember(i);
    if (i > 1) s += ";";
    s += m.name() + ":" + typeText(m);
  }
  return s + ")";
}

std::string TExpressionValue::getText(const TTypedValue& value, int startIndent,
                                      int /*tab*/) const {
  // A startIndent of -2 selects the type text; tab is not used.
  return startIndent == -2 ? typeText(value) : literalText(value);
}

std::string TExpressionValue::writeBodyXML(const TTypedValue& /*value*/, int /*indent*/,
                                           int /*tab*/) const {
  // These values have no XML body.
  return {};
}

std::string echoText(std::string_view sText) {
  constexpr std::size_t kShown = 200;
  // Texts over 200 bytes are cut to at most 200 bytes, and "..." is added.
  if (sText.size() <= kShown) return std::string(sText);
  std::size_t cut = kShown;
  // Not inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(sText[cut]) & 0xC0) == 0x80) --cut;
  return std::string(sText.substr(0, cut)) + "...";
}

}  // namespace vdn

/*
 * Parses and writes a tagged text format into a tree of TStructuredData collections,
 * TStructScalarArray value lists and TStructScalar single values. A collection's parseText splits
 * its content into member elements and tries each as a scalar, then as an array, then as a
 * collection, keeping the first that parses. An array takes its value type from its first value.
 * writeText turns the tree back into text, with two more blanks of indent per level and CR LF line
 * ends. Collections throw for any value access, while scalars and arrays number their values from
 * 1.
 */
#include "structdata.h"

#include <charconv>
#include <limits>

#include "core/stdstrng.h"

namespace vdn {

namespace {

// Deepest nesting parseText accepts; each member's parser is one level deeper than its parent's.
constexpr int kMaxDepth = 64;

[[noreturn]] void noValue() { throw EStructuredData("Cannot access data value here"); }

// Positions in the parsed text; for an element written "<name/>" the content is empty and ends
// where the element does.
struct Element {
  std::string name;
  size_t start = 0;                         // the opening "<"
  size_t contentStart = 0, contentEnd = 0;  // the content
  size_t end = 0;                           // one past the element's closing ">"
};

// The first element at or after p; tags match exactly and carry no attributes.
Element findElement(const std::string& text, size_t p) {
  Element e;
  // Text before the first "<" is skipped; a text without "<", or without a ">" after it, is
  // rejected.
  const size_t lt = text.find('<', p);
  if (lt == std::string::npos) throw EStructuredData("Invalid name");
  const size_t gt = text.find('>', lt + 1);
  if (gt == std::string::npos) throw EStructuredData("Invalid name");
  e.start = lt;
  e.name = text.substr(lt + 1, gt - lt - 1);
  const size_t slash = e.name.find('/');
  // A name ending in "/" is an empty element: "<a/>" gives name "a" and no content.
  if (slash != std::string::npos && slash + 1 == e.name.size()) {
    e.name.pop_back();
    e.contentStart = e.contentEnd = gt + 1;
    e.end = gt + 1;
    return e;
  }
  const std::string open = "<" + e.name + ">", close = "</" + e.name + ">";
  size_t pos = gt + 1;
  int depth = 1;
  // Same-name elements inside are counted so the matching closing tag is found: in
  // "<a><a></a></a>" the first "</a>" closes the inner one, so the content is "<a></a>".
  for (;;) {
    const size_t c = text.find(close, pos);
    if (c == std::string::npos) throw EStructuredData("Pairing for <" + e.name + "> invalid");
    const size_t o = text.find(open, pos);
    if (o != std::string::npos && o < c) {
      ++depth;
      pos = o + open.size();
      continue;
    }
    if (--depth == 0) {
      e.contentStart = gt + 1;
      e.contentEnd = c;
      e.end = c + close.size();
      return e;
    }
    pos = c + close.size();
  }
}

// Any byte up to and including the blank counts, so tabs and line ends separate values; through
// the unsigned cast, bytes above 127 do not.
bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Not core's blanksTrimmed: values are split on any control character, so the content is
// trimmed by the same rule.
std::string trimmed(const std::string& s, size_t from, size_t to) {
  while (from < to && isBlankOrControl(s[from])) ++from;
  while (to > from && isBlankOrControl(s[to - 1])) --to;
  return s.substr(from, to - from);
}

// The whole text must be one int32 with an optional "+": "+12" gives 12, while "12a", "+" alone
// and a value out of range fail.
bool readInt(const std::string& v, int32_t& n) {
  const char* first = v.data();
  const char* last = v.data() + v.size();
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  const auto [end, ec] = std::from_chars(first, last, n);
  return ec == std::errc() && end == last;
}

// tokenToReal reads from the copy s; the value counts only if nothing but blanks remains after the
// number.
bool readReal(const std::string& v, float& x) {
  std::string s = v;
  if (!tokenToReal(s, x)) return false;
  stripBlanks(s);
  return s.empty();
}

// Accepts a TRUE or FALSE token as matchToken compares it, again with only blanks left after it.
bool readBool(const std::string& v, bool& b) {
  std::string s = v;
  if (matchToken(s, "TRUE"))
    b = true;
  else if (matchToken(s, "FALSE"))
    b = false;
  else
    return false;
  stripBlanks(s);
  return s.empty();
}

// A negative indent gives no blanks.
std::string indentText(int indent) {
  return std::string(static_cast<size_t>(std::max(indent, 0)), ' ');
}

}  // namespace

// --- collections -----------------------------------------------------------------------

TStructuredData::TStructuredData(const std::string& sInitText) { parseText(sInitText); }

// The root element's name becomes this collection's name, and each member element in its content
// is parsed into FItems; a member that parses in none of the three forms fails the whole
// collection.
void TStructuredData::parseText(const std::string& text) {
  // The parent sets FDepth before this call, so nesting past kMaxDepth fails here instead of
  // recursing further.
  if (FDepth > kMaxDepth) throw EStructuredData("Structured data nested too deeply");
  FItems.clear();
  FType.clear();
  const Element root = findElement(text, 0);
  FName = root.name;
  const std::string content = text.substr(root.contentStart, root.contentEnd - root.contentStart);
  size_t p = 0;
  while (p < content.size()) {
    const Element m = findElement(content, p);
    const std::string memberText = content.substr(m.start, m.end - m.start);
    std::unique_ptr<TStructuredData> member;
    auto attempt = [&](std::unique_ptr<TStructuredData> candidate) {
      candidate->FDepth = FDepth + 1;
      try {
        candidate->parseText(memberText);
        member = std::move(candidate);
        return true;
      } catch (const std::exception&) {
        return false;
      }
    };
    // A single value becomes a scalar before it can become a one-value array, and a member is a
    // collection only if it parses as neither a scalar nor an array.
    if (!attempt(std::make_unique<TStructScalar>()) &&
        !attempt(std::make_unique<TStructScalarArray>()) &&
        !attempt(std::make_unique<TStructuredData>()))
      throw EStructuredData("Failed to parse member of element " + FName);
    FItems.push_back(std::move(member));
    // Whitespace between members is skipped; any other text before the next "<" is passed over by
    // findElement.
    p = m.end;
    while (p < content.size() &&
           (content[p] == ' ' || content[p] == '\t' || content[p] == '\r' || content[p] == '\n'))
      ++p;
  }
}

// A collection holds no value of its own, so every value getter and setter throws.
float TStructuredData::GetAsReal() const { noValue(); }
void TStructuredData::SetAsReal(float) { noValue(); }
int32_t TStructuredData::GetAsInt() const { noValue(); }
void TStructuredData::SetAsInt(int32_t) { noValue(); }
std::string TStructuredData::GetAsString() const { noValue(); }
void TStructuredData::SetAsString(const std::string&) { noValue(); }
bool TStructuredData::GetAsBool() const { noValue(); }
void TStructuredData::SetAsBool(bool) { noValue(); }
TPackedDate TStructuredData::GetAsDate() const { noValue(); }
void TStructuredData::SetAsDate(TPackedDate) { noValue(); }
float TStructuredData::getRealItem(int32_t) const { noValue(); }
void TStructuredData::setRealItem(int32_t, float) { noValue(); }
int32_t TStructuredData::getIntItem(int32_t) const { noValue(); }
void TStructuredData::setIntItem(int32_t, int32_t) { noValue(); }
std::string TStructuredData::getStringItem(int32_t) const { noValue(); }
void TStructuredData::setStringItem(int32_t, const std::string&) { noValue(); }
bool TStructuredData::getBoolItem(int32_t) const { noValue(); }
void TStructuredData::setBoolItem(int32_t, bool) { noValue(); }

void TStructuredData::SetCount(int32_t) {
  throw EStructuredData("Cannot set the size of a collection");
}

void TStructuredData::AddMember(std::unique_ptr<TStructuredData> Member) {
  FItems.push_back(std::move(Member));
}

// A collection without members is written as "<name/>"; otherwise each member goes on its own
// line, indented two more blanks and ended with CR LF.
void TStructuredData::writeText(int indent, std::string& text) const {
  const std::string pad = indentText(indent);
  if (FItems.empty()) {
    text += pad + "<" + FName + "/>";
    return;
  }
  text += pad + "<" + FName + ">\r\n";
  for (const auto& m : FItems) {
    m->writeText(indent + 2, text);
    text += "\r\n";
  }
  text += pad + "</" + FName + ">";
}

// Members are numbered from 1; an index out of range gives nullptr rather than throwing.
TStructuredData* TStructuredData::memberAt(int32_t i) const {
  if (i < 1 || i > static_cast<int32_t>(FItems.size())) return nullptr;
  return FItems[i - 1].get();
}

// Names are compared in upper case, and the first match wins if names repeat.
TStructuredData* TStructuredData::memberNamed(const std::string& name) const {
  std::string want = name;
  makeUpper(want);
  for (const auto& m : FItems) {
    std::string have = m->FName;
    makeUpper(have);
    if (have == want) return m.get();
  }
  return nullptr;
}

// Each AddScalar parses a placeholder of the wanted kind to fix the value's type, then sets the
// given value. "false" makes a boolean, "0" an integer and "0.0" a real, since "0.0" is not an
// int32. The result refers to the new member.
TStructuredData& TStructuredData::AddScalar(const std::string& sName, bool bValue) {
  auto s = std::make_unique<TStructScalar>("<" + sName + ">false</" + sName + ">");
  s->SetAsBool(bValue);
  AddMember(std::move(s));
  return *FItems.back();
}

TStructuredData& TStructuredData::AddScalar(const std::string& sName, int32_t iValue) {
  auto s = std::make_unique<TStructScalar>("<" + sName + ">0</" + sName + ">");
  s->SetAsInt(iValue);
  AddMember(std::move(s));
  return *FItems.back();
}

TStructuredData& TStructuredData::AddScalar(const std::string& sName, float fValue) {
  auto s = std::make_unique<TStructScalar>("<" + sName + ">0.0</" + sName + ">");
  s->SetAsReal(fValue);
  AddMember(std::move(s));
  return *FItems.back();
}

TStructuredData& TStructuredData::AddScalar(const std::string& sName, const std::string& sValue) {
  // Parsed empty and then set, so a value holding a double quote is still stored.
  auto s = std::make_unique<TStructScalar>("<" + sName + ">\"\"</" + sName + ">");
  s->SetAsString(sValue);
  AddMember(std::move(s));
  return *FItems.back();
}

TStructuredData& TStructuredData::AddArray(const std::string& sName, TArrayBase daType,
                                           int32_t iSize) {
  // Indexed by daType, so the order must match TArrayBase: real, integer, boolean, text. The one
  // placeholder value fixes the type, and SetCount then resizes the array to iSize.
  static const char* const kOne[] = {"0.0", "0", "false", "\"\""};
  auto a =
      std::make_unique<TStructScalarArray>("<" + sName + ">" + kOne[daType] + "</" + sName + ">");
  a->SetCount(iSize);
  AddMember(std::move(a));
  return *FItems.back();
}

TStructuredData& TStructuredData::AddCollection(const std::string& sName) {
  // Built without parsing, so the collection starts with its name and no members.
  auto c = std::make_unique<TStructuredData>();
  c->FName = sName;
  AddMember(std::move(c));
  return *FItems.back();
}

// --- arrays of scalars -------------------------------------------------------------------

TStructScalarArray::TStructScalarArray(const std::string& sInitText) { parseText(sInitText); }

// The trimmed content is split into values. If it starts with a double quote, every value must be
// a quoted string, which cannot itself hold a double quote; otherwise values are runs of non-blank
// characters. The first value fixes the type for all, tried as integer, then real, then boolean,
// so "1 2.5" fails at 2.5.
void TStructScalarArray::parseText(const std::string& text) {
  // The old values are dropped first, so a failed parse leaves none.
  FValues.reset();
  FType.clear();
  const Element root = findElement(text, 0);
  FName = root.name;
  const std::string content = trimmed(text, root.contentStart, root.contentEnd);
  std::vector<std::string> raw;
  bool quoted = !content.empty() && content[0] == '"';
  size_t p = 0;
  while (p < content.size()) {
    while (p < content.size() && isBlankOrControl(content[p])) ++p;
    if (p >= content.size()) break;
    if (quoted) {
      if (content[p] != '"') throw EStructuredData("String not properly delimited in " + FName);
      const size_t q = content.find('"', p + 1);
      if (q == std::string::npos)
        throw EStructuredData("String not properly delimited in " + FName);
      raw.push_back(content.substr(p + 1, q - p - 1));
      p = q + 1;
    } else {
      size_t q = p;
      while (q < content.size() && !isBlankOrControl(content[q])) ++q;
      raw.push_back(content.substr(p, q - p));
      p = q;
    }
  }
  // Empty content leaves the array with no values and no type.
  if (raw.empty()) return;

  TArrayBase t;
  int32_t n;
  float x;
  bool b;
  if (quoted) {
    t = daText;
    FType = "text";
  } else if (readInt(raw[0], n)) {
    t = daInt;
    FType = "integer";
  } else if (readReal(raw[0], x)) {
    t = daReal;
    FType = "real";
  } else if (readBool(raw[0], b)) {
    t = daBool;
    FType = "boolean";
  } else {
    throw EStructuredData("Data is not a scalar or scalar array");
  }
  if (raw.size() > static_cast<size_t>(DataArrayMaxSize))
    throw EDataArray("TDataArray:  Size out of bounds");
  auto values = std::make_unique<TDataArray>(static_cast<int32_t>(raw.size()), t);
  for (size_t i = 0; i < raw.size(); ++i) {
    const int32_t k = static_cast<int32_t>(i);
    switch (t) {
      case daText:
        values->setText(k, raw[i]);
        break;
      case daInt:
        if (!readInt(raw[i], n)) throw EStructuredData("Error reading integer value for " + FName);
        values->setInt(k, n);
        break;
      case daReal:
        if (!readReal(raw[i], x)) throw EStructuredData("Error reading real value for " + FName);
        values->setReal(k, x);
        break;
      case daBool:
        if (!readBool(raw[i], b)) throw EStructuredData("Error reading boolean value for " + FName);
        values->setBool(k, b);
        break;
    }
  }
  // Values are stored only once every one of them has been read.
  FValues = std::move(values);
}

// Checks a 1-based index against the values and returns them; callers then use index i - 1.
TDataArray& TStructScalarArray::values(int32_t i, bool writing) const {
  if (!FValues || i < 1 || i > FValues->Size())
    throw EDataArray(writing ? "TDataArray: index error on assignment"
                             : "TDataArray: index error on reading");
  return *FValues;
}

float TStructScalarArray::getRealItem(int32_t i) const { return values(i, false).getReal(i - 1); }
void TStructScalarArray::setRealItem(int32_t i, float x) { values(i, true).setReal(i - 1, x); }
int32_t TStructScalarArray::getIntItem(int32_t i) const { return values(i, false).getInt(i - 1); }
void TStructScalarArray::setIntItem(int32_t i, int32_t n) { values(i, true).setInt(i - 1, n); }
std::string TStructScalarArray::getStringItem(int32_t i) const {
  return values(i, false).getText(i - 1);
}
void TStructScalarArray::setStringItem(int32_t i, const std::string& s) {
  values(i, true).setText(i - 1, s);
}
bool TStructScalarArray::getBoolItem(int32_t i) const { return values(i, false).getBool(i - 1); }
void TStructScalarArray::setBoolItem(int32_t i, bool b) { values(i, true).setBool(i - 1, b); }

void TStructScalarArray::SetCount(int32_t n) {
  // An array without values has no type yet; it becomes a real array.
  if (!FValues) {
    FValues = std::make_unique<TDataArray>(0, daReal);
    FType = "real";
  }
  FValues->SetSize(n);
}

// Values are separated by single blanks on one line; text values are quoted again so parseText
// reads them back as text.
void TStructScalarArray::writeText(int indent, std::string& text) const {
  text += indentText(indent) + "<" + FName + ">";
  const int32_t n = GetCount();
  for (int32_t i = 0; i < n; ++i) {
    if (i) text += ' ';
    switch (FValues->daType()) {
      case daText:
        text += "\"" + FValues->getText(i) + "\"";
        break;
      default:
        text += FValues->getText(i);
        break;
    }
  }
  text += "</" + FName + ">";
}

// --- single scalars ------------------------------------------------------------------------

TStructScalar::TStructScalar(const std::string& sInitText) { parseText(sInitText); }

// A scalar is an array that must hold exactly one value; with none or several it throws, and a
// parent collection then tries the member as an array.
void TStructScalar::parseText(const std::string& text) {
  TStructScalarArray::parseText(text);
  if (TStructScalarArray::GetCount() != 1)
    throw EStructuredData("Scalar value may have only one value");
}

void TStructScalar::SetCount(int32_t) {
  throw EStructuredData("Scalar value may have only one value");
}

TPackedDate TStructScalar::GetAsDate() const {
  // The date is kept as text and converted by tokenToDate on each read.
  std::string s = GetAsString();
  TPackedDate d = 0;
  if (!tokenToDate(s, d)) throw EStructuredData("Value cannot be read as a date");
  return d;
}

void TStructScalar::SetAsDate(TPackedDate d) {
  // The date text is stored with blanks stripped.
  std::string s = dateToText(d);
  stripBlanks(s);
  SetAsString(s);
}

}  // namespace vdn

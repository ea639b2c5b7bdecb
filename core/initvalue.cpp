/*
 * Adds a default, a minimum, a maximum and a description to a typed value. The bounds are read
 * from the "defval", "minval" and "maxval" children of a type element and written back the same
 * way. Scalars get their bounds in initScalarData, and arrays of a known base type get them at the
 * end of buildMembers, both through initBounds. A copy takes the source's bounds through
 * copyBounds, and a scalar added to an array through addScalar takes the array's. The setters
 * report failure as false, and writeBodyXML emits the count and bounds so the text reads back to
 * the same value.
 */
#include "core/initvalue.h"

#include "core/xmlparser.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace vdn {

namespace {

// Preset limits; each minimum is the negative of its maximum.
void presetLimit(TTypedValue& v, TBaseType t, bool negative) {
  double sign = negative ? -1.0 : 1.0;
  switch (t) {
    case btyInt1:
      v.setValue(static_cast<std::int64_t>(sign * 127));
      break;
    case btyInt2:
      v.setValue(static_cast<std::int64_t>(sign * 32767));
      break;
    case btyInt4:
      // Worked through a double: 2147483646.0 is exact there, so the cast gives ±2147483646. The
      // Int8 limit below is an integer literal because a double cannot hold 9223372036854775806
      // exactly.
      v.setValue(static_cast<std::int64_t>(sign * 2147483646.0));
      break;
    case btyInt8:
      v.setValue(negative ? -INT64_C(9223372036854775806) : INT64_C(9223372036854775806));
      break;
    case btySingle:
      v.setValue(static_cast<float>(sign * 9.9e37));
      break;
    case btyDouble:
      v.setValue(sign * 9.9e307);
      break;
    default:
      break;
  }
}

// A missing bound or a conversion that throws a std::exception both come back as false, so the
// setters never pass such an exception on.
template <typename T>
bool writeBound(TDDMLValue* bound, T value) {
  if (!bound) return false;
  try {
    bound->setValue(value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TInitValue::~TInitValue() = default;

// Only an init-value source contributes. A bound missing there is left alone here. One missing
// here is first created with this value's own base type, except for null and defined types, which
// initBounds gives no bounds either.
void TInitValue::copyBounds(const TTypedValue& from) {
  const auto* source = dynamic_cast<const TInitValue*>(&from);
  if (!source) return;
  auto copyOne = [this](std::unique_ptr<TDDMLValue>& mine, const TDDMLValue* theirs) {
    if (!theirs) return;
    if (!mine) {
      if (baseType() == btyNull || baseType() == btyDefined) return;
      mine = std::make_unique<TDDMLValue>("", baseType());
    }
    mine->copyFrom(theirs);
  };
  copyOne(FDefault, source->FDefault.get());
  copyOne(FMin, source->FMin.get());
  copyOne(FMax, source->FMax.get());
}

void TInitValue::initBounds() {
  TBaseType t = baseType();
  if (t == btyDefined || t == btyNull) return;
  // Reads the text of the first root child of that name; without a parser or such a child, the
  // bound keeps its preset value.
  auto readChild = [this](TDDMLValue& bound, const char* child) {
    if (!parser) return;
    XMLNode n = parser->firstElementChild(parser->rootNode(), child);
    if (n) bound.setValue(std::string_view(TXMLParser::getText(n)));
  };
  FDefault = std::make_unique<TDDMLValue>("", t);
  readChild(*FDefault, "defval");
  if (t < btyInt1 || t > btyDouble) {
    FMax.reset();
    FMin.reset();
    return;
  }
  FMax = std::make_unique<TDDMLValue>("", t);
  FMin = std::make_unique<TDDMLValue>("", t);
  // Presets go in before the children are read, so a type with no "maxval" or "minval" keeps the
  // type's limit, e.g. 127 and -127 for btyInt1.
  presetLimit(*FMax, t, false);
  presetLimit(*FMin, t, true);
  readChild(*FMax, "maxval");
  readChild(*FMin, "minval");
}

void TInitValue::initScalarData() {
  TTypedValue::initScalarData();
  initBounds();
}

void TInitValue::buildMembers() {
  int count = parser->ArrayCount();
  if (isArray()) {
    // The reader takes a bad count for 0; a document that gives one is refused instead.
    std::string raw = TXMLParser::getAttrValue(parser->rootNode(), "count");
    std::int64_t n = 0;
    // Only a count with text is checked: an absent or all-blank count leaves n at 0 and passes. "3
    // " passes, while "3x", "1.5" and "-1" throw.
    std::size_t b = raw.find_first_not_of(" \t\r\n");
    if (b != std::string::npos) {
      std::size_t e = raw.find_last_not_of(" \t\r\n") + 1;
      auto [end, ec] = std::from_chars(raw.data() + b, raw.data() + e, n);
      if (ec != std::errc() || end != raw.data() + e || n < 0)
        throw TypedValueError("Invalid count \"" + raw + "\" in init value \"" + name() + "\"");
    }
  }
  for (XMLNode n = parser->firstMember(parser->rootNode()); n; n = parser->nextMember(n)) {
    addOwnMember<TInitValue>(*parser, n, "")->setDescr(TXMLParser::getAttrValue(n, "descr"), 512);
  }
  if (isArray()) {
    // The bounds below follow the element's type when the array names none.
    if (baseType() == btyNull) setBaseType(firstElementBaseType());
    // Caps elements times the first element's node count at MAX_ARRAY_VALUES by dividing rather
    // than multiplying, so the check itself cannot overflow. An array with no members counts one
    // node per element.
    std::size_t each = memberCount() > 0 ? getMember(1)->nodeCount() : 1;
    if (static_cast<std::size_t>(count) > MAX_ARRAY_VALUES / each)
      throw TypedValueError("Count " + std::to_string(count) + " too large in init value \"" +
                            name() + "\"");
    setElementCount(count);
    // The array's bounds are set after setElementCount; addScalar later copies them into each
    // element it adds.
    if (baseType() != btyDefined) initBounds();
  }
}

void TInitValue::newMember(const TTypedValue& bluePrintValue) {
  addOwnMember<TInitValue>(bluePrintValue);
}

TTypedValue* TInitValue::addScalar(std::string_view sName, TBaseType aType) {
  if (!isArray() && !isRecord()) return nullptr;
  TInitValue* m = addOwnMember<TInitValue>(sName, aType);
  // Copies only into bounds the new element already has; a bound that either side lacks stays as
  // it is.
  if (isArray()) {
    if (m->FDefault && FDefault) m->FDefault->copyFrom(FDefault.get());
    if (m->FMin && FMin) m->FMin->copyFrom(FMin.get());
    if (m->FMax && FMax) m->FMax->copyFrom(FMax.get());
  }
  return m;
}

bool TInitValue::setDefault(std::int64_t value) { return writeBound(FDefault.get(), value); }
bool TInitValue::setDefault(double value) { return writeBound(FDefault.get(), value); }
bool TInitValue::setDefault(bool value) { return writeBound(FDefault.get(), value); }
bool TInitValue::setDefault(std::string_view value) { return writeBound(FDefault.get(), value); }
bool TInitValue::setMax(std::int64_t value) { return writeBound(FMax.get(), value); }
bool TInitValue::setMax(double value) { return writeBound(FMax.get(), value); }
bool TInitValue::setMin(std::int64_t value) { return writeBound(FMin.get(), value); }
bool TInitValue::setMin(double value) { return writeBound(FMin.get(), value); }

// Characters are counted at their first byte, so the cut falls before a character, never inside
// one. With maxSize 3, "abcd" becomes "abc..." while "abc" stays as it is; a negative maxSize
// never cuts.
void TInitValue::setDescr(std::string_view value, int maxSize) {
  std::string s;
  s.reserve(value.size());
  int chars = 0;
  bool cut = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // Count characters, not bytes: a UTF-8 continuation byte belongs to the one before.
    bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (starts) {
      if (chars == maxSize) {
        cut = true;
        break;
      }
      ++chars;
    }
    if (c == '\r' || c == '\n')
      c = ' ';
    else if (c == '"')
      c = '\'';
    s += c;
  }
  if (cut) s += "...";
  FDescr = std::move(s);
}

bool TInitValue::bIsDefault() const {
  // A scalar without a default is never at its default. An array counts only when empty, whatever
  // its elements hold. A record with no fields is default; one with a field that is not an init
  // value is not.
  if (isScalar()) return FDefault && equals(FDefault.get());
  if (isArray()) return memberCount() == 0;
  if (isRecord()) {
    for (int i = 1; i <= memberCount(); ++i) {
      const auto* f = dynamic_cast<const TInitValue*>(getMember(i));
      if (!f || !f->bIsDefault()) return false;
    }
    return true;
  }
  return false;
}

std::string TInitValue::getText(const TTypedValue& value, int startIndent, int tab) const {
  // A negative startIndent stays negative for the body, which writeBodyXML then writes with a tab
  // of 0.
  int child = startIndent < 0 ? -1 : startIndent + tab;
  std::string ind = blanks(startIndent);
  return ind + "<type name=\"" + escapeXMLValue(value.name(), true) + "\" " + ind +
         writeBodyXML(value, child, tab) + ind + "</type>";
}

std::string TInitValue::writeBodyXML(const TTypedValue& value, int indent, int tab) const {
  if (indent < 0) tab = 0;
  const char* nl = lineEnd(indent);
  std::string ind = blanks(indent);
  // The count is written too, so that the text reads back to as many elements.
  std::string s = typeAttributes(value, true, true) + ">" + nl;
  if (const auto* init = dynamic_cast<const TInitValue*>(&value)) {
    std::string bind = blanks(indent + tab);
    if (init->FDefault)
      s += bind + "<defval>" + init->FDefault->asEscapedString() + "</defval>" + nl;
    if (init->FMin) s += bind + "<minval>" + init->FMin->asEscapedString() + "</minval>" + nl;
    if (init->FMax) s += bind + "<maxval>" + init->FMax->asEscapedString() + "</maxval>" + nl;
  }
  if (value.isArray()) {
    // An empty array of records still writes its element (the template), or it would read back
    // without any element type.
    const TTypedValue* first =
        value.memberCount() > 0 ? value.getMember(1) : value.elementTemplate();
    // Only arrays of records write an element; an array of scalars is described by its attributes
    // and bounds alone.
    if (value.baseType() == btyDefined && first)
      s += ind + "<element" + writeBodyXML(*first, indent, tab) + ind + "</element>" + nl;
  } else if (value.isRecord()) {
    for (int i = 1; i <= value.memberCount(); ++i) {
      const TTypedValue& f = *value.getMember(i);
      const auto* fi = dynamic_cast<const TInitValue*>(&f);
      s += ind + "<field name=\"" + escapeXMLValue(f.name(), true) + "\" descr=\"" +
           escapeXMLValue(fi ? fi->FDescr : std::string(), true) + "\"" +
           writeBodyXML(f, indent, tab) + ind + "</field>" + nl;
    }
  }
  return s;
}

}  // namespace vdn

/*
 * Reads and writes typed values in SDML form. Building from an init text goes through
 * buildMembers, which adds one TSDMLValue per member element, and initScalarData, which takes a
 * scalar's value from its "val" child; writing goes the other way through getText and the
 * recursive writeBodyXML. TInitParser counts the "init" children once at construction and walks to
 * the n-th one on each request.
 */
#include "core/sdmlvalue.h"

namespace vdn {

void TSDMLValue::initScalarData() {
  TTypedValue::initScalarData();
  if (parser) {
    // A missing "val" reads as an empty text: 0, false or the empty string.
    XMLNode val = parser->firstElementChild(parser->rootNode(), "val");
    setValue(std::string_view(TXMLParser::getText(val)));
  }
}

void TSDMLValue::buildMembers() {
  for (XMLNode n = parser->firstMember(parser->rootNode()); n; n = parser->nextMember(n))
    addOwnMember<TSDMLValue>(*parser, n, "");
  // An array of a plain base type with no member elements holds its items as a row of "val"
  // children, each read into an unnamed scalar; the loop stops once addScalar refuses.
  if (isArray() && baseType() != btyDefined && memberCount() == 0) {
    for (XMLNode v = parser->firstElementChild(parser->rootNode(), "val"); v;
         v = parser->nextElementSibling(v, "val")) {
      TTypedValue* e = addScalar("", baseType());
      if (!e) break;
      e->setValue(std::string_view(TXMLParser::getText(v)));
    }
  }
}

void TSDMLValue::newMember(const TTypedValue& bluePrintValue) {
  addOwnMember<TSDMLValue>(bluePrintValue);
}

TTypedValue* TSDMLValue::addScalar(std::string_view sName, TBaseType aType) {
  // Only arrays and records take members; on a scalar the result is nullptr.
  return isArray() || isRecord() ? addOwnMember<TSDMLValue>(sName, aType) : nullptr;
}

std::string TSDMLValue::valueText(const TTypedValue& value) {
  switch (value.baseType()) {
    case btySingle:
      return formatGeneralReal(value.asSingle());
    case btyDouble:
      return formatGeneralReal(value.asDouble());
    case btyInt1:
    case btyInt2:
    case btyInt4:
    case btyInt8:
      return std::to_string(value.asInteger());
    default:
      return value.asEscapedString();
  }
}

std::string TSDMLValue::getText(const TTypedValue& value, int startIndent, int tab) const {
  // A negative indent is passed down unchanged so the whole element stays on one line; otherwise
  // children sit tab further in, e.g. startIndent 2 and tab 2 put them at 4.
  int child = startIndent < 0 ? -1 : startIndent + tab;
  std::string ind = blanks(startIndent);
  return ind + "<init name=\"" + escapeXMLValue(value.name(), true) + "\"" +
         writeBodyXML(value, child, tab) + ind + "</init>";
}

std::string TSDMLValue::writeBodyXML(const TTypedValue& value, int indent, int tab) const {
  // With tab forced to 0, indent + tab stays negative at every depth, so nested parts stay on one
  // line too.
  if (indent < 0) tab = 0;
  const char* nl = lineEnd(indent);
  std::string ind = blanks(indent);
  // The attributes and ">" close the opening tag the caller began ("<init name=...", "<field
  // name=...", "<element"), which is why each caller writes only the tag start.
  std::string s = typeAttributes(value, value.baseType() != btyDefined, false) + ">" + nl;
  if (value.isScalar()) {
    s += ind + "<val>" + valueText(value) + "</val>" + nl;
  } else if (value.isArray()) {
    for (int i = 1; i <= value.memberCount(); ++i) {
      const TTypedValue& e = *value.getMember(i);
      // An element that is itself structured (an array of arrays) needs its own element.
      if (value.baseType() != btyDefined && e.isScalar()) {
        s += ind + "<val>" + valueText(e) + "</val>" + nl;
      } else {
        s += ind + "<element" + writeBodyXML(e, indent + tab, tab) + ind + "</element>" + nl;
      }
    }
  } else if (value.isRecord()) {
    for (int i = 1; i <= value.memberCount(); ++i) {
      const TTypedValue& f = *value.getMember(i);
      s += ind + "<field name=\"" + escapeXMLValue(f.name(), true) + "\"" +
           writeBodyXML(f, indent + tab, tab) + ind + "</field>" + nl;
    }
  }
  return s;
}

TInitParser::TInitParser(std::string_view SDML) : TXMLParser(SDML) {
  for (XMLNode n = firstElementChild(rootNode(), "init"); n; n = nextElementSibling(n, "init"))
    ++FInitCount;
}

XMLNode TInitParser::initNode(int initIndex) {
  // An index past the count gives a null node; one of 1 or less skips the loop and gives the
  // first.
  if (initIndex > FInitCount) return XMLNode();
  XMLNode n = firstElementChild(rootNode(), "init");
  for (int i = 1; i < initIndex && n; ++i) n = nextElementSibling(n, "init");
  return n;
}

std::string TInitParser::initText(int initIndex) { return getNodeCode(initNode(initIndex)); }

}  // namespace vdn

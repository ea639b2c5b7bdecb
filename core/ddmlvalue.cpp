/*
 * Type descriptions are built from, and written back as, DDML XML. TDDMLValue fills its members
 * from the parser's member nodes. writeBodyXML writes an array through its first member only and a
 * record through every field, recursing at the same indent. writeTypeBody instead writes on one
 * line and lists every array element. For a TInitValue it also adds the default and the bounds.
 */
#include "core/ddmlvalue.h"

#include "core/initvalue.h"

namespace vdn {

// Members come from the parser's member nodes, in order.
void TDDMLValue::buildMembers() {
  for (XMLNode n = parser->firstMember(parser->rootNode()); n; n = parser->nextMember(n))
    addOwnMember<TDDMLValue>(*parser, n, "");
}

void TDDMLValue::newMember(const TTypedValue& bluePrintValue) {
  addOwnMember<TDDMLValue>(bluePrintValue);
}

// Only arrays and records accept an added scalar; any other value gives nullptr.
TTypedValue* TDDMLValue::addScalar(std::string_view sName, TBaseType aType) {
  return isArray() || isRecord() ? addOwnMember<TDDMLValue>(sName, aType) : nullptr;
}

std::string TDDMLValue::getText(const TTypedValue& value, int startIndent, int tab) const {
  // A negative startIndent keeps children at -1, meaning no indent. Otherwise children sit one tab
  // deeper: startIndent 2 with tab 2 puts them at 4.
  int child = startIndent < 0 ? -1 : startIndent + tab;
  return "<type name=\"" + escapeXMLValue(value.name(), true) + "\" " +
         writeBodyXML(value, child, tab) + "</type>";
}

std::string TDDMLValue::writeBodyXML(const TTypedValue& value, int indent, int tab) const {
  if (indent < 0) tab = 0;
  const char* nl = lineEnd(indent);
  std::string ind = blanks(indent);
  std::string s = typeAttributes(value, true, false) + ">" + nl;
  if (value.isArray()) {
    // Only the first member is written, as the array's element type.
    if (value.memberCount() > 0) {
      s += ind + "<element" + writeBodyXML(*value.getMember(1), indent, tab) + ind + "</element>" +
           nl;
    }
  } else if (value.isRecord()) {
    for (int i = 1; i <= value.memberCount(); ++i) {
      const TTypedValue& f = *value.getMember(i);
      s += ind + "<field name=\"" + escapeXMLValue(f.name(), true) + "\"" +
           writeBodyXML(f, indent, tab) + ind + "</field>" + nl;
    }
  }
  return s;
}

std::string makeDDMLType(std::string_view sType, bool bArray, std::string_view sUnits) {
  if (sType.empty()) return "<type/>";
  // A full type text is kept and only runs of spaces are reduced. "<type  kind" becomes "<type
  // kind".
  if (sType.substr(0, 5) == "<type") {
    std::string s;
    s.reserve(sType.size());
    for (char c : sType)
      if (!(c == ' ' && !s.empty() && s.back() == ' ')) s += c;
    return s;
  }
  // With "double", bArray true and units "kg", this gives <type kind="double" array="T"
  // unit="kg"/>.
  std::string s = "<type kind=\"" + escapeXMLValue(sType, true) + "\"";
  if (bArray) s += " array=\"T\"";
  if (sUnits != "-") s += " unit=\"" + escapeXMLValue(sUnits, true) + "\"";
  return s + "/>";
}

std::string writeTypeBody(const TTypedValue& value) {
  const auto* init = dynamic_cast<const TInitValue*>(&value);
  std::string s = TDDMLValue::typeAttributes(value, true, init != nullptr) + ">";
  if (value.isArray()) {
    if (value.memberCount() > 0) {
      for (int i = 1; i <= value.memberCount(); ++i)
        s += "<element" + writeTypeBody(*value.getMember(i)) + "</element>";
    } else if (value.baseType() == btyDefined && value.elementTemplate()) {
      s += "<element" + writeTypeBody(*value.elementTemplate()) + "</element>";
    }
  } else if (value.isRecord()) {
    for (int i = 1; i <= value.memberCount(); ++i) {
      const TTypedValue& f = *value.getMember(i);
      s += "<field name=\"" + escapeXMLValue(f.name(), true) + "\"" + writeTypeBody(f) + "</field>";
    }
  }
  // Bounds are written only for scalars and for arrays of a non-defined base. An empty max or min
  // is left out, but the default is written even when it is empty.
  if (init && (value.isScalar() || (value.isArray() && value.baseType() != btyDefined))) {
    if (const TTypedValue* d = init->getDefault())
      s += "<defval>" + d->asEscapedString() + "</defval>";
    if (const TTypedValue* mx = init->getMax()) {
      std::string t = mx->asEscapedString();
      if (!t.empty()) s += "<maxval>" + t + "</maxval>";
    }
    if (const TTypedValue* mn = init->getMin()) {
      std::string t = mn->asEscapedString();
      if (!t.empty()) s += "<minval>" + t + "</minval>";
    }
  }
  return s;
}

std::string typeDescription(const TTypedValue& value) {
  return "<type" + writeTypeBody(value) + "</type>";
}

}  // namespace vdn

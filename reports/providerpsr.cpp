/*
 * Reads one provider element of a report file into fixed settings, then walks its field and group
 * children on request. The constructor parses the id, the optional period and the transform and
 * aggregation elements once, and any malformed value raises EReportFileError with a location built
 * by attrWhere. The field pair and the group pair each keep their own cursor node. A next call
 * only moves on from where the matching first call left it, and both pairs signal the end by
 * writing kNone into the id member.
 */
#include "reports/providerpsr.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/stddate.h"
#include "core/stdstrng.h"

namespace vdn {

namespace {

// Exclusive upper bounds passed to reportOrdinalAttr as count, so a value equal to the count is
// rejected.
constexpr int kTransformCount = 9;
constexpr int kIntervalCount = 6;
constexpr int kAggregCount = 8;
constexpr int kSeriesStyleCount = 12;

std::string attrOf(XMLNode node, std::string_view attr) {
  return TXMLParser::getAttrValue(node, attr);
}

// Presence test for attributes that have a default, since attrOf alone gives only the text.
bool hasAttr(XMLNode node, std::string_view attr) {
  return !node.attribute(std::string(attr).c_str()).empty();
}

}  // namespace

// Each special character becomes a decimal numeric reference, so a<b & c becomes a&#60;b &#38; c.
// Every other byte is copied as it is, so the output is never shorter than the input, which the
// reserve relies on.
std::string escapeReportText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"':
        out += "&#34;";
        break;
      case '&':
        out += "&#38;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&#60;";
        break;
      case '>':
        out += "&#62;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\t':
        out += "&#9;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// An empty value, "true" or "1" all give false.
bool reportBool(std::string_view text) { return text == "t" || text == "T"; }

// Stops at the first child that is neither text nor CDATA, so for
// <description>ab<b/>cd</description> only "ab" is returned. Any node that is not an element gives
// empty text.
std::string reportElementText(XMLNode element) {
  std::string text;
  if (element.type() != XML_NODE_ELEMENT) return text;
  for (XMLNode child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != XML_NODE_TEXT && child.type() != XML_NODE_CDATA) break;
    text += child.value();
  }
  return text;
}

std::string attrWhere(XMLNode element, std::string_view attr) {
  return "attribute \"" + std::string(attr) + "\" of element \"" + element.name() + "\"";
}

// After blanks are trimmed, the value must be an optional sign followed by at least one digit, so
// a lone sign, inner blanks or empty text fail. strtoll then checks the range: an errno result or
// a value outside int, such as "3000000000", also throws. The message quotes the untrimmed text.
int reportInteger(std::string_view text, std::string_view where) {
  const std::string_view t = blanksTrimmedView(text);
  std::size_t i = 0;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) i = 1;
  bool ok = i < t.size();
  for (std::size_t k = i; k < t.size() && ok; ++k) ok = t[k] >= '0' && t[k] <= '9';
  if (ok) {
    const std::string s(t);
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno == 0 && v >= INT_MIN && v <= INT_MAX) return static_cast<int>(v);
  }
  throw EReportFileError("Invalid integer \"" + std::string(text) + "\" in " + std::string(where));
}

int reportIntegerAttr(XMLNode element, std::string_view attr) {
  return reportInteger(attrOf(element, attr), attrWhere(element, attr));
}

// A non-negative def makes the attribute optional. With the default -1, a missing attribute is
// parsed anyway and fails as an invalid integer. An attribute that is present but empty is never
// replaced by def and fails too.
int reportOrdinalAttr(XMLNode element, std::string_view attr, int count, int def) {
  if (def >= 0 && !hasAttr(element, attr)) return def;
  const std::string text = attrOf(element, attr);
  const int v = reportInteger(text, attrWhere(element, attr));
  // An out-of-range number is reported as an invalid value rather than an invalid integer, e.g. 9
  // when count is 9.
  if (v < 0 || v >= count)
    throw EReportFileError("Invalid value \"" + text + "\" in " + attrWhere(element, attr));
  return v;
}

// The colour is looked up after trimming, but the error quotes the text as given.
TColour reportColour(std::string_view text, std::string_view where) {
  if (const std::optional<TColour> c = tryStringToColour(blanksTrimmedView(text))) return *c;
  throw EReportFileError("Invalid colour \"" + std::string(text) + "\" in " + std::string(where));
}

TProviderParser::TProviderParser(std::string_view xml) : TXMLParser(xml) { readSettings(); }

TProviderParser::TProviderParser(XMLNode providerElement) : TXMLParser(providerElement) {
  readSettings();
}

// Without a root element, every setting keeps its in-class default. The id attribute is always
// required. The period is read only when datetime is "t" or "T", and a missing start or end child
// sets that time to 0 through readDate.
void TProviderParser::readSettings() {
  const XMLNode top = rootNode();
  if (top.empty()) return;
  FID = reportIntegerAttr(top, "id");
  FDateTimeSet = reportBool(getAttrValue(top, "datetime"));
  if (FDateTimeSet) {
    const XMLNode period = firstElementChild(top, "period");
    if (!period.empty()) {
      FStartTime = readDate(firstElementChild(period, "start"));
      FEndTime = readDate(firstElementChild(period, "end"));
    }
  }
  // An element left out keeps its setting's default; an attribute left out of an element
  // that is there is as wrong as a bad number.
  if (const XMLNode t = firstElementChild(top, "transform"); !t.empty()) {
    // Once the element is there, type, interval and intervalcount have no default.
    FTransformType = static_cast<TTransform>(reportOrdinalAttr(t, "type", kTransformCount));
    FTransformInterval = static_cast<TInterval>(reportOrdinalAttr(t, "interval", kIntervalCount));
    FTransformIntervalCount = reportIntegerAttr(t, "intervalcount");
  }
  if (const XMLNode a = firstElementChild(top, "aggreg"); !a.empty()) {
    FInterval = static_cast<TInterval>(reportOrdinalAttr(a, "interval", kIntervalCount));
    FIntervalCount = reportIntegerAttr(a, "intervalcount");
  }
}

// The date is checked before packing: a month outside 1..12, day 0, or a day past the month's
// length for that year throws. A valid date converts to a whole platform day count with no time of
// day.
double TProviderParser::readDate(XMLNode node) const {
  if (node.empty()) return 0;
  const int year = reportIntegerAttr(node, "year");
  const int month = reportIntegerAttr(node, "month");
  const int day = reportIntegerAttr(node, "day");
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(month, year))
    throw EReportFileError("Invalid date (year " + std::to_string(year) + ", month " +
                           std::to_string(month) + ", day " + std::to_string(day) +
                           ") in element \"" + node.name() + "\"");
  return packedToDateTime(packDate(day, month, year));
}

// index, parent and aggreg are required. colour, style, decplaces and typecode fall back to
// clDefault, line, -1 and 0 only when absent, and still throw when present but malformed.
void TProviderParser::readField(XMLNode node, TFieldDescr& f) const {
  f.fieldIndex = reportIntegerAttr(node, "index");
  f.fieldName = getAttrValue(node, "name");
  f.fieldTitle = getAttrValue(node, "title");
  // Headings start as a single row holding the title.
  f.fieldHeadings = {f.fieldTitle};
  f.groupID = reportIntegerAttr(node, "parent");
  f.fieldSelect = reportBool(getAttrValue(node, "selected"));
  f.aggreg = static_cast<TAggreg>(reportOrdinalAttr(node, "aggreg", kAggregCount));
  f.seriesColour = hasAttr(node, "colour")
                       ? reportColour(getAttrValue(node, "colour"), attrWhere(node, "colour"))
                       : clDefault;
  f.seriesStyle = static_cast<TSeriesStyle>(
      reportOrdinalAttr(node, "style", kSeriesStyleCount, static_cast<int>(TSeriesStyle::line)));
  f.decplaces = hasAttr(node, "decplaces") ? reportIntegerAttr(node, "decplaces") : -1;
  f.units = getAttrValue(node, "units");
  f.typeCode = hasAttr(node, "typecode") ? reportIntegerAttr(node, "typecode") : 0;
  f.fieldExpr = getAttrValue(node, "expr");
  // A missing description child gives an empty handle, which reportElementText turns into empty
  // text.
  XMLNode descr = node.child("description");
  f.fieldDescr = reportElementText(descr);
}

// colspan is not read from the element; each group starts out spanning one column.
void TProviderParser::readGroup(XMLNode node, THeaderGroup& g) const {
  g.id = reportIntegerAttr(node, "id");
  g.heading = getAttrValue(node, "heading");
  g.groupID = reportIntegerAttr(node, "parent");
  g.colspan = 1;
}

// Resets the field cursor. The name lookup skips children that are not field elements.
void TProviderParser::firstField(TFieldDescr& field) {
  const XMLNode top = rootNode();
  FFieldNode = top.empty() ? XMLNode() : top.child("field");
  if (FFieldNode.empty())
    field.fieldIndex = kNone;
  else
    readField(FFieldNode, field);
}

// Once the cursor is empty it stays empty, so calls past the end, or nextField before any
// firstField, keep yielding kNone.
void TProviderParser::nextField(TFieldDescr& field) {
  if (!FFieldNode.empty()) FFieldNode = FFieldNode.next_sibling("field");
  if (FFieldNode.empty())
    field.fieldIndex = kNone;
  else
    readField(FFieldNode, field);
}

void TProviderParser::firstGroup(THeaderGroup& group) {
  const XMLNode top = rootNode();
  FGroupNode = top.empty() ? XMLNode() : top.child("group");
  if (FGroupNode.empty())
    group.id = kNone;
  else
    readGroup(FGroupNode, group);
}

// Same cursor rules as nextField, on the separate group cursor.
void TProviderParser::nextGroup(THeaderGroup& group) {
  if (!FGroupNode.empty()) FGroupNode = FGroupNode.next_sibling("group");
  if (FGroupNode.empty())
    group.id = kNone;
  else
    readGroup(FGroupNode, group);
}

}  // namespace vdn

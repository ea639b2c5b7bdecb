/*
 * TSectionParser reads one report-file section element as soon as it is built, from text or from
 * an existing node. readSection fills the common fields, then only those of the section's type
 * attribute; readDate handles the date element for tables and charts. Provider elements are walked
 * with a cursor held in FProviderNode: firstProviderNode starts it and nextProviderNode moves it
 * on. The string forms return each node's XML text.
 */
#include "reports/sectionpsr.h"

#include "reports/providerpsr.h"

namespace vdn {

namespace {

// An element left out keeps the default; an element that is there must hold a number.
int childInteger(XMLNode top, const char* name, int def) {
  const XMLNode n = top.child(name);
  if (n.empty()) return def;
  // The element's name goes into the error text, so a bad number points to the element that held
  // it.
  return reportInteger(reportElementText(n), "element \"" + std::string(name) + "\"");
}

}  // namespace

TSectionParser::TSectionParser(std::string_view xml) : TXMLParser(xml) { readSection(); }

TSectionParser::TSectionParser(XMLNode sectionElement) : TXMLParser(sectionElement) {
  readSection();
}

void TSectionParser::readSection() {
  const XMLNode top = rootNode();
  // With no root element, every field keeps its default.
  if (top.empty()) return;
  FName = getAttrValue(top, "name");
  FSelected = reportBool(getAttrValue(top, "selected"));
  FSectionType = getAttrValue(top, "type");
  const XMLNode heading = top.child("heading");
  FHeading = reportElementText(heading);
  FCentreHeading = reportBool(getAttrValue(heading, "centre"));
  FDescr = reportElementText(top.child("description"));

  // The type must match exactly, in upper case; any other value reads only the common fields.
  if (FSectionType == "TABLE") {
    FFixedColumns = childInteger(top, "fixedcolumns", 0);
    readDate(top);
  } else if (FSectionType == "CHART") {
    FChartPath = reportElementText(top.child("chartpath"));
    // HasChartTitle tells an absent title element apart from an empty one.
    if (const XMLNode title = top.child("title"); !title.empty()) {
      FHasChartTitle = true;
      FChartTitle = reportElementText(title);
      FCentred = reportBool(getAttrValue(title, "centre"));
    }
    FChartName = reportElementText(top.child("chartname"));
    FChartHeight = childInteger(top, "height", 0);
    FChartWidth = childInteger(top, "width", 0);
    readDate(top);
  } else if (FSectionType == "TEXT") {
    prefixHTML = reportElementText(top.child("prefixhtml"));
    postfixHTML = reportElementText(top.child("postfixhtml"));
    // Value elements are kept in document order, and duplicate labels are kept too.
    for (XMLNode v = top.child("value"); v; v = v.next_sibling("value"))
      FTextValues.emplace_back(getAttrValue(v, "label"), getAttrValue(v, "text"));
  }
}

void TSectionParser::readDate(XMLNode top) {
  const XMLNode date = top.child("date");
  FDateFormat = getAttrValue(date, "format");
  FShowHours = reportBool(getAttrValue(date, "showhours"));
}

std::vector<std::string> TSectionParser::getTextValues() const {
  std::vector<std::string> lines;
  lines.reserve(FTextValues.size());
  for (const auto& [label, value] : FTextValues) lines.push_back(label + "=" + value);
  return lines;
}

XMLNode TSectionParser::firstProviderNode() {
  const XMLNode top = rootNode();
  // Always restarts at the first provider element. Calling nextProviderNode before this finds an
  // empty cursor and returns nothing.
  FProviderNode = top.empty() ? XMLNode() : top.child("provider");
  return FProviderNode;
}

XMLNode TSectionParser::nextProviderNode() {
  // Once the last provider has been passed, the cursor stays empty.
  if (!FProviderNode.empty()) FProviderNode = FProviderNode.next_sibling("provider");
  return FProviderNode;
}

std::string TSectionParser::firstProvider() { return getNodeCode(firstProviderNode()); }

std::string TSectionParser::nextProvider() { return getNodeCode(nextProviderNode()); }

}  // namespace vdn

/*
 * Turns a report engine's layout into XML text and reads such text back into an engine. Writing
 * walks the engine's sections in order and emits each section's kind-specific elements; for data
 * sections it also emits each provider's period, transform, aggregation, fields and header groups.
 * Reading has two phases. loadReportText first parses every section and provider into staged
 * parser objects and checks each expression against its provider's plain field names. Only then
 * does it add the staged sections to the engine, deleting any it added if a later one throws, and
 * it copies the report-level settings last.
 */
#include "reports/reportpsr.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/codepage.h"
#include "core/osinterface.h"
#include "core/stddate.h"
#include "reports/datachart.h"
#include "reports/datatable.h"
#include "reports/summarytable.h"
#include "reports/textsect.h"

namespace vdn {

namespace {

// Every written line ends in CR LF.
constexpr const char* kEOL = "\r\n";

// ---- writing ----------------------------------------------------------------------------------

std::string sectionKind(const TReportComponent& s) {
  // TDataTable is tried first, so any class derived from it is written as TABLE; a section
  // matching none of the three kinds gets an empty type, and loading skips such a section.
  if (dynamic_cast<const TDataTable*>(&s)) return "TABLE";  // summary tables too
  if (dynamic_cast<const TTextSection*>(&s)) return "TEXT";
  if (dynamic_cast<const TDataChart*>(&s)) return "CHART";
  return {};
}

// Converts a provider's start or end time to a packed date; a time the conversion rejects becomes
// an EReportFileError that names the section, so the save stops before any file is written.
std::string dateAttrs(double t, const std::string& what, const TReportComponent& s) {
  TPackedDate d = 0;
  try {
    d = dateTimeToPacked(t);
  } catch (const std::exception&) {
    throw EReportFileError("Cannot save the report: the " + what + " of a provider of section \"" +
                           s.Name + "\" is outside the calendar");
  }
  // Day, month and year are written as separate numeric attributes, not as one formatted date
  // text.
  return "year=\"" + std::to_string(packedYear(d)) + "\" month=\"" +
         std::to_string(packedMonth(d)) + "\" day=\"" + std::to_string(packedDay(d)) + "\"";
}

// The chart flag adds each field's colour and style attributes; tables omit them.
void writeProvider(std::string& out, const TProviderSettings& p, bool chart,
                   const TReportComponent& s) {
  out += "   <provider id=\"" + std::to_string(p.providerID) + "\" datetime=\"" +
         reportBoolText(p.dateTimeSequence) + "\">" + kEOL;
  // The period element is written only for a date-time sequence, so the date conversion, and its
  // possible error, happens only then.
  if (p.dateTimeSequence) {
    out += std::string("     <period>") + kEOL;
    out += "       <start " + dateAttrs(p.startTime, "start", s) + "/>" + kEOL;
    out += "       <end " + dateAttrs(p.endTime, "end", s) + "/>" + kEOL;
    out += std::string("     </period>") + kEOL;
  }
  out += "     <transform type=\"" + std::to_string(static_cast<int>(p.transform)) +
         "\" interval=\"" + std::to_string(static_cast<int>(p.transformInterval)) +
         "\" intervalcount=\"" + std::to_string(p.transformIntervalCount) + "\"/>" + kEOL;
  out += "     <aggreg interval=\"" + std::to_string(static_cast<int>(p.interval)) +
         "\" intervalcount=\"" + std::to_string(p.intervalCount) + "\"/>" + kEOL;
  for (const auto& f : p.fieldList) {
    // The title attribute takes the first of the field's headings, or the field title when it has
    // no headings.
    const std::string& heading = f->fieldHeadings.empty() ? f->fieldTitle : f->fieldHeadings[0];
    out += "     <field index=\"" + std::to_string(f->fieldIndex) + "\" name=\"" +
           escapeReportText(f->fieldName) + "\" title=\"" + escapeReportText(heading) +
           "\" parent=\"" + std::to_string(f->groupID) + "\" selected=\"" +
           reportBoolText(f->fieldSelect) + "\" aggreg=\"" +
           std::to_string(static_cast<int>(f->aggreg));
    if (chart)
      out += "\" colour=\"" + colourToString(f->seriesColour) + "\" style=\"" +
             std::to_string(static_cast<int>(f->seriesStyle));
    // Read back by this program, ignored by older readers.
    out += "\" decplaces=\"" + std::to_string(f->decplaces) + "\" units=\"" +
           escapeReportText(f->units) + "\" typecode=\"" + std::to_string(f->typeCode);
    // Only a calculated column carries its expression; reading adds a calculated column without
    // one as a plain field.
    if (f->fieldIndex == EXPRESSION_FIELD_INDEX)
      out += "\" expr=\"" + escapeReportText(f->fieldExpr);
    out += std::string("\">") + kEOL;
    out += "       <description>" + escapeReportText(f->fieldDescr) + "</description>" + kEOL;
    out += std::string("     </field>") + kEOL;
  }
  // Header groups follow all fields of the provider.
  for (const auto& g : p.groupHeadingList)
    out += "     <group id=\"" + std::to_string(g->id) + "\" heading=\"" +
           escapeReportText(g->heading) + "\" parent=\"" + std::to_string(g->groupID) + "\"/>" +
           kEOL;
  out += std::string("   </provider>") + kEOL;
}

// Writes one section element: the common name, selection, heading and description, then the kind's
// own settings, then providers for data sections.
void writeSection(std::string& out, const TReportComponent& s) {
  const std::string kind = sectionKind(s);
  out += " <section name=\"" + escapeReportText(s.Name) + "\" selected=\"" +
         reportBoolText(s.Selected) + "\" type=\"" + kind + "\">" + kEOL;
  out += std::string("   <heading centre=\"") + reportBoolText(s.CentreHeading) + "\">" +
         escapeReportText(s.Heading) + "</heading>" + kEOL;
  out += "   <description>" + escapeReportText(s.Descr()) + "</description>" + kEOL;
  // The kind text comes from the same casts, so each cast below matches the section's real type
  // and cannot throw.
  if (kind == "TABLE") {
    const auto& t = dynamic_cast<const TDataTable&>(s);
    out += "   <fixedcolumns>" + std::to_string(t.FixedColumns) + "</fixedcolumns>" + kEOL;
    out += "   <date format=\"" + escapeReportText(t.DateFormat) + "\" showhours=\"" +
           reportBoolText(t.ShowHours) + "\"/>" + kEOL;
  } else if (kind == "CHART") {
    const auto& c = dynamic_cast<const TDataChart&>(s);
    out += "   <chartpath>" + escapeReportText(c.ChartPath) + "</chartpath>" + kEOL;
    out += std::string("   <title centre=\"") + reportBoolText(c.Centred) + "\">" +
           escapeReportText(c.ChartTitle) + "</title>" + kEOL;
    out += "   <chartname>" + escapeReportText(c.ChartName) + "</chartname>" + kEOL;
    out += "   <height>" + std::to_string(c.ChartHeight) + "</height>" + kEOL;
    out += "   <width>" + std::to_string(c.ChartWidth) + "</width>" + kEOL;
    out += "   <date format=\"" + escapeReportText(c.DateFormat) + "\" showhours=\"" +
           reportBoolText(c.ShowHours) + "\"/>" + kEOL;
  } else if (kind == "TEXT") {
    const auto& t = dynamic_cast<const TTextSection&>(s);
    // Text values are numbered from 1 to valueCount().
    for (int i = 1; i <= t.valueCount(); ++i)
      out += "   <value label=\"" + escapeReportText(t.getLabel(i)) + "\" text=\"" +
             escapeReportText(t.getValue(i)) + "\"/>" + kEOL;
    out += "   <prefixhtml>" + escapeReportText(t.prefixHTML) + "</prefixhtml>" + kEOL;
    out += "   <postfixhtml>" + escapeReportText(t.postfixHTML) + "</postfixhtml>" + kEOL;
  }
  // Only sections that are TDataComponent get provider elements.
  if (const auto* data = dynamic_cast<const TDataComponent*>(&s))
    for (const auto& p : data->providerList) writeProvider(out, *p, kind == "CHART", s);
  out += std::string(" </section>") + kEOL;
}

// ---- reading ----------------------------------------------------------------------------------

struct StagedProvider {
  std::unique_ptr<TProviderParser> parser;
  std::vector<std::unique_ptr<TFieldDescr>> fields;
  std::vector<THeaderGroup> groups;
  std::vector<std::string> plainNames;  // the variables an expression field may use
};

struct StagedSection {
  std::unique_ptr<TSectionParser> parser;
  std::vector<StagedProvider> providers;
};

// Reads one provider element into owned objects without touching any engine, so a fault here
// leaves the report unchanged.
StagedProvider stageProvider(XMLNode node) {
  StagedProvider p;
  p.parser = std::make_unique<TProviderParser>(node);
  // A fresh TFieldDescr is made each time because the previous one was moved into fields; the last
  // one, whose index is kNone, is dropped. The empty check picks firstField for the first call
  // only.
  for (auto f = std::make_unique<TFieldDescr>();; f = std::make_unique<TFieldDescr>()) {
    if (p.fields.empty())
      p.parser->firstField(*f);
    else
      p.parser->nextField(*f);
    if (f->fieldIndex == TProviderParser::kNone) break;
    // Every plain name is gathered before any expression is checked, so an expression may use a
    // field listed after it.
    if (f->fieldIndex != EXPRESSION_FIELD_INDEX) p.plainNames.push_back(f->fieldName);
    p.fields.push_back(std::move(f));
  }
  for (const auto& f : p.fields) {
    // Calculated columns with an empty expression are skipped here; fillSetting adds them as plain
    // fields.
    if (f->fieldIndex != EXPRESSION_FIELD_INDEX || f->fieldExpr.empty()) continue;
    // The expression must parse before anything is added to the engine.
    TFieldDescr probe;
    probe.fieldExpr = f->fieldExpr;
    // The throwaway probe lets the expression be tried without keeping the prepared result.
    try {
      probe.prepareExpression(p.plainNames);
    } catch (const std::exception& e) {
      throw EReportFileError("Invalid expression \"" + f->fieldExpr +
                             "\" in attribute \"expr\" of element \"field\": " + e.what());
    }
  }
  // One THeaderGroup is reused and copied into groups each pass; the pass that gets kNone ends the
  // loop.
  for (THeaderGroup g;;) {
    if (p.groups.empty())
      p.parser->firstGroup(g);
    else
      p.parser->nextGroup(g);
    if (g.id == TProviderParser::kNone) break;
    p.groups.push_back(g);
  }
  return p;
}

// Copies a staged provider's period, transform and aggregation into an engine provider setting,
// then adds its fields and header groups in file order.
void fillSetting(TProviderSettings& setting, const StagedProvider& p) {
  const TProviderParser& pp = *p.parser;
  setting.dateTimeSequence = pp.DateTimeSet();
  setting.startTime = pp.StartTime();
  setting.endTime = pp.EndTime();
  setting.transform = pp.TransformType();
  setting.transformInterval = pp.TransformInterval();
  setting.transformIntervalCount = pp.TransformIntervalCount();
  setting.interval = pp.Interval();
  setting.intervalCount = pp.IntervalCount();
  for (const auto& f : p.fields) {
    // Straight into this setting: two provider elements with one number keep their fields.
    TFieldDescr* added = nullptr;
    // A calculated column with an expression is added with the plain names so its variables can be
    // bound.
    if (f->fieldIndex == EXPRESSION_FIELD_INDEX && !f->fieldExpr.empty())
      added =
          setting.addField(EXPRESSION_FIELD_INDEX, f->fieldExpr, p.plainNames, f->fieldName,
                           f->fieldTitle, f->fieldDescr, f->fieldSelect, f->groupID, f->aggreg, 0);
    else  // without its expression a calculated column shows the missing text
      added = setting.addField(f->fieldIndex, f->fieldName, f->fieldTitle, f->fieldDescr,
                               f->fieldSelect, f->groupID, f->aggreg, 0);
    // The values addField does not take are set afterwards through the returned field.
    added->seriesColour = f->seriesColour;
    added->seriesStyle = f->seriesStyle;
    added->decplaces = f->decplaces;
    added->units = f->units;
    added->typeCode = f->typeCode;
  }
  for (const THeaderGroup& g : p.groups) setting.addGroupHeading(g.id, g.heading, g.groupID);
}

// Adds one staged section to the engine; null for a kind the file does not describe.
TReportComponent* addSection(TReportEngine& engine, const StagedSection& st) {
  const TSectionParser& sp = *st.parser;
  TReportComponent* added = nullptr;
  TDataComponent* data = nullptr;
  // Each kind sets its own options after the engine creates the section with its common values.
  if (sp.SectionType() == "TABLE") {
    TDataTable* t = engine.addDataSection(sp.Name(), sp.Heading(), sp.Descr(), sp.Selected());
    t->FixedColumns = sp.FixedColumns();
    t->DateFormat = sp.DateFormat();
    t->ShowHours = sp.ShowHours();
    added = data = t;
  } else if (sp.SectionType() == "CHART") {
    // The chart name comes from the section name, whatever the file says.
    TDataChart* c = engine.addChartSection(sp.Name(), sp.Heading(), sp.Descr(), sp.Selected());
    c->ChartPath = sp.ChartPath();
    // Without a title element the chart keeps the title and centring the engine gave it.
    if (sp.HasChartTitle()) {
      c->Centred = sp.Centred();
      c->ChartTitle = sp.ChartTitle();
    }
    c->ChartHeight = sp.ChartHeight();
    c->ChartWidth = sp.ChartWidth();
    c->DateFormat = sp.DateFormat();
    c->ShowHours = sp.ShowHours();
    added = data = c;
  } else if (sp.SectionType() == "TEXT") {
    TTextSection* t = engine.addTextSection(sp.Name(), sp.Heading(), sp.Descr(), sp.Selected());
    t->prefixHTML = sp.prefixHTML;
    t->postfixHTML = sp.postfixHTML;
    for (const auto& [label, value] : sp.textValues()) t->addValue(label, value);
    added = t;
  } else {
    return nullptr;
  }
  // Heading centring applies to every kind, so it is set after the branches.
  added->CentreHeading = sp.CentreHeading();
  if (data)
    for (const StagedProvider& p : st.providers) fillSetting(*data->addProvider(p.parser->ID()), p);
  return added;
}

// Reads the whole file in binary mode so the bytes reach decoding unchanged; a failed open or a
// failed read each raise their own error.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EReportFileError("Cannot open file \"" + path + "\"");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EReportFileError("Cannot read file \"" + path + "\"");
  return bytes;
}

}  // namespace

// Reads the report-level settings; a missing root leaves every member at its default.
TReportParser::TReportParser(std::string_view xml) : TXMLParser(xml) {
  const XMLNode top = rootNode();
  // A text that did not parse has no root node, so nothing is read.
  if (top.empty()) return;
  FReportName = getAttrValue(top, "name");
  FTitle = reportElementText(top.child("title"));
  const XMLNode file = top.child("file");
  FReportFile = reportElementText(file);
  FUseFrames = reportBool(getAttrValue(file, "frames"));
  const XMLNode style = top.child("stylesheet");
  FStyleSheet = reportElementText(style);
  FInlineStyleSheet = reportBool(getAttrValue(style, "inline"));
}

XMLNode TReportParser::firstSectionNode() {
  const XMLNode top = rootNode();
  // Resets the shared section cursor; each call starts again from the first section element.
  FSectionNode = top.empty() ? XMLNode() : top.child("section");
  return FSectionNode;
}

XMLNode TReportParser::nextSectionNode() {
  // Once the cursor is empty it stays empty, so further calls keep returning an empty node.
  if (!FSectionNode.empty()) FSectionNode = FSectionNode.next_sibling("section");
  return FSectionNode;
}

// The text variants move the same cursor as the node ones, so mixing the two advances one shared
// position.
std::string TReportParser::firstChildSection() { return getNodeCode(firstSectionNode()); }

std::string TReportParser::nextSiblingSection() { return getNodeCode(nextSectionNode()); }

// Sections are written in engine order, from 1 to sectionCount().
std::string reportFileText(const TReportEngine& engine) {
  std::string out = "<report name=\"" + escapeReportText(engine.ReportName) + "\">" + kEOL;
  out += " <title>" + escapeReportText(engine.Title) + "</title>" + kEOL;
  out += std::string(" <file frames=\"") + reportBoolText(engine.UseFrames) + "\">" +
         escapeReportText(engine.ReportFile) + "</file>" + kEOL;
  out += std::string(" <stylesheet inline=\"") + reportBoolText(engine.InlineStyleSheet) + "\">" +
         escapeReportText(engine.StyleSheet) + "</stylesheet>" + kEOL;
  for (int i = 1; i <= engine.sectionCount(); ++i) writeSection(out, *engine.getSection(i));
  out += std::string("</report>") + kEOL;
  return out;
}

// The whole text is built before the write, so a date that cannot be converted throws before the
// file is touched.
void saveReport(const TReportEngine& engine, const std::string& filename) {
  const std::string text = reportFileText(engine);
  try {
    writeFileThroughTemp(filename, text);
  } catch (const EReportError&) {
    throw EReportFileError("Cannot create file \"" + filename + "\"");
  }
}

TReportEngine& loadReport(TReportManager& manager, const std::string& fileName) {
  const std::string bytes = readBytes(fileName);
  // The bytes are decoded to text first and then handed to the text loader with the path as
  // source.
  return loadReportText(manager, withoutXmlEncoding(textFromBytes(bytes, true)), fileName);
}

TReportEngine& loadReportText(TReportManager& manager, std::string_view text,
                              const std::string& source) {
  TReportParser rp(text);
  if (!rp.parseOK())
    throw EReportFileError("Not a report file: " + source + " (" + rp.parseError() + ")");
  // A text that parses but has another root element is rejected by name.
  const std::string topName = rp.rootNode().name();
  if (topName != "report")
    throw EReportFileError("Not a report file: " + source + " (the top element is \"" + topName +
                           "\", not \"report\")");

  // Everything is read and checked first, so a fault anywhere adds nothing.
  std::vector<StagedSection> staged;
  // The name is read before the try so an error raised while staging can name its section.
  for (XMLNode n = rp.firstSectionNode(); n; n = rp.nextSectionNode()) {
    const std::string name = TXMLParser::getAttrValue(n, "name");
    try {
      StagedSection st;
      st.parser = std::make_unique<TSectionParser>(n);
      const std::string& kind = st.parser->SectionType();
      // Only tables and charts read provider elements; text sections keep none, and sections of
      // any other kind are dropped.
      if (kind == "TABLE" || kind == "CHART")
        for (XMLNode p = st.parser->firstProviderNode(); p; p = st.parser->nextProviderNode())
          st.providers.push_back(stageProvider(p));
      if (kind == "TABLE" || kind == "CHART" || kind == "TEXT") staged.push_back(std::move(st));
    } catch (const EReportFileError& e) {
      // The inner message gains the section name and the source, so the caller sees where the
      // fault is.
      throw EReportFileError(std::string(e.what()) + " in section \"" + name + "\" of " + source);
    }
  }

  // The engine is changed only from here, after every section and expression has been checked.
  TReportEngine& engine = manager.Report();
  std::vector<TReportComponent*> added;
  try {
    // If adding any section throws, the sections added before it are removed again below, so the
    // engine ends with the sections it had at the start.
    for (const StagedSection& st : staged)
      if (TReportComponent* s = addSection(engine, st)) added.push_back(s);
  } catch (...) {
    // Each added section goes again under a name no other section has.
    for (TReportComponent* s : added) {
      // Renaming first makes deleteSection remove this section and not an earlier one that shares
      // its original name.
      s->Name = "\x01loading\x01" + std::to_string(reinterpret_cast<std::uintptr_t>(s));
      engine.deleteSection(s->Name);
    }
    // The original exception goes on to the caller after the cleanup.
    throw;
  }
  // Report-level settings are copied only after every section is in, so a failed load leaves them
  // unchanged.
  engine.ReportName = rp.ReportName();
  engine.Title = rp.Title();
  engine.ReportFile = rp.ReportFile();
  engine.UseFrames = rp.UseFrames();
  engine.StyleSheet = rp.StyleSheet();
  engine.InlineStyleSheet = rp.InlineStyleSheet();
  return engine;
}

}  // namespace vdn

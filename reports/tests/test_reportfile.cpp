// The report file: the written layout line by line, hand-made files read back, the round trip
// of every section kind, and the files that must be refused without changing the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakeprovider.h"
#include "reports/datachart.h"
#include "reports/datatable.h"
#include "reports/datatext.h"
#include "reports/gridsect.h"
#include "reports/reportpsr.h"
#include "reports/summarytable.h"
#include "reports/textsect.h"

namespace vdn {
namespace {

using testutil::ArrayProvider;
using testutil::PageDir;

// The folder of the test data, as given by the build.
const std::string DATA = VDN_TEST_DATA;

// Reads the whole file as raw bytes, so the CR LF pairs of the report file stay.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines joined with CR LF, the last one too.
std::string lines(std::initializer_list<const char*> ls) {
  std::string s;
  // Every line gets CR LF, matching the line ends saveReport writes.
  for (const char* l : ls) s += std::string(l) + "\r\n";
  return s;
}

// Days from 30 December 1899: 1 January 2000 is day 36526.
constexpr double k25Feb2000 = 36526 + 31 + 24;
// 6 March 2000 is 31 days of January plus 29 of February, since 2000 is a leap year, plus 5 days
// past 1 March.
constexpr double k6Mar2000 = 36526 + 31 + 29 + 5;

// ---- writing ---------------------------------------------------------------------------------

TEST(ReportFileWrite, EveryLineOfTheLayout) {
  // Builds one report with a table, a text section and a data-text section, then compares the
  // whole file text. Quotes, ampersands, angle brackets and apostrophes become numeric references,
  // and booleans are T or F. The period keeps only calendar days.
  TReportManager m;
  TReportEngine& e = m.newReport("R \"1\"");
  e.Title = "Rain & <runoff>";
  e.ReportFile = "out.html";
  e.UseFrames = true;
  e.StyleSheet = "it's.css";
  e.InlineStyleSheet = false;

  TDataTable* t = e.addDataSection("Days", "Daily", "per day", true);
  t->CentreHeading = true;
  t->FixedColumns = 2;
  t->DateFormat = "dd/mm/yyyy";
  TProviderSettings* p = t->addProvider(7);
  p->dateTimeSequence = true;
  p->startTime = k25Feb2000;
  p->endTime = k6Mar2000 + 0.75;  // the time of day is not kept
  p->transform = TTransform::pctile;
  p->transformInterval = TInterval::months;
  p->transformIntervalCount = 3;
  p->interval = TInterval::years;
  p->intervalCount = 1;
  // DATE_FIELD_INDEX is written as index 999999, as the expected text shows.
  t->addColumn(7, DATE_FIELD_INDEX, "Date", "Date", "", true, 0, TAggreg::none, 0);
  TFieldDescr* rain = t->addColumn(7, 12, "rain", "Rain", "mm a day", true, 1, TAggreg::sum, 0);
  rain->decplaces = 1;
  rain->units = "mm";
  rain->typeCode = 6;
  // An expression column has no field number of its own. It is written with index -2 and an expr
  // attribute.
  t->addExpressionColumn(7, "rain * 2", {"rain"}, "twice", "Twice", "", false, 0, TAggreg::average);
  p->addGroupHeading(1, "Water", 0);

  TTextSection* x = e.addTextSection("Note", "About", "", false);
  x->addValue("Site", "Smith & \"Sons\"");
  x->prefixHTML = "<b>";

  TDataText* d = e.addDataTextSection("Template", "T", "", true);
  // The template HTML is not stored. The section is written with an empty type and only its
  // provider.
  d->TemplateHTML = "<p>not stored</p>";
  d->addProvider(2);

  const std::string expected = lines({
      "<report name=\"R &#34;1&#34;\">",
      " <title>Rain &#38; &#60;runoff&#62;</title>",
      " <file frames=\"T\">out.html</file>",
      " <stylesheet inline=\"F\">it&#39;s.css</stylesheet>",
      " <section name=\"Days\" selected=\"T\" type=\"TABLE\">",
      "   <heading centre=\"T\">Daily</heading>",
      "   <description>per day</description>",
      "   <fixedcolumns>2</fixedcolumns>",
      "   <date format=\"dd/mm/yyyy\" showhours=\"F\"/>",
      "   <provider id=\"7\" datetime=\"T\">",
      "     <period>",
      "       <start year=\"2000\" month=\"2\" day=\"25\"/>",
      "       <end year=\"2000\" month=\"3\" day=\"6\"/>",
      "     </period>",
      "     <transform type=\"3\" interval=\"1\" intervalcount=\"3\"/>",
      "     <aggreg interval=\"0\" intervalcount=\"1\"/>",
      "     <field index=\"999999\" name=\"Date\" title=\"Date\" parent=\"0\" selected=\"T\" "
      "aggreg=\"0\" decplaces=\"-1\" units=\"\" typecode=\"0\">",
      "       <description></description>",
      "     </field>",
      "     <field index=\"12\" name=\"rain\" title=\"Rain\" parent=\"1\" selected=\"T\" "
      "aggreg=\"1\" decplaces=\"1\" units=\"mm\" typecode=\"6\">",
      "       <description>mm a day</description>",
      "     </field>",
      "     <field index=\"-2\" name=\"twice\" title=\"Twice\" parent=\"0\" selected=\"F\" "
      "aggreg=\"2\" decplaces=\"-1\" units=\"\" typecode=\"0\" expr=\"rain * 2\">",
      "       <description></description>",
      "     </field>",
      "     <group id=\"1\" heading=\"Water\" parent=\"0\"/>",
      "   </provider>",
      " </section>",
      " <section name=\"Note\" selected=\"F\" type=\"TEXT\">",
      "   <heading centre=\"F\">About</heading>",
      "   <description></description>",
      "   <value label=\"Site\" text=\"Smith &#38; &#34;Sons&#34;\"/>",
      "   <prefixhtml>&#60;b&#62;</prefixhtml>",
      "   <postfixhtml></postfixhtml>",
      " </section>",
      " <section name=\"Template\" selected=\"T\" type=\"\">",
      "   <heading centre=\"F\">T</heading>",
      "   <description></description>",
      "   <provider id=\"2\" datetime=\"F\">",
      "     <transform type=\"0\" interval=\"0\" intervalcount=\"0\"/>",
      "     <aggreg interval=\"2\" intervalcount=\"1\"/>",
      "   </provider>",
      " </section>",
      "</report>",
  });
  // reportFileText gives the text of one engine, and saveReport writes exactly those bytes for the
  // manager's report.
  EXPECT_EQ(reportFileText(e), expected);

  PageDir dir;
  saveReport(m, dir.file("r.xml"));
  EXPECT_EQ(readFile(dir.file("r.xml")), expected);
}

// saveReport replaces an existing file and writes the name as UTF-8.
TEST(ReportFileWrite, TextIsUtf8AndSavingReplacesTheFile) {
  PageDir dir;
  const std::string path = dir.file("r.xml");
  testutil::writeText(path, "old");
  TReportManager m;
  m.newReport("Pâturage \xE2\x82\xAC");  // a-circumflex and the euro sign, UTF-8
  saveReport(m, path);
  const std::string text = readFile(path);
  EXPECT_EQ(text.rfind("<report name=\"P\xC3\xA2turage \xE2\x82\xAC\">\r\n", 0), 0u) << text;
  // Nothing is left behind in the folder but the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.folder()), {}), 1);
}

// A save into a folder that does not exist raises EReportFileError with the quoted path and
// creates nothing.
TEST(ReportFileWrite, AFailedSaveRaisesAndLeavesNothing) {
  PageDir dir;
  TReportManager m;
  m.newReport("r");
  const std::string path = dir.file("missing/r.xml");
  try {
    saveReport(m, path);
    FAIL() << "no error";
  } catch (const EReportFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + path + "\"");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // A folder in the place of the file stays as it was.
  std::filesystem::create_directory(dir.file("taken"));
  testutil::writeText(dir.file("taken/inside"), "x");
  // A save onto an existing directory also raises, and the directory's contents stay.
  EXPECT_THROW(saveReport(m, dir.file("taken")), EReportFileError);
  EXPECT_EQ(readFile(dir.file("taken/inside")), "x");
}

// Named colours are written by name. Others are written as $00 followed by the blue, green and red
// hex pairs, so colourFromRGB(0x12, 0x34, 0x56) gives $00563412. The chart name is the section
// name with its space turned into an underscore.
TEST(ReportFileWrite, ChartLinesWithColoursAndStyles) {
  TReportManager m;
  TReportEngine& e = m.newReport("c");
  TDataChart* c = e.addChartSection("Dry matter", "DM", "", true);
  c->ChartPath = "/tmp/charts";
  c->Centred = true;
  c->ChartTitle = "DM & more";
  c->ChartHeight = 200;
  c->ChartWidth = 450;
  c->DateFormat = "yyyy";
  c->addProvider(1);
  c->addChartColumn(1, 3, "dm", "DM", "", true, 0, TSeriesStyle::bar, TAggreg::none, 0)
      ->seriesColour = clSkyBlue;
  c->addChartColumn(1, 4, "ht", "Height", "", true, 0, TSeriesStyle::area, TAggreg::none, 0)
      ->seriesColour = colourFromRGB(0x12, 0x34, 0x56);
  c->addChartColumn(1, 5, "gr", "Green", "", true, 0, TSeriesStyle::point, TAggreg::none, 0)
      ->seriesColour = clDefault;
  const std::string text = reportFileText(e);
  const std::string expected = lines({
      " <section name=\"Dry matter\" selected=\"T\" type=\"CHART\">",
      "   <heading centre=\"F\">DM</heading>",
      "   <description></description>",
      "   <chartpath>/tmp/charts</chartpath>",
      "   <title centre=\"T\">DM &#38; more</title>",
      "   <chartname>Dry_matter</chartname>",
      "   <height>200</height>",
      "   <width>450</width>",
      "   <date format=\"yyyy\" showhours=\"F\"/>",
      "   <provider id=\"1\" datetime=\"F\">",
      "     <transform type=\"0\" interval=\"0\" intervalcount=\"0\"/>",
      "     <aggreg interval=\"2\" intervalcount=\"1\"/>",
      "     <field index=\"3\" name=\"dm\" title=\"DM\" parent=\"0\" selected=\"T\" aggreg=\"0\" "
      "colour=\"clSkyBlue\" style=\"2\" decplaces=\"-1\" units=\"\" typecode=\"0\">",
      "       <description></description>",
      "     </field>",
      "     <field index=\"4\" name=\"ht\" title=\"Height\" parent=\"0\" selected=\"T\" "
      "aggreg=\"0\" "
      "colour=\"$00563412\" style=\"4\" decplaces=\"-1\" units=\"\" typecode=\"0\">",
      "       <description></description>",
      "     </field>",
      "     <field index=\"5\" name=\"gr\" title=\"Green\" parent=\"0\" selected=\"T\" "
      "aggreg=\"0\" "
      "colour=\"clDefault\" style=\"5\" decplaces=\"-1\" units=\"\" typecode=\"0\">",
      "       <description></description>",
      "     </field>",
      "   </provider>",
      " </section>",
  });
  // Only the chart section's lines are checked, found anywhere in the whole text.
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

// A grid is written as an empty section with no type, without its rows, columns or children.
TEST(ReportFileWrite, GridsAreWrittenWithoutTheirPlacements) {
  TReportManager m;
  TReportEngine& e = m.newReport("g");
  TGridSection* g = e.addGridSection("grid", "Grid", "", true);
  g->Rows = 1;
  g->Columns = 2;
  TDataChart* a = e.addChartSection("a", "A", "", true);
  g->addChild(a, 1, 1);
  PageDir dir;
  saveReport(e, dir.file("g.xml"));
  const std::string text = readFile(dir.file("g.xml"));
  EXPECT_NE(text.find(lines({" <section name=\"grid\" selected=\"T\" type=\"\">",
                             "   <heading centre=\"F\">Grid</heading>",
                             "   <description></description>", " </section>"})),
            std::string::npos)
      << text;
  // Read back, the grid is gone and its chart stands on its own.
  TReportManager back;
  // On reading, the typeless grid is skipped, and its chart comes back as a top-level section with
  // no parent.
  loadReport(back, dir.file("g.xml"));
  ASSERT_EQ(back.Report().sectionCount(), 1);
  auto* c = dynamic_cast<TDataChart*>(back.Report().getSection(1));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Name, "a");
  EXPECT_EQ(c->ParentSection, nullptr);
}

// ---- reading hand-made files -------------------------------------------------------------------

TEST(ReportFileRead, TableWithPeriodAndGroups) {
  TReportManager m;
  TReportEngine& e = loadReport(m, DATA + "/reportfile_table.xml");
  EXPECT_EQ(&e, &m.Report());
  EXPECT_EQ(e.ReportName, "Rain report");
  EXPECT_EQ(e.Title, "Rainfall & runoff");
  EXPECT_EQ(e.ReportFile, "rain.html");
  EXPECT_TRUE(e.UseFrames);
  EXPECT_EQ(e.StyleSheet, "report.css");
  EXPECT_FALSE(e.InlineStyleSheet);
  ASSERT_EQ(e.sectionCount(), 1);
  auto* t = dynamic_cast<TDataTable*>(e.getSection(1));
  ASSERT_NE(t, nullptr);
  // A TABLE section is read as a plain TDataTable, not as a summary.
  EXPECT_EQ(dynamic_cast<TSummaryTable*>(t), nullptr);
  EXPECT_EQ(t->Name, "Daily rain");
  EXPECT_EQ(t->Heading, "Daily rain");
  EXPECT_EQ(t->Descr(), "Rain <mm>");
  EXPECT_TRUE(t->CentreHeading);
  EXPECT_TRUE(t->Selected);
  EXPECT_EQ(t->FixedColumns, 1);
  EXPECT_EQ(t->DateFormat, "dd/mm/yyyy");
  EXPECT_TRUE(t->ShowHours);

  ASSERT_EQ(t->providerCount(), 1);
  const TProviderSettings& p = *t->getProvider(1);
  EXPECT_EQ(p.providerID, 3);
  EXPECT_TRUE(p.dateTimeSequence);
  // The period comes back as whole day numbers.
  EXPECT_EQ(p.startTime, k25Feb2000);
  EXPECT_EQ(p.endTime, k6Mar2000);
  EXPECT_EQ(p.transform, TTransform::pctile);
  EXPECT_EQ(p.transformInterval, TInterval::months);
  EXPECT_EQ(p.transformIntervalCount, 4);
  EXPECT_EQ(p.interval, TInterval::months);
  EXPECT_EQ(p.intervalCount, 2);

  struct Want {
    int index;
    const char* name;
    const char* title;
    int parent;
    bool selected;
    TAggreg aggreg;
    const char* descr;
  };
  const Want want[] = {{999999, "Date", "Date", 0, true, TAggreg::none, ""},
                       {4, "rain", "Rain", 1, true, TAggreg::sum, "Daily rain"},
                       {5, "runoff", "Runoff", 2, false, TAggreg::average, "Water that ran off"}};
  ASSERT_EQ(p.fieldCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const TFieldDescr& f = *p.getField(i + 1);
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(f.fieldIndex, want[i].index);
    EXPECT_EQ(f.fieldName, want[i].name);
    // Each field's title comes back as a single heading.
    EXPECT_EQ(f.fieldHeadings, std::vector<std::string>{want[i].title});
    EXPECT_EQ(f.groupID, want[i].parent);
    EXPECT_EQ(f.fieldSelect, want[i].selected);
    EXPECT_EQ(f.aggreg, want[i].aggreg);
    EXPECT_EQ(f.fieldDescr, want[i].descr);
    EXPECT_EQ(f.subfieldIndex, 0);
    // A file of the older layout has none of the added attributes: the defaults hold.
    EXPECT_EQ(f.seriesColour, clDefault);
    EXPECT_EQ(f.seriesStyle, TSeriesStyle::line);
    EXPECT_EQ(f.decplaces, -1);
    EXPECT_EQ(f.units, "");
    EXPECT_EQ(f.typeCode, 0);
  }
  ASSERT_EQ(p.groupHeadingList.size(), 2u);
  EXPECT_EQ(p.groupHeadingList[0]->id, 1);
  EXPECT_EQ(p.groupHeadingList[0]->heading, "Water");
  EXPECT_EQ(p.groupHeadingList[0]->groupID, 0);
  EXPECT_EQ(p.groupHeadingList[1]->id, 2);
  EXPECT_EQ(p.groupHeadingList[1]->heading, "Losses");
  EXPECT_EQ(p.groupHeadingList[1]->groupID, 1);
  // The two header rows the groups make: Water over Losses over Runoff.
  EXPECT_EQ(p.getHeaderRowCount(), 3);
}

// Quotes and ampersands stored in the file come back as plain characters. A label may contain =,
// and the prefix and postfix HTML are read as text.
TEST(ReportFileRead, TextValuesWithQuotesAndAmpersands) {
  TReportManager m;
  TReportEngine& e = loadReport(m, DATA + "/reportfile_text.xml");
  // No inline attribute: in-line style off.
  EXPECT_FALSE(e.InlineStyleSheet);
  EXPECT_EQ(e.StyleSheet, "style.css");
  ASSERT_EQ(e.sectionCount(), 1);
  auto* t = dynamic_cast<TTextSection*>(e.getSection(1));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Heading, "About the \"run\"");
  ASSERT_EQ(t->valueCount(), 2);
  EXPECT_EQ(t->getLabel(1), "Site");
  // The value keeps its quotes and ampersand as plain characters after reading.
  EXPECT_EQ(t->getValue(1), "Smith & Sons \"North\" paddock");
  EXPECT_EQ(t->getLabel(2), "a=b");
  EXPECT_EQ(t->getValue(2), "c");
  EXPECT_EQ(t->prefixHTML, "<i>before</i>");
  EXPECT_EQ(t->postfixHTML, "after");
  // Written again, the value keeps its references.
  EXPECT_NE(reportFileText(e).find(
                "<value label=\"Site\" text=\"Smith &#38; Sons &#34;North&#34; paddock\"/>"),
            std::string::npos);
}

// Colours given by name or by number come back as TColour values, and a field without a style
// attribute gets the line style.
TEST(ReportFileRead, ChartWithNamedAndNumberedColours) {
  TReportManager m;
  TReportEngine& e = loadReport(m, DATA + "/reportfile_chart.xml");
  EXPECT_TRUE(e.InlineStyleSheet);
  ASSERT_EQ(e.sectionCount(), 1);
  auto* c = dynamic_cast<TDataChart*>(e.getSection(1));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Name, "Growth rate");
  EXPECT_EQ(c->Heading, "Pasture growth");
  EXPECT_EQ(c->Descr(), "kg/ha/day");
  EXPECT_EQ(c->ChartPath, "charts");
  EXPECT_TRUE(c->Centred);
  EXPECT_EQ(c->ChartTitle, "Growth & decay");
  // From the section's name, not from the file's chartname element.
  EXPECT_EQ(c->ChartName, "Growth_rate");
  EXPECT_EQ(c->ChartHeight, 200);
  EXPECT_EQ(c->ChartWidth, 450);
  // The date element of a chart is read too.
  EXPECT_EQ(c->DateFormat, "mmm yyyy");
  EXPECT_FALSE(c->ShowHours);
  ASSERT_EQ(c->providerCount(), 1);
  const TProviderSettings& p = *c->getProvider(1);
  EXPECT_EQ(p.transform, TTransform::cdf);
  struct Want {
    const char* name;
    TColour colour;
    TSeriesStyle style;
  };
  const Want want[] = {{"Date", clDefault, TSeriesStyle::line},
                       {"growth", 0x000000FF, TSeriesStyle::bar},
                       {"decay", 0x00563412, TSeriesStyle::point},
                       {"dead", 0x00C0DCC0, TSeriesStyle::line}};  // no style: a line
  ASSERT_EQ(p.fieldCount(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(p.getField(i + 1)->fieldName, want[i].name);
    EXPECT_EQ(p.getField(i + 1)->seriesColour, want[i].colour);
    EXPECT_EQ(p.getField(i + 1)->seriesStyle, want[i].style);
  }
}

// The chart name that was set is written to the file. Loading rebuilds it from the section name
// with spaces turned into underscores, so the stored chartname does not affect reading.
TEST(ReportFileRoundTrip, ChartNameFollowsTheSectionName) {
  TReportManager m;
  TDataChart* c = m.newReport("n").addChartSection("Two words", "", "", true);
  c->ChartName = "whatever";
  c->addProvider(1);
  c->addChartColumn(1, 2, "x", "X", "", true, 0, TSeriesStyle::box, TAggreg::none, 0)
      ->seriesColour = clCream;
  PageDir dir;
  saveReport(m, dir.file("n.xml"));
  EXPECT_NE(readFile(dir.file("n.xml")).find("<chartname>whatever</chartname>"), std::string::npos);
  TReportManager back;
  loadReport(back, dir.file("n.xml"));
  auto* b = dynamic_cast<TDataChart*>(back.Report().getSection(1));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->ChartName, "Two_words");
  EXPECT_EQ(b->getProvider(1)->getField(1)->seriesColour, clCream);
  EXPECT_EQ(b->getProvider(1)->getField(1)->seriesStyle, TSeriesStyle::box);
}

// The three parsers work on plain strings. The report parser steps from section to section, passes
// over other elements, and gives an empty string after the last section.
TEST(ReportFileRead, ParsersOnTheirOwnTexts) {
  TReportParser rp(
      "<report name=\"r\"><section name=\"a\" type=\"TEXT\"/><other/>"
      "<section name=\"b\"/></report>");
  EXPECT_NE(rp.firstChildSection().find("name=\"a\""), std::string::npos);
  EXPECT_NE(rp.nextSiblingSection().find("name=\"b\""), std::string::npos);
  EXPECT_EQ(rp.nextSiblingSection(), "");

  TSectionParser sp(
      "<section name=\"s\" selected=\"t\" type=\"TEXT\"><heading centre=\"x\">H</heading>"
      "<value label=\"k\" text=\"v=w\"/><value label=\"e\"/></section>");
  // A selected value of t reads as true, and a centre value of x reads as false.
  EXPECT_TRUE(sp.Selected());  // "t" in either case
  EXPECT_FALSE(sp.CentreHeading());
  // Each value is joined as label=text, and a value without a text gives an empty text.
  EXPECT_EQ(sp.getTextValues(), (std::vector<std::string>{"k=v=w", "e="}));
  EXPECT_EQ(sp.firstProvider(), "");

  TProviderParser pp(
      "<provider id=\"4\" datetime=\"F\"><field index=\"1\" parent=\"0\" "
      "aggreg=\"0\"/><group id=\"9\" heading=\"G\" parent=\"0\"/></provider>");
  // The provider parser fills a field or group in place. It marks the end by setting the index or
  // id to kNone, not by returning a status.
  EXPECT_EQ(pp.ID(), 4);
  TFieldDescr f;
  pp.firstField(f);
  EXPECT_EQ(f.fieldIndex, 1);
  pp.nextField(f);
  EXPECT_EQ(f.fieldIndex, TProviderParser::kNone);
  THeaderGroup g;
  pp.firstGroup(g);
  EXPECT_EQ(g.id, 9);
  pp.nextGroup(g);
  EXPECT_EQ(g.id, TProviderParser::kNone);
}

// ---- round trips -------------------------------------------------------------------------------

TEST(ReportFileRoundTrip, SummaryComesBackAsAPlainTable) {
  TReportManager m;
  TReportEngine& e = m.newReport("s");
  TSummaryTable* s = e.addSummarySection("Sum", "Totals", "d", true);
  s->FixedColumns = 1;
  TProviderSettings* p = s->addProvider(1);
  s->addColumn(1, 3, "rain", "Rain", "", true, 5, TAggreg::maxm, 0);
  p->addGroupHeading(5, "Top", 0);
  s->addProvider(2);
  s->addColumn(2, 4, "wind", "Wind", "", false, 0, TAggreg::minm, 0);

  PageDir dir;
  saveReport(e, dir.file("s.xml"));
  EXPECT_NE(readFile(dir.file("s.xml")).find("type=\"TABLE\""), std::string::npos);
  TReportManager back;
  loadReport(back, dir.file("s.xml"));
  ASSERT_EQ(back.Report().sectionCount(), 1);
  TReportComponent* c = back.Report().getSection(1);
  EXPECT_EQ(dynamic_cast<TSummaryTable*>(c), nullptr);
  auto* t = dynamic_cast<TDataTable*>(c);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->FixedColumns, 1);
  ASSERT_EQ(t->providerCount(), 2);
  EXPECT_EQ(t->getProvider(1)->getField(1)->fieldName, "rain");
  EXPECT_EQ(t->getProvider(1)->getField(1)->aggreg, TAggreg::maxm);
  EXPECT_EQ(t->getProvider(1)->getField(1)->groupID, 5);
  ASSERT_EQ(t->getProvider(1)->groupHeadingList.size(), 1u);
  EXPECT_EQ(t->getProvider(1)->groupHeadingList[0]->heading, "Top");
  EXPECT_EQ(t->getProvider(2)->getField(1)->fieldName, "wind");
  EXPECT_FALSE(t->getProvider(2)->getField(1)->fieldSelect);
}

// The data-text template is not read back, and the sections on either side of it keep their order.
TEST(ReportFileRoundTrip, TemplatesAreSkippedAndTheRestKeepsItsOrder) {
  TReportManager m;
  TReportEngine& e = m.newReport("t");
  e.addTextSection("one", "1", "", true);
  e.addDataTextSection("tpl", "T", "", true)->addProvider(1);
  e.addDataSection("two", "2", "", true);
  PageDir dir;
  saveReport(e, dir.file("t.xml"));
  TReportManager back;
  loadReport(back, dir.file("t.xml"));
  ASSERT_EQ(back.Report().sectionCount(), 2);
  EXPECT_EQ(back.Report().getSection(1)->Name, "one");
  EXPECT_EQ(back.Report().getSection(2)->Name, "two");
}

// Without a date-time sequence no period is written, so the loaded start and end are 0 whatever
// was set.
TEST(ReportFileRoundTrip, ProviderWithoutDatesHasNoPeriod) {
  TReportManager m;
  TDataTable* t = m.newReport("p").addDataSection("a", "A", "", true);
  TProviderSettings* p = t->addProvider(1);
  p->dateTimeSequence = false;
  p->startTime = k25Feb2000;  // not stored without a date-time sequence
  p->endTime = k6Mar2000;
  const std::string text = reportFileText(m.Report());
  EXPECT_EQ(text.find("<period>"), std::string::npos);
  TReportManager back;
  loadReportText(back, text, "text");
  const TProviderSettings& q =
      *dynamic_cast<TDataTable*>(back.Report().getSection(1))->getProvider(1);
  EXPECT_FALSE(q.dateTimeSequence);
  EXPECT_EQ(q.startTime, 0);
  EXPECT_EQ(q.endTime, 0);
}

// Tabs, CR LF in a heading, newlines, double spaces and apostrophes come back unchanged. The
// expression column is rebuilt with its evaluator and variables.
TEST(ReportFileRoundTrip, AddedFieldAttributesAndTexts) {
  TReportManager m;
  TReportEngine& e = m.newReport("x");
  TDataTable* t = e.addDataSection("a\tb", "Line one\r\nline two", "", true);
  t->addProvider(1);
  TFieldDescr* f = t->addColumn(1, 8, "n", "N", "", true, 0, TAggreg::none, 0);
  f->decplaces = 3;
  f->units = "kg/ha";
  f->typeCode = 5;
  t->addExpressionColumn(1, "n / 1000", {"n"}, "t", "T", "", true, 0, TAggreg::none);
  TTextSection* x = e.addTextSection("x", "X", "", true);
  x->addValue("multi", "first\nsecond  'third'");
  const std::string text = reportFileText(e);

  TReportManager back;
  loadReportText(back, text, "text");
  auto* bt = dynamic_cast<TDataTable*>(back.Report().getSection(1));
  ASSERT_NE(bt, nullptr);
  EXPECT_EQ(bt->Name, "a\tb");
  EXPECT_EQ(bt->Heading, "Line one\r\nline two");
  const TProviderSettings& p = *bt->getProvider(1);
  ASSERT_EQ(p.fieldCount(), 2);
  EXPECT_EQ(p.getField(1)->decplaces, 3);
  EXPECT_EQ(p.getField(1)->units, "kg/ha");
  EXPECT_EQ(p.getField(1)->typeCode, 5);
  EXPECT_EQ(p.getField(2)->fieldIndex, EXPRESSION_FIELD_INDEX);
  EXPECT_EQ(p.getField(2)->fieldExpr, "n / 1000");
  ASSERT_NE(p.getField(2)->exprEvaluator, nullptr);
  EXPECT_EQ(p.getField(2)->exprVars, std::vector<std::string>{"n"});
  auto* bx = dynamic_cast<TTextSection*>(back.Report().getSection(2));
  ASSERT_NE(bx, nullptr);
  EXPECT_EQ(bx->getValue(1), "first\nsecond  'third'");
  // Writing the loaded report again gives the very same text.
  EXPECT_EQ(reportFileText(back.Report()), text);
}

// Loads a table from text and runs it against a provider with the single cell 21. The field shows
// 21 with 0 places, the expression a * 2 shows 42.0 with 1 place, and an expression field without
// expr text shows n/a.
TEST(ReportFileRoundTrip, ExpressionsComputeAndOneWithoutTextShowsMissing) {
  const std::string text = lines({
      "<report name=\"e\">",
      " <section name=\"s\" selected=\"T\" type=\"TABLE\">",
      "   <provider id=\"1\" datetime=\"F\">",
      "     <field index=\"1\" name=\"a\" title=\"A\" parent=\"0\" selected=\"T\" aggreg=\"0\" "
      "decplaces=\"0\" typecode=\"6\">",
      "     </field>",
      "     <field index=\"-2\" name=\"twice\" title=\"Twice\" parent=\"0\" selected=\"T\" "
      "aggreg=\"0\" decplaces=\"1\" expr=\"a * 2\"/>",
      "     <field index=\"-2\" name=\"old\" title=\"Old\" parent=\"0\" selected=\"T\" "
      "aggreg=\"0\"/>",
      "   </provider>",
      " </section>",
      "</report>",
  });
  TReportManager m;
  loadReportText(m, text, "text");
  m.addProvider(std::make_unique<ArrayProvider>(std::vector<std::vector<std::string>>{{"21"}}), 1);
  PageDir dir;
  m.Report().ReportFile = dir.file("e.html");
  m.Report().IncludeDateTime = false;
  m.executeReport();
  const std::string page = readFile(dir.file("e.html"));
  const std::string right = "<td style=\"text-align: right;\">";
  // The three right-aligned cells follow the order of the fields.
  EXPECT_NE(page.find(right + "21</td>" + right + "42.0</td>" + right + "n/a</td>"),
            std::string::npos)
      << page;
}

// Two providers with the same number stay separate settings, each keeping only its own field.
TEST(ReportFileRoundTrip, TwoProvidersOfOneNumberKeepTheirFields) {
  const std::string text = lines({
      "<report name=\"d\">",
      " <section name=\"s\" selected=\"T\" type=\"TABLE\">",
      "   <provider id=\"1\" datetime=\"F\">",
      "     <field index=\"1\" name=\"a\" title=\"A\" parent=\"0\" selected=\"T\" aggreg=\"0\"/>",
      "   </provider>",
      "   <provider id=\"1\" datetime=\"F\">",
      "     <field index=\"2\" name=\"b\" title=\"B\" parent=\"0\" selected=\"T\" aggreg=\"0\"/>",
      "   </provider>",
      " </section>",
      "</report>",
  });
  TReportManager m;
  loadReportText(m, text, "text");
  auto* t = dynamic_cast<TDataTable*>(m.Report().getSection(1));
  ASSERT_EQ(t->providerCount(), 2);
  ASSERT_EQ(t->getProvider(1)->fieldCount(), 1);
  EXPECT_EQ(t->getProvider(1)->getField(1)->fieldName, "a");
  ASSERT_EQ(t->getProvider(2)->fieldCount(), 1);
  EXPECT_EQ(t->getProvider(2)->getField(1)->fieldName, "b");
}

// Loading adds the file's sections after those already in the report. The report settings come
// from the file loaded last.
TEST(ReportFileRead, SectionsAlreadyThereStay) {
  TReportManager m;
  m.Report().addTextSection("mine", "Mine", "", true);
  loadReport(m, DATA + "/reportfile_text.xml");
  loadReport(m, DATA + "/reportfile_table.xml");
  ASSERT_EQ(m.Report().sectionCount(), 3);
  EXPECT_EQ(m.Report().getSection(1)->Name, "mine");
  EXPECT_EQ(m.Report().getSection(2)->Name, "About");
  EXPECT_EQ(m.Report().getSection(3)->Name, "Daily rain");
  // The report settings are the last file's.
  EXPECT_EQ(m.Report().ReportName, "Rain report");
}

// The same name written as 8-bit text, as UTF-8, and as 8-bit text under a declaration all load as
// the same UTF-8 ReportName.
TEST(ReportFileRead, EightBitAndUtf8Files) {
  PageDir dir;
  const std::string body = "\">\r\n <title>x</title>\r\n</report>\r\n";
  testutil::writeText(dir.file("cp.xml"), "<report name=\"P\xE2turage \x80" + body);
  testutil::writeText(dir.file("u8.xml"), "<report name=\"P\xC3\xA2turage \xE2\x82\xAC" + body);
  // A declaration naming the old code page does not decode the text a second time.
  testutil::writeText(
      dir.file("decl.xml"),
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<report name=\"P\xE2turage "
      "\x80" +
          body);
  for (const char* f : {"cp.xml", "u8.xml", "decl.xml"}) {
    TReportManager m;
    loadReport(m, dir.file(f));
    EXPECT_EQ(m.Report().ReportName, "P\xC3\xA2turage \xE2\x82\xAC") << f;
  }
}

// ---- refused files -----------------------------------------------------------------------------

struct BadCase {
  const char* what;
  std::string text;
  std::string message;  // the whole message, the file's path put for "@"
};

// Wraps the given lines in a report with one selected table section named S1, the section most
// error messages name.
std::string tableWith(const std::string& inner) {
  return "<report name=\"bad\">\r\n <section name=\"S1\" selected=\"T\" type=\"TABLE\">\r\n" +
         inner + " </section>\r\n</report>\r\n";
}

// Wraps the given lines in a date-time provider numbered 1 inside section S1.
std::string providerWith(const std::string& inner) {
  return tableWith("   <provider id=\"1\" datetime=\"T\">\r\n" + inner + "   </provider>\r\n");
}

TEST(ReportFileRead, BadFilesAreRefusedAndChangeNothing) {
  const std::string field =
      "<field index=\"1\" name=\"a\" title=\"A\" parent=\"0\" selected=\"T\" ";
  // Each case gives the start of the expected message. Integers must be whole and within range,
  // enumerations must hold one of their values, colours must be known names, and dates must be
  // real calendar days. Expressions must parse. Most messages give the value, the attribute or
  // element, the section and the file path.
  const BadCase cases[] = {
      {"not XML", "<report name=\"x\">\r\n <title>t</title\r\n</report>",
       "Not a report file: @ (XML parse error at line 3, column 1: "},
      {"empty", "", "Not a report file: @ (XML parse error at "},
      {"another document", "<simulation name=\"x\"/>",
       "Not a report file: @ (the top element is \"simulation\", not \"report\")"},
      {"fixed columns", tableWith("   <fixedcolumns>two</fixedcolumns>\r\n"),
       "Invalid integer \"two\" in element \"fixedcolumns\" in section \"S1\" of @"},
      {"empty fixed columns", tableWith("   <fixedcolumns></fixedcolumns>\r\n"),
       "Invalid integer \"\" in element \"fixedcolumns\" in section \"S1\" of @"},
      {"provider id", tableWith("   <provider id=\"1x\" datetime=\"F\"/>\r\n"),
       "Invalid integer \"1x\" in attribute \"id\" of element \"provider\" in section \"S1\" of @"},
      {"field index", providerWith("<field index=\"99999999999\" parent=\"0\" aggreg=\"0\"/>"),
       "Invalid integer \"99999999999\" in attribute \"index\" of element \"field\" in section "
       "\"S1\" of @"},
      {"aggregation out of range", providerWith(field + "aggreg=\"8\"/>"),
       "Invalid value \"8\" in attribute \"aggreg\" of element \"field\" in section \"S1\" of @"},
      {"style out of range", providerWith(field + "aggreg=\"0\" style=\"-1\"/>"),
       "Invalid value \"-1\" in attribute \"style\" of element \"field\" in section \"S1\" of @"},
      {"colour", providerWith(field + "aggreg=\"0\" colour=\"clPlaid\"/>"),
       "Invalid colour \"clPlaid\" in attribute \"colour\" of element \"field\" in section \"S1\" "
       "of @"},
      {"transform without type", providerWith("<transform interval=\"0\" intervalcount=\"0\"/>"),
       "Invalid integer \"\" in attribute \"type\" of element \"transform\" in section \"S1\" of "
       "@"},
      {"date outside the calendar",
       providerWith("<period><start year=\"2001\" month=\"2\" day=\"29\"/></period>"),
       "Invalid date (year 2001, month 2, day 29) in element \"start\" in section \"S1\" of @"},
      {"expression",
       providerWith(field + "aggreg=\"0\"/><field index=\"-2\" name=\"e\" parent=\"0\" "
                            "aggreg=\"0\" expr=\"a * (\"/>"),
       "Invalid expression \"a * (\" in attribute \"expr\" of element \"field\": "},
  };
  PageDir dir;
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("bad.xml");
    // A good section before the bad one must not be added either.
    std::string text = c.text;
    // The good text section goes before the case's first section. Texts without a section are
    // written unchanged.
    const std::size_t at = text.find(" <section");
    if (at != std::string::npos)
      text.insert(at, " <section name=\"good\" selected=\"T\" type=\"TEXT\"/>\r\n");
    testutil::writeText(path, text);
    // The manager already holds a name and a section, and a refused load must leave both as they
    // were.
    TReportManager m;
    m.Report().ReportName = "kept";
    m.Report().addTextSection("mine", "", "", true);
    std::string message = c.message;
    // The file's path goes in place of the @ in the expected message.
    if (const std::size_t at = message.find('@'); at != std::string::npos)
      message.replace(at, 1, path);
    try {
      loadReport(m, path);
      ADD_FAILURE() << "no error";
    } catch (const EReportFileError& e) {
      const std::string what = e.what();
      // Only the start is compared, since some messages continue with parser detail after it.
      EXPECT_EQ(what.substr(0, message.size()), message);
    }
    // A single section, the one added before the load, shows that neither the good section nor the
    // bad one was added.
    EXPECT_EQ(m.Report().sectionCount(), 1);
    EXPECT_EQ(m.Report().ReportName, "kept");
  }
}

// A file that cannot be opened gives its own message, with the path in quotes, which differs from
// the message for a file that cannot be parsed.
TEST(ReportFileRead, AFileThatCannotBeOpened) {
  TReportManager m;
  try {
    loadReport(m, DATA + "/no-such-report.xml");
    FAIL() << "no error";
  } catch (const EReportFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + DATA + "/no-such-report.xml\"");
  }
}

}  // namespace
}  // namespace vdn

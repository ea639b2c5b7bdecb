// Chart and grid sections over in-memory providers, drawn by a recording renderer: the series
// each transform gives, colours, axes, the chart files with their names, and the grid's cells
// and common scales.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "core/dxlcomp.h"
#include "fakeprovider.h"
#include "reports/chartrender.h"
#include "reports/chartstore.h"
#include "reports/datachart.h"
#include "reports/engine.h"
#include "reports/fileurl.h"
#include "reports/gridsect.h"
#include "reports/reportman.h"
#include "reports/textsect.h"

namespace vdn {
namespace {

using testutil::ArrayProvider;
using testutil::PageDir;
using Columns = std::vector<std::vector<std::string>>;

// Remembers every chart it is asked to draw; fails on request.
class RecordingRenderer : public TChartRenderer {
 public:
  // Appends the model before the throw, so a failed draw still shows in drawn. The tests compare
  // the picture file's size with the length of the returned text, so that text stands for the
  // picture's bytes.
  std::string renderPNG(const TChartModel& chart) override {
    drawn.push_back(chart);
    if (fail) throw std::runtime_error("Disk full.");
    return "PNG " + chart.name;
  }
  // Keeps the quality it is asked for, so a test can check which quality the JPEG path passes.
  std::string renderJPEG(const TChartModel& chart, int quality) override {
    drawn.push_back(chart);
    lastQuality = quality;
    return "JPEG " + chart.name;
  }
  // Counts its calls so a test can tell whether the legend height rule ran. Each case sets
  // legendTop first, which may be kNoLegendEntry or a value above or below the chart.
  int firstLegendItemTop(const TChartModel&) override {
    ++legendAsked;
    return legendTop;
  }

  // Every drawn model in call order; back() is the most recent, which the legend tests compare
  // with the stored file.
  std::vector<TChartModel> drawn;
  bool fail = false;
  int legendTop = 150;
  int legendAsked = 0;
  int lastQuality = 0;
};

// Builds a point with an empty label. Pass isNull to make a gap, whose y is then ignored.
TChartPoint pt(double x, double y, bool isNull = false) { return {x, y, isNull, ""}; }

// 2023-03-15, 2023-07-01, 2024-02-10 as platform date-times.
constexpr double kMar2023 = 45000, kJul2023 = 45108, kFeb2024 = 45332;

// Each test gets a fresh folder and a 450 x 200 chart named rain, drawn by a recording renderer.
// The tests then add one or more providers and columns.
struct ChartFixture : ::testing::Test {
  // Members are initialised in declaration order, and renderer is declared before scoped, so the
  // renderer already exists when the scoped install takes it.
  ChartFixture() : scoped(renderer) {
    chart.ChartPath = dir.folder();  // no trailing separator: joined as a folder
    chart.ChartName = "rain";
    chart.ChartWidth = 450;
    chart.ChartHeight = 200;
    chart.Heading = "Rain";
  }
  // A setting over the columns with the X field first.
  TProviderSettings& setting(const Columns& cols, bool dateTime = true, int id = 1) {
    // The fixture owns the providers. The returned settings belong to the chart, so a test can
    // change transform or interval after columns are added.
    providers.push_back(std::make_unique<ArrayProvider>(cols));
    TProviderSettings* s = chart.addProvider(id);
    s->dataProvider = providers.back().get();
    s->dateTimeSequence = dateTime;
    // Every setting starts with its X column at DATE_FIELD_INDEX; the value columns added by
    // column() follow it.
    chart.addChartColumn(id, DATE_FIELD_INDEX, "Date", "Date", "", true, 0, TSeriesStyle::line,
                         TAggreg::none, 0);
    return *s;
  }
  TFieldDescr& column(const std::string& name, TSeriesStyle style = TSeriesStyle::line, int id = 1,
                      TAggreg aggreg = TAggreg::none) {
    // Every value column is added with index 7. The returned description lets a test set headings,
    // colours, units or grouping before getHTML.
    return *chart.addChartColumn(id, 7, name, name, name + " descr", true, 0, style, aggreg, 0);
  }
  // Reads back the .tee file named by ChartFile(), which is the one written by the latest getHTML.
  TChartModel stored() const { return loadChartFile(chart.ChartFile()); }

  PageDir dir;
  std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>();
  TScopedChartRenderer scoped;
  TDataChart chart;
  std::vector<std::unique_ptr<ArrayProvider>> providers;
};

// ---- files, names and the image element -------------------------------------------------------

TEST_F(ChartFixture, OneLineSeriesWritesBothFilesAndTheImage) {
  // The middle value "n/a" becomes a null point, so the series still has three points with a gap.
  setting({{"45000", "45001", "45002"}, {"1", "n/a", "3"}});
  column("rain");
  chart.ChartTitle = "Rain <daily>";
  // The heading goes in an h2. The title is HTML-escaped into alt, and chartbinary carries the
  // .tee path so the picture can be traced back to its stored model.
  const std::string html = chart.getHTML();
  const std::string tee = dir.folder() + "/rain.tee";
  const std::string png = dir.folder() + "/rain.png";
  EXPECT_EQ(chart.ChartFile(), tee);
  EXPECT_EQ(chart.PictureFile(), png);
  EXPECT_EQ(html, "<h2>Rain</h2>\r\n\r\n<img src=\"" + fileURL(png) +
                      "\" title=\"Click to edit\" alt=\"Rain &lt;daily&gt;\" chartbinary=\"" + tee +
                      "\">\r\n");
  // The model file is listed before the picture.
  EXPECT_EQ(chart.WrittenFiles, (std::vector<std::string>{tee, png}));
  ASSERT_EQ(renderer->drawn.size(), 1u);
  // The renderer receives exactly the model that was stored, so drawn and loaded charts can be
  // compared as whole values.
  EXPECT_EQ(renderer->drawn[0], stored());
  const TChartModel c = stored();
  EXPECT_EQ(c.width, 450);
  EXPECT_EQ(c.height, 200);  // one series: no legend rule, nothing asked
  EXPECT_EQ(renderer->legendAsked, 0);
  ASSERT_EQ(c.series.size(), 1u);
  const TChartSeries& s = c.series[0];
  EXPECT_EQ(s.kind, TChartSeriesKind::line);
  EXPECT_EQ(s.title, "rain");
  EXPECT_EQ(s.colour, SERIES_COLOURS[0]);
  EXPECT_TRUE(s.xDateTime);
  ASSERT_EQ(s.points.size(), 3u);
  EXPECT_EQ(s.points[0], (TChartPoint{45000, 1, false, ""}));
  EXPECT_TRUE(s.points[1].isNull);
  EXPECT_EQ(s.points[2].y, 3);
  EXPECT_TRUE(c.bottomAxis.dateTime);
  EXPECT_EQ(c.leftAxis.titleAngle, 90);
  EXPECT_TRUE(c.leftAxis.grid);
  EXPECT_FALSE(c.bottomAxis.grid);
  EXPECT_TRUE(c.legend.colourText);  // a line series writes the legend in its colour
  EXPECT_TRUE(c.legend.bold);
  EXPECT_EQ(c.legend.maxRows, 1);
  // The picture holds the renderer's text "PNG rain", which shows that the PNG bytes come from
  // renderPNG.
  EXPECT_EQ(std::filesystem::file_size(png), std::string("PNG rain").size());
}

TEST_F(ChartFixture, CentredWrapsAllButTheComment) {
  // Passing false gives a plain numeric X instead of date-times.
  setting({{"1", "2"}, {"1", "2"}}, false);
  column("rain");
  chart.Centred = true;
  chart.Comment = "note";
  const std::string html = chart.getHTML();
  // The opening tag comes before the heading. rfind from position 0 tests for a prefix.
  EXPECT_EQ(html.rfind("<center><h2>Rain</h2>", 0), 0u) << html;
  const std::string tail = "\"></center><p>note</p>\r\n";
  ASSERT_GE(html.size(), tail.size());
  EXPECT_EQ(html.substr(html.size() - tail.size()), tail);

  // A JPEG picture is asked for at quality 90.
  TDataChart::saveChartToJPEG(stored(), dir.file("c.jpg"));
  // The stored model is redrawn through renderJPEG. The file size matches the text "JPEG rain", so
  // the name is carried in the model.
  EXPECT_EQ(renderer->lastQuality, 90);
  EXPECT_EQ(std::filesystem::file_size(dir.file("c.jpg")), std::string("JPEG rain").size());
}

TEST_F(ChartFixture, NoRowsOrNoDrawableStyleGivesNothing) {
  // The columns are present but have no rows. No file is written and nothing is drawn.
  setting({{}, {}});
  column("rain");
  EXPECT_EQ(chart.getHTML(), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.folder()));

  // A second chart whose only value columns use the pie, fastline and gantt styles. Despite two
  // data rows it yields no HTML and no files.
  TDataChart pies;
  pies.ChartPath = dir.folder();
  ArrayProvider p({{"1", "2"}, {"3", "4"}});
  pies.addProvider(1)->dataProvider = &p;
  pies.addChartColumn(1, DATE_FIELD_INDEX, "Date", "", "", true, 0, TSeriesStyle::line,
                      TAggreg::none, 0);
  for (TSeriesStyle st : {TSeriesStyle::pie, TSeriesStyle::fastline, TSeriesStyle::gantt})
    pies.addChartColumn(1, 7, "v", "v", "", true, 0, st, TAggreg::none, 0);
  EXPECT_EQ(pies.getHTML(), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.folder()));
  EXPECT_TRUE(renderer->drawn.empty());
}

// Each getHTML picks a new file name rather than replacing an existing one. The second run gets
// the suffix _2 and the third _3, and the first file still exists afterwards.
TEST_F(ChartFixture, NamesAreMadeUniqueAndNeverOverwrite) {
  setting({{"1", "2"}, {"1", "2"}}, false);
  column("rain");
  chart.getHTML();
  const std::string first = chart.ChartFile();
  // The same section again, and a second report with the same name: new files each time.
  chart.getHTML();
  EXPECT_EQ(chart.ChartFile(), dir.folder() + "/rain_2.tee");
  chart.getHTML();
  EXPECT_EQ(chart.PictureFile(), dir.folder() + "/rain_3.png");
  EXPECT_TRUE(std::filesystem::exists(first));

  // An empty name falls back to "chart", and that name is also stored inside the model.
  chart.ChartName.clear();
  chart.getHTML();
  EXPECT_EQ(chart.ChartFile(), dir.folder() + "/chart.tee");
  EXPECT_EQ(stored().name, "chart");
}

TEST_F(ChartFixture, APictureThatCannotBeWrittenLeavesANotice) {
  // With the renderer set to throw, the section keeps the model file but replaces the image with
  // an italic notice. The notice is built from the exception text and the chart name.
  renderer->fail = true;
  setting({{"1", "2"}, {"1", "2"}}, false);
  column("rain");
  const std::string html = chart.getHTML();
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("<p><i>Disk full. Cannot save rain chart to .png file.</i></p>"),
            std::string::npos);
  ASSERT_EQ(chart.Warnings.size(), 1u);
  EXPECT_EQ(chart.Warnings[0], "Disk full. Cannot save rain chart to .png file.");
  EXPECT_TRUE(std::filesystem::exists(chart.ChartFile()));
  EXPECT_FALSE(std::filesystem::exists(chart.PictureFile()));
  // Only the model file counts as written when the picture failed.
  EXPECT_EQ(chart.WrittenFiles, (std::vector<std::string>{chart.ChartFile()}));
  // Written again (as a grid does) once the renderer works: still no picture outside the list.
  renderer->fail = false;
  // Saving the stored model again with a working renderer still creates no picture.
  chart.saveChart(stored());
  EXPECT_FALSE(std::filesystem::exists(chart.PictureFile()));
  renderer->fail = true;

  // Without any renderer the same, with its own reason.
  installChartRenderer(nullptr);
  // The name is now rain_2 because rain.tee from the first call exists. The notice gives the
  // missing renderer as its reason.
  const std::string html2 = chart.getHTML();
  EXPECT_NE(html2.find("No chart renderer is installed. Cannot save rain_2 chart"),
            std::string::npos);
  // A chart without a size draws nothing either.
  installChartRenderer(renderer);
  renderer->fail = false;
  // A zero height is reported with both dimensions, as "450 x 0", instead of being drawn.
  chart.ChartHeight = 0;
  EXPECT_NE(chart.getHTML().find("The chart has no size (450 x 0)."), std::string::npos);
}

TEST_F(ChartFixture, AFolderThatTakesNoFileRaises) {
  setting({{"1", "2"}, {"1", "2"}}, false);
  column("rain");
  // The path points to a folder that was never created. The section raises EReportError there
  // instead of returning a notice.
  chart.ChartPath = dir.file("missing");
  EXPECT_THROW(chart.getHTML(), EReportError);
}

// Two chart sections run under a report manager. Their files and the page must all appear in the
// report's manifest, and their failures are collected as report warnings.
TEST(ChartEngine, FilesJoinTheManifestAndWarningsTheList) {
  PageDir dir;
  auto renderer = std::make_shared<RecordingRenderer>();
  TScopedChartRenderer scoped(renderer);
  TReportManager m;
  m.setReportFile(dir.file("report.html"));
  m.addProvider(std::make_unique<ArrayProvider>(Columns{{"1", "2"}, {"5", "6"}}), 1);
  // The name is trimmed, and each inner space becomes an underscore: " a  b " gives "a__b". The
  // second section's "a  b" gives the same name, so its files take _2.
  auto* a = dynamic_cast<TDataChart*>(m.addChartSection(" a  b ", "A", "", true));
  auto* b = dynamic_cast<TDataChart*>(m.addChartSection("a  b", "B", "", true));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->ChartName, "a__b");
  for (TDataChart* c : {a, b}) {
    c->ChartPath = dir.folder();
    c->ChartWidth = 450;
    c->ChartHeight = 200;
    c->addProvider(1);
    c->addChartColumn(1, DATE_FIELD_INDEX, "Date", "", "", true, 0, TSeriesStyle::line,
                      TAggreg::none, 0);
    c->addChartColumn(1, 7, "v", "v", "", true, 0, TSeriesStyle::line, TAggreg::none, 0);
  }
  // Both charts share provider 1, registered with the manager. They only add a setting with that
  // id and no data provider of their own.
  m.executeReport();
  const auto& man = m.Report().Manifest();
  for (const char* f : {"report.html", "a__b.tee", "a__b.png", "a__b_2.tee", "a__b_2.png"})
    EXPECT_NE(std::find(man.begin(), man.end(), dir.file(f)), man.end()) << f;

  // On the second run the files from the first run exist, so the names continue with _3 and _4.
  // Each failing chart adds one warning.
  renderer->fail = true;
  std::vector<std::string> said;
  // Only warnings are collected. The sink is cleared after the run so later tests do not write
  // into this local vector.
  setMessageSink([&](TMessageKind k, const std::string& m) {
    if (k == TMessageKind::Warning) said.push_back(m);
  });
  m.executeReport();
  setMessageSink(nullptr);
  // There is one warning per chart, in section order, so the first belongs to a__b_3.
  ASSERT_EQ(m.Report().Warnings().size(), 2u);
  EXPECT_EQ(m.Report().Warnings()[0], "Disk full. Cannot save a__b_3 chart to .png file.");
  // The user is told once, with every warning.
  ASSERT_EQ(said.size(), 1u);
  // A single message names the report file, gives the count, and lists each warning on its own
  // line.
  EXPECT_EQ(said[0], "The report " + dir.file("report.html") +
                         " was written with 2 warnings:\n" + m.Report().Warnings()[0] + "\n" +
                         m.Report().Warnings()[1]);
}

// Section names holding path separators, drive marks or wildcards are turned into plain file
// names. The report page is still written with its other sections.
TEST(ChartEngine, NamesThatAreNoFileNamesStillGiveTheReport) {
  PageDir dir;
  auto renderer = std::make_shared<RecordingRenderer>();
  TScopedChartRenderer scoped(renderer);
  TReportManager m;
  m.setReportFile(dir.file("report.html"));
  m.addProvider(std::make_unique<ArrayProvider>(Columns{{"1", "2"}, {"5", "6"}}), 1);
  // A text section with a known value, used later to check that the page was fully written.
  m.Report().addTextSection("notes", "Notes", "", true)->addValue("Rain", "12 mm");
  const struct {
    const char* section;
    const char* file;
  } cases[] = {{"Rain/ET", "Rain_ET"}, {"a:b*c?", "a_b_c_"}, {"..\\up", ".._up"}};
  std::vector<TDataChart*> charts;
  for (const auto& c : cases) {
    auto* chart = dynamic_cast<TDataChart*>(m.addChartSection(c.section, "H", "", true));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->ChartName, c.file) << c.section;
    charts.push_back(chart);
  }
  // A name read from a stored report is made safe where the files are written.
  charts.back()->ChartName = "../outside";
  // The last chart's name was reset to "../outside" to stand for a name read back from a stored
  // report. It must still be reduced at write time.
  for (TDataChart* c : charts) {
    c->ChartPath = dir.folder();
    c->ChartWidth = 450;
    c->ChartHeight = 200;
    c->addProvider(1);
    c->addChartColumn(1, DATE_FIELD_INDEX, "Date", "", "", true, 0, TSeriesStyle::line,
                      TAggreg::none, 0);
    c->addChartColumn(1, 7, "v", "v", "", true, 0, TSeriesStyle::line, TAggreg::none, 0);
  }
  m.executeReport();
  EXPECT_TRUE(std::filesystem::exists(dir.file("report.html")));
  // ".._outside.tee" exists in the folder itself, so the slash was replaced rather than followed.
  for (const char* f : {"Rain_ET.tee", "Rain_ET.png", "a_b_c_.tee", ".._outside.tee"})
    EXPECT_TRUE(std::filesystem::exists(dir.file(f))) << f;
  // No file lands in the parent folder.
  EXPECT_FALSE(std::filesystem::exists(dir.file("../outside.tee")));
  std::ifstream in(dir.file("report.html"), std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The page holds both the text section's value and a link to the chart picture.
  EXPECT_NE(page.find("12 mm"), std::string::npos);
  EXPECT_NE(page.find("Rain_ET.png"), std::string::npos);
}

// ---- series and colours ------------------------------------------------------------------------

TEST_F(ChartFixture, ColoursComeFromTheSeriesTable) {
  // Four value columns over four data columns. They test automatic colours, a colour already
  // taken, the background colour and an explicit table entry.
  setting({{"1", "2"}, {"1", "2"}, {"3", "4"}, {"5", "6"}, {"7", "8"}}, false);
  column("a");                         // automatic: the first colour, black
  column("b").seriesColour = clBlack;  // taken already: the next free one
  column("c").seriesColour = clWhite;  // the background: the next free one
  column("d").seriesColour = SERIES_COLOURS[20];
  chart.getHTML();
  const TChartModel c = stored();
  ASSERT_EQ(c.series.size(), 4u);
  // The expected colours are given as RGB to show which table entries were handed out: an explicit
  // colour that is neither taken nor the background is kept.
  EXPECT_EQ(c.series[0].colour, colourFromRGB(0x00, 0x00, 0x00));
  EXPECT_EQ(c.series[1].colour, colourFromRGB(0xFF, 0x00, 0x00));
  EXPECT_EQ(c.series[2].colour, colourFromRGB(0x00, 0x00, 0xFF));
  EXPECT_EQ(c.series[3].colour, colourFromRGB(0xAD, 0xFF, 0x2F));
  // Four series: the legend rule asks for the legend's place once.
  EXPECT_EQ(renderer->legendAsked, 1);
}

// With two series the legend rule runs. The height grows by the constant in the comment minus the
// legend's top.
TEST_F(ChartFixture, TwoSeriesApplyTheLegendHeightRule) {
  setting({{"1", "2"}, {"1", "2"}, {"3", "4"}}, false);
  column("a");
  column("b");
  renderer->legendTop = 150;
  chart.getHTML();
  // 200 + 172 - 150
  EXPECT_EQ(stored().height, 222);
  // The drawn model carries the adjusted height as well as the stored one.
  EXPECT_EQ(renderer->drawn.back().height, 222);
}

// The same rule holds across legend positions. Height 200 plus 172 minus the top gives 222 for 150
// and 452 for -80. For 373 it gives 199, below the base, so 200 stays. The constant kNoLegendEntry
// leaves 200.
TEST_F(ChartFixture, TheLegendHeightRuleHoldsForALegendTallerThanTheChart) {
  const struct {
    int top, height;
  } cases[] = {
      {150, 222},             // below the plot
      {-80, 452},             // taller than the chart: its top above the chart's
      {kNoLegendEntry, 200},  // no entry shown
      {373, 200},             // below the chart's foot
  };
  setting({{"1", "2"}, {"1", "2"}, {"3", "4"}}, false);
  column("a");
  column("b");
  // getHTML runs once per case on the same chart. The file names change each run, and stored()
  // follows the latest.
  for (const auto& c : cases) {
    renderer->legendTop = c.top;
    chart.getHTML();
    EXPECT_EQ(stored().height, c.height) << "top " << c.top;
    EXPECT_EQ(renderer->drawn.back().height, c.height) << "top " << c.top;
  }
}

// A field with three headings gives three series. The field colour goes to the first, the subfield
// colours to the following ones, and a heading with no colour gets the next free colour.
TEST_F(ChartFixture, SubfieldColoursAndPercentiles) {
  TProviderSettings& s = setting({{"1", "2"}, {"1", "2"}, {"3", "4"}, {"5", "6"}}, false);
  TFieldDescr& f = column("pm");
  f.fieldHeadings = {"green", "dead", "litter"};
  f.seriesColour = clNavy;
  f.subfieldColour = {clTeal};  // the third heading has none: automatic
  chart.getHTML();
  TChartModel c = stored();
  ASSERT_EQ(c.series.size(), 3u);
  EXPECT_EQ(c.series[0].colour, clNavy);
  EXPECT_EQ(c.series[1].colour, clTeal);
  EXPECT_EQ(c.series[2].colour, clBlack);
  // Series titles are the field name with the heading in brackets.
  EXPECT_EQ(c.series[0].title, "pm (green)");

  // Under percentiles every series takes the next free colour.
  s.transform = TTransform::pctile;
  // Under the percentile transform the field and subfield colours are ignored, so the three series
  // take table entries 0, 1 and 2.
  chart.getHTML();
  c = stored();
  EXPECT_EQ(c.series[0].colour, SERIES_COLOURS[0]);
  EXPECT_EQ(c.series[1].colour, SERIES_COLOURS[1]);
  EXPECT_EQ(c.series[2].colour, SERIES_COLOURS[2]);
}

TEST_F(ChartFixture, FirstOnTopReversesTheFieldsSeries) {
  // The X column comes first, then one column for x, then four for pm's headings h1 to h4, with
  // values 2 to 5.
  TProviderSettings& s = setting({{"1"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}}, false);
  column("x");
  TFieldDescr& f = column("pm");
  f.fieldHeadings = {"h1", "h2", "h3", "h4"};
  f.firstOnTop = true;
  chart.getHTML();
  std::vector<std::string> titles;
  for (const auto& ser : stored().series) titles.push_back(ser.title);
  // The field before keeps its place; the field's four series run backwards.
  EXPECT_EQ(titles, (std::vector<std::string>{"x", "pm (h4)", "pm (h3)", "pm (h2)", "pm (h1)"}));
  // The first pm series is now h4, whose single value is 5 from the last column. So reversing
  // moves whole series, not just titles.
  EXPECT_EQ(stored().series[1].points[0].y, 5);

  // Not under percentiles.
  s.transform = TTransform::pctile;
  // With the percentile transform the order is left as the headings give it.
  chart.getHTML();
  EXPECT_EQ(stored().series[1].title, "pm (h1)");
}

// a's title is built as "field title (prefix: heading suffix) (aggregation)". b adds the group
// heading before its title, and c with empty title and heading shows the group heading alone.
TEST_F(ChartFixture, TitlesCarryPrefixSuffixAggregationAndGroup) {
  TProviderSettings& s = setting({{"1"}, {"1"}, {"2"}, {"3"}}, false);
  TFieldDescr& a = column("a", TSeriesStyle::line, 1, TAggreg::sum);
  a.fieldTitle = "Rain";
  a.fieldHeadings = {"daily"};
  a.prefix = "P";
  a.suffix = " s";
  TFieldDescr& b = column("b");
  b.fieldTitle = "Wind";
  b.fieldHeadings = {""};
  // Group 4 belongs to the provider setting, and fields join it through groupID.
  s.addGroupHeading(4, "Treatment 2", 0);
  b.groupID = 4;
  TFieldDescr& c = column("c");
  c.fieldTitle = "";
  c.fieldHeadings = {""};
  c.groupID = 4;
  chart.getHTML();
  const TChartModel m = stored();
  ASSERT_EQ(m.series.size(), 3u);
  EXPECT_EQ(m.series[0].title, "Rain (P: daily s) (sum)");
  EXPECT_EQ(m.series[1].title, "Treatment 2: Wind");
  EXPECT_EQ(m.series[2].title, "Treatment 2");
}

// An expression column is evaluated per row from the named variable. 1 gives 2 and 4 gives 8, and
// a row whose variable is missing gives a null point.
TEST_F(ChartFixture, ExpressionColumnsAreEvaluatedPerRow) {
  setting({{"1", "2", "3"}, {"1", "n/a", "4"}}, false);
  column("rain");
  chart.addChartExpressionColumn(1, "rain * 2", {"rain"}, "double", "Double", "", true, 0,
                                 TSeriesStyle::line, TAggreg::none);
  chart.getHTML();
  const TChartModel m = stored();
  const TChartSeries& e = m.series.at(1);
  ASSERT_EQ(e.points.size(), 3u);
  EXPECT_EQ(e.points[0].y, 2);
  EXPECT_TRUE(e.points[1].isNull);  // a missing variable
  EXPECT_EQ(e.points[2].y, 8);
}

// Each style maps to a series kind with its own settings. A bar turns on labels between ticks, an
// area is stacked, and a point series shows pointers.
TEST_F(ChartFixture, StylesBecomeSeriesKinds) {
  setting({{"1", "2"}, {"1", "2"}, {"3", "4"}, {"5", "6"}}, false);
  column("bar", TSeriesStyle::bar);
  column("area", TSeriesStyle::area);
  column("pt", TSeriesStyle::point);
  chart.getHTML();
  const TChartModel c = stored();
  ASSERT_EQ(c.series.size(), 3u);
  EXPECT_EQ(c.series[0].kind, TChartSeriesKind::bar);
  EXPECT_TRUE(c.bottomAxis.labelsBetweenTicks);
  EXPECT_EQ(c.series[1].kind, TChartSeriesKind::area);
  EXPECT_TRUE(c.series[1].stacked);
  EXPECT_EQ(c.series[2].kind, TChartSeriesKind::point);
  EXPECT_TRUE(c.series[2].pointerVisible);
  // No line series is present, so the legend text is not coloured per series.
  EXPECT_FALSE(c.legend.colourText);  // no line series
}

// ---- transforms --------------------------------------------------------------------------------

TEST_F(ChartFixture, PdfGivesLabelledBarsOfTheClasses) {
  // Column 0 the X field's, then per field the class bounds and the probabilities.
  TProviderSettings& s = setting({{"0", "0", "0", "0", "0", "0"},
                                  {"0", "2", "4", "6", "8", "10"},
                                  {"0.1", "0.2", "n/a", "0.3", "0.4", "0"}},
                                 false);
  // The pdf transform reads the class bounds 0, 2, ... 10 and their probabilities. Each pair of
  // adjacent bounds becomes one bar at its midpoint, labelled "low - high".
  s.transform = TTransform::pdf;
  TFieldDescr& f = column("rain");
  f.fieldHeadings = {"Rain descr", "Prob."};
  f.units = "mm";
  chart.getHTML();
  // pdf forces the Y origin to zero on the section itself, as well as in the stored model.
  EXPECT_TRUE(chart.ZeroYOrigin);
  const TChartModel c = stored();
  ASSERT_EQ(c.series.size(), 1u);
  const TChartSeries& bar = c.series[0];
  EXPECT_EQ(bar.kind, TChartSeriesKind::bar);
  EXPECT_EQ(bar.title, "rain (Rain descr)");
  EXPECT_EQ(bar.barWidthPercent, 100);
  EXPECT_TRUE(bar.marksVisible);
  EXPECT_EQ(bar.marksTransparency, 45);
  EXPECT_EQ(bar.yName, "Prob.");
  ASSERT_EQ(bar.points.size(), 5u);  // six bounds, five classes
  EXPECT_EQ(bar.points[0], (TChartPoint{1, 0.1, false, "0 - 2"}));
  EXPECT_EQ(bar.points[1], (TChartPoint{3, 0.2, false, "2 - 4"}));
  // The third probability is "n/a". Its class still gets a bar at midpoint 5, marked null and
  // labelled "4 - 6".
  EXPECT_EQ(bar.points[2], (TChartPoint{5, 0, true, "4 - 6"}));
  EXPECT_EQ(bar.points[4].label, "8 - 10");
  EXPECT_EQ(c.bottomAxis.title, "mm");
  EXPECT_TRUE(c.bottomAxis.textLabels);
  EXPECT_FALSE(c.bottomAxis.minorTicks);
  EXPECT_EQ(c.leftAxis.title, "Probability");
  EXPECT_EQ(c.leftAxis.valueFormat, "0.00###");  // the range rule leaves pdf alone
  EXPECT_FALSE(c.view3D);                        // one series
  // Fitted from 0 (ZeroYOrigin) to 0.4 + 5 %.
  EXPECT_EQ(c.leftAxis.minimum, 0);
  // The data range 0 to 0.4 gets a top margin of 5 % of 0.4, which is 0.02, so the maximum is
  // 0.42. The minimum stays at 0.
  EXPECT_NEAR(c.leftAxis.maximum, 0.42, 1e-12);
  EXPECT_EQ(chart.LeftAxisDataMin, 0);
  EXPECT_NEAR(chart.LeftAxisDataMax, 0.4, 1e-12);
}

// With several variables under pdf or cdf, the bottom axis title lists each distinct unit once.
// Empty units are left out, and "MM" counts as the same unit as "mm".
TEST_F(ChartFixture, DistributionsOfSeveralVariablesNameEveryUnit) {
  const struct {
    TTransform transform;
    std::vector<std::string> units;
    std::string title;
  } cases[] = {
      {TTransform::pdf, {"mm", "oC", "MM", ""}, "mm, oC"},
      {TTransform::pdf, {"", "mm"}, "mm"},
      {TTransform::cdf, {"mm", "MJ/m2"}, "mm, MJ/m2"},
  };
  for (const auto& c : cases) {
    // The provider list is cleared so each case starts with one setting and only its own columns.
    chart.providerList.clear();
    // One X column plus two columns per variable, each with three rows.
    Columns cols(1 + 2 * c.units.size(), std::vector<std::string>{"0", "1", "2"});
    TProviderSettings& s = setting(cols, false);
    s.transform = c.transform;
    for (std::size_t v = 0; v < c.units.size(); ++v) {
      TFieldDescr& f = column("v" + std::to_string(v));
      f.units = c.units[v];
    }
    chart.getHTML();
    EXPECT_EQ(stored().bottomAxis.title, c.title) << c.units[0];
  }
}

TEST_F(ChartFixture, CdfPointsPairValuesWithTheProbabilities) {
  // Column 1 the shared probabilities; field 1's sorted values in 2, field 2's in 3.
  TProviderSettings& s = setting(
      {{"0", "0", "0"}, {"1", "0.67", "0.33"}, {"10", "20", "n/a"}, {"5", "15", "25"}}, false);
  // The cdf transform pairs each field's sorted values (X) with the shared probability column (Y).
  s.transform = TTransform::cdf;
  TFieldDescr& a = column("a");
  a.fieldHeadings = {"Prob.", "a descr"};
  TFieldDescr& b = column("b", TSeriesStyle::bar);
  b.fieldHeadings = {"b descr"};
  chart.getHTML();
  const TChartModel c = stored();
  ASSERT_EQ(c.series.size(), 2u);
  const TChartSeries& line = c.series[0];
  // The field's last heading gives the series title, and the first heading gives the Y name
  // without its full stop.
  EXPECT_EQ(line.title, "a descr");  // the last heading, which holds the title
  EXPECT_TRUE(line.pointerVisible);
  EXPECT_EQ(line.yName, "Prob");
  ASSERT_EQ(line.points.size(), 2u);  // the missing X is left out
  // a's values 10 and 20 pair with probabilities 1 and 0.67. The third row's X is missing, so the
  // pair is dropped rather than drawn as a gap.
  EXPECT_EQ(line.points[0], (TChartPoint{10, 1, false, ""}));
  EXPECT_EQ(line.points[1], (TChartPoint{20, 0.67, false, ""}));
  const TChartSeries& bar = c.series[1];
  // The bar series keeps all three values, 5, 15 and 25.
  EXPECT_EQ(bar.barWidthPercent, 15);
  EXPECT_FALSE(bar.marksVisible);  // three fields
  ASSERT_EQ(bar.points.size(), 3u);
  EXPECT_EQ(bar.points[2], (TChartPoint{25, 0.33, false, ""}));
  EXPECT_EQ(c.leftAxis.title, "Probability");
  EXPECT_EQ(c.leftAxis.valueFormat, "0.00###");
  // The bottom data range spans both series, from b's 5 to b's 25.
  EXPECT_EQ(chart.BottomAxisDataMin(), 5);
  EXPECT_EQ(chart.BottomAxisDataMax(), 25);
}

// Box series sort their non-missing values and stand at positions 1, 2, ... on a fixed bottom axis
// labelled by field. Any box turns off the aggregation suffix in every title.
TEST_F(ChartFixture, BoxPlotsComputeTheirPlaceAndSilenceAggregationLabels) {
  setting(
      {{"1", "2", "3", "4"}, {"9", "n/a", "1", "5"}, {"2", "4", "6", "8"}, {"1", "1", "1", "1"}},
      false);
  TFieldDescr& a = column("a", TSeriesStyle::box, 1, TAggreg::sum);
  a.seriesColour = clNavy;
  column("b", TSeriesStyle::box, 1, TAggreg::sum).seriesColour = clYellow;
  column("c", TSeriesStyle::line, 1, TAggreg::sum);
  chart.getHTML();
  EXPECT_FALSE(chart.ShowAggregForColumn);
  const TChartModel m = stored();
  ASSERT_EQ(m.series.size(), 3u);
  const TChartSeries& first = m.series[0];
  EXPECT_EQ(first.kind, TChartSeriesKind::box);
  EXPECT_EQ(first.title, "a");         // no "(sum)": boxes switch the labels off
  // a's column holds 9, n/a, 1 and 5. The n/a is dropped and the rest sorted to 1, 5, 9.
  ASSERT_EQ(first.points.size(), 3u);  // the missing value is skipped, the rest sorted
  EXPECT_EQ(first.points[0].y, 1);
  EXPECT_EQ(first.points[1].y, 5);
  EXPECT_EQ(first.points[2].y, 9);
  EXPECT_EQ(first.points[0].x, 1);
  EXPECT_EQ(first.position, 1);
  // The median line contrasts with the box: cream on the dark navy box, black on the bright yellow
  // one.
  EXPECT_EQ(first.medianColour, clCream);  // dark box
  EXPECT_EQ(m.series[1].position, 2);
  EXPECT_EQ(m.series[1].medianColour, clBlack);  // yellow is bright
  EXPECT_EQ(m.series[2].title, "c");
  EXPECT_EQ(m.bottomAxis.title, "Treatment");
  EXPECT_FALSE(m.bottomAxis.automatic);
  EXPECT_EQ(m.bottomAxis.minimum, 0);
  EXPECT_EQ(m.bottomAxis.maximum, 3);  // two boxes active when the last was added
  // Only the two boxes get custom labels. The line series c gets no position.
  EXPECT_EQ(m.bottomAxis.customLabels,
            (std::vector<std::pair<double, std::string>>{{1, "a"}, {2, "b"}}));
  EXPECT_FALSE(m.legend.visible);
}

// Each date format sets the bottom axis step in days: a year format gives 365, a month format 30,
// and a day format 1. The format string itself is kept on the axis.
TEST_F(ChartFixture, DateFormatsSetTheBottomAxisSteps) {
  struct Case {
    const char* format;
    double increment;
  };
  const Case cases[] = {{"yyyy", 365}, {"YYYY", 365}, {"MMM yyyy", 30}, {"MMM", 30}, {"dd/mm", 1}};
  for (const Case& k : cases) {
    TDataChart c;
    c.ChartPath = dir.folder();
    c.ChartWidth = 100;
    c.ChartHeight = 100;
    ArrayProvider p({{"45000", "45001"}, {"1", "2"}});
    TProviderSettings* s = c.addProvider(1);
    s->dataProvider = &p;
    s->dateTimeSequence = true;
    c.addChartColumn(1, DATE_FIELD_INDEX, "Date", "", "", true, 0, TSeriesStyle::line,
                     TAggreg::none, 0);
    c.addChartColumn(1, 7, "v", "v", "", true, 0, TSeriesStyle::line, TAggreg::none, 0);
    c.DateFormat = k.format;
    // Each case builds its own chart and provider, so every file is written fresh in the shared
    // folder.
    c.getHTML();
    const TChartModel m = loadChartFile(c.ChartFile());
    EXPECT_EQ(m.bottomAxis.increment, k.increment) << k.format;
    EXPECT_EQ(m.bottomAxis.dateTimeFormat, k.format);
    EXPECT_FALSE(m.bottomAxis.minorTicks);
    EXPECT_TRUE(m.bottomAxis.dateTime);
  }
}

// With yearly or monthly intervals, each row's date is moved back to the first day of its period.
// A daily setting keeps its dates as they are.
TEST_F(ChartFixture, YearlyAndMonthlyRowsStandAtThePeriodsStart) {
  TProviderSettings& s =
      setting({{std::to_string(kJul2023), std::to_string(kFeb2024)}, {"1", "2"}});
  column("v");
  s.interval = TInterval::years;
  chart.getHTML();
  EXPECT_EQ(stored().series[0].points[0].x, 44927);  // 1 Jan 2023
  EXPECT_EQ(stored().series[0].points[1].x, 45292);  // 1 Jan 2024
  s.interval = TInterval::months;
  chart.getHTML();
  EXPECT_EQ(stored().series[0].points[0].x, 45108);  // 1 Jul 2023
  EXPECT_EQ(stored().series[0].points[1].x, 45323);  // 1 Feb 2024
  s.interval = TInterval::days;
  // A second setting, id 2, with a daily row. Its series is last and keeps its own date while
  // setting 1 stays monthly.
  setting({{std::to_string(kMar2023)}, {"1"}}, true, 2);
  column("w", TSeriesStyle::line, 2);
  chart.getHTML();
  EXPECT_EQ(stored().series.back().points[0].x, kMar2023);
}

// ---- axes --------------------------------------------------------------------------------------

TEST_F(ChartFixture, AxesAreFittedWithMarginsAndRangeFormats) {
  struct Case {
    const char* low;
    const char* high;
    bool zero;
    double min, max;
    const char* format;
  };
  // The decimal places follow the range: a range below 1 gives "0.00##", below 10 "0.0##", and 10
  // or more "0.##".
  const Case cases[] = {
      {"0", "0.5", false, 0, 0.525, "0.00##"},  // 0 stays
      {"2", "7", false, 1.75, 7.25, "0.0##"},   // range 5
      {"10", "60", false, 7.5, 62.5, "0.##"},   // range 50
      {"10", "60", true, 0, 63, "0.##"},        // from 0: range 60
      {"-4", "0", false, -4.2, 0, "0.0##"},     // a maximum of 0 stays
  };
  for (const Case& k : cases) {
    TDataChart c;
    c.ChartPath = dir.folder();
    c.ChartWidth = c.ChartHeight = 100;
    c.ZeroYOrigin = k.zero;
    ArrayProvider p({{"1", "2"}, {k.low, k.high}});
    c.addProvider(1)->dataProvider = &p;
    c.addChartColumn(1, DATE_FIELD_INDEX, "Date", "", "", true, 0, TSeriesStyle::line,
                     TAggreg::none, 0);
    c.addChartColumn(1, 7, "v", "v", "", true, 0, TSeriesStyle::line, TAggreg::none, 0);
    c.getHTML();
    const TChartModel m = loadChartFile(c.ChartFile());
    EXPECT_FALSE(m.leftAxis.automatic);
    EXPECT_NEAR(m.leftAxis.minimum, k.min, 1e-12) << k.low << ".." << k.high;
    EXPECT_NEAR(m.leftAxis.maximum, k.max, 1e-12) << k.low << ".." << k.high;
    EXPECT_EQ(m.leftAxis.valueFormat, k.format) << k.low << ".." << k.high;
  }
  // The range rule on its own. A range of 4 still gives one fixed decimal, like 5.
  EXPECT_EQ(rangeValueFormat(0.5, 0, "##"), "0.00##");
  EXPECT_EQ(rangeValueFormat(5, 0, "##"), "0.0##");
  EXPECT_EQ(rangeValueFormat(50, 0, "##"), "0.##");
  EXPECT_EQ(rangeValueFormat(4, 0, "##"), "0.0##");
  EXPECT_EQ(rangeValueFormat(3, 3, "###"), "0.###");
}

// Stacked areas add up per X before the range is taken. Nulls add nothing, and an unstacked line
// counts on its own.
TEST(ChartAxes, StackedAreasRangeOverTheirSums) {
  TChartModel c;
  TChartSeries a;
  a.kind = TChartSeriesKind::area;
  a.stacked = true;
  a.points = {pt(1, 1), pt(2, 2)};
  TChartSeries b = a;
  b.points = {pt(1, 3), pt(2, 0, true)};
  TChartSeries line;
  line.points = {pt(1, -1), pt(2, 0, true)};
  c.series = {a, b, line};
  double maxm, minm;
  getYRange(c, TAxisSide::left, maxm, minm);
  EXPECT_EQ(maxm, 4);  // 1 + 3
  EXPECT_EQ(minm, -1);
  // Per X the stacked sums are 1 + 3 = 4 and 2 + null = 2.
  EXPECT_EQ(stackedValues(c, 1), (std::vector<double>{4, 2}));
  // Nothing on the right axis: both 0.
  getYRange(c, TAxisSide::right, maxm, minm);
  EXPECT_EQ(maxm, 0);
  EXPECT_EQ(minm, 0);
  // Tiny values count as 0.
  c.series = {line};
  // 1e-101 is treated as 0, so the minimum is 0 instead of a tiny positive number.
  c.series[0].points = {pt(1, 1e-101), pt(2, 5)};
  getYRange(c, TAxisSide::left, maxm, minm);
  EXPECT_EQ(minm, 0);
  // Bars stand on 0 in the automatic range.
  TChartSeries bar;
  bar.kind = TChartSeriesKind::bar;
  bar.points = {pt(1, 5), pt(2, 20)};
  c.series = {bar};
  double lo, hi;
  // Bars from 5 to 20 make the automatic range start at 0.
  EXPECT_TRUE(axisDataRange(c, TAxisSide::left, lo, hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 20);
}

// "0" marks a required digit and "#" an optional one. Rounding follows the number of places, a
// result that rounds to zero shows no sign, and a trailing "." adds nothing.
TEST(ChartAxes, ValueFormats) {
  struct Case {
    double v;
    const char* format;
    const char* text;
  };
  const Case cases[] = {
      {1.23456, "0.###", "1.235"},
      {2, "0.###", "2"},
      {2.5, "0.00##", "2.50"},
      {0.12346, "0.00##", "0.1235"},
      {-0.0001, "0.##", "0"},
      {1234567, "0.##", "1234567"},
      {0.5, "0.00###", "0.50"},
      {-3.14159, "0.0##", "-3.142"},
      {7, "0.", "7"},
      {0.126, "0.00", "0.13"},
      {42, "0", "42"},
  };
  for (const Case& k : cases) EXPECT_EQ(formatChartValue(k.v, k.format), k.text) << k.v;
}

TEST(ChartAxes, TicksAtRoundStepsAndDates) {
  TChartAxis a;
  auto values = [](const std::vector<TAxisTick>& t) {
    std::vector<double> v;
    for (const auto& k : t) v.push_back(k.value);
    return v;
  };
  // Ticks fall on round steps inside the range. 0 to 42 with 5 wanted gives a step of 10, and -10
  // to 30 with 4 wanted gives five ticks because both ends lie on the step.
  EXPECT_EQ(values(axisTicks(a, 0, 42, 5)), (std::vector<double>{0, 10, 20, 30, 40}));
  EXPECT_EQ(values(axisTicks(a, -10, 30, 4)), (std::vector<double>{-10, 0, 10, 20, 30}));
  a.valueFormat = "0.0##";
  EXPECT_EQ(axisTicks(a, 0, 1, 2)[1].label, "0.5");
  // An empty range gives a single tick.
  EXPECT_EQ(axisTicks(a, 5, 5, 4).size(), 1u);

  TChartAxis d;
  d.dateTime = true;
  d.dateTimeFormat = "yyyy";
  d.increment = 365;
  // Yearly ticks sit on the first day of each year inside the span. So the span's start, which is
  // not such a day, gets no tick.
  const auto years = axisTicks(d, kMar2023, kFeb2024 + 400, 10);
  ASSERT_EQ(years.size(), 2u);
  EXPECT_EQ(years[0].label, "2024");
  EXPECT_EQ(years[1].label, "2025");
  d.dateTimeFormat = "MMM";
  d.increment = 30;
  const auto months = axisTicks(d, kMar2023, kJul2023, 10);
  // Monthly ticks fall on the first of each month after the start. The last one is exactly
  // kJul2023, as the end of the span includes it.
  ASSERT_EQ(months.size(), 4u);  // Apr, May, Jun, Jul
  EXPECT_EQ(months[0].label, "Apr");
  EXPECT_EQ(months[3].value, kJul2023);

  // Daily labels a long way apart fall on the first of a year or of a month, as the span suits.
  TChartAxis daily;
  daily.dateTime = true;
  daily.dateTimeFormat = "dd/mm/yyyy";
  daily.increment = 1;
  const struct {
    double from, to;
    const char* first;
  } spans[] = {{kMar2023, kMar2023 + 5 * 365, "01/01/2024"},
               {kMar2023, kJul2023 + 60, "01/05/2023"}};
  for (const auto& sp : spans) {
    // For a long daily span the ticks move to the first of a year or a month. That keeps at most
    // one more tick than the five requested.
    const auto t = axisTicks(daily, sp.from, sp.to, 5);
    ASSERT_GE(t.size(), 2u) << sp.first;
    EXPECT_EQ(t[0].label, sp.first);
    EXPECT_LE(t.size(), 6u);
    for (const TAxisTick& k : t) EXPECT_EQ(k.label.substr(0, 3), "01/") << k.label;
  }
  // A nine-day span has room for daily ticks, so five are given.
  EXPECT_EQ(axisTicks(daily, kMar2023, kMar2023 + 9, 5).size(), 5u) << "days stay days";

  TChartAxis boxes;
  boxes.customLabels = {{1, "a"}, {2, "b"}, {9, "far"}};
  // Custom labels are the ticks, but only those inside the range: 9 lies outside 0 to 3.
  EXPECT_EQ(axisTicks(boxes, 0, 3, 10).size(), 2u);
}

// A colour is free when no series uses it and it differs from the chart's background.
TEST(ChartAxes, FreeColoursSkipTakenOnesAndTheBackground) {
  TChartModel c;
  // The background takes entry 0, so the first free entry is 1.
  c.colour = SERIES_COLOURS[0];
  EXPECT_FALSE(isFreeSeriesColour(c, SERIES_COLOURS[0]));
  EXPECT_EQ(nextFreeSeriesColour(c), SERIES_COLOURS[1]);
  for (TColour col : SERIES_COLOURS) {
    c.series.emplace_back();
    c.series.back().colour = col;
  }
  // All 29 taken: handed out again rather than failing.
  EXPECT_EQ(nextFreeSeriesColour(c), SERIES_COLOURS[0]);
}

// ---- grids -------------------------------------------------------------------------------------

struct TextChild : TReportComponent {
  // A child whose HTML is fixed text, so cell contents can be checked exactly.
  explicit TextChild(std::string t) : text(std::move(t)) {}
  std::string getHTML() override { return text; }
  std::string text;
};

// Children fill a 2 x 2 grid row by row. Each child's HTML is followed by a line break, and an
// empty cell holds just a break.
TEST(GridSection, CellsFillInOrderAndOverflowToTheFirst) {
  TGridSection g;
  g.Rows = g.Columns = 2;
  TextChild a("A"), b("B"), c("C"), d("D"), e("E");
  for (TextChild* t : {&a, &b, &c}) g.addChild(t);
  std::string html = g.getHTML();
  const std::string head =
      "<table style=\"text-align: left; width: 100%;\" border=\"1\" cellpadding=\"2\" "
      "cellspacing=\"2\"> \r\n<tbody>\r\n";
  EXPECT_EQ(html, head +
                      "<tr>\r\n<td>\r\nA<br>\r\n</td>\r\n<td>\r\nB<br>\r\n</td>\r\n</tr>\r\n"
                      "<tr>\r\n<td>\r\nC<br>\r\n</td>\r\n<td>\r\n<br>\r\n</td>\r\n</tr>\r\n"
                      "</tbody></table>\r\n");
  // Adding a child records the grid as its parent section.
  EXPECT_EQ(a.ParentSection, &g);
  g.addChild(&d);
  g.addChild(&e);  // full: joins (1, 1) below A
  EXPECT_EQ(g.Children().back()->row, 1);
  EXPECT_EQ(g.Children().back()->col, 1);
  html = g.getHTML();
  // The overflowing child is stacked in the first cell after A.
  EXPECT_NE(html.find("<td>\r\nA<br>\r\nE<br>\r\n</td>"), std::string::npos);
}

// Rows and columns are counted from 1. 0, negative values or anything past Rows or Columns is
// refused, and the child stays without a parent.
TEST(GridSection, PlacementsOutsideTheGridAreRefused) {
  TGridSection g;
  g.Rows = 2;
  g.Columns = 3;
  TextChild a("A");
  struct Case {
    int row, col;
  };
  for (Case k : {Case{0, 1}, Case{1, 0}, Case{3, 1}, Case{1, 4}, Case{-1, -1}}) {
    g.addChild(&a, k.row, k.col);
    EXPECT_EQ(a.ParentSection, nullptr) << k.row << "," << k.col;
  }
  EXPECT_TRUE(g.Children().empty());
  // Row 2, column 3 is the bottom-right cell of the 2 x 3 grid, so it is accepted.
  g.addChild(&a, 2, 3);
  EXPECT_EQ(a.ParentSection, &g);
}

// Each test builds charts in one grid, each with its own provider. A chart's ID names the group
// whose charts share scales, and 0 leaves it alone.
struct GridCharts : ::testing::Test {
  GridCharts() : scoped(renderer) {}
  // A cdf chart takes its Y from column 1 (the probabilities) and its X from column 2.
  TDataChart& addChart(int id, const char* low, const char* high, bool cdf = false) {
    // Rows are the X column, the low and high values, then a third column with 3 and 4, which a
    // cdf chart uses for its X.
    providers.push_back(
        std::make_unique<ArrayProvider>(Columns{{"1", "2"}, {low, high}, {"3", "4"}}));
    charts.push_back(std::make_unique<TDataChart>());
    TDataChart& c = *charts.back();
    c.ID = id;
    c.ChartPath = dir.folder();
    // The names are c1, c2, ... so the charts' files do not collide in the shared folder.
    c.ChartName = "c" + std::to_string(charts.size());
    c.ChartWidth = c.ChartHeight = 100;
    c.addProvider(1)->dataProvider = providers.back().get();
    c.addChartColumn(1, DATE_FIELD_INDEX, "Date", "", "", true, 0, TSeriesStyle::line,
                     TAggreg::none, 0);
    TFieldDescr* f =
        c.addChartColumn(1, 7, "v", "v", "", true, 0, TSeriesStyle::line, TAggreg::none, 0);
    if (cdf) {
      // A cdf chart needs its probability heading first, as in the cdf test above.
      c.providerList[0]->transform = TTransform::cdf;
      f->fieldHeadings = {"Prob.", "v"};
    }
    grid.addChild(&c);
    return c;
  }
  PageDir dir;
  std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>();
  TScopedChartRenderer scoped;
  TGridSection grid;
  std::vector<std::unique_ptr<ArrayProvider>> providers;
  std::vector<std::unique_ptr<TDataChart>> charts;
};

// Charts a and b share ID 5. Their combined data range 0 to 40 gets a top margin of 2, which gives
// 0 to 42 for both. The lone chart with ID 0 is fitted alone.
TEST_F(GridCharts, ChartsOfOneSectionShareTheirScale) {
  grid.Columns = 3;
  TDataChart& a = addChart(5, "0", "10");
  TDataChart& b = addChart(5, "2", "40");
  TDataChart& lone = addChart(0, "100", "200");
  grid.getHTML();
  EXPECT_EQ(a.LeftAxisDataMin, 0);
  // The per-chart data range is kept as measured. Only the stored axes carry the shared scale.
  EXPECT_EQ(b.LeftAxisDataMin, 2);  // the data range, margins not included
  EXPECT_EQ(b.LeftAxisDataMax, 40);
  for (TDataChart* c : {&a, &b}) {
    const TChartModel m = loadChartFile(c->ChartFile());
    EXPECT_EQ(m.leftAxis.minimum, 0);
    EXPECT_EQ(m.leftAxis.maximum, 42);
    EXPECT_EQ(m.leftAxis.valueFormat, "0.###");
  }
  // Rewritten pictures: two charts drawn twice, the lone one once.
  EXPECT_EQ(renderer->drawn.size(), 5u);
  const TChartModel l = loadChartFile(lone.ChartFile());
  // The lone chart's range 100 to 200 gets a margin of 5 on each side.
  EXPECT_NEAR(l.leftAxis.minimum, 95, 1e-9);
  EXPECT_NEAR(l.leftAxis.maximum, 205, 1e-9);
  // The files of the children are the grid's to report.
  EXPECT_EQ(grid.WrittenFiles.size(), 6u);
}

// Two cdf charts in group 3 keep the probability title and format. Their shared Y range runs from
// 0 to 1 plus 5 %, which is 1.05.
TEST_F(GridCharts, ProbabilityAxesKeepTheirFormatButShareTheRange) {
  grid.Columns = 2;
  TDataChart& a = addChart(3, "0.5", "0.75", true);
  TDataChart& b = addChart(3, "0.25", "1", true);
  grid.getHTML();
  for (TDataChart* c : {&a, &b}) {
    const TChartModel m = loadChartFile(c->ChartFile());
    EXPECT_EQ(m.leftAxis.title, "Probability");
    EXPECT_EQ(m.leftAxis.valueFormat, "0.00###");
    EXPECT_EQ(m.leftAxis.minimum, 0);  // cdf: from 0
    EXPECT_NEAR(m.leftAxis.maximum, 1.05, 1e-12);
  }
  // cdf charts share their bottom range too.
  EXPECT_EQ(a.BottomAxisDataMin(), 3);
  EXPECT_EQ(a.BottomAxisDataMax(), 4);
  const TChartModel m = loadChartFile(a.ChartFile());
  EXPECT_FALSE(m.bottomAxis.automatic);
  EXPECT_EQ(m.bottomAxis.minimum, 3);
  EXPECT_EQ(m.bottomAxis.maximum, 4);
}

}  // namespace
}  // namespace vdn

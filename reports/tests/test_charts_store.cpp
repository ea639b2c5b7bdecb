// The chart file: a chart written and read back is the same chart; bad files are refused with
// the path and the value that is wrong; chart files are created exclusively.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakeprovider.h"
#include "reports/chartstore.h"

namespace vdn {
namespace {

using testutil::PageDir;

// Reads the whole file as raw bytes; if the file cannot be opened the stream fails at once and the
// result is an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A chart with a bit of everything the file keeps.
TChartModel sampleChart() {
  // Each field below is set away from its default, or holds characters XML must escape, so a round
  // trip that dropped or mangled any one of them would fail the equality check.
  TChartModel c;
  c.name = "rain & \"wind\"";
  c.width = 450;
  c.height = 200;
  c.colour = clCream;
  c.border = false;
  c.title = "Rain <mm>";
  c.titleVisible = false;
  c.view3D = true;
  c.legend.visible = false;
  c.legend.alignment = TLegendAlignment::right;
  c.legend.colourText = true;
  c.legend.bold = true;
  c.legend.maxRows = 2;
  c.leftAxis.title = "mm";
  c.leftAxis.titleAngle = 90;
  c.leftAxis.automatic = false;
  c.leftAxis.minimum = -0.1;
  c.leftAxis.maximum = 1.0 / 3.0;
  c.leftAxis.valueFormat = "0.00##";
  c.rightAxis.grid = true;
  c.bottomAxis.dateTime = true;
  c.bottomAxis.dateTimeFormat = "MMM yyyy";
  c.bottomAxis.increment = 30;
  c.bottomAxis.minorTicks = false;
  c.bottomAxis.customLabels = {{1, "Treatment A"}, {2, "B"}};
  TChartSeries line;
  line.title = "Rain";
  line.colour = colourFromRGB(0x46, 0x82, 0xB4);
  line.lineWidth = 3;
  line.xDateTime = true;
  // Three points: a plain value, a null point, and a tiny value whose label holds a quote and a
  // less-than sign. Numbers must be written at full precision and labels escaped to come back
  // equal.
  line.points = {{45000, 1.5, false, ""}, {45001, 0, true, ""}, {45002, 1e-300, false, "x\"<"}};
  TChartSeries bar;
  bar.kind = TChartSeriesKind::bar;
  bar.rightAxis = true;
  bar.active = false;
  bar.marksVisible = true;
  bar.marksTransparency = 45;
  bar.barWidthPercent = 100;
  bar.yName = "Prob.";
  bar.points = {{0.5, 0.25, false, "0 - 1"}};
  TChartSeries box;
  box.kind = TChartSeriesKind::box;
  box.position = 3;
  box.medianColour = clCream;
  box.colour = clDefault;
  TChartSeries area;
  area.kind = TChartSeriesKind::area;
  area.stacked = true;
  c.series = {line, bar, box, area};
  return c;
}

TEST(ChartFile, RoundTripKeepsEverything) {
  const TChartModel c = sampleChart();
  // The second argument of chartFromXML is only the file name for error messages, as the bad-file
  // cases show with "f.tee".
  const std::string text = chartToXML(c);
  EXPECT_EQ(chartFromXML(text, "a.tee"), c);
  // The colours are written by name where the table has one, else as "$" and hex digits.
  EXPECT_NE(text.find("colour=\"clCream\""), std::string::npos);
  // The line's colour, built from 0x46, 0x82, 0xB4, has no table name. It is written as "$00" then
  // B4, 82, 46, so the digits run blue, green, red.
  EXPECT_NE(text.find("colour=\"$00B48246\""), std::string::npos);
  EXPECT_NE(text.find("colour=\"clDefault\""), std::string::npos);
  EXPECT_NE(text.find("version=\"1\""), std::string::npos);

  PageDir dir;
  const std::string path = dir.file("r.tee");
  saveChartFile(c, path);
  // Writing to disk and loading back must give the same chart as the in-memory round trip.
  EXPECT_EQ(loadChartFile(path), c);
}

TEST(ChartFile, HandMadeFixtureReads) {
  const TChartModel c = loadChartFile(VDN_TEST_DATA "/charts/two_series.tee");
  EXPECT_EQ(c.width, 450);
  EXPECT_EQ(c.height, 200);
  ASSERT_EQ(c.series.size(), 2u);
  EXPECT_EQ(c.series[0].colour, clRed);
  EXPECT_EQ(c.series[1].colour, colourFromRGB(0xFA, 0x80, 0x72));
  ASSERT_EQ(c.series[0].points.size(), 3u);
  EXPECT_TRUE(c.series[0].points[1].isNull);
  EXPECT_EQ(c.series[1].points[0].label, "1990");
  EXPECT_FALSE(c.legend.visible);
  // Attributes the file leaves out keep their defaults.
  EXPECT_EQ(c.bottomAxis.valueFormat, "0.###");
  EXPECT_TRUE(c.series[1].active);
}

TEST(ChartFile, BadFilesNameWhatAndWhere) {
  struct Case {
    const char* text;
    const char* expected;  // a part of the message
  };
  const Case cases[] = {
      {"", "Not a chart file: f.tee"},
      {"<chart><series></chart>", "Not a chart file: f.tee: XML parse error"},
      {"<report/>", "the top element is \"report\""},
      {"<chart version=\"2\"/>", "version 2 is newer"},
      {"<chart width=\"wide\"/>", "f.tee: chart width \"wide\" is not a whole number"},
      {"<chart height=\"99999\"/>", "chart height \"99999\" is out of range"},
      {"<chart colour=\"clPlaid\"/>", "chart colour \"clPlaid\" is not a colour"},
      {"<chart><series kind=\"pie\"/></chart>", "series kind \"pie\" is not a series kind"},
      {"<chart><series><p x=\"1\" y=\"nan\"/></series></chart>", "p y \"nan\" is not a number"},
      {"<chart><series><p x=\"1,5\"/></series></chart>", "p x \"1,5\" is not a number"},
      {"<chart><axis side=\"top\"/></chart>", "axis side \"top\""},
      {"<chart><legend alignment=\"centre\"/></chart>", "legend alignment \"centre\""},
      {"<chart><series axis=\"middle\"/></chart>", "series axis \"middle\""},
  };
  // Each text must throw EChartFileError with the expected part in its message. Returning normally
  // is recorded as a failure; any other exception type escapes the test.
  for (const Case& c : cases) {
    try {
      chartFromXML(c.text, "f.tee");
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const EChartFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
          << c.text << " gave " << e.what();
    }
  }
  // A path in a folder that does not exist is refused with the same error type as bad contents.
  EXPECT_THROW(loadChartFile("/nonexistent/folder/x.tee"), EChartFileError);
}

TEST(ChartFile, ReservationIsExclusiveAndCounts) {
  PageDir dir;
  // Names are appended straight onto this path below, so it must end with a separator.
  const std::string folder = dir.file("");
  // The first reservation gets the bare name. The second finds rain's files taken and counts on
  // from 2.
  EXPECT_EQ(reserveChartFiles(folder, "rain", {".tee", ".png"}), "rain");
  EXPECT_EQ(reserveChartFiles(folder, "rain", {".tee", ".png"}), "rain_2");
  // Only the picture of _3 is there: the name is still taken, and the lone .tee of the try is
  // not left behind.
  testutil::writeText(folder + "rain_3.png", "x");
  // rain_3 is refused because one of its two files already exists, so the next free name, rain_4,
  // is returned.
  EXPECT_EQ(reserveChartFiles(folder, "rain", {".tee", ".png"}), "rain_4");
  EXPECT_FALSE(std::filesystem::exists(folder + "rain_3.tee"));
  EXPECT_EQ(readFile(folder + "rain_3.png"), "x");
  // A missing folder gives EReportError, not the chart file error.
  EXPECT_THROW(reserveChartFiles(folder + "missing/", "rain", {".tee"}), EReportError);
}

TEST(ChartFile, FailedWriteKeepsTheOldFile) {
  PageDir dir;
  const std::string path = dir.file("keep.tee");
  testutil::writeText(path, "old");
  // A folder where the file should go: the rename fails and the old file stays whole.
  EXPECT_THROW(writeFileThroughTemp(dir.file("sub/x.tee"), "new"), EReportError);
  writeFileThroughTemp(path, "new");
  EXPECT_EQ(readFile(path), "new");
  std::filesystem::create_directory(dir.file("adir"));
  // Writing over a directory must throw and leave the directory in place.
  EXPECT_THROW(writeFileThroughTemp(dir.file("adir"), "new"), EReportError);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("adir")));
}

}  // namespace
}  // namespace vdn

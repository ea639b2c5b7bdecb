// Report definitions: the section tree, section records and variables, the stored keys, the
// period events, texts, and plans stored by older versions.
#include <gtest/gtest.h>

#include "farmsystem/greport.h"

#include <fstream>
#include <sstream>

namespace vdn {
namespace {

// Directory of the stored data files; the version-0.22 plan near the end is read from it by path.
const std::string DATA = VDN_TEST_DATA;

// Reads the whole file in binary mode so the stored line endings reach the parser unchanged; a
// file that cannot be opened yields an empty string.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Lists section IDs in stored order (positions 1 to SectionCount). This is not tree order: after a
// move, the stored order and a parent's child order can differ.
std::vector<int> sectionOrder(const TGReport& r) {
  std::vector<int> ids;
  for (int n = 1; n <= r.SectionCount(); ++n) ids.push_back(r.getSectionID(n));
  return ids;
}

// Collects a parent's child IDs from place 1 until getChildSectionID returns 0, which marks the
// end. Parent 0 is the top level.
std::vector<int> children(const TGReport& r, int parent) {
  std::vector<int> ids;
  for (int n = 1; r.getChildSectionID(parent, n) != 0; ++n)
    ids.push_back(r.getChildSectionID(parent, n));
  return ids;
}

// Class positions are 1-based, up to getSectionValidClassCount.
std::vector<std::string> validClasses(const TGReport& r, int id) {
  std::vector<std::string> v;
  for (int n = 1; n <= r.getSectionValidClassCount(id); ++n)
    v.push_back(r.getSectionValidClass(id, n));
  return v;
}

TEST(ReportKeys, StoredKeysReadBackIgnoringCaseElseTheLastValue) {
  // Keys match without regard to case. Text that is not a key gives a fixed fallback: secFarmSys
  // for section kinds, median for aggregations, sd for transforms and secs for intervals.
  EXPECT_EQ(parseSectionType("Chart"), TSectionType::secChart);
  EXPECT_EQ(parseSectionType("SUMMARY_TABLE"), TSectionType::secSummary);
  EXPECT_EQ(parseSectionType("loop"), TSectionType::secLoop);
  // Near-misses such as a plural or a space in place of the underscore are not keys, so they take
  // the fallback like the empty string.
  for (const char* t : {"farm_system", "FARM_System", "", "charts", "Summary table"})
    EXPECT_EQ(parseSectionType(t), TSectionType::secFarmSys) << t;
  EXPECT_EQ(parseAggreg("MaXm"), TAggreg::maxm);
  EXPECT_EQ(parseAggreg("Maximum"), TAggreg::median);  // display names are not keys
  EXPECT_EQ(parseAggreg("countof"), TAggreg::countof);
  EXPECT_EQ(parseInterval("secs"), TInterval::secs);
  EXPECT_EQ(parseInterval(""), TInterval::secs);
  EXPECT_EQ(parseInterval("Months"), TInterval::months);
  EXPECT_EQ(parseTransform("LTAverage"), TTransform::ltAverage);
  EXPECT_EQ(parseTransform("sd"), TTransform::sd);
  // "Percentile" is not the stored key for pctile, so it falls back to sd.
  EXPECT_EQ(parseTransform("Percentile"), TTransform::sd);
  EXPECT_EQ(parseSeriesStyle("HorizBar"), TSeriesStyle::horizBar);
  EXPECT_EQ(parseSeriesStyle("box"), TSeriesStyle::box);
}

TEST(ReportKeys, EveryKeyWritesAndReadsBack) {
  // Each enum value from 0 to its COUNT minus one must survive key then parse. Keys differ from
  // enumerator names (sd is stored as "stddev", box as "boxplot") and from the display names in
  // the *Names arrays.
  for (int i = 0; i < TRANSFORM_COUNT; ++i)
    EXPECT_EQ(static_cast<int>(parseTransform(transformKey(static_cast<TTransform>(i)))), i);
  for (int i = 0; i < INTERVAL_COUNT; ++i)
    EXPECT_EQ(static_cast<int>(parseInterval(intervalKey(static_cast<TInterval>(i)))), i);
  for (int i = 0; i < AGGREG_COUNT; ++i)
    EXPECT_EQ(static_cast<int>(parseAggreg(aggregKey(static_cast<TAggreg>(i)))), i);
  for (int i = 0; i < SERIES_STYLE_COUNT; ++i)
    EXPECT_EQ(static_cast<int>(parseSeriesStyle(seriesStyleKey(static_cast<TSeriesStyle>(i)))), i);
  for (int i = 0; i < SECTION_TYPE_COUNT; ++i)
    EXPECT_EQ(static_cast<int>(parseSectionType(sectionKindKey(static_cast<TSectionType>(i)))), i);
  EXPECT_EQ(transformKey(TTransform::sd), "stddev");
  EXPECT_EQ(seriesStyleKey(TSeriesStyle::box), "boxplot");
  EXPECT_EQ(TransformNames[static_cast<int>(TTransform::sd)], "Long Term Std Dev");
  EXPECT_EQ(SeriesStyleNames[static_cast<int>(TSeriesStyle::horizBar)], "Horz bar");
  EXPECT_EQ(AggregNames[static_cast<int>(TAggreg::countof)], "Count of");
  EXPECT_EQ(IntervalNames[static_cast<int>(TInterval::mins)], "Minutes");
}

// The name functions the results side calls give the choice lists' names, and nothing for a
// value out of range (a number read from a file).
TEST(ReportKeys, DisplayNamesByFunctionAndOutOfRange) {
  for (int i = 0; i < TRANSFORM_COUNT; ++i)
    EXPECT_EQ(transformName(static_cast<TTransform>(i)), TransformNames[i]);
  for (int i = 0; i < INTERVAL_COUNT; ++i)
    EXPECT_EQ(intervalName(static_cast<TInterval>(i)), IntervalNames[i]);
  for (int i = 0; i < AGGREG_COUNT; ++i)
    EXPECT_EQ(aggregName(static_cast<TAggreg>(i)), AggregNames[i]);
  EXPECT_EQ(transformName(TTransform::avOver), "Average Over");
  EXPECT_EQ(intervalName(TInterval::secs), "Seconds");
  EXPECT_EQ(aggregName(TAggreg::median), "Median");
  // -1 and 99 stand for numbers read from a file that fall outside the enum; every name function
  // returns an empty string for them.
  for (int bad : {-1, 99}) {
    EXPECT_TRUE(transformName(static_cast<TTransform>(bad)).empty()) << bad;
    EXPECT_TRUE(intervalName(static_cast<TInterval>(bad)).empty()) << bad;
    EXPECT_TRUE(aggregName(static_cast<TAggreg>(bad)).empty()) << bad;
  }
}

TEST(ReportEvents, NamesAndIdsBothWays) {
  struct {
    int id;
    const char* name;
  } cases[] = {{1, "Start"},
               {3, "Shearing"},
               {17, "Shear wethers"},
               {10, "Shearing young"},
               {9, "CFA main mob sale"},
               {18, "CFA wether sale"},
               {13, "Sale start yng male"},
               {16, "Financial yr end"}};
  // IDs are not contiguous in this table. 17 and 18 sit beside 3 and 9, so each pair is checked in
  // both directions.
  for (const auto& c : cases) {
    EXPECT_EQ(TGReport::eventName(c.id), c.name);
    EXPECT_EQ(TGReport::eventID(c.name), c.id);
  }
  // eventID ignores case. Both "None" and an unknown name give 0, and eventName gives "None" for 0
  // and for an unknown ID.
  EXPECT_EQ(TGReport::eventID("shearing"), 3);
  EXPECT_EQ(TGReport::eventID("FINANCIAL YR START"), 15);
  EXPECT_EQ(TGReport::eventID("None"), 0);
  EXPECT_EQ(TGReport::eventID("Lambing"), 0);
  EXPECT_EQ(TGReport::eventName(99), "None");
  EXPECT_EQ(TGReport::eventName(0), "None");
}

TEST(ReportTree, NewReportAndSectionIdsWithTheirDates) {
  TGReport r;
  EXPECT_EQ(r.ItemCode(), 0);
  EXPECT_EQ(r.ObjectType(), "report");
  EXPECT_EQ(r.Filename(), "output.html");
  EXPECT_EQ(r.Title(), "New Report");
  EXPECT_TRUE(r.UseFrames());
  EXPECT_EQ(r.SectionCount(), 0);
  // IDs count up from 1 whatever the kind or parent; parent 0 means top level.
  EXPECT_EQ(r.addDisplaySection(TSectionType::secChart, 0), 1);
  EXPECT_EQ(r.addDisplaySection(TSectionType::secLoop, 0), 2);
  EXPECT_EQ(r.addDisplaySection(TSectionType::secText, 2), 3);
  EXPECT_EQ(sectionOrder(r), (std::vector<int>{1, 2, 3}));
  // The chart and text records land in "displaysections" and the loop in "controlsections", so the
  // two counts are 2 and 1.
  EXPECT_EQ(r.field("displaysections")->memberCount(), 2);
  EXPECT_EQ(r.field("controlsections")->memberCount(), 1);
  // The top-level chart gets start 257 and finish 3103, while section 3 (text, under the loop)
  // gets 0 for both.
  EXPECT_EQ(r.getSectionStr(1, "start_date"), "257");
  EXPECT_EQ(r.getSectionStr(1, "finish_date"), "3103");
  EXPECT_EQ(r.getSectionStr(3, "start_date"), "0");
  EXPECT_EQ(r.getSectionStr(3, "finish_date"), "0");
  EXPECT_EQ(r.getSectionType(2), TSectionType::secLoop);
  EXPECT_EQ(r.getSectionStr(3, "section_kind"), "text");
  EXPECT_EQ(r.getSectionParentID(3), 2);
  // An unknown ID reports parent -1, unlike the 0 used for the top level.
  EXPECT_EQ(r.getSectionParentID(99), -1);
  EXPECT_EQ(r.getSectionVarCount(1), 0);
  // A new section starts empty even when an earlier one was filled in.
  r.setSectionTitle(1, "Wool");
  r.setSectionVarCount(1, 2);
  r.setSectionVarTitle(1, 1, "Fibre");
  // The new ID is 4, one past the largest. Its title and variables are not carried over from
  // section 1.
  int id = r.addDisplaySection(TSectionType::secChart, 0);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(r.getSectionTitle(id), "");
  EXPECT_EQ(r.getSectionVarCount(id), 0);
  r.setSectionVarCount(id, 1);
  EXPECT_EQ(r.getSectionVarStr(id, 1, "title"), "");
  // Deleting the largest ID lets the next section take it again.
  r.delDisplaySection(id);
  EXPECT_EQ(r.addDisplaySection(TSectionType::secTable, 0), 4);
}

TEST(ReportTree, DeleteTakesTheWholeSubtreeAndLeavesSiblings) {
  TGReport r;
  // Tree: a holds b (which holds c) and d; e and f are top-level siblings after a.
  int a = r.addDisplaySection(TSectionType::secLoop, 0);   // 1
  int b = r.addDisplaySection(TSectionType::secLoop, a);   // 2
  int c = r.addDisplaySection(TSectionType::secChart, b);  // 3
  int d = r.addDisplaySection(TSectionType::secText, a);   // 4
  int e = r.addDisplaySection(TSectionType::secTable, 0);  // 5
  int f = r.addDisplaySection(TSectionType::secText, 0);   // 6
  // Deleting a removes its descendants b, c and d too, from both the stored order and the
  // top-level child list.
  r.delDisplaySection(a);
  EXPECT_EQ(sectionOrder(r), (std::vector<int>{e, f}));
  EXPECT_EQ(children(r, 0), (std::vector<int>{e, f}));
  for (int gone : {a, b, c, d}) EXPECT_EQ(r.getReportSection(gone), nullptr) << gone;
  // Only the table and the text remain as display records, and both loops are gone from the
  // control records.
  EXPECT_EQ(r.field("displaysections")->memberCount(), 2);
  EXPECT_EQ(r.field("controlsections")->memberCount(), 0);
  // An ID that does not exist is ignored.
  r.delDisplaySection(42);  // nothing
  EXPECT_EQ(r.SectionCount(), 2);
}

TEST(ReportTree, DamagedParentLinksNeitherHangNorCrash) {
  TGReport r;
  int a = r.addDisplaySection(TSectionType::secLoop, 0);
  int b = r.addDisplaySection(TSectionType::secLoop, a);
  // setSectionParentID accepts a cycle without complaint, so the tree walks below must stop on
  // their own.
  r.setSectionParentID(a, b);  // a and b are each other's parent
  int c = r.addDisplaySection(TSectionType::secText, 0);
  r.setSectionName(c, "Self");
  r.setSectionParentID(c, c);  // and c its own
  std::string text = r.description();
  // The outline still finishes and counts all three sections.
  EXPECT_NE(text.find("Report Sections: 3"), std::string::npos);
  // Deleting a also removes b, which is reachable through the cycle.
  r.delDisplaySection(a);
  EXPECT_EQ(r.getReportSection(a), nullptr);
  EXPECT_EQ(r.getReportSection(b), nullptr);
  r.delDisplaySection(c);
  EXPECT_EQ(r.SectionCount(), 0);
}

TEST(ReportTree, MoveWithinAParentAndToAnother) {
  TGReport r;
  int p = r.addDisplaySection(TSectionType::secLoop, 0);
  int x = r.addDisplaySection(TSectionType::secChart, p);
  int other = r.addDisplaySection(TSectionType::secText, 0);
  int y = r.addDisplaySection(TSectionType::secChart, p);
  int z = r.addDisplaySection(TSectionType::secChart, p);
  ASSERT_EQ(children(r, p), (std::vector<int>{x, y, z}));
  // getItemSubIndex is the 1-based place among the section's siblings.
  EXPECT_EQ(r.getItemSubIndex(z), 3);
  // moveSection returns the new place. Moving z to place 1 pushes x and y down one.
  EXPECT_EQ(r.moveSection(z, p, 1), 1);
  EXPECT_EQ(children(r, p), (std::vector<int>{z, x, y}));
  // Only the IDs in the parent's places change; the other section keeps its place.
  EXPECT_EQ(sectionOrder(r), (std::vector<int>{p, z, other, x, y}));
  // Place 0 returns 0 and leaves the order alone.
  EXPECT_EQ(r.moveSection(y, p, 0), 0);
  EXPECT_EQ(children(r, p), (std::vector<int>{z, x, y}));
  // Place 3 is the last of three, which restores x, y, z.
  r.moveSection(z, p, 3);
  EXPECT_EQ(children(r, p), (std::vector<int>{x, y, z}));
  // To the top level, first place.
  r.moveSection(y, 0, 1);
  EXPECT_EQ(r.getSectionParentID(y), 0);
  // Moving y re-parents it, puts it first among the top-level sections and removes it from p's
  // children.
  EXPECT_EQ(children(r, 0), (std::vector<int>{y, p, other}));
  EXPECT_EQ(children(r, p), (std::vector<int>{x, z}));
}

TEST(ReportTree, InsertCopiesASectionBeforeAnother) {
  TGReport src;
  int s = src.addDisplaySection(TSectionType::secTable, 0);
  src.setSectionTitle(s, "Weights");
  src.setSectionInterval(s, TInterval::months);
  src.setSectionVarCount(s, 1);
  src.setSectionVarName(s, 1, "weight");
  int sChild = src.addDisplaySection(TSectionType::secText, s);

  TGReport r;
  int p = r.addDisplaySection(TSectionType::secLoop, 0);
  int a = r.addDisplaySection(TSectionType::secChart, p);
  int b = r.addDisplaySection(TSectionType::secChart, p);
  int c = r.addDisplaySection(TSectionType::secChart, p);
  // The arguments are the source report, the source section, the new parent and the sibling to
  // insert before. The copy gets the next free ID, 5, and takes the source's title, interval,
  // variables and kind.
  int n = r.insertReportSection(src, s, p, b);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(children(r, p), (std::vector<int>{a, n, b, c}));
  EXPECT_EQ(r.getSectionParentID(n), p);
  EXPECT_EQ(r.getSectionTitle(n), "Weights");
  EXPECT_EQ(r.getSectionInterval(n), TInterval::months);
  EXPECT_EQ(r.getSectionVarStr(n, 1, "name"), "weight");
  EXPECT_EQ(r.getSectionType(n), TSectionType::secTable);
  EXPECT_EQ(r.SectionCount(), 5);  // the source's child is not copied
  (void)sChild;
  // Without a place it goes last; a section the source lacks adds nothing.
  int last = r.insertReportSection(src, s, p, 0);
  EXPECT_EQ(children(r, p).back(), last);
  // A source ID that is missing returns 0 and adds nothing, so the count stays at 6.
  EXPECT_EQ(r.insertReportSection(src, 77, p, 0), 0);
  EXPECT_EQ(r.SectionCount(), 6);
}

TEST(ReportSections, LoopSectionsHaveNoVariablesAndMissingSectionsGiveDefaults) {
  TGReport r;
  int loop = r.addDisplaySection(TSectionType::secLoop, 0);
  EXPECT_EQ(r.getSectionVarCount(loop), 0);
  // Setting a variable count on a loop has no effect, and no variable can be fetched.
  r.setSectionVarCount(loop, 3);
  EXPECT_EQ(r.getSectionVar(loop, 1), nullptr);
  // A display record marked as a loop (a hand-edited file) holds variables but has none.
  int marked = r.addDisplaySection(TSectionType::secChart, 0);
  r.setSectionVarCount(marked, 2);
  // Kind text is read without regard to case, so "LOOP" makes the record count as a loop. The two
  // stored variables stay in the record but are hidden from the getters.
  r.setSectionStr(marked, "section_kind", "LOOP");
  EXPECT_EQ(r.getReportSection(marked)->getFieldByName("variables")->memberCount(), 2);
  EXPECT_EQ(r.getSectionVarCount(marked), 0);
  EXPECT_EQ(r.getSectionVar(marked, 1), nullptr);
  // Section 50 does not exist, so each getter returns its default: provinces-all and date-time
  // true, grid false, kind secFarmSys, no variables, variable ID -1 and percentile 0.
  EXPECT_TRUE(r.getSectionProvAll(50));
  EXPECT_TRUE(r.getSectionDateTime(50));
  EXPECT_FALSE(r.getSectionShowGrid(50));
  EXPECT_EQ(r.getSectionType(50), TSectionType::secFarmSys);
  EXPECT_EQ(r.getSectionVarCount(50), 0);
  EXPECT_EQ(r.getSectionVarID(50, 1), -1);
  EXPECT_EQ(r.getSectionPctile(50, 1), 0.0);
  r.setSectionTitle(50, "nothing");  // no effect, no error
  int chart = r.addDisplaySection(TSectionType::secChart, 0);
  // A negative count is clamped to 0.
  r.setSectionVarCount(chart, -1);
  EXPECT_EQ(r.getSectionVarCount(chart), 0);
  r.setSectionVarCount(chart, 2);
  EXPECT_EQ(r.getSectionVarCount(chart), 2);
  // A variable index past the count gives -1, the same as a missing section.
  EXPECT_EQ(r.getSectionVarID(chart, 3), -1);
  r.setSectionVarID(chart, 2, 246);
  EXPECT_EQ(r.getSectionVarID(chart, 2), 246);
  TReportSection sect;
  // The record-filling form reports a missing section by returning false.
  EXPECT_FALSE(r.getReportSection(50, sect));
}

TEST(ReportSections, RecordReadIntoTheEngineForm) {
  TGReport r;
  int id = r.addDisplaySection(TSectionType::secSummary, 0);
  r.setSectionName(id, "Sum");
  r.setSectionTransform(id, TTransform::pctile);
  r.setSectionInterval(id, TInterval::days);
  r.setSectionIntervalCount(id, 7);
  r.setSectionShowGrid(id, true);
  r.setSectionMatchScale(id, true);
  r.setSectionStartEvent(id, 4);
  // Offset codes are stored and returned as given.
  r.setSectionStartOffset(id, -100002);
  r.setSectionFinishEvent(id, 8);
  r.setSectionFinishOffset(id, 3000);
  // Seven percentiles are stored, but the record's array takes only the first five (10 to 50).
  r.setSectionPctileCount(id, 7);
  for (int n = 1; n <= 7; ++n) r.setSectionPctile(id, n, n * 10.0);
  // An index past the stored count is ignored when setting and reads as 0.
  r.setSectionPctile(id, 8, 99.0);  // beyond the count: nothing
  EXPECT_EQ(r.getSectionPctile(id, 8), 0.0);
  // "bogus" is dropped. Lower-case "ewe & wether" is kept as written, and the tenth entry ("Ewe"
  // again) does not fit once eight valid names fill the record.
  const char* classes[] = {"Ewe",      "bogus", "ewe & wether", "Steer",    "Wether",
                           "Beef Cow", "Lambs", "Hay Cutting",  "Ungrazed", "Ewe"};
  r.setSectionValidClassCount(id, 10);
  for (int n = 1; n <= 10; ++n) r.setSectionValidClass(id, n, classes[n - 1]);

  TReportSection s;
  // Fields are pre-filled so the checks show which ones the call overwrites: every class slot is
  // replaced here, and rightAxis is left as set.
  s.rightAxis = true;
  s.validClasses.fill("caller");
  ASSERT_TRUE(r.getReportSection(id, s));
  EXPECT_EQ(s.id, id);
  EXPECT_EQ(s.name, "Sum");
  EXPECT_EQ(s.section_kind, TSectionType::secSummary);
  EXPECT_EQ(s.transform, TTransform::pctile);
  EXPECT_EQ(s.interval, TInterval::days);
  EXPECT_EQ(s.intervalCount, 7);
  EXPECT_TRUE(s.gridLines);
  // Vertical grid lines stay false because only show_grid was set.
  EXPECT_FALSE(s.gridVertLines);
  EXPECT_TRUE(s.matchScale);
  EXPECT_EQ(s.startEvent, 4);
  EXPECT_EQ(s.startOffsetCode, -100002);
  EXPECT_EQ(s.finishEvent, 8);
  EXPECT_EQ(s.finishOffsetCode, 3000);
  EXPECT_EQ(s.pctileArray, (TPercentileArray{10, 20, 30, 40, 50}));
  // "bogus" is skipped and only eight are kept, as written.
  std::array<std::string, 8> want = {"Ewe",      "ewe & wether", "Steer",       "Wether",
                                     "Beef Cow", "Lambs",        "Hay Cutting", "Ungrazed"};
  EXPECT_EQ(s.validClasses, want);
  EXPECT_TRUE(s.rightAxis);  // not the section's to set

  // A loop section leaves the caller's event fields alone.
  int loop = r.addDisplaySection(TSectionType::secLoop, 0);
  TReportSection l;
  l.startEvent = 9;
  l.finishOffsetCode = 5;
  l.validClasses[1] = "kept";
  r.setSectionValidClassCount(loop, 1);
  r.setSectionValidClass(loop, 1, "Steer");
  ASSERT_TRUE(r.getReportSection(loop, l));
  EXPECT_EQ(l.section_kind, TSectionType::secLoop);
  EXPECT_EQ(l.startEvent, 9);
  EXPECT_EQ(l.finishOffsetCode, 5);
  EXPECT_EQ(l.validClasses[0], "Steer");
  EXPECT_EQ(l.validClasses[1], "kept");
}

TEST(ReportSections, VariablesWithColoursAndExpressions) {
  TGReport r;
  int id = r.addDisplaySection(TSectionType::secChart, 0);
  r.setSectionName(id, "Growth");
  r.setSectionVarCount(id, 3);
  r.setSectionVarName(id, 1, "weight");
  r.setSectionVarTitle(id, 1, "Live weight");
  r.setSectionVarID(id, 1, 12);
  r.setSectionVarSubfield(id, 1, 2);
  r.setSectionVarDecPl(id, 1, 1);
  r.setSectionVarSelect(id, 1, true);
  r.setSectionVarRightAxis(id, 1, true);
  r.setSectionVarAggreg(id, 1, TAggreg::maxm);
  r.setSectionVarSeriesStyle(id, 1, TSeriesStyle::horizBar);
  // Colours are stored as text. A named colour is saved by its name ("clNavy"); any other is saved
  // as "$00" followed by blue, green and red in hex, so RGB 1, 2, 3 becomes "$00030201".
  r.setSectionVarColour(id, 1, colourFromRGB(0, 0, 128));
  r.setSectionVarUnits(id, 1, "kg");
  r.setSectionVarColour(id, 2, colourFromRGB(1, 2, 3));
  // Variable 3's expression and its two variable names are set through the stored fields directly;
  // expr_vars members are 1-based.
  TTypedValue* v3 = r.getSectionVar(id, 3);
  v3->getFieldByName("expr")->setValue("a + b");
  TTypedValue* ev = v3->getFieldByName("expr_vars");
  ev->setElementCount(2);
  ev->getMember(1)->setValue("a");
  ev->getMember(2)->setValue("b");
  EXPECT_EQ(r.getSectionVarStr(id, 1, "colour"), "clNavy");
  EXPECT_EQ(r.getSectionVarStr(id, 2, "colour"), "$00030201");
  EXPECT_EQ(r.getSectionVarStr(id, 1, "aggreg"), "maxm");
  EXPECT_EQ(r.getSectionVarStr(id, 1, "series_style"), "horizbar");

  // The engine list is 0-based, so cols[0] is variable 1.
  const TFieldColList& cols = r.getReportSectionVars(id);
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0].fieldIndex, 12);
  EXPECT_EQ(cols[0].subfieldIndex, 2);
  EXPECT_EQ(cols[0].fieldName, "weight");
  EXPECT_EQ(cols[0].fieldTitle, "Live weight");
  EXPECT_EQ(cols[0].decplaces, 1);
  EXPECT_TRUE(cols[0].fieldSelect);
  EXPECT_TRUE(cols[0].rightAxis);
  EXPECT_EQ(cols[0].aggreg, TAggreg::maxm);
  EXPECT_EQ(cols[0].seriesStyle, TSeriesStyle::horizBar);
  EXPECT_EQ(cols[0].seriesColour, clNavy);
  EXPECT_EQ(cols[0].units, "kg");
  EXPECT_EQ(cols[1].seriesColour, colourFromRGB(1, 2, 3));
  // Variable 3 had neither colour nor aggregation text, so it gets clBlack and median.
  EXPECT_EQ(cols[2].seriesColour, clBlack);    // no colour text
  EXPECT_EQ(cols[2].aggreg, TAggreg::median);  // empty aggregation text
  EXPECT_EQ(cols[2].fieldExpr, "a + b");
  EXPECT_EQ(cols[2].exprVars, (std::vector<std::string>{"a", "b"}));

  // Copying the variables to another section; then a colour text that cannot be read.
  int other = r.addDisplaySection(TSectionType::secTable, 0);
  // The copy gives the target the same variable count and contents.
  r.copyReportSectionVars(id, other);
  EXPECT_EQ(r.getSectionVarCount(other), 3);
  EXPECT_EQ(r.getSectionVarStr(other, 1, "title"), "Live weight");
  // Colour text that is neither a name nor "$" hex makes getReportSectionVars throw. The message
  // quotes the text and names the variable number and the section's name.
  r.getSectionVar(id, 2)->getFieldByName("colour")->setValue("purplish");
  try {
    r.getReportSectionVars(id);
    ADD_FAILURE() << "no error";
  } catch (const FarmSystemError& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("\"purplish\""), std::string::npos) << m;
    EXPECT_NE(m.find("variable 2"), std::string::npos) << m;
    EXPECT_NE(m.find("Growth"), std::string::npos) << m;
  }
  // A missing section gives an empty list rather than an error.
  EXPECT_TRUE(r.getReportSectionVars(99).empty());
}

TEST(ReportSections, CleanupDropsRecordsNotInTheList) {
  TGReport r;
  int a = r.addDisplaySection(TSectionType::secChart, 0);
  int b = r.addDisplaySection(TSectionType::secLoop, 0);
  // "sectionlist" holds the IDs that count as live; here it is cut to just section a.
  TTypedValue* list = r.field("sectionlist");
  list->setElementCount(0);
  list->setElementCount(1);
  list->getMember(1)->setValue(a);
  // cleanup deletes each record whose ID is not in the list and returns how many went, so a second
  // call returns 0.
  EXPECT_EQ(r.cleanup(), 1);
  EXPECT_EQ(r.getReportSection(b), nullptr);
  EXPECT_NE(r.getReportSection(a), nullptr);
  EXPECT_EQ(r.cleanup(), 0);
}

// name "Plan", a one-character description, four sections two levels deep
TGReport& fillTextPlan(TGReport& r) {
  r.setName("Plan");
  r.setDescr("X");
  r.setTitle("Annual");
  // Wool is top level, Intro sits under the Farms loop and Deep under Intro, giving outline depths
  // 0, 0, 1 and 2.
  int wool = r.addDisplaySection(TSectionType::secChart, 0);
  int farms = r.addDisplaySection(TSectionType::secLoop, 0);
  int intro = r.addDisplaySection(TSectionType::secText, farms);
  int deep = r.addDisplaySection(TSectionType::secChart, intro);
  r.setSectionName(wool, "Wool");
  r.setSectionName(farms, "Farms");
  r.setSectionName(intro, "Intro");
  r.setSectionName(deep, "Deep");
  // The ampersand checks HTML escaping in asHTML.
  r.setSectionTitle(wool, "Wool & wood");
  r.setSectionTitle(farms, "Farms");
  r.setSectionTitle(intro, "Intro");
  r.setSectionTitle(deep, "Deep");
  return r;
}

TEST(ReportTexts, DescriptionOutlinesTheSections) {
  TGReport r;
  fillTextPlan(r);
  // Lines end in CR LF. The one-character description "X" produces no Description line. Sections
  // are outlined by name, each with "+" and two spaces of indent per level.
  EXPECT_EQ(r.description(),
            "Report: Plan\r\n\r\nTitle : Annual\r\nReport Sections: 4\r\n+Wool\r\n+Farms\r\n  "
            "+Intro\r\n    +Deep\r\n");
  // With "Yearly" a Description line appears between the name and the blank line.
  r.setDescr("Yearly");
  EXPECT_EQ(
      r.description().rfind("Report: Plan\r\nDescription: Yearly\r\n\r\nTitle : Annual\r\n", 0),
      0u);
}

TEST(ReportTexts, HtmlListsTwoLevelsEscaped) {
  TGReport r;
  fillTextPlan(r);
  // Rows use a bare CR inside and CR LF between. Unlike the outline, the Description row is shown
  // for "X". The list uses escaped titles and stops at two levels, so Deep is absent even though
  // the element count is 4.
  EXPECT_EQ(r.asHTML(true),
            "<table>\r\n<caption><b>Report: Plan</b></caption>\r\n<tbody>\r\n"
            "<tr>\r<th class=\"row\">Description</th>\r<td>X</td>\r</tr>\r\n"
            "<tr>\r<th class=\"row\">Title</th>\r<td>Annual</td>\r</tr>\r\n"
            "<tr>\r<th class=\"row\">No. report elements</th>\r<td>4</td>\r</tr>\r\n"
            "</tbody>\r\n</table>\r\n<ul>\r\n<li>Wool &amp; wood</li>\r\n<li>Farms</li>\r\n"
            "<ul>\r\n<li>Intro</li>\r\n</ul>\r\n</ul>\r\n");
  TGReport named;
  named.setName("Report");
  // asHTML(false) also starts with the captioned table.
  EXPECT_EQ(named.asHTML(false).rfind("<table>\r\n<caption><b>Report</b></caption>\r\n", 0), 0u);
  // With Empty set, only the "not initialised" line is produced.
  named.Empty = true;
  EXPECT_EQ(named.asHTML(false), "<b>Report</b> not initialised.");
}

TEST(ReportFiles, ObjectXmlRoundTripKeepsSectionsAndColours) {
  TGReport r;
  fillTextPlan(r);
  // Place 1 under the top level is the Wool chart.
  int chart = r.getChildSectionID(0, 1);
  r.setSectionVarCount(chart, 2);
  r.setSectionVarColour(chart, 1, clMoneyGreen);
  r.setSectionVarColour(chart, 2, colourFromRGB(0x12, 0x34, 0x56));
  r.setSectionShowGrid(chart, true);
  r.setSectionShowVGrid(chart, true);
  r.setSectionAggCaption(chart, true);
  r.setSectionValidClassCount(chart, 1);
  r.setSectionValidClass(chart, 1, "Ewe");
  TGReport back;
  back.loadFromXML(r.saveToXML(true));
  // A file written now reads back as version 0.27.
  EXPECT_EQ(back.ParsedVersion(), 0.27);
  EXPECT_EQ(back.saveToXML(false), r.saveToXML(false));
  EXPECT_EQ(back.description(), r.description());
  EXPECT_EQ(back.getSectionVarStr(chart, 1, "colour"), "clMoneyGreen");
  // RGB 0x12, 0x34, 0x56 is saved in blue, green, red order as "$00563412".
  EXPECT_EQ(back.getSectionVarStr(chart, 2, "colour"), "$00563412");
  EXPECT_EQ(back.getReportSectionVars(chart)[1].seriesColour, colourFromRGB(0x12, 0x34, 0x56));
  // The current version applies no upgrade: no class is added, nothing is split.
  EXPECT_EQ(validClasses(back, chart), (std::vector<std::string>{"Ewe"}));
}

TEST(ReportFiles, PlanStoredByVersion022GainsEveryUpgradeOnce) {
  TGReport r;
  r.loadFromXML(readText(DATA + "/report_v022.xml"));
  EXPECT_EQ(r.Name(), "Old plan");
  EXPECT_EQ(r.Title(), "Wool and weights");
  EXPECT_EQ(sectionOrder(r), (std::vector<int>{1, 2, 3, 4}));
  // Section 3 sits under loop 2, so the top level lists 1, 2 and 4.
  EXPECT_EQ(children(r, 0), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(children(r, 2), (std::vector<int>{3}));

  // Section 1: 246/3 and 246/2 split into female and male variables in navy; 100/1 stays.
  ASSERT_EQ(r.getSectionVarCount(1), 5);
  struct Var {
    int id, subfield;
    const char* title;
    const char* colour;
  } wool[] = {{246, 3, "Fleece fibre diam (Mature female)", "clRed"},
              {246, 2, "Fleece fibre diam (1-2 y.o. female)", "$00123456"},
              {100, 1, "Other", "clBlue"},
              {246, 6, "Fleece fibre diam (Mature male)", "clNavy"},
              {246, 5, "Fleece fibre diam (1-2 y.o. male)", "clNavy"}};
  for (int j = 1; j <= 5; ++j) {
    SCOPED_TRACE(j);
    const Var& w = wool[j - 1];
    EXPECT_EQ(r.getSectionVarID(1, j), w.id);
    EXPECT_EQ(r.getSectionVarSubfield(1, j), w.subfield);
    EXPECT_EQ(r.getSectionVarStr(1, j, "title"), w.title);
    EXPECT_EQ(r.getSectionVarStr(1, j, "colour"), w.colour);
    EXPECT_EQ(r.getSectionVarStr(1, j, "rightaxis"), "false");
    EXPECT_EQ(r.getSectionVarStr(1, j, "units"), "kg");  // the rest of the copy
  }
  // Section 3's split copies the name "weight" along with the rest, and gives the male copy
  // subfield 6.
  ASSERT_EQ(r.getSectionVarCount(3), 2);
  EXPECT_EQ(r.getSectionVarStr(3, 1, "title"), "Female mature");
  EXPECT_EQ(r.getSectionVarStr(3, 2, "title"), "Male mature");
  EXPECT_EQ(r.getSectionVarSubfield(3, 2), 6);
  EXPECT_EQ(r.getSectionVarStr(3, 2, "name"), "weight");

  // Every display section gains "agg_caption" true and "show_vgrid" from "show_grid".
  for (int id : {1, 3, 4}) EXPECT_TRUE(r.getSectionBool(id, "agg_caption", false)) << id;
  EXPECT_TRUE(r.getSectionBool(1, "show_vgrid", false));
  // show_vgrid is copied from a false show_grid. The fallback of true shows a stored false rather
  // than a missing field.
  EXPECT_FALSE(r.getSectionBool(3, "show_vgrid", true));
  EXPECT_FALSE(r.getSectionBool(4, "show_vgrid", true));
  // The fields after the added ones still line up.
  EXPECT_TRUE(r.getSectionBool(1, "zero_yorigin", false));
  TReportSection s;
  ASSERT_TRUE(r.getReportSection(1, s));
  // Event, offset and percentile fields read back correctly after the added fields.
  EXPECT_EQ(s.startEvent, 4);
  EXPECT_EQ(s.finishOffsetCode, -2000);
  EXPECT_EQ(s.pctileArray[2], 90.0);

  // Enterprise classes: each addition once, exact names only.
  EXPECT_EQ(validClasses(r, 1), (std::vector<std::string>{"Ewe", "Ewe & Wether"}));
  EXPECT_EQ(validClasses(r, 2),
            (std::vector<std::string>{"Ewe", "Hay Cutting", "Ungrazed", "Ewe & Wether"}));
  EXPECT_EQ(validClasses(r, 3),
            (std::vector<std::string>{"Ewe", "Hay Cutting", "Ewe & Wether", "Ungrazed"}));
  EXPECT_EQ(validClasses(r, 4), (std::vector<std::string>{"ewe", "Lambs"}));
  ASSERT_TRUE(r.getReportSection(4, s));
  EXPECT_EQ(s.validClasses[0], "ewe");
  EXPECT_EQ(s.validClasses[1], "Lambs");

  // Saved now and read again, nothing changes any more.
  TGReport again;
  // Reloading the upgraded plan as saved now produces an identical save, so no upgrade runs a
  // second time.
  again.loadFromXML(r.saveToXML(false));
  EXPECT_EQ(again.saveToXML(false), r.saveToXML(false));
}

}  // namespace
}  // namespace vdn

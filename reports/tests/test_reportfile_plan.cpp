// A farm-system report definition read through the plan the analysis uses.
#include <gtest/gtest.h>

#include <memory>

#include "core/colours.h"
#include "core/stddate.h"
#include "farmsystem/greport.h"
#include "reports/defs.h"

namespace vdn {

namespace testplan {
// Defined in the fixture file, where each call makes a new definition, so the two tests share no
// state.
std::shared_ptr<TGReport> makeSamplePlan();
}

namespace {

TEST(FarmReportPlan, SettingsAndSectionTree) {
  std::shared_ptr<TGReport> def = testplan::makeSamplePlan();
  // The definition is read only through the const plan view. `def` must outlive `plan`, because
  // the reference points into the object that `def` holds.
  const TReportPlan& plan = *def;
  EXPECT_EQ(plan.Name(), "Sample plan");
  EXPECT_EQ(plan.Title(), "Pasture growth");
  EXPECT_EQ(plan.Filename(), "growth.html");
  EXPECT_FALSE(plan.UseFrames());
  // Sections numbered 1 up in the order they were added: text, loop, chart and table in the loop.
  EXPECT_EQ(plan.getChildSectionID(0, 1), 1);
  EXPECT_EQ(plan.getChildSectionID(0, 2), 2);
  // The top level has just the text and loop sections, so asking for a third child gives 0.
  EXPECT_EQ(plan.getChildSectionID(0, 3), 0);
  // Section 2 is the loop: the chart (3) and the table (4) are its first and second children.
  EXPECT_EQ(plan.getChildSectionID(2, 1), 3);
  EXPECT_EQ(plan.getChildSectionID(2, 2), 4);
  EXPECT_EQ(plan.getChildSectionID(2, 3), 0);
  // Only the chart had its match-scale setting turned on; the table keeps the setting it was
  // created with.
  EXPECT_TRUE(plan.getSectionMatchScale(3));
  EXPECT_FALSE(plan.getSectionMatchScale(4));

  // One record is reused for every lookup below.
  TReportSection s;
  ASSERT_TRUE(plan.getReportSection(1, s));
  EXPECT_EQ(s.section_kind, TSectionType::secText);
  EXPECT_EQ(s.name, "Intro");
  EXPECT_EQ(s.text, "<p>hello</p>");
  ASSERT_TRUE(plan.getReportSection(2, s));
  EXPECT_EQ(s.section_kind, TSectionType::secLoop);
  // No section was ever given ID 9, so the lookup reports failure.
  EXPECT_FALSE(plan.getReportSection(9, s));
}

TEST(FarmReportPlan, ChartRecordAndVariables) {
  std::shared_ptr<TGReport> def = testplan::makeSamplePlan();
  const TReportPlan& plan = *def;
  TReportSection s;
  ASSERT_TRUE(plan.getReportSection(3, s));
  EXPECT_EQ(s.id, 3);
  EXPECT_EQ(s.section_kind, TSectionType::secChart);
  EXPECT_EQ(s.name, "Growth");
  EXPECT_EQ(s.title, "Growth rate");
  // Dates are compared as packed values, exactly as the fixture stored them.
  EXPECT_EQ(s.start, packDate(1, 7, 0));
  EXPECT_EQ(s.finish, packDate(30, 6, 0));
  EXPECT_EQ(s.transform, TTransform::ltAverage);
  EXPECT_EQ(s.interval, TInterval::months);
  EXPECT_EQ(s.intervalCount, 2);
  EXPECT_TRUE(s.dateTimeSequence);
  EXPECT_TRUE(s.zeroYOrigin);
  EXPECT_EQ(s.height, 200);
  EXPECT_EQ(s.width, 450);
  // The setters placed the classes at positions 1 and 2, which read back here at indices 0 and 1;
  // the slot after the last class set is empty.
  EXPECT_EQ(s.validClasses[0], "Ewe");
  EXPECT_EQ(s.validClasses[1], "Steer");
  EXPECT_EQ(s.validClasses[2], "");

  // Variables are numbered 1 up in the setters, but the returned vector is indexed from 0.
  const std::vector<TFieldCol> vars = plan.getReportSectionVars(3);
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0].fieldIndex, 14);
  EXPECT_EQ(vars[0].fieldName, "growth");
  EXPECT_EQ(vars[0].fieldTitle, "Growth");
  EXPECT_EQ(vars[0].units, "kg/ha/d");
  EXPECT_EQ(vars[0].decplaces, 2);
  EXPECT_TRUE(vars[0].fieldSelect);
  EXPECT_EQ(vars[0].seriesColour, clNavy);
  EXPECT_EQ(vars[0].seriesStyle, TSeriesStyle::bar);
  EXPECT_EQ(vars[0].aggreg, TAggreg::average);
  EXPECT_FALSE(vars[0].rightAxis);
  // The fixture's ID of -2 reads back as EXPRESSION_FIELD_INDEX, and the field name then carries
  // the expression text.
  EXPECT_EQ(vars[1].fieldIndex, EXPRESSION_FIELD_INDEX);
  EXPECT_EQ(vars[1].fieldName, "growth * 2");
  // colourFromRGB(0x12, 0x34, 0x56) packs red into the low byte and blue into the third byte,
  // giving 0x00563412.
  EXPECT_EQ(vars[1].seriesColour, 0x00563412u);
  EXPECT_TRUE(vars[1].rightAxis);
  EXPECT_TRUE(plan.getReportSectionVars(2).empty());  // a loop has no variables
}

}  // namespace
}  // namespace vdn

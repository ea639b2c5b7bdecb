/*
 * Tests TProviderSettings, the field and heading list behind a report. It covers the defaults
 * addField sets, one-based lookup by position and lookup by id, and how unused percentiles are
 * filled. It checks how header groups nest and how many columns each spans, including groups whose
 * parents loop. It also checks that expression fields parse when added and that each copy
 * evaluates over its own values.
 */
#include "reports/providerinfo.h"

#include <gtest/gtest.h>

#include "rules/expression.h"

namespace vdn {
namespace {

TEST(ProviderInfo, AddFieldDefaults) {
  TProviderSettings s;
  TFieldDescr* f = s.addField(4, "rain", "Rain", "Daily rain", true, 2, TAggreg::sum, 1);
  EXPECT_EQ(f->fieldIndex, 4);
  EXPECT_EQ(f->decplaces, -1);
  EXPECT_EQ(f->typeCode, 0);
  EXPECT_EQ(f->fieldHeadings, std::vector<std::string>{"Rain"});
  EXPECT_FALSE(f->firstOnTop);
  EXPECT_FALSE(f->rightAxis);
  EXPECT_EQ(f->exprEvaluator, nullptr);
  // getField counts from 1, so 0 and 2 give null here; getFieldByID looks up by fieldIndex.
  EXPECT_EQ(s.getField(1), f);
  EXPECT_EQ(s.getField(0), nullptr);
  EXPECT_EQ(s.getField(2), nullptr);
  EXPECT_EQ(s.getFieldByID(4), f);
  EXPECT_EQ(s.getFieldByID(5), nullptr);
}

TEST(ProviderInfo, Percentiles) {
  TProviderSettings s;
  // The zeros after the given fractions become -1.
  s.setPercentiles({0.1, 0.5, 0.9, 0, 0});
  const TPercentileArray expected = {0.1, 0.5, 0.9, -1, -1};
  EXPECT_EQ(s.PercentileArray(), expected);
}

TEST(ProviderInfo, HeaderGroupsSpanTheirColumns) {
  // Group 1 holds two fields of one heading and group 2, which holds a field of three.
  TProviderSettings s;
  s.addGroupHeading(1, "Outer", 0);
  s.addGroupHeading(2, "Inner", 1);
  s.addField(999999, "Date", "Date", "", true, 0, TAggreg::none, 0);
  s.addField(1, "a", "A", "", true, 1, TAggreg::none, 0);
  s.addField(2, "b", "B", "", true, 1, TAggreg::none, 0);
  TFieldDescr* c = s.addField(3, "c", "C", "", true, 2, TAggreg::none, 0);
  c->fieldHeadings = {"c1", "c2", "c3"};
  // Group 1 sits at depth 0 and group 2 under it at 1; an unknown group gives 0.
  EXPECT_EQ(s.getGroupDepth(1), 0);
  EXPECT_EQ(s.getGroupDepth(2), 1);
  EXPECT_EQ(s.getGroupDepth(77), 0);
  EXPECT_EQ(s.getFieldDepth(1), 0);
  EXPECT_EQ(s.getFieldDepth(2), 1);
  EXPECT_EQ(s.getFieldDepth(4), 2);
  EXPECT_EQ(s.getHeaderRowCount(), 3);
  s.expandHeaderGroups();
  // Group 2 spans c's three headings, and group 1 spans a, b and those three, making 5.
  EXPECT_EQ(s.getGroupByID(2)->colspan, 3);
  EXPECT_EQ(s.getGroupByID(1)->colspan, 5);
  // Moves field 1, "a", into group 2.
  s.setGroupFieldCol(1, 2);
  EXPECT_EQ(s.getField(1)->groupID, 2);
}

TEST(ProviderInfo, GroupsThatLoopDoNotHang) {
  TProviderSettings s;
  // Each group names the other as parent; depth still returns and expansion ends.
  s.addGroupHeading(1, "a", 2);
  s.addGroupHeading(2, "b", 1);
  s.addField(1, "x", "X", "", true, 1, TAggreg::none, 0);
  EXPECT_GT(s.getGroupDepth(1), 0);
  s.expandHeaderGroups();  // must end
}

TEST(ProviderInfo, ExpressionFieldAndItsCopy) {
  TProviderSettings s;
  TFieldDescr* f = s.addField(-2, "rain * 2 + runoff", {"rain", "runoff", "unused"}, "sum2", "Sum",
                              "", true, 0, TAggreg::none, 0);
  ASSERT_NE(f->exprEvaluator, nullptr);
  ASSERT_NE(f->exprNameSpace, nullptr);
  // Only names the expression uses are kept, so "unused" is dropped.
  EXPECT_EQ(f->exprVars, (std::vector<std::string>{"rain", "runoff"}));
  f->exprValues->byName("rain")->setValue(3.0);
  f->exprValues->byName("runoff")->setValue(1.5);
  f->exprEvaluator->Evaluate();
  // 3 * 2 + 1.5 gives 7.5.
  EXPECT_DOUBLE_EQ(f->exprEvaluator->Value()->asDouble(), 7.5);

  // The copy evaluates over its own values.
  TFieldDescr copy(*f);
  ASSERT_NE(copy.exprEvaluator, nullptr);
  EXPECT_NE(copy.exprNameSpace.get(), f->exprNameSpace.get());
  copy.exprValues->byName("rain")->setValue(10.0);
  copy.exprValues->byName("runoff")->setValue(0.0);
  copy.exprEvaluator->Evaluate();
  // 10 * 2 + 0 gives 20, and the original still gives 7.5, since the copy has its own namespace.
  EXPECT_DOUBLE_EQ(copy.exprEvaluator->Value()->asDouble(), 20.0);
  f->exprEvaluator->Evaluate();
  EXPECT_DOUBLE_EQ(f->exprEvaluator->Value()->asDouble(), 7.5);
}

TEST(ProviderInfo, ExpressionThatDoesNotParseFailsWhenAdded) {
  TProviderSettings s;
  EXPECT_ANY_THROW(
      s.addField(-2, "rain * (", {"rain"}, "bad", "Bad", "", true, 0, TAggreg::none, 0));
  // A failed parse throws and leaves no field behind.
  EXPECT_EQ(s.fieldCount(), 0);
}

}  // namespace
}  // namespace vdn

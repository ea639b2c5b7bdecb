// A small farm-system report definition, built through its own interface. Kept apart from the
// plan test because the library and the results side each name their report enumerations.
#include <memory>

#include "core/stddate.h"
#include "farmsystem/greport.h"

namespace vdn::testplan {

// Each addDisplaySection call returns the new section's ID, numbered 1 up in creation order, and
// its second argument names the parent, with 0 for the top level. Every setter takes that ID, so a
// section is added before it is configured, and children are added after their parent.
std::shared_ptr<TGReport> makeSamplePlan() {
  auto r = std::make_shared<TGReport>();
  r->setName("Sample plan");
  r->setTitle("Pasture growth");
  r->setFilename("growth.html");
  r->setUseFrames(false);

  const int text = r->addDisplaySection(TSectionType::secText, 0);
  r->setSectionName(text, "Intro");
  r->setSectionText(text, "<p>hello</p>");

  const int loop = r->addDisplaySection(TSectionType::secLoop, 0);
  r->setSectionName(loop, "Each run");

  // The chart and the table both hang under the loop, so they become its first and second
  // children.
  const int chart = r->addDisplaySection(TSectionType::secChart, loop);
  r->setSectionName(chart, "Growth");
  r->setSectionTitle(chart, "Growth rate");
  r->setSectionStartDate(chart, packDate(1, 7, 0));
  r->setSectionFinishDate(chart, packDate(30, 6, 0));
  r->setSectionTransform(chart, TTransform::ltAverage);
  r->setSectionInterval(chart, TInterval::months);
  r->setSectionIntervalCount(chart, 2);
  r->setSectionDateTime(chart, true);
  r->setSectionZeroYOrigin(chart, true);
  r->setSectionMatchScale(chart, true);
  r->setSectionHeight(chart, 200);
  r->setSectionWidth(chart, 450);
  // The count is set first. The classes then go to positions 1 and 2, which the plan test reads
  // back at indices 0 and 1.
  r->setSectionValidClassCount(chart, 2);
  r->setSectionValidClass(chart, 1, "Ewe");
  r->setSectionValidClass(chart, 2, "Steer");
  // Two variable slots are made, then filled at positions 1 and 2.
  r->setSectionVarCount(chart, 2);
  r->setSectionVarID(chart, 1, 14);
  r->setSectionVarName(chart, 1, "growth");
  r->setSectionVarTitle(chart, 1, "Growth");
  r->setSectionVarUnits(chart, 1, "kg/ha/d");
  r->setSectionVarDecPl(chart, 1, 2);
  r->setSectionVarSelect(chart, 1, true);
  r->setSectionVarColour(chart, 1, clNavy);
  r->setSectionVarSeriesStyle(chart, 1, TSeriesStyle::bar);
  r->setSectionVarAggreg(chart, 1, TAggreg::average);
  // An ID of -2 marks an expression variable, which the plan test sees as EXPRESSION_FIELD_INDEX;
  // its name holds the expression.
  r->setSectionVarID(chart, 2, -2);
  r->setSectionVarName(chart, 2, "growth * 2");
  // Variable 2 sets only its colour and axis; everything else stays as created.
  r->setSectionVarColour(chart, 2, colourFromRGB(0x12, 0x34, 0x56));
  r->setSectionVarRightAxis(chart, 2, true);

  // Added last, so the table gets ID 4 and is the loop's second child; only its name is set.
  const int table = r->addDisplaySection(TSectionType::secTable, loop);
  r->setSectionName(table, "Numbers");
  return r;
}

}  // namespace vdn::testplan

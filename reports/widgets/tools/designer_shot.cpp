// Saves a picture of the report designer at its smallest size, a chart with variables
// selected, as designer.png in the folder given on the command line.
#include "reports/widgets/dlgeditreport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

using namespace vdn;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The folder is not created here, so it must already exist for the saves to succeed.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

  TGReport plan;
  plan.setName("Farm report");
  plan.setTitle("Pasture and stock");
  // Each addDisplaySection returns the new section's handle. A parent of 0 puts a section at the
  // plan's top level, while the inner chart below passes loop to sit inside it.
  const int chart = plan.addDisplaySection(TSectionType::secChart, 0);
  plan.setSectionName(chart, "Pasture mass");
  plan.setSectionTitle(chart, "Pasture mass");
  plan.setSectionDescr(chart, "Green and dead herbage");
  plan.setSectionTransform(chart, TTransform::simple);
  plan.setSectionInterval(chart, TInterval::days);
  plan.setSectionIntervalCount(chart, 1);
  // Once the count is set to 2, the variables are addressed as 1 and 2.
  plan.setSectionVarCount(chart, 2);
  plan.setSectionVarName(chart, 1, "paddock.pasture.green_dm");
  plan.setSectionVarTitle(chart, 1, "Green");
  plan.setSectionVarUnits(chart, 1, "kg/ha");
  plan.setSectionVarSelect(chart, 1, true);
  plan.setSectionVarSeriesStyle(chart, 1, TSeriesStyle::line);
  plan.setSectionVarName(chart, 2, "paddock.pasture.dead_dm");
  plan.setSectionVarTitle(chart, 2, "Dead");
  plan.setSectionVarColour(chart, 2, clMoneyGreen);
  plan.setSectionVarSelect(chart, 2, true);
  plan.setSectionVarSeriesStyle(chart, 2, TSeriesStyle::bar);
  const int table = plan.addDisplaySection(TSectionType::secTable, 0);
  plan.setSectionName(table, "Stock weights");
  const int loop = plan.addDisplaySection(TSectionType::secLoop, 0);
  plan.setSectionName(loop, "For each treatment");
  // Placing this chart inside the loop gives the section tree a nested level.
  const int inner = plan.addDisplaySection(TSectionType::secChart, loop);
  plan.setSectionName(inner, "Soil water");

  TfrmReportCfg dlg;
  dlg.init(plan, true);
  dlg.selectSection(chart);
  // The dialog is pictured at its smallest allowed size.
  dlg.resize(TfrmReportCfg::MIN_WIDTH, TfrmReportCfg::MIN_HEIGHT);
  dlg.show();
  if (!QTest::qWaitForWindowExposed(&dlg)) std::fprintf(stderr, "designer_shot: not shown\n");
  QTest::qWait(150);
  // Grabs the whole dialog into the named file, prints its path and reports whether the save
  // worked.
  auto save = [&](const char* name) {
    const QString file = QDir(out).filePath(QString::fromLatin1(name));
    if (!dlg.grab().save(file)) {
      std::fprintf(stderr, "designer_shot: cannot save %s\n", qPrintable(file));
      return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
  };
  // If the first picture fails, the program ends with 1 and takes no summary picture.
  if (!save("designer.png")) return 1;
  // A percentile summary table: one percentile field, the summary options.
  dlg.selectSection(table);
  dlg.addSection(TSectionType::secSummary, true);
  // The transform is switched to Percentile and the one-event option chosen, then a short wait
  // lets the dialog redraw before the second grab.
  dlg.period.cbxTransform->setCurrentText("Percentile");
  dlg.period.rbOneEvent->click();
  QTest::qWait(50);
  return save("designer_summary.png") ? 0 : 1;
}

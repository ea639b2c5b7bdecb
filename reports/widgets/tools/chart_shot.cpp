// Saves a picture of a rendered chart and of the chart editor showing it, drawn with sample
// contents, as PNG files in the folder given (scripts/screenshot-widgets).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cmath>
#include <cstdio>

#include "core/osinterface.h"
#include "reports/chartstore.h"
#include "reports/widgets/chartedit.h"
#include "reports/widgets/qtchartrender.h"

using namespace vdn;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Pictures go to the first argument, or to the working folder when none is given. mkpath creates
  // the folder if it is missing.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QDir().mkpath(out);

  // Monthly rain and pasture mass over two years, with a right axis.
  TChartModel m;
  m.name = "sample";
  m.width = 450;
  m.height = 260;
  m.legend.colourText = true;
  m.legend.bold = true;
  m.leftAxis.title = "mm";
  m.rightAxis.title = "kg/ha";
  m.leftAxis.grid = true;
  m.bottomAxis.dateTime = true;
  m.bottomAxis.dateTimeFormat = "MMM yyyy";
  m.bottomAxis.increment = 30;
  TChartSeries rain, mass;
  rain.title = "Rain (sum)";
  rain.kind = TChartSeriesKind::bar;
  rain.colour = SERIES_COLOURS[19];
  mass.title = "Pasture mass";
  mass.colour = SERIES_COLOURS[1];
  mass.rightAxis = true;
  mass.lineWidth = 2;
  // Twenty-four points spaced about a month apart on the date axis. Rain follows a sine and mass a
  // cosine, so both lines move.
  for (int i = 0; i < 24; ++i) {
    const double t = 44927 + i * 30.44;
    rain.points.push_back({t, 40 + 30 * std::sin(i / 2.0), false, ""});
    mass.points.push_back({t, 1500 + 600 * std::cos(i / 3.0), false, ""});
  }
  m.series = {mass, rain};
  // For each side, the range of the series on it is read and the axis is fitted to it. The label
  // format is then chosen from that range with two digits as its pattern.
  for (TAxisSide side : {TAxisSide::left, TAxisSide::right}) {
    double maxm, minm;
    getYRange(m, side, maxm, minm);
    adjustYAxis(m, side, maxm, minm);
    m.axis(side).valueFormat = rangeValueFormat(maxm, minm, "##");
  }

  const QString chartFile = QDir(out).filePath("chart_rendered.png");
  if (!renderChartImage(m).save(chartFile))
    std::fprintf(stderr, "chart_shot: cannot save %s\n", qPrintable(chartFile));
  else
    std::printf("%s\n", qPrintable(chartFile));

  // The editor opens a chart file, so the model is first saved as one in a private temporary
  // folder.
  const std::string folder = makePrivateTempSubfolder("chartshot");
  saveChartFile(m, folder + "sample.tee");
  TChartEditorForm form(nullptr, folder + "sample.tee");
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "chart_shot: editor not shown\n");
  // The short wait after exposure lets the editor finish drawing. If the wait fails it is only
  // reported, and the picture is still taken.
  QTest::qWait(150);
  const QString editorFile = QDir(out).filePath("dlg_chart_editor.png");
  if (!form.grab().save(editorFile))
    std::fprintf(stderr, "chart_shot: cannot save %s\n", qPrintable(editorFile));
  else
    std::printf("%s\n", qPrintable(editorFile));
  // Returns 0 even when a picture was not saved; failures show only on stderr.
  return 0;
}

// Drawing a chart of 10 series of 11 000 points each to PNG through the Qt Charts renderer,
// against the same points drawn as QPainter polylines into an image of that size and saved as
// PNG in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <vector>

#include "ratioreporter.h"
#include "reports/chartmodel.h"
#include "reports/widgets/qtchartrender.h"

namespace {

using namespace vdn;

// Shared by both benchmarks, so the polylines and the rendered chart have the same point count and
// image size.
constexpr int kSeries = 10;
constexpr int kPoints = 11000;
constexpr int kWidth = 1200;
constexpr int kHeight = 600;

const TChartModel& bigChart() {
  // Built once; x steps by one from 36526 and y is a sine of amplitude 5 about s * 10, so the
  // series lie 10 apart, e.g. series 3 stays between 25 and 35.
  static const TChartModel m = [] {
    TChartModel c;
    c.width = kWidth;
    c.height = kHeight;
    for (int s = 0; s < kSeries; ++s) {
      TChartSeries ser;
      ser.title = "series " + std::to_string(s);
      // Indexed by series number, so kSeries must not exceed the size of SERIES_COLOURS.
      ser.colour = SERIES_COLOURS[static_cast<std::size_t>(s)];
      for (int i = 0; i < kPoints; ++i)
        ser.points.push_back({36526.0 + i, s * 10 + 5 * std::sin(i / 50.0), false, ""});
      c.series.push_back(std::move(ser));
    }
    // Adjusting the left axis sets leftAxis.minimum and maximum, which the polyline benchmark
    // reads as its y range.
    double maxm, minm;
    getYRange(c, TAxisSide::left, maxm, minm);
    adjustYAxis(c, TAxisSide::left, maxm, minm);
    return c;
  }();
  return m;
}

void BM_PainterPolylines(benchmark::State& state) {
  const TChartModel& m = bigChart();
  // Points map linearly onto the image, with y flipped because rows grow downward: a point at ylo
  // lands on row kHeight, one at yhi on row 0.
  double xlo, xhi, ylo, yhi;
  axisDataRange(m, TAxisSide::bottom, xlo, xhi);
  ylo = m.leftAxis.minimum;
  yhi = m.leftAxis.maximum;
  for (auto _ : state) {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (const TChartSeries& s : m.series) {
      QPolygonF line;
      line.reserve(static_cast<int>(s.points.size()));
      for (const TChartPoint& pt : s.points)
        line << QPointF((pt.x - xlo) / (xhi - xlo) * kWidth,
                        kHeight - (pt.y - ylo) / (yhi - ylo) * kHeight);
      p.setPen(QPen(toQColor(s.colour), 1));
      p.drawPolyline(line);
    }
    p.end();
    // The PNG is encoded into memory, not to disk; DoNotOptimize keeps the encoding from being
    // dropped.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    benchmark::DoNotOptimize(bytes.size());
  }
}

void BM_RenderChartPNG(benchmark::State& state) {
  TQtChartRenderer renderer;
  // bigChart() inside the loop costs only the first call, which is already done if the polyline
  // benchmark ran first.
  for (auto _ : state) benchmark::DoNotOptimize(renderer.renderPNG(bigChart()).size());
}

BENCHMARK(BM_PainterPolylines)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RenderChartPNG)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is set only when none is given, so a chosen platform still wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter rep;
  vdn::bench::runInterleaved(rep);
  // The names carry the /iterations:5 suffix that the registration adds.
  vdn::bench::printRatio(rep, "BM_RenderChartPNG/iterations:5", "BM_PainterPolylines/iterations:5");
  benchmark::Shutdown();
  return 0;
}

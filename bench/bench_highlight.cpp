// Re-highlighting a 20,000-line rule script against the same document under a highlighter that
// sets no formats (the cost of the editor's own block walk).
#include <QApplication>
#include <QSyntaxHighlighter>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include "bench/ratioreporter.h"
#include "rules/widgets/synmanager.h"

namespace {

class TBareHighlighter : public QSyntaxHighlighter {
 public:
  using QSyntaxHighlighter::QSyntaxHighlighter;

 protected:
  // Every block is given state 0 whatever its text, and no format is set.
  void highlightBlock(const QString&) override { setCurrentBlockState(0); }
};

QString script() {
  static const char* const lines[] = {
      "DEFINE VOLATILE REAL rainfall = 0.0  ! reset each year !",
      "FROM 1 Apr TO 30 Jun REPEAT 7 DAYS {",
      "  IF (rainfall > 25.5e0) and not sown { paddock.sow crop='wheat', rate=85 }",
      "  /* a comment that spans",
      "     two lines */ SET total = max(total, sum(a, b, 3))",
      "}",
  };
  QString text;
  // The six sample lines are used in turn as lines[i % 6]: 20,000 lines make 3,333 full rounds of
  // six plus the first two lines once more.
  for (int i = 0; i < 20000; ++i) text += QString(lines[i % 6]) + '\n';
  return text;
}

template <typename Highlighter>
void rehighlight(benchmark::State& state) {
  QTextDocument document;
  // The document is filled once, outside the timed loop, so each iteration measures rehighlight()
  // alone.
  document.setPlainText(script());
  Highlighter highlighter(&document);
  // Each iteration re-highlights the same unchanged text, so every pass does the same amount of
  // work.
  for (auto _ : state) highlighter.rehighlight();
}

void BM_Highlight(benchmark::State& state) { rehighlight<vdn::TSynManager>(state); }
void BM_BareHighlighter(benchmark::State& state) { rehighlight<TBareHighlighter>(state); }
BENCHMARK(BM_Highlight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareHighlighter)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Without a display the Qt offscreen platform is used, but a platform the caller has already set
  // is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The QApplication must exist before any benchmark creates Qt text objects, so it is made before
  // the runs start.
  QApplication app(argc, argv);
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  // This reports the full highlighter's time against the bare block walk's.
  vdn::bench::printRatio(reporter, "BM_Highlight", "BM_BareHighlighter");
  return 0;
}

// The report browser showing a daily table of 20 variables for 10, 25 and 50 years (and 100
// with --century), against the report engine writing the same page: the seconds and the peak
// memory of each, every case in a process of its own so that its peak is its own. The browser's
// time is from opening the window until the first part of the page is on screen; the ratios
// show/write per case and 50 years / 10 years show whether showing grows linearly.
#include <QApplication>
#include <QTextBrowser>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/osinterface.h"
#include "reports/datatable.h"
#include "reports/engine.h"
#include "reports/widgets/browser.h"

namespace {

using namespace vdn;

constexpr int kColumns = 20;

class ColumnProvider : public TDataProvider {
 public:
  explicit ColumnProvider(int days) : FDays(days) {}
  int getFieldIndex(const std::string&) override { return -1; }
  void readRunInfo() override {}
  int getTotalFieldCount() override { return kColumns + 1; }
  std::string getFieldName(int) override { return {}; }
  int read(TArrayObject& data, TFieldList&) override {
    data.setLength(kColumns + 1, FDays);
    for (int d = 0; d < FDays; ++d) {
      data.setValue(0, static_cast<std::size_t>(d), 1.0 + d);  // from 31 December 1899
      for (int c = 1; c <= kColumns; ++c)
        data.setValue(static_cast<std::size_t>(c), static_cast<std::size_t>(d),
                      std::to_string((d * 7 + c * 13) % 1000 / 10.0));
    }
    return FDays;
  }

 private:
  int FDays;
};

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Writes the page of `years` daily rows to `file`; the seconds it took.
double writePage(int years, const std::string& file) {
  const int days = static_cast<int>(years * 365.25);
  ColumnProvider p(days);
  TReportEngine e("bench");
  e.ReportFile = file;
  e.IncludeDateTime = false;
  TDataTable* t = e.addDataSection("t", "Daily", "", true);
  TProviderSettings* s = t->addProvider(1);
  s->dataProvider = &p;
  s->dateTimeSequence = true;
  t->DateFormat = "dd/mm/yyyy";
  t->FixedColumns = 1;
  t->addColumn(1, DATE_FIELD_INDEX, "Date", "Date", "", true, 0, TAggreg::none, 0);
  for (int c = 1; c <= kColumns; ++c) {
    TFieldDescr* f = t->addColumn(1, c, "v" + std::to_string(c), "weather.v" + std::to_string(c),
                                  "", true, 0, TAggreg::none, 0);
    f->typeCode = 6;
    f->decplaces = 2;
  }
  const auto t0 = std::chrono::steady_clock::now();
  e.generateReport();
  return secondsSince(t0);
}

// Opens the browser on the page; the seconds until its first part is shown.
double showPage(const std::string& file, int argc, char** argv) {
  QApplication app(argc, argv);
  const auto t0 = std::chrono::steady_clock::now();
  auto* b = new TfrmBrowser;
  b->setDeleteFilesOnClose(false);
  b->resize(900, 600);
  b->init(file, "Results", {file});
  b->show();
  QApplication::processEvents();
  const double took = secondsSince(t0);
  if (b->contentView()->toPlainText().indexOf(QStringLiteral("01/01/1900")) < 0) {
    std::fprintf(stderr, "bench_browser: the page's first row is not shown\n");
    return -1;
  }
  delete b;
  return took;
}

struct Measured {
  double seconds = -1;
  double peakMB = 0;
};

// Runs `job` in a child process: its result and its peak resident memory.
template <class Job>
Measured inChild(Job job) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const double r = job();
    if (::write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) std::_Exit(2);
    std::_Exit(0);
  }
  ::close(fds[1]);
  Measured m;
  double r = -1;
  if (pid > 0 && ::read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) m.seconds = r;
  ::close(fds[0]);
  int status = 0;
  struct rusage use {};
  if (pid > 0 && ::wait4(pid, &status, 0, &use) == pid)
    m.peakMB = static_cast<double>(use.ru_maxrss) / 1024.0;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::vector<int> years = {10, 25, 50};
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--century") == 0) years.push_back(100);
  const std::string folder = makePrivateTempSubfolder("bench-browser-");
  std::printf("%6s %9s %9s %8s %9s %9s %11s\n", "years", "page MB", "write s", "write MB", "show s",
              "show MB", "show/write");
  std::vector<double> shown;
  for (int y : years) {
    const std::string file = folder + "table_" + std::to_string(y) + ".html";
    const Measured w = inChild([&] { return writePage(y, file); });
    const Measured s = inChild([&] { return showPage(file, argc, argv); });
    std::error_code ec;
    const double pageMB = static_cast<double>(std::filesystem::file_size(file, ec)) / 1e6;
    std::printf("%6d %9.1f %9.3f %8.0f %9.3f %9.0f %11.2f\n", y, pageMB, w.seconds, w.peakMB,
                s.seconds, s.peakMB, w.seconds > 0 ? s.seconds / w.seconds : 0.0);
    shown.push_back(s.seconds);
    std::filesystem::remove(file, ec);
    if (s.seconds < 0 || w.seconds < 0) return 1;
  }
  if (shown.size() >= 3 && shown[0] > 0)
    std::printf("ratio show 50 years / show 10 years = %.2f (5 would be linear)\n",
                shown[2] / shown[0]);
  return 0;
}

// The report browser showing a daily table of 20 variables for 10, 25 and 50 years (and 100
// with --century), against the report engine writing the same page: the seconds and the peak
// memory of each, every case in a process of its own so that its peak is its own. The browser's
// time is from opening the window until the first part of the page is on screen; the ratios
// show/write per case and 50 years / 10 years show whether showing grows linearly.
//
// With --century it then reads a frame-set report of 100 years as a modeller does (a daily
// table of 10 variables, its monthly and yearly tables after it): the first part, the next
// part, back, and an index link to the yearly table at the far end, each until it is laid out
// and painted. Each move is given in CPU seconds with its peak memory, against the goals (the
// first part within 1 s, a move within 0.5 s), and, with --callgrind as well, in instructions
// counted by callgrind (the bench runs itself under valgrind for that). With --print as well,
// it prints the whole report to a PDF file behind the window and says how long that took and
// how long, at most, the window went without answering meanwhile.
#include <QApplication>
#include <QScrollBar>
#include <QTimer>
#include <QTextBrowser>
#include <QUrl>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VDN_CALLGRIND 1
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "benchclock.h"
#include "core/osinterface.h"
#include "reports/datatable.h"
#include "reports/engine.h"
#include "reports/fileurl.h"
#include "reports/widgets/browser.h"

namespace {

using namespace vdn;

class ColumnProvider : public TDataProvider {
 public:
  ColumnProvider(int rows, int columns, int step, double first)
      : FRows(rows), FColumns(columns), FStep(step), FFirst(first) {}
  int getFieldIndex(const std::string&) override { return -1; }
  void readRunInfo() override {}
  int getTotalFieldCount() override { return FColumns + 1; }
  std::string getFieldName(int) override { return {}; }
  int read(TArrayObject& data, TFieldList&) override {
    data.setLength(static_cast<std::size_t>(FColumns) + 1, static_cast<std::size_t>(FRows));
    for (int d = 0; d < FRows; ++d) {
      data.setValue(0, static_cast<std::size_t>(d), FFirst + static_cast<double>(d) * FStep);
      for (int c = 1; c <= FColumns; ++c)
        data.setValue(static_cast<std::size_t>(c), static_cast<std::size_t>(d),
                      std::to_string((d * 7 + c * 13) % 1000 / 10.0));
    }
    return FRows;
  }

 private:
  int FRows, FColumns, FStep;
  double FFirst;
};

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void addTable(TReportEngine& e, const std::string& name, const std::string& heading,
              ColumnProvider& p, int columns, const char* dateFormat, bool units) {
  TDataTable* t = e.addDataSection(name, heading, "", true);
  TProviderSettings* s = t->addProvider(1);
  s->dataProvider = &p;
  s->dateTimeSequence = true;
  t->DateFormat = dateFormat;
  t->FixedColumns = 1;
  t->setUseUnitsRow(units);
  t->addColumn(1, DATE_FIELD_INDEX, "Date", "Date", "", true, 0, TAggreg::none, 0);
  for (int c = 1; c <= columns; ++c) {
    TFieldDescr* f = t->addColumn(1, c, "v" + std::to_string(c), "weather.v" + std::to_string(c),
                                  "", true, 0, TAggreg::none, 0);
    f->typeCode = 6;
    f->decplaces = 2;
    if (units) f->units = "mm";
  }
}

// Writes the page of `years` daily rows of 20 variables to `file`; the seconds it took.
double writePage(int years, const std::string& file) {
  const int days = static_cast<int>(years * 365.25);
  ColumnProvider p(days, 20, 1, 1.0);  // from 31 December 1899
  TReportEngine e("bench");
  e.ReportFile = file;
  e.IncludeDateTime = false;
  addTable(e, "t", "Daily", p, 20, "dd/mm/yyyy", false);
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

// Runs `job` in a child process: its results and its peak resident memory.
template <class Job>
std::vector<double> inChild(Job job, std::size_t results, double* peakMB) {
  int fds[2];
  std::vector<double> r(results, -1.0);
  if (::pipe(fds) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::vector<double> out = job();
    const auto bytes = static_cast<ssize_t>(out.size() * sizeof(double));
    if (::write(fds[1], out.data(), static_cast<std::size_t>(bytes)) != bytes) std::_Exit(2);
    std::_Exit(0);
  }
  ::close(fds[1]);
  const auto want = static_cast<ssize_t>(results * sizeof(double));
  std::vector<double> got(results, -1.0);
  if (pid > 0 && ::read(fds[0], got.data(), static_cast<std::size_t>(want)) == want) r = got;
  ::close(fds[0]);
  int status = 0;
  struct rusage use {};
  if (pid > 0 && ::wait4(pid, &status, 0, &use) == pid && peakMB)
    *peakMB = static_cast<double>(use.ru_maxrss) / 1024.0;
  return r;
}

template <class Job>
Measured inChild(Job job) {
  Measured m;
  m.seconds = inChild([&] { return std::vector<double>{job()}; }, 1, &m.peakMB)[0];
  return m;
}

// ---- reading the century report --------------------------------------------------------------

constexpr int kCenturyYears = 100;
constexpr int kCenturyColumns = 10;

struct CenturyReport {
  std::string mainFile, contentFile;
  std::vector<std::string> manifest;
  double pageMB = 0;
};

CenturyReport writeCentury(const std::string& folder) {
  const int days = static_cast<int>(kCenturyYears * 365.25);
  // From 1 January 1900 on.
  ColumnProvider daily(days, kCenturyColumns, 1, 2.0);
  ColumnProvider monthly(kCenturyYears * 12, kCenturyColumns, 30, 2.0);
  ColumnProvider yearly(kCenturyYears, kCenturyColumns, 365, 2.0);
  TReportEngine e("bench");
  e.ReportFile = folder + "century.html";
  e.Title = "Century";
  e.UseFrames = true;
  e.IncludeDateTime = false;
  addTable(e, "daily", "Daily values", daily, kCenturyColumns, "dd/mm/yyyy", true);
  addTable(e, "monthly", "Monthly means", monthly, kCenturyColumns, "MMM yyyy", true);
  addTable(e, "yearly", "Yearly means", yearly, kCenturyColumns, "yyyy", true);
  e.generateReport();
  CenturyReport r;
  r.mainFile = e.ReportFile;
  r.contentFile = replaceExtension(r.mainFile, "_main.html");
  r.manifest = e.Manifest();
  std::error_code ec;
  r.pageMB = static_cast<double>(std::filesystem::file_size(r.contentFile, ec)) / 1e6;
  return r;
}

// What the reader sees once a move is done: the part laid out and painted.
void settle(TfrmBrowser& b) {
  QApplication::processEvents();
  QTextBrowser* v = b.contentView();
  v->document()->size();
  v->viewport()->repaint();
  QApplication::processEvents();
}

const char* const kMoves[] = {"first part", "next part", "previous part", "index link, far"};
constexpr std::size_t kMoveCount = std::size(kMoves);

// The reading, each step's CPU seconds; -1 for a step that did not show what it should.
std::vector<double> readCentury(const CenturyReport& r, int argc, char** argv, bool callgrind) {
  QApplication app(argc, argv);
  std::vector<double> cpu;
  double t0 = 0;
  auto begin = [&] {
#ifdef VDN_CALLGRIND
    if (callgrind) CALLGRIND_TOGGLE_COLLECT;
#endif
    t0 = bench::cpuNow();
  };
  auto end = [&](const char* name, bool ok) {
    const double took = bench::cpuSince(t0);
#ifdef VDN_CALLGRIND
    if (callgrind) {
      CALLGRIND_TOGGLE_COLLECT;
      CALLGRIND_DUMP_STATS_AT(name);
    }
#else
    (void)name;
#endif
    cpu.push_back(ok ? took : -1);
  };
  begin();
  auto* b = new TfrmBrowser;
  b->setDeleteFilesOnClose(false);
  b->resize(1000, 700);
  b->init(r.mainFile, "Results", r.manifest);
  b->show();
  settle(*b);
  end(kMoves[0], b->currentPart() == 0 && b->partCount() > 2 &&
                     b->contentView()->toPlainText().contains(QStringLiteral("01/01/1900")));
  const int parts = b->partCount();

  begin();
  b->showPart(1);
  settle(*b);
  end(kMoves[1], b->currentPart() == 1);

  begin();
  b->showPart(0);
  settle(*b);
  end(kMoves[2], b->currentPart() == 0);

  QUrl far = QUrl::fromLocalFile(QString::fromStdString(r.contentFile));
  far.setFragment(QStringLiteral("2"));
  begin();
  emit b->indexView()->anchorClicked(far);
  settle(*b);
  end(kMoves[3], b->currentPart() == parts - 1 &&
                     b->contentView()->toPlainText().contains(QStringLiteral("Yearly means")));
  delete b;
  return cpu;
}

// The instructions of each step, read back from callgrind's files (the "summary:" line of
// each dump, in the order the steps dumped them); empty when valgrind is not there.
std::vector<unsigned long long> countUnderCallgrind(const std::string& self,
                                                    const std::string& folder) {
  const std::string out = folder + "callgrind.out";
  const std::string cmd = "valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=" +
                          out + " " + self + " --century-step >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  std::vector<std::pair<int, unsigned long long>> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("callgrind.out", 0) != 0) continue;
    std::ifstream in(entry.path());
    std::string line, desc;
    int part = -1;
    unsigned long long ir = 0;
    while (std::getline(in, line)) {
      if (line.rfind("part:", 0) == 0) part = std::atoi(line.c_str() + 5);
      if (line.rfind("summary:", 0) == 0) ir = std::strtoull(line.c_str() + 8, nullptr, 10);
    }
    if (part > 0 && ir > 0) dumps.emplace_back(part, ir);
  }
  std::sort(dumps.begin(), dumps.end());
  std::vector<unsigned long long> counts;
  for (const auto& d : dumps) counts.push_back(d.second);
  return counts;
}

// The whole century report printed to a PDF file behind the window: the CPU seconds, the
// pages, and the longest the window went without answering meanwhile (its event loop ticks
// every 10 ms). {-1} when the print failed.
std::vector<double> printCentury(const CenturyReport& r, const std::string& pdf, int argc,
                                 char** argv) {
  QApplication app(argc, argv);
  auto* b = new TfrmBrowser;
  b->setDeleteFilesOnClose(false);
  b->resize(1000, 700);
  b->init(r.mainFile, "Results", r.manifest);
  b->show();
  settle(*b);
  QTimer tick;
  auto last = std::chrono::steady_clock::now();
  double longest = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    longest = std::max(longest, std::chrono::duration<double>(now - last).count());
    last = now;
  });
  tick.start(10);
  const double t0 = bench::cpuNow();
  std::string error;
  const bool ok = b->printToPdf(pdf, &error);
  const double cpu = bench::cpuSince(t0);
  tick.stop();
  delete b;
  if (!ok) {
    std::fprintf(stderr, "bench_browser: %s\n", error.c_str());
    return {-1, 0, 0};
  }
  // The pages of the file: its page objects.
  std::ifstream in(pdf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  double pages = 0;
  for (std::size_t at = bytes.find("/Type /Page"); at != std::string::npos;
       at = bytes.find("/Type /Page", at + 1))
    if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pages;
  return {cpu, pages, longest};
}

int benchCentury(int argc, char** argv, bool callgrind, bool print, const std::string& folder) {
  const CenturyReport r = writeCentury(folder);
  double peak = 0;
  const std::vector<double> cpu =
      inChild([&] { return readCentury(r, argc, argv, false); }, kMoveCount, &peak);
  std::vector<unsigned long long> ir;
  if (callgrind) {
    const std::string cg = folder + "cg/";
    std::filesystem::create_directories(cg);
    ::setenv("VDN_BENCH_CENTURY", folder.c_str(), 1);
    ir = countUnderCallgrind(argv[0], cg);
    if (ir.size() != kMoveCount)
      std::printf("(no instruction counts: valgrind did not run the steps)\n");
  }
  std::printf("\nreading the century report: %d years, %d daily variables, %.1f MB content page\n",
              kCenturyYears, kCenturyColumns, r.pageMB);
  std::printf("%-18s %9s %8s %9s %14s\n", "step", "CPU s", "goal s", "peak MB", "instructions");
  bool ok = true;
  for (std::size_t i = 0; i < kMoveCount; ++i) {
    const double goal = i == 0 ? 1.0 : 0.5;
    char count[32] = "-";
    if (ir.size() == kMoveCount) std::snprintf(count, sizeof count, "%llu", ir[i]);
    std::printf("%-18s %9.3f %8.1f %9.0f %14s%s\n", kMoves[i], cpu[i], goal, peak, count,
                cpu[i] < 0 ? "  (did not show what it should)" : "");
    if (cpu[i] < 0) ok = false;
  }
  if (print) {
    double printPeak = 0;
    const std::vector<double> p = inChild(
        [&] { return printCentury(r, folder + "century.pdf", argc, argv); }, 3, &printPeak);
    std::printf("\nprinting the century report to PDF: %.0f pages, %.1f s CPU, peak %.0f MB, "
                "the window answering within %.3f s throughout\n",
                p[1], p[0], printPeak, p[2]);
    if (p[0] < 0) ok = false;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The steps alone, for callgrind, on the report in the folder $VDN_BENCH_CENTURY (written
  // there first when it is not).
  if (argc > 1 && std::strcmp(argv[1], "--century-step") == 0) {
    const char* folder = std::getenv("VDN_BENCH_CENTURY");
    if (!folder) return 2;
    CenturyReport r;
    r.mainFile = std::string(folder) + "century.html";
    r.contentFile = replaceExtension(r.mainFile, "_main.html");
    r.manifest = {r.mainFile, r.contentFile, replaceExtension(r.mainFile, "_nav.html")};
    if (!std::filesystem::exists(r.mainFile)) r = writeCentury(folder);
    const std::vector<double> cpu = readCentury(r, 1, argv, true);
    for (double c : cpu)
      if (c < 0) return 1;
    return 0;
  }
  bool century = false, callgrind = false, print = false;
  std::vector<int> years = {10, 25, 50};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--century") == 0) century = true;
    if (std::strcmp(argv[i], "--callgrind") == 0) callgrind = true;
    if (std::strcmp(argv[i], "--print") == 0) print = true;
  }
  if (century) years.push_back(100);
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
  int rc = 0;
  if (century) rc = benchCentury(argc, argv, callgrind, print, folder);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return rc;
}

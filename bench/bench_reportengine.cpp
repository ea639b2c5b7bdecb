// The report engine against a baseline measured in the same run: one table of 30 years of daily
// rows of 20 columns written as a page, against formatting the same cells with snprintf into
// one file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/osinterface.h"
#include "ratioreporter.h"
#include "reports/datatable.h"
#include "reports/engine.h"

namespace {

using namespace vdn;

// 30 years of days, with one row per day in both the report and the baseline.
constexpr int kDays = 10958;  // 30 years
constexpr int kColumns = 20;

// An in-memory provider. Column 0 holds day numbers counting up from 36526, and columns 1 to
// kColumns hold the values as text.
class ColumnProvider : public TDataProvider {
 public:
  ColumnProvider() {
    // kColumns + 1 columns of kDays strings each. For example, day 1 of column 1 is (7 + 13) %
    // 1000 / 10.0 = 2.0, stored as "2.000000"; every value stays below 100.
    cols.assign(kColumns + 1, std::vector<std::string>(kDays));
    for (int d = 0; d < kDays; ++d) {
      cols[0][d] = std::to_string(36526 + d);
      for (int c = 1; c <= kColumns; ++c)
        cols[c][d] = std::to_string((d * 7 + c * 13) % 1000 / 10.0);
    }
  }
  // Names are never resolved: every name maps to -1 and every field name is empty, so the table
  // must address columns by index.
  int getFieldIndex(const std::string&) override { return -1; }
  void readRunInfo() override {}
  int getTotalFieldCount() override { return kColumns + 1; }
  std::string getFieldName(int) override { return {}; }
  // Ignores the requested field list, fills every cell of every column and returns the row count.
  int read(TArrayObject& data, TFieldList&) override {
    data.setLength(kColumns + 1, kDays);
    for (std::size_t c = 0; c < cols.size(); ++c)
      for (std::size_t r = 0; r < kDays; ++r) data.setValue(c, r, cols[c][r]);
    return kDays;
  }
  std::vector<std::vector<std::string>> cols;
};

const std::string& folder() {
  // Created once per process and reused by both benchmarks.
  static const std::string f = makePrivateTempSubfolder("bench-report-");
  return f;
}

void BM_SnprintfCells(benchmark::State& state) {
  ColumnProvider p;
  TStringObject data;
  TFieldList none;
  // The provider is read once, outside the timed loop, so the baseline times only formatting and
  // writing.
  p.read(data, none);
  const std::string path = folder() + "plain.html";
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      state.SkipWithError("cannot write the baseline file");
      break;
    }
    // The widest cell is the styled one holding at most "99.90", about 41 bytes, which fits in 64.
    char buf[64];
    for (int r = 0; r < kDays; ++r) {
      std::fputs("<tr>", f);
      std::snprintf(buf, sizeof buf, "<td>%s</td>", data.asString(0, r).c_str());
      std::fputs(buf, f);
      for (int c = 1; c <= kColumns; ++c) {
        std::snprintf(buf, sizeof buf, "<td style=\"text-align: right;\">%.2f</td>",
                      data.asDouble(c, r));
        std::fputs(buf, f);
      }
      // Each row ends with "\r\n".
      std::fputs("</tr>\r\n", f);
    }
    std::fclose(f);
  }
}

void BM_ReportTable(benchmark::State& state) {
  ColumnProvider p;
  TReportEngine e("bench");
  e.ReportFile = folder() + "report.html";
  // A fixed clock, so every generated page carries the same time.
  e.Clock = [] { return 45356.5; };
  TDataTable* t = e.addDataSection("t", "Daily", "", true);
  TProviderSettings* s = t->addProvider(1);
  s->dataProvider = &p;
  s->dateTimeSequence = true;
  t->DateFormat = "dd/mm/yyyy";
  // The first column is the date, taken through DATE_FIELD_INDEX and shown as dd/mm/yyyy.
  t->addColumn(1, DATE_FIELD_INDEX, "Date", "Date", "", true, 0, TAggreg::none, 0);
  for (int c = 1; c <= kColumns; ++c) {
    TFieldDescr* f =
        t->addColumn(1, c, "v" + std::to_string(c), "V", "", true, 0, TAggreg::none, 0);
    // Two decimal places, matching the baseline's %.2f.
    f->typeCode = 6;
    f->decplaces = 2;
  }
  // Each iteration regenerates the whole page into the same report file.
  for (auto _ : state) e.generateReport();
}

// Five iterations each. The suffix "/iterations:5" becomes part of the names passed to printRatio.
BENCHMARK(BM_SnprintfCells)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReportTable)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter rep;
  vdn::bench::runInterleaved(rep);
  vdn::bench::printRatio(rep, "BM_ReportTable/iterations:5", "BM_SnprintfCells/iterations:5");
  benchmark::Shutdown();
  return 0;
}

// The cashbook's cost: a century of daily runs through prot.so (clock, sequencer and an event
// feed booking one sale a day) with the cashbook against the same run without it; and the
// gross-margin report of 100 items over 1200 periods against writing the same bytes raw.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "benchutil.h"
#include "components/cashbook/cashclass.h"
#include "ratioreporter.h"

namespace {

using vdn::bench::scratchFile;

// Builds one field element holding a single val child; the three strings go in unescaped, so none
// of them may hold quotes or angle brackets.
std::string val(const std::string& name, const std::string& kind, const std::string& v) {
  return "<field name=\"" + name + "\" kind=\"" + kind + "\"><val>" + v + "</val></field>";
}
// Same shape as val but as an init element, the form each entry of an initsection takes.
std::string init(const std::string& name, const std::string& kind, const std::string& v) {
  return "<init name=\"" + name + "\" kind=\"" + kind + "\"><val>" + v + "</val></init>";
}

// 1 January 1900 to 31 December 1999, one day a step.
std::string centuryDocument(bool withCashbook) {
  std::string seq = "<init name=\"sequence\" array=\"T\">";
  int order = 0;
  // The order value counts only the events kept, so without the cashbook the feed gets order 2
  // rather than 3.
  for (const char* e : {"clock.update_time", "cashbook.do_cashbook", "feed.feed"}) {
    if (!withCashbook && std::string(e) == "cashbook.do_cashbook") continue;
    seq += "<element>" + val("event", "string", e) +
           val("order", "integer4", std::to_string(++order)) + "</element>";
  }
  seq += "</init>";
  // Clock, sequencer, the optional cashbook, then the feed; each component's initsection sits
  // inside CDATA, so it travels as text within the outer document.
  std::string doc =
      "<simulation name=\"bench\"><sdmlversion>1.0</sdmlversion>"
      "<component name=\"clock\" active=\"T\" class=\"time server\"><executable "
      "name=\"Horolan.dll\" version=\"1.1\"/>"
      "<initdata><![CDATA[<initsection>" +
      init("start", "string", "1900/01/01") + init("finish", "string", "1999/12/31") +
      init("timestep", "integer4", "1") + init("timeunit", "string", "day") +
      "</initsection>]]></initdata></component>"
      "<component name=\"sequencer\" active=\"T\" class=\"sequencer\"><executable "
      "name=\"sequencer.dll\" "
      "version=\"1\"/><initdata><![CDATA[<initsection>" +
      seq + "</initsection>]]></initdata></component>";
  // One income item, sales in kg, priced by the expression base * 1.1 + p, where base is the
  // constant 2.5 and p is named as the item's parameter.
  if (withCashbook)
    doc +=
        "<component name=\"cashbook\" active=\"T\" class=\"Cashbook\"><executable "
        "name=\"cashbook.dll\" "
        "version=\"1.0\"/><initdata><![CDATA[<initsection>" +
        init("report_period", "integer4", "1") + "<init name=\"constants\" array=\"T\"><element>" +
        val("name", "string", "base") + val("value", "double", "2.5") +
        "</element></init><init name=\"income\" array=\"T\"><element>" +
        val("name", "string", "sales") + val("full_name", "string", "") +
        val("units", "string", "kg") + val("price", "string", "base * 1.1 + p") +
        "<field name=\"params\" kind=\"string\" array=\"T\"><val>p</val></field></element></init>"
        "</initsection>]]></initdata></component>";
  // The feed is loaded from VDN_FAKES_DIR; its single event e1 has an empty date and books earn on
  // sales with amount 0.1 and param1 set to 1.
  doc +=
      "<component name=\"feed\" active=\"T\" class=\"EventFeed\"><executable name=\"" VDN_FAKES_DIR
      "/eventfeed.so\" version=\"1.0\"/><initdata><![CDATA[<initsection><init name=\"e1\">" +
      val("date", "string", "") + val("event", "string", "earn") + "<field name=\"params\">" +
      val("name", "string", "sales") + val("amount", "double", "0.1") +
      val("param1", "double", "1") + val("param2", "double", "0") + val("param3", "double", "0") +
      val("param4", "double", "0") +
      "</field></init></initsection>]]></initdata></component></simulation>";
  return doc;
}

void runCentury(benchmark::State& state, bool withCashbook) {
  const std::string doc = centuryDocument(withCashbook);
  // Registered with Iterations(1), so each benchmark is one whole run; a negative result flags the
  // benchmark as errored and leaves the loop, so a failed run reports no time.
  for (auto _ : state) {
    if (vdn::bench::runThroughEngine(doc, scratchFile("errors.log")) < 0) {
      state.SkipWithError("the run did not finish");
      break;
    }
  }
}

void BM_CenturyWithoutCashbook(benchmark::State& state) { runCentury(state, false); }
void BM_CenturyWithCashbook(benchmark::State& state) { runCentury(state, true); }

// 50 income and 50 expense items booked in each of 1200 monthly periods.
const vdn::TCashBook& bigBook() {
  // Built once on first use and shared by both report benchmarks; each calls bigBook() before its
  // timed loop, so building the book is never timed.
  static const auto book = [] {
    auto b = std::make_unique<vdn::TCashBook>();
    b->setMonthInterval(1);
    // Items 0 to 49 are income and 50 to 99 expense; the price function is the number as text,
    // e.g. item 3 gets std::to_string(4.25), "4.250000".
    for (int i = 0; i < 100; ++i) {
      vdn::TLineItem* item =
          b->addLineItem("item" + std::to_string(i), i < 50 ? vdn::liINCOME : vdn::liEXPENSE);
      item->setUnits("kg");
      item->SetsPriceFunction(std::to_string(1.25 + i));
    }
    vdn::TPackedDate d = vdn::packDate(1, 1, 1900);
    // Each step moves d on by shiftDate(d, 0, 1, 0) and books all 100 items on that day.
    for (int k = 0; k < 1200; ++k, d = vdn::shiftDate(d, 0, 1, 0)) {
      b->setToday(d);
      // Amounts run from 3.5 to 42.5; e.g. period k = 1, item i = 2 gives 3.5 + (7 + 2) % 40 =
      // 12.5.
      for (int i = 0; i < 100; ++i)
        b->Transact(i < 50 ? vdn::liINCOME : vdn::liEXPENSE, "item" + std::to_string(i), {},
                    3.5 + (k * 7 + i) % 40);
    }
    return b;
  }();
  return *book;
}

void BM_WriteReport(benchmark::State& state) {
  const vdn::TCashBook& book = bigBook();
  const std::string file = scratchFile("report.txt");
  // Bytes processed use the file's size after the last write, read once after the loop.
  for (auto _ : state) book.writeReport(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(file)));
}

void BM_WriteSameBytesRaw(benchmark::State& state) {
  // reportText is built once before the loop, so only opening, writing and closing the file are
  // timed.
  const std::string text = bigBook().reportText();
  const std::string file = scratchFile("raw.txt");
  for (auto _ : state) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
      state.SkipWithError("cannot write");
      break;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

// MeasureProcessCPUTime and Iterations(1) add the suffixes that main must repeat in the names it
// looks up.
BENCHMARK(BM_CenturyWithoutCashbook)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_CenturyWithCashbook)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_WriteSameBytesRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteReport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  vdn::bench::printRatio(reporter, "BM_CenturyWithCashbook/iterations:1/process_time",
                         "BM_CenturyWithoutCashbook/iterations:1/process_time");
  vdn::bench::printRatio(reporter, "BM_WriteReport", "BM_WriteSameBytesRaw");
  benchmark::Shutdown();
  // The scratch folder goes only after the ratios are printed, since every benchmark writes into
  // it.
  std::error_code ec;
  std::filesystem::remove_all(vdn::bench::scratchDir(), ec);
  return 0;
}

// CRC-32 of a 1 MB text against zlib's crc32 on the same bytes, and typed-date parsing
// against a bare strtol of the same digits. Each pair prints its ratio to the baseline.
#include <benchmark/benchmark.h>

#include <zlib.h>
#include "bench/ratioreporter.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/getdate.h"
#include "core/ucrc.h"

namespace {

const std::string& megabyteText() {
  static const std::string text = [] {
    // 1 << 20 = 1,048,576 random lowercase letters; the fixed seed makes the text the same on
    // every run.
    std::string s(1u << 20, ' ');
    std::mt19937 rng(7);
    for (char& c : s) c = static_cast<char>('a' + rng() % 26);
    return s;
  }();
  return text;
}

const std::vector<std::string>& dateTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> v;
    std::mt19937 rng(11);
    // 1024 dates with day 1 to 28, month 1 to 12 and year 1950 to 2049, not zero-padded, e.g.
    // 5/11/1987; days stop at 28 so every date exists in every month.
    for (int i = 0; i < 1024; ++i)
      v.push_back(std::to_string(1 + rng() % 28) + "/" + std::to_string(1 + rng() % 12) + "/" +
                  std::to_string(1950 + rng() % 100));
    return v;
  }();
  return texts;
}

void BM_TextCRC32(benchmark::State& state) {
  const std::string& s = megabyteText();
  for (auto _ : state) benchmark::DoNotOptimize(vdn::textCRC32(s));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(s.size()));
}
BENCHMARK(BM_TextCRC32);

void BM_ZlibCrc32Baseline(benchmark::State& state) {
  const std::string& s = megabyteText();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(s.size()));
}
BENCHMARK(BM_ZlibCrc32Baseline);

void BM_ParseDateText(benchmark::State& state) {
  const auto& texts = dateTexts();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vdn::parseDateText(texts[i], vdn::dsDMY, vdn::dtDMY));
    // Masking with 1023 wraps the index only because the list holds exactly 1024 texts; a size
    // that is not a power of two would need a modulus.
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_ParseDateText);

// The least any parser must do: turn the three digit runs into numbers and pack them.
void BM_StrtolDateBaseline(benchmark::State& state) {
  const auto& texts = dateTexts();
  std::size_t i = 0;
  for (auto _ : state) {
    const char* p = texts[i].c_str();
    char* end = nullptr;
    // Each strtol stops at a slash and end + 1 skips it; e.g. 5/11/1987 packs to 5 + 11 * 256 +
    // 1987 * 65536 = 130,222,853.
    const long d = std::strtol(p, &end, 10);
    const long m = std::strtol(end + 1, &end, 10);
    const long y = std::strtol(end + 1, &end, 10);
    benchmark::DoNotOptimize(d + m * 256 + y * 65536);
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_StrtolDateBaseline);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  // Runs after initializeRepeated has taken its own flags, so only arguments neither accepts stop
  // the run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  benchmark::Shutdown();
  // The ratios come from the reporter's stored results, so they can still be printed after
  // Shutdown.
  vdn::bench::printRatio(reporter, "BM_TextCRC32", "BM_ZlibCrc32Baseline");
  vdn::bench::printRatio(reporter, "BM_ParseDateText", "BM_StrtolDateBaseline");
  return 0;
}

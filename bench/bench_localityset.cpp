// Looking up one locality in a set of 5,000 and reading its 100 years of daily weather,
// against reading the same bytes (its record and its weather file) raw.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "climorawriter.h"
#include "localityset.h"

namespace vdn {
namespace {

namespace fs = std::filesystem;

// This is the number of records written, and the one looked up is number 3,750.
constexpr int kLocalities = 5000;

struct Fixture {
  fs::path dir;
  std::string setFile, metFile, wanted;
  std::unique_ptr<TLocalitySet> set;

  Fixture() {
    char tmpl[] = "/tmp/wbenchXXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    dir = tmpl;
    metFile = (dir / "century.met").string();
    const TPackedDate first = packDate(1, 1, 1901), last = packDate(31, 12, 2000);
    {
      // This writes daily weather for 1 January 1901 to 31 December 2000 into century.met in the
      // fresh folder.
      TClimoraWriter w(metFile, "Century", first, last, -35, 147, 200);
      int i = 0;
      // i counts days from 0, so maximum temperature cycles from 20 to 32, minimum from 5 to 11
      // and rain from 0 to 4. The break comes after the last day is written, so that day is
      // included.
      for (TPackedDate d = first;; stepDay(d), ++i) {
        w.setToday(d);
        w.setData(wdtMaxT, 20.0f + static_cast<float>(i % 13), true);
        w.setData(wdtMinT, 5.0f + static_cast<float>(i % 7), true);
        w.setData(wdtRain, static_cast<float>(i % 5), true);
        w.setData(wdtRadn, 15.0f, true);
        if (d == last) break;
      }
      // The writer is closed inside its own block, before CreateCWF reads the file back.
      w.close();
    }
    // The set's files are generated directly: one record per locality, all sharing the
    // one weather stream, and the index that points at them.
    auto loc = TWeatherLocality::CreateCWF(metFile);
    TMemStream stream;
    // The locality is serialised into memory once, and every record carries these same bytes.
    loc->StoreToStream(stream, 20);
    setFile = (dir / "big.set").string();
    std::ofstream data(setFile, std::ios::binary);
    std::string index =
        "\xEF\xBB\xBF"
        "BASE=0\r\n";
    int64_t offset = 0;
    // Each record is 642 bytes: the name's length at byte 0, the name from byte 1, and three
    // 32-bit values at 630, 634 and 638 holding the first date, the last date and the stream size.
    std::vector<uint8_t> rec(642);
    for (int k = 0; k < kLocalities; ++k) {
      const std::string name = "Locality " + std::to_string(k);
      // The record is zeroed on each pass so that a shorter name keeps no bytes of the one before.
      std::fill(rec.begin(), rec.end(), 0);
      rec[0] = static_cast<uint8_t>(name.size());
      std::memcpy(&rec[1], name.data(), name.size());
      putI32(&rec[630], first);
      putI32(&rec[634], last);
      putI32(&rec[638], static_cast<int32_t>(stream.Size()));
      data.write(reinterpret_cast<const char*>(rec.data()),
                 static_cast<std::streamsize>(rec.size()));
      data.write(reinterpret_cast<const char*>(stream.Bytes().data()),
                 static_cast<std::streamsize>(stream.Size()));
      // Each index line maps a name to the offset of its record. Locality 0 is at 0 and Locality 1
      // at 642 plus the stream size.
      index += name + "=" + std::to_string(offset) + "\r\n";
      offset += static_cast<int64_t>(rec.size() + stream.Size());
    }
    data.close();
    std::ofstream((dir / "big.dx").string(), std::ios::binary) << index;
    // 5000 * 3 / 4 is 3,750, so "Locality 3750" is the record searched for.
    wanted = "Locality " + std::to_string(kLocalities * 3 / 4);
    set = std::make_unique<TLocalitySet>(setFile, 20);
    set->setWeatherPath(dir.string(), 1);
  }
  ~Fixture() {
    set.reset();
    fs::remove_all(dir);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_LocalitySetLookupAndCentury(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::unique_ptr<TWeatherLocality> loc;
    f.set->getLocality(f.wanted, loc, 1);
    double sum = 0;
    // Every day from the first to the last inclusive is visited, and summing the maximum
    // temperature keeps each read in use.
    for (TPackedDate d = loc->FirstDay();; stepDay(d)) {
      loc->setToday(packedDay(d), packedMonth(d), packedYear(d));
      sum += loc->getWeather(wdtMaxT);
      if (d == loc->LastDay()) break;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_LocalitySetLookupAndCentury)->Unit(benchmark::kMillisecond);

// Baseline: the record's bytes and the weather file's bytes, read raw.
void BM_RawBytesBaseline(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::ifstream set(f.setFile, std::ios::binary);
    std::vector<char> rec(642 + 1024);
    // All records are the same size and the index lives in its own file, so record 3,750 starts at
    // exactly 3,750 / 5,000 of the set file's length, which is the three quarters sought here.
    set.seekg(static_cast<std::streamoff>(fs::file_size(f.setFile) * 3 / 4));
    set.read(rec.data(), static_cast<std::streamsize>(rec.size()));
    std::ifstream met(f.metFile, std::ios::binary);
    std::stringstream ss;
    ss << met.rdbuf();
    const std::string bytes = ss.str();
    long sum = 0;
    // Every second byte is added up, so the bytes read are used without parsing them.
    for (size_t i = 0; i < bytes.size(); i += 2) sum += static_cast<unsigned char>(bytes[i]);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RawBytesBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vdn

BENCHMARK_MAIN();

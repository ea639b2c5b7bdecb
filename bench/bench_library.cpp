// Reading a farm-system library of 20,000 nodes, against inflating the same file and parsing
// it into a bare XML document (what any reader must do at least).
#include "core/xmlparser.h"
#include "farmsystem/glibrary.h"
#include "ratioreporter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string& libraryFile() {
  // An immediately invoked lambda in a function-local static builds the library once, on first
  // use, and both benchmarks share it.
  static const std::string path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "vdn-bench-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in dir's own buffer into a unique name, and any failure aborts.
    if (!::mkdtemp(dir.data())) std::abort();
    std::string file = dir + "/bench.sffl";
    // 200 library folders of 99 paddock folders each, plus the root: 20,001 nodes.
    vdn::TGLibrary lib;
    lib.setName("bench");
    for (int i = 0; i < 200; ++i) {
      vdn::TSownfieldObject* f = lib.createChildObj(8, true, "folder " + std::to_string(i), false);
      for (int j = 0; j < 99; ++j) {
        vdn::TSownfieldObject* p =
            f->createChildObj(7, true, "paddocks " + std::to_string(j), false);
        // The '&' in each description has to be escaped in the saved XML and restored when it is
        // read.
        p->setDescr("generated & described");
      }
    }
    lib.saveToFile(file);
    // At exit the file's whole parent folder is removed; by then libraryFile() just returns the
    // path it already built.
    std::atexit(
        [] { std::filesystem::remove_all(std::filesystem::path(libraryFile()).parent_path()); });
    return file;
  }();
  return path;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A default-constructed istreambuf_iterator is the end, so the whole file is read up to EOF as
  // raw bytes.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_LoadLibrary20000(benchmark::State& state) {
  const std::string& file = libraryFile();
  for (auto _ : state) {
    vdn::TGLibrary lib;
    lib.loadFromFile(file);
    benchmark::DoNotOptimize(lib.childCount());
  }
}
BENCHMARK(BM_LoadLibrary20000)->Unit(benchmark::kMillisecond);

void BM_InflateAndParseBaseline(benchmark::State& state) {
  const std::string& file = libraryFile();
  for (auto _ : state) {
    std::string bytes = readAll(file);
    z_stream zs{};
    // A window of 15 plus 32 makes zlib detect a zlib or a gzip header by itself.
    inflateInit2(&zs, 15 + 32);
    std::string out;
    char buf[65536];
    zs.next_in = reinterpret_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    int ret = Z_OK;
    // inflate is called until it returns something other than Z_OK, which at the end of the data
    // is Z_STREAM_END. Each pass appends the bytes it produced: if 1,000 of 65,536 bytes stay
    // free, 64,536 are appended.
    while (ret == Z_OK) {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      ret = inflate(&zs, Z_NO_FLUSH);
      out.append(buf, sizeof buf - zs.avail_out);
    }
    inflateEnd(&zs);
    vdn::XMLDocument doc;
    // Parsing the inflated text into a bare XML tree is the floor that the library reader is
    // compared against.
    doc.load_buffer(out.data(), out.size());
    benchmark::DoNotOptimize(doc.first_child());
  }
}
BENCHMARK(BM_InflateAndParseBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  benchmark::Shutdown();
  vdn::bench::printRatio(reporter, "BM_LoadLibrary20000", "BM_InflateAndParseBaseline");
  return 0;
}

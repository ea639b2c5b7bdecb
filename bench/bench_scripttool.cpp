// Finding the paths a 5 MB simulation script names (libraries, context files and paths inside
// init data), and replacing all of them, against parsing the same text with the XML library
// alone (through core's thin document wrapper). Prints the ratios.
#include <benchmark/benchmark.h>

#include "bench/ratioreporter.h"
#include "core/xmlparser.h"

#include <string>

#include "gui/scripttool.h"

namespace {

// About 5 MB: components with a library, a context file and init data naming weather and
// soil files, some with Windows paths, some repeated in other letter cases.
const std::string& bigScript() {
  static const std::string text = [] {
    std::string s = "<?xml version=\"1.0\"?>\n<simulation name=\"big\">\n";
    for (int i = 0; s.size() < 5u * 1024 * 1024; ++i) {
      const std::string n = std::to_string(i % 400);
      s += "<component name=\"paddock" + std::to_string(i) + "\" class=\"paddock\">\n";
      s += "  <executable name=\"" + std::string(i % 2 ? "C:\\Verdane\\" : "/opt/verdane/") +
           "paddock" + n + ".dll\" version=\"1.3\"/>\n";
      s += "  <contextfile>/opt/verdane/ctx/PADDOCK" + n + ".ctx</contextfile>\n";
      s += "  <initdata><![CDATA[<initsection>\n";
      s += "    <init name=\"filename\" kind=\"string\"><val>D:\\weather\\site" + n +
           ".met</val></init>\n";
      s += "    <init name=\"soil\" kind=\"string\"><val>/data/soils/soil" + n +
           ".xml</val></init>\n";
      s += "    <init name=\"start\" kind=\"string\"><val>2000/01/01</val></init>\n";
      s += "    <init name=\"rate\" kind=\"double\"><val>2.5</val></init>\n";
      s += "  </initsection>]]></initdata>\n</component>\n";
    }
    return s + "</simulation>\n";
  }();
  return text;
}

void BM_FindUniqueScriptPaths(benchmark::State& state) {
  const std::string& text = bigScript();
  for (auto _ : state) {
    vdn::TPathList list;
    const int found = vdn::TScriptTool().findUniqueScriptPaths(text, list);
    benchmark::DoNotOptimize(found);
    if (found == 0) state.SkipWithError("no paths found");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FindUniqueScriptPaths)->Unit(benchmark::kMillisecond);

// Every path found replaced, as an import whose paths all resolve does.
void BM_ModifyScriptPaths(benchmark::State& state) {
  const std::string& text = bigScript();
  vdn::TPathList list;
  vdn::TScriptTool().findUniqueScriptPaths(text, list);
  for (vdn::TPathSubst& e : list) {
    e.substitute = "/here/" + e.substitute;
    e.doSubstitute = true;
  }
  for (auto _ : state) {
    const std::string out = vdn::TScriptTool().modifyScriptPaths(text, list);
    benchmark::DoNotOptimize(out.size());
  }
  state.counters["paths"] = static_cast<double>(list.size());
}
BENCHMARK(BM_ModifyScriptPaths)->Unit(benchmark::kMillisecond);

void BM_PugixmlParseBaseline(benchmark::State& state) {
  const std::string& text = bigScript();
  for (auto _ : state) {
    vdn::XMLDocument doc;
    const vdn::XMLParseResult ok = doc.load_buffer(text.data(), text.size());
    benchmark::DoNotOptimize(static_cast<bool>(ok));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PugixmlParseBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  benchmark::Shutdown();
  vdn::bench::printRatio(reporter, "BM_FindUniqueScriptPaths", "BM_PugixmlParseBaseline");
  vdn::bench::printRatio(reporter, "BM_ModifyScriptPaths", "BM_PugixmlParseBaseline");
  return 0;
}

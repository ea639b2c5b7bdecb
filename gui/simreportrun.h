// The analysis report writer run over plain data, kept apart from the document's headers
// (the report side has types of the same names as the farm-system library's).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vdn {

class TGReport;

struct TAnalysisRequest {
  std::string name, heading, footer;
  double start = 0, finish = 0;
  struct Factor {
    std::string name;
    int levels = 0;
  };
  std::vector<Factor> factors;
  struct Run {
    double start = 0, finish = 0;
    int runid = 0;
    std::vector<std::string> levelNames;  // one per factor
    std::vector<int> levelIndices;        // each level's position in its factor (1-based)
  };
  std::vector<Run> runs;
  std::string database, host, user, password;
  TGReport* plan = nullptr;  // not owned
};

using TShowAnalysis = std::function<void(
    const std::string& file, const std::vector<std::string>& manifest, const std::string& title)>;

// True when the report was written and shown; errors raise.
bool runAnalysisRequest(const TAnalysisRequest& request, const TShowAnalysis& show);

}  // namespace vdn

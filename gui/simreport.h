// A document's report plan run over its results: one result set per run of its run list, the
// factors of the document as the report's treatments, and the finished report handed to the
// caller (the main window opens it in the report browser). No window toolkit.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vdn {

class TCWSimulation;
class TDXLComponent;
struct TReportPlanText;

struct TAnalysisReportHooks {
  // An error or warning box with an OK button.
  std::function<void(const std::string&)> message;
  // A Yes/No warning; true for Yes. Unset: No.
  std::function<bool(const std::string&)> askYesNo;
  std::function<void()> beep;
  // The written report: its main file, every file its writer made, and the window's title.
  std::function<void(const std::string& file, const std::vector<std::string>& manifest,
                     const std::string& title)>
      show;
  // The database password a result set reads with (host, database, the stored value).
  std::function<std::string(const std::string&, const std::string&, const std::string&)> password;
  // The date-time the report's file name is stamped with; unset: now.
  std::function<double()> now;
};

// The question asked before results of a document that has not run in this session are read.
inline constexpr const char* kNotRunText =
    "This simulation has not been executed in this session yet! \r\n"
    "The results could be out of date!\r\n\r\n"
    "Continue and attempt to read previous results?";

// The first output component of the document that has properties; null when none.
TDXLComponent* firstOutputComponent(TCWSimulation& doc);
// The report's file name for a date-time: "output_" + yymmddhhnnsszzz + ".html".
std::string analysisReportFileName(double dateTime);

// Runs the plan over the document's runs; true when a report was made and shown. A document
// without runs in this session asks whether to read the results left from before.
bool showAnalysisReport(TCWSimulation& doc, const TReportPlanText* plan, TDXLComponent* output,
                        int maxSimsInMemory, const TAnalysisReportHooks& hooks);

}  // namespace vdn

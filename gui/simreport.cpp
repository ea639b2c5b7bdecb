/*
 * Runs a document's report plan as an analysis report. It parses the plan, stamps the report's
 * file name with a date-time, takes the document's factor components as treatments, reads
 * connection inits from the output component, adds one result set per run of the process list and
 * hands everything to `runAnalysisRequest`. All user interaction goes through the callbacks in
 * `TAnalysisReportHooks`, each optional. When the process list is empty, the user is asked whether
 * to build the analysis runs and read earlier results.
 */
#include "gui/simreport.h"

#include "core/proclist.h"
#include "core/stddate.h"
#include "farmsystem/greport.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"
#include "gui/simreportrun.h"
#include "gui/simrun.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vdn {

namespace {

// Local time now as a date-time (days from 30 December 1899).
double localNow() {
  // The time is split into calendar fields through local time, and milliseconds are taken from the
  // clock separately because `to_time_t` drops the fraction of a second.
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // 25569 moves the `daysFromCivil` day count onto the 30 December 1899 origin. The time of day is
  // added as a fraction of 86,400,000 ms, so 06:00:00.000 adds 0.25.
  return static_cast<double>(daysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + 25569) +
         (tm.tm_hour * 3600000.0 + tm.tm_min * 60000.0 + tm.tm_sec * 1000.0 +
          static_cast<double>(ms)) /
             86400000.0;
}

}  // namespace

TDXLComponent* firstOutputComponent(TCWSimulation& doc) {
  TArrDXLComp all;
  doc.getAllComps(all);
  for (TDXLComponent* c : all)
    if (isOutputComponent(c) && c->getPropertyCount() > 0) return c;
  return nullptr;
}

std::string analysisReportFileName(double dateTime) {
  const double day = std::floor(dateTime);
  long long y = 0;
  unsigned m = 0, d = 0;
  civilFromDays(static_cast<long long>(day) - 25569, y, m, d);
  // For example, a fraction of 0.5 gives 43,200,000 ms and so 120000000 for hhnnsszzz. Rounding
  // can reach a whole day, which is clamped to 23:59:59.999 so the date part never has to roll
  // over.
  long long ms = std::llround((dateTime - day) * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  char buf[64];
  // `y % 100` keeps a two-digit year.
  std::snprintf(buf, sizeof buf, "output_%02lld%02u%02u%02lld%02lld%02lld%03lld.html", y % 100, m,
                d, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return buf;
}

bool showAnalysisReport(TCWSimulation& doc, const TReportPlanText* plan, TDXLComponent* output,
                        int maxSimsInMemory, const TAnalysisReportHooks& hooks) {
  const auto say = [&hooks](const std::string& text) {
    if (hooks.message) hooks.message(text);
  };
  if (!plan || !output) {
    say("You must have a report item configured!");
    return false;
  }
  TGReport definition;
  try {
    definition.loadFromXML(plan->XML);
  } catch (const std::exception& e) {
    say(e.what());
    return false;
  }
  // `hooks.now` lets a caller fix the stamp. Otherwise the local clock is used.
  definition.setFilename(analysisReportFileName(hooks.now ? hooks.now() : localNow()));
  TAnalysisRequest request;
  request.plan = &definition;
  request.name = doc.Name();
  request.heading = doc.Name() + " - " + plan->Name;
  request.footer = "Verdane 1.4.5. Build 23 May 2012";
  request.start = doc.Start();
  request.finish = doc.Finish();
  TArrDXLComp all;
  doc.getAllComps(all);
  for (TDXLComponent* comp : all) {
    std::vector<TVDComponent*> levels;
    doc.getFactorList(comp, levels);
    // Only components with factor levels count as factors, capped at `MAX_FACTORS`. Because
    // `runFactorLevels` walks `getAllComps` the same way, factor k here lines up with entry k of
    // each run's levels.
    if (levels.empty() || request.factors.size() >= MAX_FACTORS) continue;
    request.factors.push_back({doc.getFQNofComp(comp), static_cast<int>(levels.size())});
  }

  TProcessList& runs = doc.ProcessList();
  if (runs.count() == 0) {
    if (hooks.beep) hooks.beep();
    // An unset `askYesNo` counts as No, so nothing is built and no report is made.
    if (!hooks.askYesNo || !hooks.askYesNo(kNotRunText)) return false;
    try {
      doc.buildAnalysis(maxSimsInMemory);
    } catch (const std::exception& e) {
      say(e.what());
      return false;
    }
  }
  const auto init = [output](const char* name) {
    // A missing init reads as an empty string instead of being fetched.
    return output->getInitByName(name) ? output->getInitStringByName(name) : std::string();
  };
  request.database = init("dbname");
  request.host = init("hostname");
  request.user = init("username");
  request.password = init("password");
  // The hook may replace the stored password (for example a mask) with the real one.
  if (hooks.password)
    request.password = hooks.password(request.host, request.database, request.password);
  for (int i = 0; i < runs.count(); ++i) {
    TProcessInst* run = runs.getProc(i);
    TAnalysisRequest::Run r;
    r.start = run->Start();
    r.finish = run->Finish();
    r.runid = run->Runid;
    const std::vector<TRunFactorLevel> levels = runFactorLevels(doc, *run);
    for (std::size_t k = 0; k < request.factors.size(); ++k) {
      r.levelNames.push_back(run->FactorValueNames[k]);
      // A factor that `runFactorLevels` did not return gets level index 0.
      r.levelIndices.push_back(k < levels.size() ? levels[k].levelIndex : 0);
    }
    request.runs.push_back(std::move(r));
  }
  bool ok = false;
  try {
    ok = runAnalysisRequest(request, hooks.show);
  } catch (const std::exception& e) {
    say(e.what());
    return false;
  }
  // The message uses "\r" as its line break.
  if (!ok) say("No results available for the report!\rYou may need to reprocess the simulation.");
  return ok;
}

}  // namespace vdn

// The analysis: the settings of one analysis (run period, reporting years, the report to use)
// with the issue studied, the farm systems it is run for and report definitions as children.
// Saved as a file of its own whose root names the type "analysis".
#pragma once

#include "farmsystem/gobject.h"

#include <memory>
#include <string>
#include <string_view>

namespace vdn {

class TGIssue;

class TGAnalysis : public TSownfieldObject {
 public:
  TGAnalysis();

  bool Historical() const { return getBoolValue(field("historical")); }
  void setHistorical(bool b) { setBoolValue(field("historical"), b); }
  int StartDate() const { return intField("start_date"); }
  void setStartDate(int v) { setIntValue(field("start_date"), v); }
  int FinishDate() const { return intField("finish_date"); }
  void setFinishDate(int v) { setIntValue(field("finish_date"), v); }
  int StartYear() const { return intField("start_year"); }
  void setStartYear(int v) { setIntValue(field("start_year"), v); }
  int FinishYear() const { return intField("finish_year"); }
  void setFinishYear(int v) { setIntValue(field("finish_year"), v); }
  int ReportStartYear() const { return intField("report_start_year"); }
  void setReportStartYear(int v) { setIntValue(field("report_start_year"), v); }
  int ReportFinishYear() const { return intField("report_finish_year"); }
  void setReportFinishYear(int v) { setIntValue(field("report_finish_year"), v); }
  int InitialisedTo() const { return intField("initialised_to"); }
  void setInitialisedTo(int v) { setIntValue(field("initialised_to"), v); }
  std::string UseReport() const { return getStrValue(field("use_report_id")); }
  void setUseReport(std::string_view s) { setStrValue(field("use_report_id"), s); }
  bool IndependentDates() const { return getBoolValue(field("independent_dates")); }
  void setIndependentDates(bool b) { setBoolValue(field("independent_dates"), b); }

  // The issue made last by createNewObj while it is still a child; nullptr otherwise.
  TGIssue* Issue() const;

  bool edit() override { return false; }
  std::string description() const override;
  bool canContain(int iItemType) const override;
  // A folder for a folder code; a report, farm system or issue; any other code raises.
  std::unique_ptr<TSownfieldObject> createNewObj(int iItemCode) override;

 protected:
  std::string GetObjectType() const override { return "analysis"; }

  TGIssue* FIssue = nullptr;  // not owned

 private:
  int intField(std::string_view f) const { return static_cast<int>(getIntValue(field(f))); }
};

}  // namespace vdn

// The issue: the subject of an analysis (description, historical or tactical, the enterprises
// it applies to, and the factors that are varied), holding report definitions as children.
#pragma once

#include "farmsystem/gmulticlass.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TGReport;

class TGIssue : public TGMultiClass {
 public:
  TGIssue();
  ~TGIssue() override;

  std::string Kind() const { return getStrValue(field("kind")); }
  void setKind(std::string_view s) { setStrValue(field("kind"), s); }
  // True when the record has no such field.
  bool Historical() const { return getBoolValue(field("historical"), true); }
  void setHistorical(bool b) { setBoolValue(field("historical"), b); }
  // The reports of the list that are still children of the issue.
  int ReportCount() const;
  TGReport* report(int idx) const;  // 1-based; nullptr outside the list

  // Factors, 1-based.
  int factorCount() const;
  TTypedValue* factor(int idx) const;
  std::string factorName(int idx) const;
  std::string factorDescr(int idx) const;
  // -1 when the type is not a number or there is no such factor.
  int factorType(int idx) const;
  int factorIter(int idx) const;
  int factorMaxIter(int idx) const;
  // Appends an empty factor; the new count.
  int addFactor();
  bool deleteFactor(int idx);
  // Takes entry idx off the report list; the report stays a child.
  void delReport(int idx);
  static std::string generateKind() { return generateID(); }

  bool edit() override { return false; }
  void setToDefault() override;
  bool copyInit(std::string_view initName, const TTypedValue& source) override;
  void copyAllTo(TSownfieldObject& dest, bool copyID) const override;
  bool canContain(int iItemType) const override;
  // A folder for a folder code, a report for 0; any other code raises.
  std::unique_ptr<TSownfieldObject> createNewObj(int iItemCode) override;
  // A child of a kind the issue admits but cannot make is skipped with a load warning.
  TSownfieldObject* loadChildFromDOC(TTreeParser& parser, XMLNode node,
                                     TSownfieldObject* parent) override;
  std::string description() const override;
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet entType) const override;

  // Refills the report list with the report children, in child order.
  void rebuildReportList();

 protected:
  std::string GetObjectType() const override { return "issue"; }
  void afterLoad() override;

  // Not owned: the child list owns the reports. Entries that are no longer children are
  // dropped whenever the list is read.
  mutable std::vector<const TSownfieldObject*> FReportList;

 private:
  void pruneReportList() const;
};

}  // namespace vdn

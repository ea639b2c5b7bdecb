/*
 * Builds the analysis object's attribute layout and decides which children it may hold and how
 * they are created. createNewObj records the issue it makes, so Issue() can return it while it is
 * still a child.
 */
#include "farmsystem/ganalysis.h"

#include "farmsystem/gfactory.h"
#include "farmsystem/gfolder.h"
#include "farmsystem/gissue.h"
#include "farmsystem/greport.h"

namespace vdn {

// Version 0.1, then the analysis type with its dates, years, report id and flags, with the
// standard fields first.
TGAnalysis::TGAnalysis() {
  FItemCode = ikAnalysis;
  FVersion = 0.1;
  initAttributes(std::string("<type name=\"analysis\">") + STANDARD_FIELDS_DDML +
                 "<field name=\"historical\" kind=\"boolean\"/>"
                 "<field name=\"start_date\" kind=\"integer4\"/>"
                 "<field name=\"finish_date\" kind=\"integer4\"/>"
                 "<field name=\"start_year\" kind=\"integer4\"/>"
                 "<field name=\"finish_year\" kind=\"integer4\"/>"
                 "<field name=\"initialised_to\" kind=\"integer4\"/>"
                 "<field name=\"use_report_id\" kind=\"string\"/>"
                 "<field name=\"independent_dates\" kind=\"boolean\"/>"
                 "<field name=\"report_start_year\" kind=\"integer4\"/>"
                 "<field name=\"report_finish_year\" kind=\"integer4\"/>"
                 "</type>");
}

// FIssue is not owned, so it is returned only while indexOfChild still finds it among the
// children; once removed it is ignored.
TGIssue* TGAnalysis::Issue() const { return indexOfChild(FIssue) >= 0 ? FIssue : nullptr; }

std::string TGAnalysis::description() const {
  std::string s = "Analysis: " + Name();
  // A description of a single character or less is left out.
  if (Descr().size() > 1) s += "\r\nDescription: " + Descr();
  return s;
}

bool TGAnalysis::canContain(int t) const { return t == 0 || t == 13 || t == 25; }

std::unique_ptr<TSownfieldObject> TGAnalysis::createNewObj(int iItemCode) {
  // Any code of 100 or more is a folder code, whatever the switch below lists.
  if (iItemCode >= 100) return std::make_unique<TGFolder>(iItemCode);
  switch (iItemCode) {
    case ikReport:
      return std::make_unique<TGReport>();
    // The farm-system class comes from the general factory.
    case ikFarmSystem:
      return createLibraryObject(ikFarmSystem, "createNewObj()");
    // The raw pointer is kept before ownership passes to the caller; Issue() later checks that it
    // is still a child.
    case ikIssue: {
      auto issue = std::make_unique<TGIssue>();
      FIssue = issue.get();
      return issue;
    }
    default:
      // Every other code raises, naming the item type in the message.
      throw FarmSystemError("Cannot create item: " + itemTypeName(itemTypeOfCode(iItemCode)) +
                            " in createNewObj()");
  }
}

}  // namespace vdn

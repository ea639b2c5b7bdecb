// The report designer's section tree without a window: a working copy of a report plan with
// the selected node, and the tree operations (add, insert, clone, delete, rename, moves, copy,
// cut, paste) over it. The plan itself changes only on accept().
#pragma once

#include "farmsystem/greport.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vdn {

// Every character other than a-z, A-Z, 0-9, space and "_" becomes "_" (one for each
// character, however many bytes it takes).
std::string sanitiseName(std::string_view name);
// The name a new section of the kind gets, and its tree icon.
std::string_view defaultSectionName(TSectionType kind);
int sectionIcon(TSectionType kind);

// A clipboard text read as a report object holding at least one section; nullptr otherwise.
std::unique_ptr<TGReport> readReportObject(std::string_view text);

// Which popup menu items are enabled (and, for the kind items, shown).
struct TPlanMenuState {
  bool clone = false;
  bool del = false;
  bool rename = false;
  bool add = false;
  bool addSummaryShown = false;
  bool addLoopShown = false;
  bool insert = false;
  bool insertSummaryShown = false;
  bool insertLoopShown = false;
  bool copy = false;
  bool paste = false;
  bool pasteInsert = false;
};

// Answers a Yes/No question; true for Yes.
using TAskFunc = std::function<bool(const std::string& question)>;

class TPlanEditor {
 public:
  explicit TPlanEditor(TGReport& plan);

  TGReport& working() { return *local; }
  const TGReport& working() const { return *local; }

  // The selected node: a section id, 0 for the top (report) node.
  int selected() const { return FSelected; }
  // Raises std::invalid_argument for an id that is not a section of the working copy.
  void select(int sectID);

  std::string reportName() const { return local->Name(); }
  void setReportName(std::string_view name) { local->setName(name); }
  void setReportDescr(std::string_view descr) { local->setDescr(descr); }
  void setReportTitle(std::string_view title) { local->setTitle(title); }

  // Add puts the new section last below the selected node (top node or "For each treatment"
  // section); insert puts it before the selected section. The new section is selected; 0
  // when the menu does not offer the kind there.
  int addSection(TSectionType kind);
  int insertSection(TSectionType kind);
  int cloneSection();
  // The question asked before deleting the selected section; empty on the top node.
  std::string deleteQuestion() const;
  // The selected section and its descendants; the parent's node is selected after.
  bool deleteSection();
  // Renaming the top node renames the report; a section's name is sanitised.
  void rename(std::string_view text);
  bool moveUp();
  bool moveDown();

  // The clipboard text of the selected section (with a loop's children); empty on the top node.
  std::string copySection() const;
  std::string cutSection();
  // Paste onto the selected node; ask decides an overwrite. The clipboard text is cleared
  // when something was pasted.
  bool paste(std::string& clipboard, const TAskFunc& ask);
  bool pasteInsert(std::string& clipboard);

  TPlanMenuState menuState(std::string_view clipboard) const;

  // OK: the working copy goes back into the plan, unless its section list holds an entry
  // without a section; then the plan is left alone and message names the entry.
  bool accept(std::string& message);

 private:
  TSectionType kindOf(int sectID) const;
  int parentOf(int sectID) const { return local->getSectionParentID(sectID); }
  int childCount(int parentID) const;
  void setDefaults(int sectID, TSectionType kind, const std::string& name);
  void placeBefore(int sectID, int parentID, int beforeID);
  void placeAfter(int sectID, int parentID, int afterID);
  // Copies src's section (and a loop's children) under parentID, before beforeID when above 0.
  int insertFrom(const TGReport& src, int srcID, int parentID, int beforeID);

  TGReport& plan;
  std::unique_ptr<TGReport> local;
  int FSelected = 0;
};

}  // namespace vdn

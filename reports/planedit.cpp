/*
 * Edits a report plan through a working copy, `local`, which the constructor fills from the plan's
 * attribute record. accept writes the copy back only after checking its section list. FSelected
 * holds the selected node: a section id, or 0 for the top node. The add, insert, clone and
 * paste-insert operations first consult menuState and do nothing when it disallows them. The tree
 * operations leave the new or moved section selected, and delete selects the parent. Copy and cut
 * produce XML text from a scratch report; paste and pasteInsert read that text back with
 * readReportObject.
 */
#include "reports/planedit.h"

#include "farmsystem/gobject.h"
#include "reports/sectioncodec.h"

#include <stdexcept>

namespace vdn {

namespace {

// Only ASCII letters, digits, space and underscore pass.
bool nameCharAllowed(unsigned char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
         ch == ' ' || ch == '_';
}

const char* const INVALID_PLAN_MESSAGE =
    "An error has been introduced into this report. It will not be saved.\r\n"
    "If this condition persists please contact the software team.";

}  // namespace

// For example, "Jö" (bytes 4A C3 B6) becomes "J_". A lone byte from 0x80 to 0xBF becomes an
// underscore of its own.
std::string sanitiseName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto ch = static_cast<unsigned char>(name[i]);
    if (nameCharAllowed(ch)) {
      out += static_cast<char>(ch);
      continue;
    }
    out += '_';
    // A multi-byte character is one character: its continuation bytes are skipped.
    if (ch >= 0xC0) {
      while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

// secDataText gets an empty name; every name here passes sanitiseName unchanged.
std::string_view defaultSectionName(TSectionType kind) {
  switch (kind) {
    case TSectionType::secChart: return "New Chart";
    case TSectionType::secTable: return "New Table";
    case TSectionType::secSummary: return "New summary table";
    case TSectionType::secDataText: return "";
    case TSectionType::secText: return "New Text";
    case TSectionType::secLoop: return "For each treatment";
    case TSectionType::secFarmSys: return "Farm System description";
  }
  return "";
}

// 0 for a kind outside the switch.
int sectionIcon(TSectionType kind) {
  switch (kind) {
    case TSectionType::secChart: return 1;
    case TSectionType::secTable: return 2;
    case TSectionType::secSummary: return 5;
    case TSectionType::secDataText: return 4;
    case TSectionType::secText: return 3;
    case TSectionType::secLoop: return 6;
    case TSectionType::secFarmSys: return 7;
  }
  return 0;
}

// Empty text is rejected before any parsing.
std::unique_ptr<TGReport> readReportObject(std::string_view text) {
  if (text.empty()) return nullptr;
  auto report = std::make_unique<TGReport>();
  // The fresh object's item type is kept, so text that loads as a different kind of object is
  // rejected afterwards.
  const int reportType = report->ItemType();
  try {
    report->loadFromXML(text);
  } catch (const std::exception&) {
    // Any exception thrown while loading means the text is not a report.
    return nullptr;
  }
  if (report->ItemType() != reportType || report->SectionCount() < 1 ||
      !report->getReportSection(report->getSectionID(1)))
    return nullptr;
  return report;
}

// The working copy stays an empty report when the plan has no attribute record; the selection
// starts at the copy's first section id.
TPlanEditor::TPlanEditor(TGReport& thePlan) : plan(thePlan), local(std::make_unique<TGReport>()) {
  if (const TDDMLValue* rec = plan.attributeRecord()) local->copyFrom(*rec);
  FSelected = local->getSectionID(1);
}

// 0, the top node, is always accepted.
void TPlanEditor::select(int sectID) {
  if (sectID != 0 && !local->getReportSection(sectID))
    throw std::invalid_argument("No report section with id " + std::to_string(sectID));
  FSelected = sectID;
}

TSectionType TPlanEditor::kindOf(int sectID) const { return local->getSectionType(sectID); }

// Counts children 1, 2, … until the first position that gives id 0.
int TPlanEditor::childCount(int parentID) const {
  int n = 0;
  while (local->getChildSectionID(parentID, n + 1) != 0) ++n;
  return n;
}

void TPlanEditor::setDefaults(int id, TSectionType kind, const std::string& name) {
  TGReport& r = *local;
  r.setSectionName(id, name);
  r.setSectionTitle(id, name);
  r.setSectionDescr(id, name + " details");
  // A loop section gets only its names and zero columns.
  if (kind == TSectionType::secLoop) {
    r.setSectionColumns(id, 0);
    return;
  }
  TTransform t = TTransform::simple;
  TInterval interval = TInterval::days;
  // A summary takes a long-term average over years and no key row; other kinds take simple values
  // by day.
  if (kind == TSectionType::secSummary) {
    r.setSectionSummRowUseKey(id, false);
    t = TTransform::ltAverage;
    interval = TInterval::years;
  }
  if (kind == TSectionType::secChart) {
    // Charts start at height 200 and width 450.
    r.setSectionHeight(id, 200);
    r.setSectionWidth(id, 450);
  }
  r.setSectionTransform(id, t);
  r.setSectionInterval(id, interval);
  r.setSectionIntervalCount(id, 1);
  r.setSectionDateTime(id, true);
  // The date format follows the chosen transform and interval.
  r.setSectionDateFormat(id, dateFormatFor(t, interval));
}

int TPlanEditor::addSection(TSectionType kind) {
  // The empty clipboard is enough here, since only the add flags are read.
  const TPlanMenuState m = menuState({});
  if (!m.add) return 0;
  if (kind == TSectionType::secSummary && !m.addSummaryShown) return 0;
  if (kind == TSectionType::secLoop && !m.addLoopShown) return 0;
  // The selected node is the parent, so add works only on the top node or a loop, as menuState
  // allows.
  const int id = local->addDisplaySection(kind, FSelected);
  setDefaults(id, kind, sanitiseName(defaultSectionName(kind)));
  FSelected = id;
  return id;
}

int TPlanEditor::insertSection(TSectionType kind) {
  const TPlanMenuState m = menuState({});
  if (!m.insert) return 0;
  // insertSummaryShown is true only for a top-level section, so summaries and loops are inserted
  // only at the top level.
  if ((kind == TSectionType::secSummary || kind == TSectionType::secLoop) &&
      !m.insertSummaryShown)
    return 0;
  const int before = FSelected;
  const int parent = parentOf(before);
  // The section is created under the selected section's parent and then moved before it.
  const int id = local->addDisplaySection(kind, parent);
  placeBefore(id, parent, before);
  setDefaults(id, kind, sanitiseName(defaultSectionName(kind)));
  FSelected = id;
  return id;
}

int TPlanEditor::cloneSection() {
  // A loop or the top node cannot be cloned.
  if (!menuState({}).clone) return 0;
  const int src = FSelected;
  const int parent = parentOf(src);
  const int id = local->addDisplaySection(kindOf(src), parent);
  // The new section takes the source's settings and variables, then its own parent and name.
  local->setReportSection(id, local->getReportSection(src));
  local->setSectionParentID(id, parent);
  local->copyReportSectionVars(src, id);
  // The copy's name is the source's name prefixed with "Copy_of_" and then sanitised.
  local->setSectionName(id, sanitiseName("Copy_of_" + local->getSectionName(src)));
  FSelected = id;
  return id;
}

std::string TPlanEditor::deleteQuestion() const {
  if (FSelected == 0) return {};
  return "Delete " + local->getSectionName(FSelected) + " ?";
}

bool TPlanEditor::deleteSection() {
  if (FSelected == 0) return false;
  const int parent = parentOf(FSelected);
  local->delDisplaySection(FSelected);
  // The parent becomes the selection, or the top node (0) for a top-level section.
  FSelected = parent > 0 ? parent : 0;
  return true;
}

void TPlanEditor::rename(std::string_view text) {
  // The report's own name is set as given, without sanitising.
  if (FSelected == 0)
    local->setName(text);
  else
    local->setSectionName(FSelected, sanitiseName(text));
}

// The parent is set first so both sub-indexes count within it. When the section sits before the
// target, the target's index drops by one once it is taken out. For example, pos 2 and at 5 move
// it to 4, while pos 6 and at 3 move it to 3.
void TPlanEditor::placeBefore(int sectID, int parentID, int beforeID) {
  local->setSectionParentID(sectID, parentID);
  const int pos = local->getItemSubIndex(sectID);
  const int at = local->getItemSubIndex(beforeID);
  local->moveSection(sectID, parentID, pos < at ? at - 1 : at);
}

// As placeBefore, but one place further: pos 2 and at 5 give 5, while pos 6 and at 3 give 4.
void TPlanEditor::placeAfter(int sectID, int parentID, int afterID) {
  local->setSectionParentID(sectID, parentID);
  const int pos = local->getItemSubIndex(sectID);
  const int at = local->getItemSubIndex(afterID);
  local->moveSection(sectID, parentID, pos < at ? at : at + 1);
}

bool TPlanEditor::moveUp() {
  const int s = FSelected;
  if (s == 0) return false;
  const int parent = parentOf(s);
  const int pos = local->getItemSubIndex(s);
  // The node before it in the tree is the top node.
  if (parent == 0 && pos <= 1) return false;
  const int prev = pos > 1 ? local->getChildSectionID(parent, pos - 1) : 0;
  // A loop only swaps with the sibling before it and never enters or leaves another node.
  if (kindOf(s) == TSectionType::secLoop) {
    if (prev == 0) return false;
    local->moveSection(s, parent, pos - 1);
  } else if (prev != 0 && kindOf(prev) == TSectionType::secLoop) {
    // A section just after a loop moves into it as its last child.
    local->moveSection(s, prev, childCount(prev) + 1);
  } else if (prev != 0) {
    local->moveSection(s, parent, pos - 1);
  } else {
    // The first child of a loop moves out, to just before it.
    placeBefore(s, parentOf(parent), parent);
  }
  return true;
}

bool TPlanEditor::moveDown() {
  const int s = FSelected;
  if (s == 0) return false;
  const int parent = parentOf(s);
  const int pos = local->getItemSubIndex(s);
  const int next = local->getChildSectionID(parent, pos + 1);
  // A loop moves down only among its siblings.
  if (kindOf(s) == TSectionType::secLoop) {
    if (next == 0) return false;
    local->moveSection(s, parent, pos + 1);
  } else if (next != 0 && kindOf(next) == TSectionType::secLoop) {
    // A section just before a loop becomes the loop's first child.
    const int first = local->getChildSectionID(next, 1);
    if (first != 0)
      placeBefore(s, next, first);
    else
      local->moveSection(s, next, 1);
  } else if (next != 0) {
    local->moveSection(s, parent, pos + 1);
  } else if (parent != 0) {
    placeAfter(s, parentOf(parent), parent);
  } else {
    return false;
  }
  return true;
}

int TPlanEditor::insertFrom(const TGReport& src, int srcID, int parentID, int beforeID) {
  const int id = local->insertReportSection(src, srcID, parentID, beforeID);
  // Only a loop's direct children are copied, one level deep, each appended in order; 0 is
  // returned when the first insert fails.
  if (id == 0 || src.getSectionType(srcID) != TSectionType::secLoop) return id;
  for (int n = 1;; ++n) {
    const int child = src.getChildSectionID(srcID, n);
    if (child == 0) break;
    local->insertReportSection(src, child, id, 0);
  }
  return id;
}

std::string TPlanEditor::copySection() const {
  if (FSelected == 0) return {};
  // A scratch report holds the section at its top level (and a loop's children below it) and is
  // turned into the clipboard text.
  TGReport clip;
  const int id = clip.insertReportSection(*local, FSelected, 0, 0);
  if (kindOf(FSelected) == TSectionType::secLoop) {
    for (int n = 1;; ++n) {
      const int child = local->getChildSectionID(FSelected, n);
      if (child == 0) break;
      clip.insertReportSection(*local, child, id, 0);
    }
  }
  return clip.saveToXML(false);
}

std::string TPlanEditor::cutSection() {
  std::string text = copySection();
  // Only a non-empty copy deletes, so cutting on the top node changes nothing.
  if (!text.empty()) deleteSection();
  return text;
}

bool TPlanEditor::paste(std::string& clipboard, const TAskFunc& ask) {
  std::unique_ptr<TGReport> src = readReportObject(clipboard);
  // Unreadable text leaves both the clipboard and the tree unchanged.
  if (!src) return false;
  const int s = src->getSectionID(1);
  const bool srcIsLoop = src->getSectionType(s) == TSectionType::secLoop;
  if (FSelected == 0) {
    // On the top node the section is added as a new top-level section and becomes the selection.
    FSelected = insertFrom(*src, s, 0, 0);
  } else if (kindOf(FSelected) == TSectionType::secLoop) {
    // A loop never goes inside another.
    if (srcIsLoop) return false;
    FSelected = insertFrom(*src, s, FSelected, 0);
  } else {
    if (srcIsLoop) return false;
    const std::string srcName = src->getSectionName(s);
    // Without an ask function the overwrite happens without a question.
    if (ask && !ask("Do you want to overwrite '" + local->getSectionName(FSelected) + "' with '" +
                    srcName + "'?"))
      return false;
    const int parent = parentOf(FSelected);
    // The selected section takes the source's settings but keeps its parent; it takes the source's
    // name as given, not sanitised.
    local->setReportSection(FSelected, src->getReportSection(s));
    local->setSectionParentID(FSelected, parent);
    local->setSectionName(FSelected, srcName);
  }
  clipboard.clear();
  return true;
}

bool TPlanEditor::pasteInsert(std::string& clipboard) {
  // menuState allows pasteInsert only when readReportObject accepted the clipboard, so `src` below
  // is not null.
  if (!menuState(clipboard).pasteInsert) return false;
  std::unique_ptr<TGReport> src = readReportObject(clipboard);
  const int s = src->getSectionID(1);
  const int before = FSelected;
  // The pasted section goes under the selected section's parent, before it.
  FSelected = insertFrom(*src, s, parentOf(before), before);
  clipboard.clear();
  return true;
}

TPlanMenuState TPlanEditor::menuState(std::string_view clipboard) const {
  TPlanMenuState m;
  const bool top = FSelected == 0;
  // The top node is treated as a table, so it never counts as a loop.
  const TSectionType k = top ? TSectionType::secTable : kindOf(FSelected);
  const int parent = top ? 0 : parentOf(FSelected);
  // At the top level `p` is never secLoop, so a loop may be paste-inserted among top-level
  // sections.
  const TSectionType p = parent > 0 ? kindOf(parent) : TSectionType::secChart;
  const bool loop = k == TSectionType::secLoop;
  m.clone = !top && !loop;
  m.del = !top;
  m.rename = true;
  m.add = top || loop;
  m.addSummaryShown = !loop;
  m.addLoopShown = top;
  m.insert = !top;
  m.insertSummaryShown = !top && parent == 0;
  m.insertLoopShown = !top && parent == 0;
  m.copy = !top;
  // The clipboard is parsed on every call; paste flags stay false when it does not read as a
  // report.
  if (std::unique_ptr<TGReport> src = readReportObject(clipboard)) {
    const bool srcIsLoop = src->getSectionType(src->getSectionID(1)) == TSectionType::secLoop;
    m.paste = top || !srcIsLoop;
    m.pasteInsert = !top && !(srcIsLoop && p == TSectionType::secLoop);
  }
  return m;
}

bool TPlanEditor::accept(std::string& message) {
  message.clear();
  const int n = local->SectionCount();
  // Section list entries are numbered from 1; the first entry without a section stops the check.
  for (int i = 1; i <= n; ++i) {
    const int id = local->getSectionID(i);
    if (id <= 0 || !local->getReportSection(id)) {
      message = std::string(INVALID_PLAN_MESSAGE) + "\r\nSection list entry " +
                std::to_string(i) + " (id " + std::to_string(id) + ") has no section.";
      return false;
    }
  }
  // When the working copy has no attribute record, nothing is copied, yet accept still succeeds.
  if (const TDDMLValue* rec = local->attributeRecord()) plan.copyFrom(*rec);
  return true;
}

}  // namespace vdn

/*
 * Decides, without widgets, what the simulation window shows and does: it maps a selected
 * component to a node kind, the kind to tabs and the tabs to a front tab. It also derives save,
 * Save As and log file names, builds load and close messages, picks the close and save-answer
 * steps, clamps trace dates, builds Errors-tab lines and after-run choices, and lays out the run
 * buttons. pathWithoutSuffix and hasSuffix both rest on suffixDot, and documentBaseName and
 * saveAsBase build on pathWithoutSuffix. Of these functions only readDocumentBytes changes a
 * document.
 */
#include "gui/simformrules.h"

#include "core/compparser.h"
#include "core/dxlcomp.h"
#include "core/protbind.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"

#include <algorithm>

namespace vdn {

// The order of the tests decides ties: a component that counts as both manager and output is a
// Manager, and one without properties is RawInit even when it is a manager or an output.
TSimNodeKind simNodeKind(const TDXLComponent* comp) {
  if (!comp) return TSimNodeKind::Root;
  const bool props = comp->getPropertyCount() > 0;
  if (props && isManagerComponent(comp)) return TSimNodeKind::Manager;
  if (props && isOutputComponent(comp)) return TSimNodeKind::Output;
  // componentInitFromContext is only asked when the component has properties, because of the
  // short-circuit ||.
  if (!props || componentInitFromContext(comp)) return TSimNodeKind::RawInit;
  return TSimNodeKind::Component;
}

TSimTabs tabsForNode(TSimNodeKind kind) {
  TSimTabs t;
  switch (kind) {
    case TSimNodeKind::Root:
      t.analysis = true;
      break;
    case TSimNodeKind::Manager:
      t.manager = true;
      break;
    case TSimNodeKind::Output:
      t.outputs = true;
      break;
    case TSimNodeKind::RawInit:
    case TSimNodeKind::Component:
      t.initialise = true;
      break;
  }
  return t;
}

// tabsForNode sets exactly one flag, so the front tab follows the node kind directly; a TSimTabs
// with no flag set falls through to "initialiseTab".
const char* frontTabFor(const TSimTabs& tabs) {
  return tabs.analysis  ? "analysisTab"
         : tabs.manager ? "managerTab"
         : tabs.outputs ? "outputTab"
                        : "initialiseTab";
}

namespace {

// The position of the file name's last dot; npos when it has none.
std::size_t suffixDot(const std::string& path) {
  // Only '/' separates folders here, so a backslash stays part of the name; for "a.b/c" the slash
  // is at 2 and the name starts at 3, so the dot at 1 is ignored and npos is returned.
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  return dot == std::string::npos || dot < name ? std::string::npos : dot;
}

}  // namespace

std::string pathWithoutSuffix(const std::string& path) {
  const std::size_t dot = suffixDot(path);
  // A trailing dot counts as no suffix: "doc." is returned as is, "doc.vds" gives "./doc" and
  // "/x/doc.vds" gives "/x/doc".
  if (dot == std::string::npos || dot + 1 == path.size()) return path;
  // A bare file name is taken as one in the current folder.
  return path.find('/') == std::string::npos ? "./" + path.substr(0, dot) : path.substr(0, dot);
}

// "/x/doc.vds" gives "/x/doc" and then "doc"; "doc.vds" gives "./doc", and the slash that was
// added is cut again, so the result is also "doc".
std::string documentBaseName(const std::string& saveFile) {
  const std::string bare = pathWithoutSuffix(saveFile);
  const std::size_t slash = bare.find_last_of('/');
  return slash == std::string::npos ? bare : bare.substr(slash + 1);
}

// "doc." has no suffix but "doc.v" has one, which matches the rule pathWithoutSuffix uses.
bool hasSuffix(const std::string& path) {
  const std::size_t dot = suffixDot(path);
  return dot != std::string::npos && dot + 1 < path.size();
}

std::string nextFreeFileName(const std::string& base, const std::string& ext,
                             const std::function<bool(const std::string&)>& exists) {
  // There is no upper bound: the loop tries base1.ext, base2.ext, … until `exists` says false.
  for (int n = 1;; ++n) {
    std::string name = base + std::to_string(n) + "." + ext;
    if (!exists(name)) return name;
  }
}

// Since a trailing dot is no suffix, "model." becomes "model..vds".
std::string documentFileName(const std::string& chosen) {
  return hasSuffix(chosen) ? chosen : chosen + ".vds";
}

std::string firstSaveFolder(const std::string& lastSaveFolder, const std::string& workingFolder) {
  // A last folder of exactly "\" is treated like an empty one.
  return lastSaveFolder.empty() || lastSaveFolder == "\\" ? workingFolder : lastSaveFolder;
}

std::string saveAsBase(const std::string& saveFile, const std::string& workingFolder,
                       const std::string& docName) {
  // A saved "/x/doc.vds" gives "/x/doc_"; a saved name without a suffix keeps all of it and gets
  // "_".
  if (!saveFile.empty()) return pathWithoutSuffix(saveFile) + "_";
  // An absolute document name is used as it is; otherwise it is joined to the folder with exactly
  // one '/', so "" gives "./doc" and "/w/" gives "/w/doc".
  if (!docName.empty() && docName.front() == '/') return docName;
  const std::string folder = workingFolder.empty() ? "." : workingFolder;
  // folder is never empty here, so back() is defined.
  return folder.back() == '/' ? folder + docName : folder + "/" + docName;
}

std::string logNameOnSave(const std::string& current, const std::string& docBase,
                          const std::string& suffix) {
  return current.empty() ? docBase + suffix : current;
}

// head is taken by value, so the trimming stays local; the declaration may be found anywhere in
// the kept bytes, not only at the start.
bool looksLikeDocumentHead(std::string head) {
  if (head.size() > 50) head.resize(50);
  if (const std::size_t zero = head.find('\0'); zero != std::string::npos) head.resize(zero);
  return head.find("<?xml version=") != std::string::npos;
}

std::string missingLibraryNote(const TDXLComponent& comp) {
  return "No installed library stands for " + comp.missingLibrary() +
         (comp.Version().empty() ? std::string() : " (version " + comp.Version() + ")") + ": " +
         comp.Name() +
         " is kept as the document has it and cannot run until the library is installed.";
}

std::string loadFailureText(const std::string& error, bool ok, const std::string& fileName) {
  // An error message wins even when ok is true.
  if (!error.empty()) return error;
  return ok ? std::string() : "Cannot read " + fileName;
}

bool readDocumentBytes(TCWSimulation& doc, const std::string& bytes, bool sdml,
                       const TModelList& models, const std::string& folder) {
  const std::string text = documentTextFromBytes(bytes);
  // The throwaway TDXLSimulation serves only as a check; its result is dropped, and any exception
  // it throws leaves doc untouched, because doc is read only afterwards.
  if (sdml) {
    // A bare script is checked as the engine reads one (its root, its component names) ...
    TDXLSimulation plain;
    plain.setProgramDir(doc.programDir());
    plain.createSimulation(text, false);
  }
  // ... and read like a document, each library bound to its description: what the window
  // shows (dates, sequence, init values) is then what the run writes.
  return doc.createSimulation(text, &models, folder);
}

TAfterRunChoices afterRunChoices(const TCWSimulation& doc) {
  TAfterRunChoices c;
  // Because of the two fixed entries, report i sits at index i + 2.
  c.items = {"Nothing", "Simulation results"};
  for (int i = 0; i < doc.reportCount(); ++i) c.items.push_back(doc.getReport(i)->Name);
  // The first entry of that text, as a list box finds it.
  const auto at = std::find(c.items.begin(), c.items.end(), doc.DefaultReport());
  // std::find takes the first equal entry: a default of "Nothing" gives 0, "Simulation results"
  // gives 1, and a name that is not found also gives 0.
  c.current = at == c.items.end() ? 0 : static_cast<int>(at - c.items.begin());
  return c;
}

double traceStartWithin(double traceStart, double start) { return std::max(traceStart, start); }
double traceEndWithin(double traceEnd, double finish) { return std::min(traceEnd, finish); }

double traceLimitForDocument(bool on, double dateTime) {
  // Adding 0.5 days moves the value to midday before it is converted.
  return on ? dateTimeToJulian(dateTime + 0.5) : 0;
}

std::vector<std::string> errorsTabLines(const std::vector<std::string>& sequenceNotes,
                                        const std::vector<std::string>& errorLines) {
  std::vector<std::string> out = sequenceNotes;
  // The rule of '=' goes in only when both lists have lines; an empty list adds nothing.
  if (!sequenceNotes.empty() && !errorLines.empty()) out.push_back(std::string(51, '='));
  out.insert(out.end(), errorLines.begin(), errorLines.end());
  return out;
}

std::string saveChangesQuestion(const std::string& docName) {
  // "\r" breaks the question before the document name.
  return "Do you want to save your changes to\r" + docName + "?";
}

// busy outranks everything else. With settled, a modified document does nothing more, and an
// unmodified one whose run differs loses its results. Otherwise, modified means ask (no deletion
// yet), and an unmodified document deletes its results only when runMatches is false.
TSimCloseStep simCloseStep(bool busy, bool settled, bool modified, bool runMatches) {
  TSimCloseStep s;
  if (busy) {
    s.refuse = true;
  } else if (settled) {
    // The exit asked already; an unchanged document's stale results still go.
    s.deleteResults = !modified && !runMatches;
  } else if (modified) {
    s.ask = true;
  } else {
    s.deleteResults = !runMatches;
  }
  return s;
}

TRunButtons runButtons(bool hasFactorValues) {
  TRunButtons b;
  if (hasFactorValues) {
    // Run is 23 high at y 0 and analysis is 23 high at y 24, stacked in the same 47-pixel span;
    // Run alone takes y 2 with height 41.
    b.run = {2, 0, 90, 23};
    b.analysis = {2, 24, 90, 23};
    b.analysisShown = true;
  } else {
    b.run = {2, 2, 90, 41};
  }
  return b;
}

std::optional<TSaveAnswer> closeAnswerWithoutAsking(bool running, bool modified) {
  // A running run outranks modification: Cancel is returned even for a changed document.
  if (running) return TSaveAnswer::Cancel;
  if (!modified) return TSaveAnswer::No;
  return std::nullopt;
}

TCloseAnswerStep closeAnswerStep(TSaveAnswer answer) {
  switch (answer) {
    case TSaveAnswer::Cancel:
      // The pairs read {stay, save}.
      return {true, false};
    case TSaveAnswer::Yes:
      return {false, true};
    case TSaveAnswer::No:
      break;
  }
  // No falls through to here: the window closes without saving.
  return {false, false};
}

std::string componentClassOf(const std::string& text) {
  if (text.empty()) return {};
  // A parser exception from malformed text gives an empty class, the same as empty text.
  try {
    TCompParser parser(text);
    return parser.CompClass();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace vdn

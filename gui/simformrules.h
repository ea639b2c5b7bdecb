// What the simulation window decides without a window: the tabs a model-tree node shows, the
// names it proposes when a document is saved, what it asks and deletes when it closes, the
// trace dates it keeps, and the texts of its Errors tab and of a refused load.
#pragma once

#include "core/modelreg.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vdn {

class TCWSimulation;
class TDXLComponent;

// -- the tabs of a node ---------------------------------------------------------------------

// What the selected model-tree node is, for the tabs it shows.
enum class TSimNodeKind {
  Root,       // the simulation itself
  Manager,    // a management component with properties
  Output,     // an output component with properties
  RawInit,    // a component without properties, or whose init comes from its context
  Component,  // any other component
};
TSimNodeKind simNodeKind(const TDXLComponent* comp);

// Which of the right-hand tabs a node shows (Notes and Logging always show).
struct TSimTabs {
  bool initialise = false, outputs = false, analysis = false, manager = false;
  bool operator==(const TSimTabs&) const = default;
};
TSimTabs tabsForNode(TSimNodeKind kind);
// The object name of the tab that comes to the front for a node: "analysisTab", "managerTab",
// "outputTab" or "initialiseTab", in that order of preference.
const char* frontTabFor(const TSimTabs& tabs);

// -- file names -------------------------------------------------------------------------------

// The path without the suffix of its file name (the part after the file name's last dot); a
// path whose file name has no dot (or ends in one) is returned as it is; a bare file name gets
// "./" before it.
std::string pathWithoutSuffix(const std::string& path);
// The file name of a saved document without its suffix: the base of its log names.
std::string documentBaseName(const std::string& saveFile);
// Whether the file name of the path has a suffix.
bool hasSuffix(const std::string& path);
// The first base + n + "." + ext (n = 1, 2, ...) for which `exists` is false.
std::string nextFreeFileName(const std::string& base, const std::string& ext,
                             const std::function<bool(const std::string&)>& exists);
// A chosen document name: ".vds" added when it has no suffix.
std::string documentFileName(const std::string& chosen);
// The folder a first save proposes: the last one saved to, else the working folder (also for a
// last folder of just "\").
std::string firstSaveFolder(const std::string& lastSaveFolder, const std::string& workingFolder);
// The name Save As starts from (without the number): the document's name in the working folder
// (the current one when none is set) for a document never saved, else the saved file without its
// suffix and with "_" added.
std::string saveAsBase(const std::string& saveFile, const std::string& workingFolder,
                       const std::string& docName);
// A log box left empty takes the document's base name and the suffix ("_trace.log",
// "_error.log"); a name given stays.
std::string logNameOnSave(const std::string& current, const std::string& docBase,
                          const std::string& suffix);

// Whether the first bytes of a file (up to 50, cut at a NUL) read as an XML document.
bool looksLikeDocumentHead(std::string head);

// -- loading ----------------------------------------------------------------------------------

// Reads the bytes of a file into the document: a document text with the registered libraries'
// descriptions (folder: the file's), or a bare SDML script built without them and taken in.
// False when the text is no document; errors of the text propagate.
bool readDocumentBytes(TCWSimulation& doc, const std::string& bytes, bool sdml,
                       const TModelList& models, const std::string& folder);

// The tree's note on a component kept without its library.
std::string missingLibraryNote(const TDXLComponent& comp);

// The message of a load: the error when there is one, else "Cannot read <file>" when the
// document was refused, else nothing.
std::string loadFailureText(const std::string& error, bool ok, const std::string& fileName);

// -- dates ------------------------------------------------------------------------------------

// The trace dates follow the period: the trace start not before the start, the trace end not
// after the finish (date-time values).
double traceStartWithin(double traceStart, double start);
double traceEndWithin(double traceEnd, double finish);
// A trace date as the document keeps it: the Julian date of the day's middle when the limit is
// on, else 0.
double traceLimitForDocument(bool on, double dateTime);

// -- after processing -------------------------------------------------------------------------

// What "After processing open" offers: "Nothing", "Simulation results", then the document's
// reports; the one shown is the document's default report, else "Nothing".
struct TAfterRunChoices {
  std::vector<std::string> items;
  int current = 0;
  bool operator==(const TAfterRunChoices&) const = default;
};
TAfterRunChoices afterRunChoices(const TCWSimulation& doc);

// -- the model tree -------------------------------------------------------------------------

// The class of a component element text; empty when the text is none.
std::string componentClassOf(const std::string& text);

// -- the Errors tab ---------------------------------------------------------------------------

// The lines of the Errors tab: the sequence notes, then the run's error lines, a rule of 51 "="
// between when there are both.
std::vector<std::string> errorsTabLines(const std::vector<std::string>& sequenceNotes,
                                        const std::vector<std::string>& errorLines);

// -- closing ----------------------------------------------------------------------------------

// The question put when a changed document closes.
std::string saveChangesQuestion(const std::string& docName);

// What closing the window does before the save question is answered.
struct TSimCloseStep {
  bool refuse = false;         // the window stays: a run or a load is going on
  bool ask = false;            // the save question comes first
  bool deleteResults = false;  // the outputs databases of a stale run go
  bool operator==(const TSimCloseStep&) const = default;
};
// `settled`: the program's exit asked already; `modified`: the document changed since it was
// saved; `runMatches`: the document is what its last run ran.
TSimCloseStep simCloseStep(bool busy, bool settled, bool modified, bool runMatches);

// The answers to the save question.
enum class TSaveAnswer { Yes, No, Cancel };
// The answer a close gets without the question: Cancel while a run goes on, No for a document
// unchanged since its save; none when the question must be put.
std::optional<TSaveAnswer> closeAnswerWithoutAsking(bool running, bool modified);
// What an answer does: the window stays (Cancel), or the document is saved first (Yes; a failed
// save keeps the window too), or the window goes as it is (No).
struct TCloseAnswerStep {
  bool stay = false;
  bool save = false;
  bool operator==(const TCloseAnswerStep&) const = default;
};
TCloseAnswerStep closeAnswerStep(TSaveAnswer answer);

// -- the run panel ----------------------------------------------------------------------------

// Where the run buttons go: Run over Run analysis for a document with factor values, else Run
// alone, the full height.
struct TButtonBox {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const TButtonBox&) const = default;
};
struct TRunButtons {
  TButtonBox run, analysis;
  bool analysisShown = false;
  bool operator==(const TRunButtons&) const = default;
};
TRunButtons runButtons(bool hasFactorValues);

}  // namespace vdn

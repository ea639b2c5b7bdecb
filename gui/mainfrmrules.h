// What the main window decides without a window: what a file given to File > Open or on the
// command line is and why it cannot open, the places of tiled child windows and of the main
// window on this screen, the Window menu's captions, which library questions need no answer,
// the runs the results window lists for a document, and the private file View SDML writes.
#pragma once

#include "reports/widgets/resultsources.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vdn {

class TCWSimulation;

// -- opening files ----------------------------------------------------------------------------

enum class TOpenKind {
  Document,    // .vds, .cws: a simulation window
  Batch,       // .vdl, .cwb: a batch window
  FarmSystem,  // .sffl: imported as a farm system
  Script,      // .sdml, .sim: imported as a script
  Unknown,
};
// By the file name's suffix, in any case.
TOpenKind openKindForFile(const std::string& path);
// Why the file cannot be opened: "File does not exist", "Not a regular file" or the system's
// reason it cannot be read; empty when it can.
std::string cannotOpenReason(const std::string& path);
// The message for a file that does not open.
std::string cannotOpenText(const std::string& path, const std::string& why);
// The reason given for a file of no known kind.
inline constexpr const char* kNotADocumentText = "This file does not appear to be a Verdane file";

// The whole file; *ok false when it cannot be read.
std::string readFileText(const std::string& path, bool* ok);

// A new file (never one that is there, never through a link), readable by its owner only;
// false (and nothing left) when it cannot be written whole.
bool writeNewPrivateFile(const std::string& path, const std::string& text);

// The title of a new document's window when the area holds `children` windows, itself too.
std::string untitledTitle(int children);
// The chosen file with `ext` (".vds") added when its name has no suffix.
std::string withDefaultSuffix(const std::string& path, const std::string& ext);

// Tools > Upgrade simulation: the warning before, the message when nothing changed, and the
// question after, naming the backup copy.
inline constexpr const char* kUpgradeWarningText =
    "To upgrade Ostra components in a simulation it is important to upgrade all that are "
    "contained in it to the same generation of Ostra. \r\n\r\nThis means you will need to have "
    "all the new versions installed in the Verdane component palette.\r\n\r\nContinue?";
inline constexpr const char* kNoUpgradesText = "No upgrades where required.";
// The file types File > Open offers, and the one file type Tools > Upgrade simulation reads.
inline constexpr const char* kOpenFilter =
    "Verdane Files (*.vds *.cws);;Verdane Batch (*.vdl *.cwb);;Tables (*.tbl);;Graphs (*.tee)";
inline constexpr const char* kUpgradeFilter = "Verdane Files (*.vds)";
std::string upgradedQuestion(const std::string& backup);

// -- window places ----------------------------------------------------------------------------

struct TRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const TRect&) const = default;
};
struct TSize {
  int width = 0, height = 0;
};
// Tiles for the shown children, in order, inside an area of the given size: as many columns as
// the square root rounded up, rows to hold them all; a child whose least size is larger keeps
// that size and overlaps.
std::vector<TRect> tileRects(int areaWidth, int areaHeight, const std::vector<TSize>& least);

// A stored placement (left, top, right, bottom) pulled onto the available area: at least 200 by
// 150, no larger than the area, and inside it.
TRect placementOnScreen(int left, int top, int right, int bottom, const TRect& area);

// The heights of the child area and of the repository panel in a splitter `total` high: shut,
// the panel has none; open, a quarter, or the height it had (at most three quarters).
struct TRepositorySplit {
  int area = 0, panel = 0;
  bool operator==(const TRepositorySplit&) const = default;
};
TRepositorySplit repositorySplit(bool open, int total, int panelHeight);

// The Window menu's entry of the child at `index` (from 0): "&n " before the first nine, the
// title without its "[*]".
std::string windowMenuCaption(int index, std::string title);

// -- commands ---------------------------------------------------------------------------------

// What the active child is, for the commands that act on it.
struct TActiveChild {
  bool any = false;                   // some child window is active
  bool simulation = false;            // a simulation window
  bool browser = false;               // a report browser
  bool batch = false;                 // a batch window
  bool models = false;                // the installed-models window
  bool modelSelected = false;         // the simulation window's tree has a component selected
  bool managerScriptShowing = false;  // its management script is in front
  bool running = false;               // its runs are going
};
// Which commands work (enabled) and show (visible), and the Run command's caption.
struct TMenuState {
  bool save = false, exportShown = false, condorShown = false, print = false;
  bool printPreviewShown = false, initialise = false, simulationCommands = false;
  std::string runCaption = "&Run";
  bool operator==(const TMenuState&) const = default;
};
TMenuState menuState(const TActiveChild& active);

// -- the exit -------------------------------------------------------------------------------

// The windows the program's exit asks and what it does to them, as the main window supplies
// them; a child is named by its place in the list children() gave.
class TExitParts {
 public:
  enum class TChild { Simulation, Batch, Other };
  virtual ~TExitParts() = default;
  virtual std::vector<TChild> children() = 0;
  // The simulation window asks about its changes (no save yet); false on Cancel or a run going.
  virtual bool askSimulation(std::size_t child) = 0;
  virtual bool askBatch(std::size_t child) = 0;
  virtual bool hasRepository() = 0;
  // A changed repository is saved or dropped; false keeps the program open.
  virtual bool askRepository() = 0;
  // Saves as the simulation window was answered; false when that save was cancelled.
  virtual bool settleSimulation(std::size_t child) = 0;
  // Closes every child; false when a simulation window is still open.
  virtual bool closeAll() = 0;
  // A window that answered goes back to asking again next time.
  virtual void keepOpen(std::size_t child) = 0;
  // The palette tab, the repository panel and the window's place, for the next start.
  virtual void saveLayout() = 0;
};
// Every question comes before anything closes: simulation and batch windows in their order,
// then the repository (not when ending on a termination request), then the saves. Any refusal
// keeps every window: each that answered is kept (simulation windows first, then batch
// windows) and false is returned. True when the program may end.
bool runExit(TExitParts& parts, bool endingOnSignal);

// -- libraries --------------------------------------------------------------------------------

// A question about a palette entry with no date of its own (the machine-wide settings carry
// placeholders): nobody changed it, it stays as it is without asking.
bool libraryQuestionNeedsNoAnswer(const std::string& message);
// Install Model's refusals: the library is on a palette already, or it does not load.
std::string alreadyInstalledText(const std::string& fileName, const std::string& palette);
std::string cannotLoadModelText(const std::string& library);

// -- results ----------------------------------------------------------------------------------

// The runs of a document with factor values as the results window lists them (run number, the
// factor value names and their description joined by ", "); none for a plain document.
std::vector<TResultRun> resultRuns(TCWSimulation& doc);
// The question before showing results when the named windows changed since their runs.
std::string resultsMismatchQuestion(const std::vector<std::string>& titles);

}  // namespace vdn

// Cluster jobs for HTCondor: one SDML script per run, a submit file that starts the console
// runner vdncmd32 once per script, copies of the engine, runner and component libraries beside
// them, and "submit.cfg", which remembers how each path was treated. Files only: the user
// submits the job with Condor's own tools.
//
// No window toolkit apart from the two dialogs it opens (the job settings and the path dialog)
// and its message boxes, each replaceable for tests.
#pragma once

#include "gui/scripttool.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class QDialog;
class QString;
class QWidget;

namespace vdn {

class TCWSimulation;
class TNVSession;

// A job file that could not be written; the message names the file and the system's reason.
class TCondorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The settings of a job as the settings dialog gives them.
struct TCondorJobSpecs {
  std::string universe = "vanilla";
  bool useLogFile = true;
  bool logStdOut = true;
  std::string requirements;  // each line followed by CR LF
};

class TCondorHelper {
 public:
  enum class TMessageKind { Information, Warning };
  // Shows a dialog modally; QDialog::Accepted for OK.
  using TDialogRunner = std::function<int(QDialog&)>;
  using TMessenger = std::function<void(TMessageKind, const std::string& text)>;

  TCondorHelper();
  ~TCondorHelper();
  TCondorHelper(const TCondorHelper&) = delete;
  TCondorHelper& operator=(const TCondorHelper&) = delete;

  const std::string& Requirements() const { return FRequirements; }
  void setRequirements(const std::string& r) { FRequirements = r; }
  bool RunAnalysis() const { return FRunAnalysis; }
  void setRunAnalysis(bool on) { FRunAnalysis = on; }
  int MaxSimsInMemory() const { return FMaxSimsInMemory; }
  void setMaxSimsInMemory(int n) { FMaxSimsInMemory = n; }

  // Folder of prot.so, tlwrapper.so, vdncmd32 and the component libraries: the program's
  // folder unless set.
  void setProgramDir(const std::string& dir) { FProgramDir = dir; }
  // Folder looked in first for the engine files: the common files folder + "/Verdane/DXL/"
  // unless set.
  void setSharedDir(const std::string& dir) { FSharedDir = dir; }
  // Fixed names of the Ostra framework's module and support libraries (the first decide whether
  // the second are sent along); read from "condor.ini" in the program folder unless set.
  void setOstraLibraries(std::vector<std::string> modules, std::vector<std::string> support);

  void setDialogRunner(TDialogRunner runner) { FRunDialog = std::move(runner); }
  void setMessenger(TMessenger messenger) { FMessage = std::move(messenger); }
  // Asks a yes/no question (a message box unless set); true for yes.
  using TAsker = std::function<bool(const std::string& question)>;
  void setAsker(TAsker asker) { FAsk = std::move(asker); }

  // Builds the job for the document into the folder of submitFile. True when the settings
  // dialog was confirmed and, when the scripts named a path, the files were written or the
  // path dialog cancelled; false after Cancel in the settings dialog or when the scripts name
  // no path (nothing is written then). A file that cannot be written raises TCondorError once
  // everything is cleaned up. The document's run list is left as it was.
  bool buildSubmitFile(QWidget* owner, const TCWSimulation& simulation,
                       const std::string& submitFile, const std::string& workingFolder);

  // -- the pieces, for the builder and its tests --------------------------------------------
  // The submit file's text for scripts F + "_" + i + ".sdml" (i < runCount) in folder D.
  static std::string submitText(const TCondorJobSpecs& specs, const TPathList& paths,
                                const std::string& F, const std::string& D, int runCount);
  // "submit.cfg": original, substitute and the four flags ("-1"/"0"), TAB-separated, CR LF.
  static std::string settingsText(const TPathList& paths);
  // Applies a "submit.cfg" text: the first entry whose original matches field 1 (ignoring
  // case) takes the fields the line has. Lines whose substitute is no bare file name are
  // ignored; their numbers (from 1) are returned.
  static std::vector<int> applySettings(const std::string& text, TPathList& paths);
  // A name a copy may take in the job folder and the transfer list may carry: not empty, no
  // "/", "\", "..", ",", control character or XML markup character, not ".".
  static bool isBareFileName(const std::string& name);
  // The library file name a script's library stands for ("C:\x\output.dll" -> "output.so"),
  // or "" when the path names no library.
  static std::string librarySubstitute(const std::string& original);
  // Writes a job file whole through a temporary file in its folder and a rename, so that a
  // failed write leaves the old file; a symbolic link at path is refused. TCondorError names
  // the file and the reason.
  static void writeJobFile(const std::string& path, const std::string& text, unsigned mode);
  // Copies src to dest the same way (dest gets src's permission bits).
  static void copyJobFile(const std::string& src, const std::string& dest);

 private:
  struct TBuild;
  void message(TMessageKind kind, const std::string& text) const;
  int runDialog(QDialog& dialog) const;
  bool ask(const std::string& question) const;
  void copyEngineFiles(const std::string& D) const;
  std::string copySource(const TPathSubst& entry) const;

  std::string FRequirements;
  bool FRunAnalysis = false;
  int FMaxSimsInMemory = 10;
  std::string FProgramDir;
  std::string FSharedDir;
  bool FOstraSet = false;
  std::vector<std::string> FOstraModules, FOstraSupport;
  TDialogRunner FRunDialog;
  TMessenger FMessage;
  TAsker FAsk;
};

// The main window's "Prepare for Condor...": asks for the submit file (".condor", starting
// beside the document), builds the job with the per-user settings and stores the requirements
// and the analysis choice back when the build was confirmed. Errors show in a message box.
bool prepareCondorJob(QWidget* parent, const TCWSimulation& simulation, const QString& documentPath,
                      TNVSession& session);
// Stores the requirements (one line) and the analysis choice of a confirmed build.
void storeCondorSettings(const TCondorHelper& helper, TNVSession& session);
// The same for a document file that is not open in a window.
bool prepareCondorJob(QWidget* parent, const QString& documentPath, TNVSession& session);

}  // namespace vdn

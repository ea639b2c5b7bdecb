// Moving documents between machines: the paths an imported script names are resolved against
// the installed libraries and the files beside it, an Ostra ".sim" script gets its folder and
// library names, and an exported document takes copies of the files it names. No window
// toolkit: the main window asks its questions and shows its dialogs.
#pragma once

#include "core/modelreg.h"
#include "gui/scripttool.h"

#include <functional>
#include <string>
#include <vector>

namespace vdn {

// The installed library or context file called `name`, walking the libraries in registry
// order: a library whose file name is `name` offers its path, else one whose context file is
// called `name` offers that. The walk stops at the first offer that differs from `original`
// (ignoring case); "" when nothing was offered. A ".dll" name also finds its ".so".
std::string findInstalledFile(const TModelList& libraries, const std::string& original,
                              const std::string& name);

// What resolving needs of the program.
struct TResolveEnv {
  std::string programFolder;  // where the time server and sequencer live
  std::string importFolder;   // the imported file's folder
  // The installed libraries, read again after an installation.
  std::function<const TModelList&()> libraries;
  // Offers a library (full path) and its context file for installation; true when installed.
  // Unset: nothing is installed.
  std::function<bool(const std::string& library, const std::string& context)> installModel;
};

// Each entry, by the first rule that applies: the time server and sequencer come from the
// program folder; the management library keeps an original that exists, else takes an
// installed one; an installed library or context file of that name; a context file beside the
// import whose library gets installed; a file of that name beside the import. A resolved entry
// is substituted and hidden; an installed one that differs from the original stays shown. An
// entry no rule resolves is hidden when its original exists here.
void resolveScriptPaths(TPathList& paths, const TResolveEnv& env);

// Every occurrence of `from` replaced by `to`, ignoring ASCII case.
std::string replaceIgnoringCase(std::string_view text, std::string_view from, std::string_view to);
// An Ostra script made ready to import: "%ostra%/" becomes "%ostra%\", every "%ostra%" the
// Ostra folder, every "Trellinode.dll" "paddock.dll" (all ignoring case). Unchanged when the
// folder is empty.
std::string ostraScriptText(std::string_view text, const std::string& ostraFolder);

// -- export ---------------------------------------------------------------------------------

// The files an exported document takes along: the paths its text names (copied and submitted,
// not substituted) and, for each ".dll" or ".so" library, its registered context file unless
// an entry of that file name is there already.
TPathList exportEntries(std::string_view documentText,
                        const std::function<std::string(const std::string& library)>& contextOf);

struct TExportCopy {
  std::string source;
  std::string target;
};
struct TExportPlan {
  std::vector<TExportCopy> copies;  // the entries to copy whose source exists
  // Targets that already exist (replaced only after the user agrees).
  std::vector<std::string> existing;
  // Two different sources that would land on one target name, as "a" and "b" texts.
  std::vector<std::pair<std::string, std::string>> clashes;
};
// Where each copy goes in `targetFolder`; the document file itself (`targetFile`) is never a
// copy's target, and the exported document's own file (`sourceFile`) is not copied.
TExportPlan planExportCopies(const TPathList& entries, const std::string& targetFolder,
                             const std::string& targetFile, const std::string& sourceFile = "");
// The message refusing an export whose copies clash.
std::string clashMessage(const TExportPlan& plan);
// The question listing the files an export would replace.
std::string replaceQuestion(const TExportPlan& plan);
// Copies every planned file (replacing existing ones); false with the reason in *error at the
// first that fails.
bool copyExportFiles(const TExportPlan& plan, std::string* error);

}  // namespace vdn

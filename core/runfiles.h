// Files a run writes besides its outputs databases (reports, management logs): they go to the
// run folder, the folder of the document being run, and never replace a file the run did not
// write. The program that starts a run publishes the run's document and its own files in the
// environment (the settings every component of the process reads); components resolve and
// check their file names here before they open them.
#pragma once

#include "core/folderfile.h"

#include <string>
#include <vector>

namespace vdn {

// The document being run (its folder is the run folder).
inline constexpr const char* RUN_DOCUMENT_VARIABLE = "VDN_RUN_DOCUMENT";
// The run folder; set with the document, or alone by a caller that runs no document file.
inline constexpr const char* RUN_FOLDER_VARIABLE = "VDN_RUN_FOLDER";
// Files of the run no other output may replace (outputs databases, error and trace logs), one
// a line.
inline constexpr const char* RUN_KEPT_FILES_VARIABLE = "VDN_RUN_KEPT_FILES";

// Publishes the run of `document` ("" when it has no file: the current folder is then the run
// folder) with the files it writes itself. Called before the run starts; a value that is
// already so is not set again.
void publishRunFiles(const std::string& document, const std::vector<std::string>& keptFiles);

// The run folder: the published one, else the current folder; canonical, without a trailing
// "/". Empty when it does not exist.
std::string runFolder();

// Where a run output named `name` (relative names in the run folder; "\" counts as "/") may be
// written (the user's results folder counts as the run's too: the program sends there what
// cannot be written where it is named). Empty, with `why` set, when the name uses "..", leads
// outside the run folder, is a
// symbolic link, a folder or not a plain file, or names a file the run must not replace: the
// document, a file of the run, a program or library, a database, a settings file of the
// program or any file in the program folder.
std::string runOutputPath(const std::string& name, std::string& why);

// The check of runOutputPath alone, for a path that is already absolute and resolved: empty
// when the file may be written, else why not.
std::string protectedFileReason(const std::string& path);

// Whether a first line is the one a run output of some kind begins with: an existing file is
// replaced only when an earlier run wrote it as that kind of output.
using TOutputMark = bool (*)(const std::string& firstLine);

// Writes the whole run output `name` (placed as runOutputPath says) through the descriptor of
// its folder: a new temporary file renamed over the old one. An existing file must not be
// protected and must begin with `mark`; `kind` names the output in the reason ("cash-book
// report"). The path written; throws std::runtime_error saying why not.
std::string writeRunOutput(const std::string& name, const std::string& text,
                           const std::string& kind, TOutputMark mark);

// Opens the run output `name` to be written line by line, on the same terms, emptied. An
// invalid descriptor, with `why` set, when it may not be; `path` is where it is.
TFileDescriptor openRunOutput(const std::string& name, const std::string& kind, TOutputMark mark,
                              std::string& path, std::string& why);

}  // namespace vdn

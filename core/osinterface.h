// Environment access for every deliverable: special folders, the folder of the program or of
// a library module, where to find a file shipped with the system, temp files, processors.
//
// Special folders on Linux (results carry no trailing "/" unless stated):
//   program folder        folder of /proc/self/exe
//   module folder         folder of the shared object holding the handle's address (dladdr)
//   user documents        $XDG_DOCUMENTS_DIR; else $HOME/Documents when it is a folder; else $HOME
//   user settings         $XDG_CONFIG_HOME when absolute; else $HOME/.config
//   program files         /usr/bin
//   all users' data       first entry of $XDG_DATA_DIRS; else /usr/local/share
//   common files          /usr/local/lib (component libraries go in its Verdane/DXL)
//   temp                  $TMPDIR when it is a folder, else /tmp; canonical, with a trailing "/"
#pragma once

#include <cstdint>
#include <string>

namespace vdn {

// Any address inside a loaded module (a function or static object of that library, or a
// symbol from DynLib); nullptr/0 stands for the program itself.
using TModuleHandle = const void*;

class TOSInterface {
 public:
  // The value of the environment variable; empty when it is not set.
  static std::string getEnvVariable(const std::string& name);
  // The path exists and is not a folder.
  static bool fileExists(const std::string& fileName);
  // Free bytes available to this user on the file system holding path; a path that does not
  // exist yet is looked up through its folder. -1 when neither is there.
  static std::int64_t checkDiskSpace(const std::string& path);
  // Kernel release (uname -r); empty when unknown.
  static std::string osVersion();
  // Creates a new empty file (mode 0600) named "01" + a unique suffix in the temp folder and
  // returns its path. Throws std::runtime_error when it cannot be created.
  static std::string getTempFile();
  static std::string getTempFilesDir();
  static std::string getPersonalFilesDir();
  // The user's settings folder: $XDG_CONFIG_HOME when it is absolute, else home + "/.config".
  static std::string getUserConfigDir();
  static std::string getProgramFilesDir();
  static std::string getCommonDataDir();
  static std::string getCommonFilesDir();
  // Full path of the module file; throws std::runtime_error("Application path not found!").
  static std::string getAppFullName(TModuleHandle hModule);
  static std::string getAppDir(TModuleHandle hModule);
  // Folder in which fileName is looked for: the module's folder when the file is there, else
  // the program folder when it is there, else getCommonFilesDir() + "/Verdane/DXL" unchecked.
  static std::string findPathTo(TModuleHandle hModule, const std::string& fileName);
  // findPathTo's search with the module and program folders given.
  static std::string findPathAmong(const std::string& moduleDir, const std::string& programDir,
                                   const std::string& fileName);
  // Path with "/" appended unless it is empty or ends with "/" already.
  static std::string AppendPathDelim(const std::string& path);
  static int NumberOfProcessors();
  // Windows architecture code: 0 x86, 5 ARM, 9 x86-64, 12 ARM64, 0xFFFF unknown.
  static int ProcessorArchitecture();
};

// The process's one private folder for temporary files (mkdtemp below the temp folder, mode
// 0700, removed with its contents at exit), with a trailing "/". Made on first use; throws
// std::runtime_error when it cannot be made.
std::string privateTempFolder();
// The user's own folder for results that must outlive the process but were given no folder
// (bare outputs database names, logs of unsaved documents): "verdane-results-<uid>" in the temp
// folder, with a trailing "/". Made with mode 0700 when missing; one that is a link, is not
// this user's or can be entered by others is refused (std::runtime_error naming it). It is
// never removed by the program.
std::string userResultsFolder();
// Where an outputs database of that name is written: a bare name in userResultsFolder(), a
// path as given with "/" for "\".
std::string outputsDatabasePath(const std::string& name);

// A new folder of its own (mode 0700) inside the private folder, named prefix + a unique
// suffix, with a trailing "/". Throws std::runtime_error when it cannot be made.
std::string makePrivateTempSubfolder(const std::string& prefix);

// Both files exist and share device and inode; when either is missing, the normalised
// absolute paths are equal (case matters).
bool isSameFile(const std::string& fileName, const std::string& name);

// Whether anything is at path: a file, a folder, or a link (even one that leads nowhere).
bool pathEntryExists(const std::string& path);

// The path of the file name in folder as it is on disk: folder/name when that is a file, else
// the file of the folder whose name differs only in ASCII letter case (the first in name
// order when there are several); "" when there is none. Nothing on disk is changed.
std::string findFileIgnoringCase(const std::string& folder, const std::string& name);

}  // namespace vdn

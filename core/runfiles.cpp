/*
 * Resolves and guards the files a run writes besides its databases. publishRunFiles puts the
 * document, its canonical folder and the kept-file list into environment variables; runOutputPath
 * later reads them back through runFolder and protectedFileReason to turn a name into a checked
 * absolute path. writeRunOutput and openRunOutput then reopen that path's folder by descriptor
 * from the run or results folder down, and markCheck repeats the protection checks on the opened
 * file itself, so they apply to the file actually opened and not only to its name. Without a prior
 * publishRunFiles the current folder serves as run folder.
 */
#include "core/runfiles.h"

#include "core/osinterface.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace vdn {

namespace {

namespace fs = std::filesystem;

// Compares path elements from the front: inner lies within outer when every non-empty element of
// outer matches inner's element at the same place. Example: "/a/b/c" is within "/a/b", while
// "/a/bc" is not, since "bc" differs from "b". The test is lexical, so both paths are passed in
// canonical form.
bool isWithin(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// An empty path when the folder does not exist or cannot be resolved; callers test for empty
// instead of catching.
fs::path canonicalFolder(const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::canonical(fs::path(folder), ec);
  return ec ? fs::path() : p;
}

// Setting the environment while another run's threads read it is what must be avoided; a run
// of the same document in the same process then changes nothing.
void setVariable(const char* name, const std::string& value) {
  const char* old = ::getenv(name);
  // Removing the variable for an empty value makes runFolder fall back to the current folder
  // instead of keeping an earlier run's folder.
  if (value.empty()) {
    if (old) ::unsetenv(name);
  } else if (!old || value != old) {
    ::setenv(name, value.c_str(), 1);
  }
}

// The folder of the module holding this code, found through the address of this function; any
// failure gives "", which protectedFileReason skips.
std::string folderOfModule() {
  try {
    return TOSInterface::getAppDir(reinterpret_cast<TModuleHandle>(&folderOfModule));
  } catch (const std::exception&) {
    return {};
  }
}

std::string programFolder() {
  try {
    return TOSInterface::getAppDir(nullptr);
  } catch (const std::exception&) {
    return {};
  }
}

// Reads up to n bytes; a missing or short file gives fewer, down to none, as gcount reports what
// was actually read.
std::string firstBytes(const std::string& path, std::size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The user's results folder takes what the program could not write where it was named.
bool inResultsFolder(const fs::path& folder) {
  // userResultsFolder may throw; that reads as "not in it" here.
  try {
    const fs::path results = canonicalFolder(userResultsFolder());
    return !results.empty() && isWithin(folder, results);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// The folder is the canonical parent of the document's absolute path, empty when there is no
// document or its folder does not exist. Kept files are joined one a line with empty names
// dropped: {"a.db", "", "t.log"} gives "a.db\nt.log\n".
void publishRunFiles(const std::string& document, const std::vector<std::string>& keptFiles) {
  std::string folder;
  if (!document.empty()) {
    std::error_code ec;
    const fs::path doc = fs::absolute(fs::path(document), ec);
    folder = canonicalFolder(doc.parent_path().string()).string();
  }
  std::string kept;
  for (const std::string& f : keptFiles)
    if (!f.empty()) kept += f + "\n";
  setVariable(RUN_DOCUMENT_VARIABLE, document);
  setVariable(RUN_FOLDER_VARIABLE, folder);
  setVariable(RUN_KEPT_FILES_VARIABLE, kept);
}

std::string runFolder() {
  std::string base = TOSInterface::getEnvVariable(RUN_FOLDER_VARIABLE);
  std::error_code ec;
  if (base.empty()) base = fs::current_path(ec).string();
  return canonicalFolder(base).string();
}

// Tests run in order and the first match gives the reason: the document, each kept file, a parent
// folder equal to the program or module folder, anything under the user's settings folder or the
// personal settings file, shared-library and database side-file names, and last the file's first
// 16 bytes. A missing file passes the content tests, as firstBytes then returns nothing.
std::string protectedFileReason(const std::string& path) {
  const fs::path target(path);
  const std::string document = TOSInterface::getEnvVariable(RUN_DOCUMENT_VARIABLE);
  if (!document.empty() && isSameFile(path, document)) return "it is the document being run";
  const std::string kept = TOSInterface::getEnvVariable(RUN_KEPT_FILES_VARIABLE);
  // Walks the newline-separated list; the trailing newline ends the loop when at passes the size,
  // and empty segments are skipped.
  for (std::size_t at = 0; at < kept.size();) {
    std::size_t end = kept.find('\n', at);
    if (end == std::string::npos) end = kept.size();
    const std::string file = kept.substr(at, end - at);
    if (!file.empty() && isSameFile(path, file))
      return "it is a file the run writes itself (" + file + ")";
    at = end + 1;
  }
  const fs::path parent = canonicalFolder(target.parent_path().string());
  // Only the file's own folder is compared with the program folders, whereas the settings folder
  // below is tested with isWithin, so its subfolders count too.
  for (const std::string& folder : {programFolder(), folderOfModule()}) {
    if (!folder.empty() && !parent.empty() && parent == canonicalFolder(folder))
      return "it lies in the program folder " + folder;
  }
  const fs::path settings = canonicalFolder(TOSInterface::getUserConfigDir() + "/verdane");
  if (!settings.empty() && !parent.empty() && isWithin(parent, settings))
    return "it is a settings file of the program";
  if (isSameFile(path, TOSInterface::getPersonalFilesDir() + "/Verdane/verdane.ini"))
    return "it is a settings file of the program";
  const std::string leaf = target.filename().string();
  // Both "libx.so" and a versioned "libx.so.1" count.
  if (endsWith(leaf, ".so") || leaf.find(".so.") != std::string::npos)
    return "it is named as a shared library";
  for (const char* part : {"-wal", "-shm", "-journal"})
    if (endsWith(leaf, part)) return "it belongs to a database";
  const std::string head = firstBytes(path, 16);
  if (head.compare(0, 4,
                   "\x7f"
                   "ELF") == 0)
    return "it is a program or a shared library";
  // The signature holds an embedded zero byte, so it is built with an explicit length of 16; a
  // file shorter than 16 bytes cannot match.
  if (head.size() == 16 && head.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0)
    return "it is a database";
  return {};
}

// Steps in order: backslashes become slashes, ".." is refused, relative names are anchored at the
// run folder, the path is normalized, its parent is resolved canonically and must lie in the run
// or results folder, then the leaf is inspected without following links and protectedFileReason
// has the last word. Example: "out\rep.txt" with run folder /w gives /w/out/rep.txt when /w/out
// exists.
std::string runOutputPath(const std::string& sName, std::string& why) {
  std::string name = sName;
  std::replace(name.begin(), name.end(), '\\', '/');
  const fs::path folder = runFolder();
  if (folder.empty()) {
    why = "the run folder " + TOSInterface::getEnvVariable(RUN_FOLDER_VARIABLE) + " does not exist";
    return {};
  }
  fs::path p(name);
  // ".." is refused before normalizing, since lexically_normal would fold it away and the lifted
  // path could leave the run folder unseen.
  for (const auto& part : p)
    if (part == "..") {
      why = "\"..\" is not allowed in the name";
      return {};
    }
  if (p.is_relative()) p = folder / p;
  p = p.lexically_normal();
  // A name ending in "/" normalizes to a path with an empty filename, e.g. "logs/".
  if (!p.has_filename()) {
    why = "it is a folder";
    return {};
  }
  std::error_code ec;
  // Only the parent is canonicalized, so a link above the leaf resolves to its target and the
  // containment test sees that target; the leaf itself is tested with symlink_status below.
  const fs::path parent = fs::canonical(p.parent_path(), ec);
  if (ec) {
    why = "the folder " + p.parent_path().string() + " does not exist";
    return {};
  }
  if (!isWithin(parent, folder) && !inResultsFolder(parent)) {
    why = "it lies outside the run folder " + folder.string();
    return {};
  }
  const fs::path target = parent / p.filename();
  // symlink_status does not follow the leaf; a missing file leaves a not-found status, which
  // passes, as the output may be new.
  const fs::file_status st = fs::symlink_status(target, ec);
  if (fs::is_symlink(st)) {
    why = "it is a symbolic link";
    return {};
  }
  if (fs::exists(st)) {
    if (fs::is_directory(st)) {
      why = "it is a folder";
      return {};
    }
    if (!fs::is_regular_file(st)) {
      why = "it is not a regular file";
      return {};
    }
  }
  why = protectedFileReason(target.string());
  if (!why.empty()) return {};
  return target.string();
}

namespace {

// The open folder descriptor and the leaf name to create or replace inside it.
struct TPlace {
  TFileDescriptor folder;
  std::string leaf;
};

// The folder of a checked target opened from the run folder (or the results folder) down,
// one name at a time without following a link, so that it is the folder that was checked.
bool openPlace(const std::string& target, TPlace& place, std::string& why) {
  const fs::path p(target);
  const fs::path parent = p.parent_path();
  fs::path base = runFolder();
  // Falls back to the results folder when the target is not under the run folder, matching the
  // choice runOutputPath made.
  if (base.empty() || !isWithin(parent, base)) {
    try {
      base = canonicalFolder(userResultsFolder());
    } catch (const std::exception& e) {
      why = e.what();
      return false;
    }
    if (base.empty() || !isWithin(parent, base)) {
      why = "it lies outside the run folder";
      return false;
    }
  }
  TFileDescriptor top = openFolder(base.string(), why);
  if (!top) return false;
  // Example: target /w/out/rep.txt with base /w gives "out"; a target directly in base gives ".".
  const fs::path rel = parent.lexically_relative(base);
  place.folder = openSubfolder(top.get(), rel.string(), why);
  place.leaf = p.filename().string();
  return static_cast<bool>(place.folder);
}

// Identity by device and inode, so other spellings and hard links of the same file match; an empty
// or unreadable name never does.
bool sameFileAs(const struct stat& st, const std::string& other) {
  struct stat o {};
  return !other.empty() && ::stat(other.c_str(), &o) == 0 && o.st_dev == st.st_dev &&
         o.st_ino == st.st_ino;
}

// The checks of protectedFileReason on the opened file itself, then the mark.
TExistingFileCheck markCheck(const std::string& kind, TOutputMark mark) {
  return [kind, mark](int fd, const std::string&) -> std::string {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::strerror(errno);
    if (sameFileAs(st, TOSInterface::getEnvVariable(RUN_DOCUMENT_VARIABLE)))
      return "it is the document being run";
    const std::string kept = TOSInterface::getEnvVariable(RUN_KEPT_FILES_VARIABLE);
    for (std::size_t at = 0; at < kept.size();) {
      std::size_t end = kept.find('\n', at);
      if (end == std::string::npos) end = kept.size();
      const std::string file = kept.substr(at, end - at);
      if (sameFileAs(st, file)) return "it is a file the run writes itself (" + file + ")";
      at = end + 1;
    }
    char head[16] = {};
    // pread reads at offset 0 without moving the descriptor's position; n may be short or -1, so
    // each comparison tests n first.
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return "it is a program or a shared library";
    if (n == 16 && std::memcmp(head, "SQLite format 3\0", 16) == 0) return "it is a database";
    if (!mark || !mark(firstLineOf(fd)))
      return "the file is there and is not a " + kind + " an earlier run wrote";
    return {};
  };
}

}  // namespace

// Resolution, then opening the folder, then the write; each failure throws with its reason, and
// the returned path is the checked one.
std::string writeRunOutput(const std::string& name, const std::string& text,
                           const std::string& kind, TOutputMark mark) {
  std::string why;
  const std::string path = runOutputPath(name, why);
  if (path.empty()) throw std::runtime_error(why);
  TPlace place;
  if (!openPlace(path, place, why)) throw std::runtime_error(why);
  replaceFileAt(place.folder.get(), place.leaf, text, markCheck(kind, mark));
  return path;
}

// The same steps as writeRunOutput, reporting by return value: on failure why says why and path
// may be empty.
TFileDescriptor openRunOutput(const std::string& name, const std::string& kind, TOutputMark mark,
                              std::string& path, std::string& why) {
  path = runOutputPath(name, why);
  if (path.empty()) return {};
  TPlace place;
  if (!openPlace(path, place, why)) return {};
  return openForRewriteAt(place.folder.get(), place.leaf, markCheck(kind, mark), why);
}

}  // namespace vdn

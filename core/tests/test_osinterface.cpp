/*
 * Tests the operating-system wrapper in TOSInterface and the free path helpers against real files,
 * folders and environment variables. TempDir gives each test a throwaway folder and EnvOverride
 * gives it scoped environment values, and both undo their work in their destructors. That lets a
 * test nest scopes and still restore the process state when an expectation fails. Most tests point
 * TMPDIR or HOME into the throwaway folder, so each result depends only on what the test created
 * there. The private-folder test runs inside a death-test child, because that folder lasts until
 * process exit.
 */
#include "core/osinterface.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/dynlib.h"

namespace vdn {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the system temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable buffer,
    // which tmpl.data() on a non-const string gives.
    std::string tmpl = (fs::temp_directory_path() / "vdnutilXXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // The path is kept resolved, so tests that compare it with paths returned by the code still
    // match when the temp folder is reached through a symlink.
    path_ = fs::canonical(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if the removal fails.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

// Sets an environment variable for one scope and puts the old value back.
class EnvOverride {
 public:
  EnvOverride(const char* name, const char* value) : name_(name) {
    // old_ stays empty when the variable was unset, so the destructor unsets it again instead of
    // setting it to an empty string.
    if (const char* old = ::getenv(name)) old_ = old;
    // A null value means the variable is unset for the scope.
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvOverride() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Writes one byte. The temporary stream is closed at the end of the statement, so the file is
// complete before the next line runs.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

// Its address lies in the program's own code, so it can stand for the program as a module address.
void programMarker() {}

TEST(OSInterface, AppendPathDelim) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"/a", "/a/"}, {"/a/", "/a/"}, {"/", "/"}, {"rel", "rel/"}};
  for (const auto& c : cases) EXPECT_EQ(TOSInterface::AppendPathDelim(c.in), c.out);
}

TEST(OSInterface, EnvironmentAndFiles) {
  {
    EnvOverride set("VDN_UTIL_TEST_VAR", "value 1");
    EXPECT_EQ(TOSInterface::getEnvVariable("VDN_UTIL_TEST_VAR"), "value 1");
  }
  // The scope has ended and the variable is unset again, and an unset variable reads as an empty
  // string.
  EXPECT_EQ(TOSInterface::getEnvVariable("VDN_UTIL_TEST_VAR"), "");

  TempDir dir;
  touch(dir.path() / "f.txt");
  EXPECT_TRUE(TOSInterface::fileExists((dir.path() / "f.txt").string()));
  // A directory does not count as a file, and neither does a missing path or an empty name.
  EXPECT_FALSE(TOSInterface::fileExists(dir.str()));
  EXPECT_FALSE(TOSInterface::fileExists((dir.path() / "none").string()));
  EXPECT_FALSE(TOSInterface::fileExists(""));
}

TEST(OSInterface, DiskSpace) {
  TempDir dir;
  EXPECT_GT(TOSInterface::checkDiskSpace(dir.str()), 0);
  // A file about to be written is answered through its folder.
  EXPECT_GT(TOSInterface::checkDiskSpace((dir.path() / "new.db").string()), 0);
  // A path below folders that do not exist gives -1, and so does an empty path.
  EXPECT_EQ(TOSInterface::checkDiskSpace((dir.path() / "no" / "such" / "x").string()), -1);
  EXPECT_EQ(TOSInterface::checkDiskSpace(""), -1);
}

TEST(OSInterface, SystemFacts) {
  utsname u{};
  ASSERT_EQ(::uname(&u), 0);
  // The version is the kernel release string that uname reports.
  EXPECT_EQ(TOSInterface::osVersion(), u.release);
  EXPECT_GE(TOSInterface::NumberOfProcessors(), 1);
#if defined(__x86_64__)
  // These expected values apply only on x86-64 and aarch64. Other architectures check nothing
  // here.
  EXPECT_EQ(TOSInterface::ProcessorArchitecture(), 9);
#elif defined(__aarch64__)
  EXPECT_EQ(TOSInterface::ProcessorArchitecture(), 12);
#endif
}

TEST(OSInterface, TempFolderAndFiles) {
  TempDir dir;
  {
    EnvOverride tmp("TMPDIR", dir.str().c_str());
    // The folder named by TMPDIR comes back with a trailing slash.
    EXPECT_EQ(TOSInterface::getTempFilesDir(), dir.str() + "/");
    const std::string a = TOSInterface::getTempFile();
    const std::string b = TOSInterface::getTempFile();
    EXPECT_NE(a, b);
    for (const std::string& f : {a, b}) {
      EXPECT_EQ(fs::path(f).parent_path(), dir.path());
      // Each name starts with "01", and each file is created empty and readable and writable by
      // the owner only.
      EXPECT_EQ(fs::path(f).filename().string().substr(0, 2), "01");
      struct stat st {};
      ASSERT_EQ(::stat(f.c_str(), &st), 0);
      EXPECT_EQ(st.st_size, 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
  {
    EnvOverride tmp("TMPDIR", (dir.path() / "missing").string().c_str());
    // If TMPDIR names a missing folder, /tmp is used instead. It is compared in resolved form
    // because /tmp may itself be a symlink.
    EXPECT_EQ(TOSInterface::getTempFilesDir(), fs::canonical("/tmp").string() + "/");
  }
  {
    // The variable is set before the folder exists, which is harmless because it is read only when
    // getTempFile runs.
    EnvOverride tmp("TMPDIR", (dir.path() / "ro").string().c_str());
    fs::create_directory(dir.path() / "ro");
    fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    // This part is skipped when the folder is still writable despite its mode.
    if (::access((dir.path() / "ro").c_str(), W_OK) != 0) {  // root may write anyway
      try {
        TOSInterface::getTempFile();
        ADD_FAILURE() << "created a file in a read-only folder";
      } catch (const std::runtime_error& e) {
        // The error has to name the folder that refused the file.
        EXPECT_NE(std::string(e.what()).find(dir.str() + "/ro/"), std::string::npos) << e.what();
      }
    }
  }
}

TEST(OSInterface, SpecialFolders) {
  TempDir dir;
  {
    EnvOverride docs("XDG_DOCUMENTS_DIR", "/srv/docs/");
    // The trailing slash of XDG_DOCUMENTS_DIR is dropped.
    EXPECT_EQ(TOSInterface::getPersonalFilesDir(), "/srv/docs");
  }
  {
    EnvOverride docs("XDG_DOCUMENTS_DIR", nullptr);
    EnvOverride home("HOME", dir.str().c_str());
    // Without XDG_DOCUMENTS_DIR, HOME itself is used until a Documents folder exists under it, and
    // then HOME/Documents is used.
    EXPECT_EQ(TOSInterface::getPersonalFilesDir(), dir.str());
    fs::create_directory(dir.path() / "Documents");
    EXPECT_EQ(TOSInterface::getPersonalFilesDir(), dir.str() + "/Documents");
  }
  {
    EnvOverride data("XDG_DATA_DIRS", "/opt/share/:/usr/share");
    // Only the first entry of the colon-separated list is used, without its trailing slash. With
    // the variable unset, /usr/local/share is used.
    EXPECT_EQ(TOSInterface::getCommonDataDir(), "/opt/share");
  }
  {
    EnvOverride data("XDG_DATA_DIRS", nullptr);
    EXPECT_EQ(TOSInterface::getCommonDataDir(), "/usr/local/share");
  }
  EXPECT_EQ(TOSInterface::getCommonFilesDir(), "/usr/local/lib");
  EXPECT_EQ(TOSInterface::getProgramFilesDir(), "/usr/bin");
}

TEST(OSInterface, ProgramAndModuleFolders) {
  const std::string program = fs::canonical("/proc/self/exe").string();
  EXPECT_EQ(TOSInterface::getAppFullName(nullptr), program);
  // A literal 0 behaves the same as nullptr and means the program itself.
  EXPECT_EQ(TOSInterface::getAppFullName(0), program);
  // An address inside the program itself names the program file, not its command name.
  EXPECT_EQ(TOSInterface::getAppFullName(reinterpret_cast<const void*>(&programMarker)), program);
  const std::string appDir = TOSInterface::getAppDir(nullptr);
  EXPECT_EQ(appDir, fs::path(program).parent_path().string());
  // Unlike getTempFilesDir, getAppDir returns no trailing slash.
  EXPECT_NE(appDir.back(), '/');

  // A stack address lies in no loaded module, so getAppFullName throws with a fixed message.
  int onTheStack = 0;
  try {
    TOSInterface::getAppFullName(&onTheStack);
    ADD_FAILURE() << "a stack address named a module";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Application path not found!");
  }
}

// The search order of findPathTo, seen from a library copied into a folder of its own.
TEST(OSInterface, FindPathToSearchesModuleThenProgramThenCommonFiles) {
  TempDir dir;
  const fs::path moduleDir = dir.path() / "mod";
  fs::create_directory(moduleDir);
  // The library is copied so that its folder holds only the files this test puts there.
  fs::copy_file(VDN_UTIL_TESTLIB, moduleDir / "UtilTestLib.so");
  DynLib lib((moduleDir / "UtilTestLib.so").string());
  // The address of a symbol in the library serves as the module handle.
  const TModuleHandle module = lib.symbol("vdn_util_answer");
  EXPECT_EQ(TOSInterface::getAppFullName(module), (moduleDir / "UtilTestLib.so").string());
  EXPECT_EQ(TOSInterface::getAppDir(module), moduleDir.string());

  const std::string programDir = TOSInterface::getAppDir(nullptr);
  // A name unique to this run in the program folder.
  std::string tmpl = programDir + "/vdnmarkerXXXXXX";
  // mkstemp creates the file, so the program folder holds a name that nothing else has. Only the
  // name is used, so the descriptor is closed at once.
  const int fd = ::mkstemp(tmpl.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string onlyByProgram = fs::path(tmpl).filename().string();
  // The marker is removed even when an ASSERT leaves the test early.
  struct Cleanup {
    std::string path;
    ~Cleanup() { ::unlink(path.c_str()); }
  } cleanup{tmpl};

  touch(moduleDir / "onlyByModule.txt");
  touch(moduleDir / onlyByProgram.c_str());  // present in both: the module wins
  const std::string fallback = "/usr/local/lib/Verdane/DXL";

  EXPECT_EQ(TOSInterface::findPathTo(module, "onlyByModule.txt"), moduleDir.string());
  EXPECT_EQ(TOSInterface::findPathTo(module, onlyByProgram), moduleDir.string());
  fs::remove(moduleDir / onlyByProgram);
  // Once the module's copy is gone, the program folder is next in the search.
  EXPECT_EQ(TOSInterface::findPathTo(module, onlyByProgram), programDir);
  // With a null module only the program folder is searched before the fallback.
  EXPECT_EQ(TOSInterface::findPathTo(nullptr, onlyByProgram), programDir);
  EXPECT_EQ(TOSInterface::findPathTo(module, "nowhere.txt"), fallback);
  // A null module never looks in the module folder, so a file that exists only there falls through
  // to the fixed fallback.
  EXPECT_EQ(TOSInterface::findPathTo(nullptr, "onlyByModule.txt"), fallback);
}

TEST(OSInterface, FindPathAmong) {
  TempDir dir;
  const fs::path m = dir.path() / "m", p = dir.path() / "p";
  fs::create_directories(m);
  fs::create_directories(p);
  touch(m / "both");
  touch(p / "both");
  touch(p / "prog");
  // A folder with the wanted name is skipped, and the search falls back as if nothing were found.
  fs::create_directory(m / "folder");  // a folder is not the file
  const struct {
    const char* file;
    std::string expected;
  } cases[] = {{"both", m.string()},
               {"prog", p.string()},
               {"folder", "/usr/local/lib/Verdane/DXL"},
               {"none", "/usr/local/lib/Verdane/DXL"}};
  for (const auto& c : cases)
    EXPECT_EQ(TOSInterface::findPathAmong(m.string(), p.string(), c.file), c.expected) << c.file;
}

TEST(OSInterface, IsSameFile) {
  TempDir dir;
  const fs::path a = dir.path() / "a.txt", b = dir.path() / "b.txt";
  touch(a);
  touch(b);
  fs::create_directory(dir.path() / "sub");
  // The symlink and the hard link must both count as the same file as a.txt.
  fs::create_symlink(a, dir.path() / "link.txt");
  fs::create_hard_link(a, dir.path() / "hard.txt");
  const std::string d = dir.str();
  const struct {
    std::string x, y;
    bool same;
  } cases[] = {
      {a.string(), a.string(), true},
      {a.string(), d + "/sub/../a.txt", true},
      {a.string(), d + "/./a.txt", true},
      {a.string(), d + "/link.txt", true},
      {a.string(), d + "/hard.txt", true},
      {a.string(), b.string(), false},
      {a.string(), d + "/A.txt", false},
      // Missing files compare by their normalised absolute paths, case included.
      {d + "/x/../new.txt", d + "/new.txt", true},
      {d + "/New.txt", d + "/new.txt", false},
      {a.string(), d + "/missing.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSameFile(c.x, c.y), c.same) << c.x << " vs " << c.y;

  // A relative name of a missing file against its absolute form.
  const fs::path cwd = fs::current_path();
  // Changing the working folder makes the relative name resolve into dir. It is restored before
  // the expectation runs.
  fs::current_path(dir.path());
  const bool relative = isSameFile("missing.txt", d + "/missing.txt");
  fs::current_path(cwd);
  EXPECT_TRUE(relative);
}

// Files found under their own names; nothing is renamed.
TEST(OSInterface, FindFileIgnoringCase) {
  TempDir dir;
  const std::string d = dir.str();
  // Each file holds its own name.
  for (const char* f : {"Farm.MET", "exact.txt", "Exact.TXT", "two.a", "TWO.A"})
    std::ofstream(d + "/" + f) << f;
  fs::create_directory(d + "/folder.met");
  const struct {
    const char* name;
    const char* found;  // "" for none
  } cases[] = {
      {"farm.met", "Farm.MET"},   {"FARM.met", "Farm.MET"},   {"Farm.MET", "Farm.MET"},
      {"exact.txt", "exact.txt"}, {"Exact.TXT", "Exact.TXT"},  // the exact name first
      {"two.A", "TWO.A"},                                      // the first in name order
      {"folder.MET", ""},         {"nothing.met", ""},        {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findFileIgnoringCase(d, c.name), *c.found ? d + "/" + c.found : std::string())
        << c.name;
  std::vector<std::string> names;
  // The listing after all the lookups must match the created names exactly, which shows that no
  // lookup renamed anything.
  for (const auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Exact.TXT", "Farm.MET", "TWO.A", "exact.txt",
                                             "folder.met", "two.a"}));
  // A missing folder gives an empty result rather than an error.
  EXPECT_EQ(findFileIgnoringCase(d + "/none", "farm.met"), "");

  // A dangling symlink counts as an entry because its link exists even though its target does not.
  // Names must match case exactly.
  fs::create_symlink(d + "/gone", d + "/dangling");
  for (const char* p : {"/Farm.MET", "/folder.met", "/dangling"})
    EXPECT_TRUE(pathEntryExists(d + p)) << p;
  for (const char* p : {"/farm.met", "/gone"}) EXPECT_FALSE(pathEntryExists(d + p)) << p;
  EXPECT_FALSE(pathEntryExists(""));
}

// The private folder is made once, 0700, holds 0700 subfolders, and goes at exit; a forked
// child that exits leaves it to its parent.
TEST(OSInterface, PrivateTempFolder) {
  TempDir dir;
  EnvOverride tmp("TMPDIR", dir.str().c_str());
  // The block runs in a child process. The _Exit codes 2 to 6 identify which check failed, and
  // std::exit(0) runs the exit-time cleanup that removes the folder. The forked grandchild also
  // calls std::exit, and the later check on x.html shows that its exit left the parent's folder
  // alone.
  ASSERT_EXIT(
      {
        const std::string f = privateTempFolder();
        if (f != privateTempFolder() || f.back() != '/' ||
            fs::path(f).parent_path().parent_path() != dir.path())
          std::_Exit(2);
        struct stat st {};
        if (::stat(f.c_str(), &st) != 0 || (st.st_mode & 0777) != 0700) std::_Exit(3);
        const std::string a = makePrivateTempSubfolder("report-");
        const std::string b = makePrivateTempSubfolder("report-");
        if (a == b || a.rfind(f + "report-", 0) != 0) std::_Exit(4);
        if (::stat(a.c_str(), &st) != 0 || (st.st_mode & 0777) != 0700) std::_Exit(5);
        std::ofstream(a + "x.html") << "x";
        const pid_t child = ::fork();
        if (child == 0) std::exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!fs::exists(a + "x.html")) std::_Exit(6);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The death-test child made exactly one folder and removed it when it exited.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace vdn

/*
 * Exercises the dynamic library wrapper: loading by path, looking up functions by plain or
 * underscore-prefixed name, and the texts of its errors. It also covers ownership that moves and
 * ends, and the mapping of Windows library names to ".so" files resolved case-insensitively in a
 * folder. TempDir gives the tests that need files a private folder made by mkdtemp and removed
 * with all its contents afterwards.
 */
#include "core/dynlib.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vdn {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vdndynXXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer.
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // canonical resolves any links in the temporary path so that paths built from it compare equal
    // to resolved results.
    path_ = fs::canonical(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

using IntFn = int (*)();

TEST(DynLib, LoadsAndLinks) {
  DynLib lib(VDN_UTIL_TESTLIB);
  ASSERT_TRUE(lib.isLoaded());
  EXPECT_EQ(lib.path(), VDN_UTIL_TESTLIB);
  EXPECT_EQ(lib.function<IntFn>("vdn_util_answer")(), 42);
  // "_" + name first where asked, the plain name otherwise or as the fallback.
  EXPECT_EQ(lib.function<IntFn>("vdn_util_prefixed", true)(), 7);
  // Without the underscore request, the plain symbol is used, which in the test library returns 8,
  // not 7.
  EXPECT_EQ(lib.function<IntFn>("vdn_util_prefixed")(), 8);
  EXPECT_EQ(lib.function<IntFn>("vdn_util_answer", true)(), 42);
  // findSymbol reports a missing name as nullptr, whereas symbol throws.
  EXPECT_EQ(lib.findSymbol("no_such_function"), nullptr);
}

// The error names the plain function name whether or not the underscore form was tried.
TEST(DynLib, MissingFunctionGivesTheSystemText) {
  DynLib lib(VDN_UTIL_TESTLIB);
  for (bool underscore : {false, true}) {
    try {
      lib.symbol("getDescription", underscore);
      ADD_FAILURE() << "found a function that is not there";
    } catch (const DynLibError& e) {
      EXPECT_STREQ(e.what(), "Unable to link to function getDescription");
    }
  }
}

// Both a missing file and a file that is not a shared object fail in the constructor. The text
// starts with "Unable to load DLL <path>: " and must be followed by the loader's own detail.
TEST(DynLib, LibrariesThatDoNotLoad) {
  TempDir dir;
  const std::string notALibrary = (dir.path() / "notes.so").string();
  std::ofstream(notALibrary) << "not a shared object";
  const std::string missing = (dir.path() / "weather.so").string();
  for (const std::string& path : {missing, notALibrary}) {
    try {
      DynLib lib(path);
      ADD_FAILURE() << "loaded " << path;
    } catch (const DynLibError& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind("Unable to load DLL " + path + ": ", 0), 0u) << text;
      EXPECT_GT(text.size(), ("Unable to load DLL " + path + ": ").size()) << "no loader detail";
    }
  }
}

// Moving, whether by construction or by assignment, leaves the source unloaded with lookups
// returning nullptr. After unload, symbol throws.
TEST(DynLib, OwnershipMovesAndEnds) {
  DynLib a(VDN_UTIL_TESTLIB);
  DynLib b(std::move(a));
  EXPECT_FALSE(a.isLoaded());
  EXPECT_TRUE(b.isLoaded());
  EXPECT_EQ(a.findSymbol("vdn_util_answer"), nullptr);
  DynLib c;
  c = std::move(b);
  EXPECT_TRUE(c.isLoaded());
  EXPECT_FALSE(b.isLoaded());
  c.unload();
  EXPECT_FALSE(c.isLoaded());
  EXPECT_THROW(c.symbol("vdn_util_answer"), DynLibError);
}

// The folder part is dropped, including backslash paths, and a final ".dll" in any case becomes
// ".so". A name with no extension gets ".so", and other extensions are kept, as in "x.1.dll" to
// "x.1.so" and "notes.txt" unchanged.
TEST(DynLib, LibraryFileNames) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"weather.dll", "weather.so"}, {"C:\\Program Files\\Verdane\\weather.DLL", "weather.so"},
      {"dir/x.dll", "x.so"},         {"x.so", "x.so"},
      {"prot", "prot.so"},           {"x.1.dll", "x.1.so"},
      {"notes.txt", "notes.txt"},    {"Horolan.Dll", "Horolan.so"},
  };
  for (const auto& c : cases) EXPECT_EQ(libraryFileName(c.name), c.file) << c.name;
}

TEST(DynLib, ResolvesNamesInTheirFolderIgnoringCase) {
  TempDir dir;
  const std::string f = dir.str();
  fs::copy_file(VDN_UTIL_TESTLIB, dir.path() / "UtilTestLib.so");
  // a.so and A.so differ only in case, so the name that matches exactly must be chosen over the
  // other.
  std::ofstream(dir.path() / "a.so") << "";
  std::ofstream(dir.path() / "A.so") << "";
  // A name missing from the folder still maps into it, and an absolute name keeps its own folder.
  // A file in another folder is matched case-insensitively there, and an empty folder gives the
  // bare file name.
  const struct {
    std::string name, folder, path;
  } cases[] = {
      {"utiltestlib.dll", f, f + "/UtilTestLib.so"},
      {"C:\\Program Files\\Verdane\\UTILTESTLIB.DLL", f, f + "/UtilTestLib.so"},
      {"a.dll", f, f + "/a.so"},  // the exact case wins over another
      {"A.dll", f, f + "/A.so"},
      {"missing.dll", f, f + "/missing.so"},
      {"/opt/verdane/x.dll", f, "/opt/verdane/x.so"},
      {f + "/utiltestlib.so", "/elsewhere", f + "/UtilTestLib.so"},
      {"sub/x.dll", f, f + "/sub/x.so"},
      {"x.dll", "", "x.so"},
      {"C:\\x.dll", "", "x.so"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveLibraryPath(c.name, c.folder), c.path) << c.name;

  DynLib lib(resolveLibraryPath("UTILTESTLIB.DLL", f));
  EXPECT_EQ(lib.function<IntFn>("vdn_util_answer")(), 42);
}

}  // namespace
}  // namespace vdn

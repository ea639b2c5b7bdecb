/*
 * Exercises TRegistry, a store of keys and typed values kept in an XML file, only through its
 * public calls. The areas covered are key paths and their case, values read back by a second
 * accessor, removal and moves of subtrees, batched updates through TRegUpdate, refusal of damaged
 * files, the default file chosen from the environment, forked writers running at once, and
 * interrupted or failed saves. Each test gets a fresh folder from the fixture. The store sits two
 * folders below it, and those folders do not exist yet.
 */
#include "core/os/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace vdn;

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the template must be a writable array rather than
    // a string literal.
    char tmpl[] = "/tmp/vdn_registry_XXXXXX";
    // An ASSERT in SetUp ends the test before its body runs, so no test works in an unset folder.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    store = dir + "/cfg/verdane/registry.xml";
  }
  void TearDown() override {
    // The hook is set through a static call and so outlives a single TRegistry; resetting it here
    // keeps a test that fails midway from leaking it into the next one.
    TRegistry::setBeforeRenameHook(nullptr);
    fs::remove_all(dir);
  }
  // Reads the whole file as raw bytes so that it can be compared exactly with what was written; a
  // missing file yields an empty string.
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir, store;
};

TEST_F(RegistryTest, KeysAreCaseInsensitiveAndKeepTheirCase) {
  TRegistry reg(store);
  EXPECT_FALSE(reg.openKeyReadOnly("\\SOFTWARE\\Halvo"));
  EXPECT_FALSE(reg.openKey("\\SOFTWARE\\Halvo", false));
  // The trailing backslash is accepted and dropped, and currentPath reports the path without its
  // leading backslash.
  ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Halvo\\Verdane\\", true));
  EXPECT_EQ(reg.currentPath(), "SOFTWARE\\Halvo\\Verdane");

  TRegistry other(store);
  ASSERT_TRUE(other.openKeyReadOnly("\\software\\HALVO\\verdane"));
  EXPECT_EQ(other.currentPath(), "SOFTWARE\\Halvo\\Verdane");  // stored case wins
  // Relative paths start at the current key.
  ASSERT_TRUE(other.openKey("\\software", false));
  // Without a leading backslash the path is taken from the current key, here SOFTWARE, so this
  // checks SOFTWARE\Halvo\Verdane.
  EXPECT_TRUE(other.keyExists("halvo\\VERDANE"));
  ASSERT_TRUE(other.openKey("Halvo", false));
  EXPECT_EQ(other.currentPath(), "SOFTWARE\\Halvo");

  ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Halvo", false));
  ASSERT_TRUE(reg.openKey("zeta", true));
  ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Halvo\\alpha", true));
  ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Halvo\\Beta", true));
  ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Halvo\\BETA", true));  // already there: no second key
  ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Halvo", false));
  // Subkey names come back sorted without regard to case: a plain byte order would put Beta and
  // Verdane ahead of alpha.
  EXPECT_EQ(reg.getKeyNames(), (std::vector<std::string>{"alpha", "Beta", "Verdane", "zeta"}));
  EXPECT_TRUE(reg.hasSubKeys());
}

TEST_F(RegistryTest, InvalidKeyPathsAreRefused) {
  TRegistry reg(store);
  const std::string longName(300, 'k');
  // The cases are an empty segment inside a path, a path of nothing but separators, and a single
  // name of 300 characters.
  for (const std::string& bad : {std::string("\\a\\\\b"), std::string("\\\\"), longName}) {
    EXPECT_FALSE(reg.openKey(bad, true)) << bad;
    EXPECT_FALSE(reg.keyExists(bad)) << bad;
  }
  EXPECT_FALSE(fs::exists(store));  // nothing was written
}

TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
  // Holds leading and trailing spaces, CR LF, a tab, a control byte, every XML special character
  // and non-ASCII UTF-8 bytes, all of which must survive being written as XML and parsed back.
  const std::string awkward = " lead\r\nline\ttab \x01 <&\"'> \xC3\xA9t\xC3\xA9 ";
  const std::vector<uint8_t> bytes = {0, 1, 0x7f, 0x80, 0xff};
  {
    // The writer is destroyed before the reader is built, so the values must have reached the file
    // and not only memory.
    TRegistry reg(store);
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Test", true));
    reg.writeString("Text", awkward);
    reg.writeString("Empty", "");
    // Written this way because the literal 2147483648 does not fit in int, so negating it would
    // not give an int.
    reg.writeInteger("Number", -2147483647 - 1);
    reg.writeInteger("Date", 0x7fffffff);
    reg.writeBinaryData("Blob", bytes);
    reg.writeBool("Flag", true);
    reg.writeFloat("Ratio", -0.1);
  }
  TRegistry reg(store);
  ASSERT_TRUE(reg.openKeyReadOnly("\\software\\test"));
  EXPECT_EQ(reg.readString("text"), awkward);
  EXPECT_EQ(reg.readString("EMPTY"), "");
  EXPECT_TRUE(reg.valueExists("empty"));
  EXPECT_EQ(reg.readInteger("number"), -2147483647 - 1);
  EXPECT_EQ(reg.readInteger("Date"), 0x7fffffff);
  EXPECT_EQ(reg.readBinaryData("blob"), bytes);
  EXPECT_EQ(reg.getDataType("Blob"), TRegDataType::rdBinary);
  EXPECT_EQ(reg.getDataType("Missing"), TRegDataType::rdUnknown);
  EXPECT_TRUE(reg.readBool("flag"));
  // A bool is expected to be stored as the integer 1 and to be readable as one.
  EXPECT_EQ(reg.readInteger("flag"), 1);
  // Compared exactly, so the float must come back bit for bit and not through a rounded text form.
  EXPECT_EQ(reg.readFloat("ratio"), -0.1);
  EXPECT_THROW(reg.readFloat("Blob"), TRegistryError);  // not 8 bytes
  // Value names come back in the order they were written, unlike key names, which are sorted.
  EXPECT_EQ(reg.getValueNames(),
            (std::vector<std::string>{"Text", "Empty", "Number", "Date", "Blob", "Flag", "Ratio"}));
}

TEST_F(RegistryTest, MissingAndMistypedValues) {
  TRegistry reg(store);
  ASSERT_TRUE(reg.openKey("\\K", true));
  reg.writeString("S", "12");
  reg.writeInteger("I", 12);
  // A missing string reads as empty and missing binary data as no bytes, while a missing integer
  // throws, as the table below expects.
  EXPECT_EQ(reg.readString("Missing"), "");
  EXPECT_TRUE(reg.readBinaryData("Missing").empty());
  struct Case {
    const char* name;
    std::function<void()> read;
  } cases[] = {
      {"Missing", [&] { reg.readInteger("Missing"); }},
      {"S", [&] { reg.readInteger("S"); }},
      {"I", [&] { reg.readString("I"); }},
      {"I", [&] { reg.readBinaryData("I"); }},
  };
  for (const auto& c : cases) {
    try {
      c.read();
      ADD_FAILURE() << "no error for " << c.name;
    } catch (const TRegistryError& e) {
      // Missing and mistyped values produce the same message, quoting the name as it was asked
      // for.
      EXPECT_EQ(std::string(e.what()), std::string("Invalid data type for '") + c.name + "'");
    }
  }
  // Rewriting a value may change its type.
  reg.writeString("I", "now text");
  EXPECT_EQ(reg.readString("i"), "now text");
  // Value names match without regard to case; deleting a second time finds nothing and returns
  // false.
  EXPECT_TRUE(reg.deleteValue("s"));
  EXPECT_FALSE(reg.deleteValue("s"));
  EXPECT_EQ(reg.getValueNames(), std::vector<std::string>{"I"});
}

TEST_F(RegistryTest, WritesFailOnReadOnlyOrVanishedKeys) {
  TRegistry reg(store), other(store);
  ASSERT_TRUE(reg.openKey("\\A\\B", true));
  // The same key reopened read-only makes writes throw and deleteValue return false instead of
  // throwing.
  ASSERT_TRUE(reg.openKeyReadOnly("\\A\\B"));
  EXPECT_THROW(reg.writeInteger("x", 1), TRegistryError);
  EXPECT_FALSE(reg.deleteValue("x"));
  ASSERT_TRUE(reg.openKey("\\A\\B", false));
  // The second accessor removes the parent of the key that reg still has open, so reg's next write
  // has nowhere to go.
  EXPECT_TRUE(other.deleteKey("\\A"));
  try {
    reg.writeString("x", "y");
    ADD_FAILURE() << "wrote into a deleted key";
  } catch (const TRegistryError& e) {
    EXPECT_STREQ(e.what(), "Failed to set data for 'x'");
  }
  // The length constructor keeps all three bytes, including the NUL; the const char* constructor
  // would stop at the NUL.
  EXPECT_THROW(reg.writeString("nul", std::string("a\0b", 3)), TRegistryError);
}

TEST_F(RegistryTest, DeleteAndMoveKeysWithTheirSubtrees) {
  TRegistry reg(store);
  ASSERT_TRUE(reg.openKey("\\P\\One\\Events\\1", true));
  reg.writeString("name", "a");
  ASSERT_TRUE(reg.openKey("\\P\\One\\Events\\2", true));
  reg.writeString("name", "b");
  ASSERT_TRUE(reg.openKey("\\Q\\One\\Events\\3", true));  // an old target with other events
  reg.writeString("name", "stale");
  reg.closeKey();

  // With no key open after closeKey, the relative paths are taken from the root.
  reg.moveKey("P\\One", "Q\\One", true);
  EXPECT_FALSE(reg.keyExists("\\P\\One"));
  ASSERT_TRUE(reg.openKey("\\Q\\One\\Events", false));
  EXPECT_EQ(reg.getKeyNames(), (std::vector<std::string>{"1", "2"}));  // replaced, not merged

  reg.closeKey();
  reg.moveKey("\\Q\\one", "\\q\\ONE", true);  // onto itself: kept
  EXPECT_TRUE(reg.keyExists("\\Q\\One\\Events\\2"));
  // Moving a key into one of its own descendants is refused with an error.
  EXPECT_THROW(reg.moveKey("\\Q", "\\Q\\One\\Inner", true), TRegistryError);
  reg.moveKey("\\Nowhere", "\\Q\\X", true);  // a missing source moves nothing
  EXPECT_FALSE(reg.keyExists("\\Q\\X"));

  EXPECT_TRUE(reg.deleteKey("\\q"));
  EXPECT_FALSE(reg.keyExists("\\Q\\One"));
  // The subtree is already gone, so a second delete reports false.
  EXPECT_FALSE(reg.deleteKey("\\Q"));
}

TEST_F(RegistryTest, ChangesOfAnotherAccessorAreSeen) {
  TRegistry a(store), b(store);
  ASSERT_TRUE(a.openKey("\\K", true));
  // b opens the key only once; the checks below expect each read to see a's latest write without
  // reopening.
  ASSERT_TRUE(b.openKey("\\K", false));
  a.writeInteger("n", 1);
  EXPECT_EQ(b.readInteger("n"), 1);
  a.writeInteger("n", 2);
  EXPECT_EQ(b.readInteger("n"), 2);
}

TEST_F(RegistryTest, UpdatesAreWrittenOnceOrDropped) {
  TRegistry a(store), b(store);
  ASSERT_TRUE(a.openKey("\\K", true));
  {
    // Writes made while the update is alive are held back until commit writes them together; b
    // reads them only after the scope ends.
    TRegUpdate up(a);
    a.writeInteger("x", 1);
    a.writeInteger("y", 2);
    up.commit();
  }
  ASSERT_TRUE(b.openKey("\\K", false));
  EXPECT_EQ(b.readInteger("x") + b.readInteger("y"), 3);
  try {
    TRegUpdate up(a);
    a.writeInteger("x", 10);
    // The update is destroyed by the unwinding without commit, and the lines below expect the
    // change gone even from a's own view.
    throw std::runtime_error("abandoned");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(a.readInteger("x"), 1);
  EXPECT_EQ(b.readInteger("x"), 1);
}

TEST_F(RegistryTest, DamagedStoreIsReportedAndNotOverwritten) {
  fs::create_directories(fs::path(store).parent_path());
  const char* damaged[] = {
      "<registry><key name=\"A\">",                                              // truncated
      "<registry><value name=\"n\" type=\"integer\" data=\"12x\"/></registry>",  // not a number
      "<registry><value name=\"n\" type=\"integer\" data=\"4294967296\"/></registry>",  // too big
      "<registry><value name=\"b\" type=\"binary\" data=\"abc\"/></registry>",          // odd hex
      "<registry><value name=\"b\" type=\"float\" data=\"1\"/></registry>",  // unknown type
      "<registry><key name=\"a\\b\"/></registry>",                           // separator
      "<registry><key name=\"A\"/><key name=\"a\"/></registry>",             // duplicate
      "<other/>",
  };
  for (const char* text : damaged) {
    { std::ofstream(store, std::ios::binary) << text; }
    TRegistry reg(store);
    try {
      reg.keyExists("\\A");
      ADD_FAILURE() << "accepted " << text;
    } catch (const TRegistryError& e) {
      // The error message must name the store file so that a user can find the damaged file.
      EXPECT_NE(std::string(e.what()).find(store), std::string::npos) << e.what();
    }
    // A write is refused as well, and the next line checks that the damaged bytes are left
    // untouched.
    EXPECT_THROW(reg.openKey("\\B", true), TRegistryError);
    EXPECT_EQ(slurp(store), text);
  }
}

TEST_F(RegistryTest, DefaultStoreFollowsTheEnvironment) {
  const char* oldFile = std::getenv("VERDANE_REGISTRY_FILE");
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // The values are copied because setenv may invalidate the pointers that getenv returned.
  std::string savedFile = oldFile ? oldFile : "", savedXdg = oldXdg ? oldXdg : "";
  ::setenv("VERDANE_REGISTRY_FILE", store.c_str(), 1);
  // The variable names the file directly and is used unchanged.
  EXPECT_EQ(TRegistry::defaultStoreFile(), store);
  ::unsetenv("VERDANE_REGISTRY_FILE");
  ::setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
  EXPECT_EQ(TRegistry::defaultStoreFile(), dir + "/xdg/verdane/registry.xml");
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  // A relative XDG_CONFIG_HOME is ignored in favour of the home folder; only the suffix is checked
  // because the home folder differs between machines.
  EXPECT_NE(TRegistry::defaultStoreFile().find("/.config/verdane/registry.xml"), std::string::npos);
  if (oldFile) ::setenv("VERDANE_REGISTRY_FILE", savedFile.c_str(), 1);
  if (oldXdg)
    ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(RegistryTest, ConcurrentWritersKeepEveryChange) {
  // Four children each write 25 values into a key of their own, so any write lost to another
  // process's save shows up as a missing name.
  constexpr int kChildren = 4, kWrites = 25;
  std::vector<pid_t> pids;
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Exit code 2 means a key would not open and 1 means an exception; _exit skips the test
      // framework's exit handlers and static destructors in the child.
      int rc = 0;
      try {
        TRegistry reg(store);
        for (int i = 0; i < kWrites; ++i) {
          if (!reg.openKey("\\Shared\\child" + std::to_string(c), true)) rc = 2;
          reg.writeInteger("v" + std::to_string(i), c * 1000 + i);
        }
      } catch (...) {
        rc = 1;
      }
      ::_exit(rc);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TRegistry reg(store);
  for (int c = 0; c < kChildren; ++c) {
    ASSERT_TRUE(reg.openKeyReadOnly("\\Shared\\child" + std::to_string(c)));
    // Exactly 25 names are expected per child key, none lost and none doubled.
    EXPECT_EQ(reg.getValueNames().size(), static_cast<size_t>(kWrites));
    for (int i = 0; i < kWrites; ++i)
      EXPECT_EQ(reg.readInteger("v" + std::to_string(i)), c * 1000 + i);
  }
}

TEST_F(RegistryTest, CrashBeforeRenameLeavesTheOldStore) {
  {
    TRegistry reg(store);
    ASSERT_TRUE(reg.openKey("\\K", true));
    reg.writeString("kept", "old");
  }
  const std::string before = slurp(store);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The hook ends the child with code 7 after the new file has been written but before it
    // replaces the store.
    TRegistry::setBeforeRenameHook([] { ::_exit(7); });
    TRegistry reg(store);
    if (reg.openKey("\\K", false)) reg.writeString("kept", "new");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 7);  // the child died between write and rename

  // The interrupted save must leave the store byte for byte as it was.
  EXPECT_EQ(slurp(store), before);
  auto temps = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(fs::path(store).parent_path()))
      if (e.path().filename().string().rfind("registry.xml.tmp.", 0) == 0) ++n;
    return n;
  };
  // The dead child leaves exactly one temporary file behind.
  EXPECT_EQ(temps(), 1);
  TRegistry reg(store);
  ASSERT_TRUE(reg.openKey("\\K", false));
  EXPECT_EQ(reg.readString("kept"), "old");
  reg.writeString("kept", "newer");  // the next writer clears the leftover
  EXPECT_EQ(temps(), 0);
  TRegistry again(store);
  ASSERT_TRUE(again.openKeyReadOnly("\\K"));
  EXPECT_EQ(again.readString("kept"), "newer");
}

TEST_F(RegistryTest, FailedWriteLeavesStoreAndCacheAsBefore) {
  TRegistry reg(store);
  ASSERT_TRUE(reg.openKey("\\K", true));
  reg.writeInteger("n", 1);
  const std::string before = slurp(store);
  // A throwing hook stands in for a save that fails just before the rename.
  TRegistry::setBeforeRenameHook([] { throw TRegistryError("disk full"); });
  EXPECT_THROW(reg.writeInteger("n", 2), TRegistryError);
  // A commit fails the same way, so the batched value m must not appear afterwards.
  EXPECT_THROW(
      {
        TRegUpdate up(reg);
        reg.writeInteger("m", 3);
        up.commit();
      },
      TRegistryError);
  TRegistry::setBeforeRenameHook(nullptr);
  EXPECT_EQ(slurp(store), before);
  EXPECT_EQ(reg.readInteger("n"), 1);  // the failed change is not kept in memory either
  EXPECT_FALSE(reg.valueExists("m"));
  reg.writeInteger("n", 4);  // and the lock was released
  TRegistry fresh(store);
  ASSERT_TRUE(fresh.openKeyReadOnly("\\K"));
  EXPECT_EQ(fresh.readInteger("n"), 4);
}

TEST_F(RegistryTest, StoreIsPrivateToTheUser) {
  TRegistry reg(store);
  ASSERT_TRUE(reg.openKey("\\K", true));
  auto perms = fs::status(store).permissions();
  // The store file and its folder must both have every group and other permission bit clear.
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  auto dperms = fs::status(fs::path(store).parent_path()).permissions();
  EXPECT_EQ(dperms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

}  // namespace

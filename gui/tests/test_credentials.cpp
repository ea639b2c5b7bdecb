// Passwords of outputs databases: the per-user store, and the way a run's copy of the document
// gets the password while the document and its file keep the mask.
#include "gui/credentials.h"

#include "core/osinterface.h"
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"
#include "gui/simoutputsrules.h"
#include "gui/simrun.h"

#include <gtest/gtest.h>

#ifdef VDN_FB_FIXTURES
#include "fbtestserver.h"
#include "outdbfixture.h"
#endif

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;

// Returns only the permission bits of the path, for comparison with 0600 and 0700; a failed stat,
// as for a path that does not exist, gives -1, which never equals either mode.
int modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Five entries are written through one store object and read back through a second object opened
// on the same file, so each value has to come back through that file and not only from the
// instance that wrote it.
TEST(CredentialStore, RoundTripPerHostAndDatabase) {
  // The returned folder is joined to names with no separator between them, so it ends in its own
  // separator.
  const std::string dir = makePrivateTempSubfolder("cred");
  // The folder does not exist yet: it is made for the user only.
  TCredentialStore store(dir + "conf/verdane/credentials");
  // The fourth case puts tab, backslash, carriage return and line feed into host, database and
  // password, so the round trip passes only if stored values keep such characters intact. The last
  // case checks that an empty password is stored as a real value.
  struct Case {
    const char* what;
    std::string host, database, password;
  } cases[] = {
      {"plain", "dbserver", "/data/run.fdb", "s3cret"},
      {"another database on the same host", "dbserver", "/data/other.fdb", "other"},
      {"the local host", "", "/home/u/run.fdb", "local"},
      {"separators and line ends in the values", "db\thost", "/a\\b\nc.fdb", "p\tw\\d\r\n!"},
      {"an empty password", "empty", "/x.fdb", ""},
  };
  // ASSERT stops the test at the first store that fails, and the `what` text names the case.
  for (const Case& c : cases) ASSERT_TRUE(store.store(c.host, c.database, c.password)) << c.what;
  // A second store object on the very same path.
  TCredentialStore again(store.file());
  for (const Case& c : cases) {
    // find answers with an optional, so a missing entry (no value) is told apart from the empty
    // password of the last case, which has to come back as "".
    auto found = again.find(c.host, c.database);
    ASSERT_TRUE(found.has_value()) << c.what;
    EXPECT_EQ(*found, c.password) << c.what;
  }
  // "" and "localhost" in any case are one host; other hosts and databases are not found.
  EXPECT_EQ(again.find("LocalHost", "/home/u/run.fdb").value_or("?"), "local");
  // A known host with an unknown database, and a known database on an unknown host, both find
  // nothing: an entry is found only by its host and database together.
  EXPECT_FALSE(again.find("dbserver", "/data/none.fdb"));
  EXPECT_FALSE(again.find("elsewhere", "/data/run.fdb"));
  // The password file may be read and written by its owner alone.
  EXPECT_EQ(modeOf(store.file()), 0600);
  // The folder that did not exist before the first store was made with access for the owner alone.
  EXPECT_EQ(modeOf(dir + "conf/verdane"), 0700);

  // Replacing keeps one entry; forgetting removes only that one.
  ASSERT_TRUE(again.store("DBSERVER", "/data/run.fdb", "changed"));
  // The new password was written through `again` with the host in capitals, and it is read here
  // through `store` in lower case. The host match therefore ignores case, and one instance sees
  // what another one wrote.
  EXPECT_EQ(store.find("dbserver", "/data/run.fdb").value_or("?"), "changed");
  // forget reports success for an entry that exists. Afterwards only that host-and-database pair
  // is gone, and the other database on the same host is still found.
  ASSERT_TRUE(store.forget("dbserver", "/data/run.fdb"));
  EXPECT_FALSE(store.find("dbserver", "/data/run.fdb"));
  EXPECT_EQ(store.find("dbserver", "/data/other.fdb").value_or("?"), "other");
  // Rewriting the file to replace and to forget entries keeps the owner-only permissions.
  EXPECT_EQ(modeOf(store.file()), 0600);
}

// runPassword prefers a stored entry and falls back to the program-wide default that
// setProgramDatabasePassword sets when nothing is stored for the pair.
TEST(CredentialStore, MissingFileFindsNothingAndRunsUseTheDefault) {
  const std::string dir = makePrivateTempSubfolder("cred");
  TCredentialStore store(dir + "none/credentials");
  EXPECT_FALSE(store.find("dbserver", "/data/run.fdb"));
  // The default is shared by the whole process, so the last line sets it back to empty for the
  // tests that follow.
  setProgramDatabasePassword("fallback");
  EXPECT_EQ(runPassword(store, "dbserver", "/data/run.fdb"), "fallback");
  // The store's folder "none" does not exist yet, so storing has to create it.
  ASSERT_TRUE(store.store("dbserver", "/data/run.fdb", "kept"));
  EXPECT_EQ(runPassword(store, "dbserver", "/data/run.fdb"), "kept");
  setProgramDatabasePassword("");
}

// forUser builds its path from XDG_CONFIG_HOME when that value is absolute. A relative value is
// not used: the path then ends in a ".config" folder instead.
TEST(CredentialStore, TheUsersStoreIsInTheSettingsFolder) {
  const std::string dir = makePrivateTempSubfolder("xdg");
  // Kept so the variable can be put back as it was at the end of the test.
  const std::string old = TOSInterface::getEnvVariable("XDG_CONFIG_HOME");
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  // dir ends in a separator, so the expected path is dir followed directly by
  // "verdane/credentials".
  EXPECT_EQ(TCredentialStore::forUser().file(), dir + "verdane/credentials");
  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
  // This is an ends-with check: the last occurrence of the 28-character suffix has to start
  // exactly at size minus 28. For example, "/h/.config/verdane/credentials" has 30 characters, so
  // rfind must return 2.
  EXPECT_EQ(TCredentialStore::forUser().file().rfind("/.config/verdane/credentials"),
            TCredentialStore::forUser().file().size() -
                std::string("/.config/verdane/credentials").size());
  // An empty saved value is put back as an unset variable.
  if (old.empty())
    ::unsetenv("XDG_CONFIG_HOME");
  else
    ::setenv("XDG_CONFIG_HOME", old.c_str(), 1);
}

// -- the run's copy ---------------------------------------------------------------------------

class QuietView : public TSimRunView {
 public:
  // Holds the last value passed to setTimer. The run tests tick the runner until it turns false.
  bool timer = false;
  // Every text passed to errorBox. The run tests require it to be empty after startRun.
  std::vector<std::string> boxes;
  // The other display calls have no effect, so nothing is drawn during the tests.
  void setRunMode(bool) override {}
  void setTimer(bool on) override { timer = on; }
  void showGauge(int) override {}
  void showDate(const std::string&) override {}
  void showOverall(int, bool) override {}
  void errorBox(const std::string& text) override { boxes.push_back(text); }
  void listDone(bool, bool) override {}
};

// For its whole lifetime it installs a message sink that drops every message, and it removes the
// sink again on destruction. In RunFixture it is the first member, so it is built before the other
// members and destroyed after them.
struct Quiet {
  Quiet() {
    setMessageSink([](TMessageKind, const std::string&) {});
  }
  ~Quiet() { setMessageSink(nullptr); }
};

// A document whose output component writes to a Firebird database on a server, with the mask
// in its "password"; `factors` adds two levels of the clock as a factor.
std::string firebirdDocument(const std::string& name, const std::string& db, bool factors) {
  // One time-server component. It is placed once in the document and, when factors is set, twice
  // more under <scenarios> as renamed copies.
  std::string clock = R"(
  <component name="clock" active="T" class="time server">
    <executable name="Horolan.dll" version="1.1"/>
    <initdata><![CDATA[<initsection>
      <init name="start" kind="string"><val>2000/01/01</val></init>
      <init name="finish" kind="string"><val>2000/01/11</val></init>
      <init name="timestep" kind="integer4"><val>1</val></init>
      <init name="timeunit" kind="string"><val>day</val></init>
    </initsection>]]></initdata>
  </component>)";
  // name and db are pasted into the XML exactly as given, so they must contain no markup
  // characters. The output's password value is the literal row of asterisks, and the tests assert
  // that it equals kPasswordMask.
  std::string text = R"(<?xml version="1.0"?>
<cwsimulation name=")" +
                     name + R"(">
  <cwsversion>1.0</cwsversion>)" +
                     clock + R"(
  <component name="out" active="T" class="Output">
    <executable name="output.dll" version="1.1"/>
    <initdata><![CDATA[<initsection>
      <init name="dbname" kind="string"><val>)" +
                     db + R"(</val></init>
      <init name="kind" kind="string"><val>Interbase</val></init>
      <init name="hostname" kind="string"><val>dbserver</val></init>
      <init name="username" kind="string"><val>SYSDBA</val></init>
      <init name="password" kind="string"><val>********</val></init>
      <init name="interval" kind="integer4"><val>1</val></init>
      <init name="intervalunit" kind="string"><val>day</val></init>
    </initsection>]]></initdata>
  </component>
  <scenarios>)";
  // Each copy's `name="clock"` is exactly 12 characters long. Replacing those 12 characters turns
  // the copy into a1 or a2 with a `replaces="clock"` attribute. These are the two levels, which
  // make two treatments.
  if (factors) {
    std::string a = clock, b = clock;
    a.replace(a.find("name=\"clock\""), 12, "name=\"a1\" replaces=\"clock\"");
    b.replace(b.find("name=\"clock\""), 12, "name=\"a2\" replaces=\"clock\"");
    text += a + b;
  }
  // Closes the scenarios element, which may be empty, and then the document.
  return text + "</scenarios>\n</cwsimulation>\n";
}

// The order of the members matters. oldXdg is read before the constructor points XDG_CONFIG_HOME
// into the temp folder, and the destructor restores it together with the library folder and the
// program-wide default password.
struct RunFixture {
  Quiet quiet;
  // A fresh private folder ending in a separator. It holds the database path, the settings folder
  // and the run's temp files.
  std::string dir = makePrivateTempSubfolder("runpw");
  std::string oldXdg = TOSInterface::getEnvVariable("XDG_CONFIG_HOME");
  RunFixture() {
    ::setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
    TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  }
  ~RunFixture() {
    TDXLComponent::setLibraryFolder("");
    setProgramDatabasePassword("");
    if (oldXdg.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
  }
  // engine becomes the simulation's name attribute. The document is created with the build's
  // binary folder as program folder, and afterwards its program folder is switched to the fake
  // libraries folder.
  std::unique_ptr<TCWSimulation> load(const std::string& engine, bool factors) {
    auto doc = std::make_unique<TCWSimulation>();
    doc->setProgramDir(VDN_BIN_DIR);
    TModelList none;
    // EXPECT is used rather than ASSERT because a gtest ASSERT cannot return from a function that
    // returns a value. A failed load is therefore reported, but a document is still returned.
    EXPECT_TRUE(doc->createSimulation(
        documentTextFromBytes(firebirdDocument(engine, dir + "run.fdb", factors)), &none, dir));
    doc->setProgramDir(std::string(VDN_SIMRUN_TEST_LIBS) + "/fake");
    return doc;
  }
};

// The placeholder text for a missing "out" component makes the comparisons fail with a readable
// value instead of dereferencing null.
std::string passwordIn(const TDXLSimulation& sim) {
  TDXLComponent* out = sim.getCompByName("out");
  return out ? out->getInitStringByName("password") : "(no out)";
}

// The password is taken from the per-user store and goes into the run's own copy of the simulation
// only. The loaded document keeps the mask in memory and also when it is saved.
TEST(RunPasswords, TheRunsCopyGetsThePasswordTheDocumentKeepsTheMask) {
  RunFixture f;
  auto doc = f.load("fake_0", false);  // runs until stopped
  ASSERT_EQ(passwordIn(*doc), kPasswordMask);
  // The host and database have to match the document's hostname "dbserver" and its dbname dir +
  // "run.fdb" exactly, or the run will not find the entry.
  ASSERT_TRUE(TCredentialStore::forUser().store("dbserver", f.dir + "run.fdb", "hush-2"));
  QuietView view;
  TSimRunner runner(*doc, view);
  TRunLogging logging;
  logging.errorLog = false;
  runner.setLogging(&logging);
  runner.setTempFolder(f.dir);
  // With false, the document runs once without analysis, which is why exactly one process is
  // expected below.
  runner.startRun(false);
  // The message after `<<` is evaluated only when the assertion fails, that is, when boxes is not
  // empty, so front() always has an element to return.
  ASSERT_TRUE(view.boxes.empty()) << view.boxes.front();
  ASSERT_EQ(doc->ProcessList().count(), 1);
  TProcessInst* run = doc->ProcessList().getProc(0);
  ASSERT_TRUE(run->Simulation);
  // The run's copy holds the real password.
  EXPECT_EQ(passwordIn(*run->Simulation), "hush-2");
  EXPECT_EQ(passwordIn(*doc), kPasswordMask);
  // What the document saves holds neither the password nor anything but the mask.
  const std::string saved = doc->simulationToXML(true);
  EXPECT_EQ(saved.find("hush-2"), std::string::npos);
  EXPECT_NE(saved.find(kPasswordMask), std::string::npos);
  // After stop, the runner is ticked until it turns its timer off, at most 500 times. This lets it
  // wind down before the runner and the view are destroyed, and the bound keeps the test from
  // hanging.
  runner.stop();
  for (int n = 0; n < 500 && view.timer; ++n) runner.tick();
}

TEST(RunPasswords, AnalysisRunsGetThePasswordAndTheMaskComesBack) {
  RunFixture f;
  // factors adds the two renamed clock levels as scenarios, giving two treatments.
  auto doc = f.load("fake_0", true);
  ASSERT_EQ(doc->CountTreatments(), 2);
  // Nothing stored for this database: the settings' default goes to the runs.
  setProgramDatabasePassword("from-settings");
  QuietView view;
  TSimRunner runner(*doc, view);
  TRunLogging logging;
  logging.errorLog = false;
  runner.setLogging(&logging);
  runner.setTempFolder(f.dir);
  // With true, each treatment becomes its own process, so two runs are expected, and each one gets
  // the default.
  runner.startRun(true);
  ASSERT_TRUE(view.boxes.empty()) << view.boxes.front();
  ASSERT_EQ(doc->ProcessList().count(), 2);
  for (int i = 0; i < 2; ++i) {
    TProcessInst* run = doc->ProcessList().getProc(i);
    ASSERT_TRUE(run->Simulation) << i;
    EXPECT_EQ(passwordIn(*run->Simulation), "from-settings") << i;
  }
  EXPECT_EQ(passwordIn(*doc), kPasswordMask);
  EXPECT_EQ(doc->simulationToXML(true).find("from-settings"), std::string::npos);
  runner.stop();
  for (int n = 0; n < 500 && view.timer; ++n) runner.tick();
}

// fillRunPasswords replaces the password only when three things hold: the kind is Interbase, the
// value is still the mask, and an entry exists for the component's hostname and dbname. Otherwise
// the value stays as it is.
TEST(RunPasswords, OnlyTheMaskOfAServerDatabaseIsFilled) {
  RunFixture f;
  auto doc = f.load("fake_0", false);
  // A store of the test's own, separate from the per-user store.
  TCredentialStore store(f.dir + "own/credentials");
  TDXLComponent* out = doc->getCompByName("out");
  ASSERT_TRUE(out);
  struct Case {
    const char* what;
    std::string kind, password, stored, expected;
  } cases[] = {
      {"mask of a Firebird database", "Interbase", kPasswordMask, "real", "real"},
      {"a password the document still holds", "Interbase", "typed", "real", "typed"},
      {"an Access file needs none", "MS Access", kPasswordMask, "real", kPasswordMask},
      {"nothing known keeps the mask", "Interbase", kPasswordMask, "", kPasswordMask},
  };
  for (const Case& c : cases) {
    out->setInitByName("kind", c.kind);
    out->setInitByName("password", c.password);
    // Removes the entry left by the previous case. Its result is ignored because there may be
    // nothing to remove.
    store.forget("dbserver", f.dir + "run.fdb");
    // An empty `stored` means that no entry exists for the case. No program-wide default is set in
    // this test either.
    if (!c.stored.empty()) {
      ASSERT_TRUE(store.store("dbserver", f.dir + "run.fdb", c.stored));
    }
    // Applied here to the document itself, so each case's result can be read straight from `out`.
    fillRunPasswords(*doc, store);
    EXPECT_EQ(out->getInitStringByName("password"), c.expected) << c.what;
  }
}

// -- storing the location ---------------------------------------------------------------------

TEST(OutputLocation, FirebirdAndAccessPaths) {
  RunFixture f;
  auto doc = f.load("fake_0", false);
  TDXLComponent* out = doc->getCompByName("out");
  ASSERT_TRUE(out);
  TCredentialStore store(f.dir + "own/credentials");
  const std::string docFile = f.dir + "farm.vds";
  // The fields are the database path, host, user, password, interval and interval unit, in the
  // order the assertions below read them back.
  TOutputLocation fdb{f.dir + "run.fdb", "dbserver", "ops", "hush-9", 3, "month"};
  // The password goes into the store and the component gets only the mask. The document file and
  // the title given here become "cwsnam" and "title".
  ASSERT_TRUE(storeOutputLocation(*out, fdb, docFile, "farm", f.dir, store));
  EXPECT_EQ(out->getInitStringByName("kind"), "Interbase");
  EXPECT_EQ(out->getInitStringByName("hostname"), "dbserver");
  EXPECT_EQ(out->getInitStringByName("username"), "ops");
  EXPECT_EQ(out->getInitStringByName("password"), kPasswordMask);
  EXPECT_EQ(out->getInitIntByName("interval"), 3);
  EXPECT_EQ(out->getInitStringByName("intervalunit"), "month");
  EXPECT_EQ(out->getInitStringByName("cwsnam"), docFile);
  EXPECT_EQ(out->getInitStringByName("title"), "farm");
  EXPECT_EQ(store.find("dbserver", f.dir + "run.fdb").value_or("?"), "hush-9");
  // The password does not appear anywhere in the serialised document.
  EXPECT_EQ(doc->simulationToXML(true).find("hush-9"), std::string::npos);
  // The box shows the stored password again.
  EXPECT_EQ(passwordForBox(*out, store), "hush-9");

  // Back to an Access file: no host, the user as it was.
  TOutputLocation mdb{f.dir + "run.mdb", "dbserver", "other", "x", 1, "day"};
  // With the .mdb path the kind becomes MS Access and the host is cleared. The user keeps its
  // earlier value "ops" rather than taking "other".
  ASSERT_TRUE(storeOutputLocation(*out, mdb, docFile, "farm", f.dir, store));
  EXPECT_EQ(out->getInitStringByName("kind"), "MS Access");
  EXPECT_EQ(out->getInitStringByName("hostname"), "");
  EXPECT_EQ(out->getInitStringByName("username"), "ops");
  EXPECT_EQ(out->getInitStringByName("dbname"), f.dir + "run.mdb");

  // A bare name of a saved document in a writable folder goes beside the document.
  TOutputLocation bare{"results.mdb", "", "", "", 1, "day"};
  // The bare name goes beside docFile (f.dir + "farm.vds"), so the result is f.dir + "results.mdb"
  // and not a path inside the f.dir + "tmp/" folder passed in.
  ASSERT_TRUE(storeOutputLocation(*out, bare, docFile, "farm", f.dir + "tmp/", store));
  EXPECT_EQ(out->getInitStringByName("dbname"), f.dir + "results.mdb");
}

TEST(OutputLocation, APasswordThatCannotBeKeptIsReportedNotSaved) {
  RunFixture f;
  auto doc = f.load("fake_0", false);
  TDXLComponent* out = doc->getCompByName("out");
  // The store's folder is a file: nothing can be written there.
  std::ofstream(f.dir + "blocked") << "x";
  // A regular file named "blocked" sits where the store needs a folder.
  TCredentialStore store(f.dir + "blocked/verdane/credentials");
  TOutputLocation fdb{f.dir + "run.fdb", "dbserver", "ops", "hush-5", 1, "day"};
  // No document file is given here. The call reports failure, the component keeps the mask, and
  // the password is kept nowhere.
  EXPECT_FALSE(storeOutputLocation(*out, fdb, "", "farm", f.dir, store));
  EXPECT_EQ(out->getInitStringByName("password"), kPasswordMask);
  // The failed call also leaves no folder behind.
  EXPECT_FALSE(fs::exists(f.dir + "blocked/verdane"));
}

#ifdef VDN_FB_FIXTURES
// -- old databases ------------------------------------------------------------------------------

TEST(OutputDatabases, ALocalFirebirdOutputsDatabaseGoesOneOnAServerStays) {
  // Prepares the embedded database server before the documents and files are made.
  fbtest::prepareEmbedded();
  RunFixture f;
  auto doc = f.load("fake_0", false);
  TDXLComponent* out = doc->getCompByName("out");
  ASSERT_TRUE(out);
  const testdb::Database fixture = testdb::standardDatabase(1.0f);
  struct Case {
    const char* what;
    std::string host, file;
    bool outputs, deleted;
  } cases[] = {
      {"a local file", "localhost", "local.fdb", true, true},
      {"no host is this machine", "", "nohost.fdb", true, true},
      {"a server's database is never deleted", "dbserver", "remote.fdb", true, false},
      {"a Firebird-named file of another kind", "", "notes.fdb", false, false},
  };
  // deleteOutputDatabases removes a Firebird outputs database that is on this machine (host
  // "localhost" or empty). It keeps a database on another host, and it keeps a file that only has
  // an .fdb name.
  for (const Case& c : cases) {
    const std::string path = f.dir + c.file;
    // The outputs cases write a real database through an embedded connection. The other case
    // writes plain text under an .fdb name.
    if (c.outputs)
      testdb::writeFirebird(fixture, fbtest::embedded(path));
    else
      std::ofstream(path) << "not a database";
    out->setInitByName("dbname", path);
    out->setInitByName("hostname", c.host);
    // The result is the number of databases removed. With one output component, each case removes
    // 1 or 0.
    EXPECT_EQ(deleteOutputDatabases(*doc), c.deleted ? 1 : 0) << c.what;
    EXPECT_EQ(fs::exists(path), !c.deleted) << c.what;
  }
}
#endif

}  // namespace
}  // namespace vdn

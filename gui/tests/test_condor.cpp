// Cluster job files: submit files against hand-written ones, run scripts with the libraries
// substituted, the copies and run folders, "submit.cfg" written and read back, and the errors.
#include "gui/condor.h"
#include "gui/credentials.h"
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"
#include "gui/nvsession.h"
#include "gui/widgets/jobsettingsdlg.h"
#include "gui/widgets/pathdlg.h"

#include "core/dxlcomp.h"
#include "core/osinterface.h"
#include "core/proclist.h"
#include "guitestutil.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace vdn {
namespace {

using guitest::readFile;
using guitest::writeFile;

namespace fs = std::filesystem;
using Kind = TCondorHelper::TMessageKind;

// Replaces every occurrence; the search resumes after the inserted text, so a replacement that
// contains from is not scanned again. Example: "@D@/x" with "@D@" set to "/tmp/j" gives
// "/tmp/j/x".
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Full path of a fixture in the test data's "condor" folder.
std::string data(const std::string& name) { return std::string(VDN_TEST_DATA) + "/condor/" + name; }

// Points component libraries at the build's binary folder while the object lives and clears the
// setting afterwards, so no later test inherits it.
struct Libraries {
  Libraries() { TDXLComponent::setLibraryFolder(VDN_BIN_DIR); }
  ~Libraries() { TDXLComponent::setLibraryFolder(""); }
};

// One job: a document of the fixtures read as the main window reads it, a job folder, a
// working folder and the helper with its dialogs and boxes replaced.
struct Job {
  std::string dir;   // the documents' folder (no trailing "/")
  std::string D;     // job folder, with "/"
  std::string work;  // working folder, with "/"
  // Passed to createSimulation as its model list and left empty.
  TModelList noLibraries;
  TCWSimulation doc;
  TCondorHelper helper;
  // Every message the helper sends, in order and with its kind; tests compare them and count them
  // by kind.
  std::vector<std::pair<Kind, std::string>> messages;
  // Hooks called while the fake dialog runner holds a dialog: onSpecs edits the job settings,
  // onPaths edits the path grids and returns false to cancel.
  std::function<void(TfrmBatchSpecs&)> onSpecs = [](TfrmBatchSpecs&) {};
  std::function<bool(TfrmBatchPaths&)> onPaths = [](TfrmBatchPaths&) { return true; };
  bool specsShown = false, pathsShown = false;
  std::vector<std::string> questions;  // asked before a file of the job folder is replaced
  // The asker's reply to every question.
  bool answer = false;
  // Whether the settings dialog arrived marked multi-dimensional, read before onSpecs can change
  // anything.
  bool specsMultiDim = false;

  // Without ostraFromIni the job knows no Ostra libraries; with it they come from the program
  // folder's "condor.ini".
  explicit Job(const std::string& document, bool ostraFromIni = false) {
    dir = makePrivateTempSubfolder("condor-doc");
    // The trailing "/" is dropped because the fixtures and the tests put their own separator after
    // the document folder, as in dir + "/out/results.db".
    dir.pop_back();
    D = makePrivateTempSubfolder("condor-job");
    work = makePrivateTempSubfolder("condor-work");
    // The fixture's "@DIR@" markers become this test's document folder, so every path in the
    // document points into a private temporary folder.
    const std::string text =
        replaced(documentTextFromBytes(readFile(data(document))), "@DIR@", dir);
    EXPECT_TRUE(doc.createSimulation(text, &noLibraries, dir));
    // Each job gets its own empty shared folder, so the program folder supplies every file unless
    // a test puts one in the shared folder.
    const std::string shared = makePrivateTempSubfolder("condor-shared");
    helper.setProgramDir(VDN_BIN_DIR);
    helper.setSharedDir(shared);
    // An empty pair of Ostra lists keeps the build from taking them from condor.ini in the program
    // folder.
    if (!ostraFromIni) helper.setOstraLibraries({}, {});
    helper.setRequirements("(OpSys == \"LINUX\") && (Arch == \"X86_64\")\r\n");
    helper.setMessenger([this](Kind k, const std::string& t) { messages.emplace_back(k, t); });
    helper.setAsker([this](const std::string& q) {
      questions.push_back(q);
      return answer;
    });
    // Stands in for running each dialog modally: the settings dialog is accepted after onSpecs,
    // the path dialog accepted or rejected as onPaths says, and the dialog's result is returned to
    // the helper.
    helper.setDialogRunner([this](QDialog& dialog) {
      if (auto* specs = dynamic_cast<TfrmBatchSpecs*>(&dialog)) {
        specsShown = true;
        specsMultiDim = specs->SimIsMultiDimensional();
        onSpecs(*specs);
        specs->accept();
      } else if (auto* paths = dynamic_cast<TfrmBatchPaths*>(&dialog)) {
        pathsShown = true;
        if (onPaths(*paths))
          paths->accept();
        else
          paths->reject();
      }
      return dialog.result();
    });
  }
  // Builds job file F in the job folder with no parent widget; returns the helper's answer.
  bool build(const std::string& F) { return helper.buildSubmitFile(nullptr, doc, D + F, work); }
  // Golden files carry "@D@" for the job folder without its trailing "/" and "@DIR@" for the
  // document folder; both are filled in so the comparison is byte for byte.
  std::string golden(const std::string& name) const {
    std::string d = D;
    d.pop_back();
    return replaced(replaced(readFile(data(name)), "@D@", d), "@DIR@", dir);
  }
  int count(Kind k) const {
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [k](const auto& m) { return m.first == k; }));
  }
};

// Permission bits only, e.g. 0600; 0 when stat fails, so a missing file never matches an expected
// mode.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Rows of a grid as original -> substitute.
std::vector<std::pair<std::string, std::string>> rows(const QTableWidget* grid) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int r = 0; r < grid->rowCount(); ++r) {
    const auto text = [&](int c) {
      // A cell with no item reads as an empty string.
      return grid->item(r, c) ? grid->item(r, c)->text().toStdString() : std::string();
    };
    out.emplace_back(text(TfrmBatchPaths::colOriginal), text(TfrmBatchPaths::colSubstitute));
  }
  return out;
}

// One treatment gives one script, one run folder, copies of the programs and libraries, settings
// in both folders, and one message naming the saved file.
TEST(CondorJob, OneRunWithLogsAndStdout) {
  Libraries libs;
  Job job("plain.vds");
  std::vector<std::pair<std::string, std::string>> components, local;
  job.onPaths = [&](TfrmBatchPaths& dlg) {
    components = rows(dlg.pathsGrid());
    local = rows(dlg.extraGrid());
    return true;
  };
  ASSERT_TRUE(job.build("plain.condor"));
  EXPECT_TRUE(job.specsShown);
  EXPECT_FALSE(job.specsMultiDim);
  // Library names written with ".dll" get ".so" substitutes; the database's substitute is its bare
  // file name.
  EXPECT_EQ(components, (std::vector<std::pair<std::string, std::string>>{
                            {"Horolan.dll", "Horolan.so"},
                            {"sequencer.dll", "sequencer.so"},
                            {"output.dll", "output.so"},
                            {job.dir + "/out/results.db", "results.db"}}));
  // The files beside the programs, last found first.
  EXPECT_EQ(local, (std::vector<std::pair<std::string, std::string>>{
                       {"tlwrapper.so", "tlwrapper.so"}, {"prot.so", "prot.so"}}));

  EXPECT_EQ(readFile(job.D + "plain.condor"), job.golden("one_run.condor"));
  // One script, with the bare library names.
  const std::string script = readFile(job.D + "plain.condor_0.sdml");
  // The script carries the substitutes but keeps the database's full path, since that row's change
  // flag is off by default.
  EXPECT_NE(script.find("\"Horolan.so\""), std::string::npos) << script;
  EXPECT_NE(script.find("\"output.so\""), std::string::npos);
  EXPECT_EQ(script.find(".dll"), std::string::npos);
  EXPECT_NE(script.find(job.dir + "/out/results.db"), std::string::npos);  // not substituted
  // Scripts are readable and writable by the owner alone, and with one run there is neither a
  // second script nor run_1.
  EXPECT_EQ(modeOf(job.D + "plain.condor_0.sdml"), 0600u);
  EXPECT_FALSE(fs::exists(job.D + "plain.condor_1.sdml"));
  EXPECT_TRUE(fs::is_directory(job.D + "run_0/logs"));
  EXPECT_FALSE(fs::exists(job.D + "run_1"));
  // The engine, the runner and the libraries, byte for byte from the program folder.
  for (const char* f :
       {"prot.so", "tlwrapper.so", "vdncmd32", "Horolan.so", "sequencer.so", "output.so"})
    EXPECT_EQ(readFile(job.D + f), readFile(std::string(VDN_BIN_DIR) + "/" + f)) << f;
  // The owner-execute bit (0100) must survive the copy of the command program.
  EXPECT_TRUE(modeOf(job.D + "vdncmd32") & 0100);
  // The settings, in the job folder and the working folder.
  EXPECT_EQ(readFile(job.D + "submit.cfg"), job.golden("one_run.cfg"));
  EXPECT_EQ(readFile(job.work + "submit.cfg"), job.golden("one_run.cfg"));
  ASSERT_EQ(job.messages.size(), 1u);
  EXPECT_EQ(job.messages[0],
            std::make_pair(Kind::Information,
                           "Your Condor file has been saved as:\r\n" + job.D + "plain.condor"));
  // The build leaves the document's process list empty.
  EXPECT_EQ(job.doc.ProcessList().count(), 0);
  EXPECT_EQ(job.helper.Requirements(), "(OpSys == \"LINUX\") && (Arch == \"X86_64\")\r\n");
}

// A multi-dimensional simulation with four treatments and the full analysis chosen gives one
// script and one run folder per treatment.
TEST(CondorJob, FourRunsWithLogsOff) {
  Libraries libs;
  Job job("four.vds");
  job.helper.setRequirements("(OpSys == \"LINUX\")");
  job.onSpecs = [](TfrmBatchSpecs& s) {
    EXPECT_TRUE(s.analysisBox()->isEnabled());
    EXPECT_FALSE(s.RunAnalysis());  // the stored choice, over the multi-dimensional default
    s.setRunAnalysis(true);
    s.setUseLogFile(false);
    s.setLogStdOut(false);
  };
  ASSERT_TRUE(job.build("four.condor"));
  EXPECT_TRUE(job.specsMultiDim);
  EXPECT_TRUE(job.helper.RunAnalysis());
  EXPECT_EQ(readFile(job.D + "four.condor"), job.golden("four_runs.condor"));
  for (int i = 0; i < 4; ++i) {
    const std::string script = readFile(job.D + "four.condor_" + std::to_string(i) + ".sdml");
    // Each script holds its own treatment's interval.
    const std::regex interval("<init name=\"interval\" kind=\"integer4\">\\s*<val>" +
                              std::to_string(i + 1) + "</val>");
    // \s* lets the value sit on the next line; treatment i carries interval i + 1, and its run
    // folder gets "logs" even with both log settings off.
    EXPECT_TRUE(std::regex_search(script, interval)) << i << script;
    EXPECT_TRUE(fs::is_directory(job.D + "run_" + std::to_string(i) + "/logs"));
  }
  EXPECT_FALSE(fs::exists(job.D + "four.condor_4.sdml"));
}

TEST(CondorJob, WithoutTheFullAnalysisOneScript) {
  Libraries libs;
  Job job("four.vds");
  // The dialog's choice overrides the helper's stored one: with the full analysis off the four
  // treatments give one script and a submit file that queues one job.
  job.helper.setRunAnalysis(true);
  job.onSpecs = [](TfrmBatchSpecs& s) { s.setRunAnalysis(false); };
  ASSERT_TRUE(job.build("base.condor"));
  EXPECT_TRUE(fs::exists(job.D + "base.condor_0.sdml"));
  EXPECT_FALSE(fs::exists(job.D + "base.condor_1.sdml"));
  EXPECT_NE(readFile(job.D + "base.condor").find("Queue 1\r\n"), std::string::npos);
}

TEST(CondorJob, ASecondBuildRestoresTheSettings) {
  Libraries libs;
  Job job("plain.vds");
  // First build: the database goes by its bare name; the wrapper library is not sent.
  job.onPaths = [](TfrmBatchPaths& dlg) {
    QTableWidget* g = dlg.pathsGrid();
    EXPECT_EQ(g->item(3, TfrmBatchPaths::colSubstitute)->text(), "results.db");
    // Turning on row 3's change flag puts "results.db" in the script in place of the full path;
    // turning off submit for extra row 0 keeps tlwrapper.so out of the submit file.
    dlg.toggleFlag(g, 3, TfrmBatchPaths::colChange);
    dlg.toggleFlag(dlg.extraGrid(), 0, TfrmBatchPaths::colSubmit);  // tlwrapper.so
    return true;
  };
  ASSERT_TRUE(job.build("job.condor"));
  EXPECT_EQ(readFile(job.D + "job.condor_0.sdml").find(job.dir + "/out/results.db"),
            std::string::npos);
  EXPECT_NE(readFile(job.D + "job.condor_0.sdml").find(">results.db<"), std::string::npos);
  EXPECT_EQ(readFile(job.D + "job.condor").find("tlwrapper.so"), std::string::npos);

  // Second build in the same folder, confirmed as it comes: the same choices.
  std::string changeFlag, wrapperSubmit;
  job.onPaths = [&](TfrmBatchPaths& dlg) {
    changeFlag = dlg.pathsGrid()
                     ->item(3, TfrmBatchPaths::colChange)
                     ->data(Qt::UserRole)
                     .toString()
                     .toStdString();
    wrapperSubmit = dlg.extraGrid()
                        ->item(0, TfrmBatchPaths::colSubmit)
                        ->data(Qt::UserRole)
                        .toString()
                        .toStdString();
    return true;
  };
  // The second build reads submit.cfg back: the flags arrive in each cell's UserRole data as "-1"
  // for on and "0" for off, and the file is rewritten unchanged.
  job.messages.clear();
  const std::string firstCfg = readFile(job.D + "submit.cfg");
  ASSERT_TRUE(job.build("job.condor"));
  EXPECT_EQ(changeFlag, "-1");
  EXPECT_EQ(wrapperSubmit, "0");
  EXPECT_EQ(readFile(job.D + "submit.cfg"), firstCfg);
  EXPECT_NE(readFile(job.D + "job.condor_0.sdml").find(">results.db<"), std::string::npos);
  EXPECT_EQ(job.count(Kind::Warning), 0);

  // A hand-edited file: a short line changes only its fields, an injected name is refused.
  writeFile(job.D + "submit.cfg",
            "output.dll\tout2.so\r\n"
            "sequencer.dll\t../../etc/passwd\t-1\t-1\t-1\t-1\r\n"
            "HOROLAN.DLL\tclock.so\tTrue\tFalse\r\n"
            "nothing.dll\tx.so\t-1\t-1\t-1\t-1\r\n");
  std::vector<std::pair<std::string, std::string>> seen;
  std::string horolanCopy;
  job.onPaths = [&](TfrmBatchPaths& dlg) {
    seen = rows(dlg.pathsGrid());
    horolanCopy = dlg.pathsGrid()
                      ->item(0, TfrmBatchPaths::colCopy)
                      ->data(Qt::UserRole)
                      .toString()
                      .toStdString();
    return false;  // cancelled: nothing more is written
  };
  job.messages.clear();
  // Cancelling the path dialog still makes build report true, but nothing is copied, so out2.so
  // never appears.
  EXPECT_TRUE(job.build("job.condor"));
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].second, "clock.so");
  EXPECT_EQ(horolanCopy, "0");
  // The refused line leaves sequencer.dll with its derived substitute.
  EXPECT_EQ(seen[1].second, "sequencer.so");
  EXPECT_EQ(seen[2].second, "out2.so");
  ASSERT_EQ(job.count(Kind::Warning), 1);
  EXPECT_EQ(
      job.messages[0].second,
      "Line 2 of " + job.D + "submit.cfg were ignored: their substitute is not a bare file name.");
  EXPECT_FALSE(fs::exists(job.D + "out2.so"));
}

TEST(CondorJob, ThePathDialogRefusesASubstituteOutsideTheJobFolder) {
  Libraries libs;
  Job job("plain.vds");
  int refusals = 0;
  job.onPaths = [&](TfrmBatchPaths& dlg) {
    QTableWidget* g = dlg.pathsGrid();
    // Each name is tried in turn: accept() refuses it, keeps the dialog open and sends one
    // warning, counted in refusals.
    for (const char* bad : {"../x.so", "sub/x.so", "a,b.so", "..", "x\nQueue 9.so"}) {
      g->item(1, TfrmBatchPaths::colSubstitute)->setText(bad);
      dlg.accept();
      EXPECT_NE(dlg.result(), QDialog::Accepted) << bad;
      ++refusals;
    }
    g->item(1, TfrmBatchPaths::colSubstitute)->setText("seq.so");
    return true;
  };
  ASSERT_TRUE(job.build("job.condor"));
  EXPECT_EQ(job.count(Kind::Warning), refusals);
  // Warnings count rows from 1, so grid row 1 is "Row 2".
  EXPECT_EQ(
      job.messages[0].second,
      "Row 2 of \"Simulation components\": the substitute \"../x.so\" must be a bare file name "
      "(no folder, \"..\", comma or control character).");
  // The accepted substitute names the copy: sequencer.so lands as seq.so, and the submit file
  // lists it as "../seq.so" followed by a line continuation.
  EXPECT_EQ(readFile(job.D + "seq.so"), readFile(std::string(VDN_BIN_DIR) + "/sequencer.so"));
  EXPECT_FALSE(fs::exists(job.D + "../x.so"));
  EXPECT_NE(readFile(job.D + "job.condor").find("../seq.so, \\\r\n"), std::string::npos);
}

TEST(CondorJob, AMissingProgramFileGivesOneWarning) {
  Libraries libs;
  Job job("plain.vds");
  // A program folder with every file but tlwrapper.so: the build goes on, warns once, and still
  // writes the other copies and the job file.
  const std::string prog = makePrivateTempSubfolder("condor-prog");
  for (const char* f : {"prot.so", "vdncmd32", "Horolan.so", "sequencer.so", "output.so"})
    fs::copy_file(std::string(VDN_BIN_DIR) + "/" + f, prog + f);
  job.helper.setProgramDir(prog);
  ASSERT_TRUE(job.build("job.condor"));
  ASSERT_EQ(job.count(Kind::Warning), 1);
  EXPECT_EQ(job.messages[0].second, "Cannot copy file " + prog + "tlwrapper.so");
  EXPECT_FALSE(fs::exists(job.D + "tlwrapper.so"));
  EXPECT_TRUE(fs::exists(job.D + "prot.so"));
  EXPECT_TRUE(fs::exists(job.D + "job.condor"));
}

TEST(CondorJob, TheSharedFolderComesFirst) {
  Libraries libs;
  Job job("plain.vds");
  // A file in the shared folder wins over the program folder's; files absent from it still come
  // from the program folder.
  const std::string shared = makePrivateTempSubfolder("condor-shared2");
  writeFile(shared + "prot.so", "shared engine");
  job.helper.setSharedDir(shared);
  ASSERT_TRUE(job.build("job.condor"));
  EXPECT_EQ(readFile(job.D + "prot.so"), "shared engine");
  EXPECT_EQ(readFile(job.D + "tlwrapper.so"), readFile(std::string(VDN_BIN_DIR) + "/tlwrapper.so"));
}

TEST(CondorJob, AnUnwritableJobFolderFailsAfterCleanup) {
  Libraries libs;
  Job job("plain.vds");
  // A plain file stands where the job folder should be, so the first copy, prot.so, fails.
  writeFile(job.D + "blocker", "a file where the folder should be");
  try {
    job.helper.buildSubmitFile(nullptr, job.doc, job.D + "blocker/job.condor", job.work);
    ADD_FAILURE() << "no error";
  } catch (const TCondorError& e) {
    const std::string what = e.what();
    // rfind at position 0 checks that the message starts with this text; the system's reason
    // follows it.
    EXPECT_EQ(what.rfind("Cannot copy file " + std::string(VDN_BIN_DIR) + "/prot.so to " + job.D +
                             "blocker/prot.so: ",
                         0),
              0u)
        << what;
  }
  // After the failure nothing is left behind: no processes in the document, no submit.cfg in the
  // working folder, and the blocking file unchanged.
  EXPECT_EQ(job.doc.ProcessList().count(), 0);
  EXPECT_FALSE(fs::exists(job.work + "submit.cfg"));
  EXPECT_EQ(readFile(job.D + "blocker"), "a file where the folder should be");
}

TEST(CondorJob, CancelAndScriptsWithoutPathsWriteNothing) {
  Libraries libs;
  {
    Job job("plain.vds");
    // Rejecting the first dialog ends the build with false, an empty job folder and no message.
    job.helper.setDialogRunner([](QDialog& d) {
      d.reject();
      return d.result();
    });
    EXPECT_FALSE(job.build("job.condor"));
    EXPECT_TRUE(fs::is_empty(job.D));
    EXPECT_TRUE(job.messages.empty());
  }
  {
    Job job("plain.vds");
    // A simulation with no components names no file, so the path dialog never appears and one
    // Information message says why nothing was written.
    TCWSimulation empty;
    empty.setName("empty");
    EXPECT_FALSE(job.helper.buildSubmitFile(nullptr, empty, job.D + "job.condor", job.work));
    EXPECT_FALSE(job.pathsShown);
    EXPECT_TRUE(fs::is_empty(job.D));
    ASSERT_EQ(job.messages.size(), 1u);
    EXPECT_EQ(
        job.messages[0],
        std::make_pair(Kind::Information,
                       std::string("The simulation scripts name no file or library, so no job "
                                   "files were written.")));
  }
}

// The local database password is left out of the script while the remote server's stays; the
// script is owner-only, one warning asks the user to keep the folder private, and the document
// keeps both.
TEST(CondorJob, OnlyARemoteDatabaseKeepsItsPasswordInTheScripts) {
  Libraries libs;
  Job job("secrets.vds");
  ASSERT_TRUE(job.build("job.condor"));
  const std::string script = readFile(job.D + "job.condor_0.sdml");
  EXPECT_EQ(script.find("hush-local"), std::string::npos);
  EXPECT_NE(script.find("s3cret-remote"), std::string::npos);
  EXPECT_EQ(modeOf(job.D + "job.condor_0.sdml"), 0600u);
  ASSERT_EQ(job.count(Kind::Warning), 1);
  EXPECT_EQ(job.messages[0].second,
            "The job scripts hold the database password of the output component server, which "
            "writes to a database server. Keep the job folder private.");
  // The document keeps both.
  EXPECT_EQ(job.doc.getCompByName("out")->getInitStringByName("password"), "hush-local");
}

// The user's password store in a folder of the test's own, for the life of the object.
struct PrivateStore {
  // Default member initializers run before the constructor body, so old and had capture the
  // variable as it was; had tells an unset variable from an empty one, so the destructor restores
  // it exactly.
  std::string old = TOSInterface::getEnvVariable("XDG_CONFIG_HOME");
  bool had = ::getenv("XDG_CONFIG_HOME") != nullptr;
  PrivateStore() {
    ::setenv("XDG_CONFIG_HOME", (makePrivateTempSubfolder("condor-config")).c_str(), 1);
    // The program database password is cleared on entry and exit so no case sees another case's
    // fallback.
    setProgramDatabasePassword("");
  }
  ~PrivateStore() {
    setProgramDatabasePassword("");
    if (had)
      ::setenv("XDG_CONFIG_HOME", old.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }
};

// A masked remote password becomes the user's stored one in the first case and the program's
// default in the second; with neither, the mask stays and no warning is given.
TEST(CondorJob, AMaskedRemotePasswordReachesOnlyTheJobScripts) {
  struct Case {
    const char* what;
    const char* stored;    // in the user's store ("" none)
    const char* fallback;  // the settings' default
    const char* inScript;  // what the job's script carries
  } cases[] = {
      {"stored password", "from-store", "", "from-store"},
      {"settings' default", "", "from-settings", "from-settings"},
      {"nothing known: the mask stays", "", "", kPasswordMask},
  };
  for (const Case& c : cases) {
    Libraries libs;
    PrivateStore config;
    Job job("secrets.vds");
    TDXLComponent* server = job.doc.getCompByName("server");
    ASSERT_NE(server, nullptr);
    server->setInitByName("password", std::string(kPasswordMask));
    if (*c.stored) {
      ASSERT_TRUE(
          TCredentialStore::forUser().store("db.example.org", "/srv/firebird/farm.fdb", c.stored));
    }
    setProgramDatabasePassword(c.fallback);
    // Read before the build, so the check below shows the build wrote nothing to the store.
    const std::string storeBefore = readFile(TCredentialStore::forUser().file());
    ASSERT_TRUE(job.build("job.condor")) << c.what;
    const std::string script = readFile(job.D + "job.condor_0.sdml");
    EXPECT_NE(script.find(std::string("<val>") + c.inScript + "</val>"), std::string::npos)
        << c.what;
    if (std::string(c.inScript) != kPasswordMask) {
      EXPECT_EQ(script.find(kPasswordMask), std::string::npos) << c.what;
      // The scripts hold a real password: private, and the user is told.
      EXPECT_EQ(modeOf(job.D + "job.condor_0.sdml"), 0600u) << c.what;
      EXPECT_EQ(job.count(Kind::Warning), 1) << c.what;
    } else {
      EXPECT_EQ(job.count(Kind::Warning), 0) << c.what;
    }
    // Files the user keeps hold no password: the document, the store as it was, the settings.
    EXPECT_EQ(server->getInitStringByName("password"), kPasswordMask) << c.what;
    EXPECT_EQ(readFile(TCredentialStore::forUser().file()), storeBefore) << c.what;
    // Both real passwords start with "from-", so the absence of that text shows neither reached
    // the settings or the submit file.
    for (const char* kept : {"submit.cfg", "job.condor"}) {
      const std::string text = readFile(job.D + kept);
      EXPECT_EQ(text.find("from-"), std::string::npos) << c.what << " " << kept;
    }
    EXPECT_EQ(readFile(job.work + "submit.cfg").find("from-"), std::string::npos) << c.what;
  }
}

TEST(CondorJob, OstraModulesBringTheirSupportLibraries) {
  Libraries libs;
  // true: the Ostra lists come from condor.ini in the program folder.
  Job job("plain.vds", true);
  // The output library stands in for an Ostra module here; two support files lie beside it.
  const std::string prog = makePrivateTempSubfolder("condor-ostra");
  for (const char* f :
       {"prot.so", "tlwrapper.so", "vdncmd32", "Horolan.so", "sequencer.so", "output.so"})
    fs::copy_file(std::string(VDN_BIN_DIR) + "/" + f, prog + f);
  writeFile(prog + "Support_A.so", "a");
  writeFile(prog + "support_c.so", "c");
  job.helper.setProgramDir(prog);
  // Module names match output.so regardless of case; the support list is split at commas with the
  // spaces trimmed.
  writeFile(prog + "condor.ini",
            "; names of this test\n[ostra]\nmodules = plant.so, OUTPUT.so\n"
            "support = Support_A.so, support_b.so , support_c.so\n");
  std::vector<std::pair<std::string, std::string>> local;
  job.onPaths = [&](TfrmBatchPaths& dlg) {
    local = rows(dlg.extraGrid());
    return true;
  };
  ASSERT_TRUE(job.build("job.condor"));
  // Support files follow the engine files, in reverse of the ini's order; support_b.so, absent
  // from the program folder, gets no row, and Support_A.so gets a lower-case substitute.
  EXPECT_EQ(local, (std::vector<std::pair<std::string, std::string>>{
                       {"tlwrapper.so", "tlwrapper.so"},
                       {"prot.so", "prot.so"},
                       {prog + "support_c.so", "support_c.so"},
                       {prog + "Support_A.so", "support_a.so"}}));
  EXPECT_EQ(readFile(job.D + "support_a.so"), "a");
  EXPECT_NE(readFile(job.D + "job.condor").find("../support_c.so, \\\r\n../support_a.so, \\\r\n"),
            std::string::npos);
}

// -- the pieces ---------------------------------------------------------------------------------

TEST(CondorPieces, JobFilesAreWrittenWholeThroughARenameAndNeverThroughALink) {
  // writeJobFile writes the whole file and sets its mode, even on an existing file; a symbolic
  // link as destination is refused with an error naming it, leaving link and target as they were.
  const std::string D = makePrivateTempSubfolder("condor-write");
  const std::string elsewhere = makePrivateTempSubfolder("condor-elsewhere") + "notes.txt";
  writeFile(elsewhere, "the user's notes");
  fs::create_symlink(elsewhere, D + "linked.sdml");
  writeFile(D + "old.sdml", "old text");
  ::chmod((D + "old.sdml").c_str(), 0644);
  struct Case {
    std::string name;
    bool refused;
    std::string text;  // what the file holds afterwards
  } const cases[] = {
      {"new.sdml", false, "new text"},
      {"old.sdml", false, "new text"},
      {"linked.sdml", true, ""},
  };
  for (const Case& c : cases) {
    try {
      TCondorHelper::writeJobFile(D + c.name, "new text", 0600);
      EXPECT_FALSE(c.refused) << c.name;
    } catch (const TCondorError& e) {
      EXPECT_TRUE(c.refused) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
    }
    if (!c.refused) {
      EXPECT_EQ(readFile(D + c.name), c.text) << c.name;
      EXPECT_EQ(modeOf(D + c.name), 0600u) << c.name;  // the mode is set also on an old file
    }
  }
  EXPECT_EQ(readFile(elsewhere), "the user's notes");
  EXPECT_TRUE(fs::is_symlink(D + "linked.sdml"));
  // Copies the same way: through a link refused, the source's mode kept.
  writeFile(D + "src.so", "library bytes");
  ::chmod((D + "src.so").c_str(), 0755);
  // copyJobFile refuses a link too, and the copy keeps the source's mode, 0755 here.
  EXPECT_THROW(TCondorHelper::copyJobFile(D + "src.so", D + "linked.sdml"), TCondorError);
  EXPECT_EQ(readFile(elsewhere), "the user's notes");
  TCondorHelper::copyJobFile(D + "src.so", D + "copy.so");
  EXPECT_EQ(readFile(D + "copy.so"), "library bytes");
  EXPECT_EQ(modeOf(D + "copy.so"), 0755u);
  // A write that cannot finish leaves the old file and no temporary file beside it.
  const std::string full = D + "full/";
  fs::create_directory(full);
  writeFile(full + "job.sdml", "the old job");
  ::chmod(full.c_str(), 0500);
  // With the folder read-only the write cannot finish and the old file survives; root ignores
  // these permissions, so the check runs only for other users.
  if (::geteuid() != 0) {
    EXPECT_THROW(TCondorHelper::writeJobFile(full + "job.sdml", "a new job", 0600), TCondorError);
    EXPECT_EQ(readFile(full + "job.sdml"), "the old job");
  }
  ::chmod(full.c_str(), 0700);
  // Write permission comes back first so the folder can be removed later; then any job-folder
  // entry whose name starts with "." counts as a leftover temporary file.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(D)) entries += e.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0) << "a temporary file stayed behind";
}

TEST(CondorJob, AFileOfTheJobFolderIsReplacedOnlyWhenTheUserSaysSo) {
  Libraries libs;
  // Run once declining and once accepting: the second build finds a copied library that differs
  // from the program's and asks before replacing it.
  for (const bool yes : {false, true}) {
    Job job("plain.vds");
    job.answer = yes;
    // A support file of another name than the job's own, already in the folder, different.
    ASSERT_TRUE(job.build("job.condor"));
    std::vector<std::string> copied;
    for (const auto& e : fs::directory_iterator(job.D))
      if (e.path().extension() == ".so" && e.path().filename() != "prot.so" &&
          e.path().filename() != "tlwrapper.so")
        copied.push_back(e.path().filename().string());
    // GTEST_SKIP leaves the whole test, so neither answer is checked when no such library was
    // copied.
    if (copied.empty()) GTEST_SKIP() << "the fixture copies no support library";
    const std::string file = job.D + copied.front();
    writeFile(file, "the user's own build");
    ASSERT_TRUE(job.build("job.condor"));
    ASSERT_FALSE(job.questions.empty());
    EXPECT_NE(job.questions.back().find(copied.front()), std::string::npos);
    // The user's file survives exactly when the answer was no.
    EXPECT_EQ(readFile(file) == "the user's own build", !yes);
  }
}

// Refused: empty, "." or "..", or any name with a slash, backslash, comma, "..", control
// character, "<" or "&"; spaces and UTF-8 letters are allowed.
TEST(CondorPieces, BareFileNames) {
  struct Case {
    const char* name;
    bool bare;
  } cases[] = {{"output.so", true},
               {"Weather 2001.met", true},
               {"", false},
               {".", false},
               {"..", false},
               {"../x", false},
               {"a/b", false},
               {"a\\b", false},
               {"a,b", false},
               {"a..b", false},
               {"x\ty", false},
               {"x\ry", false},
               {"a<b", false},
               {"a&b", false},
               {"caf\xC3\xA9.txt", true}};
  for (const Case& c : cases) EXPECT_EQ(TCondorHelper::isBareFileName(c.name), c.bare) << c.name;
}

// A ".dll" or ".so" path gives its file name ending in ".so"; other files give "", and so does an
// upper-case ".DLL".
TEST(CondorPieces, LibrarySubstitutes) {
  struct Case {
    const char* original;
    const char* substitute;
  } cases[] = {{"C:\\Program Files\\Verdane\\output.dll", "output.so"},
               {"Horolan.dll", "Horolan.so"},
               {"/opt/verdane/weather.so", "weather.so"},
               {"C:\\data\\farm.met", ""},
               {"OUTPUT.DLL", ""}};
  for (const Case& c : cases)
    EXPECT_EQ(TCondorHelper::librarySubstitute(c.original), c.substitute) << c.original;
}

TEST(CondorPieces, SettingsLines) {
  // A line is the original, the substitute and four flags (substitute, copy, submit, show) as "-1"
  // for on and "0" for off, ending in CRLF; a fresh entry has only show on.
  TPathList paths(3);
  paths[0].original = "C:\\Farm\\Weather.met";
  paths[0].substitute = "Weather.met";
  paths[1].original = "/data/soil.txt";
  paths[1].substitute = "soil.txt";
  paths[2].original = "x.so";
  paths[2].substitute = "x.so";
  paths[2].doSubmit = true;
  const std::string text = TCondorHelper::settingsText(paths);
  EXPECT_EQ(text,
            "C:\\Farm\\Weather.met\tWeather.met\t0\t0\t0\t-1\r\n"
            "/data/soil.txt\tsoil.txt\t0\t0\t0\t-1\r\n"
            "x.so\tx.so\t0\t0\t-1\t-1\r\n");
  const std::vector<int> refused = TCondorHelper::applySettings(
      "c:\\farm\\weather.met\tw.met\t-1\t1\t0\t0\tignored\n"  // case, more than six fields
      "/data/soil.txt\n"                                      // the original alone: nothing
      "/data/soil.txt\tsoil2.txt\tyes\t2\n"                   // an unreadable flag stays
      "x.so\tsub/x.so\t0\t0\t0\t-1\n"                         // unused: allowed
      "x.so\t..\\x.so\t0\t0\t-1\t-1\n"                        // used and not bare: refused
      "\tlost\t-1\n",
      paths);
  // Refused lines come back as numbers counted from 1.
  EXPECT_EQ(refused, std::vector<int>{5});
  EXPECT_EQ(paths[0].substitute, "w.met");
  EXPECT_TRUE(paths[0].doSubstitute);
  EXPECT_TRUE(paths[0].doCopy);
  EXPECT_FALSE(paths[0].doSubmit);
  EXPECT_FALSE(paths[0].show);
  EXPECT_EQ(paths[1].substitute, "soil2.txt");
  EXPECT_FALSE(paths[1].doSubstitute);
  EXPECT_TRUE(paths[1].doCopy);
  EXPECT_TRUE(paths[1].show);
  EXPECT_EQ(paths[2].substitute, "sub/x.so");
  EXPECT_FALSE(paths[2].doSubmit);
}

TEST(CondorPieces, TheSettingsKeepARequirementOfSeveralLines) {
  const std::string work = makePrivateTempSubfolder("condor-session");
  // storeCondorSettings joins the CRLF lines with a space and drops the last break; the dialog
  // turns that one line back into a CRLF-terminated requirement.
  TNVSession session("verdane.ini", work);
  TCondorHelper helper;
  helper.setRequirements("(OpSys == \"LINUX\")\r\n&& (Memory > 1024)\r\n");
  helper.setRunAnalysis(false);
  storeCondorSettings(helper, session);
  EXPECT_EQ(session.CondorRequirements(), "(OpSys == \"LINUX\") && (Memory > 1024)");
  EXPECT_FALSE(session.CondorRunAnalysis());
  // Into the dialog and out again, as the next build reads it.
  TfrmBatchSpecs dlg;
  dlg.setRequirements(QString::fromStdString(session.CondorRequirements()));
  EXPECT_EQ(dlg.Requirements().toStdString(), "(OpSys == \"LINUX\") && (Memory > 1024)\r\n");
}

TEST(CondorPieces, SettingsDialog) {
  TfrmBatchSpecs dlg;
  EXPECT_EQ(dlg.windowTitle(), "Details for Condor job");
  EXPECT_EQ(dlg.Universe(), "vanilla");
  EXPECT_TRUE(dlg.UseLogFile());
  EXPECT_TRUE(dlg.LogStdOut());
  // The analysis box is enabled only for a multi-dimensional simulation, and its default follows:
  // off for one treatment, on for several.
  dlg.setSimIsMultiDimensional(false);
  EXPECT_FALSE(dlg.analysisBox()->isEnabled());
  EXPECT_FALSE(dlg.RunAnalysis());
  dlg.setSimIsMultiDimensional(true);
  EXPECT_TRUE(dlg.analysisBox()->isEnabled());
  EXPECT_TRUE(dlg.RunAnalysis());
  // The memo shows the lines with bare newlines and no final break, Requirements() gives each line
  // back with CRLF, and an empty requirement stays empty.
  dlg.setRequirements("A == 1\r\nB == 2\r\n");
  EXPECT_EQ(dlg.requirementsMemo()->toPlainText(), "A == 1\nB == 2");
  EXPECT_EQ(dlg.Requirements(), "A == 1\r\nB == 2\r\n");
  dlg.setRequirements("");
  EXPECT_EQ(dlg.Requirements(), "");
}

}  // namespace
}  // namespace vdn

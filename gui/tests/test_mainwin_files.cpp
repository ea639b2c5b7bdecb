// The main window's file commands on documents from and for other machines (import, export,
// View SDML, Statistics), what a finished run list opens, and report browsers as child windows.
#include "gui/mainfrm.h"

#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "farmsystem/greport.h"
#include "farmsystem/widgets/dlgfsimport.h"
#include "gui/browsersettings.h"
#include "gui/cwsim.h"
#include "gui/dlgnewmodel.h"
#include "gui/dlgsdml.h"
#include "gui/nvsession.h"
#include "gui/simform.h"
#include "gui/startup.h"
#include "gui/widgets/pathdlg.h"
#include "reports/widgets/browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so "\r\n" line ends come back unchanged; a file that cannot
// be opened gives an empty string rather than an error.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Creates any missing parent folders first, so a test can write into nested paths such as "from/"
// or "docs/sub/" in one call; the file is truncated and written in binary mode, keeping line ends
// exactly as given.
void writeText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Returns only the permission bits (masked with 0777) of the path, e.g. 0600 for a file that only
// its owner can read and write; a path that stat cannot reach gives 0.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The one-run document with its files in `dir` (its two outputs databases are there).
std::string singleDocumentText(const std::string& dir) {
  // Every "@DIR@/" in the shared one-run document is replaced by `dir`, so `dir` must end with a
  // separator: dir "/tmp/x/" turns "@DIR@/first.db" into "/tmp/x/first.db".
  std::string text = readText(std::string(VDN_TEST_DATA) + "/simrun_single.vds");
  // Each database is created empty only when missing, so contents a caller wrote before this call
  // are kept, while the files the document names still exist on disk.
  for (const char* db : {"first.db", "second.db"})
    if (!fs::exists(dir + db)) {
      fs::create_directories(dir);
      std::ofstream(dir + db) << "";
    }
  return std::regex_replace(text, std::regex("@DIR@/"), dir);
}

// One main window with its own registry, session and temporary folder; the message, question and
// dialog hooks record what the window says, asks and shows, and answer from `answer` and
// `onDialog` instead of blocking on the screen.
struct Program {
  // Members are initialised in declaration order and the registry and session below take their
  // paths from `dir`, so this field must stay first.
  std::string dir = makePrivateTempSubfolder("mainfiles");
  TModelRegistry registry{kProductKey, nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  // `said` collects messages, `asked` collects questions, and `dialogs` collects the class name of
  // each dialog run through the window, in order.
  QStringList said, asked, dialogs;
  // Returned to every question; tests flip it between commands to steer yes/no branches.
  bool answer = true;
  // By default every dialog counts as accepted; tests replace this to read or fill in a dialog's
  // fields before deciding.
  std::function<bool(QDialog&)> onDialog = [](QDialog&) { return true; };
  // Held by pointer so the constructor can build the window after the output model is registered,
  // and the destructor can drop it before the folder it uses is removed.
  std::unique_ptr<TMainForm> window;

  Program() {
    // Messages sent to the global sink are swallowed for this object's lifetime; the destructor
    // sets the sink back to null.
    setMessageSink([](TMessageKind, const std::string&) {});
    // Libraries are looked up in the build's binary folder; the destructor resets this to empty so
    // a later test starts without it.
    TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
    session.setAddManager(false);
    session.setAddOutput(false);
    // A single model, "Output" in palette "Standard", is registered under the local library path;
    // the import tests expect a document's "output.dll" to be matched to exactly this path.
    TModelInfo output;
    output.Palette = "Standard";
    output.Name = "Output";
    output.Path = std::string(VDN_BIN_DIR) + "/output.so";
    registry.registerModel(output);
    // No command-line files are passed, so the window opens no document on its own.
    window = std::make_unique<TMainForm>(session, registry, QStringList{});
    window->setMessage([this](const QString& s) { said << s; });
    // Every question is recorded and answered with the current `answer`, so no question box waits
    // for a user.
    window->setAsker([this](const QString& s) {
      asked << s;
      return answer;
    });
    // The class name is recorded before `onDialog` decides; its bool result stands for the dialog
    // being accepted or cancelled.
    window->setDialogRunner([this](QDialog& d) {
      dialogs << d.metaObject()->className();
      return onDialog(d);
    });
    window->show();
  }
  // Every child window is marked to be deleted on close and every simulation form gets an asker
  // returning a fixed value, so closing them does not stop on a question; only then is the window
  // destroyed, the library folder and sink reset, and the folder removed.
  ~Program() {
    for (QMdiSubWindow* w : window->mdiArea()->subWindowList()) {
      w->setAttribute(Qt::WA_DeleteOnClose, true);
      if (auto* f = qobject_cast<TSimForm*>(w)) f->setAsker([](const QString&) { return 0x10000; });
    }
    window.reset();
    TDXLComponent::setLibraryFolder("");
    setMessageSink(nullptr);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Pending deferred deletions are delivered first, so windows closed through deleteLater no
  // longer count; after a cancelled import this gives 0.
  int childCount() const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return static_cast<int>(window->mdiArea()->subWindowList().size());
  }
};

// The output library is renamed to its local path and both databases exist, so the import needs no
// paths dialog and no message, and opens the document under the imported file's own name.
TEST(MainWindowImport, ADocumentWhosePathsAllResolveOpensWithoutTheDialog) {
  Program p;
  const std::string file = p.dir + "from/elsewhere.vds";
  std::string text = singleDocumentText(p.dir);
  // The output library named by the path it is installed under here.
  text = std::regex_replace(text, std::regex("\"output.dll\""),
                            "\"" + std::string(VDN_BIN_DIR) + "/output.so\"");
  writeText(file, text);
  QStringList shown;
  // If a paths dialog appears anyway, its original-path column is collected only to explain the
  // failure.
  p.onDialog = [&](QDialog& d) {
    if (auto* paths = qobject_cast<TfrmBatchPaths*>(&d))
      for (int r = 0; r < paths->pathsGrid()->rowCount(); ++r)
        shown << paths->pathsGrid()->item(r, TfrmBatchPaths::colOriginal)->text();
    return true;
  };
  p.window->importFile(QString::fromStdString(file));
  EXPECT_TRUE(p.dialogs.isEmpty()) << shown.join(",").toStdString();
  EXPECT_TRUE(p.said.isEmpty()) << p.said.join("|").toStdString();
  TSimForm* form = p.window->activeSimForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->SaveFileName().toStdString(), file);
  TArrDXLComp all;
  // getAllComps fills `all` and returns how many components the document holds; the imported
  // document has four.
  EXPECT_EQ(form->simulation().getAllComps(all), 4);
}

TEST(MainWindowImport, AnImportedFarmSystemKeepsItsDatesAfterASave) {
  Program p;
  const std::string file = p.dir + "farm.sffl";
  writeText(file, readText(std::string(VDN_TEST_DATA) + "/import_farm.sffl"));
  bool chosen = false;
  // The item chooser is modal, so a zero-delay timer fires once its event loop runs, picks the
  // first listed item and presses OK; if no chooser shows, `chosen` stays false and the assert
  // below stops the test.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<TfrmItemImport*>(QApplication::activeModalWidget());
    if (!dlg || dlg->listWidget()->count() == 0) return;
    dlg->listWidget()->setCurrentRow(0);
    dlg->OKBtnClick();
    chosen = true;
  });
  TSimForm* form = p.window->importFarmSystemFile(QString::fromStdString(file));
  ASSERT_TRUE(chosen);
  ASSERT_NE(form, nullptr);
  // The farm system's dates as day numbers (day 0 is 30 Dec 1899).
  const double start = form->simulation().Start();
  const double finish = form->simulation().Finish();
  // The cast drops any fraction of the day; e.g. day 36526 counted from 30 Dec 1899 is 1 Jan 2000,
  // and 36891 is 31 Dec 2000.
  EXPECT_EQ(QDate(1899, 12, 30).addDays(static_cast<qint64>(start)), QDate(2000, 1, 1));
  EXPECT_EQ(QDate(1899, 12, 30).addDays(static_cast<qint64>(finish)), QDate(2000, 12, 31));
  // An imported farm system counts as modified until it is saved.
  EXPECT_TRUE(form->SimModified());
  form->setSaveFileName(QString::fromStdString(p.dir + "farm.vds"));
  // SaveXML returns 1 when the save succeeds; the dates must survive it and the modified flag must
  // clear.
  EXPECT_EQ(form->SaveXML(), 1);
  EXPECT_DOUBLE_EQ(form->simulation().Start(), start);
  EXPECT_DOUBLE_EQ(form->simulation().Finish(), finish);
  EXPECT_FALSE(form->SimModified());
  // Read back, the saved file holds the farm system's dates.
  TCWSimulation back;
  // The saved file is parsed again with the registry's models and `p.dir` as its folder,
  // independent of the open form.
  ASSERT_TRUE(
      back.createSimulation(readText(p.dir + "farm.vds"), &p.registry.getAllModels(), p.dir));
  EXPECT_DOUBLE_EQ(back.Start(), start);
  EXPECT_DOUBLE_EQ(back.Finish(), finish);
}

TEST(MainWindowImport, UnresolvedPathsAreShownAndTheAnswerDecides) {
  struct Case {
    const char* what;
    bool ok;
    int windows;
  } cases[] = {{"cancelled", false, 0}, {"mended", true, 1}};
  for (const Case& c : cases) {
    Program p;
    const std::string file = p.dir + "from/farm.vds";
    std::string text = singleDocumentText(p.dir);
    // The "Factorial" value is swapped for a Windows path that cannot exist here, so the import
    // must raise the paths dialog.
    text = std::regex_replace(text, std::regex("<val>Factorial</val>"),
                              "<val>D:\\nowhere\\farm.met</val>");
    writeText(file, text);
    const std::string mended = p.dir + "here/farm.met";
    QStringList originals, substitutes, changes;
    // Every row's original, substitute and change flag are read first, then the unresolved farm
    // file is pointed at `mended` and its flag set; the case's `ok` is what the dialog returns.
    p.onDialog = [&](QDialog& d) {
      auto* paths = qobject_cast<TfrmBatchPaths*>(&d);
      if (!paths) return false;
      QTableWidget* grid = paths->pathsGrid();
      for (int r = 0; r < grid->rowCount(); ++r) {
        originals << grid->item(r, TfrmBatchPaths::colOriginal)->text();
        substitutes << grid->item(r, TfrmBatchPaths::colSubstitute)->text();
        changes << grid->item(r, TfrmBatchPaths::colChange)->data(Qt::UserRole).toString();
      }
      // indexOf gives -1 when the farm path is not listed; the dialog is then declined and the
      // expectations on `originals` report why.
      const int farm = static_cast<int>(originals.indexOf("D:\\nowhere\\farm.met"));
      if (farm < 0) return false;
      grid->item(farm, TfrmBatchPaths::colSubstitute)->setText(QString::fromStdString(mended));
      // The flag is read before this toggle, so the "0" expected below is the state the dialog
      // proposed for the data file.
      paths->toggleFlag(grid, farm, TfrmBatchPaths::colChange);
      return c.ok;
    };
    p.window->importFile(QString::fromStdString(file));
    EXPECT_EQ(p.dialogs, QStringList{"vdn::TfrmBatchPaths"}) << c.what;
    // The library installed under another path is proposed, the data file left to the user.
    EXPECT_EQ(originals, (QStringList{"output.dll", "D:\\nowhere\\farm.met"})) << c.what;
    EXPECT_EQ(substitutes, (QStringList{QString(VDN_BIN_DIR) + "/output.so", "farm.met"}))
        << c.what;
    // The change column keeps its flag in Qt::UserRole: "-1" for the proposed library, "0" for the
    // data file left to the user.
    EXPECT_EQ(changes, (QStringList{"-1", "0"})) << c.what;
    EXPECT_EQ(p.childCount(), c.windows) << c.what;
    if (c.ok) {
      TSimForm* form = p.window->activeSimForm();
      ASSERT_NE(form, nullptr);
      // The simulation is serialised again: the mended path must appear and the unresolved one
      // must be gone.
      const std::string saved = form->simulation().simulationToXML(false);
      EXPECT_NE(saved.find(mended), std::string::npos) << c.what;
      EXPECT_EQ(saved.find("nowhere"), std::string::npos) << c.what;
    }
  }
}

// A library described without loading it.
class FakeDescriber : public TModelDescriber {
 public:
  // Returns a component of class "wlib" that carries the given library and context paths as they
  // are; the installed model's name "wlib" comes from here.
  std::unique_ptr<TModelComponent> describe(const std::string& library,
                                            const std::string& context) override {
    auto c = std::make_unique<TPlainModelComponent>();
    c->FCompClass = "wlib";
    c->FExecutable = library;
    c->FContextFile = context;
    return c;
  }
};

TEST(MainWindowImport, ALibraryBesideTheFileIsInstalledOnlyThroughTheInstallDialog) {
  // Both answers to the install dialog run on a fresh Program each, so one install cannot leak
  // into the other case.
  for (const bool install : {false, true}) {
    Program p;
    FakeDescriber describer;
    p.window->setDescriber(&describer);
    const std::string ctx = p.dir + "from/weather.ctx";
    // The context file names a Windows library path; whether it later names the local library
    // shows if the install happened.
    writeText(ctx, "<component executable=\"C:\\lib\\wlib.dll\"/>");
    const std::string lib = p.dir + "from/wlib.so";
    // The library file beside the document is never loaded; only the describer sees its path.
    writeText(lib, "not loaded");
    std::string text = singleDocumentText(p.dir);
    // A contextfile element naming a Windows path is inserted after the Horolan executable; the
    // dialog must still show the context file found beside the imported document.
    text =
        std::regex_replace(text, std::regex("<executable name=\"Horolan.dll\" version=\"1.1\"/>"),
                           "<executable name=\"Horolan.dll\" version=\"1.1\"/>"
                           "<contextfile>C:\\m\\weather.ctx</contextfile>");
    const std::string file = p.dir + "from/farm.vds";
    writeText(file, text);
    QString shownLibrary, shownContext;
    // Accepting lets the dialog take its fields into the registry; declining leaves the registry
    // and context file as they were.
    p.onDialog = [&](QDialog& d) {
      if (auto* dlg = qobject_cast<TfrmNewModel*>(&d)) {
        shownLibrary = dlg->modelEdit()->text();
        shownContext = dlg->contextEdit()->text();
        if (!install) return false;
        dlg->accept();  // OK: the dialog takes its fields
        return dlg->result() == QDialog::Accepted;
      }
      return false;
    };
    p.window->importFile(QString::fromStdString(file));
    ASSERT_FALSE(p.dialogs.isEmpty()) << install;
    EXPECT_EQ(p.dialogs[0], "vdn::TfrmNewModel");
    EXPECT_EQ(shownLibrary.toStdString(), lib);
    EXPECT_EQ(shownContext.toStdString(), ctx);
    // The model is looked up by both library and context path, so an entry with only one of them
    // matching does not count.
    const TModelInfo* installed = lookupModel(p.registry.getAllModels(), lib, ctx);
    EXPECT_EQ(installed != nullptr, install);
    if (installed) {
      EXPECT_EQ(installed->Name, "wlib");
    }
    // The context file names its library only once that is installed.
    EXPECT_EQ(readText(ctx).find(lib) != std::string::npos, install);
  }
}

TEST(MainWindowImport, FilesThatAreNotDocuments) {
  Program p;
  const std::string notXml = p.dir + "plain.vds";
  writeText(notXml, "just text");
  // A plain-text file named like a document gives just the reason, without the "Cannot open file"
  // heading.
  p.window->importFile(QString::fromStdString(notXml));
  EXPECT_EQ(p.said, QStringList{"This file does not appear to be a Verdane file"});
  EXPECT_EQ(p.childCount(), 0);
  p.said.clear();
  // The chooser returns a file that was never written, so the Import1 command reports it with the
  // "Cannot open file" heading and opens nothing.
  p.window->setImportChooser(
      [&](const QString&, const QString&) { return QString::fromStdString(p.dir + "gone.sdml"); });
  p.window->command("Import1")->trigger();
  ASSERT_EQ(p.said.size(), 1);
  EXPECT_TRUE(p.said[0].startsWith("Cannot open file\r\n")) << p.said[0].toStdString();
  EXPECT_EQ(p.childCount(), 0);
}

// A file named on the command line that cannot be opened is said in the program's own box,
// found here as the box on the screen.
TEST(MainWindowOpen, TheOpenDialogAsksForAVerdaneFileInTheWorkingFolder) {
  Program p;
  QStringList titles, starts;
  // Returning an empty name acts as a cancelled dialog, so no child window opens.
  p.window->setOpenChooser([&](const QString& title, const QString& start) {
    titles << title;
    starts << start;
    return QString();
  });
  p.window->command("Open1")->trigger();
  EXPECT_EQ(titles, QStringList{"Open a Verdane file"});
  EXPECT_EQ(starts, QStringList{QString::fromStdString(p.session.WorkingPath())});
  EXPECT_EQ(p.childCount(), 0);
}

TEST(MainWindowOpen, ACommandLineFileThatDoesNotOpenIsSaidInABox) {
  // No Program here: each case builds its own window with a command-line file, which it tries to
  // open while the window is shown.
  const std::string dir = makePrivateTempSubfolder("cmdline");
  writeText(dir + "plain.vds", "just text");
  writeText(dir + "notes.txt", "<?xml version=\"1.0\"?><notes/>");
  fs::create_directory(dir + "folder.vds");
  // Builds the expected box text: heading, file name, a blank line and the reason, joined by
  // "\r\n".
  const auto cannot = [](const std::string& file, const std::string& why) {
    return "Cannot open file\r\n" + file + "\r\n\r\n" + why;
  };
  // Only the plain-text ".vds" gets the bare reason; XML under another extension, a folder named
  // ".vds", and missing ".vds" and ".vdl" files get the full text naming the file.
  const struct {
    std::string file, said;
  } cases[] = {
      {dir + "plain.vds", "This file does not appear to be a Verdane file"},
      {dir + "notes.txt",
       cannot(dir + "notes.txt", "This file does not appear to be a Verdane file")},
      {dir + "folder.vds", cannot(dir + "folder.vds", "Not a regular file")},
      {dir + "gone.vds", cannot(dir + "gone.vds", "File does not exist")},
      {dir + "gone.vdl", cannot(dir + "gone.vdl", "File does not exist")},
  };
  for (const auto& c : cases) {
    // Registry and session are fresh for each case, sharing the one folder.
    TModelRegistry registry{kProductKey, nullptr, dir + "registry.xml"};
    TNVSession session{"verdane.ini", dir + "work"};
    session.setAddManager(false);
    session.setAddOutput(false);
    TMainForm window(session, registry, QStringList{QString::fromStdString(c.file)});
    QStringList boxes;
    // The failure box is modal and appears while show() runs, so a 10 ms repeating timer started
    // before it records and closes each message box it finds; it is stopped once show() returns.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes << box->text();
        box->done(QMessageBox::Ok);
      }
    });
    closer.start(10);
    window.show();
    closer.stop();
    EXPECT_EQ(boxes, QStringList{QString::fromStdString(c.said)}) << c.file;
    EXPECT_TRUE(window.mdiArea()->subWindowList().isEmpty()) << c.file;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(MainWindowImport, AnOstraScriptGetsItsFolderBeforeThePathsAreChecked) {
  Program p;
  const std::string ostra = p.dir + "ostra";
  fs::create_directories(ostra);
  // A new simulation exported as SDML gives a valid script to extend; its form is closed so only
  // the import can create a window.
  TSimForm* made = p.window->CreateNewSim();
  const std::string sdml = p.dir + "made.sdml";
  ASSERT_TRUE(made->exportSDML(QString::fromStdString(sdml)));
  made->close();
  std::string text = readText(sdml);
  // A translated plant module named under the Ostra folder.
  const auto at = text.rfind("</simulation>");
  ASSERT_NE(at, std::string::npos);
  text.insert(at,
              "<component name=\"wheat\"><executable name=\"%OSTRA%/plant/Trellinode.dll\"/>"
              "</component>");
  const std::string sim = p.dir + "farm.sim";
  writeText(sim, text);
  // The chooser checks its title and returns the Ostra folder made above, which the session must
  // keep.
  p.window->setFolderChooser([&](const QString& title, const QString&) {
    EXPECT_EQ(title, "Select folder in which Ostra is installed");
    return QString::fromStdString(ostra);
  });
  QStringList originals;
  // The paths rows are recorded and the dialog declined, so the import ends with no window.
  p.onDialog = [&](QDialog& d) {
    auto* paths = qobject_cast<TfrmBatchPaths*>(&d);
    if (!paths) return false;
    for (int r = 0; r < paths->pathsGrid()->rowCount(); ++r)
      originals << paths->pathsGrid()->item(r, TfrmBatchPaths::colOriginal)->text();
    return false;
  };
  p.window->importFile(QString::fromStdString(sim));
  EXPECT_TRUE(p.said.isEmpty()) << p.said.join("|").toStdString();
  EXPECT_EQ(p.session.OstraPath(), ostra);
  // Only the separator right after the placeholder changes.
  EXPECT_EQ(originals, QStringList{QString::fromStdString(ostra + "\\plant/paddock.dll")});
  EXPECT_EQ(p.childCount(), 0);
}

TEST(MainWindowSave, AnSdmlDocumentIsSavedAsSdmlUnderItsOwnName) {
  Program p;
  TSimForm* made = p.window->CreateNewSim();
  const std::string sdml = p.dir + "script.sdml";
  ASSERT_TRUE(made->exportSDML(QString::fromStdString(sdml)));
  made->close();
  // An SDML file opens with no dialog and keeps its own file name, not one with a native
  // extension.
  p.window->importFile(QString::fromStdString(sdml));
  EXPECT_TRUE(p.dialogs.isEmpty()) << p.dialogs.join(",").toStdString();
  TSimForm* form = p.window->activeSimForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->SaveFileName().toStdString(), sdml);
  bool chooserAsked = false;
  // The chooser would only be called for a new name; returning empty would cancel the save.
  p.window->setSaveChooser([&](const QString&, const QString&) {
    chooserAsked = true;
    return QString();
  });
  // The file is removed first, so whatever is read back was written by this Save.
  fs::remove(sdml);
  p.window->command("Save1")->trigger();
  EXPECT_FALSE(chooserAsked);
  EXPECT_EQ(form->SaveFileName().toStdString(), sdml);
  const std::string written = readText(sdml);
  // Saved as SDML ("<simulation") and not in the native "<cwsimulation" form.
  EXPECT_NE(written.find("<simulation"), std::string::npos);
  EXPECT_EQ(written.find("<cwsimulation"), std::string::npos);
}

// Opens a document from "docs/" while "target/" already holds an older "first.db"; with `clash`
// the second database is renamed to "sub/first.db", so two different files share one name.
struct ExportFixture : Program {
  TSimForm* form = nullptr;
  std::string target = dir + "target/farm.vds";
  explicit ExportFixture(bool clash) {
    std::string text = singleDocumentText(dir + "docs/");
    if (clash) text = std::regex_replace(text, std::regex("second\\.db"), "sub/first.db");
    // Each database gets distinct contents so a copy can be told from the old file and from the
    // other source.
    writeText(dir + "docs/first.db", "first database");
    writeText(dir + "docs/second.db", "second database");
    writeText(dir + "docs/sub/first.db", "another first");
    writeText(dir + "docs/farm.vds", text);
    // Open returns the new form, or null when the document does not open; each test asserts on it.
    form = window->Open(QString::fromStdString(dir + "docs/farm.vds"));
    writeText(dir + "target/first.db", "old copy");
    // The save chooser checks its title and always names `target`, so Export needs no real dialog.
    window->setSaveChooser([this](const QString& title, const QString&) {
      EXPECT_EQ(title, "Save Simulation");
      return QString::fromStdString(target);
    });
  }
};

TEST(MainWindowExport, NamedFilesAreCopiedAndReplacedOnlyAfterOneQuestion) {
  for (const bool yes : {false, true}) {
    ExportFixture f(false);
    ASSERT_NE(f.form, nullptr);
    f.answer = yes;
    // Exactly one question must list every file that would be replaced; No leaves "target/"
    // untouched, Yes copies both databases and writes the document.
    f.window->command("miExport")->trigger();
    EXPECT_TRUE(f.said.isEmpty()) << f.said.join("|").toStdString();
    ASSERT_EQ(f.asked.size(), 1) << yes;
    EXPECT_TRUE(f.asked[0].contains(QString::fromStdString(f.dir + "target/first.db")));
    EXPECT_FALSE(f.asked[0].contains("second.db"));  // nothing of that name is there
    EXPECT_EQ(readText(f.dir + "target/first.db"), yes ? "first database" : "old copy");
    EXPECT_EQ(fs::exists(f.dir + "target/second.db"), yes);
    EXPECT_EQ(fs::exists(f.target), yes);
    if (yes) {
      EXPECT_NE(readText(f.target).find("<cwsimulation"), std::string::npos);
    }
    // The window keeps its own file.
    EXPECT_EQ(f.form->SaveFileName().toStdString(), f.dir + "docs/farm.vds");
  }
}

TEST(MainWindowExport, TwoFilesOfOneNameAreRefusedNamingBoth) {
  // With two sources named "first.db" the export is refused in one message naming both, before any
  // question or copy.
  ExportFixture f(true);
  ASSERT_NE(f.form, nullptr);
  f.window->command("miExport")->trigger();
  ASSERT_EQ(f.said.size(), 1);
  EXPECT_TRUE(f.said[0].contains(QString::fromStdString(f.dir + "docs/first.db")));
  EXPECT_TRUE(f.said[0].contains(QString::fromStdString(f.dir + "docs/sub/first.db")));
  EXPECT_TRUE(f.asked.isEmpty());
  EXPECT_EQ(readText(f.dir + "target/first.db"), "old copy");
  EXPECT_FALSE(fs::exists(f.target));
}

TEST(MainWindowSimulation, ViewSdmlWithTheDialogAndWithAnEditor) {
  // Both ways of viewing run on a fresh Program: the built-in dialog when no editor is set, the
  // launcher otherwise.
  for (const bool editor : {false, true}) {
    Program p;
    TSimForm* form = p.window->CreateNewSim();
    form->simulation().setName("farm");
    std::string shownFile;
    QString shownText, title;
    unsigned fileMode = 0, folderMode = 0;
    p.onDialog = [&](QDialog& d) {
      auto* view = qobject_cast<TfrmSDML*>(&d);
      if (!view) return false;
      shownText = view->memo()->toPlainText();
      title = view->windowTitle();
      return true;
    };
    p.session.setTextEditor(editor ? "my-editor" : "");
    // The launcher records the file and the permission bits of it and its folder at the moment of
    // launch, when an editor would read it.
    p.window->setEditorLauncher([&](const QString& e, const QString& file, const QString& dir) {
      EXPECT_EQ(e, "my-editor");
      shownFile = file.toStdString();
      fileMode = modeOf(shownFile);
      folderMode = modeOf(dir.toStdString());
      return true;
    });
    // The expected text comes from the same simulation before the command runs.
    const std::string expected = form->simulation().writeToSDML(true, true, true);
    p.window->command("ViewSDML1")->trigger();
    if (editor) {
      EXPECT_TRUE(p.dialogs.isEmpty());
      EXPECT_EQ(fs::path(shownFile).filename(), "verdane_sdml_temp_file.sdml");
      // rfind with position 0 is a prefix test: the temporary file must lie under the private temp
      // folder.
      EXPECT_EQ(shownFile.rfind(privateTempFolder(), 0), 0u) << shownFile;
      EXPECT_EQ(fileMode, 0600u);
      EXPECT_EQ(folderMode, 0700u);
      EXPECT_EQ(readText(shownFile), expected);  // the file stays for the editor
    } else {
      EXPECT_EQ(p.dialogs, QStringList{"vdn::TfrmSDML"});
      EXPECT_EQ(title, "farm");
      EXPECT_EQ(shownText.toStdString(),
                std::regex_replace(expected, std::regex("\r\n"), "\n").substr(0, shownText.size()));
      EXPECT_FALSE(shownText.isEmpty());
    }
  }
}

// View SDML that cannot show the text says why in the program's own box.
TEST(MainWindowSimulation, ViewSdmlThatFailsIsSaidInABox) {
  // An editor path that names nothing in the folder makes launching fail, which must be reported
  // in a box naming it.
  const std::string dir = makePrivateTempSubfolder("viewsdml");
  TModelRegistry registry{kProductKey, nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  session.setAddManager(false);
  session.setAddOutput(false);
  session.setTextEditor(dir + "no-such-editor");
  TMainForm window(session, registry, QStringList{});
  window.show();
  TSimForm* form = window.CreateNewSim();
  ASSERT_NE(form, nullptr);
  // The form's own questions are answered No, so they do not block the command or the cleanup.
  form->setAsker([](const QString&) { return int(QMessageBox::No); });
  // Menus are refreshed so the commands reflect the new active form before one is triggered.
  window.updateMenus();
  QStringList boxes;
  QTimer closer;
  // The same 10 ms closer as above records and closes the failure box raised inside trigger().
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxes << box->text();
      box->done(QMessageBox::Ok);
    }
  });
  closer.start(10);
  window.command("ViewSDML1")->trigger();
  closer.stop();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].contains("no-such-editor")) << boxes[0].toStdString();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(MainWindowSimulation, SequenceReachesTheActiveWindow) {
  Program p;
  TSimForm* form = p.window->CreateNewSim();
  ASSERT_NE(form, nullptr);
  // The command is enabled only after the menus see an active simulation form.
  p.window->updateMenus();
  ASSERT_TRUE(p.window->command("Sequence3")->isEnabled());
  // The program's ordering dialog shows, and nothing says "not available".
  p.window->command("Sequence3")->trigger();
  EXPECT_TRUE(p.said.isEmpty()) << p.said.join("|").toStdString();
  EXPECT_EQ(p.dialogs, QStringList{"vdn::TSeqForm"});
}

TEST(MainWindowSimulation, StatisticsShowTheDocumentsStatistics) {
  Program p;
  const std::string file = p.dir + "stats.vds";
  writeText(file, singleDocumentText(p.dir));
  TSimForm* form = p.window->Open(QString::fromStdString(file));
  ASSERT_NE(form, nullptr);
  QString shown, title;
  // Text and title are taken from the view dialog; any other dialog is simply accepted.
  p.onDialog = [&](QDialog& d) {
    if (auto* view = qobject_cast<TfrmSDML*>(&d)) {
      shown = view->memo()->toPlainText();
      title = view->windowTitle();
    }
    return true;
  };
  p.window->command("Statistics1")->trigger();
  std::vector<std::string> expected;
  // getSimulationStats fills the lines for the document's file; the view shows them joined by "\n"
  // under the simulation's name.
  form->simulation().getSimulationStats(expected, file);
  QStringList lines;
  for (const std::string& l : expected) lines << QString::fromStdString(l);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(shown, lines.join("\n"));
  EXPECT_EQ(title.toStdString(), form->simulation().Name());
}

// Tools > Upgrade simulation asks first; a file without Ostra components needs nothing and
// stays as it was.
TEST(MainWindowSimulation, UpgradeAsksFirstAndSaysWhenNothingNeedsIt) {
  Program p;
  const std::string file = p.dir + "plain.vds";
  writeText(file, singleDocumentText(p.dir));
  const std::string before = readText(file);
  int chosen = 0;
  // Counts chooser calls, so the test can prove the first question comes before any file is
  // chosen.
  p.window->setOpenChooser([&](const QString& title, const QString&) {
    ++chosen;
    EXPECT_EQ(title, "Upgrade a simulation file");
    return QString::fromStdString(file);
  });
  // Declining the first question must end the command before the chooser is asked.
  p.answer = false;
  p.window->command("Upgradesimulation1")->trigger();
  EXPECT_EQ(chosen, 0);
  ASSERT_EQ(p.asked.size(), 1);
  EXPECT_TRUE(p.asked[0].startsWith("To upgrade Ostra components in a simulation"));
  p.answer = true;
  p.window->command("Upgradesimulation1")->trigger();
  EXPECT_EQ(chosen, 1);
  ASSERT_FALSE(p.said.isEmpty());
  EXPECT_EQ(p.said.back(), "No upgrades where required.");
  // A document without Ostra components stays byte for byte as it was.
  EXPECT_EQ(readText(file), before);
  EXPECT_EQ(p.childCount(), 0);
}

// The open dialogs offer what each command reads: File > Open every kind of Verdane file,
// Tools > Upgrade simulation only simulation documents.
TEST(MainWindowSimulation, EachOpenDialogOffersTheFilesItsCommandReads) {
  Program p;
  QStringList titles, filters;
  // Both commands get an empty name back; `answer` is true so Upgrade passes its question and
  // reaches the chooser.
  p.window->setFilteredOpenChooser(
      [&](const QString& title, const QString&, const QString& filter) {
        titles << title;
        filters << filter;
        return QString();
      });
  p.answer = true;
  p.window->command("Open1")->trigger();
  p.window->command("Upgradesimulation1")->trigger();
  ASSERT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[1], "Upgrade a simulation file");
  // Filters use Qt's ";;" separator between groups.
  EXPECT_EQ(filters, (QStringList{"Verdane Files (*.vds *.cws);;Verdane Batch (*.vdl *.cwb);;"
                                  "Tables (*.tbl);;Graphs (*.tee)",
                                  "Verdane Files (*.vds)"}));
  EXPECT_EQ(p.childCount(), 0);
}

TEST(MainWindowResults, WhatAFinishedRunListOpens) {
  Program p;
  const std::string file = p.dir + "res.vds";
  writeText(file, singleDocumentText(p.dir));
  TSimForm* form = p.window->Open(QString::fromStdString(file));
  ASSERT_NE(form, nullptr);
  int resultsOpened = 0;
  // Each trigger of "btChart" counts as opening the results window, so the count shows which names
  // reach it.
  QObject::connect(p.window->command("btChart"), &QAction::triggered, [&] { ++resultsOpened; });
  // An empty report definition named "Plan A" is stored in the document's report list as XML, so
  // the name is a known plan.
  TGReport definition;
  definition.setName("Plan A");
  TReportPlanText* plan = form->simulation().addReport();
  plan->Name = "Plan A";
  plan->XML = definition.saveToXML(false);

  // "Nothing" opens no window and triggers nothing.
  p.window->openResult(form, "Nothing");
  EXPECT_EQ(resultsOpened, 0);
  p.window->openResult(form, "Simulation results");
  EXPECT_EQ(resultsOpened, 1);
  // The document's outputs database is listed: the results window is open beside it.
  const int children = p.childCount();
  // The document's own form plus the results window.
  EXPECT_EQ(children, 2);
  p.said.clear();  // what the results command itself says is not this test's
  EXPECT_TRUE(p.asked.isEmpty());
  // A plan with no runs in this session asks first; No opens nothing.
  p.answer = false;
  p.window->openResult(form, "Plan A");
  ASSERT_EQ(p.asked.size(), 1);
  EXPECT_TRUE(p.asked[0].startsWith("This simulation has not been executed in this session yet!"));
  EXPECT_EQ(p.childCount(), children);
  // A name that is no plan of the document.
  p.window->openResult(form, "Plan B");
  EXPECT_EQ(p.said, QStringList{"You must have a report item configured!"});
  EXPECT_EQ(resultsOpened, 1);
}

TEST(MainWindowResults, APlanOfARunDocumentOpensInTheReportBrowser) {
  Program p;
  const std::string file = p.dir + "ran.vds";
  writeText(file, singleDocumentText(p.dir));
  TSimForm* form = p.window->Open(QString::fromStdString(file));
  ASSERT_NE(form, nullptr);
  TGReport definition;
  definition.setName("Plan A");
  // A text section is added and its returned index used to set its title and HTML text, which the
  // browser must show.
  const int text = definition.addDisplaySection(TSectionType::secText, 0);
  definition.setSectionTitle(text, "Notes");
  definition.setSectionText(text, "<p>Rain came late</p>");
  TReportPlanText* plan = form->simulation().addReport();
  plan->Name = "Plan A";
  plan->XML = definition.saveToXML(false);
  // The results box is set to "Nothing" so finishing the run opens no window by itself.
  form->resultsBox()->setCurrentText("Nothing");
  form->startRun(false);
  // Waits at most 3000 × 20 ms, about 60 seconds, for the run timer to stop.
  for (int i = 0; i < 3000 && form->runTimer()->isActive(); ++i) QTest::qWait(20);
  ASSERT_FALSE(form->runTimer()->isActive());
  // With runs in the process list, opening the plan must not ask first.
  ASSERT_GT(form->simulation().ProcessList().count(), 0);
  p.said.clear();
  p.window->openResult(form, "Plan A");
  EXPECT_TRUE(p.asked.isEmpty());  // the runs of this session are there
  TfrmBrowser* browser = p.window->activeBrowser();
  ASSERT_NE(browser, nullptr) << p.said.join("|").toStdString();
  EXPECT_EQ(browser->windowTitle(), "Verdane: name - Plan A");
  EXPECT_TRUE(browser->contentView()->toPlainText().contains("Rain came late"));
  browser->close();
}

TEST(MainWindowBrowser, SavePrintAndPreviewActOnTheActiveReport) {
  Program p;
  // The report lives in its own folder; closing the browser must delete the files its manifest
  // lists.
  const std::string folder = makePrivateTempSubfolder("report-");
  const std::string page = folder + "output_1.html";
  writeText(page, "<html><body><h1>Rainfall</h1><img src=\"chart_1.png\"></body></html>");
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(folder + "chart_1.png")));
  // The manifest lists every file belonging to the report, page and picture both.
  const std::vector<std::string> manifest = {page, folder + "chart_1.png"};
  const std::string pdf = p.dir + "printed.pdf";
  int previews = 0;
  // The print hook points the printer at a PDF file and accepts, so printing writes a file without
  // a real dialog.
  p.window->setPrintDialog([&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  });
  p.window->setPreviewDialog([&](QPrintPreviewDialog&) { ++previews; });
  const std::string saved = p.dir + "kept/report.html";
  fs::create_directories(p.dir + "kept");
  p.window->setSaveChooser(
      [&](const QString&, const QString&) { return QString::fromStdString(saved); });
  // The browser opens as a child window of kind "Analysis" with the given title.
  TfrmBrowser* browser = p.window->openReportBrowser(page, manifest, "Analysis", "Verdane: farm");
  EXPECT_EQ(p.window->activeBrowser(), browser);
  EXPECT_EQ(browser->windowTitle(), "Verdane: farm");
  // With a browser active, Print, Preview and Save apply to it and Export is hidden.
  EXPECT_TRUE(p.window->command("Print1")->isEnabled());
  EXPECT_TRUE(p.window->command("PrintPreview1")->isVisible());
  EXPECT_TRUE(p.window->command("Save1")->isEnabled());
  EXPECT_FALSE(p.window->command("miExport")->isVisible());

  p.window->command("Save1")->trigger();
  EXPECT_NE(readText(saved).find("Rainfall"), std::string::npos);
  p.window->command("Print1")->trigger();
  // The pages are made behind the window.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !browser->isPrinting(); }, 120000));
  // A written PDF begins with "%PDF".
  EXPECT_EQ(readText(pdf).rfind("%PDF", 0), 0u);
  p.window->command("PrintPreview1")->trigger();
  EXPECT_EQ(previews, 1);

  browser->close();
  // Deferred deletion is delivered so the browser's cleanup has run before its files are checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The report's files go with it; the saved copy stays.
  EXPECT_FALSE(fs::exists(page));
  EXPECT_TRUE(fs::exists(saved));
  QRect placement;
  // Placement is stored per kind: "Analysis" plus "reportwin" is saved on close, "Results" never
  // opened here.
  TSessionBrowserSettings settings(p.session, 1024, 768);
  EXPECT_TRUE(settings.RestorePlacement("Analysisreportwin", placement));
  EXPECT_FALSE(settings.RestorePlacement("Resultsreportwin", placement));
}

TEST(BrowserSettings, KeptPerKindInTheUserSettings) {
  const std::string dir = makePrivateTempSubfolder("bset");
  {
    // The inner scope destroys the first session before the second reads the same ini, so the
    // settings must be written by then.
    TNVSession session("verdane.ini", dir);
    TSessionBrowserSettings settings(session, 1600, 1200);
    QRect r;
    // Before anything is saved there is no placement and the report index shows.
    EXPECT_FALSE(settings.RestorePlacement("Resultsreportwin", r));
    EXPECT_TRUE(settings.ReportIndexRestore("Resultsreportwin"));
    settings.SavePlacement("Resultsreportwin", QRect(10, 20, 300, 200));
    settings.ReportIndexShowing("Resultsreportwin", false);
  }
  TNVSession again("verdane.ini", dir);
  // A different screen size still restores the saved rectangle unchanged, and a kind never saved
  // keeps showing its index.
  TSessionBrowserSettings settings(again, 800, 600);
  QRect r;
  ASSERT_TRUE(settings.RestorePlacement("Resultsreportwin", r));
  EXPECT_EQ(r, QRect(10, 20, 300, 200));
  EXPECT_FALSE(settings.ReportIndexRestore("Resultsreportwin"));
  EXPECT_TRUE(settings.ReportIndexRestore("Analysisreportwin"));
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace vdn

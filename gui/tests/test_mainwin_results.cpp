// The Simulation Results command of the Verdane program: a document with two output
// components runs, and the results window lists both outputs databases with the variable
// they recorded, whose table shows the days of the run.
#include "gui/mainfrm.h"

#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/widgets/vtcontainer.h"
#include "gui/cwsim.h"
#include "gui/msgboxsink.h"
#include "gui/nvsession.h"
#include "gui/simform.h"
#include "gui/startup.h"
#include "reports/reportman.h"
#include "reports/widgets/browser.h"
#include "reports/widgets/dlgchart.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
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

// Reads the whole file byte for byte; a file that cannot be opened yields an empty string.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Finds a direct child of the node by its variable name. A null parent or no match gives null, so
// calls can be nested, and a missing step anywhere gives null at the end.
TVTNode* child(TVTNode* parent, const std::string& name) {
  if (!parent) return nullptr;
  for (auto& c : parent->children)
    if (c->rec.varName == name) return c.get();
  return nullptr;
}

TEST(MainWindowResultsWindow, ARunDocumentsDatabasesAreListed) {
  // Silences messages and points libraries at the shipped folder. The inner block destroys the
  // window, session and registry before those settings are undone and the folder is deleted.
  const std::string dir = makePrivateTempSubfolder("mainresults");
  setMessageSink([](TMessageKind, const std::string&) {});
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  {
    TModelRegistry registry{kProductKey, nullptr, dir + "registry.xml"};
    TNVSession session{"verdane.ini", dir + "work"};
    session.setAddManager(false);
    session.setAddOutput(false);
    TModelInfo output;
    output.Palette = "Standard";
    output.Name = "Output";
    output.Path = std::string(VDN_BIN_DIR) + "/output.so";
    registry.registerModel(output);
    TMainForm window(session, registry, QStringList{});
    QStringList said;
    window.setMessage([&](const QString& s) { said << s; });
    window.setAsker([](const QString&) { return true; });
    window.show();

    // No simulation open: the command opens nothing.
    window.command("btChart")->trigger();
    // With no simulation open, the Simulation Results command adds no child window.
    EXPECT_EQ(window.mdiArea()->subWindowList().size(), 0);

    std::string text = readText(std::string(VDN_TEST_DATA) + "/simrun_single.vds");
    // The document names its databases under the @DIR@/ placeholder, so they are written into this
    // test's folder.
    text = std::regex_replace(text, std::regex("@DIR@/"), dir);
    const std::string file = dir + "run.vds";
    std::ofstream(file, std::ios::binary) << text;
    TSimForm* form = window.Open(QString::fromStdString(file));
    ASSERT_NE(form, nullptr);
    form->resultsBox()->setCurrentText("Nothing");
    form->startRun(false);
    // Waits up to 3000 steps of 20 ms, about a minute, for the run's timer to stop.
    for (int i = 0; i < 3000 && form->runTimer()->isActive(); ++i) QTest::qWait(20);
    ASSERT_FALSE(form->runTimer()->isActive());
    ASSERT_TRUE(fs::exists(dir + "first.db"));

    window.command("btChart")->trigger();
    TDlgChart* dlg = nullptr;
    for (QMdiSubWindow* w : window.mdiArea()->subWindowList())
      if (auto* d = qobject_cast<TDlgChart*>(w)) dlg = d;
    ASSERT_NE(dlg, nullptr) << said.join("|").toStdString();
    // The first node under the root is the simulation. Each of its children is one output
    // component, and the variable is found along first output, clock, day.
    TVTNode* sim = dlg->availableTree().root()->child(0);
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->rec.varName, form->simulation().Name());
    ASSERT_EQ(sim->childCount(), 2) << "one node per output component";
    TVTNode* day = child(child(sim->child(0), "clock"), "day");
    ASSERT_NE(day, nullptr) << said.join("|").toStdString();
    EXPECT_FALSE(dlg->allOnOneChart()->isHidden());

    // Ticking day and asking for a table writes a report and opens it in a browser. The report
    // file holds the run's first and tenth days.
    dlg->tickAvailable(day, true);
    dlg->BitBtnTableClick();
    TfrmBrowser* browser = window.activeBrowser();
    ASSERT_NE(browser, nullptr) << said.join("|").toStdString();
    EXPECT_EQ(browser->windowTitle(), "Verdane results");
    const std::string page = readText(dlg->reporter()->Report().ReportFile);
    for (const char* date : {"01/01/2000", "10/01/2000"})
      EXPECT_NE(page.find(date), std::string::npos) << date;
    // The report's folder is read before the browser closes. Delivering the deferred deletions
    // destroys the browser, and the folder is gone with it.
    const std::string folder = dlg->reportFolder();
    browser->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(fs::exists(folder));

    // With a report browser active, the command still opens the results window.
    dlg->tickAvailable(day, true);
    dlg->BitBtnTableClick();
    // A QPointer becomes null if the report is deleted, so the check below shows that it survived
    // the command.
    QPointer<TfrmBrowser> report = window.activeBrowser();
    ASSERT_NE(report, nullptr);
    window.command("btChart")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The results window is now the active child, so no browser is active.
    EXPECT_EQ(window.activeBrowser(), nullptr);
    ASSERT_NE(report, nullptr) << "the report stays open";
    EXPECT_TRUE(report->isVisible());
    int results = 0;
    for (QMdiSubWindow* w : window.mdiArea()->subWindowList())
      if (qobject_cast<TDlgChart*>(w)) ++results;
    EXPECT_EQ(results, 1);
    EXPECT_NE(qobject_cast<TDlgChart*>(window.mdiArea()->currentSubWindow()), nullptr);
    // Each child window is deleted when closed, and the simulations get a fixed answer. The
    // window's destruction at the end of the block therefore asks nothing.
    for (QMdiSubWindow* w : window.mdiArea()->subWindowList()) {
      w->setAttribute(Qt::WA_DeleteOnClose, true);
      if (auto* f = qobject_cast<TSimForm*>(w)) f->setAsker([](const QString&) { return 0x10000; });
    }
  }
  TDXLComponent::setLibraryFolder("");
  setMessageSink(nullptr);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A database named without a folder is written beside the document; the results window
// reads it there, whatever the program's current folder.
TEST(MainWindowResultsWindow, ABareDatabaseNameIsReadBesideTheDocument) {
  const std::string dir = makePrivateTempSubfolder("mainresults");
  QStringList boxes;
  // The destructor removes the message-box sink even when an assertion leaves the test early.
  struct Remove {
    ~Remove() { removeMessageBoxSink(); }
  } remove;
  // Records the text of every message box the program would show.
  installMessageBoxSink([&](bool, const QString& text, const QString&) { boxes << text; });
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  {
    TModelRegistry registry{kProductKey, nullptr, dir + "registry.xml"};
    TNVSession session{"verdane.ini", dir + "work"};
    TMainForm window(session, registry, QStringList{});
    window.setMessage([&](const QString& s) { boxes << s; });
    window.show();
    std::string text = readText(std::string(VDN_TEST_DATA) + "/simrun_single.vds");
    // The bare name is written first; the general replacement after it would already have turned
    // this placeholder into a full path.
    text = std::regex_replace(text, std::regex("@DIR@/first.db"), "first.db");
    text = std::regex_replace(text, std::regex("@DIR@/"), dir);
    const std::string file = dir + "doc/bare.vds";
    fs::create_directories(dir + "doc");
    std::ofstream(file, std::ios::binary) << text;
    TSimForm* form = window.Open(QString::fromStdString(file));
    ASSERT_NE(form, nullptr);
    form->resultsBox()->setCurrentText("Nothing");
    form->startRun(false);
    for (int i = 0; i < 3000 && form->runTimer()->isActive(); ++i) QTest::qWait(20);
    ASSERT_FALSE(form->runTimer()->isActive());
    // The run wrote the database beside the document, in the doc subfolder.
    ASSERT_TRUE(fs::exists(dir + "doc/first.db"));
    // The program's current folder is not the document's, so a database found there can only be
    // found through the document's path.
    ASSERT_NE(fs::current_path(), fs::path(dir + "doc"));
    QCoreApplication::processEvents();
    // Messages from opening and running are dropped, so only the command's own boxes count.
    boxes.clear();
    window.command("btChart")->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    TDlgChart* dlg = nullptr;
    for (QMdiSubWindow* w : window.mdiArea()->subWindowList())
      if (auto* d = qobject_cast<TDlgChart*>(w)) dlg = d;
    ASSERT_NE(dlg, nullptr);
    TVTNode* sim = dlg->availableTree().root()->child(0);
    ASSERT_NE(sim, nullptr);
    // The window read the database beside the document and listed its variables.
    EXPECT_NE(child(child(sim->child(0), "clock"), "day"), nullptr) << "its variables are listed";
    for (QMdiSubWindow* w : window.mdiArea()->subWindowList()) {
      w->setAttribute(Qt::WA_DeleteOnClose, true);
      if (auto* f = qobject_cast<TSimForm*>(w)) f->setAsker([](const QString&) { return 0x10000; });
    }
  }
  TDXLComponent::setLibraryFolder("");
  removeMessageBoxSink();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(MainWindowResultsWindow, AMissingDatabaseIsNamedInOneBox) {
  const std::string dir = makePrivateTempSubfolder("mainresults");
  // The sink the program installs at start-up, its boxes recorded.
  QStringList boxes;
  // Removes the sink even when an assertion leaves the test early.
  struct Remove {
    ~Remove() { removeMessageBoxSink(); }
  } remove;
  installMessageBoxSink([&](bool, const QString& text, const QString&) { boxes << text; });
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  {
    TModelRegistry registry{kProductKey, nullptr, dir + "registry.xml"};
    TNVSession session{"verdane.ini", dir + "work"};
    TModelInfo output;
    output.Palette = "Standard";
    output.Name = "Output";
    output.Path = std::string(VDN_BIN_DIR) + "/output.so";
    registry.registerModel(output);
    TMainForm window(session, registry, QStringList{});
    window.setMessage([&](const QString& s) { boxes << s; });
    window.show();
    // A document that never ran: neither of its outputs databases is there.
    std::string text = readText(std::string(VDN_TEST_DATA) + "/simrun_single.vds");
    text = std::regex_replace(text, std::regex("@DIR@/"), dir);
    const std::string file = dir + "never.vds";
    std::ofstream(file, std::ios::binary) << text;
    TSimForm* form = window.Open(QString::fromStdString(file));
    ASSERT_NE(form, nullptr);
    QCoreApplication::processEvents();
    boxes.clear();
    window.command("btChart")->trigger();
    QCoreApplication::processEvents();
    // Both missing databases are named in the same single box.
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    for (const char* db : {"first.db", "second.db"})
      EXPECT_TRUE(boxes[0].contains(QString::fromStdString("Output db " + dir + db + " not found")))
          << boxes[0].toStdString();
    // Each child is deleted when closed, and the simulation gets a fixed answer, so the window's
    // destruction asks nothing.
    for (QMdiSubWindow* w : window.mdiArea()->subWindowList()) {
      w->setAttribute(Qt::WA_DeleteOnClose, true);
      if (auto* f = qobject_cast<TSimForm*>(w)) f->setAsker([](const QString&) { return 0x10000; });
    }
  }
  TDXLComponent::setLibraryFolder("");
  removeMessageBoxSink();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace vdn

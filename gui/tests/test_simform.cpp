// The simulation window: which tabs a node shows, the run buttons, save proposals, the
// modified check, and documents it refuses.
#include "gui/simform.h"

#include "core/compdescr.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/progressform.h"

#include <gtest/gtest.h>
#include <QTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/widgets/tvcontainer.h"
#include "guitestutil.h"

namespace vdn {
namespace {

using guitest::readFile;

namespace fs = std::filesystem;

// Opens in binary mode so the text lands byte for byte, with no newline translation. The temporary
// stream closes at the end of the statement, so the file is complete before any later line reads
// it.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Installs a sink that drops every message while it lives, and removes the sink again when it is
// destroyed, so one test's messages do not outlast it.
struct MessageCatcher {
  MessageCatcher() {
    setMessageSink([](TMessageKind, const std::string&) {});
  }
  ~MessageCatcher() { setMessageSink(nullptr); }
};

// A window on its own settings, registry and folder.
struct Fixture {
  // Members are built in declaration order: the sink is in place first, and dir exists before
  // registry and session put their files inside it.
  MessageCatcher quiet;
  std::string dir = makePrivateTempSubfolder("form");
  TModelRegistry registry{kProductKeyForTests(), nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  QStringList messages;
  // Held by pointer so the destructor can destroy the window before it clears the library folder.
  std::unique_ptr<TSimForm> form;

  static std::string kProductKeyForTests() { return "SOFTWARE\\Halvo\\Verdane\\"; }

  // The library folder is set before the window is built. WA_DeleteOnClose is off so a close() in
  // a test never deletes the window that the unique_ptr owns. Every message the window reports is
  // collected for the tests to check.
  Fixture() {
    TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
    form = std::make_unique<TSimForm>(registry, session);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->setMessage([this](const QString& m) { messages << m; });
  }
  ~Fixture() {
    // The window goes first, while the library folder is still set, and only then is the folder
    // cleared.
    form.reset();
    TDXLComponent::setLibraryFolder("");
  }
  // A copy of a fixture document in the folder, with @DIR@ and @NAME@ filled in.
  std::string document(const char* fixture, const std::string& name, const std::string& file) {
    // In the fixture text, @DIR@/ becomes this fixture's folder, so any path in the document
    // points inside it. @NAME@ becomes name, which callers here sometimes leave empty.
    std::string text = readFile(std::string(VDN_TEST_DATA) + "/" + fixture);
    text = std::regex_replace(text, std::regex("@DIR@/"), dir);
    text = std::regex_replace(text, std::regex("@NAME@"), name);
    writeFile(dir + file, text);
    return dir + file;
  }
};

QTreeWidgetItem* findNode(QTreeWidget* tree, const QString& text) {
  const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

// In the table, each kind shows exactly one of the four tabs, and RawInit and Component show the
// same one.
TEST(SimFormTabs, ShownPerNodeKind) {
  struct Case {
    TSimNodeKind kind;
    TSimTabs tabs;
  } cases[] = {
      {TSimNodeKind::Root, {false, false, true, false}},
      {TSimNodeKind::Manager, {false, false, false, true}},
      {TSimNodeKind::Output, {false, true, false, false}},
      {TSimNodeKind::RawInit, {true, false, false, false}},
      {TSimNodeKind::Component, {true, false, false, false}},
  };
  // The kind is printed as a number so a failing row can be identified.
  for (const Case& c : cases) EXPECT_EQ(tabsForNode(c.kind), c.tabs) << static_cast<int>(c.kind);

  // Kinds of components.
  TDXLComponent bare;
  bare.setCompClass("crop");
  EXPECT_EQ(simNodeKind(nullptr), TSimNodeKind::Root);
  EXPECT_EQ(simNodeKind(&bare), TSimNodeKind::RawInit);  // no properties
  TDXLComponent output;
  output.setCompClass("Output");
  output.setExecutable("output.dll");
  EXPECT_EQ(simNodeKind(&output), TSimNodeKind::RawInit);
  output.addProperty(std::make_unique<TCompProperty>(std::string(
      "<property name=\"dbname\" access=\"both\" init=\"T\"><type kind=\"string\"/></property>")));
  EXPECT_EQ(simNodeKind(&output), TSimNodeKind::Output);
  TDXLComponent crop;
  crop.setCompClass("crop");
  crop.addProperty(std::make_unique<TCompProperty>(std::string(
      "<property name=\"rate\" access=\"both\" init=\"T\"><type kind=\"double\"/></property>")));
  EXPECT_EQ(simNodeKind(&crop), TSimNodeKind::Component);
}

// Loading selects the root, which shows analysis, notes and log. Selecting out1 swaps the
// right-hand tab set to the output page and makes it current.
TEST(SimFormTabs, TheWindowFollowsTheSelectedNode) {
  Fixture f;
  ASSERT_TRUE(
      f.form->LoadSim(QString::fromStdString(f.document("simrun_single.vds", "", "one.vds"))));
  QTreeWidget* tree = f.form->modelTree();
  // Loading selects the root: the analysis page.
  EXPECT_TRUE(f.form->tabShown("analysisTab"));
  EXPECT_FALSE(f.form->tabShown("initialiseTab"));
  EXPECT_TRUE(f.form->tabShown("notesTab"));
  EXPECT_TRUE(f.form->tabShown("logTab"));
  EXPECT_FALSE(f.form->tabShown("errorTab"));
  EXPECT_TRUE(f.form->isSimulationSelected());
  QTreeWidgetItem* out = findNode(tree, "out1");
  ASSERT_NE(out, nullptr);
  f.form->selectNode(out);
  EXPECT_TRUE(f.form->tabShown("outputTab"));
  EXPECT_FALSE(f.form->tabShown("analysisTab"));
  EXPECT_FALSE(f.form->tabShown("initialiseTab"));
  EXPECT_EQ(f.form->rightTabs()->currentWidget(), f.form->page("outputTab"));
  EXPECT_TRUE(f.form->isModelSelected());
  // Variables and Events show only with the Manager Script page.
  EXPECT_FALSE(f.form->leftTabs()->isTabVisible(1));
  EXPECT_FALSE(f.form->leftTabs()->isTabVisible(2));
  // The tree is pale green.
  EXPECT_TRUE(tree->styleSheet().contains("rgb(232, 255, 232)"));
}

TEST(SimFormRunButtons, OneTallButtonOrTwoStacked) {
  // A fresh Fixture is built on each pass, so the two documents never share a window. With
  // factors, the two buttons are 23 pixels tall and the analysis button starts 24 pixels lower (23
  // plus a one-pixel gap). Without factors, run is a single 41-pixel button.
  for (const bool factors : {false, true}) {
    Fixture f;
    const std::string file = factors ? f.document("simrun_four.vds", "four", "four.vds")
                                     : f.document("simrun_single.vds", "", "one.vds");
    ASSERT_TRUE(f.form->LoadSim(QString::fromStdString(file)));
    f.form->show();
    QPushButton* run = f.form->runButton();
    QPushButton* analysis = f.form->analysisButton();
    EXPECT_TRUE(run->isVisible()) << factors;
    EXPECT_FALSE(f.form->stopButton()->isVisible()) << factors;
    if (factors) {
      EXPECT_EQ(run->height(), 23);
      EXPECT_EQ(analysis->height(), 23);
      EXPECT_TRUE(analysis->isVisible());
      EXPECT_EQ(analysis->y(), run->y() + 24);  // one pixel below
      EXPECT_EQ(analysis->x(), run->x());
    } else {
      EXPECT_EQ(run->height(), 41);
      EXPECT_FALSE(analysis->isVisible());
    }
  }
}

// At the size a new window opens with, the top row reads whole: no box covers a label, no
// label is cut, nothing lies outside the window.
TEST(SimFormLayout, TheTopRowReadsWholeAtTheDefaultSize) {
  // The window must be exposed before sizes and positions are read. Labels are found by their
  // exact text; if two match, the last one wins.
  Fixture f;
  ASSERT_TRUE(
      f.form->LoadSim(QString::fromStdString(f.document("simrun_single.vds", "", "one.vds"))));
  f.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
  std::vector<QWidget*> row;
  for (const char* text : {"Start :", "End :", "Type :", "After processing open"}) {
    QLabel* label = nullptr;
    for (QLabel* l : f.form->findChildren<QLabel*>())
      if (l->text() == text) label = l;
    ASSERT_NE(label, nullptr) << text;
    EXPECT_GE(label->width(), label->sizeHint().width()) << text << " is cut";
    row.push_back(label);
  }
  for (const char* name :
       {"startDateBox", "endDateBox", "cbSimType", "pnlRun", "cbShowResults", "sbOpenReport"}) {
    auto* w = f.form->findChild<QWidget*>(name);
    ASSERT_NE(w, nullptr) << name;
    row.push_back(w);
  }
  // Maps each widget's origin into window coordinates, so widgets with different parents can be
  // compared.
  const auto rectOf = [&](QWidget* w) { return QRect(w->mapTo(f.form.get(), QPoint(0, 0)), w->size()); };
  // Each pair is compared once, since k starts after i. Every widget must also lie fully inside
  // the window.
  for (std::size_t i = 0; i < row.size(); ++i) {
    EXPECT_TRUE(f.form->rect().contains(rectOf(row[i]))) << row[i]->objectName().toStdString();
    for (std::size_t k = i + 1; k < row.size(); ++k)
      EXPECT_FALSE(rectOf(row[i]).intersects(rectOf(row[k])))
          << row[i]->objectName().toStdString() << " / " << row[k]->objectName().toStdString()
          << " " << i << "," << k;
  }
}

TEST(SimFormSave, ProposalsForNewAndSaveAs) {
  Fixture f;
  const std::string saves = f.dir + "saves/";
  fs::create_directories(saves);
  f.session.setLastSavePath(saves);
  QStringList proposals;
  // A chooser that returns an empty string is a cancel, and SaveXML reports that as 2. Every
  // proposal is recorded so the sequence can be checked afterwards.
  f.form->setSaveChooser([&](const QString& title, const QString& proposal) {
    EXPECT_EQ(title, "Save Simulation");
    proposals << proposal;
    return QString();
  });
  // A new document named sim: sim1, then sim2 once sim1.vds exists. Cancelling gives 2.
  EXPECT_EQ(f.form->SaveXML(), 2);
  // With no sim1.vds in the save folder the proposal is sim1. Once the file exists it becomes
  // sim2. The proposal carries no extension.
  writeFile(saves + "sim1.vds", "x");
  EXPECT_EQ(f.form->SaveXML(), 2);
  EXPECT_TRUE(f.form->SaveFileName().isEmpty());
  // Save as of a.vds: a_1, then a_2.
  const std::string a = f.document("simrun_single.vds", "", "a.vds");
  ASSERT_TRUE(f.form->LoadSim(QString::fromStdString(a)));
  // Save As of a loaded document proposes names in that document's own folder: a_1, then a_2 once
  // a_1.vds exists.
  EXPECT_FALSE(f.form->SaveAs());
  writeFile(f.dir + "a_1.vds", "x");
  EXPECT_FALSE(f.form->SaveAs());
  const QStringList expected = {
      QString::fromStdString(saves + "sim1"), QString::fromStdString(saves + "sim2"),
      QString::fromStdString(f.dir + "a_1"), QString::fromStdString(f.dir + "a_2")};
  EXPECT_EQ(proposals, expected);
  // Given the prefix a_, and with a_1.vds now present, the next free name is a_2.vds.
  EXPECT_EQ(TSimForm::GetNextFilename(QString::fromStdString(f.dir + "a_"), "vds"),
            QString::fromStdString(f.dir + "a_2.vds"));
  // Choosing a file saves there and remembers its folder.
  f.form->setSaveChooser(
      [&](const QString&, const QString&) { return QString::fromStdString(saves + "chosen"); });
  EXPECT_TRUE(f.form->SaveAs());
  EXPECT_EQ(f.form->SaveFileName(), QString::fromStdString(saves + "chosen.vds"));
  EXPECT_TRUE(TSimForm::isXMLFile(f.form->SaveFileName()));
}

TEST(SimFormModified, NotesAndLoggingCount) {
  Fixture f;
  const std::string file = f.document("simrun_single.vds", "", "m.vds");
  ASSERT_TRUE(f.form->LoadSim(QString::fromStdString(file)));
  EXPECT_FALSE(f.form->SimModified());
  EXPECT_EQ(f.form->notesMemo()->toPlainText(), "One run into two outputs");
  // Each edit is made and then reverted. Modified must go true and then back to false, so it is
  // measured against the loaded state rather than set by any change.
  struct Edit {
    const char* what;
    std::function<void()> change, undo;
  } edits[] = {
      {"notes", [&] { f.form->notesMemo()->setPlainText("Changed notes"); },
       [&] { f.form->notesMemo()->setPlainText("One run into two outputs"); }},
      {"error log switch", [&] { f.form->errorLogBox()->toggle(); },
       [&] { f.form->errorLogBox()->toggle(); }},
      {"trace switch", [&] { f.form->traceLogBox()->toggle(); },
       [&] { f.form->traceLogBox()->toggle(); }},
  };
  for (const Edit& e : edits) {
    e.change();
    EXPECT_TRUE(f.form->SimModified()) << e.what;
    e.undo();
    EXPECT_FALSE(f.form->SimModified()) << e.what;
  }
  // Saved, the window is not modified; the saved file reads back with the new notes.
  f.form->notesMemo()->setPlainText("Saved notes");
  EXPECT_TRUE(f.form->SimModified());
  // A successful save returns 1. A second fixture, with its own folder and settings, then reads
  // the same file path back.
  EXPECT_EQ(f.form->SaveXML(), 1);
  EXPECT_FALSE(f.form->SimModified());
  Fixture g;
  ASSERT_TRUE(g.form->LoadSim(QString::fromStdString(file)));
  EXPECT_EQ(g.form->notesMemo()->toPlainText(), "Saved notes");
}

TEST(SimFormLogging, TheLoggingTabSaysWhereRedirectedFilesGo) {
  Fixture f;
  auto* label = f.form->findChild<QLabel*>("lblRedirectFolder");
  auto* folder = f.form->findChild<QLineEdit*>("edRedirectFolder");
  ASSERT_NE(label, nullptr);
  ASSERT_NE(folder, nullptr);
  // The folder shown is the user results folder, and it cannot be edited.
  EXPECT_EQ(folder->text().toStdString(), userResultsFolder());
  EXPECT_TRUE(folder->isReadOnly());
  EXPECT_TRUE(label->text().contains("kept after the program ends"));
}

TEST(SimFormModified, ClosingAsksOnlyWhenModified) {
  // An unmodified window closes without asking. A modified one asks exactly once: Cancel keeps it
  // open, No closes and leaves the file alone, and Yes writes the file and puts it at the front of
  // the history.
  struct Case {
    bool modify;
    int answer;
    bool closes;
    int questions;
  } cases[] = {
      {false, QMessageBox::Cancel, true, 0},
      {true, QMessageBox::Cancel, false, 1},
      {true, QMessageBox::No, true, 1},
      {true, QMessageBox::Yes, true, 1},
  };
  for (const Case& c : cases) {
    Fixture f;
    const std::string file = f.document("simrun_single.vds", "", "c.vds");
    ASSERT_TRUE(f.form->LoadSim(QString::fromStdString(file)));
    const std::string before = readFile(file);
    QStringList asked;
    f.form->setAsker([&](const QString& q) {
      asked << q;
      return c.answer;
    });
    if (c.modify) f.form->notesMemo()->setPlainText("other");
    f.form->show();
    EXPECT_EQ(f.form->close(), c.closes) << c.answer;
    EXPECT_EQ(asked.size(), c.questions);
    if (!asked.isEmpty()) {
      EXPECT_EQ(asked[0], "Do you want to save your changes to\rname?");
    }
    if (c.answer == QMessageBox::Yes) {
      EXPECT_NE(readFile(file), before);
      ASSERT_FALSE(f.session.GetHistoryList().empty());
      EXPECT_EQ(f.session.GetHistoryList().front(), file);
    } else {
      EXPECT_EQ(readFile(file), before);
    }
  }
}

TEST(SimFormLoad, TheProgressWindowShowsWhileADocumentLoads) {
  Fixture f;
  const std::string file = f.document("simrun_single.vds", "", "one.vds");
  f.form->show();
  bool seen = false, shown = false, closed = true;
  QString text;
  // A timer runs while the document is read: the reading lets timers through.
  QTimer::singleShot(0, [&] {
    seen = true;
    shown = f.form->progressWindow()->isVisible();
    text = f.form->progressWindow()->label()->text();
    closed = f.form->close();
  });
  ASSERT_TRUE(f.form->LoadSim(QString::fromStdString(file)));
  EXPECT_TRUE(seen);
  EXPECT_TRUE(shown);
  EXPECT_EQ(text, "Loading Simulation.");
  EXPECT_FALSE(closed) << "the window closed under its own reading";
  // Once loading ends, the progress window is hidden and the form is still open.
  EXPECT_FALSE(f.form->progressWindow()->isVisible());
  EXPECT_TRUE(f.form->isVisible());
}

TEST(SimFormLoad, RefusedDocumentsLeaveNothing) {
  // The missing-file case writes nothing, and its refusal message is the same as for a file
  // without a declaration.
  struct Case {
    const char* what;
    std::string text;  // empty: no file at all
    QString message;
  } cases[] = {
      {"no XML declaration", "<cwsimulation name=\"x\"></cwsimulation>",
       "This file does not appear to be a Verdane file"},
      {"plain text", "This is not a document\n", "This file does not appear to be a Verdane file"},
      {"missing file", "", "This file does not appear to be a Verdane file"},
      {"malformed XML", "<?xml version=\"1.0\"?>\r\n<cwsimulation name=\"x\"><component",
       "Cannot read "},
  };
  for (const Case& c : cases) {
    Fixture f;
    const std::string file = f.dir + "bad.vds";
    if (!c.text.empty()) writeFile(file, c.text);
    EXPECT_FALSE(f.form->LoadSim(QString::fromStdString(file))) << c.what;
    // After a refusal there is a message, no save name and no components, and any file that was
    // written is left unchanged.
    ASSERT_FALSE(f.messages.isEmpty()) << c.what;
    EXPECT_TRUE(f.messages.back().startsWith(c.message))
        << c.what << " " << f.messages.back().toStdString();
    EXPECT_TRUE(f.form->SaveFileName().isEmpty()) << c.what;
    EXPECT_EQ(f.form->simulation().compCount(), 0) << c.what;
    if (!c.text.empty()) {
      EXPECT_EQ(readFile(file), c.text) << c.what;
    }
  }
}

TEST(SimFormLoad, TheFirstFiftyBytesMustHoldTheDeclaration) {
  // Every case overwrites the same file in one folder.
  Fixture f;
  struct Case {
    std::string bytes;
    bool xml;
  } cases[] = {
      {"<?xml version=\"1.0\"?><a/>", true},
      {std::string(36, ' ') + "<?xml version=\"1.0\"?>", true},   // ends within 50 bytes
      {std::string(40, ' ') + "<?xml version=\"1.0\"?>", false},  // starts too late
      {std::string("\0<?xml version=", 15), false},               // after a zero byte
  };
  for (const Case& c : cases) {
    writeFile(f.dir + "h.vds", c.bytes);
    EXPECT_EQ(TSimForm::isXMLFile(QString::fromStdString(f.dir + "h.vds")), c.xml) << c.bytes;
  }
}

}  // namespace
}  // namespace vdn

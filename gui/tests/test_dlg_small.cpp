// The About box, the new-file-type dialog, the text viewer, the upgrade chooser and Options.
#include "gui/dlgcompupgrade.h"
#include "gui/dlgsdml.h"
#include "gui/msgboxsink.h"
#include "core/dxlcomp.h"
#include "gui/nvsession.h"
#include "gui/vabout.h"
#include "gui/voptdlg.h"
#include "gui/vtypedlg.h"

#include "core/osinterface.h"
#include "widgettest.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>
#include <thread>

using namespace vdn;

// Each showMessage call is held until the event loop runs, and then the whole burst appears as one
// box. The sink records every box as three parallel entries: the warning flag with the text, the
// caption, and the thread that showed it. Index i of each vector is the same box.
TEST(MessageBoxSink, ABurstOfMessagesIsOneBoxInTheWindowThread) {
  std::vector<std::pair<bool, QString>> shown;
  std::vector<QString> captions;
  std::vector<std::thread::id> threads;
  // ASSERT_* returns from the test early, and the sink's lambda captures these locals by
  // reference. This guard removes the sink on every exit so no later message reaches destroyed
  // vectors.
  struct Remove {
    ~Remove() { removeMessageBoxSink(); }
  } remove;
  installMessageBoxSink([&](bool warning, const QString& text, const QString& caption) {
    shown.emplace_back(warning, text);
    captions.push_back(caption);
    threads.push_back(std::this_thread::get_id());
  });
  // Nothing is shown while the caller is still speaking.
  showMessage("Output db farm.db not found", TMessageKind::Warning);
  showMessage("Info: 3 rows");
  // Showing is deferred to the event loop, so nothing has arrived yet.
  EXPECT_TRUE(shown.empty());
  QCoreApplication::processEvents();
  // Both messages become one box, joined by a blank line. One warning in the burst is enough to
  // make the whole box a warning.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].first);
  EXPECT_EQ(shown[0].second, "Output db farm.db not found\n\nInfo: 3 rows");
  EXPECT_EQ(captions[0], "Verdane");
  // A message from another thread is shown by the window thread.
  std::thread([] { showMessage("from a worker"); }).join();
  QCoreApplication::processEvents();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_FALSE(shown[1].first);
  // This thread is the one that runs processEvents, so the box was shown by the window thread, not
  // the worker.
  EXPECT_EQ(threads[1], std::this_thread::get_id());
  // A long burst lists the first messages and counts the rest.
  for (int i = 1; i <= kMaxMessagesInBox + 5; ++i) showMessage("row " + std::to_string(i));
  QCoreApplication::processEvents();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(shown[2].second.startsWith("row 1\n\nrow 2"));
  EXPECT_TRUE(shown[2].second.contains(QString("row %1").arg(kMaxMessagesInBox)));
  EXPECT_FALSE(shown[2].second.contains(QString("row %1").arg(kMaxMessagesInBox + 1)));
  EXPECT_TRUE(shown[2].second.endsWith("... and 5 more messages"));
  // A missing library file: a warning captioned "File not found".
  showMessage("Failed to add Manager component.\r\n\r\nFile doesn't exist:\r\n/x/manager.dll",
              TMessageKind::FileNotFound);
  QCoreApplication::processEvents();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_TRUE(shown[3].first);
  // The FileNotFound kind keeps the warning flag but replaces the usual caption.
  EXPECT_EQ(captions[3], "File not found");
  removeMessageBoxSink();
}

TEST(DialogSmall, AboutShowsVersionAndBuildAndClosesOnAClick) {
  TdlgAbout dlg;
  EXPECT_EQ(dlg.windowTitle(), "Verdane");
  EXPECT_EQ(dlg.versionLabel()->text(), "Version 1.4.5");
  EXPECT_EQ(dlg.buildLabel()->text(), "Build 23 May 2012");
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // A click on the picture closes the box with Accepted, the same result as OK.
  QTest::mouseClick(dlg.picture(), Qt::LeftButton);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // A window manager without a close box still leaves a way out: the box's own button.
  TdlgAbout again;
  ASSERT_NE(again.closeButton(), nullptr);
  // remove('&') strips the mnemonic marker, so "&Close" and "Close" both match.
  EXPECT_EQ(again.closeButton()->text().remove('&'), "Close");
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  EXPECT_TRUE(again.closeButton()->isVisible());
  // Not resizable: a window manager draws no resize strip under the button.
  EXPECT_EQ(again.minimumSize(), again.maximumSize());
  // The button's bottom edge lies within the dialog's height, so the whole button is inside the
  // fixed-size box.
  EXPECT_LE(again.closeButton()->geometry().bottom(), again.height());
  QTest::mouseClick(again.closeButton(), Qt::LeftButton);
  EXPECT_FALSE(again.isVisible());
}

TEST(DialogSmall, NewFileTypeAnswers) {
  // batch ticks the batch radio button, ok chooses accept over reject, and ext is the answer
  // expected. Cancel gives an empty extension whichever button is ticked.
  struct Case {
    bool batch;
    bool ok;
    const char* ext;
  } cases[] = {{false, true, "VDS"}, {true, true, "VDL"}, {true, false, ""}};
  for (const Case& c : cases) {
    TdlgNewFileType dlg;
    // The simulation choice is ticked on a new dialog.
    EXPECT_TRUE(dlg.simulationButton()->isChecked());
    if (c.batch) dlg.batchButton()->setChecked(true);
    if (c.ok)
      dlg.accept();
    else
      dlg.reject();
    EXPECT_EQ(dlg.GetNewTypeExt().toStdString(), c.ext);
  }
  // Wide enough for the caption bar to show "Select File Type" whole.
  TdlgNewFileType dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QFont bold = QApplication::font();
  bold.setBold(true);
  // The caption is measured in the bold application font, plus 100 pixels for the title bar's
  // margin and buttons.
  EXPECT_GE(dlg.width(), QFontMetrics(bold).horizontalAdvance("Select File Type") + 100);
  EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
  // The fixed height is no less than the size hint, so no control is clipped.
  EXPECT_GE(dlg.height(), dlg.sizeHint().height());
}

TEST(DialogSmall, TextViewerLoadsOrSaysWhy) {
  TfrmSDML v;
  EXPECT_EQ(v.windowTitle(), "Simulation");
  // The failure text is a fixed prefix followed by the path as given, so an empty path leaves only
  // the prefix.
  v.init("");
  EXPECT_EQ(v.memo()->toPlainText(), "Cannot load the file: ");
  v.init("/no/such/file.sdml");
  EXPECT_EQ(v.memo()->toPlainText(), "Cannot load the file: /no/such/file.sdml");
  // VDN_TEST_DATA is a string literal, and it is pasted onto the file name at compile time.
  v.init(QStringLiteral(VDN_TEST_DATA "/dlg_sdml.txt"));
  EXPECT_TRUE(v.memo()->toPlainText().startsWith("<simulation name=\"farm\">"));
  EXPECT_TRUE(v.memo()->isReadOnly());
  // initMemo replaces the text with the list's lines joined by newlines.
  v.initMemo({"one", "two"});
  EXPECT_EQ(v.memo()->toPlainText(), "one\ntwo");
}

TEST(DialogSmall, TextViewerSearch) {
  TfrmSDML v;
  QStringList infos;
  // The info box is replaced by a recorder, so "Not found" is collected instead of opening a modal
  // box.
  v.setInfoBox([&](QWidget*, const QString& m) { infos << m; });
  v.init(QStringLiteral(VDN_TEST_DATA "/dlg_sdml.txt"));
  const QString text = v.memo()->toPlainText();
  // Match case off: "Paddock" also finds "paddock" further on.
  ASSERT_TRUE(v.search("Paddock", false));
  int first = v.memo()->textCursor().selectionStart();
  EXPECT_EQ(first, text.indexOf("Paddock"));
  ASSERT_TRUE(v.search("Paddock", false));
  EXPECT_EQ(v.memo()->textCursor().selectionStart(), text.indexOf("paddock.dll"));
  EXPECT_EQ(v.memo()->textCursor().selectedText(), "paddock");
  // Nothing further: "Not found", selection kept.
  EXPECT_FALSE(v.search("Paddock", true));
  EXPECT_EQ(infos, QStringList{"Not found"});
  EXPECT_EQ(v.memo()->textCursor().selectedText(), "paddock");
  // Find... takes the selection; Find again goes on from one past it.
  v.memo()->moveCursor(QTextCursor::Start);
  // The search from the start selects the first "component". openFind copies that selection into
  // the find edit.
  v.search("component", true);
  v.openFind();
  EXPECT_EQ(v.findDialog()->findEdit()->text(), "component");
  // Find again starts one character past the selection's start, so it reaches the second
  // occurrence rather than the same one.
  ASSERT_TRUE(v.findAgain());
  EXPECT_EQ(v.memo()->textCursor().selectionStart(),
            text.indexOf("component", text.indexOf("component") + 1));
}

TEST(DialogSmall, UpgradeChooserKeepsOneTicked) {
  TfrmCompUpgrade dlg;
  dlg.setInitialFile("/old/wheat.so");
  // Choices() is filled before show(). The list widget is read only after showing, when it holds
  // one row per choice.
  dlg.Choices() << "/a/wheat.so"
                << "/b/wheat.so"
                << "/c/wheat.so";
  dlg.show();
  EXPECT_EQ(dlg.originalEdit()->text(), "/old/wheat.so");
  QListWidget* list = dlg.choiceList();
  ASSERT_EQ(list->count(), 3);
  // The first choice starts out ticked.
  EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
  // Ticking one row unticks the others, so exactly one choice stays ticked.
  list->item(2)->setCheckState(Qt::Checked);
  EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
  dlg.accept();
  // After accept, the chosen file is the path of the ticked row.
  EXPECT_EQ(dlg.ChosenFile(), "/c/wheat.so");
  TfrmCompUpgrade none;
  none.show();
  EXPECT_EQ(none.choiceList()->count(), 0);
  // With no choices, nothing is ticked and the chosen file is empty.
  none.accept();
  EXPECT_EQ(none.ChosenFile(), "");
}

TEST(DialogSmall, OptionsReadAndWriteTheSettings) {
  // A private folder keeps this test's ini file apart from any other settings.
  QString folder = QString::fromStdString(makePrivateTempSubfolder("dlgopt"));
  TNVSession session("verdane.ini", folder.toStdString());
  // Columns 5 and 6 are both shown, and the single min/max box reflects them together.
  session.setShowInitColumn(5, true);
  session.setShowInitColumn(6, true);
  session.setAddManager(true);
  session.setDefaultTab("Crops");
  session.setMaxSimsInMemory(25);
  // The dialog works on the session by reference. load copies the settings into the controls, and
  // accept writes them back.
  TOptionDlg dlg(session);
  dlg.load();
  EXPECT_TRUE(dlg.minMaxBox()->isChecked());
  EXPECT_TRUE(dlg.addManagerBox()->isChecked());
  EXPECT_EQ(dlg.defaultTabEdit()->text(), "Crops");
  EXPECT_EQ(dlg.maxSimsEdit()->text(), "25");
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "fixed: no resize strip under the buttons";
  QStringList labels;
  for (const QLabel* l : dlg.findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.join("|").contains("When more than this number of simulations"))
      << labels.join("|").toStdString();
  // Unticking min/max clears both columns, and the non-numeric "abc" is stored as 10 once the
  // dialog is accepted.
  dlg.minMaxBox()->setChecked(false);
  dlg.maxSimsEdit()->setText("abc");
  dlg.subEventsBox()->setChecked(true);
  dlg.historyBox()->setValue(7);
  dlg.accept();
  EXPECT_FALSE(session.getShowInitColumn(5));
  EXPECT_FALSE(session.getShowInitColumn(6));
  EXPECT_EQ(session.MaxSimsInMemory(), 10);
  EXPECT_TRUE(session.getShowSubEventInits());
  EXPECT_EQ(session.FilesInHistory(), 7);

  // Cancel writes nothing.
  TOptionDlg again(session);
  again.load();
  again.defaultTabEdit()->setText("Other");
  // reject writes nothing back, so the edited tab name never reaches the session.
  again.reject();
  EXPECT_EQ(session.getDefaultTab(), "Crops");

  // Browse starts at the editor when it exists, else in /usr/bin.
  QString asked;
  // The file dialog is replaced by a recorder that keeps the start location it was given and
  // answers a fixed path.
  again.setOpenFile([&](QWidget*, const QString&, const QString& start, const QString&) {
    asked = start;
    return QString("/usr/bin/vi");
  });
  // The editor named here does not exist as a file, so browsing starts in /usr/bin.
  again.editorEdit()->setText("no-such-editor");
  again.browseEditor();
  EXPECT_EQ(asked, "/usr/bin");
  EXPECT_EQ(again.editorEdit()->text(), "/usr/bin/vi");
  // The editor named here is an existing file, so browsing starts at that file's own path.
  again.editorEdit()->setText(QStringLiteral(VDN_TEST_DATA "/dlg_sdml.txt"));
  again.browseEditor();
  EXPECT_EQ(asked, QStringLiteral(VDN_TEST_DATA "/dlg_sdml.txt"));
}

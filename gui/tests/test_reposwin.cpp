// The repository pane offscreen: both repositories in one tree, the pages, the commands, drops
// driven through the tree's model, and the close questions.
#include "gui/reposwin.h"

#include "core/dxlcomp.h"
#include "core/osinterface.h"
#include "core/ucrc.h"
#include "core/widgets/helppages.h"
#include "core/widgets/vtcontainer.h"
#include "farmsystem/greport.h"
#include "gui/cwrepos.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/repositem.h"
#include "gui/simscript.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so line ends are compared exactly as written.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// VDN_TEST_DATA names the fixture root; std.vdr, custom.vdr and broken.vdr are taken from its
// reposwin folder.
const fs::path kData = fs::path(VDN_TEST_DATA) / "reposwin";

// One pane over copies of the two fixture repositories in a private folder.
struct Pane {
  // dir is declared before the two file paths so that their initialisers, which build on it, see
  // it already set.
  fs::path dir = makePrivateTempSubfolder("reposwin-");
  fs::path stdFile = dir / "std.vdr";
  fs::path custFile = dir / "custom.vdr";
  std::unique_ptr<TNVSession> session;
  std::unique_ptr<TVRepository> window;
  std::vector<QString> questions;
  std::vector<QMessageBox::StandardButton> answers;  // taken in order; Yes when none are left
  std::vector<QString> messages;

  // The fixtures are copied rather than used in place, so any save touches only this pane's
  // folder. Creating an empty std.___ file beside the standard copy is all that stdWritable adds,
  // and panes built with it see a writable standard repository. The hooks are set before
  // OpenRepository, so messages raised while loading, as for broken.vdr, are caught.
  explicit Pane(bool stdWritable = false, const char* custom = "custom.vdr") {
    fs::copy_file(kData / "std.vdr", stdFile);
    fs::copy_file(kData / custom, custFile);
    if (stdWritable) std::ofstream(dir / "std.___") << "";
    session = std::make_unique<TNVSession>("verdane.ini", (dir / "work").string());
    session->setStdReposFilename(stdFile.string());
    session->setCustomReposFilename(custFile.string());
    window = std::make_unique<TVRepository>(*session);
    // Records every question and answers from the front of the queue.
    window->setQuestion([this](const QString& text, QMessageBox::StandardButtons) {
      questions.push_back(text);
      if (answers.empty()) return QMessageBox::Yes;
      const auto a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
    window->setMessage([this](const QString& text) { messages.push_back(text); });
    window->OpenRepository();
  }
  // The window goes before the session it was built over, then the folder. The error_code overload
  // keeps a failed removal from throwing out of the destructor.
  ~Pane() {
    window.reset();
    session.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  QAbstractItemModel& model() const { return *window->model(); }
  // The node reached by captions from a root ("Custom/Mine/clock").
  QModelIndex node(const QString& path) const {
    // The first part picks the root: "Custom" gives the custom root and anything else the standard
    // one. A missing caption leaves an invalid index, which ends the walk. If two children share a
    // caption, the last one wins, because the scan does not stop at a match.
    const QStringList parts = path.split('/');
    QModelIndex at = parts[0] == "Custom" ? window->custRoot() : window->stdRoot();
    for (int i = 1; i < parts.size() && at.isValid(); ++i) {
      QModelIndex next;
      for (int r = 0; r < model().rowCount(at); ++r)
        if (model().index(r, 0, at).data().toString() == parts[i]) next = model().index(r, 0, at);
      at = next;
    }
    return at;
  }
  QStringList captions(const QString& path) const {
    const QModelIndex at = node(path);
    QStringList out;
    for (int r = 0; r < model().rowCount(at); ++r) out << model().index(r, 0, at).data().toString();
    return out;
  }
  // ASSERT_TRUE in a void helper only returns from the helper; the calling test goes on.
  void select(const QString& path) {
    const QModelIndex at = node(path);
    ASSERT_TRUE(at.isValid()) << path.toStdString();
    window->selectNode(at);
  }
  TReposItem* item(const QString& path) const { return window->GetReposItem(node(path)); }
  // Reads the repository itself rather than the tree, to show that a change reached the data; a
  // null parent lists the top level.
  std::vector<std::string> names(TCWRepository& r, const TReposItem* parent) const {
    std::vector<TReposItem*> items;
    r.getChildItems(parent, items);
    std::vector<std::string> out;
    for (auto* i : items) out.push_back(i->Name());
    return out;
  }
};

// Either part can be left out: a null format adds no custom data, and plain false adds no text.
// The clipboard takes ownership of the released data.
void setClipboard(const char* format, const std::string& text, bool plain) {
  auto data = std::make_unique<QMimeData>();
  if (plain) data->setText(QString::fromStdString(text));
  if (format) data->setData(format, QByteArray::fromStdString(text));
  QGuiApplication::clipboard()->setMimeData(data.release());
}

// Builds drag data that carries the same text as plain text and in the component format.
std::unique_ptr<QMimeData> simComponent(const std::string& text) {
  auto data = std::make_unique<QMimeData>();
  data->setText(QString::fromStdString(text));
  data->setData(kMimeCwComp, QByteArray::fromStdString(text));
  return data;
}

// Has the fixture clock's class but is named "timer". Its start differs from the clock's, and it
// adds a timestep the clock lacks; the drop test relies on each difference.
const std::string kSimClock =
    "<component name=\"timer\" active=\"T\" class=\"time server\">"
    "<executable name=\"Horolan.dll\" version=\"1.1\"/><initdata><![CDATA[<initsection>"
    "<init name=\"start\" kind=\"string\"><val>2001/02/03</val></init>"
    "<init name=\"timestep\" kind=\"integer4\"><val>2</val></init>"
    "</initsection>]]></initdata></component>";

// After opening, the standard root comes first and stays collapsed and selected, while the custom
// root is expanded. Neither root has an item behind it, and both use image 10.
TEST(ReposWindow, OpensBothRepositoriesInOneTree) {
  Pane p;
  TVRepository& w = *p.window;
  EXPECT_EQ(w.windowTitle().toStdString(), p.stdFile.string());
  ASSERT_EQ(p.model().rowCount(), 2);
  EXPECT_EQ(w.stdRoot().data().toString(), "Standard Repository");
  EXPECT_EQ(w.custRoot().data().toString(), "Custom");
  EXPECT_EQ(w.nodeImage(w.stdRoot()), 10);
  EXPECT_EQ(w.nodeImage(w.custRoot()), 10);
  EXPECT_EQ(w.GetReposItem(w.stdRoot()), nullptr);
  EXPECT_EQ(w.GetReposItem(w.custRoot()), nullptr);
  EXPECT_EQ(w.GetReposItem(QModelIndex()), nullptr);
  EXPECT_FALSE(w.tree()->isExpanded(w.stdRoot()));
  EXPECT_TRUE(w.tree()->isExpanded(w.custRoot()));
  EXPECT_EQ(w.selectedNode(), w.stdRoot());
  EXPECT_EQ(w.currentPage(), "reposTab");
  EXPECT_FALSE(w.stdIsWriteable());

  EXPECT_EQ(p.captions("Standard Repository"),
            QStringList({"Components", "Daily summary", "Monthly"}));
  EXPECT_EQ(p.captions("Standard Repository/Components"),
            QStringList({"clock", "daily", "manager", "farm", "wheat"}));
  EXPECT_EQ(p.captions("Standard Repository/Components/farm"), QStringList({"grass"}));
  EXPECT_EQ(p.captions("Custom"), QStringList({"Mine", "Empty", "Yearly"}));

  // The image the tree shows for a node is the one its item gives, including for a component
  // nested in a system.
  struct Image {
    const char* path;
    int image;
  } images[] = {
      {"Standard Repository/Components", 0},       {"Standard Repository/Components/manager", 5},
      {"Standard Repository/Components/clock", 7}, {"Standard Repository/Components/farm/grass", 7},
      {"Standard Repository/Daily summary", 8},    {"Standard Repository/Monthly", 9}};
  for (const Image& i : images) {
    EXPECT_EQ(w.nodeImage(p.node(i.path)), i.image) << i.path;
    EXPECT_EQ(p.item(i.path)->ImageIndex(), i.image) << i.path;
  }

  // The hashes are those of the one-line texts as loaded.
  EXPECT_EQ(w.stdRepHash(), textCRC32(w.stdRepository().repositoryToXML(false)));
  EXPECT_EQ(w.custRepHash(), textCRC32(w.custRepository().repositoryToXML(false)));
  EXPECT_NE(w.stdRepHash(), 0u);

  // Hints: the custom root shows its file, the read-only standard root nothing.
  EXPECT_EQ(w.custRoot().data(Qt::ToolTipRole).toString().toStdString(), p.custFile.string());
  EXPECT_TRUE(w.stdRoot().data(Qt::ToolTipRole).toString().isEmpty());
  EXPECT_EQ(w.tree()->toolTip(), "Right Click to add items");
  EXPECT_TRUE(p.messages.empty());
}

// The pane's own window has already opened the fixtures. A second window on the same session,
// pointed at a file that does not exist, creates that file holding a single "Folder" item and
// raises no message.
TEST(ReposWindow, AMissingCustomRepositoryIsCreatedEmpty) {
  Pane p(false, "custom.vdr");
  fs::path fresh = p.dir / "new";
  fs::create_directory(fresh);
  p.session->setCustomReposFilename((fresh / "mine.vdr").string());
  TVRepository w(*p.session);
  w.setMessage([&](const QString& m) { p.messages.push_back(m); });
  w.OpenRepository();
  EXPECT_TRUE(fs::exists(fresh / "mine.vdr"));
  ASSERT_EQ(w.model()->rowCount(w.custRoot()), 1);
  EXPECT_EQ(w.model()->index(0, 0, w.custRoot()).data().toString(), "Folder");
  EXPECT_TRUE(p.messages.empty());
}

// Selection alone picks the page. Folders show notes, code fragments and manager components the
// script, other components the properties page, and reports the report page; a root goes back to
// the repository page. Everything below the read-only standard root is shown read-only.
TEST(ReposWindow, SelectionShowsTheItemsPage) {
  Pane p(false);
  TVRepository& w = *p.window;
  p.select("Standard Repository/Components");
  EXPECT_EQ(w.currentPage(), "notesTab");
  EXPECT_EQ(w.notesMemo()->toPlainText(), "Ready-made components.\nDrag them into a simulation.");
  EXPECT_TRUE(w.notesMemo()->isReadOnly());

  p.select("Standard Repository/Monthly");
  EXPECT_EQ(w.currentPage(), "managerTab");
  EXPECT_EQ(w.scriptEditor()->toPlainText(), "IF clock.day_no = 1 {\n}");
  EXPECT_TRUE(w.scriptEditor()->isReadOnly());

  p.select("Standard Repository/Components/manager");
  EXPECT_EQ(w.currentPage(), "managerTab");
  EXPECT_EQ(w.scriptEditor()->toPlainText(), "DEFINE INTEGER days\ndays = days + 1");

  // Bare init data appears as text in the memo, and the value tree is hidden.
  p.select("Standard Repository/Components/wheat");
  EXPECT_EQ(w.currentPage(), "PropertiesTab");
  EXPECT_FALSE(w.initMemo()->isHidden());
  EXPECT_TRUE(w.initTree()->isHidden());
  EXPECT_EQ(w.initMemo()->toPlainText(),
            "<initdata><cultivar>hartog</cultivar><sowing>may</sowing></initdata>");
  EXPECT_TRUE(w.initMemo()->isReadOnly());

  // A component with an init section shows its values in the three-column tree instead, and the
  // memo is hidden.
  p.select("Standard Repository/Components/clock");
  EXPECT_EQ(w.currentPage(), "PropertiesTab");
  EXPECT_TRUE(w.initMemo()->isHidden());
  EXPECT_FALSE(w.initTree()->isHidden());
  ASSERT_EQ(w.initModel()->rowCount(), 2);
  EXPECT_EQ(w.initModel()->index(0, 0).data().toString(), "start");
  EXPECT_EQ(w.initModel()->index(0, 1).data().toString(), "2000/01/01");
  EXPECT_EQ(w.initModel()->headerData(1, Qt::Horizontal).toString(), "Value");
  EXPECT_EQ(w.initModel()->columnCount(), 3);
  // Locked below the read-only standard repository.
  EXPECT_FALSE(w.initModel()->flags(w.initModel()->index(0, 1)) & Qt::ItemIsEditable);

  p.select("Standard Repository/Daily summary");
  EXPECT_EQ(w.currentPage(), "reportTab");
  EXPECT_TRUE(w.reportView()->toPlainText().contains("Daily summary"));

  // The same kind of component in the custom repository allows its value column to be edited.
  p.select("Custom/Mine/clock");
  EXPECT_EQ(w.currentPage(), "PropertiesTab");
  EXPECT_TRUE(w.initModel()->flags(w.initModel()->index(0, 1)) & Qt::ItemIsEditable);

  p.select("Custom");
  EXPECT_EQ(w.currentPage(), "reposTab");
}

// The cursor sits inside the IF keyword when the action fires. Both help hooks record what they
// receive, so a single entry shows that help was asked for once, whether or not the page exists.
// The expected path is the help page for the keyword's context.
TEST(ReposWindow, CtrlF1InTheScriptOpensTheHelpOfTheConstructUnderTheCursor) {
  Pane p(false);
  TVRepository& w = *p.window;
  p.select("Standard Repository/Monthly");
  ASSERT_EQ(w.currentPage(), "managerTab");
  std::vector<QString> asked;
  setHelpOpener([&](const QUrl& url) {
    asked.push_back(url.toLocalFile());
    return true;
  });
  setHelpMissingHandler([&](const QString& path) { asked.push_back(path); });
  QPlainTextEdit* edit = w.scriptEditor();
  QTextCursor c = edit->textCursor();
  c.setPosition(1);  // inside "IF"
  edit->setTextCursor(c);
  auto* help = edit->findChild<QAction*>("scriptContextHelp");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F1));
  help->trigger();
  // Clearing both hooks keeps later tests from reaching these lambdas and their local vector.
  setHelpOpener({});
  setHelpMissingHandler({});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(QDir::fromNativeSeparators(asked[0]).toStdString(),
            helpPagePath(applicationHelpFile(), keywordHelpContext("IF")).toStdString());
  EXPECT_NE(keywordHelpContext("IF"), 0);
}

// Each row builds its own pane, with only the given format on the clipboard and no plain text.
// Delete follows cut in every row, and open file and save are visible only on roots. A component
// format pastes into a system but not onto a plain component or the custom root, and a report
// format pastes into a custom folder. New folders go only on roots and folders of a writable
// repository.
TEST(ReposWindow, PopupFollowsTheNodeAndTheClipboard) {
  struct Case {
    bool stdWritable;
    const char* path;
    const char* format;  // clipboard
    bool cut, copy, paste, rename, newFolder, openFile;
  } cases[] = {
      {false, "Standard Repository", kMimeCwReposFolder, false, false, false, false, false, true},
      {true, "Standard Repository", kMimeCwReposFolder, false, false, true, false, true, true},
      {false, "Standard Repository/Components", kMimeCwComp, false, true, false, false, false,
       false},
      {true, "Standard Repository/Components", kMimeCwComp, true, true, true, true, true, false},
      {false, "Custom", kMimeCwComp, false, false, false, false, true, true},
      {false, "Custom/Mine", kMimeCwReposReport, true, true, true, true, true, false},
      {false, "Custom/Mine/paddock1", kMimeCwComp, true, true, true, true, false, false},
      {false, "Custom/Mine/clock", kMimeCwComp, true, true, false, true, false, false},
  };
  for (const Case& c : cases) {
    Pane p(c.stdWritable);
    setClipboard(c.format, "<x/>", false);
    p.select(c.path);
    p.window->updatePopup();
    auto on = [&](const char* name) { return p.window->command(name)->isEnabled(); };
    EXPECT_EQ(on("miCut"), c.cut) << c.path;
    EXPECT_EQ(on("miCopy"), c.copy) << c.path;
    EXPECT_EQ(on("miPaste"), c.paste) << c.path;
    EXPECT_EQ(on("Rename1"), c.rename) << c.path;
    EXPECT_EQ(on("miDelete"), c.cut) << c.path;
    EXPECT_EQ(on("miNewFolder"), c.newFolder) << c.path;
    EXPECT_EQ(p.window->command("miOpenfile")->isVisible(), c.openFile) << c.path;
    EXPECT_EQ(p.window->command("miSave")->isVisible(), c.openFile) << c.path;
    EXPECT_FALSE(p.window->command("miPasteAsScript")->isVisible()) << c.path;
  }
}

// Below the read-only standard root, delete, cut, new folder and rename do nothing and ask
// nothing, and no caption editor is opened.
TEST(ReposWindow, AReadOnlyStandardRepositoryIsViewedAndCopiedButNeverChanged) {
  Pane p(false);
  TVRepository& w = *p.window;
  const std::string before = readFile(p.stdFile);
  const std::size_t count = w.stdRepository().getAllItems().size();

  p.select("Standard Repository/Components");
  w.deleteSelected(true);
  w.cut();
  w.newFolder();
  w.rename();
  EXPECT_TRUE(p.questions.empty());
  EXPECT_EQ(w.stdRepository().getAllItems().size(), count);
  EXPECT_EQ(w.tree()->indexWidget(p.node("Standard Repository/Components")), nullptr);
  // The caption cannot be edited either.
  EXPECT_FALSE(p.model().flags(p.node("Standard Repository/Components")) & Qt::ItemIsEditable);

  // Copy works and puts the folder in its own format and as text.
  w.CopyItemToClipboard();
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(clip->hasFormat(kMimeCwReposFolder));
  EXPECT_TRUE(clip->hasText());
  // The folder format holds the same text that itemToSDML gives for the item with -1.
  const std::string folderText = clip->data(kMimeCwReposFolder).toStdString();
  EXPECT_EQ(folderText, w.stdRepository().itemToSDML(p.item("Standard Repository/Components"), -1));

  // Pasting into it is refused; into the custom repository it lands with all its contents.
  p.select("Standard Repository/Components");
  w.paste();
  EXPECT_EQ(w.stdRepository().getAllItems().size(), count);
  // Pasted into a custom folder, the copy goes after the existing children and brings the whole
  // subtree, down to the system's child.
  p.select("Custom/Mine");
  w.paste();
  EXPECT_EQ(p.captions("Custom/Mine"), QStringList({"clock", "paddock1", "Components"}));
  EXPECT_EQ(p.captions("Custom/Mine/Components"),
            QStringList({"clock", "daily", "manager", "farm", "wheat"}));
  EXPECT_EQ(p.captions("Custom/Mine/Components/farm"), QStringList({"grass"}));

  // Save on the read-only root writes nothing; closing never asks about it.
  p.select("Standard Repository");
  w.save();
  EXPECT_EQ(readFile(p.stdFile), before);
  // The paste changed the custom repository, so closing asks about that one alone, and No still
  // lets the window close.
  p.answers = {QMessageBox::No};
  EXPECT_TRUE(w.queryClose());
  EXPECT_EQ(p.questions,
            std::vector<QString>({"Do you want to save the changes to your repository?"}));
}

// Each kind is copied in its own format and no other. A component and a code fragment also add
// plain text; a report does not.
TEST(ReposWindow, ComponentAndReportCopiesCarryTheirOwnFormats) {
  Pane p(false);
  TVRepository& w = *p.window;
  struct Case {
    const char* path;
    const char* format;
    bool text;
  } cases[] = {{"Standard Repository/Components/clock", kMimeCwComp, true},
               {"Standard Repository/Daily summary", kMimeCwReposReport, false},
               {"Standard Repository/Monthly", kMimeCwCode, true}};
  for (const Case& c : cases) {
    p.select(c.path);
    w.copy();
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(clip->hasFormat(c.format)) << c.path;
    EXPECT_EQ(clip->hasText(), c.text) << c.path;
    for (const char* other : {kMimeCwComp, kMimeCwReposFolder, kMimeCwReposReport, kMimeCwCode}) {
      if (std::string(other) != c.format) {
        EXPECT_FALSE(clip->hasFormat(other)) << c.path;
      }
    }
  }
  // A copied code fragment pastes as a code fragment.
  p.select("Standard Repository/Monthly");
  w.copy();
  p.select("Custom/Empty");
  w.paste();
  ASSERT_EQ(p.captions("Custom/Empty"), QStringList({"Monthly"}));
  EXPECT_EQ(p.item("Custom/Empty/Monthly")->ItemType(), "code");
  // The pasted copy also keeps the code image 9.
  EXPECT_EQ(w.nodeImage(p.node("Custom/Empty/Monthly")), 9);
}

// The standard repository is writable here, so its root accepts a folder. The copied component is
// refused on the custom root, which leaves the count and the captions unchanged.
TEST(ReposWindow, AComponentPastedOnARootIsNotInserted) {
  Pane p(true);
  TVRepository& w = *p.window;
  p.select("Custom/Mine/clock");
  w.copy();
  const std::size_t count = w.custRepository().getAllItems().size();
  p.select("Custom");
  w.paste();
  EXPECT_EQ(w.custRepository().getAllItems().size(), count);
  EXPECT_EQ(p.captions("Custom"), QStringList({"Mine", "Empty", "Yearly"}));
  // A folder goes to the top level.
  p.select("Custom/Empty");
  w.copy();
  p.select("Standard Repository");
  w.paste();
  EXPECT_EQ(p.captions("Standard Repository"),
            QStringList({"Components", "Daily summary", "Monthly", "Empty"}));
  // A component goes into a system.
  p.select("Custom/Mine/clock");
  w.copy();
  p.select("Custom/Mine/paddock1");
  // Pasted into paddock1, the component goes after the system's own child, soil.
  w.paste();
  EXPECT_EQ(p.captions("Custom/Mine/paddock1"), QStringList({"soil", "clock"}));
}

// Dragging puts the drag format on the data. Each drop is checked before it is made: it is refused
// on the standard repository, on the custom root and on a plain component, and accepted on a
// custom folder.
TEST(ReposWindow, DraggingOutOfTheReadOnlyStandardRepositoryCopies) {
  Pane p(false);
  TVRepository& w = *p.window;
  const std::string before = w.stdRepository().repositoryToXML(false);
  const std::string original =
      w.stdRepository().itemToSDML(p.item("Standard Repository/Components"), -1);
  std::unique_ptr<QMimeData> drag(w.model()->mimeData({p.node("Standard Repository/Components")}));
  ASSERT_NE(drag, nullptr);
  EXPECT_TRUE(drag->hasFormat(kMimeReposDrag));
  // Never onto the read-only repository itself, nor onto a root.
  EXPECT_FALSE(w.model()->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1,
                                          p.node("Standard Repository/Components/farm")));
  EXPECT_FALSE(w.model()->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1, w.custRoot()));
  EXPECT_FALSE(
      w.model()->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1, p.node("Custom/Mine/clock")));
  const QModelIndex target = p.node("Custom/Empty");
  ASSERT_TRUE(w.model()->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1, target));
  // A CopyAction out of the read-only repository leaves its text unchanged, and the copy matches
  // the original as itemToSDML renders it.
  EXPECT_TRUE(w.model()->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, target));

  EXPECT_EQ(w.stdRepository().repositoryToXML(false), before);
  EXPECT_EQ(p.captions("Standard Repository/Components"),
            QStringList({"clock", "daily", "manager", "farm", "wheat"}));
  ASSERT_EQ(p.captions("Custom/Empty"), QStringList({"Components"}));
  EXPECT_EQ(p.captions("Custom/Empty/Components/farm"), QStringList({"grass"}));
  EXPECT_EQ(w.custRepository().itemToSDML(p.item("Custom/Empty/Components"), -1), original);
  // The target was selected and expanded.
  EXPECT_EQ(w.selectedNode(), p.node("Custom/Empty"));
  EXPECT_TRUE(w.tree()->isExpanded(p.node("Custom/Empty")));
}

// Mine is dragged within the custom repository and dropped on Empty.
TEST(ReposWindow, DraggingWithinTheCustomRepositoryMoves) {
  Pane p(false);
  TVRepository& w = *p.window;
  const std::size_t count = w.custRepository().getAllItems().size();
  std::unique_ptr<QMimeData> drag(w.model()->mimeData({p.node("Custom/Mine")}));
  // Not onto itself, nor below itself.
  EXPECT_FALSE(
      w.model()->canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, p.node("Custom/Mine")));
  EXPECT_FALSE(w.model()->canDropMimeData(drag.get(), Qt::MoveAction, -1, -1,
                                          p.node("Custom/Mine/paddock1")));
  // A move keeps the item count. The folder leaves the top level in the data too, as names shows,
  // and arrives with its subtree.
  ASSERT_TRUE(w.model()->dropMimeData(drag.get(), Qt::MoveAction, -1, -1, p.node("Custom/Empty")));
  EXPECT_EQ(p.captions("Custom"), QStringList({"Empty", "Yearly"}));
  EXPECT_EQ(p.captions("Custom/Empty/Mine"), QStringList({"clock", "paddock1"}));
  EXPECT_EQ(p.captions("Custom/Empty/Mine/paddock1"), QStringList({"soil"}));
  EXPECT_EQ(w.custRepository().getAllItems().size(), count);
  EXPECT_EQ(p.names(w.custRepository(), nullptr), std::vector<std::string>({"Empty", "Yearly"}));

  // A component moves into a system.
  std::unique_ptr<QMimeData> comp(w.model()->mimeData({p.node("Custom/Empty/Mine/clock")}));
  ASSERT_TRUE(w.model()->dropMimeData(comp.get(), Qt::MoveAction, -1, -1,
                                      p.node("Custom/Empty/Mine/paddock1")));
  EXPECT_EQ(p.captions("Custom/Empty/Mine"), QStringList({"paddock1"}));
  EXPECT_EQ(p.captions("Custom/Empty/Mine/paddock1"), QStringList({"soil", "clock"}));
  EXPECT_EQ(w.custRepository().getAllItems().size(), count);

  // Dragging from a writable standard repository moves too.
  Pane q(true);
  std::unique_ptr<QMimeData> code(
      q.window->model()->mimeData({q.node("Standard Repository/Monthly")}));
  ASSERT_TRUE(
      q.window->model()->dropMimeData(code.get(), Qt::MoveAction, -1, -1, q.node("Custom/Mine")));
  EXPECT_EQ(q.captions("Standard Repository"), QStringList({"Components", "Daily summary"}));
  EXPECT_EQ(q.captions("Custom/Mine"), QStringList({"clock", "paddock1", "Monthly"}));
}

// The drop asks for MoveAction, yet the source pane keeps its folder, so a drag from another
// pane's model is copied.
TEST(ReposWindow, DropsFromAnotherRepositoryPaneCopy) {
  Pane a(false);
  Pane b(false);
  std::unique_ptr<QMimeData> drag(a.window->model()->mimeData({a.node("Custom/Mine")}));
  ASSERT_TRUE(
      b.window->model()->dropMimeData(drag.get(), Qt::MoveAction, -1, -1, b.node("Custom/Empty")));
  EXPECT_EQ(b.captions("Custom/Empty/Mine"), QStringList({"clock", "paddock1"}));
  // The other pane keeps its item.
  EXPECT_EQ(a.captions("Custom"), QStringList({"Mine", "Empty", "Yearly"}));
}

// The simulation drag carries both plain text and the component format, as simComponent builds it.
TEST(ReposWindow, DropsFromASimulationWindow) {
  Pane p(false);
  TVRepository& w = *p.window;
  auto drag = simComponent(kSimClock);
  // On a component of the same class: asked, and No changes nothing.
  const QModelIndex clock = p.node("Custom/Mine/clock");
  ASSERT_TRUE(w.model()->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1, clock));
  // Answering No leaves the clock's two values as they were.
  p.answers = {QMessageBox::No};
  w.model()->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, clock);
  ASSERT_EQ(p.questions, std::vector<QString>({"Do you want to overwrite clock?"}));
  auto* item = dynamic_cast<TCompItem*>(p.item("Custom/Mine/clock"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->getInitByName("start")->asString(), "1990/01/01");
  EXPECT_EQ(item->initCount(), 2);
  // Yes takes the dropped values: a value held takes the new one, a new one is added.
  p.answers = {QMessageBox::Yes};
  EXPECT_TRUE(w.model()->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, clock));
  EXPECT_EQ(item->getInitByName("start")->asString(), "2001/02/03");
  // finish is kept from the clock: only start is replaced and timestep is added, so the count goes
  // from 2 to 3. The caption stays "clock", and no sibling appears.
  EXPECT_EQ(item->getInitByName("finish")->asString(), "1990/12/31");
  ASSERT_NE(item->getInitByName("timestep"), nullptr);
  EXPECT_EQ(item->initCount(), 3);
  EXPECT_EQ(p.captions("Custom/Mine"), QStringList({"clock", "paddock1"}));
  // The target is selected and shows the new values.
  EXPECT_EQ(w.selectedNode(), clock);
  EXPECT_EQ(w.initModel()->index(0, 1).data().toString(), "2001/02/03");

  // On a system of another class it becomes a child; on a folder it is added.
  p.questions.clear();
  EXPECT_TRUE(
      w.model()->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, p.node("Custom/Mine/paddock1")));
  EXPECT_EQ(p.captions("Custom/Mine/paddock1"), QStringList({"soil", "timer"}));
  EXPECT_TRUE(w.model()->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, p.node("Custom/Empty")));
  EXPECT_EQ(p.captions("Custom/Empty"), QStringList({"timer"}));
  EXPECT_TRUE(p.questions.empty());
  EXPECT_TRUE(w.tree()->isExpanded(p.node("Custom/Empty")));

  // Not on a root, a plain component of another class, or the read-only repository.
  EXPECT_FALSE(w.model()->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1, w.custRoot()));
  EXPECT_FALSE(w.model()->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1,
                                          p.node("Custom/Mine/paddock1/soil")));
  EXPECT_FALSE(w.model()->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1,
                                          p.node("Standard Repository/Components")));
  EXPECT_FALSE(w.model()->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, w.custRoot()));

  // A report plan lands as a report named after the plan.
  TGReport plan;
  plan.setName("Yield & cover");
  auto report = reportPlanDragData(plan);
  EXPECT_FALSE(w.model()->canDropMimeData(report.get(), Qt::CopyAction, -1, -1,
                                          p.node("Custom/Mine/paddock1")));
  EXPECT_TRUE(
      w.model()->dropMimeData(report.get(), Qt::CopyAction, -1, -1, p.node("Custom/Empty")));
  ASSERT_EQ(p.captions("Custom/Empty"), QStringList({"timer", "Yield & cover"}));
  EXPECT_EQ(p.item("Custom/Empty/Yield & cover")->ItemType(), "report");
  EXPECT_EQ(w.nodeImage(p.node("Custom/Empty/Yield & cover")), 8);

  // A component text that is not XML is no drop at all.
  auto bad = simComponent("<component name=\"x\"");
  EXPECT_FALSE(
      w.model()->canDropMimeData(bad.get(), Qt::CopyAction, -1, -1, p.node("Custom/Empty")));
}

// Pane(true) makes both repositories writable, so either can be asked about. With nothing changed,
// no question is asked and queryClose returns true.
TEST(ReposWindow, CloseAsksOnlyForChangedRepositories) {
  Pane p(true);
  TVRepository& w = *p.window;
  EXPECT_TRUE(w.queryClose());
  EXPECT_TRUE(p.questions.empty());

  // A rename changes the custom repository; renaming back makes it unchanged again.
  const QModelIndex mine = p.node("Custom/Mine");
  ASSERT_TRUE(p.model().flags(mine) & Qt::ItemIsEditable);
  // setData on an editable caption renames the item itself.
  p.model().setData(mine, "Ours");
  EXPECT_EQ(p.item("Custom/Ours")->Name(), "Ours");
  p.answers = {QMessageBox::Cancel};
  EXPECT_FALSE(w.queryClose());
  EXPECT_EQ(p.questions,
            std::vector<QString>({"Do you want to save the changes to your repository?"}));
  // The name is back to what was loaded, so the custom repository counts as unchanged again.
  p.model().setData(p.node("Custom/Ours"), "Mine");
  p.questions.clear();
  EXPECT_TRUE(w.queryClose());
  EXPECT_TRUE(p.questions.empty());

  // Both changed: Cancel on the standard one ends without the second question.
  p.model().setData(p.node("Custom/Mine"), "Ours");
  p.model().setData(p.node("Standard Repository/Monthly"), "Each month");
  p.answers = {QMessageBox::Cancel};
  EXPECT_FALSE(w.queryClose());
  EXPECT_EQ(p.questions, std::vector<QString>({"Save changes to the standard repository?"}));
  // No for the standard one, Yes for the custom one: only the custom file is written.
  const std::string stdBefore = readFile(p.stdFile);
  p.questions.clear();
  p.answers = {QMessageBox::No, QMessageBox::Yes};
  EXPECT_TRUE(w.queryClose());
  EXPECT_EQ(p.questions.size(), 2u);
  EXPECT_EQ(readFile(p.stdFile), stdBefore);
  EXPECT_NE(readFile(p.custFile).find("<folder name=\"Ours\">"), std::string::npos);
  // The custom file now holds the change, so only the standard repository, still unsaved after No,
  // is asked about again.
  p.questions.clear();
  p.answers = {QMessageBox::No};
  EXPECT_TRUE(w.queryClose());
  EXPECT_EQ(p.questions, std::vector<QString>({"Save changes to the standard repository?"}));
}

// Saving the two unchanged repositories keeps their hashes. The second window reads the same
// session's files, and its hook answers Cancel, so any question would make queryClose false. It
// stays true, and no question is recorded.
TEST(ReposWindow, SavingAndReloadingWithoutChangesAsksNothing) {
  Pane p(true);
  TVRepository& w = *p.window;
  const std::uint32_t stdHash = w.stdRepHash();
  const std::uint32_t custHash = w.custRepHash();
  p.select("Standard Repository");
  w.save();
  p.select("Custom");
  w.save();
  EXPECT_EQ(w.stdRepHash(), stdHash);
  EXPECT_EQ(w.custRepHash(), custHash);
  // Reopen both from the files just written.
  TVRepository again(*p.session);
  again.setQuestion([&](const QString& t, QMessageBox::StandardButtons) {
    p.questions.push_back(t);
    return QMessageBox::Cancel;
  });
  again.OpenRepository();
  EXPECT_TRUE(again.stdIsWriteable());
  EXPECT_EQ(again.stdRepHash(), stdHash);
  EXPECT_EQ(again.custRepHash(), custHash);
  EXPECT_TRUE(again.queryClose());
  EXPECT_TRUE(p.questions.empty());
}

// The document is marked modified after setPlainText, and the notes go back into the folder when
// the selection moves away.
TEST(ReposWindow, EditsAreCommittedWhenTheSelectionMoves) {
  Pane p(false);
  TVRepository& w = *p.window;
  // Notes of a folder.
  p.select("Custom/Mine");
  EXPECT_FALSE(w.notesMemo()->isReadOnly());
  w.notesMemo()->setPlainText("first\nsecond");
  w.notesMemo()->document()->setModified(true);
  p.select("Custom/Empty");
  EXPECT_EQ(dynamic_cast<TFolderItem*>(p.item("Custom/Mine"))->getNotes(),
            std::vector<std::string>({"first", "second"}));
  // Showing a folder without touching it changes nothing.
  p.select("Custom/Yearly");
  EXPECT_EQ(dynamic_cast<TFolderItem*>(p.item("Custom/Empty"))->getNotes(),
            std::vector<std::string>({""}));
  // A code fragment takes each change at once.
  w.scriptEditor()->textCursor().insertText("! note");
  const auto& code = dynamic_cast<TCodeItem*>(p.item("Custom/Yearly"))->getCode();
  ASSERT_EQ(code.size(), 2u);
  // The cursor is still at the start, so the inserted text heads the first line, and the code
  // changed without any move of the selection.
  EXPECT_EQ(code[0], "! noteIF clock.day_no = 365 {");
  // Native init text goes back with CR LF line ends.
  Pane q(true);
  q.select("Standard Repository/Components/wheat");
  // The "\n" line ends are stored as CR LF once the selection leaves wheat.
  q.window->initMemo()->setPlainText("<initdata>\n<cultivar>janz</cultivar>\n</initdata>");
  q.window->initMemo()->document()->setModified(true);
  q.select("Standard Repository/Components");
  EXPECT_EQ(q.item("Standard Repository/Components/wheat")->InitText(),
            "<initdata>\r\n<cultivar>janz</cultivar>\r\n</initdata>");
}

// The clipboard holds plain text only. On a custom folder, paste as script adds a component
// captioned "Manager", selects it and shows the script page. Each text line becomes one member of
// its "rules" value, numbered from 1.
TEST(ReposWindow, PasteAsManagementScriptStoresTheLinesAsRules) {
  Pane p(false);
  TVRepository& w = *p.window;
  QGuiApplication::clipboard()->setText("IF today = 1 {\n  x = 1\n}");
  p.select("Custom/Empty");
  EXPECT_TRUE(w.updatePopup().pasteAsScriptVisible);
  w.pasteAsScript();
  ASSERT_EQ(p.captions("Custom/Empty"), QStringList({"Manager"}));
  EXPECT_EQ(w.selectedNode(), p.node("Custom/Empty/Manager"));
  EXPECT_EQ(w.nodeImage(w.selectedNode()), 5);
  EXPECT_EQ(w.currentPage(), "managerTab");
  auto* manager = dynamic_cast<TCompItem*>(p.item("Custom/Empty/Manager"));
  ASSERT_NE(manager, nullptr);
  TSDMLValue* rules = manager->getInitByName("rules");
  ASSERT_NE(rules, nullptr);
  ASSERT_EQ(rules->memberCount(), 3);
  EXPECT_EQ(rules->getMember(1)->asString(), "IF today = 1 {");
  EXPECT_EQ(rules->getMember(2)->asString(), "  x = 1");
  EXPECT_EQ(rules->getMember(3)->asString(), "}");
  // Editing the script and moving on stores one element a line.
  w.scriptEditor()->setPlainText("a\nb");
  w.scriptEditor()->document()->setModified(true);
  p.select("Custom/Mine");
  // Two script lines leave two members; the third member from the paste is gone.
  ASSERT_EQ(rules->memberCount(), 2);
  EXPECT_EQ(rules->getMember(2)->asString(), "b");
  // Not on a plain component, nor on a root.
  p.select("Custom/Mine/clock");
  EXPECT_FALSE(w.updatePopup().pasteAsScriptVisible);
  const std::size_t count = w.custRepository().getAllItems().size();
  // Calling the command anyway adds nothing.
  w.pasteAsScript();
  EXPECT_EQ(w.custRepository().getAllItems().size(), count);
}

TEST(ReposWindow, DeleteAsksAndTakesEverythingBelow) {
  Pane p(false);
  TVRepository& w = *p.window;
  const std::size_t count = w.custRepository().getAllItems().size();
  p.select("Custom/Mine");
  // No on the question keeps every item.
  p.answers = {QMessageBox::No};
  w.deleteSelected(true);
  EXPECT_EQ(p.questions, std::vector<QString>({"Delete Mine ?"}));
  EXPECT_EQ(w.custRepository().getAllItems().size(), count);
  // The Delete key asks the same.
  p.answers = {QMessageBox::Yes};
  w.tree()->setFocus();
  QTest::keyClick(w.tree(), Qt::Key_Delete);
  EXPECT_EQ(p.questions.size(), 2u);
  // Mine goes together with the three items below it (clock, paddock1 and soil), so the count
  // drops by four, and no error message follows.
  EXPECT_EQ(w.custRepository().getAllItems().size(), count - 4);
  EXPECT_EQ(p.captions("Custom"), QStringList({"Empty", "Yearly"}));
  EXPECT_TRUE(p.messages.empty());
  // Cut takes the item without asking and leaves it on the clipboard.
  p.select("Custom/Yearly");
  w.cut();
  EXPECT_EQ(p.questions.size(), 2u);
  EXPECT_EQ(p.captions("Custom"), QStringList({"Empty"}));
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(kMimeCwCode));
  // Ctrl+C in the tree copies.
  p.select("Custom/Empty");
  QTest::keyClick(w.tree(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(kMimeCwReposFolder));
  // The Delete key on a root does nothing.
  w.selectNode(w.custRoot());
  QTest::keyClick(w.tree(), Qt::Key_Delete);
  // The question count staying at two shows that nothing was asked.
  EXPECT_EQ(p.questions.size(), 2u);
}

// The window is shown and exposed first, since the caption editor is an index widget of the
// visible tree. A new folder on the custom root goes last, is selected, shows the notes page and
// has its caption editor open.
TEST(ReposWindow, NewFolderAndCodeFragmentStartCaptionEditing) {
  Pane p(false);
  TVRepository& w = *p.window;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.selectNode(w.custRoot());
  w.newFolder();
  EXPECT_EQ(p.captions("Custom"), QStringList({"Mine", "Empty", "Yearly", "New Folder"}));
  EXPECT_EQ(w.selectedNode(), p.node("Custom/New Folder"));
  EXPECT_NE(w.tree()->indexWidget(w.selectedNode()), nullptr);
  EXPECT_EQ(w.currentPage(), "notesTab");
  p.select("Custom/Mine");
  // In a folder, a new code fragment goes after the existing items.
  w.newCodeFragment();
  EXPECT_EQ(p.captions("Custom/Mine"), QStringList({"clock", "paddock1", "New Code"}));
  EXPECT_EQ(p.item("Custom/Mine/New Code")->ItemType(), "code");
  // On a root there is no new code fragment.
  w.selectNode(w.custRoot());
  w.newCodeFragment();
  EXPECT_EQ(p.captions("Custom").size(), 4);
  // Roots keep their captions.
  EXPECT_FALSE(p.model().flags(w.custRoot()) & Qt::ItemIsEditable);
}

// The folder image follows the expansion state, 1 after expand and 0 after collapse. Collapsing
// also selects the collapsed folder, although the selection was on Yearly, outside it.
TEST(ReposWindow, FoldersShowTheirStateAndCollapsingSelects) {
  Pane p(false);
  TVRepository& w = *p.window;
  const QModelIndex mine = p.node("Custom/Mine");
  w.tree()->expand(mine);
  EXPECT_EQ(w.nodeImage(mine), 1);
  p.select("Custom/Yearly");
  w.tree()->collapse(mine);
  EXPECT_EQ(w.nodeImage(mine), 0);
  EXPECT_EQ(w.selectedNode(), mine);
}

// The standard repository is writable, and daily sits below its Components folder. In the value
// tree, dbname, title and kind are fixed and only interval is editable.
TEST(ReposWindow, OutputDatabaseFolderIsChosenNotTyped) {
  Pane p(true);
  TVRepository& w = *p.window;
  std::vector<QString> asked;
  w.setFolderChooser([&](const QString& current) {
    asked.push_back(current);
    return QString("/data/outputs");
  });
  p.select("Standard Repository/Components/daily");
  ASSERT_EQ(w.initModel()->rowCount(), 4);
  struct Row {
    int row;
    const char* name;
    bool editable;
  } rows[] = {{0, "dbname", false}, {1, "title", false}, {2, "kind", false}, {3, "interval", true}};
  for (const Row& r : rows) {
    EXPECT_EQ(w.initModel()->index(r.row, 0).data().toString(), r.name);
    EXPECT_EQ(bool(w.initModel()->flags(w.initModel()->index(r.row, 1)) & Qt::ItemIsEditable),
              r.editable)
        << r.name;
  }
  // Editing dbname anyway goes through the folder chooser, started from the present value, and
  // stores the folder chosen. title is refused without asking.
  EXPECT_TRUE(w.editInitValue(w.initModel()->index(0, 1)));
  EXPECT_EQ(asked, std::vector<QString>({"daily.db"}));
  auto* daily = dynamic_cast<TCompItem*>(p.item("Standard Repository/Components/daily"));
  EXPECT_EQ(daily->getInitByName("dbname")->asString(), "/data/outputs");
  EXPECT_FALSE(w.editInitValue(w.initModel()->index(1, 1)));
  EXPECT_EQ(asked.size(), 1u);

  // Below a read-only standard repository nothing is chosen.
  Pane q(false);
  bool called = false;
  q.window->setFolderChooser([&](const QString&) {
    called = true;
    return QString("/x");
  });
  q.select("Standard Repository/Components/daily");
  EXPECT_FALSE(q.window->editInitValue(q.window->initModel()->index(0, 1)));
  EXPECT_FALSE(called);
}

// The chooser starts in the folder of the current custom file. With a rename pending, opening asks
// whether to save, and Cancel leaves the tree as it was.
TEST(ReposWindow, OpenFileReplacesARepositoryAfterAskingAboutChanges) {
  Pane p(false);
  TVRepository& w = *p.window;
  const fs::path other = p.dir / "other.vdr";
  fs::copy_file(kData / "std.vdr", other);
  QString startedIn;
  w.setFileChooser([&](const QString& start) {
    startedIn = start;
    return QString::fromStdString(other.string());
  });
  p.model().setData(p.node("Custom/Mine"), "Ours");
  w.selectNode(w.custRoot());
  p.answers = {QMessageBox::Cancel};
  w.openFile();
  EXPECT_EQ(p.questions,
            std::vector<QString>({"Do you want to save the changes to your repository?"}));
  EXPECT_EQ(p.captions("Custom"), QStringList({"Ours", "Empty", "Yearly"}));
  EXPECT_TRUE(fs::equivalent(startedIn.toStdString(), p.dir));

  // No drops the rename and loads the chosen file under the custom root, which keeps its caption
  // and repository name and stays expanded. The session takes the new file name, and the hash is
  // computed from the loaded text.
  p.answers = {QMessageBox::No};
  w.openFile();
  EXPECT_EQ(p.captions("Custom"), QStringList({"Components", "Daily summary", "Monthly"}));
  EXPECT_EQ(w.custRoot().data().toString(), "Custom");
  EXPECT_EQ(w.custRepository().Name(), "Custom");
  EXPECT_TRUE(w.tree()->isExpanded(w.custRoot()));
  EXPECT_EQ(p.session->CustomReposFilename(), other.string());
  EXPECT_EQ(w.custRepHash(), textCRC32(w.custRepository().repositoryToXML(false)));
  // The file kept the unsaved rename out.
  EXPECT_EQ(readFile(p.custFile), readFile(kData / "custom.vdr"));
  EXPECT_EQ(p.model().rowCount(), 2);
  EXPECT_EQ(p.model().index(0, 0).data().toString(), "Standard Repository");
}

// Loading stops partway. One message names the file and the reason, the items read are shown, and
// delete is off; neither save nor close writes the file or asks anything.
TEST(ReposWindow, AnUnreadableRepositoryShowsWhatWasReadAndIsNeverWrittenOver) {
  Pane p(false, "broken.vdr");
  TVRepository& w = *p.window;
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_TRUE(p.messages[0].contains(QString::fromStdString(p.custFile.string())));
  EXPECT_TRUE(p.messages[0].contains("bad")) << p.messages[0].toStdString();
  EXPECT_EQ(p.captions("Custom"), QStringList({"Kept"}));
  EXPECT_EQ(w.custRoot().data().toString(), "Custom");
  const std::string before = readFile(p.custFile);
  p.select("Custom/Kept");
  EXPECT_FALSE(w.updatePopup().del);
  w.selectNode(w.custRoot());
  w.save();
  EXPECT_EQ(readFile(p.custFile), before);
  EXPECT_TRUE(w.queryClose());
  EXPECT_TRUE(p.questions.empty());
}

// A close request is refused: close returns false, and the window stays visible.
TEST(ReposWindow, NeverClosesOnRequest) {
  Pane p(false);
  p.window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.window.get()));
  EXPECT_FALSE(p.window->close());
  EXPECT_TRUE(p.window->isVisible());
}

}  // namespace
}  // namespace vdn

namespace vdn {
namespace {

// The simulation holds paddock9 with loam nested inside it. Its drag data carries plain text, and
// dropped on an empty custom folder it lands as a system with loam as its child, keeping its class
// and its area value of 3.
TEST(ReposWindow, ASimulationComponentDragsWithItsSubComponents) {
  TCWSimulation sim;
  sim.createSimulation(
      "<simulation name=\"s\"><component name=\"paddock9\" active=\"T\" class=\"paddock\">"
      "<executable name=\"paddock.dll\" version=\"1.0\"/><initdata><![CDATA[<initsection>"
      "<init name=\"area\" kind=\"double\"><val>3</val></init></initsection>]]></initdata>"
      "<component name=\"loam\" active=\"T\" class=\"soil\">"
      "<executable name=\"soil.dll\" version=\"1.0\"/><initdata><![CDATA[<initsection>"
      "<init name=\"depth\" kind=\"double\"><val>600</val></init></initsection>]]></initdata>"
      "</component></component></simulation>",
      false);
  TDXLComponent* paddock = sim.getCompByName("paddock9");
  ASSERT_NE(paddock, nullptr);
  auto drag = simulationComponentDragData(sim, paddock);
  EXPECT_TRUE(drag->hasText());
  Pane p(false);
  ASSERT_TRUE(
      p.window->model()->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, p.node("Custom/Empty")));
  ASSERT_EQ(p.captions("Custom/Empty"), QStringList({"paddock9"}));
  EXPECT_EQ(p.captions("Custom/Empty/paddock9"), QStringList({"loam"}));
  auto* item = dynamic_cast<TCompItem*>(p.item("Custom/Empty/paddock9"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isSystem());
  EXPECT_EQ(item->CompClass(), "paddock");
  ASSERT_NE(item->getInitByName("area"), nullptr);
  EXPECT_EQ(item->getInitByName("area")->asDouble(), 3.0);
}

}  // namespace
}  // namespace vdn

namespace vdn {
namespace {

// Separators are listed as "-" so their places can be compared with the command names.
TEST(ReposWindow, TreeMenuHoldsItsCommandsKeysAndSeparators) {
  Pane p(false);
  TVRepository& w = *p.window;
  QStringList entries;
  for (QAction* a : w.treePopupMenu()->actions())
    entries << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
  EXPECT_EQ(entries, QStringList({"miOpenfile", "miSave", "-", "miCut", "miCopy", "miPaste",
                                  "miPasteAsScript", "Rename1", "miDelete", "-", "miNewFolder",
                                  "NewCodefragment1"}));
  const struct {
    const char* name;
    QKeySequence key;
  } keys[] = {
      {"miOpenfile", {}},
      {"miSave", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"miCut", QKeySequence(Qt::CTRL | Qt::Key_X)},
      {"miCopy", QKeySequence(Qt::CTRL | Qt::Key_C)},
      {"miPaste", QKeySequence(Qt::CTRL | Qt::Key_V)},
      {"miPasteAsScript", {}},
      {"Rename1", {}},
      {"miDelete", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
      {"miNewFolder", {}},
      {"NewCodefragment1", {}},
  };
  // Commands with a key use the widget shortcut context, active only while the widget holding the
  // action has focus; commands without a key keep the window context.
  for (const auto& k : keys) {
    QAction* a = w.command(QString::fromUtf8(k.name));
    ASSERT_NE(a, nullptr) << k.name;
    EXPECT_EQ(a->shortcut(), k.key) << k.name;
    EXPECT_EQ(a->shortcutContext(), k.key.isEmpty() ? Qt::WindowShortcut : Qt::WidgetShortcut)
        << k.name;
  }
  // The ampersand marks the mnemonic letter.
  EXPECT_EQ(w.command("miCut")->text(), "Cu&t");
  EXPECT_EQ(w.command("miNewFolder")->text(), "New &Folder");
  // The first separator goes with Open file: hidden below an item.
  p.select("Custom/Mine");
  w.updatePopup();
  // By the entry list, index 2 is the first separator and 9 the second. Below an item the second
  // stays visible, and the first shows again on a root.
  EXPECT_FALSE(w.treePopupMenu()->actions()[2]->isVisible());
  EXPECT_TRUE(w.treePopupMenu()->actions()[9]->isVisible());
  w.selectNode(w.custRoot());
  w.updatePopup();
  EXPECT_TRUE(w.treePopupMenu()->actions()[2]->isVisible());
}

}  // namespace
}  // namespace vdn

// The farm-system choice dialog, offscreen: what it lists, what OK and Cancel give, and that
// the cursor comes back when a file cannot be read.
#include "core/osinterface.h"
#include "farmsystem/gfarmsystem.h"
#include "farmsystem/glibrary.h"
#include "farmsystem/widgets/dlgfsimport.h"
#include "farmsystem/widgets/fschooser.h"
#include "farmsystem/widgets/list_sown.h"

#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vdn {
namespace {

// Fixture folder path from the FS_TEST_DATA build definition; each test appends a file name to it.
const std::string DATA = FS_TEST_DATA;

// Collects the text of every row in display order, so a whole list compares against one vector
// with a single EXPECT_EQ.
std::vector<std::string> names(const QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

// With item kind 13 the dialog lists only farm systems and flattens the folders in the file's tree
// away. The first row starts selected, and the list reports itself modified right after init.
TEST(ImportDialog, ListsFarmSystemsInTreeOrderWithoutFolders) {
  TfrmItemImport dlg;
  dlg.init(DATA + "/three_farms.sffl", 13);
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Import Farm System component");
  const std::vector<std::string> expected = {"Hill ewes", "Valley wethers", "Plain steers"};
  EXPECT_EQ(names(dlg.listWidget()), expected);
  EXPECT_EQ(dlg.listWidget()->currentRow(), 0);
  EXPECT_TRUE(dlg.itemList().Modified());
}

// The same loading path with kind 23 yields only the three management rules, in tree order.
TEST(ImportDialog, ManagementRulesOnly) {
  TfrmItemImport dlg;
  dlg.init(DATA + "/two_paddock.sffl", 23);
  const std::vector<std::string> expected = {"Stocking", "Shearing", "Replacement"};
  EXPECT_EQ(names(dlg.listWidget()), expected);
}

// A missing file is not an error for init: the list stays empty and nothing is chosen.
TEST(ImportDialog, MissingFileGivesAnEmptyList) {
  TfrmItemImport dlg;
  dlg.init(DATA + "/no_such_file.sffl", 13);
  EXPECT_EQ(dlg.listWidget()->count(), 0);
  EXPECT_EQ(dlg.ChosenItem, nullptr);
}

// The file ends inside an attribute, so parsing throws. The check afterwards confirms that no
// override cursor is still set once the exception has left init.
TEST(ImportDialog, UnreadableFileRaisesWithTheCursorRestored) {
  const std::string file = makePrivateTempSubfolder("dlg") + "/broken.sffl";
  std::ofstream(file) << "<library><node text=";
  TfrmItemImport dlg;
  EXPECT_ANY_THROW(dlg.init(file, 13));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Runs the dialog twice, once with row 2 selected and once with the selection cleared. OK accepts
// in both runs, and ChosenItem is the object behind the selected row, or null when no row is
// selected.
TEST(ImportDialog, OkGivesTheSelectionOrNothing) {
  for (bool select : {true, false}) {
    TfrmItemImport dlg;
    dlg.init(DATA + "/three_farms.sffl", 13);
    if (select) {
      dlg.listWidget()->setCurrentRow(2);
    } else {
      dlg.listWidget()->clearSelection();
    }
    dlg.OKBtnClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    if (select) {
      ASSERT_NE(dlg.ChosenItem, nullptr);
      EXPECT_EQ(dlg.ChosenItem->Name(), "Plain steers");
    } else {
      EXPECT_EQ(dlg.ChosenItem, nullptr);
    }
  }
}

// moveItem refuses to move the first row up, the last row down, or a negative row, and listObject
// gives null outside 0..2. A successful move reorders both the list and the library tree behind
// it, and the current row follows the moved item.
TEST(ImportDialog, MoveItemBoundsAndTree) {
  TfrmItemImport dlg;
  dlg.init(DATA + "/three_farms.sffl", 13);
  TSownfieldListBox& list = dlg.itemList();
  EXPECT_FALSE(list.moveItem(0, true));
  EXPECT_FALSE(list.moveItem(2, false));
  EXPECT_FALSE(list.moveItem(-1, false));
  EXPECT_EQ(list.listObject(-1), nullptr);
  EXPECT_EQ(list.listObject(3), nullptr);
  // "Plain steers" moves up among the root's children, past the folder.
  ASSERT_TRUE(list.moveItem(2, true));
  const std::vector<std::string> expected = {"Hill ewes", "Plain steers", "Valley wethers"};
  EXPECT_EQ(names(dlg.listWidget()), expected);
  EXPECT_EQ(dlg.listWidget()->currentRow(), 1);
  const TSownfieldObject& root = dlg.sourceLibrary();
  EXPECT_EQ(root.getChildComponent(1)->Name(), "Plain steers");
}

// Pairs of item type and expected image index; on failure the type is streamed so the broken pair
// shows.
TEST(ImportDialog, IconTable) {
  struct Case {
    int type, icon;
  } cases[] = {{113, 12}, {1, 1}, {8, 9}, {13, 35}, {19, 29}, {26, 0}, {29, 37}, {30, 0}};
  for (const Case& c : cases) EXPECT_EQ(TSownfieldListBox::imageIdx(c.type), c.icon) << c.type;
}

// choose runs a modal dialog, so a zero-delay timer fires inside its event loop and rejects
// whichever dialog is visible. choose then returns false and leaves chosen null.
TEST(ImportDialog, ChooserCancelled) {
  QWidget parent;
  TDialogFarmSystemChooser chooser(&parent);
  TGFarmSystem* chosen = nullptr;
  std::vector<std::string> warnings;
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
  });
  EXPECT_FALSE(chooser.choose(DATA + "/three_farms.sffl", chosen, warnings));
  EXPECT_EQ(chosen, nullptr);
}

// An empty report gives empty text. Each non-empty list adds its own headed section, and a blank
// line separates the sections.
TEST(ImportDialog, ReportText) {
  TImportReport r;
  EXPECT_EQ(importReportText(r), "");
  r.skippedComponents = {"stock.so"};
  r.notCarriedOver = {"Costs \"Farm costs\""};
  EXPECT_EQ(importReportText(r),
            "Component libraries:\n  stock.so is not registered; its components were not made.\n"
            "\nNot carried over:\n  Costs \"Farm costs\"\n");
}

}  // namespace
}  // namespace vdn

/*
 * Checks the batch path dialog without showing it. TfrmBatchPaths::init fills a grid with the
 * entries marked as shown and keeps the rest aside. The grid's flag cells are toggled through
 * toggleFlag, the space key or double clicks, and rows are added and removed. getPathList then
 * gives back every entry: the shown rows in grid order, then any extra entries, then the hidden
 * ones unchanged. The three boolean switches given to init decide which columns, buttons, tab and
 * help context appear.
 */
#include "gui/widgets/pathdlg.h"

#include <gtest/gtest.h>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace vdn {
namespace {

QString flag(QTableWidget* grid, int row, int column) {
  return grid->item(row, column) ? grid->item(row, column)->data(Qt::UserRole).toString()
                                 : QString("<none>");
}

// Three entries. The middle one is the only one whose last flag is false, and the tests expect it
// to stay off the grid.
TPathList sample() {
  return {{"C:\\a\\weather.dll", "weather.dll", true, true, false, true},
          {"C:\\hidden.par", "hidden.par", false, true, true, false},
          {"D:\\w\\farm.met", "farm.met", false, false, true, true}};
}

TEST(PathDialog, ShownRowsComeBackBeforeTheHiddenOnes) {
  TfrmBatchPaths dlg;
  const TPathList paths = sample();
  dlg.init(paths, nullptr, true, true, true);
  QTableWidget* grid = dlg.pathsGrid();
  // Of three entries only two are shown, so the grid has two rows, numbered from 1, and the count
  // label reads "2 paths".
  EXPECT_EQ(dlg.ShownPaths(), 2);
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(1, TfrmBatchPaths::colNumber)->text(), "2");
  EXPECT_EQ(grid->item(1, TfrmBatchPaths::colOriginal)->text(), "D:\\w\\farm.met");
  // A true flag is stored as "-1" and a false one as "0".
  EXPECT_EQ(flag(grid, 0, TfrmBatchPaths::colChange), "-1");
  EXPECT_EQ(flag(grid, 0, TfrmBatchPaths::colSubmit), "0");
  EXPECT_EQ(dlg.countText(), "2 paths");
  // The help context follows the feature switches; the next test gets a different value for other
  // switches.
  EXPECT_EQ(dlg.helpContext(), 12800);
  EXPECT_FALSE(dlg.pages()->isTabVisible(1));

  // A flag written as -1 toggles to 0, then to 1.
  dlg.toggleFlag(grid, 0, TfrmBatchPaths::colChange);
  EXPECT_EQ(flag(grid, 0, TfrmBatchPaths::colChange), "0");
  dlg.toggleFlag(grid, 0, TfrmBatchPaths::colChange);
  EXPECT_EQ(flag(grid, 0, TfrmBatchPaths::colChange), "1");
  // toggleFlag only acts on flag columns; on the substitute column the cell text stays as it was.
  dlg.toggleFlag(grid, 0, TfrmBatchPaths::colSubstitute);  // not a flag: nothing
  EXPECT_EQ(grid->item(0, TfrmBatchPaths::colSubstitute)->text(), "weather.dll");
  grid->item(1, TfrmBatchPaths::colSubstitute)->setText("farm2.met");

  TPathList out;
  dlg.getPathList(out);
  // Two shown rows plus the one hidden entry make three.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].original, paths[0].original);
  EXPECT_TRUE(out[0].doSubstitute);
  EXPECT_TRUE(out[0].doCopy);
  EXPECT_EQ(out[1].substitute, "farm2.met");
  EXPECT_TRUE(out[1].doSubmit);
  EXPECT_TRUE(out[1].show);
  // The hidden entry passes through unchanged, after the shown rows.
  EXPECT_EQ(out[2].original, "C:\\hidden.par");
  EXPECT_FALSE(out[2].show);
  EXPECT_TRUE(out[2].doCopy && out[2].doSubmit);
}

TEST(PathDialog, FeaturesDecideColumnsButtonsAndHelp) {
  TfrmBatchPaths dlg;
  dlg.init(sample(), nullptr, false, false, true);
  EXPECT_TRUE(dlg.pathsGrid()->isColumnHidden(TfrmBatchPaths::colCopy));
  EXPECT_TRUE(dlg.pathsGrid()->isColumnHidden(TfrmBatchPaths::colSubmit));
  EXPECT_FALSE(dlg.pathsGrid()->isColumnHidden(TfrmBatchPaths::colChange));
  // With these switches the copy and submit columns are hidden and the add button is not offered.
  EXPECT_EQ(dlg.helpContext(), 13056);
  EXPECT_TRUE(dlg.addButton()->isHidden());

  TfrmBatchPaths job;
  const TPathList extra = {{"output.so", "output.so", false, false, true, true}};
  job.init(sample(), &extra, true, true, false);
  EXPECT_FALSE(job.pathsGrid()->isColumnHidden(TfrmBatchPaths::colCopy));
  EXPECT_TRUE(job.pathsGrid()->isColumnHidden(TfrmBatchPaths::colSubmit));
  EXPECT_TRUE(job.pages()->isTabVisible(1));
  // The extra grid hides its original column, so only the substitute is shown there.
  EXPECT_TRUE(job.extraGrid()->isColumnHidden(TfrmBatchPaths::colOriginal));
  TPathList out;
  job.getPathList(out);
  // Two shown rows, one extra entry and one hidden entry make four. The extra entry comes third,
  // between the shown rows and the hidden one.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2].original, "output.so");
}

TEST(PathDialog, AddRemoveAndKeys) {
  TfrmBatchPaths dlg;
  const TPathList one = {{"C:\\x.dll", "x.dll", false, false, false, true}};
  dlg.init(one, nullptr, true, true, true);
  EXPECT_FALSE(dlg.removeButton()->isEnabled());
  dlg.addRow();
  QTableWidget* grid = dlg.pathsGrid();
  ASSERT_EQ(grid->rowCount(), 2);
  // A new row starts with change off and submit on, and the cursor lands on its substitute cell.
  EXPECT_EQ(flag(grid, 1, TfrmBatchPaths::colChange), "0");
  EXPECT_EQ(flag(grid, 1, TfrmBatchPaths::colSubmit), "1");
  EXPECT_EQ(grid->currentColumn(), TfrmBatchPaths::colSubstitute);
  EXPECT_TRUE(dlg.removeButton()->isEnabled());
  EXPECT_EQ(dlg.countText(), "2 paths");

  // The space key in a flag cell toggles it.
  grid->setCurrentCell(0, TfrmBatchPaths::colCopy);
  QTest::keyClick(grid, Qt::Key_Space);
  EXPECT_EQ(flag(grid, 0, TfrmBatchPaths::colCopy), "1");

  grid->setCurrentCell(0, TfrmBatchPaths::colOriginal);
  dlg.removeRow();
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(grid->item(0, TfrmBatchPaths::colNumber)->text(), "1");
  grid->setCurrentCell(0, TfrmBatchPaths::colOriginal);
  // Removing the only row leaves one empty row instead of an empty grid.
  dlg.removeRow();  // the last row stays, emptied
  ASSERT_EQ(grid->rowCount(), 1);
  TPathList out;
  dlg.getPathList(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].original, "");
  EXPECT_FALSE(out[0].doSubmit);  // an empty flag cell reads false
}

TEST(PathDialog, DoubleClickOnTheOriginalCopiesItToTheSubstitute) {
  TfrmBatchPaths dlg;
  dlg.init(sample(), nullptr, true, false, true);
  QTableWidget* grid = dlg.pathsGrid();
  // Emitting the signal directly runs the dialog's handler. A double click on the original copies
  // it over the substitute, while one on the substitute changes nothing.
  emit grid->cellDoubleClicked(1, TfrmBatchPaths::colOriginal);
  EXPECT_EQ(grid->item(1, TfrmBatchPaths::colSubstitute)->text(), "D:\\w\\farm.met");
  emit grid->cellDoubleClicked(0, TfrmBatchPaths::colSubstitute);
  EXPECT_EQ(grid->item(0, TfrmBatchPaths::colSubstitute)->text(), "weather.dll");
}

}  // namespace
}  // namespace vdn

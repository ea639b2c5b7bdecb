// The in-cell editors driven through a shown tree view.
#include "core/widgets/vteditors.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/widgets/vtcontainer.h"
#include "widgettest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vdn;

namespace {

// Builds a component property from an XML description with the given name and type fragment
// spliced in, always with access "both" and init "T"; for example prop("a", "<type
// kind=\"double\"/>") yields <property name="a" access="both" init="T"><type
// kind="double"/></property>.
std::unique_ptr<TCompProperty> prop(const std::string& name, const std::string& type) {
  return std::make_unique<TCompProperty>("<property name=\"" + name +
                                         "\" access=\"both\" init=\"T\">" + type + "</property>");
}

template <class Editor>
Editor* openEditor(QTreeView& view) {
  // Lets the view deliver the events that create and show an editor after edit() or a key press.
  QApplication::processEvents();
  // Flushes deferred deletes so editors that were closed, which Qt releases with deleteLater, are
  // really gone; otherwise a closed editor could still be found below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Returns the first visible editor of the asked type among the viewport's children, or nullptr;
  // with QWidget as the type this checks whether any editor is open at all.
  for (Editor* e : view.viewport()->findChildren<Editor*>())
    if (e->isVisible()) return e;
  return nullptr;
}

// An outputs tree of three ticked-or-not variables below one output component.
struct OutputsView {
  TDXLComponent comp;
  // The output component the three variables are added under.
  TDXLComponent output;
  TVTTreeModel model;
  TVTOutputCompContainer cont{model};
  QTreeView view;
  TCellEditDelegate* delegate = nullptr;
  TVTNode* a = nullptr;
  TVTNode* b = nullptr;
  TVTNode* c = nullptr;

  OutputsView() {
    comp.setName("paddock");
    comp.addProperty(prop("a", "<type kind=\"double\"/>"));
    comp.addProperty(prop("b", "<type kind=\"double\"/>"));
    comp.addProperty(prop("c", "<type kind=\"double\"/>"));
    output.setName("out");
    // The component's own node is top level; the three variable nodes below hang from it.
    TVTNode* top = cont.addDXLCompToVT(nullptr, &comp, nullptr);
    // Properties are fetched by 1-based position, so 1, 2 and 3 are a, b and c in the order they
    // were added.
    a = cont.addTypedValueToVT(top, comp.getProperty(1), -1, &output, true);
    b = cont.addTypedValueToVT(top, comp.getProperty(2), -1, &output, true);
    c = cont.addTypedValueToVT(top, comp.getProperty(3), -1, &output, true);
    // Only a and b are ticked; c stays unticked, which UntickedRowsCannotBeEdited relies on.
    for (TVTNode* n : {a, b})
      model.setData(model.indexOf(n), static_cast<int>(Qt::Checked), Qt::CheckStateRole);
    view.setModel(&model);
    delegate = new TCellEditDelegate(model, view);
    view.setItemDelegate(delegate);
    // Expanding makes the variable rows visible; an unshown row gets no editor.
    view.expandAll();
    view.resize(500, 300);
    view.show();
    // The window must be exposed before edit() can open a visible editor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  void edit(TVTNode* n, int column) {
    // The current index is set first so that key presses which end the edit move on from this
    // cell.
    view.setCurrentIndex(model.indexOf(n, column));
    view.edit(model.indexOf(n, column));
  }
};

}  // namespace

TEST(VTEditors, AggregationBoxSelectsTheRecordedChoiceAndMovesOnWithItsListClosed) {
  OutputsView t;
  // The recorded choice is lower case, yet the box shows "Average", so the match against the box
  // items ignores case.
  t.a->rec.aggreg = "average";
  t.edit(t.a, 1);
  auto* box = openEditor<QComboBox>(t.view);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count(), 6);
  EXPECT_EQ(box->currentText(), "Average");
  // With the list open, Down moves within the list and the edit goes on.
  box->showPopup();
  // Down is only meant to stay inside the list while the popup is really open.
  ASSERT_TRUE(box->view()->isVisible());
  QTest::keyClick(box, Qt::Key_Down);
  ASSERT_EQ(openEditor<QComboBox>(t.view), box);
  EXPECT_EQ(t.model.nodeOf(t.view.currentIndex()), t.a);
  box->hidePopup();
  // The choice is set directly so the stored value does not depend on where Down left the
  // highlight in the list.
  box->setCurrentIndex(box->findText("Maximum"));
  // Closed: Down ends the edit, stores the choice and moves to the next row.
  QTest::keyClick(box, Qt::Key_Down);
  QApplication::processEvents();
  // The stored value takes the box's spelling, not the lower-case form it started from.
  EXPECT_EQ(t.a->rec.aggreg, "Maximum");
  EXPECT_EQ(t.model.nodeOf(t.view.currentIndex()), t.b);
  // No editor of any type is left open after the move.
  EXPECT_EQ(openEditor<QWidget>(t.view), nullptr);
}

TEST(VTEditors, DecimalPlacesAndAliasEditsGoBackThroughTheModel) {
  OutputsView t;
  t.edit(t.b, 2);
  auto* line = openEditor<QLineEdit>(t.view);
  ASSERT_NE(line, nullptr);
  // Column 2 holds the decimal places, two for a real that has just been ticked.
  EXPECT_EQ(line->text(), "2");  // a newly ticked real
  line->selectAll();
  QTest::keyClicks(line, "4");
  // Up commits the typed value and moves to the row above, from b to a.
  QTest::keyClick(line, Qt::Key_Up);
  QApplication::processEvents();
  EXPECT_EQ(t.b->rec.decPlaces, 4);
  EXPECT_EQ(t.model.nodeOf(t.view.currentIndex()), t.a);

  t.edit(t.a, 3);
  line = openEditor<QLineEdit>(t.view);
  ASSERT_NE(line, nullptr);
  // Column 3 holds the alias, which starts as component name, a dot and variable name.
  EXPECT_EQ(line->text(), "paddock.a");
  line->selectAll();
  QTest::keyClicks(line, "green");
  // Return commits and moves down to the next row, from a to b.
  QTest::keyClick(line, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(t.a->rec.alias, "green");
  EXPECT_EQ(t.model.nodeOf(t.view.currentIndex()), t.b);
}

TEST(VTEditors, UntickedRowsCannotBeEdited) {
  OutputsView t;
  // Row c is the unticked one, so none of its editable columns may open an editor.
  for (int column : {1, 2, 3}) {
    t.edit(t.c, column);
    EXPECT_EQ(openEditor<QWidget>(t.view), nullptr) << column;
  }
  // Column 0 is never edited in place.
  t.edit(t.a, 0);
  EXPECT_EQ(openEditor<QWidget>(t.view), nullptr);
}

// The chosen-outputs delegate offers eight aggregations where the outputs tree offers six, plus a
// colour column.
TEST(VTEditors, ChosenListOffersItsAggregationsAndColours) {
  TVTTreeModel model;
  TVTSelectedOutputsContainer cont(model);
  model.setColumns({"Variable", "Simulation", "Aggregation", "Colour"});
  TVTNode* n = cont.addTreeNode(nullptr, "paddock.a", 2);
  n->rec.aggreg = "median";
  n->rec.colour = QColor(Qt::blue);
  QTreeView view;
  view.setModel(&model);
  view.setItemDelegate(new TOutputCellEditDelegate(model, view));
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.edit(model.indexOf(n, 2));
  auto* box = openEditor<QComboBox>(view);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count(), 8);
  // As in the outputs tree, the lower-case "median" is matched to the shown "Median".
  EXPECT_EQ(box->currentText(), "Median");
  QTest::keyClick(box, Qt::Key_Return);
  QApplication::processEvents();
  // Committing without a change still rewrites the record with the box's spelling.
  EXPECT_EQ(n->rec.aggreg, "Median");
  view.edit(model.indexOf(n, 3));
  box = openEditor<QComboBox>(view);
  ASSERT_NE(box, nullptr);
  // Colour items are named by QColor::name(), the "#rrggbb" form.
  EXPECT_EQ(box->currentText(), QColor(Qt::blue).name());
  box->setCurrentIndex(box->findText(QColor(Qt::red).name()));
  QTest::keyClick(box, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(n->rec.colour, QColor(Qt::red));
}

TEST(VTEditors, InitEditorRefusesNumbersOutsideTheRange) {
  TDXLComponent comp;
  comp.addProperty(
      prop("pct", "<type kind=\"double\"><minval>0</minval><maxval>100</maxval></type>"));
  comp.addProperty(
      prop("frac", "<type kind=\"double\"><minval>1</minval><maxval>100</maxval></type>"));
  comp.addProperty(prop("title", "<type kind=\"string\"/>"));
  TVTTreeModel model;
  TVTInitsContainer cont(model);
  std::vector<QString> errors;
  // Every refusal message is collected, so each case can check whether any arrived.
  cont.setErrorSink([&](const QString& m) { errors.push_back(m); });
  cont.buildInitTree(&comp);
  QTreeView view;
  view.setModel(&model);
  view.setItemDelegate(new TInitCellEditDelegate(model, view));
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  struct Case {
    int row;
    const char* typed;
    const char* after;
    bool error;
  } cases[] = {
      {0, "150", "0.0", true},
      {1, "150", "0.0", true},
      {1, "99.5", "99.5", false},
      {2, "", "<none>", false},
  };
  for (const Case& c : cases) {
    // Cleared on each pass so a message is only counted for the case that caused it.
    errors.clear();
    QModelIndex cell = model.index(c.row, 1);
    view.setCurrentIndex(cell);
    view.edit(cell);
    auto* line = openEditor<QLineEdit>(view);
    ASSERT_NE(line, nullptr) << c.row;
    if (c.row == 2) {
      EXPECT_EQ(line->text(), "<none>");
    }
    line->selectAll();
    // keyClicks with an empty string types nothing, so the selected text is removed with Backspace
    // instead.
    if (*c.typed)
      QTest::keyClicks(line, c.typed);
    else
      QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClick(line, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(model.data(cell).toString(), QString(c.after)) << c.row << " " << c.typed;
    EXPECT_EQ(!errors.empty(), c.error) << c.row << " " << c.typed;
  }
  // Only the value column has an editor.
  view.edit(model.index(0, 2));
  EXPECT_EQ(openEditor<QWidget>(view), nullptr);
}

// -- keys of the init-value tree ------------------------------------------------------------------

namespace {

// An init tree of an array of three integers, two ranged reals and a text, shown with its keys.
struct InitKeysView {
  TDXLComponent comp;
  TVTTreeModel model;
  TVTInitsContainer cont{model};
  QTreeView view;
  // The key handler for the view.
  TInitTreeKeys* keys = nullptr;
  std::vector<QString> errors;
  // What the confirm callback returns; the Delete test flips it to choose No or Yes.
  bool answer = true;

  InitKeysView() {
    comp.addProperty(prop(
        "levels",
        "<type kind=\"integer4\" array=\"T\" count=\"3\"><element kind=\"integer4\"/></type>"));
    comp.addProperty(prop("pct",
                          "<type kind=\"double\" unit=\"%\"><defval>5</defval><minval>0</minval>"
                          "<maxval>100</maxval></type>"));
    comp.addProperty(
        prop("frac", "<type kind=\"double\"><minval>1</minval><maxval>100</maxval></type>"));
    comp.addProperty(prop("title", "<type kind=\"string\"/>"));
    TTypedValue* levels = comp.getInitByName("levels");
    // Array members are 1-based; the elements hold 10, 20 and 30, so the Delete test can see 30
    // move up into [2].
    for (int i = 1; i <= 3; ++i) levels->getMember(i)->setValue(10 * i);
    cont.setErrorSink([this](const QString& m) { errors.push_back(m); });
    cont.setConfirm([this](const QString&) { return answer; });
    cont.buildInitTree(&comp);
    view.setModel(&model);
    // Several rows can be selected at once, which the copy test needs.
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setItemDelegate(new TInitCellEditDelegate(model, view));
    keys = new TInitTreeKeys(view, model, cont);
    view.expandAll();
    view.resize(600, 300);
    view.show();
    view.activateWindow();
    // The view needs the active window and the focus for the simulated keys to reach the key
    // handler.
    view.setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  // Finds a node by a slash-separated path of variable names from the root, such as "levels/[2]";
  // gives nullptr if any step has no child of that name, and takes the last match if names repeat.
  TVTNode* node(const std::string& path) {
    TVTNode* n = model.root();
    std::size_t from = 0;
    while (n && from <= path.size()) {
      const std::size_t dot = path.find('/', from);
      // For "levels/[2]" the first pass finds the slash at 6 and takes "levels"; the second starts
      // at 7, finds no slash and takes the rest, "[2]".
      const std::string name = path.substr(from, dot == std::string::npos ? dot : dot - from);
      TVTNode* next = nullptr;
      for (int i = 0; i < n->childCount(); ++i)
        if (n->child(i)->rec.varName == name) next = n->child(i);
      n = next;
      // The last segment has been matched, so the walk ends here.
      if (dot == std::string::npos) break;
      from = dot + 1;
    }
    return n;
  }
  void focus(const std::string& path, int column) {
    view.setCurrentIndex(model.indexOf(node(path), column));
  }
  std::string current() const {
    TVTNode* n = model.nodeOf(view.currentIndex());
    // Element rows are named by their own name, such as "[2]", not by their path.
    return n ? n->rec.varName + "@" + std::to_string(view.currentIndex().column()) : "none";
  }
  QString text(const std::string& path, int column) {
    return model.data(model.indexOf(node(path), column)).toString();
  }
};

}  // namespace

TEST(VTEditors, TabMovesAlongTheValuesOfOneLevel) {
  InitKeysView t;
  struct Case {
    const char* from;
    int column;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* expected;  // current node "@" column afterwards
  } const cases[] = {
      {"pct", 1, Qt::Key_Tab, Qt::NoModifier, "frac@1"},
      {"frac", 1, Qt::Key_Tab, Qt::NoModifier, "title@1"},
      {"title", 1, Qt::Key_Tab, Qt::NoModifier, "title@1"},  // the last stays
      {"frac", 1, Qt::Key_Backtab, Qt::ShiftModifier, "pct@1"},
      {"frac", 1, Qt::Key_Tab, Qt::ShiftModifier, "pct@1"},
      {"levels", 1, Qt::Key_Backtab, Qt::ShiftModifier, "levels@1"},  // the first stays
      {"levels/[1]", 1, Qt::Key_Tab, Qt::NoModifier, "[2]@1"},        // within the array
      {"levels/[3]", 1, Qt::Key_Tab, Qt::NoModifier, "[3]@1"},        // not out of it
      {"pct", 0, Qt::Key_Tab, Qt::NoModifier, "pct@0"},               // only in the value column
      {"pct", 1, Qt::Key_Tab, Qt::ControlModifier, "pct@1"},
  };
  for (const Case& c : cases) {
    t.focus(c.from, c.column);
    t.view.setFocus();
    // The keys go to the view itself, not to an editor.
    QTest::keyClick(&t.view, c.key, c.modifiers);
    QApplication::processEvents();
    EXPECT_EQ(t.current(), c.expected) << c.from << " " << c.column << " " << c.key;
    // Compares the expected cell with the start node's last path segment; for "levels/[1]" rfind
    // gives 6, so "[1]@1" differs from "[2]@1", while for "pct" rfind gives npos and npos + 1
    // wraps to 0, keeping the whole name. Only a real move is checked for its selection.
    if (std::string(c.expected) != std::string(c.from).substr(std::string(c.from).rfind('/') + 1) +
                                       "@" + std::to_string(c.column)) {
      // A row moved to is selected alone.
      const QModelIndexList rows = t.view.selectionModel()->selectedRows(0);
      ASSERT_EQ(rows.size(), 1) << c.from;
      EXPECT_EQ(rows[0], t.view.currentIndex().sibling(t.view.currentIndex().row(), 0));
    }
  }
  // Moving with Tab opens no editor.
  EXPECT_EQ(openEditor<QWidget>(t.view), nullptr);  // moving edits nothing
}

TEST(VTEditors, TabInAnEditStoresTheValueAndMovesOn) {
  InitKeysView t;
  t.focus("pct", 1);
  t.view.edit(t.view.currentIndex());
  auto* line = openEditor<QLineEdit>(t.view);
  ASSERT_NE(line, nullptr);
  line->selectAll();
  QTest::keyClicks(line, "42");
  QTest::keyClick(line, Qt::Key_Tab);
  QApplication::processEvents();
  // Tab in an editor commits first; the real is then shown with one decimal.
  EXPECT_EQ(t.text("pct", 1), "42.0");
  EXPECT_EQ(t.current(), "frac@1");
  EXPECT_EQ(openEditor<QWidget>(t.view), nullptr);

  // Out of range: refused with the container's message, and the move back still happens.
  t.view.edit(t.view.currentIndex());
  line = openEditor<QLineEdit>(t.view);
  ASSERT_NE(line, nullptr);
  line->selectAll();
  QTest::keyClicks(line, "150");
  QTest::keyClick(line, Qt::Key_Backtab, Qt::ShiftModifier);
  QApplication::processEvents();
  // 150 is outside frac's 1 to 100, so the earlier 0.0 stays and the container reports it once.
  EXPECT_EQ(t.text("frac", 1), "0.0");
  EXPECT_EQ(t.errors.size(), 1u);
  // The refusal does not stop Shift+Backtab from moving back to pct.
  EXPECT_EQ(t.current(), "pct@1");
}

TEST(VTEditors, F2EditsTheValueOfTheCurrentRow) {
  InitKeysView t;
  struct Case {
    const char* row;
    int column;
    const char* shown;  // nullptr: no editor
  } const cases[] = {
      {"pct", 0, "5.0"},
      {"title", 2, "<none>"},
      {"levels/[2]", 0, "20"},
      {"levels", 0, nullptr},  // an array has no value of its own
  };
  for (const Case& c : cases) {
    t.focus(c.row, c.column);
    t.view.setFocus();
    // F2 opens the value column's editor whichever column is current.
    QTest::keyClick(&t.view, Qt::Key_F2);
    auto* line = openEditor<QLineEdit>(t.view);
    // The current column becomes 1 even on the array row, which gets no editor.
    EXPECT_EQ(t.view.currentIndex().column(), 1) << c.row;
    if (!c.shown) {
      EXPECT_EQ(line, nullptr) << c.row;
      continue;
    }
    ASSERT_NE(line, nullptr) << c.row;
    EXPECT_EQ(line->text(), c.shown) << c.row;
    // Escape closes the editor without storing, so the next case starts from unchanged values.
    QTest::keyClick(line, Qt::Key_Escape);
    QApplication::processEvents();
  }
}

TEST(VTEditors, CopyAndCutPutTheSelectedRowsOnTheClipboard) {
  InitKeysView t;
  QClipboard* clip = QApplication::clipboard();
  ASSERT_NE(clip, nullptr);
  // Every column of one row; the empty last column is left out.
  t.focus("pct", 1);
  QTest::keyClick(&t.view, Qt::Key_C, Qt::ControlModifier);
  // The row's cells are joined by tabs in column order.
  EXPECT_EQ(clip->text(), "pct\t5.0\tdouble\t%\t5.0\t0.0\t100.0");

  // Rows chosen out of order come in tree order, a child indented; hidden columns are left out.
  for (int c = 2; c < t.model.columnCount(); ++c) t.view.setColumnHidden(c, true);
  auto* sel = t.view.selectionModel();
  sel->clearSelection();
  // Rows are selected out of tree order, with the child before its parent.
  for (const char* row : {"pct", "levels/[2]", "levels"})
    sel->select(t.model.indexOf(t.node(row), 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // A known text beforehand proves that Ctrl+X wrote the clipboard.
  clip->setText("before");
  QTest::keyClick(&t.view, Qt::Key_X, Qt::ControlModifier);
  // Tree order: levels first with no value of its own, then [2] indented by one leading tab, then
  // pct.
  EXPECT_EQ(clip->text(), "levels\n\t[2]\t20\npct\t5.0");
  // Cutting removes nothing.
  EXPECT_EQ(t.model.rowCount(), 4);
  EXPECT_EQ(t.model.rowCount(t.model.indexOf(t.node("levels"))), 3);
  EXPECT_EQ(t.text("pct", 1), "5.0");
}

TEST(VTEditors, ExpandCollapseAndDeleteGoToTheContainer) {
  InitKeysView t;
  const QModelIndex levels = t.model.indexOf(t.node("levels"));
  t.focus("levels", 0);
  // expandAll opened levels, so Left collapses it.
  QTest::keyClick(&t.view, Qt::Key_Left);
  EXPECT_FALSE(t.view.isExpanded(levels));
  QTest::keyClick(&t.view, Qt::Key_Space);
  EXPECT_TRUE(t.view.isExpanded(levels));
  QTest::keyClick(&t.view, Qt::Key_Left);
  // Right after Left opens the row again.
  QTest::keyClick(&t.view, Qt::Key_Right);
  EXPECT_TRUE(t.view.isExpanded(levels));

  // Delete on an element asks; No keeps it, Yes removes it and renumbers the rest.
  t.answer = false;
  t.focus("levels/[2]", 1);
  QTest::keyClick(&t.view, Qt::Key_Delete);
  // With the answer No, all three elements stay.
  EXPECT_EQ(t.model.rowCount(levels), 3);
  t.answer = true;
  t.focus("levels/[2]", 1);
  QTest::keyClick(&t.view, Qt::Key_Delete);
  ASSERT_EQ(t.model.rowCount(levels), 2);
  // After Yes the former [3], holding 30, is renumbered [2].
  EXPECT_EQ(t.text("levels/[2]", 1), "30");
  // Delete on a value that is no element does nothing.
  t.focus("pct", 1);
  QTest::keyClick(&t.view, Qt::Key_Delete);
  // pct is no array element, so Delete neither removes it nor changes its value.
  EXPECT_EQ(t.model.rowCount(), 4);
  EXPECT_EQ(t.text("pct", 1), "5.0");
}

// The in-cell editors driven through a shown tree view.
#include "core/widgets/vteditors.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/widgets/vtcontainer.h"
#include "widgettest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

using namespace vdn;

namespace {

std::unique_ptr<TCompProperty> prop(const std::string& name, const std::string& type) {
  return std::make_unique<TCompProperty>("<property name=\"" + name +
                                         "\" access=\"both\" init=\"T\">" + type + "</property>");
}

template <class Editor>
Editor* openEditor(QTreeView& view) {
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (Editor* e : view.viewport()->findChildren<Editor*>())
    if (e->isVisible()) return e;
  return nullptr;
}

// An outputs tree of three ticked-or-not variables below one output component.
struct OutputsView {
  TDXLComponent comp;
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
    TVTNode* top = cont.addDXLCompToVT(nullptr, &comp, nullptr);
    a = cont.addTypedValueToVT(top, comp.getProperty(1), -1, &output, true);
    b = cont.addTypedValueToVT(top, comp.getProperty(2), -1, &output, true);
    c = cont.addTypedValueToVT(top, comp.getProperty(3), -1, &output, true);
    for (TVTNode* n : {a, b})
      model.setData(model.indexOf(n), static_cast<int>(Qt::Checked), Qt::CheckStateRole);
    view.setModel(&model);
    delegate = new TCellEditDelegate(model, view);
    view.setItemDelegate(delegate);
    view.expandAll();
    view.resize(500, 300);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  void edit(TVTNode* n, int column) {
    view.setCurrentIndex(model.indexOf(n, column));
    view.edit(model.indexOf(n, column));
  }
};

}  // namespace

TEST(VTEditors, AggregationBoxSelectsTheRecordedChoiceAndMovesOnWithItsListClosed) {
  OutputsView t;
  t.a->rec.aggreg = "average";
  t.edit(t.a, 1);
  auto* box = openEditor<QComboBox>(t.view);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count(), 6);
  EXPECT_EQ(box->currentText(), "Average");
  // With the list open, Down moves within the list and the edit goes on.
  box->showPopup();
  ASSERT_TRUE(box->view()->isVisible());
  QTest::keyClick(box, Qt::Key_Down);
  ASSERT_EQ(openEditor<QComboBox>(t.view), box);
  EXPECT_EQ(t.model.nodeOf(t.view.currentIndex()), t.a);
  box->hidePopup();
  box->setCurrentIndex(box->findText("Maximum"));
  // Closed: Down ends the edit, stores the choice and moves to the next row.
  QTest::keyClick(box, Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(t.a->rec.aggreg, "Maximum");
  EXPECT_EQ(t.model.nodeOf(t.view.currentIndex()), t.b);
  EXPECT_EQ(openEditor<QWidget>(t.view), nullptr);
}

TEST(VTEditors, DecimalPlacesAndAliasEditsGoBackThroughTheModel) {
  OutputsView t;
  t.edit(t.b, 2);
  auto* line = openEditor<QLineEdit>(t.view);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), "2");  // a newly ticked real
  line->selectAll();
  QTest::keyClicks(line, "4");
  QTest::keyClick(line, Qt::Key_Up);
  QApplication::processEvents();
  EXPECT_EQ(t.b->rec.decPlaces, 4);
  EXPECT_EQ(t.model.nodeOf(t.view.currentIndex()), t.a);

  t.edit(t.a, 3);
  line = openEditor<QLineEdit>(t.view);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), "paddock.a");
  line->selectAll();
  QTest::keyClicks(line, "green");
  QTest::keyClick(line, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(t.a->rec.alias, "green");
  EXPECT_EQ(t.model.nodeOf(t.view.currentIndex()), t.b);
}

TEST(VTEditors, UntickedRowsCannotBeEdited) {
  OutputsView t;
  for (int column : {1, 2, 3}) {
    t.edit(t.c, column);
    EXPECT_EQ(openEditor<QWidget>(t.view), nullptr) << column;
  }
  // Column 0 is never edited in place.
  t.edit(t.a, 0);
  EXPECT_EQ(openEditor<QWidget>(t.view), nullptr);
}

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
  EXPECT_EQ(box->currentText(), "Median");
  QTest::keyClick(box, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(n->rec.aggreg, "Median");
  view.edit(model.indexOf(n, 3));
  box = openEditor<QComboBox>(view);
  ASSERT_NE(box, nullptr);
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

// The report designer and the variable selection dialog, driven as a user would.
#include "reports/widgets/dlgeditreport.h"
#include "reports/widgets/dlgvarssel.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/stddate.h"
#include "core/widgets/calendardlg.h"
#include "core/widgets/dateedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vdn {
namespace {

using K = TSectionType;

// Scans sections by index from 1 to SectionCount and returns the ID of the first one whose name
// matches, so after a paste that duplicates a name the earlier section wins. Returns 0 when
// nothing matches, which the tests also use to check that a section has gone.
int idOf(const TGReport& r, const std::string& name) {
  for (int i = 1; i <= r.SectionCount(); ++i) {
    if (r.getSectionName(r.getSectionID(i)) == name) return r.getSectionID(i);
  }
  return 0;
}

// "C1,L[A,B]": section names in tree order, a loop's children in brackets.
std::string outline(const TGReport& r, int parent = 0) {
  std::string out;
  // Child positions count from 1, and the first 0 ID ends the list. For example, fillPlan's plan
  // gives "Pasture mass,Stock,For each treatment[Soil water]".
  for (int n = 1;; ++n) {
    const int id = r.getChildSectionID(parent, n);
    if (id == 0) break;
    if (!out.empty()) out += ",";
    out += r.getSectionName(id);
    // Only loop sections are descended into, so the children of any other kind are not listed.
    if (r.getSectionType(id) == K::secLoop) out += "[" + outline(r, id) + "]";
  }
  return out;
}

// A chart with two variables, a table, and a loop holding a chart.
void fillPlan(TGReport& plan) {
  plan.setName("Farm report");
  plan.setTitle("Pasture and stock");
  // Parent 0 is the top node, so these three sections sit side by side at the top level in this
  // order.
  const int c = plan.addDisplaySection(K::secChart, 0);
  plan.setSectionName(c, "Pasture mass");
  // The count is set before the names so that positions 1 and 2 exist to be named.
  plan.setSectionVarCount(c, 2);
  plan.setSectionVarName(c, 1, "paddock.pasture.dm");
  plan.setSectionVarName(c, 2, "paddock.lai");
  const int t = plan.addDisplaySection(K::secTable, 0);
  plan.setSectionName(t, "Stock");
  const int l = plan.addDisplaySection(K::secLoop, 0);
  plan.setSectionName(l, "For each treatment");
  // Passing the loop's ID as the parent makes this chart the loop's only child.
  const int a = plan.addDisplaySection(K::secChart, l);
  plan.setSectionName(a, "Soil water");
}

// Answers the designer's questions, records its errors and keeps its clipboard.
struct Designer {
  // The dialog is owned here and destroyed with the Designer, so scoping a Designer decides when
  // the dialog goes.
  std::unique_ptr<TfrmReportCfg> dlg = std::make_unique<TfrmReportCfg>();
  // Every prompt passed to the ask hook, in order; tests read back() for the latest one.
  std::vector<QString> questions;
  std::vector<QString> errors;
  std::string clipboard;
  // The reply given to every question; tests set it to false to check that a refusal leaves things
  // as they were.
  bool answer = true;
  // What the stubbed variable selection hands back to the dialog on each call.
  std::vector<TChosenVar> chosen;
  // The names the dialog offered to the selection, recorded so tests can check what was current
  // before choosing.
  std::vector<std::string> offered;

  explicit Designer(TGReport& plan, bool ownClipboard = true) {
    dlg->setAskHook([this](const QString& q) {
      questions.push_back(q);
      return answer;
    });
    dlg->setErrorHook([this](const QString& e) { errors.push_back(e); });
    // With ownClipboard false no clipboard functions are installed, so the dialog keeps its
    // default clipboard; the system clipboard test depends on this.
    if (ownClipboard)
      dlg->setClipboard([this] { return clipboard; },
                        [this](const std::string& t) { clipboard = t; });
    dlg->setSelectVarsHook(
        [this](const std::vector<std::string>& names, std::vector<TChosenVar>& out) {
          // The stub records the offered names, replaces the output with chosen, and returns true
          // on every call without showing a dialog.
          offered = names;
          out = chosen;
          return true;
        });
    // All hooks are installed before init and show, so any question or error raised while loading
    // the plan is already caught and recorded.
    dlg->init(plan, true);
    dlg->show();
    dlg->activateWindow();
    // Waiting for activation gives the dialog focus, which renameSelected and the key-click tests
    // need to find the tree's editor.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  }
  void select(int id) { dlg->selectSection(id); }
  void setCell(int row, int col, const QString& text) {
    // Writes straight into the grid item, bypassing the pop-up list editors, so free text such as
    // "Ribbon" can reach the cell.
    dlg->vars.sgVariables->item(row, col)->setText(text);
  }
  // Renames the selected node as the tree's in-place editor does.
  void renameSelected(const QString& text) {
    // An open in-place editor has focus and is a line edit inside the tree view; any other focus
    // widget is ignored.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (editor && dlg->tree.tvSections->isAncestorOf(editor)) {
      editor->setText(text);
      // Return commits the edit the way a user would, so the dialog's rename handling runs on the
      // typed text.
      QTest::keyClick(editor, Qt::Key_Return);
      // The view commits the edit from its event queue.
      QCoreApplication::processEvents();
    } else {
      // With no editor open, the item text is set directly, which still goes through the tree's
      // item-changed handling.
      dlg->tree.tvSections->currentItem()->setText(0, text);
    }
  }
};

// Builds a chart from an empty plan through the menus, settings, variables and grid, then checks
// every value the OK button stores.
TEST(ReportDesigner, AddSettingsVariablesAndOK) {
  TGReport plan;
  plan.setName("Farm report");
  Designer d(plan);
  // The top node is selected on an empty plan: Add a chart and name it.
  ASSERT_EQ(d.dlg->planEditor().selected(), 0);
  // On the top node Chart1 adds a chart, selects it and opens its name for editing, as the checks
  // below show.
  d.dlg->menu.Chart1->trigger();
  const int chart = d.dlg->planEditor().selected();
  ASSERT_GT(chart, 0);
  EXPECT_EQ(d.dlg->head.edSectionHead->text(), "New Chart");
  EXPECT_EQ(d.dlg->head.edSectionDescr->text(), "New Chart details");
  // The new node's text is open for editing.
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(d.dlg->tree.tvSections->isAncestorOf(editor));
  EXPECT_EQ(editor->text(), "New Chart");
  d.renameSelected("Growth/Yield");
  // The slash in the typed name is stored as an underscore.
  EXPECT_EQ(d.dlg->tree.tvSections->currentItem()->text(0), "Growth_Yield");

  // Settings: heading, a percentile transform, two events, a wide chart.
  d.dlg->head.edSectionHead->setText("Pasture growth");
  // Choosing Percentile shows the percentile fields, with defaults of 10 and 90 in the first and
  // third.
  d.dlg->period.cbxTransform->setCurrentText("Percentile");
  EXPECT_TRUE(d.dlg->period.edtPC[4]->isVisibleTo(d.dlg.get()));
  EXPECT_DOUBLE_EQ(d.dlg->period.edtPC[0]->value(), 10.0);
  EXPECT_DOUBLE_EQ(d.dlg->period.edtPC[2]->value(), 90.0);
  // One event with an offset of 10 in the first interval, first direction ("Before"); below, this
  // is stored as a start offset code of -10 with a finish code of 0.
  d.dlg->period.rbOneEvent->click();
  d.dlg->period.cbxEvents->setCurrentIndex(0);
  d.dlg->period.deOffsetCount->setValue(10);
  d.dlg->period.cbxOffsetInterval->setCurrentIndex(0);
  d.dlg->period.cbxDirection->setCurrentIndex(0);  // Before
  // The second width choice is stored as a width of 650.
  d.dlg->pages.cbxChartWidth->setCurrentIndex(1);

  // Variables from the selection dialog, then a calculated column and a Display of "no".
  d.chosen = {{"paddock.pasture.dm", "kg/ha"}, {"paddock.lai", ""}};
  // The stub returns the two chosen variables. The grid titles each row with the full name and
  // describes it with the last dotted part, "dm". Decimal places are "2" for the row with units
  // and empty for the row without.
  d.dlg->vars.btnSelectVars->click();
  TVarRows rows = d.dlg->gridRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][vcTitle], "paddock.pasture.dm");
  EXPECT_EQ(rows[0][vcDescr], "dm");
  EXPECT_EQ(rows[0][vcDecPl], "2");
  EXPECT_EQ(rows[1][vcDecPl], "");
  // Adds a calculated column, which is stored as a third variable with field index -2, colour
  // clRed and the text "Calc Column" in the XML.
  d.dlg->vars.sbFunction->click();
  // A Display of "no" is stored as fieldSelect false.
  d.setCell(1, vcDisplay, "no");
  d.setCell(0, vcAggreg, "Std Dev");
  // Aggregation texts "Std Dev" and "count OF" are stored as stddev and countof, as checked below.
  d.setCell(1, vcAggreg, "count OF");
  EXPECT_TRUE(d.dlg->vars.btnRemove->isEnabled());

  d.dlg->buttons.btnOK->click();
  EXPECT_EQ(d.dlg->result(), QDialog::Accepted);
  // No error hook call means every grid value was accepted as entered.
  EXPECT_TRUE(d.errors.empty());

  TReportSection s;
  ASSERT_TRUE(plan.getReportSection(chart, s));
  EXPECT_EQ(s.name, "Growth_Yield");
  EXPECT_EQ(s.title, "Pasture growth");
  EXPECT_EQ(s.transform, TTransform::pctile);
  EXPECT_EQ(s.startEvent, 1);
  EXPECT_EQ(s.finishEvent, 1);
  EXPECT_EQ(s.startOffsetCode, -10);
  EXPECT_EQ(s.finishOffsetCode, 0);
  EXPECT_EQ(s.width, 650);
  EXPECT_DOUBLE_EQ(s.pctileArray[1], 0.5);
  const TFieldColList& vars = plan.getReportSectionVars(chart);
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[0].fieldName, "paddock.pasture.dm");
  EXPECT_EQ(vars[0].units, "kg/ha");
  EXPECT_EQ(vars[0].decplaces, 2);
  EXPECT_TRUE(vars[0].fieldSelect);
  EXPECT_EQ(vars[0].aggreg, TAggreg::stddev);
  EXPECT_FALSE(vars[1].fieldSelect);
  EXPECT_EQ(vars[1].aggreg, TAggreg::countof);
  EXPECT_EQ(vars[2].fieldIndex, -2);
  EXPECT_EQ(vars[2].seriesColour, clRed);
  // The stored XML carries what the dialog showed.
  const std::string xml = plan.saveToXML(true);
  EXPECT_NE(xml.find("Growth_Yield"), std::string::npos);
  EXPECT_NE(xml.find("Calc Column"), std::string::npos);
}

// All edits go to the designer's working copy, so Cancel must leave the caller's plan exactly as
// it was serialised before.
TEST(ReportDesigner, CancelAfterEditsLeavesThePlanByteIdentical) {
  TGReport plan;
  fillPlan(plan);
  const std::string before = plan.saveToXML(false);
  {
    Designer d(plan);
    d.select(idOf(d.dlg->planEditor().working(), "Pasture mass"));
    d.dlg->head.edSectionHead->setText("Changed");
    d.dlg->vars.btnClear->click();
    // Clone on the chart, then Table1, which a chart does not offer and which must change nothing.
    d.dlg->menu.Clone1->trigger();
    d.dlg->menu.Table1->trigger();  // not offered on a chart: nothing
    d.select(0);
    d.dlg->menu.Table1->trigger();
    d.renameSelected("Extra");
    d.select(idOf(d.dlg->planEditor().working(), "Stock"));
    // Delete asks first; answer is true, so Stock is removed from the working copy.
    d.dlg->menu.Delete1->trigger();
    ASSERT_FALSE(d.questions.empty());
    EXPECT_EQ(d.questions.back(), "Delete Stock ?");
    d.dlg->tree.edReportName->setText("Other name");
    // Confirms that the edits reached the working copy, so the equality after Cancel proves they
    // were discarded rather than never made.
    EXPECT_NE(d.dlg->planEditor().working().saveToXML(false), before);
    d.dlg->buttons.btnCancel->click();
    EXPECT_EQ(d.dlg->result(), QDialog::Rejected);
  }
  EXPECT_EQ(plan.saveToXML(false), before);
}

// The designer opened through the plan, answered by a step queued before it runs.
bool editAnswered(TGEdReport& plan, const std::function<void(TfrmReportCfg&)>& step) {
  bool seen = false;
  // A zero-delay timer fires once edit() has opened its modal designer and is running its event
  // loop, so the step acts on the live dialog.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<TfrmReportCfg*>(QApplication::activeModalWidget());
    // If the active modal widget is not the designer, seen stays false and the expectation after
    // edit() fails.
    if (!dlg) return;
    seen = true;
    step(*dlg);
  });
  // Blocks until the step closes the designer with OK or Cancel.
  const bool changed = plan.edit();
  EXPECT_TRUE(seen);
  return changed;
}

TEST(ReportDesigner, EditAnswersWhetherThePlanChanged) {
  TGEdReport plan;
  fillPlan(plan);
  const std::string before = plan.saveToXML(false);
  // A TGEdReport starts with UseIteration set.
  EXPECT_TRUE(plan.UseIteration);
  EXPECT_FALSE(editAnswered(plan, [](TfrmReportCfg& d) {
    d.head.edSectionHead->setText("Changed");
    d.buttons.btnCancel->click();
  }));
  EXPECT_EQ(plan.saveToXML(false), before);
  // OK with no edits also returns false, so edit() reports whether the content changed, not which
  // button was pressed.
  EXPECT_FALSE(editAnswered(plan, [](TfrmReportCfg& d) { d.buttons.btnOK->click(); }));
  EXPECT_TRUE(editAnswered(plan, [](TfrmReportCfg& d) {
    d.selectSection(idOf(d.planEditor().working(), "Stock"));
    d.head.edSectionHead->setText("Stock weights");
    d.buttons.btnOK->click();
  }));
  // The title typed in the designer reaches the caller's plan only because OK was clicked.
  EXPECT_EQ(plan.getSectionTitle(idOf(plan, "Stock")), "Stock weights");
}

TEST(ReportDesigner, InvalidEntryKeepsTheDialogOpenAndThePlanUnchanged) {
  TGReport plan;
  fillPlan(plan);
  // A section-list entry with no section behind it.
  TTypedValue* list = plan.field("sectionlist");
  ASSERT_NE(list, nullptr);
  // Adds one element past the four sections fillPlan made, giving entry 5 (entries count from 1)
  // the ID 77 with no section behind it.
  list->setElementCount(list->memberCount() + 1);
  TSownfieldObject::setIntValue(list->getMember(list->memberCount()), 77);
  const std::string before = plan.saveToXML(false);
  Designer d(plan);
  d.select(idOf(d.dlg->planEditor().working(), "Stock"));
  d.dlg->head.edSectionHead->setText("Edited");
  // OK is refused. The dialog stays visible with result 0, exactly one error is reported, and the
  // plan's XML is untouched.
  d.dlg->buttons.btnOK->click();
  EXPECT_TRUE(d.dlg->isVisible());
  EXPECT_EQ(d.dlg->result(), 0);
  ASSERT_EQ(d.errors.size(), 1u);
  EXPECT_TRUE(d.errors[0].contains("It will not be saved.")) << d.errors[0].toStdString();
  EXPECT_TRUE(d.errors[0].contains("entry 5 (id 77)")) << d.errors[0].toStdString();
  EXPECT_EQ(plan.saveToXML(false), before);
  // The edits are still there to be put right.
  EXPECT_EQ(d.dlg->head.edSectionHead->text(), "Edited");
}

TEST(ReportDesigner, OffsetCountIsLimitedToItsUnitAndNothingEndsTheDialog) {
  TGReport plan;
  fillPlan(plan);
  Designer d(plan);
  const int chart = idOf(d.dlg->planEditor().working(), "Pasture mass");
  d.select(chart);
  // A Long Term Average transform shows the event and offset fields this test works with.
  d.dlg->period.cbxTransform->setCurrentText("Long Term Average");
  d.dlg->period.rbOneEvent->click();
  d.dlg->period.cbxOffsetInterval->setCurrentIndex(0);  // Days
  d.dlg->period.cbxDirection->setCurrentIndex(1);       // After
  // 150 fits in the first interval ("Days").
  d.dlg->period.deOffsetCount->setValue(150);
  EXPECT_EQ(d.dlg->period.deOffsetCount->value(), 150);
  // 150 months cannot be stored: refused with a message and cut to the most months.
  d.dlg->period.cbxOffsetInterval->setCurrentIndex(1);
  ASSERT_EQ(d.errors.size(), 1u);
  EXPECT_TRUE(d.errors[0].contains("150 Months is outside 0 to 99")) << d.errors[0].toStdString();
  EXPECT_EQ(d.dlg->period.deOffsetCount->value(), 99);
  // Typing 150 in months keeps the field inside the range.
  d.dlg->period.deOffsetCount->selectAll();
  // Typed digits cannot push the field past 99 while months are chosen.
  QTest::keyClicks(d.dlg->period.deOffsetCount, "150");
  EXPECT_LE(d.dlg->period.deOffsetCount->value(), 99);
  d.dlg->period.deOffsetCount->setValue(99);
  // Moving to another section and back stores and shows the offset; the dialog lives on.
  d.select(idOf(d.dlg->planEditor().working(), "Stock"));
  d.select(chart);
  EXPECT_EQ(d.dlg->period.deOffsetCount->value(), 99);
  EXPECT_EQ(d.dlg->period.cbxOffsetInterval->currentIndex(), 1);
  // Years take counts up to 366 again.
  d.dlg->period.cbxOffsetInterval->setCurrentIndex(2);
  d.dlg->period.deOffsetCount->setValue(300);
  EXPECT_EQ(d.dlg->period.deOffsetCount->value(), 300);
  d.dlg->buttons.btnOK->click();
  EXPECT_EQ(d.dlg->result(), QDialog::Accepted);
  // Only the months error from earlier; nothing since then raised another.
  EXPECT_EQ(d.errors.size(), 1u);
  TReportSection s;
  ASSERT_TRUE(plan.getReportSection(chart, s));
  // 300 in the third interval, After, is stored as a finish offset code of 300 * 100000 =
  // 30,000,000.
  EXPECT_EQ(s.finishOffsetCode, 300 * 100000);
}

TEST(ReportDesigner, PasteFollowsTheClipboard) {
  TGReport plan;
  fillPlan(plan);
  Designer d(plan);
  // None of these clipboard texts is a copied report section, so each must leave Paste and Paste
  // From Clipboard disabled.
  const struct {
    const char* what;
    std::string text;
    bool paste;
  } cases[] = {
      {"empty", "", false},
      {"plain text", "paddock.pasture.dm", false},
      {"other XML", "<node type=\"3\" name=\"x\"/>", false},
      {"broken XML", "<node type=", false},
  };
  d.select(idOf(d.dlg->planEditor().working(), "Stock"));
  for (const auto& c : cases) {
    d.clipboard = c.text;
    // Opening the pop-up menu reads the clipboard again and sets the paste items from it, so it is
    // called after every clipboard change.
    d.dlg->PopupMenu1Popup();
    EXPECT_EQ(d.dlg->menu.Paste1->isEnabled(), c.paste) << c.what;
    EXPECT_FALSE(d.dlg->menu.miPasteInsertFromClipboard->isEnabled()) << c.what;
  }
  // A copied section is a report object: Paste and Paste From Clipboard follow.
  d.dlg->menu.Copy1->trigger();
  ASSERT_FALSE(d.clipboard.empty());
  d.dlg->PopupMenu1Popup();
  EXPECT_TRUE(d.dlg->menu.Paste1->isEnabled());
  EXPECT_TRUE(d.dlg->menu.miPasteInsertFromClipboard->isEnabled());
  d.select(0);
  // Pasting on the top node appends a second "Stock" at the end of the top level.
  d.dlg->menu.Paste1->trigger();
  EXPECT_EQ(outline(d.dlg->planEditor().working()),
            "Pasture mass,Stock,For each treatment[Soil water],Stock");
  // The clipboard string is empty again after the paste.
  EXPECT_TRUE(d.clipboard.empty());
}

TEST(ReportDesigner, SystemClipboardKeepsOtherFormats) {
  TGReport plan;
  fillPlan(plan);
  // false leaves the dialog on the system clipboard.
  Designer d(plan, false);
  QClipboard* cb = QGuiApplication::clipboard();
  cb->setText("paddock.pasture.dm");
  d.select(idOf(d.dlg->planEditor().working(), "Stock"));
  d.dlg->PopupMenu1Popup();
  EXPECT_FALSE(d.dlg->menu.Paste1->isEnabled());
  // Copying a section leaves the clipboard's plain text as it was, yet Paste becomes enabled, so
  // the section is carried in another format.
  d.dlg->menu.Copy1->trigger();
  EXPECT_EQ(cb->text(), "paddock.pasture.dm");
  d.dlg->PopupMenu1Popup();
  EXPECT_TRUE(d.dlg->menu.Paste1->isEnabled());
  // Pasting over a section asks first; No leaves it.
  d.answer = false;
  d.select(idOf(d.dlg->planEditor().working(), "Pasture mass"));
  d.dlg->menu.Paste1->trigger();
  ASSERT_FALSE(d.questions.empty());
  EXPECT_EQ(d.questions.back(), "Do you want to overwrite 'Pasture mass' with 'Stock'?");
  EXPECT_EQ(outline(d.dlg->planEditor().working()),
            "Pasture mass,Stock,For each treatment[Soil water]");
}

TEST(ReportDesigner, LoopCopiedAndPastedOnTheTopNodeWithItsCharts) {
  TGReport plan;
  fillPlan(plan);
  Designer d(plan);
  // A reference to the working copy stays valid across the edits below, because the dialog lives
  // as long as d.
  TGReport& w = d.dlg->planEditor().working();
  d.select(idOf(w, "For each treatment"));
  // Chart1 on a loop adds the chart as the loop's last child.
  d.dlg->menu.Chart1->trigger();
  d.renameSelected("Growth");
  d.select(idOf(w, "For each treatment"));
  d.dlg->menu.Copy1->trigger();
  d.select(0);
  d.dlg->PopupMenu1Popup();
  EXPECT_TRUE(d.dlg->menu.Paste1->isEnabled());
  // The loop is pasted as a new top-level loop that brings both of its charts.
  d.dlg->menu.Paste1->trigger();
  EXPECT_EQ(outline(w),
            "Pasture mass,Stock,For each treatment[Soil water,Growth],"
            "For each treatment[Soil water,Growth]");
  // The top tree item gains a fourth child, so the tree view matches the working copy.
  EXPECT_EQ(d.dlg->tree.tvSections->topLevelItem(0)->childCount(), 4);
}

TEST(ReportDesigner, CloneShowsTheSourceSettingsAndVariables) {
  TGReport plan;
  fillPlan(plan);
  Designer d(plan);
  TGReport& w = d.dlg->planEditor().working();
  d.select(idOf(w, "Pasture mass"));
  // The heading is edited but not yet stored when Clone runs; the clone still shows it, so pending
  // edits are taken into the copy.
  d.dlg->head.edSectionHead->setText("Mass by paddock");
  d.dlg->menu.Clone1->trigger();
  const int copy = d.dlg->planEditor().selected();
  // The clone is named with the prefix "Copy_of_" and is selected in both the plan and the tree.
  EXPECT_EQ(w.getSectionName(copy), "Copy_of_Pasture mass");
  EXPECT_EQ(d.dlg->tree.tvSections->currentItem()->text(0), "Copy_of_Pasture mass");
  EXPECT_EQ(d.dlg->head.edSectionHead->text(), "Mass by paddock");
  EXPECT_EQ(gridNames(d.dlg->gridRows()),
            (std::vector<std::string>{"paddock.pasture.dm", "paddock.lai"}));
  d.dlg->buttons.btnOK->click();
  // After OK both the edited title and the two variables reach the caller's plan under the clone's
  // name.
  EXPECT_EQ(plan.getSectionTitle(idOf(plan, "Copy_of_Pasture mass")), "Mass by paddock");
  EXPECT_EQ(plan.getSectionVarCount(idOf(plan, "Copy_of_Pasture mass")), 2);
}

TEST(ReportDesigner, CalendarPutsBackDayAndMonth) {
  TGReport plan;
  fillPlan(plan);
  Designer d(plan);
  d.select(idOf(d.dlg->planEditor().working(), "Stock"));
  bool seen = false;
  // The calendar runs modally, so its checks and clicks are queued to run once it is the active
  // modal widget.
  QTimer::singleShot(0, [&] {
    auto* cal = qobject_cast<TCalendarDlg*>(QApplication::activeModalWidget());
    if (!cal) return;
    seen = true;
    // Opened on the shown "to" date, 31 Dec.
    EXPECT_EQ(cal->CDay(), 31);
    EXPECT_EQ(cal->CMonth(), 12);
    cal->dayButton(15)->click();
    cal->okButton()->click();
  });
  d.dlg->period.btnToDMCal->click();
  EXPECT_TRUE(seen);
  // Only the day changes; the month stays 12 in both the field and the stored finish date.
  EXPECT_EQ(packedDay(d.dlg->period.edtToDM->CurrDate()), 15);
  EXPECT_EQ(packedMonth(d.dlg->period.edtToDM->CurrDate()), 12);
  d.dlg->buttons.btnOK->click();
  TReportSection s;
  ASSERT_TRUE(plan.getReportSection(idOf(plan, "Stock"), s));
  EXPECT_EQ(packedDay(s.finish), 15);
  EXPECT_EQ(packedMonth(s.finish), 12);
}

TEST(ReportDesigner, PagesAndColumnsFollowTheSectionKind) {
  TGReport plan;
  fillPlan(plan);
  Designer d(plan);
  d.select(0);
  // Adds a summary table at the top level and sets a Percentile transform on it before the table
  // of cases is checked.
  d.dlg->menu.SummaryTable1->trigger();
  const int summ = d.dlg->planEditor().selected();
  d.dlg->period.cbxTransform->setCurrentText("Percentile");
  const struct {
    std::string name;
    bool style, decpl, transform, variables;
    int percentiles;
  } cases[] = {
      {"Pasture mass", true, false, true, true, -1},
      {"Stock", false, true, true, true, -1},
      {"New summary table", false, true, true, true, 1},
      {"For each treatment", false, false, false, false, -1},
  };
  d.select(summ);
  for (const auto& c : cases) {
    d.select(idOf(d.dlg->planEditor().working(), c.name));
    QWidget* top = d.dlg.get();
    if (c.variables) {
      EXPECT_EQ(!d.dlg->vars.sgVariables->isColumnHidden(vcStyle), c.style) << c.name;
      EXPECT_EQ(!d.dlg->vars.sgVariables->isColumnHidden(vcColour), c.style) << c.name;
      EXPECT_EQ(!d.dlg->vars.sgVariables->isColumnHidden(vcDecPl), c.decpl) << c.name;
    }
    EXPECT_EQ(d.dlg->period.gbTransform->isVisibleTo(top), c.transform) << c.name;
    EXPECT_EQ(d.dlg->vars.sgVariables->isVisibleTo(top), c.variables) << c.name;
    if (c.percentiles > 0) {
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d.dlg->period.edtPC[i]->isVisibleTo(top), i < c.percentiles) << c.name << i;
      // The interval choice is disabled for that summary table.
      EXPECT_FALSE(d.dlg->period.cbxInterval->isEnabled());
    }
  }
}

TEST(ReportDesigner, RenamingTheTopNodeAndTheDeleteKey) {
  TGReport plan;
  fillPlan(plan);
  Designer d(plan);
  d.select(0);
  // Renaming the top node renames the report, so the report name field follows.
  d.renameSelected("Season report");
  EXPECT_EQ(d.dlg->tree.edReportName->text(), "Season report");
  d.select(idOf(d.dlg->planEditor().working(), "Stock"));
  d.dlg->tree.tvSections->setFocus();
  d.answer = false;
  // The Delete key asks the same question as the menu item; No keeps Stock and Yes removes it.
  QTest::keyClick(d.dlg->tree.tvSections, Qt::Key_Delete);
  ASSERT_FALSE(d.questions.empty());
  EXPECT_EQ(d.questions.back(), "Delete Stock ?");
  EXPECT_NE(idOf(d.dlg->planEditor().working(), "Stock"), 0);
  d.answer = true;
  QTest::keyClick(d.dlg->tree.tvSections, Qt::Key_Delete);
  EXPECT_EQ(idOf(d.dlg->planEditor().working(), "Stock"), 0);
  d.dlg->buttons.btnOK->click();
  // After OK the caller's plan has the new name and no Stock section.
  EXPECT_EQ(plan.Name(), "Season report");
  EXPECT_EQ(outline(plan), "Pasture mass,For each treatment[Soil water]");
}

TEST(ReportDesigner, MovesAndMenuState) {
  TGReport plan;
  fillPlan(plan);
  Designer d(plan);
  TGReport& w = d.dlg->planEditor().working();
  d.select(idOf(w, "Pasture mass"));
  // Up on the first section leaves the order as it was.
  d.dlg->tree.sbtnUp->click();
  EXPECT_EQ(outline(w), "Pasture mass,Stock,For each treatment[Soil water]");
  d.select(idOf(w, "Stock"));
  // Down on Stock, which sits just above the loop, moves it into the loop as its first child, and
  // the tree keeps it selected.
  d.dlg->tree.sbtnDown->click();
  EXPECT_EQ(outline(w), "Pasture mass,For each treatment[Stock,Soil water]");
  EXPECT_EQ(d.dlg->tree.tvSections->currentItem()->text(0), "Stock");
  d.dlg->PopupMenu1Popup();
  // With Stock inside the loop, SummaryTable2 is hidden while Clone stays enabled.
  EXPECT_FALSE(d.dlg->menu.SummaryTable2->isVisible());
  EXPECT_TRUE(d.dlg->menu.Clone1->isEnabled());
  d.select(idOf(w, "For each treatment"));
  d.dlg->PopupMenu1Popup();
  // A loop cannot be cloned and does not offer SummaryTable1, but it can still take additions.
  EXPECT_FALSE(d.dlg->menu.Clone1->isEnabled());
  EXPECT_TRUE(d.dlg->menu.miAdd->isEnabled());
  EXPECT_FALSE(d.dlg->menu.SummaryTable1->isVisible());
  d.select(0);
  d.dlg->PopupMenu1Popup();
  // The top node cannot be deleted, and it offers a new treatment loop.
  EXPECT_FALSE(d.dlg->menu.Delete1->isEnabled());
  EXPECT_TRUE(d.dlg->menu.ForEachTreatment1->isVisible());
}

TEST(ReportDesigner, PopUpListsWriteTheirChoiceIntoTheCell) {
  TGReport plan;
  fillPlan(plan);
  Designer d(plan);
  d.select(idOf(d.dlg->planEditor().working(), "Pasture mass"));
  const struct {
    int col;
    const char* editor;
    const char* choice;
  } cases[] = {{vcStyle, "cbxStyle", "Bar"},
               {vcDisplay, "cbxSelect", "No"},
               {vcAggreg, "cbxAggreg", "Median"},
               {vcColour, "cbxColour", "clMoneyGreen"},
               {vcAxis, "cbxRightAxis", "Right"}};
  for (const auto& c : cases) {
    d.dlg->vars.sgVariables->setFocus();
    // With the grid focused, making a cell current opens that column's pop-up list, found by its
    // object name.
    d.dlg->vars.sgVariables->setCurrentCell(1, c.col);
    auto* box = d.dlg->vars.sgVariables->findChild<QComboBox*>(c.editor);
    ASSERT_NE(box, nullptr) << c.editor;
    const int at = box->findText(c.choice);
    ASSERT_GE(at, 0) << c.choice;
    box->setCurrentIndex(at);
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to act as a
    // user's pick.
    emit box->activated(at);
    // The choice is written into the cell as its exact text.
    EXPECT_EQ(d.dlg->vars.sgVariables->item(1, c.col)->text(), c.choice) << c.editor;
  }
  d.dlg->buttons.btnOK->click();
  const TFieldColList& vars = plan.getReportSectionVars(idOf(plan, "Pasture mass"));
  ASSERT_EQ(vars.size(), 2u);
  // After OK each choice is stored as its typed value: bar style, not displayed, median,
  // clMoneyGreen and the right axis.
  EXPECT_EQ(vars[1].seriesStyle, TSeriesStyle::bar);
  EXPECT_FALSE(vars[1].fieldSelect);
  EXPECT_EQ(vars[1].aggreg, TAggreg::median);
  EXPECT_EQ(vars[1].seriesColour, clMoneyGreen);
  EXPECT_TRUE(vars[1].rightAxis);
}

TEST(ReportDesigner, CustomColourIsChosenInTheColourDialog) {
  TGReport plan;
  fillPlan(plan);
  Designer d(plan);
  d.select(idOf(d.dlg->planEditor().working(), "Pasture mass"));
  QColor answer;
  QColor offered;
  // Stands in for the colour dialog: records the colour it is offered and returns answer, where an
  // invalid colour acts as a cancel.
  d.dlg->setColourChooser([&](const QColor& initial) {
    offered = initial;
    return answer;
  });
  const auto choose = [&] {
    d.dlg->vars.sgVariables->setFocus();
    d.dlg->vars.sgVariables->setCurrentCell(1, vcColour);
    auto* box = d.dlg->vars.sgVariables->findChild<QComboBox*>("cbxColour");
    EXPECT_NE(box, nullptr);
    if (!box) return;
    const int at = box->findText("Custom...");
    // "Custom..." is the last entry in the colour list.
    EXPECT_EQ(at, box->count() - 1);
    box->setCurrentIndex(at);
    emit box->activated(at);
    // Moving to another cell closes the editor, and flushing deferred deletes removes it, so the
    // next call finds a freshly opened list.
    d.dlg->vars.sgVariables->setCurrentCell(1, vcName);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  d.setCell(1, vcColour, "clRed");
  // The direct write opens no editor, but deferred deletes are flushed so no old editor is left
  // behind before choose runs.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Cancelled: the cell keeps its colour.
  answer = QColor();
  choose();
  // clRed is offered to the chooser as 255,0,0.
  EXPECT_EQ(offered, QColor(255, 0, 0)) << "the chooser starts at the cell's colour";
  EXPECT_EQ(d.dlg->vars.sgVariables->item(1, vcColour)->text(), "clRed");
  answer = QColor(0x12, 0x34, 0x56);
  choose();
  // Red 0x12, green 0x34, blue 0x56 are written as "$00" followed by blue, green and red:
  // "$00563412".
  EXPECT_EQ(d.dlg->vars.sgVariables->item(1, vcColour)->text(), "$00563412");
  d.dlg->buttons.btnOK->click();
  // The stored colour is the same number as the cell text.
  EXPECT_EQ(plan.getReportSectionVars(idOf(plan, "Pasture mass"))[1].seriesColour, 0x00563412u);
}

TEST(ReportDesigner, UnknownStyleIsStoredAsLineWithAWarning) {
  TGReport plan;
  fillPlan(plan);
  Designer d(plan);
  d.select(idOf(d.dlg->planEditor().working(), "Pasture mass"));
  // "Ribbon" is not one of the styles; after OK it is reported once with the one-based row number,
  // row 2 for grid row 1, and stored as line.
  d.setCell(1, vcStyle, "Ribbon");
  d.dlg->buttons.btnOK->click();
  ASSERT_EQ(d.errors.size(), 1u);
  EXPECT_TRUE(d.errors[0].contains("row 2")) << d.errors[0].toStdString();
  EXPECT_TRUE(d.errors[0].contains("Ribbon")) << d.errors[0].toStdString();
  EXPECT_EQ(plan.getReportSectionVars(idOf(plan, "Pasture mass"))[1].seriesStyle,
            TSeriesStyle::line);
}

TEST(ReportDesigner, SelectionReplacesPlainVariablesAndKeepsCalculatedOnes) {
  TGReport plan;
  fillPlan(plan);
  Designer d(plan);
  d.select(idOf(d.dlg->planEditor().working(), "Pasture mass"));
  // Adds a calculated column; its name "function" is then offered to the selection with the two
  // plain variables.
  d.dlg->vars.sbFunction->click();
  d.chosen = {{"paddock.lai", ""}};
  d.dlg->vars.btnSelectVars->click();
  EXPECT_EQ(d.offered, (std::vector<std::string>{"paddock.pasture.dm", "paddock.lai", "function"}));
  // The selection replaces the plain variables with its one choice, while the calculated column
  // stays after it.
  EXPECT_EQ(gridNames(d.dlg->gridRows()), (std::vector<std::string>{"paddock.lai", "function"}));
  // Remove asks first; No keeps the row.
  d.answer = false;
  d.dlg->vars.sgVariables->setCurrentCell(0, vcName);
  // Remove asks with the current row's variable name, and No keeps both rows.
  d.dlg->vars.btnRemove->click();
  ASSERT_EQ(d.questions.back(), "Remove paddock.lai from the list?");
  EXPECT_EQ(gridNames(d.dlg->gridRows()).size(), 2u);
  d.answer = true;
  // Clear asks once for all rows, and with answer Yes it empties the grid and disables Remove.
  d.dlg->vars.btnClear->click();
  EXPECT_EQ(d.questions.back(), "Remove all chosen variables?");
  EXPECT_TRUE(gridNames(d.dlg->gridRows()).empty());
  EXPECT_FALSE(d.dlg->vars.btnRemove->isEnabled());
}

// Keeps the dialog's size and column widths in memory so a test can seed them and read back what
// the dialog stores.
struct MemorySettings : TReportDlgSettings {
  std::map<int, int> widths;
  int w = 0, h = 0;
  int getReportColWidth(int column) const override {
    auto it = widths.find(column);
    // A column with no stored width gives 0.
    return it == widths.end() ? 0 : it->second;
  }
  void setReportColWidth(int column, int width) override { widths[column] = width; }
  int ReportDlgWidth() const override { return w; }
  void setReportDlgWidth(int v) override { w = v; }
  int ReportDlgHeight() const override { return h; }
  void setReportDlgHeight(int v) override { h = v; }
};

TEST(ReportDesigner, SizeAndColumnWidthsComeFromTheUserSettings) {
  const struct {
    int w, h, expectW, expectH;
  } cases[] = {{0, 0, 713, 605}, {500, 900, 713, 900}, {900, 700, 900, 700}};
  for (const auto& c : cases) {
    MemorySettings settings;
    settings.w = c.w;
    settings.h = c.h;
    settings.widths[vcTitle] = 140;
    {
      // The settings object outlives this scoped dialog, which reads it on construction and writes
      // to it on destruction.
      TfrmReportCfg dlg(nullptr, &settings);
      EXPECT_EQ(dlg.width(), c.expectW) << c.w;
      EXPECT_EQ(dlg.height(), c.expectH) << c.h;
      EXPECT_EQ(dlg.vars.sgVariables->columnWidth(vcTitle), 140);
      // The name column gets 120 when the settings hold no width for it.
      EXPECT_EQ(dlg.vars.sgVariables->columnWidth(vcName), 120);
      dlg.vars.sgVariables->setColumnWidth(vcName, 210);
    }
    // Stored when the dialog goes.
    EXPECT_EQ(settings.widths[vcName], 210);
    EXPECT_EQ(settings.w, c.expectW);
  }
}

// -- variable selection -----------------------------------------------------------------------

std::unique_ptr<TCompProperty> prop(const std::string& name, const std::string& type,
                                    const std::string& descr = {}) {
  // The type fragment goes straight after the opening tag, and the description element is added
  // only when one is given.
  std::string xml = "<property name=\"" + name + "\" access=\"read\" init=\"F\">" + type;
  if (!descr.empty()) xml += "<description>" + descr + "</description>";
  return std::make_unique<TCompProperty>(xml + "</property>");
}

struct VarsFarm {
  // One paddock with area, lai and a pasture record of dm and n, and a crop under it with
  // LAI_green.
  TDXLSimulation sim;
  VarsFarm() {
    auto p = std::make_unique<TDXLComponent>();
    p->setName("paddock");
    p->setExecutable("paddock.so");
    p->setCompClass("paddock");
    p->addProperty(prop("area", "<type kind=\"double\" unit=\"ha\"/>"));
    p->addProperty(prop("lai", "<type kind=\"double\"/>"));
    p->addProperty(prop("pasture",
                        "<type><field name=\"dm\" kind=\"double\" unit=\"kg/ha\"/>"
                        "<field name=\"n\" kind=\"integer4\"/></type>"));
    auto crop = std::make_unique<TDXLComponent>();
    crop->setName("crop");
    crop->setExecutable("wheat.so");
    crop->setCompClass("wheat");
    crop->addProperty(prop("LAI_green", "<type kind=\"double\"/>"));
    // The parent is set through the raw pointer before ownership moves to the simulation; moving
    // the unique_ptr does not move the component, so the pointer stays valid.
    crop->setParent(p.get());
    sim.addComp(std::move(p));
    sim.addComp(std::move(crop));
  }
};

TVTNode* childNamed(TVTNode* parent, const std::string& name) {
  // Returns the first child whose record name matches, or nullptr.
  for (auto& c : parent->children)
    if (c->rec.varName == name) return c.get();
  return nullptr;
}

struct VarsDialog {
  VarsFarm farm;
  TfrmVarsSelect dlg;
  TVTNode* paddock = nullptr;
  explicit VarsDialog(const std::vector<std::string>& names) {
    // init builds the tree model, so the root can be searched only after it.
    dlg.init(farm.sim, names);
    paddock = childNamed(dlg.treeModel().root(), "paddock");
    dlg.show();
  }
  QModelIndex viewIndex(TVTNode* n) {
    // The view shows the tree through a sort/filter proxy, so source indexes are mapped before
    // asking the view about expansion.
    auto* proxy = static_cast<QSortFilterProxyModel*>(dlg.vtOutputs->model());
    return proxy->mapFromSource(dlg.treeModel().indexOf(n));
  }
  std::vector<std::string> chosen() {
    std::vector<std::string> out;
    for (const auto& v : dlg.ChosenList()) out.push_back(v->varName);
    return out;
  }
};

TEST(VariableSelection, OpensWithTheSectionsVariablesTickedAndExpanded) {
  // A ":" joins a record field to its property, while "." joins a property or child component to
  // its owner.
  VarsDialog v({"paddock.pasture:dm", "paddock.crop.LAI_green"});
  ASSERT_NE(v.paddock, nullptr);
  TVTNode* pasture = childNamed(v.paddock, "pasture");
  TVTNode* crop = childNamed(v.paddock, "crop");
  ASSERT_NE(pasture, nullptr);
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(childNamed(pasture, "dm")->checkState, Qt::Checked);
  EXPECT_EQ(childNamed(crop, "LAI_green")->checkState, Qt::Checked);
  EXPECT_EQ(childNamed(v.paddock, "area")->checkState, Qt::Unchecked);
  // Every ancestor of a ticked variable is expanded on opening.
  for (TVTNode* n : {v.paddock, pasture, crop})
    EXPECT_TRUE(v.dlg.vtOutputs->isExpanded(v.viewIndex(n))) << n->rec.varName;
  v.dlg.btnOK->click();
  // OK returns the ticked variables in the order they were given.
  EXPECT_EQ(v.chosen(), (std::vector<std::string>{"paddock.pasture:dm", "paddock.crop.LAI_green"}));
}

TEST(VariableSelection, LookForFiltersAndClearBringsAllBack) {
  VarsDialog v({});
  EXPECT_FALSE(v.dlg.btnClear->isEnabled());
  // Typing a search text enables Clear.
  QTest::keyClicks(v.dlg.edFindOutput, "lai");
  EXPECT_TRUE(v.dlg.btnClear->isEnabled());
  QAbstractItemModel* view = v.dlg.vtOutputs->model();
  const QModelIndex pad = v.viewIndex(v.paddock);
  ASSERT_TRUE(pad.isValid());
  std::vector<std::string> shown;
  for (int r = 0; r < view->rowCount(pad); ++r)
    shown.push_back(view->index(r, 0, pad).data().toString().toStdString());
  // "lai" in any case; "crop" stays as the ancestor of LAI_green.
  EXPECT_EQ(shown, (std::vector<std::string>{"lai", "crop"}));
  v.dlg.btnClear->click();
  EXPECT_TRUE(v.dlg.edFindOutput->text().isEmpty());
  // Clear empties the search and shows all four paddock children again: area, lai, pasture and
  // crop.
  EXPECT_EQ(view->rowCount(v.viewIndex(v.paddock)), 4);
  EXPECT_FALSE(v.dlg.btnClear->isEnabled());
}

TEST(VariableSelection, TickedRecordIsReturnedOnce) {
  VarsDialog v({});
  TVTNode* pasture = childNamed(v.paddock, "pasture");
  // Ticking the record passes the check state down to each of its fields.
  ASSERT_TRUE(v.dlg.treeModel().setData(v.dlg.treeModel().indexOf(pasture),
                                        static_cast<int>(Qt::Checked), Qt::CheckStateRole));
  for (auto& f : pasture->children) EXPECT_EQ(f->checkState, Qt::Checked) << f->rec.varName;
  v.dlg.btnOK->click();
  EXPECT_EQ(v.dlg.result(), QDialog::Accepted);
  // A fully ticked record is returned once under its own name, without its fields.
  EXPECT_EQ(v.chosen(), (std::vector<std::string>{"paddock.pasture"}));
}

TEST(VariableSelection, CancelLeavesTheChosenListEmpty) {
  VarsDialog v({"paddock.area"});
  v.dlg.btnCancel->click();
  EXPECT_EQ(v.dlg.result(), QDialog::Rejected);
  // Cancel returns no variables, even though one was ticked on opening.
  EXPECT_TRUE(v.dlg.ChosenList().empty());
}

TEST(VariableSelection, SelectButtonOpensTheDialogOnTheSimulation) {
  TGReport plan;
  fillPlan(plan);
  VarsFarm farm;
  Designer d(plan);
  // With no hook, the select button opens the real selection dialog on the assigned simulation.
  d.dlg->setSelectVarsHook(nullptr);
  d.dlg->Simulation = &farm.sim;
  d.select(idOf(d.dlg->planEditor().working(), "Pasture mass"));
  bool seen = false;
  // The selection dialog is modal, so its checks and clicks are queued to run once it is active.
  QTimer::singleShot(0, [&] {
    auto* sel = qobject_cast<TfrmVarsSelect*>(QApplication::activeModalWidget());
    if (!sel) return;
    seen = true;
    TVTTreeModel& m = sel->treeModel();
    TVTNode* paddock = childNamed(m.root(), "paddock");
    // The section's "paddock.lai" is ticked on opening; add the area, drop nothing else.
    EXPECT_EQ(childNamed(paddock, "lai")->checkState, Qt::Checked);
    m.setData(m.indexOf(childNamed(paddock, "area")), static_cast<int>(Qt::Checked),
              Qt::CheckStateRole);
    sel->btnOK->click();
  });
  d.dlg->vars.btnSelectVars->click();
  ASSERT_TRUE(seen);
  // "paddock.pasture.dm" is no variable of this simulation, so the selection drops it.
  const TVarRows rows = d.dlg->gridRows();
  // The kept "paddock.lai" stays first and the new area is appended.
  EXPECT_EQ(gridNames(rows), (std::vector<std::string>{"paddock.lai", "paddock.area"}));
  EXPECT_EQ(rows[1][vcUnits], "ha");
  // The area comes with its unit "ha" and 2 decimal places.
  EXPECT_EQ(rows[1][vcDecPl], "2");
}

TEST(VariableSelection, HintsWrapAtSpaces) {
  const struct {
    std::string in;
    std::size_t width;
    std::string out;
  } cases[] = {
      {"green herbage mass", 45, "green herbage mass"},
      {"aaa bbb ccc", 7, "aaa bbb\rccc"},
      {"  leading and  double spaces ", 11, "leading and\rdouble\rspaces"},
      {"averyveryverylongword x", 5, "averyveryverylongword\rx"},
      {"", 45, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapHintText(c.in, c.width), c.out) << c.in;
}

}  // namespace
}  // namespace vdn

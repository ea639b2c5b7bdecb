/*
 * Drives the Script Construct dialog through its named child widgets. Each test calls Initialise
 * with a small script, then clicks, types or switches pages, and checks which controls show, which
 * page opens and the text that GetCodeBlock or composeCodeBlock gives. Tests that check visibility
 * show the dialog first, because isVisible is false for every child of a hidden window. The date
 * picker and the help opener are replaced, so no calendar or browser opens.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "core/widgets/dateedit.h"
#include "core/widgets/helppages.h"
#include "rules/widgets/codeblockdlg.h"

namespace vdn {
namespace {

// Four declarations of different kinds; only the real x and the logical flag reach the variable
// lists checked below.
const QStringList Script = {"define real x", "define const real c = 2.0", "define text t",
                            "define logical flag", "on start { sow }"};

// Finds a child by its object name; when none is found, the test failure names what was looked
// for.
template <typename T>
T* child(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

int currentPage(TdlgCodeBlock& dlg) {
  return child<QTabWidget>(dlg, "pgcCodeBlocks")->currentIndex();
}

TEST(CodeBlockDialog, PagesControlsAndOfferedVariables) {
  TdlgCodeBlock dlg;
  EXPECT_EQ(dlg.windowTitle(), QString("Script Construct"));
  auto* pages = child<QTabWidget>(dlg, "pgcCodeBlocks");
  const char* const captions[] = {"On", "Each", "From", "If", "For", "While", "Define", "Set"};
  ASSERT_EQ(pages->count(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pages->tabText(i), QString(captions[i]));
  for (const char* name :
       {"memoOn", "memoEach1", "memoFrom", "memoIf", "memoExecute", "memoExecute2"})
    EXPECT_EQ(child<QPlainTextEdit>(dlg, name)->toolTip(), QString("{ rule-list }"));
  for (const char* name : {"SpeedButton1", "SpeedButton2", "SpeedButton3", "calender1Btn"})
    EXPECT_EQ(child<QToolButton>(dlg, name)->toolTip(), QString("Display Calender to select Date"));
  EXPECT_EQ(child<TDateEdit>(dlg, "DateEdit3")->CurrDate(), packDate(1, 1, 1995));
  EXPECT_EQ(child<TDateEdit>(dlg, "DateEdit4")->CurrDate(), packDate(1, 1, 0));

  // The keyword picks the page. The start date becomes the lower bound of the calendar range, and
  // 31 Dec 9999 the upper bound.
  dlg.Initialise(Script, "set", packDate(1, 3, 2001));
  EXPECT_EQ(currentPage(dlg), int(cbpSet));
  auto* forVars = child<QComboBox>(dlg, "ComboBox1");
  ASSERT_EQ(forVars->count(), 2);
  // Names come in upper case and in declaration order, X then FLAG; the constant c and the text t
  // are not offered.
  EXPECT_EQ(forVars->itemText(0), QString("X"));
  EXPECT_EQ(forVars->itemText(1), QString("FLAG"));
  EXPECT_EQ(child<QComboBox>(dlg, "cbxSetVar")->count(), 2);
  EXPECT_EQ(dlg.minDate(), packDate(1, 3, 2001));
  EXPECT_EQ(dlg.maxDate(), packDate(31, 12, 9999));

  struct Opening {
    const char* construct;
    TCodeBlockPage page;
  };
  // Keywords match in any case, and "call" opens the For page.
  for (const Opening& o : {Opening{"from", cbpFrom}, Opening{"EACH", cbpEach},
                           Opening{"While", cbpWhile}, Opening{"call", cbpFor}}) {
    TdlgCodeBlock d;
    d.Initialise(Script, o.construct, packDate(1, 1, 2000));
    EXPECT_EQ(currentPage(d), int(o.page)) << o.construct;
  }
}

TEST(CodeBlockDialog, FromPageComposesOnOk) {
  TdlgCodeBlock dlg;
  dlg.Initialise(Script, "FROM", packDate(1, 1, 1995));
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  auto* range = child<QRadioButton>(dlg, "rbRange");
  auto* annual = child<QCheckBox>(dlg, "cbxAnnual");
  auto* repeat = child<QCheckBox>(dlg, "cbxRepeat");
  // On opening, the end date, the span field and the yearly box are hidden, and the start date is
  // disabled.
  EXPECT_FALSE(child<QLineEdit>(dlg, "edTimeSpan")->isVisible());
  EXPECT_FALSE(child<TDateEdit>(dlg, "DateEdit2")->isVisible());
  EXPECT_FALSE(annual->isVisible());
  EXPECT_FALSE(child<TDateEdit>(dlg, "DateEdit1")->isEnabled());

  // Choosing a range shows the end date, its label and the yearly box, and enables the start date.
  range->click();
  EXPECT_TRUE(child<TDateEdit>(dlg, "DateEdit2")->isVisible());
  EXPECT_TRUE(child<QLabel>(dlg, "Label11")->isVisible());
  EXPECT_TRUE(annual->isVisible());
  EXPECT_TRUE(child<TDateEdit>(dlg, "DateEdit1")->isEnabled());
  child<TDateEdit>(dlg, "DateEdit1")->setCurrDate(packDate(1, 1, 1995));
  child<TDateEdit>(dlg, "DateEdit2")->setCurrDate(packDate(1, 6, 1995));
  // Repeat shows the span field; left untouched, it composes as "repeat 7 days".
  repeat->click();
  EXPECT_TRUE(child<QLineEdit>(dlg, "edTimeSpan")->isVisible());
  child<QPlainTextEdit>(dlg, "memoFrom")->setPlainText("irrigate amount = 10");
  child<QPushButton>(dlg, "OKBtn")->click();
  EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
  // The body goes in braces on its own tab-indented line, and every line ends with CR LF.
  EXPECT_EQ(dlg.GetCodeBlock(),
            QString("from 1 Jan 1995 to 1 Jun 1995 repeat 7 days\r\n\t{irrigate amount = 10}\r\n"));
}

TEST(CodeBlockDialog, YearlyDatesAndCancel) {
  TdlgCodeBlock dlg;
  dlg.Initialise(Script, "from", packDate(1, 1, 1995));
  child<QRadioButton>(dlg, "rbRange")->click();
  child<QCheckBox>(dlg, "cbxAnnual")->click();
  // Yearly dates drop the year, so 1 Nov and 28 Feb compose without one; fields() reads the page
  // without pressing OK.
  EXPECT_EQ(child<TDateEdit>(dlg, "DateEdit1")->DateType(), dtDM);
  EXPECT_EQ(child<TDateEdit>(dlg, "DateEdit2")->DateType(), dtDM);
  child<TDateEdit>(dlg, "DateEdit1")->setCurrDate(packDate(1, 11, 0));
  child<TDateEdit>(dlg, "DateEdit2")->setCurrDate(packDate(28, 2, 0));
  EXPECT_EQ(composeCodeBlock(dlg.fields()), "from 1 Nov to 28 Feb\r\n\t{}\r\n");
  // Leaving the range takes the yearly dates away with it.
  child<QRadioButton>(dlg, "rbSpecific")->click();
  EXPECT_FALSE(child<QCheckBox>(dlg, "cbxAnnual")->isChecked());
  EXPECT_EQ(child<TDateEdit>(dlg, "DateEdit1")->DateType(), dtDMY);

  // Cancel rejects, and GetCodeBlock stays empty because only OK sets it.
  child<QPushButton>(dlg, "CancelBtn")->click();
  EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
  EXPECT_TRUE(dlg.GetCodeBlock().isEmpty());
}

TEST(CodeBlockDialog, CalendarButtonStoresThePickedDate) {
  TdlgCodeBlock dlg;
  dlg.Initialise(Script, "on", packDate(1, 1, 1995));
  TPackedDate seenMin = 0, seenMax = 0;
  // The picker records the range it is given and returns a fixed date in place of a calendar.
  dlg.setDatePicker([&](TPackedDate, TPackedDate lo, TPackedDate hi) {
    seenMin = lo;
    seenMax = hi;
    return packDate(15, 8, 2010);
  });
  child<QRadioButton>(dlg, "RadioButton2")->click();
  child<QToolButton>(dlg, "SpeedButton3")->click();
  EXPECT_EQ(child<TDateEdit>(dlg, "DateEdit3")->CurrDate(), packDate(15, 8, 2010));
  EXPECT_EQ(seenMin, packDate(1, 1, 1995));
  EXPECT_EQ(seenMax, packDate(31, 12, 9999));
  child<QPlainTextEdit>(dlg, "memoOn")->setPlainText(" sow ");
  child<QPushButton>(dlg, "OKBtn")->click();
  // The memo text keeps its spaces: " sow " becomes "{ sow }".
  EXPECT_EQ(dlg.GetCodeBlock(), QString("on 15 Aug 2010\r\n\t{ sow }\r\n"));
}

TEST(CodeBlockDialog, DefineWarningAndVariableList) {
  TdlgCodeBlock dlg;
  dlg.Initialise(Script, "define", packDate(1, 1, 1995));
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  auto* name = child<QLineEdit>(dlg, "edtDefine");
  // A name the script already declares puts a warning in Label7; a new name clears it.
  name->setText("flag");
  EXPECT_EQ(child<QLabel>(dlg, "Label7")->text(), QString("Variable(s) flag -  already declared!"));
  name->setText("rate");
  EXPECT_TRUE(child<QLabel>(dlg, "Label7")->text().isEmpty());

  child<QTabWidget>(dlg, "pgcCodeBlocks")->setCurrentIndex(cbpFor);
  auto* memo = child<QPlainTextEdit>(dlg, "memoExecute");
  auto* list = child<QListWidget>(dlg, "lbVars");
  memo->setFocus();
  // A right-button press in the focused memo opens the variable list, which holds the same two
  // names as the combo boxes.
  QTest::mousePress(memo->viewport(), Qt::RightButton, {}, QPoint(10, 10));
  QTest::mouseRelease(memo->viewport(), Qt::RightButton, {}, QPoint(10, 10));
  ASSERT_TRUE(list->isVisible());
  ASSERT_EQ(list->count(), 2);
  QListWidgetItem* second = list->item(1);
  // Clicking the second entry writes FLAG into the empty memo and closes the list.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(second).center());
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(memo->toPlainText(), QString("FLAG"));
  // Changing the page hides an open list.
  QTest::mousePress(memo->viewport(), Qt::RightButton, {}, QPoint(10, 10));
  // A press alone opens the list again.
  ASSERT_TRUE(list->isVisible());
  child<QTabWidget>(dlg, "pgcCodeBlocks")->setCurrentIndex(cbpSet);
  EXPECT_FALSE(list->isVisible());
}

TEST(CodeBlockDialog, HelpOpensThePageOfTheActiveConstruct) {
  // The opener only records the URL it is given, so no browser starts.
  setHelpFolder(QDir(VDN_BIN_DIR).filePath("help"));
  QUrl opened;
  setHelpOpener([&](const QUrl& url) {
    opened = url;
    return true;
  });
  TdlgCodeBlock dlg;
  dlg.Initialise(Script, "while", packDate(1, 1, 1995));
  child<QPushButton>(dlg, "HelpBtn")->click();
  // Both are reset before the checks, so the replaced opener and folder do not carry into later
  // tests.
  setHelpOpener({});
  setHelpFolder({});
  // Help context 5376 maps to scriptconstruct.html, the page the While construct opens.
  EXPECT_EQ(helpPagePath(applicationHelpFile(), 5376).section('/', -1),
            QString("scriptconstruct.html"));
  EXPECT_TRUE(opened.toLocalFile().endsWith("scriptconstruct.html"))
      << opened.toString().toStdString();
}

TEST(CodeBlockDialog, ScriptThatDoesNotParseRaises) {
  auto dlg = std::make_unique<TdlgCodeBlock>();
  // A script that does not parse makes Initialise throw instead of opening a page.
  EXPECT_THROW(dlg->Initialise({"define real x = 5"}, "for", packDate(1, 1, 1995)), std::exception);
  dlg.reset();  // nothing left behind to free
}

}  // namespace
}  // namespace vdn

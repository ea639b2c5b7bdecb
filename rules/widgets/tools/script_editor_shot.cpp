// Saves pictures of the "Script Construct" dialog (From page) and of a highlighted script into
// the folder given as the argument. Run under a virtual X server by scripts/screenshot-widgets.
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include "core/widgets/dateedit.h"
#include "rules/widgets/codeblockdlg.h"
#include "rules/widgets/synmanager.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Pictures go to the folder given as the first argument, or to the current folder.
  const QString out = argc > 1 ? argv[1] : ".";

  vdn::TdlgCodeBlock dlg;
  // Two declarations give the variable lists something to show, and the From page opens.
  dlg.Initialise({"define real rainfall", "define logical sown"}, "from",
                 vdn::packDate(1, 1, 1995));
  // A repeating range shows the end date, the yearly box and the span field.
  dlg.findChild<QRadioButton*>("rbRange")->click();
  dlg.findChild<vdn::TDateEdit*>("DateEdit2")->setCurrDate(vdn::packDate(1, 6, 1995));
  dlg.findChild<QCheckBox*>("cbxRepeat")->click();
  dlg.findChild<QPlainTextEdit*>("memoFrom")->setPlainText("irrigate amount = 10");
  dlg.show();
  // Returns 1 without saving anything when the window is never exposed.
  if (!QTest::qWaitForWindowExposed(&dlg)) return 1;
  // The pause lets pending paints finish before the grab.
  QTest::qWait(200);
  dlg.grab().save(out + "/script_construct_from.png");
  dlg.hide();

  QPlainTextEdit edit;
  // The TypeWriter hint lets Qt fall back to a fixed-pitch font when this family is missing.
  QFont mono("Monospace");
  mono.setStyleHint(QFont::TypeWriter);
  edit.setFont(mono);
  // The highlighter is attached before the text is set, so each line is coloured as it arrives.
  vdn::TSynManager highlighter(edit.document());
  edit.setPlainText(
      "! Sowing and irrigation rules\n"
      "DEFINE VOLATILE REAL rainfall = 0.0\n"
      "DEFINE LOGICAL sown = false\n"
      "/* sow once the season breaks,\n"
      "   then water weekly */\n"
      "FROM 1 Apr TO 30 Jun {\n"
      "  IF (rainfall > 25) and not sown {\n"
      "    paddock.sow crop='wheat', rate=85.5\n"
      "    SET sown = true\n"
      "  }\n"
      "}\n"
      "EACH 1-jan { SET rainfall = 0 }\n");
  edit.resize(560, 300);
  edit.show();
  if (!QTest::qWaitForWindowExposed(&edit)) return 1;
  QTest::qWait(200);
  edit.grab().save(out + "/script_highlight.png");
  return 0;
}

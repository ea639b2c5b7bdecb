/*
 * Builds a read-only text viewer and a separate find box that is not modal. The viewer loads a
 * file, or a list of lines, into a memo. The box's Find Next signal, Ctrl+F and F3 all lead to one
 * forward search over the memo's plain text. The search starts at the end of the current selection
 * and marks a hit by selecting it, so each match becomes the starting point of the next search.
 * findAgain first moves one character on. The box only hides on Cancel, so its text and case
 * setting persist between uses.
 */
#include "gui/dlgsdml.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace vdn {

TSDMLFindDialog::TSDMLFindDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Find"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Find what:")));
  FText = new QLineEdit;
  row->addWidget(FText);
  layout->addLayout(row);
  FCase = new QCheckBox(QStringLiteral("Match case"));
  layout->addWidget(FCase);
  auto* buttons = new QDialogButtonBox;
  QPushButton* next = buttons->addButton(QStringLiteral("Find Next"), QDialogButtonBox::ActionRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  connect(next, &QPushButton::clicked, this, &TSDMLFindDialog::findNext);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
}

TfrmSDML::TfrmSDML(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Simulation"));
  resize(700, 500);
  auto* layout = new QVBoxLayout(this);
  FMemo = new QPlainTextEdit;
  FMemo->setReadOnly(true);
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // ActionsContextMenu makes the right-click menu list the two actions added below. Their
  // shortcuts work while this window is active.
  FMemo->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Keep the found text marked while the focus is elsewhere.
  QPalette pal = FMemo->palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight,
               pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
               pal.color(QPalette::Active, QPalette::HighlightedText));
  FMemo->setPalette(pal);
  auto* find = new QAction(QStringLiteral("Find..."), FMemo);
  find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  auto* again = new QAction(QStringLiteral("Find again"), FMemo);
  again->setShortcut(QKeySequence(Qt::Key_F3));
  FMemo->addAction(find);
  FMemo->addAction(again);
  layout->addWidget(FMemo);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  layout->addWidget(buttons);
  FFind = new TSDMLFindDialog(this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(find, &QAction::triggered, this, &TfrmSDML::openFind);
  connect(again, &QAction::triggered, this, [this] { findAgain(); });
  // Find Next reads the box's text and Match case at the moment of the click, not when the box was
  // opened.
  connect(FFind, &TSDMLFindDialog::findNext, this,
          [this] { search(FFind->findEdit()->text(), FFind->matchCaseBox()->isChecked()); });
}

void TfrmSDML::init(const QString& fileName) {
  QFile f(fileName);
  // An empty name, a folder or a file that will not open all fall through to the message line
  // rather than raising an error. The contents are read as UTF-8.
  if (!fileName.isEmpty() && QFileInfo(fileName).isFile() && f.open(QIODevice::ReadOnly)) {
    FMemo->setPlainText(QString::fromUtf8(f.readAll()));
    return;
  }
  // The message replaces any earlier text, so a failed load never leaves the previous file
  // showing.
  FMemo->setPlainText(QStringLiteral("Cannot load the file: ") + fileName);
}

// Joined with single newlines; an empty list leaves the memo empty.
void TfrmSDML::initMemo(const QStringList& lines) { FMemo->setPlainText(lines.join('\n')); }

bool TfrmSDML::search(const QString& text, bool matchCase) {
  QString body = FMemo->toPlainText();
  QString needle = text;
  // Case-insensitive matching compares lowered copies; the index found in the lowered body is then
  // used directly as a memo position.
  if (!matchCase) {
    body = body.toLower();
    needle = needle.toLower();
  }
  QTextCursor cur = FMemo->textCursor();
  // The search begins at the selection's end, so the match just found is passed over: with "ab"
  // selected at 4..6, the next search starts at 6.
  int from = cur.selectionEnd();
  // An empty search text counts as not found instead of matching at the cursor.
  int at = needle.isEmpty() ? -1 : body.indexOf(needle, from);
  if (at < 0) {
    const QString msg = QStringLiteral("Not found");
    // When an info callback is set, it receives the message and no message box is shown.
    if (FInfo)
      FInfo(this, msg);
    else
      QMessageBox::information(this, windowTitle(), msg);
    return false;
  }
  // The anchor goes to the match start and the position to its end, so selectionEnd() afterwards
  // is the match end.
  cur.setPosition(at);
  cur.setPosition(at + needle.size(), QTextCursor::KeepAnchor);
  FMemo->setTextCursor(cur);
  FMemo->ensureCursorVisible();
  return true;
}

void TfrmSDML::openFind() {
  // The current selection seeds the box; with nothing selected, the box's text is cleared.
  FFind->findEdit()->setText(FMemo->textCursor().selectedText());
  // show and raise bring a hidden or buried box to the front without blocking the memo.
  FFind->show();
  FFind->raise();
}

bool TfrmSDML::findAgain() {
  QTextCursor cur = FMemo->textCursor();
  // Clamped to the text length so the position stays valid: with 10 characters and a selection
  // ending at 10, pos stays 10 and the search finds nothing.
  int pos = std::min(cur.selectionEnd() + 1, static_cast<int>(FMemo->toPlainText().size()));
  cur.setPosition(pos);
  FMemo->setTextCursor(cur);
  return search(FFind->findEdit()->text(), FFind->matchCaseBox()->isChecked());
}

}  // namespace vdn

/*
 * Provides Find, Replace and Find again for the script page. The modeless dialog turns its fields
 * into options and hands them to findAndReplace. That method runs the shared search on the
 * editor's text with its lines joined by LF, then applies replacements and the new selection to
 * the document. The options of the last search are kept, with replacing turned off, so Find again
 * can repeat them. Each dialog is made once as a child of the page and found again by object name,
 * so it keeps its last settings.
 */
#include "gui/scriptfind.h"

#include "gui/simscript.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace vdn {

TScriptFindRequest findRequest(const TScriptFindOptions& options) {
  using R = TScriptFindRequest::TReplace;
  TScriptFindRequest r;
  r.text = options.text.toStdU16String();
  r.replacement = options.replacement.toStdU16String();
  r.matchCase = options.matchCase;
  r.wholeWord = options.wholeWord;
  r.backwards = options.backwards;
  // Any replace mode other than All or One maps to None.
  r.replace = options.replace == TScriptFindOptions::All   ? R::All
              : options.replace == TScriptFindOptions::One ? R::One
                                                           : R::None;
  return r;
}

namespace {

class TFindDialog : public QDialog {
 public:
  // The replace dialog has no Direction box. Its Up button is never shown and stays unchecked, so
  // replacing always searches forward.
  TFindDialog(QWidget* parent, bool replace, std::function<void(const TScriptFindOptions&)> action)
      : QDialog(parent), FAct(std::move(action)) {
    setObjectName(replace ? "ReplaceDialog" : "FindDialog");
    setWindowTitle(replace ? "Replace" : "Find");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Find what:"), 0, 0);
    FText = new QLineEdit;
    FText->setObjectName("findText");
    grid->addWidget(FText, 0, 1);
    if (replace) {
      grid->addWidget(new QLabel("Replace with:"), 1, 0);
      FReplacement = new QLineEdit;
      FReplacement->setObjectName("replaceText");
      grid->addWidget(FReplacement, 1, 1);
    }
    FWhole = new QCheckBox("Match whole word only");
    FCase = new QCheckBox("Match case");
    grid->addWidget(FWhole, 2, 0, 1, 2);
    grid->addWidget(FCase, 3, 0, 1, 2);
    FUp = new QRadioButton("Up");
    auto* down = new QRadioButton("Down");
    down->setChecked(true);
    if (!replace) {
      auto* dir = new QGroupBox("Direction");
      auto* dl = new QHBoxLayout(dir);
      dl->addWidget(FUp);
      dl->addWidget(down);
      grid->addWidget(dir, 4, 0, 1, 2);
    }
    auto* buttons = new QVBoxLayout;
    // Each button captures its mode by value and calls act with it when clicked.
    const auto button = [&](const char* caption, auto mode) {
      auto* b = new QPushButton(caption);
      connect(b, &QPushButton::clicked, this, [this, mode] { act(mode); });
      buttons->addWidget(b);
      return b;
    };
    // As the default button, Find Next is what Enter triggers.
    button("Find Next", TScriptFindOptions::None)->setDefault(true);
    if (replace) {
      button("Replace", TScriptFindOptions::One);
      button("Replace All", TScriptFindOptions::All);
    }
    auto* cancel = new QPushButton("Cancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2, 5, 1);
  }
  void start(const QString& text) {
    FText->setText(text);
    // The search text starts as the editor's selection, fully selected so that typing replaces it.
    FText->selectAll();
  }

 private:
  void act(int mode) {
    TScriptFindOptions o;
    o.text = FText->text();
    // An empty search text does nothing. The find dialog sends an empty replacement.
    if (o.text.isEmpty()) return;
    o.replacement = FReplacement ? FReplacement->text() : QString();
    o.matchCase = FCase->isChecked();
    o.wholeWord = FWhole->isChecked();
    o.backwards = FUp->isChecked();
    o.replace = static_cast<decltype(o.replace)>(mode);
    FAct(o);
  }
  std::function<void(const TScriptFindOptions&)> FAct;
  QLineEdit* FText = nullptr;
  QLineEdit* FReplacement = nullptr;
  QCheckBox* FWhole = nullptr;
  QCheckBox* FCase = nullptr;
  QRadioButton* FUp = nullptr;
};

}  // namespace

namespace {

// The editor's text as the search counts it: its lines joined by LF.
std::u16string blocksText(const QTextDocument& doc) {
  // Blocks are joined by a single LF with none after the last, so offsets match QTextDocument
  // positions. For example, blocks "ab" and "c" give "ab\nc", where both count 'c' at 3.
  std::u16string text;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    if (b != doc.begin()) text += u'\n';
    text += b.text().toStdU16String();
  }
  return text;
}

}  // namespace

// -- the page's find and replace ---------------------------------------------------------------

bool TSimScriptPage::findAndReplace(const TFindOptions& options, int* count) {
  FLastFind = options;
  // The kept options never replace, so Find again only searches.
  FLastFind.replace = TFindOptions::None;
  if (count) *count = 0;
  // An empty search text returns false with no beep and no message.
  if (options.text.isEmpty()) return false;
  QTextDocument* doc = FEdit->document();
  QTextCursor cursor = FEdit->textCursor();
  const TScriptFindResult result = vdn::findAndReplace(
      blocksText(*doc), cursor.selectionStart(), cursor.selectionEnd(),
      editorText(cursor.selectedText()).toStdU16String(), findRequest(options), editorChars());
  if (options.replace == TFindOptions::All) {
    // One step to undo.
    QTextCursor edit(doc);
    // The edit block makes Replace All a single undo step. Replacements are applied in the order
    // given, each at its stored offset.
    edit.beginEditBlock();
    for (const TScriptReplacement& r : result.replacements) {
      QTextCursor at(doc);
      at.setPosition(r.at);
      at.setPosition(r.at + r.length, QTextCursor::KeepAnchor);
      at.insertText(QString::fromStdU16String(r.text));
    }
    edit.endEditBlock();
  } else if (!result.replacements.empty()) {
    // The selection was what is searched for.
    cursor.insertText(QString::fromStdU16String(result.replacements.front().text));
    FEdit->setTextCursor(cursor);
  }
  if (count) *count = result.count;
  if (result.select) {
    QTextCursor found(doc);
    found.setPosition(result.select->first);
    found.setPosition(result.select->second, QTextCursor::KeepAnchor);
    FEdit->setTextCursor(found);
  }
  if (result.found) return true;
  // When nothing is found, the page beeps and shows an info box naming the text.
  FBeep();
  box("info", QString::fromStdU16String(notFoundText(options.text.toStdU16String())));
  return false;
}

void TSimScriptPage::Find1Click() {
  // Only a direct child with this object name is reused.
  auto* dlg = findChild<TFindDialog*>("FindDialog", Qt::FindDirectChildrenOnly);
  if (!dlg)
    dlg = new TFindDialog(this, false, [this](const TFindOptions& o) { findAndReplace(o); });
  dlg->start(editorText(FEdit->textCursor().selectedText()));
  dlg->show();
  dlg->raise();
}

void TSimScriptPage::Replace1Click() {
  auto* dlg = findChild<TFindDialog*>("ReplaceDialog", Qt::FindDirectChildrenOnly);
  if (!dlg) dlg = new TFindDialog(this, true, [this](const TFindOptions& o) { findAndReplace(o); });
  dlg->start(editorText(FEdit->textCursor().selectedText()));
  dlg->show();
  dlg->raise();
}

void TSimScriptPage::Findagain1Click() {
  if (FLastFind.text.isEmpty()) {
    Find1Click();
    return;
  }
  QTextCursor cursor = FEdit->textCursor();
  // The selection collapses to its end before the search repeats, so a forward search starts after
  // the current match.
  cursor.setPosition(cursor.selectionEnd());
  FEdit->setTextCursor(cursor);
  findAndReplace(FLastFind);
}

}  // namespace vdn

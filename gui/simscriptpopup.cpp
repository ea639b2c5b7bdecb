// The Manager Script page's popup: help for the keyword at the caret or the constructs, the
// clipboard, find and replace and printing.
#include "gui/simscript.h"

#include "core/widgets/helppages.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>

namespace vdn {

// Builds the menu once. Each popup request then runs preparePopup before exec, so the help item,
// the constructs and the clipboard items match the caret and clipboard at that moment.
void TSimScriptPage::buildPopup() {
  FPopup = new QMenu(this);
  FPopup->setObjectName("pmuCodeBlock");
  FHelpFor = FPopup->addAction("Help for", this, [this] { Help1Click(); });
  FHelpSep = FPopup->addSeparator();
  // Each item's keyword is copied into its lambda. Separators go into FConstructs too, so they
  // hide and show together with the construct items.
  for (const TConstructItem& item : scriptConstructItems()) {
    const QString keyword = item.keyword;
    FConstructs.push_back(
        FPopup->addAction(item.caption, this, [this, keyword] { insertConstruct(keyword); }));
    if (item.separatorAfter) FConstructs.push_back(FPopup->addSeparator());
  }
  FCut = FPopup->addAction("Cut", FEdit, &QPlainTextEdit::cut);
  FCopy = FPopup->addAction("Copy", FEdit, &QPlainTextEdit::copy);
  FPaste = FPopup->addAction("Paste", FEdit, &QPlainTextEdit::paste);
  FPopup->addSeparator();
  auto* find = FPopup->addAction("Find...", this, [this] { Find1Click(); });
  auto* again = FPopup->addAction("Find again", this, [this] { Findagain1Click(); });
  FPopup->addAction("Replace...", this, [this] { Replace1Click(); });
  FPopup->addSeparator();
  FPopup->addAction("Print...", this, [this] { printManagerScript(); });
  find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  again->setShortcut(QKeySequence(Qt::Key_F3));
  // Find and Find again are also added to the editor with a widget shortcut context, so Ctrl+F and
  // F3 work while the editor has focus and not only from the open menu.
  for (QAction* a : {find, again}) {
    a->setShortcutContext(Qt::WidgetShortcut);
    FEdit->addAction(a);
  }
  connect(FEdit, &TScriptEdit::popupRequested, this, [this](const QPoint& at) {
    preparePopup();
    FPopup->exec(at);
  });
}

QMenu* TSimScriptPage::popupMenu() { return FPopup; }

// Starts from the construct layout each time. If the upper-cased word at the caret is a keyword,
// the help item with its caption replaces all constructs.
void TSimScriptPage::preparePopup() {
  FHelpFor->setVisible(false);
  FHelpSep->setVisible(false);
  for (QAction* a : FConstructs) a->setVisible(true);
  const QTextCursor remembered = FEdit->textCursor();
  const QString word = scriptWordAt(FEdit->currentLine(), FEdit->currentColumn()).toUpper();
  if (const auto caption = keywordHelpCaption(word.toStdString())) {
    FHelpFor->setText(QString::fromStdString(*caption));
    FHelpFor->setVisible(true);
    FHelpSep->setVisible(true);
    for (QAction* a : FConstructs) a->setVisible(false);
  }
  // The caret saved before the word lookup is put back, and the cut and copy states are read from
  // that saved cursor's selection.
  FEdit->setTextCursor(remembered);
  FCut->setEnabled(remembered.hasSelection());
  FCopy->setEnabled(remembered.hasSelection());
  // Paste is offered only while the clipboard holds text.
  FPaste->setEnabled(!QApplication::clipboard()->text().isEmpty());
}

// Reads the word at the caret again. keywordHelpContext gives 0 for a word that is not a keyword.
void TSimScriptPage::Help1Click() {
  showApplicationHelp(
      keywordHelpContext(scriptWordAt(FEdit->currentLine(), FEdit->currentColumn()).toStdString()));
}

void TSimScriptPage::insertConstruct(const QString& keyword) {
  QString block;
  try {
    // With no FConstruct set the block stays empty and nothing is inserted. An exception from it
    // is shown as an error box and leaves the text unchanged.
    block =
        FConstruct ? FConstruct(GetManagerScript().split('\n'), keyword, startDate()) : QString();
  } catch (const std::exception& e) {
    box("error", QString::fromUtf8(e.what()));
    return;
  }
  if (block.isEmpty()) return;
  // The block is normalised (tabs to two blanks, CR and CR LF to LF) before insertion. The gutter
  // is then resized, since the line count may have grown.
  FEdit->textCursor().insertText(QString::fromStdString(constructBlockText(block.toStdString())));
  FEdit->updateGutterWidth();
  storeIfInDocument();
}

}  // namespace vdn

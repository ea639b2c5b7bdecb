// The Manager Script page: the editor and its log switches, the component's script loaded and
// stored, and the script's check.
#include "gui/simscript.h"

#include "core/dxlcomp.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/simrun.h"
#include "rules/widgets/codeblockdlg.h"
#include "rules/widgets/synmanager.h"

#include <QAbstractPrintDialog>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace vdn {

// -- building the page -------------------------------------------------------------------------

TSimScriptPage::TSimScriptPage(TCWSimulation& doc, TNVSession& session, QWidget* parent)
    : TSimPage(parent), FDoc(doc), FSession(session) {
  auto* layout = new QVBoxLayout(this);
  FEdit = new TScriptEdit;
  // The highlighter attaches to the editor's document, so it can only be made once FEdit exists.
  FHL = new TSynManager(FEdit->document());
  layout->addWidget(FEdit, 1);
  layout->addWidget(buildLogPanel());
  // connectEditor wires the widgets that buildLogPanel creates, so the panel has to be built
  // first. The default dialogs are installed last, and the setters can replace them after
  // construction.
  connectEditor();
  buildPopup();
  setDefaultDialogs();
}

TSimScriptPage::~TSimScriptPage() = default;

QWidget* TSimScriptPage::buildLogPanel() {
  auto* panel = new QWidget;
  panel->setObjectName("pnlManager");
  auto* pl = new QHBoxLayout(panel);
  pl->setContentsMargins(0, 0, 0, 0);
  FLogSet = new QCheckBox("Log Set events");
  FLogSet->setObjectName("cbxLogSetEvents");
  FLogManager = new QCheckBox("Log Manager output to logfile");
  FLogManager->setObjectName("cbxLogManager");
  FLogBox = new QLineEdit;
  FLogBox->setObjectName("edManagerLog");
  // The box starts disabled. loadScript and cbxLogManagerClick enable it only while "Log Manager
  // output to logfile" is checked.
  FLogBox->setEnabled(false);
  FParse = new QPushButton("Test parsing");
  FParse->setObjectName("btnParseMgr");
  pl->addWidget(FLogSet);
  pl->addWidget(FLogManager);
  pl->addWidget(FLogBox, 1);
  pl->addWidget(FParse);
  return panel;
}

void TSimScriptPage::connectEditor() {
  connect(FParse, &QPushButton::clicked, this, [this] { btnParseMgrClick(); });
  connect(FLogManager, &QCheckBox::clicked, this, [this] { cbxLogManagerClick(); });
  // FLoading is true while loadScript fills the editor. A load therefore neither marks the tab
  // caption as changed nor reports the page modified.
  connect(FEdit, &QPlainTextEdit::textChanged, this, [this] {
    if (FLoading) return;
    SetManagerTabCaption(true);
    emit modified();
  });
  connect(FLogSet, &QCheckBox::toggled, this, [this] {
    if (!FLoading) emit modified();
  });
  // textEdited fires only for typing, not for setText. A log name written back by storeScript or
  // by the switch therefore does not count as an edit here.
  connect(FLogBox, &QLineEdit::textEdited, this, [this] { emit modified(); });
  connect(FEdit, &TScriptEdit::treeDropped, this, [this](QObject* s) { managerEditDragDrop(s); });
  // A dropped code block is stored at once, but only while the shown component still belongs to
  // the document.
  connect(FEdit, &TScriptEdit::codeDropped, this, [this](const QString& code) {
    insertAtCaret(code);
    storeIfInDocument();
  });
}

void TSimScriptPage::setDefaultDialogs() {
  // Any kind other than "error" or "warning" falls through to an information box.
  FBox = [this](const QString& kind, const QString& text) {
    if (kind == "error")
      QMessageBox::critical(this, "Verdane", text);
    else if (kind == "warning")
      QMessageBox::warning(this, "Verdane", text);
    else
      QMessageBox::information(this, "Verdane", text);
  };
  FBeep = [] { QApplication::beep(); };
  FPrintDialog = [this](QPrinter& printer, bool& selectionOnly) {
    return runPrintDialog(printer, selectionOnly);
  };
  FConstruct = [this](const QStringList& script, const QString& keyword, TPackedDate start) {
    TdlgCodeBlock dlg(this);
    dlg.Initialise(script, keyword, start);
    return dlg.exec() == QDialog::Accepted ? dlg.GetCodeBlock() : QString();
  };
}

void TSimScriptPage::box(const QString& kind, const QString& text) {
  // With the box function cleared, notices are dropped without showing anything.
  if (FBox) FBox(kind, text);
}

void TSimScriptPage::showNotice(const TScriptNotice& notice) {
  box(QString::fromStdString(notice.kind), QString::fromStdString(notice.text));
}

// -- the component's script --------------------------------------------------------------------

bool TSimScriptPage::componentInDocument(const TDXLComponent* comp) const {
  return vdn::componentInDocument(FDoc, comp);
}

void TSimScriptPage::storeIfInDocument() {
  if (FComp && componentInDocument(FComp)) storeScript(FComp);
}

TPackedDate TSimScriptPage::startDate() const {
  // A window start date that is invalid packs as 0. Without a window start function, the
  // document's own start date is used.
  if (FStart) {
    const QDate d = FStart();
    return d.isValid() ? packDate(d.day(), d.month(), d.year()) : 0;
  }
  return documentStartDate(FDoc);
}

void TSimScriptPage::showComponent(TDXLComponent* comp) {
  // Edits of the component shown before go back to it first.
  storeIfInDocument();
  // A component that is not a script component clears FComp. storeIfInDocument then stores nothing
  // until another script component is shown.
  FComp = isScriptComponent(comp) ? comp : nullptr;
  if (FComp) loadScript(FComp);
}

void TSimScriptPage::storeToDocument() { storeIfInDocument(); }

void TSimScriptPage::loadScript(TDXLComponent* comp) {
  if (!isScriptComponent(comp)) return;
  FLoading = true;
  std::vector<std::string> rules;
  FDoc.getRules(comp, rules);
  QStringList lines;
  for (const std::string& l : rules) lines << QString::fromStdString(l);
  FEdit->setPlainText(lines.join('\n'));
  // The scroll position that storeScript remembered for this component is restored after the text
  // is set, so the scroll range already covers the new text.
  FEdit->verticalScrollBar()->setValue(ScriptTopLines.topOf(comp));
  const TManagerLog log = readManagerLog(*comp);
  FLogSet->setChecked(log.logSet);
  FLogBox->setText(QString::fromStdString(log.logFile));
  // The logging switch is not stored separately: it is on exactly when the stored log file name is
  // not empty.
  FLogManager->setChecked(!FLogBox->text().isEmpty());
  FLogBox->setEnabled(FLogManager->isChecked());
  FEdit->updateGutterWidth();
  FEdit->setVisible(true);
  // Marking the document unmodified and resetting the caption makes a fresh load show as
  // unchanged.
  FEdit->document()->setModified(false);
  SetManagerTabCaption(false);
  FLoading = false;
}

void TSimScriptPage::storeScript(TDXLComponent* comp) {
  if (!isScriptComponent(comp)) return;
  // The editor's whole text, split into lines, replaces the component's rules in the document.
  FDoc.setRules(comp, scriptLines(GetManagerScript().toStdString()));
  const std::string docFile = FDocFile ? FDocFile().toStdString() : std::string();
  // The name that storeManagerLog returns is put back in the box. The blocker keeps that write
  // from emitting the box's signals.
  const std::string log = storeManagerLog(
      *comp, {FLogSet->isChecked(), FLogBox->text().toStdString()}, docFile, redirectFolder());
  {
    QSignalBlocker block(FLogBox);
    FLogBox->setText(QString::fromStdString(log));
  }
  ScriptTopLines.remember(comp, FEdit->verticalScrollBar()->value());
}

QString TSimScriptPage::GetManagerScript() const { return FEdit->toPlainText(); }

void TSimScriptPage::SetManagerTabCaption(bool changed) {
  // The walk stops at the nearest tab widget above this page. When the page is not one of that
  // widget's tabs, nothing changes.
  for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
    if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
      const int at = tabs->indexOf(this);
      if (at >= 0) tabs->setTabText(at, QString::fromStdString(managerTabCaption(changed)));
      return;
    }
  }
}

void TSimScriptPage::insertAtCaret(const QString& text) {
  if (text.isEmpty()) return;
  QTextCursor cursor = FEdit->textCursor();
  // With no selection, a placeholder around the caret is selected first. Its start and end offsets
  // are relative to the block, so the block's position is added, and the insert then replaces the
  // placeholder. An existing selection is replaced as it is.
  if (!cursor.hasSelection()) {
    if (const auto ph = placeholderAt(cursor.block().text(), cursor.positionInBlock())) {
      const int at = cursor.block().position();
      cursor.setPosition(at + ph->first);
      cursor.setPosition(at + ph->second, QTextCursor::KeepAnchor);
    }
  }
  cursor.insertText(text);
  FEdit->setTextCursor(cursor);
  // The gutter width depends on the line count, which the inserted text may change.
  FEdit->updateGutterWidth();
}

// -- the check and the log switches -------------------------------------------------------------

TSimScriptPage::TCheck TSimScriptPage::validateScript(QString& message) {
  std::string said;
  const TCheck check =
      checkScript(FDoc.managerLibraryPath(), GetManagerScript().toStdString(), startDate(), said);
  message = QString::fromStdString(said);
  return check;
}

bool TSimScriptPage::canLeavePage() {
  QString message;
  const TCheck check = validateScript(message);
  // FWarnedNoLibrary is passed before this check sets it. leaveNotice therefore sees whether a
  // missing library was already reported on an earlier leave.
  if (auto notice = leaveNotice(check, message.toStdString(), FWarnedNoLibrary))
    showNotice(*notice);
  if (check == TCheck::NoLibrary) FWarnedNoLibrary = true;
  // Whether the page may be left depends on the check's result only; the notice does not affect
  // it.
  return mayLeave(check);
}

void TSimScriptPage::btnParseMgrClick() {
  QString message;
  const TCheck check = validateScript(message);
  showNotice(parseNotice(check, message.toStdString()));
}

void TSimScriptPage::cbxLogManagerClick() {
  const bool on = FLogManager->isChecked();
  // Management components added later start as the user left this switch.
  FSession.SetManagerLogging(on);
  FLogBox->setEnabled(on);
  // No value leaves the box as it is, an empty string clears it, and any other string becomes the
  // new log name.
  if (const auto text =
          logFileAfterSwitch(on, FLogBox->text().toStdString(), FSession.WorkingPath(), FComp)) {
    if (text->empty())
      FLogBox->clear();
    else
      FLogBox->setText(QString::fromStdString(*text));
  }
  // Only FLogSet has a toggled handler that reports edits, so this emit is the only way a change
  // of the logging switch marks the page modified.
  emit modified();
}

}  // namespace vdn

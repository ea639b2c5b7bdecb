// The repository pane's pop-up menus, their enabling and the tree's keys.
#include "gui/reposwin.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTreeView>

#include <functional>
#include <map>
#include <string>

namespace vdn {

// Builds both pop-up menus. Each tree command from reposTreeCommands gets an action named after
// it, and its handler is looked up by that name in `run`. A name missing from `run` makes `at`
// throw std::out_of_range. All actions of both menus go into FCommands, where command() finds them
// by object name.
void TVRepository::buildMenus() {
  FTreePopup = new QMenu(this);
  FTreePopup->setObjectName(QStringLiteral("TreePopupMenu"));
  const std::map<std::string, std::function<void()>> run = {
      {"miOpenfile", [this] { openFile(); }},
      {"miSave", [this] { save(); }},
      {"miCut", [this] { cut(); }},
      {"miCopy", [this] { copy(); }},
      {"miPaste", [this] { paste(); }},
      {"miPasteAsScript", [this] { pasteAsScript(); }},
      {"Rename1", [this] { rename(); }},
      {"miDelete", [this] { deleteSelected(true); }},
      {"miNewFolder", [this] { newFolder(); }},
      {"NewCodefragment1", [this] { newCodeFragment(); }},
  };
  for (const TReposCommand& c : reposTreeCommands()) {
    if (c.separatorBefore) {
      QAction* separator = FTreePopup->addSeparator();
      // The first separator goes with Open file.
      if (!FPopupSeparator) FPopupSeparator = separator;
    }
    QAction* a = FTreePopup->addAction(QString::fromUtf8(c.caption));
    a->setObjectName(QString::fromUtf8(c.name));
    if (*c.shortcut) {
      // Shown in the menu; the tree's key filter runs them, so that they never clash with the
      // main window's own shortcuts and a caption editor keeps its keys.
      a->setShortcut(QKeySequence(QString::fromUtf8(c.shortcut), QKeySequence::PortableText));
      a->setShortcutContext(Qt::WidgetShortcut);
    }
    // The handler is copied into the connection, so `run` need not outlive this method.
    connect(a, &QAction::triggered, this, [f = run.at(c.name)] { f(); });
    FCommands.push_back(a);
  }
  // The menu's visibility and enabling are worked out again just before each pop-up, from the
  // current selection and clipboard.
  connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    updatePopup();
    FTreePopup->popup(FTree->viewport()->mapToGlobal(at));
  });

  FScriptPopup = new QMenu(this);
  FScriptPopup->setObjectName(QStringLiteral("PopupMenu1"));
  // The script menu's actions call the editor's own clipboard slots. They join FCommands, so
  // updateScriptPopup can reach them as "Cut1", "Copy1" and "Paste1".
  QAction* cut = FScriptPopup->addAction(QStringLiteral("Cut"));
  cut->setObjectName(QStringLiteral("Cut1"));
  connect(cut, &QAction::triggered, FScriptEditor, &QPlainTextEdit::cut);
  QAction* copy = FScriptPopup->addAction(QStringLiteral("Copy"));
  copy->setObjectName(QStringLiteral("Copy1"));
  connect(copy, &QAction::triggered, FScriptEditor, &QPlainTextEdit::copy);
  QAction* paste = FScriptPopup->addAction(QStringLiteral("Paste"));
  paste->setObjectName(QStringLiteral("Paste1"));
  connect(paste, &QAction::triggered, FScriptEditor, &QPlainTextEdit::paste);
  FCommands.insert(FCommands.end(), {cut, copy, paste});
  connect(FScriptEditor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    updateScriptPopup();
    FScriptPopup->popup(FScriptEditor->mapToGlobal(at));
  });
}

// Linear search by object name, where the first match wins. Returns nullptr when no action has
// that name.
QAction* TVRepository::command(const QString& name) const {
  for (QAction* a : FCommands)
    if (a->objectName() == name) return a;
  return nullptr;
}

// All kinds stay false when the clipboard holds no data. The flags are independent, so one
// clipboard can set several of them.
TReposClipboardKinds TVRepository::clipboardKinds() const {
  TReposClipboardKinds k;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return k;
  k.component = data->hasFormat(kMimeCwComp);
  k.folder = data->hasFormat(kMimeCwReposFolder);
  k.report = data->hasFormat(kMimeCwReposReport);
  k.code = data->hasFormat(kMimeCwCode);
  k.text = data->hasText();
  return k;
}

// The rules turn the selected node and the clipboard kinds into a state. Each command state is
// applied to the action of the same name. Returns the state so callers can read it too.
TReposPopupState TVRepository::updatePopup() {
  const TReposPopupState s = reposPopupState(nodeInfo(selectedNode()), clipboardKinds());
  for (const TReposCommandState& c : reposCommandStates(s)) {
    QAction* a = command(QString::fromStdString(c.name));
    a->setVisible(c.visible);
    a->setEnabled(c.enabled);
  }
  FPopupSeparator->setVisible(s.openFileVisible);
  return s;
}

void TVRepository::updateScriptPopup() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // The rules get two inputs: whether the editor has a selection, and whether the clipboard holds
  // text.
  for (const TReposCommandState& c : reposScriptCommandStates(
           FScriptEditor->textCursor().hasSelection(), data && data->hasText()))
    command(QString::fromStdString(c.name))->setEnabled(c.enabled);
}

// Handles key presses and shortcut overrides for the tree only. Accepting a ShortcutOverride keeps
// a window shortcut from taking the key, so the key comes back as a KeyPress. Actions therefore
// run only on the press, never on the override.
bool TVRepository::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::KeyPress;
  if (watched != FTree || (!press && event->type() != QEvent::ShortcutOverride))
    return QWidget::eventFilter(watched, event);
  // Only keys of the tree itself: a caption editor has its keys to itself.
  auto* key = static_cast<QKeyEvent*>(event);
  // A plain Delete is consumed even when the node is not editable, so it never reaches anything
  // else.
  if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
    if (press && nodeInfo(selectedNode()).editable()) deleteSelected(true);
    event->accept();
    return true;
  }
  const QKeySequence pressed(key->keyCombination());
  for (QAction* a : FCommands) {
    // Only actions of the tree pop-up take part. The script menu's actions have no shortcuts and
    // belong to FScriptPopup.
    if (a->shortcut().isEmpty() || a->shortcut() != pressed || a->parent() != FTreePopup) continue;
    if (press) a->trigger();
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vdn

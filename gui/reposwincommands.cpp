// The repository pane's commands on the selected node: copy, cut, paste, rename, delete and
// new items.
#include "gui/reposwin.h"

#include "gui/cwrepos.h"
#include "gui/repositem.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTreeView>

namespace vdn {

namespace {

// Runs the pop-up menu's commands on the selected tree node. Cut, paste, paste-as-script, rename
// and the two new-item commands first re-check reposPopupState for the node and the current
// clipboard, and return silently when their entry is off, so a direct call behaves like the menu.
// Clipboard text comes from reposItemClipText and goes back in through insertUnder, which parses
// it with reposInsertItem and adds the node. Cut is a copy followed by a delete that asks nothing.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void TVRepository::CopyItemToClipboard() {
  const QModelIndex node = selectedNode();
  TReposItem* item = GetReposItem(node);
  TCWRepository* repository = repositoryOf(node);
  if (!item || !repository) return;
  // Pending page edits are written into the item first, so the clip carries them.
  commitEdits();
  const TReposClipText clip = reposItemClipText(*repository, *item);
  auto data = std::make_unique<QMimeData>();
  // Plain text is added only when the clip allows it; the item's own format is always set, and the
  // clipboard takes ownership of the released data.
  if (clip.plainText) data->setText(q(clip.text));
  data->setData(clip.format, QByteArray::fromStdString(clip.text));
  QGuiApplication::clipboard()->setMimeData(data.release());
}

void TVRepository::cut() {
  if (!reposPopupState(nodeInfo(selectedNode()), clipboardKinds()).cut) return;
  CopyItemToClipboard();
  deleteSelected(false);
}

void TVRepository::paste() {
  const QModelIndex node = selectedNode();
  const TReposClipboardKinds kinds = clipboardKinds();
  if (!reposPopupState(nodeInfo(node), kinds).paste) return;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  const TReposPasteFormat format = reposPasteFormat(kinds);
  // Nothing is pasted when the clipboard is empty or no format fits its kinds.
  if (!data || !format.format) return;
  insertUnder(node, data->data(format.format).toStdString(), format.itemType);
}

void TVRepository::pasteAsScript() {
  const QModelIndex node = selectedNode();
  if (!reposPopupState(nodeInfo(node), clipboardKinds()).pasteAsScriptVisible) return;
  const QString script = QGuiApplication::clipboard()->text();
  // The script template is inserted as a component and selected, so showSelected shows it in the
  // script editor; the clipboard text then replaces it there under FFilling and is taken back as
  // one edit by marking the document modified.
  TReposItem* item = insertUnder(node, managementScriptTemplate(), "component");
  if (!item) return;
  selectNode(nodeOf(item));
  if (reposIsManagerItem(item) && FShownItem == item) {
    FFilling = true;
    FScriptEditor->setPlainText(script);
    FFilling = false;
    FScriptEditor->document()->setModified(true);
    commitEdits();
  }
}

void TVRepository::rename() {
  const QModelIndex node = selectedNode();
  if (!reposPopupState(nodeInfo(node), clipboardKinds()).rename) return;
  FTree->edit(node);
}

void TVRepository::deleteSelected(bool ask) {
  const QModelIndex node = selectedNode();
  if (!nodeInfo(node).editable()) return;
  // The displayed caption names the item in both the question and the failure message.
  const std::string caption = node.data(Qt::DisplayRole).toString().toStdString();
  if (ask && this->ask(q(reposDeleteQuestion(caption)), QMessageBox::Yes | QMessageBox::No) !=
                 QMessageBox::Yes)
    return;
  if (!removeItem(node)) showMessage(q(reposDeleteFailedMessage(caption)));
}

void TVRepository::newFolder() { newItem(false); }

void TVRepository::newCodeFragment() { newItem(true); }

void TVRepository::newItem(bool code) {
  const QModelIndex node = selectedNode();
  const TReposPopupState s = reposPopupState(nodeInfo(node), clipboardKinds());
  if (!(code ? s.newCode : s.newFolder)) return;
  // The dereference relies on the new-item entries being on only for nodes inside a repository.
  TCWRepository& repository = *repositoryOf(node);
  TReposItem* parent = GetReposItem(node);
  TReposItem* item =
      code ? repository.insertEmptyCode(parent) : repository.insertEmptyFolder(parent);
  // The new item's caption is edited at once.
  const QModelIndex made = addNodeFor(node, item);
  selectNode(made);
  FTree->edit(made);
}

TReposItem* TVRepository::insertUnder(const QModelIndex& node, const std::string& text,
                                      const std::string& kind) {
  TCWRepository* repository = repositoryOf(node);
  // An invalid node or one outside both repositories inserts nothing and shows no message.
  if (!node.isValid() || !repository) return nullptr;
  std::string error;
  TReposItem* item = reposInsertItem(*repository, text, kind, GetReposItem(node), error);
  // An error is shown even when an item was still made; a node is added only for a made item.
  if (!error.empty()) showMessage(q(error));
  if (item) addNodeFor(node, item);
  return item;
}

}  // namespace vdn

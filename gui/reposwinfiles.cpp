// The repository pane's files: opening both repositories, another file for one of them, saving
// and the questions on closing.
#include "gui/reposwin.h"

#include "gui/cwrepos.h"
#include "gui/nvsession.h"

#include <QFileDialog>
#include <QTreeView>

namespace vdn {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The standard repository is loaded before the custom one, and only the standard path becomes the
// window title. After both are loaded, the standard root is selected.
void TVRepository::OpenRepository() {
  const std::string stdPath = FSession.StdReposFilename();
  setWindowTitle(q(stdPath));
  loadInto(Root::Std, stdPath);
  loadInto(Root::Cust, FSession.CustomReposFilename());
  selectNode(stdRoot());
}

// Rebuilds one root from the file at `path`. It drops the old root row, loads the file and fills a
// new root with its items recursively. A load that returns a non-empty text shows that text as a
// message, but the root is still added and filled from whatever the repository holds.
void TVRepository::loadInto(Root which, const std::string& path) {
  const bool custom = isCustom(which);
  TCWRepository& repository = FFiles->repository(custom);
  QStandardItem*& node = custom ? FCustNode : FStdNode;
  // Nothing may keep pointing at the items about to go.
  if (repositoryOf(selectedNode()) == &repository) selectNode({});
  clearPages();
  if (node) {
    FModel->removeRow(node->row());
    node = nullptr;
  }
  FFiles->setPath(custom, path);
  if (const std::string failed = FFiles->load(custom); !failed.empty()) showMessage(q(failed));
  node = addRoot(QString::fromUtf8(TReposFiles::rootName(custom)), which);
  // setToolTip emits itemChanged, and itemRenamed ignores that signal only while FFilling is set.
  FFilling = true;
  node->setToolTip(q(FFiles->rootHint(custom)));
  FFilling = false;
  fillNode(node, repository, nullptr);
  FFiles->retakeHash(custom);
  if (custom) FTree->expand(node->index());
}

bool TVRepository::saveRoot(Root which) {
  std::string error;
  // On failure `error` carries the text that is shown.
  if (FFiles->save(isCustom(which), error)) return true;
  showMessage(q(error));
  return false;
}

// Returns true when nothing needs asking, on No, or on Yes with a successful save. It returns
// false on Cancel or on a failed save. The question is passed true for the standard repository.
bool TVRepository::askToSave(Root which) {
  if (!FFiles->asksToSave(isCustom(which))) return true;
  const auto answer = ask(q(reposSaveQuestion(!isCustom(which))),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel) return false;
  // A save that fails keeps the program open, so that nothing is lost.
  if (answer == QMessageBox::Yes) return saveRoot(which);
  return true;
}

// Pending caption edits are committed before the asking, so they count as changes. The standard
// repository is asked first, and a Cancel there stops without asking about the custom one.
bool TVRepository::queryClose() {
  commitEdits();
  if (!askToSave(Root::Std)) return false;
  return askToSave(Root::Cust);
}

void TVRepository::openFile() {
  const TReposNodeInfo info = nodeInfo(selectedNode());
  // Only a root node can open a file. Any other selection does nothing.
  if (!info.isRoot()) return;
  const Root which = info.kind == TReposNodeKind::StdRoot ? Root::Std : Root::Cust;
  const QString start = q(FFiles->openFolder(isCustom(which), FSession.WorkingPath()));
  QString file;
  // A set FFileChooser takes the place of the dialog. An empty answer from either means nothing is
  // opened.
  if (FFileChooser) {
    file = FFileChooser(start);
  } else {
    QFileDialog dlg(this, QStringLiteral("Open a Repository"), start,
                    QStringLiteral("Repository database (*.vdr *.cwr)"));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile accepts a name that does not exist yet. The "vdr" suffix is added when none is
    // typed.
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(QStringLiteral("vdr"));
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
      file = dlg.selectedFiles().first();
  }
  if (file.isEmpty()) return;
  // The repository being replaced may hold changes.
  commitEdits();
  if (!askToSave(which)) return;
  const std::string path = file.toStdString();
  if (which == Root::Std) {
    setWindowTitle(file);
    FSession.setStdReposFilename(path);
  } else {
    FSession.setCustomReposFilename(path);
  }
  loadInto(which, path);
  selectNode(which == Root::Std ? stdRoot() : custRoot());
}

void TVRepository::save() {
  const TReposNodeInfo info = nodeInfo(selectedNode());
  // Only a root of a writable repository is saved. Any other selection does nothing.
  if (!info.isRoot() || !info.writableRepository) return;
  commitEdits();
  saveRoot(info.kind == TReposNodeKind::CustRoot ? Root::Cust : Root::Std);
}

}  // namespace vdn

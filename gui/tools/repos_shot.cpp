// Draws the repository pane with both repositories open (the shipped standard repository and a
// small custom one), once with a component's init values shown and once with a management
// script, and saves them as repository_window.png and repository_script.png in the folder
// given (for scripts/screenshot-widgets, under a virtual X server).
#include "core/osinterface.h"
#include "gui/nvsession.h"
#include "gui/reposwin.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QTreeView>

#include <filesystem>
#include <string>

namespace {

QModelIndex child(const QAbstractItemModel& model, const QModelIndex& parent,
                  const QString& caption) {
  for (int r = 0; r < model.rowCount(parent); ++r)
    if (model.index(r, 0, parent).data().toString() == caption) return model.index(r, 0, parent);
  return {};
}

bool grab(QWidget& w, const QString& file) {
  QApplication::processEvents();
  return w.grab().save(file);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  const std::string tmp = vdn::makePrivateTempSubfolder("reposshot");
  namespace fs = std::filesystem;
  fs::copy_file(fs::path(VDN_SOURCE_DIR) / "data/stdrepos.vdr", tmp + "stdrepos.vdr");
  fs::copy_file(fs::path(VDN_SOURCE_DIR) / "gui/tests/data/reposwin/custom.vdr",
                tmp + "custom_repos.vdr");
  int rc = 0;
  {
    vdn::TNVSession session("verdane.ini", tmp + "work");
    session.setStdReposFilename(tmp + "stdrepos.vdr");
    session.setCustomReposFilename(tmp + "custom_repos.vdr");
    vdn::TVRepository window(session);
    window.setMessage([](const QString&) {});
    window.resize(900, 340);
    window.OpenRepository();
    window.show();
    QAbstractItemModel& model = *window.model();
    window.tree()->expandAll();

    const QModelIndex clock = child(model, child(model, window.custRoot(), "Mine"), "clock");
    window.selectNode(clock);
    if (!grab(window, out + "/repository_window.png")) rc = 1;

    const QModelIndex folder = child(model, window.stdRoot(), "Standard components");
    window.selectNode(child(model, folder, "manager"));
    if (!grab(window, out + "/repository_script.png")) rc = 1;
  }
  std::error_code ec;
  fs::remove_all(tmp, ec);
  return rc;
}

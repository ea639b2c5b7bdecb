// Draws a reopened document: Example.vds with a Weather dropped in and its maxt ticked on the
// output, saved, closed and opened again in a new main window, its Outputs page showing
// (reopened_document.png); and a document with a component whose library is installed nowhere,
// kept and marked in the tree (kept_component.png). In the folder given, under a virtual X
// server.
#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/os/registry/registry.h"
#include "core/osinterface.h"
#include "core/widgets/vttreemodel.h"
#include "gui/cwclip.h"
#include "gui/cwsim.h"
#include "gui/mainfrm.h"
#include "gui/nvsession.h"
#include "gui/simform.h"
#include "gui/siminit.h"
#include "gui/simoutputs.h"
#include "gui/startup.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMimeData>
#include <QScreen>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs 20 rounds of pending events so layouts and paints settle, then grabs the whole primary
// screen. The result of the save is not checked.
void shootScreen(const QString& file) {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Bundles the registry, session and main window. Members are built in the order they are declared,
// so the window is built after the session and registry it is given. At scope end they are
// destroyed in reverse order.
struct Program {
  vdn::TModelRegistry registry;
  vdn::TNVSession session;
  vdn::TMainForm window;
  Program(const std::string& home)
      : registry(vdn::kProductKey, nullptr, home + "registry.xml"),
        session("verdane.ini", home + "work"),
        window(session, registry, {}) {
    registry.setProgramDir(VDN_BIN_DIR);
    window.setMessage([](const QString&) {});
    // Every dialog is answered true without being shown, so none of them blocks.
    window.setDialogRunner([](QDialog&) { return true; });
    window.resize(1180, 760);
    window.move(10, 10);
    window.show();
  }
  // Opens the file, then returns the active simulation form, maximised. This is null if nothing
  // opened.
  vdn::TSimForm* open(const std::string& file) {
    window.openFile(QString::fromStdString(file));
    vdn::TSimForm* form = window.activeSimForm();
    if (form) form->showMaximized();
    return form;
  }
};

// Selects the component so the init page shows its values, then finds the column headed "Value"
// and sets the named node through EditRole. If there is no such column or node, nothing changes.
void setValue(vdn::TSimForm& form, vdn::TDXLComponent* comp, const std::string& name,
              const std::string& value) {
  form.selectNode(form.nodeOfComponent(comp));
  vdn::TSimInitPage* init = form.initPage();
  auto& model = init->initModel();
  for (int c = 0; c < model.columnCount(); ++c)
    if (model.headerData(c, Qt::Horizontal).toString() == "Value")
      if (vdn::TVTNode* node = init->findNode({QString::fromStdString(name)}))
        model.setData(model.indexOf(node, c), QString::fromStdString(value), Qt::EditRole);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vdn::setMessageSink([](vdn::TMessageKind, const std::string&) {});
  vdn::TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  const std::string home = vdn::makePrivateTempSubfolder("journeyshot");
  {
    // The user registry in the temp home and the machine registry from the bin folder are tidied,
    // with their notices dropped. Both close at the end of the block, before a Program reads the
    // same file.
    vdn::TRegistry user(home + "registry.xml");
    vdn::TRegistry machine(std::string(VDN_BIN_DIR) + "/machine-registry.xml");
    vdn::registryHousekeeping(user, &machine, [](const std::string&) {});
  }
  const std::string file = home + "Example.vds";
  // copy_file throws if the target already exists, so it relies on the freshly made private
  // folder.
  fs::copy_file(std::string(VDN_EXAMPLES_DIR) + "/Example.vds", file);
  {
    Program p(home);
    vdn::TSimForm* form = p.open(file);
    if (!form) return 1;
    // Builds the same data a drag of Weather from the Standard palette carries, and drops it on
    // the document's top node.
    const auto drag = vdn::paletteDragData("Standard", "Weather");
    form->dropOnNode(drag.get(), form->modelTree()->topLevelItem(0));
    vdn::TDXLComponent* weather = form->simulation().getCompByName("Weather");
    if (!weather) return 1;
    setValue(*form, weather, "source", "cwf");
    setValue(*form, weather, "filename", std::string(VDN_EXAMPLES_DIR) + "/weather/farm.met");
    vdn::TDXLComponent* out1 = form->simulation().getCompByName("out1");
    form->selectNode(form->nodeOfComponent(out1));
    auto* page = qobject_cast<vdn::TSimOutputsPage*>(form->page("outputTab"));
    // A node's owner is the component held in its parent's pData. get_if yields null when the
    // parent holds something else. Only the maxt that belongs to the dropped weather is ticked.
    page->outputsModel().forEach([&](vdn::TVTNode* n) {
      const auto* owner =
          n->parent ? std::get_if<vdn::TDXLComponent*>(&n->parent->rec.pData) : nullptr;
      if (n->rec.varName == "maxt" && owner && *owner == weather)
        page->outputsModel().setData(page->outputsModel().indexOf(n, 0), Qt::Checked,
                                     Qt::CheckStateRole);
    });
    form->selectNode(form->modelTree()->topLevelItem(0));
    // Saves through the main window's Save1 command.
    p.window.command("Save1")->trigger();
    form->close();
  }
  {
    // A fresh Program on the same home reads the same registry file and the document saved above.
    Program p(home);
    vdn::TSimForm* form = p.open(file);
    if (!form) return 1;
    form->selectNode(form->nodeOfComponent(form->simulation().getCompByName("out1")));
    // The weather's ticked maxt in view.
    auto* page = qobject_cast<vdn::TSimOutputsPage*>(form->page("outputTab"));
    vdn::TVTTreeModel& model = page->outputsModel();
    model.forEach([&](vdn::TVTNode* n) {
      // Collapses the clock node so the weather's variables have room.
      if (n->rec.varName == "clock") model.setExpanded(n, false);
      if (n->rec.varName == "maxt" && n->checkState == Qt::Checked)
        if (auto* view = page->findChild<QTreeView*>()) {
          QModelIndex at = model.indexOf(n, 0);
          if (auto* proxy = qobject_cast<QAbstractProxyModel*>(view->model()))
            at = proxy->mapFromSource(at);
          view->scrollTo(at, QAbstractItemView::PositionAtCenter);
        }
    });
    shootScreen(out + "/reopened_document.png");
  }
  {
    // Example.vds naming a library installed nowhere here.
    std::string text = readText(file);
    // Inserts a component block with CRLF line ends just before the notes element.
    text.insert(text.find("  <notes>"),
                "  <component name=\"grower\" active=\"T\" class=\"Grower\">\r\n"
                "    <executable name=\"/opt/verdane-7/bin/grower.so\" version=\"2.0\"/>\r\n"
                "    <initdata><![CDATA[<initsection><init name=\"rate\" kind=\"double\">"
                "<val>4.5</val></init></initsection>]]></initdata>\r\n"
                "  </component>\r\n");
    const std::string kept = home + "kept.vds";
    std::ofstream(kept, std::ios::binary) << text;
    Program p(home);
    vdn::TSimForm* form = p.open(kept);
    if (!form) return 1;
    // Selecting the node brings it into view. Clearing the selection then leaves only its marking
    // visible in the picture.
    form->selectNode(form->nodeOfComponent(form->simulation().getCompByName("grower")));
    form->modelTree()->clearSelection();
    shootScreen(out + "/kept_component.png");
  }
  std::error_code ec;
  // Passing an error code makes a failed removal return quietly instead of throwing.
  fs::remove_all(home, ec);
  return 0;
}

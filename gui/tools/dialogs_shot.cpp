// Saves a picture of each of the main window's small dialogs and of the tree containers, drawn
// with sample contents, as PNG files in the folder given (scripts/screenshot-widgets).
#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/widgets/vtcontainer.h"
#include "gui/dlgcompupgrade.h"
#include "gui/dlgmodicon.h"
#include "gui/dlgnewmodel.h"
#include "gui/dlgsdml.h"
#include "gui/nvsession.h"
#include "gui/vabout.h"
#include "gui/vinfodlg.h"
#include "gui/vmodreg.h"
#include "gui/voptdlg.h"
#include "gui/vtypedlg.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QTest>
#include <QTreeView>

#include <cstdio>
#include <memory>

using namespace vdn;

namespace {

// The output folder, set once in main and read by shoot.
QString gOut;

// Shows the widget, waits for it to appear and renders it with grab(), which draws only the widget
// itself. A widget that never appears is still grabbed, with only a warning. Hiding it afterwards
// keeps it out of the way of the next one.
void shoot(QWidget& w, const char* name) {
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) std::fprintf(stderr, "dialogs_shot: %s not shown\n", name);
  QTest::qWait(150);
  QString file = QDir(gOut).filePath(QString::fromLatin1(name) + ".png");
  if (!w.grab().save(file))
    std::fprintf(stderr, "dialogs_shot: cannot save %s\n", qPrintable(file));
  else
    std::printf("%s\n", qPrintable(file));
  w.hide();
}

// Builds a read-only, init-marked property from XML. The name is inserted without escaping, and
// type must be the inner type element.
std::unique_ptr<TCompProperty> prop(const std::string& name, const std::string& type) {
  return std::make_unique<TCompProperty>("<property name=\"" + name +
                                         "\" access=\"read\" init=\"T\">" + type + "</property>");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Without an argument, the pictures go to the current folder.
  gOut = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QDir().mkpath(gOut);
  const QString temp = QString::fromStdString(makePrivateTempSubfolder("shots"));

  TfrmNewModel install;
  install.setTabName("Crops");
  // The install dialog gets three palettes and the path of this very executable.
  install.init({"Standard", "Crops", "Pasture"}, QCoreApplication::applicationFilePath(), "");
  shoot(install, "dlg_install_model");

  TformModIcon icons;
  icons.setIconPath(TfrmNewModel::defaultComponentIcon());
  shoot(icons, "dlg_change_icon");

  TdlgPalette palette;
  palette.setWindowTitle("Move wheat to ...");
  shoot(palette, "dlg_palette");

  // The registry is kept in a file in the private temp folder.
  TModelRegistry reg("SOFTWARE\\Halvo\\Verdane\\", nullptr,
                     QDir(temp).filePath("store.reg").toStdString());
  for (const char* name : {"wheat", "barley", "soilwat"}) {
    TModelInfo m;
    m.Palette = "Crops";
    m.Name = name;
    m.Path = std::string("/opt/verdane/models/") + name + ".so";
    m.Version = "7.2";
    m.Author = "Ostra";
    m.Date = (44 << 25) | (3 << 21) | (7 << 16) | (14 << 11);
    reg.registerModel(m);
  }
  QMdiArea area;
  area.resize(720, 300);
  // Adding the registry view to the area makes the area its owner, so the raw new is never deleted
  // here.
  auto* models = new TVModRegistry(reg);
  area.addSubWindow(models);
  models->init({"Standard", "Crops"}, 1);
  models->showMaximized();
  shoot(area, "dlg_models");

  TdlgInfo info;
  info.setWindowTitle("Info - paddock");
  info.setLibraryPath("/opt/verdane/paddock.so");
  info.setFileDate("07/03/2024 14:05");
  info.setStyleFolder(QStringLiteral(VDN_SOURCE_DIR "/data"));
  // The describer ignores both of its arguments and returns fixed XML, so no library is loaded to
  // describe paddock.
  info.setDescriber([](const std::string&, const std::string&) {
    return std::string(
        "<describecomp><executable>paddock.so</executable><class>Paddock</class><version>1.3</"
        "version>"
        "<author>Halvo Tarvell</author><property name=\"area\" access=\"read\" init=\"T\" "
        "descr=\"Area of the "
        "paddock\"><type kind=\"double\" unit=\"ha\"/></property><event name=\"tick\" "
        "kind=\"subscribed\"/>"
        "</describecomp>");
  });
  shoot(info, "dlg_component_info");

  // The session keeps its settings in the temp folder.
  TNVSession session("verdane.ini", temp.toStdString());
  TOptionDlg options(session);
  shoot(options, "dlg_options");

  TdlgNewFileType type;
  shoot(type, "dlg_new_file_type");

  TdlgAbout about;
  shoot(about, "dlg_about");

  TfrmSDML sdml;
  sdml.initMemo({"<simulation name=\"farm\">",
                 "  <component name=\"paddock\" executable=\"paddock.so\">",
                 "    <initdata>...</initdata>", "  </component>", "</simulation>"});
  shoot(sdml, "dlg_sdml");

  TfrmCompUpgrade upgrade;
  upgrade.setInitialFile("/opt/ostra/7.1/crop.so");
  upgrade.Choices() << "/opt/ostra/7.2/crop.so"
                    << "/opt/ostra/7.3/crop.so";
  shoot(upgrade, "dlg_component_upgrade");

  // An init-value tree and an outputs tree.
  TDXLComponent comp;
  // The three properties give the tree a bounded double, an array of three and a string.
  comp.setName("paddock");
  comp.addProperty(prop(
      "area", "<type kind=\"double\" unit=\"ha\"><minval>0</minval><maxval>1000</maxval></type>"));
  comp.addProperty(prop("layers", "<type kind=\"double\" array=\"T\" count=\"3\" unit=\"mm\"/>"));
  comp.addProperty(prop("name", "<type kind=\"string\"/>"));
  TVTTreeModel initModel;
  // The container fills initModel. The model is declared before the view, so it is destroyed after
  // the view that shows it.
  TVTInitsContainer inits(initModel);
  inits.buildInitTree(&comp);
  QTreeView initView;
  initView.setModel(&initModel);
  initView.expandAll();
  initView.resize(640, 220);
  initView.setColumnWidth(0, 160);
  shoot(initView, "tree_init_values");

  TDXLSimulation sim;
  auto p = std::make_unique<TDXLComponent>();
  p->setName("paddock");
  p->addProperty(prop("area", "<type kind=\"double\"/>"));
  p->addProperty(prop("layers", "<type kind=\"double\" array=\"T\" count=\"3\"/>"));
  // After the move, the simulation owns the component.
  sim.addComp(std::move(p));
  TDXLComponent out;
  out.setName("outputs");
  TVTTreeModel outModel;
  TVTOutputCompContainer outputs(outModel);
  // Builds the outputs tree from the simulation's components, for the outputs component declared
  // just above.
  outputs.addOutputsToVT(sim, &out);
  // Follows the first child down three levels to reach one variable row. Checking that row makes
  // the picture show a ticked output.
  TVTNode* area2 = outModel.root()->child(0)->child(0)->child(0);
  outModel.setData(outModel.indexOf(area2), static_cast<int>(Qt::Checked), Qt::CheckStateRole);
  QTreeView outView;
  outView.setModel(&outModel);
  outView.expandAll();
  outView.resize(640, 220);
  outView.setColumnWidth(0, 220);
  shoot(outView, "tree_outputs");
  // Returns 0 even if a save failed; such failures are only printed.
  return 0;
}

// Draws the palette of the shipped libraries with their icons (palette_icons.png), a
// simulation window's model tree with icons (model_tree_icons.png), the library pop-up
// (palette_popup.png), the report designer's colour list with its "Custom..." choice and a
// custom colour in the grid (designer_custom_colour.png, designer_custom_cell.png), the colour
// chooser itself (designer_colour_chooser.png) and a bar chart flat beside its 3D form
// (chart_3d_bars.png), in the folder given (for scripts/screenshot-widgets, under a virtual X
// server).
#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "gui/mainfrm.h"
#include "gui/nvsession.h"
#include "gui/palette.h"
#include "gui/simform.h"
#include "gui/startup.h"
#include "reports/chartstore.h"
#include "reports/vargrid.h"
#include "reports/widgets/dlgeditreport.h"
#include "reports/widgets/qtchartrender.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <string>

using namespace vdn;

namespace {

// Grabs w into file and prints the file name whether or not the save succeeded. A null widget
// returns false and prints nothing.
bool save(QWidget* w, const QString& file) {
  if (!w) return false;
  const bool ok = w->grab().save(file);
  std::printf("%s\n", qPrintable(file));
  return ok;
}

// Renders one six-bar rain chart twice, first flat and then with view3D set, and draws the two
// images side by side with a 10-pixel white gap. The title changes between the renders, so each
// half is labelled.
bool chartShot(const QString& file) {
  TChartModel m;
  m.width = 380;
  m.height = 250;
  m.leftAxis.grid = true;
  m.leftAxis.title = "mm";
  TChartSeries rain;
  rain.title = "Rain (sum)";
  rain.kind = TChartSeriesKind::bar;
  rain.colour = SERIES_COLOURS[1];
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
  for (int i = 0; i < 6; ++i)
    rain.points.push_back({static_cast<double>(i), 30 + 25 * std::sin(i / 1.5), false, months[i]});
  m.series = {rain};
  m.title = "Flat";
  const QImage flat = renderChartImage(m);
  m.view3D = true;
  m.title = "3D";
  const QImage deep = renderChartImage(m);
  // The width is the sum of both images plus the gap; if both came out 380 wide, that is 770. The
  // height is taken from the flat image.
  QImage both(flat.width() + deep.width() + 10, flat.height(), QImage::Format_RGB32);
  both.fill(Qt::white);
  QPainter p(&both);
  p.drawImage(0, 0, flat);
  p.drawImage(flat.width() + 10, 0, deep);
  p.end();
  std::printf("%s\n", qPrintable(file));
  return both.save(file);
}

}  // namespace

// Returns 0 only when every picture saved, since ok is and-ed with each save result.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  setMessageSink([](TMessageKind, const std::string&) {});
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  // Creates the output folder, with any missing parents, before the first save.
  QDir().mkpath(out);
  const std::string tmp = makePrivateTempSubfolder("paletteshot");
  const std::string bin = VDN_BIN_DIR;
  bool ok = true;
  {
    // The registry, session and main window live in this block, so they are all destroyed before
    // the report designer part starts.
    TModelRegistry reg(kProductKey, nullptr, tmp + "registry.xml");
    // Registers six models on the Standard palette. The map gives each model's file stem, so
    // Translator becomes ostrans.so with the icon icons/ostrans.png::0.
    for (const char* name : {"Manager", "Output", "Weather", "Paddock", "Cashbook", "Translator"}) {
      const std::map<std::string, std::string> files = {
          {"Manager", "manager"}, {"Output", "output"},     {"Weather", "weather"},
          {"Paddock", "paddock"}, {"Cashbook", "cashbook"}, {"Translator", "ostrans"}};
      TModelInfo info;
      info.Palette = "Standard";
      info.Name = name;
      info.Path = bin + "/" + files.at(name) + ".so";
      info.IconLoc = bin + "/icons/" + files.at(name) + ".png::0";
      reg.registerModel(info);
    }
    TNVSession session("verdane.ini", tmp + "work");
    TMainForm window(session, reg, {});
    window.setMessage([](const QString&) {});
    window.resize(760, 520);
    window.move(20, 20);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    QTest::qWait(200);
    ok &= save(window.palette(), out + "/palette_icons.png");

    // Open returns null when the example cannot be loaded, and then the model tree picture is
    // skipped.
    TSimForm* form = window.Open(QString::fromStdString(bin + "/Example.vds"));
    if (form) {
      // Components dropped from the palette beside the example's output.
      if (QTreeWidgetItem* root = form->modelTree()->topLevelItem(0)) {
        // Adds four palette components under the first top-level item, so the tree shows their
        // icons beside the example's own components.
        for (const char* name : {"Weather", "Manager", "Paddock", "Cashbook"})
          form->addPaletteComponent(root, "Standard", name);
        form->modelTree()->expandAll();
      }
      form->showMaximized();
      QTest::qWait(300);
      ok &= save(form->modelTree(), out + "/model_tree_icons.png");
    }
    TComponentPalette& palette = *window.componentPalette();
    // value(1) gives the second button of the first palette page, or null when there is none; in
    // that case the pop-up picture is skipped.
    QToolButton* button = palette.buttons(0).value(1);
    if (button) {
      QMenu* menu = palette.libraryMenu(button);
      menu->popup(button->mapToGlobal(QPoint(8, 20)));
      QTest::qWait(200);
      // Hovering the Move to action and making it the active one opens its submenu, so both menus
      // are on screen together.
      palette.moveMenu()->menuAction()->hover();
      menu->setActiveAction(palette.moveMenu()->menuAction());
      QTest::qWait(300);
      // The menu and its "Move to" list, as the screen shows them.
      const QRect area = menu->geometry().united(
          palette.moveMenu()->isVisible() ? palette.moveMenu()->geometry() : menu->geometry());
      // Pop-up menus are separate windows, so the screen itself is grabbed. The margins are 30
      // pixels left and right, 40 above and 20 below.
      const QPixmap shot = window.screen()->grabWindow(0, area.x() - 30, area.y() - 40,
                                                       area.width() + 60, area.height() + 60);
      ok &= shot.save(out + "/palette_popup.png");
      std::printf("%s\n", qPrintable(out + "/palette_popup.png"));
      menu->hide();
    }
    // The example was changed only for the picture: closed without saving.
    if (form) form->setAsker([](const QString&) { return 0x10000; });
    // Closing goes through the form's asker, which the line above sets to return a fixed value
    // without showing anything.
    window.close();
  }
  {
    // A chart's variables: the second has a custom colour, the first's colour list is open.
    TGReport plan;
    plan.setName("Farm report");
    // The returned section index is used by every call that follows.
    const int chart = plan.addDisplaySection(TSectionType::secChart, 0);
    plan.setSectionName(chart, "Pasture mass");
    // Variables here are numbered from 1, while the grid rows below count from 0: variable 1 is
    // row 0.
    plan.setSectionVarCount(chart, 2);
    plan.setSectionVarName(chart, 1, "paddock.pasture.green_dm");
    plan.setSectionVarTitle(chart, 1, "Green");
    plan.setSectionVarSelect(chart, 1, true);
    plan.setSectionVarName(chart, 2, "paddock.pasture.dead_dm");
    plan.setSectionVarTitle(chart, 2, "Dead");
    plan.setSectionVarColour(chart, 2, 0x00305A8Cu);
    plan.setSectionVarSelect(chart, 2, true);
    plan.setSectionVarSeriesStyle(chart, 1, TSeriesStyle::line);
    plan.setSectionVarSeriesStyle(chart, 2, TSeriesStyle::bar);
    TfrmReportCfg dlg;
    dlg.init(plan, false);
    dlg.selectSection(chart);
    dlg.resize(1060, TfrmReportCfg::MIN_HEIGHT);
    dlg.move(20, 20);
    dlg.show();
    (void)QTest::qWaitForWindowExposed(&dlg);
    QTest::qWait(150);
    dlg.vars.sgVariables->setFocus();
    // Focus, the current cell and editItem together open the colour editor on row 0. The editor's
    // combo box is then found by its object name, and if it is not found the list is simply not
    // opened.
    dlg.vars.sgVariables->setCurrentCell(0, vcColour);
    dlg.vars.sgVariables->editItem(dlg.vars.sgVariables->item(0, vcColour));
    QTest::qWait(150);
    if (auto* box = dlg.vars.sgVariables->findChild<QComboBox*>("cbxColour")) {
      // Selects the list's last entry and then opens the list.
      box->setCurrentIndex(box->count() - 1);
      box->showPopup();
      QTest::qWait(300);
    }
    // Grabs the dialog's frame from the screen, widened by 40 pixels and lengthened by 200 so that
    // the open list is caught even where it hangs below the dialog.
    const QPixmap shot = dlg.screen()->grabWindow(
        0, dlg.frameGeometry().x(), dlg.frameGeometry().y(), dlg.frameGeometry().width() + 40,
        dlg.frameGeometry().height() + 200);
    ok &= shot.save(out + "/designer_custom_colour.png");
    std::printf("%s\n", qPrintable(out + "/designer_custom_colour.png"));
    // The list closed: the second variable's custom colour reads "Custom".
    if (auto* box = dlg.vars.sgVariables->findChild<QComboBox*>("cbxColour")) box->hidePopup();
    // Row 1's name column becomes current and the colour column is widened to 110 pixels before
    // the grid alone is grabbed.
    dlg.vars.sgVariables->setCurrentCell(1, vcName);
    dlg.vars.sgVariables->setColumnWidth(vcColour, 110);
    QTest::qWait(200);
    ok &= save(dlg.vars.sgVariables, out + "/designer_custom_cell.png");
  }
  ok &= chartShot(out + "/chart_3d_bars.png");
  // The chooser starts at the colour 12 34 56 in hex. Qt's own dialog is asked for, so that the
  // widget grab has drawn content.
  QColorDialog chooser(QColor(0x12, 0x34, 0x56));
  chooser.setOption(QColorDialog::DontUseNativeDialog);
  chooser.show();
  (void)QTest::qWaitForWindowExposed(&chooser);
  QTest::qWait(200);
  ok &= save(&chooser, out + "/designer_colour_chooser.png");
  return ok ? 0 : 1;
}

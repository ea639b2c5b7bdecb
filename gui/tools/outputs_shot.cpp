// Draws a simulation window with its Outputs page on an output component that writes to a
// Firebird database, and saves it as simulation_outputs.png in the folder given (for
// scripts/screenshot-widgets, under a virtual X server).
#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "gui/nvsession.h"
#include "gui/simform.h"
#include "gui/simoutputs.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QTabWidget>
#include <QTreeWidget>

#include <fstream>
#include <string>

namespace {

// Writes a simulation document with three components: a daily clock from 2000 to 2009, a paddock,
// and an output component that records two paddock variables monthly. The raw string is split so
// that db lands inside the dbname value, and db is written as it stands, with no XML escaping.
void writeDocument(const std::string& path, const std::string& db) {
  std::ofstream(path) << R"(<?xml version="1.0"?>
<cwsimulation name="river flats">
  <cwsversion>1.0</cwsversion>
  <component name="clock" active="T" class="time server">
    <executable name="Horolan.dll" version="1.1"/>
    <initdata><![CDATA[<initsection>
      <init name="start" kind="string"><val>2000/01/01</val></init>
      <init name="finish" kind="string"><val>2009/12/31</val></init>
      <init name="timestep" kind="integer4"><val>1</val></init>
      <init name="timeunit" kind="string"><val>day</val></init>
    </initsection>]]></initdata>
  </component>
  <component name="north paddock" active="T" class="paddock">
    <executable name="paddock.dll" version="1.0"/>
  </component>
  <component name="results" active="T" class="Output">
    <executable name="output.dll" version="1.1"/>
    <initdata><![CDATA[<initsection>
      <init name="dbname" kind="string"><val>)"
                      << db << R"(</val></init>
      <init name="kind" kind="string"><val>Interbase</val></init>
      <init name="hostname" kind="string"><val>localhost</val></init>
      <init name="username" kind="string"><val>SYSDBA</val></init>
      <init name="password" kind="string"><val>********</val></init>
      <init name="interval" kind="integer4"><val>1</val></init>
      <init name="intervalunit" kind="string"><val>month</val></init>
      <init name="outputs" array="T"><element>
        <field name="varname" kind="string"><val>north paddock.area</val></field>
        <field name="alias" kind="string"><val>area_ha</val></field>
        <field name="aggreg" kind="string"><val>none</val></field>
        <field name="decplaces" kind="integer4"><val>1</val></field>
      </element><element>
        <field name="varname" kind="string"><val>north paddock.height</val></field>
        <field name="alias" kind="string"><val>sward_height</val></field>
        <field name="aggreg" kind="string"><val>mean</val></field>
        <field name="decplaces" kind="integer4"><val>2</val></field>
      </element></init>
    </initsection>]]></initdata>
  </component>
  <scenarios></scenarios>
</cwsimulation>
)";
}

}  // namespace

// Returns 0 only when the document loads and the picture saves. The first argument, if given, is
// the output folder; otherwise the current folder is used.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  // The library folder and the message sink are set before anything loads and are both reset
  // before main returns.
  vdn::TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  // Messages are discarded rather than shown, so nothing waits on a user.
  vdn::setMessageSink([](vdn::TMessageKind, const std::string&) {});
  // The document, the database path, the registry file, the session's work folder and the
  // configuration folder all go under this private temporary folder.
  const std::string dir = vdn::makePrivateTempSubfolder("outputs-shot");
  ::setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
  writeDocument(dir + "river flats.vds", dir + "river_flats.fdb");
  vdn::TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, dir + "registry.xml"};
  vdn::TNVSession session{"verdane.ini", dir + "work"};

  QMdiArea area;
  area.resize(1100, 640);
  // Once added as a subwindow, the form belongs to the area and is destroyed with it.
  auto* form = new vdn::TSimForm(registry, session);
  form->setMessage([](const QString&) {});
  area.addSubWindow(form);
  int rc = 1;
  // If loading fails, nothing is shown and rc stays 1.
  if (form->LoadSim(QString::fromStdString(dir + "river flats.vds"))) {
    form->show();
    form->showMaximized();
    area.show();
    // Looks for the results component by exact caption anywhere in the tree. If it is absent, no
    // node is selected and the grab shows whichever page is current.
    const auto found =
        form->modelTree()->findItems("results", Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty()) form->selectNode(found.front());
    // qobject_cast gives null when the outputTab page is missing or of another type, and then
    // layoutLocation is skipped.
    if (auto* page = qobject_cast<vdn::TSimOutputsPage*>(form->page("outputTab")))
      page->layoutLocation();
    // Lets pending layout and paint events reach the widgets before the area is grabbed.
    app.processEvents();
    // The file format follows from the .png suffix, and a failed save leaves rc at 1.
    rc = area.grab().save(out + "/simulation_outputs.png") ? 0 : 1;
  }
  vdn::setMessageSink(nullptr);
  vdn::TDXLComponent::setLibraryFolder("");
  return rc;
}

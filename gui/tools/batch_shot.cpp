// Draws a batch window while its list runs and saves it as batch_window.png in the folder given
// (for scripts/screenshot-widgets, under a virtual X server).
#include "core/dxlcomp.h"
#include "core/osinterface.h"
#include "gui/batchwin.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QTimer>

#include <fstream>
#include <string>

namespace {

// A document of a clock and an output over many years, so that the run is still going when the
// picture is taken.
void writeDocument(const std::string& path, const std::string& name, const std::string& db) {
  // Writes the document through a temporary stream that is flushed and closed at the end of the
  // statement. The name and database path are pasted into the XML as they are, with no escaping.
  // The clock runs daily from 1950 to 2049, so the run lasts long enough to be pictured. The
  // sequencer orders clock.update_time before out.update_outputs.
  std::ofstream(path) << R"(<?xml version="1.0"?>
<cwsimulation name=")" << name
                      << R"(">
  <cwsversion>1.0</cwsversion>
  <component name="clock" active="T" class="time server">
    <executable name="Horolan.dll" version="1.1"/>
    <initdata><![CDATA[<initsection>
      <init name="start" kind="string"><val>1950/01/01</val></init>
      <init name="finish" kind="string"><val>2049/12/31</val></init>
      <init name="timestep" kind="integer4"><val>1</val></init>
      <init name="timeunit" kind="string"><val>day</val></init>
    </initsection>]]></initdata>
  </component>
  <component name="sequencer" active="T" class="sequencer">
    <executable name="sequencer.dll" version="1"/>
    <initdata><![CDATA[<initsection><init name="sequence" array="T">
      <element><field name="event" kind="string"><val>clock.update_time</val></field>
        <field name="order" kind="integer4"><val>1</val></field></element>
      <element><field name="event" kind="string"><val>out.update_outputs</val></field>
        <field name="order" kind="integer4"><val>2</val></field></element>
    </init></initsection>]]></initdata>
  </component>
  <component name="out" active="T" class="Output">
    <executable name="output.dll" version="1.1"/>
    <initdata><![CDATA[<initsection>
      <init name="dbname" kind="string"><val>)"
                      << db << R"(</val></init>
      <init name="kind" kind="string"><val>MS Access</val></init>
      <init name="interval" kind="integer4"><val>1</val></init>
      <init name="intervalunit" kind="string"><val>day</val></init>
      <init name="outputs" array="T"><element>
        <field name="varname" kind="string"><val>clock.day</val></field>
        <field name="alias" kind="string"><val>day</val></field>
        <field name="aggreg" kind="string"><val></val></field>
        <field name="decplaces" kind="integer4"><val>0</val></field>
      </element></init>
    </initsection>]]></initdata>
  </component>
  <scenarios></scenarios>
</cwsimulation>
)";
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The pictures go to the first argument if one is given, otherwise to the current folder.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  // Components load from the build's bin folder. The setting is cleared again just before main
  // returns.
  vdn::TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  const std::string dir = vdn::makePrivateTempSubfolder("batch-shot");
  // The list is opened in binary mode so each "\r\n" is written exactly as given. The list holds
  // one document path per line.
  std::ofstream list(dir + "farms.vdl", std::ios::binary);
  // Each of the three names, spaces included, gets its own .vds and .db file in the same private
  // folder.
  for (const char* name : {"north paddocks", "river flats", "hill country"}) {
    const std::string doc = dir + name + ".vds";
    writeDocument(doc, name, dir + name + ".db");
    list << doc << "\r\n";
  }
  // Closing the list flushes it before LoadFileList reads it back.
  list.close();

  QMdiArea area;
  area.resize(860, 460);
  vdn::TModelList noLibraries;
  auto* form = new vdn::TBatchForm;
  form->setModelList(&noLibraries);
  // The informer drops every message, and the asker answers No to every question, so no box stops
  // the run.
  form->setInformer([](const QString&, const QString&) {});
  form->setAsker([](const QString&, bool) { return vdn::TBatchHost::TAnswer::No; });
  // The MDI area becomes the form's parent, which is why the form is never deleted here.
  area.addSubWindow(form);
  form->LoadFileList(QString::fromStdString(dir + "farms.vdl"));
  form->show();
  area.show();
  // The poll below only works if runAll returns while the batch is still running.
  form->batch().runAll();
  // Stays 1 unless the picture is saved.
  int rc = 1;
  // Shot once the second simulation reports its progress.
  auto* poll = new QTimer(&app);
  // Counts 50 ms ticks. After 600 ticks, about 30 seconds, the picture is taken whether or not the
  // second run has shown up.
  int waited = 0;
  QObject::connect(poll, &QTimer::timeout, [&] {
    ++waited;
    // An index of 1 means the second list entry, so the first document must already have finished.
    const bool second = form->batch().runningIndex() == 1 &&
                        form->batch().entry(1).status == "Running..." &&
                        !form->statusLabel()->text().isEmpty();
    // Keeps waiting until the second run shows "Running..." with a status text, or until the tick
    // limit is reached.
    if (!second && waited < 600) return;
    poll->stop();
    // The grab takes the whole MDI area, form included, into one picture.
    rc = area.grab().save(out + "/batch_window.png") ? 0 : 1;
    form->batch().stop();
    // Starts the idle wait from the event loop, outside the poll's own timeout handler.
    QTimer::singleShot(0, [&] {
      auto* wait = new QTimer(&app);
      // The timer is captured by value because the local wait pointer is gone once this lambda
      // returns.
      QObject::connect(wait, &QTimer::timeout, [&, wait] {
        // Quits only after the batch reports idle, so the running simulation is stopped before
        // teardown.
        if (form->batch().status() != vdn::TBatchStatus::batchIdle) return;
        wait->stop();
        app.quit();
      });
      wait->start(50);
    });
  });
  poll->start(50);
  app.exec();
  vdn::TDXLComponent::setLibraryFolder("");
  return rc;
}

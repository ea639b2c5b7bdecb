// Results and reports: the Simulation Results window, analysis reports, report browsers and
// printing.
#include "gui/mainfrm.h"
#include "gui/mainfrmrules.h"

#include "gui/batchwin.h"
#include "gui/browsersettings.h"
#include "gui/comptests.h"
#include "gui/credentials.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/palette.h"
#include "gui/runpaths.h"
#include "gui/simform.h"
#include "gui/simoutputsrules.h"
#include "gui/simreport.h"
#include "gui/simscript.h"
#include "gui/vmodreg.h"
#include "reports/widgets/browser.h"
#include "reports/widgets/dlgchart.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTimer>

#include <algorithm>

namespace vdn {

namespace {

// Where a run of the document wrote a database: the runs' own rule (a bare name beside the
// document); a Firebird database stays as named, on its server.
std::function<std::string(const std::string&)> writtenDatabase(const std::string& docFile) {
  // Paths that isFirebirdPath accepts are returned unchanged. Any other name goes through
  // outputDatabasePath against the document file and redirectFolder(), which is read on each call
  // rather than when the closure is made.
  return [docFile](const std::string& dbname) {
    if (isFirebirdPath(dbname)) return dbname;
    return outputDatabasePath(dbname, docFile, redirectFolder());
  };
}

// Supplies the results window with what to list: each simulation window that is not running, and
// each batch member not already open in a window of its own.
class TMainResultSources : public TResultSources {
 public:
  TMainResultSources(TMainForm& main, TNVSession& session) : FMain(main), FSession(session) {}
  // Running simulation windows are neither added nor counted. A batch adds its full SimCount,
  // including members skipped or failed. Example: one running and one idle window plus a 3-member
  // batch with one member open gives add called 1+2 times and a return of 4.
  int visitSimulations(const std::function<void(const TResultSimulation&)>& add) override {
    int count = 0;
    for (QMdiSubWindow* sub : FMain.mdiArea()->subWindowList()) {
      if (auto* form = qobject_cast<TSimForm*>(sub)) {
        if (form->SimRunning()) continue;
        TResultSimulation s;
        s.window = form;
        s.document = &form->simulation();
        s.file = form->SaveFileName().toStdString();
        s.databasePath = writtenDatabase(s.file);
        s.runs = resultRuns(form->simulation());
        add(s);
        ++count;
      } else if (auto* batch = qobject_cast<TBatchForm*>(sub)) {
        for (int i = 0; i < batch->SimCount(); ++i) {
          // A batch member already open as a simulation window is skipped here, so it is listed
          // only through that window.
          if (FMain.GetSimForm(batch->SimFileName(i))) continue;
          try {
            // doc owns the document and destroys it at the end of each iteration. s.document
            // points into it only during the add call, so the receiver must take what it needs
            // before returning.
            std::unique_ptr<TCWSimulation> doc = batch->batch().CreateSimulation(i);
            if (!doc) continue;
            // Multi-dimensional documents build their analysis, bounded by the session's in-memory
            // simulation limit, before resultRuns reads their process list.
            if (doc->hasMultiDimensions()) doc->buildAnalysis(FSession.MaxSimsInMemory());
            TResultSimulation s;
            s.window = batch;
            s.document = doc.get();
            s.file = batch->SimFileName(i).toStdString();
            s.databasePath = writtenDatabase(s.file);
            s.runs = resultRuns(*doc);
            add(s);
          } catch (const std::exception& e) {
            showMessage(e.what(), TMessageKind::Warning);
          }
        }
        count += batch->SimCount();
      }
    }
    return count;
  }
  std::string databasePassword(const std::string& host, const std::string& dbName,
                               const std::string& stored) override {
    // A stored value equal to kPasswordMask is replaced by the user's stored credential for that
    // host and database; any other value is used as stored.
    return stored == kPasswordMask ? runPassword(TCredentialStore::forUser(), host, dbName)
                                   : stored;
  }
  bool outputDBExists(const std::string& dbName, const std::string& kind) override {
    return vdn::outputDBExists(dbName, kind);
  }

 private:
  TMainForm& FMain;
  TNVSession& FSession;
};

// Keeps the results window's selected variables, under the "selected" string list, and its width,
// height and tree width in the session.
class TSessionResultsSettings : public TResultsSettings {
 public:
  explicit TSessionResultsSettings(TNVSession& session) : FSession(session) {}
  std::vector<std::string> selectedVariables() const override {
    std::vector<std::string> names;
    FSession.readStringList("selected", names);
    return names;
  }
  void saveSelectedVariables(const std::vector<std::string>& names) override {
    FSession.saveStringList("selected", names);
  }
  void windowSize(int& width, int& height, int& treeWidth) const override {
    width = FSession.DlgChrtWidth();
    height = FSession.DlgChrtHeight();
    treeWidth = FSession.DlgChrtTreeWidth();
  }
  void saveWindowSize(int width, int height, int treeWidth) override {
    FSession.setDlgChrtWidth(width);
    FSession.setDlgChrtHeight(height);
    FSession.setDlgChrtTreeWidth(treeWidth);
  }

 private:
  TNVSession& FSession;
};

}  // namespace

// Opens the item chosen in a simulation window. An empty choice or "Nothing" does nothing,
// "Simulation results" triggers the results tool-bar action, and any other text is looked up as
// one of the document's reports.
void TMainForm::openResult(TSimForm* form, const QString& what) {
  if (!form || what.isEmpty() || what == "Nothing") return;
  if (what == "Simulation results") {
    if (QAction* results = command("btChart")) results->trigger();
    return;
  }
  TCWSimulation& doc = form->simulation();
  const TReportPlanText* plan = nullptr;
  // With no matching name, plan stays null and is passed on as null; if names repeat, the last
  // match wins.
  for (int i = 0; i < doc.reportCount(); ++i)
    if (QString::fromStdString(doc.getReport(i)->Name) == what) plan = doc.getReport(i);
  TAnalysisReportHooks hooks;
  hooks.message = [this](const std::string& text) { FMessage(QString::fromStdString(text)); };
  hooks.askYesNo = [this](const std::string& text) { return FAsker(QString::fromStdString(text)); };
  hooks.beep = [] { QApplication::beep(); };
  // The document holds a mask; the report reads with the user's stored password.
  hooks.password = [](const std::string& host, const std::string& database,
                      const std::string& password) {
    return password == kPasswordMask ? runPassword(TCredentialStore::forUser(), host, database)
                                     : password;
  };
  hooks.show = [this](const std::string& file, const std::vector<std::string>& manifest,
                      const std::string& title) {
    openReportBrowser(file, manifest, "Analysis", QString::fromStdString(title));
  };
  // The cursor comes back however the report ends.
  struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  } wait;
  showAnalysisReport(doc, plan, firstOutputComponent(doc), FSession.MaxSimsInMemory(), hooks);
}

void TMainForm::showResults() {
  // The results come from every open simulation and batch window, whichever child is active
  // (a report browser of an earlier result, say).
  const QList<QMdiSubWindow*> children = FMdi->subWindowList();
  // Returns at once unless at least one simulation or batch window is open.
  if (std::none_of(children.begin(), children.end(), [](QMdiSubWindow* sub) {
        return qobject_cast<TSimForm*>(sub) || qobject_cast<TBatchForm*>(sub);
      }))
    return;
  // Results windows already open are closed before a new one is built.
  for (QMdiSubWindow* sub : FMdi->subWindowList())
    if (qobject_cast<TDlgChart*>(sub)) sub->close();
  std::vector<std::string> changed;
  // Collects the captions of simulation windows whose settings no longer match their run. If there
  // are any, one question lists them all, and a No stops here.
  for (QMdiSubWindow* sub : FMdi->subWindowList())
    if (auto* form = qobject_cast<TSimForm*>(sub); form && !form->runMatchesSim())
      changed.push_back(form->caption().toStdString());
  if (!changed.empty() && !FAsker(QString::fromStdString(resultsMismatchQuestion(changed))))
    return;
  // The sources and settings objects are created once and reused. The dialog receives the sources
  // by reference, so they must outlive every results window.
  if (!FResultSources) FResultSources = std::make_unique<TMainResultSources>(*this, FSession);
  if (!FResultsSettings) FResultsSettings = std::make_unique<TSessionResultsSettings>(FSession);
  auto* dlg = new TDlgChart(*FResultSources, FResultsSettings.get());
  // The palette's images and icon map, as every window shows them.
  dlg->ModelNames = FPalette->iconMap();
  dlg->appendComponentIcons(FPalette->images());
  dlg->setBrowserOpener([this](const std::string& file, const std::vector<std::string>& manifest) {
    return openReportBrowser(file, manifest, "Results", "Verdane results");
  });
  FMdi->addSubWindow(dlg);
  // BuildOutputList returning 0 means nothing to list, so the window that was just added is closed
  // again.
  if (dlg->BuildOutputList() == 0) {
    dlg->close();
    return;
  }
  dlg->show();
  dlg->ExpandTree();
  FMdi->setActiveSubWindow(dlg);
}

// Creates a report browser child and gives it the shared browser settings plus whichever save,
// print and preview dialogs are set. It then loads the file into the browser, titles it and makes
// it the active child.
TfrmBrowser* TMainForm::openReportBrowser(const std::string& file,
                                          const std::vector<std::string>& manifest,
                                          const std::string& reportType, const QString& title) {
  auto* browser = new TfrmBrowser;
  browser->setSettings(FBrowserSettings.get());
  if (FSaveChooser)
    browser->setSaveChooser([this] { return FSaveChooser("Save the report", QString()); });
  if (FPrintDialog) browser->setPrintDialog(FPrintDialog);
  if (FPreviewDialog) browser->setPreviewDialog(FPreviewDialog);
  FMdi->addSubWindow(browser);
  browser->init(file, reportType, manifest);
  browser->setWindowTitle(title);
  browser->show();
  FMdi->setActiveSubWindow(browser);
  // When a browser is destroyed, updateMenus is queued for the next event-loop turn rather than
  // run inside the destroyed signal, so it runs after the destruction has finished.
  connect(browser, &QObject::destroyed, this,
          [this] { QTimer::singleShot(0, this, [this] { updateMenus(); }); });
  updateMenus();
  return browser;
}

// Takes the first case that applies: the active report browser, then the installed-models window
// (printed to a default high-resolution printer), then a simulation window showing its management
// script. Otherwise nothing is printed. These three cases are the ones in which menuState enables
// Print.
void TMainForm::printActive() {
  if (TfrmBrowser* browser = activeBrowser()) {
    browser->Print();
    return;
  }
  if (auto* models = qobject_cast<TVModRegistry*>(FMdi->currentSubWindow())) {
    QPrinter printer(QPrinter::HighResolution);
    models->Print(printer);
    return;
  }
  // A simulation window prints its management script while that page shows.
  if (auto* sim = qobject_cast<TSimForm*>(FMdi->currentSubWindow());
      sim && sim->isManagerScriptshowing())
    if (auto* script = qobject_cast<TSimScriptPage*>(sim->page("managerTab")))
      script->printManagerScript();
}

// Preview works only for a report browser, the one case in which menuState shows Print Preview.
void TMainForm::printPreviewActive() {
  if (TfrmBrowser* browser = activeBrowser()) browser->PrintPreview();
}

}  // namespace vdn

// The simulation window's commands that open files or copy results: "View log file", "View
// text output", "Copy database to HDF..." and the model tree's Help.
#include "gui/simform.h"

#include "core/dxlcomp.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "core/widgets/tvcontainer.h"
#include "gui/comptests.h"
#include "gui/credentials.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/progressform.h"
#include "gui/simreport.h"
#include "gui/simscript.h"
#include "reports/hdfbuilder.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QTreeWidgetItemIterator>

namespace vdn {

namespace {

// The builder's progress in the window's progress form.
class TFormProgress : public TProgressSink {
 public:
  // The progress form is built with the window as its owner and lives as long as this sink.
  explicit TFormProgress(QWidget* owner) : FForm(owner) {}
  void setPosition(int percent) override { FForm.setProgress(percent); }
  void setMessage(const std::string& text) override { FForm.SetMsg(QString::fromStdString(text)); }
  void show() override {
    FForm.show();
    // Processing events lets the form paint before the builder's work blocks the event loop.
    QApplication::processEvents();
  }
  void hide() override { FForm.hide(); }
  bool showing() const override { return FForm.isVisible(); }

 private:
  TProgressForm FForm;
};

// The fallback `absent` is returned both when the component has no init of that name and when
// reading it throws. For example, a missing "kind" gives "MS Access".
std::string initText(const TDXLComponent& comp, const char* name, const std::string& absent) {
  if (!comp.getInitByName(name)) return absent;
  try {
    return comp.getInitStringByName(name);
  } catch (const std::exception&) {
    return absent;
  }
}

}  // namespace

// An empty editor setting launches nothing. When FEditorLauncher is set it is used instead of
// starting the editor detached, with the file as its only argument and the file's folder as the
// working directory.
bool TSimForm::launchEditor(const QString& file) {
  const QString editor = QString::fromStdString(FSession.getTextEditor());
  if (editor.isEmpty()) return false;
  const QString folder = QFileInfo(file).absolutePath();
  if (FEditorLauncher) return FEditorLauncher(editor, file, folder);
  return QProcess::startDetached(editor, {file}, folder);
}

bool TSimForm::viewTraceFile() {
  const QString file = FTraceFile->text();
  // Each of these failures gives the same message: no editor, no file name, a file that does not
  // exist, or a launch that failed.
  if (FSession.getTextEditor().empty() || file.isEmpty() || !QFileInfo(file).isFile() ||
      !launchEditor(file)) {
    FMessage("Cannot open the trace file with a text editor");
    return false;
  }
  return true;
}

bool TSimForm::viewTextOutput() {
  TDXLComponent* comp = selectedComponent();
  if (!comp) return false;
  const QString file = QString::fromStdString(initText(*comp, "filename", ""));
  if (file.isEmpty() || !QFileInfo(file).isFile() || !launchEditor(file)) {
    FMessage("Cannot open the file " + file);
    return false;
  }
  return true;
}

bool TSimForm::copyDatabaseToHDF() {
  // When the document's process list is empty, the user must accept the kNotRunText question;
  // declining returns false.
  if (FDoc->ProcessList().count() == 0 && !FConfirm(QString::fromUtf8(kNotRunText))) return false;
  const std::string folder = FHDFLibraryFolder.isEmpty() ? TOSInterface::getAppDir(nullptr)
                                                         : FHDFLibraryFolder.toStdString();
  THDFBuilder builder(folder, std::make_unique<TFormProgress>(this));
  std::string why;
  // The library is checked before the selection, so a missing library is reported even when no
  // component is selected.
  if (!builder.libraryLoaded(why)) {
    FMessage(QString::fromStdString(why));
    return false;
  }
  TDXLComponent* comp = selectedComponent();
  // Without a selected output component the command returns false and shows no message.
  if (!comp || !isOutputComponent(comp)) return false;
  TDBOutLocation db;
  db.FDBName = initText(*comp, "dbname", "");
  db.FKind = initText(*comp, "kind", "MS Access");
  db.FHostname = initText(*comp, "hostname", "");
  db.FUser = initText(*comp, "username", "");
  db.FPassword = initText(*comp, "password", "");
  // The document keeps a mask; the database opens with the user's stored password.
  if (db.FPassword == kPasswordMask)
    db.FPassword = runPassword(TCredentialStore::forUser(), db.FHostname, db.FDBName);
  const QString file =
      FHDFChooser ? FHDFChooser("Save HDF Filename", QString())
                  : QFileDialog::getSaveFileName(this, "Save HDF Filename", {}, "HDF Files (*.h5)");
  if (file.isEmpty()) return false;
  QString target = file;
  // A name with no suffix gets ".h5": "out" becomes "out.h5", while "out.dat" is kept.
  if (QFileInfo(target).suffix().isEmpty()) target += ".h5";
  bool done = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    done = builder.convertDB(db, target.toStdString());
  } catch (const std::exception& e) {
    // The wait cursor is restored on the exception path as well as the normal one.
    QApplication::restoreOverrideCursor();
    FMessage(QString::fromUtf8(e.what()));
    return false;
  }
  QApplication::restoreOverrideCursor();
  // A conversion that returns false without throwing gets its own message.
  if (!done) FMessage("Could not perform copy!");
  return done;
}

void TSimForm::setModelIcons(const QList<QIcon>* images, const TModelImageMap* map,
                             TIconAdder adder) {
  // The first call is detected while no image list has been set. The rowsInserted connection below
  // is made only then, so later calls add no duplicate handlers.
  const bool first = !FImages;
  FImages = images;
  FIconMap = map;
  FIconAdder = std::move(adder);
  if (auto* script = qobject_cast<TSimScriptPage*>(page("managerTab")))
    script->setModelIcons(images, map);
  // Nodes added by a drop, a paste or an import get their icons once they are filled in.
  if (first)
    connect(FTree->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { QTimer::singleShot(0, this, [this] { applyModelIcons(); }); });
  applyModelIcons();
}

void TSimForm::updateModelIcons(bool refreshIndexes) {
  if (refreshIndexes) applyModelIcons();
}

void TSimForm::applyModelIcons() {
  if (!FImages || !FIconMap) return;
  const auto indexOf = [this](const std::string& key) {
    const auto at = FIconMap->find(key);
    // Map values are image indexes stored as text and read with atoi; a key the map lacks gives
    // -1.
    return at == FIconMap->end() ? -1 : std::atoi(at->second.c_str());
  };
  for (QTreeWidgetItemIterator it(FTree); *it; ++it) {
    QTreeWidgetItem* node = *it;
    int image = 0;
    if (!node->parent()) {
      // Top-level items take the "system" image, or image 0 when the map has none.
      image = std::max(indexOf("system"), 0);
    } else if (TDXLComponent* comp = itemComponent(node)) {
      // Shown by markMissingComponents: there is no library to take an icon from.
      if (!comp->missingLibrary().empty()) continue;
      image = indexOf(comp->Key());
      // A library the palette does not hold (the time server, the sequencer, one a document
      // brought) gets its own icon now, else the first image.
      if (image < 0 && FIconAdder)
        image = FIconAdder(comp->Executable(), comp->ContextFile(), comp->CompClass());
      // Any index still negative falls back to the first image.
      image = std::max(image, 0);
    } else {
      // Child items with no component keep whatever icon they have.
      continue;
    }
    node->setIcon(0, FImages->value(image));
  }
  // Missing-library marks are applied after the icons, on the items skipped above.
  markMissingComponents();
}

void TSimForm::showSelectedHelp() {
  TDXLComponent* comp = selectedComponent();
  // Help opens only when a component is selected and FModelHelp is set; it receives the
  // component's executable.
  if (comp && FModelHelp) FModelHelp(QString::fromStdString(comp->Executable()));
}

}  // namespace vdn

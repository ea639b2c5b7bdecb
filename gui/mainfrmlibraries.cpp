// The component libraries of the palette: the start-up check, installing one, the registry
// window, and which libraries open documents use.
#include "gui/mainfrm.h"
#include "gui/mainfrmrules.h"

#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "core/xmlparser.h"
#include "gui/cwsim.h"
#include "gui/dlgnewmodel.h"
#include "gui/palette.h"
#include "gui/simform.h"
#include "gui/vmodreg.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>

#include <fstream>

namespace vdn {

namespace {

// Adapts a function hook to the registry's TModelAsker interface, so the start-up check can route
// its questions either to a hook set by setModelAsker or to message boxes.
class THookModelAsker : public TModelAsker {
 public:
  explicit THookModelAsker(TMainForm::TModelQuestionHook hook) : FHook(std::move(hook)) {}
  TModelAnswer ask(const std::string& message, TModelQuestion buttons) override {
    return FHook(message, buttons);
  }

 private:
  TMainForm::TModelQuestionHook FHook;
};

}  // namespace

void TMainForm::checkPaletteLibraries() {
  TModelQuestionHook hook = FModelAsker;
  // Without a hook, a Yes/No question gets two buttons and a YesNoToAll question gets four. Any
  // answer other than Yes, NoToAll or YesToAll, closing the box included, counts as No.
  if (!hook)
    hook = [this](const std::string& message, TModelQuestion buttons) {
      QMessageBox::StandardButtons offered = QMessageBox::Yes | QMessageBox::No;
      if (buttons == TModelQuestion::YesNoToAll)
        offered |= QMessageBox::NoToAll | QMessageBox::YesToAll;
      switch (QMessageBox::question(this, "Verdane", QString::fromStdString(message), offered)) {
        case QMessageBox::Yes:
          return TModelAnswer::Yes;
        case QMessageBox::NoToAll:
          return TModelAnswer::NoToAll;
        case QMessageBox::YesToAll:
          return TModelAnswer::YesToAll;
        default:
          return TModelAnswer::No;
      }
    };
  THookModelAsker asker([&hook](const std::string& message, TModelQuestion buttons) {
    // An entry with no date of its own (the machine-wide settings carry placeholders) is no
    // change anybody made: it stays as it is, without a question.
    if (libraryQuestionNeedsNoAnswer(message)) return TModelAnswer::No;
    return hook(message, buttons);
  });
  // The registry's asker and describer point to objects on this stack frame. The catch does not
  // rethrow, so both are cleared on every path before these objects are destroyed.
  TDXLDescriber engineDescriber;
  FRegistry.setAsker(&asker);
  FRegistry.setDescriber(FDescriber ? FDescriber : &engineDescriber);
  try {
    for (const std::string& palette : FRegistry.getAllPalettes())
      FRegistry.getAllModels(palette, true);
  } catch (const std::exception& e) {
    FMessage(QString::fromStdString(e.what()));
  }
  FRegistry.setAsker(nullptr);
  FRegistry.setDescriber(nullptr);
  // The former tab index is clamped after the rebuild: tab 4 with three tabs left becomes 2, and
  // an empty palette (count 0, index -1) gives 0.
  const int tab = FPalette->currentIndex();
  buildPalettes();
  FPalette->setCurrentIndex(std::clamp(tab, 0, std::max(0, FPalette->count() - 1)));
}

void TMainForm::buildPalettes() { FPalette->buildPalettes(); }

// The registry points to the local describer only while the command runs; Reset clears that
// pointer on a normal return and also when the command throws.
void TMainForm::withLibraryDescriber(const std::function<void()>& command) {
  TDXLDescriber engineDescriber;
  FRegistry.setDescriber(FDescriber ? FDescriber : &engineDescriber);
  struct Reset {
    TModelRegistry& registry;
    ~Reset() { registry.setDescriber(nullptr); }
  } reset{FRegistry};
  command();
}

void TMainForm::editDefaultSequence() {
  withLibraryDescriber([this] { FRegistry.EditDefaultEventOrdering(); });
}

void TMainForm::refreshModelIcons(bool refreshIndexes) {
  for (QMdiSubWindow* sub : FMdi->subWindowList())
    if (auto* form = qobject_cast<TSimForm*>(sub)) form->updateModelIcons(refreshIndexes);
}

// Checks every component of every simulation window, skipping null entries, and compares class
// names ignoring case; batch and other windows are never looked at.
bool TMainForm::libraryInUse(const std::string& compClass) const {
  for (QMdiSubWindow* sub : FMdi->subWindowList())
    if (auto* form = qobject_cast<TSimForm*>(sub)) {
      TArrDXLComp all;
      form->simulation().getAllComps(all);
      for (TDXLComponent* comp : all)
        if (comp && sameTextIgnoringCase(comp->CompClass(), compClass)) return true;
    }
  return false;
}

void TMainForm::viewModels() {
  QStringList names;
  // '&' marks a Qt mnemonic in a tab text, so it is stripped to give the palette's plain names.
  for (int i = 0; i < FPalette->count(); ++i) names << FPalette->tabText(i).remove('&');
  auto* window = new TVModRegistry(FRegistry);
  window->setAttribute(Qt::WA_DeleteOnClose);
  // The window's print hook takes a parent widget, which is dropped before FPrintDialog is called.
  if (FPrintDialog)
    window->setPrintDialog(
        [print = FPrintDialog](QPrinter& printer, QWidget*) { return print(printer); });
  FMdi->addSubWindow(window);
  window->init(names, std::max(0, FPalette->currentIndex()));
  window->show();
}

bool TMainForm::installModel(const QString& tabName, const QString& modelPath,
                             const QString& contextPath) {
  TfrmNewModel dialog(this);
  QStringList tabs;
  for (int i = 0; i < FPalette->count(); ++i) tabs << FPalette->tabText(i).remove('&');
  dialog.setDefaultPath(FModelSearchFolder);
  dialog.setTabName(tabName);
  dialog.init(tabs, modelPath, contextPath);
  if (!FDialogRunner(dialog)) return false;
  const std::string library = dialog.ModelFile().toStdString();
  const std::string context = dialog.ContextFile().toStdString();
  const std::string tab =
      dialog.TabName().isEmpty() ? tabName.toStdString() : dialog.TabName().toStdString();
  try {
    // When a .ctx file's root is a component element whose executable names a file other than the
    // chosen library, that attribute is set to the library and the file is rewritten. A read or
    // parse failure leaves the file alone.
    if (!context.empty() && QFileInfo(dialog.ContextFile()).suffix().toLower() == "ctx") {
      bool ok = false;
      const std::string ctxText = readFileText(dialog.ContextFile().toStdString(), &ok);
      TXMLParser doc(ctxText);
      if (ok && doc.parseOK() && TXMLParser::getNodeName(doc.rootNode()) == "component" &&
          !isSameFile(TXMLParser::getAttrValue(doc.rootNode(), "executable"), library)) {
        TXMLParser::setAttrValue(doc.rootNode(), "executable", library);
        std::ofstream(context, std::ios::binary | std::ios::trunc)
            << TXMLParser::getNodeCode(doc.documentNode());
      }
    }
    // The search folder for the next install changes only when the chosen library file exists.
    if (QFileInfo(dialog.ModelFile()).isFile())
      FModelSearchFolder = QFileInfo(dialog.ModelFile()).absolutePath();
    TDXLDescriber engineDescriber;
    TModelDescriber& describer = FDescriber ? *FDescriber : engineDescriber;
    std::unique_ptr<TModelComponent> proxy = describer.describe(library, context);
    // A library whose executable and context are already registered is refused, and the message
    // names the palette that holds it.
    if (TModelInfo* there =
            lookupModel(FRegistry.getAllModels(), proxy->Executable(), proxy->ContextFile())) {
      QApplication::beep();
      FMessage(QString::fromStdString(alreadyInstalledText(
          QFileInfo(dialog.ModelFile()).fileName().toStdString(), there->Palette)));
      return false;
    }
    TModelInfo info;
    info.Name = proxy->CompClass();
    info.Palette = tab;
    info.Path = proxy->Executable();
    info.Context = proxy->ContextFile();
    info.IconLoc = dialog.IconPath().toStdString();
    info.Version = proxy->Version();
    info.Author = proxy->Author();
    // A new library goes after those already on its palette.
    info.Index = static_cast<int32_t>(FRegistry.getAllModels(tab, false).size()) + 1;
    info.Date = standardFileAge(library);
    FRegistry.registerModel(info);
    // The library is registered before its events are ordered; a false result from the ordering
    // dialog removes it again.
    if (!FRegistry.EditEventOrdering(*proxy, tab)) {
      FRegistry.removeModel(tab, info.Name);
      return false;
    }
  } catch (const std::exception&) {
    QApplication::beep();
    FMessage(QString::fromStdString(cannotLoadModelText(library)));
    return false;
  }
  // After the rebuild, the tab whose plain name matches tab ignoring case is selected; the last
  // match wins, and 0 is used when no tab matches.
  buildPalettes();
  int at = 0;
  for (int i = 0; i < FPalette->count(); ++i)
    if (FPalette->tabText(i).remove('&').compare(QString::fromStdString(tab),
                                                 Qt::CaseInsensitive) == 0)
      at = i;
  FPalette->setCurrentIndex(at);
  return true;
}

}  // namespace vdn

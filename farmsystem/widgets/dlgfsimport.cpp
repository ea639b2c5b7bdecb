/*
 * Runs a modal dialog that lists one item type's objects from a library file and lets the user
 * pick one. The dialog owns the loaded library (FSourceLib) and a TSownfieldListBox that fills the
 * list widget and maps each row back to its object. init loads and lists, and OKBtnClick stores
 * the picked object in ChosenItem before accepting. TDialogFarmSystemChooser makes a fresh dialog
 * for each choice and keeps it afterwards, so the chosen object lives as long as the chooser or
 * until its next choice. importReportText turns an import report into plain text.
 */
#include "farmsystem/widgets/dlgfsimport.h"

#include "farmsystem/glibrary.h"
#include "farmsystem/widgets/fschooser.h"
#include "farmsystem/widgets/list_sown.h"

#include "core/widgets/helppages.h"
#include "core/widgets/waitcursor.h"
#include "farmsystem/gfarmsystem.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace vdn {

namespace {

// Registers the help page while this unit's statics are initialised; the constructor names the
// flag only so that it counts as used.
const bool helpRegistered = [] {
  return registerHelpTopic(applicationHelpFile(), TfrmItemImport::HELP_TOPIC,
                           "farmsystem-import.html");
}();

}  // namespace

// The library exists from construction, so sourceLibrary() is valid even if init is never called.
TfrmItemImport::TfrmItemImport(QWidget* parent)
    : QDialog(parent), FSourceLib(std::make_unique<TGLibrary>()) {
  (void)helpRegistered;
  // The widgets are placed by absolute coordinates rather than a layout, so the fixed size must
  // match them.
  setFixedSize(384, 183);
  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::Box);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(8, 8, 281, 161);
  auto* label = new QLabel("Choose the Farm System you want to import", this);
  label->move(24, 17);
  lbxItems = new QListWidget(this);
  lbxItems->setGeometry(24, 40, 249, 121);
  // Several rows may be selected, but OKBtnClick takes only the current row.
  lbxItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbxItems->setUniformItemSizes(true);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setGeometry(300, 8, 75, 25);
  OKBtn->setToolTip("Do the import");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setGeometry(300, 38, 75, 25);
  btnHelp = new QPushButton("Help", this);
  btnHelp->setGeometry(300, 70, 75, 25);
  btnHelp->setToolTip("Help");
  connect(OKBtn, &QPushButton::clicked, this, &TfrmItemImport::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, &TfrmItemImport::btnHelpClick);
  // A double-click accepts through the same handler as OK.
  connect(lbxItems, &QListWidget::itemDoubleClicked, this, &TfrmItemImport::OKBtnClick);
  // The wrapper is built on the list made above and does not own it.
  FItemList = std::make_unique<TSownfieldListBox>(lbxItems);
}

TfrmItemImport::~TfrmItemImport() = default;

void TfrmItemImport::init(const std::string& filename, int chosenItemType) {
  // Cleared so that calling init a second time cannot leave the choice from an earlier run.
  ChosenItem = nullptr;
  setWindowTitle(QString::fromStdString("Import " + itemTypeName(chosenItemType) + " component"));
  lbxItems->clear();
  {
    TWaitCursor wait;
    // A missing file is not an error: the list stays empty and the dialog still opens.
    if (QFileInfo::exists(QString::fromStdString(filename))) {
      FSourceLib->loadFromFile(filename);
      // With recurse set, matching objects at any depth of the library tree are listed.
      FItemList->loadListBox(*FSourceLib, chosenItemType, true);
    }
  }
  // Making the first row current lets OK pick it without a click.
  if (lbxItems->count() > 0) lbxItems->setCurrentRow(0);
}

void TfrmItemImport::OKBtnClick() {
  const int row = lbxItems->currentRow();
  // Being current is not enough: a current row that has been deselected (for example by
  // ctrl-click) leaves ChosenItem null, yet the dialog still accepts.
  if (row >= 0 && lbxItems->item(row)->isSelected()) ChosenItem = FItemList->listObject(row);
  accept();
}

void TfrmItemImport::btnHelpClick() { showHelpTopic(applicationHelpFile(), HELP_TOPIC); }

// Each call replaces FDialog, which destroys the previous dialog and its library, so a farm system
// chosen by an earlier call is gone after the next call.
bool TDialogFarmSystemChooser::choose(const std::string& filename, TGFarmSystem*& chosen,
                                      std::vector<std::string>& loadWarnings) {
  chosen = nullptr;
  FDialog = std::make_unique<TfrmItemImport>(FParent);
  // 13 is the farm-system item type, as the chooser's header states.
  FDialog->init(filename, 13);
  // The load warnings are copied out before exec, so the caller gets them even when the user
  // cancels.
  for (const TGLibrary::TLoadWarning& w : FDialog->sourceLibrary().loadWarnings())
    loadWarnings.push_back(w.objectPath + ": " + w.message);
  if (FDialog->exec() != QDialog::Accepted) return false;
  // The cast yields nullptr when nothing was selected or the object is not a TGFarmSystem, yet the
  // result is still true, so the caller must test chosen.
  chosen = dynamic_cast<TGFarmSystem*>(FDialog->ChosenItem);
  return true;
}

std::string importReportText(const TImportReport& report) {
  std::string text;
  auto section = [&](const char* title, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    // Only sections after the first start with a blank line. For example, warnings {"a"} with
    // notCarriedOver {"b"} give "Warnings:\n  a\n\nNot carried over:\n  b\n".
    text += std::string(text.empty() ? "" : "\n") + title + "\n";
    for (const std::string& l : lines) text += "  " + l + "\n";
  };
  section("Warnings:", report.warnings);
  std::vector<std::string> libs;
  // Each skipped library name becomes one sentence under its own heading.
  for (const std::string& l : report.skippedComponents)
    libs.push_back(l + " is not registered; its components were not made.");
  section("Component libraries:", libs);
  section("Not carried over:", report.notCarriedOver);
  return text;
}

}  // namespace vdn

// The Outputs page of the simulation window: which variables an output component records (the
// ticked rows of the outputs tree, with aggregation, decimal places and alias), how often, and
// where the outputs database lies. Everything goes back into the component's init values; a
// database password goes to the user's credentials file and the document keeps the mask.
#pragma once

#include "gui/credentials.h"
#include "gui/simoutputsrules.h"
#include "gui/simpage.h"

#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeView;

namespace vdn {

class TCWSimulation;
class TNVSession;
class TOutputsTabContainer;
class TVTFilterProxy;
class TVTTreeModel;

class TSimOutputsPage : public TSimPage {
  Q_OBJECT

 public:
  // `docFile` gives the document's file name ("" while unsaved).
  TSimOutputsPage(TCWSimulation& doc, TNVSession& session, std::function<QString()> docFile,
                  QWidget* parent = nullptr);
  ~TSimOutputsPage() override;

  void showComponent(TDXLComponent* comp) override;
  void storeToDocument() override;

  void showOutputComponent(TDXLComponent* comp);
  // Writes the page into the component; only when the user changed something on the page.
  void storeOutputSettings(TDXLComponent* comp);
  void storeOutputLocation(TDXLComponent* comp);
  // Defaults for a component just added to the document.
  void initOutputComponent(TDXLComponent* comp);
  // "Clear all output selections".
  void clearAllOutputSelections();
  // Lays out the Output location controls from the group's right edge.
  void layoutLocation();

  // Replaceable for tests: the store of passwords, the save dialog (start, filter, chosen
  // filter; returns the chosen file or "").
  void setCredentialStore(TCredentialStore store) { FStore = std::move(store); }
  void setPathChooser(std::function<QString(const QString&, const QString&, const QString&)> f) {
    FChooser = std::move(f);
  }

  TDXLComponent* shownComponent() const { return FComp; }
  bool pendingEdits() const { return FDirty; }

  // The controls, by their names.
  QLineEdit* findBox() const { return FFind; }
  QPushButton* clearButton() const { return FClear; }
  QCheckBox* showEmptyBox() const { return FShowEmpty; }
  QTreeView* outputsTree() const { return FView; }
  TVTTreeModel& outputsModel() const { return *FModel; }
  QPushButton* browseButton() const { return FBrowse; }
  QLineEdit* pathBox() const { return FPath; }
  QLineEdit* hostBox() const { return FHost; }
  QLineEdit* userBox() const { return FUser; }
  QLineEdit* passwordBox() const { return FPassword; }
  QLabel* hostLabel() const { return FHostLbl; }
  QLabel* userLabel() const { return FUserLbl; }
  QLabel* passwordLabel() const { return FPasswordLbl; }
  QSpinBox* intervalBox() const { return FInterval; }
  QComboBox* intervalUnitBox() const { return FUnit; }
  QGroupBox* locationGroup() const { return FLocation; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void edited();
  void dbFolderLabelChange();
  void sbDBFolderClick();
  bool inDocument(const TDXLComponent* comp) const;
  std::vector<TOutputEntry> tickedEntries();

  TCWSimulation& FDoc;
  TNVSession& FSession;
  std::function<QString()> FDocFile;
  TCredentialStore FStore;
  std::function<QString(const QString&, const QString&, const QString&)> FChooser;
  TDXLComponent* FComp = nullptr;
  bool FDirty = false;
  bool FFilling = false;

  std::unique_ptr<TVTTreeModel> FModel;
  std::unique_ptr<TOutputsTabContainer> FContainer;
  TVTFilterProxy* FProxy = nullptr;
  QLineEdit* FFind = nullptr;
  QPushButton* FClear = nullptr;
  QCheckBox* FShowEmpty = nullptr;
  QTreeView* FView = nullptr;
  QGroupBox* FLocation = nullptr;
  QPushButton* FBrowse = nullptr;
  QLineEdit* FPath = nullptr;
  QLabel* FHostLbl = nullptr;
  QLabel* FUserLbl = nullptr;
  QLabel* FPasswordLbl = nullptr;
  QLineEdit* FHost = nullptr;
  QLineEdit* FUser = nullptr;
  QLineEdit* FPassword = nullptr;
  QSpinBox* FInterval = nullptr;
  QComboBox* FUnit = nullptr;
};

}  // namespace vdn

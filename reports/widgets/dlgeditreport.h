// The "Report Designer" dialog: the section tree of a report plan, the selected section's
// settings and its variables grid, all on a working copy that reaches the plan only on OK.
// TGEdReport is the report plan a simulation document keeps; its edit opens the designer.
#pragma once

#include "core/modelreg.h"
#include "core/widgets/vtcontainer.h"
#include "farmsystem/greport.h"
#include "reports/editreportrules.h"
#include "reports/planedit.h"
#include "reports/sectioncodec.h"
#include "reports/vargrid.h"

#include <QColor>
#include <QDialog>
#include <QIcon>
#include <QList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace vdn {

class TDateEdit;
class TDXLComponent;
class TDXLSimulation;

// Where the designer keeps its size and the grid's column widths for the user ("report"
// section of the per-user settings). A width of 0 means none stored.
class TReportDlgSettings {
 public:
  virtual ~TReportDlgSettings() = default;
  virtual int getReportColWidth(int column) const = 0;
  virtual void setReportColWidth(int column, int width) = 0;
  virtual int ReportDlgWidth() const = 0;
  virtual void setReportDlgWidth(int v) = 0;
  virtual int ReportDlgHeight() const = 0;
  virtual void setReportDlgHeight(int v) = 0;
};

class TfrmReportCfg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int MIN_WIDTH = 713;
  static constexpr int MIN_HEIGHT = 605;

  using TAskHook = std::function<bool(const QString& question)>;
  using TErrorHook = std::function<void(const QString& message)>;
  // Opens the variable selection over names; true on OK with chosen filled.
  using TSelectVarsHook =
      std::function<bool(const std::vector<std::string>& names, std::vector<TChosenVar>& chosen)>;
  // The "SFObject" clipboard text.
  using TClipboardGet = std::function<std::string()>;
  using TClipboardSet = std::function<void(const std::string& text)>;

  explicit TfrmReportCfg(QWidget* parent = nullptr, TReportDlgSettings* settings = nullptr);
  ~TfrmReportCfg() override;

  // Loads the dialog from the plan; the plan itself changes only on OK.
  void init(TGReport& plan, bool useIteration);

  // The simulation whose outputs the selection dialog offers, and its icons.
  const TDXLSimulation* Simulation = nullptr;
  TDXLComponent* DbOutComp = nullptr;
  const TModelImageMap* ModPaths = nullptr;
  QList<QIcon> CompImages;
  // Reads the global properties a management component's rules declare.
  TVTOutputCompContainer::TManagerProperties ManagerProperties;

  void setAskHook(TAskHook h) { FAsk = std::move(h); }
  void setErrorHook(TErrorHook h) { FError = std::move(h); }
  void setSelectVarsHook(TSelectVarsHook h) { FSelectVars = std::move(h); }
  void setClipboard(TClipboardGet get, TClipboardSet set) {
    FClipGet = std::move(get);
    FClipSet = std::move(set);
  }
  // The colour chooser of the Colour cells' "Custom..." choice (an invalid colour: cancelled);
  // the standard colour dialog unless set.
  using TColourChooser = std::function<QColor(const QColor& initial)>;
  void setColourChooser(TColourChooser f) { FColourChooser = std::move(f); }
  const TColourChooser& colourChooser() const { return FColourChooser; }

  TPlanEditor& planEditor() { return *FEditor; }
  // The grid's data rows as texts.
  TVarRows gridRows() const;
  // Shows the popup's enabling for the selected node (as on opening the menu).
  void PopupMenu1Popup();
  QTreeWidgetItem* nodeOf(int sectID) const;
  void selectSection(int sectID);

  // The controls, a struct for each part of the dialog.
  struct TTreeControls {  // report name and description, the section tree
    QLineEdit* edReportName = nullptr;
    QLineEdit* edDescr = nullptr;
    QTreeWidget* tvSections = nullptr;
    QToolButton* sbtnUp = nullptr;
    QToolButton* sbtnDown = nullptr;
  } tree;
  struct TTreeMenu {  // the section tree's popup menu
    QMenu* PopupMenu1 = nullptr;
    QMenu* miAdd = nullptr;
    QMenu* miInsert = nullptr;
    QAction* Chart1 = nullptr;  // Add
    QAction* Table1 = nullptr;
    QAction* Text1 = nullptr;
    QAction* SummaryTable1 = nullptr;
    QAction* ForEachTreatment1 = nullptr;
    QAction* Chart2 = nullptr;  // Insert
    QAction* Table2 = nullptr;
    QAction* Text2 = nullptr;
    QAction* SummaryTable2 = nullptr;
    QAction* ForEachTreatment2 = nullptr;
    QAction* miPasteInsertFromClipboard = nullptr;
    QAction* Clone1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* Rename1 = nullptr;
    QAction* Cut1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
  } menu;
  struct THeadControls {  // caption, heading and sub heading
    QLabel* lblPanel = nullptr;
    QLabel* lblHeading = nullptr;
    QLineEdit* edSectionHead = nullptr;
    QLabel* lblSubHeading = nullptr;
    QLineEdit* edSectionDescr = nullptr;
  } head;
  struct TPeriodControls {  // transform, interval, period and percentiles
    QGroupBox* gbTransform = nullptr;
    QComboBox* cbxTransform = nullptr;
    QWidget* pnlPeriodType = nullptr;
    QButtonGroup* rgPeriodType = nullptr;
    QRadioButton* rbDates = nullptr;
    QRadioButton* rbOneEvent = nullptr;
    QRadioButton* rbTwoEvents = nullptr;
    QWidget* pnlDates = nullptr;
    TDateEdit* edtFromDM = nullptr;
    TDateEdit* edtToDM = nullptr;
    QToolButton* btnFromDMCal = nullptr;
    QToolButton* btnToDMCal = nullptr;
    QWidget* pnlEvent1 = nullptr;
    QLabel* lblEvent1 = nullptr;
    QLabel* lblAnd = nullptr;
    QComboBox* cbxEvents = nullptr;
    QSpinBox* deOffsetCount = nullptr;
    QComboBox* cbxOffsetInterval = nullptr;
    QComboBox* cbxDirection = nullptr;
    QWidget* pnlEvent2 = nullptr;
    QComboBox* cbxEventsEnd = nullptr;
    QSpinBox* deOffsetCountEnd = nullptr;
    QComboBox* cbxOffsetIntervalEnd = nullptr;
    QComboBox* cbxDirectionEnd = nullptr;
    QWidget* pnlInterval = nullptr;
    QSpinBox* edInterval = nullptr;
    QComboBox* cbxInterval = nullptr;
    QWidget* pnlPercentiles = nullptr;
    QDoubleSpinBox* edtPC[5] = {};
  } period;
  struct TKindPages {  // the settings of a chart or table, a summary table, a loop
    QStackedWidget* pcSettings = nullptr;  // empty, "Chart Table", "Summary", "Control"
    QCheckBox* cbxAggCaptions = nullptr;
    QCheckBox* cbxShowGrid = nullptr;
    QCheckBox* cbxShowVGrid = nullptr;
    QCheckBox* cbxZeroOrigin = nullptr;
    QComboBox* cbxChartWidth = nullptr;
    QCheckBox* cbxAllProviders = nullptr;
    QCheckBox* cbxMatchScaling = nullptr;
    QCheckBox* cbxTreatByCol = nullptr;
    QCheckBox* cbxSummRowUseKey = nullptr;
    QCheckBox* cbxSummAggCaptions = nullptr;
    QSpinBox* ieCols = nullptr;
  } pages;
  struct TVariablesPage {              // the variables grid and its buttons, the text page
    QStackedWidget* pcMain = nullptr;  // variables, memo, nothing
    QWidget* tsVariables = nullptr;
    QTableWidget* sgVariables = nullptr;
    QPushButton* btnSelectVars = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnRemove = nullptr;
    QToolButton* sbtnVarUp = nullptr;
    QToolButton* sbtnVarDown = nullptr;
    QToolButton* sbClone = nullptr;
    QToolButton* sbFunction = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
  } vars;
  struct TDialogButtons {
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
  } buttons;

  // The handlers, callable from tests as a click would.
  void btnOKClick();
  void addSection(TSectionType kind, bool insert);
  void Clone1Click();
  void btnDeleteClick();
  void Cut1Click();
  void Copy1Click();
  void Paste1Click();
  void miPasteInsertFromClipboardClick();
  void sbtnUpClick();
  void sbtnDownClick();
  void btnSelectVarsClick();
  void btnClearClick();
  void btnRemoveClick();
  void sbtnVarUpClick();
  void sbtnVarDownClick();
  void sbCloneClick();
  void sbFunctionClick();
  void cbxTransformChange();
  void rgPeriodTypeClick();
  void btnFromDMCalClick();
  void btnToDMCalClick();

 private:
  void buildControls();
  QLayout* buildTreeColumn();
  QLayout* buildHeadings();
  QWidget* buildPeriodGroup();
  QWidget* buildKindPages();
  QWidget* buildVariablesPages();
  QLayout* buildButtons();
  void connectControls();
  void buildMenu();
  void rebuildTree();
  void addNodes(QTreeWidgetItem* parentNode, int parentID);
  int sectionOf(const QTreeWidgetItem* node) const;
  void tvSectionsChange(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void tvSectionsEdited(QTreeWidgetItem* item, int column);
  bool saveSectionSettings(int sectID);
  void limitOffsetCount(QSpinBox* count, QComboBox* unit);
  void showError(const QString& message);
  void showSection(int sectID);
  void showTransformAndPeriod(TSectionType kind);
  void showLayout(const TSectionLayout& layout, const std::string& caption);
  TSectionControls readControls() const;
  void setPercentileFields(const TSectionControls& c);
  // Variables grid.
  void loadVariables(int sectID);
  void saveVariables(int sectID);
  void clearVariables();
  void setGridRows(const TVarRows& rows, int currentRow = 0, int currentCol = 1);
  void layoutVariableColumns(TSectionType kind);
  void updateVariableButtons();
  void storeColumnWidths(TSectionType kind);
  void pickDayMonth(TDateEdit* edit, int defaultDay, int defaultMonth);
  bool ask(const QString& question);
  std::string clipboardText() const;
  void setClipboardText(const std::string& text);

  TReportDlgSettings* FSettings;
  std::unique_ptr<TPlanEditor> FEditor;
  TSectionControls FShown;
  // The controls and rows as shown: a section left as it was is not written back.
  TSectionControls FShownRead;
  TVarRows FShownRows;
  TSectionType FShownKind = TSectionType::secChart;
  bool FUseIteration = true;
  bool FBuilding = false;
  TAskHook FAsk;
  TErrorHook FError;
  TSelectVarsHook FSelectVars;
  TColourChooser FColourChooser;
  TClipboardGet FClipGet;
  TClipboardSet FClipSet;
};

// A report plan that knows the simulation whose outputs it reports; edit opens the designer.
class TGEdReport : public TGReport {
 public:
  TGEdReport();

  void init(const TDXLSimulation* simulation, TDXLComponent* outputComp,
            const TModelImageMap* modPaths, const QList<QIcon>& compImages,
            TReportDlgSettings* settings = nullptr);
  void setManagerProperties(TVTOutputCompContainer::TManagerProperties reader) {
    FManagerProperties = std::move(reader);
  }
  // Runs the designer on this plan; true when it was closed with OK and the plan changed.
  bool edit() override;

  bool UseIteration = true;

 private:
  const TDXLSimulation* FSimulation = nullptr;
  TDXLComponent* FDbOutComp = nullptr;
  const TModelImageMap* FModPaths = nullptr;
  QList<QIcon> FCompImages;
  TReportDlgSettings* FSettings = nullptr;
  TVTOutputCompContainer::TManagerProperties FManagerProperties;
};

}  // namespace vdn

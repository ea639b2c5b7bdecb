// The Simulation Results window: the variables stored in the outputs databases of the open
// simulations (left), the variables chosen for the report (right), how they are summarised
// (below), and the Table and Chart commands that write an HTML report of them into a folder of
// the report's own and show it in the report browser.
#pragma once

#include "core/modelreg.h"
#include "core/stddate.h"
#include "reports/chosenvar.h"
#include "reports/defs.h"
#include "reports/resultsbuild.h"
#include "reports/widgets/resultslists.h"
#include "reports/widgets/resultsources.h"

#include <QColor>
#include <QMdiSubWindow>
#include <QTreeView>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QBoxLayout;
class QLayout;
class QCheckBox;
class QMimeData;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QWidget;

namespace vdn {

class TDataChart;
class TDateEdit;
class TDBOutInfo;
class TDXLComponent;
class TOutVar;
class TProviderSettings;
class TReportManager;
class TfrmBrowser;

class TDlgChart : public QMdiSubWindow {
  Q_OBJECT

 public:
  // Sources and settings are borrowed; settings may be null (nothing is remembered).
  TDlgChart(TResultSources& sources, TResultsSettings* settings, QWidget* parent = nullptr);
  ~TDlgChart() override;

  // Component key = palette icon index, as the main window's palette gives them.
  TModelImageMap ModelNames;
  // Icons of the components, appended after the window's own images (index 8 on).
  void appendComponentIcons(const QList<QIcon>& icons);

  // Fills the available tree; the number of simulations listed.
  int BuildOutputList();
  // Expands the first two levels of the available tree.
  void ExpandTree();

  // Opens a written report; by default a browser in the window's own MDI area (or on its own).
  using TBrowserOpener = std::function<TfrmBrowser*(const std::string& file,
                                                    const std::vector<std::string>& manifest)>;
  void setBrowserOpener(TBrowserOpener f) { FBrowserOpener = std::move(f); }
  // The calendar dialog: date, range start and end → the chosen date.
  using TCalendar = std::function<TPackedDate(TPackedDate, TPackedDate, TPackedDate)>;
  void setCalendar(TCalendar f) { FCalendar = std::move(f); }

  // Table and Chart; the browser opened (null when nothing was chosen or nothing written).
  TfrmBrowser* BitBtnTableClick();
  TfrmBrowser* BitBtnChartClick();
  // The report of the last Table or Chart: its manager (sections, providers) and folder.
  TReportManager* reporter() const { return FReporter.get(); }
  const std::string& reportFolder() const { return FReportFolder; }

  // The four calendar buttons: 0 from-date, 1 to-date, 2 from day-month, 3 to day-month.
  void CalButtClick(int which);
  // The transform list's choice (fromUser: nothing when it does not change).
  void cbxSummaryChange(int transform, bool fromUser = false);
  // Move the focused chosen entry up or down.
  void moveChosen(int delta);
  // Ticks a node of the available tree as a click would.
  void tickAvailable(TVTNode* node, bool on);
  // The mime data a drag of the node carries.
  QMimeData* dragData(TVTNode* node) const;

  // The window's parts, for the main window and tests.
  TVTTreeModel& availableTree() const { return *FAvailModel; }
  TVTTreeModel& chosenTree() const { return *FChosenModel; }
  QTreeView* availableView() const { return vtAvailTree; }
  TResultsChosenView* chosenView() const { return vtSelected; }
  QComboBox* summaryList() const { return cbxSummary; }
  QComboBox* intervalList() const { return cbxInterval; }
  QComboBox* styleList() const { return cbxStyle; }
  QSpinBox* intervalCount() const { return edtInterval; }
  QSpinBox* fromYear() const { return edtFromYear; }
  QSpinBox* toYear() const { return edtToYear; }
  TDateEdit* fromDMY() const { return edtFromDMY; }
  TDateEdit* toDMY() const { return edtToDMY; }
  TDateEdit* fromDM() const { return edtFromDM; }
  TDateEdit* toDM() const { return edttoDM; }
  QLineEdit* percentile(int i) const { return FPctileControls[static_cast<std::size_t>(i)]; }
  QCheckBox* coloursBox() const { return cbColours; }
  QCheckBox* allOnOneChart() const { return cbxAllVarsOneChart; }
  QPushButton* tableButton() const { return BitBtnTable; }
  QPushButton* chartButton() const { return BitBtnChart; }
  QWidget* yearsPanel() const { return FYearsPanel; }
  QWidget* percentilePanel() const { return FPctilePanel; }
  QWidget* fullDatePanel() const { return FFullDatePanel; }
  QWidget* dayMonthPanel() const { return FDayMonthPanel; }
  QWidget* intervalPanel() const { return FIntervalPanel; }
  TPackedDate outputStart() const { return FOutputStart; }
  TPackedDate outputEnd() const { return FOutputEnd; }
  TTransform currentSummary() const { return FCurrSummary; }
  // The chosen variables of a database node, as a section takes them.
  std::vector<TChosenVar> collectChosenVars(TVTNode* dbNode) const;
  // The report period's text, e.g. '<i>[1 Jan - 31 Dec, 1980 - 1999]</i>'.
  std::string periodText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  // The window's parts, top to bottom and left to right (dlgchartui.cpp).
  void buildControls();
  QWidget* buildAvailablePanel();
  QWidget* buildChosenPanel();
  QLayout* buildSummaryColumn();
  void buildPeriodPanels();
  QLayout* buildChartColumn();
  QLayout* buildButtonColumn();
  // The available tree (dlgchartavail.cpp).
  void addSimulation(const TResultSimulation& sim);
  void addDatabase(TDXLComponent& comp, int runID, const std::string& runDescr, TVTNode* below,
                   const TDXLSimulation& doc,
                   const std::function<std::string(const std::string&)>& databasePath);
  std::vector<TOutVar*> readVariables(TDBOutInfo& db, int runID);
  void addVariable(TVTNode* parent, TVTNode* dbNode, TOutVar* v, const std::string& name,
                   const std::unordered_map<int, std::vector<TOutVar*>>& children, int depth);
  // Remembered ticks, chosen entries and drags (dlgchart.cpp).
  void reselect();
  void availChecked(TVTNode* node);
  bool hasEntry(const TVTNode* node) const;
  void addEntry(TVTNode* node);
  void updateButtons();
  std::vector<std::string> tickedNames() const;
  TVTNode* nodeOfDrag(const QMimeData* data) const;
  bool acceptsDrop(const QMimeData* data) const;
  void dropNode(const QMimeData* data);

  // The report (dlgchartreport.cpp).
  TfrmBrowser* buildReport(bool chart);
  TfrmBrowser* showReport(const std::string& file, const std::vector<std::string>& manifest);
  void newResultsReport();
  int addDatabaseSections(bool chart, TVTNode* node);
  // db: the database whose own data range the heading names (null: the report period).
  TProviderSettings* addTable(const std::string& name, const std::string& heading,
                              const std::vector<TChosenVar>& vars, int providerID,
                              const TDBOutInfo* db);
  void addChartColumns(TDataChart& c, int providerID, const std::vector<TChosenVar>& vars,
                       const std::string& prefix);
  void applyChartSettings(TDataChart& c, int providerID, const TDBOutInfo* db);
  std::pair<TPackedDate, TPackedDate> headingPeriod(const TDBOutInfo* db) const;
  void applyPeriod(TProviderSettings& s) const;
  void applyProviderSettings(TProviderSettings& s) const;
  // The summary panel's values (dlgchartsummary.cpp).
  TResultsPeriod period() const;
  std::pair<TPackedDate, TPackedDate> periodDates() const;
  std::vector<std::string> percentileTexts() const;

  TResultSources& FSources;
  TResultsSettings* FSettings;
  std::unique_ptr<TReportManager> FReporter;
  std::vector<std::unique_ptr<TOutVar>> FOutVarsList;
  std::vector<std::unique_ptr<TDBOutInfo>> dbOutInfoList;
  std::unique_ptr<TVTTreeModel> FAvailModel;
  std::unique_ptr<TVTTreeModel> FChosenModel;
  std::unique_ptr<TResultsTreeContainer> availableTreeCtr;
  std::unique_ptr<TResultsChosenContainer> outputSelCtr;
  // The two lists as the chosen-list rules see them.
  std::unique_ptr<TResultsAvailVariables> FAvailVars;
  std::unique_ptr<TResultsChosenEntries> FChosenEntries;
  // The available node of each variable.
  std::map<const TOutVar*, TVTNode*> FNodeOfVar;
  TTransform FCurrSummary;
  TPackedDate FOutputStart;
  TPackedDate FOutputEnd;
  std::string FChartImagePath;
  std::string FReportFolder;
  std::set<std::string> FChartNames;
  std::string FDragToken;
  TBrowserOpener FBrowserOpener;
  TCalendar FCalendar;
  TDataChart* FOneChart = nullptr;
  int FListed = 0;
  int FMostDatabases = 0;
  // The simulation nodes of the list being built, with their documents' files.
  std::vector<std::pair<TVTNode*, std::string>> FSimFiles;
  // The first and last dates of each listed database's run.
  std::map<const TDBOutInfo*, std::pair<TPackedDate, TPackedDate>> FDataRange;

  QSplitter* FSplitter = nullptr;
  QTreeView* vtAvailTree = nullptr;
  TResultsChosenView* vtSelected = nullptr;
  QComboBox* cbxSummary = nullptr;
  TDateEdit *edtFromDMY = nullptr, *edtToDMY = nullptr, *edtFromDM = nullptr, *edttoDM = nullptr;
  QSpinBox *edtFromYear = nullptr, *edtToYear = nullptr, *edtInterval = nullptr;
  QComboBox* cbxInterval = nullptr;
  std::vector<QLineEdit*> FPctileControls;
  QComboBox* cbxStyle = nullptr;
  QCheckBox* cbColours = nullptr;
  QCheckBox* cbxAllVarsOneChart = nullptr;
  QPushButton* BitBtnTable = nullptr;
  QPushButton* BitBtnChart = nullptr;
  QWidget *FYearsPanel = nullptr, *FPctilePanel = nullptr, *FFullDatePanel = nullptr,
          *FDayMonthPanel = nullptr, *FIntervalPanel = nullptr;
  QBoxLayout* FPeriodLayout = nullptr;
};

}  // namespace vdn

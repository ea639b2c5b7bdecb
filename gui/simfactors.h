// The Analysis page of the simulation window and the factor tree. The factor tree lists the
// factor values of the component selected in the model tree and stands beside the Initialise
// and Manager Script pages while they show; the value selected in it is what those pages show
// and edit. The Analysis page (shown for the simulation itself) lists the report plans and
// every component with factor values, previews the selected plan, and keeps the window's
// "After processing open" box in step with the plans.
#pragma once

#include "gui/simpage.h"

#include <QPointer>
#include <QString>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QTabWidget;
class QTextBrowser;
class QTreeWidgetItem;

namespace vdn {

class TCWSimulation;
class TGReport;
class TVDComponent;
struct TNodeMenuState;
struct TReportPlanText;

// The factor value a tree node holds (not a component inside one), or nullptr.
TVDComponent* itemFactorValue(const QTreeWidgetItem* item);
// The report plan an analysis-tree node holds, or nullptr.
TReportPlanText* itemPlan(const QTreeWidgetItem* item);

class TSimFactorsPage : public TSimPage {
  Q_OBJECT

 public:
  // `modelTree` and `results` are the window's model tree and result box; either may be null.
  TSimFactorsPage(TCWSimulation& doc, QTreeWidget* modelTree, QComboBox* results,
                  QWidget* parent = nullptr);
  ~TSimFactorsPage() override;

  void showComponent(TDXLComponent* comp) override;
  void storeToDocument() override;

  // The plan editor (the report designer); true when the plan was changed. While none is set
  // the plans cannot be edited.
  void setPlanEditor(std::function<bool(TGReport&)> editor);
  // Shows a plan's report over the runs; "Show report" is disabled while none is set.
  void setReportShower(std::function<void(TGReport&, TDXLComponent* outputComp)> shower);
  // Sequences a component's subscribed events (true when changed); "Sequence" is disabled
  // while none is set.
  void setSequencer(std::function<bool(TDXLComponent&)> sequencer) {
    FSequencer = std::move(sequencer);
  }
  // The editors a factor value selected in the analysis tree is edited in: its init values,
  // or a management component's script. The page takes them; while none is set the value's
  // init text is shown read-only.
  void setValueEditors(TSimPage* initEditor, TSimPage* scriptEditor);
  TSimPage* shownValueEditor() const { return FShownEditor; }
  // Information and questions (Yes: true); message boxes unless set.
  void setMessage(std::function<void(const QString&)> f) { FMessage = std::move(f); }
  void setAsker(std::function<bool(const QString&)> f) { FAsker = std::move(f); }
  void setBeeper(std::function<void()> f) { FBeep = std::move(f); }

  QTreeWidget* factorTree() const { return FFactors; }
  QTreeWidget* analysisTree() const { return FAnalysis; }
  QTextBrowser* reportBrowser() const { return FBrowser; }
  QPlainTextEdit* valueView() const { return FValueView; }
  QMenu* factorMenu() const { return FFactorMenu; }
  QMenu* analysisMenu() const { return FAnalysisMenu; }
  bool factorTreeShown() const { return FFactorShown; }

  // -- the factor tree ----------------------------------------------------------------------
  // "Add Factor" (systemFactor false) and "Add System Factor" on a model-tree component.
  TVDComponent* addFactor(TDXLComponent* base, bool systemFactor);
  void showComponentFactors(TDXLComponent* comp);
  void showFactorTree(bool show);

  // -- commands on a factor-tree or analysis-tree node ---------------------------------------
  TVDComponent* cloneValue(QTreeWidgetItem* node);
  void deleteValue(QTreeWidgetItem* node);
  void resetValue(QTreeWidgetItem* node);
  bool initialiseValue(QTreeWidgetItem* node);
  bool sequenceValue(QTreeWidgetItem* node);
  // Ctrl+Up (up) and Ctrl+Down on a factor value.
  void moveValue(QTreeWidgetItem* node, bool up);
  // The node's text becomes the name of its value or plan; an empty or duplicate name is
  // refused (a beep, the old text back). False when refused.
  bool renameNode(QTreeWidgetItem* node, const QString& text);

  // -- the analysis tree and the plans -------------------------------------------------------
  void buildAnalysisTree();
  TReportPlanText* addPlan();
  TReportPlanText* clonePlan(QTreeWidgetItem* node);
  void deletePlan(QTreeWidgetItem* node);
  // Edits the plan through the plan editor; the plans' variables are then added to the first
  // output component's outputs. False when nothing was changed.
  bool editPlan(QTreeWidgetItem* node);
  void showReport(QTreeWidgetItem* node);
  void fillResultChoices();
  TDXLComponent* firstOutputComponent() const;

  // -- drops ---------------------------------------------------------------------------------
  // A plan (from this tree, or a report from the repository) dropped on the analysis root adds
  // a copy; dropped on a plan it overwrites that plan once the user agrees.
  bool dropPlan(const TGReport& source, QTreeWidgetItem* target);
  // A component of the factor value's class (from the model tree or the repository) dropped on
  // a factor value overwrites it once the user agrees; the value keeps its name and place.
  bool dropComponent(const TDXLComponent& source, QTreeWidgetItem* target);
  // The same with a component's text (a repository component item).
  bool dropComponentText(const std::string& text, QTreeWidgetItem* target);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Disabled (while a run uses the values), the factor tree beside the pages goes with us.
  void changeEvent(QEvent* event) override;

 signals:
  // The factors changed the way the document runs (one run or an analysis).
  void factorsChanged();

 private:
  struct TActions {
    QAction *init = nullptr, *sequence = nullptr, *reset = nullptr, *clone = nullptr,
            *del = nullptr, *rename = nullptr, *addReport = nullptr, *showReport = nullptr;
  };
  void buildWidgets();
  void connectTrees();
  // -- the menus (simfactormenus.cpp) ----------------------------------------------------------
  void buildMenus();
  void makeMenu(QTreeWidget* tree, QMenu*& menu, TActions& a);
  void wireMenu(QTreeWidget* tree, TActions& a);
  void addTreeShortcuts();
  static void applyMenuState(TActions& a, const TNodeMenuState& m);
  void updateFactorMenu();
  void updateAnalysisMenu();
  // -- the factor tree and the value shown -----------------------------------------------------
  void onModelNode(QTreeWidgetItem* node);
  void clearFactorTree();
  void selectFactorNode(QTreeWidgetItem* node);
  void showFactorValue(QTreeWidgetItem* node);
  void showValueInAnalysis(TDXLComponent* comp);
  void leaveFactorValue();
  QTreeWidgetItem* addFactorItem(QTreeWidget* tree, QTreeWidgetItem* parent, TDXLComponent* base,
                                 TVDComponent* value);
  QTreeWidgetItem* addHeaderNode(QTreeWidgetItem* root, const std::string& fqn);
  QTreeWidgetItem* componentNode(const std::string& fqn) const;
  QTreeWidgetItem* analysisNodeOf(const TVDComponent* value) const;
  QTreeWidgetItem* factorNodeOf(const TVDComponent* value) const;
  void removeValueNodes(TVDComponent* value);
  // -- the analysis tree and the plans (simfactorplans.cpp) ------------------------------------
  void onAnalysisNode(QTreeWidgetItem* node, QTreeWidgetItem* previous);
  void showReportPreview(QTreeWidgetItem* node);
  QTreeWidgetItem* addPlanNode(TReportPlanText* plan);
  // A plan just added to the document: its node (made current) and its result choice.
  void showNewPlan(TReportPlanText* plan);
  void mergePlanOutputs();
  // The result box's entries, and the rename of a plan's entry (the document's default report
  // follows when it was the chosen one).
  std::vector<std::string> resultItems() const;
  void renameResultEntry(const std::string& oldName, const std::string& newName);
  // -- renames (simfactorvalues.cpp, simfactorplans.cpp) ---------------------------------------
  void onItemEdited(QTreeWidget* tree, QTreeWidgetItem* item);
  bool renamePlanNode(QTreeWidgetItem* node, TReportPlanText& plan, const QString& text);
  bool renameValueNode(QTreeWidgetItem* node, const QString& text);
  void setNodeText(QTreeWidgetItem* node, const QString& text);
  void refuse(QTreeWidgetItem* node);
  // -- where the factor tree stands (simfactorplace.cpp) ---------------------------------------
  void placeFactorTree();
  bool FPlaced = false;
  void updateFactorTreeVisibility();
  QTabWidget* windowTabs() const;
  TSimPage* editingPage(const TDXLComponent* value) const;
  // What a drag from `source` (a tree of this window, or the repository's with `data`) would
  // drop on `target` of `onto`: a plan, a component, or neither.
  bool dropAccepted(QObject* source, const QMimeData* data, QTreeWidget* onto,
                    QTreeWidgetItem* target) const;

  TCWSimulation& FDoc;
  QTreeWidget* FModelTree = nullptr;
  QComboBox* FResults = nullptr;
  QPointer<QTreeWidget> FFactors;
  QTreeWidget* FAnalysis = nullptr;
  // The trees' viewports this page filters for drags.
  QPointer<QWidget> FFactorsViewport, FAnalysisViewport;
  QTextBrowser* FBrowser = nullptr;
  QPlainTextEdit* FValueView = nullptr;
  QWidget* FRight = nullptr;
  TSimPage* FInitEditor = nullptr;
  TSimPage* FScriptEditor = nullptr;
  TSimPage* FShownEditor = nullptr;
  void hideValueEditors();
  QMenu* FFactorMenu = nullptr;
  QMenu* FAnalysisMenu = nullptr;
  TActions FFactorActs, FAnalysisActs;
  TDXLComponent* FBase = nullptr;
  TDXLComponent* FShownValue = nullptr;
  bool FFactorShown = false;
  bool FEditing = false;
  int FFactorTreeWidth = 137;
  std::function<bool(TGReport&)> FPlanEditor;
  std::function<void(TGReport&, TDXLComponent*)> FReportShower;
  std::function<bool(TDXLComponent&)> FSequencer;
  std::function<void(const QString&)> FMessage;
  std::function<bool(const QString&)> FAsker;
  std::function<void()> FBeep;
};

}  // namespace vdn

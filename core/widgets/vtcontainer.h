// Trees of components, init values and output variables on Qt's model/view.
//
// Every node carries one TOutputVar record naming the node, giving its icon and pointing at the
// object the node stands for (never owned). A container fills one TVTTreeModel and gives it its
// meaning: the text of each column, which cells can be edited, and the check-box rules of the
// output trees (a parent follows its children, children follow a ticked parent). The rules live
// here and work without a view; a QTreeView shows the model, and TVTFilterProxy hides the nodes
// the filter hides.
#pragma once

#include "core/modelreg.h"
#include "core/vtcontainerrules.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vdn {

class TDXLComponent;
class TDXLSimulation;
class TTypedValue;
class TInitValue;
class TDBOutInfo;
class TOutVar;
class TVTContainer;
struct TVTNode;

// What a node stands for; a simulation or batch window is any QObject.
using TNodeData =
    std::variant<std::monostate, TDXLComponent*, TTypedValue*, QObject*, TDBOutInfo*, TOutVar*>;

struct TOutputVar {
  std::string ownerName;
  std::string varName;
  std::string alias;
  std::string aggreg;
  int decPlaces = 0;
  std::string units;
  int typeCode = 0;
  QColor colour = QColor(Qt::black);
  int ImageIndex = 0;
  int uniqueCode = 0;
  TVTNode* pOwnerDbNode = nullptr;
  TDXLComponent* pOwnerDbObject = nullptr;
  TNodeData pData;
};

enum class TCheckType { None, CheckBox, TriState };

struct TVTNode {
  TOutputVar rec;
  TVTNode* parent = nullptr;
  std::vector<std::unique_ptr<TVTNode>> children;
  TCheckType checkType = TCheckType::None;
  Qt::CheckState checkState = Qt::Unchecked;
  bool expanded = false;
  bool visible = true;
  bool hasChildrenFlag = false;
  bool initialised = false;

  int row() const;
  int childCount() const { return static_cast<int>(children.size()); }
  TVTNode* child(int i) const { return children[static_cast<std::size_t>(i)].get(); }
};

// The tree: nodes, columns and the image list (type icons first). Texts, edits and checks go
// to the container that fills it.
class TVTTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit TVTTreeModel(QObject* parent = nullptr);
  ~TVTTreeModel() override;

  void setContainer(TVTContainer* container) { FContainer = container; }
  TVTContainer* container() const { return FContainer; }
  void setColumns(const QStringList& headers);
  // Type icons are loaded on creation; component icons follow from index 8.
  QList<QIcon>& imageList() { return FImages; }

  TVTNode* root() const { return FRoot.get(); }
  // parent null: top level.
  TVTNode* addNode(TVTNode* parent, const std::string& name, int iconIndex);
  void deleteNode(TVTNode* node);
  void clear();
  TVTNode* nodeOf(const QModelIndex& index) const;
  QModelIndex indexOf(const TVTNode* node, int column = 0) const;
  // Repaints the node's row (and, with children, its sub-tree).
  void repaint(TVTNode* node, bool withChildren = false);
  void setExpanded(TVTNode* node, bool expanded);
  // The filter proxies follow these.
  void notifyVisibility();
  // Nodes in tree order (depth first, parents before children).
  void forEach(const std::function<void(TVTNode*)>& fn) const;
  // The node that follows (or precedes) node in tree order among the visible, expanded rows.
  TVTNode* nextVisible(TVTNode* node) const;
  TVTNode* previousVisible(TVTNode* node) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 signals:
  void expansionRequested(const QModelIndex& index, bool expanded);
  void visibilityChanged();

 private:
  std::unique_ptr<TVTNode> FRoot;
  QStringList FHeaders;
  QList<QIcon> FImages;
  TVTContainer* FContainer = nullptr;
};

// Shows only the nodes whose visible flag is set (ancestors of a visible node are visible too).
class TVTFilterProxy : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit TVTFilterProxy(TVTTreeModel* source, QObject* parent = nullptr);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Base container: node records, typed-value sub-trees, class tests, icon, filter.
class TVTContainer {
 public:
  explicit TVTContainer(TVTTreeModel& tree);
  virtual ~TVTContainer();

  TVTTreeModel& tree() const { return FTree; }

  TVTNode* addTreeNode(TVTNode* parent, const std::string& name, int iconIndex);
  // Adds value (and its elements or fields) below parent; null when value is null.
  virtual TVTNode* addTypedValueToVT(TVTNode* parent, TTypedValue* value, int varCode,
                                     TDXLComponent* outputComp, bool checkboxes);

  virtual TTypedValue* CompProperty(const TVTNode* node) const;
  virtual TDXLComponent* DXLComponent(const TVTNode* node) const;
  virtual bool isDXLComponent(const TVTNode* node) const;
  virtual bool isCompProperty(const TVTNode* node) const;
  virtual bool isTypedValue(const TVTNode* node) const;
  virtual TTypedValue* ToTypedValue(const TVTNode* node) const;
  bool isArray(const TVTNode* node) const;
  bool isRecord(const TVTNode* node) const;
  bool isScalar(const TVTNode* node) const;
  bool isDBOut(const TVTNode* node) const;
  // The icon of column 0; -1 for a node without a name.
  virtual int getImageIndex(const TVTNode* node, int column) const;

  void expandNode(TVTNode* node);
  void expandNode(const std::string& name);
  void MakeVisible(TVTNode* node, bool visible);
  // Keeps visible the nodes whose name contains text (ignoring case) and their ancestors.
  void setVisibleFilter(const std::string& text);

  // The model's hooks.
  virtual QString getText(const TVTNode* node, int column) const;
  virtual bool canEdit(const TVTNode* node, int column) const;
  virtual bool newText(TVTNode* node, int column, const QString& text);
  // A user click on a check box: the container's rules decide what follows.
  virtual void userCheck(TVTNode* node, Qt::CheckState state);

 protected:
  TVTTreeModel& FTree;
};

// The init-value tree of a component.
class TVTInitsContainer : public TVTContainer {
 public:
  using TConfirm = std::function<bool(const QString& question)>;
  using TErrorSink = std::function<void(const QString& message)>;

  explicit TVTInitsContainer(TVTTreeModel& tree);

  void setVisibility(const TInitVisibility& v) { FVisibility = v; }
  void setConfirm(TConfirm confirm) { FConfirm = std::move(confirm); }
  void setErrorSink(TErrorSink sink) { FErrorSink = std::move(sink); }

  void buildInitTree(TDXLComponent* component);
  bool makePropertyVisible(const std::string& name) const;
  // Asks, then deletes the array element the node stands for and renumbers the rest.
  bool deleteArrayItem(TVTNode* node);
  // Delete on an element, Space/Right expand, Left collapse; true when the key was used.
  bool keyDown(TVTNode* node, int key, Qt::KeyboardModifiers modifiers);

  QString getText(const TVTNode* node, int column) const override;
  bool canEdit(const TVTNode* node, int column) const override;
  bool newText(TVTNode* node, int column, const QString& text) override;

 private:
  TInitVisibility FVisibility;
  TConfirm FConfirm;
  TErrorSink FErrorSink;
};

// Base of the output trees: check boxes, full names, collecting chosen variables.
class TVTOutputsContainer : public TVTContainer {
 public:
  using TOutputVarList = std::vector<std::unique_ptr<TOutputVar>>;

  explicit TVTOutputsContainer(TVTTreeModel& tree);
  ~TVTOutputsContainer() override;

  static void clearOutputVarList(TOutputVarList& list) { list.clear(); }
  TVTNode* addSimulationToVT(TVTNode* parent, QObject* window, const std::string& name);
  QObject* SimForm(const TVTNode* node) const;

  void TickPrevSelectedVariables(TDXLComponent* outputComp, TVTNode* node);
  // Valid until the next collection.
  const TOutputVarList& getSelectedVariables(TVTNode* node);
  int NumberOfSelectedElements(const TVTNode* node) const;
  TTypedValue* findVarInOutputComponent(TDXLComponent* outputComp, const std::string& name) const;
  static int findOutputArrayItem(const TTypedValue* outputs, const std::string& name);
  TVTNode* getRootNode(TVTNode* node) const;
  int ReselectVariables(const std::vector<std::string>& names);
  int ReselectVariables(const TOutputVarList& list);
  virtual std::string FullName(const TVTNode* node, bool onlyUpToOutputComp) const;
  virtual void checking(TVTNode* node);
  virtual void checked(TVTNode* node);
  virtual void initNode(TVTNode* node);
  void updateParentCheckState(TVTNode* node);
  void setChildCheckStates(TVTNode* node, Qt::CheckState state);
  // Ticks the node, its descendants and updates and expands its ancestors.
  void tickNode(TVTNode* node);

  void userCheck(TVTNode* node, Qt::CheckState state) override;

 protected:
  TOutputVarList varList;

 private:
  void collect(TVTNode* node);
};

// The outputs tree of an output component.
class TVTOutputCompContainer : public TVTOutputsContainer {
 public:
  using TValueList = std::vector<std::unique_ptr<TTypedValue>>;
  // The global properties declared by a management component's rules.
  using TManagerProperties = std::function<TValueList(TDXLComponent& manager)>;
  using TWarningSink = std::function<void(const std::string& message)>;

  explicit TVTOutputCompContainer(TVTTreeModel& tree);

  void setManagerProperties(TManagerProperties reader) { FManagerReader = std::move(reader); }
  void setWarningSink(TWarningSink sink) { FWarn = std::move(sink); }

  TVTNode* addDXLCompToVT(TVTNode* parent, TDXLComponent* component,
                          const TModelImageMap* iconList);
  // The components of sim (each with its readable variables) below the output component's node.
  void addOutputsToVT(const TDXLSimulation& simulation, TDXLComponent* outputComp,
                      const TModelImageMap* iconList = nullptr);
  void addCompsToOutputTree(const TDXLSimulation& simulation,
                            const std::vector<TDXLComponent*>& components,
                            TDXLComponent* outputComp, TVTNode* parentNode,
                            const TModelImageMap* iconList);

  QString getText(const TVTNode* node, int column) const override;
  bool canEdit(const TVTNode* node, int column) const override;
  bool newText(TVTNode* node, int column, const QString& text) override;
  void checked(TVTNode* node) override;

 private:
  std::vector<TValueList> FManagerList;
  TManagerProperties FManagerReader;
  TWarningSink FWarn;
};

// One variable stored in an outputs database.
class TOutVar {
 public:
  TOutVar(TDBOutInfo* owner, std::string units, int typeCode, int decplaces, int parent, int index,
          int id, std::string name);
  const std::string& Name() const { return FName; }
  int ID() const { return FID; }
  int AttrIndex() const { return FAttrIndex; }
  int Parent() const { return FParent; }
  int Decplaces() const { return FDecplaces; }
  const std::string& Units() const { return FUnits; }
  int TypeCode() const { return FTypeCode; }
  TDBOutInfo* OwnerComp() const { return FOwnerComp; }
  const std::string& CompName() const { return FCompName; }
  const std::string& VarName() const { return FVarName; }
  const std::string& ShortName() const { return FShortName; }

 private:
  std::string FName;
  int FID, FAttrIndex, FParent, FDecplaces;
  std::string FUnits;
  int FTypeCode;
  TDBOutInfo* FOwnerComp;
  std::string FCompName, FVarName, FShortName;
};

// One outputs database as an output component describes it. The password is kept only to
// open the database: never shown, logged or copied into captions.
class TDBOutInfo {
 public:
  explicit TDBOutInfo(const TDXLComponent& outputComp);
  ~TDBOutInfo();
  const std::string& Name() const { return FCompName; }
  const std::string& DBName() const { return FDBName; }
  const std::string& Hostname() const { return FHostname; }
  const std::string& Username() const { return FUser; }
  const std::string& Password() const { return FPassword; }
  const std::string& Title() const { return FTitle; }
  const std::string& Kind() const { return FKind; }
  const TInitValue* Outputs() const { return FOutputs.get(); }
  int RunID() const { return FRunID; }
  void setRunID(int id) { FRunID = id; }
  const std::string& RunDescr() const { return FRunDescr; }
  void setRunDescr(const std::string& d) { FRunDescr = d; }

 private:
  std::string FCompName, FDBName, FHostname, FUser, FPassword, FTitle, FKind;
  std::unique_ptr<TInitValue> FOutputs;
  int FRunID = 1;
  std::string FRunDescr;
};

// The tree of variables stored in outputs databases.
class TVTChartOutputsContainer : public TVTOutputsContainer {
 public:
  explicit TVTChartOutputsContainer(TVTTreeModel& tree);

  TVTNode* addNodeToVT(TVTNode* parent, const std::string& name);
  TVTNode* addDBOutInfoToVT(TVTNode* parent, TDBOutInfo* info);
  TDBOutInfo* DBOutInfo(const TVTNode* node) const;
  bool isDBOutInfo(const TVTNode* node) const;
  TOutVar* OutVariable(const TVTNode* node) const;
  void GetNamesOfSelectedVariables(const TVTNode* node, std::vector<std::string>& names) const;
  std::string FullName(const TVTNode* node, bool onlyUpToOutputComp) const override;
  void initNode(TVTNode* node) override;
};

// The chosen variables of the results dialog: aggregation in column 2, colour in column 3.
class TVTSelectedOutputsContainer : public TVTOutputsContainer {
 public:
  using TVTOutputsContainer::TVTOutputsContainer;
  QString getText(const TVTNode* node, int column) const override;
  bool canEdit(const TVTNode* node, int column) const override;
  bool newText(TVTNode* node, int column, const QString& text) override;
};

// A setting of an output component ("dbname", "kind", ...): its property, its init value, or
// the value in its init data when the document was read without the library's description.
std::string outputSetting(const TDXLComponent& outputComp, const char* name);

}  // namespace vdn

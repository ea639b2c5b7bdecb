// The two lists of the Simulation Results window: the tree of variables available (its
// container and a model that lends nodes to drags) and the chosen list (its container, a model
// whose colour column shows a square and whose entries move, and the view that takes drops),
// with the two as the chosen-list rules read and change them.
#pragma once

#include "core/widgets/vtcontainer.h"
#include "reports/chartdlgrules.h"

#include <QTreeView>

#include <functional>
#include <string>
#include <utility>

class QMimeData;

namespace vdn {

// Icons after the type icons: simulations and runs, databases.
inline constexpr int kResultsSimIcon = 6;
inline constexpr int kResultsDbIcon = 7;
// What a drag of an available node carries.
inline constexpr const char* kResultsNodeMime = "application/x-verdane-results-node";

// The chosen list accepts nodes dragged from the available tree of its own window.
class TResultsChosenView : public QTreeView {
  Q_OBJECT
 public:
  explicit TResultsChosenView(QWidget* parent = nullptr);
  std::function<bool(const QMimeData*)> canDrop;
  std::function<void(const QMimeData*)> dropped;
  // Ends an edit in progress, keeping what was typed.
  void endEditing();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

// The available tree: the entry rules run on a tick before the tree's own check rules.
class TResultsTreeContainer : public TVTChartOutputsContainer {
 public:
  using TVTChartOutputsContainer::TVTChartOutputsContainer;
  std::function<void(TVTNode*)> onChecked;
  void userCheck(TVTNode* node, Qt::CheckState state) override;
};

// The chosen list: owner, variable, aggregation and colour, in that order.
class TResultsChosenContainer : public TVTSelectedOutputsContainer {
 public:
  using TVTSelectedOutputsContainer::TVTSelectedOutputsContainer;
  QString getText(const TVTNode* node, int column) const override;
  // An empty aggregation is stored as "None", the text the list shows for it.
  bool newText(TVTNode* node, int column, const QString& text) override;
  int getImageIndex(const TVTNode* node, int column) const override;
};

// The available tree's model lends its checkable nodes to drags.
class TResultsAvailModel : public TVTTreeModel {
 public:
  std::function<QMimeData*(TVTNode*)> dragData;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
};

// The chosen list's model: the colour column shows a square of the entry's colour, and
// entries move up and down.
class TResultsChosenModel : public TVTTreeModel {
 public:
  QVariant data(const QModelIndex& index, int role) const override;
  bool moveTop(int from, int to);
};

// The available tree as the chosen-list rules read it.
class TResultsAvailVariables : public TAvailableVariables {
 public:
  explicit TResultsAvailVariables(const TResultsTreeContainer& tree) : FTree(tree) {}
  // The tree's own node behind a rules' node.
  static TVTNode* node(TAvailNode n);
  TAvailNode parentOf(TAvailNode n) const override;
  int childCount(TAvailNode n) const override;
  TAvailNode childOf(TAvailNode n, int i) const override;
  const std::string* variableName(TAvailNode n) const override;
  int typeCode(TAvailNode n) const override;
  bool checkable(TAvailNode n) const override;
  bool ticked(TAvailNode n) const override;
  TAvailNode databaseOf(TAvailNode n) const override;

 private:
  const TResultsTreeContainer& FTree;
};

// The chosen list as the rules change it; a new entry is the window's to make.
class TResultsChosenEntries : public TChosenEntries {
 public:
  TResultsChosenEntries(TVTTreeModel& list, std::function<void(TVTNode*)> add)
      : FList(list), FAdd(std::move(add)) {}
  int count() const override;
  TAvailNode databaseOf(int entry) const override;
  const std::string& variableName(int entry) const override;
  void remove(int entry) override;
  void add(TAvailNode n) override;

 private:
  TVTTreeModel& FList;
  std::function<void(TVTNode*)> FAdd;
};

// A node's record of a stored variable of the database node's: type, id, decimal places, units.
void setVariableRec(TOutputVar& rec, TOutVar* v, TVTNode* dbNode);

// Colours between the rules' values and the list's.
QColor entryQColor(TColour c);
TColour entryColour(const QColor& c);

}  // namespace vdn

// The base of the value containers: it fills a TVTTreeModel with nodes for components and
// typed values, tells what a node stands for, picks its icon and keeps the filter.
#pragma once

#include "core/widgets/vttreemodel.h"

#include <QString>

#include <string>
#include <variant>

namespace vdn {

class TDXLComponent;
class TTypedValue;

// The object of type T a node stands for; null when it stands for something else.
template <class T>
T* nodeDataAs(const TVTNode* node) {
  if (!node) return nullptr;
  if (auto p = std::get_if<T*>(&node->rec.pData)) return *p;
  return nullptr;
}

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
  // Keeps visible the nodes whose name contains text (ignoring case) and their ancestors, and
  // expands those ancestors so that the matches show.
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

}  // namespace vdn

// The init-value tree of a component: one row a value, its cells from the rules; a typed
// value is checked and stored, an array element can be deleted.
#pragma once

#include "core/vtcontainerrules.h"
#include "core/widgets/vtcontainerbase.h"

#include <QString>

#include <functional>
#include <string>

namespace vdn {

class TDXLComponent;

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

}  // namespace vdn

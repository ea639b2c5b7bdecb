// Builders of the simulation window's plain component trees (QTreeWidget): the components of a
// simulation, with their variables or their events, and the trees of factor values. A component
// item holds its proxy (itemComponent); every item keeps its image index (itemImage) in the
// caller's image list, whose first eight icons are the type icons.
#pragma once

#include "core/modelreg.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace vdn {

class TDXLComponent;
class TDXLSimulation;
class TTypedValue;

TDXLComponent* itemComponent(const QTreeWidgetItem* item);
int itemImage(const QTreeWidgetItem* item);

class TTVCompCont {
 public:
  using TErrorBox = std::function<void(const QString& message)>;

  explicit TTVCompCont(QTreeWidget& tree);
  virtual ~TTVCompCont();

  // Icons for the image indices; empty entries show no icon.
  void setImages(const QList<QIcon>& images) { FImages = images; }
  // Where a failed build shows its message; a message box unless set.
  void setErrorBox(TErrorBox box) { FErrorBox = std::move(box); }

  // iconList maps a component key to its icon number ("system" for the simulation).
  virtual bool buildTreeView(const TDXLSimulation& simulation, const TModelImageMap& iconList,
                             int iconOffset);
  virtual void addChildModelsToTree(const TDXLSimulation& simulation, QTreeWidgetItem* parentNode,
                                    const TModelImageMap& iconList, TDXLComponent* parentComponent);
  virtual QTreeWidgetItem* addModelToTree(const TDXLSimulation& simulation,
                                          TDXLComponent* component, const TModelImageMap& iconList,
                                          QTreeWidgetItem* parentNode);

 protected:
  virtual void addComponentItems(const TDXLSimulation& simulation, TDXLComponent* component,
                                 QTreeWidgetItem* node);
  QTreeWidgetItem* addItem(QTreeWidgetItem* parent, const QString& text, int image);
  void setImage(QTreeWidgetItem* item, int image);

  int FCompIconOffset = 0;
  QTreeWidget& FTree;
  QList<QIcon> FImages;
  TErrorBox FErrorBox;
};

// Components with their variables (readable ones, or writeable ones).
class TTVCompVarsCont : public TTVCompCont {
 public:
  using TValueList = std::vector<std::unique_ptr<TTypedValue>>;
  using TManagerProperties = std::function<TValueList(TDXLComponent& manager)>;

  using TTVCompCont::TTVCompCont;
  bool ShowWriteableProp() const { return FShowWriteableProp; }
  void setShowWriteableProp(bool v) { FShowWriteableProp = v; }
  void setManagerProperties(TManagerProperties reader) { FManagerReader = std::move(reader); }

 protected:
  void addComponentItems(const TDXLSimulation& simulation, TDXLComponent* component,
                         QTreeWidgetItem* node) override;

 private:
  void addValueNode(QTreeWidgetItem* parent, const TTypedValue* value, const QString& name);
  bool FShowWriteableProp = false;
  TManagerProperties FManagerReader;
};

// Components with their subscribed (or published) events, events before child components.
class TTVCompEventCont : public TTVCompCont {
 public:
  using TTVCompCont::TTVCompCont;
  bool ShowPublishedEvents() const { return FShowPubEvents; }
  void setShowPublishedEvents(bool v) { FShowPubEvents = v; }
  bool buildTreeView(const TDXLSimulation& simulation, const TModelImageMap& iconList,
                     int iconOffset) override;

 protected:
  void addComponentItems(const TDXLSimulation& simulation, TDXLComponent* component,
                         QTreeWidgetItem* node) override;

 private:
  bool FShowPubEvents = false;
};

// Trees of factor values: each value's node holds the value's component.
class TTVCompFactorsCont : public TTVCompCont {
 public:
  // The factor values below a component (null: the top level) as the document keeps them.
  using TChildFactors = std::function<std::vector<TDXLComponent*>(TDXLComponent* parent)>;

  using TTVCompCont::TTVCompCont;
  void setChildFactors(TChildFactors f) { FChildFactors = std::move(f); }
  QTreeWidgetItem* addFactorNode(const TDXLSimulation& simulation, TDXLComponent* baseComponent,
                                 const TModelImageMap& iconList, QTreeWidgetItem* parentNode,
                                 TDXLComponent* factorValue);
  void addChildModelsToTree(const TDXLSimulation& simulation, QTreeWidgetItem* parentNode,
                            const TModelImageMap& iconList,
                            TDXLComponent* parentComponent) override;

 private:
  TChildFactors FChildFactors;
};

}  // namespace vdn

// The event-sequencing dialog: which sequenced events of the components (subscribed events
// without data) take part in the simulation's event sequence, and in which order.
//
// Two pages show the same TModelEvent records. "Sequence" groups the events by order value;
// an event is moved to another order by dragging it onto the group. "Components" lists the
// components with their events, a check box per event (include), an editable "Order" column
// and, with a default list, the registered "Default" order and a button that applies it.
// Each page is rebuilt from the records when it is shown, so edits on one appear on the other.
// The records change as the user edits; Cancel puts them back as they were.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>
#include <QTreeWidget>

#include "core/modelreg.h"
#include "core/widgets/editerror.h"

class QDialogButtonBox;
class QPushButton;
class QTabWidget;

namespace vdn {

class TSeqForm;

// The "Sequence" page's tree: events dragged onto an order group take that order.
class TSeqOrderTree : public QTreeWidget {
  Q_OBJECT

 public:
  TSeqOrderTree(TSeqForm* form, QWidget* parent);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool acceptsDrag(const QDropEvent* event) const;
  QTreeWidgetItem* draggedItem() const;
  TSeqForm* form_;
};

// The "Components" page's tree: only the "Order" cell of an event row is edited.
class TSeqCompTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TSeqCompTree(QWidget* parent);
  // Ends an edit in progress by taking its text.
  void commitOpenEditor();

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
};

class TSeqForm : public QDialog {
  Q_OBJECT

 public:
  // Row kinds of the components tree.
  enum TRowKind { rkRoot = 0, rkComponent = 1, rkEvent = 2 };
  enum TPage { pgSequence = 0, pgComponents = 1 };
  static constexpr int kHelpContext = 8448;

  explicit TSeqForm(QWidget* parent = nullptr);

  // Prepares the dialog; the caller then shows it modally. All lists and maps are borrowed
  // and must outlive the dialog. images (may be null) holds the icons that modPaths indexes.
  void editSequence(const QString& title, TModelList& modelList, const TModelImageMap* modPaths,
                    const QList<QIcon>* images, const TModelList* modelDefList);

  // A drop is allowed only of an event node onto an order group other than itself.
  bool canDropOn(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const;
  // Makes the event the first of the group and gives it the group's order.
  void dropOn(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
  // "Apply default orderings": every event with a known default takes it.
  void applyDefaults();

  // The event record behind a node of either tree; nullptr for roots, groups and components.
  static TModelEvent* eventOf(const QTreeWidgetItem* item);
  // The default order shown for an event row of the components tree; -1 when none.
  static int defaultOrderOf(const QTreeWidgetItem* item);

  // Replaces the message box that refuses an order that is not an integer.
  void setMessageHook(TMessageHook hook) { message_ = std::move(hook); }

  QTabWidget* pages() const { return pages_; }
  TSeqOrderTree* sequenceTree() const { return tvByOrder_; }
  TSeqCompTree* componentTree() const { return tvByComp_; }
  QPushButton* okButton() const { return okButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QPushButton* applyDefaultsButton() const { return applyButton_; }
  QPushButton* helpButton() const { return helpButton_; }

  void accept() override;
  void done(int result) override;

 private:
  friend class TSeqCompRow;

  void buildSequenceTree();
  void buildComponentTree();
  void addComponentRows(QTreeWidgetItem* row, const TModelInfo* parent);
  void pageChanged(int index);
  void refuseOrder(const QString& text);
  QIcon imageFor(const std::string& key) const;
  QIcon eventIcon(bool included, const QIcon& image) const;

  QTabWidget* pages_;
  TSeqOrderTree* tvByOrder_;
  TSeqCompTree* tvByComp_;
  QDialogButtonBox* buttons_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
  QPushButton* applyButton_;
  QPushButton* helpButton_;
  QTreeWidgetItem* seqRoot_ = nullptr;
  TMessageHook message_;
  bool refused_ = false;

  TModelList* initList_ = nullptr;
  const TModelList* defList_ = nullptr;
  const TModelImageMap* compNames_ = nullptr;
  const QList<QIcon>* images_ = nullptr;
  // include and order of every event as it was, for Cancel
  std::vector<std::pair<bool, int32_t>> saved_;
};

// The registry's sequence editor: shows the dialog modally over parent.
class TQtSequenceEditor : public TSequenceEditor {
 public:
  explicit TQtSequenceEditor(QWidget* parent = nullptr) : parent_(parent) {}
  // The palette's icons, indexed by the image map's values.
  void setImages(const QList<QIcon>& images) { images_ = images; }

  bool editSequence(const std::string& title, TModelList& models, const TModelImageMap* modPaths,
                    const TModelList* defaults) override;

 private:
  QWidget* parent_;
  QList<QIcon> images_;
};

}  // namespace vdn

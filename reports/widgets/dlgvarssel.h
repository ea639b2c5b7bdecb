// The "Variable selection" dialog: a tree of a simulation's components and their readable
// properties with check boxes, from which a report section's variables are ticked.
#pragma once

#include "core/modelreg.h"
#include "core/widgets/vtcontainer.h"

#include <QDialog>
#include <QIcon>
#include <QList>

#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QTreeView;

namespace vdn {

class TDXLSimulation;

// The text broken at spaces into lines of at most width characters (a longer word stays whole),
// the lines separated by a carriage return.
std::string wrapHintText(const std::string& text, std::size_t width = 45);

class TfrmVarsSelect : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmVarsSelect(QWidget* parent = nullptr);
  ~TfrmVarsSelect() override;

  // Fills the tree from the simulation (type icons first, then compImages from index 8) and
  // ticks the variables named in varNames.
  void init(const TDXLSimulation& simulation, const std::vector<std::string>& varNames,
            const QList<QIcon>& compImages = {}, const TModelImageMap* iconList = nullptr);

  // After OK: one record per chosen variable in tree order; empty otherwise.
  const TVTOutputsContainer::TOutputVarList& ChosenList() const { return FChosenList; }

  TVTTreeModel& treeModel() { return FModel; }
  TVTOutputCompContainer& container() { return *outputTreeCntr; }

  QTreeView* vtOutputs = nullptr;
  QLineEdit* edFindOutput = nullptr;
  QPushButton* btnClear = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void btnOKClick();
  void edFindOutputChange(const QString& text);
  void expandFromModel(const QModelIndex& sourceIndex, bool expanded);

  TVTTreeModel FModel;
  std::unique_ptr<TVTOutputCompContainer> outputTreeCntr;
  TVTFilterProxy* FProxy = nullptr;
  TVTOutputsContainer::TOutputVarList FChosenList;
};

}  // namespace vdn

/*
 * Builds the Simulation Results window and keeps its two lists in step: the available tree of
 * variables and the chosen list that a report is made from. FormCreate makes both tree models,
 * their containers and the rule adapters FAvailVars and FChosenEntries. It then builds the
 * controls and sets defaults and the remembered size. A tick in the available tree reaches
 * availChecked through the container's onChecked, and the chosen-list rules call addEntry to make
 * entries. reselect restores saved ticks after each listing and closeEvent saves them; drags carry
 * a node's full name tagged with this window's token.
 */
#include "reports/widgets/dlgchart.h"

#include "core/widgets/typeicons.h"
#include "core/widgets/vtcontainer.h"
#include "reports/chartdlgrules.h"
#include "reports/reportman.h"
#include "reports/resultstree.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSplitter>
#include <QStyle>

#include <algorithm>

namespace vdn {

TDlgChart::TDlgChart(TResultSources& sources, TResultsSettings* settings, QWidget* parent)
    : QMdiSubWindow(parent),
      FSources(sources),
      FSettings(settings),
      FCurrSummary(TTransform::simple),
      FOutputStart(noOutputStart()),
      FOutputEnd(noOutputEnd()) {
  FormCreate();
}

TDlgChart::~TDlgChart() {
  // Entries point at nodes and variables: the chosen list goes first.
  if (FChosenModel) FChosenModel->clear();
  // These clears run in the destructor's body, before any member is destroyed, so the nodes go
  // while the containers, variables and databases they point at still exist.
  if (FAvailModel) FAvailModel->clear();
}

void TDlgChart::FormCreate() {
  // The window is deleted once closed, so closeEvent is the last point at which ticks and size can
  // be saved.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(kResultsWindowTitle);
  setMinimumSize(kResultsMinWidth, kResultsMinHeight);
  // Joining a random 64-bit number with the window's address gives each window its own token.
  // dragData puts it in every drag and nodeOfDrag hands it to draggedName.
  FDragToken = std::to_string(QRandomGenerator::global()->generate64()) + "-" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this));
  auto avail = std::make_unique<TResultsAvailModel>();
  // The callback is set while the concrete type is at hand, because FAvailModel holds only the
  // base class.
  avail->dragData = [this](TVTNode* n) { return dragData(n); };
  FAvailModel = std::move(avail);
  FAvailModel->setColumns({"Variables"});
  FChosenModel = std::make_unique<TResultsChosenModel>();
  FChosenModel->setColumns({"Simulation", "Variable", "Aggregation", "colour"});
  // Both models get identical image lists, so an entry that copies an available node's ImageIndex
  // in addEntry shows the same icon in the chosen list.
  for (TVTTreeModel* m : {FAvailModel.get(), FChosenModel.get()}) {
    QList<QIcon>& images = m->imageList();
    loadTypeIcons(images);
    images[kResultsSimIcon] = style()->standardIcon(QStyle::SP_ComputerIcon);
    images[kResultsDbIcon] = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
  }
  availableTreeCtr = std::make_unique<TResultsTreeContainer>(*FAvailModel);
  availableTreeCtr->onChecked = [this](TVTNode* n) { availChecked(n); };
  FAvailModel->setContainer(availableTreeCtr.get());
  outputSelCtr = std::make_unique<TResultsChosenContainer>(*FChosenModel);
  FChosenModel->setContainer(outputSelCtr.get());
  FAvailVars = std::make_unique<TResultsAvailVariables>(*availableTreeCtr);
  // The chosen-list rules call back into addEntry whenever they need an entry made.
  FChosenEntries =
      std::make_unique<TResultsChosenEntries>(*FChosenModel, [this](TVTNode* n) { addEntry(n); });
  FReporter = std::make_unique<TReportManager>();
  buildControls();

  const TResultsFieldDefaults& d = resultsFieldDefaults();
  // At startup there are no percentiles, Table and Chart stay disabled until something is chosen,
  // and the one-chart box is hidden until BuildOutputList decides whether to offer it.
  for (QLineEdit* e : FPctileControls) e->clear();
  cbxAllVarsOneChart->hide();
  BitBtnTable->setEnabled(false);
  BitBtnChart->setEnabled(false);
  cbxAllVarsOneChart->setEnabled(false);
  cbxSummary->setCurrentIndex(0);
  cbxInterval->setCurrentText(QString::fromStdString(d.interval));
  cbxStyle->setCurrentText(QString::fromStdString(d.style));
  // Passing fromUser as false makes the simple transform's panels get set up even though the
  // choice has not changed.
  cbxSummaryChange(static_cast<int>(TTransform::simple), false);
  if (FSettings) {
    int w = 0, h = 0, tw = 0;
    FSettings->windowSize(w, h, tw);
    // The size is restored before the split, because restoredSplit measures the saved tree width
    // against the window's width after resizing.
    if (const auto size = restoredWindowSize(w, h)) resize(size->first, size->second);
    if (const auto split = restoredSplit(tw, width()))
      FSplitter->setSizes({split->first, split->second});
  }
  // Column 3 is the colour column, shown only while Colours is ticked.
  vtSelected->setColumnHidden(3, !cbColours->isChecked());
}

void TDlgChart::appendComponentIcons(const QList<QIcon>& icons) {
  for (TVTTreeModel* m : {FAvailModel.get(), FChosenModel.get()}) {
    QList<QIcon>& images = m->imageList();
    while (images.size() > COMPONENT_ICON_OFFSET) images.removeLast();
    images.append(icons);
  }
}

void TDlgChart::ExpandTree() {
  // Only the simulation nodes and their direct children are expanded; deeper levels stay closed.
  for (auto& top : FAvailModel->root()->children) {
    vtAvailTree->expand(FAvailModel->indexOf(top.get()));
    for (auto& c : top->children) vtAvailTree->expand(FAvailModel->indexOf(c.get()));
  }
}

// -- remembered ticks ----------------------------------------------------------------------------

void TDlgChart::reselect() {
  if (!FSettings) return;
  const std::vector<std::string> names = FSettings->selectedVariables();
  if (names.empty()) return;
  // Ticks are restored by name first. Then each wholly ticked node without an entry gets one, so
  // nodes already listed are not added twice.
  availableTreeCtr->ReselectVariables(names);
  FAvailModel->forEach([this](TVTNode* n) {
    if (wholeTick(*FAvailVars, n) && !hasEntry(n)) addEntry(n);
  });
  updateButtons();
}

std::vector<std::string> TDlgChart::tickedNames() const {
  std::vector<std::string> names;
  FAvailModel->forEach([&](TVTNode* n) {
    // Only wholly ticked nodes are saved, the same test reselect uses when it adds entries.
    if (wholeTick(*FAvailVars, n)) names.push_back(availableTreeCtr->FullName(n, false));
  });
  return names;
}

void TDlgChart::closeEvent(QCloseEvent* event) {
  // A window closed because nothing was listed keeps the remembered ticks as they were.
  if (FSettings && FListed > 0) {
    FSettings->saveSelectedVariables(tickedNames());
    // The splitter's first pane, the available tree, is saved as the tree width that FormCreate
    // restores.
    FSettings->saveWindowSize(width(), height(), FSplitter->sizes().value(0));
  }
  event->accept();
  QMdiSubWindow::closeEvent(event);
}

// -- chosen entries ------------------------------------------------------------------------------

void TDlgChart::tickAvailable(TVTNode* node, bool on) {
  // Nodes without a checkbox, such as database nodes, are ignored.
  if (!node || node->checkType == TCheckType::None) return;
  // The state goes through the model's setData with the check-state role instead of being written
  // to the node.
  FAvailModel->setData(FAvailModel->indexOf(node), on ? Qt::Checked : Qt::Unchecked,
                       Qt::CheckStateRole);
}

void TDlgChart::availChecked(TVTNode* node) {
  chosenTickChanged(*FAvailVars, *FChosenEntries, node);
  updateButtons();
}

bool TDlgChart::hasEntry(const TVTNode* node) const {
  return hasChosenEntry(*FAvailVars, *FChosenEntries, node);
}

void TDlgChart::addEntry(TVTNode* node) {
  TOutVar* v = availableTreeCtr->OutVariable(node);
  if (!v) return;
  TVTNode* dbNode = nullptr;
  // This finds the nearest database ancestor; a variable outside any database gets no entry.
  for (TVTNode* a = node->parent; a && !dbNode; a = a->parent)
    if (availableTreeCtr->isDBOutInfo(a)) dbNode = a;
  if (!dbNode) return;
  TVTNode* top = dbNode;
  while (top->parent && top->parent != FAvailModel->root()) top = top->parent;
  const TDBOutInfo* db = availableTreeCtr->DBOutInfo(dbNode);
  const std::string owner =
      chosenOwnerText(top->rec.varName, dbNode->parent != top && db, db ? db->RunDescr() : "");
  // The count is taken before the node is added, so the nth entry gets chosenEntryColour(n),
  // starting from 0.
  const int count = FChosenModel->root()->childCount();
  TVTNode* e = FChosenModel->addNode(nullptr, v->Name(), node->rec.ImageIndex);
  e->rec.ownerName = owner;
  e->rec.varName = v->Name();
  e->rec.aggreg = kNoAggregText;
  e->rec.colour = entryQColor(chosenEntryColour(count));
  setVariableRec(e->rec, v, dbNode);
  FChosenModel->repaint(e);
}

void TDlgChart::updateButtons() {
  const bool any = FChosenModel->root()->childCount() > 0;
  BitBtnTable->setEnabled(any);
  BitBtnChart->setEnabled(any);
}

void TDlgChart::moveChosen(int delta) {
  // Any edit in progress in the chosen list is ended before its row moves.
  vtSelected->endEditing();
  TVTNode* n = FChosenModel->nodeOf(vtSelected->currentIndex());
  if (!n) return;
  const int row = n->row();
  // FChosenModel is made as a TResultsChosenModel in FormCreate, which is what this cast relies
  // on.
  auto* model = static_cast<TResultsChosenModel*>(FChosenModel.get());
  // Focus follows the moved node, in column 1, only when moveTop reports a move.
  if (model->moveTop(row, row + delta)) vtSelected->setCurrentIndex(FChosenModel->indexOf(n, 1));
}

// -- drags from the available tree -------------------------------------------------------------

QMimeData* TDlgChart::dragData(TVTNode* node) const {
  if (!node || node->checkType == TCheckType::None) return nullptr;
  // The caller receives a newly allocated object holding the token and the node's full name.
  auto* m = new QMimeData;
  m->setData(kResultsNodeMime, QByteArray::fromStdString(
                                   dragText(FDragToken, availableTreeCtr->FullName(node, false))));
  return m;
}

TVTNode* TDlgChart::nodeOfDrag(const QMimeData* data) const {
  if (!data || !data->hasFormat(kResultsNodeMime)) return nullptr;
  const std::optional<std::string> dragged =
      draggedName(FDragToken, data->data(kResultsNodeMime).toStdString());
  // A drag whose text draggedName does not accept for this window's token names no node.
  if (!dragged) return nullptr;
  const std::string& name = *dragged;
  // The focused node when it is the one dragged, else the first of that name.
  TVTNode* focused = FAvailModel->nodeOf(vtAvailTree->currentIndex());
  if (focused && availableTreeCtr->FullName(focused, false) == name) return focused;
  TVTNode* found = nullptr;
  // Otherwise the first tickable node with the dragged full name is taken, in forEach order.
  FAvailModel->forEach([&](TVTNode* n) {
    if (!found && n->checkType != TCheckType::None && availableTreeCtr->FullName(n, false) == name)
      found = n;
  });
  return found;
}

bool TDlgChart::acceptsDrop(const QMimeData* data) const {
  TVTNode* n = nodeOfDrag(data);
  return n && n->checkType != TCheckType::None;
}

void TDlgChart::dropNode(const QMimeData* data) {
  TVTNode* n = nodeOfDrag(data);
  if (!n) return;
  // A node not yet ticked is ticked first; the entry is then added only when none exists, so it is
  // never listed twice.
  if (n->checkState != Qt::Checked) tickAvailable(n, true);
  if (!hasEntry(n)) addEntry(n);
  updateButtons();
}

}  // namespace vdn

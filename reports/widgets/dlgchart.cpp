#include "reports/widgets/dlgchart.h"

#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/initvalue.h"
#include "core/osinterface.h"
#include "core/widgets/calendardlg.h"
#include "core/widgets/dateedit.h"
#include "core/widgets/helppages.h"
#include "core/widgets/typeicons.h"
#include "core/widgets/vtcontainer.h"
#include "core/widgets/vteditors.h"
#include "core/xmlparser.h"
#include "reports/datachart.h"
#include "reports/datatable.h"
#include "reports/outputsdb.h"
#include "reports/pagefile.h"
#include "reports/provdb.h"
#include "reports/reportman.h"
#include "reports/resultsbuild.h"
#include "reports/resultspanel.h"
#include "reports/resultstree.h"
#include "reports/widgets/browser.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleValidator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <unordered_map>

namespace vdn {

namespace {

constexpr int kSimIcon = 6;     // simulations and runs
constexpr int kReportIcon = 7;  // databases
constexpr int kHelpContext = 8960;
const char* const kNodeMime = "application/x-verdane-results-node";

bool isStructured(const TOutVar* v) { return v && isStructuredType(v->TypeCode()); }

int iconOfType(int code) {
  switch (code) {
    case 1:
    case 2:
    case 3:
      return tiINT;
    case 5:
    case 6:
      return tiREAL;
    case 7:
    case 9:
    case 10:
    case 11:
      return tiSTRING;
    case 8:
      return tiLOGICAL;
    case 99:
      return tiARRAY;
    case 999:
      return tiRECORD;
    default:
      return kSimIcon;
  }
}

bool isAncestor(const TVTNode* a, const TVTNode* n) {
  for (const TVTNode* p = n ? n->parent : nullptr; p; p = p->parent)
    if (p == a) return true;
  return false;
}

std::string kindText(const TDXLComponent& comp) { return outputSetting(comp, "kind"); }

TColour toColour(const QColor& c) {
  return static_cast<TColour>(c.red()) | (static_cast<TColour>(c.green()) << 8) |
         (static_cast<TColour>(c.blue()) << 16);
}

// Series colours new entries start with.
const QColor kEntryColours[] = {Qt::red,        Qt::blue, Qt::darkGreen, Qt::magenta,
                                Qt::darkYellow, Qt::cyan, Qt::darkRed,   Qt::black};

}  // namespace

// The available tree: the entry rules run on a tick before the tree's own check rules.
class TResultsTreeContainer : public TVTChartOutputsContainer {
 public:
  using TVTChartOutputsContainer::TVTChartOutputsContainer;
  std::function<void(TVTNode*)> onChecked;
  void userCheck(TVTNode* node, Qt::CheckState state) override {
    if (!node) return;
    checking(node);
    node->checkState = state;
    FTree.repaint(node);
    if ((state == Qt::Checked || state == Qt::Unchecked) && onChecked) onChecked(node);
    checked(node);
  }
};

// The chosen list: owner, variable, aggregation and colour, in that order.
class TResultsChosenContainer : public TVTSelectedOutputsContainer {
 public:
  using TVTSelectedOutputsContainer::TVTSelectedOutputsContainer;
  QString getText(const TVTNode* node, int column) const override {
    if (!node) return {};
    switch (column) {
      case 0:
        return QString::fromStdString(node->rec.ownerName);
      case 1:
        return QString::fromStdString(node->rec.varName);
      case 2:
        return QString::fromStdString(node->rec.aggreg.empty() ? "None" : node->rec.aggreg);
      default:
        return {};
    }
  }
  // An empty aggregation is stored as "None", the text the list shows for it.
  bool newText(TVTNode* node, int column, const QString& text) override {
    if (!TVTSelectedOutputsContainer::newText(node, column, text)) return false;
    if (column == 2 && node->rec.aggreg.empty()) node->rec.aggreg = "None";
    return true;
  }
  int getImageIndex(const TVTNode* node, int column) const override {
    return column == 0 ? TVTSelectedOutputsContainer::getImageIndex(node, column) : -1;
  }
};

// The available tree's model lends its checkable nodes to drags.
class TResultsAvailModel : public TVTTreeModel {
 public:
  std::function<QMimeData*(TVTNode*)> dragData;
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = TVTTreeModel::flags(index);
    TVTNode* n = nodeOf(index);
    if (n && n->checkType != TCheckType::None) f |= Qt::ItemIsDragEnabled;
    return f;
  }
  QStringList mimeTypes() const override { return {kNodeMime}; }
  QMimeData* mimeData(const QModelIndexList& indexes) const override {
    if (indexes.isEmpty() || !dragData) return nullptr;
    return dragData(nodeOf(indexes.first()));
  }
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
};

// The chosen list's model: the colour column shows a square of the entry's colour, and
// entries move up and down.
class TResultsChosenModel : public TVTTreeModel {
 public:
  QVariant data(const QModelIndex& index, int role) const override {
    if (index.column() == 3) {
      TVTNode* n = nodeOf(index);
      if (n && role == Qt::DecorationRole) return n->rec.colour;
      if (role == Qt::DisplayRole) return QString();
    }
    return TVTTreeModel::data(index, role);
  }
  bool moveTop(int from, int to) {
    auto& kids = root()->children;
    const int n = static_cast<int>(kids.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return false;
    if (!beginMoveRows({}, from, from, {}, to > from ? to + 1 : to)) return false;
    auto item = std::move(kids[static_cast<std::size_t>(from)]);
    kids.erase(kids.begin() + from);
    kids.insert(kids.begin() + to, std::move(item));
    endMoveRows();
    return true;
  }
};

// -- the chosen view ---------------------------------------------------------------------------

TResultsChosenView::TResultsChosenView(QWidget* parent) : QTreeView(parent) {
  setDragDropMode(QAbstractItemView::DropOnly);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
}

void TResultsChosenView::dragEnterEvent(QDragEnterEvent* event) {
  if (canDrop && canDrop(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TResultsChosenView::dragMoveEvent(QDragMoveEvent* event) {
  if (canDrop && canDrop(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TResultsChosenView::dropEvent(QDropEvent* event) {
  if (!canDrop || !canDrop(event->mimeData())) {
    event->ignore();
    return;
  }
  if (dropped) dropped(event->mimeData());
  event->acceptProposedAction();
}

void TResultsChosenView::endEditing() {
  if (state() != QAbstractItemView::EditingState) return;
  QWidget* editor = QApplication::focusWidget();
  if (editor && viewport()->isAncestorOf(editor)) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

// -- the window ----------------------------------------------------------------------------------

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
  if (FAvailModel) FAvailModel->clear();
}

void TDlgChart::FormCreate() {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Simulation Results");
  setMinimumSize(580, 303);
  FDragToken = std::to_string(QRandomGenerator::global()->generate64()) + "-" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this));
  auto avail = std::make_unique<TResultsAvailModel>();
  avail->dragData = [this](TVTNode* n) { return dragData(n); };
  FAvailModel = std::move(avail);
  FAvailModel->setColumns({"Variables"});
  FChosenModel = std::make_unique<TResultsChosenModel>();
  FChosenModel->setColumns({"Simulation", "Variable", "Aggregation", "colour"});
  for (TVTTreeModel* m : {FAvailModel.get(), FChosenModel.get()}) {
    QList<QIcon>& images = m->imageList();
    loadTypeIcons(images);
    images[kSimIcon] = style()->standardIcon(QStyle::SP_ComputerIcon);
    images[kReportIcon] = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
  }
  availableTreeCtr = std::make_unique<TResultsTreeContainer>(*FAvailModel);
  availableTreeCtr->onChecked = [this](TVTNode* n) { availChecked(n); };
  FAvailModel->setContainer(availableTreeCtr.get());
  outputSelCtr = std::make_unique<TResultsChosenContainer>(*FChosenModel);
  FChosenModel->setContainer(outputSelCtr.get());
  FReporter = std::make_unique<TReportManager>();
  buildControls();

  for (QLineEdit* e : FPctileControls) e->clear();
  cbxAllVarsOneChart->hide();
  BitBtnTable->setEnabled(false);
  BitBtnChart->setEnabled(false);
  cbxAllVarsOneChart->setEnabled(false);
  cbxSummary->setCurrentIndex(0);
  cbxInterval->setCurrentText("Days");
  cbxStyle->setCurrentText("Line");
  cbxSummaryChange(static_cast<int>(TTransform::simple), false);
  if (FSettings) {
    int w = 0, h = 0, tw = 0;
    FSettings->windowSize(w, h, tw);
    if (w > 0 && h > 0) resize(std::max(w, 580), std::max(h, 303));
    if (tw > 0) FSplitter->setSizes({tw, std::max(100, width() - tw)});
  }
  vtSelected->setColumnHidden(3, !cbColours->isChecked());
}

void TDlgChart::buildControls() {
  auto* body = new QWidget;
  auto* outer = new QVBoxLayout(body);
  FSplitter = new QSplitter(Qt::Horizontal);
  outer->addWidget(FSplitter, 1);

  auto* left = new QWidget;
  auto* leftLay = new QVBoxLayout(left);
  leftLay->setContentsMargins(0, 0, 0, 0);
  leftLay->addWidget(new QLabel("Variables available for report"));
  vtAvailTree = new QTreeView;
  vtAvailTree->setObjectName("vtAvailTree");
  vtAvailTree->setModel(FAvailModel.get());
  vtAvailTree->setHeaderHidden(true);
  vtAvailTree->setDragEnabled(true);
  vtAvailTree->setDragDropMode(QAbstractItemView::DragOnly);
  leftLay->addWidget(vtAvailTree);
  FSplitter->addWidget(left);

  auto* right = new QWidget;
  auto* rightLay = new QVBoxLayout(right);
  rightLay->setContentsMargins(0, 0, 0, 0);
  rightLay->addWidget(new QLabel("Variables selected for report"));
  auto* listRow = new QHBoxLayout;
  vtSelected = new TResultsChosenView;
  vtSelected->setObjectName("vtSelected");
  vtSelected->setModel(FChosenModel.get());
  vtSelected->setRootIsDecorated(false);
  vtSelected->setColumnWidth(0, 100);
  vtSelected->setColumnWidth(1, 180);
  vtSelected->setColumnWidth(2, 70);
  vtSelected->setColumnWidth(3, 70);
  vtSelected->setItemDelegate(new TOutputCellEditDelegate(*FChosenModel, *vtSelected));
  vtSelected->setEditTriggers(QAbstractItemView::SelectedClicked |
                              QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  vtSelected->canDrop = [this](const QMimeData* d) { return acceptsDrop(d); };
  vtSelected->dropped = [this](const QMimeData* d) { dropNode(d); };
  listRow->addWidget(vtSelected, 1);
  auto* moves = new QVBoxLayout;
  auto* up = new QToolButton;
  up->setArrowType(Qt::UpArrow);
  up->setToolTip("Move variable up");
  auto* down = new QToolButton;
  down->setArrowType(Qt::DownArrow);
  down->setToolTip("Move variable down");
  connect(up, &QToolButton::clicked, this, [this] { moveChosen(-1); });
  connect(down, &QToolButton::clicked, this, [this] { moveChosen(1); });
  moves->addWidget(up);
  moves->addWidget(down);
  moves->addStretch(1);
  listRow->addLayout(moves);
  rightLay->addLayout(listRow, 1);
  FSplitter->addWidget(right);
  FSplitter->setSizes({240, 340});

  // The summary panel.
  auto* panel = new QHBoxLayout;
  outer->addLayout(panel);
  auto* summaryCol = new QVBoxLayout;
  cbxSummary = new QComboBox;
  cbxSummary->addItems({"Simple", "Long term average", "Average over years", "Percentiles",
                        "Data for period", "Data over period", "P.D.F. for period",
                        "C.D.F. for period", ""});
  connect(cbxSummary, &QComboBox::activated, this, [this](int i) { cbxSummaryChange(i, true); });
  summaryCol->addWidget(cbxSummary);
  FPeriodLayout = new QVBoxLayout;
  summaryCol->addLayout(FPeriodLayout);
  panel->addLayout(summaryCol);

  const auto calButton = [this](int which) {
    auto* b = new QToolButton;
    b->setText("...");
    b->setToolTip("Calendar");
    connect(b, &QToolButton::clicked, this, [this, which] { CalButtClick(which); });
    return b;
  };
  const auto dateEdit = [](TDateType type, TPackedDate d) {
    auto* e = new TDateEdit;
    // Any date of the data: the calendar limits the choice, not the field.
    e->SetRange(packDate(1, 1, 1000), packDate(31, 12, 9999));
    e->setDateType(type);
    e->setCurrDate(d);
    return e;
  };

  FFullDatePanel = new QWidget;
  {
    auto* l = new QHBoxLayout(FFullDatePanel);
    l->setContentsMargins(0, 0, 0, 0);
    edtFromDMY = dateEdit(dtDMY, packDate(1, 1, 1995));
    edtToDMY = dateEdit(dtDMY, packDate(31, 12, 1995));
    auto* from = new QLabel("&from");
    from->setBuddy(edtFromDMY);
    auto* to = new QLabel("&to");
    to->setBuddy(edtToDMY);
    l->addWidget(from);
    l->addWidget(edtFromDMY);
    l->addWidget(calButton(0));
    l->addWidget(to);
    l->addWidget(edtToDMY);
    l->addWidget(calButton(1));
  }
  FDayMonthPanel = new QWidget;
  {
    auto* l = new QHBoxLayout(FDayMonthPanel);
    l->setContentsMargins(0, 0, 0, 0);
    edtFromDM = dateEdit(dtDM, packDate(1, 1, 0));
    edttoDM = dateEdit(dtDM, packDate(31, 12, 0));
    l->addWidget(new QLabel("from"));
    l->addWidget(edtFromDM);
    l->addWidget(calButton(2));
    l->addWidget(new QLabel("to"));
    l->addWidget(edttoDM);
    l->addWidget(calButton(3));
  }
  FYearsPanel = new QWidget;
  {
    auto* l = new QHBoxLayout(FYearsPanel);
    l->setContentsMargins(0, 0, 0, 0);
    edtFromYear = new QSpinBox;
    edtToYear = new QSpinBox;
    for (QSpinBox* s : {edtFromYear, edtToYear}) s->setRange(1, 9999);
    edtFromYear->setValue(1980);
    edtToYear->setValue(1999);
    l->addWidget(new QLabel("Years"));
    l->addWidget(edtFromYear);
    l->addWidget(new QLabel("to"));
    l->addWidget(edtToYear);
  }
  FPctilePanel = new QWidget;
  {
    auto* l = new QHBoxLayout(FPctilePanel);
    l->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 5; ++i) {
      auto* e = new QLineEdit;
      auto* v = new QDoubleValidator(0, 100, 2, e);
      v->setNotation(QDoubleValidator::StandardNotation);
      v->setLocale(QLocale::c());
      e->setValidator(v);
      e->setMaximumWidth(50);
      FPctileControls.push_back(e);
      l->addWidget(e);
      l->addWidget(new QLabel("%"));
    }
  }
  FIntervalPanel = new QWidget;
  {
    auto* l = new QHBoxLayout(FIntervalPanel);
    l->setContentsMargins(0, 0, 0, 0);
    edtInterval = new QSpinBox;
    edtInterval->setRange(1, 9999);
    edtInterval->setValue(1);
    cbxInterval = new QComboBox;
    cbxInterval->addItems({"Days", "Months", "Years"});
    auto* label = new QLabel("Time &interval");
    label->setBuddy(edtInterval);
    l->addWidget(label);
    l->addWidget(edtInterval);
    l->addWidget(cbxInterval);
  }
  for (QWidget* w : {FFullDatePanel, FDayMonthPanel, FYearsPanel, FPctilePanel, FIntervalPanel})
    FPeriodLayout->addWidget(w);

  auto* chartCol = new QVBoxLayout;
  cbxStyle = new QComboBox;
  cbxStyle->addItems({"Line", "Bar", "Point", "Area"});
  cbColours = new QCheckBox("Choose custom series colours");
  connect(cbColours, &QCheckBox::toggled, this,
          [this](bool on) { vtSelected->setColumnHidden(3, !on); });
  cbxAllVarsOneChart = new QCheckBox("Show all series on one chart");
  chartCol->addWidget(cbxStyle);
  chartCol->addWidget(cbColours);
  chartCol->addWidget(cbxAllVarsOneChart);
  chartCol->addStretch(1);
  panel->addLayout(chartCol);

  auto* buttons = new QVBoxLayout;
  BitBtnTable = new QPushButton("Table");
  BitBtnTable->setToolTip("Tabulate chosen variables");
  BitBtnChart = new QPushButton("Chart");
  BitBtnChart->setToolTip("Chart chosen variables");
  auto* help = new QPushButton("Help");
  connect(BitBtnTable, &QPushButton::clicked, this, [this] { BitBtnTableClick(); });
  connect(BitBtnChart, &QPushButton::clicked, this, [this] { BitBtnChartClick(); });
  connect(help, &QPushButton::clicked, this, [] { showApplicationHelp(kHelpContext); });
  buttons->addWidget(BitBtnTable);
  buttons->addWidget(BitBtnChart);
  buttons->addWidget(help);
  buttons->addStretch(1);
  panel->addLayout(buttons);

  setWidget(body);
  resize(640, 420);
}

void TDlgChart::appendComponentIcons(const QList<QIcon>& icons) {
  for (TVTTreeModel* m : {FAvailModel.get(), FChosenModel.get()}) {
    QList<QIcon>& images = m->imageList();
    while (images.size() > COMPONENT_ICON_OFFSET) images.removeLast();
    images.append(icons);
  }
}

// -- the available tree --------------------------------------------------------------------------

int TDlgChart::BuildOutputList() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  FChosenModel->clear();
  FAvailModel->clear();
  FNodeOfVar.clear();
  FOutVarsList.clear();
  dbOutInfoList.clear();
  FMostDatabases = 0;
  // A database of many runs that cannot be read is said once, and not opened for each run.
  TDatabaseNotices notices;
  FListed = FSources.visitSimulations([this](const TResultSimulation& s) { addSimulation(s); });
  cbxAllVarsOneChart->setVisible(FListed > 1 || FMostDatabases > 1);
  cbxAllVarsOneChart->setEnabled(cbxAllVarsOneChart->isVisibleTo(this));
  reselect();
  return FListed;
}

void TDlgChart::ExpandTree() {
  for (auto& top : FAvailModel->root()->children) {
    vtAvailTree->expand(FAvailModel->indexOf(top.get()));
    for (auto& c : top->children) vtAvailTree->expand(FAvailModel->indexOf(c.get()));
  }
}

void TDlgChart::addSimulation(const TResultSimulation& sim) {
  if (!sim.document) return;
  const TDXLSimulation& doc = *sim.document;
  TArrDXLComp all;
  doc.getAllComps(all);
  std::vector<TDXLComponent*> outputs;
  for (TDXLComponent* c : all)
    if (isOutputComp(c)) outputs.push_back(c);
  if (outputs.empty()) return;
  TVTNode* simNode = availableTreeCtr->addTreeNode(nullptr, doc.Name(), kSimIcon);
  if (sim.window) simNode->rec.pData = sim.window;
  int databases = 0;
  if (sim.runs.empty()) {
    for (TDXLComponent* out : outputs) addDatabase(*out, 1, "", simNode, doc), ++databases;
  } else {
    for (const TResultRun& run : sim.runs) {
      TVTNode* runNode =
          availableTreeCtr->addTreeNode(simNode, runNodeText(run.valueNames), kSimIcon);
      if (sim.window) runNode->rec.pData = sim.window;
      for (TDXLComponent* out : outputs)
        addDatabase(*out, run.runID, run.descr, runNode, doc), ++databases;
    }
  }
  FMostDatabases = std::max(FMostDatabases, databases);
}

std::vector<TOutVar*> TDlgChart::readVariables(TDBOutInfo& info, int runID) {
  TDBOutInfo* db = &info;
  std::vector<TOutVar*> vars;
  // A database that cannot be read is listed without variables, saying why.
  try {
    TDBProvider provider(db->DBName(), db->Kind(), db->Hostname(), db->Username(),
                         FSources.databasePassword(db->Hostname(), db->DBName(), db->Password()));
    provider.setRunID(runID);
    provider.readRunInfo();
    if (provider.DBIsOk() && (provider.DataStartTime() != 0 || provider.DataEndTime() != 0)) {
      const TPackedDate first = dateTimeToPacked(provider.DataStartTime());
      const TPackedDate last = dateTimeToPacked(provider.DataEndTime());
      if (first < FOutputStart) {
        FOutputStart = first;
        edtFromDMY->setCurrDate(first);
      }
      if (last > FOutputEnd) {
        FOutputEnd = last;
        edtToDMY->setCurrDate(last);
      }
    }
    for (const TOutVarRec& r : provider.attributes()) {
      auto v = std::make_unique<TOutVar>(db, r.units, r.typeCode, r.decplaces,
                                         r.attrParent <= 0 ? -1 : r.attrParent, r.attrIndex,
                                         r.attrID == 0 ? -1 : r.attrID, r.attrName);
      vars.push_back(v.get());
      FOutVarsList.push_back(std::move(v));
    }
    provider.CloseQuery();
  } catch (const std::exception& e) {
    showMessage(e.what(), TMessageKind::Warning);
    vars.clear();
  }
  return vars;
}

void TDlgChart::addDatabase(TDXLComponent& comp, int runID, const std::string& runDescr,
                            TVTNode* below, const TDXLSimulation& doc) {
  auto made = std::make_unique<TDBOutInfo>(comp);
  TDBOutInfo* db = made.get();
  db->setRunID(runID);
  db->setRunDescr(runDescr);
  dbOutInfoList.push_back(std::move(made));

  std::vector<TOutVar*> vars;
  const bool read =
      isRemoteHost(db->Hostname()) || FSources.outputDBExists(db->DBName(), kindText(comp));
  if (read) vars = readVariables(*db, runID);

  TVTNode* dbNode = availableTreeCtr->addDBOutInfoToVT(below, db);
  dbNode->checkType = TCheckType::None;
  const TInitValue* outs = db->Outputs();
  if (!outs || outs->memberCount() < 1) return;

  std::unordered_map<int, std::vector<TOutVar*>> children;
  for (TOutVar* v : vars)
    if (v->Parent() != -1) children[v->Parent()].push_back(v);
  // Path nodes by their parent and name: one look-up each, however many variables.
  std::map<std::pair<TVTNode*, std::string>, TVTNode*> paths;
  for (TOutVar* v : vars) {
    if (v->Parent() != -1) continue;
    TVTNode* at = dbNode;
    std::string path;
    for (const std::string& part : componentPathParts(v->CompName())) {
      path += (path.empty() ? "" : ".") + part;
      auto key = std::make_pair(at, part);
      auto it = paths.find(key);
      if (it != paths.end()) {
        at = it->second;
        continue;
      }
      int icon = kSimIcon;
      if (TDXLComponent* c = doc.getCompByName(path)) {
        auto m = ModelNames.find(c->Key());
        if (m != ModelNames.end()) {
          bool ok = false;
          const int i = QString::fromStdString(m->second).toInt(&ok);
          if (ok && i >= 0) icon = i + COMPONENT_ICON_OFFSET;
        }
      }
      TVTNode* n = availableTreeCtr->addTreeNode(at, part, icon);
      n->rec.pOwnerDbNode = dbNode;
      paths.emplace(key, n);
      at = n;
    }
    addVariable(at, dbNode, v, v->VarName(), children, 0);
  }
}

void TDlgChart::addVariable(TVTNode* parent, TVTNode* dbNode, TOutVar* v, const std::string& name,
                            const std::unordered_map<int, std::vector<TOutVar*>>& children,
                            int depth) {
  // A damaged attribute table may name a loop of parents: it ends here.
  if (depth > 64) return;
  TVTNode* n = nullptr;
  for (auto& c : parent->children)
    if (c->rec.varName == name && availableTreeCtr->OutVariable(c.get())) n = c.get();
  if (!n) n = availableTreeCtr->addTreeNode(parent, name, iconOfType(v->TypeCode()));
  n->rec.typeCode = v->TypeCode();
  n->rec.uniqueCode = v->ID();
  n->rec.decPlaces = v->Decplaces();
  n->rec.units = v->Units();
  n->rec.pOwnerDbNode = dbNode;
  n->rec.pData = v;
  n->checkType = isStructured(v) ? TCheckType::TriState : TCheckType::CheckBox;
  FNodeOfVar[v] = n;
  if (v->ID() == -1) return;
  auto it = children.find(v->ID());
  if (it == children.end()) return;
  n->hasChildrenFlag = true;
  for (TOutVar* w : it->second)
    if (w != v) addVariable(n, dbNode, w, w->ShortName(), children, depth + 1);
}

void TDlgChart::reselect() {
  if (!FSettings) return;
  const std::vector<std::string> names = FSettings->selectedVariables();
  if (names.empty()) return;
  availableTreeCtr->ReselectVariables(names);
  FAvailModel->forEach([this](TVTNode* n) {
    if (n->checkState != Qt::Checked || !availableTreeCtr->OutVariable(n)) return;
    if (n->parent && n->parent->checkState == Qt::Checked &&
        availableTreeCtr->OutVariable(n->parent))
      return;
    if (!hasEntry(n)) addEntry(n);
  });
  updateButtons();
}

std::vector<std::string> TDlgChart::tickedNames() const {
  std::vector<std::string> names;
  FAvailModel->forEach([&](TVTNode* n) {
    if (n->checkState != Qt::Checked || !availableTreeCtr->OutVariable(n)) return;
    if (n->parent && n->parent->checkState == Qt::Checked &&
        availableTreeCtr->OutVariable(n->parent))
      return;
    names.push_back(availableTreeCtr->FullName(n, false));
  });
  return names;
}

// -- chosen entries ------------------------------------------------------------------------------

namespace {
bool allChildrenChecked(const TVTNode* p, const TVTNode* alsoChecked) {
  if (!p || p->children.empty()) return false;
  return std::all_of(p->children.begin(), p->children.end(), [&](const auto& c) {
    return c.get() == alsoChecked || c->checkState == Qt::Checked;
  });
}
}  // namespace

void TDlgChart::tickAvailable(TVTNode* node, bool on) {
  if (!node || node->checkType == TCheckType::None) return;
  FAvailModel->setData(FAvailModel->indexOf(node), on ? Qt::Checked : Qt::Unchecked,
                       Qt::CheckStateRole);
}

void TDlgChart::availChecked(TVTNode* node) {
  if (!availableTreeCtr->OutVariable(node)) return;
  if (node->checkState == Qt::Checked) {
    removeEntriesOf(node, true);
    // A parent whose children are now all ticked is chosen as a whole.
    TVTNode* top = node;
    while (top->parent && top->parent->checkType != TCheckType::None &&
           availableTreeCtr->OutVariable(top->parent) && allChildrenChecked(top->parent, top))
      top = top->parent;
    if (top != node) removeEntriesOf(top, true);
    if (!hasEntry(top)) addEntry(top);
  } else {
    TVTNode* whole = nullptr;
    for (TVTNode* a = node->parent; a && availableTreeCtr->OutVariable(a); a = a->parent)
      if (hasEntry(a)) whole = a;
    if (whole) {
      removeEntriesOf(whole, false);
      explode(whole, node);
    } else {
      removeEntriesOf(node, true);
    }
  }
  updateButtons();
}

void TDlgChart::explode(TVTNode* ancestor, TVTNode* node) {
  for (auto& c : ancestor->children) {
    TVTNode* child = c.get();
    if (child == node) continue;
    if (isAncestor(child, node))
      explode(child, node);
    else if (child->checkState == Qt::Checked)
      addEntry(child);
  }
}

void TDlgChart::removeEntriesOf(TVTNode* node, bool withDescendants) {
  std::set<std::string> names;
  const std::function<void(TVTNode*)> collect = [&](TVTNode* n) {
    if (TOutVar* v = availableTreeCtr->OutVariable(n)) names.insert(v->Name());
    if (withDescendants)
      for (auto& c : n->children) collect(c.get());
  };
  collect(node);
  auto& kids = FChosenModel->root()->children;
  for (int i = static_cast<int>(kids.size()) - 1; i >= 0; --i) {
    TVTNode* e = kids[static_cast<std::size_t>(i)].get();
    if (e->rec.pOwnerDbNode == node->rec.pOwnerDbNode && names.count(e->rec.varName))
      FChosenModel->deleteNode(e);
  }
}

bool TDlgChart::hasEntry(const TVTNode* node) const {
  const TOutVar* v = availableTreeCtr->OutVariable(node);
  if (!v) return false;
  for (const auto& e : FChosenModel->root()->children)
    if (e->rec.pOwnerDbNode == node->rec.pOwnerDbNode && e->rec.varName == v->Name()) return true;
  return false;
}

void TDlgChart::addEntry(TVTNode* node) {
  TOutVar* v = availableTreeCtr->OutVariable(node);
  if (!v) return;
  TVTNode* dbNode = nullptr;
  for (TVTNode* a = node->parent; a && !dbNode; a = a->parent)
    if (availableTreeCtr->isDBOutInfo(a)) dbNode = a;
  if (!dbNode) return;
  TVTNode* top = dbNode;
  while (top->parent && top->parent != FAvailModel->root()) top = top->parent;
  const TDBOutInfo* db = availableTreeCtr->DBOutInfo(dbNode);
  const std::string owner =
      chosenOwnerText(top->rec.varName, dbNode->parent != top && db, db ? db->RunDescr() : "");
  const int count = FChosenModel->root()->childCount();
  TVTNode* e = FChosenModel->addNode(nullptr, v->Name(), node->rec.ImageIndex);
  e->rec.ownerName = owner;
  e->rec.varName = v->Name();
  e->rec.aggreg = "None";
  e->rec.colour = kEntryColours[count % std::size(kEntryColours)];
  e->rec.decPlaces = v->Decplaces();
  e->rec.units = v->Units();
  e->rec.typeCode = v->TypeCode();
  e->rec.uniqueCode = v->ID();
  e->rec.pOwnerDbNode = dbNode;
  e->rec.pData = v;
  FChosenModel->repaint(e);
}

void TDlgChart::updateButtons() {
  const bool any = FChosenModel->root()->childCount() > 0;
  BitBtnTable->setEnabled(any);
  BitBtnChart->setEnabled(any);
}

void TDlgChart::moveChosen(int delta) {
  vtSelected->endEditing();
  TVTNode* n = FChosenModel->nodeOf(vtSelected->currentIndex());
  if (!n) return;
  const int row = n->row();
  auto* model = static_cast<TResultsChosenModel*>(FChosenModel.get());
  if (model->moveTop(row, row + delta)) vtSelected->setCurrentIndex(FChosenModel->indexOf(n, 1));
}

QMimeData* TDlgChart::dragData(TVTNode* node) const {
  if (!node || node->checkType == TCheckType::None) return nullptr;
  auto* m = new QMimeData;
  m->setData(kNodeMime, QByteArray::fromStdString(
                            dragText(FDragToken, availableTreeCtr->FullName(node, false))));
  return m;
}

TVTNode* TDlgChart::nodeOfDrag(const QMimeData* data) const {
  if (!data || !data->hasFormat(kNodeMime)) return nullptr;
  const std::optional<std::string> dragged =
      draggedName(FDragToken, data->data(kNodeMime).toStdString());
  if (!dragged) return nullptr;
  const std::string& name = *dragged;
  // The focused node when it is the one dragged, else the first of that name.
  TVTNode* focused = FAvailModel->nodeOf(vtAvailTree->currentIndex());
  if (focused && availableTreeCtr->FullName(focused, false) == name) return focused;
  TVTNode* found = nullptr;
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
  if (n->checkState != Qt::Checked) tickAvailable(n, true);
  if (!hasEntry(n)) addEntry(n);
  updateButtons();
}

void TDlgChart::closeEvent(QCloseEvent* event) {
  // A window closed because nothing was listed keeps the remembered ticks as they were.
  if (FSettings && FListed > 0) {
    FSettings->saveSelectedVariables(tickedNames());
    FSettings->saveWindowSize(width(), height(), FSplitter->sizes().value(0));
  }
  event->accept();
  QMdiSubWindow::closeEvent(event);
}

// -- the summary panel ---------------------------------------------------------------------------

void TDlgChart::cbxSummaryChange(int transform, bool fromUser) {
  if (transform < 0 || transform > static_cast<int>(TTransform::sd)) return;
  const auto t = static_cast<TTransform>(transform);
  if (fromUser && t == FCurrSummary) return;
  const TSummaryPanels panels = summaryPanels(t);
  cbxStyle->setEnabled(panels.style);
  cbColours->setEnabled(panels.style);
  FYearsPanel->setVisible(panels.years);
  FPctilePanel->setVisible(panels.percentiles);
  FFullDatePanel->setVisible(panels.fullDates);
  FDayMonthPanel->setVisible(panels.dayMonth);
  FIntervalPanel->setVisible(panels.interval);
  TResultsPeriod p = period();
  switch (carryPeriod(FCurrSummary, t, p)) {
    case TPeriodCarry::toDayMonth:
      edtFromDM->setCurrDate(p.fromDM);
      edttoDM->setCurrDate(p.toDM);
      if (panels.years) {
        edtFromYear->setValue(p.fromYear);
        edtToYear->setValue(p.toYear);
      }
      break;
    case TPeriodCarry::toFullDates:
      edtFromDMY->setCurrDate(p.fromDMY);
      edtToDMY->setCurrDate(p.toDMY);
      break;
    case TPeriodCarry::none:
      break;
  }
  FCurrSummary = t;
  if (cbxSummary->currentIndex() != transform) cbxSummary->setCurrentIndex(transform);
}

bool TDlgChart::outputRead() const {
  return !(FOutputStart == noOutputStart() && FOutputEnd == noOutputEnd());
}

TPackedDate TDlgChart::yearsStart() const { return packDate(1, 1, edtFromYear->value()); }
TPackedDate TDlgChart::yearsEnd() const { return packDate(31, 12, edtToYear->value()); }

void TDlgChart::CalButtClick(int which) {
  TDateEdit* edits[] = {edtFromDMY, edtToDMY, edtFromDM, edttoDM};
  if (which < 0 || which > 3) return;
  TDateEdit* e = edits[which];
  TPackedDate d = e->CurrDate();
  if (which >= 2) d = packDate(packedDay(d), packedMonth(d), 0);
  const TPackedDate s = outputRead() ? FOutputStart : yearsStart();
  const TPackedDate f = outputRead() ? FOutputEnd : yearsEnd();
  TPackedDate chosen;
  if (FCalendar) {
    chosen = FCalendar(d, s, f);
  } else {
    TCalendarDlg dlg(this);
    chosen = dlg.GetCalDate(d, s, f, true);
  }
  if (which >= 2) chosen = packDate(packedDay(chosen), packedMonth(chosen), 0);
  e->setCurrDate(chosen);
}

TResultsPeriod TDlgChart::period() const {
  TResultsPeriod p;
  p.fromDMY = edtFromDMY->CurrDate();
  p.toDMY = edtToDMY->CurrDate();
  p.fromDM = packDate(packedDay(edtFromDM->CurrDate()), packedMonth(edtFromDM->CurrDate()), 0);
  p.toDM = packDate(packedDay(edttoDM->CurrDate()), packedMonth(edttoDM->CurrDate()), 0);
  p.fromYear = edtFromYear->value();
  p.toYear = edtToYear->value();
  return p;
}

std::pair<TPackedDate, TPackedDate> TDlgChart::periodDates() const {
  return periodTimes(FCurrSummary, period(), FOutputStart, FOutputEnd);
}

std::string TDlgChart::periodText() const {
  const auto [s, e] = periodDates();
  return vdn::periodText(s, e);
}

// -- the report ----------------------------------------------------------------------------------

std::vector<TChosenVar> TDlgChart::collectChosenVars(TVTNode* dbNode) const {
  std::vector<TChosenVar> out;
  for (const auto& e : FChosenModel->root()->children) {
    if (e->rec.pOwnerDbNode != dbNode) continue;
    const TOutVar* v = availableTreeCtr->OutVariable(e.get());
    auto it = FNodeOfVar.find(v);
    if (!v || it == FNodeOfVar.end()) continue;
    const TAggreg a = aggregFromResultsText(e->rec.aggreg);
    const std::function<void(const TVTNode*)> leaves = [&](const TVTNode* n) {
      const TOutVar* w = availableTreeCtr->OutVariable(n);
      if (!w) return;
      if (isStructured(w)) {
        for (const auto& c : n->children) leaves(c.get());
        return;
      }
      TChosenVar c;
      c.name = w->Name();
      c.index = w->ID();
      c.decplaces = w->Decplaces();
      c.units = w->Units();
      c.typeCode = w->TypeCode();
      c.aggreg = a;
      c.sAggreg = e->rec.aggreg;
      c.colour = toColour(e->rec.colour);
      out.push_back(std::move(c));
    };
    leaves(it->second);
  }
  return out;
}

TfrmBrowser* TDlgChart::BitBtnTableClick() { return buildReport(false); }
TfrmBrowser* TDlgChart::BitBtnChartClick() { return buildReport(true); }

void TDlgChart::newResultsReport() {
  FReporter->removeProviders();
  FReporter->createNewReport("Verdane Report");
  FOneChart = nullptr;
  FChartNames.clear();
  FReportFolder = newResultsFolder();
  FChartImagePath = FReportFolder;
  TReportEngine& r = FReporter->Report();
  r.ReportFile = FReportFolder + resultsReportFileName(stampNow());
  r.FormattedTitle = "<h3 style=\"text-align: right;\">Verdane Report</h3>";
  r.StyleSheet = TOSInterface::AppendPathDelim(TOSInterface::getAppDir(nullptr)) + "voVO.css";
  r.InlineStyleSheet = false;
  r.UseHeaderRows = true;
}

TfrmBrowser* TDlgChart::buildReport(bool chart) {
  vtSelected->endEditing();
  if (FChosenModel->root()->childCount() == 0) return nullptr;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  std::string folder;
  TfrmBrowser* browser = nullptr;
  // A database locked by a running simulation gives no report, only the message naming it.
  TDatabaseNotices notices(true);
  try {
    newResultsReport();
    folder = FReportFolder;
    int sections = 0;
    const std::function<void(TVTNode*)> walk = [&](TVTNode* n) {
      if (n->childCount() > 0 && availableTreeCtr->isDBOutInfo(n->child(0))) {
        sections += addDatabaseSections(chart, n);
        return;
      }
      for (auto& c : n->children) walk(c.get());
    };
    for (auto& top : FAvailModel->root()->children) walk(top.get());
    if (!notices.inUseMessage().empty()) throw EReportError(notices.inUseMessage());
    if (sections > 0) {
      FReporter->Report().UseFrames = sections > 1;
      FReporter->executeReport();
      std::vector<std::string> manifest = FReporter->Report().Manifest();
      // The folder is the report's own: closing the browser removes it with the files.
      manifest.push_back(FReportFolder);
      browser = showReport(FReporter->Report().ReportFile, manifest);
    }
  } catch (const std::exception& e) {
    showMessage(e.what(), TMessageKind::Warning);
  }
  for (int i = 0; i < FReporter->providerCount(); ++i)
    if (auto* p = dynamic_cast<TDBProvider*>(FReporter->getProvider(i))) p->CloseQuery();
  if (!browser && !folder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  return browser;
}

TfrmBrowser* TDlgChart::showReport(const std::string& file,
                                   const std::vector<std::string>& manifest) {
  if (FBrowserOpener) return FBrowserOpener(file, manifest);
  auto* browser = new TfrmBrowser;
  if (QMdiArea* area = mdiArea()) area->addSubWindow(browser);
  browser->setAttribute(Qt::WA_DeleteOnClose);
  browser->init(file, "Results", manifest);
  browser->setWindowTitle("Verdane results");
  browser->show();
  return browser;
}

int TDlgChart::addDatabaseSections(bool chart, TVTNode* node) {
  int made = 0;
  TReportEngine& engine = FReporter->Report();
  for (auto& cp : node->children) {
    TVTNode* d = cp.get();
    const TDBOutInfo* db = availableTreeCtr->DBOutInfo(d);
    if (!db) continue;
    const std::vector<TChosenVar> vars = collectChosenVars(d);
    if (vars.empty()) continue;
    auto provider = std::make_unique<TDBProvider>(
        db->DBName(), db->Kind(), db->Hostname(), db->Username(),
        FSources.databasePassword(db->Hostname(), db->DBName(), db->Password()));
    provider->setRunID(db->RunID());
    const int p = FReporter->addProvider(std::move(provider), 0);
    const std::string name = db->Title().empty() ? db->Name() : db->Title();
    const std::string heading =
        db->RunDescr().empty() ? htmlEscape(name) : resultsHeading(name, db->RunDescr());
    const std::string sectionName = htmlEscape(name);
    TProviderSettings* s = nullptr;
    if (!chart) {
      s = addTable(sectionName, heading, vars, p);
      ++made;
    } else if (cbxAllVarsOneChart->isChecked()) {
      if (!FOneChart) {
        FOneChart = engine.addChartSection(sectionName, heading, "Chart for " + sectionName, true);
        ++made;
      }
      s = FOneChart->addProvider(p);
      applyPeriod(*s);
      addChartColumns(*FOneChart, p, vars,
                      name + (db->RunDescr().empty() ? "" : " " + db->RunDescr()) + ":");
      applyChartSettings(*FOneChart, p);
    } else {
      TDataChart* c =
          engine.addChartSection(sectionName, heading, "Chart for " + sectionName, true);
      s = c->addProvider(p);
      applyPeriod(*s);
      addChartColumns(*c, p, vars, "");
      applyChartSettings(*c, p);
      ++made;
    }
    if (s) applyProviderSettings(*s);
  }
  return made;
}

TProviderSettings* TDlgChart::addTable(const std::string& name, const std::string& heading,
                                       const std::vector<TChosenVar>& vars, int p) {
  using T = TTransform;
  TDataTable* t = FReporter->Report().addDataSection(name, heading, "using mdb", true);
  TProviderSettings* s = t->addProvider(p);
  applyPeriod(*s);
  const bool dist = FCurrSummary == T::pdf || FCurrSummary == T::cdf;
  t->addColumn(p, DATE_FIELD_INDEX, "Date", "Date", "", !dist, 0, TAggreg::none, 0);
  t->setUseUnitsRow(true);
  for (const TChosenVar& v : vars) {
    if (v.index <= 0) continue;
    const std::string title = tableColumnTitle(v.sAggreg, v.aggreg, v.name);
    // The description names the column under a transform that makes several of it.
    TFieldDescr* f = t->addColumn(p, v.index, v.name, title, title, true, 0, v.aggreg, 0);
    if (!f) continue;
    f->decplaces = v.decplaces;
    f->typeCode = v.typeCode;
    f->units = v.units;
  }
  t->FixedColumns = 1;
  const auto [start, end] = periodDates();
  const TSectionTexts texts = tableTexts(FCurrSummary, start, end, periodText());
  if (!texts.dateFormat.empty()) t->DateFormat = texts.dateFormat;
  t->setDescr(texts.descr);
  t->ShowHours = false;
  return s;
}

void TDlgChart::addChartColumns(TDataChart& c, int p, const std::vector<TChosenVar>& vars,
                                const std::string& prefix) {
  using T = TTransform;
  const bool dist = FCurrSummary == T::pdf || FCurrSummary == T::cdf;
  const bool yearly = FCurrSummary == T::datafor || FCurrSummary == T::dataover;
  c.addChartColumn(p, DATE_FIELD_INDEX, "Date", "Date", "", !dist, 0,
                   dist ? TSeriesStyle::bar : TSeriesStyle::line, TAggreg::none, 0);
  const TSeriesStyle style =
      yearly ? TSeriesStyle::bar : styleFromResultsText(cbxStyle->currentText().toStdString());
  for (const TChosenVar& v : vars) {
    if (v.index <= 0) continue;
    const std::string title = chartColumnTitle(prefix, v.sAggreg, v.aggreg, v.name);
    TFieldDescr* f =
        c.addChartColumn(p, v.index, v.name, title, title, true, 0, style, v.aggreg, 0);
    if (!f) continue;
    f->decplaces = v.decplaces;
    f->typeCode = v.typeCode;
    f->units = v.units;
    if (cbColours->isChecked()) f->seriesColour = v.colour;
  }
}

void TDlgChart::applyChartSettings(TDataChart& c, int p) {
  c.ChartPath = FChartImagePath;
  c.ChartTitle = "Chart " + std::to_string(p);
  c.ChartTitleVisible = false;
  c.ShowGridLines = false;
  c.ChartName = uniqueChartName(FChartImagePath, p, stampNow(), FChartNames);
  c.ChartHeight = 200;
  c.ChartWidth = 450;
  const auto [start, end] = periodDates();
  const TSectionTexts texts = chartTexts(FCurrSummary, start, end, periodText());
  if (!texts.dateFormat.empty()) c.DateFormat = texts.dateFormat;
  if (!texts.title.empty()) c.ChartTitle = texts.title;
  c.setDescr(texts.descr);
}

void TDlgChart::applyPeriod(TProviderSettings& s) const {
  const auto [start, end] = periodDates();
  s.startTime = packedToDateTime(start);
  s.endTime = packedToDateTime(end);
}

void TDlgChart::applyProviderSettings(TProviderSettings& s) const {
  using T = TTransform;
  s.dateTimeSequence = true;
  if (FCurrSummary == T::pctile) {
    TPercentileArray pc{};
    for (std::size_t i = 0; i < pc.size() && i < FPctileControls.size(); ++i) {
      bool ok = false;
      const double v = QLocale::c().toDouble(FPctileControls[i]->text().trimmed(), &ok);
      // The fields hold percentages; the transform takes fractions.
      pc[i] = ok && v > 0 && v <= 100 ? v / 100 : 0;
    }
    s.setPercentiles(pc);
  }
  if (yearlyTransform(FCurrSummary)) {
    s.interval = TInterval::years;
    s.intervalCount = 1;
  } else {
    s.interval = intervalFromResultsText(cbxInterval->currentText().toStdString());
    s.intervalCount = edtInterval->value();
  }
  s.transform = FCurrSummary;
}

}  // namespace vdn

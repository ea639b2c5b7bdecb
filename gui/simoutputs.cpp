/*
 * Edits an output component: a tree of variables to tick, with alias, aggregation and decimal
 * places per variable, plus the database location and the recording interval. showComponent stores
 * what was edited on the previous component, then fills the tree and controls from the new one's
 * init values, with FFilling set so the signals raised while filling do not mark the page dirty.
 * FDirty gates storeOutputSettings, which writes the location and the ticked list back and keeps
 * stored entries the tree did not show. The container subclass sends cell edits and tick changes
 * to edited(); the proxy adds the column-0 tooltip and centres column 2.
 */
#include "gui/simoutputs.h"

#include "core/compdescr.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "core/widgets/vtcontainer.h"
#include "core/widgets/vteditors.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/simrun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>

#include <set>

namespace vdn {

namespace {

// The unit from intervalunit is chosen only on an exact text match in this list; otherwise the
// combo keeps its current unit.
const QStringList kUnits = {"second", "minute", "hour", "day", "month", "year"};
// The full filter list of the save dialog; one of the two single filters is preselected, depending
// on whether the current path is a Firebird path.
const QString kFilter = "MS Access Files (*.mdb);;Firebird database (*.fdb)";
const QString kAccessFilter = "MS Access Files (*.mdb)";
const QString kFirebirdFilter = "Firebird database (*.fdb)";

// Wrapped at blanks so that no line is much longer than width.
QString wrapped(const std::string& text, int width) {
  QString out, line;
  for (const QString& word : QString::fromStdString(text).split(' ', Qt::SkipEmptyParts)) {
    // A break happens only when the line already holds text, so an over-long word stands alone; "a
    // bb ccc" at width 4 gives "a bb" and then "ccc".
    if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
      out += (out.isEmpty() ? "" : "\n") + line;
      line.clear();
    }
    line += (line.isEmpty() ? "" : " ") + word;
  }
  if (!line.isEmpty()) out += (out.isEmpty() ? "" : "\n") + line;
  return out;
}

bool isScalarText(const TTypedValue* v) {
  return v && v->isScalar() && (v->baseType() == btyString || v->baseType() == btyWString);
}

// The hint of the "Simulation" column: the property's description.
class TOutputsProxy : public TVTFilterProxy {
 public:
  TOutputsProxy(TVTTreeModel* source, QObject* parent) : TVTFilterProxy(source, parent) {}
  QVariant data(const QModelIndex& index, int role) const override {
    // Column 0 always answers the tooltip role itself, with an empty value when there is no
    // description, so it never falls through to the source model's tooltip.
    if (role == Qt::ToolTipRole && index.column() == 0) {
      auto* model = static_cast<TVTTreeModel*>(sourceModel());
      const TVTNode* n = model->nodeOf(mapToSource(index));
      if (n && model->container()) {
        if (auto* p = dynamic_cast<TCompProperty*>(model->container()->CompProperty(n));
            p && !p->sDescr.empty())
          return wrapped(p->sDescr, 45);
      }
      return {};
    }
    if (role == Qt::TextAlignmentRole && index.column() == 2) return int(Qt::AlignCenter);
    return TVTFilterProxy::data(index, role);
  }
};

}  // namespace

// The outputs tree's rules as this page has them: which cells take text and what it means.
class TOutputsTabContainer : public TVTOutputCompContainer {
 public:
  TOutputsTabContainer(TVTTreeModel& tree, std::function<void()> edited)
      : TVTOutputCompContainer(tree), FEdited(std::move(edited)) {}

  bool canEdit(const TVTNode* node, int column) const override {
    // Only ticked nodes are editable. underTicked also needs a ticked parent that is itself a
    // typed value, and outputCellEditable makes the final choice per column.
    if (!node || node->checkState != Qt::Checked) return false;
    const TTypedValue* v = ToTypedValue(node);
    const bool underTicked =
        node->parent && node->parent->checkState == Qt::Checked && isTypedValue(node->parent);
    return outputCellEditable(column, v != nullptr, isScalarText(v), underTicked);
  }

  bool newText(TVTNode* node, int column, const QString& text) override {
    if (!canEdit(node, column)) return false;
    switch (column) {
      // Column 1 is the aggregation and column 2 the decimal places read from the text; any other
      // editable column sets the alias. A refused edit returns false and does not call FEdited.
      case 1:
        node->rec.aggreg = text.toStdString();
        break;
      case 2:
        node->rec.decPlaces = decPlacesFromText(text.toStdString());
        break;
      default:
        node->rec.alias = text.toStdString();
    }
    if (FEdited) FEdited();
    return true;
  }

  void userCheck(TVTNode* node, Qt::CheckState state) override {
    // The base class applies the tick first; the page is then marked edited.
    TVTOutputCompContainer::userCheck(node, state);
    if (FEdited) FEdited();
  }

 private:
  std::function<void()> FEdited;
};

TSimOutputsPage::TSimOutputsPage(TCWSimulation& doc, TNVSession& session,
                                 std::function<QString()> docFile, QWidget* parent)
    : TSimPage(parent),
      FDoc(doc),
      FSession(session),
      FDocFile(std::move(docFile)),
      FStore(TCredentialStore::forUser()) {
  // The password is set before buildControls, so the password box starts with it.
  setProgramDatabasePassword(FSession.DefaultDBPassword());
  // The default chooser is a save dialog; chosen is passed as the preselected filter.
  FChooser = [this](const QString& start, const QString& filter, const QString& chosen) {
    QString selected = chosen;
    return QFileDialog::getSaveFileName(this, "Output location", start, filter, &selected);
  };
  buildControls();
}

TSimOutputsPage::~TSimOutputsPage() = default;

void TSimOutputsPage::buildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* search = new QHBoxLayout;
  search->addWidget(new QLabel("Look for:"));
  FFind = new QLineEdit;
  FFind->setObjectName("edFindOutput");
  search->addWidget(FFind, 1);
  FClear = new QPushButton("Clear");
  FClear->setObjectName("btnClear");
  FClear->setEnabled(false);
  search->addWidget(FClear);
  // Components with nothing to record are left out unless the user wants them.
  FShowEmpty = new QCheckBox("Show empty branches");
  FShowEmpty->setObjectName("cbShowEmptyBranches");
  FShowEmpty->setChecked(FSession.ShowEmptyBranches());
  search->addWidget(FShowEmpty);
  layout->addLayout(search);

  FModel = std::make_unique<TVTTreeModel>();
  FContainer = std::make_unique<TOutputsTabContainer>(*FModel, [this] { edited(); });
  FModel->setContainer(FContainer.get());
  FProxy = new TOutputsProxy(FModel.get(), this);
  FView = new QTreeView;
  FView->setObjectName("vtOutputs");
  FView->setModel(FProxy);
  FView->setItemDelegate(new TCellEditDelegate(*FModel, *FView));
  FView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::SelectedClicked);
  FView->setColumnWidth(0, 200);
  FView->setColumnWidth(1, 100);
  FView->setColumnWidth(3, 100);
  FView->setToolTipDuration(-1);
  // Expansion requests come in model indexes and are mapped through the proxy; a row the filter
  // hides maps to an invalid index and is skipped.
  connect(FModel.get(), &TVTTreeModel::expansionRequested, this,
          [this](const QModelIndex& index, bool expanded) {
            const QModelIndex at = FProxy->mapFromSource(index);
            if (at.isValid()) FView->setExpanded(at, expanded);
          });
  layout->addWidget(FView, 1);

  FLocation = new QGroupBox(" Output location");
  FLocation->setObjectName("gbOutputLocation");
  FLocation->setMinimumHeight(78);
  FBrowse = new QPushButton("Browse...", FLocation);
  FBrowse->setObjectName("sbDBFolder");
  FPath = new QLineEdit(FLocation);
  FPath->setObjectName("dbFolderLabel");
  FHostLbl = new QLabel("Host:", FLocation);
  FHost = new QLineEdit(kDefaultDbHost, FLocation);
  FHost->setObjectName("edHostname");
  FUserLbl = new QLabel("User:", FLocation);
  FUser = new QLineEdit(kDefaultDbUser, FLocation);
  FUser->setObjectName("edUser");
  FPasswordLbl = new QLabel("Password:", FLocation);
  FPassword = new QLineEdit(QString::fromStdString(programDatabasePassword()), FLocation);
  FPassword->setObjectName("edPassword");
  FPassword->setEchoMode(QLineEdit::Password);
  // The location group has no layout, so eventFilter places its children through layoutLocation on
  // each resize.
  FLocation->installEventFilter(this);
  layout->addWidget(FLocation);

  auto* record = new QGroupBox(" Record outputs every ");
  auto* rl = new QHBoxLayout(record);
  FInterval = new QSpinBox;
  FInterval->setObjectName("edtInterval");
  // Same range that showOutputComponent clamps the stored interval to.
  FInterval->setRange(1, 32767);
  FInterval->setValue(1);
  rl->addWidget(FInterval);
  FUnit = new QComboBox;
  FUnit->setObjectName("cbIntervUnit");
  FUnit->addItems(kUnits);
  FUnit->setCurrentText("day");
  rl->addWidget(FUnit);
  rl->addStretch(1);
  layout->addWidget(record);

  connect(FFind, &QLineEdit::textChanged, this, [this](const QString& text) {
    FContainer->setVisibleFilter(text.toStdString());
    // Clear is enabled only while there is search text.
    FClear->setEnabled(!text.isEmpty());
  });
  connect(FClear, &QPushButton::clicked, FFind, &QLineEdit::clear);
  connect(FShowEmpty, &QCheckBox::toggled, this, [this](bool on) {
    FSession.SaveShowEmptyBranches(on);
    TDXLComponent* shown = FComp;
    if (!shown) return;
    // The ticks made so far go into the component before the tree is built again.
    storeToDocument();
    // storeToDocument clears FComp when the component is no longer in the document, and then no
    // rebuild happens.
    if (FComp != shown) return;
    showOutputComponent(shown);
    FContainer->setVisibleFilter(FFind->text().toStdString());
  });
  connect(FBrowse, &QPushButton::clicked, this, [this] { sbDBFolderClick(); });
  // A path change updates which server boxes show, then marks the page edited; during filling
  // edited() returns at once.
  connect(FPath, &QLineEdit::textChanged, this, [this] {
    dbFolderLabelChange();
    edited();
  });
  // textEdited fires only for user typing, so the setText calls made while filling do not reach
  // edited().
  for (QLineEdit* box : {FHost, FUser, FPassword})
    connect(box, &QLineEdit::textEdited, this, [this] { edited(); });
  connect(FInterval, &QSpinBox::valueChanged, this, [this] { edited(); });
  connect(FUnit, &QComboBox::currentIndexChanged, this, [this] { edited(); });
  dbFolderLabelChange();
}

bool TSimOutputsPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FLocation && event->type() == QEvent::Resize) layoutLocation();
  return TSimPage::eventFilter(watched, event);
}

void TSimOutputsPage::layoutLocation() {
  const int right = FLocation->width();
  // Two fixed rows 22 pixels high: the path and Browse on the first, the server boxes on the
  // second.
  const int row1 = 20, row2 = 48, h = 22;
  FBrowse->adjustSize();
  const int bw = FBrowse->sizeHint().width();
  FBrowse->setGeometry(right - 6 - bw, row1, bw, h);
  FPath->setGeometry(8, row1, std::max(40, FBrowse->x() - 6 - 8), h);
  // The server boxes from the right edge: password, its label, user, its label, then host.
  int x = right - 5;
  const auto place = [&](QWidget* w, int width) {
    x -= width;
    w->setGeometry(x, row2, width, h);
    x -= 5;
  };
  place(FPassword, 110);
  place(FPasswordLbl, FPasswordLbl->sizeHint().width());
  place(FUser, 80);
  place(FUserLbl, FUserLbl->sizeHint().width());
  const int hostLeft = 8 + FHostLbl->sizeHint().width() + 5;
  FHostLbl->setGeometry(8, row2, FHostLbl->sizeHint().width(), h);
  FHost->setGeometry(hostLeft, row2, std::max(40, x + 5 - 10 - hostLeft), h);
}

void TSimOutputsPage::edited() {
  // Ignored while the page is filling its controls, so loading never sets FDirty.
  if (FFilling) return;
  FDirty = true;
  emit modified();
}

bool TSimOutputsPage::inDocument(const TDXLComponent* comp) const {
  if (!comp) return false;
  TArrDXLComp all;
  FDoc.getAllComps(all);
  // Linear search of every component in the document, comparing by pointer.
  return std::find(all.begin(), all.end(), comp) != all.end();
}

void TSimOutputsPage::showComponent(TDXLComponent* comp) {
  // Leaving a component stores what was edited on it.
  if (FComp) storeToDocument();
  if (comp && isOutputComponent(comp) && comp->getPropertyCount() > 0) {
    showOutputComponent(comp);
    FContainer->setVisibleFilter(FFind->text().toStdString());
    layoutLocation();
  } else {
    // FFilling is set around clear() so nothing raised by the clearing marks the page dirty.
    FFilling = true;
    FModel->clear();
    FFilling = false;
    FComp = nullptr;
    FDirty = false;
  }
}

void TSimOutputsPage::showOutputComponent(TDXLComponent* comp) {
  FFilling = true;
  FComp = comp;
  FDirty = false;
  FModel->clear();
  // Set before addOutputsToVT, which uses it to get a manager's properties from the document.
  FContainer->setManagerProperties([this](TDXLComponent& manager) {
    std::vector<std::unique_ptr<TCompProperty>> props;
    FDoc.getManagerProperties(&manager, props);
    TVTOutputCompContainer::TValueList values;
    for (auto& p : props) values.push_back(std::move(p));
    return values;
  });
  {
    const bool showEmpty = FSession.ShowEmptyBranches();
    // The checkbox is synced with its signal blocked, so its toggled handler does not store and
    // rebuild in the middle of a fill.
    QSignalBlocker block(FShowEmpty);
    FShowEmpty->setChecked(showEmpty);
    FContainer->setShowEmptyBranches(showEmpty);
  }
  FContainer->addOutputsToVT(FDoc, comp);
  TVTNode* first = FModel->root()->childCount() > 0 ? FModel->root()->child(0) : nullptr;
  // Earlier selections are ticked under the first top-level node, the same node tickedEntries
  // reads from.
  FContainer->TickPrevSelectedVariables(comp, first);
  if (first) {
    FContainer->expandNode(first);
    const QModelIndex at = FProxy->mapFromSource(FModel->indexOf(first));
    FView->expand(at);
    FView->setCurrentIndex(at);
  }
  // The stored interval is clamped to the spinbox range, so 0 or a negative value shows as 1.
  FInterval->setValue(std::clamp(comp->getInitIntByName("interval"), 1, 32767));
  const int unit =
      FUnit->findText(QString::fromStdString(comp->getInitStringByName("intervalunit")));
  if (unit >= 0) FUnit->setCurrentIndex(unit);
  FPath->setText(QString::fromStdString(comp->getInitStringByName("dbname")));
  FHost->setText(QString::fromStdString(comp->getInitStringByName("hostname")));
  FUser->setText(QString::fromStdString(comp->getInitStringByName("username")));
  FPassword->setText(QString::fromStdString(passwordForBox(*comp, FStore)));
  FBrowse->setText("Browse...");
  dbFolderLabelChange();
  // Cleared only at the end, so every setText and setValue above leaves FDirty false.
  FFilling = false;
}

void TSimOutputsPage::dbFolderLabelChange() {
  const TLocationView v = locationView(FPath->text().toStdString(), FHost->text().toStdString());
  for (QWidget* w :
       std::initializer_list<QWidget*>{FHost, FHostLbl, FUser, FUserLbl, FPassword, FPasswordLbl})
    w->setVisible(v.serverBoxes);
  // The host box is replaced with the host that locationView gives; setText does not fire
  // textEdited, so this alone does not mark the page edited.
  if (v.serverBoxes && FHost->text().toStdString() != v.host)
    FHost->setText(QString::fromStdString(v.host));
}

void TSimOutputsPage::sbDBFolderClick() {
  const QString current = QDir::currentPath();
  const QString path = FPath->text();
  const bool firebird = isFirebirdPath(path.toStdString());
  QString start = QString::fromStdString(FSession.WorkingPath());
  const QFileInfo named(path);
  // The dialog starts at the file when it exists, else at its folder when that folder exists and
  // is not ".", else at the session's working path.
  if (!path.isEmpty() && named.exists())
    start = named.absoluteFilePath();
  else if (!path.isEmpty() && QFileInfo(named.path()).isDir() && named.path() != ".")
    start = named.path();
  QString chosen = FChooser(start, kFilter, firebird ? kFirebirdFilter : kAccessFilter);
  // The process's current directory is put back to what it was before the dialog.
  QDir::setCurrent(current);
  if (chosen.isEmpty()) return;
  // A name without a suffix gets one that matches the type of the previous path, not the filter
  // chosen: "out" becomes "out.mdb" unless the old path was a Firebird path.
  if (QFileInfo(chosen).suffix().isEmpty()) chosen += firebird ? ".fdb" : ".mdb";
  FPath->setText(chosen);
}

std::vector<TOutputEntry> TSimOutputsPage::tickedEntries() {
  std::vector<TOutputEntry> out;
  TVTNode* first = FModel->root()->childCount() > 0 ? FModel->root()->child(0) : nullptr;
  if (!first) return out;
  for (const auto& v : FContainer->getSelectedVariables(first))
    out.push_back({v->varName, v->alias, v->aggreg, v->decPlaces});
  return out;
}

void TSimOutputsPage::storeOutputLocation(TDXLComponent* comp) {
  if (!comp || comp->getPropertyCount() == 0) return;
  TOutputLocation loc;
  loc.dbname = FPath->text().toStdString();
  loc.host = FHost->text().toStdString();
  loc.user = FUser->text().toStdString();
  loc.password = FPassword->text().toStdString();
  loc.interval = FInterval->value();
  loc.intervalUnit = FUnit->currentText().toStdString();
  const QString file = FDocFile ? FDocFile() : QString();
  // A warning is shown when the credential store cannot keep the password; the other settings are
  // still passed on.
  if (!vdn::storeOutputLocation(*comp, loc, file.toStdString(), FDoc.Name(), redirectFolder(),
                                FStore))
    showMessage("The database password of " + comp->Name() + " cannot be kept in " + FStore.file() +
                    "; it is not saved.",
                TMessageKind::Warning);
}

void TSimOutputsPage::storeOutputSettings(TDXLComponent* comp) {
  // Stores only the shown component, only when it was edited, only when it is still an output
  // component and only when it is still in the document.
  if (!comp || comp != FComp || !FDirty || !isOutputComponent(comp) || !inDocument(comp)) return;
  storeOutputLocation(comp);
  // Entries the tree could not show (a library whose variables did not read) are kept.
  std::set<std::string> shown;
  // Full names are lower-cased so the comparison with the stored list ignores case.
  FModel->forEach([&](TVTNode* n) {
    if (FContainer->isTypedValue(n)) shown.insert(asciiLowerCase(FContainer->FullName(n, true)));
  });
  std::vector<TOutputEntry> list = tickedEntries();
  // Stored entries with no tree node are appended after the ticked ones, and entries with empty
  // names are dropped. If a.x is shown unticked and b.y is not shown at all, the list becomes just
  // b.y.
  for (const TOutputEntry& e : readOutputList(*comp))
    if (!e.varname.empty() && !shown.contains(asciiLowerCase(e.varname))) list.push_back(e);
  writeOutputList(*comp, list);
  FDirty = false;
}

void TSimOutputsPage::storeToDocument() {
  if (FComp && !inDocument(FComp)) {
    // The component went with a delete or cut; the page shows nothing of it any more.
    FComp = nullptr;
    FDirty = false;
    FModel->clear();
    return;
  }
  storeOutputSettings(FComp);
}

void TSimOutputsPage::initOutputComponent(TDXLComponent* comp) {
  if (!comp) return;
  const QString file = FDocFile ? FDocFile() : QString();
  vdn::initOutputComponent(*comp, file.toStdString(), FDoc.Name(), FSession.WorkingPath());
}

void TSimOutputsPage::clearAllOutputSelections() {
  if (!FComp) return;
  FModel->forEach([](TVTNode* n) { n->checkState = Qt::Unchecked; });
  // FDirty is forced so that the cleared list is written at once.
  FDirty = true;
  storeOutputSettings(FComp);
  emit modified();
  TVTNode* first = FModel->root()->childCount() > 0 ? FModel->root()->child(0) : nullptr;
  if (first) {
    FContainer->expandNode(first);
    // Only the first node's children are collapsed; the first node stays expanded.
    for (auto& c : first->children) FModel->setExpanded(c.get(), false);
    FModel->repaint(first, true);
  }
}

}  // namespace vdn

#include "gui/reposwin.h"

#include "core/compparser.h"
#include "core/ucrc.h"
#include "core/widgets/helppages.h"
#include "core/widgets/vtcontainer.h"
#include "farmsystem/greport.h"
#include "gui/cwrepos.h"
#include "gui/cwsim.h"
#include "gui/numberededit.h"
#include "gui/nvsession.h"
#include "gui/repositem.h"
#include "gui/simscriptrules.h"
#include "rules/widgets/synmanager.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vdn {

// The manager script page's word under the cursor (gui/simscript.h; its editor class would
// clash with this window's own).
QString scriptWordAt(const QString& line, int col);

namespace {

constexpr int kItemRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

const char* const kStdName = "Standard Repository";
const char* const kCustName = "Custom";

QString q(const std::string& s) { return QString::fromStdString(s); }

QIcon imageIcon(int index) {
  QStyle* st = QApplication::style();
  switch (index) {
    case kReposImgClosedFolder:
      return st->standardIcon(QStyle::SP_DirClosedIcon);
    case kReposImgOpenFolder:
      return st->standardIcon(QStyle::SP_DirOpenIcon);
    case kReposImgManager:
      return st->standardIcon(QStyle::SP_FileDialogContentsView);
    case kReposImgComponent:
      return st->standardIcon(QStyle::SP_ComputerIcon);
    case kReposImgReport:
      return st->standardIcon(QStyle::SP_FileDialogDetailedView);
    case kReposImgCode:
      return st->standardIcon(QStyle::SP_FileIcon);
    case kReposImgRoot:
      return st->standardIcon(QStyle::SP_DriveHDIcon);
    default:
      return {};
  }
}

TReposNodeKind kindOfItem(const TReposItem* item) {
  return item ? reposKindOfType(item->ItemType()) : TReposNodeKind::None;
}

// The init tree of a repository component: locked below a read-only standard repository, and
// an outputs component's identity values are never edited in place.
class TReposInitsContainer : public TVTInitsContainer {
 public:
  using TVTInitsContainer::TVTInitsContainer;
  bool locked = false;
  bool outputComp = false;

  bool isTopLevel(const TVTNode* node) const { return node && node->parent == FTree.root(); }

  bool canEdit(const TVTNode* node, int column) const override {
    if (!TVTInitsContainer::canEdit(node, column)) return false;
    return reposInitEditable(locked, outputComp, isTopLevel(node), node->rec.varName);
  }
};

TReposInitsContainer& reposInits(TVTInitsContainer& c) {
  return static_cast<TReposInitsContainer&>(c);
}

}  // namespace

// -- drag texts of simulation windows ---------------------------------------------------------

std::string simulationComponentText(TCWSimulation& simulation, TDXLComponent* component) {
  if (!component) return {};
  simulation.initSubscribedEvents();
  return simulation.componentToSDML(component, -1, false, true);
}

std::unique_ptr<QMimeData> simulationComponentDragData(TCWSimulation& simulation,
                                                       TDXLComponent* component) {
  auto data = std::make_unique<QMimeData>();
  const std::string text = simulationComponentText(simulation, component);
  data->setText(q(text));
  data->setData(kMimeCwComp, QByteArray::fromStdString(text));
  return data;
}

std::unique_ptr<QMimeData> reportPlanDragData(const TGReport& plan) {
  auto data = std::make_unique<QMimeData>();
  data->setData(kMimeSFObject, QByteArray::fromStdString(plan.saveToXML(false)));
  return data;
}

std::vector<std::string> editorLines(const QString& text) {
  return reposEditorLines(text.toStdString());
}

// -- the tree's model -------------------------------------------------------------------------

TReposTreeModel::TReposTreeModel(TVRepository& window) : FWindow(window) {}

QStringList TReposTreeModel::mimeTypes() const {
  return {kMimeCwComp, kMimeCwReposFolder, kMimeCwReposReport,
          kMimeCwCode, kMimeSFObject,      kMimeReposDrag};
}

QMimeData* TReposTreeModel::mimeData(const QModelIndexList& indexes) const {
  return indexes.isEmpty() ? nullptr : FWindow.dragData(indexes.first());
}

bool TReposTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                      const QModelIndex& parent) const {
  return FWindow.canDrop(data, parent);
}

bool TReposTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                   const QModelIndex& parent) {
  return FWindow.drop(data, parent);
}

Qt::DropActions TReposTreeModel::supportedDropActions() const {
  return Qt::CopyAction | Qt::MoveAction;
}

// The window moves items itself; the view never removes a dragged row.
Qt::DropActions TReposTreeModel::supportedDragActions() const { return Qt::CopyAction; }

// -- the window -------------------------------------------------------------------------------

TVRepository::TVRepository(TNVSession& session, QWidget* parent)
    : QWidget(parent),
      FSession(session),
      FStdRepository(std::make_unique<TCWRepository>()),
      FCustRepository(std::make_unique<TCWRepository>()),
      FModel(std::make_unique<TReposTreeModel>(*this)) {
  setWindowTitle(QStringLiteral("Verdane Respository"));
  buildControls();
  buildMenus();
}

TVRepository::~TVRepository() {
  // The views go with the widget; their models go first, and nothing calls back meanwhile.
  QObject::disconnect(FTree->selectionModel(), nullptr, this, nullptr);
  QObject::disconnect(FScriptEditor, nullptr, this, nullptr);
  QObject::disconnect(FModel.get(), nullptr, this, nullptr);
  FTree->setModel(nullptr);
  FInitTree->setModel(nullptr);
}

void TVRepository::buildControls() {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(splitter);

  FTree = new QTreeView(splitter);
  FTree->setObjectName(QStringLiteral("tvRepos"));
  FTree->setModel(FModel.get());
  FTree->setHeaderHidden(true);
  FTree->setToolTip(QStringLiteral("Right Click to add items"));
  FTree->setEditTriggers(QAbstractItemView::EditKeyPressed);
  FTree->setSelectionMode(QAbstractItemView::SingleSelection);
  FTree->setDragEnabled(true);
  FTree->setAcceptDrops(true);
  FTree->setDropIndicatorShown(true);
  FTree->setDragDropOverwriteMode(true);
  FTree->setDragDropMode(QAbstractItemView::DragDrop);
  FTree->setDefaultDropAction(Qt::CopyAction);
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  FTree->installEventFilter(this);

  FPages = new QStackedWidget(splitter);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 2);

  FPropertiesTab = new QWidget;
  FPropertiesTab->setObjectName(QStringLiteral("PropertiesTab"));
  auto* props = new QVBoxLayout(FPropertiesTab);
  props->setContentsMargins(0, 0, 0, 0);
  FInitModel = std::make_unique<TVTTreeModel>();
  FInitContainer = std::make_unique<TReposInitsContainer>(*FInitModel);
  FInitModel->setColumns(
      {QStringLiteral("Variable"), QStringLiteral("Value"), QStringLiteral("Type")});
  FInitTree = new QTreeView;
  FInitTree->setObjectName(QStringLiteral("VirtualStringTree1"));
  FInitTree->setModel(FInitModel.get());
  FInitTree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  connect(FInitModel.get(), &TVTTreeModel::expansionRequested, FInitTree,
          [this](const QModelIndex& i, bool e) { FInitTree->setExpanded(i, e); });
  connect(FInitTree, &QTreeView::doubleClicked, this,
          [this](const QModelIndex& i) { editInitValue(i); });
  props->addWidget(FInitTree);
  FMemoInit = new QPlainTextEdit;
  FMemoInit->setObjectName(QStringLiteral("memoInit"));
  FMemoInit->hide();
  props->addWidget(FMemoInit);
  FPages->addWidget(FPropertiesTab);

  FNotesTab = new QWidget;
  FNotesTab->setObjectName(QStringLiteral("notesTab"));
  auto* notes = new QVBoxLayout(FNotesTab);
  notes->setContentsMargins(0, 0, 0, 0);
  FMemoNotes = new QPlainTextEdit;
  FMemoNotes->setObjectName(QStringLiteral("memoNotes"));
  notes->addWidget(FMemoNotes);
  FPages->addWidget(FNotesTab);

  FManagerTab = new QWidget;
  FManagerTab->setObjectName(QStringLiteral("managerTab"));
  auto* manager = new QVBoxLayout(FManagerTab);
  manager->setContentsMargins(0, 0, 0, 0);
  FScriptEditor = new TNumberedEdit(FManagerTab);
  FScriptEditor->setObjectName(QStringLiteral("SynEdit1"));
  FScriptEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  FScriptEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FScriptEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  FHighlighter = new TSynManager(FScriptEditor->document());
  {
    // Context help on Ctrl+F1 (F1 stays the program's help): the construct under the cursor.
    auto* help = new QAction(FScriptEditor);
    help->setObjectName(QStringLiteral("scriptContextHelp"));
    help->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    help->setShortcutContext(Qt::WidgetShortcut);
    FScriptEditor->addAction(help);
    connect(help, &QAction::triggered, this, [this] {
      const QTextCursor c = FScriptEditor->textCursor();
      showApplicationHelp(
          keywordHelpContext(scriptWordAt(c.block().text(), c.positionInBlock()).toStdString()));
    });
  }
  manager->addWidget(FScriptEditor);
  FPages->addWidget(FManagerTab);
  connect(FScriptEditor, &QPlainTextEdit::textChanged, this, [this] {
    if (!FFilling) commitEdits();
  });

  FReportTab = new QWidget;
  FReportTab->setObjectName(QStringLiteral("reportTab"));
  auto* report = new QVBoxLayout(FReportTab);
  report->setContentsMargins(0, 0, 0, 0);
  FReportView = new QTextBrowser;
  FReportView->setObjectName(QStringLiteral("wbReport"));
  FReportView->setOpenLinks(false);
  report->addWidget(FReportView);
  FPages->addWidget(FReportTab);

  FReposTab = new QWidget;
  FReposTab->setObjectName(QStringLiteral("reposTab"));
  auto* repos = new QVBoxLayout(FReposTab);
  FReposPicture = new QLabel;
  FReposPicture->setAlignment(Qt::AlignCenter);
  FReposPicture->setPixmap(imageIcon(kReposImgRoot).pixmap(64, 64));
  repos->addWidget(FReposPicture);
  FPages->addWidget(FReposTab);
  FPages->setCurrentWidget(FReposTab);

  connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            commitEdits();
            showSelected(current);
          });
  connect(FTree, &QTreeView::expanded, this, [this](const QModelIndex& i) {
    if (kindOfItem(GetReposItem(i)) == TReposNodeKind::Folder) {
      FFilling = true;
      FModel->setData(i, kReposImgOpenFolder, kImageRole);
      FModel->setData(i, imageIcon(kReposImgOpenFolder), Qt::DecorationRole);
      FFilling = false;
    }
  });
  connect(FTree, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
    if (kindOfItem(GetReposItem(i)) == TReposNodeKind::Folder) {
      selectNode(i);
      FFilling = true;
      FModel->setData(i, kReposImgClosedFolder, kImageRole);
      FModel->setData(i, imageIcon(kReposImgClosedFolder), Qt::DecorationRole);
      FFilling = false;
    }
  });
  connect(FModel.get(), &QStandardItemModel::itemChanged, this,
          [this](QStandardItem* n) { itemRenamed(n); });
}

void TVRepository::buildMenus() {
  FTreePopup = new QMenu(this);
  FTreePopup->setObjectName(QStringLiteral("TreePopupMenu"));
  auto add = [this](const char* name, const char* caption, QKeySequence key,
                    std::function<void()> run) {
    QAction* a = FTreePopup->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromUtf8(name));
    if (!key.isEmpty()) {
      // Shown in the menu; the tree's key filter runs them, so that they never clash with the
      // main window's own shortcuts and a caption editor keeps its keys.
      a->setShortcut(key);
      a->setShortcutContext(Qt::WidgetShortcut);
    }
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    FCommands.push_back(a);
  };
  add("miOpenfile", "Open file...", {}, [this] { openFile(); });
  add("miSave", "Save", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save(); });
  FPopupSeparator = FTreePopup->addSeparator();
  add("miCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { cut(); });
  add("miCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copy(); });
  add("miPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { paste(); });
  add("miPasteAsScript", "Paste as Management script", {}, [this] { pasteAsScript(); });
  add("Rename1", "Rename", {}, [this] { rename(); });
  add("miDelete", "&Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete),
      [this] { deleteSelected(true); });
  FTreePopup->addSeparator();
  add("miNewFolder", "New &Folder", {}, [this] { newFolder(); });
  add("NewCodefragment1", "New Code fragment", {}, [this] { newCodeFragment(); });
  connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    updatePopup();
    FTreePopup->popup(FTree->viewport()->mapToGlobal(at));
  });

  FScriptPopup = new QMenu(this);
  FScriptPopup->setObjectName(QStringLiteral("PopupMenu1"));
  QAction* cut = FScriptPopup->addAction(QStringLiteral("Cut"));
  cut->setObjectName(QStringLiteral("Cut1"));
  connect(cut, &QAction::triggered, FScriptEditor, &QPlainTextEdit::cut);
  QAction* copy = FScriptPopup->addAction(QStringLiteral("Copy"));
  copy->setObjectName(QStringLiteral("Copy1"));
  connect(copy, &QAction::triggered, FScriptEditor, &QPlainTextEdit::copy);
  QAction* paste = FScriptPopup->addAction(QStringLiteral("Paste"));
  paste->setObjectName(QStringLiteral("Paste1"));
  connect(paste, &QAction::triggered, FScriptEditor, &QPlainTextEdit::paste);
  FCommands.insert(FCommands.end(), {cut, copy, paste});
  connect(FScriptEditor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    updateScriptPopup();
    FScriptPopup->popup(FScriptEditor->mapToGlobal(at));
  });
}

QAction* TVRepository::command(const QString& name) const {
  for (QAction* a : FCommands)
    if (a->objectName() == name) return a;
  return nullptr;
}

// -- nodes ------------------------------------------------------------------------------------

QStandardItem* TVRepository::addRoot(const QString& caption, Root which) {
  auto node = std::make_unique<QStandardItem>(imageIcon(kReposImgRoot), caption);
  node->setData(kReposImgRoot, kImageRole);
  node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
  QStandardItem* made = node.get();
  // The standard root is always the first.
  const int row = which == Root::Std ? 0 : FModel->rowCount();
  FModel->insertRow(row, node.release());
  if (which == Root::Std)
    FStdNode = made;
  else
    FCustNode = made;
  return made;
}

QStandardItem* TVRepository::addItemNode(QStandardItem* parent, TReposItem* item) {
  auto* compItem = dynamic_cast<TCompItem*>(item);
  const int image =
      reposItemImage(kindOfItem(item), compItem && isManagerLibrary(compItem->Executable()));
  item->setImageIndex(image);
  QIcon icon = imageIcon(image);
  if (auto* comp = dynamic_cast<TCompItem*>(item); comp && FComponentIcon)
    if (const QIcon own = FComponentIcon(comp->Executable()); !own.isNull()) icon = own;
  auto node = std::make_unique<QStandardItem>(icon, q(item->Name()));
  node->setData(QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(item)), kItemRole);
  node->setData(image, kImageRole);
  Qt::ItemFlags flags =
      Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  QStandardItem* made = node.get();
  parent->appendRow(node.release());
  if (nodeInfo(made->index()).editable()) flags |= Qt::ItemIsEditable;
  FFilling = true;
  made->setFlags(flags);
  FFilling = false;
  return made;
}

void TVRepository::fillNode(QStandardItem* node, TCWRepository& repository, TReposItem* item) {
  std::vector<TReposItem*> children;
  repository.getChildItems(item, children);
  for (TReposItem* child : children) fillNode(addItemNode(node, child), repository, child);
}

QStandardItem* TVRepository::nodeItem(const QModelIndex& node) const {
  return node.isValid() ? FModel->itemFromIndex(node) : nullptr;
}

QModelIndex TVRepository::stdRoot() const { return FStdNode ? FStdNode->index() : QModelIndex(); }
QModelIndex TVRepository::custRoot() const {
  return FCustNode ? FCustNode->index() : QModelIndex();
}

TReposItem* TVRepository::GetReposItem(const QModelIndex& node) const {
  if (!node.isValid() || node.model() != FModel.get()) return nullptr;
  const QModelIndex first = node.siblingAtColumn(0);
  return reinterpret_cast<TReposItem*>(first.data(kItemRole).value<quintptr>());
}

QModelIndex TVRepository::nodeOf(const TReposItem* item) const {
  if (!item) return {};
  const QModelIndexList found =
      FModel->match(FModel->index(0, 0), kItemRole,
                    QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(item)), 1,
                    Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? QModelIndex() : found.first();
}

QModelIndex TVRepository::selectedNode() const { return FTree->currentIndex(); }

void TVRepository::selectNode(const QModelIndex& node) {
  FTree->setCurrentIndex(node);
  if (node.isValid()) FTree->scrollTo(node);
}

int TVRepository::nodeImage(const QModelIndex& node) const {
  return node.isValid() ? node.data(kImageRole).toInt() : -1;
}

TVRepository::Root TVRepository::rootOf(const QModelIndex& node) const {
  if (!node.isValid()) return Root::None;
  QModelIndex top = node.siblingAtColumn(0);
  while (top.parent().isValid()) top = top.parent();
  if (FStdNode && top == FStdNode->index()) return Root::Std;
  if (FCustNode && top == FCustNode->index()) return Root::Cust;
  return Root::None;
}

TCWRepository* TVRepository::repositoryOf(const QModelIndex& node) const {
  switch (rootOf(node)) {
    case Root::Std:
      return FStdRepository.get();
    case Root::Cust:
      return FCustRepository.get();
    default:
      return nullptr;
  }
}

bool TVRepository::locked(const QModelIndex& node) const {
  return !nodeInfo(node).writableRepository;
}

TReposNodeInfo TVRepository::nodeInfo(const QModelIndex& node) const {
  TReposNodeInfo info;
  const Root root = rootOf(node);
  if (root == Root::None) return info;
  info.writableRepository = root == Root::Cust
                                ? reposWritable(true, FCustLoadFailed, false)
                                : reposWritable(false, FStdLoadFailed, FStdIsWriteable);
  TReposItem* item = GetReposItem(node);
  if (!item) {
    info.kind = root == Root::Std ? TReposNodeKind::StdRoot : TReposNodeKind::CustRoot;
    return info;
  }
  info.kind = kindOfItem(item);
  if (auto* comp = dynamic_cast<TCompItem*>(item)) {
    // A component written back with children is a system again.
    info.system = comp->isSystem() || FModel->hasChildren(node.siblingAtColumn(0));
    info.compClass = comp->CompClass();
  }
  return info;
}

// -- opening, saving, closing -----------------------------------------------------------------

void TVRepository::OpenRepository() {
  FStdPath = FSession.StdReposFilename();
  FStdIsWriteable = standardRepositoryWritable(FStdPath);
  setWindowTitle(q(FStdPath));
  loadInto(Root::Std, FStdPath);
  FCustPath = FSession.CustomReposFilename();
  loadInto(Root::Cust, FCustPath);
  selectNode(stdRoot());
}

void TVRepository::loadInto(Root which, const std::string& path) {
  TCWRepository& repository = which == Root::Std ? *FStdRepository : *FCustRepository;
  QStandardItem*& node = which == Root::Std ? FStdNode : FCustNode;
  bool& failed = which == Root::Std ? FStdLoadFailed : FCustLoadFailed;
  const char* name = which == Root::Std ? kStdName : kCustName;
  // Nothing may keep pointing at the items about to go.
  if (repositoryOf(selectedNode()) == &repository) selectNode({});
  clearPages();
  if (node) {
    FModel->removeRow(node->row());
    node = nullptr;
  }
  repository.clearRepository();
  failed = !repository.loadRepository(path, name);
  if (failed) {
    repository.setName(name);
    showMessage(q(reposLoadFailedMessage(path, repository.loadError())));
  }
  node = addRoot(QString::fromUtf8(name), which);
  const bool hint = which == Root::Cust || FStdIsWriteable;
  FFilling = true;
  node->setToolTip(hint ? q(path) : QString());
  FFilling = false;
  fillNode(node, repository, nullptr);
  retakeHash(which);
  if (which == Root::Cust) FTree->expand(node->index());
}

void TVRepository::retakeHash(Root which) {
  if (which == Root::Std)
    FStdRepHash = textCRC32(FStdRepository->repositoryToXML(false));
  else
    FCustRepHash = textCRC32(FCustRepository->repositoryToXML(false));
}

bool TVRepository::changed(Root which) const {
  if (which == Root::Std) return textCRC32(FStdRepository->repositoryToXML(false)) != FStdRepHash;
  return textCRC32(FCustRepository->repositoryToXML(false)) != FCustRepHash;
}

bool TVRepository::saveRoot(Root which) {
  TCWRepository& repository = which == Root::Std ? *FStdRepository : *FCustRepository;
  try {
    repository.saveRepository();
  } catch (const std::exception& e) {
    showMessage(QString::fromUtf8(e.what()));
    return false;
  }
  retakeHash(which);
  return true;
}

bool TVRepository::askToSave(Root which) {
  const bool mayWrite = which == Root::Std ? reposWritable(false, FStdLoadFailed, FStdIsWriteable)
                                           : reposWritable(true, FCustLoadFailed, false);
  if (!mayWrite || !changed(which)) return true;
  const auto answer = ask(q(reposSaveQuestion(which == Root::Std)),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel) return false;
  // A save that fails keeps the program open, so that nothing is lost.
  if (answer == QMessageBox::Yes) return saveRoot(which);
  return true;
}

bool TVRepository::queryClose() {
  commitEdits();
  if (!askToSave(Root::Std)) return false;
  return askToSave(Root::Cust);
}

void TVRepository::openFile() {
  const QModelIndex node = selectedNode();
  const TReposNodeInfo info = nodeInfo(node);
  if (!info.isRoot()) return;
  const Root which = info.kind == TReposNodeKind::StdRoot ? Root::Std : Root::Cust;
  const std::string& current = which == Root::Std ? FStdPath : FCustPath;
  QString start = QFileInfo(q(current)).absolutePath();
  if (current.empty() || !QFileInfo(start).isDir()) start = q(FSession.WorkingPath());
  QString file;
  if (FFileChooser) {
    file = FFileChooser(start);
  } else {
    QFileDialog dlg(this, QStringLiteral("Open a Repository"), start,
                    QStringLiteral("Repository database (*.vdr *.cwr)"));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(QStringLiteral("vdr"));
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
      file = dlg.selectedFiles().first();
  }
  if (file.isEmpty()) return;
  // The repository being replaced may hold changes.
  commitEdits();
  if (!askToSave(which)) return;
  const std::string path = file.toStdString();
  if (which == Root::Std) {
    FStdPath = path;
    FStdIsWriteable = standardRepositoryWritable(path);
    setWindowTitle(file);
    FSession.setStdReposFilename(path);
  } else {
    FCustPath = path;
    FSession.setCustomReposFilename(path);
  }
  loadInto(which, path);
  selectNode(which == Root::Std ? stdRoot() : custRoot());
}

void TVRepository::save() {
  const TReposNodeInfo info = nodeInfo(selectedNode());
  if (!info.isRoot()) return;
  const Root which = info.kind == TReposNodeKind::StdRoot ? Root::Std : Root::Cust;
  if (!info.writableRepository) return;
  commitEdits();
  saveRoot(which);
}

void TVRepository::closeEvent(QCloseEvent* event) {
  // The pane lives as long as the main window.
  event->ignore();
}

// -- showing and committing -------------------------------------------------------------------

void TVRepository::clearPages() {
  FFilling = true;
  FShownItem = nullptr;
  FMemoInitItem = nullptr;
  reposInits(*FInitContainer).locked = false;
  reposInits(*FInitContainer).outputComp = false;
  FInitModel->clear();
  FInitTree->show();
  FMemoInit->hide();
  FMemoInit->clear();
  FMemoNotes->clear();
  FFilling = false;
}

void TVRepository::forgetShown(const TReposItem* item) {
  for (const TReposItem* i = FShownItem; i; i = i->getParent()) {
    if (i == item) {
      clearPages();
      return;
    }
  }
}

void TVRepository::showSelected(const QModelIndex& node) {
  clearPages();
  if (!node.isValid()) return;
  TReposItem* item = GetReposItem(node);
  if (!item) {
    FPages->setCurrentWidget(FReposTab);
    return;
  }
  const bool lock = locked(node);
  FFilling = true;
  FShownItem = item;
  if (auto* report = dynamic_cast<TReportItem*>(item)) {
    FPages->setCurrentWidget(FReportTab);
    FReportView->clear();
    std::string html;
    try {
      html = report->asHTML();
    } catch (const std::exception& e) {
      html = "<p>" + TCWRepository::XMLEscape(e.what()) + "</p>";
    }
    FReportView->setHtml(q(reportPageHtml(html)));
  } else if (auto* folder = dynamic_cast<TFolderItem*>(item)) {
    FPages->setCurrentWidget(FNotesTab);
    FMemoNotes->setPlainText(q(joinLines(folder->getNotes())));
    FMemoNotes->document()->setModified(false);
    FMemoNotes->setReadOnly(lock);
  } else if (auto* code = dynamic_cast<TCodeItem*>(item)) {
    FPages->setCurrentWidget(FManagerTab);
    FScriptEditor->setPlainText(q(joinLines(code->getCode())));
    FScriptEditor->document()->setModified(false);
    FScriptEditor->setReadOnly(lock);
  } else if (auto* comp = dynamic_cast<TCompItem*>(item)) {
    if (isManagerLibrary(comp->Executable())) {
      FPages->setCurrentWidget(FManagerTab);
      FScriptEditor->setPlainText(q(joinLines(managerScriptLines(*comp))));
      FScriptEditor->document()->setModified(false);
      FScriptEditor->setReadOnly(lock);
    } else {
      FPages->setCurrentWidget(FPropertiesTab);
      if (!comp->InitText().empty()) {
        FInitTree->hide();
        FMemoInit->show();
        FMemoInit->setPlainText(q(comp->InitText()));
        FMemoInit->document()->setModified(false);
        FMemoInit->setReadOnly(lock);
        FMemoInitItem = comp;
      } else {
        reposInits(*FInitContainer).locked = lock;
        reposInits(*FInitContainer).outputComp = isOutputLibrary(comp->Executable());
        for (int i = 1; TSDMLValue* v = comp->getInit(i); ++i)
          if (FInitContainer->makePropertyVisible(v->name()))
            FInitContainer->addTypedValueToVT(nullptr, v, -1, nullptr, false);
        // Every node starts expanded.
        FInitTree->expandAll();
      }
    }
  }
  FFilling = false;
}

QString TVRepository::currentPage() const {
  QWidget* w = FPages->currentWidget();
  return w ? w->objectName() : QString();
}

void TVRepository::commitEdits() {
  TReposItem* item = FShownItem;
  if (!item) return;
  if (auto* folder = dynamic_cast<TFolderItem*>(item)) {
    if (FMemoNotes->document()->isModified())
      folder->getNotes() = editorLines(FMemoNotes->toPlainText());
  } else if (auto* code = dynamic_cast<TCodeItem*>(item)) {
    // Only edited text is taken back, so that showing an item never changes it.
    if (FScriptEditor->document()->isModified())
      code->getCode() = editorLines(FScriptEditor->toPlainText());
  } else if (auto* comp = dynamic_cast<TCompItem*>(item)) {
    if (isManagerLibrary(comp->Executable())) {
      if (FScriptEditor->document()->isModified())
        setManagerScriptLines(*comp, editorLines(FScriptEditor->toPlainText()));
    } else if (FMemoInit->document()->isModified() && FMemoInitItem == comp) {
      comp->setInitText(joinLinesCRLF(editorLines(FMemoInit->toPlainText())));
    }
  }
}

bool TVRepository::editInitValue(const QModelIndex& initIndex) {
  TVTNode* node = FInitModel->nodeOf(initIndex);
  if (!node || !FShownItem) return false;
  if (reposInits(*FInitContainer).outputComp && reposInits(*FInitContainer).isTopLevel(node) &&
      node->rec.varName == "dbname") {
    TTypedValue* value = FInitContainer->ToTypedValue(node);
    if (reposInits(*FInitContainer).locked || !value) return false;
    const QString current = q(value->asString());
    QString chosen;
    if (FFolderChooser)
      chosen = FFolderChooser(current);
    else
      chosen = QFileDialog::getExistingDirectory(this, QString(), current);
    if (chosen.isEmpty()) return false;
    try {
      value->setValue(chosen.toStdString());
    } catch (const std::exception& e) {
      showMessage(QString::fromUtf8(e.what()));
      return false;
    }
    FInitModel->repaint(node);
    return true;
  }
  const QModelIndex valueCell = initIndex.siblingAtColumn(1);
  if (FInitContainer->canEdit(node, 1)) FInitTree->edit(valueCell);
  return false;
}

// -- commands ---------------------------------------------------------------------------------

TReposClipboardKinds TVRepository::clipboardKinds() const {
  TReposClipboardKinds k;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return k;
  k.component = data->hasFormat(kMimeCwComp);
  k.folder = data->hasFormat(kMimeCwReposFolder);
  k.report = data->hasFormat(kMimeCwReposReport);
  k.code = data->hasFormat(kMimeCwCode);
  k.text = data->hasText();
  return k;
}

TReposPopupState TVRepository::updatePopup() {
  const TReposPopupState s = reposPopupState(nodeInfo(selectedNode()), clipboardKinds());
  command(QStringLiteral("miOpenfile"))->setVisible(s.openFileVisible);
  command(QStringLiteral("miSave"))->setVisible(s.saveVisible);
  command(QStringLiteral("miSave"))->setEnabled(s.saveEnabled);
  FPopupSeparator->setVisible(s.openFileVisible);
  command(QStringLiteral("miCut"))->setEnabled(s.cut);
  command(QStringLiteral("miCopy"))->setEnabled(s.copy);
  command(QStringLiteral("miPaste"))->setEnabled(s.paste);
  command(QStringLiteral("miPasteAsScript"))->setVisible(s.pasteAsScriptVisible);
  command(QStringLiteral("Rename1"))->setEnabled(s.rename);
  command(QStringLiteral("miDelete"))->setEnabled(s.del);
  command(QStringLiteral("miNewFolder"))->setEnabled(s.newFolder);
  command(QStringLiteral("NewCodefragment1"))->setEnabled(s.newCode);
  return s;
}

void TVRepository::updateScriptPopup() {
  command(QStringLiteral("Cut1"))->setEnabled(FScriptEditor->textCursor().hasSelection());
  command(QStringLiteral("Copy1"))->setEnabled(FScriptEditor->textCursor().hasSelection());
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  command(QStringLiteral("Paste1"))->setEnabled(data && data->hasText());
}

void TVRepository::CopyItemToClipboard() {
  const QModelIndex node = selectedNode();
  TReposItem* item = GetReposItem(node);
  TCWRepository* repository = repositoryOf(node);
  if (!item || !repository) return;
  commitEdits();
  const std::string text = repository->itemToSDML(item, -1);
  auto data = std::make_unique<QMimeData>();
  // A report item offers no plain text.
  if (item->ItemType() != "report") data->setText(q(text));
  data->setData(reposMimeOfType(item->ItemType()), QByteArray::fromStdString(text));
  QGuiApplication::clipboard()->setMimeData(data.release());
}

void TVRepository::cut() {
  if (!reposPopupState(nodeInfo(selectedNode()), clipboardKinds()).cut) return;
  CopyItemToClipboard();
  deleteSelected(false);
}

void TVRepository::paste() {
  const QModelIndex node = selectedNode();
  if (!reposPopupState(nodeInfo(node), clipboardKinds()).paste) return;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return;
  static const std::pair<const char*, const char*> order[] = {{kMimeCwComp, "component"},
                                                              {kMimeCwReposFolder, "folder"},
                                                              {kMimeCwReposReport, "report"},
                                                              {kMimeCwCode, "code"}};
  for (const auto& [format, kind] : order) {
    if (data->hasFormat(format)) {
      insertUnder(node, data->data(format).toStdString(), kind);
      return;
    }
  }
}

void TVRepository::pasteAsScript() {
  const QModelIndex node = selectedNode();
  if (!reposPopupState(nodeInfo(node), clipboardKinds()).pasteAsScriptVisible) return;
  const QString script = QGuiApplication::clipboard()->text();
  TReposItem* item = insertUnder(node, managementScriptTemplate(), "component");
  if (!item) return;
  selectNode(nodeOf(item));
  auto* comp = dynamic_cast<TCompItem*>(item);
  if (comp && isManagerLibrary(comp->Executable()) && FShownItem == item) {
    FFilling = true;
    FScriptEditor->setPlainText(script);
    FFilling = false;
    FScriptEditor->document()->setModified(true);
    commitEdits();
  }
}

void TVRepository::rename() {
  const QModelIndex node = selectedNode();
  if (!reposPopupState(nodeInfo(node), clipboardKinds()).rename) return;
  FTree->edit(node);
}

void TVRepository::itemRenamed(QStandardItem* node) {
  if (FFilling || !node) return;
  TReposItem* item = GetReposItem(node->index());
  if (!item) return;
  const std::string text = node->text().toStdString();
  if (text != item->Name()) item->setItemName(text);
}

void TVRepository::deleteSelected(bool ask) {
  const QModelIndex node = selectedNode();
  if (!nodeInfo(node).editable()) return;
  const QString caption = node.data(Qt::DisplayRole).toString();
  if (ask && this->ask(q(reposDeleteQuestion(caption.toStdString())),
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  if (!removeItem(node)) showMessage(QStringLiteral("Error deleting ") + caption);
}

bool TVRepository::removeItem(const QModelIndex& node) {
  TReposItem* item = GetReposItem(node);
  TCWRepository* repository = repositoryOf(node);
  if (!item || !repository) return false;
  forgetShown(item);
  if (!repository->delItem(item)) return false;
  const QPersistentModelIndex gone(node.siblingAtColumn(0));
  FModel->removeRow(gone.row(), gone.parent());
  return true;
}

void TVRepository::newFolder() {
  const QModelIndex node = selectedNode();
  if (!reposPopupState(nodeInfo(node), clipboardKinds()).newFolder) return;
  TCWRepository* repository = repositoryOf(node);
  TReposItem* item = repository->insertEmptyFolder(GetReposItem(node));
  const QModelIndex made = addNodeFor(node, item);
  selectNode(made);
  FTree->edit(made);
}

void TVRepository::newCodeFragment() {
  const QModelIndex node = selectedNode();
  if (!reposPopupState(nodeInfo(node), clipboardKinds()).newCode) return;
  TCWRepository* repository = repositoryOf(node);
  TReposItem* item = repository->insertEmptyCode(GetReposItem(node));
  const QModelIndex made = addNodeFor(node, item);
  selectNode(made);
  FTree->edit(made);
}

QModelIndex TVRepository::addNodeFor(const QModelIndex& parentNode, TReposItem* item) {
  QStandardItem* parent = nodeItem(parentNode.siblingAtColumn(0));
  TCWRepository* repository = repositoryOf(parentNode);
  if (!parent || !item || !repository) return {};
  QStandardItem* made = addItemNode(parent, item);
  fillNode(made, *repository, item);
  return made->index();
}

TReposItem* TVRepository::insertUnder(const QModelIndex& node, const std::string& text,
                                      const std::string& kind) {
  TCWRepository* repository = repositoryOf(node);
  if (text.empty() || !node.isValid() || !repository) return nullptr;
  TReposItem* parent = GetReposItem(node);
  // A component needs a parent item.
  if (kind == "component" && !parent) return nullptr;
  const std::size_t before = repository->getAllItems().size();
  TReposItem* item = nullptr;
  try {
    item = repository->createItem(text, kind, parent);
  } catch (const std::exception& e) {
    // Items made before the fault go again, so the tree and the repository agree.
    std::vector<TReposItem*> made;
    const auto& all = repository->getAllItems();
    for (std::size_t i = before; i < all.size(); ++i)
      if (all[i]->getParent() == parent) made.push_back(all[i].get());
    for (TReposItem* m : made) repository->delItem(m);
    showMessage(QStringLiteral("Cannot insert the ") + q(kind) + QStringLiteral(": ") +
                QString::fromUtf8(e.what()));
    return nullptr;
  }
  if (item) addNodeFor(node, item);
  return item;
}

// -- keys, messages ---------------------------------------------------------------------------

bool TVRepository::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::KeyPress;
  if (watched != FTree || (!press && event->type() != QEvent::ShortcutOverride))
    return QWidget::eventFilter(watched, event);
  // Only keys of the tree itself: a caption editor has its keys to itself.
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
    if (press && nodeInfo(selectedNode()).editable()) deleteSelected(true);
    event->accept();
    return true;
  }
  const QKeySequence pressed(key->keyCombination());
  for (QAction* a : FCommands) {
    if (a->shortcut().isEmpty() || a->shortcut() != pressed || a->parent() != FTreePopup) continue;
    if (press) a->trigger();
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TVRepository::showMessage(const QString& text) {
  if (FMessage)
    FMessage(text);
  else
    QMessageBox::information(this, QStringLiteral("Repository"), text);
}

QMessageBox::StandardButton TVRepository::ask(const QString& text,
                                              QMessageBox::StandardButtons buttons) {
  if (FQuestion) return FQuestion(text, buttons);
  return QMessageBox::question(this, QStringLiteral("Confirm"), text, buttons);
}

}  // namespace vdn

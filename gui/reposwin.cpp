// The repository pane: its pages, what they show of the selected item and what their edits
// give back to it.
#include "gui/reposwin.h"

#include "core/widgets/helppages.h"
#include "core/widgets/vtcontainer.h"
#include "gui/numberededit.h"
#include "gui/repositem.h"
#include "gui/simscriptrules.h"
#include "rules/widgets/synmanager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTreeView>
#include <QVBoxLayout>

namespace vdn {

// The manager script page's word under the cursor (gui/simscript.h; its editor class would
// clash with this window's own).
QString scriptWordAt(const QString& line, int col);

namespace {

// Builds the repository pane's widgets and moves content between the selected tree item and the
// page stack. The constructor puts the tree and the page stack side by side, and each page is a
// widget in FPages whose object name currentPage reports. showSelected clears the pages, asks
// reposPageContent which page and text fit the item, and fills that page while FFilling is set, so
// the script editor's textChanged handler does not treat the fill as an edit. commitEdits later
// writes back only a modified document of the page that the item's kind edits. Messages, questions
// and the folder chooser go through settable callbacks and fall back to standard dialogs when none
// is set.
QString q(const std::string& s) { return QString::fromStdString(s); }

// The init tree of a repository component: locked below a read-only standard repository, and
// an outputs component's identity values are never edited in place.
class TReposInitsContainer : public TVTInitsContainer {
 public:
  using TVTInitsContainer::TVTInitsContainer;
  // Set from the shown content's readOnly just before the inits are added, and reset by
  // clearPages; reposInitEditable receives it on every cell check.
  bool locked = false;
  bool outputComp = false;

  // A node is top level when its parent is the tree's root; a null node gives false.
  bool isTopLevel(const TVTNode* node) const { return node && node->parent == FTree.root(); }

  // The base container answers first, so these rules can only refuse more cells, never allow one
  // the base refuses.
  bool canEdit(const TVTNode* node, int column) const override {
    if (!TVTInitsContainer::canEdit(node, column)) return false;
    return reposInitEditable(locked, outputComp, isTopLevel(node), node->rec.varName);
  }
};

// buildPropertiesPage creates FInitContainer as a TReposInitsContainer; this cast relies on that.
TReposInitsContainer& reposInits(TVTInitsContainer& c) {
  return static_cast<TReposInitsContainer&>(c);
}

}  // namespace

std::vector<std::string> editorLines(const QString& text) {
  return reposEditorLines(text.toStdString());
}

// Icons come from the application style; an index outside the kReposImg cases gives a null icon.
QIcon reposImageIcon(int index) {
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

// The calls place the tree in the splitter before the page stack, and the stretch factors set in
// buildPages count on that order.
TVRepository::TVRepository(TNVSession& session, QWidget* parent)
    : QWidget(parent),
      FSession(session),
      FFiles(std::make_unique<TReposFiles>()),
      FModel(std::make_unique<TReposTreeModel>(*this)) {
  setWindowTitle(QStringLiteral("Verdane Respository"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(splitter);
  buildTree(splitter);
  buildPages(splitter);
  buildMenus();
}

TVRepository::~TVRepository() {
  // The views go with the widget; their models go first, and nothing calls back meanwhile.
  QObject::disconnect(FTree->selectionModel(), nullptr, this, nullptr);
  QObject::disconnect(FScriptEditor, nullptr, this, nullptr);
  QObject::disconnect(FModel.get(), nullptr, this, nullptr);
  // Members such as FModel and FInitModel are destroyed after this body but before the QWidget
  // base deletes the child views, so the views must let go of the models here.
  FTree->setModel(nullptr);
  FInitTree->setModel(nullptr);
}

// -- the pages --------------------------------------------------------------------------------

QWidget* TVRepository::addPage(const char* name, bool keepMargins) {
  // Pages are appended to FPages in call order. Without keepMargins the layout has no margins, so
  // the page's widget fills it.
  auto* page = new QWidget;
  page->setObjectName(QString::fromUtf8(name));
  auto* layout = new QVBoxLayout(page);
  if (!keepMargins) layout->setContentsMargins(0, 0, 0, 0);
  FPages->addWidget(page);
  return page;
}

void TVRepository::buildPages(QSplitter* splitter) {
  FPages = new QStackedWidget(splitter);
  // Index 0 (the tree) gets stretch 1 and index 1 (the pages) stretch 2, so spare width is split
  // one third to two thirds.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 2);

  buildPropertiesPage();

  FNotesTab = addPage("notesTab");
  FMemoNotes = new QPlainTextEdit;
  FMemoNotes->setObjectName(QStringLiteral("memoNotes"));
  FNotesTab->layout()->addWidget(FMemoNotes);

  buildScriptPage();

  FReportTab = addPage("reportTab");
  FReportView = new QTextBrowser;
  FReportView->setObjectName(QStringLiteral("wbReport"));
  // Clicking a link does not navigate away from the report's HTML.
  FReportView->setOpenLinks(false);
  FReportTab->layout()->addWidget(FReportView);

  FReposTab = addPage("reposTab", true);
  FReposPicture = new QLabel;
  FReposPicture->setAlignment(Qt::AlignCenter);
  FReposPicture->setPixmap(reposImageIcon(kReposImgRoot).pixmap(64, 64));
  FReposTab->layout()->addWidget(FReposPicture);
  // The pane starts on the repository picture, the same page showSelected picks for a root node.
  FPages->setCurrentWidget(FReposTab);
}

void TVRepository::buildPropertiesPage() {
  FPropertiesTab = addPage("PropertiesTab");
  FInitModel = std::make_unique<TVTTreeModel>();
  // The container keeps a reference to the model; FInitModel is declared before FInitContainer, so
  // it is destroyed after it.
  FInitContainer = std::make_unique<TReposInitsContainer>(*FInitModel);
  FInitModel->setColumns(
      {QStringLiteral("Variable"), QStringLiteral("Value"), QStringLiteral("Type")});
  FInitTree = new QTreeView;
  FInitTree->setObjectName(QStringLiteral("VirtualStringTree1"));
  FInitTree->setModel(FInitModel.get());
  // A double click also reaches editInitValue through the connection below, which either opens the
  // value editor itself or runs the folder chooser.
  FInitTree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  // The model has no view of its own, so its expansion requests are forwarded to this tree.
  connect(FInitModel.get(), &TVTTreeModel::expansionRequested, FInitTree,
          [this](const QModelIndex& i, bool e) { FInitTree->setExpanded(i, e); });
  connect(FInitTree, &QTreeView::doubleClicked, this,
          [this](const QModelIndex& i) { editInitValue(i); });
  FPropertiesTab->layout()->addWidget(FInitTree);
  FMemoInit = new QPlainTextEdit;
  FMemoInit->setObjectName(QStringLiteral("memoInit"));
  // The memo replaces the tree only when the shown item's inits come as native text.
  FMemoInit->hide();
  FPropertiesTab->layout()->addWidget(FMemoInit);
}

void TVRepository::buildScriptPage() {
  FManagerTab = addPage("managerTab");
  FScriptEditor = new TNumberedEdit(FManagerTab);
  FScriptEditor->setObjectName(QStringLiteral("SynEdit1"));
  FScriptEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  FScriptEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FScriptEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  // The highlighter works on the editor's document, so it sees every text change, including fills.
  FHighlighter = new TSynManager(FScriptEditor->document());
  // Context help on Ctrl+F1 (F1 stays the program's help): the construct under the cursor.
  auto* help = new QAction(FScriptEditor);
  help->setObjectName(QStringLiteral("scriptContextHelp"));
  help->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
  // The shortcut fires only while the script editor has focus.
  help->setShortcutContext(Qt::WidgetShortcut);
  FScriptEditor->addAction(help);
  connect(help, &QAction::triggered, this, [this] {
    // The cursor's line and its column within the line pick the word whose help context is shown.
    const QTextCursor c = FScriptEditor->textCursor();
    showApplicationHelp(
        keywordHelpContext(scriptWordAt(c.block().text(), c.positionInBlock()).toStdString()));
  });
  FManagerTab->layout()->addWidget(FScriptEditor);
  // Every text change commits at once; FFilling keeps showSelected's own setPlainText from being
  // taken back.
  connect(FScriptEditor, &QPlainTextEdit::textChanged, this, [this] {
    if (!FFilling) commitEdits();
  });
}

// -- showing and committing -------------------------------------------------------------------

void TVRepository::clearPages() {
  // FFilling suppresses commits while the editors are cleared. The script editor and report view
  // are not cleared here; the next showSelected overwrites whichever page it shows.
  FFilling = true;
  // With FShownItem null, any commitEdits called before the next show returns at once.
  FShownItem = nullptr;
  FMemoInitItem = nullptr;
  reposInits(*FInitContainer).locked = false;
  reposInits(*FInitContainer).outputComp = false;
  FInitModel->clear();
  // Undoes the swap a properties page with init text makes.
  FInitTree->show();
  FMemoInit->hide();
  FMemoInit->clear();
  FMemoNotes->clear();
  FFilling = false;
}

void TVRepository::forgetShown(const TReposItem* item) {
  // Clears when the shown item is the given item or lies within it, so the pages keep no pointer
  // into that subtree.
  if (reposItemWithin(FShownItem, item)) clearPages();
}

void TVRepository::showSelected(const QModelIndex& node) {
  clearPages();
  // An invalid index leaves the pages cleared on whatever page is current; a root node, which has
  // no item, shows the repository picture.
  if (!node.isValid()) return;
  TReposItem* item = GetReposItem(node);
  if (!item) {
    FPages->setCurrentWidget(FReposTab);
    return;
  }
  // The node's lock is passed in, so the content's readOnly reflects a read-only standard
  // repository.
  const TReposPageContent shown = reposPageContent(*item, locked(node));
  FFilling = true;
  FShownItem = item;
  auto showText = [&](QPlainTextEdit* editor) {
    editor->setPlainText(q(shown.text));
    // Freshly shown text is marked unmodified, so commitEdits takes nothing back until the user
    // edits it.
    editor->document()->setModified(false);
    editor->setReadOnly(shown.readOnly);
  };
  switch (shown.page) {
    case TReposPage::report:
      FPages->setCurrentWidget(FReportTab);
      FReportView->clear();
      FReportView->setHtml(q(shown.text));
      break;
    case TReposPage::notes:
      FPages->setCurrentWidget(FNotesTab);
      showText(FMemoNotes);
      break;
    case TReposPage::script:
      FPages->setCurrentWidget(FManagerTab);
      showText(FScriptEditor);
      break;
    case TReposPage::properties:
      FPages->setCurrentWidget(FPropertiesTab);
      if (shown.initText) {
        FInitTree->hide();
        FMemoInit->show();
        showText(FMemoInit);
        // Marks that the memo holds this item's text, which commitEdits checks before taking the
        // memo back.
        FMemoInitItem = item;
      } else {
        // The flags are set before any init is added, so every canEdit call sees them.
        reposInits(*FInitContainer).locked = shown.readOnly;
        reposInits(*FInitContainer).outputComp = shown.outputComp;
        // The cast relies on reposPageContent giving a properties page without init text only for
        // a component item.
        showComponentInits(static_cast<TCompItem&>(*item));
      }
      break;
    case TReposPage::repository:
      break;
  }
  FFilling = false;
}

void TVRepository::showComponentInits(TCompItem& comp) {
  // Inits are numbered from 1 and the loop ends at the first null: if getInit(3) is null, inits 1
  // and 2 are looked at, and any that makePropertyVisible rejects are skipped.
  for (int i = 1; TSDMLValue* v = comp.getInit(i); ++i)
    if (FInitContainer->makePropertyVisible(v->name()))
      FInitContainer->addTypedValueToVT(nullptr, v, -1, nullptr, false);
  // Every node starts expanded.
  FInitTree->expandAll();
}

QString TVRepository::currentPage() const {
  QWidget* w = FPages->currentWidget();
  // Empty when the stack has no current page.
  return w ? w->objectName() : QString();
}

void TVRepository::commitEdits() {
  TReposItem* item = FShownItem;
  if (!item) return;
  // Only edited text is taken back, so that showing an item never changes it.
  const QPlainTextEdit* editor = nullptr;
  // The item's kind picks the editor; a properties page counts only when the memo holds this
  // item's text, since edits in the init tree go to the values directly.
  switch (reposEditedPage(*item)) {
    case TReposPage::notes:
      editor = FMemoNotes;
      break;
    case TReposPage::script:
      editor = FScriptEditor;
      break;
    case TReposPage::properties:
      if (FMemoInitItem == item) editor = FMemoInit;
      break;
    default:
      break;
  }
  if (editor && editor->document()->isModified())
    reposTakeEditedText(*item, editor->toPlainText().toStdString());
}

bool TVRepository::editInitValue(const QModelIndex& initIndex) {
  TVTNode* node = FInitModel->nodeOf(initIndex);
  if (!node || !FShownItem) return false;
  TReposInitsContainer& inits = reposInits(*FInitContainer);
  // For any init other than the folder-choosing one, the value column is opened for editing when
  // allowed, and false is returned because nothing has changed yet.
  if (!reposInitChoosesFolder(inits.outputComp, inits.isTopLevel(node), node->rec.varName)) {
    if (FInitContainer->canEdit(node, 1)) FInitTree->edit(initIndex.siblingAtColumn(1));
    return false;
  }
  TTypedValue* value = FInitContainer->ToTypedValue(node);
  // A locked repository or a node without a typed value leaves the folder unchanged.
  if (inits.locked || !value) return false;
  const QString current = q(value->asString());
  // The chooser starts at the current value; an empty answer means cancelled and changes nothing.
  const QString chosen = FFolderChooser ? FFolderChooser(current)
                                        : QFileDialog::getExistingDirectory(this, QString(), current);
  if (chosen.isEmpty()) return false;
  std::string error;
  // A rejected folder is reported through showMessage and leaves the node unrepainted.
  if (!reposSetInitValue(*value, chosen.toStdString(), error)) {
    showMessage(q(error));
    return false;
  }
  FInitModel->repaint(node);
  return true;
}

// -- closing, messages ------------------------------------------------------------------------

void TVRepository::closeEvent(QCloseEvent* event) {
  // The pane lives as long as the main window.
  event->ignore();
}

void TVRepository::showMessage(const QString& text) {
  // A set callback replaces the dialog entirely.
  if (FMessage)
    FMessage(text);
  else
    QMessageBox::information(this, QStringLiteral("Repository"), text);
}

QMessageBox::StandardButton TVRepository::ask(const QString& text,
                                              QMessageBox::StandardButtons buttons) {
  // Without a callback, a standard question box offers the given buttons and its answer is
  // returned.
  if (FQuestion) return FQuestion(text, buttons);
  return QMessageBox::question(this, QStringLiteral("Confirm"), text, buttons);
}

}  // namespace vdn

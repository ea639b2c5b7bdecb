#include "gui/simscript.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/dynlib.h"
#include "core/osinterface.h"
#include "core/widgets/helppages.h"
#include "core/widgets/tvcontainer.h"
#include "core/widgets/typeicons.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/repositem.h"
#include "gui/reposwin.h"
#include "gui/simrun.h"
#include "standins/manager/managerapi.h"
#include "rules/codeblock.h"
#include "rules/exprval.h"
#include "rules/widgets/codeblockdlg.h"
#include "rules/widgets/synmanager.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace vdn {

namespace {

// The construct items of the popup in their order, with the keyword each one asks for.
constexpr std::array<std::pair<const char*, const char*>, 8> kConstructItems = {{
    {"On...", "ON"},
    {"Each...", "EACH"},
    {"From...", "FROM"},
    {"If...", "IF"},
    {"For...", "FOR"},
    {"Define...", "DEFINE"},
    {"Set...", "SET"},
    {"While...", "WHILE"},
}};

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }

QString editorText(const QString& text) {
  QString t = text;
  t.replace(QChar::ParagraphSeparator, '\n');
  t.replace(QChar::LineSeparator, '\n');
  return t;
}

}  // namespace

// -- texts -------------------------------------------------------------------------------------

std::optional<std::pair<int, int>> placeholderAt(const QString& line, int col) {
  return placeholderAt(line.toStdU16String(), col);
}

QString scriptWordAt(const QString& line, int col) {
  col = std::clamp(col, 0, static_cast<int>(line.size()));
  int start = col, end = col;
  while (start > 0 && isWordChar(line[start - 1])) --start;
  while (end < line.size() && isWordChar(line[end])) ++end;
  if (start == end || col >= end) return {};
  return line.mid(start, end - start);
}

QString qualifiedNodeName(const QTreeWidgetItem* leaf) {
  std::vector<TScriptTreeNode> path;
  for (const QTreeWidgetItem* a = leaf; a; a = a->parent())
    path.insert(path.begin(), {a->text(0).toStdString(), itemImage(a) == tiRECORD});
  return QString::fromStdString(qualifiedNodeName(path));
}

std::optional<QString> repositoryCodeText(const QMimeData* data) {
  if (!data || !data->hasFormat(kMimeReposDrag) || data->data(kMimeReposDrag) != "code" ||
      !data->hasFormat(kMimeCwCode))
    return std::nullopt;
  const QByteArray text = data->data(kMimeCwCode);
  const auto code = codeItemText(std::string_view(text.constData(), std::size_t(text.size())));
  if (!code) return std::nullopt;
  return QString::fromStdString(*code);
}

// -- the editor --------------------------------------------------------------------------------

class TScriptGutter : public QWidget {
 public:
  explicit TScriptGutter(TScriptEdit* edit) : QWidget(edit), FEdit(edit) {}
  QSize sizeHint() const override { return {FEdit->gutterWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { FEdit->paintGutter(event); }

 private:
  TScriptEdit* FEdit;
};

TScriptEdit::TScriptEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("managerEdit");
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setAcceptDrops(true);
  QFont mono("Courier New");
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSize(10);
  setFont(mono);
  setTabStopDistance(fontMetrics().horizontalAdvance(' ') * 2);
  FGutter = new TScriptGutter(this);
  FGutter->setObjectName("managerGutter");
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGutterWidth(); });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    if (dy)
      FGutter->scroll(0, dy);
    else
      FGutter->update(0, rect.y(), FGutter->width(), rect.height());
  });
  updateGutterWidth();
}

int TScriptEdit::gutterWidth() const {
  const int digits = gutterDigits(blockCount());
  return digits == 0 ? 0 : 12 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void TScriptEdit::updateGutterWidth() {
  setViewportMargins(gutterWidth(), 0, 0, 0);
  const QRect cr = contentsRect();
  FGutter->setGeometry(QRect(cr.left(), cr.top(), gutterWidth(), cr.height()));
}

QString TScriptEdit::currentLine() const { return textCursor().block().text(); }
int TScriptEdit::currentColumn() const { return textCursor().positionInBlock(); }

void TScriptEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    insertPlainText("  ");
  } else {
    QPlainTextEdit::keyPressEvent(event);
  }
  updateGutterWidth();
}

void TScriptEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  updateGutterWidth();
}

void TScriptEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (qobject_cast<QTreeWidget*>(event->source())) {
    setFocus();
    event->acceptProposedAction();
    return;
  }
  if (repositoryCodeText(event->mimeData())) {
    setFocus();
    event->acceptProposedAction();
    return;
  }
  // Other items of trees carry their texts, not script.
  if (qobject_cast<QAbstractItemView*>(event->source())) {
    event->ignore();
    return;
  }
  QPlainTextEdit::dragEnterEvent(event);
}

void TScriptEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (qobject_cast<QTreeWidget*>(event->source()) || repositoryCodeText(event->mimeData())) {
    // The caret follows the mouse, so the drop lands where the user sees it.
    setTextCursor(cursorForPosition(event->position().toPoint()));
    event->acceptProposedAction();
    return;
  }
  QPlainTextEdit::dragMoveEvent(event);
}

void TScriptEdit::dropEvent(QDropEvent* event) {
  if (QObject* source = event->source(); qobject_cast<QTreeWidget*>(source)) {
    setTextCursor(cursorForPosition(event->position().toPoint()));
    event->acceptProposedAction();
    emit treeDropped(source);
    return;
  }
  if (const auto code = repositoryCodeText(event->mimeData())) {
    setTextCursor(cursorForPosition(event->position().toPoint()));
    event->acceptProposedAction();
    emit codeDropped(*code);
    return;
  }
  QPlainTextEdit::dropEvent(event);
}

void TScriptEdit::contextMenuEvent(QContextMenuEvent* event) {
  emit popupRequested(event->globalPos());
}

void TScriptEdit::paintGutter(QPaintEvent* event) {
  QPainter painter(FGutter);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::PlaceholderText));
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  int bottom = top + qRound(blockBoundingRect(block).height());
  while (block.isValid() && top <= event->rect().bottom()) {
    if (block.isVisible() && bottom >= event->rect().top())
      painter.drawText(0, top, FGutter->width() - 6, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    block = block.next();
    top = bottom;
    bottom = top + qRound(blockBoundingRect(block).height());
  }
}

namespace {

class TFindDialog : public QDialog {
 public:
  TFindDialog(QWidget* parent, bool replace,
              std::function<void(const TSimScriptPage::TFindOptions&)> action)
      : QDialog(parent), FAct(std::move(action)) {
    setObjectName(replace ? "ReplaceDialog" : "FindDialog");
    setWindowTitle(replace ? "Replace" : "Find");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Find what:"), 0, 0);
    FText = new QLineEdit;
    FText->setObjectName("findText");
    grid->addWidget(FText, 0, 1);
    if (replace) {
      grid->addWidget(new QLabel("Replace with:"), 1, 0);
      FReplacement = new QLineEdit;
      FReplacement->setObjectName("replaceText");
      grid->addWidget(FReplacement, 1, 1);
    }
    FWhole = new QCheckBox("Match whole word only");
    FCase = new QCheckBox("Match case");
    grid->addWidget(FWhole, 2, 0, 1, 2);
    grid->addWidget(FCase, 3, 0, 1, 2);
    FUp = new QRadioButton("Up");
    auto* down = new QRadioButton("Down");
    down->setChecked(true);
    if (!replace) {
      auto* dir = new QGroupBox("Direction");
      auto* dl = new QHBoxLayout(dir);
      dl->addWidget(FUp);
      dl->addWidget(down);
      grid->addWidget(dir, 4, 0, 1, 2);
    }
    auto* buttons = new QVBoxLayout;
    const auto button = [&](const char* caption, auto mode) {
      auto* b = new QPushButton(caption);
      connect(b, &QPushButton::clicked, this, [this, mode] { act(mode); });
      buttons->addWidget(b);
      return b;
    };
    button("Find Next", TSimScriptPage::TFindOptions::None)->setDefault(true);
    if (replace) {
      button("Replace", TSimScriptPage::TFindOptions::One);
      button("Replace All", TSimScriptPage::TFindOptions::All);
    }
    auto* cancel = new QPushButton("Cancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2, 5, 1);
  }
  void start(const QString& text) {
    FText->setText(text);
    FText->selectAll();
  }

 private:
  void act(int mode) {
    TSimScriptPage::TFindOptions o;
    o.text = FText->text();
    if (o.text.isEmpty()) return;
    o.replacement = FReplacement ? FReplacement->text() : QString();
    o.matchCase = FCase->isChecked();
    o.wholeWord = FWhole->isChecked();
    o.backwards = FUp->isChecked();
    o.replace = static_cast<decltype(o.replace)>(mode);
    FAct(o);
  }
  std::function<void(const TSimScriptPage::TFindOptions&)> FAct;
  QLineEdit* FText = nullptr;
  QLineEdit* FReplacement = nullptr;
  QCheckBox* FWhole = nullptr;
  QCheckBox* FCase = nullptr;
  QRadioButton* FUp = nullptr;
};

}  // namespace

// -- the page ----------------------------------------------------------------------------------

TSimScriptPage::TSimScriptPage(TCWSimulation& doc, TNVSession& session, QWidget* parent)
    : TSimPage(parent), FDoc(doc), FSession(session) {
  auto* layout = new QVBoxLayout(this);
  FEdit = new TScriptEdit;
  FHL = new TSynManager(FEdit->document());
  layout->addWidget(FEdit, 1);

  auto* panel = new QWidget;
  panel->setObjectName("pnlManager");
  auto* pl = new QHBoxLayout(panel);
  pl->setContentsMargins(0, 0, 0, 0);
  FLogSet = new QCheckBox("Log Set events");
  FLogSet->setObjectName("cbxLogSetEvents");
  FLogManager = new QCheckBox("Log Manager output to logfile");
  FLogManager->setObjectName("cbxLogManager");
  FLogBox = new QLineEdit;
  FLogBox->setObjectName("edManagerLog");
  FLogBox->setEnabled(false);
  FParse = new QPushButton("Test parsing");
  FParse->setObjectName("btnParseMgr");
  pl->addWidget(FLogSet);
  pl->addWidget(FLogManager);
  pl->addWidget(FLogBox, 1);
  pl->addWidget(FParse);
  layout->addWidget(panel);

  connect(FParse, &QPushButton::clicked, this, [this] { btnParseMgrClick(); });
  connect(FLogManager, &QCheckBox::clicked, this, [this] { cbxLogManagerClick(); });
  connect(FEdit, &QPlainTextEdit::textChanged, this, [this] {
    if (FLoading) return;
    SetManagerTabCaption(true);
    emit modified();
  });
  for (QObject* w : {static_cast<QObject*>(FLogSet), static_cast<QObject*>(FLogBox)}) {
    if (auto* c = qobject_cast<QCheckBox*>(w))
      connect(c, &QCheckBox::toggled, this, [this] {
        if (!FLoading) emit modified();
      });
    if (auto* e = qobject_cast<QLineEdit*>(w))
      connect(e, &QLineEdit::textEdited, this, [this] { emit modified(); });
  }
  connect(FEdit, &TScriptEdit::treeDropped, this, [this](QObject* s) { managerEditDragDrop(s); });
  connect(FEdit, &TScriptEdit::codeDropped, this, [this](const QString& code) {
    insertAtCaret(code);
    if (FComp && componentInDocument(FComp)) storeScript(FComp);
  });

  // The popup and the editor's keys.
  FPopup = new QMenu(this);
  FPopup->setObjectName("pmuCodeBlock");
  FHelpFor = FPopup->addAction("Help for", this, [this] { Help1Click(); });
  FHelpSep = FPopup->addSeparator();
  for (std::size_t i = 0; i < kConstructItems.size(); ++i) {
    const QString keyword = kConstructItems[i].second;
    FConstructs.push_back(FPopup->addAction(kConstructItems[i].first, this,
                                            [this, keyword] { insertConstruct(keyword); }));
    if (i == 2 || i == 4 || i == 6) FConstructs.push_back(FPopup->addSeparator());
  }
  FConstructs.push_back(FPopup->addSeparator());
  FCut = FPopup->addAction("Cut", FEdit, &QPlainTextEdit::cut);
  FCopy = FPopup->addAction("Copy", FEdit, &QPlainTextEdit::copy);
  FPaste = FPopup->addAction("Paste", FEdit, &QPlainTextEdit::paste);
  FPopup->addSeparator();
  auto* find = FPopup->addAction("Find...", this, [this] { Find1Click(); });
  auto* again = FPopup->addAction("Find again", this, [this] { Findagain1Click(); });
  FPopup->addAction("Replace...", this, [this] { Replace1Click(); });
  FPopup->addSeparator();
  FPopup->addAction("Print...", this, [this] { printManagerScript(); });
  find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  again->setShortcut(QKeySequence(Qt::Key_F3));
  for (QAction* a : {find, again}) {
    a->setShortcutContext(Qt::WidgetShortcut);
    FEdit->addAction(a);
  }
  connect(FEdit, &TScriptEdit::popupRequested, this, [this](const QPoint& at) {
    preparePopup();
    FPopup->exec(at);
  });

  FBox = [this](const QString& kind, const QString& text) {
    if (kind == "error")
      QMessageBox::critical(this, "Verdane", text);
    else if (kind == "warning")
      QMessageBox::warning(this, "Verdane", text);
    else
      QMessageBox::information(this, "Verdane", text);
  };
  FBeep = [] { QApplication::beep(); };
  FPrintDialog = [this](QPrinter& printer, bool& selectionOnly) {
    printer.setFromTo(1, 1);
    QPrintDialog dlg(&printer, this);
    dlg.setMinMax(1, 999);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, FEdit->textCursor().hasSelection());
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dlg.exec() != QDialog::Accepted) return false;
    selectionOnly = dlg.printRange() == QAbstractPrintDialog::Selection;
    if (dlg.printRange() != QAbstractPrintDialog::PageRange) printer.setFromTo(0, 0);
    return true;
  };
  FConstruct = [this](const QStringList& script, const QString& keyword, TPackedDate start) {
    TdlgCodeBlock dlg(this);
    dlg.Initialise(script, keyword, start);
    return dlg.exec() == QDialog::Accepted ? dlg.GetCodeBlock() : QString();
  };
}

TSimScriptPage::~TSimScriptPage() = default;

void TSimScriptPage::box(const QString& kind, const QString& text) {
  if (FBox) FBox(kind, text);
}

bool TSimScriptPage::componentInDocument(const TDXLComponent* comp) const {
  if (!comp) return false;
  TArrDXLComp all;
  FDoc.getAllComps(all);
  return std::find(all.begin(), all.end(), comp) != all.end();
}

TPackedDate TSimScriptPage::startDate() const {
  if (FStart) {
    const QDate d = FStart();
    return d.isValid() ? packDate(d.day(), d.month(), d.year()) : 0;
  }
  try {
    if (FDoc.Start() != 0) return dateTimeToPacked(FDoc.Start());
  } catch (const std::exception&) {
  }
  return 0;
}

void TSimScriptPage::showComponent(TDXLComponent* comp) {
  // Edits of the component shown before go back to it first.
  if (FComp && componentInDocument(FComp)) storeScript(FComp);
  FComp = isScriptComponent(comp) ? comp : nullptr;
  if (FComp) loadScript(FComp);
}

void TSimScriptPage::storeToDocument() {
  if (FComp && componentInDocument(FComp)) storeScript(FComp);
}

void TSimScriptPage::loadScript(TDXLComponent* comp) {
  if (!isScriptComponent(comp)) return;
  FLoading = true;
  std::vector<std::string> rules;
  FDoc.getRules(comp, rules);
  QStringList lines;
  for (const std::string& l : rules) lines << QString::fromStdString(l);
  FEdit->setPlainText(lines.join('\n'));
  int top = 0;
  for (const auto& [c, line] : ScriptTopLines)
    if (c == comp) top = line;
  FEdit->verticalScrollBar()->setValue(top);
  FLogSet->setChecked(comp->getInitBoolByName("log_set"));
  FLogBox->setText(QString::fromStdString(comp->getInitStringByName("logfile")));
  FLogManager->setChecked(!FLogBox->text().isEmpty());
  FLogBox->setEnabled(FLogManager->isChecked());
  FEdit->updateGutterWidth();
  FEdit->setVisible(true);
  FEdit->document()->setModified(false);
  SetManagerTabCaption(false);
  FLoading = false;
}

void TSimScriptPage::storeScript(TDXLComponent* comp) {
  if (!isScriptComponent(comp)) return;
  std::vector<std::string> rules;
  FDoc.setRules(comp, scriptLines(GetManagerScript().toStdString()));
  comp->setInitByName("log_set", FLogSet->isChecked());
  const std::string docFile = FDocFile ? FDocFile().toStdString() : std::string();
  const std::string log = writablePath(FLogBox->text().toStdString(), docFile, redirectFolder());
  {
    QSignalBlocker block(FLogBox);
    FLogBox->setText(QString::fromStdString(log));
  }
  comp->setInitByName("logfile", log);
  const int top = FEdit->verticalScrollBar()->value();
  for (auto& [c, line] : ScriptTopLines) {
    if (c == comp) {
      line = top;
      return;
    }
  }
  ScriptTopLines.emplace_back(comp, top);
}

QString TSimScriptPage::GetManagerScript() const { return FEdit->toPlainText(); }

void TSimScriptPage::SetManagerTabCaption(bool changed) {
  for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
    if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
      const int at = tabs->indexOf(this);
      if (at >= 0) tabs->setTabText(at, QString::fromStdString(managerTabCaption(changed)));
      return;
    }
  }
}

TSimScriptPage::TCheck TSimScriptPage::validateScript(QString& message) {
  message.clear();
  const std::string path = FDoc.managerLibraryPath();
  if (path.empty() || !TOSInterface::fileExists(path)) {
    message = QString::fromStdString(missingLibraryMessage(path));
    return TCheck::NoLibrary;
  }
  try {
    DynLib lib(path);
    auto validate = lib.function<TValidateRulesFn>("validateRules");
    const std::string script = scriptForCheck(GetManagerScript().toStdString());
    // 250 bytes for the library, and a last zero it cannot touch.
    std::array<char, 251> buffer{};
    const bool ok = validate(script.c_str(), startDate(), buffer.data(), 250);
    buffer.back() = '\0';
    message = QString::fromUtf8(buffer.data());
    return ok ? TCheck::Valid : TCheck::Invalid;
  } catch (const DynLibError& e) {
    message = QString::fromUtf8(e.what());
    return TCheck::NoLibrary;
  }
}

bool TSimScriptPage::canLeavePage() {
  QString message;
  const TCheck check = validateScript(message);
  if (auto notice = leaveNotice(check, message.toStdString(), FWarnedNoLibrary))
    box(QString::fromStdString(notice->kind), QString::fromStdString(notice->text));
  if (check == TCheck::NoLibrary) FWarnedNoLibrary = true;
  return mayLeave(check);
}

void TSimScriptPage::btnParseMgrClick() {
  QString message;
  const TCheck check = validateScript(message);
  const TScriptNotice notice = parseNotice(check, message.toStdString());
  box(QString::fromStdString(notice.kind), QString::fromStdString(notice.text));
}

void TSimScriptPage::cbxLogManagerClick() {
  const bool on = FLogManager->isChecked();
  FLogBox->setEnabled(on);
  if (on && FLogBox->text().isEmpty()) {
    FLogBox->setText(QString::fromStdString(
        defaultLogFile(FSession.WorkingPath(), FComp ? FComp->Name() : std::string("manager"))));
  } else if (!on) {
    FLogBox->clear();
  }
  emit modified();
}

// -- the left pages ----------------------------------------------------------------------------

QTreeWidget* TSimScriptPage::buildTree(QWidget* page, const char* name, QRadioButton*& first,
                                       QRadioButton*& second, const char* firstText,
                                       const char* secondText) {
  auto* layout = page->layout() ? static_cast<QVBoxLayout*>(page->layout()) : new QVBoxLayout(page);
  auto* group = new QGroupBox;
  group->setObjectName(QString(name) == "tvVariables" ? "radgrpVariables" : "radgrpEvents");
  auto* gl = new QHBoxLayout(group);
  first = new QRadioButton(firstText);
  second = new QRadioButton(secondText);
  first->setChecked(true);
  gl->addWidget(first);
  gl->addWidget(second);
  layout->addWidget(group);
  auto* tree = new QTreeWidget;
  tree->setObjectName(name);
  tree->setHeaderHidden(true);
  tree->setDragEnabled(true);
  tree->setDragDropMode(QAbstractItemView::DragOnly);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->installEventFilter(this);
  layout->addWidget(tree, 1);
  connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree] {
    const QString text = GetTreeItem(tree);
    if (text.isEmpty()) return;
    FEdit->textCursor().insertText(text);
    FEdit->updateGutterWidth();
  });
  return tree;
}

void TSimScriptPage::attachLeftPages(QTabWidget* left, QWidget* variablesPage,
                                     QWidget* eventsPage) {
  FLeft = left;
  FVarsPage = variablesPage;
  FEventsPage = eventsPage;
  FVars = buildTree(variablesPage, "tvVariables", FReadable, FWriteable, "readable", "writeable");
  FEvents = buildTree(eventsPage, "tvEvents", FSubscribed, FPublished, "subscribed", "published");
  connect(FWriteable, &QRadioButton::toggled, this, [this] { refreshVariablesTree(); });
  connect(FPublished, &QRadioButton::toggled, this, [this] { refreshEventsTree(); });
  FLeftIndex = left->currentIndex();
  connect(left, &QTabWidget::currentChanged, this, [this](int index) { leftTabChanged(index); });
}

void TSimScriptPage::leftTabChanged(int index) {
  if (index == FLeftIndex) return;
  const bool wasShown = FLeftIndex >= 0 && FLeft->isTabVisible(FLeftIndex);
  const bool scriptPages = FLeft->isTabVisible(FLeft->indexOf(FVarsPage));
  if (wasShown && scriptPages && FComp) {
    QString message;
    const TCheck check = validateScript(message);
    if (check == TCheck::Invalid) {
      {
        QSignalBlocker block(FLeft);
        FLeft->setCurrentIndex(FLeftIndex);
      }
      box("error", "Manager script errors: " + message);
      return;
    }
    if (check == TCheck::NoLibrary && !FWarnedNoLibrary) {
      FWarnedNoLibrary = true;
      box("warning", "The manager script cannot be checked: " + message);
    }
  }
  FLeftIndex = index;
  QWidget* now = FLeft->widget(index);
  if (FComp && (now == FVarsPage || now == FEventsPage) && componentInDocument(FComp))
    storeScript(FComp);
  if (now == FVarsPage) refreshVariablesTree();
  if (now == FEventsPage) refreshEventsTree();
}

void TSimScriptPage::refreshVariablesTree() {
  if (!FVars) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QList<QIcon> icons;
  loadTypeIcons(icons);
  if (FModelImages) icons.append(*FModelImages);
  TTVCompVarsCont cont(*FVars);
  cont.setImages(icons);
  cont.setErrorBox([this](const QString& m) { box("error", m); });
  cont.setShowWriteableProp(FWriteable->isChecked());
  cont.setManagerProperties([this](TDXLComponent& manager) {
    TTVCompVarsCont::TValueList values;
    try {
      std::vector<std::unique_ptr<TCompProperty>> props;
      FDoc.getManagerProperties(&manager, props);
      for (auto& p : props) values.push_back(std::move(p));
    } catch (const std::exception&) {
      // Without the library the script's own variables are not listed.
    }
    return values;
  });
  cont.buildTreeView(FDoc, FModelIconMap ? *FModelIconMap : TModelImageMap{},
                     COMPONENT_ICON_OFFSET);
  setTreeHints(FVars, false);
  QApplication::restoreOverrideCursor();
}

void TSimScriptPage::refreshEventsTree() {
  if (!FEvents) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QList<QIcon> icons;
  loadTypeIcons(icons);
  if (FModelImages) icons.append(*FModelImages);
  TTVCompEventCont cont(*FEvents);
  cont.setImages(icons);
  cont.setErrorBox([this](const QString& m) { box("error", m); });
  cont.setShowPublishedEvents(FPublished->isChecked());
  cont.buildTreeView(FDoc, FModelIconMap ? *FModelIconMap : TModelImageMap{},
                     COMPONENT_ICON_OFFSET);
  setTreeHints(FEvents, true);
  QApplication::restoreOverrideCursor();
}

void TSimScriptPage::setTreeHints(QTreeWidget* tree, bool events) {
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
    const int image = itemImage(item);
    TDXLComponent* owner = item->parent() ? itemComponent(item->parent()) : nullptr;
    const std::string name = item->text(0).toStdString();
    if (owner && !events && image >= tiINT && image <= tiRECORD) {
      if (TCompProperty* p = owner->getPropertyByName(name); p && !p->sDescr.empty())
        item->setToolTip(0, QString::fromStdString(wrapAtBlanks(p->sDescr, 45)));
    }
    if (owner && events && (image == tiEVENT || image == tiSEQEVENT)) {
      if (TCompEvent* e = owner->getEventByName(name)) {
        std::vector<std::string> members;
        for (int i = 1; i <= e->memberCount(); ++i) members.push_back(e->getMember(i)->name());
        item->setToolTip(0, QString::fromStdString(eventHint(name, members, e->sDescr)));
      }
    }
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i));
}

QString TSimScriptPage::GetTreeItem(QTreeWidget* tree) const {
  QTreeWidgetItem* leaf = tree ? tree->currentItem() : nullptr;
  if (!leaf || !leaf->parent() || leaf->childCount() > 0) return {};
  const QString name = qualifiedNodeName(leaf);
  const int image = itemImage(leaf);
  if (tree == FEvents && (image == tiEVENT || image == tiSEQEVENT)) {
    TDXLComponent* owner = itemComponent(leaf->parent());
    TCompEvent* e = owner ? owner->getEventByName(leaf->text(0).toStdString()) : nullptr;
    if (e) {
      if (FPublished && FPublished->isChecked()) {
        const TExpressionValue value(*e);
        return QString::fromStdString(publishedEventText(name.toStdString(), value.getText(-2, 0)));
      }
      std::vector<std::string> members;
      for (int i = 1; i <= e->memberCount(); ++i) members.push_back(e->getMember(i)->name());
      return QString::fromStdString(subscribedEventText(name.toStdString(), members));
    }
  }
  return name;
}

void TSimScriptPage::managerEditDragDrop(QObject* source) {
  insertAtCaret(GetTreeItem(qobject_cast<QTreeWidget*>(source)));
}

void TSimScriptPage::insertAtCaret(const QString& text) {
  if (text.isEmpty()) return;
  QTextCursor cursor = FEdit->textCursor();
  if (!cursor.hasSelection()) {
    if (const auto ph = placeholderAt(cursor.block().text(), cursor.positionInBlock())) {
      const int at = cursor.block().position();
      cursor.setPosition(at + ph->first);
      cursor.setPosition(at + ph->second, QTextCursor::KeepAnchor);
    }
  }
  cursor.insertText(text);
  FEdit->setTextCursor(cursor);
  FEdit->updateGutterWidth();
}

void TSimScriptPage::treeKey(QTreeWidget* tree, QKeyEvent* event) {
  // As the model tree does: the node stays open, its children open or close.
  QTreeWidgetItem* item = tree->currentItem();
  if (!item) return;
  item->setExpanded(true);
  for (int i = 0; i < item->childCount(); ++i)
    item->child(i)->setExpanded(event->key() == Qt::Key_Right);
}

bool TSimScriptPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == FVars || watched == FEvents)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & Qt::ControlModifier) &&
        (key->key() == Qt::Key_Right || key->key() == Qt::Key_Left)) {
      treeKey(static_cast<QTreeWidget*>(watched), key);
      return true;
    }
  }
  return TSimPage::eventFilter(watched, event);
}

// -- popup, constructs and help ----------------------------------------------------------------

QMenu* TSimScriptPage::popupMenu() { return FPopup; }

void TSimScriptPage::preparePopup() {
  FHelpFor->setVisible(false);
  FHelpSep->setVisible(false);
  for (QAction* a : FConstructs) a->setVisible(true);
  const QTextCursor remembered = FEdit->textCursor();
  const QString word = scriptWordAt(FEdit->currentLine(), FEdit->currentColumn()).toUpper();
  if (isScriptKeyword(word.toStdString())) {
    FHelpFor->setText("Help for " + word.toLower());
    FHelpFor->setVisible(true);
    FHelpSep->setVisible(true);
    for (QAction* a : FConstructs) a->setVisible(false);
  }
  FEdit->setTextCursor(remembered);
  FCut->setEnabled(remembered.hasSelection());
  FCopy->setEnabled(remembered.hasSelection());
  FPaste->setEnabled(!QApplication::clipboard()->text().isEmpty());
}

void TSimScriptPage::Help1Click() {
  showApplicationHelp(
      keywordHelpContext(scriptWordAt(FEdit->currentLine(), FEdit->currentColumn()).toStdString()));
}

void TSimScriptPage::insertConstruct(const QString& keyword) {
  QString block;
  try {
    block =
        FConstruct ? FConstruct(GetManagerScript().split('\n'), keyword, startDate()) : QString();
  } catch (const std::exception& e) {
    box("error", QString::fromUtf8(e.what()));
    return;
  }
  if (block.isEmpty()) return;
  FEdit->textCursor().insertText(QString::fromStdString(constructBlockText(block.toStdString())));
  FEdit->updateGutterWidth();
  if (FComp && componentInDocument(FComp)) storeScript(FComp);
}

// -- find and replace --------------------------------------------------------------------------

bool TSimScriptPage::findAndReplace(const TFindOptions& options, int* count) {
  FLastFind = options;
  FLastFind.replace = TFindOptions::None;
  if (count) *count = 0;
  if (options.text.isEmpty()) return false;
  QTextDocument::FindFlags flags;
  if (options.matchCase) flags |= QTextDocument::FindCaseSensitively;
  if (options.wholeWord) flags |= QTextDocument::FindWholeWords;
  if (options.backwards) flags |= QTextDocument::FindBackward;
  QTextDocument* doc = FEdit->document();
  const Qt::CaseSensitivity cs = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;

  if (options.replace == TFindOptions::All) {
    int n = 0;
    QTextCursor edit(doc);
    edit.beginEditBlock();
    QTextCursor at(doc);
    flags &= ~QTextDocument::FindBackward;
    while (true) {
      at = doc->find(options.text, at, flags);
      if (at.isNull()) break;
      at.insertText(options.replacement);
      ++n;
    }
    edit.endEditBlock();
    if (count) *count = n;
    if (n > 0) return true;
  } else {
    QTextCursor cursor = FEdit->textCursor();
    bool replaced = false;
    if (options.replace == TFindOptions::One && cursor.hasSelection() &&
        editorText(cursor.selectedText()).compare(options.text, cs) == 0) {
      cursor.insertText(options.replacement);
      FEdit->setTextCursor(cursor);
      replaced = true;
      if (count) *count = 1;
    }
    const QTextCursor found = doc->find(options.text, FEdit->textCursor(), flags);
    if (!found.isNull()) {
      FEdit->setTextCursor(found);
      return true;
    }
    if (replaced) return true;
  }
  FBeep();
  box("info", options.text + " not found");
  return false;
}

void TSimScriptPage::Find1Click() {
  auto* dlg = findChild<TFindDialog*>("FindDialog", Qt::FindDirectChildrenOnly);
  if (!dlg)
    dlg = new TFindDialog(this, false, [this](const TFindOptions& o) { findAndReplace(o); });
  dlg->start(editorText(FEdit->textCursor().selectedText()));
  dlg->show();
  dlg->raise();
}

void TSimScriptPage::Replace1Click() {
  auto* dlg = findChild<TFindDialog*>("ReplaceDialog", Qt::FindDirectChildrenOnly);
  if (!dlg) dlg = new TFindDialog(this, true, [this](const TFindOptions& o) { findAndReplace(o); });
  dlg->start(editorText(FEdit->textCursor().selectedText()));
  dlg->show();
  dlg->raise();
}

void TSimScriptPage::Findagain1Click() {
  if (FLastFind.text.isEmpty()) {
    Find1Click();
    return;
  }
  QTextCursor cursor = FEdit->textCursor();
  cursor.setPosition(cursor.selectionEnd());
  FEdit->setTextCursor(cursor);
  findAndReplace(FLastFind);
}

// -- printing ----------------------------------------------------------------------------------

void TSimScriptPage::printManagerScript() {
  QPrinter printer(QPrinter::HighResolution);
  bool selectionOnly = false;
  if (!FPrintDialog || !FPrintDialog(printer, selectionOnly)) return;
  printScript(printer, selectionOnly);
}

int TSimScriptPage::printScript(QPrinter& printer, bool selectionOnly) {
  printer.setFullPage(true);
  const QTextCursor cursor = FEdit->textCursor();
  QTextDocument text;
  text.setPlainText(selectionOnly && cursor.hasSelection() ? editorText(cursor.selectedText())
                                                           : GetManagerScript());
  TSynManager colours(&text);
  colours.rehighlight();
  TScriptPrintJob job;
  const QString docFile = FDocFile ? FDocFile() : QString();
  job.title = QString::fromStdString(scriptPrintTitle(FDoc.Name(), docFile.toStdString()));
  job.font = FEdit->font();
  job.tabWidth = 2;
  job.fromPage = printer.fromPage();
  job.toPage = printer.toPage();
  printer.setDocName(QString::fromStdString(FDoc.Name()));
  QPainter painter;
  if (!painter.begin(&printer)) {
    box("error", "The script cannot be printed");
    return 0;
  }
  const int pages =
      paintScriptPages(printer, painter, text, job, [&] { return printer.newPage(); });
  painter.end();
  return pages;
}

}  // namespace vdn

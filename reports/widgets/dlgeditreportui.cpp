// The report designer's controls: one builder for each part of the dialog, the popup menu of
// the section tree, and the wiring of the controls to the dialog's handlers.
#include "reports/widgets/dlgeditreport.h"

#include "core/widgets/dateedit.h"
#include "core/widgets/helppages.h"
#include "reports/widgets/vargriddelegate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vdn {

namespace {

// Help topic number handed to showApplicationHelp by the Help button; it sits in this file's
// unnamed namespace, so a constant of the same name elsewhere does not clash.
constexpr int HELP_CONTEXT = 10240;

// Converts a name-table entry to a QString, decoding UTF-8 with the view's explicit length, so the
// text needs no terminating null.
QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// Builds the whole dialog in a fixed order: the layout builders run first because later steps fill
// or hide controls they create, then the transform combo is filled, then rgPeriodTypeClick brings
// the period panels in line with the default Dates choice, and connectControls runs last.
// Connecting last means that adding the first transform item, which moves the combo's current
// index from -1 to 0 and emits currentIndexChanged, reaches no handler.
void TfrmReportCfg::buildControls() {
  auto* top = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  // Stretch 1 on the body and none on the button row gives all extra height to the body, so the
  // OK/Cancel/Help row keeps its natural height.
  top->addLayout(body, 1);
  // Stretch 2 here against 5 for the right column gives the tree 2/7 of spare width, e.g. 70 spare
  // pixels give 20 to the tree and 50 to the settings.
  body->addLayout(buildTreeColumn(), 2);

  // Right: the section's settings above its variables or text.
  auto* right = new QVBoxLayout;
  right->addLayout(buildHeadings());
  right->addWidget(buildPeriodGroup());
  right->addWidget(buildKindPages());
  // Only the variables/text pages stretch, so the headings, period group and settings pages above
  // them stay at their natural height.
  right->addWidget(buildVariablesPages(), 1);
  body->addLayout(right, 5);
  top->addLayout(buildButtons());

  // Form creation state: chart transforms, "Simple", "Days", dates.
  for (TTransform t : transformChoices(TSectionType::secChart))
    period.cbxTransform->addItem(qs(TransformNames[static_cast<std::size_t>(t)]));
  // These two chart check boxes start hidden; they are still built and placed on the chart page by
  // buildKindPages.
  pages.cbxAllProviders->hide();
  pages.cbxMatchScaling->hide();
  // Called directly because setChecked on the Dates button emits no idClicked, and that connection
  // does not exist yet anyway.
  rgPeriodTypeClick();
  // Must come after every builder, since it dereferences the control pointers they set; its
  // context-menu handler also uses menu.PopupMenu1, which buildMenu creates, once the user
  // right-clicks the tree.
  connectControls();
}

// Left: report name, description, section tree.
QLayout* TfrmReportCfg::buildTreeColumn() {
  // Returned as a bare layout that the caller adopts through addLayout; the widgets inside are
  // parented to the dialog directly.
  auto* left = new QVBoxLayout;
  auto* names = new QGridLayout;
  tree.edReportName = new QLineEdit(this);
  tree.edReportName->setObjectName("edReportName");
  tree.edDescr = new QLineEdit(this);
  tree.edDescr->setObjectName("edDescr");
  names->addWidget(new QLabel("Report name:", this), 0, 0);
  names->addWidget(tree.edReportName, 0, 1);
  names->addWidget(new QLabel("Descr.", this), 1, 0);
  names->addWidget(tree.edDescr, 1, 1);
  left->addLayout(names);
  tree.tvSections = new QTreeWidget(this);
  tree.tvSections->setObjectName("tvSections");
  tree.tvSections->setHeaderHidden(true);
  // With a custom policy Qt shows no menu of its own and emits customContextMenuRequested instead,
  // which connectControls turns into PopupMenu1.
  tree.tvSections->setContextMenuPolicy(Qt::CustomContextMenu);
  // Only the edit key starts renaming a node; double-click does not, and the Rename menu action
  // uses editItem, which works regardless of these triggers.
  tree.tvSections->setEditTriggers(QAbstractItemView::EditKeyPressed);
  left->addWidget(tree.tvSections, 1);
  auto* moves = new QHBoxLayout;
  // The up and down buttons carry only arrows and tooltips here; connectControls wires them to
  // sbtnUpClick and sbtnDownClick.
  tree.sbtnUp = new QToolButton(this);
  tree.sbtnUp->setArrowType(Qt::UpArrow);
  tree.sbtnUp->setToolTip("Move up the tree");
  tree.sbtnDown = new QToolButton(this);
  tree.sbtnDown->setArrowType(Qt::DownArrow);
  tree.sbtnDown->setToolTip("Move down the tree");
  moves->addWidget(tree.sbtnUp);
  moves->addWidget(tree.sbtnDown);
  moves->addStretch();
  left->addLayout(moves);
  return left;
}

// Builds the framed, centred lblPanel, which gets no text here, and a two-row grid of heading and
// sub-heading edits; unlike most captions in the dialog, the two row labels are kept in head as
// members.
QLayout* TfrmReportCfg::buildHeadings() {
  auto* col = new QVBoxLayout;
  head.lblPanel = new QLabel(this);
  head.lblPanel->setAlignment(Qt::AlignCenter);
  head.lblPanel->setFrameShape(QFrame::StyledPanel);
  col->addWidget(head.lblPanel);
  auto* heads = new QGridLayout;
  head.lblHeading = new QLabel("Heading:", this);
  head.edSectionHead = new QLineEdit(this);
  head.edSectionHead->setObjectName("edSectionHead");
  head.lblSubHeading = new QLabel("Sub heading:", this);
  head.edSectionDescr = new QLineEdit(this);
  head.edSectionDescr->setObjectName("edSectionDescr");
  heads->addWidget(head.lblHeading, 0, 0);
  heads->addWidget(head.edSectionHead, 0, 1);
  heads->addWidget(head.lblSubHeading, 1, 0);
  heads->addWidget(head.edSectionDescr, 1, 1);
  col->addLayout(heads);
  return col;
}

namespace {

// One "Between <count> <unit> <direction> and <event>" row of the period group.
QWidget* eventLine(QWidget* parent, QComboBox*& ev, QSpinBox*& count, QComboBox*& unit,
                   QComboBox*& dir, QLabel*& first, QLabel*& andLabel) {
  // Builds one row widget and hands its controls back through the reference parameters, so each
  // call fills a separate set of members. The combo items are fixed here: unit index 0, 1, 2 is
  // Days, Months, Years and direction index 0, 1 is Before, After.
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  // Zero margins keep the row's controls aligned with the other panels of the group.
  row->setContentsMargins(0, 0, 0, 0);
  first = new QLabel("Between", w);
  count = new QSpinBox(w);
  // Starts with range 0 to 366; connectControls passes this spin box to limitOffsetCount whenever
  // the unit combo changes.
  count->setRange(0, 366);
  unit = new QComboBox(w);
  unit->addItems({"Days", "Months", "Years"});
  dir = new QComboBox(w);
  dir->addItems({"Before", "After"});
  andLabel = new QLabel("and", w);
  ev = new QComboBox(w);
  // Fills eventName(1) and eventName(2), so combo index i stands for event i + 1, e.g. index 0 is
  // event 1.
  for (int e = 1; e <= 2; ++e) ev->addItem(QString::fromStdString(TGReport::eventName(e)));
  // Added in reading order, giving rows like "Between 3 Days Before and <event>".
  for (QWidget* c : std::initializer_list<QWidget*>{first, count, unit, dir, andLabel, ev})
    row->addWidget(c);
  row->addStretch();
  return w;
}

}  // namespace

// Transform and period.
QWidget* TfrmReportCfg::buildPeriodGroup() {
  // Builds the group box holding the transform row and the period panels; each panel (interval,
  // period type, dates, two event lines, percentiles) is its own margin-less widget, so it can be
  // shown or hidden as one.
  TPeriodControls& p = period;
  p.gbTransform = new QGroupBox(this);
  auto* tg = new QVBoxLayout(p.gbTransform);
  auto* trow = new QHBoxLayout;
  p.cbxTransform = new QComboBox(p.gbTransform);
  p.cbxTransform->setObjectName("cbxTransform");
  trow->addWidget(new QLabel("Transform:", p.gbTransform));
  trow->addWidget(p.cbxTransform, 1);
  p.pnlInterval = new QWidget(p.gbTransform);
  auto* irow = new QHBoxLayout(p.pnlInterval);
  irow->setContentsMargins(0, 0, 0, 0);
  p.edInterval = new QSpinBox(p.pnlInterval);
  p.edInterval->setObjectName("edInterval");
  // Interval length from 0 to 9999, counted in the unit chosen in cbxInterval.
  p.edInterval->setRange(0, 9999);
  p.cbxInterval = new QComboBox(p.pnlInterval);
  p.cbxInterval->setObjectName("cbxInterval");
  // cbxInterval lists IntervalNames in order, so a combo index equals a TInterval value; the days
  // default below relies on that order.
  for (std::string_view n : IntervalNames) p.cbxInterval->addItem(qs(n));
  p.cbxInterval->setCurrentIndex(static_cast<int>(TInterval::days));
  irow->addWidget(new QLabel("Interval:", p.pnlInterval));
  irow->addWidget(p.edInterval);
  irow->addWidget(p.cbxInterval);
  trow->addWidget(p.pnlInterval);
  tg->addLayout(trow);

  p.pnlPeriodType = new QWidget(p.gbTransform);
  auto* prow = new QHBoxLayout(p.pnlPeriodType);
  prow->setContentsMargins(0, 0, 0, 0);
  // The button group is parented to the dialog because it is a plain QObject, not a widget that a
  // layout could hold.
  p.rgPeriodType = new QButtonGroup(this);
  p.rbDates = new QRadioButton("Dates", p.pnlPeriodType);
  p.rbOneEvent = new QRadioButton("One Event", p.pnlPeriodType);
  p.rbTwoEvents = new QRadioButton("Two Events", p.pnlPeriodType);
  // Button ids are the TPeriodType values, so an id read from the group can be cast straight back
  // to the period type.
  p.rgPeriodType->addButton(p.rbDates, static_cast<int>(TPeriodType::dates));
  p.rgPeriodType->addButton(p.rbOneEvent, static_cast<int>(TPeriodType::oneEvent));
  p.rgPeriodType->addButton(p.rbTwoEvents, static_cast<int>(TPeriodType::twoEvents));
  // Dates is the starting choice; setChecked emits no idClicked, which is why buildControls calls
  // rgPeriodTypeClick itself.
  p.rbDates->setChecked(true);
  prow->addWidget(p.rbDates);
  prow->addWidget(p.rbOneEvent);
  prow->addWidget(p.rbTwoEvents);
  prow->addStretch();
  tg->addWidget(p.pnlPeriodType);

  p.pnlDates = new QWidget(p.gbTransform);
  auto* drow = new QHBoxLayout(p.pnlDates);
  drow->setContentsMargins(0, 0, 0, 0);
  p.edtFromDM = new TDateEdit(p.pnlDates);
  p.edtFromDM->setObjectName("edtFromDM");
  // Both ends use dtDM; their "..." buttons are wired to btnFromDMCalClick and btnToDMCalClick in
  // connectControls.
  p.edtFromDM->setDateType(dtDM);
  p.edtToDM = new TDateEdit(p.pnlDates);
  p.edtToDM->setObjectName("edtToDM");
  p.edtToDM->setDateType(dtDM);
  p.btnFromDMCal = new QToolButton(p.pnlDates);
  p.btnFromDMCal->setObjectName("btnFromDMCal");
  p.btnFromDMCal->setText("...");
  p.btnToDMCal = new QToolButton(p.pnlDates);
  p.btnToDMCal->setObjectName("btnToDMCal");
  p.btnToDMCal->setText("...");
  drow->addWidget(new QLabel("From", p.pnlDates));
  drow->addWidget(p.edtFromDM);
  drow->addWidget(p.btnFromDMCal);
  drow->addWidget(new QLabel("to", p.pnlDates));
  drow->addWidget(p.edtToDM);
  drow->addWidget(p.btnToDMCal);
  drow->addStretch();
  tg->addWidget(p.pnlDates);

  // The first event line keeps its leading "Between" and "and" labels as lblEvent1 and lblAnd.
  p.pnlEvent1 = eventLine(p.gbTransform, p.cbxEvents, p.deOffsetCount, p.cbxOffsetInterval,
                          p.cbxDirection, p.lblEvent1, p.lblAnd);
  p.cbxEvents->setObjectName("cbxEvents");
  p.deOffsetCount->setObjectName("deOffsetCount");
  p.cbxOffsetInterval->setObjectName("cbxOffsetInterval");
  p.cbxDirection->setObjectName("cbxDirection");
  // The second line's labels are not kept as members; eventLine sets these two through its
  // reference parameters, so to2 is non-null once it returns.
  QLabel* to2 = nullptr;
  QLabel* and2 = nullptr;
  p.pnlEvent2 = eventLine(p.gbTransform, p.cbxEventsEnd, p.deOffsetCountEnd, p.cbxOffsetIntervalEnd,
                          p.cbxDirectionEnd, to2, and2);
  // Relabels the second line so the pair reads "Between ... and <event>" and then "To ... and
  // <event>".
  to2->setText("To");
  // Of the second line's controls, only the event combo gets an object name.
  p.cbxEventsEnd->setObjectName("cbxEventsEnd");
  tg->addWidget(p.pnlEvent1);
  tg->addWidget(p.pnlEvent2);

  p.pnlPercentiles = new QWidget(p.gbTransform);
  auto* pcrow = new QHBoxLayout(p.pnlPercentiles);
  pcrow->setContentsMargins(0, 0, 0, 0);
  pcrow->addWidget(new QLabel("Percentile(s)", p.pnlPercentiles));
  // Five percentile boxes, edtPC[0] to edtPC[4], named edtPC1 to edtPC5; each takes 0 to 100 with
  // two decimals, e.g. 97.50%.
  for (int i = 0; i < 5; ++i) {
    p.edtPC[i] = new QDoubleSpinBox(p.pnlPercentiles);
    p.edtPC[i]->setObjectName(QString("edtPC%1").arg(i + 1));
    p.edtPC[i]->setRange(0, 100);
    p.edtPC[i]->setDecimals(2);
    p.edtPC[i]->setSuffix("%");
    pcrow->addWidget(p.edtPC[i]);
  }
  pcrow->addStretch();
  tg->addWidget(p.pnlPercentiles);
  // The group box is already parented to the dialog; the caller only places it in the layout.
  return p.gbTransform;
}

// The pages of TSettingsPage, in its order.
QWidget* TfrmReportCfg::buildKindPages() {
  // Stacked pages in the order tied to TSettingsPage: index 0 an empty page, 1 chart settings, 2
  // summary settings, 3 the grid-columns page. Adding or moving a page shifts every later index,
  // so the enumeration and this order must change together.
  TKindPages& k = pages;
  k.pcSettings = new QStackedWidget(this);
  k.pcSettings->addWidget(new QWidget(k.pcSettings));
  auto* chartPage = new QWidget(k.pcSettings);
  auto* cg = new QGridLayout(chartPage);
  cg->setContentsMargins(0, 0, 0, 0);
  k.cbxAggCaptions = new QCheckBox("Use aggregation captions", chartPage);
  k.cbxShowGrid = new QCheckBox("Show horizontal grid lines", chartPage);
  k.cbxShowVGrid = new QCheckBox("Show vertical grid lines", chartPage);
  k.cbxZeroOrigin = new QCheckBox("Use 0 as Y origin", chartPage);
  k.cbxChartWidth = new QComboBox(chartPage);
  k.cbxChartWidth->setObjectName("cbxChartWidth");
  // cbxChartWidth lists ChartWidthNames in order, so its index is the position in that table.
  for (std::string_view n : ChartWidthNames) k.cbxChartWidth->addItem(qs(n));
  k.cbxAllProviders = new QCheckBox("Show these variables over all treatments", chartPage);
  k.cbxMatchScaling = new QCheckBox("Match axis scaling", chartPage);
  // Column 0 holds the three grid and origin boxes in rows 0 to 2, and column 1 holds aggregation
  // captions in row 0 and the chart-width row in row 1. Rows 3 and 4 span both columns for the two
  // boxes that buildControls hides.
  cg->addWidget(k.cbxShowGrid, 0, 0);
  cg->addWidget(k.cbxShowVGrid, 1, 0);
  cg->addWidget(k.cbxZeroOrigin, 2, 0);
  cg->addWidget(k.cbxAggCaptions, 0, 1);
  auto* cw = new QHBoxLayout;
  cw->addWidget(new QLabel("Chart width", chartPage));
  cw->addWidget(k.cbxChartWidth);
  cg->addLayout(cw, 1, 1);
  cg->addWidget(k.cbxAllProviders, 3, 0, 1, 2);
  cg->addWidget(k.cbxMatchScaling, 4, 0, 1, 2);
  k.pcSettings->addWidget(chartPage);
  auto* summPage = new QWidget(k.pcSettings);
  auto* sg = new QVBoxLayout(summPage);
  sg->setContentsMargins(0, 0, 0, 0);
  k.cbxTreatByCol = new QCheckBox("Treatments by table column", summPage);
  k.cbxSummRowUseKey = new QCheckBox("Use treatment key", summPage);
  k.cbxSummAggCaptions = new QCheckBox("Use aggregation captions", summPage);
  sg->addWidget(k.cbxTreatByCol);
  sg->addWidget(k.cbxSummRowUseKey);
  sg->addWidget(k.cbxSummAggCaptions);
  k.pcSettings->addWidget(summPage);
  auto* ctrlPage = new QWidget(k.pcSettings);
  auto* ctl = new QHBoxLayout(ctrlPage);
  ctl->setContentsMargins(0, 0, 0, 0);
  k.ieCols = new QSpinBox(ctrlPage);
  k.ieCols->setObjectName("ieCols");
  // The grid layout takes 0 to 15 columns.
  k.ieCols->setRange(0, 15);
  ctl->addWidget(new QLabel("Columns in grid layout", ctrlPage));
  ctl->addWidget(k.ieCols);
  ctl->addStretch();
  k.pcSettings->addWidget(ctrlPage);
  return k.pcSettings;
}

// The pages of TMainPage, in its order: variables, text, nothing.
QWidget* TfrmReportCfg::buildVariablesPages() {
  // Stacked pages in the order tied to TMainPage: 0 the variable list with its buttons, 1 the
  // Memo1 text editor, 2 an empty page.
  TVariablesPage& v = vars;
  v.pcMain = new QStackedWidget(this);
  v.tsVariables = new QWidget(v.pcMain);
  auto* vl = new QVBoxLayout(v.tsVariables);
  vl->setContentsMargins(0, 0, 0, 0);
  auto* vbtn = new QHBoxLayout;
  v.btnSelectVars = new QPushButton("Select...", v.tsVariables);
  v.btnSelectVars->setToolTip("Select more variables");
  v.btnClear = new QPushButton("Clear", v.tsVariables);
  v.btnClear->setToolTip("Clear all the variables from the list");
  v.btnRemove = new QPushButton("Remove", v.tsVariables);
  v.btnRemove->setToolTip("Remove selected variable from the list");
  v.sbtnVarUp = new QToolButton(v.tsVariables);
  v.sbtnVarUp->setArrowType(Qt::UpArrow);
  v.sbtnVarDown = new QToolButton(v.tsVariables);
  v.sbtnVarDown->setArrowType(Qt::DownArrow);
  v.sbClone = new QToolButton(v.tsVariables);
  v.sbClone->setText("Clone");
  v.sbClone->setToolTip("Clone a variable");
  v.sbFunction = new QToolButton(v.tsVariables);
  v.sbFunction->setText("f(x)");
  v.sbFunction->setToolTip("Add a calculated column");
  // The buttons are laid out left to right in this order, with stretch after them; connectControls
  // wires each to its handler.
  for (QWidget* b :
       std::initializer_list<QWidget*>{v.btnSelectVars, v.btnClear, v.btnRemove, v.sbtnVarUp,
                                       v.sbtnVarDown, v.sbClone, v.sbFunction})
    vbtn->addWidget(b);
  vbtn->addStretch();
  vl->addLayout(vbtn);
  // The grid starts with one row and VAR_GRID_COLS columns, headed by VarGridHeaders in the same
  // column order.
  v.sgVariables = new QTableWidget(1, VAR_GRID_COLS, v.tsVariables);
  v.sgVariables->setObjectName("sgVariables");
  QStringList headers;
  for (std::string_view h : VarGridHeaders) headers << qs(h);
  v.sgVariables->setHorizontalHeaderLabels(headers);
  v.sgVariables->verticalHeader()->hide();
  v.sgVariables->setSelectionMode(QAbstractItemView::SingleSelection);
  // Having CurrentChanged among the triggers opens a cell's editor as soon as the cell becomes
  // current, in addition to double-click and the edit key.
  v.sgVariables->setEditTriggers(QAbstractItemView::CurrentChanged |
                                 QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed);
  // The delegate's colour chooser calls FColourChooser when one is set and otherwise QColorDialog,
  // both starting from the given colour. QColorDialog::getColor returns an invalid colour if the
  // user cancels. The lambda reads FColourChooser and vars.sgVariables when it runs, not when the
  // delegate is made.
  v.sgVariables->setItemDelegate(new TVarGridDelegate(v.sgVariables, [this](const QColor& from) {
    return FColourChooser ? FColourChooser(from) : QColorDialog::getColor(from, vars.sgVariables);
  }));
  // The vcIndex column keeps its cells but is never shown.
  v.sgVariables->setColumnHidden(vcIndex, true);
  const QFontMetrics fm(v.sgVariables->font());
  for (int c = 0; c < VAR_GRID_COLS; ++c) {
    // A saved width from FSettings wins when there are settings and the width is positive.
    // Otherwise defaultColumnWidth gets the column and the pixel width of its header text; e.g.
    // with no FSettings, w starts at 0 and the header's advance decides.
    int w = FSettings ? FSettings->getReportColWidth(c) : 0;
    if (w <= 0)
      w = defaultColumnWidth(c,
                             fm.horizontalAdvance(qs(VarGridHeaders[static_cast<std::size_t>(c)])));
    v.sgVariables->setColumnWidth(c, w);
  }
  vl->addWidget(v.sgVariables, 1);
  v.pcMain->addWidget(v.tsVariables);
  v.Memo1 = new QPlainTextEdit(v.pcMain);
  v.Memo1->setObjectName("Memo1");
  v.pcMain->addWidget(v.Memo1);
  v.pcMain->addWidget(new QWidget(v.pcMain));
  return v.pcMain;
}

// OK is the dialog's default button, so Enter in a line edit presses it.
QLayout* TfrmReportCfg::buildButtons() {
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  buttons.btnOK = new QPushButton("OK", this);
  buttons.btnOK->setObjectName("btnOK");
  buttons.btnOK->setDefault(true);
  buttons.btnCancel = new QPushButton("Cancel", this);
  buttons.btnCancel->setObjectName("btnCancel");
  buttons.btnHelp = new QPushButton("Help", this);
  buttons.btnHelp->setObjectName("btnHelp");
  bottom->addWidget(buttons.btnOK);
  bottom->addWidget(buttons.btnCancel);
  bottom->addWidget(buttons.btnHelp);
  return bottom;
}

void TfrmReportCfg::connectControls() {
  // Cancel goes straight to reject, while OK and Help go through their own handlers.
  connect(buttons.btnOK, &QPushButton::clicked, this, &TfrmReportCfg::btnOKClick);
  connect(buttons.btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(buttons.btnHelp, &QPushButton::clicked, this, [] { showApplicationHelp(HELP_CONTEXT); });
  // Handles a finished edit of the report name. The edit is ignored while FBuilding is set or
  // there is no FEditor; otherwise the name goes to the editor and onto the tree's first top-level
  // node. setText emits itemChanged, which is delivered at once to tvSectionsEdited while
  // FBuilding is true. With no top-level node, only the editor is updated.
  connect(tree.edReportName, &QLineEdit::editingFinished, this, [this] {
    if (FBuilding || !FEditor) return;
    FEditor->setReportName(tree.edReportName->text().toStdString());
    if (QTreeWidgetItem* topNode = tree.tvSections->topLevelItem(0)) {
      FBuilding = true;
      topNode->setText(0, tree.edReportName->text());
      FBuilding = false;
    }
  });
  connect(tree.tvSections, &QTreeWidget::currentItemChanged, this,
          &TfrmReportCfg::tvSectionsChange);
  connect(tree.tvSections, &QTreeWidget::itemChanged, this, &TfrmReportCfg::tvSectionsEdited);
  // The pointer position is in viewport coordinates, which itemAt takes as they are and
  // mapToGlobal turns into a screen point. A click on a node makes it current first, so the menu
  // acts on it; a click on empty space leaves the current node as it was. PopupMenu1Popup runs
  // before the menu appears, and popup returns at once without waiting for a choice.
  connect(tree.tvSections, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (QTreeWidgetItem* it = tree.tvSections->itemAt(pos)) tree.tvSections->setCurrentItem(it);
    tree.tvSections->setFocus();
    PopupMenu1Popup();
    menu.PopupMenu1->popup(tree.tvSections->viewport()->mapToGlobal(pos));
  });
  connect(tree.sbtnUp, &QToolButton::clicked, this, &TfrmReportCfg::sbtnUpClick);
  connect(tree.sbtnDown, &QToolButton::clicked, this, &TfrmReportCfg::sbtnDownClick);
  // Index changes made while FBuilding is set do not call cbxTransformChange.
  connect(period.cbxTransform, &QComboBox::currentIndexChanged, this, [this] {
    if (!FBuilding) cbxTransformChange();
  });
  // idClicked fires only on user clicks, not on setChecked.
  connect(period.rgPeriodType, &QButtonGroup::idClicked, this, [this] { rgPeriodTypeClick(); });
  // Each event line passes its own count spin box and unit combo, so a unit change on one line
  // leaves the other line untouched.
  connect(period.cbxOffsetInterval, &QComboBox::currentIndexChanged, this,
          [this] { limitOffsetCount(period.deOffsetCount, period.cbxOffsetInterval); });
  connect(period.cbxOffsetIntervalEnd, &QComboBox::currentIndexChanged, this,
          [this] { limitOffsetCount(period.deOffsetCountEnd, period.cbxOffsetIntervalEnd); });
  connect(period.btnFromDMCal, &QToolButton::clicked, this, &TfrmReportCfg::btnFromDMCalClick);
  connect(period.btnToDMCal, &QToolButton::clicked, this, &TfrmReportCfg::btnToDMCalClick);
  connect(vars.btnSelectVars, &QPushButton::clicked, this, &TfrmReportCfg::btnSelectVarsClick);
  connect(vars.btnClear, &QPushButton::clicked, this, &TfrmReportCfg::btnClearClick);
  connect(vars.btnRemove, &QPushButton::clicked, this, &TfrmReportCfg::btnRemoveClick);
  connect(vars.sbtnVarUp, &QToolButton::clicked, this, &TfrmReportCfg::sbtnVarUpClick);
  connect(vars.sbtnVarDown, &QToolButton::clicked, this, &TfrmReportCfg::sbtnVarDownClick);
  connect(vars.sbClone, &QToolButton::clicked, this, &TfrmReportCfg::sbCloneClick);
  connect(vars.sbFunction, &QToolButton::clicked, this, &TfrmReportCfg::sbFunctionClick);
  // A change of current cell repaints the whole visible grid, not only the two cells involved.
  connect(vars.sgVariables, &QTableWidget::currentCellChanged, this,
          [this] { vars.sgVariables->viewport()->update(); });
}

// Builds the section tree's popup menu and its Delete shortcut. The Add and Insert submenus offer
// the same five section kinds and differ only in the flag given to addSection: false for Add, true
// for Insert.
void TfrmReportCfg::buildMenu() {
  menu.PopupMenu1 = new QMenu(this);
  menu.miAdd = menu.PopupMenu1->addMenu("Add");
  menu.Chart1 = menu.miAdd->addAction("Chart");
  menu.Table1 = menu.miAdd->addAction("Table");
  menu.Text1 = menu.miAdd->addAction("Text");
  menu.SummaryTable1 = menu.miAdd->addAction("Summary Table");
  menu.ForEachTreatment1 = menu.miAdd->addAction("For Each Treatment");
  menu.miInsert = menu.PopupMenu1->addMenu("Insert");
  menu.Chart2 = menu.miInsert->addAction("Chart");
  menu.Table2 = menu.miInsert->addAction("Table");
  menu.Text2 = menu.miInsert->addAction("Text");
  menu.SummaryTable2 = menu.miInsert->addAction("Summary Table");
  menu.ForEachTreatment2 = menu.miInsert->addAction("For Each Treatment");
  menu.miInsert->addSeparator();
  menu.miPasteInsertFromClipboard = menu.miInsert->addAction("Paste From Clipboard");
  menu.PopupMenu1->addSeparator();
  menu.Clone1 = menu.PopupMenu1->addAction("Clone");
  menu.Delete1 = menu.PopupMenu1->addAction("Delete");
  menu.Rename1 = menu.PopupMenu1->addAction("Rename");
  menu.PopupMenu1->addSeparator();
  menu.Cut1 = menu.PopupMenu1->addAction("Cut");
  menu.Copy1 = menu.PopupMenu1->addAction("Copy");
  menu.Paste1 = menu.PopupMenu1->addAction("Paste");

  using K = TSectionType;
  // Each pair ties an action to its section type; the lambda captures that type by value, so each
  // action keeps its own kind after the loop moves on.
  const std::pair<QAction*, K> adds[] = {{menu.Chart1, K::secChart},
                                         {menu.Table1, K::secTable},
                                         {menu.Text1, K::secText},
                                         {menu.SummaryTable1, K::secSummary},
                                         {menu.ForEachTreatment1, K::secLoop}};
  for (const auto& [a, k] : adds)
    connect(a, &QAction::triggered, this, [this, k] { addSection(k, false); });
  const std::pair<QAction*, K> ins[] = {{menu.Chart2, K::secChart},
                                        {menu.Table2, K::secTable},
                                        {menu.Text2, K::secText},
                                        {menu.SummaryTable2, K::secSummary},
                                        {menu.ForEachTreatment2, K::secLoop}};
  for (const auto& [a, k] : ins)
    connect(a, &QAction::triggered, this, [this, k] { addSection(k, true); });
  // Paste From Clipboard appears only in the Insert submenu.
  connect(menu.miPasteInsertFromClipboard, &QAction::triggered, this,
          &TfrmReportCfg::miPasteInsertFromClipboardClick);
  connect(menu.Clone1, &QAction::triggered, this, &TfrmReportCfg::Clone1Click);
  // The Delete menu item and the Delete key below both call btnDeleteClick.
  connect(menu.Delete1, &QAction::triggered, this, &TfrmReportCfg::btnDeleteClick);
  // Rename starts editing the current node directly through editItem, which bypasses the tree's
  // edit-trigger setting; with no current node it does nothing.
  connect(menu.Rename1, &QAction::triggered, this, [this] {
    if (QTreeWidgetItem* it = tree.tvSections->currentItem()) tree.tvSections->editItem(it);
  });
  connect(menu.Cut1, &QAction::triggered, this, &TfrmReportCfg::Cut1Click);
  connect(menu.Copy1, &QAction::triggered, this, &TfrmReportCfg::Copy1Click);
  connect(menu.Paste1, &QAction::triggered, this, &TfrmReportCfg::Paste1Click);
  // The Delete key on the tree when no node text is being edited.
  auto* del = new QAction(tree.tvSections);
  // WidgetShortcut fires only while the tree itself has focus; the node-text editor is a separate
  // widget, so Delete inside it edits the text instead.
  del->setShortcut(QKeySequence::Delete);
  del->setShortcutContext(Qt::WidgetShortcut);
  tree.tvSections->addAction(del);
  connect(del, &QAction::triggered, this, &TfrmReportCfg::btnDeleteClick);
}

}  // namespace vdn

// The Simulation Results window's controls: the two lists side by side, and below them the
// transform with its period fields, the chart options and the buttons.
#include "reports/widgets/dlgchart.h"

#include "core/widgets/dateedit.h"
#include "core/widgets/helppages.h"
#include "core/widgets/vteditors.h"
#include "reports/chartdlgrules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace vdn {

namespace {

constexpr int kHelpContext = 8960;

QStringList qtTexts(const std::vector<std::string>& texts) {
  QStringList out;
  for (const std::string& t : texts) out.append(QString::fromStdString(t));
  return out;
}

TDateEdit* dateEdit(TDateType type, TPackedDate d) {
  const TResultsFieldDefaults& defaults = resultsFieldDefaults();
  auto* e = new TDateEdit;
  e->SetRange(defaults.earliest, defaults.latest);
  e->setDateType(type);
  e->setCurrDate(d);
  return e;
}

// A row of the period panel holding the widgets in order.
QWidget* panelRow(const std::vector<QWidget*>& widgets) {
  auto* panel = new QWidget;
  auto* l = new QHBoxLayout(panel);
  l->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w : widgets) l->addWidget(w);
  return panel;
}

}  // namespace

void TDlgChart::buildControls() {
  auto* body = new QWidget;
  auto* outer = new QVBoxLayout(body);
  FSplitter = new QSplitter(Qt::Horizontal);
  outer->addWidget(FSplitter, 1);
  FSplitter->addWidget(buildAvailablePanel());
  FSplitter->addWidget(buildChosenPanel());
  FSplitter->setSizes({240, 340});

  auto* panel = new QHBoxLayout;
  outer->addLayout(panel);
  panel->addLayout(buildSummaryColumn());
  buildPeriodPanels();
  panel->addLayout(buildChartColumn());
  panel->addLayout(buildButtonColumn());

  setWidget(body);
  resize(640, 420);
}

QWidget* TDlgChart::buildAvailablePanel() {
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
  // A long name keeps both ends in a narrow panel: the folder that tells two documents apart
  // ends the text.
  vtAvailTree->setTextElideMode(Qt::ElideMiddle);
  leftLay->addWidget(vtAvailTree);
  return left;
}

QWidget* TDlgChart::buildChosenPanel() {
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
  return right;
}

QLayout* TDlgChart::buildSummaryColumn() {
  auto* summaryCol = new QVBoxLayout;
  cbxSummary = new QComboBox;
  cbxSummary->addItems(qtTexts(summaryListTexts()));
  connect(cbxSummary, &QComboBox::activated, this, [this](int i) { cbxSummaryChange(i, true); });
  summaryCol->addWidget(cbxSummary);
  FPeriodLayout = new QVBoxLayout;
  summaryCol->addLayout(FPeriodLayout);
  return summaryCol;
}

void TDlgChart::buildPeriodPanels() {
  const TResultsFieldDefaults& d = resultsFieldDefaults();
  const auto calButton = [this](int which) {
    auto* b = new QToolButton;
    b->setText("...");
    b->setToolTip("Calendar");
    connect(b, &QToolButton::clicked, this, [this, which] { CalButtClick(which); });
    return b;
  };

  edtFromDMY = dateEdit(dtDMY, d.fromDMY);
  edtToDMY = dateEdit(dtDMY, d.toDMY);
  auto* from = new QLabel("&from");
  from->setBuddy(edtFromDMY);
  auto* to = new QLabel("&to");
  to->setBuddy(edtToDMY);
  FFullDatePanel = panelRow({from, edtFromDMY, calButton(0), to, edtToDMY, calButton(1)});

  edtFromDM = dateEdit(dtDM, d.fromDM);
  edttoDM = dateEdit(dtDM, d.toDM);
  FDayMonthPanel = panelRow(
      {new QLabel("from"), edtFromDM, calButton(2), new QLabel("to"), edttoDM, calButton(3)});

  edtFromYear = new QSpinBox;
  edtToYear = new QSpinBox;
  for (QSpinBox* s : {edtFromYear, edtToYear}) s->setRange(d.yearMin, d.yearMax);
  edtFromYear->setValue(d.fromYear);
  edtToYear->setValue(d.toYear);
  FYearsPanel = panelRow({new QLabel("Years"), edtFromYear, new QLabel("to"), edtToYear});

  std::vector<QWidget*> percentiles;
  for (int i = 0; i < kPercentileFields; ++i) {
    auto* e = new QLineEdit;
    auto* v = new QDoubleValidator(0, kPercentileTop, kPercentileDecimals, e);
    v->setNotation(QDoubleValidator::StandardNotation);
    v->setLocale(QLocale::c());
    e->setValidator(v);
    e->setMaximumWidth(50);
    FPctileControls.push_back(e);
    percentiles.push_back(e);
    percentiles.push_back(new QLabel("%"));
  }
  FPctilePanel = panelRow(percentiles);

  edtInterval = new QSpinBox;
  edtInterval->setRange(d.intervalMin, d.intervalMax);
  edtInterval->setValue(d.intervalCount);
  cbxInterval = new QComboBox;
  cbxInterval->addItems(qtTexts(intervalListTexts()));
  auto* label = new QLabel("Time &interval");
  label->setBuddy(edtInterval);
  FIntervalPanel = panelRow({label, edtInterval, cbxInterval});
  for (QWidget* w : {FFullDatePanel, FDayMonthPanel, FYearsPanel, FPctilePanel, FIntervalPanel})
    FPeriodLayout->addWidget(w);
}

QLayout* TDlgChart::buildChartColumn() {
  auto* chartCol = new QVBoxLayout;
  cbxStyle = new QComboBox;
  cbxStyle->addItems(qtTexts(styleListTexts()));
  cbColours = new QCheckBox("Choose custom series colours");
  connect(cbColours, &QCheckBox::toggled, this,
          [this](bool on) { vtSelected->setColumnHidden(3, !on); });
  cbxAllVarsOneChart = new QCheckBox("Show all series on one chart");
  chartCol->addWidget(cbxStyle);
  chartCol->addWidget(cbColours);
  chartCol->addWidget(cbxAllVarsOneChart);
  chartCol->addStretch(1);
  return chartCol;
}

QLayout* TDlgChart::buildButtonColumn() {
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
  return buttons;
}

}  // namespace vdn

#include "reports/widgets/dlgeditreport.h"

#include "core/colours.h"
#include "core/stddate.h"
#include "core/widgets/calendardlg.h"
#include "core/widgets/dateedit.h"
#include "core/widgets/helppages.h"
#include "reports/widgets/dlgvarssel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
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
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vdn {

namespace {

constexpr int HELP_CONTEXT = 10240;
constexpr int ID_ROLE = Qt::UserRole + 1;
// The farm-system object format of the clipboard, shared by every window of the program.
const char* const SF_OBJECT_MIME = "application/x-verdane.SFObject";
const QColor CURRENT_ROW_COLOUR(0xFF, 0xFF, 0xCC);

enum TSettingsPage { spEmpty = 0, spChartTable, spSummary, spControl };
enum TMainPage { mpVariables = 0, mpMemo, mpNone };

const QStringList STYLE_CHOICES = {"Line", "Bar", "Area", "Point", "Boxplot"};

QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QColor toQColor(TColour c) { return QColor(colourRed(c), colourGreen(c), colourBlue(c)); }

// The tree's icons by index: the report, then chart, table, text, data text, summary table,
// "For each treatment" and farm-system description.
QIcon treeIcon(int index) {
  static const char* const letters = "RCTXDSLF";
  static const QColor colours[] = {QColor(0x40, 0x40, 0x40), QColor(0x1E, 0x6F, 0xC8),
                                   QColor(0x2E, 0x8B, 0x57), QColor(0x80, 0x80, 0x80),
                                   QColor(0x8B, 0x6F, 0x2E), QColor(0x6A, 0x5A, 0xCD),
                                   QColor(0xD2, 0x69, 0x1E), QColor(0x55, 0x6B, 0x2F)};
  if (index < 0 || index > 7) index = 0;
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colours[index]);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(11);
  f.setBold(true);
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, QString(QChar(letters[index])));
  return QIcon(pm);
}

bool isRealColour(TColour c) { return c != clNone && c != clDefault; }

// Pop-up lists over the grid's Display, Style, Colour, Aggreg. and Axis cells; the colour cells
// draw a swatch before the name, and the current row is drawn light yellow.
constexpr const char* kCustomColour = "Custom...";

TColour fromQColor(const QColor& c) {
  return static_cast<TColour>(c.red()) | static_cast<TColour>(c.green()) << 8 |
         static_cast<TColour>(c.blue()) << 16;
}

class TVarGridDelegate : public QStyledItemDelegate {
 public:
  TVarGridDelegate(QTableWidget* grid, const TfrmReportCfg& dialog)
      : QStyledItemDelegate(grid), FGrid(grid), FDialog(dialog) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QStringList items;
    switch (index.column()) {
      case vcDisplay:
        items = {"Yes", "No"};
        break;
      case vcStyle:
        items = STYLE_CHOICES;
        break;
      case vcAggreg:
        for (std::string_view a : AggregNames) items << qs(a);
        break;
      case vcAxis:
        items = {"Left", "Right"};
        break;
      case vcColour:
        for (const std::string& n : seriesColourNames()) items << QString::fromStdString(n);
        items << kCustomColour;
        break;
      default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    auto* box = new QComboBox(parent);
    box->setObjectName(index.column() == vcDisplay  ? "cbxSelect"
                       : index.column() == vcStyle  ? "cbxStyle"
                       : index.column() == vcColour ? "cbxColour"
                       : index.column() == vcAggreg ? "cbxAggreg"
                                                    : "cbxRightAxis");
    for (const QString& it : items) {
      if (index.column() == vcColour && it != kCustomColour) {
        QPixmap swatch(12, 12);
        swatch.fill(toQColor(stringToColour(it.toStdString())));
        box->addItem(QIcon(swatch), it);
      } else {
        box->addItem(it);
      }
    }
    // A choice is written at once, as the list closes; "Custom..." first asks for the colour.
    const QString start = index.data().toString();
    connect(box, &QComboBox::activated, this, [this, box, start] {
      auto* self = const_cast<TVarGridDelegate*>(this);
      if (box->currentText() == kCustomColour) {
        const auto initial = tryStringToColour(start.toStdString());
        const QColor from = initial && isRealColour(*initial) ? toQColor(*initial) : Qt::black;
        const QColor chosen = FDialog.colourChooser() ? FDialog.colourChooser()(from)
                                                      : QColorDialog::getColor(from, FGrid);
        if (!chosen.isValid()) {
          emit self->closeEditor(box, QAbstractItemDelegate::RevertModelCache);
          return;
        }
        // Always the "$" form, so the cell reads "Custom" even for a named colour's value.
        box->setProperty("customColour",
                         QString::asprintf("$%08X", static_cast<unsigned>(fromQColor(chosen))));
      }
      emit self->commitData(box);
    });
    return box;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box) return QStyledItemDelegate::setEditorData(editor, index);
    const QString text = index.data().toString();
    int at = -1;
    for (int i = 0; i < box->count(); ++i) {
      if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0) at = i;
    }
    box->setCurrentIndex(at);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box) return QStyledItemDelegate::setModelData(editor, model, index);
    if (box->currentText() == kCustomColour) {
      const QString custom = box->property("customColour").toString();
      if (!custom.isEmpty()) model->setData(index, custom);
      return;
    }
    if (box->currentIndex() >= 0) model->setData(index, box->currentText());
  }

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.row() == FGrid->currentRow()) option->backgroundBrush = CURRENT_ROW_COLOUR;
    if (index.column() == vcColour) {
      const std::string name = index.data().toString().toStdString();
      if (!name.empty() && name[0] == '$') option->text = "Custom";
      if (auto c = tryStringToColour(name); c && isRealColour(*c)) {
        QPixmap swatch(12, 12);
        swatch.fill(toQColor(*c));
        QPainter p(&swatch);
        p.setPen(Qt::black);
        p.drawRect(0, 0, 11, 11);
        option->icon = QIcon(swatch);
        option->features |= QStyleOptionViewItem::HasDecoration;
      }
    }
  }

 private:
  QTableWidget* FGrid;
  const TfrmReportCfg& FDialog;
};

}  // namespace

std::vector<std::string> seriesColourNames() {
  std::vector<std::string> names;
  for (TColour c : {clBlack, clMaroon, clGreen,      clOlive,   clNavy,   clPurple,  clTeal,
                    clGray,  clSilver, clRed,        clLime,    clYellow, clBlue,    clFuchsia,
                    clAqua,  clWhite,  clMoneyGreen, clSkyBlue, clCream,  clMedGray, clDefault})
    names.push_back(colourToString(c));
  return names;
}

TfrmReportCfg::TfrmReportCfg(QWidget* parent, TReportDlgSettings* settings)
    : QDialog(parent), FSettings(settings) {
  setWindowTitle("Report Designer");
  setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
  buildControls();
  buildMenu();
  int w = MIN_WIDTH, h = MIN_HEIGHT;
  if (FSettings) {
    w = std::max(w, FSettings->ReportDlgWidth());
    h = std::max(h, FSettings->ReportDlgHeight());
  }
  resize(w, h);
  sbtnUp->setEnabled(false);
  sbtnDown->setEnabled(false);
}

TfrmReportCfg::~TfrmReportCfg() {
  if (!FSettings) return;
  for (int c = 0; c < VAR_GRID_COLS; ++c) {
    if (!sgVariables->isColumnHidden(c))
      FSettings->setReportColWidth(c, sgVariables->columnWidth(c));
  }
  FSettings->setReportDlgWidth(width());
  FSettings->setReportDlgHeight(height());
}

void TfrmReportCfg::buildControls() {
  auto* top = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  top->addLayout(body, 1);

  // Left: report name, description, section tree.
  auto* left = new QVBoxLayout;
  auto* names = new QGridLayout;
  edReportName = new QLineEdit(this);
  edReportName->setObjectName("edReportName");
  edDescr = new QLineEdit(this);
  edDescr->setObjectName("edDescr");
  names->addWidget(new QLabel("Report name:", this), 0, 0);
  names->addWidget(edReportName, 0, 1);
  names->addWidget(new QLabel("Descr.", this), 1, 0);
  names->addWidget(edDescr, 1, 1);
  left->addLayout(names);
  tvSections = new QTreeWidget(this);
  tvSections->setObjectName("tvSections");
  tvSections->setHeaderHidden(true);
  tvSections->setContextMenuPolicy(Qt::CustomContextMenu);
  tvSections->setEditTriggers(QAbstractItemView::EditKeyPressed);
  left->addWidget(tvSections, 1);
  auto* moves = new QHBoxLayout;
  sbtnUp = new QToolButton(this);
  sbtnUp->setArrowType(Qt::UpArrow);
  sbtnUp->setToolTip("Move up the tree");
  sbtnDown = new QToolButton(this);
  sbtnDown->setArrowType(Qt::DownArrow);
  sbtnDown->setToolTip("Move down the tree");
  moves->addWidget(sbtnUp);
  moves->addWidget(sbtnDown);
  moves->addStretch();
  left->addLayout(moves);
  body->addLayout(left, 2);

  // Right: the section's settings above its variables or text.
  auto* right = new QVBoxLayout;
  lblPanel = new QLabel(this);
  lblPanel->setAlignment(Qt::AlignCenter);
  lblPanel->setFrameShape(QFrame::StyledPanel);
  right->addWidget(lblPanel);
  auto* heads = new QGridLayout;
  lblHeading = new QLabel("Heading:", this);
  edSectionHead = new QLineEdit(this);
  edSectionHead->setObjectName("edSectionHead");
  lblSubHeading = new QLabel("Sub heading:", this);
  edSectionDescr = new QLineEdit(this);
  edSectionDescr->setObjectName("edSectionDescr");
  heads->addWidget(lblHeading, 0, 0);
  heads->addWidget(edSectionHead, 0, 1);
  heads->addWidget(lblSubHeading, 1, 0);
  heads->addWidget(edSectionDescr, 1, 1);
  right->addLayout(heads);

  // Transform and period.
  gbTransform = new QGroupBox(this);
  auto* tg = new QVBoxLayout(gbTransform);
  auto* trow = new QHBoxLayout;
  cbxTransform = new QComboBox(gbTransform);
  cbxTransform->setObjectName("cbxTransform");
  trow->addWidget(new QLabel("Transform:", gbTransform));
  trow->addWidget(cbxTransform, 1);
  pnlInterval = new QWidget(gbTransform);
  auto* irow = new QHBoxLayout(pnlInterval);
  irow->setContentsMargins(0, 0, 0, 0);
  edInterval = new QSpinBox(pnlInterval);
  edInterval->setObjectName("edInterval");
  edInterval->setRange(0, 9999);
  cbxInterval = new QComboBox(pnlInterval);
  cbxInterval->setObjectName("cbxInterval");
  for (std::string_view n : IntervalNames) cbxInterval->addItem(qs(n));
  cbxInterval->setCurrentIndex(static_cast<int>(TInterval::days));
  irow->addWidget(new QLabel("Interval:", pnlInterval));
  irow->addWidget(edInterval);
  irow->addWidget(cbxInterval);
  trow->addWidget(pnlInterval);
  tg->addLayout(trow);

  pnlPeriodType = new QWidget(gbTransform);
  auto* prow = new QHBoxLayout(pnlPeriodType);
  prow->setContentsMargins(0, 0, 0, 0);
  rgPeriodType = new QButtonGroup(this);
  rbDates = new QRadioButton("Dates", pnlPeriodType);
  rbOneEvent = new QRadioButton("One Event", pnlPeriodType);
  rbTwoEvents = new QRadioButton("Two Events", pnlPeriodType);
  rgPeriodType->addButton(rbDates, static_cast<int>(TPeriodType::dates));
  rgPeriodType->addButton(rbOneEvent, static_cast<int>(TPeriodType::oneEvent));
  rgPeriodType->addButton(rbTwoEvents, static_cast<int>(TPeriodType::twoEvents));
  rbDates->setChecked(true);
  prow->addWidget(rbDates);
  prow->addWidget(rbOneEvent);
  prow->addWidget(rbTwoEvents);
  prow->addStretch();
  tg->addWidget(pnlPeriodType);

  pnlDates = new QWidget(gbTransform);
  auto* drow = new QHBoxLayout(pnlDates);
  drow->setContentsMargins(0, 0, 0, 0);
  edtFromDM = new TDateEdit(pnlDates);
  edtFromDM->setObjectName("edtFromDM");
  edtFromDM->setDateType(dtDM);
  edtToDM = new TDateEdit(pnlDates);
  edtToDM->setObjectName("edtToDM");
  edtToDM->setDateType(dtDM);
  btnFromDMCal = new QToolButton(pnlDates);
  btnFromDMCal->setObjectName("btnFromDMCal");
  btnFromDMCal->setText("...");
  btnToDMCal = new QToolButton(pnlDates);
  btnToDMCal->setObjectName("btnToDMCal");
  btnToDMCal->setText("...");
  drow->addWidget(new QLabel("From", pnlDates));
  drow->addWidget(edtFromDM);
  drow->addWidget(btnFromDMCal);
  drow->addWidget(new QLabel("to", pnlDates));
  drow->addWidget(edtToDM);
  drow->addWidget(btnToDMCal);
  drow->addStretch();
  tg->addWidget(pnlDates);

  auto eventLine = [gb = gbTransform](QComboBox*& ev, QSpinBox*& count, QComboBox*& unit,
                                      QComboBox*& dir, QLabel** first, QLabel** andLabel) {
    auto* w = new QWidget(gb);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto* lbl = new QLabel("Between", w);
    count = new QSpinBox(w);
    count->setRange(0, 366);
    unit = new QComboBox(w);
    unit->addItems({"Days", "Months", "Years"});
    dir = new QComboBox(w);
    dir->addItems({"Before", "After"});
    auto* lblAnd2 = new QLabel("and", w);
    ev = new QComboBox(w);
    for (int e = 1; e <= 2; ++e) ev->addItem(QString::fromStdString(TGReport::eventName(e)));
    row->addWidget(lbl);
    row->addWidget(count);
    row->addWidget(unit);
    row->addWidget(dir);
    row->addWidget(lblAnd2);
    row->addWidget(ev);
    row->addStretch();
    if (first) *first = lbl;
    if (andLabel) *andLabel = lblAnd2;
    return w;
  };
  pnlEvent1 =
      eventLine(cbxEvents, deOffsetCount, cbxOffsetInterval, cbxDirection, &lblEvent1, &lblAnd);
  cbxEvents->setObjectName("cbxEvents");
  deOffsetCount->setObjectName("deOffsetCount");
  cbxOffsetInterval->setObjectName("cbxOffsetInterval");
  cbxDirection->setObjectName("cbxDirection");
  QLabel* to2 = nullptr;
  pnlEvent2 = eventLine(cbxEventsEnd, deOffsetCountEnd, cbxOffsetIntervalEnd, cbxDirectionEnd, &to2,
                        nullptr);
  to2->setText("To");
  cbxEventsEnd->setObjectName("cbxEventsEnd");
  tg->addWidget(pnlEvent1);
  tg->addWidget(pnlEvent2);

  pnlPercentiles = new QWidget(gbTransform);
  auto* pcrow = new QHBoxLayout(pnlPercentiles);
  pcrow->setContentsMargins(0, 0, 0, 0);
  pcrow->addWidget(new QLabel("Percentile(s)", pnlPercentiles));
  for (int i = 0; i < 5; ++i) {
    edtPC[i] = new QDoubleSpinBox(pnlPercentiles);
    edtPC[i]->setObjectName(QString("edtPC%1").arg(i + 1));
    edtPC[i]->setRange(0, 100);
    edtPC[i]->setDecimals(2);
    edtPC[i]->setSuffix("%");
    pcrow->addWidget(edtPC[i]);
  }
  pcrow->addStretch();
  tg->addWidget(pnlPercentiles);
  right->addWidget(gbTransform);

  // Kind pages.
  pcSettings = new QStackedWidget(this);
  pcSettings->addWidget(new QWidget(pcSettings));
  auto* chartPage = new QWidget(pcSettings);
  auto* cg = new QGridLayout(chartPage);
  cg->setContentsMargins(0, 0, 0, 0);
  cbxAggCaptions = new QCheckBox("Use aggregation captions", chartPage);
  cbxShowGrid = new QCheckBox("Show horizontal grid lines", chartPage);
  cbxShowVGrid = new QCheckBox("Show vertical grid lines", chartPage);
  cbxZeroOrigin = new QCheckBox("Use 0 as Y origin", chartPage);
  cbxChartWidth = new QComboBox(chartPage);
  cbxChartWidth->setObjectName("cbxChartWidth");
  for (std::string_view n : ChartWidthNames) cbxChartWidth->addItem(qs(n));
  cbxAllProviders = new QCheckBox("Show these variables over all treatments", chartPage);
  cbxMatchScaling = new QCheckBox("Match axis scaling", chartPage);
  cg->addWidget(cbxShowGrid, 0, 0);
  cg->addWidget(cbxShowVGrid, 1, 0);
  cg->addWidget(cbxZeroOrigin, 2, 0);
  cg->addWidget(cbxAggCaptions, 0, 1);
  auto* cw = new QHBoxLayout;
  cw->addWidget(new QLabel("Chart width", chartPage));
  cw->addWidget(cbxChartWidth);
  cg->addLayout(cw, 1, 1);
  cg->addWidget(cbxAllProviders, 3, 0, 1, 2);
  cg->addWidget(cbxMatchScaling, 4, 0, 1, 2);
  pcSettings->addWidget(chartPage);
  auto* summPage = new QWidget(pcSettings);
  auto* sg = new QVBoxLayout(summPage);
  sg->setContentsMargins(0, 0, 0, 0);
  cbxTreatByCol = new QCheckBox("Treatments by table column", summPage);
  cbxSummRowUseKey = new QCheckBox("Use treatment key", summPage);
  cbxSummAggCaptions = new QCheckBox("Use aggregation captions", summPage);
  sg->addWidget(cbxTreatByCol);
  sg->addWidget(cbxSummRowUseKey);
  sg->addWidget(cbxSummAggCaptions);
  pcSettings->addWidget(summPage);
  auto* ctrlPage = new QWidget(pcSettings);
  auto* ctl = new QHBoxLayout(ctrlPage);
  ctl->setContentsMargins(0, 0, 0, 0);
  ieCols = new QSpinBox(ctrlPage);
  ieCols->setObjectName("ieCols");
  ieCols->setRange(0, 15);
  ctl->addWidget(new QLabel("Columns in grid layout", ctrlPage));
  ctl->addWidget(ieCols);
  ctl->addStretch();
  pcSettings->addWidget(ctrlPage);
  right->addWidget(pcSettings);

  // Variables and text.
  pcMain = new QStackedWidget(this);
  tsVariables = new QWidget(pcMain);
  auto* vl = new QVBoxLayout(tsVariables);
  vl->setContentsMargins(0, 0, 0, 0);
  auto* vbtn = new QHBoxLayout;
  btnSelectVars = new QPushButton("Select...", tsVariables);
  btnSelectVars->setToolTip("Select more variables");
  btnClear = new QPushButton("Clear", tsVariables);
  btnClear->setToolTip("Clear all the variables from the list");
  btnRemove = new QPushButton("Remove", tsVariables);
  btnRemove->setToolTip("Remove selected variable from the list");
  sbtnVarUp = new QToolButton(tsVariables);
  sbtnVarUp->setArrowType(Qt::UpArrow);
  sbtnVarDown = new QToolButton(tsVariables);
  sbtnVarDown->setArrowType(Qt::DownArrow);
  sbClone = new QToolButton(tsVariables);
  sbClone->setText("Clone");
  sbClone->setToolTip("Clone a variable");
  sbFunction = new QToolButton(tsVariables);
  sbFunction->setText("f(x)");
  sbFunction->setToolTip("Add a calculated column");
  for (QWidget* b : std::initializer_list<QWidget*>{btnSelectVars, btnClear, btnRemove, sbtnVarUp,
                                                    sbtnVarDown, sbClone, sbFunction})
    vbtn->addWidget(b);
  vbtn->addStretch();
  vl->addLayout(vbtn);
  sgVariables = new QTableWidget(1, VAR_GRID_COLS, tsVariables);
  sgVariables->setObjectName("sgVariables");
  QStringList headers;
  for (std::string_view h : VarGridHeaders) headers << qs(h);
  sgVariables->setHorizontalHeaderLabels(headers);
  sgVariables->verticalHeader()->hide();
  sgVariables->setSelectionMode(QAbstractItemView::SingleSelection);
  sgVariables->setEditTriggers(QAbstractItemView::CurrentChanged |
                               QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed);
  sgVariables->setItemDelegate(new TVarGridDelegate(sgVariables, *this));
  sgVariables->setColumnHidden(vcIndex, true);
  const QFontMetrics fm(sgVariables->font());
  for (int c = 0; c < VAR_GRID_COLS; ++c) {
    int w = FSettings ? FSettings->getReportColWidth(c) : 0;
    if (w <= 0) {
      w = c == vcName ? 120
          : (c == vcTitle || c == vcDescr)
              ? 100
              : fm.horizontalAdvance(qs(VarGridHeaders[static_cast<std::size_t>(c)])) + 8;
    }
    sgVariables->setColumnWidth(c, w);
  }
  vl->addWidget(sgVariables, 1);
  pcMain->addWidget(tsVariables);
  Memo1 = new QPlainTextEdit(pcMain);
  Memo1->setObjectName("Memo1");
  pcMain->addWidget(Memo1);
  pcMain->addWidget(new QWidget(pcMain));
  right->addWidget(pcMain, 1);
  body->addLayout(right, 5);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnHelp = new QPushButton("Help", this);
  btnHelp->setObjectName("btnHelp");
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);
  bottom->addWidget(btnHelp);
  top->addLayout(bottom);

  // Form creation state: chart transforms, "Simple", "Days", dates.
  for (TTransform t : transformChoices(TSectionType::secChart))
    cbxTransform->addItem(qs(TransformNames[static_cast<std::size_t>(t)]));
  cbxAllProviders->hide();
  cbxMatchScaling->hide();
  rgPeriodTypeClick();

  connect(btnOK, &QPushButton::clicked, this, &TfrmReportCfg::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] { showApplicationHelp(HELP_CONTEXT); });
  connect(edReportName, &QLineEdit::editingFinished, this, [this] {
    if (FBuilding || !FEditor) return;
    FEditor->setReportName(edReportName->text().toStdString());
    if (QTreeWidgetItem* topNode = tvSections->topLevelItem(0)) {
      FBuilding = true;
      topNode->setText(0, edReportName->text());
      FBuilding = false;
    }
  });
  connect(tvSections, &QTreeWidget::currentItemChanged, this, &TfrmReportCfg::tvSectionsChange);
  connect(tvSections, &QTreeWidget::itemChanged, this, &TfrmReportCfg::tvSectionsEdited);
  connect(tvSections, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (QTreeWidgetItem* it = tvSections->itemAt(pos)) tvSections->setCurrentItem(it);
    tvSections->setFocus();
    PopupMenu1Popup();
    PopupMenu1->popup(tvSections->viewport()->mapToGlobal(pos));
  });
  connect(sbtnUp, &QToolButton::clicked, this, &TfrmReportCfg::sbtnUpClick);
  connect(sbtnDown, &QToolButton::clicked, this, &TfrmReportCfg::sbtnDownClick);
  connect(cbxTransform, &QComboBox::currentIndexChanged, this, [this] {
    if (!FBuilding) cbxTransformChange();
  });
  connect(rgPeriodType, &QButtonGroup::idClicked, this, [this] { rgPeriodTypeClick(); });
  connect(cbxOffsetInterval, &QComboBox::currentIndexChanged, this,
          [this] { limitOffsetCount(deOffsetCount, cbxOffsetInterval); });
  connect(cbxOffsetIntervalEnd, &QComboBox::currentIndexChanged, this,
          [this] { limitOffsetCount(deOffsetCountEnd, cbxOffsetIntervalEnd); });
  connect(btnFromDMCal, &QToolButton::clicked, this, &TfrmReportCfg::btnFromDMCalClick);
  connect(btnToDMCal, &QToolButton::clicked, this, &TfrmReportCfg::btnToDMCalClick);
  connect(btnSelectVars, &QPushButton::clicked, this, &TfrmReportCfg::btnSelectVarsClick);
  connect(btnClear, &QPushButton::clicked, this, &TfrmReportCfg::btnClearClick);
  connect(btnRemove, &QPushButton::clicked, this, &TfrmReportCfg::btnRemoveClick);
  connect(sbtnVarUp, &QToolButton::clicked, this, &TfrmReportCfg::sbtnVarUpClick);
  connect(sbtnVarDown, &QToolButton::clicked, this, &TfrmReportCfg::sbtnVarDownClick);
  connect(sbClone, &QToolButton::clicked, this, &TfrmReportCfg::sbCloneClick);
  connect(sbFunction, &QToolButton::clicked, this, &TfrmReportCfg::sbFunctionClick);
  connect(sgVariables, &QTableWidget::currentCellChanged, this,
          [this] { sgVariables->viewport()->update(); });
}

void TfrmReportCfg::buildMenu() {
  PopupMenu1 = new QMenu(this);
  miAdd = PopupMenu1->addMenu("Add");
  Chart1 = miAdd->addAction("Chart");
  Table1 = miAdd->addAction("Table");
  Text1 = miAdd->addAction("Text");
  SummaryTable1 = miAdd->addAction("Summary Table");
  ForEachTreatment1 = miAdd->addAction("For Each Treatment");
  miInsert = PopupMenu1->addMenu("Insert");
  Chart2 = miInsert->addAction("Chart");
  Table2 = miInsert->addAction("Table");
  Text2 = miInsert->addAction("Text");
  SummaryTable2 = miInsert->addAction("Summary Table");
  ForEachTreatment2 = miInsert->addAction("For Each Treatment");
  miInsert->addSeparator();
  miPasteInsertFromClipboard = miInsert->addAction("Paste From Clipboard");
  PopupMenu1->addSeparator();
  Clone1 = PopupMenu1->addAction("Clone");
  Delete1 = PopupMenu1->addAction("Delete");
  Rename1 = PopupMenu1->addAction("Rename");
  PopupMenu1->addSeparator();
  Cut1 = PopupMenu1->addAction("Cut");
  Copy1 = PopupMenu1->addAction("Copy");
  Paste1 = PopupMenu1->addAction("Paste");

  using K = TSectionType;
  const std::pair<QAction*, K> adds[] = {{Chart1, K::secChart},
                                         {Table1, K::secTable},
                                         {Text1, K::secText},
                                         {SummaryTable1, K::secSummary},
                                         {ForEachTreatment1, K::secLoop}};
  for (const auto& [a, k] : adds)
    connect(a, &QAction::triggered, this, [this, k] { addSection(k, false); });
  const std::pair<QAction*, K> ins[] = {{Chart2, K::secChart},
                                        {Table2, K::secTable},
                                        {Text2, K::secText},
                                        {SummaryTable2, K::secSummary},
                                        {ForEachTreatment2, K::secLoop}};
  for (const auto& [a, k] : ins)
    connect(a, &QAction::triggered, this, [this, k] { addSection(k, true); });
  connect(miPasteInsertFromClipboard, &QAction::triggered, this,
          &TfrmReportCfg::miPasteInsertFromClipboardClick);
  connect(Clone1, &QAction::triggered, this, &TfrmReportCfg::Clone1Click);
  connect(Delete1, &QAction::triggered, this, &TfrmReportCfg::btnDeleteClick);
  connect(Rename1, &QAction::triggered, this, [this] {
    if (QTreeWidgetItem* it = tvSections->currentItem()) tvSections->editItem(it);
  });
  connect(Cut1, &QAction::triggered, this, &TfrmReportCfg::Cut1Click);
  connect(Copy1, &QAction::triggered, this, &TfrmReportCfg::Copy1Click);
  connect(Paste1, &QAction::triggered, this, &TfrmReportCfg::Paste1Click);
  // The Delete key on the tree when no node text is being edited.
  auto* del = new QAction(tvSections);
  del->setShortcut(QKeySequence::Delete);
  del->setShortcutContext(Qt::WidgetShortcut);
  tvSections->addAction(del);
  connect(del, &QAction::triggered, this, &TfrmReportCfg::btnDeleteClick);
}

void TfrmReportCfg::init(TGReport& plan, bool useIteration) {
  FEditor = std::make_unique<TPlanEditor>(plan);
  FUseIteration = useIteration;
  FBuilding = true;
  edReportName->setText(QString::fromStdString(FEditor->working().Name()));
  edDescr->setText(QString::fromStdString(FEditor->working().Descr()));
  cbxEvents->setCurrentIndex(0);
  cbxEventsEnd->setCurrentIndex(0);
  FBuilding = false;
  rebuildTree();
  // The first section, or the top node when there is none.
  showSection(FEditor->selected());
  tvSections->scrollToItem(tvSections->topLevelItem(0));
  updateVariableButtons();
}

int TfrmReportCfg::sectionOf(const QTreeWidgetItem* node) const {
  return node ? node->data(0, ID_ROLE).toInt() : 0;
}

QTreeWidgetItem* TfrmReportCfg::nodeOf(int sectID) const {
  QTreeWidgetItem* topNode = tvSections->topLevelItem(0);
  if (!topNode || sectID == 0) return topNode;
  QTreeWidgetItemIterator it(tvSections);
  for (; *it; ++it) {
    if (sectionOf(*it) == sectID) return *it;
  }
  return nullptr;
}

void TfrmReportCfg::addNodes(QTreeWidgetItem* parentNode, int parentID) {
  TGReport& w = FEditor->working();
  for (int n = 1;; ++n) {
    const int id = w.getChildSectionID(parentID, n);
    if (id == 0) break;
    auto* node = new QTreeWidgetItem(parentNode, {QString::fromStdString(w.getSectionName(id))});
    node->setData(0, ID_ROLE, id);
    node->setIcon(0, treeIcon(sectionIcon(w.getSectionType(id))));
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    addNodes(node, id);
  }
}

// The tree mirrors the working copy; it is rebuilt after every change of the plan's shape.
void TfrmReportCfg::rebuildTree() {
  FBuilding = true;
  tvSections->clear();
  auto* topNode =
      new QTreeWidgetItem(tvSections, {QString::fromStdString(FEditor->working().Name())});
  topNode->setData(0, ID_ROLE, 0);
  topNode->setIcon(0, treeIcon(0));
  topNode->setFlags(topNode->flags() | Qt::ItemIsEditable);
  addNodes(topNode, 0);
  tvSections->expandAll();
  QTreeWidgetItem* sel = nodeOf(FEditor->selected());
  tvSections->setCurrentItem(sel ? sel : topNode);
  sbtnUp->setEnabled(true);
  sbtnDown->setEnabled(true);
  FBuilding = false;
}

void TfrmReportCfg::selectSection(int sectID) {
  if (QTreeWidgetItem* n = nodeOf(sectID)) tvSections->setCurrentItem(n);
}

void TfrmReportCfg::tvSectionsChange(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  if (FBuilding || !FEditor) return;
  if (previous) saveSectionSettings(sectionOf(previous));
  sbtnUp->setEnabled(current != nullptr);
  sbtnDown->setEnabled(current != nullptr);
  if (!current) return;
  FEditor->select(sectionOf(current));
  showSection(sectionOf(current));
}

void TfrmReportCfg::tvSectionsEdited(QTreeWidgetItem* item, int) {
  if (FBuilding || !FEditor) return;
  const int id = sectionOf(item);
  const int keep = FEditor->selected();
  FEditor->select(id);
  FEditor->rename(item->text(0).toStdString());
  FEditor->select(keep);
  FBuilding = true;
  if (id == 0) {
    edReportName->setText(item->text(0));
  } else {
    item->setText(0, QString::fromStdString(FEditor->working().getSectionName(id)));
    if (id == keep) lblPanel->setText(" " + item->text(0) + " information ");
  }
  FBuilding = false;
}

bool TfrmReportCfg::ask(const QString& question) {
  if (FAsk) return FAsk(question);
  return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

std::string TfrmReportCfg::clipboardText() const {
  if (FClipGet) return FClipGet();
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  if (!md || !md->hasFormat(SF_OBJECT_MIME)) return {};
  return md->data(SF_OBJECT_MIME).toStdString();
}

void TfrmReportCfg::setClipboardText(const std::string& text) {
  if (FClipSet) return FClipSet(text);
  // The other formats already on the clipboard stay.
  auto* md = new QMimeData;
  if (const QMimeData* old = QGuiApplication::clipboard()->mimeData()) {
    for (const QString& f : old->formats()) {
      if (f != SF_OBJECT_MIME) md->setData(f, old->data(f));
    }
  }
  md->setData(SF_OBJECT_MIME, QByteArray::fromStdString(text));
  QGuiApplication::clipboard()->setMimeData(md);
}

// -- section settings ------------------------------------------------------------------------

void TfrmReportCfg::setPercentileFields(const TSectionControls& c) {
  for (int i = 0; i < 5; ++i) {
    edtPC[i]->setValue(c.percentiles[static_cast<std::size_t>(i)] * 100.0);
    edtPC[i]->setVisible(i < c.percentilesShown);
  }
  pnlPercentiles->setVisible(c.percentilesShown > 0);
}

void TfrmReportCfg::showTransformAndPeriod(TSectionType kind) {
  const TSectionControls& c = FShown;
  FBuilding = true;
  cbxTransform->setCurrentIndex(cbxTransform->findText(QString::fromStdString(c.transformText)));
  edtFromDM->setCurrDate(
      packDate(std::max(1, packedDay(c.fromDate)), std::max(1, packedMonth(c.fromDate)), 0));
  edtToDM->setCurrDate(
      packDate(std::max(1, packedDay(c.toDate)), std::max(1, packedMonth(c.toDate)), 0));
  cbxInterval->setCurrentIndex(static_cast<int>(c.interval));
  cbxInterval->setEnabled(kind != TSectionType::secSummary);
  edInterval->setValue(c.intervalCount);
  rgPeriodType->button(static_cast<int>(c.periodType))->setChecked(true);
  cbxEvents->setCurrentIndex(c.event1 - 1);
  cbxOffsetInterval->setCurrentIndex(static_cast<int>(c.offset1.unit));
  deOffsetCount->setMaximum(maxOffsetCount(c.offset1.unit));
  deOffsetCount->setValue(c.offset1.count);
  cbxDirection->setCurrentIndex(static_cast<int>(c.offset1.direction));
  cbxEventsEnd->setCurrentIndex(c.event2 - 1);
  cbxOffsetIntervalEnd->setCurrentIndex(static_cast<int>(c.offset2.unit));
  deOffsetCountEnd->setMaximum(maxOffsetCount(c.offset2.unit));
  deOffsetCountEnd->setValue(c.offset2.count);
  cbxDirectionEnd->setCurrentIndex(static_cast<int>(c.offset2.direction));
  FBuilding = false;
  const TTransform t = transformFromText(c.transformText);
  pnlPeriodType->setVisible(t != TTransform::simple);
  pnlInterval->setVisible(!transformFixesInterval(t));
  cbxTransform->setToolTip(qs(transformHint(t)));
  setPercentileFields(c);
  rgPeriodTypeClick();
}

void TfrmReportCfg::showSection(int sectID) {
  clearVariables();
  TGReport& w = FEditor->working();
  QTreeWidgetItem* node = nodeOf(sectID);
  if (sectID == 0 || !vdn::showSection(w, sectID, FUseIteration, FShown)) {
    // The report-level view.
    FBuilding = true;
    edSectionHead->setText(QString::fromStdString(w.Title()));
    edSectionDescr->setText(QString::fromStdString(w.Descr()));
    FBuilding = false;
    lblHeading->setText("Report title");
    lblPanel->setText(" Report information ");
    lblSubHeading->hide();
    edSectionDescr->hide();
    gbTransform->hide();
    pcSettings->setCurrentIndex(spEmpty);
    pcSettings->hide();
    pcMain->setCurrentIndex(mpNone);
    return;
  }
  const TSectionType kind = w.getSectionType(sectID);
  FShownKind = kind;
  cbxTransform->blockSignals(true);
  cbxTransform->clear();
  for (TTransform t : transformChoices(kind))
    cbxTransform->addItem(qs(TransformNames[static_cast<std::size_t>(t)]));
  cbxTransform->blockSignals(false);
  FBuilding = true;
  edSectionHead->setText(QString::fromStdString(FShown.heading));
  edSectionDescr->setText(QString::fromStdString(FShown.subHeading));
  Memo1->setPlainText(QString::fromStdString(FShown.text));
  cbxAllProviders->setChecked(FShown.provAll);
  cbxShowGrid->setChecked(FShown.gridLines);
  cbxShowVGrid->setChecked(FShown.gridVertLines);
  cbxZeroOrigin->setChecked(FShown.zeroYOrigin);
  cbxMatchScaling->setChecked(FShown.matchScale);
  cbxAggCaptions->setChecked(FShown.aggCaption);
  cbxSummAggCaptions->setChecked(FShown.aggCaption);
  cbxChartWidth->setCurrentIndex(FShown.chartWidth);
  ieCols->setValue(FShown.columns);
  cbxTreatByCol->setChecked(FShown.tableDataByColumn);
  cbxSummRowUseKey->setChecked(FShown.summaryRowUseKey);
  FBuilding = false;
  lblHeading->setText("Heading");
  lblPanel->setText(" " + (node ? node->text(0) : QString()) + " information ");
  lblSubHeading->show();
  edSectionDescr->show();
  gbTransform->setVisible(kind != TSectionType::secLoop && kind != TSectionType::secText &&
                          kind != TSectionType::secDataText && kind != TSectionType::secFarmSys);
  if (gbTransform->isVisibleTo(this)) showTransformAndPeriod(kind);
  loadVariables(sectID);
  pcSettings->show();
  switch (kind) {
    case TSectionType::secText:
    case TSectionType::secDataText:
      pcSettings->setCurrentIndex(spEmpty);
      pcMain->setCurrentIndex(mpMemo);
      break;
    case TSectionType::secFarmSys:
      pcSettings->setCurrentIndex(spEmpty);
      pcMain->setCurrentIndex(mpNone);
      break;
    case TSectionType::secLoop:
      pcSettings->setCurrentIndex(spControl);
      pcMain->setCurrentIndex(mpNone);
      break;
    case TSectionType::secSummary:
      pcSettings->setCurrentIndex(spSummary);
      pcMain->setCurrentIndex(mpVariables);
      break;
    default:
      pcSettings->setCurrentIndex(spChartTable);
      pcMain->setCurrentIndex(mpVariables);
      break;
  }
  const bool chart = kind == TSectionType::secChart;
  cbxShowGrid->setVisible(chart);
  cbxShowVGrid->setVisible(chart);
  cbxZeroOrigin->setVisible(chart);
  cbxChartWidth->setEnabled(chart);
  cbxAllProviders->setVisible(FShown.provAllShown);
  cbxMatchScaling->setVisible(FShown.matchScaleShown);
  layoutVariableColumns(kind);
  FShownRead = readControls();
  FShownRows = gridRows();
}

void TfrmReportCfg::cbxTransformChange() {
  // What the user has entered so far stays; the transform decides the rest.
  FShown = readControls();
  FShown.periodType = static_cast<TPeriodType>(std::max(0, rgPeriodType->checkedId()));
  const int id = FEditor ? FEditor->selected() : 0;
  TReportSection s;
  const bool have = FEditor && id > 0 && FEditor->working().getReportSection(id, s);
  applyTransformChange(FShownKind, have ? s.pctileArray : TPercentileArray{}, FShown);
  showTransformAndPeriod(FShownKind);
}

void TfrmReportCfg::rgPeriodTypeClick() {
  const int type = rgPeriodType->checkedId();
  const bool periodShown = !pnlPeriodType->isHidden();
  const bool events = periodShown && (type == static_cast<int>(TPeriodType::oneEvent) ||
                                      type == static_cast<int>(TPeriodType::twoEvents));
  const bool two = periodShown && type == static_cast<int>(TPeriodType::twoEvents);
  pnlEvent1->setVisible(events);
  pnlEvent2->setVisible(two);
  lblEvent1->setText(two ? "From" : "Between");
  lblAnd->setVisible(!two);
  pnlDates->setVisible(!events);
}

void TfrmReportCfg::pickDayMonth(TDateEdit* edit, int defaultDay, int defaultMonth) {
  const TPackedDate shown = edit->CurrDate();
  int day = packedDay(shown), month = packedMonth(shown);
  if (day < 1 || month < 1) {
    day = defaultDay;
    month = defaultMonth;
  }
  // A leap year, so that 29 Feb can be shown and chosen.
  constexpr int SHOWN_YEAR = 2000;
  TCalendarDlg cal(this);
  const TPackedDate chosen = cal.GetCalDate(packDate(day, month, SHOWN_YEAR), packDate(1, 1, 1900),
                                            packDate(31, 12, 2010), true);
  edit->setCurrDate(packDate(packedDay(chosen), packedMonth(chosen), 0));
}

void TfrmReportCfg::btnFromDMCalClick() { pickDayMonth(edtFromDM, 1, 1); }
void TfrmReportCfg::btnToDMCalClick() { pickDayMonth(edtToDM, 31, 12); }

TSectionControls TfrmReportCfg::readControls() const {
  TSectionControls c = FShown;
  c.heading = edSectionHead->text().toStdString();
  c.subHeading = edSectionDescr->text().toStdString();
  c.transformText = cbxTransform->currentText().toStdString();
  c.periodType = pnlPeriodType->isHidden()
                     ? TPeriodType::dates
                     : static_cast<TPeriodType>(std::max(0, rgPeriodType->checkedId()));
  c.fromDate = edtFromDM->CurrDate();
  c.toDate = edtToDM->CurrDate();
  c.event1 = cbxEvents->currentIndex() + 1;
  c.offset1 = {deOffsetCount->value(), static_cast<TOffsetUnit>(cbxOffsetInterval->currentIndex()),
               static_cast<TOffsetDirection>(cbxDirection->currentIndex())};
  c.event2 = cbxEventsEnd->currentIndex() + 1;
  c.offset2 = {deOffsetCountEnd->value(),
               static_cast<TOffsetUnit>(cbxOffsetIntervalEnd->currentIndex()),
               static_cast<TOffsetDirection>(cbxDirectionEnd->currentIndex())};
  c.interval = static_cast<TInterval>(std::max(0, cbxInterval->currentIndex()));
  c.intervalCount = edInterval->value();
  for (int i = 0; i < 5; ++i)
    c.percentiles[static_cast<std::size_t>(i)] = edtPC[i]->value() / 100.0;
  c.provAll = cbxAllProviders->isChecked();
  c.matchScale = cbxMatchScaling->isChecked();
  c.gridLines = cbxShowGrid->isChecked();
  c.gridVertLines = cbxShowVGrid->isChecked();
  c.zeroYOrigin = cbxZeroOrigin->isChecked();
  c.aggCaption = FShownKind == TSectionType::secSummary ? cbxSummAggCaptions->isChecked()
                                                        : cbxAggCaptions->isChecked();
  c.chartWidth = cbxChartWidth->currentIndex();
  c.columns = ieCols->value();
  c.summaryRowUseKey = cbxSummRowUseKey->isChecked();
  c.tableDataByColumn = cbxTreatByCol->isChecked();
  c.text = Memo1->toPlainText().toStdString();
  return c;
}

// A count beyond the new unit's range (300 days turned into months) is refused aloud and cut
// to the largest count, so the field never holds what the offset code cannot store.
void TfrmReportCfg::limitOffsetCount(QSpinBox* count, QComboBox* unit) {
  const auto u = static_cast<TOffsetUnit>(std::clamp(unit->currentIndex(), 0, 2));
  const int most = maxOffsetCount(u);
  if (!FBuilding && count->value() > most)
    showError(QString("Offset count %1 %2 is outside 0 to %3; it is set to %3.")
                  .arg(count->value())
                  .arg(unit->currentText())
                  .arg(most));
  count->setMaximum(most);
}

void TfrmReportCfg::showError(const QString& message) {
  if (FError)
    FError(message);
  else
    QMessageBox::critical(this, windowTitle(), message);
}

bool TfrmReportCfg::saveSectionSettings(int sectID) {
  if (!FEditor) return true;
  TGReport& w = FEditor->working();
  if (sectID == 0) {
    FEditor->setReportTitle(edSectionHead->text().toStdString());
    FEditor->setReportDescr(edDescr->text().toStdString());
    return true;
  }
  if (!w.getReportSection(sectID)) return true;
  const TSectionType kind = w.getSectionType(sectID);
  const TSectionControls now = readControls();
  if (sectID == FEditor->selected() && now == FShownRead && gridRows() == FShownRows) return true;
  if (QTreeWidgetItem* node = nodeOf(sectID))
    w.setSectionName(sectID, sanitiseName(node->text(0).toStdString()));
  // Nothing a section's values hold may end the program: a value the plan cannot store is
  // named in a message and the section keeps what it had.
  try {
    vdn::saveSectionSettings(w, sectID, now);
  } catch (const std::exception& e) {
    showError(QString("The settings of %1 cannot be saved: %2")
                  .arg(QString::fromStdString(w.getSectionName(sectID)), e.what()));
    return false;
  }
  storeColumnWidths(kind);
  if (kind != TSectionType::secLoop) saveVariables(sectID);
  return true;
}

void TfrmReportCfg::storeColumnWidths(TSectionType kind) {
  if (!FSettings) return;
  if (kind == TSectionType::secChart) {
    for (int c : {vcStyle, vcColour, vcAxis})
      FSettings->setReportColWidth(c, sgVariables->columnWidth(c));
  } else if (kind == TSectionType::secTable) {
    FSettings->setReportColWidth(vcDecPl, sgVariables->columnWidth(vcDecPl));
  }
}

// -- variables grid --------------------------------------------------------------------------

TVarRows TfrmReportCfg::gridRows() const {
  TVarRows rows;
  for (int r = 0; r < sgVariables->rowCount(); ++r) {
    TVarRow row;
    for (int c = 0; c < VAR_GRID_COLS; ++c) {
      if (const QTableWidgetItem* it = sgVariables->item(r, c))
        row[static_cast<std::size_t>(c)] = it->text().toStdString();
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) rows.emplace_back();
  return rows;
}

void TfrmReportCfg::setGridRows(const TVarRows& rows, int currentRow, int currentCol) {
  sgVariables->blockSignals(true);
  sgVariables->setRowCount(0);
  sgVariables->setRowCount(static_cast<int>(std::max<std::size_t>(1, rows.size())));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const bool calc = rows[static_cast<std::size_t>(r)][vcIndex] == "-2";
    for (int c = 0; c < VAR_GRID_COLS; ++c) {
      auto* it = new QTableWidgetItem(
          QString::fromStdString(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
      // The Index column, and the aggregation of a calculated column, are not edited.
      if (c == vcIndex || (calc && c == vcAggreg))
        it->setFlags(it->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsSelectable));
      sgVariables->setItem(r, c, it);
    }
  }
  sgVariables->blockSignals(false);
  currentRow = std::clamp(currentRow, 0, sgVariables->rowCount() - 1);
  sgVariables->setCurrentCell(currentRow, std::max<int>(currentCol, vcName),
                              QItemSelectionModel::NoUpdate);
  updateVariableButtons();
}

void TfrmReportCfg::loadVariables(int sectID) {
  setGridRows(vdn::loadVariables(FEditor->working(), sectID));
}

void TfrmReportCfg::saveVariables(int sectID) {
  std::vector<std::string> warnings;
  vdn::saveVariables(FEditor->working(), sectID, gridRows(), &warnings);
  if (warnings.empty()) return;
  QString all;
  for (const std::string& w : warnings) all += QString::fromStdString(w) + "\n";
  if (FError)
    FError(all.trimmed());
  else
    QMessageBox::warning(this, windowTitle(), all.trimmed());
}

void TfrmReportCfg::clearVariables() { setGridRows(TVarRows(1)); }

void TfrmReportCfg::layoutVariableColumns(TSectionType kind) {
  const bool chart = kind == TSectionType::secChart;
  sgVariables->setColumnHidden(vcIndex, true);
  sgVariables->setColumnHidden(vcStyle, !chart);
  sgVariables->setColumnHidden(vcColour, !chart);
  sgVariables->setColumnHidden(vcAxis, !chart);
  sgVariables->setColumnHidden(vcDecPl, chart);
  auto atLeast = [this](int c, int w) {
    sgVariables->setColumnWidth(c, std::max(w, sgVariables->columnWidth(c)));
  };
  if (chart) {
    atLeast(vcStyle, 50);
    atLeast(vcColour, 50);
    atLeast(vcAxis, 40);
  } else {
    atLeast(vcDecPl, 40);
  }
  sgVariables->setCurrentCell(0, vcName, QItemSelectionModel::NoUpdate);
}

void TfrmReportCfg::updateVariableButtons() {
  const bool any = removeEnabled(gridRows());
  btnRemove->setEnabled(any);
  btnClear->setEnabled(any);
}

void TfrmReportCfg::btnSelectVarsClick() {
  const TVarRows before = gridRows();
  const std::vector<std::string> names = gridNames(before);
  std::vector<TChosenVar> chosen;
  bool ok = false;
  if (FSelectVars) {
    ok = FSelectVars(names, chosen);
  } else if (Simulation) {
    TfrmVarsSelect dlg(this);
    if (ManagerProperties) dlg.container().setManagerProperties(ManagerProperties);
    dlg.init(*Simulation, names, CompImages, ModPaths);
    ok = dlg.exec() == QDialog::Accepted;
    for (const auto& v : dlg.ChosenList()) chosen.push_back({v->varName, v->units});
  }
  if (ok) {
    TVarRows rows = before;
    applySelection(rows, chosen);
    setGridRows(rows, 0, vcIndex);
  }
  updateVariableButtons();
}

void TfrmReportCfg::btnRemoveClick() {
  const int row = sgVariables->currentRow();
  TVarRows rows = gridRows();
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  if (ask("Remove " + QString::fromStdString(rows[static_cast<std::size_t>(row)][vcName]) +
          " from the list?")) {
    removeRow(rows, row);
    setGridRows(rows, row);
  }
  updateVariableButtons();
}

void TfrmReportCfg::btnClearClick() {
  if (ask("Remove all chosen variables?")) clearVariables();
  updateVariableButtons();
}

void TfrmReportCfg::sbtnVarUpClick() {
  TVarRows rows = gridRows();
  const int row = moveRowUp(rows, sgVariables->currentRow());
  setGridRows(rows, row, sgVariables->currentColumn());
}

void TfrmReportCfg::sbtnVarDownClick() {
  TVarRows rows = gridRows();
  const int row = moveRowDown(rows, sgVariables->currentRow());
  setGridRows(rows, row, sgVariables->currentColumn());
}

void TfrmReportCfg::sbCloneClick() {
  TVarRows rows = gridRows();
  const int row = cloneRow(rows, sgVariables->currentRow());
  if (row >= 0) setGridRows(rows, row);
}

void TfrmReportCfg::sbFunctionClick() {
  TVarRows rows = gridRows();
  const int row = addCalculatedColumn(rows);
  setGridRows(rows, row);
}

// -- tree operations -------------------------------------------------------------------------

void TfrmReportCfg::PopupMenu1Popup() {
  if (!FEditor) return;
  const TPlanMenuState m = FEditor->menuState(clipboardText());
  Clone1->setEnabled(m.clone);
  Delete1->setEnabled(m.del);
  Rename1->setEnabled(m.rename);
  miAdd->setEnabled(m.add);
  for (QAction* a : {Chart1, Table1, Text1, SummaryTable1, ForEachTreatment1}) a->setEnabled(m.add);
  SummaryTable1->setVisible(m.addSummaryShown);
  ForEachTreatment1->setVisible(m.addLoopShown);
  miInsert->setEnabled(m.insert);
  for (QAction* a : {Chart2, Table2, Text2, SummaryTable2, ForEachTreatment2})
    a->setEnabled(m.insert);
  SummaryTable2->setVisible(m.insertSummaryShown);
  ForEachTreatment2->setVisible(m.insertLoopShown);
  Copy1->setEnabled(m.copy);
  Cut1->setEnabled(m.copy);
  Paste1->setEnabled(m.paste);
  miPasteInsertFromClipboard->setEnabled(m.pasteInsert);
}

void TfrmReportCfg::addSection(TSectionType kind, bool insert) {
  saveSectionSettings(FEditor->selected());
  const int id = insert ? FEditor->insertSection(kind) : FEditor->addSection(kind);
  if (id == 0) return;
  rebuildTree();
  showSection(id);
  clearVariables();
  if (QTreeWidgetItem* node = nodeOf(id)) {
    tvSections->scrollToItem(node);
    if (isVisible()) tvSections->editItem(node);
  }
}

void TfrmReportCfg::Clone1Click() {
  saveSectionSettings(FEditor->selected());
  if (FEditor->cloneSection() == 0) return;
  rebuildTree();
  showSection(FEditor->selected());
}

void TfrmReportCfg::btnDeleteClick() {
  const std::string question = FEditor->deleteQuestion();
  if (question.empty() || !ask(QString::fromStdString(question))) return;
  FEditor->deleteSection();
  rebuildTree();
  showSection(FEditor->selected());
}

void TfrmReportCfg::Copy1Click() {
  saveSectionSettings(FEditor->selected());
  const std::string text = FEditor->copySection();
  if (!text.empty()) setClipboardText(text);
}

void TfrmReportCfg::Cut1Click() {
  saveSectionSettings(FEditor->selected());
  const std::string text = FEditor->cutSection();
  if (text.empty()) return;
  setClipboardText(text);
  rebuildTree();
  showSection(FEditor->selected());
}

void TfrmReportCfg::Paste1Click() {
  saveSectionSettings(FEditor->selected());
  std::string clip = clipboardText();
  const bool pasted =
      FEditor->paste(clip, [this](const std::string& q) { return ask(QString::fromStdString(q)); });
  if (!pasted) return;
  setClipboardText(clip);
  rebuildTree();
  showSection(FEditor->selected());
}

void TfrmReportCfg::miPasteInsertFromClipboardClick() {
  saveSectionSettings(FEditor->selected());
  std::string clip = clipboardText();
  if (!FEditor->pasteInsert(clip)) return;
  setClipboardText(clip);
  rebuildTree();
  if (QTreeWidgetItem* node = nodeOf(FEditor->selected()))
    tvSections->scrollToItem(node, QAbstractItemView::PositionAtTop);
  showSection(FEditor->selected());
}

void TfrmReportCfg::sbtnUpClick() {
  const int id = FEditor->selected();
  saveSectionSettings(id);
  if (!FEditor->moveUp()) return;
  rebuildTree();
  showSection(id);
}

void TfrmReportCfg::sbtnDownClick() {
  const int id = FEditor->selected();
  saveSectionSettings(id);
  if (!FEditor->moveDown()) return;
  rebuildTree();
  showSection(id);
}

// -- OK and closing --------------------------------------------------------------------------

void TfrmReportCfg::btnOKClick() {
  FEditor->setReportName(edReportName->text().toStdString());
  FEditor->setReportDescr(edDescr->text().toStdString());
  if (!saveSectionSettings(FEditor->selected())) return;
  std::string message;
  if (!FEditor->accept(message)) {
    // The plan is left as it was and the dialog stays open, so nothing edited is lost.
    QApplication::beep();
    if (FError)
      FError(QString::fromStdString(message));
    else
      QMessageBox::critical(this, windowTitle(), QString::fromStdString(message));
    return;
  }
  accept();
}

// -- TGEdReport ------------------------------------------------------------------------------

TGEdReport::TGEdReport() = default;

void TGEdReport::init(const TDXLSimulation* simulation, TDXLComponent* outputComp,
                      const TModelImageMap* modPaths, const QList<QIcon>& compImages,
                      TReportDlgSettings* settings) {
  FSimulation = simulation;
  FDbOutComp = outputComp;
  FModPaths = modPaths;
  FCompImages = compImages;
  FSettings = settings;
}

bool TGEdReport::edit() {
  const std::string before = saveToXML(false);
  TfrmReportCfg dlg(QApplication::activeWindow(), FSettings);
  dlg.Simulation = FSimulation;
  dlg.DbOutComp = FDbOutComp;
  dlg.ModPaths = FModPaths;
  dlg.CompImages = FCompImages;
  dlg.ManagerProperties = FManagerProperties;
  dlg.init(*this, UseIteration);
  if (dlg.exec() != QDialog::Accepted) return false;
  return saveToXML(false) != before;
}

}  // namespace vdn

#include "reports/widgets/dlgeditreport.h"

#include "core/colours.h"
#include "core/stddate.h"
#include "core/widgets/calendardlg.h"
#include "core/widgets/dateedit.h"
#include "reports/widgets/dlgvarssel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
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
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace vdn {

namespace {

constexpr int ID_ROLE = Qt::UserRole + 1;
// The farm-system object format of the clipboard, shared by every window of the program.
const char* const SF_OBJECT_MIME = "application/x-verdane.SFObject";

QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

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

}  // namespace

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
  tree.sbtnUp->setEnabled(false);
  tree.sbtnDown->setEnabled(false);
}

TfrmReportCfg::~TfrmReportCfg() {
  if (!FSettings) return;
  for (int c = 0; c < VAR_GRID_COLS; ++c) {
    if (!vars.sgVariables->isColumnHidden(c))
      FSettings->setReportColWidth(c, vars.sgVariables->columnWidth(c));
  }
  FSettings->setReportDlgWidth(width());
  FSettings->setReportDlgHeight(height());
}

void TfrmReportCfg::init(TGReport& plan, bool useIteration) {
  FEditor = std::make_unique<TPlanEditor>(plan);
  FUseIteration = useIteration;
  FBuilding = true;
  tree.edReportName->setText(QString::fromStdString(FEditor->working().Name()));
  tree.edDescr->setText(QString::fromStdString(FEditor->working().Descr()));
  period.cbxEvents->setCurrentIndex(0);
  period.cbxEventsEnd->setCurrentIndex(0);
  FBuilding = false;
  rebuildTree();
  // The first section, or the top node when there is none.
  showSection(FEditor->selected());
  tree.tvSections->scrollToItem(tree.tvSections->topLevelItem(0));
  updateVariableButtons();
}

int TfrmReportCfg::sectionOf(const QTreeWidgetItem* node) const {
  return node ? node->data(0, ID_ROLE).toInt() : 0;
}

QTreeWidgetItem* TfrmReportCfg::nodeOf(int sectID) const {
  QTreeWidgetItem* topNode = tree.tvSections->topLevelItem(0);
  if (!topNode || sectID == 0) return topNode;
  QTreeWidgetItemIterator it(tree.tvSections);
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
  tree.tvSections->clear();
  auto* topNode =
      new QTreeWidgetItem(tree.tvSections, {QString::fromStdString(FEditor->working().Name())});
  topNode->setData(0, ID_ROLE, 0);
  topNode->setIcon(0, treeIcon(0));
  topNode->setFlags(topNode->flags() | Qt::ItemIsEditable);
  addNodes(topNode, 0);
  tree.tvSections->expandAll();
  QTreeWidgetItem* sel = nodeOf(FEditor->selected());
  tree.tvSections->setCurrentItem(sel ? sel : topNode);
  tree.sbtnUp->setEnabled(true);
  tree.sbtnDown->setEnabled(true);
  FBuilding = false;
}

void TfrmReportCfg::selectSection(int sectID) {
  if (QTreeWidgetItem* n = nodeOf(sectID)) tree.tvSections->setCurrentItem(n);
}

void TfrmReportCfg::tvSectionsChange(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  if (FBuilding || !FEditor) return;
  if (previous) saveSectionSettings(sectionOf(previous));
  tree.sbtnUp->setEnabled(current != nullptr);
  tree.sbtnDown->setEnabled(current != nullptr);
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
    tree.edReportName->setText(item->text(0));
  } else {
    item->setText(0, QString::fromStdString(FEditor->working().getSectionName(id)));
    if (id == keep)
      head.lblPanel->setText(
          QString::fromStdString(panelCaption(false, item->text(0).toStdString())));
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
    period.edtPC[i]->setValue(percentShown(c.percentiles[static_cast<std::size_t>(i)]));
    period.edtPC[i]->setVisible(i < c.percentilesShown);
  }
  period.pnlPercentiles->setVisible(c.percentilesShown > 0);
}

void TfrmReportCfg::showTransformAndPeriod(TSectionType kind) {
  const TSectionControls& c = FShown;
  FBuilding = true;
  period.cbxTransform->setCurrentIndex(
      period.cbxTransform->findText(QString::fromStdString(c.transformText)));
  period.edtFromDM->setCurrDate(shownDayMonth(c.fromDate));
  period.edtToDM->setCurrDate(shownDayMonth(c.toDate));
  period.cbxInterval->setCurrentIndex(static_cast<int>(c.interval));
  period.cbxInterval->setEnabled(sectionLayout(false, kind).intervalEnabled);
  period.edInterval->setValue(c.intervalCount);
  period.rgPeriodType->button(static_cast<int>(c.periodType))->setChecked(true);
  period.cbxEvents->setCurrentIndex(c.event1 - 1);
  period.cbxOffsetInterval->setCurrentIndex(static_cast<int>(c.offset1.unit));
  period.deOffsetCount->setMaximum(maxOffsetCount(c.offset1.unit));
  period.deOffsetCount->setValue(c.offset1.count);
  period.cbxDirection->setCurrentIndex(static_cast<int>(c.offset1.direction));
  period.cbxEventsEnd->setCurrentIndex(c.event2 - 1);
  period.cbxOffsetIntervalEnd->setCurrentIndex(static_cast<int>(c.offset2.unit));
  period.deOffsetCountEnd->setMaximum(maxOffsetCount(c.offset2.unit));
  period.deOffsetCountEnd->setValue(c.offset2.count);
  period.cbxDirectionEnd->setCurrentIndex(static_cast<int>(c.offset2.direction));
  FBuilding = false;
  const TTransformLayout t = transformLayout(c.transformText);
  period.pnlPeriodType->setVisible(t.periodTypeShown);
  period.pnlInterval->setVisible(t.intervalShown);
  period.cbxTransform->setToolTip(QString::fromStdString(t.hint));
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
    head.edSectionHead->setText(QString::fromStdString(w.Title()));
    head.edSectionDescr->setText(QString::fromStdString(w.Descr()));
    FBuilding = false;
    showLayout(sectionLayout(true, TSectionType::secChart), panelCaption(true, {}));
    return;
  }
  const TSectionType kind = w.getSectionType(sectID);
  FShownKind = kind;
  period.cbxTransform->blockSignals(true);
  period.cbxTransform->clear();
  for (TTransform t : transformChoices(kind))
    period.cbxTransform->addItem(qs(TransformNames[static_cast<std::size_t>(t)]));
  period.cbxTransform->blockSignals(false);
  FBuilding = true;
  head.edSectionHead->setText(QString::fromStdString(FShown.heading));
  head.edSectionDescr->setText(QString::fromStdString(FShown.subHeading));
  vars.Memo1->setPlainText(QString::fromStdString(FShown.text));
  pages.cbxAllProviders->setChecked(FShown.provAll);
  pages.cbxShowGrid->setChecked(FShown.gridLines);
  pages.cbxShowVGrid->setChecked(FShown.gridVertLines);
  pages.cbxZeroOrigin->setChecked(FShown.zeroYOrigin);
  pages.cbxMatchScaling->setChecked(FShown.matchScale);
  pages.cbxAggCaptions->setChecked(FShown.aggCaption);
  pages.cbxSummAggCaptions->setChecked(FShown.aggCaption);
  pages.cbxChartWidth->setCurrentIndex(FShown.chartWidth);
  pages.ieCols->setValue(FShown.columns);
  pages.cbxTreatByCol->setChecked(FShown.tableDataByColumn);
  pages.cbxSummRowUseKey->setChecked(FShown.summaryRowUseKey);
  FBuilding = false;
  const TSectionLayout layout = sectionLayout(false, kind);
  showLayout(layout, panelCaption(false, node ? node->text(0).toStdString() : std::string()));
  if (layout.transformShown) showTransformAndPeriod(kind);
  loadVariables(sectID);
  pages.cbxAllProviders->setVisible(FShown.provAllShown);
  pages.cbxMatchScaling->setVisible(FShown.matchScaleShown);
  layoutVariableColumns(kind);
  FShownRead = readControls();
  FShownRows = gridRows();
}

void TfrmReportCfg::showLayout(const TSectionLayout& l, const std::string& caption) {
  head.lblHeading->setText(QString::fromStdString(l.headingLabel));
  head.lblPanel->setText(QString::fromStdString(caption));
  head.lblSubHeading->setVisible(l.subHeadingShown);
  head.edSectionDescr->setVisible(l.subHeadingShown);
  period.gbTransform->setVisible(l.transformShown);
  pages.pcSettings->setCurrentIndex(static_cast<int>(l.settingsPage));
  pages.pcSettings->setVisible(l.settingsShown);
  vars.pcMain->setCurrentIndex(static_cast<int>(l.mainPage));
  if (!l.settingsShown) return;
  pages.cbxShowGrid->setVisible(l.chartBoxesShown);
  pages.cbxShowVGrid->setVisible(l.chartBoxesShown);
  pages.cbxZeroOrigin->setVisible(l.chartBoxesShown);
  pages.cbxChartWidth->setEnabled(l.chartWidthEnabled);
}

void TfrmReportCfg::cbxTransformChange() {
  // What the user has entered so far stays; the transform decides the rest.
  FShown = readControls();
  FShown.periodType = periodTypeRead(true, period.rgPeriodType->checkedId());
  const int id = FEditor ? FEditor->selected() : 0;
  TReportSection s;
  const bool have = FEditor && id > 0 && FEditor->working().getReportSection(id, s);
  applyTransformChange(FShownKind, have ? s.pctileArray : TPercentileArray{}, FShown);
  showTransformAndPeriod(FShownKind);
}

void TfrmReportCfg::rgPeriodTypeClick() {
  const bool periodShown = !period.pnlPeriodType->isHidden();
  const TPeriodLayout l =
      periodLayout(periodShown, periodTypeRead(true, period.rgPeriodType->checkedId()));
  period.pnlEvent1->setVisible(l.event1Shown);
  period.pnlEvent2->setVisible(l.event2Shown);
  period.lblEvent1->setText(QString::fromStdString(l.event1Label));
  period.lblAnd->setVisible(l.andShown);
  period.pnlDates->setVisible(l.datesShown);
}

void TfrmReportCfg::pickDayMonth(TDateEdit* edit, int defaultDay, int defaultMonth) {
  TCalendarDlg cal(this);
  const TPackedDate chosen =
      cal.GetCalDate(calendarStartDate(edit->CurrDate(), defaultDay, defaultMonth),
                     packDate(1, 1, 1900), packDate(31, 12, 2010), true);
  edit->setCurrDate(dayMonthOf(chosen));
}

void TfrmReportCfg::btnFromDMCalClick() { pickDayMonth(period.edtFromDM, 1, 1); }
void TfrmReportCfg::btnToDMCalClick() { pickDayMonth(period.edtToDM, 31, 12); }

TSectionControls TfrmReportCfg::readControls() const {
  TSectionControls c = FShown;
  c.heading = head.edSectionHead->text().toStdString();
  c.subHeading = head.edSectionDescr->text().toStdString();
  c.transformText = period.cbxTransform->currentText().toStdString();
  c.periodType =
      periodTypeRead(!period.pnlPeriodType->isHidden(), period.rgPeriodType->checkedId());
  c.fromDate = period.edtFromDM->CurrDate();
  c.toDate = period.edtToDM->CurrDate();
  c.event1 = period.cbxEvents->currentIndex() + 1;
  c.offset1 = {period.deOffsetCount->value(),
               static_cast<TOffsetUnit>(period.cbxOffsetInterval->currentIndex()),
               static_cast<TOffsetDirection>(period.cbxDirection->currentIndex())};
  c.event2 = period.cbxEventsEnd->currentIndex() + 1;
  c.offset2 = {period.deOffsetCountEnd->value(),
               static_cast<TOffsetUnit>(period.cbxOffsetIntervalEnd->currentIndex()),
               static_cast<TOffsetDirection>(period.cbxDirectionEnd->currentIndex())};
  c.interval = static_cast<TInterval>(std::max(0, period.cbxInterval->currentIndex()));
  c.intervalCount = period.edInterval->value();
  for (int i = 0; i < 5; ++i)
    c.percentiles[static_cast<std::size_t>(i)] = fractionRead(period.edtPC[i]->value());
  c.provAll = pages.cbxAllProviders->isChecked();
  c.matchScale = pages.cbxMatchScaling->isChecked();
  c.gridLines = pages.cbxShowGrid->isChecked();
  c.gridVertLines = pages.cbxShowVGrid->isChecked();
  c.zeroYOrigin = pages.cbxZeroOrigin->isChecked();
  c.aggCaption = FShownKind == TSectionType::secSummary ? pages.cbxSummAggCaptions->isChecked()
                                                        : pages.cbxAggCaptions->isChecked();
  c.chartWidth = pages.cbxChartWidth->currentIndex();
  c.columns = pages.ieCols->value();
  c.summaryRowUseKey = pages.cbxSummRowUseKey->isChecked();
  c.tableDataByColumn = pages.cbxTreatByCol->isChecked();
  c.text = vars.Memo1->toPlainText().toStdString();
  return c;
}

void TfrmReportCfg::limitOffsetCount(QSpinBox* count, QComboBox* unit) {
  const TOffsetUnit u = offsetUnitAt(unit->currentIndex());
  if (!FBuilding) {
    if (auto message = offsetCountMessage(count->value(), unit->currentText().toStdString(), u))
      showError(QString::fromStdString(*message));
  }
  count->setMaximum(maxOffsetCount(u));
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
    FEditor->setReportTitle(head.edSectionHead->text().toStdString());
    FEditor->setReportDescr(tree.edDescr->text().toStdString());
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
    showError(QString::fromStdString(settingsNotSavedMessage(w.getSectionName(sectID), e.what())));
    return false;
  }
  storeColumnWidths(kind);
  if (kind != TSectionType::secLoop) saveVariables(sectID);
  return true;
}

void TfrmReportCfg::storeColumnWidths(TSectionType kind) {
  if (!FSettings) return;
  for (int c : storedWidthColumns(kind))
    FSettings->setReportColWidth(c, vars.sgVariables->columnWidth(c));
}

// -- variables grid --------------------------------------------------------------------------

TVarRows TfrmReportCfg::gridRows() const {
  TVarRows rows;
  for (int r = 0; r < vars.sgVariables->rowCount(); ++r) {
    TVarRow row;
    for (int c = 0; c < VAR_GRID_COLS; ++c) {
      if (const QTableWidgetItem* it = vars.sgVariables->item(r, c))
        row[static_cast<std::size_t>(c)] = it->text().toStdString();
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) rows.emplace_back();
  return rows;
}

void TfrmReportCfg::setGridRows(const TVarRows& rows, int currentRow, int currentCol) {
  vars.sgVariables->blockSignals(true);
  vars.sgVariables->setRowCount(0);
  vars.sgVariables->setRowCount(static_cast<int>(std::max<std::size_t>(1, rows.size())));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int c = 0; c < VAR_GRID_COLS; ++c) {
      auto* it = new QTableWidgetItem(
          QString::fromStdString(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
      if (!cellEditable(rows[static_cast<std::size_t>(r)], c))
        it->setFlags(it->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsSelectable));
      vars.sgVariables->setItem(r, c, it);
    }
  }
  vars.sgVariables->blockSignals(false);
  currentRow = std::clamp(currentRow, 0, vars.sgVariables->rowCount() - 1);
  vars.sgVariables->setCurrentCell(currentRow, std::max<int>(currentCol, vcName),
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
  const QString all = QString::fromStdString(joinedWarnings(warnings));
  if (FError)
    FError(all);
  else
    QMessageBox::warning(this, windowTitle(), all);
}

void TfrmReportCfg::clearVariables() { setGridRows(TVarRows(1)); }

void TfrmReportCfg::layoutVariableColumns(TSectionType kind) {
  const TColumnLayout l = varColumnLayout(kind);
  for (int c = 0; c < VAR_GRID_COLS; ++c) {
    vars.sgVariables->setColumnHidden(c, l.hidden[c]);
    if (l.minWidth[c] > 0)
      vars.sgVariables->setColumnWidth(c,
                                       std::max(l.minWidth[c], vars.sgVariables->columnWidth(c)));
  }
  vars.sgVariables->setCurrentCell(0, vcName, QItemSelectionModel::NoUpdate);
}

void TfrmReportCfg::updateVariableButtons() {
  const bool any = removeEnabled(gridRows());
  vars.btnRemove->setEnabled(any);
  vars.btnClear->setEnabled(any);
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
  const int row = vars.sgVariables->currentRow();
  TVarRows rows = gridRows();
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  if (ask(QString::fromStdString(removeVariableQuestion(rows, row)))) {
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
  const int row = moveRowUp(rows, vars.sgVariables->currentRow());
  setGridRows(rows, row, vars.sgVariables->currentColumn());
}

void TfrmReportCfg::sbtnVarDownClick() {
  TVarRows rows = gridRows();
  const int row = moveRowDown(rows, vars.sgVariables->currentRow());
  setGridRows(rows, row, vars.sgVariables->currentColumn());
}

void TfrmReportCfg::sbCloneClick() {
  TVarRows rows = gridRows();
  const int row = cloneRow(rows, vars.sgVariables->currentRow());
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
  menu.Clone1->setEnabled(m.clone);
  menu.Delete1->setEnabled(m.del);
  menu.Rename1->setEnabled(m.rename);
  menu.miAdd->setEnabled(m.add);
  for (QAction* a :
       {menu.Chart1, menu.Table1, menu.Text1, menu.SummaryTable1, menu.ForEachTreatment1})
    a->setEnabled(m.add);
  menu.SummaryTable1->setVisible(m.addSummaryShown);
  menu.ForEachTreatment1->setVisible(m.addLoopShown);
  menu.miInsert->setEnabled(m.insert);
  for (QAction* a :
       {menu.Chart2, menu.Table2, menu.Text2, menu.SummaryTable2, menu.ForEachTreatment2})
    a->setEnabled(m.insert);
  menu.SummaryTable2->setVisible(m.insertSummaryShown);
  menu.ForEachTreatment2->setVisible(m.insertLoopShown);
  menu.Copy1->setEnabled(m.copy);
  menu.Cut1->setEnabled(m.copy);
  menu.Paste1->setEnabled(m.paste);
  menu.miPasteInsertFromClipboard->setEnabled(m.pasteInsert);
}

void TfrmReportCfg::addSection(TSectionType kind, bool insert) {
  saveSectionSettings(FEditor->selected());
  const int id = insert ? FEditor->insertSection(kind) : FEditor->addSection(kind);
  if (id == 0) return;
  rebuildTree();
  showSection(id);
  clearVariables();
  if (QTreeWidgetItem* node = nodeOf(id)) {
    tree.tvSections->scrollToItem(node);
    if (isVisible()) tree.tvSections->editItem(node);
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
    tree.tvSections->scrollToItem(node, QAbstractItemView::PositionAtTop);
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
  FEditor->setReportName(tree.edReportName->text().toStdString());
  FEditor->setReportDescr(tree.edDescr->text().toStdString());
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

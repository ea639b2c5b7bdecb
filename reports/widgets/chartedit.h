// The chart editor dialog: a chart of a report opened again from its chart file, shown live,
// with quick switches (3D, grid lines, legend place, vertical origin, line thickness per
// series), value hints under the mouse and a small series editor behind "Edit...". OK writes
// the chart file and its picture again.
#pragma once

#include <QDialog>
#include <QtCharts/QChartView>

#include <memory>
#include <string>
#include <vector>

#include "reports/chartmodel.h"
#include "reports/widgets/chartlegend.h"
#include "reports/widgets/qtchartrender.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QWidget;

namespace vdn {

// The chart view of the editor: tells the dialog of mouse moves, zooms and undone zooms.
class TChartEditView : public QChartView {
  Q_OBJECT
 public:
  explicit TChartEditView(QWidget* parent);
  Qt::MouseButton lastButton() const { return FLastButton; }

 signals:
  void mouseMoved(const QPoint& pos, Qt::KeyboardModifiers modifiers);
  void zoomed();
  void zoomUndone();
  // The chart has taken the view's new size.
  void resized();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Qt::MouseButton FLastButton = Qt::NoButton;
  QPoint FPressPos;
};

class TChartEditorForm : public QDialog {
  Q_OBJECT
 public:
  // Raises EChartFileError when the chart file cannot be read; the dialog is then never shown.
  // The picture defaults to the chart file with ".png" for its extension.
  TChartEditorForm(QWidget* owner, const std::string& teeFile, const std::string& pictureFile = {});
  ~TChartEditorForm() override;

  TChartModel& chartModel() { return FModel; }
  // Draws the chart again after the model changed.
  void refresh();
  const TQtChart& drawnChart() const { return FDrawn; }
  // The legend as the view shows it (as the picture will); null when it shows no entry.
  const TLegendItem* legend() const { return FLegend; }

  // What OK does: both files through temporary files; false with the error shown in the dialog.
  bool saveFiles(std::string* error = nullptr);

  // The hint for the mouse at a position of the chart view; empty when it is over no series.
  QString hintAt(const QPoint& viewPos, bool shift) const;
  // A legend entry clicked: remembers its series; the right button shows the style menu.
  void legendClicked(int modelSeries, Qt::MouseButton button, const QPoint& globalPos);

  // Of a box plot's sorted values, the one a hint at the vertical value c shows; isMedian when
  // that is the median.
  static double boxHintValue(const std::vector<double>& sorted, double median, double c,
                             bool& isMedian);

  // The controls, by their names in the form.
  QCheckBox* cbx3D = nullptr;
  QCheckBox* cbxHorzGrid = nullptr;
  QCheckBox* cbxVertGrid = nullptr;
  QComboBox* ComboBox1 = nullptr;  // "Auto", "At Zero"
  QComboBox* cbLegendPos = nullptr;
  TChartEditView* Chart1 = nullptr;
  QPushButton* Button1 = nullptr;  // "Edit..."
  QPushButton* Button2 = nullptr;  // "OK"
  QPushButton* Button3 = nullptr;  // "Cancel"
  QLabel* errorLabel = nullptr;
  QMenu* popupStyle = nullptr;
  QAction* Linethickness1 = nullptr;
  QAction* N11 = nullptr;
  QAction* N21 = nullptr;
  QAction* N31 = nullptr;
  int DragSeries = -1;

  static constexpr int kTopPanelHeight = 29;
  static constexpr int kBottomPanelHeight = 34;

 private slots:
  void cbx3DClick();
  void cbxHorzGridClick();
  void cbxVertGridClick();
  void ComboBox1Change(int index);
  void cbLegendPosClick(int index);
  void Button1Click();
  void Button2Click();
  void setLineWidth(int width);
  void Chart1MouseMove(const QPoint& pos, Qt::KeyboardModifiers modifiers);
  void Chart1Zoom();
  void Chart1UndoZoom();

 private:
  // The legend laid out for the chart's size in the view, its entries answering clicks.
  void placeLegend();

  std::string FFileName;
  std::string FPictureName;
  TChartModel FModel;
  TQtChart FDrawn;  // the chart itself belongs to the view
  QMargins FChartMargins;  // the chart's own, before the legend made room
  TLegendItem* FLegend = nullptr;  // owned by the chart
};

// A small editor of the chart's titles and, per series, title, colour, visibility, line width
// and order. Works on a copy; the model takes it on OK.
class TChartSeriesEditor : public QDialog {
  Q_OBJECT
 public:
  TChartSeriesEditor(QWidget* parent, const TChartModel& model);
  // The model with the edits; equal to the one given until something changed.
  TChartModel edited() const;
  // Moves the series at row one place up (-1) or down (+1).
  void moveRow(int row, int delta);

  QLineEdit* chartTitle = nullptr;
  QLineEdit* leftTitle = nullptr;
  QLineEdit* bottomTitle = nullptr;
  QTableWidget* table = nullptr;

 private:
  TChartModel FModel;
  std::vector<std::size_t> FOrder;  // model series index per row
};

// Opens the editor on a chart file; on OK both files are written again and true is returned.
// A chart file that cannot be read gives false and the error, before any dialog shows.
bool editChartFile(QWidget* parent, const std::string& teeFile, const std::string& pictureFile,
                   std::string* error);

}  // namespace vdn

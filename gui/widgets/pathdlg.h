// "Simulation Component Paths": the paths a script names, and for each whether it is replaced,
// copied into a job folder and sent with the job; a second page lists files found locally.
#pragma once

#include "gui/scripttool.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace vdn {

class TfrmBatchPaths : public QDialog {
  Q_OBJECT

 public:
  // Columns of both grids.
  enum Column {
    colNumber = 0,
    colOriginal,
    colChange,
    colSubstitute,
    colCopy,
    colSubmit,
    COLUMN_COUNT
  };

  explicit TfrmBatchPaths(QWidget* parent = nullptr);
  ~TfrmBatchPaths() override;

  // Shown entries become rows; hidden ones are kept apart and come back from getPathList.
  void init(const TPathList& paths, const TPathList* extra, bool copyFeature, bool addFeature,
            bool submitFeature);
  // The rows of the component page, then (when it has an entry) those of the local-files page,
  // then the hidden entries. An empty flag cell reads false.
  void getPathList(TPathList& list) const;
  int ShownPaths() const { return FCountShown; }
  void setInstructions(const QString& text);
  int helpContext() const { return FHelpContext; }

  // What the grid's mouse and keys do, reachable for tests.
  void toggleFlag(QTableWidget* grid, int row, int column);
  void addRow();
  void removeRow();
  QTableWidget* pathsGrid() const { return sgPaths; }
  QTableWidget* extraGrid() const { return sgExtraPaths; }
  QTabWidget* pages() const { return PageControl1; }
  QPushButton* removeButton() const { return btnRemove; }
  QPushButton* addButton() const { return btnAdd; }
  QString countText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTableWidget* activeGrid() const;
  void fillRow(QTableWidget* grid, int row, const TPathSubst& entry, const char* trueText);
  void readRows(const QTableWidget* grid, TPathList& list) const;
  void updateButtons();

  QLabel* Label1 = nullptr;
  QLabel* lblInstruct = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnRemove = nullptr;
  QPushButton* btnHelp = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QTableWidget* sgPaths = nullptr;
  QTableWidget* sgExtraPaths = nullptr;
  int FCountShown = 0;
  int FHelpContext = 12800;
  TPathList FHiddenList;
};

}  // namespace vdn

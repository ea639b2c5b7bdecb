// "Models": the installed component libraries of each palette in a grid, one tab per palette,
// with printing of the grid shown.
#pragma once

#include <QMdiSubWindow>
#include <QStringList>

#include <functional>

class QPagedPaintDevice;
class QPrinter;
class QTabBar;
class QTableWidget;

namespace vdn {

class TModelRegistry;

class TVModRegistry : public QMdiSubWindow {
  Q_OBJECT
 public:
  // Shows the printer dialog; false when the user cancelled.
  using TPrintDialog = std::function<bool(QPrinter&, QWidget*)>;

  explicit TVModRegistry(TModelRegistry& registry, QWidget* parent = nullptr);

  void init(const QStringList& paletteNames, int defaultIndex);
  void setPrintDialog(TPrintDialog f) { FPrintDialog = std::move(f); }
  // Prints the active tab's grid after the printer dialog.
  bool Print(QPrinter& printer);
  // Draws the grid of the active tab on any page device (a PDF writer, a printer).
  void paintGrid(QPagedPaintDevice& device);

  QTabBar* tabs() const { return FTabs; }
  QTableWidget* grid() const { return FGrid; }

 private:
  void fillGrid();
  TModelRegistry& FRegistry;
  QTabBar* FTabs;
  QTableWidget* FGrid;
  TPrintDialog FPrintDialog;
};

}  // namespace vdn

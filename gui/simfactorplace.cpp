// Where the factor tree stands: beside the window's pages, shown while the Initialise or the
// Manager Script page is current, and the page a factor value is edited on.
#include "gui/simfactors.h"

#include "gui/factorvaluerules.h"
#include "gui/simfactornodes.h"
#include "gui/simfactorrules.h"

#include <QSplitter>
#include <QTabWidget>

#include <tuple>

namespace vdn {

using namespace factornodes;

// Walks up the parents to the nearest tab widget, and returns null when there is none.
QTabWidget* TSimFactorsPage::windowTabs() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) return tabs;
  return nullptr;
}

// Returns the tab whose object name equals the value's page name. It returns null without tabs,
// without a value, or without a matching tab.
TSimPage* TSimFactorsPage::editingPage(const TDXLComponent* value) const {
  QTabWidget* tabs = windowTabs();
  if (!tabs || !value) return nullptr;
  const QString name = qs(valuePageName(*value));
  for (int i = 0; i < tabs->count(); ++i)
    if (QWidget* w = tabs->widget(i); w && w->objectName() == name)
      return qobject_cast<TSimPage*>(w);
  return nullptr;
}

void TSimFactorsPage::placeFactorTree() {
  if (FPlaced) return;
  QTabWidget* tabs = windowTabs();
  auto* split = tabs ? qobject_cast<QSplitter*>(tabs->parentWidget()) : nullptr;
  if (!split) return;
  // FPlaced is set only once a splitter is found, so a later call retries until one exists.
  FPlaced = true;
  // Inserting the tree before the tabs reparents it into the splitter.
  split->insertWidget(split->indexOf(tabs), FFactors);
  split->setCollapsible(split->indexOf(FFactors), true);
  connect(tabs, &QTabWidget::currentChanged, this, [this] { updateFactorTreeVisibility(); });
  connect(split, &QSplitter::splitterMoved, this, [this] {
    // The width is remembered only while the tree is visible and wider than zero, so collapsing it
    // keeps the last real width.
    if (FFactors->isVisible() && FFactors->width() > 0) FFactorTreeWidth = FFactors->width();
  });
}

void TSimFactorsPage::updateFactorTreeVisibility() {
  if (!FPlaced) return;
  QTabWidget* tabs = windowTabs();
  QWidget* current = tabs ? tabs->currentWidget() : nullptr;
  const bool show =
      factorTreeBeside(FFactorShown, current ? current->objectName().toStdString() : std::string());
  // Sizes are touched only when the visibility actually changes.
  if (show == FFactors->isVisible()) return;
  FFactors->setVisible(show);
  // On showing, the tree gets its remembered width and the widget after it takes the rest.
  if (auto* split = qobject_cast<QSplitter*>(FFactors->parentWidget()); split && show) {
    QList<int> sizes = split->sizes();
    const int at = split->indexOf(FFactors), next = at + 1;
    if (next < sizes.size()) {
      std::tie(sizes[at], sizes[next]) = factorTreeSizes(sizes[at], sizes[next], FFactorTreeWidth);
      split->setSizes(sizes);
    }
  }
}

void TSimFactorsPage::showFactorTree(bool show) {
  FFactorShown = show;
  if (show) placeFactorTree();
  updateFactorTreeVisibility();
}

}  // namespace vdn

/*
 * Asks whether to upgrade a component and which replacement file to use. Before showing the
 * dialog, the caller sets InitialFile and fills Choices. Each showEvent copies them into a
 * read-only field and a checkable list. A handler keeps at most one entry checked, and accept
 * stores the checked entry's text as ChosenFile for the caller to read after exec.
 */
#include "gui/dlgcompupgrade.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vdn {

TfrmCompUpgrade::TfrmCompUpgrade(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Component upgrade"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(
      QStringLiteral("Do you want to upgrade the existing component in the simulation?")));
  layout->addWidget(new QLabel(QStringLiteral("Original file")));
  FOriginal = new QLineEdit;
  FOriginal->setReadOnly(true);
  layout->addWidget(FOriginal);
  layout->addWidget(new QLabel(QStringLiteral("Replacement file")));
  FList = new QListWidget;
  layout->addWidget(FList);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                       QDialogButtonBox::Help);
  // The Help button is shown but cannot be pressed.
  buttons->button(QDialogButtonBox::Help)->setEnabled(false);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TfrmCompUpgrade::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // At most one entry is checked.
  connect(FList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (item->checkState() != Qt::Checked) return;
    // Signals are blocked while the other entries are unchecked, so each setCheckState does not
    // call this handler again.
    QSignalBlocker block(FList);
    for (int i = 0; i < FList->count(); ++i)
      if (FList->item(i) != item) FList->item(i)->setCheckState(Qt::Unchecked);
  });
}

void TfrmCompUpgrade::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FOriginal->setText(FInitialFile);
  // Blocked while the list is rebuilt, so adding checked items does not run the one-check handler.
  QSignalBlocker block(FList);
  FList->clear();
  for (const QString& c : FChoices) {
    auto* item = new QListWidgetItem(c, FList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // count() is 1 right after the first item is added, so only the first choice starts checked.
    item->setCheckState(FList->count() == 1 ? Qt::Checked : Qt::Unchecked);
  }
}

void TfrmCompUpgrade::accept() {
  // If no entry is checked, FChosenFile keeps its earlier value, which is empty for a fresh
  // dialog.
  for (int i = 0; i < FList->count(); ++i)
    if (FList->item(i)->checkState() == Qt::Checked) {
      FChosenFile = FList->item(i)->text();
      break;
    }
  QDialog::accept();
}

}  // namespace vdn

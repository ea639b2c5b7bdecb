#include "gui/vtypedlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vdn {

TdlgNewFileType::TdlgNewFileType(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Select File Type"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("New File"));
  auto* g = new QVBoxLayout(group);
  FSim = new QRadioButton(QStringLiteral("Verdane Simulation"));
  FBatch = new QRadioButton(QStringLiteral("Verdane batch set"));
  FSim->setChecked(true);
  g->addWidget(FSim);
  g->addWidget(FBatch);
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TdlgNewFileType::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TdlgNewFileType::reject);
  // Fixed: nothing in it grows, and a window manager draws no resize strip under the buttons.
  setFixedSize(std::max(sizeHint().width(), titleFitWidth(windowTitle())), sizeHint().height());
}

int titleFitWidth(const QString& title) {
  // Window managers draw the caption bold, beside an icon and three buttons.
  QFont bold = QApplication::font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarExtra;
}

void TdlgNewFileType::accept() {
  FType = FBatch->isChecked() ? QStringLiteral("VDL") : QStringLiteral("VDS");
  QDialog::accept();
}

void TdlgNewFileType::reject() {
  FType.clear();
  QDialog::reject();
}

}  // namespace vdn

#include "gui/vtypedlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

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

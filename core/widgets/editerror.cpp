/*
 * Shows an edit control's error as a warning box over the control's window; the box deletes itself
 * when closed and opens without blocking the caller.
 */
#include "core/widgets/editerror.h"

#include <QMessageBox>
#include <QWidget>

namespace vdn {

void showEditMessage(QWidget* control, const QString& title, const QString& text) {
  QWidget* parent = control ? control->window() : nullptr;
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  box->open();
}

}  // namespace vdn

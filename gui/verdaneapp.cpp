#include "gui/verdaneapp.h"

#include <QMessageBox>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <exception>

namespace vdn {

TVerdaneApp::TVerdaneApp(int& argc, char** argv) : QApplication(argc, argv) {}

QString TVerdaneApp::unknownErrorText() {
  return QStringLiteral("An unexpected error stopped the last command.");
}

bool TVerdaneApp::notify(QObject* receiver, QEvent* event) {
  QString error;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = unknownErrorText();
  }
  // Shown once the handler is left: the box runs events of its own.
  showError(error);
  return false;
}

void TVerdaneApp::showError(const QString& text) {
  // An event of another thread's loop: its box opens in the window thread.
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, [this, text] { showError(text); }, Qt::QueuedConnection);
    return;
  }
  // The command that failed did not get to put the cursor back.
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  if (FShowing) {
    std::fprintf(stderr, "Verdane: %s\n", text.toLocal8Bit().constData());
    return;
  }
  struct TShowing {
    bool& on;
    explicit TShowing(bool& flag) : on(flag) { on = true; }
    ~TShowing() { on = false; }
  } showing(FShowing);
  if (FShower) {
    FShower(text);
    return;
  }
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = QApplication::activeWindow();
  QMessageBox::critical(parent, QStringLiteral("Verdane"), text);
}

}  // namespace vdn

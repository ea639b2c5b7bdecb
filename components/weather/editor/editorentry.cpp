// The editor library's entry point: the weather dialog, modal to the caller's window.
#include "core/widgets/nativeparent.h"
#include "framework/editutil.h"
#include "weathereditor.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <cstdlib>
#include <memory>
#include <string>

extern "C" __attribute__((visibility("default"))) int32_t vdnEditSDML(
    const char* szSDML, void* hParent, void* /*context*/, VdnEditedTextSink sink, void* sinkData) {
  static int argc = 1;
  static char arg0[] = "weather_editor";
  static char* argv[] = {arg0, nullptr};
  std::unique_ptr<QApplication> ownApp;
  if (!QApplication::instance()) ownApp = std::make_unique<QApplication>(argc, argv);
  try {
    const QString cwd = QDir::currentPath();
    vdn::TWeatherEditDlg dlg;
    // The caller's window: a native window id, made the dialog's transient parent.
    vdn::TNativeParent parent(dlg, hParent);
    dlg.load(szSDML ? szSDML : "");
    // For tests: "1" accepts and "0" cancels at once, without a modal loop.
    const char* autoAnswer = std::getenv("VDN_EDITOR_AUTO_ACCEPT");
    bool accepted;
    if (autoAnswer && (*autoAnswer == '0' || *autoAnswer == '1'))
      accepted = *autoAnswer == '1';
    else
      accepted = dlg.exec() == QDialog::Accepted;
    QDir::setCurrent(cwd);
    if (!accepted) return 0;
    const std::string text = dlg.acceptedText();
    if (sink) sink(sinkData, text.data(), static_cast<uint32_t>(text.size()));
    return 1;
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Error", QString::fromUtf8(e.what()));
    return 0;
  }
}

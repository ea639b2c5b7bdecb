// The editor library's entry point: the paddock dialog, modal to the caller's window.
#include "framework/editutil.h"
#include "paddock_dlg.h"

#include <QApplication>
#include <QDir>

#include <memory>
#include <string>

// Creates a QApplication only when the host has none, and restores the working directory after the
// dialog. Returns 1 and hands the edited text to sink only on OK; otherwise returns 0 without
// calling sink.
extern "C" __attribute__((visibility("default"))) int32_t vdnEditSDML(
    const char* szSDML, void* hParent, void* /*context*/, VdnEditedTextSink sink, void* sinkData) {
  static int argc = 1;
  static char arg0[] = "paddock_editor";
  static char* argv[] = {arg0, nullptr};
  std::unique_ptr<QApplication> ownApp;
  if (!QApplication::instance()) ownApp = std::make_unique<QApplication>(argc, argv);
  const QString cwd = QDir::currentPath();
  std::string text = szSDML ? szSDML : "";
  const bool accepted = vdn::editPaddockValues(text, hParent);
  QDir::setCurrent(cwd);
  if (!accepted) return 0;
  if (sink) sink(sinkData, text.data(), static_cast<uint32_t>(text.size()));
  return 1;
}

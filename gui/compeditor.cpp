#include "gui/compeditor.h"

#include "core/componentabi.h"
#include "core/dxlcomp.h"
#include "core/dynlib.h"
#include "core/osinterface.h"
#include "framework/editutil.h"

#include <QMessageBox>
#include <QWidget>

#include <string>

namespace vdn {

namespace {

std::string libraryFile(const TDXLComponent& comp) {
  const std::string& exe = comp.Executable();
  return exe.find('/') != std::string::npos && TOSInterface::fileExists(exe)
             ? exe
             : TDXLComponent::libraryPath(exe);
}

// The component library as the proxy has it loaded (the same handle): whether it has the
// editor exports, and the message of its last failed edit.
struct TEditorExports {
  bool canEdit = false;
  std::string error;
};

TEditorExports editorExports(const TDXLComponent& comp) {
  TEditorExports out;
  try {
    const DynLib lib(libraryFile(comp));
    out.canEdit = lib.findSymbol("editComponentSDML") != nullptr;
    if (auto* get = reinterpret_cast<VdnGetEditorError*>(lib.findSymbol("getEditorError"))) {
      char buffer[4096] = {};
      get(buffer, static_cast<int32_t>(sizeof buffer));
      out.error = buffer;
    }
  } catch (const DynLibError&) {
    // The proxy says why the library does not load.
    out.canEdit = true;
  }
  return out;
}

void showBox(const TEditorBox& box, QWidget* window, const QString& title, const QString& text,
             bool error) {
  if (box) {
    box(title, text, error);
  } else if (error) {
    QMessageBox::critical(window, title, text);
  } else {
    QMessageBox::information(window, title, text);
  }
}

}  // namespace

bool openComponentEditor(TDXLComponent& comp, TDXLSimulation* doc, QWidget* window,
                         const TEditorBox& box) {
  if (!editorExports(comp).canEdit) {
    showBox(box, window, "Not available", kNoEditorDialogText, false);
    return false;
  }
  // The editors take the native id of the window they are modal to.
  QWidget* top = window ? window->window() : nullptr;
  void* parent = top ? reinterpret_cast<void*>(top->winId()) : nullptr;
  if (comp.Initialise(doc, parent)) return true;
  const std::string error = editorExports(comp).error;
  if (error.empty()) return false;  // cancelled
  if (error == kNoEditorDialogText)
    showBox(box, window, "Not available", kNoEditorDialogText, false);
  else
    showBox(box, window, "Error", QString::fromStdString(error), true);
  return false;
}

}  // namespace vdn

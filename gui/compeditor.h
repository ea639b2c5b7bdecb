// A component's own init-data editor opened from the program: the editor's dialog is modal to
// the program's window (its native id is what the editors take), and what goes wrong is said:
// a "Not available" box when the component has no editing dialog, an error box with the
// editor's message when it failed.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vdn {

class TDXLComponent;
class TDXLSimulation;

// How a box is shown (title, text, error: an error box rather than information); message
// boxes unless given.
using TEditorBox = std::function<void(const QString& title, const QString& text, bool error)>;

// True when the editor changed the component's init values.
bool openComponentEditor(TDXLComponent& comp, TDXLSimulation* doc, QWidget* window,
                         const TEditorBox& box = {});

}  // namespace vdn

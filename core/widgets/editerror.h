// What the edit controls share: the kinds of error found on leaving a control, and the
// hook through which they show an error message.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vdn {

// derrInvalid is used only by the date control: a text that is no date at all.
enum TEditError : int { derrRange, derrBlank, derrInvalid };

// Shows one error message for a control. Replaceable so that a test (or a batch tool) can
// read the text without a modal loop.
using TMessageHook =
    std::function<void(QWidget* control, const QString& title, const QString& text)>;

// The default: a window-modal message box with an OK button that does not block the caller,
// so a check run while the focus moves does not start a nested event loop.
void showEditMessage(QWidget* control, const QString& title, const QString& text);

}  // namespace vdn

// The program's message sink: what the libraries would say in a message box (the query layer's
// "Info" box, a missing outputs database, the results dialog's warnings) is shown in one box
// per burst of messages, in the program's window thread, whichever thread said it.
#pragma once

#include <QString>

#include <functional>

namespace vdn {

// How a burst is shown: warning when any message of it was a warning; the caption is
// "File not found" when one named a missing file, else "Verdane".
using TMessageBoxPresenter =
    std::function<void(bool warning, const QString& text, const QString& caption)>;

// Installs the sink; an empty presenter shows a message box. The sink stays until the
// program ends or another is installed.
void installMessageBoxSink(TMessageBoxPresenter presenter = {});
// After a sink of its own for a while (the upgrader's): the sink installed last above, or
// none when there is none.
void restoreProgramMessageSink();
// No sink any more: messages go to standard output again.
void removeMessageBoxSink();

// The most messages one box lists; the rest are counted.
constexpr int kMaxMessagesInBox = 20;

}  // namespace vdn

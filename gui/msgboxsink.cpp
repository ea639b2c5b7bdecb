#include "gui/msgboxsink.h"

#include "core/dxlcomp.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vdn {

namespace {

// Messages said since the last box; a burst (a row of warnings of one query) becomes one box.
struct TPending {
  std::mutex mutex;
  std::vector<std::pair<TMessageKind, std::string>> messages;
  bool posted = false;
  TMessageBoxPresenter presenter;
};

QString burstText(const std::vector<std::pair<TMessageKind, std::string>>& messages) {
  QString text;
  const int n = static_cast<int>(messages.size());
  for (int i = 0; i < n && i < kMaxMessagesInBox; ++i) {
    if (!text.isEmpty()) text += "\n\n";
    text += QString::fromStdString(messages[static_cast<std::size_t>(i)].second);
  }
  if (n > kMaxMessagesInBox)
    text += QString("\n\n... and %1 more messages").arg(n - kMaxMessagesInBox);
  return text;
}

void flush(const std::shared_ptr<TPending>& pending) {
  std::vector<std::pair<TMessageKind, std::string>> messages;
  TMessageBoxPresenter presenter;
  {
    std::lock_guard<std::mutex> lock(pending->mutex);
    messages.swap(pending->messages);
    pending->posted = false;
    presenter = pending->presenter;
  }
  if (messages.empty()) return;
  bool warning = false, missingFile = false;
  for (const auto& m : messages) {
    missingFile = missingFile || m.first == TMessageKind::FileNotFound;
    warning = warning || m.first != TMessageKind::Info;
  }
  const QString text = burstText(messages);
  const QString caption = missingFile ? "File not found" : "Verdane";
  if (presenter) {
    presenter(warning, text, caption);
    return;
  }
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = QApplication::activeWindow();
  if (warning)
    QMessageBox::warning(parent, caption, text);
  else
    QMessageBox::information(parent, caption, text);
}

// The sink the program installed, for restoring after a temporary one.
TMessageSink& programSink() {
  static TMessageSink sink;
  return sink;
}

}  // namespace

void restoreProgramMessageSink() { setMessageSink(programSink()); }

void removeMessageBoxSink() {
  programSink() = nullptr;
  setMessageSink(nullptr);
}

void installMessageBoxSink(TMessageBoxPresenter presenter) {
  auto pending = std::make_shared<TPending>();
  pending->presenter = std::move(presenter);
  programSink() = [pending](TMessageKind kind, const std::string& text) {
    QCoreApplication* app = QCoreApplication::instance();
    bool post = false;
    {
      std::lock_guard<std::mutex> lock(pending->mutex);
      pending->messages.emplace_back(kind, text);
      post = !pending->posted && app;
      if (post) pending->posted = true;
    }
    // Shown once the caller is back in the event loop, so that every message it says on the
    // way goes into the same box.
    if (post) QMetaObject::invokeMethod(app, [pending] { flush(pending); }, Qt::QueuedConnection);
  };
  setMessageSink(programSink());
}

}  // namespace vdn

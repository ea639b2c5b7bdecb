// Helpers of the results-side tests: captured messages, temporary folders and the fixture
// databases, built once per test program.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dxlcomp.h"
#include "outdbfixture.h"

namespace vdn::testutil {

// Collects what would have gone to a message box.
class MessageLog {
 public:
  // Installs a sink that records each message's kind and text in arrival order.
  MessageLog() {
    setMessageSink([this](TMessageKind k, const std::string& m) { messages.emplace_back(k, m); });
  }
  // Sets an empty sink on destruction, so the lambda holding this is not called after the log is
  // gone.
  ~MessageLog() { setMessageSink({}); }
  // Copying is forbidden because the installed sink refers to this particular object.
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;
  std::size_t size() const { return messages.size(); }
  // A substring match on the message texts; the message kind plays no part.
  bool contains(const std::string& part) const {
    for (const auto& m : messages)
      if (m.second.find(part) != std::string::npos) return true;
    return false;
  }
  std::string all() const {
    std::string s;
    for (const auto& m : messages) s += m.second + "\n";
    return s;
  }
  std::vector<std::pair<TMessageKind, std::string>> messages;
};

class TempDir {
 public:
  // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder with
  // owner-only permissions. The constructor throws when that fails.
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "vdnreports-XXXXXX").string();
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    path_ = t;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, even when the folder is already
    // gone.
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Binary mode keeps "\n" untranslated. If the file cannot be opened, nothing is written and
// nothing is reported.
inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace vdn::testutil

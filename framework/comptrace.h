// The trace log of one component instance: off and without a file until configured.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TTraceLog {
 public:
  TTraceLog();
  ~TTraceLog();
  TTraceLog(const TTraceLog&) = delete;
  TTraceLog& operator=(const TTraceLog&) = delete;

  bool DoTrace() const { return FTraceOn; }
  void setDoTrace(bool on) { FTraceOn = on; }

  // Sets the file and the flag. With a file, the lines so far are written to it at once and
  // each later line is appended and flushed. Raises when the file cannot be created.
  void config(const std::string& logName, bool traceOn);
  // Appends one line whatever the flag: callers test DoTrace() first.
  void logText(std::string_view text);

  const std::vector<std::string>& lines() const { return FTraceFile; }
  const std::string& fileName() const { return FTraceFileName; }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void writeLine(const std::string& line);

  bool FTraceOn = false;
  std::string FTraceFileName;
  std::vector<std::string> FTraceFile;
  std::unique_ptr<std::FILE, FileCloser> FFile;
};

}  // namespace vdn

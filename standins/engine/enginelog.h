// The engine's error log and message trace, as the caller configures them before a run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace vdn {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Julian day number as a calendar text "yyyy/mm/dd"; "-" when there is no date yet.
std::string julianDayText(double jd);

// One entry per error message: a heading line with the date, the severity and the sender, then
// the error's text. Entries are flushed at once, so a crash keeps what was logged.
class TEngineErrorLog {
 public:
  void configure(std::string fileName, bool isOn);
  // Opens (truncates) the file. A file that cannot be opened is reported on standard output with
  // the reason, and the entries are then written there instead.
  void open();
  void write(double jd, bool fatal, std::string_view sender, std::string_view text);
  void close() { FFile.reset(); }
  bool isOn() const { return FOn; }
  const std::string& fileName() const { return FName; }
  int errorCount() const { return FCount; }

 private:
  std::string FName;
  bool FOn = false;
  int FCount = 0;
  bool FToOutput = false;
  FilePtr FFile;
};

struct TTraceSettings {
  std::string fileName;
  bool isOn = false;
  bool useNames = false;
  bool fullMsgs = false;
  bool connections = false;
  bool showTimes = false;
  double startJD = 0;  // 0 and 0: the whole run
  double endJD = 0;
};

// The message trace: one line per message routed, and (when asked) one per connection made.
class TEngineTrace {
 public:
  void configure(TTraceSettings s) { FSet = std::move(s); }
  const TTraceSettings& settings() const { return FSet; }
  void open();
  void close() { FFile.reset(); }
  // Whether a line belongs in the trace at this simulation date; a period bound of 0 is open.
  bool active(double jd) const {
    return FFile && (FSet.startJD == 0 || jd >= FSet.startJD) &&
           (FSet.endJD == 0 || jd <= FSet.endJD);
  }
  bool isOpen() const { return FFile != nullptr; }
  bool connections() const { return FSet.connections; }
  bool fullMsgs() const { return FSet.fullMsgs; }
  bool useNames() const { return FSet.useNames; }
  void line(double jd, std::string_view text);

 private:
  TTraceSettings FSet;
  FilePtr FFile;
};

}  // namespace vdn

/*
 * Holds a component's trace lines in memory from construction onward and mirrors them to a file
 * once config names one. The constructor seeds the buffer with a start stamp. config opens the
 * file and replays the whole buffer. logText appends a line and writes it at once. The destructor
 * adds a footer only when a file is open. Every file line ends in CRLF and is flushed.
 */
#include "framework/comptrace.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace vdn {

namespace {

std::tm localNow() {
  std::time_t t = std::time(nullptr);
  std::tm tmv{};
  // The reentrant POSIX form, which fills tmv rather than a shared static.
  localtime_r(&t, &tmv);
  return tmv;
}

// "dd mmm yyyy hh:mm:ss" with English month abbreviations whatever the locale.
std::string stampDateTime(const std::tm& t) {
  static constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  // The month comes from the fixed table, not the locale, and % 12 keeps the index inside it.
  std::snprintf(buf, sizeof buf, "%02d %s %04d %02d:%02d:%02d", t.tm_mday, MONTHS[t.tm_mon % 12],
                t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string stampTime(const std::tm& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

}  // namespace

TTraceLog::TTraceLog() {
  // The header and a blank line sit in the buffer, so they start the file whenever it is
  // configured.
  FTraceFile.push_back("Trace started " + stampDateTime(localNow()));
  FTraceFile.emplace_back();
}

TTraceLog::~TTraceLog() {
  // Without a file the footer is dropped, and it never enters the buffer.
  if (!FFile) return;
  writeLine(std::string(43, '='));
  writeLine("Trace file completed: " + stampTime(localNow()));
}

void TTraceLog::writeLine(const std::string& line) {
  if (!FFile) return;
  std::fwrite(line.data(), 1, line.size(), FFile.get());
  // Flushing each line keeps the file complete up to the last line if the process ends abruptly.
  std::fputs("\r\n", FFile.get());
  std::fflush(FFile.get());
}

void TTraceLog::config(const std::string& logName, bool traceOn) {
  FTraceOn = traceOn;
  // Same name with a file already open: only the flag changes. Otherwise the file is reopened
  // truncated and every buffered line is written again. An empty name closes the file and keeps
  // lines in memory only.
  if (logName == FTraceFileName && FFile) return;
  FFile.reset();
  FTraceFileName = logName;
  if (logName.empty()) return;
  std::FILE* f = std::fopen(logName.c_str(), "wb");
  // The old file is already closed and the name stored, so after this error there is no file; a
  // retry with the same name tries to open it again.
  if (!f)
    throw std::runtime_error("Cannot create trace file " + logName + ": " + std::strerror(errno));
  FFile.reset(f);
  for (const auto& line : FTraceFile) writeLine(line);
}

void TTraceLog::logText(std::string_view text) {
  // Stored even when there is no file, so a later config still writes it.
  FTraceFile.emplace_back(text);
  writeLine(FTraceFile.back());
}

}  // namespace vdn

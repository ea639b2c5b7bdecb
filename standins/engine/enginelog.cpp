/*
 * Formats simulation dates and writes the engine's error log and message trace as text files. Both
 * outputs write dates through julianDayText and message text through putText. The caller calls
 * configure and then open, which truncates the file. The error log counts every entry and flushes
 * each one; if its file cannot be opened, entries go to standard output. If the trace file cannot
 * be opened, the trace writes nothing.
 */
#include "standins/engine/enginelog.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

namespace vdn {

namespace {

// Calendar date of a Julian day number (noon-based), Gregorian from 15 October 1582.
void calendarOf(double jd, int& y, int& m, int& d) {
  // Shifts the noon-based day so floor gives the civil day: jd 2451545.0 gives z 2451545, then
  // alpha 15, c 6715, e 14, which yields 2000/01/01.
  const double x = jd + 0.5;
  const long z = static_cast<long>(std::floor(x));
  long a = z;
  if (z >= 2299161) {
    const long alpha = static_cast<long>((z - 1867216.25) / 36524.25);
    a = z + 1 + alpha - alpha / 4;
  }
  const long b = a + 1524;
  const long c = static_cast<long>((b - 122.1) / 365.25);
  const long dd = static_cast<long>(365.25 * c);
  const long e = static_cast<long>((b - dd) / 30.6001);
  d = static_cast<int>(b - dd - static_cast<long>(30.6001 * e));
  // Months are counted from March, so e of 14 or 15 is January or February, which belong to the
  // year after c's.
  m = static_cast<int>(e < 14 ? e - 1 : e - 13);
  y = static_cast<int>(m > 2 ? c - 4716 : c - 4715);
}

std::string wallClock() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d ", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms));
  return buf;
}

// CR LF inside a message becomes a plain line end.
void putText(std::FILE* f, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the CR of a CR LF pair is dropped; a lone CR is still written.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    std::fputc(text[i], f);
  }
}

}  // namespace

std::string julianDayText(double jd) {
  // NaN fails the test too, so it prints "-" like 0 does.
  if (!(jd > 0)) return "-";
  int y = 0, m = 0, d = 0;
  calendarOf(jd, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, m, d);
  return buf;
}

void TEngineErrorLog::configure(std::string fileName, bool isOn) {
  FName = std::move(fileName);
  // An empty name turns the log off even when isOn is true.
  FOn = isOn && !FName.empty();
}

void TEngineErrorLog::open() {
  FCount = 0;
  FToOutput = false;
  if (!FOn) return;
  FFile.reset(std::fopen(FName.c_str(), "w"));
  if (!FFile) {
    // The errors must still be seen: they go to standard output, whole, after the reason.
    const int err = errno;
    std::printf("Cannot open the error log %s: %s; its entries follow here\n", FName.c_str(),
                std::strerror(err));
    std::fflush(stdout);
    FToOutput = true;
  }
}

void TEngineErrorLog::write(double jd, bool fatal, std::string_view sender, std::string_view text) {
  // Errors are counted even when nothing is written.
  ++FCount;
  std::FILE* f = FFile ? FFile.get() : FToOutput ? stdout : nullptr;
  if (!f) return;
  std::fprintf(f, "%s %s from %.*s:\n", julianDayText(jd).c_str(), fatal ? "Fatal error" : "Error",
               static_cast<int>(sender.size()), sender.data());
  putText(f, text);
  std::fputs("\n\n", f);
  std::fflush(f);
}

void TEngineTrace::open() {
  if (!FSet.isOn || FSet.fileName.empty()) return;
  FFile.reset(std::fopen(FSet.fileName.c_str(), "w"));
  // A failed open is only reported; line() then writes nothing.
  if (!FFile) std::fprintf(stderr, "Cannot open the trace file %s\n", FSet.fileName.c_str());
}

void TEngineTrace::line(double jd, std::string_view text) {
  if (!FFile) return;
  if (FSet.showTimes) std::fputs(wallClock().c_str(), FFile.get());
  std::fprintf(FFile.get(), "%s ", julianDayText(jd).c_str());
  putText(FFile.get(), text);
  std::fputc('\n', FFile.get());
}

}  // namespace vdn

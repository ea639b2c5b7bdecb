/*
 * Reads and writes one station's weather file. The file is a 90-byte header, then five regions of
 * summary records (overall, months of the year, days of the year, years, months), then one daily
 * record per day, each region starting at an offset computed from the header's columns and dates.
 * Init checks the header and the file's size, the _Get methods read records and the _Put methods
 * write them, Summarise builds every summary region from the daily data, and Rebuild writes a
 * complete new file beside the old one and renames it over it. All reads and writes pass through
 * the shared FMemStream buffer, which each call replaces, so decode a read before the next call.
 */
#include "climora.h"
#include "core/stdstrng.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace vdn {

namespace fs = std::filesystem;

namespace {

// The ten bytes every file begins with: Init rejects a file whose first ten bytes differ, and
// PutHeader writes them.
const uint8_t kFileId[10] = {0xE3, 'H', 'a', 'l', 'v', 'o', '1', '.', '1', 0xE3};
// Size in 16-bit words of each column's part of a summary record, in MetDataType order: a value
// word and a count word, with a two-word total for metRain and metEvapn, plus a rain-days word for
// metRain. encodeSummary and decodeSummary must keep this same layout.
const int kSummaryWords[MetColumnCount] = {2, 2, 4, 3, 2, 2, 2, 2, 2};

// Column c is present when bit c of the set is on; for example set 0x5 holds metMaxT and metRain.
bool hasColumn(MetDataSet set, int c) { return (set >> c) & 1u; }

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>((v >> (8 * k)) & 0xFF));
}
// Reads the little-endian forms that put16 and put32 write.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Text fields hold one byte a character: Latin-1 in, the low 8 bits of each character out.
std::string bytesToText(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    // Bytes below 0x80 are copied as they are; higher bytes become two-byte UTF-8, so 0xE9 becomes
    // 0xC3 0xA9.
    if (c < 0x80) {
      s.push_back(static_cast<char>(c));
    } else {
      s.push_back(static_cast<char>(0xC0 | (c >> 6)));
      s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return s;
}

// Decodes UTF-8 and keeps the low 8 bits of each code point, stopping once maxLen bytes are out.
// For example, C3 A9 gives (3 << 6) | 0x29 = 0xE9. A lead byte without enough following bytes, or
// a stray continuation byte, is copied as a single byte.
std::string textToBytes(const std::string& s, size_t maxLen) {
  std::string out;
  for (size_t i = 0; i < s.size() && out.size() < maxLen;) {
    const auto c = static_cast<uint8_t>(s[i]);
    uint32_t cp = c;
    size_t len = 1;
    if (c >= 0xC0 && c < 0xE0 && i + 1 < s.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<uint8_t>(s[i + 1]) & 0x3Fu);
      len = 2;
    } else if (c >= 0xE0 && c < 0xF0 && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<uint8_t>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<uint8_t>(s[i + 2]) & 0x3Fu);
      len = 3;
    } else if (c >= 0xF0 && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((static_cast<uint8_t>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<uint8_t>(s[i + 2]) & 0x3Fu) << 6) |
           (static_cast<uint8_t>(s[i + 3]) & 0x3Fu);
      len = 4;
    }
    out.push_back(static_cast<char>(cp & 0xFF));
    i += len;
  }
  return out;
}

int16_t roundToInt16(double x) {
  const double r = std::nearbyint(x);
  if (std::isnan(r)) return 0;
  return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

uint16_t saturate16(uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, 65535)); }

// Packed dates with a zero part name periods rather than days (see locateSummaries); only a date
// with all three parts set, and a positive year, counts as a day.
bool completeDate(TPackedDate d) {
  return packedDay(d) != 0 && packedMonth(d) != 0 && packedYear(d) > 0 && isValidDate(d);
}

// Counts months from year 0, so differences give spans: Nov 2019 to Feb 2020 is (24240+2) -
// (24228+11) + 1 = 4 months.
int monthIndex(TPackedDate d) { return 12 * packedYear(d) + packedMonth(d); }

// One 16-bit word per present column in column order, then the events word. This is the layout
// that metDailySize measures and _GetDaily reads.
void encodeDaily(const TMetRecord& r, MetDataSet cols, bool ev, std::vector<uint8_t>& out) {
  for (int c = 0; c < MetColumnCount; ++c)
    if (hasColumn(cols, c)) put16(out, static_cast<uint16_t>(r.Data[c]));
  if (ev) put16(out, r.Events);
}

void encodeSummary(const TMetSummaryRecord& r, MetDataSet cols, bool ev,
                   std::vector<uint8_t>& out) {
  // With no columns and no events a summary takes no bytes, so nothing is written at all, not even
  // Days.
  if (metSummarySize(cols, ev) == 0) return;
  put16(out, r.Days);
  for (int c = 0; c < MetColumnCount; ++c) {
    if (!hasColumn(cols, c)) continue;
    if (c == metRain) {
      put32(out, static_cast<uint32_t>(r.Value[c]));
      put16(out, r.RainDays);
    } else if (c == metEvapn) {
      put32(out, static_cast<uint32_t>(r.Value[c]));
    } else {
      put16(out, static_cast<uint16_t>(static_cast<int16_t>(r.Value[c])));
    }
    put16(out, r.Count[c]);
  }
  if (ev)
    for (auto n : r.EventCount) put16(out, n);
}

// The inverse of encodeSummary; p must point at metSummarySize(cols, ev) bytes. Columns not in
// cols keep MetFileMissing and a count of 0.
TMetSummaryRecord decodeSummary(const uint8_t* p, MetDataSet cols, bool ev) {
  TMetSummaryRecord r;
  r.Days = get16(p);
  p += 2;
  for (int c = 0; c < MetColumnCount; ++c) {
    if (!hasColumn(cols, c)) continue;
    if (c == metRain) {
      r.Value[c] = static_cast<int32_t>(get32(p));
      r.RainDays = get16(p + 4);
      p += 6;
    } else if (c == metEvapn) {
      r.Value[c] = static_cast<int32_t>(get32(p));
      p += 4;
    } else {
      r.Value[c] = static_cast<int16_t>(get16(p));
      p += 2;
    }
    r.Count[c] = get16(p);
    p += 2;
  }
  if (ev)
    for (auto& n : r.EventCount) {
      n = get16(p);
      p += 2;
    }
  return r;
}

// These two columns are stored as totals; every other column is stored as a mean.
bool isTotal(int c) { return c == metRain || c == metEvapn; }

// A summary under construction: double sums and wide counts, narrowed when finished.
struct Accumulator {
  std::array<double, MetColumnCount> sum{};
  std::array<uint32_t, MetColumnCount> count{};
  uint32_t rainDays = 0;
  std::array<uint32_t, 9> events{};
  uint32_t days = 0;

  // Missing values are skipped per column, but every record counts toward days, even one with
  // every column missing. A rain day is any present rain value above 0, and events bit k counts
  // into events[k].
  void addDay(const TMetRecord& r) {
    for (int c = 0; c < MetColumnCount; ++c) {
      if (r.Data[c] == MetFileMissing) continue;
      sum[c] += r.Data[c];
      ++count[c];
    }
    if (r.Data[metRain] != MetFileMissing && r.Data[metRain] > 0) ++rainDays;
    for (int k = 0; k < 9; ++k)
      if (r.Events & (1u << k)) ++events[k];
    ++days;
  }

  // Means are weighted by their counts to get back the sums, so a mean of 20 over 10 days adds
  // 200. Totals are added as they are. Columns with a count of 0 are skipped, so their
  // MetFileMissing values never enter a sum.
  void addSummary(const TMetSummaryRecord& r) {
    for (int c = 0; c < MetColumnCount; ++c) {
      if (r.Count[c] == 0) continue;
      sum[c] += isTotal(c) ? double(r.Value[c]) : double(r.Count[c]) * r.Value[c];
      count[c] += r.Count[c];
    }
    rainDays += r.RainDays;
    for (int k = 0; k < 9; ++k) events[k] += r.EventCount[k];
    days += r.Days;
  }

  // A column with no count keeps the constructor's MetFileMissing value. Means are divided and
  // rounded; for example sums 200 + 90 over counts 10 + 5 give 290 / 15 = 19.33, which rounds to
  // 19. Counts saturate at 65535.
  TMetSummaryRecord finish() const {
    TMetSummaryRecord r;
    for (int c = 0; c < MetColumnCount; ++c) {
      r.Count[c] = saturate16(count[c]);
      if (count[c] == 0) continue;
      if (isTotal(c)) {
        const double t = std::nearbyint(sum[c]);
        r.Value[c] = static_cast<int32_t>(std::clamp(t, -2147483648.0, 2147483647.0));
      } else {
        r.Value[c] = roundToInt16(sum[c] / count[c]);
      }
    }
    r.RainDays = saturate16(rainDays);
    for (int k = 0; k < 9; ++k) r.EventCount[k] = saturate16(events[k]);
    r.Days = saturate16(days);
    return r;
  }
};

TMetSummaryRecord combine(std::span<const TMetSummaryRecord> recs) {
  Accumulator a;
  for (const auto& r : recs) a.addSummary(r);
  return a.finish();
}

// Bytes free to an unprivileged user on the file system holding the file's folder, or -1 when
// statvfs fails; a bare file name uses ".".
int64_t freeSpace(const std::string& path) {
  struct statvfs st {};
  const fs::path folder = fs::path(path).parent_path();
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

}  // namespace

// For example, maxT, minT and rain with events give 3 * 2 + 2 = 8 bytes.
int32_t metDailySize(MetDataSet columns, bool eventColumn) {
  int32_t n = 0;
  for (int c = 0; c < MetColumnCount; ++c)
    if (hasColumn(columns, c)) n += 2;
  return n + (eventColumn ? 2 : 0);
}

// For example, maxT, minT and rain with events give 2 * (2 + 2 + 4) + 18 = 34, plus 2 for Days, so
// 36. No columns and no events give 0 rather than 2.
int32_t metSummarySize(MetDataSet columns, bool eventColumn) {
  int32_t s0 = 0;
  for (int c = 0; c < MetColumnCount; ++c)
    if (hasColumn(columns, c)) s0 += 2 * kSummaryWords[c];
  if (eventColumn) s0 += 18;
  return s0 > 0 ? s0 + 2 : 0;
}

MetLocality::MetLocality() = default;

MetLocality::~MetLocality() { closeFile(); }

// Can be called again; the descriptor is reset to -1, so a second close never happens.
void MetLocality::closeFile() {
  if (FDataFile >= 0) ::close(FDataFile);
  FDataFile = -1;
}

int64_t MetLocality::FileSize() const {
  struct stat st {};
  if (FDataFile < 0 || ::fstat(FDataFile, &st) != 0) return -1;
  return st.st_size;
}

// Record counts per region: 0 overall, 1 months of the year, 2 days of the year (366), 3 years
// spanned, 4 months spanned, 5 days. For example, 15 Mar 2019 to 2 Feb 2021 spans 3 years and
// 24254 - 24231 + 1 = 24 months.
int32_t MetLocality::regionRecords(int region) const {
  const TPackedDate f = FMetRecord.FirstDay;
  const TPackedDate l = FMetRecord.LastDay;
  switch (region) {
    case 0:
      return 1;
    case 1:
      return 12;
    case 2:
      return 366;
    case 3:
      return packedYear(l) - packedYear(f) + 1;
    case 4:
      return monthIndex(l) - monthIndex(f) + 1;
    default:
      return dateDiff(f, l) + 1;
  }
}

// The regions follow one another after the header. With a summary size of 36 they start at 90,
// 126, 558 and 13734. Offsets are clamped to the int32 maximum so a huge layout cannot wrap
// around, and Offsets[5] is where the daily records start.
void MetLocality::computeOffsets() {
  const int64_t s = summarySize();
  int64_t o = MetHeaderSize;
  for (int region = 0; region < 6; ++region) {
    Offsets[region] =
        static_cast<int32_t>(std::min<int64_t>(o, std::numeric_limits<int32_t>::max()));
    o += s * regionRecords(region);
  }
}

// The end of the last daily record, which is the smallest size a file with this header can have.
int64_t MetLocality::expectedSize() const {
  return int64_t{Offsets[5]} + int64_t{dailySize()} * regionRecords(5);
}

// Replaces FMemStream with exactly the requested bytes. It loops because pread may return fewer
// bytes than asked for, retries after EINTR, and fails on an error or on reaching the end of the
// file too early.
bool MetLocality::readAt(int64_t offset, size_t bytes) {
  FMemStream.resize(bytes);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t got = ::pread(FDataFile, FMemStream.data() + done, bytes - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// Writes the whole of FMemStream at offset, with the same looping and EINTR handling as readAt.
bool MetLocality::writeAt(int64_t offset) {
  size_t done = 0;
  while (done < FMemStream.size()) {
    const ssize_t put =
        ::pwrite(FDataFile, FMemStream.data() + done, FMemStream.size() - done, offset + done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Any file already open is closed first. Failures to open throw, while a header or size that does
// not fit returns false with the file closed.
bool MetLocality::Init(const std::string& FName, bool bAllowWrite) {
  closeFile();
  FileName = fs::absolute(FName).string();
  // The access check comes before open, so a file that cannot be written gets its own message.
  if (bAllowWrite && ::access(FileName.c_str(), R_OK | W_OK) != 0)
    throw EClimoraError("Cannot open read-only file " + FileName + " for writing.");
  FDataFile = ::open(FileName.c_str(), (bAllowWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (FDataFile < 0)
    throw EClimoraError("Cannot open file " + FileName + ": " + std::strerror(errno));
  FOpenForWrite = bAllowWrite;
  if (!readAt(0, MetHeaderSize) || std::memcmp(FMemStream.data(), kFileId, 10) != 0) {
    closeFile();
    return false;
  }
  const uint8_t* h = FMemStream.data();
  TMetLocalityRecord r;
  r.FileID = bytesToText(h, 10);
  // BurId fills eight bytes with no length byte; trailing zero bytes are padding and are dropped.
  size_t burLen = 8;
  while (burLen > 0 && h[10 + burLen - 1] == 0) --burLen;
  r.BurId = bytesToText(h + 10, burLen);
  // Header layout: maker length byte at 18 with up to 8 bytes from 19, name length at 27 with up
  // to 35 bytes from 28, first and last day at 63 and 67.
  const uint8_t makerLen = h[18];
  const uint8_t nameLen = h[27];
  const auto firstDay = static_cast<TPackedDate>(get32(h + 63));
  const auto lastDay = static_cast<TPackedDate>(get32(h + 67));
  // A header whose lengths or dates cannot be right is not a file this reader can trust.
  if (makerLen > 8 || nameLen > 35 || !completeDate(firstDay) || !completeDate(lastDay) ||
      lastDay < firstDay) {
    closeFile();
    return false;
  }
  r.MakerCode = bytesToText(h + 19, makerLen);
  r.Name = blanksTrimmed(bytesToText(h + 28, nameLen));
  r.FirstDay = firstDay;
  r.LastDay = lastDay;
  // Latitude and longitude are stored in minutes, which Latitude() and Longitude() divide by 60.
  r.LocLat = static_cast<int16_t>(get16(h + 71));
  r.LocLong = static_cast<int16_t>(get16(h + 73));
  r.LocElevn = static_cast<int16_t>(get16(h + 75));
  r.DailyDataInFile = h[77] != 0;
  // Nine data-code bytes sit at 78 to 86, the columns word at 87 (masked to the nine known bits)
  // and the event flag at 89, filling the 90 bytes.
  std::copy(h + 78, h + 87, r.DataCodes.begin());
  r.Columns = static_cast<MetDataSet>(get16(h + 87) & MetAllColumns);
  r.EventColumn = h[89] != 0;
  FMetRecord = r;
  // The offsets depend on the columns and dates, so they can only be computed once the header is
  // parsed.
  computeOffsets();
  const int64_t size = FileSize();
  if (size < 0 || size < expectedSize()) {
    closeFile();
    FMetRecord = TMetLocalityRecord{};
    return false;
  }
  return true;
}

// Returns false if close or unlink failed, but the header and offsets are cleared either way;
// FileName is kept.
bool MetLocality::Done(bool EraseFile) {
  bool ok = true;
  if (FDataFile >= 0 && ::close(FDataFile) != 0) ok = false;
  FDataFile = -1;
  if (EraseFile && !FileName.empty() && ::unlink(FileName.c_str()) != 0) ok = false;
  FMetRecord = TMetLocalityRecord{};
  Offsets.fill(0);
  return ok;
}

// Builds all 90 bytes from FMetRecord; because the buffer starts zeroed, unused bytes in the
// BurId, maker and name fields are zero. Texts are cut to their field widths, and the file is
// closed when the write fails.
bool MetLocality::PutHeader() {
  if (FDataFile < 0) return false;
  const TMetLocalityRecord& r = FMetRecord;
  FMemStream.assign(MetHeaderSize, 0);
  uint8_t* h = FMemStream.data();
  std::memcpy(h, kFileId, 10);
  const std::string bur = textToBytes(r.BurId, 8);
  std::memcpy(h + 10, bur.data(), bur.size());
  const std::string maker = textToBytes(r.MakerCode, 8);
  h[18] = static_cast<uint8_t>(maker.size());
  std::memcpy(h + 19, maker.data(), maker.size());
  const std::string name = textToBytes(r.Name, 35);
  h[27] = static_cast<uint8_t>(name.size());
  std::memcpy(h + 28, name.data(), name.size());
  auto set16 = [h](int at, uint16_t v) {
    h[at] = static_cast<uint8_t>(v & 0xFF);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto set32 = [h](int at, uint32_t v) {
    for (int k = 0; k < 4; ++k) h[at + k] = static_cast<uint8_t>((v >> (8 * k)) & 0xFF);
  };
  set32(63, static_cast<uint32_t>(r.FirstDay));
  set32(67, static_cast<uint32_t>(r.LastDay));
  set16(71, static_cast<uint16_t>(r.LocLat));
  set16(73, static_cast<uint16_t>(r.LocLong));
  set16(75, static_cast<uint16_t>(r.LocElevn));
  h[77] = r.DailyDataInFile ? 1 : 0;
  std::copy(r.DataCodes.begin(), r.DataCodes.end(), h + 78);
  set16(87, r.Columns);
  h[89] = r.EventColumn ? 1 : 0;
  if (!writeAt(0)) {
    closeFile();
    return false;
  }
  return true;
}

bool MetLocality::InitEmpty(const std::string& FName, const std::string& Locality,
                            const std::string& UserCode, TPackedDate StartD, TPackedDate EndD,
                            float Lat, float Long, float Elevn, bool IncludeDaily) {
  closeFile();
  try {
    FileName = fs::absolute(FName).string();
    // The header goes to a new file beside the target, which then replaces any old one.
    const fs::path target(FileName);
    // mkstemp replaces the XXXXXX with a unique suffix and creates the file with mode 0600, which
    // the next line widens to 0644.
    std::string tmp = (target.parent_path() / (target.stem().string() + ".___XXXXXX")).string();
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    ::fchmod(fd, 0644);
    FDataFile = fd;
    FOpenForWrite = true;
    TMetLocalityRecord r;
    r.FileID = bytesToText(kFileId, 10);
    // The station id is the first eight characters of the file name's stem.
    r.BurId = target.stem().string().substr(0, 8);
    // Both fields hold a fixed number of 8-bit characters; longer texts are cut to fit.
    r.MakerCode = bytesToText(reinterpret_cast<const uint8_t*>(textToBytes(UserCode, 8).data()),
                              textToBytes(UserCode, 8).size());
    const std::string name = textToBytes(blanksTrimmed(Locality), 35);
    r.Name = blanksTrimmed(bytesToText(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    r.FirstDay = StartD;
    r.LastDay = EndD;
    // Degrees become rounded minutes, so -27.5 becomes -1650.
    r.LocLat = roundToInt16(double(Lat) * 60.0);
    r.LocLong = roundToInt16(double(Long) * 60.0);
    r.LocElevn = roundToInt16(Elevn);
    r.DailyDataInFile = IncludeDaily;
    FMetRecord = r;
    // The rename happens only after the header is written, and the open descriptor then refers to
    // the renamed file. On failure the temporary file is removed.
    if (!PutHeader() || std::rename(tmp.c_str(), FileName.c_str()) != 0) {
      closeFile();
      ::unlink(tmp.c_str());
      FMetRecord = TMetLocalityRecord{};
      return false;
    }
    // The new header has no columns and no events, so every record size is 0 and every region is
    // empty, all starting right after the header.
    Offsets.fill(MetHeaderSize);
    return true;
  } catch (const std::exception&) {
    closeFile();
    return false;
  }
}

// Returns the number of records filled, or 0 when the file is closed, the range is not one of
// complete dates inside FirstDay..LastDay, or Data is too small.
int32_t MetLocality::_GetDaily(TPackedDate StartDate, TPackedDate EndDate,
                               std::span<TMetRecord> Data) {
  if (FDataFile < 0 || !completeDate(StartDate) || !completeDate(EndDate)) return 0;
  if (StartDate < FMetRecord.FirstDay || EndDate > FMetRecord.LastDay || EndDate < StartDate)
    return 0;
  const int32_t n = dateDiff(StartDate, EndDate) + 1;
  if (static_cast<size_t>(n) > Data.size()) return 0;
  const int32_t d = dailySize();
  // With no daily columns the file stores no daily bytes, so all-missing records are returned
  // without a read.
  if (d == 0) {
    std::fill_n(Data.begin(), n, TMetRecord{});
    return n;
  }
  // For example, starting 10 days after FirstDay with 8-byte records reads from Offsets[5] + 80.
  const int64_t at = Offsets[5] + int64_t{dateDiff(FMetRecord.FirstDay, StartDate)} * d;
  if (!readAt(at, static_cast<size_t>(n) * d)) return 0;
  // Each record holds the file's columns in order, then the events: the columns are found
  // once for all the records read.
  int present[MetColumnCount];
  int count = 0;
  for (int c = 0; c < MetColumnCount; ++c)
    if (hasColumn(FMetRecord.Columns, c)) present[count++] = c;
  // Columns not in the file are missing; the file's are read one column at a time, down all
  // the records read.
  static const TMetRecord blank;
  std::fill_n(Data.begin(), n, blank);
  const uint8_t* const bytes = FMemStream.data();
  for (int k = 0; k < count; ++k) {
    // Column k sits at byte 2k of each record, and the loop steps d bytes from one record to the
    // next.
    const uint8_t* p = bytes + 2 * k;
    const auto c = static_cast<size_t>(present[k]);
    for (int32_t i = 0; i < n; ++i, p += d)
      Data[static_cast<size_t>(i)].Data[c] = static_cast<int16_t>(get16(p));
  }
  if (FMetRecord.EventColumn) {
    const uint8_t* p = bytes + 2 * count;
    for (int32_t i = 0; i < n; ++i, p += d) Data[static_cast<size_t>(i)].Events = get16(p);
  }
  return n;
}

// The zero parts of P choose the region: all zero means overall; a month alone means the months of
// the year; a day and month without a year mean the days of the year; a year alone means the
// years; a month and year mean the months. A day with a year names daily data and so no summary. Q
// gives the end of the range, and index counts from the region's first record.
bool MetLocality::locateSummaries(TPackedDate P, TPackedDate Q, int& region, int32_t& index,
                                  int32_t& count) const {
  const int pd = packedDay(P), pm = packedMonth(P), py = packedYear(P);
  if (P == 0) {
    region = 0;
    index = 0;
    count = 1;
  } else if (pd == 0 && py == 0) {
    region = 1;
    index = pm - 1;
    count = packedMonth(Q) - pm + 1;
  } else if (py == 0) {
    if (!isValidDate(P) || !isValidDate(Q) || packedYear(Q) != 0 || packedDay(Q) == 0) return false;
    region = 2;
    index = packedDayOfYear(P, false) - 1;
    count = packedDayOfYear(Q, false) - index;
  } else if (pd == 0 && pm == 0) {
    region = 3;
    index = py - packedYear(FMetRecord.FirstDay);
    count = packedYear(Q) - py + 1;
  } else if (pd == 0) {
    if (pm > 12 || packedMonth(Q) > 12 || packedMonth(Q) == 0) return false;
    region = 4;
    // For example, with FirstDay in Nov 2019, Mar to Jun 2020 gives index 24243 - 24239 = 4 and
    // count 4.
    index = monthIndex(P) - monthIndex(FMetRecord.FirstDay);
    count = monthIndex(Q) - monthIndex(P) + 1;
  } else {
    return false;
  }
  // The range must be non-empty and lie wholly inside the region.
  return count > 0 && index >= 0 && index + count <= regionRecords(region);
}

int32_t MetLocality::_GetSummaries(TPackedDate StartPeriod, TPackedDate EndPeriod,
                                   std::span<TMetSummaryRecord> Data) {
  int region = 0;
  int32_t index = 0, count = 0;
  if (FDataFile < 0 || !locateSummaries(StartPeriod, EndPeriod, region, index, count)) return 0;
  if (static_cast<size_t>(count) > Data.size()) return 0;
  const int32_t s = summarySize();
  // A summary size of 0 means the file stores no summaries, so fresh records are returned without
  // a read.
  if (s == 0) {
    std::fill_n(Data.begin(), count, TMetSummaryRecord{});
    return count;
  }
  if (!readAt(Offsets[region] + int64_t{index} * s, static_cast<size_t>(count) * s)) return 0;
  for (int32_t i = count - 1; i >= 0; --i)
    Data[i] = decodeSummary(FMemStream.data() + size_t(i) * s, FMetRecord.Columns,
                            FMetRecord.EventColumn);
  return count;
}

// Encodes the records back to back and writes them in one call; with no bytes to store it succeeds
// without writing.
bool MetLocality::putSummariesRaw(int region, int32_t index,
                                  std::span<const TMetSummaryRecord> Data) {
  const int32_t s = summarySize();
  if (s == 0 || Data.empty()) return true;
  FMemStream.clear();
  for (const auto& r : Data)
    encodeSummary(r, FMetRecord.Columns, FMetRecord.EventColumn, FMemStream);
  return writeAt(Offsets[region] + int64_t{index} * s);
}

// Callers have already checked that the dates lie inside the file's span.
bool MetLocality::putDailyRaw(TPackedDate StartDate, std::span<const TMetRecord> Data) {
  const int32_t d = dailySize();
  if (d == 0 || Data.empty()) return true;
  FMemStream.clear();
  for (const auto& r : Data) encodeDaily(r, FMetRecord.Columns, FMetRecord.EventColumn, FMemStream);
  return writeAt(Offsets[5] + int64_t{dateDiff(FMetRecord.FirstDay, StartDate)} * d);
}

// The maker code is stamped first. A range that names no summary records is not an error and
// returns the stamp's result. Only the first count records of Data are written.
bool MetLocality::_PutSummaries(const std::string& MakerCode, TPackedDate StartPeriod,
                                TPackedDate EndPeriod, std::span<const TMetSummaryRecord> Data) {
  bool ok = StampMakerCode(MakerCode);
  int region = 0;
  int32_t index = 0, count = 0;
  if (!locateSummaries(StartPeriod, EndPeriod, region, index, count)) return ok;
  if (static_cast<size_t>(count) > Data.size()) return false;
  return putSummariesRaw(region, index, Data.first(count)) && ok;
}

// Rewrites only bytes 18 to 26, the maker length byte and its eight bytes; a code equal to the
// stored one skips the write.
bool MetLocality::StampMakerCode(const std::string& Code) {
  if (FDataFile < 0) return false;
  if (FMetRecord.MakerCode == Code) return true;
  const std::string code = blanksTrimmed(Code.substr(0, 8));
  const std::string bytes = textToBytes(code, 8);
  FMemStream.assign(9, 0);
  FMemStream[0] = static_cast<uint8_t>(bytes.size());
  std::memcpy(FMemStream.data() + 1, bytes.data(), bytes.size());
  if (!writeAt(18)) return false;
  FMetRecord.MakerCode = code;
  return true;
}

// Columns and events found in the data are added to the file first. Reshape rebuilds and reopens
// the file, so offsets and record sizes change before putDailyRaw. Columns only ever grow here,
// and the event column is never removed.
bool MetLocality::_PutDaily(const std::string& MakerCode, TPackedDate StartDate,
                            TPackedDate EndDate, std::span<const TMetRecord> Data) {
  if (!StampMakerCode(MakerCode)) return false;
  if (!completeDate(StartDate) || !completeDate(EndDate) || EndDate < StartDate ||
      StartDate < FMetRecord.FirstDay || EndDate > FMetRecord.LastDay)
    return false;
  const int32_t n = dateDiff(StartDate, EndDate) + 1;
  if (static_cast<size_t>(n) > Data.size()) return false;
  MetDataSet used = 0;
  bool events = false;
  for (int32_t i = 0; i < n; ++i) {
    for (int c = 0; c < MetColumnCount; ++c)
      if (Data[i].Data[c] != MetFileMissing) used |= metColumn(static_cast<MetDataType>(c));
    if (Data[i].Events != 0) events = true;
  }
  if ((used & ~FMetRecord.Columns) != 0 || FMetRecord.EventColumn != events) {
    if (!Reshape(FMetRecord.Columns | used, events || FMetRecord.EventColumn)) return false;
  }
  return putDailyRaw(StartDate, Data.first(n));
}

// Walks month by month from FirstDay to LastDay. It reads each month's days (at most 31), writes
// that month's summary and adds each day to its day-of-year slot. At December, or at the last
// month, it writes the year's summary. It then writes the days-of-year, months-of-year and overall
// regions, and stops at the first failure.
bool MetLocality::Summarise() {
  if (FDataFile < 0) return false;
  const std::string maker = FMetRecord.MakerCode;
  const TPackedDate first = FMetRecord.FirstDay;
  const TPackedDate last = FMetRecord.LastDay;
  std::vector<Accumulator> dayOfYear(366);
  std::array<TMetSummaryRecord, 12> months{};
  std::array<TMetRecord, 31> days{};
  bool ok = true;
  const int y0 = packedYear(first), m0 = packedMonth(first);
  const int y1 = packedYear(last), m1 = packedMonth(last);
  for (int y = y0, m = m0; ok && (y < y1 || (y == y1 && m <= m1));) {
    const TPackedDate from = std::max(first, packDate(1, m, y));
    const TPackedDate to = std::min(last, packDate(daysInMonth(m, y), m, y));
    const int32_t n = _GetDaily(from, to, days);
    if (n == 0) {
      ok = false;
      break;
    }
    Accumulator month;
    TPackedDate d = from;
    for (int32_t i = 0; i < n; ++i, stepDay(d)) {
      month.addDay(days[i]);
      dayOfYear[packedDayOfYear(d, false) - 1].addDay(days[i]);
    }
    months[m - 1] = month.finish();
    const TPackedDate period = packDate(0, m, y);
    ok = _PutSummaries(maker, period, period, std::span(&months[m - 1], 1));
    // The months array is reused from year to year, so slots outside the file's span are cleared
    // before combining; otherwise the last year would also count the previous year's later months.
    if (ok && (m == 12 || (y == y1 && m == m1))) {
      if (y == y0)
        for (int k = 0; k < m0 - 1; ++k) months[k] = TMetSummaryRecord{};
      if (y == y1)
        for (int k = m1; k < 12; ++k) months[k] = TMetSummaryRecord{};
      const TMetSummaryRecord year = combine(months);
      ok = _PutSummaries(maker, packDate(0, 0, y), packDate(0, 0, y), std::span(&year, 1));
    }
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
  if (!ok) return false;
  std::vector<TMetSummaryRecord> doy(366);
  for (int i = 0; i < 366; ++i) doy[i] = dayOfYear[i].finish();
  std::array<TMetSummaryRecord, 12> monthOfYear{};
  for (int m = 1; m <= 12; ++m) {
    const int from = packedDayOfYear(packDate(1, m, 0), false) - 1;
    // February takes 29 slots because the days-of-year region holds 366 records, one for every
    // date including 29 February.
    const int len = m == 2 ? 29 : daysInMonth(m, 1);
    monthOfYear[m - 1] = combine(std::span(doy).subspan(from, len));
  }
  const TMetSummaryRecord overall = combine(doy);
  // Day 1 of month 1 through day 31 of month 12 with year 0 names all 366 days-of-year records.
  ok = _PutSummaries(maker, packDate(1, 1, 0), packDate(31, 12, 0), doy) && ok;
  ok = _PutSummaries(maker, packDate(0, 1, 0), packDate(0, 12, 0), monthOfYear) && ok;
  ok = _PutSummaries(maker, 0, 0, std::span(&overall, 1)) && ok;
  return ok;
}

// Keeps the dates but clears the data codes.
bool MetLocality::Reshape(MetDataSet NewColumns, bool NewEvent) {
  if (NewColumns == FMetRecord.Columns && NewEvent == FMetRecord.EventColumn) return true;
  return Rebuild(NewColumns, NewEvent, FMetRecord.FirstDay, FMetRecord.LastDay,
                 FMetRecord.MakerCode, false);
}

// Only moves the end date outward; an earlier or equal date is already covered.
bool MetLocality::Expand(TPackedDate NewEndD) {
  if (FDataFile < 0) return false;
  if (NewEndD <= FMetRecord.LastDay) return true;
  return Rebuild(FMetRecord.Columns, FMetRecord.EventColumn, FMetRecord.FirstDay, NewEndD,
                 FMetRecord.MakerCode, true);
}

// The dates only widen, since first and last are the outer bounds of the old and new spans. Free
// space for the whole new file is checked before anything is written. Old summaries are decoded
// with the old layout and encoded with the new one, so a column that is dropped loses its values.
bool MetLocality::Rebuild(MetDataSet NewColumns, bool NewEvent, TPackedDate NewFirst,
                          TPackedDate NewLast, const std::string& NewMakerCode,
                          bool KeepDataCodes) {
  if (FDataFile < 0 || !FOpenForWrite) return false;
  if (!completeDate(NewFirst) || !completeDate(NewLast) || NewLast < NewFirst) return false;
  NewColumns &= MetAllColumns;
  const TMetLocalityRecord old = FMetRecord;
  const TPackedDate first = std::min(NewFirst, old.FirstDay);
  const TPackedDate last = std::max(NewLast, old.LastDay);

  MetLocality next;
  next.FileName = FileName;
  next.FMetRecord = old;
  next.FMetRecord.MakerCode = NewMakerCode.substr(0, 8);
  next.FMetRecord.FirstDay = first;
  next.FMetRecord.LastDay = last;
  next.FMetRecord.Columns = NewColumns;
  next.FMetRecord.EventColumn = NewEvent;
  if (!KeepDataCodes) next.FMetRecord.DataCodes.fill(0);
  next.computeOffsets();
  const int64_t needed = next.expectedSize();
  const int64_t free = freeSpace(FileName);
  if (free < 0 || needed > free) return false;

  const fs::path target(FileName);
  std::string tmp = (target.parent_path() / (target.stem().string() + ".___XXXXXX")).string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  struct stat st {};
  // The new file takes the permission bits of the old one.
  if (::fstat(FDataFile, &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  next.FDataFile = fd;
  next.FOpenForWrite = true;
  auto fail = [&] {
    next.closeFile();
    ::unlink(tmp.c_str());
    return false;
  };
  if (!next.PutHeader()) return fail();

  // Fixed regions keep their records; the per-year and per-month ones are mapped by period.
  const int fixedCounts[3] = {1, 12, 366};
  for (int region = 0; region < 3; ++region) {
    std::vector<TMetSummaryRecord> recs(fixedCounts[region]);
    if (summarySize() > 0) {
      if (!readAt(Offsets[region], recs.size() * summarySize())) return fail();
      for (size_t i = 0; i < recs.size(); ++i)
        recs[i] =
            decodeSummary(FMemStream.data() + i * summarySize(), old.Columns, old.EventColumn);
    }
    if (!next.putSummariesRaw(region, 0, recs)) return fail();
  }
  // For example, old years starting at 2019 with 3 records and new years starting at 2018 with 4
  // give from 2019 and to 2022. The three old records land at new indexes 1 to 3, and index 0
  // stays fresh.
  auto copyPeriods = [&](int region, int oldFirst, int oldCount, int newFirst, int newCount) {
    std::vector<TMetSummaryRecord> recs(newCount);
    const int from = std::max(oldFirst, newFirst);
    const int to = std::min(oldFirst + oldCount, newFirst + newCount);
    if (summarySize() > 0 && to > from) {
      if (!readAt(Offsets[region] + int64_t{from - oldFirst} * summarySize(),
                  size_t(to - from) * summarySize()))
        return false;
      for (int i = from; i < to; ++i)
        recs[i - newFirst] = decodeSummary(FMemStream.data() + size_t(i - from) * summarySize(),
                                           old.Columns, old.EventColumn);
    }
    return next.putSummariesRaw(region, 0, recs);
  };
  if (!copyPeriods(3, packedYear(old.FirstDay), regionRecords(3), packedYear(first),
                   next.regionRecords(3)))
    return fail();
  if (!copyPeriods(4, monthIndex(old.FirstDay), regionRecords(4), monthIndex(first),
                   next.regionRecords(4)))
    return fail();

  std::vector<TMetRecord> days(366);
  for (TPackedDate from = first; from <= last;) {
    // Each chunk holds at most the 366 records that days can take.
    TPackedDate to = std::min(last, shiftDate(from, 365, 0, 0));
    const int32_t n = dateDiff(from, to) + 1;
    std::fill_n(days.begin(), n, TMetRecord{});
    const TPackedDate a = std::max(from, old.FirstDay);
    const TPackedDate b = std::min(to, old.LastDay);
    if (a <= b) {
      // Old daily records land at a's place within the chunk; days outside the old span stay
      // missing.
      const int32_t got = _GetDaily(a, b, std::span(days).subspan(dateDiff(from, a)));
      if (got != dateDiff(a, b) + 1) return fail();
    }
    if (!next.putDailyRaw(from, std::span(days).first(n))) return fail();
    from = shiftDate(to, 1, 0, 0);
  }
  // The data is flushed to disk before the rename, so a file that replaces the old one is
  // complete.
  if (::fsync(fd) != 0) return fail();
  next.closeFile();
  closeFile();
  // The complete new file replaces the old one in one step.
  if (std::rename(tmp.c_str(), FileName.c_str()) != 0) {
    ::unlink(tmp.c_str());
    // When the rename fails, the old file is reopened before throwing, so this object stays
    // usable.
    Init(FileName, true);
    throw EClimoraError("Cannot init " + FileName + " in MetLocality.Reshape()");
  }
  return Init(FileName, true);
}

// The maker code becomes the station id's first eight characters, padded with zero characters to
// eight, and the whole header is rewritten.
bool StampStationCode(MetLocality& Locality) {
  std::string code = Locality.FMetRecord.BurId.substr(0, 8);
  code.resize(8, '\0');
  Locality.FMetRecord.MakerCode = code;
  return Locality.PutHeader();
}

}  // namespace vdn

/*
 * Holds the fixed shape of the outputs database and converts its stored values. Table names and
 * the two dialects' CREATE statements are returned as constant arrays. A ValueRecord is packed
 * into a little-endian data block and read back through BlockReader, which bounds-checks every
 * read. Date-time values become "yyyy-mm-dd hh:mm:ss" text through splitDateTime, which dateAsText
 * and TDateTexts share, and dateFromString reads that text back. TDateTexts keeps the last
 * calendar date between calls, so it saves most work when rows arrive in time order.
 */
#include "outdbformat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vdn {

namespace {

// Kept in the order of the CREATE statements, whose Access forms have foreign keys that refer to
// earlier tables.
constexpr std::array<std::string_view, 4> kTables = {"Simulation", "SimRun", "Attribute",
                                                     "AttrValues"};

// The Access forms run unchanged on SQLite, which accepts these type names.
constexpr std::array<std::string_view, 4> kAccessCreate = {
    "CREATE TABLE Simulation ( sim_name Text (255) CONSTRAINT simnam PRIMARY KEY, sim_file Text "
    "(255), appl_exe_name Text (255), execute_date DATETIME, tactical YesNo)",
    "CREATE TABLE SimRun ( run_id Integer, run_descr Text (255),  sim_name Text (255), "
    "start_date DATETIME, end_date DATETIME,  CONSTRAINT runid PRIMARY KEY (run_id), CONSTRAINT "
    "smsr FOREIGN KEY (sim_name) REFERENCES Simulation (sim_name))",
    "CREATE TABLE Attribute ( attr_id Integer CONSTRAINT attrid PRIMARY KEY, attr_name Text "
    "(255), parent_id Integer, attr_index Integer, attr_type Integer, attr_alias Text (255), "
    "attr_aggreg Text (6), decplaces Integer, units Text (20))",
    "CREATE TABLE AttrValues ( run_id Integer, event_time DATETIME, blob_val OLEObject, "
    "CONSTRAINT runid FOREIGN KEY (run_id) REFERENCES SimRun (run_id))",
};

// Unlike the Access forms these declare no keys. IDs are SMALLINT, matching the 16-bit IDs of the
// value record.
constexpr std::array<std::string_view, 4> kInterbaseCreate = {
    "CREATE TABLE Simulation (sim_name VARCHAR(255), sim_file VARCHAR(255), appl_exe_name "
    "VARCHAR(255), execute_date TIMESTAMP, tactical SMALLINT)",
    "CREATE TABLE SimRun (run_id SMALLINT, run_descr VARCHAR(255), sim_name VARCHAR(255), "
    "start_date TIMESTAMP, end_date TIMESTAMP)",
    "CREATE TABLE Attribute (attr_id SMALLINT, attr_name VARCHAR(255), parent_id SMALLINT, "
    "attr_index SMALLINT, attr_type SMALLINT, attr_alias VARCHAR(255), attr_aggreg VARCHAR(6), "
    "decplaces SMALLINT, units VARCHAR(20))",
    "CREATE TABLE AttrValues (run_id SMALLINT, event_time TIMESTAMP, blob_val BLOB)",
};

// aggregName indexes this by the kind's value, so position i is the text of kind i.
constexpr std::array<std::string_view, 8> kAggregNames = {"none", "sum",    "ave",    "max",
                                                          "min",  "stddev", "median", "count"};

// A cursor over a data block. Each read first checks that enough bytes are left and otherwise
// raises OutDbError naming the field, so a short block is never read past its end. Values are
// copied with memcpy, so unaligned positions work.
class BlockReader {
 public:
  BlockReader(const unsigned char* data, std::size_t size) : p_(data), left_(size) {}
  template <typename T>
  T get(const char* what) {
    need(sizeof(T), what);
    T v;
    std::memcpy(&v, p_, sizeof(T));
    p_ += sizeof(T);
    left_ -= sizeof(T);
    return v;
  }
  std::string bytes(std::size_t n, const char* what) {
    need(n, what);
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    left_ -= n;
    return s;
  }
  std::size_t left() const { return left_; }

 private:
  void need(std::size_t n, const char* what) {
    if (n > left_)
      throw OutDbError(std::string("Damaged value record: ") + what + " runs past the end");
  }
  const unsigned char* p_;
  std::size_t left_;
};

const long long kEpochOffset = daysFromCivil(1899, 12, 30);  // day 0 of the date-time values
constexpr long long kMsPerDay = 86400000LL;

}  // namespace

const char* const kResultTypeText =
    "<type name=\"result\" array=\"F\"><field name=\"real\" array=\"T\"><element><field "
    "name=\"id\"    kind=\"integer2\"/><field name=\"value\" kind=\"single\"/></element></field>"
    "<field name=\"string\" array=\"T\"><element><field name=\"id\"    kind=\"integer2\"/><field "
    "name=\"value\" kind=\"string\"/></element></field></type>";

std::string_view aggregName(AggregType kind) {
  // A kind beyond the eight names is written as "none".
  return kind < kAggregNames.size() ? kAggregNames[kind] : kAggregNames[0];
}

const std::array<std::string_view, 4>& outputsTableNames() { return kTables; }
const std::array<std::string_view, 4>& accessCreateStatements() { return kAccessCreate; }
const std::array<std::string_view, 4>& interbaseCreateStatements() { return kInterbaseCreate; }

// The layout is an int32 count of numeric entries, each an int16 id and a 4-byte float with no
// padding, then an int32 count of text entries, each an int16 id, an int32 length and the bytes
// with no terminator. For example, two numbers and the text "ab" take 8 + 2*6 + (6+2) = 28 bytes.
// Each double value is narrowed to a float.
void encodeValueRecord(const ValueRecord& rec, std::vector<unsigned char>& out) {
  // Sized once and written in place: a record is encoded for every row written.
  std::size_t size = 8 + rec.reals.size() * 6;
  for (const StringEntry& e : rec.strings) size += 6 + e.value.size();
  out.resize(size);
  unsigned char* p = out.data();
  auto write = [&p](auto v) {
    std::memcpy(p, &v, sizeof v);  // the data block is little-endian, as is the host
    p += sizeof v;
  };
  write(static_cast<std::int32_t>(rec.reals.size()));
  for (const RealEntry& e : rec.reals) {
    write(static_cast<std::int16_t>(e.id));
    write(static_cast<float>(e.value));
  }
  write(static_cast<std::int32_t>(rec.strings.size()));
  for (const StringEntry& e : rec.strings) {
    write(static_cast<std::int16_t>(e.id));
    write(static_cast<std::int32_t>(e.value.size()));
    std::memcpy(p, e.value.data(), e.value.size());
    p += e.value.size();
  }
}

// Both counts are always present, so the smallest valid block is 8 bytes. A zero-size block fails
// at the first count.
ValueRecord decodeValueRecord(const unsigned char* data, std::size_t size) {
  if (data == nullptr && size != 0) throw OutDbError("Damaged value record: no data");
  BlockReader r(data, size);
  ValueRecord rec;
  const std::int32_t nReal = r.get<std::int32_t>("real count");
  // Each numeric entry takes 6 bytes: a count beyond what is left is damage, not a resize.
  if (nReal < 0 || static_cast<std::size_t>(nReal) > r.left() / 6)
    throw OutDbError("Damaged value record: real count " + std::to_string(nReal));
  rec.reals.resize(static_cast<std::size_t>(nReal));
  for (RealEntry& e : rec.reals) {
    e.id = r.get<std::int16_t>("real id");
    e.value = r.get<float>("real value");
  }
  const std::int32_t nStr = r.get<std::int32_t>("string count");
  // A text entry takes at least 6 bytes (id and length), so the same bound rules out counts that
  // could not fit.
  if (nStr < 0 || static_cast<std::size_t>(nStr) > r.left() / 6)
    throw OutDbError("Damaged value record: string count " + std::to_string(nStr));
  rec.strings.resize(static_cast<std::size_t>(nStr));
  for (StringEntry& e : rec.strings) {
    e.id = r.get<std::int16_t>("string id");
    const std::int32_t len = r.get<std::int32_t>("string length");
    if (len < 0 || static_cast<std::size_t>(len) > r.left())
      throw OutDbError("Damaged value record: string length " + std::to_string(len));
    e.value = r.bytes(static_cast<std::size_t>(len), "string value");
  }
  // A block must be exactly what its counts describe. Trailing bytes are refused, not ignored.
  if (r.left() != 0)
    throw OutDbError("Damaged value record: " + std::to_string(r.left()) +
                     " bytes after the last entry");
  return rec;
}

// Day 0 is 30 December 1899, so 31 December 1899 at 12:00 gives 1 + 43200/86400 = 1.5.
double encodeDateTime(int year, int month, int day, int hour, int min, double sec) {
  const long long days =
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset;
  return static_cast<double>(days) + (hour * 3600.0 + min * 60.0 + sec) / 86400.0;
}

std::string dateAsString(double dateTime) {
  char buf[kDateTextSize];
  return std::string(buf, dateAsText(dateTime, buf));
}

namespace {

// The day number and the milliseconds into it. Rounded to the millisecond first, so
// 14:02:59.9996 is 14:03:00; seconds are then cut.
void splitDateTime(double dateTime, long long& days, long long& msOfDay) {
  // A whole day (midnight: every row of a daily run) is its own day number; within a few
  // million days its milliseconds are exact, so the rounding below would give the same.
  if (dateTime > -4e6 && dateTime < 4e6) {
    const auto whole = static_cast<long long>(dateTime);
    if (static_cast<double>(whole) == dateTime) {
      days = whole;
      msOfDay = 0;
      return;
    }
  }
  // NaN and infinities fail the range test above and are refused here before they can reach
  // llround.
  if (!std::isfinite(dateTime)) throw OutDbError("Invalid date-time value");
  const long long ms = std::llround(dateTime * static_cast<double>(kMsPerDay));
  // Division truncates toward zero, so a negative remainder is corrected below. For example, -0.25
  // gives ms -21600000, then day 0 with remainder -21600000, which becomes day -1 with remainder
  // 64800000: 29 December 1899 at 18:00.
  days = ms / kMsPerDay;
  msOfDay = ms % kMsPerDay;
  if (msOfDay < 0) {
    msOfDay += kMsPerDay;
    --days;
  }
}

// Two digits of v at p.
void twoDigits(char* p, unsigned v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

// " hh:mm:ss" and the end of the text after the date's ten characters.
std::size_t writeTimeOfDay(char* out, long long secs) {
  // Midnight: every row of a daily run.
  if (secs == 0) {
    // The nine characters plus the literal's zero fill offsets 10 to 19, so out needs 20 bytes
    // even though 19 is returned.
    std::memcpy(out + 10, " 00:00:00", 10);
    return 19;
  }
  out[10] = ' ';
  twoDigits(out + 11, static_cast<unsigned>(secs / 3600));
  out[13] = ':';
  twoDigits(out + 14, static_cast<unsigned>(secs / 60 % 60));
  out[16] = ':';
  twoDigits(out + 17, static_cast<unsigned>(secs % 60));
  out[19] = '\0';
  return 19;
}

}  // namespace

std::size_t dateAsText(double dateTime, char* out) {
  long long days, msOfDay;
  splitDateTime(dateTime, days, msOfDay);
  long long y;
  unsigned m, d;
  civilFromDays(days + kEpochOffset, y, m, d);
  const long long secs = msOfDay / 1000;
  // Years outside 0..9999 go through snprintf, and its return value is the length.
  if (y < 0 || y > 9999)
    return static_cast<std::size_t>(std::snprintf(out, kDateTextSize,
                                                  "%04lld-%02u-%02u %02lld:%02lld:%02lld", y, m, d,
                                                  secs / 3600, secs / 60 % 60, secs % 60));
  // Written digit by digit: this runs for every row of the outputs.
  const unsigned year = static_cast<unsigned>(y);
  // For example, year 2024 is written as "20" and then "24".
  twoDigits(out, year / 100);
  twoDigits(out + 2, year % 100);
  out[4] = '-';
  twoDigits(out + 5, m);
  out[7] = '-';
  twoDigits(out + 8, d);
  return writeTimeOfDay(out, secs);
}

// Runs when write()'s inline path does not apply. If the next day follows a cached day below 28,
// only the two day digits change. The same day reuses the cached date. Anything else rebuilds the
// full text, and a 19-character text caches the date, its day number and its month's last day.
// Except on the early return, each path records FValue and whether the value was a whole day,
// which write() tests on its next call.
std::size_t TDateTexts::writeOther(double dateTime, char* out) {
  const int dayOfMonth = (FDate[8] - '0') * 10 + (FDate[9] - '0');
  long long days, msOfDay;
  splitDateTime(dateTime, days, msOfDay);
  FMidnight = false;
  // Every month has a day after each day below 28, so 15 March becomes 16 March through its two
  // digits alone.
  if (FKnown && days == FDays + 1 && dayOfMonth < 28) {
    const int next = dayOfMonth + 1;
    FDate[8] = static_cast<char>('0' + next / 10);
    FDate[9] = static_cast<char>('0' + next % 10);
    FDays = days;
  } else if (!(FKnown && days == FDays)) {
    // Cleared first, so a text of another length leaves nothing cached.
    FKnown = false;
    const std::size_t n = dateAsText(dateTime, out);
    // Years of four digits only: the others keep their own width.
    if (n != 19) return n;
    std::memcpy(FDate, out, sizeof FDate);
    FDays = days;
    FKnown = true;
    {
      const int y = (out[0] - '0') * 1000 + (out[1] - '0') * 100 + (out[2] - '0') * 10 +
                    (out[3] - '0');
      const int m = (out[5] - '0') * 10 + (out[6] - '0');
      // FLastDay bounds write()'s inline path. For 2024-02 the leap rule gives 29, so 28 February
      // moves on inline, but the day after 29 February is rebuilt here.
      static constexpr int kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
      const int last = m == 2 && leap ? 29 : kLen[m - 1];
      FLastDay[0] = static_cast<char>('0' + last / 10);
      FLastDay[1] = static_cast<char>('0' + last % 10);
    }
    // A true FMidnight lets the next consecutive midnight take write()'s inline path.
    FMidnight = static_cast<double>(days) == dateTime;
    FValue = dateTime;
    return n;
  }
  FMidnight = static_cast<double>(days) == dateTime;
  FValue = dateTime;
  std::memcpy(out, FDate, sizeof FDate);
  return writeTimeOfDay(out, msOfDay / 1000);
}

double dateFromString(std::string_view text) {
  int y, mo, d, h, mi, s;
  char tail;
  const std::string t(text);
  // The trailing %c turns any text after the seconds into a seventh conversion. Both "2024-01-05
  // 10:00:00x" and fractional seconds are refused this way.
  if (std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6 ||
      mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 ||
      s < 0)
    throw OutDbError("Invalid date-time text \"" + t + "\"");
  return encodeDateTime(y, mo, d, h, mi, s);
}

}  // namespace vdn

// The outputs database: its four tables, the value record stored per output time, and the
// text forms of dates and aggregation kinds that every database module shares.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "aggregtype.h"
#include "core/stddate.h"

namespace vdn {

// Failures of the outputs-database side; the message is the system's text.
class OutDbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text written in Attribute.attr_aggreg: "none", "sum", "ave", ... "count".
std::string_view aggregName(AggregType kind);

// Attribute.attr_type holds a scalar's base type ordinal (TBaseType), or one of these.
constexpr int kAttrTypeArray = 99;
constexpr int kAttrTypeRecord = 999;

// Run and attribute IDs are 16-bit in the value record and in the Interbase tables.
constexpr int kMinDbId = -32768;
constexpr int kMaxDbId = 32767;

// The four tables in the order they are created.
const std::array<std::string_view, 4>& outputsTableNames();
// CREATE TABLE statements of the two dialects, in execution order.
const std::array<std::string_view, 4>& accessCreateStatements();
const std::array<std::string_view, 4>& interbaseCreateStatements();

// The DDML type of the value record, exactly as stored with the database format.
extern const char* const kResultTypeText;

// One value record (AttrValues.blob_val): numeric entries then text entries.
struct RealEntry {
  std::int16_t id = 0;
  float value = 0;
};
struct StringEntry {
  std::int16_t id = 0;
  std::string value;
};
struct ValueRecord {
  std::vector<RealEntry> reals;
  std::vector<StringEntry> strings;
};

// Appends the data block of the record to out (out is cleared first).
void encodeValueRecord(const ValueRecord& rec, std::vector<unsigned char>& out);
// Reads a data block; a block that is short, has impossible counts or trailing bytes
// raises OutDbError("Damaged value record: ...").
ValueRecord decodeValueRecord(const unsigned char* data, std::size_t size);

// Date-time values of the run-time library: days since 30 December 1899, fraction = time of day.
// Text form "yyyy-mm-dd hh:nn:ss", the form the dialects store and compare.
std::string dateAsString(double dateTime);
// The same text written into out (at least kDateTextSize bytes); its length, without a zero.
inline constexpr std::size_t kDateTextSize = 48;
std::size_t dateAsText(double dateTime, char* out);
// dateAsText for the dates of rows, which mostly follow one another: the calendar date of the
// last one is kept and moved on by a day while that stays within its month.
class TDateTexts {
 public:
  std::size_t write(double dateTime, char* out) {
    // The midnight after the last one within the month (every row of a daily run but the
    // first of a month): a whole day number, one on.
    if (FMidnight && dateTime == FValue + 1 &&
        (FDate[8] < FLastDay[0] || (FDate[8] == FLastDay[0] && FDate[9] < FLastDay[1])))
        [[likely]] {
      if (FDate[9] == '9') {
        FDate[9] = '0';
        ++FDate[8];
      } else {
        ++FDate[9];
      }
      FDays += 1;
      FValue = dateTime;
      std::memcpy(out, FDate, sizeof FDate);
      std::memcpy(out + 10, " 00:00:00", 10);
      return 19;
    }
    return writeOther(dateTime, out);
  }

 private:
  std::size_t writeOther(double dateTime, char* out);

  long long FDays = 0;
  bool FKnown = false;
  char FDate[10] = {};
  // The last date-time when it was a whole day number, whose text FDate holds: the next one
  // within the month is that text a day on.
  bool FMidnight = false;
  double FValue = 0;
  char FLastDay[2] = {};  // the last day of FDate's month, as its two digits
};
// The reverse of dateAsString; raises OutDbError for a text of another form.
double dateFromString(std::string_view text);
// Date-time value of a calendar moment (proleptic Gregorian).
double encodeDateTime(int year, int month, int day, int hour = 0, int min = 0, double sec = 0);

}  // namespace vdn

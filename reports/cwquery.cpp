/*
 * Keeps one query result in memory: column names, a map from lower-cased names to column indexes,
 * and rows of typed cells, with a row cursor and BOF and EOF flags that behave like a dataset's.
 * Subclasses fill it by calling beginResult, appending rows to the Result it returns, then calling
 * endResult. fail and failDatabase empty the result and record a TQueryError. Field readers pick a
 * cell of the current row by index or by name in any case and convert between integer, real, date
 * and text. They give 0 or empty for a missing cell, a NULL or unreadable text. Dates count days
 * from 1899-12-30, with the time as the fraction, and are written as "YYYY-MM-DD hh:mm:ss".
 */
#include "reports/cwquery.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/dxlcomp.h"
#include "core/stdstrng.h"
#include "outdbformat.h"

namespace vdn {

namespace {

// Exactly len characters must form the number: "07" gives 7, while "7a" or a field running past
// the end fails.
bool readInt(std::string_view s, std::size_t pos, std::size_t len, int& out) {
  if (pos + len > s.size()) return false;
  const char* b = s.data() + pos;
  const auto r = std::from_chars(b, b + len, out);
  return r.ec == std::errc() && r.ptr == b + len;
}

// Only spaces are trimmed, and the rest must be one whole number: " 3.5 " gives 3.5, while "3.5x"
// and an all-space string fail. from_chars takes no leading '+'.
bool parseNumber(std::string_view s, double& out) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  const auto e = s.find_last_not_of(' ');
  const auto r = std::from_chars(s.data() + b, s.data() + e + 1, out);
  return r.ec == std::errc() && r.ptr == s.data() + e + 1;
}

// The byte readers return a reference, so the empty value must outlive every call.
const std::string kEmpty;

}  // namespace

// The time is rounded to whole seconds, and a non-finite value gives an empty string. For example,
// 1.75 gives 151200 seconds: days 1 and rest 64800, so "1899-12-31 18:00:00". A negative rest is
// moved into the day before, as in toTimestamp.
std::string queryDateText(double dateTime) {
  if (!std::isfinite(dateTime)) return {};
  const long long secs = std::llround(dateTime * 86400.0);
  long long days = secs / 86400;
  long long rest = secs % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  long long y;
  unsigned m, d;
  civilFromDays(days + daysFromCivil(1899, 12, 30), y, m, d);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", y, m, d, rest / 3600,
                rest / 60 % 60, rest % 60);
  return buf;
}

// Accepts "YYYY-MM-DD" alone, or followed by a space or 'T' and "hh:mm:ss", optionally with a
// fraction such as ".25". Trailing spaces are ignored, and any other shape returns false with
// dateTime untouched.
bool parseQueryDate(std::string_view t, double& dateTime) {
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  int y, mo, d, h = 0, mi = 0, s = 0;
  if (t.size() < 10 || t[4] != '-' || t[7] != '-') return false;
  if (!readInt(t, 0, 4, y) || !readInt(t, 5, 2, mo) || !readInt(t, 8, 2, d)) return false;
  double frac = 0;
  if (t.size() > 10) {
    if (t.size() < 19 || (t[10] != ' ' && t[10] != 'T') || t[13] != ':' || t[16] != ':')
      return false;
    if (!readInt(t, 11, 2, h) || !readInt(t, 14, 2, mi) || !readInt(t, 17, 2, s)) return false;
    if (t.size() > 19) {
      if (t[19] != '.' || t.size() == 20) return false;
      double f = 0;
      // A leading "0" turns ".25" into "0.25", which is added to the seconds.
      if (!parseNumber(std::string("0") + std::string(t.substr(19)), f)) return false;
      frac = f;
    }
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
  dateTime = encodeDateTime(y, mo, d, h, mi, s + frac);
  return true;
}

TcwQuery::TcwQuery(std::string dbName) : FDBName(std::move(dbName)) {}

TcwQuery::TcwQuery(std::string dbName, std::string hostName, std::string user, std::string password)
    : FDBName(std::move(dbName)),
      FPassword(std::move(password)),
      FHostname(std::move(hostName)),
      FUser(std::move(user)) {}

TcwQuery::TcwQuery(std::string dbName, std::string hostName, std::string user, std::string password,
                   TAccessMode mode)
    : FDBName(std::move(dbName)),
      FPassword(std::move(password)),
      FHostname(std::move(hostName)),
      FUser(std::move(user)),
      FAccessMode(mode) {}

TcwQuery::~TcwQuery() = default;

bool TcwQuery::RunSQL(std::string_view, std::span<const TQueryParam>) { return true; }

bool TcwQuery::ExecSQL(std::string_view sql, std::span<const TQueryParam> params) {
  return RunSQL(sql, params);
}

TcwQuery::Result& TcwQuery::beginResult(const std::vector<std::string>& columns) {
  // A fresh Result drops the previous one. FOpen is set before any rows exist, and the returned
  // reference is where the caller appends them.
  FResult = Result{};
  FResult.columns = columns;
  for (std::size_t i = 0; i < columns.size(); ++i)
    FResult.index.emplace(asciiLowerCase(columns[i]), static_cast<int>(i));
  FOpen = true;
  return FResult;
}

// First sets the cursor on row 0, with EOF set only when no rows came back.
void TcwQuery::endResult() { First(); }

// The message box appears unless FQuiet is set. failDatabase, by contrast, never shows one and
// instead marks the error as unreadable and whether the file is in use.
void TcwQuery::fail(std::string message, std::string_view sql, const std::string& boxText) {
  FResult = Result{};
  FOpen = false;
  First();
  FError =
      std::make_unique<TQueryError>(TQueryError{std::move(message), FDBName, std::string(sql)});
  if (!FQuiet) showMessage(boxText, TMessageKind::Info);
}

void TcwQuery::failDatabase(std::string message, std::string_view sql, bool inUse) {
  FResult = Result{};
  FOpen = false;
  First();
  FError =
      std::make_unique<TQueryError>(TQueryError{std::move(message), FDBName, std::string(sql)});
  FError->unreadable = true;
  FError->inUse = inUse;
}

// Returns -1 when no result is open or no column has that name.
int TcwQuery::FieldIndex(std::string_view name) const {
  if (!FOpen) return -1;
  const auto it = FResult.index.find(asciiLowerCase(name));
  return it == FResult.index.end() ? -1 : it->second;
}

const TcwQuery::Cell* TcwQuery::cellAt(int column) const {
  // Gives null when the result is closed, the column is negative, or there is no current row, as
  // after a result with no rows.
  if (!FOpen || column < 0 || static_cast<std::size_t>(FRow) >= FResult.rows.size()) return nullptr;
  const auto& row = FResult.rows[static_cast<std::size_t>(FRow)];
  return static_cast<std::size_t>(column) < row.size() ? &row[static_cast<std::size_t>(column)]
                                                       : nullptr;
}

double TcwQuery::QueryFieldAsDateTime(int column) const {
  const Cell* c = cellAt(column);
  return c ? dateOf(*c) : 0;
}

const std::string& TcwQuery::QueryFieldAsBytes(int column) const {
  const Cell* c = cellAt(column);
  return c && c->kind == Cell::Text ? c->text : kEmpty;
}

const TcwQuery::Cell* TcwQuery::cell(std::string_view name) const {
  if (!FOpen || static_cast<std::size_t>(FRow) >= FResult.rows.size()) return nullptr;
  const auto it = FResult.index.find(asciiLowerCase(name));
  if (it == FResult.index.end()) return nullptr;
  const auto& row = FResult.rows[static_cast<std::size_t>(FRow)];
  return static_cast<std::size_t>(it->second) < row.size()
             ? &row[static_cast<std::size_t>(it->second)]
             : nullptr;
}

std::string TcwQuery::QueryFieldByNameAsString(std::string_view name) const {
  const Cell* c = cell(name);
  if (!c) return {};
  switch (c->kind) {
    case Cell::Null:
      return {};
    case Cell::Integer:
      return std::to_string(c->i);
    // to_chars writes the shortest text that reads back as the same double: 0.1 gives "0.1".
    case Cell::Real: {
      char buf[32];
      const auto r = std::to_chars(buf, buf + sizeof buf, c->d);
      return std::string(buf, r.ptr);
    }
    case Cell::Date:
      return DateAsString(c->d);
    case Cell::Text:
      return c->text;
  }
  return {};
}

std::int64_t TcwQuery::QueryFieldByNameAsInteger(std::string_view name) const {
  const Cell* c = cell(name);
  if (!c) return 0;
  switch (c->kind) {
    case Cell::Integer:
      return c->i;
    case Cell::Real:
    case Cell::Date:
      // The 9.2e18 bound keeps llround inside the int64 range, about 9.22e18. Values outside it
      // give 0, and halves round away from zero, so 2.5 gives 3.
      return std::isfinite(c->d) && std::fabs(c->d) < 9.2e18
                 ? static_cast<std::int64_t>(std::llround(c->d))
                 : 0;
    case Cell::Text: {
      double x = 0;
      if (!parseNumber(c->text, x) || !std::isfinite(x) || std::fabs(x) >= 9.2e18) return 0;
      return static_cast<std::int64_t>(std::llround(x));
    }
    case Cell::Null:
      return 0;
  }
  return 0;
}

double TcwQuery::QueryFieldByNameAsFloat(std::string_view name) const {
  const Cell* c = cell(name);
  if (!c) return 0;
  switch (c->kind) {
    case Cell::Integer:
      return static_cast<double>(c->i);
    case Cell::Real:
    case Cell::Date:
      return c->d;
    case Cell::Text: {
      double x = 0;
      return parseNumber(c->text, x) ? x : 0;
    }
    case Cell::Null:
      return 0;
  }
  return 0;
}

// Text is tried first as a date and then as a plain number of days: "1899-12-31" is parsed as a
// date, and "2.5" gives 2.5.
double TcwQuery::dateOf(const Cell& c) {
  switch (c.kind) {
    case Cell::Integer:
      return static_cast<double>(c.i);
    case Cell::Real:
    case Cell::Date:
      return c.d;
    case Cell::Text: {
      double t = 0;
      if (parseQueryDate(c.text, t)) return t;
      return parseNumber(c.text, t) ? t : 0;
    }
    case Cell::Null:
      return 0;
  }
  return 0;
}

double TcwQuery::QueryFieldByNameAsDateTime(std::string_view name) const {
  const Cell* c = cell(name);
  return c ? dateOf(*c) : 0;
}

const std::string& TcwQuery::QueryFieldByNameAsBytes(std::string_view name) const {
  const Cell* c = cell(name);
  return c && c->kind == Cell::Text ? c->text : kEmpty;
}

// A missing column or no current row also counts as NULL.
bool TcwQuery::isNull(std::string_view name) const {
  const Cell* c = cell(name);
  return !c || c->kind == Cell::Null;
}

std::string TcwQuery::DateAsString(double dateTime) const { return queryDateText(dateTime); }

void TcwQuery::CloseQuery() {
  FResult = Result{};
  FOpen = false;
  First();
}

// Whenever no result is open, Eof and Bof are both true.
bool TcwQuery::Eof() const { return !FOpen || FEof; }

bool TcwQuery::Bof() const { return !FOpen || FBof; }

void TcwQuery::First() {
  FRow = 0;
  FBof = true;
  FEof = FResult.rows.empty();
}

// As a dataset does: on the last row with EOF set.
void TcwQuery::Last() {
  // On an empty result the row is left as it was, and Bof and Eof are both true.
  if (!FResult.rows.empty()) FRow = static_cast<long long>(FResult.rows.size()) - 1;
  FBof = FResult.rows.empty();
  FEof = true;
}

// On the last row the cursor stays put and sets EOF. A loop of reading while !Eof() and calling
// Next therefore visits each of, say, two rows once: row 0, row 1, then EOF.
void TcwQuery::Next() {
  if (!FOpen) return;
  if (static_cast<std::size_t>(FRow) + 1 < FResult.rows.size()) {
    ++FRow;
    FEof = false;
  } else {
    FEof = true;
  }
  FBof = FResult.rows.empty();
}

// Mirrors Next: on row 0 the cursor stays put and sets BOF, and EOF is cleared unless there are no
// rows.
void TcwQuery::Prior() {
  if (!FOpen) return;
  if (FRow > 0) {
    --FRow;
    FBof = false;
  } else {
    FBof = true;
  }
  FEof = FResult.rows.empty();
}

// A closed query counts 0 rows.
int TcwQuery::RecordCount() const { return FOpen ? static_cast<int>(FResult.rows.size()) : 0; }

}  // namespace vdn

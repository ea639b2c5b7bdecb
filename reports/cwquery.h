// The query layer: one small class over the two kinds of outputs database. A statement is a
// fixed text with "?" placeholders; the values it compares with go in as bound parameters.
// Results are read into memory at RunSQL, so the cursor moves both ways and RecordCount is
// known before the rows are walked.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vdn {

enum class TAccessMode { amRead, amWrite, amReadWrite, amExclusive };

// A date-time parameter: days since 30 December 1899, the fraction the time of day.
struct TQueryDateTime {
  double value = 0;
};
using TQueryParam = std::variant<std::int64_t, TQueryDateTime, std::string>;

// What the last failing statement left: the database layer's message, the database and the
// statement. Never holds a password.
struct TQueryError {
  std::string message;
  std::string database;
  std::string statement;
  // The database itself cannot be read now (missing, damaged, or locked by its writer); no
  // other statement on it will do better. Such a failure shows no box of its own: the reader
  // that asked says it once, naming the database.
  bool unreadable = false;
  // Locked by the program writing it: a simulation still running.
  bool inUse = false;
};

class TcwQuery {
 public:
  explicit TcwQuery(std::string dbName);
  TcwQuery(std::string dbName, std::string hostName, std::string user, std::string password);
  TcwQuery(std::string dbName, std::string hostName, std::string user, std::string password,
           TAccessMode mode);
  virtual ~TcwQuery();
  TcwQuery(const TcwQuery&) = delete;
  TcwQuery& operator=(const TcwQuery&) = delete;

  const std::string& DBName() const { return FDBName; }
  const std::string& Username() const { return FUser; }
  const std::string& Hostname() const { return FHostname; }
  const std::string& Password() const { return FPassword; }
  void setDBName(std::string v) { FDBName = std::move(v); }
  void setUsername(std::string v) { FUser = std::move(v); }
  void setHostname(std::string v) { FHostname = std::move(v); }
  void setPassword(std::string v) { FPassword = std::move(v); }
  TAccessMode AccessMode() const { return FAccessMode; }

  // A statement that returns rows; the cursor is then on the first row. False, with the
  // error kept and shown in the "Info" box, when the database layer failed.
  virtual bool RunSQL(std::string_view sql, std::span<const TQueryParam> params = {});
  // A statement without rows. The base class runs it as a query.
  virtual bool ExecSQL(std::string_view sql, std::span<const TQueryParam> params = {});

  // Values of the named column (any case) in the current row; a NULL, no row or an unknown
  // column give "", 0 or 0.0.
  virtual std::string QueryFieldByNameAsString(std::string_view name) const;
  virtual std::int64_t QueryFieldByNameAsInteger(std::string_view name) const;
  virtual double QueryFieldByNameAsFloat(std::string_view name) const;
  virtual double QueryFieldByNameAsDateTime(std::string_view name) const;
  // The bytes of a binary column (a text column gives its bytes).
  virtual const std::string& QueryFieldByNameAsBytes(std::string_view name) const;
  virtual bool isNull(std::string_view name) const;
  // The position of a column of the open result (any case), -1 when it has none; the
  // readers by position save the name look-up in long loops.
  int FieldIndex(std::string_view name) const;
  double QueryFieldAsDateTime(int column) const;
  const std::string& QueryFieldAsBytes(int column) const;

  // "yyyy-mm-dd hh:nn:ss" whatever the locale.
  virtual std::string DateAsString(double dateTime) const;
  // What encloses a date-time literal of this kind of database.
  virtual std::string QuotationMark() const { return "\""; }

  // Closes the result; the connection stays open.
  virtual void CloseQuery();
  virtual bool Eof() const;
  virtual bool Bof() const;
  virtual void First();
  virtual void Last();
  virtual void Next();
  virtual void Prior();
  virtual int RecordCount() const;

  // The failure of the last RunSQL/ExecSQL; null after a success.
  const TQueryError* lastError() const { return FError ? FError.get() : nullptr; }
  // A failing statement is kept (lastError) but shows no box: its caller says it, once.
  void setQuietFailures(bool quiet) { FQuiet = quiet; }

 protected:
  // One cell of a result row; a blob is held as bytes in text.
  struct Cell {
    enum Kind : std::uint8_t { Null, Integer, Real, Text, Date } kind = Null;
    std::int64_t i = 0;
    double d = 0;
    std::string text;
  };
  struct Result {
    std::vector<std::string> columns;
    std::unordered_map<std::string, int> index;  // lower-case column name
    std::vector<std::vector<Cell>> rows;
  };

  // Starts a result with these column names (the cursor goes to the first row at the end).
  Result& beginResult(const std::vector<std::string>& columns);
  void endResult();
  // Keeps the failure and shows it: the box text is boxText.
  void fail(std::string message, std::string_view sql, const std::string& boxText);
  // Keeps a failure of the database as a whole (TQueryError::unreadable), without a box.
  void failDatabase(std::string message, std::string_view sql, bool inUse);
  void clearError() { FError.reset(); }

  std::string FDBName;
  std::string FPassword;
  std::string FHostname;
  std::string FUser;
  TAccessMode FAccessMode = TAccessMode::amExclusive;

 private:
  const Cell* cell(std::string_view name) const;
  const Cell* cellAt(int column) const;
  static double dateOf(const Cell& c);

  Result FResult;
  bool FOpen = false;
  long long FRow = 0;  // the current row
  bool FBof = true;
  bool FEof = true;
  std::unique_ptr<TQueryError> FError;
  bool FQuiet = false;
};

// The text of a date-time value "yyyy-mm-dd hh:nn:ss" (rounded to the second).
std::string queryDateText(double dateTime);
// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss" or with a fraction of seconds; false otherwise.
bool parseQueryDate(std::string_view text, double& dateTime);

}  // namespace vdn

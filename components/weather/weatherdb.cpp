/*
 * Implements the weather database engine: a process-wide login taken from a set value, from
 * environment variables or from defaults, and TMWIB, which attaches to one Firebird database and
 * reads a dataset's tables, each named by the dataset plus one letter. While active, TMWIB keeps
 * one attachment, one transaction and three prepared selects open, and every query runs on them.
 * Daily queries go through fillDaily and readYear, which unpack one year's blob at a time into
 * integer arrays; DailyDataQuery then scales them with the elements table that compression() reads
 * once. SummaryDataQuery unpacks one summary row and copies the part that overlaps the requested
 * dates. Database and dataset names are refused while active, so they must be set before
 * SetActive(true).
 */
#include "weatherdb.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "core/stdstrng.h"
#include "fbdatabase.h"
#include "packblock.h"

namespace vdn {

namespace {

// Dataset names become table names, which cannot be bound as parameters.
bool validDatasetName(const std::string& s) {
  // An empty name or one over 30 characters fails. The character test is ASCII only, so 'bom_1'
  // passes and 'bom-1' does not.
  if (s.empty() || s.size() > 30) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
  });
}

// Turns a stored 16-bit value back into a float by dividing by the element's scale: 253 with scale
// 10 gives 25.3. The two packed missing markers map to their MetMissing counterparts instead of
// being scaled.
float fromStored16(int16_t w, float scale) {
  if (w == PackedMissing) return MetMissing;
  if (w == PackedMissing2) return MetMissing2;
  return static_cast<float>(w) / scale;
}

// Keeps only the message text of a Firebird error, so callers of the engine catch EMWIBError
// rather than the database layer's type.
[[noreturn]] void rethrowDatabase(const FbError& e) { throw EMWIBError(e.what()); }

// Guards the login setting below; weatherDBLogin, setWeatherDBLogin and resetWeatherDBLogin all
// take it.
std::mutex loginMutex;
// A function-local static, so it is initialised on first use. Empty means no login has been set,
// and the environment is read instead.
std::optional<TWeatherDBLogin>& loginSetting() {
  static std::optional<TWeatherDBLogin> login;
  return login;
}

// An unset variable and an empty one both fall back to builtIn.
std::string fromEnvironment(const char* variable, const std::string& builtIn) {
  const char* v = std::getenv(variable);
  return v && *v ? std::string(v) : builtIn;
}

// Asks for the login on every attach, so a change made by setWeatherDBLogin or in the environment
// takes effect at the next OpenDatabase.
FbConnectParams loginFor(const std::string& database) {
  const TWeatherDBLogin login = weatherDBLogin();
  FbConnectParams p;
  p.database = database;
  p.user = login.user;
  p.password = login.password;
  return p;
}

}  // namespace

TWeatherDBLogin weatherDBLogin() {
  std::lock_guard<std::mutex> lock(loginMutex);
  // A set login replaces both values at once. Otherwise the user and the password are each taken
  // from their own variable or default, read anew on every call.
  if (loginSetting()) return *loginSetting();
  return TWeatherDBLogin{fromEnvironment(WeatherDBUserVariable, DefaultWeatherDBUser),
                         fromEnvironment(WeatherDBPasswordVariable, defaultDatabasePassword())};
}

void setWeatherDBLogin(const TWeatherDBLogin& login) {
  std::lock_guard<std::mutex> lock(loginMutex);
  loginSetting() = login;
}

void resetWeatherDBLogin() {
  std::lock_guard<std::mutex> lock(loginMutex);
  loginSetting().reset();
}

TMWIB::TMWIB() = default;

// Closing can raise from the database layer, and a destructor must not let that escape.
TMWIB::~TMWIB() {
  try {
    SetActive(false);
  } catch (...) {
  }
}

void TMWIB::SetActive(bool b) {
  // Returns when already in the requested state, so a repeated SetActive(true) does not reattach.
  if (b == FActive) return;
  if (b)
    OpenDatabase();
  else
    CloseDatabase();
}

void TMWIB::SetDatabaseName(const std::string& s) {
  if (FActive) throw EMWIBError("Operation not allowed while engine is active.");
  FDatabaseName = s;
}

void TMWIB::SetDatasetName(const std::string& s) {
  if (FActive) throw EMWIBError("Operation not allowed while engine is active.");
  if (!validDatasetName(s)) throw EMWIBError("Invalid dataset name: " + s);
  FDatasetName = s;
  // A new dataset means different tables, so the cached compression table is dropped and read
  // again on its next use.
  FCompressionRead = false;
  FCompressionTable.clear();
}

// The upper-cased dataset name plus one letter: 'd' daily, 's' summary, 'a' availability, 'e'
// elements, 'l' localities, as the queries below use them. 'BOMDB' with 'd' gives 'BOMDBD'.
std::string TMWIB::table(char letter) const { return asciiUpperCase(FDatasetName + letter); }

void TMWIB::OpenDatabase() {
  // Drops any earlier attachment first. Then it attaches, starts one read-committed no-wait
  // transaction (read-only unless FOpenForWrite) and prepares the three statements that the daily,
  // summary and availability queries reuse.
  CloseDatabase();
  try {
    FDatabase = FbAttachment::attach(loginFor(FDatabaseName));
    FbTransactionOptions opt = FbTransactionOptions::readCommittedNoWait();
    opt.readOnly = !FOpenForWrite;
    FTransaction = std::make_unique<FbTransaction>(*FDatabase, opt);
    FTransaction->start();
    FDailyDataSelectSQL =
        std::make_unique<FbStatement>(*FDatabase, *FTransaction,
                                      "SELECT DailyDataBlock FROM " + table('d') +
                                          " WHERE localityID=? AND elementID=? AND datayear=?");
    FSummaryDataSelectSQL = std::make_unique<FbStatement>(
        *FDatabase, *FTransaction,
        "SELECT TypeCode, StartDate, EndDate, DataBlock, CountsBlock FROM " + table('s') +
            " WHERE localityID=? AND elementID=? AND summaryCode=?");
    FAvailDataSelectSQL =
        std::make_unique<FbStatement>(*FDatabase, *FTransaction,
                                      "SELECT StartDate, EndDate, NValues FROM " + table('a') +
                                          " WHERE localityID=? AND elementID=?");
  } catch (const FbError& e) {
    // Releases whatever was made before the failure, so the engine stays inactive with no
    // half-open handles.
    CloseDatabase();
    rethrowDatabase(e);
  }
  // Set only once every statement has been prepared.
  FActive = true;
}

void TMWIB::CloseDatabase() {
  // Statements go before the transaction they use, and the transaction before the attachment. A
  // failing commit is ignored so that closing always finishes. The cached locality ids belong to
  // this database and are dropped with it.
  FDailyDataSelectSQL.reset();
  FSummaryDataSelectSQL.reset();
  FAvailDataSelectSQL.reset();
  if (FTransaction) {
    try {
      if (FTransaction->active()) FTransaction->commit();
    } catch (const FbError&) {
    }
    FTransaction.reset();
  }
  FDatabase.reset();
  locIds.clear();
  FActive = false;
}

void TMWIB::ensureReady() {
  if (!FActive) throw EMWIBError("Operation not allowed while engine is inactive.");
  // Runs before each query and restarts the shared transaction if it has been committed.
  if (!FTransaction->active()) FTransaction->start();
}

const TMWIB::Compression* TMWIB::compression(int32_t elID) {
  // Reads the whole elements table on the first call and keeps it until the dataset changes; each
  // lookup after that is a linear scan. Returns null for an element with no row, which callers
  // treat as compression code 0 and scale 1.
  if (!FCompressionRead) {
    ensureReady();
    try {
      FbStatement q(
          *FDatabase, *FTransaction,
          "SELECT elementId, CompressionDaily, CompressionSummary, SummaryMethod, Scale FROM " +
              table('e') + " ORDER BY elementID");
      q.execute();
      while (q.fetch())
        FCompressionTable.push_back(
            {static_cast<int16_t>(q.getInt(0)), static_cast<int16_t>(q.getInt(1)),
             static_cast<int16_t>(q.getInt(2)), static_cast<int16_t>(q.getInt(3)),
             static_cast<float>(q.getDouble(4))});
    } catch (const FbError&) {
      // FCompressionRead stays false, so the read is tried again on the next call.
      throw EMWIBError("Unable to read compression information from elements table!");
    }
    FCompressionRead = true;
  }
  for (const Compression& c : FCompressionTable)
    if (c.element == elID) return &c;
  return nullptr;
}

int TMWIB::readYear(int32_t locID, int32_t elID, int year, TXArray& dest, int32_t offset) {
  // Unpacks one calendar year of one element into dest from offset on. It returns the year's day
  // count, 365 or 366, so callers can move their position on by it.
  const int days = isLeap(static_cast<int16_t>(year)) ? 366 : 365;
  const Compression* c = compression(elID);
  const int code = c ? c->daily : 0;
  // The whole year must fit: offset 10 in a leap year needs a dest of at least 376 values.
  if (offset < 0 || offset + days > dest.ArraySize())
    throw EMWIBFailedExtract("RawInt:Failed extracting daily year data.");
  FbStatement& q = *FDailyDataSelectSQL;
  q.closeCursor();
  q.setInt(0, locID);
  q.setInt(1, elID);
  q.setInt(2, year);
  q.execute(*FTransaction);
  // A missing row or a null blob is not an error. The year is filled with 0 for daily compression
  // code 1 and with the packed missing marker for any other code.
  if (q.fetch() && !q.isNull(0)) {
    const std::vector<unsigned char> blob = q.getBlob(0);
    q.closeCursor();
    // The unpacker must give exactly one value per day of the year.
    if (UnpackBlock(blob.data(), blob.size(), dest, code, days, offset) != days)
      throw EMWIBFailedExtract("RawInt:Failed extracting daily year data.");
  } else {
    q.closeCursor();
    const int16_t fill = code == 1 ? 0 : PackedMissing;
    for (int i = 0; i < days; ++i) dest.SetInt(offset + i, fill);
  }
  return days;
}

void TMWIB::fillDaily(int32_t locID, int32_t elID, TPackedDate startDate, TPackedDate finishDate,
                      TXArray& dest) {
  // The first year passes through a 366-slot buffer, so that only its part from startDate is
  // copied. Whole middle years are unpacked straight into dest, and the last year passes through
  // the buffer again and is copied from its first day until dest is full. For 20 Dec 2001 to 10
  // Jan 2003 this gives 12 days, then 365, then the rest from 2003.
  ensureReady();
  const int y1 = packedYear(startDate), y2 = packedYear(finishDate);
  const int32_t size = dest.ArraySize();
  TXArray buffer(366, TDataType::intType);
  try {
    int32_t pos = 0;
    const int days1 = readYear(locID, elID, y1, buffer, 0);
    // Zero-based day indices within the first year. When both dates fall in the same year, the
    // copy stops at finishDate.
    const int from = packedDayOfYear(startDate, true) - 1;
    const int to = y1 == y2 ? packedDayOfYear(finishDate, true) - 1 : days1 - 1;
    for (int i = from; i <= to && pos < size; ++i) dest.SetInt(pos++, buffer.GetInt(i));
    for (int y = y1 + 1; y < y2; ++y) pos += readYear(locID, elID, y, dest, pos);
    if (y2 != y1) {
      readYear(locID, elID, y2, buffer, 0);
      // Only dest's size stops the last year's copy, so dest must be sized for exactly the range,
      // as DailyRawDataQuery sizes it.
      for (int i = 0; pos < size; ++i) dest.SetInt(pos++, buffer.GetInt(i));
    }
  } catch (const FbError& e) {
    rethrowDatabase(e);
  }
}

std::unique_ptr<TXArray> TMWIB::DailyRawDataQuery(int32_t locID, int32_t elID,
                                                  TPackedDate startDate, TPackedDate finishDate) {
  if (!FActive) throw EMWIBError("Operation not allowed while engine is inactive.");
  // The array is sized from the date range, and an empty or reversed range is rejected before the
  // database is touched.
  const int32_t size = TMetData::CalcTotalSize(startDate, finishDate, false);
  if (size <= 0) throw EMWIBError("Invalid date range for daily data");
  auto raw = std::make_unique<TXArray>(size, TDataType::intType);
  fillDaily(locID, elID, startDate, finishDate, *raw);
  return raw;
}

std::unique_ptr<TMetData> TMWIB::DailyDataQuery(int32_t locID, int32_t elID, TPackedDate startDate,
                                                TPackedDate finishDate) {
  auto raw = DailyRawDataQuery(locID, elID, startDate, finishDate);
  auto result = std::make_unique<TMetData>(startDate, finishDate, false);
  const Compression* c = compression(elID);
  // A zero or absent scale counts as 1, so the division below never divides by zero.
  const float scale = c && c->scale != 0 ? c->scale : 1.0f;
  const int32_t n = std::min(result->ArraySize(), raw->ArraySize());
  for (int32_t i = 0; i < n; ++i) result->SetValue(i, fromStored16(raw->GetInt(i), scale));
  return result;
}

std::unique_ptr<TMetData> TMWIB::SummaryDataQuery(int32_t locID, int32_t elID,
                                                  TPackedDate startDate, TPackedDate finishDate,
                                                  std::unique_ptr<TLongArray>& validCounts) {
  if (!FActive) throw EMWIBError("Operation not allowed while engine is inactive.");
  const bool hasYear = packedYear(startDate) != 0, hasMonth = packedMonth(startDate) != 0;
  // The start date's packed fields choose the summary kind: no year gives 0, a year without a
  // month gives 1, and a year with a month gives 2. The same code is the summaryCode selected.
  const int code = hasYear ? (hasMonth ? 2 : 1) : 0;
  auto result = std::make_unique<TMetData>(startDate, finishDate, code == 0);
  // The result starts all missing with zero counts, so every early return hands back that
  // unchanged.
  result->SetAllValues(MetMissing);
  const int32_t size = result->ArraySize();
  validCounts = std::make_unique<TLongArray>(size);
  for (int32_t i = 0; i < size; ++i) validCounts->SetLong(i, 0);
  ensureReady();
  const Compression* comp = compression(elID);
  const float scale = comp && comp->scale != 0 ? comp->scale : 1.0f;
  const int ccode = comp ? comp->summary : 0;
  try {
    FbStatement& q = *FSummaryDataSelectSQL;
    q.closeCursor();
    q.setInt(0, locID);
    q.setInt(1, elID);
    q.setInt(2, code);
    q.execute(*FTransaction);
    if (!q.fetch()) {
      q.closeCursor();
      return result;
    }
    const int typeCode = static_cast<int>(q.getInt(0));
    const TPackedDate rs = static_cast<TPackedDate>(q.getInt(1)),
                      re = static_cast<TPackedDate>(q.getInt(2));
    const std::vector<unsigned char> data = q.getBlob(3), counts = q.getBlob(4);
    q.closeCursor();
    // Code 0 rows always hold 379 values; other rows span their own stored start and end dates.
    // The 100000 bound limits the allocations below before anything is unpacked.
    const int32_t rowSize = code == 0 ? 379 : TMetData::CalcTotalSize(rs, re, false);
    if (rowSize <= 0 || rowSize > 100000)
      throw EMWIBFailedExtract("Failed extracting summary data.");
    // Bit 0 of the type code makes the values 32-bit and bit 1 the counts; otherwise each is
    // 16-bit.
    TXArray values(rowSize, typeCode & 1 ? TDataType::longIntType : TDataType::intType);
    TXArray valid(rowSize, typeCode & 2 ? TDataType::longIntType : TDataType::intType);
    if (UnpackBlock(data.data(), data.size(), values, ccode, rowSize, 0) != rowSize ||
        UnpackBlock(counts.data(), counts.size(), valid, ccode, rowSize, 0) != rowSize)
      throw EMWIBFailedExtract("Failed extracting summary data.");
    int32_t rowStart = 0, resStart = 0;
    // For code 0 the row index comes from the start date alone. It is 0 with no day and no month,
    // the month number with only a month, and the day of year plus 12 with a day, so a day of year
    // of 64 gives row 76.
    if (code == 0) {
      if (packedDay(startDate) == 0 && packedMonth(startDate) == 0)
        rowStart = 0;
      else if (packedDay(startDate) == 0)
        rowStart = packedMonth(startDate);
      else
        rowStart = packedDayOfYear(startDate, false) + 12;
    } else if (rs <= startDate) {
      rowStart = TMetData::CalcDateToIndex(startDate, rs, re, false);
    } else if (rs <= finishDate) {
      resStart = result->DateToIndex(rs);
    } else {
      return result;
    }
    if (rowStart < 0 || resStart < 0) return result;
    // Copies only where the row from rowStart overlaps the result from resStart.
    const int32_t n = std::min(rowSize - rowStart, size - resStart);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t r = rowStart + k, o = resStart + k;
      float x;
      if (typeCode & 1) {
        const int32_t v = values.GetLong(r);
        // 32-bit values test only the first missing marker, while 16-bit values go through
        // fromStored16.
        x = v == PackedMissing ? MetMissing : static_cast<float>(v) / scale;
      } else {
        x = fromStored16(values.GetInt(r), scale);
      }
      result->SetValue(o, x);
      validCounts->SetLong(o, typeCode & 2 ? valid.GetLong(r) : valid.GetInt(r));
    }
  } catch (const FbError& e) {
    rethrowDatabase(e);
  }
  return result;
}

bool TMWIB::GetLocalityIds(int32_t first, int32_t last, std::vector<int32_t>& values,
                           bool withDataOnly) {
  values.clear();
  ensureReady();
  std::string cond = " FROM " + table('l');
  std::vector<int32_t> params;
  bool where = false;
  // A bound of 0 means unbounded, and (0, 0) lists every locality. Equal bounds select one id;
  // otherwise each nonzero bound adds its own comparison.
  if (first != 0 || last != 0) {
    where = true;
    if (first == last) {
      cond += " WHERE localityID = ?";
      params.push_back(first);
    } else {
      cond += " WHERE ";
      if (first != 0) {
        cond += "localityID >= ?";
        params.push_back(first);
      }
      if (last != 0) {
        if (first != 0) cond += " and ";
        cond += "localityID <= ?";
        params.push_back(last);
      }
    }
  }
  // withDataOnly keeps only localities that appear in the daily table.
  if (withDataOnly)
    cond += std::string(where ? " and" : " WHERE") + " localityID IN (SELECT localityID FROM " +
            table('d') + ")";
  try {
    // Ids come back ascending, and HasLocId's binary search relies on that. The method returns
    // true whenever no database error is raised, even when nothing matched.
    FbStatement q(*FDatabase, *FTransaction, "SELECT localityId" + cond + " ORDER BY localityId");
    for (size_t i = 0; i < params.size(); ++i) q.setInt(static_cast<int>(i), params[i]);
    q.execute();
    while (q.fetch()) values.push_back(static_cast<int32_t>(q.getInt(0)));
  } catch (const FbError& e) {
    rethrowDatabase(e);
  }
  return true;
}

bool TMWIB::GetLocalityInfo(int32_t locId, std::string& name, double& lat, double& lon,
                            double& elev) {
  int32_t source = 0;
  return GetLocalityInfo(locId, name, lat, lon, elev, source);
}

bool TMWIB::GetLocalityInfo(int32_t locId, std::string& name, double& lat, double& lon,
                            double& elev, int32_t& source) {
  // The outputs are cleared first, so they read empty and zero when the locality is absent and
  // false is returned.
  name.clear();
  lat = lon = elev = 0;
  source = 0;
  ensureReady();
  try {
    FbStatement q(*FDatabase, *FTransaction,
                  "SELECT name, latitude, longitude, elevation, source FROM " + table('l') +
                      " WHERE localityID=?");
    q.setInt(0, locId);
    q.execute();
    if (!q.fetch()) return false;
    name = q.getString(0);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    lat = q.getDouble(1);
    lon = q.getDouble(2);
    elev = q.getDouble(3);
    source = static_cast<int32_t>(q.getInt(4));
  } catch (const FbError& e) {
    rethrowDatabase(e);
  }
  return true;
}

bool TMWIB::GetAvailablePeriod(int32_t locId, int32_t elId, TPackedDate& startDate,
                               TPackedDate& endDate) {
  startDate = endDate = 0;
  ensureReady();
  try {
    FbStatement& q = *FAvailDataSelectSQL;
    q.closeCursor();
    q.setInt(0, locId);
    q.setInt(1, elId);
    q.execute(*FTransaction);
    // Uses the prepared availability statement. If the table holds several rows for the pair, only
    // the first one fetched is used.
    const bool found = q.fetch();
    if (found) {
      startDate = static_cast<TPackedDate>(q.getInt(0));
      endDate = static_cast<TPackedDate>(q.getInt(1));
    }
    q.closeCursor();
    return found;
  } catch (const FbError& e) {
    rethrowDatabase(e);
  }
}

bool TMWIB::GetAvailabilityInfo(int32_t locId, const std::vector<int16_t>& elements,
                                std::vector<int32_t>& availableIds, TPackedDate& startDate,
                                TPackedDate& endDate) {
  availableIds.clear();
  startDate = endDate = 0;
  ensureReady();
  // Both queries share this condition and this order of parameters: the locality first, then each
  // requested element. An empty element list means every element of the locality.
  std::string cond = " FROM " + table('a') + " WHERE localityID=?";
  if (!elements.empty()) {
    cond += " AND elementID IN (";
    for (size_t i = 0; i < elements.size(); ++i) cond += i ? ", ?" : "?";
    cond += ")";
  }
  auto bind = [&](FbStatement& q) {
    q.setInt(0, locId);
    for (size_t i = 0; i < elements.size(); ++i) q.setInt(static_cast<int>(i + 1), elements[i]);
  };
  try {
    FbStatement ids(*FDatabase, *FTransaction, "SELECT elementid" + cond + " ORDER BY elementid");
    bind(ids);
    ids.execute();
    while (ids.fetch()) availableIds.push_back(static_cast<int32_t>(ids.getInt(0)));
    // The date range, the least start and the greatest end over the matched rows, is queried only
    // when at least one element is available.
    if (availableIds.empty()) return false;
    FbStatement range(*FDatabase, *FTransaction, "SELECT MIN(startdate), MAX(enddate)" + cond);
    bind(range);
    range.execute();
    if (range.fetch()) {
      startDate = static_cast<TPackedDate>(range.getInt(0));
      endDate = static_cast<TPackedDate>(range.getInt(1));
    }
  } catch (const FbError& e) {
    rethrowDatabase(e);
  }
  return true;
}

bool TMWIB::HasLocId(int32_t locId, bool useCache) {
  // An inactive engine answers false rather than raising. Without the cache a single-id query is
  // made; with it, all ids are loaded once (CloseDatabase clears them) and searched by bisection.
  if (!FActive) return false;
  if (!useCache) {
    std::vector<int32_t> v;
    return GetLocalityIds(locId, locId, v, false) &&
           std::find(v.begin(), v.end(), locId) != v.end();
  }
  // A database with no localities leaves the cache empty, so it is loaded again on every call.
  if (locIds.empty()) GetLocalityIds(0, 0, locIds, false);
  return std::binary_search(locIds.begin(), locIds.end(), locId);
}

bool TMWIB::GetDatasetNames(const std::string& aDatabaseName, std::vector<std::string>& datasets) {
  datasets.clear();
  std::vector<std::string> names;
  try {
    // Attaches on its own, apart from any open engine, so it needs no active instance. Any
    // database error gives false.
    auto db = FbAttachment::attach(loginFor(aDatabaseName));
    FbTransaction tr(*db, FbTransactionOptions::readCommittedNoWait());
    tr.start();
    FbStatement q(
        *db, tr,
        "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    q.execute();
    while (q.fetch()) {
      std::string n = q.getString(0);
      while (!n.empty() && n.back() == ' ') n.pop_back();
      names.push_back(asciiUpperCase(n));
    }
    q.closeCursor();
    tr.commit();
  } catch (const FbError&) {
    return false;
  }
  std::sort(names.begin(), names.end());
  // A dataset is reported when a name ending in 'A' has siblings with the same stem ending in D,
  // E, L and S. The siblings found are removed, and the 'A' name is removed on every pass, so the
  // list shrinks each time round. BOMDBA, BOMDBD, BOMDBE, BOMDBL and BOMDBS together give BOMDB.
  while (!names.empty()) {
    const std::string first = names.front();
    if (first.size() > 1 && first.back() == 'A') {
      const std::string n = first.substr(0, first.size() - 1);
      bool all = true;
      for (char c : {'D', 'E', 'L', 'S'}) {
        auto it = std::find(names.begin(), names.end(), n + c);
        if (it == names.end())
          all = false;
        else
          names.erase(it);
      }
      if (all) datasets.push_back(n);
    }
    names.erase(std::find(names.begin(), names.end(), first));
  }
  return true;
}

bool isWeatherDatabase(const std::string& fileName) {
  std::error_code ec;
  // A missing path or one that is not a regular file is never a database. Once four bytes are
  // read, the answer rests on them alone; the extension decides only when the read fails, as with
  // a file under four bytes.
  if (!std::filesystem::is_regular_file(fileName, ec)) return false;
  std::ifstream f(fileName, std::ios::binary);
  unsigned char b[4] = {};
  // A header page: type 1, then the page checksum 12345, which Firebird 3 and later leave 0.
  if (f && f.read(reinterpret_cast<char*>(b), 4))
    return b[0] == 0x01 && b[1] == 0x00 &&
           ((b[2] == 0x39 && b[3] == 0x30) || (b[2] == 0 && b[3] == 0));
  const std::string ext = asciiUpperCase(std::filesystem::path(fileName).extension().string());
  return ext == ".GDB" || ext == ".FDB";
}

}  // namespace vdn

/*
 * Drives one outputs database through a run, over a TcwDataModule it owns. Construction checks the
 * run ID, opens or creates the database, writes the Simulation and SimRun rows and reads the
 * highest attribute ID, in that order. Later calls hand out attribute IDs and record the run's
 * dates. Statements go through safeRunSQL or safeExecSQL, which do nothing once dbReady is false.
 * fail() clears dbReady and keeps only the first error, with the password masked.
 */
#include "outproducer.h"

#include <unistd.h>

#include <ctime>

namespace vdn {

namespace {

std::string programPath() {
  char buf[4096];
  // readlink adds no terminator, so the text is cut to the returned length. A failure gives an
  // empty path.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

double localNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return encodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec);
}

void checkRunId(int runId) {
  if (runId < kMinDbId || runId > kMaxDbId)
    throw OutDbError("Run ID out of range: " + std::to_string(runId));
}

}  // namespace

// The comma expression checks the run ID before makeDataModule runs, so a bad ID raises before any
// module is built.
TDBProducer::TDBProducer(std::string_view kind, const std::string& dbName, const ProducerRun& run,
                         const DbConnectInfo& connect)
    : TDBProducer((checkRunId(run.runId), makeDataModule(kind, dbName, connect)), run, connect) {}

TDBProducer::TDBProducer(std::unique_ptr<TcwDataModule> module, const ProducerRun& run,
                         const DbConnectInfo& connect)
    : FSimName(run.simName),
      FSimTactical(run.tactical),
      FSimRunID(run.runId),
      FSimRunDescr(run.runDescr),
      FCwsNam(run.simFileName),
      FPassword(connect.password),
      dm(std::move(module)) {
  // Repeated here for callers that pass their own module.
  checkRunId(FSimRunID);
  if (!dm) throw OutDbError("No database module");
  FDBName = dm->dbName();
  open();
  writeSimulationRows();
  FNextAttrID = lastAttributeID() + 1;
}

TDBProducer::~TDBProducer() {
  if (dm) dm->Close();
}

void TDBProducer::fail() {
  dbReady = false;
  if (!FError.empty()) return;  // the first failure is the one that explains the rest
  FError = dm->lastError();
  if (FError.empty()) FError = "database error";
  // An empty password is skipped because find of an empty string matches at every position, and
  // the loop would never end.
  if (!FPassword.empty())
    for (std::size_t p; (p = FError.find(FPassword)) != std::string::npos;)
      FError.replace(p, FPassword.size(), "***");
}

void TDBProducer::open() {
  if (!dm->isRemote()) {
    // Run 1 starts a new database; a later run joins the existing one and replaces only
    // its own earlier rows.
    if (FSimRunID == 1 || !dm->databaseExists())
      dbReady = dm->CreateTables();
    else
      dbReady = dm->OpenDatabase() && dm->ClearRunID(FSimRunID);
  } else if (dm->OpenDatabase()) {
    dbReady = dm->ClearRunID(FSimRunID);
  } else {
    dbReady = dm->CreateTables();
  }
  if (dbReady) return;
  if (dm->notOutputsDatabase()) throw OutDbError("not an outputs database");
  if (dm->inUse()) throw OutDbError("in use by another program");
  fail();
  // A database that is there but cannot be used is not said to be missing.
  const bool there = !dm->isRemote() && dm->databaseExists();
  throw OutDbError((there ? "db cannot be used: " : "db doesn't exist: ") + FDBName + " (" +
                   FError + ")");
}

bool TDBProducer::safeRunSQL(std::string_view sql, std::span<const DbParam> params) {
  if (!dbReady) return false;
  try {
    // A query that returns false without throwing leaves the producer ready. Unlike safeExecSQL,
    // only an exception counts as a failure here.
    return dm->RunSQL(sql, params);
  } catch (const std::exception&) {
    fail();
    return false;
  }
}

bool TDBProducer::safeExecSQL(std::string_view sql, std::span<const DbParam> params) {
  if (!dbReady) return false;
  bool ok = false;
  try {
    ok = dm->ExecSQL(sql, params);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) fail();
  return ok;
}

void TDBProducer::writeSimulationRows() {
  bool exists = false;
  // Run 1 skips the lookup and always inserts.
  if (FSimRunID != 1) {
    const DbParam q[] = {FSimName};
    // Counted, not read back: an empty simulation name is a name too.
    if (safeRunSQL("SELECT count(*) AS n FROM Simulation WHERE sim_name = ?", q)) {
      try {
        exists = dm->QueryFieldByNameAsInteger("n") > 0;
      } catch (const std::exception&) {
        exists = false;
      }
      dm->CloseQuery();
    }
  }
  const std::int64_t tactical = dm->BoolValue(FSimTactical);
  if (exists) {
    const DbParam p[] = {DbDate{localNow()}, tactical, FSimName};
    safeExecSQL("UPDATE Simulation SET execute_date = ?, tactical = ? WHERE sim_name = ?", p);
  } else {
    const DbParam p[] = {FSimName, FCwsNam, programPath(), DbDate{localNow()}, tactical};
    safeExecSQL(
        "INSERT INTO Simulation (sim_name, sim_file, appl_exe_name, execute_date, tactical) "
        "VALUES (?, ?, ?, ?, ?)",
        p);
  }
  const DbParam r[] = {std::int64_t{FSimRunID}, FSimRunDescr, FSimName};
  // Always inserted, since open has already cleared this run's earlier rows.
  safeExecSQL("INSERT INTO SimRun (run_id, run_descr, sim_name) VALUES (?, ?, ?)", r);
}

int TDBProducer::lastAttributeID() {
  std::int64_t last = 0;
  if (safeRunSQL("SELECT Max(attr_id) AS lastid FROM Attribute", {})) {
    try {
      // An empty table or a value that cannot be read counts as 0, so new IDs then start at 1.
      last = dm->QueryFieldByNameAsInteger("lastid");
    } catch (const std::exception&) {
      last = 0;
    }
    dm->CloseQuery();
  }
  return static_cast<int>(last);
}

int TDBProducer::setAttributeInfo(const std::string& alias, const std::string& name,
                                  const std::string& aggreg, int parentID, int index, int attrType,
                                  int decPlaces, const std::string& units) {
  std::int64_t id = 0;
  const DbParam q[] = {name};
  if (safeRunSQL("SELECT attr_id FROM Attribute WHERE attr_name = ?", q)) {
    try {
      id = dm->QueryFieldByNameAsInteger("attr_id");
    } catch (const std::exception&) {
      id = 0;
    }
    dm->CloseQuery();
  }
  // A stored ID of 0 is taken as not found, and a new row is added.
  if (id != 0) return static_cast<int>(id);
  if (FNextAttrID > kMaxDbId)
    throw OutDbError("Too many output attributes: attribute IDs end at " +
                     std::to_string(kMaxDbId));
  AttributeRow row;
  row.attrId = FNextAttrID;
  row.parentId = parentID;
  row.index = index;
  row.attrType = attrType;
  row.decPlaces = decPlaces;
  row.name = name;
  row.alias = alias;
  row.aggreg = aggreg;
  row.units = units;
  bool ok = false;
  try {
    ok = dm->AddAttribute(row);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) fail();
  // The ID is used up even when the insert fails. For example, with 5 as the highest stored ID,
  // the first new name gets 6.
  return FNextAttrID++;
}

void TDBProducer::SaveSimRunDates(double startDate, double endDate) {
  // Run 0 records no dates.
  if (FSimRunID == 0) return;
  bool exists = false;
  const DbParam q[] = {std::int64_t{FSimRunID}};
  if (safeRunSQL("SELECT run_id FROM SimRun WHERE run_id = ?", q)) {
    try {
      exists = dm->QueryFieldByNameAsInteger("run_id") != 0;
    } catch (const std::exception&) {
      exists = false;
    }
    dm->CloseQuery();
  }
  if (!exists) return;
  const DbParam p[] = {DbDate{startDate}, DbDate{endDate}, std::int64_t{FSimRunID}};
  safeExecSQL("UPDATE SimRun SET start_date = ?, end_date = ? WHERE run_id = ?", p);
}

bool TDBProducer::close() {
  // Also returns false after any earlier failure, because nothing after open sets dbReady again.
  if (!dm->Close()) fail();
  return dbReady;
}

}  // namespace vdn

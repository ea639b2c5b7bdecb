#include "outproducer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "accessdb.h"
#include "outtestutil.h"

namespace vdn {
namespace {

using testutil::NamedRecord;
using testutil::NamedValue;
using testutil::readRun;
using testutil::rows;
using testutil::TempDir;

struct RunPlan {
  int runId = 1;
  float rainBase = 0;
  int days = 3;
  std::string descr = "run";
  bool tactical = false;
};

ProducerRun producerRun(const RunPlan& p) {
  ProducerRun r;
  r.simName = "Trial farm";
  r.simFileName = "trial.vdn";
  r.runId = p.runId;
  r.runDescr = p.descr;
  r.tactical = p.tactical;
  return r;
}

// The records a plan writes, built by hand: day i (0-based) holds rain base + i + 0.5 (a sum of
// two values), the day number, oats or wheat, grazed on the second day only, and an array of
// two elements whose second element is missing on the third day.
std::vector<NamedRecord> expectedRecords(const RunPlan& p) {
  std::vector<NamedRecord> out;
  for (int i = 0; i < p.days; ++i) {
    NamedRecord r;
    r.time = "2001-01-0" + std::to_string(i + 1) + " 00:00:00";
    r.values.emplace("rain", p.rainBase + i + 0.5f);
    r.values.emplace("day", static_cast<float>(i + 1));
    r.values.emplace("crop", std::string(i % 2 ? "wheat" : "oats"));
    r.values.emplace("grazed", i == 1 ? -1.0f : 0.0f);
    r.values.emplace("L[1]", 0.25f * i);
    if (i != 2) r.values.emplace("L[2]", 1.0f + i);
    out.push_back(r);
  }
  return out;
}

struct Columns {
  OutputColumns cols;
  std::vector<int> ids;
};

Columns registerOutputs(TDBProducer& prod) {
  Columns c;
  c.ids.push_back(prod.setAttributeInfo("rain", "weather.rain", "sum", -1, -1, btyDouble, 1, "mm"));
  c.ids.push_back(prod.setAttributeInfo("day", "clock.day", "none", -1, -1, btyInt4, 0, "-"));
  c.ids.push_back(prod.setAttributeInfo("crop", "paddock.crop", "none", -1, -1, btyString, 0, "-"));
  c.ids.push_back(prod.setAttributeInfo("grazed", "stock.grazed", "max", -1, -1, btyBool, 0, "-"));
  const int lai =
      prod.setAttributeInfo("L", "paddock.lai", "none", -1, -1, kAttrTypeArray, 2, "m^2/m^2");
  c.ids.push_back(
      prod.setAttributeInfo("L[1]", "paddock.lai[1]", "none", lai, 1, btyDouble, 2, "m^2/m^2"));
  c.ids.push_back(
      prod.setAttributeInfo("L[2]", "paddock.lai[2]", "none", lai, 2, btyDouble, 2, "m^2/m^2"));
  c.cols.push_back(std::make_unique<TOutputScalar>(btyDouble, aggSum, 1, "mm", "rain"));
  c.cols.push_back(std::make_unique<TOutputScalar>(btyInt4, aggNone, 0, "-", "day"));
  c.cols.push_back(std::make_unique<TOutputScalar>(btyString, aggNone, 0, "-", "crop"));
  c.cols.push_back(std::make_unique<TOutputScalar>(btyBool, aggMax, 0, "-", "grazed"));
  c.cols.push_back(std::make_unique<TOutputScalar>(btyDouble, aggNone, 2, "m^2/m^2", "L[1]"));
  c.cols.push_back(std::make_unique<TOutputScalar>(btyDouble, aggNone, 2, "m^2/m^2", "L[2]"));
  return c;
}

// Folds day i of a plan into the columns.
void fillDay(Columns& c, const RunPlan& p, int i) {
  c.cols[0]->updateReal(p.rainBase + i);
  c.cols[0]->updateReal(0.5);
  c.cols[1]->updateInteger(i + 1);
  c.cols[2]->updateText(i % 2 ? "wheat" : "oats");
  c.cols[3]->updateInteger(0);
  c.cols[3]->updateInteger(i == 1);
  c.cols[4]->updateReal(0.25 * i);
  if (i != 2) c.cols[5]->updateReal(1.0 + i);
}

void writeDays(TDBProducer& prod, Columns& c, const RunPlan& p, int from, int to) {
  for (int i = from; i < to; ++i) {
    fillDay(c, p, i);
    prod.writeValues(c.ids, c.cols, encodeDateTime(2001, 1, 1 + i));
  }
}

void writeRun(const std::string& db, const RunPlan& p) {
  TDBProducer prod("MS Access", db, producerRun(p), {});
  ASSERT_TRUE(prod.ready()) << prod.lastError();
  Columns c = registerOutputs(prod);
  writeDays(prod, c, p, 0, p.days);
  prod.SaveSimRunDates(encodeDateTime(2001, 1, 1), encodeDateTime(2001, 1, p.days));
  EXPECT_TRUE(prod.close()) << prod.lastError();
}

std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Read back row for row in the scenario both kinds share; here what only this kind has.
TEST(OutputsDatabase, ARunMakesAnSQLiteOutputsDatabase) {
  TempDir dir;
  const std::string db = dir.file("out.db");
  writeRun(db, RunPlan{});
  EXPECT_EQ(classifyOutputsFile(db), OutputsFileState::OutputsDatabase);
  const auto sim = rows(db, "SELECT execute_date FROM Simulation");
  ASSERT_EQ(sim.size(), 1u);
  EXPECT_NO_THROW(dateFromString(sim[0][0]));
  EXPECT_EQ(rows(db, "PRAGMA integrity_check")[0][0], "ok");
}

TEST(OutputsDatabase, ReusingARunIdClearsOnlyThatRun) {
  TempDir dir;
  const std::string db = dir.file("out.db");
  for (int id : {1, 2, 3}) {
    RunPlan p;
    p.runId = id;
    p.rainBase = 10.0f * id;
    writeRun(db, p);
  }
  const auto one = readRun(db, 1);
  const auto three = readRun(db, 3);

  RunPlan again;
  again.runId = 2;
  again.rainBase = 100;
  again.days = 2;
  again.descr = "again";
  {
    TDBProducer prod("MS Access", db, producerRun(again), {});
    Columns c = registerOutputs(prod);
    EXPECT_EQ(c.ids, (std::vector<int>{1, 2, 3, 4, 6, 7}));
    // An attribute first met in the rerun continues after the highest ID.
    EXPECT_EQ(prod.setAttributeInfo("new", "stock.new", "none", -1, -1, btyInt2, 0, "-"), 8);
    writeDays(prod, c, again, 0, again.days);
    prod.SaveSimRunDates(encodeDateTime(2001, 1, 1), encodeDateTime(2001, 1, 2));
    EXPECT_TRUE(prod.close());
  }
  EXPECT_EQ(readRun(db, 1), one);
  EXPECT_EQ(readRun(db, 3), three);
  EXPECT_EQ(readRun(db, 2), expectedRecords(again));
  EXPECT_EQ(rows(db, "SELECT run_descr FROM SimRun WHERE run_id = 2")[0][0], "again");
  EXPECT_EQ(rows(db, "SELECT count(*) FROM SimRun")[0][0], "3");
}

TEST(OutputsDatabase, RunOneStartsANewDatabase) {
  TempDir dir;
  const std::string db = dir.file("out.db");
  const mode_t mask = ::umask(027);
  writeRun(db, RunPlan{});
  ::umask(mask);
  namespace fs = std::filesystem;
  // A new database gets the mode of a new file; a replaced one keeps the mode it had.
  EXPECT_EQ(fs::status(db).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  RunPlan two;
  two.runId = 2;
  writeRun(db, two);
  fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  RunPlan fresh;
  fresh.rainBase = 5;
  fresh.days = 1;
  writeRun(db, fresh);
  EXPECT_EQ(readRun(db, 1), expectedRecords(fresh));
  EXPECT_TRUE(readRun(db, 2).empty());
  EXPECT_EQ(rows(db, "SELECT count(*) FROM SimRun")[0][0], "1");
  EXPECT_EQ(fs::status(db).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  // Nothing is left beside the database.
  int others = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    others += e.path().filename() != "out.db";
  EXPECT_EQ(others, 0);
}

TEST(OutputsDatabase, RefusesFilesThatAreNotOutputsDatabases) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"text file", [](const std::string& f) { testutil::writeFile(f, "rain,day\n1.5,1\n"); }},
      {"empty file", [](const std::string& f) { testutil::writeFile(f, ""); }},
      {"other database",
       [](const std::string& f) {
         auto db = testutil::openPlain(f);
         testutil::exec(db.get(),
                        "CREATE TABLE paddocks (name TEXT); "
                        "INSERT INTO paddocks VALUES ('north')");
       }},
      {"three of the four tables",
       [](const std::string& f) {
         auto db = testutil::openPlain(f);
         testutil::exec(db.get(),
                        "CREATE TABLE Simulation (a); CREATE TABLE SimRun (a); "
                        "CREATE TABLE Attribute (a)");
       }},
      {"sqlite header, damaged body",
       [](const std::string& f) {
         testutil::writeFile(f, std::string("SQLite format 3\0", 16) + std::string(200, 'x'));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (int runId : {1, 2}) {
      const std::string name = dir.file("file" + std::to_string(n++));
      c.make(name);
      const std::string before = testutil::readFile(name);
      RunPlan p;
      p.runId = runId;
      EXPECT_EQ(messageOf([&] { TDBProducer prod("MS Access", name, producerRun(p), {}); }),
                "not an outputs database")
          << c.what << " run " << runId;
      EXPECT_EQ(testutil::readFile(name), before) << c.what;
    }
  }
  const std::string folder = dir.file("folder");
  std::filesystem::create_directory(folder);
  EXPECT_EQ(messageOf([&] { TDBProducer prod("MS Access", folder, producerRun({}), {}); }),
            "not an outputs database");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(OutputsDatabase, FailedInsertKeepsTheRowsBeforeIt) {
  TempDir dir;
  const std::string db = dir.file("out.db");
  writeRun(db, RunPlan{});
  const auto one = readRun(db, 1);
  {
    // A fault in the database itself: the sixth value row of a run is refused.
    auto c = testutil::openPlain(db);
    testutil::exec(c.get(),
                   "CREATE TRIGGER quota BEFORE INSERT ON AttrValues WHEN (SELECT count(*) "
                   "FROM AttrValues WHERE run_id = NEW.run_id) >= 5 BEGIN SELECT "
                   "RAISE(ABORT, 'disk quota reached'); END");
  }
  RunPlan two;
  two.runId = 2;
  two.days = 8;
  {
    TDBProducer prod(std::make_unique<TADODataModule>(db, 2), producerRun(two));
    ASSERT_TRUE(prod.ready());
    Columns c = registerOutputs(prod);
    writeDays(prod, c, two, 0, 5);
    EXPECT_TRUE(prod.ready()) << prod.lastError();
    writeDays(prod, c, two, 5, 6);
    EXPECT_FALSE(prod.ready());
    EXPECT_EQ(prod.lastError(), "disk quota reached");
    writeDays(prod, c, two, 6, 8);
    EXPECT_EQ(prod.lastError(), "disk quota reached");  // the first failure is kept
    EXPECT_FALSE(prod.close());
  }
  auto want = expectedRecords(two);
  want.resize(5);
  // Days 1 to 5 hold the day numbers written; the array rule leaves day 3 without L[2].
  EXPECT_EQ(readRun(db, 2), want);
  EXPECT_EQ(readRun(db, 1), one);
  EXPECT_EQ(rows(db, "PRAGMA integrity_check")[0][0], "ok");
}

// Runs work in a child process whose files may not grow past limit bytes (a full disk) and
// gives back the text work returned; empty when the child did not end normally.
std::string underFileSizeLimit(off_t limit, const std::function<std::string()>& work,
                               const std::string& report) {
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    std::string result;
    try {
      result = work();
    } catch (const std::exception& e) {
      result = std::string("exception\n") + e.what();
    }
    testutil::writeFile(report, result);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? testutil::readFile(report) : std::string();
}

TEST(OutputsDatabase, FullDiskKeepsTheCommittedRows) {
  TempDir dir;
  const std::string db = dir.file("out.db");
  const std::string report = dir.file("written");
  writeRun(db, RunPlan{});
  const auto one = readRun(db, 1);
  const off_t limit = std::filesystem::file_size(db) + 48 * 1024;

  // The child writes until the file-size limit stops it and reports how far it got.
  const std::string result = underFileSizeLimit(
      limit,
      [&] {
        int written = 0;
        std::string why;
        try {
          RunPlan two;
          two.runId = 2;
          TDBProducer prod(std::make_unique<TADODataModule>(db, 50), producerRun(two));
          Columns c = registerOutputs(prod);
          for (int i = 0; i < 100000 && prod.ready(); ++i) {
            fillDay(c, two, 0);
            prod.writeValues(c.ids, c.cols, encodeDateTime(2001, 1, 1));
            if (prod.ready()) ++written;
          }
          prod.close();
          why = prod.lastError();
        } catch (const std::exception& e) {
          why = e.what();
        }
        return std::to_string(written) + "\n" + why;
      },
      report);
  ASSERT_FALSE(result.empty());
  std::istringstream in(result);
  int written = 0;
  std::string why;
  in >> written;
  std::getline(in >> std::ws, why);
  ASSERT_GT(written, 50) << why;
  EXPECT_FALSE(why.empty());
  EXPECT_LT(written, 100000);

  EXPECT_EQ(rows(db, "PRAGMA integrity_check")[0][0], "ok");
  EXPECT_EQ(readRun(db, 1), one);
  const int kept = std::stoi(rows(db, "SELECT count(*) FROM AttrValues WHERE run_id = 2")[0][0]);
  // Everything up to the last commit before the fault is there, and nothing more than written.
  EXPECT_GE(kept, written / 50 * 50);
  EXPECT_LE(kept, written);
  for (const auto& r : readRun(db, 2)) EXPECT_EQ(r, expectedRecords(RunPlan{})[0]);
}

// Rows that stay in one transaction until the end of the run meet a full disk: the run's last
// writes fail, and so does the close, whatever else the run does before it.
TEST(OutputsDatabase, AFullDiskUnderOneLongTransactionFailsTheClose) {
  TempDir dir;
  const std::string db = dir.file("out.db");
  const std::string report = dir.file("written");
  writeRun(db, RunPlan{});
  const off_t limit = std::filesystem::file_size(db) + 64 * 1024;
  const std::string result = underFileSizeLimit(
      limit,
      [&] {
        RunPlan two;
        two.runId = 2;
        TDBProducer prod(std::make_unique<TADODataModule>(db, 1000000000), producerRun(two));
        Columns c = registerOutputs(prod);
        for (int i = 0; i < 20000; ++i) {
          fillDay(c, two, 0);
          prod.writeValues(c.ids, c.cols, encodeDateTime(2001, 1, 1));
        }
        // As the reporter ends a run: the run's dates first, then the close.
        prod.SaveSimRunDates(encodeDateTime(2001, 1, 1), encodeDateTime(2001, 1, 1));
        return (prod.close() ? "closed\n" : "failed\n") + prod.lastError();
      },
      report);
  ASSERT_FALSE(result.empty());
  std::istringstream in(result);
  std::string closed, why;
  std::getline(in, closed);
  std::getline(in, why);
  EXPECT_EQ(closed, "failed") << why;
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(rows(db, "PRAGMA integrity_check")[0][0], "ok");
  // Nothing of the run's rows went in, and run 1 is as it was.
  EXPECT_EQ(rows(db, "SELECT count(*) FROM AttrValues WHERE run_id = 2")[0][0], "0");
  EXPECT_EQ(readRun(db, 1), expectedRecords(RunPlan{}));
}

TEST(OutputsDatabase, CrashMidRunKeepsCommittedRowsAndTheFileStaysUsable) {
  TempDir dir;
  const std::string db = dir.file("out.db");
  writeRun(db, RunPlan{});
  const auto one = readRun(db, 1);
  RunPlan two;
  two.runId = 2;
  two.days = 9;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The process dies in the middle of its second batch of rows, without closing.
    TDBProducer prod(std::make_unique<TADODataModule>(db, 4), producerRun(two));
    Columns c = registerOutputs(prod);
    writeDays(prod, c, two, 0, 6);
    ::_exit(prod.ready() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The next run rolls the broken transaction back and joins the database.
  RunPlan three;
  three.runId = 3;
  writeRun(db, three);
  EXPECT_EQ(readRun(db, 1), one);
  auto want = expectedRecords(two);
  want.resize(4);  // the first batch was committed
  EXPECT_EQ(readRun(db, 2), want);
  EXPECT_EQ(readRun(db, 3), expectedRecords(three));
  EXPECT_EQ(rows(db, "PRAGMA integrity_check")[0][0], "ok");
}

// A server database that refuses the login, echoing the connection's password back.
class RefusingServer : public TcwDataModule {
 public:
  RefusingServer(const std::string& name, const DbConnectInfo& c)
      : TcwDataModule(name), connect(c) {}
  bool isRemote() const override { return true; }
  bool databaseExists() const override { return false; }
  bool OpenDatabase() override { return refuse(); }
  bool CreateTables() override { return refuse(); }
  bool RunSQL(std::string_view, std::span<const DbParam>) override { return refuse(); }
  bool ExecSQL(std::string_view, std::span<const DbParam>) override { return refuse(); }
  std::string QueryFieldByNameAsString(std::string_view) override { return {}; }
  std::int64_t QueryFieldByNameAsInteger(std::string_view) override { return 0; }
  double QueryFieldByNameAsFloat(std::string_view) override { return 0; }
  void CloseQuery() override {}
  bool AddAttributeValue(const std::vector<int>&, int, OutputColumns&, double) override {
    return refuse();
  }
  std::int64_t BoolValue(bool b) const override { return b ? 1 : 0; }

 private:
  bool refuse() {
    setError("login refused: user " + connect.user + " password " + connect.password);
    return false;
  }
  DbConnectInfo connect;
};

TEST(OutputsDatabase, PasswordsStayOutOfMessages) {
  registerDataModuleKind("Refusing", [](const std::string& name, const DbConnectInfo& c) {
    return std::make_unique<RefusingServer>(name, c);
  });
  const std::string m = messageOf([] {
    TDBProducer prod("Refusing", "farm.gdb", producerRun({}),
                     DbConnectInfo{"dbserver", "SYSDBA", kDefaultDbPassword});
  });
  EXPECT_EQ(m, "db doesn't exist: farm.gdb (login refused: user SYSDBA password ***)");
}

// Makes a file unwritable for the test's life: read-only mode, or for root (whom modes do not
// bind) the immutable flag.
class Unwritable {
 public:
  explicit Unwritable(const std::string& file) : file_(file) {
    if (::geteuid() != 0) {
      std::filesystem::permissions(file, std::filesystem::perms::owner_read);
      ok_ = true;
      return;
    }
    const int fd = ::open(file.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      ok_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
  }
  ~Unwritable() {
    if (::geteuid() != 0 || !ok_) return;
    const int fd = ::open(file_.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
  }
  bool ok() const { return ok_; }

 private:
  std::string file_;
  bool ok_ = false;
};

TEST(OutputsDatabase, UnwritableFileIsReportedAndLeftAlone) {
  TempDir dir;
  const std::string db = dir.file("out.db");
  writeRun(db, RunPlan{});
  const std::string before = testutil::readFile(db);
  Unwritable guard(db);
  if (!guard.ok()) GTEST_SKIP() << "cannot make a file unwritable here";
  for (int runId : {1, 2}) {
    RunPlan p;
    p.runId = runId;
    const std::string m = messageOf([&] { TDBProducer prod("MS Access", db, producerRun(p), {}); });
    EXPECT_EQ(m.rfind("db cannot be used: " + db + " (", 0), 0u) << m;  // it is there
    EXPECT_EQ(testutil::readFile(db), before) << runId;
  }
  // A folder that does not exist cannot take a new database.
  const std::string lost = dir.file("no/such/folder/out.db");
  const std::string m =
      messageOf([&] { TDBProducer prod("MS Access", lost, producerRun({}), {}); });
  EXPECT_EQ(m.rfind("db doesn't exist: " + lost + " (cannot create a file in ", 0), 0u) << m;
}

TEST(OutputsDatabase, KindsRunIdsAndAttributeIdsOutOfReach) {
  TempDir dir;
  const std::string db = dir.file("out.db");
  for (const char* kind : {"Paradox", "HDF", "Interbase", "access"})
    EXPECT_EQ(messageOf([&] { TDBProducer prod(kind, db, producerRun({}), {}); }),
              std::string("Unknown output database kind: ") + kind);
  EXPECT_FALSE(std::filesystem::exists(db));

  // A kind added beside the built-in one is built through its factory.
  int made = 0;
  registerDataModuleKind("Testbase", [&made](const std::string& name, const DbConnectInfo&) {
    ++made;
    return std::make_unique<TADODataModule>(name);
  });
  { TDBProducer prod("TESTBASE", db, producerRun({}), {}); }
  EXPECT_EQ(made, 1);

  for (int bad : {32768, -32769, 100000}) {
    RunPlan p;
    p.runId = bad;
    EXPECT_EQ(messageOf([&] { TDBProducer prod("MS Access", db, producerRun(p), {}); }),
              "Run ID out of range: " + std::to_string(bad));
  }

  writeRun(db, RunPlan{});
  {
    auto c = testutil::openPlain(db);
    testutil::exec(c.get(),
                   "INSERT INTO Attribute (attr_id, attr_name, parent_id, attr_index, "
                   "attr_type, attr_alias, attr_aggreg, decplaces, units) VALUES "
                   "(32767, 'last', -1, -1, 6, 'last', 'none', 2, '-')");
  }
  RunPlan two;
  two.runId = 2;
  TDBProducer prod("MS Access", db, producerRun(two), {});
  EXPECT_EQ(prod.setAttributeInfo("rain", "weather.rain", "sum", -1, -1, btyDouble, 1, "mm"), 1);
  EXPECT_EQ(prod.setAttributeInfo("last", "last", "none", -1, -1, btyDouble, 2, "-"), 32767);
  EXPECT_EQ(
      messageOf([&] { prod.setAttributeInfo("more", "more", "none", -1, -1, btyDouble, 2, "-"); }),
      "Too many output attributes: attribute IDs end at 32767");
}


// A value row must belong to a run in SimRun: checked for each row until the run's rows are
// first committed, then once for the run; every other statement that writes is checked by the
// database again, and the rows after it row by row until their next commit.
// A row binds again only the parameters that differ from the row before: rows of changing
// runs, shapes, texts and date widths, a refused row, the insert run as a statement of its own
// (which clears the bindings) and a second opening are each stored as written.
TEST(OutputsDatabase, RowsBindingOnlyWhatChangedAreStoredAsWritten) {
  TempDir dir;
  const std::string db = dir.file("out.db");
  writeRun(db, RunPlan{});
  const std::size_t before = rows(db, "SELECT rowid FROM AttrValues").size();
  struct Step {
    int runId;
    int year, day;
    std::vector<double> reals;  // the first columns' values; none: the column holds nothing
    const char* text;           // the text column's value, or nullptr
    bool stored;
  };
  const Step steps[] = {
      {1, 2003, 1, {1.5, 2.5}, nullptr, true},    {1, 2003, 2, {3, 4}, nullptr, true},
      {2, 2003, 3, {5}, nullptr, true},           {2, 2003, 4, {6}, "oats", true},
      {2, 2003, 5, {}, "barley grain", true},     {7, 2003, 6, {1, 2}, nullptr, false},
      {2, 2003, 6, {7, 8}, nullptr, true},        {0, 0, 0, {}, nullptr, true},  // the statement
      {2, 2003, 7, {9, 10}, nullptr, true},       {2, 12000, 1, {11, 12}, nullptr, true},
      {2, 2003, 8, {13, 14}, nullptr, true},      {-1, 0, 0, {}, nullptr, true},  // reopened
      {2, 2003, 9, {15, 16}, nullptr, true},      {2, 2003, 10, {17, 18}, "rye", true},
  };
  auto hex = [](const std::vector<unsigned char>& b) {
    static const char* const digits = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : b) {
      h += digits[c >> 4];
      h += digits[c & 15];
    }
    return h;
  };
  auto module = std::make_unique<TADODataModule>(db, 3);
  ASSERT_TRUE(module->OpenDatabase()) << module->lastError();
  const DbParam run2[] = {std::int64_t{2}, std::string("two"), std::string("Trial farm")};
  ASSERT_TRUE(
      module->ExecSQL("INSERT INTO SimRun (run_id, run_descr, sim_name) VALUES (?, ?, ?)", run2))
      << module->lastError();
  OutputColumns cols;
  cols.push_back(std::make_unique<TOutputScalar>(btyDouble, aggNone, 1, "mm", "a"));
  cols.push_back(std::make_unique<TOutputScalar>(btyDouble, aggNone, 1, "mm", "b"));
  cols.push_back(std::make_unique<TOutputScalar>(btyString, aggNone, 0, "-", "c"));
  const std::vector<int> ids{1, 2, 3};
  std::vector<std::vector<std::string>> want;
  for (std::size_t n = 0; n < std::size(steps); ++n) {
    const Step& s = steps[n];
    if (s.runId == 0) {
      const DbParam p[] = {std::int64_t{1}, std::string("2003-02-01 00:00:00"), std::string("xy")};
      ASSERT_TRUE(module->ExecSQL(
          "INSERT INTO AttrValues (run_id, event_time, blob_val) VALUES (?, ?, ?)", p))
          << module->lastError();
      want.push_back({"1", "2003-02-01 00:00:00", "7879"});
      continue;
    }
    if (s.runId < 0) {
      ASSERT_TRUE(module->Close()) << module->lastError();
      module = std::make_unique<TADODataModule>(db, 3);
      ASSERT_TRUE(module->OpenDatabase()) << module->lastError();
      continue;
    }
    ValueRecord rec;
    for (std::size_t i = 0; i < s.reals.size(); ++i) {
      cols[i]->updateReal(s.reals[i]);
      rec.reals.push_back({static_cast<std::int16_t>(ids[i]), static_cast<float>(s.reals[i])});
    }
    if (s.text) {
      cols[2]->updateText(s.text);
      rec.strings.push_back({3, s.text});
    }
    const double when = encodeDateTime(s.year, 1, s.day);
    EXPECT_EQ(module->AddAttributeValue(ids, s.runId, cols, when), s.stored)
        << "step " << n << ": " << module->lastError();
    if (!s.stored) continue;
    std::vector<unsigned char> block;
    encodeValueRecord(rec, block);
    want.push_back({std::to_string(s.runId), dateAsString(when), hex(block)});
  }
  ASSERT_TRUE(module->Close()) << module->lastError();
  auto got = rows(db, "SELECT run_id, event_time, hex(blob_val) FROM AttrValues ORDER BY rowid");
  ASSERT_GE(got.size(), before);
  got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(got, want);
  EXPECT_EQ(want[8][1], "12000-01-01 00:00:00");  // a date text of another width
}

// Value rows go in batches: through commits of any size, a statement between them, rows of
// another run and the close, every row is stored once and in its order, and each statement sees
// all the rows written before it. A trigger made on the way refuses its rows one by one again:
// the first refused row is the one that fails.
TEST(OutputsDatabase, RowsWrittenInBatchesAreStoredOnceInTheirOrder) {
  struct Case {
    const char* what;
    int commitRows;
    int rows;
    int statementAt;  // the row before which a statement counts the rows
    int secondRunAt;  // the first row of run 2
    int quotaAt;      // the row before which a trigger lets three more rows in; -1: none
  };
  const Case cases[] = {
      {"commits every 100 rows, a statement within a batch", 100, 400, 260, 400, -1},
      {"another run within a batch", 100, 400, 260, 310, -1},
      {"commits every 7 rows", 7, 200, 101, 150, -1},
      {"commits at the end of each batch", 50, 200, 100, 200, -1},
      {"a commit every row", 1, 40, 20, 30, -1},
      {"one transaction, two runs in a batch", 1000000, 150, 75, 120, -1},
      {"a trigger made within a batch", 1000000, 90, 45, 90, 50},
      {"a trigger made after a commit", 40, 90, 45, 90, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string db = dir.file("out.db");
    writeRun(db, RunPlan{});
    const std::size_t before = rows(db, "SELECT rowid FROM AttrValues").size();
    std::vector<std::vector<std::string>> want;
    {
      TADODataModule m(db, c.commitRows);
      ASSERT_TRUE(m.OpenDatabase()) << m.lastError();
      const DbParam run2[] = {std::int64_t{2}, std::string("two"), std::string("Trial farm")};
      ASSERT_TRUE(
          m.ExecSQL("INSERT INTO SimRun (run_id, run_descr, sim_name) VALUES (?, ?, ?)", run2))
          << m.lastError();
      OutputColumns cols;
      cols.push_back(std::make_unique<TOutputScalar>(btyDouble, aggNone, 1, "mm", "a"));
      const std::vector<int> ids{1};
      for (int i = 0; i < c.rows; ++i) {
        const int runId = i < c.secondRunAt ? 1 : 2;
        if (i == c.quotaAt) {
          const std::string quota =
              "CREATE TRIGGER quota BEFORE INSERT ON AttrValues WHEN (SELECT count(*) FROM "
              "AttrValues) >= " +
              std::to_string(before + static_cast<std::size_t>(i) + 3) +
              " BEGIN SELECT RAISE(ABORT, 'disk quota reached'); END";
          ASSERT_TRUE(m.ExecSQL(quota, {})) << m.lastError();
        }
        const bool stored = c.quotaAt < 0 || i < c.quotaAt + 3;
        if (i == c.statementAt) {
          ASSERT_TRUE(m.RunSQL("SELECT count(*) AS n FROM AttrValues", {})) << m.lastError();
          EXPECT_EQ(m.QueryFieldByNameAsInteger("n"),
                    static_cast<std::int64_t>(before + want.size()));
          m.CloseQuery();
        }
        cols[0]->updateReal(0.5 * i);
        const double when = encodeDateTime(2001, 1, 1) + i;
        ASSERT_EQ(m.AddAttributeValue(ids, runId, cols, when), stored)
            << "row " << i << ": " << m.lastError();
        if (!stored) {
          EXPECT_EQ(m.lastError(), "disk quota reached");
          continue;
        }
        ValueRecord rec;
        rec.reals.push_back({1, 0.5f * static_cast<float>(i)});
        std::vector<unsigned char> block;
        encodeValueRecord(rec, block);
        std::string hex;
        for (unsigned char b : block) {
          hex += "0123456789ABCDEF"[b >> 4];
          hex += "0123456789ABCDEF"[b & 15];
        }
        want.push_back({std::to_string(runId), dateAsString(when), hex});
      }
      ASSERT_TRUE(m.Close()) << m.lastError();
    }
    auto got = rows(db, "SELECT run_id, event_time, hex(blob_val) FROM AttrValues ORDER BY rowid");
    ASSERT_GE(got.size(), before);
    got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(got, want);
  }
}

TEST(OutputsDatabase, ValueRowsBelongToARunOfTheDatabase) {
  TempDir dir;
  const std::string db = dir.file("out.db");
  writeRun(db, RunPlan{});
  TADODataModule m(db, 2);
  ASSERT_TRUE(m.OpenDatabase()) << m.lastError();
  OutputColumns cols;
  cols.push_back(std::make_unique<TOutputScalar>(btyDouble, aggNone, 1, "mm", "rain"));
  const std::vector<int> ids{1};
  auto write = [&](int runId, double day) {
    cols[0]->updateReal(day);
    return m.AddAttributeValue(ids, runId, cols, encodeDateTime(2002, 1, static_cast<int>(day)));
  };
  EXPECT_FALSE(write(7, 1));
  EXPECT_EQ(m.lastError(), "FOREIGN KEY constraint failed");
  for (int day = 1; day <= 5; ++day) EXPECT_TRUE(write(1, day)) << m.lastError();
  // The run's rows still hold it in SimRun: the database refuses to remove it.
  const DbParam run1[] = {std::int64_t{1}};
  EXPECT_FALSE(m.ExecSQL("DELETE FROM SimRun WHERE run_id = ?", run1));
  EXPECT_EQ(m.lastError(), "FOREIGN KEY constraint failed");
  EXPECT_TRUE(write(1, 6)) << m.lastError();
  ASSERT_TRUE(m.ClearRunID(1)) << m.lastError();
  EXPECT_FALSE(write(1, 7));
  EXPECT_EQ(m.lastError(), "FOREIGN KEY constraint failed");
  const DbParam run2[] = {std::int64_t{2}, std::string("two"), std::string("Trial farm")};
  ASSERT_TRUE(m.ExecSQL("INSERT INTO SimRun (run_id, run_descr, sim_name) VALUES (?, ?, ?)", run2))
      << m.lastError();
  EXPECT_TRUE(write(2, 8)) << m.lastError();
  EXPECT_TRUE(m.Close()) << m.lastError();

  EXPECT_TRUE(rows(db, "PRAGMA foreign_key_check").empty());
  EXPECT_EQ(rows(db, "SELECT run_id, event_time, typeof(event_time) FROM AttrValues"),
            (std::vector<std::vector<std::string>>{{"2", "2002-01-08 00:00:00", "text"}}));
  const auto two = readRun(db, 2);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].values.begin()->second, NamedValue(8.0f));
}

}  // namespace
}  // namespace vdn

/*
 * Exercises the record store and the locality set built on it. TOODB keeps records in a .set file
 * and an index in a .dx file whose lines map keys to byte offsets. TestRecord and NewRecord write
 * and read records of a 16-byte key and a stream; the first tests cover appending, lookup,
 * deletion, rebuilding a lost index, reorganising, read-only second opens and damaged lengths. The
 * fixture then writes Climora weather files with writeCWF and stores them as localities in
 * TLocalitySet files, checking replacement, deletion, reopening, a second set, extending to the
 * end of the data, and states taken from station numbers. Each test works in its own TempDir.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "localityset.h"
#include "localitytestutil.h"

namespace vdn {
namespace {

using testutil::TempDir;
using testutil::writeCWF;
namespace fs = std::filesystem;

// A record of a 16-byte key (string[15]) and a stream.
class TestRecord : public TPersist {
 public:
  // finish() runs in the destructor with every exception swallowed, because an exception leaving a
  // destructor during unwinding would terminate the program.
  ~TestRecord() override {
    try {
      finish();
    } catch (...) {
    }
  }
  // Key holds a length byte and then the text, zero-padded to 16 bytes: "b" gives Key[0] = 1,
  // Key[1] = 'b' and zeros after. The key must fit in the 15 bytes after the length.
  void set(const std::string& key, const std::string& body) {
    std::memset(Key, 0, sizeof Key);
    Key[0] = static_cast<uint8_t>(key.size());
    std::memcpy(Key + 1, key.data(), key.size());
    Body.Clear();
    Body.Write(body.data(), body.size());
  }
  std::string body() const { return std::string(Body.Bytes().begin(), Body.Bytes().end()); }
  // Reads back exactly Key[0] bytes after the length byte, so the zero padding never shows in the
  // result.
  std::string key() const { return std::string(reinterpret_cast<const char*>(Key) + 1, Key[0]); }
  void setBody(const std::string& b) {
    Body.Clear();
    Body.Write(b.data(), b.size());
  }

 protected:
  void createMembers() override { Body.Clear(); }
  // Declares the 16-byte key first and the variable-length stream second, which gives the layout
  // the test's sizes count on: 16 key bytes, 4 more, then the body.
  void declareMembers() override {
    clearMembers();
    defineMember(Key, 16, 'C', true);
    defineMember(&Body, 0, 'V', false);
  }

 public:
  uint8_t Key[16]{};
  TMemStream Body;
};

// Appends a record; Create resets the stream, so the body goes in through a subclass hook.
class NewRecord : public TestRecord {
 public:
  // k and b are set before the constructor body calls Create. By then the object is a NewRecord,
  // so Create's call to createMembers reaches this override and sees the key and body.
  NewRecord(TOODB& db, const std::string& key, const std::string& body) : k(key), b(body) {
    Create(db);
  }

 protected:
  void createMembers() override { set(k, b); }

 private:
  std::string k, b;
};

// Reads the whole file as raw bytes, so the index text, line endings included, can be compared
// exactly.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(RecordFileTest, AppendDeleteReorganiseAndRebuild) {
  TempDir dir;
  const std::string base = dir.file("store");
  auto db = std::make_unique<TOODB>(TOODB::DBCreate(base));
  // A new store's index holds only a three-byte prefix and the BASE line, which ends in CR LF.
  EXPECT_EQ(slurp(base + ".dx"),
            "\xEF\xBB\xBF"
            "BASE=0\r\n");
  const std::string bodies[] = {"first", "second body", "third!"};
  const char* keys[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) NewRecord r(*db, keys[i], bodies[i]);
  // Each record takes 16 key bytes, 4 more and its body, so the sizes are 25, 31 and 26 bytes and
  // the records start at 0, 25 and 56.
  const int64_t n1 = 16 + 4 + 5, n2 = 16 + 4 + 11, n3 = 16 + 4 + 6;
  EXPECT_EQ(db->IndexLines(), (std::vector<std::string>{"BASE=0", "a=0", "b=" + std::to_string(n1),
                                                        "c=" + std::to_string(n1 + n2)}));
  int32_t which = 0;
  EXPECT_EQ(db->DBLookup("B", which), n1);
  EXPECT_EQ(which, 2);

  {
    TestRecord r;
    int32_t idx = 0;
    r.ReCreate(*db, "b", idx);
    EXPECT_EQ(idx, 2);
    EXPECT_EQ(r.body(), "second body");
    r.PurgeRec();
  }
  EXPECT_EQ(db->DBGetFirst(), 1);
  EXPECT_EQ(db->DBGetNext(), 3);
  EXPECT_EQ(db->DBGetNext(), -1);
  // One of three records is deleted, giving 33; counted in bytes it would be 31 of 82, or 37.
  EXPECT_EQ(db->DBPctWaste(), 33);
  EXPECT_EQ(db->DBLookup("b", which), -1);  // a deleted line never matches

  // Losing the index: the rebuilt one leaves the deleted record out.
  db.reset();
  fs::remove(base + ".dx");
  // Reopening with no .dx file rebuilds the index from the set file, as the lines checked below
  // show.
  db = std::make_unique<TOODB>(TOODB::DBOpen(base));
  {
    TestRecord r;
    int32_t idx = 0;
    r.GetFirst(*db, idx);
    EXPECT_EQ(r.key(), "a");
    r.GetNext(*db, idx);
    EXPECT_EQ(r.key(), "c");
    r.GetNext(*db, idx);
    EXPECT_EQ(idx, -1);
  }
  // The rebuilt index keeps the deleted record as a "*" line at its offset of 25.
  EXPECT_EQ(db->IndexLines(), (std::vector<std::string>{"BASE=0", "a=0", "*=" + std::to_string(n1),
                                                        "c=" + std::to_string(n1 + n2)}));
  // Reorganising drops the dead record and moves c down to offset 25, so the set file shrinks to
  // 25 + 26 = 51 bytes.
  db->DBReorganize();
  EXPECT_EQ(db->IndexLines(),
            (std::vector<std::string>{"BASE=0", "a=0", "c=" + std::to_string(n1)}));
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(base + ".set")), n1 + n3);
  // Nothing left beside the set, nothing written to the current folder.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.path)) files += e.is_regular_file();
  // Only the .set and the .dx file remain in the folder.
  EXPECT_EQ(files, 2);
  EXPECT_FALSE(fs::exists("reorg.db"));
  TestRecord r;
  int32_t idx = 0;
  r.ReCreate(*db, "C", idx);
  EXPECT_EQ(r.body(), "third!");

  // Rewriting a record with a stream appends a new copy; a lookup finds the new one.
  r.setBody("third, longer");
  r.Replace();
  EXPECT_EQ(db->IndexLines().size(), 4u);
  EXPECT_EQ(db->IndexLines()[2][0], '*');
  TestRecord again;
  again.ReCreate(*db, "c", idx);
  EXPECT_EQ(idx, 3);
  EXPECT_EQ(again.body(), "third, longer");
  try {
    // An empty base name is refused with ERecordFile and this exact message.
    TOODB::DBOpen("");
    FAIL();
  } catch (const ERecordFile& e) {
    EXPECT_STREQ(e.what(), "Empty string: FileName");
  }
}

TEST(RecordFileTest, SecondWriterFallsBackToReading) {
  TempDir dir;
  TOODB first = TOODB::DBCreate(dir.file("s"));
  // The second store opens files the first already holds for writing, so it becomes read-only and
  // its reorganise leaves the set file in place.
  TOODB second = TOODB::DBOpen(dir.file("s"));
  EXPECT_FALSE(first.IsReadOnly());
  EXPECT_TRUE(second.IsReadOnly());
  second.DBReorganize();  // does nothing
  EXPECT_TRUE(fs::exists(dir.file("s.set")));
}

TEST(RecordFileTest, DamagedDataIsRefused) {
  TempDir dir;
  {
    TOODB db = TOODB::DBCreate(dir.file("d"));
    NewRecord r(db, "x", "payload");
  }
  // A stream length beyond the end of the file.
  std::fstream f(dir.file("d.set"), std::ios::in | std::ios::out | std::ios::binary);
  // Byte 16 is the first byte after the 16-byte key, where the record's stream length sits. The
  // bytes written there make that length far larger than the file.
  f.seekp(16);
  const char big[4] = {0x7f, 0x7f, 0, 0};
  f.write(big, 4);
  f.close();
  TOODB db = TOODB::DBOpen(dir.file("d"));
  TestRecord r;
  int32_t idx = 0;
  // A lookup through the index throws. With the index file removed, a walk from the first record
  // throws as well, rather than reading past the end of the file.
  EXPECT_THROW(r.ReCreate(db, "x", idx), ERecordFile);
  fs::remove(dir.file("d.dx"));
  TestRecord r2;
  EXPECT_THROW(r2.GetFirst(db, idx), ERecordFile);
}

class LocalitySetTest : public ::testing::Test {
 protected:
  TempDir dir;
  TPackedDate first = packDate(1, 1, 2000), last = packDate(31, 3, 2000);
  // Each day's wind is 2.0, and every other element gets 10 + day mod 7 + the element's enum
  // value. The file is written from first to last and then loaded back as a locality.
  std::unique_ptr<TWeatherLocality> make(const std::string& file, const std::string& name) {
    writeCWF(dir.file(file), name, first, last, [](int i, TWeatherData e) {
      return e == wdtWind ? 2.0f : static_cast<float>(10 + i % 7 + e);
    });
    return TWeatherLocality::CreateCWF(dir.file(file));
  }
};

TEST_F(LocalitySetTest, CreateListChangeReorganiseAndReadBack) {
  const std::string setFile = dir.file("places.set");
  {
    // The second argument is the set's version: 20 here and 15 for the older set further down.
    TLocalitySet set(setFile, 20);
    set.setWeatherPath(dir.path.string(), 1);
    const char* names[] = {"Alpha", "Bravo", "Charlie"};
    const char* files[] = {"040913.met", "bravo.met", "012000.met"};
    for (int i = 0; i < 3; ++i) {
      auto loc = make(files[i], names[i]);
      // An empty state lets the state come from the weather file name, so 040913.met gives
      // Queensland and bravo.met gives Other.
      set.addLocality(*loc, std::string("short ") + names[i], 1, "");
      EXPECT_EQ(set.Count(1), i + 1);
    }
    EXPECT_EQ(set.names(1), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    TLocalityInfo info;
    // Names match regardless of case.
    EXPECT_EQ(set.getLocInfo("alpha", info, 1), 1);
    EXPECT_EQ(info.sState, "Queensland");
    EXPECT_EQ(info.sShortName, "short Alpha");
    EXPECT_EQ(info.dtEnd, last);
    EXPECT_EQ(set.getLocInfo("Charlie", info, 0), 1);
    EXPECT_EQ(info.sState, "Western Australia");
    EXPECT_EQ(set.getLocInfo("Bravo", info, 1), 1);
    EXPECT_EQ(info.sState, "Other");

    // Change Bravo: a new creator and state, then again without a state: it keeps its own.
    std::unique_ptr<TWeatherLocality> loc;
    EXPECT_EQ(set.getLocality("Bravo", loc, 1), 1);
    loc->setCreator("Changed");
    // Adding a name that is already present replaces its record, so the count stays at 3. The
    // second call, with no state, keeps Tasmania.
    set.addLocality(*loc, "Bravo short", 1, "Tasmania");
    set.addLocality(*loc, "Bravo short", 1, "");
    EXPECT_EQ(set.Count(1), 3);
    EXPECT_EQ(set.getLocInfo("Bravo", info, 1), 1);
    EXPECT_EQ(info.sState, "Tasmania");
    EXPECT_EQ(info.sCreator, "Changed");

    // Deletion matches names regardless of case, and an unknown name is ignored.
    set.deleteLocality("ALPHA", 1);
    EXPECT_EQ(set.Count(1), 2);
    set.deleteLocality("nobody", 1);
    EXPECT_EQ(set.Count(1), 2);
    // Each replacement and deletion reorganised the file: only live records remain.
    EXPECT_EQ(set.OODatabase(1)->DBPctWaste(), 0);
    try {
      set.getLocality("Alpha", loc, 1);
      FAIL();
    } catch (const ELocalitySet& e) {
      EXPECT_EQ(std::string(e.what()), "Locality Alpha not found in " + setFile);
    }
    // With 0 for the set, a missing locality returns -1 and resets loc instead of throwing.
    EXPECT_EQ(set.getLocality("Alpha", loc, 0), -1);
    EXPECT_EQ(loc, nullptr);
    // A file name that differs from the open set's only in case is refused, and so is an empty
    // one.
    EXPECT_EQ(set.addCustomFile(dir.file("PLACES.SET"), 20), -1);
    EXPECT_EQ(set.addCustomFile("", 20), -1);
  }
  TLocalitySet set(setFile, 20);
  set.setWeatherPath(dir.path.string(), 1);
  // The replaced Bravo record was appended after Charlie, so the reopened set lists it second.
  EXPECT_EQ(set.names(1), (std::vector<std::string>{"Charlie", "Bravo"}));
  std::unique_ptr<TWeatherLocality> loc;
  // Position 1 in the listed order is Bravo, and its changed creator survived the reopen.
  EXPECT_EQ(set.getLocality(1, loc, 1), 1);
  EXPECT_EQ(loc->sName(), "Bravo");
  EXPECT_EQ(loc->sCreator(), "Changed");
  // 5 January 2000 lies inside the written data, where every day's wind is 2.0.
  loc->setToday(5, 1, 2000);
  EXPECT_NEAR(loc->getWeather(wdtWind), 2.0f, 0.01f);

  // A second set: positions count on through it.
  EXPECT_EQ(set.addCustomFile(dir.file("more.set"), 15), 2);
  auto d = make("delta.met", "Delta");
  set.addLocality(*d, "D", 2, "");
  EXPECT_EQ(set.Count(0), 3);
  EXPECT_EQ(set.getLocality(2, loc), 2);
  EXPECT_EQ(loc->sName(), "Delta");
  EXPECT_EQ(set.getLocality(3, loc), -1);
  // Records of a version-15 set hold the older stream form.
  set.setWeatherPath(dir.path.string(), 2);
  // Delta needs a weather path for set 2 first. Read back from the version-15 set, it has one snow
  // filler, whose method is fmZero.
  set.getLocality("Delta", loc, 2);
  EXPECT_EQ(loc->fillCount(wdtSnow), 1);
  EXPECT_EQ(loc->getFiller(wdtSnow, 0)->Method(), fmZero);
  // Closing set 1 leaves a single set, and more.set is renumbered as set 1.
  set.closeSetFile(1);
  EXPECT_EQ(set.locSetCount(), 1);
  EXPECT_EQ(set.setFileName(1), dir.file("more.set"));
}

TEST_F(LocalitySetTest, ExtendingToTheEndOfTheData) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and + 1900.
  const TPackedDate today = packDate(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  first = shiftDate(today, -60, 0, 0);
  TLocalitySet set(dir.file("ext.set"), 20);
  set.setWeatherPath(dir.path.string(), 1);
  struct Case {
    const char* name;
    int dataEnd;  // days before today
    TPackedDate want;
  } cases[] = {{"Short", 3, shiftDate(today, -3, 0, 0)}, {"Complete", 0, today}};
  for (const Case& c : cases) {
    last = shiftDate(today, -c.dataEnd, 0, 0);
    auto loc = make(std::string(c.name) + ".met", c.name);
    loc->setLastDay(shiftDate(today, -20, 0, 0));
    set.addLocality(*loc, c.name, 1, "");
    EXPECT_EQ(set.extendLocality(c.name, 1, true, false), c.want) << c.name;
    TLocalityInfo info;
    set.getLocInfo(c.name, info, 1);
    EXPECT_EQ(info.dtEnd, c.want);
    // Extending moves only the end; the start stays on the data's first day.
    EXPECT_EQ(info.dtStart, first);  // nothing before the first day
  }
}

// The state comes from the number in the first six characters of the station file name. Anything
// after them is ignored, as 015999x shows. Names with non-digits, fewer than six characters, or a
// number in no state's range, such as 000999, give Other.
TEST(StateOfStationTest, FirstSixDigits) {
  struct Case {
    const char* file;
    const char* state;
  } cases[] = {{"040913.met", "Queensland"},
               {"001000", "Western Australia"},
               {"015999x", "Northern Territory"},
               {"086071.met", "Victoria"},
               {"094029", "Tasmania"},
               {"abc123", "Other"},
               {"000999", "Other"},
               {"12.met", "Other"},
               {"", "Other"}};
  for (const Case& c : cases) EXPECT_EQ(stateOfStation(c.file), c.state) << c.file;
}

}  // namespace
}  // namespace vdn

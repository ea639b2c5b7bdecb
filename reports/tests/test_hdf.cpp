/*
 * Checks THDFBuilder, which converts an outputs database into an HDF5 file with one group per
 * simulation and one table per run. Each test writes a small database through the test helpers,
 * converts it, and reads the file back with libhdf5 alone, comparing group and table names, column
 * sizes, the stored byte layout and cell values. Further tests cover a missing or unloadable
 * converter library, databases that are absent or of an unknown kind, and the progress positions
 * reported while converting.
 */
#include "reports/hdfbuilder.h"

#include <gtest/gtest.h>
#include <hdf5.h>
#include <hdf5_hl.h>

#include <cstring>

#include "reports/provdb.h"
#include "reporttestutil.h"

namespace vdn {
namespace {

using testdb::day;
using testutil::MessageLog;

// One table of an HDF5 file, read back with libhdf5 alone.
struct TableData {
  std::vector<std::string> names;
  std::vector<size_t> offsets, sizes;
  size_t recordSize = 0;
  hsize_t rows = 0;
  std::vector<char> bytes;

  // Stops at the first zero byte but never reads past the column size, so a field filled to its
  // width with no terminator still comes back whole.
  std::string text(hsize_t r, std::size_t c) const {
    const char* p = bytes.data() + r * recordSize + offsets[c];
    return std::string(p, strnlen(p, sizes[c]));
  }
  // Keeps every byte of the field, zeros included, so the test can check how text was padded or
  // cut.
  std::string rawText(hsize_t r, std::size_t c) const {
    return std::string(bytes.data() + r * recordSize + offsets[c], sizes[c]);
  }
  // Uses memcpy rather than a cast, since a column offset need not be aligned for a double.
  double real(hsize_t r, std::size_t c) const {
    double v;
    std::memcpy(&v, bytes.data() + r * recordSize + offsets[c], 8);
    return v;
  }
  std::int32_t integer(hsize_t r, std::size_t c) const {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + r * recordSize + offsets[c], 4);
    return v;
  }
};

// Returning 0 from the callback continues the iteration, so every link name of the file or group
// is collected in ascending name order.
std::vector<std::string> members(hid_t loc) {
  std::vector<std::string> out;
  H5Literate(
      loc, H5_INDEX_NAME, H5_ITER_INC, nullptr,
      [](hid_t, const char* name, const H5L_info_t*, void* data) -> herr_t {
        static_cast<std::vector<std::string>*>(data)->push_back(name);
        return 0;
      },
      &out);
  return out;
}

// Reads the field and row counts first, then the field names into 256-byte buffers, then the
// sizes, offsets and record size, and finally the rows. Failures are EXPECTs, so a broken table
// still returns whatever was read, and a table with no rows skips the read.
TableData readTable(hid_t group, const std::string& name) {
  TableData t;
  hsize_t nFields = 0;
  EXPECT_GE(H5TBget_table_info(group, name.c_str(), &nFields, &t.rows), 0);
  std::vector<std::vector<char>> buf(nFields, std::vector<char>(256));
  std::vector<char*> ptrs;
  for (auto& b : buf) ptrs.push_back(b.data());
  t.sizes.resize(nFields);
  t.offsets.resize(nFields);
  EXPECT_GE(H5TBget_field_info(group, name.c_str(), ptrs.data(), t.sizes.data(), t.offsets.data(),
                               &t.recordSize),
            0);
  for (char* p : ptrs) t.names.emplace_back(p);
  t.bytes.resize(t.rows * t.recordSize);
  if (t.rows) {
    EXPECT_GE(H5TBread_table(group, name.c_str(), t.recordSize, t.offsets.data(), t.sizes.data(),
                             t.bytes.data()),
              0);
  }
  return t;
}

class Hdf : public ::testing::Test {
 protected:
  // Each test gets the standard database written as SQLite under an .mdb name, which the tests
  // convert with the kind "MS Access".
  void SetUp() override {
    db = dir.file("outputs.mdb");
    testdb::writeSqlite(testdb::standardDatabase(-1.0f), db);
    h5 = dir.file("out.h5");
  }
  testutil::TempDir dir;
  std::string db, h5;
  MessageLog log;
};

TEST_F(Hdf, FixtureExportedAndReadBack) {
  THDFBuilder b(VDN_BIN_DIR, nullptr);
  std::string why;
  ASSERT_TRUE(b.libraryLoaded(why)) << why;
  ASSERT_TRUE(b.convertDB({db, "MS Access", "", "", ""}, h5));

  const hid_t file = H5Fopen(h5.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  EXPECT_EQ(members(file), std::vector<std::string>{"Fixture sim"});
  const hid_t group = H5Gopen2(file, "Fixture sim", H5P_DEFAULT);
  ASSERT_GE(group, 0);
  EXPECT_EQ(members(group), (std::vector<std::string>{"Base run", "Run_two"}));

  // Every variable of a kind that is exported, in attr_id order: the gap at 3 drops nothing;
  // the Boolean, the 8-byte integer and the record and array parents are left out.
  const TableData t = readTable(group, "Base run");
  EXPECT_EQ(t.names, (std::vector<std::string>{"Date", "rain", "count", "name", "layer1", "layer2",
                                               "depth"}));
  // Date and name are 64-byte text, count is a 4-byte integer, and rain, the two layers and depth
  // take 8 bytes each.
  EXPECT_EQ(t.sizes, (std::vector<size_t>{64, 8, 4, 64, 8, 8, 8}));
  {
    // Stored packed: the columns back to back (the native read layout may be padded).
    const hid_t ds = H5Dopen2(group, "Base run", H5P_DEFAULT);
    const hid_t type = H5Dget_type(ds);
    // The packed size is the sum of the sizes, 64+8+4+64+8+8+8 = 164, and the name column starts
    // at 64+8+4 = 76.
    EXPECT_EQ(H5Tget_size(type), 164u);
    EXPECT_EQ(H5Tget_member_offset(type, 3), 76u);
    H5Tclose(type);
    H5Dclose(ds);
  }
  EXPECT_EQ(t.rows, testdb::standardDatabase(-1.0f).runs[0].rows.size());
  // Rows run one per day from 1 November 2000. November's 30 days put 1 December at row 30, and 15
  // January falls at row 30+31+14 = 75.
  EXPECT_EQ(t.text(0, 0), "2000-11-01");
  EXPECT_EQ(t.real(0, 1), 0.5);
  EXPECT_EQ(t.integer(0, 2), 0);
  EXPECT_EQ(t.text(0, 3), "day 0");
  EXPECT_EQ(t.real(0, 6), 0.75);
  EXPECT_EQ(t.integer(3, 2), 3);
  // 1 December 2000: no rain, no name.
  EXPECT_EQ(t.text(30, 0), "2000-12-01");
  EXPECT_EQ(t.real(30, 1), -3.33333E33);
  EXPECT_EQ(t.text(30, 3), "n/a");
  // 15 January 2001: the damaged record gives missing cells: -1 for an integer.
  EXPECT_EQ(t.integer(75, 2), -1);
  EXPECT_EQ(t.real(75, 1), -3.33333E33);

  const TableData t2 = readTable(group, "Run_two");
  ASSERT_EQ(t2.rows, 10u);
  EXPECT_EQ(t2.real(9, 1), 110.0);
  EXPECT_EQ(t2.text(9, 3), "second 10");
  EXPECT_EQ(t2.integer(0, 2), -1);  // run 2 writes no count
  H5Gclose(group);
  H5Fclose(file);
}

TEST_F(Hdf, TextsNamesAndTimes) {
  testdb::Database d;
  // The slash is the HDF5 path separator, and the group comes out as a_b.
  d.simName = "a/b";
  d.attrs = {{1, "note", -1, -1, 10, 0, "-"}, {2, "level", -1, -1, 2, 0, "-"}};
  // 70 bytes go into a 64-byte text column and are kept as exactly 64 bytes with no terminator.
  const std::string longAscii(70, 'x');
  // 63 ASCII bytes then "é" (2 bytes): cut before it, not through it.
  const std::string utf8 = std::string(63, 'y') + "\xC3\xA9" + "z";
  // Each row sets text for attribute 1 and a real value for attribute 2, whose column is read back
  // as a 4-byte integer.
  auto row = [](double t, const std::string& s, float v) {
    testdb::Row r{t, {}, std::nullopt};
    r.rec.strings.push_back({1, s});
    r.rec.reals.push_back({2, v});
    return r;
  };
  d.runs = {{1,
             "",
             day(2001, 1, 1),
             day(2001, 1, 2),
             {row(day(2001, 1, 1, 6, 30), longAscii, -2.7f), row(day(2001, 1, 2), utf8, 3.9f)}},
            {2, "", day(2001, 1, 1), day(2001, 1, 1), {row(day(2001, 1, 1), "z", 1)}}};
  const std::string path = dir.file("texts.mdb");
  testdb::writeSqlite(d, path);
  THDFBuilder b(VDN_BIN_DIR, nullptr);
  ASSERT_TRUE(b.convertDB({path, "MS Access", "", "", ""}, h5));

  const hid_t file = H5Fopen(h5.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  EXPECT_EQ(members(file), std::vector<std::string>{"a_b"});
  const hid_t group = H5Gopen2(file, "a_b", H5P_DEFAULT);
  // Empty descriptions: "_" and the run id.
  EXPECT_EQ(members(group), (std::vector<std::string>{"_1", "_2"}));
  const TableData t = readTable(group, "_1");
  ASSERT_EQ(t.rows, 2u);
  // A time of day is written after the date, while a midnight time gives the date alone.
  EXPECT_EQ(t.text(0, 0), "2001-01-01 06:30:00");
  EXPECT_EQ(t.text(1, 0), "2001-01-02");
  EXPECT_EQ(t.rawText(0, 1), std::string(64, 'x'));  // 64 bytes, no terminating zero
  // 63 + 2 bytes would pass 64, so the whole two-byte sequence is dropped and a zero follows the
  // 63 bytes.
  EXPECT_EQ(t.rawText(1, 1), std::string(63, 'y') + std::string(1, '\0'));
  EXPECT_EQ(t.integer(0, 2), -2);  // truncated toward zero
  EXPECT_EQ(t.integer(1, 2), 3);
  H5Gclose(group);
  H5Fclose(file);
}

// Without TLH5.so in the given folder the error says it cannot be found, and convertDB returns
// false. A file of that name that is not a library gives "cannot be loaded" instead.
TEST_F(Hdf, MissingLibraryAndDatabase) {
  {
    THDFBuilder b(dir.file("nolib"), nullptr);
    std::string why;
    EXPECT_FALSE(b.libraryLoaded(why));
    EXPECT_EQ(why, "Cannot find the library " + dir.file("nolib") + "/TLH5.so");
    EXPECT_FALSE(b.convertDB({db, "MS Access", "", "", ""}, h5));
  }
  {
    std::filesystem::create_directory(dir.file("badlib"));
    testutil::writeText(dir.file("badlib/TLH5.so"), "not a library");
    THDFBuilder b(dir.file("badlib"), nullptr);
    std::string why;
    EXPECT_FALSE(b.libraryLoaded(why));
    EXPECT_EQ(why, "Cannot load the library " + dir.file("badlib") + "/TLH5.so");
  }
  // A database that is not there, or of a kind no reader knows, is reported once and nothing
  // is written; the result asks the caller for no second message.
  struct Case {
    std::string dbName, kind, message;
  };
  const Case cases[] = {
      {dir.file("none.mdb"), "MS Access", "Output db " + dir.file("none.mdb") + " not found"},
      {dir.file("none.fdb"), "Interbase", "Output db " + dir.file("none.fdb") + " not found"},
      {dir.file("nofolder"), "Paradox", "Output db " + dir.file("nofolder") + " not found"},
      {db, "sql", "Invalid Output Database type: sql"},
  };
  for (const Case& c : cases) {
    // Clearing the log for each case makes contains see only this case's messages.
    log.messages.clear();
    THDFBuilder b(VDN_BIN_DIR, nullptr);
    EXPECT_TRUE(b.convertDB({c.dbName, c.kind, "", "", ""}, h5)) << c.kind;
    EXPECT_TRUE(log.contains(c.message)) << c.kind << ": " << log.all();
    EXPECT_FALSE(std::filesystem::exists(h5)) << c.kind;
  }
}

TEST_F(Hdf, ProgressRunsFromZeroToTheEnd) {
  struct Recorder : TProgressSink {
    std::vector<int>* seen;
    bool shown = false;
    explicit Recorder(std::vector<int>* s) : seen(s) {}
    // Records every position in order so the whole sequence can be compared.
    void setPosition(int p) override { seen->push_back(p); }
    void show() override { shown = true; }
    void hide() override { shown = false; }
    bool showing() const override { return shown; }
  };
  std::vector<int> seen;
  THDFBuilder b(VDN_BIN_DIR, std::make_unique<Recorder>(&seen));
  // Run 0 gives 0.25*40+20 = 30, then 40 and 60; run 1 gives 1.25*40+20 = 70, then 80 and 100.
  ASSERT_TRUE(b.convertDB({db, "MS Access", "", "", ""}, h5));
  // Two runs: 0, 20, then per run (i + 0.25), (i + 0.5) and (i + 1) times 40, plus 20.
  EXPECT_EQ(seen, (std::vector<int>{0, 20, 30, 40, 60, 70, 80, 100}));
}

}  // namespace
}  // namespace vdn

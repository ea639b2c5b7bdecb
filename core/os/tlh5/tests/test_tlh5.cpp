// TLH5.so through its exported entry points, as the results side calls it, read back with
// libhdf5's table API.
#include <gtest/gtest.h>
#include <hdf5.h>
#include <hdf5_hl.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dynlib.h"
#include "tlh5.h"

namespace {

struct Lib {
  // The library is loaded from the build's binary folder, and each export is looked up by name
  // with the type of its declaration in tlh5.h.
  vdn::DynLib lib{std::string(VDN_BIN_DIR) + "/TLH5.so"};
  decltype(&CreateH5Interface) create =
      lib.function<decltype(&CreateH5Interface)>("CreateH5Interface");
  decltype(&DestroyH5Interface) destroy =
      lib.function<decltype(&DestroyH5Interface)>("DestroyH5Interface");
  decltype(&H5CreateFile) createFile = lib.function<decltype(&H5CreateFile)>("H5CreateFile");
  decltype(&H5OpenFile) openFile = lib.function<decltype(&H5OpenFile)>("H5OpenFile");
  decltype(&H5CreateGroup) createGroup = lib.function<decltype(&H5CreateGroup)>("H5CreateGroup");
  decltype(&H5OpenGroup) openGroup = lib.function<decltype(&H5OpenGroup)>("H5OpenGroup");
  decltype(&H5CreateTable) createTable = lib.function<decltype(&H5CreateTable)>("H5CreateTable");
  decltype(&H5AppendRecords) append = lib.function<decltype(&H5AppendRecords)>("H5AppendRecords");
  decltype(&H5WriteRecords) write = lib.function<decltype(&H5WriteRecords)>("H5WriteRecords");
  decltype(&H5CloseFile) close = lib.function<decltype(&H5CloseFile)>("H5CloseFile");
};

struct Temp {
  std::string dir;
  Temp() {
    // mkdtemp fills in the X's through data(), which gives a writable buffer since C++17.
    dir = (std::filesystem::temp_directory_path() / "tlh5-XXXXXX").string();
    if (!::mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
  }
  ~Temp() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(dir, ec);
  }
};

#pragma pack(push, 1)
// Packing gives 16 + 4 + 8 = 28 bytes with no padding, the same layout the library writes for
// these three columns.
struct Rec {
  char date[16];
  std::int32_t n;
  double x;
};
#pragma pack(pop)

// Column type codes with their byte sizes: a 16-byte text, a 4-byte integer and an 8-byte real,
// matching Rec.
const int kTypes[] = {2, 0, 1};
const int kSizes[] = {16, 4, 8};
const char* const kNames[] = {"Date", "n", "x"};

TEST(Tlh5, TablesRoundTrip) {
  Lib h;
  Temp t;
  const std::string file = t.dir + "/a.h5";
  const auto inst = h.create();
  ASSERT_NE(inst, 0u);
  ASSERT_EQ(h.createFile(inst, file.c_str()), 0);
  ASSERT_EQ(h.createGroup(inst, "sim"), 0);
  ASSERT_EQ(h.createTable(inst, "run", 3, kTypes, kSizes, kNames), 0);
  // A second table of the same name returns -2, which is below zero.
  EXPECT_LT(h.createTable(inst, "run", 3, kTypes, kSizes, kNames), 0);  // exists already
  Rec recs[3] = {{"2001-01-01", 1, 0.5}, {"2001-01-02", -2, 1.5}, {"2001-01-03", 3, 2.5}};
  EXPECT_EQ(h.append(inst, "run", 2, recs), 2);
  // A table that does not exist gives -1.
  EXPECT_EQ(h.append(inst, "none", 1, recs), -1);
  h.close(inst);
  // Open again and go on appending; writing at the end appends.
  ASSERT_EQ(h.openFile(inst, file.c_str()), 0);
  ASSERT_EQ(h.openGroup(inst, "sim"), 0);
  // After the reopen the layout is read back from the file; start 2 equals the row count, so the
  // record is appended as row 3.
  EXPECT_EQ(h.write(inst, "run", 2, 1, &recs[2]), 1);
  Rec changed = {"2001-01-09", 9, 9.5};
  EXPECT_EQ(h.write(inst, "run", 0, 1, &changed), 1);
  // Start 7 lies past the 3 rows, so nothing is written.
  EXPECT_EQ(h.write(inst, "run", 7, 1, &changed), -1);  // past the end
  h.close(inst);
  h.destroy(inst);

  const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(f, 0);
  const hid_t g = H5Gopen2(f, "sim", H5P_DEFAULT);
  hsize_t nf = 0, nr = 0;
  ASSERT_GE(H5TBget_table_info(g, "run", &nf, &nr), 0);
  EXPECT_EQ(nf, 3u);
  EXPECT_EQ(nr, 3u);
  Rec back[3];
  // Offsets of the packed record: Date at 0, n at 16 after the 16 text bytes, and x at 20 after
  // the 4 integer bytes.
  const size_t offsets[] = {0, 16, 20}, sizes[] = {16, 4, 8};
  ASSERT_GE(H5TBread_table(g, "run", sizeof(Rec), offsets, sizes, back), 0);
  // The packed members are read by value: a reference to one would be misaligned.
  EXPECT_STREQ(back[0].date, "2001-01-09");
  EXPECT_EQ(int{back[0].n}, 9);
  EXPECT_EQ(int{back[1].n}, -2);
  EXPECT_EQ(double{back[2].x}, 2.5);
  const hid_t ds = H5Dopen2(g, "run", H5P_DEFAULT);
  const hid_t type = H5Dget_type(ds);
  EXPECT_EQ(H5Tget_size(type), 28u);  // packed
  const hid_t m1 = H5Tget_member_type(type, 1);
  EXPECT_EQ(H5Tget_order(m1), H5T_ORDER_LE);
  EXPECT_EQ(H5Tget_size(m1), 4u);
  H5Tclose(m1);
  const hid_t m0 = H5Tget_member_type(type, 0);
  EXPECT_EQ(H5Tget_strpad(m0), H5T_STR_NULLPAD);
  H5Tclose(m0);
  H5Tclose(type);
  H5Dclose(ds);
  H5Gclose(g);
  H5Fclose(f);
}

TEST(Tlh5, BadArgumentsAreRefused) {
  Lib h;
  Temp t;
  const auto inst = h.create();
  // Every call before a file is open fails.
  EXPECT_LT(h.createTable(inst, "t", 3, kTypes, kSizes, kNames), 0);  // no file
  EXPECT_LT(h.createGroup(inst, "g"), 0);
  // H5Fcreate does not create the missing folder, so this fails.
  EXPECT_LT(h.createFile(inst, (t.dir + "/missing-folder/x.h5").c_str()), 0);
  ASSERT_EQ(h.createFile(inst, (t.dir + "/b.h5").c_str()), 0);
  struct Case {
    int n;
    std::vector<int> types, sizes;
  } cases[] = {
      {0, {}, {}},    // no columns
      {1, {0}, {8}},  // an integer is 4 bytes
      {1, {1}, {4}},  // a real is 8 bytes
      {1, {2}, {0}},  // a text needs bytes
      {1, {7}, {4}},  // no such type
  };
  for (const Case& c : cases) {
    const char* names[] = {"a"};
    // Each case breaks one rule of H5CreateTable: no columns, a wrong size for the type, a zero
    // text size, or an unknown type code.
    EXPECT_LT(h.createTable(inst, "t", c.n, c.types.data(), c.sizes.data(), names), 0);
  }
  const char* noName[] = {nullptr};
  const int ti[] = {0}, si[] = {4};
  EXPECT_LT(h.createTable(inst, "t", 1, ti, si, noName), 0);
  EXPECT_LT(h.append(inst, "t", -1, nullptr), 0);
  // Handle 0 maps to no instance and is refused.
  EXPECT_LT(h.createFile(0, "x"), 0);
  h.destroy(inst);
  h.destroy(0);  // nothing
}

}  // namespace

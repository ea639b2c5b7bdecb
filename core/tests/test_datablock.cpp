// The data block: hand-made hex fixtures, the damaged blocks the reader must refuse, the
// contiguous storage of scalar arrays, and a randomised round trip over many value trees.
#include "core/ddmlvalue.h"
#include "core/typeval.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {
// Allocations still to succeed before one fails; negative: none fails.
int gAllocationsLeft = -1;
bool gAllocationFailed = false;
}  // namespace

// This program's allocations, so that a test can make one of them fail.
void* operator new(std::size_t n) {
  if (gAllocationsLeft == 0) {
    gAllocationsLeft = -1;
    gAllocationFailed = true;
    throw std::bad_alloc();
  }
  if (gAllocationsLeft > 0) --gAllocationsLeft;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vdn {
namespace {

// In its lifetime the allocation after the first `n` fails, the others succeed.
struct FailingAllocations {
  explicit FailingAllocations(int n) {
    gAllocationsLeft = n;
    gAllocationFailed = false;
  }
  ~FailingAllocations() { gAllocationsLeft = -1; }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

// A value emptied, reshaped and rebuilt in place, as descendants do.
struct Rebuildable : TDDMLValue {
  using TDDMLValue::TDDMLValue;
  using TTypedValue::initFromValue;
  using TTypedValue::setShape;
};

using Bytes = std::vector<std::uint8_t>;

Bytes hex(const char* text) {
  Bytes b;
  int nibble = -1;
  for (const char* p = text; *p; ++p) {
    int v = -1;
    if (*p >= '0' && *p <= '9')
      v = *p - '0';
    else if (*p >= 'a' && *p <= 'f')
      v = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F')
      v = *p - 'A' + 10;
    if (v < 0) continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      b.push_back(static_cast<std::uint8_t>(nibble * 16 + v));
      nibble = -1;
    }
  }
  return b;
}

std::unique_ptr<TDDMLValue> fromXML(const std::string& xml) {
  return std::make_unique<TDDMLValue>(xml, "");
}

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Reads a block from a buffer of exactly its size, so that any read past the end is a fault
// that the sanitizers (and the fuzz target) see.
std::size_t readExact(TTypedValue& v, const Bytes& b) {
  auto buf = std::make_unique<std::uint8_t[]>(b.size() ? b.size() : 1);
  if (!b.empty()) std::memcpy(buf.get(), b.data(), b.size());
  return v.setData(b.empty() ? nullptr : buf.get(), b.size());
}

struct Fixture {
  const char* type;
  const char* block;
  const char* text;  // asText after reading the block
};

const Fixture kFixtures[] = {
    {"<type kind=\"double\" array=\"T\"/>",
     "03000000 000000000000F83F 0000000000000040 00000000000004C0", "[1.5, 2.0, -2.5]"},
    {"<type><field name=\"a\" kind=\"integer2\"/><field name=\"s\" kind=\"string\"/></type>",
     "0201 02000000 6162", "[a: 258, s: ab]"},
    {"<type kind=\"integer4\" array=\"T\"/>", "00000000", "[]"},
    {"<type kind=\"wstring\"/>", "03000000 6100 6200 6300", "abc"},
    {"<type kind=\"string\"/>", "00000000", ""},
    {"<type kind=\"integer1\"/>", "FE", "-2"},
    {"<type kind=\"integer8\"/>", "FFFFFFFFFFFFFFFF", "-1"},
    {"<type kind=\"single\"/>", "0000C03F", "1.5"},
    {"<type kind=\"boolean\"/>", "01", "true"},
    {"<type kind=\"char\"/>", "41", "A"},
    {"<type kind=\"wchar\"/>", "AC20", "\xE2\x82\xAC"},
    {"<type kind=\"string\" array=\"T\"/>", "02000000 01000000 78 00000000", "[x, ]"},
    // an array of records: count, then each record's fields back to back
    {"<type array=\"T\"><element><field name=\"d\" kind=\"integer4\"/><field name=\"b\" "
     "kind=\"boolean\"/></element></type>",
     "02000000 07000000 01 F9FFFFFF 00", "[[d: 7, b: true], [d: -7, b: false]]"},
    // the "timestep" record
    {"<type><field name=\"startDay\" kind=\"integer4\" unit=\"d\"/><field name=\"startSec\" "
     "kind=\"integer4\" unit=\"s\"/>"
     "<field name=\"startSecPart\" kind=\"double\" unit=\"s\"/><field name=\"endDay\" "
     "kind=\"integer4\" unit=\"d\"/>"
     "<field name=\"endSec\" kind=\"integer4\" unit=\"s\"/><field name=\"endSecPart\" "
     "kind=\"double\" unit=\"s\"/></type>",
     "4F532500 00000000 0000000000000000 50532500 7F510100 000000000000E03F",
     "[startDay: 2446159, startSec: 0, startSecPart: 0.0, endDay: 2446160, endSec: 86399, "
     "endSecPart: 0.5]"},
};

TEST(DataBlock, HexFixturesReadAndWriteBack) {
  for (const Fixture& f : kFixtures) {
    auto v = fromXML(f.type);
    Bytes block = hex(f.block);
    EXPECT_EQ(readExact(*v, block), block.size()) << f.type;
    EXPECT_EQ(v->asText(), f.text) << f.type;
    EXPECT_EQ(v->sizeBytes(), block.size()) << f.type;
    EXPECT_EQ(v->getData(), block) << f.type;
  }
}

TEST(DataBlock, SizesOfBuiltValues) {
  auto doubles = std::make_unique<TDDMLValue>("d", btyDouble, 3);
  EXPECT_EQ(doubles->sizeBytes(), 28u);
  Bytes block = doubles->getData();
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), hex("03000000"));
  auto empty = std::make_unique<TDDMLValue>("e", btyInt4, 0);
  EXPECT_EQ(empty->getData(), hex("00000000"));
  auto w = std::make_unique<TDDMLValue>("w", btyWString);
  w->setValue("abc");
  EXPECT_EQ(w->sizeBytes(), 10u);
  auto back = std::make_unique<TDDMLValue>("w", btyWString);
  back->setData(w->getData());
  EXPECT_EQ(back->Count(), 3);
  auto rec = fromXML(
      "<type><field name=\"a\" kind=\"integer2\"/><field name=\"s\" kind=\"string\"/></type>");
  rec->getMember(2)->setValue("ab");
  EXPECT_EQ(rec->sizeBytes(), 8u);
}

TEST(DataBlock, CountsResizeArrays) {
  auto a = std::make_unique<TDDMLValue>("a", btyInt4, 5);
  for (int k = 1; k <= 5; ++k) a->getMember(k)->setValue(k);
  // Shrinking works from the end; the last one removed (the first element) is kept.
  TTypedValue* first = a->getMember(1);
  readExact(*a, hex("00000000"));
  EXPECT_EQ(a->memberCount(), 0);
  EXPECT_EQ(a->elementTemplate(), first);
  readExact(*a, hex("07000000 01000000 02000000 03000000 04000000 05000000 06000000 07000000"));
  EXPECT_EQ(a->asText(), "[1, 2, 3, 4, 5, 6, 7]");

  // No block at all: an array empties, a scalar and a record stay as they are.
  readExact(*a, {});
  EXPECT_EQ(a->memberCount(), 0);
  auto d = std::make_unique<TDDMLValue>("d", btyDouble);
  d->setValue(4.0);
  readExact(*d, {});
  EXPECT_EQ(d->asDouble(), 4.0);

  auto s = std::make_unique<TDDMLValue>("s", btyString);
  s->setValue("long text");
  readExact(*s, hex("00000000"));
  EXPECT_EQ(s->asString(), "");
  EXPECT_EQ(s->sizeBytes(), 4u);
}

TEST(DataBlock, DamagedBlocksAreRefusedByName) {
  struct Case {
    const char* type;
    const char* block;
    const char* error;
  };
  const Case cases[] = {
      {"<type name=\"rate\" kind=\"double\"/>", "000000",
       "Data block too short for double \"rate\": needs 8 bytes, 3 left"},
      {"<type name=\"xs\" kind=\"double\" array=\"T\"/>", "0200",
       "Data block too short for array of double \"xs\": needs a 4-byte count, 2 bytes left"},
      {"<type name=\"xs\" kind=\"double\" array=\"T\"/>", "FFFFFFFF",
       "Invalid element count -1 in data block for array of double \"xs\": 0 bytes left"},
      {"<type name=\"xs\" kind=\"double\" array=\"T\"/>", "FFFFFF7F 0000000000000000",
       "Invalid element count 2147483647 in data block for array of double \"xs\": 8 bytes left"},
      {"<type name=\"xs\" kind=\"double\" array=\"T\"/>", "02000000 0000000000000000",
       "Invalid element count 2 in data block for array of double \"xs\": 8 bytes left"},
      {"<type name=\"s\" kind=\"string\"/>", "05000000 6162",
       "Invalid length 5 in data block for string \"s\": 2 bytes left"},
      {"<type name=\"s\" kind=\"string\"/>", "FBFFFFFF",
       "Invalid length -5 in data block for string \"s\": 0 bytes left"},
      {"<type name=\"w\" kind=\"wstring\"/>", "02000000 610062",
       "Invalid length 2 in data block for wstring \"w\": 3 bytes left"},
      {"<type name=\"r\"><field name=\"a\" kind=\"integer4\"/><field name=\"b\" "
       "kind=\"integer4\"/></type>",
       "01000000 0200", "Data block too short for integer4 \"b\": needs 4 bytes, 2 left"},
      // elements carry no name; the error names the array
      {"<type name=\"days\" kind=\"integer4\" array=\"T\"><element kind=\"string\"/></type>",
       "02000000 00000000 09000000",
       "Invalid length 9 in data block for string \"days\": 0 bytes left"},
      // records of no bytes still cannot multiply without end
      {"<type name=\"e\" array=\"T\"><element kind=\"defined\"/></type>", "FFFFFF7F",
       "Invalid element count 2147483647 in data block for array of defined \"e\": 0 bytes left"},
  };
  for (const Case& c : cases) {
    auto v = fromXML(c.type);
    EXPECT_EQ(errorOf([&] { readExact(*v, hex(c.block)); }), c.error) << c.type;
  }
  auto defined = std::make_unique<TDDMLValue>("d", btyDefined);
  EXPECT_EQ(errorOf([&] { readExact(*defined, hex("00")); }),
            "Internal error: bad datatype in copyDataBlock");
}

TEST(DataBlock, TrailingBytesAreReportedNotRead) {
  auto d = std::make_unique<TDDMLValue>("d", btyInt2);
  EXPECT_EQ(readExact(*d, hex("0100 FFFF")), 2u);
  EXPECT_EQ(d->asInteger(), 1);
}

// A lone fixed-size scalar is read with one copy; the same bytes read as the only field of a
// record go through the full walk. Both must agree on value, bytes consumed and refusals.
TEST(DataBlock, LoneScalarsReadAsTheFullWalkReadsThem) {
  struct Case {
    const char* kind;
    const char* block;
  };
  const Case cases[] = {
      {"integer1", "FE"},           {"integer2", "3412"},
      {"integer4", "78563412"},     {"integer8", "0102030405060708"},
      {"single", "0000C03F"},       {"double", "000000000000F83F"},
      {"boolean", "01"},            {"char", "41"},
      {"wchar", "4100"},            {"double", "000000000000F83F 0102"},  // trailing bytes
      {"double", "000000"},         {"integer4", "0100"},                 // too short
  };
  for (const Case& c : cases) {
    auto scalar = fromXML(std::string("<type name=\"v\" kind=\"") + c.kind + "\"/>");
    auto record = fromXML(std::string("<type name=\"r\"><field name=\"v\" kind=\"") + c.kind +
                          "\"/></type>");
    const Bytes b = hex(c.block);
    std::size_t fast = 0, walked = 0;
    const std::string fastError = errorOf([&] { fast = readExact(*scalar, b); });
    const std::string walkError = errorOf([&] { walked = readExact(*record, b); });
    EXPECT_EQ(fastError, walkError) << c.kind << " " << c.block;
    EXPECT_EQ(fast, walked) << c.kind << " " << c.block;
    EXPECT_EQ(scalar->getData(), record->getMember(1)->getData()) << c.kind << " " << c.block;
  }
}

// A record of fixed-size scalars copies each field at once; the same record as the field of
// another record is reached through the full walk. Both must agree.
TEST(DataBlock, FlatRecordsReadAsTheFullWalkReadsThem) {
  // A flat record, and one whose text field in the middle sends the read to the walk after its
  // first field has been copied.
  const struct {
    std::string fields;
    std::vector<const char*> blocks;
  } records[] = {
      {"<field name=\"a\" kind=\"integer4\"/><field name=\"b\" kind=\"double\"/>"
       "<field name=\"c\" kind=\"boolean\"/>",
       {
           "07000000 000000000000F83F 01",       // exactly
           "07000000 000000000000F83F 01 FFFF",  // trailing bytes
           "07000000 000000000000F83F",          // one byte short
           "0700",                               // far too short
       }},
      {"<field name=\"a\" kind=\"integer4\"/><field name=\"s\" kind=\"string\"/>"
       "<field name=\"b\" kind=\"double\"/>",
       {
           "07000000 02000000 6869 000000000000F83F",     // exactly
           "07000000 02000000 6869 000000000000F83F 01",  // trailing bytes
           "07000000 02000000 6869 000000000000F8",       // one byte short
           "07000000 09000000 6869",                      // a text longer than the block
       }},
  };
  for (const auto& r : records)
    for (const char* block : r.blocks) {
      const std::string& fields = r.fields;
      auto flat = fromXML("<type name=\"r\">" + fields + "</type>");
      auto outer = fromXML("<type name=\"o\"><field name=\"r\">" + fields + "</field></type>");
      ASSERT_EQ(outer->getMember(1)->memberCount(), 3) << "the nested record is built as written";
      const Bytes b = hex(block);
      std::size_t fast = 0, walked = 0;
      const std::string fastError = errorOf([&] { fast = readExact(*flat, b); });
      const std::string walkError = errorOf([&] { walked = readExact(*outer, b); });
      EXPECT_EQ(fastError.empty(), walkError.empty()) << block << ": " << fastError << " / " << walkError;
      EXPECT_EQ(fast, walked) << block;
      EXPECT_EQ(flat->getData(), outer->getMember(1)->getData()) << block;
    }
}

// The size of a value's block, answered at once for scalars and empty values, is the number of
// bytes its block takes when written, whatever it held before.
TEST(DataBlock, TheSizeAskedIsTheSizeWritten) {
  auto written = [](const TTypedValue& v) {
    // Written over two different fills: the first byte where they still differ is past the end.
    std::uint8_t a[256], b[256];
    std::memset(a, 0xAB, sizeof a);
    std::memset(b, 0xCD, sizeof b);
    v.getData(a);
    v.getData(b);
    std::size_t n = 0;
    while (n < sizeof a && a[n] == b[n]) ++n;
    return n;
  };
  const struct {
    const char* type;
    int elements;  // -1: left as built; else the array is set to this many, then emptied if 0
  } cases[] = {
      {"<type/>", -1},
      {"<type name=\"r\"><field name=\"a\" kind=\"integer4\"/></type>", -1},
      {"<type kind=\"double\" array=\"T\"/>", -1},
      {"<type kind=\"double\" array=\"T\"/>", 3},
      {"<type kind=\"double\" array=\"T\"/>", 0},
      {"<type kind=\"string\" array=\"T\"/>", 0},
      {"<type array=\"T\"><element><field name=\"d\" kind=\"integer4\"/></element></type>", 0},
      {"<type kind=\"string\"/>", -1},
      {"<type kind=\"integer2\"/>", -1},
  };
  for (const auto& c : cases) {
    auto v = fromXML(c.type);
    if (c.elements >= 0) {
      v->setElementCount(3);
      v->setElementCount(c.elements);
    }
    EXPECT_EQ(v->sizeBytes(), written(*v)) << c.type << " " << c.elements;
  }
}

// A value of fixed-size parts is written in one pass where it fits; whatever it writes is the
// block getData writes, and every value it declines is one getData still writes.
TEST(DataBlock, OnePassBlocksAreTheBlocksGetDataWrites) {
  const struct {
    const char* type;
    const char* block;  // read in first, so that the value holds data; "" leaves it as built
    bool flat;          // taken in one pass when there is room
  } cases[] = {
      {"<type kind=\"integer1\"/>", "FE", true},
      {"<type kind=\"integer2\"/>", "3412", true},
      {"<type kind=\"integer4\"/>", "78563412", true},
      {"<type kind=\"integer8\"/>", "0102030405060708", true},
      {"<type kind=\"single\"/>", "0000C03F", true},
      {"<type kind=\"double\"/>", "000000000000F83F", true},
      {"<type kind=\"boolean\"/>", "01", true},
      {"<type kind=\"char\"/>", "41", true},
      {"<type kind=\"wchar\"/>", "4100", true},
      {"<type kind=\"string\"/>", "02000000 6869", false},
      {"<type kind=\"wstring\"/>", "01000000 6800", false},
      {"<type/>", "", true},
      {"<type name=\"r\"><field name=\"a\" kind=\"integer4\"/><field name=\"b\" "
       "kind=\"double\"/><field name=\"c\" kind=\"boolean\"/></type>",
       "07000000 000000000000F83F 01", true},
      {"<type name=\"t\"><field name=\"d\" kind=\"integer4\"/><field name=\"s\" "
       "kind=\"integer4\"/><field name=\"p\" kind=\"double\"/></type>",
       "01000000 02000000 000000000000E03F", true},
      {"<type name=\"r\"><field name=\"a\" kind=\"integer4\"/><field name=\"s\" "
       "kind=\"string\"/></type>",
       "07000000 02000000 6869", false},
      {"<type name=\"o\"><field name=\"r\"><field name=\"a\" kind=\"integer4\"/></field>"
       "</type>",
       "07000000", false},
      {"<type kind=\"double\" array=\"T\"/>", "02000000 000000000000F03F 0000000000000040",
       false},
      {"<type array=\"T\"><element><field name=\"d\" kind=\"integer4\"/></element></type>",
       "01000000 05000000", false},
  };
  for (const auto& c : cases) {
    auto v = fromXML(c.type);
    if (*c.block) v->setData(hex(c.block));
    const Bytes full = v->getData();
    ASSERT_EQ(full.size(), v->sizeBytes()) << c.type;
    // Rooms: none, one byte short, exactly, ample.
    const std::size_t rooms[] = {0, full.empty() ? 0 : full.size() - 1, full.size(),
                                 full.size() + 16};
    for (std::size_t room : rooms) {
      Bytes buf(room + 1, 0xAB);
      const std::size_t n = v->getFlatData(buf.data(), room);
      const bool fits = full.size() <= room;
      if (c.flat && fits) {
        ASSERT_EQ(n, full.size()) << c.type << " room " << room;
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n)), full)
            << c.type << " room " << room;
        EXPECT_EQ(buf[n], 0xAB) << c.type << ": nothing written past the block";
      } else {
        EXPECT_EQ(n, TTypedValue::NOT_FLAT) << c.type << " room " << room;
      }
    }
  }
}

// A record of fixed-size scalar fields keeps where its fields' bytes are and reads and writes
// its block in one pass from that; the blocks, the fields read and the failures must be those of
// the member-by-member walk, however the record was made and after fields are added to it.
TEST(DataBlock, RecordsReadAndWrittenInOnePassAsTheWalkDoes) {
  const std::string stepType =
      "<type name=\"step\"><field name=\"sd\" kind=\"integer4\"/><field name=\"ss\" "
      "kind=\"integer4\"/><field name=\"sp\" kind=\"double\"/><field name=\"ed\" "
      "kind=\"integer4\"/><field name=\"es\" kind=\"integer4\"/><field name=\"ep\" "
      "kind=\"double\"/></type>";
  const std::string everyKind =
      "<type name=\"k\"><field name=\"a\" kind=\"integer1\"/><field name=\"b\" "
      "kind=\"integer2\"/><field name=\"c\" kind=\"integer8\"/><field name=\"d\" "
      "kind=\"single\"/><field name=\"e\" kind=\"boolean\"/><field name=\"f\" "
      "kind=\"char\"/><field name=\"g\" kind=\"wchar\"/><field name=\"h\" "
      "kind=\"double\"/></type>";
  // A time step whose block has been written once, so that it holds its one-pass layout.
  const auto writtenStep = [&] {
    auto r = std::make_unique<Rebuildable>(stepType, "");
    std::uint8_t buf[64];
    EXPECT_EQ(r->getFlatData(buf, sizeof buf), 32u);
    return r;
  };
  using Make = std::function<std::unique_ptr<TDDMLValue>()>;
  const struct {
    const char* what;
    Make make;
    bool flat;
  } cases[] = {
      {"a time step", [&] { return fromXML(stepType); }, true},
      {"every fixed-size kind", [&] { return fromXML(everyKind); }, true},
      {"a copy", [&] { return std::make_unique<TDDMLValue>(*fromXML(stepType)); }, true},
      {"fields added one by one",
       [] {
         auto r = fromXML("<type/>");
         r->addScalar("x", btyInt2);
         r->addScalar("y", btyDouble);
         r->addScalar("z", btyInt1);
         return r;
       },
       true},
      {"a field added after the record was written",
       [&] {
         auto r = fromXML(stepType);
         std::uint8_t buf[64];
         EXPECT_EQ(r->getFlatData(buf, sizeof buf), 32u);
         r->addScalar("extra", btyInt8);
         return r;
       },
       true},
      {"one time of int, single and double",
       [] {
         return fromXML(
             "<type name=\"t\"><field name=\"d\" kind=\"integer4\"/><field name=\"s\" "
             "kind=\"single\"/><field name=\"p\" kind=\"double\"/></type>");
       },
       true},
      {"a day and a second, each of four bytes",
       [] {
         return fromXML(
             "<type name=\"ds\"><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" "
             "kind=\"integer4\"/></type>");
       },
       true},
      {"integers and singles, then a field of four bytes added",
       [] {
         auto r = fromXML(
             "<type name=\"f\"><field name=\"a\" kind=\"single\"/><field name=\"b\" "
             "kind=\"integer4\"/><field name=\"c\" kind=\"single\"/></type>");
         r->addScalar("d", btyInt4);
         return r;
       },
       true},
      {"fields of four bytes, then one of two",
       [] {
         auto r = fromXML("<type/>");
         r->addScalar("a", btyInt4);
         r->addScalar("b", btySingle);
         r->addScalar("c", btyInt2);
         return r;
       },
       true},
      {"a time step grown by a third time after it was written",
       [&] {
         auto r = fromXML(stepType);
         std::uint8_t buf[64];
         EXPECT_EQ(r->getFlatData(buf, sizeof buf), 32u);
         r->addScalar("xd", btyInt4);
         EXPECT_EQ(r->getFlatData(buf, sizeof buf), 36u);
         r->addScalar("xs", btyInt4);
         r->addScalar("xp", btyDouble);
         return r;
       },
       true},
      {"a time step and one more integer",
       [&] {
         auto r = fromXML(stepType);
         r->addScalar("more", btyInt4);
         return r;
       },
       true},
      {"sixteen bytes not in the order of a time",
       [] {
         return fromXML(
             "<type name=\"u\"><field name=\"a\" kind=\"integer4\"/><field name=\"b\" "
             "kind=\"double\"/><field name=\"c\" kind=\"integer4\"/></type>");
       },
       true},
      {"a time whose fraction is an eight-byte integer, then two bytes",
       [] {
         auto r = fromXML("<type/>");
         r->addScalar("d", btyInt4);
         r->addScalar("s", btyInt4);
         r->addScalar("p", btyInt8);
         r->addScalar("w", btyInt2);
         return r;
       },
       true},
      {"a text field added after the record was written",
       [&] {
         auto r = fromXML(stepType);
         std::uint8_t buf[64];
         EXPECT_EQ(r->getFlatData(buf, sizeof buf), 32u);
         r->addScalar("note", btyString);
         return r;
       },
       false},
      {"a record field",
       [] {
         return fromXML(
             "<type name=\"o\"><field name=\"a\" kind=\"double\"/><field name=\"r\"><field "
             "name=\"b\" kind=\"integer4\"/></field></type>");
       },
       false},
      {"a written time step emptied, then given other fields",
       [&] {
         auto r = writtenStep();
         r->initFromValue(*fromXML("<type/>"));
         r->addScalar("a", btyInt8);
         r->addScalar("b", btyInt2);
         return r;
       },
       true},
      {"a written time step rebuilt as a copy of a shorter record",
       [&] {
         auto r = writtenStep();
         r->initFromValue(
             *fromXML("<type name=\"s\"><field name=\"d\" kind=\"integer4\"/><field name=\"w\" "
                      "kind=\"integer2\"/></type>"));
         return r;
       },
       true},
      {"a written time step made a scalar and a record again, then given a field",
       [&] {
         auto r = writtenStep();
         r->setShape(true, false, false);
         r->setShape(false, false, true);
         r->addScalar("more", btyInt4);
         return r;
       },
       true},
      {"a written time step made an array and a record again, then given a text",
       [&] {
         auto r = writtenStep();
         r->setShape(false, true, false);
         r->setShape(false, false, true);
         r->addScalar("note", btyString);
         return r;
       },
       false},
  };
  for (const auto& c : cases) {
    auto v = c.make();
    // The fields' blocks from the walk, and a new block of other bytes in the same places.
    const Bytes before = v->getData();
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    for (int i = 1; i <= v->memberCount(); ++i) ends.push_back(at += v->getMember(i)->sizeBytes());
    ASSERT_EQ(at, before.size()) << c.what;
    Bytes block = before;
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 3);
    if (!c.flat) {
      // Text counts and nested blocks stay as they were: only fixed-size fields change.
      block = before;
      std::memcpy(block.data(), "\x11\x22\x33\x44\x55\x66\x77\x08", 8);
    }
    Bytes out(block.size() + 8, 0xAB);
    EXPECT_EQ(v->getFlatData(out.data(), out.size()),
              c.flat ? before.size() : TTypedValue::NOT_FLAT)
        << c.what;
    if (c.flat) {
      EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(before.size())), before)
          << c.what;
    }

    // A block one byte short fails as the walk fails, with the whole fields before it read.
    if (c.flat && block.size() > 1) {
      Bytes shortBlock(block.begin(), block.end() - 1);
      EXPECT_NE(errorOf([&] { readExact(*v, shortBlock); }), "") << c.what;
      Bytes expect = before;
      std::size_t whole = 0;
      for (std::size_t e : ends)
        if (e <= shortBlock.size()) whole = e;
      std::copy(block.begin(), block.begin() + static_cast<long>(whole), expect.begin());
      EXPECT_EQ(v->getData(), expect) << c.what;
    }
    EXPECT_EQ(readExact(*v, block), block.size()) << c.what;
    EXPECT_EQ(v->getData(), block) << c.what;
    std::size_t from = 0;
    for (int i = 1; i <= v->memberCount(); ++i) {
      const TTypedValue* m = v->getMember(i);
      const std::size_t to = ends[static_cast<std::size_t>(i - 1)];
      if (m->isScalar() && m->scalarBytes()) {
        EXPECT_EQ(
            Bytes(m->scalarBytes(), m->scalarBytes() + (to - from)),
            Bytes(block.begin() + static_cast<long>(from), block.begin() + static_cast<long>(to)))
            << c.what << " field " << i;
      }
      from = to;
    }
    // Written again in one pass: exactly the block read, nothing past it; no room, nothing.
    std::fill(out.begin(), out.end(), 0xAB);
    const std::size_t n = v->getFlatData(out.data(), block.size());
    if (c.flat) {
      ASSERT_EQ(n, block.size()) << c.what;
      EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(n)), block) << c.what;
      EXPECT_EQ(out[n], 0xAB) << c.what;
      EXPECT_EQ(v->getFlatData(out.data(), block.size() - 1), TTypedValue::NOT_FLAT) << c.what;
    } else {
      EXPECT_EQ(n, TTypedValue::NOT_FLAT) << c.what;
    }
  }
  // A copy writes its own fields, not those of the record it was made from.
  auto original = fromXML(stepType);
  TDDMLValue copy(*original);
  copy.getMember(3)->setValue(2.5);
  std::uint8_t a[32], b[32];
  ASSERT_EQ(original->getFlatData(a, 32), 32u);
  ASSERT_EQ(copy.getFlatData(b, 32), 32u);
  double pa = 0, pb = 0;
  std::memcpy(&pa, a + 8, 8);
  std::memcpy(&pb, b + 8, 8);
  EXPECT_EQ(pa, 0.0);
  EXPECT_EQ(pb, 2.5);
}

// A field added while one of its addition's allocations fails, each in turn, whether the failure
// stops the addition or not: the record's block, written and read in one pass, is still the
// walk's over the fields it holds.
TEST(DataBlock, AFieldAddedWhileAnAllocationFailsLeavesTheBlockOfTheFieldsHeld) {
  const char* const stepType =
      "<type name=\"step\"><field name=\"sd\" kind=\"integer4\"/><field name=\"ss\" "
      "kind=\"integer4\"/><field name=\"sp\" kind=\"double\"/><field name=\"ed\" "
      "kind=\"integer4\"/><field name=\"es\" kind=\"integer4\"/><field name=\"ep\" "
      "kind=\"double\"/></type>";
  const struct {
    const char* what;
    const char* type;
    std::vector<TBaseType> before;  // added first, with nothing failing
    TBaseType added;
  } cases[] = {
      {"the first field of an empty record", "<type/>", {}, btyInt4},
      {"the second field", "<type/>", {btyDouble}, btyInt2},
      {"a fifth field", "<type/>", {btyInt4, btyInt4, btyDouble, btyInt1}, btyInt8},
      {"a field after a time step", stepType, {}, btyInt4},
      {"a ninth field after a time step", stepType, {btyInt4, btyInt4}, btyDouble},
      {"a text after a time step", stepType, {}, btyString},
  };
  for (const auto& c : cases) {
    bool failed = true;
    for (int n = 0; failed; ++n) {
      const std::string what = std::string(c.what) + ", allocation " + std::to_string(n);
      auto rec = fromXML(c.type);
      for (TBaseType k : c.before) rec->addScalar("f", k);
      std::uint8_t out[128];
      ASSERT_NE(rec->getFlatData(out, sizeof out), TTypedValue::NOT_FLAT) << what;
      const int held = rec->memberCount();
      {
        FailingAllocations failing(n);
        try {
          rec->addScalar("added", c.added);
        } catch (const std::bad_alloc&) {
        }
        failed = gAllocationFailed;
      }
      const Bytes walk = rec->getData();
      const std::size_t flat = rec->getFlatData(out, sizeof out);
      // An empty text's block is its count of 0, left as it is below.
      const bool text = c.added == btyString && rec->memberCount() > held;
      if (text) {
        EXPECT_EQ(flat, TTypedValue::NOT_FLAT) << what;
      } else {
        ASSERT_EQ(flat, walk.size()) << what;
        EXPECT_EQ(Bytes(out, out + flat), walk) << what;
      }
      Bytes block = walk;
      for (std::size_t i = 0; i < block.size(); ++i)
        if (!text || i < walk.size() - 4) block[i] = static_cast<std::uint8_t>(i * 3 + 2);
      EXPECT_EQ(readExact(*rec, block), block.size()) << what;
      EXPECT_EQ(rec->getData(), block) << what;
    }
  }
}

// A field that reads a block into its record as it is destroyed with it: the record, being
// destroyed, reads into the fields it still holds and no others.
struct ReadingAtTeardown : TDDMLValue {
  using TDDMLValue::TDDMLValue;
  ~ReadingAtTeardown() override {
    if (!into) return;
    *read = into->setData(block.data(), block.size());
    *after = into->getData();
  }
  TTypedValue* into = nullptr;
  Bytes block;
  std::size_t* read = nullptr;
  Bytes* after = nullptr;
};

TEST(DataBlock, ARecordBeingDestroyedReadsIntoTheFieldsItStillHolds) {
  const char* const stepType =
      "<type name=\"step\"><field name=\"sd\" kind=\"integer4\"/><field name=\"ss\" "
      "kind=\"integer4\"/><field name=\"sp\" kind=\"double\"/><field name=\"ed\" "
      "kind=\"integer4\"/><field name=\"es\" kind=\"integer4\"/><field name=\"ep\" "
      "kind=\"double\"/></type>";
  const struct {
    const char* what;
    const char* type;
    TBaseType last;    // the kind of the field added last, the one read at its teardown
    std::size_t kept;  // the bytes of the fields before it
  } cases[] = {
      {"a time step and an integer", stepType, btyInt4, 32},
      {"a time step and a real", stepType, btyDouble, 32},
      {"two small integers and a real",
       "<type name=\"p\"><field name=\"a\" kind=\"integer1\"/><field name=\"b\" "
       "kind=\"integer2\"/></type>",
       btyDouble, 3},
      {"no other field", "<type/>", btyInt8, 0},
  };
  for (const auto& c : cases) {
    std::size_t read = 0;
    Bytes after;
    Bytes block;
    {
      auto rec = fromXML(c.type);
      auto last = std::make_unique<ReadingAtTeardown>("last", c.last);
      ReadingAtTeardown* field = last.get();
      rec->addMember(std::move(last));
      const Bytes whole = rec->getData();
      ASSERT_EQ(whole.size(), c.kept + fixedSizeOf(c.last)) << c.what;
      std::uint8_t buf[64];
      ASSERT_EQ(rec->getFlatData(buf, sizeof buf), whole.size()) << c.what;  // written once
      block.resize(whole.size());
      for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 5 + 1);
      field->into = rec.get();
      field->block = block;
      field->read = &read;
      field->after = &after;
    }
    EXPECT_EQ(read, c.kept) << c.what;
    EXPECT_EQ(after, Bytes(block.begin(), block.begin() + static_cast<long>(c.kept))) << c.what;
  }
}

TEST(DataBlock, ScalarArraysStayContiguousThroughEdits) {
  // Every structure change of a scalar array must keep elements, values and block in step.
  auto a = std::make_unique<TDDMLValue>("a", btyDouble, 0);
  std::vector<double> model;
  auto check = [&](const char* step) {
    ASSERT_EQ(a->memberCount(), static_cast<int>(model.size())) << step;
    Bytes expect = hex("00000000");
    std::uint32_t n = static_cast<std::uint32_t>(model.size());
    std::memcpy(expect.data(), &n, 4);
    for (std::size_t i = 0; i < model.size(); ++i) {
      EXPECT_EQ(a->getMember(static_cast<int>(i + 1))->asDouble(), model[i])
          << step << " element " << i + 1;
      const auto* p = reinterpret_cast<const std::uint8_t*>(&model[i]);
      expect.insert(expect.end(), p, p + 8);
    }
    EXPECT_EQ(a->getData(), expect) << step;
    EXPECT_EQ(a->sizeBytes(), expect.size()) << step;
  };
  a->setElementCount(3);
  model = {0, 0, 0};
  for (int k = 1; k <= 3; ++k) a->getMember(k)->setValue(k * 1.25);
  model = {1.25, 2.5, 3.75};
  check("filled");
  a->setElementCount(40);  // grows the shared buffer several times
  model.resize(40, 1.25);
  TTypedValue* e40 = a->getMember(40);
  e40->setValue(-1.0);
  model[39] = -1.0;
  check("grown");
  a->deleteElement(2);
  model.erase(model.begin() + 1);
  check("deleted");
  auto extra = std::make_unique<TDDMLValue>("", btyDouble);
  extra->setValue(9.5);
  a->addMember(std::move(extra));
  model.push_back(9.5);
  check("added");
  // An element of another type ends the shared storage; values must survive.
  auto odd = std::make_unique<TDDMLValue>("", btyInt4);
  odd->setValue(7);
  a->addMember(std::move(odd));
  EXPECT_EQ(a->getMember(1)->asDouble(), 1.25);
  EXPECT_EQ(a->getMember(41)->asInteger(), 7);
  EXPECT_EQ(a->sizeBytes(), 4u + 40 * 8 + 4);
  a->setElementCount(5);
  model.resize(5);
  check("shrunk");
  a->setElementCount(0);
  ASSERT_NE(a->elementTemplate(), nullptr);
  EXPECT_EQ(a->elementTemplate()->asDouble(), model[0]);
  a->setElementCount(2);
  model = {model[0], model[0]};
  check("regrown");
  TDDMLValue copy(*a);
  EXPECT_TRUE(copy.equals(a.get()));
  copy.getMember(2)->setValue(100.0);
  EXPECT_FALSE(copy.equals(a.get()));
  check("copy is independent");
}

// -- randomised round trip ------------------------------------------------------------------------

class TreeMaker {
 public:
  explicit TreeMaker(unsigned seed) : rng_(seed) {}

  std::unique_ptr<TDDMLValue> make(int depth) {
    int shape = depth >= 3 ? 0 : pick(0, 9);
    if (shape <= 5) return makeScalar();
    if (shape <= 7) {
      // An array: either of scalars or of records; elements share the first one's structure.
      int n = pick(0, 6);
      if (pick(0, 2) == 0) {
        auto a = std::make_unique<TDDMLValue>("arr", *makeRecord(depth + 1), n);
        for (int i = 1; i <= n; ++i) randomise(*a->getMember(i));
        return a;
      }
      auto a =
          std::make_unique<TDDMLValue>("arr", static_cast<TBaseType>(pick(btyInt1, btyWString)), n);
      for (int i = 1; i <= n; ++i) randomise(*a->getMember(i));
      return a;
    }
    return makeRecord(depth + 1);
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  std::unique_ptr<TDDMLValue> makeScalar() {
    auto t = static_cast<TBaseType>(pick(btyInt1, btyWString));
    auto v = std::make_unique<TDDMLValue>("s" + std::to_string(pick(0, 99)), t);
    randomise(*v);
    return v;
  }

  std::unique_ptr<TDDMLValue> makeRecord(int depth) {
    auto r = std::make_unique<TDDMLValue>("<type name=\"rec\"/>", "");
    int n = pick(0, 4);
    for (int i = 0; i < n; ++i) {
      auto m = make(depth);
      m->setName("f" + std::to_string(i));
      r->addMember(std::move(m));
    }
    return r;
  }

  void randomise(TTypedValue& v) {
    if (!v.isScalar()) {
      for (int i = 1; i <= v.memberCount(); ++i) randomise(*v.getMember(i));
      return;
    }
    std::uint64_t bits = rng_();
    switch (v.baseType()) {
      case btySingle: {
        float f;
        auto b32 = static_cast<std::uint32_t>(bits);
        std::memcpy(&f, &b32, 4);
        v.setValue(f);
        break;
      }
      case btyDouble: {
        double d;
        std::memcpy(&d, &bits, 8);
        v.setValue(d);
        break;
      }
      case btyChar:
        v.setValue(static_cast<char>(bits));
        break;
      case btyWChar:
        v.setValue(static_cast<char16_t>(bits));
        break;
      case btyString:
      case btyWString: {
        std::string s;
        int n = pick(0, 12);
        for (int i = 0; i < n; ++i) s += static_cast<char>(pick(32, 126));
        if (pick(0, 3) == 0) s += "\xC3\xA9\xE2\x82\xAC";
        v.setValue(std::string_view(s));
        break;
      }
      default:
        v.setValue(static_cast<std::int64_t>(bits));
        break;
    }
  }

  std::mt19937_64 rng_;
};

TEST(DataBlock, RandomTreesRoundTripThroughTheirTypeAndBlock) {
  TreeMaker maker(20261215);
  for (int i = 0; i < 3000; ++i) {
    auto tree = maker.make(0);
    Bytes block = tree->getData();
    ASSERT_EQ(block.size(), tree->sizeBytes()) << i;
    // The reader knows the type only from the DDML text, as a component does.
    std::string type = tree->getText(-1, 0);
    auto back = std::make_unique<TDDMLValue>(type, "");
    ASSERT_EQ(readExact(*back, block), block.size()) << i << " " << type;
    ASSERT_TRUE(back->equals(tree.get())) << i << " " << type;
    TDDMLValue viaCopy(*back);
    EXPECT_TRUE(viaCopy.equals(tree.get())) << i;
    auto viaCopyFrom = std::make_unique<TDDMLValue>(type, "");
    viaCopyFrom->copyFrom(tree.get());
    EXPECT_TRUE(viaCopyFrom->equals(tree.get())) << i;
    // Every shorter block is refused rather than read past its end.
    if (block.size() > 1 && i % 10 == 0) {
      Bytes cut(block.begin(), block.end() - 1);
      auto victim = std::make_unique<TDDMLValue>(type, "");
      EXPECT_NE(errorOf([&] { readExact(*victim, cut); }), "") << i << " " << type;
    }
  }
}

}  // namespace
}  // namespace vdn

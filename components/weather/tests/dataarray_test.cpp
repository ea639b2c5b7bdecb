/*
 * Checks TDataArray, a sized array of one element type (real, int, bool or text) that uses
 * BLANK_VALUE to mark a missing reading. The tests cover its stream form, including an older
 * untyped form and damaged input, and the bounds on its size. They also cover conversions between
 * the types, aggregates that skip blanks, and sorting and percentiles.
 */
#include <gtest/gtest.h>

#include "dataarray.h"

namespace vdn {
namespace {

constexpr float M = BLANK_VALUE;

// Builds a daReal array whose slots hold the listed values in order.
TDataArray reals(std::initializer_list<float> v) {
  TDataArray a(static_cast<int32_t>(v.size()), daReal);
  int32_t i = 0;
  for (float x : v) a.setReal(i++, x);
  return a;
}

TEST(DataArrayTest, ByteFormRoundTripsEveryType) {
  TDataArray r = reals({1.5f, M, -2.25f});
  TDataArray n(3, daInt);
  n.setInt(0, -7);
  n.setInt(2, 2000000000);
  TDataArray b(2, daBool);
  b.setBool(1, true);
  TDataArray t(3, daText);
  t.setText(0, "one");
  t.setText(2, "three words");
  // The heap-built empty text array is the only one of size 0, so the Size() check deletes just
  // that one.
  for (const TDataArray* a : {&r, &n, &b, &t, new TDataArray(0, daText)}) {
    TMemStream s;
    a->Store(s);
    s.Seek(0);
    EXPECT_EQ(TDataArray::Load(s), *a);
    if (a->Size() == 0) delete a;
  }
}

// A leading non-negative code is read as a bare count of reals with no size word, so 3 gives three
// floats.
TEST(DataArrayTest, OlderFormAndDamagedStreams) {
  TMemStream s;
  s.WriteI16(3);
  for (float x : {1.0f, 2.0f, 3.0f}) s.WriteF32(x);
  s.Seek(0);
  EXPECT_EQ(TDataArray::Load(s), reals({1, 2, 3}));

  struct Case {
    int16_t code;
    int32_t size;
    size_t dataBytes;
    const char* message;
  } cases[] = {
      {-5, 0, 0, "TDataArray.Load: type code invalid"},
      {16381, 0, 0, "TDataArray.Load: type code invalid"},
      {-1, 5, 16, "TDataArray.Load: size invalid"},  // short data
      {-2, -1, 0, "TDataArray.Load: size invalid"},
      {-3, 100001, 200000, "TDataArray.Load: size invalid"},
      {10, 0, 39, "TDataArray.Load: size invalid"},  // older form, short data
  };
  for (const Case& c : cases) {
    TMemStream d;
    d.WriteI16(c.code);
    // Only negative codes are followed by a 32-bit size, so the older-form case writes no size
    // word.
    if (c.code < 0) d.WriteI32(c.size);
    std::vector<uint8_t> data(c.dataBytes, 0);
    d.Write(data.data(), data.size());
    d.Seek(0);
    try {
      TDataArray::Load(d);
      ADD_FAILURE() << c.code;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // A text list whose line count disagrees with its size.
  TMemStream d;
  d.WriteI16(-4);
  d.WriteI32(3);
  // Two CRLF-ended lines against a declared size of 3 must be refused.
  d.Write("a\r\nb\r\n", 6);
  d.Seek(0);
  EXPECT_THROW(TDataArray::Load(d), EDataArray);
}

TEST(DataArrayTest, SizeBoundsAndTextShrink) {
  TDataArray t(3, daText);
  t.setText(0, "a");
  t.setText(2, "c");
  t.SetSize(2);
  // Growing back after a shrink leaves the dropped slot empty rather than restoring "c".
  t.SetSize(3);
  EXPECT_EQ(t.getText(0), "a");
  EXPECT_EQ(t.getText(2), "");
  try {
    // 100001 is just past the bound; the same limit refuses size 100001 in Load.
    t.SetSize(100001);
    FAIL();
  } catch (const EDataArray& e) {
    EXPECT_STREQ(e.what(), "TDataArray:  Size out of bounds");
  }
  EXPECT_THROW(t.getText(3), EDataArray);
  EXPECT_THROW(t.setText(-1, ""), EDataArray);
}

TEST(DataArrayTest, Conversions) {
  TDataArray r = reals({2.5f, 3.5f, M, -0.4f});
  EXPECT_EQ(r.getInt(0), 2);
  // Rounding sends halves to the even neighbour: 2.5 gives 2, 3.5 gives 4, and the text "7.5"
  // gives 8.
  EXPECT_EQ(r.getInt(1), 4);
  EXPECT_EQ(r.getInt(2), 0);
  EXPECT_FALSE(r.getBool(2));
  EXPECT_FALSE(r.getBool(3));
  EXPECT_TRUE(r.getBool(0));
  EXPECT_EQ(r.getText(2), "n/a");

  struct TextCase {
    float x;
    const char* text;
  } texts[] = {{149.1f, "149.1"}, {0.05f, "0.05"},   {2, "2.0"}, {1234567, "1234567"},
               {0, "0.0"},        {-12.5f, "-12.5"}, {M, "n/a"}};
  // Text keeps at least one decimal and drops trailing zeros: 2 gives "2.0" and 149.1 gives
  // "149.1".
  for (const TextCase& c : texts) EXPECT_EQ(realToText(c.x), c.text) << c.x;

  EXPECT_EQ(textToReal("1.5e2"), 150.0f);
  EXPECT_EQ(textToReal("-3"), -3.0f);
  for (const char* bad : {"", " 1", "1,5", "inf", "nan", "1x"})
    EXPECT_EQ(textToReal(bad), M) << bad;

  TDataArray t(2, daText);
  t.setText(0, "true");
  t.setText(1, "7.5");
  EXPECT_TRUE(t.getBool(0));
  EXPECT_EQ(t.getInt(1), 8);
  EXPECT_EQ(t.getReal(0), M);
  TDataArray b(1, daBool);
  // Bool text is matched without regard to case and reads back in lower case.
  b.setText(0, "TrUe");
  EXPECT_EQ(b.getText(0), "true");
  b.setReal(0, M);
  EXPECT_FALSE(b.getBool(0));
  TDataArray n(1, daInt);
  n.setReal(0, 2.5f);
  EXPECT_EQ(n.getInt(0), 2);
  n.setBool(0, true);
  EXPECT_EQ(n.getText(0), "1");
}

TEST(DataArrayTest, Aggregation) {
  struct Case {
    std::vector<float> v;
    AggregType agg;
    float want;
  } cases[] = {
      {{1, M, 3}, aggAve, 2},
      {{M, M}, aggAve, M},
      {{M, M}, aggCount, 0},
      {{M, M}, aggSum, M},
      {{1, M, 3}, aggSum, 4},
      {{1, M, 3}, aggMax, 3},
      {{1, M, 3}, aggMin, 1},
      {{5, M}, aggStdDev, M},
      {{2, 4, 4, 4, 5, 5, 7, 9}, aggStdDev, 2.13808994f},
      {{1, 2, 3, 4}, aggMedian, 2.5f},
      {{5, 1, 3}, aggMedian, 3},
      {{5, M, 1, 3}, aggMedian, 3},
      {{2, 2, 2, 2}, aggMedian, 2},
      {{1, 2, 2, 2}, aggMedian, 2},
      {{M, 7}, aggNone, M},
  };
  for (const Case& c : cases) {
    TDataArray a(static_cast<int32_t>(c.v.size()));
    for (size_t i = 0; i < c.v.size(); ++i) a.setReal(static_cast<int32_t>(i), c.v[i]);
    EXPECT_FLOAT_EQ(a.Aggreg(c.agg, 0, a.Size()), c.want) << c.agg;
  }
  EXPECT_EQ(TDataArray(0).Aggreg(aggSum, 0, 0), M);
  TDataArray a = reals({1, 2, 3});
  // Start 1, count 2 covers 2 and 3, giving 5.
  EXPECT_EQ(a.Aggreg(aggSum, 1, 2), 5);
  // A start of -1, a start equal to the size even with a count of zero, and a range running past
  // the end all throw.
  for (auto [s, n] : {std::pair{-1, 1}, {3, 0}, {2, 2}})
    EXPECT_THROW(a.Aggreg(aggSum, s, n), EDataArray);
}

TEST(DataArrayTest, PercentilesAndSorting) {
  TDataArray a = reals({3, M, 1, 2});
  a.Sort(true);
  // Blanks sort last in either direction.
  EXPECT_EQ(a, reals({1, 2, 3, M}));
  EXPECT_EQ(a.Percentile(0.5f), 2);
  EXPECT_EQ(a.Percentile(1), 3);
  EXPECT_EQ(a.Percentile(0), 1);
  // Over the three known values the position is 0.25·(3−1) = 0.5, halfway between 1 and 2.
  EXPECT_FLOAT_EQ(a.Percentile(0.25f), 1.5f);
  EXPECT_EQ(a.Percentile(1.5f), M);
  EXPECT_EQ(reals({4}).Percentile(0.5f), 4);
  EXPECT_EQ(reals({M}).Percentile(0.5f), M);
  a.Sort(false);
  EXPECT_EQ(a, reals({3, 2, 1, M}));

  TDataArray t(3, daText);
  t.setText(0, "b");
  t.setText(1, "B");
  t.setText(2, "a");
  t.Sort(true);
  // Text sorts by character code, so "B" comes before "a" and "b".
  EXPECT_EQ(t.getText(0), "B");
  EXPECT_EQ(t.getText(2), "b");
  TDataArray b(3, daBool);
  b.setBool(0, true);
  b.Sort(true);
  EXPECT_TRUE(b.getBool(2));
  EXPECT_FALSE(b.getBool(0));
}

}  // namespace
}  // namespace vdn

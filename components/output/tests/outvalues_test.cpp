/*
 * Tests the value layer of the outputs database. It covers the words for aggregation kinds, the
 * column type each value type and aggregation give, and how TOutputScalar folds the values of one
 * interval into the first value, a sum, an average, a maximum or a minimum and then resets on
 * Clear. It also covers how references such as "a[1]:b" parse into a chain of specifiers. Each
 * test builds its objects directly and checks them against tables or against references computed
 * in the test; no database is opened.
 */
#include "outvalues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vdn {
namespace {

// Each word is parsed into a k that starts at aggMax. A rejected word must therefore reset k to
// aggNone rather than leave it. aggregWord must give one canonical spelling for every accepted
// synonym and case.
TEST(AggregWord, ReadsTheWordsOfTheOutputsElement) {
  struct Case {
    const char* word;
    bool known;
    AggregType kind;
    const char* readBack;
  };
  const Case cases[] = {
      {"total", true, aggSum, "total"},
      {"SUM", true, aggSum, "total"},
      {"average", true, aggAve, "average"},
      {"MEAN", true, aggAve, "average"},
      {"max", true, aggMax, "max"},
      {"Maximum", true, aggMax, "max"},
      {"min", true, aggMin, "min"},
      {"minimum", true, aggMin, "min"},
      {"", true, aggNone, ""},
      {"none", true, aggNone, ""},
      {"stddev", false, aggNone, ""},
      {"last", false, aggNone, ""},
      {" sum", false, aggNone, ""},  // not trimmed
  };
  for (const Case& c : cases) {
    AggregType k = aggMax;
    EXPECT_EQ(parseAggregWord(c.word, k), c.known) << c.word;
    EXPECT_EQ(k, c.kind) << c.word;
    EXPECT_EQ(aggregWord(k), c.readBack) << c.word;
  }
  // The message for an unknown word must contain the word in double quotes.
  EXPECT_NE(unknownAggregMessage("last").find("\"last\""), std::string::npos);
}

// row[0] is the value type and row[a + 1] the expected column type. The cast ties a = 0..4 to the
// order none, sum, average, maximum, minimum. For example, integer1 becomes integer4 when summed
// and double when averaged, while single stays single. A wide character or wide string becomes a
// char or string column under every aggregation, aggNone included.
TEST(OutputScalar, ColumnTypeFollowsValueTypeAndAggregation) {
  // rows: value type; columns: none, sum, average, maximum, minimum
  const int table[][6] = {
      {btyInt1, btyInt1, btyInt4, btyDouble, btyInt1, btyInt1},
      {btyInt2, btyInt2, btyInt4, btyDouble, btyInt2, btyInt2},
      {btyInt4, btyInt4, btyInt4, btyDouble, btyInt4, btyInt4},
      {btyInt8, btyInt8, btyInt8, btyDouble, btyInt8, btyInt8},
      {btySingle, btySingle, btySingle, btySingle, btySingle, btySingle},
      {btyDouble, btyDouble, btyDouble, btyDouble, btyDouble, btyDouble},
      {btyChar, btyChar, btyChar, btyChar, btyChar, btyChar},
      {btyBool, btyBool, btyInt4, btyDouble, btyBool, btyBool},
      {btyWChar, btyChar, btyChar, btyChar, btyChar, btyChar},
      {btyString, btyString, btyString, btyString, btyString, btyString},
      {btyWString, btyString, btyString, btyString, btyString, btyString},
  };
  for (const auto& row : table)
    for (int a = 0; a < 5; ++a)
      EXPECT_EQ(TOutputScalar::columnType(row[0], static_cast<AggregType>(a)), row[a + 1])
          << "type " << row[0] << " aggregation " << a;
  // Building a scalar with btyDefined or btyNull as its value type must throw.
  EXPECT_THROW(TOutputScalar(btyDefined, aggNone, 2, "-", "rec"), OutDbError);
  EXPECT_THROW(TOutputScalar(btyNull, aggSum, 2, "-", "x"), OutDbError);
}

// A month of daily rainfall (mm), its hand-computed aggregates, and the day numbers 1..31.
const double kRain[31] = {0, 0, 2.4,  11.2, 0.6, 0, 0, 0,   5.0, 7.8, 0.2, 0,   0, 0, 0,  3.3,
                          0, 0, 14.1, 1.9,  0,   0, 0, 0.4, 0,   0,   6.6, 2.5, 0, 0, 0.8};

// The day numbers 1..31 sum to 496, and 496/31 gives a mean of 16. aggNone keeps the first value,
// so the day column yields 1 and the rain column 0.
TEST(OutputScalar, AggregatesAMonthOfValues) {
  struct Case {
    AggregType kind;
    double rain;  // hand-computed over kRain
    double day;   // over the day numbers 1..31
  };
  const Case cases[] = {
      {aggNone, 0.0, 1.0},  // the first value of the interval stays
      {aggSum, 56.8, 496.0}, {aggAve, 56.8 / 31, 16.0}, {aggMax, 14.1, 31.0}, {aggMin, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    TOutputScalar rain(btyDouble, c.kind, 1, "mm", "rain");
    TOutputScalar day(btyInt4, c.kind, 0, "-", "day");
    for (int d = 0; d < 31; ++d) {
      rain.updateReal(kRain[d]);
      day.updateInteger(d + 1);
    }
    // AggregCount counts the updates in the current interval; Clear sets both it and the value
    // back to zero.
    EXPECT_EQ(rain.AggregCount, 31);
    EXPECT_DOUBLE_EQ(rain.dVal(), c.rain) << aggregName(c.kind);
    EXPECT_EQ(day.dVal(), c.day) << aggregName(c.kind);
    rain.Clear();
    EXPECT_EQ(rain.AggregCount, 0);
    EXPECT_EQ(rain.dVal(), 0.0);
    // Whatever the kind, a single value after Clear is the whole interval, so every case must read
    // 3.5.
    rain.updateReal(3.5);  // a new interval starts from its own first value
    EXPECT_EQ(rain.dVal(), 3.5);
  }
}

// A plain running sum would also lose the first 1.0 in the second check, because 1e16 + 1 rounds
// back to 1e16 at that magnitude. The scalar must keep both ones and return 2.
TEST(OutputScalar, SumsAndAveragesAreExact) {
  // Ten times 0.1: a plain running sum gives 0.9999999999999999.
  TOutputScalar sum(btyDouble, aggSum, 2, "-", "s");
  TOutputScalar ave(btyDouble, aggAve, 2, "-", "a");
  for (int i = 0; i < 10; ++i) {
    sum.updateReal(0.1);
    ave.updateReal(0.1);
  }
  EXPECT_EQ(sum.dVal(), 1.0);
  EXPECT_EQ(ave.dVal(), 0.1);

  // Large values that cancel leave the small ones intact.
  TOutputScalar c(btyDouble, aggSum, 2, "-", "c");
  for (double x : {1e16, 1.0, -1e16, 1.0}) c.updateReal(x);
  EXPECT_EQ(c.dVal(), 2.0);

  // An integer average switches the scalar's baseType to double; the mean of 2, 4 and 9 is 15/3 =
  // 5.
  TOutputScalar ai(btyInt4, aggAve, 0, "-", "ai");
  for (int x : {2, 4, 9}) ai.updateInteger(x);
  EXPECT_EQ(ai.baseType, btyDouble);
  EXPECT_EQ(ai.dVal(), 5.0);

  // An integer1 sum is an integer4 column and does not wrap at 127.
  TOutputScalar s1(btyInt1, aggSum, 0, "-", "s1");
  for (int i = 0; i < 3; ++i) s1.updateInteger(100);
  EXPECT_EQ(s1.baseType, btyInt4);
  EXPECT_EQ(s1.dVal(), 300.0);

  // Integer sums beyond the 32-bit range stay exact.
  TOutputScalar s8(btyInt8, aggSum, 0, "-", "s8");
  // 3 << 40 is 3·2^40, and four of them give 12·2^40 = 13194139533312, far past 32 bits.
  for (int i = 0; i < 4; ++i) s8.updateInteger(std::int64_t{3} << 40);
  EXPECT_EQ(s8.dVal(), 12.0 * 1099511627776.0);

  TOutputScalar one(btyDouble, aggAve, 0, "-", "one");
  one.updateReal(7.25);
  EXPECT_EQ(one.dVal(), 7.25);
}

// An integer aggregate within 64 bits is read as the 128-bit one is: rounded once to the
// nearest double, halves to even; sums past 64 bits keep the 128-bit reading.
TEST(OutputScalar, IntegerAggregatesRoundOnceToADouble) {
  // big = 2^53 is where doubles stop holding every integer. big + 1 sits halfway and rounds to
  // even, giving big; big + 3 rounds to big + 4. The reference is kept in __int128, so INT64_MAX +
  // INT64_MAX + 3 does not overflow.
  const std::int64_t big = std::int64_t{1} << 53;
  struct Case {
    AggregType kind;
    std::vector<std::int64_t> values;
  };
  const Case cases[] = {
      {aggNone, {big + 1}},
      {aggNone, {big + 3}},
      {aggNone, {INT64_MAX}},
      {aggNone, {INT64_MIN}},
      {aggMax, {-5, big + 1, 7}},
      {aggMin, {INT64_MIN + 1, 0}},
      {aggSum, {INT64_MAX, INT64_MAX, 3}},
      {aggSum, {INT64_MIN, INT64_MIN}},
      {aggSum, {big, 1, 2}},
      {aggAve, {big + 1, big + 2, big + 4}},
  };
  for (const Case& c : cases) {
    TOutputScalar col(btyInt8, c.kind, 0, "-", "n");
    __int128 acc = 0;
    bool first = true;
    for (std::int64_t x : c.values) {
      col.updateInteger(x);
      // The first value seeds the reference for every kind; after that, sum and average add, and
      // max and min compare.
      if (first || c.kind == aggSum || c.kind == aggAve)
        acc = first ? x : acc + x;
      else if (c.kind == aggMax)
        acc = std::max<__int128>(acc, x);
      else if (c.kind == aggMin)
        acc = std::min<__int128>(acc, x);
      first = false;
    }
    // The reference goes through long double and is converted to double at the end. For example,
    // the mean of big+1, big+2 and big+4 is big + 7/3 before that final rounding.
    const long double wide = static_cast<long double>(acc);
    const double want = static_cast<double>(
        c.kind == aggAve ? wide / static_cast<long double>(c.values.size()) : wide);
    EXPECT_EQ(col.dVal(), want) << aggregName(c.kind) << " of " << c.values.size();
  }
}

// Whole numbers fold in alike whether they come as integers or as reals, for every numeric
// column type and aggregation, interval after interval: integer columns take integers without
// the general path, double columns reals.
TEST(OutputScalar, IntegersAndRealsOfTheSameNumbersAggregateAlike) {
  // For each numeric column type and kind, the same whole numbers are fed as integers to one
  // scalar and as reals to the other. After each interval their counts and values must match each
  // other and a double reference, and Clear must start the next interval from zero. No value
  // leaves the integer1 range of -128..127.
  const std::vector<std::vector<std::int64_t>> intervals = {
      {3, -7, 12, 0, 5}, {-2}, {100, 100, -100, 27}, {0, 0}, {-128, 127, 1}};
  for (int type : {btyInt1, btyInt2, btyInt4, btyInt8, btySingle, btyDouble}) {
    for (AggregType kind : {aggNone, aggSum, aggAve, aggMax, aggMin}) {
      TOutputScalar asInts(type, kind, 0, "-", "i"), asReals(type, kind, 0, "-", "r");
      for (const auto& values : intervals) {
        for (std::int64_t x : values) {
          asInts.updateInteger(x);
          asReals.updateReal(static_cast<double>(x));
        }
        const std::string what = std::to_string(type) + " " + std::string(aggregName(kind));
        EXPECT_EQ(asInts.AggregCount, static_cast<int>(values.size())) << what;
        EXPECT_EQ(asInts.AggregCount, asReals.AggregCount) << what;
        EXPECT_EQ(asInts.dVal(), asReals.dVal()) << what;
        // The reference: first value, sum, mean, extremes.
        double want = static_cast<double>(values[0]);
        double sum = 0;
        for (std::int64_t x : values) {
          sum += static_cast<double>(x);
          if (kind == aggMax) want = std::max(want, static_cast<double>(x));
          if (kind == aggMin) want = std::min(want, static_cast<double>(x));
        }
        if (kind == aggSum) want = sum;
        if (kind == aggAve) want = sum / static_cast<double>(values.size());
        EXPECT_DOUBLE_EQ(asInts.dVal(), want) << what;
        asInts.Clear();
        asReals.Clear();
        EXPECT_EQ(asInts.AggregCount, 0) << what;
        EXPECT_EQ(asInts.dVal(), 0.0) << what;
      }
    }
  }
}

// A boolean is fed as 1 or 0 and reads back as "-1" or "0" through sVal. A sum or average instead
// yields a number, such as 3 or 0.75, with an empty sVal.
TEST(OutputScalar, BooleanAndTextColumns) {
  struct BoolCase {
    AggregType kind;
    std::vector<bool> values;
    double d;
    const char* s;
  };
  const BoolCase bools[] = {
      {aggMax, {false, true, false}, 1, "-1"},    {aggMax, {false, false}, 0, "0"},
      {aggMin, {true, false, true}, 0, "0"},      {aggNone, {true, false}, 1, "-1"},
      {aggSum, {true, false, true, true}, 3, ""}, {aggAve, {true, false, true, true}, 0.75, ""},
  };
  for (const BoolCase& c : bools) {
    TOutputScalar col(btyBool, c.kind, 0, "-", "grazed");
    for (bool b : c.values) col.updateInteger(b ? 1 : 0);
    EXPECT_EQ(col.dVal(), c.d) << aggregName(c.kind);
    EXPECT_EQ(col.sVal(), c.s) << aggregName(c.kind);
    EXPECT_FALSE(col.isText());
  }

  struct TextCase {
    AggregType kind;
    const char* result;
  };
  // For text, max and min compare the strings, while sum and none keep the first text, "b"; dVal
  // is 0 throughout.
  const TextCase texts[] = {{aggMax, "c"}, {aggMin, "a"}, {aggSum, "b"}, {aggNone, "b"}};
  for (const TextCase& c : texts) {
    TOutputScalar col(btyWString, c.kind, 0, "-", "crop");
    EXPECT_TRUE(col.isText());
    for (const char* t : {"b", "a", "c"}) col.updateText(t);
    EXPECT_EQ(col.sVal(), c.result) << aggregName(c.kind);
    EXPECT_EQ(col.dVal(), 0.0);
  }
  // Ordinal comparison: capitals sort before small letters, bytes above 127 after both.
  TOutputScalar m(btyString, aggMax, 0, "-", "m");
  for (const char* t : {"Zebra", "apple", "\xc3\xa9t\xc3\xa9"}) m.updateText(t);
  EXPECT_EQ(m.sVal(), "\xc3\xa9t\xc3\xa9");

  TOutputScalar s(btyString, aggNone, 0, "-", "s");
  // A text column must refuse a real value with OutDbError.
  EXPECT_THROW(s.updateReal(1.0), OutDbError);
}

// Each link in the chain is either the leading name, a field named after ':' (bIsField), or an
// element from [n] with an empty name (bIsElement). SubSpecifier leads to the next link, and
// referenceText must rebuild the input exactly. For example, "paddock.soil:layers[3]" gives
// paddock.soil, then field layers, then element 3.
TEST(OutputSpecifier, ParsesReferences) {
  struct Link {
    const char* name;
    bool field;
    bool element;
    int index;
  };
  struct Case {
    const char* text;
    std::vector<Link> links;
  };
  const Case cases[] = {
      {"stock.animals", {{"stock.animals", false, false, 0}}},
      {"paddock.soil:layers[3]",
       {{"paddock.soil", false, false, 0}, {"layers", true, false, 0}, {"", false, true, 3}}},
      {"stock.animals[2]:weight",
       {{"stock.animals", false, false, 0}, {"", false, true, 2}, {"weight", true, false, 0}}},
      {"a[1][12]", {{"a", false, false, 0}, {"", false, true, 1}, {"", false, true, 12}}},
  };
  for (const Case& c : cases) {
    TOutputSpecifier spec(c.text);
    const TOutputSpecifier* s = &spec;
    for (const Link& l : c.links) {
      ASSERT_NE(s, nullptr) << c.text;
      EXPECT_EQ(s->sName, l.name) << c.text;
      EXPECT_EQ(s->bIsField, l.field) << c.text;
      EXPECT_EQ(s->bIsElement, l.element) << c.text;
      EXPECT_EQ(s->iArrayIndex, l.index) << c.text;
      s = s->SubSpecifier.get();
    }
    EXPECT_EQ(s, nullptr) << c.text;
    EXPECT_EQ(spec.referenceText(), c.text);
  }
  // The four inputs are a non-digit index, an unclosed bracket, an empty index and an eleven-digit
  // index. Each must throw OutDbError whose message says the index is not a valid integer.
  for (const char* bad : {"x[a]", "x[2", "x[]", "x[99999999999]"}) {
    try {
      TOutputSpecifier spec(bad);
      ADD_FAILURE() << bad << " accepted";
    } catch (const OutDbError& e) {
      EXPECT_NE(std::string(e.what()).find("is not a valid integer value"), std::string::npos)
          << bad;
    }
  }
  // A very long chain is built and freed without deep recursion.
  std::string longRef = "x";
  // Builds a reference of 200000 element links.
  for (int i = 0; i < 200000; ++i) longRef += "[1]";
  // The braces make this a temporary; with parentheses, the statement would declare a
  // default-constructed variable named longRef.
  EXPECT_NO_THROW(TOutputSpecifier{longRef});
}

// An empty alias falls back to the full reference text, and sName holds only the first link's
// name.
TEST(OutputSpecifier, MainSpecifierAlias) {
  TMainOutputSpecifier withAlias("stock.animals[2]:weight", "W", 3, aggAve);
  EXPECT_EQ(withAlias.sAlias, "W");
  EXPECT_EQ(withAlias.sName, "stock.animals");
  EXPECT_EQ(withAlias.iDecPl, 3);
  TMainOutputSpecifier bare("stock.animals[2]:weight", "", 2, aggNone);
  EXPECT_EQ(bare.sAlias, "stock.animals[2]:weight");
}

}  // namespace
}  // namespace vdn

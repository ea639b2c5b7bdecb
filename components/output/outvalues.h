// Output columns and their aggregation, and the parsed form of an output variable reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/typeval.h"
#include "outdbformat.h"

namespace vdn {

// The aggregation word of an output element ("total", "mean", "Max", ...), read lower-cased.
// Returns false for a word it does not know; kind is then aggNone (the empty word and "none"
// are known and mean no aggregation).
bool parseAggregWord(std::string_view word, AggregType& kind);
// The text of a kind when the init values are read back ("total", "average", "max", "min", ...).
std::string_view aggregWord(AggregType kind);
// The message for an aggregation word that is not known; it names the word.
std::string unknownAggregMessage(std::string_view word);

// One output column: the aggregate of the scalar values folded in since the last Clear.
// Sums and averages are exact: integers are summed as integers, reals with a compensated sum,
// and an average is the sum divided by the count when it is read.
class TOutputScalar {
 public:
  // valueBaseType is the base type of the scalar the column is made from.
  // Raises for a base type that has no column type (null, defined).
  TOutputScalar(int valueBaseType, AggregType aggreg, int decPl, std::string units,
                std::string name = {});

  // The column type for a value's base type and an aggregation kind.
  static int columnType(int valueBaseType, AggregType aggreg);

  // Fold one value in. Integer and Boolean values come as integers, single and double values
  // as reals, char and string values as texts; the column converts as its type requires.
  void updateInteger(std::int64_t x) {
    // An integer column keeps integers as they come: the usual case, every value of a run.
    if (baseType == btyInt4 || baseType == btyInt8 || baseType == btyInt2 || baseType == btyInt1) {
      updateIntegerColumn(x);
      return;
    }
    updateIntegerAs(x);
  }
  // updateInteger of a column known to be of integers.
  void updateIntegerColumn(std::int64_t x) {
    foldInteger(x);
    ++AggregCount;
  }
  void updateReal(double x) {
    if (baseType == btyDouble) {
      updateDouble(x);
      return;
    }
    updateRealAs(x);
  }
  // updateReal of a column known to be of doubles.
  void updateDouble(double x) {
    // The first value of an interval is taken as it is: with daily rows, every value.
    if (AggregCount == 0) {
      intPath_ = false;
      realAcc_ = x;
      realComp_ = 0;
    } else {
      foldReal(x);
    }
    ++AggregCount;
  }
  void updateText(std::string_view t);

  void Clear() {
    sVal_.clear();
    intAcc_ = 0;
    realAcc_ = 0;
    realComp_ = 0;
    AggregCount = 0;
  }

  // Text columns (char, string) are stored as text entries of the value record.
  bool isText() const { return baseType == btyChar || baseType == btyString; }
  // The numeric aggregate (0 for text columns).
  double dVal() const {
    if (AggregCount != 0 && Aggreg != aggAve && !isText()) {
      // Within 64 bits a conversion rounds once either way: the same double, without the
      // 128-bit conversion's call.
      if (!intPath_) return realAcc_ + realComp_;
      // Only a sum can leave the 64 bits its values came in.
      if (Aggreg != aggSum || (intAcc_ >= INT64_MIN && intAcc_ <= INT64_MAX))
        return static_cast<double>(static_cast<std::int64_t>(intAcc_));
    }
    return dValOf();
  }
  // The aggregate of a numeric column that is no average, as dVal gives it, when the column
  // holds values: the usual column of a run, taken without dVal's tests. False for texts,
  // Booleans, averages and sums past 64 bits.
  bool plainAggregate(double& d) const {
    if (Aggreg == aggAve) return false;
    if (!intPath_) {
      // Reals: a column of integers, texts or Booleans takes its values as integers or texts.
      if (baseType != btyDouble && baseType != btySingle) return false;
      d = realAcc_ + realComp_;
      return true;
    }
    if (baseType < btyInt1 || baseType > btyInt8 ||
        (Aggreg == aggSum && (intAcc_ < INT64_MIN || intAcc_ > INT64_MAX)))
      return false;
    d = static_cast<double>(static_cast<std::int64_t>(intAcc_));
    return true;
  }
  // The text aggregate, or for a Boolean column "-1" (true) or "0".
  const std::string& sVal() const { return sVal_; }
  // A column of reals that is no average: while it holds values its aggregate is
  // realAggregate(), and it holds no text. Fixed when the column is made.
  bool realPlain() const { return realPlain_; }
  double realAggregate() const { return realAcc_ + realComp_; }
  // A column of integers that is no average: its values always come in as integers, and while
  // it holds values its aggregate is intAggregate(), and it holds no text. Fixed when the
  // column is made.
  bool intPlain() const { return intPlain_; }
  // The aggregate of an intPlain column holding values, as dVal gives it; false for a sum past
  // 64 bits.
  bool intAggregate(double& d) const {
    if (intAcc_ < INT64_MIN || intAcc_ > INT64_MAX) [[unlikely]]
      return false;
    d = static_cast<double>(static_cast<std::int64_t>(intAcc_));
    return true;
  }
  // Clear of a realPlain or intPlain column: a fold into an empty column sets the accumulators
  // anew, and nothing reads them while it is empty.
  void clearPlain() { AggregCount = 0; }
  // The aggregate of an average of reals, as dVal gives it, when the column holds values.
  // False for any other column, and for an average of integers.
  bool realAverage(double& d) const {
    if (Aggreg != aggAve || intPath_ || isText()) return false;
    d = (realAcc_ + realComp_) / AggregCount;
    return true;
  }

  AggregType Aggreg;
  int decPl;
  int AggregCount = 0;
  int baseType;
  std::string Units;
  std::string Name;

 private:
  void foldInteger(std::int64_t x) {
    intPath_ = true;
    if (AggregCount == 0) {
      intAcc_ = x;
      return;
    }
    switch (Aggreg) {
      case aggSum:
      case aggAve:
        intAcc_ += x;
        break;  // 128 bits: no int64 sum can overflow it
      case aggMax:
        if (x > intAcc_) intAcc_ = x;
        break;
      case aggMin:
        if (x < intAcc_) intAcc_ = x;
        break;
      default:
        break;  // none: the first value of the interval stays
    }
  }
  void foldReal(double x);
  void updateIntegerAs(std::int64_t x);
  void updateRealAs(double x);
  double dValOf() const;

  bool realPlain_ = false;
  bool intPlain_ = false;
  bool intPath_ = true;  // values so far came as integers
  __int128 intAcc_ = 0;  // first, extreme or sum of integer values
  double realAcc_ = 0;   // first, extreme or sum of real values
  double realComp_ = 0;  // compensation of the real sum
  std::string sVal_;
};

// One link of a parsed variable reference: head name, ":field" or "[index]".
class TOutputSpecifier {
 public:
  // Parses a reference such as stock.animals[2]:weight into this link and the ones after it.
  explicit TOutputSpecifier(std::string_view text);
  TOutputSpecifier() = default;  // an empty link, filled by the parse of the link before it
  virtual ~TOutputSpecifier();
  TOutputSpecifier(const TOutputSpecifier&) = delete;
  TOutputSpecifier& operator=(const TOutputSpecifier&) = delete;

  std::string sName;
  bool bIsField = false;
  bool bIsElement = false;
  std::int32_t iArrayIndex = 0;
  std::unique_ptr<TOutputSpecifier> SubSpecifier;
  // A field link's last look-up: the record it was made in, the position found there, the
  // field itself and its name as it was, so that a row of the same record needs no search.
  mutable const TTypedValue* foundIn = nullptr;
  mutable const TTypedValue* foundField = nullptr;
  mutable int foundAt = 0;
  mutable std::string foundName;

  // The reference rebuilt from the links after the head: head, ":name", "[index]".
  std::string referenceText() const;

 protected:
  void parse(std::string_view text);
};

class TMainOutputSpecifier;

// One node of the tree that maps the members of an output's value to columns.
class TValTree {
 public:
  TValTree(TValTree* parent, TMainOutputSpecifier* specifier);
  ~TValTree();
  TValTree(const TValTree&) = delete;
  TValTree& operator=(const TValTree&) = delete;

  // The column names from the root down to this node, joined: L, L[2], L[2]:mass.
  std::string FullColumnName() const;

  std::int32_t varId = -1;
  std::int32_t colNo = -1;
  std::int32_t index = -1;
  TOutputScalar* column = nullptr;  // column colNo of the reporter (owned there), once made
  TMainOutputSpecifier* specifier;  // not owned
  std::string columnName;
  TValTree* parent;  // not owned
  std::vector<std::unique_ptr<TValTree>> subTrees;
};

// The first link of one requested output, with the output's settings.
class TMainOutputSpecifier : public TOutputSpecifier {
 public:
  TMainOutputSpecifier(std::string_view reference, std::string_view alias, int decPl,
                       AggregType aggreg);
  ~TMainOutputSpecifier() override;

  std::string sAlias;  // the column name: the alias, or the whole reference
  std::int32_t iDecPl = 0;
  AggregType Aggreg = aggNone;
  std::int32_t iReqIdx = -1;
  std::string reference;  // the reference as given
  std::unique_ptr<TValTree> valTree;
  // The columns and scalars the last full pass folded, for the value and its shape count then:
  // while the value keeps that count the pass folds them straight away.
  struct Leaf {
    TOutputScalar* column;
    const TTypedValue* value;
    // How the value goes in, by the value's type when the leaf was made: while the value
    // keeps its shape count, it keeps its type and the place of its bytes.
    enum Kind : std::uint8_t { other, doubles, int4s } kind = other;
    const std::uint8_t* data = nullptr;  // the value's bytes, for doubles and int4s
  };
  const TTypedValue* leavesOf = nullptr;
  std::uint64_t leavesShape = 0;
  std::vector<Leaf> leaves;
};

}  // namespace vdn

/*
 * Turns aggregation words into kinds and back, folds scalar values into output columns, parses
 * variable references into chains of links, and names tree nodes after their columns. A
 * TOutputScalar picks its column type from the value's base type and aggregation when made, then
 * fixes its realPlain and intPlain flags. Each update routes the value into an integer fold (a
 * 128-bit accumulator) or a real fold (a compensated sum) and counts it; dVal and dValOf read the
 * result back, dividing by the count only for averages. A TOutputSpecifier owns the links after it
 * through SubSpecifier, and parse fills that chain from the text.
 */
#include "outvalues.h"

#include "core/stdstrng.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace vdn {

namespace {

struct AggregWordEntry {
  std::string_view word;
  AggregType kind;
};
// Words are matched after lower-casing, so several synonyms share a kind. The empty word is an
// entry, so an element with no aggregation parses as known with aggNone.
constexpr AggregWordEntry kAggregWords[] = {
    {"", aggNone},    {"none", aggNone}, {"total", aggSum},   {"sum", aggSum}, {"average", aggAve},
    {"mean", aggAve}, {"max", aggMax},   {"maximum", aggMax}, {"min", aggMin}, {"minimum", aggMin},
};

// Every base type code from btyInt1 to btyInt8 inclusive counts as an integer; btyBool is tested
// separately where it matters.
bool isIntegerType(int t) { return t >= btyInt1 && t <= btyInt8; }

// from_chars must consume the whole text. "2x" fails because p stops before the end, "" fails by
// the empty test, and a value outside int32 fails through ec; "3" gives 3.
std::int32_t parseIndex(std::string_view digits) {
  std::int32_t v = 0;
  const char* b = digits.data();
  const char* e = b + digits.size();
  auto [p, ec] = std::from_chars(b, e, v);
  if (digits.empty() || ec != std::errc() || p != e)
    throw OutDbError("'" + std::string(digits) + "' is not a valid integer value");
  return v;
}

}  // namespace

// Works on a lower-cased copy and scans linearly, so "Mean" gives aggAve; kind is written on both
// success and failure.
bool parseAggregWord(std::string_view word, AggregType& kind) {
  const std::string w = asciiLowerCase(word);
  for (const AggregWordEntry& e : kAggregWords)
    if (w == e.word) {
      kind = e.kind;
      return true;
    }
  kind = aggNone;
  return false;
}

// Gives one fixed word per kind, so aggAve reads back as "average" even when it was given as
// "mean". Kinds without a case, including aggNone, give the empty word.
std::string_view aggregWord(AggregType kind) {
  switch (kind) {
    case aggSum:
      return "total";
    case aggAve:
      return "average";
    case aggMax:
      return "max";
    case aggMin:
      return "min";
    case aggStdDev:
      return "stddev";
    case aggMedian:
      return "median";
    case aggCount:
      return "count";
    default:
      return "";
  }
}

std::string unknownAggregMessage(std::string_view word) {
  return "Unknown aggregation \"" + std::string(word) + "\": the output is not aggregated";
}

// ---- TOutputScalar ------------------------------------------------------------------------

int TOutputScalar::columnType(int t, AggregType aggreg) {
  // For example, an Int2 value summed gets an Int4 column and averaged gets a Double column, while
  // an Int4 sum stays Int4. Wide chars and strings narrow to their plain forms, and any other type
  // gives btyNull, which the constructor rejects.
  switch (t) {
    case btyInt1:
    case btyInt2:
    case btyBool:
      if (aggreg == aggSum) return btyInt4;
      if (aggreg == aggAve) return btyDouble;
      return t;
    case btyInt4:
    case btyInt8:
      return aggreg == aggAve ? btyDouble : t;
    case btySingle:
    case btyDouble:
    case btyChar:
    case btyString:
      return t;
    case btyWChar:
      return btyChar;
    case btyWString:
      return btyString;
    default:
      return btyNull;
  }
}

// baseType is derived from the aggreg parameter, so it does not depend on the order in which the
// members are initialised.
TOutputScalar::TOutputScalar(int valueBaseType, AggregType aggreg, int decPl_, std::string units,
                             std::string name)
    : Aggreg(aggreg),
      decPl(decPl_),
      baseType(columnType(valueBaseType, aggreg)),
      Units(std::move(units)),
      Name(std::move(name)) {
  if (baseType == btyNull) throw OutDbError("Cannot create output column of this type: " + Name);
  // Averages are excluded from both flags because their reading divides by the count. A Boolean
  // column is not an integer type here, so intPlain_ stays false for it.
  realPlain_ = (baseType == btyDouble || baseType == btySingle) && Aggreg != aggAve;
  intPlain_ = isIntegerType(baseType) && Aggreg != aggAve;
  // Clear sets the accumulators and count to zero before the first fold.
  Clear();
}

// The first value of an interval is stored as it comes, whatever the kind, which is also how a
// "none" column keeps its first value.
void TOutputScalar::foldReal(double x) {
  intPath_ = false;
  if (AggregCount == 0) {
    realAcc_ = x;
    realComp_ = 0;
    return;
  }
  switch (Aggreg) {
    case aggSum:
    case aggAve: {
      // Neumaier's compensated sum keeps a month of daily values exact to the last bit.
      const double t = realAcc_ + x;
      if (std::fabs(realAcc_) >= std::fabs(x))
        realComp_ += (realAcc_ - t) + x;
      else
        realComp_ += (x - t) + realAcc_;
      realAcc_ = t;
      break;
    }
    case aggMax:
      realAcc_ = std::max(realAcc_, x);
      break;
    case aggMin:
      realAcc_ = std::min(realAcc_, x);
      break;
    // "None" and any other kind keep the first value.
    default:
      break;
  }
}

// Integers reaching a non-integer column. A text column gets the decimal text, so 42 becomes "42",
// and a single column rounds through float. A double average takes the integer fold so the sum
// stays exact until it is divided at read time. Boolean columns fold as integers.
void TOutputScalar::updateIntegerAs(std::int64_t x) {
  if (isText()) {
    updateText(std::to_string(x));
    return;
  }
  if (baseType == btySingle) {
    foldReal(static_cast<float>(x));
  } else if (baseType == btyDouble && Aggreg != aggAve) {
    foldReal(static_cast<double>(x));
  } else {
    foldInteger(x);
  }
  ++AggregCount;
  // This runs after the count is raised so that dVal sees the new value. For example, a max of 0
  // then 1 gives 1, and sVal_ becomes "-1".
  if (baseType == btyBool) sVal_ = dVal() != 0 ? "-1" : "0";
}

// Only single, integer, Boolean and text columns come here, because updateReal sends double
// columns to updateDouble.
void TOutputScalar::updateRealAs(double x) {
  if (isText()) throw OutDbError("Invalid type conversion");
  if (isIntegerType(baseType) || baseType == btyBool) {
    // A real read as an integer is rounded, halves to the even neighbour.
    foldInteger(static_cast<std::int64_t>(std::nearbyint(x)));
    ++AggregCount;
    if (baseType == btyBool) sVal_ = dVal() != 0 ? "-1" : "0";
    return;
  }
  // A single column keeps only float precision before the value is folded as a double.
  foldReal(baseType == btySingle ? static_cast<double>(static_cast<float>(x)) : x);
  ++AggregCount;
}

// A char column keeps only the first character, so "wheat" becomes "w". The first text is stored;
// after that, max and min compare bytewise, and every other kind keeps the first text.
void TOutputScalar::updateText(std::string_view t) {
  if (!isText()) throw OutDbError("Invalid type conversion");
  if (baseType == btyChar) t = t.substr(0, 1);
  if (AggregCount == 0 || (Aggreg == aggMax && t > std::string_view(sVal_)) ||
      (Aggreg == aggMin && t < std::string_view(sVal_)))
    sVal_.assign(t);
  ++AggregCount;
}

// An average of integers divides the 128-bit sum by the count in long double. For example,
// integers 3 and 4 give intAcc_ 7 and a count of 2, which reads as 3.5. Sums beyond int64 also go
// through long double.
double TOutputScalar::dValOf() const {
  if (isText() || AggregCount == 0) return 0;
  const bool ave = Aggreg == aggAve;
  if (intPath_) {
    if (!ave && intAcc_ >= INT64_MIN && intAcc_ <= INT64_MAX)
      return static_cast<double>(static_cast<std::int64_t>(intAcc_));
    const long double v = static_cast<long double>(intAcc_);
    return static_cast<double>(ave ? v / AggregCount : v);
  }
  // The compensation is added only when the value is read, so it never disturbs the running sum.
  const double v = realAcc_ + realComp_;
  return ave ? v / AggregCount : v;
}

// ---- TOutputSpecifier ---------------------------------------------------------------------

TOutputSpecifier::TOutputSpecifier(std::string_view text) { parse(text); }

TOutputSpecifier::~TOutputSpecifier() {
  // Unlink the chain one link at a time: a long reference must not recurse deeply.
  std::unique_ptr<TOutputSpecifier> next = std::move(SubSpecifier);
  while (next) next = std::move(next->SubSpecifier);
}

// For "stock.animals[2]:weight", the head gets sName "stock.animals" and the cut at '[' makes a
// new link. That link becomes an element with index 2 and an empty name, because ':' cuts at once.
// A third link becomes a field named "weight", and reaching the end returns.
void TOutputSpecifier::parse(std::string_view text) {
  TOutputSpecifier* link = this;
  std::string_view t = text;
  while (true) {
    if (!t.empty() && t.front() == ':') {
      link->bIsField = true;
      t.remove_prefix(1);
    } else if (!t.empty() && t.front() == '[') {
      link->bIsElement = true;
      const std::size_t close = t.find(']');
      if (close == std::string_view::npos)
        throw OutDbError("'" + std::string(t.substr(1)) + "' is not a valid integer value");
      // The digits lie strictly between the brackets, so "[]" gives an empty text and throws.
      link->iArrayIndex = parseIndex(t.substr(1, close - 1));
      t.remove_prefix(close + 1);
    }
    // After any prefix, the name runs up to the next '[' or ':', or to the end.
    const std::size_t cut = t.find_first_of("[:");
    link->sName = std::string(t.substr(0, cut));
    if (cut == std::string_view::npos) return;
    t.remove_prefix(cut);
    link->SubSpecifier = std::make_unique<TOutputSpecifier>();
    link = link->SubSpecifier.get();
  }
}

// The head's name is written as it stands. Each element link is written by its index alone; its
// own sName is not included.
std::string TOutputSpecifier::referenceText() const {
  std::string r = sName;
  for (const TOutputSpecifier* s = SubSpecifier.get(); s; s = s->SubSpecifier.get()) {
    if (s->bIsField)
      r += ":" + s->sName;
    else if (s->bIsElement)
      r += "[" + std::to_string(s->iArrayIndex) + "]";
  }
  return r;
}

// When the alias is empty, the whole reference becomes the column name; reference always keeps the
// text as given.
TMainOutputSpecifier::TMainOutputSpecifier(std::string_view ref, std::string_view alias, int decPl,
                                           AggregType aggreg)
    : TOutputSpecifier(ref),
      sAlias(alias.empty() ? ref : alias),
      iDecPl(decPl),
      Aggreg(aggreg),
      reference(ref) {}

TMainOutputSpecifier::~TMainOutputSpecifier() = default;

// ---- TValTree -----------------------------------------------------------------------------

TValTree::TValTree(TValTree* parent_, TMainOutputSpecifier* specifier_)
    : specifier(specifier_), parent(parent_) {}

TValTree::~TValTree() = default;

// Ancestors are gathered from this node upward and then joined root first with no separator, so
// each node's columnName must carry its own "[" or ":" prefix.
std::string TValTree::FullColumnName() const {
  std::vector<const TValTree*> path;
  for (const TValTree* n = this; n; n = n->parent) path.push_back(n);
  std::string r;
  for (auto it = path.rbegin(); it != path.rend(); ++it) r += (*it)->columnName;
  return r;
}

}  // namespace vdn

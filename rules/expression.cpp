/*
 * Parses rule-language expressions into a tree of TExpression nodes and evaluates them against a
 * TNameSpace, a stack of named value lists searched from the top. The public constructor
 * lower-cases the text outside quotes and checks its bracket depth; parse then tries, in order, a
 * literal, an infix split, a prefix operator, a function call, an indirection, a known variable
 * and a bare name, recursing into operands. At its first evaluation each operator node fixes its
 * result type from the type tables and computes into a value it owns. After that, a numeric
 * subtree may be flattened into a Program of typed steps that runs instead of the tree and hands
 * back to it whenever a step might fail, so every error keeps the tree's message.
 */
#include "rules/expression.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/stdstrng.h"
#include "core/textformat.h"

namespace vdn {

// Each row sits at the position of its op* constant: name text, class and precedence, higher
// binding tighter. The keyword operators carry their blanks, so a word such as "brand" holds no "
// and " and is not split. Rows 0 and the parentheses row have empty names; the parentheses row
// matches on its opening bracket alone.
const std::array<TOperatorDef, OPERATOR_COUNT + 1> OperatorTable = {{
    {"", oclFUNC1, 99},  // unused
    {" and ", oclINFIX, 0},    {" or ", oclINFIX, 0},    {"<=", oclINFIX, 1},
    {">=", oclINFIX, 1},       {"/=", oclINFIX, 1},      {"<", oclINFIX, 1},
    {">", oclINFIX, 1},        {"=", oclINFIX, 1},       {"+", oclINFIX, 2},
    {"-", oclINFIX, 2},        {"*", oclINFIX, 3},       {"/", oclINFIX, 3},
    {" mod ", oclINFIX, 3},    {" div ", oclINFIX, 3},   {"^", oclINFIX, 4},
    {"&", oclINFIX, 5},        {"-", oclPREFIX, 6},      {"not ", oclPREFIX, 6},
    {"", oclFUNC1, 99},        {"exp", oclFUNC1, 99},    {"ln", oclFUNC1, 99},
    {"sin", oclFUNC1, 99},     {"cos", oclFUNC1, 99},    {"atan", oclFUNC1, 99},
    {"abs", oclFUNC1, 99},     {"round", oclFUNC1, 99},  {"floor", oclFUNC1, 99},
    {"max", oclFUNCM, 99},     {"min", oclFUNCM, 99},    {"sum", oclFUNCM, 99},
    {"average", oclFUNCM, 99}, {"upper", oclFUNC1, 99},  {"lower", oclFUNC1, 99},
    {"str", oclFUNCM, 99},     {"length", oclFUNC1, 99},
}};

namespace {

// The combined type of the operands so far (row) with the next operand (column), codes 1..10.
constexpr int kCombine[10][10] = {
    {1, 2, 3, 4, 5, 6, 10, 3, 0, 10},        {2, 3, 3, 4, 5, 6, 10, 3, 0, 10},
    {3, 3, 3, 4, 5, 6, 10, 3, 0, 10},        {4, 4, 4, 4, 5, 6, 10, 4, 0, 10},
    {5, 5, 5, 5, 5, 6, 10, 5, 0, 10},        {6, 6, 6, 6, 6, 6, 10, 6, 0, 10},
    {10, 10, 10, 10, 10, 10, 10, 10, 0, 10}, {3, 3, 3, 4, 5, 6, 10, 8, 0, 10},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},          {10, 10, 10, 10, 10, 10, 10, 10, 0, 10},
};

// The result type of each operator row for a combined type 1..10; 0: does not apply.
constexpr int kResult[OPERATOR_COUNT + 1][10] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},          {8, 8, 8, 8, 8, 8, 0, 8, 0, 8},  // and
    {8, 8, 8, 8, 8, 8, 0, 8, 0, 8},                                           // or
    {8, 8, 8, 8, 8, 8, 8, 8, 0, 8},                                           // <=
    {8, 8, 8, 8, 8, 8, 8, 8, 0, 8},                                           // >=
    {8, 8, 8, 8, 8, 8, 8, 8, 0, 8},                                           // /=
    {8, 8, 8, 8, 8, 8, 8, 8, 0, 8},                                           // <
    {8, 8, 8, 8, 8, 8, 8, 8, 0, 8},                                           // >
    {8, 8, 8, 8, 8, 8, 8, 8, 0, 8},                                           // =
    {3, 3, 3, 4, 5, 6, 0, 3, 0, 0},                                           // +
    {3, 3, 3, 4, 5, 6, 0, 3, 0, 0},                                           // -
    {3, 3, 3, 4, 5, 6, 0, 3, 0, 0},                                           // *
    {6, 6, 6, 6, 5, 6, 0, 0, 0, 0},                                           // /
    {3, 3, 3, 4, 0, 0, 0, 0, 0, 0},                                           // mod
    {3, 3, 3, 4, 0, 0, 0, 0, 0, 0},                                           // div
    {3, 3, 3, 4, 5, 6, 0, 0, 0, 0},                                           // ^
    {10, 10, 10, 10, 10, 10, 10, 10, 0, 10},                                  // &
    {3, 3, 3, 4, 5, 6, 0, 0, 0, 0},                                           // prefix -
    {8, 8, 8, 8, 8, 8, 8, 8, 0, 8},                                           // not
    {3, 3, 3, 4, 5, 6, 10, 8, 0, 10},                                         // parentheses
    {6, 6, 6, 6, 5, 6, 0, 0, 0, 0},                                           // exp
    {6, 6, 6, 6, 5, 6, 0, 0, 0, 0},                                           // ln
    {6, 6, 6, 6, 5, 6, 0, 0, 0, 0},                                           // sin
    {6, 6, 6, 6, 5, 6, 0, 0, 0, 0},                                           // cos
    {6, 6, 6, 6, 5, 6, 0, 0, 0, 0},                                           // atan
    {3, 3, 3, 4, 5, 6, 0, 0, 0, 0},                                           // abs
    {3, 3, 3, 4, 4, 4, 0, 0, 0, 0},                                           // round
    {3, 3, 3, 4, 4, 4, 0, 0, 0, 0},                                           // floor
    {3, 3, 3, 4, 5, 6, 10, 8, 0, 10},                                         // max
    {3, 3, 3, 4, 5, 6, 10, 8, 0, 10},                                         // min
    {3, 3, 3, 4, 5, 6, 0, 3, 0, 0},                                           // sum
    {6, 6, 6, 6, 5, 6, 0, 0, 0, 0},                                           // average
    {0, 0, 0, 0, 0, 0, 10, 0, 0, 10},                                         // upper
    {0, 0, 0, 0, 0, 0, 10, 0, 0, 10},                                         // lower
    {10, 10, 10, 10, 10, 10, 10, 10, 0, 10},                                  // str
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3},                                           // length
};

// Table code of a base type: wide strings count as strings; null and structures have none.
int typeCode(TBaseType t) {
  // Both string kinds share one table column, so a wide string and a string combine as two
  // strings. The tables are indexed by the base type's value minus one.
  if (t == btyWString) return btyString;
  if (t >= btyInt1 && t <= btyString) return t;
  return 0;
}

// A null or record operand on either side makes the combined type btyNull, which resultType passes
// on as a null result type.
TBaseType combine(TBaseType soFar, TBaseType next) {
  int a = typeCode(soFar), b = typeCode(next);
  if (a == 0 || b == 0) return btyNull;
  return static_cast<TBaseType>(kCombine[a - 1][b - 1]);
}

// A zero table entry also casts to btyNull, the case that compute's null-result branch then
// handles.
TBaseType resultType(int row, TBaseType combined) {
  int c = typeCode(combined);
  return c == 0 ? btyNull : static_cast<TBaseType>(kResult[row][c - 1]);
}

// How an operator computes for a combined type.
enum class Kind { Single, Double, Boolean, Text, Integer };
// Every type not listed, all integer widths included, computes as Integer.
Kind kindOf(TBaseType combined) {
  switch (combined) {
    case btySingle:
      return Kind::Single;
    case btyDouble:
      return Kind::Double;
    case btyBool:
      return Kind::Boolean;
    case btyChar:  // characters compare and copy as texts
    case btyString:
    case btyWString:
      return Kind::Text;
    default:
      return Kind::Integer;
  }
}

// Texts nested at least this deep have their bracket groups found before they are parsed.
constexpr int NESTING_FOR_GROUPS = 16;

bool isOpening(char c) { return c == '(' || c == '[' || c == '{'; }
bool isClosing(char c) { return c == ')' || c == ']' || c == '}'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Deepest bracket nesting outside quotes.
int nesting(std::string_view s) {
  // The deepest level reached, not the bracket count: "a[(b)]" gives 2, "'(('" gives 0, and a
  // stray ')' at depth 0 is ignored.
  int depth = 0, deepest = 0;
  bool inQuote = false;
  for (char c : s) {
    if (c == '\'')
      inQuote = !inQuote;
    else if (inQuote)
      continue;
    else if (isOpening(c))
      deepest = std::max(deepest, ++depth);
    else if (isClosing(c) && depth > 0)
      --depth;
  }
  return deepest;
}

// Any row other than the five named ones gets the equality test, which is how opEQ is served.
template <typename T>
bool compareBy(int row, const T& x, const T& y) {
  switch (row) {
    case opLE:
      return x <= y;
    case opGE:
      return x >= y;
    case opNE:
      return !(x == y);
    case opLT:
      return x < y;
    case opGT:
      return x > y;
    default:
      return x == y;
  }
}

// Keeps the low 32 bits, read as signed: 2^32 + 5 gives 5, and 2^31 gives -2^31.
std::int32_t low32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// Nearest integer, halves to the even neighbour, independent of the rounding mode in force.
double roundHalfEven(double x) {
  // Worked values: 2.4 gives 2, 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2, because floor(-2.5)
  // is -3, which is odd, so the result moves up to -2.
  double f = std::floor(x);
  double diff = x - f;
  if (diff < 0.5) return f;
  if (diff > 0.5) return f + 1;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

const char* const kInvalidOp = "Invalid floating point operation";
const char* const kOverflow = "Floating point overflow";
const char* const kDivByZero = "Division by zero";
const char* const kIntOverflow = "Integer overflow";
const char* const kTextTooLong = "text too long";

// The range of an integer result type; a result outside it is refused rather than wrapped.
bool fitsIntegerType(TBaseType t, std::int64_t v) {
  // Int8 and every non-integer type always fit. For example, 200 is refused for an Int1 result and
  // 40000 for an Int2 result.
  switch (t) {
    case btyInt1:
      return v >= INT8_MIN && v <= INT8_MAX;
    case btyInt2:
      return v >= INT16_MIN && v <= INT16_MAX;
    case btyInt4:
      return v >= INT32_MIN && v <= INT32_MAX;
    default:
      return true;
  }
}

std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  // __builtin_add_overflow is a GCC and Clang builtin that reports the wrap-around instead of
  // performing it, so the overflow surfaces as "Integer overflow".
  if (__builtin_add_overflow(a, b, &r)) throw ExpressionError(kIntOverflow);
  return r;
}
std::int64_t checkedSub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) throw ExpressionError(kIntOverflow);
  return r;
}
std::int64_t checkedMul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throw ExpressionError(kIntOverflow);
  return r;
}

// Integer power by repeated squaring; an exponent of 0 or less gives 1.
std::int64_t checkedPower(std::int64_t base, std::int64_t exponent) {
  // Example, 3^5: the exponent 5 has bits 101; r becomes 3 and base 9, then base becomes 81, then
  // r becomes 3 * 81 = 243. The shortcuts give 0^n = 0 and 1^n = 1, and (-1)^n follows the parity
  // of n.
  if (exponent <= 0) return 1;
  if (base == 0 || base == 1) return base;
  if (base == -1) return (exponent & 1) ? -1 : 1;
  std::int64_t r = 1;
  while (exponent) {
    if (exponent & 1) r = checkedMul(r, base);
    exponent >>= 1;
    // Squared only while a higher power is still wanted, so an overflow here is real.
    if (exponent) base = checkedMul(base, base);
  }
  return r;
}

}  // namespace

bool isIdentifier(std::string_view s) {
  // A letter or underscore must come first; after it, digits and dots are allowed too.
  // "paddock.rain" and "_x1" pass, while "2x" and "" do not.
  if (s.empty() || !(isLetter(s.front()) || s.front() == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.';
  });
}

// -- value lists ----------------------------------------------------------------------------------

TValueList::~TValueList() = default;

TTypedValue* TValueList::Items(int idx) const {
  // Any index out of range gives nullptr; byName relies on this for IndexOf's -1.
  return (idx >= 0 && idx < Count()) ? FItems[static_cast<std::size_t>(idx)].get() : nullptr;
}

int TValueList::IndexOf(std::string_view sName) const {
  // The first match wins, ignoring case, so a later item with the same name cannot be reached by
  // name.
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (sameTextIgnoringCase(FItems[i]->name(), sName)) return static_cast<int>(i);
  return -1;
}

TTypedValue* TValueList::byName(std::string_view sName) const { return Items(IndexOf(sName)); }

TTypedValue* TValueList::Add(std::unique_ptr<TTypedValue> newValue) {
  if (!newValue) return nullptr;
  FItems.push_back(std::move(newValue));
  return FItems.back().get();
}

TExpressionValue* TValueList::Add(std::string_view sName, std::string_view sValData) {
  // The value is read from the trimmed text, and the name is set once the value has been
  // constructed.
  auto v = std::make_unique<TExpressionValue>(blanksTrimmedView(sValData), std::string_view());
  v->setName(sName);
  TExpressionValue* p = v.get();
  FItems.push_back(std::move(v));
  return p;
}

void TValueList::Delete(int Idx) {
  // An out-of-range index is ignored.
  if (Idx < 0 || Idx >= Count()) return;
  FItems.erase(FItems.begin() + Idx);
}

// -- name spaces ----------------------------------------------------------------------------------

TNameSpace::TNameSpace() : FBase(std::make_unique<TValueList>()) { FStack.push_back(FBase.get()); }

TNameSpace::~TNameSpace() = default;

// Index 0 is the top of the stack, the list pushed most recently; the last index is the base list.
TValueList* TNameSpace::Items(int idx) const {
  if (idx < 0 || idx >= Count()) return nullptr;
  return FStack[FStack.size() - 1 - static_cast<std::size_t>(idx)];
}

void TNameSpace::Push(TValueList* valList) {
  // A null list is ignored. The stack only points at pushed lists; the base list is the only one
  // held by FBase.
  if (valList) FStack.push_back(valList);
}

void TNameSpace::Pop() {
  // The base list stays at the bottom, so Top() and byName always have a list to use.
  if (FStack.size() <= 1) throw ExpressionError("Can't pop the base variable list in a namespace");
  FStack.pop_back();
}

TValueList* TNameSpace::Top() const { return FStack.back(); }

TTypedValue* TNameSpace::byName(std::string_view sName, int iSearchDepth) const {
  // A negative depth searches every list; depth 0 searches only the top list, and depth 1 the top
  // list and the one below it. A name in an upper list hides the same name lower down.
  int last = iSearchDepth < 0 ? Count() - 1 : std::min(iSearchDepth, Count() - 1);
  for (int i = 0; i <= last; ++i)
    if (TTypedValue* v = Items(i)->byName(sName)) return v;
  return nullptr;
}

// -- parsing --------------------------------------------------------------------------------------

namespace {

// Names, keywords and operators ignore letter case, so the text is lower-cased; a quoted text
// keeps the letters it was written with, as a file name on this system must. Comparisons of
// texts ignore case on their own.
std::string lowerCaseOutsideQuotes(std::string_view text) {
  // Example: "IF X = 'File.TXT'" becomes "if x = 'File.TXT'". Each quote toggles the state, so the
  // letters after an unmatched quote keep their case.
  std::string s(text);
  bool inQuote = false;
  for (char& c : s) {
    if (c == '\'')
      inQuote = !inQuote;
    else if (!inQuote && c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

TExpression::TExpression(std::string_view sExpression, TNameSpace* nameSpace)
    : FNameSpace(nameSpace) {
  // Only the root lowers and trims the text; child nodes come through the Key constructors and
  // parse views into this text.
  const std::string s = lowerCaseOutsideQuotes(blanksTrimmedView(sExpression));
  // Refused before any work, so that a deeply nested text costs one scan.
  countScanned(s.size());
  const int deepest = nesting(s);
  // MAX_EXPRESSION_DEPTH bounds the bracket depth here, and parse checks the tree depth again at
  // each level.
  if (deepest > MAX_EXPRESSION_DEPTH) depthError(s);
  // Scanned at each of its levels, a text nested deep would be walked once a level: where its
  // brackets close is found once, and each level steps over the groups it holds.
  std::optional<TBracketGroups> groups;
  // A shallow text skips the extra pass, since its repeated scans cost little; the groups pass is
  // counted as one more scan of the text.
  if (deepest >= NESTING_FOR_GROUPS) {
    countScanned(s.size());
    groups.emplace(s);
  }
  // The scope is created before parse and lives until the constructor ends, so the findInfix and
  // parseIndirection calls made during parsing can find the groups with TBracketGroups::of.
  const TBracketGroups::Scope scope(groups ? &*groups : nullptr);
  // The whole tree is parsed from views into this one text: no part is copied at each level.
  parse(s, 0, nullptr);
}

// Builds a child node: the text is already lowered, and depth carries the level for parse's depth
// check. known, when given, hands this node the infix matches that its parent's scan already found
// in this text.
TExpression::TExpression(Key, std::string_view sText, TNameSpace* nameSpace, int depth,
                         const KnownInfix* known)
    : FNameSpace(nameSpace) {
  parse(blanksTrimmedView(sText), depth, known);
}

// A field-name selector. Its btyString argument type is what selectorText and evaluateReference
// test to tell a field from an index.
TExpression::TExpression(Key, TNameSpace* nameSpace, std::string_view sConstant)
    : FNameSpace(nameSpace), FArgType(btyString) {
  auto v = std::make_unique<TExpressionValue>(std::string_view(), btyString);
  v->setValue(sConstant);
  FOwnValue = std::move(v);
  FValue = FOwnValue.get();
}

// The flat program is not carried over, so a copy builds its own at its first evaluation.
TExpression::TExpression(const TExpression& source)
    : FNameSpace(source.FNameSpace),
      FExprKind(source.FExprKind),
      FOperator(source.FOperator),
      FReferValue(source.FReferValue),
      FReference(source.FReference),
      FArgType(source.FArgType) {
  // An owned value is duplicated, so the copy computes into its own storage; otherwise FValue
  // keeps pointing at the same referenced variable.
  if (source.FOwnValue) {
    FOwnValue = std::make_unique<TExpressionValue>(*source.FOwnValue);
    FValue = FOwnValue.get();
  } else {
    FValue = source.FValue;
  }
  // The indirection and the argument trees are deep-copied node by node.
  if (source.FIndirection) FIndirection = std::make_unique<TExpression>(*source.FIndirection);
  FArguments.reserve(source.FArguments.size());
  for (const auto& a : source.FArguments) FArguments.push_back(std::make_unique<TExpression>(*a));
}

TExpression::~TExpression() = default;

void TExpression::parseError(std::string_view sText) {
  throw ExpressionError("Error parsing expression \"" + echoText(sText) + "\"");
}

void TExpression::depthError(std::string_view sText) {
  throw ExpressionError("Error parsing expression \"" + echoText(sText) +
                        "\": nested more than " + std::to_string(MAX_EXPRESSION_DEPTH) +
                        " deep (brackets, operators or terms)");
}

// Adds to the name space's parseScanned tally; without a name space nothing is counted.
void TExpression::countScanned(std::size_t n) const {
  if (FNameSpace) FNameSpace->limits().parseScanned += n;
}

void TExpression::addArgument(std::string_view sText, int depth, const KnownInfix* known) {
  FArguments.push_back(std::make_unique<TExpression>(Key(), sText, FNameSpace, depth, known));
}

void TExpression::parse(std::string_view s, int depth, const KnownInfix* known) {
  // Depth counts tree levels, not only brackets: in "a-b-c-d" the leftmost "a" sits three levels
  // down.
  if (depth > MAX_EXPRESSION_DEPTH) depthError(s);
  auto literal = std::make_unique<TExpressionValue>(s, std::string_view());
  // "()" reads as the empty record, but in an expression it is the parentheses operator
  // without an operand, which is refused below.
  bool emptyRecord = literal->isRecord() && literal->memberCount() == 0;
  // Any text that TExpressionValue reads as something other than a null scalar becomes a constant,
  // arrays and records included, except the empty record "()".
  if (!(literal->isScalar() && literal->baseType() == btyNull) && !emptyRecord) {
    FExprKind = ekConstant;
    FArgType = literal->baseType();
    FOwnValue = std::move(literal);
    FValue = FOwnValue.get();
    return;
  }
  literal.reset();
  // Infix comes before prefix because an operator at position 0 is never an infix split. "-a+b"
  // therefore splits at '+' with "-a" as its left operand, and "not a and b" becomes (not a) and
  // b.
  if (findInfix(s, depth, known) || findPrefix(s, depth) || findFunction(s, depth)) return;
  // A failed indirection still falls through to the reference parsers and then to parseError.
  if (s.starts_with("@(") && parseIndirection(s, depth)) return;
  if (parseKnownVariable(s, depth) || parseName(s, depth)) return;
  parseError(s);
}

namespace {

// The first infix row whose name begins with each character, 0 for none: the scan below looks
// at the table only there, and from that row on, so a long text costs one pass of cheap tests.
const std::array<std::uint8_t, 256>& infixStarts() {
  // The loop runs from opCONCAT down to opAND, so the lowest row that shares a first character is
  // written last and is the one kept. '<' maps to the "<=" row, so "<=" is tried before "<"; a
  // blank maps to " and ", after which " or ", " mod " and " div " are tried.
  static const std::array<std::uint8_t, 256> starts = [] {
    std::array<std::uint8_t, 256> t{};
    for (int r = opCONCAT; r >= opAND; --r)
      t[static_cast<unsigned char>(OperatorTable[static_cast<std::size_t>(r)].name.front())] =
          static_cast<std::uint8_t>(r);
    return t;
  }();
  return starts;
}

std::size_t nameLength(int row) { return OperatorTable[static_cast<std::size_t>(row)].name.size(); }

}  // namespace

// Example: in "a*b+c" the '*' is recorded with precedence 3 and then '+' with 2, so the split is
// at '+'. In "a-b-c" both '-' are recorded and the split is at the second one, giving (a-b)-c.
bool TExpression::findInfix(std::string_view s, int depth, const KnownInfix* known) {
  // Each operator matched is of a precedence no higher than any before it; the text is split
  // at the last one.
  std::vector<InfixMatch> scanned;
  KnownInfix here{&scanned, 0};
  if (known) {
    here = *known;
  } else {
    const std::array<std::uint8_t, 256>& starts = infixStarts();
    std::size_t visited = 0;
    int brackets = 0;
    bool inQuote = false;
    int lowest = 99;
    const TBracketGroups* groups = TBracketGroups::of(s);
    // Stops before the last character, so an operator is never taken at the end of the text;
    // visited counts the loop turns, which are charged to the scan budget.
    for (std::size_t i = 0; i + 1 < s.size(); ++visited) {
      char c = s[i];
      // A group outside all brackets holds no operator of this level: stepped over at once.
      bool odd = false;
      // closer returns the matching closing bracket of the group. odd reports an odd number of
      // quotes inside the group, so the quote state after the group stays right.
      if (groups && brackets == 0 && isOpening(c))
        if (const char* close = groups->closer(s.data() + i, s.data() + s.size(), odd)) {
          i = static_cast<std::size_t>(close - s.data()) + 1;
          if (odd) inQuote = !inQuote;
          continue;
        }
      if (c == '\'')
        inQuote = !inQuote;
      else if (isOpening(c))
        ++brackets;
      else if (isClosing(c))
        --brackets;
      std::size_t step = 1;
      const int first = starts[static_cast<unsigned char>(c)];
      // Besides quotes and brackets, i > 0 keeps a leading '-' or "not " for findPrefix.
      if (first != 0 && !inQuote && brackets == 0 && i > 0) {
        for (int r = first; r <= opCONCAT; ++r) {
          const TOperatorDef& op = OperatorTable[static_cast<std::size_t>(r)];
          // A row whose precedence is higher than the lowest so far is passed over; a later row
          // with the same first character may still match. Only the prefix rows past opCONCAT are
          // never tried.
          if (op.name.front() == c && op.precedence <= lowest &&
              (op.name.size() == 1 || s.compare(i, op.name.size(), op.name) == 0)) {
            scanned.push_back({i, r});
            lowest = op.precedence;
            step = op.name.size();
            break;
          }
        }
      }
      i += step;
    }
    countScanned(visited);
    here.count = scanned.size();
  }
  if (here.count == 0) return false;
  const std::vector<InfixMatch>& matches = *here.matches;
  // The last match is the rightmost one with the lowest precedence, so operators of equal
  // precedence associate to the left.
  const InfixMatch split = matches[here.count - 1];
  FExprKind = ekOperator;
  FOperator = split.row;
  // The left operand's own scan goes the same way over the places before its last character,
  // unless the last operator matched there runs past its end (a " mod " whose last blank was
  // trimmed); only then is it scanned afresh.
  const std::string_view left = blanksTrimmedView(s.substr(0, split.at));
  KnownInfix inLeft{&matches, here.count - 1};
  while (inLeft.count > 0 && matches[inLeft.count - 1].at + 1 >= left.size()) --inLeft.count;
  // Example: in "a mod b mod c" the left operand "a mod b" keeps the match at 1, and 1 + 5 <= 7,
  // so it is reused. In "a mod -b" the left operand is trimmed to "a mod"; there 1 + 5 > 5, so it
  // is scanned afresh and finds no operator.
  const bool same = left.data() == s.data() &&
                    (inLeft.count == 0 || matches[inLeft.count - 1].at +
                                                  nameLength(matches[inLeft.count - 1].row) <=
                                              left.size());
  addArgument(left, depth + 1, same ? &inLeft : nullptr);
  // The right operand always gets a fresh scan, since the parent's matches stop at the split.
  addArgument(s.substr(split.at + nameLength(split.row)), depth + 1);
  return true;
}

bool TExpression::findPrefix(std::string_view s, int depth) {
  // Reached only for a text without an infix operator. Nor has its operand: the same text
  // without its first letters, none of them a quote or bracket, so its scan is not made.
  static const KnownInfix none{nullptr, 0};
  // Rows are tried in this order. Because "not " includes its blank, "nota" is read as a name and
  // not as a negation.
  for (int r : {opNEGATE, opNOT}) {
    std::string_view name = OperatorTable[static_cast<std::size_t>(r)].name;
    if (s.starts_with(name)) {
      FExprKind = ekOperator;
      FOperator = r;
      addArgument(s.substr(name.size()), depth + 1, &none);
      return true;
    }
  }
  return false;
}

bool TExpression::findFunction(std::string_view s, int depth) {
  // The text must end in ')': "max(a,b)[1]" is not a call and is left to the parsers that follow.
  if (s.empty() || s.back() != ')') return false;
  for (int r = opPARENS; r <= opLENGTH; ++r) {
    const TOperatorDef& op = OperatorTable[static_cast<std::size_t>(r)];
    std::size_t n = op.name.size();
    // Rows are tried in table order, each needing its exact name followed by '('. The parentheses
    // row has an empty name, so "(a+b)" matches it with n = 0, while "exp(x)" does not, since it
    // does not start with '('.
    if (s.size() < n + 2 || s.compare(0, n, op.name) != 0 || s[n] != '(') continue;
    std::string_view args = blanksTrimmedView(s.substr(n + 1, s.size() - n - 2));
    FExprKind = ekOperator;
    FOperator = r;
    if (op.opClass == oclFUNC1) {
      addArgument(args, depth + 1);
    } else {
      std::size_t visited = 0;
      while (!args.empty()) {
        std::string_view one;
        // A multi-operand function gets one argument per comma-separated piece, so "max(a,b,c)"
        // has three. A single-operand function takes the whole inside as one argument.
        splitAtDelimiter(args, ',', one, args, &visited);
        addArgument(one, depth + 1);
      }
      countScanned(visited);
    }
    return true;
  }
  return false;
}

bool TExpression::parseIndirection(std::string_view s, int depth) {
  // Without groups the closing bracket is found by counting from just after "@(", starting at
  // depth 1.
  int brackets = 1;
  std::size_t close = std::string_view::npos;
  if (const TBracketGroups* groups = TBracketGroups::of(s)) {
    bool odd = false;
    if (const char* c = groups->closer(s.data() + 1, s.data() + s.size(), odd))
      close = static_cast<std::size_t>(c - s.data());
  } else {
    for (std::size_t i = 2; i < s.size(); ++i) {
      if (isOpening(s[i]))
        ++brackets;
      else if (isClosing(s[i]) && --brackets == 0) {
        close = i;
        break;
      }
    }
  }
  if (close == std::string_view::npos) return false;
  // The text after the closing bracket must be all selectors; otherwise the arguments are rolled
  // back and false goes back to parse.
  if (!parseSelectors(s.substr(close + 1), depth)) return false;
  FExprKind = ekIndirection;
  // The inner text becomes its own tree, evaluated later to give the name of the variable to look
  // up: "@(n)[2]" looks up the name held by n and takes its member 2.
  FIndirection = std::make_unique<TExpression>(Key(), s.substr(2, close - 2), FNameSpace, depth + 1);
  return true;
}

bool TExpression::parseSelectors(std::string_view text, int depth) {
  std::string_view rest = blanksTrimmedView(text);
  // mark lets a failed parse remove only the arguments this call added.
  std::size_t mark = FArguments.size();
  while (!rest.empty()) {
    if (rest.front() == ':') {
      // A field name runs to the next ':' or '['. It is stored as a string constant argument, so
      // "x:f[1]:g" gives the arguments "f", 1 and "g".
      std::size_t end = rest.find_first_of(":[", 1);
      std::string_view field = blanksTrimmedView(
          rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
      FArguments.push_back(std::make_unique<TExpression>(Key(), FNameSpace, field));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    } else if (rest.front() == '[') {
      std::string_view inside, after;
      splitAtDelimiter(rest.substr(1), ']', inside, after);
      // Each comma-separated index becomes its own argument, so "a[1,2]" and "a[1][2]" give the
      // same arguments.
      do {
        std::string_view one;
        splitAtDelimiter(inside, ',', one, inside);
        addArgument(one, depth + 1);
      } while (!inside.empty());
      rest = after;
    } else {
      FArguments.resize(mark);
      return false;
    }
  }
  return true;
}

bool TExpression::parseKnownVariable(std::string_view s, int depth) {
  if (!FNameSpace) return false;
  // The name is the text before the first ':' or '['.
  std::size_t cut = s.find_first_of(":[");
  std::string_view name = blanksTrimmedView(s.substr(0, cut));
  if (name.empty()) return false;
  TTypedValue* v = FNameSpace->byName(name);
  if (!v) return false;
  std::string ref(name);
  std::string_view rest = cut == std::string_view::npos ? std::string_view() : s.substr(cut);
  while (!rest.empty() && rest.front() == ':') {
    std::size_t end = rest.find_first_of(":[", 1);
    std::string_view field = blanksTrimmedView(
        rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    // Leading fields are resolved now against the record. A missing field, or a field on a value
    // that is not a record, raises an error rather than falling back to parseName.
    TTypedValue* f = v->isRecord() ? v->getFieldByName(field) : nullptr;
    if (!f)
      throw ExpressionError("Invalid field reference (" + echoText(field) + ") in \"" +
                            echoText(s) + "\"");
    v = f;
    ref += ':';
    ref += field;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  if (!parseSelectors(rest, depth)) return false;
  FExprKind = ekKnownVariable;
  FReference = std::move(ref);
  FReferValue = v;
  FArgType = v->baseType();
  // With selectors, FValue is left for evaluateReference to set on each evaluation; without them,
  // the node reads the variable itself.
  if (FArguments.empty()) FValue = v;
  return true;
}

bool TExpression::parseName(std::string_view s, int depth) {
  std::size_t cut = s.find_first_of(":[");
  std::string_view name = blanksTrimmedView(s.substr(0, cut));
  // A name not yet known at parse time is looked up on each evaluation. Dots are allowed, as in
  // "paddock.rain".
  if (!isIdentifier(name)) return false;
  if (!parseSelectors(cut == std::string_view::npos ? std::string_view() : s.substr(cut), depth))
    return false;
  FExprKind = ekName;
  FReference = std::string(name);
  return true;
}

// -- text and variables ---------------------------------------------------------------------------

std::string TExpression::selectorText() const {
  // Consecutive index arguments share one bracket pair: the arguments "f", 1, 2 and "g" give
  // ":f[1,2]:g". A field whose text cannot be read leaves a bare ":".
  std::string s;
  bool open = false;
  for (const auto& a : FArguments) {
    if (a->FArgType == btyString) {
      if (open) s += "]";
      open = false;
      std::string name;
      try {
        if (a->FValue) name = a->FValue->asString();
      } catch (const std::exception&) {
      }
      s += ":" + name;
    } else {
      s += open ? "," : "[";
      s += a->getText();
      open = true;
    }
  }
  if (open) s += "]";
  return s;
}

std::string TExpression::getText() const {
  switch (FExprKind) {
    case ekConstant:
      // The rebuilt text uses the lowered names and the operators' own spelling, with no other
      // blanks: "X + 1" comes back as "x+1", and "A MOD B" as "a mod b". Error messages quote this
      // text.
      return TExpressionValue::literalText(*FValue);
    case ekKnownVariable:
    case ekName:
      return FReference + selectorText();
    case ekIndirection:
      return "@(" + FIndirection->getText() + ")" + selectorText();
    case ekOperator:
      break;
  }
  const TOperatorDef& op = OperatorTable[static_cast<std::size_t>(FOperator)];
  std::string name(op.name);
  switch (op.opClass) {
    case oclINFIX:
      return FArguments[0]->getText() + name + FArguments[1]->getText();
    case oclPREFIX:
      return name + FArguments[0]->getText();
    case oclFUNC1:
      return name + "(" + FArguments[0]->getText() + ")";
    case oclFUNCM:
      break;
  }
  std::string s = name + "(";
  for (std::size_t i = 0; i < FArguments.size(); ++i) {
    if (i) s += ",";
    s += FArguments[i]->getText();
  }
  return s + ")";
}

std::string TExpression::indirectName() {
  // Evaluates the inner tree on every call, so calling getVariables or bIsReference has the cost
  // of an evaluation.
  FIndirection->Evaluate();
  try {
    return FIndirection->Value()->asString();
  } catch (const std::exception&) {
    // A value that has no text (an array, a record) names no variable.
    throw ExpressionError("Error evaluating \"" + echoText(getText()) + "\"");
  }
}

void TExpression::getVariables(std::vector<std::string>& VarList, bool& bHasIndirection) {
  if (FExprKind == ekKnownVariable || FExprKind == ekName) {
    // Only the variable name before any ':' is listed, and it is listed once. An indirection's
    // name is appended on each visit, and recursion then reaches the index expressions inside the
    // arguments.
    std::string name = FReference.substr(0, FReference.find(':'));
    if (std::find(VarList.begin(), VarList.end(), name) == VarList.end()) VarList.push_back(name);
  } else if (FExprKind == ekIndirection) {
    VarList.push_back(indirectName());
    bHasIndirection = true;
  }
  for (auto& a : FArguments) a->getVariables(VarList, bHasIndirection);
}

// bInternal selects which question is asked: a known variable counts as internal, an unresolved
// name as external, and an indirection is looked up now to decide.
bool TExpression::bIsReference(bool bInternal) {
  switch (FExprKind) {
    case ekKnownVariable:
      return bInternal;
    case ekName:
      return !bInternal;
    case ekIndirection: {
      std::string name = indirectName();
      bool found = FNameSpace && FNameSpace->byName(name) != nullptr;
      return found == bInternal;
    }
    default:
      return false;
  }
}

// -- the flat program ------------------------------------------------------------------------------

// A numeric tree as a list of steps in evaluation order, each computing into its own slot. A
// step computes as the tree's operator does for the result type fixed at the first evaluation;
// anything else (texts, arrays, names looked up each time) is a leaf the tree evaluates. Where
// the tree would fail - or might, such as a division by zero or an integer overflow - the
// program gives up and the tree evaluates afresh, raising the tree's own message.
struct TExpression::Program {
  enum class Mode : std::uint8_t { D, B, I };  // a slot holds a double, a Boolean or an integer
  // Where an operator's first two operands come from: a slot holding a double, a slot holding
  // an integer or Boolean, a double or 4-byte integer variable read straight, or the square of
  // a double variable read straight.
  enum class Src : std::uint8_t { SlotD, SlotI, VarD, VarI4, SqVarD };
  // Leaves: a value read by its type's conversions, or a double or 4-byte integer variable read
  // as it is held; a tree the program leaves to the tree.
  enum Op : int { opLeafValue = 100, opLeafNode, opLoadDouble, opLoadInt4AsD, opLoadInt4AsI };
  // How a real power by a literal 2 is computed: the square the power gives, one product.
  static constexpr int opSquare = 110;
  struct Slot {
    double d;
    std::int64_t i;
  };
  struct Step {
    int op = 0;
    Kind kind = Kind::Double;
    Mode mode = Mode::D;  // how the slot holds the result
    TBaseType type = btyNull;
    std::uint32_t first = 0, count = 0;  // operand steps, in FOperands
    std::uint32_t a0 = 0, a1 = 0;        // the first two of them
    Mode m0 = Mode::D, m1 = Mode::D;     // and how they hold their values, or
    int s0 = 0, s1 = 0;                  // the load that reads them straight from
    const TTypedValue *v0 = nullptr, *v1 = nullptr;  // their values
    const TTypedValue* value = nullptr;  // leaves: a constant or a variable
    TExpression* node = nullptr;         // opLeafNode: evaluated by the tree
    Src src0 = Src::SlotD, src1 = Src::SlotD;  // where the first two operands come from
    bool byTwo = false;                  // a power whose exponent is the literal 2
    bool (*fn)(Program&, const Step&, Slot&) = nullptr;  // computes the step
  };
  using StepFn = bool (*)(Program&, const Step&, Slot&);

  std::vector<Step> steps;
  std::vector<std::uint32_t> operands;
  std::vector<Slot> slots;
  TTypedValue* result = nullptr;
  int misses = 0;

  // Only a root that compiles gets a program. Operands are emitted before their operator, so step
  // k fills slot k and the root is the last step.
  static std::unique_ptr<Program> build(TExpression& root) {
    if (!compiles(root)) return nullptr;
    auto p = std::make_unique<Program>();
    p->emitOperator(root);
    p->finish();
    p->slots.assign(p->steps.size(), Slot{0, 0});
    p->result = root.FValue;
    return p;
  }

  // Each integer width shares Mode::I, held as 64 bits in Slot::i.
  static Mode modeOf(TBaseType t) {
    return t == btyBool ? Mode::B : (t == btyDouble ? Mode::D : Mode::I);
  }

  // How an operator reads its operands.
  static Mode readMode(int row, Kind kind) {
    // For example, 7/2 reads 7.0 and 2.0 whatever the combined type, and "and" reads its operands
    // as Booleans.
    switch (row) {
      case opAND:
      case opOR:
      case opNOT:
        return Mode::B;
      case opDIVIDE:
      case opEXP:
      case opLN:
      case opSIN:
      case opCOS:
      case opATAN:
      case opAVERAGE:
        return Mode::D;
      default:
        return kind == Kind::Double ? Mode::D : kind == Kind::Boolean ? Mode::B : Mode::I;
    }
  }

  // An operator the program computes itself, for its fixed types.
  static bool compiles(const TExpression& e) {
    // FOwnValue exists only after a first evaluation, which is why Program::build runs after
    // evaluateOperator.
    if (e.FExprKind != ekOperator || !e.FOwnValue || e.FArguments.empty()) return false;
    const TBaseType t = e.FValue->baseType();
    // The result must be a scalar Double, Bool, Int4 or Int8: a result typed Int1, Int2, Single or
    // text stays with the tree.
    if (!e.FValue->isScalar() ||
        !(t == btyDouble || t == btyBool || t == btyInt4 || t == btyInt8))
      return false;
    const Kind kind = kindOf(e.FArgType);
    // Operands that combine as Single or Text stay with the tree, as do "a & b" and "upper(s)".
    if (kind == Kind::Single || kind == Kind::Text) return false;
    const int row = e.FOperator;
    switch (row) {
      case opAND:
      case opOR:
      case opNOT:
        return t == btyBool;
      case opLE:
      case opGE:
      case opNE:
      case opLT:
      case opGT:
      case opEQ:
        return t == btyBool;
      case opPLUS:
      case opMINUS:
      case opTIMES:
      case opPOWER:
      case opNEGATE:
      case opABS:
      case opPARENS:
        // Double operands need a Double result. Boolean operands compile only through parentheses,
        // with a Bool result. Any other kind needs an Int4 or Int8 result.
        return kind == Kind::Double ? t == btyDouble : (kind == Kind::Boolean && row == opPARENS
                                                            ? t == btyBool
                                                            : t == btyInt4 || t == btyInt8);
      case opDIVIDE:
      case opEXP:
      case opLN:
      case opSIN:
      case opCOS:
      case opATAN:
      case opAVERAGE:
        return t == btyDouble;
      case opMOD:
      case opDIV:
        return kind == Kind::Integer && (t == btyInt4 || t == btyInt8);
      case opROUND:
      case opFLOOR:
        return kind == Kind::Double && (t == btyInt4 || t == btyInt8);
      case opMAX:
      case opMIN:
      case opSUM:
        // Arrays spread their elements: left to the tree.
        for (const auto& a : e.FArguments)
          if (!a->FValue || !a->FValue->isScalar()) return false;
        if (row == opSUM) return kind == Kind::Double ? t == btyDouble : t == btyInt4 || t == btyInt8;
        return kind == Kind::Double ? t == btyDouble : kind == Kind::Integer && (t == btyInt4 || t == btyInt8);
      default:
        return false;
    }
  }

  // Example: "x+y" with x and y real variables becomes one step that reads both straight (VarD,
  // VarD) instead of two loads and an add.
  std::uint32_t emitOperator(TExpression& e) {
    Step st;
    st.op = e.FOperator;
    st.kind = kindOf(e.FArgType);
    st.type = e.FValue->baseType();
    st.mode = modeOf(st.type);
    const Mode want = readMode(st.op, st.kind);
    std::vector<std::uint32_t> mine;
    int direct[2] = {0, 0};
    const TTypedValue* directValue[2] = {nullptr, nullptr};
    for (auto& a : e.FArguments) {
      // want depends only on this operator, so every operand is read the same way.
      const std::uint32_t k = emitOperand(*a, want);
      // The first two operands read a plain variable or constant themselves: one step less.
      const Step& last = steps[k];
      const int op = last.op;
      // k + 1 == steps.size() means the operand emitted a single step, so popping it removes
      // exactly that leaf. Its index stays in mine but is never read, because a0 and a1 are set
      // only for operands not read straight.
      if (mine.size() < 2 && k + 1 == steps.size() &&
          (op == opLoadDouble || op == opLoadInt4AsD || op == opLoadInt4AsI)) {
        direct[mine.size()] = op;
        directValue[mine.size()] = last.value;
        steps.pop_back();
      } else if (mine.size() < 2 && k + 1 == steps.size() && want == Mode::D && op == opPOWER &&
                 last.byTwo && last.kind == Kind::Double && last.s0 == opLoadDouble) {
        // So is the square of a real variable, read as a real.
        direct[mine.size()] = opSquare;
        directValue[mine.size()] = last.v0;
        steps.pop_back();
      }
      mine.push_back(k);
    }
    // Every operand index goes into the shared operands list, which general reads for operands
    // after the second.
    st.first = static_cast<std::uint32_t>(operands.size());
    st.count = static_cast<std::uint32_t>(mine.size());
    operands.insert(operands.end(), mine.begin(), mine.end());
    st.s0 = direct[0];
    st.s1 = direct[1];
    st.v0 = directValue[0];
    st.v1 = directValue[1];
    if (!mine.empty() && !st.s0) {
      st.a0 = mine[0];
      st.m0 = steps[mine[0]].mode;
    }
    if (mine.size() > 1 && !st.s1) {
      st.a1 = mine[1];
      st.m1 = steps[mine[1]].mode;
    }
    // A literal keeps its value for the tree's life.
    if (st.op == opPOWER && st.s1 && e.FArguments[1]->FExprKind == ekConstant) {
      // Checked once at build: in "x^2" with both parts read straight, byTwo lets compiled choose
      // the square step, and a parent can then read x^2 as SqVarD.
      Slot two{0, 0};
      st.byTwo = read(*st.v1, Mode::D, two) && two.d == 2.0;
    }
    // Pushed after its operands, which keeps post-order: a step only reads slots of earlier steps.
    steps.push_back(st);
    return static_cast<std::uint32_t>(steps.size() - 1);
  }

  std::uint32_t emitOperand(TExpression& a, Mode want) {
    // Parentheses copy their operand unchanged into a value of its own type: read through.
    if (compiles(a) && a.FOperator == opPARENS) {
      // Here "(x+y)*z" feeds x+y's step straight to '*'. A name or an indirection inside the
      // brackets has no fixed value here, so its parentheses step is kept.
      const TExpression& inner = *a.FArguments[0];
      const TTypedValue* v = inner.FExprKind == ekConstant      ? inner.FValue
                             : inner.FExprKind == ekOperator    ? inner.FValue
                             : inner.FExprKind == ekKnownVariable ? inner.FReferValue
                                                                : nullptr;
      if (v && v->isScalar() && v->baseType() == a.FValue->baseType())
        return emitOperand(*a.FArguments[0], want);
    }
    // An integer read of a real would round as the value's own conversion does: the tree's.
    if (compiles(a) && !(want == Mode::I && modeOf(a.FValue->baseType()) == Mode::D))
      return emitOperator(a);
    // Anything not compiled becomes a leaf step.
    Step st;
    st.mode = want;
    // A constant or a plain known variable is read through its pointer on each run, so a
    // variable's current value is always used.
    if (a.FExprKind == ekConstant || (a.FExprKind == ekKnownVariable && a.FArguments.empty())) {
      st.op = opLeafValue;
      st.value = a.FExprKind == ekConstant ? a.FValue : a.FReferValue;
      // A value keeps its base type for its life.
      if (st.value->isScalar() && st.value->baseType() == btyDouble && want == Mode::D)
        st.op = opLoadDouble;
      else if (st.value->isScalar() && st.value->baseType() == btyInt4 && want != Mode::B)
        st.op = want == Mode::D ? opLoadInt4AsD : opLoadInt4AsI;
    } else {
      st.op = opLeafNode;
      st.node = &a;
    }
    steps.push_back(st);
    return static_cast<std::uint32_t>(steps.size() - 1);
  }

  // A scalar's number read as the tree's conversions read it; false where they would fail or
  // work on a text.
  static bool read(const TTypedValue& v, Mode mode, Slot& out) {
    // Bytes are copied by type with memcpy, so unaligned storage is read correctly.
    const std::uint8_t* p = v.scalarBytes();
    if (!p) return false;
    double d = 0;
    std::int64_t i = 0;
    bool real = false;
    switch (v.baseType()) {
      case btyDouble:
        std::memcpy(&d, p, sizeof d);
        real = true;
        break;
      case btySingle: {
        float f;
        std::memcpy(&f, p, sizeof f);
        d = f;
        real = true;
        break;
      }
      case btyInt4: {
        std::int32_t x;
        std::memcpy(&x, p, sizeof x);
        i = x;
        break;
      }
      case btyInt8:
        std::memcpy(&i, p, sizeof i);
        break;
      case btyInt2: {
        std::int16_t x;
        std::memcpy(&x, p, sizeof x);
        i = x;
        break;
      }
      case btyInt1:
        i = static_cast<std::int8_t>(*p);
        break;
      case btyBool:
        i = *p != 0 ? 1 : 0;
        break;
      default:
        return false;
    }
    switch (mode) {
      case Mode::D:
        out.d = real ? d : static_cast<double>(i);
        return true;
      case Mode::B:
        // NaN counts as false, and any other non-zero real as true: 0.5 reads as true.
        out.i = real ? (!std::isnan(d) && d != 0) : (i != 0);
        return true;
      case Mode::I:
        // A real is never truncated here; an integer read of one leaves the step to the tree's
        // conversion.
        if (real) return false;
        out.i = i;
        return true;
    }
    return false;
  }

  // Either Int4 load becomes VarI4: fetchD widens it to a real and fetchI reads it as it is.
  static Src sourceOf(int direct, Mode slotMode) {
    if (direct == opLoadDouble) return Src::VarD;
    if (direct == opSquare) return Src::SqVarD;
    if (direct) return Src::VarI4;
    return slotMode == Mode::D ? Src::SlotD : Src::SlotI;
  }
  // The operators' sources, fixed once the steps are all there.
  void finish() {
    // Sources and functions can be fixed only now, because the popping in emitOperator may still
    // change which operands are read straight.
    for (Step& st : steps) {
      st.src0 = sourceOf(st.s0, st.m0);
      st.src1 = sourceOf(st.s1, st.m1);
      st.fn = compiled(st);
    }
  }

  // An operand read as a double, a Boolean or an integer (never an integer from a real: see
  // emitOperand); false where a variable read straight has no bytes any more.
  static bool fetchD(Src src, std::uint32_t slot, const TTypedValue* v, const Slot* sl,
                     double& x) {
    // SlotI turns an integer or Boolean slot into a real, e.g. 1 becomes 1.0.
    switch (src) {
      case Src::SlotD:
        x = sl[slot].d;
        return true;
      case Src::SlotI:
        x = static_cast<double>(sl[slot].i);
        return true;
      case Src::VarD: {
        const std::uint8_t* p = v->scalarBytes();
        if (!p) return false;
        std::memcpy(&x, p, sizeof x);
        return true;
      }
      case Src::VarI4: {
        const std::uint8_t* p = v->scalarBytes();
        if (!p) return false;
        std::int32_t n;
        std::memcpy(&n, p, sizeof n);
        x = n;
        return true;
      }
      case Src::SqVarD: {
        // Fails where the square step itself would.
        const std::uint8_t* p = v->scalarBytes();
        if (!p) return false;
        std::memcpy(&x, p, sizeof x);
        x *= x;
        return finite(x);
      }
    }
    return false;
  }
  static bool fetchI(Src src, std::uint32_t slot, const TTypedValue* v, const Slot* sl,
                     std::int64_t& x) {
    if (src == Src::SqVarD) return false;  // only real reads take a square straight
    if (src != Src::VarI4) {
      x = sl[slot].i;
      return true;
    }
    const std::uint8_t* p = v->scalarBytes();
    if (!p) return false;
    std::int32_t n;
    std::memcpy(&n, p, sizeof n);
    x = n;
    return true;
  }
  // Booleans are only ever read from slots.
  static bool asB(const Slot& s, Mode from) {
    return from == Mode::D ? (!std::isnan(s.d) && s.d != 0) : s.i != 0;
  }

  static bool finite(double d) { return std::isfinite(d); }

  // One step as the tree's operator computes it, for every operator the program knows.
  static bool general(Program& p, const Step& step, Slot& slot) {
    // The slow path, one switch per step. Returning false is a miss, not an error. compiled sends
    // here every step without a function of its own: leaves, integer and Boolean arithmetic, and
    // gathers with integer operands.
    const Step* const st = &step;
    Slot* const out = &slot;
    const Slot* const sl = p.slots.data();
    const std::uint32_t* const opnds = p.operands.data();
    const Step* const first = p.steps.data();
    // Operand j read as the operator reads it: the first two from the step, the others
    // through the operand list (always slots).
    auto D = [&](std::uint32_t j, double& x) {
      if (j == 0) return fetchD(st->src0, st->a0, st->v0, sl, x);
      if (j == 1) return fetchD(st->src1, st->a1, st->v1, sl, x);
      // Operands after the second are always slots, since only the first two can be read straight;
      // the producer's mode says which member holds the value.
      const std::uint32_t k = opnds[st->first + j];
      x = first[k].mode == Mode::D ? sl[k].d : static_cast<double>(sl[k].i);
      return true;
    };
    auto I = [&](std::uint32_t j, std::int64_t& x) {
      if (j == 0) return fetchI(st->src0, st->a0, st->v0, sl, x);
      if (j == 1) return fetchI(st->src1, st->a1, st->v1, sl, x);
      x = sl[opnds[st->first + j]].i;
      return true;
    };
    auto B = [&](std::uint32_t j) {
      if (j == 0) return asB(sl[st->a0], st->m0);
      if (j == 1) return asB(sl[st->a1], st->m1);
      const std::uint32_t k = opnds[st->first + j];
      return asB(sl[k], first[k].mode);
    };
    auto fits = [&](std::int64_t v) { return fitsIntegerType(st->type, v); };
    switch (st->op) {
      case opLoadDouble: {
        const std::uint8_t* p = st->value->scalarBytes();
        if (!p) return false;
        std::memcpy(&out->d, p, sizeof out->d);
        break;
      }
      case opLoadInt4AsD:
      case opLoadInt4AsI: {
        const std::uint8_t* p = st->value->scalarBytes();
        if (!p) return false;
        std::int32_t x;
        std::memcpy(&x, p, sizeof x);
        if (st->op == opLoadInt4AsD)
          out->d = x;
        else
          out->i = x;
        break;
      }
      case opLeafValue:
        if (!read(*st->value, st->mode, *out)) return false;
        break;
      case opLeafNode:
        // The subtree is evaluated by the tree, which may have its own program, and its value is
        // then read in this step's mode.
        st->node->Evaluate();
        if (!st->node->FValue || !read(*st->node->FValue, st->mode, *out)) return false;
        break;
      case opAND:
        out->i = B(0) && B(1);
        break;
      case opOR:
        out->i = B(0) || B(1);
        break;
      case opNOT:
        out->i = !B(0);
        break;
      case opLE:
      case opGE:
      case opNE:
      case opLT:
      case opGT:
      case opEQ:
        // Comparisons write their Boolean as 0 or 1 into Slot::i.
        if (st->kind == Kind::Double) {
          double x, y;
          if (!D(0, x) || !D(1, y)) return false;
          out->i = compareBy(st->op, x, y);
        } else if (st->kind == Kind::Boolean) {
          out->i = compareBy(st->op, B(0), B(1));
        } else {
          std::int64_t x, y;
          if (!I(0, x) || !I(1, y)) return false;
          out->i = compareBy(st->op, x, y);
        }
        break;
      case opPLUS:
      case opMINUS:
      case opTIMES:
        if (st->kind == Kind::Double) {
          double x, y;
          if (!D(0, x) || !D(1, y)) return false;
          const double r = st->op == opPLUS ? x + y : st->op == opMINUS ? x - y : x * y;
          if (!finite(r)) return false;
          out->d = r;
        } else {
          std::int64_t x, y, r = 0;
          if (!I(0, x) || !I(1, y)) return false;
          // Overflow of 64 bits, or a result outside the result type, is a miss, so that the tree
          // raises "Integer overflow".
          if (st->op == opPLUS    ? __builtin_add_overflow(x, y, &r)
              : st->op == opMINUS ? __builtin_sub_overflow(x, y, &r)
                                  : __builtin_mul_overflow(x, y, &r))
            return false;
          if (!fits(r)) return false;
          out->i = r;
        }
        break;
      case opDIVIDE: {
        double x, y;
        // Dividing by zero is a miss; the tree then reports 0/0 as an invalid operation and x/0 as
        // division by zero.
        if (!D(0, x) || !D(1, y) || y == 0) return false;
        const double r = x / y;
        if (!finite(r)) return false;
        out->d = r;
        break;
      }
      case opMOD:
      case opDIV: {
        std::int64_t x, y;
        // A divisor of -1 is left to the tree, which gives 0 for mod and a checked negation for
        // div. Both paths truncate toward zero: -7 mod 2 is -1 and -7 div 2 is -3.
        if (!I(0, x) || !I(1, y) || y == 0 || y == -1) return false;
        const std::int64_t r = st->op == opMOD ? x % y : x / y;
        if (!fits(r)) return false;
        out->i = r;
        break;
      }
      case opPOWER:
        if (st->kind == Kind::Double) {
          // A square is one correctly rounded product.
          double x, y;
          if (!D(0, x) || !D(1, y)) return false;
          // The square case matches compute exactly, so the program and the tree agree to the last
          // bit.
          const double r = y == 2.0 ? x * x : std::pow(x, y);
          if (!finite(r)) return false;
          out->d = r;
        } else {
          std::int64_t x, y, r = 0;
          if (!I(0, x) || !I(1, y)) return false;
          try {
            r = checkedPower(x, y);
          } catch (const ExpressionError&) {
            return false;
          }
          if (!fits(r)) return false;
          out->i = r;
        }
        break;
      case opNEGATE:
      case opABS:
        if (st->kind == Kind::Double) {
          double x;
          if (!D(0, x)) return false;
          const double r = st->op == opNEGATE ? -x : std::fabs(x);
          if (!finite(r)) return false;
          out->d = r;
        } else {
          std::int64_t x;
          // INT64_MIN has no 64-bit negation, so it is passed to the tree.
          if (!I(0, x) || x == INT64_MIN) return false;
          const std::int64_t r = st->op == opNEGATE || x < 0 ? -x : x;
          if (!fits(r)) return false;
          out->i = r;
        }
        break;
      case opPARENS:
        // Copied as the tree copies it: no check.
        if (st->kind == Kind::Double) {
          if (!D(0, out->d)) return false;
        } else if (st->kind == Kind::Boolean) {
          out->i = B(0);
        } else {
          std::int64_t x;
          if (!I(0, x) || !fits(x)) return false;
          out->i = x;
        }
        break;
      case opEXP:
      case opLN:
      case opSIN:
      case opCOS:
      case opATAN: {
        double x;
        if (!D(0, x)) return false;
        // ln of zero, of a negative number or of NaN is a miss, so the tree reports the invalid
        // operation.
        if (st->op == opLN && !(x > 0)) return false;
        const double r = st->op == opEXP   ? std::exp(x)
                         : st->op == opLN  ? std::log(x)
                         : st->op == opSIN ? std::sin(x)
                         : st->op == opCOS ? std::cos(x)
                                           : std::atan(x);
        if (!finite(r)) return false;
        out->d = r;
        break;
      }
      case opROUND: {
        double x;
        if (!D(0, x)) return false;
        const double y = roundHalfEven(x);
        // The same ranges as compute: round allows any 64-bit value, while floor allows only the
        // 32-bit range before the result type's check.
        if (!(y >= -9223372036854775808.0 && y < 9223372036854775808.0)) return false;
        const auto r = static_cast<std::int64_t>(y);
        if (!fits(r)) return false;
        out->i = r;
        break;
      }
      case opFLOOR: {
        double x;
        if (!D(0, x)) return false;
        const double y = std::floor(x);
        if (!(y >= -2147483648.0 && y <= 2147483647.0)) return false;
        const auto r = static_cast<std::int64_t>(y);
        if (!fits(r)) return false;
        out->i = r;
        break;
      }
      case opMAX:
      case opMIN: {
        const bool isMax = st->op == opMAX;
        if (st->kind == Kind::Double) {
          // The starting bounds, and the 32-bit truncation of the integer result, match compute,
          // so both paths give the same answer.
          double best = isMax ? -9.99e300 : 9.99e300;
          for (std::uint32_t j = 0; j < st->count; ++j) {
            double d;
            if (!D(j, d)) return false;
            if (isMax ? d > best : d < best) best = d;
          }
          if (!finite(best)) return false;
          out->d = best;
        } else {
          std::int64_t best = isMax ? -2147483647 : 2147483647;
          for (std::uint32_t j = 0; j < st->count; ++j) {
            std::int64_t v;
            if (!I(j, v)) return false;
            if (isMax ? v > best : v < best) best = v;
          }
          out->i = low32(best);
        }
        break;
      }
      case opSUM:
        if (st->kind == Kind::Double) {
          double sum = 0;
          for (std::uint32_t j = 0; j < st->count; ++j) {
            double d;
            if (!D(j, d)) return false;
            sum += d;
          }
          if (!finite(sum)) return false;
          out->d = sum;
        } else {
          std::int64_t sum = 0;
          for (std::uint32_t j = 0; j < st->count; ++j) {
            std::int64_t v;
            if (!I(j, v) || __builtin_add_overflow(sum, v, &sum)) return false;
          }
          if (!fits(sum)) return false;
          out->i = sum;
        }
        break;
      case opAVERAGE: {
        double sum = 0;
        for (std::uint32_t j = 0; j < st->count; ++j) {
          double d;
          if (!D(j, d)) return false;
          sum += d;
        }
        // count is at least 1 because compiles requires arguments.
        const double r = sum / static_cast<double>(st->count);
        if (!finite(r)) return false;
        out->d = r;
        break;
      }
      default:
        return false;
    }
    return true;
  }

  // The usual steps, each compiled for where its operands come from.
  template <int Op, Src A, Src B>
  static bool binaryD(Program& p, const Step& st, Slot& out) {
    // The operator and both sources are template arguments, so each combination is a separate
    // function with no switch at run time. Division by zero and non-finite results are misses.
    const Slot* const sl = p.slots.data();
    double x, y;
    if (!fetchD(A, st.a0, st.v0, sl, x) || !fetchD(B, st.a1, st.v1, sl, y)) return false;
    double r;
    if constexpr (Op == opPLUS) {
      r = x + y;
    } else if constexpr (Op == opMINUS) {
      r = x - y;
    } else if constexpr (Op == opTIMES) {
      r = x * y;
    } else if constexpr (Op == opDIVIDE) {
      if (y == 0) return false;
      r = x / y;
    } else if constexpr (Op == opPOWER) {
      r = y == 2.0 ? x * x : std::pow(x, y);  // a square is one correctly rounded product
    } else {
      out.i = compareBy(Op, x, y);
      return true;
    }
    if (!finite(r)) return false;
    out.d = r;
    return true;
  }
  template <int Op, Src A>
  static bool unaryD(Program& p, const Step& st, Slot& out) {
    // opSquare computes a byTwo power from its base alone, since the exponent is known to be 2.
    double x;
    if (!fetchD(A, st.a0, st.v0, p.slots.data(), x)) return false;
    double r;
    if constexpr (Op == opNEGATE) {
      r = -x;
    } else if constexpr (Op == opABS) {
      r = std::fabs(x);
    } else if constexpr (Op == opEXP) {
      r = std::exp(x);
    } else if constexpr (Op == opLN) {
      if (!(x > 0)) return false;
      r = std::log(x);
    } else if constexpr (Op == opSIN) {
      r = std::sin(x);
    } else if constexpr (Op == opCOS) {
      r = std::cos(x);
    } else if constexpr (Op == opSquare) {
      r = x * x;
    } else {
      r = std::atan(x);
    }
    if (!finite(r)) return false;
    out.d = r;
    return true;
  }
  // Rounding a real to an integer of the step's type.
  template <int Op, Src A>
  static bool roundD(Program& p, const Step& st, Slot& out) {
    // Has the same range and type checks as general's round and floor.
    double x;
    if (!fetchD(A, st.a0, st.v0, p.slots.data(), x)) return false;
    std::int64_t r;
    if constexpr (Op == opROUND) {
      const double y = roundHalfEven(x);
      if (!(y >= -9223372036854775808.0 && y < 9223372036854775808.0)) return false;
      r = static_cast<std::int64_t>(y);
    } else {
      const double y = std::floor(x);
      if (!(y >= -2147483648.0 && y <= 2147483647.0)) return false;
      r = static_cast<std::int64_t>(y);
    }
    if (!fitsIntegerType(st.type, r)) return false;
    out.i = r;
    return true;
  }
  // and, or and not: their operands are always slots.
  template <int Op>
  static bool logicB(Program& p, const Step& st, Slot& out) {
    // Its operands are always slots, because emitOperand never makes a straight load in Mode::B.
    const Slot* const sl = p.slots.data();
    const bool x = asB(sl[st.a0], st.m0);
    if constexpr (Op == opNOT) {
      out.i = !x;
    } else {
      const bool y = asB(sl[st.a1], st.m1);
      out.i = Op == opAND ? (x && y) : (x || y);
    }
    return true;
  }
  // max, min, sum and average of reals, the operands after the second all real slots.
  template <int Op, Src A, Src B>
  static bool gatherD(Program& p, const Step& st, Slot& out) {
    // The third and later operands are read as reals from their slots; compiled picks this only
    // when restReal holds. A one-operand call skips y.
    const Slot* const sl = p.slots.data();
    double x, y;
    if (!fetchD(A, st.a0, st.v0, sl, x)) return false;
    if (st.count > 1 && !fetchD(B, st.a1, st.v1, sl, y)) return false;
    const std::uint32_t* const rest = p.operands.data() + st.first;
    double r;
    if constexpr (Op == opMAX || Op == opMIN) {
      constexpr bool isMax = Op == opMAX;
      r = isMax ? -9.99e300 : 9.99e300;
      auto take = [&r](double d) {
        if (isMax ? d > r : d < r) r = d;
      };
      take(x);
      if (st.count > 1) take(y);
      for (std::uint32_t j = 2; j < st.count; ++j) take(sl[rest[j]].d);
    } else {
      double sum = 0;
      sum += x;
      if (st.count > 1) sum += y;
      for (std::uint32_t j = 2; j < st.count; ++j) sum += sl[rest[j]].d;
      r = Op == opAVERAGE ? sum / static_cast<double>(st.count) : sum;
    }
    if (!finite(r)) return false;
    out.d = r;
    return true;
  }
  // A real load that stays a step of its own, such as the third operand in "max(a,b,c)".
  static bool loadD(Program&, const Step& st, Slot& out) {
    const std::uint8_t* p = st.value->scalarBytes();
    if (!p) return false;
    std::memcpy(&out.d, p, sizeof out.d);
    return true;
  }

  template <int Op, Src A, Src B>
  static StepFn pick() {
    if constexpr (Op >= opMAX && Op <= opAVERAGE)
      return &gatherD<Op, A, B>;
    else
      return &binaryD<Op, A, B>;
  }
  template <int Op, Src A>
  static StepFn pickSecond(Src b) {
    switch (b) {
      case Src::SlotD:
        return pick<Op, A, Src::SlotD>();
      case Src::SlotI:
        return pick<Op, A, Src::SlotI>();
      case Src::VarD:
        return pick<Op, A, Src::VarD>();
      case Src::VarI4:
        return pick<Op, A, Src::VarI4>();
      case Src::SqVarD:
        return pick<Op, A, Src::SqVarD>();
    }
    return &general;
  }
  template <int Op>
  static StepFn pickBinary(Src a, Src b) {
    switch (a) {
      case Src::SlotD:
        return pickSecond<Op, Src::SlotD>(b);
      case Src::SlotI:
        return pickSecond<Op, Src::SlotI>(b);
      case Src::VarD:
        return pickSecond<Op, Src::VarD>(b);
      case Src::VarI4:
        return pickSecond<Op, Src::VarI4>(b);
      case Src::SqVarD:
        return pickSecond<Op, Src::SqVarD>(b);
    }
    return &general;
  }
  template <int Op, Src A>
  static StepFn pickOne() {
    if constexpr (Op == opROUND || Op == opFLOOR)
      return &roundD<Op, A>;
    else
      return &unaryD<Op, A>;
  }
  template <int Op>
  static StepFn pickUnary(Src a) {
    switch (a) {
      case Src::SlotD:
        return pickOne<Op, Src::SlotD>();
      case Src::SlotI:
        return pickOne<Op, Src::SlotI>();
      case Src::VarD:
        return pickOne<Op, Src::VarD>();
      case Src::VarI4:
        return pickOne<Op, Src::VarI4>();
      case Src::SqVarD:
        return pickOne<Op, Src::SqVarD>();
    }
    return &general;
  }

  StepFn compiled(const Step& st) const {
    // Real operators get specialised functions. Integer and Boolean arithmetic and comparisons use
    // general, as do leaves other than real loads.
    const bool real = st.kind == Kind::Double;
    // Operands after the second come from slots: all of them holding reals?
    bool restReal = st.count >= 1;
    // For example, "max(a,b,n)" with n an integer slot fails the test and uses general.
    for (std::uint32_t j = 2; j < st.count; ++j)
      restReal = restReal && steps[operands[st.first + j]].mode == Mode::D;
    switch (st.op) {
      case opLoadDouble:
        return &loadD;
      case opPLUS:
        return real ? pickBinary<opPLUS>(st.src0, st.src1) : &general;
      case opMINUS:
        return real ? pickBinary<opMINUS>(st.src0, st.src1) : &general;
      case opTIMES:
        return real ? pickBinary<opTIMES>(st.src0, st.src1) : &general;
      case opPOWER:
        if (!real) return &general;
        return st.byTwo ? pickUnary<opSquare>(st.src0) : pickBinary<opPOWER>(st.src0, st.src1);
      case opDIVIDE:  // reads reals whatever its operands
        return pickBinary<opDIVIDE>(st.src0, st.src1);
      case opLE:
        return real ? pickBinary<opLE>(st.src0, st.src1) : &general;
      case opGE:
        return real ? pickBinary<opGE>(st.src0, st.src1) : &general;
      case opNE:
        return real ? pickBinary<opNE>(st.src0, st.src1) : &general;
      case opLT:
        return real ? pickBinary<opLT>(st.src0, st.src1) : &general;
      case opGT:
        return real ? pickBinary<opGT>(st.src0, st.src1) : &general;
      case opEQ:
        return real ? pickBinary<opEQ>(st.src0, st.src1) : &general;
      case opMAX:
        return real && restReal ? pickBinary<opMAX>(st.src0, st.src1) : &general;
      case opMIN:
        return real && restReal ? pickBinary<opMIN>(st.src0, st.src1) : &general;
      case opSUM:
        return real && restReal ? pickBinary<opSUM>(st.src0, st.src1) : &general;
      case opAVERAGE:  // reads reals whatever its operands
        return restReal ? pickBinary<opAVERAGE>(st.src0, st.src1) : &general;
      case opNEGATE:
        return real ? pickUnary<opNEGATE>(st.src0) : &general;
      case opABS:
        return real ? pickUnary<opABS>(st.src0) : &general;
      case opEXP:
        return pickUnary<opEXP>(st.src0);
      case opLN:
        return pickUnary<opLN>(st.src0);
      case opSIN:
        return pickUnary<opSIN>(st.src0);
      case opCOS:
        return pickUnary<opCOS>(st.src0);
      case opATAN:
        return pickUnary<opATAN>(st.src0);
      case opROUND:  // reals only (see compiles)
        return pickUnary<opROUND>(st.src0);
      case opFLOOR:
        return pickUnary<opFLOOR>(st.src0);
      case opAND:
        // The fast logic steps read exactly two operands, or one for not.
        return st.count == 2 ? &logicB<opAND> : &general;
      case opOR:
        return st.count == 2 ? &logicB<opOR> : &general;
      case opNOT:
        return st.count == 1 ? &logicB<opNOT> : &general;
      default:
        return &general;
    }
  }

  bool run() {
    // Slot i is written by step i. A miss stops the run, leaving the root's value unwritten, and
    // the caller then computes the tree.
    Slot* out = slots.data();
    for (const Step& st : steps)
      if (!st.fn(*this, st, *out++)) return false;
    // The result goes into the root's own value, a scalar of the type fixed at its first
    // evaluation, which has its bytes since then: written as its setter writes them.
    const Step& lastStep = steps.back();
    const Slot& r = slots.back();
    // The bytes are written in place. A scalar whose bytes are gone makes the run a miss.
    auto* p = const_cast<std::uint8_t*>(result->scalarBytes());
    if (!p) return false;
    switch (lastStep.type) {
      case btyDouble:
        std::memcpy(p, &r.d, sizeof r.d);
        break;
      case btyBool:
        *p = r.i != 0 ? 1 : 0;
        break;
      case btyInt4: {
        // Each integer step has already kept its result within the type's range, so narrowing to
        // 32 bits keeps the value.
        const auto x = static_cast<std::int32_t>(r.i);
        std::memcpy(p, &x, sizeof x);
        break;
      }
      default:
        std::memcpy(p, &r.i, sizeof r.i);
    }
    return true;
  }
};

// -- evaluation -----------------------------------------------------------------------------------

void TExpression::Evaluate() {
  // The public entry. A failed run counts as a miss before the tree computes and raises any error
  // itself; a root evaluated here may build its program.
  if (FProgram) {
    if (FProgram->run()) return;
    programMissed();
  }
  evaluateTree(true);
}

void TExpression::evaluate(bool bFold) {
  // bFold is the parent's FFoldBelow, so operands under a compiled parent never build programs of
  // their own, not even when the parent falls back.
  if (FProgram) {
    if (FProgram->run()) return;
    programMissed();
  }
  evaluateTree(bFold);
}

// After the 17th miss the program is dropped; FProgramTried stays set, so it is not built again.
void TExpression::programMissed() {
  // One that keeps giving up (on texts, say) only costs time.
  if (++FProgram->misses > 16) FProgram.reset();
}

// Kept out of line so that a program's run stays a short call.
__attribute__((noinline)) void TExpression::evaluateTree(bool bFold) {
  switch (FExprKind) {
    case ekConstant:
      // A quoted text is bounded as any text the script makes; the bound may be set after
      // parsing. A text's block is its 4-byte length and its bytes.
      if (FArgType == btyString && FValue->isScalar() && FNameSpace &&
          FValue->sizeBytes() > FNameSpace->limits().maxTextBytes + 4)
        throw ExpressionError("Error evaluating \"" + echoText(getText()) + "\" : " + kTextTooLong);
      // Other constants need no work: their value was fixed at parse time.
      return;
    case ekKnownVariable:
    case ekName:
    case ekIndirection:
      evaluateReference();
      return;
    case ekOperator:
      evaluateOperator();
      // Built right after the first computation, because compiles and emitOperand read the value
      // types it has just fixed.
      if (bFold && !FProgramTried) {
        FProgramTried = true;
        FProgram = Program::build(*this);
        // Where this operator is not numeric, the numeric trees below it are folded instead.
        FFoldBelow = !FProgram;
      }
      return;
  }
}

// Resolves the node to a value it does not own: a pointer fixed at parse time, a name looked up
// now, or a name computed by the indirection.
void TExpression::evaluateReference() {
  TTypedValue* v = nullptr;
  if (FExprKind == ekKnownVariable) {
    v = FReferValue;
  } else if (FExprKind == ekName) {
    // A name is looked up on each evaluation, so it finds a variable in any list pushed since
    // parsing.
    v = FNameSpace ? FNameSpace->byName(FReference) : nullptr;
  } else {
    std::string name = indirectName();
    v = FNameSpace ? FNameSpace->byName(name) : nullptr;
  }
  // Selectors apply in order: a text argument picks a field, any other picks a member by index, so
  // "a[2]:x" takes member 2 and then its field x.
  for (std::size_t i = 0; i < FArguments.size(); ++i) {
    try {
      TExpression& sel = *FArguments[i];
      sel.Evaluate();
      if (!v) throw ExpressionError("");
      if (sel.FArgType == btyString) {
        v = v->getFieldByName(sel.FValue->asString());
      } else {
        std::int64_t idx = sel.FValue->asInteger();
        // Indexes outside 0 to INT_MAX count as not found.
        v = (idx >= 0 && idx <= std::numeric_limits<int>::max())
                ? v->getMember(static_cast<int>(idx))
                : nullptr;
      }
      if (!v) throw ExpressionError("");
    } catch (const std::exception&) {
      // Every selector failure, including a base that was never found, is reported with its
      // 1-based position: failing at ":x" in "a[2]:x" gives "#2".
      throw ExpressionError("Error evaluating index #" + std::to_string(i + 1) + " in " +
                            echoText(getText()));
    }
  }
  if (!v) throw ExpressionError("Error evaluating \"" + echoText(getText()) + "\"");
  // FValue points into the variable, and FArgType follows the type that value has now.
  FValue = v;
  FArgType = v->baseType();
}

void TExpression::evaluateOperator() {
  // Operands always come first; when this node has no program, FFoldBelow lets the numeric
  // subtrees under it build their own.
  for (auto& a : FArguments) a->evaluate(FFoldBelow);
  // Runs only at the first evaluation: the result type stays fixed afterwards, even if a named
  // operand later holds another type.
  if (!FOwnValue) {
    const bool gathers = FOperator >= opMAX && FOperator <= opAVERAGE;
    auto structError = [this] {
      return ExpressionError("Operator " +
                             std::string(OperatorTable[static_cast<std::size_t>(FOperator)].name) +
                             " cannot be applied to a struct");
    };
    TBaseType combined = btyNull;
    if (!FArguments.empty()) {
      TBaseType first = FArguments[0]->FValue->baseType();
      // A record as first operand is accepted only by length, and counts as Int4.
      if (first == btyDefined) {
        if (FOperator != opLENGTH) throw structError();
        combined = btyInt4;
      } else {
        combined = first;
      }
      // After the first operand, max, min, sum and average skip records, while other operators
      // refuse them. For example, combining two operands folds their codes through kCombine.
      for (std::size_t i = 1; i < FArguments.size(); ++i) {
        TBaseType t = FArguments[i]->FValue->baseType();
        if (t == btyDefined) {
          if (gathers) continue;  // a record contributes nothing
          throw structError();
        }
        combined = combine(combined, t);
      }
    }
    // str() with no arguments is the one call typed without operands; other operand-less calls get
    // a null type.
    TBaseType result =
        (FOperator == opSTR && FArguments.empty()) ? btyString : resultType(FOperator, combined);
    FArgType = combined;
    // The value is created empty with the fixed type and reused by every later evaluation.
    FOwnValue = std::make_unique<TExpressionValue>(std::string_view(), result);
    FValue = FOwnValue.get();
  }
  // Errors from evaluating the operands pass through unchanged; only compute's own errors are
  // wrapped with this node's text.
  try {
    compute();
  } catch (const EFormatError& e) {
    throw ExpressionError("Error evaluating \"" + echoText(getText()) + "\" : " + e.what());
  } catch (const std::exception& e) {
    std::string msg = e.what();
    // The cause is the text after the first ": ", cut to 255 characters. "Division by zero" has no
    // ": " and is kept whole.
    std::size_t colon = msg.find(": ");
    std::string cause = colon == std::string::npos ? msg : msg.substr(colon + 2);
    if (cause.size() > 255) cause.resize(255);
    throw ExpressionError("Error evaluating \"" + echoText(getText()) + "\" : " + cause);
  }
}

// arg reads the operand values just evaluated; r is the node's own value of fixed type.
void TExpression::compute() {
  TTypedValue& r = *FValue;
  const Kind kind = kindOf(FArgType);
  auto arg = [this](std::size_t i) -> const TTypedValue& { return *FArguments[i]->FValue; };
  // NaN is an invalid operation, and infinity is an overflow. A Single result beyond FLT_MAX is
  // also an overflow: 1e39 cannot be stored.
  auto setReal = [&r](double d) {
    if (std::isnan(d)) throw ExpressionError(kInvalidOp);
    if (std::isinf(d) || (r.baseType() == btySingle && std::fabs(d) > FLT_MAX))
      throw ExpressionError(kOverflow);
    r.setValue(d);
  };
  // The range is checked against the result type: 100 * 2 for an Int1 result raises "Integer
  // overflow".
  auto setInt = [&r](std::int64_t v) {
    if (!fitsIntegerType(r.baseType(), v)) throw ExpressionError(kIntOverflow);
    r.setValue(v);
  };
  const int row = FOperator;

  // The values that max, min, sum and average range over.
  std::vector<const TTypedValue*> values;
  // Scalars count themselves and arrays count their scalar members, from 1 to memberCount. Over 3
  // and an array holding 1 and 7, max ranges over 3, 1 and 7.
  if (row >= opMAX && row <= opAVERAGE) {
    for (const auto& a : FArguments) {
      const TTypedValue& v = *a->FValue;
      if (v.isScalar()) {
        values.push_back(&v);
      } else if (v.isArray()) {
        // Members that are records or arrays add nothing.
        for (int i = 1; i <= v.memberCount(); ++i)
          if (v.getMember(i)->isScalar()) values.push_back(v.getMember(i));
      }
    }
    // max(), min(), sum() and average() need an operand; an average needs a value.
    if (FArguments.empty() || (row == opAVERAGE && values.empty()))
      throw ExpressionError("no values");
  }

  // An operator without a result type for its operands fails through the setter it uses.
  if (r.baseType() == btyNull) {
    switch (row) {
      case opAND:
      case opOR:
      case opLE:
      case opGE:
      case opNE:
      case opLT:
      case opGT:
      case opEQ:
      case opNOT:
        r.setValue(false);
        break;
      case opDIVIDE:
      case opEXP:
      case opLN:
      case opSIN:
      case opCOS:
      case opATAN:
      case opAVERAGE:
        r.setValue(0.0);
        break;
      case opCONCAT:
      case opUPPER:
      case opLOWER:
      case opSTR:
        r.setValue(std::string_view());
        break;
      default:
        r.setValue(std::int64_t{0});
    }
    return;
  }

  switch (row) {
    case opAND:
      r.setValue(arg(0).asBoolean() && arg(1).asBoolean());
      return;
    case opOR:
      r.setValue(arg(0).asBoolean() || arg(1).asBoolean());
      return;
    case opLE:
    case opGE:
    case opNE:
    case opLT:
    case opGT:
    case opEQ: {
      bool b;
      switch (kind) {
        case Kind::Single:
          b = compareBy(row, arg(0).asSingle(), arg(1).asSingle());
          break;
        case Kind::Double:
          b = compareBy(row, arg(0).asDouble(), arg(1).asDouble());
          break;
        case Kind::Boolean:
          b = compareBy(row, arg(0).asBoolean(), arg(1).asBoolean());
          break;
        case Kind::Text:
          // Texts compare ignoring case, so 'ABC' = 'abc' is true.
          b = compareBy(row, asciiLowerCase(arg(0).asString()), asciiLowerCase(arg(1).asString()));
          break;
        default:
          b = compareBy(row, arg(0).asInteger(), arg(1).asInteger());
      }
      r.setValue(b);
      return;
    }
    case opPLUS:
    case opMINUS:
    case opTIMES: {
      if (kind == Kind::Single) {
        // Single operands are computed in float and widened only when stored.
        float x = arg(0).asSingle(), y = arg(1).asSingle();
        setReal(static_cast<double>(row == opPLUS ? x + y : row == opMINUS ? x - y : x * y));
      } else if (kind == Kind::Double) {
        double x = arg(0).asDouble(), y = arg(1).asDouble();
        setReal(row == opPLUS ? x + y : row == opMINUS ? x - y : x * y);
      } else {
        std::int64_t x = arg(0).asInteger(), y = arg(1).asInteger();
        setInt(row == opPLUS ? checkedAdd(x, y) : row == opMINUS ? checkedSub(x, y) : checkedMul(x, y));
      }
      return;
    }
    case opDIVIDE: {
      double x, y;
      if (kind == Kind::Single) {
        x = arg(0).asSingle();
        y = arg(1).asSingle();
      } else {
        x = arg(0).asDouble();
        y = arg(1).asDouble();
      }
      // The divisor is tested before dividing, so 0/0 and x/0 give their own messages.
      if (y == 0) throw ExpressionError(x == 0 ? kInvalidOp : kDivByZero);
      if (kind == Kind::Single)
        setReal(static_cast<double>(static_cast<float>(x) / static_cast<float>(y)));
      else
        setReal(x / y);
      return;
    }
    case opMOD:
    case opDIV: {
      std::int64_t x = arg(0).asInteger(), y = arg(1).asInteger();
      if (y == 0) throw ExpressionError(kDivByZero);
      // x / -1 is computed as 0 - x, so the lowest 64-bit value raises "Integer overflow" instead
      // of being divided.
      if (y == -1)
        setInt(row == opMOD ? std::int64_t{0} : checkedSub(0, x));
      else
        r.setValue(row == opMOD ? x % y : x / y);
      return;
    }
    case opPOWER:
      if (kind == Kind::Single || kind == Kind::Double) {
        // A square is one correctly rounded product (as in the flat program).
        const double x = arg(0).asDouble(), y = arg(1).asDouble();
        // Singles are read as doubles here, so a Single power is computed in double precision.
        setReal(y == 2.0 ? x * x : std::pow(x, y));
      } else {
        setInt(checkedPower(arg(0).asInteger(), arg(1).asInteger()));
      }
      return;
    case opCONCAT: {
      // Without a name space the default bound applies.
      const std::size_t limit =
          FNameSpace ? FNameSpace->limits().maxTextBytes : DEFAULT_MAX_TEXT_BYTES;
      std::string a = arg(0).asString();
      const std::string b = arg(1).asString();
      // Checked before joining: with a bound of 10, texts of 6 and 5 bytes are refused.
      if (a.size() + b.size() > limit) throw ExpressionError(kTextTooLong);
      a += b;
      r.setValue(a);
      return;
    }
    case opNEGATE:
      if (kind == Kind::Single || kind == Kind::Double)
        setReal(-arg(0).asDouble());
      else
        setInt(checkedSub(0, arg(0).asInteger()));
      return;
    case opNOT:
      r.setValue(!arg(0).asBoolean());
      return;
    case opPARENS:
      switch (kind) {
        case Kind::Single:
          r.setValue(arg(0).asSingle());
          break;
        case Kind::Double:
          r.setValue(arg(0).asDouble());
          break;
        case Kind::Boolean:
          r.setValue(arg(0).asBoolean());
          break;
        case Kind::Text:
          r.setValue(arg(0).asString());
          break;
        default:
          r.setValue(arg(0).asInteger());
      }
      return;
    case opEXP:
    case opLN:
    case opSIN:
    case opCOS:
    case opATAN: {
      double x = arg(0).asDouble();
      if (row == opLN && !(x > 0)) throw ExpressionError(kInvalidOp);
      double y = row == opEXP   ? std::exp(x)
                 : row == opLN  ? std::log(x)
                 : row == opSIN ? std::sin(x)
                 : row == opCOS ? std::cos(x)
                                : std::atan(x);
      setReal(y);
      return;
    }
    case opABS:
      if (kind == Kind::Single || kind == Kind::Double) {
        setReal(std::fabs(arg(0).asDouble()));
      } else {
        std::int64_t x = arg(0).asInteger();
        setInt(x < 0 ? checkedSub(0, x) : x);
      }
      return;
    case opROUND:
    case opFLOOR: {
      // An integer operand is copied unchanged, so round(7) is 7.
      if (kind != Kind::Single && kind != Kind::Double) {
        r.setValue(arg(0).asInteger());
        return;
      }
      double x = arg(0).asDouble();
      if (row == opROUND) {
        double y = roundHalfEven(x);
        // The same range checks as the program steps, so both paths refuse the same values.
        if (!(y >= -9223372036854775808.0 && y < 9223372036854775808.0))
          throw ExpressionError(kInvalidOp);
        r.setValue(static_cast<std::int64_t>(y));
      } else {
        double y = std::floor(x);
        if (!(y >= -2147483648.0 && y <= 2147483647.0)) throw ExpressionError(kInvalidOp);
        r.setValue(static_cast<std::int64_t>(y));
      }
      return;
    }
    case opMAX:
    case opMIN: {
      const bool isMax = row == opMAX;
      if (kind == Kind::Single || kind == Kind::Double) {
        // Reals start from ±9.99e300; integers start from ±2147483647 and keep their low 32 bits,
        // matching the program's steps.
        double best = isMax ? -9.99e300 : 9.99e300;
        for (const TTypedValue* v : values) {
          double d = v->asDouble();
          if (isMax ? d > best : d < best) best = d;
        }
        setReal(best);
      } else if (kind == Kind::Text) {
        // Code-unit order, letter case counting.
        std::string best = isMax ? std::string() : std::string(10 * 2, '\0');
        // min starts from ten U+00FF characters in UTF-8, 20 bytes, and max starts from the empty
        // text; texts then compare byte by byte.
        if (!isMax)
          for (std::size_t i = 0; i < best.size(); i += 2)
            best[i] = '\xC3', best[i + 1] = '\xBF';  // U+00FF
        for (const TTypedValue* v : values) {
          std::string s = v->asString();
          if (isMax ? s > best : (best.empty() || s < best)) best = std::move(s);
        }
        r.setValue(best);
      } else {
        std::int64_t best = isMax ? -2147483647 : 2147483647;
        for (const TTypedValue* v : values) {
          std::int64_t i = v->asInteger();
          if (isMax ? i > best : i < best) best = i;
        }
        r.setValue(static_cast<std::int64_t>(low32(best)));
      }
      return;
    }
    case opSUM:
      if (kind == Kind::Single || kind == Kind::Double) {
        double sum = 0;
        for (const TTypedValue* v : values) sum += v->asDouble();
        setReal(sum);
      } else {
        // Each addition is checked, and the total is then checked against the result type.
        std::int64_t sum = 0;
        for (const TTypedValue* v : values) sum = checkedAdd(sum, v->asInteger());
        setInt(sum);
      }
      return;
    case opAVERAGE: {
      double sum = 0;
      for (const TTypedValue* v : values) sum += v->asDouble();
      setReal(sum / static_cast<double>(values.size()));
      return;
    }
    case opUPPER:
      r.setValue(asciiUpperCase(arg(0).asString()));
      return;
    case opLOWER:
      r.setValue(asciiLowerCase(arg(0).asString()));
      return;
    case opSTR: {
      // str() with no arguments gives the empty text.
      if (FArguments.empty()) {
        r.setValue(std::string_view());
        return;
      }
      const TTypedValue& a0 = arg(0);
      // With one argument, or a first argument that is not a scalar, the value's own text is used.
      if (FArguments.size() == 1 || !a0.isScalar()) {
        r.setValue(a0.asString());
        return;
      }
      const TTypedValue& a1 = arg(1);
      // An Int4 second argument is a decimal count from 0 to 99: str(x, 2) uses spec "7.2f" on x
      // read as a Single.
      if (a1.baseType() == btyInt4) {
        std::int64_t decimals = a1.asInteger();
        std::string spec = "7." + std::to_string(decimals) + "f";
        if (decimals < 0 || decimals > 99) throw EFormatError(invalidFormatMessage(spec));
        r.setValue(formatReal(spec, static_cast<double>(a0.asSingle())));
        return;
      }
      // Format letters are taken in either case.
      std::string spec = "%" + asciiLowerCase(a1.asString());
      // A text spec is lower-cased after the quote kept its case: str(5, 'D') uses "%d".
      switch (a0.baseType()) {
        case btyInt1:
        case btyInt2:
        case btyInt4:
        case btyInt8:
          r.setValue(formatInteger(spec, a0.asInteger()));
          break;
        case btySingle:
          r.setValue(formatReal(spec, static_cast<double>(a0.asSingle())));
          break;
        case btyDouble:
          r.setValue(formatReal(spec, a0.asDouble()));
          break;
        case btyString:
        case btyWString:
          r.setValue(formatText(spec, a0.asString()));
          break;
        default:
          r.setValue(a0.asString());
      }
      return;
    }
    case opLENGTH: {
      std::int64_t n = 0;
      // A scalar has length 1, an array or record its member count, and length() with no operand
      // 0.
      if (!FArguments.empty()) n = arg(0).isScalar() ? 1 : arg(0).memberCount();
      r.setValue(n);
      return;
    }
    default:
      return;
  }
}

}  // namespace vdn

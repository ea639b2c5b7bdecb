/*
 * Parses DEFINE declarations into new expression values and appends them to a value list.
 * parseDeclaration splits off one declaration and reads, in order, an optional CONST or VOLATILE,
 * an optional type keyword, the name and optional array dimensions. It then either parses an
 * initial literal and checks it against the declared type, or builds a zero value, with
 * makeArrayValue for arrays. Every failure is an ExpressionError carrying only the reason.
 */
#include "rules/manager_define.h"

#include "core/stdstrng.h"
#include "rules/manager_text.h"

namespace vdn {

namespace {

[[noreturn]] void fail(const std::string& reason) { throw ExpressionError(reason); }

// Whether a text of the value (a scalar's, or one among its elements and fields) is longer than
// maxBytes.
bool holdsTextOver(const TTypedValue& value, std::size_t maxBytes) {
  // A non-text scalar never counts; records and arrays are searched through every member at any
  // depth.
  if (value.isScalar())
    return (value.baseType() == btyString || value.baseType() == btyWString) &&
           value.sizeBytes() > maxBytes + 4;  // a text's block: its 4-byte length, its bytes
  for (int i = 1; i <= value.memberCount(); ++i)
    if (holdsTextOver(*value.getMember(i), maxBytes)) return true;
  return false;
}

}  // namespace

bool readTypeKeyword(std::string& text, TBaseType& aType) {
  static constexpr struct {
    const char* word;
    TBaseType type;
  } kWords[] = {{"INTEGER", btyInt4},  {"REAL", btyDouble},  {"SINGLE", btySingle},
                {"DOUBLE", btyDouble}, {"BOOLEAN", btyBool}, {"LOGICAL", btyBool},
                {"STRING", btyString}, {"TEXT", btyString}};
  for (const auto& w : kWords)
    if (matchToken(text, w.word)) {
      aType = w.type;
      return true;
    }
  return false;
}

int readArrayDims(std::string& text, std::vector<int>& dims) {
  dims.clear();
  if (!matchToken(text, "[")) return 0;
  // Only the first ']' ends the list; without one, the rest of text is taken as the list and text
  // is left empty.
  const std::size_t close = text.find(']');
  std::string inside = text.substr(0, close);
  text.erase(0, close == std::string::npos ? text.size() : close + 1);
  std::size_t start = 0;
  // The loop also runs for the piece after a final comma, so "[3,]" ends with an empty piece and
  // no dimensions, and "[]" gives 0, the same as no brackets.
  while (start <= inside.size()) {
    std::size_t comma = inside.find(',', start);
    if (comma == std::string::npos) comma = inside.size();
    std::string piece = blanksTrimmed(std::string_view(inside).substr(start, comma - start));
    if (piece.empty()) {
      // An empty piece starts the count again.
      dims.clear();
    } else {
      std::int16_t n = 0;
      // tokenToInt takes the number off piece, so anything left after it, as in "3x", fails; the
      // value is read into 16 bits.
      if (!tokenToInt(piece, n) || !blanksTrimmed(piece).empty() || n < 0) return -1;
      dims.push_back(n);
    }
    start = comma + 1;
  }
  return static_cast<int>(dims.size());
}

void fitArrayDims(TTypedValue& value, int level, int dim) {
  // Scalars and records are left alone; below level 1 every element array is fitted in turn.
  if (!value.isArray()) return;
  if (level <= 1) {
    if (value.Count() != dim) value.setElementCount(dim);
    return;
  }
  for (int i = 1; i <= value.memberCount(); ++i) fitArrayDims(*value.getMember(i), level - 1, dim);
}

std::unique_ptr<TExpressionValue> makeArrayValue(TBaseType aType, int count,
                                                 const std::vector<int>& dims) {
  auto value = std::make_unique<TExpressionValue>(std::string_view(), aType);
  // Wrapped from the innermost dimension out: for dims {2, 3} a scalar becomes an array of 3, then
  // an array of 2 copies of it. dims must hold at least count entries.
  for (int i = count; i >= 1; --i)
    value = std::make_unique<TExpressionValue>(*value, dims[static_cast<std::size_t>(i - 1)]);
  // Each level's count is then set to its dimension again, level 1 being the outermost array.
  for (int i = 1; i <= count; ++i) fitArrayDims(*value, i, dims[static_cast<std::size_t>(i - 1)]);
  return value;
}

void parseDeclaration(TValueList& list, std::string& text, TBaseType& currType,
                      bool bVolatileAllowed, std::size_t maxTextBytes) {
  std::string decl = splitAtChar(text, ';', true);

  bool isConst = false;
  bool isVolatile = false;
  // CONST is tried first, so a declaration carries at most one of the two flags.
  if (matchToken(decl, "CONST")) {
    isConst = true;
  } else if (matchToken(decl, "VOLATILE")) {
    if (!bVolatileAllowed)
      fail("local variables within a subroutine may not be declared as \"volatile\".");
    isVolatile = true;
  }
  // currType is a reference, so a keyword here stays in force for later declarations on the same
  // line; without one the earlier type is kept.
  const bool typeGiven = readTypeKeyword(decl, currType);

  const std::string name = readToken(decl);
  if (name.empty()) fail("DEFINE must be followed by a variable name");
  // Both the name as written and its lower-case form are checked against the list.
  if (list.IndexOf(name) >= 0 || list.IndexOf(asciiLowerCase(name)) >= 0)
    fail(name + " is already defined");

  std::vector<int> dims;
  const int dimCount = readArrayDims(decl, dims);
  if (dimCount < 0) fail("error obtaining array length for variable " + name);
  if (dimCount > MAX_ARRAY_DIMS) fail("too many dimensions for array variable " + name);
  // Arrays are built from the innermost level out, so every partial product counts.
  long partial = 1;
  // Zero dimensions count as 1. Under the default limit, [10, 1000, 1000] reaches 1000000 after
  // two levels and fails at the third with 10000000. Stopping at the first excess keeps the
  // product well inside a long, since each factor is at most 32767.
  for (int i = dimCount; i >= 1; --i) {
    partial *=
        dims[static_cast<std::size_t>(i - 1)] > 0 ? dims[static_cast<std::size_t>(i - 1)] : 1;
    if (partial > MAX_DECLARED_ELEMENTS) fail("array variable " + name + " is too large");
  }

  std::unique_ptr<TExpressionValue> value;
  if (matchToken(decl, "=")) {
    const std::string literal = blanksTrimmed(decl);
    // Parsed with no requested type, so when a keyword was given the literal's own type must equal
    // it exactly.
    value = std::make_unique<TExpressionValue>(literal, std::string_view());
    if (typeGiven) {
      // A text that is no literal has btyNull, which no keyword gives, so with a keyword it fails
      // here as a type mismatch.
      if (value->baseType() != currType || (value->isArray() && dimCount == 0) || value->isRecord())
        fail("type mismatch for variable " + name);
      // Only the outer length is compared with dims[0].
      if (dimCount > 0 && value->Count() != dims[0])
        fail("length mismatch for array variable " + name);
    } else if (value->baseType() == btyNull) {
      // A text that is no literal would make a variable no value can be stored in.
      fail("DEFINE: \"" + literal + "\" not recognised");
    }
    // Bounded as a quoted text of a rule is.
    if (holdsTextOver(*value, maxTextBytes))
      fail("text too long in the initial value of " + name + " (more than " +
           std::to_string(maxTextBytes) + " bytes)");
  } else {
    if (isConst) fail("constant \"" + name + "\" must be assigned a value");
    const std::string rest = blanksTrimmed(decl);
    if (!rest.empty()) fail("DEFINE: \"" + rest + "\" not recognised");
    // Without an initial value the variable holds zeros of currType, as nested arrays when
    // dimensions were given.
    if (dimCount > 0)
      value = makeArrayValue(currType, dimCount, dims);
    else
      value = std::make_unique<TExpressionValue>(std::string_view(), currType);
  }
  value->setName(name);
  value->setWriteable(isVolatile);
  value->setConst(isConst);
  list.Add(std::move(value));
}

}  // namespace vdn

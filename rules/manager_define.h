// DEFINE lines of a rule script: the declarations of global and local variables.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rules/expression.h"
#include "rules/exprval.h"

namespace vdn {

// Most dimensions, and most values in all, that one declared array may have.
inline constexpr int MAX_ARRAY_DIMS = 20;
#ifdef VDN_RULES_FUZZ_LIMITS
inline constexpr long MAX_DECLARED_ELEMENTS = 10000;
#else
inline constexpr long MAX_DECLARED_ELEMENTS = 1000000;
#endif

// Reads the first declaration of text (up to the first ";" outside quotes and brackets),
// removes it and the ";" from text and appends the new variable to list. currType is the
// type in force on the line; a type keyword changes it for the rest of the line. Failures
// raise ExpressionError with the bare reason (callers add "Error at line <n>: "); so does an
// initial value holding a text longer than maxTextBytes.
void parseDeclaration(TValueList& list, std::string& text, TBaseType& currType,
                      bool bVolatileAllowed, std::size_t maxTextBytes = DEFAULT_MAX_TEXT_BYTES);
// Consumes a type keyword (INTEGER, REAL, SINGLE, DOUBLE, BOOLEAN, LOGICAL, STRING, TEXT).
bool readTypeKeyword(std::string& text, TBaseType& aType);
// Consumes "[" n {"," n} "]": the number of dimensions (dims gets them), 0 without "[",
// -1 when a dimension is no integer or is negative.
int readArrayDims(std::string& text, std::vector<int>& dims);
// Nested arrays: dims[0] elements, each of dims[1] elements, and so on, of zero scalars.
std::unique_ptr<TExpressionValue> makeArrayValue(TBaseType aType, int count,
                                                 const std::vector<int>& dims);
// Sets every array at nesting level (1: value itself) to dim elements.
void fitArrayDims(TTypedValue& value, int level, int dim);

}  // namespace vdn

// Expressions over named typed values: value lists and name spaces to find variables in, and
// TExpression, which parses a text once into a tree, evaluates it any number of times, renders
// it back as text and lists the variables it reads. No global mutable state: separate
// expressions over separate name spaces may be used from separate threads.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/typeval.h"
#include "rules/exprval.h"

namespace vdn {

// One level of a name space: named values in insertion order, owned by the list. Names may
// repeat (a look-up finds the first); they compare ignoring ASCII letter case.
class TValueList {
 public:
  TValueList() = default;
  TValueList(const TValueList&) = delete;
  TValueList& operator=(const TValueList&) = delete;
  ~TValueList();

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // 0-based; nullptr outside 0..Count-1.
  TTypedValue* Items(int idx) const;
  int IndexOf(std::string_view sName) const;
  TTypedValue* byName(std::string_view sName) const;
  // Appends the value and takes ownership; returns it.
  TTypedValue* Add(std::unique_ptr<TTypedValue> newValue);
  // Parses sValData as a literal, names the new value sName and appends it (a text that is no
  // literal gives a btyNull scalar).
  TExpressionValue* Add(std::string_view sName, std::string_view sValData);
  // Frees the value at 0-based Idx; later values move up one place. Nothing outside the range.
  void Delete(int Idx);

 private:
  std::vector<std::unique_ptr<TTypedValue>> FItems;
};

// Most rule steps (loop turns and calls) in one day's execution of a script, and the longest
// text one value may hold. Fuzzing builds use small ones so that every input stays quick.
#ifdef VDN_RULES_FUZZ_LIMITS
inline constexpr long DEFAULT_MAX_RULE_STEPS = 2000;
inline constexpr std::size_t DEFAULT_MAX_TEXT_BYTES = 64 * 1024;
#else
inline constexpr long DEFAULT_MAX_RULE_STEPS = 10000000;
inline constexpr std::size_t DEFAULT_MAX_TEXT_BYTES = 16 * 1024 * 1024;
#endif

// The bounds that the expressions and rules over one name space work within. The rule
// manager that owns the name space sets them and restarts the step count each day.
struct TEvalLimits {
  long maxSteps = DEFAULT_MAX_RULE_STEPS;
  std::size_t maxTextBytes = DEFAULT_MAX_TEXT_BYTES;
  // Asked at every step: true once the run is being ended.
  std::function<bool()> interrupted;
  long steps = 0;
  // Characters the parser has scanned for brackets and operators in the texts it parsed over
  // this name space: the cost of parsing, counted alike on every machine.
  std::size_t parseScanned = 0;
};

// A stack of value lists searched from the top (index 0) down. The base list (the last index)
// is created and owned by the name space; pushed lists stay their pusher's.
class TNameSpace {
 public:
  TNameSpace();
  TNameSpace(const TNameSpace&) = delete;
  TNameSpace& operator=(const TNameSpace&) = delete;
  ~TNameSpace();

  // Number of lists, the base list included.
  int Count() const noexcept { return static_cast<int>(FStack.size()); }
  // 0 is the top, Count-1 the base list; nullptr outside the range.
  TValueList* Items(int idx) const;
  void Push(TValueList* valList);
  // Removes the top list without freeing it; raises ExpressionError
  // "Can't pop the base variable list in a namespace" when only the base list is left.
  void Pop();
  TValueList* Top() const;
  TValueList* Bottom() const { return FBase.get(); }
  // Searches lists 0..iSearchDepth (all for a negative depth) and returns the first value of
  // that name, nullptr when none.
  TTypedValue* byName(std::string_view sName, int iSearchDepth = -1) const;

  TEvalLimits& limits() noexcept { return FLimits; }
  const TEvalLimits& limits() const noexcept { return FLimits; }

 private:
  std::unique_ptr<TValueList> FBase;
  TEvalLimits FLimits;
  std::vector<TValueList*> FStack;  // kept bottom first: the top is the last entry
};

enum TOperatorClass { oclINFIX, oclPREFIX, oclFUNC1, oclFUNCM };

struct TOperatorDef {
  std::string_view name;  // with its blanks: " and ", "not ", "" for parentheses
  TOperatorClass opClass;
  int precedence;
};

// The 35 operators; row 0 is unused so that rows keep their numbers 1..35.
inline constexpr int OPERATOR_COUNT = 35;
extern const std::array<TOperatorDef, OPERATOR_COUNT + 1> OperatorTable;

// Operator rows by name.
enum TOperatorRow : int {
  opAND = 1,
  opOR,
  opLE,
  opGE,
  opNE,
  opLT,
  opGT,
  opEQ,
  opPLUS,
  opMINUS,
  opTIMES,
  opDIVIDE,
  opMOD,
  opDIV,
  opPOWER,
  opCONCAT,
  opNEGATE,
  opNOT,
  opPARENS,
  opEXP,
  opLN,
  opSIN,
  opCOS,
  opATAN,
  opABS,
  opROUND,
  opFLOOR,
  opMAX,
  opMIN,
  opSUM,
  opAVERAGE,
  opUPPER,
  opLOWER,
  opSTR,
  opLENGTH,
};

// A letter or "_" first, then letters, digits, "_" or ".".
bool isIdentifier(std::string_view s);

class TExpression {
 public:
  enum TExprKind : int {
    ekConstant = 0,       // a literal
    ekKnownVariable = 1,  // a variable found at parse time
    ekName = 2,           // a name looked up at every evaluation
    ekIndirection = 3,    // "@(" expression ")": the variable named by a value
    ekOperator = 4,       // an operator or function
  };

  // Parses the text (trimmed, and lower-cased outside its quoted texts). Raises ExpressionError
  // "Error parsing expression \"<text>\"" or "Invalid field reference (<field>) in \"<text>\"".
  // The name space is borrowed and must outlive the expression; nullptr finds no names.
  TExpression(std::string_view sExpression, TNameSpace* nameSpace);
  // Deep copy: same name space, kind, operator and borrowed values; own values and
  // sub-expressions copied.
  TExpression(const TExpression& source);
  TExpression& operator=(const TExpression&) = delete;
  ~TExpression();

  // Computes Value(); raises ExpressionError with the system's messages (also from
  // getVariables and bIsReference, which evaluate an indirection's name).
  void Evaluate();
  // The current value: a literal's or operator's own value, or the variable found at the last
  // evaluation (borrowed: assigning to it changes the variable). nullptr before an operator's
  // or name's first evaluation.
  TTypedValue* Value() const noexcept { return FValue; }

  std::string getText() const;
  // Adds the names of the variables read (without duplicates, except for names found through
  // an indirection, which is evaluated now and sets bHasIndirection).
  void getVariables(std::vector<std::string>& VarList, bool& bHasIndirection);
  // kind 1: bInternal; kind 2: !bInternal; kind 3: whether the name its indirection gives now
  // is found in the name space equals bInternal; other kinds false.
  bool bIsReference(bool bInternal);

  // -- the tree, for the rule language and for tests --------------------------------------------
  TExprKind exprKind() const noexcept { return FExprKind; }
  int operatorRow() const noexcept { return FOperator; }  // 1..35 for kind 4, else 0
  TBaseType argType() const noexcept { return FArgType; }
  int argumentCount() const noexcept { return static_cast<int>(FArguments.size()); }
  // 0-based: operands of kind 4, selectors of kinds 1 to 3.
  TExpression& argument(int i) const { return *FArguments.at(static_cast<std::size_t>(i)); }
  TExpression* indirection() const noexcept { return FIndirection.get(); }
  // Kinds 1 and 2: the variable name; kind 1 adds ":field" for each field resolved when parsed.
  const std::string& reference() const noexcept { return FReference; }
  // Kind 1: the variable (or field) found when parsed.
  TTypedValue* referValue() const noexcept { return FReferValue; }
  TNameSpace* nameSpace() const noexcept { return FNameSpace; }

 private:
  // Only the parser makes sub-expressions (through make_unique, hence a key rather than a
  // private constructor).
  struct Key {
    explicit Key() = default;
  };
  // An infix operator a scan for operators matched: where, and its row.
  struct InfixMatch {
    std::size_t at;
    int row;
  };
  // What a scan of an enclosing text already says about this text's operators: it matches the
  // first `count` of them, at the same places. A text is split at the last operator its scan
  // matches, and the left operand's own scan would match those before it, so a long chain of
  // operators is scanned once rather than once at each of its levels.
  struct KnownInfix {
    const std::vector<InfixMatch>* matches;
    std::size_t count;
  };

 public:
  // sText is parsed where it lies (trimmed): it must outlive the construction only.
  TExpression(Key, std::string_view sText, TNameSpace* nameSpace, int depth,
              const KnownInfix* known = nullptr);
  TExpression(Key, TNameSpace* nameSpace, std::string_view sConstant);

 private:
  // Every text below is a trimmed view into the text the outermost expression was given.
  void parse(std::string_view s, int depth, const KnownInfix* known);
  bool findInfix(std::string_view s, int depth, const KnownInfix* known);
  bool findPrefix(std::string_view s, int depth);
  bool findFunction(std::string_view s, int depth);
  bool parseIndirection(std::string_view s, int depth);
  bool parseKnownVariable(std::string_view s, int depth);
  bool parseName(std::string_view s, int depth);
  bool parseSelectors(std::string_view s, int depth);
  void addArgument(std::string_view sText, int depth, const KnownInfix* known = nullptr);
  void countScanned(std::size_t n) const;
  [[noreturn]] static void parseError(std::string_view sText);
  [[noreturn]] static void depthError(std::string_view sText);

  // bFold: this tree may become a program (not while a parent's program holds it).
  void evaluate(bool bFold);
  void evaluateTree(bool bFold);
  void programMissed();
  void evaluateReference();
  std::string indirectName();
  void evaluateOperator();
  // The flat form of the tree below an operator: built after its first evaluation, when
  // every result type is known, and run instead of the tree while it gives a plain result.
  struct Program;
  friend struct Program;
  void compute();
  std::string selectorText() const;

  TNameSpace* FNameSpace = nullptr;
  TTypedValue* FValue = nullptr;  // owned (through FOwnValue) for kinds 0 and 4
  std::unique_ptr<TTypedValue> FOwnValue;
  TExprKind FExprKind = ekConstant;
  int FOperator = 0;
  TTypedValue* FReferValue = nullptr;
  std::string FReference;
  std::unique_ptr<TExpression> FIndirection;
  std::vector<std::unique_ptr<TExpression>> FArguments;
  TBaseType FArgType = btyNull;
  std::unique_ptr<Program> FProgram;
  bool FProgramTried = false;
  bool FFoldBelow = false;  // operands may fold into programs of their own
};

}  // namespace vdn

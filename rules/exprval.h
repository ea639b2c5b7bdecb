// Values of the expression language and of the management-rule language: typed values with a
// literal syntax ("5 'kg'", "'it''s'", "[1, 2]", "(a: 1; b: 'x')"), rendered back as literal
// text or as a short type text ("(a:integer 'kg';b:real '-')").
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/stdstrng.h"
#include "core/typeval.h"

namespace vdn {

// Failures of the expression language (parsing, evaluation, name spaces); what() is the
// system's message text.
class ExpressionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of a rule script whose message is final: it names its script line where one is
// known, and no caller adds another.
class RuleScriptError : public ExpressionError {
 public:
  using ExpressionError::ExpressionError;
};

// The run is being ended while rules execute: not a failure of the script.
class RuleInterrupted : public std::runtime_error {
 public:
  RuleInterrupted() : std::runtime_error("The run was interrupted") {}
};

// A text quoted in a message, cut to a few hundred characters with "..." after the cut.
std::string echoText(std::string_view sText);

// Deepest nesting of brackets, operators or literals that the parsers follow; deeper texts are
// refused (an expression) or are no literal, so that no text can exhaust the stack.
inline constexpr int MAX_EXPRESSION_DEPTH = 1000;

class TExpressionValue : public TTypedValue {
 public:
  // Parses a literal (the caller passes trimmed text). sBaseType names a requested base type
  // ("integer4", "double", ...; empty or unknown: none). A text that is no literal gives a
  // scalar of btyNull; nothing is raised for it.
  TExpressionValue(std::string_view sXML, std::string_view sBaseType);
  // A scalar of that type with a zero or empty value and units "-" (btyNull: a scalar without
  // data that refuses every setter).
  TExpressionValue(std::string_view sName, TBaseType aBaseType);
  // An array of noElements zero scalars of that type.
  TExpressionValue(std::string_view sName, TBaseType aBaseType, int noElements);
  // An array of noElements copies of the blueprint; base type that of a scalar blueprint,
  // else btyDefined.
  TExpressionValue(std::string_view sName, const TTypedValue& baseValue, int noElements);
  // An array named like the element, with iArrayLen elements: scalars of its base type each
  // holding the element's value, or copies of a structured element.
  TExpressionValue(const TTypedValue& elemValue, int iArrayLen);
  // Deep copy: name, units, base type, shape, members and value (not the two flags).
  explicit TExpressionValue(const TTypedValue& srcValue);
  TExpressionValue(const TExpressionValue& other)
      : TExpressionValue(static_cast<const TTypedValue&>(other)) {}

  // A literal as a new value (the same as the first constructor).
  static std::unique_ptr<TExpressionValue> parseLiteral(std::string_view sText,
                                                        std::string_view sBaseType = {});

  // A global variable declared VOLATILE.
  bool isWriteable() const noexcept { return FWriteable; }
  void setWriteable(bool b) noexcept { FWriteable = b; }
  // A variable declared CONST.
  bool isConst() const noexcept { return FConst; }
  void setConst(bool b) noexcept { FConst = b; }

  void newMember(const TTypedValue& bluePrintValue) override;
  // A new scalar member only for a record, or an array whose base type is aType; else nullptr.
  TTypedValue* addScalar(std::string_view sName, TBaseType aType) override;
  using TTypedValue::getText;
  // startIndent -2: the type text of value; anything else: its literal text. tab is ignored.
  std::string getText(const TTypedValue& value, int startIndent, int tab) const override;
  // Expression values have no XML body.
  std::string writeBodyXML(const TTypedValue& value, int indent, int tab) const override;

  // The two renderings of any typed value.
  static std::string literalText(const TTypedValue& value);
  static std::string typeText(const TTypedValue& value);

 protected:
  void buildMembers() override {}

 private:
  void parse(std::string_view sText, TBaseType requested, bool typeRequested, int depth);
  bool parseScalar(std::string_view valueText, TBaseType requested, bool typeRequested);
  void makeNull();

  bool FWriteable = false;
  bool FConst = false;
};

// Cuts sText at its first delimiter that lies outside quotes and at bracket depth 0: returns
// the trimmed head and leaves the trimmed remainder in sText (empty without a delimiter).
std::string splitAtDelimiter(std::string& sText, char cDelim);
// The same, leaving sText alone; true when a delimiter was found.
bool splitAtDelimiter(std::string_view sText, char cDelim, std::string& sHead,
                      std::string& sRemainder);
// The same as views into sText, which a long list walks without copying its remainder.
// visited: increased by the characters looked at.
bool splitAtDelimiter(std::string_view sText, char cDelim, std::string_view& sHead,
                      std::string_view& sRemainder, std::size_t* visited = nullptr);

// Where each bracket of a text nested deep closes, and how many apostrophes lie in between, so
// that the scans made at each of its levels step over the groups inside at once instead of
// walking the whole text at each level. Brackets are counted as those scans count them: of any
// kind, inside quotes too. While a TBracketGroups::Scope lives, views into its text on this thread
// are scanned that way.
class TBracketGroups {
 public:
  explicit TBracketGroups(std::string_view text);
  // Scans of views into text on this thread use groups while the scope lives.
  class Scope {
   public:
    explicit Scope(const TBracketGroups* groups);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const TBracketGroups* FPrevious;
  };
  // The groups of the text that view lies in, or null.
  static const TBracketGroups* of(std::string_view view);
  // The closer of the bracket at opener, if it lies before end; null when it does not.
  // odd: whether an odd number of apostrophes lies between them.
  const char* closer(const char* opener, const char* end, bool& odd) const;

 private:
  std::string_view FText;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> FGroups;  // opener, closer (sorted)
  std::vector<std::uint64_t> FQuoteParity;  // bit i: odd apostrophes in the text's first i + 1
  bool parityAt(std::size_t i) const { return (FQuoteParity[i / 64] >> (i % 64)) & 1; }
};

// sText has at least 2 characters, begins with cOpen and ends with cClose. bStrict: every
// cOpen or cClose in between belongs to a doubled pair ("''").
bool isDelimited(std::string_view sText, char cOpen, char cClose, bool bStrict = false);

// "integer", "real", "logical" or "text" for the base types they cover; "" for the others.
std::string typeWord(TBaseType aType);

}  // namespace vdn

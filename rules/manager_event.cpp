/*
 * Parses one event statement into a name and a list of parameter expressions, and later fills a
 * receiving parameter record from them. The constructor rewrites a bare assignment into a "set"
 * statement and splits off an optional "@(...)" name expression. It hands the rest to
 * parseAssignment for set and reset, or to parseParameters otherwise. addParam keeps three
 * parallel vectors of names, variant flags and expressions. Evaluate and Populate both skip the
 * first parameter of a call, which holds the subroutine's name.
 */
#include "rules/manager_event.h"

#include "core/stdstrng.h"

#include "rules/exprval.h"
#include "rules/manager_text.h"

namespace vdn {

namespace {

// Position after the bracket that closes an opening one before `from`; npos when none.
std::size_t closingBracket(std::string_view s, std::size_t from) {
  // Any closing bracket closes any opening one and quotes are not skipped; the index returned is
  // that of the closer itself, so callers take the text before it and continue after it.
  int depth = 1;
  for (std::size_t i = from; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '(' || c == '[' || c == '{')
      ++depth;
    else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) return i;
    }
  }
  return std::string_view::npos;
}

// 1-based position of the field named sName (ignoring case); 0 when none.
int fieldPosition(const TTypedValue& record, std::string_view sName) {
  for (int i = 1; i <= record.memberCount(); ++i)
    if (sameTextIgnoringCase(record.getMember(i)->name(), sName)) return i;
  return 0;
}

}  // namespace

TManageEvent::TManageEvent(std::string_view sText, TNameSpace* nameSpace, int iScriptLine)
    : FNameSpace(nameSpace), FScriptLine(iScriptLine) {
  std::string text = blanksTrimmed(sText);

  // "x = 1" and "x=1" are short for "set x = 1"; "set = 3" and "reset = 3" stay what they
  // say, so that they fail for their missing variable.
  const std::string firstWord =
      asciiLowerCase(std::string_view(text).substr(0, text.find_first_of(" \t")));
  const bool explicitForm = firstWord == "set" || firstWord == "reset";
  const std::size_t pEq = findCharOutside(text, '=');
  const std::size_t pBlank = text.find(' ');
  const std::size_t pTab = text.find('\t');
  const std::size_t last = text.empty() ? 0 : text.size() - 1;
  if (!explicitForm) {
    const std::size_t pWhite = std::min(pBlank, pTab);
    // An '=' before every blank and tab that is not the last character marks an assignment: "x=1"
    // becomes "set x=1". An absent blank or tab is npos and so counts as later than the '='.
    if (pEq != std::string::npos && pEq < last && pEq < pBlank && pEq < pTab) {
      text = "set " + text;
    } else if (pWhite != std::string::npos && pWhite < last) {
      const std::string after = blanksTrimmed(std::string_view(text).substr(pWhite + 1));
      if (!after.empty() && after[0] == '=') text = "set " + text;
    }
  }

  // For "@(n) _total a=1" the expression is "n", and the rest becomes "_total a=1", whose first
  // word is the name suffix.
  if (text.compare(0, 2, "@(") == 0) {
    const std::size_t close = closingBracket(text, 2);
    if (close == std::string::npos) raiseError("invalid reference in event name \"" + text + "\"");
    FNameExpr = std::make_unique<TExpression>(
        blanksTrimmed(std::string_view(text).substr(2, close - 2)), FNameSpace);
    text = blanksTrimmed(std::string_view(text).substr(close + 1));
  }

  std::string params;
  const std::size_t blank = text.find(' ');
  // Only a space ends the name here; FName is kept in lower case.
  if (blank == std::string::npos) {
    FName = asciiLowerCase(text);
  } else {
    FName = asciiLowerCase(std::string_view(text).substr(0, blank));
    params = text.substr(blank + 1);
  }
  // With a name expression the suffix may be empty.
  if (!FNameExpr && FName.empty()) raiseError("event with no name found");

  FEventText = params;
  // sName evaluates the name expression, so the choice between assignment and parameters is made
  // on the computed name.
  const std::string name = sName();
  if (name == "set" || name == "reset")
    parseAssignment(params);
  else
    parseParameters(params);
}

TManageEvent::TManageEvent(const TManageEvent& src)
    : FNameSpace(src.FNameSpace),
      FName(src.FName),
      FNameExpr(src.FNameExpr ? std::make_unique<TExpression>(*src.FNameExpr) : nullptr),
      FEventText(src.FEventText),
      FParamNames(src.FParamNames),
      FIsVariant(src.FIsVariant),
      FScriptLine(src.FScriptLine),
      FIsCall(src.FIsCall) {
  for (const auto& p : src.FParams) FParams.push_back(std::make_unique<TExpression>(*p));
}

TManageEvent::~TManageEvent() = default;

void TManageEvent::raiseError(const std::string& reason) const {
  throw RuleScriptError("Error at line " + std::to_string(FScriptLine) + ": " + reason);
}

void TManageEvent::addParam(std::string name, bool variant, std::string_view valueText) {
  // The expression is built before any vector grows, so a failing parse leaves the three vectors
  // the same length.
  auto expr = std::make_unique<TExpression>(valueText, FNameSpace);
  FParamNames.push_back(std::move(name));
  FIsVariant.push_back(variant);
  FParams.push_back(std::move(expr));
}

void TManageEvent::parseAssignment(std::string text) {
  const std::string name = sName();
  std::string variable = blanksTrimmed(splitAtChar(text, '=', true));
  const std::string value = blanksTrimmed(text);
  if (variable.empty()) raiseError("variable name missing in " + name + " event");
  if (value.empty()) raiseError("\"=\" missing in " + name + " event");
  // For reset the variable becomes an expression yielding its name: "reset @(v) = 3" evaluates v,
  // and "reset biomass = 3" gives the text 'biomass'. For set the variable text stays an
  // expression as written.
  if (name == "reset") {
    // The simulation variable is named by a text: a computed one, or the name as written.
    if (variable.size() >= 3 && variable.compare(0, 2, "@(") == 0 && variable.back() == ')')
      variable = blanksTrimmed(std::string_view(variable).substr(2, variable.size() - 3));
    else
      variable = "'" + variable + "'";
  }
  addParam("variable", false, variable);
  addParam("value", false, value);
}

void TManageEvent::parseParameters(std::string text) {
  std::string procName;
  // The subroutine's name is the first word after "call", stored as a quoted text parameter named
  // "procedure" at index 0.
  if (sName() == "call") {
    FIsCall = true;
    text = blanksTrimmed(text);
    const std::size_t blank = text.find(' ');
    procName = blank == std::string::npos ? text : text.substr(0, blank);
    text = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    addParam("procedure", false, "'" + procName + "'");
  }
  text = blanksTrimmed(text);
  while (!text.empty()) {
    const std::string piece = blanksTrimmed(splitAtChar(text, ',', true));
    if (piece.empty()) raiseError("Null parameter in call to " + procName + " procedure");
    // The first '=' in the piece is used, without regard to quotes.
    const std::size_t eq = piece.find('=');
    if (eq == std::string::npos) {
      addParam(std::string(), false, piece);
      continue;
    }
    std::string candidate = blanksTrimmed(std::string_view(piece).substr(0, eq));
    bool variant = false;
    // A name written as asVar(rate), in any case, stands for the variant parameter rate.
    if (asciiLowerCase(std::string_view(candidate).substr(0, 6)) == "asvar(") {
      if (candidate.back() != ')')
        raiseError("invalid variant as event parameter \"" + candidate + "\"");
      candidate = blanksTrimmed(std::string_view(candidate).substr(6, candidate.size() - 7));
      variant = true;
    }
    // A left side that is no identifier makes the whole piece, '=' included, a positional
    // expression.
    if (isIdentifier(candidate))
      addParam(asciiLowerCase(candidate), variant,
               blanksTrimmed(std::string_view(piece).substr(eq + 1)));
    else
      addParam(std::string(), variant, piece);
  }
}

std::string TManageEvent::sName() const {
  if (!FNameExpr) return FName;
  // Evaluated on every call, so the name follows the expression's current value; a null value
  // gives only the suffix.
  FNameExpr->Evaluate();
  const TTypedValue* v = FNameExpr->Value();
  return (v ? v->asString() : std::string()) + FName;
}

const std::string& TManageEvent::sParamName(int Idx) const {
  // at() raises std::out_of_range for an index outside 1..ParamCount, whereas Parameter and
  // IsVariant return null or false.
  return FParamNames.at(static_cast<std::size_t>(Idx - 1));
}

TExpression* TManageEvent::Parameter(int Idx) const {
  if (Idx < 1 || Idx > ParamCount()) return nullptr;
  return FParams[static_cast<std::size_t>(Idx - 1)].get();
}

bool TManageEvent::IsVariant(int Idx) const {
  if (Idx < 1 || Idx > ParamCount()) return false;
  return FIsVariant[static_cast<std::size_t>(Idx - 1)];
}

TExpression* TManageEvent::ParamByName(std::string_view sPrm) const {
  const std::string want = asciiLowerCase(sPrm);
  for (std::size_t i = 0; i < FParams.size(); ++i)
    if (FParamNames[i] == want) return FParams[i].get();
  return nullptr;
}

void TManageEvent::Evaluate() {
  const std::size_t first = FIsCall ? 1 : 0;
  for (std::size_t i = first; i < FParams.size(); ++i) FParams[i]->Evaluate();
}

void TManageEvent::Populate(TTypedValue& prmValue, bool bFailOnError) {
  Evaluate();
  const std::string name = sName();
  const int fieldCount = prmValue.memberCount();
  // Records may have any number of fields.
  std::vector<bool> filled(static_cast<std::size_t>(fieldCount) + 1, false);
  auto field = [&](int pos) { return prmValue.getMember(pos); };
  auto mark = [&](int pos) { filled[static_cast<std::size_t>(pos)] = true; };

  try {
    // cursor is the 1-based field the last parameter went to; a positional parameter takes the
    // next field, so "a=1, 2" puts 2 in the field after a.
    int cursor = 0;
    const std::size_t first = FIsCall ? 1 : 0;
    for (std::size_t i = first; i < FParams.size(); ++i) {
      const std::string& pName = FParamNames[i];
      TTypedValue* v = FParams[i]->Value();
      // A parameter with no value neither fills a field nor moves the cursor.
      if (!v) continue;
      if (FIsVariant[i] && !pName.empty()) {
        // A variant named rate puts its value in rate_value and describes it in rate_name,
        // rate_numbytes, rate_code and rate_isarray; the code comes from rate_value's declared
        // type when that field exists.
        const int pValue = fieldPosition(prmValue, pName + "_value");
        const int code = variantTypeCode(pValue > 0 ? field(pValue)->baseType() : v->baseType());
        bool missing = pValue == 0;
        auto setField = [&](const std::string& suffix, auto&& assign) {
          const int pos = fieldPosition(prmValue, pName + suffix);
          if (pos == 0) {
            missing = true;
            return;
          }
          assign(*field(pos));
          mark(pos);
        };
        setField("_name", [&](TTypedValue& f) { f.setValue(std::string_view(pName)); });
        setField("_numbytes", [&](TTypedValue& f) {
          // With a code other than 8 and an array of 3 elements: 4 * 3 + 4 + 5 = 21.
          const std::int64_t n = code == 8 ? static_cast<std::int64_t>(v->sizeBytes()) + 5
                                           : 4 * static_cast<std::int64_t>(v->Count()) + 4 + 5;
          f.setValue(n);
        });
        setField("_code", [&](TTypedValue& f) { f.setValue(std::int64_t{code}); });
        setField("_isarray", [&](TTypedValue& f) { f.setValue(v->isArray()); });
        if (missing && bFailOnError)
          raiseError("invalid variant parameter \"" + pName + "\" in event " + name);
        // A missing _value field, like a missing named field, sends cursor past the end, so
        // without bFailOnError that value and any positional ones after it are dropped.
        cursor = pValue > 0 ? pValue : fieldCount + 1;
      } else if (!pName.empty()) {
        const int pos = fieldPosition(prmValue, pName);
        if (pos == 0 && bFailOnError)
          raiseError("invalid parameter \"" + pName + "\" in event " + name);
        cursor = pos > 0 ? pos : fieldCount + 1;
      } else {
        ++cursor;
      }
      if (cursor >= 1 && cursor <= fieldCount) {
        field(cursor)->setValue(v);
        mark(cursor);
      } else if (bFailOnError) {
        raiseError("too many parameters encountered in event " + name);
      }
    }
    for (int pos = 1; pos <= fieldCount; ++pos)
      if (!filled[static_cast<std::size_t>(pos)]) clearValue(*field(pos));
  } catch (const TypedValueError& e) {
    // One exception type carries the module's failures.
    throw ExpressionError(e.what());
  }
}

}  // namespace vdn

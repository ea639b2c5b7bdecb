/*
 * Parses SUBROUTINE and ON_EVENT blocks of a rule script into procedure statements. parseScript
 * reads the keyword, the name and a parenthesised parameter record, and turns each field of that
 * record into a parameter variable. It then pulls DEFINE lines out of the block as local variables
 * before parsing the rest of the block with those locals pushed on the name space. clearParameters
 * and passParameter later empty the parameter variables and set them by name.
 */
#include "rules/manager_proc.h"

#include <algorithm>

#include "core/stdstrng.h"
#include "rules/manager_define.h"
#include "rules/manager_text.h"

namespace vdn {

namespace {

// Arrays of scalars in a parameter record start each call empty.
void parseParamRecord(TTypedValue& value) {
  // Arrays whose member 0 is missing or a scalar are emptied; other arrays keep their declared
  // shape and are not searched further.
  if (value.isArray()) {
    const TTypedValue* elem = value.getMember(0);
    if (!elem || elem->isScalar()) value.setElementCount(0);
  } else if (value.isRecord()) {
    for (int i = 1; i <= value.memberCount(); ++i) parseParamRecord(*value.getMember(i));
  }
}

// Keeps a value list pushed on a name space for as long as it lives.
class PushedList {
 public:
  // Pushes on construction and pops in the destructor, so the name space is restored when parsing
  // fails too; a null name space does nothing.
  PushedList(TNameSpace* ns, TValueList* list) : FNameSpace(ns) {
    if (FNameSpace) FNameSpace->Push(list);
  }
  ~PushedList() {
    if (FNameSpace) FNameSpace->Pop();
  }
  PushedList(const PushedList&) = delete;
  PushedList& operator=(const PushedList&) = delete;

 private:
  TNameSpace* FNameSpace;
};

}  // namespace

TProcedureStatement::TProcedureStatement(TNameSpace* nameSpace, TManagementScript& Script,
                                         int depth)
    : TProcedureStatement(nameSpace, Script, "SUBROUTINE", depth) {}

TProcedureStatement::TProcedureStatement(TNameSpace* nameSpace, TManagementScript& Script,
                                         std::string_view sKeyword, int depth)
    : TListRule(nameSpace, Script, nullptr) {
  parseScript(sKeyword, nameSpace, Script, depth);
}

TProcedureStatement::~TProcedureStatement() = default;

void TProcedureStatement::parseScript(std::string_view sKeyword, TNameSpace* nameSpace,
                                      TManagementScript& Script, int depth) {
  int line = 0;
  // ReplaceLine puts back what is left of the line after each read, so the keyword, the name and
  // the parameter list may share a line.
  std::string text = Script.NextLine("", true, line);
  if (!matchToken(text, std::string(sKeyword))) throw ExpressionError("Internal parser error");
  Script.ReplaceLine(text, line);

  text = Script.NextLine("", true, line);
  FName = readToken(text);
  Script.ReplaceLine(text, line);

  text = Script.NextLine("(", true, line);
  const std::string paramText = splitAtChar(text, ')', true);
  Script.ReplaceLine(text, line);
  // The parameter list is read as a record literal: "(rate: 0.0; name: '')" gives two fields, each
  // copied below into FParamVars.
  FArgType = std::make_unique<TExpressionValue>("(" + paramText + ")", std::string_view());
  // A field that is no literal drops the whole record: the definition has no parameters.
  if (!FArgType->isRecord())
    FArgType = std::make_unique<TExpressionValue>("()", std::string_view());
  parseParamRecord(*FArgType);
  for (int i = 1; i <= FArgType->memberCount(); ++i)
    FParamVars.Add(std::make_unique<TExpressionValue>(*FArgType->getMember(i)));

  TManagementScript sub;
  Script.getSubScript("{", "}", sub);

  // DEFINE lines anywhere in the block declare locals.
  int i = 0;
  while (i < sub.Count()) {
    std::string lineText = sub.Strings(i);
    const int lineNo = sub.iLineNumber(i);
    bool braceAside = false;
    // The block's first line starts with the opening brace, which is set aside so that "{ DEFINE
    // x" is found too.
    if (i == 0 && !lineText.empty() && lineText[0] == '{') {
      braceAside = true;
      lineText.erase(0, 1);
    }
    if (!matchToken(lineText, "DEFINE")) {
      ++i;
      continue;
    }
    // i is not advanced after a delete, so the line that moves into position i is examined next.
    sub.Delete(i);
    // When the deleted line held the brace, the brace goes back in front of the following line, or
    // alone at the deleted line's number when no line remains; that line then starts with '{' and
    // is examined again.
    if (i == 0 && braceAside) {
      if (sub.Count() > 0) {
        const std::string first = "{ " + blanksTrimmed(sub.Strings(0));
        const int firstNo = sub.iLineNumber(0);
        sub.Delete(0);
        sub.ReplaceLine(first, firstNo);
      } else {
        sub.ReplaceLine("{", lineNo);
      }
    }
    std::string decl = blanksTrimmed(lineText);
    // Each DEFINE line starts with the type double, and VOLATILE is refused for locals.
    TBaseType type = btyDouble;
    try {
      while (!decl.empty())
        parseDeclaration(FLocalVars, decl, type, false,
                         nameSpace ? nameSpace->limits().maxTextBytes : DEFAULT_MAX_TEXT_BYTES);
    } catch (const std::exception& e) {
      // parseDeclaration gives bare reasons, so the line number is added here and the message made
      // final.
      throw RuleScriptError("Error at line " + std::to_string(lineNo) + ": " + e.what());
    }
  }

  // The locals are visible to names in the block while it is parsed, and they are popped when
  // parseScript returns or throws.
  const PushedList pushed(nameSpace, &FLocalVars);
  parseBlock(sub, depth);
}

void TProcedureStatement::clearParameters() {
  for (int i = 0; i < FParamVars.Count(); ++i) clearValue(*FParamVars.Items(i));
}

bool TProcedureStatement::passParameter(std::string_view sParamName,
                                        const TTypedValue& paramValue) {
  // Returns false when no parameter has that name; a TypedValueError from the assignment becomes
  // an ExpressionError.
  TTypedValue* param = FParamVars.byName(sParamName);
  if (!param) return false;
  try {
    param->setValue(&paramValue);
  } catch (const TypedValueError& e) {
    throw ExpressionError(e.what());
  }
  return true;
}

TOnEventStatement::TOnEventStatement(TNameSpace* nameSpace, TManagementScript& Script, int depth)
    : TProcedureStatement(nameSpace, Script, "ON_EVENT", depth) {}

bool TProcedureStack::contains(const TProcedureStatement* p) const {
  return std::find(FItems.begin(), FItems.end(), p) != FItems.end();
}

}  // namespace vdn

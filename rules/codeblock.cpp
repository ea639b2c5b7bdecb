/*
 * Turns the values of one construct page into rule-language text and supplies helpers for the
 * page. composeCodeBlock chooses by page, writes a head line and wraps the typed body in a
 * tab-indented brace pair, with each line ended by CR LF; set and define are single lines. Dates
 * are written as day, month abbreviation and, unless only day and month are wanted, year.
 * codeBlockVariables parses the script to list the numeric globals that can be assigned, and
 * defineClashWarning checks each word of a name being typed against such a list.
 */
#include "rules/codeblock.h"

#include <array>
#include <cctype>

#include "rules/exprval.h"
#include "rules/manager_text.h"
#include "rules/manclass.h"

namespace vdn {
namespace {

const char* const CRLF = "\r\n";

// Empty fields become visible placeholders, so the composed text always shows what is still
// missing.
std::string orExpr(const std::string& text) { return text.empty() ? "<expr>" : text; }
std::string orVar(const std::string& text) { return text.empty() ? "<var>" : text; }

// For example, the head "if x>1" and the body "y=2" give "if x>1\r\n\t{y=2}\r\n".
std::string block(const std::string& head, const std::string& body) {
  return head + CRLF + "\t{" + body + "}" + CRLF;
}

// An initial value written as a whole number: a REAL needs it as a real literal.
bool isIntegerLiteral(std::string_view s) {
  std::size_t i = 0;
  // At most one leading sign is allowed: "+12" and "-4" pass, while "-", "" and "1.5" do not.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::string codeBlockDate(TPackedDate date, bool dayMonthOnly) {
  // The month is taken modulo 13 before the checked lookup: day 3 of month 2 gives "3 " followed
  // by MonthAbbrevNames[2].
  std::string text = std::to_string(packedDay(date)) + " " +
                     std::string(MonthAbbrevNames.at(std::size_t(packedMonth(date) % 13)));
  if (!dayMonthOnly) text += " " + std::to_string(packedYear(date));
  return text;
}

std::string composeCodeBlock(const TCodeBlockFields& f) {
  switch (f.page) {
    case cbpFor:
      return block("for " + orVar(f.forVar) + " = " + orExpr(f.forFrom) + " to " + orExpr(f.forTo),
                   f.body);
    case cbpWhile:
      return block("while " + orExpr(f.whileExpr) + " ", f.body);
    case cbpSet:
      return "set " + orVar(f.setVar) + " = " + orExpr(f.setExpr) + CRLF;
    case cbpFrom: {
      // Yearly dates are offered only with a range: FROM d-m needs its TO.
      const bool annual = f.annual && f.fromKind == fkRange;
      std::string head = "from ";
      // START needs no date. A specific date, or a range start, keeps its year unless annual
      // holds.
      head += f.fromKind == fkStart ? std::string("START") : codeBlockDate(f.fromDate1, annual);
      if (f.fromKind == fkRange) head += " to " + codeBlockDate(f.fromDate2, annual);
      // The count is written as typed and the unit is lower-cased: "Days" becomes "days".
      if (f.repeat) head += " repeat " + f.repeatCount + " " + asciiLowerCase(f.repeatUnit);
      return block(head, f.body);
    }
    case cbpIf:
      return block("if " + orExpr(f.ifExpr), f.body);
    case cbpDefine: {
      std::string text = "define ";
      // Qualifier 1 gives const and 2 gives volatile; any other value adds nothing.
      if (f.defineQualifier == 1) text += "const ";
      if (f.defineQualifier == 2) text += "volatile ";
      const std::string type(blanksTrimmedView(f.defineType));
      if (!type.empty()) text += type + " ";
      text += f.defineName;
      if (!f.defineInitial.empty()) {
        std::string init = f.defineInitial;
        // For example, "define real x = 3" is written with "3.0", and an initial " -4 " becomes
        // "-4.0"; "2.5" or "y" is left alone.
        if (sameTextIgnoringCase(type, "real") && isIntegerLiteral(blanksTrimmedView(init)))
          init = std::string(blanksTrimmedView(init)) + ".0";
        text += " = " + init;
      }
      return text + CRLF;
    }
    case cbpOn:
      return block("on " + (f.onStart ? std::string("START") : codeBlockDate(f.onDate, false)),
                   f.body);
    case cbpEach:
      return block("each " + codeBlockDate(f.eachDate, true), f.body);
  }
  return {};
}

// Keywords match in any letter case, and any other text falls back to the For page.
TCodeBlockPage pageForConstruct(std::string_view sConstruct) {
  static constexpr std::array<std::pair<std::string_view, TCodeBlockPage>, 8> Pages = {
      {{"FOR", cbpFor},
       {"FROM", cbpFrom},
       {"EACH", cbpEach},
       {"SET", cbpSet},
       {"ON", cbpOn},
       {"IF", cbpIf},
       {"WHILE", cbpWhile},
       {"DEFINE", cbpDefine}}};
  for (const auto& [word, page] : Pages)
    if (sameTextIgnoringCase(sConstruct, word)) return page;
  return cbpFor;
}

// Pages are 256 topics apart, starting at 4096: cbpIf, at position 3, gives 4096 + 768 = 4864.
int codeBlockHelpContext(TCodeBlockPage page) { return 4096 + 256 * int(page); }

std::vector<std::string> codeBlockVariables(std::string_view scriptText, TPackedDate startDate) {
  // Building the manager parses the script, and a script that does not parse raises its message
  // here.
  TManagementScript script(scriptText);
  TRuleManager manager(script, startDate);
  std::vector<std::string> names;
  // The loop ends at the first index for which getGlobalVar returns null. Only integer, real and
  // Boolean base types pass the switch.
  for (int i = 0; const TTypedValue* var = manager.getGlobalVar(i); ++i) {
    switch (var->baseType()) {
      case btyInt1:
      case btyInt2:
      case btyInt4:
      case btyInt8:
      case btySingle:
      case btyDouble:
      case btyBool:
        break;
      default:
        continue;
    }
    // Constants are skipped because FOR and SET cannot assign them.
    const auto* exprValue = dynamic_cast<const TExpressionValue*>(var);
    if (exprValue && exprValue->isConst()) continue;
    names.push_back(var->name());
  }
  return names;
}

std::string defineClashWarning(std::string_view nameText,
                               const std::vector<std::string>& declared) {
  std::string clashes;
  std::size_t i = 0;
  // The text is split into runs of letters, digits and underscores: "x_1 + Y" gives "x_1" and "Y".
  while (i < nameText.size()) {
    if (!isNameChar(nameText[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < nameText.size() && isNameChar(nameText[i])) ++i;
    const std::string word(nameText.substr(start, i - start));
    for (const std::string& name : declared)
      if (sameTextIgnoringCase(name, word)) {  // the rule manager keeps names upper-cased
        // Each clashing word is listed each time it occurs: with "X" declared, "x" gives
        // "Variable(s) x -  already declared!".
        clashes += word + " - ";
        break;
      }
  }
  return clashes.empty() ? std::string() : "Variable(s) " + clashes + " already declared!";
}

}  // namespace vdn

// What the "Script Construct" dialog writes: one construct of the rule language composed from
// the values of its page, the script variables it may offer, and the Define page's warning.
// Kept apart from the dialog so the texts can be checked without a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/stddate.h"

namespace vdn {

// The dialog's pages in their order; the position also picks the help topic.
enum TCodeBlockPage : int { cbpOn, cbpEach, cbpFrom, cbpIf, cbpFor, cbpWhile, cbpDefine, cbpSet };
inline constexpr int CODE_BLOCK_PAGES = 8;

enum TFromKind : int { fkStart, fkSpecific, fkRange };

struct TCodeBlockFields {
  TCodeBlockPage page = cbpFor;
  std::string body;  // the page's rule list as typed

  bool onStart = true;
  TPackedDate onDate = 0;
  TPackedDate eachDate = 0;  // day and month

  TFromKind fromKind = fkStart;
  TPackedDate fromDate1 = 0;
  TPackedDate fromDate2 = 0;
  bool annual = false;  // day and month only; offered with a date range only
  bool repeat = false;
  std::string repeatCount = "7";
  std::string repeatUnit = "Days";  // "Days", "Months" or "Years"

  std::string ifExpr;
  std::string forVar, forFrom, forTo;
  std::string whileExpr;

  int defineQualifier = 0;  // 0 none, 1 const, 2 volatile
  std::string defineType;   // "", "real", "integer", "text", "logical"
  std::string defineName;
  std::string defineInitial;

  std::string setVar, setExpr;
};

// The composed text, lines ended by CR LF.
std::string composeCodeBlock(const TCodeBlockFields& fields);

// "D mmm YYYY", or "D mmm" for a day and month: what the rule parser reads whatever the
// user's date style.
std::string codeBlockDate(TPackedDate date, bool dayMonthOnly);

// The page a construct keyword opens, ignoring case; any other text gives the For page.
TCodeBlockPage pageForConstruct(std::string_view sConstruct);

// Help topic of a page: 4096, 4352, ... 5888.
int codeBlockHelpContext(TCodeBlockPage page);

// Names of the script's global variables that FOR and SET may use (integers, reals and
// logicals that are not constants), in declaration order. Raises the rule manager's message
// when the script does not parse.
std::vector<std::string> codeBlockVariables(std::string_view scriptText, TPackedDate startDate);

// The Define page's warning for the words of a name being typed: "" when none is declared.
std::string defineClashWarning(std::string_view nameText, const std::vector<std::string>& declared);

}  // namespace vdn

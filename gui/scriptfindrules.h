// Find and replace in the manager script without an editor: where the next match stands, seen
// from the caret as the editor searches, and what replacing one or all of them does to the text.
#pragma once

#include "gui/simscriptrules.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vdn {

// One search as the Find and Replace dialogs ask for it.
struct TScriptFindRequest {
  std::u16string text, replacement;
  bool matchCase = false;
  bool wholeWord = false;
  bool backwards = false;
  enum class TReplace { None, One, All } replace = TReplace::None;
};

// The first match of `what` in `text` (the editor's lines joined by LF, in UTF-16 units), its
// first and one-past-last position. Forward it starts at `from` or after; backwards it is the
// last that starts before `from`. A match lies within a line; a no-break space counts as a
// blank; a whole word has no letter or digit on either side.
std::optional<std::pair<int, int>> findInScript(std::u16string_view text, std::u16string_view what,
                                                int from, bool matchCase, bool wholeWord,
                                                bool backwards, const TScriptChars& chars = {});

// One replacement: `length` units at `at` become `text`, at positions of the text as the
// replacements before it left it.
struct TScriptReplacement {
  int at = 0, length = 0;
  std::u16string text;
  bool operator==(const TScriptReplacement&) const = default;
};

// What a search does.
struct TScriptFindResult {
  std::vector<TScriptReplacement> replacements;  // in the order they are made
  std::optional<std::pair<int, int>> select;     // the match then selected
  int count = 0;                                 // replacements made
  bool found = false;  // false: nothing matched, nothing replaced (the user is told)
};

// A search from the selection [selStart, selEnd) of `text` (`selected` being the selected text
// as the editor gives it). Replace one first replaces the selection when it is the text
// searched for and then finds the next match; replace all replaces every match from the top
// down, each search going on after the replacement before.
TScriptFindResult findAndReplace(std::u16string text, int selStart, int selEnd,
                                 std::u16string_view selected, const TScriptFindRequest& request,
                                 const TScriptChars& chars = {});

// The text as the editor stores it when typed in: CR LF, CR and paragraph separators as LF.
std::u16string asInsertedText(std::u16string_view text);
// What the user is told when nothing matched.
std::u16string notFoundText(std::u16string_view what);

}  // namespace vdn

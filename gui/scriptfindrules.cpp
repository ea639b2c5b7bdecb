/*
 * Searches UTF-16 script text for a needle, line by line, and builds find and replace results on
 * top of that search. Matching is either exact or by code point after folding each one through
 * TScriptChars, and it can be limited to whole words. findInScript splits the text at each LF and
 * turns the caret into a line and an offset. It then hands one line at a time to TLineSearch,
 * which scans forward or backward and drops hits that are not whole words. findAndReplace calls
 * findInScript in a loop for replace all, each time starting past the text it just inserted.
 * Otherwise it calls findInScript once, after it may have replaced the selection.
 */
#include "gui/scriptfindrules.h"

#include <algorithm>

namespace vdn {

namespace {

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// The code point at `i` and the units it takes.
std::pair<char32_t, std::size_t> codePointAt(std::u16string_view s, std::size_t i) {
  // A high surrogate followed by a low one decodes to one supplementary code point taking two
  // units. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone or
  // reversed surrogate comes back as itself with length 1.
  if (isHighSurrogate(s[i]) && i + 1 < s.size() && isLowSurrogate(s[i + 1]))
    return {0x10000 + ((char32_t(s[i]) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00), 2};
  return {s[i], 1};
}

bool sameText(std::u16string_view a, std::u16string_view b, bool matchCase,
              const TScriptChars& chars) {
  if (matchCase) return a == b;
  // Without matchCase the two texts are walked one code point at a time, and each pair is compared
  // after folding.
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto [ca, la] = codePointAt(a, i);
    const auto [cb, lb] = codePointAt(b, j);
    if (chars.fold(ca) != chars.fold(cb)) return false;
    i += la;
    j += lb;
  }
  // The texts are equal only when both run out together, so a prefix never counts as a match.
  return i == a.size() && j == b.size();
}

struct TLineSearch {
  std::u16string_view what;
  bool matchCase, wholeWord, backwards;
  const TScriptChars& chars;

  bool matchesAt(std::u16string_view line, int at) const {
    // indexOf never passes a start beyond `last`, so the piece taken here always has as many units
    // as the needle.
    return sameText(line.substr(std::size_t(at), what.size()), what, matchCase, chars);
  }
  // Forward: the first match starting at `from` or after; backwards: the last starting at
  // `from` or before.
  int indexOf(std::u16string_view line, int from) const {
    // This is the last start at which the needle still fits in the line. It is negative when the
    // needle is longer than the line, and then neither loop runs.
    const int last = static_cast<int>(line.size()) - static_cast<int>(what.size());
    if (backwards) {
      // Starting at min(from, last) means a `from` at or past the line's end still finds a needle
      // that ends at the line's end.
      for (int i = std::min(from, last); i >= 0; --i)
        if (matchesAt(line, i)) return i;
    } else {
      for (int i = from; i <= last; ++i)
        if (matchesAt(line, i)) return i;
    }
    return -1;
  }
  bool isWordChar(std::u16string_view line, int at) const {
    return chars.isLetterOrNumber(line[std::size_t(at)]);
  }
  // A match in one line (a no-break space read as a blank) from `offset`.
  std::optional<int> find(std::u16string line, int offset) const {
    // The line is a copy, so blanking no-break spaces does not touch the caller's text. One unit
    // replaces one unit, so the positions found still hold for the real text.
    std::replace(line.begin(), line.end(), u'\u00A0', u' ');
    const int size = static_cast<int>(line.size());
    // The loop stops once a skipped non-word hit moves the offset outside [0, size]. Backwards,
    // that happens when `at - 1` drops below zero.
    while (offset >= 0 && offset <= size) {
      const int at = indexOf(line, offset);
      if (at < 0) return std::nullopt;
      const int end = at + static_cast<int>(what.size());
      // Whole-word check example: "cat" found at 0 in "cats" has end 3. line[3] is 's', a letter,
      // so the hit is rejected and a forward search goes on from 4.
      if (wholeWord &&
          ((at != 0 && isWordChar(line, at - 1)) || (end != size && isWordChar(line, end)))) {
        // Not a whole word: on past it (forward the search skips the character after it).
        offset = backwards ? at - 1 : end + 1;
        continue;
      }
      return at;
    }
    return std::nullopt;
  }
};

}  // namespace

std::optional<std::pair<int, int>> findInScript(std::u16string_view text, std::u16string_view what,
                                                int from, bool matchCase, bool wholeWord,
                                                bool backwards, const TScriptChars& chars) {
  // An empty needle matches nothing.
  if (what.empty()) return std::nullopt;
  // The lines and where each starts.
  std::vector<int> starts{0};
  // starts[k] is the first unit of line k. The LF itself belongs to no line, so a match can never
  // span two lines.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\n') starts.push_back(static_cast<int>(i) + 1);
  const auto lineAt = [&](std::size_t k) {
    // Each line ends just before the LF of the next line; the last line ends at the end of the
    // text.
    const int end = k + 1 < starts.size() ? starts[k + 1] - 1 : static_cast<int>(text.size());
    return std::u16string(text.substr(std::size_t(starts[k]), std::size_t(end - starts[k])));
  };
  int pos = from;
  // The caret stands between characters: backwards the one before it is the first looked at.
  if (backwards && --pos < 0) return std::nullopt;
  // A caret outside the text finds nothing.
  if (pos < 0 || pos > static_cast<int>(text.size())) return std::nullopt;
  std::size_t k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), pos) -
                                           starts.begin()) -
                  1;
  int offset = pos - starts[k];
  const TLineSearch search{what, matchCase, wholeWord, backwards, chars};
  // Converts a line-relative start into the text's [first, one-past-last) positions.
  const auto hit = [&](std::size_t line, int at) {
    return std::make_pair(starts[line] + at, starts[line] + at + static_cast<int>(what.size()));
  };
  if (!backwards) {
    // Only the caret's own line starts at `offset`; each later line is searched from its start.
    for (; k < starts.size(); ++k, offset = 0)
      if (const auto at = search.find(lineAt(k), offset)) return hit(k, *at);
    return std::nullopt;
  }
  std::u16string line = lineAt(k);
  if (offset == static_cast<int>(line.size())) --offset;  // not the line's end
  while (true) {
    if (const auto at = search.find(line, offset)) return hit(k, *at);
    if (k == 0) return std::nullopt;
    line = lineAt(--k);
    // An earlier line is searched from its last unit. An empty line gives -1, which find treats as
    // no match, so the loop moves on to the line above.
    offset = static_cast<int>(line.size()) - 1;
  }
}

TScriptFindResult findAndReplace(std::u16string text, int selStart, int selEnd,
                                 std::u16string_view selected, const TScriptFindRequest& request,
                                 const TScriptChars& chars) {
  using R = TScriptFindRequest::TReplace;
  TScriptFindResult result;
  // An empty search text replaces nothing, and found stays false.
  if (request.text.empty()) return result;
  const std::u16string inserted = asInsertedText(request.replacement);
  // The record keeps request.replacement as given, while the text receives the normalised form.
  // The return value is the position just past the inserted text, so the next search cannot match
  // inside the replacement.
  const auto replace = [&](int at, int length) {
    text.replace(std::size_t(at), std::size_t(length), inserted);
    result.replacements.push_back({at, length, request.replacement});
    ++result.count;
    return at + static_cast<int>(inserted.size());
  };
  if (request.replace == R::All) {
    // Replace all always runs forward from the top. Example: in "aaa", replacing "a" with "aa"
    // hits at 0, 2 and 4 and ends as "aaaaaa" with count 3.
    int at = 0;
    while (const auto m = findInScript(text, request.text, at, request.matchCase, request.wholeWord,
                                       false, chars))
      at = replace(m->first, m->second - m->first);
    result.found = result.count > 0;
    return result;
  }
  // Searching from the far side of the selection keeps the selected match from being found again.
  int from = request.backwards ? selStart : selEnd;
  // Replace one changes the selection only when it equals the search text under the same case
  // rule. The search then goes on from just after the inserted text.
  if (request.replace == R::One && selStart != selEnd &&
      sameText(selected, request.text, request.matchCase, chars))
    from = replace(selStart, selEnd - selStart);
  result.select = findInScript(text, request.text, from, request.matchCase, request.wholeWord,
                               request.backwards, chars);
  // A replacement alone counts as found, even when no further match is selected.
  result.found = result.select.has_value() || result.count > 0;
  return result;
}

std::u16string asInsertedText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n' || c == u'\u2029' || c == u'\uFDD0' || c == u'\uFDD1') {
      // CR LF makes a single break, so "a\r\nb\rc" becomes "a\nb\nc".
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += u'\n';
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string notFoundText(std::u16string_view what) {
  // The search text is followed by " not found".
  return std::u16string(what) + u" not found";
}

}  // namespace vdn

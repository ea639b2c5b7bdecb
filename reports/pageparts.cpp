/*
 * Splits an HTML report page's body into parts of about a byte budget, and moves tables' header
 * rows into table heads. Tags are found by position with ASCII case-insensitive name matching, not
 * by parsing. splitPage first finds the body's bounds. It then walks the body's tags, tracking the
 * depth of nested tables, and records three things: where parts are cut, the opening of each outer
 * table up to its first data row, and which part each named anchor falls in. Last, it labels each
 * part from its first cells. TPageParts::text then rebuilds a part as a whole page from those
 * records. withTableHeads works on its own, over a whole page.
 */
#include "reports/pageparts.h"

#include <algorithm>
#include <string_view>

#include "core/stdstrng.h"

namespace vdn {

namespace {

// Only A-Z are lowered; every other byte, including windows-1252 letters, stays as it is.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The tag `name` (lower case, "/" first for a closing tag) starts at s[at] == '<'.
bool tagAt(const std::string& s, std::size_t at, std::string_view name) {
  // The name must fit after the '<'.
  if (at + 1 + name.size() > s.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (lowerAscii(s[at + 1 + i]) != name[i]) return false;
  // A name that runs to the very end of the string still counts as the tag.
  if (at + 1 + name.size() == s.size()) return true;
  const char next = s[at + 1 + name.size()];
  // The name must end here, so "a" does not match "<abbr>" and "tr" does not match "<track>".
  return next == '>' || next == ' ' || next == '/' || next == '\t' || next == '\r' || next == '\n';
}

// Returns the first matching '<' at or after `from` and before `to`, or npos; a tag that starts
// before `to` counts even if it runs past it.
std::size_t findTag(const std::string& s, std::size_t from, std::size_t to, std::string_view name) {
  for (std::size_t at = s.find('<', from); at < to; at = s.find('<', at + 1))
    if (tagAt(s, at, name)) return at;
  return std::string::npos;
}

// The opening tags before which splitPage may cut a part outside tables.
bool blockTag(const std::string& s, std::size_t at) {
  static constexpr std::string_view kBlocks[] = {"table", "a",  "hr", "p",   "h1", "h2", "h3",
                                                 "h4",    "h5", "h6", "div", "ul", "ol", "pre"};
  for (std::string_view b : kBlocks)
    if (tagAt(s, at, b)) return true;
  return false;
}

// The text of the first cell of the row at `row`, tags and blanks left out.
std::string firstCellText(const std::string& s, std::size_t row, std::size_t to) {
  // npos is the largest size_t, so min picks whichever of td and th comes first, and gives npos
  // only when neither is found.
  std::size_t cell = std::min(findTag(s, row + 1, to, "td"), findTag(s, row + 1, to, "th"));
  if (cell == std::string::npos) return {};
  const std::size_t from = s.find('>', cell);
  if (from == std::string::npos || from >= to) return {};
  const std::size_t until = s.find('<', from + 1);
  // Only the text between the cell's '>' and the next '<' is taken, so "<td><b>x</b></td>" gives
  // an empty string; `until` may be npos, and min with `to` bounds it.
  return blanksTrimmed(std::string_view(s).substr(from + 1, std::min(until, to) - from - 1));
}

// Finds "name=" without blanks around '=' (letters in any case) inside the tag, and takes the
// value only when it is quoted: '<a NAME="x">' gives "x", "<a name=x>" gives "".
std::string anchorName(const std::string& s, std::size_t at) {
  const std::size_t close = s.find('>', at);
  if (close == std::string::npos) return {};
  const std::string tag = s.substr(at, close - at);
  std::size_t n = std::string::npos;
  for (std::size_t i = 0; i + 5 <= tag.size(); ++i)
    if (lowerAscii(tag[i]) == 'n' && lowerAscii(tag[i + 1]) == 'a' &&
        lowerAscii(tag[i + 2]) == 'm' && lowerAscii(tag[i + 3]) == 'e' && tag[i + 4] == '=') {
      n = i + 5;
      break;
    }
  if (n == std::string::npos || n >= tag.size()) return {};
  const char q = tag[n];
  if (q != '"' && q != '\'') return {};
  const std::size_t end = tag.find(q, n + 1);
  return end == std::string::npos ? std::string() : tag.substr(n + 1, end - n - 1);
}

}  // namespace

std::unique_ptr<TPageParts> splitPage(std::string bytes, std::size_t budget) {
  auto p = std::make_unique<TPageParts>();
  p->bytes = std::move(bytes);
  const std::string& s = p->bytes;
  // Without a body tag, or with one whose '>' is missing, the whole page becomes one part that
  // neither reopens nor closes a table.
  const std::size_t body = findTag(s, 0, s.size(), "body");
  const std::size_t open = body == std::string::npos ? body : s.find('>', body);
  if (open == std::string::npos) {
    p->parts.push_back({0, s.size(), -1, -1, {}});
    p->headEnd = 0;
    p->bodyEnd = s.size();
    return p;
  }
  // headEnd is just past the body tag's '>', so the head includes the body's opening tag.
  p->headEnd = open + 1;
  p->bodyEnd = s.size();
  // Searches backwards for the last "</body>" after the body's opening; bodyEnd stays at the end
  // of the bytes when none is found.
  for (std::size_t at = s.rfind('<'); at != std::string::npos && at > p->headEnd;
       at = s.rfind('<', at - 1))
    if (tagAt(s, at, "/body")) {
      p->bodyEnd = at;
      break;
    }
  std::size_t partStart = p->headEnd;
  int partReopens = -1;
  int depth = 0;
  std::size_t tableStart = std::string::npos;
  int table = -1;  // the opening of the outer table, once its first data row is seen
  // Ends the current part at `at`; when the cut is inside table `inside`, that part closes the
  // table and the next part reopens it.
  auto cut = [&](std::size_t at, int inside) {
    p->parts.push_back({partStart, at, partReopens, inside, {}});
    partStart = at;
    partReopens = inside;
  };
  for (std::size_t at = s.find('<', p->headEnd); at < p->bodyEnd; at = s.find('<', at + 1)) {
    // A cut happens here only outside tables, at a block tag, and once the current part holds at
    // least `budget` bytes. It comes before the tag is handled, so the tag starts the new part.
    if (depth == 0 && at - partStart >= budget && blockTag(s, at)) cut(at, -1);
    if (tagAt(s, at, "table")) {
      // Only the outermost table's start is kept; nested tables just raise the depth.
      if (++depth == 1) {
        tableStart = at;
        table = -1;
      }
    } else if (tagAt(s, at, "/table")) {
      if (depth > 0 && --depth == 0) table = -1;
    } else if (tagAt(s, at, "a")) {
      const std::string name = anchorName(s, at);
      if (!name.empty()) p->anchors.emplace(name, static_cast<int>(p->parts.size()));
    } else if (depth == 1 && tagAt(s, at, "tr")) {
      std::size_t rowEnd = findTag(s, at + 1, p->bodyEnd, "/tr");
      if (rowEnd == std::string::npos) rowEnd = p->bodyEnd;
      const bool data = findTag(s, at + 1, rowEnd, "td") != std::string::npos;
      // Rows before the first data row are not cuts; they stay inside the text from <table to that
      // row, which becomes the table's opening.
      if (table < 0 && !data) continue;  // a header row: it opens every part of the table
      if (table < 0) {
        // The opening ends at the first data row, so it holds the table tag, any tbody and all the
        // header rows before that row.
        table = static_cast<int>(p->tableOpenings.size());
        p->tableOpenings.push_back(s.substr(tableStart, at - tableStart));
      }
      // A cut before a data row leaves the current part ending inside this table.
      if (at - partStart >= budget) cut(at, table);
      // Jumps to the row's closing tag, so the tags inside the row are never examined, nested
      // tables and anchors included.
      at = rowEnd;
    }
  }
  // The last part runs to bodyEnd and closes no table.
  p->parts.push_back({partStart, p->bodyEnd, partReopens, -1, {}});
  // Each part is known by the first cells of its first and last rows (the dates of a table).
  for (std::size_t i = 0; i < p->parts.size(); ++i) {
    TPageParts::Part& part = p->parts[i];
    // The first data row: header rows hold no "td" cell.
    std::size_t first = findTag(s, part.begin, part.end, "tr");
    // Skips at most 16 header rows, those without a td cell.
    for (int guard = 0; first != std::string::npos && guard < 16; ++guard) {
      const std::size_t rowEnd = findTag(s, first + 1, part.end, "/tr");
      if (findTag(s, first + 1, std::min(rowEnd, part.end), "td") != std::string::npos) break;
      first = rowEnd == std::string::npos ? rowEnd : findTag(s, rowEnd, part.end, "tr");
    }
    // The search for "<tr" is case-sensitive; tagAt below rejects longer names such as "<track".
    std::size_t last = part.end > part.begin ? s.rfind("<tr", part.end - 1) : std::string::npos;
    while (last != std::string::npos && last >= part.begin && !tagAt(s, last, "tr"))
      last = last == 0 ? std::string::npos : s.rfind("<tr", last - 1);
    // A row found before the part begins belongs to an earlier part.
    if (last != std::string::npos && last < part.begin) last = std::string::npos;
    const std::string a = first == std::string::npos ? std::string() : firstCellText(s, first, part.end);
    const std::string b = last == std::string::npos ? std::string() : firstCellText(s, last, part.end);
    // Labels are numbered from 1; for example a part whose rows start with "1/1/2000" and
    // "31/12/2000" gets "1/1/2000 \x96 31/12/2000".
    if (a.empty() || a == "&nbsp;")
      part.label = "Part " + std::to_string(i + 1);
    else
      part.label = a == b ? a : a + " \x96 " + b;  // an en dash in the page's code page
  }
  return p;
}


std::string TPageParts::text(int i) const {
  const Part& part = parts[static_cast<std::size_t>(i)];
  const std::string_view all(bytes);
  std::string t;
  // The extra 4096 bytes leave room for a reopened table opening and the closing tags.
  t.reserve(headEnd + (part.end - part.begin) + (bytes.size() - bodyEnd) + 4096);
  t.append(all.substr(0, headEnd));
  if (part.reopens >= 0) t += tableOpenings[static_cast<std::size_t>(part.reopens)];
  t.append(all.substr(part.begin, part.end - part.begin));
  if (part.closes >= 0) {
    const std::string& opening = tableOpenings[static_cast<std::size_t>(part.closes)];
    // Only the spellings "<tbody" and "<TBODY" decide whether the tbody is closed as well.
    const bool body =
        opening.find("<tbody") != std::string::npos || opening.find("<TBODY") != std::string::npos;
    t += body ? "</tbody></table>" : "</table>";
  }
  // The tail starts at bodyEnd, so it brings "</body>" and everything after it.
  t.append(all.substr(bodyEnd));
  return t;
}


std::string withTableHeads(std::string page) {
  const std::string& s = page;
  std::string out;
  std::size_t copied = 0;
  // Each table, outer or inner, in the order they open.
  for (std::size_t table = findTag(s, 0, s.size(), "table"); table != std::string::npos;
       table = findTag(s, std::max(table + 1, copied), s.size(), "table")) {
    std::size_t first = findTag(s, table + 1, s.size(), "tr");
    const std::size_t stop = std::min({findTag(s, table + 1, s.size(), "table"),
                                       findTag(s, table + 1, s.size(), "/table"),
                                       findTag(s, table + 1, s.size(), "thead")});
    // The table is left alone when it has no row, when a nested table, its own close or an
    // existing thead comes before its first row.
    if (first == std::string::npos || stop < first) continue;
    // The header rows: from the first row to the first row with a data cell.
    std::size_t end = first;
    bool data = false;
    for (std::size_t row = first; row != std::string::npos;) {
      const std::size_t close = findTag(s, row + 1, s.size(), "/tr");
      const std::size_t next = findTag(s, row + 1, s.size(), "tr");
      const std::size_t limit = std::min({findTag(s, row + 1, s.size(), "table"),
                                          findTag(s, row + 1, s.size(), "/table")});
      const std::size_t rowEnd = std::min(close, next);
      // The scan stops without moving anything when a row's end is not found or when a nested
      // table or a table close comes first.
      if (rowEnd == std::string::npos || limit < rowEnd) break;  // nothing plain to move
      if (findTag(s, row + 1, rowEnd, "td") != std::string::npos) {
        data = true;
        break;
      }
      // A row without its closing tag ends where the next one starts.
      end = rowEnd == close ? s.find('>', close) + 1 : next;
      // The scan only moves on to a row that comes before any table tag.
      row = next != std::string::npos && next < limit ? findTag(s, end, s.size(), "tr")
                                                      : std::string::npos;
      if (row == std::string::npos) break;
    }
    // Rows move only when at least one header row is followed by a data row.
    if (!data || end == first) continue;
    // A body opened before the header rows opens after the head instead.
    const std::size_t body = findTag(s, table, first, "tbody");
    out.append(s, copied, (body == std::string::npos ? first : body) - copied);
    if (body != std::string::npos) {
      const std::size_t bodyEnd = s.find('>', body) + 1;
      // The tbody's opening tag is dropped here and written again after the head. For example,
      // "<table><tbody><tr><th>h</th></tr><tr><td>" becomes
      // "<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>".
      out.append(s, bodyEnd, first - bodyEnd);
    }
    out += "<thead>";
    out.append(s, first, end - first);
    out += "</thead>";
    if (body != std::string::npos) out += "<tbody>";
    copied = end;
  }
  // The page is returned unchanged when no table got a head.
  if (copied == 0) return page;
  out.append(s, copied, std::string::npos);
  return out;
}

}  // namespace vdn

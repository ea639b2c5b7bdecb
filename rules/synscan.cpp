#include "rules/synscan.h"

#include <array>

namespace vdn {
namespace {

struct Keyword {
  std::string_view word;
  TtkTokenKind kind;
};

constexpr TtkTokenKind O = tkOperators, M = tkMonths, K = tkKey;

// Entries are lower-case, because sameWord compares a folded word with them. GetKeyWords
// capitalises the months.
constexpr std::array<Keyword, SYN_KEYWORD_COUNT> Keywords = {{
    {"abs", O},   {"and", O},    {"apr", M},    {"atan", O},  {"aug", M},      {"average", O},
    {"call", K},  {"const", K},  {"cos", O},    {"days", K},  {"dec", M},      {"define", K},
    {"div", O},   {"each", K},   {"else", K},   {"exp", O},   {"false", K},    {"feb", M},
    {"floor", O}, {"for", K},    {"from", K},   {"if", K},    {"integer", K},  {"jan", M},
    {"jul", M},   {"jun", M},    {"length", O}, {"ln", O},    {"logical", K},  {"lower", O},
    {"mar", M},   {"max", O},    {"may", M},    {"min", O},   {"mod", O},      {"months", K},
    {"not", O},   {"nov", M},    {"oct", M},    {"on", K},    {"on_event", K}, {"or", O},
    {"real", K},  {"repeat", K}, {"reset", K},  {"round", O}, {"sep", M},      {"set", K},
    {"sin", O},   {"start", K},  {"step", K},   {"str", O},   {"string", K},   {"subroutine", K},
    {"sum", O},   {"text", K},   {"to", K},     {"true", K},  {"upper", O},    {"volatile", K},
    {"while", K}, {"years", K},
}};

// Default colours, written as 0xRRGGBB (red in the high byte).
constexpr std::array<TSynAttribute, SYN_ATTRIBUTE_COUNT> Attributes = {{
    {"Comment", "Comment", false, true, true, 0xFF0000},
    {"EventParam", "EventParam", false, false, true, 0x008000},
    {"Float", "Float", false, false, true, 0x0000FF},
    {"Identifier", "Identifier", false, false, false, 0},
    {"ReservedWord", "Reserved Word", true, false, true, 0x000080},
    {"Months", "Months", false, false, true, 0x0000FF},
    {"Numbers", "Numbers", false, false, true, 0x0000FF},
    {"Operators", "Operators", true, false, true, 0x800000},
    {"Separator", "Separator", false, false, false, 0},
    {"Space", "Space", false, false, false, 0},
    {"String", "String", false, false, true, 0xFF00FF},
}};

// Only ASCII letters fold; every other code unit stays as it is.
char16_t foldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

std::uint32_t rawHash(std::u16string_view word) {
  std::uint32_t h = 0;
  // Unsigned arithmetic wraps modulo 2^32 before the bucket modulo. For "on", 'o' (111) gives
  // 81696, then 81696*749 + 110*736 = 61271264.
  for (char16_t c : word) h = h * 749u + std::uint32_t(foldAscii(c)) * 736u;
  return h % SYN_HASH_BUCKETS;
}

std::array<int, SYN_HASH_BUCKETS> makeBuckets() {
  std::array<int, SYN_HASH_BUCKETS> b{};
  b.fill(-1);
  for (int i = 0; i < SYN_KEYWORD_COUNT; ++i) {
    std::u16string w(Keywords[i].word.begin(), Keywords[i].word.end());
    // Each keyword needs a bucket of its own: a later keyword in the same bucket would replace the
    // earlier one.
    b[rawHash(w)] = i;
  }
  return b;
}

const std::array<int, SYN_HASH_BUCKETS>& buckets() {
  // Built once, on first use; initialising a function-local static is thread-safe.
  static const std::array<int, SYN_HASH_BUCKETS> b = makeBuckets();
  return b;
}

// key must be lower-case ASCII. The word is folded, and lengths are compared first.
bool sameWord(std::u16string_view word, std::string_view key) {
  if (word.size() != key.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (foldAscii(word[i]) != char16_t(key[i])) return false;
  return true;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Comments and strings end with their line.
bool isBreak(char16_t c) { return c == 0 || c == 10 || c == 13; }

// One line's scan, token by token, as the editor's highlighter base would drive it.
class LineScanner {
 public:
  LineScanner(std::u16string_view line, TRangeState state) : s_(line), range_(state) {}

  // Every branch of next advances pos_ by at least one, so the tokens cover the whole line with no
  // gaps. Only an open C-style comment reaches the next line; an open string or "!" comment ends
  // with its line.
  TSynLineScan run() {
    TSynLineScan out;
    TtkTokenKind prev = tkNull;
    while (pos_ < s_.size()) {
      const std::size_t start = pos_;
      next(prev);
      out.tokens.push_back({kind_, int(start), int(pos_ - start)});
      prev = kind_;
    }
    out.endState = range_ == rsCStyleComment ? rsCStyleComment : rsUnKnown;
    return out;
  }

 private:
  // Beyond the end, at answers NUL, so lookahead needs no bounds check.
  char16_t at(std::size_t i) const { return i < s_.size() ? s_[i] : u'\0'; }

  void next(TtkTokenKind prev) {
    if (range_ == rsCStyleComment) {
      cStyleComment();
      return;
    }
    // rsPostIdent survives spaces, separators and identifiers, so in "x = 1, y = 2" the "y" after
    // the comma becomes an event parameter. The first "x" is an identifier, because the line began
    // in rsUnKnown. In "a b = 1", "b" is an event parameter.
    if (range_ == rsPostIdent) {
      if (prev != tkIdentifier && prev != tkNull && prev != tkSeparator && prev != tkSpace)
        range_ = rsUnKnown;
    } else {
      range_ = rsUnKnown;
    }
    const char16_t c = s_[pos_];
    if (c == 0) {
      kind_ = tkNull;
      ++pos_;
    } else if (c == 10) {
      kind_ = tkSpace;
      ++pos_;
    } else if (c == 13) {
      crProc();
    } else if (c <= 32) {
      spaceProc();
    } else if (c == u'!') {
      exclaimComment();
    } else if (c == u'\'') {
      stringProc();
    } else if (c == u',') {
      kind_ = tkSeparator;
      ++pos_;
      range_ = rsPostIdent;
    } else if (c == u'/') {
      slashProc();
    } else if (isDigit(c)) {
      numberProc();
    } else if (TSynScanner::isIdentChar(c)) {
      identProc();
    } else {
      // Operators such as "=" and any non-ASCII character land here.
      kind_ = tkUnknown;
      // A surrogate pair is one character.
      pos_ +=
          (c >= 0xD800 && c <= 0xDBFF && at(pos_ + 1) >= 0xDC00 && at(pos_ + 1) <= 0xDFFF) ? 2 : 1;
    }
  }

  void crProc() {
    kind_ = tkSpace;
    ++pos_;
    // CR LF together makes one space token.
    if (at(pos_) == 10) ++pos_;
  }

  void spaceProc() {
    kind_ = tkSpace;
    ++pos_;
    while (pos_ < s_.size() && s_[pos_] >= 1 && s_[pos_] <= 32) ++pos_;
  }

  // A "!" comment ends just after the next "!" on the line, or at a line break or the end of the
  // line.
  void exclaimComment() {
    kind_ = tkComment;
    range_ = rsExclaimComment;
    ++pos_;
    while (pos_ < s_.size() && !isBreak(s_[pos_])) {
      if (s_[pos_++] == u'!') {
        range_ = rsUnKnown;
        return;
      }
    }
  }

  // There is no escape: "'a''b'" scans as two strings side by side.
  void stringProc() {
    kind_ = tkString;
    range_ = rsString;
    ++pos_;
    while (pos_ < s_.size() && !isBreak(s_[pos_])) {
      if (s_[pos_++] == u'\'') {
        range_ = rsUnKnown;
        return;
      }
    }
  }

  void slashProc() {
    if (at(pos_ + 1) == u'*') {
      kind_ = tkComment;
      range_ = rsCStyleComment;
      pos_ += 2;
    } else {
      // A lone "/" takes the identifier kind, and so the identifier colour.
      kind_ = tkIdentifier;
      ++pos_;
    }
  }

  void cStyleComment() {
    const char16_t c = s_[pos_];
    if (c == 0) {
      kind_ = tkNull;
      ++pos_;
      return;
    }
    if (c == 10) {
      kind_ = tkSpace;
      ++pos_;
      return;
    }
    if (c == 13) {
      crProc();
      return;
    }
    kind_ = tkComment;
    while (pos_ < s_.size() && !isBreak(s_[pos_])) {
      if (s_[pos_] == u'*' && at(pos_ + 1) == u'/') {
        pos_ += 2;
        range_ = rsUnKnown;
        return;
      }
      ++pos_;
    }
  }

  void numberProc() {
    kind_ = tkNumbers;
    ++pos_;
    while (pos_ < s_.size()) {
      const char16_t c = s_[pos_];
      if (c == u'.') {
        // ".." ends the number before the first dot, so "1..5" starts with the number 1.
        if (at(pos_ + 1) == u'.') return;
        kind_ = tkFloat;
      } else if (c == u'e' || c == u'E') {
        kind_ = tkFloat;
      } else if (c == u'+' || c == u'-') {
        const char16_t before = s_[pos_ - 1];
        // A sign continues only right after an e or E in a float: "1.5e-3" is one float, while
        // "2-3" stops at the "-".
        if (kind_ != tkFloat || (before != u'e' && before != u'E')) return;
      } else if (!isDigit(c)) {
        return;
      }
      ++pos_;
    }
  }

  void identProc() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && TSynScanner::isIdentChar(s_[pos_])) ++pos_;
    kind_ = TSynScanner::identKind(s_.substr(start, pos_ - start));
    if (range_ == rsPostIdent) {
      std::size_t look = pos_;
      while (look < s_.size() && s_[look] >= 1 && s_[look] <= 32) ++look;
      // Blanks and control codes are skipped in the lookahead, so "y  = 2" still finds the "=".
      if (at(look) == u'=') {
        kind_ = tkEventParam;
        range_ = rsUnKnown;
      }
    }
    // Only a plain identifier opens rsPostIdent; a keyword does not.
    if (kind_ == tkIdentifier) range_ = rsPostIdent;
  }

  std::u16string_view s_;
  std::size_t pos_ = 0;
  TRangeState range_;
  TtkTokenKind kind_ = tkNull;
};

}  // namespace

TSynLineScan TSynScanner::scanLine(std::u16string_view line, TRangeState startState) {
  return LineScanner(line, startState).run();
}

const TSynAttribute& TSynScanner::attribute(int index) { return Attributes.at(std::size_t(index)); }

// Each index is a position in Attributes. tkUnknown shares the identifier style, and tkNull has
// none (-1).
int TSynScanner::attributeIndexOf(TtkTokenKind kind) {
  switch (kind) {
    case tkComment:
      return 0;
    case tkEventParam:
      return 1;
    case tkFloat:
      return 2;
    case tkIdentifier:
    case tkUnknown:
      return 3;
    case tkKey:
      return 4;
    case tkMonths:
      return 5;
    case tkNumbers:
      return 6;
    case tkOperators:
      return 7;
    case tkSeparator:
      return 8;
    case tkSpace:
      return 9;
    case tkString:
      return 10;
    case tkNull:
      break;
  }
  return -1;
}

std::string_view TSynScanner::keyword(int index) { return Keywords.at(std::size_t(index)).word; }
TtkTokenKind TSynScanner::keywordKind(int index) { return Keywords.at(std::size_t(index)).kind; }

int TSynScanner::hashKey(std::u16string_view word) {
  std::size_t n = 0;
  while (n < word.size() && isIdentChar(word[n])) ++n;
  return int(rawHash(word.substr(0, n)));
}

int TSynScanner::bucketKeyword(int bucket) { return buckets().at(std::size_t(bucket)); }

TtkTokenKind TSynScanner::identKind(std::u16string_view word) {
  const int k = bucketKeyword(hashKey(word));
  // A bucket can match any word with the same hash, so the keyword is confirmed by comparing the
  // words.
  if (k >= 0 && sameWord(word, Keywords[std::size_t(k)].word)) return Keywords[std::size_t(k)].kind;
  return tkIdentifier;
}

bool TSynScanner::isIdentChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

// Comma-separated in table order, with months capitalised, as in "Jan".
std::string TSynScanner::GetKeyWords() {
  std::string out;
  for (const Keyword& k : Keywords) {
    if (!out.empty()) out += ',';
    std::string w(k.word);
    if (k.kind == tkMonths) w[0] = char(w[0] - 'a' + 'A');
    out += w;
  }
  return out;
}

std::string TSynScanner::GetSampleSource() {
  return "Sample source for: \r\nSyntax Parser/Highlighter";
}

}  // namespace vdn

// The scanner behind the rule-script highlighter: one line of UTF-16 text (so that spans are
// editor positions) and the state left by the line before it in, the coloured tokens out.
// It knows nothing of the rule parser; it only looks at characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

enum TtkTokenKind : int {
  tkComment,
  tkEventParam,
  tkFloat,
  tkIdentifier,
  tkKey,
  tkMonths,
  tkNull,
  tkNumbers,
  tkOperators,
  tkSeparator,
  tkSpace,
  tkString,
  tkUnknown
};

// Only rsCStyleComment is carried from one line to the next.
enum TRangeState : int { rsUnKnown, rsExclaimComment, rsCStyleComment, rsString, rsPostIdent };

struct TSynToken {
  TtkTokenKind kind;
  int start;   // UTF-16 code units from the start of the line
  int length;  // UTF-16 code units
};

struct TSynLineScan {
  std::vector<TSynToken> tokens;
  TRangeState endState = rsUnKnown;  // rsCStyleComment or rsUnKnown
};

// Looks of one token kind: colour as 0xRRGGBB; hasColour false means the editor's own.
struct TSynAttribute {
  std::string_view name;
  std::string_view friendlyName;
  bool bold;
  bool italic;
  bool hasColour;
  std::uint32_t rgb;
};

inline constexpr int SYN_ATTRIBUTE_COUNT = 11;
inline constexpr int SYN_KEYWORD_COUNT = 62;
inline constexpr int SYN_HASH_BUCKETS = 157;

class TSynScanner {
 public:
  // The state handed over between lines is the previous line's endState.
  static TSynLineScan scanLine(std::u16string_view line, TRangeState startState);

  // The attributes in the order they are created (Comment ... String).
  static const TSynAttribute& attribute(int index);
  // The attribute index a token kind is shown with; -1 for tkNull.
  static int attributeIndexOf(TtkTokenKind kind);

  // The keyword table in its alphabetical order, and each keyword's kind.
  static std::string_view keyword(int index);
  static TtkTokenKind keywordKind(int index);
  // Bucket of a word; ASCII letters are folded first, so IF and If hash as if.
  static int hashKey(std::u16string_view word);
  // The keyword in that bucket, or -1.
  static int bucketKeyword(int bucket);
  // tkKey, tkMonths, tkOperators or tkIdentifier.
  static TtkTokenKind identKind(std::u16string_view word);

  static bool isIdentChar(char16_t c);
  // The editor's keyword list, months capitalised.
  static std::string GetKeyWords();
  static std::string GetSampleSource();
  static std::string GetLanguageName() { return "Manager"; }
  static std::string GetFriendlyLanguageName() { return "Manager"; }
  static std::string DefaultFilter() { return "All files (*.*)|*.*"; }
};

}  // namespace vdn

// The text of a management-rule script as numbered lines, consumed line by line by the rule
// parsers, and the small text routines they share.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "core/typeval.h"

namespace vdn {

class TManagementScript {
 public:
  TManagementScript() = default;
  // Lines split at LF (a CR before it is dropped), numbered 0 until PreProcess numbers them.
  explicit TManagementScript(std::string_view text);

  int Count() const noexcept { return static_cast<int>(FLines.size()); }
  bool empty() const noexcept { return FLines.empty(); }
  // 0-based; the text and the source line number kept with it (0: none, or out of range).
  const std::string& Strings(int iLineIndex) const;
  int iLineNumber(int iLineIndex) const;
  void Add(std::string_view sLine, int iLine = 0);
  void Delete(int iLineIndex);
  void Clear() { FLines.clear(); }
  // The lines joined by LF.
  std::string Text() const;

  // Numbers the lines 1.., cuts comments at "!", trims, drops empty lines and joins lines
  // continued by a final "," or by a blank and "_".
  void PreProcess();
  // The first non-empty line, trimmed, with its number in iLine (0 and "" for an empty
  // script); empty lines on the way are deleted, and the line itself when bDeleteLine. With a
  // keyword the line must begin with it (ignoring case, no word boundary) and loses it.
  std::string NextLine(std::string_view sKeyword, bool bDeleteLine, int& iLine);
  // Trims sLine and puts it first, numbered iLine, when anything is left.
  void ReplaceLine(std::string_view sLine, int iLine);
  // Moves one block, from the line that opens it with sStartKey to the sEndKey that closes it
  // (nesting counted), into subScript; the text after the closing key goes back into this
  // script. An empty start key means the block is already open.
  void getSubScript(std::string_view sStartKey, std::string_view sEndKey,
                    TManagementScript& subScript);

 private:
  struct Line {
    std::string text;
    int number = 0;
  };
  std::deque<Line> FLines;
};

// Cuts text at the first occurrence of sub in the upper-cased text: returns what precedes it
// and leaves the rest in text (from sub on, or after it when bDrop); without one, returns
// the whole text and empties it.
std::string cutAtText(std::string& text, std::string_view sub, bool bDrop);
// Cuts text at the first ch outside quotes and round and square brackets: returns the head
// (not trimmed) and leaves the trimmed rest in text (from ch on, or after it when bDrop);
// without one, returns the whole text and empties it.
std::string splitAtChar(std::string& text, char ch, bool bDrop);
// Position of the first ch that splitAtChar would cut at; npos when none.
std::size_t findCharOutside(std::string_view text, char ch);
// Empties a value in place: arrays get no elements, records have each field cleared, texts
// become empty and every other scalar 0.
void clearValue(TTypedValue& value);

}  // namespace vdn

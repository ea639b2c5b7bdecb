/*
 * Colours each line of a rule script by passing its UTF-16 text to the scanner and applying one
 * prepared character format per token kind. The block state carries an unclosed C-style comment
 * into the next line.
 */
#include "rules/widgets/synmanager.h"

#include <QColor>
#include <QFont>

#include <string_view>

namespace vdn {

TSynManager::TSynManager(QTextDocument* document)
    : QSyntaxHighlighter(document),
      defaultFilter_(QString::fromStdString(TSynScanner::DefaultFilter())) {
  for (int i = 0; i < SYN_ATTRIBUTE_COUNT; ++i) {
    const TSynAttribute& a = TSynScanner::attribute(i);
    QTextCharFormat& f = formats_[std::size_t(i)];
    if (a.bold) f.setFontWeight(QFont::Bold);
    if (a.italic) f.setFontItalic(true);
    if (a.hasColour) f.setForeground(QColor::fromRgb(QRgb(a.rgb)));
  }
}

void TSynManager::highlightBlock(const QString& text) {
  const int prev = previousBlockState();
  // Only an open comment carries over; any other end state starts the next line fresh.
  const TRangeState start = prev == rsCStyleComment ? rsCStyleComment : rsUnKnown;
  const std::u16string_view line(reinterpret_cast<const char16_t*>(text.utf16()),
                                 std::size_t(text.size()));
  const TSynLineScan scan = TSynScanner::scanLine(line, start);
  for (const TSynToken& t : scan.tokens) {
    const int index = TSynScanner::attributeIndexOf(t.kind);
    // Token kinds with a negative attribute index keep the editor's own look.
    if (index >= 0) setFormat(t.start, t.length, formats_[std::size_t(index)]);
  }
  setCurrentBlockState(scan.endState);
}

}  // namespace vdn

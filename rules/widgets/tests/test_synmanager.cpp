#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/widgets/synmanager.h"

namespace vdn {
namespace {

// What one character looks like: "" for the editor's own look, else a letter code:
// k keyword (bold navy), o operator (bold maroon), m month / n number / f float (blue),
// s string (fuchsia), c comment (italic red), p event parameter (green).
char lookOf(const QTextCharFormat& f) {
  const bool bold = f.fontWeight() == QFont::Bold;
  const bool italic = f.fontItalic();
  if (!f.hasProperty(QTextFormat::ForegroundBrush)) return bold || italic ? '?' : '.';
  const QRgb rgb = f.foreground().color().rgb() & 0xFFFFFF;
  if (rgb == 0x000080 && bold) return 'k';
  if (rgb == 0x800000 && bold) return 'o';
  if (rgb == 0x0000FF && !bold && !italic) return 'n';  // numbers, floats and months look alike
  if (rgb == 0xFF00FF) return 's';
  if (rgb == 0xFF0000 && italic) return 'c';
  if (rgb == 0x008000) return 'p';
  return '?';
}

std::string looksOfBlock(const QTextBlock& block) {
  std::string looks(std::size_t(block.length() - 1), '.');
  for (const QTextLayout::FormatRange& r : block.layout()->formats())
    for (int i = r.start; i < r.start + r.length && i < int(looks.size()); ++i)
      looks[std::size_t(i)] = lookOf(r.format);
  return looks;
}

std::vector<std::string> looksOf(const QPlainTextEdit& edit) {
  std::vector<std::string> out;
  for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
    out.push_back(looksOfBlock(b));
  return out;
}

TEST(SynManager, ColoursEachCharacterOfAScript) {
  QPlainTextEdit edit;
  TSynManager highlighter(edit.document());
  edit.setPlainText(
      "DEFINE REAL x = 1.5 ! rate !\n"
      "on 1 Jan 2000 { sow crop='wheat', rate=x }\n"
      "If max(x, 2) > 1 Then\n"
      "/* off\n"
      "still */ call sub");
  const std::vector<std::string> expected = {
      "kkkkkk.kkkk.....nnn.cccccccc",
      "kk.n.nnn.nnnn.......pppp.sssssss..pppp....",
      "kk.ooo....n....n.....",
      "cccccc",
      "cccccccc.kkkk....",
  };
  EXPECT_EQ(looksOf(edit), expected);
}

TEST(SynManager, CommentStateFollowsEdits) {
  QPlainTextEdit edit;
  TSynManager highlighter(edit.document());
  edit.setPlainText("a /* b\nsow 1\nc */ d\nset x = 2");
  EXPECT_EQ(looksOf(edit), (std::vector<std::string>{"..cccc", "ccccc", "cccc..", "kkk.....n"}));
  // Removing the closing "*/" recolours every line after it.
  QTextCursor cursor(edit.document()->findBlockByNumber(2));
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
  cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 2);
  cursor.removeSelectedText();
  EXPECT_EQ(looksOf(edit), (std::vector<std::string>{"..cccc", "ccccc", "cccc", "ccccccccc"}));
  // Opening it again at the start brings the looks back.
  cursor.insertText("*/");
  EXPECT_EQ(looksOf(edit), (std::vector<std::string>{"..cccc", "ccccc", "cccc..", "kkk.....n"}));
}

TEST(SynManager, LanguageMembers) {
  TSynManager highlighter;
  EXPECT_EQ(highlighter.GetLanguageName(), QString("Manager"));
  EXPECT_EQ(highlighter.GetSampleSource(),
            QString("Sample source for: \r\nSyntax Parser/Highlighter"));
  EXPECT_FALSE(highlighter.IsDefaultFilterStored());
  highlighter.setDefaultFilter("Scripts (*.txt)|*.txt");
  EXPECT_TRUE(highlighter.IsDefaultFilterStored());
  EXPECT_TRUE(highlighter.GetKeyWords().startsWith("abs,and,Apr,"));
}

}  // namespace
}  // namespace vdn

// The Manager Script page's texts and decisions without a window.
#include "gui/simscriptrules.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vdn {
namespace {

TEST(ScriptRules, PlaceholdersCountEditorColumns) {
  const struct {
    std::u16string line;
    int col;
    int from, to;  // -1: none
  } cases[] = {
      {u"x = <amount> + 1", 5, 4, 12},
      {u"x = <amount> + 1", 12, -1, -1},
      {u"x = <a\u00A0b> + 1", 6, -1, -1},     // a no-break space is a blank too
      {u"x = <a\u3000b>", 6, -1, -1},         // and so is the ideographic space
      {u"\u00E9\u00E9 <n\u00E9> ", 4, 3, 7},  // columns in editor units
      {u"a < b > c", 3, -1, -1},
      {u"<<n>", 3, 1, 4},
      {u"<n>", 0, -1, -1},
      {u"<n>", 4, -1, -1},
      {u"", 0, -1, -1},
  };
  for (const auto& c : cases) {
    const auto found = placeholderAt(c.line, c.col);
    if (c.from < 0) {
      EXPECT_FALSE(found.has_value()) << c.col;
    } else {
      ASSERT_TRUE(found.has_value()) << c.col;
      EXPECT_EQ(*found, std::make_pair(c.from, c.to)) << c.col;
    }
  }
}

TEST(ScriptRules, KeywordsAndWrapping) {
  const struct {
    const char* word;
    bool keyword;
  } words[] = {{"on", true},   {"While", true}, {"DEFINE", true},
               {"sow", false}, {"", false},     {"online", false}};
  for (const auto& w : words) EXPECT_EQ(isScriptKeyword(w.word), w.keyword) << w.word;

  const struct {
    const char* text;
    int width;
    const char* want;
  } wraps[] = {
      {"aaa bbb ccc", 7, "aaa bbb\nccc"},
      {"aaa  bbb", 7, "aaa bbb"},
      {" aaa ", 2, "aaa"},
      {"", 5, ""},
      {"\xC2\xB0"
       "C per day",
       5,
       "\xC2\xB0"
       "C\nper\nday"},  // "°C" is two characters wide
      {"averylongword x", 4, "averylongword\nx"},
  };
  for (const auto& w : wraps) EXPECT_EQ(wrapAtBlanks(w.text, w.width), w.want) << w.text;
}

TEST(ScriptRules, TreeNamesAndEventTexts) {
  using N = TScriptTreeNode;
  const struct {
    std::vector<N> path;
    const char* want;
  } names[] = {
      {{{"Variables"}}, ""},
      {{{"Variables"}, {"pasture"}}, "pasture "},
      {{{"Variables"}, {"pasture"}, {"biomass"}}, "pasture.biomass "},
      {{{"Variables"}, {"pasture"}, {"herbage", true}, {"biomass"}}, "pasture.herbage:biomass "},
      {{{"Variables"}, {"soil"}, {"layers"}, {"[2]"}}, "soil.layers[2] "},
      {{}, ""},
  };
  for (const auto& n : names) EXPECT_EQ(qualifiedNodeName(n.path), n.want) << n.want;

  EXPECT_EQ(publishedEventText("pasture.grazed ", "(amount: double)"),
            "on_event pasture.grazed (amount: double)");
  EXPECT_EQ(subscribedEventText("p.tick ", {}), "p.tick ");
  EXPECT_EQ(subscribedEventText("p.cut ", {"a", "b"}), "p.cut a= , b= ");
  EXPECT_EQ(eventHint("cut", {"a", "b"}, ""), "cut (a, b)");
  EXPECT_EQ(eventHint("cut", {}, "Cuts the herbage"), "cut ()\n\nCuts the herbage");
}

TEST(ScriptRules, CodeItemsBlocksAndLines) {
  EXPECT_EQ(codeItemText(
                "<code name=\"Year end\"><block><line>IF a {</line><line>}</line></block></code>"),
            std::optional<std::string>("IF a {\n}"));
  EXPECT_FALSE(codeItemText("<code name=\"broken\"><line>").has_value());

  const struct {
    const char* block;
    const char* want;
  } blocks[] = {
      {"IF a\r\n\tb\r\n", "IF a\n  b\n"}, {"x\ry", "x\ny"}, {"\t\t", "    "}, {"plain", "plain"}};
  for (const auto& b : blocks) EXPECT_EQ(constructBlockText(b.block), b.want) << b.block;

  const struct {
    const char* text;
    std::vector<std::string> lines;
    const char* check;
  } scripts[] = {
      {"", {""}, ""},
      {"a", {"a"}, "a"},
      {"a\nb", {"a", "b"}, "a\r\nb"},
      {"a\n", {"a", ""}, "a\r\n"},
  };
  for (const auto& s : scripts) {
    EXPECT_EQ(scriptLines(s.text), s.lines) << s.text;
    EXPECT_EQ(scriptForCheck(s.text), s.check) << s.text;
  }
}

TEST(ScriptRules, CheckNotices) {
  using C = TScriptCheck;
  const struct {
    C check;
    bool warned;
    bool leaves;
    std::optional<TScriptNotice> leave;
    TScriptNotice parse;
  } cases[] = {
      {C::Valid, false, true, std::nullopt, {"info", "Basic script parsing succeeded."}},
      {C::Invalid,
       false,
       false,
       TScriptNotice{"error", "Manager script errors: line 2"},
       {"error", "Script parsing failed: line 2"}},
      {C::NoLibrary,
       false,
       true,
       TScriptNotice{"warning", "The manager script cannot be checked: line 2"},
       {"warning", "The manager script cannot be checked: line 2"}},
      {C::NoLibrary,
       true,
       true,
       std::nullopt,
       {"warning", "The manager script cannot be checked: line 2"}},
  };
  for (const auto& c : cases) {
    const int at = static_cast<int>(c.check);
    EXPECT_EQ(mayLeave(c.check), c.leaves) << at;
    EXPECT_EQ(leaveNotice(c.check, "line 2", c.warned), c.leave) << at << c.warned;
    EXPECT_EQ(parseNotice(c.check, "line 2"), c.parse) << at;
  }
  EXPECT_EQ(missingLibraryMessage("/opt/bin/manager.so"),
            "The management library /opt/bin/manager.so is not there");
}

TEST(ScriptRules, PageTexts) {
  EXPECT_EQ(gutterDigits(0), 0);
  EXPECT_EQ(gutterDigits(10), 2);
  EXPECT_EQ(managerTabCaption(true), "Manager Script *");
  EXPECT_EQ(managerTabCaption(false), "Manager Script");
  EXPECT_EQ(defaultLogFile("/home/u/", "Rules"), "/home/u/Rules.log");
  EXPECT_EQ(scriptFooterPage(2, 11), "Page 2 of 11");
  EXPECT_EQ(scriptPrintTitle("farm", "/d/farm.vds"), "farm - file: /d/farm.vds");
  EXPECT_FALSE(isScriptComponent(nullptr));
  TDXLComponent plain(nullptr, "");
  plain.setExecutable("/nowhere/pasture.so");
  EXPECT_FALSE(isScriptComponent(&plain));
}

}  // namespace
}  // namespace vdn

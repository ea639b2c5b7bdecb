// The Manager Script page's texts and decisions without a window, the script check with the
// real management library, and find and replace on the script's text.
#include "gui/simscriptrules.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/osinterface.h"
#include "gui/cwsim.h"
#include "gui/scriptfindrules.h"
#include "rules/exprval.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vdn {
namespace {

// Each case expects placeholderAt to return the half-open span of the <...> pair around the caret,
// counted in UTF-16 units. For "x = <amount> + 1" the span is 4..12: the '<' sits at 4 and 12 is
// one past the '>'. Column 12 lies past the span and gets nothing. The caret has to fall after the
// opening bracket, so column 0 of "<n>" also gets nothing, and so does column 4, which is past the
// line.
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
      // The column is streamed into each failure so that the failing row of the table can be
      // found.
      EXPECT_FALSE(found.has_value()) << c.col;
    } else {
      // ASSERT rather than EXPECT, so a missing value ends the case before the optional is
      // dereferenced.
      ASSERT_TRUE(found.has_value()) << c.col;
      EXPECT_EQ(*found, std::make_pair(c.from, c.to)) << c.col;
    }
  }
}

// isScriptKeyword ignores case but takes only whole words, so "online" is no keyword even though
// it begins with "on". The empty word is no keyword either.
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
  // wrapAtBlanks counts characters against the width. It folds a run of blanks into one and drops
  // blanks at either end. A word longer than the width gets a line of its own and is never cut.
  // For "aaa bbb ccc" at width 7, "aaa bbb" fills exactly 7, so "ccc" starts the next line.
  for (const auto& w : wraps) EXPECT_EQ(wrapAtBlanks(w.text, w.width), w.want) << w.text;
}

// qualifiedNodeName drops the first node of the path, the "Variables" root, and joins the rest
// with '.'. The name after a node flagged true follows a ':' instead, and an index node such as
// "[2]" is appended directly. A non-empty result ends with a blank, while the root alone or an
// empty path gives "".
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

  // The published text puts "on_event " before the name, which already ends in its blank, and then
  // the field text as given.
  EXPECT_EQ(publishedEventText("pasture.grazed ", "(amount: double)"),
            "on_event pasture.grazed (amount: double)");
  EXPECT_EQ(subscribedEventText("p.tick ", {}), "p.tick ");
  // Each field of a subscribed event becomes "name= ", and the fields are joined by ", ". With no
  // fields the name comes back unchanged.
  EXPECT_EQ(subscribedEventText("p.cut ", {"a", "b"}), "p.cut a= , b= ");
  EXPECT_EQ(eventHint("cut", {"a", "b"}, ""), "cut (a, b)");
  // The description follows the "name (fields)" line after one empty line, and only when the
  // description is not empty.
  EXPECT_EQ(eventHint("cut", {}, "Cuts the herbage"), "cut ()\n\nCuts the herbage");
}

TEST(ScriptRules, CodeItemsBlocksAndLines) {
  // The text of each <line> in the block is joined with '\n', with none after the last line.
  EXPECT_EQ(codeItemText(
                "<code name=\"Year end\"><block><line>IF a {</line><line>}</line></block></code>"),
            std::optional<std::string>("IF a {\n}"));
  // Text that is not a well-formed element gives no value instead of partial text.
  EXPECT_FALSE(codeItemText("<code name=\"broken\"><line>").has_value());

  const struct {
    const char* block;
    const char* want;
  } blocks[] = {
      {"IF a\r\n\tb\r\n", "IF a\n  b\n"}, {"x\ry", "x\ny"}, {"\t\t", "    "}, {"plain", "plain"}};
  // CRLF and a lone CR both become '\n', and each tab becomes two spaces.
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
    // Splitting at '\n' keeps an empty last line after a trailing newline, and the empty text is
    // one empty line.
    EXPECT_EQ(scriptLines(s.text), s.lines) << s.text;
    // scriptForCheck writes the same lines joined by CRLF, so "a\n" becomes "a\r\n".
    EXPECT_EQ(scriptForCheck(s.text), s.check) << s.text;
  }
}

// In this table, mayLeave is false only for Invalid. leaveNotice gives nothing for Valid and an
// error for Invalid. For NoLibrary it gives a warning only while the warned flag is still false.
// parseNotice always gives a notice, and the detail text follows a colon in every notice but the
// Valid one.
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
    // The enum is printed as an int so that a failure names its row.
    const int at = static_cast<int>(c.check);
    EXPECT_EQ(mayLeave(c.check), c.leaves) << at;
    EXPECT_EQ(leaveNotice(c.check, "line 2", c.warned), c.leave) << at << c.warned;
    EXPECT_EQ(parseNotice(c.check, "line 2"), c.parse) << at;
  }
  // The path goes between the two fixed phrases as given.
  EXPECT_EQ(missingLibraryMessage("/opt/bin/manager.so"),
            "The management library /opt/bin/manager.so is not there");
}

TEST(ScriptRules, PageTexts) {
  // The gutter needs no digits for zero lines, and 10 lines need two.
  EXPECT_EQ(gutterDigits(0), 0);
  EXPECT_EQ(gutterDigits(10), 2);
  EXPECT_EQ(managerTabCaption(true), "Manager Script *");
  EXPECT_EQ(managerTabCaption(false), "Manager Script");
  // The folder must carry its own trailing slash, because the name and ".log" are appended
  // directly to it.
  EXPECT_EQ(defaultLogFile("/home/u/", "Rules"), "/home/u/Rules.log");
  EXPECT_EQ(scriptFooterPage(2, 11), "Page 2 of 11");
  EXPECT_EQ(scriptPrintTitle("farm", "/d/farm.vds"), "farm - file: /d/farm.vds");
  // isScriptComponent answers false for a null pointer as well as for a component whose executable
  // is another library.
  EXPECT_FALSE(isScriptComponent(nullptr));
  TDXLComponent plain(nullptr, "");
  plain.setExecutable("/nowhere/pasture.so");
  EXPECT_FALSE(isScriptComponent(&plain));
}

// scriptWordAt takes the word that holds the character at the caret. On "on start", column 2 is
// the blank, so the result is "". A caret on '(' of "(set)", or past the line's end, also gives
// "". The -1 case still yields the first word. The default characters count '_' and digits as part
// of a word, as "a_b1" shows.
TEST(ScriptRules, WordsAtTheCaretAndThePopup) {
  const struct {
    std::u16string line;
    int col;
    std::u16string word;
  } words[] = {
      {u"on start", 0, u"on"}, {u"on start", 1, u"on"},
      {u"on start", 2, u""},   {u"  while x", 4, u"while"},
      {u"x", 5, u""},          {u"a_b1 c", 2, u"a_b1"},
      {u"", 0, u""},           {u"x y", -1, u"x"},
      {u"(set)", 0, u""},
  };
  for (const auto& w : words) EXPECT_EQ(scriptWordAt(w.line, w.col), w.word) << w.col;
  // The editor's own letters decide what a word is.
  TScriptChars accented;
  // The supplied predicate adds 'é' to the word characters, so the word runs on to "café". With
  // the default characters it stops at "caf".
  accented.isLetterOrNumber = [](char32_t c) { return c == U'\u00E9' || isAsciiLetterOrNumber(c); };
  EXPECT_EQ(scriptWordAt(u"caf\u00E9 x", 1, accented), u"caf\u00E9");
  EXPECT_EQ(scriptWordAt(u"caf\u00E9 x", 1), u"caf");

  const struct {
    const char* word;
    std::optional<std::string> caption;
  } captions[] = {{"ON", "Help for on"},
                  {"WHILE", "Help for while"},
                  {"SOW", std::nullopt},
                  {"", std::nullopt}};
  // The caption uses the lower-case keyword. A word that is no keyword, or the empty word, gives
  // no popup caption.
  for (const auto& c : captions) EXPECT_EQ(keywordHelpCaption(c.word), c.caption) << c.word;

  std::string order, separated;
  // The items must keep this keyword order, and each keyword must also pass isScriptKeyword. Only
  // From, For, Set and While carry a separator after them.
  for (const TConstructItem& item : scriptConstructItems()) {
    order += std::string(item.keyword) + " ";
    if (item.separatorAfter) separated += std::string(item.caption) + " ";
    EXPECT_TRUE(isScriptKeyword(item.keyword)) << item.keyword;
  }
  EXPECT_EQ(order, "ON EACH FROM IF FOR DEFINE SET WHILE ");
  EXPECT_EQ(separated, "From... For... Set... While... ");

  const struct {
    int lines, digitWidth, width;
  } gutters[] = {{0, 7, 0}, {1, 7, 19}, {9, 7, 19}, {10, 7, 26}, {100, 8, 36}};
  // These cases fit digits × digitWidth + 12, with 0 for no lines. Nine lines at width 7 is 1 × 7
  // + 12 = 19, and 100 lines at width 8 is 3 × 8 + 12 = 36.
  for (const auto& g : gutters) EXPECT_EQ(gutterWidth(g.lines, g.digitWidth), g.width) << g.lines;
}

TEST(ScriptRules, LeftTabSwitchesAndTopLines) {
  // The three low bits of i give all eight combinations of the flags. Only i == 7, where all three
  // are true, asks for a check.
  for (int i = 0; i < 8; ++i) {
    const bool shown = i & 1, trees = i & 2, comp = i & 4;
    EXPECT_EQ(checksOnLeftTabSwitch(shown, trees, comp), i == 7) << i;
  }
  TDXLComponent a(nullptr, ""), b(nullptr, "");
  // Top lines are kept per component pointer. A second remember for the same component replaces
  // the first, so a ends at 40. An unknown component or null reads as 0.
  TScriptTopLines tops;
  EXPECT_EQ(tops.topOf(&a), 0);
  tops.remember(&a, 12);
  tops.remember(&b, 3);
  tops.remember(&a, 40);
  EXPECT_EQ(tops.topOf(&a), 40);
  EXPECT_EQ(tops.topOf(&b), 3);
  EXPECT_EQ(tops.topOf(nullptr), 0);
}

// A document with the real management component.
struct ManagerDoc {
  TCWSimulation doc;
  TDXLComponent* manager = nullptr;
  ManagerDoc() {
    // The sink drops every message while the fixture lives. The destructor resets it so that later
    // tests do not keep this sink.
    setMessageSink([](TMessageKind, const std::string&) {});
    doc.setProgramDir(VDN_BIN_DIR);
    // installManager gives null if the manager cannot be installed from the build's binary folder.
    // Each test asserts the pointer before using it.
    manager = doc.installManager(VDN_BIN_DIR);
  }
  ~ManagerDoc() { setMessageSink(nullptr); }
};

// These cases run against the real management library. An empty path or a missing file gives
// NoLibrary with a fixed text, and the empty path leaves two blanks in that text. A file that
// exists but holds no library also gives NoLibrary, with some text that is not empty.
TEST(ScriptRules, TheCheckAsksTheManagementLibrary) {
  ManagerDoc m;
  ASSERT_NE(m.manager, nullptr);
  const std::string library = m.doc.managerLibraryPath();
  const std::string dir = makePrivateTempSubfolder("scriptrules");
  const std::string notLibrary = dir + "manager.so";
  // The temporary stream is flushed and closed at the end of the statement, so the file exists
  // before the loop runs.
  std::ofstream(notLibrary) << "not a library";
  const TPackedDate start = packDate(1, 7, 2000);
  const struct {
    std::string path, script;
    TScriptCheck check;
    std::string message;  // "*": any text but ""
  } cases[] = {
      {library, "DEFINE INTEGER n\nON START n = n + 1", TScriptCheck::Valid, ""},
      {library, "ON START sow\n}", TScriptCheck::Invalid, "Error at line 2: unexpected \"}\""},
      {"", "ON START sow", TScriptCheck::NoLibrary, "The management library  is not there"},
      {dir + "none.so", "", TScriptCheck::NoLibrary,
       "The management library " + dir + "none.so is not there"},
      {notLibrary, "ON START sow", TScriptCheck::NoLibrary, "*"},
  };
  for (const auto& c : cases) {
    // The seed shows that checkScript overwrites the message on every path, with "" on success.
    std::string message = "left over";
    EXPECT_EQ(checkScript(c.path, c.script, start, message), c.check) << c.path << c.script;
    if (c.message == "*")
      EXPECT_FALSE(message.empty()) << c.path;
    else
      EXPECT_EQ(message, c.message) << c.path << c.script;
  }
}

// The check refuses what a run under the same settings would: a declared text past
// VDN_RULES_MAX_TEXT_BYTES.
TEST(ScriptRules, TheCheckHoldsTheScriptToTheTextBoundOfTheSettings) {
  ManagerDoc m;
  ASSERT_NE(m.manager, nullptr);
  const std::string library = m.doc.managerLibraryPath();
  const std::string script = "DEFINE TEXT t = '" + std::string(40, 'q') + "'\nON START t = t";
  const struct {
    const char* setting;  // nullptr: unset
    TScriptCheck check;
    std::string message;
  } cases[] = {
      {nullptr, TScriptCheck::Valid, ""},
      {"40", TScriptCheck::Valid, ""},
      {"39", TScriptCheck::Invalid,
       "Error at line 1: text too long in the initial value of T (more than 39 bytes)"},
  };
  for (const auto& c : cases) {
    if (c.setting)
      ::setenv("VDN_RULES_MAX_TEXT_BYTES", c.setting, 1);
    else
      ::unsetenv("VDN_RULES_MAX_TEXT_BYTES");
    std::string message = "left over";
    EXPECT_EQ(checkScript(library, script, packDate(1, 7, 2000), message), c.check)
        << (c.setting ? c.setting : "unset");
    EXPECT_EQ(message, c.message);
  }
  ::unsetenv("VDN_RULES_MAX_TEXT_BYTES");
}

TEST(ScriptRules, TheDocumentItsComponentsAndTheLogSwitches) {
  ManagerDoc m;
  ASSERT_NE(m.manager, nullptr);
  EXPECT_TRUE(isScriptComponent(m.manager));
  // componentInDocument is false for null and for a component that was never added to the
  // document.
  EXPECT_TRUE(componentInDocument(m.doc, m.manager));
  EXPECT_FALSE(componentInDocument(m.doc, nullptr));
  TDXLComponent foreign(nullptr, "");
  EXPECT_FALSE(componentInDocument(m.doc, &foreign));
  // The start date reads 0 until the document's start is set.
  EXPECT_EQ(documentStartDate(m.doc), 0);
  m.doc.setStart(36708);  // days from 30 Dec 1899 to 1 Jul 2000
  EXPECT_EQ(documentStartDate(m.doc), packDate(1, 7, 2000));

  const struct {
    bool on;
    std::string current;
    const TDXLComponent* comp;
    std::optional<std::string> want;
  } switches[] = {
      {true, "", nullptr, "/w/manager.log"},
      {true, "", m.manager, "/w/" + m.manager->Name() + ".log"},
      {true, "/x/kept.log", m.manager, std::nullopt},
      {false, "/x/kept.log", m.manager, ""},
      {false, "", nullptr, ""},
  };
  // Switching the log on with no current name gives the folder, then the component's name or
  // "manager" when there is no component, then ".log". Switching on while a name is kept leaves it
  // alone (nullopt). Switching off always clears the name.
  for (const auto& s : switches)
    EXPECT_EQ(logFileAfterSwitch(s.on, s.current, "/w/", s.comp), s.want) << s.on << s.current;

  const std::string dir = makePrivateTempSubfolder("scriptlog");
  const std::string temp = makePrivateTempSubfolder("scriptlogtemp");
  const struct {
    TManagerLog log;
    std::string stored;
  } logs[] = {
      {{true, "run.log"}, dir + "run.log"},  // a bare name goes beside the document
      {{false, ""}, ""},
      {{true, dir + "sub.log"}, dir + "sub.log"},
      {{false, "/proc/verdane-none/x.log"}, temp + "x.log"},  // a folder that cannot be written
  };
  for (const auto& l : logs) {
    // A bare name is placed in the document's folder. A full path is kept as given. A file in a
    // folder that cannot be written keeps its name but moves into the temp folder. Each stored
    // value must read back with the same flag.
    EXPECT_EQ(storeManagerLog(*m.manager, l.log, dir + "farm.vds", temp), l.stored)
        << l.log.logFile;
    EXPECT_EQ(readManagerLog(*m.manager), (TManagerLog{l.log.logSet, l.stored})) << l.log.logFile;
  }
}

TEST(ScriptRules, TreeHintsAndEventTexts) {
  // The pasture is built by hand with two properties and two events, so the hints can be checked
  // against known descriptions.
  TDXLComponent pasture(nullptr, "");
  auto cover = std::make_unique<TCompProperty>(std::string(
      "<property name=\"cover\" access=\"read\" init=\"F\"><type kind=\"double\"/></property>"));
  cover->sDescr = "Share of the ground covered by green leaf, from none to all of it";
  pasture.addProperty(std::move(cover));
  pasture.addProperty(std::make_unique<TCompProperty>(std::string(
      "<property name=\"height\" access=\"read\" init=\"F\"><type kind=\"double\"/></property>")));
  pasture.addEvent(std::make_unique<TCompEvent>(
      std::string("<event name=\"cut\" kind=\"subscribed\"><field name=\"a\" kind=\"double\"/>"
                  "<field name=\"b\" kind=\"integer4\"/></event>")));
  pasture.addEvent(std::make_unique<TCompEvent>(
      std::string("<event name=\"grazed\" kind=\"published\"><field name=\"a\" kind=\"double\" "
                  "unit=\"kg\"/></event>")));
  pasture.getEventByName("grazed")->sDescr = "Sent after each day of grazing";

  // The description comes back wrapped at a blank. A property with no description, or an unknown
  // name, gives no hint.
  EXPECT_EQ(propertyHint(pasture, "cover"),
            std::optional<std::string>("Share of the ground covered by green leaf,\nfrom none to "
                                       "all of it"));
  EXPECT_EQ(propertyHint(pasture, "height"), std::nullopt);  // no description
  EXPECT_EQ(propertyHint(pasture, "none"), std::nullopt);
  EXPECT_EQ(eventNodeHint(pasture, "cut"), std::optional<std::string>("cut (a, b)"));
  // An event hint is eventHint's text, with the event's description after an empty line.
  EXPECT_EQ(eventNodeHint(pasture, "grazed"),
            std::optional<std::string>("grazed (a)\n\nSent after each day of grazing"));
  EXPECT_EQ(eventNodeHint(pasture, "none"), std::nullopt);

  EXPECT_EQ(eventNodeText(&pasture, "cut", "pasture.cut ", false),
            std::optional<std::string>("pasture.cut a= , b= "));
  // The expected text for the published event is built by the same TExpressionValue call rather
  // than spelled out. Its only requirement is that it is not empty.
  const std::string typeText = TExpressionValue(*pasture.getEventByName("grazed")).getText(-2, 0);
  ASSERT_FALSE(typeText.empty());
  EXPECT_EQ(eventNodeText(&pasture, "grazed", "pasture.grazed ", true),
            "on_event pasture.grazed " + typeText);
  EXPECT_EQ(eventNodeText(&pasture, "none", "pasture.none ", false), std::nullopt);
  // An unknown event or a null component gives no text to insert.
  EXPECT_EQ(eventNodeText(nullptr, "cut", "pasture.cut ", false), std::nullopt);
}

// findInScript returns a half-open [at, end) span in UTF-16 units and never wraps around. A
// forward search from 13 finds nothing after the last "set". A backward search may take a match
// that ends exactly at from, so from 13 it finds 10..13. A whole-word "x" from 5 passes over "xx"
// at 15..17 and takes 19..20. A surrogate pair counts as two units, hence 1..3.
TEST(ScriptFindRules, MatchesAsTheEditorSearches) {
  const std::u16string script = u"Set x = 1\nset xx = x\n";
  TScriptChars accents;
  // This fold maps only 'É' to 'é' and passes every other character to asciiFold.
  accents.fold = [](char32_t c) -> char32_t { return c == U'\u00C9' ? U'\u00E9' : asciiFold(c); };
  const TScriptChars ascii;
  const struct {
    std::u16string text, what;
    int from;
    bool matchCase, wholeWord, backwards;
    int at, end;  // -1: no match
    const TScriptChars* chars = nullptr;
  } cases[] = {
      {script, u"set", 0, true, false, false, 10, 13},
      {script, u"set", 13, true, false, false, -1, -1},
      {script, u"set", 0, false, false, false, 0, 3},
      {script, u"set", 10, false, false, true, 0, 3},   // backwards from the second line
      {script, u"set", 10, true, false, true, -1, -1},  // "Set" is not "set"
      {script, u"set", 13, false, false, true, 10, 13},
      {script, u"x", 0, false, true, false, 4, 5},
      {script, u"x", 5, false, true, false, 19, 20},  // not in "xx"
      {script, u"x", 20, false, true, true, 19, 20},
      {u"xx x", u"x", 3, false, true, true, -1, -1},
      // After a part of a word the search goes on one character beyond it.
      {u"a--", u"-", 0, false, true, false, -1, -1},
      {u"a\u00A0b", u"a b", 0, true, false, false, 0, 3},    // a no-break space is a blank
      {u"ab\ncd", u"b\nc", 0, false, false, false, -1, -1},  // within lines only
      {u"ab\ncd", u"b", 3, false, false, true, 1, 2},
      {u"ab\ncd", u"b", 0, false, false, true, -1, -1},
      {u"ab\ncd", u"d", 5, false, false, false, -1, -1},
      {u"ab", u"", 0, false, false, false, -1, -1},
      {u"caf\u00C9", u"caf\u00E9", 0, false, false, false, 0, 4, &accents},
      {u"caf\u00C9", u"caf\u00E9", 0, false, false, false, -1, -1, &ascii},
      {u"x\U0001F600y", u"\U0001F600", 0, true, false, false, 1, 3},
  };
  for (const auto& c : cases) {
    const auto found = findInScript(c.text, c.what, c.from, c.matchCase, c.wholeWord, c.backwards,
                                    c.chars ? *c.chars : ascii);
    const std::string what(c.what.begin(), c.what.end());
    if (c.at < 0) {
      EXPECT_FALSE(found.has_value()) << what << " from " << c.from;
    } else {
      ASSERT_TRUE(found.has_value()) << what << " from " << c.from;
      EXPECT_EQ(*found, std::make_pair(c.at, c.end)) << what << " from " << c.from;
    }
  }
}

// The text after the replacements, made as the editor makes them.
std::u16string replaced(std::u16string text, const std::vector<TScriptReplacement>& list) {
  // Entries are applied in list order, so each entry's at must point into the text as the entries
  // before it have left it. Each inserted text first goes through asInsertedText.
  for (const TScriptReplacement& r : list)
    text.replace(std::size_t(r.at), std::size_t(r.length), asInsertedText(r.text));
  return text;
}

// One replaces the selection only when it matches the search under the request's case rule, and
// then selects the next match in the new text. For "ab ab", replacing 0..2 with "x\ny" shifts the
// second "ab" to 4..6. When the selection does not match, nothing is replaced and the next match
// is selected instead. None only searches from the selection. All counts both a's in "aa" even
// though the caret sits at 1.
TEST(ScriptFindRules, ReplacingOneOrAll) {
  using R = TScriptFindRequest::TReplace;
  const struct {
    std::u16string text;
    int selStart, selEnd;
    std::u16string what, replacement;
    bool matchCase, wholeWord, backwards;
    R replace;
    std::u16string after;
    int at, end;  // the selection after; -1: none
    int count;
    bool found;
  } cases[] = {
      {u"Set x = 1\nset xx = x\n", 0, 0, u"x", u"y", false, true, false, R::All,
       u"Set y = 1\nset xx = y\n", -1, -1, 2, true},
      {u"abc", 0, 0, u"z", u"y", false, false, false, R::All, u"abc", -1, -1, 0, false},
      // Each search goes on after the replacement before.
      {u"aa", 1, 1, u"a", u"aa", false, false, false, R::All, u"aaaa", -1, -1, 2, true},
      {u"set xx = y", 4, 6, u"xx", u"z", false, false, false, R::One, u"set z = y", -1, -1, 1,
       true},
      {u"set xx = y", 0, 0, u"xx", u"z", false, false, false, R::One, u"set xx = y", 4, 6, 0, true},
      {u"XX xx", 0, 2, u"xx", u"z", false, false, false, R::One, u"z xx", 2, 4, 1, true},
      {u"XX xx", 0, 2, u"xx", u"z", true, false, false, R::One, u"XX xx", 3, 5, 0, true},
      {u"ab ab", 0, 2, u"ab", u"x\r\ny", false, false, false, R::One, u"x\ny ab", 4, 6, 1, true},
      {u"a a a", 2, 3, u"a", u"", false, false, true, R::None, u"a a a", 0, 1, 0, true},
      {u"a a a", 2, 3, u"a", u"", false, false, false, R::None, u"a a a", 4, 5, 0, true},
      {u"a a a", 5, 5, u"a", u"", false, false, false, R::None, u"a a a", -1, -1, 0, false},
      {u"a a a", 0, 0, u"", u"b", false, false, false, R::All, u"a a a", -1, -1, 0, false},
  };
  for (const auto& c : cases) {
    TScriptFindRequest request;
    request.text = c.what;
    request.replacement = c.replacement;
    request.matchCase = c.matchCase;
    request.wholeWord = c.wholeWord;
    request.backwards = c.backwards;
    request.replace = c.replace;
    const std::u16string selected =
        c.text.substr(std::size_t(c.selStart), std::size_t(c.selEnd - c.selStart));
    const TScriptFindResult r = findAndReplace(c.text, c.selStart, c.selEnd, selected, request);
    const std::string name(c.text.begin(), c.text.end());
    EXPECT_EQ(replaced(c.text, r.replacements), c.after) << name;
    EXPECT_EQ(r.count, c.count) << name;
    // The count must equal the number of replacement entries returned.
    EXPECT_EQ(r.count, static_cast<int>(r.replacements.size())) << name;
    EXPECT_EQ(r.found, c.found) << name;
    if (c.at < 0)
      EXPECT_FALSE(r.select.has_value()) << name;
    else
      EXPECT_EQ(r.select, std::make_optional(std::make_pair(c.at, c.end))) << name;
  }
  // CRLF, a lone CR and U+2029 all become '\n'.
  EXPECT_EQ(asInsertedText(u"a\r\nb\rc\u2029d\ne"), u"a\nb\nc\nd\ne");
  EXPECT_EQ(notFoundText(u"sow"), u"sow not found");
}

}  // namespace
}  // namespace vdn

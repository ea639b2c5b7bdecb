// The Manager Script page: editor keys and gutter, names dropped from the Variables and Events
// trees, the script check through the real manager.so (and without it), printing, find and
// replace, and the page inside the simulation window.
#include "gui/simscript.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/widgets/typeicons.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/simform.h"
#include "rules/exprval.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPaintEngine>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>

#include <memory>

// Lets gtest failure messages show QString values in quotes, so a mismatch shows the exact text,
// leading and trailing blanks included.
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
  return os << '"' << s.toStdString() << '"';
}
// gtest calls PrintTo when it prints a value in a failed assertion; sending it to the stream
// operator above gives both paths the same quoted format.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s; }

namespace vdn {
namespace {

// One message box that the page asked for, recorded in order by the fixture's hook. Its kind is
// "error", "warning" or "info", and the text is the full message.
struct Shown {
  QString kind, text;
};

// A document with a real management component and a hand-made pasture, and the page on it with
// its two left pages.
struct Fixture {
  // Each fixture gets its own temporary folder. The session's working path and the document file
  // name used for printing both sit under it, so tests never read each other's files.
  std::string dir = makePrivateTempSubfolder("script");
  TCWSimulation doc;
  // The log-switch test expects the manager log path to be this WorkingPath() followed by
  // "Manager.log".
  TNVSession session{"verdane.ini", dir + "work/"};
  TDXLComponent* manager = nullptr;
  TDXLComponent* pasture = nullptr;
  QTabWidget left;
  // The tab widget takes these pages over on addTab; the page only reaches them through
  // attachLeftPages.
  QWidget* varsPage = new QWidget;
  QWidget* eventsPage = new QWidget;
  // Built in the constructor body, once the document, the manager and the left tabs exist. Because
  // it is declared after doc and left, it is destroyed before them and never outlives what it
  // refers to.
  std::unique_ptr<TSimScriptPage> page;
  std::vector<Shown> shown;
  // Counted by the beep hook; the find test expects exactly one beep when a search runs off the
  // end.
  int beeps = 0;

  Fixture() {
    // Core messages are dropped so loading libraries neither prints nor blocks; the destructor
    // removes the sink again.
    setMessageSink([](TMessageKind, const std::string&) {});
    doc.setProgramDir(VDN_BIN_DIR);
    doc.setName("sim");
    // The start is a day count from 30 December 1899; the construct test expects it back as
    // packDate(1, 7, 2000).
    doc.setStart(QDate(1899, 12, 30).daysTo(QDate(2000, 7, 1)));
    // The real management component from the build folder, which the script check tests rely on.
    manager = doc.installManager(VDN_BIN_DIR);
    auto p = std::make_unique<TDXLComponent>();
    p->setName("pasture");
    p->setExecutable("pasture.dll");
    p->setCompClass("pasture");
    // A record property with two double fields, so the Variables tree shows pasture > herbage >
    // biomass and height, and a dropped leaf gives "pasture.herbage:biomass ".
    p->addProperty(std::make_unique<TCompProperty>(
        std::string("<property name=\"herbage\" access=\"read\" init=\"F\"><type>"
                    "<field name=\"biomass\" kind=\"double\" unit=\"kg/ha\"/>"
                    "<field name=\"height\" kind=\"double\"/></type></property>")));
    auto cover = std::make_unique<TCompProperty>(std::string(
        "<property name=\"cover\" access=\"read\" init=\"F\"><type kind=\"double\"/></property>"));
    // Long enough to be wrapped at a blank in the hint, after "green leaf,".
    cover->sDescr = "Share of the ground covered by green leaf, from none to all of it";
    p->addProperty(std::move(cover));
    // Subscribed events with and without fields: "cut" drops as "pasture.cut a= , b= " and "tick"
    // as "pasture.tick ".
    p->addEvent(std::make_unique<TCompEvent>(
        std::string("<event name=\"cut\" kind=\"subscribed\"><field name=\"a\" kind=\"double\"/>"
                    "<field name=\"b\" kind=\"integer4\"/></event>")));
    p->addEvent(
        std::make_unique<TCompEvent>(std::string("<event name=\"tick\" kind=\"subscribed\"/>")));
    // The only published event. It is listed only once the Published button is checked, and its
    // description ends up in the wrapped hint.
    p->addEvent(std::make_unique<TCompEvent>(
        std::string("<event name=\"grazed\" kind=\"published\"><field name=\"a\" kind=\"double\" "
                    "unit=\"kg\"/><field name=\"b\" kind=\"integer4\"/></event>")));
    p->getEventByName("grazed")->sDescr =
        "Sent after each day of grazing with the herbage eaten and the number of animals";
    // Taken before the move, because the document owns the component after addComp.
    pasture = p.get();
    doc.addComp(std::move(p));

    // Index 0 is the page the left tabs fall back to when leaving the script is refused. The
    // Variables and Events pages are at indices 1 and 2.
    left.addTab(new QWidget, "Models");
    left.addTab(varsPage, "Variables");
    left.addTab(eventsPage, "Events");
    page = std::make_unique<TSimScriptPage>(doc, session);
    // These hooks stand in for the real message box, beep and document file name, so tests record
    // what happens instead of blocking on dialogs.
    page->setMessageBox([this](const QString& k, const QString& t) { shown.push_back({k, t}); });
    page->setBeep([this] { ++beeps; });
    page->setDocumentFile([this] { return QString::fromStdString(dir + "farm.vds"); });
    // From here on, a change of the current left tab goes through the page. The page can refuse
    // the change and move back to index 0.
    page->attachLeftPages(&left, varsPage, eventsPage);
    // Loads the manager's script into the editor; the tests that switch components call
    // showComponent again.
    page->showComponent(manager);
  }
  ~Fixture() { setMessageSink(nullptr); }

  // Writes through the editor only. Nothing reaches the component until the page stores it, as the
  // log-switch test shows when it loads the component again.
  void setScript(const QString& text) { page->managerEdit()->setPlainText(text); }
  QString script() const { return page->managerEdit()->toPlainText(); }
  // The caret at a column of a line.
  void caret(int line, int col) {
    // Lines count from 0 and col is added to the start of that block. For "ab\ncd", caret(1, 1)
    // lands at position 4, between "c" and "d".
    QTextCursor c(page->managerEdit()->document()->findBlockByNumber(line));
    c.setPosition(c.block().position() + col);
    page->managerEdit()->setTextCursor(c);
  }
};

// Starts at the first top-level item, so the path names only its descendants, and an empty path
// returns that item itself. At each step it takes the last child whose text matches. Once a step
// has no match, at stays null through the remaining steps and null is returned.
QTreeWidgetItem* node(QTreeWidget* tree, const QStringList& path) {
  QTreeWidgetItem* at = tree->topLevelItem(0);
  for (const QString& step : path) {
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; at && i < at->childCount(); ++i)
      if (at->child(i)->text(0) == step) next = at->child(i);
    at = next;
  }
  return at;
}


// A standard library missing from its folder is said as a missing file, with the folder.
TEST(StandardComponents, AMissingLibraryIsSaidAsAFileNotFound) {
  // Collects each message the core sends so the test can check its kind and exact text.
  std::vector<std::pair<TMessageKind, std::string>> said;
  setMessageSink([&](TMessageKind kind, const std::string& text) { said.emplace_back(kind, text); });
  // A new, empty folder, so neither library file can be found there.
  const std::string empty = makePrivateTempSubfolder("nolibs");
  TCWSimulation doc;
  doc.setProgramDir(VDN_BIN_DIR);
  // Each install fails, returns null and sends exactly one message.
  EXPECT_EQ(doc.installManager(empty), nullptr);
  EXPECT_EQ(doc.installOutput(empty), nullptr);
  setMessageSink(nullptr);
  ASSERT_EQ(said.size(), 2u);
  for (const auto& [kind, text] : said) EXPECT_EQ(kind, TMessageKind::FileNotFound) << text;
  // The manager message is compared whole, with its \r\n breaks and the folder followed directly
  // by the file name. The output message is only checked for its first line.
  EXPECT_EQ(said[0].second, "Failed to add Manager component.\r\n\r\nFile doesn't exist:\r\n" +
                                empty + "manager.dll");
  // rfind with position 0 returns 0 only when the text starts with the given prefix.
  EXPECT_EQ(said[1].second.rfind("Failed to add Output component.", 0), 0u);
}

// Checks the page's pure text helpers without any window.
TEST(ScriptTexts, GutterDigitsPlaceholdersWordsAndHelp) {
  // gutterDigits is the number of decimal digits of the line count, except that 0 lines gives 0
  // digits, not 1.
  const std::pair<int, int> digits[] = {{0, 0},  {1, 1},   {9, 1},   {10, 2},
                                        {99, 2}, {100, 3}, {1000, 4}};
  for (const auto& [lines, d] : digits) EXPECT_EQ(gutterDigits(lines), d) << lines;

  // A caret strictly between "<" and ">" finds the whole span [from, to), brackets included:
  // "<amount>" in "x = <amount> + 1" covers 4 to 12. A caret on the outer side of either bracket
  // finds nothing, and so does a span containing a blank or signs used as comparisons.
  struct Place {
    const char* line;
    int col;
    int from, to;  // -1: none
  } places[] = {
      {"x = <amount> + 1", 5, 4, 12},    // just inside "<"
      {"x = <amount> + 1", 11, 4, 12},   // before ">"
      {"x = <amount> + 1", 4, -1, -1},   // before "<"
      {"x = <amount> + 1", 12, -1, -1},  // after ">"
      {"x = <a b> + 1", 6, -1, -1},      // a blank inside: no placeholder
      {"if a < b then c > d", 8, -1, -1}, {"<n>", 1, 0, 3},
  };
  // The ASSERT ends the test before found is read while it is empty.
  for (const Place& p : places) {
    const auto found = placeholderAt(p.line, p.col);
    if (p.from < 0) {
      EXPECT_FALSE(found.has_value()) << p.line << " @" << p.col;
    } else {
      ASSERT_TRUE(found.has_value()) << p.line << " @" << p.col;
      EXPECT_EQ(found->first, p.from);
      EXPECT_EQ(found->second, p.to);
    }
  }

  // A caret at the start of a word or inside it gives the word. A caret just past its end gives
  // "": col 2 of "on start" is on the blank. A column past the end of the line also gives "".
  struct Word {
    const char* line;
    int col;
    const char* word;
  } words[] = {{"on start", 0, "on"},
               {"on start", 1, "on"},
               {"on start", 2, ""},
               {"  while x", 4, "while"},
               {"x", 5, ""}};
  for (const Word& w : words) EXPECT_EQ(scriptWordAt(w.line, w.col), QString(w.word)) << w.line;

  // Keywords are matched whatever their case ("EACH", "From"). A word that is not a keyword, like
  // "sow", gives context 0.
  const std::pair<const char*, int> help[] = {{"on", 4096},     {"EACH", 4352}, {"From", 4608},
                                              {"if", 4864},     {"for", 5120},  {"while", 5376},
                                              {"define", 5632}, {"set", 5888},  {"sow", 0}};
  for (const auto& [word, ctx] : help) EXPECT_EQ(keywordHelpContext(word), ctx) << word;

  // "aaa bbb" is exactly 7 characters and still fits, so only "ccc" moves to the next line.
  EXPECT_EQ(wrapAtBlanks("aaa bbb ccc", 7), "aaa bbb\nccc");
  // An event without members keeps its name whole.
  EXPECT_EQ(subscribedEventText("p.tick ", {}), "p.tick ");
  // Each member name gets "= " and the members are joined with ", ", after the event text exactly
  // as given.
  EXPECT_EQ(subscribedEventText("p.cut ", {"a", "b"}), "p.cut a= , b= ");
}

// With the caret between "a" and "b", each Tab inserts two blanks rather than a tab character. The
// caret stays after them, so a second press makes the run four blanks long.
TEST(ScriptEditor, TabInsertsTwoBlanks) {
  Fixture f;
  f.setScript("ab");
  f.caret(0, 1);
  QTest::keyClick(f.page->managerEdit(), Qt::Key_Tab);
  EXPECT_EQ(f.script(), "a  b");
  QTest::keyClick(f.page->managerEdit(), Qt::Key_Tab);
  EXPECT_EQ(f.script(), "a    b");
}

TEST(ScriptEditor, GutterWidthGrowsWithTheDigits) {
  Fixture f;
  TScriptEdit* edit = f.page->managerEdit();
  // The width of one digit in the editor font; each extra digit in the line count must widen the
  // gutter by exactly this much.
  const int digit = edit->fontMetrics().horizontalAdvance(QLatin1Char('9'));
  const auto widthFor = [&](int lines) {
    QStringList l;
    for (int i = 0; i < lines; ++i) l << "x";
    f.setScript(l.join('\n'));
    // Checked at every size, so the viewport's left margin and the gutter widget never disagree
    // with gutterWidth.
    EXPECT_EQ(edit->leftMargin(), edit->gutterWidth()) << lines;
    EXPECT_EQ(edit->gutter()->width(), edit->gutterWidth()) << lines;
    return edit->gutterWidth();
  };
  // Going from 9 to 10 lines adds a digit, from 10 to 99 adds none, and from 99 to 100 adds one
  // more.
  const int w9 = widthFor(9), w10 = widthFor(10), w99 = widthFor(99), w100 = widthFor(100);
  EXPECT_EQ(w10 - w9, digit);
  EXPECT_EQ(w99, w10);
  EXPECT_EQ(w100 - w99, digit);
}

TEST(ScriptTrees, DroppedVariableNamesAndPlaceholders) {
  Fixture f;
  // Makes tab 1 visible and fills the tree directly, without switching tabs, which would first run
  // the script check.
  f.left.setTabVisible(1, true);
  f.page->refreshVariablesTree();
  QTreeWidget* vars = f.page->tvVariables();
  QTreeWidgetItem* biomass = node(vars, {"pasture", "herbage", "biomass"});
  ASSERT_NE(biomass, nullptr);
  vars->setCurrentItem(biomass);
  // A leaf gives component, property and field as "comp.prop:field", followed by a blank.
  EXPECT_EQ(f.page->GetTreeItem(vars), "pasture.herbage:biomass ");
  // A node with children inserts nothing.
  vars->setCurrentItem(node(vars, {"pasture", "herbage"}));
  EXPECT_EQ(f.page->GetTreeItem(vars), "");
  vars->setCurrentItem(biomass);

  // With the caret inside a placeholder (col 6 is inside "<amount>"), the dropped name replaces
  // the whole placeholder. With the caret just before "<" (col 4), the name is inserted and the
  // placeholder kept. The name's own trailing blank plus the existing blank leave two blanks
  // before "+".
  struct Case {
    const char* script;
    int col;
    const char* after;
  } cases[] = {
      {"x = <amount> + 1", 6, "x = pasture.herbage:biomass  + 1"},
      {"x =  + 1", 4, "x = pasture.herbage:biomass  + 1"},
      {"x = <amount> + 1", 4, "x = pasture.herbage:biomass <amount> + 1"},
  };
  for (const Case& c : cases) {
    f.setScript(c.script);
    f.caret(0, c.col);
    // Calls the drop handler directly with the tree as the source, in place of a real drag.
    f.page->managerEditDragDrop(vars);
    EXPECT_EQ(f.script(), QString(c.after)) << c.script;
  }
  // Ctrl+Left and Ctrl+Right close and open the children of the selected node.
  QTreeWidgetItem* herbage = node(vars, {"pasture", "herbage"});
  vars->setCurrentItem(node(vars, {"pasture"}));
  herbage->setExpanded(true);
  QTest::keyClick(vars, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_FALSE(herbage->isExpanded());
  QTest::keyClick(vars, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_TRUE(herbage->isExpanded());
  EXPECT_TRUE(node(vars, {"pasture"})->isExpanded());
  // The description of a property is its hint.
  QTreeWidgetItem* cover = node(vars, {"pasture", "cover"});
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->toolTip(0),
            "Share of the ground covered by green leaf,\nfrom none to all of it");
}

TEST(ScriptTrees, ARepositoryCodeItemDropsItsLines) {
  Fixture f;
  // Lines inside the block element become the dropped text, joined with "\n".
  const QByteArray item =
      "<code name=\"Yearly\"><block><line>IF clock.day_no = 365 {</line><line>}</line></block>"
      "</code>";
  QMimeData code;
  // The reposItem data names the kind of item, and only "code" gives text; a component item gives
  // none.
  code.setData("application/x-verdane.reposItem", "code");
  code.setData("application/x-verdane.cwCode", item);
  EXPECT_EQ(repositoryCodeText(&code), QString("IF clock.day_no = 365 {\n}"));
  QMimeData component;
  component.setData("application/x-verdane.reposItem", "component");
  component.setData("application/x-verdane.cwComp", "<component name=\"x\"/>");
  EXPECT_FALSE(repositoryCodeText(&component).has_value());

  // Dropped inside the placeholder "<here>", the lines take its place.
  f.setScript("x <here> y");
  TScriptEdit* edit = f.page->managerEdit();
  // The editor must be shown and laid out so that cursorRect gives a real point on its viewport.
  f.page->resize(400, 300);
  f.page->show();
  QTextCursor at(edit->document());
  // Position 4 lies inside "<here>", which spans 2 to 8, so the drop replaces the placeholder.
  at.setPosition(4);
  const QPoint pos = edit->cursorRect(at).center();
  // Drag events go to the viewport, where the plain text editor handles them; the enter event must
  // be accepted before a drop is taken.
  QDragEnterEvent enter(pos, Qt::CopyAction, &code, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(pos), Qt::CopyAction, &code, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The two dropped lines replace "<here>"; the text before and after it stays on the first and
  // last of them.
  EXPECT_EQ(f.script(), "x IF clock.day_no = 365 {\n} y");
  std::vector<std::string> rules;
  // The drop also stores the script in the component at once, one rule for each editor line.
  f.doc.getRules(f.manager, rules);
  EXPECT_EQ(rules, (std::vector<std::string>{"x IF clock.day_no = 365 {", "} y"}));
}

TEST(ScriptTrees, PublishedAndSubscribedEventTexts) {
  Fixture f;
  // Subscribed events are what the tree lists by default.
  f.page->refreshEventsTree();
  QTreeWidget* events = f.page->tvEvents();
  QTreeWidgetItem* cut = node(events, {"pasture", "cut"});
  ASSERT_NE(cut, nullptr);
  events->setCurrentItem(cut);
  // The hint of a subscribed event lists its member names in brackets. Without a description
  // nothing follows them.
  EXPECT_EQ(f.page->GetTreeItem(events), "pasture.cut a= , b= ");
  EXPECT_EQ(cut->toolTip(0), "cut (a, b)");
  events->setCurrentItem(node(events, {"pasture", "tick"}));
  EXPECT_EQ(f.page->GetTreeItem(events), "pasture.tick ");

  // After the rebuild only published events are listed, so "cut" is gone.
  f.page->publishedButton()->setChecked(true);  // rebuilds the tree
  QTreeWidgetItem* grazed = node(events, {"pasture", "grazed"});
  ASSERT_NE(grazed, nullptr);
  EXPECT_EQ(node(events, {"pasture", "cut"}), nullptr);
  events->setCurrentItem(grazed);
  EXPECT_EQ(grazed->toolTip(0),
            "grazed (a, b)\n\nSent after each day of grazing with the\nherbage eaten and the "
            "number of animals");
  // The expected type text is taken from TExpressionValue on the same event, with the same
  // arguments the page's text is compared against.
  const QString typeText =
      QString::fromStdString(TExpressionValue(*f.pasture->getEventByName("grazed")).getText(-2, 0));
  ASSERT_FALSE(typeText.isEmpty());
  // A published event drops as a handler header: "on_event", the full event name and its type
  // text.
  EXPECT_EQ(f.page->GetTreeItem(events), "on_event pasture.grazed " + typeText);
  // In an empty script the drop inserts the text exactly as GetTreeItem gives it.
  f.setScript("");
  f.page->managerEditDragDrop(events);
  EXPECT_EQ(f.script(), "on_event pasture.grazed " + typeText);
}

TEST(ScriptCheck, ASyntaxErrorKeepsTheUserOnThePage) {
  Fixture f;
  f.left.setTabVisible(1, true);
  f.left.setTabVisible(2, true);
  f.setScript("ON START sow\n}");
  // Leaving for Variables runs the script check. It fails, so the page moves the left tabs back to
  // index 0.
  f.left.setCurrentIndex(1);
  EXPECT_EQ(f.left.currentIndex(), 0);
  EXPECT_FALSE(f.page->canLeavePage());
  // The single refused switch is expected to show the same error box twice.
  ASSERT_EQ(f.shown.size(), 2u);
  for (const Shown& s : f.shown) {
    EXPECT_EQ(s.kind, "error");
    EXPECT_EQ(s.text, "Manager script errors: Error at line 2: unexpected \"}\"");
  }
  // Mended, the page lets go, and the Variables tree shows the script's own variable.
  f.shown.clear();
  // A valid script lets the switch through with no box. Variables then lists the script's own
  // DEFINEd name under "Manager".
  f.setScript("DEFINE INTEGER n\nON START n = n + 1");
  f.left.setCurrentIndex(1);
  EXPECT_EQ(f.left.currentIndex(), 1);
  EXPECT_TRUE(f.page->canLeavePage());
  EXPECT_TRUE(f.shown.empty());
  EXPECT_NE(node(f.page->tvVariables(), {"Manager", "n"}), nullptr);
  // Switching stored the script in the component.
  std::vector<std::string> rules;
  f.doc.getRules(f.manager, rules);
  EXPECT_EQ(rules, (std::vector<std::string>{"DEFINE INTEGER n", "ON START n = n + 1"}));
  // Test parsing.
  f.page->btnParseMgrClick();
  ASSERT_EQ(f.shown.size(), 1u);
  EXPECT_EQ(f.shown[0].text, "Basic script parsing succeeded.");
  f.setScript("ON START sow\n}");
  f.page->btnParseMgrClick();
  EXPECT_EQ(f.shown.back().text, "Script parsing failed: Error at line 2: unexpected \"}\"");
}

TEST(ScriptCheck, WithoutTheLibraryThePageLetsGoWithAWarning) {
  Fixture f;
  const std::string empty = f.dir + "nolib";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(empty)));
  // The new empty folder has no manager.so, so the check cannot run.
  f.doc.setProgramDir(empty);
  f.left.setTabVisible(1, true);
  f.left.setTabVisible(2, true);
  f.setScript("ON START sow\n}");
  // Without the library the switch goes through, with a single warning that names the missing
  // library.
  f.left.setCurrentIndex(2);
  EXPECT_EQ(f.left.currentIndex(), 2);
  ASSERT_EQ(f.shown.size(), 1u);
  EXPECT_EQ(f.shown[0].kind, "warning");
  EXPECT_TRUE(f.shown[0].text.contains("manager.so")) << f.shown[0].text;
  EXPECT_TRUE(f.page->canLeavePage());
  // Told once.
  f.left.setCurrentIndex(0);
  EXPECT_EQ(f.left.currentIndex(), 0);
  EXPECT_EQ(f.shown.size(), 1u);
}

// Records the texts painted and counts the pages.
class TextRecorder : public QPaintDevice {
 public:
  // Draws nothing but notes each text item with the page it falls on and its device position.
  // drawTextItem receives positions before the painter's transform, so the last transform the
  // painter sent is kept and applied here.
  class Engine : public QPaintEngine {
   public:
    explicit Engine(TextRecorder& r) : QPaintEngine(QPaintEngine::AllFeatures), FR(r) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
      // Only the transform matters for the recorded positions; other state changes are ignored.
      if (state.state() & QPaintEngine::DirtyTransform) FTransform = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      // Tags each text with the page current at drawing time, so the test's new-page callback
      // splits the texts by page.
      FR.texts.push_back({FR.page, item.text(), FTransform.map(p)});
    }
    Type type() const override { return QPaintEngine::User; }

   private:
    TextRecorder& FR;
    QTransform FTransform;
  };
  struct Text {
    int page;
    QString text;
    QPointF at;
  };
  TextRecorder() : FEngine(*this) {}
  // The override must be const while the painter needs a mutable engine. The engine is a member,
  // so it lives exactly as long as the device.
  QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&FEngine); }
  std::vector<Text> texts;
  // Starts at 1; the test's new-page callback raises it by one for each page.
  int page = 1;

 protected:
  // The painter and the page layout read size and resolution from here. 794 × 1123 pixels over 210
  // × 297 mm means 1 mm is 96 / 25.4, about 3.78 pixels.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return 794;  // A4 at 96 dpi
      case PdmHeight:
        return 1123;
      case PdmWidthMM:
        return 210;
      case PdmHeightMM:
        return 297;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return 0x7fffffff;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        // With a pixel ratio of 1, the scaled ratio is just Qt's fixed scale factor.
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  Engine FEngine;
};

TEST(ScriptPrint, PagesCarryTheTitleAndThePageNumbers) {
  QStringList lines;
  // 150 numbered lines, more than one page holds in 10 point text.
  for (int i = 1; i <= 150; ++i) lines << QString("! line %1").arg(i);
  QTextDocument text;
  text.setPlainText(lines.join('\n'));
  TScriptPrintJob job;
  job.title = "sim - file: /x/farm.vds";
  job.font = QFont("Courier New", 10);
  // A fixed time, so the footer date to look for is exactly what scriptFooterDate returns for it.
  job.when = QDateTime(QDate(2026, 3, 4), QTime(5, 6));
  TextRecorder device;
  QPainter painter(&device);
  // The callback runs between pages and returning true goes on; here it advances the recorder's
  // page, so later texts are tagged with the next one. The result is the number of pages painted.
  const int pages = paintScriptPages(device, painter, text, job, [&] {
    ++device.page;
    return true;
  });
  painter.end();
  ASSERT_GE(pages, 2);  // 150 lines do not fit one page
  // Pixels per millimetre at 96 dpi. 25 mm is about 94 pixels, the margin the checks below use.
  const double mm = 96 / 25.4;
  for (int p = 1; p <= pages; ++p) {
    bool title = false, number = false, date = false;
    for (const auto& t : device.texts) {
      if (t.page != p) continue;
      // The title must lie in the top 25 mm, "Page p of n" below 1123 − 94 ≈ 1029, and the date in
      // the left half.
      if (t.text == job.title) title = t.at.y() < 25 * mm;  // in the top margin
      if (t.text == QString("Page %1 of %2").arg(p).arg(pages)) number = t.at.y() > 1123 - 25 * mm;
      if (t.text == scriptFooterDate(job.when)) date = t.at.x() < 794 / 2;
    }
    EXPECT_TRUE(title) << p;
    EXPECT_TRUE(number) << p;
    EXPECT_TRUE(date) << p;
  }
  // Every line is printed once, within the body.
  int printed = 0;
  for (const auto& t : device.texts)
    if (t.text.startsWith("! line")) {
      ++printed;
      // One pixel of slack on each side allows for rounding at the edges of the body.
      EXPECT_GE(t.at.y(), 25 * mm - 1);
      EXPECT_LE(t.at.y(), 1123 - 25 * mm + 1);
    }
  EXPECT_EQ(printed, 150);
  // A page range prints those pages only.
  TextRecorder second;
  QPainter p2(&second);
  // The range is inclusive: 2 to 2 prints page 2 only, and that page still shows the total of the
  // whole job.
  job.fromPage = job.toPage = 2;
  EXPECT_EQ(paintScriptPages(second, p2, text, job, [] { return true; }), 1);
  p2.end();
  bool pageTwo = false;
  for (const auto& t : second.texts) pageTwo |= t.text == QString("Page 2 of %1").arg(pages);
  EXPECT_TRUE(pageTwo);
}

TEST(ScriptPrint, ThePageWritesAPdf) {
  Fixture f;
  f.setScript("DEFINE INTEGER n\nON START n = n + 1");
  const QString pdf = QString::fromStdString(f.dir + "script.pdf");
  // printScript paints into the printer and returns the number of pages; this short script fills
  // one.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  EXPECT_EQ(f.page->printScript(printer, false), 1);
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // Page objects are counted by "/Type /Page" followed by a line end, which leaves out the "/Type
  // /Pages" tree node.
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r"), 1);
  // The text check runs only where pdftotext is installed; elsewhere only the page count is
  // checked.
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  if (!pdftotext.isEmpty()) {
    QProcess proc;
    proc.start(pdftotext, {pdf, "-"});
    ASSERT_TRUE(proc.waitForFinished(60000));
    // A font may set "fi" as one ligature glyph: compatibility forms are compared as letters.
    const QString out =
        QString::fromUtf8(proc.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // The title joins the document name with the file name from the fixture's setDocumentFile
    // hook.
    EXPECT_TRUE(out.contains("sim - file: " + QString::fromStdString(f.dir) + "farm.vds")) << out;
    EXPECT_TRUE(out.contains("Page 1 of 1")) << out;
    EXPECT_TRUE(out.contains("DEFINE INTEGER n")) << out;
  }
}

TEST(ScriptPrint, TheDialogChoosesTheSelectionOrThePages) {
  Fixture f;
  QStringList lines;
  for (int i = 1; i <= 150; ++i) lines << QString("! line %1").arg(i);
  f.setScript(lines.join('\n'));
  // Returns -1 when the file was not written, which never equals an expected page count.
  const auto pagesOf = [](const QString& file) {
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly)) return -1;
    const QByteArray bytes = pdf.readAll();
    return static_cast<int>(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r"));
  };
  struct Case {
    const char* name;
    bool selection;
    int from, to;
    int pages;
  } cases[] = {{"all", false, 0, 0, 3}, {"second", false, 2, 2, 1}, {"selected", true, 0, 0, 1}};
  for (const Case& c : cases) {
    const QString file = QString::fromStdString(f.dir) + c.name + ".pdf";
    // Stands in for the print dialog. It sets up the printer and the selection flag, then returns
    // true to print.
    f.page->setPrintDialog([&](QPrinter& printer, bool& selectionOnly) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(file);
      printer.setFromTo(c.from, c.to);
      selectionOnly = c.selection;
      return true;
    });
    f.caret(10, 0);
    QTextCursor sel = f.page->managerEdit()->textCursor();
    sel.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 3);
    f.page->managerEdit()->setTextCursor(sel);
    f.page->printManagerScript();
    EXPECT_EQ(pagesOf(file), c.pages) << c.name;
  }
  // A cancelled dialog prints nothing.
  const QString none = QString::fromStdString(f.dir) + "none.pdf";
  // The hook names a file but returns false, so printing stops before anything is written.
  f.page->setPrintDialog([&](QPrinter& printer, bool&) {
    printer.setOutputFileName(none);
    return false;
  });
  f.page->printManagerScript();
  EXPECT_FALSE(QFile::exists(none));
}

TEST(ScriptFind, FindAndReplace) {
  Fixture f;
  using O = TSimScriptPage::TFindOptions;
  // "Set x = 1" is 9 characters plus the line break, so a case-sensitive "set" from 0 skips "Set"
  // and matches at 10.
  f.setScript("Set x = 1\nset xx = x\n");
  f.caret(0, 0);
  O find;
  find.text = "set";
  find.matchCase = true;
  ASSERT_TRUE(f.page->findAndReplace(find));
  EXPECT_EQ(f.page->managerEdit()->textCursor().selectionStart(), 10);
  // Nothing more downwards: a beep and a box.
  EXPECT_FALSE(f.page->findAndReplace(find));
  EXPECT_EQ(f.beeps, 1);
  ASSERT_EQ(f.shown.size(), 1u);
  EXPECT_EQ(f.shown[0].kind, "info");
  EXPECT_EQ(f.shown[0].text, "set not found");
  // Backwards, ignoring case, finds the first line.
  find.matchCase = false;
  find.backwards = true;
  ASSERT_TRUE(f.page->findAndReplace(find));
  EXPECT_EQ(f.page->managerEdit()->textCursor().selectionStart(), 0);

  // Whole words only: the two lone "x" become "y" while "xx" is left alone, and count reports 2.
  O all;
  all.text = "x";
  all.replacement = "y";
  all.wholeWord = true;
  all.replace = O::All;
  int count = 0;
  ASSERT_TRUE(f.page->findAndReplace(all, &count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(f.script(), "Set y = 1\nset xx = y\n");

  // The first call only selects the first match. The second finds the selection equal to the
  // search text, replaces it, and searches on.
  O one;
  one.text = "xx";
  one.replacement = "z";
  one.replace = O::One;
  f.caret(0, 0);
  ASSERT_TRUE(f.page->findAndReplace(one));  // selects the first match
  EXPECT_EQ(f.script(), "Set y = 1\nset xx = y\n");
  f.page->findAndReplace(one);  // replaces it
  EXPECT_EQ(f.script(), "Set y = 1\nset z = y\n");
  // Find again collapses the selection and searches on.
  f.setScript("a a a");
  f.caret(0, 0);
  O a;
  a.text = "a";
  f.page->findAndReplace(a);
  f.page->Findagain1Click();
  EXPECT_EQ(f.page->managerEdit()->textCursor().selectionStart(), 2);
}

// The search of the rules finds what the editor's own document search finds, on every caret
// of small texts made of letters of both cases, blanks, no-break spaces, dashes and lines.
TEST(ScriptFind, TheRulesSearchAsTheEditorDoes) {
  // Letters of both cases, a blank, a dash, a no-break space, accented letters in both cases and a
  // line break. They hit the edges of case folding and whole-word matching.
  const QString letters = QString::fromUtf16(u"aAb -\u00A0\u00E9\u00C9\n");
  const QStringList needles = {"a", "ab", "-", "a b", "\u00E9", "b a", "A-"};
  unsigned seed = 7;
  // A fixed linear congruential generator, so every run draws the same texts; only its upper bits
  // are used.
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  QTextDocument doc;
  int compared = 0;
  for (int round = 0; round < 120; ++round) {
    QString text;
    // n counts down from next() % 12 to 0, so each text has 1 to 12 characters.
    for (int n = next() % 12; n >= 0; --n) text += letters[next() % letters.size()];
    doc.setPlainText(text);
    std::u16string blocks;
    // The text the rules search sees is the block texts joined by "\n", not the document's own
    // paragraph separators.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
      blocks += (b == doc.begin() ? u"" : u"\n") + b.text().toStdU16String();
    for (const QString& what : needles)
      for (int flags = 0; flags < 8; ++flags)
        for (int from = 0; from < doc.characterCount(); ++from) {
          // The three low bits of flags choose case sensitivity, whole words and direction: eight
          // combinations.
          QTextDocument::FindFlags f;
          if (flags & 1) f |= QTextDocument::FindCaseSensitively;
          if (flags & 2) f |= QTextDocument::FindWholeWords;
          if (flags & 4) f |= QTextDocument::FindBackward;
          QTextCursor caret(&doc);
          caret.setPosition(from);
          const QTextCursor found = doc.find(what, caret, f);
          // The match is a [start, end) pair in document positions, compared with the selection of
          // the cursor the document returns.
          const auto rule = findInScript(blocks, what.toStdU16String(), from, flags & 1, flags & 2,
                                         flags & 4, editorChars());
          // An ASSERT, so the first disagreement stops the test with the text, needle, flags and
          // caret in the message.
          ASSERT_EQ(rule.has_value(), !found.isNull())
              << text << what << " " << flags << " @" << from;
          if (rule) {
            EXPECT_EQ(rule->first, found.selectionStart()) << text << what << " @" << from;
            EXPECT_EQ(rule->second, found.selectionEnd()) << text << what << " @" << from;
          }
          ++compared;
        }
  }
  // Makes sure the loops actually ran over many cases.
  EXPECT_GT(compared, 1000);
}

// Find and replace as the editor's own document does them, to compare the page with.
bool documentFindAndReplace(QPlainTextEdit& edit, const TScriptFindOptions& o, int& count) {
  QTextDocument::FindFlags flags;
  if (o.matchCase) flags |= QTextDocument::FindCaseSensitively;
  if (o.wholeWord) flags |= QTextDocument::FindWholeWords;
  // Replacing all always runs forward from the top, so the backwards option is dropped for it.
  if (o.backwards && o.replace != TScriptFindOptions::All) flags |= QTextDocument::FindBackward;
  QTextDocument* doc = edit.document();
  count = 0;
  if (o.replace == TScriptFindOptions::All) {
    // Each search starts where the inserted replacement ends, so a replacement containing the
    // search text is not matched again: "a" to "aa" in "a a" gives "aa aa" with a count of 2.
    for (QTextCursor at = doc->find(o.text, 0, flags); !at.isNull();
         at = doc->find(o.text, at, flags)) {
      at.insertText(o.replacement);
      ++count;
    }
    return count > 0;
  }
  QTextCursor cursor = edit.textCursor();
  const Qt::CaseSensitivity cs = o.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // Only a selection whose whole text equals the search text is replaced. A partial or longer
  // selection is left as it is and only searched past.
  if (o.replace == TScriptFindOptions::One && cursor.hasSelection() &&
      editorText(cursor.selectedText()).compare(o.text, cs) == 0) {
    cursor.insertText(o.replacement);
    edit.setTextCursor(cursor);
    count = 1;
  }
  // The search starts at the caret after any replacement, so one call both replaces and moves on
  // to the next match.
  const QTextCursor found = doc->find(o.text, edit.textCursor(), flags);
  if (!found.isNull()) edit.setTextCursor(found);
  return !found.isNull() || count > 0;
}

TEST(ScriptFind, ReplacingAsTheEditorsDocumentDoes) {
  Fixture f;
  QPlainTextEdit other;
  const QString letters = QString::fromUtf16(u"aAb -\u00A0\n");
  const QStringList needles = {"a", "ab", "A-", "b a"};
  unsigned seed = 11;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  int replaced = 0;
  for (int round = 0; round < 300; ++round) {
    QString text;
    for (int n = next() % 14; n >= 0; --n) text += letters[next() % letters.size()];
    TScriptFindOptions o;
    o.text = needles[next() % needles.size()];
    // The replacements cover deletion, one that contains the needle's letters, and one with a line
    // break, to test where the caret ends up after an insert.
    o.replacement = QStringList{"", "x", "aa", "b\nA"}[next() % 4];
    o.matchCase = next() % 2;
    o.wholeWord = next() % 2;
    o.backwards = next() % 2;
    // Maps 0 to 2 onto the replace options.
    o.replace = static_cast<decltype(o.replace)>(next() % 3);
    f.setScript(text);
    other.setPlainText(text);
    // a and b each run from 0 to the text length, so the selection may be empty or reversed. Both
    // editors get the same one, so the page and the reference start alike.
    const int a = next() % (text.size() + 1), b = next() % (text.size() + 1);
    for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(f.page->managerEdit()), &other}) {
      QTextCursor c(edit->document());
      c.setPosition(a);
      c.setPosition(b, QTextCursor::KeepAnchor);
      edit->setTextCursor(c);
    }
    int pageCount = -1, documentCount = -1;
    const bool pageFound = f.page->findAndReplace(o, &pageCount);
    const bool documentFound = documentFindAndReplace(other, o, documentCount);
    const QString name = text + " / " + o.text + " -> " + o.replacement;
    EXPECT_EQ(pageFound, documentFound) << name;
    EXPECT_EQ(pageCount, documentCount) << name;
    EXPECT_EQ(f.script(), other.toPlainText()) << name;
    EXPECT_EQ(f.page->managerEdit()->textCursor().selectionStart(),
              other.textCursor().selectionStart())
        << name;
    EXPECT_EQ(f.page->managerEdit()->textCursor().selectionEnd(), other.textCursor().selectionEnd())
        << name;
    replaced += documentCount;
  }
  // Makes sure enough cases actually replaced something.
  EXPECT_GT(replaced, 20);
}

TEST(ScriptPage, StoresTheScriptAndTheLogSwitches) {
  Fixture f;
  f.setScript("! one\n! two");
  f.page->cbxLogManager()->setChecked(true);
  // Calling the click handler after checking the box fills the log path with the working folder
  // plus "Manager.log" and enables the field.
  f.page->cbxLogManagerClick();
  EXPECT_EQ(f.page->edManagerLog()->text(),
            QString::fromStdString(f.session.WorkingPath()) + "Manager.log");
  EXPECT_TRUE(f.page->edManagerLog()->isEnabled());
  f.page->cbxLogSetEvents()->setChecked(true);
  // Writes the script lines as rules and the log switches as init values of the manager.
  f.page->storeToDocument();
  std::vector<std::string> rules;
  f.doc.getRules(f.manager, rules);
  EXPECT_EQ(rules, (std::vector<std::string>{"! one", "! two"}));
  EXPECT_TRUE(f.manager->getInitBoolByName("log_set"));
  EXPECT_FALSE(f.manager->getInitStringByName("logfile").empty());
  // Leaving the component stores the script; loading it again shows what it holds.
  f.page->showComponent(f.pasture);
  EXPECT_EQ(f.page->component(), nullptr);
  f.setScript("not stored anywhere");
  f.page->showComponent(f.manager);
  EXPECT_EQ(f.script(), "! one\n! two");
  EXPECT_TRUE(f.page->cbxLogManager()->isChecked());
  // Unchecking clears the log path and disables the field.
  f.page->cbxLogManager()->setChecked(false);
  f.page->cbxLogManagerClick();
  EXPECT_TRUE(f.page->edManagerLog()->text().isEmpty());
  EXPECT_FALSE(f.page->edManagerLog()->isEnabled());

  // The popup: a keyword under the caret offers its help instead of the constructs.
  f.setScript("on start");
  f.caret(0, 1);
  f.page->preparePopup();
  QAction* help = f.page->popupMenu()->actions().front();
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->text(), "Help for on");
  f.caret(0, 3);
  f.page->preparePopup();
  EXPECT_FALSE(help->isVisible());
}

TEST(ScriptPage, AConstructReplacesTheSelection) {
  Fixture f;
  QString asked;
  // The hook gets the keyword and the document's start date and returns the text to insert. An
  // empty string means the dialog was cancelled.
  f.page->setConstructDialog([&](const QStringList&, const QString& keyword, TPackedDate start) {
    asked = keyword;
    EXPECT_EQ(start, packDate(1, 7, 2000));
    return QString("if (x > 0) then\r\n\tsow\r\nend if");
  });
  // The selection from 2 to 6 covers "PICK", which the construct replaces.
  f.setScript("a PICK b");
  QTextCursor c = f.page->managerEdit()->textCursor();
  c.setPosition(2);
  c.setPosition(6, QTextCursor::KeepAnchor);
  f.page->managerEdit()->setTextCursor(c);
  f.page->insertConstruct("IF");
  EXPECT_EQ(asked, "IF");
  // The returned "\r\n" breaks become "\n", and its tab becomes two blanks, as the Tab key gives.
  EXPECT_EQ(f.script(), "a if (x > 0) then\n  sow\nend if b");
  std::vector<std::string> rules;
  f.doc.getRules(f.manager, rules);
  // Inserting also stores the script: three lines give three rules.
  EXPECT_EQ(rules.size(), 3u);
  // Cancelled: nothing changes.
  f.page->setConstructDialog(
      [](const QStringList&, const QString&, TPackedDate) { return QString(); });
  f.page->insertConstruct("ON");
  EXPECT_EQ(f.script(), "a if (x > 0) then\n  sow\nend if b");
}

TEST(ScriptPage, TheWindowKeepsTheUserOnAScriptThatDoesNotParse) {
  setMessageSink([](TMessageKind, const std::string&) {});
  const std::string dir = makePrivateTempSubfolder("scriptform");
  // The window loads components from the library folder. It is set here and cleared at the end so
  // later tests see none.
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  {
    TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, dir + "registry.xml"};
    TNVSession session{"verdane.ini", dir + "work"};
    TSimForm form(registry, session);
    // The form lives on the stack, so it must not delete itself when it closes.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.startDateBox()->setDate(QDate(2000, 7, 1));
    ASSERT_NE(form.simulation().installManager(VDN_BIN_DIR), nullptr);
    form.rebuildTree();
    const auto found =
        form.modelTree()->findItems("Manager", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    form.selectNode(found.front());
    // Selecting the Manager node shows the script page and makes the Variables tab visible.
    ASSERT_TRUE(form.isManagerScriptshowing());
    EXPECT_TRUE(form.leftTabs()->isTabVisible(1));
    auto* page = qobject_cast<TSimScriptPage*>(form.page("managerTab"));
    ASSERT_NE(page, nullptr);
    std::vector<Shown> shown;
    page->setMessageBox([&](const QString& k, const QString& t) { shown.push_back({k, t}); });
    page->managerEdit()->setPlainText("ON START sow\n}");
    // Editing marks the tab title with " *".
    EXPECT_EQ(form.rightTabs()->tabText(form.rightTabs()->indexOf(page)), "Manager Script *");
    // While the script does not parse, switching the right tabs does not leave the script page. A
    // switch of the left tabs is then refused with the two error boxes.
    form.rightTabs()->setCurrentWidget(form.page("notesTab"));
    EXPECT_TRUE(form.isManagerScriptshowing());
    form.leftTabs()->setCurrentIndex(1);
    EXPECT_EQ(form.leftTabs()->currentIndex(), 0);
    EXPECT_EQ(shown.size(), 2u);
    // Once the script parses, leaving the page hides it along with the Variables tab.
    page->managerEdit()->setPlainText("DEFINE INTEGER n");
    form.rightTabs()->setCurrentWidget(form.page("notesTab"));
    EXPECT_FALSE(form.isManagerScriptshowing());
    EXPECT_FALSE(form.leftTabs()->isTabVisible(1));
    // The window's document holds the script once it asks its pages for their edits.
    form.simulationHash();
    std::vector<std::string> rules;
    form.simulation().getRules(page->component(), rules);
    EXPECT_EQ(rules, (std::vector<std::string>{"DEFINE INTEGER n"}));
    // Saving clears the changed mark of the tab.
    form.setSaveChooser(
        [&](const QString&, const QString&) { return QString::fromStdString(dir + "script.vds"); });
    ASSERT_EQ(form.SaveXML(), 1);
    EXPECT_EQ(form.rightTabs()->tabText(form.rightTabs()->indexOf(page)), "Manager Script");
  }
  TDXLComponent::setLibraryFolder("");
  setMessageSink(nullptr);
}

}  // namespace
}  // namespace vdn

// The document file: the writer's text (formatted and not), reading it back, the logging block,
// dates, notes, and what a bad file gives.
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"

#include "core/stddate.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <regex>

namespace vdn {
namespace {

struct MessageCatcher {
  std::vector<std::string> lines;
  MessageCatcher() {
    setMessageSink([this](TMessageKind, const std::string& text) { lines.push_back(text); });
  }
  ~MessageCatcher() { setMessageSink(nullptr); }
};

const char* const INIT = "<initdata><![CDATA[<initsection/>]]></initdata>";

TDXLComponent* addPlain(TCWSimulation& sim, const std::string& name, const std::string& exe,
                        const std::string& version, const std::string& cls,
                        const std::string& context = "") {
  auto c = std::make_unique<TDXLComponent>(nullptr, context);
  c->setName(name);
  c->setExecutable(exe);
  c->setVersion(version);
  c->setCompClass(cls);
  c->setInitText(INIT);
  TDXLComponent* raw = c.get();
  sim.addComp(std::move(c));
  return raw;
}

// The fixture: notes that need escaping, two components of one class in different case, a
// context file, two factors, a report plan and logging settings.
void buildFixture(TCWSimulation& sim) {
  // The name holds an ampersand, which the expected texts show written as &amp; inside the
  // cwsimulation name attribute.
  sim.setName("Golden & Co");
  // Each addPlain call appends to the simulation, and the expected texts list the components in
  // this order: clock, out1, out2.
  TDXLComponent* clock = addPlain(sim, "clock", "Horolan.dll", "1.0", "time server");
  TDXLComponent* out1 = addPlain(sim, "out1", "output.dll", "2.1", "output", "/data/out.ctx");
  // Same library and version as out1, with the class in upper case. The expected binaries block
  // still has only one output.dll module, carrying out1's lower-case class and its context file,
  // so modules are written once per library from the first component that uses it.
  addPlain(sim, "out2", "output.dll", "2.1", "OUTPUT");
  // CRLF separates the lines, and each becomes one <line> element. "<" and "&" are escaped, while
  // the existing "&amp;" is written unchanged rather than as "&amp;amp;". U+00BA and U+20AC come
  // out as the numeric references &#186; and &#8364;.
  sim.setNotes("a < b\r\nsalt & pepper\r\nkept &amp; as is\r\n20\u00BA and 5 \u20AC");
  // Factors are written in the order they are added, so alt1 (replacing out1) comes before fast
  // (replacing clock) in the scenarios block, whatever the component order is.
  sim.addFactorValue(out1, "out1", nullptr, false)->setName("alt1");
  sim.addFactorValue(clock, "clock", nullptr, false)->setName("fast");
  sim.setDefaultReport("Simulation results");
  // The plan's XML is copied unindented between the default report line and the closing report
  // tag.
  sim.addReport()->XML = "<node name=\"R1\" type=\"report\"/>";
  // In the expected session block this gives trace on="True", names True, connect, times and
  // msgdetail False, start 0.25 and end 0.75.
  sim.configTracing("/tmp/t.log", true, true, false, false, false, 0.25, 0.75);
  sim.configLog("/tmp/e.log", true);
}

// Puts a carriage return before every newline, so "a\nb" becomes "a\r\nb". The expected texts can
// then be written with plain "\n" and still match the writer's CRLF line ends. An existing "\r\n"
// would become "\r\r\n", so the input must use "\n" only.
std::string crlf(const std::string& lines) {
  std::string out;
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Builds one expected component element. The open and close tags are indented by indent and the
// executable line by indent + 2, while INIT always starts at column 0. With indent 2 this gives "
// <component…>", "    <executable…/>", the init text, then "  </component>".
std::string component(const std::string& tag, const std::string& exe, const std::string& version,
                      int indent) {
  const std::string i(static_cast<std::size_t>(indent), ' ');
  return i + tag + "\n" + i + "  <executable name=\"" + exe + "\" version=\"" + version + "\"/>\n" +
         INIT + "\n" + i + "</component>\n";
}

// The expected formatted text, with STAMP where the save time goes. Top-level components are
// separated by blank lines. The scenarios and report blocks start at column 0, while the session
// block is indented two spaces. The last line has no CRLF after it.
const std::string FORMATTED = crlf(
    "<?xml version=\"1.0\"?>\n"
    "<cwsimulation name=\"Golden &amp; Co\">\n"
    "  <cwsversion>1.0</cwsversion>\n"
    "  <lastsaved>STAMP</lastsaved>\n" +
    component("<component name=\"clock\" active=\"T\" class=\"time server\">", "Horolan.dll", "1.0",
              2) +
    "\n" +
    component("<component name=\"out1\" active=\"T\" class=\"output\">", "output.dll", "2.1", 2) +
    "\n" +
    component("<component name=\"out2\" active=\"T\" class=\"OUTPUT\">", "output.dll", "2.1", 2) +
    "\n" +
    "  <notes>\n"
    "    <line>a &lt; b</line>\n"
    "    <line>salt &amp; pepper</line>\n"
    "    <line>kept &amp; as is</line>\n"
    "    <line>20&#186; and 5 &#8364;</line>\n"
    "  </notes>\n"
    "  <binaries>\n"
    "    <module>\n"
    "      <file>Horolan.dll</file>\n"
    "      <version>1.0</version>\n"
    "      <class>time server</class>\n"
    "      <author></author>\n"
    "    </module>\n"
    "    <module>\n"
    "      <file>output.dll</file>\n"
    "      <version>2.1</version>\n"
    "      <class>output</class>\n"
    "      <author></author>\n"
    "      <contextfile>/data/out.ctx</contextfile>\n"
    "    </module>\n"
    "  </binaries>\n"
    "\n"
    "<scenarios>\n" +
    component("<component name=\"alt1\" replaces=\"out1\" active=\"T\" class=\"output\">",
              "output.dll", "2.1", 2) +
    component("<component name=\"fast\" replaces=\"clock\" active=\"T\" class=\"time server\">",
              "Horolan.dll", "1.0", 2) +
    "</scenarios>\n"
    "\n"
    "<report>\n"
    "  <defaultreport>Simulation results</defaultreport>\n"
    "<node name=\"R1\" type=\"report\"/>\n"
    "</report>\n"
    "\n"
    "  <session>\n"
    "    <trace on=\"True\">\n"
    "      <file>/tmp/t.log</file>\n"
    "      <start>0.25</start>\n"
    "      <end>0.75</end>\n"
    "      <names>True</names>\n"
    "      <connect>False</connect>\n"
    "      <times>False</times>\n"
    "      <msgdetail>False</msgdetail>\n"
    "    </trace>\n"
    "    <errors on=\"True\">\n"
    "      <file>/tmp/e.log</file>\n"
    "    </errors>\n"
    "  </session>\n"
    "</cwsimulation>");

// The outer lines run together; component elements, scenarios and plans keep their breaks.
const std::string UNFORMATTED =
    "<?xml version=\"1.0\"?><cwsimulation name=\"Golden &amp; Co\"><cwsversion>1.0</cwsversion>"
    "<lastsaved>STAMP</lastsaved>" +
    crlf(component("<component name=\"clock\" active=\"T\" class=\"time server\">", "Horolan.dll",
                   "1.0", 0) +
         "\n" +
         component("<component name=\"out1\" active=\"T\" class=\"output\">", "output.dll", "2.1",
                   0) +
         "\n" +
         component("<component name=\"out2\" active=\"T\" class=\"OUTPUT\">", "output.dll", "2.1",
                   0) +
         "\n") +
    "<notes><line>a &lt; b</line><line>salt &amp; pepper</line><line>kept &amp; as is</line>"
    "<line>20&#186; and 5 &#8364;</line></notes>"
    "<binaries><module><file>Horolan.dll</file><version>1.0</version><class>time "
    "server</class><author></author>"
    "</module><module><file>output.dll</file><version>2.1</version><class>output</class><author></"
    "author>"
    "<contextfile>/data/out.ctx</contextfile></module></binaries>" +
    crlf(
        "<scenarios>\n" +
        component("<component name=\"alt1\" replaces=\"out1\" active=\"T\" class=\"output\">",
                  "output.dll", "2.1", 2) +
        component("<component name=\"fast\" replaces=\"clock\" active=\"T\" class=\"time server\">",
                  "Horolan.dll", "1.0", 2)) +
    "</scenarios><report><defaultreport>Simulation results</defaultreport><node name=\"R1\" "
    "type=\"report\"/>\r\n"
    "</report><session><trace on=\"True\"><file>/tmp/t.log</file><start>0.25</start><end>0.75</end>"
    "<names>True</names><connect>False</connect><times>False</times><msgdetail>False</msgdetail></"
    "trace>"
    "<errors on=\"True\"><file>/tmp/e.log</file></errors></session></cwsimulation>";

// Replaces whatever lies between the lastsaved tags with STAMP, so the time-dependent save stamp
// cannot break an equality check. A text with no lastsaved element comes back unchanged.
std::string withoutStamp(const std::string& text) {
  return std::regex_replace(text, std::regex("<lastsaved>[^<]*</lastsaved>"),
                            "<lastsaved>STAMP</lastsaved>");
}

TEST(SimdocFile, FormattedAndUnformattedText) {
  TCWSimulation sim;
  buildFixture(sim);
  // The formatted text is kept so that its stamp can be checked against the fixed pattern below.
  const std::string formatted = sim.simulationToXML(true);
  EXPECT_EQ(withoutStamp(formatted), FORMATTED);
  EXPECT_EQ(withoutStamp(sim.simulationToXML(false)), UNFORMATTED);
  // The stamp is the save time, in the fixed form.
  std::smatch m;
  // The stamp must be four digits and two two-digit fields joined by "/", then a space and three
  // two-digit fields joined by ":".
  ASSERT_TRUE(std::regex_search(
      formatted, m,
      std::regex("<lastsaved>(\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d)</lastsaved>")));
  // Nothing in this test sets LastSaved, so producing the text must itself store a save time on
  // the document.
  EXPECT_GT(sim.LastSaved(), 40000.0);
}

// A comma-decimal C++ locale: nothing the document writes or reads may follow it.
struct CommaDecimal : std::numpunct<char> {
  // With this facet, any stream that follows the global locale would print 0.25 as "0,25". The
  // expected text keeps "0.25" in both passes.
  char do_decimal_point() const override { return ','; }
};

TEST(SimdocFile, WriteReadWriteGivesTheSameText) {
  for (bool comma : {false, true}) {
    // A default-constructed locale is a copy of the current global one; it is restored at the end
    // of each pass.
    std::locale old;
    if (comma) {
      // The facet is created with the default reference count of 0, so the locale deletes it when
      // the last copy goes away.
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
      // setlocale returns null when this locale is not installed. The result is ignored, so the
      // pass then runs with only the C++ locale changed.
      std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where there is one
    }
    TCWSimulation sim;
    buildFixture(sim);
    const std::string first = sim.simulationToXML(true);
    TCWSimulation back;
    // A read with no installed-library list; readFailed must stay false.
    back.createSimulation(first, false);
    EXPECT_FALSE(back.readFailed());
    const std::string second = back.simulationToXML(true);
    // A read without the libraries knows no context file; the rest is the same text.
    EXPECT_EQ(withoutStamp(second),
              std::regex_replace(FORMATTED,
                                 std::regex("      <contextfile>[^<]*</contextfile>\r\n"), ""));
    // A third generation must equal the second, which shows that reading and writing are stable
    // under either locale.
    TCWSimulation again;
    again.createSimulation(second, false);
    EXPECT_EQ(withoutStamp(again.simulationToXML(true)), withoutStamp(second))
        << (comma ? "comma" : "point");
    // The notes come back unescaped, including the line written as "&amp;", which now reads as a
    // plain "&".
    EXPECT_EQ(again.getNotes(), (std::vector<std::string>{"a < b", "salt & pepper", "kept & as is",
                                                          "20\u00BA and 5 \u20AC"}));
    EXPECT_EQ(again.getFactorValueCount(), 2);
    EXPECT_EQ(again.DefaultReport(), "Simulation results");
    // The start value must survive as exactly 0.25 even while the comma locale is global.
    EXPECT_DOUBLE_EQ(again.TraceStart(), 0.25);
    EXPECT_TRUE(again.TraceCompNames());
    EXPECT_FALSE(again.TraceMsgDetails());
    ASSERT_EQ(again.reportCount(), 1);
    // The plan's name comes from the name attribute of its node, "R1".
    EXPECT_EQ(again.getReport(0)->Name, "R1");
    // Both locales are reset so that the next pass, and later tests, start from the point-decimal
    // state.
    std::locale::global(old);
    std::setlocale(LC_NUMERIC, "C");
  }
}

TEST(SimdocFile, NoFactorsWritesAnEmptyScenariosBlock) {
  TCWSimulation sim;
  sim.setName("n");
  // With nothing to list, the block is just the two tags joined by CRLF, with no line end after
  // the closing tag.
  EXPECT_EQ(sim.saveFactors(), "<scenarios>\r\n</scenarios>");
}

TEST(SimdocFile, NamesThatNeedEscapingAreEscaped) {
  TCWSimulation sim;
  // The quotes and angle brackets must become &quot;, &lt; and &gt; in the name attribute.
  sim.setName("A \"B\" <C>");
  TDXLComponent* c = addPlain(sim, "x&y", "lib<1>.dll", "1", "k\"l");
  // The factor keeps the replaced component's name "x&y", so both the name and replaces attributes
  // need escaping.
  TVDComponent* v = sim.addFactorValue(c, "x&y", nullptr, false);
  const std::string text = sim.simulationToXML(true);
  EXPECT_NE(text.find("<cwsimulation name=\"A &quot;B&quot; &lt;C&gt;\">"), std::string::npos);
  EXPECT_NE(text.find("<file>lib&lt;1&gt;.dll</file>"), std::string::npos);
  EXPECT_NE(text.find("<class>k&quot;l</class>"), std::string::npos);
  EXPECT_EQ(v->writeOpenTag("component"),
            "<component name=\"x&amp;y\" replaces=\"x&amp;y\" active=\"T\" class=\"k&quot;l\">");
  // And it still reads as the same document.
  TCWSimulation back;
  // Reading the escaped text must decode every entity back to the original characters.
  back.createSimulation(text, false);
  EXPECT_EQ(back.Name(), "A \"B\" <C>");
  ASSERT_EQ(back.getFactorValueCount(), 1);
  // replaces holds the unescaped name, not its escaped form.
  EXPECT_EQ(back.getFactorValue(0)->replaces, "x&y");
}

TEST(SimdocFile, MalformedXmlGivesTheMessageAndAnEmptyDocument) {
  MessageCatcher messages;
  TCWSimulation sim;
  TModelList none;
  // The text stops inside a component tag. The list overload reports the failure through its
  // return value instead of throwing.
  EXPECT_FALSE(sim.createSimulation("<cwsimulation name=\"x\"><component", &none, ""));
  EXPECT_TRUE(sim.readFailed());
  // No partly read component is kept after the failure.
  EXPECT_EQ(sim.compCount(), 0);
  // Progress still ends at 100 after a failed read, so a progress display that follows it reaches
  // the end.
  EXPECT_EQ(sim.CreationProgress(), 100);
  ASSERT_EQ(messages.lines.size(), 1u);
  // Exactly one message, with its two sentences joined by a lone carriage return.
  EXPECT_EQ(messages.lines[0],
            "The simulation file appears to be corrupt.\rIt does not contain well-formed XML.");
}

// Each case puts one bad value into the session block. The read must throw invalid_argument, and
// the message must contain the offending text; an empty attribute is shown as ''. Values that are
// not booleans ("maybe", "yes") and a number with trailing characters ("0.5x") are all refused.
TEST(SimdocFile, BadLoggingValuesFailTheRead) {
  struct Case {
    const char* session;
    const char* what;
  } cases[] = {
      {"<trace on=\"maybe\"/>", "maybe"},
      {"<trace on=\"True\"><names>yes</names></trace>", "yes"},
      {"<trace><start>0.5x</start></trace>", "0.5x"},
      {"<errors on=\"\"/>", "''"},
  };
  for (const Case& c : cases) {
    TCWSimulation sim;
    const std::string doc =
        std::string("<cwsimulation name=\"x\"><session>") + c.session + "</session></cwsimulation>";
    try {
      sim.createSimulation(doc, false);
      // This line is reached only when createSimulation did not throw.
      ADD_FAILURE() << c.session;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
}

TEST(SimdocFile, LoggingDefaultsAndCommaNumbers) {
  TCWSimulation sim;
  // Non-default settings are set first so that the checks below show the read replacing them.
  sim.configTracing("/old", true, true, true, true, true, 1, 2);
  sim.configLog("/old.log", true);
  // No errors element: the error log goes off with no file; a comma number is read too.
  sim.createSimulation(
      "<cwsimulation name=\"x\"><session><trace "
      "on=\"1\"><start>0,5</start></trace></session></cwsimulation>",
      false);
  EXPECT_TRUE(sim.TraceLog());
  EXPECT_DOUBLE_EQ(sim.TraceStart(), 0.5);
  // The trace element has no file, so the earlier "/old" path is cleared.
  EXPECT_EQ(sim.TraceFilePath(), "");
  EXPECT_FALSE(sim.ErrorLog());
  EXPECT_EQ(sim.ErrorFilePath(), "");
  // No session at all switches everything off.
  TCWSimulation none;
  none.configLog("/old.log", true);
  // The error log was on before this read and must be off after it.
  none.createSimulation("<cwsimulation name=\"x\"/>", false);
  EXPECT_FALSE(none.ErrorLog());
}

// Only a well-formed stamp with a real calendar day is taken. A day past the end of its month,
// plain words and an empty text all leave LastSaved at 0.
TEST(SimdocFile, LastSavedStamps) {
  struct Case {
    const char* text;
    bool valid;
    int y, m, d;
  } cases[] = {
      {"2024/03/05 07:08:09", true, 2024, 3, 5},
      {"2024/02/30 07:08:09", false, 0, 0, 0},
      {"yesterday", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TCWSimulation sim;
    sim.createSimulation(std::string("<cwsimulation name=\"x\"><lastsaved>") + c.text +
                             "</lastsaved></cwsimulation>",
                         false);
    if (!c.valid) {
      EXPECT_EQ(sim.LastSaved(), 0.0) << c.text;
      continue;
    }
    // The day number of the date, plus the time as a fraction of a day: 7 h 8 min 9 s = 25689 s,
    // and 25689 / 86400 ≈ 0.297326.
    const double expected =
        packedToDateTime(packDate(c.d, c.m, c.y)) + (7 * 3600 + 8 * 60 + 9) / 86400.0;
    // 1e-6 of a day is about 0.086 s, so the seconds must match.
    EXPECT_NEAR(sim.LastSaved(), expected, 1e-6) << c.text;
  }
}

TEST(SimdocFile, BytesAsText) {
  // Valid UTF-8 is kept as it is, apart from the three leading bytes, which are dropped.
  EXPECT_EQ(documentTextFromBytes("\xEF\xBB\xBF<a>\xC2\xBA</a>"), "<a>\xC2\xBA</a>");
  // Not UTF-8: Windows-1252, where 0x80 is the euro sign.
  EXPECT_EQ(documentTextFromBytes("<a>\x80\xBA</a>"), "<a>\xE2\x82\xAC\xC2\xBA</a>");
}

TEST(SimdocFile, VersionIsTakenFromCwsversion) {
  TCWSimulation sim;
  // The sdmlversion element comes first, yet Version must come from cwsversion.
  sim.createSimulation(
      "<cwsimulation "
      "name=\"x\"><sdmlversion>0.9</sdmlversion><cwsversion>1.0</cwsversion></cwsimulation>",
      false);
  EXPECT_EQ(sim.Version(), "1.0");
  EXPECT_EQ(sim.Name(), "x");
}

}  // namespace
}  // namespace vdn

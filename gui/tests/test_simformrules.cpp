// The simulation window's decisions without a window: front tabs, file names, the document
// head, load messages, trace dates, the Errors tab, closing and the run buttons.
#include "gui/simformrules.h"

#include "core/protbind.h"
#include "gui/cwsim.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vdn {
namespace {

// Each node kind goes through tabsForNode and then frontTabFor, so a case fails if either mapping
// changes. The kind is printed as its integer value to show which row failed.
TEST(SimFormRules, TheFrontTabFollowsTheNode) {
  const struct {
    TSimNodeKind kind;
    const char* front;
  } cases[] = {
      {TSimNodeKind::Root, "analysisTab"},        {TSimNodeKind::Manager, "managerTab"},
      {TSimNodeKind::Output, "outputTab"},        {TSimNodeKind::RawInit, "initialiseTab"},
      {TSimNodeKind::Component, "initialiseTab"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(frontTabFor(tabsForNode(c.kind)), c.front) << static_cast<int>(c.kind);
  // Analysis wins over the others when several show.
  TSimTabs all;
  // With all four tabs shown, analysis is chosen. Clearing only analysis then yields the manager
  // tab, so manager outranks initialise and outputs.
  all.initialise = all.outputs = all.manager = all.analysis = true;
  EXPECT_STREQ(frontTabFor(all), "analysisTab");
  all.analysis = false;
  EXPECT_STREQ(frontTabFor(all), "managerTab");
}

// Each path is checked twice: pathWithoutSuffix cuts the suffix and hasSuffix tells whether there
// was one. Only a dot after the last slash counts, and only the last such dot:
// "/data/farm.2024.vds" loses ".vds" alone. A leading dot in the file name still counts, so
// "/data/.hidden" becomes "/data/".
TEST(SimFormRules, SuffixesOfPaths) {
  const struct {
    const char* path;
    const char* without;
    bool suffix;
  } cases[] = {
      {"/data/farm.vds", "/data/farm", true},
      {"/data/farm.2024.vds", "/data/farm.2024", true},
      {"/data/farm", "/data/farm", false},
      {"/data.old/farm", "/data.old/farm", false},  // the dot of a folder is no suffix
      {"/data/farm.", "/data/farm.", false},        // nothing after the dot
      {"farm.vds", "./farm", true},                 // a bare name lies in the current folder
      {"farm", "farm", false},
      {"/data/.hidden", "/data/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pathWithoutSuffix(c.path), c.without) << c.path;
    EXPECT_EQ(hasSuffix(c.path), c.suffix) << c.path;
  }
  // documentBaseName drops both the folder and the suffix. documentFileName adds ".vds" only to a
  // path with no suffix, so "/data/farm.sdml" is returned unchanged.
  EXPECT_EQ(documentBaseName("/data/farm.vds"), "farm");
  EXPECT_EQ(documentBaseName("farm.vds"), "farm");
  EXPECT_EQ(documentFileName("/data/farm"), "/data/farm.vds");
  EXPECT_EQ(documentFileName("/data/farm.sdml"), "/data/farm.sdml");
}

// nextFreeFileName appends a counter from 1 upwards to the base and asks exists about each
// candidate. With sim1 and sim2 taken it stops at sim3, so the taken sim4 is never reached. A
// different base or extension starts again at 1.
TEST(SimFormRules, TheNextFreeNameSkipsTakenOnes) {
  const std::set<std::string> taken = {"/w/sim1.vds", "/w/sim2.vds", "/w/sim4.vds"};
  const auto exists = [&](const std::string& n) { return taken.contains(n); };
  EXPECT_EQ(nextFreeFileName("/w/sim", "vds", exists), "/w/sim3.vds");
  EXPECT_EQ(nextFreeFileName("/w/other", "vds", exists), "/w/other1.vds");
  EXPECT_EQ(nextFreeFileName("/w/sim", "sdml", exists), "/w/sim1.sdml");
}

// An empty last folder, or one that is a single backslash, falls back to the working folder.
TEST(SimFormRules, WhereASaveStarts) {
  EXPECT_EQ(firstSaveFolder("/last", "/work"), "/last");
  EXPECT_EQ(firstSaveFolder("", "/work"), "/work");
  EXPECT_EQ(firstSaveFolder("\\", "/work"), "/work");
  // saveAsBase joins the working folder and the name with one slash, whether or not the folder
  // ends in one. An empty folder becomes ".". A known save file overrides the working folder:
  // "/docs/farm.vds" yields "/docs/farm_".
  const struct {
    const char *saveFile, *working, *name, *base;
  } cases[] = {
      {"", "/work", "farm", "/work/farm"},
      {"", "/work/", "farm", "/work/farm"},
      {"", "", "farm", "./farm"},
      {"/docs/farm.vds", "/work", "farm", "/docs/farm_"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(saveAsBase(c.saveFile, c.working, c.name), c.base) << c.saveFile << c.working;
  // The log name is built from the base and suffix only while none is set. A name already chosen
  // is kept.
  EXPECT_EQ(logNameOnSave("", "farm", "_trace.log"), "farm_trace.log");
  EXPECT_EQ(logNameOnSave("mine.log", "farm", "_trace.log"), "mine.log");
}

// looksLikeDocumentHead looks for the XML declaration near the start, after optional leading
// blanks. The search stops at a NUL, and a declaration starting at byte 40 lies past the window
// while one starting at byte 36 still fits.
TEST(SimFormRules, ADocumentHeadIsXml) {
  using namespace std::string_literals;
  const struct {
    std::string head;
    bool document;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<simulation>", true},
      {"  <?xml version=\"1.0\"?>", true},
      {"just text", false},
      {"", false},
      {"ab\0<?xml version=\"1.0\"?>"s, false},           // nothing after a NUL counts
      {std::string(40, ' ') + "<?xml version=", false},  // beyond the first 50 bytes
      {std::string(36, ' ') + "<?xml version=", true},
  };
  for (const auto& c : cases) EXPECT_EQ(looksLikeDocumentHead(c.head), c.document) << c.head;
}

// A parser message always wins. Without one, the text is "Cannot read" plus the path, unless the
// second flag is set, in which case it is empty.
TEST(SimFormRules, WhatALoadSays) {
  EXPECT_EQ(loadFailureText("bad XML", false, "/d/f.vds"), "bad XML");
  EXPECT_EQ(loadFailureText("bad XML", true, "/d/f.vds"), "bad XML");
  EXPECT_EQ(loadFailureText("", false, "/d/f.vds"), "Cannot read /d/f.vds");
  EXPECT_EQ(loadFailureText("", true, "/d/f.vds"), "");
}

// traceStartWithin returns the later of its two values and traceEndWithin the earlier, so a trace
// range is clamped into the period.
TEST(SimFormRules, TraceDatesStayInThePeriod) {
  EXPECT_EQ(traceStartWithin(100, 200), 200);
  EXPECT_EQ(traceStartWithin(300, 200), 300);
  EXPECT_EQ(traceEndWithin(300, 200), 200);
  EXPECT_EQ(traceEndWithin(100, 200), 100);
  // With the flag false the limit is 0. Otherwise the date plus half a day goes through
  // dateTimeToJulian.
  EXPECT_EQ(traceLimitForDocument(false, 36526), 0);
  EXPECT_EQ(traceLimitForDocument(true, 36526), dateTimeToJulian(36526.5));
  // The middle of 1 January 2000 as a Julian date.
  EXPECT_EQ(traceLimitForDocument(true, 36526), 2451545.0);
}

TEST(SimFormRules, TheErrorsTabPutsARuleBetweenNotesAndErrors) {
  // The separator is 51 '=' characters. It appears only when both lists are non-empty, and either
  // list alone is returned as it is.
  const std::string rule(51, '=');
  const struct {
    std::vector<std::string> notes, errors, lines;
  } cases[] = {
      {{}, {}, {}},
      {{"note"}, {}, {"note"}},
      {{}, {"error"}, {"error"}},
      {{"n1", "n2"}, {"e1", "e2"}, {"n1", "n2", rule, "e1", "e2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(errorsTabLines(c.notes, c.errors), c.lines);
}

// In every busy row only the first step flag is set. When the window is not busy, the third flag
// is set only if the document is neither modified nor matched by the run, and the second only if
// it is modified and not settled.
TEST(SimFormRules, WhatClosingDoes) {
  const struct {
    bool busy, settled, modified, runMatches;
    TSimCloseStep step;
  } cases[] = {
      {true, false, true, false, {true, false, false}},
      {true, true, false, false, {true, false, false}},
      {false, true, false, false, {false, false, true}},  // asked at exit, stale results go
      {false, true, true, false, {false, false, false}},
      {false, true, false, true, {false, false, false}},
      {false, false, true, false, {false, true, false}},  // the question first, nothing deleted
      {false, false, false, false, {false, false, true}},
      {false, false, false, true, {false, false, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(simCloseStep(c.busy, c.settled, c.modified, c.runMatches), c.step)
        << c.busy << c.settled << c.modified << c.runMatches;
  // The question breaks its line with '\r', not '\n'.
  EXPECT_EQ(saveChangesQuestion("farm"), "Do you want to save your changes to\rfarm?");
}

// During a run the answer is Cancel whatever the modified flag. An idle, unmodified document gets
// No. Only an idle, modified one gets nullopt, which means the question must be asked.
TEST(SimFormRules, TheSaveQuestionAndItsAnswers) {
  const struct {
    bool running, modified;
    std::optional<TSaveAnswer> answer;
  } known[] = {
      {true, true, TSaveAnswer::Cancel},  // a run keeps its document
      {true, false, TSaveAnswer::Cancel},
      {false, false, TSaveAnswer::No},    // nothing to save
      {false, true, std::nullopt},        // the question is put
  };
  for (const auto& c : known)
    EXPECT_EQ(closeAnswerWithoutAsking(c.running, c.modified), c.answer)
        << c.running << c.modified;
  // closeAnswerStep maps Cancel to the first flag, Yes to the second and No to neither.
  const struct {
    TSaveAnswer answer;
    TCloseAnswerStep step;
  } answers[] = {
      {TSaveAnswer::Cancel, {true, false}},
      {TSaveAnswer::Yes, {false, true}},
      {TSaveAnswer::No, {false, false}},
  };
  for (const auto& c : answers)
    EXPECT_EQ(closeAnswerStep(c.answer), c.step) << static_cast<int>(c.answer);
}

// A class is returned only from a complete text whose root is a component or a system and carries
// a class attribute. Any other root, plain text or a text cut short gives an empty string.
TEST(SimFormRules, TheClassOfAComponentText) {
  const struct {
    const char* text;
    const char* cls;
  } cases[] = {
      {"", ""},
      {"<component name=\"p\" class=\"Paddock\"><executable name=\"paddock.dll\"/></component>",
       "Paddock"},
      {"<system name=\"farm\" class=\"Farm\"></system>", "Farm"},
      {"<component name=\"p\"><executable name=\"paddock.dll\"/></component>", ""},
      {"<simulation name=\"s\" class=\"Paddock\"></simulation>", ""},  // not a component
      {"not a component at all", ""},
      {"<component name=\"p\" class=\"Paddock\">", ""},  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(componentClassOf(c.text), c.cls) << c.text;
}

// The boxes are compared as whole values, so any change to the layout must change these exact
// numbers. Only the analysis case sets analysisShown and fills the second box.
TEST(SimFormRules, RunButtonsWithAndWithoutFactorValues) {
  const TRunButtons plain = runButtons(false);
  EXPECT_EQ(plain.run, (TButtonBox{2, 2, 90, 41}));
  EXPECT_FALSE(plain.analysisShown);
  const TRunButtons analysis = runButtons(true);
  EXPECT_EQ(analysis.run, (TButtonBox{2, 0, 90, 23}));
  EXPECT_EQ(analysis.analysis, (TButtonBox{2, 24, 90, 23}));
  EXPECT_TRUE(analysis.analysisShown);
}

// The choices are always "Nothing" and "Simulation results", then report names in the order they
// were added. The index is the default report's position, matched case-sensitively. An empty or
// unknown name gives 0, so "monthly" and "Gone" both select "Nothing", while "Monthly" gives 3.
TEST(SimFormRules, WhatCanOpenAfterProcessing) {
  TCWSimulation doc;
  EXPECT_EQ(afterRunChoices(doc), (TAfterRunChoices{{"Nothing", "Simulation results"}, 0}));
  doc.addReport()->Name = "Yearly";
  doc.addReport()->Name = "Monthly";
  const std::vector<std::string> all = {"Nothing", "Simulation results", "Yearly", "Monthly"};
  const struct {
    const char* defaultReport;
    int current;
  } cases[] = {{"", 0},        {"Monthly", 3}, {"Yearly", 2}, {"Simulation results", 1},
               {"monthly", 0}, {"Gone", 0}};
  for (const auto& c : cases) {
    doc.setDefaultReport(c.defaultReport);
    EXPECT_EQ(afterRunChoices(doc), (TAfterRunChoices{all, c.current})) << c.defaultReport;
  }
}

// With the third argument true, plain simulation XML without a document head is read and its one
// component is kept. Plain text fails and leaves the document without components.
TEST(SimFormRules, ADocumentOrAScriptIsRead) {
  const std::string script = R"(<simulation name="plain">
  <component name="Paddock"><executable name="paddock.dll"/></component>
</simulation>)";
  const TModelList none;
  TCWSimulation fromScript;
  ASSERT_TRUE(readDocumentBytes(fromScript, script, true, none, "/d"));
  EXPECT_EQ(fromScript.Name(), "plain");
  EXPECT_EQ(fromScript.compCount(), 1);
  TCWSimulation notXml;
  EXPECT_FALSE(readDocumentBytes(notXml, "just text", false, none, "/d"));
  EXPECT_EQ(notXml.compCount(), 0);
}

}  // namespace
}  // namespace vdn

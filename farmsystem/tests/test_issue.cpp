// Issues and analyses: factors, the report list, upgrades of older issues, children that
// cannot be held, analysis files, and a library of folders, issues, reports and analyses.
#include <gtest/gtest.h>

#include "farmsystem/ganalysis.h"
#include "farmsystem/gissue.h"
#include "farmsystem/glibrary.h"
#include "farmsystem/greport.h"
#include "toy_objects.h"

#include <fstream>
#include <sstream>

namespace vdn {
namespace {

using test::ScratchDir;
// Fixture folder path from the VDN_TEST_DATA build definition.
const std::string DATA = VDN_TEST_DATA;

// Reads the whole file in binary mode, so the saved bytes reach libraryTextFromBytes unchanged.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Builds a stored issue node (code 25) with the given ver attribute and name init. Any extra init
// elements follow the name, ready for loadFromXML.
std::string issueNode(const std::string& ver, const std::string& inits) {
  return "<node text=\"Old\" type=\"25\" empty=\"False\" ver=\"" + ver +
         "\">"
         "<init name=\"name\" kind=\"string\"><val>Old</val></init>" +
         inits + "</node>";
}

// Builds one element of a factors array with name, descr, iter and type fields but no max_iter
// field, which the upgrade test relies on.
std::string factorElement(const std::string& name, int iter, const std::string& type) {
  return "<element><field name=\"name\" kind=\"string\"><val>" + name +
         "</val></field><field name=\"descr\" kind=\"string\"><val>d</val></field>"
         "<field name=\"iter\" kind=\"integer4\"><val>" +
         std::to_string(iter) + "</val></field><field name=\"type\" kind=\"string\"><val>" + type +
         "</val></field></element>";
}

// A fresh issue is not historical until setToDefault. Type -1 and iteration 0 mark an empty
// factor. The description still lists the empty factor, while asHTML(false) leaves factors out.
// generateKind gives 38 characters and a different string on each call.
TEST(Issue, NewIssueHasOneEmptyFactor) {
  TGIssue issue;
  EXPECT_EQ(issue.ItemCode(), 25);
  EXPECT_EQ(issue.ObjectType(), "issue");
  EXPECT_EQ(issue.GetValidClasses(), 0);
  EXPECT_EQ(issue.Kind(), "");
  EXPECT_FALSE(issue.Historical());
  issue.setToDefault();
  EXPECT_TRUE(issue.Historical());
  EXPECT_EQ(issue.factorCount(), 1);
  EXPECT_EQ(issue.factorType(1), -1);
  EXPECT_EQ(issue.factorName(1), "");
  EXPECT_EQ(issue.factorIter(1), 0);
  EXPECT_EQ(issue.description(), "\r\n     Factor 1:  - ");
  EXPECT_EQ(issue.asHTML(false).find("Factor"), std::string::npos);
  EXPECT_EQ(issue.ReportCount(), 0);
  std::string kind = TGIssue::generateKind();
  EXPECT_EQ(kind.size(), 38u);
  EXPECT_NE(kind, TGIssue::generateKind());
}

// Factors are numbered from 1. Index 0 and indices past the count give an empty name, type -1 and
// zero counts instead of failing, and factor(3) gives null. A non-numeric type such as "soil"
// reads back as -1. deleteFactor refuses out-of-range indices and shifts later factors down, so
// Soil becomes factor 1.
TEST(Issue, FactorAccessors) {
  TGIssue issue;
  issue.factor(1)->getFieldByName("name")->setValue("Rate");
  issue.factor(1)->getFieldByName("type")->setValue("18");
  issue.factor(1)->getFieldByName("iter")->setValue(3);
  issue.factor(1)->getFieldByName("max_iter")->setValue(5);
  EXPECT_EQ(issue.addFactor(), 2);
  // The new factor starts empty, not as a copy of the first.
  EXPECT_EQ(issue.factorName(2), "");
  EXPECT_EQ(issue.factorType(2), -1);
  EXPECT_EQ(issue.factorMaxIter(2), 0);
  issue.factor(2)->getFieldByName("name")->setValue("Soil");
  issue.factor(2)->getFieldByName("type")->setValue("soil");
  // The rows for 3 and 0 probe both sides outside the two existing factors.
  struct {
    int idx;
    const char* name;
    int type, iter, maxIter;
  } cases[] = {{1, "Rate", 18, 3, 5}, {2, "Soil", -1, 0, 0}, {3, "", -1, 0, 0}, {0, "", -1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.idx);
    EXPECT_EQ(issue.factorName(c.idx), c.name);
    EXPECT_EQ(issue.factorType(c.idx), c.type);
    EXPECT_EQ(issue.factorIter(c.idx), c.iter);
    EXPECT_EQ(issue.factorMaxIter(c.idx), c.maxIter);
  }
  EXPECT_EQ(issue.factor(3), nullptr);
  EXPECT_EQ(issue.description(), "\r\n     Factor 1: Rate - \r\n     Factor 2: Soil - ");
  EXPECT_FALSE(issue.deleteFactor(3));
  EXPECT_FALSE(issue.deleteFactor(0));
  EXPECT_TRUE(issue.deleteFactor(1));
  EXPECT_EQ(issue.factorCount(), 1);
  EXPECT_EQ(issue.factorName(1), "Soil");
}

// The expected HTML escapes & in the description and joins the enterprise classes with <br />.
// Only factors with a type are shown, so the added factor with type -1 is left out, and type 18 is
// rendered by its rule name. Cells inside a row end with \r, and rows end with \r\n.
TEST(Issue, HtmlShowsFactorsWithAType) {
  TGIssue issue;
  issue.setName("Drought");
  issue.setDescr("Dry & hot");
  issue.setHistorical(true);
  issue.addClass(entEwe);
  issue.addClass(entSteer);
  issue.factor(1)->getFieldByName("name")->setValue("Rate");
  issue.factor(1)->getFieldByName("descr")->setValue("per ha");
  issue.factor(1)->getFieldByName("type")->setValue("18");
  issue.factor(1)->getFieldByName("iter")->setValue(3);
  issue.factor(1)->getFieldByName("max_iter")->setValue(5);
  issue.addFactor();
  EXPECT_EQ(
      issue.asHTML(true),
      "<table>\r\n<caption><b>Issue: Drought</b></caption>\r\n<tbody>\r\n"
      "<tr>\r<th class=\"row\">Description</th>\r<td colspan=\"2\">Dry &amp; hot</td>\r</tr>\r\n"
      "<tr>\r<th class=\"row\">Analysis type</th>\r<td colspan=\"2\">Historical</td>\r</tr>\r\n"
      "<tr>\r<th class=\"row\">Applicable enterprises</th>\r<td colspan=\"2\">Ewe<br "
      "/>Steer</td>\r</tr>\r\n"
      "<tr><th class=\"row\" rowspan=\"5\">Factor 1: Rate</th></tr>\r\n"
      "<tr><td>Description</td><td>per ha</td></tr>\r\n"
      "<tr><td>Type</td><td>Stocking rate rule</td></tr>\r\n"
      "<tr><td>Default no. of values</td><td>3</td></tr>\r\n"
      "<tr><td>Max no. of values</td><td>5</td></tr>\r\n"
      "</tbody>\r\n</table>\r\n");
  // A non-historical issue is labelled Tactical in the same row.
  issue.setHistorical(false);
  EXPECT_NE(issue.asHTML(true).find("<td colspan=\"2\">Tactical</td>"), std::string::npos);
  // Setting Empty replaces the whole table with a one-line notice.
  issue.Empty = true;
  EXPECT_EQ(issue.asHTML(true), "<b>Issue</b> not initialised.");
}

// createNewObj makes code 107 but throws FarmSystemError for 11, and the message names both the
// item and the method. An issue holds paddocks and farm systems, but not supplements, folders or
// other issues.
TEST(Issue, ChildrenItMakesAndRefuses) {
  TGIssue issue;
  EXPECT_EQ(issue.createNewObj(107)->ItemCode(), 107);
  try {
    issue.createNewObj(11);
    ADD_FAILURE() << "no error";
  } catch (const FarmSystemError& e) {
    EXPECT_STREQ(e.what(), "Cannot create item: Pasture in TGIssue.createNewObj()");
  }
  EXPECT_TRUE(issue.canContain(ikPaddock));
  EXPECT_TRUE(issue.canContain(ikFarmSystem));
  EXPECT_FALSE(issue.canContain(ikSupplement));
  EXPECT_FALSE(issue.canContain(ikFolder));
  EXPECT_FALSE(issue.canContain(ikIssue));

  // Reports live both as children and in a separate report list. delReport(1) removes only from
  // the list, so childCount stays 2 and report(1) becomes the second report. Index 5 is past the
  // list and changes nothing.
  TSownfieldObject* first = issue.createChildObj(ikReport, false, "First", false);
  TSownfieldObject* second = issue.createChildObj(ikReport, false, "Second", false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(issue.ReportCount(), 2);
  issue.delReport(1);
  EXPECT_EQ(issue.ReportCount(), 1);
  EXPECT_EQ(issue.childCount(), 2);
  EXPECT_EQ(issue.getChildComponent(0), first);
  EXPECT_EQ(issue.report(1), second);
  issue.delReport(5);
  EXPECT_EQ(issue.ReportCount(), 1);
  // A report deleted as a child leaves the list too.
  issue.deleteChild(second);
  EXPECT_EQ(issue.ReportCount(), 0);
  EXPECT_EQ(issue.report(1), nullptr);
}

// src has two report children, but after delReport(2) its list holds only one. After copyAllTo,
// dest's own old report is gone, and both dest and src list two reports, so the lists are rebuilt
// from the children rather than copied.
TEST(Issue, CopyingRebuildsTheReportLists) {
  TGIssue src;
  src.setName("Source");
  src.createChildObj(ikReport, false, "A", false);
  src.createChildObj(ikReport, false, "B", false);
  src.delReport(2);
  TGIssue dest;
  dest.createChildObj(ikReport, false, "Old", false);
  src.copyAllTo(dest, true);
  EXPECT_EQ(dest.Name(), "Source");
  EXPECT_EQ(dest.childCount(), 2);
  EXPECT_EQ(dest.ReportCount(), 2);
  EXPECT_EQ(dest.report(1)->Name(), "A");
  EXPECT_EQ(dest.report(2)->Name(), "B");
  EXPECT_EQ(src.ReportCount(), 2);
}

// A version 0 node stores factors without max_iter. Loading gives 0 in place of the 9 set
// beforehand, and the two stored factors replace the single default one.
TEST(Issue, UpgradesOfOlderIssues) {
  const std::string kind = "<init name=\"kind\" kind=\"string\"><val>{K}</val></init>";
  const std::string ewe =
      "<init name=\"valid_classes\" kind=\"string\" array=\"T\"><val>Ewe</val></init>";
  const std::string factors = "<init name=\"factors\" array=\"T\">" +
                              factorElement("Rate", 3, "18") + factorElement("Soil", 2, "12") +
                              "</init>";
  {
    // Factors stored without max_iter gain it as 0, over whatever the object held.
    TGIssue issue;
    issue.factor(1)->getFieldByName("max_iter")->setValue(9);
    issue.loadFromXML(issueNode("0", factors));
    ASSERT_EQ(issue.factorCount(), 2);
    EXPECT_EQ(issue.factorMaxIter(1), 0);
    EXPECT_EQ(issue.factorMaxIter(2), 0);
    EXPECT_EQ(issue.factorName(2), "Soil");
    EXPECT_EQ(issue.factorIter(2), 2);
    EXPECT_EQ(issue.factorType(2), 12);
  }
  // At 0.01 a stored kind init makes the issue historical, but at 0.02 it does not; without a kind
  // nothing is historical. A stored Ewe class at 0.02 expands to Ewe plus Ewe & Wether, while at
  // 0.03 it stays as stored.
  struct {
    const char* ver;
    std::string inits;
    bool historical;
    std::vector<std::string> classes;
  } cases[] = {
      {"0.01", kind, true, {}},      {"0.02", kind, false, {}},
      {"0.01", "", false, {}},       {"0.02", ewe, false, {"Ewe", "Ewe & Wether"}},
      {"0.03", ewe, false, {"Ewe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ver) + c.inits);
    TGIssue issue;
    issue.loadFromXML(issueNode(c.ver, c.inits));
    EXPECT_EQ(issue.Historical(), c.historical);
    std::vector<std::string> got;
    // Valid classes are read by index from 1 to GetValidClasses inclusive.
    for (int i = 1; i <= issue.GetValidClasses(); ++i) got.push_back(issue.getValidClassStr(i));
    EXPECT_EQ(got, c.classes);
  }
}

// An analysis (code 24) holds reports, farm systems and issues but not paddocks. Its createNewObj
// throws for 7 with no class prefix in the message, unlike the issue's, and it makes 113 and 0.
// Issue is null while no issue child exists. The description has only the name line with descr "x"
// and gains a Description line with "Runs".
TEST(Analysis, ChildrenAndTexts) {
  TGAnalysis a;
  EXPECT_EQ(a.ItemCode(), 24);
  EXPECT_EQ(a.ObjectType(), "analysis");
  EXPECT_TRUE(a.canContain(ikReport));
  EXPECT_TRUE(a.canContain(ikFarmSystem));
  EXPECT_TRUE(a.canContain(ikIssue));
  EXPECT_FALSE(a.canContain(ikPaddock));
  try {
    a.createNewObj(7);
    ADD_FAILURE() << "no error";
  } catch (const FarmSystemError& e) {
    EXPECT_STREQ(e.what(), "Cannot create item: Paddock in createNewObj()");
  }
  EXPECT_EQ(a.createNewObj(113)->ItemCode(), 113);
  EXPECT_EQ(a.createNewObj(0)->ItemCode(), 0);
  EXPECT_EQ(a.Issue(), nullptr);
  a.setName("Dry years");
  a.setDescr("x");
  EXPECT_EQ(a.description(), "Analysis: Dry years");
  a.setDescr("Runs");
  EXPECT_EQ(a.description(), "Analysis: Dry years\r\nDescription: Runs");
}

// Every setting is saved and read back. libraryTextFromBytes turns the compressed file into text,
// and the check shows a library tag typed analysis. With two issue children, Issue reports the
// later one.
TEST(Analysis, FileSavesWithItsTypeAndReadsBack) {
  ScratchDir dir;
  TGAnalysis a;
  a.setName("Dry years");
  a.setHistorical(true);
  a.setStartYear(1990);
  a.setFinishYear(2010);
  a.setReportStartYear(1995);
  a.setReportFinishYear(2009);
  a.setStartDate(257);
  a.setFinishDate(3103);
  a.setInitialisedTo(2);
  a.setUseReport("{R}");
  a.setIndependentDates(true);
  a.createChildObj(ikIssue, false, "First issue", false);
  a.createChildObj(ikReport, false, "Report", false);
  a.createChildObj(ikIssue, false, "Second issue", false);
  const std::string file = dir.file("dry.sffl");
  a.saveToFile(file);
  std::string text = libraryTextFromBytes(readBytes(file), file);
  EXPECT_NE(text.find("<library type=\"analysis\">"), std::string::npos);

  TGAnalysis back;
  back.loadFromFile(file);
  EXPECT_EQ(back.Name(), "Dry years");
  EXPECT_TRUE(back.Historical());
  EXPECT_EQ(back.StartYear(), 1990);
  EXPECT_EQ(back.FinishYear(), 2010);
  EXPECT_EQ(back.ReportStartYear(), 1995);
  EXPECT_EQ(back.ReportFinishYear(), 2009);
  EXPECT_EQ(back.StartDate(), 257);
  EXPECT_EQ(back.FinishDate(), 3103);
  EXPECT_EQ(back.InitialisedTo(), 2);
  EXPECT_EQ(back.UseReport(), "{R}");
  EXPECT_TRUE(back.IndependentDates());
  ASSERT_EQ(back.childCount(), 3);
  ASSERT_NE(back.Issue(), nullptr);
  EXPECT_EQ(back.Issue()->Name(), "Second issue");
  // Comparing the unformatted XML of both objects checks every field and child at once.
  EXPECT_EQ(back.saveToXML(false), a.saveToXML(false));
}

// Lists each object as "code name", indented one space per depth, in pre-order, so a whole tree
// compares as one vector; for example, a child of the root reads " 125 Issues".
std::vector<std::string> treeOutline(const TSownfieldObject& o, int depth = 0) {
  std::vector<std::string> out{std::string(static_cast<std::size_t>(depth), ' ') +
                               std::to_string(o.ItemCode()) + " " + o.Name()};
  for (int i = 0; i < o.childCount(); ++i) {
    auto sub = treeOutline(*o.getChildComponent(i), depth + 1);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

// The fixture holds a paddock inside an issue. Loading skips it with one warning, whose path runs
// from the root, instead of throwing, and the rest loads as listed in want.
TEST(AnalysisLibrary, LoadsSkipsWhatAnIssueCannotHoldAndRoundTrips) {
  TGLibrary lib;
  lib.loadFromFile(DATA + "/analyses_library.sffl");
  const std::vector<std::string> want = {
      "8 Analyses library", " 125 Issues",   "  25 Drought",   "   0 Drought report",
      "   0 Second",        " 124 Analyses", "  24 Dry years", "   25 Dry issue",
      "   0 Dry report",    " 108 Misc",     "  100 Reports",  "   0 Loose",
  };
  EXPECT_EQ(treeOutline(lib), want);
  ASSERT_EQ(lib.loadWarnings().size(), 1u);
  EXPECT_EQ(lib.loadWarnings()[0].objectPath, "Analyses library/Issues/Drought/Stray paddock");
  EXPECT_NE(
      lib.loadWarnings()[0].message.find("Cannot create item: Paddock in TGIssue.createNewObj()"),
      std::string::npos);

  // Indices follow want: child 0 of the library is Issues, and its child 0 is Drought.
  auto* drought = dynamic_cast<TGIssue*>(lib.getChildComponent(0)->getChildComponent(0));
  ASSERT_NE(drought, nullptr);
  EXPECT_EQ(drought->ReportCount(), 2);
  EXPECT_EQ(drought->factorName(2), "Soil");
  EXPECT_EQ(drought->factorMaxIter(1), 5);
  EXPECT_TRUE(drought->validForClass(entEweWether));
  TGReport* rep = drought->report(1);
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->Title(), "Drought years");
  EXPECT_EQ(rep->getChildSectionID(1, 1), 2);
  const TFieldColList& cols = rep->getReportSectionVars(1);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].seriesColour, clNavy);
  EXPECT_EQ(cols[1].seriesColour, colourFromRGB(0x56, 0x34, 0x12));
  EXPECT_EQ(cols[1].seriesStyle, TSeriesStyle::bar);
  EXPECT_EQ(rep->getSectionStr(2, "text"), "Hello & welcome");
  // getReportSection copies section 1 into s and must return true.
  TReportSection s;
  ASSERT_TRUE(rep->getReportSection(1, s));
  EXPECT_EQ(s.transform, TTransform::avOver);
  EXPECT_EQ(s.interval, TInterval::months);
  EXPECT_EQ(s.startEvent, 15);
  EXPECT_EQ(s.validClasses[1], "Ewe & Wether");
  auto* dry = dynamic_cast<TGAnalysis*>(lib.getChildComponent(1)->getChildComponent(0));
  ASSERT_NE(dry, nullptr);
  ASSERT_NE(dry->Issue(), nullptr);
  EXPECT_EQ(dry->Issue()->Name(), "Dry issue");
  EXPECT_EQ(dry->StartYear(), 1990);
  // msg is streamed on failure, so the text of any structural problem shows.
  std::string msg;
  EXPECT_EQ(lib.checkStructure(false, msg), 0) << msg;

  // The saved copy must reload with no warnings, since the skipped paddock never entered the tree.
  // It must also give the same outline, identical XML for each top-level child and the same
  // library ID.
  ScratchDir dir;
  lib.saveToFile(dir.file("again.sffl"));
  TGLibrary again;
  again.loadFromFile(dir.file("again.sffl"));
  EXPECT_TRUE(again.loadWarnings().empty());
  EXPECT_EQ(treeOutline(again), want);
  for (int i = 0; i < lib.childCount(); ++i)
    EXPECT_EQ(again.getChildComponent(i)->saveToXML(false),
              lib.getChildComponent(i)->saveToXML(false))
        << i;
  EXPECT_EQ(again.ID(), "{LIB}");
  EXPECT_EQ(again.checkStructure(false, msg), 0) << msg;
}

}  // namespace
}  // namespace vdn

// The results window's list rules: run node texts, component paths, owners of chosen variables
// and the text a drag carries.
#include "reports/resultstree.h"

#include <gtest/gtest.h>

namespace vdn {
namespace {

// Checks the pure list rules the results tree relies on, each against a table of inputs and
// expected outputs. The rules covered are which type codes count as structured, how a run's factor
// values join into its node text, and how simulations sharing a name get their folder or file
// appended. They also cover how dotted component names split, how a chosen variable's owner text
// is built, and how drag text pairs a window tag with a name and is read back.
TEST(ResultsTree, StructuredTypes) {
  for (int code : {99, 999}) EXPECT_TRUE(isStructuredType(code)) << code;
  for (int code : {0, 1, 5, 8, 11, 98, 100, 998}) EXPECT_FALSE(isStructuredType(code)) << code;
}

TEST(ResultsTree, RunNodeTextTakesNineteenNamedValues) {
  // Builds 25 values with the third one empty, then the expected text: the first nineteen
  // non-empty values v1, v2, v4 … v20 joined by commas. This checks that empties are skipped and
  // that the count stops at nineteen.
  std::vector<std::string> many;
  for (int i = 1; i <= 25; ++i) many.push_back(i == 3 ? "" : "v" + std::to_string(i));
  std::string nineteen;
  for (int i = 1, n = 0; n < 19; ++i) {
    if (i == 3) continue;
    nineteen += (n++ ? "," : "") + ("v" + std::to_string(i));
  }
  // Empty values drop out without leaving stray commas, as {"high", "", "wet"} giving "high,wet"
  // shows, and all-empty input gives an empty text.
  const struct {
    std::vector<std::string> values;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{"", ""}, ""},
      {{"high", "", "wet"}, "high,wet"},
      {many, nineteen},
  };
  for (const auto& c : cases) EXPECT_EQ(runNodeText(c.values), c.text);
}

TEST(ResultsTree, SimulationsOfOneNameShowWhereTheirDocumentsAre) {
  // Unique names stay bare. Duplicates get their folder in brackets, or the whole path when the
  // folders also match. An empty path reads as not saved, and names that are not duplicated are
  // left alone.
  const struct {
    std::vector<TListedSimulation> listed;
    std::vector<std::string> texts;
  } cases[] = {
      {{{"farm", "/a/farm.vds"}, {"dairy", "/b/farm.vds"}}, {"farm", "dairy"}},
      {{{"farm", "/a/farm.vds"}, {"farm", "/b/farm.vds"}, {"dairy", "/b/d.vds"}},
       {"farm (/a)", "farm (/b)", "dairy"}},
      {{{"farm", "/a/one.vds"}, {"farm", "/a/two.vds"}},
       {"farm (/a/one.vds)", "farm (/a/two.vds)"}},
      {{{"farm", ""}, {"farm", "/a/farm.vds"}}, {"farm (not saved)", "farm (/a)"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(simulationNodeTexts(c.listed), c.texts);
}

TEST(ResultsTree, ComponentPathParts) {
  // Splitting on dots drops empty pieces, so doubled, leading and trailing dots vanish and a
  // string of only dots gives no parts.
  const struct {
    const char* name;
    std::vector<std::string> parts;
  } cases[] = {
      {"", {}},
      {"paddock", {"paddock"}},
      {"farm.paddock.soil", {"farm", "paddock", "soil"}},
      {"farm..soil", {"farm", "soil"}},
      {".farm.", {"farm"}},
      {"...", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(componentPathParts(c.name), c.parts) << c.name;
}

TEST(ResultsTree, OwnerOfAChosenVariable) {
  // The flag decides whether a dash and the run text follow the simulation name; the dash stays
  // even when the run text is empty.
  EXPECT_EQ(chosenOwnerText("Sim", false, "rate=2"), "Sim");
  EXPECT_EQ(chosenOwnerText("Sim", true, "rate=2"), "Sim-rate=2");
  EXPECT_EQ(chosenOwnerText("Sim", true, ""), "Sim-");
}

TEST(ResultsTree, DragTextGivesTheNameBackOnlyToItsWindow) {
  // The drag text is the window tag, a line break, then the name.
  const std::string text = dragText("123-abc", "Sim/out/paddock.biomass");
  EXPECT_EQ(text, "123-abc\nSim/out/paddock.biomass");
  EXPECT_EQ(draggedName("123-abc", text), std::optional<std::string>("Sim/out/paddock.biomass"));
  EXPECT_EQ(draggedName("123-abd", text), std::nullopt);
  // A tag that is only a prefix of the text's tag does not match; the whole first line must equal
  // it.
  EXPECT_EQ(draggedName("123", text), std::nullopt);
  EXPECT_EQ(draggedName("123-abc", "123-abc"), std::nullopt);  // no name part
  // An empty tag still matches a text that starts with the line break.
  EXPECT_EQ(draggedName("", "\nname"), std::optional<std::string>("name"));
  // A name holding a line break keeps it: only the first one separates.
  EXPECT_EQ(draggedName("t", "t\na\nb"), std::optional<std::string>("a\nb"));
}

}  // namespace
}  // namespace vdn

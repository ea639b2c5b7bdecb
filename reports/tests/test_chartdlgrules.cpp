// The results window's rules without a window: the chosen list as ticks change, remembered
// ticks, percentile fields, the lists' texts, the calendar's range, the window's size, palette
// icons and the texts, styles and intervals of the sections written.
#include "reports/chartdlgrules.h"

#include "reports/resultsbuild.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vdn {
namespace {

// -- a tree of outputs as the window lists them ---------------------------------------------

// The texts of the nodes from a database down to one node. Owned: a case table keeps its paths
// for as long as it lives.
using Path = std::vector<const char*>;

// One node of the fake tree that the window's rules walk. The builder gives scalar variables
// typeCode 5, arrays 99 and records 999, so leaving the default makes a node a scalar. An empty
// variable marks a component or database, which Tree reports as having no variable. db is null
// above a database's paddock and points at the database from the paddock down.
struct Node {
  std::string text;      // the node's own text
  std::string variable;  // the variable's full name; empty for no variable
  int typeCode = 5;
  bool checkable = true;
  bool ticked = false;
  Node* parent = nullptr;
  Node* db = nullptr;
  std::vector<std::unique_ptr<Node>> children;
};

// Exposes the Node tree through TAvailableVariables. Every TAvailNode it hands out is a Node
// pointer, so the rules under test see only what these overrides report.
class Tree : public TAvailableVariables {
 public:
  TAvailNode parentOf(TAvailNode n) const override { return node(n)->parent; }
  int childCount(TAvailNode n) const override { return static_cast<int>(node(n)->children.size()); }
  TAvailNode childOf(TAvailNode n, int i) const override {
    return node(n)->children[static_cast<std::size_t>(i)].get();
  }
  // An empty variable string becomes nullptr, which is how components and databases read as "no
  // variable" to the rules and to Chosen::add.
  const std::string* variableName(TAvailNode n) const override {
    return node(n)->variable.empty() ? nullptr : &node(n)->variable;
  }
  int typeCode(TAvailNode n) const override { return node(n)->typeCode; }
  bool checkable(TAvailNode n) const override { return node(n)->checkable; }
  bool ticked(TAvailNode n) const override { return node(n)->ticked; }
  TAvailNode databaseOf(TAvailNode n) const override { return node(n)->db; }

  // Only handles that came from this tree may be passed in, because the cast back to Node is not
  // checked.
  static const Node* node(TAvailNode n) { return static_cast<const Node*>(n); }
};

// The chosen list as (database, full variable name) pairs in insertion order, which is the order
// every test compares. The same name may appear once per database.
class Chosen : public TChosenEntries {
 public:
  explicit Chosen(const Tree& tree) : FTree(tree) {}
  int count() const override { return static_cast<int>(entries.size()); }
  TAvailNode databaseOf(int i) const override { return entries[static_cast<std::size_t>(i)].first; }
  const std::string& variableName(int i) const override {
    return entries[static_cast<std::size_t>(i)].second;
  }
  // Erases by index and shifts the later entries down. The index is not checked, so it must lie in
  // [0, count()).
  void remove(int i) override { entries.erase(entries.begin() + i); }
  // Looks the name up through the tree, so a node with no variable adds nothing. The name is
  // copied, so removing nodes later leaves the entry intact.
  void add(TAvailNode n) override {
    if (const std::string* name = FTree.variableName(n))
      entries.emplace_back(FTree.databaseOf(n), *name);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.second);
    return out;
  }
  std::vector<std::pair<TAvailNode, std::string>> entries;

 private:
  // Held by reference, so the Tree must outlive this list. In Farm the tree member is declared
  // before chosen and is therefore built first.
  const Tree& FTree;
};

// Farm / outputs and Farm / other, each: paddock / rain (a real), pasture (an array of three),
// soil (a record of depth and water), herd (an array of two records of age and weight).
struct Farm {
  Node root;
  Tree tree;
  // Must stay below tree: members are built in declaration order, and chosen keeps a reference to
  // tree.
  Chosen chosen{tree};
  Node* outputs = nullptr;
  Node* other = nullptr;

  // root is an invisible holder. The "Farm" node and both databases are not checkable, so click's
  // upward spreading stops at a database and never ticks across databases.
  Farm() {
    Node* farm = add(&root, "Farm", "");
    farm->checkable = false;
    outputs = database(farm, "outputs");
    other = database(farm, "other");
  }
  Node* add(Node* parent, const std::string& text, const std::string& variable, int type = 5) {
    auto n = std::make_unique<Node>();
    n->text = text;
    n->variable = variable;
    n->typeCode = type;
    // Children of root get a null parent, so the "Farm" node is the top of the tree as parentOf
    // sees it.
    n->parent = parent == &root ? nullptr : parent;
    // The database pointer is inherited. Nodes above a paddock inherit root's null db, which is
    // why database() sets the paddock's db by hand.
    n->db = parent->db;
    parent->children.push_back(std::move(n));
    return parent->children.back().get();
  }
  Node* database(Node* sim, const std::string& name) {
    Node* db = add(sim, name, "");
    db->checkable = false;
    Node* paddock = add(db, "paddock", "");
    // add copied the database node's own null db, so the paddock must be pointed at its database
    // explicitly. Nodes added below it then inherit this pointer.
    paddock->db = db;
    const auto below = [&](Node* p, const std::string& text, const std::string& var, int type) {
      Node* n = add(p, text, var, type);
      n->db = db;
      return n;
    };
    below(paddock, "rain", "paddock.rain", 5);
    Node* pasture = below(paddock, "pasture", "paddock.pasture", 99);
    for (const char* e : {"[1]", "[2]", "[3]"})
      below(pasture, e, std::string("paddock.pasture") + e, 5);
    Node* soil = below(paddock, "soil", "paddock.soil", 999);
    for (const char* f : {"depth", "water"}) below(soil, f, std::string("paddock.soil:") + f, 5);
    Node* herd = below(paddock, "herd", "paddock.herd", 99);
    for (const char* e : {"[1]", "[2]"}) {
      Node* animal = below(herd, e, std::string("paddock.herd") + e, 999);
      for (const char* f : {"age", "weight"}) below(animal, f, animal->variable + ":" + f, 5);
    }
    return db;
  }
  // A node by its texts below a database.
  Node* at(Node* db, const Path& texts) {
    Node* n = db;
    for (const char* t : texts) {
      Node* next = nullptr;
      for (auto& c : n->children)
        if (c->text == t) next = c.get();
      if (!next) return nullptr;
      n = next;
    }
    return n;
  }
  // A click on the box: the node's state, the rules, then the tree's own spreading of the tick
  // down to the children and up to the parents.
  void click(Node* n, bool on) {
    n->ticked = on;
    chosenTickChanged(tree, chosen, n);
    const std::function<void(Node*)> down = [&](Node* at) {
      for (auto& c : at->children) {
        c->ticked = on;
        down(c.get());
      }
    };
    down(n);
    // A parent becomes ticked only when every child is ticked. For example, ticking pasture [1],
    // [2] and [3] ticks pasture on the third click, but paddock stays unticked because rain, soil
    // and herd are not ticked. The walk ends at the first non-checkable node, which here is the
    // database.
    for (Node* p = n->parent; p && p->checkable; p = p->parent) {
      bool all = true;
      for (auto& c : p->children) all = all && c->ticked;
      p->ticked = all;
    }
  }
};

// Each test gets a fresh Farm, so ticks and entries never carry over between tests.
struct ChosenEntries : ::testing::Test, Farm {};

// Dereferences every leaf's name, so this relies on chosenLeaves returning only nodes that have a
// variable.
std::vector<std::string> leafNames(const Tree& tree, TAvailNode n) {
  std::vector<std::string> out;
  for (TAvailNode leaf : chosenLeaves(tree, n)) out.push_back(*tree.variableName(leaf));
  return out;
}

using Names = std::vector<std::string>;

TEST_F(ChosenEntries, TicksGiveTheChosenEntries) {
  struct Step {
    Path path;
    bool on;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    Names want;
  } cases[] = {
      {"one variable", {{{"paddock", "rain"}, true}}, {"paddock.rain"}},
      {"ticked twice",
       {{{"paddock", "rain"}, true}, {{"paddock", "rain"}, true}},
       {"paddock.rain"}},
      {"ticked and unticked", {{{"paddock", "rain"}, true}, {{"paddock", "rain"}, false}}, {}},
      {"a component is no variable", {{{"paddock"}, true}}, {}},
      {"all elements become the array",
       {{{"paddock", "pasture", "[1]"}, true},
        {{"paddock", "pasture", "[2]"}, true},
        {{"paddock", "pasture", "[3]"}, true}},
       {"paddock.pasture"}},
      {"some elements stay elements",
       {{{"paddock", "pasture", "[3]"}, true}, {{"paddock", "pasture", "[1]"}, true}},
       {"paddock.pasture[3]", "paddock.pasture[1]"}},
      {"an element unticked from the whole array",
       {{{"paddock", "pasture", "[1]"}, true},
        {{"paddock", "pasture", "[2]"}, true},
        {{"paddock", "pasture", "[3]"}, true},
        {{"paddock", "pasture", "[2]"}, false}},
       {"paddock.pasture[1]", "paddock.pasture[3]"}},
      {"the array ticked, an element unticked",
       {{{"paddock", "pasture"}, true}, {{"paddock", "pasture", "[1]"}, false}},
       {"paddock.pasture[2]", "paddock.pasture[3]"}},
      {"the array unticked takes its elements",
       {{{"paddock", "pasture", "[1]"}, true}, {{"paddock", "pasture"}, false}},
       {}},
      {"a record ticked whole", {{{"paddock", "soil"}, true}}, {"paddock.soil"}},
      {"a field deep in a whole falls apart into the rest",
       {{{"paddock", "herd"}, true}, {{"paddock", "herd", "[1]", "age"}, false}},
       {"paddock.herd[1]:weight", "paddock.herd[2]"}},
      {"fields one by one climb to the whole",
       {{{"paddock", "herd", "[1]", "age"}, true},
        {{"paddock", "herd", "[1]", "weight"}, true},
        {{"paddock", "herd", "[2]", "age"}, true},
        {{"paddock", "herd", "[2]", "weight"}, true}},
       {"paddock.herd"}},
      {"a record of the array and a field of the other",
       {{{"paddock", "herd", "[1]", "age"}, true},
        {{"paddock", "herd", "[1]", "weight"}, true},
        {{"paddock", "herd", "[2]", "age"}, true}},
       {"paddock.herd[1]", "paddock.herd[2]:age"}},
  };
  // Each case builds its own Farm, so a case starts with nothing ticked and nothing chosen.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Farm f;
    for (const Step& s : c.steps) {
      Node* n = f.at(f.outputs, s.path);
      // A mistyped path stops this case here instead of passing null to click.
      ASSERT_NE(n, nullptr);
      f.click(n, s.on);
    }
    EXPECT_EQ(f.chosen.names(), c.want);
  }
}

// The same variable "paddock.rain" is ticked in both databases, giving two entries. Unticking the
// outputs one must leave only the entry whose database is other.
TEST_F(ChosenEntries, EntriesOfTwoDatabasesKeepApart) {
  click(at(outputs, {"paddock", "rain"}), true);
  click(at(other, {"paddock", "rain"}), true);
  ASSERT_EQ(chosen.count(), 2);
  EXPECT_TRUE(hasChosenEntry(tree, chosen, at(other, {"paddock", "rain"})));
  click(at(outputs, {"paddock", "rain"}), false);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.databaseOf(0), other);
  EXPECT_FALSE(hasChosenEntry(tree, chosen, at(outputs, {"paddock", "rain"})));
  // Removing only the node's own entry leaves what is below it.
  click(at(outputs, {"paddock", "pasture", "[1]"}), true);
  // With false only the pasture node's own entry goes, so the element entry "paddock.pasture[1]"
  // stays. With true the entries below the node go as well.
  removeChosenEntries(tree, chosen, at(outputs, {"paddock", "pasture"}), false);
  EXPECT_EQ(chosen.names(), (Names{"paddock.rain", "paddock.pasture[1]"}));
  removeChosenEntries(tree, chosen, at(outputs, {"paddock", "pasture"}), true);
  EXPECT_EQ(chosen.names(), Names{"paddock.rain"});
  // A null node removes nothing and never counts as chosen. A component with no variable, such as
  // other's paddock, is not chosen either.
  removeChosenEntries(tree, chosen, nullptr, true);
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_FALSE(hasChosenEntry(tree, chosen, nullptr));
  EXPECT_FALSE(hasChosenEntry(tree, chosen, at(other, {"paddock"})));
}

// After ticking pasture whole, rain, and soil's water, wholeTick holds for exactly the nodes
// clicked. It fails for an element of the whole array, for soil whose children are only partly
// ticked, and for components.
TEST_F(ChosenEntries, WholeTicksAreWhatIsRemembered) {
  click(at(outputs, {"paddock", "pasture"}), true);
  click(at(outputs, {"paddock", "rain"}), true);
  click(at(outputs, {"paddock", "soil", "water"}), true);
  const struct {
    Path path;
    bool whole;
  } cases[] = {
      {{"paddock", "pasture"}, true},
      {{"paddock", "pasture", "[2]"}, false},
      {{"paddock", "rain"}, true},
      {{"paddock", "soil"}, false},
      {{"paddock", "soil", "water"}, true},
      {{"paddock", "soil", "depth"}, false},
      {{"paddock"}, false},
      {{"paddock", "herd"}, false},
  };
  // The message prints the variable and text, so a failing row names its node.
  for (const auto& c : cases) {
    Node* n = at(outputs, c.path);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(wholeTick(tree, n), c.whole) << n->variable << n->text;
  }
  EXPECT_FALSE(wholeTick(tree, nullptr));
}

// Nothing is ticked here, so leaves are reported whether or not they are ticked. They come in tree
// order, down through arrays of records to their fields. A component such as paddock gives no
// leaves.
TEST_F(ChosenEntries, ChosenNodesReportTheirLeaves) {
  const struct {
    Path path;
    Names leaves;
  } cases[] = {
      {{"paddock", "rain"}, {"paddock.rain"}},
      {{"paddock", "pasture"}, {"paddock.pasture[1]", "paddock.pasture[2]", "paddock.pasture[3]"}},
      {{"paddock", "soil"}, {"paddock.soil:depth", "paddock.soil:water"}},
      {{"paddock", "herd"},
       {"paddock.herd[1]:age", "paddock.herd[1]:weight", "paddock.herd[2]:age",
        "paddock.herd[2]:weight"}},
      {{"paddock"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(leafNames(tree, at(outputs, c.path)), c.leaves);
  EXPECT_TRUE(chosenLeaves(tree, nullptr).empty());
}

// Strict: a node is not its own ancestor. Nodes in different databases are never related, and a
// null descendant gives false.
TEST_F(ChosenEntries, AncestorsAreStrict) {
  Node* pasture = at(outputs, {"paddock", "pasture"});
  Node* element = at(outputs, {"paddock", "pasture", "[2]"});
  EXPECT_TRUE(isAncestorNode(tree, pasture, element));
  EXPECT_TRUE(isAncestorNode(tree, outputs, element));
  EXPECT_FALSE(isAncestorNode(tree, element, element));
  EXPECT_FALSE(isAncestorNode(tree, element, pasture));
  EXPECT_FALSE(isAncestorNode(tree, other, element));
  EXPECT_FALSE(isAncestorNode(tree, pasture, nullptr));
}

// The cases accept a move only when both indices lie in [0, count) and differ. A list of zero
// entries allows no move.
TEST(ChartDlgRules, MovesStayInTheList) {
  const struct {
    int from, to, count;
    bool ok;
  } cases[] = {
      {1, 0, 2, true},  {0, 1, 2, true},  {0, -1, 2, false}, {1, 2, 2, false},
      {0, 0, 2, false}, {0, 1, 0, false}, {-1, 0, 2, false}, {3, 2, 2, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chosenMoveAllowed(c.from, c.to, c.count), c.ok) << c.from << ">" << c.to;
}

// Colours repeat every eight entries, so entry 8 gets red again. A negative index gives black.
TEST(ChartDlgRules, NewEntriesTakeEightColoursInTurn) {
  const TColour want[] = {clRed, clBlue, clGreen, clFuchsia, clOlive, clAqua, clMaroon, clBlack};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(chosenEntryColour(i), want[i]) << i;
    EXPECT_EQ(chosenEntryColour(i + 8), want[i]) << i + 8;
  }
  EXPECT_EQ(chosenEntryColour(-1), clBlack);
  // An empty stored aggregate reads back as "None", while any other text is kept as it is.
  EXPECT_EQ(storedAggregText(""), "None");
  EXPECT_EQ(storedAggregText("Sum"), "Sum");
}

// -- the summary panel ----------------------------------------------------------------------

TEST(ChartDlgRules, PercentileFieldsAsFractions) {
  // A typed percent becomes a fraction by dividing by 100, e.g. "12.5" gives 0.125. Surrounding
  // whitespace is allowed. Only values above 0 and up to 100 count, and anything with extra
  // characters, signs or other bases gives 0.
  const struct {
    const char* typed;
    double fraction;
  } cases[] = {
      {"10", 0.1},
      {"50", 0.5},
      {"100", 1},
      {" 25 ", 0.25},
      {"12.5", 0.125},
      {"7.", 0.07},
      {"+5", 0.05},
      {"0.01", 0.0001},
      {"1e1", 0.1},
      {".5", 0.005},
      {"\t90\n", 0.9},
      // No percentile: empty, zero, negative, above 100, not a number, more than a number.
      {"", 0},
      {"   ", 0},
      {"0", 0},
      {"-5", 0},
      {"100.01", 0},
      {"1000", 0},
      {"abc", 0},
      {"5%", 0},
      {"1,5", 0},
      {"1.5.2", 0},
      {"++5", 0},
      {"+", 0},
      {"nan", 0},
      {"inf", 0},
      {"0x10", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(percentileFraction(c.typed), c.fraction) << c.typed;

  // The list is padded with zeros to kPercentileFields entries. Texts beyond that are dropped, so
  // a sixth "6" never appears, and invalid texts become 0.
  const TPercentileArray five = percentileFractions({"10", "50", "90", "", "x"});
  EXPECT_EQ(five, (TPercentileArray{0.1, 0.5, 0.9, 0, 0}));
  EXPECT_EQ(percentileFractions({}), (TPercentileArray{}));
  EXPECT_EQ(percentileFractions({"20"}), (TPercentileArray{0.2, 0, 0, 0, 0}));
  EXPECT_EQ(percentileFractions({"1", "2", "3", "4", "5", "6"}),
            (TPercentileArray{0.01, 0.02, 0.03, 0.04, 0.05}));
  EXPECT_EQ(static_cast<std::size_t>(kPercentileFields), TPercentileArray{}.size());
}

// The lists are indexed by enum value, so the text order must match the enums. The summary list
// ends with an empty ninth text.
TEST(ChartDlgRules, ListsAgreeWithWhatTheirTextsMean) {
  const std::vector<std::string> summary = summaryListTexts();
  ASSERT_EQ(summary.size(), 9u);
  EXPECT_EQ(summary[static_cast<int>(TTransform::simple)], "Simple");
  EXPECT_EQ(summary[static_cast<int>(TTransform::pctile)], "Percentiles");
  EXPECT_EQ(summary[static_cast<int>(TTransform::cdf)], "C.D.F. for period");
  EXPECT_EQ(summary.back(), "");

  const std::vector<std::string> intervals = intervalListTexts();
  const std::vector<TInterval> units = {TInterval::days, TInterval::months, TInterval::years};
  ASSERT_EQ(intervals.size(), units.size());
  for (std::size_t i = 0; i < units.size(); ++i)
    EXPECT_EQ(intervalFromResultsText(intervals[i]), units[i]) << intervals[i];

  const std::vector<std::string> styles = styleListTexts();
  const std::vector<TSeriesStyle> kinds = {TSeriesStyle::line, TSeriesStyle::bar,
                                           TSeriesStyle::point, TSeriesStyle::area};
  ASSERT_EQ(styles.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i)
    EXPECT_EQ(styleFromResultsText(styles[i]), kinds[i]) << styles[i];

  // The defaults must be texts the parsers understand and must give a valid range, with fromDM
  // being fromDMY with its year removed.
  const TResultsFieldDefaults& d = resultsFieldDefaults();
  EXPECT_EQ(intervalFromResultsText(d.interval), TInterval::days);
  EXPECT_EQ(styleFromResultsText(d.style), TSeriesStyle::line);
  EXPECT_LT(d.fromDMY, d.toDMY);
  EXPECT_LE(d.fromYear, d.toYear);
  EXPECT_EQ(d.fromDM, dayAndMonth(d.fromDMY));
  EXPECT_GE(d.intervalCount, d.intervalMin);
}

// The cases show that indices 9 and -1 are never taken. A user pick of index 0 while the current
// transform is simple is not taken, while the same index set by code is.
TEST(ChartDlgRules, SummaryChangesTaken) {
  using T = TTransform;
  const struct {
    int transform;
    T current;
    bool fromUser, taken;
  } cases[] = {
      {0, T::simple, false, true}, {0, T::simple, true, false},  {3, T::simple, true, true},
      {8, T::pctile, true, true},  {9, T::simple, false, false}, {-1, T::simple, false, false},
      {3, T::pctile, false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(summaryChangeTaken(c.transform, c.current, c.fromUser), c.taken)
        << c.transform << " " << c.fromUser;
}

// Before any output is read, the calendar spans 1 January of the first year to 31 December of the
// last. Once either end has been read, the range is the data's own dates.
TEST(ChartDlgRules, CalendarRangeIsTheDataOnceRead) {
  EXPECT_FALSE(outputRangeRead(noOutputStart(), noOutputEnd()));
  EXPECT_EQ(calendarRange(noOutputStart(), noOutputEnd(), 1980, 1999),
            std::make_pair(packDate(1, 1, 1980), packDate(31, 12, 1999)));
  const TPackedDate s = packDate(3, 4, 2001), e = packDate(5, 6, 2003);
  EXPECT_TRUE(outputRangeRead(s, e));
  EXPECT_EQ(calendarRange(s, e, 1980, 1999), std::make_pair(s, e));
  // One end read is enough.
  EXPECT_TRUE(outputRangeRead(s, noOutputEnd()));
  // dayAndMonth keeps the day and month and zeroes the year, so 29 February survives and a date
  // already without a year is unchanged.
  EXPECT_EQ(dayAndMonth(packDate(29, 2, 2004)), packDate(29, 2, 0));
  EXPECT_EQ(dayAndMonth(packDate(31, 12, 0)), packDate(31, 12, 0));
}

// -- the window -----------------------------------------------------------------------------

TEST(ChartDlgRules, StoredSizesAreGrownToTheLeast) {
  // A zero or negative dimension means no size was stored. A stored size below the least is grown
  // to 580 by 303, and 580 by 303 itself is kept.
  const struct {
    int w, h;
    std::optional<std::pair<int, int>> size;
  } cases[] = {
      {0, 0, std::nullopt},     {800, 0, std::nullopt},   {0, 600, std::nullopt},
      {800, 600, {{800, 600}}}, {100, 100, {{580, 303}}}, {-5, 400, std::nullopt},
      {580, 303, {{580, 303}}},
  };
  for (const auto& c : cases) EXPECT_EQ(restoredWindowSize(c.w, c.h), c.size) << c.w << "x" << c.h;
  // The second pane gets the rest of the width, so 640 - 240 gives 400. It is held at 100 or more,
  // so 600 gives 100 rather than 40, and a zero first pane means no split was stored.
  EXPECT_EQ(restoredSplit(0, 640), std::nullopt);
  EXPECT_EQ(restoredSplit(240, 640), std::make_pair(240, 400));
  EXPECT_EQ(restoredSplit(600, 640), std::make_pair(600, 100));
}

// Offered when either count is above one, so one of each is not enough.
TEST(ChartDlgRules, OneChartForAllIsOfferedForMoreThanOne) {
  EXPECT_FALSE(oneChartOffered(0, 0));
  EXPECT_FALSE(oneChartOffered(1, 1));
  EXPECT_TRUE(oneChartOffered(2, 1));
  EXPECT_TRUE(oneChartOffered(1, 2));
}

// Map values must be whole, non-negative numbers that fit an int, with whitespace allowed around
// them. Any other value, and a missing key, gives no icon.
TEST(ChartDlgRules, PaletteIconsAreWholeNumbersOfTheMap) {
  const TModelImageMap names = {{"Paddock", "3"},      {"Soil", " 4 "}, {"Bad", "x"},
                                {"Neg", "-1"},         {"Empty", ""},   {"Part", "2a"},
                                {"Big", "99999999999"}};
  const struct {
    const char* key;
    std::optional<int> icon;
  } cases[] = {
      {"Paddock", 3},          {"Soil", 4},
      {"Bad", std::nullopt},   {"Neg", std::nullopt},
      {"Empty", std::nullopt}, {"Part", std::nullopt},
      {"Big", std::nullopt},   {"Missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(paletteIcon(names, c.key), c.icon) << c.key;
}

// -- the report -----------------------------------------------------------------------------

TEST(ChartDlgRules, DatabaseSectionTexts) {
  // An empty title falls back to the component name. The run text is added after a space to the
  // heading and the series prefix only. The name, heading and chart description are HTML-escaped,
  // but the series prefix keeps the raw text.
  const struct {
    const char* title;
    const char* comp;
    const char* run;
    TDatabaseSectionTexts want;
  } cases[] = {
      {"Farm out", "outputs", "", {"Farm out", "Farm out", "Chart for Farm out", "Farm out:"}},
      {"", "outputs", "", {"outputs", "outputs", "Chart for outputs", "outputs:"}},
      {"Farm", "outputs", "rate=2", {"Farm", "Farm rate=2", "Chart for Farm", "Farm rate=2:"}},
      {"a<b & c",
       "o",
       "r<1",
       {"a&lt;b &amp; c", "a&lt;b &amp; c r&lt;1", "Chart for a&lt;b &amp; c", "a<b & c r<1:"}},
  };
  for (const auto& c : cases) {
    const TDatabaseSectionTexts t = databaseSectionTexts(c.title, c.comp, c.run);
    EXPECT_EQ(t.name, c.want.name) << c.title;
    EXPECT_EQ(t.heading, c.want.heading) << c.title;
    EXPECT_EQ(t.chartDescr, c.want.chartDescr) << c.title;
    EXPECT_EQ(t.seriesPrefix, c.want.seriesPrefix) << c.title;
  }
  EXPECT_EQ(resultsChartTitle(3), "Chart 3");
  // The formatted title only has to contain the plain report title somewhere.
  EXPECT_NE(resultsFormattedTitle().find(kResultsReportTitle), std::string::npos);
}

TEST(ChartDlgRules, StylesAndIntervalsOfEachTransform) {
  using T = TTransform;
  using S = TSeriesStyle;
  using I = TInterval;
  // pdf and cdf are the distribution transforms and use bars for the date series. With "Area"
  // asked for, datafor and dataover give bars. The first four transforms keep the asked interval
  // of 3 months, and the rest report yearly intervals of 1.
  const struct {
    T t;
    bool dist;
    S date, variable;
    TReportInterval interval;
  } cases[] = {
      {T::simple, false, S::line, S::area, {I::months, 3}},
      {T::ltAverage, false, S::line, S::area, {I::months, 3}},
      {T::avOver, false, S::line, S::area, {I::months, 3}},
      {T::pctile, false, S::line, S::area, {I::months, 3}},
      {T::datafor, false, S::line, S::bar, {I::years, 1}},
      {T::dataover, false, S::line, S::bar, {I::years, 1}},
      {T::pdf, true, S::bar, S::area, {I::years, 1}},
      {T::cdf, true, S::bar, S::area, {I::years, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.t));
    EXPECT_EQ(distributionTransform(c.t), c.dist);
    EXPECT_EQ(dateSeriesStyle(c.t), c.date);
    EXPECT_EQ(variableSeriesStyle(c.t, "Area"), c.variable);
    EXPECT_EQ(reportInterval(c.t, "Months", 3), c.interval);
  }
  // An unknown style text gives a line. An empty interval text gives days while keeping the count,
  // here 7.
  EXPECT_EQ(variableSeriesStyle(T::simple, "odd"), S::line);
  EXPECT_EQ(reportInterval(T::simple, "", 7), (TReportInterval{I::days, 7}));
  // Column 0 and negative columns are never reported; the cases expect column 1 to be reported.
  EXPECT_FALSE(reportedColumn(0));
  EXPECT_FALSE(reportedColumn(-1));
  EXPECT_TRUE(reportedColumn(1));
}

}  // namespace
}  // namespace vdn

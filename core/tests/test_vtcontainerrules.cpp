// The value trees' rules without a window: standard components, init value cells and checks,
// array element names, outputs lists, the outputs tree's cells and ticks.
#include "core/vtcontainerrules.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vdn {
namespace {

std::unique_ptr<TCompProperty> prop(const std::string& name, const std::string& type) {
  return std::make_unique<TCompProperty>("<property name=\"" + name +
                                         "\" access=\"both\" init=\"T\">" + type + "</property>");
}

TEST(ValueTreeRules, StandardComponentsByLibraryOrClass) {
  const struct {
    const char* exe;
    const char* cls;
    bool output, clock, sequencer, manager;
  } cases[] = {
      {"C:\\external\\output.dll", "", true, false, false, false},
      {"/lib/Output.so", "", true, false, false, false},
      {"/lib/outputs.so", "output", true, false, false, false},
      {"Horolan.so", "", false, true, false, false},
      {"x.so", "Time Server", false, true, false, false},
      {"sequencer.dll", "", false, false, true, false},
      {"manager.dll", "", false, false, false, true},
      {"wheat.dll", "wheat", false, false, false, false},
      {"output", "", true, false, false, false},  // no extension: the stem is the whole name
      {"outputs.so", "", false, false, false, false},
  };
  for (const auto& c : cases) {
    TDXLComponent comp;
    comp.setExecutable(c.exe);
    comp.setCompClass(c.cls);
    EXPECT_EQ(isOutputComp(&comp), c.output) << c.exe;
    EXPECT_EQ(isTimeServerComp(&comp), c.clock) << c.exe;
    EXPECT_EQ(isSequencerComp(&comp), c.sequencer) << c.exe;
    EXPECT_EQ(isManagerComp(&comp), c.manager) << c.exe;
  }
  EXPECT_FALSE(isOutputComp(nullptr));
  EXPECT_EQ(libraryStem("/a/b/Paddock.DLL"), "paddock");
  EXPECT_EQ(libraryStem("C:\\x\\wheat.so"), "wheat");
  EXPECT_EQ(libraryStem(".so"), ".so");
}

TEST(ValueTreeRules, InitCellsAndEntries) {
  auto pct = prop("pct",
                  "<type kind=\"double\" unit=\"%\"><defval>5</defval><minval>0</minval>"
                  "<maxval>100</maxval></type>");
  pct->setValue(12.5);
  auto lo = prop("lo", "<type kind=\"integer4\"><minval>-2147483646</minval></type>");
  auto title = prop("title", "<type kind=\"string\"/>");
  auto list = prop("levels", "<type kind=\"double\" array=\"T\" count=\"2\"/>");
  const struct {
    const TTypedValue* v;
    int column;
    const char* want;
  } cases[] = {
      {pct.get(), 1, "12.5"},   {pct.get(), 2, "double"}, {pct.get(), 3, "%"},
      {pct.get(), 4, "5.0"},    {pct.get(), 5, "0.0"},    {pct.get(), 6, "100.0"},
      {pct.get(), 7, ""},       {lo.get(), 5, ""},        {title.get(), 1, "<none>"},
      {list.get(), 2, "array"}, {list.get(), 1, ""},      {list.get(), 3, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(initCellText(*c.v, c.column), c.want) << c.v->name() << " column " << c.column;

  const struct {
    const char* text;
    const char* error;  // "" for none
  } entries[] = {
      {"50", ""},
      {"", ""},
      {"150", "The value 150 of pct is outside its range 0.0 to 100.0"},
      {"five", "'five' is not a valid floating point value"},
      {"5x", "'5x' is not a valid floating point value"},
  };
  for (const auto& e : entries) EXPECT_EQ(initTextError(*pct, e.text), e.error) << e.text;
  EXPECT_EQ(initTextError(*lo, "2.5"), "'2.5' is not a valid integer value");
  EXPECT_EQ(initTextError(*title, "anything"), "");
  EXPECT_EQ(initEntryText("<none>"), "");
  EXPECT_EQ(initEntryText("  7 "), "7");

  const struct {
    const char* name;
    bool subscribed, published, drivers;
    bool want;
  } shown[] = {{"subscribed_events", false, true, true, false},
               {"subscribed_events", true, false, false, true},
               {"published_events", false, true, false, true},
               {"driver_connections", true, true, false, false},
               {"area", false, false, false, true}};
  for (const auto& s : shown)
    EXPECT_EQ(initPropertyVisible(s.name, {s.subscribed, s.published, s.drivers}), s.want)
        << s.name;
}

TEST(ValueTreeRules, ArrayElements) {
  const struct {
    const char* name;
    int count;
    int number;
    const char* renamed;  // with number 2; nullptr: none
  } cases[] = {
      {"x[3]", 3, 3, "x[2]"}, {"x[3]", 2, 0, "x[2]"}, {"x[0]", 3, 0, "x[2]"},
      {"x[a]", 3, 0, "x[2]"}, {"x", 3, 0, nullptr},   {"x[2", 3, 2, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arrayElementNumber(c.name, c.count), c.number) << c.name;
    const auto r = renumberedElement(c.name, 2);
    EXPECT_EQ(r.has_value(), c.renamed != nullptr) << c.name;
    if (r && c.renamed) {
      EXPECT_EQ(*r, c.renamed);
    }
  }
  EXPECT_EQ(deleteElementQuestion("x[2]"), "Delete x[2] ?");
  EXPECT_EQ(childFullName("pasture", TParentKind::record, "dm"), "pasture:dm");
  EXPECT_EQ(childFullName("pasture", TParentKind::array, "[2]"), "pasture[2]");
  EXPECT_EQ(childFullName("paddock", TParentKind::other, "area"), "paddock.area");
}

TEST(ValueTreeRules, OutputsListEntries) {
  auto outputs = prop("outputs",
                      "<type array=\"T\"><element><field name=\"varname\" kind=\"string\"/>"
                      "<field name=\"alias\" kind=\"string\"/></element></type>");
  outputs->setElementCount(2);
  outputs->getMember(1)->getFieldByName("varname")->setValue("paddock.Area");
  outputs->getMember(1)->getFieldByName("alias")->setValue("Area");
  outputs->getMember(2)->getFieldByName("varname")->setValue("paddock.lai");
  const struct {
    const char* name;
    bool ignoreCase;
    int want;
  } cases[] = {{"paddock.area", true, 1},
               {"paddock.area", false, 0},
               {"paddock.Area", false, 1},
               {"PADDOCK.LAI", true, 2},
               {"paddock.dm", true, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(outputEntryIndex(outputs.get(), c.name, c.ignoreCase), c.want) << c.name;
  EXPECT_EQ(outputEntryIndex(nullptr, "x", true), 0);
  EXPECT_EQ(outputEntryField(outputs->getMember(1), "alias"), "Area");
  EXPECT_EQ(outputEntryField(outputs->getMember(2), "alias"), "");
  EXPECT_EQ(outputEntryField(outputs->getMember(1), "aggreg"), "");
}

TEST(ValueTreeRules, OutputsTreeCells) {
  const struct {
    const char* label;
    TOutputCell cell;
    const char* aggreg;
    const char* places;
    const char* alias;
  } cases[] = {
      {"real below a component", {"sum", "Area", 2, false, false, true}, "sum", "2", "Area"},
      {"real in a value", {"sum", "dm", 2, false, false, false}, "sum", "2", "dm"},
      {"text in a value", {"none", "t", 2, false, true, false}, "", "", "t"},
      {"text below a component", {"none", "t", -1, false, true, true}, "none", "", "t"},
      {"under a ticked value", {"sum", "x", 2, true, false, false}, "", "", ""},
      {"no places", {"ave", "y", -1, false, false, true}, "ave", "", "y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outputCellText(c.cell, 1), c.aggreg) << c.label;
    EXPECT_EQ(outputCellText(c.cell, 2), c.places) << c.label;
    EXPECT_EQ(outputCellText(c.cell, 3), c.alias) << c.label;
    EXPECT_EQ(outputCellText(c.cell, 0), "") << c.label;
  }
  const struct {
    const char* text;
    std::optional<int> want;
  } places[] = {{"3", 3},
                {" 4 ", 4},
                {"-1", -1},
                {"+2", 2},
                {"", std::nullopt},
                {"2.5", std::nullopt},
                {"x", std::nullopt},
                {"++2", std::nullopt}};
  for (const auto& p : places) EXPECT_EQ(decPlacesEntry(p.text), p.want) << p.text;

  auto real = prop("a", "<type kind=\"double\"/>");
  auto whole = prop("b", "<type kind=\"integer4\"/>");
  EXPECT_EQ(defaultDecPlaces(real.get()), 2);
  EXPECT_EQ(defaultDecPlaces(whole.get()), -1);
  EXPECT_EQ(defaultDecPlaces(nullptr), -1);
  for (const char* n : {"published_events", "subscribed_events", "driver_connections"})
    EXPECT_TRUE(isHiddenOutputProperty(n)) << n;
  EXPECT_FALSE(isHiddenOutputProperty("area"));
}

TEST(ValueTreeRules, TickOfAParent) {
  const struct {
    int count, ticked, touched;
    TTick want;
  } cases[] = {{3, 3, 3, TTick::ticked},
               {3, 1, 1, TTick::partly},
               {3, 0, 1, TTick::partly},
               {3, 0, 0, TTick::unticked},
               {0, 0, 0, TTick::ticked}};
  for (const auto& c : cases)
    EXPECT_EQ(parentTick(c.count, c.ticked, c.touched), c.want)
        << c.count << " " << c.ticked << " " << c.touched;
  EXPECT_TRUE(containsNoCase("Paddock.Area", "AREA"));
  EXPECT_FALSE(containsNoCase("paddock", "lai"));
}

}  // namespace
}  // namespace vdn

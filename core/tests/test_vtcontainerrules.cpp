// The value trees' rules without a window: standard components, what the trees list, init
// value cells, checks and entries, array element names, outputs lists, the outputs tree's cells,
// choices, full names and ticks, and the outputs databases of output components.
#include "core/vtcontainerrules.h"
#include "core/vtoutputrules.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/initvalue.h"
#include "core/outvars.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vdn {
namespace {

// Builds a property whose element has access "both" and init "T" around the given type markup. The
// tests use it to make values whose kind, unit, limits and array shape come only from that markup.
std::unique_ptr<TCompProperty> prop(const std::string& name, const std::string& type) {
  return std::make_unique<TCompProperty>("<property name=\"" + name +
                                         "\" access=\"both\" init=\"T\">" + type + "</property>");
}

// The library stem alone (case folded, either separator) marks "output", "Horolan", "sequencer"
// and "manager" libraries. The class "output" or "Time Server" also marks a component.
// "outputs.so" counts as an output only when its class says so.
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
  // A fresh component per row keeps one row's executable and class from leaking into the next.
  for (const auto& c : cases) {
    TDXLComponent comp;
    comp.setExecutable(c.exe);
    comp.setCompClass(c.cls);
    EXPECT_EQ(isOutputComp(&comp), c.output) << c.exe;
    EXPECT_EQ(isTimeServerComp(&comp), c.clock) << c.exe;
    EXPECT_EQ(isSequencerComp(&comp), c.sequencer) << c.exe;
    EXPECT_EQ(isManagerComp(&comp), c.manager) << c.exe;
  }
  // A null component is rejected rather than dereferenced.
  EXPECT_FALSE(isOutputComp(nullptr));
  // A stem is the lowercased file name after the last separator with its extension dropped. A name
  // that is nothing but an extension, such as ".so", comes back whole.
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
  // The failure output names the value and column, so a bad row in the table is easy to find.
  for (const auto& c : cases)
    EXPECT_EQ(initCellText(*c.v, c.column), c.want) << c.v->name() << " column " << c.column;

  // initTextError returns "" for text it would accept: a number inside the limits, or an empty
  // entry. Otherwise it returns a message naming the text, or the value, property and range. The
  // whole text must parse, so "5x" fails like "five".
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
  // An integer rejects fractional text, and a string property accepts any text.
  EXPECT_EQ(initTextError(*lo, "2.5"), "'2.5' is not a valid integer value");
  EXPECT_EQ(initTextError(*title, "anything"), "");
  EXPECT_EQ(initEntryText("<none>"), "");
  EXPECT_EQ(initEntryText("  7 "), "7");

  // The braces give the subscribed, published and driver flags in that order. Each event list is
  // shown only when its own flag is set, even if the other flags are on. driver_connections stays
  // hidden with its flag off, and "area" shows with every flag off.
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

// arrayElementNumber reads the digits after "[" even without a closing bracket ("x[2" gives 2). It
// returns 0 for a number outside 1..count, for non-digits or for no bracket. renumberedElement
// needs a closed bracket and replaces whatever it holds, so "x[a]" becomes "x[2]".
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
    // Both checks guard the dereference, so a row whose expectation disagrees with the result
    // cannot crash the test.
    if (r && c.renamed) {
      EXPECT_EQ(*r, c.renamed);
    }
  }
  // The question puts a space before the question mark.
  EXPECT_EQ(deleteElementQuestion("x[2]"), "Delete x[2] ?");
  // Below a record the separator is ":", below another kind it is ".". Below an array nothing is
  // added, because the child name already carries its brackets.
  EXPECT_EQ(childFullName("pasture", TParentKind::record, "dm"), "pasture:dm");
  EXPECT_EQ(childFullName("pasture", TParentKind::array, "[2]"), "pasture[2]");
  EXPECT_EQ(childFullName("paddock", TParentKind::other, "area"), "paddock.area");
}

// outputEntryIndex returns the 1-based position of the entry whose varname matches, compared with
// or without case. It returns 0 when nothing matches or the list is null.
TEST(ValueTreeRules, OutputsListEntries) {
  auto outputs = prop("outputs",
                      "<type array=\"T\"><element><field name=\"varname\" kind=\"string\"/>"
                      "<field name=\"alias\" kind=\"string\"/></element></type>");
  // Elements are numbered from 1, so the count must be set before getMember(1) and getMember(2)
  // are used.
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
  // A field left unset and a field the element type lacks ("aggreg") both read as empty text.
  EXPECT_EQ(outputEntryField(outputs->getMember(1), "alias"), "Area");
  EXPECT_EQ(outputEntryField(outputs->getMember(2), "alias"), "");
  EXPECT_EQ(outputEntryField(outputs->getMember(1), "aggreg"), "");
}

// The braces give aggregation, alias, places, whether the row is under a ticked value, whether it
// is text and whether it sits directly below a component. Column 1 shows the aggregation, 2 the
// places (-1 shows nothing) and 3 the alias. Under a ticked value every column is blank. Text
// shows its aggregation only directly below a component, and never shows places.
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
  // decPlacesEntry accepts one optional sign, surrounding spaces and a whole number. -1 is
  // allowed. Empty, fractional, lettered and doubly signed text give no value.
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

  // A real defaults to 2 places, while an integer or null value gets -1, which the cells above
  // show as blank.
  auto real = prop("a", "<type kind=\"double\"/>");
  auto whole = prop("b", "<type kind=\"integer4\"/>");
  EXPECT_EQ(defaultDecPlaces(real.get()), 2);
  EXPECT_EQ(defaultDecPlaces(whole.get()), -1);
  EXPECT_EQ(defaultDecPlaces(nullptr), -1);
  for (const char* n : {"published_events", "subscribed_events", "driver_connections"})
    EXPECT_TRUE(isHiddenOutputProperty(n)) << n;
  EXPECT_FALSE(isHiddenOutputProperty("area"));
}

// parentTick takes the child count, ticked children and touched children. If every child is
// ticked, or there are no children at all, the result is ticked. If any child is touched but not
// all are ticked, the result is partly, even with none ticked (3, 0, 1). With nothing touched it
// is unticked.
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
  // An empty filter keeps every name, the empty one included. Otherwise the name must contain the
  // filter regardless of case, so "dm" keeps "Pasture.DM".
  const struct {
    const char* name;
    const char* filter;
    bool keeps;
  } filters[] = {{"Pasture.DM", "dm", true},
                 {"area", "dm", false},
                 {"area", "", true},
                 {"", "", true},
                 {"", "a", false}};
  for (const auto& f : filters)
    EXPECT_EQ(filterKeeps(f.name, f.filter), f.keeps) << f.name << " / " << f.filter;
}

// storeInitEntry trims the entry, checks it as initTextError does and stores it, returning no
// value. On an error it returns the message and leaves the value as it was. The rows share pct, so
// a rejected row expects 42.5, the value stored by the row before it.
TEST(ValueTreeRules, InitEntriesStoredInTheValue) {
  auto pct = prop("pct", "<type kind=\"double\"><minval>0</minval><maxval>100</maxval></type>");
  auto count = prop("count", "<type kind=\"integer4\"/>");
  auto title = prop("title", "<type kind=\"string\"/>");
  auto list = prop("levels", "<type kind=\"double\" array=\"T\" count=\"2\"/>");
  pct->setValue(5.0);
  count->setValue(3);
  const struct {
    TTypedValue* v;
    const char* typed;
    const char* error;  // nullptr: stored
    const char* after;  // the value's text afterwards
  } cases[] = {
      {pct.get(), " 42.5 ", nullptr, "42.5"},
      {pct.get(), "150", "The value 150 of pct is outside its range 0.0 to 100.0", "42.5"},
      {pct.get(), "abc", "'abc' is not a valid floating point value", "42.5"},
      {pct.get(), "", nullptr, "0.0"},  // an empty entry clears a number
      {count.get(), "2.5", "'2.5' is not a valid integer value", "3"},
      {count.get(), " 7 ", nullptr, "7"},
      {title.get(), "wheat paddock", nullptr, "wheat paddock"},
      {title.get(), "  trimmed  ", nullptr, "trimmed"},
      {title.get(), "<none>", nullptr, ""},
      {title.get(), "Größe", nullptr, "Größe"},
  };
  // valueText is read after every entry, the rejected ones included, to confirm that a failed
  // store leaves the old text.
  for (const auto& c : cases) {
    const std::optional<std::string> error = storeInitEntry(*c.v, c.typed);
    EXPECT_EQ(error.has_value(), c.error != nullptr) << c.v->name() << " '" << c.typed << "'";
    if (error && c.error) {
      EXPECT_EQ(*error, c.error);
    }
    EXPECT_EQ(valueText(c.v), c.after) << c.v->name() << " '" << c.typed << "'";
  }
  // Only column 1 of a value that is not an array can be edited. A null value never can.
  const struct {
    const TTypedValue* v;
    int column;
    bool want;
  } editable[] = {{pct.get(), 1, true},   {pct.get(), 0, false}, {pct.get(), 2, false},
                  {list.get(), 1, false}, {nullptr, 1, false},   {title.get(), 1, true}};
  for (const auto& e : editable)
    EXPECT_EQ(initCellEditable(e.v, e.column), e.want)
        << (e.v ? e.v->name() : "none") << " " << e.column;
}

// renumberedElements lists every bracketed name, unchanged ones included, as its index in the
// input, its new 1-based number and its new name. Names without brackets keep their index but use
// up no number. For example, "x[4]" at index 2 becomes number 2.
TEST(ValueTreeRules, ElementsRenumberedAfterADeletion) {
  const struct {
    std::vector<std::string> names;
    std::vector<TElementRename> want;
  } cases[] = {
      {{"[1]", "[3]"}, {{0, 1, "[1]"}, {1, 2, "[2]"}}},
      {{"x[2]", "note", "x[4]"}, {{0, 1, "x[1]"}, {2, 2, "x[2]"}}},
      {{"plain"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(renumberedElements(c.names), c.want) << c.names.size();
  // An array member is named by its bracketed number, and a record member by its field name.
  EXPECT_EQ(memberNodeName("", true, 3), "[3]");
  EXPECT_EQ(memberNodeName("dm", false, 1), "dm");
  // registeredIconNumber reads a signed whole number with surrounding spaces. Anything else, empty
  // text included, gives 0.
  const struct {
    const char* text;
    int want;
  } icons[] = {{"3", 3}, {" 12 ", 12}, {"+4", 4}, {"-2", -2}, {"", 0}, {"x", 0}, {"2.5", 0}};
  for (const auto& i : icons) EXPECT_EQ(registeredIconNumber(i.text), i.want) << i.text;
}

// Sequencer and output components are left out of the outputs tree, and time server, manager and
// ordinary components are listed.
TEST(ValueTreeRules, WhatTheOutputsTreeLists) {
  const struct {
    const char* exe;
    bool listed;
  } comps[] = {{"sequencer.dll", false},
               {"output.so", false},
               {"Horolan.so", true},
               {"manager.dll", true},
               {"wheat.so", true}};
  for (const auto& c : comps) {
    TDXLComponent comp;
    comp.setExecutable(c.exe);
    EXPECT_EQ(listedInOutputTree(&comp), c.listed) << c.exe;
  }
  EXPECT_FALSE(listedInOutputTree(nullptr));
  // A property is offered only if it can be read ("read" or "both") and its name is not one of the
  // hidden ones.
  const struct {
    const char* name;
    const char* access;
    bool offered;
  } props[] = {{"area", "read", true},
               {"area", "both", true},
               {"area", "write", false},
               {"published_events", "read", false},
               {"driver_connections", "read", false}};
  for (const auto& p : props) {
    TCompProperty v("<property name=\"" + std::string(p.name) + "\" access=\"" + p.access +
                    "\"><type kind=\"double\"/></property>");
    EXPECT_EQ(offeredAsOutput(v), p.offered) << p.name << " " << p.access;
  }
}

// The entry type has varname, alias, decplaces and aggreg fields, as an output component's outputs
// list has.
TEST(ValueTreeRules, RecordedOutputsAndChoices) {
  const std::string entryType =
      "<type array=\"T\"><element><field name=\"varname\" kind=\"string\"/>"
      "<field name=\"alias\" kind=\"string\"/><field name=\"decplaces\" kind=\"integer4\"/>"
      "<field name=\"aggreg\" kind=\"string\"/></element></type>";
  TDXLComponent out;
  out.setExecutable("output.dll");
  out.addProperty(std::make_unique<TCompProperty>(
      "<property name=\"outputs\" access=\"both\" init=\"T\">" + entryType + "</property>"));
  // outputsList returns the component's "outputs" property. The test asserts non-null because the
  // later calls dereference it.
  TTypedValue* list = outputsList(out);
  ASSERT_NE(list, nullptr);
  list->setElementCount(2);
  list->getMember(1)->getFieldByName("varname")->setValue("paddock.Area");
  list->getMember(1)->getFieldByName("alias")->setValue("ha");
  list->getMember(1)->getFieldByName("decplaces")->setValue(3);
  list->getMember(1)->getFieldByName("aggreg")->setValue("Average");
  list->getMember(2)->getFieldByName("varname")->setValue("paddock.lai");
  // recordedOutput matches varname without case. It returns null for an unknown name, a null
  // component, or a component with no outputs list.
  EXPECT_EQ(recordedOutput(&out, "PADDOCK.area"), list->getMember(1));
  EXPECT_EQ(recordedOutput(&out, "paddock.dm"), nullptr);
  EXPECT_EQ(recordedOutput(nullptr, "paddock.area"), nullptr);
  TDXLComponent bare;
  EXPECT_EQ(outputsList(bare), nullptr);
  EXPECT_EQ(recordedOutput(&bare, "paddock.area"), nullptr);

  // The choice holds the aggregation, alias and places read from the entry. The second argument is
  // used only when the entry has no decplaces field.
  EXPECT_EQ(recordedOutputChoice(*list->getMember(1), 5), (TOutputChoice{"Average", "ha", 3}));
  // An entry without a number keeps the places it had.
  auto noPlaces = prop("e",
                       "<type><field name=\"alias\" kind=\"string\"/>"
                       "<field name=\"aggreg\" kind=\"string\"/></type>");
  EXPECT_EQ(recordedOutputChoice(*noPlaces, 5), (TOutputChoice{"", "", 5}));

  // A new choice always gets aggregation "none" and the given full name as alias. A real, an array
  // of reals, or a record with a real field gets 2 places; text and a record of integers only get
  // -1.
  auto real = prop("area", "<type kind=\"double\"/>");
  auto text = prop("label", "<type kind=\"string\"/>");
  auto reals = prop("lai", "<type kind=\"double\" array=\"T\" count=\"2\"/>");
  auto rec = prop("pasture",
                  "<type><field name=\"dm\" kind=\"double\"/><field name=\"n\" "
                  "kind=\"integer4\"/></type>");
  auto counts = prop("n", "<type><field name=\"k\" kind=\"integer4\"/></type>");
  const struct {
    const TTypedValue* v;
    int places;
    bool scalarText;
  } fresh[] = {{real.get(), 2, false},
               {text.get(), -1, true},
               {reals.get(), 2, false},
               {rec.get(), 2, false},
               {counts.get(), -1, false}};
  for (const auto& f : fresh) {
    EXPECT_EQ(newOutputChoice(*f.v, "p." + f.v->name()),
              (TOutputChoice{"none", "p." + f.v->name(), f.places}))
        << f.v->name();
    EXPECT_EQ(isScalarText(*f.v), f.scalarText) << f.v->name();
  }

  // editOutputChoice changes one column and reports whether it accepted the text. Column 1 sets
  // the aggregation, 2 the places (trimmed, numbers only) and 3 the alias. A rejected entry leaves
  // the choice untouched.
  const struct {
    int column;
    const char* text;
    bool accepted;
    TOutputChoice after;
  } edits[] = {{1, "Sum", true, {"Sum", "a", 2}},
               {2, " 4 ", true, {"none", "a", 4}},
               {2, "four", false, {"none", "a", 2}},
               {3, "area_ha", true, {"none", "area_ha", 2}}};
  // Only columns 1 to 3 are choice columns.
  for (int column : {0, 4, -1}) EXPECT_FALSE(outputChoiceColumn(column)) << column;
  for (const auto& e : edits) {
    EXPECT_TRUE(outputChoiceColumn(e.column)) << e.column;
    TOutputChoice c{"none", "a", 2};
    EXPECT_EQ(editOutputChoice(c, e.column, e.text), e.accepted) << e.column << " " << e.text;
    EXPECT_EQ(c, e.after) << e.column << " " << e.text;
  }
}

// Ancestors are listed nearest first, and each step's kind chooses the separator between that step
// and the name below it, as in childFullName. So "[2]" with kind other joins ".dm", and "pasture"
// with kind array joins "[2]". A step with an empty name and no kind is skipped.
TEST(ValueTreeRules, FullNamesBelowAncestors) {
  const struct {
    const char* name;
    std::vector<TNameStep> ancestors;
    const char* want;
  } cases[] = {
      {"dm",
       {{"[2]", TParentKind::other},
        {"pasture", TParentKind::array},
        {"paddock", TParentKind::other}},
       "paddock.pasture[2].dm"},
      {"dm", {{"[2]", TParentKind::record}, {"pasture", TParentKind::array}}, "pasture[2]:dm"},
      {"area", {{"", std::nullopt}, {"farm", TParentKind::other}}, "farm.area"},
      {"area", {}, "area"},
  };
  for (const auto& c : cases) EXPECT_EQ(fullNameBelow(c.name, c.ancestors), c.want) << c.want;
  // Stored codes map 99 to array and 999 to record. Any other code seen here, such as 6, maps to
  // other.
  EXPECT_EQ(storedParentKind(99), TParentKind::array);
  EXPECT_EQ(storedParentKind(999), TParentKind::record);
  EXPECT_EQ(storedParentKind(6), TParentKind::other);
  auto rec = prop("r", "<type><field name=\"a\" kind=\"double\"/></type>");
  auto arr = prop("l", "<type kind=\"double\" array=\"T\"/>");
  auto one = prop("x", "<type kind=\"double\"/>");
  EXPECT_EQ(valueParentKind(*rec), TParentKind::record);
  EXPECT_EQ(valueParentKind(*arr), TParentKind::array);
  EXPECT_EQ(valueParentKind(*one), TParentKind::other);
  // endsOutputName is true when the component is the owner or is an output component. It is false
  // for any other component, and when there is no owner.
  TDXLComponent owner, other, output;
  other.setExecutable("wheat.so");
  output.setExecutable("output.so");
  EXPECT_TRUE(endsOutputName(owner, &owner));
  EXPECT_FALSE(endsOutputName(other, &owner));
  EXPECT_TRUE(endsOutputName(output, &owner));
  EXPECT_FALSE(endsOutputName(other, nullptr));
}

// The braces give value, child rows, ticked rows and whether the icon is the simple one. A scalar,
// or a container with every row ticked, gives both flags. A record with any row unticked, or with
// no rows, gives neither. A partly ticked or empty array keeps only the second flag.
TEST(ValueTreeRules, TickedRowsCollected) {
  auto one = prop("x", "<type kind=\"double\"/>");
  auto arr = prop("l", "<type kind=\"double\" array=\"T\" count=\"2\"/>");
  auto empty = prop("e", "<type kind=\"double\" array=\"T\"/>");
  auto rec = prop("r", "<type><field name=\"a\" kind=\"double\"/></type>");
  const struct {
    const char* label;
    const TTypedValue* v;
    int children, ticked;
    bool simpleIcon;
    TChosenRow want;
  } values[] = {
      {"scalar", one.get(), 0, 0, false, {true, true}},
      {"array all ticked", arr.get(), 2, 2, true, {true, true}},
      {"array partly ticked, array icon", arr.get(), 2, 1, true, {false, true}},
      {"record partly ticked", rec.get(), 1, 0, false, {false, false}},
      {"record all ticked", rec.get(), 1, 1, false, {true, true}},
      {"record without rows", rec.get(), 0, 0, false, {false, false}},
      {"empty array", empty.get(), 0, 0, false, {false, true}},
  };
  for (const auto& c : values)
    EXPECT_EQ(chosenValueRow(*c.v, c.children, c.ticked, c.simpleIcon), c.want) << c.label;
  // The same rule is applied to stored parent codes. An array with no rows and no simple icon
  // gives neither flag. A code 6 row gives the second flag only with the simple icon.
  const struct {
    const char* label;
    int code, children, ticked;
    bool simpleIcon;
    TChosenRow want;
  } stored[] = {
      {"record all ticked", 999, 2, 2, false, {true, true}},
      {"array partly ticked", 99, 2, 1, true, {false, true}},
      {"array without rows", 99, 0, 0, false, {false, false}},
      {"real", 6, 0, 0, true, {false, true}},
      {"other icon", 6, 0, 0, false, {false, false}},
  };
  for (const auto& c : stored)
    EXPECT_EQ(chosenStoredRow(c.code, c.children, c.ticked, c.simpleIcon), c.want) << c.label;
}

// Each name is split at the component's dot into CompName and VarName. Without a dot the component
// is empty, a trailing dot leaves an empty variable, and a leading dot leaves an empty component.
// ShortName is the last step after ":" or the final element, so "...:layers[2]" gives "[2]".
TEST(ValueTreeRules, StoredVariableNamesSplit) {
  // Names without a component, ending in a dot, or with elements below fields.
  const struct {
    const char* name;
    const char* comp;
    const char* var;
    const char* shortName;
  } cases[] = {
      {"area", "", "area", "area"},
      {"paddock.", "paddock", "", ""},
      {"farm.pasture[1]:layers[2]", "farm", "pasture[1]:layers[2]", "[2]"},
      {"farm.crop:lai", "farm", "crop:lai", "lai"},
      {".today", "", "today", "today"},
  };
  for (const auto& c : cases) {
    // The fifth and sixth numeric arguments come back as Parent() and AttrIndex() whatever the
    // name is.
    const TOutVar v(nullptr, "m2/m2", 6, 3, 4, 5, 11, c.name);
    EXPECT_EQ(v.CompName(), c.comp) << c.name;
    EXPECT_EQ(v.VarName(), c.var) << c.name;
    EXPECT_EQ(v.ShortName(), c.shortName) << c.name;
    EXPECT_EQ(v.Parent(), 4) << c.name;
    EXPECT_EQ(v.AttrIndex(), 5) << c.name;
  }
}

// outputSetting reads a component's property value when the component has one by that name. An
// array or a missing name gives "". For a component with only init text, it parses the text and
// matches the init name without case ("dbname" finds "DBName"). Arrays there, and unparsable text,
// give "".
TEST(ValueTreeRules, OutputComponentSettings) {
  // A component described by its library: properties first, then init values.
  TDXLComponent described;
  described.setName("outputs");
  described.addProperty(prop("dbname", "<type kind=\"string\"/>"));
  described.addProperty(prop("kind", "<type kind=\"string\"/>"));
  described.addProperty(prop("levels", "<type kind=\"double\" array=\"T\" count=\"2\"/>"));
  described.getPropertyByName("dbname")->setValue("/data/farm.db");
  described.getPropertyByName("kind")->setValue("SQLite");
  // A document read without the library's description keeps its init data as text.
  TDXLComponent bare;
  bare.setName("results");
  bare.setInitText(
      "<initdata><![CDATA[<initsection><init name=\"DBName\" kind=\"string\"><val>run.mdb"
      "</val></init><init name=\"kind\" kind=\"string\"><val>MS Access</val></init>"
      "<init name=\"outputs\" array=\"T\"><element><field name=\"varname\" kind=\"string\">"
      "<val>paddock.area</val></field></element></init></initsection>]]></initdata>");
  TDXLComponent broken;
  broken.setInitText("<initdata><![CDATA[<initsection><init]]></initdata>");
  const struct {
    const TDXLComponent* comp;
    const char* name;
    const char* want;
  } cases[] = {
      {&described, "dbname", "/data/farm.db"},
      {&described, "levels", ""},
      {&described, "title", ""},
      {&bare, "dbname", "run.mdb"},
      {&bare, "outputs", ""},
      {&broken, "dbname", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outputSetting(*c.comp, c.name), c.want) << c.comp->Name() << " " << c.name;

  // TDBOutInfo lowercases the kind. It takes its outputs list from the parsed init text, so the
  // described component, whose properties include no outputs list, has none. RunID is 1 for this
  // component.
  TDBOutInfo fromLibrary(described);
  EXPECT_EQ(fromLibrary.Name(), "outputs");
  EXPECT_EQ(fromLibrary.DBName(), "/data/farm.db");
  EXPECT_EQ(fromLibrary.Kind(), "sqlite");
  EXPECT_EQ(fromLibrary.Outputs(), nullptr);
  TDBOutInfo fromScript(bare);
  EXPECT_EQ(fromScript.DBName(), "run.mdb");
  EXPECT_EQ(fromScript.Kind(), "ms access");
  ASSERT_NE(fromScript.Outputs(), nullptr);
  EXPECT_EQ(outputEntryIndex(fromScript.Outputs(), "paddock.area", false), 1);
  EXPECT_EQ(fromScript.RunID(), 1);
}

// copiedRowText writes one tab per depth level, then the cells joined by tabs. Trailing empty
// cells are dropped but inner ones are kept, so ("[2]", "", "integer4") at depth 1 gives
// "\t[2]\t\tinteger4". An empty row at depth 1 is just the tab.
TEST(ValueTreeRules, CopiedRowsAndAggregations) {
  const struct {
    int depth;
    std::vector<std::string> cells;
    const char* want;
  } rows[] = {
      {0, {"pct", "5.0", "double", "%", "", "", ""}, "pct\t5.0\tdouble\t%"},
      {1, {"[2]", "", "integer4"}, "\t[2]\t\tinteger4"},
      {2, {"dm", "", ""}, "\t\tdm"},
      {0, {"", ""}, ""},
      {1, {}, "\t"},
  };
  for (const auto& r : rows) EXPECT_EQ(copiedRowText(r.depth, r.cells), r.want) << r.want;
  // The outputs tree offers six aggregations, and the chosen list offers eight, the sixth being
  // "Std Dev.".
  EXPECT_EQ(outputTreeAggregations(),
            (std::vector<std::string>{"None", "Sum", "Average", "Maximum", "Minimum", "Count"}));
  EXPECT_EQ(chosenListAggregations().size(), 8u);
  EXPECT_EQ(chosenListAggregations()[5], "Std Dev.");
}

}  // namespace
}  // namespace vdn

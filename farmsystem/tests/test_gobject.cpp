/*
 * Tests the base object TSownfieldObject and its helpers. The areas covered are item-code
 * arithmetic and the type-name table, fresh GUID IDs, and field accessors that fall back to
 * defaults. They also include child lists and searches, moving, creating and deleting children,
 * comparing and copying structure, structure, ID and validity checks, version comparison, and HTML
 * and text descriptions. Toy subclasses stand in for real items, and the global environment
 * registers them so createLibraryObject and createChildObj can make them. folderWith builds a
 * code-108 folder with children named c0, c1 and so on, and childNames reads those names back as a
 * comma list for comparison.
 */
#include <gtest/gtest.h>

#include "core/sdmlvalue.h"
#include "farmsystem/gfolder.h"
#include "farmsystem/glibrary.h"
#include "toy_objects.h"

#include <regex>
#include <set>

namespace vdn {
namespace {

using test::ToyCost;
using test::ToyFarm;
using test::ToyPaddock;
using test::ToyPasture;
using test::ToyPrices;
using test::ToyRule;

// Runs the toy environment's setup before any TEST, so the factory can make the toy classes.
[[maybe_unused]] ::testing::Environment* const toyEnv =
    ::testing::AddGlobalTestEnvironment(new test::ToyFactoryEnvironment);

TEST(ItemCodes, TypeFolderAndGeneratedCode) {
  struct Case {
    int code;
    int type;
    bool folder;
  };
  // A code above 100 is the folder form of type code minus 100, and generateItemCode inverts the
  // pair. For example, 199 is a folder of type 99 and 99 is the plain type.
  const Case cases[] = {{107, 7, true}, {7, 7, false},   {0, 0, false},  {123, 23, true},
                        {8, 8, false},  {199, 99, true}, {99, 99, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(itemTypeOfCode(c.code), c.type) << c.code;
    EXPECT_EQ(isFolderCode(c.code), c.folder) << c.code;
    EXPECT_EQ(generateItemCode(c.type, c.folder), c.code) << c.code;
  }
  TGFolder f(107);
  EXPECT_EQ(f.ItemType(), 7);
  EXPECT_TRUE(f.isFolder());
  ToyPaddock p;
  EXPECT_EQ(p.ItemType(), 7);
  EXPECT_FALSE(p.isFolder());
}

TEST(ItemCodes, NamesOfTheTable) {
  struct Case {
    int type;
    const char* name;
  };
  // A type with no table entry, such as 30 or -1, is named "item type N" rather than left empty.
  const Case cases[] = {{0, "Report"},        {3, "Soil Water"},    {8, "Library"},
                        {13, "Farm System"},  {17, "Grazing rule"}, {23, "Management rule"},
                        {29, "Pasture rule"}, {30, "item type 30"}, {-1, "item type -1"}};
  for (const auto& c : cases) EXPECT_EQ(itemTypeName(c.type), c.name);
}

TEST(SownfieldObject, NewObjectHasStandardFieldsAndFreshId) {
  ToyPaddock a, b;
  // The ID is an upper-case hex GUID in braces, with version nibble 4 and variant 8 to B, 38
  // characters in all.
  const std::regex guid(
      "\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  EXPECT_TRUE(std::regex_match(a.ID(), guid)) << a.ID();
  EXPECT_EQ(a.ID().size(), 38u);
  EXPECT_NE(a.ID(), b.ID());
  std::set<std::string> ids;
  // 1000 generated IDs must all differ.
  for (int i = 0; i < 1000; ++i) ids.insert(TSownfieldObject::generateID());
  EXPECT_EQ(ids.size(), 1000u);
  EXPECT_EQ(a.Name(), "");
  EXPECT_EQ(a.ChangedTime(), 0.0);
  EXPECT_TRUE(a.AllowSave());
  EXPECT_TRUE(a.AllowParamEditing());
  EXPECT_EQ(a.Parent(), nullptr);
  // The class version is 0.27, while ParsedVersion stays 0 until something stores one (see
  // Versioned).
  EXPECT_EQ(a.Version(), 0.27);
  EXPECT_EQ(a.ParsedVersion(), 0.0);
  EXPECT_EQ(a.ObjectType(), "");
  EXPECT_EQ(TGLibrary().ObjectType(), "library");
}

// An object whose record lacks the standard fields still answers, with the defaults.
class Bare : public TSownfieldObject {
 public:
  // The record holds only a double field x, so the standard name, ID and time fields have nothing
  // to read or write.
  Bare() { initAttributes("<type name=\"bare\"><field name=\"x\" kind=\"double\"/></type>"); }
  bool edit() override { return false; }
};

TEST(SownfieldObject, AccessorsTolerateMissingFields) {
  Bare b;
  // The setters do nothing on a missing field rather than throw, and the getters return their
  // defaults.
  b.setName("ignored");
  b.setChangedTime(5);
  EXPECT_EQ(b.Name(), "");
  EXPECT_EQ(b.ID(), "");
  EXPECT_EQ(b.ChangedTime(), 0.0);
  // The static getters take a field pointer and return the given default when it is null.
  EXPECT_EQ(TSownfieldObject::getStrValue(nullptr, "d"), "d");
  EXPECT_EQ(TSownfieldObject::getRealValue(nullptr, 2.5), 2.5);
  EXPECT_EQ(TSownfieldObject::getIntValue(nullptr, 7), 7);
  EXPECT_TRUE(TSownfieldObject::getBoolValue(nullptr, true));
  EXPECT_EQ(TSownfieldObject::getDateValue(nullptr), 0);
  // Field x was never set, so it reads as "0.0". A field name that is not present gives the
  // supplied default.
  EXPECT_EQ(TSownfieldObject::getFieldStr(b.attributeRecord(), "x"), "0.0");
  EXPECT_EQ(TSownfieldObject::getFieldStr(b.attributeRecord(), "none", "dflt"), "dflt");
  TSownfieldObject::setRealValue(nullptr, 1.0);  // nothing to do, nothing raised
  // A text that is not a number reads as the default rather than raising.
  ToyPaddock p;
  // The text "soon" in the date field cannot be read as a number, so the default -1 is returned.
  p.field("sown")->setValue(std::string_view("soon"));
  EXPECT_EQ(TSownfieldObject::getRealValue(p.field("sown"), -1.0), -1.0);
}

TEST(SownfieldObject, DayInYearDates) {
  ToyPaddock p;
  TTypedValue* sown = p.field("sown");
  struct Case {
    TPackedDate date;
    const char* text;
  };
  // A packed date with year 0 shows as day and month only, so 29 Feb is accepted. Date 0 means no
  // date and shows as empty text.
  const Case cases[] = {{packDate(5, 3, 0), "5 Mar"},
                        {packDate(30, 6, 0), "30 Jun"},
                        {packDate(29, 2, 0), "29 Feb"},
                        {0, ""}};
  for (const auto& c : cases) {
    TSownfieldObject::setDateValue(sown, c.date);
    EXPECT_EQ(sown->asString(), c.text);
    EXPECT_EQ(TSownfieldObject::getDateValue(sown), c.date) << c.text;
  }
  // Text that cannot be parsed as a date reads back as 0.
  sown->setValue(std::string_view("not a date"));
  EXPECT_EQ(TSownfieldObject::getDateValue(sown), 0);
}

// Builds a parent with children of the given codes, named c0, c1, ...
std::unique_ptr<TGFolder> folderWith(std::initializer_list<int> codes) {
  // Folder code 108 accepts every code used here, so no child is refused.
  auto f = std::make_unique<TGFolder>(108);
  int i = 0;
  for (int code : codes) {
    auto child = createLibraryObject(code, "test");
    child->setName("c" + std::to_string(i++));
    f->addChildObj(std::move(child));
  }
  return f;
}

std::string childNames(const TSownfieldObject& o) {
  std::string s;
  // Names are separated by commas, with none before the first.
  for (int i = 0; i < o.childCount(); ++i) s += (i ? "," : "") + o.getChildComponent(i)->Name();
  return s;
}

TEST(ObjectChildren, IndexBoundsAndSearches) {
  // The children are c0 a paddock, c1 a pasture (11), c2 a paddock folder (107) and c3 a paddock.
  auto f = folderWith({7, 11, 107, 7});
  f->getChildComponent(2)->addChildObj(std::make_unique<ToyPasture>());
  f->getChildComponent(2)->getChildComponent(0)->setName("deep");
  // An index of -1 or childCount() returns null rather than throwing.
  EXPECT_EQ(f->getChildComponent(-1), nullptr);
  EXPECT_EQ(f->getChildComponent(f->childCount()), nullptr);
  EXPECT_EQ(f->getChildComponent(3)->Name(), "c3");
  EXPECT_EQ(f->getChildComponent(3)->Parent(), f.get());

  // The list starts with a null entry to show it is cleared. The 3 results are c0, c2 and c3.
  std::vector<TSownfieldObject*> list{nullptr};
  // 107 is a paddock folder, of the paddock kind too; the list is cleared first.
  EXPECT_EQ(f->findAllChildObjectsOfType(ikPaddock, list).size(), 3u);
  std::vector<TSownfieldObject*> all;
  // The recursive walk is depth-first, with each child listed before its own children, so "deep"
  // follows c2 and comes before c3.
  f->getChildComponents(all, true);
  std::string order;
  for (auto* o : all) order += o->Name() + " ";
  EXPECT_EQ(order, "c0 c1 c2 deep c3 ");
  all.clear();
  EXPECT_EQ(f->getChildComponents(all, false).size(), 4u);

  // The non-recursive search looks only at direct children. The recursive one goes into c0 of g
  // and finds "inner" before reaching c1.
  EXPECT_EQ(f->findFirstObjectOfType(ikPasture, false)->Name(), "c1");
  auto g = folderWith({107, 11});
  g->getChildComponent(0)->addChildObj(std::make_unique<ToyPasture>());
  g->getChildComponent(0)->getChildComponent(0)->setName("inner");
  EXPECT_EQ(g->findFirstObjectOfType(ikPasture, true)->Name(), "inner");
  EXPECT_EQ(g->findFirstObjectOfType(ikPasture, false)->Name(), "c1");
  EXPECT_EQ(g->findFirstObjectOfType(ikFarmSystem, true), nullptr);
}

TEST(ObjectChildren, MoveChild) {
  struct Case {
    int cur, to;
    int result;
    const char* order;
  };
  // moveChild(cur, to) moves the child and returns its new index. When to is out of range (3 or
  // -1) the order stays and cur is returned, and cur -1 gives -1. For example, 0 to 2 takes c0 out
  // and puts it at index 2, giving c1,c2,c0.
  const Case cases[] = {{0, 2, 2, "c1,c2,c0"},  {2, 0, 0, "c2,c0,c1"},   {1, 3, 1, "c0,c1,c2"},
                        {1, -1, 1, "c0,c1,c2"}, {-1, 0, -1, "c0,c1,c2"}, {1, 1, 1, "c0,c1,c2"}};
  for (const auto& c : cases) {
    auto f = folderWith({7, 7, 7});
    EXPECT_EQ(f->moveChild(c.cur, c.to), c.result);
    EXPECT_EQ(childNames(*f), c.order) << c.cur << "->" << c.to;
  }
  auto f = folderWith({7, 7, 7});
  // The pointer overload takes an offset. Moving the first child up by -1 or the last child down
  // by +1 returns false and changes nothing. Child 1 moved by -1 swaps with c0.
  EXPECT_FALSE(f->moveChild(f->getChildComponent(0), -1));
  EXPECT_EQ(childNames(*f), "c0,c1,c2");
  EXPECT_TRUE(f->moveChild(f->getChildComponent(1), -1));
  EXPECT_EQ(childNames(*f), "c1,c0,c2");
  EXPECT_FALSE(f->moveChild(f->getChildComponent(2), 1));
}

TEST(ObjectChildren, CreateInsertDelete) {
  ToyFarm farm;
  // The fourth argument sets Empty and the fifth is the insert index. No maker exists for soil
  // water, so null comes back.
  EXPECT_EQ(farm.createChildObj(ikSoilWater, false, "x", false), nullptr);  // no class for 3
  // Index -1 and an index past the end (99) append, while 0 and 1 insert. The traced order is a,
  // then b,a, then b,c,a, then b,c,a,d.
  TSownfieldObject* a = farm.createChildObj(ikPaddock, false, "a", false, -1);
  TSownfieldObject* b = farm.createChildObj(ikPaddock, false, "b", true, 0);
  TSownfieldObject* c = farm.createChildObj(ikPaddock, false, "c", false, 1);
  farm.createChildObj(ikPaddock, false, "d", false, 99);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(childNames(farm), "b,c,a,d");
  EXPECT_TRUE(b->Empty);
  EXPECT_FALSE(a->Empty);
  EXPECT_EQ(b->Parent(), &farm);
  EXPECT_TRUE(farm.anyDescendantEmpty());
  // A child can be deleted by pointer or by index. Index 1 of c,a,d removes a. Index 5 and a
  // pointer that is not a child are ignored.
  farm.deleteChild(b);
  EXPECT_FALSE(farm.anyDescendantEmpty());
  farm.deleteChild(1);
  EXPECT_EQ(childNames(farm), "c,d");
  farm.deleteChild(5);
  farm.deleteChild(&farm);  // not a child: nothing
  EXPECT_EQ(childNames(farm), "c,d");
  farm.deleteChildren();
  EXPECT_EQ(farm.childCount(), 0);

  // A deep Empty descendant counts; the object itself does not.
  auto f = folderWith({107});
  // The object's own Empty flag does not count; only descendants do.
  f->Empty = true;
  EXPECT_FALSE(f->anyDescendantEmpty());
  f->getChildComponent(0)->createChildObj(ikPaddock, false, "e", true);
  EXPECT_TRUE(f->anyDescendantEmpty());
}

TEST(ObjectChildren, DeleteChildrenOfOneType) {
  auto f = folderWith({7, 7, 11, 7});
  // Only direct children of item type 7 are removed, so the pasture c2 remains.
  f->deleteChildren(ikPaddock);
  EXPECT_EQ(childNames(*f), "c2");
  EXPECT_EQ(f->getChildComponent(0)->ItemType(), 11);
}

TEST(ObjectChildren, SameStructure) {
  struct Case {
    std::initializer_list<int> mine;
    std::initializer_list<int> theirs;
    bool same;
  };
  // Item types are compared position by position over the other side's children. Extra children on
  // this side pass, while a missing child or a different order fails. A 107 folder matches a 7
  // paddock because only the item type is compared.
  const Case cases[] = {
      {{7, 11}, {}, true},   {{7, 11}, {7}, true},      {{7, 11}, {7, 11}, true},
      {{7}, {7, 11}, false}, {{7, 11}, {11, 7}, false}, {{107}, {7}, true},  // by item type
  };
  for (const auto& c : cases) {
    auto a = folderWith(c.mine);
    auto b = folderWith(c.theirs);
    EXPECT_EQ(a->sameStructure(*b, false), c.same);
  }
  auto a = folderWith({107});
  auto b = folderWith({107});
  b->getChildComponent(0)->addChildObj(std::make_unique<ToyPaddock>());
  // The non-recursive compare ignores grandchildren. The recursive one sees that b's folder has a
  // paddock that a's folder lacks.
  EXPECT_TRUE(a->sameStructure(*b, false));
  EXPECT_FALSE(a->sameStructure(*b, true));
  // With these flags the copy first fails on the differing structure. Once the trees match, it
  // takes the name but each copied object keeps its own ID.
  EXPECT_FALSE(a->copyEachChildFrom(*b, true, false, true));
  a->getChildComponent(0)->addChildObj(std::make_unique<ToyPaddock>());
  b->getChildComponent(0)->getChildComponent(0)->setName("copied");
  EXPECT_TRUE(a->copyEachChildFrom(*b, true, false, true));
  EXPECT_EQ(a->getChildComponent(0)->getChildComponent(0)->Name(), "copied");
  EXPECT_NE(a->getChildComponent(0)->getChildComponent(0)->ID(),
            b->getChildComponent(0)->getChildComponent(0)->ID());
}

TEST(ObjectCopying, ErrorTexts) {
  ToyPaddock p;
  ToyPasture q;
  p.setName("kept");
  try {
    // Copying between different item types throws with source then destination type, and it leaves
    // the destination's name as it was.
    p.copyFrom(static_cast<const TSownfieldObject&>(q));
    FAIL() << "no error";
  } catch (const FarmSystemError& e) {
    EXPECT_STREQ(e.what(), "Cannot copy attributes from type: 11 to type: 7");
  }
  EXPECT_EQ(p.Name(), "kept");
  try {
    p.copyTo(nullptr);
    FAIL() << "no error";
  } catch (const FarmSystemError& e) {
    EXPECT_STREQ(e.what(), "Cannot copy to destination TTypedValue from type: 7");
  }
  TGFolder a(107), b(105);
  // Two folders of different item types also refuse to copy.
  EXPECT_THROW(a.copyFrom(static_cast<const TSownfieldObject&>(b)), FarmSystemError);
}

TEST(ObjectCopying, IdAndNameKeptUnlessAsked) {
  struct Case {
    bool copyId, copyName;
  };
  const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    ToyPaddock src, dst;
    src.setName("source");
    src.field("area")->setValue(12.5);
    src.setAllowSave(false);
    dst.setName("dest");
    const std::string dstId = dst.ID();
    // Fields and AllowSave are always copied, while ID and name are copied only when the flags
    // ask.
    dst.copyFrom(src, c.copyId, c.copyName);
    EXPECT_EQ(dst.Name(), c.copyName ? "source" : "dest");
    EXPECT_EQ(dst.ID(), c.copyId ? src.ID() : dstId);
    EXPECT_EQ(dst.field("area")->asDouble(), 12.5);
    EXPECT_FALSE(dst.AllowSave());
  }
}

TEST(ObjectCopying, CopyToAndCopyInit) {
  ToyPaddock p;
  p.field("area")->setValue(3.5);
  // An empty value is built from p's DDML type, and copyTo fills its fields by name.
  TDDMLValue out(p.DDMLType(), "");
  p.copyTo(&out);
  EXPECT_EQ(out.getFieldByName("area")->asDouble(), 3.5);

  struct Case {
    const char* name;
    std::string initText;
    bool accepted;
  };
  // "12" given as a string is converted to the integer field. "twelve" is refused and leaves 12 in
  // place, an unknown field name is refused, and the array field takes both members.
  const Case cases[] = {
      {"area", "<init name=\"area\" kind=\"double\"><val>4.25</val></init>", true},
      {"count", "<init name=\"count\" kind=\"string\"><val>12</val></init>", true},  // converted
      {"count", "<init name=\"count\" kind=\"string\"><val>twelve</val></init>", false},
      {"nosuch", "<init name=\"nosuch\" kind=\"double\"><val>1</val></init>", false},
      {"notes", "<init name=\"notes\" kind=\"string\" array=\"T\"><val>a</val><val>b</val></init>",
       true},
  };
  for (const auto& c : cases) {
    TSDMLValue v(c.initText, "");
    EXPECT_EQ(p.copyInit(c.name, v), c.accepted) << c.initText;
  }
  EXPECT_EQ(p.field("area")->asDouble(), 4.25);
  EXPECT_EQ(p.field("count")->asInteger(), 12);  // the refused text left 12
  EXPECT_EQ(p.field("notes")->memberCount(), 2);
}

TEST(ObjectCopying, CopyAllToSkipsWhatTheDestinationCannotMake) {
  TGLibrary lib;
  lib.setName("lib");
  // Folder true with type paddock gives a 107 folder child.
  TSownfieldObject* folder = lib.createChildObj(ikPaddock, true, "paddocks", false);
  folder->createChildObj(ikPaddock, false, "north", false)->Empty = true;
  lib.createChildObj(ikFarmSystem, false, "farm", false)
      ->createChildObj(ikPaddock, false, "p", false);
  TSownfieldObject* pad = lib.getChildComponent(1)->getChildComponent(0);
  pad->addChildObj(std::make_unique<ToyPasture>());  // a paddock's factory makes pastures

  // A pasture's factory makes nothing, so a copy into one leaves its children behind.
  ToyPasture holder;
  // copyAllTo clears dest's old children and cannot recreate the paddock, because a pasture's
  // factory makes nothing, so dest ends up with no children.
  holder.addChildObj(std::make_unique<ToyPaddock>())->setName("lost");
  ToyPasture dest;
  dest.addChildObj(std::make_unique<ToyPaddock>())->setName("old");
  holder.copyAllTo(dest, false);
  EXPECT_EQ(dest.childCount(), 0);

  TGLibrary copy;
  // With IDs copied, the whole tree keeps its IDs, the Empty flag and the nested pasture under the
  // farm's paddock.
  lib.copyAllTo(copy, true);
  EXPECT_EQ(copy.ID(), lib.ID());
  EXPECT_EQ(copy.Name(), "lib");
  EXPECT_EQ(childNames(copy), "paddocks,farm");
  EXPECT_EQ(copy.getChildComponent(0)->ItemCode(), 107);
  EXPECT_TRUE(copy.getChildComponent(0)->getChildComponent(0)->Empty);
  EXPECT_EQ(copy.getChildComponent(0)->getChildComponent(0)->ID(),
            folder->getChildComponent(0)->ID());
  EXPECT_EQ(copy.getChildComponent(1)->getChildComponent(0)->getChildComponent(0)->ItemType(), 11);

  TGLibrary fresh;
  // Without copying IDs, the copied children get fresh ones.
  lib.copyAllTo(fresh, false);
  EXPECT_NE(fresh.getChildComponent(0)->ID(), lib.getChildComponent(0)->ID());
}

TEST(ObjectChecks, StructureWithoutFix) {
  struct Case {
    bool withRule;   // the farm's required child present
    bool withStray;  // a child it cannot contain
    int result;
    const char* message;
  };
  // Result 1 means a child the farm cannot contain, and 2 means a required child is missing. When
  // both apply, the missing rule is reported.
  const Case cases[] = {
      {true, false, 0, ""},
      {true, true, 1, "A Farm System cannot contain a Pasture"},
      {false, false, 2, "A Farm System should contain a Replacement rule"},
      {false, true, 2, "A Farm System should contain a Replacement rule"},
  };
  for (const auto& c : cases) {
    ToyFarm farm;
    if (c.withRule) farm.createChildObj(ikReplacementRule, false, "r", false);
    if (c.withStray) farm.addChildObj(std::make_unique<ToyPasture>());
    // The message starts as "stale" to show it is overwritten, even with empty text when the check
    // passes.
    std::string msg = "stale";
    EXPECT_EQ(farm.checkStructure(false, msg), c.result);
    EXPECT_EQ(msg, c.message);
    EXPECT_EQ(farm.childCount(), (c.withRule ? 1 : 0) + (c.withStray ? 1 : 0));  // nothing removed
  }
  // A folder never reports what it holds.
  TGFolder f(107);
  f.addChildObj(std::make_unique<ToyPasture>());
  std::string msg;
  EXPECT_EQ(f.checkStructure(false, msg), 0);
  EXPECT_EQ(msg, "");
}

TEST(ObjectChecks, StructureWithFix) {
  ToyFarm farm;
  farm.addChildObj(std::make_unique<ToyPasture>());
  std::string msg;
  // The fix removes the stray pasture and adds the missing rule (type 14), named in brackets and
  // marked Empty, which leaves exactly one child.
  EXPECT_EQ(farm.checkStructure(true, msg), 0);
  ASSERT_EQ(farm.childCount(), 1);
  TSownfieldObject* added = farm.getChildComponent(0);
  EXPECT_EQ(added->ItemType(), 14);
  EXPECT_EQ(added->Name(), "[add Replacement rule]");
  EXPECT_TRUE(added->Empty);
  EXPECT_EQ(msg, "");  // the new child's own check, which passes, has the last word
  // The new rule follows the farm's class.
  ToyFarm ewes;
  ewes.setEntClass(entEwe);
  ewes.checkStructure(true, msg);
  // The added rule takes the farm's entClass.
  EXPECT_EQ(static_cast<ToyRule*>(ewes.getChildComponent(0))->EntClass(), entEwe);
  // The check runs down the tree.
  TGLibrary lib;
  lib.addChildObj(std::make_unique<ToyFarm>());
  lib.getChildComponent(0)->createChildObj(ikReplacementRule, false, "r", false);
  lib.getChildComponent(0)->addChildObj(std::make_unique<ToyPasture>());
  // The library's check descends into the farm and returns the farm's code 1 and message.
  EXPECT_EQ(lib.checkStructure(false, msg), 1);
  EXPECT_EQ(msg, "A Farm System cannot contain a Pasture");
}

TEST(ObjectChecks, DuplicateIds) {
  auto build = [] {
    // The IDs are A, B, A on the children and A on the grandchild inside c2, which makes two
    // duplicates.
    auto f = folderWith({7, 7, 107});
    f->getChildComponent(2)->createChildObj(ikPaddock, false, "deep", false);
    const char* ids[] = {"A", "B", "A"};
    for (int i = 0; i < 3; ++i) f->getChildComponent(i)->setID(ids[i]);
    f->getChildComponent(2)->getChildComponent(0)->setID("A");
    return f;
  };
  auto f = build();
  // Without fixing, duplicates are only counted and c2 keeps ID A.
  EXPECT_EQ(f->checkIDS(false), 2);
  EXPECT_EQ(f->getChildComponent(2)->ID(), "A");
  auto g = build();
  // With fixing, the first A and B stay and each later duplicate gets a new ID, so all 4 IDs
  // differ and a second check finds 0.
  EXPECT_EQ(g->checkIDS(true), 2);
  EXPECT_EQ(g->getChildComponent(0)->ID(), "A");
  EXPECT_EQ(g->getChildComponent(1)->ID(), "B");
  std::set<std::string> ids;
  std::vector<TSownfieldObject*> all;
  for (auto* o : g->getChildComponents(all, true)) ids.insert(o->ID());
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(g->checkIDS(false), 0);
}

TEST(ObjectChecks, ValidityCountsChildrenOnlyWhenRecursing) {
  class Faulty : public ToyPaddock {
   public:
    // Always fails with code 2 and a message naming the object.
    int testValidity(std::string& m, bool) override {
      m = "faulty " + Name();
      return 2;
    }
  };
  TGFolder f(107);
  f.addChildObj(std::make_unique<ToyPaddock>());
  f.addChildObj(std::make_unique<Faulty>())->setName("one");
  f.addChildObj(std::make_unique<Faulty>())->setName("two");
  std::string m = "stale";
  // Without recursion only the folder itself is checked: it gives 0 and clears the message. With
  // recursion the first failing child's code and message are returned, so "two" is never reported.
  EXPECT_EQ(f.testValidity(m, false), 0);
  EXPECT_EQ(m, "");
  EXPECT_EQ(f.testValidity(m, true), 2);  // stops at the first message
  EXPECT_EQ(m, "faulty one");
}

// An object whose stored version can be set as a file would.
class Versioned : public ToyPaddock {
 public:
  // FParsedVersion is written directly, as reading a file would do.
  void setParsed(double v) { FParsedVersion = v; }
};

TEST(ObjectVersions, OlderVersion) {
  struct Case {
    double stored;
    double asked;
    bool older;
  };
  // An object is older only when its stored version is below the asked one. For example, 0.2709
  // against 0.27 is not older, and 0 against 0 is not older.
  const Case cases[] = {{0.27, 0.27, false},   {0.269, 0.27, true}, {0.0, 0.27, true},
                        {0.2709, 0.27, false}, {1.0, 0.999, false}, {0.0, 0.0, false}};
  for (const auto& c : cases) {
    Versioned v;
    v.setParsed(c.stored);
    EXPECT_EQ(v.isOlderVersion(c.asked), c.older) << c.stored << " vs " << c.asked;
  }
}

TEST(ObjectDescriptions, BriefAndHtml) {
  ToyPrices prices;
  prices.setName("Prices");
  std::string html = prices.asHTML(false);
  EXPECT_NE(html.find("<caption><b>Prices</b></caption>"), std::string::npos) << html;

  ToyPaddock p;
  p.setName("North <1> & \"2\"");
  p.setDescr("wet & <low>");
  // Name and description are escaped for <, >, & and the double quote. Cells are separated by bare
  // CR and table lines end with CRLF.
  EXPECT_EQ(p.asHTML(false),
            "<table>\r\n"
            "<caption><b>Paddock: North &lt;1&gt; &amp; &quot;2&quot;</b></caption>\r\n"
            "<tbody>\r\n"
            "<tr>\r<th class=\"row\">Description</th>\r<td>wet &amp; &lt;low&gt;</td>\r</tr>\r\n"
            "</tbody>\r\n"
            "</table>\r\n");
  // The brief text is the type name followed by the description, not the name, and it is not
  // escaped.
  EXPECT_EQ(p.descriptionBrief(), "Paddock: wet & <low>");  // plain text stays as it is
  EXPECT_EQ(p.description(), p.descriptionBrief());

  ToyPaddock bare;
  // An object with no name or description gives a table with an empty body. An Empty object gives
  // a single "not initialised" line instead.
  EXPECT_EQ(bare.asHTML(true),
            "<table>\r\n<caption><b>Paddock</b></caption>\r\n<tbody>\r\n</tbody>\r\n</table>\r\n");
  bare.Empty = true;
  EXPECT_EQ(bare.asHTML(true), "<b>Paddock</b> not initialised.");
}

TEST(ObjectDescriptions, AskOverwrite) {
  ToyPaddock mine, theirs;
  mine.setName("Mine");
  theirs.setName("Theirs");
  // Without save times the short question is asked. When both times are set and the other object
  // is older, the question includes both times.
  EXPECT_EQ(mine.askOverwrite(theirs), "Are you sure you want to overwrite Mine with Theirs?");
  // 45245.5 is 15 Nov 2023 12:00; 45245.25 is 06:00 that day.
  mine.setChangedTime(45245.5);
  theirs.setChangedTime(45245.25);
  EXPECT_EQ(mine.askOverwrite(theirs),
            "Are you sure you want to overwrite \r\rMine 15 Nov 2023 12:00:00 with \rTheirs 15 Nov "
            "2023 06:00:00 ?");
  theirs.setChangedTime(45246.0);  // newer: the short question
  EXPECT_EQ(mine.askOverwrite(theirs), "Are you sure you want to overwrite Mine with Theirs?");
}

}  // namespace
}  // namespace vdn

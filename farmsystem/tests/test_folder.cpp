/*
 * Tests the library-object factory and the two container kinds, TGFolder and TGLibrary. A code
 * passed to createNewObj either yields an object with that code, yields null, or throws
 * FarmSystemError with a message that names the refused type. createLibraryObject is the free
 * factory, and setLibraryObjectMaker can swap the maker for one code and later put it back. Later
 * tests check which item types each folder code accepts, how descriptions join name and text, how
 * the library's brief description adds a save time, and how checkStructure walks the library's
 * children in order.
 */
#include <gtest/gtest.h>

#include "farmsystem/gfolder.h"
#include "farmsystem/glibrary.h"
#include "toy_objects.h"

namespace vdn {
namespace {

// Registering from a namespace-scope initialiser means gtest runs the environment's setup before
// any TEST, so the factory codes the toy classes cover are ready for every test below.
[[maybe_unused]] ::testing::Environment* const toyEnv =
    ::testing::AddGlobalTestEnvironment(new test::ToyFactoryEnvironment);

TEST(LibraryFactory, CodesAndTheirObjects) {
  struct Case {
    int code;
    int madeCode;  // -1: nothing made
  };
  // Codes 3 and 5 give null instead of an exception, unlike the codes in RefusedCodes. Folder
  // codes such as 105 and 123 come back as objects with the same code.
  const Case cases[] = {{8, 8},  {10, 10}, {107, 107}, {105, 105}, {123, 123}, {108, 108},
                        {3, -1}, {5, -1},  {7, 7},     {13, 13},   {207, 207}};
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<TSownfieldObject>> holders;
    // A folder of code 108 and the library must answer every code alike, so one expected value
    // serves both owners.
    holders.push_back(std::make_unique<TGFolder>(108));
    holders.push_back(std::make_unique<TGLibrary>());
    for (auto& owner : holders) {
      std::unique_ptr<TSownfieldObject> made = owner->createNewObj(c.code);
      if (c.madeCode < 0) {
        EXPECT_EQ(made, nullptr) << c.code;
      } else {
        ASSERT_NE(made, nullptr) << c.code;
        EXPECT_EQ(made->ItemCode(), c.madeCode);
      }
    }
  }
  // Code 105 is the folder form of item type 5, so the factory returns a folder even though plain
  // code 5 makes nothing.
  auto folder = createLibraryObject(105, "x");
  EXPECT_EQ(folder->ItemType(), 5);
  EXPECT_TRUE(folder->isFolder());
  // The temporary unique_ptr lives until the end of the full expression, so the cast is checked
  // before the object is freed.
  EXPECT_NE(dynamic_cast<TGFolder*>(createLibraryObject(10, "x").get()), nullptr);
  EXPECT_NE(dynamic_cast<TGLibrary*>(createLibraryObject(8, "x").get()), nullptr);
}

TEST(LibraryFactory, RefusedCodes) {
  struct Case {
    int code;
    const char* folderMessage;
    const char* libraryMessage;
  };
  // A type with a name in the table is refused under that name. Codes outside the table, including
  // 30, 99 and -4, fall back to "code N". The folder's text also names TGFolder, the library's
  // does not.
  const Case cases[] = {
      {23, "Cannot create item: Management rule in TGFolder.createNewObj()",
       "Cannot create item: Management rule in createNewObj()"},
      {26, "Cannot create item: Enterprise in TGFolder.createNewObj()",
       "Cannot create item: Enterprise in createNewObj()"},
      {28, "Cannot create item: Animal husbandry in TGFolder.createNewObj()",
       "Cannot create item: Animal husbandry in createNewObj()"},
      {30, "Cannot create item: code 30 in TGFolder.createNewObj()",
       "Cannot create item: code 30 in createNewObj()"},
      {99, "Cannot create item: code 99 in TGFolder.createNewObj()",
       "Cannot create item: code 99 in createNewObj()"},
      {-4, "Cannot create item: code -4 in TGFolder.createNewObj()",
       "Cannot create item: code -4 in createNewObj()"},
  };
  for (const auto& c : cases) {
    TGFolder f(108);
    TGLibrary lib;
    try {
      f.createNewObj(c.code);
      // ADD_FAILURE is used instead of FAIL so the loop still goes on to check the library when
      // the folder did not throw.
      ADD_FAILURE() << c.code;
    } catch (const FarmSystemError& e) {
      EXPECT_STREQ(e.what(), c.folderMessage);
    }
    try {
      lib.createNewObj(c.code);
      ADD_FAILURE() << c.code;
    } catch (const FarmSystemError& e) {
      EXPECT_STREQ(e.what(), c.libraryMessage);
    }
  }
}

TEST(LibraryFactory, TestsCanStandInClasses) {
  // The previous maker for code 5 is null, and the toy maker makes a pasture with code 11.
  TObjectMaker old = setLibraryObjectMaker(5, &test::makeToy<test::ToyPasture>);
  EXPECT_EQ(old, nullptr);
  EXPECT_EQ(createLibraryObject(5, "x")->ItemCode(), 11);
  // The maker table outlives this test, so the old maker must be put back. Once it is, code 5
  // again makes nothing.
  setLibraryObjectMaker(5, old);
  EXPECT_EQ(createLibraryObject(5, "x"), nullptr);
}

TEST(LibraryFolder, WhatEachFolderHolds) {
  struct Case {
    int folderCode;
    std::vector<int> holds;
    std::vector<int> refuses;
  };
  // Folder 108 is given no refusals and holds even folder and library types. The folders 105, 107
  // and 10 hold only their own type. Folder 123 holds a set of rule types but refuses farm items
  // such as 7 and 13.
  const Case cases[] = {
      {123, {14, 15, 16, 17, 18, 19, 20, 23, 27, 29}, {2, 7, 13, 21, 22, 10, 8}},
      {108, {0, 2, 7, 8, 10, 13, 23, 29}, {}},
      {105, {5}, {6, 7}},
      {107, {7}, {11, 8, 10}},
      {10, {10}, {7, 8}},
  };
  for (const auto& c : cases) {
    TGFolder f(c.folderCode);
    for (int t : c.holds) EXPECT_TRUE(f.canContain(t)) << c.folderCode << " holds " << t;
    for (int t : c.refuses) EXPECT_FALSE(f.canContain(t)) << c.folderCode << " refuses " << t;
  }
  TGLibrary lib;
  // The library accepts every type from 0 to 29.
  for (int t = 0; t < 30; ++t) EXPECT_TRUE(lib.canContain(t));
  // A default-constructed folder has code 10 and version 0, and its edit() returns false.
  TGFolder plain;
  EXPECT_EQ(plain.ItemCode(), 10);
  EXPECT_EQ(plain.Version(), 0.0);
  EXPECT_FALSE(plain.edit());
}

TEST(LibraryFolder, Descriptions) {
  struct Case {
    const char* descr;
    const char* folder;
    const char* library;
  };
  // A one-character description is left out like an empty one. A longer one follows the name line
  // after CRLF.
  const Case cases[] = {
      {"", "Folder: Top", "Library: Top"},
      {"x", "Folder: Top", "Library: Top"},
      {"ok", "Folder: Top\r\nDescription: ok", "Library: Top\r\nDescription: ok"},
  };
  for (const auto& c : cases) {
    TGFolder f(107);
    TGLibrary lib;
    for (TSownfieldObject* o :
         {static_cast<TSownfieldObject*>(&f), static_cast<TSownfieldObject*>(&lib)}) {
      o->setName("Top");
      o->setDescr(c.descr);
    }
    EXPECT_EQ(f.description(), c.folder);
    EXPECT_EQ(lib.description(), c.library);
  }
}

TEST(LibraryRoot, BriefDescription) {
  struct Case {
    const char* descr;
    double changed;
    const char* brief;
  };
  // 45245.75 is 15 Nov 2023 18:00.
  const Case cases[] = {
      {"x", 0.0, ""},
      {"My farms", 0.0, "Library: My farms"},
      {"", 45245.75, "Last saved: 15 Nov 2023 18:00"},
      {"My farms", 45245.75, "Library: My farms\r\nLast saved: 15 Nov 2023 18:00"},
      {"", 2.0, "Last saved: 01 Jan 1900 00:00"},
      {"My farms", 1e300, "Library: My farms"},  // a damaged save time is left out
      {"", 3e6, ""},
  };
  // A new library is made for each case, so no description or time carries over between cases. A
  // save time far outside any calendar range, such as 1e300 or 3e6, drops the save line instead of
  // failing.
  for (const auto& c : cases) {
    TGLibrary lib;
    lib.setDescr(c.descr);
    lib.setChangedTime(c.changed);
    EXPECT_EQ(lib.descriptionBrief(), c.brief);
  }
}

TEST(LibraryRoot, StructureCheckRunsEachChildUntilOneFails) {
  TGLibrary lib;
  lib.addChildObj(std::make_unique<test::ToyPasture>());  // the library holds anything
  lib.addChildObj(std::make_unique<test::ToyFarm>());     // lacks its rule
  lib.addChildObj(std::make_unique<test::ToyFarm>());
  std::string msg;
  // The pasture passes and the first farm reports code 2 with its message, and that result is what
  // checkStructure returns.
  EXPECT_EQ(lib.checkStructure(false, msg), 2);
  EXPECT_EQ(msg, "A Farm System should contain a Replacement rule");
  // With fixing on, each farm is given its missing rule, which is why both end with one child.
  EXPECT_EQ(lib.checkStructure(true, msg), 0);
  EXPECT_EQ(lib.getChildComponent(1)->childCount(), 1);
  EXPECT_EQ(lib.getChildComponent(2)->childCount(), 1);
}

}  // namespace
}  // namespace vdn

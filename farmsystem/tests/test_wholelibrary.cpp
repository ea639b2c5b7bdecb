// A whole hand-made library (tests/data/whole_library.sffl): folders, two farm systems (one with
// every rule kind), costs, prices, an issue with a report and an analysis. It loads without
// warnings, is structurally sound, and saves and loads again to the same tree.
#include <gtest/gtest.h>

#include "core/osinterface.h"
#include "farmsys_test_support.h"
#include "farmsystem/ganalysis.h"
#include "farmsystem/gfactory.h"
#include "farmsystem/gissue.h"
#include "farmsystem/glibrary.h"

#include <map>
#include <vector>

namespace vdn {
namespace {

using fstest::dm;

class WholeLibrary : public fstest::ConfiguredTest {
 protected:
  void SetUp() override {
    ConfiguredTest::SetUp();
    // 1 Jun 2026 12:00 local time.
    setLibraryClock(
        [] { return static_cast<std::int64_t>(daysFromCivil(2026, 6, 1)) * 86400 + 43200; });
  }
  void TearDown() override {
    setLibraryClock({});
    ConfiguredTest::TearDown();
  }
};

std::map<int, int> codeCounts(const TSownfieldObject& root) {
  std::vector<TSownfieldObject*> all;
  root.getChildComponents(all, true);
  std::map<int, int> n{{root.ItemCode(), 1}};
  for (const TSownfieldObject* o : all) ++n[o->ItemCode()];
  return n;
}

const TSownfieldObject* named(const TSownfieldObject& root, const std::string& name) {
  std::vector<TSownfieldObject*> all;
  root.getChildComponents(all, true);
  for (const TSownfieldObject* o : all)
    if (o->Name() == name) return o;
  return nullptr;
}

TEST_F(WholeLibrary, LoadsSavesAndLoadsAgainToTheSameTree) {
  TGLibrary first;
  first.loadFromFile(fstest::dataFile("whole_library.sffl"));
  for (const auto& w : first.loadWarnings()) ADD_FAILURE() << w.objectPath << ": " << w.message;
  std::string msg;
  EXPECT_EQ(first.checkStructure(false, msg), 0) << msg;
  EXPECT_EQ(msg, "");

  // Every node of the file became an object of its kind (counted from the file).
  const std::map<int, int> expected = {
      {0, 3},  {1, 2},  {2, 1},  {4, 2},  {6, 2},   {7, 3},   {8, 1},   {9, 2},   {11, 3}, {12, 3},
      {13, 2}, {14, 1}, {15, 1}, {16, 1}, {17, 1},  {18, 1},  {19, 1},  {20, 2},  {21, 2}, {22, 2},
      {24, 1}, {25, 2}, {27, 1}, {29, 2}, {100, 1}, {108, 1}, {113, 1}, {124, 1}, {125, 1}};
  EXPECT_EQ(codeCounts(first), expected);

  const std::string folder = makePrivateTempSubfolder("wholelib");
  first.saveToFile(folder + "copy.sffl");
  TGLibrary second;
  second.loadFromFile(folder + "copy.sffl");
  EXPECT_TRUE(second.loadWarnings().empty());
  EXPECT_EQ(second.saveToXML(true), first.saveToXML(true));
  EXPECT_EQ(second.checkStructure(false, msg), 0) << msg;
  EXPECT_EQ(codeCounts(second), expected);

  // A second round changes nothing either.
  second.saveToFile(folder + "again.sffl");
  TGLibrary third;
  third.loadFromFile(folder + "again.sffl");
  EXPECT_EQ(third.saveToXML(true), first.saveToXML(true));
}

TEST_F(WholeLibrary, LoadedFarmSystemWorks) {
  TGLibrary lib;
  lib.loadFromFile(fstest::dataFile("whole_library.sffl"));
  auto* hill = dynamic_cast<const TGFarmSystem*>(named(lib, "Hill ewes"));
  ASSERT_TRUE(hill);
  EXPECT_EQ(hill->EntClass(), entEwe);
  EXPECT_EQ(hill->Start(), packDate(1, 1, 1990));
  EXPECT_EQ(hill->Finish(), packDate(31, 12, 2009));
  EXPECT_TRUE(hill->Tested());
  EXPECT_EQ(hill->paddockCount(), 2);
  EXPECT_EQ(hill->descriptionBrief(), "Ewe, Hamilton");

  TDateInfo info;
  hill->GetDateInfo(info);
  EXPECT_EQ(info.dtFinancialYrStart, dm(1, 4));
  EXPECT_EQ(info.dtFinancialYrEnd, dm(31, 3));
  EXPECT_EQ(info.dtReplacement[0], dm(1, 3));
  EXPECT_EQ(info.dtSale[0][0].startDate, dm(1, 2));
  EXPECT_EQ(info.dtSale[0][0].endDate, dm(28, 2));
  EXPECT_EQ(info.dtMating, dm(1, 3));
  EXPECT_EQ(info.dtBirth[1], dm(28, 7));  // 149 days after 1 Mar
  EXPECT_EQ(info.dtWeaning, dm(1, 10));
  EXPECT_EQ(info.dtShearing[0], dm(1, 9));
  EXPECT_EQ(info.dtShearing[1], dm(1, 12));
  EXPECT_EQ(info.dtHayCutting.startDate, dm(15, 10));
  EXPECT_EQ(info.dtHayCutting.endDate, dm(30, 11));
  EXPECT_EQ(info.dtProdFeed[0].startDate, dm(1, 11));
  EXPECT_EQ(info.dtProdFeed[0].endDate, dm(31, 12));
  EXPECT_EQ(info.dtRotation[0][0][0], dm(1, 1));
  EXPECT_TRUE(hill->GetYoungCastrated());  // the reproduction rule castrates

  // Roots fit the soils and the grazing rule's paddocks are all there, but the costs hold
  // no supplement prices: both maintenance ingredients and the lamb ration are unpriced.
  std::string msg;
  EXPECT_EQ(const_cast<TGFarmSystem*>(hill)->testValidity(msg, true), 3);
  EXPECT_EQ(msg, "The cost of a production feeding supplement (Oats) cannot be determined.");

  auto* issue = dynamic_cast<const TGIssue*>(named(lib, "Drought"));
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->ReportCount(), 1);
  auto* analysis = dynamic_cast<const TGAnalysis*>(named(lib, "Dry years"));
  ASSERT_TRUE(analysis);
  ASSERT_TRUE(analysis->Issue());
  EXPECT_EQ(analysis->Issue()->Name(), "Dry issue");
}

// The factory table is complete: every kind a library can hold is made by its class.
TEST_F(WholeLibrary, FactoryMakesEveryKind) {
  for (int code = 0; code < ITEM_TYPE_COUNT; ++code) {
    if (code == 23 || code == 26 || code == 28) {
      EXPECT_THROW(createLibraryObject(code, "createNewObj()"), FarmSystemError) << code;
      continue;
    }
    auto obj = createLibraryObject(code, "createNewObj()");
    if (code == 3 || code == 5) {
      EXPECT_EQ(obj, nullptr) << code;
      continue;
    }
    ASSERT_TRUE(obj) << code;
    EXPECT_EQ(obj->ItemCode(), code);
  }
  EXPECT_EQ(createLibraryObject(1, "x")->ObjectType(), "management policy");
  EXPECT_EQ(createLibraryObject(13, "x")->ObjectType(), "farm system");
}

}  // namespace
}  // namespace vdn

/*
 * Maps an item code to a new library object through a table of makers built once, on first use,
 * inside a function-local static. createLibraryObject consults the table for codes below 100 and
 * makes a folder carrying the code itself for 100 and above. setLibraryObjectMaker rewrites an
 * entry in the same table, so a replaced maker affects every later call to createLibraryObject.
 */
#include "farmsystem/gfactory.h"

#include "farmsystem/gfolder.h"
#include "farmsystem/glibrary.h"
#include "farmsystem/gpaddock.h"
#include "farmsystem/gpasture.h"
#include "farmsystem/gsoil.h"
#include "farmsystem/gstockrate.h"
// includes: weather, property and livestock
#include "farmsystem/ggrazing.h"
#include "farmsystem/gpasturemanage.h"
#include "farmsystem/gproperty.h"
#include "farmsystem/greplace.h"
#include "farmsystem/greprod.h"
#include "farmsystem/gstock.h"
#include "farmsystem/gweather.h"
// includes: supplements, costs and prices
#include "farmsystem/ganalysis.h"
#include "farmsystem/gcost.h"
#include "farmsystem/gfarmsystem.h"
#include "farmsystem/ghaycut.h"
#include "farmsystem/gissue.h"
#include "farmsystem/gmaintfeed.h"
#include "farmsystem/gmanage.h"
#include "farmsystem/gprices.h"
#include "farmsystem/gprodfeed.h"
#include "farmsystem/greport.h"
#include "farmsystem/gshearing.h"
#include "farmsystem/gsupplement.h"
// includes: issues, analyses and reports

#include <array>
#include <string>

namespace vdn {

namespace {

// Instantiated once per concrete class, so each table entry can hold a plain function pointer
// matching TObjectMaker.
template <class T>
std::unique_ptr<TSownfieldObject> make() {
  return std::make_unique<T>();
}

// Keeps two states apart: fails makes creation throw, while a null maker with fails false makes
// createLibraryObject return nullptr without an error.
struct FactoryEntry {
  bool fails = false;
  TObjectMaker maker = nullptr;
};

// One entry per item type.
std::array<FactoryEntry, 100>& table() {
  // The lambda runs only on the first call to table(); every later call returns the same array.
  static std::array<FactoryEntry, 100> t = [] {
    std::array<FactoryEntry, 100> a{};
    // Every code from ITEM_TYPE_COUNT up to 99 is marked as failing before any maker is entered.
    for (int code = ITEM_TYPE_COUNT; code < 100; ++code)
      a[static_cast<std::size_t>(code)].fails = true;
    // These three codes fail even though they lie below ITEM_TYPE_COUNT; codes given neither a
    // mark nor a maker return nullptr.
    for (int code : {23, 26, 28}) a[static_cast<std::size_t>(code)].fails = true;
    a[ikLibrary].maker = &make<TGLibrary>;
    a[ikFolder].maker = &make<TGFolder>;
    a[ikPaddock].maker = &make<TGPaddock>;
    a[ikPasture].maker = &make<TGPasture>;
    a[ikSoil].maker = &make<TGSoil>;
    a[ikStockingRateRule].maker = &make<TGStockRate>;
    // makers: weather, property and livestock
    a[ikWeather].maker = &make<TGWeather>;
    a[ikProperty].maker = &make<TGProperty>;
    a[ikPastureRule].maker = &make<TGPastureManage>;
    a[ikLivestock].maker = &make<TGStock>;
    a[ikReplacementRule].maker = &make<TGReplacement>;
    a[ikReproductionRule].maker = &make<TGReproduction>;
    a[ikGrazingRule].maker = &make<TGGrazing>;
    // makers: supplements, costs and prices
    a[ikCosts].maker = &make<TGCost>;
    a[ikMaintFeedingRule].maker = &make<TGMaintFeeding>;
    a[ikProdFeedingRule].maker = &make<TGProdFeed>;
    a[ikHayCuttingRule].maker = &make<TGHayCutting>;
    a[ikPrices].maker = &make<TGPrices>;
    a[ikSupplement].maker = &make<TGSupplement>;
    a[ikShearingRule].maker = &make<TGShearing>;
    a[ikReport].maker = &make<TGReport>;
    a[ikAnalysis].maker = &make<TGAnalysis>;
    a[ikIssue].maker = &make<TGIssue>;
    // makers: issues, analyses and reports
    // makers: the management policy and the farm system
    a[ikManagementPolicy].maker = &make<TGManage>;
    a[ikFarmSystem].maker = &make<TGFarmSystem>;
    return a;
  }();
  return t;
}

}  // namespace

std::unique_ptr<TSownfieldObject> createLibraryObject(int itemCode, std::string_view caller) {
  // Checked first, so a folder code never indexes the 100-entry table.
  if (itemCode >= 100) return std::make_unique<TGFolder>(itemCode);
  // The negative test comes first, so a negative code is never used as an index; the message uses
  // the name table only when the code lies inside it.
  if (itemCode < 0 || table()[static_cast<std::size_t>(itemCode)].fails) {
    std::string what = itemCode >= 0 && itemCode < ITEM_TYPE_COUNT
                           ? std::string(ItemTypeNames[static_cast<std::size_t>(itemCode)])
                           : "code " + std::to_string(itemCode);
    throw FarmSystemError("Cannot create item: " + what + " in " + std::string(caller));
  }
  TObjectMaker maker = table()[static_cast<std::size_t>(itemCode)].maker;
  // A null maker yields nullptr rather than an exception.
  return maker ? maker() : nullptr;
}

// Codes outside 0..99 are ignored and give back nullptr, so the folder range can never be
// overridden.
TObjectMaker setLibraryObjectMaker(int itemCode, TObjectMaker maker) {
  if (itemCode < 0 || itemCode >= 100) return nullptr;
  FactoryEntry& e = table()[static_cast<std::size_t>(itemCode)];
  TObjectMaker old = e.maker;
  e.maker = maker;
  // Clearing the fail mark lets a test install a maker even for a code that would otherwise throw.
  e.fails = false;
  return old;
}

}  // namespace vdn

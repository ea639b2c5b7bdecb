/*
 * Holds the name and property tables shared by the farm-system classes, each indexed by
 * TEnterprise, TFeedLoc or TFeedClass ordinal, plus lookups that turn indices into names and back.
 * The lookups check their range and return an empty string outside it, so no out-of-range index
 * reaches a table.
 */
#include "farmsystem/sfo_type.h"

namespace vdn {

// Entry n is the text of enterprise ordinal n; enterpriseFromText matches these exact strings, so
// a rename here changes which stored texts are recognised.
const std::array<const char*, ENTERPRISE_COUNT> EnterpriseNames = {
    "Ungrazed", "Wether", "Ewe", "Ewe & Wether", "Steer", "Beef Cow", "Lambs", "Hay Cutting"};
// Indexed by enterprise ordinal like EnterpriseNames, e.g. entSteer (4) gives animal 1 (cattle),
// conceptions 0 and class count 4.
const std::array<std::uint8_t, ENTERPRISE_COUNT> EnterpriseAnimal = {0, 0, 0, 0, 1, 1, 0, 0};
const std::array<std::int16_t, ENTERPRISE_COUNT> EnterpriseConceptions = {0, 0, 3, 3, 0, 1, 0, 0};
const std::array<std::int32_t, ENTERPRISE_COUNT> EnterpriseClassCount = {0, 1, 5, 6, 4, 7, 1, 0};

const std::array<const char*, FEED_LOC_COUNT> FeedLocNames = {
    "Paddock", "Feedlot", "Feedlot (always)", "Yard (always)", "Shed (always)"};

// Columns: Wether, Ewe, Ewe & Wether, Steer, Beef Cow, Lambs.
const std::array<const char*, FEED_CLASS_COUNT* 6> FeedClassNames = {
    // fcAll
    "All Stock",
    "All Stock",
    "All Stock",
    "All Steers",
    "All Stock",
    "All Lambs",
    // fcMainList
    "",
    "Ewes",
    "Ewes & Wethers",
    "",
    "Cows",
    "",
    // fcMainListOldest
    "Oldest Stock",
    "Oldest Ewes",
    "Oldest Stock",
    "Oldest Steers",
    "Oldest Cows",
    "",
    // fcMainListYoungest
    "Youngest Stock",
    "Youngest Ewes",
    "Youngest Stock",
    "Youngest Steers",
    "Youngest Cows",
    "",
    // fcWeaners
    "",
    "All Young Stock",
    "All Weaners",
    "",
    "All Young Stock",
    "",
    // fcWeanersFemale
    "",
    "Ewe Young Stock",
    "Ewe Weaners",
    "",
    "Heifers",
    "",
    // fcWeanersMale
    "",
    "Male Young Stock",
    "Male Weaners",
    "",
    "Steers",
    "",
    // fcWeanersFemaleOldest
    "",
    "",
    "",
    "",
    "Oldest Heifers",
    "",
    // fcWeanersMaleOldest
    "",
    "",
    "",
    "",
    "Oldest Steers",
    "",
    // fcWeanersFemaleYoungest
    "",
    "",
    "",
    "",
    "Youngest Heifers",
    "",
    // fcWeanersMaleYoungest
    "",
    "",
    "",
    "",
    "Youngest Steers",
    "",
    // fcCreepFeeding
    "",
    "",
    "Creep feeding",
    "",
    "Creep feeding",
    "",
    // fcMainListFemale
    "",
    "",
    "Ewes",
    "",
    "",
    "",
    // fcMainListMale
    "",
    "",
    "Wethers",
    "",
    "",
    "",
    // fcMainListOldestFemale
    "",
    "",
    "Oldest Ewes",
    "",
    "",
    "",
    // fcMainListOldestMale
    "",
    "",
    "Oldest Wethers",
    "",
    "",
    "",
    // fcMainListYoungestFemale
    "",
    "",
    "Youngest Ewes",
    "",
    "",
    "",
    // fcMainListYoungestMale
    "",
    "",
    "Youngest Wethers",
    "",
    "",
    "",
};

// An unknown text and "Ungrazed" both give entUngrazed, so a caller cannot tell them apart from
// the result alone.
TEnterprise enterpriseFromText(std::string_view text) {
  for (int e = 0; e < ENTERPRISE_COUNT; ++e) {
    if (text == EnterpriseNames[static_cast<std::size_t>(e)]) return static_cast<TEnterprise>(e);
  }
  return entUngrazed;
}

std::string enterpriseToText(TEnterprise e) {
  // Casts of out-of-range ints into TEnterprise are caught here and give "" instead of reading
  // past the table.
  if (e < 0 || e >= ENTERPRISE_COUNT) return {};
  return EnterpriseNames[static_cast<std::size_t>(e)];
}

const std::array<std::array<const char*, 4>, 2> StockSexNames = {{
    {"Ewes", "", "Cryptorchids", "Wethers"},
    {"Cows", "", "Bulls", "Steers"},
}};

std::string stockSexName(int animal, int column) {
  if (animal < 0 || animal > 1 || column < 1 || column > 4) return {};
  // The table is 0-based while columns are 1..4, hence column - 1; e.g. stockSexName(1, 4) reads
  // index 3, "Steers", and column 2 gives "".
  return StockSexNames[static_cast<std::size_t>(animal)][static_cast<std::size_t>(column - 1)];
}

std::string feedClassName(TFeedClass c, TEnterprise e) {
  if (c < 0 || c >= FEED_CLASS_COUNT || e < entWether || e > entLamb) return {};
  // Enterprise columns start at entWether, so e - 1; e.g. fcMainListOldest (2) with entSteer (4)
  // gives 2 * 6 + 4 - 1 = 15, "Oldest Steers".
  return FeedClassNames[static_cast<std::size_t>(c * 6 + e - 1)];
}

}  // namespace vdn

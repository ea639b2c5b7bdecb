// Enterprise classes of a farm system and the name tables the farm-system classes share.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vdn {

enum TEnterprise : int {
  entUngrazed = 0,
  entWether,
  entEwe,
  entEweWether,
  entSteer,
  entBeefCow,
  entLamb,
  entHayCut,
};
inline constexpr int ENTERPRISE_COUNT = 8;

// Display texts, also what files store.
extern const std::array<const char*, ENTERPRISE_COUNT> EnterpriseNames;
// 0 sheep, 1 cattle.
extern const std::array<std::uint8_t, ENTERPRISE_COUNT> EnterpriseAnimal;
// Default number of conception rates of a reproduction rule.
extern const std::array<std::int16_t, ENTERPRISE_COUNT> EnterpriseConceptions;
// Stock classes whose paddock occupancy is reported; given for entWether..entLamb, 0 elsewhere.
extern const std::array<std::int32_t, ENTERPRISE_COUNT> EnterpriseClassCount;

// A set of enterprises; bit n is the enterprise of ordinal n.
class EnterpriseSet {
 public:
  constexpr EnterpriseSet() = default;
  constexpr EnterpriseSet(std::initializer_list<TEnterprise> list) {
    for (TEnterprise e : list) bits_ |= static_cast<std::uint8_t>(1u << e);
  }
  static constexpr EnterpriseSet all() {
    EnterpriseSet s;
    s.bits_ = 0xFF;
    return s;
  }
  constexpr bool contains(TEnterprise e) const { return (bits_ >> e) & 1u; }
  constexpr void include(TEnterprise e) { bits_ |= static_cast<std::uint8_t>(1u << e); }
  constexpr void exclude(TEnterprise e) { bits_ &= static_cast<std::uint8_t>(~(1u << e)); }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr std::uint8_t bits() const { return bits_; }
  friend constexpr bool operator==(EnterpriseSet, EnterpriseSet) = default;

 private:
  std::uint8_t bits_ = 0;
};

// The enterprise whose display text equals text exactly (case-sensitive); entUngrazed when none.
TEnterprise enterpriseFromText(std::string_view text);
std::string enterpriseToText(TEnterprise e);

// Stock sex names by animal (0 sheep, 1 cattle) and column 1..4 (females, none, entire males,
// castrates), stored 0-based by column; stockSexName gives "" outside the table.
extern const std::array<std::array<const char*, 4>, 2> StockSexNames;
std::string stockSexName(int animal, int column);

enum TFeedLoc : int { flPaddock = 0, flFeedLot, flFeedLotAlways, flYard, flShed };
inline constexpr int FEED_LOC_COUNT = 5;
extern const std::array<const char*, FEED_LOC_COUNT> FeedLocNames;

enum TProdnFeedingType : int { pfFixed = 0, pfControlled, pfAdLib };

enum TFeedClass : int {
  fcAll = 0,
  fcMainList,
  fcMainListOldest,
  fcMainListYoungest,
  fcWeaners,
  fcWeanersFemale,
  fcWeanersMale,
  fcWeanersFemaleOldest,
  fcWeanersMaleOldest,
  fcWeanersFemaleYoungest,
  fcWeanersMaleYoungest,
  fcCreepFeeding,
  fcMainListFemale,
  fcMainListMale,
  fcMainListOldestFemale,
  fcMainListOldestMale,
  fcMainListYoungestFemale,
  fcMainListYoungestMale,
};
inline constexpr int FEED_CLASS_COUNT = 18;
// Entry c * 6 + e - 1 is the label of feed class c for enterprise e (entWether..entLamb).
extern const std::array<const char*, FEED_CLASS_COUNT * 6> FeedClassNames;
// The label, "" for an enterprise outside entWether..entLamb.
std::string feedClassName(TFeedClass c, TEnterprise e);

enum TParticleSize : int { tcClay = 0, tcSilt, tcFineSand, tcCoarseSand };
// The particle-size distribution type is the one of farmsystem/params/pedotran.h.

}  // namespace vdn

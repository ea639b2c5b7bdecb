/*
 * Keeps a grazing rule as a tree of typed values. For each animal group and age class there is a
 * rotation of phases. A phase either steps through fixed stages, each a paddock and a length in
 * days, or, with no stages, lets stock move among allowed paddocks under withholding and move
 * settings. The rule also holds a hay-cutting cycle of paddocks by year. Lookups, reconfiguration,
 * days-in-paddock counts and HTML all work on the rule's own copies of the property's paddocks, so
 * InitWithPaddocks must run first. Which classes are on the farm comes from the owning farm
 * system, and copyInit upgrades older saved versions.
 */
#include "farmsystem/ggrazing.h"

#include "core/stdstrng.h"
#include "core/textformat.h"

#include <algorithm>

namespace vdn {

const std::array<const char*, 3> GrazingCriteriaNames = {"maindwg", "offsdwg", "alldwg"};

namespace {

// A phase uses its stage arrays (paddock_ids and lengths, sized by stages) when stages is above 0.
// Otherwise it uses the flexible fields: whp_start, whp_cont, criteria_diff and padd_allow.
const char* const PHASE_DDML =
    "<field name=\"start_day\" kind=\"string\"/>"
    "<field name=\"stages\" kind=\"integer4\"/>"
    "<field name=\"paddock_ids\" kind=\"string\" array=\"T\"/>"
    "<field name=\"lengths\" kind=\"integer4\" array=\"T\"/>"
    "<field name=\"whp_start\" kind=\"integer4\"/>"
    "<field name=\"whp_cont\" kind=\"integer4\"/>"
    "<field name=\"criteria\" kind=\"string\"/>"
    "<field name=\"criteria_diff\" kind=\"double\"/>"
    "<field name=\"padd_allow\" kind=\"string\" array=\"T\"/>";

// animal is an array by group of arrays by age class, each element a rotation record holding
// num_phases and a phase array. cycle holds one record per hay paddock, with one boolean per cycle
// year.
std::string grazingDDML() {
  return std::string("<type name=\"grazing\">") + STANDARD_FIELDS_DDML +
         "<field name=\"class\" kind=\"string\"/>"
         "<field name=\"animal\" array=\"T\"><element array=\"T\"><element kind=\"defined\">"
         "<field name=\"num_phases\" kind=\"integer4\"/>"
         "<field name=\"phase\" array=\"T\"><element kind=\"defined\">" +
         PHASE_DDML +
         "</element></field>"
         "</element></element></field>"
         "<field name=\"padd_closed\" kind=\"string\"/>"
         "<field name=\"padd_open\" kind=\"string\"/>"
         "<field name=\"cycle\" kind=\"defined\" array=\"T\"><element kind=\"defined\">"
         "<field name=\"paddock_id\" kind=\"string\"/>"
         "<field name=\"year\" kind=\"boolean\" array=\"T\"/>"
         "</element></field>"
         "</type>";
}

// Gives 1-based member access. It returns null for a missing or non-array value or for an index
// outside 1..count, so chained lookups end in null instead of indexing past the array.
TTypedValue* member(const TTypedValue* arr, int i) {
  if (!arr || !arr->isArray() || i < 1 || i > arr->memberCount()) return nullptr;
  return arr->getMember(i);
}

// Returns null when rec is null or is not a record.
TTypedValue* sub(const TTypedValue* rec, std::string_view name) {
  return rec && rec->isRecord() ? rec->getFieldByName(name) : nullptr;
}

int count(const TTypedValue* arr) { return arr && arr->isArray() ? arr->memberCount() : 0; }

// Negative sizes clamp to 0.
void resize(TTypedValue* arr, int n) {
  if (arr && arr->isArray()) arr->setElementCount(std::max(n, 0));
}

// Day numbers on the calendar of 2000 (a leap year): 0 is 1 Jan, 365 is 31 Dec.
const TPackedDate JAN1 = packDate(1, 1, 2000);
// A value of 0 means an unset day and maps to day 0, 1 Jan. For example, 1 Mar gives 60 because
// 2000 has 29 Feb.
int dayNumber(int dayMonth) {
  if (dayMonth == 0) return 0;
  return dateDiff(JAN1, packDate(packedDay(dayMonth), packedMonth(dayMonth), 2000));
}

// Holds one slot per day number 0..365. set clamps the span to the table, and it overwrites slots
// rather than adding to them.
struct DayTable {
  std::array<double, 366> days{};
  void set(double value, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, 365);
    for (int d = first; d <= last; ++d) days[static_cast<std::size_t>(d)] = value;
  }
};

// Writes value over the days from..to that fall inside any of the class's six presence ranges; a
// range starting at 0 is unused. A range ending before it starts wraps the year end. For example,
// 1 Nov..31 Jan is treated as days 305..365 and 0..30.
void markOccupied(DayTable& t, const TClassInfo& info, double value, int from, int to) {
  for (std::size_t i = 0; i < 6; ++i) {
    if (info.RangeStart[i] == 0) continue;
    const int rs = dayNumber(info.RangeStart[i]), re = dayNumber(info.RangeEnd[i]);
    if (re >= rs) {
      if (!(to < rs || from > re)) t.set(value, std::max(from, rs), std::min(to, re));
    } else {
      if (to >= rs) t.set(value, std::max(from, rs), to);
      if (from <= re) t.set(value, from, std::min(to, re));
    }
  }
}

// Spans past day 365 come from phases that wrap the year, and the part beyond is shifted back by
// 366. For example, 305..425 marks 305..365 and then 0..59.
void mark(DayTable& t, const TClassInfo& info, double value, int from, int to) {
  if (to > 365) {
    if (from <= 365) {
      markOccupied(t, info, value, from, 365);
      from = 366;
    }
    markOccupied(t, info, value, from - 366, to - 366);
  } else {
    markOccupied(t, info, value, from, to);
  }
}

}  // namespace

// Each entry gives a display name and the animal group and age class (both 1-based) whose rotation
// the class uses. Callers pair entry s with element s of the occupancy array, so the order
// matters.
std::vector<TStockClassEntry> stockClasses(TEnterprise e) {
  switch (e) {
    case entWether:
      return {{"Wethers", 1, 4}};
    case entEwe:
      return {{"Ewes", 1, 4},
              {"Ewe Weaners", 3, 1},
              {"Ewe Yearlings", 3, 2},
              {"Wether Weaners", 2, 1},
              {"Wether Yearlings", 2, 2}};
    case entEweWether:
      return {{"Ewes", 1, 4},          {"Wethers", 4, 4},        {"Ewe Weaners", 3, 1},
              {"Ewe Yearlings", 3, 2}, {"Wether Weaners", 2, 1}, {"Wether Yearlings", 2, 2}};
    case entSteer:
      return {{"Weaners", 1, 1}, {"Yearlings", 1, 2}, {"2-3 y.o.", 1, 3}, {"3-4 y.o.", 1, 4}};
    case entBeefCow:
      return {{"Cows", 1, 4},
              {"Heifer Weaners", 3, 1},
              {"Heifer Yearlings", 3, 2},
              {"Heifers 2-3 y.o.", 3, 3},
              {"Steer Weaners", 2, 1},
              {"Steer Yearlings", 2, 2},
              {"Steers 2-3 y.o.", 2, 3}};
    case entLamb:
      return {{"Lambs", 1, 1}};
    default:
      return {};
  }
}

// Starts with no animal groups and no hay paddocks; setToDefault builds the 4 by 4 grid of
// rotations.
TGGrazing::TGGrazing() {
  FItemCode = ikGrazingRule;
  FVersion = 3.21;
  initAttributes(grazingDDML());
  setAnimalTypeCount(0);
  setHayPaddockCount(0);
}

// -- fields ---------------------------------------------------------------------------------------

int TGGrazing::AnimalTypeCount() const { return count(field("animal")); }
void TGGrazing::setAnimalTypeCount(int n) { resize(field("animal"), n); }

int TGGrazing::ageClassCount(int animIdx) const { return count(member(field("animal"), animIdx)); }
void TGGrazing::setAgeClassCount(int animIdx, int n) {
  resize(member(field("animal"), animIdx), n);
}

TTypedValue* TGGrazing::rotation(int animIdx, int ageIdx) const {
  return member(member(field("animal"), animIdx), ageIdx);
}

TTypedValue* TGGrazing::GetRotationField(int animIdx, int ageIdx, std::string_view name) const {
  return sub(rotation(animIdx, ageIdx), name);
}

TTypedValue* TGGrazing::phaseRecord(int animIdx, int ageIdx, int phase) const {
  return member(GetRotationField(animIdx, ageIdx, "phase"), phase);
}

TTypedValue* TGGrazing::phaseField(int animIdx, int ageIdx, int phase,
                                   std::string_view name) const {
  return sub(phaseRecord(animIdx, ageIdx, phase), name);
}

int TGGrazing::phaseCount(int g, int a) const {
  return static_cast<int>(getIntValue(GetRotationField(g, a, "num_phases")));
}

// Resizes the phase array and stores the count in num_phases, which is what phaseCount reads.
// Nothing changes when the rotation is missing.
void TGGrazing::setPhaseCount(int g, int a, int n) {
  TTypedValue* phases = GetRotationField(g, a, "phase");
  if (!phases) return;
  resize(phases, n);
  setIntValue(GetRotationField(g, a, "num_phases"), std::max(n, 0));
}

int TGGrazing::phaseStartDay(int g, int a, int k) const {
  return getDateValue(phaseField(g, a, k, "start_day"));
}
void TGGrazing::setPhaseStartDay(int g, int a, int k, int d) {
  setDateValue(phaseField(g, a, k, "start_day"), d);
}
int TGGrazing::stageCount(int g, int a, int k) const {
  return static_cast<int>(getIntValue(phaseField(g, a, k, "stages")));
}

// Keeps the paddock and length arrays the same size as stages. New stages get an empty ID and a
// length of 0, and existing stages keep their values.
void TGGrazing::setStageCount(int g, int a, int k, int n) {
  TTypedValue* ids = phaseField(g, a, k, "paddock_ids");
  TTypedValue* lengths = phaseField(g, a, k, "lengths");
  if (!ids || !lengths) return;
  const int old = stageCount(g, a, k);
  n = std::max(n, 0);
  resize(ids, n);
  resize(lengths, n);
  setIntValue(phaseField(g, a, k, "stages"), n);
  for (int m = std::max(old, 0) + 1; m <= n; ++m) {
    setStrValue(member(ids, m), "");
    setIntValue(member(lengths, m), 0);
  }
}

std::string TGGrazing::stagePaddockID(int g, int a, int k, int stage) const {
  return getStrValue(member(phaseField(g, a, k, "paddock_ids"), stage));
}
void TGGrazing::setStagePaddockID(int g, int a, int k, int stage, const std::string& id) {
  setStrValue(member(phaseField(g, a, k, "paddock_ids"), stage), id);
}
int TGGrazing::stageLength(int g, int a, int k, int stage) const {
  return static_cast<int>(getIntValue(member(phaseField(g, a, k, "lengths"), stage)));
}
void TGGrazing::setStageLength(int g, int a, int k, int stage, int days) {
  setIntValue(member(phaseField(g, a, k, "lengths"), stage), days);
}
int TGGrazing::withholdStartDays(int g, int a, int k) const {
  return static_cast<int>(getIntValue(phaseField(g, a, k, "whp_start")));
}
int TGGrazing::withholdCheckDays(int g, int a, int k) const {
  return static_cast<int>(getIntValue(phaseField(g, a, k, "whp_cont")));
}
double TGGrazing::criteriaDiff(int g, int a, int k) const {
  return getRealValue(phaseField(g, a, k, "criteria_diff"));
}
int TGGrazing::allowedCount(int g, int a, int k) const {
  return count(phaseField(g, a, k, "padd_allow"));
}
void TGGrazing::setAllowedCount(int g, int a, int k, int n) {
  resize(phaseField(g, a, k, "padd_allow"), n);
}
std::string TGGrazing::allowedPaddockID(int g, int a, int k, int idx) const {
  return getStrValue(member(phaseField(g, a, k, "padd_allow"), idx));
}
void TGGrazing::setAllowedPaddockID(int g, int a, int k, int idx, const std::string& id) {
  setStrValue(member(phaseField(g, a, k, "padd_allow"), idx), id);
}

// Returns the 1-based position among the paddock copies of the allowed paddock idx, comparing IDs
// without regard to case. It returns 0 when idx is out of range or no copy matches.
int TGGrazing::allowedPaddockIndex(int g, int a, int k, int idx) const {
  if (idx < 1 || idx > allowedCount(g, a, k)) return 0;
  const std::string id = allowedPaddockID(g, a, k, idx);
  for (std::size_t i = 0; i < FGrazePaddocks.size(); ++i)
    if (sameTextIgnoringCase(FGrazePaddocks[i]->ID(), id)) return static_cast<int>(i) + 1;
  return 0;
}

// A phase runs until the day before the next phase starts. The last phase runs until the day
// before phase 1 starts.
std::string TGGrazing::phasePeriodText(int g, int a, int k) const {
  const int n = phaseCount(g, a);
  const int start = phaseStartDay(g, a, k);
  const int next = phaseStartDay(g, a, k < n ? k + 1 : 1);
  // A day without a year is a leap-year day: the day before 1 Mar is 29 Feb.
  TPackedDate before = shiftDate(packDate(packedDay(next), packedMonth(next), 2000), -1, 0, 0);
  return "From " + formatPackedDate(start, "D mmm") + " to " + formatPackedDate(before, "D mmm");
}

int TGGrazing::HayPaddockCount() const { return count(field("cycle")); }

// Only entries added by this call are reset, each to paddock ID "0" with five years all false.
void TGGrazing::setHayPaddockCount(int n) {
  TTypedValue* cycle = field("cycle");
  if (!cycle) return;
  const int old = count(cycle);
  resize(cycle, n);
  for (int i = old + 1; i <= n; ++i) {
    setStrValue(sub(member(cycle, i), "paddock_id"), "0");
    TTypedValue* years = sub(member(cycle, i), "year");
    resize(years, 5);
    for (int y = 1; y <= 5; ++y) setBoolValue(member(years, y), false);
  }
}

// Read from the first hay entry; 1 when there are no hay paddocks.
int TGGrazing::HayCycleYears() const {
  const TTypedValue* first = cycleEntry(1);
  return first ? count(sub(first, "year")) : 1;
}

// Lengthens or shortens the year array of every hay entry; added years start false.
void TGGrazing::setHayCycleYears(int n) {
  for (int i = 1; i <= HayPaddockCount(); ++i) {
    TTypedValue* years = sub(cycleEntry(i), "year");
    const int old = count(years);
    resize(years, n);
    for (int y = old + 1; y <= n; ++y) setBoolValue(member(years, y), false);
  }
}

TTypedValue* TGGrazing::cycleEntry(int i) const { return member(field("cycle"), i); }

std::string TGGrazing::hayPaddockID(int i) const {
  return getStrValue(sub(cycleEntry(i), "paddock_id"));
}

// Unlike setHayPaddockCount, this resets every entry, not only the new ones.
void TGGrazing::InitHayPaddocks(int paddockCount) {
  TTypedValue* cycle = field("cycle");
  if (!cycle) return;
  resize(cycle, paddockCount);
  for (int i = 1; i <= count(cycle); ++i) {
    setStrValue(sub(member(cycle, i), "paddock_id"), "0");
    TTypedValue* years = sub(member(cycle, i), "year");
    resize(years, 5);
    for (int y = 1; y <= 5; ++y) setBoolValue(member(years, y), false);
  }
}

// IDs are compared exactly, including case, and only the first matching entry is read. The result
// is false when no entry matches.
bool TGGrazing::AvailableForHay(const std::string& paddockID, int year) const {
  for (int i = 1; i <= HayPaddockCount(); ++i) {
    if (hayPaddockID(i) != paddockID) continue;
    return getBoolValue(member(sub(cycleEntry(i), "year"), year));
  }
  return false;
}

void TGGrazing::StoreHayPaddock(int idx, const std::string& paddockID, int year, bool value) {
  if (idx < 1 || idx > HayPaddockCount()) return;
  setStrValue(sub(cycleEntry(idx), "paddock_id"), paddockID);
  setBoolValue(member(sub(cycleEntry(idx), "year"), year), value);
}

// Maps a 1-based copy index to that copy's ID and stores the value on the first hay entry with
// that ID. Nothing is stored when no entry has the ID.
void TGGrazing::StoreHayPaddock(int paddockIdx, int year, bool value) {
  if (paddockIdx < 1 || paddockIdx > static_cast<int>(FGrazePaddocks.size())) return;
  const std::string id = FGrazePaddocks[static_cast<std::size_t>(paddockIdx - 1)]->ID();
  for (int i = 1; i <= HayPaddockCount(); ++i) {
    if (hayPaddockID(i) == id) {
      StoreHayPaddock(i, id, year, value);
      return;
    }
  }
}

// -- paddock copies -------------------------------------------------------------------------------

void TGGrazing::freePaddocks() {
  while (!FGrazePaddocks.empty()) FGrazePaddocks.pop_back();
}

// The copies belong to this rule; a null list leaves the rule with none.
void TGGrazing::setGrazePaddocks(const std::vector<const TGPaddock*>* paddocks) {
  freePaddocks();
  if (paddocks) FGrazePaddocks = copyPaddocks(*paddocks);
}

int TGGrazing::InitWithPaddocks(const TSownfieldObject& propertyObj) {
  const std::vector<const TGPaddock*> list = paddocksOf(propertyObj);
  setGrazePaddocks(&list);
  return static_cast<int>(FGrazePaddocks.size());
}

// Compares IDs without regard to case. With last true the final match wins, otherwise the first
// one does; an empty ID finds nothing.
const TGPaddock* TGGrazing::copyWithID(const std::string& id, bool last) const {
  if (id.empty()) return nullptr;
  const TGPaddock* found = nullptr;
  for (const auto& p : FGrazePaddocks) {
    if (!sameTextIgnoringCase(p->ID(), id)) continue;
    found = p.get();
    if (!last) break;
  }
  return found;
}

const TGPaddock* TGGrazing::getPaddock(int g, int a, int k, int stage) const {
  return copyWithID(stagePaddockID(g, a, k, stage), true);
}

const TGPaddock* TGGrazing::flexPaddock(int g, int a, int k, int idx) const {
  return copyWithID(allowedPaddockID(g, a, k, idx), true);
}

std::string TGGrazing::paddockNameFromID(const std::string& paddockID) const {
  const TGPaddock* p = copyWithID(paddockID, false);
  return p ? p->Name() : std::string();
}

// Reassigns paddocks in the order of the copies, so stage or allowed slot m gets the ID of copy m.
// Counts above the number of copies are cut down to it, and the result is true if any cut was
// made. For example, 5 stages and 3 copies leave stages 1..3 on copies 1..3.
bool TGGrazing::reconfigGrazingPaddocks() {
  bool result = false;
  const int copies = static_cast<int>(FGrazePaddocks.size());
  for (int g = 1; g <= AnimalTypeCount(); ++g) {
    for (int a = 1; a <= ageClassCount(g); ++a) {
      for (int k = 1; k <= phaseCount(g, a); ++k) {
        if (stageCount(g, a, k) <= 0) {
          if (allowedCount(g, a, k) > copies) {
            setAllowedCount(g, a, k, copies);
            result = true;
          }
          for (int m = 1; m <= allowedCount(g, a, k); ++m)
            setAllowedPaddockID(g, a, k, m, FGrazePaddocks[static_cast<std::size_t>(m - 1)]->ID());
        } else {
          if (stageCount(g, a, k) > copies) {
            setStageCount(g, a, k, copies);
            result = true;
          }
          for (int m = 1; m <= stageCount(g, a, k); ++m)
            setStagePaddockID(g, a, k, m, FGrazePaddocks[static_cast<std::size_t>(m - 1)]->ID());
        }
      }
    }
  }
  return result;
}

// Stages that used the deleted paddock are pointed at NullPaddockID, which testValidity then
// reports.
void TGGrazing::signalPaddockRemoval(const std::string& deletedID) {
  for (int g = 1; g <= AnimalTypeCount(); ++g)
    for (int a = 1; a <= ageClassCount(g); ++a)
      for (int k = 1; k <= phaseCount(g, a); ++k)
        for (int m = 1; m <= stageCount(g, a, k); ++m)
          if (sameTextIgnoringCase(stagePaddockID(g, a, k, m), deletedID))
            setStagePaddockID(g, a, k, m, NullPaddockID);
}

// -- days in paddock ------------------------------------------------------------------------------

double TGGrazing::flexAreaShare(int g, int a, int k, int idx) const {
  // Gives allowed paddock idx its share of the area of all allowed paddocks. For example, allowed
  // areas of 30 and 10 give the first paddock 0.75.
  auto areaOf = [&](int m) {
    const int i = allowedPaddockIndex(g, a, k, m);
    return i > 0 ? FGrazePaddocks[static_cast<std::size_t>(i - 1)]->Area() : 0.0;
  };
  double total = 0.0;
  for (int m = 1; m <= allowedCount(g, a, k); ++m) total += areaOf(m);
  // An allowed paddock with no copy has no area to share.
  return total > 0 ? areaOf(idx) / total : 0.0;
}

// Counts the days in the year that the given copy is grazed. A day counts 1 when a stage places
// stock there, or the area share when a flexible phase allows the paddock. Days count only while
// the class is on the farm, and because slots are overwritten, two classes on the same day count
// once.
double TGGrazing::calcDaysInPaddock(int paddNo, const TClassInfoArray& infoArray) const {
  DayTable table;
  if (!OwningFarmSystem || paddNo < 1 || paddNo > static_cast<int>(FGrazePaddocks.size()))
    return 0.0;
  const std::string id = FGrazePaddocks[static_cast<std::size_t>(paddNo - 1)]->ID();
  const std::vector<TStockClassEntry> classes = stockClasses(EntClass());
  const int n = static_cast<int>(std::min(classes.size(), infoArray.size()));
  for (int s = 0; s < n; ++s) {
    const TClassInfo& info = infoArray[static_cast<std::size_t>(s)];
    // A first range start of 0 means the class is never on the farm.
    if (info.RangeStart[0] == 0) continue;
    int r = s;
    // Follow the chain of classes whose rotation is shared; a loop stops after one round.
    for (int steps = 0;
         r > 0 && r < n && infoArray[static_cast<std::size_t>(r)].iSameAs >= 0 && steps <= n;
         ++steps)
      r = infoArray[static_cast<std::size_t>(r)].iSameAs;
    // Class 0 never follows its own link, and a chain that leaves the class list falls back to
    // class 0's rotation.
    if (r < 0 || r >= n) r = 0;
    const int g = classes[static_cast<std::size_t>(r)].animalGroup,
              a = classes[static_cast<std::size_t>(r)].ageClass;
    const int phases = phaseCount(g, a);
    if (phases < 1) continue;
    // Phases are walked backward from the last one, so each phase ends the day before the
    // following start. For the last phase, that following start is the start of phase 1.
    int next = dayNumber(phaseStartDay(g, a, 1));
    for (int k = phases; k >= 1; --k) {
      const int start = dayNumber(phaseStartDay(g, a, k));
      int end;
      // Example with starts on 1 Jan and 1 Jul (days 0 and 182): phase 2 gets end -1, raised by
      // 366 to 365, so it runs 182..365, and phase 1 runs 0..181. A phase that starts on the same
      // day as the phase after it covers only that day.
      if (start != next || phases < 2) {
        end = next - 1;
        next = start;
        if (end < start) end += 366;
      } else {
        end = start;
      }
      const int stages = stageCount(g, a, k);
      if (stages > 0) {
        bool anyLength = false;
        for (int u = 1; u <= stages; ++u) anyLength = anyLength || stageLength(g, a, k, u) > 0;
        // A phase whose stages all have length 0 is skipped, which also keeps the loop below from
        // running forever.
        if (!anyLength) continue;
        int from = start, u = 1;
        // Stages repeat in turn until the phase ends, and the last one is cut at the phase end.
        // For example, lengths 10 and 20 over days 0..44 give 0..9, 10..29, 30..39 and 40..44. A
        // stage of length 0 is passed over.
        while (from <= end) {
          int to = from + stageLength(g, a, k, u) - 1;
          if (to >= from) {
            to = std::min(to, end);
            if (sameTextIgnoringCase(stagePaddockID(g, a, k, u), id))
              mark(table, info, 1.0, from, to);
            from = to + 1;
          }
          u = u < stages ? u + 1 : 1;
        }
      } else {
        for (int m = 1; m <= allowedCount(g, a, k); ++m) {
          // Only the first allowed entry with this ID is counted.
          if (allowedPaddockID(g, a, k, m) == id) {
            mark(table, info, flexAreaShare(g, a, k, m), start, end);
            break;
          }
        }
      }
    }
  }
  // The result is in days, fractional when flexible phases are involved, and at most 366.
  double sum = 0.0;
  for (double d : table.days) sum += d;
  return sum;
}

// -- checks, texts, defaults, versions ----------------------------------------------------------

bool TGGrazing::occupancy(TClassInfoArray& info) const {
  // Occupancy is available only when the owning farm system supplies it and the class is grazed.
  const auto* source = dynamic_cast<const TOccupancySource*>(OwningFarmSystem);
  if (!source || EntClass() == entUngrazed) return false;
  source->GetOccupancyInfo(info);
  return true;
}

// Runs two checks before the inherited ones. No stage may point at NullPaddockID. Every class on
// the farm needs at least one phase, and phase 1 must have stages or allowed paddocks. The first
// failure sets the message and returns 1.
int TGGrazing::testValidity(std::string& sMessage, bool bRecurse) {
  for (int g = 1; g <= AnimalTypeCount(); ++g)
    for (int a = 1; a <= ageClassCount(g); ++a)
      for (int k = 1; k <= phaseCount(g, a); ++k)
        for (int m = 1; m <= stageCount(g, a, k); ++m)
          if (sameTextIgnoringCase(stagePaddockID(g, a, k, m), NullPaddockID)) {
            sMessage = "Invalid paddock found";
            return 1;
          }
  TClassInfoArray info;
  if (occupancy(info)) {
    const std::vector<TStockClassEntry> classes = stockClasses(EntClass());
    for (std::size_t s = 0; s < classes.size() && s < info.size(); ++s) {
      if (info[s].RangeStart[0] == 0) continue;
      const int g = classes[s].animalGroup, a = classes[s].ageClass;
      if (phaseCount(g, a) < 1 || (stageCount(g, a, 1) <= 0 && allowedCount(g, a, 1) <= 0)) {
        sMessage = "Grazing strategy has not been initialised for all animal classes.";
        return 1;
      }
    }
  }
  return TGObjectClass::testValidity(sMessage, bRecurse);
}

// Builds one header row per class on the farm. After it comes either a note naming earlier classes
// on the farm with an identical phase array, or one row per phase. The result is empty for a
// single-paddock system or when there is no occupancy.
std::string TGGrazing::classRows() const {
  TClassInfoArray info;
  if (FGrazePaddocks.size() <= 1 || !occupancy(info)) return {};
  const std::vector<TStockClassEntry> classes = stockClasses(EntClass());
  auto padName = [&](const std::string& pid) {
    const TGPaddock* p = copyWithID(pid, false);
    return p ? htmlEscape(p->Name()) : std::string("INVALID PADDOCK");
  };
  std::string s;
  for (std::size_t c = 0; c < classes.size() && c < info.size(); ++c) {
    if (info[c].RangeStart[0] == 0) continue;
    const int g = classes[c].animalGroup, a = classes[c].ageClass;
    s += std::string("<tr><th class=\"row\" colspan=\"3\">") + classes[c].name + "</th></tr>\r\n";
    std::string same;
    const TTypedValue* mine = GetRotationField(g, a, "phase");
    for (std::size_t e = 0; e < c; ++e) {
      if (info[e].RangeStart[0] == 0) continue;
      const TTypedValue* theirs =
          GetRotationField(classes[e].animalGroup, classes[e].ageClass, "phase");
      if (mine && theirs && mine->equals(theirs))
        same += (same.empty() ? "" : ", ") + std::string(classes[e].name);
    }
    if (!same.empty()) {
      s += "<tr><td colspan=\"3\">Same as " + same + "</td></tr>\r\n";
      continue;
    }
    for (int k = 1; k <= phaseCount(g, a); ++k) {
      std::string text;
      if (stageCount(g, a, k) > 0) {
        for (int m = 1; m <= stageCount(g, a, k); ++m)
          text += (m > 1 ? "<br/>" : "") + std::to_string(stageLength(g, a, k, m)) + " days in \"" +
                  padName(stagePaddockID(g, a, k, m)) + "\"";
      } else {
        text = "Withhold: " + std::to_string(withholdStartDays(g, a, k)) +
               " days. Then check every " + std::to_string(withholdCheckDays(g, a, k)) + " days. " +
               "Move when av daily wt gain can be improved by " +
               formatGeneral(criteriaDiff(g, a, k)) + " kg<br/>";
        for (int m = 1; m <= allowedCount(g, a, k); ++m)
          text += (m > 1 ? ", " : "") + padName(allowedPaddockID(g, a, k, m));
      }
      s += "<tr><td>" + phasePeriodText(g, a, k) + "</td><td colspan=\"2\">" + text +
           "</td></tr>\r\n";
    }
  }
  return s;
}

// An Empty rule gives a single not-initialised line. Otherwise the table shows the description,
// the rotation rows, the hay closing day and, for each hay paddock, the cycle years in which it is
// cut.
std::string TGGrazing::asHTML(bool /*bRecurse*/, EnterpriseSet /*entType*/) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  std::string s = "<table class=\"grazing\">\r\n<caption><b>Grazing rule";
  if (!Name().empty() && Name() != "Grazing rule") s += ": " + htmlEscape(Name());
  s += "</b></caption>\r\n<tbody>\r\n";
  if (!Descr().empty())
    s += "<tr>\r<th class=\"row\">Description</th>\r<td colspan=\"2\">" + htmlEscape(Descr()) +
         "</td>\r</tr>\r\n";
  // The rotation rows from classRows are left out in this case.
  if (FGrazePaddocks.size() <= 1)
    s += "<tr><td colspan=\"3\">Single paddock system; no grazing rotation possible</td></tr>\r\n";
  s += classRows();
  s += "<tr><th class=\"row\" colspan=\"3\">Fodder Conservation</th></tr>\r\n";
  s += "<tr><td>Close paddocks</td><td>" + formatPackedDate(ClosedForHay(), "D mmm") +
       "</td></tr>\r\n";
  s += "<tr><td>Cycle over</td><td>" + std::to_string(HayCycleYears()) + " years</td></tr>\r\n";
  for (int i = 1; i <= HayPaddockCount(); ++i) {
    std::string years;
    for (int y = 1; y <= HayCycleYears(); ++y)
      if (AvailableForHay(hayPaddockID(i), y))
        years += (years.empty() ? "" : ", ") + std::to_string(y);
    s += "<tr><td>" + htmlEscape(paddockNameFromID(hayPaddockID(i))) + "</td><td> Years " + years +
         "</td></tr>\r\n";
  }
  return s + "</tbody>\r\n</table>";
}

// Sets four groups of four age classes, each with no phases, and a hay closing day of 1 Jul with
// no year.
void TGGrazing::setToDefault() {
  setAnimalTypeCount(4);
  for (int g = 1; g <= 4; ++g) {
    setAgeClassCount(g, 4);
    for (int a = 1; a <= 4; ++a) setPhaseCount(g, a, 0);
  }
  setClosedForHay(packDate(1, 7, 0));
}

// Upgrades older saved data by version. Before 3.0, "schedule" held one rotation per group, which
// is copied to all four age classes of groups 1..3. From 3.0 up to 3.1, "schedule" is accepted but
// not stored. Before 3.11, phase arrays are resized to their recorded counts. Before 3.21, lamb
// rotations move from group 2 to group 1. Before 3.12, any "animal" value is then replaced by the
// defaults.
bool TGGrazing::copyInit(std::string_view initName, const TTypedValue& source) {
  bool result;
  if (isOlderVersion(3.1) && initName == "schedule") {
    if (isOlderVersion(3.0)) {
      setToDefault();
      for (int g = 1; g <= 3 && g <= source.memberCount(); ++g)
        for (int a = 1; a <= 4; ++a)
          if (TTypedValue* rot = rotation(g, a)) rot->setValue(*source.getMember(g));
    }
    result = true;
  } else {
    result = TGObjectClass::copyInit(initName, source);
    if (initName == "schedule" && isOlderVersion(3.11)) {
      for (int g = 1; g <= 3; ++g)
        for (int a = 1; a <= 4; ++a) setPhaseCount(g, a, phaseCount(g, a));
    }
    if (isOlderVersion(3.21) && initName == "animal" && EntClass() == entLamb &&
        AnimalTypeCount() > 1) {
      // Lambs' rotations were kept in the male young's group.
      setAgeClassCount(1, ageClassCount(2));
      for (int a = 1; a <= ageClassCount(1); ++a) {
        // Age classes that already have phases in group 1 keep them.
        if (phaseCount(1, a) != 0) continue;
        setPhaseCount(1, a, phaseCount(2, a));
        TTypedValue* to = GetRotationField(1, a, "phase");
        const TTypedValue* from = GetRotationField(2, a, "phase");
        if (to && from) to->setValue(*from);
        // Group 2's count is cleared once its phases are copied, so the rotation is held only in
        // group 1.
        setPhaseCount(2, a, 0);
      }
    }
  }
  if (isOlderVersion(3.12) && initName == "animal") setToDefault();
  return result;
}

}  // namespace vdn

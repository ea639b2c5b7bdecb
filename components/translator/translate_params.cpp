/*
 * Maps the tag lists of forage parameters onto the fields of TForageValues and back. defineEntries
 * declares each parameter with its name, its alternative words and its ranges, and the typed get
 * and set methods pick the field that a split tag list names. realField is the one lookup that
 * both real accessors share: wordIndex turns pool, part and table words into 1-based indexes, and
 * pointIndex turns a stage-point tag into its index. Writing a point of the "stages" table, or of
 * the "defol" stages table, also raises that table's count, and the interpolation later reads only
 * up to that count.
 */
#include "components/translator/translate_params.h"

#include "core/stdstrng.h"

#include <algorithm>
#include <charconv>

namespace vdn {

namespace {

// 1-based position of the lower-cased word in the list, or 0.
template <std::size_t N>
int wordIndex(const std::string& word, const std::array<const char*, N>& list) {
  // Every list entry is lower case, so comparing the lower-cased word matches in any case. The
  // 1-based result lines up with the 1-based arrays, for example "Leaf" in kParts gives 2, which
  // is PART_LEAF.
  const std::string w = asciiLowerCase(word);
  for (std::size_t i = 0; i < N; ++i)
    if (w == list[i]) return static_cast<int>(i) + 1;
  return 0;
}

// The position of each word is the index it selects. The order of kParts must therefore follow the
// PART_ constants, and the order of kDefolTables decides which table realField returns: 1 is the
// points, 2 the upper table, 3 the lower table.
const std::array<const char*, 3> kPools = {"green", "sen", "dead"};
const std::array<const char*, 6> kParts = {"root", "leaf", "stem", "pod", "meal", "oil"};
const std::array<const char*, 2> kRipeness = {"unripe", "ripe"};
const std::array<const char*, 3> kDefolTables = {"stages", "upper", "lower"};

// A stage point 1..10, or 0.
int pointIndex(const std::string& tag) {
  // from_chars must use up the whole tag, so "3a" and "" give 0. Values outside
  // 1..MAX_STAGE_POINTS, such as "0" or "11", also give 0, which callers treat as no field.
  int v = 0;
  const auto r = std::from_chars(tag.data(), tag.data() + tag.size(), v);
  if (tag.empty() || r.ec != std::errc() || r.ptr != tag.data() + tag.size()) return 0;
  return v >= 1 && v <= MAX_STAGE_POINTS ? v : 0;
}

// leafOrStem is parts 2..3, seedPart is 4..6 (pod, meal, oil), and shootPart is 2..6, so root is
// left out. A part of 0 fails all three tests.
bool leafOrStem(int part) { return part == PART_LEAF || part == PART_STEM; }
bool seedPart(int part) { return part >= PART_POD && part <= PART_OIL; }
bool shootPart(int part) { return part >= PART_LEAF && part <= PART_OIL; }

}  // namespace

TMarloForageParams::TMarloForageParams() { initialise(nullptr); }

TMarloForageParams::TMarloForageParams(TParameterSet* aParent, const TParameterSet* srcSet)
    : TParameterSet(aParent) {
  initialise(srcSet);
}

// This set is passed as both the parent and the source of the child's values.
std::unique_ptr<TParameterSet> TMarloForageParams::makeChild() {
  return std::make_unique<TMarloForageParams>(this, this);
}

std::unique_ptr<TParameterSet> TMarloForageParams::makeRoot() const {
  return std::make_unique<TMarloForageParams>();
}

// realField expects these declarations as tag lists. For example
// "dmd-green;sen;dead-leaf;stem-1:10" arrives as four tags such as dmd, green, leaf, 3.
void TMarloForageParams::defineEntries() {
  defineParameters("editor", btyString);
  defineParameters("edited", btyString);
  defineParameters("legume", btyBool);
  defineParameters("select_factor", btySingle);
  defineParameters("dmd_max-green;sen;dead-leaf;stem", btySingle);
  defineParameters("dmd_min-green;sen;dead-leaf;stem", btySingle);
  defineParameters("stages-1:10", btySingle);
  defineParameters("dmd-green;sen;dead-leaf;stem-1:10", btySingle);
  defineParameters("seed_ripe_stage", btySingle);
  defineParameters("seed_dmd-pod;meal;oil", btySingle);
  defineParameters("seed_class-unripe;ripe", btyInt4);
  defineParameters("cp2n-leaf;stem;pod;meal;oil", btySingle);
  defineParameters("p2n-leaf;stem;pod;meal;oil", btySingle);
  defineParameters("s2n-leaf;stem;pod;meal;oil", btySingle);
  defineParameters("ashalk-leaf;stem;pod;meal;oil", btySingle);
  defineParameters("defol-stages;upper;lower-1:10", btySingle);
  defineParameters("defol_power", btySingle);
}

// Dispatches on the number of tags. One tag names a scalar, and two name a stage point or a
// per-part table. Three name a defoliation table and point, or a pool and part of a digestibility
// range, and four name a staged digestibility. Every unmatched combination gives nullptr.
const float* TMarloForageParams::realField(const TStringArray& t) const {
  if (t.empty()) return nullptr;
  const TForageValues& v = FValues;
  const std::string& name = t[0];
  const std::size_t n = t.size();
  if (n == 1) {
    if (name == "select_factor") return &v.fSelectFactor;
    if (name == "seed_ripe_stage") return &v.fSeedRipeStage;
    if (name == "defol_power") return &v.fDefolPower;
    return nullptr;
  }
  if (n == 2) {
    if (name == "stages") {
      const int i = pointIndex(t[1]);
      // For example stages, 4 gives fStagePoints[4].
      return i ? &v.fStagePoints[i] : nullptr;
    }
    // seed_dmd takes only pod, meal or oil. The other per-part tables take leaf to oil but never
    // root, and an unknown part (0) fails both tests.
    const int part = wordIndex(t[1], kParts);
    if (name == "seed_dmd") return seedPart(part) ? &v.fSeedDMD[part] : nullptr;
    if (!shootPart(part)) return nullptr;
    if (name == "cp2n") return &v.fCP2N[part];
    if (name == "p2n") return &v.fP2N[part];
    if (name == "s2n") return &v.fS2N[part];
    if (name == "ashalk") return &v.fAshAlk[part];
    return nullptr;
  }
  if (n == 3) {
    if (name == "defol") {
      const int table = wordIndex(t[1], kDefolTables);
      const int i = pointIndex(t[2]);
      if (!table || !i) return nullptr;
      return table == 1   ? &v.fDefolStagePoints[i]
             : table == 2 ? &v.fDefolStageUpper[i]
                          : &v.fDefolStageLower[i];
    }
    const int pool = wordIndex(t[1], kPools);
    const int part = wordIndex(t[2], kParts);
    // Digestibility ranges exist only for leaf and stem, in any of the three pools.
    if (!pool || !leafOrStem(part)) return nullptr;
    if (name == "dmd_max") return &v.fMaxDMD[pool][part];
    if (name == "dmd_min") return &v.fMinDMD[pool][part];
    return nullptr;
  }
  // For example dmd, SEN, stem, 10 gives fStageDMD[2][3][10].
  if (n == 4 && name == "dmd") {
    const int pool = wordIndex(t[1], kPools);
    const int part = wordIndex(t[2], kParts);
    const int i = pointIndex(t[3]);
    if (!pool || !leafOrStem(part) || !i) return nullptr;
    return &v.fStageDMD[pool][part][i];
  }
  return nullptr;
}

float TMarloForageParams::getRealParam(const TStringArray& tags) const {
  const float* f = realField(tags);
  return f ? *f : 0.0f;
}

// Uses the same lookup as the getter. For example, setting stages, 7 raises iStageCount to 7, and
// a later setting of point 3 leaves it at 7. Only the defol "stages" table raises
// iDefolStageCount; writing the upper or lower values does not.
void TMarloForageParams::setRealParam(const TStringArray& tags, float value) {
  float* f = const_cast<float*>(realField(tags));
  // A tag that names no field writes nothing and leaves both counts unchanged.
  if (!f) return;
  *f = value;
  // Setting point i declares the table to reach at least that far.
  if (tags.size() == 2 && tags[0] == "stages")
    FValues.iStageCount = std::max(FValues.iStageCount, pointIndex(tags[1]));
  else if (tags.size() == 3 && tags[0] == "defol" && wordIndex(tags[1], kDefolTables) == 1)
    FValues.iDefolStageCount = std::max(FValues.iDefolStageCount, pointIndex(tags[2]));
}

// seed_class is the only integer parameter. Its second tag selects slot 1 for unripe or 2 for
// ripe, and any other word reads as 0.
int TMarloForageParams::getIntParam(const TStringArray& tags) const {
  if (tags.size() != 2 || tags[0] != "seed_class") return 0;
  const int r = wordIndex(tags[1], kRipeness);
  return r ? FValues.iSeedClass[r] : 0;
}

void TMarloForageParams::setIntParam(const TStringArray& tags, int value) {
  if (tags.size() != 2 || tags[0] != "seed_class") return;
  const int r = wordIndex(tags[1], kRipeness);
  if (r) FValues.iSeedClass[r] = value;
}

// legume is the only boolean; every other tag reads as false.
bool TMarloForageParams::getBoolParam(const TStringArray& tags) const {
  return tags.size() == 1 && tags[0] == "legume" && FValues.bLegume;
}

void TMarloForageParams::setBoolParam(const TStringArray& tags, bool value) {
  if (tags.size() == 1 && tags[0] == "legume") FValues.bLegume = value;
}

// Only the single tags editor and edited are text, and they are stored in sEditor and sEditDate.
std::string TMarloForageParams::getTextParam(const TStringArray& tags) const {
  if (tags.size() != 1) return {};
  if (tags[0] == "editor") return FValues.sEditor;
  if (tags[0] == "edited") return FValues.sEditDate;
  return {};
}

void TMarloForageParams::setTextParam(const TStringArray& tags, const std::string& value) {
  if (tags.size() != 1) return;
  if (tags[0] == "editor")
    FValues.sEditor = value;
  else if (tags[0] == "edited")
    FValues.sEditDate = value;
}

}  // namespace vdn

/*
 * Maps the pasture parameter tags onto this set's own fields and derives the model's working
 * tables from them. defineEntries declares every tag and caches the definitions deriveParams asks
 * about. The virtual getters and setters resolve a split tag to field pointers through realSlots
 * and boolSlot, so reading and writing share one map. deriveParams turns which values are defined,
 * and the digestibility curve, into flags and per-class rates. Match finds a set by node name or
 * through a table of name equivalences, and globalPastureParams builds one shared tree on first
 * use.
 */
#include "farmsystem/params/woldpastprm.h"

#include "core/stdstrng.h"

#include <algorithm>
#include <cmath>

#include "farmsystem/params/woldprmread.h"

namespace vdn {

// Class q runs from H[q] down to H[q+1], so the 14 limits give classes 1 to 12 (class 1 is 0.85 to
// 0.80, class 12 is 0.30 to 0.25); entry 0 is never read as a limit.
const std::array<float, 14> DigClassLimits = {0.0f,  0.85f, 0.80f, 0.75f, 0.70f, 0.65f, 0.60f,
                                              0.55f, 0.50f, 0.45f, 0.40f, 0.35f, 0.30f, 0.25f};

namespace {

// An age no tissue reaches: it marks a class whose lower limit lies at or below the minimum
// digestibility, and the later loops test for it with < and >=.
constexpr float NEVER = 9.9e9f;

// The scalars deriveParams asks about, in the order of FMarks.
enum Mark { mWu3, mS1, mV1, mShortDay, mV4, mV11, mV17, mV22, mI9, mI10, mMo1 };

// leaf 1, stem 2, root 3, seed 4; 0 for anything else.
int plantPartIndex(const std::string& s) {
  if (s == "leaf") return ptLeaf;
  if (s == "stem") return ptStem;
  if (s == "root") return ptRoot;
  if (s == "seed") return ptSeed;
  return 0;
}

// n, p and s give nutrN, nutrP and nutrS; 0 for anything else, which callers take as no match.
int nutrientIndex(const std::string& s) {
  if (s == "n") return nutrN;
  if (s == "p") return nutrP;
  if (s == "s") return nutrS;
  return 0;
}

// The numeric part at index, or -1 when it is missing or not a number.
int numberAt(const TStringArray& tags, std::size_t index) {
  // At most six digits keeps v below 1000000, so the sum cannot overflow an int.
  if (index >= tags.size() || tags[index].empty() || tags[index].size() > 6) return -1;
  int v = 0;
  for (const char c : tags[index]) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The arrays are used from index 1, so index 0, a negative index (such as -1 from numberAt) or one
// past the end gives nullptr and the tag reaches no field.
template <std::size_t N>
float* at(std::array<float, N>& a, int i) {
  return i >= 1 && static_cast<std::size_t>(i) < N ? &a[static_cast<std::size_t>(i)] : nullptr;
}

// A missing part reads as an empty string, so the comparisons that follow fail instead of reading
// past the end; the static keeps the returned reference valid.
const std::string& partAt(const TStringArray& tags, std::size_t index) {
  static const std::string none;
  return index < tags.size() ? tags[index] : none;
}

}  // namespace

// initialise runs in the constructor body, where this class's defineEntries and deriveParams
// overrides are the ones called.
TPastureParamSet::TPastureParamSet() { initialise(nullptr); }

TPastureParamSet::TPastureParamSet(TPastureParamSet* aParent) : TParameterSet(aParent) {
  initialise(aParent);
}

// The child takes this set as parent and so starts as a copy of it.
std::unique_ptr<TParameterSet> TPastureParamSet::makeChild() {
  return std::make_unique<TPastureParamSet>(this);
}

std::unique_ptr<TParameterSet> TPastureParamSet::makeRoot() const {
  return std::make_unique<TPastureParamSet>();
}

// The order of these calls fixes the order of the scalars that getParam walks.
void TPastureParamSet::defineEntries() {
  defineParameters("editor", btyString);
  defineParameters("edited", btyString);
  for (const char* b : {"grass", "legume", "annual", "isc4", "longday", "shortday"})
    defineParameters(b, btyBool);
  // A range a:b gives one scalar per number and a;b list gives one per name, so
  // "k-conc-n;p;s-leaf;stem;root;seed-1:5" gives 3 x 4 x 5 = 60 scalars.
  for (const char* r : {"k-v-1:25",
                        "k-i-1:10",
                        "k-wu-1:6",
                        "k-ru-1:6",
                        "k-bt-1:2",
                        "k-t-1:2",
                        "k-w-1",
                        "k-wl-1:2",
                        "k-mr-1",
                        "k-tl-1:4",
                        "k-re-1:4",
                        "k-a-1:5",
                        "k-mo-1:1",
                        "k-r-1:10",
                        "k-d-1:9",
                        "k-dr-1:4",
                        "k-f1-leaf;stem",
                        "k-f2-2:4",
                        "k-br1-leaf;stem",
                        "k-br2-2:4",
                        "k-q-leaf;stem-1:6",
                        "k-y-1:8",
                        "k-s-1:4",
                        "k-s-5-soft;hard",
                        "k-g-1:8",
                        "k-z-1",
                        "k-conc-n;p;s-leaf;stem;root;seed-1:5",
                        "k-fix-1:5",
                        "k-eff-no3;nh4;pox;so4",
                        "k-reloc-n;p;s",
                        "k-aa-1:6",
                        "k-cp-1:12",
                        "k-dg-1:12"})
    defineParameters(r, btySingle);
  // The two seed classes are integers and go through getIntParam and setIntParam into Seed_Class.
  defineParameters("k-seed-unripe;ripe", btyInt4);
  for (const char* r : {"k-dmdseed-unripe;ripe", "k-cpseed", "k-hr", "k-sf"})
    defineParameters(r, btySingle);
  // Must follow the order of the Mark enum, because defined() indexes FMarks by Mark.
  const char* const marks[] = {"k-wu-3", "k-s-1",  "k-v-1", "shortday", "k-v-4", "k-v-11",
                               "k-v-17", "k-v-22", "k-i-9", "k-i-10",   "k-mo-1"};
  for (std::size_t i = 0; i < FMarks.size(); ++i) FMarks[i] = getDefinition(std::string(marks[i]));
}

// A mark whose definition was not found is nullptr and counts as undefined.
bool TPastureParamSet::defined(int mark) const {
  const TParameterDefinition* d = FMarks[static_cast<std::size_t>(mark)];
  return d != nullptr && d->bValueDefined();
}

// Gives up to two field pointers for a real tag; the second is used only by f2 and br2, where one
// value stands for leaf and stem ("k-f2-3" gives FallK[3][leaf] and FallK[3][stem]). A tag that
// matches no field gives two nullptrs.
std::array<float*, 2> TPastureParamSet::realSlots(const TStringArray& tags) {
  std::array<float*, 2> none{nullptr, nullptr};
  if (tags.size() < 2 || tags[0] != "k") return none;
  const std::string& f = tags[1];
  const int i = numberAt(tags, 2);
  const auto one = [](float* p) { return std::array<float*, 2>{p, nullptr}; };
  if (f == "v") return one(at(DevelopK, i));
  if (f == "i") return one(at(LightK, i));
  if (f == "wu") return one(at(WaterUseK, i));
  if (f == "ru") return one(at(RadnUseK, i));
  if (f == "bt") return one(at(TranspEffK, i));
  if (f == "t") return one(at(LowT_K, i));
  if (f == "w") return one(at(WaterK, i));
  if (f == "wl") return one(at(WaterLogK, i));
  if (f == "mr") return one(at(MeristemK, i));
  if (f == "tl") return one(at(TranslocK, i));
  if (f == "re") return one(at(RespireK, i));
  if (f == "a") return one(at(AllocK, i));
  if (f == "mo") return one(at(MorphK, i));
  if (f == "r") return one(at(RootK, i));
  if (f == "d") return one(at(DeathK, i));
  if (f == "dr") return one(at(RootLossK, i));
  if (f == "y") return one(at(DecayK, i));
  if (f == "g") return one(at(GermnK, i));
  if (f == "z") return one(at(SeedlK, i));
  if (f == "fix") return one(at(NFixK, i));
  if (f == "aa") return one(at(AshAlkK, i));
  if (f == "cp") return one(at(Protein, i));
  if (f == "dg") return one(at(DgProtein, i));
  // Row 1 of FallK and BreakdownK is indexed by part name ("k-f1-stem" gives FallK[1][ptStem]);
  // only leaf and stem map.
  if (f == "f1" || f == "br1") {
    auto& rows = f == "f1" ? FallK : BreakdownK;
    const int p = plantPartIndex(partAt(tags, 2));
    return one(p == ptLeaf || p == ptStem ? &rows[1][static_cast<std::size_t>(p)] : nullptr);
  }
  if (f == "f2" || f == "br2") {
    auto& rows = f == "f2" ? FallK : BreakdownK;
    if (i < 2 || i > 4) return none;
    return {&rows[static_cast<std::size_t>(i)][ptLeaf], &rows[static_cast<std::size_t>(i)][ptStem]};
  }
  // "k-q-leaf-3" gives MatureK[3][ptLeaf]; rows outside 1 to 6 or other parts give nothing.
  if (f == "q") {
    const int p = plantPartIndex(partAt(tags, 2));
    const int row = numberAt(tags, 3);
    if ((p != ptLeaf && p != ptStem) || row < 1 || row > 6) return none;
    return one(&MatureK[static_cast<std::size_t>(row)][static_cast<std::size_t>(p)]);
  }
  // "k-s-1" to "k-s-4" go to SeedK; "k-s-5-soft" and "k-s-5-hard" go to SeedDeathK[0] and [1].
  if (f == "s") {
    if (i >= 1 && i <= 4) return one(&SeedK[static_cast<std::size_t>(i)]);
    if (i == 5) {
      const std::string& h = partAt(tags, 3);
      if (h == "soft") return one(&SeedDeathK[0]);
      if (h == "hard") return one(&SeedDeathK[1]);
    }
    return none;
  }
  // Rows 1 to 4 go to NutrConcK[row][nutrient][part] and row 5 to NutrCO2K, so "k-conc-p-root-5"
  // gives NutrCO2K[nutrP][ptRoot].
  if (f == "conc") {
    const int n = nutrientIndex(partAt(tags, 2));
    const int p = plantPartIndex(partAt(tags, 3));
    const int row = numberAt(tags, 4);
    if (n == 0 || p == 0) return none;
    if (row >= 1 && row <= 4)
      return one(&NutrConcK[static_cast<std::size_t>(row)][static_cast<std::size_t>(n)]
                           [static_cast<std::size_t>(p)]);
    if (row == 5) return one(&NutrCO2K[static_cast<std::size_t>(n)][static_cast<std::size_t>(p)]);
    return none;
  }
  if (f == "eff") {
    // Unlike the other arrays, NutrEffK is filled from 0 in the order of this list.
    static const char* const ions[] = {"no3", "nh4", "pox", "so4"};
    for (std::size_t k = 0; k < 4; ++k)
      if (partAt(tags, 2) == ions[k]) return one(&NutrEffK[k]);
    return none;
  }
  if (f == "reloc") {
    const int n = nutrientIndex(partAt(tags, 2));
    return one(n ? &NutrRelocateK[static_cast<std::size_t>(n)] : nullptr);
  }
  if (f == "dmdseed") {
    if (partAt(tags, 2) == "unripe") return one(&Seed_Dig[0]);
    if (partAt(tags, 2) == "ripe") return one(&Seed_Dig[1]);
    return none;
  }
  // Only the bare tag maps, so "k-hr-1" reaches no field.
  if (tags.size() == 2) {
    if (f == "cpseed") return one(&Seed_Prot);
    if (f == "hr") return one(&HeightRatio);
    if (f == "sf") return one(&SelectFactor);
  }
  return none;
}

bool* TPastureParamSet::boolSlot(const TStringArray& tags) {
  if (tags.size() != 1) return nullptr;
  const std::string& t = tags[0];
  if (t == "grass") return &bGrass;
  if (t == "legume") return &bLegume;
  if (t == "annual") return &bAnnual;
  if (t == "isc4") return &bisC4;
  if (t == "longday") return &bLongDay;
  if (t == "shortday") return &bShortDay;
  return nullptr;
}

float TPastureParamSet::getRealParam(const TStringArray& tags) const {
  // realSlots hands out writable pointers and is not const; the getter only reads the first one.
  const float* p = const_cast<TPastureParamSet*>(this)->realSlots(tags)[0];
  return p ? *p : 0.0f;
}

// Every non-null slot is written, so an f2 or br2 value sets leaf and stem together; a tag with no
// field changes nothing.
void TPastureParamSet::setRealParam(const TStringArray& tags, float value) {
  for (float* p : realSlots(tags))
    if (p) *p = value;
}

int TPastureParamSet::getIntParam(const TStringArray& tags) const {
  if (tags.size() == 3 && tags[0] == "k" && tags[1] == "seed") {
    if (tags[2] == "unripe") return Seed_Class[0];
    if (tags[2] == "ripe") return Seed_Class[1];
  }
  return 0;
}

void TPastureParamSet::setIntParam(const TStringArray& tags, int value) {
  if (tags.size() == 3 && tags[0] == "k" && tags[1] == "seed") {
    // The value is cut to an unsigned char.
    if (tags[2] == "unripe") Seed_Class[0] = static_cast<unsigned char>(value);
    if (tags[2] == "ripe") Seed_Class[1] = static_cast<unsigned char>(value);
  }
}

bool TPastureParamSet::getBoolParam(const TStringArray& tags) const {
  const bool* p = const_cast<TPastureParamSet*>(this)->boolSlot(tags);
  return p ? *p : false;
}

void TPastureParamSet::setBoolParam(const TStringArray& tags, bool value) {
  if (bool* p = boolSlot(tags)) *p = value;
}

std::string TPastureParamSet::getTextParam(const TStringArray& tags) const {
  if (tags.size() == 1 && tags[0] == "editor") return sEditor;
  if (tags.size() == 1 && tags[0] == "edited") return sEditDate;
  return {};
}

void TPastureParamSet::setTextParam(const TStringArray& tags, const std::string& value) {
  if (tags.size() == 1 && tags[0] == "editor") sEditor = value;
  if (tags.size() == 1 && tags[0] == "edited") sEditDate = value;
}

// The flags follow from which values are defined rather than from their numbers, so the same
// fields give different behaviour once a marked value is set.
void TPastureParamSet::deriveParams() {
  iWaterUptakeVersion = defined(mWu3) ? 2 : 1;
  bHasSeeds = bAnnual || defined(mS1);
  bVernReqd = defined(mV1);
  // An undefined shortday value reads as false whatever the field holds.
  if (!defined(mShortDay)) bShortDay = false;
  // With k-v-4 defined, its sign chooses the day length trigger: negative means short days.
  if (!defined(mV4))
    ReproTrigger = trigDegDay;
  else
    ReproTrigger = DevelopK[4] < 0.0f ? trigShortDayLength : trigLongDayLength;
  bSummerDormant = defined(mV11);
  bWinterDormant = defined(mV17);
  bHasSetback = defined(mV22);
  if (!defined(mI9)) LightK[9] = 0.5f;
  if (!defined(mI10)) LightK[10] = 0.5f;
  if (!defined(mMo1)) MorphK[1] = 1.0f;
  // The stem's start age is forced to 0, and T below always takes the leaf's, so both parts use
  // one age span.
  MatureK[4][ptStem] = 0.0f;

  const auto& H = DigClassLimits;
  for (std::size_t s = 1; s <= 2; ++s) {
    for (std::size_t p = ptLeaf; p <= ptStem; ++p) {
      const float Dmax = MatureK[1][p];
      const float Dmin = MatureK[1 + s][p];
      const float t0 = MatureK[4][p];
      const float k = MatureK[5][p];
      const float T = MatureK[4][ptLeaf];

      // Dthr is the digestibility after DeathK[1] of decline. A class wholly below it gets the
      // full DeathK[2], one wholly above it none, and the class that holds it a share: with Dthr =
      // 0.62, class 6 (0.65 to 0.60) gets X = 0.02 / 0.05 = 0.4.
      const float Dthr = Dmin + std::exp(-k * DeathK[1]) * (Dmax - Dmin);
      for (std::size_t q = 1; q <= 12; ++q) {
        float X = (Dthr - H[q + 1]) / (H[q] - H[q + 1]);
        if (X >= 1.0f) X = 1.0f;
        if (X < 0.0f) X = 0.0f;
        BaseDeathRates[s][p][q] = X * DeathK[2];
      }

      // Age at which the digestibility falls to the lower limit of each class. Without a
      // decline (k = 0, or no range) tissue never gets there.
      std::array<float, 13> A{};
      // Solves D(t) = Dmin + (Dmax - Dmin) exp(-k (t - t0)) for t. With Dmax 0.8, Dmin 0.5, k 0.1
      // and t0 0, class 2 (lower limit 0.75) is left at -ln(0.25 / 0.3) / 0.1 = 1.82.
      for (std::size_t q = 1; q <= 12; ++q) {
        if (H[q + 1] >= Dmax)
          A[q] = 0.0f;
        else if (Dmin + 1e-6f > H[q + 1] || k == 0.0f || Dmax == Dmin)
          A[q] = NEVER;
        else
          A[q] = t0 - std::log((H[q + 1] - Dmin) / (Dmax - Dmin)) / k;
      }
      // The share of class q that tissue passes through by age T, with A[0] = 0 as the start of
      // class 1: A[q-1] = 1, A[q] = 3 and T = 2 give 0.5.
      for (std::size_t q = 1; q <= 12; ++q) {
        if (A[q] == 0.0f || A[q - 1] >= T)
          NewTissuePropns[s][p][q] = 0.0f;
        else if (A[q] <= T)
          NewTissuePropns[s][p][q] = 1.0f;
        else
          NewTissuePropns[s][p][q] = (T - A[q - 1]) / (A[q] - A[q - 1]);
      }
      // Turns the ages into the time spent in each class; walking down from 12 keeps A[q-1]
      // unchanged until A[q] has used it, and NEVER stays as it is.
      for (std::size_t q = 12; q >= 1; --q)
        if (A[q] < NEVER) A[q] = A[q] - A[q - 1];
      // The fall in digestibility per unit age within a class: 0.05 over 1.82 gives about 0.027. A
      // class passed at once gets 1 and one never reached gets 0.
      for (std::size_t q = 1; q <= 12; ++q) {
        if (A[q] == 0.0f)
          DMDRates[s][p][q] = 1.0f;
        else if (A[q] >= NEVER)
          DMDRates[s][p][q] = 0.0f;
        else
          DMDRates[s][p][q] = (H[q] - H[q + 1]) / A[q];
      }
    }
  }
}

// Relies on every node having been made by makeChild or makeRoot of this class.
TPastureParamSet* TPastureParamSet::getParamSet(int idx) {
  return static_cast<TPastureParamSet*>(getNode(idx));
}

// A set with the name wins over an equivalence of the same name. With "a" to "b" and "b" to "c",
// "a" is tried at depths 0, 1 and 2.
TPastureParamSet* TPastureParamSet::matchDepth(const std::string& sMatchName, int depth) {
  if (TParameterSet* s = getNode(sMatchName)) return static_cast<TPastureParamSet*>(s);
  // Equivalences may chain; a cycle of them matches nothing.
  if (FEquivFrom.empty() || depth > static_cast<int>(FEquivFrom.size())) return nullptr;
  // The keys are stored lower-cased by makeNameEquivalent.
  const std::string key = asciiLowerCase(sMatchName);
  for (std::size_t i = 0; i < FEquivFrom.size(); ++i)
    if (FEquivFrom[i] == key) return matchDepth(FEquivTo[i], depth + 1);
  return nullptr;
}

TPastureParamSet* TPastureParamSet::Match(const std::string& sMatchName) {
  return matchDepth(sMatchName, 0);
}

// The known name must resolve now, directly or through another equivalence; naming an unknown name
// again replaces its target, and FEquivFrom and FEquivTo stay the same length.
void TPastureParamSet::makeNameEquivalent(const std::string& sUnknownName,
                                          const std::string& sKnownName) {
  if (!Match(sKnownName)) throw TParamError("Species \"" + sKnownName + "\" is not available");
  const std::string key = asciiLowerCase(sUnknownName);
  for (std::size_t i = 0; i < FEquivFrom.size(); ++i)
    if (FEquivFrom[i] == key) {
      FEquivTo[i] = sKnownName;
      return;
    }
  FEquivFrom.push_back(key);
  FEquivTo.push_back(sKnownName);
}

// A name with no equivalence is ignored.
void TPastureParamSet::removeNameEquivalent(const std::string& sUnknownName) {
  const std::string key = asciiLowerCase(sUnknownName);
  for (std::size_t i = 0; i < FEquivFrom.size(); ++i)
    if (FEquivFrom[i] == key) {
      FEquivFrom.erase(FEquivFrom.begin() + static_cast<std::ptrdiff_t>(i));
      FEquivTo.erase(FEquivTo.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

TPastureParamSet& globalPastureParams() {
  // Created once; a failing override file raises here and leaves the embedded tree in place.
  static std::unique_ptr<TPastureParamSet> tree;
  if (!tree) {
    tree = std::make_unique<TPastureParamSet>();
    ParamXMLFactory().readDefaults("PASTURE_PARAM_GLB", *tree);
  }
  return *tree;
}

}  // namespace vdn

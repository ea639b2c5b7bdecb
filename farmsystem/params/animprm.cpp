/*
 * Holds a ruminant breed's parameters as typed fields and exposes them to the generic parameter
 * tree through split tags that realSlot and intSlot resolve to field addresses. Breeds are built
 * by copying a named node of the global tree or by blending breeds. Two-breed blends mix every
 * Single field by position through realFields; other blends average the defined parameters by
 * proportion, and both rebuild base-breed parentage and a generated name. Derived values such as
 * litter size, fleece weight and peak milk are recomputed by deriveParams and by the setters that
 * keep them linked. Conception rates per litter size are stored as logistic centre and slope
 * pairs; Conceptions turns them into proportions and setConceptions fits them back by a
 * shrinking-step search.
 */
#include "farmsystem/params/animprm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/stdmath.h"
#include "core/stdstrng.h"
#include "farmsystem/params/woldprmread.h"

namespace vdn {

namespace {

// The conception solver gives up on a pair it cannot fit after this many steps.
constexpr int MAX_SOLVER_STEPS = 10000;

std::string lowerTrimmed(std::string_view s) { return asciiLowerCase(blanksTrimmedView(s)); }

// The numeric part at index, or -1 when it is missing or not a number.
int numberAt(const TStringArray& tags, std::size_t index) {
  // Anything longer than six characters is rejected, so the value stays below 1,000,000 and cannot
  // overflow an int.
  if (index >= tags.size() || tags[index].empty() || tags[index].size() > 6) return -1;
  int v = 0;
  for (const char c : tags[index]) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

template <std::size_t N>
float* at(std::array<float, N>& a, int i) {
  // Tag numbers are used directly as indices, so only 1 to N-1 resolve; index 0 and anything
  // outside that range, including numberAt's -1, give null.
  return i >= 1 && static_cast<std::size_t>(i) < N ? &a[static_cast<std::size_t>(i)] : nullptr;
}

template <std::size_t N>
void addAll(std::vector<float*>& v, std::array<float, N>& a) {
  for (float& x : a) v.push_back(&x);
}

// Every Single of a breed's values, in one fixed order.
std::vector<float*> realFields(TAnimalParamFields& f) {
  // blend pairs the entries of three sets by position, so the list must have the same order and
  // length for every set. Whole arrays are added, index 0 included, so a two-breed blend averages
  // those elements too.
  std::vector<float*> v = {&f.FBreedSRW,           &f.FPotFleeceWt,       &f.FDairyIntakePeak,
                           &f.FDairyIntakeTime,    &f.FDairyIntakeShape,  &f.FleeceRatio,
                           &f.MaxFleeceDiam,       &f.PeakMilk,           &f.MortIntensity,
                           &f.MortCondConst,       &f.MortWtDiff,         &f.FertWtDiff,
                           &f.ToxaemiaSigs.centre, &f.ToxaemiaSigs.slope, &f.DystokiaSigs.centre,
                           &f.DystokiaSigs.slope,  &f.SelfWeanPropn};
  addAll(v, f.SRWScalars);
  addAll(v, f.MortRate);
  addAll(v, f.MortAge);
  addAll(v, f.GrowthC);
  addAll(v, f.IntakeC);
  addAll(v, f.IntakeLactC);
  addAll(v, f.GrazeC);
  addAll(v, f.EfficC);
  addAll(v, f.MaintC);
  addAll(v, f.DgProtC);
  addAll(v, f.ProtC);
  addAll(v, f.PregC);
  addAll(v, f.PregScale);
  addAll(v, f.BirthWtScale);
  addAll(v, f.PeakLactC);
  addAll(v, f.LactC);
  addAll(v, f.WoolC);
  addAll(v, f.ChillC);
  addAll(v, f.GainC);
  addAll(v, f.PhosC);
  addAll(v, f.SulfC);
  addAll(v, f.MethC);
  addAll(v, f.AshAlkC);
  addAll(v, f.DayLengthConst);
  for (SigConsts& s : f.ConceiveSigs) {
    v.push_back(&s.centre);
    v.push_back(&s.slope);
  }
  addAll(v, f.ExposureConsts);
  return v;
}

}  // namespace

// fCR is the logistic at 1, or zero once the centre is 5 or more. fCR1 is in/out: it is set only
// when N is 1, and for larger N it must already hold the single rate. Example: fCR1 0.8 with N 1
// gives 1 - 0.2^2.5 = 0.982.
float computeConception(const SigConsts& sig, int N, float& fCR1) {
  const float fCR =
      sig.centre >= 5.0f ? 0.0f : logistic(TLogisticParams{sig.centre, sig.slope}, 1.0f);
  if (N == 1) fCR1 = fCR;
  // Without single conceptions there is nothing to scale the larger litters by.
  if (fCR1 < 1e-7f) return 0.0f;
  return static_cast<float>(1.0 - safePower(1.0 - fCR1, 2.5)) * safeDivide(fCR, fCR1);
}

// ---- construction ----

TAnimalParamSet::TAnimalParamSet() { initialise(nullptr); }

// Initialises from the parent, where the default constructor initialises from nothing.
TAnimalParamSet::TAnimalParamSet(TAnimalParamSet* aParent, ChildTag) : TParameterSet(aParent) {
  initialise(aParent);
}

TAnimalParamSet::TAnimalParamSet(TAnimalParamSet* aParent, const TAnimalParamSet& srcSet)
    : TParameterSet(aParent) {
  copyBreed(srcSet);
}

// Copies the node of that name from the global tree; an unknown name throws TParamError.
TAnimalParamSet::TAnimalParamSet(const std::string& sBreedName) {
  TParameterSet* S = globalAnimalParams().getNode(sBreedName);
  if (!S) throw TParamError("Breed name \"" + sBreedName + "\" not recognised");
  copyBreed(*static_cast<TAnimalParamSet*>(S));
}

// An empty blend behaves like naming a breed; otherwise the name is given to the blend.
TAnimalParamSet::TAnimalParamSet(const std::string& sBreedName, const TAnimalParamBlend& Blend) {
  if (Blend.empty()) {
    TParameterSet* S = globalAnimalParams().getNode(sBreedName);
    if (!S) throw TParamError("Breed name \"" + sBreedName + "\" not recognised");
    copyBreed(*static_cast<TAnimalParamSet*>(S));
    return;
  }
  blend(sBreedName, Blend);
}

TAnimalParamSet::TAnimalParamSet(const std::string& sBreedName, const TAnimalParamSet& damBreed,
                                 const TAnimalParamSet& sireBreed, int iGeneration) {
  // The dam's share halves each generation: generation 1 gives 0.5 each, generation 2 gives dam
  // 0.25 and sire 0.75, and generation 0 is all dam.
  const float dam = static_cast<float>(std::pow(0.5, iGeneration));
  blend(sBreedName, {{&damBreed, dam}, {&sireBreed, 1.0f - dam}});
}

void TAnimalParamSet::copyBreed(const TAnimalParamSet& srcSet) {
  // Fleece weight and milk yield are set again through their setters, so the fleece ratio and the
  // dairy intake values follow the source.
  initialise(&srcSet);
  if (srcSet.Animal == Sheep) setPotentialGFW(srcSet.PotentialGFW());
  if (srcSet.bUseDairyCurve()) setPotMilkYield(srcSet.PotMilkYield());
  FParentage = srcSet.FParentage;
  // A source without recorded parentage is a pure breed and becomes 100% of itself.
  if (FParentage.empty()) FParentage.push_back({srcSet.sName(), 1.0f});
}

void TAnimalParamSet::blend(const std::string& sBreedName, const TAnimalParamBlend& Blend) {
  const std::size_t n = Blend.size();
  // Every entry must point to a breed before anything is changed.
  for (const auto& b : Blend)
    if (!b.Breed) throw TParamError("Missing breed in a blend");
  const TAnimalParamSet& first = *Blend[0].Breed;
  // With two breeds, every Single field is mixed by position. Proportions are normalised, so 1 and
  // 3 give weights 0.25 and 0.75; a second proportion of zero or less keeps the first breed whole.
  if (n == 2) {
    const TAnimalParamSet& second = *Blend[1].Breed;
    const float p1 = Blend[0].fPropn, p2 = Blend[1].fPropn;
    const float w1 = p2 > 0.0f ? p1 / (p1 + p2) : 1.0f;
    const float w2 = 1.0f - w1;
    // Text, integer and flag facts and the defined flags come from the first breed only.
    initialise(nullptr);
    sEditor = first.sEditor;
    sEditDate = first.sEditDate;
    Animal = first.Animal;
    bDairyBreed = first.bDairyBreed;
    MaxYoung = first.MaxYoung;
    FUseDairyCurve = first.FUseDairyCurve;
    OvulationPeriod = first.OvulationPeriod;
    Puberty = first.Puberty;
    // realFields takes non-const sets; the sources are only read through the returned pointers.
    auto& a = const_cast<TAnimalParamSet&>(first);
    auto& b = const_cast<TAnimalParamSet&>(second);
    const std::vector<float*> mine = realFields(*this), fa = realFields(a), fb = realFields(b);
    for (std::size_t i = 0; i < mine.size(); ++i) *mine[i] = w1 * *fa[i] + w2 * *fb[i];
    copyDefinedFlags(first);
  } else {
    // With one breed, or with three or more, the first breed is the starting point. Each Single
    // parameter is then replaced by the proportion-weighted mean over the breeds that define it. A
    // parameter defined by none keeps the first breed's value. Example: 10 and 20 at 0.25 and 0.75
    // give 17.5.
    copyBreed(first);
    if (n > 1) {
      for (int k = 0; k < iParamCount(); ++k) {
        const TParameterDefinition* d = getParam(k);
        if (d->paramType() != btySingle) continue;
        const std::string& tag = d->sFullName();
        double sum = 0.0, weight = 0.0;
        for (const auto& item : Blend)
          if (item.Breed->bIsDefined(tag)) {
            sum += static_cast<double>(item.fPropn) * item.Breed->fParam(tag);
            weight += item.fPropn;
          }
        if (weight > 0.0) setParam(tag, static_cast<float>(sum / weight));
      }
    }
  }

  // Base-breed shares are rebuilt: each breed's own parentage is scaled by its share of the total
  // and summed per base breed. Entries already present are zeroed rather than removed. Example:
  // pure A at 0.5 plus a half-A, half-C breed at 0.5 gives A 0.75 and C 0.25. A total of zero or
  // less leaves the parentage as it was.
  float total = 0.0f;
  for (const auto& item : Blend) total += item.fPropn;
  if (total > 0.0f) {
    for (TParentage& p : FParentage) p.fPropn = 0.0f;
    for (const auto& item : Blend)
      for (const TParentage& src : item.Breed->FParentage) {
        auto it = std::find_if(FParentage.begin(), FParentage.end(),
                               [&](const TParentage& p) { return p.sBaseBreed == src.sBaseBreed; });
        if (it == FParentage.end())
          it = FParentage.insert(FParentage.end(), {src.sBaseBreed, 0.0f});
        it->fPropn += item.fPropn / total * src.fPropn;
      }
  }

  // Without a given name, a single base breed lends its name; otherwise the name lists the shares
  // above 0.05%, such as "A 75%, C 25%". Any share from 0.05% to 5% switches every figure to one
  // decimal, so 0.03 prints as 3.0%.
  std::string name = sBreedName;
  if (name.empty() && FParentage.size() == 1) {
    name = FParentage[0].sBaseBreed;
  } else if (name.empty()) {
    int decimals = 0;
    for (const TParentage& p : FParentage)
      if (p.fPropn > 0.0005f && p.fPropn <= 0.05f) decimals = 1;
    for (const TParentage& p : FParentage) {
      if (p.fPropn <= 0.0005f) continue;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%0.*f", decimals, static_cast<double>(p.fPropn) * 100.0);
      if (!name.empty()) name += ", ";
      name += p.sBaseBreed + " " + buf + "%";
    }
  }
  setName(name);
  setEnglishName(name);
}

std::unique_ptr<TParameterSet> TAnimalParamSet::makeChild() {
  // The child tag selects the constructor that initialises from this set as parent.
  return std::unique_ptr<TParameterSet>(new TAnimalParamSet(this, ChildTag{}));
}

std::unique_ptr<TParameterSet> TAnimalParamSet::makeRoot() const {
  return std::make_unique<TAnimalParamSet>();
}

void TAnimalParamSet::copyParams(const TParameterSet* srcSet, bool bCopyData) {
  // Names are copied for any source. Values and defined flags are copied only when asked and when
  // the source is an animal set, by assigning the whole field block.
  if (srcSet) copyNames(*srcSet);
  const auto* src = dynamic_cast<const TAnimalParamSet*>(srcSet);
  if (!bCopyData || !src) return;
  static_cast<TAnimalParamFields&>(*this) = static_cast<const TAnimalParamFields&>(*src);
  copyDefinedFlags(*src);
}

void TAnimalParamSet::defineEntries() {
  // These tag names must match what realSlot, intSlot and the text and bool accessors resolve. A
  // defined tag they do not resolve reads as zero, false or empty and ignores writes.
  for (const char* t : {"editor", "edited", "animal"}) defineParameters(t, btyString);
  defineParameters("srw", btySingle);
  defineParameters("dairy", btyBool);
  for (const char* r :
       {"c-pfw",     "c-mu",      "c-srs-castr;male", "c-n-1:4",  "c-i-1:20", "c-idy-1:3",
        "c-imx-1:3", "c-r-1:20",  "c-k-1:16",         "c-m-1:17", "c-rd-1:8", "c-a-1:9",
        "c-p-1:13",  "c-p14-1:3", "c-p15-1:3",        "c-l0-1:3", "c-l-1:25", "c-w-1:14",
        "c-c-1:16",  "c-g-1:18",  "c-ph-1:15",        "c-su-1:4", "c-h-1:7",  "c-aa-1:3",
        "c-f1-1:3",  "c-f2-1:3",  "c-f3-1:3"})
    defineParameters(r, btySingle);
  defineParameters("c-f4", btyInt4);
  defineParameters("c-pbt-female;male", btyInt4);
  defineParameters("c-d-1:15", btySingle);
  defineParameters("c-swn", btySingle);
}

// ---- tags ----

float* TAnimalParamSet::realSlot(const TStringArray& tags) {
  // Resolves a split tag to its float field, or null. "srw" is the only one-part tag; every other
  // tag starts with "c".
  if (tags.size() == 1 && tags[0] == "srw") return &FBreedSRW;
  if (tags.size() < 2 || tags[0] != "c") return nullptr;
  const std::string& f = tags[1];
  const int i = numberAt(tags, 2);
  if (tags.size() == 2) {
    if (f == "pfw") return &FleeceRatio;
    if (f == "mu") return &MaxFleeceDiam;
    if (f == "swn") return &SelfWeanPropn;
    return nullptr;
  }
  // Tags here have at least three parts, so tags[2] exists.
  if (f == "srs") {
    if (tags[2] == "castr") return &SRWScalars[Castrated];
    if (tags[2] == "male") return &SRWScalars[Male];
    return nullptr;
  }
  if (f == "idy") {
    if (i == 1) return &FDairyIntakePeak;
    if (i == 2) return &FDairyIntakeTime;
    if (i == 3) return &FDairyIntakeShape;
    return nullptr;
  }
  // imx fills IntakeLactC[1] to [3]; element 0 is the derived value that setPotMilkYield writes.
  if (f == "imx") return i >= 1 && i <= 3 ? &IntakeLactC[static_cast<std::size_t>(i)] : nullptr;
  if (f == "n") return at(GrowthC, i);
  if (f == "i") return at(IntakeC, i);
  if (f == "r") return at(GrazeC, i);
  if (f == "k") return at(EfficC, i);
  if (f == "m") return at(MaintC, i);
  if (f == "rd") return at(DgProtC, i);
  if (f == "a") return at(ProtC, i);
  if (f == "p") return at(PregC, i);
  if (f == "p14") return at(PregScale, i);
  if (f == "p15") return at(BirthWtScale, i);
  if (f == "l0") return at(PeakLactC, i);
  if (f == "l") return at(LactC, i);
  if (f == "w") return at(WoolC, i);
  if (f == "c") return at(ChillC, i);
  if (f == "g") return at(GainC, i);
  if (f == "ph") return at(PhosC, i);
  if (f == "su") return at(SulfC, i);
  if (f == "h") return at(MethC, i);
  if (f == "aa") return at(AshAlkC, i);
  if (f == "f1") return at(DayLengthConst, i);
  // f2 and f3 are the conception centre and slope for litter sizes 1 to 3, the entries Conceptions
  // reads.
  if (f == "f2")
    return i >= 1 && i <= 3 ? &ConceiveSigs[static_cast<std::size_t>(i)].centre : nullptr;
  if (f == "f3")
    return i >= 1 && i <= 3 ? &ConceiveSigs[static_cast<std::size_t>(i)].slope : nullptr;
  // The d family is spread across fields: d-8 to d-11 are ExposureConsts[1] to [4], and d-1 and
  // d-13 are the two MortRate entries.
  if (f == "d") {
    switch (i) {
      case 1:
        return &MortRate[1];
      case 2:
        return &MortIntensity;
      case 3:
        return &MortCondConst;
      case 4:
        return &ToxaemiaSigs.centre;
      case 5:
        return &ToxaemiaSigs.slope;
      case 6:
        return &DystokiaSigs.centre;
      case 7:
        return &DystokiaSigs.slope;
      case 8:
      case 9:
      case 10:
      case 11:
        return &ExposureConsts[static_cast<std::size_t>(i - 7)];
      case 12:
        return &MortWtDiff;
      case 13:
        return &MortRate[2];
      case 14:
        return &MortAge[1];
      case 15:
        return &MortAge[2];
      default:
        return nullptr;
    }
  }
  return nullptr;
}

std::int16_t* TAnimalParamSet::intSlot(const TStringArray& tags) {
  // Puberty[0] is female and Puberty[1] male.
  if (tags.size() == 2 && tags[0] == "c" && tags[1] == "f4") return &OvulationPeriod;
  if (tags.size() == 3 && tags[0] == "c" && tags[1] == "pbt") {
    if (tags[2] == "female") return &Puberty[0];
    if (tags[2] == "male") return &Puberty[1];
  }
  return nullptr;
}

float TAnimalParamSet::getRealParam(const TStringArray& tags) const {
  // const_cast only lets the read reuse the mutable lookup; unknown tags read as 0.
  const float* p = const_cast<TAnimalParamSet*>(this)->realSlot(tags);
  return p ? *p : 0.0f;
}

void TAnimalParamSet::setRealParam(const TStringArray& tags, float value) {
  // "srw" is stored alone; what depends on it is derived later.
  if (float* p = realSlot(tags)) *p = value;
}

int TAnimalParamSet::getIntParam(const TStringArray& tags) const {
  const std::int16_t* p = const_cast<TAnimalParamSet*>(this)->intSlot(tags);
  return p ? *p : 0;
}

void TAnimalParamSet::setIntParam(const TStringArray& tags, int value) {
  // Values outside the 16-bit range are narrowed by the cast.
  if (std::int16_t* p = intSlot(tags)) *p = static_cast<std::int16_t>(value);
}

bool TAnimalParamSet::getBoolParam(const TStringArray& tags) const {
  return tags.size() == 1 && tags[0] == "dairy" ? bDairyBreed : false;
}

void TAnimalParamSet::setBoolParam(const TStringArray& tags, bool value) {
  if (tags.size() == 1 && tags[0] == "dairy") bDairyBreed = value;
}

std::string TAnimalParamSet::getTextParam(const TStringArray& tags) const {
  if (tags.size() != 1) return {};
  if (tags[0] == "editor") return sEditor;
  if (tags[0] == "edited") return sEditDate;
  // Any type other than sheep is reported as cattle.
  if (tags[0] == "animal") return Animal == Sheep ? "sheep" : "cattle";
  return {};
}

void TAnimalParamSet::setTextParam(const TStringArray& tags, const std::string& value) {
  if (tags.size() != 1) return;
  if (tags[0] == "editor") sEditor = value;
  if (tags[0] == "edited") sEditDate = value;
  // Case and surrounding blanks are ignored; any other text, such as "goat", makes the breed
  // cattle.
  if (tags[0] == "animal") Animal = lowerTrimmed(value) == "sheep" ? Sheep : Cattle;
}

// ---- derived values ----

void TAnimalParamSet::deriveParams() {
  // MaxYoung counts litter sizes with a birth-weight scale above zero and stops at the first gap,
  // so scales for 2 but not 3 give 2. The dairy curve is switched off here; only setPotMilkYield
  // turns it on.
  MaxYoung = 1;
  while (MaxYoung < 3 && BirthWtScale[static_cast<std::size_t>(MaxYoung + 1)] > 0.0f) ++MaxYoung;
  FPotFleeceWt = FBreedSRW * FleeceRatio;
  FUseDairyCurve = false;
  if (Animal == Cattle) PeakMilk = FBreedSRW * IntakeC[11];
  if (GrazeC[20] == 0.0f) GrazeC[20] = 11.5f;
}

void TAnimalParamSet::setBreedSRW(float w) {
  // The fleece ratio is kept and the fleece weight rescaled. With the dairy curve on, milk yield
  // is also reset to IntakeC[11] times the new weight.
  FBreedSRW = w;
  FPotFleeceWt = FleeceRatio * w;
  if (FUseDairyCurve) setPotMilkYield(w * IntakeC[11]);
}

void TAnimalParamSet::setPotentialGFW(float g) {
  // The reverse of setBreedSRW: the weight is kept and the ratio derived, with safeDivide handling
  // a zero reference weight.
  FPotFleeceWt = g;
  FleeceRatio = safeDivide(g, FBreedSRW);
}

void TAnimalParamSet::setPotMilkYield(float m) {
  // Only cattle take a milk yield. Dairy timing and shape replace IntakeC[8] and [9], and the peak
  // is scaled by the yield relative to the standard IntakeC[11] * SRW. With IntakeC[10] at 0.5,
  // double the standard gives 1 - 0.5 + 0.5 * 2 = 1.5 times the dairy peak.
  if (Animal != Cattle) return;
  FUseDairyCurve = true;
  PeakMilk = m;
  IntakeC[8] = FDairyIntakeTime;
  IntakeC[9] = FDairyIntakeShape;
  IntakeLactC[0] = FDairyIntakePeak *
                   (1.0f - IntakeC[10] + IntakeC[10] * safeDivide(m, IntakeC[11] * FBreedSRW));
}

int TAnimalParamSet::Gestation() const { return static_cast<int>(std::lround(PregC[1])); }

float TAnimalParamSet::fSexStdRefWt(ReproType repro) const {
  if (repro == Castrated || repro == Male) return FBreedSRW * SRWScalars[repro];
  return FBreedSRW;
}

float TAnimalParamSet::StdBirthWt(int iNoYoung) const {
  // Only litters of 1 to 3 have a birth weight.
  if (iNoYoung < 1 || iNoYoung > 3) return 0.0f;
  return FBreedSRW * BirthWtScale[static_cast<std::size_t>(iNoYoung)];
}

TConceptionArray TAnimalParamSet::Conceptions() const {
  // First each C[N] holds the rounded chance of N or more young, with fCR1 carried from N = 1.
  // Then, in ascending order so that C[N+1] is still cumulative when used, each entry becomes the
  // chance of exactly N. Example: cumulative 0.9, 0.4, 0.05 give 0.5, 0.35, 0.05. C[0] and sizes
  // above MaxYoung stay 0.
  TConceptionArray C{};
  float fCR1 = 0.0f;
  for (int N = 1; N <= MaxYoung; ++N)
    C[static_cast<std::size_t>(N)] = static_cast<float>(
        std::round(computeConception(ConceiveSigs[static_cast<std::size_t>(N)], N, fCR1) * 1e5) /
        1e5);
  for (int N = 1; N < MaxYoung; ++N)
    C[static_cast<std::size_t>(N)] -= C[static_cast<std::size_t>(N + 1)];
  return C;
}

void TAnimalParamSet::setConceptions(const TConceptionArray& V) {
  // The inverse of Conceptions. q is the cumulative proportion for N or more, capped at 0.9975. A
  // target of zero sets a centre of 10, which computeConception reads as no conception.
  float fCR1 = 0.0f;
  for (int N = 1; N <= MaxYoung; ++N) {
    float q = 0.0f;
    for (int k = N; k <= MaxYoung; ++k) q += V[static_cast<std::size_t>(k)];
    q = std::min(0.9975f, q);
    if (q <= 0.0f) {
      ConceiveSigs[static_cast<std::size_t>(N)].centre = 10.0f;
      continue;
    }
    SigConsts P;
    bool adjustCentre = true;
    // Sheep start the search from their current pair and fit the centre. Cattle fit the slope for
    // singles, and for larger litters the centre, starting from the pair of the previous litter
    // size.
    if (Animal == Sheep) {
      P = ConceiveSigs[static_cast<std::size_t>(N)];
    } else if (N == 1) {
      P = ConceiveSigs[1];
      adjustCentre = false;
    } else {
      P = ConceiveSigs[static_cast<std::size_t>(N - 1)];
    }
    float& e = adjustCentre ? P.centre : P.slope;
    const float baseStep = adjustCentre ? 0.08f : -0.05f;
    // For N above 1 the single rate comes from ConceiveSigs[1], which the N = 1 pass has already
    // stored.
    if (N > 1) computeConception(ConceiveSigs[1], 1, fCR1);
    float f = computeConception(P, N, fCR1);
    float step = f > q ? baseStep : -baseStep;
    bool fitted = false;
    // Steps toward q, reversing and quartering the step each time f crosses it. A step below 1e-5
    // also counts as fitted. A pair not fitted within MAX_SOLVER_STEPS leaves the stored pair
    // unchanged.
    for (int steps = 0; steps < MAX_SOLVER_STEPS; ++steps) {
      const float prev = f;
      e += step;
      f = computeConception(P, N, fCR1);
      if ((prev > q && f <= q) || (prev < q && f >= q)) step *= -0.25f;
      if (std::fabs(q - f) < 1e-6f || std::fabs(step) < 1e-5f) {
        fitted = true;
        break;
      }
    }
    if (fitted) ConceiveSigs[static_cast<std::size_t>(N)] = P;
  }
}

// ---- comparisons and lookups ----

bool TAnimalParamSet::bFunctionallySame(const TAnimalParamSet& otherSet) const {
  // Each definition must be defined in both sets or in neither, and defined values must be equal
  // by their type. Floats are compared exactly, and strings under the default case.
  for (int k = 0; k < iParamCount(); ++k) {
    const TParameterDefinition* d = getParam(k);
    const std::string& tag = d->sFullName();
    const bool mine = d->bValueDefined(), theirs = otherSet.bIsDefined(tag);
    if (mine != theirs) return false;
    if (!mine) continue;
    switch (d->paramType()) {
      case btyInt4:
        if (iParam(tag) != otherSet.iParam(tag)) return false;
        break;
      case btySingle:
        if (fParam(tag) != otherSet.fParam(tag)) return false;
        break;
      case btyBool:
        if (bParam(tag) != otherSet.bParam(tag)) return false;
        break;
      default:
        if (sParam(tag) != otherSet.sParam(tag)) return false;
        break;
    }
  }
  return true;
}

TAnimalParamSet* TAnimalParamSet::Match(const std::string& sBreedName) {
  // Only the name before the first comma is looked up, so a grouped name such as "A, B" finds A.
  return static_cast<TAnimalParamSet*>(getNode(sBreedName.substr(0, sBreedName.find(','))));
}

int TAnimalParamSet::iBreedCount(AnimalType aAnimal) {
  int n = 0;
  const int leaves = iLeafCount(true);
  // Leaves of the tree are the breeds; only those of the given animal are counted.
  for (int i = 0; i < leaves; ++i)
    if (static_cast<TAnimalParamSet*>(getLeaf(i, true))->Animal == aAnimal) ++n;
  return n;
}

std::string TAnimalParamSet::sBreedName(AnimalType aAnimal, int iBreed) {
  const int leaves = iLeafCount(true);
  for (int i = 0; i < leaves; ++i) {
    auto* leaf = static_cast<TAnimalParamSet*>(getLeaf(i, true));
    // iBreed counts down over matching leaves; an index past the last gives an empty name.
    if (leaf->Animal == aAnimal && iBreed-- == 0) return leaf->sName();
  }
  return {};
}

void TAnimalParamSet::getBreedGroups(AnimalType aAnimal, std::vector<std::string>& aList) {
  aList.clear();
  const int n = iBreedCount(aAnimal);
  for (int i = 0; i < n; ++i) aList.push_back(sBreedName(aAnimal, i));
  // Working from the end, each breed is merged into the nearest earlier one with the same values:
  // its name is appended and its entry removed. A merged entry still finds its first breed,
  // because Match reads only up to the first comma. Example: A, B, C with C like A gives "A, C",
  // B.
  for (int i = static_cast<int>(aList.size()) - 1; i >= 1; --i) {
    TAnimalParamSet* bi = Match(aList[static_cast<std::size_t>(i)]);
    for (int j = i - 1; j >= 0; --j) {
      TAnimalParamSet* bj = Match(aList[static_cast<std::size_t>(j)]);
      if (bi && bj && bj->bFunctionallySame(*bi)) {
        aList[static_cast<std::size_t>(j)] += ", " + aList[static_cast<std::size_t>(i)];
        aList.erase(aList.begin() + i);
        break;
      }
    }
  }
}

int TAnimalParamSet::iParentageCount() const {
  // With no parentage recorded the set counts as one pure breed: index 0 is its own name at 1.0,
  // as the two accessors below also answer.
  return FParentage.empty() ? 1 : static_cast<int>(FParentage.size());
}

std::string TAnimalParamSet::sParentageBreed(int idx) const {
  if (FParentage.empty()) return idx == 0 ? sName() : std::string();
  if (idx < 0 || idx >= static_cast<int>(FParentage.size())) return {};
  return FParentage[static_cast<std::size_t>(idx)].sBaseBreed;
}

float TAnimalParamSet::fParentagePropn(int idx) const {
  if (FParentage.empty()) return idx == 0 ? 1.0f : 0.0f;
  if (idx < 0 || idx >= static_cast<int>(FParentage.size())) return 0.0f;
  return FParentage[static_cast<std::size_t>(idx)].fPropn;
}

TAnimalParamSet& globalAnimalParams() {
  // Created once; a failing override file raises here and leaves the embedded tree in place.
  static std::unique_ptr<TAnimalParamSet> tree;
  // Later calls return the same tree without reading again.
  if (!tree) {
    tree = std::make_unique<TAnimalParamSet>();
    ParamXMLFactory().readDefaults("RUMINANT_PARAM_GLB", *tree);
  }
  return *tree;
}

}  // namespace vdn

/*
 * Holds a pasture's populations as an array of nested records, each with green and dry cohort
 * lists, herbage weights by part and dmd class, root weights and four seed pools. The local
 * helpers walk the records by 1-based position and return null instead of failing, so a missing
 * piece ends in a default value. The mass readers instead raise FarmSystemError, which the
 * descriptions catch cell by cell. initPopn gives new populations a fixed layout, and copyInit
 * turns records in the 3.01 and pre-3.0 layouts into that layout when an older file is read.
 */
#include "farmsystem/gpasture.h"

#include "core/textformat.h"
#include "farmsystem/params/sfbconfig.h"
#include "farmsystem/params/woldpastpopn.h"
#include "farmsystem/params/woldpastprm.h"

#include <vector>

namespace vdn {

namespace {

const char* const HERBAGE_DDML =
    "<field name=\"herbage\" array=\"T\"><element>"
    "<field name=\"dmd\" kind=\"double\" array=\"T\" unit=\"kg/kg\"/>"
    "<field name=\"weight\" kind=\"double\" array=\"T\" unit=\"kg/ha\"/>"
    "<field name=\"n_conc\" kind=\"double\" array=\"T\" unit=\"kg/kg\"/>"
    "<field name=\"p_conc\" kind=\"double\" array=\"T\" unit=\"kg/kg\"/>"
    "<field name=\"s_conc\" kind=\"double\" array=\"T\" unit=\"kg/kg\"/>"
    "<field name=\"spec_area\" kind=\"double\" array=\"T\" unit=\"cm^2/g\"/>"
    "</element></field>";

// The four seed pools are kg/ha arrays grouped in one "seeds" record. The green and dry cohorts
// share the HERBAGE_DDML layout.
std::string pastureDDML() {
  std::string seeds;
  for (const char* pool : {"soft_unripe", "soft_ripe", "hard_unripe", "hard_ripe"})
    seeds +=
        std::string("<field name=\"") + pool + "\" kind=\"double\" array=\"T\" unit=\"kg/ha\"/>";
  return std::string("<type name=\"pasture\">") + STANDARD_FIELDS_DDML +
         "<field name=\"legume_fixed\" kind=\"boolean\"/>"
         "<field name=\"legume_propn\" kind=\"double\"/>"
         "<field name=\"populations\" array=\"T\"><element>"
         "<field name=\"param_file\" kind=\"string\"/>"
         "<field name=\"species\" kind=\"string\"/>"
         "<field name=\"nutrients\" kind=\"string\"/>"
         "<field name=\"fertility\" kind=\"double\" unit=\"-\"/>"
         "<field name=\"layers\" kind=\"double\" array=\"T\" unit=\"mm\"/>"
         "<field name=\"max_rtdep\" kind=\"double\" unit=\"mm\"/>"
         "<field name=\"lagged_day_t\" kind=\"double\" unit=\"oC\"/>"
         "<field name=\"phenology\" kind=\"double\" unit=\"-\"/>"
         "<field name=\"flower_len\" kind=\"double\" unit=\"d\"/>"
         "<field name=\"flower_time\" kind=\"double\" unit=\"d\"/>"
         "<field name=\"senc_index\" kind=\"double\" unit=\"d\"/>"
         "<field name=\"dorm_index\" kind=\"double\" unit=\"d\"/>"
         "<field name=\"dorm_t\" kind=\"double\" unit=\"oC\"/>"
         "<field name=\"extinct_coeff\" kind=\"double\" array=\"T\" unit=\"-\"/>"
         "<field name=\"green\" array=\"T\"><element>"
         "<field name=\"status\" kind=\"string\"/>" +
         HERBAGE_DDML +
         "<field name=\"root_wt\" array=\"T\"><element kind=\"double\" array=\"T\" "
         "unit=\"kg/ha\"/></field>"
         "<field name=\"rt_dep\" kind=\"double\" unit=\"mm\"/>"
         "<field name=\"estab_index\" kind=\"double\" unit=\"-\"/>"
         "<field name=\"stress_index\" kind=\"double\" unit=\"-\"/>"
         "<field name=\"stem_reloc\" kind=\"double\" unit=\"kg/ha\"/>"
         "<field name=\"frosts\" kind=\"integer4\"/>"
         "</element></field>"
         "<field name=\"dry\" array=\"T\"><element>"
         "<field name=\"status\" kind=\"string\"/>" +
         HERBAGE_DDML +
         "</element></field>"
         "<field name=\"seeds\">" +
         seeds +
         "</field>"
         "<field name=\"seed_dorm_time\" kind=\"double\" unit=\"d\"/>"
         "<field name=\"germ_index\" kind=\"double\" unit=\"d\"/>"
         "<field name=\"kl\" kind=\"double\" array=\"T\" unit=\"/d\"/>"
         "<field name=\"ll\" kind=\"double\" array=\"T\" unit=\"mm/mm\"/>"
         "</element></field>"
         "</type>";
}

// These helpers give nullptr, or do nothing, for a null value, a value of the wrong kind or a
// position outside 1..count. Chains of them therefore need no checks between steps.
TTypedValue* fieldOf(const TTypedValue* rec, std::string_view name) {
  return rec && rec->isRecord() ? rec->getFieldByName(name) : nullptr;
}

TTypedValue* item(const TTypedValue* arr, int i) {
  if (!arr || !arr->isArray() || i < 1 || i > arr->memberCount()) return nullptr;
  return arr->getMember(i);
}

void resize(TTypedValue* arr, int n) {
  if (arr && arr->isArray()) arr->setElementCount(n);
}

void initHerbage(TTypedValue* cohort) {
  TTypedValue* herbage = fieldOf(cohort, "herbage");
  resize(herbage, 2);
  // Two herbage parts, each with 13 dmd values falling by 0.05 from 0.85 (k = 13 gives 0.25), 12
  // weights, empty concentration arrays and one spec_area value.
  for (int p = 1; p <= 2; ++p) {
    TTypedValue* part = item(herbage, p);
    TTypedValue* dmd = fieldOf(part, "dmd");
    resize(dmd, 13);
    for (int k = 1; k <= 13; ++k)
      TSownfieldObject::setRealValue(item(dmd, k), 0.85 - 0.05 * (k - 1));
    resize(fieldOf(part, "weight"), 12);
    for (const char* f : {"n_conc", "p_conc", "s_conc"}) resize(fieldOf(part, f), 0);
    resize(fieldOf(part, "spec_area"), 1);
  }
}

// Indexed as [hardness - 1][ripeness - 1], using the same names as the seeds fields built in
// pastureDDML.
const char* const SEED_POOLS[2][2] = {{"soft_unripe", "soft_ripe"}, {"hard_unripe", "hard_ripe"}};

// Mass text for the descriptions: a malformed population shows in place of its mass.
template <class F>
std::string massText(F&& f) {
  try {
    return formatReal("0.0f", f());
  } catch (const FarmSystemError&) {
    return "(invalid data)";
  }
}

// The member at a 1-based position, raising when it is not there.
const TTypedValue& need(const TTypedValue* arr, int i, const char* what) {
  const TTypedValue* v = item(arr, i);
  if (!v) throw FarmSystemError(what);
  return *v;
}

}  // namespace

TGPasture::TGPasture() {
  FItemCode = ikPasture;
  FVersion = 3.02;
  initAttributes(pastureDDML());
  // Starts with no populations; setPopnCount or copyInit fill the array.
  resize(swards(), 0);
}

int TGPasture::iPopnCount() const {
  const TTypedValue* s = swards();
  return s && s->isArray() ? s->memberCount() : 0;
}

void TGPasture::setPopnCount(int n) {
  TTypedValue* s = swards();
  if (!s || !s->isArray() || n < 0) return;
  int old = s->memberCount();
  s->setElementCount(n);
  // Only members past the old count are laid out, so growing from 2 to 4 runs initPopn on members
  // 3 and 4 and leaves 1 and 2 as they were.
  for (int i = old + 1; i <= n; ++i) initPopn(*s->getMember(i));
}

void TGPasture::initPopn(TTypedValue& popn) {
  // Two green cohorts: only the first is marked "established" and gets herbage and a 1 x 1 root
  // weight array, while the second keeps an empty status. Two dry cohorts, "dead" and "litter",
  // both get herbage. Each seed pool gets one value, and extinct_coeff gets three.
  TTypedValue* green = fieldOf(&popn, "green");
  resize(green, 2);
  TTypedValue* g1 = item(green, 1);
  setStrValue(fieldOf(g1, "status"), "established");
  initHerbage(g1);
  TTypedValue* roots = fieldOf(g1, "root_wt");
  resize(roots, 1);
  resize(item(roots, 1), 1);
  setStrValue(fieldOf(item(green, 2), "status"), "");
  TTypedValue* dry = fieldOf(&popn, "dry");
  resize(dry, 2);
  setStrValue(fieldOf(item(dry, 1), "status"), "dead");
  setStrValue(fieldOf(item(dry, 2), "status"), "litter");
  initHerbage(item(dry, 1));
  initHerbage(item(dry, 2));
  TTypedValue* seeds = fieldOf(&popn, "seeds");
  for (auto& row : SEED_POOLS)
    for (const char* pool : row) resize(fieldOf(seeds, pool), 1);
  resize(fieldOf(&popn, "extinct_coeff"), 3);
}

TTypedValue* TGPasture::getPopn(int iPopn) const { return item(swards(), iPopn); }

TTypedValue* TGPasture::getPopnField(int iPopn, std::string_view name) const {
  return fieldOf(getPopn(iPopn), name);
}

void TGPasture::setPopnMaxRootDepth(int iPopn, double v) {
  setRealValue(getPopnField(iPopn, "max_rtdep"), v);
  TTypedValue* green = getPopnField(iPopn, "green");
  // Every green cohort's rt_dep follows the new maximum, not just the first cohort's.
  for (int c = 1; green && c <= green->memberCount(); ++c)
    setRealValue(fieldOf(item(green, c), "rt_dep"), v);
}

double TGPasture::popnExtinctCoeff(int iPopn, int i) const {
  return getRealValue(item(getPopnField(iPopn, "extinct_coeff"), i));
}

TTypedValue* TGPasture::getHerbage(int iPopn, int pool) const {
  TTypedValue* cohort = nullptr;
  // Pool 1 is the first green cohort, 2 the first dry cohort ("dead") and 3 the second dry cohort
  // ("litter"), as initPopn sets them. Any other pool gives nullptr, so the mass readers raise.
  if (pool == 1)
    cohort = item(getPopnField(iPopn, "green"), 1);
  else if (pool == 2 || pool == 3)
    cohort = item(getPopnField(iPopn, "dry"), pool - 1);
  return fieldOf(cohort, "herbage");
}

double TGPasture::herbageMass(int iPopn, int part, int pool, int dmdClass) const {
  static const char* const MSG = "Error reading value of pasture shoot mass";
  const TTypedValue& p = need(getHerbage(iPopn, pool), part, MSG);
  const TTypedValue& w = need(fieldOf(&p, "weight"), dmdClass, MSG);
  // The sentinel default tells a missing or unreadable weight apart from a real value, because
  // getRealValue returns the default instead of failing.
  double v = getRealValue(&w, -1e300);
  if (v == -1e300) throw FarmSystemError(MSG);
  return v;
}

double TGPasture::rootMass(int iPopn) const {
  // Reads root_wt[1][1] of the first green cohort. Unlike the other mass readers, a missing value
  // gives 0 instead of raising.
  return getRealValue(item(item(fieldOf(item(getPopnField(iPopn, "green"), 1), "root_wt"), 1), 1));
}

double TGPasture::seedMass(int iPopn, int hardness, int ripeness) const {
  static const char* const MSG = "Error reading value of pasture seed mass";
  // Hardness and ripeness must each be 1 or 2. A pool without a first value also raises.
  if (hardness < 1 || hardness > 2 || ripeness < 1 || ripeness > 2) throw FarmSystemError(MSG);
  const TTypedValue& v =
      need(fieldOf(getPopnField(iPopn, "seeds"), SEED_POOLS[hardness - 1][ripeness - 1]), 1, MSG);
  return getRealValue(&v);
}

double TGPasture::poolMass(int iPopn, int pool) const {
  double sum = 0.0;
  // Pools 1-3 sum 2 parts x 12 classes = 24 weights, and pool 4 sums the four seed pools; any
  // other pool gives 0. A missing value anywhere raises from herbageMass or seedMass.
  if (pool >= 1 && pool <= 3) {
    for (int part = 1; part <= 2; ++part)
      for (int k = 1; k <= 12; ++k) sum += herbageMass(iPopn, part, pool, k);
  } else if (pool == 4) {
    for (int h = 1; h <= 2; ++h)
      for (int r = 1; r <= 2; ++r) sum += seedMass(iPopn, h, r);
  }
  return sum;
}

bool TGPasture::deletePopn(int iPopn) {
  TTypedValue* s = swards();
  // Positions are 1-based; false leaves the array unchanged.
  if (!s || !s->isArray() || iPopn < 1 || iPopn > s->memberCount()) return false;
  s->deleteElement(iPopn);
  return true;
}

void TGPasture::setToDefault() {
  setLegumePropn(fConfigAttr(0, 1101));
  // The legume proportion counts as fixed only when the configured default is above zero.
  setLegumeFixed(dLegumePropn() > 0);
  setPopnCount(0);
}

void TGPasture::convertFrom301(TTypedValue& popn, const TTypedValue& old) {
  // initPopn runs first, so the full 3.02 layout exists before the old values are copied in.
  // Fields the old record lacks are given fixed starting values.
  initPopn(popn);
  auto oldReal = [&](const char* name) { return getRealValue(fieldOf(&old, name)); };
  setStrValue(fieldOf(&popn, "param_file"), "");
  setStrValue(fieldOf(&popn, "species"), getStrValue(fieldOf(&old, "species")));
  setStrValue(fieldOf(&popn, "nutrients"), "");
  setRealValue(fieldOf(&popn, "fertility"), 1.0);
  resize(fieldOf(&popn, "layers"), 0);
  setRealValue(fieldOf(&popn, "max_rtdep"), oldReal("root_depth"));
  setRealValue(fieldOf(&popn, "lagged_day_t"), -999.9);
  setRealValue(fieldOf(&popn, "phenology"), oldReal("phenology"));
  setRealValue(fieldOf(&popn, "flower_len"), 0.0);
  setRealValue(fieldOf(&popn, "flower_time"), oldReal("flower_time"));
  for (const char* f : {"senc_index", "dorm_index", "dorm_t", "seed_dorm_time", "germ_index"})
    setRealValue(fieldOf(&popn, f), 0.0);
  resize(fieldOf(&popn, "extinct_coeff"), 3);
  resize(fieldOf(&popn, "kl"), 0);
  resize(fieldOf(&popn, "ll"), 0);
  TTypedValue* green = fieldOf(&popn, "green");
  // The old single frost_count goes to every green cohort.
  for (int c = 1; green && c <= green->memberCount(); ++c)
    setIntValue(fieldOf(item(green, c), "frosts"), getIntValue(fieldOf(&old, "frost_count")));
  const TTypedValue* tops = fieldOf(&old, "tops_dm");
  TTypedValue* dry = fieldOf(&popn, "dry");
  // Old statuses 1, 2 and 3 of tops_dm map to green cohort 1, dry cohort 1 and dry cohort 2. Each
  // class array is copied whole onto that cohort's weight array for part p.
  TTypedValue* cohorts[3] = {item(green, 1), item(dry, 1), item(dry, 2)};
  for (int p = 1; p <= 2; ++p) {
    for (int st = 1; st <= 3; ++st) {
      const TTypedValue* src = item(item(tops, p), st);
      TTypedValue* dest = fieldOf(item(fieldOf(cohorts[st - 1], "herbage"), p), "weight");
      // A missing source or target is skipped, leaving the weights initPopn set.
      if (src && dest) dest->setValue(*src);
    }
  }
  setRealValue(item(item(fieldOf(item(green, 1), "root_wt"), 1), 1), oldReal("root_dm"));
  // Each seed_dm[h][r] fills the one value of the matching seed pool; a missing old value gives 0.
  const TTypedValue* seedDM = fieldOf(&old, "seed_dm");
  TTypedValue* seeds = fieldOf(&popn, "seeds");
  for (int h = 1; h <= 2; ++h) {
    for (int r = 1; r <= 2; ++r) {
      TTypedValue* pool = fieldOf(seeds, SEED_POOLS[h - 1][r - 1]);
      resize(pool, 1);
      setRealValue(item(pool, 1), getRealValue(item(item(seedDM, h), r)));
    }
  }
}

// Widens every class array of a [part][status][class] tops record to 12 classes. Five old classes
// are each halved into two neighbouring new ones, keeping the total: [10, 20, 30, 40, 50] becomes
// 5, 5, 10, 10, 15, 15, 20, 20, 25, 25, 0, 0. The old values are read before the resize, and
// arrays of any other length are resized with no values rewritten.
void splitDMDClasses(TTypedValue& topsDM) {
  for (int p = 1; p <= topsDM.memberCount(); ++p) {
    TTypedValue* part = topsDM.getMember(p);
    for (int st = 1; part && st <= part->memberCount(); ++st) {
      TTypedValue* classes = part->getMember(st);
      if (!classes || !classes->isArray()) continue;
      std::vector<double> old;
      for (int k = 1; k <= classes->memberCount(); ++k)
        old.push_back(TSownfieldObject::getRealValue(classes->getMember(k)));
      classes->setElementCount(12);
      if (old.size() == 5) {
        for (int k = 1; k <= 12; ++k) {
          double v = k <= 10 ? old[static_cast<std::size_t>((k - 1) / 2)] * 0.5 : 0.0;
          TSownfieldObject::setRealValue(classes->getMember(k), v);
        }
      }
    }
  }
}

// The layout before 3.0: a population named by "name", its phenology as a stage and an index.
void TGPasture::convertFrom29(TTypedValue& popn, const TTypedValue& old) {
  // Builds a 3.01-style record in place and converts that, so both layouts share one path.
  TDDMLValue mid(std::string("<type name=\"p\">"
                             "<field name=\"species\" kind=\"string\"/>"
                             "<field name=\"root_depth\" kind=\"double\"/>"
                             "<field name=\"phenology\" kind=\"double\"/>"
                             "<field name=\"flower_time\" kind=\"double\"/>"
                             "<field name=\"frost_count\" kind=\"integer4\"/>"
                             "<field name=\"root_dm\" kind=\"double\"/>"
                             "</type>"),
                 "");
  setStrValue(fieldOf(&mid, "species"), getStrValue(fieldOf(&old, "name")));
  setRealValue(fieldOf(&mid, "root_depth"), getRealValue(fieldOf(&old, "root_depth")));
  setRealValue(fieldOf(&mid, "flower_time"), getRealValue(fieldOf(&old, "since_flowering")));
  setRealValue(fieldOf(&mid, "root_dm"), getRealValue(fieldOf(&old, "root_dm")));
  // Stages 1, 2 and 5 scale the index by 1/10000, stage 3 by 1/1000, and stages 4 and 6 drop it.
  // For example, stage 3 with index 500 gives phenology 3.5. Any other stage keeps the raw index.
  int stage = static_cast<int>(getIntValue(fieldOf(&old, "phen_stage")));
  double index = getRealValue(fieldOf(&old, "phen_index"));
  if (stage == 1 || stage == 2 || stage == 5)
    index /= 10000.0;
  else if (stage == 3)
    index /= 1000.0;
  else if (stage == 4 || stage == 6)
    index = 0.0;
  setRealValue(fieldOf(&mid, "phenology"), stage + index);
  // mid has no tops_dm or seed_dm fields, so the weights and seed pools are set below from the old
  // record.
  convertFrom301(popn, mid);
  // The class weights and seed pools: tops_dm as [part][status][class], seed_dm
  // [hardness][ripeness].
  if (const TTypedValue* tops = fieldOf(&old, "tops_dm")) {
    // The split works on a copy, because the source record is const.
    TDDMLValue split(*tops);
    splitDMDClasses(split);
    TTypedValue* green = fieldOf(&popn, "green");
    TTypedValue* dry = fieldOf(&popn, "dry");
    TTypedValue* cohorts[3] = {item(green, 1), item(dry, 1), item(dry, 2)};
    for (int p = 1; p <= 2; ++p) {
      for (int st = 1; st <= 3; ++st) {
        const TTypedValue* src = item(item(&split, p), st);
        TTypedValue* dest = fieldOf(item(fieldOf(cohorts[st - 1], "herbage"), p), "weight");
        if (src && dest) dest->setValue(*src);
      }
    }
  }
  const TTypedValue* seedDM = fieldOf(&old, "seed_dm");
  TTypedValue* seeds = fieldOf(&popn, "seeds");
  for (int h = 1; h <= 2; ++h)
    for (int r = 1; r <= 2; ++r)
      setRealValue(item(fieldOf(seeds, SEED_POOLS[h - 1][r - 1]), 1),
                   getRealValue(item(item(seedDM, h), r)));
}

bool TGPasture::copyInit(std::string_view initName, const TTypedValue& source) {
  // Records of version 3.02 or newer go straight to the base copy; the conversions apply only when
  // isOlderVersion(3.02) holds.
  if (!isOlderVersion(3.02)) return TSownfieldObject::copyInit(initName, source);
  if (initName == "populations") {
    // A "populations" element older than 3.01 cannot be converted, so it raises.
    if (isOlderVersion(3.01)) throw FarmSystemError("Incompatible version of pasture");
    TTypedValue* s = swards();
    if (!s) return false;
    // The target array takes the source's member count, and each member is converted in place,
    // position for position.
    s->setElementCount(source.memberCount());
    for (int i = 1; i <= source.memberCount(); ++i)
      convertFrom301(*s->getMember(i), *source.getMember(i));
    return true;
  }
  bool ok = TSownfieldObject::copyInit(initName, source);
  // The pre-3.0 "population" element is converted only after the base copy has failed to take it.
  if (!ok && isOlderVersion(3.0) && initName == "population") {
    TTypedValue* s = swards();
    if (!s) return false;
    s->setElementCount(source.memberCount());
    for (int i = 1; i <= source.memberCount(); ++i)
      convertFrom29(*s->getMember(i), *source.getMember(i));
    return true;
  }
  return ok;
}

bool TGPasture::hasSeeds(int iPopn) const {
  try {
    // Any exception from the parameter lookup, and a species with no match, both count as no
    // seeds.
    TPastureParamSet* params = globalPastureParams().Match(popnSpecies(iPopn));
    return params && params->bHasSeeds;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TGPasture::descriptionBrief() const {
  std::string s;
  // Species names joined by ", " in population order; empty when there are no populations.
  for (int i = 1; i <= iPopnCount(); ++i) {
    if (i > 1) s += ", ";
    s += popnSpecies(i);
  }
  return s;
}

std::string TGPasture::description() const {
  std::string s = "Pasture: " + Name();
  // As for the paddock, a one-character description is left out.
  if (Descr().size() > 1) s += "\r\nDescription: " + Descr();
  s += "\r\n";
  if (bLegumeFixed()) s += "\r\nLegume Propn: " + formatReal("0.0f", dLegumePropn() * 100.0) + "%";
  for (int n = 1; n <= iPopnCount(); ++n) {
    s += "\r\n" + std::to_string(n) + ": " + popnSpecies(n);
    const char* labels[3] = {"  Live DM:  ", "  Dead DM:  ", "  Litter DM: "};
    for (int pool = 1; pool <= 3; ++pool)
      s += "\r\n" + std::string(labels[pool - 1]) + massText([&] { return poolMass(n, pool); }) +
           " kg/ha";
    s += "\r\n  Below Gnd DM: " + formatReal("0.0f", rootMass(n)) + " kg/ha";
    // The seed line appears only when the species' parameter set says it has seeds.
    if (hasSeeds(n)) s += "\r\n  Seed DM:  " + massText([&] { return poolMass(n, 4); }) + " kg/ha";
  }
  return s;
}

std::string TGPasture::asHTML(bool /*bRecurse*/) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  const int n = iPopnCount();
  // Label rows span every population column, and at least one column when there are none.
  const std::string span = std::to_string(n < 1 ? 1 : n);
  std::string s = htmlTableStart("pasture", ItemType(), Name());
  auto labelRow = [&](const std::string& label, const std::string& value) {
    s += "<tr><th class=\"row\">" + label + "</th><td colspan=\"" + span + "\">" + value +
         "</td></tr>\r\n";
  };
  if (!Descr().empty()) labelRow("Description", htmlEscape(Descr()));
  if (bLegumeFixed())
    labelRow("Legume proportion fixed at", formatReal("0.0f", dLegumePropn() * 100.0) + "%");
  // A spacer row separates these header rows from the population table when either of them was
  // written.
  if (!Descr().empty() || bLegumeFixed())
    s += "<tr><td colspan=\"" + std::to_string(n + 1) + "\">&nbsp;</td></tr>\r\n";
  if (n >= 1) {
    const std::string cell = "<td style=\"text-align: center;\">";
    auto rowOf = [&](const std::string& label, auto&& value) {
      s += "<tr><th class=\"row\">" + label + "</th>";
      for (int i = 1; i <= n; ++i) s += cell + value(i) + "</td>";
      s += "</tr>\r\n";
    };
    s += "<tr><th class=\"row\">Population</th>";
    for (int i = 1; i <= n; ++i)
      s += "<th class=\"col\" style=\"border-width: 1px;\">" + htmlEscape(popnSpecies(i)) + "</th>";
    s += "</tr>\r\n";
    rowOf("Phenology", [&](int i) {
      unsigned char stage = 0;
      float progress = 0;
      decodeStageCode(static_cast<float>(popnPhenology(i)), stage, progress);
      // A stage of 7 or more takes the name at index 4. Stage 0 shows its progress to two
      // decimals, stage 4 shows none, and the rest show whole numbers.
      std::string t(PastureStageNames[stage < 7 ? stage : 4]);
      if (stage == 0)
        t += " (" + formatReal("0.2f", progress) + ")";
      else if (stage != 4)
        t += " (" + formatReal("0.0f", progress) + ")";
      return t;
    });
    rowOf("Live DM (kg/ha)", [&](int i) { return massText([&] { return poolMass(i, 1); }); });
    rowOf("Standing dead DM (kg/ha)",
          [&](int i) { return massText([&] { return poolMass(i, 2); }); });
    rowOf("Litter DM (kg/ha)", [&](int i) { return massText([&] { return poolMass(i, 3); }); });
    rowOf("Below ground DM (kg/ha)", [&](int i) { return formatReal("0.0f", rootMass(i)); });
    rowOf("Max. rooting depth (mm)",
          [&](int i) { return formatReal("0.0f", popnMaxRootDepth(i)); });
    bool anySeeds = false;
    // The seed row is added only when at least one population has seeds; populations without seeds
    // show "-" in it.
    for (int i = 1; i <= n; ++i) anySeeds = anySeeds || hasSeeds(i);
    if (anySeeds) {
      rowOf("Seed DM (kg/ha)", [&](int i) {
        return hasSeeds(i) ? massText([&] { return poolMass(i, 4); }) : std::string("-");
      });
    }
  }
  // Closes the tbody and table that htmlTableStart opened.
  return s + "</tbody>\r\n</table>\r\n";
}

}  // namespace vdn

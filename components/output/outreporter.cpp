#include "outreporter.h"

#include "core/stdstrng.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vdn {

namespace {

constexpr double kUnixEpochJulian = 2440587.5;  // 1 January 1970, midnight

unsigned monthLength(long long y, unsigned m) {
  static constexpr unsigned kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kLen[m - 1];
}

// The named field of a record. The member found last time is tried first: still at its place
// and still of that name, it is the field (a row's record keeps its members).
const TTypedValue* fieldOf(const TOutputSpecifier& link, const TTypedValue& record) {
  if (!record.isRecord()) return nullptr;
  if (link.foundIn == &record && link.foundField &&
      record.getMember(link.foundAt) == link.foundField &&
      sameBytes(link.foundField->name(), link.foundName))
    return link.foundField;
  const TTypedValue* f = record.getFieldByName(link.sName);
  link.foundIn = &record;
  link.foundField = f;
  link.foundName = f ? f->name() : std::string();
  link.foundAt = 0;
  for (int i = 1; f && i <= record.memberCount(); ++i)
    if (record.getMember(i) == f) {
      link.foundAt = i;
      break;
    }
  if (link.foundAt == 0) link.foundField = nullptr;
  return f;
}

// The referenced part of a stored value: the links after the head, followed in order.
const TTypedValue* findValue(const TOutputSpecifier& head, const TTypedValue* v) {
  for (const TOutputSpecifier* s = head.SubSpecifier.get(); s && v; s = s->SubSpecifier.get()) {
    if (s->bIsField)
      v = fieldOf(*s, *v);
    else if (s->bIsElement)
      v = s->iArrayIndex >= 1 && s->iArrayIndex <= v->memberCount() ? v->getMember(s->iArrayIndex)
                                                                    : nullptr;
    else
      return nullptr;
  }
  return v;
}

}  // namespace

void foldValueRead(TOutputScalar& col, const TTypedValue& v) {
  switch (v.baseType()) {
    case btyInt1:
    case btyInt2:
    case btyInt4:
    case btyInt8:
    case btyBool:
      col.updateInteger(v.asInteger());
      break;
    case btySingle:
      col.updateReal(v.asSingle());
      break;
    case btyDouble:
      col.updateReal(v.asDouble());
      break;
    case btyChar:
    case btyWChar:
    case btyString:
    case btyWString:
      col.updateText(v.asString());
      break;
    default:
      throw OutDbError("Cannot create non-scalar output columns: " + v.name());
  }
}

namespace {

// foldValue's numbers read in place; false for a value they are not.
[[gnu::always_inline]] inline bool foldNumber(TOutputScalar& col, const TTypedValue& v) {
  const std::uint8_t* p = v.scalarBytes();
  if (p) [[likely]] {
    switch (v.baseType()) {
      case btyInt4: {
        std::int32_t x;
        std::memcpy(&x, p, sizeof x);
        col.updateInteger(x);
        return true;
      }
      case btyDouble: {
        double x;
        std::memcpy(&x, p, sizeof x);
        col.updateReal(x);
        return true;
      }
      case btySingle: {
        float x;
        std::memcpy(&x, p, sizeof x);
        col.updateReal(x);
        return true;
      }
      case btyInt8: {
        std::int64_t x;
        std::memcpy(&x, p, sizeof x);
        col.updateInteger(x);
        return true;
      }
      default:
        break;
    }
  }
  return false;
}

}  // namespace

void foldValue(TOutputScalar& col, const TTypedValue& v) {
  if (!foldNumber(col, v)) foldValueRead(col, v);
}

namespace {

using Leaf = TMainOutputSpecifier::Leaf;

// One leaf of a pass whose values keep their shapes: doubles and 32-bit integers copied
// straight across from the bytes the value had when the leaf was made.
[[gnu::always_inline]] inline void foldLeaf(const Leaf& l) {
  if (l.kind == Leaf::doubles) [[likely]] {
    double x;
    std::memcpy(&x, l.data, sizeof x);
    l.column->updateDouble(x);
  } else if (l.kind == Leaf::int4s) {
    std::int32_t x;
    std::memcpy(&x, l.data, sizeof x);
    l.column->updateIntegerColumn(x);
  } else if (l.column && !foldNumber(*l.column, *l.value)) {
    foldValueRead(*l.column, *l.value);
  }
}

void foldLeaves(const std::vector<Leaf>& leaves) {
  for (const Leaf& l : leaves) foldLeaf(l);
}

Leaf leafOf(TOutputScalar& col, const TTypedValue& v) {
  Leaf::Kind kind = Leaf::other;
  const std::uint8_t* data = v.scalarBytes();
  if (data && v.baseType() == btyDouble && col.baseType == btyDouble)
    kind = Leaf::doubles;
  else if (data && v.baseType() == btyInt4 && col.baseType >= btyInt1 && col.baseType <= btyInt8)
    kind = Leaf::int4s;
  return {&col, &v, kind, data};
}

}  // namespace

std::string_view intervalUnitName(TTimeUnit unit) {
  return TIME_UNIT_NAMES[static_cast<std::size_t>(unit)];
}

bool parseIntervalUnit(std::string_view text, TTimeUnit& unit) {
  const std::string t = asciiLowerCase(blanksTrimmed(text));
  for (std::size_t i = 0; i < TIME_UNIT_NAMES.size(); ++i)
    if (t == TIME_UNIT_NAMES[i]) {
      unit = static_cast<TTimeUnit>(i);
      return true;
    }
  return false;
}

std::string unknownIntervalUnitMessage(std::string_view text) {
  return "Unknown interval unit \"" + std::string(text) + "\": the interval unit stays as it was";
}

namespace {

// The public functions below may be replaced by another library's copy, and so are not inlined
// where the reporter calls them each row; these are.

double julianCalendarDateTime(double jd) {
  const double x = jd + 0.5;
  const double z = std::floor(x);
  const double b = z + 1524;
  const double c = std::floor((b - 122.1) / 365.25);
  const double d = std::floor(365.25 * c);
  const double e = std::floor((b - d) / 30.6001);
  const int day = static_cast<int>(b - d - std::floor(30.6001 * e));
  const int month = static_cast<int>(e < 14 ? e - 1 : e - 13);
  const int year = static_cast<int>(month > 2 ? c - 4716 : c - 4715);
  // The database's dates are Gregorian all the way back: a Julian 29 February of a century
  // year has no place there, and is refused rather than moved to another day.
  if (year < 1 || static_cast<unsigned>(day) > monthLength(year, static_cast<unsigned>(month))) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
    throw OutDbError(std::string("The outputs database cannot hold the date ") + text +
                     " of the time server's calendar");
  }
  return encodeDateTime(year, month, day, 0, 0, 0) + (x - z);
}

inline double calendarDateTime(double jd) {
  if (!(jd < 2299160.5)) [[likely]]
    return jd - 2415018.5;  // Gregorian days: the same count
  return julianCalendarDateTime(jd);
}

// Months are calendar months, the day clipped to the month.
double advancedByMonths(double jd, int amount, TTimeUnit unit) {
  const long long months = unit == tuYear ? 12LL * amount : amount;
  const double sinceEpoch = jd - kUnixEpochJulian;
  const double dayNo = std::floor(sinceEpoch);
  const double timeOfDay = sinceEpoch - dayNo;
  long long y;
  unsigned m, d;
  civilFromDays(static_cast<long long>(dayNo), y, m, d);
  long long total = y * 12 + (m - 1) + months;
  long long ny = total >= 0 ? total / 12 : -((-total + 11) / 12);
  unsigned nm = static_cast<unsigned>(total - ny * 12) + 1;
  const unsigned nd = std::min(d, monthLength(ny, nm));
  return static_cast<double>(daysFromCivil(ny, nm, nd)) + timeOfDay + kUnixEpochJulian;
}

inline double advanced(double jd, int amount, TTimeUnit unit) {
  if (unit == tuDay) [[likely]]
    return jd + amount;
  switch (unit) {
    case tuSecond:
      return jd + amount / 86400.0;
    case tuMinute:
      return jd + amount * 60 / 86400.0;
    case tuHour:
      return jd + amount * 3600 / 86400.0;
    case tuDay:
      return jd + amount;
    case tuMonth:
    case tuYear:
      return advancedByMonths(jd, amount, unit);
  }
  return jd;
}

inline bool lessOrEqual(double a, double b) { return (a - b) * 86400.0 < 0.001; }

}  // namespace

double julianToCalendarDateTime(double jd) { return calendarDateTime(jd); }

double advanceJulian(double jd, int amount, TTimeUnit unit) { return advanced(jd, amount, unit); }

bool julianLessOrEqual(double a, double b) { return lessOrEqual(a, b); }

// ---- TGenericReporter ---------------------------------------------------------------------

TGenericReporter::TGenericReporter() = default;
TGenericReporter::~TGenericReporter() = default;

void TGenericReporter::addVariable(std::string_view reference, std::string_view alias, int decPl,
                                   AggregType aggreg) {
  auto spec = std::make_unique<TMainOutputSpecifier>(reference, alias, decPl, aggreg);
  int idx = -1;
  for (std::size_t i = 0; i < FRequests.size(); ++i)
    if (sameTextIgnoringCase(FRequests[i].name, spec->sName)) {
      idx = static_cast<int>(i);
      break;
    }
  if (idx < 0) {
    idx = static_cast<int>(FRequests.size());
    FRequests.push_back({spec->sName});
    FValues.push_back(nullptr);
    FValueSlots = FValues.data();
    FValueCount = static_cast<std::uint32_t>(FValues.size());
  }
  spec->iReqIdx = idx;
  FPlanKept = false;
  spec->valTree = std::make_unique<TValTree>(nullptr, spec.get());
  spec->valTree->columnName = spec->sAlias;
  FOutputs.push_back(std::move(spec));
}

TMainOutputSpecifier* TGenericReporter::getVariable(int index) const {
  return index >= 0 && index < outputCount() ? FOutputs[static_cast<std::size_t>(index)].get()
                                             : nullptr;
}

std::vector<std::pair<std::string, const TTypedValue*>> TGenericReporter::getRequestNames() const {
  std::vector<std::pair<std::string, const TTypedValue*>> r;
  for (std::size_t i = 0; i < FRequests.size(); ++i)
    r.emplace_back(FRequests[i].name, FValues[i]);
  return r;
}

int TGenericReporter::registerSpecifiedAttribute(const std::string&, const TTypedValue&, int, int,
                                                 TMainOutputSpecifier*) {
  return FColumns.empty() ? -1 : static_cast<int>(FColumns.size());
}

void TGenericReporter::valueObjectChanged(std::size_t index, const TTypedValue* value) {
  FValueSlots[index] = value;
  FPlanKept = false;
}

void TGenericReporter::settleStaged(std::size_t count) {
  FStagedRow = false;
  FColumnsEmpty = false;
  const StageStep* x = FStage.data();
  for (std::size_t k = 0; k < count; ++k) {
    const Leaf& l = FPlan[k].leaf;
    if (l.kind == Leaf::doubles)
      l.column->updateDouble(x[k].staged);
    else
      l.column->updateIntegerColumn(static_cast<std::int32_t>(x[k].staged));
  }
}

namespace {

// Stages one step: false, and nothing written, for a value whose shape changed.
template <bool allDoubles, class Step>
[[gnu::always_inline]] inline bool stageStep(Step& s, const Leaf& leaf, unsigned char* f) {
  // The plan is kept: the value is still its request's object.
  if (s.value->shapeCount() != s.shape) [[unlikely]]
    return false;
  double d;
  if (allDoubles || leaf.kind == Leaf::doubles) [[likely]] {
    std::memcpy(&d, s.data, sizeof d);
  } else {
    std::int32_t i;
    std::memcpy(&i, s.data, sizeof i);
    d = i;
  }
  s.staged = d;
  // As a column of one value gives it: its sum with no compensation (so -0 is +0).
  const float single = static_cast<float>(d + 0.0);
  std::memcpy(f, &single, sizeof single);
  return true;
}

}  // namespace

template <bool allDoubles>
[[gnu::always_inline]] inline TGenericReporter::StageStep* TGenericReporter::stageSteps(
    StageStep* s, StageStep* end) {
  unsigned char* f = FStagedFloats;
  // The plan's steps, read for their kinds only when not all are doubles.
  const PlanStep* p = FPlan.data() + (s - FStage.data());
  // Two steps a turn, the loop's own work paid once for both.
  StageStep* const pairsEnd = s + ((end - s) & ~std::ptrdiff_t{1});
  for (; s != pairsEnd; s += 2, p += 2, f += 12) {
    if (!stageStep<allDoubles>(s[0], p[0].leaf, f)) [[unlikely]]
      return s;
    if (!stageStep<allDoubles>(s[1], p[1].leaf, f + 6)) [[unlikely]]
      return s + 1;
  }
  if (s != end && !stageStep<allDoubles>(*s, p->leaf, f)) [[unlikely]]
    return s;
  return end;
}

template <bool allDoubles>
[[gnu::always_inline]] inline void TGenericReporter::stageRow() {
  StageStep* const begin = FStage.data();
  StageStep* const end = begin + FStage.size();
  const StageStep* s = stageSteps<allDoubles>(begin, end);
  if (s == end) [[likely]] {
    FStagedRow = true;
    return;
  }
  stagingStopped(s);
}

void TGenericReporter::stageMixedRow() { stageRow<false>(); }

void TGenericReporter::AggregateValues() {
  // The interval's first update, while rows are staged: its values are kept for the row.
  if (!FStagedRow && FPlanKept && FStageRows && FColumnsEmpty) [[likely]] {
    if (FPlanDoubles) [[likely]]
      stageRow<true>();
    else
      stageMixedRow();
    return;
  }
  foldValues();
}

void TGenericReporter::stagingStopped(const StageStep* at) {
  // The outputs before the changed one go in as the plain steps fold them; a plain plan has a
  // step per output, and a staging step per step.
  const auto k = static_cast<std::size_t>(at - FStage.data());
  settleStaged(k);
  FPlanKept = false;
  aggregateFrom(FPlan[k].output);
}

void TGenericReporter::foldValues() {
  // A second update of the interval: the first one's values go in first.
  if (FStagedRow) settleStaged(FPlan.size());
  FColumnsEmpty = false;
  if (FPlanKept && FPlanPlain) [[likely]] {
    // Each output a double or a 32-bit integer: its check and its value, without the general
    // steps' tests.
    const PlanStep* s = FPlan.data();
    const PlanStep* const end = s + FPlan.size();
    for (; s != end; ++s) {
      // The plan is kept: the value is still its request's object.
      if (s->value->shapeCount() != s->shape) [[unlikely]]
        break;
      if (s->leaf.kind == Leaf::doubles) [[likely]] {
        double x;
        std::memcpy(&x, s->leaf.data, sizeof x);
        s->leaf.column->updateDouble(x);
      } else {
        std::int32_t x;
        std::memcpy(&x, s->leaf.data, sizeof x);
        s->leaf.column->updateIntegerColumn(x);
      }
    }
    if (s == end) [[likely]]
      return;
    FPlanKept = false;
    aggregateFrom(s->output);
    return;
  }
  aggregatePlan();
}

void TGenericReporter::aggregatePlan() {
  if (FPlanKept) {
    const TTypedValue* const* const values = FValueSlots;
    const PlanStep* s = FPlan.data();
    const PlanStep* const end = s + FPlan.size();
    for (; s != end; ++s) {
      if (s->value) {
        const TTypedValue* v = values[s->request];
        if (v != s->value || v->shapeCount() != s->shape) [[unlikely]]
          break;
      }
      foldLeaf(s->leaf);
    }
    if (s == end) return;
    FPlanKept = false;
    aggregateFrom(s->output);
    return;
  }
  aggregateFrom(0);
}

void TGenericReporter::aggregateFrom(std::size_t from) {
  const TTypedValue* const* const values = FValues.data();
  bool allKept = true;
  for (std::size_t k = from; k < FOutputs.size(); ++k) {
    TMainOutputSpecifier* const spec = FOutputs[k].get();
    const TTypedValue* v = values[static_cast<std::size_t>(spec->iReqIdx)];
    if (v && v == spec->leavesOf && v->shapeCount() == spec->leavesShape) [[likely]] {
      // The same tree as at the last full pass: the same parts, fields and columns.
      foldLeaves(spec->leaves);
      continue;
    }
    spec->leavesOf = nullptr;
    spec->leaves.clear();
    const TTypedValue* r = findValue(*spec, v);
    const TValTree& node = *spec->valTree;
    if (r && r->isScalar() && node.column && node.varId >= 0) {
      // A scalar output whose column is made: straight into it.
      TOutputScalar& col = *node.column;
      if (!foldNumber(col, *r)) foldValueRead(col, *r);
      spec->leaves.push_back(leafOf(col, *r));
    } else if (r) {
      aggregateTree(*r, *spec->valTree, spec->leaves);
    } else if (bFailIfMissing) {
      throw OutDbError("AggregateValues() - Output value not found: " +
                       (v ? v->name() : spec->sName));
    } else {
      allKept = false;
      continue;  // looked for again next time
    }
    spec->leavesOf = v;
    spec->leavesShape = v->shapeCount();
  }
  // The outputs before `from` kept their leaves, or the pass would have started there.
  if (!allKept) return;
  for (std::size_t k = 0; k < from; ++k)
    if (!FOutputs[k]->leavesOf) return;
  FPlan.clear();
  FPlanPlain = true;
  FPlanDoubles = true;
  for (std::size_t k = 0; k < FOutputs.size(); ++k) {
    const TMainOutputSpecifier& spec = *FOutputs[k];
    if (spec.leaves.size() != 1 ||
        (spec.leaves.front().kind != Leaf::doubles && spec.leaves.front().kind != Leaf::int4s))
      FPlanPlain = false;
    if (spec.leaves.size() != 1 || spec.leaves.front().kind != Leaf::doubles)
      FPlanDoubles = false;
    PlanStep first{spec.leavesOf, spec.leavesShape, static_cast<std::uint32_t>(spec.iReqIdx),
                   static_cast<std::uint32_t>(k), Leaf{nullptr, nullptr}};
    if (spec.leaves.empty()) {
      FPlan.push_back(first);
      continue;
    }
    for (const Leaf& l : spec.leaves) {
      first.leaf = l;
      FPlan.push_back(first);
      first.value = nullptr;
    }
  }
  FPlanKept = true;
  // Staged, a leaf's value goes into its column as the only value of an interval: each column
  // a real or an integer that is no average, and every column a leaf's.
  FStageRows = false;
  if (FPlanPlain && !FPlan.empty() && FPlan.size() == FColumns.size()) {
    bool fits = true;
    for (std::size_t k = 0; fits && k < FPlan.size(); ++k) {
      const Leaf& l = FPlan[k].leaf;
      const TOutputScalar* col = FColumns[k].get();
      fits = l.column == col &&
             (l.kind == Leaf::doubles ? col->realPlain() && col->baseType == btyDouble
                                      : l.kind == Leaf::int4s && col->intPlain());
    }
    if (fits && stageRows()) {
      FStage.clear();
      for (const PlanStep& p : FPlan)
        FStage.push_back({p.value, p.shape, p.leaf.data, 0.0});
      FStageRows = true;
    }
  }
}

void TGenericReporter::aggregateTree(const TTypedValue& v, TValTree& node,
                                     std::vector<TMainOutputSpecifier::Leaf>& leaves) {
  if (node.varId < 0)
    node.varId =
        registerSpecifiedAttribute(node.FullColumnName(), v, node.parent ? node.parent->varId : -1,
                                   node.index, node.specifier);
  if (v.isScalar()) {
    if (node.colNo < 0) {
      auto col =
          std::make_unique<TOutputScalar>(v.baseType(), node.specifier->Aggreg,
                                          node.specifier->iDecPl, v.units(), node.FullColumnName());
      node.colNo = static_cast<int>(FColumns.size());
      FColumns.push_back(std::move(col));
      node.column = FColumns.back().get();
      columnCreated(node.varId);
    }
    TOutputScalar& col = *FColumns[static_cast<std::size_t>(node.colNo)];
    foldValue(col, v);
    leaves.push_back(leafOf(col, v));
    return;
  }
  const int n = v.memberCount();
  // New members get nodes (and attributes) all before their own members are visited; nodes
  // are kept when a value later has fewer members.
  for (int p = static_cast<int>(node.subTrees.size()); p < n; ++p) {
    const TTypedValue* m = v.getMember(p + 1);
    auto child = std::make_unique<TValTree>(&node, node.specifier);
    child->index = p + 1;
    child->columnName = v.isArray() ? "[" + std::to_string(p + 1) + "]" : ":" + m->name();
    TValTree& c = *child;
    node.subTrees.push_back(std::move(child));
    c.varId =
        registerSpecifiedAttribute(c.FullColumnName(), *m, node.varId, c.index, node.specifier);
  }
  for (int i = 1; i <= n; ++i)
    aggregateTree(*v.getMember(i), *node.subTrees[static_cast<std::size_t>(i - 1)], leaves);
}

void TGenericReporter::writeVariables(double t) {
  if (FCurrOutputTime == 0) {
    FCurrOutputTime = t;
    FNextOutputTime = advanced(t, FReportInterval, FIntervalUnit);
  } else if (lessOrEqual(FNextOutputTime, t)) {
    writeValues();
    FCurrOutputTime = t;
    FNextOutputTime = advanced(t, FReportInterval, FIntervalUnit);
  }
  AggregateValues();
}

void TGenericReporter::beginWriting() {
  FCurrOutputTime = 0;
  FWriting = true;
  FFirstTime = true;
}

void TGenericReporter::endWriting() {
  // The pending interval is written directly: folding the last values in once more would
  // only open an interval that is never written.
  struct Done {
    bool& w;
    ~Done() { w = false; }
  } done{FWriting};
  if (FWriting && FCurrOutputTime != 0) writeValues();
}

// ---- TDBReporter --------------------------------------------------------------------------

TDBReporter::TDBReporter() = default;

TDBReporter::~TDBReporter() {
  try {
    endWriting();
  } catch (...) {
    // Destruction cannot report; Terminate calls endWriting first and reports there.
  }
}

void TDBReporter::invalidVariable(int index, const TTypedValue* value) {
  throw OutDbError("storeVariable() - Attempt to store invalid variable: " +
                   (value ? value->name() : std::to_string(index)));
}

void TDBReporter::beginWriting() {
  if (FWriting) return;
  try {
    ProducerRun run;
    run.simName = FSimulName;
    run.simFileName = FSimulFileName;
    run.runId = FRunID;
    run.runDescr = FRunDescr;
    run.tactical = FTactical;
    FProducer = std::make_unique<TDBProducer>(FDBKind, FDBName, run,
                                              DbConnectInfo{FHostname, FUser, FPassword});
  } catch (const std::exception& e) {
    FLastError = e.what();
    throw OutDbError("Cannot open output file: " + FDBName + ": " + e.what());
  }
  FLastError.clear();
  TGenericReporter::beginWriting();
}

void TDBReporter::endWriting() {
  if (!FWriting) {
    FProducer.reset();
    FColumn2AttrID.clear();
    FStageRows = FLayoutReady = false;
    FStagedFloats = nullptr;
    return;
  }
  std::string failure;
  try {
    TGenericReporter::endWriting();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The layout is of this producer's attributes.
  FStageRows = FLayoutReady = false;
  FStagedFloats = nullptr;
  if (FProducer) {
    FProducer->SaveSimRunDates(julianToCalendarDateTime(FStartTime),
                               julianToCalendarDateTime(FEndTime));
    if (!FProducer->close() && failure.empty()) failure = FProducer->lastError();
    FLastError = FProducer->lastError();
  }
  FProducer.reset();
  FColumn2AttrID.clear();
  if (!failure.empty()) {
    FLastError = failure;
    throw OutDbError(failure);
  }
}

void TDBReporter::writeValues() {
  FEndTime = FCurrOutputTime;
  if (!FProducer) return;
  const double when = calendarDateTime(FCurrOutputTime);
  if (FStagedRow) [[likely]] {
    if (FLayoutReady) [[likely]] {
      FStagedRow = false;
      FProducer->writeBlock(StagedBlock(FRowBlock), when);
      return;
    }
    settleStaged(FPlan.size());
  }
  FProducer->writeValues(FColumn2AttrID, FColumns, when);
  FColumnsEmpty = true;  // every column is cleared once written, or refused
}

bool TDBReporter::stageRows() {
  FLayoutReady = false;
  FStagedFloats = nullptr;
  const std::size_t n = FColumns.size();
  if (!FProducer || !FProducer->takesValueBlocks() || FColumn2AttrID.size() < n) return false;
  FRowBlock.assign(8 + 6 * n, 0);
  unsigned char* p = FRowBlock.data();
  const auto count = static_cast<std::int32_t>(n);
  std::memcpy(p, &count, sizeof count);  // the data block is little-endian, as is the host
  for (std::size_t k = 0; k < n; ++k) {
    const int id = FColumn2AttrID[k];
    // An ID out of range is refused by the columns' own path.
    if (id < kMinDbId || id > kMaxDbId) return false;
    const auto id16 = static_cast<std::int16_t>(id);
    std::memcpy(p + 4 + 6 * k, &id16, sizeof id16);
  }
  FStagedFloats = p + 6;
  FLayoutReady = true;
  return true;
}

void TDBReporter::StagedBlock::writeBlock(std::vector<unsigned char>& block) const {
  // A slot's block mostly held a row of the same columns before: no resizing, one copy.
  const std::size_t n = bytes.size();
  if (block.size() != n) [[unlikely]]
    block.resize(n);
  std::memcpy(block.data(), bytes.data(), n);
}

int TDBReporter::registerSpecifiedAttribute(const std::string& name, const TTypedValue& value,
                                            int parentID, int index,
                                            TMainOutputSpecifier* specifier) {
  if (!specifier) return -1;
  if (!FProducer) throw OutDbError("Output database not open");
  const int attrType = value.isArray()    ? kAttrTypeArray
                       : value.isRecord() ? kAttrTypeRecord
                                          : static_cast<int>(value.baseType());
  std::string alias = name;
  std::string attrName;
  if (index > 0) {
    attrName = name;
    std::string r = specifier->sName;
    const TOutputSpecifier* first = specifier->SubSpecifier.get();
    if (first && first->bIsElement) r += "[" + std::to_string(first->iArrayIndex) + "]";
    const std::string& a = specifier->sAlias;
    if (r != a && startsWithIgnoringCase(name, a)) {
      const std::size_t at = attrName.find(a);
      if (at != std::string::npos) attrName.replace(at, a.size(), r);
    }
  } else {
    attrName = specifier->referenceText();
  }
  return FProducer->setAttributeInfo(alias, attrName, std::string(aggregName(specifier->Aggreg)),
                                     parentID, index, attrType, specifier->iDecPl, value.units());
}

}  // namespace vdn

/*
 * Reads one run of an outputs database through a query object, ADO or InterBase by kind, that
 * ensureQuery makes on demand and each reader closes after its statement. Construction loads the
 * attribute table and the run's description and time span. readSource expands the chosen fields
 * into leaf columns, selects the run's rows in the time range and has TValueRecordRow decode each
 * row's blob into the column array. A failed statement marks the provider unreadable through
 * databaseFailed, which reports through the thread's innermost TDatabaseNotices scope; later
 * providers of the same database consult that scope instead of opening it again.
 */
#include "reports/provdb.h"

#include <strings.h>
#include <sys/stat.h>

#include <charconv>
#include <cstring>

#include "core/dxlcomp.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "core/typeval.h"
#include "outdbformat.h"
#include "reports/cwado_qr.h"
#include "reports/cwib_qr.h"
#include "reports/outputsdb.h"

namespace vdn {

namespace {

// Ordered by attr_id so that FColDescrArray, and the child lists GetChildIds builds from it, come
// out in id order.
constexpr const char* kSelectAttributes =
    "SELECT attr_id, attr_name, attr_alias, parent_id, attr_index, decplaces, attr_type, units "
    "FROM Attribute ORDER BY attr_id";
constexpr const char* kSelectRunInfo =
    "SELECT run_descr, start_date, end_date FROM SimRun WHERE run_id = ?";
constexpr const char* kSelectRuns =
    "SELECT run_id, run_descr, sim_name, start_date, end_date FROM simrun ORDER by run_id";
constexpr const char* kSelectSimulation = "SELECT sim_name, sim_file, execute_date FROM simulation";
// BuildSelectString picks this whole-run statement with one parameter, or the ranged one below
// with three when the range differs from the run's own span.
constexpr const char* kSelectRows =
    "SELECT event_time, blob_val FROM AttrValues WHERE run_id = ? ORDER BY event_time";
constexpr const char* kSelectRowsInRange =
    "SELECT event_time, blob_val FROM AttrValues WHERE run_id = ? AND event_time >= ? AND "
    "event_time <= ? ORDER BY event_time";

// Record members nest only a few levels; a parent chain that loops would not end.
constexpr int kMaxExpandDepth = 32;

// An empty byte string that readRows binds its reference to when no column needs the record, so no
// blob is fetched.
const std::string kNoBytes;

// The text of a numeric entry, as the typed value gives it: the shortest form of the single.
std::string realText(float v) { return formatGeneralReal(v); }

// Head of a per-thread stack of notice scopes: each constructor pushes itself and each destructor
// restores the one it found, so scopes must end in reverse order of creation, as nested locals do.
thread_local TDatabaseNotices* gNotices = nullptr;

}  // namespace

TDatabaseNotices::TDatabaseNotices(bool holdInUse) : FHoldInUse(holdInUse), FOuter(gNotices) {
  gNotices = this;
}

TDatabaseNotices::~TDatabaseNotices() { gNotices = FOuter; }

TDatabaseNotices* TDatabaseNotices::current() { return gNotices; }

// Only the first note for a database counts; a later one, even with another text or flag, is
// dropped. The first in-use text is kept for inUseMessage, and a holding scope stays silent about
// in-use failures while still showing the rest.
void TDatabaseNotices::note(const std::string& db, const std::string& text, bool inUse) {
  if (!FSeen.emplace(db, std::make_pair(text, inUse)).second) return;
  if (inUse && FInUse.empty()) FInUse = text;
  if (!(inUse && FHoldInUse)) showMessage(text, TMessageKind::Warning);
}

// The pointer is into the map, whose entries stay in place while the scope lives.
const std::pair<std::string, bool>* TDatabaseNotices::known(const std::string& db) const {
  const auto it = FSeen.find(db);
  return it == FSeen.end() ? nullptr : &it->second;
}

TDBProvider::TDBProvider(std::string dbName, std::string kind, std::string hostName,
                         std::string user, std::string password)
    : FdbName(std::move(dbName)),
      FUser(std::move(user)),
      FHostname(std::move(hostName)),
      FPassword(std::move(password)),
      FKind(std::move(kind)) {
  FName = FdbName;
  // A local database whose path does not exist is never opened, so DBIsOk stays false; FRunId is
  // still 1 here, so the run information read is that of run 1.
  if (isRemoteHost(FHostname) || pathEntryExists(FdbName)) {
    if (ensureQuery()) {
      readAttributes();
      readRunInfo();
    }
  } else {
    showMessage("Output db " + FdbName + " not found", TMessageKind::Warning);
  }
}

TDBProvider::~TDBProvider() { CloseQuery(); }

void TDBProvider::CloseQuery() {
  if (!q) return;
  q->CloseQuery();
  q.reset();
}

// Marks the provider unreadable and drops the query, so ensureQuery refuses every later statement;
// the failure goes to the current notice scope when there is one, else straight to a warning.
void TDBProvider::databaseFailed(const std::string& text, bool inUse) {
  FUnreadable = true;
  FInUse = inUse;
  FFailure = text;
  // `text` may be the query's own: only the copy is used once the query is gone.
  if (q) q->CloseQuery();
  q.reset();
  if (TDatabaseNotices* n = TDatabaseNotices::current())
    n->note(FdbName, FFailure, inUse);
  else
    showMessage(FFailure, TMessageKind::Warning);
}

// A failure without an error object returns false and leaves the provider usable; with one, the
// message is prefixed with the database name unless the error is flagged unreadable, whose message
// is used as it is.
bool TDBProvider::runQuery(std::string_view sql, std::span<const TQueryParam> params) {
  if (!ensureQuery()) return false;
  if (q->RunSQL(sql, params)) return true;
  // The statements are the reader's own: one that fails finds a database without the outputs
  // tables, and every other would fail the same way.
  if (const TQueryError* e = q->lastError())
    databaseFailed(e->unreadable ? e->message
                                 : "Cannot read the outputs database \"" + FdbName + "\": " +
                                       e->message,
                   e->inUse);
  return false;
}

// An open query wins, then the provider's own failure, then the scope's record, and only then is a
// new query made. A kind that is neither Access nor InterBase leaves q null and returns false on
// every call without marking the provider unreadable.
bool TDBProvider::ensureQuery() {
  if (q) return true;
  if (FUnreadable) return false;
  // Another reader of this report found the database unreadable: it is not tried again.
  if (const TDatabaseNotices* n = TDatabaseNotices::current())
    if (const auto* why = n->known(FdbName)) {
      FUnreadable = true;
      FInUse = why->second;
      FFailure = why->first;
      return false;
    }
  if (sameTextIgnoringCase(FKind, kKindAccess))
    q = std::make_unique<TcwADOQuery>(FdbName, "", "", "", TAccessMode::amRead);
  else if (sameTextIgnoringCase(FKind, kKindInterbase))
    q = std::make_unique<TcwIBQuery>(FdbName, FHostname, FUser, FPassword, TAccessMode::amRead);
  if (q) q->setQuietFailures(true);
  return q != nullptr;
}

// Rebuilds the attribute list; it stays empty when no query can be made, the statement fails or
// the attribute name read first is empty.
void TDBProvider::readAttributes() {
  FColDescrArray.clear();
  if (!ensureQuery()) return;
  if (runQuery(kSelectAttributes)) {
    const int n = q->RecordCount();
    FColDescrArray.reserve(static_cast<std::size_t>(n));
    if (n > 0 && !q->QueryFieldByNameAsString("attr_name").empty()) {
      std::string tooLarge;
      for (q->First(); !q->Eof(); q->Next()) {
        TOutVarRec r;
        r.attrID = static_cast<int>(q->QueryFieldByNameAsInteger("attr_id"));
        r.attrName = q->QueryFieldByNameAsString("attr_name");
        r.attrAlias = q->QueryFieldByNameAsString("attr_alias");
        r.attrIndex = static_cast<int>(q->QueryFieldByNameAsInteger("attr_index"));
        r.attrParent = static_cast<int>(q->QueryFieldByNameAsInteger("parent_id"));
        r.decplaces = static_cast<int>(q->QueryFieldByNameAsInteger("decplaces"));
        r.units = q->QueryFieldByNameAsString("units");
        r.typeCode = static_cast<int>(q->QueryFieldByNameAsInteger("attr_type"));
        // Value records hold 16-bit ids: such a variable can never have a value.
        if (r.attrID > kMaxDbId || r.attrID < kMinDbId) {
          // Only the first out-of-range attribute is named in the warning; the others are dropped
          // without a word.
          if (tooLarge.empty())
            tooLarge = "Attribute id " + std::to_string(r.attrID) + " (" + r.attrName + ") in " +
                       FdbName + " is outside the 16-bit range of value records";
          continue;
        }
        FColDescrArray.push_back(std::move(r));
      }
      if (!tooLarge.empty()) showMessage(tooLarge, TMessageKind::Warning);
    }
  }
  // The statement is closed but q is kept, so ensureQuery does not make a new one for the next
  // statement; after a failure q is already null, hence the check.
  if (q) q->CloseQuery();
}

// Reads run FRunId; when the run is missing or the statement fails, the previous description and
// times stay.
void TDBProvider::readRunInfo() {
  if (!ensureQuery()) return;
  const TQueryParam p[] = {static_cast<std::int64_t>(FRunId)};
  if (runQuery(kSelectRunInfo, p) && !q->Eof()) {
    FRunDescr = q->QueryFieldByNameAsString("run_descr");
    FDataStartTime = q->QueryFieldByNameAsDateTime("start_date");
    FDataEndTime = q->QueryFieldByNameAsDateTime("end_date");
  }
  if (q) q->CloseQuery();
}

// The name from the first simulation row; empty when the database cannot be read or the table has
// no rows.
std::string TDBProvider::SimulationName() {
  std::string name;
  if (!ensureQuery()) return name;
  if (runQuery(kSelectSimulation) && !q->Eof()) name = q->QueryFieldByNameAsString("sim_name");
  if (q) q->CloseQuery();
  return name;
}

// The returned reference is to a member cleared and refilled by every call, so a list held from an
// earlier call changes with it.
const std::vector<TRunRec>& TDBProvider::getSimulationRuns() {
  FRunDescList.clear();
  if (!ensureQuery()) return FRunDescList;
  if (runQuery(kSelectRuns)) {
    for (q->First(); !q->Eof(); q->Next()) {
      TRunRec r;
      r.run_id = static_cast<int>(q->QueryFieldByNameAsInteger("run_id"));
      r.run_descr = q->QueryFieldByNameAsString("run_descr");
      r.sim_name = q->QueryFieldByNameAsString("sim_name");
      r.start_date = q->QueryFieldByNameAsDateTime("start_date");
      r.end_date = q->QueryFieldByNameAsDateTime("end_date");
      FRunDescList.push_back(std::move(r));
    }
  }
  if (q) q->CloseQuery();
  return FRunDescList;
}

// "Date" matches only in that exact case, attribute names in any case; the result is the attribute
// id, not a position, of the first name that matches.
int TDBProvider::getFieldIndex(const std::string& name) {
  if (name == "Date") return DATE_FIELD_INDEX;
  for (const TOutVarRec& r : FColDescrArray)
    if (sameTextIgnoringCase(r.attrName, name)) return r.attrID;
  return UNUSED_FIELD_INDEX;
}

std::string TDBProvider::getFieldName(int fieldIndex) {
  if (fieldIndex == DATE_FIELD_INDEX) return "Date";
  const TOutVarRec* r = getField(fieldIndex);
  return r ? r->attrName : std::string();
}

const TOutVarRec* TDBProvider::getField(int fieldIndex) const {
  if (fieldIndex == DATE_FIELD_INDEX) return nullptr;
  for (const TOutVarRec& r : FColDescrArray)
    if (r.attrID == fieldIndex) return &r;
  return nullptr;
}

// A row naming itself as parent is not listed as its own child, so expandInto cannot recurse
// straight back into it.
std::vector<int> TDBProvider::GetChildIds(int fieldIndex) const {
  std::vector<int> ids;
  for (const TOutVarRec& r : FColDescrArray)
    if (r.attrParent == fieldIndex && r.attrID != fieldIndex) ids.push_back(r.attrID);
  return ids;  // the array is in attr_id order
}

std::vector<int> TDBProvider::GetChildIds(const std::string& name) {
  return GetChildIds(getFieldIndex(name));
}

// Replaces one selected field by its leaf columns. Without children the field stays one column;
// otherwise each child becomes a column carrying its own places, units, type and name, and a child
// of typeCode 99 or 999 that has children is expanded in its place. For record 10 with children 11
// and 12, where 12 is of type 99 with children 13 and 14, the columns are 11, 13, 14. Past depth
// 32 a node is treated as a leaf.
void TDBProvider::expandInto(const TFieldDescr& field, int index, TFieldList& out,
                             int depth) const {
  const std::vector<int> children =
      depth < kMaxExpandDepth ? GetChildIds(index) : std::vector<int>{};
  if (children.empty()) {
    auto copy = std::make_unique<TFieldDescr>(field);
    copy->fieldIndex = index;
    // At depth 0 the field was chosen as it is, so its own places, units, type and headings are
    // kept.
    if (depth > 0) {
      // A leaf reached through a record or array: its own places, units, type, heading.
      if (const TOutVarRec* r = getField(index)) {
        copy->decplaces = r->decplaces;
        copy->units = r->units;
        copy->typeCode = r->typeCode;
        copy->fieldHeadings = {r->attrName};
      }
    }
    out.push_back(std::move(copy));
    return;
  }
  for (int child : children) {
    const TOutVarRec* r = getField(child);
    if (r && (r->typeCode == 99 || r->typeCode == 999) && !GetChildIds(child).empty()) {
      expandInto(field, child, out, depth + 1);
      continue;
    }
    auto copy = std::make_unique<TFieldDescr>(field);
    copy->fieldIndex = child;
    if (r) {
      copy->decplaces = r->decplaces;
      copy->units = r->units;
      copy->typeCode = r->typeCode;
      copy->fieldHeadings = {r->attrName};
    }
    out.push_back(std::move(copy));
  }
}

int TDBProvider::expandFields(TFieldList& fields) {
  if (FColDescrArray.empty()) readAttributes();
  TFieldList out;
  for (auto& f : fields) {
    // The title defaults to the name before copying, so every copy carries it.
    if (f->fieldTitle.empty()) f->fieldTitle = f->fieldName;
    // Date and expression fields pass unchanged; unused and other negative indices are dropped, so
    // the list can shrink.
    if (f->fieldIndex == DATE_FIELD_INDEX || f->fieldIndex == EXPRESSION_FIELD_INDEX)
      out.push_back(std::make_unique<TFieldDescr>(*f));
    else if (f->fieldIndex == UNUSED_FIELD_INDEX || f->fieldIndex < 0)
      continue;
    else
      expandInto(*f, f->fieldIndex, out, 0);
  }
  // The old descriptors are destroyed here; pointers into the old list no longer hold.
  fields = std::move(out);
  return static_cast<int>(fields.size());
}

// A bound of 0 means the run's own start or end. Only when a bound differs from the run's span are
// times bound: start 0 and end 0 give one parameter, the run id, and the whole run; a start a day
// after the run's gives three parameters and the ranged statement. The comparison is exact.
std::string TDBProvider::BuildSelectString(double start, double end,
                                           std::vector<TQueryParam>& params) {
  if (start == 0) start = FDataStartTime;
  if (end == 0) end = FDataEndTime;
  params.clear();
  params.emplace_back(static_cast<std::int64_t>(FRunId));
  if (start != FDataStartTime || end != FDataEndTime) {
    params.emplace_back(TQueryDateTime{start});
    params.emplace_back(TQueryDateTime{end});
    return kSelectRowsInRange;
  }
  return kSelectRows;
}

int TDBProvider::readSource(TArrayObject& data, TFieldList& fields) {
  // With no attributes read the missing-field check below is skipped, so a database that could not
  // be read adds no field warnings.
  if (FColDescrArray.empty()) readAttributes();
  // A field the database does not hold (a report file made for another one) reads as n/a:
  // said once for each such field.
  if (!FColDescrArray.empty())
    for (const auto& f : fields) {
      const int i = f->fieldIndex;
      if (i == DATE_FIELD_INDEX || i == EXPRESSION_FIELD_INDEX || i < 0 || getField(i)) continue;
      // FWarnedFields outlives the call, so a field is reported once for the life of the provider,
      // not once per read.
      if (!FWarnedFields.insert(i).second) continue;
      showMessage("The field \"" + f->fieldName + "\" (index " + std::to_string(i) +
                      ") is not in the outputs database \"" + FdbName + "\"; its column shows " +
                      MISSING_TEXT,
                  TMessageKind::Warning);
    }
  // expandFields replaces the caller's list, so the caller sees the leaf columns that are read.
  expandFields(fields);
  if (fields.empty()) return 0;
  std::vector<int> indices;
  for (const auto& f : fields) indices.push_back(f->fieldIndex);
  return readSource(data, indices);
}

// Nothing is read, and data is left as it was, when no index is non-negative or no query can be
// made; a failed statement empties data.
int TDBProvider::readSource(TArrayObject& data, const std::vector<int>& fieldIndices) {
  bool any = false;
  for (int i : fieldIndices) any = any || i >= 0;
  if (!any || !ensureQuery()) return 0;
  std::vector<TQueryParam> params;
  const std::string sql = BuildSelectString(FStartTime, FEndTime, params);
  if (processMessages) processMessages();
  if (!runQuery(sql, params)) {
    data.setLength(0, 0);
    return 0;
  }
  const int n = readRows(data, fieldIndices);
  // q still exists here, since readRows never resets it.
  q->CloseQuery();
  return n;
}

// Maps each column to what fills it: expression columns take none, the date index a date column,
// ids 0 to kMaxDbId a target, larger ids a missing column; other negative indices take a column
// that fill never writes.
TValueRecordRow::TValueRecordRow(const std::vector<int>& indices,
                                 const std::function<bool(int)>& isBoolean)
    : firstTarget(65536, -1) {
  std::size_t c = 0;
  for (int i : indices) {
    if (i == EXPRESSION_FIELD_INDEX) continue;
    if (i == DATE_FIELD_INDEX)
      dateColumns.push_back(c);
    else if (i >= 0 && i <= kMaxDbId)  // a larger id is never in a value record
      targets.push_back({c, static_cast<std::int16_t>(i), isBoolean && isBoolean(i)});
    else if (i > kMaxDbId)
      missingColumns.push_back(c);
    ++c;
  }
  FColumns = c;
  // Selected columns of each 16-bit id, as a chain through nextTarget.
  nextTarget.assign(targets.size(), -1);
  // Walking targets backwards makes each chain list columns in order: targets 0 and 2 with the
  // same id give head 0, next[0] = 2, next[2] = -1.
  for (std::size_t t = targets.size(); t-- > 0;) {
    int& head = firstTarget[static_cast<std::size_t>(targets[t].id + 32768)];
    nextTarget[t] = head;
    head = static_cast<int>(t);
  }
}

// The single's shortest text read back as a double (0.1f gives 0.1), as the text path would
// give it; outputs repeat their values, so recent ones are kept.
double TValueRecordRow::numberOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // A direct-mapped cache of 4096 slots indexed by a hash of the bits; a colliding value
  // overwrites the slot, so the bits are compared before use.
  Cached& slot = cache[(bits ^ (bits >> 13)) & (kCacheSize - 1)];
  if (slot.valid && slot.bits == bits) return slot.number;
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  // Stays MISSING_VALUE if the text does not parse.
  double v = MISSING_VALUE;
  std::from_chars(buf, res.ptr, v);
  slot = {bits, v, true};
  return v;
}

// Date and missing columns are written before decoding, so they are set even in a damaged row;
// without targets the blob is not decoded and the row counts as good.
bool TValueRecordRow::fill(TArrayObject& data, std::size_t r, double when,
                           const unsigned char* blob, std::size_t size, std::string& why) {
  for (std::size_t c : dateColumns) data.setValue(c, r, when);
  for (std::size_t c : missingColumns) data.setValue(c, r, std::string(MISSING_VALUE_TEXT));
  if (targets.empty()) return true;
  bool damaged = false;
  try {
    // The decoded record is kept in the member, so realOf and textOf point into it until the next
    // call.
    record = decodeValueRecord(blob, size);
  } catch (const OutDbError& e) {
    damaged = true;
    why = e.what();
  }
  // Cleared for each row; in a damaged row they stay null and every target cell gets the missing
  // text.
  realOf.assign(targets.size(), nullptr);
  textOf.assign(targets.size(), nullptr);
  if (!damaged) {
    // One pass over the entries; the first entry of an id wins, numbers before texts.
    for (const RealEntry& e : record.reals)
      for (int t = firstTarget[static_cast<std::size_t>(e.id + 32768)]; t >= 0;
           t = nextTarget[static_cast<std::size_t>(t)])
        if (!realOf[static_cast<std::size_t>(t)]) realOf[static_cast<std::size_t>(t)] = &e;
    for (const StringEntry& e : record.strings)
      for (int t = firstTarget[static_cast<std::size_t>(e.id + 32768)]; t >= 0;
           t = nextTarget[static_cast<std::size_t>(t)])
        if (!realOf[static_cast<std::size_t>(t)] && !textOf[static_cast<std::size_t>(t)])
          textOf[static_cast<std::size_t>(t)] = &e;
  }
  // A numeric array takes doubles through numberOf; any other array takes text.
  TDoubleObject* numeric = dynamic_cast<TDoubleObject*>(&data);
  for (std::size_t t = 0; t < targets.size(); ++t) {
    const std::size_t c = targets[t].column;
    if (realOf[t]) {
      // The writers store a true flag as -1 or 1: read it as 1, so a count is a count.
      float value = realOf[t]->value;
      if (targets[t].boolean && value != 0) value = 1;
      if (numeric) {
        numeric->setValue(c, r, numberOf(value));
      } else {
        data.setValue(c, r, realText(value));
      }
    } else if (textOf[t]) {
      data.setValue(c, r, textOf[t]->value);
    } else {
      data.setValue(c, r, std::string(MISSING_VALUE_TEXT));
    }
  }
  return !damaged;
}

int TDBProvider::readRows(TArrayObject& data, const std::vector<int>& indices) {
  // Rows are sized from RecordCount, clamped at 0, and no more are read even if the query yields
  // more; the return is that count even if fewer rows were walked.
  const std::size_t rows = static_cast<std::size_t>(std::max(q->RecordCount(), 0));
  TValueRecordRow reader(indices, [this](int id) {
    const TOutVarRec* a = getField(id);
    // typeCode 8 marks the Boolean attributes for fill.
    return a && a->typeCode == 8;
  });
  data.setLength(static_cast<long long>(reader.columnCount()), static_cast<long long>(rows));
  // Reset for each read; every damaged row is counted, but only the first is described, and one
  // warning sums them.
  FDamagedBlobs = 0;
  std::string firstDamage, why;
  const int timeCol = q->FieldIndex("event_time");
  const int blobCol = q->FieldIndex("blob_val");
  std::size_t r = 0;
  for (q->First(); !q->Eof() && r < rows; q->Next(), ++r) {
    const double when = q->QueryFieldAsDateTime(timeCol);
    const std::string& blob = reader.needsRecord() ? q->QueryFieldAsBytes(blobCol) : kNoBytes;
    // FDamagedBlobs++ == 0 holds only for the first damaged row, whose description is kept.
    if (!reader.fill(data, r, when, reinterpret_cast<const unsigned char*>(blob.data()),
                     blob.size(), why) &&
        FDamagedBlobs++ == 0)
      firstDamage = why + " at " + q->DateAsString(when) + " in run " + std::to_string(FRunId) +
                    " of " + FdbName;
  }
  if (FDamagedBlobs > 0) {
    std::string msg = firstDamage;
    if (FDamagedBlobs > 1)
      msg += " (" + std::to_string(FDamagedBlobs) + " damaged value records in all)";
    showMessage(msg, TMessageKind::Warning);
  }
  return static_cast<int>(rows);
}

// Needs a query already made, since it does not call ensureQuery. It reads the first row between
// when and when; a when of 0 selects the whole run, giving its first row. It returns true whether
// or not a value was found, text then holding the missing text. Number entries are searched before
// text entries.
bool TDBProvider::GetStringValue(int fieldIndex, std::string& text, double when) {
  if (!q || fieldIndex == UNUSED_FIELD_INDEX) return false;
  text = MISSING_VALUE_TEXT;
  std::vector<TQueryParam> params;
  const std::string sql = BuildSelectString(when, when, params);
  if (runQuery(sql, params) && !q->Eof()) {
    const std::string& blob = q->QueryFieldByNameAsBytes("blob_val");
    try {
      const ValueRecord rec =
          decodeValueRecord(reinterpret_cast<const unsigned char*>(blob.data()), blob.size());
      bool found = false;
      for (const RealEntry& e : rec.reals)
        if (e.id == fieldIndex) {
          text = realText(e.value);
          found = true;
          break;
        }
      if (!found)
        for (const StringEntry& e : rec.strings)
          if (e.id == fieldIndex) {
            text = e.value;
            break;
          }
    } catch (const OutDbError& e) {
      // A damaged record is reported with its time and run; text stays missing and the result is
      // still true.
      showMessage(std::string(e.what()) + " at " + q->DateAsString(when) + " in run " +
                      std::to_string(FRunId) + " of " + FdbName,
                  TMessageKind::Warning);
    }
  }
  if (q) q->CloseQuery();
  return true;
}

}  // namespace vdn

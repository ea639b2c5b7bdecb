/*
 * Wraps the Firebird client library, loaded at run time with dlopen, behind attachment,
 * transaction and statement classes. An FbAttachment holds a connection handle; an FbTransaction
 * started on it (lazily, by the first statement or immediate execute that needs it) supplies the
 * transaction handle. FbStatement keeps its prepared handle, its XSQLDA descriptors and the
 * buffers they point into in an Impl. A statement is prepared, given every parameter, executed,
 * then walked with fetch, and column values are read from buffers the client fills on each fetch.
 * Every failing client call is turned into an FbError that carries the server's messages, its
 * error codes and an SQL code. Dates and times are converted between the server's day counts and
 * civil dates through the shared calendar.
 */
#include "fbdatabase.h"

#include "core/os/civil.h"

#include <dlfcn.h>
#include <ibase.h>
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <type_traits>

namespace vdn {

// Handles are kept in integer fields, and zero means "no handle" throughout, so the handle type is
// pinned here.
static_assert(std::is_same_v<FB_API_HANDLE, std::uint32_t>,
              "client handles are 32-bit integers on this platform");

namespace {

constexpr int kMjdFromUnix = 40587;  // 17 November 1858 is 40587 days before 1 January 1970
// Times of day are counted in tenths of milliseconds, so a day holds 864,000,000 units.
constexpr std::uint32_t kTimeUnitsPerDay = 86400u * 10000u;
// Blob reads and writes move at most this many bytes per segment call, which fits the unsigned
// short length the segment calls take.
constexpr std::size_t kBlobSegment = 32768;

// The client library is loaded the first time a database is used, not with the libraries that
// can use one: the output and weather components load in every run, and almost no run touches
// a Firebird database. Once loaded it stays (its engine keeps threads of its own).
#define VDN_FB_CLIENT_FUNCTIONS(X) \
  X(fb_interpret) \
  X(isc_attach_database) \
  X(isc_cancel_blob) \
  X(isc_close_blob) \
  X(isc_commit_retaining) \
  X(isc_commit_transaction) \
  X(isc_create_blob2) \
  X(isc_create_database) \
  X(isc_database_info) \
  X(isc_detach_database) \
  X(isc_dsql_allocate_statement) \
  X(isc_dsql_describe) \
  X(isc_dsql_describe_bind) \
  X(isc_dsql_execute) \
  X(isc_dsql_execute2) \
  X(isc_dsql_execute_immediate) \
  X(isc_dsql_fetch) \
  X(isc_dsql_free_statement) \
  X(isc_dsql_prepare) \
  X(isc_dsql_sql_info) \
  X(isc_get_segment) \
  X(isc_open_blob2) \
  X(isc_put_segment) \
  X(isc_rollback_transaction) \
  X(isc_sqlcode) \
  X(isc_start_transaction) \
  X(isc_vax_integer)

// One pointer per client entry point in the list, each typed as declared in ibase.h, so calls
// through it are checked against the real signatures.
struct FbClient {
#define X(f) decltype(&::f) f = nullptr;
  VDN_FB_CLIENT_FUNCTIONS(X)
#undef X
};

// The entry points from the first of `names` that loads; `why` says what failed otherwise.
bool loadClient(std::initializer_list<const char*> names, FbClient& api, std::string& why) {
  // Each name is opened in turn. A library missing any entry point is closed and the next one
  // tried, and every reason is collected into `why`, separated by "; ". On success the library is
  // left open and `why` stays empty.
  why.clear();
  for (const char* name : names) {
    // RTLD_LOCAL keeps the client's symbols out of the global namespace, and every entry point is
    // looked up by name through dlsym below.
    void* lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      if (const char* e = ::dlerror()) why += std::string(why.empty() ? "" : "; ") + e;
      continue;
    }
    std::string missing;
#define X(f)                                                            \
  api.f = reinterpret_cast<decltype(&::f)>(::dlsym(lib, #f));           \
  if (!api.f) missing += std::string(missing.empty() ? "" : ", ") + #f;
    VDN_FB_CLIENT_FUNCTIONS(X)
#undef X
    if (missing.empty()) return true;
    why += std::string(why.empty() ? "" : "; ") + name + " lacks " + missing;
    ::dlclose(lib);
  }
  return false;
}

// The fixed shared-object name is tried first, then the library name given by the build.
constexpr std::initializer_list<const char*> kClientNames = {"libfbclient.so.2", VDN_FBCLIENT_LIBRARY};

// The load is tried once, the first time any database code runs, because the function-local static
// is initialised only once. A failure is cached as well, so each later call throws the same
// message without trying again.
const FbClient& client() {
  struct Loaded {
    FbClient api;
    std::string why;
    bool ok = false;
  };
  static const Loaded loaded = [] {
    Loaded l;
    l.ok = loadClient(kClientNames, l.api, l.why);
    return l;
  }();
  if (!loaded.ok)
    throw FbError("The Firebird client library libfbclient.so.2 cannot be loaded: " + loaded.why,
                  {}, 0);
  return loaded.api;
}

// A status vector reports an error when it begins with an error code entry (kind 1) whose code is
// non-zero.
bool failed(const ISC_STATUS* st) { return st[0] == 1 && st[1] != 0; }

// Every occurrence of the secret is replaced by "***". An empty secret is skipped, since find
// would match it at every position and the loop would never end.
void scrub(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  for (std::size_t p; (p = text.find(secret)) != std::string::npos;)
    text.replace(p, secret.size(), "***");
}

// fb_interpret advances `pv` through the vector one message at a time and returns 0 when none are
// left; the messages are joined with "; ". The context is prefixed, the password is scrubbed, and
// the gds codes are kept so the FbError predicates can test them.
[[noreturn]] void raise(const ISC_STATUS* st, std::string_view context,
                        const std::string& secret = {}) {
  std::string text;
  char buf[1024];
  const ISC_STATUS* pv = st;
  while (client().fb_interpret(buf, sizeof buf, &pv) > 0) {
    if (!text.empty()) text += "; ";
    text += buf;
  }
  std::vector<long> codes;
  // The vector is (kind, value) pairs; kind 1 carries an error code.
  for (const ISC_STATUS* p = st; *p != isc_arg_end;) {
    const ISC_STATUS kind = *p++;
    // A C-string argument takes two slots (a length and a pointer), so both are skipped; every
    // other kind has a single value slot.
    if (kind == isc_arg_cstring) {
      p += 2;
      continue;
    }
    if (kind == isc_arg_gds && *p != 0) codes.push_back(static_cast<long>(*p));
    ++p;
  }
  std::string message(context);
  if (!text.empty()) message += (message.empty() ? "" : ": ") + text;
  scrub(message, secret);
  throw FbError(message, std::move(codes), static_cast<int>(client().isc_sqlcode(st)));
}

[[noreturn]] void raiseText(const std::string& message) { throw FbError(message, {}, 0); }

void check(const ISC_STATUS* st, std::string_view context) {
  if (failed(st)) raise(st, context);
}

// Builds the tagged byte blocks the client takes for connections and transactions: a version byte,
// then items. Text items are tag, one length byte and the bytes; integers are tag, 4 and four
// little-endian bytes, so integer(t, 4096) appends t, 4, 0x00, 0x10, 0x00, 0x00.
class ParamBlock {
 public:
  explicit ParamBlock(char version) { b_.push_back(version); }
  void tag(char t) { b_.push_back(t); }
  void text(char t, const std::string& v) {
    // Empty values are left out entirely, so an unset user, password or character set adds nothing
    // to the block.
    if (v.empty()) return;
    // The length is a single byte, so 255 is the most a text item can hold.
    if (v.size() > 255) raiseText("Connection parameter too long");
    b_.push_back(t);
    b_.push_back(static_cast<char>(v.size()));
    b_ += v;
  }
  void integer(char t, std::int32_t v) {
    b_.push_back(t);
    b_.push_back(4);
    for (int i = 0; i < 4; ++i) b_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  const char* data() const { return b_.data(); }
  short size() const { return static_cast<short>(b_.size()); }

 private:
  std::string b_;
};

ParamBlock connectBlock(const FbConnectParams& p) {
  ParamBlock dpb(isc_dpb_version1);
  dpb.text(isc_dpb_user_name, p.user);
  dpb.text(isc_dpb_password, p.password);
  dpb.text(isc_dpb_lc_ctype, p.charset);
  return dpb;
}

using civil::daysFromCivil;

// Narrows the calendar's long long year and unsigned month and day into the ints that
// FbTimestamp::toCivil hands out.
void civilFromDays(long long z, int& y, int& m, int& d) {
  long long year = 0;
  unsigned month = 0, day = 0;
  civil::civilFromDays(z, year, month, day);
  y = static_cast<int>(year);
  m = static_cast<int>(month);
  d = static_cast<int>(day);
}

std::string formatDouble(double v) {
  char buf[64];
  // to_chars writes the shortest text that reads back as the same double, in the C locale, so 0.1
  // gives "0.1".
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Scaled integers (NUMERIC/DECIMAL) as text, without the locale's help.
std::string formatScaled(std::int64_t v, int scale) {
  // A non-negative scale means the value is stored divided by ten to that power, so (7, 2) gives
  // "700". Zero stays "0" rather than "00".
  if (scale >= 0) {
    std::string s = std::to_string(v);
    if (v != 0) s.append(static_cast<std::size_t>(scale), '0');
    return s;
  }
  const bool neg = v < 0;
  // The magnitude is taken as -(v+1)+1 in unsigned arithmetic so that the most negative int64 does
  // not overflow when negated.
  std::string digits = std::to_string(neg ? -(v + 1) + std::uint64_t{1} : std::uint64_t(v));
  const std::size_t places = static_cast<std::size_t>(-scale);
  // Left-pads with zeros so at least one digit stays before the point. For (-5, -2): digits "5"
  // becomes "005", then "0.05", and the result is "-0.05". For (12345, -2) it gives "123.45".
  if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
  digits.insert(digits.size() - places, ".");
  return neg ? "-" + digits : digits;
}

// An XSQLDA with room for n variables, in storage that is suitably aligned.
class Sqlda {
 public:
  // The storage is counted in max_align_t units, rounded up from XSQLDA_LENGTH(n) bytes, and at
  // least one variable is always kept. Resizing zeroes the storage and resets sqld, so any
  // describe must be repeated afterwards.
  explicit Sqlda(int n = 1) { resize(n); }
  void resize(int n) {
    n = std::max(n, 1);
    store_.assign((XSQLDA_LENGTH(n) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t),
                  std::max_align_t{});
    get()->version = SQLDA_VERSION1;
    get()->sqln = static_cast<ISC_SHORT>(n);
    get()->sqld = 0;
  }
  XSQLDA* get() { return reinterpret_cast<XSQLDA*>(store_.data()); }
  const XSQLDA* get() const { return reinterpret_cast<const XSQLDA*>(store_.data()); }
  XSQLDA* operator->() { return get(); }
  const XSQLDA* operator->() const { return get(); }

 private:
  std::vector<std::max_align_t> store_;
};

// A blob still open when its scope ends, because a check threw part-way, is cancelled. Code that
// closes the blob normally sets h to 0 so the destructor does nothing.
struct BlobHandle {
  isc_blob_handle h = 0;
  ~BlobHandle() {
    if (h) {
      ISC_STATUS_ARRAY st;
      client().isc_cancel_blob(st, &h);
    }
  }
};

}  // namespace

// True when any of the collected error codes is one of the listed network, lost-connection or
// shutdown codes.
bool FbError::connectionLost() const {
  static const long lost[] = {isc_network_error,      isc_net_read_err,       isc_net_write_err,
                              isc_lost_db_connection, isc_conn_lost,          isc_shutdown,
                              isc_att_shutdown,       isc_net_server_shutdown};
  return std::any_of(codes_.begin(), codes_.end(), [](long c) {
    return std::find(std::begin(lost), std::end(lost), c) != std::end(lost);
  });
}

bool FbError::notADatabase() const {
  return std::find(codes_.begin(), codes_.end(), isc_bad_db_format) != codes_.end();
}

bool FbError::inUseElsewhere() const {
  return std::find(codes_.begin(), codes_.end(), isc_already_opened) != codes_.end();
}

// Fields are only range-checked, so 31 February passes and the calendar carries it into March.
// Example: 2000-03-01 gives day 11017 + 40587 = 51604, and 01:02:03 with 4 ten-thousandths gives
// 3723 * 10000 + 4 = 37230004.
FbTimestamp FbTimestamp::fromCivil(int year, int month, int day, int hour, int minute, int second,
                                   int tenThousandths) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59 || tenThousandths < 0 || tenThousandths > 9999)
    raiseText("Invalid date or time");
  FbTimestamp t;
  t.date = static_cast<std::int32_t>(
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kMjdFromUnix);
  t.time = static_cast<std::uint32_t>(((hour * 60 + minute) * 60 + second)) * 10000u +
           static_cast<std::uint32_t>(tenThousandths);
  return t;
}

void FbTimestamp::toCivil(int& year, int& month, int& day, int& hour, int& minute, int& second,
                          int& tenThousandths) const {
  // Undoes the offset that fromCivil adds, turning the server's day count back into days from
  // 1970.
  civilFromDays(static_cast<long long>(date) - kMjdFromUnix, year, month, day);
  // The time is wrapped to one day first; 37230004 then gives 4 ten-thousandths, 3723 seconds, and
  // so 01:02:03.
  const std::uint32_t t = time % kTimeUnitsPerDay;
  tenThousandths = static_cast<int>(t % 10000);
  const std::uint32_t secs = t / 10000;
  hour = static_cast<int>(secs / 3600);
  minute = static_cast<int>(secs / 60 % 60);
  second = static_cast<int>(secs % 60);
}

// ---------------------------------------------------------------------------------------------
// Attachment

std::unique_ptr<FbAttachment> FbAttachment::attach(const FbConnectParams& params, int dialect) {
  // The object is created before the call so the client can write straight into its handle field.
  // On failure the handle is zeroed so the destructor does not try to detach, and the password is
  // scrubbed from the error message.
  std::unique_ptr<FbAttachment> db(new FbAttachment(params.database, dialect));
  const ParamBlock dpb = connectBlock(params);
  ISC_STATUS_ARRAY st;
  client().isc_attach_database(st, 0, params.database.c_str(), &db->handle_, dpb.size(), dpb.data());
  if (failed(st)) {
    db->handle_ = 0;
    raise(st, "Cannot open the database " + params.database, params.password);
  }
  return db;
}

std::unique_ptr<FbAttachment> FbAttachment::create(const FbConnectParams& params, int dialect,
                                                   int pageSize) {
  // Only dialects 1 and 3 are accepted. The dialect is written into the new database's parameters
  // as well as being kept on the attachment.
  if (dialect != 1 && dialect != 3) raiseText("SQL dialect must be 1 or 3");
  std::unique_ptr<FbAttachment> db(new FbAttachment(params.database, dialect));
  ParamBlock dpb = connectBlock(params);
  if (pageSize > 0) dpb.integer(isc_dpb_page_size, pageSize);
  dpb.integer(isc_dpb_sql_dialect, dialect);
  ISC_STATUS_ARRAY st;
  client().isc_create_database(st, 0, params.database.c_str(), &db->handle_, dpb.size(), dpb.data(), 0);
  if (failed(st)) {
    db->handle_ = 0;
    raise(st, "Cannot create the database " + params.database, params.password);
  }
  return db;
}

// Detaching here ignores any failure, because a destructor cannot throw; detach() is the call that
// reports one.
FbAttachment::~FbAttachment() {
  if (!handle_) return;
  ISC_STATUS_ARRAY st;
  client().isc_detach_database(st, &handle_);
  handle_ = 0;
}

void FbAttachment::detach() {
  if (!handle_) return;
  ISC_STATUS_ARRAY st;
  client().isc_detach_database(st, &handle_);
  // Whatever happened, the handle is no longer ours to use.
  handle_ = 0;
  // The handle is zeroed before this check, so a failed detach still leaves the object closed and
  // the destructor will not try again.
  check(st, "Cannot close the database " + database_);
}

// Asks for one item. The reply is the item byte, a two-byte length and then a value of that
// length, each read with isc_vax_integer, which decodes little-endian bytes. A reply that starts
// with another item is rejected.
int FbAttachment::infoItem(unsigned char item) {
  const char items[] = {static_cast<char>(item), isc_info_end};
  char res[64];
  ISC_STATUS_ARRAY st;
  client().isc_database_info(st, &handle_, sizeof items, items, sizeof res, res);
  check(st, "Cannot read the database's information");
  if (static_cast<unsigned char>(res[0]) != item) raiseText("Unexpected database information");
  const short len = static_cast<short>(client().isc_vax_integer(res + 1, 2));
  return static_cast<int>(client().isc_vax_integer(res + 3, len));
}

int FbAttachment::pageSize() { return infoItem(isc_info_page_size); }

int FbAttachment::databaseDialect() { return infoItem(isc_info_db_sql_dialect); }

void FbAttachment::executeImmediate(std::string_view sql, FbTransaction& tr) {
  // A transaction that is not yet running is started here, so callers may pass a freshly built
  // one.
  if (!tr.active()) tr.start();
  const std::string text(sql);
  ISC_STATUS_ARRAY st;
  client().isc_dsql_execute_immediate(st, &handle_, tr.handle(), 0, text.c_str(),
                             static_cast<unsigned short>(dialect_), nullptr);
  // No context is given, so the error message is the server's own text alone.
  check(st, "");
}

// ---------------------------------------------------------------------------------------------
// Transaction

FbTransactionOptions FbTransactionOptions::writeNoWait() {
  // Snapshot (concurrency) isolation that fails at once on a lock conflict instead of waiting; the
  // remaining options keep their defaults.
  FbTransactionOptions o;
  o.isolation = Isolation::Concurrency;
  o.wait = false;
  return o;
}

FbTransactionOptions FbTransactionOptions::readCommittedNoWait() {
  // Read-only, read-committed, seeing the latest committed record versions, and never waiting on
  // locks.
  FbTransactionOptions o;
  o.isolation = Isolation::ReadCommitted;
  o.readOnly = true;
  o.wait = false;
  o.recordVersion = true;
  return o;
}

FbTransaction::FbTransaction(FbAttachment& db, FbTransactionOptions options)
    : db_(db), options_(options) {}

FbTransaction::~FbTransaction() {
  if (!handle_) return;
  ISC_STATUS_ARRAY st;
  client().isc_rollback_transaction(st, &handle_);
  handle_ = 0;
}

void FbTransaction::start() {
  // Starting twice is harmless: a transaction that is already running is kept.
  if (handle_) return;
  ParamBlock tpb(isc_tpb_version3);
  // The block lists the access mode, then the isolation level (read committed adds its
  // record-version choice), then the lock-wait mode, all as bare tags.
  tpb.tag(options_.readOnly ? isc_tpb_read : isc_tpb_write);
  switch (options_.isolation) {
    case FbTransactionOptions::Isolation::Concurrency:
      tpb.tag(isc_tpb_concurrency);
      break;
    case FbTransactionOptions::Isolation::Consistency:
      tpb.tag(isc_tpb_consistency);
      break;
    case FbTransactionOptions::Isolation::ReadCommitted:
      tpb.tag(isc_tpb_read_committed);
      tpb.tag(options_.recordVersion ? isc_tpb_rec_version : isc_tpb_no_rec_version);
      break;
  }
  tpb.tag(options_.wait ? isc_tpb_wait : isc_tpb_nowait);
  ISC_STATUS_ARRAY st;
  // One database, this transaction's attachment, takes part in the transaction.
  client().isc_start_transaction(st, &handle_, 1, db_.handle(), static_cast<unsigned short>(tpb.size()),
                        tpb.data());
  if (failed(st)) {
    handle_ = 0;
    raise(st, "Cannot start a transaction");
  }
}

void FbTransaction::commit() {
  if (!handle_) return;
  ISC_STATUS_ARRAY st;
  client().isc_commit_transaction(st, &handle_);
  if (failed(st)) {
    // A commit that failed leaves the transaction open; it is rolled back so nothing
    // half-done stays behind the handle.
    ISC_STATUS_ARRAY ignored;
    client().isc_rollback_transaction(ignored, &handle_);
    handle_ = 0;
    raise(st, "Cannot commit");
  }
  handle_ = 0;
}

void FbTransaction::rollback() {
  if (!handle_) return;
  ISC_STATUS_ARRAY st;
  client().isc_rollback_transaction(st, &handle_);
  // The handle is given up before the check, as in detach, so a failed rollback does not leave a
  // stale handle behind.
  handle_ = 0;
  check(st, "Cannot roll back");
}

void FbTransaction::commitRetaining() {
  // Unlike commit and rollback, this throws when nothing is running, because it is meant to
  // continue a live transaction. The handle stays valid after it.
  if (!handle_) raiseText("Cannot commit: no transaction is active");
  ISC_STATUS_ARRAY st;
  client().isc_commit_retaining(st, &handle_);
  check(st, "Cannot commit");
}

// ---------------------------------------------------------------------------------------------
// Statement

namespace {

// Caller-side state for one input parameter. describedType and describedSubType keep what
// describe_bind reported, because setting a value overwrites the XSQLVAR's own type. data and ind
// are the storage that the XSQLVAR's sqldata and sqlind point into. set records whether a value
// was given since the last clearParams.
struct Param {
  bool set = false;
  ISC_SHORT describedType = 0;
  ISC_SHORT describedSubType = 0;
  std::vector<char> data;
  std::vector<unsigned char> blob;  // bytes still to be written at execute
  bool isBlob = false;
  short ind = 0;
};

// The buffer and null indicator that the client fills for one output column on each fetch.
struct Column {
  std::vector<char> data;
  short ind = 0;
};

}  // namespace

// tr is a pointer because execute(tr) can move the statement to another transaction; later blob
// reads use whichever transaction last executed it.
struct FbStatement::Impl {
  FbAttachment& db;
  FbTransaction* tr;
  isc_stmt_handle stmt = 0;
  int type = 0;
  Sqlda in;
  Sqlda out;
  std::vector<Param> params;
  std::vector<Column> cols;
  bool cursorOpen = false;
  bool singletonRow = false;  // an executed procedure's one row, not yet fetched
  bool rowValid = false;

  Impl(FbAttachment& d, FbTransaction& t) : db(d), tr(&t) {}

  // Checks the index against the number of parameters the statement was described with, so params
  // may be indexed by the same i.
  XSQLVAR& inVar(int i) {
    if (i < 0 || i >= in->sqld)
      raiseText("Parameter " + std::to_string(i) + " out of range (the statement has " +
                std::to_string(in->sqld) + ")");
    return in->sqlvar[i];
  }

  const XSQLVAR& outVar(int i) const {
    if (i < 0 || i >= out->sqld) raiseText("Column " + std::to_string(i) + " out of range");
    return out->sqlvar[i];
  }

  // The type is ORed with 1 to mark the value nullable, so the client reads the indicator at
  // sqlind; ind is 0, meaning not null. An empty value still gets one byte, so sqldata is never
  // null.
  void setParam(int i, ISC_SHORT type, ISC_SHORT len, const void* bytes) {
    XSQLVAR& v = inVar(i);
    Param& p = params[static_cast<std::size_t>(i)];
    p.data.assign(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + len);
    if (p.data.empty()) p.data.push_back(0);
    p.blob.clear();
    p.isBlob = false;
    p.ind = 0;
    p.set = true;
    v.sqltype = static_cast<ISC_SHORT>(type | 1);
    v.sqlscale = 0;
    v.sqllen = len;
    // A text keeps the column's character set; anything else is converted by the server.
    const int described = p.describedType & ~1;
    v.sqlsubtype = type == SQL_TEXT && (described == SQL_TEXT || described == SQL_VARYING)
                       ? p.describedSubType
                       : 0;
    v.sqldata = p.data.data();
    v.sqlind = &p.ind;
  }

  // DSQL_close only ends the open cursor; the prepared statement stays ready to execute again.
  void closeCursor() {
    if (cursorOpen) {
      ISC_STATUS_ARRAY st;
      client().isc_dsql_free_statement(st, &stmt, DSQL_close);
      cursorOpen = false;
    }
    singletonRow = false;
    rowValid = false;
  }

  bool isQuery() const {
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
  }

  // The prepare call already described the columns into the one-variable descriptor. When more
  // columns exist than it has room for, it is enlarged and described again.
  void describeOut() {
    ISC_STATUS_ARRAY st;
    if (out->sqld > out->sqln) {
      out.resize(out->sqld);
      client().isc_dsql_describe(st, &stmt, 1, out.get());
      check(st, "Cannot describe the statement's columns");
    }
    cols.assign(static_cast<std::size_t>(out->sqld), Column{});
    for (int i = 0; i < out->sqld; ++i) {
      XSQLVAR& v = out->sqlvar[i];
      std::size_t size = static_cast<std::size_t>(v.sqllen);
      // VARYING values begin with a two-byte length, which sqllen does not count.
      if ((v.sqltype & ~1) == SQL_VARYING) size += 2;
      Column& c = cols[static_cast<std::size_t>(i)];
      // Each buffer holds at least 8 bytes plus one spare, so an 8-byte value always fits. The
      // buffers are allocated before their addresses are handed out, because cols is not resized
      // again.
      c.data.assign(std::max<std::size_t>(size, 8) + 1, 0);
      v.sqldata = c.data.data();
      v.sqlind = &c.ind;
    }
  }

  void describeIn() {
    ISC_STATUS_ARRAY st;
    client().isc_dsql_describe_bind(st, &stmt, 1, in.get());
    check(st, "Cannot describe the statement's parameters");
    // The first describe reports how many parameters exist even when the descriptor is too small;
    // it is enlarged and the describe is repeated to fill every entry.
    if (in->sqld > in->sqln) {
      in.resize(in->sqld);
      client().isc_dsql_describe_bind(st, &stmt, 1, in.get());
      check(st, "Cannot describe the statement's parameters");
    }
    params.assign(static_cast<std::size_t>(in->sqld), Param{});
    for (int i = 0; i < in->sqld; ++i) {
      params[static_cast<std::size_t>(i)].describedType = in->sqlvar[i].sqltype;
      params[static_cast<std::size_t>(i)].describedSubType = in->sqlvar[i].sqlsubtype;
    }
  }

  // The reply is laid out like infoItem's: item byte, two-byte length, value. The value is
  // compared with the select kinds by isQuery and with the procedure kind by execute.
  void readType() {
    const char items[] = {isc_info_sql_stmt_type};
    char res[16];
    ISC_STATUS_ARRAY st;
    client().isc_dsql_sql_info(st, &stmt, sizeof items, items, sizeof res, res);
    check(st, "Cannot read the statement's type");
    if (res[0] != isc_info_sql_stmt_type) raiseText("Unexpected statement information");
    const short len = static_cast<short>(client().isc_vax_integer(res + 1, 2));
    type = static_cast<int>(client().isc_vax_integer(res + 3, len));
  }

  // Writes the pending blob parameters in the transaction that runs the statement.
  void writeBlobs(FbTransaction& t) {
    // Each blob parameter becomes a new blob in the executing transaction, and its XSQLVAR then
    // carries the blob id. isBlob stays set, so every execute writes a fresh blob from the same
    // bytes. 70000 bytes go out as segments of 32768, 32768 and 4464.
    for (int i = 0; i < in->sqld; ++i) {
      Param& p = params[static_cast<std::size_t>(i)];
      if (!p.isBlob) continue;
      ISC_QUAD id{};
      BlobHandle blob;
      ISC_STATUS_ARRAY st;
      client().isc_create_blob2(st, db.handle(), t.handle(), &blob.h, &id, 0, nullptr);
      check(st, "Cannot create a blob");
      for (std::size_t off = 0; off < p.blob.size(); off += kBlobSegment) {
        const std::size_t n = std::min(kBlobSegment, p.blob.size() - off);
        client().isc_put_segment(st, &blob.h, static_cast<unsigned short>(n),
                        reinterpret_cast<const char*>(p.blob.data() + off));
        check(st, "Cannot write a blob");
      }
      client().isc_close_blob(st, &blob.h);
      check(st, "Cannot write a blob");
      blob.h = 0;
      p.data.assign(sizeof id, 0);
      std::memcpy(p.data.data(), &id, sizeof id);
      XSQLVAR& v = in->sqlvar[i];
      v.sqltype = SQL_BLOB | 1;
      v.sqllen = sizeof id;
      v.sqlscale = 0;
      // The column's own blob subtype is kept when it was described as a blob; otherwise subtype 0
      // is sent.
      v.sqlsubtype = (p.describedType & ~1) == SQL_BLOB ? p.describedSubType : 0;
      v.sqldata = p.data.data();
      v.sqlind = &p.ind;
    }
  }
};

// Preparing needs a transaction handle, so the transaction is started first. The order matters:
// prepare fills the output descriptor, readType must run before execute, and describeOut and
// describeIn bind the value buffers.
FbStatement::FbStatement(FbAttachment& db, FbTransaction& tr, std::string_view sql)
    : d(std::make_unique<Impl>(db, tr)) {
  if (!tr.active()) tr.start();
  const std::string text(sql);
  ISC_STATUS_ARRAY st;
  client().isc_dsql_allocate_statement(st, db.handle(), &d->stmt);
  check(st, "Cannot prepare a statement");
  client().isc_dsql_prepare(st, tr.handle(), &d->stmt, 0, text.c_str(),
                   static_cast<unsigned short>(db.dialect()), d->out.get());
  check(st, "");
  d->readType();
  d->describeOut();
  d->describeIn();
}

// DSQL_drop releases the statement on the server along with any cursor still open on it.
FbStatement::~FbStatement() {
  if (!d->stmt) return;
  ISC_STATUS_ARRAY st;
  client().isc_dsql_free_statement(st, &d->stmt, DSQL_drop);
}

int FbStatement::paramCount() const { return d->in->sqld; }

void FbStatement::setNull(int i) {
  XSQLVAR& v = d->inVar(i);
  Param& p = d->params[static_cast<std::size_t>(i)];
  // The described type with an empty value: the server needs no conversion for a NULL.
  std::size_t size = static_cast<std::size_t>(std::max<ISC_SHORT>(v.sqllen, 8)) + 2;
  p.data.assign(size, 0);
  p.blob.clear();
  p.isBlob = false;
  p.ind = -1;
  p.set = true;
  v.sqltype = static_cast<ISC_SHORT>(p.describedType | 1);
  v.sqlsubtype = p.describedSubType;
  v.sqldata = p.data.data();
  v.sqlind = &p.ind;
}

// Integers are always sent as 64-bit, and the server converts them to the column's own type.
void FbStatement::setInt(int i, std::int64_t v) { d->setParam(i, SQL_INT64, sizeof v, &v); }

void FbStatement::setDouble(int i, double v) { d->setParam(i, SQL_DOUBLE, sizeof v, &v); }

void FbStatement::setString(int i, std::string_view v) {
  // The comma operator runs inVar for its range check before params is indexed.
  Param& p = (d->inVar(i), d->params[static_cast<std::size_t>(i)]);
  // Text for a blob column is sent as a blob, so it is not subject to the text length limit below.
  if ((p.describedType & ~1) == SQL_BLOB) {
    setBlob(i, std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(v.data()),
                                              v.size()));
    return;
  }
  // sqllen is a signed short, so text longer than 32767 bytes cannot be sent as one value.
  if (v.size() > static_cast<std::size_t>(std::numeric_limits<ISC_SHORT>::max()))
    raiseText("Text parameter " + std::to_string(i) + " too long");
  d->setParam(i, SQL_TEXT, static_cast<ISC_SHORT>(v.size()), v.data());
}

void FbStatement::setTimestamp(int i, FbTimestamp v) {
  ISC_TIMESTAMP ts;
  ts.timestamp_date = v.date;
  ts.timestamp_time = v.time;
  d->setParam(i, SQL_TIMESTAMP, sizeof ts, &ts);
}

void FbStatement::setBlob(int i, std::span<const unsigned char> bytes) {
  d->inVar(i);
  Param& p = d->params[static_cast<std::size_t>(i)];
  // The bytes are copied here; nothing reaches the server until execute writes them as a blob.
  p.blob.assign(bytes.begin(), bytes.end());
  p.isBlob = true;
  p.ind = 0;
  p.set = true;
}

// After this, execute throws until every parameter has been set again; the old buffers and
// descriptor entries are left as they are.
void FbStatement::clearParams() {
  for (Param& p : d->params) {
    p.set = false;
    p.isBlob = false;
    p.blob.clear();
  }
}

void FbStatement::execute() { execute(*d->tr); }

void FbStatement::execute(FbTransaction& tr) {
  // Any cursor from an earlier execute is closed first, since the same statement handle is reused.
  d->closeCursor();
  for (std::size_t i = 0; i < d->params.size(); ++i)
    if (!d->params[i].set) raiseText("Parameter " + std::to_string(i) + " has no value");
  if (!tr.active()) tr.start();
  // Later fetches and blob reads use this transaction.
  d->tr = &tr;
  d->writeBlobs(tr);
  ISC_STATUS_ARRAY st;
  // A statement without parameters passes no input descriptor.
  XSQLDA* in = d->in->sqld > 0 ? d->in.get() : nullptr;
  // A procedure with outputs returns its one row through execute2, straight into the column
  // buffers, and the next fetch hands that row out without a server call.
  if (d->type == isc_info_sql_stmt_exec_procedure && d->out->sqld > 0) {
    client().isc_dsql_execute2(st, tr.handle(), &d->stmt, 1, in, d->out.get());
    check(st, "");
    d->singletonRow = true;
    return;
  }
  client().isc_dsql_execute(st, tr.handle(), &d->stmt, 1, in);
  check(st, "");
  // Only select statements leave a cursor to fetch from; after any other statement, fetch returns
  // false.
  d->cursorOpen = d->isQuery();
}

bool FbStatement::fetch() {
  // The procedure's row is returned once; the following fetch finds no cursor and returns false.
  if (d->singletonRow) {
    d->singletonRow = false;
    d->rowValid = true;
    return true;
  }
  d->rowValid = false;
  if (!d->cursorOpen) return false;
  ISC_STATUS_ARRAY st;
  const ISC_STATUS rc = client().isc_dsql_fetch(st, &d->stmt, 1, d->out.get());
  // A return of 100 is treated as the end of the rows: the cursor is closed and false returned.
  if (rc == 100) {
    d->closeCursor();
    return false;
  }
  if (failed(st)) {
    // The cursor is of no further use; closing it keeps the statement reusable.
    ISC_STATUS_ARRAY copy;
    std::memcpy(copy, st, sizeof copy);
    d->closeCursor();
    raise(copy, "");
  }
  d->rowValid = true;
  return true;
}

void FbStatement::closeCursor() { d->closeCursor(); }

bool FbStatement::isQuery() const { return d->isQuery(); }

// The records reply is the item byte, a two-byte total length, and then sub-items each made of a
// tag, a two-byte length and a value. Insert, update and delete counts are summed, so a statement
// that updated 3 rows and inserted 2 gives 5; select counts are ignored. The walk stops at the end
// marker or when a length would run past the buffer.
std::int64_t FbStatement::affectedRows() {
  const char items[] = {isc_info_sql_records};
  char res[64];
  ISC_STATUS_ARRAY st;
  client().isc_dsql_sql_info(st, &d->stmt, sizeof items, items, sizeof res, res);
  check(st, "Cannot read the statement's counts");
  if (res[0] != isc_info_sql_records) return 0;
  std::int64_t total = 0;
  const char* p = res + 3;
  const char* end = res + sizeof res;
  while (p < end && *p != isc_info_end) {
    const char item = *p++;
    if (p + 2 > end) break;
    const short len = static_cast<short>(client().isc_vax_integer(p, 2));
    p += 2;
    if (len < 0 || p + len > end) break;
    const auto v = client().isc_vax_integer(p, len);
    if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
        item == isc_info_req_delete_count)
      total += v;
    p += len;
  }
  return total;
}

int FbStatement::columnCount() const { return d->out->sqld; }

// Returns the column's alias, which the server sets to the column name when no alias was given. A
// negative length is read as empty.
std::string FbStatement::columnName(int i) const {
  const XSQLVAR& v = d->outVar(i);
  return std::string(v.aliasname,
                     static_cast<std::size_t>(std::max<ISC_SHORT>(v.aliasname_length, 0)));
}

// Compares names without regard to case and returns the first match, or -1 when no column has that
// name.
int FbStatement::columnIndex(std::string_view name) const {
  for (int i = 0; i < d->out->sqld; ++i) {
    const XSQLVAR& v = d->out->sqlvar[i];
    const std::size_t n = static_cast<std::size_t>(std::max<ISC_SHORT>(v.aliasname_length, 0));
    if (n == name.size() && strncasecmp(v.aliasname, name.data(), n) == 0) return i;
  }
  return -1;
}

namespace {

template <typename T>
T load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// For the integer family, and booleans as 0 or 1, stores the unscaled stored value in raw and
// returns 1. Any other type returns 0 and leaves raw untouched, so callers treat the result as a
// flag.
std::int64_t scaledInt(const XSQLVAR& v, std::int64_t& raw) {
  switch (v.sqltype & ~1) {
    case SQL_SHORT:
      raw = load<ISC_SHORT>(v.sqldata);
      break;
    case SQL_LONG:
      raw = load<ISC_LONG>(v.sqldata);
      break;
    case SQL_INT64:
      raw = load<ISC_INT64>(v.sqldata);
      break;
    case SQL_BOOLEAN:
      raw = static_cast<unsigned char>(v.sqldata[0]) != 0;
      break;
    default:
      return 0;
  }
  return 1;
}

std::string textOf(const XSQLVAR& v) {
  switch (v.sqltype & ~1) {
    case SQL_TEXT:
      // CHAR values come back at their full declared length, trailing pad spaces included.
      return std::string(v.sqldata, static_cast<std::size_t>(v.sqllen));
    case SQL_VARYING: {
      // The stored length is capped at the declared size, so a bad prefix cannot read past the
      // buffer.
      const auto n = load<unsigned short>(v.sqldata);
      return std::string(v.sqldata + 2,
                         std::min<std::size_t>(n, static_cast<std::size_t>(v.sqllen)));
    }
    default:
      return {};
  }
}

bool isTextType(const XSQLVAR& v) {
  const int t = v.sqltype & ~1;
  return t == SQL_TEXT || t == SQL_VARYING;
}

// Formats as "2000-03-01 01:02:03.0004". The fraction appears only when non-zero, and the space
// only when both parts are shown.
std::string timestampText(FbTimestamp ts, bool withDate, bool withTime) {
  int y, mo, d, h, mi, s, f;
  ts.toCivil(y, mo, d, h, mi, s, f);
  char buf[64];
  std::string out;
  if (withDate) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
    out = buf;
  }
  if (withTime) {
    std::snprintf(buf, sizeof buf, "%s%02d:%02d:%02d", withDate ? " " : "", h, mi, s);
    out += buf;
    if (f != 0) {
      std::snprintf(buf, sizeof buf, ".%04d", f);
      out += buf;
    }
  }
  return out;
}

}  // namespace

bool FbStatement::isNull(int i) const {
  const XSQLVAR& v = d->outVar(i);
  // With no current row every column reads as null. The indicator is consulted only for columns
  // described as nullable.
  return !d->rowValid || ((v.sqltype & 1) && *v.sqlind < 0);
}

std::int64_t FbStatement::getInt(int i) const {
  if (isNull(i)) return 0;
  const XSQLVAR& v = d->outVar(i);
  std::int64_t raw = 0;
  if (scaledInt(v, raw)) {
    // A negative scale divides, truncating toward zero, so NUMERIC 123.45 (stored as 12345 with
    // scale -2) reads as 123; a positive scale multiplies.
    for (int s = v.sqlscale; s < 0; ++s) raw /= 10;
    for (int s = v.sqlscale; s > 0; --s) raw *= 10;
    return raw;
  }
  if (isTextType(v)) {
    std::string t = textOf(v);
    const auto b = t.find_first_not_of(' ');
    const auto e = t.find_last_not_of(' ');
    if (b == std::string::npos) return 0;
    std::int64_t r = 0;
    // Text is trimmed of spaces and must parse as an integer in full, so " 42 " gives 42 while
    // "4x" throws.
    const auto res = std::from_chars(t.data() + b, t.data() + e + 1, r);
    if (res.ec != std::errc() || res.ptr != t.data() + e + 1)
      raiseText("Column " + columnName(i) + " is not an integer: " + t);
    return r;
  }
  const double x = getDouble(i);
  // The bound keeps the value inside the int64 range before llround, so floats and other types
  // either round to an integer or throw.
  if (!std::isfinite(x) || std::fabs(x) > 9.2e18)
    raiseText("Column " + columnName(i) + " does not fit an integer");
  return std::llround(x);
}

double FbStatement::getDouble(int i) const {
  if (isNull(i)) return 0;
  const XSQLVAR& v = d->outVar(i);
  std::int64_t raw = 0;
  // Scaled integers are divided out as doubles, so 12345 with scale -2 gives 123.45.
  if (scaledInt(v, raw)) return static_cast<double>(raw) * std::pow(10.0, v.sqlscale);
  switch (v.sqltype & ~1) {
    case SQL_FLOAT:
      return load<float>(v.sqldata);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return load<double>(v.sqldata);
    default:
      break;
  }
  if (isTextType(v)) {
    std::string t = textOf(v);
    const auto b = t.find_first_not_of(' ');
    const auto e = t.find_last_not_of(' ');
    if (b == std::string::npos) return 0;
    double r = 0;
    const auto res = std::from_chars(t.data() + b, t.data() + e + 1, r);
    if (res.ec != std::errc() || res.ptr != t.data() + e + 1)
      raiseText("Column " + columnName(i) + " is not a number: " + t);
    return r;
  }
  raiseText("Column " + columnName(i) + " is not a number");
}

std::string FbStatement::getString(int i) const {
  if (isNull(i)) return {};
  const XSQLVAR& v = d->outVar(i);
  if (isTextType(v)) return textOf(v);
  std::int64_t raw = 0;
  // Booleans are handled before scaledInt, which would otherwise format them as "1" and "0".
  if ((v.sqltype & ~1) == SQL_BOOLEAN) return v.sqldata[0] ? "true" : "false";
  if (scaledInt(v, raw)) return formatScaled(raw, v.sqlscale);
  switch (v.sqltype & ~1) {
    case SQL_FLOAT:
      return formatDouble(load<float>(v.sqldata));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return formatDouble(load<double>(v.sqldata));
    case SQL_TIMESTAMP:
      return timestampText(getTimestamp(i), true, true);
    case SQL_TYPE_DATE:
      return timestampText(getTimestamp(i), true, false);
    case SQL_TYPE_TIME:
      return timestampText(getTimestamp(i), false, true);
    case SQL_BLOB: {
      // getBlob is not const because it reads from the server through the statement's transaction.
      const auto bytes = const_cast<FbStatement*>(this)->getBlob(i);
      return std::string(bytes.begin(), bytes.end());
    }
    default:
      raiseText("Column " + columnName(i) + " cannot be read as text");
  }
}

FbTimestamp FbStatement::getTimestamp(int i) const {
  if (isNull(i)) return {};
  const XSQLVAR& v = d->outVar(i);
  FbTimestamp t;
  switch (v.sqltype & ~1) {
    case SQL_TIMESTAMP: {
      const auto ts = load<ISC_TIMESTAMP>(v.sqldata);
      t.date = ts.timestamp_date;
      t.time = ts.timestamp_time;
      return t;
    }
    case SQL_TYPE_DATE:
      // A DATE fills only the date part and a TIME only the time part of the returned value.
      t.date = load<ISC_DATE>(v.sqldata);
      return t;
    case SQL_TYPE_TIME:
      t.time = load<ISC_TIME>(v.sqldata);
      return t;
    default:
      raiseText("Column " + columnName(i) + " is not a date or time");
  }
}

std::vector<unsigned char> FbStatement::getBlob(int i) {
  if (isNull(i)) return {};
  const XSQLVAR& v = d->outVar(i);
  // Text columns are handed back as raw bytes, so getBlob works on CHAR and VARCHAR too.
  if (isTextType(v)) {
    const std::string t = textOf(v);
    return std::vector<unsigned char>(t.begin(), t.end());
  }
  if ((v.sqltype & ~1) != SQL_BLOB) raiseText("Column " + columnName(i) + " is not a blob");
  ISC_QUAD id = load<ISC_QUAD>(v.sqldata);
  BlobHandle blob;
  ISC_STATUS_ARRAY st;
  // The blob is read in the transaction that last executed the statement, which must still be
  // running.
  client().isc_open_blob2(st, d->db.handle(), d->tr->handle(), &blob.h, &id, 0, nullptr);
  check(st, "Cannot open a blob");
  std::vector<unsigned char> out;
  std::vector<char> buf(kBlobSegment);
  for (;;) {
    unsigned short got = 0;
    const ISC_STATUS rc =
        client().isc_get_segment(st, &blob.h, &got, static_cast<unsigned short>(buf.size()), buf.data());
    if (rc == isc_segstr_eof) break;
    // isc_segment means the buffer held only part of a segment; its bytes are kept and reading
    // continues.
    if (rc != 0 && rc != isc_segment) raise(st, "Cannot read a blob");
    out.insert(out.end(), buf.data(), buf.data() + got);
  }
  client().isc_close_blob(st, &blob.h);
  blob.h = 0;
  return out;
}

// Tries the given names afresh, without the cached load, and returns the collected reasons or an
// empty string on success. A library that loads is not closed again.
std::string fbClientLoadError(std::initializer_list<const char*> names) {
  FbClient api;
  std::string why;
  return loadClient(names, api, why) ? std::string() : why;
}

}  // namespace vdn

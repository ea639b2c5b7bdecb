// Output reporters: hold the latest value of every requested variable, fold them into the
// columns at each update, decide from the simulated time when a reporting interval has ended,
// and write one record per interval into the outputs database.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/typeval.h"
#include "framework/timevalue.h"
#include "outproducer.h"
#include "outvalues.h"

namespace vdn {

// Units of the reporting interval: the simulation's time units.
std::string_view intervalUnitName(TTimeUnit unit);
// The init value intervalunit: lower-cased and trimmed, then one of the six names. False for
// any other text; unit is then left as it was.
bool parseIntervalUnit(std::string_view text, TTimeUnit& unit);
std::string unknownIntervalUnitMessage(std::string_view text);

// Times of the reporters are Julian dates (days from noon, 1 January 4713 BC); 0 means unset.
// Moves a time on by whole units; months are calendar months, the day clipped to the month.
double advanceJulian(double jd, int amount, TTimeUnit unit);
// The date-time value of the run-time library (days since 30 December 1899) of a Julian date,
// for the calendar date the time server gives that day: before 15 October 1582 its dates are
// those of the Julian calendar, and the row shows the same date the clock does.
double julianToCalendarDateTime(double jd);
// a <= b, with the simulation times' tolerance of a millisecond.
bool julianLessOrEqual(double a, double b);

// Folds a scalar value into its column. The numbers of a scalar that holds its value are read in
// place, as asInteger, asSingle and asDouble read them; everything else goes to foldValueRead.
void foldValue(TOutputScalar& col, const TTypedValue& v);
// The same through the value's readers, for a value of any type (a non-scalar raises
// "Cannot create non-scalar output columns: " + its name).
void foldValueRead(TOutputScalar& col, const TTypedValue& v);

// a == b, byte for byte, compared a word at a time: field names are short, and every output
// of a record's field checks its name every row.
inline bool sameBytes(const std::string& a, const std::string& b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  // Two loads from each end cover the text; they overlap where it is shorter than two words.
  if (n >= 8) {
    std::uint64_t x0, y0, x1, y1;
    for (std::size_t i = 0; i + 16 <= n; i += 8) {
      std::memcpy(&x0, p + i, 8);
      std::memcpy(&y0, q + i, 8);
      if (x0 != y0) return false;
    }
    std::memcpy(&x0, p + (n >= 16 ? n - 16 : 0), 8);
    std::memcpy(&y0, q + (n >= 16 ? n - 16 : 0), 8);
    std::memcpy(&x1, p + n - 8, 8);
    std::memcpy(&y1, q + n - 8, 8);
    return x0 == y0 && x1 == y1;
  }
  if (n >= 4) {
    std::uint32_t x0, y0, x1, y1;
    std::memcpy(&x0, p, 4);
    std::memcpy(&y0, q, 4);
    std::memcpy(&x1, p + n - 4, 4);
    std::memcpy(&y1, q + n - 4, 4);
    return x0 == y0 && x1 == y1;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

class TGenericReporter {
 public:
  TGenericReporter();
  virtual ~TGenericReporter();
  TGenericReporter(const TGenericReporter&) = delete;
  TGenericReporter& operator=(const TGenericReporter&) = delete;

  // A requested output; raises for a reference that does not parse.
  void addVariable(std::string_view reference, std::string_view alias, int decPl,
                   AggregType aggreg);
  // The output of a 0-based index, or nullptr.
  TMainOutputSpecifier* getVariable(int index) const;
  int outputCount() const { return static_cast<int>(FOutputs.size()); }
  // One entry per distinct head name (compared case-insensitively), with the value stored
  // for it (nullptr until stored).
  std::vector<std::pair<std::string, const TTypedValue*>> getRequestNames() const;

  // The pass over every output after an update: picks out each referenced part and folds
  // its scalars into their columns. Raises "AggregateValues() - Output value not found: ".
  void AggregateValues();

  virtual int registerSpecifiedAttribute(const std::string& name, const TTypedValue& value,
                                         int parentID, int index, TMainOutputSpecifier* specifier);
  // The interval clock at an update of time t (a Julian date).
  virtual void writeVariables(double t);
  virtual void beginWriting();
  virtual void endWriting();
  virtual void writeValues() {}

  std::int32_t FReportInterval = 1;
  TTimeUnit FIntervalUnit = tuDay;
  bool bFailIfMissing = true;

  // The columns; a staged row's values are not in them.
  const OutputColumns& columns() const { return FColumns; }

 protected:
  struct Request {
    std::string name;
  };
  // Called when the column of a scalar node is created, with the node's attribute ID.
  virtual void columnCreated(int /*attrId*/) {}
  // Folds the scalars of v into the node's columns, making nodes and columns as needed; each
  // folded scalar and its column are appended to leaves.
  void aggregateTree(const TTypedValue& v, TValTree& node,
                     std::vector<TMainOutputSpecifier::Leaf>& leaves);

  // The leaves of one output as the last full pass folded them, in the outputs' order. The
  // first step of an output holds its value and shape count then: while they stay, the
  // output's steps fold as that pass did, and at the first that differs the full pass takes
  // over from that output on.
  struct PlanStep {
    const TTypedValue* value;  // null: a further leaf of the same output
    std::uint64_t shape;
    std::uint32_t request;
    std::uint32_t output;
    TMainOutputSpecifier::Leaf leaf;  // no column: an output of no leaves
  };
  // The full pass from output `from` on: each output folds its leaves or finds them anew.
  [[gnu::noinline]] void aggregateFrom(std::size_t from);
  // AggregateValues by the general steps of the plan, or by the full pass.
  [[gnu::noinline]] void aggregatePlan();

  std::vector<std::unique_ptr<TMainOutputSpecifier>> FOutputs;
  std::vector<Request> FRequests;
  // The value of each request (not owned), apart from the names: every update stores them all.
  std::vector<const TTypedValue*> FValues;
  const TTypedValue** FValueSlots = nullptr;  // FValues.data()
  std::uint32_t FValueCount = 0;              // FValues.size()
  // The steps of the last full pass in which every output kept its leaves; plain when each
  // output has one leaf, of doubles or of 32-bit integers.
  std::vector<PlanStep> FPlan;
  // Cleared when a request is given another value object: while kept, every step's value is its
  // request's, and the plain passes need not look.
  bool FPlanKept = false;
  bool FPlanPlain = false;
  bool FPlanDoubles = false;  // plain, and every leaf of doubles
  // Staged rows: while the plan is plain, its leaves are all the columns in their order, and
  // stageRows() agrees, the first update of an interval keeps each leaf's value in FStage
  // instead of folding it, the columns staying empty. The row is written from there, or the
  // values go into the columns at the interval's next update (settleStaged). Every column then
  // ends as it would have.
  // Asked once a plan is made: whether its rows may be staged.
  virtual bool stageRows() { return false; }
  // A step of the plan as the staging reads it, one per step of a plain plan: what it checks,
  // where the number is (its kind is the plan step's leaf's), and the number it kept.
  struct StageStep {
    const TTypedValue* value;
    std::uint64_t shape;
    const std::uint8_t* data;
    double staged;
  };
  // Folds the values of the first `count` steps of the plan from FStage into their columns.
  void settleStaged(std::size_t count);
  // Stages the values of the steps from s on, up to the first whose value changed; returns it,
  // or end.
  template <bool allDoubles>
  StageStep* stageSteps(StageStep* s, StageStep* end);
  // AggregateValues of an update whose values are staged.
  template <bool allDoubles>
  void stageRow();
  // stageRow of a plan with 32-bit integers, out of the way of the doubles' loop.
  [[gnu::noinline]] void stageMixedRow();
  // The staging stopped at a step whose value changed: the steps before it are folded, and the
  // full pass takes over from its output.
  [[gnu::noinline]] void stagingStopped(const StageStep* at);
  // A request's value object changes: the plan was of the old one.
  [[gnu::noinline]] void valueObjectChanged(std::size_t index, const TTypedValue* value);
  // AggregateValues of an update whose values are not staged.
  [[gnu::noinline]] void foldValues();
  bool FStageRows = false;    // the plan's rows may be staged
  bool FStagedRow = false;    // FStage holds the values of the interval's only update
  bool FColumnsEmpty = true;  // set only while no column holds a value
  std::vector<StageStep> FStage;
  // Where each staged value also goes as the float a column of that one value gives: the
  // entries of a value block, 6 bytes apart (set by stageRows, which owns the bytes).
  unsigned char* FStagedFloats = nullptr;
  OutputColumns FColumns;
  bool FWriting = false;
  bool FFirstTime = true;
  double FCurrOutputTime = 0;
  double FNextOutputTime = 0;
};

// The reporter of the output component: writes into an outputs database through a producer.
class TDBReporter : public TGenericReporter {
 public:
  TDBReporter();
  ~TDBReporter() override;

  // The value object of request entry index becomes the given value itself (not copied); it
  // must live as long as the reporter. Inline: every driver's value comes through here each row,
  // mostly the object it stored last time.
  void storeVariable(int index, const TTypedValue* value) {
    if (!storeRequestValue(static_cast<std::uint32_t>(index), value)) [[unlikely]]
      invalidVariable(index, value);
  }
  // storeVariable of an index that may be no request's: false, nothing stored, for any other.
  bool storeRequestValue(std::size_t index, const TTypedValue* value) {
    if (index >= FValueCount) [[unlikely]]
      return false;
    if (FValueSlots[index] != value) [[unlikely]]
      valueObjectChanged(index, value);
    return true;
  }

  int registerSpecifiedAttribute(const std::string& name, const TTypedValue& value, int parentID,
                                 int index, TMainOutputSpecifier* specifier) override;
  // Opens or creates the database. Raises "Cannot open output file: " + name + ": " + cause.
  void beginWriting() override;
  // Writes the last interval and the run's dates and closes the database. A failure of those
  // last writes is raised with the database's message, not swallowed.
  void endWriting() override;
  void writeValues() override;

  // False once a database write failed; lastError() then gives the database's message.
  bool ready() const { return !FProducer || FProducer->ready(); }
  std::string lastError() const { return FProducer ? FProducer->lastError() : FLastError; }
  bool writing() const { return FWriting; }

  // The init values of the output component.
  std::string FDBKind = "MS Access";
  std::string FDBName;
  std::string FSimulName;
  bool FTactical = false;
  std::string FHostname = "localhost";
  std::string FUser = "SYSDBA";
  std::string FPassword = defaultDatabasePassword();  // used when the init values give none
  std::string FSimulFileName;
  std::string FRunDescr;
  std::int32_t FRunID = 1;
  double FStartTime = 0;  // Julian date of the start of the run, set before beginWriting
  double FEndTime = 0;    // time of the last record written

 protected:
  void columnCreated(int attrId) override { FColumn2AttrID.push_back(attrId); }
  // Staged rows go to a module that takes value blocks, their layout made here.
  bool stageRows() override;

 private:
  [[noreturn]] static void invalidVariable(int index, const TTypedValue* value);

  // The data block of a staged row, as the staging wrote it.
  struct StagedBlock final : TValueBlockSource {
    explicit StagedBlock(const std::vector<unsigned char>& b) : bytes(b) {}
    void writeBlock(std::vector<unsigned char>& block) const override;
    const std::vector<unsigned char>& bytes;
  };

  std::unique_ptr<TDBProducer> FProducer;
  std::vector<int> FColumn2AttrID;
  // The block of a staged row: the count, each column's ID with the float of its staged value
  // (FStagedFloats), no text.
  std::vector<unsigned char> FRowBlock;
  bool FLayoutReady = false;  // FRowBlock holds the IDs of this producer's attributes
  std::string FLastError;
};

}  // namespace vdn

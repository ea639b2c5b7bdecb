/*
 * Copies an outputs database into an HDF5 file through the runtime-loaded table writer. convertDB
 * checks the library and, for a local database, its path, then opens a TDBProvider. defineColumns
 * derives the columns, sizes and byte offsets from its attributes. writeTables then makes a group
 * and one table per run, appending each run's rows as one block of fixed-size records, so it needs
 * defineColumns to have run on the same reader.
 */
#include "reports/hdfbuilder.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "core/dxlcomp.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "reports/cwquery.h"
#include "reports/outputsdb.h"
#include "reports/provdb.h"

namespace vdn {

namespace {

constexpr int kTypeInt = 0;
constexpr int kTypeReal = 1;
constexpr int kTypeText = 2;

// Codes 1 to 3 become 4-byte integer columns, 5 and 6 8-byte reals, and 7 and 9 to 11 fixed-size
// text; any other code gives -1 and the attribute is left out.
int columnType(int baseType) {
  switch (baseType) {
    case 1:
    case 2:
    case 3:
      return kTypeInt;
    case 5:
    case 6:
      return kTypeReal;
    case 7:
    case 9:
    case 10:
    case 11:
      return kTypeText;
    default:
      return -1;  // 8-byte integers, Booleans, defined types, records and arrays
  }
}

// HDF5 reads '/' in an object name as a path separator, so "a/b" is written as "a_b".
std::string safeName(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c == '/') c = '_';
  return out;
}

// The outputs database a conversion reads, by its kind; false (with the reason shown) when it
// is not there or the kind is unknown.
bool localDatabaseExists(const std::string& dbName, const std::string& kind) {
  // The kind is matched in any case; the error_code overloads turn a missing or unreadable path
  // into false instead of an exception.
  const std::string k = asciiLowerCase(kind);
  std::error_code ec;
  std::string message = "Output db " + dbName + " not found";
  bool there = false;
  if (k == "ms access" || k == "interbase")
    there = !dbName.empty() && std::filesystem::is_regular_file(dbName, ec);
  else if (k == "paradox")
    there = !dbName.empty() && std::filesystem::is_directory(dbName, ec);
  else
    message = "Invalid Output Database type: " + kind;
  if (!there) showMessage(message, TMessageKind::Warning);
  return there;
}

}  // namespace

std::string hdfDateText(double dateTime) {
  std::string s = queryDateText(dateTime);
  // A 19-character text whose time part, from offset 11, is "00:00:00" keeps only its first 10
  // characters.
  if (s.size() == 19 && s.compare(11, 8, "00:00:00") == 0) s.resize(10);
  return s;
}

std::string cutUtf8(const std::string& text, std::size_t size) {
  if (text.size() <= size) return text;
  // Example: with size 64, if byte 64 continues a two-byte character that starts at 63, n steps
  // back to 63 and that character is dropped whole.
  std::size_t n = size;
  // Step back over continuation bytes so the cut falls before a character's first byte.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// A null sink is replaced by the silent default, so ProgressForm is never null in later calls.
THDFBuilder::THDFBuilder(std::unique_ptr<TProgressSink> progress)
    : ProgressForm(progress ? std::move(progress) : std::make_unique<TProgressSink>()) {}

THDFBuilder::THDFBuilder(const std::string& libraryFolder, std::unique_ptr<TProgressSink> progress)
    : FInterface(libraryFolder),
      ProgressForm(progress ? std::move(progress) : std::make_unique<TProgressSink>()) {}

THDFBuilder::~THDFBuilder() = default;

void THDFBuilder::defineColumns(TDBProvider& reader) {
  FFieldIndexes = {DATE_FIELD_INDEX};
  FFieldTypes = {kTypeText};
  FFieldSizes = {kTextSize};
  FsFieldNames = {"Date"};
  // Every variable present, in attr_id order: a gap in the ids drops nothing.
  for (const TOutVarRec& r : reader.attributes()) {
    const int type = columnType(r.typeCode);
    if (type < 0) continue;
    FFieldIndexes.push_back(r.attrID);
    FFieldTypes.push_back(type);
    FFieldSizes.push_back(type == kTypeInt ? 4 : type == kTypeReal ? 8 : kTextSize);
    FsFieldNames.push_back(r.attrName);
  }
  nFields = static_cast<int>(FFieldIndexes.size());
  FFieldOffsets.clear();
  FRecordSize = 0;
  // Offsets are running sums: Date (64 bytes), an integer (4) and a real (8) sit at 0, 64 and 68
  // in a 76-byte record.
  for (int s : FFieldSizes) {
    FFieldOffsets.push_back(FRecordSize);
    FRecordSize += static_cast<std::size_t>(s);
  }
  // The pointers are taken only after FsFieldNames is complete, since growing that vector could
  // move the strings they point into.
  FFieldNames.clear();
  for (const std::string& n : FsFieldNames) FFieldNames.push_back(n.c_str());
}

bool THDFBuilder::convertDB(const TDBOutLocation& db, const std::string& hdfFileName) {
  std::string why;
  if (!FInterface.libraryLoaded(why)) return false;
  // A missing database has been reported already: nothing is written, and the caller adds no
  // failure message of its own.
  if (!isRemoteHost(db.FHostname) && !localDatabaseExists(db.FDBName, db.FKind)) return true;
  ProgressForm->setPosition(0);
  ProgressForm->setMessage("Converting...");
  ProgressForm->show();
  bool result = false;
  try {
    TDBProvider reader(db.FDBName, db.FKind, db.FHostname, db.FUser, db.FPassword);
    defineColumns(reader);
    ProgressForm->setPosition(20);
    result = writeTables(reader, hdfFileName);
  } catch (...) {
    ProgressForm->hide();
    throw;
  }
  ProgressForm->hide();
  return result;
}

bool THDFBuilder::writeTables(TDBProvider& reader, const std::string& hdfFileName) {
  THDFInterface& h = FInterface;
  if (h.FFileInstance == 0) h.FFileInstance = h.H5CreateInst();
  const TH5Instance inst = h.FFileInstance;
  if (inst == 0 || h.H5CreateFile(inst, hdfFileName.c_str()) < 0) return false;
  std::string group = safeName(reader.SimulationName());
  if (group.empty()) group = "Simulation";
  h.H5CreateGroup(inst, group.c_str());

  const std::vector<TRunRec> runs = reader.getSimulationRuns();
  const double nRuns = static_cast<double>(runs.size());
  std::set<std::string> used;
  int tables = 0;
  std::vector<char> block;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const TRunRec& run = runs[i];
    std::string name = safeName(run.run_descr);
    // Two runs described "Base" with ids 3 and 4 become tables "Base" and "Base_4"; an empty
    // description with id 3 gives "_3".
    if (name.empty() || used.count(name)) name += "_" + std::to_string(run.run_id);
    if (h.H5CreateTable(inst, name.c_str(), nFields, FFieldTypes.data(), FFieldSizes.data(),
                        FFieldNames.data()) < 0) {
      ProgressForm->hide();
      showMessage("Cannot create data table " + run.run_descr, TMessageKind::Warning);
      // A table that cannot be made is warned about and skipped, and it does not count toward the
      // result.
      continue;
    }
    used.insert(name);
    ++tables;
    reader.setRunID(run.run_id);
    TStringObject& data = reader.StrData();
    const int rows = std::max(reader.readSource(data, FFieldIndexes), 0);
    const double di = static_cast<double>(i);
    // Each run gets an equal share of 20 to 100: with 4 runs, run 1 reports 45 here, 50 before
    // appending and 60 when done.
    ProgressForm->setPosition(static_cast<int>(std::lround((di + 0.25) * 80 / nRuns + 20)));

    // Zero-filled, so text shorter than its cell ends in zero bytes and columns the data lacks
    // stay zero.
    block.assign(static_cast<std::size_t>(rows) * FRecordSize, 0);
    for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r) {
      char* rec = block.data() + r * FRecordSize;
      for (std::size_t c = 0; c < FFieldIndexes.size() && c < data.x(); ++c) {
        char* cell = rec + FFieldOffsets[c];
        if (FFieldIndexes[c] == DATE_FIELD_INDEX) {
          const std::string t = hdfDateText(data.asDouble(c, r));
          std::memcpy(cell, t.data(), std::min<std::size_t>(t.size(), kTextSize));
        } else if (FFieldTypes[c] == kTypeInt) {
          const double v = data.asDouble(c, r);
          // -1 stands for a missing, non-finite or out-of-range value; others are truncated toward
          // zero, so -2.7 is stored as -2.
          std::int32_t n = -1;
          if (!data.isMissing(c, r) && !isMissingValue(v) && std::isfinite(v) &&
              std::fabs(v) < 2147483648.0)
            n = static_cast<std::int32_t>(std::trunc(v));
          std::memcpy(cell, &n, 4);  // little-endian, as the host
        } else if (FFieldTypes[c] == kTypeReal) {
          const double v = data.isMissing(c, r) ? MISSING_VALUE : data.asDouble(c, r);
          std::memcpy(cell, &v, 8);
        } else {
          const std::string t = cutUtf8(data.asString(c, r), kTextSize);
          std::memcpy(cell, t.data(), t.size());
        }
      }
    }
    ProgressForm->setPosition(static_cast<int>(std::lround((di + 0.5) * 80 / nRuns + 20)));
    h.H5AppendRecords(inst, name.c_str(), rows, block.data());
    if (ProgressForm->showing())
      ProgressForm->setPosition(static_cast<int>(std::lround((di * 80 + 80) / nRuns + 20)));
  }
  h.H5Close(inst);
  return tables > 0;
}

}  // namespace vdn

/*
 * Implements the C entry points declared in tlh5.h on top of the HDF5 high-level table API. A
 * handle is the address of a heap Instance holding one file, an optional current group, and a
 * cache of table layouts keyed by table name; tables are created and found in the group if one is
 * open, else at the file root. Calls go file, then group, then tables: opening or creating a file
 * closes the previous file and its group, and switching group empties the layout cache. Rows are
 * packed records, each field placed right after the one before.
 */
#include "tlh5.h"

#include <hdf5.h>
#include <hdf5_hl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kTypeInt = 0;
constexpr int kTypeReal = 1;
constexpr int kTypeText = 2;
constexpr int kMaxFields = 4096;
// Text columns may be 1 to 65536 bytes wide.
constexpr int kMaxTextSize = 1 << 16;
// Chunk size, in rows, passed to H5TBmake_table for every new table.
constexpr hsize_t kChunkRows = 1024;

// Field offsets and sizes in bytes within one packed record, plus the record's total size, as
// passed to the append and write calls.
struct Table {
  std::vector<size_t> offsets;
  std::vector<size_t> sizes;
  size_t recordSize = 0;
};

struct Instance {
  hid_t file = -1;
  hid_t group = -1;
  std::map<std::string, Table> tables;  // of the current group

  // Tables live in the current group when one is open, otherwise at the root of the file.
  hid_t location() const { return group >= 0 ? group : file; }
  void closeGroup() {
    if (group >= 0) H5Gclose(group);
    group = -1;
    // The cached layouts belong to the group being closed, so they are dropped with it.
    tables.clear();
  }
  void closeFile() {
    closeGroup();
    if (file >= 0) H5Fclose(file);
    file = -1;
  }
};

// The handle is the Instance pointer's value, so 0 yields nullptr and is refused by every entry
// point.
Instance* from(TLH5Instance inst) { return reinterpret_cast<Instance*>(inst); }

// The layout of an existing table as it is stored (packed), for appending to tables of a file
// opened again; the field info of the table API gives the padded native layout instead.
bool describe(hid_t loc, const char* name, Table& t) {
  const hid_t ds = H5Dopen2(loc, name, H5P_DEFAULT);
  if (ds < 0) return false;
  const hid_t type = H5Dget_type(ds);
  bool ok = type >= 0 && H5Tget_class(type) == H5T_COMPOUND;
  if (ok) {
    const int n = H5Tget_nmembers(type);
    ok = n > 0;
    for (int i = 0; ok && i < n; ++i) {
      const hid_t m = H5Tget_member_type(type, static_cast<unsigned>(i));
      ok = m >= 0;
      if (!ok) break;
      t.offsets.push_back(H5Tget_member_offset(type, static_cast<unsigned>(i)));
      t.sizes.push_back(H5Tget_size(m));
      H5Tclose(m);
    }
    // The size of the compound type is the stored record size, 28 for fields of 16, 4 and 8 bytes.
    t.recordSize = H5Tget_size(type);
  }
  if (type >= 0) H5Tclose(type);
  H5Dclose(ds);
  return ok;
}

// Returns the cached layout or reads one from the file and caches it, which is how tables of a
// reopened file become usable; a missing or non-compound dataset yields nullptr and the caller
// returns -1.
Table* tableOf(Instance* in, const char* name) {
  auto it = in->tables.find(name);
  if (it != in->tables.end()) return &it->second;
  Table t;
  if (!describe(in->location(), name, t)) return nullptr;
  return &in->tables.emplace(name, std::move(t)).first->second;
}

}  // namespace

TLH5Instance CreateH5Interface() {
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // errors come back as results, not prints
  // nothrow makes a failed allocation return handle 0 instead of throwing an exception out of a C
  // entry point.
  return reinterpret_cast<TLH5Instance>(new (std::nothrow) Instance);
}

void DestroyH5Interface(TLH5Instance inst) {
  // Owning the pointer deletes the Instance after its file is closed; a 0 handle makes both steps
  // do nothing.
  std::unique_ptr<Instance> in(from(inst));
  if (in) in->closeFile();
}

int H5CreateFile(TLH5Instance inst, const char* szFilename) {
  Instance* in = from(inst);
  if (!in || !szFilename || !*szFilename) return -1;
  in->closeFile();
  // H5F_ACC_TRUNC replaces any existing file of that name.
  in->file = H5Fcreate(szFilename, H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  return in->file >= 0 ? 0 : -1;
}

int H5OpenFile(TLH5Instance inst, const char* szFilename) {
  Instance* in = from(inst);
  if (!in || !szFilename || !*szFilename) return -1;
  in->closeFile();
  in->file = H5Fopen(szFilename, H5F_ACC_RDWR, H5P_DEFAULT);
  return in->file >= 0 ? 0 : -1;
}

int H5CreateGroup(TLH5Instance inst, const char* groupname) {
  Instance* in = from(inst);
  if (!in || in->file < 0 || !groupname || !*groupname) return -1;
  in->closeGroup();
  in->group = H5Gcreate2(in->file, groupname, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  return in->group >= 0 ? 0 : -1;
}

int H5OpenGroup(TLH5Instance inst, const char* groupname) {
  Instance* in = from(inst);
  if (!in || in->file < 0 || !groupname || !*groupname) return -1;
  in->closeGroup();
  in->group = H5Gopen2(in->file, groupname, H5P_DEFAULT);
  return in->group >= 0 ? 0 : -1;
}

int H5CreateTable(TLH5Instance inst, const char* tableName, int numFields, const int* fieldsArray,
                  const int* fieldSizes, const char* const* fieldNames) {
  Instance* in = from(inst);
  if (!in || in->file < 0 || !tableName || !*tableName || numFields <= 0 ||
      numFields > kMaxFields || !fieldsArray || !fieldSizes || !fieldNames)
    return -1;
  // An existing table gives -2, distinct from -1 for bad arguments, whether it is known from the
  // cache or only from a link in the file.
  if (in->tables.count(tableName) || H5Lexists(in->location(), tableName, H5P_DEFAULT) > 0)
    return -2;
  Table t;
  std::vector<hid_t> types;
  // String types copied from H5T_C_S1 are closed below on every path; the predefined integer and
  // real types are not closed.
  std::vector<hid_t> owned;
  std::vector<const char*> names;
  bool ok = true;
  for (int i = 0; i < numFields && ok; ++i) {
    if (!fieldNames[i] || !*fieldNames[i]) {
      ok = false;
      break;
    }
    names.push_back(fieldNames[i]);
    switch (fieldsArray[i]) {
      case kTypeInt:
        ok = fieldSizes[i] == 4;
        types.push_back(H5T_STD_I32LE);
        break;
      case kTypeReal:
        ok = fieldSizes[i] == 8;
        types.push_back(H5T_IEEE_F64LE);
        break;
      case kTypeText: {
        ok = fieldSizes[i] > 0 && fieldSizes[i] <= kMaxTextSize;
        if (!ok) break;
        const hid_t s = H5Tcopy(H5T_C_S1);
        H5Tset_size(s, static_cast<size_t>(fieldSizes[i]));
        H5Tset_strpad(s, H5T_STR_NULLPAD);
        owned.push_back(s);
        types.push_back(s);
        break;
      }
      default:
        ok = false;
    }
    if (!ok) break;
    // Offsets are the running total of earlier sizes: for 16, 4 and 8 they are 0, 16 and 20, and
    // recordSize ends at 28.
    t.offsets.push_back(t.recordSize);
    t.sizes.push_back(static_cast<size_t>(fieldSizes[i]));
    t.recordSize += static_cast<size_t>(fieldSizes[i]);
  }
  herr_t rc = -1;
  // The table is made with zero rows and without fill data, compression or initial data; the table
  // name doubles as its title.
  if (ok)
    rc = H5TBmake_table(tableName, in->location(), tableName, static_cast<hsize_t>(numFields), 0,
                        t.recordSize, names.data(), t.offsets.data(), types.data(), kChunkRows,
                        nullptr, 0, nullptr);
  for (hid_t s : owned) H5Tclose(s);
  if (rc < 0) return -1;
  // The layout is cached only once HDF5 has made the table.
  in->tables[tableName] = std::move(t);
  return 0;
}

int H5AppendRecords(TLH5Instance inst, const char* tableName, int numRecords, const void* data) {
  Instance* in = from(inst);
  if (!in || in->file < 0 || !tableName || numRecords < 0 || (numRecords > 0 && !data)) return -1;
  Table* t = tableOf(in, tableName);
  if (!t) return -1;
  // A zero count still checks that the table exists, then returns 0 without touching the file.
  if (numRecords == 0) return 0;
  return H5TBappend_records(in->location(), tableName, static_cast<hsize_t>(numRecords),
                            t->recordSize, t->offsets.data(), t->sizes.data(), data) < 0
             ? -1
             : numRecords;
}

int H5WriteRecords(TLH5Instance inst, const char* tableName, int start, int numRecords,
                   const void* data) {
  Instance* in = from(inst);
  if (!in || in->file < 0 || !tableName || start < 0 || numRecords < 0 || (numRecords > 0 && !data))
    return -1;
  Table* t = tableOf(in, tableName);
  if (!t) return -1;
  if (numRecords == 0) return 0;
  hsize_t nFields = 0, nRecords = 0;
  if (H5TBget_table_info(in->location(), tableName, &nFields, &nRecords) < 0) return -1;
  // Rows past the end are appended; H5TBwrite_records only overwrites.
  const hsize_t s = static_cast<hsize_t>(start), n = static_cast<hsize_t>(numRecords);
  // A start equal to the row count is allowed and appends; a start beyond it is refused.
  if (s > nRecords) return -1;
  // For 3 rows, start 2 and 2 records, over is 1: one row is overwritten and one is appended from
  // data plus one recordSize.
  const hsize_t over = std::min(n, nRecords - s);
  if (over > 0 && H5TBwrite_records(in->location(), tableName, s, over, t->recordSize,
                                    t->offsets.data(), t->sizes.data(), data) < 0)
    return -1;
  if (over < n && H5TBappend_records(in->location(), tableName, n - over, t->recordSize,
                                     t->offsets.data(), t->sizes.data(),
                                     static_cast<const char*>(data) + over * t->recordSize) < 0)
    return -1;
  // On success the result is the number of records asked for, whether overwritten or appended.
  return numRecords;
}

void H5CloseFile(TLH5Instance inst) {
  if (Instance* in = from(inst)) in->closeFile();
}

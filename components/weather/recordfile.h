// A small keyed record store: a data file "F.set" of variable-length records appended one
// after another and a text index "F.dx" mapping each record's key to its byte offset.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "bytestream.h"

namespace vdn {

class ERecordFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TOODB;

// A member of a record: fixed bytes ("C" characters, "N" numbers) or a stream ("V": a 32-bit
// byte count and the bytes).
struct TMemberDescr {
  void* address = nullptr;
  int32_t size = 0;
  char kind = 'N';
  bool isKey = false;
};

class TOODB {
 public:
  // Opens an existing store (read-only when the data file cannot be locked for writing).
  static TOODB DBOpen(const std::string& FileName);
  // Creates (or empties) a store.
  static TOODB DBCreate(const std::string& FileName);
  ~TOODB();
  TOODB(TOODB&& o) noexcept;
  TOODB& operator=(TOODB&&) = delete;
  TOODB(const TOODB&) = delete;

  const std::string& DBDatabaseName() const { return FDBName; }
  const std::string& DBIndexName() const { return FDBIdxFilename; }
  bool IsReadOnly() const { return FIsReadOnly; }
  const std::vector<std::string>& IndexLines() const { return FDBIndex; }

  bool CanOpenIndex();
  int32_t DBLookup(const std::string& Key, int32_t& WhichKey);
  int32_t DBLookupAtIdx(int32_t iWhichKey);
  int32_t DBGetFirst();
  int32_t DBGetNext();
  int32_t DBGetPrev();
  int32_t DBUpdIdx(const std::string& Key);
  void WriteIndex();
  void DBMarkDeleted(int32_t WhichKey);
  int DBPctWaste() const;
  void DBReorganize();
  void DBRebuildIndex(const std::vector<TMemberDescr>& members);

  // The data file, for the record objects.
  int64_t size() const;
  int64_t position() const { return FPos; }
  void seek(int64_t pos) { FPos = pos; }
  void seekEnd() { FPos = size(); }
  void read(void* data, size_t n);
  void write(const void* data, size_t n);
  void flushIndexIfNeeded();

 private:
  TOODB(std::string base, bool create);
  void openData(bool create);
  void checkWritable() const;

  std::string FDBName;
  std::string FDBIdxFilename;
  std::vector<std::string> FDBIndex;
  int FDBStream = -1;
  bool FbIdxNeedsWrite = false;
  int32_t FiCurrRecord = 0;
  bool FIsReadOnly = false;
  int64_t FPos = 0;
};

// Base of record objects: a subclass declares its members once, the store reads and writes
// whole records from and to them. Subclasses call finish() from their destructor.
class TPersist {
 public:
  virtual ~TPersist() = default;
  TPersist(const TPersist&) = delete;
  TPersist& operator=(const TPersist&) = delete;

  // Appends this object as a new record.
  void Create(TOODB& dbRef);
  // Reads the record keyed sKeyValue; idx is its entry, -1 when none was read.
  void ReCreate(TOODB& dbRef, const std::string& sKeyValue, int32_t& idx);
  void GetFirst(TOODB& dbRef, int32_t& idx);
  void GetNext(TOODB& dbRef, int32_t& idx);
  void GetPrev(TOODB& dbRef, int32_t& idx);

  void Replace();
  void PurgeRec();
  void Modified() { ObjectModified = true; }
  void Reorg() { Reorganizable = true; }
  // What destruction does: rewrite when modified, reorganise when flagged.
  void finish();

  bool ReadDataFailure() const { return ReadDataFailed; }
  int32_t ObjAddress() const { return WroteWhere; }
  int32_t IdxAddress() const { return IndexedWhere; }

 protected:
  TPersist() = default;
  virtual void createMembers() = 0;
  virtual void declareMembers() = 0;
  void clearMembers() { MemberList.clear(); }
  void defineMember(void* address, int32_t size, char kind, bool isKey);

 private:
  void ReInit(TOODB& dbRef);
  void checkIndex();
  void readRecordAt(int32_t offset);
  void readAtIndex(int32_t entry);
  void readByKey(const std::string& key);
  void writeRecord();
  std::string keyText() const;
  int64_t keyOffset() const;

  bool ReadDataFailed = false;
  bool ObjectModified = false;
  bool ObjectNew = false;
  int32_t WroteWhere = -1;
  int32_t IndexedWhere = 0;
  TOODB* DBReference = nullptr;
  std::vector<TMemberDescr> MemberList;
  bool Reorganizable = false;
  bool Finished = false;
};

}  // namespace vdn

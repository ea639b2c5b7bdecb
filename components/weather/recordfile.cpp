#include "recordfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/stdstrng.h"

namespace vdn {

namespace {

// A line without '=' yields the whole line as its name.
std::string lineName(const std::string& line) { return line.substr(0, line.find('=')); }

// The line's value as an offset; -1 when empty or not a number.
int64_t lineValue(const std::string& line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos || eq + 1 >= line.size()) return -1;
  int64_t v = -1;
  const char* first = line.data() + eq + 1;
  const char* last = line.data() + line.size();
  const auto [end, ec] = std::from_chars(first, last, v);
  // The entire rest of the line must be a non-negative decimal: "K=120" gives 120, while "K=12x",
  // "K=" and "K" give -1.
  if (ec != std::errc() || end != last || v < 0) return -1;
  return v;
}

std::string errnoText() { return std::strerror(errno); }

// Loops because write may store fewer bytes than asked, and retries when interrupted by a signal.
void writeAll(int fd, const void* data, size_t n, const std::string& name) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw ERecordFile("Cannot write " + name + ": " + errnoText());
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// A temporary file beside target, renamed over it once complete.
void replaceFile(const std::string& target, const std::string& content) {
  // The temporary file is created in the target's directory, so rename replaces the target in one
  // step and readers see either the old or the new content. fsync comes before rename so the new
  // name never points at unwritten data.
  std::string tmpl = target + ".XXXXXX";
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) throw ERecordFile("Cannot write " + target + ": " + errnoText());
  try {
    writeAll(fd, content.data(), content.size(), target);
    if (::fsync(fd) != 0) throw ERecordFile("Cannot write " + target + ": " + errnoText());
  } catch (...) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(tmpl.c_str(), target.c_str()) != 0) {
    const std::string why = errnoText();
    ::unlink(tmpl.c_str());
    throw ERecordFile("Cannot write " + target + ": " + why);
  }
}

}  // namespace

// --- the store -------------------------------------------------------------------------

TOODB::TOODB(std::string base, bool create) {
  // ".set" holds the records and ".dx" the index. A new store starts with only the header line,
  // written at once so CanOpenIndex accepts it.
  if (base.empty()) throw ERecordFile("Empty string: FileName");
  FDBName = base + ".set";
  FDBIdxFilename = base + ".dx";
  openData(create);
  if (create) {
    FDBIndex = {"BASE=0"};
    WriteIndex();
  }
}

TOODB TOODB::DBOpen(const std::string& FileName) { return TOODB(FileName, false); }
TOODB TOODB::DBCreate(const std::string& FileName) { return TOODB(FileName, true); }

TOODB::TOODB(TOODB&& o) noexcept
    : FDBName(std::move(o.FDBName)),
      FDBIdxFilename(std::move(o.FDBIdxFilename)),
      FDBIndex(std::move(o.FDBIndex)),
      FDBStream(o.FDBStream),
      FbIdxNeedsWrite(o.FbIdxNeedsWrite),
      FiCurrRecord(o.FiCurrRecord),
      FIsReadOnly(o.FIsReadOnly),
      FPos(o.FPos) {
  // The moved-from object must neither close the descriptor nor write the index in its destructor.
  o.FDBStream = -1;
  o.FbIdxNeedsWrite = false;
}

TOODB::~TOODB() {
  // Destructors must not throw, so an index write that fails here is dropped.
  try {
    flushIndexIfNeeded();
  } catch (...) {
  }
  if (FDBStream >= 0) ::close(FDBStream);
}

void TOODB::openData(bool create) {
  if (FDBStream >= 0) ::close(FDBStream);
  FIsReadOnly = false;
  if (create) {
    // O_TRUNC empties an existing data file, so creating over an old store discards its records.
    FDBStream = ::open(FDBName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (FDBStream < 0) throw ERecordFile("Cannot create " + FDBName + ": " + errnoText());
  } else {
    // Write access is tried first. A file that cannot be opened for writing is opened read-only
    // and takes no lock.
    FDBStream =
        ::access(FDBName.c_str(), W_OK) == 0 ? ::open(FDBName.c_str(), O_RDWR | O_CLOEXEC) : -1;
    if (FDBStream < 0) {
      FDBStream = ::open(FDBName.c_str(), O_RDONLY | O_CLOEXEC);
      if (FDBStream < 0) throw ERecordFile("Cannot open " + FDBName + ": " + errnoText());
      FIsReadOnly = true;
      return;
    }
  }
  // A second writer on the same files falls back to reading.
  if (::flock(FDBStream, LOCK_EX | LOCK_NB) != 0) {
    // The exclusive lock is non-blocking. Creating must own the files, so it fails; opening
    // degrades to read-only, and write then throws.
    if (create) throw ERecordFile("Cannot create " + FDBName + ": the file is in use");
    FIsReadOnly = true;
  }
}

void TOODB::checkWritable() const {
  if (FIsReadOnly) throw ERecordFile("Record file " + FDBName + " is open read-only");
}

int64_t TOODB::size() const {
  struct stat st {};
  if (::fstat(FDBStream, &st) != 0)
    throw ERecordFile("Cannot read " + FDBName + ": " + errnoText());
  return st.st_size;
}

void TOODB::read(void* data, size_t n) {
  auto* p = static_cast<uint8_t*>(data);
  while (n > 0) {
    const ssize_t r = ::pread(FDBStream, p, n, FPos);
    if (r < 0 && errno == EINTR) continue;
    // End of file before n bytes counts as an error, as does any failure other than an
    // interruption. FPos advances only by the bytes read.
    if (r <= 0) throw ERecordFile("Stream read error");
    p += r;
    n -= static_cast<size_t>(r);
    FPos += r;
  }
}

void TOODB::write(const void* data, size_t n) {
  checkWritable();
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = ::pwrite(FDBStream, p, n, FPos);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw ERecordFile("Cannot write " + FDBName + ": " + errnoText());
    p += w;
    n -= static_cast<size_t>(w);
    FPos += w;
  }
}

// Loads the index into FDBIndex whenever the file opens, even if the header is then rejected. It
// returns true only for a "BASE" line, in any case, whose value is exactly "0".
bool TOODB::CanOpenIndex() {
  std::ifstream f(FDBIdxFilename, std::ios::binary);
  if (!f) return false;
  std::stringstream ss;
  ss << f.rdbuf();
  std::string text = ss.str();
  // A UTF-8 byte-order mark, as WriteIndex writes, is dropped before splitting.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  size_t start = 0;
  // A line ends at \n, \r or \r\n. Text after the last terminator still counts as a line.
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  if (start < text.size()) lines.push_back(text.substr(start));
  FDBIndex = std::move(lines);
  for (const std::string& l : FDBIndex)
    if (asciiUpperCase(lineName(l)) == "BASE") return l.substr(l.find('=') + 1) == "0";
  return false;
}

int32_t TOODB::DBLookup(const std::string& Key, int32_t& WhichKey) {
  // The newest live line of the key: a record rewritten elsewhere is found at its new place.
  const std::string want = asciiUpperCase(Key);
  for (int32_t i = static_cast<int32_t>(FDBIndex.size()) - 1; i >= 1; --i) {
    if (asciiUpperCase(lineName(FDBIndex[i])) != want) continue;
    const int64_t v = lineValue(FDBIndex[i]);
    // A bad value on the newest matching line fails the lookup. Older lines with the same key are
    // not tried.
    if (v < 0) return -1;
    WhichKey = FiCurrRecord = i;
    return static_cast<int32_t>(v);
  }
  return -1;
}

int32_t TOODB::DBLookupAtIdx(int32_t iWhichKey) {
  // A deleted line is still resolved here. Only the range and a numeric value are checked.
  if (iWhichKey < 1 || iWhichKey >= static_cast<int32_t>(FDBIndex.size())) return -1;
  const int64_t v = lineValue(FDBIndex[iWhichKey]);
  if (v < 0) return -1;
  FiCurrRecord = iWhichKey;
  return static_cast<int32_t>(v);
}

int32_t TOODB::DBGetFirst() {
  for (int32_t i = 1; i < static_cast<int32_t>(FDBIndex.size()); ++i)
    if (FDBIndex[i].empty() || FDBIndex[i][0] != '*') return FiCurrRecord = i;
  return -1;
}

int32_t TOODB::DBGetNext() {
  for (int32_t i = std::max(FiCurrRecord + 1, 1); i < static_cast<int32_t>(FDBIndex.size()); ++i)
    if (FDBIndex[i].empty() || FDBIndex[i][0] != '*') return FiCurrRecord = i;
  return -1;
}

int32_t TOODB::DBGetPrev() {
  // A cursor at or past the end starts the backward walk at the last line.
  for (int32_t i = std::min(FiCurrRecord, static_cast<int32_t>(FDBIndex.size())) - 1; i >= 1; --i)
    if (FDBIndex[i].empty() || FDBIndex[i][0] != '*') return FiCurrRecord = i;
  return -1;
}

int32_t TOODB::DBUpdIdx(const std::string& Key) {
  if (FDBIndex.empty()) FDBIndex.push_back("BASE=0");
  // The offset is the current FPos, so the caller must position the stream where the record will
  // be written before calling. It returns the new line's number.
  FDBIndex.push_back(Key + "=" + std::to_string(FPos));
  FbIdxNeedsWrite = true;
  return static_cast<int32_t>(FDBIndex.size()) - 1;
}

void TOODB::WriteIndex() {
  checkWritable();
  // The byte-order mark and CRLF endings match what CanOpenIndex strips and splits.
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& l : FDBIndex) text += l + "\r\n";
  replaceFile(FDBIdxFilename, text);
  FbIdxNeedsWrite = false;
}

void TOODB::flushIndexIfNeeded() {
  if (FbIdxNeedsWrite && !FIsReadOnly) WriteIndex();
}

void TOODB::DBMarkDeleted(int32_t WhichKey) {
  if (WhichKey < 1 || WhichKey >= static_cast<int32_t>(FDBIndex.size())) return;
  // Marking twice adds no second '*'. Each mark is written to disk at once.
  if (!FDBIndex[WhichKey].empty() && FDBIndex[WhichKey][0] == '*') return;
  FDBIndex[WhichKey] = "*" + FDBIndex[WhichKey];
  WriteIndex();
}

int TOODB::DBPctWaste() const {
  if (FDBIndex.size() < 2) return 0;
  int deleted = 0;
  for (size_t i = 1; i < FDBIndex.size(); ++i)
    if (!FDBIndex[i].empty() && FDBIndex[i][0] == '*') ++deleted;
  // Deleted lines as a percentage of all lines except the header, truncated: 1 of 3 gives 33.
  return static_cast<int>(100.0f * static_cast<float>(deleted) /
                          static_cast<float>(FDBIndex.size() - 1));
}

void TOODB::DBReorganize() {
  if (FIsReadOnly) return;
  flushIndexIfNeeded();
  const int64_t total = size();
  const int32_t lines = static_cast<int32_t>(FDBIndex.size());
  // A record spans from its offset to the next line's offset, or to the end of the file. The
  // offsets must therefore rise, or stay equal for an empty record, and stay within the file.
  std::vector<int64_t> offsets(lines, -1);
  for (int32_t i = 1; i < lines; ++i) {
    offsets[i] = lineValue(FDBIndex[i]);
    if (offsets[i] < 0 || offsets[i] > total || (i > 1 && offsets[i] < offsets[i - 1]))
      throw ERecordFile("Index " + FDBIdxFilename + " does not match " + FDBName);
  }
  // The new copy is written beside the data file and renamed over it only when complete.
  std::string tmpl = FDBName + ".XXXXXX";
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) throw ERecordFile("Cannot reorganise " + FDBName + ": " + errnoText());
  std::vector<std::string> index = {"BASE=0"};
  try {
    int64_t pos = 0;
    std::vector<uint8_t> buf;
    for (int32_t i = 1; i < lines; ++i) {
      // The span is computed before skipping deleted lines, so their bytes are simply left out of
      // the copy.
      const int64_t end = i + 1 < lines ? offsets[i + 1] : total;
      if (FDBIndex[i].empty() || FDBIndex[i][0] == '*') continue;
      buf.resize(static_cast<size_t>(end - offsets[i]));
      FPos = offsets[i];
      read(buf.data(), buf.size());
      // The key text and '=' are kept, and the offset becomes the record's position in the
      // compacted file.
      index.push_back(FDBIndex[i].substr(0, FDBIndex[i].find('=') + 1) + std::to_string(pos));
      writeAll(fd, buf.data(), buf.size(), FDBName);
      pos += static_cast<int64_t>(buf.size());
    }
    if (::fsync(fd) != 0) throw ERecordFile("Cannot reorganise " + FDBName + ": " + errnoText());
    struct stat st {};
    // The new file takes the old file's permission bits, since mkstemp creates it readable and
    // writable only by its owner.
    if (::fstat(FDBStream, &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  } catch (...) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw;
  }
  ::close(fd);
  // Without an index the store is rebuilt from whichever data file is in place, and deleted
  // records carry their own mark, so a failure between the two renames loses nothing.
  ::unlink(FDBIdxFilename.c_str());
  if (::rename(tmpl.c_str(), FDBName.c_str()) != 0) {
    const std::string why = errnoText();
    ::unlink(tmpl.c_str());
    // The old data file is still in place, so its index, removed just above, is written back.
    FbIdxNeedsWrite = true;
    WriteIndex();
    throw ERecordFile("Cannot reorganise " + FDBName + ": " + why);
  }
  // The old descriptor refers to the replaced file. Reopening reaches the new one, releases the
  // old lock and takes a new one.
  openData(false);
  FDBIndex = std::move(index);
  FiCurrRecord = 0;
  WriteIndex();
}

// Walks the file one record at a time using the members' sizes, with 'V' members taking their
// length from a 4-byte prefix. Each key member yields one line at that member's offset. A record
// whose key member is one byte or shorter yields none.
void TOODB::DBRebuildIndex(const std::vector<TMemberDescr>& members) {
  std::vector<std::string> index = {"BASE=0"};
  const int64_t total = size();
  FPos = 0;
  while (FPos < total) {
    for (const TMemberDescr& m : members) {
      int64_t n = m.size;
      if (m.kind == 'V') {
        uint8_t b[4];
        read(b, 4);
        n = getI32(b);
      }
      // A length beyond the end of the file means the layout does not fit the data.
      if (n < 0 || n > total - FPos) throw ERecordFile("Record file " + FDBName + " is damaged");
      const int64_t p = FPos;
      if (m.isKey && n > 1) {
        std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(n, 256)));
        read(bytes.data(), bytes.size());
        // At most 256 bytes are read and the last is forced to zero, so the key string always ends
        // inside the buffer. The key starts at the second byte, as in keyText.
        bytes.back() = 0;
        std::string key(reinterpret_cast<const char*>(bytes.data()) + 1);
        // A deleted record has its key's first character cleared in the data: it comes
        // back as a deleted line, which keeps the records' lengths for reorganising.
        if (key.empty() && bytes.size() > 2)
          key = "*" + std::string(reinterpret_cast<const char*>(bytes.data()) + 2);
        index.push_back(key + "=" + std::to_string(p));
      }
      // Members are skipped by their length whether or not they were read.
      FPos = p + n;
    }
    // With no members nothing would advance FPos, so the scan stops after one pass.
    if (members.empty()) break;
  }
  FDBIndex = std::move(index);
  FiCurrRecord = 0;
  if (!FIsReadOnly) WriteIndex();
}

// --- record objects ------------------------------------------------------------------------

void TPersist::defineMember(void* address, int32_t size, char kind, bool isKey) {
  // A record has at most 25 members.
  if (MemberList.size() >= 25) throw ERecordFile("Too many members in a record");
  MemberList.push_back({address, size, kind, isKey});
}

// Marks the object as an existing record rather than a new one. ObjectModified is left as it was.
void TPersist::ReInit(TOODB& dbRef) {
  ObjectNew = false;
  DBReference = &dbRef;
  Reorganizable = false;
}

void TPersist::checkIndex() {
  // A missing or invalid index is rebuilt from the data, which needs the member layout, so members
  // must be declared first.
  if (!DBReference->CanOpenIndex()) DBReference->DBRebuildIndex(MemberList);
}

void TPersist::Create(TOODB& dbRef) {
  createMembers();
  declareMembers();
  DBReference = &dbRef;
  checkIndex();
  ObjectModified = false;
  ObjectNew = true;
  Reorganizable = false;
  // The record goes at the end of the data file. writeRecord adds its index line there, because
  // ObjectNew is set.
  DBReference->seekEnd();
  writeRecord();
}

void TPersist::ReCreate(TOODB& dbRef, const std::string& sKeyValue, int32_t& idx) {
  createMembers();
  declareMembers();
  ReInit(dbRef);
  checkIndex();
  readByKey(sKeyValue);
  idx = ReadDataFailed ? -1 : IndexedWhere;
}

void TPersist::GetFirst(TOODB& dbRef, int32_t& idx) {
  createMembers();
  declareMembers();
  ReInit(dbRef);
  checkIndex();
  readAtIndex(DBReference->DBGetFirst());
  idx = ReadDataFailed ? -1 : IndexedWhere;
}

// No index check here: this continues from the cursor left by an earlier walk or lookup on the
// same store.
void TPersist::GetNext(TOODB& dbRef, int32_t& idx) {
  createMembers();
  declareMembers();
  ReInit(dbRef);
  readAtIndex(DBReference->DBGetNext());
  idx = ReadDataFailed ? -1 : IndexedWhere;
}

void TPersist::GetPrev(TOODB& dbRef, int32_t& idx) {
  createMembers();
  declareMembers();
  ReInit(dbRef);
  readAtIndex(DBReference->DBGetPrev());
  idx = ReadDataFailed ? -1 : IndexedWhere;
}

void TPersist::readRecordAt(int32_t offset) {
  ReadDataFailed = false;
  WroteWhere = offset;
  if (offset < 0) {
    ReadDataFailed = true;
    return;
  }
  TOODB& db = *DBReference;
  db.seek(offset);
  const int64_t total = db.size();
  for (TMemberDescr& m : MemberList) {
    // A stream member's length is checked against the bytes left in the file before anything is
    // allocated.
    if (m.kind == 'V') {
      uint8_t b[4];
      db.read(b, 4);
      const int32_t n = getI32(b);
      if (n < 0 || n > total - db.position())
        throw ERecordFile("Record file " + db.DBDatabaseName() + " is damaged");
      m.size = n;
      auto& s = *static_cast<TMemStream*>(m.address);
      std::vector<uint8_t> bytes(static_cast<size_t>(n));
      db.read(bytes.data(), bytes.size());
      // The bytes are appended after whatever the stream already holds.
      s.Seek(s.Size());
      s.Write(bytes.data(), bytes.size());
    } else {
      db.read(m.address, static_cast<size_t>(m.size));
    }
  }
}

void TPersist::readAtIndex(int32_t entry) {
  WroteWhere = DBReference->DBLookupAtIdx(entry);
  // The entry is kept even when the read fails, and IdxAddress reports it.
  IndexedWhere = entry;
  readRecordAt(WroteWhere);
}

void TPersist::readByKey(const std::string& key) {
  int32_t which = 0;
  const int32_t offset = DBReference->DBLookup(key, which);
  readRecordAt(offset);
  // Failure leaves entry 0, the header, as the object's entry.
  IndexedWhere = offset < 0 ? 0 : which;
}

std::string TPersist::keyText() const {
  for (const TMemberDescr& m : MemberList) {
    if (!m.isKey) continue;
    const auto* p = static_cast<const uint8_t*>(m.address);
    const int32_t n = std::min(m.size, 255);
    std::string key;
    // Stops at the first zero or before byte min(size, 255). The first byte is never part of the
    // key.
    for (int32_t i = 1; i < n && p[i] != 0; ++i) key += static_cast<char>(p[i]);
    return key;
  }
  return "";
}

int64_t TPersist::keyOffset() const {
  int64_t off = 0;
  for (const TMemberDescr& m : MemberList) {
    if (m.isKey) return off;
    // A stream member counts its 4-byte prefix plus its last read or written size, so the result
    // matches the record as stored.
    off += m.kind == 'V' ? 4 + m.size : m.size;
  }
  return -1;
}

void TPersist::writeRecord() {
  TOODB& db = *DBReference;
  WroteWhere = static_cast<int32_t>(db.position());
  if (ObjectNew) {
    // For a new record the index line is added and the index written before the record's bytes.
    IndexedWhere = db.DBUpdIdx(keyText());
    db.WriteIndex();
    ObjectNew = false;
  }
  for (TMemberDescr& m : MemberList) {
    if (m.kind == 'V') {
      const auto& s = *static_cast<const TMemStream*>(m.address);
      // The stream's current size is stored as the member size, so keyOffset follows the new
      // layout.
      m.size = static_cast<int32_t>(s.Size());
      uint8_t b[4];
      putI32(b, m.size);
      db.write(b, 4);
      db.write(s.Bytes().data(), s.Size());
    } else {
      db.write(m.address, static_cast<size_t>(m.size));
    }
  }
}

void TPersist::Replace() {
  const bool hasStream = std::any_of(MemberList.begin(), MemberList.end(),
                                     [](const auto& m) { return m.kind == 'V'; });
  // A stream can change the record's length, so the old record is deleted and a new one appended
  // at the end with its own index line.
  if (hasStream) {
    PurgeRec();
    ObjectNew = true;
    DBReference->seekEnd();
  } else {
    // Fixed-size records are overwritten at their old offset. An object never read or written has
    // none and is left alone.
    if (WroteWhere < 0) return;
    DBReference->seek(WroteWhere);
  }
  writeRecord();
}

void TPersist::PurgeRec() {
  TOODB& db = *DBReference;
  // Clear the key's first character in the data too, so a rebuilt index leaves the record out.
  const int64_t k = keyOffset();
  // Targets the byte after the key's first byte, the first character keyText reads. FPos is
  // restored afterwards, so a pending append still goes to the right place.
  if (WroteWhere >= 0 && k >= 0 && !db.IsReadOnly()) {
    const uint8_t zero = 0;
    const int64_t keep = db.position();
    db.seek(WroteWhere + k + 1);
    db.write(&zero, 1);
    db.seek(keep);
  }
  db.DBMarkDeleted(IndexedWhere);
}

void TPersist::finish() {
  if (Finished || !DBReference) return;
  Finished = true;
  // Rewriting comes before reorganising, so the reorganised file contains the rewritten record.
  // Finished makes a second call do nothing.
  if (ObjectModified) Replace();
  if (Reorganizable) {
    DBReference->DBReorganize();
    Reorganizable = false;
  }
}

}  // namespace vdn

/*
 * Reads and writes INI files kept in memory as a list of sections, each a list of key/value
 * entries in file order. Every read goes through refresh, which compares the file's stat stamp
 * with the one taken at the last load and parses the file again only when they differ. Every write
 * takes an exclusive flock on the file's folder and reloads the file. It then changes one section
 * or entry and rewrites the whole text through a temporary file that is renamed over the original.
 * The stamp is then updated, so the next read does not reload the writer's own save.
 */
#include "core/os/registry/inifile.h"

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
#include <string_view>

namespace vdn {

namespace {

// Files above 16 MiB are refused by load rather than read into memory.
constexpr std::uintmax_t kMaxIniSize = 16u * 1024u * 1024u;

// Case folding covers ASCII letters only: any other byte, including UTF-8 bytes, must match
// exactly.
bool sameName(const std::string& a, const std::string& b) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return fold(x) == fold(y); });
}

// Trims the six C-locale blanks, so " a b\r" gives "a b"; the '\r' matters because load splits
// lines on '\n' only, so CRLF lines keep their '\r' until here.
std::string trim(std::string_view s) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The reader trims values and drops one pair of enclosing quotes: such values are quoted.
std::string valueText(const std::string& v) {
  // CR and LF are not counted here because writeString has already refused them. Example: " x" is
  // saved as "\" x\"", which load trims and unquotes back to " x"; "\"a\"" is saved with a second
  // pair of quotes, so it reads back with one pair.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
  bool quote = !v.empty() && (blank(v.front()) || blank(v.back()) ||
                              (v.size() >= 2 && v.front() == '"' && v.back() == '"'));
  return quote ? "\"" + v + "\"" : v;
}

// Held while a write re-reads, changes and replaces the file, so that two programs writing one
// file each change only their own keys. The folder is locked: the file itself is replaced.
class TFolderLock {
 public:
  // The folder is locked because save renames a new file over the old one, and a lock held on the
  // old file would not be seen by a writer that opens the new one.
  explicit TFolderLock(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    // "a/b.ini" gives "a", "/b.ini" gives "/", and a bare "b.ini" gives ".".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    FFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFd < 0) return;  // no folder: the write fails on its own
    // Retries only while a signal interrupts the wait; any other result ends the loop.
    while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // Closing the descriptor drops the flock, so the lock lasts as long as this object.
  ~TFolderLock() {
    if (FFd >= 0) ::close(FFd);
  }
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

 private:
  int FFd = -1;
};

}  // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) { load(); }

// A missing file gives the default stamp, which is also what load leaves for a missing file, so
// refresh does not reload a file that is still absent.
TIniFile::TStamp TIniFile::stampOf(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// The method is const because reads call it through refresh and the cache is mutable.
void TIniFile::load() const {
  FSections.clear();
  FStamp = {};
  struct stat st {};
  if (::stat(FFileName.c_str(), &st) != 0) {
    // A missing file, or a path through something that is not a folder, reads as an empty file;
    // other stat errors throw.
    if (errno == ENOENT || errno == ENOTDIR) return;
    throw TIniFileError("Cannot read " + FFileName + ": " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode))
    throw TIniFileError("Cannot read " + FFileName + ": not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxIniSize)
    throw TIniFileError("Cannot read " + FFileName + ": file too large");
  std::ifstream in(FFileName, std::ios::binary);
  if (!in) throw TIniFileError("Cannot read " + FFileName + ": " + std::strerror(errno));
  std::ostringstream buf;
  buf << in.rdbuf();
  std::string text = buf.str();
  // The stamp comes from the stat made before the read, so a change made during the read shows up
  // as a new stamp on the next refresh.
  FStamp = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  // Drops a leading UTF-8 byte order mark, so the first line can still be a section header.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

  // Key lines before the first header are dropped, because current stays null until a header is
  // read.
  TSection* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = trim(std::string_view(text).substr(pos, end - pos));
    // On a last line without '\n', pos goes past the end and the loop stops.
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // A '[' line without ']' is skipped, and text after ']' is ignored, so "[a] x" names section
      // "a".
      if (close == std::string::npos) continue;
      std::string name = trim(std::string_view(line).substr(1, close - 1));
      auto it = std::find_if(FSections.begin(), FSections.end(),
                             [&](const TSection& s) { return sameName(s.name, name); });
      // A repeated header reopens the earlier section, so its keys merge into the first one, and
      // the first spelling of the name is kept.
      if (it == FSections.end()) {
        FSections.push_back(TSection{name, {}});
        current = &FSections.back();
      } else {
        current = &*it;
      }
      continue;
    }
    size_t eq = line.find('=');
    if (!current || eq == std::string::npos) continue;
    std::string key = trim(std::string_view(line).substr(0, eq));
    std::string value = trim(std::string_view(line).substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (key.empty()) continue;
    bool seen = std::any_of(current->entries.begin(), current->entries.end(),
                            [&](const TEntry& e) { return sameName(e.key, key); });
    // When two keys have equal names the first wins; later ones are ignored here and are not
    // written back on the next save.
    if (!seen) current->entries.push_back(TEntry{key, value});
  }
}

void TIniFile::refresh() const {
  if (stampOf(FFileName) == FStamp) return;
  try {
    load();
  } catch (const TIniFileError&) {
    // Unreadable for now: what was read last stands.
  }
}

// The pointer refers into FSections, so it is valid only until the next refresh rebuilds the
// vector.
const TIniFile::TSection* TIniFile::findSection(const std::string& name) const {
  refresh();
  for (const auto& s : FSections)
    if (sameName(s.name, name)) return &s;
  return nullptr;
}

const TIniFile::TEntry* TIniFile::findEntry(const std::string& section,
                                            const std::string& key) const {
  const TSection* s = findSection(section);
  if (!s) return nullptr;
  for (const auto& e : s->entries)
    if (sameName(e.key, key)) return &e;
  return nullptr;
}

bool TIniFile::sectionExists(const std::string& section) const {
  return findSection(section) != nullptr;
}

bool TIniFile::valueExists(const std::string& section, const std::string& key) const {
  return findEntry(section, key) != nullptr;
}

std::vector<std::string> TIniFile::readSections() const {
  std::vector<std::string> names;
  refresh();
  for (const auto& s : FSections) names.push_back(s.name);
  return names;
}

std::vector<std::string> TIniFile::readSection(const std::string& section) const {
  std::vector<std::string> keys;
  if (const TSection* s = findSection(section))
    for (const auto& e : s->entries) keys.push_back(e.key);
  return keys;
}

std::string TIniFile::readString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  const TEntry* e = findEntry(section, key);
  return e ? e->value : def;
}

// Example: "-$1F" gives -31. "0x" alone is read as decimal, stops at the 'x' and gives def.
// Parsing into 64 bits lets "4294967295" parse, after which it is refused as outside int32.
int32_t TIniFile::readInteger(const std::string& section, const std::string& key,
                              int32_t def) const {
  const TEntry* e = findEntry(section, key);
  if (!e) return def;
  std::string_view t = e->value;
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t[0] == '$') {
    base = 16;
    t.remove_prefix(1);
  } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return def;
  int64_t v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return def;
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<int32_t>(v);
}

// The default goes through readInteger as 1 or 0, so text that is not an integer gives def, and
// any non-zero integer such as "-1" is true.
bool TIniFile::readBool(const std::string& section, const std::string& key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

// Names are trimmed before the checks because load trims them too, so the stored name is the one
// the file reads back as.
void TIniFile::writeString(const std::string& section, const std::string& key,
                           const std::string& value) {
  const std::string sec = trim(section), k = trim(key);
  if (sec.empty() || hasLineBreak(sec) || sec.find(']') != std::string::npos)
    throw TIniFileError("Cannot write " + FFileName + ": the section name \"" + section +
                        "\" cannot be stored");
  // A '=' would split the key when read back, and a leading '[' or ';' would make the line read as
  // a header or a comment.
  if (k.empty() || hasLineBreak(k) || k.find('=') != std::string::npos || k[0] == '[' ||
      k[0] == ';')
    throw TIniFileError("Cannot write " + FFileName + ": the key \"" + key + "\" cannot be stored");
  if (hasLineBreak(value))
    throw TIniFileError("Cannot write " + FFileName + ": the value of " + sec + "/" + k +
                        " holds a line break");
  const TFolderLock lock(FFileName);
  // Re-reading under the lock picks up keys another program wrote since the last read, so they
  // survive the whole-file save.
  load();
  auto it = std::find_if(FSections.begin(), FSections.end(),
                         [&](const TSection& s) { return sameName(s.name, sec); });
  // A new section or key goes at the end, so the existing order of the file is kept.
  if (it == FSections.end()) {
    FSections.push_back(TSection{sec, {}});
    it = FSections.end() - 1;
  }
  auto e = std::find_if(it->entries.begin(), it->entries.end(),
                        [&](const TEntry& x) { return sameName(x.key, k); });
  if (e == it->entries.end()) {
    it->entries.push_back(TEntry{k, value});
  } else {
    e->value = value;
  }
  save();
}

void TIniFile::writeInteger(const std::string& section, const std::string& key, int32_t value) {
  writeString(section, key, std::to_string(value));
}

void TIniFile::writeBool(const std::string& section, const std::string& key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

void TIniFile::eraseSection(const std::string& section) {
  const TFolderLock lock(FFileName);
  load();
  auto it = std::find_if(FSections.begin(), FSections.end(),
                         [&](const TSection& s) { return sameName(s.name, section); });
  // When the section is absent the file is neither changed nor rewritten; deleteKey does the same.
  if (it == FSections.end()) return;
  FSections.erase(it);
  save();
}

void TIniFile::deleteKey(const std::string& section, const std::string& key) {
  const TFolderLock lock(FFileName);
  load();
  auto it = std::find_if(FSections.begin(), FSections.end(),
                         [&](const TSection& s) { return sameName(s.name, section); });
  if (it == FSections.end()) return;
  auto e = std::find_if(it->entries.begin(), it->entries.end(),
                        [&](const TEntry& x) { return sameName(x.key, key); });
  if (e == it->entries.end()) return;
  it->entries.erase(e);
  save();
}

// Each section is followed by a blank line; comments and any key lines outside sections, which
// load drops, are not written back.
void TIniFile::save() {
  std::string text;
  for (const auto& s : FSections) {
    text += "[" + s.name + "]\n";
    for (const auto& e : s.entries) text += e.key + "=" + valueText(e.value) + "\n";
    text += "\n";
  }
  // The new text goes to a file of its own beside the old one, so that the rename is atomic.
  std::string tmp = FFileName + ".XXXXXX";
  // mkstemp fills in the X's in place and creates the file beside the target, so the rename stays
  // within one file system.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) throw TIniFileError("Cannot write " + FFileName + ": " + std::strerror(errno));
  // The temporary file is closed and removed before the throw, so a failed write leaves only the
  // old file.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw TIniFileError("Cannot write " + FFileName + ": " + std::strerror(err));
  };
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // The fsync before the rename makes sure the new name never points at data that has not reached
  // the disk.
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw TIniFileError("Cannot write " + FFileName + ": " + std::strerror(err));
  }
  // rename replaces the target atomically, so readers see either the old file or the new one
  // whole.
  if (::rename(tmp.c_str(), FFileName.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw TIniFileError("Cannot write " + FFileName + ": " + std::strerror(err));
  }
  // The new stamp is recorded so the next read does not reload what was just written.
  FStamp = stampOf(FFileName);
}

}  // namespace vdn

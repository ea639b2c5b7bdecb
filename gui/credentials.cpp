/*
 * Keeps per-user database passwords in a tab-separated text file, one escaped
 * host/database/password line per entry, and puts them into simulations just before a run. find,
 * store and forget each reread the whole file. store and forget rewrite it through writeEntries,
 * which writes a temporary file and renames it over the old one. Hosts are compared through
 * hostKey, so a blank host and "localhost" match. fillRunPasswords swaps the mask for a real
 * password, falling back on a program-wide default held under a mutex; TRunPasswords does the same
 * on a document and puts the masks back in its destructor.
 */
#include "gui/credentials.h"

#include "core/dxlsim.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "gui/comptests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace vdn {

namespace {

// Serialises reads and writes of the program-wide default password, so a setter and a reader on
// different threads never overlap.
std::mutex gDefaultLock;
std::string gDefaultPassword;

// Trims blanks and lower-cases the host, then maps empty to "localhost": " LocalHost " and "" both
// give "localhost".
std::string hostKey(const std::string& host) {
  const std::string h = asciiLowerCase(blanksTrimmed(host));
  return h.empty() ? "localhost" : h;
}

// One field of a line: backslash, tab and line ends are escaped.
std::string escaped(const std::string& s) {
  std::string out;
  // Each character that would break the one-line, tab-separated layout becomes a two-character
  // escape. A tab in a password becomes backslash-t, so readEntries, which splits only on raw
  // tabs, still sees three fields.
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string unescaped(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is. Any other backslash
    // consumes the next character, mapping t, n and r back and keeping anything else literally, so
    // a doubled backslash gives one.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

struct TEntry {
  std::string host, database, password;
};

// A missing or unreadable file yields an empty list, which find reports as nothing stored.
std::vector<TEntry> readEntries(const std::string& file) {
  std::vector<TEntry> out;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    // Lines without exactly three fields, such as a blank line, are skipped instead of failing the
    // whole read.
    if (fields.size() != 3) continue;
    out.push_back({unescaped(fields[0]), unescaped(fields[1]), unescaped(fields[2])});
  }
  return out;
}

// "a/b/c" gives "a/b"; a name without a slash gives ".".
std::string folderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// The whole file anew beside the old one, then renamed over it: a failure leaves the old file.
bool writeEntries(const std::string& file, const std::vector<TEntry>& entries) {
  const std::string folder = folderOf(file);
  // EEXIST counts as success. The folder gets mode 0700, and only its immediate parent is created
  // as a second attempt.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    // The settings folder itself may be missing too.
    const std::string parent = folderOf(folder);
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::string text;
  for (const TEntry& e : entries)
    text += escaped(e.host) + "\t" + escaped(e.database) + "\t" + escaped(e.password) + "\n";
  // mkstemp replaces the XXXXXX with a unique suffix in the same folder, so the later rename stays
  // within one file system.
  std::string tmp = file + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  // Permissions are narrowed before any password byte reaches the file.
  bool ok = ::fchmod(fd, 0600) == 0;
  // Loops over partial writes and retries on EINTR; a zero or negative count stops the loop with
  // failure.
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // fsync runs before the rename so the new contents are on disk before they replace the old file.
  // close runs even after a failed write.
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tmp.c_str(), file.c_str()) == 0;
  // On any failure the temporary file is removed and the old file is left untouched.
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// Compares the component's "kind" init string with the expected kind, ignoring case and
// surrounding blanks.
bool isInterbase(const TDXLComponent* c) {
  return sameTextIgnoringCase(blanksTrimmed(c->getInitStringByName("kind")), "Interbase");
}

}  // namespace

TCredentialStore::TCredentialStore(std::string file) : FFile(std::move(file)) {}

TCredentialStore TCredentialStore::forUser() {
  return TCredentialStore(TOSInterface::getUserConfigDir() + "/verdane/credentials");
}

std::optional<std::string> TCredentialStore::find(const std::string& host,
                                                  const std::string& database) const {
  const std::string h = hostKey(host);
  // The first matching line wins. The host is compared by its key; the database name must match
  // exactly, including case.
  for (const TEntry& e : readEntries(FFile))
    if (e.host == h && e.database == database) return e.password;
  return std::nullopt;
}

bool TCredentialStore::store(const std::string& host, const std::string& database,
                             const std::string& password) {
  std::vector<TEntry> entries = readEntries(FFile);
  const std::string h = hostKey(host);
  bool found = false;
  for (TEntry& e : entries)
    if (e.host == h && e.database == database) {
      // An unchanged password returns true without rewriting the file. Every matching line,
      // duplicates included, takes the new password.
      if (e.password == password) return true;
      e.password = password;
      found = true;
    }
  if (!found) entries.push_back({h, database, password});
  return writeEntries(FFile, entries);
}

bool TCredentialStore::forget(const std::string& host, const std::string& database) {
  std::vector<TEntry> entries = readEntries(FFile);
  const std::string h = hostKey(host);
  const auto n = std::erase_if(
      entries, [&](const TEntry& e) { return e.host == h && e.database == database; });
  // When nothing was removed there is nothing to write, so the call returns true without touching
  // the file.
  return n == 0 || writeEntries(FFile, entries);
}

void setProgramDatabasePassword(const std::string& password) {
  std::lock_guard lock(gDefaultLock);
  gDefaultPassword = password;
}

std::string programDatabasePassword() {
  std::lock_guard lock(gDefaultLock);
  return gDefaultPassword;
}

std::string runPassword(const TCredentialStore& store, const std::string& host,
                        const std::string& database) {
  // A stored entry wins even when its password is empty. fillRunPasswords then skips the component
  // and leaves the mask in place.
  if (auto stored = store.find(host, database)) return *stored;
  return programDatabasePassword();
}

int fillRunPasswords(TDXLSimulation& runCopy, const TCredentialStore& store,
                     std::vector<TDXLComponent*>* filled) {
  TArrDXLComp all;
  runCopy.getAllComps(all);
  int n = 0;
  for (TDXLComponent* c : all) {
    // Only output components that have a "password" init and the right kind are considered.
    if (!isOutputComponent(c) || !c->getInitByName("password") || !isInterbase(c)) continue;
    // A component that already holds a real password, anything other than the mask, is left alone.
    if (c->getInitStringByName("password") != kPasswordMask) continue;
    const std::string pw =
        runPassword(store, c->getInitStringByName("hostname"), c->getInitStringByName("dbname"));
    // Nothing known: the mask tells the output component to use its own setting.
    if (pw.empty()) continue;
    c->setInitByName("password", pw);
    // Records the component so TRunPasswords can restore the mask on exactly these components.
    if (filled) filled->push_back(c);
    ++n;
  }
  return n;
}

// Fills the document itself rather than a copy. The document must outlive this object, because the
// destructor writes through the recorded pointers.
TRunPasswords::TRunPasswords(TDXLSimulation& doc, const TCredentialStore& store) {
  fillRunPasswords(doc, store, &FFilled);
}

TRunPasswords::~TRunPasswords() {
  for (TDXLComponent* c : FFilled) c->setInitByName("password", kPasswordMask);
}

}  // namespace vdn

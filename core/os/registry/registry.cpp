/*
 * Keeps a tree of keys and typed values in one XML file and works on it through a cached copy.
 * TStore owns the parsed tree and refreshes it when the file's device, inode, size or modification
 * time changes. Modify calls take an exclusive flock on a lock file beside the store, refresh, run
 * a callback on the tree, and save the whole tree through a temporary file renamed over the store.
 * TRegistry keeps only a current key path and a read-only flag, and turns each call into one such
 * read or modify callback. beginUpdate and endUpdate hold the lock across many changes and save
 * once at the end.
 */
#include "core/os/registry/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <sstream>

namespace vdn {

namespace {

// A store file larger than 64 MiB is refused rather than read.
constexpr size_t kMaxStoreSize = 64u * 1024u * 1024u;
// Key names may be up to 255 bytes and value names up to 16383 bytes; both limits are checked on
// load and on write.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
// Turning off parse_eol and parse_wconv_attribute keeps line ends and whitespace inside attribute
// values as they appear in the file, without normalising them.
constexpr unsigned kParseFlags = (pugi::parse_default | pugi::parse_ws_pcdata) &
                                 ~(pugi::parse_eol | pugi::parse_wconv_attribute);

// One hook for the whole process; save runs it after the temporary file is complete and just
// before the rename, and an empty function means no hook.
std::function<void()>& beforeRenameHook() {
  static std::function<void()> hook;
  return hook;
}

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return foldAscii(x) == foldAscii(y);
         });
}

// Windows orders subkeys by their upper-cased names.
bool nameLess(const std::string& a, const std::string& b) {
  // The folded bytes are compared as unsigned char, so bytes of 0x80 and above sort after all
  // ASCII bytes.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(foldAscii(x)) < static_cast<unsigned char>(foldAscii(y));
  });
}

std::string errnoText() { return std::strerror(errno); }

// A key name must be 1 to 255 bytes long and must hold no backslash, which is the path separator,
// and no NUL.
bool validKeyName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxKeyNameLength &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Only the field that matches type carries data; writeValue clears the other fields before setting
// one.
struct TValue {
  std::string name;
  TRegDataType type = TRegDataType::rdString;
  std::string text;
  int32_t integer = 0;
  std::vector<uint8_t> bytes;
};

// Children are owned through unique_ptr, so a pointer to a node stays valid while its siblings are
// inserted or removed.
struct TNode {
  std::string name;
  std::vector<TValue> values;
  std::vector<std::unique_ptr<TNode>> children;  // kept in name order

  TNode* child(const std::string& n) const {
    for (const auto& c : children)
      if (sameName(c->name, n)) return c.get();
    return nullptr;
  }
  // Inserts before the first child whose name sorts after n, keeping the children in order; the
  // callers check for an existing child before calling.
  TNode* addChild(const std::string& n) {
    auto pos = std::find_if(children.begin(), children.end(),
                            [&](const std::unique_ptr<TNode>& c) { return nameLess(n, c->name); });
    auto node = std::make_unique<TNode>();
    node->name = n;
    return children.insert(pos, std::move(node))->get();
  }
  // Removing a child frees its whole subtree.
  bool removeChild(const std::string& n) {
    auto it = std::find_if(children.begin(), children.end(),
                           [&](const std::unique_ptr<TNode>& c) { return sameName(c->name, n); });
    if (it == children.end()) return false;
    children.erase(it);
    return true;
  }
  TValue* value(const std::string& n) {
    for (auto& v : values)
      if (sameName(v.name, n)) return &v;
    return nullptr;
  }
  // The deep copy lets moveKey remove the source afterwards without touching the copy.
  std::unique_ptr<TNode> clone() const {
    auto copy = std::make_unique<TNode>();
    copy->name = name;
    copy->values = values;
    for (const auto& c : children) copy->children.push_back(c->clone());
    return copy;
  }
};

using TSegments = std::vector<std::string>;

// Splits a key path; nullopt for an empty name between separators or a name too long.
std::optional<TSegments> splitPath(const TSegments& current, const std::string& key) {
  TSegments result;
  // A doubled backslash would mean an empty name in the middle of the path.
  if (key.find("\\\\") != std::string::npos) return std::nullopt;
  size_t pos = 0;
  // A leading backslash makes the path absolute; otherwise the key is appended to current.
  // Example: current {"A"} with key "B\C\" gives {"A","B","C"}, and key "\X" gives {"X"}.
  if (!key.empty() && key[0] == '\\')
    pos = 1;
  else
    result = current;
  while (pos < key.size()) {
    size_t end = key.find('\\', pos);
    if (end == std::string::npos) end = key.size();
    std::string part = key.substr(pos, end - pos);
    // For "A\" the part "A" ends at the final backslash, so last is true and the trailing
    // separator is accepted.
    bool last = end >= key.size() - 1;  // a single trailing "\" is allowed
    if (part.empty() && !last) return std::nullopt;
    if (!part.empty()) {
      if (!validKeyName(part)) return std::nullopt;
      result.push_back(std::move(part));
    }
    pos = end + 1;
  }
  return result;
}

// Joins the segments with single backslashes and no leading one: {"A","B"} gives "A\B".
// currentSegments splits this back by adding a leading backslash.
std::string joinPath(const TSegments& segs) {
  std::string out;
  for (const auto& s : segs) {
    if (!out.empty()) out += '\\';
    out += s;
  }
  return out;
}

// Makes one case-insensitive child lookup per segment; an empty list returns root itself.
TNode* findNode(TNode& root, const TSegments& segs) {
  TNode* node = &root;
  for (const auto& s : segs) {
    node = node->child(s);
    if (!node) return nullptr;
  }
  return node;
}

// Works like findNode but creates each missing segment, so new keys keep the caller's spelling and
// existing keys keep their stored spelling.
TNode* makeNode(TNode& root, const TSegments& segs) {
  TNode* node = &root;
  for (const auto& s : segs) {
    TNode* next = node->child(s);
    node = next ? next : node->addChild(s);
  }
  return node;
}

const char* typeWord(TRegDataType t) {
  switch (t) {
    case TRegDataType::rdString:
      return "string";
    case TRegDataType::rdInteger:
      return "integer";
    case TRegDataType::rdBinary:
      return "binary";
    default:
      return "unknown";
  }
}

// Lowercase hex, two digits per byte, high nibble first: {0x0A, 0xFF} gives "0aff".
std::string toHex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Reverses toHex. An odd length or any pair that is not two hex digits gives nullopt; from_chars
// into an unsigned type accepts either letter case but no sign or prefix.
std::optional<std::vector<uint8_t>> fromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned v = 0;
    auto r = std::from_chars(text.data() + i, text.data() + i + 2, v, 16);
    if (r.ec != std::errc() || r.ptr != text.data() + i + 2) return std::nullopt;
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

// Values are written before subkeys: each value becomes a value element with name, type and data
// attributes, and each subkey a key element holding its contents, recursively. Integers are
// written in decimal, which is what readValue parses.
void writeNode(pugi::xml_node parent, const TNode& node) {
  for (const auto& v : node.values) {
    auto e = parent.append_child("value");
    e.append_attribute("name").set_value(v.name.c_str());
    e.append_attribute("type").set_value(typeWord(v.type));
    std::string data;
    if (v.type == TRegDataType::rdString)
      data = v.text;
    else if (v.type == TRegDataType::rdInteger)
      data = std::to_string(v.integer);
    else
      data = toHex(v.bytes);
    e.append_attribute("data").set_value(data.c_str());
  }
  for (const auto& c : node.children) {
    auto e = parent.append_child("key");
    e.append_attribute("name").set_value(c->name.c_str());
    writeNode(e, *c);
  }
}

// Builds a TNode tree from a parsed document and turns any structural problem into a
// TRegistryError that carries the store path and the XML offset.
class TStoreParser {
 public:
  explicit TStoreParser(const std::string& path) : FPath(path) {}

  void readNode(pugi::xml_node elem, TNode& node, int depth) {
    // Nesting of up to 512 levels below the root is accepted, which keeps the recursion of
    // readNode bounded.
    if (depth > 512) fail(elem, "keys nested too deeply");
    for (auto child : elem.children()) {
      // Text, comments and other non-element nodes are skipped, including the whitespace kept by
      // parse_ws_pcdata.
      if (child.type() != pugi::node_element) continue;
      std::string tag = child.name();
      if (tag == "key") {
        std::string name = child.attribute("name").value();
        if (!validKeyName(name)) fail(child, "invalid key name '" + name + "'");
        // Duplicates are checked ignoring ASCII case, the same way lookups compare names.
        if (node.child(name)) fail(child, "duplicate key '" + name + "'");
        readNode(child, *node.addChild(name), depth + 1);
      } else if (tag == "value") {
        node.values.push_back(readValue(child, node));
      } else {
        fail(child, "unexpected element <" + tag + ">");
      }
    }
  }

  [[noreturn]] void fail(pugi::xml_node at, const std::string& what) const {
    throw TRegistryError("Registry store " + FPath + " is damaged at offset " +
                         std::to_string(at.offset_debug()) + ": " + what);
  }

 private:
  TValue readValue(pugi::xml_node e, TNode& node) {
    TValue v;
    v.name = e.attribute("name").value();
    if (v.name.size() > kMaxValueNameLength) fail(e, "value name too long");
    // An empty value name is accepted; two names that are equal ignoring case are not.
    if (node.value(v.name)) fail(e, "duplicate value '" + v.name + "'");
    std::string type = e.attribute("type").value();
    std::string data = e.attribute("data").value();
    if (type == "string") {
      v.type = TRegDataType::rdString;
      v.text = data;
    } else if (type == "integer") {
      v.type = TRegDataType::rdInteger;
      // from_chars into int32_t reports result_out_of_range beyond 32 bits, and the end check
      // refuses trailing text such as "12x".
      auto r = std::from_chars(data.data(), data.data() + data.size(), v.integer);
      if (r.ec != std::errc() || r.ptr != data.data() + data.size() || data.empty())
        fail(e, "value '" + v.name + "' is not a 32-bit integer");
    } else if (type == "binary") {
      v.type = TRegDataType::rdBinary;
      auto bytes = fromHex(data);
      if (!bytes) fail(e, "value '" + v.name + "' is not hexadecimal data");
      v.bytes = std::move(*bytes);
    } else {
      fail(e, "value '" + v.name + "' has unknown type '" + type + "'");
    }
    return v;
  }

  // The parser keeps only a reference, so it must not outlive the string it was given.
  const std::string& FPath;
};

// Move-only owner of a descriptor; release hands it over, so it can be closed by hand and the
// result of close checked.
class TFd {
 public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  TFd(TFd&& o) noexcept : FFd(o.FFd) { o.FFd = -1; }
  TFd& operator=(TFd&& o) noexcept {
    if (this != &o) {
      if (FFd >= 0) ::close(FFd);
      FFd = o.FFd;
      o.FFd = -1;
    }
    return *this;
  }
  int get() const { return FFd; }
  int release() {
    int f = FFd;
    FFd = -1;
    return f;
  }

 private:
  int FFd;
};

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Missing parents are created first, recursively, each with mode 0700. EEXIST is accepted, so a
// folder created by another process at the same moment is not an error.
void makeFolders(const std::string& folder) {
  if (folder.empty() || folder == "." || folder == "/") return;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      throw TRegistryError("Registry folder " + folder + " is not a folder");
    return;
  }
  makeFolders(folderOf(folder));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw TRegistryError("Cannot create registry folder " + folder + ": " + errnoText());
}

// Identifies one version of the store file: a different device, inode, size or nanosecond mtime
// means the file was replaced or changed.
struct TFileId {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  int64_t mtimeNs = 0;
  bool operator==(const TFileId&) const = default;
};

std::optional<TFileId> fileIdOf(const struct stat& st) {
  return TFileId{st.st_dev, st.st_ino, st.st_size,
                 static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

namespace regstore {

// The cached tree of one store file and its lock.
class TStore {
 public:
  // Creates the store's folder at once but does not read the file; the first read or modify loads
  // it.
  explicit TStore(std::string path) : FPath(std::move(path)), FRoot(std::make_unique<TNode>()) {
    if (FPath.empty()) throw TRegistryError("Registry store file name is empty");
    makeFolders(folderOf(FPath));
  }

  const std::string& path() const { return FPath; }

  // Readers take no lock: a writer replaces the store by renaming a complete file over it, so
  // a reader sees the old store or the new one whole. A store another user wrote (the machine's,
  // in a read-only program folder) is thus read without creating anything beside it.
  template <typename F>
  auto read(F&& fn) {
    // Inside an update the tree was refreshed under the exclusive lock, so it is used as it
    // stands.
    if (FDepth > 0) return fn(*FRoot);
    refresh();
    return fn(*FRoot);
  }

  template <typename F>
  auto modify(F&& fn) {
    if (FDepth > 0) {
      FDirty = true;
      return fn(*FRoot);
    }
    TLock lock(*this, LOCK_EX);
    refresh();
    try {
      // A void callback gives no result to return, so it takes its own branch.
      if constexpr (std::is_void_v<decltype(fn(*FRoot))>) {
        fn(*FRoot);
        save();
      } else {
        auto result = fn(*FRoot);
        save();
        return result;
      }
    } catch (...) {
      FLoaded = false;  // the cache may hold the failed change: reload next time
      throw;
    }
  }

  // Only the outermost call locks and refreshes; nested calls just count. If refresh throws, the
  // lock is dropped and the depth stays unchanged.
  void beginUpdate() {
    if (FDepth == 0) {
      FUpdateLock = acquire(LOCK_EX);
      try {
        refresh();
      } catch (...) {
        FUpdateLock = TFd();
        throw;
      }
      FDirty = false;
      FCancelled = false;
    }
    ++FDepth;
  }

  // Drops the lock and any unsaved changes without saving; clearing FLoaded makes the next access
  // parse the file again.
  void abandonUpdate() noexcept {
    FDepth = 0;
    FUpdateLock = TFd();
    FLoaded = false;
  }

  // A cancel at any depth cancels the whole update, and only the outermost end saves, and only
  // when a modify ran. Example: begin, begin, cancel, end throws away every change made in
  // between.
  void endUpdate(bool cancel) {
    if (FDepth == 0) return;
    if (cancel) FCancelled = true;
    if (--FDepth > 0) return;
    // Moving the lock into a local keeps it held through save and releases it on every way out, a
    // throw included.
    TFd lock = std::move(FUpdateLock);
    if (FCancelled) {
      FLoaded = false;
      return;
    }
    if (FDirty) {
      try {
        save();
      } catch (...) {
        FLoaded = false;
        throw;
      }
    }
  }

 private:
  class TLock {
   public:
    TLock(TStore& s, int mode) : FFd(s.acquire(mode)) {}

   private:
    TFd FFd;  // closing the descriptor drops the lock
  };

  // Only writers lock, beside the store, where they must be able to write anyway. A fresh
  // descriptor each time, so a forked child never shares its parent's lock. Read access is
  // enough for flock, so the lock file is readable to all (it holds nothing).
  TFd acquire(int mode) {
    // The lock file is created when first needed and is left in place between writes.
    std::string lockPath = FPath + ".lock";
    TFd fd(::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0)
      throw TRegistryError("Cannot open registry lock " + lockPath + ": " + errnoText());
    // flock blocks until the lock is granted; a signal makes it retry, and any other error throws.
    while (::flock(fd.get(), mode) != 0) {
      if (errno != EINTR)
        throw TRegistryError("Cannot lock registry " + lockPath + ": " + errnoText());
    }
    return fd;
  }

  // A missing store gives an empty tree and clears FId, so a file that appears later never matches
  // and is read.
  void refresh() {
    TFd fd(::open(FPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
      if (errno != ENOENT)
        throw TRegistryError("Cannot read registry store " + FPath + ": " + errnoText());
      FRoot = std::make_unique<TNode>();
      FId.reset();
      FLoaded = true;
      return;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
      throw TRegistryError("Cannot read registry store " + FPath + ": " + errnoText());
    auto id = fileIdOf(st);
    // When the identity matches the last load or save, the cached tree is kept and nothing is
    // read.
    if (FLoaded && FId && *FId == *id) return;
    if (!S_ISREG(st.st_mode))
      throw TRegistryError("Registry store " + FPath + " is not a regular file");
    if (static_cast<uint64_t>(st.st_size) > kMaxStoreSize)
      throw TRegistryError("Registry store " + FPath + " is too large (" +
                           std::to_string(st.st_size) + " bytes)");
    // Reads at most the size fstat reported; if the file ends sooner, the content is cut to what
    // arrived.
    std::string content(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < content.size()) {
      ssize_t n = ::read(fd.get(), content.data() + got, content.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw TRegistryError("Cannot read registry store " + FPath + ": " + errnoText());
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    content.resize(got);

    auto root = std::make_unique<TNode>();
    // An empty file is an empty registry, not a parse error.
    if (!content.empty()) {
      pugi::xml_document doc;
      auto res = doc.load_buffer(content.data(), content.size(), kParseFlags, pugi::encoding_utf8);
      if (!res)
        throw TRegistryError("Registry store " + FPath + " is damaged at offset " +
                             std::to_string(res.offset) + ": " + res.description());
      TStoreParser parser(FPath);
      auto top = doc.child("registry");
      // A document without a registry root element is reported at its first node.
      if (!top) parser.fail(doc.first_child(), "root element is not <registry>");
      parser.readNode(top, *root, 0);
    }
    // The tree is replaced only after a complete parse, so a damaged file leaves the previous
    // tree, FId and FLoaded as they were.
    FRoot = std::move(root);
    FId = id;
    FLoaded = true;
  }

  void removeStaleTemps(const std::string& folder, const std::string& prefix) {
    // Only a writer holding the exclusive lock creates temporaries, so any left are from a crash.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    while (dirent* e = ::readdir(dir.get())) {
      std::string name = e->d_name;
      // Matches the prefix followed by exactly six characters, the length mkstemp gives the X's;
      // the store itself and its lock file do not match.
      if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
        ::unlink((folder + "/" + name).c_str());
    }
  }

  // Serialises the whole tree and writes it to a mkstemp file in the store's folder. The file is
  // synced and renamed over the store, then the folder is synced so that the rename itself reaches
  // the disk.
  void save() {
    pugi::xml_document doc;
    auto top = doc.append_child("registry");
    top.append_attribute("version").set_value("1");
    writeNode(top, *FRoot);
    std::ostringstream os;
    // Indented with two spaces; the version attribute is written but not checked when the store is
    // read.
    doc.save(os, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string text = os.str();

    const std::string folder = folderOf(FPath);
    // Base name of the store: "/x/registry.xml" gives "registry.xml", so each temporary is
    // "registry.xml.tmp." followed by six characters from mkstemp.
    const std::string base =
        FPath.substr(FPath.rfind('/') == std::string::npos ? 0 : FPath.rfind('/') + 1);
    const std::string prefix = base + ".tmp.";
    removeStaleTemps(folder, prefix);

    // A bare file name gets no folder prefix, so the temporary goes into the working folder, as
    // the store does.
    std::string tmpl =
        (folder == "." && FPath.find('/') == std::string::npos ? std::string() : folder + "/") +
        prefix + "XXXXXX";
    // mkstemp rewrites the template in place, so it needs a writable NUL-terminated buffer.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    TFd fd(::mkstemp(name.data()));
    if (fd.get() < 0)
      throw TRegistryError("Cannot write registry store " + FPath + ": " + errnoText());
    const std::string tmpPath(name.data());
    // Removes the temporary before throwing, so a failed save leaves the store file as it was.
    auto failWith = [&](const std::string& what) {
      std::string msg = "Cannot write registry store " + FPath + ": " + what;
      ::unlink(tmpPath.c_str());
      throw TRegistryError(msg);
    };
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A write of zero bytes also counts as an error, so the loop cannot spin without progress.
      if (n <= 0) failWith(errnoText());
      done += static_cast<size_t>(n);
    }
    if (::fsync(fd.get()) != 0) failWith(errnoText());
    // release hands the descriptor to close so its result can be checked and TFd does not close it
    // a second time.
    if (::close(fd.release()) != 0) failWith(errnoText());
    if (auto& hook = beforeRenameHook()) hook();
    if (::rename(tmpPath.c_str(), FPath.c_str()) != 0) failWith(errnoText());
    TFd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Syncing the folder is best effort: a failure to open or sync it is ignored.
    if (dirFd.get() >= 0) ::fsync(dirFd.get());

    // The identity of the file just written becomes FId, so the next read does not parse this save
    // again; if stat fails, the next access reloads.
    struct stat st {};
    if (::stat(FPath.c_str(), &st) == 0)
      FId = fileIdOf(st);
    else
      FLoaded = false;
  }

  std::string FPath;
  std::unique_ptr<TNode> FRoot;
  std::optional<TFileId> FId;
  // When false, the next refresh parses the file even if its identity is unchanged.
  bool FLoaded = false;
  // Nesting count of beginUpdate; while it is above zero, FUpdateLock holds the exclusive lock.
  int FDepth = 0;
  // Set by modify inside an update; endUpdate saves only when it is set.
  bool FDirty = false;
  bool FCancelled = false;
  TFd FUpdateLock;
};

}  // namespace regstore

namespace {

// The stored current path is made absolute before splitting, so "" is the root, and a path that
// does not split also gives the root.
TSegments currentSegments(const std::string& path) {
  TSegments segs;
  if (path.empty()) return segs;
  auto split = splitPath({}, "\\" + path);
  return split ? *split : segs;
}

}  // namespace

TRegistry::TRegistry() : TRegistry(defaultStoreFile()) {}

TRegistry::TRegistry(std::string storeFile)
    : FStore(std::make_unique<regstore::TStore>(std::move(storeFile))) {}

TRegistry::~TRegistry() {
  // An update left open must not keep the lock.
  FStore->abandonUpdate();
}

// Tried in order: VERDANE_REGISTRY_FILE, then XDG_CONFIG_HOME if it is absolute, then HOME, then
// the home folder from the password database. "/verdane/registry.xml" is appended to the config
// folder.
std::string TRegistry::defaultStoreFile() {
  if (const char* f = std::getenv("VERDANE_REGISTRY_FILE"); f && *f) return f;
  std::string config;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
    config = x;
  } else {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
      home = h;
    } else {
      // getpwuid_r stores the entry's strings in this buffer; if the call fails or finds no entry,
      // home stays empty and the lookup throws below.
      std::vector<char> buf(16384);
      passwd pw{};
      passwd* found = nullptr;
      if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
          found->pw_dir)
        home = found->pw_dir;
    }
    if (home.empty()) throw TRegistryError("Cannot find the user's config folder for the registry");
    config = home + "/.config";
  }
  return config + "/verdane/registry.xml";
}

const std::string& TRegistry::storeFile() const { return FStore->path(); }

// Resolves key against the current path. An existing key is found without taking the lock; only a
// missing key with canCreate takes the write lock. On failure the current key stays as it was.
bool TRegistry::openKey(const std::string& key, bool canCreate) {
  auto segs = splitPath(currentSegments(FCurrentPath), key);
  if (!segs) return false;
  // The path as stored, so the case the keys were created with is kept.
  auto storedPath = [&](TNode& root) -> std::optional<std::string> {
    TSegments stored;
    TNode* node = &root;
    for (const auto& s : *segs) {
      node = node->child(s);
      if (!node) return std::nullopt;
      stored.push_back(node->name);
    }
    return joinPath(stored);
  };
  auto path = FStore->read(storedPath);
  // storedPath runs again inside modify, under the lock, on the tree that now holds the new keys.
  if (!path && canCreate)
    path = FStore->modify([&](TNode& root) {
      makeNode(root, *segs);
      return storedPath(root);
    });
  if (!path) return false;
  FCurrentPath = *path;
  // Opening a key for writing clears the read-only mode left by an earlier openKeyReadOnly.
  FReadOnly = false;
  return true;
}

bool TRegistry::openKeyReadOnly(const std::string& key) {
  if (!openKey(key, false)) return false;
  // With FReadOnly set, writeValue throws and deleteValue returns false.
  FReadOnly = true;
  return true;
}

void TRegistry::closeKey() {
  FCurrentPath.clear();
  FReadOnly = false;
}

const std::string& TRegistry::currentPath() const { return FCurrentPath; }

bool TRegistry::keyExists(const std::string& key) {
  auto segs = splitPath(currentSegments(FCurrentPath), key);
  if (!segs) return false;
  return FStore->read([&](TNode& root) { return findNode(root, *segs) != nullptr; });
}

// Value names are compared ignoring ASCII case, like key names.
bool TRegistry::valueExists(const std::string& name) {
  auto segs = currentSegments(FCurrentPath);
  return FStore->read([&](TNode& root) {
    TNode* node = findNode(root, segs);
    return node && node->value(name);
  });
}

bool TRegistry::hasSubKeys() {
  auto segs = currentSegments(FCurrentPath);
  return FStore->read([&](TNode& root) {
    TNode* node = findNode(root, segs);
    return node && !node->children.empty();
  });
}

std::vector<std::string> TRegistry::getKeyNames() {
  auto segs = currentSegments(FCurrentPath);
  return FStore->read([&](TNode& root) {
    std::vector<std::string> names;
    if (TNode* node = findNode(root, segs))
      for (const auto& c : node->children) names.push_back(c->name);
    return names;
  });
}

std::vector<std::string> TRegistry::getValueNames() {
  auto segs = currentSegments(FCurrentPath);
  return FStore->read([&](TNode& root) {
    std::vector<std::string> names;
    if (TNode* node = findNode(root, segs))
      for (const auto& v : node->values) names.push_back(v.name);
    return names;
  });
}

TRegDataType TRegistry::getDataType(const std::string& name) {
  auto segs = currentSegments(FCurrentPath);
  return FStore->read([&](TNode& root) {
    TNode* node = findNode(root, segs);
    TValue* v = node ? node->value(name) : nullptr;
    return v ? v->type : TRegDataType::rdUnknown;
  });
}

// A missing value reads as an empty string; a value of another type throws.
std::string TRegistry::readString(const std::string& name) {
  auto segs = currentSegments(FCurrentPath);
  return FStore->read([&](TNode& root) {
    TNode* node = findNode(root, segs);
    TValue* v = node ? node->value(name) : nullptr;
    if (!v) return std::string();
    if (v->type != TRegDataType::rdString)
      throw TRegistryError("Invalid data type for '" + name + "'");
    return v->text;
  });
}

// Unlike readString, a missing value throws here as well.
int32_t TRegistry::readInteger(const std::string& name) {
  auto segs = currentSegments(FCurrentPath);
  return FStore->read([&](TNode& root) {
    TNode* node = findNode(root, segs);
    TValue* v = node ? node->value(name) : nullptr;
    if (!v || v->type != TRegDataType::rdInteger)
      throw TRegistryError("Invalid data type for '" + name + "'");
    return v->integer;
  });
}

std::vector<uint8_t> TRegistry::readBinaryData(const std::string& name) {
  auto segs = currentSegments(FCurrentPath);
  return FStore->read([&](TNode& root) {
    TNode* node = findNode(root, segs);
    TValue* v = node ? node->value(name) : nullptr;
    // A missing value gives an empty vector.
    if (!v) return std::vector<uint8_t>();
    if (v->type != TRegDataType::rdBinary)
      throw TRegistryError("Invalid data type for '" + name + "'");
    return v->bytes;
  });
}

bool TRegistry::readBool(const std::string& name) { return readInteger(name) != 0; }

// Needs a binary value of exactly 8 bytes, taken as the bits of a double with the least
// significant byte first, the layout writeFloat stores.
double TRegistry::readFloat(const std::string& name) {
  auto bytes = readBinaryData(name);
  if (bytes.size() != sizeof(double)) throw TRegistryError("Invalid data type for '" + name + "'");
  uint64_t bits = 0;
  // Example: the bytes 00 00 00 00 00 00 F0 3F give the bits 0x3FF0000000000000, which is 1.0.
  for (size_t i = 0; i < sizeof bits; ++i) bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

namespace {

// Shared by every typed write. Read-only keys and over-long names are refused before any lock is
// taken. Inside modify it finds the current key, then creates the value or overwrites it; an
// overwritten value keeps its stored name and its position.
template <typename Set>
void writeValue(regstore::TStore& store, const std::string& currentPath, bool readOnly,
                const std::string& name, Set&& set) {
  auto fail = [&]() { return TRegistryError("Failed to set data for '" + name + "'"); };
  if (readOnly || name.size() > kMaxValueNameLength) throw fail();
  auto segs = currentSegments(currentPath);
  store.modify([&](TNode& root) {
    TNode* node = findNode(root, segs);
    // When the current key has been deleted since it was opened, nothing is created and the write
    // throws.
    if (!node) throw fail();
    TValue* v = node->value(name);
    if (!v) {
      node->values.push_back(TValue{});
      v = &node->values.back();
      v->name = name;
    }
    v->text.clear();
    v->bytes.clear();
    v->integer = 0;
    set(*v);
  });
}

}  // namespace

void TRegistry::writeString(const std::string& name, const std::string& value) {
  // A registry text ends at its first NUL; refuse rather than cut it silently.
  if (value.find('\0') != std::string::npos)
    throw TRegistryError("Failed to set data for '" + name + "'");
  writeValue(*FStore, FCurrentPath, FReadOnly, name, [&](TValue& v) {
    v.type = TRegDataType::rdString;
    v.text = value;
  });
}

void TRegistry::writeInteger(const std::string& name, int32_t value) {
  writeValue(*FStore, FCurrentPath, FReadOnly, name, [&](TValue& v) {
    v.type = TRegDataType::rdInteger;
    v.integer = value;
  });
}

void TRegistry::writeBinaryData(const std::string& name, const std::vector<uint8_t>& value) {
  writeValue(*FStore, FCurrentPath, FReadOnly, name, [&](TValue& v) {
    v.type = TRegDataType::rdBinary;
    v.bytes = value;
  });
}

void TRegistry::writeBool(const std::string& name, bool value) {
  writeInteger(name, value ? 1 : 0);
}

// Stored as 8 binary bytes, least significant first, which is the layout readFloat decodes.
void TRegistry::writeFloat(const std::string& name, double value) {
  auto bits = std::bit_cast<uint64_t>(value);
  std::vector<uint8_t> bytes(sizeof bits);
  for (size_t i = 0; i < sizeof bits; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  writeBinaryData(name, bytes);
}

// Returns false when the key is read-only, or when the current key or the value does not exist.
bool TRegistry::deleteValue(const std::string& name) {
  if (FReadOnly) return false;
  auto segs = currentSegments(FCurrentPath);
  return FStore->modify([&](TNode& root) {
    TNode* node = findNode(root, segs);
    if (!node) return false;
    auto it = std::find_if(node->values.begin(), node->values.end(),
                           [&](const TValue& v) { return sameName(v.name, name); });
    if (it == node->values.end()) return false;
    node->values.erase(it);
    return true;
  });
}

bool TRegistry::deleteKey(const std::string& key) {
  auto segs = splitPath(currentSegments(FCurrentPath), key);
  // An empty path such as "\" alone is refused, so the root cannot be deleted; deleting a key
  // removes its whole subtree.
  if (!segs || segs->empty()) return false;
  TSegments parent(segs->begin(), segs->end() - 1);
  return FStore->modify([&](TNode& root) {
    TNode* node = findNode(root, parent);
    return node && node->removeChild(segs->back());
  });
}

// Copies the subtree to newName, creating the target's parents, and removes the source when
// deleteOld is set. All of this happens in one modify, so other readers see the move whole.
void TRegistry::moveKey(const std::string& oldName, const std::string& newName, bool deleteOld) {
  auto from = splitPath(currentSegments(FCurrentPath), oldName);
  auto to = splitPath(currentSegments(FCurrentPath), newName);
  if (!from || !to || from->empty() || to->empty())
    throw TRegistryError("Cannot move key '" + oldName + "' to '" + newName + "'");
  auto isPrefix = [](const TSegments& a, const TSegments& b) {
    return a.size() <= b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const std::string& x, const std::string& y) { return sameName(x, y); });
  };
  // Example: moving A to A\B throws, while moving A to "a" names the same key and returns without
  // any change.
  if (isPrefix(*from, *to)) {
    if (from->size() == to->size()) return;  // the same key: nothing to move
    throw TRegistryError("Cannot move key '" + oldName + "' into itself");
  }
  FStore->modify([&](TNode& root) {
    TNode* src = findNode(root, *from);
    // A missing source is not an error; the tree stays as it is.
    if (!src) return;
    auto copy = src->clone();
    copy->name = to->back();
    TNode* parent = makeNode(root, TSegments(to->begin(), to->end() - 1));
    // Any key already at the target is removed before the copy is inserted in name order.
    parent->removeChild(to->back());
    auto pos = std::find_if(
        parent->children.begin(), parent->children.end(),
        [&](const std::unique_ptr<TNode>& c) { return nameLess(copy->name, c->name); });
    parent->children.insert(pos, std::move(copy));
    if (deleteOld) {
      TNode* oldParent = findNode(root, TSegments(from->begin(), from->end() - 1));
      if (oldParent) oldParent->removeChild(from->back());
    }
  });
}

// cancelUpdate ends the update and throws away every change made since the outermost beginUpdate.
void TRegistry::beginUpdate() { FStore->beginUpdate(); }
void TRegistry::endUpdate() { FStore->endUpdate(false); }
void TRegistry::cancelUpdate() { FStore->endUpdate(true); }

// The hook is shared by every TRegistry and store in the process and runs before the rename of
// each save.
void TRegistry::setBeforeRenameHook(std::function<void()> hook) {
  beforeRenameHook() = std::move(hook);
}

}  // namespace vdn

/*
 * Implements the base farm-system object: an attribute record built from a type text, a list of
 * owned children, and XML library files for the node tree. On save, nodeToXML builds the library
 * text, which is converted by utf8ToCp1252Xml, gzip-compressed and written through a temporary
 * file. Loading accepts plain XML or gzip, zlib or raw deflate data, and validates the whole node
 * tree before building anything. It then creates children node by node through each parent's
 * canContain and createNewObj. A load failure in one object marks it empty and is passed up as a
 * warning instead of stopping the load.
 */
#include "farmsystem/gobject.h"

#include "core/codepage.h"
#include "core/sdmlvalue.h"
#include "core/stddate.h"
#include "core/stdstrng.h"
#include "core/textformat.h"
#include "farmsystem/treepsr.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vdn {

// Indexed by item type, so the order must match the type numbers; itemTypeName falls back to "item
// type N" outside the array.
const std::array<const char*, ITEM_TYPE_COUNT> ItemTypeNames = {
    "Report",
    "Management policy",
    "Livestock",
    "Soil Water",
    "Costs",
    "Grasses",
    "Weather",
    "Paddock",
    "Library",
    "Property",
    "Folder",
    "Pasture",
    "Soil",
    "Farm System",
    "Replacement rule",
    "Reproduction rule",
    "Maintenance Feeding rule",
    "Grazing rule",
    "Stocking rate rule",
    "Production Feeding rule",
    "Hay Cutting rule",
    "Prices",
    "Supplement",
    "Management rule",
    "Analysis",
    "Issue",
    "Enterprise",
    "Shearing rule",
    "Animal husbandry",
    "Pasture rule",
};

// Spliced into the type texts; the id, name, descr and changed accessors below read these four
// fields.
const char* const STANDARD_FIELDS_DDML =
    "<field name=\"id\" kind=\"string\"/>"
    "<field name=\"name\" kind=\"string\"/>"
    "<field name=\"descr\" kind=\"string\"/>"
    "<field name=\"changed\" kind=\"double\"/>";

// Codes of 100 and above mark folders: code 116 is a folder of type 16, and generateItemCode(16,
// true) gives 116 back.
int itemTypeOfCode(int itemCode) { return itemCode % 100; }
bool isFolderCode(int itemCode) { return itemCode / 100 > 0; }
int generateItemCode(int itemType, bool isFolder) { return isFolder ? itemType + 100 : itemType; }

std::string itemTypeName(int itemType) {
  if (itemType >= 0 && itemType < ITEM_TYPE_COUNT) return ItemTypeNames[itemType];
  return "item type " + std::to_string(itemType);
}

// Opens a table and its body with an escaped caption. The name is left out when empty or equal to
// the type name, and callers close tbody and table.
std::string htmlTableStart(std::string_view tableClass, int itemType, std::string_view name) {
  const std::string typeName = itemTypeName(itemType);
  std::string s =
      "<table class=\"" + std::string(tableClass) + "\">\r\n<caption><b>" + htmlEscape(typeName);
  if (!name.empty() && name != typeName) s += ": " + htmlEscape(name);
  return s + "</b></caption>\r\n<tbody>\r\n";
}

// One set of limits shared by every reader in the process.
TLibraryReaderLimits& libraryReaderLimits() {
  static TLibraryReaderLimits limits;
  return limits;
}

namespace {

const char* const CRLF = "\r\n";
// The characters the node writer escapes in names (a view, so the text escaper is chosen).
constexpr std::u32string_view NAME_ESCAPES = U"\"&'<>";
// Nesting allowed inside one init element (records of arrays of records ...).
constexpr int MAX_VALUE_DEPTH = 64;

// An empty clock means libraryClockNow falls back to the real local clock.
TLocalClock& clockSlot() {
  static TLocalClock clock;
  return clock;
}

// Seconds since 1970 shifted by the local offset from UTC, so the value counts local wall-clock
// seconds.
std::int64_t realLocalClock() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return static_cast<std::int64_t>(now) + tm.tm_gmtoff;
}

// 30 Dec 1899 counted from 1 Jan 1970.
const std::int64_t DATE_TIME_EPOCH_DAYS = daysFromCivil(1899, 12, 30);

// Keeps only the last two digits: 123 gives "23".
std::string twoDigits(unsigned n) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02u", n % 100);
  return buf;
}

// Allows surrounding spaces and tabs and one leading '+'. The rest must be a complete in-range
// base-10 number, so "12x" and "" fail.
bool parseInt32(std::string_view s, std::int32_t& out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
  return ec == std::errc() && end == s.data() + s.size();
}

// Numbers in files are written with "."; files saved under a comma locale are read as well.
bool parseFileReal(std::string_view s, double& out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  std::string t(s);
  // Every comma becomes a point, so "1,5" reads as 1.5; infinities and NaN are rejected after
  // parsing.
  std::replace(t.begin(), t.end(), ',', '.');
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out, std::chars_format::general);
  return ec == std::errc() && end == t.data() + t.size() && std::isfinite(out);
}

bool isElementNamed(XMLNode n, std::string_view name) {
  return n.type() == XML_NODE_ELEMENT && std::string_view(n.name()) == name;
}

// Checks, before anything is built, what would otherwise fail half-way: item codes, and nesting
// deep enough to exhaust the stack of the recursive readers.
void validateNodeTree(XMLNode top) {
  // Two explicit stacks stand in for recursion. Nodes are limited by the configured depth, each
  // other element under a node is walked on its own stack up to MAX_VALUE_DEPTH, and each node's
  // item code must parse.
  const int maxDepth = libraryReaderLimits().maxNodeDepth;
  std::vector<std::pair<XMLNode, int>> nodes{{top, 1}};
  std::vector<std::pair<XMLNode, int>> values;
  while (!nodes.empty()) {
    auto [node, depth] = nodes.back();
    nodes.pop_back();
    if (depth > maxDepth) {
      throw LibraryFormatError("nodes nested deeper than " + std::to_string(maxDepth));
    }
    std::int32_t code = 0;
    if (!parseInt32(node.attribute("type").value(), code)) {
      throw LibraryFormatError("invalid item code \"" +
                               std::string(node.attribute("type").value()) + "\" in node \"" +
                               node.attribute("text").value() + "\"");
    }
    for (XMLNode c = node.first_child(); c; c = c.next_sibling()) {
      if (c.type() != XML_NODE_ELEMENT) continue;
      if (isElementNamed(c, "node")) {
        nodes.emplace_back(c, depth + 1);
        continue;
      }
      // Each value child starts a fresh walk at depth 1.
      values.assign(1, {c, 1});
      while (!values.empty()) {
        auto [v, vdepth] = values.back();
        values.pop_back();
        if (vdepth > MAX_VALUE_DEPTH) {
          throw LibraryFormatError("values nested deeper than " + std::to_string(MAX_VALUE_DEPTH) +
                                   " in node \"" + node.attribute("text").value() + "\"");
        }
        for (XMLNode g = v.first_child(); g; g = g.next_sibling()) {
          if (g.type() == XML_NODE_ELEMENT) values.emplace_back(g, vdepth + 1);
        }
      }
    }
  }
}

// Owns a zlib inflate stream. ready is false when initialisation failed, and only then is
// inflateEnd skipped.
struct Inflater {
  z_stream zs{};
  bool ready = false;
  explicit Inflater(int windowBits) { ready = inflateInit2(&zs, windowBits) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&zs);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

enum class InflateResult { ok, damaged, truncated, tooLarge };

// Decompresses all of in into out, stopping once out would pass cap bytes. zmsg receives zlib's
// message when the stream is damaged.
InflateResult inflateAll(std::string_view in, int windowBits, std::size_t cap, std::string& out,
                         std::string& zmsg) {
  Inflater inf(windowBits);
  if (!inf.ready) return InflateResult::damaged;
  z_stream& zs = inf.zs;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  // avail_in is 32-bit, so larger input is fed in pieces, each one as the previous is used up.
  zs.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT32_MAX));
  std::size_t fed = zs.avail_in;
  out.clear();
  char buf[65536];
  for (;;) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    int ret = inflate(&zs, Z_NO_FLUSH);
    std::size_t produced = sizeof buf - zs.avail_out;
    // The check comes before the append, so out never exceeds cap.
    if (out.size() + produced > cap) return InflateResult::tooLarge;
    out.append(buf, produced);
    if (zs.avail_in == 0 && fed < in.size()) {
      std::size_t more = std::min<std::size_t>(in.size() - fed, UINT32_MAX);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
      zs.avail_in = static_cast<uInt>(more);
      fed += more;
    }
    if (ret == Z_STREAM_END) {
      // A further gzip member continues the same file; anything else after the end is ignored.
      if (windowBits > 15 && zs.avail_in >= 2 && zs.next_in[0] == 0x1f && zs.next_in[1] == 0x8b) {
        if (inflateReset(&zs) != Z_OK) return InflateResult::damaged;
        continue;
      }
      return InflateResult::ok;
    }
    if (ret == Z_OK) continue;
    // Z_BUF_ERROR with input left means more output room is needed; with no input left, the stream
    // stopped before its end.
    if (ret == Z_BUF_ERROR) {
      if (zs.avail_in == 0) return InflateResult::truncated;
      continue;
    }
    if (zs.msg) zmsg = zs.msg;
    return InflateResult::damaged;
  }
}

// Byte order marks for UTF-8, UTF-16 little-endian and UTF-16 big-endian.
bool startsWithBom(std::string_view b) {
  return b.substr(0, 3) == "\xEF\xBB\xBF" || b.substr(0, 2) == "\xFF\xFE" ||
         b.substr(0, 2) == "\xFE\xFF";
}

// Counts as plain XML when the data starts with a BOM, has an XML declaration in the first 50
// bytes, or has "<library" after at most 50 whitespace bytes.
bool looksLikePlainText(std::string_view bytes) {
  if (startsWithBom(bytes)) return true;
  if (bytes.substr(0, 50).find("<?xml version=") != std::string_view::npos) return true;
  // A folder file has no declaration.
  std::size_t i = 0;
  while (i < bytes.size() && i < 50 &&
         (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
    ++i;
  return bytes.substr(i, 8) == "<library";
}

std::string readFileBytes(const std::string& filename) {
  std::ifstream in(filename, std::ios::binary);
  if (!in) {
    throw FarmSystemError("Cannot open file \"" + filename + "\". " + std::strerror(errno));
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0) throw FarmSystemError("Cannot read file \"" + filename + "\"");
  // The raw file is bounded by the same limit as decompressed text.
  std::size_t cap = libraryReaderLimits().maxDecompressedBytes;
  if (static_cast<std::uint64_t>(size) > cap) {
    throw LibraryFormatError(filename + ": file larger than " + std::to_string(cap) + " bytes");
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0 && !in.read(bytes.data(), size)) {
    throw FarmSystemError("Cannot read file \"" + filename + "\"");
  }
  return bytes;
}

// "a/b/c.xml" gives "c.xml"; only '/' counts as a separator.
std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "a/b" gives "a", "/b" gives "/", and a bare name gives ".".
std::string dirName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// One generator per thread, seeded once from eight random_device words, so threads share no
// generator state.
std::mt19937_64& idGenerator() {
  thread_local std::mt19937_64 gen = [] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }();
  return gen;
}

}  // namespace

void setLibraryClock(TLocalClock clock) { clockSlot() = std::move(clock); }

// A non-empty installed clock replaces the system clock for every caller.
std::int64_t libraryClockNow() { return clockSlot() ? clockSlot()() : realLocalClock(); }

// Days since 30 Dec 1899, with the time of day as the fraction: 0 local seconds gives 25569.0, and
// noon adds 0.5.
double localClockToDateTime(std::int64_t localSeconds) {
  return static_cast<double>(localSeconds) / 86400.0 - static_cast<double>(DATE_TIME_EPOCH_DAYS);
}

std::string formatDateTimeText(double dateTime, bool withSeconds) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Years 1..9999 only: a stored value from a damaged file must not overflow the conversion.
  if (!std::isfinite(dateTime) || dateTime < -693593.0 || dateTime >= 2958466.0) return {};
  double whole = std::floor(dateTime);
  // Seconds round to the nearest, and a value that rounds to 86400 becomes 00:00 of the next day.
  auto secs = static_cast<std::int64_t>(std::llround((dateTime - whole) * 86400.0));
  auto days = static_cast<std::int64_t>(whole);
  if (secs >= 86400) {
    secs -= 86400;
    ++days;
  }
  long long y;
  unsigned m, d;
  civilFromDays(days + DATE_TIME_EPOCH_DAYS, y, m, d);
  // For example, 25569.5 gives "01 Jan 1970 12:00", with ":00" added when withSeconds is set.
  std::string s = twoDigits(d) + " " + months[m - 1] + " " + std::to_string(y) + " " +
                  twoDigits(static_cast<unsigned>(secs / 3600)) + ":" +
                  twoDigits(static_cast<unsigned>(secs / 60 % 60));
  if (withSeconds) s += ":" + twoDigits(static_cast<unsigned>(secs % 60));
  return s;
}

// ---------------------------------------------------------------------------------------------
// Construction and attributes

TSownfieldObject::TSownfieldObject() = default;

// The record is released before the children, and the children are destroyed from last to first.
TSownfieldObject::~TSownfieldObject() {
  attributes.reset();
  while (!FCompList.empty()) FCompList.pop_back();
}

// Must run before any accessor, since each one reads through attributes; it also gives the object
// a new ID.
void TSownfieldObject::initAttributes(std::string_view typeText) {
  FDDMLType = typeText;
  // Every object of a class has the same type text; it is parsed once and copied after.
  thread_local std::unordered_map<std::string, std::unique_ptr<TDDMLValue>> prototypes;
  auto it = prototypes.find(FDDMLType);
  if (it == prototypes.end()) {
    it = prototypes.emplace(FDDMLType, std::make_unique<TDDMLValue>(typeText, "")).first;
  }
  attributes = std::make_unique<TDDMLValue>(*it->second);
  setID(generateID());
}

// Gives 32 upper-case hex digits in 8-4-4-4-12 groups inside braces. The version nibble is set to
// 4, and the top two bits of the fourth group are set to binary 10.
std::string TSownfieldObject::generateID() {
  std::mt19937_64& gen = idGenerator();
  std::uint64_t hi = gen(), lo = gen();
  hi = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;  // version 4
  lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // RFC 4122 variant
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
  return buf;
}

// nullptr when the object has no attribute value in record form.
TTypedValue* TSownfieldObject::field(std::string_view fieldName) const {
  if (!attributes || !attributes->isRecord()) return nullptr;
  return attributes->getFieldByName(fieldName);
}

std::string TSownfieldObject::ID() const { return getStrValue(field("id")); }
void TSownfieldObject::setID(std::string_view id) { setStrValue(field("id"), id); }
std::string TSownfieldObject::Name() const { return getStrValue(field("name")); }
void TSownfieldObject::setName(std::string_view name) { setStrValue(field("name"), name); }
std::string TSownfieldObject::Descr() const { return getStrValue(field("descr")); }
void TSownfieldObject::setDescr(std::string_view descr) { setStrValue(field("descr"), descr); }
double TSownfieldObject::ChangedTime() const { return getRealValue(field("changed")); }
void TSownfieldObject::setChangedTime(double t) { setRealValue(field("changed"), t); }

// ---------------------------------------------------------------------------------------------
// Accessors

std::string TSownfieldObject::getStrValue(const TTypedValue* value, std::string_view def) {
  // The readers share one rule: a null value or a TypedValueError gives the default, and other
  // exceptions pass through.
  if (!value) return std::string(def);
  try {
    return value->asString();
  } catch (const TypedValueError&) {
    return std::string(def);
  }
}

double TSownfieldObject::getRealValue(const TTypedValue* value, double def) {
  if (!value) return def;
  try {
    return value->asDouble();
  } catch (const TypedValueError&) {
    return def;
  }
}

std::int64_t TSownfieldObject::getIntValue(const TTypedValue* value, std::int64_t def) {
  if (!value) return def;
  try {
    return value->asInteger();
  } catch (const TypedValueError&) {
    return def;
  }
}

bool TSownfieldObject::getBoolValue(const TTypedValue* value, bool def) {
  if (!value) return def;
  try {
    return value->asBoolean();
  } catch (const TypedValueError&) {
    return def;
  }
}

TPackedDate TSownfieldObject::getDateValue(const TTypedValue* value) {
  std::string text = getStrValue(value);
  TPackedDate d = 0;
  // Empty and unparsable text both read as 0, so a 0 cannot be told apart from a failed read.
  if (text.empty() || !tokenToDate(text, d)) return 0;
  return d;
}

std::string TSownfieldObject::getFieldStr(const TTypedValue* record, std::string_view fieldName,
                                          std::string_view def) {
  // The default covers a missing or non-record value and a missing field.
  if (!record || !record->isRecord()) return std::string(def);
  const TTypedValue* f = record->getFieldByName(fieldName);
  return f ? getStrValue(f, def) : std::string(def);
}

void TSownfieldObject::setStrValue(TTypedValue* value, std::string_view text) {
  // The writers do nothing on a null value, so writes to fields the type lacks are dropped.
  if (value) value->setValue(text);
}
void TSownfieldObject::setRealValue(TTypedValue* value, double x) {
  if (value) value->setValue(x);
}
void TSownfieldObject::setIntValue(TTypedValue* value, std::int64_t n) {
  if (value) value->setValue(n);
}
void TSownfieldObject::setBoolValue(TTypedValue* value, bool b) {
  if (value) value->setValue(b);
}
void TSownfieldObject::setDateValue(TTypedValue* value, TPackedDate date) {
  if (!value) return;
  // 0 is stored as empty text, and other dates as day and month only.
  value->setValue(std::string_view(date == 0 ? std::string() : formatPackedDate(date, "D mmm")));
}

// ---------------------------------------------------------------------------------------------
// Children

TSownfieldObject* TSownfieldObject::getChildComponent(int index) const {
  // nullptr outside 0..childCount()-1; children are 0-based, unlike record members.
  if (index < 0 || index >= childCount()) return nullptr;
  return FCompList[static_cast<std::size_t>(index)].get();
}

std::vector<TSownfieldObject*>& TSownfieldObject::getChildComponents(
    std::vector<TSownfieldObject*>& childList, bool recurse) const {
  // Appends without clearing, each parent before its children.
  for (const auto& c : FCompList) {
    childList.push_back(c.get());
    if (recurse) c->getChildComponents(childList, true);
  }
  return childList;
}

std::vector<TSownfieldObject*>& TSownfieldObject::findAllChildObjectsOfType(
    int iItemType, std::vector<TSownfieldObject*>& childList) const {
  // Clears the list first and looks at direct children only.
  childList.clear();
  for (const auto& c : FCompList) {
    if (c->ItemType() == iItemType) childList.push_back(c.get());
  }
  return childList;
}

TSownfieldObject* TSownfieldObject::findFirstObjectOfType(int iItemType, bool recurse) const {
  // Searches depth-first: each child is tested before its descendants, and a whole subtree is
  // searched before the next sibling.
  for (const auto& c : FCompList) {
    if (c->ItemType() == iItemType) return c.get();
    if (recurse) {
      if (TSownfieldObject* found = c->findFirstObjectOfType(iItemType, true)) return found;
    }
  }
  return nullptr;
}

TSownfieldObject* TSownfieldObject::createChildObj(int iItemType, bool aFolder,
                                                   std::string_view name, bool createEmpty,
                                                   int atIndex) {
  std::unique_ptr<TSownfieldObject> obj = createNewObj(generateItemCode(iItemType, aFolder));
  if (!obj) return nullptr;
  // Empty is set from the caller's flag before the name is set.
  obj->Empty = createEmpty;
  obj->setName(name);
  // Indexes outside 0..childCount() append, which the 99999 default below relies on.
  if (atIndex < 0 || atIndex > childCount()) return addChildObj(std::move(obj));
  return insertChildObj(std::move(obj), atIndex);
}

TSownfieldObject* TSownfieldObject::createChildObj(int iItemType, bool aFolder,
                                                   std::string_view name, bool createEmpty) {
  return createChildObj(iItemType, aFolder, name, createEmpty, 99999);
}

TSownfieldObject* TSownfieldObject::addChildObj(std::unique_ptr<TSownfieldObject> newObj) {
  if (!newObj) return nullptr;
  // Takes ownership and sets the parent link.
  newObj->FParent = this;
  FCompList.push_back(std::move(newObj));
  return FCompList.back().get();
}

TSownfieldObject* TSownfieldObject::insertChildObj(std::unique_ptr<TSownfieldObject> newObj,
                                                   int atIndex) {
  if (!newObj) return nullptr;
  // Out-of-range indexes are clamped to the ends instead of being refused.
  atIndex = std::clamp(atIndex, 0, childCount());
  newObj->FParent = this;
  auto it = FCompList.insert(FCompList.begin() + atIndex, std::move(newObj));
  return it->get();
}

int TSownfieldObject::indexOfChild(const TSownfieldObject* child) const {
  for (std::size_t i = 0; i < FCompList.size(); ++i) {
    if (FCompList[i].get() == child) return static_cast<int>(i);
  }
  return -1;
}

void TSownfieldObject::deleteChild(const TSownfieldObject* objItem) {
  // A pointer that is not a direct child is ignored.
  int i = indexOfChild(objItem);
  if (i >= 0) deleteChild(i);
}

void TSownfieldObject::deleteChild(int index) {
  if (index < 0 || index >= childCount()) return;
  FCompList.erase(FCompList.begin() + index);
}

void TSownfieldObject::deleteChildren() {
  while (!FCompList.empty()) FCompList.pop_back();
}

void TSownfieldObject::deleteChildren(int iItemType) {
  // Runs back to front so erasing does not shift children not yet tested.
  for (int i = childCount() - 1; i >= 0; --i) {
    if (FCompList[static_cast<std::size_t>(i)]->ItemType() == iItemType) deleteChild(i);
  }
}

int TSownfieldObject::moveChild(int curIndex, int newIndex) {
  // Both indexes must name existing children; otherwise nothing moves and curIndex is returned.
  if (curIndex < 0 || curIndex >= childCount() || newIndex < 0 || newIndex >= childCount())
    return curIndex;
  auto obj = std::move(FCompList[static_cast<std::size_t>(curIndex)]);
  FCompList.erase(FCompList.begin() + curIndex);
  FCompList.insert(FCompList.begin() + newIndex, std::move(obj));
  return newIndex;
}

bool TSownfieldObject::moveChild(const TSownfieldObject* child, int direction) {
  int i = indexOfChild(child);
  if (i < 0) return false;
  // false when the child is not found or is already at the end it would move towards.
  return moveChild(i, i + direction) != i;
}

bool TSownfieldObject::anyDescendantEmpty() const {
  for (const auto& c : FCompList) {
    if (c->Empty || c->anyDescendantEmpty()) return true;
  }
  return false;
}

bool TSownfieldObject::sameStructure(const TSownfieldObject& other, bool recurse) const {
  // Compares position by position over the other object's children only; any children this object
  // has beyond that count are not compared.
  for (int i = 0; i < other.childCount(); ++i) {
    const TSownfieldObject* mine = getChildComponent(i);
    const TSownfieldObject* theirs = other.getChildComponent(i);
    if (!mine || mine->ItemType() != theirs->ItemType()) return false;
    if (recurse && !mine->sameStructure(*theirs, true)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Copying

void TSownfieldObject::copyFrom(const TTypedValue& source) {
  if (!attributes) return;
  // Assign into a copy so that a failed assignment leaves the record as it was.
  auto next = std::make_unique<TDDMLValue>(*attributes);
  next->setValue(source);
  attributes = std::move(next);
}

void TSownfieldObject::copyFrom(const TSownfieldObject& source) {
  if (!attributes) return;
  // Only objects with the same item code, folder flag included, can exchange attributes.
  if (source.FItemCode != FItemCode) {
    throw FarmSystemError("Cannot copy attributes from type: " + std::to_string(source.FItemCode) +
                          " to type: " + std::to_string(FItemCode));
  }
  if (source.attributes) copyFrom(*source.attributes);
  FAllowSave = source.FAllowSave;
  FAllowParamEdits = source.FAllowParamEdits;
}

void TSownfieldObject::copyFrom(const TSownfieldObject& source, bool copyId, bool copyName) {
  // Saves the object's own name and ID so they can be put back when they are not to be copied.
  std::string ownName = Name();
  std::string ownId = ID();
  copyFrom(source);
  if (!copyName) setName(ownName);
  if (!copyId) setID(ownId);
}

void TSownfieldObject::copyTo(TTypedValue* dest) const {
  if (!attributes) return;
  if (!dest) {
    throw FarmSystemError("Cannot copy to destination TTypedValue from type: " +
                          std::to_string(FItemCode));
  }
  dest->setValue(*attributes);
}

void TSownfieldObject::copyAllTo(TSownfieldObject& dest, bool copyID) const {
  // Replaces the destination's whole subtree. Children are recreated empty under their own names,
  // then each recursive copy sets its Empty flag from the source child.
  dest.deleteChildren();
  dest.copyFrom(*this, copyID, true);
  dest.Empty = Empty;
  for (const auto& c : FCompList) {
    TSownfieldObject* made = dest.createChildObj(c->ItemType(), c->isFolder(), c->Name(), true);
    // The destination cannot hold that kind: the child is left behind.
    if (!made) continue;
    c->copyAllTo(*made, copyID);
  }
}

bool TSownfieldObject::copyEachChildFrom(const TSownfieldObject& srcObj, bool recurse, bool copyID,
                                         bool copyName) {
  // Returns false and changes nothing unless sameStructure holds, so the paired children below
  // always exist.
  if (!sameStructure(srcObj, recurse)) return false;
  for (int i = 0; i < srcObj.childCount(); ++i) {
    TSownfieldObject* mine = getChildComponent(i);
    const TSownfieldObject* theirs = srcObj.getChildComponent(i);
    mine->copyFrom(*theirs, copyID, copyName);
    if (recurse) mine->copyEachChildFrom(*theirs, true, copyID, copyName);
  }
  return true;
}

namespace {

// Stored records meet the object's fields by name, not by position: a file written by another
// version may hold fewer fields, or the same ones in another order. Fields the object does not
// have are passed over.
void assignByName(TTypedValue& dest, const TTypedValue& source) {
  // Scalars, and arrays paired with records, are assigned whole. Arrays are resized to the source
  // length and matched element by element. A stored record with fields b and a fills the
  // destination's a and b in whatever order the destination has them.
  if (dest.isScalar() || source.isScalar() || dest.isArray() != source.isArray()) {
    dest.setValue(&source);
    return;
  }
  if (dest.isArray()) {
    dest.setElementCount(source.memberCount());
    for (int i = 1; i <= source.memberCount(); ++i)
      assignByName(*dest.getMember(i), *source.getMember(i));
    return;
  }
  for (int i = 1; i <= source.memberCount(); ++i) {
    const TTypedValue* s = source.getMember(i);
    if (TTypedValue* d = dest.getFieldByName(s->name())) assignByName(*d, *s);
  }
}

}  // namespace

bool TSownfieldObject::copyInit(std::string_view initName, const TTypedValue& source) {
  // false when the object has no field of that name or any exception is raised.
  TTypedValue* f = field(initName);
  if (!f) return false;
  try {
    if (f->isScalar()) {
      f->setValue(source);
      return true;
    }
    // A structured value is tried on a copy first, so a failure leaves the field whole.
    TDDMLValue trial(*f);
    assignByName(trial, source);
    f->setValue(trial);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TSownfieldObject::askOverwrite(const TSownfieldObject& srcObj) const {
  double own = ChangedTime(), theirs = srcObj.ChangedTime();
  // The dated prompt appears only when both times are set and the source is older.
  if (own > 0 && theirs > 0 && theirs < own) {
    return "Are you sure you want to overwrite \r\r" + Name() + " " +
           formatDateTimeText(own, true) + " with \r" + srcObj.Name() + " " +
           formatDateTimeText(theirs, true) + " ?";
  }
  return "Are you sure you want to overwrite " + Name() + " with " + srcObj.Name() + "?";
}

// ---------------------------------------------------------------------------------------------
// Checks

int TSownfieldObject::testValidity(std::string& sMessage, bool bRecurse) {
  // Without recursion this checks nothing and returns 0. With recursion, the children's counts add
  // up until the first child that leaves a message, and that message is returned.
  sMessage.clear();
  if (!bRecurse) return 0;
  int count = 0;
  for (const auto& c : FCompList) {
    std::string childMessage;
    count += c->testValidity(childMessage, true);
    if (!childMessage.empty()) {
      sMessage = childMessage;
      break;
    }
  }
  return count;
}

int TSownfieldObject::checkStructure(bool doFix, std::string& sMessage) {
  sMessage.clear();
  int result = 0;
  // Children are visited last to first so a deletion does not shift those still to be visited, and
  // folders may hold any type. A disallowed child with doFix false stops the walk with result 1.
  for (int i = childCount() - 1; i >= 0 && result == 0; --i) {
    TSownfieldObject* child = FCompList[static_cast<std::size_t>(i)].get();
    bool kept = true;
    if (!isFolder() && !canContain(child->ItemType())) {
      sMessage =
          "A " + itemTypeName(ItemType()) + " cannot contain a " + itemTypeName(child->ItemType());
      if (doFix) {
        deleteChild(i);
        kept = false;
      } else {
        result = 1;
      }
    }
    if (result == 0 && kept) result = child->checkStructure(doFix, sMessage);
  }
  TypeSet wanted = shouldContain();
  // Type 0 is never required. Without doFix every missing type is reported in turn, so sMessage
  // names the last one and the result is 2. With doFix, each missing child is created empty and
  // checked, and the first failure stops the loop.
  for (int t = 1; t < ITEM_TYPE_COUNT; ++t) {
    if (!wanted.test(static_cast<std::size_t>(t))) continue;
    if (findFirstObjectOfType(t, false)) continue;
    sMessage = "A " + itemTypeName(ItemType()) + " should contain a " + itemTypeName(t);
    if (!doFix) {
      result = 2;
      continue;
    }
    TSownfieldObject* made = createChildObj(t, false, "[add " + itemTypeName(t) + "]", true);
    result = made ? made->checkStructure(doFix, sMessage) : 2;
    if (result != 0) break;
  }
  return result;
}

// Walks descendants in pre-order, excluding the object itself. The first holder of an ID keeps it,
// and each later holder is counted and, if asked, given a fresh ID.
int TSownfieldObject::checkIDS(bool makeAllUnique) {
  std::vector<TSownfieldObject*> all;
  getChildComponents(all, true);
  std::unordered_set<std::string> seen;
  int count = 0;
  for (TSownfieldObject* obj : all) {
    std::string id = obj->ID();
    if (seen.count(id)) {
      ++count;
      if (makeAllUnique) {
        obj->setID(generateID());
        id = obj->ID();
      }
    }
    seen.insert(id);
  }
  return count;
}

// The base holds no children, so loadChildFromDOC skips them and, unless the object is a folder,
// checkStructure deletes or reports them.
bool TSownfieldObject::canContain(int /*iItemType*/) const { return false; }

TypeSet TSownfieldObject::shouldContain() const { return {}; }

bool TSownfieldObject::isOlderVersion(double v) const {
  // Versions compare in truncated thousandths: a stored 0.0999 is older than 0.1, while 0.1004
  // counts as equal to it.
  return std::trunc(FParsedVersion * 1000.0) < std::trunc(v * 1000.0);
}

// ---------------------------------------------------------------------------------------------
// Descriptions

std::string TSownfieldObject::description() const { return descriptionBrief(); }

std::string TSownfieldObject::descriptionBrief() const {
  return itemTypeName(ItemType()) + ": " + Descr();
}

std::string TSownfieldObject::asHTML(bool /*bRecurse*/) const {
  const std::string typeName = itemTypeName(ItemType());
  if (Empty) return "<b>" + typeName + "</b> not initialised.";
  std::string name = Name();
  std::string s = "<table>\r\n<caption><b>" + htmlEscape(typeName);
  if (!name.empty() && name != typeName) s += ": " + htmlEscape(name);
  s += "</b></caption>\r\n<tbody>\r\n";
  std::string descr = Descr();
  if (!descr.empty()) {
    s += "<tr>\r<th class=\"row\">Description</th>\r<td>" + htmlEscape(descr) + "</td>\r</tr>\r\n";
  }
  s += "</tbody>\r\n</table>\r\n";
  return s;
}

// ---------------------------------------------------------------------------------------------
// Object XML

std::string TSownfieldObject::asSDMLInit(int indent, int tab) const {
  std::string s;
  if (!attributes) return s;
  TSDMLValue writer;
  // One text block per attribute member, joined by CRLF; a negative indent gives tab 0 for
  // unformatted output.
  for (int i = 1; i <= attributes->memberCount(); ++i) {
    if (i > 1) s += CRLF;
    s += writer.getText(*attributes->getMember(i), indent, indent < 0 ? 0 : tab);
  }
  return s;
}

void TSownfieldObject::nodeToXML(std::string& out, bool formatted, int depth) const {
  const std::string ind =
      formatted ? std::string(static_cast<std::size_t>(depth), ' ') : std::string();
  // Names are escaped with NAME_ESCAPES, and the version written is FVersion, not the version read
  // from the file.
  out += ind + "<node text=\"" + escapeXMLText(Name(), NAME_ESCAPES) + "\" type=\"" +
         std::to_string(FItemCode) + "\" empty=\"" + (Empty ? "True" : "False") + "\" ver=\"" +
         formatGeneral(FVersion) + "\">" + CRLF;
  if (attributes) {
    std::string inits = asSDMLInit(formatted ? depth + 1 : -1, formatted ? 1 : -1);
    if (!inits.empty()) out += inits + CRLF;
  }
  // Each child nests one level deeper and ends in CRLF, which saveToXML relies on when trimming.
  for (const auto& c : FCompList) c->nodeToXML(out, formatted, depth + 1);
  out += ind + "</node>" + CRLF;
}

std::string TSownfieldObject::saveToXML(bool formatted) const {
  std::string out;
  nodeToXML(out, formatted, 0);
  // Drops the final CRLF after the outermost closing tag.
  out.resize(out.size() - 2);  // no line end after the last line
  return out;
}

std::string TSownfieldObject::libraryFileText() const {
  std::string type = ObjectType();
  // The node tree goes in unformatted inside a library element, with the object type as an escaped
  // attribute when not empty.
  std::string s = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<library";
  if (!type.empty()) s += " type=\"" + escapeXMLText(type, NAME_ESCAPES) + "\"";
  s += ">\r\n" + saveToXML(false) + "\r\n</library>\r\n";
  return s;
}

// ---------------------------------------------------------------------------------------------
// Library files

std::string TSownfieldObject::compressLibraryText(const std::string& cp1252Text,
                                                  const std::string& filename,
                                                  std::int64_t localSeconds) {
  z_stream zs{};
  // Uses level 1, gzip wrapping (15 + 16) and memory level 9.
  if (deflateInit2(&zs, 1, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw FarmSystemError("Cannot compress \"" + filename + "\"");
  }
  // The gzip header carries the base name converted to cp1252 and the local time cut to 32 bits.
  std::string name8 = utf8ToCp1252(baseName(filename));
  gz_header head{};
  head.text = 0;
  head.time = static_cast<uLong>(static_cast<std::uint32_t>(localSeconds));
  head.os = 0;
  head.extra = Z_NULL;
  head.name = reinterpret_cast<Bytef*>(name8.data());
  head.comment = Z_NULL;
  head.hcrc = 0;
  deflateSetHeader(&zs, &head);
  std::string out;
  // The buffer is sized by deflateBound plus room for the header name, so one Z_FINISH call is
  // expected to finish. Any other result throws after the stream is freed.
  out.resize(deflateBound(&zs, static_cast<uLong>(cp1252Text.size())) + name8.size() + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(cp1252Text.data()));
  zs.avail_in = static_cast<uInt>(cp1252Text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int ret = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (ret != Z_STREAM_END) throw FarmSystemError("Cannot compress \"" + filename + "\"");
  return out;
}

void TSownfieldObject::writeFileAtomically(const std::string& filename, const std::string& bytes) {
  // Removes the temporary file, if one was made, and throws with the system error text.
  auto fail = [&](const std::string& tmp, int err) {
    if (!tmp.empty()) ::unlink(tmp.c_str());
    throw FarmSystemError("Cannot create file \"" + filename + "\". " + std::strerror(err));
  };
  // The new content goes beside the target and replaces it in one step, so a failed write
  // leaves the old file whole.
  std::string tmpl = dirName(filename) + "/." + baseName(filename) + ".XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) fail({}, errno);
  struct stat st {};
  mode_t mode;
  // An existing file's permission bits are kept. A new file gets 0666 less the umask, which is
  // read by setting it and then restoring it.
  if (::stat(filename.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::size_t done = 0;
  // Short writes resume where they stopped, and EINTR retries.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      fail(tmpl, err);
    }
    done += static_cast<std::size_t>(n);
  }
  // The data is flushed to disk before the rename replaces the target.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    fail(tmpl, err);
  }
  if (::close(fd) != 0) fail(tmpl, errno);
  if (::rename(tmpl.c_str(), filename.c_str()) != 0) fail(tmpl, errno);
}

void TSownfieldObject::saveToFile(const std::string& filename) {
  // The clock set by setLibraryClock, if any, stamps the gzip header.
  std::string bytes = utf8ToCp1252Xml(libraryFileText());
  writeFileAtomically(filename, compressLibraryText(bytes, filename, libraryClockNow()));
}

std::string libraryTextFromBytes(std::string_view bytes, const std::string& where) {
  // Plain XML skips decompression entirely.
  if (looksLikePlainText(bytes)) return xmlTextFromBytes(bytes);
  const std::size_t cap = libraryReaderLimits().maxDecompressedBytes;
  const auto b0 = bytes.size() >= 2 ? static_cast<unsigned char>(bytes[0]) : 0u;
  const auto b1 = bytes.size() >= 2 ? static_cast<unsigned char>(bytes[1]) : 0u;
  const bool gzipHeader = b0 == 0x1f && b1 == 0x8b;
  // The zlib test requires compression method 8 and a two-byte header divisible by 31: 0x78 0x9C
  // is 30876, which is 31 × 996.
  const bool zlibHeader = (b0 & 0x0f) == 8 && ((b0 << 8) | b1) % 31 == 0;
  std::string out, zmsg, rawMsg;
  InflateResult r = InflateResult::damaged;
  if (gzipHeader || zlibHeader) {
    // 15 + 32 lets zlib detect either gzip or zlib wrapping.
    r = inflateAll(bytes, 15 + 32, cap, out, zmsg);
    // A raw stream may begin with bytes that look like a zlib header.
    if (r == InflateResult::damaged) {
      InflateResult raw = inflateAll(bytes, -15, cap, out, rawMsg);
      // A truncated raw result keeps the first attempt's damaged verdict and its message.
      if (raw == InflateResult::ok || raw == InflateResult::tooLarge) r = raw;
    }
  } else if (!bytes.empty()) {
    // Without a recognised header only raw deflate is tried, and its failure is reported as not
    // being library data at all.
    r = inflateAll(bytes, -15, cap, out, rawMsg);
    if (r == InflateResult::damaged || r == InflateResult::truncated) {
      throw LibraryFormatError(where + ": not XML and not a compressed stream");
    }
  } else {
    throw LibraryFormatError(where + ": not XML and not a compressed stream");
  }
  switch (r) {
    case InflateResult::ok:
      break;
    case InflateResult::tooLarge:
      throw LibraryFormatError(where + ": decompressed size exceeds " + std::to_string(cap) +
                               " bytes");
    case InflateResult::truncated:
      throw LibraryFormatError(where + ": compressed stream ends early");
    case InflateResult::damaged:
      throw LibraryFormatError(where + ": damaged compressed stream" +
                               (zmsg.empty() ? std::string() : " (" + zmsg + ")"));
  }
  return xmlTextFromBytes(out);
}

namespace {

// Parses a library text and finds the node the tree is read from; `fileForm` looks for the
// first "node" child of the document element, the object form takes the document element.
XMLNode parseTop(TTreeParser& parser, const std::string& where, bool fileForm) {
  // The parser's "XML parse error at " prefix is dropped, so the message reads as where plus ":
  // malformed XML at" and the position.
  if (!parser.parseOK()) {
    std::string err = parser.parseError();
    const std::string prefix = "XML parse error at ";
    if (err.rfind(prefix, 0) == 0) err = err.substr(prefix.size());
    throw LibraryFormatError(where + ": malformed XML at " + err);
  }
  XMLNode top = parser.rootNode();
  if (fileForm) {
    top = top.child("node");
  } else if (!isElementNamed(top, "node")) {
    top = XMLNode();
  }
  if (top.empty()) throw LibraryFormatError(where + ": no node element");
  return top;
}

}  // namespace

void TSownfieldObject::loadFromFile(const std::string& filename) {
  // Errors from the tree check get the file name as a prefix; errors from reading and decoding
  // carry it already.
  std::string text = libraryTextFromBytes(readFileBytes(filename), filename);
  TTreeParser parser(text);
  XMLNode top = parseTop(parser, filename, true);
  try {
    validateNodeTree(top);
  } catch (const LibraryFormatError& e) {
    throw LibraryFormatError(filename + ": " + e.what());
  }
  loadNode(parser, top);
}

void TSownfieldObject::loadFromXML(std::string_view sXML) {
  // The text is passed through withoutXmlEncoding before parsing, and here the root element itself
  // must be the node.
  TTreeParser parser(withoutXmlEncoding(sXML));
  XMLNode top = parseTop(parser, "object XML", false);
  try {
    validateNodeTree(top);
  } catch (const LibraryFormatError& e) {
    throw LibraryFormatError(std::string("object XML: ") + e.what());
  }
  loadNode(parser, top);
}

void TSownfieldObject::loadFromDOC(TTreeParser& parser, XMLNode docTopNode) {
  // Errors from this entry carry no location prefix.
  validateNodeTree(docTopNode);
  loadNode(parser, docTopNode);
}

void TSownfieldObject::loadNode(TTreeParser& parser, XMLNode node) {
  // Version, code and Empty come from the node. Attribute failures empty the object and are
  // reported instead of thrown. afterLoad runs before any child exists, and children are then
  // added in document order.
  parser.setTopNode(node);
  FParsedVersion = readVersion(node);
  FItemCode = readItemCode(node);
  Empty = readEmptyFlag(node);
  try {
    parser.copyInits(*this, node);
  } catch (const std::exception& e) {
    Empty = true;
    reportLoadWarning(objectPath(), e.what());
  }
  afterLoad();
  for (XMLNode c = node.child("node"); c; c = c.next_sibling("node"))
    loadChildFromDOC(parser, c, this);
}

TSownfieldObject* TSownfieldObject::loadChildFromDOC(TTreeParser& parser, XMLNode node,
                                                     TSownfieldObject* /*parent*/) {
  int code = readItemCode(node);
  // Types this object cannot contain, and codes createNewObj does not make, are skipped together
  // with their whole subtree and no warning.
  if (!canContain(itemTypeOfCode(code))) return nullptr;
  std::unique_ptr<TSownfieldObject> obj = createNewObj(code);
  if (!obj) return nullptr;
  std::string text = node.attribute("text").value();
  obj->FParent = this;
  obj->Empty = readEmptyFlag(node);
  obj->FParsedVersion = readVersion(node);
  std::string fault;
  try {
    parser.copyInits(*obj, node);
  } catch (const std::exception& e) {
    fault = e.what();
  }
  // The node's text attribute names the child only when the stored record left the name empty.
  if (obj->Name().empty()) obj->setName(text);
  if (!fault.empty()) {
    obj->Empty = true;
    reportLoadWarning(objectPath() + "/" + obj->Name(), fault);
  }
  // The child is added before its afterLoad runs, and it then creates its own children.
  TSownfieldObject* child = addChildObj(std::move(obj));
  child->afterLoad();
  for (XMLNode c = node.child("node"); c; c = c.next_sibling("node"))
    child->loadChildFromDOC(parser, c, child);
  return child;
}

// Unlike the version and empty flag, a bad type attribute throws.
int TSownfieldObject::readItemCode(XMLNode node) {
  std::int32_t code = 0;
  if (!parseInt32(node.attribute("type").value(), code)) {
    throw LibraryFormatError("invalid item code \"" + std::string(node.attribute("type").value()) +
                             "\" in node \"" + node.attribute("text").value() + "\"");
  }
  return code;
}

double TSownfieldObject::readVersion(XMLNode node) {
  double v = 0.0;
  // A missing or unparsable version reads as 0.0, which isOlderVersion treats as older than any
  // version of 0.001 or more.
  return parseFileReal(node.attribute("ver").value(), v) ? v : 0.0;
}

bool TSownfieldObject::readEmptyFlag(XMLNode node) {
  std::string_view s = node.attribute("empty").value();
  if (s.empty()) return false;
  // A missing flag means not empty. Any value not starting with f or F, "True" and "0" alike,
  // means empty.
  return !(s[0] == 'f' || s[0] == 'F');
}

std::unique_ptr<TSownfieldObject> TSownfieldObject::createNewObj(int /*iItemCode*/) {
  return nullptr;
}

void TSownfieldObject::reportLoadWarning(const std::string& objectPath,
                                         const std::string& message) {
  // Warnings climb the parent chain, and the base version drops them at the root.
  if (FParent) FParent->reportLoadWarning(objectPath, message);
}

std::string TSownfieldObject::objectPath() const {
  // Joins names from the root down with "/", for example "Farm/Policy/Hay".
  return FParent ? FParent->objectPath() + "/" + Name() : Name();
}

}  // namespace vdn

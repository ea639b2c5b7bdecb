/*
 * Holds a repository as a flat list of owned items, each pointing to its parent, and loads and
 * saves it as an XML file. loadRepository creates a default file when none exists, then walks the
 * top-level elements. createItem builds each item and recurses into its children, appending every
 * item it makes to FItemList. The tree shape is recovered by getChildItems, which scans the whole
 * list for a given parent, so list order sets sibling order. itemToSDML writes the tree back
 * recursively, and saveRepository replaces the file whole through a temporary file and a rename.
 */
#include "gui/cwrepos.h"

#include "core/codepage.h"
#include "core/stdstrng.h"
#include "gui/repospsr.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vdn {

namespace {

constexpr const char* CRLF = "\r\n";

// A negative count, as with the compact indent of -1, gives an empty string.
std::string blanks(int n) {
  return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
}

// Writes the whole text through a new file beside the target, renamed over it, so a failed
// write leaves the old file as it was.
void writeWholeFile(const std::string& fileName, const std::string& text) {
  std::string temp = fileName + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw std::runtime_error("Error writing " + fileName + ": " + std::strerror(errno));
  ::fchmod(fd, 0644);
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  // The error text is taken before unlink, which could overwrite errno.
  if (!ok || ::rename(temp.c_str(), fileName.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    throw std::runtime_error("Error writing " + fileName + ": " + why);
  }
}

}  // namespace

TCWRepository::TCWRepository() = default;
TCWRepository::~TCWRepository() = default;

void TCWRepository::clearRepository() { FItemList.clear(); }

void TCWRepository::createNewFile(const std::string& fileName) {
  // A new repository holds one empty folder named "Folder".
  writeWholeFile(fileName, std::string("<?xml version=\"1.0\"?>") + CRLF + "<repository>" + CRLF +
                               "  <folder name=\"Folder\">" + CRLF + "  </folder>" + CRLF +
                               "</repository>" + CRLF);
}

bool TCWRepository::loadRepository(const std::string& fileName, std::string_view name) {
  FLoadError.clear();
  try {
    // A missing file is created first, so its first load yields that single folder.
    if (!std::filesystem::exists(fileName)) createNewFile(fileName);
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw std::runtime_error("Error reading " + fileName);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw std::runtime_error("Error reading " + fileName);
    TRepositoryParser parser(textFromBytes(bytes.str(), true), "repository " + fileName);
    std::string kind;
    // The walk ends when the parser reports an empty kind for the next element.
    for (std::string item = parser.firstChildItem(kind); !kind.empty();
         item = parser.nextSiblingItem(kind))
      createItem(item, kind, nullptr);
  } catch (const std::exception& e) {
    // The message is kept for the caller. Items created before the error stay in the list, and the
    // file name and name are left unchanged.
    FLoadError = e.what();
    return false;
  }
  // Set only after a full load, so saveRepository writes back to the last file that loaded
  // successfully.
  FFileName = fileName;
  FName = name;
  return true;
}

// The list owns the item; the returned pointer stays valid until delItem or clearRepository
// removes it.
TReposItem* TCWRepository::append(std::unique_ptr<TReposItem> item) {
  FItemList.push_back(std::move(item));
  return FItemList.back().get();
}

TReposItem* TCWRepository::createItem(std::string_view elementText, std::string_view itemType,
                                      TReposItem* parent) {
  if (itemType == "report") return append(std::make_unique<TReportItem>(elementText, parent));
  if (itemType == "code") return append(std::make_unique<TCodeItem>(elementText, parent));
  // Any other element kind creates nothing and returns nullptr, and the caller's loop simply moves
  // on.
  if (itemType != "folder" && itemType != "component") return nullptr;
  TReposItem* made = itemType == "folder"
                         ? append(std::make_unique<TFolderItem>(elementText, parent))
                         : append(std::make_unique<TCompItem>(elementText, parent));
  // The element is parsed again to reach its children; report and code items are not searched for
  // children.
  TRepositoryParser children(elementText, "repository item");
  std::string kind;
  for (std::string child = children.firstChildItem(kind); !kind.empty();
       child = children.nextSiblingItem(kind)) {
    // Below a component only components are items.
    if (itemType == "folder" || kind == "component") createItem(child, kind, made);
  }
  return made;
}

TReposItem* TCWRepository::insertFolder(std::string_view text, TReposItem* parent) {
  return createItem(text, "folder", parent);
}
TReposItem* TCWRepository::insertCode(std::string_view text, TReposItem* parent) {
  return createItem(text, "code", parent);
}
TReposItem* TCWRepository::insertReport(std::string_view text, TReposItem* parent) {
  return createItem(text, "report", parent);
}
TReposItem* TCWRepository::insertComp(std::string_view text, TReposItem* parent) {
  return createItem(text, "component", parent);
}
TReposItem* TCWRepository::insertEmptyFolder(TReposItem* parent) {
  return insertFolder("<folder name=\"New Folder\"><note><line></line></note></folder>", parent);
}
TReposItem* TCWRepository::insertEmptyCode(TReposItem* parent) {
  return insertCode("<code name=\"New Code\"><block><line></line></block></code>", parent);
}

// A linear scan in list order; a null item gives the top-level items.
void TCWRepository::getChildItems(const TReposItem* item, std::vector<TReposItem*>& list) const {
  list.clear();
  for (const auto& i : FItemList)
    if (i->getParent() == item) list.push_back(i.get());
}

bool TCWRepository::changeItemParent(TReposItem* item, TReposItem* newParent) {
  // Only the parent pointer changes. The item keeps its place in the list, and so its order among
  // its new siblings.
  item->setParent(newParent);
  return true;
}

bool TCWRepository::delItem(TReposItem* item) {
  auto at = std::find_if(FItemList.begin(), FItemList.end(),
                         [&](const auto& p) { return p.get() == item; });
  if (!item || at == FItemList.end()) return false;
  std::vector<TReposItem*> children;
  getChildItems(item, children);
  // Deletes the children first, last to first, each recursively taking its own subtree with it.
  for (auto c = children.rbegin(); c != children.rend(); ++c) delItem(*c);
  // Searched again because erasing the descendants shifted the vector and invalidated the first
  // iterator.
  at = std::find_if(FItemList.begin(), FItemList.end(),
                    [&](const auto& p) { return p.get() == item; });
  FItemList.erase(at);
  return true;
}

std::string TCWRepository::XMLEscape(std::string_view text) {
  // Escapes the two quote characters, ampersand and angle brackets, so names and lines are safe
  // inside both attributes and element text.
  return escapeXMLText(text, std::u32string_view(U"\"&'<>"));
}

std::string TCWRepository::itemToSDML(const TReposItem* item, int indent) const {
  // A positive indent means formatted output with CR LF and two-space steps; itemsToXML passes -1
  // for compact output, so there are no line ends and no steps.
  const bool lines = indent > 0;
  const char* nl = lines ? CRLF : "";
  const int step = lines ? 2 : 0;
  const std::string ind = blanks(indent);
  std::vector<TReposItem*> children;
  getChildItems(item, children);
  // The invisible root adds no indent: formatted top-level items sit at 2, their children at 4.
  const int childIndent = item ? indent + step : indent;
  std::string s;
  std::string endTag;
  if (item) {
    const std::string name = XMLEscape(item->Name());
    if (const auto* folder = dynamic_cast<const TFolderItem*>(item)) {
      s += ind + "<folder name=\"" + name + "\">" + nl + ind + "<note>" + nl;
      for (const std::string& l : folder->getNotes())
        s += blanks(2 * indent) + "<line>" + XMLEscape(l) + "</line>" + nl;
      s += ind + "</note>" + nl;
      endTag = "folder";
    } else if (const auto* code = dynamic_cast<const TCodeItem*>(item)) {
      s += ind + "<code name=\"" + name + "\">" + nl + ind + "<block>" + nl;
      for (const std::string& l : code->getCode())
        s += blanks(2 * indent) + "<line>" + XMLEscape(l) + "</line>" + nl;
      s += ind + "</block>" + nl;
      endTag = "code";
    } else if (const auto* report = dynamic_cast<const TReportItem*>(item)) {
      s += ind + "<report name=\"" + name + "\">" + nl + ind + report->asSDML() + nl;
      endTag = "report";
    } else if (const auto* comp = dynamic_cast<const TCompItem*>(item)) {
      // A component that has child components is written as a "system" element.
      endTag = children.empty() ? "component" : "system";
      s += ind + "<" + endTag + " name=\"" + name + "\" active=\"" +
           (comp->isActive() ? "T" : "F") + "\"";
      if (!comp->CompClass().empty()) s += " class=\"" + XMLEscape(comp->CompClass()) + "\"";
      s += std::string(">") + nl;
      s += blanks(indent + step) + "<executable name=\"" + XMLEscape(comp->Executable()) +
           "\" version=\"" + XMLEscape(comp->Version()) + "\"/>" + nl;
      // Stored element text is written back as it is, followed by the stored sequence and event
      // text.
      if (!comp->InitText().empty()) {
        s += comp->InitText() + nl + comp->SeqEventText() + nl;
      } else {
        // Without stored text, the init section is built and wrapped in CDATA after cdataSafe has
        // processed it.
        s += ind + "<initdata>" + nl + blanks(indent + step) + "<![CDATA[" + nl +
             cdataSafe(comp->getInitSection(indent + step)) + blanks(indent + step) + "]]>" + nl +
             ind + "</initdata>" + nl;
      }
    }
  }
  // Children follow the item's own content and come before its closing tag.
  for (const TReposItem* child : children) s += itemToSDML(child, childIndent);
  if (item && !endTag.empty()) s += ind + "</" + endTag + ">" + nl;
  return s;
}

std::string TCWRepository::itemsToXML(bool formatted) const {
  return itemToSDML(nullptr, formatted ? 2 : -1);
}

std::string TCWRepository::repositoryToXML(bool formatted) const {
  return "<repository name=\"" + XMLEscape(FName) + "\">" + (formatted ? CRLF : "") +
         itemsToXML(formatted) + "</repository>";
}

std::string TCWRepository::saveRepository() {
  // The saved file ends with CR LF, and the same text is returned to the caller.
  const std::string text = repositoryToXML(true) + CRLF;
  writeWholeFile(FFileName, text);
  return text;
}

bool standardRepositoryWritable(const std::string& fileName) {
  // "repos.xml" gives the marker "repos.___". The file counts as writable only when that marker
  // exists and the file itself is writable; the error code keeps exists from throwing.
  const std::filesystem::path marker = std::filesystem::path(fileName).replace_extension(".___");
  std::error_code ec;
  return std::filesystem::exists(marker, ec) && ::access(fileName.c_str(), W_OK) == 0;
}

}  // namespace vdn

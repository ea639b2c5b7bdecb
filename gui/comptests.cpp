/*
 * Recognises the standard components by comparing a lower-cased library file stem, or a
 * lower-cased class name, with fixed words. The node tests apply the same checks to tree-node data
 * after pulling a TDXLComponent* out of a std::any. The output helpers read the database kind and
 * name from a component's init values. outputDBExists checks that the database is on disk in the
 * form its kind needs, and warns through showMessage when it is not.
 */
#include "gui/comptests.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/stdstrng.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace vdn {

namespace {

// The library's file name without folder and without ".dll" or ".so", lower-cased.
std::string libraryStem(const std::string& executable) {
  // Example: "C:\Lib\Output.DLL" becomes "Output.DLL" after the last slash or backslash, then
  // "output.dll", then "output". A name that is exactly ".dll" keeps it, because the name must be
  // longer than the extension.
  std::string name = executable;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  name = asciiLowerCase(name);
  for (const char* ext : {".dll", ".so"}) {
    const std::string e(ext);
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
      name.resize(name.size() - e.size());
      break;
    }
  }
  return name;
}

// Either match is enough, so a component whose library has another name is still recognised by its
// class. A null comp gives false before anything is read.
bool recognised(const TDXLComponent* comp, const char* stem, const char* cls) {
  return comp &&
         (libraryStem(comp->Executable()) == stem || asciiLowerCase(comp->CompClass()) == cls);
}

}  // namespace

bool isOutputComponent(const TDXLComponent* comp) { return recognised(comp, "output", "output"); }
bool isTextOutputComponent(const TDXLComponent* comp) {
  return recognised(comp, "textout", "textout");
}
bool isManagerComponent(const TDXLComponent* comp) {
  return recognised(comp, "manager", "manager") && !comp->IsOstra();
}
bool isTimeServerComponent(const TDXLComponent* comp) {
  return recognised(comp, "horolan", "time server");
}
bool isSequencerComponent(const TDXLComponent* comp) {
  return recognised(comp, "sequencer", "sequencer");
}
bool componentInitFromContext(const TDXLComponent* comp) { return comp && comp->initFromContext(); }

// Only a std::any holding exactly a TDXLComponent* matches. An empty any, or one of any other type
// (a const pointer included), gives nullptr.
TDXLComponent* nodeComponent(const std::any& nodeData) {
  if (const auto* p = std::any_cast<TDXLComponent*>(&nodeData)) return *p;
  return nullptr;
}

bool isComponentNode(const std::any& nodeData) { return nodeComponent(nodeData) != nullptr; }
bool nodeIsSystem(const std::any& nodeData) {
  const TDXLComponent* c = nodeComponent(nodeData);
  return c && c->isSystem();
}
bool isWeatherNode(const std::any& nodeData) {
  const TDXLComponent* c = nodeComponent(nodeData);
  return c && asciiLowerCase(c->CompClass()) == "weather";
}
bool isOutputNode(const std::any& nodeData) { return isOutputComponent(nodeComponent(nodeData)); }
bool isTextOutputNode(const std::any& nodeData) {
  return isTextOutputComponent(nodeComponent(nodeData));
}
bool isManagerNode(const std::any& nodeData) { return isManagerComponent(nodeComponent(nodeData)); }
bool nodeInitFromContext(const std::any& nodeData) {
  return componentInitFromContext(nodeComponent(nodeData));
}

std::string outputDBKind(const TDXLComponent* comp) {
  // The init is looked up before it is read, so a component without "kind" gives an empty string.
  if (!comp || !comp->getInitByName("kind")) return {};
  return asciiLowerCase(comp->getInitStringByName("kind"));
}

std::string outputDBName(const TDXLComponent* comp) {
  if (!comp || !comp->getInitByName("dbname")) return {};
  return comp->getInitStringByName("dbname");
}

bool outputDBExists(const std::string& dbName, const std::string& kind) {
  // The not-found text is the default and only an unknown kind replaces it, so a known kind that
  // fails reports the missing database.
  std::string message = "Output db " + dbName + " not found";
  const std::string k = asciiLowerCase(kind);
  struct stat st {};
  // An empty name never reaches stat. A failed stat leaves `there` false, so the file or folder
  // tests below never read an unfilled st.
  const bool there = !dbName.empty() && ::stat(dbName.c_str(), &st) == 0;
  bool result = false;
  if (k == "ms access" || k == "interbase") {
    result = there && S_ISREG(st.st_mode);
  } else if (k == "paradox") {
    result = there && S_ISDIR(st.st_mode);
  } else {
    message = "Invalid Output Database type: " + kind;
  }
  if (!result) showMessage(message, TMessageKind::Warning);
  return result;
}

}  // namespace vdn

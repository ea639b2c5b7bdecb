// The document's libraries: which library a component's executable names on this machine, its
// context file, and the standard components a new document gets.
#include "gui/cwsim.h"
#include "gui/cwsimparts.h"

#include "core/compdescr.h"
#include "core/compparser.h"
#include "core/ddmlvalue.h"
#include "core/dynlib.h"
#include "core/initvalue.h"
#include "core/osinterface.h"
#include "core/stddate.h"
#include "core/stdstrng.h"
#include "core/typeval.h"
#include "core/xmlparser.h"
#include "gui/comptests.h"
#include "gui/cwsimpsr.h"
#include "standins/manager/managerapi.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

namespace vdn {

using cwsimparts::withSlash;

namespace {

// The folder a path stands in, as the file system names it; empty when it has none.
std::string folderKey(const std::string& path) {
  // The canonical folder is computed without throwing; when canonicalising fails, the raw parent
  // text is returned instead.
  std::error_code ec;
  std::filesystem::path p(path);
  if (!p.has_parent_path()) return {};
  auto c = std::filesystem::weakly_canonical(p.parent_path(), ec);
  return ec ? p.parent_path().string() : c.string();
}

}  // namespace

// -- resolving libraries -------------------------------------------------------------------------

double TCWSimulation::versionNumber(const std::string& text) {
  // Keeps the text up to the second dot and reads it as a number: "2.10.3" becomes "2.10", that is
  // 2.1, and " 3 " becomes 3. Blank text, or anything from_chars cannot read to its end, gives 0.
  std::string t = text;
  std::size_t first = t.find('.');
  if (first != std::string::npos) {
    std::size_t second = t.find('.', first + 1);
    if (second != std::string::npos) t = t.substr(0, second);
  }
  std::size_t b = t.find_first_not_of(" \t");
  std::size_t e = t.find_last_not_of(" \t");
  if (b == std::string::npos) return 0;
  t = t.substr(b, e - b + 1);
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return 0;
  return v;
}

bool TCWSimulation::libraryAllowed(const std::string& path, bool declared) const {
  // A declared library always passes. Otherwise its folder must equal the program folder or the
  // folder of any installed library; appending "x" to the program folder lets folderKey return
  // that folder itself. A path without a folder is refused.
  if (declared) return true;
  const std::string folder = folderKey(path);
  if (folder.empty()) return false;
  if (!programDir().empty() && folder == folderKey(withSlash(programDir()) + "x")) return true;
  if (FModelInfoList) {
    for (const auto& lib : *FModelInfoList) {
      if (folder == folderKey(lib->Path)) return true;
    }
  }
  return false;
}

std::string TCWSimulation::installedVersion(const TModelInfo& lib) {
  // A version listed for the library wins. Otherwise the library is loaded once to ask its version
  // and the answer is cached by path, an empty answer included, so a missing file is not looked up
  // again.
  if (!blanksTrimmed(lib.Version).empty()) return lib.Version;
  if (const auto at = FProbedVersions.find(lib.Path); at != FProbedVersions.end())
    return at->second;
  std::string version;
  // A path with a slash whose file exists is used as written; any other is handed to libraryPath.
  const std::string file =
      lib.Path.find('/') != std::string::npos && TOSInterface::fileExists(lib.Path)
          ? lib.Path
          : TDXLComponent::libraryPath(lib.Path);
  if (TOSInterface::fileExists(file)) {
    TDXLComponent probe(lib.Path, lib.Context);
    version = probe.Version();
  }
  FProbedVersions[lib.Path] = version;
  return version;
}

std::string TCWSimulation::resolveExecutable(const std::string& exe, const std::string& version) {
  // With no library references declared by the document, the executable is kept as written, except
  // that a path whose file is absent is replaced by an installed library of the same file name,
  // else by the program folder's copy.
  if (FCompRefs.empty()) {
    // A library named in a folder that is not there (another machine's program folder) is the
    // installed library of that file name, else the program's own.
    if (exe.find('/') != std::string::npos && !TOSInterface::fileExists(exe)) {
      const std::string name = asciiLowerCase(libraryFileName(exe));
      if (FModelInfoList)
        for (const auto& lib : *FModelInfoList)
          if (asciiLowerCase(libraryFileName(lib->Path)) == name) return lib->Path;
      const std::string own = findFileNoCase(programDir(), libraryFileName(exe));
      if (!programDir().empty() && TOSInterface::fileExists(own)) return own;
    }
    return exe;
  }
  std::string result = "none";
  // A name of one character or none resolves to "none" without a search.
  if (exe.size() <= 1) return result;
  if (!FModelInfoList)
    throw TCWSimError("File error! Cannot determine an alternate name for " + exe);

  const TModelInfo* ref = nullptr;
  for (const auto& r : FCompRefs) {
    if (sameTextIgnoringCase(r->Path, exe)) {
      ref = r.get();
      break;
    }
  }
  // A declared reference supplies both the wanted version and the key (its name); otherwise the
  // key is the executable's file name and the caller's version is wanted.
  const std::string wanted = ref ? ref->Version : version;
  const std::string key = ref ? asciiLowerCase(ref->Name) : asciiLowerCase(libraryFileName(exe));
  // 999 marks that no library was chosen. Among installed libraries with the same key, the
  // smallest non-negative difference between installed and wanted version wins, a later tie
  // replacing an earlier one, and the search stops once an exact match is found. Wanting 2.0 with
  // 1.9, 2.3 and 2.1 installed picks 2.1.
  double best = 999.0;
  const TModelInfo* chosen = nullptr;
  for (const auto& lib : *FModelInfoList) {
    if (best == 0) break;
    const std::string libKey =
        ref ? asciiLowerCase(lib->Name) : asciiLowerCase(libraryFileName(lib->Path));
    if (libKey != key) continue;
    const double diff = versionNumber(installedVersion(*lib)) - versionNumber(wanted);
    if (diff >= 0 && diff <= best) {
      best = diff;
      result = lib->Path;
      chosen = lib.get();
    }
  }
  // A library newer than wanted is reported once per executable while FWarnDLLUpdates is set.
  if (chosen && best > 0 && FWarnDLLUpdates &&
      std::none_of(FUpdatedLibs.begin(), FUpdatedLibs.end(),
                   [&](const std::string& s) { return sameTextIgnoringCase(s, exe); })) {
    showMessage("You have a newer version (" + installedVersion(*chosen) + " vs. " + wanted +
                    ") of the component \"" +
                    std::filesystem::path(chosen->Path).filename().string() +
                    "\"\r\ninstalled in Verdane!",
                TMessageKind::Warning);
    FUpdatedLibs.push_back(exe);
  }

  // Nothing installed matched. The manager, time server and sequencer classes fall back to their
  // standard file in the program folder or to the written path, and best then holds the probed
  // difference when that copy is not older.
  if (best == 999.0) {
    // A document path that names a file here, and is declared by the document.
    auto exeHere = [&]() {
      return exe.find('/') != std::string::npos && TOSInterface::fileExists(exe);
    };
    std::string standard;
    if (ref) {
      const std::string cls = asciiLowerCase(ref->Name);
      if (cls == "manager")
        standard = "manager.dll";
      else if (cls == "time server")
        standard = "Horolan.dll";
      else if (cls == "sequencer")
        standard = "sequencer.dll";
    }
    if (!standard.empty()) {
      const std::string inProgram = findFileNoCase(programDir(), libraryFileName(standard));
      if (!programDir().empty() && TOSInterface::fileExists(inProgram))
        result = inProgram;
      else if (exeHere())
        result = exe;
      if (result != "none") {
        TDXLComponent probe(result, "");
        const double diff = versionNumber(probe.Version()) - versionNumber(wanted);
        if (diff >= 0 && diff <= best) best = diff;
      }
    } else if (ref) {
      // Only a library the document declares is looked for beside the document.
      const std::string beside =
          FSimFolder.empty()
              ? std::string()
              : findFileNoCase(FSimFolder.substr(0, FSimFolder.size() - 1), libraryFileName(exe));
      if (!beside.empty() && TOSInterface::fileExists(beside))
        result = beside;
      else if (exeHere())
        result = exe;
    } else if (exeHere() && libraryAllowed(exe, false)) {
      result = exe;
    }
  }
  // Warns only when no library was found at all; the caller then gets "none".
  if (result == "none" && best == 999.0) {
    showMessage("You do not have a version of this component (" + exe + " [" + key +
                    "]  ) that\r\n" + "is the same or newer installed in Verdane!",
                TMessageKind::Warning);
  }
  return result;
}

TDXLComponent* TCWSimulation::unresolvedComponent(TCompParser& parser, TDXLComponent* parent) {
  return keepAsWritten(parser, parent);
}

std::vector<const TDXLComponent*> TCWSimulation::missingComponents() const {
  std::vector<const TDXLComponent*> out;
  // Components come before factor values; each entry has a non-empty missingLibrary.
  for (const auto& c : compList)
    if (!c->missingLibrary().empty()) out.push_back(c.get());
  for (const auto& v : FFactorValues)
    if (!v->missingLibrary().empty()) out.push_back(v.get());
  return out;
}

void TCWSimulation::updateDefaultComponents() {
  // Sequence entries whose event belongs to a component with a missing library are captured before
  // the base update, with their order (0 when the record has none). Members are numbered from 1.
  TDXLComponent* seq = getFirstCompByClassName("sequencer");
  TCompProperty* sequence = seq ? seq->getInitByName("sequence") : nullptr;
  std::vector<std::pair<std::string, std::int64_t>> kept;
  if (sequence && sequence->isArray()) {
    std::vector<std::string> owners;
    for (const auto& c : compList)
      if (!c->missingLibrary().empty()) owners.push_back(asciiLowerCase(getFQNofComp(c.get())));
    for (int i = 1; !owners.empty() && i <= sequence->memberCount(); ++i) {
      TTypedValue* el = sequence->getMember(i);
      TTypedValue* ev = el && el->isRecord() ? el->getFieldByName("event") : nullptr;
      TTypedValue* order = el && el->isRecord() ? el->getFieldByName("order") : nullptr;
      if (!ev) continue;
      const std::string text = ev->asString();
      const std::string owner = asciiLowerCase(qualifiedOwnerName(text));
      if (std::find(owners.begin(), owners.end(), owner) != owners.end())
        kept.emplace_back(text, order ? order->asInteger() : 0);
    }
  }
  TDXLSimulation::updateDefaultComponents();
  // Captured entries are appended at the end of the sequence array after the base update, in their
  // former order; nothing is added when none were captured or there is no sequence array.
  if (kept.empty() || !sequence || !sequence->isArray()) return;
  const int from = sequence->memberCount();
  sequence->setElementCount(from + static_cast<int>(kept.size()));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    TTypedValue* el = sequence->getMember(from + static_cast<int>(i) + 1);
    if (!el || !el->isRecord()) continue;
    if (TTypedValue* f = el->getFieldByName("event")) f->setValue(kept[i].first);
    if (TTypedValue* f = el->getFieldByName("order")) f->setValue(kept[i].second);
  }
}

std::string TCWSimulation::getContextFile(const std::string& compClass,
                                          const std::string& dllName) {
  // Without an installed list there is no context. An empty class is taken from the installed
  // library with this path; the context is then looked for in the document's references first and
  // the installed list second, matching the class name ignoring case.
  if (!FModelInfoList) return {};
  std::string cls = compClass;
  if (cls.empty()) {
    for (const auto& lib : *FModelInfoList) {
      if (sameTextIgnoringCase(lib->Path, dllName)) {
        cls = lib->Name;
        break;
      }
    }
  }
  if (cls.empty()) return {};
  std::string context;
  for (const auto& r : FCompRefs) {
    if (sameTextIgnoringCase(r->Name, cls)) {
      context = r->Context;
      break;
    }
  }
  if (context.empty()) {
    for (const auto& lib : *FModelInfoList) {
      if (sameTextIgnoringCase(lib->Name, cls)) {
        context = lib->Context;
        break;
      }
    }
  }
  return context;
}

// -- standard components ----------------------------------------------------------------------

namespace {

// Describes one standard library: its file, the name the component gets, the event put in the
// sequence when the library is not listed, that event's order, and the start of the message shown
// when the file is absent.
struct StandardLibrary {
  const char* file;
  const char* name;
  const char* event;
  std::uint32_t order;
  const char* missing;
};

TDXLComponent* installStandard(TCWSimulation& sim, const std::string& defaultPath,
                               const TModelList* models, const StandardLibrary& lib) {
  // The default path is used when given, else the program folder; the file is then found ignoring
  // case. A missing file shows the message with folder and file name and returns null.
  const std::string folder = withSlash(defaultPath.empty() ? sim.programDir() : defaultPath);
  const std::string file =
      findFileNoCase(folder.empty() ? std::string() : folder.substr(0, folder.size() - 1),
                     libraryFileName(lib.file));
  if (folder.empty() || !TOSInterface::fileExists(file)) {
    showMessage(std::string(lib.missing) + folder + lib.file, TMessageKind::FileNotFound);
    return nullptr;
  }
  TDXLComponent* comp = sim.createComponent(file, nullptr, "", "");
  if (!comp) return nullptr;
  comp->setName(lib.name);
  const TModelInfo* entry = nullptr;
  if (models) {
    for (const auto& m : *models) {
      if (asciiLowerCase(libraryFileName(m->Path)) == asciiLowerCase(libraryFileName(lib.file))) {
        entry = m.get();
        break;
      }
    }
  }
  // A library listed in models takes every event setting from its entry; otherwise only the one
  // event named in lib is included, with lib's order.
  if (entry) {
    for (const TModelEvent& ev : entry->eventList) {
      if (TCompEvent* ce = comp->getEventByName(ev.name)) {
        ce->bIncSequence = ev.include;
        ce->order = static_cast<std::uint32_t>(ev.order);
      }
    }
  } else if (TCompEvent* ev = comp->getEventByName(lib.event)) {
    ev->bIncSequence = true;
    ev->order = lib.order;
  }
  return comp;
}

}  // namespace

TDXLComponent* TCWSimulation::installManager(const std::string& defaultPath) {
  // The manager's do_management is sequenced at order 2000 unless the installed list gives its own
  // settings.
  return installStandard(*this, defaultPath, FModelInfoList,
                         {"manager.dll", "Manager", "do_management", 2000,
                          "Failed to add Manager component.\r\n\r\nFile doesn't exist:\r\n"});
}

TDXLComponent* TCWSimulation::installOutput(const std::string& defaultPath) {
  // Output is set up the same way, its update_outputs at order 9999, after the manager's 2000.
  return installStandard(*this, defaultPath, FModelInfoList,
                         {"output.dll", "output", "update_outputs", 9999,
                          "Failed to add Output component.\r\n\r\nFile doesn't exist:\r\n"});
}

}  // namespace vdn

/*
 * Rewrites a saved simulation so that chosen components point at another installed build of their
 * library. UpgradeComps reads the file, keeps a backup copy, parses it and calls upgradeKind once
 * per component kind. Each call finds the library in use for one class and asks the chooser to
 * pick among other builds found in the model registry. It then rebuilds every component using that
 * library from the chosen build's init data, carrying the listed values over and updating the
 * binaries list. Library descriptions come from the describe hook or, when it is unset, from
 * loading the library through the component proxy.
 */
#include "gui/ostraupgrader.h"
#include "gui/msgboxsink.h"

#include "core/compparser.h"
#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/stdstrng.h"
#include "core/widgets/waitcursor.h"
#include "core/xmlparser.h"
#include "gui/dlgcompupgrade.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vdn {

// The names of initdata children whose content and attributes are copied from the old component
// into the rebuilt one; addUptakeSource lets "uptake_source" be added when the new library's init
// data lacks it.
struct TOstraUpgrader::TKind {
  std::vector<std::string> carried;
  bool addUptakeSource = false;
};

namespace {

const char* const kProductKey = "SOFTWARE\\Halvo\\Verdane\\";

// Documents may name libraries the Windows way; both separators split.
std::string fileNameOf(const std::string& path) {
  // The last separator of either kind counts: "x/y\z" gives "z"; a path with no separator is its
  // own file name.
  std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}
// No separator gives an empty folder, which CalcBackupFilename relies on to add no prefix.
std::string folderOf(const std::string& path) {
  std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

// "system" elements count as components too, so nested systems are walked like any component.
bool isComponent(const XMLNode& n) {
  return n.type() == XML_NODE_ELEMENT &&
         (std::string(n.name()) == "component" || std::string(n.name()) == "system");
}

// Component elements depth-first below node, not entering the document's own blocks.
void collectComponents(const XMLNode& node, std::vector<XMLNode>& out) {
  // Only component children are entered, so blocks such as "binaries" or "scenarios" are skipped
  // entirely; upgradeKind walks "scenarios" separately.
  for (XMLNode c = node.first_child(); c; c = c.next_sibling()) {
    if (!isComponent(c)) continue;
    out.push_back(c);
    collectComponents(c, out);
  }
}

std::string executableOf(const XMLNode& comp) { return TCompParser::getCompExecutable(comp); }
std::string classOf(const XMLNode& comp) { return TCompParser::getCompClass(comp); }

// Kinds 1 and 2 carry only their listed values; any other number means a crop, whose list includes
// uptake_source and may add it.
TOstraUpgrader::TKind kindFor(int kind) {
  TOstraUpgrader::TKind k;
  switch (kind) {
    case 1:
      k.carried = {"insoil",   "SummerCona", "WinterCona",      "SummerU",
                   "WinterU",  "SummerDate", "WinterDate",      "mwcon",
                   "ks",       "slope",      "discharge_width", "catchment_area",
                   "klat",     "max_pond",   "diffus_const",    "diffus_slope",
                   "cn2_bare", "cn_red",     "cn_cov",          "salb",
                   "cona",     "u",          "dlayer",          "sat",
                   "dul",      "ll15",       "air_dry",         "swcon",
                   "bd",       "sw"};
      break;
    case 2:
      k.carried = {"amp",         "tav",         "soiltype",
                   "root_cn",     "root_wt",     "soil_cn",
                   "enr_a_coeff", "enr_b_coeff", "profile_reduction",
                   "oc",          "ph",          "fbiom",
                   "finert",      "no3ppm",      "nh4ppm",
                   "ureappm",     "rocks"};
      break;
    default:
      k.carried = {"ll", "kl", "xf", "uptake_source"};
      k.addUptakeSource = true;
      break;
  }
  return k;
}

// Read in binary so the bytes go unchanged to both the backup and the parser; a missing file
// throws before anything is written.
std::string readWhole(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw OstraUpgradeError("Cannot open " + fileName);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw OstraUpgradeError("Cannot read " + fileName);
  return ss.str();
}

// Writes the whole text to a temporary file beside the target and renames it over the target:
// the file is either the old one or the new one, never a part.
void replaceFile(const std::string& fileName, const std::string& text) {
  QSaveFile out(QString::fromStdString(fileName));
  if (!out.open(QIODevice::WriteOnly)) throw OstraUpgradeError("Cannot write " + fileName);
  if (out.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !out.commit())
    throw OstraUpgradeError("Cannot write " + fileName);
}

void writeNew(const std::string& fileName, const std::string& text) {
  QFile out(QString::fromStdString(fileName));
  // Never replaces: the name was chosen free a moment ago.
  if (QFileInfo::exists(out.fileName()) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    throw OstraUpgradeError("Cannot write " + fileName);
  // A short write throws, so the upgrade stops before the simulation is parsed or changed.
  if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
    throw OstraUpgradeError("Cannot write " + fileName);
}

// With create false a missing child stays missing; otherwise it is appended at the end of parent.
void setText(XMLNode parent, const char* child, const std::string& value, bool create) {
  XMLNode n = parent.child(child);
  if (!n) {
    if (!create) return;
    n = parent.append_child(child);
  }
  n.text().set(value.c_str());
}

}  // namespace

TOstraUpgrader::TOstraUpgrader(const std::string& storeFile)
    : FModelRegistry(std::make_unique<TModelRegistry>(kProductKey, nullptr, storeFile)) {
  // The default chooser shows the upgrade dialog; cancelling returns false, and OK with an empty
  // choice leaves chosen as passed in, which upgradeKind sets to the first candidate.
  FChooser = [](const std::string& inUse, const std::vector<std::string>& choices,
                std::string& chosen) {
    TfrmCompUpgrade dlg;
    dlg.setInitialFile(QString::fromStdString(inUse));
    for (const auto& c : choices) dlg.Choices() << QString::fromStdString(c);
    if (dlg.exec() != QDialog::Accepted) return false;
    if (!dlg.ChosenFile().isEmpty()) chosen = dlg.ChosenFile().toStdString();
    return true;
  };
}

TOstraUpgrader::~TOstraUpgrader() = default;

// Only the file name is searched for a dot, so a dot in a folder is ignored. For "d/run.xml":
// folder "d", base "run", extension ".xml", and the separator the path actually uses is kept,
// giving "d/run_backup.xml", then "d/run_backup2.xml" if that exists. "run" gives "run_backup".
std::string TOstraUpgrader::CalcBackupFilename(const std::string& fileName) {
  std::string folder = folderOf(fileName);
  std::string name = fileNameOf(fileName);
  std::size_t dot = name.rfind('.');
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  std::string prefix = folder.empty() ? std::string() : folder + fileName[folder.size()];
  std::string candidate = prefix + base + "_backup" + ext;
  for (int n = 2; QFileInfo::exists(QString::fromStdString(candidate)); ++n)
    candidate = prefix + base + "_backup" + std::to_string(n) + ext;
  return candidate;
}

TUpgradeLibrary TOstraUpgrader::describeWithProxy(const std::string& library,
                                                  const std::string& context) {
  // A library that does not load is an error here, not a message.
  std::string failure;
  // Puts the program's message sink back on every exit, including the throw below, so loader
  // messages stop being captured.
  struct Restore {
    ~Restore() { restoreProgramMessageSink(); }
  } restore;
  // Only the last message survives; it becomes part of the error text.
  setMessageSink([&failure](TMessageKind, const std::string& m) { failure = m; });
  TDXLComponent comp(library, context);
  // A library that is not loaded but still reports a class is described anyway.
  if (!comp.isLoaded() && comp.CompClass().empty())
    throw OstraUpgradeError("Cannot load " + library +
                            (failure.empty() ? std::string() : ": " + failure));
  TUpgradeLibrary lib{comp.Executable().empty() ? library : comp.Executable(),
                      comp.CompClass(),
                      comp.Version(),
                      comp.Author(),
                      {}};
  XMLDocument doc;
  // The initdata element is taken raw from the component's SDML; when that does not parse or holds
  // no initdata, the library's native init section is used instead.
  std::string sdml = comp.writeToSDML("", 0, 2, true, false);
  if (doc.load_string(sdml.c_str())) {
    XMLNode init = doc.document_element().child("initdata");
    if (init) {
      std::ostringstream ss;
      init.print(ss, "", XML_FORMAT_RAW);
      lib.initData = ss.str();
    }
  }
  if (lib.initData.empty()) lib.initData = comp.getNativeInitSection(0);
  return lib;
}

// Returns false without changes when no component has the class, when no other build of its file
// is registered, or when no chooser is set or the choice is cancelled.
bool TOstraUpgrader::upgradeKind(void* document, const TKind& kind, const std::string& className) {
  auto& doc = *static_cast<XMLDocument*>(document);
  XMLNode root = doc.document_element();
  std::vector<XMLNode> comps;
  collectComponents(root, comps);

  // The library in use.
  std::string inUse;
  // Only the first component with the class, case ignored, decides which library is in use.
  for (const auto& c : comps)
    if (sameTextIgnoringCase(classOf(c), className)) {
      inUse = executableOf(c);
      break;
    }
  if (inUse.empty()) return false;

  // Other installed builds of the same file.
  std::vector<std::string> choices;
  // Candidates share the file name (case ignored) but sit in another folder, compared exactly;
  // each path appears once even when registered under several contexts.
  for (const auto& m : FModelRegistry->getAllModels()) {
    if (!sameTextIgnoringCase(fileNameOf(m->Path), fileNameOf(inUse))) continue;
    if (folderOf(m->Path) == folderOf(inUse)) continue;
    if (std::find(choices.begin(), choices.end(), m->Path) == choices.end())
      choices.push_back(m->Path);
  }
  if (choices.empty()) return false;
  std::string chosen = choices.front();
  if (!FChooser || !FChooser(inUse, choices, chosen)) return false;

  TWaitCursor wait;

  // Returns false, leaving the component as it was, when the chosen path has no registry entry
  // with a fitting context.
  auto rebuild = [&](XMLNode comp) -> bool {
    const std::string oldClass = classOf(comp);
    std::string required;
    const std::string lc = asciiLowerCase(oldClass);
    // The crop named in the old class picks the context file the entry must have, and if several
    // match, the last in this list wins: class "Wheat72" requires "wheat.xml", while a class
    // naming no crop accepts any context.
    for (const char* crop : {"wheat", "barley", "canola", "lucerne"})
      if (lc.find(crop) != std::string::npos) required = std::string(crop) + ".xml";
    const TModelInfo* entry = nullptr;
    for (const auto& m : FModelRegistry->getAllModels())
      if (sameTextIgnoringCase(m->Path, chosen) &&
          (required.empty() || sameTextIgnoringCase(fileNameOf(m->Context), required))) {
        entry = m.get();
        break;
      }
    if (!entry) return false;
    TUpgradeLibrary lib = FDescribe ? FDescribe(entry->Path, entry->Context)
                                    : describeWithProxy(entry->Path, entry->Context);

    XMLDocument fresh;
    // Unreadable init data throws, aborting the whole upgrade before the simulation file is
    // rewritten.
    if (!fresh.load_string(lib.initData.c_str()) ||
        std::string(fresh.document_element().name()) != "initdata")
      throw OstraUpgradeError("The init data of " + entry->Path + " cannot be read");
    XMLNode newInit = fresh.document_element();
    XMLNode oldInit = comp.child("initdata");
    // A value carries over by replacing the new element's children with copies of the old ones and
    // setting each old attribute; attributes only the new element has stay. A value the new
    // library lacks is dropped, except uptake_source for crops, which is copied whole.
    for (const std::string& name : kind.carried) {
      XMLNode from = oldInit.child(name.c_str());
      if (!from) continue;
      XMLNode to = newInit.child(name.c_str());
      if (!to) {
        if (!(kind.addUptakeSource && name == "uptake_source")) continue;
        newInit.append_copy(from);
        continue;
      }
      while (to.first_child()) to.remove_child(to.first_child());
      for (XMLNode part = from.first_child(); part; part = part.next_sibling())
        to.append_copy(part);
      for (XMLAttribute a = from.first_attribute(); a; a = a.next_attribute()) {
        XMLAttribute t = to.attribute(a.name());
        (t ? t : to.append_attribute(a.name())).set_value(a.value());
      }
    }
    // Inserting before the old element and then removing it keeps initdata at its place among the
    // component's children.
    if (oldInit) {
      comp.insert_copy_before(newInit, oldInit);
      comp.remove_child(oldInit);
    } else {
      comp.append_copy(newInit);
    }

    // The old executable name is read before the attributes change, so the binaries entry can
    // still be matched by it.
    XMLNode exeChild = comp.child("executable");
    const std::string oldExe =
        exeChild ? std::string(exeChild.attribute("name").value()) : executableOf(comp);
    // The executable and version attributes are updated only where present; the class attribute is
    // added when missing.
    if (comp.attribute("executable"))
      comp.attribute("executable").set_value(lib.executable.c_str());
    (comp.attribute("class") ? comp.attribute("class") : comp.append_attribute("class"))
        .set_value(lib.compClass.c_str());
    if (comp.attribute("version")) comp.attribute("version").set_value(lib.version.c_str());
    if (exeChild) {
      (exeChild.attribute("name") ? exeChild.attribute("name") : exeChild.append_attribute("name"))
          .set_value(lib.executable.c_str());
      (exeChild.attribute("version") ? exeChild.attribute("version")
                                     : exeChild.append_attribute("version"))
          .set_value(lib.version.c_str());
    }

    // A module entry changes only when both its file and class match the old ones; contextfile is
    // created only for a non-empty context, but an existing one is overwritten even with an empty
    // value.
    for (XMLNode module : root.child("binaries").children("module")) {
      if (!sameTextIgnoringCase(module.child("file").text().get(), oldExe) ||
          !sameTextIgnoringCase(module.child("class").text().get(), oldClass))
        continue;
      setText(module, "file", lib.executable, true);
      setText(module, "class", lib.compClass, true);
      setText(module, "version", lib.version, true);
      setText(module, "author", lib.author, true);
      setText(module, "contextfile", entry->Context, !entry->Context.empty());
    }
    return true;
  };

  bool any = false;
  for (XMLNode c : comps)
    if (sameTextIgnoringCase(executableOf(c), inUse)) any = rebuild(c) || any;
  // Scenario components, skipped by collectComponents above, are rebuilt only once the main model
  // changed; their results do not affect the return value.
  if (any) {
    std::vector<XMLNode> scenario;
    for (XMLNode s : root.children("scenarios")) collectComponents(s, scenario);
    for (XMLNode c : scenario)
      if (sameTextIgnoringCase(executableOf(c), inUse)) rebuild(c);
  }
  return any;
}

bool TOstraUpgrader::UpgradeComps(const std::string& fileName) {
  auto progress = [this](const std::string& msg, int pct) {
    if (FProgress) FProgress(msg, pct);
  };
  // The guard sends percent -1 on every way out, including exceptions and the early false return,
  // so a progress window is always told to close.
  struct Close {
    std::function<void()> fn;
    ~Close() { fn(); }
  } close{[&] { progress(std::string(), -1); }};
  progress("Upgrading Simulation", 0);

  // The backup is written before parsing, so it exists even when the file proves unreadable or
  // nothing is upgraded.
  const std::string original = readWhole(fileName);
  writeNew(CalcBackupFilename(fileName), original);

  XMLDocument doc;
  XMLParseResult parsed = doc.load_buffer(original.data(), original.size());
  if (!parsed || !doc.document_element())
    throw OstraUpgradeError("Cannot read the simulation " + fileName + ": " + parsed.description());

  // The call comes before the or, so success with one kind does not skip the next.
  bool any = upgradeKind(&doc, kindFor(1), "Tarnel72");
  progress("Upgrading Simulation", 30);
  any = upgradeKind(&doc, kindFor(2), "Quelvin72") || any;
  progress("Upgrading Simulation", 60);
  // Only the first crop class that gets upgraded counts; the remaining crops are not tried.
  for (const char* crop : {"wheat72", "canola72", "barley72", "lucerne72"})
    if (upgradeKind(&doc, kindFor(3), crop)) {
      any = true;
      break;
    }
  progress("Upgrading Simulation", 90);
  if (!any) return false;
  std::ostringstream ss;
  // The text is rebuilt from a fresh declaration and the root element, indented by two spaces, and
  // then replaces the file as a whole.
  ss << "<?xml version=\"1.0\"?>\n";
  doc.document_element().print(ss, "  ", XML_FORMAT_DEFAULT);
  replaceFile(fileName, ss.str());
  progress("Upgrading Simulation", 100);
  return true;
}

}  // namespace vdn

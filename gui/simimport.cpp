/*
 * Resolves the paths an imported script names, rewrites Ostra script text, and plans and performs
 * the file copies of an export. resolveScriptPaths passes each path entry through five rules in
 * order, using findInstalledFile over the installed libraries and case-blind lookups in the import
 * folder; the first rule that resolves an entry sets its substitute and visibility and moves on to
 * the next entry. For export, exportEntries gathers the named paths plus library context files,
 * planExportCopies maps them to target names and reports clashes and existing targets, and
 * copyExportFiles copies them. The caller asks its questions between planning and copying.
 */
#include "gui/simimport.h"

#include "core/dynlib.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "core/xmlparser.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace vdn {

namespace {

namespace fs = std::filesystem;

// Splits on either slash: "a\b/c.dll" gives "c.dll", and a path with no separator is returned
// whole.
std::string fileNameOf(const std::string& path) {
  const auto at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// Only dots in the file name count, and the dot is kept: "x.tar.gz" gives ".gz", while
// "dir.v2/lib" gives "" because its dot is in the folder. Case is left as it is.
std::string extensionOf(const std::string& path) {
  const std::string name = fileNameOf(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The error_code overload reports a missing or unreadable path as false instead of throwing.
bool isFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// A separator is added unless the folder already ends in '/': "out" and "a.ctx" give "out/a.ctx".
std::string inFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A file of that name in the folder, found ignoring case; "" when there is none.
std::string fileInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty()) return {};
  const std::string found = findFileNoCase(folder, name);
  return isFile(found) ? found : std::string();
}

// A library's file name matches a script's name, the script's ".dll" standing for ".so".
bool libraryNamed(const std::string& path, const std::string& name) {
  const std::string file = fileNameOf(path);
  if (sameTextIgnoringCase(file, name)) return true;
  return sameTextIgnoringCase(extensionOf(name), ".dll") &&
         sameTextIgnoringCase(file, libraryFileName(name));
}

bool isLibraryName(const std::string& name, const char* stem) {
  return sameTextIgnoringCase(libraryFileName(fileNameOf(name)), std::string(stem) + ".so");
}

// Binary mode keeps line endings as they are; a file that cannot be opened yields empty text.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

// A comparison key: the path is made absolute and then canonical as far as it exists. Errors go to
// ec instead of throwing.
std::string normal(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return p.lexically_normal().string();
}

}  // namespace

std::string findInstalledFile(const TModelList& libraries, const std::string& original,
                              const std::string& name) {
  std::string result;
  // The result keeps the last offer seen, so if every offer equals the original, that original is
  // returned. For example, A offering "/x/m.so" (equal to the original) and then B offering
  // "/y/m.so" returns "/y/m.so".
  for (const auto& lib : libraries) {
    std::string offer;
    if (libraryNamed(lib->Path, name))
      offer = lib->Path;
    else if (!lib->Context.empty() && sameTextIgnoringCase(fileNameOf(lib->Context), name))
      offer = lib->Context;
    if (offer.empty()) continue;
    result = offer;
    if (!sameTextIgnoringCase(offer, original)) break;
  }
  return result;
}

void resolveScriptPaths(TPathList& paths, const TResolveEnv& env) {
  // Static, so the reference returned when no library source is set outlives the call.
  static const TModelList kNone;
  // The libraries are read again on each call, so a library installed by rule 4 is found by the
  // lookups that follow it.
  const auto libraries = [&env]() -> const TModelList& {
    return env.libraries ? env.libraries() : kNone;
  };
  for (TPathSubst& e : paths) {
    // 1. The time server and the sequencer are the program's own.
    if (isLibraryName(e.substitute, "Horolan") || isLibraryName(e.substitute, "sequencer")) {
      const std::string file = libraryFileName(fileNameOf(e.substitute));
      // With no program folder the entry gets the bare library file name.
      e.substitute = env.programFolder.empty() ? file : findFileNoCase(env.programFolder, file);
      e.doSubstitute = true;
      e.show = false;
      continue;
    }
    // 2. The management library.
    if (isLibraryName(e.substitute, "manager")) {
      if (isFile(e.original)) {
        // Nothing to ask about a path that is already good.
        e.show = false;
        continue;
      }
      // If no installed file exists, this entry falls through to rule 3.
      const std::string found = findInstalledFile(libraries(), e.original, e.substitute);
      if (isFile(found)) {
        e.substitute = found;
        e.doSubstitute = true;
        e.show = false;
        continue;
      }
    }
    // 3. An installed library or context file of that name.
    {
      std::string sub = e.substitute;
      for (char& c : sub)
        if (c == '/') c = '\\';
      const std::string found = findInstalledFile(libraries(), e.original, fileNameOf(sub));
      if (!found.empty()) {
        e.substitute = found;
        e.doSubstitute = true;
        // Stays shown when the installed file differs from the original, so the change can be
        // seen.
        e.show = !sameTextIgnoringCase(found, e.original);
        continue;
      }
    }
    // 4. A context file beside the import whose library can be installed.
    if (sameTextIgnoringCase(extensionOf(e.substitute), ".ctx")) {
      const std::string ctx = fileInFolder(env.importFolder, fileNameOf(e.substitute));
      // Rule 4 applies only when the caller can install models.
      if (!ctx.empty() && env.installModel) {
        // The parser reads the text where it stands: it must outlive the parser.
        const std::string ctxText = readText(ctx);
        TXMLParser doc(ctxText);
        const std::string exe =
            doc.parseOK() ? TXMLParser::getAttrValue(doc.rootNode(), "executable") : "";
        if (!exe.empty()) {
          // The empty original makes the walk stop at the first offer.
          std::string lib = findInstalledFile(libraries(), "", fileNameOf(exe));
          if (lib.empty()) {
            lib = fileInFolder(env.importFolder, fileNameOf(exe));
            // The executable's name is tried as written and then as a library file name.
            if (lib.empty()) lib = fileInFolder(env.importFolder, libraryFileName(fileNameOf(exe)));
          }
          if (!lib.empty() && env.installModel(lib, ctx)) {
            // The context file is rewritten to point at the found library before the installed
            // file is looked up again.
            TXMLParser::setAttrValue(doc.rootNode(), "executable", lib);
            writeText(ctx, TXMLParser::getNodeCode(doc.documentNode()));
            const std::string found = findInstalledFile(libraries(), e.original, e.substitute);
            if (!found.empty()) {
              e.substitute = found;
              e.doSubstitute = true;
            }
            // Once installed, the entry is hidden even when no installed file was found for it.
            e.show = false;
            continue;
          }
        }
      }
    }
    // 5. A file of that name beside the import.
    const std::string local = fileInFolder(env.importFolder, fileNameOf(e.substitute));
    if (!local.empty()) {
      e.substitute = local;
      e.doSubstitute = true;
      e.show = false;
      continue;
    }
    // A path that is good on this machine as it stands needs no question.
    if (pathEntryExists(e.original)) e.show = false;
  }
}

std::string replaceIgnoringCase(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  // Matches are found in lowercased copies and cut from the original text, which relies on ASCII
  // lowering keeping the length. Matches never overlap; the search resumes after each one.
  const std::string lowText = asciiLowerCase(text);
  const std::string lowFrom = asciiLowerCase(from);
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = lowText.find(lowFrom, at);
    if (next == std::string::npos) break;
    out.append(text.substr(at, next - at));
    out.append(to);
    at = next + from.size();
  }
  out.append(text.substr(at));
  return out;
}

std::string ostraScriptText(std::string_view text, const std::string& ostraFolder) {
  if (ostraFolder.empty()) return std::string(text);
  // The separator is fixed before the folder goes in. For example, "%OSTRA%/lib/x" with folder
  // "C:\O" becomes "C:\O\lib/x"; only the slash right after the token changes.
  std::string s = replaceIgnoringCase(text, "%ostra%/", "%ostra%\\");
  s = replaceIgnoringCase(s, "%ostra%", ostraFolder);
  return replaceIgnoringCase(s, "Trellinode.dll", "paddock.dll");
}

// -- export ---------------------------------------------------------------------------------

TPathList exportEntries(std::string_view documentText,
                        const std::function<std::string(const std::string&)>& contextOf) {
  TPathList list;
  TScriptTool().findUniqueScriptPaths(documentText, list);
  for (TPathSubst& e : list) {
    e.doCopy = true;
    e.doSubmit = true;
    e.doSubstitute = false;
  }
  // The bound is fixed before the loop, so appended context entries are not themselves examined.
  const std::size_t found = list.size();
  for (std::size_t i = 0; i < found; ++i) {
    const std::string ext = extensionOf(list[i].original);
    // The extension is compared as written, including its case.
    if (ext != ".dll" && ext != ".so") continue;
    const std::string ctx = contextOf ? contextOf(list[i].original) : std::string();
    if (ctx.empty()) continue;
    bool known = false;
    // The check also covers context entries appended earlier, so two libraries sharing one context
    // file add it only once.
    for (const TPathSubst& e : list)
      if (sameTextIgnoringCase(fileNameOf(e.original), fileNameOf(ctx))) known = true;
    if (known) continue;
    TPathSubst c;
    c.original = ctx;
    // The context file is substituted by its bare name, the name its copy gets in the target
    // folder.
    c.substitute = fileNameOf(ctx);
    c.doSubstitute = true;
    c.doCopy = true;
    list.push_back(std::move(c));
  }
  return list;
}

TExportPlan planExportCopies(const TPathList& entries, const std::string& targetFolder,
                             const std::string& targetFile, const std::string& sourceFile) {
  TExportPlan plan;
  std::map<std::string, std::string> byTarget;  // target -> source
  const std::string doc = targetFile.empty() ? std::string() : normal(targetFile);
  const std::string own = sourceFile.empty() ? std::string() : normal(sourceFile);
  for (const TPathSubst& e : entries) {
    // Entries that are not marked for copying, or whose source is not an existing file, plan
    // nothing.
    if (!e.doCopy || !isFile(e.original)) continue;
    // The document names its own file; its text is written to the target anyway.
    if (!own.empty() && normal(e.original) == own) continue;
    const std::string name = fileNameOf(e.substitute);
    // Names that would resolve to the folder itself or its parent are skipped.
    if (name.empty() || name == "." || name == "..") continue;
    const std::string target = inFolder(targetFolder, name);
    const std::string source = normal(e.original);
    const std::string key = normal(target);
    if (key == source) continue;  // already where it would go
    // A copy that would overwrite the exported document file is reported as a clash.
    if (key == doc) {
      plan.clashes.emplace_back(e.original, targetFile);
      continue;
    }
    // For each target the first source keeps its copy. A later entry with the same source is
    // dropped silently; one with a different source is reported as a clash.
    const auto [it, fresh] = byTarget.emplace(key, source);
    if (!fresh) {
      if (it->second != source) plan.clashes.emplace_back(it->second, e.original);
      continue;
    }
    plan.copies.push_back({e.original, target});
    if (pathEntryExists(target)) plan.existing.push_back(target);
  }
  return plan;
}

std::string clashMessage(const TExportPlan& plan) {
  std::string text =
      "The simulation cannot be exported: these files would be copied to the "
      "same name.\r\n";
  for (const auto& [a, b] : plan.clashes) text += "\r\n" + a + "\r\n" + b + "\r\n";
  return text;
}

std::string replaceQuestion(const TExportPlan& plan) {
  std::string text = "These files are already in the folder and will be replaced:\r\n";
  for (const std::string& f : plan.existing) text += "\r\n" + f;
  return text + "\r\n\r\nDo you want to replace them?";
}

bool copyExportFiles(const TExportPlan& plan, std::string* error) {
  for (const TExportCopy& c : plan.copies) {
    std::error_code ec;
    // Copying stops at the first failure, and files already copied stay in place.
    fs::copy_file(c.source, c.target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      if (error) *error = "Cannot copy " + c.source + " to " + c.target + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace vdn

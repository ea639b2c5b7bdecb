/*
 * Produces the strings the results tree shows and parses. It builds simulation node labels that
 * tell apart simulations sharing a name, run labels from factor values, component paths split at
 * dots, the owner label, and the drag payload. A drag payload is written by dragText and read back
 * by draggedName only under the same token.
 */
#include "reports/resultstree.h"

#include <filesystem>
#include <map>

namespace vdn {

std::vector<std::string> simulationNodeTexts(const std::vector<TListedSimulation>& listed) {
  const auto folderOf = [](const std::string& file) {
    return std::filesystem::path(file).parent_path().string();
  };
  // First pass: counts each name, and each name-and-folder pair joined by a newline. The second
  // pass uses these counts to choose each label's suffix.
  std::map<std::string, int> names, folders;
  for (const TListedSimulation& s : listed) {
    ++names[s.name];
    ++folders[s.name + '\n' + folderOf(s.file)];
  }
  std::vector<std::string> texts;
  for (const TListedSimulation& s : listed) {
    std::string text = s.name;
    if (names[s.name] > 1) {
      const std::string folder = folderOf(s.file);
      // Example: two "Run" simulations saved as a/x.sim and b/y.sim give "Run (a)" and "Run (b)".
      // If both were in folder a, each would show its whole file path. An unsaved one shows "not
      // saved".
      const std::string where = s.file.empty()                          ? "not saved"
                                : folders[s.name + '\n' + folder] > 1 ? s.file
                                                                       : folder;
      text += " (" + where + ")";
    }
    texts.push_back(text);
  }
  return texts;
}

bool isStructuredType(int typeCode) { return typeCode == 99 || typeCode == 999; }

std::string runNodeText(const std::vector<std::string>& valueNames) {
  std::string text;
  int named = 0;
  for (const std::string& v : valueNames) {
    if (v.empty()) continue;
    // Only non-empty values are counted, and the loop stops on the twentieth one.
    if (++named > 19) break;
    if (!text.empty()) text += ",";
    text += v;
  }
  return text;
}

std::vector<std::string> componentPathParts(std::string_view compName) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // start may equal the size, so the part after the last dot is still read. Empty pieces are
  // skipped, so "a..b." gives {"a","b"}.
  while (!compName.empty() && start <= compName.size()) {
    std::size_t dot = compName.find('.', start);
    if (dot == std::string_view::npos) dot = compName.size();
    if (dot > start) parts.emplace_back(compName.substr(start, dot - start));
    start = dot + 1;
  }
  return parts;
}

std::string chosenOwnerText(const std::string& simulation, bool ofARun,
                            const std::string& runDescr) {
  return ofARun ? simulation + "-" + runDescr : simulation;
}

std::string dragText(const std::string& token, const std::string& fullName) {
  return token + "\n" + fullName;
}

std::optional<std::string> draggedName(const std::string& token, std::string_view text) {
  const std::size_t cut = text.find('\n');
  // Only the first newline separates the token from the name, so the name itself may contain
  // newlines.
  if (cut == std::string_view::npos || text.substr(0, cut) != token) return std::nullopt;
  return std::string(text.substr(cut + 1));
}

}  // namespace vdn

// Finding the file paths a simulation script names (component libraries, context files, files
// inside init data) and rewriting them, for moving a simulation to another machine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vdn {

struct TPathSubst {
  std::string original;    // the path as written in the script
  std::string substitute;  // what replaces it, or the name a local file is sent under
  bool doSubstitute = false;
  bool doCopy = false;
  bool doSubmit = false;
  bool show = true;  // hidden entries pass through the path dialog unchanged
};

using TPathList = std::vector<TPathSubst>;

class TScriptTool {
 public:
  // Appends an entry for each path of the script whose text equals no entry's original
  // (ignoring ASCII case): substitute = its file name, flags off, shown. Returns how many were
  // appended. A script that is not XML raises XMLError with the parser's message.
  int findUniqueScriptPaths(std::string_view script, TPathList& list) const;
  // The script with, for each entry marked doSubstitute, every whole value equal to its
  // original (ignoring ASCII case) replaced by the substitute, in one pass: the longest value
  // that is an original wins, so a path is never rewritten through a shorter one that begins
  // it, and a substitute is never replaced again.
  std::string modifyScriptPaths(std::string_view script, const TPathList& list) const;

  // Every path of the script, in document order, repeats included.
  static std::vector<std::string> scriptPaths(std::string_view script);
  // A text is a path when it holds "\" or is a "/" path: it starts with "/", "./", "../" or
  // "~/", or it holds "/" and its last segment has an extension. "2000/01/01" is none.
  static bool isPathText(std::string_view text);
  // The paths of init text: each value that a ">" or quote opens and a "<" or quote closes,
  // scanned from a "\" inside it, or from a "/" when the value reads as a path.
  static std::vector<std::string> scanInitText(std::string_view text);
};

}  // namespace vdn

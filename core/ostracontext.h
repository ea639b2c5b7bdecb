// The context file of a component of the outside Ostra framework: either a finished component
// text (".ctx") or an Ostra model description from which the component element is built.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

// A context file that cannot be read, is not XML or does not describe the library.
class ContextFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "%ostra%/lib/wheat.%dllext%" -> "wheat.dll": placeholders expanded, only the file name kept.
std::string expandDllName(std::string_view text);

class TOstraContext {
 public:
  TOstraContext() = default;

  // The init element names of the component, filled by the last getContextFromFile.
  const std::vector<std::string>& InitNames() const { return FInitList; }
  const std::string& ContextFile() const { return FContextFile; }
  void setContextFile(std::string_view path) { FContextFile = path; }
  const std::string& ContextText() const { return FContextText; }
  void setContextText(std::string_view text) { FContextText = text; }

  // Stores in strContext the component text for the library at dllPath, read from
  // ContextFile(). A ".ctx" file (any case) is returned byte for byte. A model description
  // yields '<component name=".." executable=".." class="..">' with its init data. Raises
  // ContextFileError naming the file when it cannot be read, is not XML, or lists no component
  // for the library; library file names compare exactly after the ".dll" -> ".so" mapping.
  void getContextFromFile(std::string& strContext, const std::string& dllPath);

 private:
  std::vector<std::string> FInitList;
  std::string FContextFile;
  std::string FContextText;
};

}  // namespace vdn

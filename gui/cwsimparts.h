// What the document's source files share (gui/cwsim.cpp, gui/cwsimlibs.cpp,
// gui/cwsimfactors.cpp); not for other users.
#pragma once

#include <string>

namespace vdn::cwsimparts {

// The folder with a slash after it; empty stays empty.
inline std::string withSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace vdn::cwsimparts

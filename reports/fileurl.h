// File addresses for report pages: "file://" + the absolute path, percent-encoded, so a path
// with blanks, "#" or "%" links correctly and "/" is never doubled.
#pragma once

#include <string>

namespace vdn {

// A relative path is taken from the current folder; "\" counts as "/".
std::string fileURL(const std::string& path);

}  // namespace vdn

#include "reports/fileurl.h"

#include <algorithm>
#include <filesystem>

namespace vdn {

std::string fileURL(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  // Backslashes are converted first, so a path that starts with "\" counts as absolute; any other
  // path is made absolute and normalized.
  if (p.empty() || p[0] != '/') p = std::filesystem::absolute(p).lexically_normal().string();
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : p) {
    // Letters, digits, "-", ".", "_", "~" and "/" are kept. Every other byte becomes "%" and two
    // upper-case hex digits, so a blank becomes "%20" and "#" becomes "%23".
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace vdn

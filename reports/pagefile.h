// Report pages on disk: 8-bit text in windows-1252 (the encoding the pages declare), where a
// character the code page cannot hold becomes a numeric character reference so nothing is
// lost; each page goes to a temporary file first and is renamed into place, so a failed write
// never leaves a half-written page. Also the escaping of outside text put into a page.
#pragma once

#include "core/xmlparser.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace vdn {

// The errors of report generation, with the system's messages.
class EReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises EReportError "Cannot create file \"<path>\"" when the page cannot be written; a page
// already at the path then stays as it was.
void writePageFile(const std::string& path, std::string_view utf8Text);

// Bytes to path through a temporary file in the private temporary folder; raises EReportError
// "Cannot create file \"<path>\"" and leaves a file already at the path as it was.
void writeFileThroughTemp(const std::string& path, std::string_view bytes);

}  // namespace vdn

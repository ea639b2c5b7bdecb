// The results side's temporary files: one private folder per process (mode 0700, removed at
// exit) below the temp folder, and folders of their own inside it for each report.
#pragma once

#include <string>

namespace vdn {

// The process's private folder, with a trailing "/". Throws std::runtime_error when it
// cannot be made.
std::string reportsPrivateTempFolder();
// A new folder (0700) inside the private folder, with a trailing "/".
std::string makeReportFolder();

}  // namespace vdn

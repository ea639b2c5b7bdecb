/*
 * Makes the process's private temporary folder once, on first use, and report folders inside it
 * with mkdtemp, which creates them with mode 0700.
 */
#include "reports/privatetemp.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "core/osinterface.h"

namespace vdn {

namespace {

std::string& folderPath() {
    static std::string path;
    return path;
}

void removeFolder() {
    std::error_code ec;
    // remove_all gets an error_code so a failure at exit throws nothing.
    if (!folderPath().empty()) std::filesystem::remove_all(folderPath(), ec);
}

std::string makeTempDir(const std::string& pattern) {
    std::string t = pattern;
    if (!::mkdtemp(t.data())) throw std::runtime_error("Cannot create the folder " + pattern);
    return t + "/";
}

}  // namespace

std::string reportsPrivateTempFolder() {
    static std::once_flag once;
    // When makeTempDir throws, call_once leaves the flag unset, so a later call tries again;
    // removal is registered only after the folder exists.
    std::call_once(once, [] {
        folderPath() = makeTempDir(TOSInterface::getTempFilesDir() + "verdane-XXXXXX");
        std::atexit(removeFolder);
    });
    return folderPath();
}

std::string makeReportFolder() { return makeTempDir(reportsPrivateTempFolder() + "report-XXXXXX"); }

}  // namespace vdn

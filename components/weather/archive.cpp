/*
 * Pulls station ".MET" files out of zip archives, one archive per three-character prefix, into an
 * extract folder. The directory setters turn backslashes into slashes and add a trailing slash.
 * Extract normalises and groups the station identifiers, runs one FZip extraction per group, then
 * opens each extracted file as a MetLocality and deletes the ones that fail. A false result
 * reports missing archives, missing stations or unusable files, while zip failures other than
 * not-found throw EZipError.
 */
#include "archive.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "climora.h"

namespace vdn {

namespace fs = std::filesystem;

namespace {

std::string withSlash(std::string folder) {
  // For example, "C:\met" becomes "C:/met/", and an empty folder stays empty.
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

TMetExtract::TMetExtract() {
  // Overwriting every file lets a later extraction replace files already in the folder.
  FZip.Overwrite = TZOverwrite::zowall;
  FZip.Password = archivePassword();
}

void TMetExtract::setArchiveDirectory(const std::string& folder) {
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec))
    throw EDirectoryError("Archive directory ( " + folder + " ) does not exist.");
  FArcDir = withSlash(folder);
}

void TMetExtract::setExtractDirectory(const std::string& folder) {
  if (folder.empty()) throw EDirectoryError("Extract directory not given.");
  FExtDir = withSlash(folder);
}

void TMetExtract::setUserCode(const std::string& code) {
  if (code.size() > 8) throw EUserCodeError("User code MUST be no more than 8 characters long.");
  FUserCode = code;
}

bool TMetExtract::Extract(bool bUpdateMakerCode) {
  bool result = true;

  std::vector<std::string> list;
  for (std::string s : FStations) {
    // For example, "1234.met" becomes "1234" and then "001234". Identifiers of seven or more
    // characters are dropped.
    if (const auto dot = s.find('.'); dot != std::string::npos) s.erase(dot);
    if (s.size() < 6) s.insert(0, 6 - s.size(), '0');
    if (s.size() < 7) list.push_back(s);
  }
  // Sorting makes each prefix's stations contiguous and removes duplicates, and FStations is
  // replaced by this normalised list.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  FStations = list;

  if (FExtDir.empty()) throw EDirectoryError("Extract directory not given.");
  std::error_code ec;
  fs::create_directories(FExtDir, ec);
  if (!fs::is_directory(FExtDir, ec))
    throw EDirectoryError("Extract directory ( " + FExtDir + " ) cannot be created.");

  FProgress = 0;
  FLastPercent = -1;
  for (size_t first = 0; first < list.size();) {
    const std::string prefix = list[first].substr(0, 3);
    size_t end = first;
    while (end < list.size() && list[end].compare(0, 3, prefix) == 0) ++end;
    const std::vector<std::string> group(list.begin() + static_cast<long>(first),
                                         list.begin() + static_cast<long>(end));
    first = end;

    // The archive's name is matched in any case, as its members are.
    std::string archive = FArcDir + "M" + prefix + ".EXE";
    // The exact name is tried first, then a search that ignores case.
    if (!fs::is_regular_file(archive, ec)) {
      const std::string found = findFileIgnoringCase(FArcDir, "M" + prefix + ".EXE");
      if (!found.empty()) archive = found;
    }
    if (!fs::is_regular_file(archive, ec)) {
      result = false;
      continue;
    }
    FZip.ZipFileName = archive;
    FZip.ArcDir.clear();
    FZip.ExtractDirectory = FExtDir;
    FZip.FilesToProcess.clear();
    for (const auto& id : group) FZip.FilesToProcess.push_back(id + ".MET");
    const int code = FZip.Extract(false);
    if (code == ZIP_OVER_CAP) throw EZipError(FZip.LastMessage);
    // ZIP_NOT_FOUND is tolerated because each missing station is caught by the per-file search
    // below.
    if (code != ZIP_OK && code != ZIP_NOT_FOUND)
      throw EZipError("Cannot extract weather files from " + archive + ": " +
                      archiveFailureText(code, FZip.LastMessage));

    for (const auto& id : group) {
      ++FProgress;
      const std::string file = findFileIgnoringCase(FExtDir, id + ".MET");
      // A station the archive does not hold is as much a failure as a missing archive.
      if (file.empty()) {
        result = false;
        continue;
      }
      bool usable = false;
      {
        MetLocality met;
        try {
          // A file is usable only if Init succeeds and, when asked, StampStationCode succeeds. An
          // exception counts as unusable, and Done runs before any deletion.
          usable = met.Init(file, bUpdateMakerCode) && (!bUpdateMakerCode || StampStationCode(met));
        } catch (const std::exception&) {
          usable = false;
        }
        met.Done(false);
      }
      if (!usable) {
        result = false;
        fs::remove(file, ec);
      }
    }
  }
  return result;
}

}  // namespace vdn

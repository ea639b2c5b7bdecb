// Zip archives of weather data, read and written through libzip.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdn {

enum class TZOverwrite { zownone, zowno, zowyes, zowall, zowask };

class TInfoZip;

// Asked when a member would replace an existing file. The handler may change the target
// name (the file then written instead) and sets the action.
using TOnReplace =
    std::function<void(TInfoZip& sender, std::string& fileName, TZOverwrite& action)>;

// Results of Extract and Add, in Info-ZIP's numbering.
constexpr int ZIP_OK = 0;
constexpr int ZIP_ERROR = 2;        // a member could not be read or written
constexpr int ZIP_NOT_ARCHIVE = 9;  // the archive is missing or not a zip archive
constexpr int ZIP_NOT_FOUND = 11;   // a requested member is not in the archive
constexpr int ZIP_BAD_NAME = 12;    // a member name would leave the target folder
constexpr int ZIP_OVER_CAP = 13;    // over a cap of TExtractionCaps; the extraction stopped
constexpr int ZIP_BAD_PASSWORD = 82;

// How much one extraction may write: settings, each from its environment variable when that
// holds a positive whole number, else the default.
struct TExtractionCaps {
  std::uint64_t memberBytes = std::uint64_t{1} << 30;  // VDN_ARCHIVE_MEMBER_BYTES, 1 GiB
  std::uint64_t totalBytes = std::uint64_t{1} << 32;   // VDN_ARCHIVE_TOTAL_BYTES, 4 GiB
  std::uint64_t members = 100000;                      // VDN_ARCHIVE_MEMBERS, entries of an archive
};
TExtractionCaps extractionCapsFromEnvironment();

class EZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TInfoZip {
 public:
  TInfoZip() = default;

  std::string Password;
  std::string ZipFileName;
  std::string ExtractDirectory;
  std::vector<std::string> FilesToProcess;
  TZOverwrite Overwrite = TZOverwrite::zownone;
  std::string ArcDir;
  TOnReplace OnReplace;
  TExtractionCaps Caps = extractionCapsFromEnvironment();
  // Why the last Extract failed (the first failure, naming the member); empty on success.
  std::string LastMessage;

  // Extracts FilesToProcess from ArcDir + ZipFileName into ExtractDirectory. Only the named
  // members are written, and only below ExtractDirectory, never through a link below it. 0 on
  // success. Over a cap the extraction stops, the member being written is removed, and
  // ZIP_OVER_CAP is returned.
  int Extract(bool unloadLib = false);
  // Adds FilesToProcess to ZipFileName (stored without their folders), encrypted when
  // Password is set. 0 on success, 0 also when there is nothing to add.
  int Add(bool unloadLib = false);
};

// True when the file ends in an end-of-central-directory record (a trailing archive comment
// allowed); an unreadable file counts by its ".zip" extension.
bool isZipArchive(const std::string& fileName);

// Fills list with the member names of the archive; returns their number (0 when it cannot be read).
int listArchive(const std::string& archive, std::vector<std::string>& list,
                const std::string& password = "", TInfoZip* zip = nullptr);

// True when a member name stays below the folder it is extracted into.
bool isSafeMemberName(const std::string& name);
// Why a member name would leave that folder ("" when it stays below it).
std::string memberNameFault(const std::string& name);

// The weather-archive password: a setting of the weather library, the built-in default unless
// VDN_WEATHER_ARCHIVE_PASSWORD replaces it when the library first needs it. Extractors of
// zipped weather data use it; setting it affects extractors created afterwards.
std::string archivePassword();
void setArchivePassword(const std::string& password);
// Why an extraction with that password failed: the extractor's reason, and for a refused
// password where the password comes from (never the password itself).
std::string archiveFailureText(int code, const std::string& reason);

}  // namespace vdn

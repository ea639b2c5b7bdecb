// Station weather files delivered as a compressed weather archive: a folder of zip archives
// "M" + prefix + ".EXE", each holding the ".MET" files of the stations whose identifiers start
// with that three-character prefix.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/passwords.h"
#include "weatherzip.h"

namespace vdn {

// The weather-archive password: a setting of the weather library with this default.
inline constexpr const char* DefaultArchivePassword = kBuiltInArchivePassword;
// Environment variable that replaces the default when the library first needs the password.
inline constexpr const char* ArchivePasswordVariable = ARCHIVE_PASSWORD_VARIABLE;
// archivePassword() and setArchivePassword() (weatherzip.h) hold the password extractors use.

class EDirectoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EUserCodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TMetExtract {
 public:
  TMetExtract();

  std::vector<std::string>& Stations() { return FStations; }
  const std::vector<std::string>& Stations() const { return FStations; }

  const std::string& ArchiveDirectory() const { return FArcDir; }
  // Must be an existing folder; kept with a trailing "/".
  void setArchiveDirectory(const std::string& folder);
  const std::string& ExtractDirectory() const { return FExtDir; }
  void setExtractDirectory(const std::string& folder);
  const std::string& UserCode() const { return FUserCode; }
  void setUserCode(const std::string& code);

  // Extracts the stations' files; True when every archive was found and every extracted file
  // opened as a Climora file (and took its station code as maker code, when asked). Files that
  // were unusable are deleted; the zip layer's errors raise EZipError.
  bool Extract(bool bUpdateMakerCode);

 private:
  std::vector<std::string> FStations;
  std::string FUserCode;
  std::string FExtDir;
  std::string FArcDir;
  TInfoZip FZip;
  int FProgress = 0;
  int FLastPercent = -1;
};

}  // namespace vdn

// The repository pane's two repositories and their files, without a window: the standard one
// shipped with the program (read-only unless marked writable) and the user's custom one, the
// file each was read from, whether it was read whole, and the checksum that says whether it
// changed since it was read or saved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vdn {

class TCWRepository;

class TReposFiles {
 public:
  TReposFiles();
  ~TReposFiles();
  TReposFiles(const TReposFiles&) = delete;
  TReposFiles& operator=(const TReposFiles&) = delete;

  // "Standard Repository" or "Custom": the root's caption and the repository's name.
  static const char* rootName(bool custom);

  TCWRepository& repository(bool custom) const;
  const std::string& path(bool custom) const;
  // The standard file's write right is taken afresh with its path.
  void setPath(bool custom, const std::string& path);
  bool stdIsWriteable() const { return FStdIsWriteable; }
  bool loadFailed(bool custom) const;

  // Reads the repository's file afresh: "" when it was read whole, else the message to show.
  // A repository not read whole keeps its items but is never written over its file.
  std::string load(bool custom);
  // Whether the repository may be changed and written.
  bool mayWrite(bool custom) const;
  // The CRC-32 of the repository's one-line XML at its last load or save, and whether the
  // repository differs from it now.
  std::uint32_t hash(bool custom) const;
  void retakeHash(bool custom);
  bool changed(bool custom) const;
  // Closing or replacing a repository asks to save it when it may be written and changed.
  bool asksToSave(bool custom) const { return mayWrite(custom) && changed(custom); }
  // Writes the repository over its file (the checksum retaken); false with `error` set when
  // it could not be written.
  bool save(bool custom, std::string& error);

  // The root's tool tip: the file for the custom repository and a writable standard one.
  std::string rootHint(bool custom) const;
  // The folder the Open dialog starts in: the current file's when it exists, else the working
  // folder.
  std::string openFolder(bool custom, const std::string& workingPath) const;

 private:
  struct TFile {
    std::unique_ptr<TCWRepository> repository;
    std::string path;
    bool loadFailed = false;
    std::uint32_t hash = 0;
  };
  TFile& file(bool custom) { return custom ? FCust : FStd; }
  const TFile& file(bool custom) const { return custom ? FCust : FStd; }

  TFile FStd;
  TFile FCust;
  bool FStdIsWriteable = false;
};

}  // namespace vdn

/*
 * Keeps the standard and the custom repository, each with the file it was read from, whether that
 * read failed, and a CRC-32 of its XML. From these it decides whether each repository may be
 * written, has changed and should be saved. Both repositories are created in the constructor and
 * are not replaced here. The usual order is setPath, then load, then retakeHash, then save. load
 * does not retake the hash, so changed() compares against whatever hash was last taken. The
 * standard file's write right is worked out again only when its path is set.
 */
#include "gui/reposfiles.h"

#include "core/ucrc.h"
#include "gui/cwrepos.h"
#include "gui/reposrules.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace vdn {

TReposFiles::TReposFiles() {
  FStd.repository = std::make_unique<TCWRepository>();
  FCust.repository = std::make_unique<TCWRepository>();
}

TReposFiles::~TReposFiles() = default;

const char* TReposFiles::rootName(bool custom) {
  return custom ? "Custom" : "Standard Repository";
}

TCWRepository& TReposFiles::repository(bool custom) const { return *file(custom).repository; }

const std::string& TReposFiles::path(bool custom) const { return file(custom).path; }

void TReposFiles::setPath(bool custom, const std::string& path) {
  file(custom).path = path;
  // Setting the custom path leaves the standard repository's write right as it was.
  if (!custom) FStdIsWriteable = standardRepositoryWritable(path);
}

bool TReposFiles::loadFailed(bool custom) const { return file(custom).loadFailed; }

std::string TReposFiles::load(bool custom) {
  TFile& f = file(custom);
  // The repository is cleared first, so items of a previous file never mix with the ones read from
  // this one.
  f.repository->clearRepository();
  f.loadFailed = !f.repository->loadRepository(f.path, rootName(custom));
  if (!f.loadFailed) return {};
  f.repository->setName(rootName(custom));
  return reposLoadFailedMessage(f.path, f.repository->loadError());
}

bool TReposFiles::mayWrite(bool custom) const {
  return reposWritable(custom, file(custom).loadFailed, FStdIsWriteable);
}

std::uint32_t TReposFiles::hash(bool custom) const { return file(custom).hash; }

void TReposFiles::retakeHash(bool custom) {
  // The hash is taken over the unformatted XML, the same form changed() serialises, so the two
  // values can be compared.
  file(custom).hash = textCRC32(repository(custom).repositoryToXML(false));
}

bool TReposFiles::changed(bool custom) const {
  // Each call serialises the whole repository again; asksToSave pays this cost whenever the
  // repository is writable.
  return textCRC32(repository(custom).repositoryToXML(false)) != file(custom).hash;
}

bool TReposFiles::save(bool custom, std::string& error) {
  error.clear();
  try {
    repository(custom).saveRepository();
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  // The hash is retaken only after a save succeeds, so after a failed save changed() stays true
  // and the user is asked again.
  retakeHash(custom);
  return true;
}

std::string TReposFiles::rootHint(bool custom) const {
  // This parses as (custom || FStdIsWriteable) ? path : "", so a read-only standard repository
  // gets no hint.
  return custom || FStdIsWriteable ? path(custom) : std::string();
}

std::string TReposFiles::openFolder(bool custom, const std::string& workingPath) const {
  namespace fs = std::filesystem;
  const std::string& current = path(custom);
  if (current.empty()) return workingPath;
  std::error_code ec;
  // The path is made absolute against the current folder, normalised, and then reduced to its
  // folder: "x/../data/c.xml" run from /home/u gives /home/u/data.
  fs::path folder = fs::absolute(fs::path(current), ec).lexically_normal().parent_path();
  // An error from absolute() or from is_directory(), or a folder that is not there, falls back to
  // the working folder.
  if (ec || !fs::is_directory(folder, ec)) return workingPath;
  return folder.string();
}

}  // namespace vdn

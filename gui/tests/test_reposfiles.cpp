// The repository pane's two repositories and their files, without a window: reading, write
// rights, changes, saving and where the Open dialog starts.
#include "gui/reposfiles.h"

#include "core/osinterface.h"
#include "core/ucrc.h"
#include "gui/cwrepos.h"
#include "gui/reposrules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(VDN_TEST_DATA) / "reposwin";

// A folder's path without a final separator, as paths are compared.
fs::path withoutFinalSeparator(const fs::path& p) { return p.has_filename() ? p : p.parent_path(); }

struct Folder {
  fs::path dir = withoutFinalSeparator(makePrivateTempSubfolder("reposfiles-"));
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string copy(const char* name, const char* as) const {
    fs::copy_file(kData / name, dir / as);
    return (dir / as).string();
  }
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReposFiles, ReadWholeThenChangedAndSaved) {
  Folder f;
  TReposFiles files;
  files.setPath(false, f.copy("std.vdr", "std.vdr"));
  files.setPath(true, f.copy("custom.vdr", "custom.vdr"));
  for (const bool custom : {false, true}) {
    EXPECT_EQ(files.load(custom), "") << custom;
    files.retakeHash(custom);
    EXPECT_FALSE(files.loadFailed(custom));
    EXPECT_FALSE(files.changed(custom));
    EXPECT_FALSE(files.asksToSave(custom));
    EXPECT_EQ(files.hash(custom), textCRC32(files.repository(custom).repositoryToXML(false)));
  }
  EXPECT_STREQ(TReposFiles::rootName(false), "Standard Repository");
  EXPECT_STREQ(TReposFiles::rootName(true), "Custom");
  // Without its marker the standard repository is read-only, and its file stays private.
  EXPECT_FALSE(files.stdIsWriteable());
  EXPECT_FALSE(files.mayWrite(false));
  EXPECT_TRUE(files.mayWrite(true));
  EXPECT_EQ(files.rootHint(false), "");
  EXPECT_EQ(files.rootHint(true), files.path(true));

  // A change is seen, asked about only where the repository may be written, and saved.
  files.repository(false).insertEmptyFolder(nullptr);
  files.repository(true).insertEmptyFolder(nullptr);
  EXPECT_TRUE(files.changed(false));
  EXPECT_FALSE(files.asksToSave(false));
  EXPECT_TRUE(files.asksToSave(true));
  const std::uint32_t before = files.hash(true);
  std::string error = "left over";
  ASSERT_TRUE(files.save(true, error));
  EXPECT_EQ(error, "");
  EXPECT_NE(files.hash(true), before);
  EXPECT_FALSE(files.changed(true));
  EXPECT_EQ(readFile(files.path(true)), files.repository(true).repositoryToXML(true) + "\r\n");

  // A file that cannot be written keeps the change and says where.
  files.repository(true).insertEmptyCode(nullptr);
  const std::string gone = (f.dir / "no such folder" / "custom.vdr").string();
  files.repository(true).setFileName(gone);
  EXPECT_FALSE(files.save(true, error));
  EXPECT_NE(error.find("no such folder"), std::string::npos) << error;
  EXPECT_TRUE(files.changed(true));
}

TEST(ReposFiles, AMarkedStandardRepositoryMayBeWritten) {
  Folder f;
  TReposFiles files;
  const std::string path = f.copy("std.vdr", "std.vdr");
  std::ofstream(f.dir / "std.___") << "";
  files.setPath(false, path);
  EXPECT_TRUE(files.stdIsWriteable());
  EXPECT_EQ(files.load(false), "");
  files.retakeHash(false);
  EXPECT_TRUE(files.mayWrite(false));
  EXPECT_EQ(files.rootHint(false), path);
  files.repository(false).insertEmptyFolder(nullptr);
  EXPECT_TRUE(files.asksToSave(false));
  // Another file without the marker takes the right away again.
  files.setPath(false, f.copy("custom.vdr", "other.vdr"));
  EXPECT_FALSE(files.stdIsWriteable());
}

TEST(ReposFiles, ARepositoryNotReadWholeIsNeverWritten) {
  Folder f;
  TReposFiles files;
  files.setPath(true, f.copy("broken.vdr", "custom.vdr"));
  const std::string message = files.load(true);
  files.retakeHash(true);
  EXPECT_EQ(message,
            reposLoadFailedMessage(files.path(true), files.repository(true).loadError()));
  EXPECT_TRUE(files.loadFailed(true));
  EXPECT_EQ(files.repository(true).Name(), "Custom");
  EXPECT_FALSE(files.mayWrite(true));
  files.repository(true).insertEmptyFolder(nullptr);
  EXPECT_TRUE(files.changed(true));
  EXPECT_FALSE(files.asksToSave(true));

  // Read again from a whole file, it may be written once more.
  files.setPath(true, f.copy("custom.vdr", "whole.vdr"));
  EXPECT_EQ(files.load(true), "");
  EXPECT_FALSE(files.loadFailed(true));
  EXPECT_TRUE(files.mayWrite(true));
}

TEST(ReposFiles, WhereTheOpenDialogStarts) {
  Folder f;
  fs::create_directories(f.dir / "sub");
  const std::string work = (f.dir / "work").string();
  const struct {
    std::string current;
    std::string start;
  } cases[] = {
      {(f.dir / "sub" / "mine.vdr").string(), (f.dir / "sub").string()},
      {(f.dir / "sub" / ".." / "mine.vdr").string(), f.dir.string()},
      {(f.dir / "missing" / "mine.vdr").string(), work},
      {"", work},
  };
  for (const auto& c : cases) {
    TReposFiles files;
    files.setPath(true, c.current);
    files.setPath(false, c.current);
    EXPECT_EQ(files.openFolder(true, work), c.start) << c.current;
    EXPECT_EQ(files.openFolder(false, work), c.start) << c.current;
  }
}

}  // namespace
}  // namespace vdn

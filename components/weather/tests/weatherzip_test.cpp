/*
 * Tests the zip layer end to end. Archives are built with libzip itself through makeZip, then
 * listed, recognised, extracted or written through listArchive, isZipArchive and TInfoZip, and the
 * results are read back from disk with slurp. Each ZipTest case works in a fresh directory under
 * /tmp that SetUp makes and TearDown removes, with an out folder as the extraction target. A
 * TInfoZip is set up by filling its fields (archive name, extraction folder, members, password,
 * overwrite mode, caps) before Extract or Add is called, and then its return code and LastMessage
 * are checked. Other cases cover refused member names, links inside the target, concurrent
 * threads, size caps and caps read from the environment.
 */
#include "weatherzip.h"
#include "zipapi.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace vdn {
namespace {

namespace fs = std::filesystem;

// One archive entry for makeZip: name becomes the entry name as given, and content holds the
// uncompressed bytes.
struct Member {
  std::string name;
  std::string content;
};

// Builds an archive with libzip the way a data supplier would.
void makeZip(const std::string& path, const std::vector<Member>& members,
             const std::string& password = "", const std::string& comment = "",
             zip_uint16_t method = ZIP_EM_AES_256, bool stored = false) {
  int err = 0;
  // ZIP_TRUNCATE replaces any earlier file at path, so a test can rebuild an archive under the
  // same name. An ASSERT failing here returns only from this void helper, not from the calling
  // test.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& m : members) {
    // With 0 as the last argument libzip does not free the buffer and reads m.content directly at
    // zip_close. That works because zip_close runs before makeZip returns and the members are
    // still alive.
    zip_source_t* s = zip_source_buffer(z, m.content.data(), m.content.size(), 0);
    ASSERT_NE(s, nullptr);
    // ZIP_FL_ENC_RAW adds the name bytes without encoding conversion, so names such as
    // ../escape.txt or C:drive.txt reach the archive exactly as written.
    const zip_int64_t i = zip_file_add(z, m.name.c_str(), s, ZIP_FL_ENC_RAW);
    ASSERT_GE(i, 0) << m.name;
    // Stored members keep their bytes uncompressed, so the member data appear verbatim in the
    // archive file; the checksum case depends on this to find and change "12.0".
    if (stored) zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    // An empty password leaves members unencrypted; otherwise every member is encrypted with
    // method, which is AES-256 unless the caller asks for traditional PKWARE.
    if (!password.empty()) {
      ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), method, password.c_str()),
                0);
    }
  }
  // The archive comment goes at the very end of the file, after the end record, which the comment
  // test uses.
  if (!comment.empty())
    zip_set_archive_comment(z, comment.c_str(), static_cast<zip_uint16_t>(comment.size()));
  // libzip writes everything at zip_close, so the archive file exists on disk only after this
  // call.
  ASSERT_EQ(zip_close(z), 0);
}

// Reads the whole file as binary; a missing file yields an empty string rather than an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file with text; used both to plant plain text posing as an archive and to
// write back a patched archive.
void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so afterwards tmpl holds the path of the
    // directory it created.
    char tmpl[] = "/tmp/weatherzipXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // Every extraction test writes to dir/out; tests that need it empty between cases remove it
    // and create it again.
    fs::create_directory(dir / "out");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// The library loaded at the first use is the one the program is built with: each function is
// the one the program links, and its messages are libzip's own.
TEST(ZipApi, LoadsTheLibraryTheProgramIsBuiltWith) {
  // When loading fails, zipApi reports why in the string and returns null; on success it leaves
  // why empty.
  std::string why;
  const ZipApi* api = zipApi(why);
  ASSERT_NE(api, nullptr) << why;
  EXPECT_EQ(why, "");
  // Comparing with the addresses of libzip's own functions shows that the table points into the
  // linked library and not into some other copy.
  EXPECT_EQ(api->zip_open, &::zip_open);
  EXPECT_EQ(api->zip_fread, &::zip_fread);
  EXPECT_EQ(api->zip_file_set_encryption, &::zip_file_set_encryption);
  // An error built from ZIP_ER_NOENT must read as libzip's own text, so the message functions come
  // from the same library; zip_error_fini then releases the error.
  zip_error_t e;
  api->zip_error_init_with_code(&e, ZIP_ER_NOENT);
  EXPECT_STREQ(api->zip_error_strerror(&e), "No such file");
  api->zip_error_fini(&e);
  // A second call hands back the same table pointer.
  EXPECT_EQ(zipApi(why), api) << "loaded once";
}

TEST_F(ZipTest, ListsMembersInArchiveOrder) {
  makeZip(dir / "three.zip", {{"a.txt", "A"}, {"b.txt", "B"}, {"sub/c.txt", "C"}});
  // names is primed with a stale entry to show that listArchive clears it before filling it. It
  // also clears it when the archive cannot be opened, and then returns 0.
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(listArchive(dir / "three.zip", names), 3);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "sub/c.txt"}));
  EXPECT_EQ(listArchive(dir / "missing.zip", names), 0);
  EXPECT_TRUE(names.empty());
}

TEST_F(ZipTest, ExtractsOnlyTheRequestedMembers) {
  makeZip(dir / "three.zip", {{"a.txt", "A"}, {"b.txt", "Bee"}, {"sub/c.txt", "C"}});
  TInfoZip zip;
  // ZipFileName is given bare here and found through ArcDir; the other tests leave ArcDir unset
  // and pass a full path instead.
  zip.ArcDir = dir.string();
  zip.ZipFileName = "three.zip";
  zip.ExtractDirectory = (dir / "out").string();
  zip.FilesToProcess = {"B.TXT", "sub/c.txt"};  // names match without regard to case
  EXPECT_EQ(zip.Extract(), ZIP_OK);
  EXPECT_EQ(slurp(dir / "out/b.txt"), "Bee");
  EXPECT_EQ(slurp(dir / "out/sub/c.txt"), "C");
  // Only the requested members are written, and a member in a subfolder gets its folder created
  // below the extraction folder.
  EXPECT_FALSE(fs::exists(dir / "out/a.txt"));
  zip.FilesToProcess = {"nothere.txt"};
  // A member name the archive lacks gives ZIP_NOT_FOUND. An archive file that does not exist gives
  // ZIP_NOT_ARCHIVE instead.
  EXPECT_EQ(zip.Extract(), ZIP_NOT_FOUND);
  zip.ZipFileName = "absent.zip";
  EXPECT_EQ(zip.Extract(), ZIP_NOT_ARCHIVE);
}

TEST_F(ZipTest, PasswordProtectedMembers) {
  makeZip(dir / "locked.zip", {{"data.txt", "secret weather"}}, "pa55");
  TInfoZip zip;
  zip.ZipFileName = (dir / "locked.zip").string();
  zip.ExtractDirectory = (dir / "out").string();
  zip.FilesToProcess = {"data.txt"};
  // A missing password and a wrong one return the same code, and neither leaves a file behind.
  EXPECT_EQ(zip.Extract(), ZIP_BAD_PASSWORD) << "no password given";
  zip.Password = "wrong";
  EXPECT_EQ(zip.Extract(), ZIP_BAD_PASSWORD);
  EXPECT_FALSE(fs::exists(dir / "out/data.txt"));
  zip.Password = "pa55";
  EXPECT_EQ(zip.Extract(), ZIP_OK);
  EXPECT_EQ(slurp(dir / "out/data.txt"), "secret weather");
  // Any entry in out other than data.txt fails here, so a temporary file left by one of the three
  // calls would show up.
  for (const auto& e : fs::directory_iterator(dir / "out"))
    EXPECT_EQ(e.path().filename(), "data.txt") << "temporary file left behind";
}

TEST_F(ZipTest, HostileMemberNamesAreRefused) {
  // Names that climb with .., are absolute, carry a drive prefix, or descend and then climb higher
  // are mixed with one plain name.
  makeZip(dir / "evil.zip", {{"../escape.txt", "x"},
                             {"/tmp/absolute.txt", "y"},
                             {"C:drive.txt", "z"},
                             {"ok/../../up.txt", "w"},
                             {"fine.txt", "f"}});
  TInfoZip zip;
  zip.ZipFileName = (dir / "evil.zip").string();
  zip.ExtractDirectory = (dir / "out").string();
  zip.FilesToProcess = {"../escape.txt", "/tmp/absolute.txt", "C:drive.txt", "ok/../../up.txt",
                        "fine.txt"};
  // One refused name makes the whole call return ZIP_BAD_NAME. fine.txt is still written, and
  // nothing appears beside out.
  EXPECT_EQ(zip.Extract(), ZIP_BAD_NAME);
  EXPECT_FALSE(fs::exists(dir / "escape.txt"));
  EXPECT_FALSE(fs::exists(dir / "up.txt"));
  EXPECT_EQ(slurp(dir / "out/fine.txt"), "f") << "a refused name stops the others";
  // The name check also refuses climbing with backslash separators and a bare ..; two dots inside
  // a component, as in b..c, are accepted.
  const std::vector<std::string> names{"../escape.txt", "/tmp/absolute.txt", "C:drive.txt",
                                       "a\\..\\..\\b", ".."};
  for (const auto& n : names) EXPECT_FALSE(isSafeMemberName(n)) << n;
  EXPECT_TRUE(isSafeMemberName("a/b..c/d.txt"));
}

// Every failure says which member and why, and leaves nothing in the extraction folder.
TEST_F(ZipTest, FailuresNameTheMemberAndTheReason) {
  // Multi-line weather data, so the stored bytes contain the text 12.0 for the checksum case.
  const std::string weather = "day,rain\n1,0.0\n2,4.5\n3,12.0\n";
  makeZip(dir / "up.zip", {{"../escape.txt", "x"}});
  makeZip(dir / "abs.zip", {{"/tmp/absolute.txt", "y"}});
  makeZip(dir / "aes.zip", {{"data.txt", weather}}, "pa55");
  // The same content under traditional PKWARE encryption, so both schemes are checked for the same
  // codes and messages.
  makeZip(dir / "old.zip", {{"data.txt", weather}}, "pa55", "", ZIP_EM_TRAD_PKWARE);
  // One byte of the stored data changed: the checksum no longer holds.
  makeZip(dir / "crc.zip", {{"data.txt", weather}}, "", "", ZIP_EM_NONE, true);
  // The archive is stored, so the first 12.0 lies in the member data. Changing its 1 to 9 keeps
  // the length but no longer matches the CRC.
  std::string bytes = slurp(dir / "crc.zip");
  const std::size_t at = bytes.find("12.0");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = '9';
  spit(dir / "crc.zip", bytes);
  // A .zip name with plain text inside exercises the not-an-archive path.
  spit(dir / "text.zip", "no archive at all");
  // Each case gives the archive, the member asked for, the password, the expected code and the
  // fragments that LastMessage must contain.
  struct Case {
    const char* archive;
    const char* member;
    const char* password;
    int result;
    std::vector<std::string> says;
  } const cases[] = {
      {"up.zip", "../escape.txt", "", ZIP_BAD_NAME,
       {"\"../escape.txt\" would be written outside", "climbs out with \"..\""}},
      {"abs.zip", "/tmp/absolute.txt", "", ZIP_BAD_NAME,
       {"\"/tmp/absolute.txt\" would be written outside", "it is an absolute path"}},
      {"aes.zip", "data.txt", "", ZIP_BAD_PASSWORD,
       {"the member data.txt is encrypted and no password was given"}},
      {"aes.zip", "data.txt", "wrong", ZIP_BAD_PASSWORD,
       {"the member data.txt is encrypted and the password given does not open it"}},
      {"old.zip", "data.txt", "", ZIP_BAD_PASSWORD, {"encrypted and no password was given"}},
      {"old.zip", "data.txt", "wrong", ZIP_BAD_PASSWORD, {"the member data.txt", "password given"}},
      {"crc.zip", "data.txt", "", ZIP_ERROR,
       {"the member data.txt is damaged: its data do not match their checksum (CRC)"}},
      {"text.zip", "data.txt", "", ZIP_NOT_ARCHIVE, {"text.zip cannot be read as a zip archive"}},
      {"aes.zip", "other.txt", "pa55", ZIP_NOT_FOUND, {"the archive holds no member other.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " " + c.member);
    // out is made anew for each case, so the emptiness check below sees only what this case left.
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    TInfoZip zip;
    zip.ZipFileName = (dir / c.archive).string();
    zip.ExtractDirectory = (dir / "out").string();
    zip.FilesToProcess = {c.member};
    zip.Password = c.password;
    EXPECT_EQ(zip.Extract(), c.result);
    for (const std::string& text : c.says)
      EXPECT_NE(zip.LastMessage.find(text), std::string::npos) << zip.LastMessage;
    // The real password must not appear in any message, including the cases where a wrong one was
    // given.
    EXPECT_EQ(zip.LastMessage.find("pa55"), std::string::npos) << "the password is never shown";
    // A failure of any kind leaves the extraction folder empty: no partial member and no temporary
    // file.
    EXPECT_TRUE(fs::is_empty(dir / "out"));
  }
  EXPECT_FALSE(fs::exists(dir / "escape.txt"));
  // The right password opens both kinds of encryption.
  for (const char* archive : {"aes.zip", "old.zip"}) {
    TInfoZip zip;
    zip.ZipFileName = (dir / archive).string();
    zip.ExtractDirectory = (dir / "out").string();
    zip.FilesToProcess = {"data.txt"};
    zip.Password = "pa55";
    // The message is printed on failure to show the cause; after a success LastMessage must stay
    // empty.
    EXPECT_EQ(zip.Extract(), ZIP_OK) << archive << ": " << zip.LastMessage;
    EXPECT_EQ(slurp(dir / "out/data.txt"), weather) << archive;
    EXPECT_EQ(zip.LastMessage, "");
  }
}

// A member in a subfolder is written below the extraction folder only: a link in its way,
// as a subfolder or at the member's own name, is never followed.
TEST_F(ZipTest, MembersAreNeverWrittenThroughLinks) {
  makeZip(dir / "deep.zip", {{"sub/c.txt", "C"}, {"new/er/d.txt", "D"}, {"day.txt", "E"}});
  fs::create_directory(dir / "outside");
  std::ofstream(dir / "outside/day.txt") << "the user's own file";
  // out/sub becomes a link to a folder outside, and out/day.txt a link to a user file outside.
  fs::create_directory_symlink(dir / "outside", dir / "out/sub");
  fs::create_symlink(dir / "outside/day.txt", dir / "out/day.txt");
  TInfoZip zip;
  zip.ZipFileName = (dir / "deep.zip").string();
  zip.ExtractDirectory = (dir / "out").string();
  zip.FilesToProcess = {"sub/c.txt", "new/er/d.txt", "day.txt"};
  // zowall lets a member replace whatever stands at its name, which brings the day.txt link into
  // play.
  zip.Overwrite = TZOverwrite::zowall;
  // The folder link fails sub/c.txt and makes the call return ZIP_ERROR, yet the other two members
  // are still written.
  EXPECT_EQ(zip.Extract(), ZIP_ERROR);
  EXPECT_NE(zip.LastMessage.find("the member sub/c.txt cannot be written: the folder sub is a link"),
            std::string::npos)
      << zip.LastMessage;
  EXPECT_FALSE(fs::exists(dir / "outside/c.txt"));
  // new/er does not exist beforehand, so both levels are created below out.
  EXPECT_EQ(slurp(dir / "out/new/er/d.txt"), "D") << "missing folders are made";
  // The file link at day.txt is removed and replaced by a real file, and the linked user file
  // keeps its text.
  EXPECT_FALSE(fs::is_symlink(dir / "out/day.txt")) << "the link is replaced by the member";
  EXPECT_EQ(slurp(dir / "out/day.txt"), "E");
  EXPECT_EQ(slurp(dir / "outside/day.txt"), "the user's own file");
}

// A subfolder exchanged with a link to a folder outside, over and over, while its member is
// extracted: nothing ever reaches the folder outside and no temporary is left.
TEST_F(ZipTest, ASubfolderSwappedForALinkNeverLeadsOutside) {
  makeZip(dir / "deep.zip", {{"sub/c.txt", "C"}});
  fs::create_directory(dir / "outside");
  // sub starts as a real folder inside out; lnk is the link to outside that the swapper trades
  // places with it.
  fs::create_directory(dir / "out/sub");
  const std::string outside = (dir / "outside").string();
  const std::string out = (dir / "out").string();
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (!stop) {
      ::symlink(outside.c_str(), (out + "/lnk").c_str());
      // RENAME_EXCHANGE swaps sub and lnk atomically, so sub is by turns the real folder and the
      // link. The second exchange swaps them back, and symlink fails once lnk exists.
      if (::renameat2(AT_FDCWD, (out + "/sub").c_str(), AT_FDCWD, (out + "/lnk").c_str(),
                      RENAME_EXCHANGE) == 0)
        ++swaps;
      ::renameat2(AT_FDCWD, (out + "/sub").c_str(), AT_FDCWD, (out + "/lnk").c_str(),
                  RENAME_EXCHANGE);
    }
  });
  // Extraction starts once the swapper runs, however late a busy machine schedules it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (swaps.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  int extracted = 0;
  // 400 extractions meet sub in both states many times; some must succeed, those that found sub as
  // the real folder.
  for (int i = 0; i < 400; ++i) {
    TInfoZip zip;
    zip.ZipFileName = (dir / "deep.zip").string();
    zip.ExtractDirectory = out;
    zip.FilesToProcess = {"sub/c.txt"};
    zip.Overwrite = TZOverwrite::zowall;
    if (zip.Extract() == ZIP_OK) ++extracted;
  }
  stop = true;
  swapper.join();
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(extracted, 0);
  // Nothing ever lands in outside, and c.txt is the only kind of regular file in out, so no
  // temporary survives a failed attempt.
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
  for (const auto& e : fs::recursive_directory_iterator(dir / "out")) {
    if (e.is_regular_file()) {
      EXPECT_EQ(e.path().filename(), "c.txt") << e.path();
    }
  }
}

TEST_F(ZipTest, ArchiveWithCommentIsRecognised) {
  // The comment follows the end record, so recognition must look back past it; the .dat extension
  // shows that recognition goes by content here.
  makeZip(dir / "noted.dat", {{"x.txt", "X"}}, "", "Weather for the whole district, 1957 onwards");
  EXPECT_TRUE(isZipArchive(dir / "noted.dat"));
  std::vector<std::string> names;
  EXPECT_EQ(listArchive(dir / "noted.dat", names), 1);
}

TEST_F(ZipTest, ZipTestLooksAtTheEndRecord) {
  makeZip(dir / "plain.bin", {{"x.txt", "X"}});
  spit(dir / "text.zip", "just text, not an archive at all");
  // Two bytes are far too short to hold an end record.
  spit(dir / "tiny.zip", "PK");
  EXPECT_TRUE(isZipArchive(dir / "plain.bin"));
  EXPECT_FALSE(isZipArchive(dir / "text.zip"));
  EXPECT_FALSE(isZipArchive(dir / "tiny.zip"));
  EXPECT_FALSE(isZipArchive(dir / "missing.zip"));
  // root reads files whatever their permissions, so the unreadable case runs only for other users.
  if (geteuid() != 0) {
    makeZip(dir / "LOCKED.ZIP", {{"x.txt", "X"}});
    spit(dir / "locked.txt", "text");
    fs::permissions(dir / "LOCKED.ZIP", fs::perms::none);
    fs::permissions(dir / "locked.txt", fs::perms::none);
    // A file that exists but cannot be read is judged by its extension, here .ZIP in capitals. A
    // missing file is never an archive.
    EXPECT_TRUE(isZipArchive(dir / "LOCKED.ZIP")) << "unreadable: decided by the extension";
    EXPECT_FALSE(isZipArchive(dir / "locked.txt"));
  }
}

TEST_F(ZipTest, OverwriteModes) {
  makeZip(dir / "one.zip", {{"day.txt", "new"}});
  TInfoZip zip;
  zip.ZipFileName = (dir / "one.zip").string();
  zip.ExtractDirectory = (dir / "out").string();
  zip.FilesToProcess = {"day.txt"};
  // zownone, zowno and zowask without a handler keep the existing file, while zowall and zowyes
  // replace it; every mode returns ZIP_OK.
  struct Case {
    TZOverwrite mode;
    const char* expected;
  } cases[] = {{TZOverwrite::zownone, "old"},
               {TZOverwrite::zowno, "old"},
               {TZOverwrite::zowall, "new"},
               {TZOverwrite::zowyes, "new"},
               {TZOverwrite::zowask, "old"}};
  for (const auto& c : cases) {
    spit(dir / "out/day.txt", "old");
    zip.Overwrite = c.mode;
    EXPECT_EQ(zip.Extract(), ZIP_OK);
    EXPECT_EQ(slurp(dir / "out/day.txt"), c.expected) << static_cast<int>(c.mode);
  }
  // Asked, the handler sends the member to another name.
  spit(dir / "out/day.txt", "old");
  std::string asked;
  zip.Overwrite = TZOverwrite::zowask;
  // The handler receives the full target path and may change both it and the action. Here it
  // redirects to other.txt and answers yes, so day.txt keeps "old".
  zip.OnReplace = [&](TInfoZip&, std::string& name, TZOverwrite& action) {
    asked = name;
    name = (dir / "out/other.txt").string();
    action = TZOverwrite::zowyes;
  };
  EXPECT_EQ(zip.Extract(), ZIP_OK);
  EXPECT_EQ(asked, (dir / "out/day.txt").string());
  EXPECT_EQ(slurp(dir / "out/day.txt"), "old");
  EXPECT_EQ(slurp(dir / "out/other.txt"), "new");
}

TEST_F(ZipTest, AddStoresFilesWithoutFolders) {
  spit(dir / "a.met", "alpha");
  spit(dir / "b.met", "beta");
  TInfoZip zip;
  zip.ZipFileName = (dir / "made.zip").string();
  // With no files listed, Add succeeds without creating the archive.
  EXPECT_EQ(zip.Add(), ZIP_OK) << "nothing to add";
  EXPECT_FALSE(fs::exists(dir / "made.zip"));
  // Files are given by full path but stored under their bare names, in the order given.
  zip.FilesToProcess = {(dir / "a.met").string(), (dir / "b.met").string()};
  zip.Password = "key";
  EXPECT_EQ(zip.Add(), ZIP_OK);
  std::vector<std::string> names;
  EXPECT_EQ(listArchive(zip.ZipFileName, names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"a.met", "b.met"}));
  TInfoZip out;
  out.ZipFileName = zip.ZipFileName;
  out.ExtractDirectory = (dir / "out").string();
  out.FilesToProcess = {"b.met"};
  // Add encrypts with Password, so reading back without it fails as for any protected member.
  EXPECT_EQ(out.Extract(), ZIP_BAD_PASSWORD);
  out.Password = "key";
  EXPECT_EQ(out.Extract(), ZIP_OK);
  EXPECT_EQ(slurp(dir / "out/b.met"), "beta");
}

// Simulations in one process may read archives at once; each must get its own members.
TEST_F(ZipTest, ConcurrentUseIsSerialised) {
  std::vector<Member> members;
  // Eight members differ in length and fill letter, so a member mixed up between threads would not
  // compare equal.
  for (int i = 0; i < 8; ++i)
    members.push_back({"m" + std::to_string(i) + ".txt", std::string(5000 + i, 'a' + i)});
  makeZip(dir / "many.zip", members);
  std::vector<int> results(8, -1);
  std::vector<int> counts(8, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      fs::create_directory(dir / ("t" + std::to_string(i)));
      std::vector<std::string> names;
      counts[i] = listArchive(dir / "many.zip", names);
      TInfoZip zip;
      zip.ZipFileName = (dir / "many.zip").string();
      zip.ExtractDirectory = (dir / ("t" + std::to_string(i))).string();
      zip.FilesToProcess = {members[i].name};
      results[i] = zip.Extract();
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(counts[i], 8);
    EXPECT_EQ(results[i], ZIP_OK);
    EXPECT_EQ(slurp(dir / ("t" + std::to_string(i)) / members[i].name), members[i].content);
  }
}

TEST_F(ZipTest, ExtractionStopsAtItsCapsAndLeavesNoPartialFile) {
  // Small archives whose members inflate well past the low caps set here.
  const std::string big(200000, 'x');  // deflates to a few hundred bytes
  makeZip(dir / "big.zip", {{"small.txt", "ok"}, {"big.txt", big}, {"after.txt", "later"}});
  // The caps fields, in initializer order, are the per-member byte limit, the total byte limit and
  // the member count limit.
  struct Case {
    const char* name;
    TExtractionCaps caps;
    std::vector<std::string> wanted;
    int result;
    std::vector<std::string> written;  // files that must be there afterwards
    const char* message;               // part of LastMessage, "" for none
  } const cases[] = {
      {"generous defaults",
       TExtractionCaps{},
       {"small.txt", "big.txt", "after.txt"},
       ZIP_OK,
       {"small.txt", "big.txt", "after.txt"},
       ""},
      {"member cap",
       {100000, 1u << 30, 100},
       {"small.txt", "big.txt", "after.txt"},
       ZIP_OVER_CAP,
       {"small.txt"},
       "inflates past 100000 bytes"},
      {"total cap",
       {1u << 30, 150000, 100},
       {"big.txt", "small.txt"},
       ZIP_OVER_CAP,
       {},
       "goes past 150000 bytes"},
      {"exactly the member cap", {200000, 1u << 30, 100}, {"big.txt"}, ZIP_OK, {"big.txt"}, ""},
      {"member count cap",
       {1u << 30, 1u << 30, 2},
       {"small.txt"},
       ZIP_OVER_CAP,
       {},
       "has 3 members, more than the 2"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    TInfoZip zip;
    zip.ZipFileName = (dir / "big.zip").string();
    zip.ExtractDirectory = (dir / "out").string();
    zip.FilesToProcess = c.wanted;
    zip.Caps = c.caps;
    EXPECT_EQ(zip.Extract(), c.result) << c.name;
    // find of an empty fragment returns 0, so the cases with "" pass whatever LastMessage holds.
    EXPECT_NE(zip.LastMessage.find(c.message), std::string::npos)
        << c.name << ": " << zip.LastMessage;
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator(dir / "out")) there.push_back(e.path().filename());
    std::sort(there.begin(), there.end());
    std::vector<std::string> expected = c.written;
    std::sort(expected.begin(), expected.end());
    // No partial member and no temporary file stays behind.
    EXPECT_EQ(there, expected) << c.name;
    // Whenever big.txt is present it must be complete.
    if (fs::exists(dir / "out" / "big.txt")) {
      EXPECT_EQ(slurp(dir / "out" / "big.txt"), big) << c.name;
    }
  }
}

TEST(ExtractionCaps, SettingsReplaceTheDefaultsOnlyWithPositiveWholeNumbers) {
  struct Case {
    const char* value;
    std::uint64_t expected;
  } const cases[] = {{"", std::uint64_t{1} << 30},
                     {"4096", 4096},
                     {"0", std::uint64_t{1} << 30},
                     {"-5", std::uint64_t{1} << 30},
                     {"12k", std::uint64_t{1} << 30}};
  for (const Case& c : cases) {
    ::setenv("VDN_ARCHIVE_MEMBER_BYTES", c.value, 1);
    EXPECT_EQ(extractionCapsFromEnvironment().memberBytes, c.expected) << c.value;
  }
  ::unsetenv("VDN_ARCHIVE_MEMBER_BYTES");
  ::setenv("VDN_ARCHIVE_TOTAL_BYTES", "777", 1);
  ::setenv("VDN_ARCHIVE_MEMBERS", "9", 1);
  const TExtractionCaps caps = extractionCapsFromEnvironment();
  EXPECT_EQ(caps.totalBytes, 777u);
  EXPECT_EQ(caps.members, 9u);
  // A newly built TInfoZip takes its caps from the environment when it is constructed.
  EXPECT_EQ(TInfoZip().Caps.members, 9u);
  ::unsetenv("VDN_ARCHIVE_TOTAL_BYTES");
  ::unsetenv("VDN_ARCHIVE_MEMBERS");
  // With its variable unset, the total default is 4 GiB, four times the member default.
  EXPECT_EQ(extractionCapsFromEnvironment().totalBytes, std::uint64_t{1} << 32);
}

}  // namespace
}  // namespace vdn

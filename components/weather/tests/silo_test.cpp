/*
 * Tests the SILO text weather reader. A table of hand-made sample files, one per format, checks
 * the detected format, date range, location and chosen daily values. A fixture working in a fresh
 * temporary folder builds altered copies and zip archives. These check tolerance of line ends, the
 * wording of header and data errors, extraction and clean-up of zipped members, and password
 * handling. Each reader is built from a path: header problems throw from the constructor, while
 * problems in the data lines show only when getData reaches them, wrapped in EWeatherReader.
 */
#include "silo.h"
#include "weatherzip.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;

// VDN_TEST_DATA is a build-time macro naming the folder of the sample files.
std::string data(const std::string& name) { return std::string(VDN_TEST_DATA) + "/" + name; }

// Reads the file as raw bytes, so CR LF pairs survive for the line-end test. A file that cannot be
// opened gives an empty string rather than an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One expected lookup: present is what getData must return, and value is what it must leave in its
// output. Missing readings expect 0, so getData must write 0 rather than leave the -1 placed
// before the call.
struct Reading {
  TPackedDate date;
  TWeatherData elem;
  bool present;
  float value;
};

// Everything the reader should report for one sample file. site is empty where that sample carries
// no station name.
struct FormatCase {
  const char* file;
  TSILOFormat format;
  TPackedDate first, last;
  double lat, lon;
  const char* site;
  std::vector<Reading> readings;
};

TEST(SILO, EachFormatReadsItsHandMadeText) {
  const TPackedDate jan1 = packDate(1, 1, 2000), jan2 = packDate(2, 1, 2000),
                    jan3 = packDate(3, 1, 2000);
  // Each case pairs a sample with values read off it by hand. Entries marked false must be
  // reported missing: days before the first line, such as 31 Dec 1999 in the standard-2 file, or
  // elements the sample has no value for.
  const FormatCase cases[] = {
      {"silo_standard2.txt",
       siloSTANDARD2,
       jan1,
       jan3,
       -27.5,
       151.25,
       "",
       {{jan1, wdtMaxT, true, 31.0f},
        {jan1, wdtMinT, true, 18.5f},
        {jan1, wdtRain, true, 12.4f},
        {jan1, wdtEpan, true, 7.9f},
        {jan1, wdtRadn, true, 27.1f},
        {jan1, wdtVP, true, 1.9f},
        {jan2, wdtRelH, true, 0.55f - 0.05f},
        {jan3, wdtRain, false, 0},
        {jan3, wdtMaxT, true, 29.0f},
        {jan1, wdtWind, false, 0},
        {jan1, wdtSnow, false, 0},
        {packDate(31, 12, 1999), wdtMaxT, false, 0}}},
      {"silo_standard1.txt",
       siloSTANDARD1,
       packDate(31, 12, 1999),
       jan1,
       -27.63,
       152.71,
       "40004 Amberley AMO",
       {{packDate(31, 12, 1999), wdtMaxT, true, 30.1f},
        {packDate(31, 12, 1999), wdtRain, true, 2.0f},
        {jan1, wdtVP, true, 2.3f},
        {jan1, wdtRelH, true, 0.61f},
        {jan1, wdtRadn, true, 25.0f}}},
      {"silo_ostra.met",
       siloOstra,
       packDate(28, 2, 2000),
       packDate(1, 3, 2000),
       -27.5,
       151.25,
       "",
       {{packDate(29, 2, 2000), wdtMaxT, true, 31.0f},
        {packDate(28, 2, 2000), wdtRain, true, 4.0f},
        {packDate(1, 3, 2000), wdtRadn, true, 22.1f},
        {packDate(1, 3, 2000), wdtVP, true, 2.0f},
        {packDate(28, 2, 2000), wdtEpan, true, 7.0f},
        {packDate(1, 3, 2000), wdtRelH, false, 0}}},
      {"silo_aussie.txt",
       siloAUSSIE,
       jan1,
       jan2,
       -27.5,
       151.25,
       "",
       {{jan1, wdtMaxT, true, 31.0f},
        {jan2, wdtMinT, true, 19.0f},
        {jan1, wdtRain, true, 12.4f},
        {jan2, wdtRadn, true, 25.3f},
        {jan1, wdtVP, false, 0}}},
      {"silo_ascii.txt",
       siloASCII,
       jan1,
       jan2,
       -27.5,
       151.25,
       "",
       {{jan1, wdtMaxT, true, 31.0f},
        {jan2, wdtMinT, true, 19.0f},
        {jan1, wdtRain, true, 12.4f},
        {jan1, wdtRadn, true, 27.1f},
        {jan1, wdtEpan, false, 0},
        {jan2, wdtMaxT, true, 32.5f}}},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE tags every failure below with the sample's file name.
    SCOPED_TRACE(c.file);
    TSILOReader r(data(c.file));
    EXPECT_EQ(r.Format(), c.format);
    EXPECT_FALSE(r.Zipped());
    EXPECT_EQ(r.FirstDay(), c.first);
    EXPECT_EQ(r.LastDay(), c.last);
    EXPECT_DOUBLE_EQ(r.fLatitude(), c.lat);
    EXPECT_DOUBLE_EQ(r.fLongitude(), c.lon);
    // All five samples expect the same elevation, -999.9.
    EXPECT_DOUBLE_EQ(r.fElevation(), -999.9);
    EXPECT_EQ(r.sName(), c.site);
    for (const auto& x : c.readings) {
      // -1 is a marker: a reading reported missing passes the EXPECT_NEAR below only if getData
      // overwrote it with 0.
      float v = -1;
      EXPECT_EQ(r.getData(x.date, x.elem, v), x.present)
          << dateToText(x.date) << " " << int(x.elem);
      EXPECT_NEAR(v, x.value, 1e-5) << dateToText(x.date) << " " << int(x.elem);
    }
  }
}

// Each test gets its own folder from mkdtemp, removed with everything in it afterwards. Files
// written and members extracted there therefore cannot leak into another test.
class SILOFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/siloXXXXXX";
    // mkdtemp replaces the six X's in place, so tmpl then holds the created folder's name.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  // Overwrites any earlier file of the same name. The stream is a temporary, so the file is
  // flushed and closed before the path is handed to a reader.
  std::string write(const std::string& name, const std::string& text) {
    const auto p = (dir / name).string();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Writes a fresh archive into the test folder; ZIP_TRUNCATE replaces one left by an earlier
  // case. When a password is given, every member is encrypted with AES-256 under it.
  void zipUp(const std::string& archive,
             const std::vector<std::pair<std::string, std::string>>& members,
             const std::string& password = "") {
    int err = 0;
    zip_t* z = zip_open((dir / archive).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, text] : members) {
      // zip_source_buffer is given a heap copy with its free flag set to 1, so libzip owns the
      // copy and frees it after reading it when the archive is written.
      auto* copy = static_cast<char*>(malloc(text.size()));
      memcpy(copy, text.data(), text.size());
      zip_source_t* s = zip_source_buffer(z, copy, text.size(), 1);
      const zip_int64_t i = zip_file_add(z, name.c_str(), s, 0);
      ASSERT_GE(i, 0);
      if (!password.empty()) {
        ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256,
                                          password.c_str()),
                  0);
      }
    }
    // Nothing reaches disk until zip_close succeeds, so the archive exists only after this check.
    ASSERT_EQ(zip_close(z), 0);
  }
  fs::path dir;
};

// Any line end, mixed, and none at the end: the days are the same.
TEST_F(SILOFiles, LineEndsDoNotMatter) {
  // All CRs are stripped first, so every variant below starts from bare LF lines.
  std::string text = slurp(data("silo_aussie.txt"));
  std::string lf;
  for (char c : text)
    if (c != '\r') lf += c;
  const std::string variants[] = {
      lf, lf.substr(0, lf.size() - 1),  // no final line end
      [&] {
        std::string s;
        int n = 0;
        for (char c : lf) {
          if (c != '\n') {
            s += c;
            continue;
          }
          const char* ends[] = {"\r\n", "\n", "\r", "\n\r"};
          s += ends[n++ % 4];
        }
        return s;
      }(),
      lf + "\n\n",  // trailing blank lines
  };
  for (const auto& v : variants) {
    // Every variant is written to the same name, and a new reader is built each time, so nothing
    // read earlier carries over.
    TSILOReader r(write("aussie.txt", v));
    EXPECT_EQ(r.LastDay(), packDate(2, 1, 2000));
    float x;
    ASSERT_TRUE(r.getData(packDate(2, 1, 2000), wdtRadn, x));
    EXPECT_FLOAT_EQ(x, 25.3f);
  }
}

// Header problems throw from the constructor. The message must begin with the expected text and
// contain the file's path; where appendName is set, it must be exactly that text followed by the
// path.
TEST_F(SILOFiles, BrokenFilesNameTheProblem) {
  const std::string std2 = slurp(data("silo_standard2.txt"));
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // beginning of the message; the file name is appended where shown
    bool appendName;
  } cases[] = {
      {"unknown first line", "hello weather\r\n20000101 1 2 3\r\n", "Text weather file ", false},
      {"only comments", "! nothing\n!\n", "Text weather file ", false},
      {"no data header",
       "\"17701231\" 365 -99.9 999\n\" * Data Drill for Lat, Long: -27.50 151.25\"\n",
       "Data header not found in text weather file ", true},
      {"no location line",
       "\"17701231\" 365 -99.9 999\nDate Day T.Max\n(yyyymmdd) () (oC)\n20000101 1 30.0\n",
       "Latitude/longitude not found in text weather file ", true},
      {"aussie without numbers",
       "    -##.## ###.## evap shifted\ndate    jday  tmax\n20000101 1 30.0\n",
       "Latitude/longitude not found in text weather file ", true},
  };
  for (const auto& c : cases) {
    const auto path = write("bad.txt", c.text);
    try {
      TSILOReader r(path);
      // Reaching this line means the constructor accepted a broken file.
      ADD_FAILURE() << c.what;
    } catch (const EWeatherReader& e) {
      const std::string msg = e.what();
      EXPECT_EQ(msg.substr(0, c.message.size()), c.message) << c.what << ": " << msg;
      if (c.appendName) {
        EXPECT_EQ(msg, c.message + path) << c.what;
      }
      // The path must appear even in the cases whose message is checked only by its start.
      EXPECT_NE(msg.find(path), std::string::npos) << c.what;
    }
  }
}

TEST_F(SILOFiles, DataErrorsAreWrapped) {
  std::string text = slurp(data("silo_standard2.txt"));
  std::string gap = text;
  gap.replace(gap.find("20000102"), 8, "20000105");
  TSILOReader r(write("gap.txt", gap));
  float v;
  try {
    // Asking for 1 Jan already fails, because the reader reads ahead past the day asked for and
    // meets the bad 2 Jan line.
    r.getData(packDate(1, 1, 2000), wdtMaxT, v);
    FAIL();
  } catch (const EWeatherReader& e) {
    EXPECT_EQ(std::string(e.what()),
              "Error reading data from text weather file.\r\n 2 Jan 2000 was expected but an "
              "incorrect date "
              "value was found in the weather data.\r\n(" +
                  (dir / "gap.txt").string() + ", line 6, the line of 2 Jan 2000)");
  }
  EXPECT_THROW(r.getData(packDate(1, 1, 2000), wdtMaxT, v), EWeatherReader)
      << "no current day: reloads, fails again";

  std::string junk = text;
  // Corrupting 32.5, the 2 Jan maximum, makes that line unparsable. Only the start of the message
  // is compared, up to the first characters it quotes.
  junk.replace(junk.find("32.5"), 4, "3x.5");
  TSILOReader j(write("junk.txt", junk));
  try {
    j.getData(packDate(2, 1, 2000), wdtMaxT, v);
    FAIL();
  } catch (const EWeatherReader& e) {
    const std::string msg = e.what();
    const std::string start =
        "Error reading data from text weather file.\r\nError parsing data in text weather file: "
        "\"0  19.0";
    EXPECT_EQ(msg.substr(0, start.size()), start);
  }
}

// A file whose writing stopped mid-line: the cut line is refused, naming the file, the line
// and its day, even when the day asked for is the first of the read-ahead.
TEST_F(SILOFiles, LinesCutShortAreErrorsNamingTheirLineAndDay) {
  const std::string text = slurp(data("silo_standard2.txt"));
  const std::string last =
      "20000103   3 03/01/2000  29.0 0  17.5 0    3.0 0    6.1 0  22.0 0  20.0 0  55.0  90.0";
  // Guards the replacements below: if the sample's last line ever differs, find would return npos.
  ASSERT_NE(text.find(last), std::string::npos);
  struct Case {
    const char* what;
    std::string line;  // in place of the last line
    const char* message;
  } cases[] = {
      {"cut in the last number", last.substr(0, last.size() - 3),
       "The line is shorter than the file's line layout"},
      {"cut after a few fields", last.substr(0, 44),
       "The line is shorter than the file's line layout (8 of 17 fields)"},
      {"a bad number",
       "20000103   3 03/01/2000  29.0 0  17.5 0    3.0 0    6.1 0  22.0 0  20.0 0  55.0  9x.0",
       "Error parsing data in text weather file"},
  };
  for (const auto& c : cases) {
    std::string cut = text;
    cut.replace(cut.find(last), last.size(), c.line);
    // Only this case also drops everything after the replaced line, so the file ends mid-number
    // with no line end. The other cases keep the rest of the file.
    if (std::string(c.what) == "cut in the last number")
      cut = cut.substr(0, cut.find(c.line) + c.line.size());
    const auto path = write("cut.txt", cut);
    TSILOReader r(path);
    float v = 0;
    try {
      r.getData(packDate(1, 1, 2000), wdtMaxT, v);
      ADD_FAILURE() << c.what;
    } catch (const EWeatherReader& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
      EXPECT_NE(msg.find("(" + path + ", line 7, the line of 3 Jan 2000)"), std::string::npos)
          << c.what << ": " << msg;
    }
  }
}

TEST_F(SILOFiles, OstraWithoutLongitudeIsAtZero) {
  std::string text = slurp(data("silo_ostra.met"));
  // Erasing from "longitude" up to "tav" removes the longitude entry. The reader then reports
  // longitude 0 while latitude is still read.
  text.erase(text.find("longitude"), text.find("tav") - text.find("longitude"));
  TSILOReader r(write("nolong.met", text));
  EXPECT_DOUBLE_EQ(r.fLatitude(), -27.5);
  EXPECT_DOUBLE_EQ(r.fLongitude(), 0);
}

// The single member is extracted next to the archive under its own name and deleted when the
// reader is destroyed. The inner block ends the reader before the last check.
TEST_F(SILOFiles, ZippedSingleEntryIsExtractedAndRemoved) {
  const std::string text = slurp(data("silo_standard2.txt"));
  zipUp("station.zip", {{"Station.SIM", text}});
  std::string extracted;
  {
    TSILOReader r((dir / "station.zip").string());
    EXPECT_TRUE(r.Zipped());
    extracted = r.ExtractedFile();
    EXPECT_EQ(extracted, (dir / "Station.SIM").string());
    EXPECT_TRUE(fs::exists(extracted));
    float v;
    ASSERT_TRUE(r.getData(packDate(2, 1, 2000), wdtMaxT, v));
    EXPECT_FLOAT_EQ(v, 32.5f);
    EXPECT_EQ(r.Format(), siloSTANDARD2);
  }
  EXPECT_FALSE(fs::exists(extracted)) << "the extracted copy goes when the reader closes";
}

TEST_F(SILOFiles, ZippedSeveralEntriesUseTheArchiveName) {
  // With several members, the one read is named after the archive (drill.zip gives drill.txt). The
  // other members are not extracted.
  zipUp("drill.zip", {{"readme.txt", "nothing"}, {"drill.txt", slurp(data("silo_aussie.txt"))}});
  TSILOReader r((dir / "drill.zip").string());
  EXPECT_EQ(r.ExtractedFile(), (dir / "drill.txt").string());
  EXPECT_EQ(r.Format(), siloAUSSIE);
  EXPECT_FALSE(fs::exists(dir / "readme.txt"));
}

// An existing file with the member's name is left alone. The extract goes to another name
// beginning with MET and is removed afterwards, while the user's file keeps its content.
TEST_F(SILOFiles, ZippedEntryNeverReplacesAnExistingFile) {
  zipUp("station.zip", {{"station.txt", slurp(data("silo_ascii.txt"))}});
  write("station.txt", "the user's own file");
  std::string extracted;
  {
    TSILOReader r((dir / "station.zip").string());
    extracted = r.ExtractedFile();
    EXPECT_NE(extracted, (dir / "station.txt").string());
    EXPECT_EQ(fs::path(extracted).filename().string().substr(0, 3), "MET");
    EXPECT_EQ(r.Format(), siloASCII);
  }
  EXPECT_FALSE(fs::exists(extracted));
  EXPECT_EQ(slurp((dir / "station.txt").string()), "the user's own file");
}

// Zipped weather data may be encrypted as the weather archive is: read with the archive
// password, and otherwise refused saying which member and why, with no extracted copy left.
TEST_F(SILOFiles, ZippedDataIsReadWithTheArchivePasswordOrRefusedSayingWhy) {
  const std::string text = slurp(data("silo_standard2.txt"));
  // The archive password is process-wide state. It is saved here and restored at the end, so later
  // tests see the setting they started with.
  const std::string kept = archivePassword();
  struct Case {
    const char* title;
    std::vector<std::pair<std::string, std::string>> members;
    const char* zipPassword;
    const char* setting;
    std::vector<std::string> says;  // empty: the data are read
  } const cases[] = {
      {"right password", {{"station.txt", text}}, "farm-key 7", "farm-key 7", {}},
      {"wrong password",
       {{"station.txt", text}},
       "farm-key 7",
       "not the key",
       {"the member station.txt is encrypted and the password given does not open it",
        "VDN_WEATHER_ARCHIVE_PASSWORD"}},
      {"member climbing out", {{"../station.txt", text}}, "", "farm-key 7",
       {"\"../station.txt\" would be written outside", "climbs out with \"..\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    zipUp("station.zip", c.members, c.zipPassword);
    // The setting is the password the reader will try. The zip's own password may differ from it,
    // as in the wrong-password case.
    setArchivePassword(c.setting);
    if (c.says.empty()) {
      TSILOReader r((dir / "station.zip").string());
      EXPECT_TRUE(r.Zipped());
      float v = 0;
      ASSERT_TRUE(r.getData(packDate(2, 1, 2000), wdtMaxT, v));
      EXPECT_FLOAT_EQ(v, 32.5f);
    } else {
      try {
        TSILOReader r((dir / "station.zip").string());
        ADD_FAILURE() << "read";
      } catch (const EWeatherReader& e) {
        const std::string said = e.what();
        // Every expected phrase must appear: the member's name, the reason, and the setting to
        // change.
        for (const std::string& t : c.says) EXPECT_NE(said.find(t), std::string::npos) << said;
        // The refusal may name the setting but must not echo the password.
        EXPECT_EQ(said.find("farm-key"), std::string::npos) << "the password is never shown";
      }
    }
    // Neither the folder nor its parent, where "../station.txt" would land, may hold an extracted
    // file, whether the read succeeded or was refused.
    EXPECT_FALSE(fs::exists(dir / "station.txt"));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "station.txt"));
  }
  setArchivePassword(kept);
}

TEST_F(SILOFiles, ArchiveWithoutTheMemberFails) {
  // There are two members and neither is named after the archive, so no member is chosen.
  // Construction throws without writing empty.txt.
  zipUp("empty.zip", {{"one.dat", "x"}, {"two.dat", "y"}});
  EXPECT_THROW(TSILOReader((dir / "empty.zip").string()), EWeatherReader);
  EXPECT_FALSE(fs::exists(dir / "empty.txt"));
}

}  // namespace
}  // namespace vdn

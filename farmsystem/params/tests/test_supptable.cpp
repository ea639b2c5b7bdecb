// The supplement table: the embedded default, reading and writing tables, the registry's
// override file, the global library and the export's supplement kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "core/codepage.h"
#include "farmsystem/params/sfbconfig.h"
#include "farmsystem/params/woldsupp.h"
#include "supptestutil.h"

namespace vdn {
namespace {

// Tests the supplement library: reading the embedded default table for a locale, parsing and
// checking the bar-separated text table, decoding files, writing tables and reading them back, and
// the global library with its registry override and export kind 1. Each table is a header line
// followed by one row per supplement. A row holds a name field padded to the header's width, a
// bar, the roughage flag, the numeric columns, an optional locale list and optional translations.
// The fixture clears the registry table path before each test, so the global library falls back to
// the embedded table. Tests that need the global library filled afresh run in separate processes.
const std::string DATA = VDN_TEST_DATA;
// Everything after the name field, starting at the bar. The header check compares this text
// exactly, so a missing blank, an extra blank or a trailing blank is rejected.
const std::string COLUMNS =
    "|R    DM    DMD    M/D     EE     CP     dg    ADIP     P        S       AA    MaxP Locales";

// Pads "Name" to the field width, so with the default 14 the bar sits at index 14, the same column
// that row() uses for its bar.
std::string header(std::size_t width = 14) {
  std::string h = "Name";
  h.resize(width, ' ');
  return h + COLUMNS;
}

// The name padded to the field by characters, not bytes.
std::string row(const std::string& name, const std::string& rest, std::size_t width = 14) {
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). For "Ma\xC3\xADz" that is 5
  // bytes but 4 characters, so 10 blanks are added. A name wider than the field gets no padding
  // and the bar follows it directly.
  std::size_t chars = 0;
  for (char c : name) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return name + std::string(width > chars ? width - chars : 0, ' ') + "|" + rest;
}

// Every read failure in these tests carries this prefix before its reason.
std::string readError(const std::string& what) {
  return "Error reading supplement library - " + what;
}

class SuppTable : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::suppScratch();
    testing::setRegistryTable("");
  }
  // What a read raises, "" when it reads.
  static std::string failure(TSupplementLibrary& lib, const std::vector<std::string>& lines,
                             const std::string& locale = "au") {
    // Any exception other than TSupplementError propagates and fails the test.
    try {
      lib.ReadFromStrings(locale, lines);
    } catch (const TSupplementError& e) {
      return e.what();
    }
    return {};
  }
};

TEST_F(SuppTable, EmbeddedTableByLocale) {
  // A row can belong to several locales (Barley straw is "ca;us"), so the per-locale counts add up
  // to more than the 107 rows that "#all#" reads. No row lists "nz".
  const std::map<std::string, int> counts = {{"au", 52}, {"ca", 62},     {"us", 62}, {"cn", 54},
                                             {"es", 1},  {"#all#", 107}, {"nz", 0}};
  for (const auto& [locale, n] : counts) {
    TSupplementLibrary lib;
    lib.ReadFromResource(locale);
    EXPECT_EQ(lib.Count(), n) << locale;
  }
  TSupplementLibrary au;
  au.ReadFromResource("au");
  const TSupplement& first = au.Suppt(0);
  EXPECT_EQ(first.sName, "Barley straw");
  EXPECT_TRUE(first.bRoughage);
  EXPECT_FLOAT_EQ(first.DM_Propn, 0.87f);
  EXPECT_FLOAT_EQ(first.DM_Digestibility, 0.43f);
  EXPECT_FLOAT_EQ(first.ME_2_DM, 6.0f);
  EXPECT_FLOAT_EQ(first.ADIP_2_CP, 0.65f);
  EXPECT_FLOAT_EQ(first.Sulphur, 0.0018f);
  ASSERT_EQ(first.Translations().size(), 1u);
  EXPECT_EQ(first.Translations()[0].sLang, "ES");
  EXPECT_EQ(first.Translations()[0].sText, "Cebada paja");
  EXPECT_EQ(au.Suppt(au.IndexOf("Urea")).CrudeProt, 2.7f);
  EXPECT_EQ(au.Suppt(au.IndexOf("Tallow")).ME_2_DM, 29.6f);

  TSupplementLibrary ca;
  ca.ReadFromResource("ca");
  EXPECT_EQ(ca.Suppt(0).sName, "Alfalfa Hay Early-bloom");
  EXPECT_EQ(ca.Suppt(0).Translations().at(0).sText, "Alfalfa Heno florac temprana");
  EXPECT_FLOAT_EQ(ca.Suppt(0).AshAlkalinity, 1.2f);
  EXPECT_FLOAT_EQ(ca.Suppt(ca.IndexOf("Urea")).CrudeProt, 2.81f);
  EXPECT_EQ(ca.Suppt(ca.IndexOf("Barley straw")).sLocales, "ca;us");

  TSupplementLibrary es;
  es.ReadFromResource("es");
  EXPECT_EQ(es.Suppt(0).sName, "Maize gluten fd");

  TSupplementLibrary all;
  all.ReadFromResource("#all#");
  std::map<std::string, float> maxP;
  // In the whole table only these whole grains have a nonzero MaxPassage: 0.08 for oats and 0.2
  // for the other five.
  for (int i = 0; i < all.Count(); ++i) {
    const TSupplement& s = all.Suppt(i);
    const float want =
        s.sName == "Oats, whole" ? 0.08f
        : (s.sName == "Barley, whole" || s.sName == "Rice, whole" || s.sName == "Sorghum, whole" ||
           s.sName == "Triticale, whole" || s.sName == "Wheat, whole")
            ? 0.2f
            : 0.0f;
    EXPECT_FLOAT_EQ(s.MaxPassage, want) << s.sName;
  }
  // Inner runs of blanks in a name survive reading; only the ends are trimmed.
  EXPECT_GE(all.IndexOf("Rice  hulls"), 0);  // two blanks
}

TEST_F(SuppTable, HeaderChecks) {
  TSupplementLibrary lib;
  EXPECT_EQ(failure(lib, {}), readError("must contain a header line"));
  const std::string good = header();
  struct Case {
    const char* what;
    std::string line;
  };
  // Starting from the good header: dropping its last 8 characters (" Locales") and adding
  // "Locales" leaves "MaxPLocales", and substr(0, 15) ends just after the bar.
  const Case bad[] = {
      {"a blank missing before Locales", good.substr(0, good.size() - 8) + "Locales"},
      {"a blank after the bar", good.substr(0, 15) + " " + good.substr(15)},
      {"no bar", "Name           R    DM"},
      {"lower-case name", "name          " + COLUMNS},
      {"trailing blank", good + " "},
  };
  for (const Case& c : bad) {
    // The library is given one supplement first, so the count afterwards shows that a bad header
    // fails before the library is cleared.
    lib.Clear();
    lib.Add(std::make_unique<TSupplement>());
    EXPECT_EQ(failure(lib, {c.line}), readError("header line is invalid")) << c.what;
    EXPECT_EQ(lib.Count(), 1) << c.what << ": the library is not cleared";
  }
  // A valid header with no rows succeeds and clears the library to zero supplements.
  EXPECT_EQ(failure(lib, {good}), "");
  EXPECT_EQ(lib.Count(), 0);
  // The name field may be exactly as wide as "Name", with the bar at index 4.
  EXPECT_EQ(failure(lib, {"Name" + COLUMNS}), "");  // the narrowest name field
}

TEST_F(SuppTable, RowReading) {
  TSupplementLibrary lib;
  const std::vector<std::string> lines = {
      header(),
      row("  Hay",
          "Y  0.850  0.550   8.00  0.020  0.080  0.600  0.150  0.00200  0.00200  0.500  0.000 "
          "au;cn es:Heno"),
      row("Ten", "N 0.9 0.8 12 0.03 0.15 0.7 0.06 0.004 0.002 0.2 au"),
      row("Anywhere", "y 0.9 0.8 12 0.03 0.15 0.7 0.06 0.004 0.002 0.2 0.1"),
      row("Canada",
          "N 0.9 0.8 12 0.03 0.15 0.7 0.06 0.004 0.002 0.2 0.1 ca es:\"Solo Canad\xC3\xA1\""),
      row("Two names", "N 1 1 1 1 1 1 1 1 1 1 1 au   es:\"Dos, nombres\";fr:Deux ;  de:\"Zwei\""),
  };
  ASSERT_EQ(failure(lib, lines), "");
  // Reading for "au" keeps four of the five rows; only "Canada", listed for ca alone, is dropped.
  ASSERT_EQ(lib.Count(), 4);
  const TSupplement& hay = lib.Suppt(0);
  EXPECT_EQ(hay.sName, "Hay");
  EXPECT_TRUE(hay.bRoughage);
  EXPECT_FLOAT_EQ(hay.DM_Propn, 0.85f);
  EXPECT_FLOAT_EQ(hay.ME_2_DM, 8.0f);
  EXPECT_FLOAT_EQ(hay.AshAlkalinity, 0.5f);
  EXPECT_EQ(hay.sLocales, "au;cn");
  ASSERT_EQ(hay.Translations().size(), 1u);
  EXPECT_EQ(hay.Translations()[0].sText, "Heno");
  // Ten numbers: MaxP 0 and the locale list still read.
  EXPECT_EQ(lib.Suppt(1).sName, "Ten");
  EXPECT_FLOAT_EQ(lib.Suppt(1).AshAlkalinity, 0.2f);
  EXPECT_FLOAT_EQ(lib.Suppt(1).MaxPassage, 0.0f);
  EXPECT_EQ(lib.Suppt(1).sLocales, "au");
  // No locale list: for every locale; only an upper-case Y is a roughage.
  EXPECT_EQ(lib.Suppt(2).sName, "Anywhere");
  EXPECT_FALSE(lib.Suppt(2).bRoughage);
  EXPECT_FLOAT_EQ(lib.Suppt(2).MaxPassage, 0.1f);
  const TSupplement& two = lib.Suppt(3);
  ASSERT_EQ(two.Translations().size(), 3u);
  EXPECT_EQ(two.Translations()[0].sText, "Dos, nombres");
  EXPECT_EQ(two.Translations()[1].sLang, "FR");
  EXPECT_EQ(two.Translations()[2].sText, "Zwei");

  TSupplementLibrary all;
  // "#all#" ignores locale lists, so Canada stays at index 3 together with its quoted UTF-8
  // translation.
  ASSERT_EQ(failure(all, lines, "#all#"), "");
  EXPECT_EQ(all.Count(), 5);
  EXPECT_EQ(all.Suppt(3).Translations()[0].sText, "Solo Canad\xC3\xA1");
  TSupplementLibrary nz;
  // For a locale that no row lists, only the row without any locale list is read.
  ASSERT_EQ(failure(nz, lines, "nz"), "");
  ASSERT_EQ(nz.Count(), 1);
  EXPECT_EQ(nz.Suppt(0).sName, "Anywhere");
}

TEST_F(SuppTable, BadRowsKeepWhatCameBefore) {
  struct Case {
    const char* what;
    std::string line, name;
  };
  // The error names the row by its name field. An empty line has an empty name, and a line without
  // a bar uses the whole line as its name.
  const Case cases[] = {
      {"nothing after the bar", row("Bare", ""), "Bare"},
      {"an empty line", "", ""},
      {"a short line", "Short", "Short"},
      {"a language without a name", row("Lost", "N 1 1 1 1 1 1 1 1 1 1 1 au es"), "Lost"},
  };
  // Reading stops at the first bad row. "Good", read before it, stays in the library, while
  // "Never" after it is not read and nothing is rolled back.
  for (const Case& c : cases) {
    TSupplementLibrary lib;
    const std::vector<std::string> lines = {header(), row("Good", "N 1 1 1 1 1 1 1 1 1 1 1"),
                                            c.line, row("Never", "N 1 1 1 1 1 1 1 1 1 1 1")};
    EXPECT_EQ(failure(lib, lines), readError("line for " + c.name + " is invalid")) << c.what;
    ASSERT_EQ(lib.Count(), 1) << c.what;
    EXPECT_EQ(lib.Suppt(0).sName, "Good") << c.what;
  }
}

TEST_F(SuppTable, FileEncodings) {
  // The name column counts characters: "Maíz" is four wide whatever its bytes.
  const std::string utf8 =
      header() + "\r\n" + row("Ma\xC3\xADz", "Y 0.9 0.8 12 0 0 0 0 0 0 0 0 au") + "\r\n";
  // Converting to CP1252 must change the bytes (í is not ASCII), otherwise the two inputs would
  // not test different decodings.
  const std::string cp1252 = utf8ToCp1252(utf8);
  ASSERT_NE(cp1252, utf8);
  // One file is UTF-8 with a byte-order mark and the other is CP1252. Both use CR LF line ends,
  // and both must give the same UTF-8 name.
  for (const std::string& bytes : {std::string("\xEF\xBB\xBF") + utf8, cp1252}) {
    TSupplementLibrary lib;
    lib.ReadFromFile(testing::writeScratchFile("enc.txt", bytes), "au");
    ASSERT_EQ(lib.Count(), 1);
    EXPECT_EQ(lib.Suppt(0).sName, "Ma\xC3\xADz");
    EXPECT_TRUE(lib.Suppt(0).bRoughage);
  }
  // A copy of the embedded table with its mark reads as the embedded one.
  TSupplementLibrary fromFile, fromResource;
  fromFile.ReadFromFile(DATA + "/supplement_table_copy.txt", "cn");
  fromResource.ReadFromResource("cn");
  ASSERT_EQ(fromFile.Count(), fromResource.Count());
  for (int i = 0; i < fromFile.Count(); ++i)
    EXPECT_TRUE(fromFile.Suppt(i).isSameAs(fromResource.Suppt(i))) << i;
  // A missing file is reported as a TSupplementError, not as a different exception.
  EXPECT_THROW(fromFile.ReadFromFile(testing::suppScratch() + "missing.txt", "au"),
               TSupplementError);
}

TEST_F(SuppTable, WriteThenReadKeepsNamesFlagsLocalesAndTranslations) {
  TSupplementLibrary lib;
  lib.ReadFromResource("#all#");
  TSupplement odd;
  odd.clearNames();
  // The name is 38 characters but 39 bytes, because ó takes two bytes. It is the longest name in
  // the written table.
  odd.sName =
      "An \xC3\xB3"
      "dd name, with a long tail of words";
  odd.sLocales = "au;xx";
  odd.addTranslation("es", "Nombre \"raro\"");
  odd.addTranslation("pt", "Simples");
  odd.Phosphorus = 0.123456f;
  // Reading back exactly 200 shows that the writer widens the column instead of cutting the value.
  odd.EtherExtract = 200.0f;  // wider than its field
  lib.TSupplementRation::Add(std::make_unique<TSupplement>(&odd));

  // The locale argument does not filter the written rows: reading the lines back under "#all#"
  // gives every row of lib.
  const std::vector<std::string> lines = lib.WriteToStrings("au");
  // A bar at index 39 means the name field is padded to 39 characters, one more than the longest
  // name.
  EXPECT_EQ(lines[0].find('|'), 39u);  // the longest name has 38 characters
  TSupplementLibrary back;
  back.ReadFromStrings("#all#", lines);
  ASSERT_EQ(back.Count(), lib.Count());
  for (int i = 0; i < lib.Count(); ++i) {
    const TSupplement& a = lib.Suppt(i);
    const TSupplement& b = back.Suppt(i);
    EXPECT_EQ(b.sName, a.sName);
    EXPECT_EQ(b.bRoughage, a.bRoughage) << a.sName;
    EXPECT_EQ(b.sLocales, a.sLocales) << a.sName;
    ASSERT_EQ(b.Translations().size(), a.Translations().size()) << a.sName;
    // The tolerances match three decimals for DM and two for M/D in the written columns.
    EXPECT_NEAR(b.DM_Propn, a.DM_Propn, 0.0005) << a.sName;
    EXPECT_NEAR(b.ME_2_DM, a.ME_2_DM, 0.005) << a.sName;
  }
  const TSupplement& o = back.Suppt(back.Count() - 1);
  // Double quotes inside a translation come back as single quotes.
  EXPECT_EQ(o.Translations()[0].sText, "Nombre 'raro'");
  EXPECT_EQ(o.Translations()[1].sText, "Simples");
  EXPECT_FLOAT_EQ(o.Phosphorus, 0.12346f);  // five decimals
  EXPECT_FLOAT_EQ(o.EtherExtract, 200.0f);
  EXPECT_FLOAT_EQ(o.CrudeProt, odd.CrudeProt);
  TSupplementLibrary au;
  au.ReadFromStrings("au", lines);
  // Reading for "au" gives the 52 au rows of the embedded table plus "odd", whose list "au;xx" was
  // written unchanged.
  EXPECT_EQ(au.Count(), 53);  // the locale filter survives the writing

  // The file form is CP1252 with CR LF and reads back the same.
  const std::string bytes = lib.tableFileBytes();
  EXPECT_EQ(bytes.find("\xC3\xB3"), std::string::npos);
  EXPECT_NE(bytes.find("An \xF3"
                       "dd"),
            std::string::npos);
  EXPECT_EQ(bytes.substr(lines[0].size(), 2), "\r\n");
  TSupplementLibrary again;
  again.ReadFromFile(testing::writeScratchFile("written.txt", bytes), "#all#");
  EXPECT_EQ(again.Suppt(again.Count() - 1).sName, odd.sName);
}

// A row without a name takes its first translation's as its name, as the name column would read
// it, so that writing the table and reading it back keeps it.
TEST_F(SuppTable, ANameTakenFromATranslationReadsBackAsWritten) {
  const std::vector<std::string> lines = {
      "Name" + COLUMNS,
      "    |N  0.900  0.640   9.50  0.030  0.210  0.000  0.000  0.00000  0.00000  0.000  0.000 "
      "au es:\"  Heno  \""};
  TSupplementLibrary first;
  first.ReadFromStrings("#all#", lines);
  ASSERT_EQ(first.Count(), 1);
  // The name is the translation with its blanks trimmed, while the translation itself keeps them.
  EXPECT_EQ(first.Suppt(0).sName, "Heno");
  EXPECT_EQ(first.Suppt(0).Translations()[0].sText, "  Heno  ");
  const std::vector<std::string> written = first.WriteToStrings("");
  TSupplementLibrary second;
  second.ReadFromStrings("#all#", written);
  ASSERT_EQ(second.Count(), 1);
  EXPECT_EQ(second.Suppt(0).sName, "Heno");
  // A second write gives exactly the first, so the round trip is stable.
  EXPECT_EQ(second.WriteToStrings(""), written);
}

TEST_F(SuppTable, LibraryOperations) {
  TSupplementLibrary lib;
  // The name is looked up in the global library, and the last argument becomes the cost that
  // SuppCost returns.
  lib.Add("Oats, whole", 2.0f, 300.0f);
  lib.Add("no such feed", 1.0f, 0.0f);
  const TSupplementLibrary& global = globalSupplementLibrary();
  ASSERT_EQ(lib.Count(), 2);
  EXPECT_TRUE(lib.Suppt(0).isSameAs(global.Suppt(global.IndexOf("Oats, whole"))));
  EXPECT_FLOAT_EQ(lib.SuppCost(0), 300.0f);
  // A name the global library lacks still adds a supplement, with the global library's first entry
  // as its contents.
  EXPECT_EQ(lib.Suppt(1).sName, global.Suppt(0).sName);  // a default supplement
  lib.Suppt(0).ME_2_DM = 1.0f;
  // The values are reverted by looking up the supplement's name in the global library. "still
  // unknown" finds nothing there, so ME_2_DM keeps its changed value.
  lib.RevertToDefault(0);
  EXPECT_FLOAT_EQ(lib.Suppt(0).ME_2_DM, 12.4f);
  lib.Suppt(1).sName = "still unknown";
  lib.Suppt(1).ME_2_DM = 1.0f;
  lib.RevertToDefault(1);
  EXPECT_FLOAT_EQ(lib.Suppt(1).ME_2_DM, 1.0f);

  TSupplementLibrary some;
  const std::vector<std::string> names = {"BARLEY STRAW", "molasses"};
  // Names match regardless of case, and the copies keep the global library's spelling.
  some.CopyFrom(global, &names);
  ASSERT_EQ(some.Count(), 2);
  EXPECT_EQ(some.Suppt(1).sName, "Molasses");
  // Filling the defaults adds the missing supplements without duplicating the two already copied,
  // so the count equals the global count.
  some.PopulateDefaults();
  EXPECT_EQ(some.Count(), global.Count());
}

TEST_F(SuppTable, GlobalLibraryUsesTheRegistryOverride) {
  // Each case runs in a fresh process: the global library is filled once per process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string good = testing::writeScratchFile(
      "override.txt", header() + "\r\n" + row("Own feed", "N 0.5 0.5 5 0 0 0 0 0 0 0 0 au") +
                          "\r\n" + row("Elsewhere", "N 0.5 0.5 5 0 0 0 0 0 0 0 0 nz") + "\r\n");
  const std::string bad = testing::writeScratchFile("bad.txt", "Name|wrong\r\n");
  EXPECT_EXIT(
      {
        testing::setRegistryTable(good);
        const TSupplementLibrary& g = globalSupplementLibrary();
        const bool ok =
            g.Count() == 1 && g.Suppt(0).sName == "Own feed" && TSupplement().sName == "Own feed";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        testing::setRegistryTable(bad);
        std::string message;
        try {
          // The first call raises the header error from the override file. The next call returns
          // the embedded au table of 52 rows without raising again.
          globalSupplementLibrary();
        } catch (const TSupplementError& e) {
          message = e.what();
        }
        const TSupplementLibrary& g = globalSupplementLibrary();  // no second failure
        const bool ok = message == readError("header line is invalid") && g.Count() == 52 &&
                        g.Suppt(0).sName == "Barley straw";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        testing::setRegistryTable(testing::suppScratch() + "absent.txt");
        std::exit(globalSupplementLibrary().Count() == 52 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SuppTable, RegistryFileWriting) {
  TSupplementLibrary lib;
  // With no registry path set, reading returns false and does not throw.
  EXPECT_FALSE(lib.ReadFromRegistryFile("au"));
  lib.Add("Molasses");
  lib.WriteToRegistryFile("au");  // no path named: nothing written
  const std::string path = testing::suppScratch() + "saved.txt";
  testing::setRegistryTable(path);
  lib.WriteToRegistryFile("au");
  TSupplementLibrary back;
  // The row written for au is also found when the file is read for ca.
  ASSERT_TRUE(back.ReadFromRegistryFile("ca"));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Suppt(0).sName, "Molasses");
  // The path is cleared again, so later tests in the same process do not pick up the saved file.
  testing::setRegistryTable("");
}

TEST_F(SuppTable, OverrideExportKindOne) {
  TSupplementLibrary& global = globalSupplementLibrary();
  TSupplementLibrary saved;
  // The global library is shared by every test in the process, so it is copied here and restored
  // at the end.
  saved.Assign(global);
  const std::string table = testing::writeScratchFile(
      "kind1.txt", header() + "\r\n" + row("Canadian", "N 0.5 0.5 5 0 0 0 0 0 0 0 0 ca") + "\r\n" +
                       row("Chinese", "N 0.5 0.5 5 0 0 0 0 0 0 0 0 cn") + "\r\n");
  // Kind 1 replaces the global library with the table's rows for the given locale, which leaves
  // only "Chinese".
  overrideParamFileFor(1, table, false, "cn");
  ASSERT_EQ(global.Count(), 1);
  EXPECT_EQ(global.Suppt(0).sName, "Chinese");

  // A failing table reaches the caller and leaves the library whole.
  const std::string broken = testing::writeScratchFile(
      "kind1bad.txt", header() + "\r\n" + row("First", "N 1 1 1 1 1 1 1 1 1 1 1") + "\r\n\r\n");
  try {
    overrideParamFileFor(1, broken, false, "cn");
    ADD_FAILURE() << "no failure";
  } catch (const TSupplementError& e) {
    EXPECT_EQ(std::string(e.what()), readError("line for  is invalid"));
  }
  ASSERT_EQ(global.Count(), 1);
  EXPECT_EQ(global.Suppt(0).sName, "Chinese");

  // The export itself swallows the failure into the sink.
  std::string sunk;
  // The sink keeps the last message. It is reset afterwards so later calls report in the default
  // way.
  setParamMessageSink([&](const std::string& m) { sunk = m; });
  overrrideParamFile(1, broken.c_str(), "cn");
  EXPECT_EQ(sunk, readError("line for  is invalid"));
  setParamMessageSink(nullptr);

  // A header-only table empties the library: a new supplement is then all empty.
  overrideParamFileFor(1, testing::writeScratchFile("empty.txt", header() + "\r\n"), false, "cn");
  EXPECT_EQ(global.Count(), 0);
  // A new supplement is built from the global library's first entry. With the library empty, its
  // name, flag and every attribute are all empty or zero.
  TSupplement blank;
  EXPECT_EQ(blank.sName, "");
  EXPECT_FALSE(blank.bRoughage);
  for (int a = 0; a < SUPP_ATTRIBUTE_COUNT; ++a) EXPECT_FLOAT_EQ(blank.SuppAttr(a), 0.0f);
  global.Assign(saved);
}

}  // namespace
}  // namespace vdn

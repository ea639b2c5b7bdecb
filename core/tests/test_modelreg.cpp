/*
 * Exercises TModelRegistry, which keeps one entry per palette and component name under the ModLibs
 * key of a registry file and reads it back into TModelInfo records. The fixture gives each test
 * its own store file and wires the registry to three fakes: a scripted asker that answers its
 * questions, a describer that stands in for loading a library, and a sequence editor that records
 * what it is shown and plays the user's edits. The tests cover writing and reading entries,
 * storing paths relative to the program folder, sorting and renumbering, moves between and within
 * palettes, event lists, and detecting changed or missing libraries by their DOS file stamps. They
 * also cover the sequencing dialogs, lookups by file and path, the date-text helpers, and two
 * processes writing to one store at the same time.
 */
#include "core/modelreg.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/os/registry/registry.h"

namespace fs = std::filesystem;
using namespace vdn;

namespace {

// kApp is the application key handed to the registry; kModLibs is the absolute key, with a leading
// backslash, under which entries sit as palette then name when the store is opened directly with
// TRegistry.
const std::string kApp = "SOFTWARE\\Halvo\\Verdane\\";
const std::string kModLibs = "\\SOFTWARE\\Halvo\\Verdane\\ModLibs\\";

// Builds a subscribed event with the third flag set and a zero order: the form that the sequencing
// tests below expect to reach a stored sequence, unlike the published events and the event with
// that flag cleared.
TModelCompEvent sequenced(const std::string& name, const std::string& descr = "") {
  return TModelCompEvent{name, "subscribed", true, false, 0, descr};
}

// Answers are used front-first, one per question; every message and its button set is recorded,
// and a question beyond the scripted answers fails the test and is answered No.
class ScriptedAsker : public TModelAsker {
 public:
  std::vector<TModelAnswer> answers;
  std::vector<std::string> messages;
  std::vector<TModelQuestion> buttons;
  TModelAnswer ask(const std::string& message, TModelQuestion b) override {
    messages.push_back(message);
    buttons.push_back(b);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << message;
      return TModelAnswer::No;
    }
    TModelAnswer a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
};

// Records each request as "path|context" and returns a copy of the component registered for that
// path; an unknown path throws, as a library that fails to load would.
class FakeDescriber : public TModelDescriber {
 public:
  std::map<std::string, TPlainModelComponent> libraries;
  std::vector<std::string> described;
  std::unique_ptr<TModelComponent> describe(const std::string& path,
                                            const std::string& context) override {
    described.push_back(path + "|" + context);
    auto it = libraries.find(path);
    if (it == libraries.end()) throw std::runtime_error("Unable to load DLL " + path);
    return std::make_unique<TPlainModelComponent>(it->second);
  }
};

// Records each dialog's title, the names shown (as "parent/name" when a parent is set) and whether
// defaults were passed, applies the edit hook as the user's changes, and returns result as OK
// (true) or Cancel (false).
class FakeEditor : public TSequenceEditor {
 public:
  bool result = true;
  std::vector<std::string> titles;
  std::vector<std::vector<std::string>> shown;  // record names, with parents, per call
  bool hadDefaults = false;
  std::function<void(TModelList&)> edit;
  bool editSequence(const std::string& title, TModelList& models, const TModelImageMap*,
                    const TModelList* defaults) override {
    titles.push_back(title);
    std::vector<std::string> names;
    for (const auto& m : models)
      names.push_back((m->parent ? m->parent->Name + "/" : std::string()) + m->Name);
    shown.push_back(names);
    hadDefaults = defaults != nullptr;
    if (edit) edit(models);
    return result;
  }
};

// Local time -> time_t, so fixtures do not depend on the zone.
time_t localTime(int y, int mo, int d, int h, int mi, int s) {
  // tm_isdst = -1 lets mktime decide whether daylight saving applies on that date, so the same
  // wall-clock time is produced in any zone.
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

int32_t dosOf(int y, int mo, int d, int h, int mi, int s) {
  // Packs the DOS stamp: years since 1980 from bit 25, month from 21, day from 16, hour from 11,
  // minute from 5 and seconds halved in the low bits. For example, 2024-03-10 09:30:00 gives
  // (44<<25)+(3<<21)+(10<<16)+(9<<11)+(30<<5) = 1483361216; odd seconds lose one, so 31 s is
  // stored as 15.
  return static_cast<int32_t>((static_cast<uint32_t>(y - 1980) << 25) |
                              (static_cast<uint32_t>(mo) << 21) | (static_cast<uint32_t>(d) << 16) |
                              (static_cast<uint32_t>(h) << 11) | (static_cast<uint32_t>(mi) << 5) |
                              static_cast<uint32_t>(s / 2));
}

class ModelRegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so tmpl holds the created folder's name afterwards.
    char tmpl[] = "/tmp/vdn_modelreg_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    store = dir + "/registry.xml";
    reg = std::make_unique<TModelRegistry>(kApp, &images, store);
    reg->setAsker(&asker);
    reg->setDescriber(&describer);
    reg->setSequenceEditor(&editor);
    // The default event orders that the sequencing tests expect are read from this folder's data.
    reg->setProgramDir(std::string(VDN_TEST_DATA) + "/modelreg");
  }
  // Removing the folder also removes the store, so no entry leaks into the next test.
  void TearDown() override { fs::remove_all(dir); }

  // A library file with the given local modification time.
  std::string library(const std::string& name, time_t mtime) {
    // Writes a small file and sets both its access and modification times to mtime through utimes,
    // so the registry compares against a known stamp.
    std::string path = dir + "/" + name;
    std::ofstream(path) << "library";
    timeval tv[2] = {{mtime, 0}, {mtime, 0}};
    EXPECT_EQ(::utimes(path.c_str(), tv), 0);
    return path;
  }

  // Unless a path is given, the library is dir/name.so; the version is "1.0", so an updated
  // library is recognised by reading "2.0" or "3.0" afterwards.
  TModelInfo entry(const std::string& palette, const std::string& name, int32_t index,
                   const std::string& path = "", int32_t date = 0) {
    TModelInfo m;
    m.Palette = palette;
    m.Name = name;
    m.Index = index;
    m.Path = path.empty() ? dir + "/" + name + ".so" : path;
    m.Date = date;
    m.Version = "1.0";
    return m;
  }

  std::vector<std::pair<std::string, int32_t>> listing(const std::string& palette) {
    std::vector<std::pair<std::string, int32_t>> out;
    // false skips the library checks, so this listing asks no questions and loads nothing.
    for (const auto& m : reg->getAllModels(palette, false)) out.emplace_back(m->Name, m->Index);
    return out;
  }

  // Reads the raw store, so it shows that renumbering was written back and not only kept in
  // memory.
  int32_t storedIndex(const std::string& palette, const std::string& name) {
    TRegistry raw(store);
    EXPECT_TRUE(raw.openKeyReadOnly(kModLibs + palette + "\\" + name));
    return raw.readInteger("index");
  }

  // reg holds pointers to images, asker, describer and editor; it is declared last, so it is
  // destroyed before them.
  std::string dir, store;
  TModelImageMap images;
  ScriptedAsker asker;
  FakeDescriber describer;
  FakeEditor editor;
  std::unique_ptr<TModelRegistry> reg;
};

TEST_F(ModelRegTest, RegisteringAComponentWritesItsEntry) {
  TPlainModelComponent comp;
  comp.FCompClass = "Paddock";
  comp.FName = "my paddock";
  comp.FExecutable = "/opt/verdane/paddock.so";
  comp.FContextFile = "";
  comp.FIconLoc = "/opt/verdane/paddock.ico::2";
  comp.FVersion = "2.1";
  comp.FAuthor = "Halvo";
  const int32_t date = dosOf(2024, 3, 10, 9, 30, 0);
  // The first component registered in a palette gets index 1, and the date passed in is stored as
  // given.
  reg->registerModel(comp, "Crops", date);

  TRegistry raw(store);
  ASSERT_TRUE(raw.openKeyReadOnly("\\SOFTWARE\\Halvo\\Verdane\\ModLibs\\Crops\\Paddock"));
  EXPECT_EQ(raw.readInteger("index"), 1);
  EXPECT_EQ(raw.readInteger("Date"), date);
  EXPECT_EQ(raw.readString("Path"), "/opt/verdane/paddock.so");
  EXPECT_EQ(raw.readString("IconLoc"), "/opt/verdane/paddock.ico::2");
  EXPECT_EQ(raw.readString("Author"), "Halvo");
  EXPECT_EQ(raw.readString("Version"), "2.1");
  // The Context value is written even when the component has none.
  EXPECT_TRUE(raw.valueExists("Context"));

  TModelInfo info;
  // Palette and name are matched ignoring case; info keeps the palette as it was passed, and with
  // no context the key is the path alone.
  reg->getModelInfo("crops", "PADDOCK", info);
  EXPECT_EQ(info.Palette, "crops");
  EXPECT_EQ(info.Index, 1);
  EXPECT_EQ(info.Date, date);
  EXPECT_EQ(info.Key(), "/opt/verdane/paddock.so");

  TModelInfo missing;
  missing.Name = "untouched";
  // An absent entry throws nothing and leaves info unchanged.
  reg->getModelInfo("Crops", "Nothing", missing);
  EXPECT_EQ(missing.Name, "untouched");
}

// Libraries of the program folder are stored by bare name and found in whatever folder the
// program runs from; a library elsewhere keeps its whole path.
TEST_F(ModelRegTest, LibrariesOfTheProgramFolderFollowTheFolder) {
  const std::string programs = dir + "/programs";
  fs::create_directories(programs);
  reg->setProgramDir(programs);
  reg->registerModel(entry("Standard", "Output", 1, programs + "/output.so"));
  reg->registerModel(entry("Standard", "Elsewhere", 2, "/opt/lib/other.so"));
  {
    TRegistry raw(store);
    ASSERT_TRUE(raw.openKeyReadOnly(std::string(kApp) + "ModLibs\\Standard\\Output"));
    // A library inside the program folder is stored by its bare file name, so the store does not
    // depend on where the programs are installed.
    EXPECT_EQ(raw.readString("Path"), "output.so");
    raw.closeKey();
    ASSERT_TRUE(raw.openKeyReadOnly(std::string(kApp) + "ModLibs\\Standard\\Elsewhere"));
    EXPECT_EQ(raw.readString("Path"), "/opt/lib/other.so");
  }
  // The same store read by a copy of the programs in another folder.
  reg->setProgramDir(dir + "/copy");
  TModelInfo read;
  reg->getModelInfo("Standard", "Output", read);
  // On reading, a bare name is joined to the program folder in use at that moment, while a full
  // path is returned unchanged.
  EXPECT_EQ(read.Path, dir + "/copy/output.so");
  reg->getModelInfo("Standard", "Elsewhere", read);
  EXPECT_EQ(read.Path, "/opt/lib/other.so");
}

TEST_F(ModelRegTest, RecordsWithoutNamesAreRefused) {
  struct Case {
    TModelInfo info;
    std::function<void(const TModelInfo&)> call;
    const char* message;
  } cases[] = {
      {entry("Crops", "", 1), [&](const TModelInfo& m) { reg->registerModel(m); },
       "RegisterModel: could not determine model name!"},
      {entry("Crops", "", 1), [&](const TModelInfo& m) { reg->storeModelSettings(m); },
       "StoreModelSettings: Could not determine model name!"},
      {entry("", "Pasture", 1), [&](const TModelInfo& m) { reg->registerModel(m); },
       "RegisterModel: could not determine palette name!"},
  };
  for (const auto& c : cases) {
    try {
      c.call(c.info);
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const TModelRegistryError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // None of the refused calls left an entry behind.
  EXPECT_TRUE(reg->getAllModels().empty());
}

TEST_F(ModelRegTest, MissingIndexAndDate) {
  reg->registerModel(entry("Crops", "Pasture", 4));
  {
    TRegistry raw(store);
    // Opened writable (false) so that index and Date can be deleted to simulate a damaged entry.
    ASSERT_TRUE(raw.openKey(kModLibs + "Crops\\Pasture", false));
    raw.deleteValue("index");
    raw.deleteValue("Date");
  }
  TModelInfo info;
  try {
    reg->getModelInfo("Crops", "Pasture", info);
    ADD_FAILURE() << "a missing Date was accepted";
  } catch (const TRegistryError& e) {
    // A missing Date throws from getModelInfo, while info.Index reads -1.
    EXPECT_STREQ(e.what(), "Invalid data type for 'Date'");
  }
  EXPECT_EQ(info.Index, -1);
  // The listing keeps the damaged entry and gives it a place.
  auto& all = reg->getAllModels("Crops", false);
  ASSERT_EQ(all.size(), 1u);
  // The listing instead marks the date invalid and gives the entry the next free place, 1.
  EXPECT_FALSE(all[0]->DateValid);
  EXPECT_EQ(all[0]->Index, 1);
}

TEST_F(ModelRegTest, ListingSortsAndRenumbersThePalette) {
  reg->registerModel(entry("Crops", "Alpha", 7));
  reg->registerModel(entry("Crops", "Beta", 3));
  reg->registerModel(entry("Crops", "Gamma", 8));
  reg->registerModel(entry("Stock", "Herd", 5));
  reg->registerModel(entry("animals", "Dog", 1));
  using L = std::vector<std::pair<std::string, int32_t>>;
  // Sorting is by stored index, then the palette is renumbered from 1: 3, 7, 8 become 1, 2, 3.
  EXPECT_EQ(listing("Crops"), (L{{"Beta", 1}, {"Alpha", 2}, {"Gamma", 3}}));
  EXPECT_EQ(storedIndex("Crops", "Beta"), 1);
  EXPECT_EQ(storedIndex("Crops", "Alpha"), 2);
  EXPECT_EQ(storedIndex("Crops", "Gamma"), 3);
  EXPECT_EQ(storedIndex("Stock", "Herd"), 5);  // other palettes are left alone
  // Palette names sort ignoring case: "animals" comes before "Crops", where plain byte order would
  // put it last.
  EXPECT_EQ(reg->getAllPalettes(), (std::vector<std::string>{"animals", "Crops", "Stock"}));
  EXPECT_EQ(reg->getAllModels().size(), 5u);
  EXPECT_TRUE(listing("Nowhere").empty());
}

TEST_F(ModelRegTest, MovingWithinAPalette) {
  for (auto [name, index] :
       std::vector<std::pair<std::string, int32_t>>{{"M1", 1}, {"M2", 2}, {"M3", 3}, {"M4", 4}})
    reg->registerModel(entry("Crops", name, index));
  using L = std::vector<std::pair<std::string, int32_t>>;
  struct Case {
    int32_t from, to;
    L expected;
  } cases[] = {
      {3, 1, {{"M3", 1}, {"M1", 2}, {"M2", 3}, {"M4", 4}}},
      {1, 4, {{"M1", 1}, {"M2", 2}, {"M4", 3}, {"M3", 4}}},  // M3 (now 1) goes to the end
      {9, 1, {{"M1", 1}, {"M2", 2}, {"M4", 3}, {"M3", 4}}},  // no member 9: nothing moves
  };
  for (const auto& c : cases) {
    reg->moveModel("Crops", c.from, c.to);
    EXPECT_EQ(listing("Crops"), c.expected) << c.from << " -> " << c.to;
  }
}

TEST_F(ModelRegTest, MovingBetweenPalettesTakesTheEvents) {
  TModelInfo m = entry("Crops", "Pasture", 1);
  m.addEvent(true, "grow", 3, "");
  reg->registerModel(m);
  reg->storeModelSettings(m);
  // Here the arguments are name, old palette and new palette; a target equal to the source
  // ignoring case leaves the entry where it is.
  reg->moveModel("Pasture", "Crops", "crops");  // the same palette: kept, not deleted
  EXPECT_EQ(listing("Crops").size(), 1u);

  reg->moveModel("Pasture", "Crops", "Grazing");
  EXPECT_TRUE(listing("Crops").empty());
  TModelInfo moved;
  reg->getModelInfo("Grazing", "Pasture", moved);
  // The move carries the path and the stored events over to the new palette.
  EXPECT_EQ(moved.Path, m.Path);
  ASSERT_EQ(moved.eventList.size(), 1u);
  EXPECT_EQ(moved.eventList[0].name, "grow");
  EXPECT_EQ(moved.eventList[0].order, 3);
  EXPECT_TRUE(moved.eventList[0].include);

  // Removal matches the name ignoring case.
  reg->removeModel("Grazing", "PASTURE");
  EXPECT_TRUE(listing("Grazing").empty());
}

TEST_F(ModelRegTest, NamesWithSeparatorsStayInTheirKey) {
  // Backslashes and percent signs in palette and component names are encoded, so the names can
  // neither create nested keys nor reach keys above ModLibs.
  reg->registerModel(entry("Crops\\Evil", "..\\..\\x", 1));
  reg->registerModel(entry("100%", "a%5Cb", 1));
  TRegistry raw(store);
  EXPECT_FALSE(raw.keyExists(kModLibs + "Crops"));
  EXPECT_FALSE(raw.keyExists("\\SOFTWARE\\Halvo\\x"));
  ASSERT_TRUE(raw.openKeyReadOnly(kModLibs));
  // Exactly two palette keys exist, one for each registration.
  EXPECT_EQ(raw.getKeyNames().size(), 2u);

  EXPECT_EQ(reg->getAllPalettes(), (std::vector<std::string>{"100%", "Crops\\Evil"}));
  using L = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(listing("Crops\\Evil"), (L{{"..\\..\\x", 1}}));
  // "a%5Cb" is listed as written, so an encoded-looking name is not decoded into a backslash.
  EXPECT_EQ(listing("100%"), (L{{"a%5Cb", 1}}));
}

TEST_F(ModelRegTest, EventsRoundTripInTheirNumberedOrder) {
  TModelInfo m = entry("Crops", "Pasture", 1);
  // Twelve events make the numbering two-digit; order falls from 99, include is set on even
  // numbers, and the "hint" descriptions are not read back.
  for (int i = 1; i <= 12; ++i) m.addEvent(i % 2 == 0, "ev" + std::to_string(i), 100 - i, "hint");
  reg->registerModel(m);
  reg->storeModelSettings(m);
  TModelInfo back;
  reg->getModelInfo("Crops", "Pasture", back);
  ASSERT_EQ(back.eventList.size(), 12u);
  for (int i = 1; i <= 12; ++i) {
    const auto& ev = back.eventList[static_cast<size_t>(i - 1)];
    EXPECT_EQ(ev.name, "ev" + std::to_string(i));  // "10" after "9", not after "1"
    EXPECT_EQ(ev.order, 100 - i);
    EXPECT_EQ(ev.include, i % 2 == 0);
    EXPECT_EQ(ev.descr, "");
  }
  // Events are found by name ignoring case.
  EXPECT_EQ(back.event("EV3"), &back.eventList[2]);
  EXPECT_EQ(back.event(12), nullptr);
  // Storing fewer events leaves no stale ones behind.
  m.eventList.resize(2);
  reg->storeModelSettings(m);
  reg->getModelEvents("Crops", "Pasture", back);
  EXPECT_EQ(back.eventList.size(), 2u);
}

TEST_F(ModelRegTest, ChangedLibrariesAreDetected) {
  const time_t registered = localTime(2024, 3, 10, 9, 30, 0);
  const int32_t regDate = dosOf(2024, 3, 10, 9, 30, 0);
  const std::string alpha = library("alpha.so", registered + 60);
  const std::string beta = library("beta.so", registered + 60);
  // The one-minute differences count as a change; gamma's 4-second difference is treated as
  // unchanged, so it is never asked about.
  const std::string gamma = library("gamma.so", registered + 4);  // seconds only: not a change
  reg->registerModel(entry("Crops", "Alpha", 1, alpha, regDate));
  reg->registerModel(entry("Crops", "Beta", 2, beta, regDate));
  reg->registerModel(entry("Crops", "Gamma", 3, gamma, regDate));
  for (const auto& path : {alpha, beta}) {
    TPlainModelComponent comp;
    comp.FCompClass = "crop";
    comp.FExecutable = path;
    comp.FVersion = "2.0";
    describer.libraries[path] = comp;
  }

  std::tm tm{};
  // The "Found" line shows the file's local time as dd/mm/yyyy hh:mm, formatted here in the same
  // way, so the expected text holds in any zone.
  time_t newer = registered + 60;
  localtime_r(&newer, &tm);
  char found[32];
  std::strftime(found, sizeof found, "%d/%m/%Y %H:%M", &tm);
  const std::string expected =
      std::string(
          "The module DLL for the \"Alpha\" component on the Crops palette has changed.\n\n") +
      "Original: 10/03/2024 09:30 has been replaced with a newer copy\nFound  : " + found +
      "\n\nDo you wish do update the palette information for this component?";

  // No to All: one question, nothing loaded, nothing changed.
  asker.answers = {TModelAnswer::NoToAll};
  auto& first = reg->getAllModels("Crops", true);
  ASSERT_EQ(asker.messages.size(), 1u);
  EXPECT_EQ(asker.messages[0], expected);
  EXPECT_EQ(asker.buttons[0], TModelQuestion::YesNoToAll);
  // After No to All, no library is described and every date keeps its registered value.
  EXPECT_TRUE(describer.described.empty());
  ASSERT_EQ(first.size(), 3u);
  for (const auto& m : first) EXPECT_EQ(m->Date, regDate);

  // Yes to All: one question, then every changed library is re-read without asking.
  asker.messages.clear();
  asker.answers = {TModelAnswer::YesToAll};
  auto& second = reg->getAllModels("Crops", true);
  EXPECT_EQ(asker.messages.size(), 1u);
  // Yes to All on alpha's question also covers beta, so both are described, with an empty context,
  // and no further question is asked.
  EXPECT_EQ(describer.described, (std::vector<std::string>{alpha + "|", beta + "|"}));
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0]->Version, "2.0");
  // The entry takes the new version and the file's own stamp but keeps its place.
  EXPECT_EQ(second[0]->Date, standardFileAge(alpha));
  EXPECT_EQ(second[0]->Index, 1);
  EXPECT_EQ(second[1]->Version, "2.0");
  // Gamma was not changed, so it keeps "1.0".
  EXPECT_EQ(second[2]->Version, "1.0");

  // The update was stored: the next listing asks nothing.
  asker.messages.clear();
  reg->getAllModels("Crops", true);
  // The stored date now equals the file's stamp, so nothing differs and nothing is asked.
  EXPECT_TRUE(asker.messages.empty());
  TModelInfo stored;
  reg->getModelInfo("Crops", "Beta", stored);
  EXPECT_EQ(stored.Version, "2.0");
  EXPECT_EQ(stored.Date, standardFileAge(beta));
}

TEST_F(ModelRegTest, NoAnswersOnlyTheOneEntry) {
  const time_t registered = localTime(2024, 6, 1, 12, 0, 0);
  // A copy older than the registered date is also a change and is reported as older.
  const std::string alpha = library("alpha.so", registered - 3600);  // an older copy
  const std::string beta = library("beta.so", registered + 120);
  reg->registerModel(entry("Crops", "Alpha", 1, alpha, dosOf(2024, 6, 1, 12, 0, 0)));
  reg->registerModel(entry("Crops", "Beta", 2, beta, dosOf(2024, 6, 1, 12, 0, 0)));
  TPlainModelComponent comp;
  comp.FVersion = "3.0";
  describer.libraries[beta] = comp;

  // Each change is asked about separately in listing order: No leaves alpha unread, Yes reloads
  // beta only.
  asker.answers = {TModelAnswer::No, TModelAnswer::Yes};
  auto& list = reg->getAllModels("Crops", true);
  ASSERT_EQ(asker.messages.size(), 2u);
  EXPECT_NE(asker.messages[0].find("replaced with an older copy"), std::string::npos);
  EXPECT_NE(asker.messages[1].find("replaced with a newer copy"), std::string::npos);
  EXPECT_EQ(describer.described, std::vector<std::string>{beta + "|"});
  EXPECT_EQ(list[0]->Version, "1.0");
  EXPECT_EQ(list[1]->Version, "3.0");
}

TEST_F(ModelRegTest, ChangedLibraryKeepsEventSettingsWhenNamesMatch) {
  const time_t registered = localTime(2024, 3, 10, 9, 30, 0);
  const std::string path = library("paddock.so", registered + 600);
  TModelInfo old = entry("Crops", "Paddock", 1, path, dosOf(2024, 3, 10, 9, 30, 0));
  old.addEvent(true, "process", 42, "");
  old.addEvent(false, "soil_water", 7, "");
  reg->registerModel(old);
  reg->storeModelSettings(old);

  TPlainModelComponent same;
  same.FCompClass = "Paddock";
  // The new library keeps both sequenced names and adds a published event, which does not enter
  // the stored sequence.
  same.FEvents = {sequenced("process", "daily work"), sequenced("soil_water"),
                  TModelCompEvent{"done", "published", true, false, 0, ""}};
  describer.libraries[path] = same;
  asker.answers = {TModelAnswer::Yes};
  reg->getAllModels("Crops", true);
  // With matching names the stored include and order settings are carried over, and no dialog
  // opens.
  EXPECT_TRUE(editor.titles.empty());  // same names: no sequencing dialog
  TModelInfo kept;
  reg->getModelInfo("Crops", "Paddock", kept);
  ASSERT_EQ(kept.eventList.size(), 2u);
  EXPECT_TRUE(kept.eventList[0].include);
  EXPECT_EQ(kept.eventList[0].order, 42);
  EXPECT_EQ(kept.eventList[1].order, 7);

  // A renamed event opens the dialog; the defaults of "sequence.ini" come with it.
  library("paddock.so", registered + 1200);
  TPlainModelComponent renamed = same;
  renamed.FEvents[1].name = "water";
  describer.libraries[path] = renamed;
  asker.answers = {TModelAnswer::Yes};
  reg->getAllModels("Crops", true);
  EXPECT_TRUE(asker.answers.empty()) << "not asked";
  // The count of two includes the describe from the first pass.
  EXPECT_EQ(describer.described.size(), 2u);
  // A renamed event opens the dialog for this component alone.
  ASSERT_EQ(editor.titles, std::vector<std::string>{"Configure a component's events"});
  EXPECT_EQ(editor.shown[0], std::vector<std::string>{"Paddock"});
  reg->getModelInfo("Crops", "Paddock", kept);
  ASSERT_EQ(kept.eventList.size(), 2u);
  EXPECT_EQ(kept.eventList[0].name, "process");
  EXPECT_TRUE(kept.eventList[0].include);  // from sequence.ini
  // Once the dialog runs, the defaults replace the stored settings: process is taken in at 20
  // instead of 42, and the new "water" is left out at 0.
  EXPECT_EQ(kept.eventList[0].order, 20);
  EXPECT_EQ(kept.eventList[1].name, "water");
  EXPECT_FALSE(kept.eventList[1].include);
  EXPECT_EQ(kept.eventList[1].order, 0);
  EXPECT_EQ(reg->getAllPalettes(), std::vector<std::string>{"Crops"});
  // The update is written back under the same palette and name, and no second entry appears.
  EXPECT_EQ(reg->getAllModels("Crops", false).size(), 1u);  // no stray entry under another name
}

TEST_F(ModelRegTest, DamagedAndMissingEntriesInTheVerifiedListing) {
  const time_t now = localTime(2024, 3, 10, 9, 30, 0);
  const std::string damaged = library("damaged.so", now);
  const std::string fine = library("fine.so", now);
  reg->registerModel(entry("Crops", "Damaged", 1, damaged, dosOf(2024, 3, 10, 9, 30, 0)));
  reg->registerModel(entry("Crops", "Fine", 2, fine, dosOf(2024, 3, 10, 9, 30, 0)));
  reg->registerModel(entry("Crops", "Gone", 3, dir + "/gone.so", 0));
  reg->registerModel(entry("Crops", "Lost", 4, dir + "/lost.so", 0));
  {
    TRegistry raw(store);
    ASSERT_TRUE(raw.openKey(kModLibs + "Crops\\Damaged", false));
    // With its Date deleted, the entry is asked about as changed, and the message shows "(no
    // date)" as the original.
    raw.deleteValue("Date");
  }
  asker.answers = {TModelAnswer::No, TModelAnswer::Yes, TModelAnswer::No};
  auto& list = reg->getAllModels("Crops", true);
  ASSERT_EQ(asker.messages.size(), 3u);
  EXPECT_NE(asker.messages[0].find("\"Damaged\" component on the Crops palette has changed"),
            std::string::npos);
  EXPECT_NE(asker.messages[0].find("Original: (no date)"), std::string::npos);
  EXPECT_EQ(asker.messages[1],
            "The DLL for the \"Gone\" component on the Crops palette could not be located.\n\n"
            "Do you wish do uninstall this component?");
  // A missing library asks whether to uninstall it, with Yes and No only; Yes removes Gone, No
  // keeps Lost.
  EXPECT_EQ(asker.buttons[1], TModelQuestion::YesNo);
  std::vector<std::string> names;
  for (const auto& m : list) names.push_back(m->Name + ":" + std::to_string(m->Index));
  // Damaged stays at 1, and Lost moves up to 3 once Gone is removed.
  EXPECT_EQ(names, (std::vector<std::string>{"Damaged:1", "Fine:2", "Lost:3"}));
}

TEST_F(ModelRegTest, InstallingAppliesTheDefaultSequence) {
  TPlainModelComponent comp;
  comp.FCompClass = "Paddock";
  comp.FExecutable = dir + "/paddock.so";
  comp.FEvents = {sequenced("process"), TModelCompEvent{"tick", "subscribed", false, false, 0, ""},
                  sequenced("soil_water"), TModelCompEvent{"done", "published", true, false, 0, ""},
                  sequenced("unlisted")};
  editor.edit = [](TModelList& models) { models[0]->event("unlisted")->order = 9; };
  // EditEventOrdering fills an empty FName from FCompClass and stores the result under that
  // palette and name when the dialog returns OK.
  ASSERT_TRUE(reg->EditEventOrdering(comp, std::string("Crops")));
  EXPECT_EQ(comp.FName, "Paddock");
  EXPECT_EQ(editor.titles, std::vector<std::string>{"Configure a component's events"});
  // This overload passes no defaults to the editor.
  EXPECT_FALSE(editor.hadDefaults);
  struct Expect {
    int index;
    bool include;
    uint32_t order;
  } expected[] = {{1, true, 20}, {2, false, 0}, {3, false, 5}, {5, false, 9}};
  for (const auto& e : expected) {
    EXPECT_EQ(comp.getEvent(e.index).bIncSequence, e.include) << e.index;
    EXPECT_EQ(comp.getEvent(e.index).order, e.order) << e.index;
  }
  TModelInfo stored;
  reg->getModelEvents("Crops", "Paddock", stored);
  std::vector<std::string> names;
  for (const auto& ev : stored.eventList) names.push_back(ev.name + "=" + std::to_string(ev.order));
  // Only the three subscribed, flagged events are stored, in their listed order.
  EXPECT_EQ(names, (std::vector<std::string>{"process=20", "soil_water=5", "unlisted=9"}));

  // Cancelled: nothing is stored.
  editor.result = false;
  comp.FName = "Other";
  // On Cancel nothing is stored, so the new name has no events.
  EXPECT_FALSE(reg->EditEventOrdering(comp, std::string("Crops")));
  reg->getModelEvents("Crops", "Other", stored);
  EXPECT_TRUE(stored.eventList.empty());
}

TEST_F(ModelRegTest, SimulationEventsAreEditedAsATree) {
  TPlainModelComponent sim, paddock, soil, clock;
  sim.FName = "farm";
  paddock.FName = "paddock";
  soil.FName = "soil";
  clock.FName = "clock";
  paddock.FParent = &sim;
  soil.FParent = &paddock;
  clock.FParent = &sim;
  soil.FEvents = {sequenced("process")};
  // The components are given in no particular order; the editor receives them as a tree.
  std::vector<TModelComponent*> comps = {&soil, &clock, &sim, &paddock};
  editor.edit = [](TModelList& models) {
    for (auto& m : models)
      if (m->Name == "soil") {
        m->eventList[0].include = true;
        m->eventList[0].order = 4;
      }
  };
  ASSERT_TRUE(reg->EditEventOrdering(comps));
  ASSERT_EQ(editor.shown.size(), 1u);
  // Each parent comes before its children and siblings sort by name, so farm leads, its children
  // clock and paddock follow, and paddock's child soil comes last.
  EXPECT_EQ(editor.shown[0],
            (std::vector<std::string>{"farm", "farm/clock", "farm/paddock", "paddock/soil"}));
  EXPECT_TRUE(editor.hadDefaults);
  // On OK the edited include and order are written back to the component's own event.
  EXPECT_TRUE(soil.FEvents[0].bIncSequence);
  EXPECT_EQ(soil.FEvents[0].order, 4u);

  editor.result = false;
  // models.back() is soil, the last record shown.
  editor.edit = [](TModelList& models) { models.back()->eventList[0].order = 99; };
  EXPECT_FALSE(reg->EditEventOrdering(comps));
  EXPECT_EQ(soil.FEvents[0].order, 4u);  // cancelled: the component keeps its settings
}

TEST_F(ModelRegTest, DefaultOrderingIsStoredOnlyOnOk) {
  TModelInfo m = entry("Crops", "Pasture", 1);
  m.addEvent(false, "grow", 1, "");
  reg->registerModel(m);
  reg->storeModelSettings(m);
  editor.edit = [](TModelList& models) { models[0]->eventList[0].order = 11; };
  editor.result = false;
  reg->EditDefaultEventOrdering();
  TModelInfo back;
  reg->getModelEvents("Crops", "Pasture", back);
  // On Cancel the default sequence is not stored, so the order stays at 1.
  EXPECT_EQ(back.eventList[0].order, 1);
  editor.result = true;
  reg->EditDefaultEventOrdering();
  reg->getModelEvents("Crops", "Pasture", back);
  EXPECT_EQ(back.eventList[0].order, 11);
  EXPECT_EQ(editor.titles.back(), "Edit the default sequence settings");
}

// Entries copied from the machine store record no events: the default sequence shows each
// library's own sequenced events, with the defaults of "sequence.ini", and OK stores them.
TEST_F(ModelRegTest, DefaultOrderingListsTheEventsOfEntriesThatRecordNone) {
  TPlainModelComponent paddock;
  paddock.FCompClass = "Paddock";
  paddock.FExecutable = dir + "/paddock.so";
  paddock.FEvents = {sequenced("process", "daily work"), sequenced("soil_water"),
                     TModelCompEvent{"sown", "published", true, false, 0, ""}};
  TPlainModelComponent clock;
  clock.FCompClass = "Clock";
  clock.FExecutable = dir + "/clock.so";
  clock.FEvents = {sequenced("tick")};
  describer.libraries[paddock.FExecutable] = paddock;
  describer.libraries[clock.FExecutable] = clock;
  reg->registerModel(entry("Standard", "Paddock", 1, paddock.FExecutable));
  reg->registerModel(entry("Standard", "Clock", 2, clock.FExecutable));
  reg->registerModel(entry("Standard", "Gone", 3, dir + "/gone.so"));
  // One entry records its own events: they are shown as recorded, the library not read.
  TModelInfo kept = entry("Farm", "Crop", 1, dir + "/crop.so");
  kept.addEvent(true, "grow", 7, "");
  reg->registerModel(kept);
  reg->storeModelSettings(kept);

  std::map<std::string, std::vector<std::string>> shown;
  editor.edit = [&](TModelList& models) {
    for (const auto& m : models)
      for (const TModelEvent& e : m->eventList)
        shown[m->Name].push_back(e.name + (e.include ? "+" : "-") + std::to_string(e.order));
  };
  reg->EditDefaultEventOrdering();
  // For entries with no recorded events the library is described: only its subscribed, flagged
  // events are listed, with the default include and order, so the published "sown" is absent.
  EXPECT_EQ(shown["Paddock"], (std::vector<std::string>{"process+20", "soil_water-5"}));
  EXPECT_EQ(shown["Clock"], (std::vector<std::string>{"tick+1"}));
  EXPECT_EQ(shown["Crop"], (std::vector<std::string>{"grow+7"}));
  // The describe of gone.so throws, and the entry is still shown, without events.
  EXPECT_TRUE(shown["Gone"].empty()) << "a library that does not load shows without events";
  for (const std::string& d : describer.described)
    EXPECT_EQ(d.find("crop.so"), std::string::npos) << d;
  TModelInfo back;
  reg->getModelEvents("Standard", "Paddock", back);
  // OK stored Paddock's two listed events.
  ASSERT_EQ(back.eventList.size(), 2u);
  EXPECT_EQ(back.eventList[0].name, "process");

  // One entry through the palette's Sequence: the same.
  shown.clear();
  TModelInfo clockEntry = entry("Standard", "Clock", 2, clock.FExecutable);
  // Storing an entry without events clears what OK had stored for Clock, so the one-entry overload
  // has to describe the library again.
  reg->storeModelSettings(clockEntry);  // no events again
  reg->EditDefaultEventOrdering(clockEntry);
  EXPECT_EQ(shown["Clock"], (std::vector<std::string>{"tick+1"}));
}

TEST_F(ModelRegTest, LookupsByFileAndPath) {
  TModelInfo a = entry("Crops", "Pasture", 1, "/opt/Lib/Pasture.so");
  a.Context = "/opt/ctx/Pasture.XML";
  reg->registerModel(a);
  reg->registerModel(entry("Crops", "Soil", 2, "/opt/lib/soil.so"));
  ASSERT_NE(reg->findModel("pasture.SO"), nullptr);
  // findModel matches on the file name alone, ignoring case and folder.
  EXPECT_EQ(reg->findModel("pasture.so")->Name, "Pasture");
  EXPECT_EQ(reg->findModel("other.so"), nullptr);
  // getContextFile matches the whole path ignoring case, and returns an empty string when nothing
  // matches.
  EXPECT_EQ(reg->getContextFile("/OPT/lib/pasture.so"), "/opt/ctx/Pasture.XML");
  EXPECT_EQ(reg->getContextFile("/opt/lib/none.so"), "");
  auto& all = reg->getAllModels();
  // lookupModel needs both path and context to match, ignoring case; an empty context does not
  // match an entry that has one.
  EXPECT_EQ(lookupModel(all, "/opt/lib/pasture.so", "/opt/ctx/pasture.xml")->Name, "Pasture");
  EXPECT_EQ(lookupModel(all, "/opt/lib/pasture.so", ""), nullptr);
  // With a context, the key is "path:context" in lower case.
  EXPECT_EQ(all[0]->Key(), "/opt/lib/pasture.so:/opt/ctx/pasture.xml");
}

TEST_F(ModelRegTest, ImageIndexComesFromTheMap) {
  images["/opt/lib/soil.so"] = "7";
  images["/opt/lib/bad.so"] = "x";
  struct Case {
    const char* path;
    int32_t expected;
  } cases[] = {{"/opt/lib/Soil.so", 7}, {"/opt/lib/bad.so", 0}, {"/opt/lib/none.so", 0}};
  for (const auto& c : cases) {
    TPlainModelComponent comp;
    comp.FExecutable = c.path;
    TModelInfo info;
    reg->fillFromComponent(comp, info);
    EXPECT_EQ(info.ImageIndex, c.expected) << c.path;
    // The record points back at the component it was filled from.
    EXPECT_EQ(info.data, &comp);
  }
}

TEST(ModelRegDates, StampTexts) {
  // The stamp is days plus the fraction of the day: (14*3600 + 7*60 + 9) / 86400 for 14:07:09.
  const double stamp = 38051.0 + (14 * 3600 + 7 * 60 + 9) / 86400.0;  // 5 March 2004 14:07:09
  EXPECT_NEAR(stampTextToDateTime("2004/03/05 14:07:09"), stamp, 1e-9);
  EXPECT_EQ(dateTimeToStampText(stamp), "2004/03/05 14:07:09");
  // These round-trip exactly, including 29 February of a leap year and times across two centuries.
  for (const char* text :
       {"1999/12/31 23:59:59", "2000/02/29 00:00:00", "1899/12/30 12:00:00", "2107/01/01 01:02:03"})
    EXPECT_EQ(dateTimeToStampText(stampTextToDateTime(text)), text);
  // Each of these gives 0.0: no time part, 29 February of a non-leap year, month 13, hour 24,
  // minute 60, unpadded fields or non-digits.
  for (const char* bad :
       {"garbage", "", "2004/03/05", "2003/02/29 10:00:00", "2004/13/01 10:00:00",
        "2004/03/05 24:00:00", "2004/03/05 10:60:00", "2004/3/5 10:00:00", "20x4/03/05 10:00:00"})
    EXPECT_EQ(stampTextToDateTime(bad), 0.0) << bad;
  // 1e-10 day is 0.00864 ms before midnight and becomes the next day, while 1e-8 day (0.864 ms)
  // stays at 23:59:59; rounding happens below whole seconds and the text drops the fraction.
  EXPECT_EQ(dateTimeToStampText(38051.9999999999),
            "2004/03/06 00:00:00");  // rounds to the next day
  EXPECT_EQ(dateTimeToStampText(38051.99999999), "2004/03/05 23:59:59");
  // A value too large to be a date gives an empty string.
  EXPECT_EQ(dateTimeToStampText(1e300), "");
}

TEST(ModelRegDates, FileAgeIsTheLocalDosStamp) {
  char tmpl[] = "/tmp/vdn_fileage_XXXXXX";
  int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ::close(fd);
  struct Case {
    int y, mo, d, h, mi, s;
  } cases[] = {{2024, 1, 15, 8, 5, 31}, {2024, 7, 15, 23, 59, 58}, {1999, 12, 31, 0, 0, 0}};
  for (const auto& c : cases) {
    time_t t = localTime(c.y, c.mo, c.d, c.h, c.mi, c.s);
    timeval tv[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimes(tmpl, tv), 0);
    // The file's local modification time comes back as a DOS stamp; the 31 and 58 second cases
    // check the halving of seconds against dosOf.
    EXPECT_EQ(standardFileAge(tmpl), dosOf(c.y, c.mo, c.d, c.h, c.mi, c.s)) << c.y << "-" << c.mo;
  }
  // The text drops the seconds, and -1 gives an empty string.
  EXPECT_EQ(dosDateTimeText(dosOf(2024, 7, 15, 23, 59, 58)), "15/07/2024 23:59");
  EXPECT_EQ(dosDateTimeText(-1), "");
  ::unlink(tmpl);
  // A file that no longer exists gives -1.
  EXPECT_EQ(standardFileAge(tmpl), -1);
}

TEST_F(ModelRegTest, TwoProcessesRegisteringAtOnce) {
  std::vector<pid_t> pids;
  for (const char* name : {"Left", "Right"}) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int rc = 0;
      try {
        // Each child opens its own registry on the same store, with no image map, so the two
        // processes write to one file at the same time.
        TModelRegistry own(kApp, nullptr, store);
        for (int i = 0; i < 20; ++i) {
          TModelInfo m;
          m.Palette = "Shared";
          m.Name = std::string(name) + std::to_string(i);
          m.Index = i + 1;
          m.Path = "/lib/" + m.Name + ".so";
          own.registerModel(m);
        }
      } catch (...) {
        // Any exception becomes exit status 1, which the parent reports as a failure.
        rc = 1;
      }
      ::_exit(rc);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto& all = reg->getAllModels();
  // All 40 entries are present, so neither process's writes overwrote the other's.
  EXPECT_EQ(all.size(), 40u);
  for (const char* name : {"Left0", "Left19", "Right0", "Right19"}) {
    TModelInfo m;
    reg->getModelInfo("Shared", name, m);
    EXPECT_EQ(m.Path, std::string("/lib/") + name + ".so");
  }
}

}  // namespace

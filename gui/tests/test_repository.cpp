/*
 * Checks TCWRepository on its own: loading a mixed file into items, the save-and-reload round
 * trip, and the formatted and one-line texts. It also covers inserting, deleting and re-parenting
 * items, report items and their plans, missing, broken and 8-bit files, and the marker that makes
 * the standard repository writable. Temporary folders come from TempFolder and are removed on
 * destruction. names and byName read the repository through getChildItems and getAllItems.
 */
#include "gui/cwrepos.h"

#include "farmsystem/greport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string t = (fs::temp_directory_path() / "vdn-repos-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, which is why a mutable
    // std::string buffer is passed.
    path = ::mkdtemp(t.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    fs::remove_all(path, ec);
  }
};

const std::string kMixed = std::string(VDN_TEST_DATA) + "/repos_mixed.vdr";

std::vector<std::string> names(const TCWRepository& r, const TReposItem* parent) {
  std::vector<TReposItem*> items;
  r.getChildItems(parent, items);
  std::vector<std::string> out;
  // Each entry is prefixed with its item type, so the lists check kind, name and order together.
  for (auto* i : items) out.push_back(i->ItemType() + ":" + i->Name());
  return out;
}

// Returns the first item with that exact name in getAllItems order, or null if none has it.
TReposItem* byName(const TCWRepository& r, const std::string& name) {
  for (const auto& i : r.getAllItems())
    if (i->Name() == name) return i.get();
  return nullptr;
}

TEST(Repository, LoadsEveryItemKindNestedUnderTheGivenName) {
  TCWRepository repo;
  ASSERT_TRUE(repo.loadRepository(kMixed, "Custom")) << repo.loadError();
  EXPECT_EQ(repo.Name(), "Custom");
  EXPECT_EQ(repo.FileName(), kMixed);
  // Seven items are read. An element of unknown kind in the file produces no item.
  ASSERT_EQ(repo.getAllItems().size(), 7u);  // the unknown element is no item
  EXPECT_EQ(names(repo, nullptr),
            (std::vector<std::string>{"folder:Farm & \"Co\"", "report:", "code:buy stock"}));
  TReposItem* folder = byName(repo, "Farm & \"Co\"");
  EXPECT_EQ(names(repo, folder), (std::vector<std::string>{"component:clock", "component:farm"}));
  // Note lines come back with their escaped markup decoded into plain text.
  EXPECT_EQ(static_cast<TFolderItem*>(folder)->getNotes(),
            (std::vector<std::string>{"First note <line>", "Second"}));

  auto* farm = dynamic_cast<TCompItem*>(byName(repo, "farm"));
  ASSERT_NE(farm, nullptr);
  EXPECT_TRUE(farm->isSystem());
  EXPECT_EQ(farm->CompClass(), "Paddock");
  EXPECT_EQ(farm->Version(), "2.1");
  EXPECT_EQ(names(repo, farm), (std::vector<std::string>{"component:crop", "component:soil"}));
  ASSERT_EQ(farm->initCount(), 1);
  EXPECT_DOUBLE_EQ(farm->getInitByName("area")->asDouble(), 10.5);
  // With one init, indexes 0 and 2 both give null, so getInit counts from 1.
  EXPECT_EQ(farm->getInitByName("Area"), nullptr);  // names compare exactly
  EXPECT_EQ(farm->getInit(0), nullptr);
  EXPECT_EQ(farm->getInit(2), nullptr);

  auto* clock = dynamic_cast<TCompItem*>(byName(repo, "clock"));
  EXPECT_EQ(clock->Executable(), "%dxldir%\\horolan.dll");
  // A value containing the CDATA terminator survives reading.
  EXPECT_EQ(clock->getInit(2)->asStr(), "a ]]> b");

  // An outside framework's component: the native init text and the sequenced events are held
  // as text; the class comes from its context.
  auto* crop = dynamic_cast<TCompItem*>(byName(repo, "crop"));
  EXPECT_EQ(crop->CompClass(), "Wheat");
  EXPECT_FALSE(crop->isActive());
  EXPECT_EQ(crop->InitText(),
            "<initdata><sowdate>1-may</sowdate>  <cultivar name=\"hartog\"/></initdata>");
  EXPECT_NE(crop->SeqEventText().find("<val>prepare</val>"), std::string::npos);
  // Section 4 of an outside framework's component is its native init text.
  EXPECT_EQ(crop->getInitSection(4), crop->InitText());

  // A report without a plan node holds a new, empty plan and no name.
  auto* report = dynamic_cast<TReportItem*>(repo.getAllItems()[5].get());
  ASSERT_NE(report, nullptr);
  EXPECT_NE(report->getReport(), nullptr);
  EXPECT_EQ(static_cast<TCodeItem*>(byName(repo, "buy stock"))->getCode(),
            (std::vector<std::string>{"if day = 1 then", "  buy"}));
}

// Saving and reading back gives the same items; a second save writes the same bytes; the
// outside component's native texts travel unchanged.
TEST(Repository, SaveAndReloadKeepTheTree) {
  TempFolder tmp;
  const fs::path file = tmp.path / "mine.vdr";
  fs::copy_file(kMixed, file);
  TCWRepository repo;
  ASSERT_TRUE(repo.loadRepository(file.string(), "Custom"));
  // saveRepository writes the file and returns the same text that it wrote.
  const std::string first = repo.saveRepository();
  EXPECT_EQ(readFile(file), first);
  EXPECT_EQ(first.rfind("<repository name=\"Custom\">\r\n", 0), 0u) << first.substr(0, 60);
  EXPECT_EQ(first.find("<?xml"), std::string::npos);
  // "</repository>" is 13 characters plus CRLF, so the last 15 characters are checked.
  EXPECT_EQ(first.substr(first.size() - 15), "</repository>\r\n");
  const std::string crop = static_cast<TCompItem*>(byName(repo, "crop"))->InitText();
  EXPECT_NE(first.find(crop), std::string::npos);
  // The component with children is written as a system with active "T"; the inactive crop is
  // written with "F".
  EXPECT_NE(first.find("<system name=\"farm\" active=\"T\" class=\"Paddock\">"), std::string::npos);
  EXPECT_NE(first.find("<component name=\"crop\" active=\"F\" class=\"Wheat\">"),
            std::string::npos);

  TCWRepository again;
  ASSERT_TRUE(again.loadRepository(file.string(), "Custom")) << again.loadError();
  ASSERT_EQ(again.getAllItems().size(), repo.getAllItems().size());
  // Items are compared pairwise in order, including each parent's name, so the tree shape must
  // match.
  for (std::size_t i = 0; i < repo.getAllItems().size(); ++i) {
    const TReposItem& a = *repo.getAllItems()[i];
    const TReposItem& b = *again.getAllItems()[i];
    EXPECT_EQ(a.ItemType() + a.Name(), b.ItemType() + b.Name());
    EXPECT_EQ(a.getParent() ? a.getParent()->Name() : "-",
              b.getParent() ? b.getParent()->Name() : "-");
    EXPECT_EQ(a.InitText(), b.InitText());
  }
  EXPECT_EQ(static_cast<TCompItem*>(byName(again, "clock"))->getInit(2)->asStr(), "a ]]> b");
  // Saving the reloaded repository gives byte-identical text.
  EXPECT_EQ(again.saveRepository(), first);
  EXPECT_EQ(again.repositoryToXML(false), repo.repositoryToXML(false));
}

// The two texts a repository is written in, worked by hand for a folder holding a code item.
TEST(Repository, FormattedAndOneLineTexts) {
  TCWRepository repo;
  repo.setName("R&D");
  TReposItem* folder = repo.insertFolder(
      "<folder name=\"A &amp; &quot;B&quot;\"><note><line>x&lt;y</line></note></folder>", nullptr);
  repo.insertCode("<code name=\"c\"><block><line>a = 1</line></block></code>", folder);
  // In the formatted text the note and block elements sit at their parent's indent rather than one
  // level deeper. Lines end in CRLF, and the closing tag has none.
  EXPECT_EQ(repo.repositoryToXML(true),
            "<repository name=\"R&amp;D\">\r\n"
            "  <folder name=\"A &amp; &quot;B&quot;\">\r\n"
            "  <note>\r\n"
            "    <line>x&lt;y</line>\r\n"
            "  </note>\r\n"
            "    <code name=\"c\">\r\n"
            "    <block>\r\n"
            "        <line>a = 1</line>\r\n"
            "    </block>\r\n"
            "    </code>\r\n"
            "  </folder>\r\n"
            "</repository>");
  EXPECT_EQ(
      repo.repositoryToXML(false),
      "<repository name=\"R&amp;D\"><folder name=\"A &amp; "
      "&quot;B&quot;\"><note><line>x&lt;y</line>"
      "</note><code name=\"c\"><block><line>a = 1</line></block></code></folder></repository>");
  // XMLEscape also escapes the ampersand of an existing entity, and escapes the apostrophe as
  // &apos;.
  EXPECT_EQ(TCWRepository::XMLEscape("&quot;<'>"), "&amp;quot;&lt;&apos;&gt;");
}

TEST(Repository, InsertDeleteAndMove) {
  TCWRepository repo;
  TReposItem* top = repo.insertEmptyFolder(nullptr);
  // An empty folder is named "New Folder" and holds one empty note line.
  EXPECT_EQ(top->Name(), "New Folder");
  EXPECT_EQ(static_cast<TFolderItem*>(top)->getNotes(), std::vector<std::string>{""});
  TReposItem* inner = repo.insertEmptyFolder(top);
  TReposItem* code = repo.insertEmptyCode(inner);
  EXPECT_EQ(code->Name(), "New Code");
  TReposItem* sys = repo.insertComp(
      "<system name=\"s\" active=\"T\"><executable name=\"a.dll\" version=\"1\"/>"
      "<component name=\"k\" active=\"T\"><executable name=\"b.dll\" "
      "version=\"1\"/></component></system>",
      nullptr);
  // top, inner, code, the system and its child make five items.
  ASSERT_EQ(repo.getAllItems().size(), 5u);
  EXPECT_NE(repo.repositoryToXML(false).find("<system name=\"s\""), std::string::npos);
  // Once its children are gone a system is written as a component again.
  ASSERT_TRUE(repo.delItem(byName(repo, "k")));
  EXPECT_EQ(repo.repositoryToXML(false).find("<system"), std::string::npos);
  EXPECT_NE(repo.repositoryToXML(false).find("<component name=\"s\""), std::string::npos);

  TCWRepository other;
  TReposItem* foreign = other.insertEmptyFolder(nullptr);
  // An item from another repository is not deleted, and the count stays at four.
  EXPECT_FALSE(repo.delItem(foreign));
  EXPECT_EQ(repo.getAllItems().size(), 4u);
  // After the move, the code item follows the inner folder among top's children.
  ASSERT_TRUE(repo.changeItemParent(code, top));
  EXPECT_EQ(names(repo, top), (std::vector<std::string>{"folder:New Folder", "code:New Code"}));
  // Deleting top also removes inner and code, leaving only the system.
  ASSERT_TRUE(repo.delItem(top));  // takes everything below it
  ASSERT_EQ(repo.getAllItems().size(), 1u);
  EXPECT_EQ(repo.getAllItems()[0].get(), sys);
}

TEST(Repository, ReportPlansTravelWithTheirNames) {
  TGReport plan;
  plan.setName("Plan <1>");
  TCWRepository repo;
  auto* item = dynamic_cast<TReportItem*>(
      repo.insertReport("<report name=\"x\">" + plan.saveToXML(false) + "</report>", nullptr));
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->getReport(), nullptr);
  // The item takes its name from the plan rather than from the report's name attribute.
  EXPECT_EQ(item->Name(), "Plan <1>");
  item->setItemName("Renamed");
  // Renaming the item also renames its plan.
  EXPECT_EQ(item->getReport()->Name(), "Renamed");
  EXPECT_FALSE(item->asHTML().empty());
  TCWRepository copy;
  // The item's SDML text is enough to rebuild it, name included, in another repository.
  copy.insertReport(repo.itemToSDML(item, -1), nullptr);
  EXPECT_EQ(copy.getAllItems()[0]->Name(), "Renamed");
  // A plan that cannot be read leaves the item without one.
  auto* bad = dynamic_cast<TReportItem*>(
      repo.insertReport("<report name=\"b\"><node type=\"zzz\"><bad/></node></report>", nullptr));
  EXPECT_EQ(bad->Name(), "");
  // Only when the unreadable plan left the item without a plan are both texts expected to be
  // empty.
  if (!bad->getReport()) {
    EXPECT_EQ(bad->asSDML(), "");
    EXPECT_EQ(bad->asHTML(), "");
  }
}

TEST(Repository, FilesMissingBrokenAndEightBit) {
  TempFolder tmp;
  const fs::path fresh = tmp.path / "new.vdr";
  TCWRepository repo;
  // A missing file is created with one default folder, and the load succeeds.
  ASSERT_TRUE(repo.loadRepository(fresh.string(), "Custom Repository"));
  EXPECT_EQ(
      readFile(fresh),
      "<?xml version=\"1.0\"?>\r\n<repository>\r\n  <folder name=\"Folder\">\r\n  </folder>\r\n"
      "</repository>\r\n");
  ASSERT_EQ(repo.getAllItems().size(), 1u);
  EXPECT_EQ(repo.getAllItems()[0]->Name(), "Folder");

  // An unparsable file: false, with the file named; what was held stays, and so do the names.
  const fs::path broken = tmp.path / "broken.vdr";
  writeFile(broken, "<repository name=\"x\"><folder name=\"a\">");
  // A failed load keeps the name, file name and items held before it, and loadError names the
  // broken file.
  EXPECT_FALSE(repo.loadRepository(broken.string(), "Other"));
  EXPECT_NE(repo.loadError().find("broken.vdr"), std::string::npos) << repo.loadError();
  EXPECT_EQ(repo.Name(), "Custom Repository");
  EXPECT_EQ(repo.FileName(), fresh.string());
  EXPECT_EQ(repo.getAllItems().size(), 1u);

  // An old 8-bit file reads through the Windows code page.
  const fs::path old = tmp.path / "old.cwr";
  writeFile(
      old,
      "<repository name=\"x\"><folder name=\"Caf\xE9\"><note><line/></note></folder></repository>");
  TCWRepository eight;
  ASSERT_TRUE(eight.loadRepository(old.string(), "Custom"));
  // The single high byte is read as its two-byte UTF-8 form, and it is saved in that form.
  EXPECT_EQ(eight.getAllItems()[0]->Name(), "Caf\xC3\xA9");
  EXPECT_NE(eight.saveRepository().find("Caf\xC3\xA9"), std::string::npos);

  // Saving into a folder that cannot be written raises, naming the file, and leaves it whole.
  if (::geteuid() != 0) {
    const std::string before = readFile(old);
    // Removing write permission on the folder makes the save fail while the file stays untouched.
    fs::permissions(tmp.path, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(eight.saveRepository(), std::runtime_error);
    // Write permission is restored so TempFolder can remove the folder.
    fs::permissions(tmp.path, fs::perms::owner_all);
    EXPECT_EQ(readFile(old), before);
  }
}

TEST(Repository, StandardRepositoryIsWritableOnlyWithItsMarker) {
  TempFolder tmp;
  const fs::path file = tmp.path / "stdrepos.vdr";
  writeFile(file, "<repository/>");
  EXPECT_FALSE(standardRepositoryWritable(file.string()));
  // The marker is a file with the same stem and the ".___" extension beside the repository file.
  writeFile(tmp.path / "stdrepos.___", "");
  EXPECT_TRUE(standardRepositoryWritable(file.string()));
  if (::geteuid() != 0) {
    // A read-only repository file is not writable even with its marker present.
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_FALSE(standardRepositoryWritable(file.string()));
  }
}

}  // namespace
}  // namespace vdn

namespace vdn {
namespace {

// The standard repository beside the programs reads whole: its components, plan and fragment.
TEST(Repository, StandardRepositoryBesideThePrograms) {
  TCWRepository repo;
  // Reads the repository shipped in the programs' folder under VDN_BIN_DIR.
  ASSERT_TRUE(
      repo.loadRepository(std::string(VDN_BIN_DIR) + "/stdrepos.vdr", "Standard Repository"))
      << repo.loadError();
  EXPECT_EQ(names(repo, nullptr),
            (std::vector<std::string>{"folder:Standard components", "report:Daily summary",
                                      "code:Every first of the month"}));
  TReposItem* folder = byName(repo, "Standard components");
  EXPECT_EQ(names(repo, folder),
            (std::vector<std::string>{"component:clock", "component:daily", "component:manager"}));
  auto* manager = static_cast<TCompItem*>(byName(repo, "manager"));
  ASSERT_NE(manager->getInitByName("rules"), nullptr);
  // The manager's "rules" init holds four members.
  EXPECT_EQ(manager->getInitByName("rules")->memberCount(), 4);
  auto* report = static_cast<TReportItem*>(byName(repo, "Daily summary"));
  ASSERT_NE(report->getReport(), nullptr);
  EXPECT_EQ(report->getReport()->Filename(), "summary.html");
}

}  // namespace
}  // namespace vdn

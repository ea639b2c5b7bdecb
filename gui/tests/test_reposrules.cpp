// The repository pane's item kinds, images, pages, write rights, lines and texts, without a
// window.
#include "gui/reposrules.h"

#include "gui/cwclip.h"
#include "gui/repositem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdn {
namespace {

using K = TReposNodeKind;

TEST(ReposPaneRules, ItemTypesKindsImagesAndPages) {
  const struct {
    const char* type;
    bool manager;
    K kind;
    const char* mime;
    int image;
    TReposPage page;
  } cases[] = {
      {"folder", false, K::Folder, kMimeCwReposFolder, kReposImgClosedFolder, TReposPage::notes},
      {"component", false, K::Component, kMimeCwComp, kReposImgComponent, TReposPage::properties},
      {"component", true, K::Component, kMimeCwComp, kReposImgManager, TReposPage::script},
      {"report", false, K::Report, kMimeCwReposReport, kReposImgReport, TReposPage::report},
      {"code", false, K::Code, kMimeCwCode, kReposImgCode, TReposPage::script},
      {"something", false, K::None, kMimeCwComp, kReposImgClosedFolder, TReposPage::repository},
      {"", false, K::None, kMimeCwComp, kReposImgClosedFolder, TReposPage::repository},
  };
  for (const auto& c : cases) {
    const std::string at = std::string(c.type) + (c.manager ? " (manager)" : "");
    EXPECT_EQ(reposKindOfType(c.type), c.kind) << at;
    EXPECT_STREQ(reposMimeOfType(c.type), c.mime) << at;
    EXPECT_EQ(reposItemImage(c.kind, c.manager), c.image) << at;
    EXPECT_EQ(reposPageFor(c.kind, c.manager), c.page) << at;
  }
}

TEST(ReposPaneRules, WhichRepositoryMayBeChanged) {
  const struct {
    bool custom, loadFailed, stdWritable, want;
  } cases[] = {
      {true, false, false, true},   {true, true, true, false},  {false, false, true, true},
      {false, false, false, false}, {false, true, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reposWritable(c.custom, c.loadFailed, c.stdWritable), c.want)
        << c.custom << c.loadFailed << c.stdWritable;
}

TEST(ReposPaneRules, InitValuesEditable) {
  const struct {
    bool locked, outputComp, topLevel;
    const char* name;
    bool want;
  } cases[] = {
      {false, false, true, "dbname", true}, {false, true, true, "dbname", false},
      {false, true, true, "title", false},  {false, true, true, "cwsnam", false},
      {false, true, true, "kind", false},   {false, true, true, "interval", true},
      {false, true, false, "dbname", true}, {true, false, true, "interval", false},
      {true, true, false, "dbname", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reposInitEditable(c.locked, c.outputComp, c.topLevel, c.name), c.want)
        << c.name << c.locked << c.outputComp << c.topLevel;
}

TEST(ReposPaneRules, LinesSplitAndJoined) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"a\n\n", {"a", ""}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb", {"a\rb"}},
      {"a\xE2\x80\xA9"
       "b",
       {"a", "b"}},
      {"caf\xC3\xA9\nx", {"caf\xC3\xA9", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(reposEditorLines(c.text), c.lines) << c.text;

  const struct {
    std::vector<std::string> lines;
    const char* lf;
    const char* crlf;
  } joins[] = {{{}, "", ""}, {{"a"}, "a", "a"}, {{"a", "", "b"}, "a\n\nb", "a\r\n\r\nb"}};
  for (const auto& j : joins) {
    EXPECT_EQ(joinLines(j.lines), j.lf);
    EXPECT_EQ(joinLinesCRLF(j.lines), j.crlf);
    EXPECT_EQ(reposEditorLines(joinLinesCRLF(j.lines)), j.lines) << j.crlf;
  }
}

TEST(ReposPaneRules, Texts) {
  EXPECT_EQ(reposLoadFailedMessage("/data/my.vdr", "line 3: bad tag"),
            "The repository /data/my.vdr could not be read completely (line 3: bad tag). The "
            "items read are shown; it is not saved over its file.");
  EXPECT_EQ(reposSaveQuestion(true), "Save changes to the standard repository?");
  EXPECT_EQ(reposSaveQuestion(false), "Do you want to save the changes to your repository?");
  EXPECT_EQ(reposDeleteQuestion("Pastures"), "Delete Pastures ?");
  EXPECT_EQ(reposOverwriteQuestion("Wheat"), "Do you want to overwrite Wheat?");
  EXPECT_EQ(reposReportText("Stock & herd", "<plan/>"),
            "<report name=\"Stock &amp; herd\"><plan/></report>");
}

TEST(ReposPaneRules, ManagerScriptLines) {
  TCompItem comp(managementScriptTemplate(), nullptr);
  EXPECT_EQ(managerScriptLines(comp), std::vector<std::string>{""});
  const std::vector<std::string> script = {"if today = 1 jan then", "  sow wheat", "end"};
  ASSERT_TRUE(setManagerScriptLines(comp, script));
  EXPECT_EQ(managerScriptLines(comp), script);
  ASSERT_TRUE(setManagerScriptLines(comp, {"end"}));
  EXPECT_EQ(managerScriptLines(comp), std::vector<std::string>{"end"});

  TCompItem plain(
      "<component name=\"Wheat\" class=\"crop\"><initdata><![CDATA["
      "<initsection></initsection>]]></initdata></component>",
      nullptr);
  EXPECT_TRUE(managerScriptLines(plain).empty());
  EXPECT_FALSE(setManagerScriptLines(plain, script));
}

}  // namespace
}  // namespace vdn

// The help handler: each command opens the page it should, through an injected opener.
#include "gui/help.h"

#include "core/osinterface.h"
#include "core/widgets/helppages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

using namespace vdn;

namespace {
// Points help at a temp folder holding six empty pages and replaces the opener with one that
// records each URL and reports success. The destructor resets both, so the tests that follow get
// the defaults.
struct HelpFixture {
  QString folder = QString::fromStdString(makePrivateTempSubfolder("dlghelp"));
  std::vector<QUrl> opened;
  HelpFixture() {
    setHelpFolder(folder);
    for (const char* page : {"verdane.html", "index.html", "installmodel.html", "models.html",
                             "componentinfo.html", "options.html"}) {
      QFile f(QDir(folder).filePath(page));
      f.open(QIODevice::WriteOnly);
      f.write("<html></html>");
    }
    // The lambda captures `this`. The destructor clears the opener before the fixture goes away.
    setHelpOpener([this](const QUrl& u) {
      opened.push_back(u);
      return true;
    });
  }
  ~HelpFixture() {
    setHelpOpener({});
    setHelpFolder({});
  }
  // The file name of the last opened URL, or an empty string when nothing has opened.
  QString last() const { return opened.empty() ? QString() : QUrl(opened.back()).fileName(); }
};
}  // namespace

TEST(DialogHelp, CommandsOpenTheirPages) {
  HelpFixture h;
  struct Case {
    int command;
    long data;
    const char* page;  // nullptr: nothing opens
  } cases[] = {
      {HELP_CMD_CONTEXT, HELP_INSTALL_MODEL, "installmodel.html"},
      {HELP_CMD_CONTEXT_POPUP, HELP_OPTIONS, "options.html"},
      {HELP_CMD_CONTEXT, HELP_MODELS_WINDOW, "models.html"},
      {HELP_CMD_QUIT, 0, nullptr},
      {HELP_CMD_KEY, 0, "index.html"},
      {99, 1234, "verdane.html"},
  };
  // The count taken before each case lets the check see exactly one page opened, or none.
  for (const Case& c : cases) {
    std::size_t before = h.opened.size();
    bool callHelp = true;
    // Every command is handled, including quit and the unknown command 99, which falls back to
    // "verdane.html". callHelp is always cleared.
    EXPECT_TRUE(applicationHelpHandler().ApplicationHelp(c.command, c.data, callHelp));
    EXPECT_FALSE(callHelp);
    if (c.page) {
      ASSERT_EQ(h.opened.size(), before + 1) << c.command;
      EXPECT_EQ(h.last().toStdString(), c.page) << c.command;
    } else {
      EXPECT_EQ(h.opened.size(), before) << c.command;
    }
  }
}

TEST(DialogHelp, HelpButtonsOpenTheDialogsTopics) {
  HelpFixture h;
  EXPECT_TRUE(showDialogHelp(HELP_COMPONENT_INFO));
  EXPECT_EQ(h.last().toStdString(), "componentinfo.html");
  // Every context named for a dialog has a page among the program's own.
  for (int context : {HELP_INSTALL_MODEL, HELP_MODELS_WINDOW, HELP_COMPONENT_INFO, HELP_OPTIONS}) {
    // Only the file name of the context's page is kept, and it is looked up in the shipped data
    // help folder, not in the fixture's temp pages.
    QString page = QFileInfo(helpPagePath(applicationHelpFile(), context)).fileName();
    EXPECT_TRUE(QFileInfo(QStringLiteral(VDN_DATA_HELP "/") + page).isFile()) << page.toStdString();
  }
}

// The repository pane's rules without a window: the pop-up menu, drop acceptance, editor lines,
// the management-script template and the Report page.
#include "gui/reposwin.h"

#include "gui/repositem.h"

#include <gtest/gtest.h>

namespace vdn {
namespace {

using K = TReposNodeKind;

// Builds a tree node for the tables below; the trailing flags default to a non-system node with no
// component class, so only component cases need to pass them.
TReposNodeInfo node(K kind, bool writable, bool system = false, std::string cls = {}) {
  TReposNodeInfo n;
  n.kind = kind;
  n.writableRepository = writable;
  n.system = system;
  n.compClass = std::move(cls);
  return n;
}

// Turns a letter string into clipboard contents: C component, F folder, R report, K code fragment,
// T text. Unknown letters are skipped silently, so a typo in a table weakens a case instead of
// failing it.
TReposClipboardKinds clip(const char* what) {
  TReposClipboardKinds c;
  for (const char* p = what; *p; ++p) {
    switch (*p) {
      case 'C':
        c.component = true;
        break;
      case 'F':
        c.folder = true;
        break;
      case 'R':
        c.report = true;
        break;
      case 'K':
        c.code = true;
        break;
      case 'T':
        c.text = true;
        break;
    }
  }
  return c;
}

// Expected states spelled as letters: o open file visible, s save visible, e save enabled,
// x cut, c copy, p paste, a paste-as-script visible, r rename, d delete, f new folder,
// k new code fragment.
TReposPopupState state(const char* letters) {
  // Letters not in the key above are ignored, just as in clip().
  TReposPopupState s;
  for (const char* p = letters; *p; ++p) {
    switch (*p) {
      case 'o':
        s.openFileVisible = true;
        break;
      case 's':
        s.saveVisible = true;
        break;
      case 'e':
        s.saveEnabled = true;
        break;
      case 'x':
        s.cut = true;
        break;
      case 'c':
        s.copy = true;
        break;
      case 'p':
        s.paste = true;
        break;
      case 'a':
        s.pasteAsScriptVisible = true;
        break;
      case 'r':
        s.rename = true;
        break;
      case 'd':
        s.del = true;
        break;
      case 'f':
        s.newFolder = true;
        break;
      case 'k':
        s.newCode = true;
        break;
    }
  }
  return s;
}

// Spells a state back as letters in one fixed order. Sending the expected string through state()
// and then here puts both sides in the same order, so a failure shows exactly which flags differ.
std::string letters(const TReposPopupState& s) {
  std::string out;
  if (s.openFileVisible) out += 'o';
  if (s.saveVisible) out += 's';
  if (s.saveEnabled) out += 'e';
  if (s.cut) out += 'x';
  if (s.copy) out += 'c';
  if (s.paste) out += 'p';
  if (s.pasteAsScriptVisible) out += 'a';
  if (s.rename) out += 'r';
  if (s.del) out += 'd';
  if (s.newFolder) out += 'f';
  if (s.newCode) out += 'k';
  return out;
}

// Each row pairs a node and a clipboard with the expected menu. For example, a custom folder with
// "CT" gives "xcpardfk", which has both paste and paste-as-script, while "T" alone drops paste but
// keeps paste-as-script.
TEST(ReposRules, PopupEnablingTable) {
  struct Case {
    const char* what;
    TReposNodeInfo node;
    const char* clipboard;
    const char* expected;
  } cases[] = {
      {"nothing selected", node(K::None, false), "CFRKT", ""},
      // Roots: open and save only there; a root itself is never renamed or deleted.
      {"custom root, empty clipboard", node(K::CustRoot, true), "", "osef"},
      {"custom root, folder", node(K::CustRoot, true), "FT", "osepf"},
      {"custom root, component", node(K::CustRoot, true), "CT", "osef"},
      {"custom root, report", node(K::CustRoot, true), "R", "osef"},
      {"read-only standard root, folder", node(K::StdRoot, false), "FT", "os"},
      {"writable standard root, folder", node(K::StdRoot, true), "F", "osepf"},
      // Items: copy always, the rest only where editable.
      {"custom folder, empty clipboard", node(K::Folder, true), "", "xcrdfk"},
      {"custom folder, folder", node(K::Folder, true), "F", "xcprdfk"},
      {"custom folder, report", node(K::Folder, true), "R", "xcprdfk"},
      {"custom folder, component and text", node(K::Folder, true), "CT", "xcpardfk"},
      {"custom folder, code fragment", node(K::Folder, true), "KT", "xcpardfk"},
      {"custom folder, plain text only", node(K::Folder, true), "T", "xcardfk"},
      {"read-only standard folder", node(K::Folder, false), "CFRKT", "c"},
      {"writable standard folder", node(K::Folder, true), "F", "xcprdfk"},
      {"custom component", node(K::Component, true, false, "time server"), "CT", "xcrd"},
      {"custom system, component", node(K::Component, true, true, "paddock"), "CT", "xcpard"},
      {"custom system, folder", node(K::Component, true, true, "paddock"), "F", "xcrd"},
      {"custom system, text", node(K::Component, true, true, "paddock"), "T", "xcard"},
      {"read-only standard system", node(K::Component, false, true), "CT", "c"},
      {"custom report", node(K::Report, true), "CFRT", "xcrd"},
      {"custom code fragment", node(K::Code, true), "KT", "xcrd"},
      {"read-only standard code fragment", node(K::Code, false), "KT", "c"},
  };
  // The row's description is streamed into each failure message so a failing row can be found by
  // name.
  for (const Case& c : cases) {
    const TReposPopupState got = reposPopupState(c.node, clip(c.clipboard));
    // The string comparison gives a readable diff of the flags letters() spells out.
    EXPECT_EQ(letters(got), letters(state(c.expected))) << c.what;
    // The == comparison would also catch a difference in any field that letters() does not print.
    EXPECT_TRUE(got == state(c.expected)) << c.what;
  }
}

// Each row pairs a target node with a drag and whether the drop is accepted. Component drags
// depend on class: a plain component accepts only its own class, while a system accepts another
// class.
TEST(ReposRules, DropAcceptanceTable) {
  // A component dragged in from the simulation, carrying the class that the class rules compare
  // against.
  auto sim = [](const char* cls) {
    TReposDragInfo d;
    d.kind = TReposDragKind::SimComponent;
    d.compClass = cls;
    return d;
  };
  // A report plan drag sets only its kind. It is accepted on a folder but refused on a system or a
  // root.
  TReposDragInfo simReport;
  simReport.kind = TReposDragKind::SimReport;
  // An item dragged within the repository. The case for dropping a folder on itself or below it
  // sets both sameTree and targetInDragged, and the drop is refused. With sameTree alone, a move
  // to another folder of the same tree is accepted.
  auto repos = [](K kind, bool sameTree = false, bool inDragged = false) {
    TReposDragInfo d;
    d.kind = TReposDragKind::ReposItem;
    d.itemKind = kind;
    d.sameTree = sameTree;
    d.targetInDragged = inDragged;
    return d;
  };
  struct Case {
    const char* what;
    TReposNodeInfo target;
    TReposDragInfo drag;
    bool accepted;
  } cases[] = {
      {"component on a custom folder", node(K::Folder, true), sim("time server"), true},
      {"component on a read-only standard folder", node(K::Folder, false), sim("time server"),
       false},
      {"component on a writable standard folder", node(K::Folder, true), sim("x"), true},
      {"component on the custom root", node(K::CustRoot, true), sim("x"), false},
      {"component on one of its class", node(K::Component, true, false, "time server"),
       sim("time server"), true},
      {"component on another class", node(K::Component, true, false, "paddock"), sim("time server"),
       false},
      {"component on a system of another class", node(K::Component, true, true, "paddock"),
       sim("time server"), true},
      {"component on a report", node(K::Report, true), sim("x"), false},
      {"component on a code fragment", node(K::Code, true), sim("x"), false},
      {"report plan on a folder", node(K::Folder, true), simReport, true},
      {"report plan on a system", node(K::Component, true, true, "paddock"), simReport, false},
      {"report plan on a root", node(K::CustRoot, true), simReport, false},
      {"folder item on a folder", node(K::Folder, true), repos(K::Folder), true},
      {"code item on a folder", node(K::Folder, true), repos(K::Code), true},
      {"report item on a folder", node(K::Folder, true), repos(K::Report), true},
      {"component item on a system", node(K::Component, true, true), repos(K::Component), true},
      {"folder item on a system", node(K::Component, true, true), repos(K::Folder), false},
      {"component item on a plain component", node(K::Component, true, false, "a"),
       repos(K::Component), false},
      {"item on a report", node(K::Report, true), repos(K::Component), false},
      {"item on a root", node(K::CustRoot, true), repos(K::Folder), false},
      {"item on a read-only standard folder", node(K::Folder, false), repos(K::Folder), false},
      {"folder onto itself or below it", node(K::Folder, true), repos(K::Folder, true, true),
       false},
      {"folder to another folder of its tree", node(K::Folder, true), repos(K::Folder, true), true},
      {"a drag of no known kind", node(K::Folder, true), repos(K::None), false},
      {"nothing dragged", node(K::Folder, true), TReposDragInfo(), false},
  };
  // The last two rows check that a drag of kind None, and a default-built TReposDragInfo, are both
  // refused.
  for (const Case& c : cases) EXPECT_EQ(reposAcceptsDrop(c.target, c.drag), c.accepted) << c.what;
}

// A single trailing break adds no empty last line, so "a\n" gives one line and "a\n\n" gives "a"
// and "". A lone "\n" still gives one empty line. CRLF counts as one break, and the Unicode
// paragraph separator also splits lines.
TEST(ReposRules, EditorLines) {
  struct Case {
    QString text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"a\n\n", {"a", ""}},
      {"a\r\nb", {"a", "b"}},
      {QString("a") + QChar(QChar::ParagraphSeparator) + "b", {"a", "b"}},
  };
  // The input text labels the failure. An empty input prints an empty label.
  for (const Case& c : cases) EXPECT_EQ(editorLines(c.text), c.lines) << c.text.toStdString();
}

// Matching ignores the directory and the letter case, accepts both .dll and .so, and needs the
// exact base name, so "manager2.dll" is not a manager library.
TEST(ReposRules, LibrariesKnownByFileName) {
  struct Case {
    const char* executable;
    bool manager;
    bool output;
  } cases[] = {
      {"manager.dll", true, false},
      {"C:\\Program Files\\Verdane\\Manager.DLL", true, false},
      {"/opt/verdane/manager.so", true, false},
      {"manager2.dll", false, false},
      {"Output.dll", false, true},
      {"output.so", false, true},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isManagerLibrary(c.executable), c.manager) << c.executable;
    EXPECT_EQ(isOutputLibrary(c.executable), c.output) << c.executable;
  }
}

// Parses the template as a component item with a null second argument and checks the fields a
// management script starts with.
TEST(ReposRules, ManagementScriptTemplateReadsAsAManager) {
  TCompItem item(managementScriptTemplate(), nullptr);
  EXPECT_EQ(item.Name(), "Manager");
  EXPECT_EQ(item.Executable(), "Manager.dll");
  EXPECT_EQ(item.Version(), "1.0");
  EXPECT_TRUE(item.isActive());
  EXPECT_FALSE(item.isSystem());
  TSDMLValue* rules = item.getInitByName("rules");
  // ASSERT stops the test here, so the lines below never dereference a null result.
  ASSERT_NE(rules, nullptr);
  EXPECT_TRUE(rules->isArray());
  // ASSERT keeps getMember(1) from running unless there is exactly one member. Member 1 being that
  // only member shows that members are numbered from 1.
  ASSERT_EQ(rules->memberCount(), 1);
  EXPECT_EQ(rules->getMember(1)->asString(), "");
  ASSERT_NE(item.getInitByName("logfile"), nullptr);
  // The log file name starts empty and logging starts switched off.
  EXPECT_EQ(item.getInitByName("logfile")->asString(), "");
  ASSERT_NE(item.getInitByName("log_set"), nullptr);
  EXPECT_FALSE(item.getInitByName("log_set")->asBoolean());
}

TEST(ReposRules, ReportPageWrapsThePlanDescription) {
  const std::string page = reportPageHtml("<p>plan</p>");
  // rfind with position 0 only looks for a match starting at index 0, so this is a prefix check.
  EXPECT_EQ(page.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"", 0), 0u);
  // The title must sit between carriage returns, which checks the line breaks as well as the text.
  EXPECT_NE(page.find("\r<title>Sownfield Component Description</title>\r"), std::string::npos);
  const std::string tail =
      "<body lang=\"EN-AU\" bgcolor=\"#FFFFE1\">\r<p>plan</p>\r</body>\r</html>";
  // Without this ASSERT, a short page would make page.size() - tail.size() wrap around as an
  // unsigned value, and substr would throw instead of reporting a clean failure.
  ASSERT_GE(page.size(), tail.size());
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
  // Lines are separated by carriage returns only.
  EXPECT_EQ(page.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace vdn

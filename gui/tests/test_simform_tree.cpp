// The simulation window's model tree: drops from this and another window, the repository and
// the palette; adding, naming, renaming, deleting, moving, copying and pasting components; the
// popup menu as the window sets it.
#include "gui/simform.h"

#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/widgets/tvcontainer.h"
#include "gui/cwclip.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/simoutputsrules.h"
#include "guitestutil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <regex>
#include <sstream>

namespace vdn {
namespace {

using guitest::readFile;

// A window on its own settings, registry and folder, holding the farm document.
struct TreeFixture {
  // Each fixture works in its own temp folder, which must end in a separator because file names
  // are appended to it directly; the registry file, session work folder and the written farm
  // document all sit there, so the two windows in DropsFromAnotherWindow each use their own files.
  std::string dir = makePrivateTempSubfolder("tree");
  TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  // messages gathers what the form would show in a message box, and questions gathers each confirm
  // prompt in the order asked, so tests can check both the count and the wording.
  QStringList messages, questions;
  // Every confirm prompt returns this value as it stands at the time of the prompt, so a test sets
  // it just before a call to take the No or the Yes branch.
  bool answer = true;
  // Counts calls of the form's beep hook; rename tests compare it before and after a call to tell
  // a refused name from an accepted one.
  int beeps = 0;
  std::unique_ptr<TSimForm> form;

  TreeFixture() {
    // Core messages go to a sink that drops them. The sink and the library folder are set before
    // the form exists and the document loads, and the destructor resets them only after the form
    // is gone.
    setMessageSink([](TMessageKind, const std::string&) {});
    TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
    form = std::make_unique<TSimForm>(registry, session);
    // The unique_ptr owns the form, so closing the window must not delete it a second time.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->setMessage([this](const QString& m) { messages << m; });
    form->setConfirm([this](const QString& q) {
      questions << q;
      return answer;
    });
    form->setBeep([this] { ++beeps; });
    // The stored farm document has placeholders: "@FAKES@" becomes the fake libraries folder and
    // "@DIR@/" the temp folder, whose own separator replaces the slash. The copy is written in
    // binary so its line endings stay as they were read.
    std::string text = readFile(std::string(VDN_TEST_DATA) + "/simtree/farm.vds");
    text = std::regex_replace(text, std::regex("@FAKES@"), VDN_FAKES_DIR);
    text = std::regex_replace(text, std::regex("@DIR@/"), dir);
    std::ofstream(dir + "farm.vds", std::ios::binary) << text;
    // The result is kept rather than asserted, so each test checks it first and can print the
    // messages gathered while loading.
    loaded = form->LoadSim(QString::fromStdString(dir + "farm.vds"));
  }
  ~TreeFixture() {
    // The form goes first, the reverse of the constructor's order, and the process-wide library
    // folder and sink are then cleared for later tests.
    form.reset();
    TDXLComponent::setLibraryFolder("");
    setMessageSink(nullptr);
  }
  TCWSimulation& doc() { return form->simulation(); }
  // Looks a component up by its dotted full name, such as "paddock.pasture"; tests rely on a null
  // result to show that a component was deleted, renamed or cut.
  TDXLComponent* comp(const std::string& fqn) { return doc().getCompByName(fqn); }
  // Goes from a name to the tree item through the component, so a name that no longer exists
  // yields whatever the form returns for a null component.
  QTreeWidgetItem* node(const std::string& fqn) { return form->nodeOfComponent(comp(fqn)); }
  // The single top-level item stands for the document itself: renaming it renames the document,
  // and it cannot be deleted.
  QTreeWidgetItem* root() { return form->modelTree()->topLevelItem(0); }
  // Reads the document's own order, not the tree's. An empty name passes null and lists the top
  // level, which includes the clock that the tree leaves out.
  std::vector<std::string> children(const std::string& fqn) {
    std::vector<TDXLComponent*> list;
    doc().getChildComponents(fqn.empty() ? nullptr : comp(fqn), list);
    std::vector<std::string> names;
    for (TDXLComponent* c : list) names.push_back(c->Name());
    return names;
  }
  // Reads the texts shown under an item, so a test can check that the tree and the document agree.
  std::vector<std::string> treeChildren(QTreeWidgetItem* item) {
    std::vector<std::string> names;
    for (int i = 0; i < item->childCount(); ++i)
      names.push_back(item->child(i)->text(0).toStdString());
    return names;
  }
  // The component's SDML text, used as the source for adds and for the repository drop.
  std::string text(const std::string& fqn) {
    return doc().componentToSDML(comp(fqn), 1, false, true);
  }
  // Declared last but set in the constructor body, which runs after every member initializer, so
  // the result of LoadSim is what stays.
  bool loaded = false;
};

using Names = std::vector<std::string>;

// Checks what the other tests rely on: paddock is a system, both pastures share a class that
// differs from crop's, and the top level starts with the clock.
TEST(SimTree, TheFixtureLoads) {
  TreeFixture f;
  ASSERT_TRUE(f.loaded) << f.messages.join("\n").toStdString();
  ASSERT_NE(f.comp("paddock.pasture"), nullptr);
  EXPECT_TRUE(f.comp("paddock")->isSystem());
  EXPECT_FALSE(f.comp("paddock.pasture")->getComponentDescription().empty());
  EXPECT_EQ(f.comp("paddock.pasture")->CompClass(), f.comp("paddock2.pasture")->CompClass());
  EXPECT_NE(f.comp("paddock.pasture")->CompClass(), f.comp("paddock.crop")->CompClass());
  EXPECT_EQ(f.children(""), (Names{"clock", "paddock", "paddock2", "mgr", "out1", "out2"}));
}

TEST(SimTree, DropsFromAnotherWindow) {
  TreeFixture a, b;
  ASSERT_TRUE(a.loaded && b.loaded);
  // The form hands over ownership of the drag data; the unique_ptr frees it.
  const std::unique_ptr<QMimeData> data(b.form->dragData(b.node("paddock.pasture")));
  ASSERT_NE(data, nullptr);
  // Taken before the drops: an overwrite must leave this count unchanged, while a drop onto a
  // system adds one.
  const int count = a.doc().compCount();
  // Onto a management component: refused.
  EXPECT_FALSE(a.form->canDropOnNode(data.get(), a.node("mgr")));
  // dropOnNode refuses by itself as well, not only through canDropOnNode.
  EXPECT_FALSE(a.form->dropOnNode(data.get(), a.node("mgr")));
  // Onto a component of another class that is not a system: refused.
  EXPECT_FALSE(a.form->canDropOnNode(data.get(), a.node("paddock.crop")));
  // Onto a pasture: asks to overwrite; No leaves it, Yes keeps its name and count.
  a.answer = false;
  // With No, exactly one question is asked and the drop reports failure.
  EXPECT_FALSE(a.form->dropOnNode(data.get(), a.node("paddock2.pasture")));
  ASSERT_EQ(a.questions.size(), 1);
  EXPECT_EQ(a.questions[0], "Do you want to overwrite pasture?");
  a.answer = true;
  // With Yes, the target is replaced in place: the count stays and the name "pasture" is kept.
  EXPECT_TRUE(a.form->dropOnNode(data.get(), a.node("paddock2.pasture")));
  EXPECT_EQ(a.doc().compCount(), count);
  EXPECT_NE(a.comp("paddock2.pasture"), nullptr);
  // Onto a paddock (a system): a copy becomes its child, under a name of its own.
  EXPECT_TRUE(a.form->dropOnNode(data.get(), a.node("paddock2")));
  EXPECT_EQ(a.doc().compCount(), count + 1);
  EXPECT_EQ(a.children("paddock2"), (Names{"pasture", "pasture_1"}));
  EXPECT_EQ(a.treeChildren(a.node("paddock2")), (Names{"pasture", "pasture_1"}));
  // Onto the root.
  EXPECT_TRUE(a.form->dropOnNode(data.get(), a.root()));
  EXPECT_NE(a.comp("pasture"), nullptr);
  // The other window lost nothing.
  EXPECT_NE(b.comp("paddock.pasture"), nullptr);
}

// Within one window a drop moves the component: the count is unchanged, and the moved one becomes
// the target's first child, so crop comes before pasture.
TEST(SimTree, AMoveWithinTheWindowMakesTheFirstChild) {
  TreeFixture f;
  ASSERT_TRUE(f.loaded);
  const std::unique_ptr<QMimeData> crop(f.form->dragData(f.node("paddock.crop")));
  const std::unique_ptr<QMimeData> paddock(f.form->dragData(f.node("paddock")));
  // Not onto itself, not below itself.
  EXPECT_FALSE(f.form->canDropOnNode(crop.get(), f.node("paddock.crop")));
  EXPECT_FALSE(f.form->canDropOnNode(paddock.get(), f.node("paddock")));
  EXPECT_FALSE(f.form->canDropOnNode(paddock.get(), f.node("paddock.pasture")));
  const int count = f.doc().compCount();
  ASSERT_TRUE(f.form->dropOnNode(crop.get(), f.node("paddock2")));
  EXPECT_EQ(f.doc().compCount(), count);
  EXPECT_EQ(f.children("paddock"), (Names{"pasture"}));
  EXPECT_EQ(f.children("paddock2"), (Names{"crop", "pasture"}));
  EXPECT_EQ(f.treeChildren(f.node("paddock2")), (Names{"crop", "pasture"}));
  // A moved pasture meets a pasture: it is renamed, and the outputs follow it.
  const std::unique_ptr<QMimeData> pasture(f.form->dragData(f.node("paddock.pasture")));
  ASSERT_TRUE(f.form->dropOnNode(pasture.get(), f.node("paddock2")));
  // The moved pasture meets paddock2's pasture, becomes "pasture_1", is placed first, and out1's
  // first entry is rewritten to the new path.
  EXPECT_EQ(f.children("paddock2"), (Names{"pasture_1", "crop", "pasture"}));
  const std::vector<TOutputEntry> outputs = readOutputList(*f.comp("out1"));
  ASSERT_EQ(outputs.size(), 2U);
  EXPECT_EQ(outputs[0].varname, "paddock2.pasture_1.fertility");
  // A component cut while its drag was under way is dropped as a copy of its text.
  const std::unique_ptr<QMimeData> gone(f.form->dragData(f.node("paddock2.crop")));
  f.form->selectNode(f.node("paddock2.crop"));
  f.form->cutComponent();
  ASSERT_EQ(f.comp("paddock2.crop"), nullptr);
  ASSERT_TRUE(f.form->dropOnNode(gone.get(), f.node("paddock")));
  // paddock holds only crop, because its pasture was moved out earlier.
  EXPECT_EQ(f.children("paddock"), (Names{"crop"}));
}

TEST(SimTree, AddingNamesUniquelyAndRefusesWhatIsNotInstalled) {
  TreeFixture f;
  ASSERT_TRUE(f.loaded);
  std::string text = f.text("paddock2.pasture");
  text = std::regex_replace(text, std::regex("name=\"pasture\""), "name=\"Pasture\"");
  // Names clash regardless of case: "Pasture" meets paddock's "pasture", so it becomes
  // "Pasture_1", keeps its own case, goes last and is made the current item.
  ASSERT_NE(f.form->addComponentFromSDML(text, f.node("paddock")), nullptr);
  EXPECT_EQ(f.children("paddock"), (Names{"pasture", "crop", "Pasture_1"}));
  EXPECT_EQ(f.form->modelTree()->currentItem()->text(0), "Pasture_1");

  const int count = f.doc().compCount();
  // The whole document text is kept so that a failed add can be shown to leave the document
  // unchanged.
  const std::string before = f.doc().writeToSDML(false, false, false);
  f.messages.clear();
  const std::string missing =
      "<component name=\"ghost\" class=\"ghost\"><executable name=\"nothere.dll\"/></component>";
  EXPECT_EQ(f.form->addComponentFromSDML(missing, f.node("paddock")), nullptr);
  ASSERT_EQ(f.messages.size(), 1);
  EXPECT_EQ(f.messages[0], "Could not add this component because the component is not installed!");
  EXPECT_EQ(f.doc().compCount(), count);
  EXPECT_EQ(f.doc().writeToSDML(false, false, false), before);
  // A system whose own library is missing leaves none of its children behind either.
  const std::string system =
      "<system name=\"ghost\" class=\"ghost\"><executable name=\"nothere.dll\"/>" +
      f.text("paddock.crop") + "</system>";
  // The system's library is missing while its crop child is valid, yet the add fails as a whole
  // and the count stays the same.
  EXPECT_EQ(f.form->addComponentFromSDML(system, f.root()), nullptr);
  EXPECT_EQ(f.doc().compCount(), count);
}

TEST(SimTree, RenamesAreCleanedAndRefusedWhenEmptyOrTaken) {
  TreeFixture f;
  ASSERT_TRUE(f.loaded);
  QTreeWidgetItem* crop = f.node("paddock.crop");
  // Spaces, hyphens and dots each become underscores: "my pasture-2.a" turns into
  // "my_pasture_2_a".
  EXPECT_TRUE(f.form->renameNode(crop, "my pasture-2.a"));
  EXPECT_EQ(f.comp("paddock.my_pasture_2_a"), f.comp("paddock.my_pasture_2_a"));
  ASSERT_NE(f.comp("paddock.my_pasture_2_a"), nullptr);
  EXPECT_EQ(crop->text(0), "my_pasture_2_a");
  struct Case {
    const char* text;
  } refused[] = {{""}, {"PASTURE"}, {"pasture"}};
  for (const Case& c : refused) {
    // Each refusal beeps once and leaves both the node text and the component as they were.
    const int beeps = f.beeps;
    EXPECT_FALSE(f.form->renameNode(crop, c.text)) << c.text;
    EXPECT_EQ(f.beeps, beeps + 1) << c.text;
    EXPECT_EQ(crop->text(0), "my_pasture_2_a") << c.text;
    EXPECT_NE(f.comp("paddock.my_pasture_2_a"), nullptr) << c.text;
  }
  // Editing the node's text in the tree goes the same way.
  crop->setText(0, "");
  EXPECT_EQ(crop->text(0), "my_pasture_2_a");
  // The root's text names the document.
  EXPECT_TRUE(f.form->renameNode(f.root(), "new farm"));
  EXPECT_EQ(f.doc().Name(), "new_farm");
}

// Both the variable name and the alias that began with the old path are rewritten. The paddock2
// entry and its custom alias "second" stay as they were.
TEST(SimTree, RenamingMovesTheOutputReferences) {
  TreeFixture f;
  ASSERT_TRUE(f.loaded);
  ASSERT_TRUE(f.form->renameNode(f.node("paddock.pasture"), "grass"));
  const std::vector<TOutputEntry> outputs = readOutputList(*f.comp("out1"));
  ASSERT_EQ(outputs.size(), 2U);
  EXPECT_EQ(outputs[0].varname, "paddock.grass.fertility");
  EXPECT_EQ(outputs[0].alias, "paddock.grass.fert");
  EXPECT_EQ(outputs[1].varname, "paddock2.pasture.fertility");
  EXPECT_EQ(outputs[1].alias, "second");
}

TEST(SimTree, RenamingWarnsWhenManagerRulesMayNameTheComponent) {
  TreeFixture f;
  ASSERT_TRUE(f.loaded);
  f.messages.clear();
  ASSERT_TRUE(f.form->renameNode(f.node("paddock.crop"), "wheat"));
  // With no manager rules, a rename shows nothing.
  EXPECT_TRUE(f.messages.isEmpty());
  const int beeps = f.beeps;
  f.doc().setRules(f.comp("mgr"), {"if today = 1 then", "endif"});
  std::vector<std::string> rules;
  ASSERT_FALSE(f.doc().getRules(f.comp("mgr"), rules).empty());
  // Once the manager has rules, the same kind of rename gives exactly one warning and one beep.
  ASSERT_TRUE(f.form->renameNode(f.node("paddock.wheat"), "barley"));
  ASSERT_EQ(f.messages.size(), 1);
  EXPECT_TRUE(f.messages[0].startsWith("You have changed this component name.\r\n\r\n"));
  EXPECT_EQ(f.beeps, beeps + 1);
}

TEST(SimTree, DeleteAsksPrunesAndHidesTheManagerPage) {
  TreeFixture f;
  ASSERT_TRUE(f.loaded);
  f.form->selectNode(f.node("paddock.pasture"));
  f.answer = false;
  const int count = f.doc().compCount();
  // With No, nothing is removed and the prompt names the component.
  EXPECT_FALSE(f.form->deleteComponent());
  EXPECT_EQ(f.questions.back(), "Are you sure you want to delete pasture ?");
  EXPECT_EQ(f.doc().compCount(), count);
  f.answer = true;
  EXPECT_TRUE(f.form->deleteComponent());
  EXPECT_EQ(f.comp("paddock.pasture"), nullptr);
  EXPECT_EQ(f.doc().compCount(), count - 1);
  // The parent is selected; the output entry of the deleted component is gone.
  EXPECT_EQ(f.form->modelTree()->currentItem(), f.node("paddock"));
  const std::vector<TOutputEntry> outputs = readOutputList(*f.comp("out1"));
  ASSERT_EQ(outputs.size(), 1U);
  EXPECT_EQ(outputs[0].varname, "paddock2.pasture.fertility");
  // A system goes with its children.
  f.form->selectNode(f.node("paddock"));
  EXPECT_TRUE(f.form->deleteComponent());
  EXPECT_EQ(f.comp("paddock.crop"), nullptr);
  // The only management component: the Manager Script page goes.
  f.form->selectNode(f.node("mgr"));
  EXPECT_TRUE(f.form->deleteComponent());
  EXPECT_FALSE(f.form->tabShown("managerTab"));
  // The root cannot be deleted.
  f.form->selectNode(f.root());
  // The root is refused whatever the answer.
  EXPECT_FALSE(f.form->deleteComponent());
}

TEST(SimTree, CtrlArrowsMoveAmongSiblings) {
  TreeFixture f;
  ASSERT_TRUE(f.loaded);
  QTreeWidget* tree = f.form->modelTree();
  // The second-last child goes to the end.
  f.form->selectNode(f.node("out1"));
  // Ctrl+Down swaps the component with its next sibling in the document order and keeps it
  // selected.
  QTest::keyClick(tree, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(f.children(""), (Names{"clock", "paddock", "paddock2", "mgr", "out2", "out1"}));
  // The tree leaves the time server out.
  EXPECT_EQ(f.treeChildren(f.root()), (Names{"paddock", "paddock2", "mgr", "out2", "out1"}));
  EXPECT_EQ(tree->currentItem(), f.node("out1"));
  // The last stays.
  QTest::keyClick(tree, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(f.children("").back(), "out1");
  // Up, twice.
  QTest::keyClick(tree, Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(tree, Qt::Key_Up, Qt::ControlModifier);
  // Starting from [.., mgr, out2, out1], the first Up gives [mgr, out1, out2] and the second gives
  // [out1, mgr, out2].
  EXPECT_EQ(f.children(""), (Names{"clock", "paddock", "paddock2", "out1", "mgr", "out2"}));
  // Among children.
  f.form->selectNode(f.node("paddock.crop"));
  // crop was the second child; Up makes it the first.
  QTest::keyClick(tree, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(f.children("paddock"), (Names{"crop", "pasture"}));
}

TEST(SimTree, CopyCutAndPaste) {
  TreeFixture f;
  ASSERT_TRUE(f.loaded);
  f.form->selectNode(f.node("paddock.pasture"));
  f.form->copyComponent();
  // The copy puts the component's text on the application's clipboard.
  ASSERT_TRUE(CwClipboard().hasCwComp());
  EXPECT_NE(CwClipboard().AsCwText().find("pasture"), std::string::npos);
  // Onto the root: added.
  f.form->selectNode(f.root());
  EXPECT_TRUE(f.form->pasteComponent());
  EXPECT_NE(f.comp("pasture"), nullptr);
  // Onto a component of another class that is no system: nothing.
  f.form->selectNode(f.node("paddock.crop"));
  const int count = f.doc().compCount();
  EXPECT_FALSE(f.form->pasteComponent());
  EXPECT_EQ(f.doc().compCount(), count);
  // Onto a pasture: overwrite it, not the whole system; the clipboard is emptied.
  f.form->selectNode(f.node("paddock2.pasture"));
  f.answer = true;
  f.questions.clear();
  // Answers Yes to the first question and No to the second, so only the pasture is overwritten,
  // not its whole system.
  f.form->setConfirm([&](const QString& q) {
    f.questions << q;
    return f.questions.size() == 1;
  });
  EXPECT_TRUE(f.form->pasteComponent());
  EXPECT_EQ(f.questions, (QStringList{"Do you want to overwrite pasture?",
                                      "Do you want to overwrite the complete system for this "
                                      "component?"}));
  EXPECT_EQ(f.doc().compCount(), count);
  // After an overwrite paste the clipboard no longer holds a component.
  EXPECT_FALSE(CwClipboard().hasCwComp());
  // Cut: the component goes to the clipboard and out of the document.
  f.form->selectNode(f.node("paddock.crop"));
  f.form->cutComponent();
  EXPECT_EQ(f.comp("paddock.crop"), nullptr);
  EXPECT_TRUE(CwClipboard().hasCwComp());
  // The cut makes the parent current, so the next paste goes back into paddock.
  EXPECT_EQ(f.form->modelTree()->currentItem(), f.node("paddock"));
  // Pasted onto the paddock it comes back.
  EXPECT_TRUE(f.form->pasteComponent());
  EXPECT_NE(f.comp("paddock.crop"), nullptr);
}

TEST(SimTree, PasteOfTheWholeSystemKeepsThePlace) {
  TreeFixture f;
  ASSERT_TRUE(f.loaded);
  // Every prompt is answered Yes here, so paddock is replaced by the copy of paddock2 and keeps
  // its own name and its place in the order.
  f.form->selectNode(f.node("paddock2"));
  f.form->copyComponent();
  f.form->selectNode(f.node("paddock"));
  EXPECT_TRUE(f.form->pasteComponent());
  // paddock is now a copy of paddock2, in paddock's place and under its name.
  EXPECT_EQ(f.children(""), (Names{"clock", "paddock", "paddock2", "mgr", "out1", "out2"}));
  EXPECT_EQ(f.children("paddock"), (Names{"pasture"}));
}

TEST(SimTree, RepositoryAndPaletteDrops) {
  TreeFixture f;
  ASSERT_TRUE(f.loaded);
  // A repository component item.
  QMimeData repos;
  repos.setData(kMimeReposDrag, "component");
  repos.setData(kMimeCwComp, QByteArray::fromStdString(f.text("paddock.crop")));
  // A repository component can go onto the root or a system, but not onto a pasture.
  EXPECT_TRUE(f.form->canDropOnNode(&repos, f.root()));
  EXPECT_TRUE(f.form->canDropOnNode(&repos, f.node("paddock2")));
  EXPECT_FALSE(f.form->canDropOnNode(&repos, f.node("paddock2.pasture")));
  EXPECT_TRUE(f.form->dropOnNode(&repos, f.node("paddock2")));
  EXPECT_EQ(f.children("paddock2"), (Names{"pasture", "crop"}));
  QMimeData folder;
  folder.setData(kMimeReposDrag, "folder");
  folder.setData(kMimeCwReposFolder, "<folder name=\"f\"/>");
  // Repository folder items are refused.
  EXPECT_FALSE(f.form->canDropOnNode(&folder, f.root()));

  // A palette button: its registry entry is created under a system or the root.
  TModelInfo info;
  info.Palette = "Test";
  info.Name = "Fake pasture";
  info.Path = std::string(VDN_FAKES_DIR) + "/pasture.so";
  // Registers a palette entry; a drop builds the component from this entry, cleaning its name to
  // "Fake_pasture".
  f.registry.registerModel(info);
  const auto palette = paletteDragData("Test", "Fake pasture");
  EXPECT_FALSE(f.form->canDropOnNode(palette.get(), f.node("paddock.pasture")));
  EXPECT_FALSE(f.form->canDropOnNode(palette.get(), f.node("mgr")));
  ASSERT_TRUE(f.form->dropOnNode(palette.get(), f.node("paddock")));
  EXPECT_EQ(f.children("paddock"), (Names{"pasture", "crop", "Fake_pasture"}));
  // An entry the registry does not have: the message, nothing added.
  const int count = f.doc().compCount();
  const auto unknown = paletteDragData("Test", "None such");
  f.messages.clear();
  // An entry the registry lacks gives the not-installed message and adds nothing.
  EXPECT_FALSE(f.form->dropOnNode(unknown.get(), f.root()));
  EXPECT_EQ(f.doc().compCount(), count);
  ASSERT_EQ(f.messages.size(), 1);
  EXPECT_EQ(f.messages[0], "Could not add this component because the component is not installed!");
}

// The event-ordering dialog: what it was shown, and its answer.
struct FakeSequencer : TSequenceEditor {
  // The value editSequence returns, standing for the dialog's OK or Cancel.
  bool answer = false;
  std::vector<std::pair<std::string, std::string>> shown;  // name, parent's name
  bool editSequence(const std::string&, TModelList& models, const TModelImageMap*,
                    const TModelList*) override {
    // Cleared on each call, so shown holds only the list from the latest call.
    shown.clear();
    for (const auto& m : models) shown.emplace_back(m->Name, m->parent ? m->parent->Name : "");
    return answer;
  }
};

TEST(SimTree, SequenceShowsTheWholeTree) {
  TreeFixture f;
  ASSERT_TRUE(f.loaded);
  FakeSequencer dialog;
  // dialog is destroyed before the fixture that owns the registry, so the registry is cleared of
  // it at the end of the test.
  f.registry.setSequenceEditor(&dialog);
  f.form->selectNode(f.root());
  EXPECT_FALSE(f.form->sequenceSelected());
  // With the root selected, the dialog gets the whole tree in pre-order, clock included, each
  // entry with its parent's name, and the call returns the dialog's answer.
  const std::vector<std::pair<std::string, std::string>> tree = {
      {"clock", ""},       {"paddock", ""},  {"pasture", "paddock"},
      {"crop", "paddock"}, {"paddock2", ""}, {"pasture", "paddock2"},
      {"mgr", ""},         {"out1", ""},     {"out2", ""}};
  EXPECT_EQ(dialog.shown, tree);
  dialog.answer = true;
  EXPECT_TRUE(f.form->sequenceSelected());
  f.form->selectNode(f.node("paddock.crop"));
  EXPECT_TRUE(f.form->sequenceSelected());
  ASSERT_FALSE(dialog.shown.empty());
  // With a component selected, the list starts with that component.
  EXPECT_EQ(dialog.shown.front().first, "crop");
  f.registry.setSequenceEditor(nullptr);
}

TEST(SimTree, PopupMenuFollowsTheNodeAndTheClipboard) {
  TreeFixture f;
  ASSERT_TRUE(f.loaded);
  // Cleared so Paste starts disabled whatever earlier tests left on the clipboard.
  QGuiApplication::clipboard()->clear();
  const auto action = [&](const char* name) {
    // Actions are found by their object names in the menu the form builds.
    return f.form->treeMenu()->findChild<QAction*>(name);
  };
  f.form->selectNode(f.root());
  ASSERT_NE(action("miPaste"), nullptr);
  EXPECT_FALSE(action("miPaste")->isEnabled());
  EXPECT_TRUE(action("miSequence")->isEnabled());
  EXPECT_FALSE(action("miDelete")->isEnabled());
  f.form->selectNode(f.node("paddock.pasture"));
  EXPECT_TRUE(action("miDelete")->isEnabled());
  EXPECT_TRUE(action("Addfactor1")->isVisible());
  EXPECT_FALSE(action("Addsystemfactor1")->isVisible());
  EXPECT_FALSE(action("Expandsubitems1")->isVisible());
  f.form->copyComponent();
  f.form->selectNode(f.root());
  EXPECT_TRUE(action("miPaste")->isEnabled());
  f.form->selectNode(f.node("paddock.crop"));
  // Paste follows the paste rules: enabled on the root and on a system, disabled on a component of
  // another class that is not a system.
  EXPECT_FALSE(action("miPaste")->isEnabled());
  f.form->selectNode(f.node("paddock"));
  EXPECT_TRUE(action("miPaste")->isEnabled());
  EXPECT_TRUE(action("Expandsubitems1")->isVisible());
  EXPECT_TRUE(action("Addsystemfactor1")->isVisible());
  f.form->selectNode(f.node("out1"));
  // An outputs component shows its own actions and hides Addfactor1.
  EXPECT_TRUE(action("ConvertdatabasetoHDF1")->isVisible());
  EXPECT_TRUE(action("Clearalloutputselections1")->isEnabled());
  EXPECT_FALSE(action("miInitialise")->isEnabled());
  EXPECT_FALSE(action("Addfactor1")->isVisible());
}

}  // namespace
}  // namespace vdn

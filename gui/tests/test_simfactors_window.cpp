// The factor tree and the Analysis page in a shown simulation window: the keys of the factor
// tree, and the page locked while a run uses the factor values.
#include "gui/simfactors.h"

#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/widgets/tvcontainer.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/simform.h"
#include "guitestutil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <memory>
#include <regex>
#include <string>

namespace vdn {
namespace {

struct Quiet {
  Quiet() { setMessageSink([](TMessageKind, const std::string&) {}); }
  ~Quiet() { setMessageSink(nullptr); }
};

TDXLComponent* addComp(TCWSimulation& sim, const std::string& name, const std::string& cls,
                       TDXLComponent* parent = nullptr) {
  auto c = std::make_unique<TDXLComponent>(parent, "");
  c->setName(name);
  c->setExecutable("/nowhere/" + name + ".so");
  c->setCompClass(cls);
  c->setInitText("<initdata><![CDATA[<initsection/>]]></initdata>");
  TDXLComponent* raw = c.get();
  sim.addComp(std::move(c));
  return raw;
}

QTreeWidgetItem* findNode(QTreeWidget* tree, const QString& text) {
  const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

QAction* shortcutAction(QWidget* w, const QKeySequence& keys) {
  for (QAction* a : w->actions())
    if (a->shortcut() == keys) return a;
  return nullptr;
}

QAction* menuAction(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// Ctrl+Right and Ctrl+Left typed on the factor tree open and close the current value's
// children and leave the current node where it is (the tree's own arrow keys would move it).
TEST(SimFactorsWindow, CtrlArrowsOpenAndCloseAValuesChildren) {
  Quiet quiet;
  const std::string dir = makePrivateTempSubfolder("factorkeys");
  TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  TSimForm form(registry, session);
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  form.setMessage([](const QString&) {});
  TCWSimulation& doc = form.simulation();
  TDXLComponent* farm = addComp(doc, "farm", "farm");
  addComp(doc, "paddock", "paddock", farm);
  addComp(doc, "weather", "weather");
  form.rebuildTree();
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  auto* page = qobject_cast<TSimFactorsPage*>(form.page("analysisTab"));
  ASSERT_NE(page, nullptr);
  page->setMessage([](const QString&) {});
  form.selectNode(findNode(form.modelTree(), "farm"));
  ASSERT_TRUE(form.tabShown("initialiseTab"));
  ASSERT_NE(page->addFactor(farm, true), nullptr);
  QTreeWidget* tree = page->factorTree();
  ASSERT_TRUE(tree->isVisible());
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* value = tree->topLevelItem(0);
  ASSERT_EQ(value->childCount(), 1);
  QTreeWidgetItem* child = value->child(0);
  EXPECT_EQ(child->text(0), "paddock");

  QAction* open = shortcutAction(tree, QKeySequence(Qt::CTRL | Qt::Key_Right));
  QAction* close = shortcutAction(tree, QKeySequence(Qt::CTRL | Qt::Key_Left));
  ASSERT_NE(open, nullptr);
  ASSERT_NE(close, nullptr);
  QSignalSpy opened(open, &QAction::triggered);
  QSignalSpy closed(close, &QAction::triggered);

  struct Case {
    const char* what;
    bool onChild;       // the child is the current node, not the value
    bool expandedFrom;  // the value's state before the key
    Qt::Key key;
    bool expandedTo;
  } cases[] = {
      {"open a closed value", false, false, Qt::Key_Right, true},
      {"open an open value: it stays current", false, true, Qt::Key_Right, true},
      {"close an open value", false, true, Qt::Key_Left, false},
      {"close a closed value", false, false, Qt::Key_Left, false},
      {"close on a child: the child stays current", true, true, Qt::Key_Left, true},
  };
  int rights = 0, lefts = 0;
  for (const Case& c : cases) {
    value->setExpanded(c.expandedFrom);
    QTreeWidgetItem* current = c.onChild ? child : value;
    tree->setCurrentItem(current);
    tree->setFocus();
    ASSERT_TRUE(tree->hasFocus()) << c.what;
    QTest::keyClick(tree, c.key, Qt::ControlModifier);
    (c.key == Qt::Key_Right ? rights : lefts) += 1;
    EXPECT_EQ(value->isExpanded(), c.expandedTo) << c.what;
    EXPECT_EQ(tree->currentItem(), current) << c.what;
    EXPECT_EQ(opened.count(), rights) << c.what;
    EXPECT_EQ(closed.count(), lefts) << c.what;
  }
}

// While a run uses the factor values the Analysis page and the factor tree are locked: their
// commands are disabled and a Delete does nothing; after the run they work again.
TEST(SimFactorsWindow, TheAnalysisPageIsLockedDuringARun) {
  Quiet quiet;
  const std::string dir = makePrivateTempSubfolder("factorrun");
  TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  struct LibraryFolder {
    ~LibraryFolder() { TDXLComponent::setLibraryFolder(""); }
  } resetFolder;
  auto form = std::make_unique<TSimForm>(registry, session);
  form->setAttribute(Qt::WA_DeleteOnClose, false);
  QStringList messages;
  form->setMessage([&](const QString& m) { messages << m; });
  form->setResultOpener([](const QString&) {});
  // Two factors of two values each; each poll of the scripted engine is one day of ten.
  std::string text = guitest::readFile(std::string(VDN_TEST_DATA) + "/simrun_four.vds");
  ASSERT_FALSE(text.empty());
  text = std::regex_replace(text, std::regex("@DIR@/"), dir);
  text = std::regex_replace(text, std::regex("@NAME@"), "fake_00000000001");
  std::ofstream(dir + "locked.vds", std::ios::binary) << text;
  ASSERT_TRUE(form->LoadSim(QString::fromStdString(dir + "locked.vds")));
  form->show();
  form->simulation().setProgramDir(std::string(VDN_SIMRUN_TEST_LIBS) + "/fake");
  form->resultsBox()->setCurrentText("Nothing");
  TCWSimulation& doc = form->simulation();
  auto* page = qobject_cast<TSimFactorsPage*>(form->page("analysisTab"));
  ASSERT_NE(page, nullptr);
  page->setMessage([](const QString&) {});
  page->setAsker([](const QString&) { return true; });
  QTreeWidgetItem* out1Node = findNode(form->modelTree(), "out1");
  ASSERT_NE(out1Node, nullptr);
  TDXLComponent* out1 = itemComponent(out1Node);
  ASSERT_NE(out1, nullptr);
  ASSERT_EQ(doc.getFactorValueCount(out1), 2);

  QTreeWidget* analysis = page->analysisTree();
  QTreeWidget* factors = page->factorTree();
  // The value a1 as the current node of the analysis tree (rebuilt when the page shows).
  const auto pickInAnalysis = [&] {
    QTreeWidgetItem* node = findNode(analysis, "a1");
    if (node) analysis->setCurrentItem(node);
    return node;
  };
  // The values of out1 in the factor tree, a1 current.
  const auto pickInFactors = [&] {
    page->showComponentFactors(out1);
    QTreeWidgetItem* node = findNode(factors, "a1");
    if (node) factors->setCurrentItem(node);
    return node;
  };
  struct Menu {
    const char* what;
    QMenu* menu;
    std::function<QTreeWidgetItem*()> pick;
  } menus[] = {{"Analysis page", page->analysisMenu(), pickInAnalysis},
               {"factor tree", page->factorMenu(), pickInFactors}};
  const auto commandsEnabled = [&](const Menu& m) {
    emit m.menu->aboutToShow();
    QStringList enabled;
    for (const char* name : {"Initialise", "Reset", "Clone", "Delete", "Rena&me"})
      if (QAction* a = menuAction(m.menu, name); a && a->isEnabled() && a->isVisible())
        enabled << name;
    return enabled.join('|').toStdString();
  };

  // Before the run the commands are there for a value.
  form->selectNode(form->modelTree()->topLevelItem(0));
  ASSERT_TRUE(form->tabShown("analysisTab"));
  std::string before[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(menus[i].pick(), nullptr) << menus[i].what;
    before[i] = commandsEnabled(menus[i]);
    for (const char* name : {"Initialise", "Clone", "Delete"})
      EXPECT_NE(before[i].find(name), std::string::npos) << menus[i].what << " " << name;
  }

  form->startRun(true);
  ASSERT_TRUE(form->SimRunning());
  // The window's own timer is not served: each poll is made here.
  form->runTimer()->stop();
  EXPECT_FALSE(page->isEnabled());
  EXPECT_FALSE(analysis->isEnabled());
  EXPECT_FALSE(factors->isEnabled());
  for (const Menu& m : menus) {
    ASSERT_NE(m.pick(), nullptr) << m.what;
    EXPECT_EQ(commandsEnabled(m), "") << m.what;
    menuAction(m.menu, "Delete")->trigger();
    EXPECT_EQ(doc.getFactorValueCount(out1), 2) << m.what;
    EXPECT_NE(findNode(analysis, "a1"), nullptr) << m.what;
  }
  // Serve the polls until the four runs are over.
  for (int poll = 0; poll < 200 && form->SimRunning(); ++poll) form->runner().tick();
  ASSERT_FALSE(form->SimRunning());
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

  EXPECT_TRUE(page->isEnabled());
  EXPECT_TRUE(analysis->isEnabled());
  EXPECT_TRUE(factors->isEnabled());
  form->selectNode(form->modelTree()->topLevelItem(0));
  ASSERT_TRUE(form->tabShown("analysisTab"));
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(menus[i].pick(), nullptr) << menus[i].what;
    EXPECT_EQ(commandsEnabled(menus[i]), before[i]) << menus[i].what;
  }
  // The Delete of the Analysis page now deletes the value.
  ASSERT_NE(pickInAnalysis(), nullptr);
  emit page->analysisMenu()->aboutToShow();
  menuAction(page->analysisMenu(), "Delete")->trigger();
  EXPECT_EQ(doc.getFactorValueCount(out1), 1);
  EXPECT_EQ(findNode(analysis, "a1"), nullptr);
  EXPECT_NE(findNode(analysis, "a2"), nullptr);
}

}  // namespace
}  // namespace vdn

/*
 * Exercises the event-sequencing dialog TSeqForm with GoogleTest and QTest. Hand-built model
 * records are passed to editSequence and the dialog is shown and activated. Tests then read and
 * drive its two pages: the Sequence tree, which groups events by order, and the Components tree,
 * which has include, order and default columns. Edits made by drops, keys, clicks or the defaults
 * button are checked on the records themselves, and OK versus Cancel or Escape decides whether
 * they stay. A second group goes through TModelRegistry with a store file named by
 * VERDANE_REGISTRY_FILE, and uses whenShown to act on the modal dialog from a zero-delay timer
 * while the registry call blocks.
 */
#include "core/widgets/seqdialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/widgets/helppages.h"
#include "core/widgets/tests/widgettest.h"
#include "core/os/registry/registry.h"

namespace vdn {
namespace {

using test::MessageLog;

// ---- records made by hand --------------------------------------------------------------------

TModelInfo& addRecord(TModelList& list, const std::string& name, const std::string& path,
                      TModelInfo* parent = nullptr) {
  // The list owns each record through a unique_ptr, so the returned reference and any parent
  // pointer to it stay valid while the list holds the record, even when the vector grows.
  list.push_back(std::make_unique<TModelInfo>());
  TModelInfo& rec = *list.back();
  rec.Name = name;
  rec.Path = path;
  // parent is a plain pointer and not ownership; nullptr makes a top-level record.
  rec.parent = parent;
  return rec;
}

// paddock (process 5 on, prepare 2 off) with its child soil (process 10 on); the clock with a
// child of its own.
struct Farm {
  // paddock and soil point into records owned by list, so they are valid only as long as this Farm
  // lives.
  TModelList list;
  TModelInfo* paddock;
  TModelInfo* soil;
  Farm() {
    paddock = &addRecord(list, "paddock", "/lib/paddock.so");
    // Arguments are include, name, order and description; paddock's eventList[0] is process and
    // eventList[1] is prepare, which the tests index directly.
    paddock->addEvent(true, "process", 5,
                      "Shares the light and the soil water among the plants of the paddock");
    paddock->addEvent(false, "prepare", 2, "");
    // With paddock as its parent, soil's event is named "paddock.soil.process" in the sequence
    // tree.
    soil = &addRecord(list, "soil", "/lib/soilwat.so", paddock);
    soil->addEvent(true, "process", 10, "");
  }
};

// ---- reading the trees -----------------------------------------------------------------------

std::vector<std::string> childTexts(const QTreeWidgetItem* item) {
  // Only direct children are read, in tree order, so one comparison checks both which rows a group
  // holds and how they are sorted.
  std::vector<std::string> texts;
  for (int i = 0; i < item->childCount(); ++i)
    texts.push_back(item->child(i)->text(0).toStdString());
  return texts;
}

// The sequence tree has a single top-level item, the "Sim" root; the order groups are its
// children.
QTreeWidgetItem* seqRoot(const TSeqForm& f) { return f.sequenceTree()->topLevelItem(0); }

// Groups are matched by their order written as decimal text; nullptr means no group with that
// order exists, which tests use to check that a group has gone.
QTreeWidgetItem* group(const TSeqForm& f, const QString& order) {
  QTreeWidgetItem* root = seqRoot(f);
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->text(0) == order) return root->child(i);
  return nullptr;
}

// Walks the whole sequence tree; the eventOf test skips the root and group rows, so only event
// rows can match.
QTreeWidgetItem* seqNode(const TSeqForm& f, const QString& text) {
  for (QTreeWidgetItemIterator it(f.sequenceTree()); *it; ++it)
    if ((*it)->text(0) == text && TSeqForm::eventOf(*it)) return *it;
  return nullptr;
}

// The components tree's row of an event of a component.
QTreeWidgetItem* compRow(const TSeqForm& f, const QString& comp, const QString& event) {
  // Matching the parent's text separates events of the same name in different components, such as
  // paddock's and soil's "process".
  for (QTreeWidgetItemIterator it(f.componentTree()); *it; ++it)
    if ((*it)->text(0) == event && (*it)->parent() && (*it)->parent()->text(0) == comp) return *it;
  return nullptr;
}

// The iterator visits items in pre-order, so each component is followed by its events, e.g. Sim,
// paddock, process, prepare, soil, process.
std::vector<std::string> allCompTexts(const TSeqForm& f) {
  std::vector<std::string> texts;
  for (QTreeWidgetItemIterator it(f.componentTree()); *it; ++it)
    texts.push_back((*it)->text(0).toStdString());
  return texts;
}

// Builds, fills and shows a form; the form's messages go to log, so tests can count them in
// log.shown.
struct Shown {
  std::unique_ptr<TSeqForm> form = std::make_unique<TSeqForm>();
  MessageLog log;
  Shown(TModelList& list, const TModelList* defaults = nullptr,
        const TModelImageMap* map = nullptr) {
    form->setMessageHook(log.hook());
    // editSequence edits the records of list in place, which is why tests read the records after a
    // drop or key press; a null defaults leaves the Default column hidden.
    form->editSequence("Configure the simulation events", list, map, nullptr, defaults);
    form->show();
    form->activateWindow();
    // Key and mouse tests need the window active. EXPECT is used because a gtest ASSERT cannot be
    // used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void showComponents() {
    form->pages()->setCurrentIndex(TSeqForm::pgComponents);
    // Later tests click at computed positions and check isVisible, so these need real geometry.
    QApplication::processEvents();  // lays the page out
  }
  // Showing the Sequence page again rebuilds its tree from the records, which drops groups that a
  // move emptied.
  void showSequence() { form->pages()->setCurrentIndex(TSeqForm::pgSequence); }
};

// ---- the Sequence page -----------------------------------------------------------------------

TEST(SeqDialog, OpensOnTheSequencePageWithTheGivenTitle) {
  Farm farm;
  Shown s(farm.list);
  EXPECT_EQ(s.form->windowTitle().toStdString(), "Configure the simulation events");
  EXPECT_EQ(s.form->pages()->currentIndex(), TSeqForm::pgSequence);
  std::vector<std::string> tabs;
  for (int i = 0; i < s.form->pages()->count(); ++i)
    tabs.push_back(s.form->pages()->tabText(i).toStdString());
  EXPECT_EQ(tabs, (std::vector<std::string>{"Sequence", "Components"}));
  // Because OK is the default button, Enter in the dialog would press it; a later test checks that
  // Enter in the order editor does not.
  EXPECT_TRUE(s.form->okButton()->isDefault());
  // The apply-defaults button is hidden while the Sequence page is current.
  EXPECT_FALSE(s.form->applyDefaultsButton()->isVisible());
}

// Groups sort by numeric value, because as text "10" would come before "2". Each event row shows
// its full dotted name from the topmost ancestor down.
TEST(SeqDialog, SequenceGroupsByOrderNumericallyWithFullNames) {
  Farm farm;
  Shown s(farm.list);
  QTreeWidgetItem* root = seqRoot(*s.form);
  EXPECT_EQ(root->text(0).toStdString(), "Sim");
  EXPECT_EQ(childTexts(root), (std::vector<std::string>{"2", "5", "10"}));  // 10 after 2
  EXPECT_EQ(childTexts(group(*s.form, "2")), (std::vector<std::string>{"paddock.prepare"}));
  EXPECT_EQ(childTexts(group(*s.form, "10")), (std::vector<std::string>{"paddock.soil.process"}));
  // The root and each group start expanded, so their rows have visual rects that the drop tests
  // can aim at.
  EXPECT_TRUE(root->isExpanded());
  EXPECT_TRUE(group(*s.form, "10")->isExpanded());
}

// Sorting ignores case, giving alpha, Beta, Gamma; a plain character sort would put both
// capitalised names before "alpha".
TEST(SeqDialog, EventsInAGroupSortIgnoringCase) {
  TModelList list;
  TModelInfo& rec = addRecord(list, "stock", "/lib/stock.so");
  for (const char* name : {"Gamma", "alpha", "Beta"}) rec.addEvent(true, name, 3, "");
  Shown s(list);
  EXPECT_EQ(childTexts(group(*s.form, "3")),
            (std::vector<std::string>{"stock.alpha", "stock.Beta", "stock.Gamma"}));
}

// "Time Server" and "Sequencer" get no rows of their own, so order group 1 never appears. The
// clock's child ticker is still sequenced, with the clock's name as its prefix.
TEST(SeqDialog, ClockAndSequencerAreNotListedButTheirChildrenAreSequenced) {
  TModelList list;
  TModelInfo& clock = addRecord(list, "Time Server", "/lib/Horolan.so");
  clock.addEvent(true, "update_time", 1, "");
  addRecord(list, "Sequencer", "/lib/sequencer.so").addEvent(true, "step", 1, "");
  addRecord(list, "ticker", "/lib/ticker.so", &clock).addEvent(true, "count", 4, "");
  addRecord(list, "crop", "/lib/crop.so").addEvent(false, "grow", 4, "");
  Shown s(list);
  EXPECT_EQ(childTexts(seqRoot(*s.form)), (std::vector<std::string>{"4"}));
  // crop.grow is listed although its include flag is false, so the Sequence page shows excluded
  // events too.
  EXPECT_EQ(childTexts(group(*s.form, "4")),
            (std::vector<std::string>{"crop.grow", "Time Server.ticker.count"}));
  s.showComponents();
  // Neither the clock, the sequencer nor ticker appears on the Components page, although ticker's
  // event is sequenced.
  EXPECT_EQ(allCompTexts(*s.form), (std::vector<std::string>{"Sim", "crop", "grow"}));
}

// canDropOn allows only an event row onto a group row, including its own group; the root, event
// rows, a group being dragged and a null target are refused.
TEST(SeqDialog, DropsAreAllowedOnlyOfEventsOntoOtherGroups) {
  Farm farm;
  Shown s(farm.list);
  QTreeWidgetItem* soil = seqNode(*s.form, "paddock.soil.process");
  QTreeWidgetItem* prepare = seqNode(*s.form, "paddock.prepare");
  QTreeWidgetItem* g5 = group(*s.form, "5");
  QTreeWidgetItem* g10 = group(*s.form, "10");
  struct Case {
    const char* what;
    QTreeWidgetItem* dragged;
    QTreeWidgetItem* target;
    bool allowed;
  } cases[] = {
      {"event onto another group", soil, g5, true},
      {"event onto its own group", soil, g10, true},
      {"event onto an event", soil, prepare, false},
      {"event onto the root", soil, seqRoot(*s.form), false},
      {"group onto a group", g10, g5, false},
      {"group onto itself", g5, g5, false},
      {"event onto nothing", soil, nullptr, false},
  };
  // Streaming c.what labels the case that failed.
  for (const Case& c : cases)
    EXPECT_EQ(s.form->canDropOn(c.dragged, c.target), c.allowed) << c.what;
}

// paddock gets a second order-5 event so that the group has rows to land before.
TEST(SeqDialog, DroppedEventTakesTheGroupsOrderAndComesFirst) {
  Farm farm;
  farm.paddock->addEvent(true, "after", 5, "");  // "paddock.after" sorts before "paddock.process"
  Shown s(farm.list);
  QTreeWidgetItem* g5 = group(*s.form, "5");
  ASSERT_EQ(childTexts(g5), (std::vector<std::string>{"paddock.after", "paddock.process"}));
  // dropOn writes order 5 into soil's record at once, not only when OK is pressed, and inserts the
  // row at the top of group 5 rather than at its sorted place.
  s.form->dropOn(seqNode(*s.form, "paddock.soil.process"), g5);
  EXPECT_EQ(farm.soil->eventList[0].order, 5);
  EXPECT_EQ(childTexts(g5),
            (std::vector<std::string>{"paddock.soil.process", "paddock.after", "paddock.process"}));
  // The emptied group stays until the page is built again.
  ASSERT_NE(group(*s.form, "10"), nullptr);
  EXPECT_EQ(group(*s.form, "10")->childCount(), 0);
  s.showComponents();
  // The Components page reads the new order back from the record.
  EXPECT_EQ(compRow(*s.form, "soil", "process")->text(1).toStdString(), "5");
  s.showSequence();
  // Rebuilding removes the empty group 10 and re-sorts group 5, so "paddock.soil.process" now
  // comes after "paddock.process".
  EXPECT_EQ(group(*s.form, "10"), nullptr);
  EXPECT_EQ(childTexts(group(*s.form, "5")),
            (std::vector<std::string>{"paddock.after", "paddock.process", "paddock.soil.process"}));
}

// The drop carries only text mime data and no drag started from the tree, so it is refused even
// with soil's row current and the drop point on group 5's centre; the record and the tree stay
// unchanged.
TEST(SeqDialog, DropFromOutsideTheTreeIsRefused) {
  Farm farm;
  Shown s(farm.list);
  TSeqOrderTree* tree = s.form->sequenceTree();
  tree->setCurrentItem(seqNode(*s.form, "paddock.soil.process"));
  const QPoint at = tree->visualItemRect(group(*s.form, "5")).center();
  QMimeData mime;
  mime.setText("paddock.soil.process");
  QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_EQ(farm.soil->eventList[0].order, 10);
  EXPECT_EQ(group(*s.form, "10")->childCount(), 1);
}

TEST(SeqDialog, HintsAreTheDescriptionWrappedAt45Characters) {
  Farm farm;
  // eventList[1] is prepare; its description carries HTML tags so the test can check how the
  // tooltip shows them.
  farm.paddock->eventList[1].descr = "Sets <b>up</b> the paddock";
  Shown s(farm.list);
  QTextDocument doc;
  doc.setHtml(seqNode(*s.form, "paddock.process")->toolTip(0));
  // QTextDocument turns a <br> into U+2028 in toPlainText, so both kinds of break are mapped to
  // '\n' before splitting.
  const QStringList lines = doc.toPlainText().replace(QChar::LineSeparator, '\n').split('\n');
  // Joining the lines with single spaces gives back the description, so wrapping only breaks at
  // spaces and loses no word.
  EXPECT_EQ(lines.join(' ').toStdString(), farm.paddock->eventList[0].descr);
  EXPECT_GT(lines.size(), 1);
  for (const QString& line : lines) EXPECT_LE(line.size(), 45) << line.toStdString();
  // Markup in a description is shown, not obeyed.
  doc.setHtml(seqNode(*s.form, "paddock.prepare")->toolTip(0));
  // The tags come back as literal text, so the description is escaped before being put into the
  // HTML tooltip.
  EXPECT_EQ(doc.toPlainText().toStdString(), "Sets <b>up</b> the paddock");
  // An empty description gives no tooltip at all.
  EXPECT_TRUE(seqNode(*s.form, "paddock.soil.process")->toolTip(0).isEmpty());
  s.showComponents();
  // On the Components page the hint sits on the Order column (1) and not on Default (2).
  EXPECT_FALSE(compRow(*s.form, "paddock", "process")->toolTip(1).isEmpty());
  EXPECT_TRUE(compRow(*s.form, "paddock", "process")->toolTip(2).isEmpty());
}

// ---- the Components page ---------------------------------------------------------------------

TEST(SeqDialog, ComponentsPageShowsTheTreeWithIncludeAndOrder) {
  Farm farm;
  Shown s(farm.list);
  s.showComponents();
  EXPECT_EQ(allCompTexts(*s.form),
            (std::vector<std::string>{"Sim", "paddock", "process", "prepare", "soil", "process"}));
  // Every row must be visible and under an expanded parent, so the whole tree is open when the
  // page is shown.
  for (QTreeWidgetItemIterator it(s.form->componentTree()); *it; ++it)
    EXPECT_TRUE(s.form->componentTree()->isVisible() && !(*it)->isHidden() &&
                (!(*it)->parent() || (*it)->parent()->isExpanded()))
        << (*it)->text(0).toStdString();
  QTreeWidgetItem* process = compRow(*s.form, "paddock", "process");
  QTreeWidgetItem* prepare = compRow(*s.form, "paddock", "prepare");
  EXPECT_EQ(process->checkState(0), Qt::Checked);
  EXPECT_EQ(prepare->checkState(0), Qt::Unchecked);
  EXPECT_EQ(process->text(1).toStdString(), "5");
  EXPECT_TRUE(s.form->componentTree()->isColumnHidden(2));  // no default list
  EXPECT_FALSE(s.form->applyDefaultsButton()->isVisible());
  QStringList headers;
  for (int c = 0; c < 3; ++c) headers << s.form->componentTree()->headerItem()->text(c);
  // The header has three columns: name with include box, Order, and Default.
  EXPECT_EQ(headers.join('|').toStdString(), "Component Events|Order|Default");
}

TEST(SeqDialog, ASingleComponentWithAParentIsShown) {
  Farm farm;
  TModelList one;
  // Copying soil keeps its parent pointer to farm.paddock, which is not in `one`; the row still
  // appears, directly under Sim.
  one.push_back(std::make_unique<TModelInfo>(*farm.soil));  // its parent is outside the list
  Shown s(one);
  s.showComponents();
  EXPECT_EQ(allCompTexts(*s.form), (std::vector<std::string>{"Sim", "soil", "process"}));
}

// The include box changes the record's include flag as soon as it is toggled, without waiting for
// OK.
TEST(SeqDialog, SpaceTogglesTheIncludeBox) {
  Farm farm;
  Shown s(farm.list);
  s.showComponents();
  TSeqCompTree* tree = s.form->componentTree();
  tree->setFocus();
  tree->setCurrentItem(compRow(*s.form, "paddock", "prepare"), 0);
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_TRUE(farm.paddock->eventList[1].include);
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_FALSE(farm.paddock->eventList[1].include);
}

// Types into the order editor that opened and commits it with Enter.
void typeOrder(TSeqCompTree* tree, const QString& text) {
  // The open editor is found as a QLineEdit child of the viewport, and the current column must be
  // Order (1).
  auto* editor = tree->viewport()->findChild<QLineEdit*>();
  // A failed ASSERT here returns only from this helper; the calling test goes on and fails on its
  // own checks.
  ASSERT_NE(editor, nullptr) << "no order editor opened";
  EXPECT_EQ(tree->currentIndex().column(), 1);
  // The editor opens holding the current order, so it is cleared before typing.
  editor->clear();
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  // Processing events lets the commit, and any refusal message, happen before the caller checks.
  QApplication::processEvents();
}

TEST(SeqDialog, F2EditsTheOrderAndTheSequencePageFollows) {
  Farm farm;
  Shown s(farm.list);
  s.showComponents();
  TSeqCompTree* tree = s.form->componentTree();
  tree->setFocus();
  tree->setCurrentItem(compRow(*s.form, "paddock", "prepare"), 0);
  // F2 with column 0 current still opens the editor on the Order column, which typeOrder checks.
  QTest::keyClick(tree, Qt::Key_F2);
  typeOrder(tree, "7");
  EXPECT_EQ(farm.paddock->eventList[1].order, 7);
  EXPECT_TRUE(s.form->isVisible());  // Enter ended the edit, not the dialog
  s.showSequence();
  EXPECT_EQ(childTexts(group(*s.form, "7")), (std::vector<std::string>{"paddock.prepare"}));
  // Rebuilding the page removes group 2, which held only prepare.
  EXPECT_EQ(group(*s.form, "2"), nullptr);
}

TEST(SeqDialog, AClickOnTheOrderColumnEditsIt) {
  Farm farm;
  Shown s(farm.list);
  s.showComponents();
  TSeqCompTree* tree = s.form->componentTree();
  QTreeWidgetItem* row = compRow(*s.form, "soil", "process");
  // x is the left edge of the Order section in viewport coordinates plus 10, and y is the middle
  // of soil's row, so a single click lands in its Order cell and opens the editor.
  const QPoint orderCell(tree->header()->sectionViewportPosition(1) + 10,
                         tree->visualItemRect(row).center().y());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, orderCell);
  typeOrder(tree, "-3");
  // A negative order is accepted and stored as it is.
  EXPECT_EQ(farm.soil->eventList[0].order, -3);
}

TEST(SeqDialog, OnlyTheOrderCellOfEventRowsIsEdited) {
  Farm farm;
  Shown s(farm.list);
  s.showComponents();
  TSeqCompTree* tree = s.form->componentTree();
  tree->setFocus();
  // The parent of an event row is its component row, which has no order to edit.
  tree->setCurrentItem(compRow(*s.form, "paddock", "process")->parent(), 0);  // the component row
  QTest::keyClick(tree, Qt::Key_F2);
  EXPECT_EQ(tree->viewport()->findChild<QLineEdit*>(), nullptr);
  // Editing the name column of an event row opens no editor either, and the name stays as it was.
  tree->editItem(compRow(*s.form, "paddock", "process"), 0);  // the name
  EXPECT_EQ(tree->viewport()->findChild<QLineEdit*>(), nullptr);
  EXPECT_EQ(compRow(*s.form, "paddock", "process")->text(0).toStdString(), "process");
}

TEST(SeqDialog, AnOrderThatIsNoIntegerIsRefused) {
  // Each text gets a new Farm and dialog so the log starts empty. An empty string and "4.5" are
  // not integers, and "99999999999" is above 2147483647, the largest 32-bit int.
  for (const char* text : {"abc", "", "4.5", "99999999999"}) {
    Farm farm;
    Shown s(farm.list);
    s.showComponents();
    TSeqCompTree* tree = s.form->componentTree();
    tree->setFocus();
    tree->setCurrentItem(compRow(*s.form, "paddock", "process"), 0);
    QTest::keyClick(tree, Qt::Key_F2);
    typeOrder(tree, text);
    EXPECT_EQ(farm.paddock->eventList[0].order, 5) << text;
    // Each refused entry gives exactly one message, quoting the entry as it was typed.
    ASSERT_EQ(s.log.shown.size(), 1u) << text;
    EXPECT_EQ(s.log.shown[0].text.toStdString(),
              std::string("'") + text + "' is not a valid integer value");
  }
}

// ---- defaults ----------------------------------------------------------------------------------

// Registered defaults of paddock: its first event as it is, the second renamed.
struct WithDefaults : Farm {
  // Records of registered defaults, kept apart from the Farm's own records.
  TModelList defaults;
  WithDefaults() {
    TModelInfo& def = addRecord(defaults, "Paddock", "/LIB/PADDOCK.SO");  // found ignoring case
    def.addEvent(true, "PROCESS", 0, "");
    // "prepare_soil" matches no event of paddock, so paddock's prepare event gets no default.
    def.addEvent(true, "prepare_soil", 9, "");
    // soil's default order 12 differs from its current 10, so applying it shows a change.
    addRecord(defaults, "soil", "/lib/soilwat.so").addEvent(true, "process", 12, "");
  }
};

// The Default column and the apply button show only on the Components page, and only when a
// defaults list was passed.
TEST(SeqDialog, DefaultColumnShowsRegisteredOrdersOfEventsOfTheSameName) {
  WithDefaults farm;
  Shown s(farm.list, &farm.defaults);
  EXPECT_FALSE(s.form->applyDefaultsButton()->isVisible());
  s.showComponents();
  EXPECT_FALSE(s.form->componentTree()->isColumnHidden(2));
  EXPECT_TRUE(s.form->applyDefaultsButton()->isVisible());
  EXPECT_EQ(compRow(*s.form, "paddock", "process")->text(2).toStdString(), "0");
  EXPECT_EQ(compRow(*s.form, "paddock", "prepare")->text(2).toStdString(), "");
  // An event without a default shows an empty cell, and defaultOrderOf returns -1 for it.
  EXPECT_EQ(TSeqForm::defaultOrderOf(compRow(*s.form, "paddock", "prepare")), -1);
  EXPECT_EQ(compRow(*s.form, "soil", "process")->text(2).toStdString(), "12");
  s.showSequence();
  EXPECT_FALSE(s.form->applyDefaultsButton()->isVisible());
}

// Applying sets each event that has a default: a default of 0 clears include and sets order 0, any
// other default sets include and takes that order. Events without a default keep their values. The
// tree is refreshed to match.
TEST(SeqDialog, ApplyDefaultOrderingsSetsOrderAndIncludeFromTheDefault) {
  WithDefaults farm;
  Shown s(farm.list, &farm.defaults);
  s.showComponents();
  QTest::mouseClick(s.form->applyDefaultsButton(), Qt::LeftButton);
  const TModelEvent& process = farm.paddock->eventList[0];
  const TModelEvent& prepare = farm.paddock->eventList[1];
  const TModelEvent& soil = farm.soil->eventList[0];
  EXPECT_FALSE(process.include);  // default 0 leaves it out
  EXPECT_EQ(process.order, 0);
  EXPECT_FALSE(prepare.include);  // no default: as it was
  EXPECT_EQ(prepare.order, 2);
  EXPECT_TRUE(soil.include);
  EXPECT_EQ(soil.order, 12);
  EXPECT_EQ(compRow(*s.form, "paddock", "process")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(compRow(*s.form, "soil", "process")->text(1).toStdString(), "12");
}

// ---- closing -----------------------------------------------------------------------------------

TEST(SeqDialog, OkKeepsTheEditsAndCancelPutsTheRecordsBack) {
  // Each pass uses a new Farm. The drop and the check box write to the records before closing, so
  // Cancel has to put the records back to order 10 and include false.
  for (bool ok : {true, false}) {
    Farm farm;
    Shown s(farm.list);
    s.form->dropOn(seqNode(*s.form, "paddock.soil.process"), group(*s.form, "2"));
    s.showComponents();
    compRow(*s.form, "paddock", "prepare")->setCheckState(0, Qt::Checked);
    QTest::mouseClick(ok ? s.form->okButton() : s.form->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(s.form->result(), ok ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(farm.soil->eventList[0].order, ok ? 2 : 10);
    EXPECT_EQ(farm.paddock->eventList[1].include, ok);
  }
}

// Escape rejects the dialog like Cancel and restores the record that the drop changed.
TEST(SeqDialog, EscapeCancels) {
  Farm farm;
  Shown s(farm.list);
  s.form->dropOn(seqNode(*s.form, "paddock.soil.process"), group(*s.form, "2"));
  QTest::keyClick(s.form.get(), Qt::Key_Escape);
  EXPECT_EQ(s.form->result(), QDialog::Rejected);
  EXPECT_EQ(farm.soil->eventList[0].order, 10);
}

// "x1" is left uncommitted in the editor; accept() still checks it, shows one message, stays open
// and keeps order 5.
TEST(SeqDialog, OkWithARefusedOrderInTheEditorStaysOpen) {
  Farm farm;
  Shown s(farm.list);
  s.showComponents();
  TSeqCompTree* tree = s.form->componentTree();
  tree->setFocus();
  tree->setCurrentItem(compRow(*s.form, "paddock", "process"), 0);
  QTest::keyClick(tree, Qt::Key_F2);
  auto* editor = tree->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("x1");
  s.form->accept();
  EXPECT_TRUE(s.form->isVisible());
  EXPECT_EQ(s.log.shown.size(), 1u);
  EXPECT_EQ(farm.paddock->eventList[0].order, 5);
}

TEST(SeqDialog, HelpOpensTheSequencingPage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The temporary ofstream writes and closes the file at the end of this statement.
  std::ofstream(QDir(dir.path()).filePath("sequence.html").toStdString()) << "<html></html>";
  std::vector<QUrl> opened;
  setHelpFolder(dir.path());
  // The stub records each URL and reports success, so no viewer is started.
  setHelpOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  Farm farm;
  Shown s(farm.list);
  QTest::mouseClick(s.form->helpButton(), Qt::LeftButton);
  // Both hooks are reset before any ASSERT can return, because the opener captures `opened` by
  // reference and would dangle after the test.
  setHelpOpener({});
  setHelpFolder({});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].fileName().toStdString(), "sequence.html");
  // Opening help leaves the dialog open.
  EXPECT_TRUE(s.form->isVisible());
}

// ---- through the model registry
// ------------------------------------------------------------------

const std::string kApp = "SOFTWARE\\Halvo\\Verdane\\";
// A std::string: a bare literal would pick the EditEventOrdering overload taking a flag.
const std::string kPalette = "Crops";

// A subscribed event of the kind the dialog offers for ordering. In SetUp, "sow" differs only in
// the third field and "grazed" only in its kind, and the dialog lists neither.
TModelCompEvent sequenced(const std::string& name) {
  return TModelCompEvent{name, "subscribed", true, false, 0, ""};
}

// Runs act on the dialog once the registry has shown it; the dialog never outlives the call.
void whenShown(std::function<void(TSeqForm&)> act) {
  // A zero timer runs once the event loop spins, which happens inside the modal dialog started by
  // the registry call; act is captured by value, so it outlives this function.
  QTimer::singleShot(0, [act] {
    // The dialog runs modally, so it is the active modal widget. If another modal widget is shown
    // instead, it is closed so that the registry call can return.
    auto* dlg = qobject_cast<TSeqForm*>(QApplication::activeModalWidget());
    if (!dlg) {
      ADD_FAILURE() << "the sequencing dialog was not shown";
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
      return;
    }
    act(*dlg);
    // If act returned early, for example through a failed ASSERT inside it, rejecting ends the
    // dialog so the test does not block.
    if (dlg->isVisible()) dlg->reject();
  });
}

// One stored event in comparable form; the defaulted == and operator<< let gtest compare vectors
// of them and print mismatches as name/order/include.
struct StoredEvent {
  std::string name;
  int order;
  bool include;
  bool operator==(const StoredEvent&) const = default;
};
std::ostream& operator<<(std::ostream& os, const StoredEvent& e) {
  return os << e.name << "/" << e.order << "/" << e.include;
}

class SeqDialogRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary directory holds both the registry store and the program directory.
    ASSERT_TRUE(dir.isValid());
    store = QDir(dir.path()).filePath("registry.xml").toStdString();
    // The earlier value of the variable is saved so TearDown can restore it, and the variable is
    // then pointed at the temporary store so that each registry made in the test uses it.
    if (const char* old = std::getenv("VERDANE_REGISTRY_FILE")) savedEnv = old, hadEnv = true;
    ::setenv("VERDANE_REGISTRY_FILE", store.c_str(), 1);
    // sequence.ini in the program directory gives process include 1 and order 5, and gives prepare
    // order 3 with no include line; the install test shows prepare unchecked from it.
    std::ofstream(QDir(dir.path()).filePath("sequence.ini").toStdString())
        << "[paddock.process]\ninclude=1\norder=5\n\n[paddock.prepare]\norder=3\n";
    reg = std::make_unique<TModelRegistry>(kApp, &images);
    reg->setProgramDir(dir.path().toStdString());
    // Registry calls that edit orderings go through editor, and the tests expect it to show a
    // TSeqForm.
    reg->setSequenceEditor(&editor);
    comp.FCompClass = "Paddock";
    comp.FExecutable = "/lib/paddock.so";
    comp.FEvents = {
        sequenced("process"), sequenced("prepare"), sequenced("harvest"),
        TModelCompEvent{"sow", "subscribed", false, false, 0, ""},    // carries data
        TModelCompEvent{"grazed", "published", true, false, 0, ""}};  // not ours to order
  }
  void TearDown() override {
    // The registry is destroyed before the variable is changed back, so its teardown still sees
    // the temporary store.
    reg.reset();
    if (hadEnv)
      ::setenv("VERDANE_REGISTRY_FILE", savedEnv.c_str(), 1);
    else
      ::unsetenv("VERDANE_REGISTRY_FILE");
  }

  std::vector<StoredEvent> stored(const std::string& palette, const std::string& name) {
    // getModelEvents fills info.eventList; it stays empty when nothing is stored for the model.
    TModelRegistry fresh(kApp);  // reads the store anew
    TModelInfo info;
    fresh.getModelEvents(palette, name, info);
    std::vector<StoredEvent> events;
    for (const TModelEvent& e : info.eventList) events.push_back({e.name, e.order, e.include});
    return events;
  }
  std::string storeText() {
    std::ifstream f(store);
    // Reads the whole store file, so tests can compare it byte for byte before and after.
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  QTemporaryDir dir;
  std::string store, savedEnv;
  bool hadEnv = false;
  TModelImageMap images{{"system", "0"}};
  TQtSequenceEditor editor;
  // Members are destroyed in reverse order, so reg, which holds &editor and &images, goes before
  // both of them.
  std::unique_ptr<TModelRegistry> reg;
  TPlainModelComponent comp;
};

// The install dialog starts from sequence.ini. harvest has no entry there and sits in group 0,
// while sow and grazed get no rows. OK stores the edits, including harvest's new order 5.
TEST_F(SeqDialogRegistry, InstallShowsTheDefaultsOfSequenceIniAndOkStoresTheEdits) {
  reg->registerModel(comp, "Crops", 0x30000000);
  std::string title;
  std::vector<std::string> groups;
  whenShown([&](TSeqForm& f) {
    title = f.windowTitle().toStdString();
    groups = childTexts(seqRoot(f));
    f.dropOn(seqNode(f, "Paddock.harvest"), group(f, "5"));
    f.pages()->setCurrentIndex(TSeqForm::pgComponents);
    // A failed ASSERT here returns from the lambda, and whenShown then rejects the dialog.
    ASSERT_NE(compRow(f, "Paddock", "process"), nullptr);
    EXPECT_EQ(compRow(f, "Paddock", "process")->checkState(0), Qt::Checked);
    EXPECT_EQ(compRow(f, "Paddock", "prepare")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(compRow(f, "Paddock", "prepare")->text(1).toStdString(), "3");
    EXPECT_EQ(compRow(f, "Paddock", "sow"), nullptr);
    EXPECT_EQ(compRow(f, "Paddock", "grazed"), nullptr);
    compRow(f, "Paddock", "prepare")->setCheckState(0, Qt::Checked);
    QTest::mouseClick(f.okButton(), Qt::LeftButton);
  });
  EXPECT_TRUE(reg->EditEventOrdering(comp, kPalette));
  EXPECT_EQ(title, "Configure a component's events");
  // groups was read before the drop: harvest at 0, prepare at 3, process at 5.
  EXPECT_EQ(groups, (std::vector<std::string>{"0", "3", "5"}));
  EXPECT_EQ(stored("Crops", "Paddock"),
            (std::vector<StoredEvent>{
                {"process", 5, true}, {"prepare", 3, true}, {"harvest", 5, false}}));
  // The component's own event list is updated too; orders there are unsigned, hence 5u.
  EXPECT_EQ(comp.FEvents[2].order, 5u);
}

TEST_F(SeqDialogRegistry, InstallCancelledStoresNoEvents) {
  reg->registerModel(comp, "Crops", 0x30000000);
  const std::string before = storeText();
  whenShown([](TSeqForm& f) {
    f.dropOn(seqNode(f, "Paddock.harvest"), group(f, "5"));
    QTest::mouseClick(f.cancelButton(), Qt::LeftButton);
  });
  // Cancel makes EditEventOrdering return false, stores no events, leaves the store file's bytes
  // as they were, and leaves the component's harvest at order 0.
  EXPECT_FALSE(reg->EditEventOrdering(comp, kPalette));
  EXPECT_TRUE(stored("Crops", "Paddock").empty());
  EXPECT_EQ(storeText(), before);
  EXPECT_EQ(comp.FEvents[2].order, 0u);
}

// Registers Paddock and stores process (order 5, included) and prepare (order 3, excluded) as its
// defaults, so each test starts from a store that holds them.
class SeqDialogDefaults : public SeqDialogRegistry {
 protected:
  void SetUp() override {
    SeqDialogRegistry::SetUp();
    reg->registerModel(comp, "Crops", 0x30000000);
    TModelInfo info;
    reg->getModelInfo("Crops", "Paddock", info);
    info.addEvent(true, "process", 5, "");
    info.addEvent(false, "prepare", 3, "");
    reg->storeModelSettings(info);
  }
};

TEST_F(SeqDialogDefaults, OkWritesTheEditedDefaultsBack) {
  // When the defaults themselves are edited, the Default column is hidden.
  whenShown([](TSeqForm& f) {
    EXPECT_EQ(f.windowTitle().toStdString(), "Edit the default sequence settings");
    f.dropOn(seqNode(f, "Paddock.prepare"), group(f, "5"));
    f.pages()->setCurrentIndex(TSeqForm::pgComponents);
    EXPECT_TRUE(f.componentTree()->isColumnHidden(2));
    compRow(f, "Paddock", "process")->setCheckState(0, Qt::Unchecked);
    QTest::mouseClick(f.okButton(), Qt::LeftButton);
  });
  reg->EditDefaultEventOrdering();
  // The drop moves prepare to 5 and the check box excludes process; OK writes both to the store.
  EXPECT_EQ(stored("Crops", "Paddock"),
            (std::vector<StoredEvent>{{"process", 5, false}, {"prepare", 5, false}}));
}

TEST_F(SeqDialogDefaults, CancelLeavesTheStoreAndTheListingAsTheyWere) {
  const std::string before = storeText();
  whenShown([](TSeqForm& f) {
    f.dropOn(seqNode(f, "Paddock.prepare"), group(f, "5"));
    f.reject();
  });
  reg->EditDefaultEventOrdering();
  EXPECT_EQ(storeText(), before);
  EXPECT_EQ(stored("Crops", "Paddock"),
            (std::vector<StoredEvent>{{"process", 5, true}, {"prepare", 3, false}}));
  // The registry's own listing, which the dialog edited in place, is back as well.
  TModelInfo* listed = reg->findModel("paddock.so");
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->eventList[1].order, 3);
}

TEST_F(SeqDialogDefaults, SimulationShowsDefaultsAndOkSetsTheComponents) {
  // The tree shows the component's FName, so rows read "paddock" while the registered class is
  // "Paddock". process starts excluded at order 8, so applying the defaults shows a change.
  TPlainModelComponent paddock = comp;
  paddock.FName = "paddock";
  paddock.FEvents[0].bIncSequence = false;
  paddock.FEvents[0].order = 8;
  TPlainModelComponent clock;
  clock.FName = "Time Server";
  clock.FEvents = {sequenced("update_time")};
  // The clock gets no row on the Components page, and neither do its events.
  std::vector<TModelComponent*> sim{&clock, &paddock};
  whenShown([](TSeqForm& f) {
    EXPECT_EQ(f.windowTitle().toStdString(), "Configure the simulation events");
    f.pages()->setCurrentIndex(TSeqForm::pgComponents);
    EXPECT_EQ(allCompTexts(f),
              (std::vector<std::string>{"Sim", "paddock", "process", "prepare", "harvest"}));
    EXPECT_EQ(compRow(f, "paddock", "process")->text(2).toStdString(), "5");
    // harvest has no stored default, so its Default cell is empty.
    EXPECT_EQ(compRow(f, "paddock", "harvest")->text(2).toStdString(), "");
    QTest::mouseClick(f.applyDefaultsButton(), Qt::LeftButton);
    QTest::mouseClick(f.okButton(), Qt::LeftButton);
  });
  EXPECT_TRUE(reg->EditEventOrdering(sim));
  EXPECT_TRUE(paddock.FEvents[0].bIncSequence);
  // process takes its default 5 and becomes included.
  EXPECT_EQ(paddock.FEvents[0].order, 5u);
  // prepare was stored as excluded, but its default 3 is not 0, so applying it takes order 3 and
  // includes the event.
  EXPECT_EQ(paddock.FEvents[1].order, 3u);
  EXPECT_TRUE(paddock.FEvents[1].bIncSequence);   // a default other than 0 includes the event
  EXPECT_FALSE(paddock.FEvents[2].bIncSequence);  // no default: as it was
}

}  // namespace
}  // namespace vdn

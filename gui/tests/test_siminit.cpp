// The Initialise page: the init tree's columns, the array menu and resizing, hints, and the raw
// init text of a component without init values.
#include "gui/siminit.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/osinterface.h"
#include "core/widgets/vtcontainer.h"
#include "gui/compeditor.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPlainTextEdit>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <memory>

namespace vdn {
namespace {

// Members are built in declaration order: dir before session, and doc and session before page,
// which is given both. Reordering them would hand page objects that are not yet built. The
// constructor records every message, answers every confirmation with yes and counts modified
// signals.
struct PageFixture {
  std::string dir = makePrivateTempSubfolder("init");
  TNVSession session{"verdane.ini", dir + "work"};
  TCWSimulation doc;
  TSimInitPage page{doc, session};
  QStringList messages;
  int changes = 0;

  PageFixture() {
    page.setMessage([this](const QString& m) { messages << m; });
    page.setConfirm([](const QString&) { return true; });
    QObject::connect(&page, &TSimPage::modified, [this] { ++changes; });
  }
};

// A component with a 3 by 4 array "grid", a list "sizes" and a plain "rate".
std::unique_ptr<TDXLComponent> arrayComponent() {
  // grid is an array of arrays of doubles. Setting the outer count first and then each member,
  // numbered from 1, makes it 3 by 4. sizes carries the short and full descriptions that the hint
  // test reads.
  auto comp = std::make_unique<TDXLComponent>();
  comp->setCompClass("crop");
  comp->setName("crop");
  auto grid = std::make_unique<TCompProperty>(
      std::string("<property name=\"grid\" access=\"both\" init=\"T\"><type array=\"T\">"
                  "<element array=\"T\"><element kind=\"double\"/></element></type></property>"));
  grid->setElementCount(3);
  for (int i = 1; i <= 3; ++i) grid->getMember(i)->setElementCount(4);
  comp->addProperty(std::move(grid));
  auto sizes = std::make_unique<TCompProperty>(
      std::string("<property name=\"sizes\" access=\"both\" init=\"T\"><type array=\"T\">"
                  "<element kind=\"integer4\"/></type></property>"));
  sizes->setElementCount(2);
  sizes->sDescr = "Sizes of the paddocks";
  sizes->sFullDescr =
      "The sizes of the paddocks of the farm in hectares, one element for each paddock in the "
      "order of the paddock list";
  comp->addProperty(std::move(sizes));
  comp->addProperty(std::make_unique<TCompProperty>(std::string(
      "<property name=\"rate\" access=\"both\" init=\"T\"><type kind=\"double\"/></property>")));
  return comp;
}

// The last of the eight headers is empty.
TEST(SimInitPage, EightColumns) {
  PageFixture f;
  const QStringList expected = {"Variable", "Value", "Type", "Unit", "default", "min", "max", ""};
  QStringList headers;
  for (int i = 0; i < f.page.initModel().columnCount(); ++i)
    headers << f.page.initModel().headerData(i, Qt::Horizontal).toString();
  EXPECT_EQ(headers, expected);
}

// resizeArray writes the new counts into the component's init value and rebuilds the tree, so the
// grid node is looked up again afterwards instead of reusing the old pointer. The new rows are
// named "[1]" to "[5]".
TEST(SimInitPage, ResizingAThreeByFourArray) {
  PageFixture f;
  auto comp = arrayComponent();
  f.page.showComponent(comp.get());
  ASSERT_TRUE(f.page.showsInitTree());
  TVTNode* grid = f.page.findNode({"grid"});
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(f.page.arrayDimensions(grid), "3,4");
  ASSERT_TRUE(f.page.resizeArray(grid, "5,2"));
  TCompProperty* value = comp->getInitByName("grid");
  ASSERT_EQ(value->memberCount(), 5);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(value->getMember(i)->memberCount(), 2) << i;
  grid = f.page.findNode({"grid"});
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->childCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(grid->child(i)->childCount(), 2) << i;
  EXPECT_EQ(grid->child(4)->rec.varName, "[5]");
  EXPECT_GT(f.changes, 0);

  // The cases run in order on the same array, so each starts from the previous dimensions. "x,3"
  // keeps 5 at the first level, "2" changes only the first level, and 1000 × 1001 exceeds a
  // million and is refused.
  struct Case {
    const char* text;
    bool changed;
    const char* dims;
  } cases[] = {
      {"5,2", false, "5,2"},  // nothing to change
      {"x,3", true, "5,3"},   // not a number: that level keeps its count
      {"2", true, "2,3"},          {"", false, "2,3"},
      {"1000,1001", false, "2,3"},  // more than a million elements is refused
      {"4,2,7", true, "4,2"},       // past the nesting depth: ignored
  };
  for (const Case& c : cases) {
    grid = f.page.findNode({"grid"});
    EXPECT_EQ(f.page.resizeArray(grid, c.text), c.changed) << c.text;
    EXPECT_EQ(f.page.arrayDimensions(f.page.findNode({"grid"})), c.dims) << c.text;
  }
  // Exactly one message is produced over the whole sequence.
  EXPECT_EQ(f.messages.size(), 1);
}

TEST(SimInitPage, ArrayMenuAddDeleteAndTheResizeQuestion) {
  PageFixture f;
  auto comp = arrayComponent();
  f.page.showComponent(comp.get());
  TVTNode* sizes = f.page.findNode({"sizes"});
  ASSERT_NE(sizes, nullptr);
  // An array node enables the first two menu items, one of its elements only the third, and a
  // plain property none.
  EXPECT_EQ(f.page.arrayMenuItems(sizes), (TArrayMenuItems{true, true, false}));
  EXPECT_EQ(f.page.arrayMenuItems(sizes->child(0)), (TArrayMenuItems{false, false, true}));
  EXPECT_FALSE(f.page.arrayMenuItems(f.page.findNode({"rate"})).any());
  // Adding grows sizes from 2 to 3 elements and deleting "[1]" brings it back to 2, both in the
  // component itself.
  EXPECT_TRUE(f.page.addArrayElement(sizes));
  EXPECT_EQ(comp->getInitByName("sizes")->memberCount(), 3);
  EXPECT_TRUE(f.page.deleteArrayElement(f.page.findNode({"sizes", "[1]"})));
  EXPECT_EQ(comp->getInitByName("sizes")->memberCount(), 2);

  QString title, prompt, proposal;
  // The callback receives the title, the prompt and the proposed text, which holds the current
  // dimensions. Overwriting text with "7" is the answer, and returning true accepts it.
  f.page.setInputBox([&](const QString& t, const QString& p, QString& text) {
    title = t;
    prompt = p;
    proposal = text;
    text = "7";
    return true;
  });
  EXPECT_TRUE(f.page.askResizeArray(f.page.findNode({"sizes"})));
  EXPECT_EQ(title, "Enter the array size");
  EXPECT_EQ(prompt, "Element count");
  EXPECT_EQ(proposal, "2");
  EXPECT_EQ(comp->getInitByName("sizes")->memberCount(), 7);
  // A nested array gets the comma prompt and proposes "3,4" from its current shape.
  f.page.askResizeArray(f.page.findNode({"grid"}));
  EXPECT_EQ(prompt, "Separate dimensions by commas- 2,3,5");
  EXPECT_EQ(proposal, "3,4");
  // A cancelled question changes nothing.
  f.page.setInputBox([](const QString&, const QString&, QString&) { return false; });
  EXPECT_FALSE(f.page.askResizeArray(f.page.findNode({"sizes"})));
  EXPECT_EQ(comp->getInitByName("sizes")->memberCount(), 7);
}

TEST(SimInitPage, SubscribedEventsHaveNoArrayMenu) {
  PageFixture f;
  // Subscribed-event inits are made visible for this test. Even so, neither the array nor its
  // element offers array items.
  f.session.setShowSubEventInits(true);
  auto comp = arrayComponent();
  auto events = std::make_unique<TCompProperty>(std::string(
      "<property name=\"subscribed_events\" access=\"both\" init=\"T\"><type array=\"T\">"
      "<element kind=\"string\"/></type></property>"));
  events->setElementCount(1);
  comp->addProperty(std::move(events));
  f.page.showComponent(comp.get());
  TVTNode* node = f.page.findNode({"subscribed_events"});
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(f.page.arrayMenuItems(node).any());
  EXPECT_FALSE(f.page.arrayMenuItems(node->child(0)).any());
}

// Column 0 gives the short description and column 2 nothing. Column 1 breaks the full description
// at spaces into lines of at most 45 characters, so joining the lines with spaces gives the
// original text back.
TEST(SimInitPage, HintsAreWrappedDescriptions) {
  PageFixture f;
  auto comp = arrayComponent();
  f.page.showComponent(comp.get());
  TVTNode* sizes = f.page.findNode({"sizes"});
  EXPECT_EQ(f.page.hintText(sizes, 0), "Sizes of the paddocks");
  const QString full = f.page.hintText(sizes, 1);
  EXPECT_EQ(full.split('\n').join(' '),
            QString::fromStdString(comp->getInitByName("sizes")->sFullDescr));
  for (const QString& line : full.split('\n')) EXPECT_LE(line.size(), 45) << line.toStdString();
  EXPECT_GT(full.count('\n'), 1);
  EXPECT_EQ(f.page.hintText(sizes, 2), "");
}

// A component with no init properties shows its raw init text in the memo instead of the tree.
// storeToDocument writes the memo back only after an edit, so a change made to the component in
// the meantime survives.
TEST(SimInitPage, RawInitTextOfAComponentWithoutInitValues) {
  PageFixture f;
  TDXLComponent bare;
  bare.setCompClass("legacy");
  bare.setInitText("<ll>0.1 0.2</ll>");
  f.page.showComponent(&bare);
  EXPECT_TRUE(f.page.showsInitText());
  EXPECT_FALSE(f.page.showsInitTree());
  EXPECT_EQ(f.page.initMemo()->toPlainText(), "<ll>0.1 0.2</ll>");
  // Unchanged text is not written back.
  bare.setInitText("<ll>changed elsewhere</ll>");
  f.page.storeToDocument();
  EXPECT_EQ(bare.InitText(), "<ll>changed elsewhere</ll>");
  f.page.showComponent(&bare);
  f.page.initMemo()->setPlainText("<ll>0.3</ll>");
  f.page.storeToDocument();
  EXPECT_EQ(bare.InitText(), "<ll>0.3</ll>");
  // Leaving the component stores the edit too.
  f.page.initMemo()->setPlainText("<ll>0.4</ll>");
  auto other = arrayComponent();
  f.page.showComponent(other.get());
  EXPECT_EQ(bare.InitText(), "<ll>0.4</ll>");
  EXPECT_TRUE(f.page.showsInitTree());
  // Nothing shown: both views empty.
  f.page.showComponent(nullptr);
  EXPECT_FALSE(f.page.showsInitTree());
  EXPECT_FALSE(f.page.showsInitText());
  EXPECT_EQ(f.page.initModel().rowCount(), 0);
}

// Opening a component's own editor: a library without an editing dialog gives the "Not
// available" box, an editor library that does not load gives an error box with its message.
TEST(ComponentEditor, NotAvailableAndTheEditorsError) {
  namespace fs = std::filesystem;
  // Messages are sent to a sink that drops them during this test and is reset to nullptr at the
  // end. Each box is recorded with its title, text and error flag, and the checks rely on their
  // order.
  setMessageSink([](TMessageKind, const std::string&) {});
  struct Box {
    QString title, text;
    bool error;
  };
  std::vector<Box> boxes;
  const TEditorBox record = [&](const QString& title, const QString& text, bool error) {
    boxes.push_back({title, text, error});
  };
  QWidget window;
  // The clock has no editor exports at all.
  {
    TDXLComponent clock(std::string(VDN_BIN_DIR) + "/Horolan.so", "");
    EXPECT_FALSE(openComponentEditor(clock, nullptr, &window, record));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Not available");
    EXPECT_EQ(boxes[0].text, "No editing dialog is available for this component.");
    EXPECT_FALSE(boxes[0].error);
  }
  // The paddock library copied where no editor library lies beside it.
  const std::string dir = makePrivateTempSubfolder("noeditor");
  // paddock.so is copied alone into a fresh folder, so no editor library lies beside it. That
  // gives the "Not available" box, not an error. The assertion accepts either a loaded library or
  // a known class.
  fs::copy_file(std::string(VDN_BIN_DIR) + "/paddock.so", dir + "paddock.so");
  {
    TDXLComponent paddock(dir + "paddock.so", "");
    ASSERT_TRUE(paddock.isLoaded() || !paddock.CompClass().empty());
    EXPECT_FALSE(openComponentEditor(paddock, nullptr, &window, record));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].title, "Not available");
    EXPECT_FALSE(boxes[1].error);
  }
  // An editor library that is there but is no library.
  const std::string copy2 = makePrivateTempSubfolder("badeditor");
  fs::copy_file(std::string(VDN_BIN_DIR) + "/paddock.so", copy2 + "paddock.so");
  // A text file bearing the editor library's name fails to load, and the error text must name that
  // file.
  std::ofstream(copy2 + "paddock_editor.so") << "not a library";
  {
    TDXLComponent paddock(copy2 + "paddock.so", "");
    EXPECT_FALSE(openComponentEditor(paddock, nullptr, &window, record));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].title, "Error");
    EXPECT_TRUE(boxes[2].error);
    EXPECT_TRUE(boxes[2].text.contains("paddock_editor.so")) << boxes[2].text.toStdString();
  }
  setMessageSink(nullptr);
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::remove_all(copy2, ec);
}

}  // namespace
}  // namespace vdn

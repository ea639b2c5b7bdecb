// The Ostra upgrader on hand-made documents and a temporary registry store, with the libraries'
// answers given by hand.
#include "gui/ostraupgrader.h"

#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/xmlparser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vdn;

namespace {

// The whole file is returned as bytes. A file that cannot be opened reads as an empty string.
std::string readFile(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll().toStdString();
}

// Each instance has its own temporary folder holding a registry store of Ostra models. The hooks
// it gives the upgrader record every offer, description and progress step, and answer them as the
// fields below direct.
struct Fixture {
  QString folder = QString::fromStdString(makePrivateTempSubfolder("dlgupg"));
  std::string store = QDir(folder).filePath("store.reg").toStdString();
  // One entry per chooser call: the list of paths offered.
  std::vector<std::vector<std::string>> offered;
  std::vector<std::string> described;  // library + " " + context
  // The picks index into the offers in call order. An offer past the end of the list takes index
  // 0.
  std::vector<int> picks;              // the choice at each offer; the first when none is given
  // When set, the chooser answers as if the user cancelled.
  bool cancel = false;
  // When set, describing any library throws OstraUpgradeError.
  bool failLoad = false;
  // Each percentage the upgrader reports, in order; -1 marks the progress window closing.
  std::vector<int> progress;

  Fixture() {
    // Seven models are registered, all on the Ostra palette and all at version 8.0. This registry
    // object lives only in the constructor, and the upgrader later opens the store by its path.
    TModelRegistry reg("SOFTWARE\\Halvo\\Verdane\\", nullptr, store);
    auto add = [&](const char* name, const char* path, const char* context) {
      TModelInfo m;
      m.Palette = "Ostra";
      m.Name = name;
      m.Path = path;
      m.Context = context;
      m.Version = "8.0";
      reg.registerModel(m);
    };
    // The two soil-water builds sit in different folders and their file names differ in case.
    add("soil one", "/new1/ostra/SoilWat.so", "");
    add("soil two", "/new2/ostra/soilwat.so", "");
    // Two entries share /new1/ostra/crop.so and differ only in context file. The test expects the
    // one whose context matches the document's wheat.
    add("crop barley", "/new1/ostra/crop.so", "/new1/ostra/barley.xml");
    add("crop wheat", "/new1/ostra/crop.so", "/new1/ostra/wheat.xml");
    add("crop two", "/new2/ostra/crop.so", "/new2/ostra/wheat.xml");
    // The document's components are taken to use /old/ostra, so this entry must never be offered.
    add("crop old", "/old/ostra/crop.so", "/old/ostra/wheat.xml");  // the folder in use
    add("crop other case", "/old/Ostra/crop.so",
        "/old/Ostra/wheat.xml");  // folders compare exactly
  }

  // QFile::copy does not overwrite an existing file, so the target is removed first. This lets a
  // test restore the original document mid-way.
  QString copy(const char* fixture) {
    QString target = QDir(folder).filePath(fixture);
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(QStringLiteral(VDN_TEST_DATA "/") + fixture, target));
    return target;
  }

  std::unique_ptr<TOstraUpgrader> upgrader() {
    auto u = std::make_unique<TOstraUpgrader>(store);
    // The chooser records the offer and refuses it when cancel is set. Otherwise it takes picks[n]
    // for the nth offer, clamped to the last choice. With picks {1, 0}, a first offer of two paths
    // yields index 1 and a second offer yields index 0; a pick of 5 against three choices yields
    // index 2.
    u->setChooser(
        [this](const std::string&, const std::vector<std::string>& choices, std::string& chosen) {
          offered.push_back(choices);
          if (cancel) return false;
          std::size_t n = offered.size() - 1;
          int pick = n < picks.size() ? picks[n] : 0;
          chosen = choices[static_cast<std::size_t>(
              std::min<int>(pick, static_cast<int>(choices.size()) - 1))];
          return true;
        });
    u->setProgress([this](const std::string&, int pct) { progress.push_back(pct); });
    // Each library description is synthesised here from the path and context, with no library
    // loaded.
    u->setDescribeLibrary([this](const std::string& lib, const std::string& context) {
      described.push_back(lib + " " + context);
      if (failLoad) throw OstraUpgradeError("Cannot load " + lib);
      TUpgradeLibrary l;
      l.executable = lib;
      l.version = "8.0";
      l.author = "Tester";
      // Either spelling marks a soil-water library. Its init data carries newonly=3, which the
      // document does not have, to show that new defaults are added.
      if (lib.find("soilwat") != std::string::npos || lib.find("SoilWat") != std::string::npos) {
        l.compClass = "Tarnel72";
        l.initData =
            "<initdata><insoil>0</insoil><ks>1</ks><dlayer>1</dlayer><newonly>3</newonly></"
            "initdata>";
      } else {
        // The crop class comes from the context file: any "wheat" in it gives wheat72, anything
        // else gives barley72. crop_type repeats the class.
        l.compClass = context.find("wheat") != std::string::npos ? "wheat72" : "barley72";
        l.initData = "<initdata><ll>0</ll><kl>0</kl><xf>0</xf><crop_type>" + l.compClass +
                     "</crop_type></initdata>";
      }
      return l;
    });
    return u;
  }
};

// The first element below node, in document order, that match accepts.
template <class Match>
XMLNode findBelow(XMLNode node, const Match& match) {
  // The search is depth-first pre-order over elements only. A node is tested before its
  // descendants, and an earlier sibling's whole subtree before later siblings. An empty node,
  // which tests false, means no match.
  for (XMLNode c : node.children()) {
    if (c.type() != XML_NODE_ELEMENT) continue;
    if (match(c)) return c;
    if (XMLNode found = findBelow(c, match)) return found;
  }
  return {};
}

// The names are compared exactly, with case counting.
bool named(XMLNode n, const char* name) { return std::string_view(n.name()) == name; }

// The component of that name anywhere below a scenarios element, or else anywhere below a
// system element of the simulation itself.
XMLNode component(XMLDocument& doc, const char* name, bool scenario = false) {
  // The name attribute must match first. The node's ancestors are then walked up to the root.
  return findBelow(doc.node(), [&](XMLNode n) {
    if (!named(n, "component") || std::string_view(n.attribute("name").value()) != name)
      return false;
    for (XMLNode a = n.parent(); a; a = a.parent()) {
      // In scenario mode any ancestor named scenarios qualifies. Otherwise an ancestor must be a
      // system whose parent is the document element named cwsimulation. The and-chain is the whole
      // else branch of the conditional.
      if (scenario ? named(a, "scenarios")
                   : named(a, "system") && a.parent() == doc.document_element() &&
                         named(a.parent(), "cwsimulation"))
        return true;
    }
    return false;
  });
}

// The module of a binaries list whose class is cls.
XMLNode module(XMLDocument& doc, const char* cls) {
  // Only a module directly under a binaries element counts, and only when one of its class
  // children's text equals cls exactly.
  return findBelow(doc.node(), [&](XMLNode n) {
    if (!named(n, "module") || !named(n.parent(), "binaries")) return false;
    for (XMLNode k : n.children("class"))
      if (std::string_view(k.child_value()) == cls) return true;
    return false;
  });
}

}  // namespace

TEST(OstraUpgrader, BackupNames) {
  Fixture f;
  // _backup goes before the extension, whichever slash style the path uses.
  EXPECT_EQ(TOstraUpgrader::CalcBackupFilename("/sims/farm.vds"), "/sims/farm_backup.vds");
  EXPECT_EQ(TOstraUpgrader::CalcBackupFilename("c:\\sims\\farm.vds"), "c:\\sims\\farm_backup.vds");
  QString doc = f.copy("dlg_plain.vds");
  std::string first = TOstraUpgrader::CalcBackupFilename(doc.toStdString());
  EXPECT_EQ(first, QDir(f.folder).filePath("dlg_plain_backup.vds").toStdString());
  // Creating an empty file with the first backup name forces the next name to _backup2.
  QFile(QString::fromStdString(first)).open(QIODevice::WriteOnly);
  EXPECT_EQ(TOstraUpgrader::CalcBackupFilename(doc.toStdString()),
            QDir(f.folder).filePath("dlg_plain_backup2.vds").toStdString());
}

TEST(OstraUpgrader, RebuildsEveryComponentOfTheOldLibraries) {
  Fixture f;
  QString file = f.copy("dlg_farm.vds");
  const std::string before = readFile(file);
  // The picks are used in offer order: soil water is offered first, then the crop.
  f.picks = {1, 0};  // the second build of the soil-water library, the first of the crop
  auto u = f.upgrader();
  ASSERT_TRUE(u->UpgradeComps(file.toStdString()));
  // The progress runs 0, 30, 60, 90, 100, then -1 when the window closes.
  EXPECT_EQ(f.progress, (std::vector<int>{0, 30, 60, 90, 100, -1}));

  // The chooser listed the other builds in the registry's (name) order, each once, never the
  // folder in use; a folder differing only in case is another folder.
  ASSERT_EQ(f.offered.size(), 2u);
  // Both soil-water builds are offered; the folder in use never is.
  EXPECT_EQ(f.offered[0],
            (std::vector<std::string>{"/new1/ostra/SoilWat.so", "/new2/ostra/soilwat.so"}));
  // In name order the registry gives: crop barley (/new1), crop old (the folder in use, skipped),
  // crop other case (/old/Ostra, a different folder because of case), crop two (/new2), and crop
  // wheat (/new1 again, not repeated).
  EXPECT_EQ(f.offered[1], (std::vector<std::string>{"/new1/ostra/crop.so", "/old/Ostra/crop.so",
                                                    "/new2/ostra/crop.so"}));

  // The backup holds the document exactly as it was before the upgrade.
  EXPECT_EQ(readFile(QDir(f.folder).filePath("dlg_farm_backup.vds")), before);
  std::string after = readFile(file);
  // An rfind at position 0 returns 0 only when the text starts with the XML declaration.
  EXPECT_EQ(after.rfind("<?xml version=\"1.0\"?>\n", 0), 0u);
  XMLDocument doc;
  ASSERT_TRUE(doc.load_string(after.c_str()));

  XMLNode soil = component(doc, "soilwat");
  EXPECT_STREQ(soil.child("executable").attribute("name").value(), "/new2/ostra/soilwat.so");
  EXPECT_STREQ(soil.child("executable").attribute("version").value(), "8.0");
  XMLNode init = soil.child("initdata");
  // Values the document already had are kept over the library's defaults. newonly comes from the
  // library.
  EXPECT_STREQ(init.child("insoil").text().get(), "2.5");
  EXPECT_STREQ(init.child("ks").text().get(), "40");
  EXPECT_STREQ(init.child("dlayer").text().get(), "100 200 300");
  EXPECT_STREQ(init.child("newonly").text().get(), "3");
  EXPECT_FALSE(init.child("oldonly"));  // not in the new library: dropped

  // The crop took the entry with "wheat.xml", not the one with "barley.xml".
  EXPECT_NE(std::find(f.described.begin(), f.described.end(),
                      "/new1/ostra/crop.so /new1/ostra/wheat.xml"),
            f.described.end());
  // Only the registry entry whose context matches the document's crop is described.
  EXPECT_EQ(std::find(f.described.begin(), f.described.end(),
                      "/new1/ostra/crop.so /new1/ostra/barley.xml"),
            f.described.end());
  // The component in the simulation's own system takes the class the library reports.
  XMLNode wheat = component(doc, "wheat");
  EXPECT_STREQ(wheat.attribute("class").value(), "wheat72");
  EXPECT_STREQ(wheat.child("initdata").child("ll").text().get(), "0.1 0.2");
  EXPECT_STREQ(wheat.child("initdata").child("uptake_source").text().get(), "calc");  // added
  EXPECT_STREQ(wheat.child("initdata").child("crop_type").text().get(), "wheat72");
  // The scenario copy of wheat is upgraded as well, and it keeps its own values rather than the
  // system's.
  XMLNode scen = component(doc, "wheat", true);
  EXPECT_STREQ(scen.child("executable").attribute("name").value(), "/new1/ostra/crop.so");
  EXPECT_STREQ(scen.child("initdata").child("ll").text().get(), "0.3");
  EXPECT_STREQ(scen.child("initdata").child("uptake_source").text().get(), "external");

  // The binaries list follows (class compared ignoring case).
  XMLNode soilModule = module(doc, "Tarnel72");
  EXPECT_STREQ(soilModule.child("file").text().get(), "/new2/ostra/soilwat.so");
  EXPECT_STREQ(soilModule.child("version").text().get(), "8.0");
  EXPECT_STREQ(soilModule.child("author").text().get(), "Tester");
  // The binaries entry is found by its class, so it must exist before its children are read.
  XMLNode cropModule = module(doc, "wheat72");
  ASSERT_TRUE(cropModule);
  EXPECT_STREQ(cropModule.child("file").text().get(), "/new1/ostra/crop.so");
  EXPECT_STREQ(cropModule.child("contextfile").text().get(), "/new1/ostra/wheat.xml");

  // A second upgrade keeps the first backup and makes another.
  f.copy("dlg_farm.vds");
  // The first backup already exists, so the second run writes _backup2. The document was restored
  // by copy, so both backups hold the original.
  auto again = f.upgrader();
  ASSERT_TRUE(again->UpgradeComps(file.toStdString()));
  EXPECT_EQ(readFile(QDir(f.folder).filePath("dlg_farm_backup.vds")), before);
  EXPECT_EQ(readFile(QDir(f.folder).filePath("dlg_farm_backup2.vds")), before);
}

// With nothing to upgrade, the call returns false after still writing the backup, and it closes
// the progress window.
TEST(OstraUpgrader, NothingToUpgradeLeavesOnlyTheBackup) {
  Fixture f;
  QString file = f.copy("dlg_plain.vds");
  const std::string before = readFile(file);
  auto u = f.upgrader();
  EXPECT_FALSE(u->UpgradeComps(file.toStdString()));
  EXPECT_TRUE(f.offered.empty());
  EXPECT_EQ(readFile(file), before);
  EXPECT_EQ(readFile(QDir(f.folder).filePath("dlg_plain_backup.vds")), before);
  EXPECT_EQ(f.progress.back(), -1);
}

// Both offers are still made, yet the file keeps its original bytes.
TEST(OstraUpgrader, CancelledChooserChangesNothing) {
  Fixture f;
  QString file = f.copy("dlg_farm.vds");
  const std::string before = readFile(file);
  f.cancel = true;
  auto u = f.upgrader();
  EXPECT_FALSE(u->UpgradeComps(file.toStdString()));
  EXPECT_EQ(f.offered.size(), 2u);  // soil water, then the one crop class the document has
  EXPECT_EQ(readFile(file), before);
}

// Malformed XML and a library that fails to load both throw. The backup is written first and the
// document keeps its bytes.
TEST(OstraUpgrader, FailuresLeaveTheDocumentAsItWas) {
  struct Case {
    const char* text;  // nullptr: the farm fixture with a library that does not load
  } cases[] = {{"<cwsimulation><system name=\"x\">"}, {nullptr}};
  for (const Case& c : cases) {
    Fixture f;
    QString file = f.copy("dlg_farm.vds");
    // The malformed text replaces the copied fixture before the "before" snapshot is taken.
    if (c.text) {
      QFile out(file);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(c.text);
    }
    f.failLoad = c.text == nullptr;
    const std::string before = readFile(file);
    auto u = f.upgrader();
    EXPECT_THROW(u->UpgradeComps(file.toStdString()), std::exception);
    EXPECT_EQ(readFile(file), before);
    EXPECT_TRUE(QFileInfo::exists(QDir(f.folder).filePath("dlg_farm_backup.vds")));
    EXPECT_EQ(f.progress.back(), -1);  // the progress window was closed
  }
}

// A missing document is an OstraUpgradeError, and so is describing a missing library through
// describeWithProxy.
TEST(OstraUpgrader, MissingFileIsAnError) {
  Fixture f;
  auto u = f.upgrader();
  EXPECT_THROW(u->UpgradeComps(QDir(f.folder).filePath("none.vds").toStdString()),
               OstraUpgradeError);
  // Through the component proxy, a library that is not there is an error too.
  EXPECT_THROW(
      TOstraUpgrader::describeWithProxy(QDir(f.folder).filePath("none.so").toStdString(), ""),
      OstraUpgradeError);
}

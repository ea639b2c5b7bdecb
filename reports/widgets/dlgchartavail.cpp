// The Simulation Results window's available tree: the simulations listed, their runs and
// outputs databases, and the variables each database holds under their component paths.
#include "reports/widgets/dlgchart.h"

#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/initvalue.h"
#include "core/vtcontainerrules.h"
#include "core/widgets/dateedit.h"
#include "core/widgets/typeicons.h"
#include "core/widgets/vtcontainer.h"
#include "reports/chartdlgrules.h"
#include "reports/outputsdb.h"
#include "reports/provdb.h"
#include "reports/resultstree.h"

#include <QApplication>
#include <QCheckBox>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

namespace vdn {

namespace {

// Structured types get tri-state checkboxes in addVariable; a null variable counts as not
// structured.
bool isStructured(const TOutVar* v) { return v && isStructuredType(v->TypeCode()); }

// Maps a variable's type code to an icon; any code not listed falls back to the simulation icon.
int iconOfType(int code) {
  switch (code) {
    case 1:
    case 2:
    case 3:
      return tiINT;
    case 5:
    case 6:
      return tiREAL;
    case 7:
    case 9:
    case 10:
    case 11:
      return tiSTRING;
    case 8:
      return tiLOGICAL;
    case 99:
      return tiARRAY;
    case 999:
      return tiRECORD;
    default:
      return kResultsSimIcon;
  }
}

// The output component's kind setting is handed to outputDBExists along with the database name.
std::string kindText(const TDXLComponent& comp) { return outputSetting(comp, "kind"); }

}  // namespace

int TDlgChart::BuildOutputList() {
  // The Restore object's destructor puts the cursor back on every return and if an exception
  // passes through.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  // The chosen list is cleared before the available tree its entries point at, and both before the
  // variables and databases they reference are freed.
  FChosenModel->clear();
  FAvailModel->clear();
  // FNodeOfVar points at the nodes just removed, so it is emptied with them.
  FNodeOfVar.clear();
  FOutVarsList.clear();
  dbOutInfoList.clear();
  FDataRange.clear();
  FMostDatabases = 0;
  // A database of many runs that cannot be read is said once, and not opened for each run.
  TDatabaseNotices notices;
  FSimFiles.clear();
  // addSimulation fills FSimFiles in visiting order, and FListed takes visitSimulations' return
  // value.
  FListed = FSources.visitSimulations([this](const TResultSimulation& s) { addSimulation(s); });
  // Two documents of one name are told apart by where they lie.
  std::vector<TListedSimulation> listed;
  for (const auto& [node, file] : FSimFiles) listed.push_back({node->rec.varName, file});
  const std::vector<std::string> texts = simulationNodeTexts(listed);
  // texts is read by the same index as FSimFiles, renaming each simulation node in the order it
  // was listed.
  for (std::size_t i = 0; i < FSimFiles.size(); ++i) FSimFiles[i].first->rec.varName = texts[i];
  FSimFiles.clear();
  cbxAllVarsOneChart->setVisible(oneChartOffered(FListed, FMostDatabases));
  // The box is enabled exactly when it would be visible once the window shows; isVisibleTo answers
  // that before the window itself appears.
  cbxAllVarsOneChart->setEnabled(cbxAllVarsOneChart->isVisibleTo(this));
  // Saved ticks are applied to the new tree, which can also add chosen entries.
  reselect();
  return FListed;
}

void TDlgChart::addSimulation(const TResultSimulation& sim) {
  // A simulation with no document or no output component gets no node and no file pairing.
  if (!sim.document) return;
  const TDXLSimulation& doc = *sim.document;
  TArrDXLComp all;
  doc.getAllComps(all);
  std::vector<TDXLComponent*> outputs;
  for (TDXLComponent* c : all)
    if (isOutputComp(c)) outputs.push_back(c);
  if (outputs.empty()) return;
  TVTNode* simNode = availableTreeCtr->addTreeNode(nullptr, doc.Name(), kResultsSimIcon);
  if (sim.window) simNode->rec.pData = sim.window;
  FSimFiles.emplace_back(simNode, sim.file);
  int databases = 0;
  // With no runs, each output is listed once as run 1 directly under the simulation; otherwise
  // each run gets a node holding every output. E.g. 3 runs and 2 outputs count 6 databases, and
  // FMostDatabases keeps the largest count over all simulations.
  if (sim.runs.empty()) {
    for (TDXLComponent* out : outputs)
      addDatabase(*out, 1, "", simNode, doc, sim.databasePath), ++databases;
  } else {
    for (const TResultRun& run : sim.runs) {
      TVTNode* runNode =
          availableTreeCtr->addTreeNode(simNode, runNodeText(run.valueNames), kResultsSimIcon);
      if (sim.window) runNode->rec.pData = sim.window;
      for (TDXLComponent* out : outputs)
        addDatabase(*out, run.runID, run.descr, runNode, doc, sim.databasePath), ++databases;
    }
  }
  FMostDatabases = std::max(FMostDatabases, databases);
}

std::vector<TOutVar*> TDlgChart::readVariables(TDBOutInfo& info, int runID) {
  TDBOutInfo* db = &info;
  std::vector<TOutVar*> vars;
  // A database that cannot be read is listed without variables, saying why.
  try {
    TDBProvider provider(db->DBName(), db->Kind(), db->Hostname(), db->Username(),
                         FSources.databasePassword(db->Hostname(), db->DBName(), db->Password()));
    provider.setRunID(runID);
    provider.readRunInfo();
    // The range is taken only when the database is usable and one of its times is non-zero. Start
    // and end only widen: databases spanning 1980 to 1999 and then 1975 to 1990 leave 1975 to
    // 1999, and the date editors follow.
    if (provider.DBIsOk() && (provider.DataStartTime() != 0 || provider.DataEndTime() != 0)) {
      const TPackedDate first = dateTimeToPacked(provider.DataStartTime());
      const TPackedDate last = dateTimeToPacked(provider.DataEndTime());
      FDataRange[db] = {first, last};
      if (first < FOutputStart) {
        FOutputStart = first;
        edtFromDMY->setCurrDate(first);
      }
      if (last > FOutputEnd) {
        FOutputEnd = last;
        edtToDMY->setCurrDate(last);
      }
    }
    // Its variables could be chosen but never read.
    if (provider.unreadable()) return vars;
    // A parent of zero or less and an ID of zero both become -1, which addDatabase and addVariable
    // read as none. FOutVarsList owns each variable, and the returned pointers are borrowed from
    // it.
    for (const TOutVarRec& r : provider.attributes()) {
      auto v = std::make_unique<TOutVar>(db, r.units, r.typeCode, r.decplaces,
                                         r.attrParent <= 0 ? -1 : r.attrParent, r.attrIndex,
                                         r.attrID == 0 ? -1 : r.attrID, r.attrName);
      vars.push_back(v.get());
      FOutVarsList.push_back(std::move(v));
    }
    provider.CloseQuery();
  } catch (const std::exception& e) {
    // On any error the message is shown as a warning and the database is listed without variables.
    showMessage(e.what(), TMessageKind::Warning);
    vars.clear();
  }
  return vars;
}

void TDlgChart::addDatabase(TDXLComponent& comp, int runID, const std::string& runDescr,
                            TVTNode* below, const TDXLSimulation& doc,
                            const std::function<std::string(const std::string&)>& databasePath) {
  // dbOutInfoList owns the database info until the next listing, while the nodes keep only its
  // pointer.
  auto made = std::make_unique<TDBOutInfo>(comp);
  TDBOutInfo* db = made.get();
  // A bare name is read where the run wrote it, not in the program's current folder.
  if (databasePath && !isRemoteHost(db->Hostname())) db->setDBName(databasePath(db->DBName()));
  db->setRunID(runID);
  db->setRunDescr(runDescr);
  dbOutInfoList.push_back(std::move(made));

  std::vector<TOutVar*> vars;
  // Remote databases are always read, but a local one only when its database exists for that kind.
  // A missing one is listed empty without being opened.
  const bool read =
      isRemoteHost(db->Hostname()) || FSources.outputDBExists(db->DBName(), kindText(comp));
  if (read) vars = readVariables(*db, runID);

  TVTNode* dbNode = availableTreeCtr->addDBOutInfoToVT(below, db);
  // Database nodes carry no checkbox, so they can be neither ticked nor dragged.
  dbNode->checkType = TCheckType::None;
  const TInitValue* outs = db->Outputs();
  // An output component that names no outputs leaves its database node empty.
  if (!outs || outs->memberCount() < 1) return;

  std::unordered_map<int, std::vector<TOutVar*>> children;
  // Variables with a parent are grouped by parent ID; only the rest are placed under component
  // paths here, and addVariable nests the others.
  for (TOutVar* v : vars)
    if (v->Parent() != -1) children[v->Parent()].push_back(v);
  // Path nodes by their parent and name: one look-up each, however many variables.
  std::map<std::pair<TVTNode*, std::string>, TVTNode*> paths;
  for (TOutVar* v : vars) {
    if (v->Parent() != -1) continue;
    TVTNode* at = dbNode;
    std::string path;
    // Each part extends the dotted path, e.g. parts A and B look up components A and then A.B for
    // their icons. A node already made for the same parent and part is reused.
    for (const std::string& part : componentPathParts(v->CompName())) {
      path += (path.empty() ? "" : ".") + part;
      auto key = std::make_pair(at, part);
      auto it = paths.find(key);
      if (it != paths.end()) {
        at = it->second;
        continue;
      }
      int icon = kResultsSimIcon;
      if (TDXLComponent* c = doc.getCompByName(path))
        if (const std::optional<int> i = paletteIcon(ModelNames, c->Key()))
          icon = *i + COMPONENT_ICON_OFFSET;
      TVTNode* n = availableTreeCtr->addTreeNode(at, part, icon);
      n->rec.pOwnerDbNode = dbNode;
      paths.emplace(key, n);
      at = n;
    }
    addVariable(at, dbNode, v, v->VarName(), children, 0);
  }
}

void TDlgChart::addVariable(TVTNode* parent, TVTNode* dbNode, TOutVar* v, const std::string& name,
                            const std::unordered_map<int, std::vector<TOutVar*>>& children,
                            int depth) {
  // A damaged attribute table may name a loop of parents: it ends here.
  if (depth > 64) return;
  TVTNode* n = nullptr;
  // A variable node of the same name already under this parent is reused, taking the last match
  // when there are several.
  for (auto& c : parent->children)
    if (c->rec.varName == name && availableTreeCtr->OutVariable(c.get())) n = c.get();
  if (!n) n = availableTreeCtr->addTreeNode(parent, name, iconOfType(v->TypeCode()));
  setVariableRec(n->rec, v, dbNode);
  n->checkType = isStructured(v) ? TCheckType::TriState : TCheckType::CheckBox;
  FNodeOfVar[v] = n;
  // A variable with no ID cannot be anyone's parent, so it gets no children.
  if (v->ID() == -1) return;
  auto it = children.find(v->ID());
  if (it == children.end()) return;
  n->hasChildrenFlag = true;
  for (TOutVar* w : it->second)
    if (w != v) addVariable(n, dbNode, w, w->ShortName(), children, depth + 1);
}

}  // namespace vdn

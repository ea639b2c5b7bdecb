// The document's factors: factor values, the treatments they make, the analysis built from them
// and the run list of a document.
#include "gui/cwsim.h"
#include "gui/cwsimparts.h"

#include "core/compdescr.h"
#include "core/compparser.h"
#include "core/ddmlvalue.h"
#include "core/dynlib.h"
#include "core/initvalue.h"
#include "core/osinterface.h"
#include "core/stddate.h"
#include "core/stdstrng.h"
#include "core/xmlparser.h"
#include "gui/comptests.h"
#include "gui/cwsimpsr.h"
#include "standins/manager/managerapi.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

namespace vdn {

using cwsimparts::withSlash;

// -- factors
// ----------------------------------------------------------------------------------------

TVDComponent* TCWSimulation::newFactorValue(const TDXLComponent* bluePrintComp,
                                            const std::string& replaces,
                                            TDXLComponent* parentComp) {
  // Makes a factor value owned by FFactorValues and hands back a raw pointer to it. The pointer
  // stays valid until delFactorValue erases that entry, because moving the unique_ptr into the
  // vector does not move the object. With a null blueprint the value keeps its default contents
  // but still gets its replaces and parent.
  auto v = std::make_unique<TVDComponent>();
  if (bluePrintComp) v->copyFrom(*bluePrintComp);
  v->replaces = replaces;
  v->setParent(parentComp);
  TVDComponent* raw = v.get();
  FFactorValues.push_back(std::move(v));
  return raw;
}

TVDComponent* TCWSimulation::addFactorValue(const TDXLComponent* bluePrintComp,
                                            const std::string& replaces, TDXLComponent* parentComp,
                                            bool recurse) {
  // Only the top value carries replaces. Each child below it is copied from the blueprint's child
  // components with an empty replaces and is parented to the value just made, so a whole subtree
  // is copied depth first.
  TVDComponent* v = newFactorValue(bluePrintComp, replaces, parentComp);
  if (recurse && bluePrintComp) {
    std::vector<TDXLComponent*> children;
    getChildComponents(bluePrintComp, children);
    for (TDXLComponent* c : children) addFactorValue(c, "", v, true);
  }
  return v;
}

TVDComponent* TCWSimulation::cloneFactorValue(const TDXLComponent* bluePrintComp,
                                              const std::string& replaces,
                                              TDXLComponent* parentComp, bool recurse) {
  // Unlike addFactorValue, the children come from getChildFactors, that is from other factor
  // values whose parent is the blueprint. Cloning one value therefore copies its value subtree
  // rather than the base components under it.
  TVDComponent* v = newFactorValue(bluePrintComp, replaces, parentComp);
  if (recurse && bluePrintComp) {
    std::vector<TVDComponent*> children;
    getChildFactors(bluePrintComp, children);
    for (TVDComponent* c : children) cloneFactorValue(c, "", v, true);
  }
  return v;
}

TVDComponent* TCWSimulation::addSimpleFactorComponent(const std::string& compSDML,
                                                      TVDComponent* parent) {
  // The element is built in a scratch simulation that lives only for this call; newFactorValue
  // copies it before scratch is destroyed, so the plain proxy is never kept.
  TCompParser p(compSDML);
  // The element as a plain proxy, built the way the simulation builds one without a library.
  TDXLSimulation scratch;
  TDXLComponent* plain = scratch.createSimpleSDMLComponent(p, nullptr);
  if (!plain) return nullptr;
  TVDComponent* raw = newFactorValue(plain, p.Replaces(), parent);
  raw->setSystem(false);
  // Child codes are gathered before any recursion, so this parser's walk finishes before nested
  // parsers are made. A value ends with setSystem true only when it has at least one child;
  // without children it stays false from the line above.
  std::vector<std::string> children;
  for (XMLNode n = p.firstChildCompNode(p.rootNode()); n; n = p.nextSiblingCompNode(n))
    children.push_back(TXMLParser::getNodeCode(n));
  for (const std::string& c : children) {
    raw->setSystem(true);
    addSimpleFactorComponent(c, raw);
  }
  return raw;
}

TVDComponent* TCWSimulation::addFactorComponent(const std::string& compSDML, TVDComponent* parent) {
  TCompParser p(compSDML);
  // An empty result or "none" means no library could be chosen for the executable;
  // resolveExecutable returns "none" in that case and may already have shown a warning.
  const std::string library = resolveExecutable(p.Executable(), p.Version());
  if (library.empty() || library == "none") {
    // Kept as the document wrote it, like a component without its library; its children are
    // read as usual.
    TDXLSimulation scratch;
    TDXLComponent* plain = scratch.createSimpleSDMLComponent(p, nullptr);
    if (!plain) return nullptr;
    TVDComponent* kept = newFactorValue(plain, p.Replaces(), parent);
    kept->setSystem(false);
    // The document's executable is recorded twice: once as what the document wrote and once as the
    // missing library, which missingComponents later collects.
    kept->setDocumentExecutable(p.Executable());
    kept->setMissingLibrary(p.Executable());
    std::vector<std::string> children;
    for (XMLNode n = p.firstChildCompNode(p.rootNode()); n; n = p.nextSiblingCompNode(n))
      children.push_back(TXMLParser::getNodeCode(n));
    for (const std::string& c : children) {
      kept->setSystem(true);
      addFactorComponent(c, kept);
    }
    return kept;
  }
  const std::string context = getContextFile(p.CompClass(), library);
  std::unique_ptr<TVDComponent> v;
  // A library already described in this document is not loaded again.
  auto described = [&](const TDXLComponent& other) {
    return sameTextIgnoringCase(other.Executable(), library) &&
           sameTextIgnoringCase(other.ContextFile(), context) &&
           !other.getComponentDescription().empty();
  };
  const TDXLComponent* twin = nullptr;
  // Base components are searched before factor values. Within each list the first match wins, and
  // the second loop only takes a twin while none has been found.
  for (const auto& c : compList) {
    if (described(*c)) {
      twin = c.get();
      break;
    }
  }
  for (const auto& c : FFactorValues) {
    if (!twin && described(*c)) twin = c.get();
  }
  if (twin) {
    v = std::make_unique<TVDComponent>(parent, context);
    v->buildFromDescription(twin->getComponentDescription(), library);
  } else {
    v = std::make_unique<TVDComponent>(library, parent, context, "");
  }
  // When neither the twin nor the loaded library gave a description, the identity fields fall back
  // to what the parser read, with the resolved library path as executable.
  if (v->getComponentDescription().empty()) {
    v->setCompClass(p.CompClass());
    v->setIsOstra(p.IsOstra());
    v->setVersion(p.Version());
    v->setExecutable(library);
    v->setWrapper(p.Wrapper());
  }
  v->FreeDllLibrary();
  v->replaces = p.Replaces();
  v->setParent(parent);
  v->setActive(p.isActive());
  TVDComponent* raw = v.get();
  // raw stays usable after the move, because the list now owns the same object.
  FFactorValues.push_back(std::move(v));
  raw->initComponent(&p);
  // The value's own sequencing, as the file gives it in its subscribed events.
  if (TCompProperty* sub = raw->getPropertyByName("subscribed_events"))
    raw->initSubscribedEvents(*sub);
  std::vector<std::string> children;
  for (XMLNode n = p.firstChildCompNode(p.rootNode()); n; n = p.nextSiblingCompNode(n))
    children.push_back(TXMLParser::getNodeCode(n));
  // Each child is parsed on its own and may resolve to a different library; the parent is marked
  // system as soon as it has a child.
  for (const std::string& c : children) {
    raw->setSystem(true);
    addFactorComponent(c, raw);
  }
  return raw;
}

// Children are deleted first, deepest first and last child first, so no value is left pointing at
// a parent that is gone. The search runs from the back and removes one entry only; erasing
// destroys the value, so comp must not be used afterwards.
void TCWSimulation::delFactorValue(TVDComponent* comp) {
  std::vector<TVDComponent*> children;
  getChildFactors(comp, children);
  for (auto it = children.rbegin(); it != children.rend(); ++it) delFactorValue(*it);
  for (auto it = FFactorValues.end(); it != FFactorValues.begin();) {
    --it;
    if (it->get() == comp) {
      FFactorValues.erase(it);
      break;
    }
  }
}

bool TCWSimulation::moveFactorComp(TVDComponent* srcComp, TVDComponent* destComp) {
  auto find = [this](TVDComponent* c) {
    return std::find_if(FFactorValues.begin(), FFactorValues.end(),
                        [c](const auto& p) { return p.get() == c; });
  };
  auto src = find(srcComp), dest = find(destComp);
  if (src == FFactorValues.end() || dest == FFactorValues.end() || src == dest) return false;
  // The moved value takes dest's old index after src is erased. In [a,b,c,d], moving b onto d
  // gives [a,c,d,b], after d; moving d onto b gives [a,d,b,c], before b.
  const std::ptrdiff_t from = src - FFactorValues.begin(), to = dest - FFactorValues.begin();
  std::unique_ptr<TVDComponent> moving = std::move(*src);
  FFactorValues.erase(FFactorValues.begin() + from);
  FFactorValues.insert(FFactorValues.begin() + to, std::move(moving));
  return true;
}

void TCWSimulation::updateFactorSubst(const std::string& prevSubst, const std::string& newSubst) {
  // Compares replaces exactly, case included, over every value in the list, children too; children
  // made by addFactorValue have an empty replaces and match only an empty prevSubst.
  for (const auto& v : FFactorValues) {
    if (v->replaces == prevSubst) v->replaces = newSubst;
  }
}

std::string TCWSimulation::renamedReference(const std::string& reference, const std::string& oldFQN,
                                            const std::string& newFQN) {
  // Renames only a whole leading name: the prefix is compared ignoring case and must be followed
  // by the end or a dot. With oldFQN "a.b" and newFQN "x", "A.B.y" becomes "x.y", while "a.bc" is
  // left as it is. An empty oldFQN changes nothing.
  if (oldFQN.empty() || reference.size() < oldFQN.size()) return reference;
  if (!sameTextIgnoringCase(std::string_view(reference).substr(0, oldFQN.size()), oldFQN))
    return reference;
  if (reference.size() > oldFQN.size() && reference[oldFQN.size()] != '.') return reference;
  return newFQN + reference.substr(oldFQN.size());
}

int TCWSimulation::renameOutputReferences(const std::string& oldFQN, const std::string& newFQN) {
  int changed = 0;
  for (const auto& c : compList) {
    // Only output components that have properties are looked at, and only their "outputs" array.
    if (!isOutputComponent(c.get()) || c->getPropertyCount() == 0) continue;
    TCompProperty* outputs = c->getInitByName("outputs");
    if (!outputs || !outputs->isArray()) continue;
    // Array members are numbered from 1. Each changed field counts once, so an element whose
    // varname and alias both change adds 2 to the result.
    for (int i = 1; i <= outputs->memberCount(); ++i) {
      TTypedValue* element = outputs->getMember(i);
      if (!element) continue;
      for (const char* field : {"varname", "alias"}) {
        TTypedValue* f = element->getFieldByName(field);
        if (!f) continue;
        const std::string before = f->asStr();
        const std::string after = renamedReference(before, oldFQN, newFQN);
        if (after == before) continue;
        f->setValue(after);
        ++changed;
      }
    }
  }
  return changed;
}

bool TCWSimulation::placeCompBefore(TDXLComponent* comp, TDXLComponent* before) {
  const auto find = [this](const TDXLComponent* c) {
    return std::find_if(compList.begin(), compList.end(),
                        [c](const auto& p) { return p.get() == c; });
  };
  auto from = find(comp);
  // Returns false when comp is not in compList, is placed before itself, or before is given but
  // not in the list; a null before moves comp to the end.
  if (from == compList.end() || comp == before) return false;
  if (before && find(before) == compList.end()) return false;
  std::unique_ptr<TDXLComponent> moving = std::move(*from);
  compList.erase(from);
  // before is searched again after the erase, because the erase may invalidate the iterator found
  // earlier; comp then lands just in front of it.
  compList.insert(before ? find(before) : compList.end(), std::move(moving));
  return true;
}

TVDComponent* TCWSimulation::getFactorValue(int index) const {
  if (index < 0 || index >= getFactorValueCount()) return nullptr;
  return FFactorValues[static_cast<std::size_t>(index)].get();
}

int TCWSimulation::getFactorValueCount(const TDXLComponent* bluePrintComp) const {
  if (!bluePrintComp) return 0;
  // Only top-level values (no parent) whose replaces equals the component's FQN exactly are
  // counted; a null component counts 0.
  const std::string fqn = getFQNofComp(bluePrintComp);
  return static_cast<int>(
      std::count_if(FFactorValues.begin(), FFactorValues.end(),
                    [&](const auto& v) { return v->parent() == nullptr && v->replaces == fqn; }));
}

std::vector<TVDComponent*>& TCWSimulation::getFactorList(
    const TDXLComponent* baseComp, std::vector<TVDComponent*>& factorList) const {
  // Appends to factorList without clearing it, unlike getChildFactors, so a caller can gather the
  // values of several components in one list; the same top-level test as getFactorValueCount
  // applies.
  if (!baseComp) return factorList;
  const std::string fqn = getFQNofComp(baseComp);
  for (const auto& v : FFactorValues) {
    if (v->parent() == nullptr && v->replaces == fqn) factorList.push_back(v.get());
  }
  return factorList;
}

std::vector<TVDComponent*>& TCWSimulation::getChildFactors(
    const TDXLComponent* comp, std::vector<TVDComponent*>& childList) const {
  // Clears childList first, then takes every value whose parent is comp; a null comp yields the
  // top-level values.
  childList.clear();
  for (const auto& v : FFactorValues) {
    if (v->parent() == comp) childList.push_back(v.get());
  }
  return childList;
}

TDXLComponent* TCWSimulation::getBaseComp(const TVDComponent* comp) const {
  if (!comp) return nullptr;
  for (const auto& c : compList) {
    // Returns the first base component whose FQN equals the value's replaces, compared exactly;
    // null when none matches.
    if (getFQNofComp(c.get()) == comp->replaces) return c.get();
  }
  return nullptr;
}

std::vector<const TDXLComponent*> TCWSimulation::factorComponents() const {
  std::vector<const TDXLComponent*> out;
  std::vector<TDXLComponent*> order;
  // Follows the order getAllChildComponents gives from the root, which sets the factor order
  // buildAnalysis uses, whereas getFactorCount and CountTreatments walk compList.
  getAllChildComponents(nullptr, order);
  for (const TDXLComponent* c : order) {
    if (getFactorValueCount(c) > 0) out.push_back(c);
  }
  return out;
}

int TCWSimulation::getFactorCount() const {
  int n = 0;
  for (const auto& c : compList) {
    if (getFactorValueCount(c.get()) > 0) ++n;
  }
  return n;
}

bool TCWSimulation::hasMultiDimensions() const { return getFactorCount() > 0; }

long long TCWSimulation::CountTreatments() const {
  // Product of the value counts of every component that has values: with 3 and 2 values this gives
  // 6 treatments, and with no factors it gives 1.
  long long n = 1;
  for (const auto& c : compList) {
    const int k = getFactorValueCount(c.get());
    if (k > 0) n *= k;
  }
  return n;
}

void TCWSimulation::copyFactorComponents(const TDXLComponent* parent, const TCWSimulation& b,
                                         TDXLComponent* newParent) {
  std::vector<TVDComponent*> values;
  // Copies b's values whose parent is parent, then each one's children under the new copy, so b's
  // tree shape is rebuilt here with this document's pointers. A null parent starts from b's
  // top-level values; the copies keep their replaces.
  b.getChildFactors(parent, values);
  for (TVDComponent* v : values) {
    TVDComponent* copy = newFactorValue(v, v->replaces, newParent);
    copyFactorComponents(v, b, copy);
  }
}

void TCWSimulation::copyFactorComp(TDXLSimulation& baseSim, TDXLComponent* dstComp,
                                   const TVDComponent* compFactor) const {
  std::vector<TVDComponent*> values;
  getChildFactors(compFactor, values);
  std::vector<TDXLComponent*> current;
  // When the value has child values, dstComp's current children are deleted last first and
  // replaced by new components named after each child value, each filled by this same call.
  if (!values.empty()) {
    baseSim.getChildComponents(dstComp, current);
    for (auto it = current.rbegin(); it != current.rend(); ++it) baseSim.delComp(*it);
    for (TVDComponent* cv : values) {
      auto fresh = std::make_unique<TDXLComponent>();
      fresh->setParent(dstComp);
      fresh->setName(cv->Name());
      TDXLComponent* raw = fresh.get();
      baseSim.addComp(std::move(fresh));
      copyFactorComp(baseSim, raw, cv);
    }
  } else if (compFactor->parent() == nullptr) {
    // A value without children of its own runs with the base component's children, whatever
    // an earlier treatment left in the working copy.
    if (const TDXLComponent* base = getBaseComp(compFactor)) {
      baseSim.getChildComponents(dstComp, current);
      for (auto it = current.rbegin(); it != current.rend(); ++it) baseSim.delComp(*it);
      baseSim.copyComponents(base, *this, dstComp);
    }
  }
  // Name and parent are saved and put back around copyFrom, so the working component keeps its
  // place and its FQN, which walkTreatments looks it up by on later treatments, while taking
  // everything else from the value.
  const std::string name = dstComp->Name();
  TDXLComponent* parent = dstComp->parent();
  dstComp->copyFrom(*compFactor);
  dstComp->setName(name);
  dstComp->setParent(parent);
}

void TCWSimulation::walkTreatments(TCWSimulation& work, const std::vector<std::string>& factors,
                                   int k, TNameArray& names, int numLiveSims) {
  // The target is looked up in the working copy while the values come from this document, so the
  // changes copyFactorComp makes to work never alter the value lists.
  TDXLComponent* target = work.getCompByName(factors[static_cast<std::size_t>(k)]);
  if (!target)
    throw TCWSimError("The factor " + factors[static_cast<std::size_t>(k)] +
                      " is not in the simulation");
  std::vector<TVDComponent*> values;
  getFactorList(getCompByName(factors[static_cast<std::size_t>(k)]), values);
  const int last = static_cast<int>(factors.size()) - 1;
  // Walks treatments depth first like an odometer: with factors A (a1,a2) and B (b1,b2,b3) the
  // runs are a1 b1, a1 b2, a1 b3, a2 b1 and so on, six in all. Each level overwrites its own slot
  // in names and its target in work, so deeper levels see the values chosen above.
  for (TVDComponent* v : values) {
    copyFactorComp(work, target, v);
    names[static_cast<std::size_t>(k)] = v->Name();
    if (k < last) {
      walkTreatments(work, factors, k + 1, names, numLiveSims);
    } else {
      ++FTreatmentsBuilt;
      // FTreatmentCount is computed here if still 0, so the division below has a divisor; after
      // the 3rd of 6 treatments the progress is 3 * 100 / 6 = 50.
      if (FTreatmentCount == 0) FTreatmentCount = CountTreatments();
      setProgress(static_cast<int>(FTreatmentsBuilt * 100 / FTreatmentCount));
      pendingEvents();
      // k is the last index here, so the run gets k + 1 names.
      addSimToProcessList(work, k, names, numLiveSims);
    }
  }
}

void TCWSimulation::buildAnalysis(int numLiveSims) {
  // Runs from any earlier build are dropped first. Treatments are applied to a copy of this
  // document, so the document itself is left unchanged.
  FProcessList->clear();
  auto work = std::make_unique<TCWSimulation>();
  work->setProgramDir(programDir());
  work->copyFrom(*this);
  FTreatmentsBuilt = 0;
  FCreationProgress = 0;
  FTreatmentCount = CountTreatments();
  // FCreationProgress ends at 100 whether the build completes or throws; the exception is rethrown
  // unchanged.
  try {
    std::vector<std::string> factors;
    for (const TDXLComponent* c : factorComponents()) factors.push_back(getFQNofComp(c));
    if (factors.empty())
      throw TCWSimError("The simulation " + Name() + " has no factors to build an analysis from");
    if (static_cast<int>(factors.size()) > MAX_FACTORS)
      throw TCWSimError("The simulation " + Name() + " has " + std::to_string(factors.size()) +
                        " factors; an analysis takes at most " + std::to_string(MAX_FACTORS));
    TNameArray names;
    walkTreatments(*work, factors, 0, names, numLiveSims);
  } catch (...) {
    FCreationProgress = 100;
    throw;
  }
  FCreationProgress = 100;
}

// -- runs -----------------------------------------------------------------------------------------

std::string TCWSimulation::runFileForm(const std::string& descr) {
  // Keeps ASCII letters, digits, '.', '_' and '-' and turns any other byte into '_'; a multi-byte
  // UTF-8 character is skipped through its continuation bytes (10xxxxxx) and counts as one '_'.
  // For "a1, b2" the result is "a1__b2".
  std::string out;
  for (std::size_t i = 0; i < descr.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(descr[i]);
    // A character of several bytes becomes one "_".
    if (c >= 0x80) {
      while (i + 1 < descr.size() && (static_cast<unsigned char>(descr[i + 1]) & 0xC0) == 0x80) ++i;
      out += '_';
      continue;
    }
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
    out += keep ? static_cast<char>(c) : '_';
  }
  // A leading dot is replaced so the name does not start with '.', and the result is cut to 100
  // bytes; an empty descr gives an empty form.
  if (!out.empty() && out[0] == '.') out[0] = '_';
  if (out.size() > 100) out.resize(100);
  return out;
}

namespace {

// A new file of that name, made by this call only (mode 0600); false when the name is taken.
bool createExclusive(const std::string& path) {
  // O_EXCL makes the existence check and the creation one step, so two callers never both get true
  // for the same path. Any failure other than an existing file throws. The file is left empty and
  // the descriptor is closed at once.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw std::runtime_error("Unable to create the run script " + path + ": " +
                             std::strerror(errno));
  }
  ::close(fd);
  return true;
}

}  // namespace

TProcessInst* TCWSimulation::addSimToProcessList(TDXLSimulation& baseSim, int dimCount,
                                                 const TNameArray& dimNames, int numLiveSims) {
  // dimCount is the index of the last name, so a run takes dimCount + 1 names and dimCount must
  // lie in 0 .. MAX_FACTORS - 1.
  if (dimCount < 0 || dimCount >= MAX_FACTORS)
    throw TCWSimError("A run takes 1 to 20 factor value names");
  TProcessInst* run = FProcessList->addProc();
  run->FactorValueNames.fill("");
  // Run ids count from 1, as the list size after this run is added.
  run->Runid = FProcessList->count();
  std::string descr;
  for (int i = 0; i <= dimCount; ++i) {
    run->FactorValueNames[static_cast<std::size_t>(i)] = dimNames[static_cast<std::size_t>(i)];
    descr += dimNames[static_cast<std::size_t>(i)];
    if (i < dimCount) descr += ", ";
  }
  TArrDXLComp all;
  baseSim.getAllComps(all);
  // Every component of class output, compared ignoring case, gets the run id and a description
  // such as "Sim:a1, b2", each only when it has that property.
  for (TDXLComponent* c : all) {
    if (asciiLowerCase(c->CompClass()) != "output") continue;
    if (c->getPropertyByName("runid")) c->setInitByName("runid", run->Runid);
    if (c->getPropertyByName("rundescr"))
      c->setInitByName("rundescr", baseSim.Name() + ":" + descr);
  }
  try {
    // With more treatments than numLiveSims, each run is written out as a script file; otherwise
    // it keeps its own in-memory copy of the working simulation.
    if (FTreatmentCount > numLiveSims) {
      const std::string folder = FRunFolder.empty() ? privateTempFolder() : withSlash(FRunFolder);
      const std::string form = runFileForm(descr);
      std::string path = folder + form + ".sdml";
      int tries = 0;
      // A taken name gets a random suffix in 0 .. 999998, as in form123.sdml; after 1000 taken
      // names the run fails.
      while (!createExclusive(path)) {
        // Seeded only when a name is taken: most runs never need it.
        static std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> pick(0, 999998);
        if (++tries > 1000) throw std::runtime_error("Unable to create a run script in " + folder);
        path = folder + form + std::to_string(pick(random)) + ".sdml";
      }
      run->ScriptFilename = path;
      run->setScript(baseSim.writeToSDML(false, true, true));
      run->setStart(baseSim.Start());
      run->setFinish(baseSim.Finish());
    } else {
      run->Simulation = std::make_unique<TDXLSimulation>();
      run->Simulation->setProgramDir(baseSim.programDir());
      run->CopyFromSimulation(baseSim);
    }
  } catch (...) {
    // The run that could not be made does not stay (its script file goes with it); earlier runs do.
    FProcessList->removeProc(FProcessList->count() - 1);
    throw;
  }
  // Status -1 is set only on a run that was fully made.
  run->Status = -1;
  return run;
}

}  // namespace vdn

// Registrations and name resolution: the entities components register, and which drivers,
// setters and published events connect to which properties and subscriptions.
#include "standins/engine/engine.h"

#include "core/stdstrng.h"
#include "core/xmlparser.h"
#include "standins/engine/engineimpl.h"

#include <algorithm>
#include <array>

namespace vdn {

using namespace engineimpl;

namespace {

// Glob match with "*" (any run) and "?" (one character); both texts lower-cased already.
bool glob(std::string_view p, std::string_view s) {
  std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Whether a published event's type is the "timestep" record whose start the engine reports as
// the run's date: startDay (integer4), startSec (integer4), startSecPart (double) first.
bool isTimestepType(std::string_view type) {
  if (type.find("timestep") == std::string_view::npos) return false;
  TXMLParser doc(type);
  XMLNode t = doc.rootNode();
  if (!t || std::string_view(t.name()) != "type" ||
      std::string_view(t.attribute("name").value()) != "timestep")
    return false;
  static const std::array<std::pair<const char*, const char*>, 3> fields = {
      {{"startDay", "integer4"}, {"startSec", "integer4"}, {"startSecPart", "double"}}};
  XMLNode f = t.child("field");
  for (const auto& [name, kind] : fields) {
    if (!f || std::string_view(f.attribute("name").value()) != name ||
        std::string_view(f.attribute("kind").value()) != kind)
      return false;
    f = f.next_sibling("field");
  }
  return true;
}

// Whether a published event is the framework's error event: a record of "fatal" (boolean) and
// "message" (string), in that order.
bool isErrorEventType(std::string_view name, std::string_view type) {
  if (!sameTextIgnoringCase(name, "error") || type.find("fatal") == std::string_view::npos)
    return false;
  TXMLParser doc(type);
  XMLNode t = doc.rootNode();
  if (!t || std::string_view(t.name()) != "type") return false;
  XMLNode f = t.child("field");
  if (!f || std::string_view(f.attribute("name").value()) != "fatal" ||
      std::string_view(f.attribute("kind").value()) != "boolean")
    return false;
  f = f.next_sibling("field");
  return f && std::string_view(f.attribute("name").value()) == "message" &&
         std::string_view(f.attribute("kind").value()) == "string";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registrations and name resolution

TSimEngine::Entity* TSimEngine::addEntity(Comp* owner, Class cls, int32_t kind, uint32_t regID,
                                          uint32_t otherID, std::string_view name,
                                          std::string_view type) {
  ++owner->changes;
  ++FRouteChanges;
  auto& list = owner->entities[cls];
  if (regID >= list.size()) list.resize(regID + 1);
  if (list[regID]) removeEntity(list[regID].get());
  auto e = std::make_unique<Entity>();
  e->owner = owner;
  e->cls = cls;
  e->kind = kind;
  e->regID = regID;
  e->otherID = otherID;
  e->name = std::string(name);
  e->type = std::string(type);
  e->serial = ++FLastSerial;
  const std::size_t dot = name.rfind('.');
  // Property names are the owner's own; the other kinds may name their counterpart's owner.
  if (cls != cProperty && dot != std::string_view::npos) {
    e->qualifier = asciiLowerCase(name.substr(0, dot));
    e->key = asciiLowerCase(name.substr(dot + 1));
  } else {
    e->key = asciiLowerCase(name);
  }
  e->clock = cls == cPublished && isTimestepType(type);
  e->error = cls == cPublished && isErrorEventType(name, type);
  Entity* raw = e.get();
  list[regID] = std::move(e);
  connectNew(raw);
  FByName[raw->key].push_back(raw);
  return raw;
}

void TSimEngine::removeEntity(Entity* e) {
  ++e->owner->changes;
  ++FRouteChanges;
  for (Entity* other : e->links) {
    auto& l = other->links;
    l.erase(std::remove(l.begin(), l.end(), e), l.end());
  }
  e->links.clear();
  auto it = FByName.find(e->key);
  if (it != FByName.end()) {
    auto& l = it->second;
    l.erase(std::remove(l.begin(), l.end(), e), l.end());
  }
  e->dead = true;
  // Kept until the step ends: a delivery in progress may still hold it.
  auto& slot = e->owner->entities[e->cls][e->regID];
  FGraveyard.push_back(std::move(slot));
}

bool TSimEngine::qualifierMatches(const std::string& q, const Comp& requestor,
                                  const Comp& owner) const {
  if (q.empty()) return true;
  if (owner.fqnLower == q) return true;
  // Relative to the requestor itself and to each system holding it.
  for (const Comp* s = &requestor; s && s->id != ROOT_ID; s = comp(s->parentID)) {
    const std::string& base = s->fqnLower;
    if (owner.fqnLower.size() == base.size() + 1 + q.size() &&
        owner.fqnLower.compare(0, base.size(), base) == 0 && owner.fqnLower[base.size()] == '.' &&
        owner.fqnLower.compare(base.size() + 1, q.size(), q) == 0)
      return true;
  }
  return false;
}

bool TSimEngine::patternMatches(const std::string& pattern, const Comp& requestor,
                                const Entity& e) const {
  const std::size_t dot = pattern.rfind('.');
  if (dot == std::string::npos) return glob(pattern, e.key);
  if (!glob(std::string_view(pattern).substr(dot + 1), e.key)) return false;
  const std::string_view ownerPattern = std::string_view(pattern).substr(0, dot);
  const std::string& fqn = e.owner->fqnLower;
  if (glob(ownerPattern, fqn)) return true;
  for (const Comp* s = &requestor; s && s->id != ROOT_ID; s = comp(s->parentID)) {
    const std::string& base = s->fqnLower;
    if (fqn.size() > base.size() + 1 && fqn.compare(0, base.size(), base) == 0 &&
        fqn[base.size()] == '.' &&
        glob(ownerPattern, std::string_view(fqn).substr(base.size() + 1)))
      return true;
  }
  return false;
}

void TSimEngine::connectNew(Entity* e) {
  auto it = FByName.find(e->key);
  if (it == FByName.end()) return;
  // Whether requestor r (driver, setter or published event) takes provider p.
  auto takes = [this](const Entity& r, const Entity& p) {
    if (r.owner == p.owner) return false;
    switch (r.cls) {
      case cDriver:
        if (p.cls != cProperty || !(p.kind == 2 || p.kind == 4)) return false;
        break;
      case cSetter:
        if (p.cls != cProperty || !(p.kind == 3 || p.kind == 4)) return false;
        break;
      case cPublished:
        if (p.cls != cSubscribed) return false;
        if (!qualifierMatches(p.qualifier, *p.owner, *r.owner)) return false;
        break;
      default:
        return false;
    }
    if (r.otherID != 0 && p.owner->id != r.otherID) return false;
    return qualifierMatches(r.qualifier, *r.owner, *p.owner);
  };
  auto link = [this](Entity* r, Entity* p) {
    auto before = [](const Entity* a, const Entity* b) {
      return a->owner->id != b->owner->id ? a->owner->id < b->owner->id : a->regID < b->regID;
    };
    r->links.insert(std::upper_bound(r->links.begin(), r->links.end(), p, before), p);
    p->links.push_back(r);
    if (FTrace.connections() && tracing())
      traceLine("connect " + r->owner->fqn + "." + r->name + " [" + std::to_string(r->regID) +
                "] -> " + p->owner->fqn + "." + p->name + " [" + std::to_string(p->regID) + "]");
  };
  // An unqualified requestor takes only the providers of the smallest subtree around it that
  // has any (its own, then its parent system's, up to the root), so each paddock sees its own
  // children; providers found twice in that subtree stay ambiguous.
  auto scoped = [](const Entity& r) { return r.qualifier.empty() && r.otherID == 0; };
  auto linkScoped = [&](Entity* r, Entity* p) {
    if (!scoped(*r) || r->links.empty()) {
      link(r, p);
      return;
    }
    const int level = scopeLevel(*r->owner, *p->owner);
    const int current = scopeLevel(*r->owner, *r->links.front()->owner);
    if (level > current) return;
    if (level < current) {
      for (Entity* old : r->links)
        old->links.erase(std::remove(old->links.begin(), old->links.end(), r), old->links.end());
      r->links.clear();
    }
    link(r, p);
  };
  for (Entity* other : it->second) {
    if (other->dead) continue;
    if (takes(*e, *other))
      linkScoped(e, other);
    else if (takes(*other, *e))
      linkScoped(other, e);
  }
}

int TSimEngine::scopeLevel(const Comp& requestor, const Comp& owner) const {
  int level = 0;
  for (const Comp* s = &requestor; s && s->id != ROOT_ID; s = comp(s->parentID), ++level) {
    const std::string& base = s->fqnLower;
    const std::string& fqn = owner.fqnLower;
    if (fqn == base || (fqn.size() > base.size() && fqn.compare(0, base.size(), base) == 0 &&
                        fqn[base.size()] == '.'))
      return level;
  }
  return level;
}

}  // namespace vdn

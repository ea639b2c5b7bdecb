/*
 * Builds parameter definitions from tag strings such as "k-v-1:25" and keeps a tree of parameter
 * sets whose values live behind virtual get and set hooks that subclasses override.
 * defineParameters expands each definition string once into a shared prototype, copies it into the
 * set, and appends the copy's leaves to FScalars in index order. Typed getters and setters split a
 * tag, find its scalar, check or set its defined flag, and call the hooks. A subclass constructor
 * must call initialise, which runs defineEntries and then copyParams; copyParams ends in
 * deriveParams. The file also handles child navigation, locales, translations, formatting of
 * reals, and finding the locale and language.
 */
#include "farmsystem/params/woldparam.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <typeinfo>

#include "core/stdstrng.h"
#include "core/os/registry/registry.h"

namespace vdn {

namespace {

// Joins parts 0 through upTo with "-", stopping early at the end of parts; {"k","v","3"} with upTo
// 1 gives "k-v".
std::string joinParts(const TStringArray& parts, std::size_t upTo) {
  std::string r;
  for (std::size_t i = 0; i <= upTo && i < parts.size(); ++i) {
    if (i > 0) r += '-';
    r += parts[i];
  }
  return r;
}

// from_chars does not accept a leading '+', so it is removed first. The whole text must be
// consumed, so "12x" fails, and out-of-range values also fail.
bool readInt(std::string_view s, int& v) {
  if (s.empty()) return false;
  if (s.front() == '+') s.remove_prefix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A decimal real with "." and an optional exponent, read completely and within Single range.
bool readReal(std::string_view s, float& v) {
  if (s.empty()) return false;
  if (s.front() == '+') s.remove_prefix(1);
  // This first-character check makes words such as "inf" or "nan", which from_chars would accept,
  // return false; "-inf" passes it but is stopped by the finite test below.
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '-' ||
                     s.front() == '.'))
    return false;
  double d = 0.0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  if (r.ec != std::errc()) return false;
  if (r.ptr != s.data() + s.size()) return false;
  // Values outside float range, for example "1e39", are rejected rather than turned into infinity.
  if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) return false;
  v = static_cast<float>(d);
  return true;
}

// Range "a:b" of integers; false when the part is not one.
bool readRange(const std::string& part, int& a, int& b) {
  // "1:25" gives a=1 and b=25; "leaf", "1:" and "1:x" give false.
  const auto colon = part.find(':');
  if (colon == std::string::npos) return false;
  return readInt(std::string_view(part).substr(0, colon), a) &&
         readInt(std::string_view(part).substr(colon + 1), b);
}

}  // namespace

// ---- TParameterDefinition ----

TParameterDefinition::TParameterDefinition(const TStringArray& defnStrings, TBaseType aType,
                                           int iOffset)
    : FType(aType) {
  const auto off = static_cast<std::size_t>(iOffset);
  const bool last = off + 1 >= defnStrings.size();
  // Lowercased prefix up to this part, with a trailing "-" on inner nodes; {"k","v","1:25"} at
  // offset 1 gives "k-v-".
  FName = asciiLowerCase(joinParts(defnStrings, off)) + (last ? "" : "-");
  FNamePart = off < defnStrings.size() ? asciiLowerCase(defnStrings[off]) : std::string();
  if (!last) {
    const std::string& next = defnStrings[off + 1];
    TStringArray copy = defnStrings;
    int a = 0, b = 0;
    // A range expands inclusively into one child per integer, named by its decimal text, so "1:3"
    // gives children "1", "2" and "3".
    if (readRange(next, a, b)) {
      for (int v = a; v <= b; ++v) {
        copy[off + 1] = std::to_string(v);
        FItems.emplace_back(copy, aType, iOffset + 1);
      }
    } else {
      // Otherwise the next part is a ";" list, and each piece becomes a child. A part with no ";"
      // yields a single child.
      std::size_t start = 0;
      while (true) {
        const auto semi = next.find(';', start);
        copy[off + 1] =
            next.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        FItems.emplace_back(copy, aType, iOffset + 1);
        if (semi == std::string::npos) break;
        start = semi + 1;
      }
    }
  }
  FItems.shrink_to_fit();
  // A leaf counts 1 and an inner node counts its child count times its first child's count. For
  // "k-q-leaf;stem-1:3", node k-q has 2 × 3 = 6.
  FParamCount = FItems.empty() ? 1 : FItems.front().FParamCount * static_cast<int>(FItems.size());
  // Only leaves get tags; their FName has no trailing "-", so splitting it gives the full path,
  // such as {"k","v","7"}.
  if (FItems.empty()) FTags = std::make_shared<const TStringArray>(splitTag(FName));
}

TParameterDefinition::TParameterDefinition(const TParameterDefinition& source)
    : FName(source.FName),
      FNamePart(source.FNamePart),
      FType(source.FType),
      FTags(source.FTags),
      FParamCount(source.FParamCount),
      FDefined(source.FDefined) {
  // Children are copied deeply, while FTags stays shared because it is immutable.
  FItems.reserve(source.FItems.size());
  for (const auto& it : source.FItems) FItems.emplace_back(it);
}

const TStringArray& TParameterDefinition::tags() const {
  static const TStringArray none;
  return FTags ? *FTags : none;
}

// Nesting depth below this node; the root of "k-v-1:25" gives 2, and a leaf gives 0.
int TParameterDefinition::iDimension() const {
  return FItems.empty() ? 0 : 1 + FItems.front().iDimension();
}

TParameterDefinition* TParameterDefinition::item(int idx) const {
  if (idx < 0 || idx >= iCount()) throw TParamError("Parameter item index out of range: " + FName);
  // FItems is only filled in constructors, so pointers handed out here and kept in FScalars stay
  // valid.
  return const_cast<TParameterDefinition*>(&FItems[static_cast<std::size_t>(idx)]);
}

// Maps a flat index to a leaf in row-major order: idx / per picks the child and idx % per
// recurses. For k-q (per 3), index 4 picks child 1 ("stem") and then leaf 1, k-q-stem-2.
TParameterDefinition* TParameterDefinition::getParam(int idx) const {
  if (idx < 0 || idx >= FParamCount) return nullptr;
  if (FItems.empty()) return const_cast<TParameterDefinition*>(this);
  const int per = FItems.front().FParamCount;
  if (per <= 0) return nullptr;
  const auto i = static_cast<std::size_t>(idx / per);
  return i < FItems.size() ? FItems[i].getParam(idx % per) : nullptr;
}

TParameterDefinition* TParameterDefinition::findParam(const TStringArray& sParam,
                                                      int iOffset) const {
  const auto off = static_cast<std::size_t>(iOffset);
  // The comparison is exact against the lowercased name part, so callers pass tags from splitTag.
  // "01" does not match the range child "1".
  if (iOffset < 0 || off >= sParam.size() || FNamePart != sParam[off]) return nullptr;
  // Returns the node where the tags run out, which may be an inner node rather than a leaf.
  if (off + 1 == sParam.size()) return const_cast<TParameterDefinition*>(this);
  for (const auto& it : FItems)
    if (TParameterDefinition* r = it.findParam(sParam, iOffset + 1)) return r;
  return nullptr;
}

bool TParameterDefinition::bParamDefined(const TStringArray& sParam) const {
  const TParameterDefinition* d = findParam(sParam, 0);
  return d != nullptr && d->bIsScalar();
}

// An inner node counts as defined only when every leaf beneath it is.
bool TParameterDefinition::bValueDefined() const {
  if (FItems.empty()) return FDefined;
  for (const auto& it : FItems)
    if (!it.bValueDefined()) return false;
  return true;
}

void TParameterDefinition::setDefined(bool bValue) {
  // Calls on inner nodes are ignored; flags are kept on leaves only.
  if (FItems.empty()) FDefined = bValue;
}

void TParameterDefinition::setDefined(const TParameterDefinition& source) {
  if (FItems.empty()) {
    FDefined = source.FDefined;
    return;
  }
  // Flags are matched by position, and surplus items on either side are left alone.
  for (std::size_t i = 0; i < FItems.size() && i < source.FItems.size(); ++i)
    FItems[i].setDefined(source.FItems[i]);
}

// ---- TParameterSet ----

TParameterSet::TParameterSet() = default;

TParameterSet::TParameterSet(TParameterSet* aParent) : FParent(aParent) {}

TParameterSet::~TParameterSet() = default;

// defineEntries must come first, because copyParams walks the FScalars it fills. The version comes
// from the parent when there is one, which overrides what copyNames took from srcSet.
void TParameterSet::initialise(const TParameterSet* srcSet) {
  defineEntries();
  copyParams(srcSet, true);
  if (FParent)
    FVersion = FParent->FVersion;
  else if (srcSet)
    FVersion = srcSet->FVersion;
}

std::unique_ptr<TParameterSet> TParameterSet::makeChild() {
  auto child = std::make_unique<TParameterSet>(this);
  child->initialise(this);
  return child;
}

std::unique_ptr<TParameterSet> TParameterSet::makeRoot() const {
  auto root = std::make_unique<TParameterSet>();
  root->initialise(nullptr);
  return root;
}

// Copies identity, locales and translations but no parameter values.
void TParameterSet::copyNames(const TParameterSet& srcSet) {
  FVersion = srcSet.FVersion;
  FName = srcSet.FName;
  FEnglishName = srcSet.FEnglishName;
  FLocales = srcSet.FLocales;
  FCurrLocale = srcSet.FCurrLocale;
  FTranslations = srcSet.FTranslations;
}

void TParameterSet::copyDefinedFlags(const TParameterSet& srcSet) {
  for (std::size_t i = 0; i < FDefinitions.size() && i < srcSet.FDefinitions.size(); ++i)
    FDefinitions[i]->setDefined(*srcSet.FDefinitions[i]);
}

// With a null source, every scalar becomes undefined, yet deriveParams still runs.
void TParameterSet::copyParams(const TParameterSet* srcSet, bool bCopyData) {
  if (srcSet) copyNames(*srcSet);
  if (!bCopyData) return;
  // Sets of one class share their layout, so the source's scalar sits at the same place.
  const bool sameLayout =
      srcSet && srcSet->FScalars.size() == FScalars.size() &&
      srcSet->FDefinitions.size() == FDefinitions.size() &&
      (FScalars.empty() || srcSet->FScalars.back()->sFullName() == FScalars.back()->sFullName());
  // An undefined source scalar marks the target undefined without touching its stored value. A
  // defined one is read through the source's hook and written through this set's hook.
  for (std::size_t k = 0; k < FScalars.size(); ++k) {
    TParameterDefinition* p = FScalars[k];
    bool defined = false;
    if (srcSet)
      defined =
          sameLayout ? srcSet->FScalars[k]->bValueDefined() : srcSet->bIsDefined(p->sFullName());
    if (!defined) {
      p->setDefined(false);
      continue;
    }
    const TStringArray& tags = p->tags();
    switch (p->paramType()) {
      case btyInt4:
        setIntParam(tags, srcSet->getIntParam(tags));
        break;
      case btySingle:
        setRealParam(tags, srcSet->getRealParam(tags));
        break;
      case btyBool:
        setBoolParam(tags, srcSet->getBoolParam(tags));
        break;
      default:
        setTextParam(tags, srcSet->getTextParam(tags));
        break;
    }
    p->setDefined(true);
  }
  // Runs once, after all scalars are copied, so derived values see the full set.
  deriveParams();
}

// Children are removed from the end or added through makeChild until the counts match, and then
// each is copied recursively by position.
void TParameterSet::CopyAll(const TParameterSet& srcSet) {
  copyParams(&srcSet, true);
  while (iChildCount() > srcSet.iChildCount()) deleteChild(iChildCount() - 1);
  while (iChildCount() < srcSet.iChildCount()) addChild();
  for (int i = 0; i < iChildCount(); ++i) getChild(i)->CopyAll(*srcSet.getChild(i));
}

// Sets of the same dynamic type move the source's children over and give them this set as parent,
// which leaves the source childless. Sets of other types get a deep copy, and the source keeps its
// children.
void TParameterSet::takeTree(TParameterSet& source) {
  if (typeid(source) != typeid(*this)) {
    CopyAll(source);
    return;
  }
  copyParams(&source, true);
  FChildren = std::move(source.FChildren);
  // A moved-from vector is only valid with unspecified contents; clearing it makes it surely
  // empty.
  source.FChildren.clear();
  for (auto& c : FChildren) c->FParent = this;
}

// Language matching ignores case, and every matching entry is updated. English text, or any text
// when the name is empty, also becomes the name.
void TParameterSet::addTranslation(const std::string& lang, const std::string& text) {
  bool found = false;
  for (TTranslation& t : FTranslations)
    if (sameTextIgnoringCase(t.sLang, lang)) {
      t.sText = text;
      found = true;
    }
  if (!found) FTranslations.push_back({lang, text});
  if (sameTextIgnoringCase(lang, "en") || FName.empty()) FName = text;
}

const TTranslation& TParameterSet::getTranslation(int idx) const {
  if (idx < 0 || idx >= iTranslationCount()) throw TParamError("Translation index out of range");
  return FTranslations[static_cast<std::size_t>(idx)];
}

void TParameterSet::deleteTranslation(int idx) {
  if (idx >= 0 && idx < iTranslationCount()) FTranslations.erase(FTranslations.begin() + idx);
}

const std::string& TParameterSet::getLocale(int idx) const {
  if (idx < 0 || idx >= iLocaleCount()) throw TParamError("Locale index out of range");
  return FLocales[static_cast<std::size_t>(idx)];
}

void TParameterSet::addLocale(const std::string& sLocale) { FLocales.push_back(sLocale); }

// {"au","nz"} gives "au;nz".
std::string TParameterSet::getLocaleText() const {
  std::string r;
  for (std::size_t i = 0; i < FLocales.size(); ++i) {
    if (i > 0) r += ';';
    r += FLocales[i];
  }
  return r;
}

// " au ; nz " gives {"au","nz"}; a trailing ";" ends the loop, but "au;;nz" adds an empty locale.
void TParameterSet::setLocaleText(const std::string& sText) {
  FLocales.clear();
  std::string text = blanksTrimmed(sText);
  while (!text.empty()) {
    const auto semi = text.find(';');
    addLocale(blanksTrimmed(text.substr(0, semi)));
    text = semi == std::string::npos ? std::string() : text.substr(semi + 1);
  }
}

bool TParameterSet::bInLocale(const std::string& sLocale) const {
  // "#all#" matches every set regardless of its list.
  if (sLocale == "#all#") return true;
  for (const std::string& l : FLocales)
    if (sameTextIgnoringCase(l, sLocale)) return true;
  return false;
}

// Walks up to the root and sets the locale on every node, so a call on any node changes the whole
// tree.
void TParameterSet::setCurrLocale(const std::string& sLocale) {
  TParameterSet* root = this;
  while (root->FParent) root = root->FParent;
  const int n = root->iNodeCount();
  for (int i = 0; i < n; ++i) root->getNode(i)->FCurrLocale = sLocale;
}

TParameterSet* TParameterSet::getChild(int idx) const {
  if (idx < 0 || idx >= iChildCount())
    throw TParamError("Child index " + std::to_string(idx) + " out of range in parameter set " +
                      FName);
  return FChildren[static_cast<std::size_t>(idx)].get();
}

// Only direct children are searched, trimmed and without regard to case; the first match wins.
TParameterSet* TParameterSet::getChild(const std::string& sChild) const {
  const std::string key = asciiLowerCase(blanksTrimmed(sChild));
  for (const auto& c : FChildren)
    if (asciiLowerCase(c->FName) == key) return c.get();
  return nullptr;
}

TParameterSet* TParameterSet::addChild() {
  // The virtual makeChild makes the child the same subclass as this set.
  FChildren.push_back(makeChild());
  return FChildren.back().get();
}

// Indices out of range are ignored rather than thrown.
void TParameterSet::deleteChild(int idx) {
  if (idx < 0 || idx >= iChildCount()) return;
  FChildren.erase(FChildren.begin() + idx);
}

int TParameterSet::iNodeCount() const {
  int n = 1;
  for (const auto& c : FChildren) n += c->iNodeCount();
  return n;
}

// Nodes are numbered in preorder: 0 is this set, and then each child's subtree follows in turn.
// With subtrees of 3 and 2 nodes, node 4 becomes 3 after the decrement, skips the first subtree to
// 0, and returns the second child.
TParameterSet* TParameterSet::getNode(int iNode) {
  if (iNode == 0) return this;
  if (iNode < 0) return nullptr;
  --iNode;
  for (const auto& c : FChildren) {
    const int n = c->iNodeCount();
    if (iNode < n) return c->getNode(iNode);
    iNode -= n;
  }
  return nullptr;
}

// Checks this node first, then its direct children, then each child's subtree depth-first.
TParameterSet* TParameterSet::getNode(const std::string& sNode) {
  const std::string key = asciiLowerCase(blanksTrimmed(sNode));
  if (asciiLowerCase(FName) == key) return this;
  if (TParameterSet* c = getChild(key)) return c;
  for (const auto& c : FChildren)
    if (TParameterSet* r = c->getNode(key)) return r;
  return nullptr;
}

// An empty sLocale tests each leaf against its own current locale.
int TParameterSet::leafCount(bool bUseLocale, const std::string& sLocale) const {
  if (bLeafNode())
    return (!bUseLocale || bInLocale(sLocale.empty() ? FCurrLocale : sLocale)) ? 1 : 0;
  int n = 0;
  for (const auto& c : FChildren) n += c->leafCount(bUseLocale, sLocale);
  return n;
}

int TParameterSet::iLeafCount(bool bUseLocale) const {
  // Each leaf is tested against its own current locale.
  return leafCount(bUseLocale, std::string());
}

// Each leaf that passes the locale test takes one from iLeaf, and the leaf met at zero is
// returned. iLeaf 1 skips the first such leaf and returns the second.
TParameterSet* TParameterSet::leafAt(int& iLeaf, bool bUseLocale, const std::string& sLocale) {
  if (bLeafNode()) {
    if (bUseLocale && !bInLocale(sLocale)) return nullptr;
    return iLeaf-- == 0 ? this : nullptr;
  }
  for (const auto& c : FChildren)
    if (TParameterSet* r = c->leafAt(iLeaf, bUseLocale, sLocale)) return r;
  return nullptr;
}

TParameterSet* TParameterSet::getLeaf(int iLeaf, bool bUseLocale) {
  if (iLeaf < 0) return nullptr;
  // Every leaf is tested against this set's current locale.
  return leafAt(iLeaf, bUseLocale, FCurrLocale);
}

TParameterDefinition* TParameterSet::getDefinition(int idx) const {
  if (idx < 0 || idx >= iDefinitionCount())
    throw TParamError("Parameter definition index " + std::to_string(idx) + " out of range");
  return FDefinitions[static_cast<std::size_t>(idx)].get();
}

TParameterDefinition* TParameterSet::getDefinition(const TStringArray& sTags) const {
  for (const auto& d : FDefinitions)
    if (TParameterDefinition* r = d->findParam(sTags, 0)) return r;
  return nullptr;
}

// A trailing "-" asks for an array node, and no dash asks for a scalar. A kind mismatch returns
// null, so "k-v-" finds the 25-item node while "k-v" gives null.
TParameterDefinition* TParameterSet::getDefinition(const std::string& sTag) const {
  if (sTag.empty()) return nullptr;
  std::string tag = sTag;
  const bool isArray = tag.back() == '-';
  if (isArray) tag.pop_back();
  TParameterDefinition* d = getDefinition(splitTag(tag));
  if (!d || d->bIsScalar() == isArray) return nullptr;
  return d;
}

int TParameterSet::iParamCount() const { return static_cast<int>(FScalars.size()); }

TParameterDefinition* TParameterSet::getParam(int idx) const {
  return idx >= 0 && static_cast<std::size_t>(idx) < FScalars.size()
             ? FScalars[static_cast<std::size_t>(idx)]
             : nullptr;
}

// Fills tags for the hook call that follows, and throws when the tag is unknown or not a scalar.
TParameterDefinition* TParameterSet::requireScalar(const std::string& sTag,
                                                   TStringArray& tags) const {
  tags = splitTag(sTag);
  TParameterDefinition* d = getDefinition(tags);
  if (!d || !d->bIsScalar()) throw TParamError("Invalid parameter name " + sTag);
  return d;
}

// Undefined values throw instead of returning whatever the hook holds.
float TParameterSet::fParam(const std::string& sTag) const {
  TStringArray tags;
  if (!requireScalar(sTag, tags)->bValueDefined())
    throw TParamError("Parameter value undefined: " + sTag);
  return getRealParam(tags);
}

int TParameterSet::iParam(const std::string& sTag) const {
  TStringArray tags;
  if (!requireScalar(sTag, tags)->bValueDefined())
    throw TParamError("Parameter value undefined: " + sTag);
  return getIntParam(tags);
}

bool TParameterSet::bParam(const std::string& sTag) const {
  TStringArray tags;
  if (!requireScalar(sTag, tags)->bValueDefined())
    throw TParamError("Parameter value undefined: " + sTag);
  return getBoolParam(tags);
}

std::string TParameterSet::sParam(const std::string& sTag) const {
  TStringArray tags;
  const TParameterDefinition* d = requireScalar(sTag, tags);
  if (!d->bValueDefined()) throw TParamError("Parameter value undefined: " + sTag);
  switch (d->paramType()) {
    case btyInt4:
      return std::to_string(getIntParam(tags));
    case btySingle:
      return formatParamReal(getRealParam(tags));
    case btyBool:
      return getBoolParam(tags) ? "true" : "false";
    default:
      return getTextParam(tags);
  }
}

// Unlike sParam, this does not check the defined flag.
std::string TParameterSet::sParamOf(const TParameterDefinition& scalar) const {
  const TStringArray& tags = scalar.tags();
  switch (scalar.paramType()) {
    case btyInt4:
      return std::to_string(getIntParam(tags));
    case btySingle:
      return formatParamReal(getRealParam(tags));
    case btyBool:
      return getBoolParam(tags) ? "true" : "false";
    default:
      return getTextParam(tags);
  }
}

bool TParameterSet::bSameValue(const TParameterDefinition& scalar, const TParameterSet& other,
                               const TParameterDefinition& otherScalar) const {
  const TStringArray& mine = scalar.tags();
  const TStringArray& theirs = otherScalar.tags();
  switch (scalar.paramType()) {
    case btyInt4:
      return getIntParam(mine) == other.getIntParam(theirs);
    case btySingle:
      // Reals are compared for exact equality.
      return getRealParam(mine) == other.getRealParam(theirs);
    case btyBool:
      return getBoolParam(mine) == other.getBoolParam(theirs);
    default:
      return getTextParam(mine) == other.getTextParam(theirs);
  }
}

// The value is stored before the flag is set, so a throw from requireScalar leaves both unchanged.
void TParameterSet::setParam(const std::string& sTag, float value) {
  TStringArray tags;
  TParameterDefinition* d = requireScalar(sTag, tags);
  setRealParam(tags, value);
  d->setDefined(true);
}

void TParameterSet::setParam(const std::string& sTag, int value) {
  TStringArray tags;
  TParameterDefinition* d = requireScalar(sTag, tags);
  setIntParam(tags, value);
  d->setDefined(true);
}

void TParameterSet::setParam(const std::string& sTag, bool value) {
  TStringArray tags;
  TParameterDefinition* d = requireScalar(sTag, tags);
  setBoolParam(tags, value);
  d->setDefined(true);
}

// "+12" parses as an int, "1.5e3" as a real, and "True" as a bool, since case is ignored; text is
// stored verbatim. A parse failure throws before anything is stored.
void TParameterSet::setParam(const std::string& sTag, const std::string& sValue) {
  TStringArray tags;
  TParameterDefinition* d = requireScalar(sTag, tags);
  const auto fail = [&] { return TParamError("Error parsing parameter " + sTag + " = " + sValue); };
  switch (d->paramType()) {
    case btyInt4: {
      int v = 0;
      if (!readInt(sValue, v)) throw fail();
      setIntParam(tags, v);
      break;
    }
    case btySingle: {
      float v = 0.0f;
      if (!readReal(sValue, v)) throw fail();
      setRealParam(tags, v);
      break;
    }
    case btyBool: {
      const std::string l = asciiLowerCase(sValue);
      if (l != "true" && l != "false") throw fail();
      setBoolParam(tags, l == "true");
      break;
    }
    default:
      setTextParam(tags, sValue);
      break;
  }
  d->setDefined(true);
}

// Only the flag is cleared, and the stored value is left in place. A tag ending in "-" finds no
// scalar and throws.
void TParameterSet::setUndefined(const std::string& sTag) {
  TParameterDefinition* d = getDefinition(sTag);
  if (!d || !d->bIsScalar()) throw TParamError("Invalid parameter name " + sTag);
  d->setDefined(false);
}

// With a trailing "-", this reports whether every leaf of the array is defined.
bool TParameterSet::bIsDefined(const std::string& sTag) const {
  const TParameterDefinition* d = getDefinition(sTag);
  return d != nullptr && d->bValueDefined();
}

bool TParameterSet::bIsComplete() const {
  for (const auto& d : FDefinitions)
    if (!d->bValueDefined()) return false;
  return true;
}

// Every node in the tree is reset to its English name, then takes the last translation matching
// the environment's language.
void TParameterSet::localiseNames() {
  const std::string lang = paramLanguage();
  TParameterSet* root = this;
  while (root->FParent) root = root->FParent;
  const int n = root->iNodeCount();
  for (int i = 0; i < n; ++i) {
    TParameterSet* s = root->getNode(i);
    s->FName = s->FEnglishName;
    for (const TTranslation& t : s->FTranslations)
      if (sameTextIgnoringCase(t.sLang, lang)) s->FName = t.sText;
  }
}

// The cache lives for the whole process and is keyed by string and type. The mutex guards it when
// sets are built on several threads.
void TParameterSet::defineParameters(const std::string& sDefinition, TBaseType aType) {
  // Every set of a class declares the same definitions: expand each string once, copy after.
  static std::mutex lock;
  static std::map<std::pair<std::string, int>, std::unique_ptr<const TParameterDefinition>>
      prototypes;
  const TParameterDefinition* proto = nullptr;
  {
    const std::lock_guard<std::mutex> guard(lock);
    auto& slot = prototypes[{sDefinition, static_cast<int>(aType)}];
    if (!slot) slot = std::make_unique<const TParameterDefinition>(splitTag(sDefinition), aType, 0);
    proto = slot.get();
  }
  // Each set gets its own copy, so defined flags are per set. Heap allocation keeps FScalars
  // pointers valid as FDefinitions grows.
  FDefinitions.push_back(std::make_unique<TParameterDefinition>(*proto));
  TParameterDefinition& d = *FDefinitions.back();
  // The order of defineParameters calls fixes the scalar indices used by getParam.
  for (int i = 0; i < d.iParamCount(); ++i) FScalars.push_back(d.getParam(i));
}

// ---- routines ----

TStringArray splitTag(std::string_view text, char separator) {
  TStringArray parts;
  if (text.empty()) return parts;
  const std::string l = asciiLowerCase(text);
  std::size_t start = 0;
  while (true) {
    const auto p = l.find(separator, start);
    parts.push_back(l.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return parts;
}

// {"k","v","7"} with index 2 gives 7; index 1 throws with the joined name.
int iTagPart(const TStringArray& tags, int index) {
  int v = 0;
  if (index < 0 || static_cast<std::size_t>(index) >= tags.size() ||
      !readInt(tags[static_cast<std::size_t>(index)], v)) {
    std::string tag;
    for (std::size_t i = 0; i < tags.size(); ++i) tag += (i ? "-" : "") + tags[i];
    throw TParamError("Invalid parameter name " + tag);
  }
  return v;
}

std::string formatParamReal(float value) {
  const double x = value;
  const double ax = std::fabs(x);
  char buf[64];
  if (ax == 0.0) return "0.0";
  if (ax < 1e-6) {
    std::snprintf(buf, sizeof buf, "%.14E", x);
    return buf;
  }
  // Aims at about seven significant digits: six decimals, one fewer per power of ten above 10
  // (never below zero), and one more per power below 1.
  int d = 6;
  double scaled = ax;
  while (d > 0 && scaled >= 10.0) {
    --d;
    scaled /= 10.0;
  }
  while (scaled < 1.0) {
    ++d;
    scaled *= 10.0;
  }
  // 123.456 gives d=4 and "123.4560"; 0.05 gives d=8 and "0.05000000".
  std::snprintf(buf, sizeof buf, "%.*f", d, x);
  std::string s = buf;
  // Trailing zeros are trimmed but ".0" is kept, so "123.4560" becomes "123.456" and "2.000000"
  // becomes "2.0". With d=0, as for 1000000, nothing is trimmed.
  if (d > 0)
    while (s.size() >= 2 && s.back() == '0' && s.compare(s.size() - 2, 2, ".0") != 0) s.pop_back();
  return s;
}

std::string defaultParamLocale() {
  std::string locale;
  try {
    TRegistry reg;
    // Any std::exception from the registry is treated as no stored locale.
    if (reg.openKeyReadOnly(PARAM_REG_KEY)) locale = reg.readString("locale");
  } catch (const std::exception&) {
    locale.clear();
  }
  locale = asciiLowerCase(locale);
  return locale.empty() ? "au" : locale;
}

bool bLocaleInList(const std::string& sLocale, const std::string& sList) {
  if (sLocale == "#all#") return true;
  // Wrapping in ";" makes only whole entries match: "au" is found in "au;nz" but "a" is not. Inner
  // blanks and case are not normalised.
  return (";" + blanksTrimmed(sList) + ";").find(";" + sLocale + ";") != std::string::npos;
}

std::string paramLanguage() {
  // ll[_CC][.enc][@mod]; the language is the letters before the first of "_", "." and "@".
  const auto languageOf = [](const std::string& value) -> std::string {
    // The C and POSIX locales count as English.
    if (value == "C" || value == "POSIX" || value.rfind("C.", 0) == 0 ||
        value.rfind("POSIX.", 0) == 0)
      return "en";
    const std::string ll = value.substr(0, value.find_first_of("_.@"));
    // Only a two-letter language counts: "en_AU.UTF-8" gives "en", while "eng" gives empty.
    if (ll.size() != 2) return {};
    for (const char c : ll)
      if (!std::isalpha(static_cast<unsigned char>(c))) return {};
    return asciiLowerCase(ll);
  };
  // The first of these variables with a usable value wins, in the order shown, and English is the
  // fallback.
  for (const char* var : {"LANG", "LC_ALL", "LC_MESSAGES"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    const std::string l = languageOf(v);
    if (!l.empty()) return l;
  }
  return "en";
}

}  // namespace vdn

/*
 * Implements TTypedValue, a tree of scalars, arrays and records built from an XML type description
 * through a TSDMLParser, or directly from a base type or another value. A fixed-size scalar keeps
 * its bytes either in its own inline buffer or in a slot of its array's contiguous FPackBuf, with
 * FOwner pointing at that array. Appending, removing and unpacking move bytes between the two
 * places and repoint FData. Every shape change stamps the node and all its ancestors with a fresh
 * global count. A non-array whose members are all unpacked fixed-size scalars keeps a FlatLayout
 * of their data pointers.
 */
#include "core/typeval.h"

#include "core/codepage.h"
#include "core/stdstrng.h"
#include "core/typevalimpl.h"
#include "core/xmlparser.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vdn {

static_assert(std::endian::native == std::endian::little,
              "scalar data is kept in the data block's little-endian layout");

using namespace typevalimpl;

// -- free functions -------------------------------------------------------------------------------

const std::array<TBaseTypeSet, BASE_TYPE_COUNT> compatibleTypes = {
    0,        kNumberSet, kNumberSet, kNumberSet, kNumberSet, kNumberSet, kNumberSet,
    kCharSet, kNumberSet, kCharSet,   kTextSet,   kTextSet,   0};

int variantTypeCode(TBaseType t) {
  switch (t) {
    case btyInt1:
    case btyInt2:
    case btyInt4:
    case btyInt8:
      return 2;
    case btySingle:
    case btyDouble:
      return 4;
    case btyString:
    case btyWString:
      return 8;
    default:
      return 1;
  }
}

// Values outside 0..BASE_TYPE_COUNT-1 yield an empty view instead of reading past kKindWords.
std::string_view typeNameOf(TBaseType t) {
  return (t >= 0 && t < BASE_TYPE_COUNT) ? kKindWords[t] : std::string_view();
}

// Match is exact and case-sensitive. The search starts at index 1, so entry 0 is never matched,
// and empty or unknown names give btyNull.
TBaseType baseTypeFromName(std::string_view kind) {
  if (kind.empty()) return btyNull;
  for (int i = 1; i < BASE_TYPE_COUNT; ++i)
    if (kKindWords[i] == kind) return static_cast<TBaseType>(i);
  return btyNull;
}

// Zero, including -0.0, gives "0.0". Magnitudes below 1e-6 or from 1e15 up use scientific form
// with 15 significant digits, e.g. "1.23450000000000E-7". Other values get d decimals: 5, minus
// one per extra integer digit down to 0. The value is rounded to 15 significant digits, then to d
// decimals, and trailing zeros are cut down to one decimal. So 2.5 gives "2.50000" and then "2.5",
// while 123456.7 reaches d 0 and gives "123457".
std::string formatRealValue(double x) {
  if (x == 0) return "0.0";
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  char buf[512];
  double ax = std::fabs(x);
  auto scientific = [&](int prec) {
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, prec);
    Digits d = splitScientific(buf, res.ptr);
    std::string mant(buf, static_cast<std::size_t>(std::find(buf, res.ptr, 'e') - buf));
    return mant + "E" + (d.exp < 0 ? "-" : "+") + std::to_string(std::abs(d.exp));
  };
  if (ax < 1e-6) return scientific(14);
  if (ax >= 1e15) return scientific(14);
  int d = 5;
  double y = ax;
  while (d > 0 && y >= 10) {
    --d;
    y *= 0.1;
  }
  // For 0.001234, y passes 0.01234 and 0.1234 to reach 1.234, so d is 8 and the text is
  // "0.00123400" before trimming.
  while (y < 1) {
    ++d;
    y *= 10;
  }
  // 15 significant digits at most, as stored documents write numbers.
  auto sres = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  double r15 = 0;
  std::from_chars(buf, sres.ptr, r15);
  auto res = std::to_chars(buf, buf + sizeof buf, r15, std::chars_format::fixed, d);
  std::string s(buf, res.ptr);
  if (d > 0) {
    std::size_t dot = s.find('.');
    while (s.size() > dot + 2 && s.back() == '0') s.pop_back();
  }
  return s;
}

std::string escapeXMLValue(std::string_view text, bool attribute) {
  return escapeXML(text, attribute ? TXMLEscape::Attribute : TXMLEscape::Content);
}

std::string formatGeneralReal(double x) { return generalText(x); }
std::string formatGeneralReal(float x) { return generalText(x); }

// -- construction ---------------------------------------------------------------------------------

TTypedValue::TTypedValue(std::string_view abaseType) : FBaseType(baseTypeFromName(abaseType)) {}
TTypedValue::TTypedValue(TBaseType abaseType) : FBaseType(abaseType) {}

namespace {
std::atomic<std::uint64_t> gShapeCounts{0};
}  // namespace

// fetch_add gives each call a distinct count, even across threads, and the first call gets 1.
std::uint64_t TTypedValue::nextShapeCount() noexcept {
  return gShapeCounts.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Ancestors get the same stamp, so a root's count changes whenever anything below it changes
// shape.
void TTypedValue::noteShapeChange() noexcept {
  const std::uint64_t c = nextShapeCount();
  for (TTypedValue* v = this; v; v = v->FParent) v->FShapeCount = c;
}

TTypedValue::~TTypedValue() {
  FFlat.reset();  // before any member goes: a block read meanwhile walks the members left
  while (!FMembers.empty()) FMembers.pop_back();
}

void TTypedValue::initScalar(std::string_view sName, TBaseType aType) {
  FBaseType = aType;
  FName = sName;
  FUnit = "-";
  setShape(true, false, false);
  noteShapeChange();
  initScalarData();
}

void TTypedValue::initArray(std::string_view arrayName, TBaseType aType) {
  FBaseType = aType;
  FName = arrayName;
  FUnit = "-";
  setShape(false, true, false);
  FFlat.reset();
  FMembers.clear();
  FPackBuf.clear();
  // Only arrays of fixed-size types start packed, with an empty buffer.
  FPacked = fixedSizeOf(aType) > 0;
  noteShapeChange();
}

// The owning array is unpacked first. All its members, this one included, move their bytes into
// their inline buffers and leave the pack before FData is cleared.
void TTypedValue::dropScalarData() {
  if (FOwner) FOwner->unpack();
  FData = nullptr;
  FText.clear();
  FHasText = false;
}

// Text kinds keep their content in FText, and a non-text kind with no fixed size gets no data at
// all. A member packed into an owner zeroes its slot in the owner's buffer rather than its inline
// bytes.
void TTypedValue::initScalarData() {
  if (FBaseType == btyNull) throw TypedValueError("Invalid type conversion in setValue(Int64)");
  if (isText(FBaseType)) {
    FText.clear();
    FHasText = true;
    return;
  }
  std::size_t sz = fixedSizeOf(FBaseType);
  if (sz == 0) {
    dropScalarData();
    return;
  }
  if (!FOwner) FData = FInline;
  std::memset(FData, 0, sz);
}

// Replaces the name, unit, type, shape, members, pack buffer and layout with copies from source.
// FParent and FOwner are kept as they were.
void TTypedValue::initFromValue(const TTypedValue& source) {
  FName = source.FName;
  FUnit = source.FUnit;
  FBaseType = source.FBaseType;
  setShape(source.FIsScalar, source.FIsArray, source.FIsRecord);
  FFlat.reset();
  FMembers.clear();
  FPackBuf.clear();
  FPacked = false;
  noteShapeChange();
  if (FIsScalar) {
    initScalarData();
    if (source.FData && FData) {
      std::memcpy(FData, source.FData, fixedSizeOf(FBaseType));
    } else if (source.FHasText && FHasText) {
      FText = source.FText;
    }
  } else if (!source.FMembers.empty()) {
    for (const auto& m : source.FMembers) newMember(*m);
  } else if (FIsArray && source.childTemplate) {
    newMember(*source.childTemplate);
    setElementCount(0);
  }
}

namespace {
// Clears the value's reader when a build ends, also by an exception.
struct ParserScope {
  TSDMLParser*& slot;
  TSDMLParser* saved;
  // The previous reader is restored, not cleared, so a build started during another build hands
  // the outer reader back when it ends.
  ParserScope(TSDMLParser*& s, TSDMLParser* p) : slot(s), saved(s) { slot = p; }
  ~ParserScope() { slot = saved; }
};
}  // namespace

void TTypedValue::buildFromXML(std::string_view sXML) {
  TSDMLParser reader(sXML);
  ParserScope scope(parser, &reader);
  readTypeFromParser();
  finishBuild();
}

void TTypedValue::buildFromNode(TSDMLParser& /*parentParser*/, XMLNode baseNode) {
  // A reader of its own over the node: the parent's reader keeps its description and walk.
  TSDMLParser reader(baseNode);
  ParserScope scope(parser, &reader);
  readTypeFromParser();
  finishBuild();
}

void TTypedValue::build() { createFromXML("<type/>"); }

// A non-null type set here wins over the kind in the description, because readTypeFromParser reads
// the kind only when FBaseType is btyNull.
void TTypedValue::build(std::string_view sXML, std::string_view abaseType) {
  FBaseType = baseTypeFromName(abaseType);
  noteShapeChange();
  createFromXML(sXML);
}

void TTypedValue::build(std::string_view sName, TBaseType abaseType) {
  initScalar(sName, abaseType);
}

void TTypedValue::build(std::string_view arrayName, TBaseType abaseType, int noElements) {
  FBaseType = abaseType;
  noteShapeChange();
  createArray(arrayName, abaseType, noElements);
}

void TTypedValue::build(std::string_view arrayName, const TTypedValue& baseValue, int noElements) {
  FBaseType = baseValue.baseType();
  noteShapeChange();
  createArray(arrayName, baseValue, noElements);
}

void TTypedValue::build(TSDMLParser& parentParser, XMLNode baseNode, std::string_view abaseType) {
  FBaseType = baseTypeFromName(abaseType);
  noteShapeChange();
  createFromNode(parentParser, baseNode);
}

void TTypedValue::build(const TTypedValue& typedValue) {
  FBaseType = typedValue.baseType();
  noteShapeChange();
  initFromValue(typedValue);
}

// Each attribute has a leading space. count appears only for a non-empty array, and unit only when
// it is neither empty nor "-".
std::string TTypedValue::typeAttributes(const TTypedValue& value, bool withKind, bool withCount) {
  std::string s;
  if (withKind) s += " kind=\"" + std::string(value.typeName()) + "\"";
  if (value.isArray()) {
    s += " array=\"T\"";
    if (withCount && value.memberCount() > 0)
      s += " count=\"" + std::to_string(value.memberCount()) + "\"";
  }
  const std::string& u = value.units();
  if (!u.empty() && u != "-") s += " unit=\"" + escapeXMLValue(u, true) + "\"";
  return s;
}

void TTypedValue::createFromXML(std::string_view sXML) {
  // Empty text builds nothing. Any std::exception raised while building is rethrown as
  // TypedValueError naming the whole description.
  if (sXML.empty()) return;
  try {
    buildFromXML(sXML);
  } catch (const std::exception&) {
    throw TypedValueError("Cannot create " + std::string(sXML));
  }
}

void TTypedValue::createFromNode(TSDMLParser& parentParser, XMLNode baseNode) {
  try {
    buildFromNode(parentParser, baseNode);
  } catch (const std::exception&) {
    throw TypedValueError("Cannot create " + TXMLParser::getNodeCode(baseNode));
  }
}

// With noElements 0, the blueprint scalar is popped again and kept as childTemplate.
void TTypedValue::createArray(std::string_view arrayName, TBaseType aType, int noElements) {
  initArray(arrayName, aType);
  addScalar("", aType);
  setElementCount(noElements);
}

void TTypedValue::createArray(std::string_view arrayName, const TTypedValue& baseValue,
                              int noElements) {
  if (baseValue.isScalar()) {
    // Elements are plain scalars of the base type; only an empty array keeps the blueprint.
    createArray(arrayName, baseValue.baseType(), noElements);
    // With N elements, the copy newMember adds becomes element N+1 and is popped and discarded on
    // the next line. With 0 elements, it is the only element and replaces the plain template.
    newMember(baseValue);
    setElementCount(noElements);
    return;
  }
  // A structured blueprint: the elements are copies of it.
  initArray(arrayName, baseValue.baseType());
  newMember(baseValue);
  setElementCount(noElements);
}

// The array flag wins. Any kind other than "defined" makes a scalar, "defined" makes a record, and
// no kind leaves all three flags off until finishBuild. An unknown kind word leaves FBaseType at
// btyNull.
void TTypedValue::readTypeFromParser() {
  FName = parser->Name();
  FUnit = parser->Units();
  const std::string& kind = parser->Kind();
  if (FBaseType == btyNull) {
    FBaseType = btyDefined;
    if (!kind.empty()) FBaseType = baseTypeFromName(kind);
  }
  if (parser->IsArray()) {
    setShape(false, true, false);
  } else if (!kind.empty() && kind != "defined") {
    setShape(true, false, false);
  } else if (kind == "defined") {
    setShape(false, false, true);
  } else {
    setShape(false, false, false);
  }
  noteShapeChange();
}

// Scalars only get zeroed data here. Arrays and records drop any pack and build their members
// before the base type is settled.
void TTypedValue::finishBuild() {
  if (FIsScalar) {
    initScalarData();
  } else {
    FPacked = false;
    FPackBuf.clear();
    // A defined value that is not an array is a record; it must be one to take its fields.
    if (FBaseType == btyDefined && !FIsArray) setShape(false, false, true);
    buildMembers();
  }
  if (FIsArray && FBaseType == btyNull) {
    setBaseType(firstElementBaseType());
    // Nothing names its type: such an array could never take an element.
    if (FBaseType == btyNull) throw TypedValueError("Array \"" + FName + "\" has no known kind");
    // As if the elements had been added to an array of that type.
    setUnits(std::string(FUnit));
  }
  // Repeated because the scalar branch above skips the record check.
  if (FBaseType == btyDefined && !FIsArray) setShape(false, false, true);
}

// Descends through first members while they are untyped containers, so an array of arrays takes
// the kind of its innermost first element.
TBaseType TTypedValue::firstElementBaseType() const {
  const TTypedValue* m = FMembers.empty() ? nullptr : FMembers.front().get();
  while (m && m->FBaseType == btyNull && !m->FMembers.empty()) m = m->FMembers.front().get();
  return m ? m->FBaseType : btyNull;
}

// -- properties and members -----------------------------------------------------------------------

int TTypedValue::Count() const noexcept {
  // A scalar counts its text: bytes for btyString, two-byte units for btyWString, and 0 for other
  // kinds. Containers count their members, and a value with no shape counts 0.
  if (FIsScalar) {
    if (FBaseType == btyString) return static_cast<int>(FText.size());
    if (FBaseType == btyWString) return static_cast<int>(FText.size() / 2);
    return 0;
  }
  if (FIsArray || FIsRecord) return static_cast<int>(FMembers.size());
  return 0;
}

// Counts this node and every member below it. childTemplate is not counted.
std::size_t TTypedValue::nodeCount() const {
  std::size_t n = 1;
  for (const auto& m : FMembers) n += m->nodeCount();
  return n;
}

// Ignored for types that take no units and for records. An array passes the unit to every element,
// or to its template when it is empty.
void TTypedValue::setUnits(std::string_view u) {
  if (!takesUnits(FBaseType)) return;
  if (FIsScalar) {
    FUnit = u;
  } else if (FIsArray) {
    FUnit = u;
    if (!FMembers.empty()) {
      for (auto& m : FMembers) m->setUnits(u);
    } else if (childTemplate) {
      childTemplate->setUnits(u);
    }
  }
}

// Indexes 1..Count address members. A scalar answers index 1 with itself, and an array answers 0
// with its template, else its first element. Anything else gives null.
TTypedValue* TTypedValue::otherMember(int index) const {
  auto* self = const_cast<TTypedValue*>(this);
  if (FIsScalar && index == 1) return self;
  if (index >= 1 && index <= static_cast<int>(FMembers.size())) return FMembers[index - 1].get();
  if (index == 0 && FIsArray) {
    if (childTemplate) return childTemplate.get();
    if (!FMembers.empty()) return FMembers.front().get();
  }
  return nullptr;
}

// Returns the first field whose name matches regardless of case. Throws for non-records, where
// hasField returns false instead.
TTypedValue* TTypedValue::getFieldByName(std::string_view sName) const {
  if (!FIsRecord) throw TypedValueError("Cannot access members for scalar or array");
  for (const auto& m : FMembers)
    if (sameTextIgnoringCase(m->FName, sName)) return m.get();
  return nullptr;
}

bool TTypedValue::hasField(std::string_view sName) const {
  if (!FIsRecord) return false;
  return getFieldByName(sName) != nullptr;
}

// A member can join the pack only as a scalar of the array's own type that holds fixed-size data
// and belongs to no other pack.
bool TTypedValue::conformsToPack(const TTypedValue& m) const {
  return m.FIsScalar && m.FBaseType == FBaseType && m.FData != nullptr && m.FOwner == nullptr;
}

// Needed after every reallocation or shift of FPackBuf: member i points at offset i times the type
// size.
void TTypedValue::rebindPacked() {
  std::size_t sz = fixedSizeOf(FBaseType);
  std::uint8_t* base = FPackBuf.data();
  for (std::size_t i = 0; i < FMembers.size(); ++i) FMembers[i]->FData = base + i * sz;
}

// Copies each slot into its member's inline buffer before the buffer is freed. Afterwards
// appendMember repacks the array only once it is empty again.
void TTypedValue::unpack() {
  if (!FPacked) return;
  if (FMembers.empty()) {
    FPackBuf.clear();
    FPacked = false;
    return;
  }
  std::size_t sz = fixedSizeOf(FBaseType);
  for (auto& m : FMembers) {
    std::memcpy(m->FInline, m->FData, sz);
    m->FData = m->FInline;
    m->FOwner = nullptr;
  }
  FPackBuf.clear();
  FPackBuf.shrink_to_fit();
  FPacked = false;
}

void TTypedValue::appendMember(std::unique_ptr<TTypedValue> m) {
  if (FMembers.empty() && FIsArray && fixedSizeOf(FBaseType) > 0) {
    FPacked = true;
    FPackBuf.clear();
  }
  if (FPacked) {
    if (conformsToPack(*m)) {
      std::size_t sz = fixedSizeOf(FBaseType);
      const std::uint8_t* oldBase = FPackBuf.data();
      FPackBuf.insert(FPackBuf.end(), m->FData, m->FData + sz);
      m->FOwner = this;
      m->FParent = this;
      FMembers.push_back(std::move(m));
      noteShapeChange();
      // insert may move the buffer, which invalidates every member's FData, so all members are
      // repointed. Otherwise only the new member needs its slot.
      if (FPackBuf.data() != oldBase) {
        rebindPacked();
      } else {
        FMembers.back()->FData = FPackBuf.data() + FPackBuf.size() - sz;
      }
      return;
    }
    // One member that does not fit unpacks the whole array, which from then on holds ordinary
    // members.
    unpack();
  }
  // The layout hears of the member once it is in place: an append that fails leaves both as
  // they were.
  FMembers.push_back(std::move(m));
  FMembers.back()->FParent = this;
  noteAddedMember(*FMembers.back());
  noteShapeChange();
}

// FFlat lists the data pointer and size of each field in order. It is created only at the first
// member, so one field that is not an unpacked fixed-size scalar, or a failed allocation, drops it
// for good.
void TTypedValue::noteAddedMember(const TTypedValue& m) noexcept {
  if (!FFlat) {
    // Kept only from the first member on: once members were removed, or one was of another
    // kind, there is none.
    if (FIsArray || FMembers.size() != 1) return;
    try {
      FFlat = std::make_unique<FlatLayout>();
    } catch (...) {
      return;  // a value without a layout is walked
    }
  }
  const std::size_t sz = m.FIsScalar && m.FData && !m.FOwner ? fixedSizeOf(m.FBaseType) : 0;
  if (sz == 0) {
    FFlat.reset();
    return;
  }
  try {
    FFlat->fields.push_back({m.FData, sz});
  } catch (...) {
    FFlat.reset();
    return;
  }
  // timesSoFar and fours can only fall from true to false. Sizes must repeat 4, 4, 8, so 4
  // followed by 8 clears timesSoFar at the second field. times needs a multiple of three fields,
  // and twoTimes needs exactly six.
  static constexpr std::size_t kTimeSizes[3] = {4, 4, 8};
  const std::size_t n = FFlat->fields.size();
  FFlat->timesSoFar = FFlat->timesSoFar && sz == kTimeSizes[(n - 1) % 3];
  FFlat->total += sz;
  FFlat->times = FFlat->timesSoFar && n % 3 == 0;
  FFlat->twoTimes = FFlat->times && n == 6;
  FFlat->fours = FFlat->fours && sz == 4;
}

// A packed member's bytes are copied into its inline buffer before its slot is cut off, so it
// keeps its value. Shrinking the vector does not reallocate, so the other members' pointers stay
// valid.
std::unique_ptr<TTypedValue> TTypedValue::popLastMember() {
  FFlat.reset();
  std::unique_ptr<TTypedValue> m = std::move(FMembers.back());
  FMembers.pop_back();
  m->FParent = nullptr;
  noteShapeChange();
  if (FPacked) {
    std::size_t sz = fixedSizeOf(FBaseType);
    std::memcpy(m->FInline, m->FData, sz);
    m->FData = m->FInline;
    m->FOwner = nullptr;
    FPackBuf.resize(FPackBuf.size() - sz);
  }
  return m;
}

// Null members and scalar parents are ignored without error. Array elements take the array's unit.
void TTypedValue::addMember(std::unique_ptr<TTypedValue> newMember) {
  if (!newMember || !(FIsArray || FIsRecord)) return;
  if (FIsArray && takesUnits(FBaseType)) newMember->setUnits(FUnit);
  appendMember(std::move(newMember));
}

void TTypedValue::setElementCount(int dim) {
  if (!FIsArray) throw TypedValueError("Cannot add an array member to a non-array type.");
  if (dim < 0) dim = 0;
  auto count = [this] { return static_cast<int>(FMembers.size()); };
  // Reserving the final size up front keeps FPackBuf from reallocating during the appends. The
  // reserve itself may move the buffer, hence the rebind.
  if (FPacked && dim > count()) {
    FPackBuf.reserve(static_cast<std::size_t>(dim) * fixedSizeOf(FBaseType));
    rebindPacked();
  }
  if (dim > count()) FMembers.reserve(static_cast<std::size_t>(dim));
  // Growth copies the first element, else moves the template in and leaves childTemplate empty,
  // else adds a plain scalar. An append that adds nothing throws instead of looping forever.
  while (count() < dim) {
    int before = count();
    if (before >= 1) {
      newMember(*FMembers.front());
    } else if (childTemplate) {
      appendMember(std::move(childTemplate));
    } else {
      addScalar("", FBaseType);
    }
    if (count() <= before)
      throw TypedValueError("Cannot add an element to array \"" + FName + "\"");
  }
  while (count() > dim) {
    std::unique_ptr<TTypedValue> m = popLastMember();
    // The last element removed becomes the template, so an array shrunk to 0 can grow again with
    // the same element shape.
    if (FMembers.empty()) childTemplate = std::move(m);
  }
}

// index is 1-based. Beyond the count it is ignored. Below 1 it throws with the 0-based position,
// so index 0 reports (-1).
void TTypedValue::deleteElement(int index) {
  if (!FIsArray || FMembers.empty() || index > static_cast<int>(FMembers.size())) return;
  if (index < 1)
    throw TypedValueError("List index out of bounds (" + std::to_string(index - 1) + ")");
  auto pos = static_cast<std::size_t>(index - 1);
  if (FMembers.size() == 1) {
    childTemplate = popLastMember();
    return;
  }
  FFlat.reset();
  std::unique_ptr<TTypedValue> m = std::move(FMembers[pos]);
  FMembers.erase(FMembers.begin() + static_cast<std::ptrdiff_t>(pos));
  m->FParent = nullptr;
  noteShapeChange();
  if (FPacked) {
    std::size_t sz = fixedSizeOf(FBaseType);
    m->FData = m->FInline;
    m->FOwner = nullptr;
    // Erasing the slot shifts the later ones down, so all members are repointed.
    FPackBuf.erase(FPackBuf.begin() + static_cast<std::ptrdiff_t>(pos * sz),
                   FPackBuf.begin() + static_cast<std::ptrdiff_t>((pos + 1) * sz));
    rebindPacked();
  }
}

// -- comparison and assignment rules --------------------------------------------------------------

bool TTypedValue::unitsMatch(std::string_view sUnit1, std::string_view sUnit2) {
  // Blanks and one enclosing pair of parentheses are removed first, so "(kg)" matches "kg". An
  // empty unit matches anything, and each listed pair matches in either order. Comparison is
  // case-sensitive.
  auto strip = [](std::string_view u) {
    u = blanksTrimmedView(u);
    if (u.size() >= 2 && u.front() == '(' && u.back() == ')') u = u.substr(1, u.size() - 2);
    return u;
  };
  std::string_view a = strip(sUnit1), b = strip(sUnit2);
  if (a == b || a.empty() || b.empty()) return true;
  static constexpr std::string_view kPairs[][2] = {{"g/cm^3", "Mg/m^3"},
                                                   {"m^3/m^3", "mm/mm"},
                                                   {"ppm", "mg/kg"},
                                                   {"g/cc", "Mg/m^3"},
                                                   {"0-1", "-"}};
  for (const auto& p : kPairs)
    if ((a == p[0] && b == p[1]) || (a == p[1] && b == p[0])) return true;
  return false;
}

namespace {

// 0 is an exact type match, 1 a permitted conversion and 2 a refusal. A numeric source whose units
// do not match, such as "kg" against "m", is refused even when the types are equal.
int scalarAssign(TBaseType dst, std::string_view dstUnits, TBaseType src,
                 std::string_view srcUnits) {
  int r = 2;
  if (dst == src)
    r = 0;
  else if (isInteger(dst) && isInteger(src))
    r = 1;
  else if (isReal(dst) && isNumeric(src))
    r = 1;
  else if ((dst == btyWChar || dst == btyString || dst == btyWString) && src == btyChar)
    r = 1;
  else if (dst == btyWString && (src == btyWChar || src == btyString))
    r = 1;
  if (isNumeric(src) && !TTypedValue::unitsMatch(dstUnits, srcUnits)) r = 2;
  return r;
}

}  // namespace

// Arrays compare element blueprints when both sides have one. When only one side does, it must be
// scalar and is compared with the other side's base type. Units that a type does not take count as
// "-".
int TTypedValue::canAssignFrom(const TTypedValue* srcValue) const {
  if (!srcValue) return 2;
  const TTypedValue& src = *srcValue;
  if (src.FIsScalar) {
    if (!FIsScalar) return 2;
    return scalarAssign(FBaseType, FUnit, src.FBaseType, src.FUnit);
  }
  if (src.FIsArray) {
    if (!FIsArray) return 2;
    const TTypedValue* de = elementOf(*this);
    const TTypedValue* se = elementOf(src);
    if (de && se) return de->canAssignFrom(se);
    std::string_view du = takesUnits(FBaseType) ? std::string_view(FUnit) : "-";
    std::string_view su = takesUnits(src.FBaseType) ? std::string_view(src.FUnit) : "-";
    if (!de && !se) return scalarAssign(FBaseType, du, src.FBaseType, su);
    if (de) return de->FIsScalar ? scalarAssign(de->FBaseType, de->FUnit, src.FBaseType, su) : 2;
    return se->FIsScalar ? scalarAssign(FBaseType, du, se->FBaseType, se->FUnit) : 2;
  }
  // For records, 0 needs the same field count, matching names in order and every field exact.
  // Otherwise each source field must exist here by name and not be refused, giving 1, else 2.
  // Fields found only in the destination do not count against the result.
  if (src.FIsRecord) {
    if (!FIsRecord) return 2;
    int result = 1;
    if (FMembers.size() == src.FMembers.size()) {
      result = 0;
      for (std::size_t i = 0; i < FMembers.size() && result == 0; ++i) {
        if (!sameTextIgnoringCase(FMembers[i]->FName, src.FMembers[i]->FName) ||
            FMembers[i]->canAssignFrom(src.FMembers[i].get()) != 0)
          result = 1;
      }
    }
    if (result == 1) {
      for (const auto& sf : src.FMembers) {
        const TTypedValue* df = getFieldByName(sf->FName);
        if (!df || df->canAssignFrom(sf.get()) == 2) return 2;
      }
    }
    return result;
  }
  return 2;
}

// Names and units are not compared. Two packed arrays compare their buffers bytewise, and other
// containers compare members pairwise in order, relying on the equal counts checked first.
bool TTypedValue::equals(const TTypedValue* otherValue) const {
  if (!otherValue) return false;
  const TTypedValue& o = *otherValue;
  if (FBaseType != o.FBaseType || FIsArray != o.FIsArray || FIsRecord != o.FIsRecord ||
      Count() != o.Count() || dataSize() != o.dataSize())
    return false;
  if (FIsScalar) {
    if (isText(FBaseType)) return FText == o.FText;
    std::size_t sz = dataSize();
    return sz == 0 || std::memcmp(FData, o.FData, sz) == 0;
  }
  if (FPacked && o.FPacked) return FPackBuf == o.FPackBuf;
  for (std::size_t i = 0; i < FMembers.size(); ++i)
    if (!FMembers[i]->equals(o.FMembers[i].get())) return false;
  return true;
}

}  // namespace vdn

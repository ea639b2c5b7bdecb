// The value model of the system: a tree of typed values (scalar, array or record) with names,
// units, conversions between base types, assignment rules and the data-block byte form that
// values travel in between components.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vdn {

class XMLNode;
class TSDMLParser;

// Base types, in their fixed order (ordinals 0 to 12).
enum TBaseType : int {
  btyNull = 0,
  btyInt1,
  btyInt2,
  btyInt4,
  btyInt8,
  btySingle,
  btyDouble,
  btyChar,
  btyBool,
  btyWChar,
  btyString,
  btyWString,
  btyDefined,
};
inline constexpr int BASE_TYPE_COUNT = 13;
// Most values one array may grow to from a document or a data block (elements times the values
// in each), so that a damaged count cannot exhaust memory.
inline constexpr std::size_t MAX_ARRAY_VALUES = 1000000;
// Elements that take no bytes in a data block (empty records) are capped far lower: a block
// can claim any number of them for free.
inline constexpr std::size_t MAX_EMPTY_BLOCK_VALUES = 65536;

// A set of base types: bit n stands for the base type of ordinal n.
using TBaseTypeSet = std::uint16_t;
constexpr TBaseTypeSet baseTypeBit(TBaseType t) { return static_cast<TBaseTypeSet>(1u << t); }
constexpr bool inTypeSet(TBaseType t, TBaseTypeSet set) { return (set & baseTypeBit(t)) != 0; }

// The base types each base type converts to and from.
extern const std::array<TBaseTypeSet, BASE_TYPE_COUNT> compatibleTypes;

// Kind words: "integer1" ... "defined"; "" for btyNull.
std::string_view typeNameOf(TBaseType t);
// The base type whose kind word equals `kind` exactly; btyNull for "" or an unknown word.
TBaseType baseTypeFromName(std::string_view kind);
// The type code a variant-encoded parameter carries: 2 for integers, 4 for reals, 8 for texts,
// 1 for anything else.
int variantTypeCode(TBaseType t);
// Size of a fixed-size scalar's data (1, 2, 4 or 8 bytes); 0 for string, wstring, null, defined.
// Inline: every field of every data block asks it.
// The table is at namespace scope: as a local of the function it would be built on the stack
// at every call.
inline constexpr std::uint8_t kFixedSizes[BASE_TYPE_COUNT] = {0, 1, 2, 4, 8, 4, 8,
                                                               1, 1, 2, 0, 0, 0};
constexpr std::size_t fixedSizeOf(TBaseType t) {
  return (t >= 0 && t < BASE_TYPE_COUNT) ? kFixedSizes[t] : 0;
}

// Copies a fixed-size scalar's bytes with a copy of constant size: no library call per value.
inline void copyFixed(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
  switch (size) {
    case 8:
      std::memcpy(to, from, 8);
      break;
    case 4:
      std::memcpy(to, from, 4);
      break;
    case 2:
      std::memcpy(to, from, 2);
      break;
    case 1:
      *to = *from;
      break;
    default:
      std::memcpy(to, from, size);
  }
}

// The text form of single and double values ("0.0", "2.0", "1.5", "1.00000000000000E-7").
std::string formatRealValue(double x);
// The shortest text that reads back to the same double: "2", "0.1", "1E-7", "1.5E20".
std::string formatGeneralReal(double x);
std::string formatGeneralReal(float x);

// Escapes a text for XML element content, or (attribute) for a double-quoted attribute, so that
// a reader gets back exactly the same text: markup characters, CR and other control characters
// become references; quotes only in attributes.
std::string escapeXMLValue(std::string_view text, bool attribute = false);

// Failures of the value model; the message is the system's text.
class TypedValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value tree. Abstract: member creation and XML forms belong to the descendants
// (TDDMLValue, TSDMLValue, TInitValue, ...). Members are owned; a tree holds values of one class.
class TTypedValue {
 public:
  virtual ~TTypedValue();
  TTypedValue(const TTypedValue&) = delete;
  TTypedValue& operator=(const TTypedValue&) = delete;

  // -- properties ------------------------------------------------------------------------------
  const std::string& name() const noexcept { return FName; }
  void setName(std::string_view n) {
    FName = n;
    noteShapeChange();
  }
  // A count that moves whenever this value's or a member's shape, members, names or base type
  // change, but not when data is written: a reader that saw the same count on the same value
  // finds the same tree. Counts are drawn from one sequence, so a new value never repeats the
  // count of one that lived at its address before.
  std::uint64_t shapeCount() const noexcept { return FShapeCount; }
  TBaseType baseType() const noexcept { return FBaseType; }
  // A scalar's fixed-size bytes (null for texts, arrays, records and a scalar without data),
  // for readers that convert numbers on their own.
  const std::uint8_t* scalarBytes() const noexcept { return FIsScalar ? FData : nullptr; }
  // A fixed-size scalar's own bytes, for a writer that keeps them and writes its number in
  // place (as many bytes as its base type takes, little-endian); null for any other value and
  // for an element of a packed array, whose bytes move with the array. They stay where they are
  // and of that base type while the shape count of the outermost value holding it is the same.
  std::uint8_t* fixedScalarBytes() noexcept {
    return FIsScalar && !FOwner && fixedSizeOf(FBaseType) > 0 ? FData : nullptr;
  }
  const std::string& units() const noexcept { return FUnit; }
  // Takes effect only for base types integer1 to double and boolean, on scalars and arrays
  // (an array passes them to its elements, or to its template when it has none).
  void setUnits(std::string_view u);
  bool isScalar() const noexcept { return FIsScalar; }
  bool isArray() const noexcept { return FIsArray; }
  bool isRecord() const noexcept { return FIsRecord; }
  // A string's or wide string's character count, an array's or record's member count, else 0.
  int Count() const noexcept;
  // Number of members (0 for a scalar).
  int memberCount() const noexcept { return static_cast<int>(FMembers.size()); }
  std::string_view typeName() const { return typeNameOf(FBaseType); }
  // Number of values in the tree: this one, its members and theirs (templates not counted).
  std::size_t nodeCount() const;

  // -- members ---------------------------------------------------------------------------------
  // 1-based; a scalar is its own member 1; index 0 of an array is its template, else its first
  // element. nullptr for none. Inline: readers of records and arrays ask it for every member.
  TTypedValue* getMember(int index) const {
    if (index >= 1 && !FIsScalar && static_cast<std::size_t>(index) <= FMembers.size())
      return FMembers[static_cast<std::size_t>(index) - 1].get();
    return otherMember(index);
  }
  // Member i (0-based) of a record or array known to hold more than i members; unchecked.
  TTypedValue* memberAt(std::size_t i) const noexcept { return FMembers[i].get(); }
  // Records only (raises "Cannot access members for scalar or array"); names compare
  // case-insensitively; nullptr when no field matches.
  TTypedValue* getFieldByName(std::string_view sName) const;
  bool hasField(std::string_view sName) const;
  // The element kept by an array whose elements were all removed; nullptr when none.
  TTypedValue* elementTemplate() const noexcept { return childTemplate.get(); }
  void setElementCount(int dim);
  void deleteElement(int index);
  // Appends and owns the member; ignored for a scalar or a null member.
  void addMember(std::unique_ptr<TTypedValue> newMember);

  // -- reading (raise TypedValueError with the system's texts) ---------------------------------
  // Inline for the usual, a 4-byte integer holding its value.
  std::int64_t asInteger() const {
    if (FBaseType == btyInt4 && FIsScalar && FData) [[likely]] {
      std::int32_t v;
      std::memcpy(&v, FData, sizeof v);
      return v;
    }
    return convertedInteger();
  }
  // Inline for the usual, a single holding its value.
  float asSingle() const {
    if (FBaseType == btySingle && FIsScalar && FData) [[likely]] {
      float v;
      std::memcpy(&v, FData, sizeof v);
      return v;
    }
    return convertedSingle();
  }
  // Inline for the usual, a double holding its value; anything else converts or raises.
  double asDouble() const {
    if (FBaseType == btyDouble && FIsScalar && FData) [[likely]] {
      double v;
      std::memcpy(&v, FData, sizeof v);
      return v;
    }
    return convertedDouble();
  }
  bool asBoolean() const;
  char asChar() const;
  char16_t asWideChar() const;
  std::string asString() const;      // UTF-8
  std::u16string asUnicode() const;  // UTF-16
  std::string asStr() const;         // asUnicode as UTF-8 text
  // asString escaped for XML element content so that it reads back unchanged.
  std::string asEscapedString() const;
  // Any shape: "[a, b]" for arrays, "[name: text, ...]" for records.
  std::string asText() const;

  // -- writing -----------------------------------------------------------------------------------
  // Inline for the usual, a 4-byte integer or a double that holds a value already: the same
  // bytes the conversions below would store.
  void setValue(std::int64_t iValue) {
    if (FBaseType == btyInt4 && FIsScalar && FData) [[likely]] {
      const auto v = static_cast<std::int32_t>(iValue);
      std::memcpy(FData, &v, sizeof v);
      return;
    }
    setIntegerValue(iValue);
  }
  // Inline for the usual, a single that holds a value already.
  void setValue(float fValue) {
    if (FBaseType == btySingle && FIsScalar && FData) [[likely]] {
      std::memcpy(FData, &fValue, sizeof fValue);
      return;
    }
    setSingleValue(fValue);
  }
  void setValue(double dValue) {
    if (FBaseType == btyDouble && FIsScalar && FData) [[likely]] {
      std::memcpy(FData, &dValue, sizeof dValue);
      return;
    }
    setRealValue(dValue);
  }
  void setValue(bool bValue);
  void setValue(char chValue);
  void setValue(std::string_view sValue);  // UTF-8
  void setValue(char16_t wcValue);
  void setValue(std::u16string_view wsValue);
  void setValue(const char* sValue) { setValue(std::string_view(sValue)); }
  void setValue(const std::string& sValue) { setValue(std::string_view(sValue)); }
  void setValue(const char16_t* wsValue) { setValue(std::u16string_view(wsValue)); }
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t> &&
           !std::same_as<T, std::int64_t>) void setValue(T iValue) {
    setValue(static_cast<std::int64_t>(iValue));
  }
  // Assignment of a whole value with conversion; false for nullptr. Raises
  // "Incompatible assignment from <source> to <this>" when the shapes or types disagree.
  bool setValue(const TTypedValue* srcValue);
  bool setValue(const TTypedValue& srcValue) { return setValue(&srcValue); }

  // -- comparison and assignment rules ---------------------------------------------------------
  bool equals(const TTypedValue* otherValue) const;
  // 0 the same type, 1 assignable with conversion, 2 not assignable. Never changes either value.
  int canAssignFrom(const TTypedValue* srcValue) const;
  static bool unitsMatch(std::string_view sUnit1, std::string_view sUnit2);

  // -- data block --------------------------------------------------------------------------------
  // Size of the value's data block in bytes. Inline for scalars and empty values, as most
  // values sent are.
  std::size_t sizeBytes() const {
    if (FIsScalar) return dataSize();
    if (FMembers.empty() && !FPacked) return FIsArray ? 4 : 0;
    return memberSizeBytes();
  }
  // Writes the block at dataPtr, which must hold at least sizeBytes() bytes.
  void getData(std::uint8_t* dataPtr) const;
  // The block of a value of fixed-size parts (a scalar of fixed size holding data, or a record
  // of only such fields) written at dataPtr in one pass, when it takes at most `room` bytes: its
  // size. NOT_FLAT for any other value or a block that does not fit; the bytes at dataPtr are
  // then undefined, and getData writes the block.
  // Inline for scalars and empty values, as sizeBytes.
  static constexpr std::size_t NOT_FLAT = static_cast<std::size_t>(-1);
  std::size_t getFlatData(std::uint8_t* dataPtr, std::size_t room) const {
    if (FIsScalar) {
      const std::size_t sz = FData ? fixedSizeOf(FBaseType) : 0;
      if (sz == 0 || sz > room) return NOT_FLAT;
      copyFixed(dataPtr, FData, sz);
      return sz;
    }
    if (FIsArray || FPacked) return NOT_FLAT;
    return FMembers.empty() ? 0 : flatRecordData(dataPtr, room);
  }
  std::vector<std::uint8_t> getData() const;
  // Reads the value from a block of `size` bytes and returns the bytes consumed. A null or empty
  // block empties an array and leaves a scalar or record unchanged (returns 0). A block that is
  // too short, or carries a negative or impossible count, raises TypedValueError naming the
  // value; nothing beyond `size` is ever read.
  // Inline for a fixed-size scalar holding data, as most driver values are: one copy, the same
  // checks as the walk.
  std::size_t setData(const std::uint8_t* newData, std::size_t size) {
    if (FIsScalar && FData && newData) {
      const std::size_t sz = fixedSizeOf(FBaseType);
      if (sz > 0 && size >= sz) {
        copyFixed(FData, newData, sz);
        return sz;
      }
    }
    return setOtherData(newData, size);
  }
  std::size_t setData(const std::vector<std::uint8_t>& block) {
    return setData(block.data(), block.size());
  }
  // Byte copies through a block; the two values must have the same structure.
  void copyFrom(const TTypedValue* srcValue);
  void copyDataTo(TTypedValue* dest) const;

  // -- the descendant's forms ------------------------------------------------------------------
  // Appends a copy (of the descendant's class) of the blueprint as a member.
  virtual void newMember(const TTypedValue& bluePrintValue) = 0;
  // Appends a new scalar member to an array or record and returns it; nullptr otherwise.
  virtual TTypedValue* addScalar(std::string_view sName, TBaseType aType) = 0;
  // The whole XML element of `value` in the descendant's form; startIndent < 0: one line.
  virtual std::string getText(const TTypedValue& value, int startIndent, int tab) const = 0;
  std::string getText(int startIndent = -1, int tab = 0) const {
    return getText(*this, startIndent, tab);
  }
  // Attributes and content of `value`'s element.
  virtual std::string writeBodyXML(const TTypedValue& value, int indent, int tab) const = 0;
  // The kind (withKind), array, count (withCount, of a non-empty array) and unit attributes.
  static std::string typeAttributes(const TTypedValue& value, bool withKind, bool withCount);

 protected:
  // Base part of Create (sXML, abaseType): base type from the kind word, no shape yet.
  explicit TTypedValue(std::string_view abaseType = {});
  explicit TTypedValue(TBaseType abaseType);

  // Makes this value a zeroed scalar (units "-") of the base type.
  void initScalar(std::string_view sName, TBaseType aType);
  // Makes this value an empty array (units "-") of the base type.
  void initArray(std::string_view arrayName, TBaseType aType);
  // Base part of a copy: name, units, base type, shape, then data or members (newMember).
  void initFromValue(const TTypedValue& source);
  // Builds from an XML text / from a node of a document `parentParser` holds.
  void buildFromXML(std::string_view sXML);
  void buildFromNode(TSDMLParser& parentParser, XMLNode baseNode);

  // The descendants' constructors, run from their own bodies so that the virtual operations
  // reach the descendant. Building failures raise "Cannot create " + the XML text.
  void createFromXML(std::string_view sXML);
  void createFromNode(TSDMLParser& parentParser, XMLNode baseNode);
  void createArray(std::string_view arrayName, TBaseType aType, int noElements);
  void createArray(std::string_view arrayName, const TTypedValue& baseValue, int noElements);

  // The forms a descendant is built in. Each descendant's constructor passes its arguments on
  // from its own body, so that the virtual operations reach the descendant:
  //   ()                                   the unnamed empty record "<type/>";
  //   (sXML, abaseType)                    a type text; abaseType (a kind word, usually empty)
  //                                        overrides the text's kind; an empty text leaves only
  //                                        the base type;
  //   (sName, abaseType)                   a zero scalar with units "-";
  //   (arrayName, abaseType, noElements)   an array of zero scalars; with 0 one scalar is kept
  //                                        as the element template;
  //   (arrayName, baseValue, noElements)   an array shaped by baseValue: plain scalars of its
  //                                        base type for a scalar blueprint, copies of it for a
  //                                        record or array blueprint;
  //   (parentParser, baseNode, abaseType)  a member from an element node of a document being read;
  //   (typedValue)                         a copy (scalars keep their value).
  void build();
  void build(std::string_view sXML, std::string_view abaseType);
  void build(std::string_view sName, TBaseType abaseType);
  void build(std::string_view arrayName, TBaseType abaseType, int noElements);
  void build(std::string_view arrayName, const TTypedValue& baseValue, int noElements);
  void build(TSDMLParser& parentParser, XMLNode baseNode, std::string_view abaseType);
  void build(const TTypedValue& typedValue);
  // Whether build takes these arguments (defined below the class, where it is complete): the
  // descendants' constructors take just those.
  template <class... Args>
  static const bool kBuildable;

  // A new member of the descendant's class T, built from args and appended.
  template <class T, class... Args>
  T* addOwnMember(Args&&... args) {
    auto m = std::make_unique<T>(std::forward<Args>(args)...);
    T* p = m.get();
    addMember(std::move(m));
    return p;
  }

  // Pieces of the descendants' writers. indent < 0 writes one line, else CR LF line ends.
  static const char* lineEnd(int indent) { return indent < 0 ? "" : "\r\n"; }
  static std::string blanks(int n) {
    return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
  }

  virtual void readTypeFromParser();
  virtual void buildMembers() = 0;
  // Zeroed data for a scalar; descendants extend it to read their value while building.
  virtual void initScalarData();

  void finishBuild();
  TBaseType firstElementBaseType() const;
  void setShape(bool scalar, bool array, bool record) {
    if (!array) unpack();
    if (scalar || array) FFlat.reset();  // a layout is only a record's
    if (scalar != FIsScalar || array != FIsArray || record != FIsRecord) noteShapeChange();
    FIsScalar = scalar;
    FIsArray = array;
    FIsRecord = record;
  }
  // Element bytes are kept side by side only for the base type they were packed for.
  void setBaseType(TBaseType t) {
    if (t != FBaseType) {
      unpack();
      noteShapeChange();
    }
    FBaseType = t;
  }
  // Moves the shape count of this value and of every value holding it.
  void noteShapeChange() noexcept;
  void setRawUnits(std::string_view u) { FUnit = u; }
  void dropScalarData();

  std::string FName;
  std::string FUnit = "-";
  TBaseType FBaseType = btyNull;
  bool FIsScalar = false;
  bool FIsArray = false;
  bool FIsRecord = false;
  // The element reader while building from XML; meaningless afterwards.
  TSDMLParser* parser = nullptr;

 private:
  friend struct TypedValueAccess;

  // getMember for a scalar, index 0 and indexes out of range.
  TTypedValue* otherMember(int index) const;
  static std::uint64_t nextShapeCount() noexcept;
  std::uint64_t FShapeCount = nextShapeCount();
  TTypedValue* FParent = nullptr;  // the array or record holding this member (or template)
  void appendMember(std::unique_ptr<TTypedValue> m);
  std::unique_ptr<TTypedValue> popLastMember();
  bool conformsToPack(const TTypedValue& m) const;
  void unpack();
  void rebindPacked();
  std::size_t memberSizeBytes() const;
  std::size_t flatRecordData(std::uint8_t* dataPtr, std::size_t room) const;
  void writeBlock(std::uint8_t*& p) const;
  void readBlock(const std::uint8_t*& p, std::size_t& remain, const std::string& owner);
  void readMembers(const std::uint8_t*& p, std::size_t& remain, const std::string& inner);
  double convertedDouble() const;  // asDouble of anything but a double holding its value
  // asInteger likewise; a text is parsed in 64 bits, or (wide64 false) in 32 as a text written
  // to an integer of up to 4 bytes is.
  std::int64_t convertedInteger(bool wide64 = true) const;
  void setIntegerValue(std::int64_t iValue);  // setValue(std::int64_t) with its conversions
  void setRealValue(double dValue);           // setValue(double) likewise
  float convertedSingle() const;              // asSingle likewise
  void setSingleValue(float fValue);          // setValue(float) likewise
  // setData for all but a fixed-size scalar, apart so that the scalar's path stays short.
  std::size_t setOtherData(const std::uint8_t* newData, std::size_t size);  // setData's others
  std::size_t setBlockData(const std::uint8_t* newData, std::size_t size);
  std::size_t walkBlockData(const std::uint8_t* newData, std::size_t size);  // its full walk
  void readScalarBlock(const std::uint8_t*& p, std::size_t& remain, const std::string& owner);
  std::size_t minBlockSize() const;
  std::size_t dataSize() const noexcept {
    if (FBaseType == btyString || FBaseType == btyWString) return FHasText ? 4 + FText.size() : 0;
    return FData ? fixedSizeOf(FBaseType) : 0;
  }
  // Raises unless this is a scalar of a base type in the set; the check is inline, the raising
  // is not.
  void checkNumericWrite(TBaseTypeSet set, const char* what) const {
    if (!FIsScalar || !inTypeSet(FBaseType, set)) numericWriteRefused(what);
  }
  [[noreturn]] void numericWriteRefused(const char* what) const;
  void storeInt(std::int64_t v);
  void storeReal(double v, const char* what);
  void storeText(std::string_view utf8);
  void storeWText(std::u16string_view w);
  const std::uint8_t* bytes() const noexcept { return FData; }
  std::uint8_t* bytes() noexcept { return FData; }

  // Scalar data. A fixed-size scalar keeps its bytes inline, or, as an element of a packed array,
  // in a slot of the array's contiguous buffer; strings keep their bytes in FText (UTF-8, or
  // UTF-16LE code units for a wide string).
  alignas(8) std::uint8_t FInline[8] = {};
  std::uint8_t* FData = nullptr;  // null: no data
  std::string FText;
  bool FHasText = false;

  std::vector<std::unique_ptr<TTypedValue>> FMembers;
  std::unique_ptr<TTypedValue> childTemplate;

  // The members of a value that is not an array, as they were added: where each keeps its bytes
  // and how many, while every one is a fixed-size scalar holding data (a time step, say), so
  // that its block is written and read in one pass without examining each member. Such a
  // value's members change only by being added, and a fixed-size scalar's bytes never move once
  // it holds data unless it is an element of a packed array, so the layout stays true. Whatever
  // else changes the members (emptying, a change of shape, the destructor) drops the layout
  // first, and an addition drops it unless the member is in place, so a kept layout is the
  // members' as they are.
  struct FlatField {
    std::uint8_t* data;
    std::size_t size;
  };
  struct FlatLayout {
    std::vector<FlatField> fields;
    std::size_t total = 0;
    // The fields are whole times of 4, 4 and 8 bytes each (a day, a second and its fraction, as
    // a time step's two): copied without examining each field's size.
    bool times = false;
    bool timesSoFar = true;  // the fields so far follow that pattern
    bool twoTimes = false;   // exactly two such times, as a time step's six fields
    // Every field is of 4 bytes (integers, singles): copied without examining any field's size.
    bool fours = true;
  };
  // Null: none kept (an array, a scalar, a member of another kind, or members removed); kept
  // only for a record that had it from its first member on.
  std::unique_ptr<FlatLayout> FFlat;
  void noteAddedMember(const TTypedValue& m) noexcept;
  const FlatLayout* flatLayout() const noexcept { return FFlat.get(); }

  // An array of fixed-size scalars of its own base type keeps their bytes side by side, so its
  // block is one copy. FPacked says whether every member lives in FPackBuf.
  bool FPacked = false;
  std::vector<std::uint8_t> FPackBuf;
  TTypedValue* FOwner = nullptr;  // the packed array holding this element's bytes
};

template <class... Args>
inline const bool TTypedValue::kBuildable =
    requires(TTypedValue& v, Args&&... args) { v.build(std::forward<Args>(args)...); };

}  // namespace vdn

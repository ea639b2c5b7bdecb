// The base of every farm-system library object: an attribute record built from the class's
// type text, an owned tree of children, an item code naming the kind, copying, structural
// checks, descriptions, and the object XML and library files the objects are stored in.
#pragma once

#include "core/ddmlvalue.h"
#include "core/stddate.h"
#include "core/xmlparser.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TTreeParser;

// Failures of the farm-system objects; the message is the system's text.
class FarmSystemError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A library file or object XML that cannot be read; the message names the source and the cause.
class LibraryFormatError : public FarmSystemError {
 public:
  using FarmSystemError::FarmSystemError;
};

// The kinds of farm-system items. The numbers are those stored files give (the "type" of a node,
// and in item codes), so they never change.
enum TFarmItemKind : int {
  ikReport = 0,
  ikManagementPolicy = 1,
  ikLivestock = 2,
  ikSoilWater = 3,
  ikCosts = 4,
  ikGrasses = 5,
  ikWeather = 6,
  ikPaddock = 7,
  ikLibrary = 8,
  ikProperty = 9,
  ikFolder = 10,
  ikPasture = 11,
  ikSoil = 12,
  ikFarmSystem = 13,
  ikReplacementRule = 14,
  ikReproductionRule = 15,
  ikMaintFeedingRule = 16,
  ikGrazingRule = 17,
  ikStockingRateRule = 18,
  ikProdFeedingRule = 19,
  ikHayCuttingRule = 20,
  ikPrices = 21,
  ikSupplement = 22,
  ikManagementRule = 23,
  ikAnalysis = 24,
  ikIssue = 25,
  ikEnterprise = 26,
  ikShearingRule = 27,
  ikAnimalHusbandry = 28,
  ikPastureRule = 29,
};

inline constexpr int ITEM_TYPE_COUNT = 30;
// Display names of the item types 0..29.
extern const std::array<const char*, ITEM_TYPE_COUNT> ItemTypeNames;

int itemTypeOfCode(int itemCode);                   // code mod 100
bool isFolderCode(int itemCode);                    // code div 100 > 0
int generateItemCode(int itemType, bool isFolder);  // the type, or type + 100
// The table's name of a type 0..29; "item type N" for any other number.
std::string itemTypeName(int itemType);

// A set of item types 1..29 (bit 0 unused).
using TypeSet = std::bitset<ITEM_TYPE_COUNT>;

// The four fields every class's type text begins with, as DDML field elements.
extern const char* const STANDARD_FIELDS_DDML;

// The opening of an object's HTML table: the table tag of the class, the caption (the item-type
// name in bold, ": " + the name when it is not empty and differs) and "<tbody>", each line
// ended by CR LF. The texts are escaped.
std::string htmlTableStart(std::string_view tableClass, int itemType, std::string_view name);

// What the library reader accepts; a setting, process-wide.
struct TLibraryReaderLimits {
  std::size_t maxDecompressedBytes = std::size_t(256) << 20;
  int maxNodeDepth = 200;
};
TLibraryReaderLimits& libraryReaderLimits();

// The local wall-clock time as seconds from 1 Jan 1970 00:00 (as if local time were UTC): what
// the library writer stamps. Replaceable for tests; an empty function restores the real clock.
using TLocalClock = std::function<std::int64_t()>;
void setLibraryClock(TLocalClock clock);
std::int64_t libraryClockNow();
// Days since 30 Dec 1899 of such a clock value.
double localClockToDateTime(std::int64_t localSeconds);
// A date-time (days since 30 Dec 1899) as "dd mmm yyyy hh:mm" or, withSeconds, "...:ss";
// "" outside the years 1..9999.
std::string formatDateTimeText(double dateTime, bool withSeconds);

class TSownfieldObject {
 public:
  TSownfieldObject();
  virtual ~TSownfieldObject();
  TSownfieldObject(const TSownfieldObject&) = delete;
  TSownfieldObject& operator=(const TSownfieldObject&) = delete;

  // -- properties --------------------------------------------------------------------------------
  int ItemType() const { return itemTypeOfCode(FItemCode); }
  int ItemCode() const { return FItemCode; }
  std::string ID() const;
  void setID(std::string_view id);
  std::string Name() const;
  void setName(std::string_view name);
  std::string Descr() const;
  void setDescr(std::string_view descr);
  double ChangedTime() const;
  void setChangedTime(double t);
  std::string ObjectType() const { return GetObjectType(); }
  TSownfieldObject* Parent() const { return FParent; }
  void setParent(TSownfieldObject* parent) { FParent = parent; }
  bool AllowParamEditing() const { return FAllowParamEdits; }
  void setAllowParamEditing(bool b) { FAllowParamEdits = b; }
  bool AllowSave() const { return FAllowSave; }
  void setAllowSave(bool b) { FAllowSave = b; }
  double Version() const { return FVersion; }
  double ParsedVersion() const { return FParsedVersion; }
  const std::string& DDMLType() const { return FDDMLType; }
  // The attribute record; nullptr until initAttributes.
  TDDMLValue* attributeRecord() const { return attributes.get(); }
  // A field of the record by name (case-insensitive); nullptr when absent.
  TTypedValue* field(std::string_view fieldName) const;

  // The object exists but has not been configured.
  bool Empty = false;

  static std::string generateID();

  // -- tolerant accessors: getters give the default for a missing (or unreadable) value,
  //    setters do nothing for a missing value ------------------------------------------------
  static std::string getStrValue(const TTypedValue* value, std::string_view def = {});
  static double getRealValue(const TTypedValue* value, double def = 0.0);
  static std::int64_t getIntValue(const TTypedValue* value, std::int64_t def = 0);
  static bool getBoolValue(const TTypedValue* value, bool def = false);
  static TPackedDate getDateValue(const TTypedValue* value);
  static std::string getFieldStr(const TTypedValue* record, std::string_view fieldName,
                                 std::string_view def = {});
  static void setStrValue(TTypedValue* value, std::string_view text);
  static void setRealValue(TTypedValue* value, double x);
  static void setIntValue(TTypedValue* value, std::int64_t n);
  static void setBoolValue(TTypedValue* value, bool b);
  static void setDateValue(TTypedValue* value, TPackedDate date);

  // -- children ----------------------------------------------------------------------------------
  int childCount() const { return static_cast<int>(FCompList.size()); }
  TSownfieldObject* getChildComponent(int index) const;
  std::vector<TSownfieldObject*>& getChildComponents(std::vector<TSownfieldObject*>& childList,
                                                     bool recurse) const;
  std::vector<TSownfieldObject*>& findAllChildObjectsOfType(
      int iItemType, std::vector<TSownfieldObject*>& childList) const;
  TSownfieldObject* findFirstObjectOfType(int iItemType, bool recurse) const;
  // A new child from createNewObj(generateItemCode(type, folder)), appended when atIndex is
  // below 0 or past the end, else inserted there; nullptr when the class makes nothing.
  TSownfieldObject* createChildObj(int iItemType, bool aFolder, std::string_view name,
                                   bool createEmpty, int atIndex);
  virtual TSownfieldObject* createChildObj(int iItemType, bool aFolder, std::string_view name,
                                           bool createEmpty);
  TSownfieldObject* addChildObj(std::unique_ptr<TSownfieldObject> newObj);
  TSownfieldObject* insertChildObj(std::unique_ptr<TSownfieldObject> newObj, int atIndex);
  void deleteChild(const TSownfieldObject* objItem);
  void deleteChild(int index);
  void deleteChildren();
  void deleteChildren(int iItemType);
  int moveChild(int curIndex, int newIndex);
  bool moveChild(const TSownfieldObject* child, int direction);
  bool anyDescendantEmpty() const;
  bool isFolder() const { return isFolderCode(FItemCode); }
  bool sameStructure(const TSownfieldObject& other, bool recurse) const;
  int indexOfChild(const TSownfieldObject* child) const;

  // -- copying -----------------------------------------------------------------------------------
  virtual void copyFrom(const TTypedValue& source);
  virtual void copyFrom(const TSownfieldObject& source);
  virtual void copyFrom(const TSownfieldObject& source, bool copyId, bool copyName);
  virtual void copyTo(TTypedValue* dest) const;
  virtual void copyAllTo(TSownfieldObject& dest, bool copyID) const;
  bool copyEachChildFrom(const TSownfieldObject& srcObj, bool recurse, bool copyID, bool copyName);
  virtual bool copyInit(std::string_view initName, const TTypedValue& source);
  std::string askOverwrite(const TSownfieldObject& srcObj) const;

  // -- checks and versions -----------------------------------------------------------------------
  virtual int testValidity(std::string& sMessage, bool bRecurse);
  virtual int checkStructure(bool doFix, std::string& sMessage);
  int checkIDS(bool makeAllUnique);
  virtual bool canContain(int iItemType) const;
  virtual TypeSet shouldContain() const;
  bool isOlderVersion(double v) const;

  // -- descriptions ------------------------------------------------------------------------------
  virtual std::string description() const;
  virtual std::string descriptionBrief() const;
  virtual std::string asHTML(bool bRecurse) const;
  virtual bool edit() = 0;
  virtual void setToDefault() {}

  // -- object XML and library files --------------------------------------------------------------
  std::string saveToXML(bool formatted) const;
  std::string asSDMLInit(int indent, int tab) const;
  // The compressed library file, replacing the target only once it is written whole.
  virtual void saveToFile(const std::string& filename);
  // A library file, plain or compressed; the object becomes the file's top node.
  virtual void loadFromFile(const std::string& filename);
  // Object XML (UTF-8 text in memory) whose document element is this object's node.
  virtual void loadFromXML(std::string_view sXML);
  // Reads into this object from a parsed node. The whole node tree is checked first (item
  // codes, nesting), so a LibraryFormatError leaves the object untouched; a factory that
  // refuses a code stops the load with the objects read so far kept.
  virtual void loadFromDOC(TTreeParser& parser, XMLNode docTopNode);
  // One child node, appended to this object; nullptr (node and subtree skipped) when this
  // object cannot hold its type or its factory makes nothing of the code.
  virtual TSownfieldObject* loadChildFromDOC(TTreeParser& parser, XMLNode node,
                                             TSownfieldObject* parent);
  // The "type" attribute; raises LibraryFormatError naming the node when it is not an integer.
  static int readItemCode(XMLNode node);
  // The "ver" attribute ("." or ","); 0 when missing or not a number.
  static double readVersion(XMLNode node);
  // False for a missing or empty "empty" attribute or one beginning with "f" or "F".
  static bool readEmptyFlag(XMLNode node);

  // A value of a loaded object that could not be taken: the object was marked Empty and the
  // rest of the file loads. Passed up to the root, which keeps the list.
  virtual void reportLoadWarning(const std::string& objectPath, const std::string& message);
  // The names from the root down to this object, joined by "/".
  std::string objectPath() const;

  // The class's child factory; nullptr when it makes nothing of that code.
  virtual std::unique_ptr<TSownfieldObject> createNewObj(int iItemCode);

 protected:
  virtual std::string GetObjectType() const { return {}; }
  virtual void afterLoad() {}
  void initAttributes(std::string_view typeText);

  // The library file text of this object as the root ("<library type=...>" ... "</library>").
  std::string libraryFileText() const;
  // Writes bytes (compressed or not) to the file through a temporary file beside it.
  static void writeFileAtomically(const std::string& filename, const std::string& bytes);
  // The gzip member the library writer makes for the text, stamped with the given clock value.
  static std::string compressLibraryText(const std::string& cp1252Text, const std::string& filename,
                                         std::int64_t localSeconds);

  bool FAllowParamEdits = true;
  bool FAllowSave = true;
  double FVersion = 0.0;
  double FParsedVersion = 0.0;
  std::vector<std::unique_ptr<TSownfieldObject>> FCompList;
  TSownfieldObject* FParent = nullptr;
  std::int32_t FItemCode = 0;
  std::string FDDMLType;
  std::unique_ptr<TDDMLValue> attributes;

 private:
  void nodeToXML(std::string& out, bool formatted, int depth) const;
  void loadNode(TTreeParser& parser, XMLNode node);
};

// The bytes of a library file to its UTF-8 text: plain (declaration or "<library" in front, or
// a byte-order mark) or a gzip, zlib or raw deflate stream. `where` names the source in errors.
std::string libraryTextFromBytes(std::string_view bytes, const std::string& where);

}  // namespace vdn

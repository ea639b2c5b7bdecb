/*
 * Opens a component's init-data editor and holds the values it edits. editSDML hands the
 * init-section text to a hook installed with setEditorHook or else to the vdnEditSDML entry of a
 * separate editor library, loaded on first use, and changes the text only when the user accepts.
 * TEditorInfo builds a list of TInitValue objects from a description's init properties, lets the
 * editor read and write them by name and by 1-based array index, and converts the list to and from
 * "initsection" XML.
 */
#include "framework/editutil.h"

#include "core/compdescr.h"
#include "core/dynlib.h"
#include "core/osinterface.h"
#include "core/sdmlvalue.h"
#include "core/xmlparser.h"
#include "framework/dxlexports.h"
#include "framework/xmlwriter.h"

namespace vdn {

namespace {

// An address inside whichever component library this code is linked into.
const int moduleMarker = 0;

// Null until setEditorHook installs a hook; while one is set, editSDML never touches the editor
// library.
TEditorHook& hookSlot() {
  static TEditorHook hook = nullptr;
  return hook;
}

// Loaded on the first edit and kept: window toolkits do not take being unloaded and reloaded.
std::unique_ptr<DynLib>& editorLibrary() {
  static std::unique_ptr<DynLib> lib;
  return lib;
}

// Overwrites the string at sinkData with exactly length bytes, so the text need not end in a NUL;
// a null text leaves it unchanged.
void acceptText(void* sinkData, const char* text, uint32_t length) {
  auto* out = static_cast<std::string*>(sinkData);
  if (out && text) out->assign(text, length);
}

// Decides whether copyValue fills a scalar that has no source with 0 or with an empty string.
bool isNumeric(TBaseType t) {
  return t != btyString && t != btyWString && t != btyChar && t != btyWChar && t != btyNull &&
         t != btyDefined;
}

// Recursive copy: records by field name (a field the source lacks becomes 0 or empty), arrays
// element by element.
void copyValue(TTypedValue& dest, const TTypedValue* src) {
  if (dest.isScalar()) {
    if (src) {
      dest.setValue(src);
    } else if (isNumeric(dest.baseType())) {
      dest.setValue(std::int64_t{0});
    } else {
      dest.setValue(std::string_view());
    }
  } else if (dest.isArray()) {
    // With no source the array is emptied; otherwise it takes the source's element count and each
    // 1-based element is copied.
    const int n = src ? src->memberCount() : 0;
    dest.setElementCount(n);
    for (int i = 1; i <= n; ++i) copyValue(*dest.getMember(i), src->getMember(i));
  } else if (dest.isRecord()) {
    for (int i = 1; i <= dest.memberCount(); ++i) {
      TTypedValue* f = dest.getMember(i);
      // Fields are matched by name, not position; a field absent from src, or a src that is not a
      // record, is zeroed or emptied.
      const TTypedValue* from = src && src->isRecord() ? src->getFieldByName(f->name()) : nullptr;
      copyValue(*f, from);
    }
  }
}

// Arrays become empty and records reset field by field; a scalar returns to its default only when
// it is a TInitValue that has one, and otherwise keeps its value.
void resetValue(TTypedValue& v) {
  if (v.isArray()) {
    v.setElementCount(0);
  } else if (v.isScalar()) {
    if (auto* iv = dynamic_cast<TInitValue*>(&v); iv && iv->getDefault())
      iv->setValue(iv->getDefault());
  } else {
    for (int i = 1; i <= v.memberCount(); ++i) resetValue(*v.getMember(i));
  }
}

}  // namespace

void setEditorHook(TEditorHook hook) { hookSlot() = hook; }

std::string editorLibraryPath() {
  // Resolved from moduleMarker's address, so name and directory are those of the component library
  // holding this code.
  const std::string self = TOSInterface::getAppFullName(&moduleMarker);
  const std::size_t slash = self.rfind('/');
  std::string file = slash == std::string::npos ? self : self.substr(slash + 1);
  // A trailing ".so" is dropped first: libweather.so in directory D gives D/libweather_editor.so.
  if (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0) file.resize(file.size() - 3);
  return TOSInterface::getAppDir(&moduleMarker) + "/" + file + "_editor.so";
}

bool editSDML(std::string& text, void* parent, void* context) {
  if (TEditorHook hook = hookSlot()) return hook(text, parent, context);
  auto& lib = editorLibrary();
  // Loaded once and reused; if the DynLib constructor throws, lib stays null and the next call
  // tries again.
  if (!lib) {
    const std::string path = editorLibraryPath();
    if (!TOSInterface::fileExists(path)) throw std::runtime_error(kNoEditorDialogText);
    lib = std::make_unique<DynLib>(path);
  }
  auto entry = reinterpret_cast<VdnEditSDMLFn>(lib->findSymbol(VDN_EDITOR_ENTRY));
  if (!entry) throw std::runtime_error(kNoEditorDialogText);
  // The editor writes into this copy through acceptText; text changes only on acceptance, so a
  // cancelled dialog leaves it untouched even if the sink ran.
  std::string edited = text;
  const bool accepted = entry(text.c_str(), parent, context, &acceptText, &edited) != 0;
  if (accepted) text = std::move(edited);
  return accepted;
}

// ---------------------------------------------------------------------------------------------

TEditorInfo::TEditorInfo(const std::string& sDescription)
    : FDescription(sDescription.empty() ? libraryDescription() : sDescription) {
  build();
}

void TEditorInfo::build() {
  FValues.clear();
  if (FDescription.empty()) return;
  TComponentDescrParser parser(FDescription);
  // Only properties marked as init become values, in description order; an empty description
  // leaves the list empty.
  for (std::string p = parser.firstProperty(); !p.empty(); p = parser.nextProperty()) {
    TCompProperty prop(p);
    if (prop.bInit) FValues.push_back(std::make_unique<TInitValue>(prop));
  }
}

// Searches from the back, so of two values sharing a name the later one is found; bIsDefault looks
// at the first.
TInitValue* TEditorInfo::find(std::string_view sInitName) const {
  for (auto it = FValues.rbegin(); it != FValues.rend(); ++it)
    if ((*it)->name() == sInitName) return it->get();
  return nullptr;
}

void TEditorInfo::Reset() {
  for (auto& v : FValues) resetValue(*v);
}

bool TEditorInfo::bIsDefault(std::string_view sInitName) const {
  for (const auto& v : FValues)
    if (v->name() == sInitName) return v->bIsDefault();
  return false;
}

// Each readValue overload leaves value untouched and returns false for an unknown name, so the
// readX wrappers below return 0, false or an empty string.
bool TEditorInfo::readValue(std::string_view n, double& value) const {
  const TInitValue* v = find(n);
  if (v) value = v->asDouble();
  return v != nullptr;
}
bool TEditorInfo::readValue(std::string_view n, int& value) const {
  const TInitValue* v = find(n);
  if (v) value = static_cast<int>(v->asInteger());
  return v != nullptr;
}
bool TEditorInfo::readValue(std::string_view n, bool& value) const {
  const TInitValue* v = find(n);
  if (v) value = v->asBoolean();
  return v != nullptr;
}
bool TEditorInfo::readValue(std::string_view n, std::string& value) const {
  const TInitValue* v = find(n);
  if (v) value = v->asString();
  return v != nullptr;
}
double TEditorInfo::readDouble(std::string_view n) const {
  double d = 0;
  readValue(n, d);
  return d;
}
int TEditorInfo::readInteger(std::string_view n) const {
  int i = 0;
  readValue(n, i);
  return i;
}
bool TEditorInfo::readBoolean(std::string_view n) const {
  bool b = false;
  readValue(n, b);
  return b;
}
std::string TEditorInfo::readString(std::string_view n) const {
  std::string s;
  readValue(n, s);
  return s;
}

// An unknown name reads as length 0; a known non-array throws EditorInfoError.
int TEditorInfo::readLength(std::string_view n) const {
  const TInitValue* v = find(n);
  if (!v) return 0;
  if (!v->isArray())
    throw EditorInfoError("Attempt to read array from non-array value " + std::string(n));
  return v->memberCount();
}

// Idx must lie in 1..memberCount; an unknown name gives null, which readElement turns into 0,
// false or an empty string.
const TTypedValue* TEditorInfo::element(std::string_view n, int Idx) const {
  const TInitValue* v = find(n);
  if (!v) return nullptr;
  if (!v->isArray())
    throw EditorInfoError("Attempt to read array from non-array value " + std::string(n));
  if (Idx < 1 || Idx > v->memberCount())
    throw EditorInfoError("Attempt to read out of range of array value " + std::string(n));
  return v->getMember(Idx);
}

void TEditorInfo::readElement(std::string_view n, int Idx, double& value) const {
  const TTypedValue* e = element(n, Idx);
  value = e ? e->asDouble() : 0.0;
}
void TEditorInfo::readElement(std::string_view n, int Idx, int& value) const {
  const TTypedValue* e = element(n, Idx);
  value = e ? static_cast<int>(e->asInteger()) : 0;
}
void TEditorInfo::readElement(std::string_view n, int Idx, bool& value) const {
  const TTypedValue* e = element(n, Idx);
  value = e ? e->asBoolean() : false;
}
void TEditorInfo::readElement(std::string_view n, int Idx, std::string& value) const {
  const TTypedValue* e = element(n, Idx);
  value = e ? e->asString() : std::string();
}

// An existing value keeps its own type and structure and takes the content through copyValue; only
// a new name adds a full copy.
void TEditorInfo::writeValue(std::string_view n, const TTypedValue& value) {
  if (TInitValue* v = find(n)) {
    copyValue(*v, &value);
    return;
  }
  auto added = std::make_unique<TInitValue>(value);
  added->setName(n);
  FValues.push_back(std::move(added));
}

namespace {
template <class T>
void writeScalar(std::vector<std::unique_ptr<TInitValue>>& values, TInitValue* existing,
                 std::string_view n, TBaseType type, T value) {
  // A found value is reused even if its type differs; type only applies when the name is new.
  if (!existing) {
    values.push_back(std::make_unique<TInitValue>(n, type));
    existing = values.back().get();
  }
  existing->setValue(value);
}
}  // namespace

void TEditorInfo::writeValue(std::string_view n, double value) {
  writeScalar(FValues, find(n), n, btyDouble, value);
}
void TEditorInfo::writeValue(std::string_view n, int value) {
  writeScalar(FValues, find(n), n, btyInt4, static_cast<std::int64_t>(value));
}
void TEditorInfo::writeValue(std::string_view n, bool value) {
  writeScalar(FValues, find(n), n, btyBool, value);
}
void TEditorInfo::writeValue(std::string_view n, std::string_view value) {
  writeScalar(FValues, find(n), n, btyString, value);
}

// An unknown name gets a new array of aType with Idx elements, and a shorter array grows to Idx:
// writing element 3 of a missing "x" gives three elements, the third set by the caller.
TTypedValue& TEditorInfo::elementToWrite(std::string_view n, int Idx, TBaseType aType) {
  if (Idx < 1)
    throw EditorInfoError("Attempt to write out of range of array value " + std::string(n));
  TInitValue* v = find(n);
  if (!v) {
    FValues.push_back(std::make_unique<TInitValue>(n, aType, Idx));
    v = FValues.back().get();
  }
  if (!v->isArray())
    throw EditorInfoError("Attempt to write array to non-array value " + std::string(n));
  if (v->memberCount() < Idx) v->setElementCount(Idx);
  return *v->getMember(Idx);
}

void TEditorInfo::writeElement(std::string_view n, int Idx, double value) {
  elementToWrite(n, Idx, btyDouble).setValue(value);
}
void TEditorInfo::writeElement(std::string_view n, int Idx, int value) {
  elementToWrite(n, Idx, btyInt4).setValue(static_cast<std::int64_t>(value));
}
void TEditorInfo::writeElement(std::string_view n, int Idx, bool value) {
  elementToWrite(n, Idx, btyBool).setValue(value);
}
void TEditorInfo::writeElement(std::string_view n, int Idx, std::string_view value) {
  elementToWrite(n, Idx, btyString).setValue(value);
}

void TEditorInfo::writeEmptyArray(std::string_view n, TBaseType aType) {
  TInitValue* v = find(n);
  if (v && v->isArray()) {
    v->setElementCount(0);
    return;
  }
  auto added = std::make_unique<TInitValue>(n, aType, 0);
  // A same-named non-array is replaced in its own slot, so the value keeps its place in the list.
  if (v) {
    for (auto& slot : FValues)
      if (slot.get() == v) slot = std::move(added);
  } else {
    FValues.push_back(std::move(added));
  }
}

void TEditorInfo::setArrayLength(std::string_view n, int len) {
  TInitValue* v = find(n);
  // Unlike elementToWrite, this never creates a value: unknown names, non-arrays and negative
  // lengths all throw.
  if (!v || !v->isArray() || len < 0)
    throw EditorInfoError("Attempt to set array length for non-array value " + std::string(n));
  v->setElementCount(len);
}

std::string TEditorInfo::sXMLText(bool bIncludeDefaults, int iIndent) const {
  TSimpleXMLWriter writer(0, iIndent);
  writer.beginElement("initsection");
  for (const auto& v : FValues) {
    // Values at their defaults are left out unless bIncludeDefaults is set.
    if (!bIncludeDefaults && v->bIsDefault()) continue;
    TSDMLValue value(*v);
    writer.writeText(value.getText(value, iIndent, 2), false);
  }
  writer.endElement();
  return writer.sXMLText();
}

void TEditorInfo::setXML(const std::string& sValue) {
  // build runs first, so earlier writes are discarded and values the text lacks come back as the
  // description makes them.
  build();
  TXMLParser parser(sValue);
  parser.requireParsed("Invalid init section");
  // Only "init" children of the root are read; each is merged by name through writeValue, so a
  // name outside the description is appended.
  for (XMLNode n = parser.firstElementChild(parser.rootNode(), "init"); n;
       n = parser.nextElementSibling(n, "init")) {
    TSDMLValue value(TXMLParser::getNodeCode(n), "");
    writeValue(value.name(), value);
  }
}

}  // namespace vdn

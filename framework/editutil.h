// The init-data editor glue of a component library: the editor hook, the editor library
// ("<library>_editor.so", beside the component library, loaded when an editor is first opened)
// and TEditorInfo, a component's init values held by name for its editor.
//
// The component library never links a window toolkit: its editor lives in the editor library,
// which exports vdnEditSDML below.
#pragma once

#include "core/initvalue.h"
#include "core/typeval.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
// Receives the accepted init section; the editor calls it at most once, before it returns.
typedef void (*VdnEditedTextSink)(void* sinkData, const char* text, uint32_t length);
// The editor library's entry point: shows the dialog for the init section szSDML, modal to the
// window hParent (0 for none); context is passed on from the caller. Non-zero when accepted.
typedef int32_t (*VdnEditSDMLFn)(const char* szSDML, void* hParent, void* context,
                                 VdnEditedTextSink sink, void* sinkData);
}

#define VDN_EDITOR_ENTRY "vdnEditSDML"

namespace vdn {

// The error of a library that has no editing dialog at all (no hook, no editor library or no
// entry point in it); the program shows it in a "Not available" box.
inline constexpr const char* kNoEditorDialogText = "No editing dialog is available for this component.";

// A hook set by a library that builds its editor in: (text in/out, parent, context) -> accepted.
using TEditorHook = bool (*)(std::string& text, void* parent, void* context);
void setEditorHook(TEditorHook hook);

// The editor library of the component library holding this code.
std::string editorLibraryPath();
// Runs the hook, else the editor library's entry point. Raises std::runtime_error with
// kNoEditorDialogText when there is no editor library or it lacks its entry point, and
// DynLibError naming the file when it is there but cannot be loaded.
bool editSDML(std::string& text, void* parent, void* context);

class EditorInfoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TEditorInfo {
 public:
  // The init properties of a component description, in order (an empty text: this library's own).
  explicit TEditorInfo(const std::string& sDescription);

  void Clear() { FValues.clear(); }
  void Reset();
  int count() const { return static_cast<int>(FValues.size()); }
  bool hasValue(std::string_view sInitName) const { return find(sInitName) != nullptr; }
  bool bIsDefault(std::string_view sInitName) const;

  TInitValue* readValue(std::string_view sInitName) const { return find(sInitName); }
  bool readValue(std::string_view sInitName, double& value) const;
  bool readValue(std::string_view sInitName, int& value) const;
  bool readValue(std::string_view sInitName, bool& value) const;
  bool readValue(std::string_view sInitName, std::string& value) const;
  double readDouble(std::string_view sInitName) const;
  int readInteger(std::string_view sInitName) const;
  bool readBoolean(std::string_view sInitName) const;
  std::string readString(std::string_view sInitName) const;
  int readLength(std::string_view sInitName) const;
  void readElement(std::string_view sInitName, int Idx, double& value) const;
  void readElement(std::string_view sInitName, int Idx, int& value) const;
  void readElement(std::string_view sInitName, int Idx, bool& value) const;
  void readElement(std::string_view sInitName, int Idx, std::string& value) const;

  // Takes the value's content into the named value, or adds a copy under the name.
  void writeValue(std::string_view sInitName, const TTypedValue& value);
  void writeValue(std::string_view sInitName, double value);
  void writeValue(std::string_view sInitName, int value);
  void writeValue(std::string_view sInitName, bool value);
  void writeValue(std::string_view sInitName, std::string_view value);
  void writeValue(std::string_view sInitName, const char* value) {
    writeValue(sInitName, std::string_view(value));
  }
  void writeElement(std::string_view sInitName, int Idx, double value);
  void writeElement(std::string_view sInitName, int Idx, int value);
  void writeElement(std::string_view sInitName, int Idx, bool value);
  void writeElement(std::string_view sInitName, int Idx, std::string_view value);
  void writeEmptyArray(std::string_view sInitName, TBaseType aType);
  void setArrayLength(std::string_view sInitName, int len);

  // The "initsection" element; iIndent -1 writes one line.
  std::string sXMLText(bool bIncludeDefaults, int iIndent) const;
  // Rebuilds the list from the description, then takes every "init" element of the text.
  void setXML(const std::string& sValue);

 private:
  void build();
  TInitValue* find(std::string_view sInitName) const;
  const TTypedValue* element(std::string_view sInitName, int Idx) const;
  TTypedValue& elementToWrite(std::string_view sInitName, int Idx, TBaseType aType);

  std::string FDescription;
  std::vector<std::unique_ptr<TInitValue>> FValues;
};

}  // namespace vdn

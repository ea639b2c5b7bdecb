// Init scripts: named, editable sets of init values kept inside a component library while the
// design program builds a component's init data value by value, rendered as init-section text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

// Largest data block one init value may have; a block claiming more is taken as damaged.
inline constexpr std::size_t MAX_INIT_VALUE_BYTES = 64u * 1024u * 1024u;

struct TScriptProperty {
  std::string name;
  std::string ddmlType;
  std::string sdmlType;  // the value's "init" element
  std::vector<std::uint8_t> datablock;
};

struct TScriptSpec {
  std::string scriptName;
  std::string scriptText;
  bool propertyChanged = false;
  std::vector<std::unique_ptr<TScriptProperty>> propertyList;
  // The length last given to a caller, which sized its buffer from it.
  std::optional<std::size_t> reportedLength;
};

class TInitScriptManager {
 public:
  explicit TInitScriptManager(bool runningRebuild);

  // Script names match without regard to letter case; creating a script under a name that
  // exists in any case replaces that script.
  void createInitScript(std::string_view scriptName);
  // The number of scripts left.
  std::size_t deleteInitScript(std::string_view scriptName);
  // 0 for an unknown script. Remembers the length as the one the caller's buffer is sized by.
  std::size_t initScriptLength(std::string_view scriptName);
  // The text, rendered anew when a value changed since.
  std::string scriptText(std::string_view scriptName);
  // Copies the text and a NUL into buffer, never more than the length last reported for the
  // script (cut at a character boundary); only the NUL when none was reported.
  void textFromInitScript(std::string_view scriptName, char* buffer);
  // Replaces the values by those of an init-section text. A text that does not read leaves the
  // script as it was and raises.
  void textToInitScript(std::string_view scriptName, std::string_view text);
  // The value's type text and data block, owned here; false (both untouched) when absent.
  bool valueFromInitScript(std::string_view scriptName, std::string_view propertyName,
                           const char*& ddml, const std::uint8_t*& data, std::size_t& size);
  // Sets a value from a bounded data block; the block must hold exactly the value the type
  // describes. Nothing changes when the type or the block does not read (raises).
  void valueToInitScript(std::string_view scriptName, std::string_view propertyName,
                         std::string_view ddml, const std::uint8_t* data, std::size_t size);
  // The same from a block whose size only its type tells (the export's form): the block is read
  // no further than the value the type describes, up to MAX_INIT_VALUE_BYTES.
  void valueToInitScript(std::string_view scriptName, std::string_view propertyName,
                         std::string_view ddml, const std::uint8_t* data);

  std::size_t scriptCount() const { return scriptList.size(); }
  bool hasScript(std::string_view scriptName) const { return find(scriptName) != nullptr; }

 private:
  TScriptSpec* find(std::string_view scriptName) const;
  void render(TScriptSpec& script);
  void refresh(TScriptSpec& script);
  void store(TScriptSpec& script, std::unique_ptr<TScriptProperty> prop);

  std::vector<std::unique_ptr<TScriptSpec>> scriptList;
  bool FRunningRebuild;
};

// Builds the stored form of one value from its type text and a block of at most size bytes
// that must hold exactly the value. Raises on a type or block that does not read.
std::unique_ptr<TScriptProperty> makeScriptProperty(std::string_view name, std::string_view ddml,
                                                    const std::uint8_t* data, std::size_t size);

// Size of the data block the type text describes at data, found without reading past that
// block; raises when no size up to maxBytes holds a whole value.
std::size_t measureDataBlock(std::string_view ddml, const std::uint8_t* data, std::size_t maxBytes);

}  // namespace vdn

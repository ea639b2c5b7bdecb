/*
 * Keeps named init scripts, each a list of typed values stored as type text, init-element text and
 * data block, and renders them into init-section text. Values arrive one at a time through
 * valueToInitScript, which builds them with makeScriptProperty (after measureDataBlock has sized
 * an unbounded block), or all at once through textToInitScript, which reads every value of the
 * text first. store replaces a value by name, ignoring letter case. With FRunningRebuild set, each
 * store renders at once; otherwise it marks the script changed, and the readers render on demand.
 * textFromInitScript copies no more than the length initScriptLength last reported, so that call
 * must come first.
 */
#include "framework/initscript.h"

#include "core/ddmlvalue.h"
#include "core/sdmlvalue.h"
#include "core/stdstrng.h"
#include "core/xmlparser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace vdn {

namespace {

const char* const CRLF = "\r\n";

// Where the n-th byte would split a UTF-8 character, step back to its start.
std::size_t cutAtCharacter(const std::string& s, std::size_t n) {
  if (n >= s.size()) return s.size();
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

// The typed value builds something even from a broken text; a script takes only real types.
void requireTypeText(std::string_view ddml) {
  TXMLParser parser(ddml);
  // A text that does not parse, or whose root is not a "type" element, is refused before
  // TDDMLValue can build something from it.
  if (!parser.parseOK() || TXMLParser::getNodeName(parser.rootNode()) != "type")
    throw TypedValueError("Cannot create " + std::string(ddml));
}

}  // namespace

std::size_t measureDataBlock(std::string_view ddml, const std::uint8_t* data,
                             std::size_t maxBytes) {
  // A read bounded by n touches only bytes the value's own block holds (the reader follows the
  // type and never goes past n), so growing n until the value fits never reads past the block.
  requireTypeText(ddml);
  // Trace with maxBytes=200: the tries are 64, then 128, then 200 (128 > 100, so the last step
  // goes straight to the cap); a failure at 200 rethrows.
  std::size_t n = std::min<std::size_t>(64, maxBytes);
  for (;;) {
    TDDMLValue probe(ddml, "");
    // A null block is accepted only for a type whose value takes no bytes.
    if (!data) {
      if (probe.sizeBytes() == 0) return 0;
      throw std::runtime_error("No data block for the value");
    }
    try {
      return probe.setData(data, n);
    } catch (const TypedValueError&) {
      if (n >= maxBytes) throw;
      // Comparing with maxBytes/2 before doubling keeps n*2 from passing maxBytes or overflowing.
      n = n > maxBytes / 2 ? maxBytes : n * 2;
    }
  }
}

std::unique_ptr<TScriptProperty> makeScriptProperty(std::string_view name, std::string_view ddml,
                                                    const std::uint8_t* data, std::size_t size) {
  requireTypeText(ddml);
  TDDMLValue value(ddml, "");
  const std::size_t used = data ? value.setData(data, size) : 0;
  // used must equal size, so a block with extra or missing bytes is refused. A null block with a
  // nonzero size fails too, since used is then 0.
  if (used != size || (!data && value.sizeBytes() != 0))
    throw TypedValueError("Data block does not match the type of " + std::string(name));
  value.setName(name);
  auto prop = std::make_unique<TScriptProperty>();
  prop->name = std::string(name);
  prop->ddmlType = std::string(ddml);
  TSDMLValue sdml(value);
  // sdmlType is the line render later writes into the script text.
  prop->sdmlType = sdml.getText(sdml, 2, 2);
  // A value of no bytes keeps an empty block, which valueFromInitScript hands out as null data.
  if (used > 0) prop->datablock.assign(data, data + used);
  return prop;
}

TInitScriptManager::TInitScriptManager(bool runningRebuild) : FRunningRebuild(runningRebuild) {}

TScriptSpec* TInitScriptManager::find(std::string_view scriptName) const {
  for (const auto& s : scriptList)
    if (sameTextIgnoringCase(s->scriptName, scriptName)) return s.get();
  return nullptr;
}

void TInitScriptManager::createInitScript(std::string_view scriptName) {
  // Deleting first, ignoring case, makes a create replace any script of the same name.
  deleteInitScript(scriptName);
  auto script = std::make_unique<TScriptSpec>();
  script->scriptName = std::string(scriptName);
  scriptList.push_back(std::move(script));
}

std::size_t TInitScriptManager::deleteInitScript(std::string_view scriptName) {
  auto it = std::find_if(scriptList.begin(), scriptList.end(), [&](const auto& s) {
    return sameTextIgnoringCase(s->scriptName, scriptName);
  });
  if (it != scriptList.end()) scriptList.erase(it);
  return scriptList.size();
}

void TInitScriptManager::render(TScriptSpec& script) {
  // Each value's init element goes on its own CRLF-ended line inside initsection.
  std::string text = "<initsection>" + std::string(CRLF);
  for (const auto& p : script.propertyList) text += p->sdmlType + CRLF;
  text += "</initsection>";
  script.scriptText = std::move(text);
  script.propertyChanged = false;
}

void TInitScriptManager::refresh(TScriptSpec& script) {
  // In rebuild mode store has already rendered, so there is nothing left to do.
  if (!FRunningRebuild && script.propertyChanged) render(script);
}

std::size_t TInitScriptManager::initScriptLength(std::string_view scriptName) {
  TScriptSpec* s = find(scriptName);
  if (!s) return 0;
  refresh(*s);
  // The buffer textFromInitScript fills is sized from this value, so it is kept.
  s->reportedLength = s->scriptText.size();
  return s->scriptText.size();
}

std::string TInitScriptManager::scriptText(std::string_view scriptName) {
  TScriptSpec* s = find(scriptName);
  if (!s) return {};
  refresh(*s);
  return s->scriptText;
}

void TInitScriptManager::textFromInitScript(std::string_view scriptName, char* buffer) {
  if (!buffer) return;
  buffer[0] = '\0';
  TScriptSpec* s = find(scriptName);
  if (!s || !s->reportedLength) return;
  refresh(*s);
  // The text may have grown since the length was reported; taking the minimum keeps within
  // reportedLength+1 bytes of buffer, and the cut avoids a split character.
  const std::size_t n =
      cutAtCharacter(s->scriptText, std::min(*s->reportedLength, s->scriptText.size()));
  std::memcpy(buffer, s->scriptText.data(), n);
  buffer[n] = '\0';
}

void TInitScriptManager::store(TScriptSpec& script, std::unique_ptr<TScriptProperty> prop) {
  auto it = std::find_if(script.propertyList.begin(), script.propertyList.end(),
                         [&](const auto& p) { return sameTextIgnoringCase(p->name, prop->name); });
  if (it == script.propertyList.end())
    script.propertyList.push_back(std::move(prop));
  else
    *it = std::move(prop);
  if (FRunningRebuild)
    render(script);
  else
    script.propertyChanged = true;
}

void TInitScriptManager::textToInitScript(std::string_view scriptName, std::string_view text) {
  TScriptSpec* s = find(scriptName);
  if (!s) {
    createInitScript(scriptName);
    // createInitScript returns nothing, so the new script is looked up again.
    s = find(scriptName);
  }
  // Everything is read before the script changes, so a text that fails leaves it whole.
  TInitParser parser(text);
  parser.requireParsed("Invalid init section");
  std::vector<std::unique_ptr<TScriptProperty>> values;
  for (int i = 1; i <= parser.initCount(); ++i) {
    TSDMLValue value(parser.initText(i), "");
    const std::vector<std::uint8_t> block = value.getData();
    TDDMLValue type(value);
    auto prop =
        makeScriptProperty(value.name(), type.getText(type, 0, 2), block.data(), block.size());
    auto same = std::find_if(values.begin(), values.end(), [&](const auto& p) {
      return sameTextIgnoringCase(p->name, prop->name);
    });
    // A name repeated in the text keeps the earlier value's place but takes the later value.
    if (same == values.end())
      values.push_back(std::move(prop));
    else
      *same = std::move(prop);
  }
  // The given text stands only while no value is stored: each store below either renders at once
  // or marks the script to be rendered on the next read.
  s->scriptText = std::string(text);
  s->propertyList.clear();
  s->propertyChanged = false;
  for (auto& v : values) store(*s, std::move(v));
}

bool TInitScriptManager::valueFromInitScript(std::string_view scriptName,
                                             std::string_view propertyName, const char*& ddml,
                                             const std::uint8_t*& data, std::size_t& size) {
  TScriptSpec* s = find(scriptName);
  if (!s) return false;
  for (const auto& p : s->propertyList)
    if (sameTextIgnoringCase(p->name, propertyName)) {
      // These pointers live in the property, which a later store of the same name or deleting the
      // script frees.
      ddml = p->ddmlType.c_str();
      data = p->datablock.empty() ? nullptr : p->datablock.data();
      size = p->datablock.size();
      return true;
    }
  return false;
}

void TInitScriptManager::valueToInitScript(std::string_view scriptName,
                                           std::string_view propertyName, std::string_view ddml,
                                           const std::uint8_t* data, std::size_t size) {
  TScriptSpec* s = find(scriptName);
  // An unknown script drops the value; unlike textToInitScript, nothing is created here.
  if (!s) return;
  store(*s, makeScriptProperty(propertyName, ddml, data, size));
}

void TInitScriptManager::valueToInitScript(std::string_view scriptName,
                                           std::string_view propertyName, std::string_view ddml,
                                           const std::uint8_t* data) {
  TScriptSpec* s = find(scriptName);
  if (!s) return;
  const std::size_t size = measureDataBlock(ddml, data, MAX_INIT_VALUE_BYTES);
  store(*s, makeScriptProperty(propertyName, ddml, data, size));
}

}  // namespace vdn

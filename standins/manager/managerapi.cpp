/*
 * Implements the two exported calls of the management library over the rule parser. Each call
 * builds a TRuleManager from the script text with the run's setting limits and then drops it, so
 * no call depends on an earlier one. validateRules reports the outcome of the parse as text in the
 * caller's buffer. getGlobalManagerProperties turns the parsed globals into a DDML array value and
 * copies out its type text and its data block. Exceptions are caught inside each call and become a
 * false result.
 */
#include "standins/manager/managerapi.h"

#include "core/ddmlvalue.h"
#include "core/sdmlvalue.h"
#include "core/stddate.h"
#include "rules/exprval.h"
#include "rules/manager_text.h"
#include "rules/manclass.h"
#include "standins/manager/managerlimits.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// Gives the functions C linkage and default visibility, so they can be looked up by name once the
// library is loaded.
#define VDN_MANAGER_EXPORT extern "C" __attribute__((visibility("default")))

namespace vdn {
namespace {

// A packed date with all three parts, of a real day.
bool isFullDate(TPackedDate d) {
  const int day = packedDay(d), month = packedMonth(d), year = packedYear(d);
  // Rejects parts that are zero and days that do not exist: day 31 of month 2 fails the
  // daysInMonth bound.
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(month, year);
}

// Parsed within the bounds a run of it would have, so that what a run refuses is refused here.
std::unique_ptr<TRuleManager> parse(const char* text, TPackedDate startDate) {
  TManagementScript script{std::string_view(text)};
  return std::make_unique<TRuleManager>(script, startDate, settingLimits());
}

// Copies text into buf of size bytes, cut at a UTF-8 character boundary, zero-terminated.
void putText(const std::string& text, char* buf, std::size_t size) {
  // Leaves one byte for the terminator, then backs off while byte n is a UTF-8 continuation byte.
  // For size 4 and "ab€", n starts at 3, which is a continuation byte of the euro sign, so n drops
  // to 2 and only "ab" is copied.
  std::size_t n = std::min(text.size(), size - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
}

}  // namespace
}  // namespace vdn

VDN_MANAGER_EXPORT bool validateRules(const char* script, int32_t startDate, char* message,
                                      int32_t messageSize) {
  using namespace vdn;
  // With no buffer of at least one byte there is nowhere to put even an empty message, so the call
  // returns false and writes nothing.
  if (!script || !message || messageSize < 1) return false;
  const auto size = static_cast<std::size_t>(messageSize);
  try {
    if (!isFullDate(startDate)) {
      putText("Error: invalid start date (" + std::to_string(startDate) + ")", message, size);
      return false;
    }
    // The manager is thrown away at once; only whether building it throws matters here.
    parse(script, startDate);
    message[0] = '\0';
    return true;
  } catch (const std::exception& e) {
    putText(e.what(), message, size);
  } catch (...) {
    putText("Error: unknown failure while parsing the script", message, size);
  }
  return false;
}

VDN_MANAGER_EXPORT bool getGlobalManagerProperties(const char* rules, int32_t startDate,
                                                   char* typeText, int32_t typeTextSize,
                                                   uint8_t* data, uint32_t dataCapacity,
                                                   uint32_t* dataSize) {
  using namespace vdn;
  static constexpr char TYPE_TEXT[] = VDN_MANAGER_PROPERTIES_TYPE;
  // A dataCapacity of 0 may come with a null data pointer; that is the call that only asks for the
  // size.
  if (!rules || !typeText || !dataSize || (dataCapacity > 0 && !data)) return false;
  // The type text is written whole or not at all; sizeof TYPE_TEXT counts its terminating zero.
  if (typeTextSize < 0 || static_cast<std::size_t>(typeTextSize) < sizeof TYPE_TEXT) return false;
  try {
    TDDMLValue list(TYPE_TEXT, "");
    // The list starts empty, so an invalid date or a failed parse still gives the type with zero
    // elements.
    list.setElementCount(0);
    bool parsed = false;
    if (isFullDate(startDate)) {
      try {
        const std::unique_ptr<TRuleManager> manager = parse(rules, startDate);
        // DDML members are 1-based and globals 0-based: global i goes into member i + 1 once the
        // array has grown by one.
        for (int i = 0; i < manager->GlobalVarCount(); ++i) {
          const TTypedValue* var = manager->getGlobalVar(i);
          const auto* ev = dynamic_cast<const TExpressionValue*>(var);
          TSDMLValue init(*var);
          init.setName(asciiLowerCase(var->name()));
          list.setElementCount(i + 1);
          TTypedValue* element = list.getMember(i + 1);
          element->getFieldByName("initxml")->setValue(init.getText(-1, 0));
          element->getFieldByName("writeable")->setValue(ev && ev->isWriteable() && !ev->isConst());
        }
        parsed = true;
      } catch (const std::exception&) {
        // Drops any elements added before the failure, leaving an empty array; parsed stays false.
        list.setElementCount(0);
      }
    }
    // The type text and *dataSize are written before the capacity check, so a caller whose buffer
    // is too small learns the size needed while data stays untouched.
    const std::vector<uint8_t> block = list.getData();
    std::memcpy(typeText, TYPE_TEXT, sizeof TYPE_TEXT);
    *dataSize = static_cast<uint32_t>(block.size());
    if (block.size() > dataCapacity) return false;
    if (!block.empty()) std::memcpy(data, block.data(), block.size());
    // An empty array from a bad date or a failed parse is still copied out, but it is reported as
    // false.
    return parsed;
  } catch (...) {
    return false;
  }
}

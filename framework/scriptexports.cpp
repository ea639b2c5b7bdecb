/*
 * Provides the C exports for init scripts, all forwarding to one TInitScriptManager held in a
 * function-local static. Each export runs its body through guarded, which turns any exception into
 * a line on standard output. Null text pointers become empty views. Apart from createInitScript,
 * every export does nothing until a manager exists.
 */
#include "framework/scriptexports.h"

#include "framework/initscript.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>

using vdn::TInitScriptManager;

namespace {

std::unique_ptr<TInitScriptManager>& manager() {
  static std::unique_ptr<TInitScriptManager> m;
  return m;
}

// Building a std::string_view from a null pointer is undefined, so null is mapped to an empty view
// here.
std::string_view text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// Catches everything so that no exception leaves an exported C function; the message names the
// export and is flushed at once.
template <class Fn>
void guarded(const char* where, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    std::printf("%s: %s\n", where, e.what());
    std::fflush(stdout);
  } catch (...) {
    std::printf("%s: unexpected failure\n", where);
    std::fflush(stdout);
  }
}

}  // namespace

VDN_EXPORT void createInitScript(const char* szScriptName) {
  guarded("createInitScript()", [&] {
    if (!manager()) manager() = std::make_unique<TInitScriptManager>(false);
    manager()->createInitScript(text(szScriptName));
  });
}

VDN_EXPORT void deleteInitScript(const char* szScriptName) {
  guarded("deleteInitScript()", [&] {
    // The manager is dropped only when its deleteInitScript returns 0.
    if (manager() && manager()->deleteInitScript(text(szScriptName)) == 0) manager().reset();
  });
}

VDN_EXPORT void initScriptLength(const char* szScriptName, int32_t* lLength) {
  // Zero is written before the guarded call, so a missing manager, a missing script or a failure
  // all report 0.
  if (!lLength) return;
  *lLength = 0;
  guarded("initScriptLength()", [&] {
    if (!manager()) return;
    const std::size_t n = manager()->initScriptLength(text(szScriptName));
    // A text too long to report is reported as none, so no caller sizes a buffer wrongly.
    if (n <= static_cast<std::size_t>(INT32_MAX)) *lLength = static_cast<int32_t>(n);
  });
}

VDN_EXPORT void textFromInitScript(const char* szScriptName, char* szBuffer) {
  if (!szBuffer) return;
  // The buffer starts as an empty string, so a failure still leaves it NUL-terminated.
  szBuffer[0] = '\0';
  guarded("textFromInitScript()", [&] {
    if (manager()) manager()->textFromInitScript(text(szScriptName), szBuffer);
  });
}

VDN_EXPORT void textToInitScript(const char* szScriptName, const char* szScriptText) {
  guarded("textToInitScript()", [&] {
    if (manager()) manager()->textToInitScript(text(szScriptName), text(szScriptText));
  });
}

VDN_EXPORT void valueFromInitScript(const char* szScriptName, const char* szPropertyName,
                                    const char** szTypeDDML, const void** pValueData) {
  guarded("valueFromInitScript()", [&] {
    if (!manager()) return;
    // Once a manager exists, the data pointer is cleared first, so an absent value leaves it null
    // while the type pointer stays as it was.
    if (pValueData) *pValueData = nullptr;
    const char* ddml = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!manager()->valueFromInitScript(text(szScriptName), text(szPropertyName), ddml, data, size))
      return;
    // Both outputs are written only after a successful lookup.
    if (szTypeDDML) *szTypeDDML = ddml;
    if (pValueData) *pValueData = data;
  });
}

VDN_EXPORT void valueToInitScript(const char* szScriptName, const char* szPropertyName,
                                  const char* szTypeDDML, const void* pValueData) {
  guarded("valueToInitScript()", [&] {
    if (!manager()) return;
    manager()->valueToInitScript(text(szScriptName), text(szPropertyName), text(szTypeDDML),
                                 static_cast<const std::uint8_t*>(pValueData));
  });
}

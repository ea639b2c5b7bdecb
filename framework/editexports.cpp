/*
 * Carries one init-data edit across three C exports through a single process-wide EditState:
 * editComponentSDML runs the edit and keeps its text, reported length and error message, and
 * getEditedSDML and getEditorError copy from that state later, so one edit's result must be
 * fetched before the next edit starts.
 */
#include "framework/editexports.h"

#include "framework/editutil.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace {

// reported is set only when a length went back to the caller; while it is unset, getEditedSDML
// writes an empty string.
struct EditState {
  std::string edited;
  std::optional<std::size_t> reported;
  std::string error;
};

EditState& state() {
  static EditState s;
  return s;
}

void copyBounded(char* dest, const std::string& src, std::size_t maxBytes) {
  std::size_t n = std::min(src.size(), maxBytes);
  // When the text is cut, back off while the first byte left out is a UTF-8 continuation byte:
  // cutting "aé" (61 C3 A9) at 2 finds A9 and writes only "a". dest needs maxBytes + 1 bytes.
  if (n < src.size())
    while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  std::memcpy(dest, src.data(), n);
  dest[n] = '\0';
}

}  // namespace

VDN_EXPORT int32_t editComponentSDML(const char* szSDML, void* hParent, int32_t* length,
                                     void* context) {
  EditState& s = state();
  // Cleared before anything can fail, so after a failed call getEditedSDML writes nothing.
  s.reported.reset();
  s.error.clear();
  try {
    s.edited = szSDML ? szSDML : "";
    const bool changed = vdn::editSDML(s.edited, hParent, context);
    if (s.edited.size() > static_cast<std::size_t>(INT32_MAX))
      throw std::length_error("Edited init data is too long");
    if (length) {
      *length = static_cast<int32_t>(s.edited.size());
      s.reported = s.edited.size();
    }
    return changed ? 1 : 0;
  } catch (const std::exception& e) {
    s.error = e.what();
  } catch (...) {
    s.error = "Unexpected failure in editComponentSDML()";
  }
  std::printf("editComponentSDML(): %s\n", s.error.c_str());
  std::fflush(stdout);
  return 0;
}

VDN_EXPORT void getEditedSDML(char* szBuffer) {
  if (!szBuffer) return;
  const EditState& s = state();
  if (!s.reported) {
    szBuffer[0] = '\0';
    return;
  }
  copyBounded(szBuffer, s.edited, *s.reported);
}

VDN_EXPORT void getEditorError(char* szBuffer, int32_t bufferSize) {
  if (!szBuffer || bufferSize <= 0) return;
  copyBounded(szBuffer, state().error, static_cast<std::size_t>(bufferSize) - 1);
}

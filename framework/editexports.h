// The editor exports of component libraries that have an init-data editor (weather, cashbook,
// paddock, ostrans link vdn_framework_editor_exports). Handles are pointer-sized; texts UTF-8.
#pragma once

#include "framework/dxlexports.h"

#include <cstdint>

// Shows the component's editor for the init section szSDML. Non-zero when the user accepted;
// *length then holds the bytes getEditedSDML writes. A failure (no editor library, say) gives 0,
// leaves *length alone and keeps its message for getEditorError.
VDN_EXPORT VdnEditComponentSDML editComponentSDML;
// Copies the edited text and a NUL; never more than the length editComponentSDML reported.
VDN_EXPORT VdnGetEditedSDML getEditedSDML;
// The message of the last failed editComponentSDML ("" after a success), cut to bufferSize - 1
// bytes and NUL-terminated.
VDN_EXPORT VdnGetEditorError getEditorError;

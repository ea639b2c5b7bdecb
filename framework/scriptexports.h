// The init-script exports of every component library: one library-wide script manager, made
// by the first createInitScript and freed when the last script is deleted. Texts are UTF-8,
// NUL-terminated; no exception crosses these exports (a failure leaves the scripts as they were).
#pragma once

#include "framework/dxlexports.h"

#include <cstdint>

VDN_EXPORT VdnCreateInitScript createInitScript;
VDN_EXPORT VdnDeleteInitScript deleteInitScript;
// The bytes textFromInitScript will write, without the NUL; 0 without such a script.
VDN_EXPORT VdnInitScriptLength initScriptLength;
// Writes the text and a NUL; the buffer holds the length last reported + 1 bytes, and nothing
// beyond that length is ever written.
VDN_EXPORT VdnTextFromInitScript textFromInitScript;
VDN_EXPORT VdnTextToInitScript textToInitScript;
// Points at the value's type text and data block, both owned by the library and valid until the
// value or its script changes; *pValueData becomes null when the value is absent.
VDN_EXPORT VdnValueFromInitScript valueFromInitScript;
// Reads exactly the value the type text describes from pValueData.
VDN_EXPORT VdnValueToInitScript valueToInitScript;

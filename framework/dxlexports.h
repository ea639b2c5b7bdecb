// The export family of a component library. Every component library links the object library
// vdn_framework_exports, which defines the exports below, and defines the factory hook
// vdn::createComponentInstance for its own component class.
//
// Instance handles are the pointers _createInstance hands out; the library keeps the set of
// live ones and ignores any other handle. No exception crosses an export: a failed
// construction makes _createInstance return 0, and a failure anywhere else is reported as an
// error message by the handler behind the export.
#pragma once

#include "core/componentabi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vdn {

class TCropwellInstance;

// Defined by each component library: constructs its component class for an engine's wrapper
// pointer (null when the library only describes itself).
std::unique_ptr<TCropwellInstance> createComponentInstance(void* pWrapper);

// This library's own component description, built once and kept (empty when the component
// could not be created).
std::string libraryDescription();

}  // namespace vdn

#define VDN_EXPORT extern "C" __attribute__((visibility("default")))

// The signatures are core/componentabi.h's; a definition that differs does not compile.
// Message exports. Parameters "by address" point to a 32-bit value; a null one reads as 0.
VDN_EXPORT VdnCreateInstance _createInstance;
VDN_EXPORT VdnDeleteInstance _deleteInstance;
VDN_EXPORT VdnDoErrorEvent doErrorEvent;
VDN_EXPORT VdnOnCommence onCommence;
VDN_EXPORT VdnOnResume onResume;
VDN_EXPORT VdnOnPause onPause;
VDN_EXPORT VdnOnComplete onComplete;
VDN_EXPORT VdnOnDelete onDelete;
VDN_EXPORT VdnOnEvent onEvent;
VDN_EXPORT VdnOnEventTyped onEventTyped;
VDN_EXPORT VdnOnInitialise onInitialise;
VDN_EXPORT VdnOnQueryValue onQueryValue;
VDN_EXPORT VdnOnQueryValueBlock onQueryValueBlock;
VDN_EXPORT VdnOnQueryHeld onQueryHeld;
VDN_EXPORT VdnOnQueryHeldStanding onQueryHeldStanding;
VDN_EXPORT VdnOnReturnInfo onReturnInfo;
VDN_EXPORT VdnOnReturnValue onReturnValue;
VDN_EXPORT VdnOnReturnValueTyped onReturnValueTyped;
VDN_EXPORT VdnOnTakeValue onTakeValue;
VDN_EXPORT VdnOnSetSuccess onSetSuccess;
VDN_EXPORT VdnOnSetValue onSetValue;
VDN_EXPORT VdnOnTerminate onTerminate;

// Library exports.
// Writes the wrapper library's full path, cut to fit a buffer of VDN_WRAPPER_PATH_BUFFER bytes.
VDN_EXPORT VdnWrapperDLL wrapperDLL;
// The description's length in bytes (0 when the component could not be created).
VDN_EXPORT VdnGetDescriptionLength getDescriptionLength;
// Copies the description and a NUL; the buffer holds the reported length + 1 bytes.
VDN_EXPORT VdnGetDescription getDescription;

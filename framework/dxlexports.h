// The export family of a component library. Every component library links the object library
// vdn_framework_exports, which defines the exports below, and defines the factory hook
// vdn::createComponentInstance for its own component class.
//
// Instance handles are the pointers _createInstance hands out; the library keeps the set of
// live ones and ignores any other handle. No exception crosses an export: a failed
// construction makes _createInstance return 0, and a failure anywhere else is reported as an
// error message by the handler behind the export.
#pragma once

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

// Message exports. Parameters "by address" point to a 32-bit value; a null one reads as 0.
VDN_EXPORT uint8_t _createInstance(void* pWrapper, void** instance, char* szType, char* szAuthor,
                                   char* szVersion);
VDN_EXPORT void _deleteInstance(void** instance);
VDN_EXPORT void doErrorEvent(void* instance, const char* szText, int32_t iFatal);
VDN_EXPORT void onCommence(void* instance, uint32_t msgID);
VDN_EXPORT void onResume(void* instance, uint32_t msgID);
VDN_EXPORT void onPause(void* instance, uint32_t msgFrom, uint32_t msgID);
VDN_EXPORT void onComplete(void* instance, const uint32_t* msgID);
VDN_EXPORT void onDelete(void* instance, uint32_t msgFrom, uint32_t msgID);
VDN_EXPORT void onEvent(void* instance, uint32_t msgFrom, uint32_t publishedBy,
                        const uint32_t* eventID, const uint32_t* msgID, int32_t requiresAck,
                        const char* szParamsDDML, const void* paramsData, const uint32_t* paramsSize);
VDN_EXPORT void onInitialise(void* instance, uint32_t msgFrom, uint32_t msgTo, uint32_t msgID,
                             int32_t iStage, const char* szFQN, const char* szInitData);
VDN_EXPORT void onQueryValue(void* instance, uint32_t propertyID, uint32_t requestedByID,
                             uint32_t queryMsgID, uint32_t replyTo);
VDN_EXPORT void onReturnInfo(void* instance, const uint32_t* queryMsgID, const uint32_t* ownerID,
                             const uint32_t* entityID, const char* szEntityName, const char* szDDML,
                             const int32_t* entityKind);
VDN_EXPORT void onReturnValue(void* instance, const uint32_t* driverID, const uint32_t* providerID,
                              const char* szDDML, const void* valPtr, const uint32_t* valSize);
VDN_EXPORT void onSetSuccess(void* instance, uint32_t msgFrom, uint32_t regID, uint8_t success);
VDN_EXPORT void onSetValue(void* instance, uint32_t reqMsgID, uint32_t replyTo, uint32_t propertyID,
                           const char* szDDML, const void* valPtr, const uint32_t* valSize);
VDN_EXPORT void onTerminate(void* instance, uint32_t msgFrom, uint32_t msgID);

// Library exports.
inline constexpr int VDN_WRAPPER_PATH_BUFFER = 1025;
// Writes the wrapper library's full path, cut to fit a buffer of VDN_WRAPPER_PATH_BUFFER bytes.
VDN_EXPORT void wrapperDLL(char* szPath);
// The description's length in bytes (0 when the component could not be created).
VDN_EXPORT void getDescriptionLength(void* context, int32_t* length);
// Copies the description and a NUL; the buffer holds the reported length + 1 bytes.
VDN_EXPORT void getDescription(void* context, char* szBuffer);

/* The component wrapper library "tlwrapper.so": the four functions a component binds to talk to
 * the engine, the optional fifth that tells it the run is ending, the optional sixth that sends
 * a driver request in one call, the optional seventh that gives up a publication nobody would
 * be given, the optional eighth that sends several driver requests in one call, the optional
 * ninth that publishes an event as of its registered type, the optional tenth that publishes
 * several so in one call and the optional eleventh that hands the engine the publications made at
 * each step. Each forwards to the function of the same name in the table at the
 * wrapper ID (framework/wrapperabi.h). A null or foreign wrapper ID - an instance built only for
 * its description - sends nothing: the functions return 0 (requestValue, publishUnheard,
 * requestValues, publishTyped, publishSeveral and publishEachStep -1) and leave the outputs empty.
 * Each is exported as "_" + name and as the plain name. */
#ifndef VDN_PLATFORM_WRAPPER_TLWRAPPER_H
#define VDN_PLATFORM_WRAPPER_TLWRAPPER_H

#include "framework/wrapperabi.h"

#ifdef __cplusplus
extern "C" {
#endif

uint32_t messageToWrapper(void* iWrapperID, int32_t iMsgKind, uint32_t iDestComp, int32_t iParam1,
                          int32_t iParam2, uint32_t iParam3, const char* szParam1,
                          const char* szParam2, const void* valPtr, uint32_t iValSize,
                          int32_t toAck);
uint32_t buildMessage(void* iWrapperID, int32_t iMsgKind, uint32_t iDestComp, int32_t iParam1,
                      int32_t iParam2, uint32_t iParam3, const char* szParam1, const char* szParam2,
                      const void* valPtr, uint32_t iValSize, int32_t toAck, void** msg);
void sendMessage(void* iWrapperID, void* msg);
uint32_t getChildComp(void* pInterface, int32_t index, char* childName, uint32_t childNameSize);
int32_t runEnding(void* iWrapperID);
int32_t requestValue(void* iWrapperID, int32_t driverID, uint32_t* msgID);
int32_t publishUnheard(void* iWrapperID, int32_t eventID, const void* clock, uint32_t clockSize);
int32_t requestValues(void* iWrapperID, const int32_t* driverIDs, uint32_t count, uint32_t* msgIDs,
                      uint8_t* due);
int32_t publishTyped(void* iWrapperID, int32_t eventID, const void* valPtr, uint32_t valSize);
int32_t publishSeveral(void* iWrapperID, const int32_t* eventIDs, const void* const* valPtrs,
                       const uint32_t* valSizes, uint32_t count);
int32_t publishEachStep(void* iWrapperID, int32_t subscriptionID, const int32_t* eventIDs,
                        const void* const* valPtrs, const uint32_t* valSizes, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif

/* The export family of a component library, as function types: the one list of signatures
 * that the libraries declare (framework/), the engine calls (standins/engine) and the program
 * looks up (core/dxlcomp). Plain C, so the C names and types are the ABI. Parameters "by
 * address" point to a 32-bit value; handles and contexts are pointer-sized. */
#ifndef VDN_CORE_COMPONENTABI_H
#define VDN_CORE_COMPONENTABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Message exports. */
typedef uint8_t VdnCreateInstance(void* pWrapper, void** instance, char* szType, char* szAuthor,
                                  char* szVersion);
typedef void VdnDeleteInstance(void** instance);
typedef void VdnDoErrorEvent(void* instance, const char* szText, int32_t iFatal);
typedef void VdnOnCommence(void* instance, uint32_t msgID);
typedef void VdnOnResume(void* instance, uint32_t msgID);
typedef void VdnOnPause(void* instance, uint32_t msgFrom, uint32_t msgID);
typedef void VdnOnComplete(void* instance, const uint32_t* msgID);
typedef void VdnOnDelete(void* instance, uint32_t msgFrom, uint32_t msgID);
typedef void VdnOnEvent(void* instance, uint32_t msgFrom, uint32_t publishedBy,
                        const uint32_t* eventID, const uint32_t* msgID, int32_t requiresAck,
                        const char* szParamsDDML, const void* paramsData,
                        const uint32_t* paramsSize);
typedef void VdnOnInitialise(void* instance, uint32_t msgFrom, uint32_t msgTo, uint32_t msgID,
                             int32_t iStage, const char* szFQN, const char* szInitData);
typedef void VdnOnQueryValue(void* instance, uint32_t propertyID, uint32_t requestedByID,
                             uint32_t queryMsgID, uint32_t replyTo);
typedef void VdnOnReturnInfo(void* instance, const uint32_t* queryMsgID, const uint32_t* ownerID,
                             const uint32_t* entityID, const char* szEntityName, const char* szDDML,
                             const int32_t* entityKind);
typedef void VdnOnReturnValue(void* instance, const uint32_t* driverID, const uint32_t* providerID,
                              const char* szDDML, const void* valPtr, const uint32_t* valSize);
typedef void VdnOnSetSuccess(void* instance, uint32_t msgFrom, uint32_t regID, uint8_t success);
typedef void VdnOnSetValue(void* instance, uint32_t reqMsgID, uint32_t replyTo, uint32_t propertyID,
                           const char* szDDML, const void* valPtr, const uint32_t* valSize);
typedef void VdnOnTerminate(void* instance, uint32_t msgFrom, uint32_t msgID);
/* Optional: onQueryValue with the value given back instead of sent as a value reply. Non-zero:
 * *szDDML, *valPtr and *valSize hold the reply the instance would have sent last (they stay
 * valid until the instance is next called), and the engine delivers it as that reply; 2 says
 * besides that *szDDML is, byte for byte, the type text of the property's latest registration;
 * 0: the query was answered in any other way (messages sent, or nothing). An engine that has it
 * calls it in place of onQueryValue whenever it would deliver such a reply at once. */
typedef int32_t VdnOnQueryValueBlock(void* instance, uint32_t propertyID, uint32_t requestedByID,
                                     uint32_t queryMsgID, uint32_t replyTo, const char** szDDML,
                                     const void** valPtr, uint32_t* valSize);
/* A reply held in place, as onQueryHeld gives it: what onQueryValueBlock would give back for
 * the query (type text, block, size; asRegistered non-zero where it would return 2). */
typedef struct VdnHeldReply {
  const char* szDDML;
  const void* valPtr;
  uint32_t valSize;
  uint32_t asRegistered;
  /* Filled by onQueryHeldStanding only (onQueryHeld's callers read none of it): the instance's
   * count of changes to its held answers, and its value when this answer was given. While
   * *heldChanges keeps that value, the record, the type text, the block's address, its size and
   * asRegistered stay as given, and a query of the property would give this same answer; the
   * bytes at valPtr are the value's as they are when it is delivered. The count lives as long
   * as the instance. */
  const uint64_t* heldChanges;
  uint64_t heldChangesAt;
} VdnHeldReply;
/* Optional: the reply of a property held in place, answered from its block: a query of it reads
 * nothing and changes nothing, so that the engine may deliver this as onQueryValueBlock's reply
 * without calling it. Valid until the instance is next called; null: not held (the engine then
 * asks onQueryValueBlock as it would have). Only the record's first four fields are given. */
typedef const VdnHeldReply* VdnOnQueryHeld(void* instance, uint32_t propertyID);
/* Optional: onQueryHeld with the whole record, heldChanges and heldChangesAt too: the answer
 * stands (and may be delivered again without a call) for as long as the count keeps its value.
 * An engine that has it calls it in place of onQueryHeld. */
typedef const VdnHeldReply* VdnOnQueryHeldStanding(void* instance, uint32_t propertyID);
/* Optional: onReturnValue with the serial of its type text. A non-zero typeSerial is the
 * engine's word that every value it delivers to this instance with that serial has this type
 * text, byte for byte, so that a requester may take a serial it has seen as the text it came
 * with; 0: no such word. An engine that has it calls it in place of onReturnValue. */
typedef void VdnOnReturnValueTyped(void* instance, const uint32_t* driverID,
                                   const uint32_t* providerID, const char* szDDML,
                                   uint64_t typeSerial, const void* valPtr,
                                   const uint32_t* valSize);
/* Optional: onReturnValueTyped's usual case without the type text, its arguments in registers:
 * the value of a non-zero typeSerial (as onReturnValueTyped has it) from providerID for driverID.
 * 1: taken, as onReturnValueTyped would have taken it; 0: nothing done, and the engine then
 * delivers the value through onReturnValueTyped with its type text. An engine that has both may
 * call this one first. */
typedef int32_t VdnOnTakeValue(void* instance, uint32_t driverID, uint32_t providerID,
                               uint64_t typeSerial, const void* valPtr, uint32_t valSize);
/* Optional: onEvent with the serial of its type text, as onReturnValueTyped has it for a value: a
 * non-zero typeSerial is the engine's word that every event it delivers to this instance with
 * that serial has this type text, byte for byte; 0: no such word. An engine that has it calls it
 * in place of onEvent. */
typedef void VdnOnEventTyped(void* instance, uint32_t msgFrom, uint32_t publishedBy,
                             const uint32_t* eventID, const uint32_t* msgID, int32_t requiresAck,
                             const char* szParamsDDML, uint64_t typeSerial,
                             const void* paramsData, const uint32_t* paramsSize);

/* Library exports. The wrapper path buffer holds VDN_WRAPPER_PATH_BUFFER bytes. */
#define VDN_WRAPPER_PATH_BUFFER 1025
typedef void VdnWrapperDLL(char* szPath);
typedef void VdnGetDescriptionLength(void* context, int32_t* length);
typedef void VdnGetDescription(void* context, char* szBuffer);

/* Init-script exports. */
typedef void VdnCreateInitScript(const char* szScriptName);
typedef void VdnDeleteInitScript(const char* szScriptName);
typedef void VdnInitScriptLength(const char* szScriptName, int32_t* lLength);
typedef void VdnTextFromInitScript(const char* szScriptName, char* szBuffer);
typedef void VdnTextToInitScript(const char* szScriptName, const char* szScriptText);
typedef void VdnValueFromInitScript(const char* szScriptName, const char* szPropertyName,
                                    const char** szTypeDDML, const void** pValueData);
typedef void VdnValueToInitScript(const char* szScriptName, const char* szPropertyName,
                                  const char* szTypeDDML, const void* pValueData);

/* Editor exports. */
typedef int32_t VdnEditComponentSDML(const char* szSDML, void* hParent, int32_t* length,
                                     void* context);
typedef void VdnGetEditedSDML(char* szBuffer);
typedef void VdnGetEditorError(char* szBuffer, int32_t bufferSize);

#ifdef __cplusplus
}
#endif

#endif

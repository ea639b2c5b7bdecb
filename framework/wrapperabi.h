/* The binary interface between a component library and the component wrapper library
 * ("tlwrapper.so"), and between that wrapper and the engine behind it.
 *
 * A component calls the four wrapper functions with the wrapper ID it was given by
 * _createInstance. The wrapper ID is a pointer to a VdnWrapperTable that the engine owns and
 * keeps alive until _deleteInstance has returned; the wrapper forwards every call to the
 * function of the same name in that table, passing the wrapper ID on unchanged, so an engine
 * can find its own per-instance data by placing the table first in it (or through `engine`).
 *
 * Texts are 8-bit (UTF-8), NUL-terminated; a null text pointer means an empty text. Value
 * bytes are a data block of iValSize bytes. The engine copies texts and value bytes before
 * the call returns. During a call the engine may call the exports of the same instance.
 * Every function must return without letting an exception escape.
 */
#ifndef VDN_FRAMEWORK_WRAPPERABI_H
#define VDN_FRAMEWORK_WRAPPERABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VDN_WRAPPER_ABI_VERSION 7u
/* Tables of version 1 end at runEnding, those of version 2 at requestValue, those of version 3
 * at publishUnheard, those of version 4 at requestValues, those of version 5 at publishTyped and
 * those of version 6 at publishSeveral; the wrapper takes them too. */
#define VDN_WRAPPER_ABI_OLDEST 1u

/* Sends one message at once. The result is not used by the framework. */
typedef uint32_t (*TWrapperCallback)(void* iWrapperID, int32_t iMsgKind, uint32_t iDestComp,
                                     int32_t iParam1, int32_t iParam2, uint32_t iParam3,
                                     const char* szParam1, const char* szParam2, const void* valPtr,
                                     uint32_t iValSize, int32_t toAck);

/* Builds one message without sending it; *msg receives its handle. Returns the message ID by
 * which its completion, value replies and entity answers are matched (0 on failure, *msg then
 * null). */
typedef uint32_t (*TWrapperBuildMsg)(void* iWrapperID, int32_t iMsgKind, uint32_t iDestComp,
                                     int32_t iParam1, int32_t iParam2, uint32_t iParam3,
                                     const char* szParam1, const char* szParam2, const void* valPtr,
                                     uint32_t iValSize, int32_t toAck, void** msg);

/* Sends (and releases) a built message. A null msg is ignored. */
typedef void (*TWrapperSendMsg)(void* iWrapperID, void* msg);

/* The component ID of the index-th child (0, 1, 2, ...) of the instance, 0 when none. The
 * child's name is copied into childName, cut to childNameSize - 1 bytes and NUL-terminated. */
typedef uint32_t (*TGetChildComp)(void* pInterface, int32_t index, char* childName,
                                  uint32_t childNameSize);

/* Optional: non-zero once the run has been asked to end (an interrupt, a stop request), so that
 * a component busy inside one call can give up its work early. Cheap enough to ask often. A
 * wrapper or table without it never reports an ending. */
typedef int32_t (*TRunEnding)(void* iWrapperID);

/* Optional (tables of version 2 on): a driver request for the caller's driver driverID, built and
 * sent in one call as a value request (kind 10) asking completion would be. *msgID receives the
 * request's message ID (0 when nothing was sent). The values arrive through the caller's
 * onReturnValue during the call; the completion does not come through onComplete: a non-zero
 * result says that it is due, and the caller takes it as the request's completion when the call
 * returns; 0: none is due (the request was refused, or the caller takes no completions); -1:
 * the engine behind the wrapper cannot send it so (nothing was sent: build and send it). */
typedef int32_t (*TRequestValue)(void* iWrapperID, int32_t driverID, uint32_t* msgID);

/* Optional (tables of version 3 on): a publication of the caller's event eventID that asks no
 * completion, given up when nobody would be given it, so that the caller need not make its
 * value. Non-zero: no subscriber would be given it, and the engine has taken it as sent
 * (numbered and counted as that message, so that the messages after it keep their numbers):
 * send nothing. For the time step the engine reads the run's date from clock, the record's
 * first clockSize bytes (16 or more: its start), and says 0 without them. 0: send it as usual
 * (a subscriber would be given it, the trace shows it, or the engine needs its value); -1: the
 * engine behind the wrapper cannot say (nothing was taken: send it). */
typedef int32_t (*TPublishUnheard)(void* iWrapperID, int32_t eventID, const void* clock,
                                   uint32_t clockSize);

/* Optional (tables of version 4 on): the driver requests of the caller's drivers driverIDs[0],
 * driverIDs[1], ... in one call, each sent in turn as requestValue sends one, with the same
 * message ID and values as the same requests sent one by one. The engine sends them while each
 * goes as plainly as requestValue would send it (one provider, which gives its value back, and
 * nothing else sent meanwhile) and stops after the first that does not, or before one it cannot
 * send so. The result is how many were sent, from the first (0..count); msgIDs[i] receives the
 * ID of each and due[i] non-zero when its completion is due and left to the caller, who takes
 * the completions in order when the call returns. -1: the engine cannot send them so (nothing
 * was sent: send them one by one). */
typedef int32_t (*TRequestValues)(void* iWrapperID, const int32_t* driverIDs, uint32_t count,
                                  uint32_t* msgIDs, uint8_t* due);

/* Optional (tables of version 5 on): a publication of the caller's event eventID that asks no
 * completion, whose type text is, byte for byte, the one the caller last registered the event
 * with: sent in one call without its text, which the engine takes from the registration, so that
 * it can give the subscriber the registration's serial with it (onEventTyped). Non-zero: sent,
 * numbered, counted and delivered as the same publication passed at once (messageToWrapper)
 * would be; 0: not sent so (the trace shows it, it is nested too deep, the event is not
 * registered, is the error event or has several subscribers): send it as usual; -1: the engine
 * behind the wrapper cannot send it so (nothing was sent: send it). */
typedef int32_t (*TPublishTyped)(void* iWrapperID, int32_t eventID, const void* valPtr,
                                 uint32_t valSize);

/* Optional (tables of version 6 on): the publications of the caller's events eventIDs[0],
 * eventIDs[1], ..., of the values valPtrs[i] of valSizes[i] bytes, in one call, each sent in turn
 * as publishTyped sends one, with the same message IDs and deliveries as the same publications
 * sent one by one. The engine stops before the first that publishTyped would not send. The
 * result is how many were sent, from the first (0..count); -1: the engine behind the wrapper
 * cannot send them so (nothing was sent: send them one by one). */
typedef int32_t (*TPublishSeveral)(void* iWrapperID, const int32_t* eventIDs,
                                   const void* const* valPtrs, const uint32_t* valSizes,
                                   uint32_t count);

/* Optional (tables of version 7 on): the caller, the lone subscriber of the engine's step event
 * through its subscription subscriptionID, says that its handling of each step from now on is
 * only the publications of its events eventIDs[0], eventIDs[1], ... of the values valPtrs[i] of
 * valSizes[i] bytes (copied), in turn as publishSeveral sends them and, any it leaves, as the
 * usual publication of the event's registered type. While the engine is sure the step would go
 * plainly to the caller (still its lone subscriber, untraced, nothing of the caller's registered
 * or deregistered since), it makes them itself with the same message IDs, deliveries and trace,
 * without delivering the step; otherwise the step is delivered as usual. A count of 0 withdraws
 * them. Non-zero: taken (or withdrawn); 0: refused (not that subscriber, an event not registered
 * or the error event); -1: the engine behind the wrapper cannot (nothing was taken). */
typedef int32_t (*TPublishEachStep)(void* iWrapperID, int32_t subscriptionID,
                                    const int32_t* eventIDs, const void* const* valPtrs,
                                    const uint32_t* valSizes, uint32_t count);

typedef struct VdnWrapperTable {
  uint32_t abiVersion; /* VDN_WRAPPER_ABI_VERSION */
  void* engine;        /* the engine's own context, not touched by the wrapper */
  TWrapperCallback messageToWrapper;
  TWrapperBuildMsg buildMessage;
  TWrapperSendMsg sendMessage;
  TGetChildComp getChildComp;
  TRunEnding runEnding; /* may be null */
  TRequestValue requestValue; /* version 2 on; may be null */
  TPublishUnheard publishUnheard; /* version 3 on; may be null */
  TRequestValues requestValues; /* version 4 on; may be null */
  TPublishTyped publishTyped; /* version 5 on; may be null */
  TPublishSeveral publishSeveral; /* version 6 on; may be null */
  TPublishEachStep publishEachStep; /* version 7 on; may be null */
} VdnWrapperTable;

/* Names the framework binds, each tried first with a leading "_". */
#define VDN_WRAPPER_FN_MESSAGE "messageToWrapper"
#define VDN_WRAPPER_FN_BUILD "buildMessage"
#define VDN_WRAPPER_FN_SEND "sendMessage"
#define VDN_WRAPPER_FN_CHILD "getChildComp"
#define VDN_WRAPPER_FN_ENDING "runEnding" /* optional */
#define VDN_WRAPPER_FN_REQUEST "requestValue" /* optional */
#define VDN_WRAPPER_FN_UNHEARD "publishUnheard" /* optional */
#define VDN_WRAPPER_FN_REQUESTS "requestValues" /* optional */
#define VDN_WRAPPER_FN_PUBLISH "publishTyped" /* optional */
#define VDN_WRAPPER_FN_PUBLISHES "publishSeveral" /* optional */
#define VDN_WRAPPER_FN_EACH_STEP "publishEachStep" /* optional */

/* The wrapper library's file, found next to the component library first. */
#define VDN_WRAPPER_LIBRARY "tlwrapper.so"

#ifdef __cplusplus
}
#endif

#endif

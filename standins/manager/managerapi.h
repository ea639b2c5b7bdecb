/* The two calls the Verdane program imports from the management library "manager.so".
 *
 * Texts are zero-terminated UTF-8; dates are packed (day + month * 256 + year * 65536). Each call
 * parses the script on its own: nothing is shared between calls, nor with instances the engine
 * runs from the same library. No call writes past the sizes it is given, and no exception leaves
 * it. */
#ifndef VDN_PLATFORM_MANAGER_MANAGERAPI_H
#define VDN_PLATFORM_MANAGER_MANAGERAPI_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* True when the script parses for a run that starts on startDate; message gets "" then.
 * False with the parser's message (its line included) when it does not; the message is cut at
 * a character boundary to fit messageSize bytes with its terminating zero. A null pointer, a
 * messageSize below 1 or an invalid start date gives false (the last with a message). */
typedef bool (*TValidateRulesFn)(const char* script, int32_t startDate, char* message,
                                 int32_t messageSize);

/* The script's global variables as an array of records with the fields "initxml" (the
 * variable's "init" element) and "writeable" (boolean): its type text into typeText (with its
 * zero; it needs fewer than 200 bytes) and its value as a data block into data. *dataSize
 * receives the block's size whenever typeText could be written, so a call with dataCapacity 0
 * learns the size needed. A script that does not parse gives the same type text and an empty
 * array. True only when the script parsed and both parts were written; false for a null
 * pointer, a buffer too small (nothing written to it), or a script that does not parse. */
typedef bool (*TGetGlobalManagerPropertiesFn)(const char* rules, int32_t startDate, char* typeText,
                                              int32_t typeTextSize, uint8_t* data,
                                              uint32_t dataCapacity, uint32_t* dataSize);

#define VDN_MANAGER_PROPERTIES_TYPE                                      \
  "<type array=\"T\"><element><field name=\"initxml\" kind=\"string\"/>" \
  "<field name=\"writeable\" kind=\"boolean\"/></element></type>"

#ifdef __cplusplus
}
#endif

#endif

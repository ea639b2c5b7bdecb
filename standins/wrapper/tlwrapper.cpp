/*
 * Forwards each exported wrapper call to the function of the same name in the table that the
 * wrapper ID points at. A call goes through only when the ID is non-null, its table's abiVersion
 * lies between VDN_WRAPPER_ABI_OLDEST and VDN_WRAPPER_ABI_VERSION, and the slot is set.
 * requestValue and the five functions after it also need an abiVersion of at least 2 to 7 in turn.
 * On x86-64 ELF the two message functions are assembly that makes the same checks and then jumps;
 * elsewhere plain C++ forwards. A refused call returns 0 or -1 and clears msg, childName or msgID
 * where one is given, and every function is also exported under an underscored alias at the same
 * address.
 */
#include "standins/wrapper/tlwrapper.h"

// C linkage keeps the names unmangled, and default visibility exports them even when the library
// is built with hidden visibility.
#define WRAPPER_EXPORT extern "C" __attribute__((visibility("default")))
// The underscored name is the same function: one call, not a call through the other name.
#define WRAPPER_ALIAS(name) __attribute__((alias(#name), visibility("default")))

namespace {

// Treats the ID as a pointer to a table and accepts it only if its first field, abiVersion, is in
// the supported range: with the range 1 to 7, a table of version 0 or 8 gives nullptr. A non-null
// ID is read, so it must point at readable memory.
const VdnWrapperTable* tableOf(void* id) {
  const auto* t = static_cast<const VdnWrapperTable*>(id);
  return t && t->abiVersion >= VDN_WRAPPER_ABI_OLDEST && t->abiVersion <= VDN_WRAPPER_ABI_VERSION
             ? t
             : nullptr;
}

}  // namespace

// Each forwards its arguments untouched, so that the call into the table is a plain jump. The
// table's own function fills in the outputs it is given; only a refused call clears them here.

#if defined(__x86_64__) && defined(__ELF__)
// The two message functions carry arguments on the stack, which the compiler copies out and
// back before a forwarding jump: written out here, they check the table and jump.
#include <cstddef>

// The assembly checks the version as abiVersion - 1 compared unsigned with 6, which passes 1 to 7
// and turns 0 into a large value that fails. It loads the function pointers at offsets 16 and 24.
// If the header's versions or layout change, this assertion stops the build instead of letting the
// assembly read the wrong place.
static_assert(VDN_WRAPPER_ABI_OLDEST == 1u && VDN_WRAPPER_ABI_VERSION == 7u &&
                  offsetof(VdnWrapperTable, abiVersion) == 0 &&
                  offsetof(VdnWrapperTable, messageToWrapper) == 16 &&
                  offsetof(VdnWrapperTable, buildMessage) == 24,
              "the forwarding below takes versions 1 to 7 and reads the table at these places");

#if defined(__CET__)
// With control-flow enforcement on, an exported function can be reached by an indirect call, which
// must land on endbr64.
#define WRAPPER_ENTRY "endbr64\n"
#else
#define WRAPPER_ENTRY ""
#endif

// The message pointer of buildMessage is its twelfth argument: the sixth on the stack, above
// the return address (0x30 from the stack pointer at entry).
asm(R"(
  .text
  .globl messageToWrapper
  .globl _messageToWrapper
  .type messageToWrapper, @function
  .type _messageToWrapper, @function
  .p2align 4
messageToWrapper:
_messageToWrapper:
  )" WRAPPER_ENTRY R"(
  test %rdi, %rdi
  je 1f
  mov (%rdi), %eax
  sub $1, %eax
  cmp $6, %eax
  ja 1f
  mov 16(%rdi), %rax
  test %rax, %rax
  je 1f
  jmp *%rax
1:
  xor %eax, %eax
  ret
  .size messageToWrapper, .-messageToWrapper
  .size _messageToWrapper, .-_messageToWrapper

  .globl buildMessage
  .globl _buildMessage
  .type buildMessage, @function
  .type _buildMessage, @function
  .p2align 4
buildMessage:
_buildMessage:
  )" WRAPPER_ENTRY R"(
  test %rdi, %rdi
  je 1f
  mov (%rdi), %eax
  sub $1, %eax
  cmp $6, %eax
  ja 1f
  mov 24(%rdi), %rax
  test %rax, %rax
  je 1f
  jmp *%rax
1:
  mov 0x30(%rsp), %rax
  test %rax, %rax
  je 2f
  movq $0, (%rax)
2:
  xor %eax, %eax
  ret
  .size buildMessage, .-buildMessage
  .size _buildMessage, .-_buildMessage
)");

#else

WRAPPER_EXPORT uint32_t messageToWrapper(void* id, int32_t kind, uint32_t dest, int32_t p1,
                                         int32_t p2, uint32_t p3, const char* t1, const char* t2,
                                         const void* val, uint32_t size, int32_t toAck) {
  const VdnWrapperTable* t = tableOf(id);
  if (!t || !t->messageToWrapper) [[unlikely]]
    return 0;
  // The arguments pass on in the order received, which lets the compiler end the function with a
  // jump into the table.
  return t->messageToWrapper(id, kind, dest, p1, p2, p3, t1, t2, val, size, toAck);
}

// A refused call sets *msg to nullptr when msg is given, so a caller that passes the message on to
// sendMessage passes null, which sendMessage drops.
WRAPPER_EXPORT uint32_t buildMessage(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2,
                                     uint32_t p3, const char* t1, const char* t2, const void* val,
                                     uint32_t size, int32_t toAck, void** msg) {
  const VdnWrapperTable* t = tableOf(id);
  if (!t || !t->buildMessage) [[unlikely]] {
    if (msg) *msg = nullptr;
    return 0;
  }
  return t->buildMessage(id, kind, dest, p1, p2, p3, t1, t2, val, size, toAck, msg);
}

#endif

// Does nothing when the table is refused, its slot is empty or msg is null.
WRAPPER_EXPORT void sendMessage(void* id, void* msg) {
  const VdnWrapperTable* t = tableOf(id);
  if (t && t->sendMessage && msg) t->sendMessage(id, msg);
}

WRAPPER_EXPORT uint32_t getChildComp(void* id, int32_t index, char* childName,
                                     uint32_t childNameSize) {
  // Cleared before the table is checked, so a refused call leaves an empty name; a size of 0
  // leaves the buffer untouched.
  if (childName && childNameSize > 0) childName[0] = '\0';
  const VdnWrapperTable* t = tableOf(id);
  if (!t || !t->getChildComp) return 0;
  return t->getChildComp(id, index, childName, childNameSize);
}

// Returns 0 both when the table is refused and when it has no runEnding.
WRAPPER_EXPORT int32_t runEnding(void* id) {
  const VdnWrapperTable* t = tableOf(id);
  return t && t->runEnding ? t->runEnding(id) : 0;
}

WRAPPER_EXPORT int32_t requestValue(void* id, int32_t driverID, uint32_t* msgID) {
  const VdnWrapperTable* t = tableOf(id);
  // Needs ABI version 2 or later; refused, it gives -1 and a message ID of 0.
  if (!t || t->abiVersion < 2u || !t->requestValue) [[unlikely]] {
    if (msgID) *msgID = 0;
    return -1;
  }
  return t->requestValue(id, driverID, msgID);
}

WRAPPER_EXPORT int32_t publishUnheard(void* id, int32_t eventID, const void* clock,
                                      uint32_t clockSize) {
  const VdnWrapperTable* t = tableOf(id);
  // Needs ABI version 3 or later.
  if (!t || t->abiVersion < 3u || !t->publishUnheard) [[unlikely]]
    return -1;
  return t->publishUnheard(id, eventID, clock, clockSize);
}

WRAPPER_EXPORT int32_t requestValues(void* id, const int32_t* driverIDs, uint32_t count,
                                     uint32_t* msgIDs, uint8_t* due) {
  const VdnWrapperTable* t = tableOf(id);
  // Needs ABI version 4 or later.
  if (!t || t->abiVersion < 4u || !t->requestValues) [[unlikely]]
    return -1;
  return t->requestValues(id, driverIDs, count, msgIDs, due);
}

WRAPPER_EXPORT int32_t publishTyped(void* id, int32_t eventID, const void* valPtr,
                                    uint32_t valSize) {
  const VdnWrapperTable* t = tableOf(id);
  // Needs ABI version 5 or later.
  if (!t || t->abiVersion < 5u || !t->publishTyped) [[unlikely]]
    return -1;
  return t->publishTyped(id, eventID, valPtr, valSize);
}

WRAPPER_EXPORT int32_t publishSeveral(void* id, const int32_t* eventIDs, const void* const* valPtrs,
                                      const uint32_t* valSizes, uint32_t count) {
  const VdnWrapperTable* t = tableOf(id);
  // Needs ABI version 6 or later.
  if (!t || t->abiVersion < 6u || !t->publishSeveral) [[unlikely]]
    return -1;
  return t->publishSeveral(id, eventIDs, valPtrs, valSizes, count);
}

WRAPPER_EXPORT int32_t publishEachStep(void* id, int32_t subscriptionID, const int32_t* eventIDs,
                                       const void* const* valPtrs, const uint32_t* valSizes,
                                       uint32_t count) {
  const VdnWrapperTable* t = tableOf(id);
  // Needs ABI version 7 or later.
  if (!t || t->abiVersion < 7u || !t->publishEachStep) [[unlikely]]
    return -1;
  return t->publishEachStep(id, subscriptionID, eventIDs, valPtrs, valSizes, count);
}

// The same eleven under their underscored names.
extern "C" {
#if !(defined(__x86_64__) && defined(__ELF__))
// Declared only off x86-64 ELF, because there the assembly already defines the underscored labels
// of the two message functions.
uint32_t _messageToWrapper(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2,
                           uint32_t p3, const char* t1, const char* t2, const void* val,
                           uint32_t size, int32_t toAck) WRAPPER_ALIAS(messageToWrapper);
uint32_t _buildMessage(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2, uint32_t p3,
                       const char* t1, const char* t2, const void* val, uint32_t size,
                       int32_t toAck, void** msg) WRAPPER_ALIAS(buildMessage);
#endif
// Each alias names the same code as its plain name, so it checks, returns and clears exactly as
// that function does.
void _sendMessage(void* id, void* msg) WRAPPER_ALIAS(sendMessage);
uint32_t _getChildComp(void* id, int32_t index, char* childName, uint32_t childNameSize)
    WRAPPER_ALIAS(getChildComp);
int32_t _runEnding(void* id) WRAPPER_ALIAS(runEnding);
int32_t _requestValue(void* id, int32_t driverID, uint32_t* msgID) WRAPPER_ALIAS(requestValue);
int32_t _publishUnheard(void* id, int32_t eventID, const void* clock, uint32_t clockSize)
    WRAPPER_ALIAS(publishUnheard);
int32_t _requestValues(void* id, const int32_t* driverIDs, uint32_t count, uint32_t* msgIDs,
                       uint8_t* due) WRAPPER_ALIAS(requestValues);
int32_t _publishTyped(void* id, int32_t eventID, const void* valPtr, uint32_t valSize)
    WRAPPER_ALIAS(publishTyped);
int32_t _publishSeveral(void* id, const int32_t* eventIDs, const void* const* valPtrs,
                        const uint32_t* valSizes, uint32_t count) WRAPPER_ALIAS(publishSeveral);
int32_t _publishEachStep(void* id, int32_t subscriptionID, const int32_t* eventIDs,
                         const void* const* valPtrs, const uint32_t* valSizes, uint32_t count)
    WRAPPER_ALIAS(publishEachStep);
}

// The messages a component sends: their kinds, the entity kinds of registrations and queries,
// the per-instance data buffer, and the binding to the wrapper library that carries them.
#pragma once

#include "framework/wrapperabi.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class DynLib;

enum TMsgKind : int32_t {
  mkError = 3,
  mkComplete = 5,
  mkDeregister = 8,
  mkGetValue = 10,
  mkPauseSim = 17,
  mkPublishEvent = 18,
  mkQueryInfo = 19,
  mkRegister = 22,
  mkReplySetValueSuccess = 24,
  mkReplyValue = 25,
  mkRequestSetValue = 27,
  mkResumeSim = 28,
  mkTerminateSim = 32,
};

enum TEntityKind : int32_t {
  ekDriver = 1,
  ekPropertyRead = 2,
  ekPropertyWrite = 3,
  ekPropertyReadWrite = 4,
  ekPublishedEvent = 5,
  ekSubscribedEvent = 6,
  ekSetter = 9,
};

// A message text. Texts held in a std::string (or a literal) are known to end in a NUL and go to
// the wrapper as they are; other views are copied first.
class TMsgText {
 public:
  TMsgText() = default;
  TMsgText(const std::string& s) : FView(s), FTerminated(true) {}
  TMsgText(const char* s) : FView(s ? s : ""), FTerminated(true) {}
  TMsgText(std::string_view v) : FView(v), FTerminated(false) {}
  std::string_view view() const { return FView; }
  // The text's address when it ends in a NUL, else null.
  const char* terminated() const { return FTerminated ? FView.data() : nullptr; }

 private:
  std::string_view FView{""};
  bool FTerminated = true;
};

// The eleven parameters every message carries; those a kind does not use stay 0 or empty.
struct TMsgParams {
  int32_t kind = 0;
  uint32_t destComp = 0;
  int32_t param1 = 0;
  int32_t param2 = 0;
  uint32_t param3 = 0;
  TMsgText text1;
  TMsgText text2;
  const void* value = nullptr;
  uint32_t valueSize = 0;
  int32_t toAck = 0;
};

// One byte buffer per instance, reused for every message: grows in steps of 16 bytes, never
// shrinks, and does not keep its contents when it grows.
class TMsgBuffer {
 public:
  // Inline: every value sent asks for it, and it seldom grows.
  uint8_t* getMemBuffer(std::size_t n) {
    if (FBuffer.size() < n) grow(n);
    return FBuffer.data();
  }
  std::size_t size() const { return FBuffer.size(); }
  // The buffer as it is, size() bytes.
  uint8_t* data() { return FBuffer.data(); }

 private:
  void grow(std::size_t n);
  std::vector<uint8_t> FBuffer;
};

// The loaded wrapper library and its four functions. A link that failed to load has no
// functions; sending through it is a no-op that says so on the standard output.
class TWrapperLink {
 public:
  TWrapperLink();
  ~TWrapperLink();
  TWrapperLink(const TWrapperLink&) = delete;
  TWrapperLink& operator=(const TWrapperLink&) = delete;

  // Loads the library and binds the functions, each looked up as "_" + name, then the plain
  // name. A library that does not load gives false; a missing function raises
  // "Cannot load the <name>() function." (the library is then released).
  bool load(const std::string& path);
  bool isBound() const { return FPass != nullptr; }

  void setWrapperID(void* id) { FWrapperID = id; }
  void* wrapperID() const { return FWrapperID; }
  // Text that names the sender in the "not sent" line.
  void setOwnerName(std::string name) { FOwner = std::move(name); }

  // Sends at once. Inline for texts that end in a NUL, as nearly all do.
  void pass(const TMsgParams& m) {
    const char* s1 = m.text1.terminated();
    const char* s2 = m.text2.terminated();
    if (FPass && s1 && s2)
      FPass(FWrapperID, m.kind, m.destComp, m.param1, m.param2, m.param3, s1, s2, m.value,
            m.valueSize, m.toAck);
    else
      passCopying(m);
  }
  // Builds; returns the message ID and the built message (null when nothing was built).
  uint32_t build(const TMsgParams& m, void*& msg) {
    msg = nullptr;
    const char* s1 = m.text1.terminated();
    const char* s2 = m.text2.terminated();
    if (FBuild && s1 && s2)
      return FBuild(FWrapperID, m.kind, m.destComp, m.param1, m.param2, m.param3, s1, s2,
                    m.value, m.valueSize, m.toAck, &msg);
    return buildCopying(m, msg);
  }
  // The same for texts known to end in a NUL (a std::string's, a literal), as the messages of
  // every step have: no message record to fill, nothing to check or copy.
  void pass(int32_t kind, uint32_t dest, int32_t p1, int32_t p2, uint32_t p3, const char* t1,
            const char* t2, const void* value, uint32_t size, int32_t toAck) {
    if (FPass) [[likely]]
      FPass(FWrapperID, kind, dest, p1, p2, p3, t1, t2, value, size, toAck);
    else
      dropped(kind);
  }
  uint32_t build(int32_t kind, uint32_t dest, int32_t p1, int32_t p2, uint32_t p3, const char* t1,
                 const char* t2, const void* value, uint32_t size, int32_t toAck, void*& msg) {
    msg = nullptr;
    if (FBuild) [[likely]]
      return FBuild(FWrapperID, kind, dest, p1, p2, p3, t1, t2, value, size, toAck, &msg);
    dropped(kind);
    return 0;
  }
  void send(void* msg) {
    if (FSend && msg) FSend(FWrapperID, msg);
  }
  // The index-th child's ID and name; 0 when there is none.
  uint32_t childComp(int index, std::string& name);
  // The run has been asked to end; false when the wrapper cannot tell.
  bool runEnding() const { return FEnding && FEnding(FWrapperID) != 0; }
  // Whether the wrapper can give up a publication nobody would be given (publishUnheard).
  bool givesUpUnheard() const { return FUnheard != nullptr; }
  // True when the publication of eventID would be given to nobody and has been taken as sent;
  // clock: the start of its time step record for the time step, else null. A wrapper that
  // cannot say is not asked again.
  bool publishUnheard(int32_t eventID, const void* clock, uint32_t clockSize) {
    const int32_t r = FUnheard(FWrapperID, eventID, clock, clockSize);
    if (r < 0) [[unlikely]]
      FUnheard = nullptr;
    return r > 0;
  }
  // Whether the wrapper publishes an event as of its registered type (publishTyped).
  bool publishesTyped() const { return FPublish != nullptr; }
  // True when the publication of eventID, asking no completion, has been sent as of the type the
  // event was registered with; false: send it as usual. A wrapper that cannot is not asked again.
  bool publishTyped(int32_t eventID, const void* value, uint32_t size) {
    const int32_t r = FPublish(FWrapperID, eventID, value, size);
    if (r < 0) [[unlikely]]
      FPublish = nullptr;
    return r > 0;
  }
  // Whether the wrapper publishes several events so in one call (publishSeveral).
  bool publishesSeveral() const { return FPublishSeveral != nullptr; }
  // How many of the publications, from the first, have been sent as publishTyped sends each.
  // A wrapper that cannot is not asked again.
  uint32_t publishSeveral(const int32_t* eventIDs, const void* const* values,
                          const uint32_t* sizes, uint32_t count) {
    const int32_t r = FPublishSeveral(FWrapperID, eventIDs, values, sizes, count);
    if (r < 0) [[unlikely]] {
      FPublishSeveral = nullptr;
      return 0;
    }
    return static_cast<uint32_t>(r);
  }
  // Whether the wrapper takes the publications made at each step (publishEachStep).
  bool takesEachStep() const { return FEachStep != nullptr; }
  // True when the engine has taken (or, with count 0, withdrawn) the publications the caller makes
  // at each step of the step event it handles through subscriptionID. A wrapper that cannot is
  // not asked again.
  bool publishEachStep(int32_t subscriptionID, const int32_t* eventIDs, const void* const* values,
                       const uint32_t* sizes, uint32_t count) {
    const int32_t r = FEachStep(FWrapperID, subscriptionID, eventIDs, values, sizes, count);
    if (r < 0) [[unlikely]]
      FEachStep = nullptr;
    return r > 0;
  }
  // Whether the wrapper sends a driver request in one call (requestValue).
  bool requestsInOneCall() const { return FRequest != nullptr; }
  // A driver request sent in one call: id receives its message ID; 1 when its completion is due
  // and left to the caller, 0 when none is, -1 when it was not sent as the engine behind cannot
  // (the link then stops trying: build and send it).
  int requestValue(int32_t driverID, uint32_t& id) {
    const int32_t r = FRequest(FWrapperID, driverID, &id);
    if (r < 0) [[unlikely]]
      FRequest = nullptr;
    return r;
  }
  // Whether the wrapper sends several driver requests in one call (requestValues).
  bool requestsManyInOneCall() const { return FRequests != nullptr; }
  // Driver requests sent in one call: how many were sent, from the first; ids and due receive
  // each one's message ID and whether its completion is due and left to the caller. -1 when
  // none was sent as the engine behind cannot (the link then stops trying: send them one by one).
  int requestValues(const int32_t* driverIDs, uint32_t count, uint32_t* ids, uint8_t* due) {
    const int32_t r = FRequests(FWrapperID, driverIDs, count, ids, due);
    if (r < 0) [[unlikely]]
      FRequests = nullptr;
    return r;
  }

 private:
  void dropped(int32_t kind) const;
  // The same with texts copied to end in a NUL, or only the "not sent" line without a wrapper.
  void passCopying(const TMsgParams& m);
  uint32_t buildCopying(const TMsgParams& m, void*& msg);

  std::unique_ptr<DynLib> FLib;
  void* FWrapperID = nullptr;
  std::string FOwner;
  TWrapperCallback FPass = nullptr;
  TWrapperBuildMsg FBuild = nullptr;
  TWrapperSendMsg FSend = nullptr;
  TGetChildComp FChild = nullptr;
  TRunEnding FEnding = nullptr;
  TRequestValue FRequest = nullptr;
  TPublishUnheard FUnheard = nullptr;
  TRequestValues FRequests = nullptr;
  TPublishTyped FPublish = nullptr;
  TPublishSeveral FPublishSeveral = nullptr;
  TPublishEachStep FEachStep = nullptr;
};

// Full path of the wrapper library as seen from the component library holding this code: its
// own folder, else the program's folder, else the system's shared component folder.
std::string wrapperLibraryPath();

}  // namespace vdn

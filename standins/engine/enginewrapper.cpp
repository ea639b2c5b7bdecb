// The wrapper table: the entry points a component's wrapper calls to send its messages.
#include "standins/engine/engine.h"

#include "standins/engine/engineimpl.h"

#include <algorithm>
#include <cstring>

namespace vdn {

using namespace engineimpl;

// ---------------------------------------------------------------------------------------------
// Wrapper table

uint32_t TSimEngine::routePassed(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2,
                                 uint32_t p3, const char* t1, const char* t2, const void* val,
                                 uint32_t size, int32_t toAck) {
  // Builds the message and routes it at once, then hands it back with release. It returns the
  // message id, or 0 when acquire gives no message.
  Comp* c = compOf(id);
  TSimEngine* e = c->engine;
  Message* m = e->acquire(c, kind, dest, p1, p2, p3, t1, t2, val, size, toAck, true);
  if (!m) return 0;
  // The id is read before release, and m is not used after it.
  const uint32_t msgID = m->id;
  e->route(*m);
  e->release(m);
  return msgID;
}

// Builds a message without routing it and passes it out through msg. On any failure *msg is set to
// null when msg is given, and 0 is returned, so the caller never keeps an old pointer.
uint32_t TSimEngine::wBuild(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2,
                            uint32_t p3, const char* t1, const char* t2, const void* val,
                            uint32_t size, int32_t toAck, void** msg) {
  Comp* c = compOf(id);
  if (!c || !msg) [[unlikely]] {
    if (msg) *msg = nullptr;
    return 0;
  }
  Message* m = c->engine->acquire(c, kind, dest, p1, p2, p3, t1, t2, val, size, toAck);
  if (!m) [[unlikely]] {
    *msg = nullptr;
    return 0;
  }
  *msg = m;
  return m->id;
}

uint32_t TSimEngine::wChild(void* id, int32_t index, char* name, uint32_t size) {
  // Clearing the buffer first means every failure below leaves an empty string in it.
  if (name && size > 0) name[0] = '\0';
  Comp* c = compOf(id);
  if (!c || index < 0 || static_cast<std::size_t>(index) >= c->children.size()) return 0;
  const Comp* child = c->engine->comp(c->children[static_cast<std::size_t>(index)]);
  if (!child) return 0;
  if (name && size > 0) {
    // The name is cut to size - 1 characters to leave room for the terminator: size 4 and the name
    // "sensor" give "sen".
    const std::size_t n = std::min<std::size_t>(child->name.size(), size - 1);
    std::memcpy(name, child->name.data(), n);
    name[n] = '\0';
  }
  return child->id;
}

int32_t TSimEngine::wRunEnding(void* id) {
  const Comp* c = compOf(id);
  // Gives 1 once FStop is set. The relaxed load reads only the flag and orders no other data.
  return c && c->engine->FStop.load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace vdn

// The message trace: one line for each message routed.
#include "standins/engine/engine.h"

#include "standins/engine/engineimpl.h"

#include <algorithm>

namespace vdn {

using namespace engineimpl;

namespace {

// Maps a message kind to its name in the trace; any kind not listed, including a value out of
// range, shows as "unknown".
const char* kindName(int32_t kind) {
  switch (kind) {
    case kError:
      return "error";
    case kComplete:
      return "complete";
    case kDeregister:
      return "deregister";
    case kGetValue:
      return "getValue";
    case kPause:
      return "pause";
    case kPublish:
      return "publishEvent";
    case kQueryInfo:
      return "queryInfo";
    case kRegister:
      return "register";
    case kSetReply:
      return "replySetValueSuccess";
    case kValueReply:
      return "replyValue";
    case kSetRequest:
      return "requestSetValue";
    case kResume:
      return "resume";
    case kTerminateSim:
      return "terminateSimulation";
    default:
      return "unknown";
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Trace

std::string TSimEngine::who(uint32_t id) const {
  // With names off, or when the id has no component, the sender or destination is shown as its
  // number.
  if (!FTrace.useNames()) return std::to_string(id);
  const Comp* c = comp(id);
  if (!c) return std::to_string(id);
  // The root component is shown by its own name and every other component by its fqn.
  return c->id == ROOT_ID ? c->name : c->fqn;
}

void TSimEngine::traceMessage(const Message& m) {
  // m.from is dereferenced here, so every traced message needs a sender.
  std::string s = "#" + std::to_string(m.id) + " " + kindName(m.kind) + " from " + who(m.from->id);
  // A dest of 0 leaves out the "to" part.
  if (m.dest) s += " to " + who(m.dest);
  switch (m.kind) {
    case kRegister:
    case kDeregister:
    case kQueryInfo:
      // For these three kinds p1 is printed as the kind being registered, deregistered or queried.
      s += " kind " + std::to_string(m.p1);
      break;
    default:
      break;
  }
  // t1 is quoted only for register, queryInfo and error messages, and only when it is not empty.
  if (!m.t1.empty() && (m.kind == kRegister || m.kind == kQueryInfo || m.kind == kError))
    s += " \"" + m.t1 + "\"";
  if (FTrace.fullMsgs()) {
    s += " p1=" + std::to_string(m.p1) + " p2=" + std::to_string(m.p2) +
         " p3=" + std::to_string(m.p3) + " text1=\"" + m.t1 + "\" text2=\"" + m.t2 +
         "\" bytes=" + std::to_string(m.val.size()) + " ack=" + std::to_string(m.toAck);
    // Dumps at most the first 64 bytes, each as two lowercase hex digits with the high nibble
    // first: a byte 0x3c gives "3c". A 100-byte value prints 128 digits followed by "...".
    if (!m.val.empty()) {
      static const char hex[] = "0123456789abcdef";
      s += " data=";
      const std::size_t n = std::min<std::size_t>(m.val.size(), 64);
      for (std::size_t i = 0; i < n; ++i) {
        s += hex[m.val[i] >> 4];
        s += hex[m.val[i] & 15];
      }
      if (n < m.val.size()) s += "...";
    }
  }
  traceLine(s);
}

}  // namespace vdn

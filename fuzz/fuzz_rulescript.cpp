// A management-rule script from the input, built into a rule manager and run for ten days by
// a host that answers every request: whatever the text, parsing and running either work or
// raise an error (the step and text limits, an interrupt included), and nothing crashes, leaks
// or hangs.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "core/stddate.h"
#include "rules/exprval.h"
#include "rules/manclass.h"

namespace {

// Enough host calls for any small script's day; a script that wants more is cut off.
constexpr int kCallsPerDay = 2000;

// Values of simulation variables, chosen by the name.
const char* const kAnswers[] = {"1", "2.5", "'x'", "true", "[1, 2, 3]", "(a: 1; b: 'y')",
                                "0", "-7"};

bool serve(vdn::TRuleManager& m, vdn::TRuleState state, vdn::TPackedDate day, bool inHandler) {
  for (int calls = 0; state != vdn::rsNoAction; ++calls) {
    if (calls > kCallsPerDay) return false;
    switch (state) {
      case vdn::rsVarReqd: {
        const std::string name = m.sRequiredValueName();
        vdn::TExpressionValue v(kAnswers[name.size() % (sizeof kAnswers / sizeof kAnswers[0])], "");
        v.setName(name);
        m.setRequiredValue(v);
        break;
      }
      case vdn::rsEvent: {
        vdn::TManageEvent* ev = m.getCurrEvent();
        (void)ev->sName();
        m.Commence(day);
        break;
      }
      case vdn::rsAssignExternal:
      case vdn::rsAssignInternal:
        (void)m.getCurrEvent();
        break;
      default:
        return false;
    }
    state = m.Process(inHandler);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const vdn::TPackedDate first = vdn::packDate(27, 2, 2000);
    vdn::TManagementScript script(text);
    vdn::TRuleManager m(script, first);
    // The fuzzing build's small step and text limits apply; an interrupt late in a long input
    // ends it as a run being ended would.
    long asked = 0;
    m.nameSpace().limits().interrupted = [&asked] { return ++asked > 20000; };
    (void)m.getEventHandlerDDML(0);
    for (int i = 0; i < m.GlobalVarCount(); ++i) (void)m.getGlobalVar(i)->name();
    vdn::TPackedDate day = first;
    for (int d = 0; d < 10; ++d) {
      if (d % 3 == 0) m.clearExternalVariables();
      m.Commence(day);
      if (!serve(m, m.Process(false), day, false)) break;
      if (d == 4 && m.handlerCount() > 0) {
        vdn::TOnEventStatement* h = m.handler(0);
        m.Commence(day);
        m.beginEventHandler(h->sName(), h->argType());
        if (!serve(m, m.Process(true), day, true)) break;
      }
      vdn::stepDay(day);
    }
  } catch (const std::exception&) {
  }
  return 0;
}

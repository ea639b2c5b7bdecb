/* Entry points of the simulation engine library "prot.so": the engine exports them and the
 * engine binding (core/protbind) binds them by name.
 *
 * Order per run: _protCreateProcess, _protTraceConfig, _protLogConfig, _protBeginRun, then
 * _protGetToday polls from any one thread; _protEndRun only on request; _protDestroy once the
 * status is 1, 2 or 3 (or to abandon a run). Handles are pointer-sized and greater than 0.
 *
 * The run goes on a worker thread of the engine's. When the run ends the worker terminates and
 * deletes every instance, and only then does the status leave 0, so an error a component reports
 * while it writes its last results is part of the status (3). _protDestroy joins the worker and
 * closes every library the run opened before it returns.
 */
#ifndef VDN_CORE_PROTABI_H
#define VDN_CORE_PROTABI_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The engine's own event, published by the root component (ID 1) once per step while the run
 * goes on; the sequencer subscribes to it. */
#define PROT_STEP_EVENT "engine_step"

/* Statuses of _protGetToday. */
#define PROT_RUNNING 0
#define PROT_FINISHED 1
#define PROT_STOPPED 2
#define PROT_FATAL 3

typedef intptr_t (*TProtCreateProcessFn)(void);
typedef void (*TProtTraceConfigFn)(intptr_t instance, const char* fileName, bool isOn,
                                   bool useNames, bool fullMsgs, bool connections, bool showTimes,
                                   double startTrace, double endTrace);
typedef void (*TProtLogConfigFn)(intptr_t instance, const char* fileName, bool isOn);
typedef int32_t (*TProtBeginRunFn)(intptr_t instance, const char* script);
typedef int32_t (*TProtGetTodayFn)(intptr_t instance, double* today);
typedef void (*TProtEndRunFn)(intptr_t instance);
typedef void (*TProtDestroyFn)(intptr_t instance);
/* Outside the contract, for benchmarks: messages routed by a run that has ended. */
typedef uint64_t (*TProtMessageCountFn)(intptr_t instance);

#ifdef __cplusplus
}
#endif

#endif

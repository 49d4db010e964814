// The assembler's phases spread over a few threads that yield to the user
// interface.
#pragma once

#include "platform/core/ParallelFor.h"

// Best effort: the calling thread yields to the user interface.
inline void LowerAssemblyThreadPriority() {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
}

// ParallelFor below normal priority.
template <class Work>
void ParallelFor(int64_t count, int workers, const Work& work) {
  ParallelFor(count, workers, EWorkerPriority::kBelowNormal, work);
}

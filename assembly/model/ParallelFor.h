// The assembler's phases spread over a few threads that yield to the user
// interface.
#pragma once

#include "platform/core/ParallelFor.h"

// ParallelFor below normal priority.
template <class Work>
void ParallelFor(int64_t count, int workers, const Work& work) {
  ParallelFor(count, workers, EWorkerPriority::kBelowNormal, work);
}

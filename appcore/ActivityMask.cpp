/*
 * Defines the shared activity mask, which starts with every bit clear, so no operation is marked
 * running.
 */
#include "appcore/ActivityMask.h"

std::atomic<uint64_t> g_ActivityMask{0};

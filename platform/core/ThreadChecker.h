// Hand-overs between threads that the thread checker (ThreadSanitizer)
// cannot see for itself, told to it: an object passed through a library
// that is not built for the checker, whose own locking it never sees (Qt's
// queue of posted events). Nothing in other builds.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define TESSARIN_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSARIN_THREAD_CHECKER 1
#endif
#endif

#ifdef TESSARIN_THREAD_CHECKER
#include <sanitizer/tsan_interface.h>
#endif

// The sending thread is done with the object at p: what it did before
// happens before whatever the thread that takes it over does after.
inline void HandOverToThread(const void* p) {
#ifdef TESSARIN_THREAD_CHECKER
  __tsan_release(const_cast<void*>(p));
#else
  (void)p;
#endif
}

// The receiving thread takes over the object at p (nothing for an object
// that was never handed over).
inline void TakeOverFromThread(const void* p) {
#ifdef TESSARIN_THREAD_CHECKER
  __tsan_acquire(const_cast<void*>(p));
#else
  (void)p;
#endif
}

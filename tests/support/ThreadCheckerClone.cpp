// Linked into every test program of the ThreadSanitizer build only.
//
// Qt starts a child process (QProcess) with clone(CLONE_VM | CLONE_VFORK):
// the child runs in the parent's memory until it calls exec. The thread
// checker of GCC 12 handles every clone as a fork, this one too, and the
// parent's thread comes back with the checker's records of it broken: from
// then on it neither sees that thread's races nor the orderings it makes,
// so a test that starts a program and then hands work to a thread reports
// races that are none and misses those that are. A clone that shares memory
// goes straight to the C library here; any other still goes through the
// checker, which needs to see a fork.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int __clone(int (*fn)(void*), void* stack, int flags, void* arg, ...);

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
  // The optional arguments, read as the C library's own clone reads them.
  va_list more;
  va_start(more, arg);
  pid_t* parentTid = va_arg(more, pid_t*);
  void* tls = va_arg(more, void*);
  pid_t* childTid = va_arg(more, pid_t*);
  va_end(more);
  if (flags & CLONE_VM) return __clone(fn, stack, flags, arg, parentTid, tls, childTid);
  using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
  static const auto checked = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
  return checked(fn, stack, flags, arg, parentTid, tls, childTid);
}

// A program that faults on request, with the program's crash handler, for
// the crash-report tests. "crash_probe KIND" installs the handler (when a
// report host is configured) and faults; the handler starts
// "crash_probe /report QUERY", which sends the report with the answer of
// the environment's PROBE_CONSENT ("yes") in place of the user's.
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "appcore/ActivityMask.h"
#include "platform/Thread.h"
#include "shell/CrashReport.h"

namespace {
volatile int g_zero = 0;
volatile int g_seven = 7;  // both volatile: no division folded away
int* volatile g_badAddress = reinterpret_cast<int*>(0x10);

// Deep enough to run off any thread's stack; the bound only keeps the
// compiler from calling it endless.
int Overflow(int depth) {
  volatile char pad[4096];
  pad[0] = char(depth);
  if (depth > (1 << 30)) return pad[0];
  return Overflow(depth + 1) + pad[0];
}

UINT OverflowThread(void*) { return UINT(Overflow(0)); }

// The processor's own divide fault, also in sanitizer builds (which would
// otherwise report the division and go on).
__attribute__((no_sanitize("undefined"))) int Divide() { return g_seven / g_zero; }
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "/report") == 0) {
    const char* consent = std::getenv("PROBE_CONSENT");
    SendCrashReport(argv[2], [&](const QString&, const QString&) { return consent && std::strcmp(consent, "yes") == 0; });
    return 0;
  }
  if (argc < 2) return 2;
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 2;
  self[n] = 0;
  if (!CrashReportHost().empty()) InstallCrashHandler(self);
  g_ActivityMask.store(0x1234, std::memory_order_relaxed);
  std::string kind = argv[1];
  if (kind == "read") return *g_badAddress;
  if (kind == "write") *g_badAddress = 1;
  if (kind == "divide") return Divide();
  if (kind == "bus") {
    // A page of a file that has no bytes: reading it is a bus error.
    char name[] = "/tmp/crash-probe-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) return 2;
    ::unlink(name);
    auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    if (page == MAP_FAILED) return 2;
    return page[0];
  }
  if (kind == "libc") {
    size_t (*volatile length)(const char*) = std::strlen;
    return int(length(reinterpret_cast<const char*>(g_badAddress)));
  }
  if (kind == "exception") {
    try {
      throw std::runtime_error("caught");
    } catch (const std::exception&) {
      return 0;
    }
  }
  if (kind == "thread-overflow") {
    CWinThread* t = AfxBeginThread(OverflowThread, nullptr);
    if (t) ::sleep(60);
  }
  return 3;
}

/*
 * Maps Windows-style system queries onto Linux. Tick counts come from the monotonic clock,
 * processor and memory figures from sysconf, sysinfo and /proc/meminfo, and measurement and paper
 * size from the locale named in the user's environment. Temporary names come from TMPDIR or
 * mkstemp. File times convert between FILETIME's count of 100-nanosecond steps since 1601 and Unix
 * seconds, with kEpochDiff as the shared offset.
 */
#include "platform/core/System.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>

namespace {
// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDiff = 11644473600LL;

// Reads one locale item from the user's settings in the environment,
// whatever the process's own locale is set to.
template <class F>
auto WithUserLocale(int mask, F&& f) -> decltype(f(locale_t{})) {
  // The empty name takes the locale from the environment; when that locale is not installed, "C"
  // is tried; if both fail, f gets a null locale and NumericItem answers 0.
  locale_t loc = newlocale(mask, "", nullptr);
  if (!loc) loc = newlocale(mask, "C", nullptr);
  if (!loc) return f(locale_t{});
  auto r = f(loc);
  freelocale(loc);
  return r;
}

// nl_langinfo returns some numeric items as a pointer-sized integer.
intptr_t NumericItem(nl_item item, locale_t loc) {
  if (!loc) return 0;
  const char* p = nl_langinfo_l(item, loc);
  // For these items the pointer's bits are the number itself, not a string to read.
  return reinterpret_cast<intptr_t>(p);
}


struct timespec ToTimespec(const FILETIME& ft) {
  uint64_t v = FileTimeValue(ft);
  struct timespec ts;
  // Example: v = 116444736000000000 is 11644473600 seconds, which less kEpochDiff gives tv_sec 0
  // with tv_nsec 0; the remainder in 100 ns steps times 100 gives nanoseconds.
  ts.tv_sec = time_t(int64_t(v / 10000000ULL) - kEpochDiff);
  ts.tv_nsec = long((v % 10000000ULL) * 100);
  return ts;
}
}  // namespace

uint64_t GetTickCount64() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Milliseconds that changes to the wall clock do not move.
  return uint64_t(ts.tv_sec) * 1000ULL + uint64_t(ts.tv_nsec) / 1000000ULL;
}

// The cut to 32 bits wraps every 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return DWORD(GetTickCount64()); }

void GetSystemInfo(SYSTEM_INFO* info) {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  long page = sysconf(_SC_PAGESIZE);
  // When sysconf fails, one processor and 4096-byte pages are assumed.
  info->dwNumberOfProcessors = DWORD(n > 0 ? n : 1);
  info->dwPageSize = DWORD(page > 0 ? page : 4096);
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  struct sysinfo si;
  if (sysinfo(&si) != 0) return FALSE;
  // A zero unit counts the sysinfo fields in bytes.
  const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
  status->ullTotalPhys = uint64_t(si.totalram) * unit;
  // Free memory plus the page cache and buffers the kernel gives back on demand.
  uint64_t avail = (uint64_t(si.freeram) + uint64_t(si.bufferram)) * unit;
  // MemAvailable, when listed, replaces the estimate above; without the file or the line, the
  // estimate stands.
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        avail = uint64_t(kb) * 1024ULL;
        break;
      }
    }
    std::fclose(f);
  }
  // The clamp keeps the load from going below zero: 8 GiB total with 2 GiB available gives 100 -
  // 25 = 75.
  status->ullAvailPhys = std::min(avail, status->ullTotalPhys);
  status->ullTotalPageFile = uint64_t(si.totalswap) * unit;
  status->ullAvailPageFile = uint64_t(si.freeswap) * unit;
  status->dwMemoryLoad =
      status->ullTotalPhys ? DWORD(100 - status->ullAvailPhys * 100 / status->ullTotalPhys) : 0;
  return TRUE;
}

int AfxGetLocaleMeasure() {
  // LC_MEASUREMENT: 1 metric, 2 U.S.
  intptr_t m = WithUserLocale(LC_MEASUREMENT_MASK, [](locale_t loc) { return NumericItem(_NL_MEASUREMENT_MEASUREMENT, loc); });
  // Only the U.S. value 2 answers 1; metric, or 0 from a missing locale, answers 0.
  return (m & 0xFF) == 2 ? 1 : 0;
}

int AfxGetLocalePaperSize() {
  intptr_t w = WithUserLocale(LC_PAPER_MASK, [](locale_t loc) { return NumericItem(_NL_PAPER_WIDTH, loc); });
  intptr_t h = WithUserLocale(LC_PAPER_MASK, [](locale_t loc) { return NumericItem(_NL_PAPER_HEIGHT, loc); });
  // Millimetres: Letter is 216 x 279, Legal 216 x 356.
  if (w == 216 && h == 279) return DMPAPER_LETTER;
  if (w == 216 && h == 356) return DMPAPER_LEGAL;
  // Any other size, A4's 210 x 297 among them, answers A4.
  return DMPAPER_A4;
}

std::string GetTempPath() {
  const char* dir = std::getenv("TMPDIR");
  std::string s = dir && *dir ? dir : "/tmp";
  // The trailing slash lets callers append a file name directly.
  if (s.back() != '/') s += '/';
  return s;
}

UINT GetTempFileName(const std::string& folder, const char* prefix, UINT unique, std::string* path) {
  std::string base = folder.empty() ? std::string(".") : folder;
  if (base.back() != '/') base += '/';
  std::string pre(prefix ? prefix : "");
  // The prefix keeps at most three characters; one holding a slash would name another folder, so
  // it is refused.
  if (pre.size() > 3) pre.resize(3);
  if (pre.find('/') != std::string::npos) {
    errno = EINVAL;
    return 0;
  }
  // With a given number, no file is made: its low 16 bits become four hex digits, so 0x1234A gives
  // "234A.tmp", and the number comes back unchanged.
  if (unique != 0) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", unique & 0xFFFF);
    *path = base + pre + hex + ".tmp";
    return unique;
  }
  std::string name = base + pre + "XXXXXX";
  // mkstemp creates the file and fills in the six X's; the file stays on disk and only its
  // descriptor is closed.
  int fd = mkstemp(name.data());
  if (fd < 0) return 0;
  ::close(fd);
  *path = name;
  // The number is taken from the random part, so callers see a non-zero value.
  UINT n = 0;
  // Zero means failure to callers, so a hash of zero answers 1.
  for (size_t i = name.size() - 6; i < name.size(); ++i) n = n * 31 + UINT(static_cast<unsigned char>(name[i]));
  return n ? n : 1;
}

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  // Division by 100 drops nanoseconds below one step; times before 1601 become 0.
  int64_t v = (seconds + kEpochDiff) * 10000000LL + nanoseconds / 100;
  if (v < 0) v = 0;
  FILETIME ft;
  ft.dwLowDateTime = DWORD(uint64_t(v) & 0xFFFFFFFFu);
  ft.dwHighDateTime = DWORD(uint64_t(v) >> 32);
  return ft;
}

// Fractions of a second are dropped.
int64_t UnixFromFileTime(const FILETIME& ft) { return int64_t(FileTimeValue(ft) / 10000000ULL) - kEpochDiff; }

BOOL GetFileTime(const std::string& path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_ATIME | STATX_MTIME | STATX_CTIME, &sx) != 0) return FALSE;
  auto conv = [](const struct statx_timestamp& t) { return FileTimeFromUnix(t.tv_sec, t.tv_nsec); };
  // Birth time when the filesystem reports it, else the status-change time.
  if (creation) *creation = (sx.stx_mask & STATX_BTIME) ? conv(sx.stx_btime) : conv(sx.stx_ctime);
  if (lastAccess) *lastAccess = conv(sx.stx_atime);
  if (lastWrite) *lastWrite = conv(sx.stx_mtime);
  return TRUE;
}

BOOL SetFileTime(const std::string& path, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  // UTIME_OMIT leaves a time untouched, so a null pointer keeps that file time.
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1] = ts[0];
  if (lastAccess) ts[0] = ToTimespec(*lastAccess);
  if (lastWrite) ts[1] = ToTimespec(*lastWrite);
  return utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  uint64_t x = FileTimeValue(*a), y = FileTimeValue(*b);
  return x < y ? -1 : x > y ? 1 : 0;
}

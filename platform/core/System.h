// Facts about the machine and the user's locale, temporary files and file
// times, in the names the program's code uses. No Qt here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/GdiTypes.h"

// Milliseconds since an unspecified start (the system's monotonic clock);
// the 32-bit form wraps after 49.7 days, as callers expect.
DWORD GetTickCount();
uint64_t GetTickCount64();

struct SYSTEM_INFO {
  DWORD dwPageSize = 0;
  DWORD dwNumberOfProcessors = 0;  // online processors, at least 1
};
void GetSystemInfo(SYSTEM_INFO* info);

struct MEMORYSTATUSEX {
  DWORD dwLength = sizeof(MEMORYSTATUSEX);
  DWORD dwMemoryLoad = 0;  // per cent of physical memory in use
  uint64_t ullTotalPhys = 0, ullAvailPhys = 0;
  uint64_t ullTotalPageFile = 0, ullAvailPageFile = 0;  // swap
};
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

// The user's measurement system from the locale (LC_MEASUREMENT):
// 0 metric, 1 U.S.
int AfxGetLocaleMeasure();
// The user's paper from the locale (LC_PAPER): DMPAPER_LETTER or DMPAPER_A4
// (A4 unless the locale's paper is U.S. Letter).
enum { DMPAPER_LETTER = 1, DMPAPER_LEGAL = 5, DMPAPER_A4 = 9 };
int AfxGetLocalePaperSize();

// The folder for temporary files: $TMPDIR, else /tmp; with a trailing '/'.
std::string GetTempPath();
// Creates a new empty file "<prefix>XXXXXX" (at most three characters of
// the prefix) in folder and puts its path in path. With unique not 0 the
// name is "<prefix><unique as 4 hex digits>.tmp" and the file is not
// created. Returns the number used (not 0), or 0 when the file cannot be
// made (errno tells why). A save puts its temporary file in the target's
// folder, so the final rename stays on one file system.
UINT GetTempFileName(const std::string& folder, const char* prefix, UINT unique, std::string* path);

// File times: 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
  DWORD dwLowDateTime = 0, dwHighDateTime = 0;
};
inline uint64_t FileTimeValue(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds = 0);
int64_t UnixFromFileTime(const FILETIME& ft);  // whole seconds, toward minus infinity
// Creation time is the file's status-change time where no birth time is
// kept. Any pointer may be null. FALSE (errno set) when the file cannot be
// examined.
BOOL GetFileTime(const std::string& path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// Sets the access and write times (null leaves one as it is).
BOOL SetFileTime(const std::string& path, const FILETIME* lastAccess, const FILETIME* lastWrite);
// -1, 0 or 1.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

/*
 * Tests the POSIX versions of Windows-style system calls: naming and making temporary files in a
 * folder, converting between Unix seconds and FILETIME values, setting and reading a file's times
 * on disk, the tick count, processor and memory facts, and the paper size and measure system taken
 * from the locale. Each test that touches the disk makes its own folder with mkdtemp, then removes
 * the files it made before the folder.
 */
#include <gtest/gtest.h>

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/core/System.h"

namespace {

std::string MakeFolder() {
  // mkdtemp replaces the six X's with a unique suffix and creates the directory; on failure it
  // returns null, and the empty string returned then fails the caller's ASSERT_FALSE.
  char tmpl[] = "/tmp/tessarin-systest-XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "";
}

TEST(System, TempFilesAreNewEmptyFilesInTheGivenFolder) {
  const std::string folder = MakeFolder();
  ASSERT_FALSE(folder.empty());
  struct Case {
    const char* prefix;
    UINT unique;
    bool made;          // the file exists afterwards
    const char* name;   // the expected name when fixed, else null
  };
  // With a unique of 0 the call makes the file and picks the number, so only the prefix can be
  // checked. With a non-zero unique no file is made, and the name is three prefix characters plus
  // the low 16 bits as four uppercase hex digits: 0x1F gives 001F and 0x12345 keeps 2345.
  const Case cases[] = {
      {"gen", 0, true, nullptr},
      {"longprefix", 0, true, nullptr},  // three characters of the prefix
      {"abc", 0x1F, false, "abc001F.tmp"},
      {"", 0x12345, false, "2345.tmp"},
  };
  std::string previous;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    std::string path;
    UINT n = GetTempFileName(folder, c.prefix, c.unique, &path);
    ASSERT_NE(n, 0u);
    // rfind from position 0 is a starts-with test, so the file must lie directly in the given
    // folder.
    EXPECT_EQ(path.rfind(folder + "/", 0), 0u);
    const std::string name = path.substr(folder.size() + 1);
    if (c.name) {
      EXPECT_EQ(name, c.name);
    } else {
      // A prefix longer than three characters is cut, so "longprefix" must start the name as
      // "lon".
      EXPECT_EQ(name.substr(0, 3), std::string(c.prefix).substr(0, 3));
    }
    struct stat st;
    // stat succeeds only where the call was expected to create the file.
    EXPECT_EQ(stat(path.c_str(), &st) == 0, c.made);
    if (c.made) {
      EXPECT_EQ(st.st_size, 0);
      EXPECT_NE(path, previous);
      previous = path;
      unlink(path.c_str());
    }
  }
  std::string path;
  // A folder that does not exist and a prefix holding a slash must both fail with 0.
  EXPECT_EQ(GetTempFileName(folder + "/no-such-folder", "gen", 0, &path), 0u);
  EXPECT_EQ(GetTempFileName(folder, "a/", 0, &path), 0u);
  // rmdir only removes an empty folder, so every made file must have been unlinked above.
  rmdir(folder.c_str());
  EXPECT_EQ(GetTempPath().back(), '/');
}

TEST(System, FileTimes) {
  // 2001-09-09 01:46:40 UTC as a file time, both ways.
  const FILETIME ft = FileTimeFromUnix(1000000000, 500);
  // The seconds are shifted by the epoch offset and counted in 100-ns ticks, so 500 ns adds 5
  // ticks.
  EXPECT_EQ(FileTimeValue(ft), (1000000000ULL + 11644473600ULL) * 10000000ULL + 5);
  // The 500 ns are dropped on the way back to whole seconds.
  EXPECT_EQ(UnixFromFileTime(ft), 1000000000);
  EXPECT_EQ(UnixFromFileTime(FileTimeFromUnix(0)), 0);

  const std::string folder = MakeFolder();
  std::string path;
  ASSERT_NE(GetTempFileName(folder, "ft", 0, &path), 0u);
  const FILETIME access = FileTimeFromUnix(1600000000), write = FileTimeFromUnix(1700000000, 123456700);
  ASSERT_TRUE(SetFileTime(path, &access, &write));
  FILETIME c{}, a{}, w{};
  ASSERT_TRUE(GetFileTime(path, &c, &a, &w));
  EXPECT_EQ(FileTimeValue(a), FileTimeValue(access));
  EXPECT_EQ(FileTimeValue(w), FileTimeValue(write));
  // The creation time is never set here, so it is only checked to be present.
  EXPECT_NE(FileTimeValue(c), 0u);
  // Only the write time changes; null leaves the access time alone.
  const FILETIME later = FileTimeFromUnix(1800000000);
  // A null access time pointer leaves that time as it was.
  ASSERT_TRUE(SetFileTime(path, nullptr, &later));
  ASSERT_TRUE(GetFileTime(path, nullptr, &a, &w));
  EXPECT_EQ(FileTimeValue(a), FileTimeValue(access));
  EXPECT_EQ(CompareFileTime(&w, &later), 0);
  // CompareFileTime orders like a three-way comparison: -1, 0 or 1.
  EXPECT_EQ(CompareFileTime(&write, &later), -1);
  EXPECT_EQ(CompareFileTime(&later, &write), 1);
  unlink(path.c_str());
  // Once the file is gone, GetFileTime must report failure.
  EXPECT_FALSE(GetFileTime(path, &c, &a, &w));
  rmdir(folder.c_str());
}

TEST(System, MachineAndLocaleFacts) {
  const uint64_t t0 = GetTickCount64();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(GetTickCount64() - t0, 20u);
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  EXPECT_GE(si.dwNumberOfProcessors, 1u);
  EXPECT_EQ(si.dwNumberOfProcessors, DWORD(sysconf(_SC_NPROCESSORS_ONLN)));
  MEMORYSTATUSEX ms;
  ASSERT_TRUE(GlobalMemoryStatusEx(&ms));
  EXPECT_GT(ms.ullTotalPhys, 0u);
  EXPECT_LE(ms.ullAvailPhys, ms.ullTotalPhys);
  EXPECT_LE(ms.dwMemoryLoad, 100u);

  // The paper and units follow the locale's own items; the C locale is A4
  // and metric. Locales installed on the machine are checked as found.
  struct Case {
    const char* locale;
    int paper, measure;
  };
  const Case cases[] = {{"C", DMPAPER_A4, 0}, {"en_US.UTF-8", DMPAPER_LETTER, 1}, {"de_DE.UTF-8", DMPAPER_A4, 0}};
  // getenv's result is copied to keep, because setenv in the loop may invalidate the pointer.
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved ? saved : "";
  for (const Case& c : cases) {
    // newlocale returns null for a locale that is not installed; the probe is freed at once, since
    // only its existence matters.
    locale_t probe = newlocale(LC_PAPER_MASK, c.locale, nullptr);
    if (!probe) continue;  // not installed here
    freelocale(probe);
    SCOPED_TRACE(c.locale);
    // Only LC_ALL in the environment changes; the process locale is never set, so the two calls
    // must read the environment.
    setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(AfxGetLocalePaperSize(), c.paper);
    EXPECT_EQ(AfxGetLocaleMeasure(), c.measure);
  }
  // LC_ALL is restored, or removed if it was not set before.
  if (saved) setenv("LC_ALL", keep.c_str(), 1);
  else unsetenv("LC_ALL");
}

}  // namespace

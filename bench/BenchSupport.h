// What the side-by-side benches share: wall time, the peak memory of a stretch
// of this process and of a peer run as a child, and a temporary folder that
// goes on every way out.
#pragma once

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
inline double SecondsSince(Clock::time_point t) { return Seconds(Clock::now() - t); }

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
inline double Best(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"); -1 when unreadable.
inline double StatusMb(const char* field) {
  std::ifstream in("/proc/self/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, key.size(), key) == 0) return std::atof(line.c_str() + key.size()) / 1024.0;
  return -1;
}

// The peak resident memory of a stretch of this process above what it held
// when the stretch began. Freed heap is handed back first and the kernel's
// high-water mark reset, so earlier stretches do not count.
class PeakMeter {
 public:
  PeakMeter() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    m_start = StatusMb("VmRSS");
  }
  double AboveStartMb() const { return StatusMb("VmHWM") - m_start; }

 private:
  double m_start = 0;
};

// Bytes the heap holds now (for what a finished result keeps).
inline double HeapMb() {
  const struct mallinfo2 m = ::mallinfo2();
  return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

struct ChildRun {
  bool ok = false;
  double seconds = 0;
  double peakMb = 0;  // the child's peak resident memory
};

// Runs a shell command as a child, its output gone, timing it. The peak comes
// from /usr/bin/time: a child forked from this process would report this
// process's peak as its own.
inline ChildRun RunChild(const std::string& command, const std::string& scratchFolder) {
  ChildRun run;
  const std::string peakFile = scratchFolder + "/child-peak";
  const std::string line =
      "/usr/bin/time -f %M -o " + peakFile + " sh -c '" + command + "' >/dev/null 2>&1";
  const Clock::time_point t = Clock::now();
  const int status = std::system(line.c_str());
  run.seconds = SecondsSince(t);
  // system() ignores an interrupt while the child runs: pass on the child's.
  if (status != -1 && WIFSIGNALED(status)) std::raise(WTERMSIG(status));
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) std::raise(SIGINT);
  run.ok = status == 0;
  double kilobytes = 0;
  if (std::ifstream(peakFile) >> kilobytes) run.peakMb = kilobytes / 1024.0;
  return run;
}

// A temporary folder under /tmp, removed when the object goes, when the
// program ends by exit() and when it is stopped by SIGINT, SIGTERM or SIGHUP.
// Only one at a time.
class TempFolder {
 public:
  explicit TempFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    m_path = pattern;
    Current() = this;
    std::atexit([] {
      if (Current()) Current()->Remove();
    });
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, &OnSignal);
  }
  ~TempFolder() {
    Remove();
    Current() = nullptr;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  static TempFolder*& Current() {
    static TempFolder* current = nullptr;
    return current;
  }
  void Remove() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  // The bench is stopped: its files go before it does. Removing a folder is
  // not async-signal-safe, but nothing else runs afterwards.
  static void OnSignal(int sig) {
    if (Current()) Current()->Remove();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }

  std::string m_path;
};

}  // namespace bench

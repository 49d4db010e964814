// What the side-by-side benches share: their command line, wall time, the
// peak memory of a stretch of this process and of a peer run as a child, and
// a temporary folder that goes on every way out.
#pragma once

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The whole number text spells, when it is one from min to max (nothing
// before or after it).
inline bool ParseWhole(const std::string& text, long min, long max, long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end || errno == ERANGE || v < min || v > max) return false;
  value = v;
  return true;
}

// One option of a bench's command line: "--name N" or "--name=N" with a
// whole number from min to max; a flag "--name" without a value; or, for a
// name without the leading "--", a whole number in its place among the
// arguments.
struct Option {
  Option(const char* name, long* value, long min, long max, const char* help)
      : name(name), value(value), min(min), max(max), help(help) {}
  Option(const char* name, bool* flag, const char* help) : name(name), flag(flag), help(help) {}

  const char* name;
  long* value = nullptr;
  bool* flag = nullptr;
  long min = 0, max = 0;
  const char* help;
};

// What a bench takes: summary and the options, for --help and refusals.
inline void PrintUsage(std::FILE* to, const char* program, const char* summary, const std::vector<Option>& options,
                       bool benchmarkFlags) {
  std::string line = std::string("usage: ") + program;
  for (const Option& o : options) {
    const bool named = o.name[0] == '-';
    line += std::string(" [") + o.name + (o.flag ? "" : named ? " N" : "") + "]";
  }
  if (benchmarkFlags) line += " [--benchmark_...]";
  std::fprintf(to, "%s\n%s\n", line.c_str(), summary);
  for (const Option& o : options) {
    std::string range = o.flag ? "" : "  (" + std::to_string(o.min) + " to " + std::to_string(o.max) + ")";
    std::fprintf(to, "  %-14s %s%s\n", o.name, o.help, range.c_str());
  }
  if (benchmarkFlags)
    std::fprintf(to, "  --benchmark_*  the flags of Google Benchmark (--benchmark_filter=REGEX, ...)\n");
}

// Reads the options from the command line. --help (or -h) prints the usage
// and ends the program with status 0; an unknown argument, a missing value or
// a value that is not a whole number in its range prints why and the usage
// and ends it with status 2, before any work is done. With benchmarkFlags the
// "--benchmark_" flags stay in argv for the benchmark library (which refuses
// a malformed one itself); everything taken is removed from argv.
inline void ParseCommandLine(int& argc, char** argv, const char* summary, std::vector<Option> options,
                             bool benchmarkFlags = false) {
  const char* program = argc > 0 ? argv[0] : "bench";
  if (const char* slash = std::strrchr(program, '/')) program = slash + 1;
  auto refuse = [&](const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    PrintUsage(stderr, program, summary, options, benchmarkFlags);
    std::exit(2);
  };
  auto number = [&](const Option& o, const std::string& text) {
    if (!ParseWhole(text, o.min, o.max, *o.value))
      refuse(std::string("\"") + text + "\" is not a whole number from " + std::to_string(o.min) + " to " +
             std::to_string(o.max) + " for " + o.name);
  };
  size_t positional = 0;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout, program, summary, options, benchmarkFlags);
      std::exit(0);
    }
    if (benchmarkFlags && arg.rfind("--benchmark_", 0) == 0) {
      argv[kept++] = argv[i];
      continue;
    }
    bool taken = false;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      const std::string name = arg.substr(0, eq);
      for (const Option& o : options) {
        if (name != o.name) continue;
        taken = true;
        if (o.flag) {
          if (eq != std::string::npos) refuse(name + " takes no value");
          *o.flag = true;
        } else if (eq != std::string::npos) {
          number(o, arg.substr(eq + 1));
        } else if (i + 1 < argc) {
          number(o, argv[++i]);
        } else {
          refuse(name + " needs a value");
        }
      }
    } else {
      // The next option without "--" takes the argument in its place.
      for (size_t k = 0, seen = 0; k < options.size() && !taken; ++k) {
        if (options[k].name[0] == '-') continue;
        if (seen++ == positional) {
          ++positional;
          number(options[k], arg);
          taken = true;
        }
      }
    }
    if (!taken) refuse("unknown argument \"" + arg + "\"");
  }
  argc = kept;
  argv[argc] = nullptr;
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

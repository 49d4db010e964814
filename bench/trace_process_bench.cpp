// Reading many trace files as whole processes, the way a user meets the
// readers: seqdump (the program's readers, as opening a file uses them) side
// by side with iolib_reader (a small program on io_lib that reads, prints
// and frees each file the same way), both with the heap as the program has
// it. For each format, 900 files (--files N) are copies of the real ABIF, SCF
// and ZTR files of the test data, named apart, in a temporary folder; each
// program is given a whole format's files on one command line, its output to
// /dev/null. The two programs alternate, which goes first changing every
// round, for five rounds (--rounds N).
//
// Before the timing, both programs read every source file and their output
// is compared field by field on what both print (bases, confidences, peaks,
// samples per channel); any difference ends the bench, since the two would
// not be doing the same work.
//
// Prints per format the median time of each, the ratio seqdump / io_lib (and
// best / best), and each one's peak resident memory.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace {

namespace fs = std::filesystem;

struct Format {
  const char* name;
  const char* extension;
  std::vector<const char*> sources;  // in the test data
};

// The real files both readers take and agree on. Left out: test.fsa (a
// fragment-analysis run without calls, which io_lib refuses) and
// 13-pilE-F.scf, whose probability bytes the program reads as error
// probabilities and io_lib hands on as they stand.
const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"ABIF", "ab1", {"abif/310.ab1", "abif/3100.ab1", "abif/3730.ab1", "abif/empty.ab1", "abif/no_smpl1.ab1"}},
      {"SCF",
       "scf",
       {"scf/version2.scf", "scf/version3.scf", "scf/chad100.scf", "scf/310-iolib.scf", "scf/3100-iolib.scf",
        "scf/3730-iolib.scf", "scf/310-v2-16bit.scf", "scf/310-v2-8bit.scf", "scf/310-v3-8bit.scf"}},
      {"ZTR",
       "ztr",
       {"ztr/310.ztr", "ztr/3100.ztr", "ztr/3730.ztr", "ztr/310-chebyshev.ztr", "ztr/310-clip20-500.ztr",
        "ztr/version2-from-scf.ztr"}},
  };
  return formats;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// The fields both programs print, by name ("channel A" for a channel).
// io_lib writes an uncalled base as '-', the program as 'N'.
std::map<std::string, std::string> Fields(const std::string& output) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    const std::string key = line.substr(0, tab), value = tab == std::string::npos ? "" : line.substr(tab + 1);
    if (key == "channel")
      fields["channel " + value.substr(0, 1)] = value.size() > 2 ? value.substr(2) : "";
    else if (key == "residues" || key == "qualities" || key == "peaks" || key == "error")
      fields[key] = value;
  }
  if (fields.count("residues"))
    for (char& c : fields["residues"])
      if (c == '-') c = 'N';
  return fields;
}

// The first field the two programs print differently for path, or "".
std::string Disagreement(const std::string& path) {
  const auto ours = Fields(Capture(Quote(TESSARIN_SEQDUMP) + " " + Quote(path) + " 2>&1"));
  const auto theirs = Fields(Capture(Quote(TESSARIN_IOLIB_READER) + " " + Quote(path) + " 2>/dev/null"));
  if (ours.count("error") || theirs.count("error") || !ours.count("residues") || !theirs.count("residues"))
    return "a program refuses the file";
  for (const auto& [key, value] : ours) {
    auto it = theirs.find(key);
    if (it == theirs.end()) return key + ": only seqdump prints it";
    if (it->second != value) return key + ": the values differ";
  }
  for (const auto& [key, value] : theirs)
    if (!ours.count(key)) return key + ": only io_lib prints it";
  return "";
}

double LoadAverage() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  long files = 900, rounds = 5;
  bench::ParseCommandLine(argc, argv,
                          "Reads many copies of the real trace files with seqdump and with a small io_lib program,\n"
                          "as whole processes, and prints the ratio of their times and their peak memory.",
                          {{"--files", &files, 1, 100000, "files of each format (900)"},
                           {"--rounds", &rounds, 1, 1000, "rounds, the programs alternating (5)"}});

  for (const Format& format : Formats())
    for (const char* source : format.sources) {
      const std::string why = Disagreement(std::string(TESSARIN_TESTDATA) + "/" + source);
      if (!why.empty()) {
        std::fprintf(stderr, "seqdump and iolib_reader do not read %s alike (%s): no ratio\n", source, why.c_str());
        return 1;
      }
    }

  bench::TempFolder folder("tessarin-trace-process-bench");
  for (const Format& format : Formats()) {
    const fs::path dir = fs::path(folder.Path()) / format.extension;
    fs::create_directory(dir);
    for (long i = 0; i < files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%05ld.%s", i, format.extension);
      fs::copy_file(std::string(TESSARIN_TESTDATA) + "/" + format.sources[size_t(i) % format.sources.size()],
                    dir / name);
    }
  }

  const double loadBefore = LoadAverage();
  std::map<std::string, std::map<std::string, std::vector<double>>> seconds, peaks;
  for (long round = 0; round < rounds; ++round)
    for (const Format& format : Formats()) {
      const std::string files = std::string(format.extension) + "/*." + format.extension;
      const std::pair<std::string, std::string> sides[2] = {{"seqdump", TESSARIN_SEQDUMP},
                                                            {"io_lib", TESSARIN_IOLIB_READER}};
      for (int k = 0; k < 2; ++k) {
        const auto& [side, program] = sides[(k + round) % 2];
        const bench::ChildRun run =
            bench::RunChild("cd " + folder.Path() + " && exec " + program + " " + files, folder.Path());
        if (!run.ok) {
          std::fprintf(stderr, "%s failed on the %s files\n", side.c_str(), format.name);
          return 1;
        }
        seconds[format.name][side].push_back(run.seconds);
        peaks[format.name][side].push_back(run.peakMb);
      }
    }

  std::printf("%ld files of each format, copies of the real files; %ld rounds, the programs alternating; "
              "load average %.1f before, %.1f after\n",
              files, rounds, loadBefore, LoadAverage());
  std::printf("%-6s %12s %12s %16s %12s %14s %14s\n", "format", "seqdump s", "io_lib s", "seqdump/io_lib",
              "(best/best)", "seqdump MB", "io_lib MB");
  for (const Format& format : Formats()) {
    auto& t = seconds[format.name];
    auto& m = peaks[format.name];
    std::printf("%-6s %12.3f %12.3f %16.2f %12.2f %14.1f %14.1f\n", format.name, bench::Median(t["seqdump"]),
                bench::Median(t["io_lib"]), bench::Median(t["seqdump"]) / bench::Median(t["io_lib"]),
                bench::Best(t["seqdump"]) / bench::Best(t["io_lib"]), bench::Median(m["seqdump"]),
                bench::Median(m["io_lib"]));
  }
  return 0;
}

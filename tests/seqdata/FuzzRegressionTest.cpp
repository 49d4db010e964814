// The inputs that fuzzing once found faults with, and every real test file,
// read through the same entry points as the fuzz programs: each must be read
// or refused with the reader's exception, never crash.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/FuzzEntries.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

struct FuzzCase {
  std::string entry;
  std::string path;
};

void PrintTo(const FuzzCase& c, std::ostream* os) { *os << c.entry << " " << c.path; }

std::string TestName(std::string name, size_t index) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name + "_" + std::to_string(index);
}

std::string CaseName(const testing::TestParamInfo<FuzzCase>& info) {
  return TestName(info.param.entry + "_" + fs::path(info.param.path).filename().string(), info.index);
}

std::string FileName(const testing::TestParamInfo<std::string>& info) {
  return TestName(fs::path(info.param).parent_path().filename().string() + "_" +
                      fs::path(info.param).filename().string(),
                  info.index);
}

std::vector<fs::path> FilesUnder(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(folder, ec))
    if (item.is_regular_file()) files.push_back(item.path());
  std::sort(files.begin(), files.end());
  return files;
}

// tests/seqdata/fuzz-regressions/<entry>/<input>
std::vector<FuzzCase> RegressionCases() {
  std::vector<FuzzCase> cases;
  std::error_code ec;
  std::vector<fs::path> folders;
  for (const auto& item : fs::directory_iterator(TESSARIN_FUZZ_REGRESSIONS, ec))
    if (item.is_directory()) folders.push_back(item.path());
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders)
    for (const fs::path& file : FilesUnder(folder)) cases.push_back({folder.filename().string(), file.string()});
  return cases;
}

const char* const kRealFolders[] = {"abif", "scf", "ztr", "sff", "fasta", "fastq", "genbank", "embl", "swissprot", "gcg"};

std::vector<std::string> RealFiles() {
  std::vector<std::string> files;
  for (const char* folder : kRealFolders)
    for (const fs::path& file : FilesUnder(TestDataPath(folder))) files.push_back(file.string());
  return files;
}

// The entry that reads a real file's own kind, and whether it must read the
// file (false: a damaged or foreign file it must refuse).
struct OwnReader {
  std::string entry;
  bool reads;
};

OwnReader OwnReaderOf(const fs::path& file) {
  const std::string folder = file.parent_path().filename().string(), name = file.filename().string();
  const bool damaged = name == "fake.ab1" || name.rfind("error_", 0) == 0;
  // The reads of the SFF files beside them, as FASTA text (letters and qualities).
  if (folder == "sff" && file.extension() != ".sff") return {"text_fasta", true};
  // A protein entry laid out as EMBL is read as SwissProt.
  if (name == "patents.embl") return {"text_swissprot", true};
  const bool trace = folder == "abif" || folder == "scf" || folder == "ztr" || folder == "sff";
  return {trace ? folder : "text_" + folder, !damaged};
}

class FuzzRegression : public testing::TestWithParam<FuzzCase> {};
// Every real file through every entry: a file of one format handed to
// another format's reader, as a renamed file would be.
class RealFileThroughEveryReader : public testing::TestWithParam<std::string> {};

FuzzOutcome RunCase(const FuzzCase& c) {
  FuzzEntry entry = FindFuzzEntry(c.entry);
  EXPECT_NE(entry, nullptr) << "no fuzz entry named " << c.entry;
  if (!entry) return FuzzOutcome::kRefused;
  std::vector<uint8_t> bytes = ReadAllBytes(c.path);
  return RunFuzzEntry(entry, bytes.data(), bytes.size());
}

// The fuzz programs count one allocation above this as a fault (their
// -malloc_limit_mb); the kept inputs are held to it too.
constexpr size_t kAllocationLimit = size_t(1024) << 20;

// Sanitizer runtimes tell this hook of every allocation; without one the
// child process gets an address-space limit instead.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

size_t g_allocationLimit = kAllocationLimit;  // the child's own copy

void StopAtHugeAllocation(const volatile void*, size_t size) {
  if (size > g_allocationLimit) _exit(3);  // before the memory is touched
}
void IgnoreFree(const volatile void*) {}

size_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Runs the case in a child process that may not allocate more than the
// limit at once; gives the child's wait status.
int RunWithinMemoryLimit(const FuzzCase& c, size_t allocationLimit = kAllocationLimit) {
  FuzzEntry entry = FindFuzzEntry(c.entry);
  EXPECT_NE(entry, nullptr) << "no fuzz entry named " << c.entry;
  if (!entry) return -1;
  std::vector<uint8_t> bytes = ReadAllBytes(c.path);
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    g_allocationLimit = allocationLimit;
    if (__sanitizer_install_malloc_and_free_hooks) {
      __sanitizer_install_malloc_and_free_hooks(StopAtHugeAllocation, IgnoreFree);
    } else {
      rlim_t limit = AddressSpaceInUse() + allocationLimit;
      rlimit bound{limit, limit};
      if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(4);
    }
    try {
      entry(bytes.data(), bytes.size());
    } catch (...) {
      _exit(2);  // not the reader's refusal: std::bad_alloc from the limit, or another fault
    }
    _exit(0);
  }
  int status = -1;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return status;
}

TEST_P(FuzzRegression, IsReadOrRefused) {
  // Status 2 or 3: an allocation beyond the limit (or an exception that is
  // no refusal); a signal: a crash or a sanitizer report.
  int status = RunWithinMemoryLimit(GetParam());
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}
TEST_P(RealFileThroughEveryReader, IsReadOrRefused) {
  // Any reader may refuse a file of another kind; none may crash. The
  // reader of the file's own kind must read a sound file and refuse a
  // damaged one, and recognition must not refuse a sound file.
  const OwnReader own = OwnReaderOf(GetParam());
  ASSERT_NE(FindFuzzEntry(own.entry), nullptr) << own.entry;
  for (const std::string& entry : FuzzEntryNames()) {
    SCOPED_TRACE(entry);
    FuzzOutcome outcome = RunCase({entry, GetParam()});
    if (entry == own.entry) {
      EXPECT_EQ(outcome, own.reads ? FuzzOutcome::kRead : FuzzOutcome::kRefused);
    }
    if (entry == "detect" && own.reads) {
      EXPECT_EQ(outcome, FuzzOutcome::kRead);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegression, testing::ValuesIn(RegressionCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Files, RealFileThroughEveryReader, testing::ValuesIn(RealFiles()), FileName);

TEST(FuzzRegressions, TheInputFoldersAreThere) {
  // A folder gone missing would leave the cases above silently empty.
  EXPECT_TRUE(fs::is_directory(TESSARIN_FUZZ_REGRESSIONS)) << TESSARIN_FUZZ_REGRESSIONS;
  EXPECT_FALSE(RegressionCases().empty());
  for (const char* folder : kRealFolders) EXPECT_FALSE(FilesUnder(TestDataPath(folder)).empty()) << folder;
}

TEST(FuzzRegressions, EveryFolderNamesAnEntry) {
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(TESSARIN_FUZZ_REGRESSIONS, ec)) {
    if (item.is_directory()) {
      EXPECT_NE(FindFuzzEntry(item.path().filename().string()), nullptr) << item.path();
    }
  }
}

}  // namespace

// An old trace block of no channels that claims the largest point count a
// block may have: the reader gets past the header and the code tables and
// reads it, and makes no room for samples no channel holds, which would be
// 32 MB here.
TEST(FuzzRegressions, AnOldBlockWithoutChannelsMakesNoRoomForItsPoints) {
  const FuzzCase c{"trace_block_old",
                   std::string(TESSARIN_FUZZ_REGRESSIONS) + "/trace_block_old/no-channels-largest-point-count"};
  EXPECT_EQ(RunCase(c), FuzzOutcome::kRead);
  const int status = RunWithinMemoryLimit(c, size_t(8) << 20);
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

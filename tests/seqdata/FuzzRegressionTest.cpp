// The inputs that fuzzing once found faults with, and every real test file,
// read through the same entry points as the fuzz programs: each must be read
// or refused with the reader's exception, never crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

std::vector<std::string> RealFiles() {
  std::vector<std::string> files;
  for (const char* folder : {"abif", "scf", "ztr", "sff", "fasta", "fastq", "genbank", "embl", "swissprot", "gcg"})
    for (const fs::path& file : FilesUnder(TestDataPath(folder))) files.push_back(file.string());
  return files;
}

class FuzzRegression : public testing::TestWithParam<FuzzCase> {};
// Every real file through every entry: a file of one format handed to
// another format's reader, as a renamed file would be.
class RealFileThroughEveryReader : public testing::TestWithParam<std::string> {};

void RunCase(const FuzzCase& c) {
  FuzzEntry entry = FindFuzzEntry(c.entry);
  ASSERT_NE(entry, nullptr) << "no fuzz entry named " << c.entry;
  std::vector<uint8_t> bytes = ReadAllBytes(c.path);
  entry(bytes.data(), bytes.size());
}

TEST_P(FuzzRegression, IsReadOrRefused) { RunCase(GetParam()); }
TEST_P(RealFileThroughEveryReader, IsReadOrRefused) {
  for (const std::string& entry : FuzzEntryNames()) {
    SCOPED_TRACE(entry);
    RunCase({entry, GetParam()});
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegression, testing::ValuesIn(RegressionCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Files, RealFileThroughEveryReader, testing::ValuesIn(RealFiles()), FileName);

TEST(FuzzRegressions, EveryFolderNamesAnEntry) {
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(TESSARIN_FUZZ_REGRESSIONS, ec)) {
    if (item.is_directory()) {
      EXPECT_NE(FindFuzzEntry(item.path().filename().string()), nullptr) << item.path();
    }
  }
}

}  // namespace

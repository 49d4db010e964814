// seqdump's number lines of chromatograms against the readers' own values,
// value by value: the lines are formatted a block at a time, and a number
// that meets the end of a block must come out whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "appcore/FileExceptions.h"
#include "seqdata/AbiFile.h"
#include "seqdata/Chromatogram.h"
#include "seqdata/InputFile.h"
#include "seqdata/ScfFile.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "seqdata/Ztr.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

// The peaks and channels of one read, as seqdump prints them or as the reader gives them.
struct TraceNumbers {
  bool read = false;
  std::vector<int64_t> peaks;
  std::vector<std::pair<char, std::vector<int64_t>>> channels;
};

std::vector<int64_t> NumbersOf(const std::string& text) {
  std::vector<int64_t> values;
  if (text == "-") return values;
  std::istringstream in(text);
  for (int64_t v; in >> v;) values.push_back(v);
  // Anything left that is not a number (a cut or run-together value) fails the comparison.
  if (!in.eof()) values.push_back(-1);
  return values;
}

TraceNumbers Dumped(const std::string& path) {
  TraceNumbers d;
  int status = -1;
  std::istringstream lines(RunCommand(std::string(TESSARIN_SEQDUMP) + " " + ShellQuote(path), &status));
  d.read = status == 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    const std::string key = line.substr(0, tab), value = tab == std::string::npos ? "" : line.substr(tab + 1);
    if (key == "peaks") d.peaks = NumbersOf(value);
    if (key == "channel") d.channels.push_back({value[0], NumbersOf(value.size() > 2 ? value.substr(2) : "")});
  }
  return d;
}

// What the reader of the file's type gives, taken as seqdump takes it.
TraceNumbers Read(const std::string& path, FileType type) {
  TraceNumbers r;
  CInputFile file(path);
  file.TakeLength();
  CTraceSequence seq;
  CTraces traces;
  CAbiRead abi;
  CScfRead scf;
  CZtrRead ztr;
  try {
    if (type == kFileAbif) {
      CTraceSequence unedited;
      std::u16string name, comment;
      abi.ReadFile(file, &name, &comment, &seq, &unedited, &traces);
    } else if (type == kFileScf) {
      scf.ReadFile(file);
      seq.ReadScf(scf);
      const std::string comments = scf.GetComments();
      traces.ReadScfSamples(scf, comments.c_str());
    } else {
      ztr.ReadFile(file);
      traces.ReadZtrSamples(ztr);
      seq.ReadZtr(ztr);
    }
  } catch (const CInvalidFileException&) {
    return r;
  }
  r.read = true;
  const std::vector<int32_t> peaks = seq.GetPeakArray();
  r.peaks.assign(peaks.begin(), peaks.end());
  for (int k = 0; k < traces.GetChannelCount(); ++k) {
    const CTraceChannel& ch = traces.GetChannel(k);
    const int32_t* samples = ch.GetSamples();
    r.channels.push_back({ch.m_base ? ch.m_base : '?', {samples, samples + traces.GetPointCount()}});
  }
  return r;
}

// The first place two lists of numbers differ, or "".
std::string FirstDifference(const std::vector<int64_t>& printed, const std::vector<int64_t>& read) {
  const auto [p, r] = std::mismatch(printed.begin(), printed.end(), read.begin(), read.end());
  if (p == printed.end() && r == read.end()) return "";
  std::ostringstream why;
  why << "value " << (p - printed.begin()) << " of " << read.size() << ": printed "
      << (p == printed.end() ? std::string("nothing") : std::to_string(*p)) << ", read "
      << (r == read.end() ? std::string("nothing") : std::to_string(*r)) << " (" << printed.size() << " printed)";
  return why.str();
}

void ExpectPrintedAsRead(const std::string& path, FileType type) {
  const TraceNumbers read = Read(path, type), printed = Dumped(path);
  ASSERT_EQ(printed.read, read.read);
  EXPECT_EQ(FirstDifference(printed.peaks, read.peaks), "") << "peaks";
  ASSERT_EQ(printed.channels.size(), read.channels.size());
  for (size_t k = 0; k < read.channels.size(); ++k) {
    EXPECT_EQ(printed.channels[k].first, read.channels[k].first);
    EXPECT_EQ(FirstDifference(printed.channels[k].second, read.channels[k].second), "")
        << "channel " << read.channels[k].first;
  }
}

}  // namespace

TEST(SeqdumpTraces, EveryTraceFileIsPrintedAsItsReaderReadsIt) {
  int files = 0;
  for (const char* folder : {"abif", "scf", "ztr"}) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(TestDataPath(folder))) paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
      CInputFile file(path);
      file.TakeLength();
      const FileType type = file.DetectFileType();
      if (type != kFileAbif && type != kFileScf && type != kFileZtr) continue;
      SCOPED_TRACE(path);
      ExpectPrintedAsRead(path, type);
      ++files;
    }
  }
  EXPECT_GE(files, 20);
}

// Every sample five digits long: a number meets the end of each block of a
// channel's line, wherever the blocks fall.
TEST(SeqdumpTraces, SamplesOfFiveDigitsArePrintedWhole) {
  CChromatogram chrom;
  {
    CInputFile file(TestDataPath("scf/13-pilE-F.scf"));
    file.TakeLength();
    chrom.LoadScf(file);
  }
  for (int k = 0; k < chrom.m_traces.GetChannelCount(); ++k)
    std::fill(chrom.m_traces.GetChannel(k).m_samples.begin(), chrom.m_traces.GetChannel(k).m_samples.end(), 65535);
  ScratchFile made(std::vector<uint8_t>(), "full.scf");
  chrom.WriteScfFile(made.Path(), false, u"13-pilE-F.scf");
  const TraceNumbers read = Read(made.Path(), kFileScf);
  ASSERT_EQ(read.channels.size(), 4u);
  for (const auto& [base, samples] : read.channels)
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 65535), static_cast<long>(samples.size())) << base;
  ExpectPrintedAsRead(made.Path(), kFileScf);
}

// Projects whose reads carry traces, loaded and saved with one and with
// several trace threads: the reads, the damaged-trace list and the file's
// bytes must not depend on the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "assembly/model/ProjectModel.h"
#include "platform/core/File.h"
#include "platform/core/TestSeams.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "support/TestData.h"

namespace {

class ThreadCount {
 public:
  explicit ThreadCount(int n) { g_TestSeams.projectTraceThreads = n; }
  ~ThreadCount() { g_TestSeams.projectTraceThreads = 0; }
};

CContigMember ReadOf(const std::string& relative) {
  CInputFile in;
  in.OpenAndDetectType(TestDataPath(relative));
  CContigMember read;
  bool reversed = false;
  in.ImportSequence(read.m_read, read.m_name, &read.m_traces, reversed);
  return read;
}

// A reference, a contig of five reads and many free reads, cycling through
// real trace files of several instruments: enough reads for more than one
// batch of trace blocks.
void BuildProject(CSeqProjectCore& project, int freeReads) {
  const std::vector<CContigMember> sources = {ReadOf("abif/3730.ab1"), ReadOf("abif/310.ab1"),
                                              ReadOf("abif/3100.ab1"), ReadOf("scf/chad100.scf"),
                                              ReadOf("scf/13-pilE-F.scf")};
  project.m_pReference = std::make_unique<CContigMember>(sources[2]);
  project.m_pReference->m_bReference = true;
  CContigMember* last = nullptr;
  for (int i = 0; i < 5; ++i) {
    auto* m = new CContigMember(sources[size_t(i) % sources.size()]);
    m->m_name += u" placed " + Utf8ToUtf16(std::to_string(i));
    m->m_nOffset = 10 * i;
    m->m_nDisplayOrder = i;
    m->m_traces.m_nSignalStrength[3] = 1000 + i;  // every read's trace block differs
    m->m_pPrev = last;
    if (last) last->m_pNext = m;
    last = m;
    project.AppendMember(m);
  }
  CContigMember* head = last;
  while (head->m_pPrev) head = head->m_pPrev;
  project.m_contigs.emplace_back(&project, head, 0, false);
  for (int i = 0; i < freeReads; ++i) {
    auto* m = new CContigMember(sources[size_t(i) % sources.size()]);
    m->m_name += u" " + Utf8ToUtf16(std::to_string(i));
    m->m_traces.m_nSignalStrength[3] = 2000 + i;
    project.AppendMember(m);
  }
}

std::vector<uint8_t> Save(CSeqProjectCore& project, const std::string& path, int threads) {
  ThreadCount count(threads);
  {
    CFile out(path, CFile::modeCreate | CFile::modeWrite);
    project.WriteProject(out);
  }
  return ReadAllBytes(path);
}

void Load(CSeqProjectCore& project, const std::string& path, int threads) {
  ThreadCount count(threads);
  CInputFile in;
  in.OpenAndDetectType(path);
  project.LoadFromInputFile(in);
}

// Every read, matched by name: bases and traces.
void ExpectSameReads(const CSeqProjectCore& a, const CSeqProjectCore& b) {
  ASSERT_EQ(a.m_nReadCount, b.m_nReadCount);
  auto same = [](const CContigMember& x, const CContigMember& y) {
    EXPECT_EQ(x.m_read.GetResidueView(), y.m_read.GetResidueView());
    ASSERT_EQ(x.m_traces.GetChannelCount(), y.m_traces.GetChannelCount()) << Utf16ToUtf8(x.m_name);
    EXPECT_EQ(x.m_traces.GetPointCount(), y.m_traces.GetPointCount());
    EXPECT_EQ(x.m_traces.GetMaximum(), y.m_traces.GetMaximum());
    for (int c = 0; c < x.m_traces.GetChannelCount(); ++c)
      EXPECT_EQ(x.m_traces.GetChannel(c).m_samples, y.m_traces.GetChannel(c).m_samples) << Utf16ToUtf8(x.m_name);
  };
  ASSERT_EQ(a.m_pReference != nullptr, b.m_pReference != nullptr);
  if (a.m_pReference) same(*a.m_pReference, *b.m_pReference);
  std::map<std::u16string, const CContigMember*> byName;
  for (const CContigMember* y = b.m_pFirstMember; y; y = y->m_pNextInProject) byName[y->m_name] = y;
  for (const CContigMember* x = a.m_pFirstMember; x; x = x->m_pNextInProject) {
    auto it = byName.find(x->m_name);
    ASSERT_NE(it, byName.end()) << Utf16ToUtf8(x->m_name);
    same(*x, *it->second);
  }
}

}  // namespace

TEST(ProjectTracesThreads, LoadAndSaveDoNotDependOnTheThreadCount) {
  ScratchFile scratch(std::string(), "project.gpj");
  const std::string& path = scratch.Path();
  CSeqProjectCore built;
  BuildProject(built, 150);
  const std::vector<uint8_t> one = Save(built, path, 1);
  EXPECT_EQ(Save(built, path, 4), one);
  EXPECT_EQ(Save(built, path, 0), one);

  CSeqProjectCore loadedOne, loadedMany;
  Load(loadedOne, path, 1);
  Load(loadedMany, path, 4);
  EXPECT_TRUE(loadedOne.m_damagedTraceReads.empty());
  ExpectSameReads(built, loadedOne);
  ExpectSameReads(loadedOne, loadedMany);
  ASSERT_EQ(loadedMany.m_contigs.size(), 1u);
  // What was loaded saves back to the same bytes.
  EXPECT_EQ(Save(loadedMany, path, 3), one);
}

// Flipped bits in the samples of several reads: those reads open without
// their traces, listed in file order, whatever the thread count.
TEST(ProjectTracesThreads, DamagedTracesAreListedInFileOrderWithAnyThreadCount) {
  ScratchFile scratch(std::string(), "project.gpj");
  const std::string& path = scratch.Path();
  CSeqProjectCore built;
  BuildProject(built, 40);
  std::vector<uint8_t> bytes = Save(built, path, 1);
  std::vector<std::u16string> expected;
  int index = 0;
  for (const CContigMember* m = built.m_pFirstMember; m; m = m->m_pNextInProject, ++index) {
    if (index % 7 != 3) continue;
    std::vector<uint8_t> block;
    m->m_traces.EncodeCompressed(block);
    auto at = std::search(bytes.begin(), bytes.end(), block.begin(), block.end());
    ASSERT_NE(at, bytes.end());
    at[static_cast<long>(block.size() / 2)] ^= 0x10;
    expected.push_back(m->m_name);
  }
  // The contig's reads are written after the free ones.
  std::stable_partition(expected.begin(), expected.end(),
                        [](const std::u16string& name) { return name.find(u"placed") == std::u16string::npos; });
  {
    CFile out(path, CFile::modeCreate | CFile::modeWrite);
    out.Write(bytes.data(), bytes.size());
  }
  for (int threads : {1, 4}) {
    CSeqProjectCore loaded;
    Load(loaded, path, threads);
    EXPECT_EQ(loaded.m_damagedTraceReads, expected) << threads << " threads";
    int withoutTrace = 0;
    for (const CContigMember* m = loaded.m_pFirstMember; m; m = m->m_pNextInProject)
      withoutTrace += m->m_traces.GetPointCount() == 0;
    EXPECT_EQ(withoutTrace, int(expected.size()));
  }
}

// Threads that cannot start (none at all, or only a few) leave the decoding
// and coding to fewer: the same bytes and the same reads.
TEST(ProjectTracesThreads, ThreadsThatCannotStartGiveTheSameLoadAndSave) {
  struct SeamsOff {
    ~SeamsOff() { g_TestSeams.Reset(); }
  } off;
  ScratchFile scratch(std::string(), "project.gpj");
  const std::string& path = scratch.Path();
  CSeqProjectCore built;
  BuildProject(built, 150);
  const std::vector<uint8_t> one = Save(built, path, 1);
  CSeqProjectCore loadedOne;
  Load(loadedOne, path, 1);
  for (int64_t startsLeft : {0, 2, 9}) {
    g_TestSeams.threadStartsLeft = startsLeft;
    EXPECT_EQ(Save(built, path, 8), one) << startsLeft << " threads start";
    g_TestSeams.threadStartsLeft = startsLeft;
    CSeqProjectCore loaded;
    Load(loaded, path, 8);
    EXPECT_TRUE(loaded.m_damagedTraceReads.empty());
    ExpectSameReads(loadedOne, loaded);
  }
}

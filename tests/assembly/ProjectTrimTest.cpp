// Re-trimming project reads and taking back a read window's edits, on real
// 3730 and 310 reads with the pBAD30 backbone planted at both ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "assembly/model/ProjectModel.h"
#include "platform/core/TestSeams.h"
#include "seqdata/InputFile.h"
#include "seqdata/VectorSeqs.h"
#include "support/FileBases.h"
#include "support/TestData.h"

namespace {

// vector tail (60) + bases 100 .. 100 + length of a real read + vector head
// (50) when planted. With low ends, the first 40 and the last 30 bases of the
// whole read have quality 5 and all others 40; otherwise no qualities.
std::unique_ptr<CContigMember> MakeRead(bool planted, const char* file = "abif/3730.ab1", size_t length = 800,
                                        bool lowEnds = false) {
  static const std::string vector = FileBases("genbank/pBAD30.gb");
  const std::string insert = FileBases(file).substr(100, length);
  std::string text = planted ? vector.substr(vector.size() - 60) + insert + vector.substr(0, 50) : insert;
  auto m = std::make_unique<CContigMember>();
  if (lowEnds) {
    std::vector<uint8_t> pairs;
    for (size_t i = 0; i < text.size(); ++i) {
      pairs.push_back(uint8_t(text[i]));
      pairs.push_back(i < 40 || i + 30 >= text.size() ? 5 : 40);
    }
    pairs.push_back(0);
    m->m_read.ReplaceWithPairs(0, 0, pairs.data());
  } else {
    CNucSequence nuc(text.c_str());
    m->m_read.ReplaceFrom(0, 0, nuc, 0, nuc.GetLength());
  }
  m->m_name = u"read";
  return m;
}

class ProjectTrim : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = std::make_unique<CVectorSeqs>(g_VectorSeqs);
    g_VectorSeqs = CVectorSeqs();
    CVectorSeq entry;
    entry.m_nId = 7;
    entry.m_description = u"pBAD30";
    entry.m_bases = CNucSequence(FileBases("genbank/pBAD30.gb").c_str());
    entry.m_nLocation = CVectorSeq::kEnd5Or3;
    g_VectorSeqs.Add(entry);
    p.m_bTrimVector = true;
    p.m_bTrimByQuality = false;
    p.m_bTrimFixed = false;
  }
  void TearDown() override { g_VectorSeqs = *saved; }
  CContigMember* Add(bool planted) {
    CContigMember* m = MakeRead(planted).release();
    p.AppendMember(m);
    return m;
  }
  static std::pair<int64_t, int64_t> Clips(const CContigMember* m) {
    return {m->m_leftClip.GetLength(), m->m_rightClip.GetLength()};
  }

  std::unique_ptr<CVectorSeqs> saved;
  CSeqProjectCore p;
};

TEST_F(ProjectTrim, RetrimReadFollowsTheProjectsRule) {
  struct Case {
    const char* file;
    size_t length;
    bool planted, vector, fixed, quality;
    std::pair<int64_t, int64_t> clips;
    int32_t id5, id3;
  };
  const Case cases[] = {
      {"abif/3730.ab1", 800, true, true, false, false, {60, 50}, 7, 7},     // vector hits at both ends
      {"abif/3730.ab1", 800, false, true, false, false, {0, 0}, -1, -1},    // nothing to find, nothing fixed
      {"abif/3730.ab1", 800, false, true, true, false, {70, 230}, -1, -1},  // fixed 70 / 70 + 500 of 800
      {"abif/3730.ab1", 800, true, false, false, false, {0, 0}, -1, -1},    // vector search off
      // Quality hits: the low ends (40 and 30 bases) go.
      {"abif/3730.ab1", 800, false, false, false, true, {40, 30}, -1, -1},
      {"abif/310.ab1", 700, true, true, false, false, {60, 50}, 7, 7},
      {"abif/310.ab1", 700, false, true, true, false, {70, 130}, -1, -1},  // fixed 70 / 70 + 500 of 700
      {"abif/310.ab1", 700, true, false, false, true, {40, 30}, -1, -1},
      {"abif/310.ab1", 700, true, true, false, true, {60, 50}, 7, 7},      // a vector hit beats quality
      {"abif/310.ab1", 700, false, true, true, true, {40, 30}, -1, -1},    // quality beats fixed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << c.planted << c.vector << c.fixed << c.quality);
    p.m_bTrimVector = c.vector;
    p.m_bTrimFixed = c.fixed;
    p.m_bTrimByQuality = c.quality;
    CContigMember* m = MakeRead(c.planted, c.file, c.length, c.quality).release();
    p.AppendMember(m);
    p.RetrimRead(m);
    EXPECT_EQ(Clips(m), c.clips);
    EXPECT_EQ(m->m_nVector5Id, c.id5);
    EXPECT_EQ(m->m_nVector3Id, c.id3);
    // Again: nothing changes.
    EXPECT_FALSE(p.RetrimRead(m));
  }
}

TEST_F(ProjectTrim, RetrimVectorsSearchesOnlyUntrimmedOrVectorTrimmedEnds) {
  CContigMember* untrimmed = Add(true);
  CContigMember* byQuality = Add(true);
  byQuality->ApplyTrims(10, 900);  // trims of another kind at both ends
  CContigMember* mixed = Add(true);
  mixed->ApplyTrims(5, -1);  // left by hand, right untrimmed
  p.RetrimVectors();
  EXPECT_EQ(Clips(untrimmed), std::make_pair(int64_t(60), int64_t(50)));
  EXPECT_EQ(Clips(byQuality), std::make_pair(int64_t(10), int64_t(10)));
  EXPECT_EQ(Clips(mixed), std::make_pair(int64_t(5), int64_t(50)));
  EXPECT_EQ(mixed->m_nVector5Id, -1);
  EXPECT_EQ(mixed->m_nVector3Id, 7);
  // With vector trimming off nothing is touched.
  p.m_bTrimVector = false;
  CContigMember* off = Add(true);
  p.RetrimVectors();
  EXPECT_EQ(Clips(off), std::make_pair(int64_t(0), int64_t(0)));
}

TEST_F(ProjectTrim, ReadsInContigsAreNotRetrimmed) {
  CContigMember* a = Add(true);
  CContigMember* b = Add(true);
  a->m_pNext = b;
  b->m_pPrev = a;
  EXPECT_FALSE(p.RetrimRead(a));
  EXPECT_EQ(Clips(a), std::make_pair(int64_t(0), int64_t(0)));
  a->m_pNext = b->m_pPrev = nullptr;
}

TEST_F(ProjectTrim, EditsOfAReadWindowComeBack) {
  p.m_bTrimVector = false;
  p.m_bTrimFixed = true;
  CContigMember* m = Add(false);
  m->ApplyTrims(20, 700);
  p.m_bChanged = false;
  // Only the trims moved in the window: they become the clips.
  CTraceSequence doc;
  m->GetFullSequence(doc);
  doc.SetTrims(30, 600);
  m->UpdateFromDocument(p, doc, m->m_traces, u"read", false);
  EXPECT_EQ(Clips(m), std::make_pair(int64_t(30), int64_t(200)));
  EXPECT_TRUE(p.m_bChanged);
  // Bases edited in a read without trims: the project's trims are made.
  p.m_bChanged = false;
  m->UnclipAll();
  m->GetFullSequence(doc);
  doc.ReplaceRange(0, 4, 0);
  doc.SetTrims(-1, -1);
  m->UpdateFromDocument(p, doc, m->m_traces, u"renamed", false);
  EXPECT_EQ(m->m_name, u"renamed");
  EXPECT_EQ(Clips(m), std::make_pair(int64_t(70), int64_t(796 - 570)));
  EXPECT_TRUE(p.m_bChanged);
  // Nothing changed: the project stays unmodified.
  p.m_bChanged = false;
  m->GetFullSequence(doc);
  m->UpdateFromDocument(p, doc, m->m_traces, u"renamed", false);
  EXPECT_FALSE(p.m_bChanged);
}
}  // namespace

namespace {
// Also when threads cannot start (none, or a few): fewer threads trim the batch.
TEST_F(ProjectTrim, ABatchTrimsSideBySideAsEachReadAlone) {
  struct SeamsOff {
    ~SeamsOff() { g_TestSeams.Reset(); }
  } off;
  CSeqProjectCore alone;
  alone.m_bTrimVector = alone.m_bTrimByQuality = alone.m_bTrimFixed = true;
  for (int i = 0; i < 40; ++i) {
    CContigMember* single = MakeRead(i % 3 != 0).release();
    single->m_bReversed = i % 4 == 0;
    alone.AppendMember(single);
    alone.ApplyInitialTrims(single);
  }
  for (int64_t startsLeft : {-1, 0, 3}) {
    CSeqProjectCore batch;
    batch.m_bTrimVector = batch.m_bTrimByQuality = batch.m_bTrimFixed = true;
    batch.BeginDeferredTrims();
    for (int i = 0; i < 40; ++i) {
      CContigMember* m = MakeRead(i % 3 != 0).release();
      m->m_bReversed = i % 4 == 0;
      batch.AppendMember(m);
      batch.ApplyInitialTrims(m);
    }
    // Nothing is trimmed before the batch ends.
    EXPECT_EQ(Clips(batch.m_pFirstMember), std::make_pair(int64_t(0), int64_t(0)));
    g_TestSeams.threadStartsLeft = startsLeft;
    batch.EndDeferredTrims();
    g_TestSeams.threadStartsLeft = -1;
    for (CContigMember *a = batch.m_pFirstMember, *b = alone.m_pFirstMember; a || b;
         a = a->m_pNextInProject, b = b->m_pNextInProject) {
      ASSERT_TRUE(a && b);
      EXPECT_EQ(Clips(a), Clips(b)) << startsLeft;
      EXPECT_EQ(a->m_nVector5Id, b->m_nVector5Id);
      EXPECT_EQ(a->m_nVector3Id, b->m_nVector3Id);
      EXPECT_EQ(a->m_bReversed, b->m_bReversed);
    }
  }
}
}  // namespace

namespace {
// Re-Trim of many reads and the re-search after a vector list change spread
// the reads over the cores; each read ends as it would alone, and the
// project is marked modified only when a read's trims changed.
TEST_F(ProjectTrim, ManyReadsRetrimSideBySideAsEachAlone) {
  p.m_bTrimByQuality = true;
  auto make = [](int i) {
    const bool planted = i % 3 != 0;
    CContigMember* m = MakeRead(planted, i % 2 ? "abif/310.ab1" : "abif/3730.ab1", i % 2 ? 700 : 800, i % 5 == 0)
                           .release();
    m->m_bReversed = i % 4 == 0;
    if (i % 7 == 0) m->ApplyTrims(12, -1);  // a hand-set left end keeps its trim in the vector re-search
    return m;
  };
  std::vector<CContigMember*> reads;
  std::vector<std::unique_ptr<CContigMember>> alone;
  for (int i = 0; i < 40; ++i) {
    reads.push_back(make(i));
    p.AppendMember(reads.back());
    alone.emplace_back(make(i));
  }
  for (const bool vectorsOnly : {true, false}) {
    SCOPED_TRACE(vectorsOnly ? "vector re-search" : "Re-Trim");
    CSeqProjectCore one;
    one.m_bTrimVector = p.m_bTrimVector;
    one.m_bTrimByQuality = p.m_bTrimByQuality;
    one.m_bTrimFixed = p.m_bTrimFixed;
    for (auto& single : alone) {
      CSeqProjectCore own;
      own.m_bTrimVector = one.m_bTrimVector;
      own.m_bTrimByQuality = one.m_bTrimByQuality;
      own.m_bTrimFixed = one.m_bTrimFixed;
      own.AppendMember(single.get());
      if (vectorsOnly) own.RetrimVectors();
      else own.RetrimRead(single.get());
      own.m_pFirstMember = own.m_pLastMember = nullptr;  // the test keeps the read
    }
    p.m_bChanged = false;
    if (vectorsOnly) p.RetrimVectors();
    else p.RetrimReads(reads);
    EXPECT_TRUE(p.m_bChanged);
    for (size_t i = 0; i < reads.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Clips(reads[i]), Clips(alone[i].get()));
      EXPECT_EQ(reads[i]->m_nVector5Id, alone[i]->m_nVector5Id);
      EXPECT_EQ(reads[i]->m_nVector3Id, alone[i]->m_nVector3Id);
      EXPECT_EQ(reads[i]->m_bReversed, alone[i]->m_bReversed);
      EXPECT_EQ(std::string(reads[i]->m_read.GetResidueView()), std::string(alone[i]->m_read.GetResidueView()));
      // The hand-set end keeps its trim, on reversed reads too.
      if (vectorsOnly && i % 7 == 0) {
        EXPECT_EQ(Clips(reads[i]).first, 12);
      }
    }
    // Once more changes nothing, and so marks nothing.
    p.m_bChanged = false;
    if (vectorsOnly) p.RetrimVectors();
    else p.RetrimReads(reads);
    EXPECT_FALSE(p.m_bChanged);
  }
}
}  // namespace

namespace {
// A batch in which one read's trims change and the others' do not is a
// change, whichever read the threads happen to finish last.
TEST_F(ProjectTrim, ABatchWithOneChangedReadMarksTheProject) {
  for (const int changing : {0, 30}) {
    std::vector<CContigMember*> reads;
    for (int i = 0; i < 48; ++i) reads.push_back(Add(i == changing));
    for (const bool vectorsOnly : {true, false}) {
      SCOPED_TRACE(testing::Message() << "read " << changing << (vectorsOnly ? ", vector re-search" : ", Re-Trim"));
      reads[size_t(changing)]->UnclipAll();
      p.m_bChanged = false;
      if (vectorsOnly) p.RetrimVectors();
      else p.RetrimReads(reads);
      EXPECT_TRUE(p.m_bChanged);
      EXPECT_EQ(Clips(reads[size_t(changing)]), std::make_pair(int64_t(60), int64_t(50)));
    }
  }
}

char ComplementLetter(char c) {
  const std::string from = "ACGTRYKMBVDHSWN", to = "TGCAYRMKVBHDSWN";
  const bool lower = c >= 'a' && c <= 'z';
  const size_t at = from.find(lower ? char(c - 32) : c);
  if (at == std::string::npos) return c;
  return lower ? char(to[at] + 32) : to[at];
}

std::string RevComp(std::string s) {
  std::reverse(s.begin(), s.end());
  for (char& c : s) c = ComplementLetter(c);
  return s;
}

// Re-Trim of a read shown reversed: it stays reversed, its aligned bases
// are the insert's reverse complement and the clips are mirrored, the
// vector head (50) on the left and the vector tail (60) on the right.
TEST_F(ProjectTrim, RetrimOfAReversedReadKeepsItReversed) {
  static const std::string vector = FileBases("genbank/pBAD30.gb");
  const std::string insert = FileBases("abif/3730.ab1").substr(100, 800);
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "side by side" : "alone");
    CContigMember* m = Add(true);
    ReverseComplementMembers(m);
    ASSERT_TRUE(m->m_bReversed);
    if (batch) p.RetrimReads({m});
    else p.RetrimRead(m);
    EXPECT_TRUE(m->m_bReversed);
    EXPECT_EQ(Clips(m), std::make_pair(int64_t(50), int64_t(60)));
    EXPECT_EQ(std::string(m->m_read.GetResidueView()), RevComp(insert));
    EXPECT_EQ(std::string(m->m_leftClip.GetResidueView()), RevComp(vector.substr(0, 50)));
    EXPECT_EQ(std::string(m->m_rightClip.GetResidueView()), RevComp(vector.substr(vector.size() - 60)));
    EXPECT_EQ(m->m_nVector5Id, 7);
    EXPECT_EQ(m->m_nVector3Id, 7);
  }
}
}  // namespace

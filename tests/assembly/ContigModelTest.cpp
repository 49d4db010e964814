#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ContigText.h"
#include "appcore/AppSettings.h"
#include "assembly/model/ProjectModel.h"
#include "platform/core/System.h"
#include "seqdata/AbiFile.h"
#include "seqdata/OrfSearch.h"
#include "seqdata/VectorSeqs.h"
#include "support/TestData.h"

namespace {

std::string Whole(const CContigMember& m) {
  return std::string(m.m_leftClip.GetResidueView()) + std::string(m.m_read.GetResidueView()) +
         std::string(m.m_rightClip.GetResidueView());
}

std::unique_ptr<CContigMember> FreeRead(const std::string& bases) {
  CContigText t = ParseContigText(bases);
  return std::move(t.members.front());
}

// A project whose hints are recorded.
class RecordingProject : public CSeqProjectCore {
 public:
  void SendHint(int lHint, CObject* pHint) override {
    hints.push_back(lHint);
    if (auto* u = dynamic_cast<CProjectUpdate*>(pHint)) {
      named.push_back(u->m_pMember);
      contigNamed.push_back(u->m_pOther != nullptr);
    }
  }
  std::vector<int> hints;
  std::vector<CContigMember*> named;
  std::vector<bool> contigNamed;
};

}  // namespace

TEST(ContigMember, ClipMovesKeepTheWholeRead) {
  const std::string bases = "ACGTTGCAACGTAGGT";  // A = 16
  struct Case {
    int64_t left, right;
    std::string leftClip, aligned, rightClip;
  } cases[] = {
      {-1, -1, "", bases, ""},
      {0, 16, "", bases, ""},
      {3, 14, "ACG", "TTGCAACGTAG", "GT"},
      {16, 16, bases, "", ""},
      {5, 2, "ACGTT", "", "GCAACGTAGGT"},  // the trim setters keep left <= right
  };
  for (const Case& c : cases) {
    auto m = FreeRead(bases);
    m->ApplyTrims(c.left, c.right);
    EXPECT_EQ(m->m_leftClip.GetResidueView(), c.leftClip) << c.left << " " << c.right;
    EXPECT_EQ(m->m_read.GetResidueView(), c.aligned) << c.left << " " << c.right;
    EXPECT_EQ(Whole(*m), bases);
    EXPECT_EQ(m->m_read.GetLeftTrim(), 0);
    EXPECT_EQ(m->m_read.GetRightTrim(), m->m_read.GetLength());
    // Peaks and qualities travel with their bases.
    CTraceSequence full;
    m->GetFullSequence(full);
    EXPECT_EQ(full.GetResidueView(), bases);
    for (int64_t i = 0; i < full.GetLength(); ++i) EXPECT_EQ(full.GetPeak(i), 10 * i + 5);
    EXPECT_EQ(full.GetLeftTrim(), c.leftClip.empty() ? -1 : int64_t(c.leftClip.size()));
    EXPECT_EQ(full.GetRightTrim(), c.rightClip.empty() ? -1 : int64_t(16 - c.rightClip.size()));
    // Unclipping and trimming at the old borders gives the same parts back.
    int64_t L = m->m_leftClip.GetLength(), A = m->m_read.GetLength(), R = m->m_rightClip.GetLength();
    m->UnclipAll();
    EXPECT_EQ(m->m_read.GetResidueView(), bases);
    m->ApplyTrims(L ? L : -1, R ? L + A : -1);
    EXPECT_EQ(m->m_leftClip.GetResidueView(), c.leftClip);
    EXPECT_EQ(m->m_rightClip.GetResidueView(), c.rightClip);
  }
  auto m = FreeRead("[GG]ACGT[TT]");
  m->ShiftLeftClip(10);  // only A bases move
  EXPECT_EQ(Whole(*m), "GGACGTTT");
  EXPECT_EQ(m->m_read.GetLength(), 0);
  m->ShiftLeftClip(-100);  // only L
  EXPECT_EQ(m->m_read.GetResidueView(), "GGACGT");
  m->ShiftRightClip(-2);
  EXPECT_EQ(m->m_rightClip.GetResidueView(), "GTTT");
}

TEST(ContigMember, CutsAndCopies) {
  auto m = FreeRead("[cc]--ACGT-A[gg]");
  EXPECT_EQ(m->CutStart(0), 2);  // moved past the gaps, still empties the left clip
  EXPECT_TRUE(m->m_leftClip.IsEmpty());
  EXPECT_EQ(m->m_read.GetResidueView(), "ACGT A");
  m->CutEnd(10);  // past the end: the right clip stays
  EXPECT_EQ(m->m_rightClip.GetResidueView(), "gg");
  m->CutEnd(5);  // moved back over the gap at 4
  EXPECT_EQ(m->m_read.GetResidueView(), "ACGT");
  EXPECT_TRUE(m->m_rightClip.IsEmpty());

  auto a = FreeRead("[cc]ACGT[gg]");
  a->m_nVector5Id = 4;
  a->m_nDisplayOrder = 3;
  a->m_nTraceScale = 50;
  CContigMember copy(*a);
  EXPECT_EQ(copy.m_read.GetResidueView(), "ACGT");
  EXPECT_TRUE(copy.m_leftClip.IsEmpty() && copy.m_rightClip.IsEmpty());
  EXPECT_EQ(copy.m_nVector5Id, 4);
  EXPECT_EQ(copy.m_nDisplayOrder, 3);
  EXPECT_EQ(copy.m_nTraceScale, 50);
}

TEST(ContigMember, ListOperations) {
  {
    // A member of equal offset goes before the one already there.
    CContigText e = ParseContigText("ACGTACGT\n  GTACGTAA\n");
    auto extra = FreeRead("GG");
    extra->m_nOffset = 2;
    EXPECT_EQ(CContigMember::InsertByOffset(e.members[1].get(), extra.get()), e.members[1].get());
    EXPECT_EQ(e.Head()->m_pNext, extra.get());
    extra->m_nOffset = 0;
    extra->m_pPrev->m_pNext = extra->m_pNext;
    extra->m_pNext->m_pPrev = extra->m_pPrev;
    extra->m_pPrev = extra->m_pNext = nullptr;
    EXPECT_EQ(CContigMember::InsertByOffset(e.members[1].get(), extra.get()), extra.get());
    extra->m_pNext->m_pPrev = nullptr;
    extra->m_pNext = nullptr;
  }
  CContigText t = ParseContigText("ACGTACGT\n  GTACGTAA\n   TAC\n     CGTAAC\n");
  // Reverse-complementing twice gives every offset and base back; equal
  // offsets keep their chain order, so the result repeats.
  const std::string before = DumpContigText(t.Head());
  CContigMember* head = ReverseComplementMembers(t.Head());
  const std::string once = DumpContigText(head);
  EXPECT_NE(once, before);
  head = ReverseComplementMembers(head);
  EXPECT_EQ(DumpContigText(head), before);
  for (const auto& m : t.members) EXPECT_FALSE(m->m_bReversed);
  EXPECT_EQ(DumpContigText(ReverseComplementMembers(head)), once);

  // The coverage break, the base finder and the reference trims.
  CContigText b = ParseContigText("ACGTACGT R\n ACGT\n   GTAC\n        TTTT\n");
  EXPECT_EQ(b.Head()->FindCoverageBreak(), b.members[3].get());
  EXPECT_EQ(b.members[1]->FindBaseAt(2), b.members[1].get());
  EXPECT_EQ(b.Head()->TrimReferenceEnd(), 12);
  CContigText r = ParseContigText("ACGTACGTACGT R\n   GTAC\n     ACG\n");
  EXPECT_EQ(r.Head()->TrimReferenceEnd(), 8);
  EXPECT_EQ(r.Head()->m_read.GetResidueView(), "ACGTACGT");
  EXPECT_EQ(r.Head()->NormaliseStart(), 3);
  EXPECT_EQ(DumpContigText(r.Head()), "TACGT R\nGTAC\n  ACG\n");
}

TEST(ContigMember, GapCleanUpGathersSplitLetters) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      // The second read's base moves left beside the first's.
      {"ACG-T\nAC-GT\n", "ACG-T\nACG-T\n"},
      // A read beginning at the second column pulls the letter right instead.
      {"AG-C\nA-GC\n  GC\n", "A-GC\nA-GC\n  GC\n"},
  };
  for (const Case& c : cases) {
    CContigText t = ParseContigText(c.before);
    CleanUpGaps(t.Head());
    CContigMember* head = t.Head();
    while (head->m_pPrev) head = head->m_pPrev;
    EXPECT_EQ(DumpContigText(head), c.after) << c.before;
  }
}

TEST(Contig, BuiltFromAChain) {
  RecordingProject project;
  CContigText t = ParseContigText("ACGTACGT\n  GTACGTAA\n");
  // A reference member with nothing aligned heads the chain.
  auto* ref = new CContigMember;
  ref->m_bReference = true;
  ref->m_pNext = t.Head();
  t.Head()->m_pPrev = ref;
  project.AppendMember(ref);
  t.members[0]->m_nDisplayOrder = 0;
  t.members[1]->m_nDisplayOrder = 0;
  CContigMember* anchor = t.members[1].get();
  for (auto& m : t.members) project.AppendMember(m.release());  // the project owns them now
  std::vector<std::string> originals = {"ACGTACGT", "GTACGTAA"};
  CContig contig(&project, anchor, 20, false);
  // The empty reference went; the orders were renumbered 0, 1; the contig counts as changed.
  EXPECT_EQ(contig.m_pFirstMember->m_read.GetResidueView(), "ACGTACGT");
  EXPECT_TRUE(CheckContig(contig.m_pFirstMember, contig.m_consensus, &originals).empty());
  EXPECT_EQ(contig.m_consensus.GetResidueView(), "ACGTACGTAA");
  EXPECT_TRUE(contig.IsChanged());
  EXPECT_EQ(project.CountReads(), 2);

  std::vector<std::u16string> info = contig.FillInfoDialog();
  ASSERT_EQ(info.size(), 7u);
  EXPECT_EQ(info[0], u"16");
  EXPECT_EQ(info[1], u"2");
  EXPECT_EQ(info[2], u"8");
  EXPECT_EQ(info[3], u"10");

  // Orders 3, 7, 5 are distinct and stay.
  CContigText k = ParseContigText("ACGT\n ACGT\n  ACGT\n");
  k.members[0]->m_nDisplayOrder = 3;
  k.members[1]->m_nDisplayOrder = 7;
  k.members[2]->m_nDisplayOrder = 5;
  CContig kept(nullptr, k.Head(), 20, false);
  EXPECT_EQ(k.members[1]->m_nDisplayOrder, 7);
  kept.m_pFirstMember = nullptr;
}

TEST(Contig, Names) {
  CContigText t = ParseContigText("ACGT\nACGT\n");
  CContig c(nullptr, t.Head(), 20, false);
  struct Case {
    std::u16string path, name;
    int32_t number;
    int naming;
    std::u16string expected;
  } cases[] = {
      {u"/x/A12_F.ab1", u"", 3, 2, u"Contig_A12_F"},   {u"/x/x.read.txt", u"", 3, 2, u"Contig_x.read"},
      {u"/x/x.dat", u"", 3, 2, u"Contig_x.dat"},       {u"/x/x.", u"", 3, 2, u"Contig_x"},
      {u"/x/y.FASTA", u"", 3, 2, u"Contig_y"},         {u"/x/y.ab1", u"", 3, 0, u"Contig3"},
      {u"/x/y.ab1", u"", 3, 1, u"Contig_r0"},          {u"/x/y.ab1", u"", -1, 0, u""},
      {u"/x/y.ab1", u"", -1, 2, u""},                  {u"/x/y.ab1", u"mine", -1, 2, u"mine"},
  };
  for (const Case& k : cases) {
    t.Head()->m_path = k.path;
    c.m_name = k.name;
    c.m_nNumber = k.number;
    std::u16string name;
    c.GetName(name, k.naming);
    EXPECT_EQ(name, k.expected);
  }
  // Mode 1 skips a reference member; mode 2 takes the first member's file.
  t.Head()->m_bReference = true;
  t.Head()->m_path = u"/r/ref.gb";
  std::u16string name;
  c.m_name.clear();
  c.m_nNumber = 3;
  c.GetName(name, 1);
  EXPECT_EQ(name, u"Contig_r1");
  c.GetName(name, 2);
  EXPECT_EQ(name, u"Contig_ref");
  c.m_pFirstMember = nullptr;
}

TEST(Project, ReadAndContigBookkeeping) {
  RecordingProject p;
  // One ordinary read stays free and is named in a hint; a lone reference copy goes.
  auto* lone = FreeRead("ACGT").release();
  p.AppendMember(lone);
  EXPECT_EQ(p.MakeContig(lone, false), p.m_contigs.end());
  ASSERT_EQ(p.hints, (std::vector<int>{3}));
  EXPECT_EQ(p.named.back(), lone);
  auto* copy = FreeRead("ACGT").release();
  copy->m_bReference = true;
  p.AppendMember(copy);
  EXPECT_EQ(p.m_nReadCount, 1);
  p.MakeContig(copy, false);
  EXPECT_EQ(p.CountReads(), 1);

  // Contigs made by command are numbered at once and put at the front.
  for (int i = 0; i < 2; ++i) {
    CContigText t = ParseContigText("ACGTAC\n  GTACGG\n");
    for (auto& m : t.members) p.AppendMember(m.release());
    p.MakeContig(p.m_pLastMember, false);
  }
  ASSERT_EQ(p.m_contigs.size(), 2u);
  EXPECT_EQ(p.m_contigs.front().m_nNumber, 2);
  EXPECT_EQ(p.m_contigs.back().m_nNumber, 1);
  EXPECT_TRUE(p.contigNamed.back());
  EXPECT_EQ(p.m_nReadCount, 5);

  // Modified: the project's flag, or a contig off its saved mark.
  p.MarkProjectSaved();
  EXPECT_FALSE(p.IsProjectModified());
  p.m_contigs.front().m_history.m_pSaved = nullptr;
  EXPECT_TRUE(p.IsProjectModified());
  p.MarkProjectSaved();
  EXPECT_FALSE(p.IsProjectModified());

  // A reference copy left free is not written with the free reads.
  auto* freeCopy = FreeRead("TTTT").release();
  freeCopy->m_bReference = true;
  p.AppendMember(freeCopy);
  std::string dir = "/tmp/refcopyXXXXXX";
  dir = ::mkdtemp(dir.data());
  {
    CFile out(dir + "/p.gpj", CFile::modeCreate | CFile::modeWrite);
    p.WriteProject(out);
  }
  CSeqProjectCore back;
  CInputFile in;
  in.OpenAndDetectType(dir + "/p.gpj");
  back.LoadFromInputFile(in);
  EXPECT_EQ(back.m_nReadCount, 5);
  EXPECT_EQ(back.m_contigs.size(), 2u);
  std::remove((dir + "/p.gpj").c_str());
  ::rmdir(dir.c_str());

  // Releasing a read frees it without its gaps and in its file's orientation.
  CContig& first = p.m_contigs.front();
  CContigMember* second = first.m_pFirstMember->m_pNext;
  second->m_read.SetBasePeak(2, 0, ' ', 0, -1);
  ReverseComplementMembers(second->m_pPrev);
  second = first.m_pFirstMember->m_pNext ? first.m_pFirstMember->m_pNext : first.m_pFirstMember;
  p.ReleaseMember(second);
  EXPECT_TRUE(second->IsFree());
  EXPECT_FALSE(second->m_bReversed);
  EXPECT_EQ(second->m_nOffset, 0);
  EXPECT_EQ(std::string(second->m_read.GetResidueView()).find(' '), std::string::npos);
}

TEST(Project, InitialTrims) {
  g_VectorSeqs.RemoveAll();
  // Neither search finds a trim: the fixed trims, each limited to the read.
  CSeqProjectCore p;
  p.m_bTrimVector = p.m_bTrimByQuality = p.m_bTrimFixed = true;
  p.m_nTrim5 = 70;
  p.m_nTrim3 = 500;
  std::string bases;
  for (int i = 0; i < 800; ++i) bases += "ACGT"[(i * 7 + i / 3) % 4];
  auto* m = FreeRead(bases).release();
  m->m_read.SetQualities(std::vector<uint8_t>(size_t(m->m_read.GetLength()), 0));  // nothing for the quality search
  m->m_read.RecomputeHasQuality();
  p.AppendMember(m);
  p.ApplyInitialTrims(m);
  EXPECT_EQ(m->m_leftClip.GetLength(), 70);
  EXPECT_EQ(m->m_leftClip.GetLength() + m->m_read.GetLength(), 570);
  EXPECT_EQ(m->m_nVector5Id, -1);
  EXPECT_EQ(m->m_nVector3Id, -1);

  // Fixed off, nothing found: no right trim and no 3' id.
  CSeqProjectCore q;
  q.m_bTrimVector = q.m_bTrimByQuality = true;
  q.m_bTrimFixed = false;
  auto* n = FreeRead(bases.substr(0, 300)).release();
  n->m_read.SetQualities(std::vector<uint8_t>(size_t(n->m_read.GetLength()), 0));
  n->m_read.RecomputeHasQuality();
  q.AppendMember(n);
  q.ApplyInitialTrims(n);
  EXPECT_TRUE(n->m_rightClip.IsEmpty());
  EXPECT_EQ(n->m_nVector3Id, -1);

  // A read the file marks as reversed enters turned back.
  CAbiRead abi;
  ASSERT_EQ(abi.LoadImage(ReadAllBytes(TestDataPath("abif/3730.ab1")), "3730.ab1"), CAbiRead::kLoaded);
  auto* r = new CContigMember;
  abi.ReadBaseCalls(&r->m_read, nullptr, abi.GetSampleCut(), abi.GetClearRange());
  std::string forward(r->m_read.GetResidueView());
  r->m_read.SetTrims(-1, -1);
  r->m_bReversed = false;
  r->ReverseComplement();
  ASSERT_TRUE(r->m_bReversed);
  q.AppendMember(r);
  q.ApplyInitialTrims(r);
  EXPECT_FALSE(r->m_bReversed);
  EXPECT_EQ(Whole(*r), forward);
}

TEST(Project, SplittingAChainAtItsBreak) {
  CSeqProjectCore p;
  CContigText t = ParseContigText("ACGTACGT\n  GTAC\n          TTGGCC\n           TGGCCA\n");
  CContigText r = ParseContigText("ACGTACGTACGTACGTACGT R\n");
  for (auto& m : t.members) p.AppendMember(m.get());
  CContigMember* ref = r.members[0].get();
  p.AppendMember(r.members[0].release());
  CContigMember* head = t.Head();
  CContigMember* third = t.members[2].get();
  for (auto& m : t.members) (void)m.release();
  EXPECT_EQ(p.SplitChainAtBreak(head, nullptr), third);
  EXPECT_EQ(DumpContigText(head), "ACGTACGT\n  GTAC\n");
  // The second chain starts at column 0 and gets a copy of the reference cut to its reads.
  EXPECT_EQ(p.SplitChainAtBreak(third, ref), nullptr);
  CContigMember* second = third;
  while (second->m_pPrev) second = second->m_pPrev;
  EXPECT_EQ(DumpContigText(second), "GTACGTA R\nTTGGCC\n TGGCCA\n");
  EXPECT_EQ(p.m_nReadCount, 4);
}

TEST(ContigMember, GapColumnsAndConflicts) {
  CContigText t = ParseContigText("ACGTACGT\n  GTTCGT\n      GTAA\n");
  // A member spanning the column gets gaps; one starting at or after it moves.
  for (auto& m : t.members) m->InsertGapColumns(4, 2);
  EXPECT_EQ(DumpContigText(t.Head()), "ACGT--ACGT\n  GT--TCGT\n        GTAA\n");
  for (auto& m : t.members) m->InsertGapColumns(0, -3);  // nothing moves left
  EXPECT_EQ(t.members[2]->m_nOffset, 8);

  // Column 6 shows A and T: a conflict for each good base, none below MinMutationQ.
  const uint8_t saved = g_ProjectSettings.nMinMutationQ;
  g_ProjectSettings.nMinMutationQ = 20;
  CContigColumnPtr at(t.Head(), 6, false);
  EXPECT_TRUE(t.members[0]->HasConflictAt(at));
  EXPECT_TRUE(t.members[1]->HasConflictAt(at));
  CContigColumnPtr agreed(t.Head(), 9, false);  // T in all three
  EXPECT_FALSE(t.members[0]->HasConflictAt(agreed));
  CContigColumnPtr same(t.Head(), 3, false);  // T and T
  EXPECT_FALSE(t.members[0]->HasConflictAt(same));
  g_ProjectSettings.nMinMutationQ = 31;  // every base here has quality 30
  EXPECT_FALSE(t.members[0]->HasConflictAt(at));
  g_ProjectSettings.nMinMutationQ = saved;

  // The column cursor's letter tests.
  CContigText g = ParseContigText("AC-T\nA-CT\n");
  CContigColumnPtr c1(g.Head(), 1, false), c2(g.Head(), 2, false), c3(g.Head(), 3, false);
  EXPECT_EQ(c1.SoleLetterBesideGaps(), 'C');
  EXPECT_TRUE(c2.AllLetterOrGap('C'));
  EXPECT_FALSE(c2.AllLetterOrGap('G'));
  EXPECT_EQ(c3.SoleLetterBesideGaps(), 0);  // all the same letter
  EXPECT_EQ(c3.Next(), g.members[1].get());
}

TEST(Project, AddCountsAreChecked) {
  struct Asking : CSeqProjectCore {
    bool ConfirmManyRecords(const std::u16string& text) override {
      asked = text;
      return answer;
    }
    void LogMessage(const std::u16string& text) override { logged.push_back(text); }
    bool answer = false;
    std::u16string asked;
    std::vector<std::u16string> logged;
  } p;
  EXPECT_FALSE(p.CheckAddCount("/d/small.fasta", 1000000, 100));
  EXPECT_TRUE(p.asked.empty());
  EXPECT_TRUE(p.CheckAddCount("/d/big.fasta", 1000001, 100));  // asked, answered No
  EXPECT_EQ(p.asked,
            u"The file \"big.fasta\" contains 1000001 sequences which may be too many for this program to "
            u"assemble.\nAre you sure you want to add these sequences?");
  p.answer = true;
  EXPECT_FALSE(p.CheckAddCount("/d/big.fasta", 1000001, 100));
  // The project's limit: refused, and said once.
  p.m_nReadCount = kMaxProjectReads - 1;
  EXPECT_TRUE(p.CheckAddCount("/d/a.fasta", 2, 10));
  EXPECT_TRUE(p.CheckAddCount("/d/b.fasta", 2, 10));
  ASSERT_EQ(p.logged.size(), 1u);
  EXPECT_EQ(p.logged[0], u"Reached the maximum number of project sequences: 2147483645\r\n");
  p.m_nReadCount = 0;
}

TEST(Project, ReferenceTimesAreFileTimes) {
  EXPECT_EQ(FileTimeValue(FileTimeFromUnix(0, 0)), 116444736000000000u);
  EXPECT_EQ(FileTimeValue(FileTimeFromUnix(1, 999)), 116444736010000009u);
  EXPECT_EQ(FileTimeValue(FileTimeFromUnix(-11644473601, 0)), 0u);
  const uint64_t t = GetFileWriteTime(TestDataPath("genbank/pBAD30.gb"));
  EXPECT_GT(t, FileTimeValue(FileTimeFromUnix(946684800, 0)));  // after 2000
  EXPECT_EQ(GetFileWriteTime("/no/such/file"), 0u);
}

namespace {
std::string g_orfBases;
int64_t g_orfFrom, g_orfTo, g_orfOrigin;
std::u16string g_orfName;
int g_orfAnswer;
int RecordOrfMap(const CNucSequenceBase& seq, int64_t from, int64_t to, const std::u16string& name, int,
                 int64_t origin) {
  g_orfBases = std::string(seq.GetResidueView());
  g_orfFrom = from, g_orfTo = to, g_orfName = name, g_orfOrigin = origin;
  return g_orfAnswer;
}
}  // namespace

// The contig's range counts consensus bases without gaps: the map gets the
// consensus without its gap columns, the origin as it is, and a genetic code
// chosen there becomes the project's without marking it modified.
TEST(Contig, OrfMapTakesTheUngappedConsensus) {
  RecordingProject p;
  CContigText t = ParseContigText("ACG-TACGA\n  G-TACGATT\n");
  for (auto& m : t.members) p.AppendMember(m.release());
  p.MakeContig(p.m_pLastMember, false);
  ASSERT_EQ(p.m_contigs.size(), 1u);
  CContig& contig = p.m_contigs.front();
  ASSERT_NE(contig.m_consensus.GetResidueView().find(' '), std::string_view::npos);
  contig.m_nOrigin = 2;
  p.m_bChanged = false;
  p.hints.clear();
  g_pfnShowOrfMap = &RecordOrfMap;
  g_orfAnswer = 3;
  contig.ShowOrfMap(1, 6);
  EXPECT_EQ(g_orfBases, "ACGTACGATT");
  EXPECT_EQ(g_orfFrom, 1);
  EXPECT_EQ(g_orfTo, 6);
  EXPECT_EQ(g_orfOrigin, 2);
  std::u16string name;
  contig.GetName(name, p.m_nContigNaming);
  EXPECT_EQ(g_orfName, name);
  EXPECT_EQ(p.m_nGeneticCode, 3);
  EXPECT_EQ(p.hints, (std::vector<int>{0}));
  EXPECT_FALSE(p.m_bChanged);
  // The same code again: nothing to repaint.
  contig.ShowOrfMap(0, 10);
  EXPECT_EQ(p.hints.size(), 1u);
  g_pfnShowOrfMap = nullptr;
}

namespace {
char ComplementLetter(char c) {
  const std::string from = "ACGTRYKMBVDHSWN", to = "TGCAYRMKVBHDSWN";
  const bool lower = c >= 'a' && c <= 'z';
  const size_t at = from.find(lower ? char(c - 32) : c);
  if (at == std::string::npos) return c;
  return lower ? char(to[at] + 32) : to[at];
}
}  // namespace

// Reversing a contig once turns a real read's traces with it: each channel
// takes the complement letter and its samples run backwards, peak p lands
// on sample N-1-p, and letters and qualities turn round.
TEST(Contig, OneReversalTurnsARealReadsTraces) {
  CSeqProjectCore p;
  p.m_bTrimVector = p.m_bTrimByQuality = p.m_bTrimFixed = false;
  ASSERT_TRUE(p.AddFile(TestDataPath("abif/3730.ab1")));
  CContigMember* a = p.m_pLastMember;
  CContigMember* b = p.AddMemberCopy(a);
  b->ApplyTrims(40, b->m_read.GetLength() - 60);
  b->m_nOffset = 40;
  a->m_pNext = b;
  b->m_pPrev = a;
  auto it = p.MakeContig(a, true);
  ASSERT_NE(it, p.m_contigs.end());
  const CTraces traces = a->m_traces;
  const std::string bases(a->m_read.GetResidueView());
  const std::vector<uint8_t> qualities = a->m_read.GetQualities();
  const std::vector<int32_t> peaks = a->m_read.GetPeakArray();
  const int N = traces.GetPointCount();
  ASSERT_GT(N, 1000);
  ASSERT_FALSE(a->m_bReversed);
  p.ReverseContig(*it);
  EXPECT_TRUE(a->m_bReversed);
  ASSERT_EQ(a->m_traces.GetPointCount(), N);
  const std::string acgt = "ACGT";
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const CTraceChannel& was = traces.m_channels[k];
    const CTraceChannel& now = a->m_traces.m_channels[k];
    ASSERT_NE(acgt.find(was.m_base), std::string::npos);
    EXPECT_EQ(now.m_base, "TGCA"[acgt.find(was.m_base)]);
    EXPECT_EQ(now.m_samples, std::vector<int32_t>(was.m_samples.rbegin(), was.m_samples.rend()));
  }
  const size_t n = bases.size();
  ASSERT_EQ(a->m_read.GetLength(), int64_t(n));
  for (size_t i = 0; i < n; ++i) {
    const char want = ComplementLetter(bases[n - 1 - i]);
    ASSERT_EQ(a->m_read.GetResidue(int64_t(i)), want) << i;
    ASSERT_EQ(a->m_read.GetQualities()[i], qualities[n - 1 - i]) << i;
    ASSERT_EQ(a->m_read.GetPeak(int64_t(i)), N - 1 - peaks[n - 1 - i]) << i;
  }
}

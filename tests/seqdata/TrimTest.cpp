#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "OriginReader.h"
#include "seqdata/AbiFile.h"
#include "seqdata/Residues.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/VectorSeqs.h"
#include "support/TestData.h"

namespace {
CTraceSequence LoadRead(const std::string& relative) {
  CAbiRead abi;
  EXPECT_EQ(abi.LoadImage(ReadAllBytes(TestDataPath(relative)), relative), CAbiRead::kLoaded);
  CTraceSequence read;
  abi.ReadBaseCalls(&read, nullptr, abi.GetSampleCut(), abi.GetClearRange());
  return read;
}

CVectorSeq Entry(int32_t id, const std::string& bases, int32_t location, bool adapter = false) {
  CVectorSeq e;
  e.m_nId = id;
  e.m_bases = bases.c_str();
  e.m_nLocation = location;
  e.m_bAdapter = adapter;
  return e;
}

CNucSequence Scored(const std::string& bases, uint8_t q) {
  CNucSequence s(bases.c_str());
  for (auto& v : s.GetQualityBuffer()) v = q;
  s.RecomputeHasQuality();
  return s;
}

uint64_t WindowSum(const std::vector<uint8_t>& q, size_t from, size_t w) {
  uint64_t sum = 0;
  for (size_t i = from; i < from + w; ++i) sum += q[i];
  return sum;
}
}  // namespace

TEST(QualityTrim, RealReadsWithTheDefaultWindow) {
  const int W = 10, T = 15;
  for (const char* file : {"abif/3730.ab1", "abif/3100.ab1"}) {
    CTraceSequence read = LoadRead(file);
    const auto& q = read.GetQualities();
    ASSERT_GT(read.GetLength(), 700) << file;
    int64_t left = read.FindQualityTrim5(W, T);
    int64_t right = read.FindQualityTrim3(left, W, T);
    ASSERT_GE(left, 0) << file;
    ASSERT_GT(right, left + 400) << file;
    // Every window wholly before the left trim falls short of the mean;
    // the first kept and the last kept base reach it.
    for (int64_t k = 0; k + W <= left; ++k) EXPECT_LT(WindowSum(q, k, W), uint64_t(W * T)) << file << " " << k;
    // The scan from the window stops at a good base, or at one without a
    // quality value (an ambiguity call of quality 0).
    auto stopsThere = [&](int64_t i) { return q[i] >= T || (q[i] < 2 && UpperCase(read.GetResidue(i)) != 'N'); };
    EXPECT_TRUE(stopsThere(left)) << file;
    EXPECT_TRUE(stopsThere(right - 1)) << file;
    for (int64_t k = right; k + W <= read.GetLength(); ++k) EXPECT_LT(WindowSum(q, k, W), uint64_t(W * T)) << file;
  }
}

TEST(QualityTrim, EdgeCases) {
  // 310.ab1 carries no quality values at all.
  CTraceSequence noValues = LoadRead("abif/310.ab1");
  EXPECT_EQ(noValues.FindQualityTrim5(10, 15), -1);
  // ... but its calls end in a run of N, which counts as poor even without values.
  EXPECT_EQ(noValues.FindQualityTrim3(0, 10, 15), 860);
  EXPECT_EQ(noValues.GetResidueView().substr(860, 7), "NNNNNNN");
  CNucSequence good = Scored("ACGTACGTACGTACGTACGT", 30);
  EXPECT_EQ(good.FindQualityTrim5(10, 15), 0);
  EXPECT_EQ(good.FindQualityTrim3(0, 10, 15), good.GetLength());
  CNucSequence none("ACGTACGTACGTACGTACGT");
  EXPECT_EQ(none.FindQualityTrim5(10, 15), -1);
  EXPECT_EQ(none.FindQualityTrim3(0, 10, 15), -1);
  EXPECT_EQ(CNucSequence("").FindQualityTrim5(10, 15), -1);
  // Shorter than the window: scanned base by base.
  CNucSequence shortRead("ACGTAC");
  shortRead.GetQualityBuffer() = {5, 6, 20, 30, 30, 8};
  EXPECT_EQ(shortRead.FindQualityTrim5(10, 15), 2);
  EXPECT_EQ(shortRead.FindQualityTrim3(0, 10, 15), 5);

  CNucSequence s = Scored(std::string(200, 'A'), 20);
  EXPECT_EQ(s.SetTrims({120, 30}), 200);
  EXPECT_EQ(s.GetLeftTrim(), 30);
  EXPECT_EQ(s.GetRightTrim(), 120);
  s.m_nVector5Id = 3;
  s.SetTrims({300, 150});  // exchanged first, then the one past the end dropped
  EXPECT_EQ(s.GetLeftTrim(), 150);
  EXPECT_EQ(s.GetRightTrim(), -1);
  EXPECT_EQ(s.m_nVector5Id, -1);
}

TEST(VectorTrim, RealVectorPlantedAtBothEnds) {
  std::string vector = ReadOriginBases("genbank/pBAD30.gb");
  CTraceSequence real = LoadRead("abif/3730.ab1");
  // The insert: the read's good middle with its own qualities.
  CNucSequence read;
  read.AssignSelection(real, 100, 900);
  CNucSequence head = Scored(vector.substr(vector.size() - 60), 35);
  CNucSequence tail = Scored(vector.substr(0, 50), 20);
  read.ReplaceFrom(0, 0, head, 0, head.GetLength());
  read.ReplaceFrom(read.GetLength(), 0, tail, 0, tail.GetLength());

  CVectorSeqs list;
  list.Add(Entry(7, vector, CVectorSeq::kEnd5Or3));
  CVectorTrim t5 = read.FindVectorTrim5(list);
  EXPECT_EQ(t5.m_nPos, 60);
  EXPECT_EQ(t5.m_nId, 7);
  CVectorTrim t3 = read.FindVectorTrim3(t5.m_nPos, list);
  EXPECT_EQ(t3.m_nPos, 860);
  EXPECT_EQ(t3.m_nId, 7);
  read.TrimVectors(true, list);
  EXPECT_EQ(read.GetLeftTrim(), 60);
  EXPECT_EQ(read.GetRightTrim(), 860);
  EXPECT_EQ(read.m_nVector5Id, 7);
  EXPECT_EQ(read.m_nVector3Id, 7);

  // Reversed read: the same entry is found through its reverse complement,
  // made on a copy; the list itself stays as it was.
  std::string rc(read.GetResidueView().rbegin(), read.GetResidueView().rend());
  for (char& c : rc) c = Complement(c);
  CNucSequence reversed = Scored(rc, 30);
  std::string before(list.GetAt(0).m_bases.GetResidueView());
  EXPECT_EQ(reversed.FindVectorTrim5(list).m_nPos, 50);
  EXPECT_EQ(reversed.FindVectorTrim3(50, list).m_nPos, 850);
  EXPECT_EQ(std::string(list.GetAt(0).m_bases.GetResidueView()), before);

  // Several reads trimmed at once against one list.
  std::vector<CNucSequence> copies(8, read);
  std::vector<std::thread> threads;
  for (auto& c : copies) threads.emplace_back([&c, &list] { c.TrimVectors(true, list); });
  for (auto& th : threads) th.join();
  for (const auto& c : copies) EXPECT_EQ(c.GetLeftTrim(), 60);
}

TEST(VectorTrim, RulesOfTheEnds) {
  std::string vector = ReadOriginBases("genbank/pBAD30.gb").substr(3000, 40);
  std::string filler = ReadOriginBases("genbank/NC_005816.gb").substr(1000, 600);
  // The vector after 230 bases of a long read: too far in for a 5' trim.
  CNucSequence deep = Scored(filler.substr(0, 230) + vector + filler.substr(230), 30);
  CVectorSeqs vectors;
  vectors.Add(Entry(1, vector, CVectorSeq::kEnd5));
  EXPECT_EQ(deep.FindVectorTrim5(vectors).m_nPos, -2);
  // In a short read an adapter entry may match there.
  deep.m_bShortRead = true;
  CVectorSeqs adapters;
  adapters.Add(Entry(2, vector, CVectorSeq::kEnd5, true));
  EXPECT_EQ(deep.FindVectorTrim5(adapters).m_nPos, 270);
  EXPECT_EQ(deep.FindVectorTrim5(vectors).m_nPos, -1);  // no entry applies
  deep.m_bShortRead = false;

  // Anchored: only at the very start.
  CNucSequence early = Scored(filler.substr(0, 20) + vector + filler.substr(20), 30);
  CVectorSeqs anchored;
  anchored.Add(Entry(3, vector, CVectorSeq::kEnd5Anchored));
  EXPECT_EQ(early.FindVectorTrim5(anchored).m_nPos, -2);
  CNucSequence atStart = Scored(vector + filler, 30);
  EXPECT_EQ(atStart.FindVectorTrim5(anchored).m_nPos, 40);

  // Equal scores: the earlier entry wins. Disabled entries are skipped.
  CVectorSeqs two;
  two.Add(Entry(10, vector, CVectorSeq::kEnd5));
  two.Add(Entry(11, vector, CVectorSeq::kEnd5));
  EXPECT_EQ(atStart.FindVectorTrim5(two).m_nId, 10);
  CVectorSeqs off;
  off.Add(Entry(12, vector, CVectorSeq::kEnd5));
  CVectorSeq disabled = off.GetAt(0);
  disabled.m_bEnabled = false;
  CVectorSeqs offList;
  offList.Add(disabled);
  EXPECT_EQ(atStart.FindVectorTrim5(offList).m_nPos, -1);
  EXPECT_EQ(atStart.FindVectorTrim5(CVectorSeqs()).m_nPos, -1);

  // Without force a read with both trims keeps them.
  atStart.SetTrims(5, 100);
  atStart.TrimVectors(false, two);
  EXPECT_EQ(atStart.GetLeftTrim(), 5);
  EXPECT_EQ(atStart.GetRightTrim(), 100);
}

TEST(VectorTrim, OnlyTheThreeFivePrimeLocationsTrimTheStart) {
  std::string vector = ReadOriginBases("genbank/pBAD30.gb").substr(3000, 40);
  std::string filler = ReadOriginBases("genbank/NC_005816.gb").substr(1000, 600);
  CNucSequence atStart = Scored(vector + filler, 30);
  // A location read from a damaged project file is none of the four.
  struct Case { int32_t location; int64_t pos; } cases[] = {
      {CVectorSeq::kEnd5, 40}, {CVectorSeq::kEnd5Anchored, 40}, {CVectorSeq::kEnd5Or3, 40},
      {CVectorSeq::kEnd3, -1}, {-1, -1}, {4, -1}, {5, -1}, {INT32_MIN, -1},
  };
  for (const Case& c : cases) {
    CVectorSeqs list;
    list.Add(Entry(7, vector, c.location));
    CVectorTrim t = atStart.FindVectorTrim5(list);
    EXPECT_EQ(t.m_nPos, c.pos) << c.location;
    EXPECT_EQ(t.m_nId, c.pos < 0 ? -1 : 7) << c.location;
  }
}

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OriginReader.h"
#include "platform/core/TestSeams.h"
#include "reference/VectorSearchEveryRow.h"
#include "seqdata/AbiFile.h"
#include "seqdata/Alignment.h"
#include "seqdata/Residues.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/VectorSeqs.h"
#include "support/SequenceProbe.h"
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
  s.SetQualities(std::vector<uint8_t>(size_t(s.GetLength()), q));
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
  shortRead.SetQualities({5, 6, 20, 30, 30, 8});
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

// The vector searches stop early once no later read position can hold a
// better match. They must give exactly what the walk over every position
// gives: on real reads with the real backbone planted (whole, mutated,
// reversed, too deep), and on random ends with random qualities, for every
// kind of entry and several vector scores.
namespace {
// The full walks are slow under the sanitizers; there fewer reads take part.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kReadsPerScore = 8;
constexpr size_t kRandomPairs = 400;
const std::vector<const char*> kRealReads = {"abif/3730.ab1"};
#else
constexpr int kReadsPerScore = 40;
constexpr size_t kRandomPairs = 3000;
const std::vector<const char*> kRealReads = {"abif/3730.ab1", "abif/3100.ab1", "abif/310.ab1"};
#endif

std::string RevComp(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = Complement(c);
  return r;
}

// Substitutions, one-base insertions and deletions at the given rate.
std::string Mutate(std::string s, int percent, std::mt19937& rng) {
  std::string out;
  for (char c : s) {
    const unsigned r = rng() % 100;
    if (r >= unsigned(percent)) {
      out += c;
    } else if (r % 3 == 0) {
      out += "ACGT"[rng() % 4];
    } else if (r % 3 == 1) {
      out += c;
      out += "ACGT"[rng() % 4];
    }  // else the base is lost
  }
  return out;
}

// The letters with qualities: kept from the real read where it gives them,
// drawn for planted pieces (including the 0 and 1 that count as unscored).
CNucSequence WithQualities(const std::string& bases, const std::vector<uint8_t>& given, std::mt19937& rng) {
  CNucSequence s(bases.c_str());
  std::vector<uint8_t> q(size_t(s.GetLength()));
  for (size_t i = 0; i < q.size(); ++i) q[i] = i < given.size() ? given[i] : uint8_t(rng() % 62);
  s.SetQualities(std::move(q));
  s.RecomputeHasQuality();
  return s;
}

struct Answers {
  CVectorTrim t5, t3;
  std::vector<CVectorMatch> m5, m3;
};

// The most rows the processor walks side by side: 16 with AVX-512, 8 with
// AVX2, else 1 (asking for more runs the one-row walk).
int ProcessorLanes() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return 16;
  if (__builtin_cpu_supports("avx2")) return 8;
#endif
  return 1;
}

// lanes: the rows the bounded walk takes side by side (1, or 8 and 16 where
// the processor has them); 0: the walk over every row, without the bound.
Answers Search(const CNucSequence& read, const CVectorSeqs& list, int lanes) {
  g_TestSeams.vectorSearchLanes = lanes;
  const bool everyRow = lanes == 0;
  Answers a;
  a.t5 = everyRow ? VectorTrim5EveryRow(read, list) : read.FindVectorTrim5(list);
  const int64_t from = std::max<int64_t>(a.t5.m_nPos, 0);
  a.t3 = everyRow ? VectorTrim3EveryRow(read, from, list) : read.FindVectorTrim3(from, list);
  for (int64_t i = 0; i < list.GetCount(); ++i) {
    std::string_view v = list.GetAt(i).m_bases.GetResidueView();
    // The whole backbone is searched through the trims above; the searches
    // on their own, with and without the 5' limit, take the shorter entries.
    if (v.size() > 1000) continue;
    auto five = everyRow ? MatchVectorAt5PrimeEveryRow : MatchVectorAt5Prime;
    auto three = everyRow ? MatchVectorAt3PrimeEveryRow : MatchVectorAt3Prime;
    a.m5.push_back(five(read, v, INT64_MAX));
    a.m5.push_back(five(read, v, 199));
    a.m3.push_back(three(read, 0, v));
    a.m3.push_back(three(read, read.GetLength() / 3, v));
  }
  g_TestSeams.vectorSearchLanes = 0;
  return a;
}

void ExpectSameAnswers(const Answers& full, const Answers& bounded, const std::string& what) {
  EXPECT_EQ(bounded.t5.m_nPos, full.t5.m_nPos) << what;
  EXPECT_EQ(bounded.t5.m_nId, full.t5.m_nId) << what;
  EXPECT_EQ(bounded.t3.m_nPos, full.t3.m_nPos) << what;
  EXPECT_EQ(bounded.t3.m_nId, full.t3.m_nId) << what;
  for (size_t k = 0; k < full.m5.size(); ++k) {
    EXPECT_EQ(bounded.m5[k].m_nPos, full.m5[k].m_nPos) << what << " 5' search " << k;
    EXPECT_EQ(bounded.m5[k].m_nScore, full.m5[k].m_nScore) << what << " 5' search " << k;
  }
  for (size_t k = 0; k < full.m3.size(); ++k) {
    EXPECT_EQ(bounded.m3[k].m_nPos, full.m3[k].m_nPos) << what << " 3' search " << k;
    EXPECT_EQ(bounded.m3[k].m_nScore, full.m3[k].m_nScore) << what << " 3' search " << k;
  }
}

// The bounded walk, one row and several side by side, against the full walk.
void ExpectSameAnswers(const CNucSequence& read, const CVectorSeqs& list, const std::string& what) {
  const Answers full = Search(read, list, 0);
  for (int lanes : {1, 8, 16})
    if (lanes <= ProcessorLanes())
      ExpectSameAnswers(full, Search(read, list, lanes), what + " lanes " + std::to_string(lanes));
}

class ScoreGuard {
 public:
  ScoreGuard() : m_saved(g_nVectorScore) {}
  ~ScoreGuard() {
    g_nVectorScore = m_saved;
    g_TestSeams.vectorSearchLanes = 0;
  }

 private:
  int m_saved;
};
}  // namespace

TEST(VectorSearchBounds, RealReadsWithTheBackbonePlantedGiveTheFullSearchesAnswers) {
  ScoreGuard guard;
  const std::string backbone = ReadOriginBases("genbank/pBAD30.gb");
  CVectorSeqs list;
  list.Add(Entry(1, backbone, CVectorSeq::kEnd5Or3));
  list.Add(Entry(2, "TGTAAAACGACGGCCAGTGAATTGTAATACGACTCACTATAGGGCGAATTGG", CVectorSeq::kEnd5Or3));
  list.Add(Entry(3, backbone.substr(2000, 45), CVectorSeq::kEnd5Anchored));
  list.Add(Entry(4, backbone.substr(1200, 80), CVectorSeq::kEnd3));
  std::mt19937 rng(11);
  struct Plant {
    const char* what;
    std::string head, tail;
  };
  const std::vector<Plant> plants = {
      {"nothing", "", ""},
      {"backbone end and start", backbone.substr(backbone.size() - 60), backbone.substr(0, 50)},
      {"mutated ends", Mutate(backbone.substr(backbone.size() - 120), 6, rng), Mutate(backbone.substr(0, 90), 8, rng)},
      {"reversed pieces", RevComp(backbone.substr(500, 70)), RevComp(backbone.substr(3000, 40))},
      {"anchored entry at the start", backbone.substr(2000, 45), ""},
      {"3' entry", "", backbone.substr(1200, 80)},
      {"weak pieces", Mutate(backbone.substr(backbone.size() - 80), 18, rng), Mutate(backbone.substr(0, 60), 16, rng)},
      {"short pieces", backbone.substr(backbone.size() - 12), backbone.substr(0, 11)},
  };
  for (const char* file : kRealReads) {
    const CTraceSequence real = LoadRead(file);
    const std::string bases(real.GetResidueView().substr(40, 700));
    const std::vector<uint8_t> q = AsVector<uint8_t>(real.GetQualities(), 40, 740);
    for (const Plant& p : plants) {
      std::vector<uint8_t> given(p.head.size(), 0);
      for (auto& v : given) v = uint8_t(5 + rng() % 40);
      given.insert(given.end(), q.begin(), q.end());
      CNucSequence read = WithQualities(p.head + bases + p.tail, given, rng);
      ExpectSameAnswers(read, list, std::string(file) + ": " + p.what);
    }
    // The backbone further in than a 5' trim may reach, and in the middle.
    for (size_t at : {size_t(150), size_t(190), size_t(205), size_t(350)}) {
      std::string s = bases.substr(0, at) + backbone.substr(backbone.size() - 70) + bases.substr(at);
      CNucSequence read = WithQualities(s, {}, rng);
      ExpectSameAnswers(read, list, std::string(file) + ": backbone at " + std::to_string(at));
    }
  }
}

TEST(VectorSearchBounds, RandomEndsGiveTheFullSearchesAnswers) {
  ScoreGuard guard;
  const std::string backbone = ReadOriginBases("genbank/pBAD30.gb");
  std::mt19937 rng(29);
  // Entries short enough that the full searches stay quick; every location,
  // vectors and adapters.
  CVectorSeqs list;
  list.Add(Entry(1, backbone.substr(100, 900), CVectorSeq::kEnd5Or3));
  list.Add(Entry(2, backbone.substr(2500, 52), CVectorSeq::kEnd5));
  list.Add(Entry(3, backbone.substr(3300, 30), CVectorSeq::kEnd5Anchored));
  list.Add(Entry(4, backbone.substr(4000, 60), CVectorSeq::kEnd3));
  list.Add(Entry(5, backbone.substr(1500, 25), CVectorSeq::kEnd5Or3, true));
  list.Add(Entry(6, "ACGTNNACGTRYACGT", CVectorSeq::kEnd5));
  for (int score : {85, 100, 70, 40, 0}) {
    g_nVectorScore = score;
    for (int k = 0; k < kReadsPerScore; ++k) {
      const size_t length = 20 + rng() % 700;
      std::string s;
      for (size_t i = 0; i < length; ++i) s += "ACGTACGTACGTN"[rng() % 13];
      // A piece of an entry, mutated, somewhere; sometimes at either end.
      const CVectorSeq& e = list.GetAt(static_cast<int64_t>(rng() % 6));
      std::string piece(e.m_bases.GetResidueView());
      piece = piece.substr(rng() % piece.size());
      piece = piece.substr(0, 1 + rng() % piece.size());
      if (rng() % 2) piece = RevComp(piece);
      piece = Mutate(piece, static_cast<int>(rng() % 25), rng);
      const unsigned where = rng() % 4;
      const size_t at = where == 0 ? 0 : where == 1 ? s.size() : rng() % (s.size() + 1);
      s.insert(at, piece);
      CNucSequence read = WithQualities(s, {}, rng);
      // Some reads are short reads (adapters only), some without qualities.
      read.m_bShortRead = rng() % 4 == 0;
      if (rng() % 5 == 0) {
        read.SetQualities(std::vector<uint8_t>(size_t(read.GetLength()), 0));
        read.RecomputeHasQuality();
      }
      ExpectSameAnswers(read, list, "score " + std::to_string(score) + " read " + std::to_string(k) + " " + s);
    }
  }
}

// The whole backbone against random reads of every small length (the walk
// takes rows in pairs, so odd and even counts and the rows around a look at
// the bound matter) and a few longer ones holding its ends.
TEST(VectorSearchBounds, RandomReadsAgainstTheWholeBackboneGiveTheFullSearchesAnswers) {
  ScoreGuard guard;
  const std::string backbone = ReadOriginBases("genbank/pBAD30.gb");
  CVectorSeqs list;
  list.Add(Entry(1, backbone, CVectorSeq::kEnd5Or3));
  std::mt19937 rng(41);
  std::vector<size_t> lengths;
  for (size_t n = 1; n <= 19; ++n) lengths.push_back(n);
  for (size_t n : {300, 651, 900}) lengths.push_back(n);
  for (size_t length : lengths) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += "ACGTACGTACGTN"[rng() % 13];
    if (length >= 300) {
      s = Mutate(backbone.substr(backbone.size() - 70), 5, rng) + s;
      if (length != 651) s += Mutate(RevComp(backbone.substr(1000, 45)), 5, rng);
    }
    ExpectSameAnswers(WithQualities(s, {}, rng), list, "length " + std::to_string(length) + " " + s);
  }
}

// The rows walked side by side against the full walk on random reads and
// entries of the lengths around the lane counts, with every kind of letter
// the searches meet (ambiguity codes, N, lower case, U, the blank of aligned
// reads, other bytes), qualities from 0 to 255 or all alike (many equal
// scores), and low vector scores that keep every row in play. Both searches
// with their limits, each entry both ways round.
TEST(VectorSearchBounds, RowsSideBySideGiveTheFullWalksAnswersOnRandomReadsAndEntries) {
  if (ProcessorLanes() < 8)
    GTEST_SKIP() << "this processor has neither AVX2 nor AVX-512: every lane count would run the one-row walk";
  // The program starts with the widest walk the processor has, whichever
  // compiler built it.
  EXPECT_EQ(WidestVectorSearchLanes(), ProcessorLanes());
  ScoreGuard guard;
  std::mt19937 rng(57);
  const std::string letters = "ACGTACGTACGTACGTNNRYSWKMBDHVacgtnuU *-";
  const std::vector<size_t> edges = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 129};
  auto text = [&](size_t length) {
    std::string s;
    const bool plain = rng() % 2;
    for (size_t i = 0; i < length; ++i) s += plain ? "ACGTN"[rng() % 5] : letters[rng() % letters.size()];
    return s;
  };
  int differing = 0;
  for (size_t round = 0; round < kRandomPairs; ++round) {
    const size_t pair = round % (edges.size() * edges.size());
    const bool edge = round < 2 * edges.size() * edges.size();
    const size_t len = edge ? edges[pair / edges.size()] : rng() % 150;
    const size_t n = edge ? edges[pair % edges.size()] : 1 + rng() % 150;
    std::string bases = text(len), vector = text(n);
    // A piece of the entry in the read, so that some matches are strong.
    if (len > 4 && n > 4 && rng() % 2) {
      const size_t from = rng() % n, count = std::min<size_t>(1 + rng() % n, len);
      const std::string piece = Mutate(vector.substr(from, count), static_cast<int>(rng() % 20), rng);
      bases.replace(rng() % 2 ? 0 : len - std::min(len, piece.size()), std::min(len, piece.size()),
                    piece.substr(0, len));
    }
    CNucSequence read(bases.c_str());
    std::vector<uint8_t> q(size_t(read.GetLength()));
    const unsigned kind = rng() % 3, same = rng() % 70;
    for (auto& v : q) v = uint8_t(kind == 0 ? same : kind == 1 ? rng() % 256 : rng() % 62);
    read.SetQualities(std::move(q));
    read.RecomputeHasQuality();
    g_nVectorScore = std::vector<int>{0, 0, 30, 60, 85, 100}[rng() % 6];
    const int64_t length = read.GetLength();
    const int64_t lastUseful = rng() % 3 ? INT64_MAX : int64_t(rng() % (length + 3));
    const int64_t from = rng() % 3 ? 0 : int64_t(rng() % (length + 2));
    for (const std::string& v : {vector, RevComp(vector)}) {
      const CVectorMatch full5 = MatchVectorAt5PrimeEveryRow(read, v, lastUseful),
                         full3 = MatchVectorAt3PrimeEveryRow(read, from, v);
      for (int lanes : {8, 16}) {
        if (lanes > ProcessorLanes()) continue;  // AVX2 only: 16 lanes would run the 8-lane walk again
        g_TestSeams.vectorSearchLanes = lanes;
        const CVectorMatch m5 = MatchVectorAt5Prime(read, v, lastUseful), m3 = MatchVectorAt3Prime(read, from, v);
        const std::string what = "lanes " + std::to_string(lanes) + " read \"" + bases + "\" entry \"" + v +
                                 "\" score " + std::to_string(g_nVectorScore) + " limit " + std::to_string(lastUseful) +
                                 " from " + std::to_string(from);
        EXPECT_EQ(m5.m_nPos, full5.m_nPos) << what;
        EXPECT_EQ(m5.m_nScore, full5.m_nScore) << what;
        EXPECT_EQ(m3.m_nPos, full3.m_nPos) << what;
        EXPECT_EQ(m3.m_nScore, full3.m_nScore) << what;
        differing += m5.m_nPos != full5.m_nPos || m5.m_nScore != full5.m_nScore || m3.m_nPos != full3.m_nPos ||
                     m3.m_nScore != full3.m_nScore;
        if (differing > 20) return;  // enough to see the fault
      }
    }
  }
}

// The vector searches stop early once no later read position can hold a
// better match. They must give exactly what the walk over every position
// gives: on real reads with the real backbone planted (whole, mutated,
// reversed, too deep), and on random ends with random qualities, for every
// kind of entry and several vector scores.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "OriginReader.h"
#include "seqdata/AbiFile.h"
#include "seqdata/Alignment.h"
#include "seqdata/Residues.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/VectorSeqs.h"
#include "support/TestData.h"

namespace {
// Loads an ABIF test read and takes its base calls inside the file's own sample cut and clear
// range. A failed load is flagged by EXPECT_EQ, not ASSERT, so the test still goes on with
// whatever the read then holds.
CTraceSequence LoadRead(const std::string& relative) {
  CAbiRead abi;
  EXPECT_EQ(abi.LoadImage(ReadAllBytes(TestDataPath(relative)), relative), CAbiRead::kLoaded);
  CTraceSequence read;
  abi.ReadBaseCalls(&read, nullptr, abi.GetSampleCut(), abi.GetClearRange());
  return read;
}

// Reverses the letters first, then passes each one through Complement, so the last base of s
// becomes the first of the result.
std::string RevComp(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = Complement(c);
  return r;
}

CVectorSeq Entry(int32_t id, const std::string& bases, int32_t location, bool adapter = false) {
  CVectorSeq e;
  e.m_nId = id;
  e.m_bases = bases.c_str();
  e.m_nLocation = location;
  e.m_bAdapter = adapter;
  return e;
}

// Substitutions, one-base insertions and deletions at the given rate.
std::string Mutate(std::string s, int percent, std::mt19937& rng) {
  std::string out;
  for (char c : s) {
    // r falls in 0..99, and only r below percent changes the base, with r % 3 choosing how. At
    // percent 6, r = 0 or 3 substitutes, 1 or 4 inserts and 2 or 5 drops the base.
    const unsigned r = rng() % 100;
    if (r >= unsigned(percent)) {
      out += c;
    } else if (r % 3 == 0) {
      // The drawn base may equal c, so a substitution does not always change the letter.
      out += "ACGT"[rng() % 4];
    } else if (r % 3 == 1) {
      // An insertion keeps the original base and adds a random one after it.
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
  auto& q = s.GetQualityBuffer();
  // given lines up with index 0, so callers that prepend bases must put qualities for them in
  // front. Past its end, each value is drawn from 0..61.
  for (size_t i = 0; i < q.size(); ++i) q[i] = i < given.size() ? given[i] : uint8_t(rng() % 62);
  // The buffer was written directly, so the has-quality state is worked out again from the new
  // values.
  s.RecomputeHasQuality();
  return s;
}

// Two direct match results per entry on each end, in entry order, so index k means the same call
// in both runs.
struct Answers {
  CVectorTrim t5, t3;
  std::vector<CVectorMatch> m5, m3;
};

Answers Search(const CNucSequence& read, const CVectorSeqs& list, bool bounds) {
  g_bVectorSearchBounds = bounds;
  Answers a;
  a.t5 = read.FindVectorTrim5(list);
  // The 5' position is clamped at 0 before it becomes the 3' search start, because a negative 5'
  // trim position would otherwise be passed on.
  a.t3 = read.FindVectorTrim3(std::max<int64_t>(a.t5.m_nPos, 0), list);
  for (int64_t i = 0; i < list.GetCount(); ++i) {
    std::string_view v = list.GetAt(i).m_bases.GetResidueView();
    a.m5.push_back(MatchVectorAt5Prime(read, v));
    a.m5.push_back(MatchVectorAt5Prime(read, v, 199));
    a.m3.push_back(MatchVectorAt3Prime(read, 0, v));
    // The second 3' search starts a third of the way in; for example, a 700-base read starts at
    // 233.
    a.m3.push_back(MatchVectorAt3Prime(read, read.GetLength() / 3, v));
  }
  // Put back to true so code after the search sees the bounded default; ScoreGuard resets it again
  // if the test ends early.
  g_bVectorSearchBounds = true;
  return a;
}

void ExpectSameAnswers(const CNucSequence& read, const CVectorSeqs& list, const std::string& what) {
  // Only the bound switch differs between the two runs; the read, the list and g_nVectorScore are
  // shared.
  const Answers full = Search(read, list, false), bounded = Search(read, list, true);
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

// Keeps the vector score seen at construction and restores it on destruction, along with the bound
// switch. Because it runs in the destructor, this also happens when a failed ASSERT leaves the
// test early.
class ScoreGuard {
 public:
  ScoreGuard() : m_saved(g_nVectorScore) {}
  ~ScoreGuard() {
    g_nVectorScore = m_saved;
    g_bVectorSearchBounds = true;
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
  // head goes before the real bases and tail after them.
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
  for (const char* file : {"abif/3730.ab1", "abif/3100.ab1", "abif/310.ab1"}) {
    const CTraceSequence real = LoadRead(file);
    // A 700-base window from index 40, with the qualities of the same positions 40..739.
    const std::string bases(real.GetResidueView().substr(40, 700));
    std::vector<uint8_t> q(real.GetQualities().begin() + 40, real.GetQualities().begin() + 740);
    for (const Plant& p : plants) {
      // Planted head bases get qualities 5..44. The tail is beyond given, so its values are drawn
      // from 0..61, which can include 0 and 1.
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
  // An entry holding N and other ambiguity letters.
  list.Add(Entry(6, "ACGTNNACGTRYACGT", CVectorSeq::kEnd5));
  for (int score : {85, 100, 70, 40, 0}) {
    g_nVectorScore = score;
    for (int k = 0; k < 40; ++k) {
      // Reads of 20..719 bases before the piece is inserted.
      const size_t length = 20 + rng() % 700;
      std::string s;
      // 13 letters: N is drawn 1 time in 13, and each of A, C, G and T 3 times in 13.
      for (size_t i = 0; i < length; ++i) s += "ACGTACGTACGTN"[rng() % 13];
      // A piece of an entry, mutated, somewhere; sometimes at either end.
      const CVectorSeq& e = list.GetAt(static_cast<int64_t>(rng() % 6));
      std::string piece(e.m_bases.GetResidueView());
      // A random suffix and then a random prefix of it, 1 base long or more. For example, from 25
      // bases starting at 20, 5 remain and 1..5 are kept. Deletions in Mutate can still empty it.
      piece = piece.substr(rng() % piece.size());
      piece = piece.substr(0, 1 + rng() % piece.size());
      if (rng() % 2) piece = RevComp(piece);
      piece = Mutate(piece, static_cast<int>(rng() % 25), rng);
      const unsigned where = rng() % 4;
      // where 0 puts the piece at the start and 1 at the end; 2 or 3 pick any position from 0 to
      // s.size(), so half the reads have it at an end.
      const size_t at = where == 0 ? 0 : where == 1 ? s.size() : rng() % (s.size() + 1);
      s.insert(at, piece);
      CNucSequence read = WithQualities(s, {}, rng);
      // Some reads are short reads (adapters only), some without qualities.
      read.m_bShortRead = rng() % 4 == 0;
      // In one read of five, every quality is zeroed and the flag recomputed.
      if (rng() % 5 == 0) {
        for (auto& v : read.GetQualityBuffer()) v = 0;
        read.RecomputeHasQuality();
      }
      // The message carries the whole read, so a mismatch can be rebuilt from the output.
      ExpectSameAnswers(read, list, "score " + std::to_string(score) + " read " + std::to_string(k) + " " + s);
    }
  }
}

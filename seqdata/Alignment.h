// The small dynamic-programming kernels shared by Find, trimming and the
// assembler: the nucleotide score matrix, the approximate pattern search,
// the quality-weighted vector search at the ends of a read and the banded
// extension from a seed. All scores are integers, and equal scores are
// always resolved the same way, so the same input gives the same answer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class CSequence;
class CNucSequenceBase;

// Nucleotide codes: A B C D G H K M N R S T V W Y are 0..14 (either case,
// U as T), blank (the gap of aligned reads) 15, any other byte 16.
constexpr int kNucCodeGap = 15;
constexpr int kNucCodeOther = 16;
extern const std::array<uint8_t, 256> g_NucCodeIndex;

using CNucScoreMatrix = std::array<std::array<int32_t, 17>, 17>;
// Built with match 2, mismatch -6 and gap -4.
extern CNucScoreMatrix g_NucScoreMatrix;
void BuildNucScoreMatrix(CNucScoreMatrix& matrix, int match, int mismatch, int gap);

// Amino-acid scores by residue index (A..Z 0..25, "*" 26); row = sequence
// residue, column = pattern residue.
extern const std::array<std::array<int32_t, 27>, 27> g_AminoScoreTable;

// Minimum vector or adapter similarity, in percent ("Vector Score").
extern int g_nVectorScore;

// Approximate search of pattern in sequence[from, to): a start position or -1.
// limit >= the sequence length searches forwards (the match nearest from),
// otherwise backwards from to.
int64_t FindNucPatternMatch(const CSequence& seq, int64_t from, int64_t to, const char* pattern, int64_t patternLen,
                            int64_t limit, int threshold);
int64_t FindProtPatternMatch(const CSequence& seq, int64_t from, int64_t to, const char* pattern, int64_t patternLen,
                             int64_t limit, int threshold);

struct CVectorMatch {
  int64_t m_nPos = -1;
  int32_t m_nScore = -1;
};
// The read position where the best match of the whole vector ends. A caller
// that takes no match ending after lastUsefulEnd gets none for such a match
// (and the search may stop early there).
CVectorMatch MatchVectorAt5Prime(const CNucSequenceBase& read, std::string_view vector,
                                 int64_t lastUsefulEnd = INT64_MAX);
// The offset from `from` where the vector's first base aligns.
CVectorMatch MatchVectorAt3Prime(const CNucSequenceBase& read, int64_t from, std::string_view vector);
// Both searches stop once no later read position can hold a better match
// than the best found (a bound over the cells of the walk), with the same
// answer as a walk over every position. They walk several rows side by side
// where the processor takes it; the answers are the same.
// The rows this processor's vector instructions walk side by side: 16
// (AVX-512), 8 (AVX2) or 1.
int WidestVectorSearchLanes();

// Banded extension of an alignment of two reads from a seed.
class CBandedAlignment {
 public:
  static constexpr int64_t kFailed = INT64_MIN;

  CBandedAlignment() = default;
  // Extends right from the anchors, then left from where the right
  // extension's alignment starts.
  CBandedAlignment(std::string_view a, std::string_view b, int64_t anchorA, int64_t anchorB, bool makeGapCounts,
                   int gapOpen, int gapExtend, const CNucScoreMatrix& matrix);

  void ExtendRight(std::string_view a, std::string_view b, int64_t anchorA, int64_t anchorB, int gapOpen, int gapExtend,
                   const CNucScoreMatrix& matrix);
  // Extends from the start positions towards the beginnings.
  void ExtendLeft(std::string_view a, std::string_view b, int gapOpen, int gapExtend, const CNucScoreMatrix& matrix);

  bool Failed() const { return m_nScore == kFailed; }

  // Gap columns the alignment places after each base (empty unless asked for).
  std::vector<uint32_t> m_gapsA, m_gapsB;
  int64_t m_nStartA = 0, m_nStartB = 0;
  int64_t m_nEndA = 0, m_nEndB = 0;
  int64_t m_nScore = kFailed;

 private:
  // Score of the right extension counted from the start cell on, which the
  // left extension continues from.
  int64_t m_nScoreFromStart = 0;
};

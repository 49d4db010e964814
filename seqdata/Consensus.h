// Consensus calling of a contig: the per-column tally of the reads, the
// consensus sequence with its column states, and the small member list the
// calling reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "seqdata/Sequence.h"
#include "seqdata/ContigMember.h"
#include "seqdata/TraceSequence.h"

// The largest end column over the list; references only when included.
int64_t GetMembersEnd(const CContigMember* anyMember, bool includeReferences);

// A cursor over the members covering one column.
class CContigColumnPtr {
 public:
  CContigColumnPtr(const CContigMember* first, int64_t column, bool includeReferences)
      : m_pCurrent(first), m_pFirst(first), m_nColumn(column), m_bIncludeReferences(includeReferences) {}
  // Whether every covering member shows the first covering member's letter.
  bool AllAgree();
  // The next member in list order that reaches past the column (counting
  // members only); null when it starts after the column or none is left.
  const CContigMember* Next();
  // The letter when every counting member from the first covering one shows
  // that one letter or a gap, and at least one shows a gap; otherwise 0.
  char SoleLetterBesideGaps() const;
  // Every counting member shows the letter or a gap (true when none covers).
  bool AllLetterOrGap(char letter) const;

  const CContigMember* m_pCurrent;
  const CContigMember* m_pFirst;
  int64_t m_nColumn;
  bool m_bIncludeReferences;
};

// Gathers a letter split over two columns beside gaps into one column, after
// two contigs were joined (every member counts, references included).
void CleanUpGaps(CContigMember* head);

// Tally classes T, C, A, G and gap.
constexpr int kTallyClasses = 5;
extern const std::array<int, 256> g_TallyClass;
extern const std::array<int, 256> g_MaskBitCount;
extern const char g_MaskToIupac[16];

struct ConsensusTally {
  int32_t count = 0;
  char lastBase = 'N';
  bool allSame = true;
  uint8_t lastQuality = 0;
  uint32_t sums[kTallyClasses] = {};
  uint32_t maxima[kTallyClasses] = {};

  void Reset();
  void Add(char letter, uint8_t quality);
  // The called letter; replaces each sum by its class's score.
  char Call(uint8_t* quality, int minScore, bool ambiguityCodes);
  // Adds another strand's tally: sums and maxima add, so each strand's best read counts fully.
  void Merge(const ConsensusTally& reverse);
};

class CConsensusSequence : public CNucSequence {
 public:
  enum State : uint8_t { kDisputed = 0, kAgreed = 1, kEdited = 2, kDisputedGood = 3 };

  CConsensusSequence() = default;
  CConsensusSequence(CConsensusSequence&&) noexcept = default;
  CConsensusSequence& operator=(CConsensusSequence&&) noexcept = default;
  CConsensusSequence(const CConsensusSequence&) = delete;
  CConsensusSequence& operator=(const CConsensusSequence&) = delete;

  void ReplaceRange(int64_t pos, int64_t count, int64_t newCount) override;
  void Reserve(int64_t n) override;
  // Columns of a contig never move as blocks: throws CNotSupportedException.
  void MoveBlock(int64_t from, int64_t to, int64_t len) override;
  void SetResidue(int64_t pos, int64_t count, char letter) override;
  int64_t ReplaceWithPairs(int64_t pos, int64_t count, const uint8_t* pairs) override;
  int64_t ReplaceWithText(int64_t pos, int64_t count, const char* text) override;
  void SetBase(int64_t pos, int64_t count, char base, uint8_t quality) override;
  void ReplaceFrom(int64_t pos, int64_t count, const CNucSequenceBase& src, int64_t srcPos,
                   int64_t srcCount) override;
  void ReverseComplement() override;
  // The nucleotide record followed by one state byte per column.
  void Write(CFile& file) override;
  virtual void ReplaceFromWithStates(int64_t pos, int64_t count, const CConsensusSequence& src, int64_t srcPos,
                                     int64_t srcCount);
  virtual void Append(const CConsensusSequence& src);

  void SpliceFrom(int64_t pos, int64_t count, const CNucSequenceBase& src, int64_t srcPos,
                  const uint8_t* srcStates, int64_t srcCount);
  // The selection a..b with the source's column states; when b < a the bases
  // are reverse-complemented and the states reversed.
  using CNucSequence::AssignSelection;
  void AssignSelection(const CConsensusSequence& src, int64_t a, int64_t b);
  void RecallColumn(const CContigMember* first, int64_t column);
  void RecallRange(const CContigMember* first, int64_t from, int64_t to);
  void ComputeStates(const CContigMember* first);
  void ReplaceColumns(int64_t pos, int64_t count, char base);
  void ClearColumns(int64_t pos, int64_t count);

  const std::vector<uint8_t>& GetStates() const { return m_states; }
  std::vector<uint8_t>& GetStateBuffer() { return m_states; }

 private:
  std::vector<uint8_t> m_states;
};

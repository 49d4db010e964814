/*
 * Builds consensus calls for a contig from its member reads, and keeps the consensus's per-column
 * states up to date as it is edited. Each column is tallied per strand into a ConsensusTally, in
 * which every class (T, C, A, G, gap) gets a sum of weights and a maximum weight. The two strands
 * are then merged, and Call picks a letter and a quality from those scores. CContigColumnPtr walks
 * the members that cover one column. CConsensusSequence keeps m_states one entry per residue
 * through every edit, marks edited columns kEdited, and recalls only the columns that are not
 * edited.
 */
#include "seqdata/Consensus.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "platform/core/Exception.h"
#include "seqdata/Residues.h"
#include "appcore/ActivityMask.h"

namespace {
constexpr uint8_t kMaxQuality = 93;
constexpr char kClassLetters[kTallyClasses] = {'T', 'C', 'A', 'G', ' '};

// Qualities are capped at 93, the largest value the shared table allows here.
uint8_t CapQuality(uint64_t q) { return static_cast<uint8_t>(std::min<uint64_t>(q, kMaxQuality)); }

bool Eligible(const CContigMember* m, bool includeReferences) { return includeReferences || !m->m_bReference; }

// Tallies column c on each strand, from the first member in list order.
ConsensusTally TallyColumn(const CContigMember* from, int64_t c, bool includeReferences) {
  ConsensusTally forward, reverse;
  forward.Reset();
  reverse.Reset();
  // The walk stops at the first member whose offset is past c, so it relies on the list being
  // ordered by offset.
  for (const CContigMember* m = from; m && m->m_nOffset <= c; m = m->m_pNext) {
    if (!Eligible(m, includeReferences) || !m->Covers(c)) continue;
    int64_t i = c - m->m_nOffset;
    (m->m_bReversed ? reverse : forward).Add(m->m_read.GetResidue(i), m->m_read.GetQuality(i));
  }
  // The strands are tallied apart and merged afterwards, so the two strands' maxima add together
  // (see Merge).
  forward.Merge(reverse);
  return forward;
}

// The letter and quality of one column from its merged tally.
char CallColumn(ConsensusTally& t, uint8_t* quality, int minScore, bool ambiguityCodes) {
  if (t.count == 0) {
    *quality = 0;
    return 'N';
  }
  // A lone read is passed through with its own capped quality, skipping the weighting that Call
  // applies.
  if (t.count == 1) {
    *quality = CapQuality(t.lastQuality);
    return t.lastBase;
  }
  return t.Call(quality, minScore, ambiguityCodes);
}
}  // namespace

// Classes: T and U are 0, C is 1, A is 2, G is 3 and blank is 4, in either case; any other byte is
// -1.
const std::array<int, 256> g_TallyClass = [] {
  std::array<int, 256> t{};
  t.fill(-1);
  for (const char* p : {"Tt", "Cc", "Aa", "Gg"})
    for (const char* q = p; *q; ++q) t[static_cast<unsigned char>(*q)] = static_cast<int>(p[0] == 'T' ? 0 : p[0] == 'C' ? 1 : p[0] == 'A' ? 2 : 3);
  t['U'] = t['u'] = 0;
  t[' '] = 4;
  return t;
}();

const std::array<int, 256> g_MaskBitCount = [] {
  std::array<int, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = std::popcount(static_cast<unsigned>(g_ResidueMask[b]));
  return t;
}();

// Indexed by the four class bits (bit 0 T, 1 C, 2 A, 3 G): for example, A|G = 12 gives 'R', and
// all four give 'N'.
const char g_MaskToIupac[16] = {' ', 'T', 'C', 'Y', 'A', 'W', 'M', 'H', 'G', 'K', 'S', 'B', 'R', 'D', 'V', 'N'};

// ------------------------------------------------------------ ConsensusTally

void ConsensusTally::Reset() {
  count = 0;
  allSame = true;
  std::fill(std::begin(sums), std::end(sums), 0u);
  std::fill(std::begin(maxima), std::end(maxima), 0u);
}

void ConsensusTally::Add(char letter, uint8_t quality) {
  // allSame compares upper-case letters, so "a" and "A" count as the same base.
  if (count > 0) allSame = allSame && UpperCase(letter) == UpperCase(lastBase);
  lastBase = letter;
  ++count;
  lastQuality = quality;
  unsigned char u = static_cast<unsigned char>(letter);
  // A letter with more than one mask bit spreads a weight of 5 minus its bit count over each of
  // its classes: R (A or G) adds 3 to both A and G, and N adds 1 to all four. Its quality is
  // ignored.
  if (letter != ' ' && g_MaskBitCount[u] != 1) {
    uint32_t w = static_cast<uint32_t>(5 - g_MaskBitCount[u]);
    int mask = g_ResidueMask[u];
    for (int k = 0; k < 4; ++k)
      if (mask >> k & 1) {
        sums[k] += w;
        maxima[k] = std::max(maxima[k], w);
      }
    return;
  }
  // A single-bit base or a gap weighs its quality, and a quality of 0 counts as 20.
  uint32_t w = quality ? quality : 20;
  int k = g_TallyClass[u];
  sums[k] += w;
  maxima[k] = std::max(maxima[k], w);
}

void ConsensusTally::Merge(const ConsensusTally& reverse) {
  if (reverse.count == 0) return;
  if (count == 0) {
    lastBase = reverse.lastBase;
    lastQuality = reverse.lastQuality;
    allSame = reverse.allSame;
  } else {
    allSame = allSame && reverse.allSame && UpperCase(lastBase) == UpperCase(reverse.lastBase);
  }
  count += reverse.count;
  for (int k = 0; k < kTallyClasses; ++k) {
    sums[k] += reverse.sums[k];
    // The maxima add across strands, so one A of quality 30 on each strand gives a maximum of 60
    // and a score of 60, while two forward A's of 30 give 30 + 30/10 = 33.
    maxima[k] += reverse.maxima[k];
  }
}

char ConsensusTally::Call(uint8_t* quality, int minScore, bool ambiguityCodes) {
  if (count == 0) {
    *quality = 0;
    return 'N';
  }
  unsigned char last = static_cast<unsigned char>(lastBase);
  // When every read shows the same letter, a plain base gets its own class score as its quality.
  // An ambiguity code is returned as it stands with quality 0.
  if (allSame) {
    if (g_MaskBitCount[last] == 1) {
      int k = g_TallyClass[last];
      *quality = CapQuality(maxima[k] + (sums[k] - maxima[k]) / 10);
      return lastBase;
    }
    *quality = 0;
    return lastBase;
  }
  // Each class score is the maximum plus a tenth of the rest: qualities 30, 20 and 40 give 40 +
  // 50/10 = 45.
  for (int k = 0; k < kTallyClasses; ++k) sums[k] = maxima[k] + (sums[k] - maxima[k]) / 10;
  int winner = 0;
  for (int k = 1; k < kTallyClasses; ++k)
    if (sums[k] > sums[winner]) winner = k;
  // The margin is the winner's score minus all the other scores together: A 45 against G 20 gives
  // 25. A gap winner returns a blank.
  int64_t margin = sums[winner];
  for (int k = 0; k < kTallyClasses; ++k)
    if (k != winner) margin -= sums[k];
  if (margin >= minScore) {
    *quality = CapQuality(static_cast<uint64_t>(std::max<int64_t>(margin, 0)));
    return kClassLetters[winner];
  }
  *quality = 0;
  if (!ambiguityCodes) return 'N';
  int mask = 0;
  // Without a margin, the ambiguity letter covers every base class with a non-zero score; the gap
  // class takes no part in it.
  for (int k = 0; k < 4; ++k)
    if (sums[k]) mask |= 1 << k;
  return g_MaskToIupac[mask];
}

// ------------------------------------------------------------- member list

int64_t GetMembersEnd(const CContigMember* any, bool includeReferences) {
  if (!any) return 0;
  const CContigMember* m = any;
  while (m->m_pPrev) m = m->m_pPrev;
  int64_t end = 0;
  for (; m; m = m->m_pNext)
    if (Eligible(m, includeReferences)) end = std::max(end, m->GetEnd());
  return end;
}

bool CContigColumnPtr::AllAgree() {
  const CContigMember* first = nullptr;
  // m_pCurrent is advanced as the walk goes, and the first covering member is kept in m_pFirst for
  // the const checks below. A column that no member covers counts as agreeing.
  for (; m_pCurrent && m_pCurrent->m_nOffset <= m_nColumn; m_pCurrent = m_pCurrent->m_pNext) {
    if (!Eligible(m_pCurrent, m_bIncludeReferences) || !m_pCurrent->Covers(m_nColumn)) continue;
    char letter = UpperCase(m_pCurrent->m_read.GetResidue(m_nColumn - m_pCurrent->m_nOffset));
    if (!first) {
      first = m_pCurrent;
      m_pFirst = first;
      continue;
    }
    if (letter != UpperCase(first->m_read.GetResidue(m_nColumn - first->m_nOffset))) return false;
  }
  return true;
}

const CContigMember* CContigColumnPtr::Next() {
  if (!m_pCurrent) return nullptr;
  const CContigMember* m = m_pCurrent->m_pNext;
  while (m && (!Eligible(m, m_bIncludeReferences) || m->GetEnd() <= m_nColumn)) m = m->m_pNext;
  // Members that end at or before the column are skipped. The walk ends with null once the next
  // candidate starts after the column.
  m_pCurrent = (m && m->m_nOffset <= m_nColumn) ? m : nullptr;
  return m_pCurrent;
}

char CContigColumnPtr::SoleLetterBesideGaps() const {
  char letter = 0;
  bool gap = false;
  for (const CContigMember* m = m_pFirst; m && m->m_nOffset <= m_nColumn; m = m->m_pNext) {
    if (!Eligible(m, m_bIncludeReferences) || !m->Covers(m_nColumn)) continue;
    char c = UpperCase(m->m_read.GetResidue(m_nColumn - m->m_nOffset));
    if (c == ' ') {
      gap = true;
    } else if (!letter) {
      letter = c;
    } else if (c != letter) {
      return 0;
    }
  }
  // Returns the one letter only when at least one gap is also present. A column with no gap, with
  // two different letters, or with gaps only gives 0.
  return gap ? letter : 0;
}

bool CContigColumnPtr::AllLetterOrGap(char letter) const {
  for (const CContigMember* m = m_pFirst; m && m->m_nOffset <= m_nColumn; m = m->m_pNext) {
    if (!Eligible(m, m_bIncludeReferences) || !m->Covers(m_nColumn)) continue;
    char c = UpperCase(m->m_read.GetResidue(m_nColumn - m->m_nOffset));
    if (c != ' ' && c != letter) return false;
  }
  return true;
}

// ------------------------------------------------------------ MakeConsensus

void CNucSequence::MakeConsensus(const CContigMember* first, bool includeReferences, int minScore,
                                 bool ambiguityCodes) {
  CActivityScope activity(ActivityBitMask(kActMakeConsensus));
  if (!first) {
    // No members: the consensus becomes empty.
    ReplaceRange(0, GetLength(), 0);
    return;
  }
  if (!first->m_pPrev && !first->m_pNext) {
    // A single member is copied whole, qualities included, and its qualities are then capped like
    // called ones.
    CNucSequenceBase::operator=(first->m_read);
    if (uint8_t* q = StoredQualities())
      for (int64_t i = 0; i < GetLength(); ++i) q[i] = std::min(q[i], kMaxQuality);
    return;
  }
  int64_t n = GetMembersEnd(first, includeReferences);
  // If the first member starts after column 0, the consensus is left empty.
  if (first->m_nOffset > 0) n = 0;
  ReplaceRange(0, GetLength(), n);
  const CContigMember* start = first;
  for (int64_t c = 0; c < n; ++c) {
    while (start && start->GetEnd() <= c) start = start->m_pNext;
    ConsensusTally t = TallyColumn(start, c, includeReferences);
    uint8_t q;
    m_residues[c] = CallColumn(t, &q, minScore, ambiguityCodes);
    SetQuality(c, q);
  }
  // The residues were written directly, so the cached position and the has-quality flag are
  // refreshed by hand.
  m_cachedPos = kNoCache;
  RecomputeHasQuality();
}

// -------------------------------------------------------- CConsensusSequence

void CConsensusSequence::ReplaceRange(int64_t pos, int64_t count, int64_t newCount) {
  CNucSequence::ReplaceRange(pos, count, newCount);
  if (newCount < count) {
    // m_states is kept the same length as the residues; new columns start out as kEdited.
    m_states.erase(m_states.begin() + (pos + newCount), m_states.begin() + (pos + count));
  } else if (newCount > count) {
    m_states.insert(m_states.begin() + (pos + count), static_cast<size_t>(newCount - count), kEdited);
  }
}

void CConsensusSequence::Reserve(int64_t n) {
  CNucSequence::Reserve(n);
  if (n > 0) m_states.reserve(static_cast<size_t>(n));
}

// Moving blocks is refused for a consensus.
void CConsensusSequence::MoveBlock(int64_t, int64_t, int64_t) { throw CNotSupportedException(); }

void CConsensusSequence::SetResidue(int64_t pos, int64_t count, char letter) { SetBase(pos, count, letter, 0); }

int64_t CConsensusSequence::ReplaceWithPairs(int64_t pos, int64_t count, const uint8_t* pairs) {
  int64_t n = CNucSequence::ReplaceWithPairs(pos, count, pairs);
  std::fill(m_states.begin() + pos, m_states.begin() + pos + n, kEdited);
  return n;
}

int64_t CConsensusSequence::ReplaceWithText(int64_t pos, int64_t count, const char* text) {
  int64_t n = CNucSequence::ReplaceWithText(pos, count, text);
  std::fill(m_states.begin() + pos, m_states.begin() + pos + n, kEdited);
  return n;
}

void CConsensusSequence::SetBase(int64_t pos, int64_t count, char base, uint8_t quality) {
  CActivityScope activity(ActivityBitMask(kActEditConsensus));
  // count 0 inserts one column, a larger count replaces that many columns with one, and pos equal
  // to the length appends.
  if (count < 0 || pos < 0 || pos > GetLength()) return;
  count = std::min(count, GetLength() - pos);
  ReplaceRange(pos, count, 1);
  m_residues[pos] = base;
  SetQuality(pos, quality);
  m_states[pos] = kEdited;
  m_bHasQuality = UpdateHasQuality(pos, count, 1);
}

void CConsensusSequence::ReplaceFrom(int64_t pos, int64_t count, const CNucSequenceBase& src, int64_t srcPos,
                                     int64_t srcCount) {
  SpliceFrom(pos, count, src, srcPos, nullptr, srcCount);
}

void CConsensusSequence::SpliceFrom(int64_t pos, int64_t count, const CNucSequenceBase& src, int64_t srcPos,
                                    const uint8_t* srcStates, int64_t srcCount) {
  CActivityScope activity(ActivityBitMask(kActEditConsensus));
  pos = std::max<int64_t>(pos, 0);
  if (pos > GetLength()) return;
  int64_t srcLen = src.GetLength();
  int64_t from = std::clamp<int64_t>(srcPos, 0, srcLen);
  int64_t n = std::clamp<int64_t>(srcCount, 0, srcLen - from);
  // The states are copied out before the splice, so they are taken from src as it was before this
  // sequence changes. The clamped range matches what the base call uses.
  std::vector<uint8_t> states;
  if (srcStates) states.assign(srcStates + from, srcStates + from + n);
  CNucSequence::ReplaceFrom(pos, count, src, srcPos, srcCount);
  // The copy is skipped when the range does not fit, leaving those columns with the states that
  // ReplaceRange gave them.
  if (srcStates && pos + n <= GetLength()) std::copy(states.begin(), states.end(), m_states.begin() + pos);
}

void CConsensusSequence::ReplaceFromWithStates(int64_t pos, int64_t count, const CConsensusSequence& src,
                                               int64_t srcPos, int64_t srcCount) {
  SpliceFrom(pos, count, src, srcPos, src.m_states.data(), srcCount);
}

void CConsensusSequence::Append(const CConsensusSequence& src) {
  SpliceFrom(GetLength(), 0, src, 0, src.m_states.data(), src.GetLength());
}

void CConsensusSequence::AssignSelection(const CConsensusSequence& src, int64_t a, int64_t b) {
  int64_t len = src.GetLength();
  int64_t ca = std::clamp<int64_t>(a, 0, len), cb = std::clamp<int64_t>(b, 0, len);
  std::vector<uint8_t> states(src.m_states.begin() + std::min(ca, cb), src.m_states.begin() + std::max(ca, cb));
  CNucSequence::AssignSelection(src, a, b);
  // A selection with b before a takes its states in reverse order.
  if (cb < ca) std::reverse(states.begin(), states.end());
  m_states = std::move(states);
}

void CConsensusSequence::ReverseComplement() {
  CNucSequence::ReverseComplement();
  std::reverse(m_states.begin(), m_states.end());
}

void CConsensusSequence::RecallColumn(const CContigMember* first, int64_t c) {
  if (c < 0 || c >= GetLength()) return;
  ConsensusTally t = TallyColumn(first, c, false);
  uint8_t old = GetQuality(c), q;
  // A recall uses no references, a fixed minimum margin of 10 and no ambiguity codes.
  m_residues[c] = CallColumn(t, &q, 10, false);
  SetQuality(c, q);
  // A full rescan of qualities is needed only when a non-zero quality has dropped to zero.
  if (old != 0 && q == 0) {
    RecomputeHasQuality();
  } else if (q != 0) {
    m_bHasQuality = true;
  }
  m_cachedPos = kNoCache;
}

void CConsensusSequence::RecallRange(const CContigMember* first, int64_t from, int64_t to) {
  to = std::min(to, GetLength());
  for (int64_t c = std::max<int64_t>(from, 0); c < to; ++c)
    if (m_states[c] != kEdited) RecallColumn(first, c);
}

void CConsensusSequence::ComputeStates(const CContigMember* first) {
  // States are computed only when the first member starts at column 0.
  if (!first || first->m_nOffset > 0) return;
  const CContigMember* start = first;
  for (int64_t c = 0; c < GetLength(); ++c) {
    while (start && (start->GetEnd() <= c || start->m_bReference)) start = start->m_pNext;
    if (!start) break;
    char letter = UpperCase(m_residues[c]);
    uint8_t state = kDisputed;
    // Only plain bases, U and gaps can be kAgreed. Others are kDisputed, or kDisputedGood at
    // quality 60 or more.
    if (letter == 'A' || letter == 'C' || letter == 'G' || letter == 'T' || letter == 'U' || letter == ' ') {
      CContigColumnPtr cursor(start, c, false);
      if (cursor.AllAgree()) {
        state = kAgreed;
      } else if (GetQuality(c) >= 60) {
        state = kDisputedGood;
      }
    }
    m_states[c] = state;
  }
}

void CConsensusSequence::ReplaceColumns(int64_t pos, int64_t count, char base) {
  CActivityScope activity(ActivityBitMask(kActEditConsensus));
  if (pos < 0 || pos > GetLength() || count < 0) return;
  count = std::min(count, GetLength() - pos);
  // One column or none goes through SetBase. A longer run keeps its length: the first column gets
  // the base and the rest become gaps, all with quality 0.
  if (count <= 1) {
    SetBase(pos, count, base, 0);
    return;
  }
  m_residues[pos] = base;
  std::fill(m_residues.begin() + pos + 1, m_residues.begin() + pos + count, ' ');
  if (uint8_t* q = StoredQualities()) std::fill(q + pos, q + pos + count, 0);
  std::fill(m_states.begin() + pos, m_states.begin() + pos + count, kEdited);
  if (m_bHasQuality) RecomputeHasQuality();
  m_cachedPos = kNoCache;
}

void CConsensusSequence::ClearColumns(int64_t pos, int64_t count) {
  // The check is written as pos > length - count so that pos + count cannot overflow.
  if (pos < 0 || count < 0 || pos > GetLength() - count) throw std::out_of_range("columns outside the consensus");
  std::fill(m_residues.begin() + pos, m_residues.begin() + pos + count, ' ');
  if (uint8_t* q = StoredQualities()) std::fill(q + pos, q + pos + count, 0);
  std::fill(m_states.begin() + pos, m_states.begin() + pos + count, kEdited);
  if (m_bHasQuality) RecomputeHasQuality();
  m_cachedPos = kNoCache;
}

/*
 * Stores the residues of sequences. CSequence keeps them as one string with blanks as gaps, and
 * edits such as appends and assignments pass through ReplaceRange, which checks the stretch and
 * drops the cached residue count. CNucSequenceBase extends ReplaceRange to keep a quality array in
 * step with the residues and to move the trim positions with each edit. An empty quality array
 * stands for all-zero qualities. Whole-content assignments hand a new string to AdoptResidues,
 * which lets ReplaceRange swap it in. CProtSequence adds protein ambiguity codes and a molecular
 * weight.
 */
#include "seqdata/Sequence.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "seqdata/Residues.h"

// ---------------------------------------------------------------- CSequence

CSequence::CSequence(CSequence&& other) noexcept
    : m_residues(std::move(other.m_residues)), m_cachedPos(other.m_cachedPos), m_cachedCount(other.m_cachedCount) {
  // The moved-from object is left empty with no cache, whatever the string's own move leaves
  // behind.
  other.m_residues.clear();
  other.m_cachedPos = kNoCache;
}

CSequence& CSequence::operator=(CSequence&& other) noexcept {
  if (this != &other) {
    m_residues = std::move(other.m_residues);
    m_cachedPos = other.m_cachedPos;
    m_cachedCount = other.m_cachedCount;
    other.m_residues.clear();
    other.m_cachedPos = kNoCache;
  }
  return *this;
}

// pos may equal the length, which is an append point. count is compared with the room after pos
// rather than adding pos + count, so the test cannot overflow. newCount is only checked for sign.
void CSequence::CheckStretch(int64_t pos, int64_t count, int64_t newCount) const {
  if (pos < 0 || count < 0 || newCount < 0 || pos > GetLength() || count > GetLength() - pos)
    throw std::out_of_range("sequence stretch outside the sequence");
}

// Reserves about 1/32 more than asked, so repeated small inserts seldom reallocate: a need of 3200
// reserves 3301.
void CSequence::GrowCapacity(int64_t size) {
  if (static_cast<size_t>(size) > m_residues.capacity())
    m_residues.reserve(static_cast<size_t>(size + 1 + size / 32));
}

void CSequence::ReplaceRange(int64_t pos, int64_t count, int64_t newCount) {
  CheckStretch(pos, count, newCount);
  // Replacing the whole sequence with the adopted string's length swaps the buffers instead of
  // copying. The adopted string then holds the old residues.
  if (m_pAdopted && pos == 0 && count == GetLength() && newCount == static_cast<int64_t>(m_pAdopted->size())) {
    m_residues.swap(*m_pAdopted);
  } else if (newCount < count) {
    // Shrinking erases the end of the old stretch and keeps its first newCount bytes in place: pos
    // 2, count 5, newCount 3 erases bytes 5 and 6.
    m_residues.erase(static_cast<size_t>(pos + newCount), static_cast<size_t>(count - newCount));
  } else if (newCount > count) {
    // Growing inserts blanks after the old stretch, so the stretch's bytes stay at the front of
    // the new one.
    GrowCapacity(GetLength() - count + newCount);
    // The inserted bytes are the caller's to overwrite.
    m_residues.insert(static_cast<size_t>(pos + count), static_cast<size_t>(newCount - count), ' ');
  }
  // Any edit can move residues, so the residue-number cache is dropped.
  m_cachedPos = kNoCache;
}

void CSequence::AdoptResidues(std::string&& residues) {
  // The guard clears m_pAdopted on every exit, including an exception from ReplaceRange, so later
  // edits never swap with the caller's string.
  struct Reset {
    std::string*& adopted;
    ~Reset() { adopted = nullptr; }
  } reset{m_pAdopted};
  m_pAdopted = &residues;
  ReplaceRange(0, GetLength(), static_cast<int64_t>(residues.size()));
}

void CSequence::Reserve(int64_t n) {
  if (n > 0) m_residues.reserve(static_cast<size_t>(n));
}

// A plain sequence holds no qualities; AssignSelection reads the null as 0.
const uint8_t* CSequence::GetQualityData(int64_t) const { return nullptr; }

char CSequence::AppendToken(const char* text) {
  size_t n = 0;
  while (text[n] && text[n] != '\r' && text[n] != '\n' && text[n] != ' ' && text[n] != '\t') ++n;
  int64_t len = GetLength();
  ReplaceRange(len, 0, static_cast<int64_t>(n));
  std::memcpy(m_residues.data() + len, text, n);
  return text[n];
}

CSequence& CSequence::operator=(const char* text) {
  // A null text empties the sequence.
  size_t n = text ? std::strlen(text) : 0;
  ReplaceRange(0, GetLength(), static_cast<int64_t>(n));
  if (n) std::memcpy(m_residues.data(), text, n);
  // Qualities of the old residues must not survive under the new letters.
  if (auto* nuc = dynamic_cast<CNucSequenceBase*>(this)) {
    nuc->SetQualities({});
    nuc->m_bHasQuality = false;
  }
  return *this;
}

void CSequence::AssignResidues(const char* text, size_t len) {
  std::string kept;
  kept.reserve(len);
  // Only bytes whose g_ResidueIndex entry is below 27 are kept. The result goes through operator=,
  // so qualities are cleared as well.
  for (size_t i = 0; i < len; ++i)
    if (g_ResidueIndex[static_cast<unsigned char>(text[i])] < 27) kept += text[i];
  *this = kept.c_str();
}

void CSequence::AssignRange(const CSequence& src, int64_t a, int64_t b) {
  int64_t len = src.GetLength();
  a = std::clamp<int64_t>(a, 0, len);
  b = std::clamp<int64_t>(b, 0, len);
  int64_t from = std::min(a, b), to = std::max(a, b);
  // The stretch is copied out before the resize because src may be this sequence. The ends are
  // clamped and may come in either order: (7, 3) copies residues 3 to 6.
  std::string part(src.m_residues, static_cast<size_t>(from), static_cast<size_t>(to - from));
  ReplaceRange(0, GetLength(), to - from);
  std::memcpy(m_residues.data(), part.data(), part.size());
}

int64_t CSequence::CountResidues(int64_t end) const {
  end = std::clamp<int64_t>(end, 0, GetLength());
  // Counts the residues before end that are not blanks; end is clamped to the sequence.
  return end - std::count(m_residues.begin(), m_residues.begin() + end, ' ');
}

int64_t CSequence::GetResidueNumber(int64_t pos, char gapChar) {
  int64_t len = GetLength();
  if (len == 0) return 0;
  // Counts the non-gap residues at positions 0 to pos inclusive, with pos clamped. From the cached
  // answer, a later position counts on, one above half the cached position counts back, and a
  // lower one starts over. With the cache at 1000, pos 600 walks 400 steps back instead of 601
  // forward.
  int64_t p = std::clamp<int64_t>(pos, 0, len - 1);
  int64_t c = m_cachedPos;
  int64_t count;
  if (c != kNoCache && p > c) {
    count = m_cachedCount;
    for (int64_t i = c + 1; i <= p; ++i) count += m_residues[i] != gapChar;
  } else if (c != kNoCache && p > c / 2) {
    count = m_cachedCount;
    for (int64_t i = c; i > p; --i) count -= m_residues[i] != gapChar;
  } else {
    count = 0;
    for (int64_t i = 0; i <= p; ++i) count += m_residues[i] != gapChar;
  }
  m_cachedPos = p;
  m_cachedCount = count;
  return count;
}

int CSequence::GetGCPercent() const {
  int64_t gc = 0, at = 0;
  for (char r : m_residues) {
    // S counts with G and C, and W with A, T and U; other letters and gaps are left out. The
    // result is truncated: 2 GC and 1 AT give 66, and no counted letter gives 0.
    switch (UpperCase(r)) {
      case 'C': case 'G': case 'S': ++gc; break;
      case 'A': case 'T': case 'U': case 'W': ++at; break;
      default: break;
    }
  }
  int64_t div = gc + at ? gc + at : 1;
  return static_cast<int>(gc * 100 / div);
}

// --------------------------------------------------------- CNucSequenceBase

CNucSequenceBase::CNucSequenceBase(const char* text) { *this = text; }

// Copy and move construction reuse the assignment operators below.
CNucSequenceBase::CNucSequenceBase(const CNucSequenceBase& other) : CSequence() { *this = other; }

CNucSequenceBase::CNucSequenceBase(CNucSequenceBase&& other) noexcept : CSequence() { *this = std::move(other); }

CNucSequenceBase& CNucSequenceBase::operator=(const CNucSequenceBase& other) {
  if (this == &other) return *this;
  // Through our own ReplaceRange so a subclass's per-residue arrays follow.
  AdoptResidues(std::string(other.m_residues));
  // Qualities and trims are set after AdoptResidues, whose ReplaceRange has just dropped the
  // qualities and moved the trims.
  m_qualities = other.m_qualities;
  m_cachedPos = other.m_cachedPos;
  m_cachedCount = other.m_cachedCount;
  m_bCircular = other.m_bCircular;
  m_bHasQuality = other.m_bHasQuality;
  m_bShortRead = other.m_bShortRead;
  m_nMoleculeType = other.m_nMoleculeType;
  m_nLeftTrim = other.m_nLeftTrim;
  m_nRightTrim = other.m_nRightTrim;
  m_nVector5Id = other.m_nVector5Id;
  m_nVector3Id = other.m_nVector3Id;
  return *this;
}

CNucSequenceBase& CNucSequenceBase::operator=(CNucSequenceBase&& other) noexcept {
  if (this == &other) return *this;
  // The move skips ReplaceRange: both buffers change hands together, so residues and qualities
  // stay in step.
  CSequence::operator=(std::move(other));
  m_qualities = std::move(other.m_qualities);
  other.m_qualities.clear();
  m_bCircular = other.m_bCircular;
  m_bHasQuality = other.m_bHasQuality;
  m_bShortRead = other.m_bShortRead;
  m_nMoleculeType = other.m_nMoleculeType;
  m_nLeftTrim = other.m_nLeftTrim;
  m_nRightTrim = other.m_nRightTrim;
  m_nVector5Id = other.m_nVector5Id;
  m_nVector3Id = other.m_nVector3Id;
  return *this;
}

void CNucSequenceBase::ReplaceRange(int64_t pos, int64_t count, int64_t newCount) {
  // A sequence that stores no qualities stores none after the edit either:
  // the new residues' qualities are 0 like all the others. Adopted residues
  // come without qualities.
  const bool adopting = m_pAdopted != nullptr;
  // Taken before the base edit, while the residues are still the old ones. An empty sequence
  // counts as storing, so its first insert starts a zero array in step with the residues.
  const bool stored = !m_qualities.empty() || m_residues.empty();
  CSequence::ReplaceRange(pos, count, newCount);
  if (adopting) {
    // Swapping with a temporary frees the memory, which clear would keep.
    std::vector<uint8_t>().swap(m_qualities);
  } else if (!stored) {
    // Nothing to keep in step.
  } else if (newCount < count) {
    m_qualities.erase(m_qualities.begin() + (pos + newCount), m_qualities.begin() + (pos + count));
  } else if (newCount > count) {
    // The qualities' capacity follows the residues' so that both grow together.
    if (m_qualities.capacity() < m_residues.capacity()) m_qualities.reserve(m_residues.capacity());
    m_qualities.insert(m_qualities.begin() + (pos + count), static_cast<size_t>(newCount - count), 0);
  }
  if (m_residues.empty()) m_bHasQuality = false;
  int64_t shift = newCount - count;
  // Trims inside the replaced stretch move to its edges: left to its start, right to its new end.
  // Trims past it shift by the size change, and -1 is below any pos and stays. A left trim of 10
  // with pos 2, count 3, newCount 0 becomes 7.
  if (m_nLeftTrim >= pos) m_nLeftTrim = m_nLeftTrim < pos + count ? pos : m_nLeftTrim + shift;
  if (m_nRightTrim >= pos) m_nRightTrim = m_nRightTrim < pos + count ? pos + newCount : m_nRightTrim + shift;
}

void CNucSequenceBase::Reserve(int64_t n) {
  CSequence::Reserve(n);
  if (n > 0) m_qualities.reserve(static_cast<size_t>(n));
}

char CNucSequenceBase::AppendToken(const char* text) {
  // ReplaceRange already gives the new letters quality 0.
  return CSequence::AppendToken(text);
}

uint8_t* CNucSequenceBase::QualitiesToWrite() {
  // Creates the zero array on the first write, sized to the residues, and returns it for writing
  // in place.
  if (m_qualities.empty()) {
    if (m_qualities.capacity() < m_residues.capacity()) m_qualities.reserve(m_residues.capacity());
    m_qualities.assign(m_residues.size(), 0);
  }
  return m_qualities.data();
}

std::vector<uint8_t> CNucSequenceBase::GetQualities() const {
  return m_qualities.empty() ? std::vector<uint8_t>(m_residues.size(), 0) : m_qualities;
}

void CNucSequenceBase::SetQuality(int64_t pos, uint8_t quality) {
  // Writing 0 into an absent array would change nothing, so no array is created for it.
  if (quality != 0 || !m_qualities.empty()) QualitiesToWrite()[pos] = quality;
}

void CNucSequenceBase::SetQualities(std::vector<uint8_t> qualities) {
  // An empty vector clears the qualities; any other vector must have one entry per residue.
  if (!qualities.empty() && qualities.size() != m_residues.size())
    throw std::invalid_argument("one quality per residue");
  // Zeros are what no array means: they are not worth their memory.
  if (std::ranges::all_of(qualities, [](uint8_t q) { return q == 0; })) std::vector<uint8_t>().swap(qualities);
  m_qualities = std::move(qualities);
}

const uint8_t* CNucSequenceBase::GetQualityData(int64_t pos) const {
  // One quality, read where none is stored: a 0 of its own.
  static const uint8_t kNone = 0;
  // pos may equal the length. With no array, every position gets the address of one shared 0, so
  // the pointer must not be stepped along.
  if (pos < 0 || pos > GetLength()) return nullptr;
  return m_qualities.empty() ? &kNone : m_qualities.data() + pos;
}

int64_t CNucSequenceBase::FindNextAmbiguity(int64_t pos) const {
  // Everything but A, C, G, T, U and the gap counts, in either case; returns -1 when none is left.
  for (int64_t i = std::max<int64_t>(pos, 0); i < GetLength(); ++i) {
    switch (UpperCase(m_residues[i])) {
      case 'A': case 'C': case 'G': case 'T': case 'U': case ' ': break;
      default: return i;
    }
  }
  return -1;
}

void CNucSequenceBase::AssignSelection(const CSequence& src, int64_t a, int64_t b) {
  int64_t len = src.GetLength();
  int64_t ca = std::clamp<int64_t>(a, 0, len), cb = std::clamp<int64_t>(b, 0, len);
  int64_t from = std::min(ca, cb), to = std::max(ca, cb);
  // Qualities come through GetQualityData so that any CSequence can be the source; a null answer
  // leaves 0.
  std::string part(src.GetResidueView().substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
  std::vector<uint8_t> quals(part.size(), 0);
  for (int64_t i = from; i < to; ++i)
    if (const uint8_t* q = src.GetQualityData(i)) quals[i - from] = *q;
  // ReplaceRange comes before SetQualities, which needs the new length.
  ReplaceRange(0, GetLength(), to - from);
  std::memcpy(m_residues.data(), part.data(), part.size());
  SetQualities(std::move(quals));
  RecomputeHasQuality();
  m_bCircular = false;
  if (auto* nuc = dynamic_cast<const CNucSequenceBase*>(&src)) {
    m_bShortRead = nuc->m_bShortRead;
    m_nMoleculeType = nuc->m_nMoleculeType;
  }
  m_nLeftTrim = m_nRightTrim = -1;
  m_nVector5Id = m_nVector3Id = -1;
  // Ends given backwards select the same stretch, which is then reverse-complemented.
  if (cb < ca) ReverseComplement();
}

void CNucSequenceBase::DetectMoleculeType() {
  // The type is DNA unless some residue is U in either case.
  m_nMoleculeType = 1;
  for (char r : m_residues)
    if (UpperCase(r) == 'U') {
      m_nMoleculeType = 2;
      return;
    }
}

int CNucSequenceBase::AverageQuality(int64_t from, int64_t to) const {
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, GetLength());
  if (to <= from) return 0;
  int64_t sum = 0;
  // An empty range or no stored qualities gives 0. The mean is truncated, so 20 and 21 give 20.
  if (m_qualities.empty()) return 0;
  for (int64_t i = from; i < to; ++i) sum += m_qualities[i];
  return static_cast<int>(sum / (to - from));
}

void CNucSequenceBase::RecomputeHasQuality() {
  // Only values above 1 count as real qualities.
  m_bHasQuality = std::any_of(m_qualities.begin(), m_qualities.end(), [](uint8_t q) { return q > 1; });
}

void CNucSequenceBase::RemoveGaps(int64_t positions[2]) {
  const int64_t len = GetLength();
  // A position moves to the first kept residue at or after it: down by the
  // gaps before it. Counted for the few positions asked; a genome has
  // millions of residues and often no gap.
  auto map = [&](int64_t p) {
    // -1 (no trim) passes through unchanged; in "AC  GT", position 4 maps to 2.
    if (p < 0) return p;
    p = std::min(p, len);
    return p - static_cast<int64_t>(std::count(m_residues.begin(), m_residues.begin() + p, ' '));
  };
  if (positions) {
    positions[0] = map(positions[0]);
    positions[1] = map(positions[1]);
  }
  // Trims stay on the bases they stood on.
  int64_t left = map(m_nLeftTrim), right = map(m_nRightTrim);
  // A sequence read without qualities keeps no quality array.
  const bool stored = !m_qualities.empty();
  // Compaction starts at the first gap, because earlier residues are already in place; a gapless
  // sequence is not touched.
  size_t kept = m_residues.find(' ');
  if (kept == std::string::npos) kept = static_cast<size_t>(len);
  for (size_t i = kept; i < static_cast<size_t>(len); ++i)
    if (m_residues[i] != ' ') {
      m_residues[kept] = m_residues[i];
      if (stored) m_qualities[kept] = m_qualities[i];
      ++kept;
    }
  m_residues.resize(kept);
  if (stored) m_qualities.resize(kept);
  m_cachedPos = kNoCache;
  m_nLeftTrim = left;
  m_nRightTrim = right;
  if (m_residues.empty()) m_bHasQuality = false;
}

void CNucSequenceBase::SetTrims(int64_t left, int64_t right) {
  int64_t len = GetLength();
  // Accepts -1 (no trim) up to the length, and checks both values before either is set.
  if (left < -1 || left > len || right < -1 || right > len) throw std::out_of_range("trim outside the sequence");
  m_nLeftTrim = left;
  m_nRightTrim = right;
}

// ------------------------------------------------------------ CProtSequence

int64_t CProtSequence::FindNextAmbiguity(int64_t pos) const {
  for (int64_t i = std::max<int64_t>(pos, 0); i < GetLength(); ++i) {
    // B, X and Z are the ambiguous letters, in either case.
    char u = UpperCase(m_residues[i]);
    if (u == 'B' || u == 'X' || u == 'Z') return i;
  }
  return -1;
}

int64_t CProtSequence::GetMolecularWeight() const {
  if (m_residues.empty()) return 0;
  int64_t w = 1802;
  for (char r : m_residues) w += g_ResidueMass[static_cast<size_t>(ResidueIndex(r))];
  // The start value and the table masses are summed, then divided by 100 rounding half up: 12345
  // gives 123, and 12350 gives 124.
  return w / 100 + (w % 100 >= 50 ? 1 : 0);
}

// Residue edits of the sequence classes: the few operations through which
// every editing command changes residues, keeping qualities and the
// has-quality flag right.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "seqdata/Sequence.h"
#include "appcore/ActivityMask.h"

namespace {
// Throws std::out_of_range unless both the source block and the destination block of len residues
// lie inside 0..length. The test is written as from > length - len, not from + len > length. With
// length 10 and len 4, from and to may each be 0..6.
void CheckBlock(int64_t length, int64_t from, int64_t to, int64_t len) {
  if (len < 0 || from < 0 || to < 0 || from > length - len || to > length - len)
    throw std::out_of_range("block outside the sequence");
}

// Clamps a replacement of count residues at pos of a sequence of length len
// by srcCount residues at srcPos of a source of length srcLen; false when
// nothing is to change.
bool ClampReplacement(int64_t len, int64_t& pos, int64_t& count, int64_t srcLen, int64_t& srcPos, int64_t& srcCount) {
  // A negative pos becomes 0. A pos past the end leaves nothing to do. count and srcCount are cut
  // to what remains after their start. Example: len 10, pos 8, count 5 gives count 2. The result
  // is false only when nothing would be removed and nothing inserted.
  pos = std::max<int64_t>(pos, 0);
  if (pos > len) return false;
  count = std::clamp<int64_t>(count, 0, len - pos);
  srcPos = std::clamp<int64_t>(srcPos, 0, srcLen);
  srcCount = std::clamp<int64_t>(srcCount, 0, srcLen - srcPos);
  return count != 0 || srcCount != 0;
}

// Positions a block move leaves behind: the part of the source stretch that
// the destination stretch does not cover.
void VacatedRange(int64_t from, int64_t to, int64_t len, int64_t* begin, int64_t* end) {
  // Moving right, from 2 to 5 with len 4: the source is 2..5 and the destination 5..8, so 2..4 is
  // vacated (begin 2, end 5). Moving left, from 5 to 2 with len 4: begin is max(6, 5) = 6 and end
  // is 9. Callers return early when from equals to.
  if (to > from) {
    *begin = from;
    *end = std::min(to, from + len);
  } else {
    *begin = std::max(to + len, from);
    *end = from + len;
  }
}
}  // namespace

// ------------------------------------------------------------ CNucSequenceBase

bool CNucSequenceBase::UpdateHasQuality(int64_t pos, int64_t removed, int64_t inserted) const {
  // Called after the edit, so len is the new length. Qualities of 0 and 1 mean no value, so only
  // values above 1 count. An absent array counts as all 0.
  int64_t len = GetLength();
  auto anyAbove1 = [&](int64_t from, int64_t to) {
    from = std::clamp<int64_t>(from, 0, len);
    to = std::clamp<int64_t>(to, from, len);
    if (m_qualities.empty()) return false;
    return std::any_of(m_qualities.begin() + from, m_qualities.begin() + to, [](uint8_t q) { return q > 1; });
  };
  // The whole sequence was replaced, so the old flag says nothing.
  if (pos == 0 && inserted == len) return anyAbove1(0, len);
  // A pure insertion cannot remove an existing quality, so the old flag still holds unless the new
  // stretch adds one.
  if (removed == 0) return m_bHasQuality || anyAbove1(pos, pos + inserted);
  if (anyAbove1(pos, pos + inserted)) return true;
  // If the flag was clear, the removed residues had no qualities, so none were lost. If it was
  // set, the removed ones may have been the only ones, so the whole sequence is scanned.
  if (!m_bHasQuality) return false;
  return anyAbove1(0, len);
}

// A negative pos, or one past the end, changes nothing. pos equal to the length appends. Example:
// length 5, pos 5, count 3 clamps count to 0 and inserts one base at the end.
void CNucSequenceBase::SetBase(int64_t pos, int64_t count, char base, uint8_t quality) {
  CActivityScope activity(ActivityBitMask(kActReplaceResidues));
  if (pos < 0 || pos > GetLength()) return;
  count = std::clamp<int64_t>(count, 0, GetLength() - pos);
  ReplaceRange(pos, count, 1);
  m_residues[pos] = base;
  SetQuality(pos, quality);
  // SetQuality leaves the flag alone, so it is updated here with the removed and inserted counts.
  m_bHasQuality = UpdateHasQuality(pos, count, 1);
}

// Letters written this way always get quality 0.
void CNucSequenceBase::SetResidue(int64_t pos, int64_t count, char letter) { SetBase(pos, count, letter, 0); }

void CNucSequenceBase::ReplaceFrom(int64_t pos, int64_t count, const CNucSequenceBase& src, int64_t srcPos,
                                   int64_t srcCount) {
  CActivityScope activity(ActivityBitMask(kActReplaceResidues));
  if (!ClampReplacement(GetLength(), pos, count, src.GetLength(), srcPos, srcCount)) return;
  // Take the source stretch first: src may be this very sequence.
  std::string letters(src.GetResidueView().substr(static_cast<size_t>(srcPos), static_cast<size_t>(srcCount)));
  // A source without qualities returns null from GetQualityData, so its bases get quality 0.
  std::vector<uint8_t> quals(static_cast<size_t>(srcCount), 0);
  for (int64_t i = 0; i < srcCount; ++i)
    if (const uint8_t* q = src.GetQualityData(srcPos + i)) quals[i] = *q;
  ReplaceRange(pos, count, srcCount);
  std::memcpy(m_residues.data() + pos, letters.data(), letters.size());
  // No quality array is made when this sequence stores none and every copied quality is 0.
  // Otherwise QualitiesToWrite supplies one, all 0, before the copy.
  if (!m_qualities.empty() || std::ranges::any_of(quals, [](uint8_t q) { return q != 0; }))
    std::ranges::copy(quals, QualitiesToWrite() + pos);
  m_bHasQuality = UpdateHasQuality(pos, count, srcCount);
}

// The length does not change. memmove allows the source and destination to overlap. The positions
// the block leaves behind become "-" with quality 0.
void CNucSequenceBase::MoveBlock(int64_t from, int64_t to, int64_t len) {
  CheckBlock(GetLength(), from, to, len);
  if (len == 0 || from == to) return;
  std::memmove(m_residues.data() + to, m_residues.data() + from, static_cast<size_t>(len));
  if (!m_qualities.empty()) std::memmove(m_qualities.data() + to, m_qualities.data() + from, static_cast<size_t>(len));
  int64_t begin, end;
  VacatedRange(from, to, len, &begin, &end);
  std::fill(m_residues.begin() + begin, m_residues.begin() + end, '-');
  if (!m_qualities.empty()) std::fill(m_qualities.begin() + begin, m_qualities.begin() + end, 0);
  // The destination's own qualities were overwritten.
  RecomputeHasQuality();
  // Gaps have moved, so cached residue numbers no longer hold.
  m_cachedPos = kNoCache;
}

void CNucSequenceBase::ClearRange(int64_t pos, int64_t count) {
  if (pos < 0 || count < 0 || pos > GetLength() - count) throw std::out_of_range("range outside the sequence");
  std::fill(m_residues.begin() + pos, m_residues.begin() + pos + count, ' ');
  if (!m_qualities.empty()) std::fill(m_qualities.begin() + pos, m_qualities.begin() + pos + count, 0);
  // Clearing can only turn the flag from set to clear, so a clear flag needs no scan.
  if (m_bHasQuality) RecomputeHasQuality();
  m_cachedPos = kNoCache;
}

// --------------------------------------------------------------- CProtSequence

void CProtSequence::SetResidue(int64_t pos, int64_t count, char letter) {
  CActivityScope activity(ActivityBitMask(kActReplaceResidues));
  // Unlike the nucleotide SetBase, a negative pos is moved to 0 rather than ignored. A pos past
  // the end changes nothing, and pos equal to the length appends.
  if (pos > GetLength()) return;
  pos = std::max<int64_t>(pos, 0);
  count = std::clamp<int64_t>(count, 0, GetLength() - pos);
  ReplaceRange(pos, count, 1);
  m_residues[pos] = letter;
}

void CProtSequence::ReplaceFrom(int64_t pos, int64_t count, const CProtSequence& src, int64_t srcPos,
                                int64_t srcCount) {
  CActivityScope activity(ActivityBitMask(kActReplaceResidues));
  if (!ClampReplacement(GetLength(), pos, count, src.GetLength(), srcPos, srcCount)) return;
  // The source stretch is copied before ReplaceRange because src may be this very sequence.
  std::string letters(src.GetResidueView().substr(static_cast<size_t>(srcPos), static_cast<size_t>(srcCount)));
  ReplaceRange(pos, count, srcCount);
  std::memcpy(m_residues.data() + pos, letters.data(), letters.size());
}

// Same as the nucleotide MoveBlock, without qualities: vacated positions become "-".
void CProtSequence::MoveBlock(int64_t from, int64_t to, int64_t len) {
  CheckBlock(GetLength(), from, to, len);
  if (len == 0 || from == to) return;
  std::memmove(m_residues.data() + to, m_residues.data() + from, static_cast<size_t>(len));
  int64_t begin, end;
  VacatedRange(from, to, len, &begin, &end);
  std::fill(m_residues.begin() + begin, m_residues.begin() + end, '-');
  // Gaps have moved, so the residue cache is reset.
  m_cachedPos = kNoCache;
}

// The clip moves of a project read and the operations on a contig's member list.
#include "seqdata/ContigMember.h"

#include "appcore/AppSettings.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "seqdata/Consensus.h"
#include "seqdata/Residues.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

uint64_t NewReadId() {
  // Reads are made on the assembler's threads too.
  static std::atomic<uint64_t> last{0};
  // fetch_add returns the value before the addition, so the first id is 1. Relaxed order is enough
  // because the add itself is atomic and only distinct values matter.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

CContigMember::CContigMember(const CContigMember& other)
    : m_read(other.m_read),
      m_traces(other.m_traces),
      m_nVector5Id(other.m_nVector5Id),
      m_nVector3Id(other.m_nVector3Id),
      m_nOffset(other.m_nOffset),
      m_nTraceScale(other.m_nTraceScale),
      m_nDisplayOrder(other.m_nDisplayOrder),
      m_bReversed(other.m_bReversed),
      m_bWasReversed(other.m_bWasReversed),
      m_bReference(other.m_bReference),
      m_name(other.m_name),
      m_path(other.m_path) {}

void CContigMember::LoadFromFile(CInputFile* file) {
  // own stays open only for this call; pointing file at it lets the one import below serve both
  // cases.
  CInputFile own;
  if (!file) {
    own.OpenAndDetectType(Utf16ToUtf8(m_path));
    file = &own;
  }
  // A text file brings no traces: none of the old ones may stay.
  m_traces = CTraces();
  file->ImportSequence(m_read, m_name, &m_traces, m_bReversed);
  m_read.RemoveGaps();
}

namespace {
// Moves count bases (with qualities and peaks) from src at srcPos into dst at dstPos.
void MoveBases(CTraceSequence& dst, int64_t dstPos, CTraceSequence& src, int64_t srcPos, int64_t count) {
  if (count <= 0) return;
  // The bases are copied into dst before they are deleted from src; deleting first would shift
  // src's positions under srcPos.
  dst.SpliceFrom(dstPos, 0, src, srcPos, count, &src);
  src.ReplaceRange(srcPos, count, 0);
}

void SetOrderedTrims(CNucSequenceBase& s, int64_t left, int64_t right) {
  // Only when both trims are set (-1 means none) is right raised to left, so the trims never
  // cross: (5, 3) becomes (5, 5).
  if (left >= 0 && right >= 0 && right < left) right = left;
  s.SetTrims(left, right);
}
}  // namespace

void CContigMember::ShiftLeftClip(int64_t delta) {
  const int64_t L = m_leftClip.GetLength(), A = m_read.GetLength();
  // A positive delta clips the aligned part's first bases onto the left clip's end, and a negative
  // one returns the clip's last bases. With L = 4 and A = 10, delta -6 clamps to -4 and delta 12
  // clamps to 10.
  delta = std::clamp(delta, -L, A);
  if (delta > 0) MoveBases(m_leftClip, L, m_read, 0, delta);
  else if (delta < 0) MoveBases(m_read, 0, m_leftClip, L + delta, -delta);
}

void CContigMember::ShiftRightClip(int64_t delta) {
  const int64_t A = m_read.GetLength(), R = m_rightClip.GetLength();
  // The signs run opposite to the left clip: positive unclips the right clip's first bases onto
  // the aligned end, and negative clips the aligned tail.
  delta = std::clamp(delta, -A, R);
  if (delta > 0) MoveBases(m_read, A, m_rightClip, 0, delta);
  else if (delta < 0) MoveBases(m_rightClip, 0, m_read, A + delta, -delta);
}

int64_t CContigMember::ApplyTrims(int64_t left, int64_t right) {
  const int64_t A = m_read.GetLength();
  // Example: A = 10, left 2, right 7. Two bases go to the left clip, leaving 8, then right - A =
  // -3 clips the last 3, which are the original positions 7 to 9.
  if (left >= 0) ShiftLeftClip(left);
  // Measured from the aligned part's end before the call, so that everything
  // from right on is clipped.
  if (right >= 0) ShiftRightClip(right - A);
  // The clip parts now hold everything trimmed, so the stored trims span the whole aligned part.
  m_read.SetTrims(0, m_read.GetLength());
  m_read.m_nVector5Id = m_read.m_nVector3Id = -1;
  return 0;
}

void CContigMember::UnclipAll() {
  const int64_t L = m_leftClip.GetLength(), R = m_rightClip.GetLength();
  ShiftLeftClip(-L);
  const int64_t A = m_read.GetLength();
  // A is read after the left unclip and before the right one, so it marks where the right clip
  // begins. With L = 3, 5 aligned and R = 2: A = 8, the trims are (3, 8) and the final length is
  // 10.
  SetOrderedTrims(m_read, L > 0 ? L : -1, R > 0 ? A : -1);
  m_read.m_nVector5Id = m_read.m_nVector3Id = -1;
  ShiftRightClip(R);
}

void CContigMember::SplitOldClip() {
  const int64_t t = m_read.GetLeftTrim(), n = m_leftClip.GetLength();
  // With no stored left trim, the whole old clip lay after the aligned part, so the swap makes it
  // the right clip. With 0 < t < n it is split at t: t = 4 and n = 10 keep 4 on the left and move
  // 6 right. Otherwise the left clip stays whole.
  if (t <= 0 && n > 0) {
    std::swap(m_leftClip, m_rightClip);
    m_leftClip = CTraceSequence();
  } else if (t > 0 && t < n) {
    m_rightClip = CTraceSequence();
    MoveBases(m_rightClip, 0, m_leftClip, t, n - t);
  }
  m_read.SetTrims(0, m_read.GetLength());
  m_read.m_nVector5Id = m_read.m_nVector3Id = -1;
}

void CContigMember::GetFullSequence(CTraceSequence& target) const {
  const int64_t L = m_leftClip.GetLength(), A = m_read.GetLength(), R = m_rightClip.GetLength();
  target.Reserve(L + A + R);
  target = m_read;
  target.SpliceFrom(0, 0, m_leftClip, 0, L, &m_leftClip);
  // Position L + A counts the left clip just inserted, so the right clip follows the aligned part.
  target.SpliceFrom(L + A, 0, m_rightClip, 0, R, &m_rightClip);
  SetOrderedTrims(target, L > 0 ? L : -1, R > 0 ? L + A : -1);
  target.m_nVector5Id = m_read.m_nVector5Id;
  target.m_nVector3Id = m_read.m_nVector3Id;
}

void CContigMember::ReverseComplement() {
  // Every part gets the point count read before the traces themselves are reversed at the end.
  const int64_t points = m_traces.GetPointCount();
  m_read.ReverseComplement(points);
  m_leftClip.ReverseComplement(points);
  m_rightClip.ReverseComplement(points);
  // After reversal the left clip's bases belong at the read's right end, so the clip parts and the
  // vector ids trade places.
  std::swap(m_leftClip, m_rightClip);
  std::swap(m_nVector5Id, m_nVector3Id);
  m_traces.ReverseComplement();
  m_bReversed = !m_bReversed;
}

int64_t CContigMember::CutStart(int64_t n) {
  const int64_t A = m_read.GetLength();
  while (n >= 0 && n < A && m_read.GetResidue(n) == ' ') ++n;
  // The gap walk makes the part start with a base, or be empty. An n past A is capped here but
  // returned as passed, and a negative n deletes nothing.
  if (n > 0 && A > 0) m_read.ReplaceRange(0, std::min(n, A), 0);
  m_leftClip = CTraceSequence();
  return n;
}

void CContigMember::CutEnd(int64_t n) {
  const int64_t A = m_read.GetLength();
  if (n >= A) return;
  while (n > 0 && m_read.GetResidue(n - 1) == ' ') --n;
  n = std::max<int64_t>(n, 0);
  m_read.ReplaceRange(n, A - n, 0);
  m_rightClip = CTraceSequence();
}

void CContigMember::InsertGapColumns(int64_t column, int64_t count) {
  const int64_t rel = column - m_nOffset;
  // A rel of 0 or less means the member begins at or after the column, so only its offset grows. A
  // member ending at or before the column is untouched.
  if (rel <= 0) {
    if (count > 0) m_nOffset += count;
  } else if (rel < m_read.GetLength()) {
    // Each call puts one gap at rel, replacing zero positions.
    for (int64_t i = 0; i < count; ++i) m_read.SetBasePeak(rel, 0, ' ', 0, -1);
  }
}

bool CContigMember::HasConflictAt(const CContigColumnPtr& cursor) const {
  const int64_t column = cursor.m_nColumn;
  if (!Covers(column)) return false;
  const uint8_t minQ = g_ProjectSettings.nMinMutationQ;
  const uint8_t* own = m_read.GetQualityData(column - m_nOffset);
  // A missing quality, or one below MinMutationQ, never counts as a conflict.
  if (!own || *own < minQ) return false;
  const char letter = UpperCase(m_read.GetResidue(column - m_nOffset));
  // The list is sorted by offset, so the walk stops at the first member starting past the column.
  // Letters compare upper-cased, so case alone is no conflict.
  for (const CContigMember* m = cursor.m_pFirst; m && m->m_nOffset <= column; m = m->m_pNext) {
    if (m == this || (m->m_bReference && !cursor.m_bIncludeReferences) || !m->Covers(column)) continue;
    const int64_t p = column - m->m_nOffset;
    const uint8_t* q = m->m_read.GetQualityData(p);
    if (q && *q >= minQ && UpperCase(m->m_read.GetResidue(p)) != letter) return true;
  }
  return false;
}

void CleanUpGaps(CContigMember* head) {
  if (!head || head->m_nOffset > 0) return;
  CContigMember* first = head;
  while (first && first->GetEnd() <= 0) first = first->m_pNext;
  if (!first) return;
  // Each round takes x, the sole letter beside gaps in column k, then steps k on. It acts only
  // when every member covering the new k shows x or a gap. The loop ends when no member reaches
  // past k.
  int64_t k = 0;
  for (;;) {
    CContigColumnPtr at(first, k, true);
    const char x = at.SoleLetterBesideGaps();
    ++k;
    while (first && first->GetEnd() <= k) first = first->m_pNext;
    if (!first) return;
    CContigColumnPtr next(first, k, true);
    if (!x || !next.AllLetterOrGap(x)) continue;
    // A member beginning at k has no position in column k - 1, so then the letters can only be
    // gathered into k.
    bool startsHere = false;
    for (CContigMember* m = first; m && m->m_nOffset <= k; m = m->m_pNext) startsHere |= m->m_nOffset == k;
    std::vector<CContigMember*> shifted;
    for (CContigMember* m = first; m && m->m_nOffset <= k; m = m->m_pNext) {
      if (!m->Covers(k)) continue;
      const int64_t p = k - m->m_nOffset;
      if (p <= 0) continue;
      const bool gapAtP = m->m_read.GetResidue(p) == ' ', gapBefore = m->m_read.GetResidue(p - 1) == ' ';
      if (startsHere) {
        // Letters move right, into the column where a member begins.
        if (!gapAtP || gapBefore) continue;
        // Deleting the gap at position 1 and raising the offset keeps every later position in its
        // column and puts the first letter in column k.
        if (p == 1) {
          m->m_read.ReplaceRange(1, 1, 0);
          m->m_nOffset += 1;
          shifted.push_back(m);
        } else {
          m->m_read.MoveBase(p, p - 1);
        }
      } else if (gapBefore && !gapAtP) {
        m->m_read.MoveBase(p - 1, p);
      }
    }
    // A member that now starts one column later keeps the chain sorted.
    for (CContigMember* m : shifted) m->Resort();
    while (first->m_pPrev && first->m_pPrev->GetEnd() > k) first = first->m_pPrev;
  }
}

CContigMember* CContigMember::InsertByOffset(CContigMember* anchor, CContigMember* added) {
  CContigMember* head = anchor;
  while (head->m_pPrev) head = head->m_pPrev;
  CContigMember* before = nullptr;
  CContigMember* last = head;
  for (CContigMember* m = head; m; m = m->m_pNext) {
    last = m;
    // added goes before the first member whose offset is at least its own, so it precedes members
    // of equal offset; with none, it is appended. Its old links are overwritten.
    if (m->m_nOffset >= added->m_nOffset) {
      before = m;
      break;
    }
  }
  if (before) {
    added->m_pPrev = before->m_pPrev;
    added->m_pNext = before;
    if (before->m_pPrev) before->m_pPrev->m_pNext = added;
    before->m_pPrev = added;
  } else {
    added->m_pPrev = last;
    added->m_pNext = nullptr;
    last->m_pNext = added;
  }
  // Returns added when it became the head, otherwise anchor as given.
  return added->m_pPrev ? anchor : added;
}

bool CContigMember::Resort() {
  CContigMember* neighbour = nullptr;
  // Only the direct neighbours are checked. A member out of order with one of them is unlinked and
  // reinserted, anchored on that neighbour.
  if (m_pPrev && m_pPrev->m_nOffset > m_nOffset) neighbour = m_pPrev;
  else if (m_pNext && m_pNext->m_nOffset < m_nOffset) neighbour = m_pNext;
  if (!neighbour) return false;
  if (m_pPrev) m_pPrev->m_pNext = m_pNext;
  if (m_pNext) m_pNext->m_pPrev = m_pPrev;
  m_pPrev = m_pNext = nullptr;
  InsertByOffset(neighbour, this);
  return true;
}

int64_t CContigMember::NormaliseStart() {
  // Example: reference at 2, next at 10, so d = 8. The rest shift by -10, and the reference's new
  // offset is (2 + cut) - 10 = cut - d. That is 0, or 2 if CutStart stepped over two gaps.
  if (m_bReference && m_pNext && m_nOffset < m_pNext->m_nOffset) {
    const int64_t nextOffset = m_pNext->m_nOffset;
    const int64_t d = nextOffset - m_nOffset;
    const int64_t cut = CutStart(d);
    for (CContigMember* m = m_pNext; m; m = m->m_pNext) m->m_nOffset -= nextOffset;
    m_nOffset = cut - d;
    if (m_nOffset != 0) Resort();
    return nextOffset;
  }
  // Otherwise the chain from this member on shifts so that it starts at column 0.
  const int64_t shift = m_nOffset;
  if (shift != 0)
    for (CContigMember* m = this; m; m = m->m_pNext) m->m_nOffset -= shift;
  return shift;
}

int64_t CContigMember::TrimReferenceEnd() {
  CContigMember* head = this;
  while (head->m_pPrev) head = head->m_pPrev;
  int64_t e = 0;
  for (CContigMember* m = head; m; m = m->m_pNext)
    if (!m->m_bReference) e = std::max(e, m->GetEnd());
  // Only one reference is cut: the first from this member on, otherwise the nearest before it.
  CContigMember* ref = nullptr;
  for (CContigMember* m = this; m && !ref; m = m->m_pNext)
    if (m->m_bReference) ref = m;
  for (CContigMember* m = m_pPrev; m && !ref; m = m->m_pPrev)
    if (m->m_bReference) ref = m;
  // The cut is relative to the reference's start, at the largest non-reference end, or 0 when
  // there is none.
  if (ref && ref->GetEnd() > e) ref->CutEnd(e - ref->m_nOffset);
  return e;
}

CContigMember* CContigMember::FindBaseAt(int64_t column) {
  if (column < m_nOffset) return nullptr;
  for (CContigMember* m = this; m && m->m_nOffset <= column; m = m->m_pNext)
    if (!m->m_bReference && m->Covers(column) && m->m_read.GetResidue(column - m->m_nOffset) != ' ') return m;
  return nullptr;
}

CContigMember* CContigMember::FindCoverageBreak() {
  int64_t end = -1;
  for (CContigMember* m = this; m; m = m->m_pNext) {
    if (m->m_bReference) continue;
    // A member starting at or past every earlier non-reference end overlaps none of them; touching
    // ends (10 and 10) count as a break.
    if (end >= 0 && m != this && m->m_nOffset >= end) return m;
    end = std::max(end, m->GetEnd());
  }
  return nullptr;
}

CContigMember* ReverseComplementMembers(CContigMember* any) {
  // A lone read keeps its offset.
  if (any->IsFree()) {
    any->ReverseComplement();
    return any;
  }
  CContigMember* head = any;
  while (head->m_pPrev) head = head->m_pPrev;
  int64_t e = 0;
  std::vector<CContigMember*> members;
  for (CContigMember* m = head; m; m = m->m_pNext) {
    e = std::max(e, m->GetEnd());
    members.push_back(m);
  }
  for (CContigMember* m : members) {
    const int64_t a = m->m_read.GetLength();
    m->ReverseComplement();
    // The length is read before the reversal. The new offset mirrors the old end about e: with e =
    // 20, offset 3 and length 5 it becomes 20 - 8 = 12.
    m->m_nOffset = e - (m->m_nOffset + a);
  }
  // Stable, so that the same contig always comes out in the same order.
  std::stable_sort(members.begin(), members.end(),
                   [](const CContigMember* a, const CContigMember* b) { return a->m_nOffset < b->m_nOffset; });
  // Only the contig links are rebuilt; the project links stay.
  for (size_t i = 0; i < members.size(); ++i) {
    members[i]->m_pPrev = i ? members[i - 1] : nullptr;
    members[i]->m_pNext = i + 1 < members.size() ? members[i + 1] : nullptr;
  }
  return members.front();
}

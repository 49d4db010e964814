// Base-level edits of a contig: reads, consensus, end trims and the removal
// of columns that became a gap everywhere.
#include <algorithm>

#include "appcore/ActivityMask.h"
#include "assembly/model/ContigUndo.h"

namespace {
CContigMember* HeadOf(CContigMember* m) {
  while (m && m->m_pPrev) m = m->m_pPrev;
  return m;
}

char LetterAt(const CContigMember* m, int64_t column) {
  return m->m_read.GetResidueView()[size_t(column - m->m_nOffset)];
}

// Widens a deletion at one end of m over m's gaps towards its interior.
void WidenOverGaps(const CContigMember* m, int64_t& column, int64_t& count) {
  std::string_view read = m->m_read.GetResidueView();
  int64_t p = column - m->m_nOffset;
  const int64_t len = static_cast<int64_t>(read.size());
  if (p == 0) {
    while (count < len && read[size_t(count)] == ' ') ++count;
  } else {
    while (p > 0 && read[size_t(p - 1)] == ' ') --p, --column, ++count;
  }
}

// Whether m keeps a base (not a gap) outside [column, column + count).
bool HasBaseOutside(const CContigMember* m, int64_t column, int64_t count) {
  std::string_view read = m->m_read.GetResidueView();
  for (int64_t p = 0; p < static_cast<int64_t>(read.size()); ++p) {
    const int64_t c = m->m_nOffset + p;
    if ((c < column || c >= column + count) && read[size_t(p)] != ' ') return true;
  }
  return false;
}

// How many of the n columns from j that an end deletion clips off m stay
// in the contig; the others are trimmed off the contig's end.
int64_t KeptColumns(const CContigMember* head, const CContigMember* m, int64_t j, int64_t n, bool left) {
  if (!left) {
    int64_t end = 0;
    for (const CContigMember* o = head; o; o = o->m_pNext)
      if (o != m && !o->m_bReference) end = std::max(end, o->GetEnd());
    return std::clamp<int64_t>(end - j, 0, n);
  }
  if (m->m_nOffset != 0) return n;
  const CContigMember* next = nullptr;  // the first other read, by offset
  for (const CContigMember* o = head; o; o = o->m_pNext) {
    if (o == m || o->m_bReference) continue;
    if (o->m_nOffset == 0) return n;
    if (!next) next = o;
  }
  // The next read's offset, never the reference's: a reference under the
  // trimmed columns holds no column of its own.
  return next ? n - std::min(n, next->m_nOffset) : 0;
}

void Unlink(CContigMember* m) {
  if (m->m_pPrev) m->m_pPrev->m_pNext = m->m_pNext;
  if (m->m_pNext) m->m_pNext->m_pPrev = m->m_pPrev;
  m->m_pPrev = m->m_pNext = nullptr;
}
}  // namespace

bool CContig::CanDeleteMemberBases(const CContigMember* m, int64_t column, int64_t count) const {
  const int64_t first = m->m_nOffset, end = m->GetEnd();
  // Deleting every base of a read would leave it in the contig with nothing
  // aligned, wherever its gaps are; taking a read out is Remove Sequence's work.
  if (!HasBaseOutside(m, column, count)) return false;
  if (column > first && column + count < end) return true;
  if (column != first && column + count != end) return false;
  int64_t j = column, n = count;
  WidenOverGaps(m, j, n);
  if (j <= first && j + n >= end) return false;
  // Columns trimmed off the contig's end need no read; every column that
  // stays must keep one, even when the stretch reaches the contig's end,
  // where another read may start inside it.
  const bool left = column == first;
  const int64_t kept = KeptColumns(m_pFirstMember, m, j, n, left);
  if (left) j += n - kept;
  n = kept;
  for (int64_t c = j; c < j + n; ++c) {
    bool covered = false;
    for (const CContigMember* o = m_pFirstMember; o && !covered; o = o->m_pNext)
      covered = o != m && !o->m_bReference && o->Covers(c);
    if (!covered) return false;
  }
  return true;
}

bool CContig::EditMember(CContigMember* m, int64_t j, int64_t n, char ch) {
  if (!m || (ch == ' ' && n == 0) || j < m->m_nOffset || n < 0) return false;
  int64_t p = j - m->m_nOffset;
  const int64_t len = m->m_read.GetLength();
  if (p + n > len || j >= m_consensus.GetLength()) return false;
  if (ch != ' ' || (p != 0 && p + n != len)) {
    if (ch == ' ' && !HasBaseOutside(m, j, n)) return false;
    m_history.Add(new CMemberEditUndo(this, m, p, n));
    if (n == 0) {
      m->m_read.SetBasePeak(p, 0, ch, 0, -1);
      bool othersThere = false;
      for (CContigMember* o = m_pFirstMember; o; o = o->m_pNext)
        if (o != m) {
          o->InsertGapColumns(j, 1);
          othersThere = othersThere || (!o->m_bReference && o->Covers(j));
        }
      // Where other reads cover the new column they show a gap there and the
      // gap stays the call; where the read is alone, its base is the call.
      m_consensus.SetBase(j, 0, othersThere ? ' ' : ch, 0);
      ResortAll();
      return true;
    }
    m->m_read.SetBasePeak(p, 1, ch, 0, -1);
    for (int64_t i = 1; i < n; ++i) m->m_read.SetBasePeak(p + i, 1, ' ', 0, -1);
    m_consensus.RecallRange(m_pFirstMember, j, j + n);
    if (ch == ' ') RemoveGapColumns(j, n, true);
    return true;
  }

  // A deletion at an end of the read clips the bases, so undo and the
  // clip commands can bring them back.
  const bool left = p == 0;
  WidenOverGaps(m, j, n);
  p = j - m->m_nOffset;
  if (p <= 0 && p + n >= len) return false;
  const int64_t k = KeptColumns(m_pFirstMember, m, j, n, left);
  if (n - k > 0) {
    auto* rec = new CContigTrimUndo(this, left, n, k, m);
    m_history.Add(rec);
    if (left) {
      m->ShiftLeftClip(n);
      m->m_nOffset += n;
      ResortMember(m);
      TrimLeft(n - k, rec);
      j = 0;
    } else {
      m->ShiftRightClip(-n);
      TrimRight(n - k, rec);
    }
  } else {
    m_history.Add(new CContigBaseTrimUndo(this, m, n, k, !left));
    if (left) {
      m->ShiftLeftClip(n);
      m->m_nOffset += n;
      ResortMember(m);
    } else {
      m->ShiftRightClip(-n);
    }
  }
  m_consensus.RecallRange(m_pFirstMember, j, j + k);
  RemoveGapColumns(j, k, true);
  return true;
}

bool CContig::SetConsensusBase(int64_t j, int64_t n, char ch) {
  const int64_t len = m_consensus.GetLength();
  // An inserted column past the end would be covered by no read.
  if (j < 0 || n < 0 || j >= len || j + n > len) return false;
  m_history.Add(new CConsensusUndo(this, j, n, std::max<int64_t>(n, 1)));
  if (n >= 1) {
    m_consensus.ReplaceColumns(j, n, ch);
    return true;
  }
  m_consensus.SetBase(j, 0, ch, 0);
  InsertMemberGaps(j, 1);
  ResortAll();
  return true;
}

void CContig::MarkCorrect(int64_t j) {
  if (j < 0 || j >= m_consensus.GetLength()) return;
  m_history.Add(new CConsensusUndo(this, j, 1, 1));
  m_consensus.GetStateBuffer()[size_t(j)] = CConsensusSequence::kEdited;
}

void CContig::ResetAmbiguities() {
  const int64_t len = m_consensus.GetLength();
  m_history.Add(new CConsensusUndo(this, 0, len, len));
  m_consensus.ComputeStates(m_pFirstMember);
}

bool CContig::DeleteColumns(int64_t j, int64_t n) {
  const int64_t len = m_consensus.GetLength();
  j = std::clamp<int64_t>(j, 0, len);
  n = std::min(n, len - j);
  if (j == 0) n = std::min(n, len - 1);
  if (n <= 0) return false;
  if (j == 0 || j + n == len) {
    auto* rec = new CContigTrimUndo(this, j == 0, n, 0, nullptr);
    if (j == 0) TrimLeft(n, rec);
    else TrimRight(n, rec);
    m_history.Add(rec);
  } else {
    m_history.Add(new CConsensusUndo(this, j, n, n));
    m_consensus.ClearColumns(j, n);
    RemoveGapColumns(j, n, true);
  }
  return m_consensus.GetLength() < len;
}

void CContig::TrimLeft(int64_t n, CContigTrimUndo* rec) {
  n = std::min(n, m_consensus.GetLength() - 1);
  if (n <= 0) return;
  if (rec)
    for (CContigMember* m = m_pFirstMember; m; m = m->m_pNext) {
      if (m->GetEnd() <= n) rec->m_removed.emplace_back(m);
      else if (m->m_nOffset < n) rec->AddClippedMember(m);
    }
  CutLeft(n);
  if (rec) rec->NoteFreedReads();
  m_consensus.ReplaceRange(0, n, 0);
}

void CContig::TrimRight(int64_t n, CContigTrimUndo* rec) {
  const int64_t len = m_consensus.GetLength();
  n = std::min(n, len - 1);
  if (n <= 0) return;
  const int64_t f = len - n;
  if (rec)
    for (CContigMember* m = m_pFirstMember; m; m = m->m_pNext) {
      if (m->m_nOffset >= f) rec->m_removed.emplace_back(m);
      else if (m->GetEnd() > f) rec->AddClippedMember(m);
    }
  CutRight(n);
  if (rec) rec->NoteFreedReads();
  m_consensus.ReplaceRange(f, n, 0);
}

void CContig::ReleaseFromChain(CContigMember* m) {
  if (m == m_pFirstMember) m_pFirstMember = m->m_pNext;
  // A reference leaves as a free copy: the project file keeps none, but an
  // undo of the trim can still bring it back.
  if (m->m_bReference || !m_pProject) Unlink(m);
  else m_pProject->ReleaseMember(m);
}

void CContig::CutLeft(int64_t n) {
  for (CContigMember *m = m_pFirstMember, *next; m; m = next) {
    next = m->m_pNext;
    if (m->GetEnd() <= n) {
      ReleaseFromChain(m);
      continue;
    }
    m->m_nOffset -= n;
    if (m->m_nOffset < 0) {
      m->ShiftLeftClip(-m->m_nOffset);
      m->m_nOffset = 0;
    }
  }
  m_pFirstMember = HeadOf(m_pFirstMember);
}

void CContig::CutRight(int64_t n) {
  const int64_t f = m_consensus.GetLength() - n;
  for (CContigMember *m = m_pFirstMember, *next; m; m = next) {
    next = m->m_pNext;
    if (m->m_nOffset >= f) ReleaseFromChain(m);
    else if (m->GetEnd() > f) m->ShiftRightClip(f - m->GetEnd());
  }
}

void CContig::RemoveGapColumns(int64_t j, int64_t n, bool record) {
  if (j < 0 || j >= m_consensus.GetLength() || !m_pFirstMember || m_pFirstMember->m_nOffset > j) return;
  n = std::min(n, m_consensus.GetLength() - j);
  CContigMember* m = m_pFirstMember;
  while (m && m->GetEnd() <= j) m = m->m_pNext;
  int64_t limit = j + n;
  bool removed = false;
  while (m && j < limit) {
    bool keep = m_consensus.GetStates()[size_t(j)] == CConsensusSequence::kEdited &&
                m_consensus.GetResidueView()[size_t(j)] != ' ';
    for (const CContigMember* o = m; o && !keep && o->m_nOffset <= j; o = o->m_pNext)
      keep = o->Covers(j) && LetterAt(o, j) != ' ';
    if (keep) {
      ++j;
      while (m && m->GetEnd() <= j) m = m->m_pNext;
      continue;
    }
    if (record) m_history.Add(new CContigDegapUndo(this, m, j));
    for (CContigMember* o = m; o; o = o->m_pNext) {
      if (o->m_nOffset > j) --o->m_nOffset;
      else if (o->Covers(j)) o->m_read.ReplaceRange(j - o->m_nOffset, 1, 0);
    }
    m_consensus.ReplaceRange(j, 1, 0);
    --limit;
    removed = true;
    while (m && m->GetEnd() <= j) m = m->m_pNext;
  }
  if (removed && m_pProject) m_pProject->ContigHistoryChanged();
}

void CContig::InsertMemberGaps(int64_t j, int64_t k) {
  // When no read runs across column j, moving the reads that start there
  // would leave the new columns without a read: they take the gaps instead.
  bool spanned = false;
  for (const CContigMember* m = m_pFirstMember; m && !spanned; m = m->m_pNext)
    spanned = !m->m_bReference && m->m_nOffset < j && j < m->GetEnd();
  for (CContigMember* m = m_pFirstMember; m; m = m->m_pNext) {
    const int64_t d = j - m->m_nOffset;
    if (d < 0 || (d == 0 && spanned)) m->m_nOffset += k;
    else if (d < m->m_read.GetLength())
      for (int64_t i = 0; i < k; ++i) m->m_read.SetBasePeak(d, 0, ' ', 0, -1);
  }
}

void CContig::DeleteMemberColumns(int64_t j, int64_t k) {
  for (CContigMember* m = m_pFirstMember; m; m = m->m_pNext) {
    const int64_t d = j - m->m_nOffset, len = m->m_read.GetLength();
    if (d < 0) m->m_nOffset -= k;
    else if (d < len) m->m_read.ReplaceRange(d, std::min(len, d + k) - d, 0);
  }
}

void CContig::ResortAll() {
  bool moved = false;
  for (CContigMember* m = m_pFirstMember; m;) {
    CContigMember* next = m->m_pNext;
    if (m->m_pPrev && m->m_pPrev->m_nOffset > m->m_nOffset) moved = m->Resort() || moved;
    m = next;
  }
  if (!moved) return;
  m_pFirstMember = HeadOf(m_pFirstMember);
  if (m_pProject) m_pProject->SendHint(0, nullptr);
}

void CContig::ResortMember(CContigMember* m) {
  if (!m->Resort()) return;
  m_pFirstMember = HeadOf(m);
  if (m_pProject) m_pProject->SendHint(0, nullptr);
}

// The contig commands of the windows, passed through the project so that the
// modified state and every view of the project follow each change.
#include <algorithm>

#include "assembly/model/ContigUndo.h"

namespace {
// Out-of-range columns read as a gap.
char ConsensusLetter(const CContig& contig, int64_t column) {
  std::string_view letters = contig.m_consensus.GetResidueView();
  return column >= 0 && column < static_cast<int64_t>(letters.size()) ? letters[size_t(column)] : ' ';
}
}  // namespace

// A gap deletes count bases from position. A letter overwrites position and turns the next count-1
// bases into gaps, so for count 3 with 'A' the check covers position+1 and position+2. Count 0
// with a letter inserts a column.
bool CSeqProjectCore::TypeInRead(CContig& contig, CContigMember* read, int64_t position, int64_t count, char letter) {
  if (!read || count < 0) return false;
  const bool gap = letter == ' ';
  const int64_t from = gap ? position : position + 1;
  const int64_t checked = gap ? count : count - 1;
  if (checked > 0 && !contig.CanDeleteMemberBases(read, from, checked)) return false;
  const bool gapInConsensus = ConsensusLetter(contig, position) == ' ';
  const int64_t before = contig.m_consensus.GetLength();
  if (!contig.EditMember(read, position, count, letter)) return false;
  // Gap columns may appear or vanish when several columns change, on a deletion, or when the
  // column was a gap in the consensus.
  CUpdateRange hint(count > 1 || gap || gapInConsensus ? kUpdateMember | kUpdateGapColumns : kUpdateMember);
  hint.m_nPos = position;
  hint.m_nOldLen = count;
  // The new length is count plus the change in consensus length: an insertion (count 0) gives 1,
  // and deleting 3 columns that then collapse gives 0.
  hint.m_nNewLen = count + contig.m_consensus.GetLength() - before;
  hint.m_pObject = read;
  hint.m_pContig = &contig;
  SendHint(0, &hint);
  ContigHistoryChanged();
  return true;
}

void CSeqProjectCore::TypeConsensus(CContig& contig, int64_t position, int64_t count, char letter) {
  const bool gapInConsensus = ConsensusLetter(contig, position) == ' ';
  if (!contig.SetConsensusBase(position, count, letter)) return;
  CUpdateRange hint(count > 1 || gapInConsensus || letter == ' ' ? kUpdateReplaced | kUpdateGapColumns
                                                                 : kUpdateReplaced);
  hint.m_nPos = position;
  hint.m_nOldLen = count;
  // Count 0 inserts one column, so the new length is never below 1.
  hint.m_nNewLen = std::max<int64_t>(count, 1);
  hint.m_pContig = &contig;
  SendHint(0, &hint);
  ContigHistoryChanged();
}

bool CSeqProjectCore::DeleteColumns(CContig& contig, int64_t position, int64_t count) {
  const int64_t before = contig.m_consensus.GetLength();
  const bool shorter = contig.DeleteColumns(position, count);
  // Members are redrawn only when columns were actually removed.
  CUpdateRange hint(kUpdateReplaced | kUpdateGapColumns | (shorter ? kUpdateMember : 0));
  hint.m_nPos = position;
  hint.m_nOldLen = count;
  hint.m_nNewLen = count + contig.m_consensus.GetLength() - before;
  hint.m_pContig = &contig;
  SendHint(0, &hint);
  ContigHistoryChanged();
  return shorter;
}

void CSeqProjectCore::MarkCorrect(CContig& contig, int64_t position) {
  contig.MarkCorrect(position);
  CUpdateRange hint(kUpdateReplaced);
  hint.m_nPos = position;
  hint.m_nOldLen = hint.m_nNewLen = 1;
  hint.m_pContig = &contig;
  SendHint(0, &hint);
  ContigHistoryChanged();
}

void CSeqProjectCore::ReverseContig(CContig& contig) {
  contig.ReverseComplement();
  CUpdateRange hint(kUpdateReversed);
  hint.m_pContig = &contig;
  SendHint(0, &hint);
  ContigHistoryChanged();
}

void CSeqProjectCore::SetNumberingOrigin(CContig& contig, int64_t position) {
  contig.SetNumberingOrigin(position);
  CUpdateRange hint(kUpdateOrigin);
  hint.m_pContig = &contig;
  SendHint(0, &hint);
  ContigHistoryChanged();
}

void CSeqProjectCore::ReorderReads(CContig& contig, const std::vector<CContig::MemberOrder>& before,
                                   int64_t viewValue) {
  // The new orders are already set on the members, so a list whose old orders all match means
  // nothing changed and no record is added.
  if (std::none_of(before.begin(), before.end(),
                   [](const CContig::MemberOrder& p) { return p.order != p.member->m_nDisplayOrder; }))
    return;
  contig.RecordOrderChange(before, viewValue);
  ContigHistoryChanged();
}

// Walks back from the current record through group-flagged records, stopping after the first
// unflagged one. Undo is possible only when every record in that run can apply.
bool CContig::CanUndo() const {
  const CUndo* r = m_history.m_pCurrent;
  if (r == &m_history.m_head) return false;
  for (; r != &m_history.m_head; r = r->m_pPrev) {
    if (!r->CanApply()) return false;
    if (!r->m_bGroup) break;
  }
  return true;
}

// Checks the next record and every group-flagged record after it.
bool CContig::CanRedo() const {
  const CUndo* next = m_history.m_pCurrent->m_pNext;
  if (!next) return false;
  for (const CUndo* r = next; r && (r == next || r->m_bGroup); r = r->m_pNext)
    if (!r->CanApply()) return false;
  return true;
}

// Applies records backwards, sending one hint after each. It continues while the applied record
// was group-flagged and the head has not been reached.
void CSeqProjectCore::ContigUndo(CContig& contig) {
  CUndoList& history = contig.m_history;
  CUpdateRange hint(kUpdateCaret);
  hint.m_pContig = &contig;
  if (!contig.CanUndo()) return;
  for (;;) {
    CUndo* rec = history.m_pCurrent;
    rec->Apply(&hint);
    history.m_pCurrent = rec->m_pPrev;
    SendHint(0, &hint);
    if (!rec->m_bGroup || history.m_pCurrent == &history.m_head) break;
  }
  ContigHistoryChanged();
}

// Applies records forwards and continues while the following record is group-flagged.
void CSeqProjectCore::ContigRedo(CContig& contig) {
  CUndoList& history = contig.m_history;
  CUpdateRange hint(kUpdateCaret);
  hint.m_pContig = &contig;
  if (!contig.CanRedo()) return;
  CUndo* next = history.m_pCurrent->m_pNext;
  for (;;) {
    history.m_pCurrent = next;
    next->Apply(&hint);
    SendHint(0, &hint);
    next = history.m_pCurrent->m_pNext;
    if (!next || !next->m_bGroup) break;
  }
  ContigHistoryChanged();
}

// A rename adds no undo record. Hint 4 is sent with no range.
void CSeqProjectCore::RenameContig(CContig& contig, const std::u16string& text) {
  contig.m_name = text;
  contig.m_history.m_pSaved = nullptr;  // a renamed contig counts as changed
  MarkModified();
  SendHint(4, nullptr);
}

namespace {
// Walks the columns from a on; test(read, column) is asked only for reads
// covering the column. Returns the first column where it holds, or -1.
template <typename Test>
int64_t FindNextColumn(const CContig& contig, int64_t a, Test test) {
  // The chain must be sorted by offset, because the inner loop stops at the first read starting
  // past the column.
  const CContigMember* cur = contig.m_pFirstMember;
  while (cur && cur->m_bReference) cur = cur->m_pNext;
  // A start before the first read returns -1 rather than moving to that read.
  if (!cur || a < cur->m_nOffset) return -1;
  for (;;) {
    while (cur && (cur->m_bReference || cur->GetEnd() <= a)) cur = cur->m_pNext;
    if (!cur) return -1;
    // A column no read covers is skipped up to the next read's start.
    if (cur->m_nOffset > a) a = cur->m_nOffset;
    for (const CContigMember* m = cur; m && m->m_nOffset <= a; m = m->m_pNext)
      if (!m->m_bReference && m->Covers(a) && test(cur, m, a)) return a;
    ++a;
  }
}
}  // namespace

int64_t FindNextPointMutation(const CContig& contig, int64_t column) {
  return FindNextColumn(contig, column, [](const CContigMember* first, const CContigMember* m, int64_t a) {
    // The column pointer starts at the first read still covering the column.
    return m->HasConflictAt(CContigColumnPtr(first, a, false));
  });
}

int64_t FindNextHeterozygous(const CContig& contig, int64_t column) {
  return FindNextColumn(contig, column, [](const CContigMember*, const CContigMember* m, int64_t a) {
    // Reads without trace points are never heterozygous; the position is taken relative to the
    // read's offset.
    return m->m_traces.GetPointCount() > 0 && m->m_read.IsHeterozygousAt(a - m->m_nOffset, m->m_traces);
  });
}

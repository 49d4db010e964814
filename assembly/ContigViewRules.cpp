// The window-free rules of the contig window (see ContigViewRules.h).
#include "assembly/ContigViewRules.h"

#include <algorithm>

#include "assembly/model/ProjectModel.h"
#include "platform/core/Text.h"

namespace contigview {
namespace {
// The number of a read's base at a column: its bases up to and including
// the column (clamped into the read), shifted by the contig's origin.
int64_t ReadNumber(const CContigMember& m, int64_t column, int64_t origin) {
  const int64_t len = m.m_read.GetLength();
  // With no bases there is nothing to count, so only the origin shift is returned.
  if (len == 0) return -origin;
  // Columns left of the read count from its first position and columns past it from its last; e.g.
  // offset 10, length 5, column 40 gives p = 4, so all five positions are counted.
  const int64_t p = std::clamp<int64_t>(column - m.m_nOffset, 0, len - 1);
  return m.m_read.CountResidues(p + 1) - origin;
}

std::u16string BaseText(int64_t number, bool withQuality, int quality) {
  // The quality appears only when asked for; callers pass 0 otherwise and it is dropped.
  if (withQuality) return FormatText(u"%s %Id  Quality %d", {u"Base", number, quality});
  return FormatText(u"Base %Id", {number});
}
}  // namespace

std::u16string StatusText(const CContig& contig, const CaretState& s) {
  const CConsensusSequence& cons = contig.m_consensus;
  const int64_t L = cons.GetLength();
  // A caret in a read row is numbered within that read; anything else is numbered on the
  // consensus, with the selection taking precedence over the caret.
  if (!s.inConsensus && s.selMember) {
    const CContigMember& m = *s.selMember;
    const int64_t n = ReadNumber(m, s.caret, contig.m_nOrigin);
    const int64_t p = s.caret - m.m_nOffset;
    // Outside the read the number is clamped to its ends, but there is no quality there, so none
    // is shown.
    const bool inside = p >= 0 && p < m.m_read.GetLength();
    const bool q = inside && m.m_read.HasQuality();
    return BaseText(n, q, q ? *m.m_read.GetQualityData(p) : 0);
  }
  const bool quals = cons.HasQuality();
  if (s.selStart >= 0 && s.selEnd > s.selStart) {
    const int64_t a = contig.DisplayedNumber(s.selStart);
    const int64_t b = contig.DisplayedNumber(s.selEnd - 1);
    // A selection whose two ends show the same number (say two columns, the second a gap) falls
    // through to the single-base text, with quality only for a one-column selection inside the
    // consensus.
    if (b > a) return FormatText(u"Bases %Id-%Id", {a, b});
    const bool one = s.selEnd - s.selStart == 1 && quals && s.selStart < L;
    return BaseText(a, one, one ? *cons.GetQualityData(s.selStart) : 0);
  }
  // A caret past the end is shown as the last column; on an empty consensus max keeps the column
  // at 0.
  const int64_t n = contig.DisplayedNumber(std::min(s.caret, std::max<int64_t>(L - 1, 0)));
  const bool q = quals && s.caret >= 0 && s.caret < L;
  return BaseText(n, q, q ? *cons.GetQualityData(s.caret) : 0);
}

int64_t FindNextError(const CContig& contig, int64_t from) {
  const std::vector<uint8_t>& states = contig.m_consensus.GetStates();
  // The state list may be shorter than the consensus, so the scan stops at whichever ends first.
  const int64_t L = std::min<int64_t>(contig.m_consensus.GetLength(), int64_t(states.size()));
  for (int64_t i = std::max<int64_t>(from, 0); i < L; ++i)
    if (states[size_t(i)] == 0) return i;
  return -1;
}

int64_t FindNextN(const CContig& contig, int64_t from) {
  const std::string_view r = contig.m_consensus.GetResidueView();
  for (int64_t i = std::max<int64_t>(from, 0); i < int64_t(r.size()); ++i)
    if (r[size_t(i)] == 'N' || r[size_t(i)] == 'n') return i;
  return -1;
}

int64_t MarkCorrectColumn(const CContig& contig, const CaretState& s) {
  int64_t column = s.caret;
  if (s.selStart >= 0) {
    // More than one column turns the command off; an empty selection (end not past start) leaves
    // the caret in use.
    if (s.selEnd - s.selStart > 1) return -1;
    if (s.selEnd - s.selStart == 1) column = s.selStart;
  }
  const std::vector<uint8_t>& states = contig.m_consensus.GetStates();
  if (column < 0 || column >= contig.m_consensus.GetLength() || column >= int64_t(states.size())) return -1;
  const uint8_t st = states[size_t(column)];
  // Only states 0 and 3 can be marked correct.
  return st == 0 || st == 3 ? column : -1;
}

bool CanRemoveSequence(const CContig& contig, const CContigMember* selected) {
  if (!selected) return false;
  for (const CContigMember* m = contig.m_pFirstMember; m; m = m->m_pNext)
    if (m != selected && !m->m_bReference) return true;
  return false;
}

bool CanSplitContig(const CContig& contig, const CContigMember* selected) {
  return selected && selected != contig.m_pFirstMember;
}

bool HasReference(const CContig& contig) {
  for (const CContigMember* m = contig.m_pFirstMember; m; m = m->m_pNext)
    if (m->m_bReference) return true;
  return false;
}

std::pair<int64_t, int64_t> AnalysisRange(const CContig& contig, int64_t selStart, int64_t selEnd) {
  const CConsensusSequence& cons = contig.m_consensus;
  // Needs at least two columns. Both ends are clamped to the length and turned from columns into
  // base counts, so gaps drop out; e.g. a start at column 5 with one gap among columns 0 to 4
  // becomes residue 4.
  if (selStart >= 0 && selStart + 1 < selEnd) {
    const int64_t L = cons.GetLength();
    return {cons.CountResidues(std::min(selStart, L)), cons.CountResidues(std::min(selEnd, L))};
  }
  return {0, cons.CountResidues(cons.GetLength())};
}

std::pair<int64_t, int64_t> CopyRange(const CaretState& s, int64_t consensusLength) {
  // No selection, or an empty one, copies nothing.
  if (s.selStart < 0 || s.selEnd <= s.selStart) return {0, 0};
  if (s.inConsensus) {
    const int64_t a = std::clamp<int64_t>(s.selStart, 0, consensusLength);
    return {a, std::clamp<int64_t>(s.selEnd, a, consensusLength)};
  }
  if (!s.selMember) return {0, 0};
  const int64_t len = s.selMember->m_read.GetLength();
  // E.g. offset 100, read length 8, selection 95 to 110: the start clamps from -5 to 0 and the end
  // from 10 to 8, giving {0, 8}; the end is never clamped below the start, so the range is never
  // reversed.
  const int64_t a = std::clamp<int64_t>(s.selStart - s.selMember->m_nOffset, 0, len);
  return {a, std::clamp<int64_t>(s.selEnd - s.selMember->m_nOffset, a, len)};
}

}  // namespace contigview

/*
 * Undo records whose Apply swaps the saved state with the target's, so successive calls alternate
 * undo and redo. The case record either restores a saved mixed-case copy or converts the whole
 * text, and it flips its direction each time. The trim record discards saved trims that no longer
 * fit the length. Each record can fill in a hint describing the affected range.
 */
#include "seqdata/SequenceUndo.h"

#include <algorithm>
#include <cstring>

#include "seqdata/Residues.h"

void CCaseUndo::SaveMixedCase() {
  std::string_view text = m_target.GetResidueView();
  // A text without letters passes both tests and is not saved.
  bool allLower = std::all_of(text.begin(), text.end(), [](char c) { return c == LowerCase(c); });
  bool allUpper = std::all_of(text.begin(), text.end(), [](char c) { return c == UpperCase(c); });
  if (allLower || allUpper) return;
  m_saved.emplace(text);
}

void CCaseUndo::Apply(CUpdateRange* hint) {
  char* residues = m_target.GetResidueBuffer();
  int64_t len = m_target.GetLength();
  if (m_saved) {
    // Case conversion keeps the length, and later edits are undone before
    // this record is, so the text fits; never write past either end.
    std::memcpy(residues, m_saved->data(), static_cast<size_t>(std::min<int64_t>(len, m_saved->size())));
    m_saved.reset();
  } else {
    // Saved before converting, so the next Apply restores the mixed case exactly rather than
    // converting back.
    SaveMixedCase();
    for (int64_t i = 0; i < len; ++i) residues[i] = m_bToLower ? LowerCase(residues[i]) : UpperCase(residues[i]);
  }
  m_bToLower = !m_bToLower;
  if (hint) {
    hint->m_nFlags |= kUpdateReplaced;
    hint->m_nPos = 0;
    hint->m_nOldLen = hint->m_nNewLen = len;
  }
}

void CStrandTypeUndo::Apply(CUpdateRange* hint) {
  std::swap(m_target.m_bCircular, m_bSavedCircular);
  if (hint) {
    hint->m_nPos = 0;
    hint->m_nOldLen = hint->m_nNewLen = m_target.GetLength();
  }
}

void CTrimUndo::Apply(CUpdateRange* hint) {
  int64_t len = m_target.GetLength();
  // Saved trims beyond the current length become -1 (unset).
  int64_t left = m_nSavedLeft > len ? -1 : m_nSavedLeft;
  int64_t right = m_nSavedRight > len ? -1 : m_nSavedRight;
  m_nSavedLeft = m_target.GetLeftTrim();
  m_nSavedRight = m_target.GetRightTrim();
  m_target.SetTrims(std::max<int64_t>(left, -1), std::max<int64_t>(right, -1));
  m_target.m_nVector5Id = m_target.m_nVector3Id = -1;
  if (hint) hint->m_nFlags |= kUpdateKeepCaret;
}

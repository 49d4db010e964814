// Undo records of residue edits in single-sequence documents, and of the
// reverse complement of a nucleotide document. Applying a record exchanges
// the stretch it keeps with the one the sequence holds now, so the same
// record undoes and redoes alternately.
#pragma once

#include <cstdint>
#include <utility>

#include "appcore/Undo.h"
#include "seqdata/Sequence.h"
#include "seqdata/TraceSequence.h"

namespace sequndo {
// The copy and replace operations of each sequence class: nucleotides carry
// their qualities, trace sequences their qualities and peaks.
inline void CopyStretch(CNucSequenceBase& to, const CNucSequenceBase& from, int64_t pos, int64_t count) {
  to.AssignSelection(from, pos, pos + count);
}
inline void CopyStretch(CTraceSequence& to, const CTraceSequence& from, int64_t pos, int64_t count) {
  to.AssignSelection(from, pos, pos + count);
}
inline void CopyStretch(CProtSequence& to, const CProtSequence& from, int64_t pos, int64_t count) {
  to.AssignRange(from, pos, pos + count);
}
inline void PutStretch(CNucSequenceBase& target, int64_t pos, int64_t count, const CNucSequenceBase& src) {
  target.ReplaceFrom(pos, count, src, 0, src.GetLength());
}
inline void PutStretch(CTraceSequence& target, int64_t pos, int64_t count, const CTraceSequence& src) {
  target.ReplaceFromWithPeaks(pos, count, src, 0, src.GetLength());
}
inline void PutStretch(CProtSequence& target, int64_t pos, int64_t count, const CProtSequence& src) {
  target.ReplaceFrom(pos, count, src, 0, src.GetLength());
}
inline bool HasGap(const CSequence& s) { return s.GetResidueView().find(' ') != std::string_view::npos; }
}  // namespace sequndo

template <class T>
class CSeqUndo : public CUndo {
 public:
  // Keeps residues [pos, pos + count) of target; newLength residues are
  // about to take their place.
  CSeqUndo(T* target, int64_t pos, int64_t count, int64_t newLength)
      : m_pTarget(target), m_nPos(pos), m_nSavedLength(count), m_nCurrentLength(newLength) {
    sequndo::CopyStretch(m_saved, *target, pos, count);
  }

  void Apply(CUpdateRange* hint) override {
    T temp(std::move(m_saved));
    m_saved = T();
    sequndo::CopyStretch(m_saved, *m_pTarget, m_nPos, m_nCurrentLength);
    sequndo::PutStretch(*m_pTarget, m_nPos, m_nCurrentLength, temp);
    std::swap(m_nSavedLength, m_nCurrentLength);
    if (hint) {
      hint->m_nFlags |= kUpdateReplaced;
      if (sequndo::HasGap(temp) || sequndo::HasGap(m_saved)) hint->m_nFlags |= kUpdateGapColumns;
      hint->m_nPos = m_nPos;
      hint->m_nOldLen = m_nSavedLength;
      hint->m_nNewLen = m_nCurrentLength;
    }
  }

  // After a paste: the number of residues the paste put there.
  void SetCurrentLength(int64_t n) { m_nCurrentLength = n; }
  int64_t GetSavedLength() const { return m_nSavedLength; }
  int64_t GetCurrentLength() const { return m_nCurrentLength; }
  const T& GetSaved() const { return m_saved; }

 private:
  T* m_pTarget;
  T m_saved;
  int64_t m_nPos;
  int64_t m_nSavedLength;
  int64_t m_nCurrentLength;
};

class CNucSeqDocBase;

// Reverse+Complement of a whole nucleotide document.
class CNucRevCompUndo : public CUndo {
 public:
  explicit CNucRevCompUndo(CNucSeqDocBase* doc) : m_pDoc(doc) {}
  void Apply(CUpdateRange* hint) override;

 private:
  CNucSeqDocBase* m_pDoc;
};

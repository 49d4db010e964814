// The residue edits every sequence document kind makes over its own
// sequence class: the undo record first, then the change, then the hint.
#pragma once

#include <algorithm>
#include <memory>

#include "appcore/ActivityMask.h"
#include "platform/Doc.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqUndo.h"

// The residue edits of both document kinds, over their own sequence class.
template <class T>
inline void ReplaceWithResidueIn(CSeqDoc* doc, T& seq, int64_t pos, int64_t count, char residue) {
  CActivityScope act(ActivityBitMask(kActReplaceResidues));
  pos = std::clamp<int64_t>(pos, 0, seq.GetLength());
  count = std::clamp<int64_t>(count, 0, seq.GetLength() - pos);
  doc->AddUndo(new CSeqUndo<T>(&seq, pos, count, 1));
  seq.SetResidue(pos, count, residue);
  SendRangeHint(doc, kUpdateReplaced, pos, count, 1);
}

template <class T>
inline void DeleteResiduesIn(CSeqDoc* doc, T& seq, int64_t pos, int64_t count) {
  // A negative count would make the stretch run backwards: refused like a
  // range outside the sequence.
  if (pos < 0 || count < 0 || pos + count > seq.GetLength()) return;
  doc->AddUndo(new CSeqUndo<T>(&seq, pos, count, 0));
  // The very replacement the record's redo makes, so that both leave the
  // same sequence: the has-quality flag goes with the last quality above 1.
  if (pos < seq.GetLength() && count > 0) sequndo::PutStretch(seq, pos, count, T());
  SendRangeHint(doc, kUpdateReplaced, pos, count, 0);
}
// A paste: the record is made first, kept only when something came in.
template <class T, class Paste, class After>
inline int64_t PasteResiduesIn(CSeqDoc* doc, T& seq, int64_t pos, int64_t count, Paste paste, After afterPaste) {
  pos = std::clamp<int64_t>(pos, 0, seq.GetLength());
  count = std::clamp<int64_t>(count, 0, seq.GetLength() - pos);
  auto record = std::make_unique<CSeqUndo<T>>(&seq, pos, count, 0);
  const int64_t inserted = paste(seq, pos, count);
  if (inserted == 0) return 0;
  record->SetCurrentLength(inserted);
  doc->AddUndo(record.release());
  afterPaste();
  SendRangeHint(doc, kUpdateReplaced, pos, count, inserted);
  return inserted;
}

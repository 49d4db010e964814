// Undo history shared by every document that can take back its edits, and the
// update hints through which a document tells its views what changed.
//
// One record serves undo and redo alike: applying it swaps the state it holds
// with the document's, so applying it again puts the change back.
#pragma once

#include <cstdint>

#include "platform/core/Object.h"

class CUpdateRange;
class CContigMember;

class CUndo {
 public:
  CUndo() = default;
  // Deletes the records after this one. The chain is walked, not recursed,
  // so a history of any length can go without exhausting the stack.
  virtual ~CUndo();
  CUndo(const CUndo&) = delete;
  CUndo& operator=(const CUndo&) = delete;

  // Whether the record may still be applied (a record can depend on state
  // that later operations take away).
  virtual bool CanApply() const { return true; }
  // Swaps the saved state with the document's and adds to the hint.
  virtual void Apply(CUpdateRange* hint) {}

  CUndo* m_pPrev = nullptr;  // for the first record: the list head
  CUndo* m_pNext = nullptr;  // owned
  bool m_bGroup = false;     // undone and redone together with the record before it
};

class CUndoList {
 public:
  CUndoList() = default;
  ~CUndoList();
  CUndoList(const CUndoList&) = delete;
  CUndoList& operator=(const CUndoList&) = delete;

  // Drops the redo chain (forgetting the saved mark when it was in it) and
  // appends rec, which becomes current. The list owns rec from now on.
  void Add(CUndo* rec);
  // Takes over other's records and positions; other is left empty.
  void MoveFrom(CUndoList& other);

  CUndo* GetHead() { return &m_head; }
  const CUndo* GetHead() const { return &m_head; }
  bool CanUndo() const { return m_pCurrent != &m_head && m_pCurrent->CanApply(); }
  bool CanRedo() const { return m_pCurrent->m_pNext && m_pCurrent->m_pNext->CanApply(); }
  // The document is unmodified exactly when the current record is the saved one.
  bool IsAtSaved() const { return m_pCurrent == m_pSaved; }
  void MarkSaved() { m_pSaved = m_pCurrent; }

  // One step of Edit/Undo and Edit/Redo, without the grouping loop that the
  // documents run: applies one record and moves the current position.
  // Return whether the document is modified afterwards.
  bool UndoOne(CUpdateRange* hint);
  bool RedoOne(CUpdateRange* hint);
  // Whether the step just taken continues into the next one of a group.
  bool UndoContinuesGroup() const;
  bool RedoContinuesGroup() const;

  CUndo m_head;
  CUndo* m_pCurrent = &m_head;
  CUndo* m_pSaved = &m_head;  // null once that record is gone
};

// Bits of CUpdateRange::m_nFlags.
enum : int32_t {
  kUpdateCaret = 0x1,         // put the caret at m_nPos
  kUpdateReplaced = 0x2,      // [m_nPos, m_nPos + m_nOldLen) became m_nNewLen residues
  kUpdateReversed = 0x4,      // the whole sequence was reverse-complemented
  kUpdateCaretBack = 0x8,     // the caret moves back by m_nPos columns
  kUpdateMember = 0x10,       // a read of a contig was edited (m_pObject)
  kUpdateReserved = 0x20,
  kUpdateGapColumns = 0x40,   // with 0x2: gap characters were involved
  kUpdateTraceScales = 0x80,  // alone: chromatogram scales were reset
  kUpdatePeak = 0x100,        // a change inside one base of a chromatogram
  kUpdateKeepCaret = 0x200,   // leave caret and selection alone
  kUpdateReorder = 0x400,     // the order of a contig's reads changed
  kUpdateContigGone = 0x800,  // a contig is going away (m_pObject)
  kUpdateOrigin = 0x1000,     // the numbering origin changed
};

// The update hint for changes of a sequence or a contig.
class CUpdateRange : public CObject {
 public:
  CUpdateRange() = default;
  explicit CUpdateRange(int32_t flags) : m_nFlags(flags) {}
  ~CUpdateRange() override = default;

  int32_t m_nFlags = 0;
  int64_t m_nPos = 0;
  int64_t m_nOldLen = 0;
  int64_t m_nNewLen = 0;
  void* m_pObject = nullptr;
  void* m_pContig = nullptr;  // the contig a contig change belongs to, or null
};

// The update hint that names a read of a project moved between the
// unassembled list and a contig.
class CProjectUpdate : public CObject {
 public:
  CProjectUpdate() = default;
  explicit CProjectUpdate(CContigMember* member, void* other = nullptr) : m_pMember(member), m_pOther(other) {}
  ~CProjectUpdate() override = default;

  CContigMember* m_pMember = nullptr;
  void* m_pOther = nullptr;
};

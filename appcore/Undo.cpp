/*
 * Keeps undo history as a doubly linked chain of records that hangs off a head record inside the
 * list. m_pCurrent marks the last applied record and m_pSaved the record that matched the saved
 * file. Undo applies the current record and steps back; redo steps forward and applies. One method
 * serves both because each record swaps its state with the document's. Each record owns the one
 * after it, so deleting a record frees the rest of the chain, and Add deletes everything after the
 * current record before appending.
 */
#include "appcore/Undo.h"

CUndo::~CUndo() {
  // The chain is detached first, then freed one record at a time.
  CUndo* rec = m_pNext;
  m_pNext = nullptr;
  while (rec) {
    CUndo* next = rec->m_pNext;
    rec->m_pNext = nullptr;  // so its own destructor has nothing left to walk
    delete rec;
    rec = next;
  }
}

CUndoList::~CUndoList() {
  CUndo* first = m_head.m_pNext;
  m_head.m_pNext = nullptr;
  // After the list's pointers are reset, deleting the first record frees the whole chain through
  // ~CUndo. m_head's own destructor then finds m_pNext null.
  m_pCurrent = &m_head;
  m_pSaved = nullptr;
  if (first) {
    first->m_pPrev = nullptr;
    delete first;
  }
}

void CUndoList::Add(CUndo* rec) {
  if (CUndo* redo = m_pCurrent->m_pNext) {
    // If the saved record is in the discarded redo chain, no reachable state matches the file any
    // more. m_pSaved becomes null, and IsAtSaved stays false until MarkSaved.
    for (CUndo* r = redo; r; r = r->m_pNext)
      if (r == m_pSaved) {
        m_pSaved = nullptr;
        break;
      }
    // The chain is detached before the delete, so the current record keeps no link into freed
    // memory.
    m_pCurrent->m_pNext = nullptr;
    delete redo;
  }
  rec->m_pPrev = m_pCurrent;
  rec->m_pNext = nullptr;
  m_pCurrent->m_pNext = rec;
  m_pCurrent = rec;
}

void CUndoList::MoveFrom(CUndoList& other) {
  if (&other == this) return;
  if (CUndo* mine = m_head.m_pNext) {
    m_head.m_pNext = nullptr;
    delete mine;
  }
  m_head.m_pNext = other.m_head.m_pNext;
  m_head.m_bGroup = other.m_head.m_bGroup;
  // Positions that pointed at other's head move to this list's head. Pointers into the chain stay
  // valid because the records themselves change owner.
  m_pCurrent = other.m_pCurrent == &other.m_head ? &m_head : other.m_pCurrent;
  m_pSaved = other.m_pSaved == &other.m_head ? &m_head : other.m_pSaved;
  // The first record's back link named other's head, so it is repointed here.
  if (m_head.m_pNext) m_head.m_pNext->m_pPrev = &m_head;
  other.m_head.m_pNext = nullptr;
  other.m_pCurrent = &other.m_head;
  // other is left empty and at its saved mark, like a new list.
  other.m_pSaved = &other.m_head;
}

bool CUndoList::UndoOne(CUpdateRange* hint) {
  if (m_pCurrent == &m_head) return false;
  m_pCurrent->Apply(hint);
  m_pCurrent = m_pCurrent->m_pPrev;
  // The result is "modified" unless the step reached the saved record: with saved at A and current
  // at B, undoing B returns false.
  return m_pCurrent != m_pSaved;
}

bool CUndoList::RedoOne(CUpdateRange* hint) {
  if (!m_pCurrent->m_pNext) return false;
  m_pCurrent = m_pCurrent->m_pNext;
  m_pCurrent->Apply(hint);
  return m_pCurrent != m_pSaved;
}

bool CUndoList::UndoContinuesGroup() const {
  // After an undo, m_pCurrent->m_pNext is the record just undone. Its group flag ties it to the
  // record now current, which must be a real record and applicable for the group to go on.
  return m_pCurrent->m_pNext && m_pCurrent->m_pNext->m_bGroup && m_pCurrent != &m_head && m_pCurrent->CanApply();
}

bool CUndoList::RedoContinuesGroup() const {
  const CUndo* next = m_pCurrent->m_pNext;
  return next && next->m_bGroup && next->CanApply();
}

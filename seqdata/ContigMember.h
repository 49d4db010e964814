// One read of a sequencing project. The whole read is kept in three parts:
// the aligned part that takes part in a contig (with gaps " " where the
// alignment needs them) and the bases clipped off before and after it.
// Clipping moves bases between the parts and never loses any. A read lies in
// a contig when one of its contig links is set; the project links every read,
// free or placed, through its project links.
#pragma once

#include <cstdint>
#include <string>

#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"

class CContigColumnPtr;
class CInputFile;
class CSeqProjectCore;

// A fresh read id: ids count up from 1 over the whole run and are never
// given twice, so a read made at a freed read's address still differs.
uint64_t NewReadId();

class CContigMember {
 public:
  CContigMember() = default;
  // Copies the aligned part, traces, vector ids, offset, scale, order,
  // flags, name and path; the copy is a read of its own (a new read id) with
  // no links and empty clip parts.
  CContigMember(const CContigMember& other);
  CContigMember& operator=(const CContigMember&) = delete;
  ~CContigMember() = default;

  int64_t GetEnd() const { return m_nOffset + m_read.GetLength(); }
  bool Covers(int64_t c) const { return m_nOffset <= c && c < GetEnd(); }
  bool IsFree() const { return !m_pPrev && !m_pNext; }

  // Clip moves (see the class comment). Deltas are clamped to what the
  // parts hold.
  void ShiftLeftClip(int64_t delta);
  void ShiftRightClip(int64_t delta);
  // left, right: positions in the aligned part (-1 none); everything before
  // left and from right on is clipped. Returns the new left trim (0).
  int64_t ApplyTrims(int64_t left, int64_t right);
  void UnclipAll();
  // Old files kept one clip part; the aligned part's stored left trim says
  // where its left clip ended.
  void SplitOldClip();
  // The whole read with trims at the clip borders (-1 where a clip is empty).
  void GetFullSequence(CTraceSequence& target) const;
  void ReverseComplement();
  // Deletes the first n positions of the aligned part (moving n past gaps);
  // always empties the left clip. Returns the advanced n.
  int64_t CutStart(int64_t n);
  // Deletes the aligned part from n on (moved back over gaps) and empties the
  // right clip; nothing when n is at or past the end.
  void CutEnd(int64_t n);

  // Makes room for count gap columns at the contig column: a member starting
  // at or after it moves right; one that spans it gets gaps inserted.
  void InsertGapColumns(int64_t column, int64_t count);
  // This member's base at the cursor's column is good (MinMutationQ) and a
  // good base of another counting member there differs from it.
  bool HasConflictAt(const CContigColumnPtr& cursor) const;

  // Member list operations.
  static CContigMember* InsertByOffset(CContigMember* anchor, CContigMember* added);
  bool Resort();
  int64_t NormaliseStart();
  int64_t TrimReferenceEnd();
  CContigMember* FindBaseAt(int64_t column);
  CContigMember* FindCoverageBreak();

  // Reads the file's one sequence (text or trace file) into the aligned
  // part, name, traces and orientation, gaps removed; without a file the
  // read's own path is opened. Throws the input file's exceptions.
  void LoadFromFile(CInputFile* file = nullptr);

  // Takes back what a window opened on this read changed: its name,
  // orientation, whole sequence with traces, and its trims, which become
  // the clips. A read whose bases changed and that had no trims gets the
  // project's automatic ones. Marks the project modified when anything
  // changed. A read placed in a contig takes nothing back. (Defined with the
  // project code.)
  void UpdateFromDocument(CSeqProjectCore& project, const CTraceSequence& doc, const CTraces& traces,
                          const std::u16string& name, bool reversed);

  CContigMember* m_pPrev = nullptr;  // in the contig
  CContigMember* m_pNext = nullptr;
  CContigMember* m_pPrevInProject = nullptr;
  CContigMember* m_pNextInProject = nullptr;
  CTraceSequence m_read;  // the aligned part
  CTraceSequence m_leftClip;
  CTraceSequence m_rightClip;
  CTraces m_traces;
  int32_t m_nVector5Id = -1;
  int32_t m_nVector3Id = -1;
  int64_t m_nOffset = 0;  // contig column of the aligned part's first position
  int32_t m_nTraceScale = 32;
  int32_t m_nDisplayOrder = -1;
  bool m_bReversed = false;
  bool m_bWasReversed = false;
  bool m_bReference = false;
  // Counts the changes of the read while it is free (taken out of a contig,
  // edits taken back from its window, new trims), so an undo that would put
  // it back as it was can see that it changed since.
  uint32_t m_nChanges = 0;
  std::u16string m_name;
  std::u16string m_path;
  // Undo records name reads by this id, never by address. Not saved: a
  // loaded read gets a new one.
  uint64_t m_nId = NewReadId();
};

// Reverse-complements a contig's members (or a lone read) and mirrors their
// offsets; members of equal offset keep their chain order. Returns the head.
CContigMember* ReverseComplementMembers(CContigMember* any);

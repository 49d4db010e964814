// The records of a contig's own undo history. Applying a record swaps the
// state it holds with the contig's, so one record serves undo and redo.
// Records name reads by their ids and find them through the project when
// asked: a record whose read is gone cannot apply.
#pragma once

#include <vector>

#include "assembly/model/ProjectModel.h"

// A stretch of consensus columns: the saved columns replace the current ones.
class CContig::CColumnsUndo : public CUndo {
 public:
  CColumnsUndo(CConsensusSequence* target, int64_t pos, int64_t saved, int64_t current);
  void Apply(CUpdateRange* hint) override;

  CConsensusSequence* m_pTarget;
  CConsensusSequence m_saved;
  int64_t m_nPos;
  int64_t m_nSaved;    // columns the next Apply puts back
  int64_t m_nCurrent;  // columns the stretch has in the target now
};

class CContig::CConsensusUndo : public CContig::CColumnsUndo {
 public:
  CConsensusUndo(CContig* contig, int64_t pos, int64_t count, int64_t after);
  void Apply(CUpdateRange* hint) override;
  CContig* m_pContig;
};

// One gap column removed by the clean-up; grouped with the record before it.
class CContig::CContigDegapUndo : public CContig::CColumnsUndo {
 public:
  struct Entry {
    uint64_t read;
    uint8_t quality;
    int32_t peak;
  };
  CContigDegapUndo(CContig* contig, CContigMember* firstScan, int64_t column);
  bool CanApply() const override;
  void Apply(CUpdateRange* hint) override;
  CContig* m_pContig;  // re-sorts the chain when reads at one column moved apart
  uint64_t m_nFirstScan;
  std::vector<Entry> m_entries;
};

// Bases of a read's end clipped without trimming the contig.
class CContig::CContigBaseTrimUndo : public CContig::CColumnsUndo {
 public:
  CContigBaseTrimUndo(CContig* contig, CContigMember* member, int64_t n, int64_t k, bool rightEnd);
  bool CanApply() const override;
  void Apply(CUpdateRange* hint) override;
  CContig* m_pContig;
  uint64_t m_nMember;
  bool m_bRightEnd;
  bool m_bUndone = false;
  int64_t m_nClipped;
};

// Columns trimmed off one end of the contig, with the reads that left it.
class CContig::CContigTrimUndo : public CContig::CColumnsUndo {
 public:
  struct RemovedMemberSnapshot {
    explicit RemovedMemberSnapshot(CContigMember* m);
    uint64_t member;
    CTraceSequence read, leftClip, rightClip;
    int64_t offset;
    int32_t displayOrder;
    bool reversed;
    // The read's change count once it was free: a read changed since then
    // (edited, trimmed again, placed and freed) is not put back.
    uint32_t changes = 0;
  };
  struct ClippedMemberRecord {
    uint64_t member;
    int64_t leftClip, rightClip, offset;
  };
  CContigTrimUndo(CContig* contig, bool leftEnd, int64_t n, int64_t k, CContigMember* edited);
  bool CanApply() const override;
  void Apply(CUpdateRange* hint) override;
  void AddClippedMember(CContigMember* m);
  void SwapEditedMemberClip();
  // Notes the change counts of the removed reads once the trim freed them.
  void NoteFreedReads();

  std::vector<RemovedMemberSnapshot> m_removed;
  std::vector<ClippedMemberRecord> m_clipped;
  CContig* m_pContig;
  uint64_t m_nEdited;  // 0: none
  int64_t m_nEditedClip = 0;
  int64_t m_nTrimmed;
  bool m_bLeftEnd;
  bool m_bUndone = false;
};

// Letters of one read replaced (or one inserted) with the consensus columns.
class CContig::CMemberEditUndo : public CContig::CColumnsUndo {
 public:
  CMemberEditUndo(CContig* contig, CContigMember* member, int64_t p, int64_t n);
  bool CanApply() const override;
  void Apply(CUpdateRange* hint) override;
  // A base inserted at a read's first position moves the reads beside it,
  // so the chain is sorted again through the contig.
  CContig* m_pContig;
  uint64_t m_nMember;
  CTraceSequence m_savedRead;
};

class CContig::CContigRevCompUndo : public CUndo {
 public:
  explicit CContigRevCompUndo(CContig* contig);
  void Apply(CUpdateRange* hint) override;
  CContig* m_pContig;
  int64_t m_nOrigin;  // the origin the next Apply restores
  // The chain the next Apply restores, as read ids: reads sharing a start
  // column keep their order through a reversal and its undo, which the
  // names from the first read and the alignment export's rows rely on.
  std::vector<uint64_t> m_chain;
};

class CContig::CContigReorderUndo : public CUndo {
 public:
  struct ReadOrder {
    uint64_t read;
    int32_t order;
  };
  CContigReorderUndo(CContig* contig, int64_t viewValue, const std::vector<MemberOrder>& pairs);
  bool CanApply() const override;
  void Apply(CUpdateRange* hint) override;
  CContig* m_pContig;
  int64_t m_nViewValue;
  std::vector<ReadOrder> m_pairs;
};

class CContig::CContigNumOriginUndo : public CUndo {
 public:
  CContigNumOriginUndo(CContig* contig, int64_t origin) : m_pContig(contig), m_nOrigin(origin) {}
  void Apply(CUpdateRange* hint) override;
  CContig* m_pContig;
  int64_t m_nOrigin;
};

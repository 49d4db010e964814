// The data of a sequencing project without any window: the reads, the
// reference, the contigs with their consensus and own undo history, the
// project's settings and its ".gpj" file. The project document builds on
// this; tools and the fuzz programs read project files through it alone.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <functional>
#include <vector>

#include "appcore/Undo.h"
#include "seqdata/Consensus.h"
#include "seqdata/ContigMember.h"
#include "seqdata/InputFile.h"

class CFile;
struct ConsensusEditRecord;
class CObject;
class CSeqProjectCore;
class CTraceDecodeQueue;
class CTraceEncodeAhead;
struct SffHeader;

// Versions of the project file.
enum : int {
  kProjectOldest = 0x0100,
  kProjectReference = 0x0108,
  kProjectTraces = 0x0114,
  kProjectContigName = 0x011E,
  kProjectVectorIds = 0x013C,
  kProjectShortRead = 0x0147,
  kProjectNewBody = 0x0163,
  kProjectVectorRecords = 0x0200,
  kProjectDisplayOrder = 0x020A,
  kProjectOrigin = 0x020F,
  kProjectCurrent = 0x020F,
};

// The figures of the project information dialog.
struct CProjectStatistics {
  int64_t totalBases = 0, freeBases = 0, placedBases = 0;
  int64_t reads = 0, freeReads = 0;
  int64_t contigs = 0, contigLength = 0, below60 = 0, below90 = 0;
};

class CContig {
 public:
  // From a member chain (any member of it): builds the consensus and states.
  CContig(CSeqProjectCore* project, CContigMember* anyMember, int minScore, bool iupac);
  // Empty, for the reader of old files.
  explicit CContig(CSeqProjectCore* project);
  // One contig record of a project file (versions with the new body).
  // The contig's record; its reads' trace blocks go to the queue when one is given.
  CContig(CSeqProjectCore* project, CInputFile& file, int version, CTraceDecodeQueue* queue = nullptr);
  CContig(CContig&& other) noexcept;
  CContig& operator=(CContig&& other) noexcept;
  CContig(const CContig&) = delete;
  CContig& operator=(const CContig&) = delete;
  ~CContig() = default;

  // The reads' trace blocks come from ahead when one is given.
  void Write(CFile& file, CTraceEncodeAhead* ahead = nullptr) const;
  void Rebuild(CContigMember* head, int minScore, bool iupac);

  // The display name under a naming mode (0 number, 1 first read's name,
  // 2 first read's file name).
  void GetName(std::u16string& out, int naming) const;
  bool OrderNeedsRenumbering() const;
  void RenumberOrders();
  // Reset Order: renumbers in chain order without a record; when that
  // changed any order the history goes. Returns whether it did.
  bool ResetOrder();
  void DropEmptyReference();
  // The seven statistics texts of the information dialog, in its order.
  std::vector<std::u16string> FillInfoDialog() const;
  // The contig's current record differs from its saved mark.
  bool IsChanged() const { return !m_history.IsAtSaved(); }
  // Whether Undo (Redo) can take back (put back) the next step: a grouped
  // step goes whole or not at all, so every record of it must apply.
  bool CanUndo() const;
  bool CanRedo() const;

  // Undo records of the contig's own history (ContigUndo.h).
  class CColumnsUndo;
  class CConsensusUndo;
  class CContigDegapUndo;
  class CContigBaseTrimUndo;
  class CContigTrimUndo;
  class CMemberEditUndo;
  class CContigRevCompUndo;
  class CContigReorderUndo;
  class CContigNumOriginUndo;
  struct MemberOrder {
    CContigMember* member;
    int32_t order;
  };
  // The read with that id: through the project (a read that is gone, or a
  // new read at its address, is not found); without a project, in the chain.
  CContigMember* FindRead(uint64_t id) const;

  // Base-level edits; each adds its own undo records.
  // Returns whether anything changed.
  bool EditMember(CContigMember* m, int64_t column, int64_t count, char ch);
  bool CanDeleteMemberBases(const CContigMember* m, int64_t column, int64_t count) const;
  // Returns false, changing nothing, for a range outside the consensus.
  bool SetConsensusBase(int64_t column, int64_t count, char ch);
  void MarkCorrect(int64_t column);
  void ResetAmbiguities();
  bool DeleteColumns(int64_t column, int64_t count);
  // Column trims: members wholly inside the cut leave the contig, the
  // others are clipped, then the consensus columns go; a record, when given,
  // keeps what undo needs.
  void TrimLeft(int64_t n, CContigTrimUndo* rec = nullptr);
  void TrimRight(int64_t n, CContigTrimUndo* rec = nullptr);
  void CutLeft(int64_t n);
  void CutRight(int64_t n);
  void RemoveGapColumns(int64_t column, int64_t count, bool record);
  void InsertMemberGaps(int64_t column, int64_t count);
  void DeleteMemberColumns(int64_t column, int64_t count);
  void ResortMember(CContigMember* m);
  // Sorts the chain again after reads at one column moved apart.
  void ResortAll();
  // Puts back what a trim record took off one end.
  void RestoreTrim(const CContigTrimUndo& rec);
  // Takes a member out of the chain at a trimmed end: a read goes back to
  // the unassembled reads, a reference stays as a free copy.
  void ReleaseFromChain(CContigMember* m);

  // Trims the contig to the reference member's ends plus margin (< 0: off),
  // clearing the history when it cut anything.
  void TrimToReference(int64_t margin);

  // Taking reads out and splitting; both clear the history.
  int64_t RemoveMember(CContigMember* m);
  CContigMember* Split(CContigMember* m, std::vector<ConsensusEditRecord>& kept);
  void Disassemble();
  CContigMember* RelinkAfterRemoval(CContigMember* head, CContigMember* reference);
  int64_t FitToMembers();
  void ClearHistory();
  // A read leaving the chain goes back to the unassembled reads.
  void FreeMember(CContigMember* m);

  // Whole-contig operations.
  CContigMember* DetachReference();
  void RemoveReference();
  void ReverseComplement();
  void ApplyReverseComplement();
  // Links the chain in the order of the ids when they name exactly its
  // members in column order; otherwise the chain stays as it is.
  void RelinkInOrder(const std::vector<uint64_t>& ids);
  void RecordOrderChange(const std::vector<MemberOrder>& before, int64_t viewValue);
  void SetNumberingOrigin(int64_t column);
  // Maps of a residue range of the consensus; they open once the map
  // windows exist.
  void ShowRestrictionMap(int64_t start, int64_t end);
  void ShowOrfMap(int64_t start, int64_t end);
  std::string ExportAlignmentText(int basesPerLine, bool consensusNumbers, bool fragmentNumbers) const;
  // The displayed number of the base at a column (bases counted from 1,
  // shifted by the origin).
  int64_t DisplayedNumber(int64_t column) const;

  CSeqProjectCore* m_pProject = nullptr;
  CContigMember* m_pFirstMember = nullptr;
  CConsensusSequence m_consensus;
  CUndoList m_history;
  std::u16string m_name;
  int64_t m_nOrigin = 0;
  int32_t m_nNumber = -1;
  uint8_t m_nReservedFlag = 0;
};

// Restriction Map of a range of a sequence (the caller's positions, the
// numbering offset); set by the program's main once the map windows exist.
extern void (*g_pfnContigRestrictionMap)(const CNucSequenceBase& seq, const std::u16string& name, int64_t from,
                                         int64_t to, int64_t offset);

// The next column from column on where a good base of one read is
// contradicted by a good base of another, or where a read with traces shows
// a double peak; -1 when there is none.
int64_t FindNextPointMutation(const CContig& contig, int64_t column);
int64_t FindNextHeterozygous(const CContig& contig, int64_t column);

// What the read record of the oldest layout carries besides the read.
struct COldMemberExtras {
  int32_t prevIndex = -1;
  int32_t nextIndex = -1;
  CContig* contig = nullptr;  // the contig under construction, or null
  uint64_t* time = nullptr;   // the reference's time stamp, or null
};

// One read record of a project file of the given version. With a queue, a
// trace block waits there to be decoded with others side by side, and a
// damaged one is listed; without, it is decoded at once and damage is
// ignored. With ahead, the trace block comes already coded.
void ReadMemberRecord(CContigMember& m, CInputFile& file, int version, COldMemberExtras* extras,
                      CTraceDecodeQueue* queue = nullptr);
void WriteMemberRecord(CFile& file, const CContigMember& m, CTraceEncodeAhead* ahead = nullptr);

class CSeqProjectCore {
 public:
  CSeqProjectCore();
  virtual ~CSeqProjectCore();
  CSeqProjectCore(const CSeqProjectCore&) = delete;
  CSeqProjectCore& operator=(const CSeqProjectCore&) = delete;

  // Hooks for the document: hints to the views, the modified flag, messages.
  virtual void SendHint(int lHint, CObject* pHint) {}
  virtual void MarkModified() { m_bChanged = true; }
  // A contig's history moved: the modified state is worked out again from
  // the project's own flag and the contigs' saved marks.
  virtual void ContigHistoryChanged() {}
  virtual void LogMessage(const std::u16string& text) {}
  // Asked when a file holds more than a million records; true adds them.
  virtual bool ConfirmManyRecords(const std::u16string& text) { return true; }

  // Modified: the project's own flag, or some contig's current record
  // differs from its saved mark.
  bool IsProjectModified() const;
  // After a successful save: the flag goes and every contig's mark moves.
  void MarkProjectSaved();

  // Reads.
  void AppendMember(CContigMember* m);
  CContigMember* AddMemberCopy(const CContigMember* m);
  void DeleteMember(CContigMember* m, bool withFollowing);
  void ReleaseMember(CContigMember* m);
  int64_t CountReads() const;
  // Cuts the chain that first heads where its coverage breaks; with a
  // reference copy, the cut-off chain gets a copy of it where it reaches
  // into the reads. Returns the read after the break, or null.
  CContigMember* SplitChainAtBreak(CContigMember* first, CContigMember* referenceCopy);

  // Contig commands: each changes the contig through its own operation,
  // sends the update hint and lets the modified state follow the history.
  bool TypeInRead(CContig& contig, CContigMember* read, int64_t position, int64_t count, char letter);
  void TypeConsensus(CContig& contig, int64_t position, int64_t count, char letter);
  bool DeleteColumns(CContig& contig, int64_t position, int64_t count);
  void MarkCorrect(CContig& contig, int64_t position);
  void ReverseContig(CContig& contig);
  void SetNumberingOrigin(CContig& contig, int64_t position);
  void ReorderReads(CContig& contig, const std::vector<CContig::MemberOrder>& before, int64_t viewValue);
  void ContigUndo(CContig& contig);
  void ContigRedo(CContig& contig);
  // The read of the project with that id (see CContigMember::m_nId), or null
  // when it is gone.
  CContigMember* FindRead(uint64_t id) const;
  // Whether a window shows the read (its edits come back when it closes).
  virtual bool IsReadOpen(const CContigMember* m) const { return false; }
  // The contig's name becomes the text (empty: the automatic title again).
  void RenameContig(CContig& contig, const std::u16string& text);
  // Remove Sequence and Split Contig; the result is the left shift.
  int64_t RemoveReadFromContig(CContig& contig, CContigMember* read);
  void SplitContig(CContig& contig, CContigMember* read);

  // Contigs.
  std::list<CContig>::iterator MakeContig(CContigMember* anyMember, bool quiet);
  void DeleteContig(std::list<CContig>::iterator contig);
  // Gives every contig without a number the next free one, in list order.
  void NumberContigs();
  // The next numbers the allocator would give, for count contigs.
  static std::vector<int32_t> AllocateNumbers(const std::vector<int32_t>& inUse, size_t count);

  // The file. LoadFromInputFile reads a ".gpj" file or imports a FASTA,
  // FASTQ or SFF file; WriteProject writes the current version.
  void LoadFromInputFile(CInputFile& file);
  void WriteProject(CFile& file);
  // For an import: the path the new project takes (reads.fasta gives reads.gpj).
  static std::string ImportedProjectPath(const std::string& path, FileType type);

  // Adding and trimming reads.
  bool CheckAddCount(const std::string& path, int64_t records, uint64_t fileLength);
  bool AddTextRecords(CInputFile& file, const std::string& path);
  bool AddSffReads(CInputFile& file, const std::string& path);
  void ApplyInitialTrims(CContigMember* m);
  void TrimEnteringRead(CContigMember* m) const;
  bool RetrimReadAlone(CContigMember* m) const;
  static bool RetrimVectorEnds(CContigMember* m);
  static bool ForEachReadSideBySide(const std::vector<CContigMember*>& reads,
                                    const std::function<bool(CContigMember*)>& work);
  CVectorTrim FindTrim5(const CContigMember* m) const;
  CVectorTrim FindTrim3(const CContigMember* m, int64_t start) const;
  // Adds the reads of one file; false when nothing was added (already in
  // the project, refused, no sequence). Throws the readers' exceptions.
  bool AddFile(const std::string& path);
  // A new empty read named "Untitled" at the end of the list.
  CContigMember* CreateNewSequence();
  // Both trims of a free read again; true when they changed.
  bool RetrimRead(CContigMember* m);
  // The same for many reads, side by side on the cores.
  void RetrimReads(const std::vector<CContigMember*>& reads);
  // After the vector list changed: free reads search again the ends that are
  // untrimmed or were trimmed by a vector.
  void RetrimVectors();
  CProjectStatistics GetStatistics() const;
  // Project/Export: the contigs' consensus, then the free reads.
  void ExportSequences(CFile& file, bool fastq) const;
  // Reads a new reference (an empty path removes it); on failure the old
  // one stays and error holds the reason.
  bool ReplaceReference(const std::string& path, std::u16string& error);
  void ReportReadLimit();
  // While a batch of files is added, reads entering get their initial trims
  // at the end of the batch, spread over the cores; every read's trims are
  // those it would get alone.
  void BeginDeferredTrims();
  void EndDeferredTrims();

  CContigMember* m_pFirstMember = nullptr;
  CContigMember* m_pLastMember = nullptr;
  std::unique_ptr<CContigMember> m_pReference;
  uint64_t m_nReferenceTime = 0;  // FILETIME
  std::list<CContig> m_contigs;
  // Every read of the read list by its id.
  std::unordered_map<uint64_t, CContigMember*> m_readsById;
  bool m_bTrimVector = true;
  bool m_bTrimFixed = false;
  bool m_bTrimByQuality = true;
  int32_t m_nReadCount = 0;
  int32_t m_nTrim5 = 70;
  int32_t m_nTrim3 = 500;
  int32_t m_nTrimWindow = 10;
  int32_t m_nTrimQuality = 15;
  int32_t m_nReferenceMargin = -1;
  int32_t m_nMatch = 18;
  int32_t m_nMismatch = -99;
  int32_t m_nGapOpen = -50;
  int32_t m_nGapExtension = -100;
  int32_t m_nMinOverlap = 40;
  int32_t m_nMinDeltaQ = 20;
  bool m_bUseIupac = false;
  int32_t m_nGeneticCode = 0;
  int32_t m_nContigNaming = 0;
  bool m_bLimitReported = false;
  bool m_bChanged = false;
  // The title a loaded or imported project takes, and the path an import
  // proposes (empty when a file of that name exists).
  std::u16string m_strLoadedTitle;
  std::unique_ptr<std::vector<CContigMember*>> m_pDeferredTrims;
  // Tells the message log when the trims took more than half of a read.
  void LogHeavyTrim(const CContigMember* m);
  std::string m_strImportPath;
  // The reads the last load opened without their trace, whose trace block
  // in the file is damaged; while there are any, Save asks for a new name.
  std::vector<std::u16string> m_damagedTraceReads;

 private:
  void ReadBody(CInputFile& file, int version, CTraceDecodeQueue& queue);
  void ReadOldBody(CInputFile& file, int version, int32_t count, CTraceDecodeQueue& queue);
  void CheckContig(const CContig& contig, CInputFile& file) const;
  void ImportFile(CInputFile& file);
  // Stores every read's file under its resolved spelling, so that a file
  // added again is recognised by its path alone.
  void CanonicaliseReadPaths();
  void AddImportedRead(std::unique_ptr<CContigMember> m);
};

// The reads of a contig (not its reference copies) as FASTA records, each
// followed by an empty line.
void WriteContigReads(CFile& file, const CContig& contig);
// Moves the project file to newName in its folder (".gpj" added unless
// there); never replaces an existing file. Returns the new path, or empty
// with the reason in error.
std::string RenameProjectFile(const std::string& oldPath, const std::u16string& newName, std::string& error);

// Project files keep the reference file's last-write time as a FILETIME:
// 100-nanosecond units since 1601-01-01 UTC. 0 when the file cannot be seen.
uint64_t GetFileWriteTime(const std::string& path);

// The largest number of reads a project holds.
constexpr int32_t kMaxProjectReads = 2147483645;

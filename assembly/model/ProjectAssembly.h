// The project's side of an assembly run, without windows: which rows take
// part, the clusters handed to the assembler, and the work after it (read
// orientation, contig numbers, the user's consensus edits carried over and
// the trim to the reference).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assembly/model/AssemblyJob.h"
#include "assembly/model/ProjectModel.h"

// The rows of the project window as the run sees them.
class IAssemblyRows {
 public:
  virtual ~IAssemblyRows() = default;
  virtual int GetRowCount() const = 0;
  virtual bool IsRowSelected(int row) const = 0;
  // The read of a read row, or null.
  virtual CContigMember* GetRowRead(int row) const = 0;
  // The contig of a contig row, or null.
  virtual CContig* GetRowContig(int row) const = 0;
  // Closes a window opened on the row's read (its edits go back first).
  virtual void CloseRowItem(int row) {}
  // Closes every contig window of the project.
  virtual void CloseContigWindows() {}
};

// One user-edited consensus column kept across a re-assembly.
struct ConsensusEditRecord {
  bool reversed = false;
  char letter = 'N';
  CContigMember* anchor = nullptr;
  int64_t baseIndex = 0;
  ConsensusTally tally;
};
using ConsensusEditList = std::vector<ConsensusEditRecord>;

ConsensusEditList SaveConsensusEdits(const CContigMember* first, const CConsensusSequence& consensus);
// Puts back the records anchored in the contig where the evidence is
// unchanged and the column lies inside its consensus.
void ReapplyConsensusEdits(const ConsensusEditList& records, CContig& target);

class CProjectAssembly {
 public:
  CProjectAssembly(CSeqProjectCore& project, std::vector<ConsensusEditList>& kept, std::atomic<bool>& cancel,
                   std::atomic<int>& percent)
      : m_project(project), m_kept(kept), m_job(cancel, percent), m_cancel(cancel), m_percent(percent) {}

  // Reads the reference again when its file is newer; a file that cannot be
  // read keeps the old reference (logged). loader fills the member or throws.
  static void ReloadReferenceIfNewer(CSeqProjectCore& project,
                                     const std::function<void(const std::string&, CContigMember&)>& loader);
  // Steps before the run: the clusters of the taking-part rows; then the
  // contig windows close (their edits go back first) and rowsGone runs (the
  // caller removes the contig rows); then the reference copy's cluster, the
  // kept consensus edits, progress and stop reset.
  void Prepare(IAssemblyRows& rows, bool all, const std::function<void()>& rowsGone = {});
  // Runs the assembly. When it fails (memory running out, or anything else
  // thrown on any of its threads), the project holds the joins made before
  // and GetError the text to show.
  void Run();
  const std::u16string& GetError() const { return m_strError; }
  // Steps after the run (the caller sends the hints).
  void AfterWork();
  static void KeepConsensusEdits(CSeqProjectCore& project, std::vector<ConsensusEditList>& kept);

  CAssemblyJob& Job() { return m_job; }

 private:
  CSeqProjectCore& m_project;
  std::vector<ConsensusEditList>& m_kept;
  CAssemblyJob m_job;
  std::atomic<bool>& m_cancel;
  std::atomic<int>& m_percent;
  std::u16string m_strError;
};

// Reads the reference again from its file (any sequence or trace file the
// program opens) into a member; throws the input file's exceptions.
void LoadReferenceFromFile(const std::string& path, CContigMember& into);

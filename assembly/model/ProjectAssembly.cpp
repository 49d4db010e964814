/*
 * Prepares, runs and finishes an assembly of selected reads and contigs of a project. Prepare
 * turns the chosen rows, and a copy of a long enough reference, into the job's clusters, then
 * saves the consensus edits of every edited contig into m_kept. Run calls Assemble and turns any
 * exception into m_strError. AfterWork turns back free reads that the run left in another
 * orientation, numbers the contigs, puts back the kept edits and trims to the reference when a
 * margin is set. An edit is saved as an anchor read, the anchor's residue count before the column
 * and a tally of the non-reference bases there. It returns only where the anchor is in the contig
 * and the tally is unchanged.
 */
#include "assembly/model/ProjectAssembly.h"

#include <algorithm>
#include <exception>
#include <new>
#include <unordered_set>

#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqdata/TextFile.h"

namespace {
uint8_t QualityAt(const CContigMember* m, int64_t p) {
  const uint8_t* q = m->m_read.GetQualityData(p);
  // A read without quality data at that position counts as quality 0.
  return q ? *q : 0;
}

bool SameEvidence(const ConsensusTally& a, const ConsensusTally& b) {
  // Tallies match only when the count and, for every class, the sum and the maximum are equal.
  if (a.count != b.count) return false;
  for (int i = 0; i < kTallyClasses; ++i)
    if (a.sums[i] != b.sums[i] || a.maxima[i] != b.maxima[i]) return false;
  return true;
}
}  // namespace

ConsensusEditList SaveConsensusEdits(const CContigMember* first, const CConsensusSequence& consensus) {
  ConsensusEditList list;
  if (!first) return list;
  const auto& states = consensus.GetStates();
  // The scan is bounded by both the consensus length and the state list, and covers only columns
  // marked edited.
  for (int64_t k = first->m_nOffset; k < consensus.GetLength() && k < static_cast<int64_t>(states.size()); ++k) {
    if (states[static_cast<size_t>(k)] != CConsensusSequence::kEdited) continue;
    const CContigMember* anchor = const_cast<CContigMember*>(first)->FindBaseAt(k);
    if (!anchor) continue;
    ConsensusEditRecord r;
    r.reversed = anchor->m_bReversed;
    r.letter = consensus.GetResidue(k);
    r.anchor = const_cast<CContigMember*>(anchor);
    // This index lets the edit find its base again after columns are added or removed around it.
    r.baseIndex = anchor->m_read.CountResidues(k - anchor->m_nOffset);
    r.tally.Reset();
    // The walk stops at the first member starting past the column, so it relies on the chain being
    // in rising offset order.
    for (const CContigMember* m = first; m && m->m_nOffset <= k; m = m->m_pNext)
      if (!m->m_bReference && m->Covers(k))
        r.tally.Add(m->m_read.GetResidue(k - m->m_nOffset), QualityAt(m, k - m->m_nOffset));
    list.push_back(r);
  }
  return list;
}

void ReapplyConsensusEdits(const ConsensusEditList& records, CContig& target) {
  std::unordered_set<const CContigMember*> chain;
  for (const CContigMember* m = target.m_pFirstMember; m; m = m->m_pNext) chain.insert(m);
  CConsensusSequence& consensus = target.m_consensus;
  for (const ConsensusEditRecord& r : records) {
    // The set of the target's members makes this test one lookup per record.
    if (!chain.count(r.anchor)) continue;  // applied in the contig holding its own anchor only
    const CContigMember* a = r.anchor;
    const bool same = a->m_bReversed == r.reversed;
    const int64_t n = a->m_read.GetLength();
    int64_t d = r.baseIndex, p;
    char letter = r.letter;
    if (same) {
      p = 0;
      // In the same orientation, p passes baseIndex residues and then any blanks. With residues
      // "AC G" and baseIndex 2, p stops at 2 after A and C, then skips the blank to 3.
      while (p < n && d > 0) {
        if (a->m_read.GetResidue(p) != ' ') --d;
        ++p;
      }
      while (p < n && a->m_read.GetResidue(p) == ' ') ++p;
    } else {
      p = n;
      // In reverse, the count runs from the read's end and stops on the residue after baseIndex
      // more. With "AC G" and baseIndex 0, p stops at 3, on G.
      while (p > 0 && d >= 0) {
        if (a->m_read.GetResidue(p - 1) != ' ') --d;
        --p;
      }
      letter = Complement(letter);
    }
    const int64_t column = p + a->m_nOffset;
    // An edit whose column falls outside the consensus is dropped.
    if (column < 0 || column >= consensus.GetLength()) continue;
    ConsensusTally fresh;
    fresh.Reset();
    for (const CContigMember* m = target.m_pFirstMember; m && m->m_nOffset <= column; m = m->m_pNext) {
      if (m->m_bReference || !m->Covers(column)) continue;
      char b = m->m_read.GetResidue(column - m->m_nOffset);
      // Bases are complemented when the anchor turned, so the tally is compared in the orientation
      // it was saved in.
      if (!same) b = Complement(b);
      fresh.Add(b, QualityAt(m, column - m->m_nOffset));
    }
    // Any change in the evidence at the column drops the edit.
    if (!SameEvidence(fresh, r.tally)) continue;
    consensus.SetBase(column, 1, letter, 0);
    auto& states = consensus.GetStateBuffer();
    // The column is marked edited again only where the state list reaches it.
    if (column < static_cast<int64_t>(states.size())) states[static_cast<size_t>(column)] = CConsensusSequence::kEdited;
  }
}

void LoadReferenceFromFile(const std::string& path, CContigMember& into) {
  CInputFile file;
  file.OpenAndDetectType(path);
  into.LoadFromFile(&file);
}

void CProjectAssembly::ReloadReferenceIfNewer(CSeqProjectCore& project,
                                              const std::function<void(const std::string&, CContigMember&)>& loader) {
  CContigMember* ref = project.m_pReference.get();
  if (!ref) return;
  const std::string path = Utf16ToUtf8(ref->m_path);
  const uint64_t time = GetFileWriteTime(path);
  // A write time of 0, or one not newer than the recorded time, leaves the reference as it is.
  if (time == 0 || time <= project.m_nReferenceTime) return;
  // The new reading replaces the old reference only when complete.
  CContigMember fresh(*ref);
  try {
    loader(path, fresh);
  } catch (const std::exception& e) {
    std::u16string what = Utf8ToUtf16(e.what());
    // The message keeps at most 300 UTF-16 units of the error text.
    if (what.size() > 300) what.resize(300);
    project.LogMessage(u"Cannot open reference sequence: " + what + u"\r\n");
    return;
  }
  // The clips are emptied and the offset reset. The time is recorded only after a load that did
  // not throw.
  ref->m_read = fresh.m_read;
  ref->m_name = fresh.m_name;
  ref->m_traces = fresh.m_traces;
  ref->m_bReversed = fresh.m_bReversed;
  ref->m_leftClip = CTraceSequence();
  ref->m_rightClip = CTraceSequence();
  ref->m_nOffset = 0;
  project.m_nReferenceTime = time;
}

void CProjectAssembly::KeepConsensusEdits(CSeqProjectCore& project, std::vector<ConsensusEditList>& kept) {
  kept.clear();
  for (const CContig& c : project.m_contigs) {
    const auto& states = c.m_consensus.GetStates();
    // Only contigs with at least one edited column get a saved list.
    if (std::find(states.begin(), states.end(), CConsensusSequence::kEdited) == states.end()) continue;
    kept.push_back(SaveConsensusEdits(c.m_pFirstMember, c.m_consensus));
  }
}

void CProjectAssembly::Prepare(IAssemblyRows& rows, bool all, const std::function<void()>& rowsGone) {
  m_job.TakeSettings(m_project);
  m_job.m_clusters.reserve(static_cast<size_t>(rows.GetRowCount()) + (m_project.m_pReference ? 1 : 0));
  auto& contigs = m_project.m_contigs;
  for (int row = 0; row < rows.GetRowCount(); ++row) {
    if (!all && !rows.IsRowSelected(row)) continue;
    CContigMember* read = rows.GetRowRead(row);
    // A row holds either a read or a contig, and a read takes precedence.
    CContig* contig = read ? nullptr : rows.GetRowContig(row);
    CContigMember* first = read ? read : contig ? contig->m_pFirstMember : nullptr;
    if (!first) continue;
    // Items with fewer residues than the minimum overlap are skipped, and so are reference reads.
    if (first->m_read.CountResidues(first->m_read.GetLength()) < m_job.m_nMinOverlap) continue;
    if (read && read->m_bReference) continue;
    // The row is closed before its contig is looked up, so a contig missing from the project is
    // skipped after its row was closed.
    rows.CloseRowItem(row);
    auto pos = contigs.end();
    if (contig) {
      for (auto it = contigs.begin(); it != contigs.end(); ++it)
        if (&*it == contig) pos = it;
      if (pos == contigs.end()) continue;
    } else {
      // The orientation is recorded so that AfterWork can turn back a read the run leaves free.
      read->m_bWasReversed = read->m_bReversed;
      // The run may place it, turn it or hand it back: an older trim of a
      // contig can no longer put it back as it was.
      ++read->m_nChanges;
    }
    m_job.AddCluster(pos, contigs.end(), first);
  }
  // The consensus edits are kept from the contigs as the closed windows
  // leave them.
  rows.CloseContigWindows();
  if (rowsGone) rowsGone();
  const CContigMember* ref = m_project.m_pReference.get();
  // A copy of the reference joins the run only when it has at least the minimum overlap of
  // residues.
  if (ref && ref->m_read.CountResidues(ref->m_read.GetLength()) >= m_job.m_nMinOverlap) {
    CContigMember* copy = m_project.AddMemberCopy(nullptr);
    copy->m_bReference = true;
    copy->m_bWasReversed = copy->m_bReversed;
    m_job.AddCluster(contigs.end(), contigs.end(), copy);
  }
  KeepConsensusEdits(m_project, m_kept);
  // Progress and the cancel flag are reset for the coming run.
  m_percent.store(0);
  m_cancel.store(false);
}

void CProjectAssembly::Run() {
  // The error text is cleared first, so it holds only the latest run's exception.
  m_strError.clear();
  try {
    m_job.Assemble(m_project);
  } catch (...) {
    m_strError = ExceptionText(std::current_exception());
  }
}

void CProjectAssembly::AfterWork() {
  for (CContigMember* m = m_project.m_pFirstMember; m; m = m->m_pNextInProject)
    if (m->IsFree() && m->m_bReversed != m->m_bWasReversed) ReverseComplementMembers(m);
  m_project.NumberContigs();
  for (CContig& c : m_project.m_contigs)
    for (const ConsensusEditList& entry : m_kept) ReapplyConsensusEdits(entry, c);
  // A negative margin means no trim to the reference.
  if (m_project.m_nReferenceMargin >= 0)
    for (CContig& c : m_project.m_contigs) c.TrimToReference(m_project.m_nReferenceMargin);
}

// What the project window asks of the project data: adding one file,
// re-trimming, new empty reads, taking back a read window's edits, the
// statistics, the exports and the settings with their file rename and
// reference swap.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <atomic>

#include "platform/core/Exception.h"
#include "platform/core/ParallelFor.h"
#include "assembly/model/ProjectModel.h"
#include "platform/core/Text.h"
#include "seqdata/SeqInfo.h"

namespace {
// The absolute path with links and "." / ".." resolved; the path itself when
// it cannot be resolved (a missing file).
std::string CanonicalPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer)) return buffer;
  return path;
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the read's end was trimmed by a vector or not trimmed at all.
bool LeftEndSearchable(const CContigMember* m) { return m->m_leftClip.IsEmpty() || m->m_nVector5Id >= 0; }
bool RightEndSearchable(const CContigMember* m) { return m->m_rightClip.IsEmpty() || m->m_nVector3Id >= 0; }

std::pair<int64_t, int64_t> NotedTrims(const CContigMember* m) {
  const int64_t L = m->m_leftClip.GetLength(), A = m->m_read.GetLength();
  return {L > 0 ? L : -1, m->m_rightClip.IsEmpty() ? -1 : L + A};
}
}  // namespace

bool CSeqProjectCore::AddFile(const std::string& path) {
  if (m_nReadCount >= kMaxProjectReads) {
    ReportReadLimit();
    return false;
  }
  // One file reached by two spellings is the same file; names differing in
  // case are different files on this system. Reads keep their files'
  // resolved paths (added, imported or loaded), so only the new one is resolved.
  const std::u16string canonical16 = Utf8ToUtf16(CanonicalPath(path));
  for (const CContigMember* m = m_pFirstMember; m; m = m->m_pNextInProject)
    if (m->m_path == canonical16) return false;
  const std::string canonical = Utf16ToUtf8(canonical16);
  CInputFile file;
  file.OpenAndDetectType(path);
  switch (file.m_nFileType) {
    case kFileFastaNuc:
    case kFileFastq: return AddTextRecords(file, canonical);
    case kFileSff: return AddSffReads(file, canonical);
    default: break;
  }
  if (file.m_nFileType >= 32 && file.m_nFileType <= 36) {
    LogMessage(u"File \"" + Utf8ToUtf16(FileNameOf(path)) + u"\" contains an amino-acid sequence only.");
    return false;
  }
  auto m = std::make_unique<CContigMember>();
  m->m_path = Utf8ToUtf16(canonical);
  m->LoadFromFile(&file);
  if (m->m_read.IsEmpty()) {
    LogMessage(u"File \"" + Utf8ToUtf16(path) + u"\" contains no sequence.");
    return false;
  }
  CContigMember* raw = m.release();
  AppendMember(raw);
  ApplyInitialTrims(raw);
  MarkModified();
  return true;
}

void CSeqProjectCore::CanonicaliseReadPaths() {
  // The reads of one file follow each other: one lookup per file, not per read.
  std::u16string last, lastResolved;
  for (CContigMember* m = m_pFirstMember; m; m = m->m_pNextInProject) {
    if (m->m_path.empty()) continue;
    if (m->m_path != last) {
      last = m->m_path;
      lastResolved = Utf8ToUtf16(CanonicalPath(Utf16ToUtf8(m->m_path)));
    }
    m->m_path = lastResolved;
  }
}

// Runs work on every read, spread over the cores; work touches nothing but
// its read (the vector list and the settings are only read) and tells
// whether it changed the read's trims. True when any did. What work throws
// (running out of memory) stops the reads not yet begun and is thrown here.
bool CSeqProjectCore::ForEachReadSideBySide(const std::vector<CContigMember*>& reads,
                                            const std::function<bool(CContigMember*)>& work) {
  std::atomic<bool> changed{false};
  ParallelFor(static_cast<int64_t>(reads.size()), WorkerCount(), EWorkerPriority::kNormal, [&](int64_t i) {
    if (work(reads[static_cast<size_t>(i)])) changed.store(true, std::memory_order_relaxed);
  });
  return changed;
}

void CSeqProjectCore::BeginDeferredTrims() {
  if (!m_pDeferredTrims) m_pDeferredTrims = std::make_unique<std::vector<CContigMember*>>();
}

void CSeqProjectCore::EndDeferredTrims() {
  std::unique_ptr<std::vector<CContigMember*>> reads = std::move(m_pDeferredTrims);
  if (!reads) return;
  ForEachReadSideBySide(*reads, [this](CContigMember* m) {
    TrimEnteringRead(m);
    return false;
  });
  for (const CContigMember* m : *reads) LogHeavyTrim(m);
}

void CSeqProjectCore::ReportReadLimit() {
  if (m_bLimitReported) return;
  m_bLimitReported = true;
  LogMessage(FormatText(u"Reached the maximum number of project sequences: %d\r\n", {int64_t(kMaxProjectReads)}));
}

CContigMember* CSeqProjectCore::CreateNewSequence() {
  auto* m = new CContigMember();
  m->m_name = u"Untitled";
  AppendMember(m);
  MarkModified();
  return m;
}

bool CSeqProjectCore::RetrimRead(CContigMember* m) {
  const bool changed = RetrimReadAlone(m);
  if (changed) MarkModified();
  return changed;
}

void CSeqProjectCore::RetrimReads(const std::vector<CContigMember*>& reads) {
  if (ForEachReadSideBySide(reads, [this](CContigMember* m) { return RetrimReadAlone(m); })) MarkModified();
}

bool CSeqProjectCore::RetrimReadAlone(CContigMember* m) const {
  if (!m->IsFree()) return false;
  ++m->m_nChanges;
  const bool reversed = m->m_bReversed;
  if (reversed) ReverseComplementMembers(m);
  const auto old = NotedTrims(m);
  const int32_t old5 = m->m_nVector5Id, old3 = m->m_nVector3Id;
  m->UnclipAll();
  CVectorTrim left = FindTrim5(m);
  CVectorTrim right = FindTrim3(m, left.m_nPos);
  m->m_nVector5Id = left.m_nPos < 0 ? -1 : left.m_nId;
  m->m_nVector3Id = right.m_nPos < 0 ? -1 : right.m_nId;
  m->ApplyTrims(left.m_nPos, right.m_nPos);
  const auto now = NotedTrims(m);
  if (reversed) ReverseComplementMembers(m);
  return old != now || old5 != m->m_nVector5Id || old3 != m->m_nVector3Id;
}

void CSeqProjectCore::RetrimVectors() {
  if (!m_bTrimVector) return;
  std::vector<CContigMember*> reads;
  for (CContigMember* m = m_pFirstMember; m; m = m->m_pNextInProject)
    if (m->IsFree() && (LeftEndSearchable(m) || RightEndSearchable(m))) reads.push_back(m);
  if (ForEachReadSideBySide(reads, [](CContigMember* m) { return RetrimVectorEnds(m); })) MarkModified();
  SendHint(0, nullptr);
}

bool CSeqProjectCore::RetrimVectorEnds(CContigMember* m) {
  ++m->m_nChanges;
  const bool reversed = m->m_bReversed;
  if (reversed) ReverseComplementMembers(m);
  // Which ends may be searched is read in the read's own orientation, the
  // one its clips and vector ids are searched and noted in.
  const bool searchLeft = LeftEndSearchable(m), searchRight = RightEndSearchable(m);
  const auto old = NotedTrims(m);
  const int32_t old5 = m->m_nVector5Id, old3 = m->m_nVector3Id;
  // An end trimmed by quality, fixed length or hand keeps its trim: it is
  // put back at the same place of the restored read.
  int64_t left = old.first;
  int32_t id5 = old5;
  const int64_t keptRight = old.second;
  int32_t id3 = old3;
  m->UnclipAll();
  if (searchLeft) {
    CVectorTrim t = m->m_read.FindVectorTrim5();
    left = t.m_nPos >= 0 ? t.m_nPos : -1;
    id5 = t.m_nPos >= 0 ? t.m_nId : -1;
  }
  int64_t right = keptRight;
  if (searchRight) {
    CVectorTrim t = m->m_read.FindVectorTrim3(std::max<int64_t>(left, 0));
    right = t.m_nPos >= 0 ? t.m_nPos : -1;
    id3 = t.m_nPos >= 0 ? t.m_nId : -1;
  }
  m->m_nVector5Id = id5;
  m->m_nVector3Id = id3;
  m->ApplyTrims(left, right);
  const auto now = NotedTrims(m);
  if (reversed) ReverseComplementMembers(m);
  return now != old || id5 != old5 || id3 != old3;
}

// ------------------------------------------------------- edits of a window

void CContigMember::UpdateFromDocument(CSeqProjectCore& project, const CTraceSequence& doc, const CTraces& traces,
                                       const std::u16string& name, bool reversed) {
  // A read in a contig takes nothing back: its bases are the contig's now.
  if (!IsFree()) return;
  const bool renamed = m_name != name || m_bReversed != reversed;
  m_name = name;
  m_bReversed = reversed;
  int64_t newLeft = doc.GetLeftTrim(), newRight = doc.GetRightTrim();
  const int64_t L = m_leftClip.GetLength(), A = m_read.GetLength(), R = m_rightClip.GetLength();
  const int64_t oldLeft = L > 0 ? L : -1, oldRight = R > 0 ? L + A : -1;
  CTraceSequence full;
  GetFullSequence(full);
  const int64_t D = doc.GetLength();
  bool changed = full.GetLength() != D || full.m_bCircular != doc.m_bCircular ||
                 full.m_nMoleculeType != doc.m_nMoleculeType || full.GetResidueView() != doc.GetResidueView();
  for (int64_t i = 0; !changed && i < D; ++i) changed = full.GetQuality(i) != doc.GetQuality(i);
  for (int64_t i = 0; !changed && i < D; ++i) changed = full.GetPeak(i) != doc.GetPeak(i);
  if (changed) {
    m_read = doc;
    m_leftClip = CTraceSequence();
    m_rightClip = CTraceSequence();
    m_traces = traces;
  }
  if (changed || newLeft != oldLeft || doc.m_nVector5Id >= 0) m_nVector5Id = doc.m_nVector5Id;
  if (changed || newRight != oldRight || doc.m_nVector3Id >= 0) m_nVector3Id = doc.m_nVector3Id;
  if (changed && newLeft < 0 && oldLeft < 0) {
    CVectorTrim t = project.FindTrim5(this);
    newLeft = t.m_nPos;
    m_nVector5Id = t.m_nPos < 0 ? -1 : t.m_nId;
  }
  if (changed && newRight < 0 && oldRight < 0) {
    CVectorTrim t = project.FindTrim3(this, std::max<int64_t>(newLeft, 0));
    newRight = t.m_nPos;
    m_nVector3Id = t.m_nPos < 0 ? -1 : t.m_nId;
  }
  if (changed || newLeft != oldLeft || newRight != oldRight) {
    // After a change the aligned part is the whole read: no clips yet.
    const int64_t r = m_rightClip.GetLength();
    const int64_t total = m_leftClip.GetLength() + m_read.GetLength() + r;
    ShiftRightClip(newRight >= 0 ? r - (total - newRight) : r);
    ShiftLeftClip(newLeft >= 0 ? newLeft - m_leftClip.GetLength() : -m_leftClip.GetLength());
    ++m_nChanges;
    project.MarkModified();
  } else if (renamed) {
    ++m_nChanges;
    project.MarkModified();
  }
}

// ------------------------------------------------------------- statistics

CProjectStatistics CSeqProjectCore::GetStatistics() const {
  CProjectStatistics s;
  for (const CContigMember* m = m_pFirstMember; m; m = m->m_pNextInProject) {
    if (m->m_bReference) continue;
    const int64_t bases = m->m_read.CountResidues(m->m_read.GetLength());
    s.totalBases += bases;
    ++s.reads;
    if (m->IsFree()) {
      ++s.freeReads;
      s.freeBases += bases;
    } else {
      s.placedBases += bases;
    }
  }
  for (const CContig& c : m_contigs) {
    const CConsensusSequence& q = c.m_consensus;
    const int64_t n = q.GetLength();
    s.contigs += 1;
    for (int64_t i = 0; i < n; ++i) {
      if (q.GetResidue(i) == ' ') continue;
      ++s.contigLength;
      const uint8_t* qp = q.GetQualityData(i);
      const int quality = qp ? *qp : 0;
      if (quality < 60) ++s.below60;
      if (quality < 90) ++s.below90;
    }
  }
  return s;
}

// ---------------------------------------------------------------- exports

void CSeqProjectCore::ExportSequences(CFile& file, bool fastq) const {
  std::u16string title;
  for (const CContig& c : m_contigs) {
    c.GetName(title, m_nContigNaming);
    if (fastq) {
      WriteFastqRecord(c.m_consensus, file, title);
    } else {
      WriteFastaHeader(file, title);
      c.m_consensus.WriteFastaBody(file);
    }
  }
  for (const CContigMember* m = m_pFirstMember; m; m = m->m_pNextInProject) {
    if (m->m_bReference || !m->IsFree()) continue;
    if (fastq) {
      WriteFastqRecord(m->m_read, file, m->m_name);
    } else {
      WriteFastaHeader(file, m->m_name);
      m->m_read.WriteFastaBody(file);
    }
  }
}

void WriteContigReads(CFile& file, const CContig& contig) {
  for (const CContigMember* m = contig.m_pFirstMember; m; m = m->m_pNext) {
    if (m->m_bReference) continue;
    WriteFastaHeader(file, m->m_name);
    m->m_read.WriteFastaBody(file);
    file.Write("\n", 1);
  }
}

// --------------------------------------------------------------- settings

std::string RenameProjectFile(const std::string& oldPath, const std::u16string& newName, std::string& error) {
  const std::string name = Utf16ToUtf8(newName);
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    error = "invalid file name";
    return {};
  }
  std::string target = name;
  if (target.size() < 4 || strcasecmp(target.c_str() + target.size() - 4, ".gpj") != 0) target += ".gpj";
  size_t slash = oldPath.rfind('/');
  target = (slash == std::string::npos ? std::string() : oldPath.substr(0, slash + 1)) + target;
  // The name typed without its ".gpj" names the file it already has.
  if (target == oldPath) return target;
  // Never replaces a file that is already there.
  if (::syscall(SYS_renameat2, AT_FDCWD, oldPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    bool done = false;
    if (err == EINVAL || err == ENOSYS) {
      // File systems without the flag: a second name, then the old one goes.
      if (::link(oldPath.c_str(), target.c_str()) == 0) {
        ::unlink(oldPath.c_str());
        done = true;
      } else {
        err = errno;
      }
    }
    if (!done) {
      error = std::strerror(err);
      if (error.size() > 256) error.resize(256);
      return {};
    }
  }
  return target;
}

bool CSeqProjectCore::ReplaceReference(const std::string& path, std::u16string& error) {
  if (path.empty()) {
    m_pReference.reset();
    m_nReferenceTime = 0;
    return true;
  }
  // The new reference is read whole before the old one goes.
  auto m = std::make_unique<CContigMember>();
  try {
    CInputFile file;
    file.OpenAndDetectType(path);
    m->m_path = Utf8ToUtf16(path);
    m->LoadFromFile(&file);
  } catch (const CException& e) {
    char16_t text[301] = {};
    e.GetErrorMessage(text, 301);
    error = text;
    return false;
  }
  m->m_bReference = true;
  m_pReference = std::move(m);
  m_nReferenceTime = GetFileWriteTime(path);
  return true;
}

// The project's bookkeeping of reads and contigs, contig numbering, the
// import of multi-record files and the trimming of reads that enter.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <set>
#include <sys/stat.h>

#include "appcore/AppSettings.h"
#include "assembly/model/ProjectModel.h"
#include "platform/core/System.h"
#include "platform/core/Text.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/SeqInfo.h"
#include "seqdata/Sff.h"
#include "seqdata/TextFile.h"
#include "seqdata/VectorSeqs.h"

namespace {
// The longest record of a text file that counts as a short read.
constexpr int64_t kShortReadLength = 400;
}  // namespace

CSeqProjectCore::CSeqProjectCore() {
  const CProjectSettings& p = g_ProjectSettings;
  m_bTrimVector = p.bTrimVector;
  m_bTrimFixed = p.bTrimFixed;
  m_bTrimByQuality = p.bTrimByQuality;
  m_nTrim5 = p.nTrim5;
  m_nTrim3 = p.nTrim3;
  m_nTrimWindow = p.nTrimWindow;
  m_nTrimQuality = p.nTrimQuality;
  m_nMinOverlap = p.nMinOverlap;
  m_nMatch = p.nAssemMatch;
  m_nMismatch = p.nAssemMismatchScore;
  m_nGapOpen = p.nAssemGapOpen;
  m_nGapExtension = p.nAssemGapExtension;
  m_bUseIupac = p.bUseIupac;
  m_nMinDeltaQ = p.nMinDeltaQ;
  m_nContigNaming = p.nContigNaming;
  // The stored code index is kept inside the table: with 5 codes a setting of 9 becomes 4. An
  // empty table gives the bounds 0..0, which is still a valid range for clamp.
  m_nGeneticCode = std::clamp(g_nGeneticCode, 0, std::max(g_GeneticCodes.m_nCount - 1, 0));
}

CSeqProjectCore::~CSeqProjectCore() {
  // The contigs go before the reads they point at. The reads belong to the project list, so each
  // one is deleted during the walk, with its next link saved first.
  m_contigs.clear();
  for (CContigMember* m = m_pFirstMember; m;) {
    CContigMember* next = m->m_pNextInProject;
    delete m;
    m = next;
  }
  m_pFirstMember = m_pLastMember = nullptr;
  m_readsById.clear();
}

bool CSeqProjectCore::IsProjectModified() const {
  if (m_bChanged) return true;
  return std::any_of(m_contigs.begin(), m_contigs.end(), [](const CContig& c) { return c.IsChanged(); });
}

void CSeqProjectCore::MarkProjectSaved() {
  m_bChanged = false;
  for (CContig& c : m_contigs) c.m_history.MarkSaved();
}

uint64_t GetFileWriteTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return FileTimeValue(FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
}

// ------------------------------------------------------------------ reads

void CSeqProjectCore::AppendMember(CContigMember* m) {
  // The read goes at the tail of the project list and into the id map, where a second read with
  // the same id replaces the first entry. References are listed but not counted in m_nReadCount.
  m->m_pPrevInProject = m_pLastMember;
  m->m_pNextInProject = nullptr;
  if (m_pLastMember) m_pLastMember->m_pNextInProject = m;
  else m_pFirstMember = m;
  m_pLastMember = m;
  m_readsById[m->m_nId] = m;
  if (!m->m_bReference) ++m_nReadCount;
}

CContigMember* CSeqProjectCore::FindRead(uint64_t id) const {
  auto it = m_readsById.find(id);
  return it == m_readsById.end() ? nullptr : it->second;
}

CContigMember* CSeqProjectCore::AddMemberCopy(const CContigMember* m) {
  // A null argument copies the project's reference instead. With no reference either, nothing is
  // added and null comes back.
  const CContigMember* source = m ? m : m_pReference.get();
  if (!source) return nullptr;
  auto* copy = new CContigMember(*source);
  AppendMember(copy);
  return copy;
}

void CSeqProjectCore::DeleteMember(CContigMember* m, bool withFollowing) {
  // With withFollowing, every member after m in its contig chain goes first, one at a time. Each
  // deletion relinks m->m_pNext to the next survivor, so the loop ends when m is the chain's last.
  // After this call m is freed.
  if (withFollowing)
    while (m->m_pNext) DeleteMember(m->m_pNext, false);
  // Out of its contig too, so no neighbour keeps a pointer to it.
  if (m->m_pPrev) m->m_pPrev->m_pNext = m->m_pNext;
  if (m->m_pNext) m->m_pNext->m_pPrev = m->m_pPrev;
  if (m->m_pPrevInProject) m->m_pPrevInProject->m_pNextInProject = m->m_pNextInProject;
  else m_pFirstMember = m->m_pNextInProject;
  if (m->m_pNextInProject) m->m_pNextInProject->m_pPrevInProject = m->m_pPrevInProject;
  else m_pLastMember = m->m_pPrevInProject;
  if (!m->m_bReference) --m_nReadCount;
  m_readsById.erase(m->m_nId);
  delete m;
  MarkModified();
}

void CSeqProjectCore::ReleaseMember(CContigMember* m) {
  // A reference leaves the project entirely. A read stays in the project list as a free read: it
  // loses its chain links, its gaps and its offset, and a reversed read is turned forward before
  // the update hint goes out.
  if (m->m_bReference) {
    DeleteMember(m, false);
    return;
  }
  if (m->m_pPrev) m->m_pPrev->m_pNext = m->m_pNext;
  if (m->m_pNext) m->m_pNext->m_pPrev = m->m_pPrev;
  m->m_pPrev = m->m_pNext = nullptr;
  // End deletions can leave gaps in the clips too.
  m->m_read.RemoveGaps();
  m->m_leftClip.RemoveGaps();
  m->m_rightClip.RemoveGaps();
  m->m_nOffset = 0;
  if (m->m_bReversed) ReverseComplementMembers(m);
  ++m->m_nChanges;
  CProjectUpdate hint(m);
  SendHint(3, &hint);
  MarkModified();
}

int64_t CSeqProjectCore::CountReads() const {
  int64_t n = 0;
  // This walks the whole list, so unlike m_nReadCount the total includes reference copies.
  for (const CContigMember* m = m_pFirstMember; m; m = m->m_pNextInProject) ++n;
  return n;
}

CContigMember* CSeqProjectCore::SplitChainAtBreak(CContigMember* first, CContigMember* referenceCopy) {
  // There are two cuts, one before the break and one before first, so first heads its own chain up
  // to the break. The returned brk, possibly null, heads the remainder.
  CContigMember* brk = first->FindCoverageBreak();
  if (brk && brk->m_pPrev) {
    brk->m_pPrev->m_pNext = nullptr;
    brk->m_pPrev = nullptr;
  }
  if (first->m_pPrev) {
    first->m_pPrev->m_pNext = nullptr;
    first->m_pPrev = nullptr;
  }
  CContigMember* head = first;
  // The copy is added only where it overlaps the cut-off reads. For example, with first at offset
  // 100, a copy covering 0 to 500 and reads ending at 300, both 100 < 500 and 0 < 300 hold. Only
  // the non-reference members of the new chain count for the end.
  if (referenceCopy && first->m_nOffset < referenceCopy->GetEnd()) {
    int64_t end = 0;
    for (CContigMember* m = first; m; m = m->m_pNext)
      if (!m->m_bReference) end = std::max(end, m->GetEnd());
    if (referenceCopy->m_nOffset < end) {
      CContigMember* copy = AddMemberCopy(referenceCopy);
      head = CContigMember::InsertByOffset(first, copy);
    }
  }
  while (head->m_pPrev) head = head->m_pPrev;
  // The copy may be inserted before first, so the head is looked up again before each of the two
  // calls.
  head->NormaliseStart();
  while (head->m_pPrev) head = head->m_pPrev;
  head->TrimReferenceEnd();
  return brk;
}

// ------------------------------------------------------------------ contigs

std::vector<int32_t> CSeqProjectCore::AllocateNumbers(const std::vector<int32_t>& inUse, size_t count) {
  // M is the largest number in use and B the largest below 1048576. Free numbers from 1 to B are
  // filled first, then the count goes on from M + 1. For in use {1, 2, 4} and count 2: E is 5, the
  // scan skips 1 and 2 and gives 3, then reaches 5 == E and gives M + 1 = 5. Negative numbers are
  // ignored.
  int32_t M = 0, B = 0;
  for (int32_t n : inUse) {
    M = std::max(M, n);
    if (n < 1048576) B = std::max(B, n);
  }
  // With nothing below the threshold, E is 0 and no bitmap is built. Numbers then come from 1
  // upward, skipping only those in use.
  const int64_t E = B > 0 ? int64_t(B) + 1 : 0;
  std::vector<bool> marked(static_cast<size_t>(E), false);
  for (int32_t n : inUse)
    if (n >= 0 && n < E) marked[size_t(n)] = true;
  std::set<int64_t> used(inUse.begin(), inUse.end());
  std::vector<int32_t> out;
  int64_t k = 1;
  for (size_t i = 0; i < count; ++i) {
    while (k < E && marked[size_t(k)]) ++k;
    // The 64-bit sum keeps M + 1 from overflowing when M is INT32_MAX; the wrap below then
    // applies.
    int64_t given = (E > 0 && k == E) ? int64_t(M) + 1 : k;
    // A number in use is skipped; past the top of the range the search
    // starts again from the lowest free number.
    while (given <= INT32_MAX && used.count(given)) ++given;
    if (given > INT32_MAX) {
      given = 1;
      while (given <= INT32_MAX && used.count(given)) ++given;
      // In that case the result is shorter than count.
      if (given > INT32_MAX) break;  // every number is in use
    }
    used.insert(given);
    out.push_back(static_cast<int32_t>(given));
    k = given + 1;
  }
  return out;
}

void CSeqProjectCore::NumberContigs() {
  std::vector<int32_t> inUse;
  size_t missing = 0;
  // A negative number means the contig has none yet. Contigs the allocator could not serve keep
  // their negative number.
  for (const CContig& c : m_contigs)
    if (c.m_nNumber >= 0) inUse.push_back(c.m_nNumber);
    else ++missing;
  if (!missing) return;
  std::vector<int32_t> numbers = AllocateNumbers(inUse, missing);
  size_t i = 0;
  for (CContig& c : m_contigs)
    if (c.m_nNumber < 0 && i < numbers.size()) c.m_nNumber = numbers[i++];
}

std::list<CContig>::iterator CSeqProjectCore::MakeContig(CContigMember* any, bool quiet) {
  CContigMember* head = any;
  while (head->m_pPrev) head = head->m_pPrev;
  // A chain of one member makes no contig and end() comes back. A lone reference is deleted, and a
  // lone read only sends an update hint, and only when not quiet.
  if (!head->m_pNext) {
    if (head->m_bReference) {
      DeleteMember(head, false);
    } else if (!quiet) {
      CProjectUpdate hint(head);
      SendHint(3, &hint);
    }
    return m_contigs.end();
  }
  // The new contig goes to the front, built with m_nMinDeltaQ as its minimum score. It must avoid
  // the numbers of the other contigs, so the front is skipped. Quiet calls give no number and send
  // no hint.
  m_contigs.emplace_front(this, head, m_nMinDeltaQ, m_bUseIupac);
  if (!quiet) {
    std::vector<int32_t> inUse;
    for (auto it = std::next(m_contigs.begin()); it != m_contigs.end(); ++it)
      if (it->m_nNumber >= 0) inUse.push_back(it->m_nNumber);
    std::vector<int32_t> n = AllocateNumbers(inUse, 1);
    if (!n.empty()) m_contigs.front().m_nNumber = n[0];
    CProjectUpdate hint(nullptr, &m_contigs.front());
    SendHint(3, &hint);
  }
  MarkModified();
  return m_contigs.begin();
}

void CSeqProjectCore::DeleteContig(std::list<CContig>::iterator contig) {
  // The hint goes out while the contig still exists, so the views can still reach it. The iterator
  // is invalid afterwards.
  CUpdateRange hint(0x800);
  hint.m_pObject = &*contig;
  SendHint(0, &hint);
  m_contigs.erase(contig);
  MarkModified();
}

// ------------------------------------------------------------------ import

std::string CSeqProjectCore::ImportedProjectPath(const std::string& path, FileType type) {
  // The extension is cut only when it fits the type, ignoring case, or is empty. Then ".gpj" is
  // added unless the name already ends in it in any case, and that ending is lowered. For example,
  // "/d/reads.FASTQ" gives "/d/reads.gpj", "/d/reads.txt" gives "/d/reads.txt.gpj", "run." gives
  // "run.gpj" and "x.GPJ" gives "x.gpj". Dots in the folder part are never looked at.
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = path.substr(folder.size());
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    std::string ext = lower(name.substr(dot + 1));
    bool cut = ext.empty() || (type == kFileSff ? ext == "sff"
                                                : (ext == "fa" || ext == "fasta" || ext == "fq" || ext == "fastq"));
    if (cut) name.erase(dot);
  }
  if (name.size() >= 4 && lower(name.substr(name.size() - 4)) == ".gpj") name.replace(name.size() - 4, 4, ".gpj");
  else name += ".gpj";
  return folder + name;
}

void CSeqProjectCore::ImportFile(CInputFile& file) {
  const std::string path = file.GetFilePath();
  // The path and title below are set whether or not the reads were added.
  if (file.m_nFileType == kFileSff) AddSffReads(file, path);
  else AddTextRecords(file, path);
  CanonicaliseReadPaths();
  std::string target = ImportedProjectPath(path, file.m_nFileType);
  struct stat st;
  // When a file already exists at the target, the import path stays empty.
  m_strImportPath = ::stat(target.c_str(), &st) == 0 ? std::string() : target;
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole path becomes the
  // title.
  m_strLoadedTitle = Utf8ToUtf16(target.substr(target.rfind('/') + 1));
  SendHint(2, nullptr);
}

bool CSeqProjectCore::CheckAddCount(const std::string& path, int64_t n, uint64_t length) {
  // A true result means the file is refused. The sum is taken in 64 bits, so a large n cannot
  // overflow before the limit check.
  if (int64_t(m_nReadCount) + n > kMaxProjectReads) {
    ReportReadLimit();
    return true;
  }
  const std::u16string name = Utf8ToUtf16(path.substr(path.rfind('/') + 1));
  // Only files of at least 805306368 bytes are compared with memory, and only when sysconf
  // answers. The limit is three quarters of physical memory, so with 8 GiB a file of 6 GiB or more
  // is refused.
  if (length >= 805306368) {
    long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) {
      uint64_t total = uint64_t(pages) * uint64_t(size);
      if (length >= total - total / 4) {
        LogMessage(FormatText(u"The file \"%s\" would require more than the available RAM (memory) on your computer "
                              u"and Tessarin cannot open it.\r\n",
                              {std::u16string_view(name)}));
        return true;
      }
    }
  }
  // Above a million records the ConfirmManyRecords hook decides, and a refusal there also returns
  // true.
  if (n > 1000000)
    return !ConfirmManyRecords(FormatText(u"The file \"%s\" contains %Id sequences which may be too many for this "
                                          u"program to assemble.\nAre you sure you want to add these sequences?",
                                          {std::u16string_view(name), n}));
  return false;
}

void CSeqProjectCore::AddImportedRead(std::unique_ptr<CContigMember> m) {
  // Gaps are removed before the emptiness test, so a record of gaps alone counts as empty. A
  // dropped read is freed by the unique_ptr, and a kept one passes to the project list.
  m->m_read.RemoveGaps();
  if (m->m_read.IsEmpty()) return;  // empty records of a multi-record file go silently
  CContigMember* raw = m.release();
  AppendMember(raw);
  ApplyInitialTrims(raw);
}

bool CSeqProjectCore::AddTextRecords(CInputFile& file, const std::string& path) {
  const int64_t n = static_cast<int64_t>(file.m_RecordOffsets.size());
  if (CheckAddCount(path, n, file.m_nLength)) return false;
  // multi holds for FASTQ and for any file of two or more records. A single record takes the
  // file's title as its name when g_bIgnoreSeqNames is set, and its own name is then not read.
  const bool multi = file.m_nFileType == kFileFastq || n >= 2;
  const bool fileName = n == 1 && g_bIgnoreSeqNames;
  const std::u16string whole = Utf8ToUtf16(path);
  ForEachIndexedRecord(file, [&](const char* text, int64_t offset) {
    auto m = std::make_unique<CContigMember>();
    m->m_path = whole;
    // A record that fails to read is skipped, and the other records are still read.
    if (!m->m_read.ReadTextRecord(text, offset, file.m_nFileType, fileName ? nullptr : &m->m_name)) return;
    // A FASTQ file may hold Sanger reads too: only a record as short as a
    // short read searches the adapters; a long one keeps its vector search.
    m->m_read.m_bShortRead = file.m_nFileType == kFileFastq ? m->m_read.GetLength() <= kShortReadLength : multi;
    if (fileName) m->m_name = GetFileTitleWithoutExt(path);
    AddImportedRead(std::move(m));
  });
  // A true result means the file was accepted, even if every record was empty.
  MarkModified();
  return true;
}

bool CSeqProjectCore::AddSffReads(CInputFile& file, const std::string& path) {
  SffHeader header(file);
  std::vector<int64_t> records = file.m_RecordOffsets;
  // When the file has no index, the offsets are listed from the header.
  if (records.empty()) header.ListReads(file, records);
  if (CheckAddCount(path, static_cast<int64_t>(records.size()), file.m_nLength)) return false;
  // Every read keeps the whole path: the list shows its file name, and a
  // second add of the same file is recognised by it.
  const std::u16string whole = Utf8ToUtf16(path);
  for (int64_t offset : records) {
    auto m = std::make_unique<CContigMember>();
    m->m_path = whole;
    SffReadHeader read(file, offset);
    m->m_name = read.m_Name;
    m->m_read.ReadSffRead(file, header, read, offset);
    AddImportedRead(std::move(m));
  }
  MarkModified();
  return true;
}

// ------------------------------------------------------------------ trimming

CVectorTrim CSeqProjectCore::FindTrim5(const CContigMember* m) const {
  const CTraceSequence& s = m->m_read;
  // The order is a vector match, then the quality window, then the fixed length, which applies
  // only when the quality search found no trim. The fixed cut is capped at the read's length, so
  // 70 on a 50-base read gives 50. Trims that are not from a vector carry id -1.
  if (m_bTrimVector) {
    CVectorTrim t = s.FindVectorTrim5();
    if (t.m_nPos >= 0) return t;
  }
  int64_t left = -1;
  if (m_bTrimByQuality) left = s.FindQualityTrim5(m_nTrimWindow, m_nTrimQuality);
  if (left < 0 && m_bTrimFixed) left = std::min<int64_t>(m_nTrim5, s.GetLength());
  return {left < 0 ? -1 : left, -1};
}

CVectorTrim CSeqProjectCore::FindTrim3(const CContigMember* m, int64_t start) const {
  const CTraceSequence& s = m->m_read;
  // A missing left trim arrives as -1, so the search starts at 0. The fixed cut is measured from
  // start: start 30 with m_nTrim3 500 on a 400-base read gives 400.
  start = std::max<int64_t>(start, 0);
  if (m_bTrimVector) {
    CVectorTrim t = s.FindVectorTrim3(start);
    if (t.m_nPos >= 0) return t;
  }
  int64_t right = -1;
  if (m_bTrimByQuality) right = s.FindQualityTrim3(start, m_nTrimWindow, m_nTrimQuality);
  if (right < 0 && m_bTrimFixed) right = std::min<int64_t>(start + m_nTrim3, s.GetLength());
  return {right < 0 ? -1 : right, -1};
}

void CSeqProjectCore::ApplyInitialTrims(CContigMember* m) {
  // During a batch, the read is only listed for EndDeferredTrims, and nothing is logged here.
  if (m_pDeferredTrims) {
    m_pDeferredTrims->push_back(m);
  } else {
    TrimEnteringRead(m);
    LogHeavyTrim(m);
  }
}

// A trim that takes most of a read is worth a look: a weak vector or
// adapter match can cut a good read down to nothing.
void CSeqProjectCore::LogHeavyTrim(const CContigMember* m) {
  const int64_t kept = m->m_read.GetLength();
  const int64_t whole = kept + m->m_leftClip.GetLength() + m->m_rightClip.GetLength();
  // A message is logged only when more was cut than kept. For example, 40 bases kept with clips of
  // 30 and 20 makes 90 in all, and 50 removed > 40 is logged; an exact half is not.
  if (whole - kept <= kept) return;
  LogMessage(FormatText(u"The trims of \"%s\" removed %d of its %d bases.\r\n",
                        {std::u16string_view(m->m_name), whole - kept, whole}));
}

// Touches nothing but the read itself, so reads can be trimmed side by side.
void CSeqProjectCore::TrimEnteringRead(CContigMember* m) const {
  // A reversed read is turned forward first, so the trims are found on the forward strand. Ends
  // already trimmed keep their position and the read's vector id. Only an end below 0 is searched,
  // and the 3' end is searched from the final left trim.
  if (m->m_bReversed) ReverseComplementMembers(m);
  int64_t left = m->m_read.GetLeftTrim(), right = m->m_read.GetRightTrim();
  int32_t id5 = m->m_read.m_nVector5Id, id3 = m->m_read.m_nVector3Id;
  if (left < 0) {
    CVectorTrim t = FindTrim5(m);
    left = t.m_nPos;
    id5 = t.m_nId;
  }
  if (right < 0) {
    CVectorTrim t = FindTrim3(m, left);
    right = t.m_nPos;
    // An untrimmed 3' end gets id -1, and so does an untrimmed 5' end below.
    id3 = right < 0 ? -1 : t.m_nId;
  }
  m->m_nVector5Id = left < 0 ? -1 : id5;
  m->m_nVector3Id = id3;
  m->ApplyTrims(left, right);
}

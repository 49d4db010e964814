// The contig: construction from a chain of reads, naming, statistics.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "appcore/UiText.h"
#include "assembly/model/ProjectModel.h"
#include "platform/core/Text.h"

CContig::CContig(CSeqProjectCore* project) : m_pProject(project) {}

// Finds the head of the chain from any member, drops an empty reference, then builds the consensus
// and its states from the chain. A null saved marker makes the new contig count as changed;
// display orders are renumbered only when they are negative or repeated.
CContig::CContig(CSeqProjectCore* project, CContigMember* anyMember, int minScore, bool iupac)
    : m_pProject(project) {
  CContigMember* head = anyMember;
  while (head->m_pPrev) head = head->m_pPrev;
  m_pFirstMember = head;
  // This must run before MakeConsensus because it can move m_pFirstMember past a leading empty
  // reference.
  DropEmptyReference();
  m_consensus.MakeConsensus(m_pFirstMember, false, minScore, iupac);
  m_consensus.ComputeStates(m_pFirstMember);
  m_history.m_pSaved = nullptr;  // a new contig counts as changed
  if (OrderNeedsRenumbering()) RenumberOrders();
}

CContig::CContig(CContig&& other) noexcept { *this = std::move(other); }

CContig& CContig::operator=(CContig&& other) noexcept {
  if (this == &other) return *this;
  m_pProject = other.m_pProject;
  m_pFirstMember = other.m_pFirstMember;
  // Clearing the source's head leaves the chain reachable only from this contig.
  other.m_pFirstMember = nullptr;
  m_consensus = std::move(other.m_consensus);
  m_history.MoveFrom(other.m_history);
  m_name = std::move(other.m_name);
  m_nOrigin = other.m_nOrigin;
  m_nNumber = other.m_nNumber;
  m_nReservedFlag = other.m_nReservedFlag;
  return *this;
}

// Like the chain constructor, but it keeps the project and name and replaces the undo history with
// an empty one.
void CContig::Rebuild(CContigMember* head, int minScore, bool iupac) {
  m_pFirstMember = head;
  m_consensus.MakeConsensus(m_pFirstMember, false, minScore, iupac);
  m_consensus.ComputeStates(m_pFirstMember);
  CUndoList empty;
  m_history.MoveFrom(empty);
  m_history.m_pSaved = nullptr;
  if (OrderNeedsRenumbering()) RenumberOrders();
}

// References are skipped. For example, orders 0, 2, 2 or a -1 give true, and 0, 3, 1 gives false.
bool CContig::OrderNeedsRenumbering() const {
  std::set<int32_t> seen;
  for (const CContigMember* m = m_pFirstMember; m; m = m->m_pNext) {
    if (m->m_bReference) continue;
    if (m->m_nDisplayOrder < 0 || !seen.insert(m->m_nDisplayOrder).second) return true;
  }
  return false;
}

// Assigns 0, 1, 2, ... in chain order, skipping references.
void CContig::RenumberOrders() {
  int32_t order = 0;
  for (CContigMember* m = m_pFirstMember; m; m = m->m_pNext)
    if (!m->m_bReference) m->m_nDisplayOrder = order++;
}

bool CContig::ResetOrder() {
  bool changed = false;
  int32_t order = 0;
  for (CContigMember* m = m_pFirstMember; m; m = m->m_pNext) {
    if (m->m_bReference) continue;
    changed = changed || m->m_nDisplayOrder != order;
    m->m_nDisplayOrder = order++;
  }
  // The new orders have no record, so the records before them would give
  // back orders that no longer fit (a trim's freed read its old order, a
  // reorder stale ones): repeated orders and rows in the wrong places.
  if (changed) ClearHistory();
  return changed;
}

// Only the first reference in the chain is looked at: a non-empty one ends the search, and an
// empty one is unlinked and, when a project is set, handed to it.
void CContig::DropEmptyReference() {
  for (CContigMember* m = m_pFirstMember; m; m = m->m_pNext) {
    if (!m->m_bReference) continue;
    if (!m->m_read.IsEmpty()) return;
    if (m == m_pFirstMember) m_pFirstMember = m->m_pNext;
    if (m->m_pPrev) m->m_pPrev->m_pNext = m->m_pNext;
    if (m->m_pNext) m->m_pNext->m_pPrev = m->m_pPrev;
    m->m_pPrev = m->m_pNext = nullptr;
    if (m_pProject) m_pProject->ReleaseMember(m);
    return;
  }
}

namespace {
// Compares case-insensitively against the list. Any character of 128 or above never matches, and
// an empty extension counts as known, so a trailing dot is cut as well.
bool KnownExtension(std::u16string_view ext) {
  static const char* const kKnown[] = {"abi", "ab1", "scf", "ztr", "sff", "emb", "embl", "sp", "gb", "gp", "fa",
                                       "fasta", "fq", "fastq", "rsf", "gcg", "seq", "dna", "rna", "nuc", "nt", "aa",
                                       "txt"};
  if (ext.empty()) return true;
  for (const char* k : kKnown) {
    size_t n = std::char_traits<char>::length(k);
    if (n != ext.size()) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i)
      same = ext[i] < 128 && std::tolower(static_cast<int>(ext[i])) == k[i];
    if (same) return true;
  }
  return false;
}
}  // namespace

// An explicit name always wins. With no name and a negative number the result is empty. Naming 1
// uses the first non-reference read's name, naming 2 uses the first member's file name, and any
// other value uses the number.
void CContig::GetName(std::u16string& out, int naming) const {
  out.clear();
  if (!m_name.empty()) {
    out = m_name;
    return;
  }
  if (m_nNumber < 0) return;
  if (naming == 1) {
    const CContigMember* m = m_pFirstMember;
    while (m && m->m_bReference) m = m->m_pNext;
    out = u"Contig_" + (m ? m->m_name : std::u16string());
  } else if (naming == 2) {
    std::u16string file = m_pFirstMember ? m_pFirstMember->m_path : std::u16string();
    size_t slash = file.find_last_of(u"/\\");
    if (slash != std::u16string::npos) file.erase(0, slash + 1);
    // The file name is cut before its extension is tested. For example, "dir/a.ab1" gives
    // "Contig_a", while "x.v2" keeps its dot and gives "Contig_x.v2".
    file = CutUtf16(file, 259);
    size_t dot = file.rfind(u'.');
    if (dot != std::u16string::npos && KnownExtension(std::u16string_view(file).substr(dot + 1))) file.erase(dot);
    out = u"Contig_" + file;
  } else {
    out = FormatText(u"Contig%d", {int64_t(m_nNumber)});
  }
  out = CutUtf16(out, 1023);
}

// Returns seven texts: read bases, read count, mean bases per read, consensus length without gap
// columns, and the counts of called columns with quality below 30, 60 and 90. A column without a
// quality counts as 0.
std::vector<std::u16string> CContig::FillInfoDialog() const {
  int64_t bases = 0, reads = 0;
  for (const CContigMember* m = m_pFirstMember; m; m = m->m_pNext) {
    if (m->m_bReference) continue;
    ++reads;
    bases += m->m_read.CountResidues(m->m_read.GetLength());
  }
  int64_t length = 0, below[3] = {0, 0, 0};
  const std::string_view letters = m_consensus.GetResidueView();
  const std::vector<uint8_t> q = m_consensus.GetQualities();
  for (size_t i = 0; i < letters.size(); ++i) {
    if (letters[i] == ' ') continue;
    ++length;
    uint8_t quality = i < q.size() ? q[i] : 0;
    below[0] += quality < 30;
    below[1] += quality < 60;
    below[2] += quality < 90;
  }
  return {FormatWithThousands(bases),  FormatWithThousands(reads),    FormatWithThousands(reads ? bases / reads : 0),
          FormatWithThousands(length), FormatWithThousands(below[0]), FormatWithThousands(below[1]),
          FormatWithThousands(below[2])};
}

// Whole-contig operations: orientation, row order, numbering and the
// alignment text.
#include <algorithm>
#include <cstdio>
#include <set>

#include "assembly/model/ContigUndo.h"
#include "platform/core/Text.h"
#include "seqdata/OrfSearch.h"

void CContig::ReverseComplement() {
  m_history.Add(new CContigRevCompUndo(this));
  ApplyReverseComplement();
}

// Rebuilds the links in the order of the given ids, or changes nothing. The ids must name every
// chain member exactly once, and their offsets must never decrease. For example, with offsets 0, 5
// and 5, the two members at 5 may trade places, but neither may come before the member at 0.
void CContig::RelinkInOrder(const std::vector<uint64_t>& ids) {
  std::vector<CContigMember*> chain;
  for (CContigMember* m = m_pFirstMember; m; m = m->m_pNext) chain.push_back(m);
  // A list of the wrong length leaves the chain as it was.
  if (ids.size() != chain.size()) return;
  std::vector<CContigMember*> wanted;
  for (uint64_t id : ids) {
    auto it = std::find_if(chain.begin(), chain.end(), [id](const CContigMember* m) { return m->m_nId == id; });
    // An unknown id or a falling offset aborts before any link is touched, so the chain stays
    // sorted by offset.
    if (it == chain.end() || (!wanted.empty() && wanted.back()->m_nOffset > (*it)->m_nOffset)) return;
    wanted.push_back(*it);
  }
  // A repeated id would pass the length test but leave some member out of the chain, so duplicates
  // are rejected here, still before relinking.
  if (std::set<CContigMember*>(wanted.begin(), wanted.end()).size() != wanted.size()) return;
  for (size_t i = 0; i < wanted.size(); ++i) {
    wanted[i]->m_pPrev = i ? wanted[i - 1] : nullptr;
    wanted[i]->m_pNext = i + 1 < wanted.size() ? wanted[i + 1] : nullptr;
  }
  m_pFirstMember = wanted.front();
}

// The record keeps the display orders from before the reorder, together with the view value, which
// it hands back in the hint on undo and redo.
void CContig::RecordOrderChange(const std::vector<MemberOrder>& before, int64_t viewValue) {
  m_history.Add(new CContigReorderUndo(this, viewValue, before));
}

// The old origin is recorded before it changes. One is subtracted only for a column inside the
// consensus; a column outside it uses GetResidueNumber's value unchanged.
void CContig::SetNumberingOrigin(int64_t j) {
  m_history.Add(new CContigNumOriginUndo(this, m_nOrigin));
  const int64_t len = m_consensus.GetLength();
  m_nOrigin = m_consensus.GetResidueNumber(j, ' ') - (j >= 0 && j < len ? 1 : 0);
}

// Counts the non-gap residues in columns 0 to column, clamped to the consensus length, and takes
// away the origin. A column before 0, or an empty consensus, gives -origin. For example, with
// columns A, C, gap, G and origin 0, column 2 counts the residues of the first three columns.
int64_t CContig::DisplayedNumber(int64_t column) const {
  if (column < 0 || m_consensus.GetLength() == 0) return -m_nOrigin;
  const int64_t end = std::min(column + 1, m_consensus.GetLength());
  return m_consensus.CountResidues(end) - m_nOrigin;
}

// Hook for drawing the restriction map. While it is null, ShowRestrictionMap does nothing.
void (*g_pfnContigRestrictionMap)(const CNucSequenceBase& seq, const std::u16string& name, int64_t from, int64_t to,
                                  int64_t offset) = nullptr;

namespace {
// The consensus without its gap columns: the maps' ranges and the origin
// count consensus bases without gaps, so they mean the same there.
CNucSequence ConsensusBases(const CConsensusSequence& consensus) {
  CNucSequence bases;
  bases.AssignRange(consensus, 0, consensus.GetLength());
  bases.RemoveGaps(nullptr);
  return bases;
}
}  // namespace

// The hook gets the gap-free bases, so that start, end and the origin all count bases rather than
// alignment columns.
void CContig::ShowRestrictionMap(int64_t start, int64_t end) {
  if (!g_pfnContigRestrictionMap) return;
  std::u16string name;
  GetName(name, m_pProject ? m_pProject->m_nContigNaming : 0);
  g_pfnContigRestrictionMap(ConsensusBases(m_consensus), name, start, end, m_nOrigin);
}

// The hook returns the genetic code in use when it finishes. A different code is stored on the
// project and announced with a hint.
void CContig::ShowOrfMap(int64_t start, int64_t end) {
  if (!g_pfnShowOrfMap || !m_pProject) return;
  const CNucSequence bases = ConsensusBases(m_consensus);
  std::u16string name;
  GetName(name, m_pProject->m_nContigNaming);
  const int code = g_pfnShowOrfMap(bases, start, end, name, m_pProject->m_nGeneticCode, m_nOrigin);
  if (code == m_pProject->m_nGeneticCode) return;
  // A display choice: the project is not marked modified.
  m_pProject->m_nGeneticCode = code;
  m_pProject->SendHint(0, nullptr);
}

namespace {
// Right-aligns value in a field width characters wide.
std::string Number(int width, int64_t value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%*lld", width, static_cast<long long>(value));
  return buffer;
}
}  // namespace

// Lays the alignment out in blocks of W columns, starting at column -L so that the names of the
// first members fit to the left. Each block has a consensus line labelled C, one line per read
// that reaches into it, and a blank line.
std::string CContig::ExportAlignmentText(int basesPerLine, bool consensusNumbers, bool fragmentNumbers) const {
  // Lines are never narrower than 20 columns.
  const int64_t W = std::max(basesPerLine, 20);
  struct Row {
    const CContigMember* member;
    std::string name;
    int64_t number;  // among the reads, from 1; 0 for a reference
  };
  std::vector<Row> rows;
  int64_t reads = 0;
  for (const CContigMember* m = m_pFirstMember; m; m = m->m_pNext)
    rows.push_back({m, Utf16ToUtf8(m->m_name), m->m_bReference ? 0 : ++reads});
  // L is the room kept left of column 0 for names. The loop stops at the first member starting at
  // or past W - L. For example, with W 60 and names r1 and read22 at offsets 0 and 3, L becomes 3
  // and then 7.
  int64_t L = 0;
  for (const Row& r : rows) {
    if (r.member->m_nOffset >= W - L) break;
    L = std::max<int64_t>(L, static_cast<int64_t>(r.name.size()) + 1);
  }
  // Width of the row numbers, which also sets the label column. For example, 9 rows give 10, which
  // is 2 digits.
  const int R = static_cast<int>(std::to_string(rows.size() + 1).size());
  const std::string_view consensus = m_consensus.GetResidueView();
  const int64_t length = static_cast<int64_t>(consensus.size());

  std::string text;
  for (int64_t x = -L;; x += W) {
    // The export ends with the first block that every member ends at or before.
    if (std::none_of(rows.begin(), rows.end(), [x](const Row& r) { return r.member->GetEnd() > x; })) break;
    std::vector<const Row*> listed;
    size_t first = 0;
    while (first < rows.size() && rows[first].member->GetEnd() <= x) ++first;
    for (size_t i = first; i < rows.size(); ++i) {
      const Row& r = rows[i];
      // A member's name sits just before its offset. Once that name would start past the block,
      // the scan stops; this relies on members being in offset order.
      if (r.member->m_nOffset - static_cast<int64_t>(r.name.size()) - 1 >= x + W) break;
      if (!r.member->m_bReference && r.member->GetEnd() > x) listed.push_back(&r);
    }
    const int64_t consensusNumber = DisplayedNumber(x + W - 1);
    // N is the common width of every number printed in this block, so the numbers line up in a
    // column.
    int N = 1;
    if (consensusNumbers) N = std::max(N, static_cast<int>(std::to_string(consensusNumber).size()));
    if (fragmentNumbers)
      for (const Row* r : listed) {
        // v is the count of the read's positions up to the block's last column, capped at the read
        // length. It is negative for a read lying wholly past the block, and such reads are
        // skipped.
        const int64_t v = std::min(x + W - r->member->m_nOffset, r->member->m_read.GetLength());
        if (v >= 0) N = std::max(N, static_cast<int>(std::to_string(v).size()));
      }

    // R - 1 spaces plus "C " make the label as wide as an R-wide row number plus its space.
    text += std::string(size_t(R - 1), ' ') + "C ";
    for (int64_t c = x; c < x + W; ++c) text += c >= 0 && c < length ? consensus[size_t(c)] : ' ';
    if (consensusNumbers) text += " " + Number(N, consensusNumber);
    text += "\n";

    for (const Row* r : listed) {
      const CContigMember* m = r->member;
      std::string line = Number(R, r->number) + " ";
      std::string cells;
      int64_t start = 0;  // the member's first position shown
      if (m->m_nOffset > x) {
        // The name fills the leading spaces only if at least one space is left before the first
        // base. For example, a lead of 5 takes the name r12, but not the name r1234.
        const int64_t lead = std::min(m->m_nOffset - x, W);
        cells.assign(size_t(lead), ' ');
        if (static_cast<int64_t>(r->name.size()) <= lead - 1) cells.replace(0, r->name.size(), r->name);
      } else {
        start = x - m->m_nOffset;
      }
      std::string_view read = m->m_read.GetResidueView();
      int64_t shown = 0;
      // Cells past the end of the read are filled with spaces until the line holds W cells.
      for (int64_t p = start; static_cast<int64_t>(cells.size()) < W; ++p) {
        if (p < static_cast<int64_t>(read.size())) {
          cells += read[size_t(p)];
          shown = p + 1;
        } else {
          cells += ' ';
        }
      }
      line += cells;
      // shown counts the read's positions through the last base shown, and is 0 when none is
      // shown.
      if (fragmentNumbers) line += " " + Number(N, shown);
      text += line + "\n";
    }
    text += "\n";
  }
  return text;
}

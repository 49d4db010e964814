/*
 * Keeps an alignment as two row-indexed arrays: m_records (a name and one shade per column) and
 * m_seqs (residues), made by AllocRowRecords and then AllocRows. Both loaders fill the rows, pad
 * them with '-' to the longest and shade every column. Edits keep shading in step by inserting or
 * erasing a shade with each gap column, or by reshading the span a moved residue crossed. Identity
 * and similarity compare rows 0 and 1 over their overlap. Each undo record calls the same edits
 * and swaps its own state, so every Apply reverses the one before.
 */
#include "seqdata/AlignRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "appcore/FileExceptions.h"
#include "appcore/LogDocument.h"
#include "appcore/TextConvert.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqdata/Sequence.h"

const char* const g_AminoAcidGroups[9] = {"STA", "NEQK", "NHQK", "NDEQ", "QHRK", "MILV", "MILF", "HY", "FYW"};

namespace {

// Bit g set when group g holds the upper-cased character; a gap is in none.
const std::array<uint16_t, 256> kGroupBits = [] {
  std::array<uint16_t, 256> bits{};
  // Every letter of a group gets the group's bit in both cases, so a letter in several groups gets
  // several bits. E.g. Q, listed in groups 1 to 4, gets 0x1E, and letters in no group stay 0.
  for (int g = 0; g < 9; ++g)
    for (const char* p = g_AminoAcidGroups[g]; *p; ++p) {
      bits[static_cast<unsigned char>(*p)] |= uint16_t(1u << g);
      bits[static_cast<unsigned char>(*p) + ('a' - 'A')] |= uint16_t(1u << g);
    }
  return bits;
}();

uint16_t GroupBits(char c) { return kGroupBits[static_cast<unsigned char>(c)]; }

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Appends count '-' to the end of seq.
void AppendGaps(CSequence& seq, int64_t count) {
  // Grows the sequence by count places at its end and writes the gaps straight into the buffer,
  // then resets the residue cache. Zero or negative counts change nothing.
  if (count <= 0) return;
  int64_t len = seq.GetLength();
  seq.ReplaceRange(len, 0, count);
  std::memset(seq.GetResidueBuffer() + len, '-', static_cast<size_t>(count));
  seq.ResetResidueCache();
}

}  // namespace

CAlignRows::CAlignRows(bool protein) : m_bProtein(protein) {}
CAlignRows::~CAlignRows() = default;

int64_t CAlignRows::GetLength() const {
  if (m_nRows <= 0 || m_seqs.empty()) return -1;
  return m_seqs[0]->GetLength();
}

void CAlignRows::AllocRowRecords(int n) {
  m_records.clear();
  m_records.resize(static_cast<size_t>(std::max(n, 0)));
  m_nRows = std::max(n, 0);
}

// Makes one sequence per row of m_nRows, so AllocRowRecords must run first; any earlier sequences
// are dropped.
void CAlignRows::AllocRows(const int64_t* lengths) {
  m_seqs.clear();
  m_seqs.reserve(static_cast<size_t>(m_nRows));
  for (int i = 0; i < m_nRows; ++i) {
    std::unique_ptr<CSequence> seq;
    if (m_bProtein)
      seq = std::make_unique<CProtSequence>();
    else
      seq = std::make_unique<CNucSequence>();
    if (lengths) seq->Reserve(lengths[i] + 1);
    m_seqs.push_back(std::move(seq));
  }
}

// ------------------------------------------------------------------ shading

void CAlignRows::UpdateShading(int64_t from, int64_t to) {
  int64_t len = GetLength();
  if (len < 0) return;
  // Resizing keeps existing shades and gives new columns Match until reshaded. Columns outside
  // [from, to) keep what they had.
  for (auto& rec : m_records) rec.m_shading.resize(static_cast<size_t>(len), Match);
  if (to < 0 || to > len) to = len;
  from = std::max<int64_t>(from, 0);
  for (int64_t c = from; c < to; ++c) {
    if (m_bProtein)
      ShadeProteinColumn(c);
    else
      ShadeNucleotideColumn(c);
  }
}

void CAlignRows::ShadeNucleotideColumn(int64_t column) {
  // Rows are counted per ResidueIndex class. The most common class is shaded Match and the next
  // Similar, each only when at least two rows hold it. E.g. A,A,A,G,G,T shades the As Match, the
  // Gs Similar and the T Mismatch.
  std::array<int, 28> counts{};
  for (int r = 0; r < m_nRows; ++r) ++counts[ResidueIndex(m_seqs[r]->GetResidue(column))];
  // The two largest classes; equal counts keep the lower class first.
  int first = 0, second = -1;
  for (int k = 1; k < 28; ++k)
    if (counts[k] > counts[first]) first = k;
  for (int k = 0; k < 28; ++k)
    if (k != first && (second < 0 || counts[k] > counts[second])) second = k;
  for (int r = 0; r < m_nRows; ++r) {
    int k = ResidueIndex(m_seqs[r]->GetResidue(column));
    uint8_t shade = Mismatch;
    if (k == first && counts[first] >= 2)
      shade = Match;
    else if (k == second && counts[second] >= 2)
      shade = Similar;
    m_records[r].m_shading[static_cast<size_t>(column)] = shade;
  }
}

void CAlignRows::ShadeProteinColumn(int64_t column) {
  std::array<int, 28> counts{};
  for (int r = 0; r < m_nRows; ++r) ++counts[ResidueIndex(m_seqs[r]->GetResidue(column))];
  int best = 0;
  for (int k = 1; k < 28; ++k)
    if (counts[k] > counts[best]) best = k;
  for (int r = 0; r < m_nRows; ++r) {
    int k = ResidueIndex(m_seqs[r]->GetResidue(column));
    m_records[r].m_shading[static_cast<size_t>(column)] = (k == best && counts[best] >= 2) ? Match : Mismatch;
  }
  if (counts[best] == m_nRows) return;
  std::array<int, 9> groupCounts{};
  for (int r = 0; r < m_nRows; ++r) {
    uint16_t bits = GroupBits(m_seqs[r]->GetResidue(column));
    for (int g = 0; g < 9; ++g) groupCounts[g] += (bits >> g) & 1;
  }
  int bestGroup = 0;
  for (int g = 1; g < 9; ++g)
    if (groupCounts[g] > groupCounts[bestGroup]) bestGroup = g;
  if (groupCounts[bestGroup] < 2) return;
  for (int r = 0; r < m_nRows; ++r) {
    uint8_t& shade = m_records[r].m_shading[static_cast<size_t>(column)];
    if (shade != Match && (GroupBits(m_seqs[r]->GetResidue(column)) >> bestGroup & 1)) shade = Similar;
  }
}

// A row's span runs from its first to just past its last non-gap, and the overlap is the two
// spans' intersection. An all-gap row gives start = its length and end = 0, so the overlap is
// empty; callers check that two sequences exist.
void CAlignRows::GetOverlap(int64_t& start, int64_t& end) const {
  start = 0;
  end = 0;
  for (int r = 0; r < 2; ++r) {
    std::string_view s = m_seqs[r]->GetResidueView();
    size_t first = s.find_first_not_of('-');
    size_t last = s.find_last_not_of('-');
    int64_t rowStart = first == std::string_view::npos ? int64_t(s.size()) : int64_t(first);
    int64_t rowEnd = last == std::string_view::npos ? 0 : int64_t(last) + 1;
    start = r == 0 ? rowStart : std::max(start, rowStart);
    end = r == 0 ? rowEnd : std::min(end, rowEnd);
  }
}

int CAlignRows::GetIdentity() const {
  if (m_nRows < 2 || m_seqs.size() < 2) return 0;
  int64_t start, end;
  GetOverlap(start, end);
  // Rows that do not overlap (one of them all gaps) have no identity.
  if (end <= 0 || start >= end) return 0;
  // Counts overlap columns whose residue codes agree (two gaps agree too) and divides by the
  // overlap's end, not its width. Overlap [2, 10) with 6 agreeing columns gives 6 * 100 / 10 = 60,
  // truncated.
  int64_t same = 0;
  for (int64_t c = start; c < end; ++c)
    same += ResidueIndex(m_seqs[0]->GetResidue(c)) == ResidueIndex(m_seqs[1]->GetResidue(c));
  return static_cast<int>(same * 100 / end);
}

bool CAlignRows::IsSimilarColumn(int64_t column) const {
  // Starts with all nine group bits, ANDs in each row's groups and stops once none remain. A row
  // ending before the column, or a residue in no group, empties the set, so such a residue is not
  // similar even to itself. E.g. L (MILV, MILF) and V (MILV) leave MILV.
  uint16_t common = 0x1FF;
  for (int r = 0; r < m_nRows && common; ++r) {
    const CSequence& s = *m_seqs[r];
    common &= column < s.GetLength() ? GroupBits(s.GetResidue(column)) : 0;
  }
  return common != 0;
}

int CAlignRows::GetSimilarity() const {
  if (!m_bProtein) return -1;
  if (m_nRows < 2 || m_seqs.size() < 2) return 0;
  int64_t start, end;
  GetOverlap(start, end);
  if (end <= 0 || start >= end) return 0;
  int64_t similar = 0;
  for (int64_t c = start; c < end; ++c) similar += IsSimilarColumn(c);
  return static_cast<int>(similar * 100 / end);
}

// ------------------------------------------------------------------ files

void CAlignRows::Write(CFile& file) {
  // The header is four magic bytes, then the version in two bytes and the row count in four. Each
  // row then writes its name as a four-byte count of UTF-16 units followed by two bytes per unit,
  // then its sequence.
  uint8_t head[10];
  std::memcpy(head, GetMagic(), 4);
  WriteLE16(head + 4, static_cast<uint16_t>(kAlignFileVersion));
  WriteLE32(head + 6, static_cast<uint32_t>(m_nRows));
  file.Write(head, sizeof head);
  for (int r = 0; r < m_nRows; ++r) {
    const std::u16string& name = m_records[r].m_name;
    std::string bytes(4 + name.size() * 2, '\0');
    WriteLE32(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(name.size()));
    for (size_t i = 0; i < name.size(); ++i)
      WriteLE16(reinterpret_cast<uint8_t*>(bytes.data()) + 4 + 2 * i, static_cast<uint16_t>(name[i]));
    file.Write(bytes.data(), bytes.size());
    m_seqs[r]->Write(file);
  }
}

void CAlignRows::Read(CInputFile& file) {
  const std::string& path = file.GetFilePath();
  const uint64_t total = file.GetLength();
  const uint64_t start = static_cast<uint64_t>(file.m_nStartOffset);
  if (total < start + 6) ThrowInvalidFileException(path);
  file.Seek(start + 4);
  uint8_t v[2];
  file.ReadBytes(v, 2);
  const int16_t version = static_cast<int16_t>(ReadLE16(v));
  if (version > kAlignFileVersion) throw CVersionFileException(path, version);
  const int32_t rows = file.ReadInt();
  // Every row takes at least its name count and its sequence length (and the
  // nucleotide record's flags); a count the rest of the file cannot hold is
  // damage, refused before anything is made for it.
  const uint64_t minRow = m_bProtein ? 8 : (version > 315 ? 14 : 9);
  const uint64_t left = total - std::min(total, file.GetPosition());
  // Dividing the bytes left by minRow avoids multiplying the file's count; with 100 bytes left a
  // protein file may claim at most 12 rows.
  if (rows < 0 || uint64_t(rows) > left / minRow) ThrowInvalidFileException(path);
  AllocRowRecords(rows);
  AllocRows(nullptr);
  for (int r = 0; r < rows; ++r) {
    file.ReadString(m_records[r].m_name, version, 4);
    if (m_bProtein)
      m_seqs[r]->Read(file);
    else
      static_cast<CNucSequenceBase&>(*m_seqs[r]).ReadVersioned(file, version);
  }
  // The file's rows are all as long as the alignment; a shorter one is
  // damage or a foreign writer's, and the gaps it gets are told.
  int64_t longest = 0;
  for (auto& s : m_seqs) longest = std::max(longest, s->GetLength());
  for (int r = 0; r < rows; ++r)
    if (m_seqs[r]->GetLength() < longest)
      CLogDocument::AddMessage(g_pLogDoc,
                               u"Row \"%s\" of \"%s\" is shorter than the others; it is filled with gaps at its end.\r\n",
                               {std::u16string_view(m_records[r].m_name), Utf8ToUtf16(path)});
  PadRows();
  UpdateShading(0, -1);
}

void CAlignRows::PadRows() {
  int64_t longest = 0;
  for (auto& s : m_seqs) longest = std::max(longest, s->GetLength());
  for (auto& s : m_seqs) AppendGaps(*s, longest - s->GetLength());
}

bool CAlignRows::ImportClustalAln(const std::string& path) {
  // Read from byte 0: ClustalW output is text that type recognition may take
  // for something else (a row named "geneID" puts "ID   " near the start).
  CInputFile file(path);
  file.TakeLength();
  std::string raw(static_cast<size_t>(file.GetLength()), '\0');
  if (!raw.empty()) {
    file.Seek(0);
    file.ReadBytes(raw.data(), raw.size());
  }
  // Line ends: CR LF and lone CR become LF; trailing LFs go, and two LFs and
  // a NUL end the text, so every scan below stops at the NUL.
  std::string text;
  text.reserve(raw.size() + 3);
  // E.g. "a\r\nb\rc" becomes "a\nb\nc": the CR of a pair is dropped and a lone CR turns into LF.
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\r') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') continue;
      c = '\n';
    }
    text += c;
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // The two LFs end the last line and add an empty one, so the last block ends like every other;
  // c_str supplies the NUL.
  text += "\n\n";
  const char* const base = text.c_str();
  const char* const stop = base + text.size();

  auto nextLine = [&](const char* p) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(stop - p)));
    return nl ? nl + 1 : stop;
  };
  auto startsBlank = [&](const char* p) { return p < stop && IsBlankChar(*p); };
  auto skipBlankLines = [&](const char* p) {
    while (p < stop && startsBlank(p)) p = nextLine(p);
    return p;
  };

  // Past the title line to the next non-empty line.
  const char* p = nextLine(base);
  while (p < stop && *p == '\n') ++p;
  // After the title line and empty lines, indented lines are skipped too, leaving p at the first
  // block's first row.
  p = skipBlankLines(p);
  int n = 0;
  for (const char* q = p; q < stop && !startsBlank(q); q = nextLine(q)) ++n;
  if (n < 2) return false;
  n = std::min(n, kMaxAlignRows);

  AllocRowRecords(n);
  std::vector<int64_t> lengths(static_cast<size_t>(n), 0);
  {
    const char* q = p;
    for (int r = 0; r < n; ++r, q = nextLine(q)) {
      // A row's name is its line up to the first white space. Later blocks are matched to rows by
      // position, not by name.
      const char* e = q;
      while (e < stop && !IsBlankChar(*e)) ++e;
      std::string name(q, e);
      Utf8ToWString(m_records[r].m_name, name.c_str());
    }
  }
  // Two passes: first the room each row needs, then the residues.
  for (int pass = 0; pass < 2; ++pass) {
    const char* q = p;
    while (q < stop) {
      for (int r = 0; r < n && q < stop; ++r, q = nextLine(q)) {
        const char* s = q;
        while (s < stop && !IsBlankChar(*s)) ++s;
        while (s < stop && (*s == ' ' || *s == '\t')) ++s;
        if (pass == 0) {
          const char* e = static_cast<const char*>(std::memchr(s, '\n', size_t(stop - s)));
          lengths[r] += (e ? e : stop) - s;
        } else {
          m_seqs[r]->AppendToken(s);
        }
      }
      while (q < stop && !startsBlank(q)) q = nextLine(q);  // rows beyond the kept ones
      q = skipBlankLines(q);
    }
    if (pass == 0) AllocRows(lengths.data());
  }
  PadRows();
  UpdateShading(0, -1);
  return true;
}

// ------------------------------------------------------------------ editing

bool CAlignRows::IsGap(int row, int64_t column) const {
  if (row < 0 || row >= m_nRows || column < 0) return false;
  const CSequence& s = *m_seqs[row];
  return column < s.GetLength() && s.GetResidue(column) == '-';
}

bool CAlignRows::IsGapColumn(int64_t column) const {
  if (column < 0) return false;
  for (int r = 0; r < m_nRows; ++r) {
    const CSequence& s = *m_seqs[r];
    // A column past a row's end counts as a gap for that row. With no rows, every non-negative
    // column counts as all gaps.
    if (column < s.GetLength() && s.GetResidue(column) != '-') return false;
  }
  return true;
}

bool CAlignRows::InsertGapColumn(int64_t column, const std::vector<uint8_t>* shades) {
  if (m_nRows <= 0 || column < 0) return false;
  bool changed = false;
  for (int r = 0; r < m_nRows; ++r) {
    CSequence& s = *m_seqs[r];
    // Only rows at least column long take the gap; a row exactly column long gets it at its end.
    if (s.GetLength() < column) continue;
    auto& shading = m_records[r].m_shading;
    // Given shades come from DeleteGapColumn of the same column, so undoing a deletion restores
    // each row's shade.
    uint8_t shade = shades && size_t(r) < shades->size() ? (*shades)[r] : uint8_t(Mismatch);
    shading.insert(shading.begin() + std::min<int64_t>(column, int64_t(shading.size())), shade);
    s.SetResidue(column, 0, '-');
    changed = true;
  }
  return changed;
}

bool CAlignRows::DeleteGapColumn(int64_t column, std::vector<uint8_t>* shades) {
  if (m_nRows <= 0 || !IsGapColumn(column)) return false;
  bool changed = false;
  // Every row starts at Mismatch in shades, so a row without the column gives Mismatch back when
  // the deletion is undone.
  if (shades) shades->assign(static_cast<size_t>(m_nRows), Mismatch);
  for (int r = 0; r < m_nRows; ++r) {
    CSequence& s = *m_seqs[r];
    if (s.GetLength() <= column) continue;
    auto& shading = m_records[r].m_shading;
    if (column < int64_t(shading.size())) {
      if (shades) (*shades)[r] = shading[static_cast<size_t>(column)];
      shading.erase(shading.begin() + column);
    }
    s.ReplaceRange(column, 1, 0);
    s.ResetResidueCache();
    changed = true;
  }
  return changed;
}

void CAlignRows::MoveResidue(int row, int64_t from, int64_t to) {
  m_seqs[row]->MoveBlock(from, to, 1);
  // Reshades every column the move touched, both ends included. A move from 5 to 8 reshades 5 to
  // 8, passing 9 as the exclusive end.
  UpdateShading(std::min(from, to), std::max(from, to) + 1);
}

bool CAlignRows::InsertGap(int64_t column, CUndoList& history) {
  if (!InsertGapColumn(column)) return false;
  history.Add(new CAlignInsDelUndo(this, column, true));
  return true;
}

bool CAlignRows::DeleteGap(int64_t column, CUndoList& history) {
  std::vector<uint8_t> shades;
  if (!DeleteGapColumn(column, &shades)) return false;
  auto* rec = new CAlignInsDelUndo(this, column, false);
  rec->m_shades = std::move(shades);
  history.Add(rec);
  return true;
}

bool CAlignRows::DragResidue(int a, int r, int t, CUndoList& history) {
  if (r < 0 || r >= m_nRows || a < 0 || a >= m_seqs[r]->GetLength()) return false;
  const CSequence& s = *m_seqs[r];
  // A call with a different anchor starts a new drag and forgets the old drag's state; its record
  // stays in history.
  if (m_nDragOrigin != a) {
    m_nDragOrigin = -1;
    m_pDragUndo = nullptr;
  }
  int g;
  if (m_nDragOrigin < 0) {
    if (t == a) return false;
    // The residue may slide only through the gaps beside it. E.g. in "AC--G", dragging C (column
    // 1) to 4 gives lower 1 and upper 3, so g = 3, and the record starts with origin 1 and new 3.
    int lower = a, upper = a;
    while (lower > 0 && s.GetResidue(lower - 1) == '-') --lower;
    while (upper < s.GetLength() - 1 && s.GetResidue(upper + 1) == '-') ++upper;
    if (lower == upper) return false;
    g = std::clamp(t, lower, upper);
    if (g == a) return false;
    m_nDragLower = lower;
    m_nDragUpper = upper;
    m_nDragOrigin = m_nDragCurrent = a;
    m_pDragUndo = new CAlignDragUndo(this, r, a, g);
    history.Add(m_pDragUndo);
  } else {
    // Later calls with the same anchor reuse the bounds and keep the record's target current. The
    // anchor stays the drag's origin column even after the residue has moved.
    g = std::clamp(t, m_nDragLower, m_nDragUpper);
    if (m_pDragUndo) m_pDragUndo->m_nNew = g;
  }
  if (g == m_nDragCurrent) return false;
  MoveResidue(r, m_nDragCurrent, g);
  m_nDragCurrent = g;
  return true;
}

void CAlignRows::EndDrag(CUndoList& history) {
  CAlignDragUndo* rec = m_pDragUndo;
  // A drag back to its start is removed from history only when its record is the latest one with
  // nothing after it. m_pSaved moves back too, so it never points at the deleted record.
  if (m_nDragOrigin >= 0 && rec && m_nDragCurrent == m_nDragOrigin && history.m_pCurrent == rec &&
      !rec->m_pNext) {
    // A drag that ended where it started leaves no record behind.
    CUndo* prev = rec->m_pPrev;
    prev->m_pNext = nullptr;
    history.m_pCurrent = prev;
    if (history.m_pSaved == rec) history.m_pSaved = prev;
    delete rec;
  }
  m_nDragOrigin = -1;
  m_pDragUndo = nullptr;
}

void CAlignInsDelUndo::Apply(CUpdateRange*) {
  // An inserted column is deleted with its shades kept in m_shades, and a deleted one is inserted
  // with those shades. Flipping m_bInserted makes the next Apply reverse this one.
  if (m_bInserted)
    m_pRows->DeleteGapColumn(m_nColumn, &m_shades);
  else
    m_pRows->InsertGapColumn(m_nColumn, &m_shades);
  m_bInserted = !m_bInserted;
}

void CAlignDragUndo::Apply(CUpdateRange* hint) {
  // Moves the residue from its new column back to its origin, and the hint covers both ends:
  // origin 1 and new 3 give position 1 and length 3. Swapping the two makes the next Apply redo
  // the move.
  m_pRows->MoveResidue(m_nRow, m_nNew, m_nOrigin);
  if (hint) {
    hint->m_nFlags |= kUpdateReplaced | kUpdateCaretBack;
    hint->m_nPos = std::min(m_nOrigin, m_nNew);
    hint->m_nOldLen = std::abs(m_nOrigin - m_nNew) + 1;
  }
  std::swap(m_nOrigin, m_nNew);
}

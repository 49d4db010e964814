/*
 * Keeps the persisted format settings and turns a sequence range into lines of fixed-size blocks,
 * optionally numbered, with translation rows under nucleotide lines. AppendLine and TranslationRow
 * each build one line and serve both the text output and the PDF output, so both share the same
 * block layout. For PDF, Geometry turns paper and margins into a text origin, a bottom limit and
 * the blocks per line; FormatPdfFits and BuildFormattedPdf both derive it, so the dialog's check
 * and the builder agree.
 */
#include "maps/SeqFormat.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "appcore/AppSettings.h"
#include "maps/PdfFile.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/System.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Sequence.h"

CFormatSettings g_FormatSettings;

const int64_t kBlockSizes[kBlockSizeCount] = {3, 5, 6, 9, 10, 12, kUnlimitedBlock};

const CPaperSize kPapers[kPaperCount] = {{"Letter", 216, 279}, {"Legal", 216, 356}, {"A4", 210, 297},
                                         {"A3", 297, 420},     {"B4", 250, 353},    {"B3", 353, 500}};

void CFormatSettings::SetMargin(int i, int mm) {
  // Clamps to a byte and replaces only byte i: SetMargin(2, 30) clears bits 16..23 and writes 30
  // there, leaving the other three margins as they were.
  mm = std::clamp(mm, 0, 255);
  margins = (margins & ~(0xFFu << (8 * i))) | (uint32_t(mm) << (8 * i));
}

int DefaultPaperIndex() {
  // A locale paper of Letter, Legal or A4 maps to list index 0, 1 or 2; any other paper gives A4
  // when the locale measure is 0 and Letter otherwise.
  switch (AfxGetLocalePaperSize()) {
    case DMPAPER_LETTER: return 0;
    case DMPAPER_LEGAL: return 1;
    case DMPAPER_A4: return 2;
  }
  return AfxGetLocaleMeasure() == 0 ? 2 : 0;
}

void LoadFormatSettings(const CSettingsStore& store, CFormatSettings& s) {
  auto get = [&](const char16_t* name, int def) { return store.GetProfileInt(kSettingsSection, name, def); };
  // Only line length (floor 3), block index (floor 0) and paper are corrected here; translate and
  // numbers are kept as stored.
  s.lineLength = std::max(3, get(u"FmtLineLength", 80));
  s.colBases = std::max(0, get(u"ColBases", 0));
  s.translate = get(u"FmtTranslate", 0);
  s.numbers = get(u"FmtNumbers", 0);
  s.paper = get(u"FmtPaper", -1);
  // A stored paper outside the list means the locale's paper.
  if (s.paper < 0 || s.paper >= kPaperCount) s.paper = DefaultPaperIndex();
  s.margins = uint32_t(get(u"FmtMargins", 0x19191919));
}

void SaveFormatSettings(CSettingsStore& store, const CFormatSettings& s) {
  store.WriteProfileInt(kSettingsSection, u"FmtLineLength", s.lineLength);
  store.WriteProfileInt(kSettingsSection, u"ColBases", s.colBases);
  store.WriteProfileInt(kSettingsSection, u"FmtTranslate", s.translate);
  store.WriteProfileInt(kSettingsSection, u"FmtNumbers", s.numbers);
  store.WriteProfileInt(kSettingsSection, u"FmtPaper", s.paper);
  store.WriteProfileInt(kSettingsSection, u"FmtMargins", int(s.margins));
}

namespace {

int Digits(int64_t v) {
  char buf[32];
  // The digit count comes from the length snprintf returns: 1234 gives 4.
  return std::snprintf(buf, sizeof buf, "%lld", (long long)v);
}

void AppendNumber(std::string& out, int width, int64_t v) {
  char buf[48];
  // Right-aligns v in width columns and adds a blank.
  std::snprintf(buf, sizeof buf, "%*lld ", width, (long long)v);
  out += buf;
}

// One line of residues: [number] blocks [number]; returns the position after it.
int64_t AppendLine(std::string& out, const CSequence& seq, int64_t start, int64_t begin, int64_t end, int64_t h,
                   int64_t g, int numbers, int width, bool padLastBlock) {
  // The left number is the 1-based position of the line's first residue within the range; the
  // right number is p - begin, the position of its last.
  if (numbers == kNumbersLeft) AppendNumber(out, width, start - begin + 1);
  int64_t p = start;
  for (int64_t b = 0; b < g && p < end; ++b) {
    int64_t n = std::min(h, end - p);
    out.append(seq.GetResidues() + p, size_t(n));
    // With right numbers a short final block is padded to full width, so the number follows a
    // full-width block.
    if (padLastBlock && n < h) out.append(size_t(h - n), ' ');
    out += ' ';
    p += n;
  }
  if (numbers == kNumbersRight) AppendNumber(out, width, p - begin);
  return p;
}

// The frame's amino acids under a line starting at start: each under the first
// base of its codon. The row ends without a line end.
std::string TranslationRow(const CSequence& seq, int64_t start, int64_t rangeEnd, int64_t h, int64_t g, int frame,
                           int indent, int code) {
  std::string row(size_t(indent), ' ');
  // A codon at p needs p+2 inside both the sequence and the range, so amino acids stop before
  // last.
  const int64_t last = std::min(seq.GetLength(), rangeEnd) - 2;
  int64_t p = start;
  bool any = false;
  for (int64_t b = 0; b < g && p < last; ++b) {
    // Frames count from sequence position 0, not from the range start: frame 1 puts an amino acid
    // under positions 1, 4, 7 and a blank under the others.
    for (int64_t i = 0; i < h && p < last; ++i, ++p) row += p % 3 == frame ? TranslateCodon(code, seq, p) : ' ';
    row += ' ';
    any = true;
  }
  // Drops the blank after the final block.
  if (any) row.pop_back();
  return row;
}

// The residues to format: the whole sequence without a selection (from < 0).
std::pair<int64_t, int64_t> FormatRange(const CSequence& seq, int64_t from, int64_t to) {
  const int64_t length = seq.GetLength();
  if (from < 0) return {0, length};
  // A selection is clamped to the sequence and end is never before begin, so a reversed or
  // out-of-range selection gives an empty range.
  const int64_t begin = std::min(from, length);
  return {begin, std::max(std::min(to, length), begin)};
}

void EndLine(std::string& out) {
  // Removes one trailing blank, left by the last block or a right number, before CR LF.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  out += "\r\n";
}

}  // namespace

std::string FormatNucText(const CSequence& seq, int64_t from, int64_t to, int64_t blockSize, int lineLength,
                          int translate, int numbers, int geneticCode) {
  const auto [begin, end] = FormatRange(seq, from, to);
  std::string out;
  if (end <= begin) return out;
  const int width = Digits(end - begin);
  // Blocks fit the line with one blank each: lineLength 80 and block 10 give 7 blocks, 70 bases a
  // line; the unlimited block becomes a single 80-base block.
  const int64_t h = std::max<int64_t>(1, std::min<int64_t>(blockSize, lineLength));
  const int64_t g = std::max<int64_t>(1, lineLength / (h + 1));
  // Translation rows are indented past the left number column so each amino acid sits under its
  // base.
  const int indent = numbers == kNumbersLeft ? width + 1 : 0;
  for (int64_t s = begin; s < end;) {
    int64_t next = AppendLine(out, seq, s, begin, end, h, g, numbers, width, numbers == kNumbersRight);
    EndLine(out);
    // translate 1 writes all three frames, 2..4 one frame (translate - 2); other values write
    // none.
    if (translate == 1) {
      for (int frame = 0; frame < 3; ++frame) out += TranslationRow(seq, s, end, h, g, frame, indent, geneticCode) + "\r\n";
    } else if (translate >= 2 && translate <= 4) {
      out += TranslationRow(seq, s, end, h, g, translate - 2, indent, geneticCode) + "\r\n";
    }
    s = next;
  }
  return out;
}

std::string FormatProtText(const CSequence& seq, int64_t from, int64_t to, int64_t blockSize, int lineLength,
                           int numbers) {
  const auto [begin, end] = FormatRange(seq, from, to);
  std::string out;
  if (end <= begin) return out;
  const int width = Digits(end - begin);
  const int64_t f = std::max<int64_t>(1, blockSize);
  // Protein lines take the number width off first: 80 characters, width 3 and block 10 give 77 /
  // 11 = 7 blocks.
  const int64_t g = std::max<int64_t>(1, (int64_t(lineLength) - width) / (f + 1));
  for (int64_t s = begin; s < end;) {
    s = AppendLine(out, seq, s, begin, end, f, g, numbers, width, false);
    EndLine(out);
  }
  return out;
}

// 72 points per inch over 25.4 mm, truncated: 210 mm gives 595.
int MmToPoints(double mm) { return int(mm * 72 / 25.4); }

namespace {
struct PdfGeometry {
  int pageWidth, pageHeight, x, y0, limit;
  int width;                // digits of the numbers
  int64_t block, perLine;   // residues a block, blocks a line
};

// PDF y runs upward, so the first line starts at y0 below the top margin, and a page is full once
// y falls under limit: the bottom margin plus one 12-point line, plus 24 more for three frames.
PdfGeometry Geometry(const CFormatSettings& s, int64_t length) {
  const CPaperSize& paper = kPapers[std::clamp(s.paper, 0, kPaperCount - 1)];
  PdfGeometry g{};
  g.pageWidth = MmToPoints(paper.width);
  g.pageHeight = MmToPoints(paper.height);
  g.x = MmToPoints(s.Margin(0));
  g.y0 = g.pageHeight - MmToPoints(s.Margin(1));
  g.limit = 12 + MmToPoints(s.Margin(3)) + (s.translate == 1 ? 24 : 0);
  g.width = Digits(length);
  // Characters across the text width, each taken as 7.2 points, minus the number width: A4 with 25
  // mm side margins has 453 points, 62 characters and 58 after 4 digits, so block 10 gives 5
  // blocks a line and the unlimited block one block of 57.
  const int64_t n = int64_t(MmToPoints(paper.width - s.Margin(2) - s.Margin(0)) / 7.2 - g.width);
  const int64_t block = s.colBases >= 0 && s.colBases < kBlockSizeCount ? kBlockSizes[s.colBases] : 3;
  if (block == kUnlimitedBlock) {
    g.block = n - 1;
    g.perLine = 1;
  } else {
    g.block = block;
    g.perLine = n / (block + 1);
  }
  return g;
}
}  // namespace

bool FormatPdfFits(const CFormatSettings& s, int64_t sequenceLength) {
  PdfGeometry g = Geometry(s, sequenceLength);
  return g.block >= 1 && g.perLine >= 1 && g.y0 >= g.limit;
}

std::unique_ptr<CPdfFile> BuildFormattedPdf(const CSequence& seq, const CFormatSettings& s, int geneticCode) {
  const int64_t length = seq.GetLength();
  // Returns null, with no pages, when the layout does not fit.
  if (!FormatPdfFits(s, length)) return nullptr;
  const PdfGeometry g = Geometry(s, length);
  auto pdf = std::make_unique<CPdfFile>();
  const int32_t box[4] = {0, 0, g.pageWidth, g.pageHeight};
  CPdfContent* page = pdf->AddPage(box);  // an empty sequence still gives one page
  int y = g.y0;
  const int indent = s.numbers == kNumbersLeft ? g.width + 1 : 0;
  for (int64_t p = 0; p < length;) {
    // A new page starts before a line that would fall below the limit.
    if (y < g.limit) {
      page = pdf->AddPage(box);
      y = g.y0;
    }
    std::string line;
    // Numbers count from 1 at the sequence start, since the PDF always formats the whole sequence.
    int64_t next = AppendLine(line, seq, p, 0, length, g.block, g.perLine, s.numbers, g.width, false);
    if (!line.empty() && line.back() == ' ') line.pop_back();
    page->AddRun(new CPdfText(line, g.x, y));
    y -= 12;
    if (s.translate == 1) {
      // The three frame rows sit 6 points apart under the line, and the next line starts 24 points
      // lower.
      for (int frame = 0; frame < 3; ++frame)
        page->AddRun(new CPdfText(TranslationRow(seq, p, length, g.block, g.perLine, frame, indent, geneticCode), g.x,
                                  y - 6 * frame));
      y -= 24;
    } else if (s.translate >= 2 && s.translate <= 4) {
      page->AddRun(new CPdfText(TranslationRow(seq, p, length, g.block, g.perLine, s.translate - 2, indent, geneticCode),
                                g.x, y));
      y -= 12;
    }
    p = next;
  }
  return pdf;
}

// Formatted sequences: numbered text in blocks (with the translation of one
// or all three reading frames under nucleotide lines) for a text window, and
// the same layout on pages of a PDF file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CSequence;
class CPdfFile;
class CSettingsStore;

// The choices the format dialogs keep between runs ("ColAAs" of the protein
// dialog is the shell's g_nColAAs).
struct CFormatSettings {
  int lineLength = 80;        // "FmtLineLength": characters per line, at least 3
  int colBases = 0;           // "ColBases": index into the block-size list
  int translate = 0;          // "FmtTranslate": 0 none, 1 three frames, 2..4 frame 1..3
  int numbers = 0;            // "FmtNumbers": 0 left, 1 right, 2 none
  int paper = 2;              // "FmtPaper": index into the paper list
  uint32_t margins = 0x19191919;  // "FmtMargins": left, top, right, bottom in mm, a byte each

  int Margin(int i) const { return int((margins >> (8 * i)) & 0xFF); }  // 0 left, 1 top, 2 right, 3 bottom
  void SetMargin(int i, int mm);
};
extern CFormatSettings g_FormatSettings;

constexpr int kBlockSizeCount = 7;
extern const int64_t kBlockSizes[kBlockSizeCount];  // 3, 5, 6, 9, 10, 12, unlimited
constexpr int64_t kUnlimitedBlock = 0x7FFFFFFE;

struct CPaperSize {
  const char* name;
  int width, height;  // mm
};
constexpr int kPaperCount = 6;
extern const CPaperSize kPapers[kPaperCount];

// The paper of the user's locale: Letter, Legal, A3 or A4 (the list index).
int DefaultPaperIndex();
void LoadFormatSettings(const CSettingsStore& store, CFormatSettings& s);
void SaveFormatSettings(CSettingsStore& store, const CFormatSettings& s);

enum { kNumbersLeft = 0, kNumbersRight = 1, kNumbersNone = 2 };

// Numbered text of residues from .. to (to exclusive; from < 0: the whole
// sequence), CR LF line ends. Empty for an empty range.
std::string FormatNucText(const CSequence& seq, int64_t from, int64_t to, int64_t blockSize, int lineLength,
                          int translate, int numbers, int geneticCode);
std::string FormatProtText(const CSequence& seq, int64_t from, int64_t to, int64_t blockSize, int lineLength,
                           int numbers);

// Millimetres to whole PDF points.
int MmToPoints(double mm);

// Whether the paper and margins leave room for one block and its blank on a
// line and for one line on a page.
bool FormatPdfFits(const CFormatSettings& s, int64_t sequenceLength);

// The pages of a formatted nucleotide sequence; null when the margins leave
// no room (FormatPdfFits). Always at least one page.
std::unique_ptr<CPdfFile> BuildFormattedPdf(const CSequence& seq, const CFormatSettings& s, int geneticCode);

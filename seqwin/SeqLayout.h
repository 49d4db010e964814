// The arithmetic of the sequence text view: rows of fixed-width cells in
// blocks, a number column at the left, a reading-frame shift of the first
// row. Pure functions of the measures, so they can be checked without a
// window. Integer arithmetic; divisions truncate.
#pragma once

#include <cstdint>

inline constexpr int kUnlimitedBlock = 0x7FFFFFFE;

struct SeqGeometry {
  int W = 7;   // cell width
  int H = 12;  // line height
  int N = 0;   // number column width
  int B = 3;   // residues per block, kUnlimitedBlock for none
  int R = 1;   // residues per row
  int s = 0;   // cells the first row starts in

  // x of cell k of a row.
  int CellX(int64_t k) const { return N + int(k) * W + (B == kUnlimitedBlock ? 0 : int(k / B) * (W / 2)); }
  int64_t RowOf(int64_t pos) const { return (pos + s) / R; }
  int64_t CellOf(int64_t pos) const { return (pos + s) % R; }
};

// Height of one screen row of the plain view and of the nucleotide view.
inline int SeqRowHeight(int H) { return H + (H >> 1); }
inline int NucSeqRowHeight(int H, bool complement, int translation, bool quality) {
  return (H >> 1) + H * (1 + (complement ? 1 : 0) + translation) + (quality ? (3 * H) / 4 - 1 : 0);
}
inline int SeqTextTop(int H, bool quality) { return (H >> 1) + (quality ? (3 * H) / 4 : 0); }

// The number column: wide enough for the last and the first residue number
// (at least three characters) and a blank.
int SeqNumberWidth(int64_t length, int64_t origin, int W);
// Residues per row in a client width: whole blocks (or cells), at least 1.
int SeqResiduesPerRow(int width, int N, int B, int W);
// The first row's shift for a reading frame, kept inside a row.
int SeqFrameShift(int frame, int R);

// The caret position under a point (mouse), clamped to 0..length.
int64_t SeqPositionAt(const SeqGeometry& g, int x, int y, int rowHeight, int topRow, int64_t length);

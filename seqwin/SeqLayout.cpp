/*
 * Computes the number-column width, residues per row, frame shift and the position under a point
 * from the layout measures.
 */
#include "seqwin/SeqLayout.h"

#include <algorithm>
#include <string>

namespace {
int NumberChars(int64_t value) { return int(std::to_string(value).size()) + 1; }
}  // namespace

int SeqNumberWidth(int64_t length, int64_t origin, int W) {
  // Digits plus a blank: for length 1000 and origin 0 this gives 5 characters, so a width of 5W+2.
  int a = std::max(NumberChars(length - origin), 3);
  int b = std::max(NumberChars(1 - origin), a);
  return b * W + 2;
}

int SeqResiduesPerRow(int width, int N, int B, int W) {
  if (W <= 0) return 1;
  int r;
  if (B == kUnlimitedBlock) {
    r = (width - N) / W;
  } else {
    // Each block is B cells and a half-cell gap; the extra W/2 lets the last block go without its
    // gap. With W 8, B 10 and 250 free: 254/84 gives 3 blocks, so 30 residues.
    int64_t blocks = (int64_t(W / 2) + width - N) / (int64_t(W / 2) + int64_t(B) * W);
    r = int(std::min<int64_t>(int64_t(B) * blocks, 0x3FFFFFFF));
  }
  return std::max(r, 1);
}

int SeqFrameShift(int frame, int R) {
  if (frame == 0) return 0;
  return std::min(3 - frame, std::max(R - 1, 0));
}

int64_t SeqPositionAt(const SeqGeometry& g, int x, int y, int rowHeight, int topRow, int64_t length) {
  const int xp = x + g.W / 2 - g.N;
  int64_t column;
  if (xp < 1) {
    column = 0;
  } else if (g.B == kUnlimitedBlock) {
    column = xp / std::max(g.W, 1);
  } else {
    const int P = g.W / 2 + g.B * g.W;
    column = int64_t(g.B) * (xp / P) + (xp % P) / std::max(g.W, 1);
  }
  int64_t row = (y - g.H / 2) / std::max(rowHeight, 1) + topRow;
  int64_t pos = std::min<int64_t>(g.R, column) + int64_t(g.R) * row - g.s;
  return std::clamp<int64_t>(pos, 0, length);
}

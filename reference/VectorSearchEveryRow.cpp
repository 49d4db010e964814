/*
 * Finds a vector at either end of a read by keeping, for each read residue in turn, the best
 * weighted alignment score ending at each vector position, with each residue weighted by its
 * quality. The 5' search walks the read forward and reads the cell where the whole vector ends.
 * The 3' search walks backward and reads the cell where the vector begins. A candidate's score
 * over its total weight, times 16, must reach Threshold, and the best such candidate wins. The
 * last two functions hand these matchers to the shared trim choosers.
 */
#include "reference/VectorSearchEveryRow.h"

#include <algorithm>
#include <vector>

#include "seqdata/Residues.h"
#include "seqdata/VectorTrimChoice.h"

namespace {
struct Cell {
  int64_t score, weight;
  int32_t gap;  // what a gap after this cell costs a unit of weight
};

// An N weighs 5, a quality below 2 counts as 40, and any other base weighs its quality.
int64_t BaseWeight(const CNucSequenceBase& read, int64_t i) {
  if (UpperCase(read.GetResidue(i)) == 'N') return 5;
  uint8_t q = read.GetQuality(i);
  return q < 2 ? 40 : q;
}

int32_t NucScore(char a, char b) {
  return g_NucScoreMatrix[g_NucCodeIndex[static_cast<unsigned char>(a)]][g_NucCodeIndex[static_cast<unsigned char>(b)]];
}

// A vector score of 1000 would give 960 - 64 = 896 as the least normalized score accepted.
int64_t Threshold() { return g_nVectorScore * 96 / 100 - 64; }

// One read residue against every vector cell: the walk's first cell
// restarts (the vector may begin, or end, there); the others take the best
// of an insertion, a deletion and a match, the vector's end no insertion.
void Step(std::vector<Cell>& cells, char r, int64_t w, std::string_view v, bool forward) {
  int64_t n = static_cast<int64_t>(v.size());
  int64_t first = forward ? 0 : n - 1, last = forward ? n - 1 : 0, step = forward ? 1 : -1;
  // oldPrev holds the previous row's neighbouring cell for the diagonal move, since cells is
  // overwritten in place.
  Cell oldPrev = cells[first];
  cells[first] = {w * NucScore(r, v[first]), w, -4};
  for (int64_t j = first + step; j != last + step; j += step) {
    Cell old = cells[j];
    const Cell& newPrev = cells[j - step];
    // A cell reached by a match charges 4 per unit of weight for a following gap, and one reached
    // by a gap charges 8.
    Cell c{old.score + w * old.gap, old.weight + w, -8};  // insertion
    int64_t del = newPrev.score + w * newPrev.gap;
    if (del > c.score || j == last) c = {del, newPrev.weight + w, -8};
    int64_t diag = w * NucScore(r, v[j]) + oldPrev.score;
    if (diag > c.score) c = {diag, oldPrev.weight + w, -4};
    cells[j] = c;
    oldPrev = old;
  }
}
}  // namespace

CVectorMatch MatchVectorAt5PrimeEveryRow(const CNucSequenceBase& read, std::string_view v, int64_t lastUsefulEnd) {
  CVectorMatch best;
  const int64_t len = read.GetLength(), n = static_cast<int64_t>(v.size());
  if (len == 0 || n == 0) return best;
  // A match must span at least 11 read residues, or the whole vector when it is shorter, so minEnd
  // is 10 for any vector of 11 or more.
  const int64_t threshold = Threshold(), minEnd = std::min<int64_t>(n, 11) - 1;
  int64_t bestScore = INT64_MIN;
  std::vector<Cell> cells(static_cast<size_t>(n));
  for (int64_t i = 0; i < len; ++i) {
    const int64_t w = BaseWeight(read, i);
    if (i == 0)
      for (int64_t j = 0; j < n; ++j) cells[j] = {w * NucScore(read.GetResidue(0), v[j]), w, -4};
    else
      Step(cells, read.GetResidue(i), w, v, true);
    const Cell& c = cells[n - 1];
    if (i < minEnd) continue;
    // Scaling by 16 before dividing keeps a fraction of the average; a score of 3000 over weight
    // 400 gives 120.
    const int64_t norm = c.score * 16 / c.weight;
    if (norm > bestScore && norm >= threshold) {
      bestScore = norm;
      best = {i, static_cast<int32_t>(norm)};
    }
  }
  // A best match ending past lastUsefulEnd is dropped whole rather than replaced by an earlier
  // one.
  return best.m_nPos > lastUsefulEnd ? CVectorMatch{} : best;
}

CVectorMatch MatchVectorAt3PrimeEveryRow(const CNucSequenceBase& read, int64_t from, std::string_view v) {
  CVectorMatch best;
  const int64_t len = read.GetLength(), n = static_cast<int64_t>(v.size());
  from = std::max<int64_t>(from, 0);
  if (n == 0 || from >= len) return best;
  const int64_t threshold = Threshold(), minResidues = std::min<int64_t>(n, 11);
  int64_t bestScore = INT64_MIN;
  std::vector<Cell> cells(static_cast<size_t>(n));
  for (int64_t i = len - 1; i >= from; --i) {
    const int64_t w = BaseWeight(read, i);
    if (i == len - 1)
      for (int64_t j = 0; j < n; ++j) cells[j] = {w * NucScore(read.GetResidue(i), v[j]), w, -4};
    else
      Step(cells, read.GetResidue(i), w, v, false);
    if (len - i < minResidues) continue;
    const int64_t norm = cells[0].score * 16 / cells[0].weight;
    if (norm > bestScore && norm >= threshold) {
      bestScore = norm;
      // The position is reported relative to from, not to the read's start.
      best = {i - from, static_cast<int32_t>(norm)};
    }
  }
  return best;
}

CVectorTrim VectorTrim5EveryRow(const CNucSequenceBase& read, const CVectorSeqs& list) {
  return ChooseVectorTrim5(read, list, [](const CNucSequenceBase& r, std::string_view v, int64_t lastUseful) {
    return MatchVectorAt5PrimeEveryRow(r, v, lastUseful);
  });
}

CVectorTrim VectorTrim3EveryRow(const CNucSequenceBase& read, int64_t from, const CVectorSeqs& list) {
  return ChooseVectorTrim3(read, from, list, MatchVectorAt3PrimeEveryRow);
}

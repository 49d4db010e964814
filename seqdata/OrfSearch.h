// The search behind the ORF map: every open reading frame of a range on the
// chosen strands with the box the map draws for it, and the G+C frame plot's
// points. Window-free, so the map, the sequence dump and the benchmark share
// it; the map turns the result into graph objects.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/GdiTypes.h"

class CNucSequenceBase;

struct COrfOptions {
  bool m_bWholeSequence = true;  // "All": an ORF is open from the start in every frame
  bool m_bForward = true;
  bool m_bReverse = true;
  int32_t m_nMinLength = 90;
  int32_t m_nWindow = 120;  // G+C plot window in bases
  int32_t m_nGeneticCode = 0;
  // The "Bases" range, 1-based inclusive in the caller's numbering.
  int64_t m_nFrom = 1;
  int64_t m_nTo = 0;
  int64_t m_nOrigin = 0;
};

// One ORF: on the forward strand start < end (start codon, or the first codon
// when open at the 5' end; end = the stop codon's first base, or the position
// after the last whole codon); on the reverse strand start > end, covering
// [end, start) in forward coordinates.
struct COrfHit {
  int64_t m_nStart;
  int64_t m_nEnd;
  int32_t m_nRow;       // row of the map, 0 at the top
  uint32_t m_nColour;   // 0x00BBGGRR of its frame
  int64_t m_nX1, m_nX2; // box ends in document units
};

// The three frame colours: black, blue, red.
extern const uint32_t g_OrfFrameColours[3];

struct COrfResult {
  int64_t m_nStart = 0;     // the searched range in the (ungapped) sequence
  int64_t m_nEnd = 0;
  int64_t m_nMapWidth = 0;  // 5400 .. 27000
  std::vector<COrfHit> m_hits;  // in the order found
  // G+C plot: the window used (0 when the plot is left out) and each frame's
  // line, y from top (100 %) to top + 400 (0 %). A point for each base would
  // draw the same: points that share their x with others and change nothing
  // drawn are left out.
  int32_t m_nWindow = 0;
  std::vector<POINT> m_plot[3];
};

// Progress in percent and the cancel flag of the progress dialog; both may be null.
struct COrfProgress {
  std::atomic<int>* m_pPercent = nullptr;
  const std::atomic<bool>* m_pCancel = nullptr;
  bool Cancelled() const { return m_pCancel && m_pCancel->load(std::memory_order_relaxed); }
};

// Whether the codon at pos is a start codon of the code; an ambiguous codon
// only when every codon it stands for is one.
bool IsStartCodonAt(int geneticCode, const CNucSequenceBase& seq, int64_t pos);

// The range [start, end) of the ungapped sequence the options select; empty
// (start == end) when there is nothing to search.
void GetOrfRange(const COrfOptions& options, int64_t length, int64_t& start, int64_t& end);

// The map's width for a range of n bases.
int64_t OrfMapWidth(int64_t rangeLength);

// Searches seq (without gaps) with the options. plotTop is the y of the G+C
// plot's 100 % line. Returns false when cancelled (the result holds what was
// found so far).
bool SearchOrfs(const CNucSequenceBase& seq, const COrfOptions& options, int64_t plotTop, COrfResult& result,
                const COrfProgress& progress = {});

// The ORF map command as the sequence and contig windows call it: the dialog
// on [from, to) of seq (numbered from origin), then the map window. Returns
// the genetic code chosen. Set by the program's main; null leaves the
// command disabled.
using ShowOrfMapFn = int (*)(const CNucSequenceBase& seq, int64_t from, int64_t to, const std::u16string& name,
                             int geneticCode, int64_t origin);
extern ShowOrfMapFn g_pfnShowOrfMap;

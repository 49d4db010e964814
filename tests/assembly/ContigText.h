// Contigs written as text, for tests of contig operations, and a checker of
// what every contig must satisfy.
//
// One line per member in chain order: spaces for its column offset, its left
// clip in brackets, the aligned part with "-" for gaps, its right clip in
// brackets, and " R" at the end for a reference member:
//
//   [tt]ACG-TAC[gg]
//       GTTACGA
//   = ACG-TACGA        consensus ("=" line, "-" for gaps; optional)
//   ! 111111111        one state digit per column (optional)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "seqdata/Consensus.h"

struct CContigText {
  std::vector<std::unique_ptr<CContigMember>> members;  // in the order of the lines
  CConsensusSequence consensus;
  CContigMember* Head() const;
};

// Builds the members (linked in line order, display orders 0, 1, ...) and
// the consensus. Qualities are 30 for bases and 0 for gaps; peaks 10 apart.
CContigText ParseContigText(const std::string& text);
// The text of a chain from its head, with the consensus when given.
std::string DumpContigText(const CContigMember* head, const CConsensusSequence* consensus = nullptr);

// Every fault of the contig: the chain sorted, linked both ways and starting
// at column 0; every consensus column covered by a non-reference member; the
// consensus as long as the largest non-reference end; one state per column;
// distinct display orders; and, when originals are given (the whole read of
// each member in chain order), each read's bases without gaps equal to it.
std::vector<std::string> CheckContig(const CContigMember* head, const CConsensusSequence& consensus,
                                     const std::vector<std::string>* originals = nullptr);

// The arithmetic of the contig window that needs no window: the status-bar
// text of the caret, the searches of the Edit menu, the enabling rules of
// the commands and the ranges the copies and analyses work on. The view
// and its tests share these.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

class CConsensusSequence;
class CContig;
class CContigMember;

namespace contigview {

// Where the caret and selection are, as the status text and commands read them.
struct CaretState {
  bool inConsensus = true;
  const CContigMember* selMember = nullptr;
  int64_t caret = 0;
  int64_t selStart = -1;
  int64_t selEnd = -1;
};

// The status-bar text of the caret ("Base 12", "Base 12  Quality 40",
// "Bases 6-7"); numbers count bases from the contig's numbering origin, a gap
// showing the base before it.
std::u16string StatusText(const CContig& contig, const CaretState& s);

// The first disputed column (state 0) at or after from; -1 when none.
int64_t FindNextError(const CContig& contig, int64_t from);
// The first column at or after from whose letter is N or n; -1 when none.
int64_t FindNextN(const CContig& contig, int64_t from);
// The column Mark As Correct works on (the caret, or the start of a
// one-column selection), or -1 when the command is off.
int64_t MarkCorrectColumn(const CContig& contig, const CaretState& s);
// Remove Sequence: a read is selected and another non-reference read is in
// the contig.
bool CanRemoveSequence(const CContig& contig, const CContigMember* selected);
// Split Contig: a read is selected and it is not the contig's first read.
bool CanSplitContig(const CContig& contig, const CContigMember* selected);
bool HasReference(const CContig& contig);

// The residue range (bases without gaps, end excluded) the restriction and
// ORF maps work on: the selection when it covers more than one column, else
// the whole consensus.
std::pair<int64_t, int64_t> AnalysisRange(const CContig& contig, int64_t selStart, int64_t selEnd);

// The source range of a copy: the consensus columns of the selection, or in
// a read row the selection shifted into the read and clamped to it. Empty
// (from == to) when there is nothing to copy.
std::pair<int64_t, int64_t> CopyRange(const CaretState& s, int64_t consensusLength);

}  // namespace contigview

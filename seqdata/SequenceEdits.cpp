// Residue edits of the sequence classes. Placeholders until the edit
// operations are written; each refuses to run rather than change data.
#include <stdexcept>

#include "seqdata/Sequence.h"

namespace {
[[noreturn]] void NotYet(const char* what) { throw std::logic_error(std::string(what) + " is not available yet"); }
}  // namespace

void CNucSequenceBase::MoveBlock(int64_t, int64_t, int64_t) { NotYet("MoveBlock"); }
void CNucSequenceBase::SetResidue(int64_t, int64_t, char) { NotYet("SetResidue"); }
void CNucSequenceBase::SetBase(int64_t, int64_t, char, uint8_t) { NotYet("SetBase"); }
void CNucSequenceBase::ReplaceFrom(int64_t, int64_t, const CNucSequenceBase&, int64_t, int64_t) { NotYet("ReplaceFrom"); }
void CProtSequence::MoveBlock(int64_t, int64_t, int64_t) { NotYet("MoveBlock"); }
void CProtSequence::SetResidue(int64_t, int64_t, char) { NotYet("SetResidue"); }
void CProtSequence::ReplaceFrom(int64_t, int64_t, const CProtSequence&, int64_t, int64_t) { NotYet("ReplaceFrom"); }

// Stream records and text replacement of the sequence classes. Placeholders
// until the record formats are written; each refuses to run.
#include <stdexcept>

#include "seqdata/Sequence.h"

namespace {
[[noreturn]] void NotYet(const char* what) { throw std::logic_error(std::string(what) + " is not available yet"); }
}  // namespace

void CSequence::Read(CInputFile&) { NotYet("Read"); }
void CSequence::Write(CFile&) { NotYet("Write"); }
void CNucSequenceBase::Write(CFile&) { NotYet("Write"); }
int64_t CNucSequenceBase::ReplaceWithPairs(int64_t, int64_t, const uint8_t*) { NotYet("ReplaceWithPairs"); }
int64_t CNucSequenceBase::ReplaceWithText(int64_t, int64_t, const char*) { NotYet("ReplaceWithText"); }

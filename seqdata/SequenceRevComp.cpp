// Reverse complement of nucleotide sequences. Placeholder until written.
#include <stdexcept>

#include "seqdata/Sequence.h"

void CNucSequenceBase::ReverseComplement() { throw std::logic_error("ReverseComplement is not available yet"); }

// Reverse complement of nucleotide sequences: bases, qualities, trims and
// vector ids turn round together so that every position keeps its meaning.
#include <algorithm>

#include "seqdata/Residues.h"
#include "seqdata/Sequence.h"

void CNucSequenceBase::ReverseComplement() {
  std::reverse(m_residues.begin(), m_residues.end());
  for (char& c : m_residues) c = Complement(c);
  std::reverse(m_qualities.begin(), m_qualities.end());
  int64_t len = GetLength();
  int64_t oldLeft = m_nLeftTrim, oldRight = m_nRightTrim;
  m_nLeftTrim = oldRight < 0 ? -1 : len - oldRight;
  m_nRightTrim = oldLeft <= 0 ? -1 : len - oldLeft;
  std::swap(m_nVector5Id, m_nVector3Id);
  ResetResidueCache();
}

// Translation of nucleotide stretches into protein and back.
#include <algorithm>
#include <string>

#include "appcore/ActivityMask.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Residues.h"
#include "seqdata/Sequence.h"

// Clamps both ends to the sequence, then translates only whole codons between them, so a remainder
// of one or two bases is dropped: from 0 to 10 gives 3 amino acids from bases 0 to 8. An unknown
// genetic code leaves the protein empty.
void CProtSequence::SetTranslation(const CNucSequenceBase& nuc, int geneticCode, int64_t from, int64_t to) {
  CActivityScope activity(ActivityBitMask(kActTranslate));
  int64_t len = nuc.GetLength();
  from = std::clamp<int64_t>(from, 0, len);
  to = std::clamp<int64_t>(to, 0, len);
  int64_t n = (to >= from ? to - from : from - to) / 3;
  if (!IsGeneticCode(geneticCode)) n = 0;
  ReplaceRange(0, GetLength(), n);
  if (n == 0) return;
  char* out = GetResidueBuffer();
  const char* r = nuc.GetResidues();
  // Forward strand: codon i starts at base from + 3 * i.
  if (to >= from) {
    for (int64_t i = 0; i < n; ++i) out[i] = TranslateCodon(geneticCode, nuc, from + 3 * i);
    return;
  }
  // The reverse strand, read from from downwards: each codon's letters are
  // the complements of the bases below it, nearest first.
  const CCodonEntry* table = GetCodonTable(geneticCode);
  for (int64_t i = 0; i < n; ++i) {
    int64_t top = from - 3 * i;
    // With from 9, codon 0 is built from r[8], r[7], r[6], each complemented. The three masks are
    // packed with the first weighted 256 and the second 16 to index the codon table.
    int index = ResidueMask(Complement(r[top - 1])) * 256 + ResidueMask(Complement(r[top - 2])) * 16 +
                ResidueMask(Complement(r[top - 3]));
    out[i] = table[index].m_cAmino;
  }
}

// Three bases per amino acid. An unknown genetic code leaves the sequence empty. Qualities are
// cleared because the new bases were not read from a trace.
void CNucSequenceBase::SetReverseTranslation(const CSequence& protein, int geneticCode) {
  std::string codons;
  if (IsGeneticCode(geneticCode)) {
    codons.resize(static_cast<size_t>(protein.GetLength()) * 3);
    BackTranslate(codons.data(), protein.GetResidueView(), geneticCode);
  }
  ReplaceRange(0, GetLength(), static_cast<int64_t>(codons.size()));
  std::copy(codons.begin(), codons.end(), GetResidueBuffer());
  std::fill(m_qualities.begin(), m_qualities.end(), 0);
  m_bHasQuality = false;
}

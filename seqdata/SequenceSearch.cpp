// Exact pattern and site search with ambiguity codes: both strands, across
// the origin of circular sequences, and amino-acid patterns in a
// nucleotide sequence's translation.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>

#include "seqdata/Residues.h"
#include "seqdata/Search.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Sequence.h"

namespace {
// Bit p of the sequence letter's g_NucleotideMatch entry says whether the pattern letter covers
// it. A pattern letter whose index is 27 or more matches nothing.
bool NucLetterMatches(char patternLetter, char seqLetter) {
  int s = ResidueIndex(seqLetter), p = ResidueIndex(patternLetter);
  return p < 27 && (g_NucleotideMatch[s] >> p & 1u);
}

// A negative len stands for a NUL-terminated pattern.
int64_t PatternLength(const char* pattern, int64_t len) {
  return len < 0 ? static_cast<int64_t>(std::strlen(pattern)) : len;
}
}  // namespace

// Does no bounds check: the caller must keep pos .. pos+len-1 inside the residues.
bool CNucSequenceBase::MatchForward(int64_t pos, const char* pattern, int64_t len) const {
  for (int64_t k = 0; k < len; ++k)
    if (!NucLetterMatches(pattern[k], m_residues[pos + k])) return false;
  return true;
}

// Compares against the pattern's reverse complement. With pattern "AC", residue pos is matched
// against Complement('C') and residue pos+1 against Complement('A').
bool CNucSequenceBase::MatchReverse(int64_t pos, const char* pattern, int64_t len) const {
  for (int64_t k = 0; k < len; ++k)
    if (!NucLetterMatches(Complement(pattern[len - 1 - k]), m_residues[pos + k])) return false;
  return true;
}

// When both strands match, the forward match wins and 1 is returned.
int CNucSequenceBase::MatchSiteAt(int64_t pos, bool bothStrands, const char* pattern, int64_t len) const {
  len = PatternLength(pattern, len);
  int64_t length = GetLength();
  if (pos >= 0 && pos + len <= length) {
    if (MatchForward(pos, pattern, len)) return 1;
    return bothStrands && MatchReverse(pos, pattern, len) ? 2 : 0;
  }
  // A site crossing an end exists only on a circular sequence at least as long as the pattern.
  if (!m_bCircular || length < len || length == 0) return 0;
  // A negative pos counts back from the end; a pos at or past the length matches nothing.
  if (pos < 0) pos += length;
  if (pos < 0 || pos >= length) return 0;
  // len1 pattern letters lie before the origin and the rest start at 0. Example: length 10, pos 8,
  // len 4 gives len1 2, so residues 8, 9, 0, 1 are compared.
  int64_t len1 = std::min(length - pos, len);
  if (MatchForward(pos, pattern, len1) && MatchForward(0, pattern + len1, len - len1)) return 1;
  if (bothStrands) {
    // The reverse complement of the whole pattern, split at the origin: its
    // first len1 letters come from the pattern's last len1 letters.
    auto rcMatches = [&](int64_t at, int64_t from, int64_t count) {
      for (int64_t k = 0; k < count; ++k)
        if (!NucLetterMatches(Complement(pattern[len - 1 - (from + k)]), m_residues[at + k])) return false;
      return true;
    };
    if (rcMatches(pos, 0, len1) && rcMatches(0, len1, len - len1)) return 2;
  }
  return 0;
}

// On a circular sequence every start up to the end is tried, including sites that wrap. On a
// linear one only starts where the whole pattern fits are tried. Returns the first match at or
// after pos, or -1.
int64_t CNucSequenceBase::FindNext(int64_t pos, bool bothStrands, const char* pattern, int64_t len) const {
  len = PatternLength(pattern, len);
  int64_t length = GetLength();
  pos = std::max<int64_t>(pos, 0);
  if (m_bCircular) {
    for (int64_t i = pos; i < length; ++i)
      if (MatchSiteAt(i, bothStrands, pattern, len)) return i;
    return -1;
  }
  for (int64_t i = pos; i <= length - len; ++i)
    if (MatchForward(i, pattern, len) || (bothStrands && MatchReverse(i, pattern, len))) return i;
  return -1;
}

// Tries starts from pos, lowered to the last start that fits, down to 0; a negative pos finds
// nothing.
int64_t CNucSequenceBase::FindPrevious(int64_t pos, bool bothStrands, const char* pattern, int64_t len) const {
  len = PatternLength(pattern, len);
  int64_t length = GetLength();
  if (m_bCircular) {
    for (int64_t i = std::min(pos, length - 1); i >= 0; --i)
      if (MatchSiteAt(i, bothStrands, pattern, len)) return i;
    return -1;
  }
  for (int64_t i = std::min(pos, length - len); i >= 0; --i)
    if (MatchForward(i, pattern, len) || (bothStrands && MatchReverse(i, pattern, len))) return i;
  return -1;
}

// Each codon's three letter masks, weighted 256, 16 and 1, index the code's codon table. A pattern
// letter matches when it equals the amino acid, or when the amino acid's g_ProteinMatch entry has
// the pattern letter's bit.
bool CNucSequenceBase::MatchTranslationAt(int64_t pos, const char* aminoPattern, int64_t n, int geneticCode) const {
  if (!IsGeneticCode(geneticCode)) return false;
  if (pos < 0 || pos + 3 * n > GetLength()) return false;
  const CCodonEntry* table = GetCodonTable(geneticCode);
  for (int64_t k = 0; k < n; ++k) {
    const char* codon = m_residues.data() + pos + 3 * k;
    int index = ResidueMask(codon[0]) * 256 + ResidueMask(codon[1]) * 16 + ResidueMask(codon[2]);
    char amino = table[index].m_cAmino;
    char p = aminoPattern[k];
    if (p == amino) continue;
    int pi = ResidueIndex(p), ai = ResidueIndex(amino);
    if (pi < 27 && ai < 27 && (g_ProteinMatch[ai] >> pi & 1u)) continue;
    return false;
  }
  return true;
}

// last is the final start where n whole codons fit. Starts advance one base at a time, so a match
// may begin in any frame.
int64_t CNucSequenceBase::FindTranslation(int64_t pos, bool backward, const char* aminoPattern, int64_t n,
                                          int geneticCode) const {
  int64_t last = GetLength() - 3 * n;
  if (backward) {
    for (int64_t i = std::min(pos, last); i >= 0; --i)
      if (MatchTranslationAt(i, aminoPattern, n, geneticCode)) return i;
  } else {
    for (int64_t i = std::max<int64_t>(pos, 0); i <= last; ++i)
      if (MatchTranslationAt(i, aminoPattern, n, geneticCode)) return i;
  }
  return -1;
}

// Each letter weighs 12, 6 or 4 over 3, and any other letter, such as N, is skipped. For "GAATTC",
// a / b is 4096, giving 12 bits; "GANTC" gives 8. While a fits, c is the smallest with 2^c >= a /
// b, the quotient rounded down. Past 2^100 the sums of logarithms decide, with 1e-9 keeping an
// exact power of two from rounding up.
unsigned CNucSequenceBase::GetSiteInformationBits(const char* site) {
  // The product of the letters' weights can exceed any integer for long
  // sites; 2^c >= a / b is decided on the exact ratio, kept as the bits of
  // a and the power of 3 of b in floating point only for the comparison's
  // size, and finished in integers where they fit.
  unsigned __int128 a = 1, b = 1;
  bool big = false;
  double log2a = 0, log2b = 0;
  for (const char* p = site; *p; ++p) {
    unsigned w;
    switch (UpperCase(*p)) {
      case 'A': case 'C': case 'G': case 'T': case 'U': w = 12; break;
      case 'K': case 'M': case 'R': case 'S': case 'W': case 'Y': w = 6; break;
      case 'B': case 'D': case 'H': case 'V': w = 4; break;
      default: continue;
    }
    log2a += std::log2(static_cast<double>(w));
    log2b += std::log2(3.0);
    if (!big) {
      if (a > (static_cast<unsigned __int128>(1) << 100)) {
        big = true;
      } else {
        a *= w;
        b *= 3;
      }
    }
  }
  if (big) return static_cast<unsigned>(std::max(0.0, std::ceil(log2a - log2b - 1e-9)));
  unsigned __int128 q = a / b;
  unsigned c = 0;
  while ((static_cast<unsigned __int128>(1) << c) < q) ++c;
  return c;
}

// ----------------------------------------------------------------- proteins

namespace {
// Bit p of the sequence letter's g_ProteinMatch entry decides the match. A pattern letter with
// index 27 or more matches nothing.
bool ProtMatchAt(const std::string_view residues, int64_t pos, const char* pattern, int64_t len) {
  for (int64_t k = 0; k < len; ++k) {
    int s = ResidueIndex(residues[pos + k]), p = ResidueIndex(pattern[k]);
    if (p >= 27 || !(g_ProteinMatch[s] >> p & 1u)) return false;
  }
  return true;
}
}  // namespace

// The first start at or after pos where the whole pattern fits and matches, or -1.
int64_t CProtSequence::FindNext(int64_t pos, const char* pattern, int64_t len) const {
  len = PatternLength(pattern, len);
  for (int64_t i = std::max<int64_t>(pos, 0); i <= GetLength() - len; ++i)
    if (ProtMatchAt(m_residues, i, pattern, len)) return i;
  return -1;
}

// The last start at or before pos where the pattern fits and matches, or -1.
int64_t CProtSequence::FindPrevious(int64_t pos, const char* pattern, int64_t len) const {
  len = PatternLength(pattern, len);
  for (int64_t i = std::min(pos, GetLength() - len); i >= 0; --i)
    if (ProtMatchAt(m_residues, i, pattern, len)) return i;
  return -1;
}

// Copies site into UTF-16 text, writing a run of more than five N as "(7N)" for seven. Shorter
// runs are copied as typed. put stops at capacity - 1 characters, keeping room for the final NUL.
// Returns the number of characters written, which is 0 when capacity is 0.
size_t CompressNRuns(char16_t* out, size_t capacity, const char* site) {
  if (capacity == 0) return 0;
  size_t n = 0;
  auto put = [&](char16_t c) {
    if (n + 1 < capacity) out[n++] = c;
  };
  for (const char* p = site; *p;) {
    if (UpperCase(*p) == 'N') {
      const char* q = p;
      while (UpperCase(*q) == 'N') ++q;
      size_t run = static_cast<size_t>(q - p);
      if (run > 5) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "(%zuN)", run);
        for (const char* b = buf; *b; ++b) put(static_cast<char16_t>(*b));
      } else {
        for (const char* b = p; b < q; ++b) put(static_cast<char16_t>(static_cast<unsigned char>(*b)));
      }
      p = q;
      continue;
    }
    put(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    ++p;
  }
  out[n] = 0;
  return n;
}

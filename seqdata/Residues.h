// Program-wide residue lookup tables. Every letter test folds and classifies
// through these instead of comparing characters, so "a" behaves like "A" and
// "U" like "T" everywhere. Index with the byte taken as unsigned.
//
// The tables are computed at compile time, so they exist before any code
// (static initialisers and threads included) can look at them.
#pragma once

#include <array>
#include <cstdint>

namespace residue_detail {

inline constexpr char kComplementUpper[] = "TVGHEFCDIJMLKNOPQYSAABWXRZ";

constexpr int TcagBit(char c) { return c == 'T' ? 1 : c == 'C' ? 2 : c == 'A' ? 4 : c == 'G' ? 8 : 0; }

}  // namespace residue_detail

// The IUPAC definitions: code letter, colon, the bases it stands for.
inline constexpr const char* g_IupacCodes[15] = {"A:A",  "B:CGT", "C:C",  "D:AGT", "G:G",
                                                 "H:ACT", "K:GT", "M:AC", "N:ACGT", "R:AG",
                                                 "S:CG", "T:T",  "V:ACG", "W:AT", "Y:CT"};

inline constexpr std::array<char, 256> g_UpperCaseTable = [] {
  std::array<char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<char>((b >= 'a' && b <= 'z') ? b - 32 : b);
  return t;
}();

inline constexpr std::array<char, 256> g_LowerCaseTable = [] {
  std::array<char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<char>((b >= 'A' && b <= 'Z') ? b + 32 : b);
  return t;
}();

// Nucleotide complement keeping case; anything that is not a letter maps to
// itself, so the gap characters stay. U pairs with A, but A gives T.
inline constexpr std::array<char, 256> g_ComplementTable = [] {
  std::array<char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<char>(b);
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = residue_detail::kComplementUpper[i];
    t['a' + i] = static_cast<char>(residue_detail::kComplementUpper[i] + 32);
  }
  return t;
}();

// "A".."Z" and "a".."z" give 0..25, "*" 26, every other byte 27. A character
// is a residue character when its index is below 27.
inline constexpr std::array<signed char, 256> g_ResidueIndex = [] {
  std::array<signed char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = 27;
  for (int i = 0; i < 26; ++i) t['A' + i] = t['a' + i] = static_cast<signed char>(i);
  t['*'] = 26;
  return t;
}();

// The set of bases a nucleotide letter stands for: T 1, C 2, A 4, G 8 (the
// codon-table order "TCAG"). Everything outside IUPAC counts as N (15).
inline constexpr std::array<int32_t, 256> g_ResidueMask = [] {
  std::array<int32_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = 15;
  for (const char* code : g_IupacCodes) {
    int m = 0;
    for (const char* p = code + 2; *p; ++p) m |= residue_detail::TcagBit(*p);
    t[static_cast<unsigned char>(code[0])] = t[static_cast<unsigned char>(code[0] + 32)] = m;
  }
  t['U'] = t['u'] = t['T'];
  return t;
}();

// 1 for the letters that never occur in a nucleotide sequence; indexed by the low 7 bits.
inline constexpr std::array<uint8_t, 128> g_NonNucleotideLetters = [] {
  std::array<uint8_t, 128> t{};
  for (const char* p = "efijlopqxz"; *p; ++p) t[static_cast<unsigned char>(*p)] = t[static_cast<unsigned char>(*p - 32)] = 1;
  return t;
}();

namespace residue_detail {
constexpr bool IsIupacIndex(int i) {
  char c = static_cast<char>('A' + i);
  if (c == 'U') return true;
  for (const char* code : g_IupacCodes)
    if (code[0] == c) return true;
  return false;
}
}  // namespace residue_detail

// Indexed by the residue index of a sequence letter: bit k is set when the
// pattern letter of residue index k matches it. A pattern letter matches when
// its base set holds the sequence letter's whole base set; letters outside
// IUPAC match only themselves; "*" and other characters match nothing.
inline constexpr std::array<uint32_t, 28> g_NucleotideMatch = [] {
  std::array<uint32_t, 28> m{};
  for (int s = 0; s < 26; ++s) {
    if (!residue_detail::IsIupacIndex(s)) {
      m[s] = 1u << s;
      continue;
    }
    int sm = g_ResidueMask['A' + s];
    for (int p = 0; p < 26; ++p)
      if (residue_detail::IsIupacIndex(p) && (g_ResidueMask['A' + p] & sm) == sm) m[s] |= 1u << p;
  }
  return m;
}();

// Amino acids match themselves and "X" (but J, O and U only themselves);
// D and N also match "B", E and Q also match "Z".
inline constexpr std::array<uint32_t, 28> g_ProteinMatch = [] {
  std::array<uint32_t, 28> m{};
  constexpr int X = 'X' - 'A', B = 'B' - 'A', Z = 'Z' - 'A';
  for (int s = 0; s < 26; ++s) {
    char c = static_cast<char>('A' + s);
    m[s] = 1u << s;
    if (c != 'J' && c != 'O' && c != 'U') m[s] |= 1u << X;
  }
  m['D' - 'A'] |= 1u << B;
  m['N' - 'A'] |= 1u << B;
  m['E' - 'A'] |= 1u << Z;
  m['Q' - 'A'] |= 1u << Z;
  return m;
}();

// Average residue masses in hundredths of a dalton, by residue index.
inline constexpr std::array<int32_t, 28> g_ResidueMass = {
    7108,  11460, 10314, 11509, 12912, 14718, 5705,  13714, 11316, 0,     12817, 11316, 13120, 11410,
    0,     9712,  12813, 15619, 8708,  10111, 0,     9913,  18621, 11889, 16317, 12862, 0,     0};

// Kept for the start-up sequence; the tables need no run-time filling.
inline void InitResidueTables() {}

inline char UpperCase(char c) { return g_UpperCaseTable[static_cast<unsigned char>(c)]; }
inline char LowerCase(char c) { return g_LowerCaseTable[static_cast<unsigned char>(c)]; }
inline int ResidueIndex(char c) { return g_ResidueIndex[static_cast<unsigned char>(c)]; }
inline int32_t ResidueMask(char c) { return g_ResidueMask[static_cast<unsigned char>(c)]; }
inline char Complement(char c) { return g_ComplementTable[static_cast<unsigned char>(c)]; }

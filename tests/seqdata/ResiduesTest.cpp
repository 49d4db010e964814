/*
 * Tests the residue tables and helpers of Residues.h: complement and case mapping, ResidueIndex's
 * 28 slots, the 4-bit nucleotide masks, and the nucleotide and protein match tables. Each match
 * table is indexed by a sequence letter's ResidueIndex and holds one bit per pattern letter A..Z;
 * the two helpers turn a row into the string of pattern letters it matches, so rows compare as
 * readable text.
 */
#include <gtest/gtest.h>

#include <string>

#include "seqdata/Residues.h"

namespace {
// Pattern letters (A..Z) whose match bit is set for a sequence letter.
std::string NucPatternsMatching(char seq) {
  // Bit k set means pattern letter 'A' + k matches the sequence letter; only the 26 letter bits
  // are read, so the slots for '*' and other characters never appear.
  std::string out;
  for (int k = 0; k < 26; ++k)
    if (g_NucleotideMatch[ResidueIndex(seq)] >> k & 1) out += static_cast<char>('A' + k);
  return out;
}
std::string ProtPatternsMatching(char seq) {
  std::string out;
  for (int k = 0; k < 26; ++k)
    if (g_ProteinMatch[ResidueIndex(seq)] >> k & 1) out += static_cast<char>('A' + k);
  return out;
}
}  // namespace

TEST(Residues, CaseAndComplement) {
  EXPECT_EQ(Complement('U'), 'A');
  EXPECT_EQ(Complement('u'), 'a');
  EXPECT_EQ(Complement('A'), 'T');
  EXPECT_EQ(Complement('a'), 't');
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string comp;
  for (char c : upper) comp += Complement(c);
  // IUPAC codes map to their complements and letters outside the code to themselves, for example B
  // to V, D to H, K to M, R to Y, U to A.
  EXPECT_EQ(comp, "TVGHEFCDIJMLKNOPQYSAABWXRZ");
  // Digits, gaps, stops and bytes from 0x80 pass through unchanged; the printed int(c) may be
  // negative where char is signed.
  for (char c : std::string(" -*0123456789X.\x80\xFF")) EXPECT_EQ(Complement(c), c) << int(c);
  // Every IUPAC letter is its complement's complement.
  for (char c : std::string("ACGTBDHVKMRYSWN")) EXPECT_EQ(Complement(Complement(c)), c);
  EXPECT_EQ(UpperCase('q'), 'Q');
  // A byte from 0x80 on is not a letter to UpperCase and comes back unchanged.
  EXPECT_EQ(UpperCase('\xE4'), '\xE4');
  EXPECT_EQ(LowerCase('Q'), 'q');
}

TEST(Residues, IndexAndMask) {
  // Letters map case-insensitively to 0..25, '*' to 26, and every other character, including
  // space, '-' and high bytes, to 27.
  EXPECT_EQ(ResidueIndex('*'), 26);
  EXPECT_EQ(ResidueIndex('-'), 27);
  EXPECT_EQ(ResidueIndex(' '), 27);
  EXPECT_EQ(ResidueIndex('z'), 25);
  EXPECT_EQ(ResidueIndex('\xC1'), 27);
  // The four bases take one bit each (T 1, C 2, A 4, G 8, U as T) and ambiguity codes are their
  // OR: B = C|G|T = 2 + 8 + 1 = 11. N, X, gap, space, stop and digits all give 15.
  struct Case { char c; int mask; } cases[] = {
      {'A', 4}, {'C', 2}, {'G', 8}, {'T', 1}, {'U', 1}, {'u', 1}, {'B', 11}, {'D', 13}, {'K', 9},
      {'M', 6}, {'R', 12}, {'S', 10}, {'W', 5}, {'Y', 3}, {'V', 14}, {'H', 7}, {'N', 15},
      {'n', 15}, {'X', 15}, {'-', 15}, {' ', 15}, {'*', 15}, {'7', 15}, {'r', 12}};
  for (const auto& c : cases) EXPECT_EQ(ResidueMask(c.c), c.mask) << c.c;
  // Indexed by the raw character and case-insensitive: 1 for letters outside the nucleotide code
  // such as x and E, 0 for N and A.
  EXPECT_EQ(g_NonNucleotideLetters['x'], 1);
  EXPECT_EQ(g_NonNucleotideLetters['E'], 1);
  EXPECT_EQ(g_NonNucleotideLetters['N'], 0);
  EXPECT_EQ(g_NonNucleotideLetters['A'], 0);
}

TEST(Residues, NucleotideMatchRows) {
  struct Case { char seq; const char* patterns; } cases[] = {
      {'A', "ADHMNRVW"}, {'B', "BN"}, {'C', "BCHMNSVY"}, {'D', "DN"}, {'G', "BDGKNRSV"},
      {'H', "HN"}, {'K', "BDKN"}, {'M', "HMNV"}, {'N', "N"}, {'R', "DNRV"}, {'S', "BNSV"},
      {'T', "BDHKNTUWY"}, {'U', "BDHKNTUWY"}, {'V', "NV"}, {'W', "DHNW"}, {'Y', "BHNY"},
      {'E', "E"}, {'X', "X"}, {'z', "Z"}, {'a', "ADHMNRVW"}, {'*', ""}, {'-', ""}};
  // A plain base matches every pattern code that includes it (A: D, H, M, N, R, V, W and itself);
  // an ambiguous sequence letter matches only itself and the codes that cover all its bases, B
  // only B and N. E, X and z match only themselves, and '*' and '-' match nothing.
  for (const auto& c : cases) EXPECT_EQ(NucPatternsMatching(c.seq), c.patterns) << c.seq;
  // A pattern "N" matches every IUPAC sequence letter; a sequence "N" only the pattern "N".
  for (char c : std::string("ACGTUBDHVKMRYSWN")) EXPECT_TRUE(g_NucleotideMatch[ResidueIndex(c)] >> ('N' - 'A') & 1);
}

TEST(Residues, ProteinMatchRows) {
  struct Case { char seq; const char* patterns; } cases[] = {
      {'A', "AX"}, {'D', "BDX"}, {'N', "BNX"}, {'E', "EXZ"}, {'Q', "QXZ"}, {'B', "BX"},
      {'Z', "XZ"}, {'X', "X"}, {'J', "J"}, {'O', "O"}, {'U', "U"}, {'*', ""}};
  // X matches every amino acid, B also matches D and N, Z also matches E and Q; J, O and U match
  // only themselves.
  for (const auto& c : cases) EXPECT_EQ(ProtPatternsMatching(c.seq), c.patterns) << c.seq;
}

TEST(Residues, Masses) {
  EXPECT_EQ(g_ResidueMass[ResidueIndex('G')], 5705);
  EXPECT_EQ(g_ResidueMass[ResidueIndex('W')], 18621);
  EXPECT_EQ(g_ResidueMass[ResidueIndex('Z')], 12862);
  // J, O, U, '*' and '-' carry no mass in the table.
  for (char c : std::string("JOU*-")) EXPECT_EQ(g_ResidueMass[ResidueIndex(c)], 0) << c;
  InitResidueTables();  // harmless at any time
  EXPECT_EQ(Complement('A'), 'T');
}

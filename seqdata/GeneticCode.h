// The genetic codes: loaded once at start-up from the genetic-code file that
// ships with the program, with the standard code built in as the fallback.
// Each code gets a 4096-entry codon table on first use that answers for any
// triple of IUPAC letters.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class CSequence;

constexpr int kMaxGeneticCodes = 50;

struct CCodonEntry {
  char m_cAmino = 0;     // amino-acid letter, '*' for stop
  uint8_t m_bStart = 0;  // a start codon
};

class CGeneticCodes {
 public:
  ~CGeneticCodes();
  int m_nCount = 0;
  // Per code, the 64 codons in TCAG order: 16 * first + 4 * second + third, T 0, C 1, A 2, G 3.
  CCodonEntry m_Codons[kMaxGeneticCodes][64] = {};
  std::u16string m_Names[kMaxGeneticCodes];
  // Built on first use; indexed by mask(first) * 256 + mask(second) * 16 + mask(third).
  std::atomic<CCodonEntry*> m_Tables[kMaxGeneticCodes] = {};
  std::mutex m_TableLock;
};

extern CGeneticCodes g_GeneticCodes;

// Loads the genetic-code file "Tessarin.gc" from the installed data folder,
// else from the executable's folder; the built-in standard code when neither
// yields a code. Call before any thread translates.
void LoadGeneticCodes();
// Loads the codes of the file at path (the built-in code when it yields none);
// returns the number of codes.
int LoadGeneticCodesFrom(const std::string& path);

// (Re)builds the codon table of a code. Not safe while other threads translate.
void BuildCodonTable(int code);
// The codon table of a code, built once on first use (safe from any thread).
const CCodonEntry* GetCodonTable(int code);

// The amino acid of the next three residues from pos, gap blanks skipped; ' '
// when the sequence ends first.
char TranslateTriple(int code, const CSequence& seq, int64_t pos);
// The amino acid of the codon at pos, pos + 1 and pos + 2 (the caller
// guarantees all three), gap blanks not skipped; builds the table on first use.
char TranslateCodon(int code, const CSequence& seq, int64_t pos);
// Whether code names a loaded genetic code (code 0 always exists).
bool IsGeneticCode(int code);
// Three nucleotide letters per residue of protein into out (3 * size bytes):
// the IUPAC code of the bases of every codon for the residue, position by
// position; B and Z take the codons of both their amino acids; 'N' where no
// codon has the residue.
void BackTranslate(char* out, std::string_view protein, int code);

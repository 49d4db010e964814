/*
 * Parses genetic codes, one "name; 64 amino letters [start marks]" line per code, into
 * g_GeneticCodes, falling back to the built-in standard line when a file gives none. Each code is
 * turned into a 4096-entry table indexed by three 4-bit base masks, so an ambiguous IUPAC codon
 * translates in one look-up. Loading resets the count and drops every built table, so it has to
 * finish before tables are read. GetCodonTable then builds tables lazily under m_TableLock and
 * publishes them with acquire/release, and BuildCodonTable swaps in a fresh one. BackTranslate
 * runs the other way, OR-ing the base masks of every codon of a residue.
 */
#include "seqdata/GeneticCode.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

#include "platform/core/Text.h"
#include "seqdata/Residues.h"
#include "seqdata/Sequence.h"
#include "seqdata/TextFile.h"

CGeneticCodes g_GeneticCodes;

namespace {

constexpr const char* kBuiltInCode =
    "Standard; FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG "
    "---M---------------M---------------M";
constexpr const char* kCodeFileName = "Tessarin.gc";

// IUPAC letter of a base mask (T 1, C 2, A 4, G 8).
constexpr char kMaskLetter[16] = {'N', 'T', 'C', 'Y', 'A', 'W', 'M', 'H', 'G', 'K', 'S', 'B', 'R', 'D', 'V', 'N'};
// Mask of each base in TCAG order, the same order as the codon index.
constexpr int kBaseMask[4] = {1, 2, 4, 8};  // T C A G

void ClearTables() {
  std::lock_guard<std::mutex> lock(g_GeneticCodes.m_TableLock);
  for (auto& table : g_GeneticCodes.m_Tables) delete[] table.exchange(nullptr);
}

// One line of the grammar "name; 64 letters [start marks]".
bool ParseCodeLine(const char* source) {
  char line[256];
  CopyTextLine(line, source);
  char* semi = std::strchr(line, ';');
  if (!semi) return false;
  char* end = semi;
  // Trailing blanks of every kind: a tab before the ';' is not part of the name.
  while (end > line && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\v' || end[-1] == '\f' || end[-1] == '\r'))
    --end;
  if (end == line) return false;
  std::string name(line, end);
  const char* p = semi + 1;
  while (*p == ' ') ++p;
  CCodonEntry codons[64] = {};
  // A line with fewer than 64 letters fails here, at the terminator or at the first blank.
  for (int i = 0; i < 64; ++i) {
    char c = UpperCase(p[i]);
    if (c != '*' && !(c >= 'A' && c <= 'Z')) return false;
    codons[i].m_cAmino = c;
  }
  p += 64;
  // The start marks are the next blank-separated word; only its leading run of '-' and 'M' is
  // read, and codons past that run stay non-start.
  p = std::strchr(p, ' ');
  if (p) {
    while (*p == ' ') ++p;
    for (int i = 0; i < 64 && (p[i] == '-' || p[i] == 'M'); ++i) codons[i].m_bStart = p[i] == 'M';
  }
  // There is no bound check here: LoadText stops calling once m_nCount reaches kMaxGeneticCodes.
  int index = g_GeneticCodes.m_nCount++;
  std::memcpy(g_GeneticCodes.m_Codons[index], codons, sizeof codons);
  g_GeneticCodes.m_Names[index] = Utf8ToUtf16(name);
  return true;
}

int LoadText(std::string text) {
  text.resize(text.size() + 3);
  NormaliseText(text.data(), text.size() - 3);
  CTextLinePtr line(text.c_str());
  // Invalid lines are skipped, and nothing after the fiftieth code is read.
  for (; !line.IsAtEnd() && g_GeneticCodes.m_nCount < kMaxGeneticCodes; line.NextLine()) ParseCodeLine(line.GetLine());
  return g_GeneticCodes.m_nCount;
}

std::string ExecutableFolder() {
  std::vector<char> path(4096);
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  std::string exe(path.data(), static_cast<size_t>(n));
  return exe.substr(0, exe.find_last_of('/'));
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), {});
  // A NUL byte would end the text early; the lines before it still count.
  text.resize(std::strlen(text.c_str()));
  return true;
}

}  // namespace

CGeneticCodes::~CGeneticCodes() {
  for (auto& table : m_Tables) delete[] table.load();
}

namespace {
// Codes of the file only; 0 when it is missing or holds no valid line.
int LoadFileCodes(const std::string& path) {
  // Old tables go with the old codes, since a table built from a previous list would no longer
  // match m_Codons.
  ClearTables();
  g_GeneticCodes.m_nCount = 0;
  std::string text;
  if (ReadWholeFile(path, text)) LoadText(std::move(text));
  return g_GeneticCodes.m_nCount;
}
}  // namespace

int LoadGeneticCodesFrom(const std::string& path) {
  // The fallback runs only when the file gave no code, so a file's codes are never mixed with the
  // built-in one.
  if (LoadFileCodes(path) == 0) LoadText(kBuiltInCode);
  return g_GeneticCodes.m_nCount;
}

void LoadGeneticCodes() {
#ifdef TESSARIN_DATA_DIR
  // A data-folder file with at least one code wins; otherwise the executable's folder is tried,
  // which clears again and falls back to the built-in code.
  if (LoadFileCodes(std::string(TESSARIN_DATA_DIR) + "/" + kCodeFileName) > 0) return;
#endif
  LoadGeneticCodesFrom(ExecutableFolder() + "/" + kCodeFileName);
}

namespace {
CCodonEntry* MakeTable(int code) {
  auto* table = new CCodonEntry[4096]();
  const CCodonEntry* codons = g_GeneticCodes.m_Codons[code];
  // The table is zero-initialised; entry 0 and any index with a zero nibble match no codon and
  // keep amino 0. Example: A, T, G give 4 * 256 + 1 * 16 + 8 = 1048, whose masks match only codon
  // 2 * 16 + 0 * 4 + 3 = 35.
  for (int i = 1; i < 4096; ++i) {
    int m1 = i >> 8, m2 = (i >> 4) & 15, m3 = i & 15;
    char letter = 0;
    uint8_t start = 0;
    bool several = false;
    bool hasD = false, hasN = false, hasE = false, hasQ = false, other = false;
    for (int j = 0; j < 64; ++j) {
      if (!(kBaseMask[j >> 4] & m1) || !(kBaseMask[(j >> 2) & 3] & m2) || !(kBaseMask[j & 3] & m3)) continue;
      char a = codons[j].m_cAmino;
      hasD |= a == 'D', hasN |= a == 'N', hasE |= a == 'E', hasQ |= a == 'Q';
      other |= a != 'D' && a != 'N' && a != 'E' && a != 'Q';
      if (letter == 0) letter = a;
      if (a != letter) several = true;
      start = codons[j].m_bStart;
    }
    // One amino acid over all matching codons gives that letter, with the start flag of the last
    // matching codon. Otherwise D and N alone give B, E and Q alone give Z, and anything else
    // gives X, never marked as a start.
    if (!several) {
      table[i] = {letter, start};
    } else {
      bool b = hasD && hasN && !hasE && !hasQ && !other;
      bool z = hasE && hasQ && !hasD && !hasN && !other;
      table[i] = {b ? 'B' : z ? 'Z' : 'X', 0};
    }
  }
  return table;
}
}  // namespace

void BuildCodonTable(int code) {
  // The table is built before locking, so the lock covers only the swap and the delete of the old
  // table.
  CCodonEntry* table = MakeTable(code);
  std::lock_guard<std::mutex> lock(g_GeneticCodes.m_TableLock);
  delete[] g_GeneticCodes.m_Tables[code].exchange(table);
}

const CCodonEntry* GetCodonTable(int code) {
  // Fast path: the release store below makes any non-null pointer seen here point at a finished
  // table.
  CCodonEntry* table = g_GeneticCodes.m_Tables[code].load(std::memory_order_acquire);
  if (table) return table;
  std::lock_guard<std::mutex> lock(g_GeneticCodes.m_TableLock);
  // The pointer is checked again under the lock, so two threads that both missed build the table
  // only once.
  table = g_GeneticCodes.m_Tables[code].load(std::memory_order_relaxed);
  if (!table) {
    table = MakeTable(code);
    g_GeneticCodes.m_Tables[code].store(table, std::memory_order_release);
  }
  return table;
}

// Code 0 counts as valid even when no code is loaded.
bool IsGeneticCode(int code) { return code >= 0 && code < std::max(g_GeneticCodes.m_nCount, 1); }

char TranslateCodon(int code, const CSequence& seq, int64_t pos) {
  const char* r = seq.GetResidues() + pos;
  return GetCodonTable(code)[ResidueMask(r[0]) * 256 + ResidueMask(r[1]) * 16 + ResidueMask(r[2])].m_cAmino;
}

char TranslateTriple(int code, const CSequence& seq, int64_t pos) {
  int index = 0, found = 0;
  for (int64_t i = pos; i < seq.GetLength() && found < 3; ++i) {
    char c = seq.GetResidue(i);
    if (c == ' ') continue;
    // Four bits per base leave the first base in the top nibble, giving the same index as
    // TranslateCodon.
    index = (index << 4) | ResidueMask(c);
    ++found;
  }
  if (found < 3) return ' ';
  return GetCodonTable(code)[index].m_cAmino;
}

void BackTranslate(char* out, std::string_view protein, int code) {
  const CCodonEntry* codons = g_GeneticCodes.m_Codons[code];
  for (char residue : protein) {
    char r = UpperCase(residue);
    int masks[3] = {0, 0, 0};
    auto add = [&](char amino) {
      for (int j = 0; j < 64; ++j)
        if (codons[j].m_cAmino == amino) {
          masks[0] |= kBaseMask[j >> 4];
          masks[1] |= kBaseMask[(j >> 2) & 3];
          masks[2] |= kBaseMask[j & 3];
        }
    };
    // B takes the codons of both D and N, and Z those of both E and Q.
    if (r == 'B') {
      add('D');
      r = 'N';
    } else if (r == 'Z') {
      add('E');
      r = 'Q';
    }
    add(r);
    // Example: codons TTT and TTC give masks T, T and T|C = 3, so "TTY"; a residue with no codon
    // leaves mask 0, which gives 'N'.
    for (int k = 0; k < 3; ++k) *out++ = kMaskLetter[masks[k]];
  }
}

// The pieces of seqdump that readers plug into. Each reader adds one file in
// tools/ that registers a dumper for its FileType codes; seqdump itself only
// opens files, recognises their type and hands them over.
#pragma once

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "seqdata/InputFile.h"

class CNucSequenceBase;

// Writes seqdump's "key<TAB>value" lines in a form scripts can rely on.
// --orfs=N: the minimum ORF length whose ORFs follow each nucleotide record
// (-1: none).
extern int g_nDumpOrfMinLength;

class DumpWriter {
 public:
  void Line(std::string_view key, std::string_view value);
  // "offsets" where each record starts, space-separated, or "-"
  void Offsets(const std::vector<int64_t>& offsets) { Numbers("offsets", &offsets); }
  // "record" index and name
  void Record(int64_t index, std::u16string_view name);
  // "residues" as stored
  void Residues(std::string_view residues);
  // "qualities" space-separated ("-" for none given); no line for null
  void Qualities(const std::vector<uint8_t>* qualities);
  // "qualities" of a nucleotide sequence that has them; no line for one
  // without (or null), whose qualities would only be a line of zeros
  void Qualities(const CNucSequenceBase* seq);
  // "peaks" space-separated sample positions, or "-"
  template <typename T>
  void Peaks(const std::vector<T>* peaks) {
    Numbers("peaks", peaks);
  }
  // "trims" left and right (-1 for none)
  void Trims(int64_t left, int64_t right);
  // "channel" base letter, then the samples
  template <typename T>
  void Channel(char base, const T* samples, size_t count) {
    NumberLine("channel", std::string_view(&base, 1), samples, count);
  }

 private:
  template <typename T>
  void Numbers(std::string_view key, const std::vector<T>* values) {
    NumberLine(key, {}, values ? values->data() : nullptr, values ? values->size() : 0);
  }
  // "key<TAB>head", then the values space-separated (after a space when
  // there is a head), "-" when there is neither. Formatted a piece at a time:
  // a line of a trace's samples is never held whole.
  template <typename T>
  void NumberLine(std::string_view key, std::string_view head, const T* values, size_t count) {
    char* const piece = s_piece;
    constexpr size_t kRoom = sizeof s_piece;
    size_t n = 0;
    // The texts are a key and a letter or two: always far shorter than the piece.
    auto put = [&](std::string_view text) {
      if (n + text.size() > kRoom) Flush(piece, std::exchange(n, 0));
      n += text.copy(piece + n, text.size());
    };
    put(key);
    put("\t");
    put(head);
    if (head.empty() && count == 0) put("-");
    for (size_t i = 0; i < count; ++i) {
      // Room for a separator and the longest number.
      if (n + 24 > kRoom) Flush(piece, std::exchange(n, 0));
      if (i > 0 || !head.empty()) piece[n++] = ' ';
      n = static_cast<size_t>(std::to_chars(piece + n, piece + kRoom, +values[i]).ptr - piece);
    }
    put("\n");
    Flush(piece, n);
  }
  static void Flush(const char* text, size_t n);
  static char s_piece[8192];
};

// seqdump --sites: the shipped database's cuts of a nucleotide record, after its lines.
class CSequence;
extern bool g_bDumpSites;
void DumpSites(DumpWriter& out, const CSequence& seq);

using DumpFunction = void (*)(CInputFile& file, DumpWriter& out);
using DetectFunction = FileType (*)(CInputFile& file);

// Registers the dumper of the readers for the given types (at static initialisation).
struct DumperRegistration {
  DumperRegistration(std::initializer_list<FileType> types, DumpFunction dump);
};

// Registers the type recogniser seqdump uses when no --type is given.
struct DetectorRegistration {
  explicit DetectorRegistration(DetectFunction detect);
};

// The pieces of seqdump that readers plug into. Each reader adds one file in
// tools/ that registers a dumper for its FileType codes; seqdump itself only
// opens files, recognises their type and hands them over.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "seqdata/InputFile.h"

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
  // "qualities" space-separated, or "-" when the sequence has none
  void Qualities(const std::vector<uint8_t>* qualities);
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
    std::string text(1, base);
    for (size_t i = 0; i < count; ++i) text += ' ' + std::to_string(samples[i]);
    Line("channel", text);
  }

 private:
  template <typename T>
  void Numbers(std::string_view key, const std::vector<T>* values) {
    if (!values) return Line(key, "-");
    std::string text;
    for (const auto& v : *values) {
      if (!text.empty()) text += ' ';
      text += std::to_string(v);
    }
    Line(key, text.empty() ? "-" : text);
  }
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

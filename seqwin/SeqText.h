// The text forms in which a sequence leaves a window: FASTA and FASTQ
// records and plain residues, for files and for the clipboard. Line ends
// are LF; gaps (" ") are never written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CSequence;
class CNucSequenceBase;

// ">" and the record name (UTF-8, blanks as '_') and a line end.
std::string FastaHeaderLine(std::u16string_view name);
// Residues from..to-1 without gaps, 60 a line. eachLineEnded: every line,
// the last too, gets a line end (files); otherwise a line end follows every
// 60th residue only (the clipboard's form).
std::string FastaBodyText(const CSequence& seq, int64_t from, int64_t to, bool eachLineEnded);
// One FASTQ record of residues from..to-1: "@" name, the bases, "+" name,
// one quality character per base (q + 33, "~" from 93 up).
std::string FastqRecordText(const CNucSequenceBase& seq, std::u16string_view name, int64_t from, int64_t to);
// The residues from..to-1 without gaps.
std::string PlainResidueText(const CSequence& seq, int64_t from, int64_t to);

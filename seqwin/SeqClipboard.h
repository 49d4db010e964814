// Sequences on the clipboard: plain residues, FASTA and FASTQ text (UTF-8,
// LF line ends) and, for nucleotides, the base/quality pairs that keep
// qualities across a copy and paste inside the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CSequence;
class CNucSequenceBase;
class CProtSequence;

// The MIME type of the base/quality pairs.
inline constexpr char kBaseQualMimeType[] = "application/x-tessarin-basequal";

// The pairs of residues from..to-1 (gaps left out), ended by one NUL byte.
std::string BuildBaseQualPairs(const CNucSequenceBase& seq, int64_t from, int64_t to);

// Residues from..to-1 as text: plain, or a FASTA record named name. A
// nucleotide sequence copied without the header also puts its pairs there.
bool CopySequenceToClipboard(const CSequence& seq, bool fasta, std::u16string_view name, int64_t from, int64_t to);
bool CopyFastqToClipboard(const CNucSequenceBase& seq, std::u16string_view name, int64_t from, int64_t to);

bool ClipboardHasText();
bool ClipboardHasBaseQual();

// The count residues at pos are replaced by what the clipboard holds; the
// number inserted (0: nothing changed).
int64_t PasteNucFromClipboard(CNucSequenceBase& seq, int64_t pos, int64_t count);
int64_t PasteProtFromClipboard(CProtSequence& seq, int64_t pos, int64_t count);
// The same from given data, for the clipboard functions and tests: pairs of
// any length (read only within their size) and text.
int64_t PasteNucData(CNucSequenceBase& seq, int64_t pos, int64_t count, const std::string* pairs,
                     const std::string* text);
int64_t PasteProtText(CProtSequence& seq, int64_t pos, int64_t count, std::string_view text);

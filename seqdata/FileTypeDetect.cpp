// Recognition of a file's type from its first bytes, and the record index of
// multi-record files. A file is never judged by its extension, except that a
// ".faa" name marks FASTA as protein.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "platform/core/ByteOrder.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqdata/SeqInfo.h"
#include "seqdata/Sff.h"
#include "seqdata/TextFile.h"

namespace {

constexpr size_t kBlockSize = 1023;
// A MacBinary wrapper puts the data fork behind a 128-byte header.
constexpr size_t kMacBinaryOffset = 128;
// The first header line of a FASTA or FASTQ file ends within this many bytes.
constexpr size_t kMaxFirstHeaderLine = 120;

struct MagicRow {
  const char* bytes;
  size_t length;
  size_t window;
  FileType code;
  bool textKeyword;  // found only at the start of a line; binary ones only at 0 or the MacBinary offset
};

enum : FileType { kCandidateEmblFamily = 2, kCandidateRichSequence = 3 };

// Later rows that also match override earlier ones.
const MagicRow kMagicRows[] = {
    {"ABIF", 4, 1024, kFileAbif, false},
    {".scf", 4, 1024, kFileScf, false},
    {".sff", 4, 1024, kFileSff, false},
    {"\xAEZTR\r\n\x1A\n", 8, 1024, kFileZtr, false},
    {"ID   ", 5, 1024, kCandidateEmblFamily, true},
    {"LOCUS      ", 11, 1024, kFileGenBank, true},
    {"!!RICH_SEQUENCE", 15, 1024, kCandidateRichSequence, true},
    {"!!NA_SEQUENCE", 13, 1024, kFileGcgNuc, true},
    {"!!AA_SEQUENCE", 13, 1024, kFileGcgProt, true},
    {"sln1", 4, 1024, kFileNucAlignment, true},
    {"sln2", 4, 1024, kFileProtAlignment, true},
    {"^^", 2, 8, kFileTitledText, true},
};

bool HasUtf8Mark(const char* block, size_t n) {
  return n >= 3 && static_cast<unsigned char>(block[0]) == 0xEF && static_cast<unsigned char>(block[1]) == 0xBB &&
         static_cast<unsigned char>(block[2]) == 0xBF;
}

// The first position at which the row's magic stands where such a file has it.
ptrdiff_t FindMagic(const MagicRow& row, const char* block, size_t n, size_t textStart) {
  size_t limit = std::min(row.window, n);
  if (row.length > limit) return -1;
  for (size_t p = 0; p + row.length <= limit; ++p) {
    if (std::memcmp(block + p, row.bytes, row.length) != 0) continue;
    bool placed = row.textKeyword ? (p == textStart || (p > 0 && (block[p - 1] == '\n' || block[p - 1] == '\r')))
                                  : (p == 0 || p == kMacBinaryOffset);
    if (placed) return static_cast<ptrdiff_t>(p);
  }
  return -1;
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Index of the first line end, or n.
size_t FirstLineEnd(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (IsLineEnd(text[i])) return i;
  return n;
}

// Letters that never occur in nucleotide sequence. X is left out: nucleotide
// reads masked with X (vector and repeat masking) must stay nucleotide.
bool IsProteinOnlyLetter(char c) {
  switch (UpperCase(c)) {
    case 'E': case 'F': case 'I': case 'J': case 'L': case 'P': case 'Q': case 'Z':
      return true;
    default:
      return false;
  }
}

bool HasExtension(const std::string& path, const char* ext) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return strcasecmp(path.c_str() + dot, ext) == 0;
}

// A long first header line still starts a FASTA or FASTQ file when the line
// after it is sequence (letters, '*', '-', digits and blanks only).
bool IsSequenceLine(const char* lineEnd, size_t rest) {
  size_t i = 0;
  while (i < rest && IsLineEnd(lineEnd[i])) ++i;
  size_t start = i;
  for (; i < rest && !IsLineEnd(lineEnd[i]); ++i) {
    char c = lineEnd[i];
    if (!(ResidueIndex(c) < 27 || c == '-' || c == ' ' || c == '\t' || (c >= '0' && c <= '9'))) return false;
  }
  return i > start && i < rest;
}

}  // namespace

FileType ClassifyRichSequence(const char* text) {
  // The first block is raw text: its last line may end without a line feed,
  // so the lines are walked here rather than with a cursor over normalised text.
  for (const char* line = text; *line;) {
    const char* p = line;
    if (strncasecmp(p, "type", 4) == 0 && (p[4] == ' ' || p[4] == ';' || IsLineEnd(p[4]) || !p[4])) {
      p += 4;
      while (*p == ' ') ++p;
      bool protein = strncasecmp(p, "PROTEIN", 7) == 0 &&
                     (p[7] == ' ' || p[7] == ';' || IsLineEnd(p[7]) || p[7] == '\0');
      return protein ? kFileGcgProt : kFileGcgNuc;
    }
    const char* lf = std::strchr(line, '\n');
    if (!lf) break;
    line = lf + 1;
  }
  return kFileGcgNuc;
}

FileType CInputFile::ClassifyPlainSequence(const char* block, size_t n) {
  size_t from = HasUtf8Mark(block, n) ? 3 : 0;
  auto allowed = [](unsigned char c) {
    return (c < 128 && std::isalnum(c)) || c == '/' || c == ' ' || c == '-' || c == '\t' || c == '\r' || c == '\n';
  };
  // Sequence comes in runs of letters (lines, or blocks of ten); a line of
  // short words ("This is a fake trace file") is prose, not sequence.
  size_t run = 0, longest = 0;
  for (size_t i = from; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(block[i]);
    if (!allowed(c)) return kFileUnknownBinary;
    run = (c < 128 && std::isalpha(c)) ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  if (longest < 10) return kFileUnknownBinary;

  uint64_t counts[256] = {};
  uint64_t total = 0;
  char buffer[4096];
  Seek(0);
  for (;;) {
    uint64_t got = Read(buffer, sizeof buffer);
    for (uint64_t i = 0; i < got; ++i) ++counts[static_cast<unsigned char>(buffer[i])];
    total += got;
    if (got < sizeof buffer) break;
  }
  if (from) {
    --counts[0xEF], --counts[0xBB], --counts[0xBF];
    total -= 3;
  }
  auto at = [&](char c) { return counts[static_cast<unsigned char>(c)]; };
  if (at('/') > 2) return kFileUnknownBinary;
  auto count = [&](const char* letters) {
    uint64_t sum = 0;
    for (const char* p = letters; *p; ++p) sum += at(*p) + at(LowerCase(*p));
    return sum;
  };
  uint64_t amb = count("BDHKMNRSVWY"), nuc = count("ACGTU"), prot = count("EFIJLPQZ"), masked = count("X");
  uint64_t digits = 0;
  for (char c = '0'; c <= '9'; ++c) digits += at(c);
  uint64_t letters = amb + nuc + prot + masked;
  if (letters < 6) return kFileUnknownBinary;
  uint64_t others = at('/') + at(' ') + at('-') + at('\t') + at('\r') + at('\n');
  if (letters + digits + others < total) return kFileUnknownBinary;
  if (digits > 9 * (letters / 60)) return kFileUnknownBinary;
  return (prot > 0 || amb > (nuc + amb) / 2) ? kFileLineProt : kFileLineNuc;
}

void CInputFile::IndexFastaRecords() {
  // The text is walked a block at a time: a file of one large record is
  // never held whole just to learn that it has one record.
  m_RecordOffsets.push_back(0);
  CTextBlockReader text(*this);
  bool header = true, letters = false;
  while (text.Next()) {
    for (const char* p = text.Begin(); p < text.End(); p = static_cast<const char*>(std::memchr(p, '\n', text.End() - p)) + 1) {
      if (header) {
        header = false;  // the first line heads the first record, whatever it holds
      } else if (*p == '>') {
        // A header with no letters since the previous one joins that record.
        if (letters) m_RecordOffsets.push_back(text.Offset() + (p - text.Begin()));
        letters = false;
      } else if (!letters) {
        for (; *p != '\n'; ++p)
          if (ResidueIndex(*p) < 27) {
            letters = true;
            break;
          }
      }
    }
  }
}

void CInputFile::IndexFastqRecords() {
  // Walked a block of whole lines at a time, as the FASTA index is, so that
  // the file is never held whole. Every record is checked whole: a record
  // without its quality line, with fewer or more qualities than bases, or
  // cut off, refuses the file, so that qualities are never taken from the
  // record after it. Empty lines count for nothing.
  enum { kHeader, kBases, kQualities } expect = kHeader;
  size_t bases = 0, qualities = 0;
  CTextBlockReader text(*this);
  while (text.Next()) {
    for (const char* p = text.Begin(); p < text.End();) {
      const char* end = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(text.End() - p)));
      if (end == p) {
        ++p;
        continue;
      }
      switch (expect) {
        case kHeader:
          if (*p != '@') ThrowInvalid();
          m_RecordOffsets.push_back(text.Offset() + (p - text.Begin()));
          bases = 0;
          expect = kBases;
          break;
        case kBases:
          if (*p == '@') ThrowInvalid();
          if (*p == '+') {
            qualities = 0;
            expect = bases ? kQualities : kHeader;
            break;
          }
          bases += static_cast<size_t>(end - p);
          for (; p < end; ++p) bases -= ResidueIndex(*p) >= 27;
          break;
        case kQualities:
          qualities += static_cast<size_t>(end - p);
          for (; p < end; ++p) qualities -= static_cast<signed char>(*p) < '!';
          if (qualities > bases) ThrowInvalid();
          if (qualities == bases) expect = kHeader;
          break;
      }
      p = end + 1;
    }
  }
  if (expect != kHeader) ThrowInvalid();
  if (m_RecordOffsets.empty()) m_RecordOffsets.push_back(0);
}

FileType CInputFile::DetectFileType() {
  char block[kBlockSize + 1];
  Seek(0);
  size_t n = static_cast<size_t>(Read(block, kBlockSize));
  block[n] = '\0';
  uint64_t fileLength = GetLength();
  m_nStartOffset = 0;
  m_nLength = fileLength;

  if (n > 4) {
    if (std::memcmp(block, "spj1", 4) == 0) return kFileProject;
    if (std::memcmp(block, "sgr1", 4) == 0) return block[4] == 0 ? kFileGraphics : kFileGraphicsScale;
  }

  size_t textStart = HasUtf8Mark(block, n) ? 3 : 0;
  FileType candidate = 0;
  size_t at = 0;
  for (const MagicRow& row : kMagicRows) {
    ptrdiff_t p = FindMagic(row, block, n, textStart);
    if (p < 0) continue;
    at = static_cast<size_t>(p);
    candidate = row.code;
    m_nStartOffset = static_cast<int32_t>(at);
    m_nLength = fileLength - at;
  }

  const char* magic = block + at;
  switch (candidate) {
    case 0:
      break;
    case kCandidateEmblFamily: {
      CEmblIdLine id;
      ParseEmblIdLine(id, magic);
      return id.m_bProtein ? kFileSwissProt : kFileEmbl;
    }
    case kFileGenBank:
      return ClassifyLocusLine(magic);
    case kCandidateRichSequence:
      return ClassifyRichSequence(magic);
    case kFileAbif: {
      if (n - at >= 128) {
        uint32_t directory = ReadBE32(magic + 26);
        uint32_t entries = ReadBE32(magic + 18);
        if (directory <= m_nLength && uint32_t(directory + entries) <= m_nLength) return kFileAbif;
      }
      m_nStartOffset = 0;
      m_nLength = fileLength;
      break;
    }
    case kFileTitledText:
      return magic[2] == ':' ? kFileTitledText : kFileLineNuc;
    case kFileSff: {
      SffHeader header(*this);
      header.ListReads(*this, m_RecordOffsets);
      return kFileSff;
    }
    default:
      return candidate;
  }

  // Text rules. A NUL byte is never part of a text file: the FASTA and FASTQ
  // readers refuse it, and nothing else takes such a file for text.
  const char* text = block + textStart;
  size_t length = n - textStart;
  size_t firstEnd = FirstLineEnd(text, length);
  bool headed = firstEnd < length && (firstEnd <= kMaxFirstHeaderLine || IsSequenceLine(text + firstEnd, length - firstEnd));
  if (length > 0 && text[0] == '>' && headed) {
    FileType type = kFileFastaNuc;
    if (HasExtension(GetFilePath(), ".faa")) {
      type = kFileFastaProt;
    } else {
      for (size_t i = firstEnd + 1; i < length && text[i] != '>'; ++i)
        if (IsProteinOnlyLetter(text[i])) {
          type = kFileFastaProt;
          break;
        }
    }
    IndexFastaRecords();
    return type;
  }
  if (length > 0 && text[0] == '@' && headed) {
    IndexFastqRecords();
    return kFileFastq;
  }
  if (std::memchr(block, '\0', n)) return kFileUnknownBinary;
  // A GCG sequence file without a "!!" header: its divider line names the type.
  for (const char* p = text; p < text + length;) {
    const char* end = p;
    while (end < text + length && !IsLineEnd(*end)) ++end;
    std::string line(p, end);
    if (IsGcgDividerLine(line.c_str())) {
      size_t type = line.find("Type:");
      if (type != std::string::npos) {
        size_t i = type + 5;
        while (i < line.size() && line[i] == ' ') ++i;
        if (i < line.size() && UpperCase(line[i]) == 'P') return kFileGcgProt;
      }
      return kFileGcgNuc;
    }
    p = end + 1;
  }
  FileType plain = ClassifyPlainSequence(block, n);
  if (plain) return plain;
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(block[i]) & 0x80) return textStart ? kFilePlainText : kFileUnknownBinary;
  return kFilePlainText;
}

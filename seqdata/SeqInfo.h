// Headers of sequence text files (EMBL/SwissProt, GenBank/GenPept, GCG) and
// the FASTA/FASTQ header writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "appcore/RunDate.h"
#include "seqdata/TextFile.h"

class CFile;
class CInputFile;
class CNucSequenceBase;
class CSequence;

// Names taken from files are ignored (documents keep their file title).
extern bool g_bIgnoreSeqNames;
// FASTQ qualities whose smallest character is above '?' are read with offset 64.
extern bool g_bFastqPlus64;

class CSeqInfo {
 public:
  virtual ~CSeqInfo() = default;

  std::u16string m_strName;
  std::u16string m_strComment;
  std::u16string m_strDescription;
  int32_t m_nStrandedness = 0;  // 0 not given, 1 ss, 2 ds, 3 ms
  CRunDate m_Dates[3];          // created, last modified, unused

  // Each walks the text from its first line and returns a cursor on the line
  // that precedes the residues (or on the first line when there is none). A
  // given sequence gets the circular flag and molecule type of the header.
  CEmblLinePtr ParseEmblHeader(const char* text, CNucSequenceBase* seq);
  CGbLinePtr ParseGenBankHeader(const char* text, CNucSequenceBase* seq);
  CRsfLinePtr ParseRsfHeader(const char* text, CNucSequenceBase* seq);
};

// The ID line of EMBL and SwissProt entries, in the layouts before and after
// 2006 ("ID   X56734; SV 1; linear; mRNA; STD; PLN; 1859 BP.") and UniProt's
// ("ID   NDOA_PSEU8   Reviewed;   104 AA.").
struct CEmblIdLine {
  std::string m_strName;
  std::string m_strDataClass;
  std::string m_strDivision;
  int32_t m_nLength = 0;
  int32_t m_nMolecule = 0;  // 0 not given, 1 DNA, 2 RNA
  bool m_bCircular = false;
  bool m_bProtein = false;
};
// line points at the "ID" tag.
void ParseEmblIdLine(CEmblIdLine& record, const char* line);

struct CGbLocusLine {
  std::string m_strName;
  std::string m_strDivision;
  int32_t m_nLength = 0;
  int32_t m_nMolecule = 0;
  bool m_bCircular = false;
  bool m_bProtein = false;
  int32_t m_nStrandedness = 0;
  CRunDate m_Date;
};
// line points at "LOCUS".
void ParseGenBankLocusLine(CGbLocusLine& record, const char* line);

// The record name as written in FASTA and FASTQ headers: UTF-8, cut to
// capacity - 1 bytes, blanks and control characters turned into '_' so that
// the name reads back as one word. Returns the end of the text written.
char* FormatRecordName(char* buffer, size_t capacity, std::u16string_view name);
// ">" name LF.
void WriteFastaHeader(CFile& file, std::u16string_view name);
// One FASTQ record: "@" name, the residues without gaps, "+" name, one
// quality character per base (q + 33, "~" from 93 up); LF line ends.
void WriteFastqRecord(const CNucSequenceBase& seq, CFile& file, std::u16string_view name);

// The sample name of an SCF comment block: the value of NAME, else (when
// missing or empty) of SMPL; at most kMaxScfSampleName characters, empty when
// neither exists.
constexpr size_t kMaxScfSampleName = 255;
std::u16string GetScfSampleName(const char* comments);

// The file name of path without its extension: the default name of a sequence.
std::u16string GetFileTitleWithoutExt(const std::string& path);

// Reads the one sequence of a headed or plain text file (EMBL, SwissProt,
// GenBank, GenPept, GCG, "^^" titled text, plain sequence) the way its
// document loads it: the header into info, the residues into seq (a
// nucleotide sequence also takes the header's molecule facts).
void ReadSequenceEntry(CInputFile& file, CSequence& seq, CSeqInfo& info);

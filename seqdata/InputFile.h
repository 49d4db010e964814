// The read-only input file every reader receives: the open file, where its
// data starts, how long the data is, its FileType and, for multi-record
// files, where each record starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/File.h"
#include "seqdata/TextFile.h"

class CSequence;
class CTraces;

// The format of a file that was read and, for documents, the format they are
// saved in. 0x10 nucleotide text, 0x20 protein text, 0x40 chromatogram, 0x80
// the program's own binary documents.
using FileType = int32_t;
enum : FileType {
  kFileUnknownBinary = 0,
  kFilePlainText = 1,
  kFileEmbl = 16,
  kFileGenBank = 17,
  kFileFastaNuc = 18,
  kFileGcgNuc = 19,
  kFileLineNuc = 20,
  kFileTitledText = 21,
  kFileFastq = 22,
  kFileSff = 23,
  kFileSwissProt = 32,
  kFileGenPept = 33,
  kFileFastaProt = 34,
  kFileGcgProt = 35,
  kFileLineProt = 36,
  kFileScf = 64,
  kFileAbif = 65,
  kFileZtr = 66,
  kFileProject = 128,
  kFileGraphics = 129,
  kFileGraphicsScale = 130,
  kFileNucAlignment = 131,
  kFileProtAlignment = 132,
};

// Largest file the program opens: one less than the largest signed 32-bit value.
constexpr uint64_t kMaxInputFileLength = 0x7FFFFFFE;

// GenBank (17) or GenPept (33) from the LOCUS line.
FileType ClassifyLocusLine(const char* line);
// GCG "!!RICH_SEQUENCE": 35 when its "type" line names PROTEIN, else 19.
FileType ClassifyRichSequence(const char* text);

class CInputFile : public CFile {
 public:
  CInputFile() = default;
  // Opens the path read-only with writes by others denied; throws CFileException.
  CInputFile(const std::string& path, unsigned flags = modeRead | shareDenyWrite);
  ~CInputFile() override = default;

  // Opens the path, takes its length (refusing more than kMaxInputFileLength
  // with CFileSizeException) and recognises its type.
  void OpenAndDetectType(const std::string& path);

  // Takes the file's length, refusing one above kMaxInputFileLength with
  // CFileSizeException; the open path calls it before recognition.
  void TakeLength();

  // Reads exactly n bytes at the current position; a short read throws
  // CInvalidFileException naming the file. Returns n.
  uint64_t ReadBytes(void* buffer, uint64_t n);
  // Reads exactly n bytes at offset (counted from the start offset); a request
  // past the length throws CInvalidFileException without moving the position.
  uint64_t ReadAt(void* buffer, uint64_t offset, uint64_t n);

  // Recognises the file's type from its content (the caller stores it). May
  // move the start offset to a magic behind foreign bytes, and fills the
  // record offsets of FASTA, FASTQ and SFF files.
  FileType DetectFileType();
  // Record offsets in the normalised text (see ReadTextFile), found a block
  // of the text at a time. The FASTQ index checks every record and refuses a
  // malformed one with CInvalidFileException.
  void IndexFastaRecords();
  void IndexFastqRecords();
  // A file of nothing but sequence letters (with line numbers): 20, 36 or 0.
  FileType ClassifyPlainSequence(const char* block, size_t n);
  // Reads the one sequence of a text file (the first record of a FASTA file)
  // or of a chromatogram (its calls, and its channels into traces when given)
  // with its name; the name falls back to the file title. reversed is set
  // from a chromatogram's own orientation mark; text files leave it alone.
  void ImportSequence(CSequence& seq, std::u16string& name, CTraces* traces, bool& reversed);

  [[noreturn]] void ThrowInvalid() const;
  [[noreturn]] void ThrowUnsupportedAbifVersion() const;

  // Little-endian fields of the program's own binary files, read at the
  // current position.
  int32_t ReadInt();
  int64_t ReadInt64();
  bool ReadBool();
  uint32_t ReadRgb();  // 0x00BBGGRR
  // Reads a string field; returns the number of characters stored in the file
  // (UTF-16 units from version 355, UTF-8 bytes before). lengthWidth is the
  // byte width of the older length prefix (1, 2 or 4; above 4 counts as 4).
  uint32_t ReadString(std::u16string& out, int fileVersion, int lengthWidth);

  int32_t m_nStartOffset = 0;
  uint64_t m_nLength = 0;
  FileType m_nFileType = kFileUnknownBinary;
  std::vector<int64_t> m_RecordOffsets;
};

// The whole-file text reader and the line cursors every sequence text format
// is parsed with. A text file is loaded once into one normalised buffer (every
// line, the last included, ends with LF; the text ends with an empty line and a
// NUL), and cursors walk it by pointer; nothing is copied but header values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CInputFile;

// A NUL-terminated text owned by the caller.
class CTextBuffer {
 public:
  CTextBuffer() = default;
  CTextBuffer(std::unique_ptr<char[]> data, size_t length) : m_data(std::move(data)), m_length(length) {}
  char* Get() const { return m_data.get(); }
  // Characters before the terminating NUL.
  size_t Length() const { return m_length; }

 private:
  std::unique_ptr<char[]> m_data;
  size_t m_length = 0;
};

// Reads the data of the file (from its start offset) as normalised text: a
// leading UTF-8 byte-order mark is dropped, CR and CR LF become LF, trailing
// line ends are replaced by exactly two LFs, then a NUL. A NUL byte inside the
// data refuses the file with CInvalidFileException: cutting the text there
// would silently lose whatever follows.
CTextBuffer ReadTextFile(CInputFile& file);

// The same normalised text read a block of whole lines at a time, so that a
// large file is never held whole: each block ends with the LF of its last
// line (one is added to a last line without it) and a NUL after that; a line
// longer than the block size makes its block longer. Blank lines at the end
// of the data stay as they are.
class CTextBlockReader {
 public:
  // The block size of the readers made without one: 1 MiB. The fuzz
  // programs make it small, so that their short inputs cross blocks.
  static inline size_t s_nDefaultBlockSize = size_t(1) << 20;

  explicit CTextBlockReader(CInputFile& file, size_t blockSize = s_nDefaultBlockSize);
  // Moves to the next block; false at the end of the data.
  bool Next();
  const char* Begin() const { return m_block.data(); }
  const char* End() const { return m_block.data() + m_nBlockLength; }
  // The offset of the block's first character in the whole normalised text.
  int64_t Offset() const { return m_nOffset; }

 private:
  CInputFile& m_file;
  size_t m_nBlockSize;
  uint64_t m_nRead = 0;  // bytes of the file's data read so far
  bool m_bAfterCR = false;
  std::string m_block;
  size_t m_nBlockLength = 0;
  int64_t m_nOffset = 0;
};

// Hands the records of an indexed FASTA or FASTQ file to each, in the order
// of the file's record offsets, reading the text a block at a time so that a
// large file is never held whole: each(text, offset) finds the record whole
// at offset in text, and the text ends after it as the whole text ends (an
// empty line, then a NUL), so a record reads exactly as it does there.
void ForEachIndexedRecord(CInputFile& file, const std::function<void(const char* text, int64_t offset)>& each);

// Normalises text[0..n) in place (the buffer must hold n + 3 bytes); returns
// the new length, not counting the NUL. A leading byte-order mark is dropped.
size_t NormaliseText(char* text, size_t n);

// Copies one line (up to CR, LF or NUL) of at most 255 characters into
// destination and ends it with NUL.
void CopyTextLine(char destination[256], const char* source);

// The divider line of a GCG sequence file ("name  Length: 358 ... Check: 8903  .."):
// it holds "Check:" and ends with "..", and the residues follow it.
bool IsGcgDividerLine(const char* line);

// The line's first word (ended by NUL, LF, CR, blank or ';') is word, which
// is given in lower case; the comparison ignores case.
bool FirstWordIs(const char* line, const char* word);

class CTextLinePtr {
 public:
  CTextLinePtr() = default;
  explicit CTextLinePtr(const char* line) : m_pLine(line) {}
  virtual ~CTextLinePtr() = default;
  CTextLinePtr(const CTextLinePtr&) = default;
  CTextLinePtr& operator=(const CTextLinePtr&) = default;

  // Moves to the first character of the next non-empty line, or stays on the
  // final LF at the end of the text.
  virtual void NextLine();
  bool IsAtEnd() const { return m_pLine[0] == '\n' && m_pLine[1] == '\0'; }
  const char* GetLine() const { return m_pLine; }
  // The LF that ends the current line.
  const char* GetLineEnd() const;
  bool LineStartsWith(const char* word) const;

  // The name of a FASTA or FASTQ record from its header line: the first word
  // after the '>' or '@' and any blanks.
  void GetRecordName(std::u16string& name) const;

 protected:
  const char* m_pLine = nullptr;
};

class CEmblLinePtr : public CTextLinePtr {
 public:
  using CTextLinePtr::CTextLinePtr;
  // The "SQ" line that precedes the residues.
  bool IsSequenceHeader() const;
};

class CGbLinePtr : public CTextLinePtr {
 public:
  using CTextLinePtr::CTextLinePtr;
  // "ORIGIN" as a keyword (fewer than 12 leading blanks), followed by a blank or LF.
  bool IsSequenceHeader() const;
};

class CRsfLinePtr : public CTextLinePtr {
 public:
  using CTextLinePtr::CTextLinePtr;
  // A line beginning with '}', or whose first word (no leading blank) is
  // "sequence", or a GCG divider line.
  bool IsSequenceHeader() const;
};

// EMBL-style tagged lines: the value starts after the 5-column tag.
class CEmblLine : public CEmblLinePtr {
 public:
  CEmblLine() = default;
  explicit CEmblLine(const char* line) : CEmblLinePtr(line) { SetData(); }
  void NextLine() override;
  const char* GetData() const { return m_pData; }
  bool HasTag(const char* tag) const;
  // Joins the values of the run of lines tagged like tag (a '.' as its second
  // character matches any), each followed by LF; leaves the cursor after the run.
  std::string CollectField(const char* tag);

 private:
  void SetData();
  const char* m_pData = nullptr;
};

// GenBank keyword lines: the value starts after the 12-column keyword field.
class CGbLine : public CGbLinePtr {
 public:
  CGbLine() = default;
  explicit CGbLine(const char* line) : CGbLinePtr(line) { SetData(); }
  void NextLine() override;
  const char* GetData() const { return m_pData; }
  // The line's keyword is word (before column 12, exact case, then blank or LF).
  bool HasKeyword(const char* word) const;
  // Joins the values of this line and its continuation lines; leaves the
  // cursor on the next keyword line or at the end.
  std::string CollectField();

 private:
  void SetData();
  const char* m_pData = nullptr;
};

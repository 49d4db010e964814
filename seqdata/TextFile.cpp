/*
 * Turns file data into the normalised text that the text parsers read, and provides cursors that
 * walk that text by pointer. ReadTextFile normalises a whole file at once through NormaliseText.
 * CTextBlockReader repeats the same mark, NUL and line-end handling one block at a time, and
 * ForEachIndexedRecord uses it to give each indexed record a text that ends as the whole text
 * does. The cursors rely on that ending: NextLine stops on the final LF before the NUL, which
 * IsAtEnd tests. The EMBL, GenBank and RSF cursors find tag values and the sequence header that
 * ReadBlock needs before it takes the residue lines.
 */
#include "seqdata/TextFile.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqdata/Sequence.h"
#include "appcore/FileExceptions.h"

// The mark is only recognised in the first three bytes. The three spare bytes hold the two LFs and
// the NUL when the text has no line end of its own: "ab" (n 2) becomes "ab", LF, LF, NUL and 4 is
// returned, and an empty text becomes LF, LF, NUL with length 2.
size_t NormaliseText(char* text, size_t n) {
  size_t from = 0;
  if (n >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    from = 3;
  size_t out = 0;
  // Most files have no CR at all; then the text only moves when a mark is dropped.
  const char* cr = static_cast<const char*>(std::memchr(text + from, '\r', n - from));
  if (!cr) {
    if (from) std::memmove(text, text + from, n - from);
    out = n - from;
  } else {
    // A CR LF pair writes one LF and skips its LF, and a lone CR becomes LF; out never passes i,
    // so the text can be rewritten in place.
    for (size_t i = from; i < n; ++i) {
      char c = text[i];
      if (c == '\r') {
        c = '\n';
        if (i + 1 < n && text[i + 1] == '\n') ++i;
      }
      text[out++] = c;
    }
  }
  while (out > 0 && text[out - 1] == '\n') --out;
  // Every trailing LF, blank lines included, was dropped above, so exactly two follow the last
  // line: its own end and the empty final line that CTextLinePtr::IsAtEnd looks for.
  text[out++] = '\n';
  text[out++] = '\n';
  text[out] = '\0';
  return out;
}

CTextBuffer ReadTextFile(CInputFile& file) {
  size_t n = static_cast<size_t>(file.m_nLength);
  // The three bytes beyond the data are the room NormaliseText needs for what it appends.
  std::unique_ptr<char[]> data(new char[n + 3]);
  file.ReadAt(data.get(), 0, n);
  if (std::memchr(data.get(), '\0', n)) ThrowInvalidFileException(file.GetFilePath());
  size_t length = NormaliseText(data.get(), n);
  return CTextBuffer(std::move(data), length);
}

// Relies on the offsets rising and counting positions in the normalised text, as
// CTextBlockReader::Offset does.
void ForEachIndexedRecord(CInputFile& file, const std::function<void(const char*, int64_t)>& each) {
  const std::vector<int64_t>& offsets = file.m_RecordOffsets;
  CTextBlockReader reader(file);
  std::string held;        // the text from heldStart on
  int64_t heldStart = 0;   // its offset in the whole text
  size_t next = 0;         // the first record not handed over yet
  bool more = true;
  // held keeps everything from the first record not yet handed over, so a record split between
  // blocks waits for the block that holds its end.
  while (next < offsets.size() && more) {
    // Once the reader is exhausted, more stays false for one last pass, and that pass hands over
    // every remaining record.
    more = reader.Next();
    if (more) held.append(reader.Begin(), reader.End());
    // The records that end inside what is held; at the end of the text, all.
    const int64_t heldEnd = heldStart + static_cast<int64_t>(held.size());
    // For offsets {0, 10, 25} and a first block of 20 characters, heldEnd is 20: offsets[1] 10 <=
    // 20 moves last to 1, and offsets[2] 25 > 20 stops it, so only record 0 is handed over and cut
    // is 10.
    size_t last = next;
    while (last < offsets.size() && (last + 1 < offsets.size() ? offsets[last + 1] <= heldEnd : !more)) ++last;
    if (last == next) continue;
    // The text ends after the last whole record as the whole text ends. The
    // next record's first two characters (its header has at least "@" and a
    // LF) stand aside meanwhile, so the buffer is reused, never copied.
    const size_t cut = last < offsets.size() ? static_cast<size_t>(offsets[last] - heldStart) : held.size();
    const size_t size = held.size();
    // At the very end cut equals held.size(), so two characters are added for the LF and the NUL;
    // the resize below removes them again.
    if (cut + 2 > size) held.resize(cut + 2);
    const char aside[2] = {held[cut], held[cut + 1]};
    // The record at cut begins a line, so the character before it is an LF; this LF makes the
    // empty line, and the NUL ends the text.
    held[cut] = '\n';
    held[cut + 1] = '\0';
    for (; next < last; ++next) each(held.data(), offsets[next] - heldStart);
    held[cut] = aside[0];
    held[cut + 1] = aside[1];
    held.resize(size);
    // Handed-over text is dropped and heldStart moves with it, so offsets[next] - heldStart stays
    // an index into held.
    held.erase(0, cut);
    heldStart += static_cast<int64_t>(cut);
  }
}

CTextBlockReader::CTextBlockReader(CInputFile& file, size_t blockSize) : m_file(file), m_nBlockSize(blockSize) {}

bool CTextBlockReader::Next() {
  // What followed the last block's last LF starts this one.
  m_nOffset += static_cast<int64_t>(m_nBlockLength);
  // The +1 removes the NUL that was placed after the previous block; on the first call the string
  // is empty and nothing is removed.
  m_block.erase(0, m_nBlockLength + 1);
  m_nBlockLength = 0;
  // Reads until the new data holds an LF, so a line longer than the block size takes several reads
  // and makes a longer block.
  for (;;) {
    // The first read is long enough to see a byte-order mark whole.
    const uint64_t want = m_nRead == 0 ? std::max<size_t>(m_nBlockSize, 3) : m_nBlockSize;
    const uint64_t n = std::min<uint64_t>(want, m_file.m_nLength - m_nRead);
    // At the end of the data a leftover line gets an LF if it lacks one; with nothing left the
    // call returns false, and so does every later call.
    if (n == 0) {
      if (m_block.empty()) return false;
      if (m_block.back() != '\n') m_block += '\n';
      break;
    }
    const size_t at = m_block.size();
    m_block.resize(at + n);
    char* raw = m_block.data() + at;
    m_file.ReadAt(raw, m_nRead, n);
    if (std::memchr(raw, '\0', n)) ThrowInvalidFileException(m_file.GetFilePath());
    size_t from = 0;
    if (m_nRead == 0 && n >= 3 && static_cast<unsigned char>(raw[0]) == 0xEF &&
        static_cast<unsigned char>(raw[1]) == 0xBB && static_cast<unsigned char>(raw[2]) == 0xBF)
      from = 3;
    m_nRead += n;
    // CR and CR LF become LF, also when the pair is split between two reads.
    size_t out = 0;
    // With no CR pending and no CR in this read, the bytes only move when a mark is dropped.
    if (!m_bAfterCR && !std::memchr(raw + from, '\r', n - from)) {
      if (from) std::memmove(raw, raw + from, n - from);
      out = n - from;
    } else {
      for (size_t i = from; i < n; ++i) {
        char c = raw[i];
        // An LF at the start of a read that follows a read ending in CR is dropped, because that
        // CR has already become the pair's single LF.
        if (m_bAfterCR && c == '\n' && i == from) {
          m_bAfterCR = false;
          continue;
        }
        m_bAfterCR = false;
        if (c == '\r') {
          c = '\n';
          if (i + 1 < n) {
            if (raw[i + 1] == '\n') ++i;
          } else {
            // A CR that is a read's last byte is written as LF now; the flag makes the next read
            // drop an LF that completes the pair.
            m_bAfterCR = true;
          }
        }
        raw[out++] = c;
      }
    }
    m_block.resize(at + out);
    const size_t lf = m_block.find_last_of('\n');
    // Only an LF in the newly read part counts: the text before at holds none, since it is either
    // the previous block's remainder or reads that found no LF.
    if (lf != std::string::npos && lf >= at) {
      m_nBlockLength = lf + 1;
      break;
    }
  }
  // Reached only at the end of the data, where the whole held text, now ending with LF, is the
  // block.
  if (m_nBlockLength == 0) m_nBlockLength = m_block.size();
  // The NUL goes where the next block's first character stands; it is kept aside.
  m_block.push_back('\0');
  // For example, m_block "ab", LF, "cd" with length 3 becomes "ab", LF, NUL, "cd": End() points at
  // the NUL, and the next call erases 4 characters and keeps "cd".
  std::rotate(m_block.begin() + static_cast<ptrdiff_t>(m_nBlockLength), m_block.end() - 1, m_block.end());
  return true;
}

// Longer lines are cut at 255 characters; destination always gets its NUL.
void CopyTextLine(char destination[256], const char* source) {
  size_t i = 0;
  while (i < 255 && source[i] && source[i] != '\r' && source[i] != '\n') {
    destination[i] = source[i];
    ++i;
  }
  destination[i] = '\0';
}

const char* CTextLinePtr::GetLineEnd() const {
  const char* p = m_pLine;
  while (*p != '\n' && *p) ++p;
  return p;
}

// Needs an LF at or after m_pLine before any NUL, which the normalised text provides. On the final
// LF, strchr finds that LF itself and the cursor stays. In "A", LF, LF, "B", LF, LF, the cursor
// moves from A past the empty line to B, and from B it stops on the last LF.
void CTextLinePtr::NextLine() {
  const char* p = std::strchr(m_pLine, '\n');
  for (;;) {
    if (p[1] == '\0') break;
    if (p[1] != '\n') {
      ++p;
      break;
    }
    ++p;
  }
  m_pLine = p;
}

bool CTextLinePtr::LineStartsWith(const char* word) const {
  return std::strncmp(m_pLine, word, std::strlen(word)) == 0;
}

// The first character is skipped whatever it is; an empty line, or a header holding only the
// marker and blanks, gives an empty name.
void CTextLinePtr::GetRecordName(std::u16string& name) const {
  name.clear();
  const char* p = m_pLine;
  if (*p == '\n' || *p == '\0') return;
  ++p;
  while (*p == ' ' || *p == '\t') ++p;
  const char* end = p;
  while (*end && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') ++end;
  name = Utf8ToUtf16(std::string_view(p, static_cast<size_t>(end - p)));
}

bool CEmblLinePtr::IsSequenceHeader() const { return m_pLine[0] == 'S' && m_pLine[1] == 'Q'; }

bool CGbLinePtr::IsSequenceHeader() const {
  const char* p = m_pLine;
  while (*p == ' ') ++p;
  // p - m_pLine counts the leading blanks; strncmp stops at the first character that differs, so
  // it never reads past a short line's LF.
  if (p - m_pLine >= 12 || std::strncmp(p, "ORIGIN", 6) != 0) return false;
  return p[6] == ' ' || p[6] == '\n';
}

namespace {
bool IsWordEnd(char c) { return c == '\0' || c == '\n' || c == '\r' || c == ' ' || c == ';'; }

// Where the value of a tagged line begins: at the tag width with blanks
// skipped, or at the LF when the line is shorter than the tag.
const char* DataAt(const char* line, size_t width) {
  // With EMBL's width 5, "ID   X1" gives "X1", and "XX" gives its own LF, so a short line has an
  // empty value.
  for (size_t i = 0; i < width; ++i)
    if (line[i] == '\n' || line[i] == '\0') return line + i;
  const char* p = line + width;
  while (*p == ' ') ++p;
  return p;
}

// A value that starts on the LF adds an empty line, so each collected line keeps its own line in
// the result.
void AppendValue(std::string& out, const char* data) {
  const char* end = data;
  while (*end && *end != '\n') ++end;
  out.append(data, static_cast<size_t>(end - data));
  out += '\n';
}
}  // namespace

// For example, "Sequence;" matches "sequence" because ';' ends the word, while "sequences" does
// not.
bool FirstWordIs(const char* line, const char* word) {
  size_t n = std::strlen(word);
  for (size_t i = 0; i < n; ++i)
    if (LowerCase(line[i]) != word[i]) return false;
  return IsWordEnd(line[n]);
}

bool CRsfLinePtr::IsSequenceHeader() const {
  if (m_pLine[0] == '}') return true;
  return (m_pLine[0] != ' ' && FirstWordIs(m_pLine, "sequence")) || IsGcgDividerLine(m_pLine);
}

bool IsGcgDividerLine(const char* line) {
  const char* end = line;
  while (*end && *end != '\n' && *end != '\r') ++end;
  const char* last = end;
  while (last > line && (last[-1] == ' ' || last[-1] == '\t')) --last;
  if (last - line < 2 || last[-1] != '.' || last[-2] != '.') return false;
  std::string_view text(line, static_cast<size_t>(last - line));
  return text.find("Check:") != std::string_view::npos;
}

void CEmblLine::SetData() { m_pData = DataAt(m_pLine, 5); }

void CEmblLine::NextLine() {
  CTextLinePtr::NextLine();
  SetData();
}

bool CEmblLine::HasTag(const char* tag) const {
  return m_pLine[0] == tag[0] && m_pLine[1] == tag[1] && (m_pLine[2] == ' ' || m_pLine[2] == '\n');
}

std::string CEmblLine::CollectField(const char* tag) {
  std::string out;
  out.reserve(4096);
  // IsAtEnd is tested first, so the final LF line ends the run; no blank after the tag is required
  // here, unlike HasTag.
  while (!IsAtEnd() && m_pLine[0] == tag[0] && (tag[1] == '.' || m_pLine[1] == tag[1])) {
    AppendValue(out, m_pData);
    NextLine();
  }
  return out;
}

void CGbLine::SetData() { m_pData = DataAt(m_pLine, 12); }

void CGbLine::NextLine() {
  CTextLinePtr::NextLine();
  SetData();
}

bool CGbLine::HasKeyword(const char* word) const {
  const char* p = m_pLine;
  while (*p == ' ') ++p;
  // Twelve or more leading blanks mark a continuation line, which never holds a keyword.
  if (p - m_pLine >= 12) return false;
  size_t n = std::strlen(word);
  return std::strncmp(p, word, n) == 0 && (p[n] == ' ' || p[n] == '\n');
}

std::string CGbLine::CollectField() {
  std::string out;
  out.reserve(4096);
  AppendValue(out, m_pData);
  for (;;) {
    NextLine();
    if (IsAtEnd()) break;
    const char* p = m_pLine;
    while (*p == ' ') ++p;
    // A line of blanks only continues the field, and so does one with at least 12 leading blanks;
    // a non-blank before column 12 starts the next keyword, so "  ORGANISM" after a SOURCE line
    // ends the field.
    if (*p != '\n' && p - m_pLine < 12) break;
    AppendValue(out, m_pData);
  }
  return out;
}

// The sequence blocks after a format's sequence marker.
namespace {
// The caller's cursor is left on the first line after the header, not after the residues; only the
// local run walks the residue lines. Without a header the cursor stays on the final LF and the
// residues are empty.
template <typename Cursor, typename LineTest>
void ReadBlock(CSequence& seq, Cursor& cursor, LineTest isSequenceLine) {
  while (!cursor.IsAtEnd() && !cursor.IsSequenceHeader()) cursor.NextLine();
  cursor.NextLine();
  const char* start = cursor.GetLine();
  CTextLinePtr run(start);
  while (!run.IsAtEnd() && isSequenceLine(run.GetLine())) run.NextLine();
  // The length spans whole lines, LFs included, up to the first line that does not pass
  // isSequenceLine.
  seq.AssignResidues(start, static_cast<size_t>(run.GetLine() - start));
}
}  // namespace

void CSequence::ReadEmblSequence(CEmblLinePtr& cursor) {
  ReadBlock(*this, cursor, [](const char* line) { return line[0] == ' ' && line[1] == ' '; });
}

void CSequence::ReadGbSequence(CGbLinePtr& cursor) {
  ReadBlock(*this, cursor, [](const char* line) { return line[0] == ' ' || (line[0] >= '0' && line[0] <= '9'); });
}

void CSequence::ReadRsfSequence(CRsfLinePtr& cursor) {
  ReadBlock(*this, cursor, [](const char* line) { return line[0] == ' '; });
}

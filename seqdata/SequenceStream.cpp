// Stream records of the program's own binary files, the FASTA and FASTQ text
// records, and the replacement of residues by pasted text or base/quality pairs.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/core/ByteOrder.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "seqdata/Consensus.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqdata/SeqInfo.h"
#include "seqdata/Sequence.h"
#include "seqdata/TextFile.h"
#include "seqdata/TraceSequence.h"
#include "appcore/ActivityMask.h"
#include "appcore/FileExceptions.h"

bool g_bFastqPlus64 = false;

namespace {
void WriteUInt32(CFile& file, uint32_t value) {
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  file.Write(b, 4);
}

bool IsResidueChar(char c) { return ResidueIndex(c) < 27; }

// The residues without gaps.
std::string UngappedResidues(const CSequence& seq) {
  std::string out;
  out.reserve(static_cast<size_t>(seq.GetLength()));
  for (char c : seq.GetResidueView())
    if (c != ' ') out += c;
  return out;
}
}  // namespace

void CSequence::Write(CFile& file) {
  WriteUInt32(file, static_cast<uint32_t>(m_residues.size()));
  file.Write(m_residues.data(), m_residues.size());
}

void CSequence::Read(CInputFile& file) {
  ReplaceRange(0, GetLength(), 0);
  uint32_t n = static_cast<uint32_t>(file.ReadInt());
  if (n > file.m_nLength) ThrowInvalidFileException(file.GetFilePath());
  std::string bytes(n, '\0');
  file.ReadBytes(bytes.data(), n);
  ReplaceRange(0, 0, n);
  if (n) std::memcpy(GetResidueBuffer(), bytes.data(), n);
  ResetResidueCache();
}

void CNucSequenceBase::Write(CFile& file) {
  CSequence::Write(file);
  uint8_t circular = m_bCircular ? 1 : 0;
  file.Write(&circular, 1);
  WriteUInt32(file, m_nMoleculeType);
  RecomputeHasQuality();
  uint8_t has = m_bHasQuality ? 1 : 0;
  file.Write(&has, 1);
  if (has) file.Write(m_qualities.data(), m_qualities.size());
}

void CNucSequenceBase::ReadVersioned(CInputFile& file, int version) {
  CSequence::Read(file);
  m_nLeftTrim = m_nRightTrim = -1;
  m_nVector5Id = m_nVector3Id = -1;
  m_bCircular = file.ReadBool();
  m_bHasQuality = false;
  m_nMoleculeType = 0;
  std::fill(m_qualities.begin(), m_qualities.end(), 0);
  if (version > 315) {
    m_nMoleculeType = static_cast<uint32_t>(file.ReadInt());
    if (file.ReadBool() && !IsEmpty()) file.ReadBytes(QualitiesToWrite(), static_cast<uint64_t>(GetLength()));
  }
  m_bHasQuality = std::any_of(m_qualities.begin(), m_qualities.end(), [](uint8_t q) { return q > 1; });
}

void CConsensusSequence::Write(CFile& file) {
  CNucSequenceBase::Write(file);
  file.Write(m_states.data(), m_states.size());
}

namespace {
// Refuses a record part longer than what is left of the file before room is
// made for it.
void RequireBytes(const CInputFile& file, uint64_t bytes) {
  uint64_t end = uint64_t(file.m_nStartOffset) + file.m_nLength;
  uint64_t at = file.GetPosition();
  if (at > end || bytes > end - at) ThrowInvalidFileException(file.GetFilePath());
}
}  // namespace

void CTraceSequence::Write(CFile& file) {
  CNucSequenceBase::Write(file);
  // A read without peaks writes its zeros.
  std::vector<uint8_t> out(m_residues.size() * 4 + 9, 0);
  uint8_t* p = out.data();
  if (m_peaks.empty()) p += m_residues.size() * 4;
  for (int32_t peak : m_peaks) WriteLE32(p, static_cast<uint32_t>(peak)), p += 4;
  WriteLE32(p, static_cast<uint32_t>(m_nLeftTrim));
  WriteLE32(p + 4, static_cast<uint32_t>(m_nRightTrim));
  p[8] = 0;  // reserved
  file.Write(out.data(), out.size());
}

void CTraceSequence::ReadVersioned(CInputFile& file, int version) {
  CNucSequenceBase::ReadVersioned(file, version);
  const size_t n = static_cast<size_t>(GetLength());
  std::vector<int32_t> peaks(n, 0);
  if (version > 315) {
    RequireBytes(file, uint64_t(n) * 4);
    std::vector<uint8_t> in(n * 4);
    if (n) file.ReadBytes(in.data(), in.size());
    for (size_t i = 0; i < n; ++i) peaks[i] = static_cast<int32_t>(ReadLE32(&in[4 * i]));
  } else {
    // Before 316 every base had a record of its peak and quality.
    RequireBytes(file, uint64_t(n) * 8);
    std::vector<uint8_t> in(n * 8);
    if (n) file.ReadBytes(in.data(), in.size());
    bool scored = false;
    for (size_t i = 0; i < n; ++i) {
      peaks[i] = static_cast<int32_t>(ReadLE32(&in[8 * i]));
      if (version >= 287) SetQuality(static_cast<int64_t>(i), in[8 * i + 4]);
      scored = scored || (version >= 287 && in[8 * i + 4] != 0);
    }
    m_bHasQuality = scored;
  }
  SetPeaks(std::move(peaks));
  int32_t left = file.ReadInt();
  int32_t right = file.ReadInt();
  if (version >= 287) {
    uint8_t reserved;
    file.ReadBytes(&reserved, 1);
  }
  SetTrimsFromFile(left, right);
  m_nDoublePeakThreshold = -1;
}

namespace {
// Appends the residues of the FASTA lines from p, each ended by LF, to kept,
// up to end or a NUL, or up to a ">" line once kept holds letters (a header
// with no letters before it belongs to the record, as the record index has
// it). Returns where it stopped.
const char* AppendFastaLines(const char* p, const char* end, std::string& kept) {
  while (p != end && *p) {
    if (*p == '>') {
      if (!kept.empty()) break;
      p = std::strchr(p, '\n');
    } else {
      // Whole runs of residues at once: a line is usually one run.
      while (*p != '\n') {
        const char* run = p;
        while (*p != '\n' && IsResidueChar(*p)) ++p;
        kept.append(run, static_cast<size_t>(p - run));
        if (*p != '\n') ++p;
      }
    }
    ++p;
  }
  return p;
}
}  // namespace

namespace {
// The characters from p up to the next line that starts with ">" (after p's
// own line) or the end of the text: the residues of the record from p are
// never more.
size_t FastaRecordBound(const char* p) {
  const char* q = p;
  for (;;) {
    q += std::strcspn(q, ">");
    if (*q == '\0' || (q > p && q[-1] == '\n')) return static_cast<size_t>(q - p);
    ++q;
  }
}
}  // namespace

CTextLinePtr CSequence::ReadFastaBody(const CTextLinePtr& cursor) {
  std::string kept;
  // Reserved at once: a record of many megabases grown a line at a time
  // would be copied over and over.
  if (!cursor.IsAtEnd()) kept.reserve(FastaRecordBound(cursor.GetLine()));
  const char* stop = cursor.IsAtEnd() ? cursor.GetLine() : AppendFastaLines(cursor.GetLine(), nullptr, kept);
  AdoptResidues(std::move(kept));
  // At the end of the text the cursor stands on its final LF.
  return CTextLinePtr(*stop ? stop : stop - 1);
}

void CSequence::ReadFirstFastaRecord(CInputFile& file, std::u16string* name) {
  CTextBlockReader text(file);
  std::string kept;
  // The residues are never more than the record's characters.
  const auto& records = file.m_RecordOffsets;
  kept.reserve(static_cast<size_t>(records.size() > 1 ? records[1] : static_cast<int64_t>(file.m_nLength)));
  bool header = true;
  while (text.Next()) {
    const char* p = text.Begin();
    if (header) {
      header = false;
      if (name) CTextLinePtr(p).GetRecordName(*name);
      p = std::strchr(p, '\n') + 1;
    }
    if (AppendFastaLines(p, text.End(), kept) != text.End()) break;
  }
  AdoptResidues(std::move(kept));
}

bool CNucSequenceBase::ReadFastqBody(CTextLinePtr& cursor) {
  *this = "";
  // A file of many records reuses the same two buffers for each of them.
  thread_local std::string bases, raw;
  bases.clear();
  raw.clear();
  // ... but does not keep the room of an unusually long read.
  struct Trim {
    ~Trim() {
      if (bases.capacity() > (1u << 20)) std::string().swap(bases);
      if (raw.capacity() > (1u << 20)) std::string().swap(raw);
    }
  } trim;
  while (!cursor.IsAtEnd() && *cursor.GetLine() != '+' && *cursor.GetLine() != '@') {
    for (const char* p = cursor.GetLine(); *p != '\n'; ++p)
      if (IsResidueChar(*p)) bases += *p;
    cursor.NextLine();
  }
  if (cursor.IsAtEnd() || *cursor.GetLine() != '+') return false;
  cursor.NextLine();
  // Qualities may wrap over lines, and a quality line may begin with '@', so
  // they are counted, never taken from beyond this record.
  while (raw.size() < bases.size()) {
    if (cursor.IsAtEnd()) return false;
    for (const char* p = cursor.GetLine(); *p != '\n'; ++p)
      if (static_cast<signed char>(*p) >= '!') raw += *p;
    if (raw.size() > bases.size()) return false;
    cursor.NextLine();
  }
  if (!cursor.IsAtEnd() && *cursor.GetLine() != '@') return false;
  char smallest = raw.empty() ? '!' : *std::min_element(raw.begin(), raw.end());
  int offset = g_bFastqPlus64 && smallest > '?' ? 64 : 33;
  // Residues and qualities sized exactly: a project of many short reads
  // keeps them all.
  AdoptResidues(std::string(bases));
  uint8_t* quals = QualitiesToWrite();
  for (size_t i = 0; i < raw.size(); ++i) quals[i] = static_cast<uint8_t>(raw[i] - offset);
  RecomputeHasQuality();
  m_bShortRead = GetLength() <= 400;
  return true;
}

bool CNucSequenceBase::ReadTextRecord(const char* text, int64_t offset, int32_t fileType, std::u16string* name) {
  CActivityScope activity(ActivityBitMask(kActReadFastaRecord));
  CTextLinePtr cursor(text + offset);
  if (name) cursor.GetRecordName(*name);
  cursor.NextLine();
  if (fileType == kFileFastq) return ReadFastqBody(cursor);
  ReadFastaBody(cursor);
  m_bHasQuality = false;
  m_bShortRead = GetLength() <= 400;
  return true;
}

void CSequence::WriteFastaBody(CFile& file) const {
  std::string bases = UngappedResidues(*this);
  std::string out;
  out.reserve(bases.size() + bases.size() / 60 + 1);
  for (size_t i = 0; i < bases.size(); i += 60) {
    out.append(bases, i, 60);
    out += '\n';
  }
  file.Write(out.data(), out.size());
}

void WriteFastqRecord(const CNucSequenceBase& seq, CFile& file, std::u16string_view name) {
  // The whole name, however long.
  std::string label(Utf16ToUtf8(name).size() + 1, '\0');
  label.resize(static_cast<size_t>(FormatRecordName(label.data(), label.size(), name) - label.data()));
  std::string out = "@" + label + "\n";
  std::string quals;
  for (int64_t i = 0; i < seq.GetLength(); ++i) {
    char c = seq.GetResidue(i);
    if (c == ' ') continue;
    out += c;
    const uint8_t* q = seq.GetQualityData(i);
    int v = q ? *q : 0;
    quals += static_cast<char>(v < 94 ? v + 33 : '~');
  }
  out += "\n+" + label + "\n" + quals + "\n";
  file.Write(out.data(), out.size());
}

int64_t CNucSequenceBase::ReplaceWithPairs(int64_t pos, int64_t count, const uint8_t* pairs) {
  int64_t n = 0;
  while (pairs[2 * n] != 0) ++n;
  if (n == 0) return 0;
  ReplaceRange(pos, count, n);
  bool scored = !m_qualities.empty();
  for (int64_t i = 0; i < n; ++i) scored = scored || pairs[2 * i + 1] != 0;
  for (int64_t i = 0; i < n; ++i) {
    m_residues[static_cast<size_t>(pos + i)] = static_cast<char>(pairs[2 * i]);
    if (scored) QualitiesToWrite()[pos + i] = pairs[2 * i + 1];
  }
  ResetResidueCache();
  RecomputeHasQuality();
  return n;
}

int64_t CNucSequenceBase::ReplaceWithText(int64_t pos, int64_t count, const char* text) {
  const char* p = text;
  while (*p == '\t' || *p == '\r' || *p == '\n' || *p == ' ') ++p;
  bool fastq = *p == '@';
  if (*p == '@' || *p == '>') {
    if (const char* lf = std::strchr(p, '\n')) p = lf + 1;
  }
  if (!*p) return 0;
  std::string letters;
  const char* q = p;
  for (; *q && !(fastq && *q == '+'); ++q) {
    unsigned char c = static_cast<unsigned char>(*q);
    if (c < 128 && g_NonNucleotideLetters[c]) return 0;
    if (std::isalpha(c)) letters += static_cast<char>(c);
  }
  if (letters.empty()) return 0;
  int64_t n = static_cast<int64_t>(letters.size());
  ReplaceRange(pos, count, n);
  std::memcpy(m_residues.data() + pos, letters.data(), letters.size());
  if (!m_qualities.empty()) std::fill_n(m_qualities.begin() + pos, n, 0);
  ResetResidueCache();
  if (fastq && *q == '+') {
    const char* lf = std::strchr(q, '\n');
    int64_t taken = 0;
    for (q = lf ? lf + 1 : q + std::strlen(q); *q && taken < n; ++q) {
      signed char c = static_cast<signed char>(*q);
      if (c < '!') continue;
      uint8_t value = c <= '~' ? static_cast<uint8_t>(c - 33) : 93;
      QualitiesToWrite()[pos + taken++] = value;
      if (value > 1) m_bHasQuality = true;
    }
  }
  if (m_bHasQuality && count != 0) RecomputeHasQuality();
  return n;
}

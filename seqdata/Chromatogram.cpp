/*
 * Loads one sequencer read from an ABIF, SCF or ZTR reader into the CChromatogram fields, and
 * writes it back out either as an SCF 3.10 file or as an ABIF file. The SCF writer lays out the
 * samples, bases, comment block and an optional "CCUT" private block, filling in the header's
 * offsets and sizes as each part's position becomes known. The comment block is either the
 * source's own SCF comments or lines built from the ABIF or ZTR metadata, followed by the common
 * lines. An ABIF source is saved as an edited copy of its own image; the other sources get a new
 * file built tag by tag.
 */
#include "seqdata/Chromatogram.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appcore/ActivityMask.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text.h"
#include "platform/core/Version.h"
#include "seqdata/InputFile.h"
#include "seqdata/ScfFile.h"
#include "seqdata/TraceComments.h"

namespace {
constexpr const char* kConverterName = kTessarinProduct;
constexpr uint32_t kScfHeaderSize = 128;

// Counts bytes up to a NUL, CR or LF, so a value found inside a comment block ends where its line
// ends.
size_t LineLength(const char* p) {
  size_t n = 0;
  while (p[n] && p[n] != '\r' && p[n] != '\n') ++n;
  return n;
}

// A decimal number at the start of a value, -1 when it does not begin with a digit.
int32_t LeadingNumber(const char* value) {
  if (!value || *value < '0' || *value > '9') return -1;
  int64_t v = 0;
  // The value saturates at INT32_MAX rather than overflowing, and reading stops at the first
  // non-digit, so "12a" gives 12.
  for (; *value >= '0' && *value <= '9'; ++value) v = std::min<int64_t>(v * 10 + (*value - '0'), INT32_MAX);
  return static_cast<int32_t>(v);
}

// A line value as UTF-16, at most 255 characters.
std::u16string NameValue(const char* value) {
  if (!value) return {};
  std::u16string s = Utf8ToUtf16(std::string_view(value, LineLength(value)));
  // The limit counts UTF-16 code units, not bytes of the UTF-8 source.
  if (s.size() > 255) s.resize(255);
  return s;
}

int64_t WriteString(CFile& file, const std::string& text) {
  if (!text.empty()) file.Write(text.data(), text.size());
  return static_cast<int64_t>(text.size());
}

void AppendFormat(std::string& out, const char* format, auto... args) {
  char line[512];
  int n = std::snprintf(line, sizeof line, format, args...);
  // snprintf returns the length it would have written, so the append is capped at the 511
  // characters the buffer holds; a negative return (an encoding error) appends nothing.
  if (n > 0) out.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
}

// Months are zero-based here (RUND lines and ABIF dates add 1), and an out-of-range month is shown
// as the last name in the table.
const char* MonthName(uint8_t month) { return g_MonthAbbreviations[std::min<int>(month, 11)]; }

void AppendDateLine(std::string& out, const char* key, const CRunDate& d) {
  // A record without a date writes no line at all, even if it has a time.
  if (!d.HasDate()) return;
  AppendFormat(out, "%s=%s %u, %u", key, MonthName(d.m_nMonth), unsigned(d.m_nDay), unsigned(d.m_nYear));
  if (d.HasTime())
    AppendFormat(out, ", %u:%02u:%02u", unsigned(d.m_nHour), unsigned(d.m_nMinute), unsigned(d.m_nSecond));
  out += '\n';
}

// Index among the written bases (gaps are never written) of a trim position.
int64_t WrittenIndex(const CTraceSequence& seq, int64_t pos) {
  // A negative position means "no trim" and is passed through unchanged. For residues "AC GT" and
  // pos 4, one blank lies before it, so the written index is 3.
  if (pos < 0) return pos;
  const char* r = seq.GetResidues();
  int64_t gaps = std::count(r, r + std::min(pos, seq.GetLength()), ' ');
  return pos - gaps;
}

// A trim's sample position as the "CCUT" block holds it: a signed 16-bit
// value, so a position that does not fit counts as none.
int16_t BlockSample(int32_t sample) { return sample >= 0 && sample <= 0x7FFF ? static_cast<int16_t>(sample) : -1; }

// ABIF keeps data of up to four bytes in the entry's offset field itself, so the same four bytes
// go into both the entry and the data passed to AddEntry.
CAbifEntry InlineEntry(const char* tag, uint32_t number, uint16_t type, const uint8_t data[4]) {
  CAbifEntry e;
  std::memcpy(e.m_tag, tag, 4);
  e.m_nNumber = number;
  e.m_nElementType = type;
  e.m_nElementSize = 4;
  e.m_nElementCount = 1;
  e.m_nDataSize = 4;
  std::memcpy(e.m_dataOffset, data, 4);
  return e;
}

// Dates and times another reader could refuse are left out of ABIF files.
bool ValidDate(const CRunDate& d) { return d.HasDate() && d.m_nDay >= 1 && d.m_nDay <= 31 && d.m_nMonth <= 11; }
bool ValidTime(const CRunDate& d) { return d.m_nHour <= 23 && d.m_nMinute <= 59 && d.m_nSecond <= 59; }

void AddRunDate(CAbiWrite& out, uint32_t number, const CRunDate& d) {
  // The year must fit the 16-bit big-endian field; the zero-based month is stored one-based.
  if (ValidDate(d) && d.m_nYear >= 1 && d.m_nYear <= 0x7FFF) {
    uint8_t data[4];
    WriteBE16(data, static_cast<uint16_t>(d.m_nYear));
    data[2] = static_cast<uint8_t>(d.m_nMonth + 1);
    data[3] = d.m_nDay;
    out.AddEntry(InlineEntry("RUND", number, kAbifDate, data), data, 4);
  }
  // The time is checked on its own, so a RUNT entry can be written even when the date is left out.
  if (ValidTime(d)) {
    uint8_t data[4] = {d.m_nHour, d.m_nMinute, d.m_nSecond, 0};
    out.AddEntry(InlineEntry("RUNT", number, kAbifTime, data), data, 4);
  }
}
}  // namespace

std::string FormatRunDateComments(const CRunDate& start, const CRunDate& end) {
  std::string out;
  AppendDateLine(out, "STRT", start);
  AppendDateLine(out, "STOP", end);
  // A RUND line is written only when both records have a date and a time. Each side is formatted
  // as year, month, day, then a dot, then hour, minute, second, with the month made one-based.
  if (start.HasDate() && end.HasDate() && start.HasTime() && end.HasTime())
    AppendFormat(out, "RUND=%04u%02u%02u.%02u%02u%02u - %04u%02u%02u.%02u%02u%02u\n", unsigned(start.m_nYear),
                 unsigned(start.m_nMonth + 1), unsigned(start.m_nDay), unsigned(start.m_nHour),
                 unsigned(start.m_nMinute), unsigned(start.m_nSecond), unsigned(end.m_nYear),
                 unsigned(end.m_nMonth + 1), unsigned(end.m_nDay), unsigned(end.m_nHour), unsigned(end.m_nMinute),
                 unsigned(end.m_nSecond));
  return out;
}

// ------------------------------------------------------------ loading

void CChromatogram::LoadAbif(CInputFile& file) {
  // ReadFile fills the name, comment, both call sets and the traces; the cleared name and comment
  // stay empty when the file has none.
  m_source = ChromatogramSource::kAbif;
  m_name.clear();
  m_comment.clear();
  m_abi.ReadFile(file, &m_name, &m_comment, &m_sequence, &m_original, &m_traces);
  FindAbiInfoEntries(m_abiInfo, m_abi);
  m_nLane = m_abi.GetInt(m_abi.FindEntry("LANE", 1));
  int aspt = m_abi.FindEntry("ASPt", 1);
  // ASPt is preferred, and PPOS is read only when there is no ASPt entry.
  m_nPrimer = m_abi.GetInt(aspt >= 0 ? aspt : m_abi.FindEntry("PPOS", 1));
  int revc = m_abi.FindEntry("RevC", 1);
  // A missing RevC entry means the read is not reversed.
  m_bReversed = revc >= 0 && m_abi.GetInt(revc) != 0;
  m_abi.GetRunDateTime(1, m_runStart);
  m_abi.GetRunDateTime(2, m_runEnd);
  m_fSpacing = m_abi.GetFloat(m_abi.FindEntry("SPAC", 1));
}

void CChromatogram::LoadScf(CInputFile& file) {
  m_source = ChromatogramSource::kScf;
  CScfRead scf;
  scf.ReadFile(file);
  m_nCodeSet = static_cast<int32_t>(scf.m_nCodeSet);
  m_sequence.ReadScf(scf);
  m_scfComments = scf.GetComments();
  const char* text = m_scfComments.c_str();
  // SMPL is tried only when NAME is absent or empty; the ignore-names setting then overrides both.
  m_name = NameValue(FindCommentValue(text, "NAME"));
  if (m_name.empty()) m_name = NameValue(FindCommentValue(text, "SMPL"));
  if (g_bIgnoreSeqNames) m_name.clear();
  m_nLane = LeadingNumber(FindCommentValue(text, "LANE"));
  m_nPrimer = LeadingNumber(FindCommentValue(text, "PRIM"));
  // The dates are reset first, so a block without run-date lines leaves both empty rather than
  // keeping an earlier load's values.
  m_runStart = m_runEnd = CRunDate();
  ReadRunDateComment(text, m_runStart, m_runEnd);
  const char* spac = FindCommentValue(text, "SPAC");
  m_fSpacing = spac ? std::strtof(spac, nullptr) : 0.0f;
  m_comment.clear();
  ReadCommComments(text, m_comment);
  const uint8_t* priv = scf.GetData() + scf.m_nPrivateOffset;
  // The private block must hold more than 8 bytes before byte 8, the flag WriteScfFile stores
  // after the two trim samples, is read.
  bool blockReversed = scf.m_nPrivateSize > 8 && std::memcmp(priv, "CCUT", 4) == 0 && priv[8] != 0;
  // The read counts as reversed if either the CCUT flag or a positive RevC comment says so.
  m_bReversed = blockReversed || LeadingNumber(FindCommentValue(text, "RevC")) > 0;
  m_traces.ReadScfSamples(scf, text);
}

void CChromatogram::LoadZtr(CInputFile& file) {
  m_source = ChromatogramSource::kZtr;
  // A fresh reader, so no chunks from an earlier ZTR load survive.
  m_ztr = CZtrRead();
  m_ztr.ReadFile(file);
  m_traces.ReadZtrSamples(m_ztr);
  m_sequence.ReadZtr(m_ztr);
  // The calls' peaks are clamped to the trace length, so the traces must be read before this call.
  m_sequence.ClampPeaks(m_traces.GetPointCount());
  m_bReversed = m_ztr.IsReversed();
  m_name.clear();
  if (!g_bIgnoreSeqNames) {
    const char* name = m_ztr.FindText("NAME", "TRACE_NAME");
    if (name) m_name = NameValue(name);
  }
  const char* comm = m_ztr.FindText("COMM");
  m_comment = comm ? Utf8ToUtf16(comm) : std::u16string();
  m_runStart = m_runEnd = CRunDate();
  // ZTR gives a single run date, and it is stored as the end date; the start stays empty.
  m_ztr.GetRunDate(m_runEnd);
  const char* lane = m_ztr.FindText("LANE", "RUN_LANE");
  m_nLane = lane ? LeadingNumber(lane) : -1;
  m_nPrimer = -1;
  // ZTR supplies no spacing value, so the mean distance between peaks is used instead.
  m_fSpacing = m_sequence.GetMeanPeakSpacing();
}

void CChromatogram::ReverseComplement() {
  const int64_t points = m_traces.GetPointCount();
  m_sequence.ReverseComplement(points);
  m_traces.ReverseComplement();
  // The point count is taken before the traces are reversed. Only an ABIF source keeps the
  // instrument's calls, so only those are reversed as well.
  if (m_source == ChromatogramSource::kAbif) m_original.ReverseComplement(points);
  m_bReversed = !m_bReversed;
}

// ------------------------------------------------------------ what the source names

int CChromatogram::GetScfCodeSet() const {
  switch (m_source) {
    case ChromatogramSource::kAbif: return 4;
    case ChromatogramSource::kScf: return m_nCodeSet;
    default: return 2;
  }
}

std::string CChromatogram::ScfCommentValue(const char* key) const {
  // Returns the value up to its line end, or an empty string when the key is missing.
  const char* v = FindCommentValue(m_scfComments.c_str(), key);
  return v ? std::string(v, LineLength(v)) : std::string();
}

std::string CChromatogram::GetMachineName() const {
  if (m_source == ChromatogramSource::kScf) return ScfCommentValue("MACH");
  if (m_source == ChromatogramSource::kZtr) {
    const char* v = m_ztr.FindText("MACH", "RUN_MACHINE_TYPE");
    return v ? std::string(v) : std::string();
  }
  return {};
}

std::string CChromatogram::GetDyeSet() const {
  return m_source == ChromatogramSource::kScf ? ScfCommentValue("DYEP") : std::string();
}

std::string CChromatogram::GetSoftwareVersion() const {
  if (m_source != ChromatogramSource::kScf) return {};
  // The keys are tried in this order, and the first one with a non-empty value wins.
  for (const char* key : {"BCSW", "TPSW", "VER2"}) {
    std::string v = ScfCommentValue(key);
    if (!v.empty()) return v;
  }
  return {};
}

// ------------------------------------------------------------ SCF

std::string CChromatogram::ScfSourceLines(const std::u16string& dataFileName) const {
  std::string out;
  auto abiLine = [&](const char* key, int index) {
    // A negative index means the entry was not found, so no line is written. The zeroed buffer,
    // read for at most 79 bytes, always ends in a NUL.
    if (index < 0) return;
    char value[80] = {};
    m_abi.GetBytes(value, 79, index);
    out += key;
    out += '=';
    out.append(value, LineLength(value));
    out += '\n';
  };
  if (m_source == ChromatogramSource::kAbif) {
    abiLine("MACH", m_abiInfo.m_nMachine);
    abiLine("BCSW", m_abiInfo.m_nSoftware);
    abiLine("DYEP", m_abiInfo.m_nDyeSet);
    out += "DATF=ABI\n";
  } else if (m_source == ChromatogramSource::kZtr) {
    std::string machine = GetMachineName();
    if (!machine.empty()) out += "MACH=" + machine.substr(0, LineLength(machine.c_str())) + "\n";
    out += "DATF=ZTR\n";
  } else {
    // SCF sources get their lines from their own block, and plain reads have no source lines, so
    // both return an empty string here.
    return out;
  }
  out += "DATN=" + Utf16ToUtf8(dataFileName) + "\n";
  out += "CONV=" + std::string(kConverterName) + "\n";
  out += FormatRunDateComments(m_runStart, m_runEnd);
  return out;
}

int64_t CChromatogram::WriteCommentLine(CFile& file) const {
  std::u16string_view text = m_comment;
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.remove_suffix(1);
  // Trailing line breaks are dropped first. A single line goes through WriteCommComment; otherwise
  // CR is removed and each LF becomes a literal backslash-n, so "a\r\nb\n" is written as COMM=a\nb
  // on a single line.
  if (text.find(u'\n') == std::u16string_view::npos) return WriteCommComment(file, text);
  std::u16string joined;
  for (char16_t c : text) {
    if (c == u'\r') continue;
    if (c == u'\n')
      joined += u"\\n";
    else
      joined += c;
  }
  return WriteString(file, "COMM=" + Utf16ToUtf8(joined) + "\n");
}

int64_t CChromatogram::WriteScfComments(CFile& file, bool modified, const std::u16string& dataFileName) const {
  int64_t n = 0;
  if (m_source == ChromatogramSource::kScf)
    n += CopyCommentsExceptEdit(m_scfComments.c_str(), file);
  else
    n += WriteString(file, ScfSourceLines(dataFileName));
  n += WriteNameComment(file, m_name);
  if (modified) n += WriteEditComment(file);
  // The trims are converted to indices among the written bases, because blanks are not written to
  // the file.
  n += WriteClearRangeComment(file, WrittenIndex(m_sequence, m_sequence.GetLeftTrim()),
                              WrittenIndex(m_sequence, m_sequence.GetRightTrim()), m_sequence.CountWrittenBases());
  n += WriteRevCComment(file, m_bReversed);
  std::string lines;
  if (m_nLane >= 0) AppendFormat(lines, "LANE=%d\n", m_nLane);
  if (m_nPrimer >= 0) AppendFormat(lines, "PRIM=%d\n", m_nPrimer);
  if (m_fSpacing != 0) AppendFormat(lines, "SPAC=%.2f\n", double(m_fSpacing));
  char sign[128];
  // FormatSignComment returns the end of what it wrote into the buffer, so the pointer difference
  // is the length to append.
  lines.append(sign, static_cast<size_t>(m_traces.FormatSignComment(sign, sizeof sign) - sign));
  n += WriteString(file, lines);
  n += WriteCommentLine(file);
  return n;
}

void CChromatogram::WriteScfFile(const std::string& path, bool modified, const std::u16string& dataFileName) const {
  // The header is built in memory while the parts after it are written. Offsets and sizes are
  // filled in as each file position becomes known, and the header is written last at offset 0.
  CActivityScope scope(ActivityBitMask(kActWriteScf));
  CSaveFile file(path);
  // A negative point count is written as zero samples.
  const uint32_t points = static_cast<uint32_t>(std::max(m_traces.GetPointCount(), 0));
  uint8_t header[kScfHeaderSize] = {};
  std::memcpy(header, ".scf", 4);
  WriteBE32(header + 4, points);
  WriteBE32(header + 8, kScfHeaderSize);
  WriteBE32(header + 12, static_cast<uint32_t>(m_sequence.CountWrittenBases()));
  // Each point holds four traces of 2-byte samples (the sample size at offset 40), so the bases
  // follow 8 bytes per point after the header: 1000 points put them at 8128.
  WriteBE32(header + 24, kScfHeaderSize + 8 * points);
  std::memcpy(header + 36, "3.10", 4);
  WriteBE32(header + 40, 2);
  WriteBE32(header + 44, static_cast<uint32_t>(GetScfCodeSet()));
  file.Seek(kScfHeaderSize);
  m_traces.WriteScfSamples(file);
  m_sequence.WriteScfBases(file);
  // The comments start wherever the bases ended.
  WriteBE32(header + 32, static_cast<uint32_t>(file.GetPosition()));
  int64_t n = WriteScfComments(file, modified, dataFileName);
  const uint8_t nul = 0;
  file.Write(&nul, 1);
  // The comment size counts the terminating NUL written just above.
  WriteBE32(header + 28, static_cast<uint32_t>(n + 1));
  SamplePair trims = m_sequence.GetTrimSamples();
  int16_t left = BlockSample(trims.first), right = BlockSample(trims.second);
  // The CCUT block is written only when it carries something: a trim sample that fits, or the
  // reversed flag. Its fields are little-endian although the header is big-endian, and -1 is
  // stored as 0xFFFF.
  if (left >= 0 || right >= 0 || m_bReversed) {
    WriteBE32(header + 48, 9);
    WriteBE32(header + 52, static_cast<uint32_t>(file.GetPosition()));
    uint8_t block[9] = {'C', 'C', 'U', 'T'};
    WriteLE16(block + 4, static_cast<uint16_t>(left));
    WriteLE16(block + 6, static_cast<uint16_t>(right));
    block[8] = m_bReversed ? 1 : 0;
    file.Write(block, sizeof block);
  }
  file.Seek(0);
  file.Write(header, sizeof header);
  // Commit makes the written file final; the scope of the temporary file ends here.
  file.Commit();
}

// ------------------------------------------------------------ ABIF

void CChromatogram::WriteAbifFile(const std::string& path) const {
  if (m_source == ChromatogramSource::kAbif) {
    // An ABIF source is saved as an edited copy of the image it was read from; the activity scope
    // below covers only the newly built file.
    m_abi.SaveEditedCopy(path, m_name, m_comment, m_sequence, m_original, m_traces, m_bReversed);
    return;
  }
  CActivityScope scope(ActivityBitMask(kActWriteAbif));
  CAbiWrite out(path, 50);
  if (m_nPrimer >= 0) {
    // A primer position above 0x7FFF does not fit a signed short, so it is written as a long tag.
    if (m_nPrimer > 0x7FFF)
      out.WriteLongTag("ASPt", 1, &m_nPrimer, 1);
    else
      out.WriteShortTag("ASPt", 1, &m_nPrimer, 1);
  }
  if (!m_comment.empty()) {
    std::u16string_view c = m_comment;
    while (!c.empty() && (c.back() == u'\r' || c.back() == u'\n')) c.remove_suffix(1);
    out.WriteTextTag("CMNT", c);
  }
  auto textTag = [&](const char* tag, int number, const std::string& text) {
    if (text.empty()) return;
    // A pString carries a one-byte length, so the text is cut to 255 bytes at a UTF-8 character
    // boundary.
    std::string_view cut = CutUtf8(text, 255);
    out.WriteByteTag(tag, number, kAbifPString, cut.data(), cut.size());
  };
  textTag("DySN", 1, GetDyeSet());
  m_traces.WriteAbif(out, 9);
  if (m_nLane >= 0) out.WriteShortTag("LANE", 1, &m_nLane, 1);
  textTag("MCHN", 1, GetMachineName());
  m_sequence.WriteAbif(out, 1);
  m_sequence.WriteAbif(out, 2);
  if (m_bReversed) {
    uint8_t flag = 1;
    out.WriteRevCTag(&flag);
  }
  AddRunDate(out, 1, m_runStart);
  AddRunDate(out, 2, m_runEnd);
  if (!m_name.empty()) out.WriteTextTag("SMPL", m_name);
  if (m_fSpacing != 0) {
    uint32_t bits;
    // The float's bits are copied as they are and stored big-endian, like the other inline
    // entries.
    std::memcpy(&bits, &m_fSpacing, 4);
    uint8_t data[4];
    WriteBE32(data, bits);
    CAbifEntry e = InlineEntry("SPAC", 1, kAbifFloat, data);
    out.AddEntry(e, data, 4);
  }
  textTag("SVER", 2, GetSoftwareVersion());
  // The directory goes last, after every entry has been added.
  out.WriteDirectory();
}

/*
 * Loads an ABIF file whole, checks the 128-byte header and each 28-byte directory entry against
 * the file's length, and answers typed lookups (ints, floats, bytes, strings) that read only bytes
 * lying inside the file. CTraces and CTraceSequence take their samples, channel letters, calls,
 * qualities and peaks through those lookups. ReadFile and ImportSequence set the order: directory,
 * then cut and clear range, traces, calls, and finally clamping the peaks to the trace length.
 * Writing runs the other way: CAbiWrite writes each entry's data as it is added, and
 * WriteDirectory then adds the sorted directory and the real header and commits. FindEntry moves a
 * cursor shared by all lookups, and m_nFirstData decides which DATA numbers are the traces both
 * when reading and when SaveEditedCopy writes.
 */
#include "seqdata/AbiFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/ByteOrder.h"
#include "platform/core/SpareVectors.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqdata/ScfFile.h"
#include "seqdata/Traces.h"
#include "appcore/ActivityMask.h"
#include "appcore/LogDocument.h"
#include "appcore/RunDate.h"

// When true, ReadFile and ImportSequence leave the name string they were given untouched, neither
// clearing nor filling it.
bool g_bIgnoreSeqNames = false;

namespace {
// Non-inline data offsets and the directory offset must both lie at or past the header. An entry's
// 28 bytes are tag 4, number 4, type 2, size 2, count 4, data size 4, offset 4 and handle 4, the
// layout ParseDirectory reads and WriteDirectory writes.
constexpr uint64_t kHeaderSize = 128;
constexpr uint64_t kEntrySize = 28;

// Bytes per value of the integer element types; 0 for types GetInts does not read.
unsigned IntWidth(uint16_t type) {
  switch (type) {
    case kAbifByte: case kAbifChar: case kAbifBool: return 1;
    case kAbifWord: case kAbifShort: return 2;
    case kAbifLong: return 4;
    default: return 0;
  }
}

// Char and Short are sign-extended, Byte, Bool and Word are not, and any other type is read as a
// 32-bit value; it is only reached for types with a nonzero IntWidth.
int32_t IntAt(const uint8_t* p, uint16_t type) {
  switch (type) {
    case kAbifByte: case kAbifBool: return p[0];
    case kAbifChar: return static_cast<int8_t>(p[0]);
    case kAbifWord: return ReadBE16(p);
    case kAbifShort: return static_cast<int16_t>(ReadBE16(p));
    default: return static_cast<int32_t>(ReadBE32(p));
  }
}
}  // namespace

// ------------------------------------------------------------ entries

uint32_t CAbifEntry::GetDataOffset() const { return ReadBE32(m_dataOffset); }

// Compares exactly four bytes, so the argument needs four characters and no terminator, and "S/N%"
// and "FWO_" match as written.
bool CAbifEntry::HasTag(const char* tag) const { return std::memcmp(m_tag, tag, 4) == 0; }

// ------------------------------------------------------------ loading

CAbiRead::~CAbiRead() { CSpareVectors<uint8_t>::Give(m_bytes); }

// Files shorter than the header are rejected before any buffer is taken; otherwise the whole file
// goes into a buffer from the spares and LoadImage decides which exception is thrown.
void CAbiRead::ReadDirectory(CInputFile& file) {
  if (file.m_nLength < kHeaderSize) file.ThrowInvalid();
  std::vector<uint8_t> bytes;
  CSpareVectors<uint8_t>::Resize(bytes, file.m_nLength);
  file.ReadAt(bytes.data(), 0, bytes.size());
  switch (LoadImage(std::move(bytes), file.GetFilePath())) {
    case kLoaded: return;
    case kUnsupportedVersion: file.ThrowUnsupportedAbifVersion();
    default: file.ThrowInvalid();
  }
}

// Every field is reset before parsing, and the old buffer goes back to the spares. On failure the
// entries are cleared, so GetEntryCount is 0 and each FindEntry returns -1.
CAbiRead::LoadResult CAbiRead::LoadImage(std::vector<uint8_t> bytes, std::string fileName) {
  CSpareVectors<uint8_t>::Give(m_bytes);
  m_bytes = std::move(bytes);
  m_fileName = std::move(fileName);
  m_entries.clear();
  m_nCursor = 0;
  m_nFirstData = 9;
  LoadResult result = ParseDirectory();
  if (result != kLoaded) m_entries.clear();
  return result;
}

// The header gives the version at byte 4 (200 or more is refused), the entry count at 18 and the
// directory offset at 26.
CAbiRead::LoadResult CAbiRead::ParseDirectory() {
  const uint64_t length = m_bytes.size();
  if (length < kHeaderSize) return kCorrupt;
  const uint8_t* b = m_bytes.data();
  if (ReadBE16(b + 4) >= 200) return kUnsupportedVersion;
  int32_t count = static_cast<int32_t>(ReadBE32(b + 18));
  uint64_t dirOffset = ReadBE32(b + 26);
  // All sums are in 64 bits, so 32-bit counts and offsets cannot wrap. Example: 10 entries at
  // offset 1000 need a file of at least 1280 bytes.
  if (count <= 0 || dirOffset < kHeaderSize || dirOffset > length || dirOffset + kEntrySize * uint64_t(count) > length)
    return kCorrupt;
  m_entries.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* p = b + dirOffset + kEntrySize * uint64_t(i);
    CAbifEntry& e = m_entries[static_cast<size_t>(i)];
    std::memcpy(e.m_tag, p, 4);
    e.m_nNumber = ReadBE32(p + 4);
    e.m_nElementType = ReadBE16(p + 8);
    e.m_nElementSize = ReadBE16(p + 10);
    e.m_nElementCount = ReadBE32(p + 12);
    e.m_nDataSize = ReadBE32(p + 16);
    std::memcpy(e.m_dataOffset, p + 20, 4);
    e.m_nDataHandle = ReadBE32(p + 24);
    // Element size times count must fit either in the four inline bytes or between the data offset
    // and the end of the file, so later reads from GetEntryData stay inside the buffer.
    uint64_t elementBytes = uint64_t(e.m_nElementSize) * e.m_nElementCount;
    if (e.IsInline()) {
      // Inline data is four bytes at most, whatever the count claims.
      if (elementBytes > 4) return kCorrupt;
    } else {
      uint64_t off = e.GetDataOffset();
      if (off < kHeaderSize || off > length || off + e.m_nDataSize > length || off + elementBytes > length)
        return kCorrupt;
    }
  }
  // Any DATA entry numbered 9 to 13 marks processed traces and keeps 9; a file with, say, only
  // DATA 1 to 8 gets 1, and its traces are read from DATA 1 to 4.
  m_nFirstData = 1;
  for (const CAbifEntry& e : m_entries)
    if (e.HasTag("DATA") && e.m_nNumber >= 9 && e.m_nNumber <= 13) m_nFirstData = 9;
  return kLoaded;
}

// ------------------------------------------------------------ lookups

int CAbiRead::FindEntry(const char* tag, uint32_t number) {
  // A cursor left past the end by an earlier, longer file starts again at 0. Example: after PBAS 1
  // at index 40, a lookup of PBAS 2 at index 41 is found on the second step.
  int n = GetEntryCount();
  if (n == 0) return -1;
  if (m_nCursor >= n) m_nCursor = 0;
  // Walk once round the directory from the cursor: sorted lookups in order
  // find their entry in a step or two, and unsorted directories still work.
  for (int k = 0, i = m_nCursor; k < n; ++k, i = i + 1 == n ? 0 : i + 1) {
    const CAbifEntry& e = m_entries[static_cast<size_t>(i)];
    if (e.m_nNumber == number && e.HasTag(tag)) {
      m_nCursor = i;
      return i;
    }
  }
  return -1;
}

// The index is not checked. Inline data points into the entry itself, so the pointer holds only
// while m_entries is unchanged. The available count runs from the offset to the end of the file,
// not to the entry's data size; ParseDirectory ensured that the offset is no more than the length.
const uint8_t* CAbiRead::GetEntryData(int index, uint64_t* available) const {
  const CAbifEntry& e = m_entries[static_cast<size_t>(index)];
  if (e.IsInline()) {
    if (available) *available = 4;
    return e.m_dataOffset;
  }
  uint64_t off = e.GetDataOffset();
  if (available) *available = m_bytes.size() - off;
  return m_bytes.data() + off;
}

// Float and other non-integer types give 0 values. Example: n 100 and a count of 1000 Shorts, with
// 50 bytes left in the file, copy 25 values.
unsigned CAbiRead::GetInts(int32_t* destination, unsigned n, int index) const {
  if (index < 0) return 0;
  const CAbifEntry& e = m_entries[static_cast<size_t>(index)];
  unsigned width = IntWidth(e.m_nElementType);
  if (width == 0) return 0;
  uint64_t available;
  const uint8_t* data = GetEntryData(index, &available);
  const size_t count = static_cast<size_t>(std::min<uint64_t>({n, e.m_nElementCount, available / width}));
  // One loop per type: the samples of a trace are most of a file.
  switch (e.m_nElementType) {
    case kAbifShort:
      for (size_t i = 0; i < count; ++i) destination[i] = static_cast<int16_t>(ReadBE16(data + 2 * i));
      break;
    case kAbifLong:
      for (size_t i = 0; i < count; ++i) destination[i] = static_cast<int32_t>(ReadBE32(data + 4 * i));
      break;
    default:
      for (size_t i = 0; i < count; ++i) destination[i] = IntAt(data + i * width, e.m_nElementType);
  }
  return static_cast<unsigned>(count);
}

// A float is truncated toward zero; NaN and values outside the int range give -1. Any other entry
// gives -1 when GetInts reads nothing, for example text. GetInt and GetFloat call each other only
// across the float check, so they cannot loop.
int CAbiRead::GetInt(int index) const {
  if (index < 0) return -1;
  const CAbifEntry& e = m_entries[static_cast<size_t>(index)];
  if (e.m_nElementType == kAbifFloat) {
    float f = GetFloat(index);
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return -1;
    return static_cast<int>(f);
  }
  int32_t v = -1;
  GetInts(&v, 1, index);
  return v;
}

float CAbiRead::GetFloat(int index) const {
  if (index < 0) return 0;
  const CAbifEntry& e = m_entries[static_cast<size_t>(index)];
  if (e.m_nElementType != kAbifFloat) return static_cast<float>(GetInt(index));
  uint64_t available;
  const uint8_t* data = GetEntryData(index, &available);
  if (available < 4) return 0;
  uint32_t bits = ReadBE32(data);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The first byte is the length, capped so the characters fit: 3 for inline data (four bytes less
// the length byte), otherwise available - 1. Example: a length byte of 200 with 50 bytes left
// gives 49. Callers make sure available is at least 1.
unsigned CAbiRead::GetPStringLength(const CAbifEntry& e, const uint8_t* data, uint64_t available) const {
  uint64_t cap = e.IsInline() ? 3 : available - 1;
  return static_cast<unsigned>(std::min<uint64_t>(data[0], cap));
}

// Element size 0 counts as 1. For wider elements the last byte of each is taken, which in
// big-endian order is the low byte: the Short bytes 0x00 0x41 give 'A'. A pString skips its length
// byte first.
unsigned CAbiRead::GetBytes(char* destination, unsigned n, int index) const {
  if (index < 0) return 0;
  const CAbifEntry& e = m_entries[static_cast<size_t>(index)];
  uint64_t available;
  const uint8_t* data = GetEntryData(index, &available);
  uint64_t size = e.m_nElementSize ? e.m_nElementSize : 1;
  uint64_t count = e.m_nElementCount;
  if (e.m_nElementType == kAbifPString) {
    size = 1;
    if (count != 0 && available > 0) {
      count = GetPStringLength(e, data, available);
      ++data;
      --available;
    }
  }
  count = std::min<uint64_t>({n, count, available / size});
  if (size == 1) {
    std::memcpy(destination, data, static_cast<size_t>(count));
  } else {
    for (uint64_t i = 0; i < count; ++i) destination[i] = static_cast<char>(data[i * size + size - 1]);
  }
  return static_cast<unsigned>(count);
}

// Element sizes 1 and 2 and pStrings give text; any other entry gives an empty string and false.
// The result is also false when only NULs were stored.
bool CAbiRead::GetString(std::u16string& out, int index) const {
  out.clear();
  if (index < 0) return false;
  const CAbifEntry& e = m_entries[static_cast<size_t>(index)];
  uint64_t available;
  const uint8_t* data = GetEntryData(index, &available);
  if (e.m_nElementType == kAbifPString) {
    if (e.m_nElementCount == 0 || available == 0) return false;
    unsigned len = GetPStringLength(e, data, available);
    out = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), len));
  } else if (e.m_nElementSize == 1) {
    uint64_t len = std::min<uint64_t>(e.m_nElementCount, available);
    out = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(len)));
  } else if (e.m_nElementSize == 2) {
    uint64_t units = std::min<uint64_t>(e.m_nElementCount, available / 2);
    out = Utf16FromBytes(data, static_cast<size_t>(units), true);
  }
  // Fixed-size text fields are often padded with NULs.
  while (!out.empty() && out.back() == 0) out.pop_back();
  return !out.empty();
}

// An hour of 60 marks "no time" and a year of 0 marks "no date", so each early return leaves those
// marks. RUND holds the year in 2 bytes, then a month of 1 to 12 stored as 0 to 11, so 0 gives 0
// and 13 gives 11, then the day in the low 5 bits. Without RUNT, minute and second keep their old
// values.
void CAbiRead::GetRunDateTime(int number, CRunDate& date) {
  date.m_nHour = 60;
  date.m_nYear = 0;
  int index = FindEntry("RUND", static_cast<uint32_t>(number));
  if (index < 0) return;
  uint64_t available;
  const uint8_t* d = GetEntryData(index, &available);
  if (available < 4) return;
  date.m_nYear = static_cast<int16_t>(ReadBE16(d));
  int8_t m = static_cast<int8_t>(d[2]);
  date.m_nMonth = static_cast<uint8_t>(m <= 0 ? 0 : m < 12 ? m - 1 : 11);
  date.m_nDay = d[3] & 0x1F;
  index = FindEntry("RUNT", static_cast<uint32_t>(number));
  if (index < 0) return;
  d = GetEntryData(index, &available);
  if (available < 3) return;
  date.m_nHour = d[0] & 0x1F;
  date.m_nMinute = d[1];
  date.m_nSecond = d[2];
}

// Indexes are packed: if DATA first + 1 is missing, DATA first + 2 takes slot 1, and it is then
// paired with letter 1 of FWO_.
int CAbiRead::FindDataChannels(int indexes[4]) {
  int found = 0;
  for (int i = 0; i < 4; ++i) {
    int index = FindEntry("DATA", static_cast<uint32_t>(m_nFirstData + i));
    if (index >= 0) indexes[found++] = index;
  }
  return found;
}

// ------------------------------------------------------------ traces and calls

void CTraces::ReadAbif(CAbiRead& abi) {
  // Each channel counts only the values that lie inside the file; points is the longest such
  // count, and every channel is allocated that length. A shorter channel has only its own values
  // copied in by GetInts.
  int indexes[4];
  int channels = abi.FindDataChannels(indexes);
  // Only values that lie inside the file count, whatever the entry claims.
  int points = 0;
  for (int i = 0; i < channels; ++i) {
    const CAbifEntry& e = abi.GetEntry(indexes[i]);
    uint64_t available;
    abi.GetEntryData(indexes[i], &available);
    unsigned width = std::max<unsigned>(IntWidth(e.m_nElementType), 1);
    points = std::max<int>(points, static_cast<int>(std::min<uint64_t>(e.m_nElementCount, available / width)));
  }
  Allocate(channels, points);
  for (int i = 0; i < channels; ++i)
    abi.GetInts(m_channels[i].GetSampleBuffer(), static_cast<unsigned>(points), indexes[i]);

  // Without FWO_ the order is "GATC". A Long FWO_ gives its four raw bytes, otherwise up to four
  // characters are read. A letter that was not read stays 'N', and letter i goes to channel i.
  char letters[4] = {'N', 'N', 'N', 'N'};
  int fwo = abi.FindEntry("FWO_", 1);
  if (fwo < 0) {
    std::memcpy(letters, "GATC", 4);
  } else if (abi.GetEntry(fwo).m_nElementType == kAbifLong) {
    uint64_t available;
    const uint8_t* d = abi.GetEntryData(fwo, &available);
    if (available >= 4) std::memcpy(letters, d, 4);
  } else {
    abi.GetBytes(letters, std::min<unsigned>(abi.GetEntry(fwo).m_nElementCount, 4), fwo);
  }
  for (int i = 0; i < channels; ++i) m_channels[i].m_base = UpperCase(letters[i]);
  ComputeMaximum();
  int sn = abi.FindEntry("S/N%", 1);
  // S/N% supplies up to four values, one per channel, into m_nSignalStrength.
  if (sn >= 0) abi.GetInts(m_nSignalStrength, 4, sn);
}

void CAbiRead::ReadTraces(CTraces* traces) {
  if (!traces) return;
  // m_nFirstData is 1 only when ParseDirectory found no DATA 9 to 13, that is, raw data only.
  if (m_nFirstData != 9)
    CLogDocument::AddMessage(
        g_pLogDoc,
        u"The file %s contains no processed chromatogram data. Raw data has been loaded instead. The usual "
        u"processing (eg. background removal, end trimming, basecalling) was not performed on this data. "
        u"Processing is normally done by your sequencing facility.\r\n",
        {Utf8ToUtf16(m_fileName)});
  traces->ReadAbif(*this);
}

// CLRG 1 is the left end and CLRG 2 the length, so left 20 and length 500 give {20, 520}. A sum of
// 0 becomes -1, and -1 from a failed GetInt passes into the sum. Both ends are clamped to -1 ..
// INT32_MAX.
SamplePair CAbiRead::GetClearRange() {
  int left = FindEntry("CLRG", 1), length = FindEntry("CLRG", 2);
  if (left < 0 || length < 0) return {-1, -1};
  int64_t l = GetInt(left);
  int64_t r = l + GetInt(length);
  if (r == 0) r = -1;
  return {static_cast<int32_t>(std::clamp<int64_t>(l, -1, INT32_MAX)),
          static_cast<int32_t>(std::clamp<int64_t>(r, -1, INT32_MAX))};
}

SamplePair CAbiRead::GetSampleCut() {
  int32_t v[2] = {-1, -1};
  // CCut must supply two values, or both ends are -1.
  int index = FindEntry("CCut", 1);
  if (index < 0 || GetInts(v, 2, index) < 2) return {-1, -1};
  return {v[0], v[1]};
}

// Set 1 holds the edited calls and set 2 the unedited ones. PBAS and PLOC are required, while PCON
// is optional and passed as -1 when absent. When only set 2 exists, the edited sequence becomes a
// copy of it.
void CAbiRead::ReadBaseCalls(CTraceSequence* edited, CTraceSequence* unedited, SamplePair sampleCut,
                             SamplePair clearRange) {
  int pbas1 = FindEntry("PBAS", 1), pbas2 = FindEntry("PBAS", 2);
  int pcon1 = FindEntry("PCON", 1), pcon2 = FindEntry("PCON", 2);
  int ploc1 = FindEntry("PLOC", 1), ploc2 = FindEntry("PLOC", 2);
  bool editedRead = false, uneditedRead = false;
  if (edited && pbas1 >= 0 && ploc1 >= 0) {
    edited->ReadAbif(*this, pbas1, ploc1, pcon1, sampleCut, clearRange);
    editedRead = true;
  }
  if (unedited && pbas2 >= 0 && ploc2 >= 0) {
    unedited->ReadAbif(*this, pbas2, ploc2, pcon2, sampleCut, clearRange);
    uneditedRead = true;
  }
  if (edited && unedited && !editedRead && uneditedRead) *edited = *unedited;
}

void CAbiRead::ReadFile(CInputFile& file, std::u16string* sampleName, std::u16string* comment,
                        CTraceSequence* edited, CTraceSequence* unedited, CTraces* traces) {
  CActivityScope scope(ActivityBitMask(kActReadAbif));
  ReadDirectory(file);
  SamplePair cut{-1, -1}, clear{-1, -1};
  // Cut and clear range are read only when edited calls are asked for, since only ReadBaseCalls
  // uses them.
  if (edited) {
    cut = GetSampleCut();
    clear = GetClearRange();
  }
  if (comment) {
    int cmnt = FindEntry("CMNT", 1);
    if (cmnt >= 0) GetString(*comment, cmnt);
  }
  ReadTraces(traces);
  ReadBaseCalls(edited, unedited, cut, clear);
  // Peaks lie inside the trace before anything searches with them.
  if (traces) {
    if (edited) edited->ClampPeaks(traces->GetPointCount());
    if (unedited) unedited->ClampPeaks(traces->GetPointCount());
  }
  if (sampleName && !g_bIgnoreSeqNames) {
    sampleName->clear();
    GetString(*sampleName, FindEntry("SMPL", 1));
  }
}

// Same steps as ReadFile for set 1 alone, but the name is read before the traces; peaks are
// clamped last.
void CAbiRead::ImportSequence(CInputFile& file, CTraceSequence* sequence, std::u16string* name, CTraces* traces) {
  CActivityScope scope(ActivityBitMask(kActReadAbif));
  ReadDirectory(file);
  SamplePair clear = GetClearRange();
  SamplePair cut = GetSampleCut();
  int pbas1 = FindEntry("PBAS", 1), pcon1 = FindEntry("PCON", 1), ploc1 = FindEntry("PLOC", 1);
  if (sequence && pbas1 >= 0 && ploc1 >= 0) sequence->ReadAbif(*this, pbas1, ploc1, pcon1, cut, clear);
  if (name && !g_bIgnoreSeqNames) {
    name->clear();
    GetString(*name, FindEntry("SMPL", 1));
  }
  ReadTraces(traces);
  if (traces && sequence) sequence->ClampPeaks(traces->GetPointCount());
}

void CTraceSequence::ReadAbif(CAbiRead& abi, int pbas, int ploc, int pcon, SamplePair sampleCut,
                              SamplePair clearRange) {
  // The number of bases is capped by both the element count and the bytes in the file. The
  // sequence is emptied and then resized to exactly the bases read before they are copied in.
  uint64_t available;
  abi.GetEntryData(pbas, &available);
  unsigned cap = static_cast<unsigned>(std::min<uint64_t>(abi.GetEntry(pbas).m_nElementCount, available));
  std::string bases(cap, '\0');
  unsigned n = abi.GetBytes(bases.data(), cap, pbas);
  ReplaceRange(0, GetLength(), 0);
  ReplaceRange(0, 0, n);
  std::memcpy(m_residues.data(), bases.data(), n);
  m_bHasQuality = false;
  // Qualities are read for at most as many bases as were read. If any byte is 200 or more, the
  // whole run goes through ConvertProbabilitiesToQualities.
  if (pcon >= 0) {
    unsigned m = std::min(n, abi.GetEntry(pcon).m_nElementCount);
    uint8_t* quals = QualitiesToWrite();
    m = abi.GetBytes(reinterpret_cast<char*>(quals), m, pcon);
    RecomputeHasQuality();
    if (m > 0 && *std::max_element(quals, quals + m) >= 200) ConvertProbabilitiesToQualities(quals, m);
  }
  // Peaks fill at most n entries, one per base; a shorter PLOC leaves the rest as they were.
  abi.GetInts(GetPeakBuffer().data(), std::min(n, abi.GetEntry(ploc).m_nElementCount), ploc);
  m_nLeftTrim = m_nRightTrim = -1;
  m_nVector5Id = m_nVector3Id = -1;
  // A clear range with left >= 0 and right > 0 sets the trims; otherwise the sample cut decides.
  // Vector ids and the double-peak threshold are reset for the new calls.
  if (clearRange.first >= 0 && clearRange.second > 0)
    SetTrimsFromFile(clearRange.first, clearRange.second);
  else
    SetTrimsFromSamples(sampleCut);
  m_nDoublePeakThreshold = -1;
}

// ------------------------------------------------------------ writing

CAbiWrite::CAbiWrite(const std::string& path, int expectedEntries) : CSaveFile(path) {
  // Zeros hold the header's place so that the first data lands at offset 128; WriteDirectory
  // writes the real header over them.
  uint8_t header[kHeaderSize] = {};
  Write(header, sizeof header);
  if (expectedEntries > 0) m_entries.reserve(static_cast<size_t>(expectedEntries));
}

// Data longer than 4 bytes is written at the current position, and that position becomes the
// entry's offset. Shorter data is copied into the offset field, left-aligned and padded with
// zeros.
void CAbiWrite::AddWithData(CAbifEntry entry, const void* data, uint64_t size) {
  entry.m_nDataHandle = 0;
  if (entry.m_nDataSize > 4) {
    WriteBE32(entry.m_dataOffset, static_cast<uint32_t>(GetPosition()));
    Write(data, size);
  } else {
    std::memset(entry.m_dataOffset, 0, 4);
    if (size) std::memcpy(entry.m_dataOffset, data, std::min<uint64_t>(size, 4));
  }
  m_entries.push_back(entry);
}

// Inline entries keep their offset field as given, since it already holds their data in file
// order. SaveEditedCopy passes size 0 for them.
void CAbiWrite::AddEntry(const CAbifEntry& entry, const void* data, uint64_t size) {
  CAbifEntry e = entry;
  e.m_nDataHandle = 0;
  if (e.m_nDataSize > 4) {
    WriteBE32(e.m_dataOffset, static_cast<uint32_t>(GetPosition()));
    Write(data, size);
  }
  m_entries.push_back(e);
}

static CAbifEntry MakeEntry(const char* tag, int32_t number, uint16_t type, uint16_t size, uint64_t count) {
  CAbifEntry e;
  std::memcpy(e.m_tag, tag, 4);
  e.m_nNumber = static_cast<uint32_t>(number);
  e.m_nElementType = type;
  e.m_nElementSize = size;
  e.m_nElementCount = static_cast<uint32_t>(count);
  // The data size is count times element size, so a pString of "ABC" (count 4, including the
  // length byte) has 4 bytes and is stored inline.
  e.m_nDataSize = static_cast<uint32_t>(count * size);
  return e;
}

void CAbiWrite::WriteShortTag(const char* tag, int32_t number, const int32_t* values, size_t count) {
  std::vector<uint8_t> data(count * 2);
  for (size_t i = 0; i < count; ++i) WriteBE16(&data[i * 2], static_cast<uint16_t>(values[i]));
  AddWithData(MakeEntry(tag, number, kAbifShort, 2, count), data.data(), data.size());
}

void CAbiWrite::WriteLongTag(const char* tag, int32_t number, const int32_t* values, size_t count) {
  std::vector<uint8_t> data(count * 4);
  for (size_t i = 0; i < count; ++i) WriteBE32(&data[i * 4], static_cast<uint32_t>(values[i]));
  AddWithData(MakeEntry(tag, number, kAbifLong, 4, count), data.data(), data.size());
}

// A pString is cut to 255 characters behind one length byte, and its element count includes that
// byte.
void CAbiWrite::WriteByteTag(const char* tag, int32_t number, uint16_t type, const void* bytes, size_t count) {
  if (type != kAbifPString) {
    AddWithData(MakeEntry(tag, number, type, 1, count), bytes, count);
    return;
  }
  count = std::min<size_t>(count, 255);
  std::vector<uint8_t> data(count + 1);
  data[0] = static_cast<uint8_t>(count);
  if (count) std::memcpy(data.data() + 1, bytes, count);
  AddWithData(MakeEntry(tag, number, kAbifPString, 1, count + 1), data.data(), data.size());
}

void CAbiWrite::WriteTextTag(const char* tag, std::u16string_view text) {
  std::string utf8 = Utf16ToUtf8(text);
  std::string_view cut = CutUtf8(utf8, 255);
  WriteByteTag(tag, 1, kAbifPString, cut.data(), cut.size());
}

void CAbiWrite::WriteRevCTag(const uint8_t* reversed) {
  int32_t v = *reversed ? 1 : 0;
  WriteShortTag("RevC", 1, &v, 1);
}

// Tags are compared as big-endian 32-bit values, which sorts them by their bytes in order, and
// numbers are compared as signed values. The stable sort keeps duplicates in the order they were
// added.
void CAbiWrite::WriteDirectory() {
  std::stable_sort(m_entries.begin(), m_entries.end(), [](const CAbifEntry& a, const CAbifEntry& b) {
    uint32_t ta = ReadBE32(a.m_tag), tb = ReadBE32(b.m_tag);
    if (ta != tb) return ta < tb;
    return static_cast<int32_t>(a.m_nNumber) < static_cast<int32_t>(b.m_nNumber);
  });
  // The directory follows all the data. The header is written last, after seeking back to 0, with
  // "ABIF", version 101 and a "tdir" entry whose count (at 18) and offset (at 26) are where
  // ParseDirectory looks.
  uint64_t dirOffset = GetPosition();
  std::vector<uint8_t> dir(m_entries.size() * kEntrySize);
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const CAbifEntry& e = m_entries[i];
    uint8_t* p = &dir[i * kEntrySize];
    std::memcpy(p, e.m_tag, 4);
    WriteBE32(p + 4, e.m_nNumber);
    WriteBE16(p + 8, e.m_nElementType);
    WriteBE16(p + 10, e.m_nElementSize);
    WriteBE32(p + 12, e.m_nElementCount);
    WriteBE32(p + 16, e.m_nDataSize);
    std::memcpy(p + 20, e.m_dataOffset, 4);
    WriteBE32(p + 24, 0);
  }
  if (!dir.empty()) Write(dir.data(), dir.size());
  uint8_t header[kHeaderSize] = {};
  std::memcpy(header, "ABIF", 4);
  WriteBE16(header + 4, 101);
  std::memcpy(header + 6, "tdir", 4);
  WriteBE32(header + 10, 1);
  WriteBE16(header + 14, 1023);
  WriteBE16(header + 16, 28);
  WriteBE32(header + 18, static_cast<uint32_t>(m_entries.size()));
  WriteBE32(header + 22, static_cast<uint32_t>(m_entries.size() * kEntrySize));
  WriteBE32(header + 26, static_cast<uint32_t>(dirOffset));
  Seek(0);
  Write(header, sizeof header);
  Commit();
}

// Each channel writes m_nPoints samples as DATA firstData + k, in Short or Long form for all
// channels together.
void CTraces::WriteAbif(CAbiWrite& out, int firstData) const {
  // The samples themselves decide, not a maximum that may be stale: a value
  // outside 16 bits makes every channel 32-bit, so nothing is cut.
  bool wide = false;
  for (int k = 0; k < m_nChannels && !wide; ++k)
    wide = std::any_of(m_channels[k].m_samples.begin(), m_channels[k].m_samples.end(),
                       [](int32_t v) { return v > 0x7FFF || v < -0x8000; });
  for (int k = 0; k < m_nChannels; ++k) {
    const int32_t* s = m_channels[k].GetSamples();
    if (wide)
      out.WriteLongTag("DATA", firstData + k, s, static_cast<size_t>(m_nPoints));
    else
      out.WriteShortTag("DATA", firstData + k, s, static_cast<size_t>(m_nPoints));
  }
  // FWO_ gets one letter per channel, in channel order, which ReadAbif pairs back by position.
  char letters[4];
  for (int k = 0; k < m_nChannels; ++k) letters[k] = m_channels[k].m_base;
  out.WriteByteTag("FWO_", 1, kAbifChar, letters, static_cast<size_t>(m_nChannels));
  // S/N% is written only when the first value is nonzero.
  if (m_nSignalStrength[0] != 0) out.WriteShortTag("S/N%", 1, m_nSignalStrength, 4);
}

int64_t CTraceSequence::CountWrittenBases() const {
  // Spaces are gaps, so this is the number of bases WriteAbif writes.
  return GetLength() - static_cast<int64_t>(std::count(m_residues.begin(), m_residues.end(), ' '));
}

void CTraceSequence::WriteAbif(CAbiWrite& out, int number) const {
  // Gaps are padding of the display, never calls: they are left out, and the
  // trims are counted in the bases that are written.
  int64_t len = GetLength();
  std::string bases;
  std::vector<int32_t> quals, peaks;
  bases.reserve(static_cast<size_t>(len));
  // newIndex[i] counts the bases before display position i. Example: "A C" gives {0, 1, 1, 2}, so
  // a trim at position 2 becomes 1 in the written bases.
  std::vector<int64_t> newIndex(static_cast<size_t>(len) + 1);
  for (int64_t i = 0; i < len; ++i) {
    newIndex[i] = static_cast<int64_t>(bases.size());
    if (m_residues[i] == ' ') continue;
    bases += m_residues[i];
    quals.push_back(GetQuality(i));
    peaks.push_back(GetPeak(i));
  }
  newIndex[len] = static_cast<int64_t>(bases.size());
  int64_t n = static_cast<int64_t>(bases.size());
  // CLRG is written only for set 1 and only when a trim is set; a missing left trim counts as 0
  // and a missing right trim as n. The Long form is used when either value exceeds 0x7FFF.
  if (number == 1 && (m_nLeftTrim >= 0 || m_nRightTrim >= 0)) {
    int32_t left = m_nLeftTrim >= 0 ? static_cast<int32_t>(newIndex[m_nLeftTrim]) : 0;
    int32_t clear = static_cast<int32_t>((m_nRightTrim >= 0 ? newIndex[m_nRightTrim] : n) - left);
    if (std::max(left, clear) > 0x7FFF) {
      out.WriteLongTag("CLRG", 1, &left, 1);
      out.WriteLongTag("CLRG", 2, &clear, 1);
    } else {
      out.WriteShortTag("CLRG", 1, &left, 1);
      out.WriteShortTag("CLRG", 2, &clear, 1);
    }
  }
  out.WriteByteTag("PBAS", number, kAbifChar, bases.data(), bases.size());
  if (HasQuality()) {
    // Each quality keeps only its low byte.
    std::vector<uint8_t> q(quals.begin(), quals.end());
    out.WriteByteTag("PCON", number, kAbifChar, q.data(), q.size());
  }
  // Only peaks above 0x7FFF switch PLOC to the Long form.
  bool wide = std::any_of(peaks.begin(), peaks.end(), [](int32_t p) { return p > 0x7FFF; });
  if (wide)
    out.WriteLongTag("PLOC", number, peaks.data(), peaks.size());
  else
    out.WriteShortTag("PLOC", number, peaks.data(), peaks.size());
}

void CAbiRead::SaveEditedCopy(const std::string& path, const std::u16string& sampleName,
                              const std::u16string& comment, const CTraceSequence& edited,
                              const CTraceSequence& unedited, const CTraces& traces, bool reversed) {
  CActivityScope scope(ActivityBitMask(kActWriteAbif));
  // The extra 7 in the reservation allows for the entries written after the copied ones.
  CAbiWrite out(path, GetEntryCount() + 7);
  bool cmntSkipped = false, smplSkipped = false;
  const uint32_t firstData = static_cast<uint32_t>(m_nFirstData);
  const uint32_t lastData = firstData + static_cast<uint32_t>(traces.GetChannelCount());
  // Only the first CMNT 1 and the first SMPL 1 are dropped; a later duplicate is copied. The other
  // replaced entries (calls, clear range, cut, trace channels, S/N%, FWO_, and every RevC) are
  // dropped wherever they appear. Copied data goes to new offsets in the output file.
  for (int i = 0; i < GetEntryCount(); ++i) {
    const CAbifEntry& e = m_entries[static_cast<size_t>(i)];
    uint32_t num = e.m_nNumber;
    if (!cmntSkipped && e.HasTag("CMNT") && num == 1) {
      cmntSkipped = true;
      continue;
    }
    if (!smplSkipped && e.HasTag("SMPL") && num == 1) {
      smplSkipped = true;
      continue;
    }
    if (e.HasTag("CCut") && num == 1) continue;
    if ((e.HasTag("CLRG") || e.HasTag("PBAS") || e.HasTag("PCON") || e.HasTag("PLOC")) && (num == 1 || num == 2))
      continue;
    if (e.HasTag("DATA") && num >= firstData && num < lastData) continue;
    if ((e.HasTag("S/N%") || e.HasTag("FWO_")) && num == 1) continue;
    if (e.HasTag("RevC")) continue;
    uint64_t available;
    const uint8_t* data = GetEntryData(i, &available);
    out.AddEntry(e, data, e.IsInline() ? 0 : e.m_nDataSize);
  }
  // New entries follow in this order: RevC when reversed, CMNT when the comment is not empty, sets
  // 1 and 2, traces, and SMPL every time. Set 2 repeats the edited calls when the unedited
  // sequence is empty.
  if (reversed) {
    uint8_t flag = 1;
    out.WriteRevCTag(&flag);
  }
  if (!comment.empty()) out.WriteTextTag("CMNT", comment);
  edited.WriteAbif(out, 1);
  (unedited.IsEmpty() ? edited : unedited).WriteAbif(out, 2);
  traces.WriteAbif(out, m_nFirstData);
  out.WriteTextTag("SMPL", sampleName);
  out.WriteDirectory();
}

// The dye set falls back from DySN 1 to PDMF 1, and the software from SVER 2 to SVER 1; -1 remains
// when neither is found.
void FindAbiInfoEntries(CAbiInfoEntries& info, CAbiRead& reader) {
  info.m_nMachine = reader.FindEntry("MCHN", 1);
  info.m_nDyeSet = reader.FindEntry("DySN", 1);
  if (info.m_nDyeSet < 0) info.m_nDyeSet = reader.FindEntry("PDMF", 1);
  info.m_nSoftware = reader.FindEntry("SVER", 2);
  if (info.m_nSoftware < 0) info.m_nSoftware = reader.FindEntry("SVER", 1);
}

#include "seqdata/Sff.h"

#include <algorithm>

#include "platform/core/ByteOrder.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "seqdata/Sequence.h"
#include "appcore/ActivityMask.h"

namespace {
uint64_t PadTo8(uint64_t n) { return (n + 7) & ~uint64_t(7); }
}  // namespace

SffHeader::SffHeader(CInputFile& file) {
  CActivityScope activity(ActivityBitMask(kActReadSff));
  uint8_t h[31];
  file.ReadAt(h, 0, sizeof h);
  if (ReadBE32(h + 4) != 1 || h[30] != 1) file.ThrowInvalid();
  m_nIndexOffset = ReadBE64(h + 8);
  m_nIndexLength = ReadBE32(h + 16);
  m_nReads = ReadBE32(h + 20);
  m_nHeaderLength = ReadBE16(h + 24);
  m_nKeyLength = ReadBE16(h + 26);
  m_nFlowsPerRead = ReadBE16(h + 28);
  m_FlowChars.resize(m_nFlowsPerRead);
  m_Key.resize(m_nKeyLength);
  file.ReadBytes(m_FlowChars.data(), m_FlowChars.size());
  file.ReadBytes(m_Key.data(), m_Key.size());
  file.Seek(static_cast<uint64_t>(file.m_nStartOffset) + FirstReadPosition());
}

uint64_t SffHeader::FirstReadPosition() const {
  if (m_nIndexOffset == m_nHeaderLength && m_nIndexLength > 0)
    return PadTo8(uint64_t(m_nHeaderLength) + m_nIndexLength);
  return m_nHeaderLength;
}

uint32_t SffHeader::ListReads(CInputFile& file, std::vector<int64_t>& records) const {
  CActivityScope activity(ActivityBitMask(kActReadSff));
  uint64_t pos = FirstReadPosition();
  bool indexSkipped = pos != m_nHeaderLength;
  for (uint32_t i = 0; i < m_nReads; ++i) {
    if (!indexSkipped && m_nIndexLength > 0 && pos == m_nIndexOffset) {
      // The index may stand between the reads. Reads the header counts that
      // are missing after it mean a cut file: the read header read below
      // refuses it rather than the file opening short.
      pos = PadTo8(m_nIndexOffset + m_nIndexLength);
      indexSkipped = true;
    }
    SffReadHeader read(file, static_cast<int64_t>(pos));
    records.push_back(static_cast<int64_t>(pos));
    pos += read.GetRecordLength(*this);
  }
  return m_nReads;
}

SffReadHeader::SffReadHeader(CInputFile& file, int64_t position) {
  CActivityScope activity(ActivityBitMask(kActReadSff));
  uint8_t h[16];
  file.ReadAt(h, static_cast<uint64_t>(position), sizeof h);
  m_nHeaderLength = ReadBE16(h);
  m_nNameLength = ReadBE16(h + 2);
  m_nBases = ReadBE32(h + 4);
  m_nClipQualityLeft = ReadBE16(h + 8);
  m_nClipQualityRight = ReadBE16(h + 10);
  m_nClipAdapterLeft = ReadBE16(h + 12);
  m_nClipAdapterRight = ReadBE16(h + 14);
  // A header shorter than its fixed part and name would make the data overlap it.
  if (m_nHeaderLength < 16u + m_nNameLength) file.ThrowInvalid();
  std::string name(m_nNameLength, '\0');
  file.ReadBytes(name.data(), name.size());
  m_Name = Utf8ToUtf16(name);
}

uint64_t SffReadHeader::GetRecordLength(const SffHeader& header) const {
  return m_nHeaderLength + PadTo8(uint64_t(header.m_nFlowsPerRead) * 2 + uint64_t(m_nBases) * 3);
}

void CNucSequenceBase::ReadSffRead(CInputFile& file, const SffHeader& header, const SffReadHeader& read,
                                   int64_t offset) {
  CActivityScope activity(ActivityBitMask(kActReadSff));
  ReplaceRange(0, GetLength(), 0);
  m_nLeftTrim = m_nRightTrim = -1;
  int64_t n = read.m_nBases;
  // The bases follow the flowgram values and the flow index of every base;
  // the qualities follow the bases.
  uint64_t start = uint64_t(offset) + read.m_nHeaderLength + 2 * uint64_t(header.m_nFlowsPerRead) + uint64_t(n);
  if (start > file.m_nLength || uint64_t(2 * n) > file.m_nLength - start) file.ThrowInvalid();
  ReplaceRange(0, 0, n);
  file.ReadAt(GetResidueBuffer(), start, static_cast<uint64_t>(n));
  file.ReadBytes(QualitiesToWrite(), static_cast<uint64_t>(n));
  ResetResidueCache();
  RecomputeHasQuality();

  // Clip values are 1-based; 0 means "not set". The left clip is the first
  // base kept, the right clip the last.
  int64_t left = std::max(int64_t(read.m_nClipQualityLeft), int64_t(read.m_nClipAdapterLeft)) - 1;
  m_nLeftTrim = std::min(left, n);
  int64_t right = -1;
  for (int64_t clip : {int64_t(read.m_nClipQualityRight), int64_t(read.m_nClipAdapterRight)})
    if (clip > 0) right = right < 0 ? clip : std::min(right, clip);
  if (right >= 0) {
    right = std::max(m_nLeftTrim, right);
    if (right >= n) right = -1;
  }
  m_nRightTrim = right;
  m_nVector5Id = m_nVector3Id = -1;
  m_bShortRead = true;
}

// Reader of 454 SFF flowgram files: the common header, the position of every
// read, and one read's header with its name. The bases, qualities and clips
// of a read are taken by CNucSequenceBase::ReadSffRead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CInputFile;

// The common header. Positions count from the input file's start offset.
struct SffHeader {
  // Reads the header; throws CInvalidFileException for the file when the
  // version or the flowgram format is not 1 or the file is too short.
  explicit SffHeader(CInputFile& file);

  // Appends the position of every read to records, skipping the index
  // wherever it stands; returns the header's number of reads. A file that
  // ends before the header of a read its header counts throws
  // CInvalidFileException, also when the index stands before the cut.
  uint32_t ListReads(CInputFile& file, std::vector<int64_t>& records) const;

  // The position of the first read: after the header, and after the index
  // too when the index directly follows the header.
  uint64_t FirstReadPosition() const;

  uint64_t m_nIndexOffset = 0;
  uint32_t m_nIndexLength = 0;
  uint32_t m_nReads = 0;
  uint16_t m_nHeaderLength = 0;
  uint16_t m_nKeyLength = 0;
  uint16_t m_nFlowsPerRead = 0;
  std::string m_FlowChars;
  std::string m_Key;
};

// The header of one read.
struct SffReadHeader {
  // Reads the 16-byte header at position and the name; a short read throws
  // CInvalidFileException.
  SffReadHeader(CInputFile& file, int64_t position);

  // Bytes from the read's position to the next read: the header and the data
  // section (flowgram values, flow indexes, bases, qualities) padded to 8.
  uint64_t GetRecordLength(const SffHeader& header) const;

  uint16_t m_nHeaderLength = 0;
  uint16_t m_nNameLength = 0;
  uint32_t m_nBases = 0;
  uint16_t m_nClipQualityLeft = 0;
  uint16_t m_nClipQualityRight = 0;
  uint16_t m_nClipAdapterLeft = 0;
  uint16_t m_nClipAdapterRight = 0;
  std::u16string m_Name;
};

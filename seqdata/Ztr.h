// Reader of ZTR chromatograms (the Staden package's compact trace format): a
// short header and typed chunks whose data may be packed by a stack of simple
// transforms. The whole file is decoded at load; the accessors then hand the
// samples, calls, clips and TEXT fields to the trace classes and documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CInputFile;
class CRunDate;
class CTraceChannel;

constexpr uint32_t ZtrChunkType(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
         uint8_t(name[3]);
}
constexpr uint32_t kZtrSamp = ZtrChunkType("SAMP");
constexpr uint32_t kZtrSmp4 = ZtrChunkType("SMP4");
constexpr uint32_t kZtrBase = ZtrChunkType("BASE");
constexpr uint32_t kZtrBpos = ZtrChunkType("BPOS");
constexpr uint32_t kZtrCnf4 = ZtrChunkType("CNF4");
constexpr uint32_t kZtrClip = ZtrChunkType("CLIP");
constexpr uint32_t kZtrText = ZtrChunkType("TEXT");

// Largest decoded size a run-length or zlib chunk may declare.
constexpr uint32_t kMaxZtrDecodedLength = 0x10000000;

struct CZtrChunk {
  CZtrChunk() = default;
  CZtrChunk(const CZtrChunk&) = default;
  CZtrChunk(CZtrChunk&&) = default;
  CZtrChunk& operator=(const CZtrChunk&) = default;
  CZtrChunk& operator=(CZtrChunk&&) = default;
  // The data's memory goes to the thread's spares, for the next file's chunks.
  ~CZtrChunk();

  uint32_t m_nType = 0;        // the four characters, first one in the high byte
  uint32_t m_nMetaLength = 0;
  uint32_t m_nLength = 0;      // decoded length, the raw format byte included
  std::vector<uint8_t> m_meta;
  // The decoded data in raw format (first byte 0), followed by three NUL
  // bytes that m_nLength does not count. A chunk of a type the program does
  // not use keeps its data as stored and m_bDecoded false.
  std::vector<uint8_t> m_data;
  bool m_bDecoded = false;

  const uint8_t* Data() const { return m_data.data(); }
};

// Decodes chunk data (first byte the format code) through every stacked
// format down to raw. Returns the decoded length, or -1 for data that is
// malformed or in a format the program does not know; out then holds the raw
// data plus three NUL bytes.
int64_t DecodeZtrData(const uint8_t* data, size_t length, std::vector<uint8_t>& out);

class CZtrRead {
 public:
  // Loads and decodes the whole file; throws CInvalidFileException naming it
  // for a file shorter than the header, a major version other than 1 or any
  // structural fault of a chunk.
  void ReadFile(CInputFile& file);
  // Parses the chunks of [buffer, end); false at the first chunk that runs
  // past the end (its header or its data) or whose data cannot be decoded.
  bool ParseChunks(const uint8_t* buffer, const uint8_t* end);

  // The value of the first TEXT field whose key is key or altKey (exact case),
  // NUL-terminated; null when there is none.
  const char* FindText(const char* key, const char* altKey = nullptr) const;
  bool IsReversed() const;
  // The run start from the TEXT value "RUN_DATE" (year, month, day), else
  // from "RUND" (date and time as in SCF comments); date is left alone when
  // neither exists.
  void GetRunDate(CRunDate& date) const;

  // Fills up to four channels with their letters and point count samples
  // each; returns the number filled and the point count in points.
  int GetSamples(CTraceChannel* channels, int& points) const;
  // Number of called bases: the BASE letters up to a NUL, at most the BPOS
  // positions; 0 without BASE.
  int64_t GetBaseCount() const;
  // Copies up to count calls (confidences 0 without CNF4); returns the number taken.
  int64_t GetBases(char* bases, int32_t* peaks, uint8_t* confidences, int64_t count) const;
  // Left and right clips as trims (first base kept, first base cut), -1 for none.
  std::pair<int64_t, int64_t> GetClip() const;

  const CZtrChunk* FindChunk(uint32_t type) const;

  std::vector<CZtrChunk> m_chunks;
  int m_nMinorVersion = 0;
};

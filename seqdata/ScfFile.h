// SCF chromatogram files held in memory: the whole file, its header checked
// against the file's length, and the decoders of its sample and base sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CInputFile;

// Rewrites probability bytes as quality values: 255 becomes 60, any other q
// becomes -10 log10((255 - q) / 255), truncated.
void ConvertProbabilitiesToQualities(uint8_t* bytes, size_t length);

class CScfRead {
 public:
  CScfRead() = default;
  CScfRead(const CScfRead&) = default;
  CScfRead(CScfRead&&) = default;
  CScfRead& operator=(const CScfRead&) = default;
  CScfRead& operator=(CScfRead&&) = default;
  // The file image's memory goes to the thread's spares, for the next file.
  ~CScfRead();

  // Reads the whole file and checks its sections; throws CInvalidFileException naming the file.
  void ReadFile(CInputFile& file);
  // The same for a file image already in memory; false when the checks fail.
  bool LoadImage(std::vector<uint8_t> bytes);

  // The comment block as NUL-ended text.
  std::string GetComments() const;

  // Per channel (A, C, G, T) up to count samples; returns the count decoded.
  int ReadSamples8(int32_t* channels[4], int count) const;
  int ReadSamples16(int32_t* channels[4], int count) const;
  int ReadSamples32(int32_t* channels[4], int count) const;
  // Up to capacity bases; returns whether any quality is non-zero (false when there are no bases).
  bool ReadBases(char* letters, int32_t* peaks, uint8_t* qualities, int64_t capacity) const;

  const uint8_t* GetData() const { return m_bytes.data(); }
  uint64_t GetSize() const { return m_bytes.size(); }
  char GetVersionChar(int i) const { return static_cast<char>(m_bytes[36 + i]); }
  // Bytes of one sample as decoded: 1 before version 2.
  uint32_t GetSampleSize() const;

  uint32_t m_nSamples = 0;
  uint32_t m_nSamplesOffset = 0;
  uint32_t m_nBases = 0;
  uint32_t m_nBasesOffset = 0;
  uint32_t m_nCommentsSize = 0;
  uint32_t m_nCommentsOffset = 0;
  uint32_t m_nSampleSize = 0;
  uint32_t m_nCodeSet = 0;
  uint32_t m_nPrivateSize = 0;
  uint32_t m_nPrivateOffset = 0;

 private:
  template <typename T>
  int ReadSamples(int32_t* channels[4], int count) const;

  std::vector<uint8_t> m_bytes;
};

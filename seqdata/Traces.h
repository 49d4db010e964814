// The four fluorescence traces of one chromatogram: per channel the base
// letter of its dye and one signed intensity per sample. Readers of every
// trace format fill it; the writers, the views and the base-call code of the
// trace sequence read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CAbiRead;
class CAbiWrite;
class CDC;
class CFile;
class CInputFile;
class CPen;
class ITraceSequence;
class CScfRead;
class CZtrRead;

class CTraceChannel {
 public:
  const int32_t* GetSamples() const { return m_samples.data(); }
  int32_t* GetSampleBuffer() { return m_samples.data(); }
  bool IsFilled() const { return !m_samples.empty(); }

  // Exactly the owner's point count values once filled; empty when never filled.
  std::vector<int32_t> m_samples;
  char m_base = 0;  // upper case
};

class CTraces {
 public:
  CTraces() = default;
  CTraces(const CTraces& other) = default;
  CTraces& operator=(const CTraces& other) { CopyFrom(other); return *this; }
  // The channels' memory goes to the thread's spares, for the next file's
  // traces (platform/core/SpareVectors.h).
  ~CTraces();

  // Deep copy of the used channels; channels above the source's count keep theirs.
  void CopyFrom(const CTraces& source);
  // Complements every used channel's letter and reverses its samples.
  void ReverseComplement();
  // maximum := max(1, largest sample of the used channels).
  void ComputeMaximum();
  // Largest sample in [start, start + count), at least maximum / 64 and at least 1.
  int GetMaxInRange(int start, int count) const;
  // Strongest other channel as a percentage of the letter's channel at sample, or -1.
  int GetSecondaryPeakRatio(char letter, int sample) const;
  // Whether another channel shows a peak of its own near sample.
  bool HasDoublePeak(char letter, int sample, int left, int right, int percent) const;
  // Second-highest channel height as a percentage of the highest around a called base.
  int GetMixedPeakRatio(char letter, int start, int end, int sample) const;

  // Sets the channel count and point count and gives each used channel an
  // array of point count zeros.
  void Allocate(int channels, int points);
  // Makes the channel's samples empty with room for points values, in
  // memory an earlier trace left when there is some of about that size.
  static void ReserveSamples(CTraceChannel& channel, size_t points);
  // The channel's letter-th strength parsed from a "SIGN" value, 0 when absent.
  static int ParseSignalStrength(const char* text, size_t length, char letter);

  // Fills the channels from the DATA entries of an ABIF file.
  void ReadAbif(CAbiRead& abi);
  // DATA first .. first + channels - 1, FWO_ and S/N%.
  void WriteAbif(CAbiWrite& out, int firstData) const;
  // Fills channels A, C, G, T from a loaded SCF file; comment may be null.
  void ReadScfSamples(const CScfRead& scf, const char* comment);
  // The SCF version 3 samples section with 2-byte samples.
  void WriteScfSamples(CFile& file) const;
  // Appends "SIGN=..." when strengths are known; returns the end of the text.
  char* FormatSignComment(char* buffer, size_t room) const;
  // Fills the channels from a ZTR file's chunks (defined with the ZTR reader).
  void ReadZtrSamples(CZtrRead& ztr);

  // The trace block of project files: the header fields, then the samples
  // range-coded as second-order differences with a CRC (defined with the
  // compressed trace storage).
  void WriteCompressed(CFile& file) const;
  // The same block as bytes (replacing block's contents).
  void EncodeCompressed(std::vector<uint8_t>& block) const;
  // Reads the coded samples of a block whose header fields are already in
  // this object; false for data that is short, malformed or fails its CRC.
  bool ReadCompressed(CInputFile& file, uint32_t codedSize, int bitCount, uint32_t storedCrc);
  // The same from coded samples in memory.
  bool DecodeCompressed(const uint8_t* coded, size_t codedSize, int bitCount, uint32_t storedCrc);
  // The samples of a block of the older project files (a Huffman-coded
  // stream), header fields already in this object; leaves the file at the
  // byte after the stream. False for an invalid code or a stream that runs
  // past the end of the file.
  bool ReadHuffmanCompressed(CInputFile& file);
  // Drawing, defined with the window code. Scales are fixed-point: sample i
  // lies at x = (i * xScale) >> 11; yScale is a percentage on a base of 32.
  // One solid pen per channel in its base's display colour.
  void CreateBasePens(CPen pens[4], int penWidth) const;
  void Draw(CDC* dc, int height, int xScale, int yScale, int penWidth) const;
  // One point per pixel column (up to 4 columns apart), interpolated between samples.
  void DrawInterpolated(CDC* dc, int height, int xScale, int yScale) const;
  // Under a gapped, column-aligned read: each column columnWidth pixels.
  void DrawAligned(CDC* dc, const ITraceSequence& seq, int height, int columnWidth, int xScale, int yScale,
                   int penWidth) const;
  // The height that makes the called peaks fill the display.
  int GetScaleMax(const ITraceSequence& seq) const;

  int GetChannelCount() const { return m_nChannels; }
  int GetPointCount() const { return m_nPoints; }
  int GetMaximum() const { return m_nMaximum; }
  const CTraceChannel& GetChannel(int i) const { return m_channels[i]; }
  CTraceChannel& GetChannel(int i) { return m_channels[i]; }

  CTraceChannel m_channels[4];
  int m_nChannels = 0;
  int m_nPoints = 0;
  int m_nMaximum = 1;
  int m_nSignalStrength[4] = {0, 0, 0, 0};
};

// Reads one trace block of a project read at the file's position: channel
// count, point count, four signal strengths, one base letter per channel,
// then (when there are points) the samples in the coding of the project's
// version. Throws CInvalidFileException for a short or invalid block; with
// damaged given, a block of the current coding whose samples fail their check
// but whose bytes are all there leaves the traces empty, sets *damaged and
// leaves the file after the block instead.
//
// With deferred given as well, a block of the current coding is only read:
// its coded samples go into *deferred (pending set) for DecodeTraceBlock to
// decode later, on any thread; a block cut short by the end of the file is
// refused at once.
struct CCodedTraceBlock {
  std::vector<uint8_t> coded;
  int bitCount = 0;
  uint32_t crc = 0;
  bool pending = false;
};
void ReadTraceBlock(CTraces& traces, CInputFile& file, int projectVersion, bool* damaged = nullptr,
                    CCodedTraceBlock* deferred = nullptr);
// Decodes a deferred block into traces, whose header fields the read
// filled; samples that fail their check leave the traces empty and give false.
bool DecodeTraceBlock(CTraces& traces, const CCodedTraceBlock& block);

// The called bases of one chromatogram: a nucleotide sequence with qualities
// and, for every base, the sample index of its peak in the trace channels.
// A read without a trace (one of a FASTA or FASTQ file) keeps no peak array
// while every peak is 0, as a sequence without qualities keeps no quality
// array; the accessors read the same either way.
// Every edit keeps the peaks in step with the bases: bases replaced in place
// keep their old peaks, inserted bases without a known peak get peaks spread
// between their neighbours.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "seqdata/Sequence.h"

class CAbiRead;
class CAbiWrite;
class CFile;
class CInputFile;
class CScfRead;
class CTraces;
class CZtrRead;

// What trace code needs of a trace sequence: its length, bases and peaks.
class ITraceSequence {
 public:
  virtual int64_t GetLength() const = 0;
  // The first base letter (NUL-terminated).
  virtual const char* GetBases() const = 0;
  // The first peak position; one per base (all 0 for a read without a trace).
  virtual const int32_t* GetPeaks() const = 0;

 protected:
  ~ITraceSequence() = default;
};

// Minimum quality of a neighbour for the mixed-base test ("MinNeighborQ").
extern int g_nMinNeighborQ;
// Minimum second-to-first peak percentage of a mixed base ("MinPeakRatio").
extern int g_nMinPeakRatio;

// A pair of sample positions (left, right); -1 for none.
using SamplePair = std::pair<int32_t, int32_t>;

class CTraceSequence : public CNucSequenceBase, public ITraceSequence {
 public:
  CTraceSequence() = default;
  CTraceSequence(const CTraceSequence& other);
  CTraceSequence(CTraceSequence&& other) noexcept;
  CTraceSequence& operator=(const CTraceSequence& other);
  CTraceSequence& operator=(CTraceSequence&& other) noexcept;
  ~CTraceSequence() override = default;

  // ITraceSequence
  int64_t GetLength() const override { return CSequence::GetLength(); }
  const char* GetBases() const override { return GetResidues(); }
  const int32_t* GetPeaks() const override;

  // CSequence / CNucSequenceBase
  // The stream record: the nucleotide record, then the peaks, the trims and a reserved byte.
  void Write(CFile& file) override;
  // The record as written by files of the version; older layouts kept their
  // qualities with the peaks. Vector ids and the double-peak threshold are -1.
  void ReadVersioned(CInputFile& file, int version);
  void ReplaceRange(int64_t pos, int64_t count, int64_t newCount) override;
  void Reserve(int64_t n) override;
  // Blocks of a trace sequence never move: throws CNotSupportedException.
  void MoveBlock(int64_t from, int64_t to, int64_t len) override;
  void SetResidue(int64_t pos, int64_t count, char letter) override;
  int64_t ReplaceWithPairs(int64_t pos, int64_t count, const uint8_t* pairs) override;
  int64_t ReplaceWithText(int64_t pos, int64_t count, const char* text) override;
  void SetBase(int64_t pos, int64_t count, char base, uint8_t quality) override;
  void ReplaceFrom(int64_t pos, int64_t count, const CNucSequenceBase& src, int64_t srcPos,
                   int64_t srcCount) override;
  // Does nothing: a trace sequence is reversed only together with its trace,
  // by ReverseComplement(sampleCount).
  void ReverseComplement() override {}

  // Replaces count bases at pos by one base; peak < 0 keeps the old peak of a
  // replaced base and interpolates the peak of an inserted one.
  virtual void SetBasePeak(int64_t pos, int64_t count, char base, uint8_t quality, int32_t peak);
  virtual void ReplaceFromWithPeaks(int64_t pos, int64_t count, const CTraceSequence& src, int64_t srcPos,
                                    int64_t srcCount);
  virtual void Append(const CTraceSequence& src);

  // Replaces count bases at pos by srcCount bases of src from srcPos, with
  // the peaks of peakSource (src itself, as a trace sequence) or, when null,
  // keeping old peaks and interpolating those of inserted bases. Returns the
  // net change in length (0 when peaks were interpolated; the length when
  // nothing changed).
  int64_t SpliceFrom(int64_t pos, int64_t count, const CNucSequenceBase& src, int64_t srcPos, int64_t srcCount,
                     const CTraceSequence* peakSource);

  // Bases, qualities and peaks := src's stretch from min(a,b) to max(a,b); never reversed.
  void AssignSelection(const CTraceSequence& src, int64_t a, int64_t b);

  // Index of the first base whose peak lies after sample (at most the length).
  int64_t FindBaseAtSample(int64_t sample) const;

  // Drawing, defined with the window code; zoom is pixels per 2048 samples.
  // The called bases centred on their peaks, with quality bars above them.
  void DrawBasesAtPeaks(CDC* dc, int zoom, int64_t caretPos, bool boxCaret, FontSizeEntry& font,
                        bool showTranslation, bool showQuality, int geneticCode);
  // Base numbers (base i is i - origin + 1) every interval, centred on the peaks.
  void DrawBaseNumbers(CDC* dc, FontSizeEntry& font, int zoom, int interval, int64_t origin) const;
  // The chromatogram view's pick test: a base index, or -1 - (insertion index).
  // zoom is pixels per 2048 samples.
  int64_t HitTestBase(int64_t scrollSample, int x, int tolerance, int zoom) const;
  // Sample positions just before the first kept and the first cut base (-1 for none).
  SamplePair GetTrimSamples() const;
  // Trims := the bases at the given samples; a negative sample leaves its trim alone.
  void SetTrimsFromSamples(SamplePair samples);
  float GetMeanPeakSpacing() const;
  // gapCounts[j] gaps (" ") inserted after base j, for each base but the last.
  void InsertGaps(const std::vector<int32_t>& gapCounts);
  // Deletes every " " with its peak and quality; returns the new length.
  int64_t RemoveGaps();
  void MoveBase(int64_t to, int64_t from);

  // Reverse complement of the calls of a trace of sampleCount samples: peaks become sampleCount - 1 - p.
  void ReverseComplement(int64_t sampleCount);
  // Gives bases from .. to-1 new peak positions.
  void InterpolatePeaks(int64_t from, int64_t to);
  // Interpolates missing peaks inside runs of gap bases.
  void FillMissingPeaks();

  void ComputeDoublePeakThreshold(const CTraces& traces);
  // The next base at or after pos with a double peak, or -1.
  int64_t FindNextDoublePeak(int64_t pos, const CTraces& traces);
  bool IsHeterozygousAt(int64_t pos, const CTraces& traces) const;

  // Fills the calls from the base-call entries of an ABIF file (entry indexes;
  // pcon may be -1), then the trims from the clear range or the sample cut.
  void ReadAbif(CAbiRead& abi, int pbas, int ploc, int pcon, SamplePair sampleCut, SamplePair clearRange);
  // Fills the calls, qualities, peaks and trims from a loaded SCF file.
  void ReadScf(const CScfRead& scf);
  // Fills the calls from a ZTR file's chunks (defined with the ZTR reader).
  void ReadZtr(CZtrRead& ztr);
  // CLRG (number 1 only), PBAS, PCON and PLOC with the given number.
  void WriteAbif(CAbiWrite& out, int number) const;
  // The SCF version 3 bases section; gaps are skipped. Returns the number of bases written.
  int64_t WriteScfBases(CFile& file) const;
  // Number of bases that are not gaps (" "): what the writers write.
  int64_t CountWrittenBases() const;

  int32_t GetPeak(int64_t i) const { return m_peaks.empty() ? 0 : m_peaks[static_cast<size_t>(i)]; }
  // One peak per base.
  std::vector<int32_t> GetPeakArray() const;
  // One peak per base, made (all 0) when none is stored, to be written.
  std::vector<int32_t>& GetPeakBuffer();
  int32_t GetDoublePeakThreshold() const { return m_nDoublePeakThreshold; }

  // Fixed parameters of the mixed-base test and of peak interpolation.
  static constexpr int32_t m_nPeakHalfWindow = 4;
  static constexpr int64_t m_nQualityFlank = 3;
  static constexpr int32_t m_nSpacingBeforeFirst = 18;
  static constexpr int32_t m_nSpacingAfterLast = 6;
  static constexpr int32_t m_nSpacingWithoutPeaks = 11;

  // Trims read from a file: ordered, a position outside the sequence means
  // none, vector ids cleared.
  void SetTrimsFromFile(int64_t left, int64_t right);
  // Brings peaks taken from a file or a user action inside 0..sampleCount-1.
  void ClampPeaks(int64_t sampleCount);

 protected:
  // The peaks as written: one per base, or none while all are 0.
  void SetPeaks(std::vector<int32_t> peaks);

  friend struct SequenceStorageProbe;  // tests look at what is held

  std::vector<int32_t> m_peaks;  // one per base, or empty for all 0; 0 or less means no peak known
  int32_t m_nDoublePeakThreshold = -1;
};

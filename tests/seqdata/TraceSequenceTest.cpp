// Peak bookkeeping of trace sequences, peak tests of traces, comment fields.
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "platform/core/File.h"
#include "seqdata/InputFile.h"
#include "seqdata/ScfFile.h"
#include "seqdata/TraceComments.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "appcore/LogDocument.h"
#include "appcore/RunDate.h"
#include "support/SequenceProbe.h"
#include "support/TestData.h"

namespace {
// Builds a trace sequence by inserting each letter at its own index with quality 20 and the peak
// at the same index; the loop stops at the terminating NUL, so peaks needs at least as many
// entries as bases has letters.
CTraceSequence Make(const char* bases, std::vector<int32_t> peaks) {
  CTraceSequence s;
  for (size_t i = 0; bases[i]; ++i) s.SetBasePeak(static_cast<int64_t>(i), 0, bases[i], 20, peaks[i]);
  return s;
}

TEST(TraceSequence, InterpolatesInsertedPeaks) {
  CTraceSequence s = Make("AC", {100, 120});
  // A peak of -1 asks for an interpolated one: the new base between peaks 100 and 120 gets 110,
  // and the later peak shifts to index 2.
  s.SetBasePeak(1, 0, 'G', 0, -1);
  EXPECT_EQ(s.GetPeakArray(), (std::vector<int32_t>{100, 110, 120}));
  s.SetBasePeak(1, 1, 'T', 0, -1);  // a replaced base keeps its peak
  EXPECT_EQ(s.GetPeak(1), 110);
  // Each case gives the one known peak after three N bases and the three peaks InterpolatePeaks
  // must fill in below it.
  struct { int32_t first; std::vector<int32_t> expected; } starts[] = {{100, {46, 64, 82}}, {50, {12, 25, 37}}};
  for (auto& c : starts) {
    CTraceSequence t = Make("NNNA", {0, 0, 0, c.first});
    t.InterpolatePeaks(0, 3);
    EXPECT_EQ(AsVector<int32_t>(t.GetPeakArray(), 0, 3), c.expected);
  }
  CTraceSequence e = Make("AAAAAAAAAAA", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110});
  // Insertions past the last base have no right-hand neighbour, so the step of the last pair (10)
  // carries on: 110 gives 120, then 130.
  e.SetBasePeak(11, 0, 'C', 0, -1);
  e.SetBasePeak(12, 0, 'C', 0, -1);
  EXPECT_EQ(e.GetPeak(11), 120);
  EXPECT_EQ(e.GetPeak(12), 130);
  // Moving a block of bases is refused on a trace sequence with this exception rather than carried
  // out.
  EXPECT_THROW(e.MoveBlock(0, 1, 1), CNotSupportedException);
}

// A base set with quality 0 has quality 0, whether it replaces a base of
// quality 20 or goes in between, at a given peak or an interpolated one;
// the has-quality flag goes with the last quality above 1.
TEST(TraceSequence, ABaseOfQualityZeroTakesQualityZero) {
  // pos and count select the bases to replace (count 1) or the insertion point (count 0); peak -1
  // asks for interpolation; the other fields hold the expected letters, qualities and peaks.
  struct Case {
    int64_t pos, count;
    int32_t peak;
    const char* bases;
    std::vector<uint8_t> quals;
    std::vector<int32_t> peaks;
  } cases[] = {
      {1, 1, 115, "ANG", {20, 0, 20}, {100, 115, 140}},
      {1, 1, -1, "ANG", {20, 0, 20}, {100, 120, 140}},
      {1, 0, 105, "ANCG", {20, 0, 20, 20}, {100, 105, 120, 140}},
      {3, 0, 150, "ACGN", {20, 20, 20, 0}, {100, 120, 140, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bases << " peak " << c.peak);
    CTraceSequence s = Make("ACG", {100, 120, 140});
    s.SetBasePeak(c.pos, c.count, 'N', 0, c.peak);
    EXPECT_EQ(std::string(s.GetResidueView()), c.bases);
    std::vector<uint8_t> quals;
    for (int64_t i = 0; i < s.GetLength(); ++i) quals.push_back(s.GetQuality(i));
    EXPECT_EQ(quals, c.quals);
    EXPECT_EQ(s.GetPeakArray(), c.peaks);
    EXPECT_TRUE(s.HasQuality());
  }
  // With its only base at quality 0, no quality above 1 is left, so the flag clears.
  CTraceSequence one = Make("A", {100});
  one.SetBasePeak(0, 1, 'C', 0, 100);
  EXPECT_EQ(one.GetQuality(0), 0);
  EXPECT_FALSE(one.HasQuality());
}

TEST(TraceSequence, SamplesToBasesAndBack) {
  CTraceSequence s = Make("ACG", {10, 20, 30});
  // Peaks 10, 20 and 30 place sample 20 at 2, the count of peaks not beyond it; a sample before
  // every peak gives 0, and one after them all gives the length.
  EXPECT_EQ(s.FindBaseAtSample(20), 2);
  EXPECT_EQ(s.FindBaseAtSample(5), 0);
  EXPECT_EQ(s.FindBaseAtSample(40), 3);
  EXPECT_EQ(s.HitTestBase(0, 20, 2, 2048), 1);
  EXPECT_LT(s.HitTestBase(0, 25, 1, 2048), 0);
  // A miss comes back as -1 minus a base index; sample 25 lies between the peaks at 20 and 30, so
  // the index is 2.
  EXPECT_EQ(s.HitTestBase(0, 25, 1, 2048), -1 - 2);
  EXPECT_LT(s.HitTestBase(0, 25, 1, 0), 0);  // a zoom of 0 does not divide
  s.SetTrimsFromSamples({15, 25});
  EXPECT_EQ(s.GetLeftTrim(), 1);
  EXPECT_EQ(s.GetRightTrim(), 2);
  // The trim samples read back are worked out again from the trims, not stored, so 15 and 25 come
  // back as 17 and 27.
  EXPECT_EQ(s.GetTrimSamples(), (SamplePair{17, 27}));
}

TEST(TraceSequence, ReverseComplementAndGaps) {
  CTraceSequence s = Make("ACT", {10, 20, 35});
  s.ReverseComplement();  // the virtual one leaves a trace sequence alone
  EXPECT_EQ(s.GetResidueView(), "ACT");
  s.ReverseComplement(100);
  EXPECT_EQ(s.GetResidueView(), "AGT");
  // Each peak p becomes 100 - 1 - p in reversed order: 35, 20 and 10 give 64, 79 and 89.
  EXPECT_EQ(s.GetPeakArray(), (std::vector<int32_t>{64, 79, 89}));
  CNucSequence n("AcGTTn");
  n.SetTrims(2, -1);
  n.m_nVector5Id = 7;
  // The case of each letter is kept. Trims swap ends as well: left 2 of 6 bases becomes right 4,
  // and the unset right trim becomes an unset left one. The 5' vector id moves to the 3' one.
  n.ReverseComplement();
  EXPECT_EQ(n.GetResidueView(), "nAACgT");
  EXPECT_EQ(n.GetLeftTrim(), -1);
  EXPECT_EQ(n.GetRightTrim(), 4);
  EXPECT_EQ(n.m_nVector3Id, 7);
  s.InsertGaps({2, 0});
  EXPECT_EQ(s.GetResidueView(), "A  GT");
  // Gap peaks are spread evenly between their neighbours: 64 to 79 in steps of 5.
  EXPECT_EQ(s.GetPeakArray(), (std::vector<int32_t>{64, 69, 74, 79, 89}));
  // The return value is the length left once the gaps are removed, and the gap peaks are removed
  // with the gaps.
  EXPECT_EQ(s.RemoveGaps(), 3);
  EXPECT_EQ(s.GetPeakArray(), (std::vector<int32_t>{64, 79, 89}));

  // Trims move to the bases kept before them: on a gap, at either end, unset.
  struct Case {
    // In "A GC T" the gaps sit at 1 and 4; each new trim is the count of kept bases before the old
    // one, so right 5 or 4 becomes 3 and left 1 or 2 becomes 1.
    int64_t left, right, wantLeft, wantRight;
  } cases[] = {{1, 5, 1, 3}, {2, 4, 1, 3}, {0, 6, 0, 4}, {-1, -1, -1, -1}, {3, 3, 2, 2}};
  for (const Case& c : cases) {
    CTraceSequence g = Make("A GC T", {1, 2, 3, 4, 5, 6});
    g.SetTrims(c.left, c.right);
    EXPECT_EQ(g.RemoveGaps(), 4);
    EXPECT_EQ(g.GetResidueView(), "AGCT");
    EXPECT_EQ(g.GetPeakArray(), (std::vector<int32_t>{1, 3, 4, 6}));
    EXPECT_EQ(std::make_pair(g.GetLeftTrim(), g.GetRightTrim()), std::make_pair(c.wantLeft, c.wantRight))
        << c.left << "," << c.right;
  }
}

// One reversal, not two: a reversal that left the qualities, the peaks or
// the letters where they were would come back whole from a second one.
TEST(TraceSequence, OneReversalTurnsLettersQualitiesAndPeaks) {
  struct Case {
    const char* bases;
    const char* reversed;
  } cases[] = {
      {"ACGT", "ACGT"},          // its own reverse complement: only the qualities show a change
      {"AACGTTTG", "CAAACGTT"},
      {"AcG TnRY", "RYnA CgT"},  // case, a gap and ambiguity codes
      {"G", "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bases);
    const size_t n = std::char_traits<char>::length(c.bases);
    std::vector<uint8_t> pairs;
    for (size_t i = 0; i < n; ++i) {
      pairs.push_back(uint8_t(c.bases[i]));
      pairs.push_back(uint8_t(10 + 7 * i));  // distinct qualities
    }
    // ReplaceWithPairs reads letter and quality pairs until this 0.
    pairs.push_back(0);
    CTraceSequence s;
    s.ReplaceWithPairs(0, 0, pairs.data());
    std::vector<int32_t> peaks;
    // Peaks 5 + 11i are written straight into the buffer, one for each base.
    for (size_t i = 0; i < n; ++i) s.GetPeakBuffer().at(i) = int32_t(5 + 11 * i);
    peaks = s.GetPeakArray();
    const std::vector<uint8_t> qualities = s.GetQualities();
    // points is 14 past the last peak, so every reflected peak, points - 1 - p, stays positive:
    // for four bases, peaks 5, 16, 27 and 38 with 52 points become 13, 24, 35 and 46.
    const int points = int(5 + 11 * n + 3);
    s.ReverseComplement(points);
    EXPECT_EQ(s.GetResidueView(), c.reversed);
    ASSERT_EQ(s.GetQualities().size(), n);
    ASSERT_EQ(s.GetPeakArray().size(), n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(s.GetQualities()[i], qualities[n - 1 - i]) << i;
      EXPECT_EQ(s.GetPeakArray()[i], points - 1 - peaks[n - 1 - i]) << i;
    }
    // The plain sequence turns its qualities the same way.
    CNucSequence nuc;
    nuc.ReplaceWithPairs(0, 0, pairs.data());
    nuc.ReverseComplement();
    EXPECT_EQ(nuc.GetResidueView(), c.reversed);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(nuc.GetQualities().at(i), qualities[n - 1 - i]) << i;
  }
}

TEST(Traces, MaximumFoundWhereverItLies) {
  // Lengths around the sizes the scan works in, the largest sample at every
  // position of one channel, the others negative or below it.
  for (int points : {0, 1, 3, 4, 15, 16, 17, 31, 32, 33, 47, 100}) {
    for (int at = 0; at < points; ++at) {
      CTraces t;
      t.Allocate(4, points);
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < points; ++i) t.m_channels[k].m_samples[i] = k == 2 ? -5 - i : (i * 7 + k) % 50;
      t.m_channels[3].m_samples[at] = 1000 + at;
      t.ComputeMaximum();
      EXPECT_EQ(t.GetMaximum(), 1000 + at) << points << " points, peak at " << at;
    }
    CTraces negative;
    negative.Allocate(2, points);
    for (int k = 0; k < 2; ++k)
      std::fill(negative.m_channels[k].m_samples.begin(), negative.m_channels[k].m_samples.end(), -9);
    negative.ComputeMaximum();
    // When every sample is negative, the reported maximum is 1, as it is for traces never
    // allocated.
    EXPECT_EQ(negative.GetMaximum(), 1) << points << " points, all negative";
  }
}

TEST(Traces, PeakRatios) {
  CTraces t;
  EXPECT_EQ(t.GetMaximum(), 1);
  t.Allocate(4, 3);
  const char letters[] = "ACGT";
  int values[4] = {200, 50, 80, 0};
  for (int k = 0; k < 4; ++k) {
    t.m_channels[k].m_base = letters[k];
    t.m_channels[k].m_samples[1] = values[k];
  }
  t.ComputeMaximum();
  // At sample 1 the strongest other channel is G at 80, and 80 is 40 percent of A's 200. N has no
  // channel, T's own value is 0, and -3 lies outside the samples, so each of these gives -1.
  EXPECT_EQ(t.GetSecondaryPeakRatio('A', 1), 40);
  EXPECT_EQ(t.GetSecondaryPeakRatio('N', 1), -1);
  EXPECT_EQ(t.GetSecondaryPeakRatio('T', 1), -1);
  EXPECT_EQ(t.GetSecondaryPeakRatio('A', -3), -1);
  EXPECT_EQ(t.GetMixedPeakRatio(' ', 0, 3, 1), 0);
  EXPECT_EQ(t.GetMaxInRange(0, 1), 3);  // 200 / 64
  CTraces copy = t;
  // Reversing twice must bring back every channel's samples unchanged.
  copy.ReverseComplement();
  copy.ReverseComplement();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(copy.m_channels[k].m_samples, t.m_channels[k].m_samples);
  CTraceSequence s = Make("A", {1});
  s.ComputeDoublePeakThreshold(t);
  // The threshold comes out at the 40 computed above for A at sample 1, the one peak of the single
  // base.
  EXPECT_EQ(s.GetDoublePeakThreshold(), 40);
  const char sign[] = "A=12,C=7,G=9,T=15";
  EXPECT_EQ(CTraces::ParseSignalStrength(sign, sizeof sign - 1, 'T'), 15);
  // The non-number after the first A is passed over and the later A:12 is read; a letter that
  // never appears gives 0.
  EXPECT_EQ(CTraces::ParseSignalStrength("A=x A:12", 8, 'A'), 12);
  EXPECT_EQ(CTraces::ParseSignalStrength("A:12 C:7", 8, 'G'), 0);
}

TEST(TraceComments, FieldsOfCommentBlocks) {
  const char text[] = "NAME =x\nrund=20030405.101112 - 20030406.010203\nCLRG=100,500\nCOMM=one\\ntwo\\\\n\nCM00=more\n";
  // A space before the equals sign keeps NAME from matching.
  EXPECT_EQ(FindCommentValue(text, "NAME"), nullptr);
  CRunDate start, stop;
  ReadRunDateComment(text, start, stop);
  EXPECT_EQ(start.m_nYear, 2003);
  EXPECT_EQ(start.m_nMonth, 3);
  EXPECT_EQ(start.m_nDay, 5);
  EXPECT_EQ(start.m_nHour, 10);
  EXPECT_EQ(start.m_nSecond, 12);
  EXPECT_EQ(stop.m_nDay, 6);
  // The second number is added to the first as a length (100 + 500), except when the first is -1;
  // a missing second number comes back as -1.
  EXPECT_EQ(ReadClearRangeComment(text), (SamplePair{100, 600}));
  EXPECT_EQ(ReadClearRangeComment("CLRG=-1,500\n"), (SamplePair{-1, 500}));
  EXPECT_EQ(ReadClearRangeComment("CLRG=100\n"), (SamplePair{100, -1}));
  std::u16string comm;
  ReadCommComments(text, comm);
  // An escaped n becomes CR LF and an escaped backslash stays as it is; the CM00 text follows with
  // its own CR LF.
  EXPECT_EQ(comm, u"one\r\ntwo\\\\nmore\r\n");
  uint8_t q[] = {0, 200, 254, 255};
  ConvertProbabilitiesToQualities(q, 4);
  // Probability bytes are mapped in place onto quality values; the test fixes four points of that
  // table.
  EXPECT_EQ(std::vector<int>(q, q + 4), (std::vector<int>{0, 6, 24, 60}));
  std::u16string formatted;
  CRunDate d;
  d.ParseDayMonthYear("04-mar-2015\n");
  d.Format(formatted, u"Run");
  EXPECT_EQ(formatted, u"Run Mar 4, 2015");
}

TEST(TraceComments, SavingAgainKeepsEveryOtherLineEmptyOnesIncluded) {
  CInputFile file(TestDataPath("scf/3730-iolib.scf"));
  file.TakeLength();
  CScfRead scf;
  scf.ReadFile(file);
  std::string real = scf.GetComments();
  ASSERT_NE(real.find('\n'), std::string::npos);
  // Empty lines between the real ones, a line the writer replaces, and a
  // last line without its LF.
  std::string text, want;
  std::istringstream in(real);
  for (std::string line; std::getline(in, line);) {
    text += line + "\n\n";
    bool replaced = false;
    for (const char* key : {"EDIT=", "NAME=", "SMPL=", "CLRG=", "RevC=", "LANE=", "PRIM=", "SPAC=", "SIGN=", "COMM="})
      replaced = replaced || line.rfind(key, 0) == 0;
    if (!replaced) want += line + "\n";
    want += "\n";
  }
  text += "CM07=old comment\n\nTPSW=1.0";
  // The blank line after CM07 is kept while CM07 itself is dropped, and the last line gains its
  // LF.
  want += "\nTPSW=1.0\n";
  ScratchFile out(std::string(), "comments.txt");
  {
    CFile f(out.Path(), CFile::modeWrite | CFile::modeCreate);
    // The copy returns the number of bytes written; the scope closes the file before it is read
    // back.
    EXPECT_EQ(CopyCommentsExceptEdit(text.c_str(), f), int64_t(want.size()));
  }
  auto bytes = ReadAllBytes(out.Path());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), want);
}

TEST(LogDocument, EntriesEndLinesAndNotify) {
  CLogDocument log;
  int shown = 0, quiet = 0;
  log.SetChangeHandler([&](bool show) { (show ? shown : quiet)++; });
  CLogDocument::AddMessage(&log, u"");
  CLogDocument::AddMessage(&log, u"%s done", {std::u16string_view(u"a")});
  CLogDocument::AddMessageQuiet(&log, u"b\n");
  // The empty message adds nothing. The formatted one gets CR LF appended, while the quiet one
  // keeps its own LF and gets nothing more.
  EXPECT_EQ(log.GetText(), u"a done\r\nb\n");
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(quiet, 1);
  std::u16string text;
  EXPECT_TRUE(log.TakeTextIfModified(text));
  // Taking the text clears the modified state, so a second call finds nothing new.
  EXPECT_FALSE(log.TakeTextIfModified(text));
  g_pLogDoc = &log;
  LogException(CSimpleException(u"100%s sure"));
  // The global is reset at once because log is a local that dies with the test.
  g_pLogDoc = nullptr;
  // The exception text appears as given, so its %s is not treated as a format.
  EXPECT_NE(log.GetText().find(u"100%s sure\r\n"), std::u16string::npos);
}

// Undoing an insertion splices an empty stretch in: only a deletion happens.
TEST(TraceSequenceSplice, AnEmptySourceDeletesAndKeepsTheRest) {
  CTraceSequence s = Make("ACGTA", {10, 20, 30, 40, 50});
  CTraceSequence empty;
  s.ReplaceFromWithPeaks(1, 2, empty, 0, 0);
  EXPECT_EQ(s.GetResidueView(), "ATA");
  // Splicing nothing over bases 1 and 2 drops their peaks, 20 and 30, and the later bases keep
  // theirs.
  EXPECT_EQ(s.GetPeakArray(), (std::vector<int32_t>{10, 40, 50}));
  EXPECT_EQ(*s.GetQualityData(1), 20);
}
}  // namespace

// A sequence read from a file without qualities keeps no quality array: every
// operation must treat it exactly as the same sequence with a quality of 0 at
// every base, and store qualities only once one above 0 is written.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/File.h"
#include "seqdata/InputFile.h"
#include "seqdata/Sequence.h"
#include "seqdata/TextFile.h"
#include "seqdata/TraceSequence.h"
#include "support/SequenceProbe.h"
#include "support/TestData.h"

namespace {

// The residues of a FASTA body, read the way a document reads its file.
template <class Seq>
Seq ReadFasta(const char* body) {
  // The cursor starts 3 characters in, past ">r\n", so ReadFastaBody begins on the body's first
  // line; text stays alive until the call returns.
  std::string text = std::string(">r\n") + body + "\n\n";
  Seq s;
  s.ReadFastaBody(CTextLinePtr(text.c_str() + 3));
  return s;
}

// Reads each quality through GetQuality, so a sequence that stores no array is compared by what
// that accessor reports for every index.
template <class Seq>
std::vector<uint8_t> AllQualities(const Seq& s) {
  std::vector<uint8_t> q;
  for (int64_t i = 0; i < s.GetLength(); ++i) q.push_back(s.GetQuality(i));
  return q;
}

// Both sequences hold the same residues, qualities, flag and trims.
template <class Seq>
void ExpectSame(const Seq& lazy, const Seq& stored, const std::string& what) {
  EXPECT_EQ(lazy.GetResidueView(), stored.GetResidueView()) << what;
  EXPECT_EQ(AllQualities(lazy), AllQualities(stored)) << what;
  EXPECT_EQ(lazy.HasQuality(), stored.HasQuality()) << what;
  EXPECT_EQ(lazy.GetLeftTrim(), stored.GetLeftTrim()) << what;
  EXPECT_EQ(lazy.GetRightTrim(), stored.GetRightTrim()) << what;
}

// Spaces and line breaks are not residues, so the sequence is 18 bases long, the length that later
// checks such as the 18 zeros and the 18 gap counts rely on.
const char kBody[] = "ACG TNAC\nGTAC GGA\nTTAG";  // read as ACGTNACGTACGGATTAG

// The program's own stream record of a trace sequence.
std::vector<uint8_t> StreamBytes(CTraceSequence& s) {
  // The CFile is closed at the end of the inner block, so the record is complete on disk before it
  // is read back.
  ScratchFile f(std::string(), "trace.bin");
  {
    CFile out(f.Path(), CFile::modeCreate | CFile::modeWrite);
    s.Write(out);
  }
  return ReadAllBytes(f.Path());
}

}  // namespace

// Each edit runs once on a sequence read with no quality array and once on the same residues with
// zeros stored; every observable result must match.
TEST(Qualityless, FastaKeepsNoQualitiesAndEditsMatchZeroQualities) {
  // A scored source: copying a stretch of it brings qualities above 0, so that case must end up
  // storing an array.
  CNucSequence q30("AC");
  q30.SetQualities({30, 31});
  q30.RecomputeHasQuality();
  struct Case {
    const char* name;
    std::function<void(CNucSequence&)> edit;
    bool storesAfter;
  } cases[] = {
      {"insert", [](CNucSequence& s) { s.ReplaceRange(3, 0, 2), s.GetResidueBuffer()[3] = 'G'; }, false},
      {"delete", [](CNucSequence& s) { s.ReplaceRange(1, 5, 0); }, false},
      {"delete all, then type", [](CNucSequence& s) { s.ReplaceRange(0, s.GetLength(), 0), s.SetResidue(0, 0, 'A'); },
       true},
      {"typed base", [](CNucSequence& s) { s.SetResidue(4, 1, 'A'); }, false},
      {"base with quality", [](CNucSequence& s) { s.SetBase(4, 1, 'A', 40); }, true},
      {"gaps removed", [](CNucSequence& s) {
         s.ClearRange(2, 3);
         int64_t ends[2] = {1, 9};
         s.RemoveGaps(ends);
       }, false},
      {"block moved", [](CNucSequence& s) { s.MoveBlock(2, 6, 4); }, false},
      {"reverse complement", [](CNucSequence& s) { s.ReverseComplement(); }, false},
      {"stretch of a scored read", [&](CNucSequence& s) { s.ReplaceFrom(5, 2, q30, 0, 2); }, true},
      {"stretch of itself", [](CNucSequence& s) { s.ReplaceFrom(5, 2, s, 0, 4); }, false},
      {"pasted pairs", [](CNucSequence& s) { s.ReplaceWithPairs(1, 1, reinterpret_cast<const uint8_t*>("G\0T\0\0")); },
       false},
      {"pasted scored pairs",
       [](CNucSequence& s) { s.ReplaceWithPairs(1, 1, reinterpret_cast<const uint8_t*>("G\x01T\x28\0")); }, true},
      {"pasted FASTQ", [](CNucSequence& s) { s.ReplaceWithText(0, 2, "@r\nGG\n+\nII\n"); }, true},
      {"pasted text", [](CNucSequence& s) { s.ReplaceWithText(0, 2, "ttt"); }, false},
      {"trims", [](CNucSequence& s) { s.SetTrims(s.FindQualityTrim5(5, 20), s.FindQualityTrim3(0, 5, 20)); }, false},
      {"selection", [](CNucSequence& s) { CNucSequence part; part.AssignSelection(s, 9, 2); s = part; }, true},
  };
  for (const Case& c : cases) {
    CNucSequence lazy = ReadFasta<CNucSequence>(kBody);
    ASSERT_EQ(lazy.GetResidueView(), "ACGTNACGTACGGATTAG");
    EXPECT_FALSE(SequenceStorageProbe::StoresQualities(lazy));
    // Built from the same residues, then given an explicit array of zeros, so the two differ only
    // in storage.
    CNucSequence stored(lazy.GetResidues());
    SequenceStorageProbe::StoreZeroQualities(stored);
    ASSERT_TRUE(SequenceStorageProbe::StoresQualities(stored));
    c.edit(lazy);
    c.edit(stored);
    ExpectSame(lazy, stored, c.name);
    // Only edits that write no quality above 0 must leave the lazy sequence without an array; the
    // others are compared by value alone.
    if (!c.storesAfter) {
      EXPECT_FALSE(SequenceStorageProbe::StoresQualities(lazy)) << c.name;
    }
    // Covers the whole length after the edit, including the one-base sequence left by "delete all,
    // then type".
    EXPECT_EQ(lazy.AverageQuality(0, lazy.GetLength()), stored.AverageQuality(0, stored.GetLength())) << c.name;
  }
}

TEST(Qualityless, StreamRecordAndCopiesOfAFastaSequence) {
  CNucSequence lazy = ReadFasta<CNucSequence>(kBody);
  // A copy keeps the residues and the zero qualities.
  CNucSequence copy = lazy;
  ExpectSame(copy, lazy, "copy");
  CNucSequence scored("TTTT");
  scored.SetQualities({40, 40, 40, 40});
  scored.RecomputeHasQuality();
  // Assignment must drop the four stored 40s and leave the zero qualities of the lazy source.
  scored = lazy;
  ExpectSame(scored, lazy, "assigned over a scored sequence");
  // The program's own record: no qualities written, read back as zeros.
  ScratchFile f(std::string(), "seq.bin");
  {
    CFile out(f.Path(), CFile::modeCreate | CFile::modeWrite);
    lazy.Write(out);
  }
  CInputFile in(f.Path());
  // The record is read back as this test's own write produced it, through ReadVersioned.
  in.TakeLength();
  CNucSequence back;
  back.ReadVersioned(in, 400);
  ExpectSame(back, lazy, "stream record");
  // 4+18+1+4+1 = 28 bytes: the 18 residues appear once and nothing is added per base for
  // qualities.
  EXPECT_EQ(in.GetLength(), uint64_t(4 + 18 + 1 + 4 + 1));
}

// A read without a trace keeps neither qualities nor peaks; every trace
// operation treats it as the same read with an array of zeros for both, and
// makes a peak array only where a peak above 0 comes.
TEST(Qualityless, TraceOperationsOnAFastaRead) {
  // Each base gets quality 30 and peak 12*i+5 (5, 17, 29, ... 89), so splicing from this read
  // brings peaks above 0 and must create a peak array.
  CTraceSequence traced = ReadFasta<CTraceSequence>("GGGGCCCC");
  for (int64_t i = 0; i < traced.GetLength(); ++i) traced.SetBasePeak(i, 1, 'G', 30, int32_t(12 * i + 5));
  struct Case {
    const char* name;
    std::function<void(CTraceSequence&)> edit;
    bool peaksAfter;
  } cases[] = {
      {"base moved", [](CTraceSequence& s) { s.MoveBase(3, 7); }, false},
      {"gaps inserted", [](CTraceSequence& s) { s.InsertGaps(std::vector<int32_t>(18, 1)); }, false},
      {"gaps removed", [](CTraceSequence& s) { s.ClearRange(1, 4), s.RemoveGaps(); }, false},
      {"base typed", [](CTraceSequence& s) { s.SetBase(5, 0, 'A', 0); }, false},
      {"first base typed", [](CTraceSequence& s) { s.SetBase(0, 0, 'A', 0); }, false},
      {"last base typed", [](CTraceSequence& s) { s.SetBase(s.GetLength(), 0, 'A', 0); }, false},
      {"all replaced", [](CTraceSequence& s) { s.ReplaceRange(0, s.GetLength(), 0), s.ReplaceWithText(0, 0, "ACGT"); },
       true},
      {"scored base", [](CTraceSequence& s) { s.SetBasePeak(2, 1, 'G', 50, 10); }, true},
      {"peak 0 set", [](CTraceSequence& s) { s.SetBasePeak(2, 1, 'G', 0, 0); }, false},
      {"spliced from a FASTA read", [](CTraceSequence& s) {
         CNucSequence src = ReadFasta<CNucSequence>("GGGGCCCC");
         s.SpliceFrom(1, 3, src, 2, 5, nullptr);
       }, false},
      {"spliced with peaks of a FASTA read", [](CTraceSequence& s) {
         CTraceSequence src = ReadFasta<CTraceSequence>("GGGGCCCC");
         s.SpliceFrom(1, 3, src, 2, 5, &src);
       }, false},
      {"spliced with peaks of a traced read", [&](CTraceSequence& s) { s.SpliceFrom(1, 3, traced, 2, 5, &traced); },
       true},
      {"selection of itself", [](CTraceSequence& s) { CTraceSequence t; t.AssignSelection(s, 9, 2), s = t; }, false},
      {"reversed with its trace", [](CTraceSequence& s) { s.ReverseComplement(400); }, true},
      {"reversed without a trace", [](CTraceSequence& s) { s.ReverseComplement(0); }, false},
  };
  // The lazy read has neither array; the stored one gets zero qualities and, through
  // GetPeakBuffer, a zero peak array.
  for (const Case& c : cases) {
    CTraceSequence lazy = ReadFasta<CTraceSequence>(kBody);
    EXPECT_FALSE(SequenceStorageProbe::StoresQualities(lazy));
    EXPECT_FALSE(SequenceStorageProbe::StoresPeaks(lazy));
    CTraceSequence stored = ReadFasta<CTraceSequence>(kBody);
    SequenceStorageProbe::StoreZeroQualities(stored);
    // Taking the writable peak buffer creates the array; the next line asserts that it did.
    stored.GetPeakBuffer();
    ASSERT_TRUE(SequenceStorageProbe::StoresPeaks(stored));
    c.edit(lazy);
    c.edit(stored);
    ExpectSame(lazy, stored, c.name);
    EXPECT_EQ(lazy.GetPeakArray(), stored.GetPeakArray()) << c.name;
    // The raw pointer view of a read without peaks must agree with the array view, element for
    // element.
    EXPECT_EQ(std::vector<int32_t>(lazy.GetPeaks(), lazy.GetPeaks() + lazy.GetLength()), lazy.GetPeakArray())
        << c.name;
    // Samples 0, 5 and 40 must map to the same base whether the peaks are stored zeros or absent.
    for (int64_t sample : {0, 5, 40}) EXPECT_EQ(lazy.FindBaseAtSample(sample), stored.FindBaseAtSample(sample));
    // Unlike the quality check above, this compares exactly, so an edit that wrongly creates a
    // peak array fails too.
    EXPECT_EQ(SequenceStorageProbe::StoresPeaks(lazy), c.peaksAfter) << c.name;
    // The stream record does not tell them apart.
    EXPECT_EQ(StreamBytes(lazy), StreamBytes(stored)) << c.name;
  }
}

// Reading the qualities of a sequence that holds none, through any accessor
// and a non-const sequence too, never makes an array; writing zeros neither.
TEST(Qualityless, ReadingOrWritingZerosMakesNoArray) {
  CTraceSequence s = ReadFasta<CTraceSequence>(kBody);
  CNucSequenceBase& nuc = s;
  CSequence& any = s;
  // Indices 3 and 17 are read through base-class references; 17 is the last of the 18 bases.
  EXPECT_EQ(*nuc.GetQualityData(3), 0);
  EXPECT_EQ(*any.GetQualityData(17), 0);
  EXPECT_EQ(nuc.GetQualities(), std::vector<uint8_t>(18, 0));
  EXPECT_EQ(s.GetPeakArray(), std::vector<int32_t>(18, 0));
  EXPECT_EQ(s.GetPeaks()[17], 0);
  EXPECT_EQ(nuc.AverageQuality(0, 18), 0);
  // With every quality 0, none reaches 20, and the result is -1.
  EXPECT_EQ(nuc.FindQualityTrim5(5, 20), -1);
  EXPECT_EQ(s.GetMeanPeakSpacing(), 0.0f);
  // Writing the stream record must not create an array either; the bytes are discarded.
  StreamBytes(s);
  nuc.SetQuality(4, 0);
  nuc.SetQualities(std::vector<uint8_t>(18, 0));
  // The copy is checked together with the original, so copying must not create arrays.
  CTraceSequence copy = s;
  for (const CTraceSequence* t : {&s, &copy}) {
    EXPECT_FALSE(SequenceStorageProbe::StoresQualities(*t));
    EXPECT_FALSE(SequenceStorageProbe::StoresPeaks(*t));
  }
  // One quality per residue or none.
  EXPECT_THROW(nuc.SetQualities(std::vector<uint8_t>(5, 30)), std::invalid_argument);
  // A single value above 0 is enough to make the array.
  nuc.SetQuality(4, 30);
  EXPECT_EQ(nuc.GetQuality(4), 30);
  EXPECT_TRUE(SequenceStorageProbe::StoresQualities(s));
}

namespace {
struct Record {
  std::u16string name;
  std::string residues;
  // The defaulted equality compares both the name and the residues.
  bool operator==(const Record&) const = default;
};

// The first record as the whole-text cursor reads it.
Record ReadWhole(const std::string& path) {
  CInputFile file;
  file.OpenAndDetectType(path);
  CTextBuffer text = ReadTextFile(file);
  CTextLinePtr cursor(text.Get());
  Record r;
  cursor.GetRecordName(r.name);
  // The body begins on the line after the header.
  cursor.NextLine();
  CNucSequence s;
  s.ReadFastaBody(cursor);
  r.residues = s.GetResidueView();
  return r;
}

Record ReadByBlocks(const std::string& path) {
  CInputFile file;
  file.OpenAndDetectType(path);
  Record r;
  CNucSequence s;
  // The block reader fills the name and residues itself and must leave no quality array.
  s.ReadFirstFastaRecord(file, &r.name);
  EXPECT_FALSE(SequenceStorageProbe::StoresQualities(s));
  r.residues = s.GetResidueView();
  return r;
}
}  // namespace

TEST(Qualityless, FirstRecordByBlocksIsTheRecordOfTheWholeText) {
  std::vector<std::string> texts;
  // Each file is tested twice: as stored, and with every \n turned into \r\n and three bytes
  // prefixed.
  for (const char* name : {"wisteria.nu", "elderberry.nu", "f002", "fa01", "dups.fasta"}) {
    auto bytes = ReadAllBytes(TestDataPath(std::string("fasta/") + name));
    std::string text(bytes.begin(), bytes.end());
    texts.push_back(text);
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    texts.push_back("\xEF\xBB\xBF" + crlf);
  }
  // Headers without letters before the residues, blank lines, and a record
  // of several blocks with old Mac line ends followed by a second record.
  texts.push_back(">a\n>b\n\nAC GT\n\n>c\nTT\n");
  std::string big = ">big\r";
  // 50000 lines of 29 bytes each, about 1.45 MB, so the block reader needs many blocks; whatever
  // the digits and '-' become, both readers must agree.
  for (int i = 0; i < 50000; ++i) big += "ACGTACGTAC GTACGTACGT 1234 -\r";
  // A second record follows the large one, so the block reader must stop at ">next" and not take
  // GGGG.
  texts.push_back(big + ">next\rGGGG\r");
  for (const std::string& text : texts) {
    ScratchFile f(text, "record.fa");
    Record whole = ReadWhole(f.Path()), blocks = ReadByBlocks(f.Path());
    // Non-empty residues keep the equality on the next line from passing when both readers find
    // nothing.
    EXPECT_FALSE(whole.residues.empty()) << text.substr(0, 40);
    EXPECT_TRUE(whole == blocks) << text.substr(0, 40);
  }
}

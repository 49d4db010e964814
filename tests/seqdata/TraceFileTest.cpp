// Reading real ABIF and SCF chromatograms, compared with Biopython and
// io_lib; writing them back; refusing damaged copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "platform/core/ByteOrder.h"
#include "platform/core/Text.h"
#include "seqdata/AbiFile.h"
#include "seqdata/InputFile.h"
#include "seqdata/ScfFile.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "appcore/FileExceptions.h"
#include "appcore/LogDocument.h"
#include "support/SequenceProbe.h"
#include "support/TestData.h"

namespace {

struct AbiContent {
  // Filled by CAbiRead::ReadFile through pointers, in the order name, comment, edited, unedited,
  // traces.
  CTraceSequence edited, unedited;
  CTraces traces;
  std::u16string name, comment;
};

void ReadAbi(const std::string& path, AbiContent& c, CAbiRead* reader = nullptr) {
  CAbiRead local;
  // A caller that passes its own reader can inspect it afterwards; otherwise a local one is used
  // and discarded.
  CAbiRead& abi = reader ? *reader : local;
  CInputFile file(path);
  file.TakeLength();
  abi.ReadFile(file, &c.name, &c.comment, &c.edited, &c.unedited, &c.traces);
}

void ReadScf(const std::string& path, CTraceSequence& seq, CTraces& traces) {
  CInputFile file(path);
  file.TakeLength();
  CScfRead scf;
  scf.ReadFile(file);
  seq.ReadScf(scf);
  std::string comments = scf.GetComments();
  // comments must outlive this call, since only its c_str pointer is passed.
  traces.ReadScfSamples(scf, comments.c_str());
}

std::vector<int> Numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<int> v;
  // Stops at the first token that is not an integer, so an empty line gives an empty vector.
  for (int x; in >> x;) v.push_back(x);
  return v;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Biopython's reading: seq (PBAS2), phred_quality (PCON2), PLOC2, PLOC1, PBAS1.
std::vector<std::string> Biopython(const std::string& path) {
  const char* script =
      "import sys\n"
      "from Bio import SeqIO\n"
      "r = SeqIO.read(sys.argv[1], 'abi')\n"
      "raw = r.annotations['abif_raw']\n"
      "print(str(r.seq))\n"
      "print(' '.join(map(str, r.letter_annotations.get('phred_quality', []))))\n"
      "print(' '.join(map(str, raw.get('PLOC2', []))))\n"
      "print(' '.join(map(str, raw.get('PLOC1', []))))\n"
      "print(raw.get('PBAS1', b'').decode())\n";
  int status = 0;
  // Returns stdout and records the exit status, which must be 0.
  std::string out = RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path), &status);
  EXPECT_EQ(status, 0) << path;
  auto lines = Lines(out);
  // Padded to five lines, so bio[0] to bio[4] can be indexed even if the script printed fewer.
  lines.resize(5);
  return lines;
}

// io_lib's reading through trace_dump: base letters (N as '-'), peaks, the
// four probabilities of each base and the four traces, by letter.
struct IolibTrace {
  std::string bases;
  std::vector<int> peaks;
  std::map<char, std::vector<int>> probabilities;
  std::map<char, std::vector<int>> channels;
};

IolibTrace TraceDump(const std::string& path) {
  IolibTrace t;
  int status = 0;
  std::string out = RunCommand("trace_dump " + ShellQuote(path), &status);
  EXPECT_EQ(status, 0) << path;
  std::string section;
  for (const std::string& line : Lines(out)) {
    // A line starting with '[' switches the section, and the lines that follow belong to it.
    if (!line.empty() && line[0] == '[') {
      section = line;
      continue;
    }
    if (line.empty()) continue;
    if (section == "[Bases]") {
      t.bases += line[0];
      // Columns 2 to 6 hold the five-digit peak position, and the base letter is in column 0.
      t.peaks.push_back(std::stoi(line.substr(2, 5)));
      // "G 00004 +00 +00 +07 +00 #  0": the A, C, G and T probabilities follow the peak.
      std::vector<int> p = Numbers(line.substr(7, line.find('#') - 7));
      EXPECT_EQ(p.size(), 4u) << line;
      p.resize(4);
      // A value printed as -1 becomes 255 again, which is the byte the file holds.
      for (int k = 0; k < 4; ++k) t.probabilities["ACGT"[k]].push_back(p[k] & 0xFF);  // printed as signed bytes
    } else if (section.size() == 9 && section.substr(2) == "_Trace]") {
      t.channels[section[1]].push_back(std::stoi(line));
    }
  }
  return t;
}

std::string AsIolibBases(std::string_view residues) {
  std::string s(residues);
  for (char& c : s)
    if (c == 'N' || c == 'n') c = '-';
  return s;
}

// Finds the channel by its letter, not its index, since files order channels differently. It
// returns an empty vector when no channel carries that letter.
std::vector<int> Channel(const CTraces& traces, char letter) {
  for (int k = 0; k < traces.GetChannelCount(); ++k)
    if (traces.GetChannel(k).m_base == letter) {
      const int32_t* s = traces.GetChannel(k).GetSamples();
      return std::vector<int>(s, s + traces.GetPointCount());
    }
  return {};
}

std::vector<int> QualitiesOrZeros(const CTraceSequence& seq) {
  return AsVector<int>(seq.GetQualities());
}

// test.fsa is left out: the tests here treat it as holding no processed bases.
const char* const kAbiFiles[] = {"abif/310.ab1", "abif/3100.ab1", "abif/3730.ab1", "abif/empty.ab1",
                                 "abif/no_smpl1.ab1"};

void ExpectSameAsIolib(const std::string& path, const CTraceSequence& seq, const CTraces& traces) {
  IolibTrace io = TraceDump(path);
  // A missing trace section would otherwise make the channel comparisons below pass vacuously.
  ASSERT_FALSE(io.channels['A'].empty()) << path;
  EXPECT_EQ(AsIolibBases(seq.GetResidueView()), io.bases) << path;
  EXPECT_EQ(AsVector<int>(seq.GetPeakArray()), io.peaks) << path;
  for (char letter : {'A', 'C', 'G', 'T'}) EXPECT_EQ(Channel(traces, letter), io.channels[letter]) << path << letter;
}

TEST(AbifReader, RealFilesMatchBiopythonAndIolib) {
  for (const char* name : kAbiFiles) {
    std::string path = TestDataPath(name);
    AbiContent c;
    ReadAbi(path, c);
    auto bio = Biopython(path);
    EXPECT_EQ(c.unedited.GetResidueView(), bio[0]) << name;
    // The unedited sequence is compared with Biopython's PBAS2, PCON2 and PLOC2; the edited one
    // below with PBAS1 and PLOC1.
    EXPECT_EQ(QualitiesOrZeros(c.unedited), Numbers(bio[1])) << name;
    EXPECT_EQ(AsVector<int>(c.unedited.GetPeakArray()), Numbers(bio[2]))
        << name;
    EXPECT_EQ(c.edited.GetResidueView(), bio[4]) << name;
    EXPECT_EQ(AsVector<int>(c.edited.GetPeakArray()), Numbers(bio[3]))
        << name;
    ExpectSameAsIolib(path, c.edited, c.traces);
    EXPECT_EQ(c.traces.GetChannelCount(), 4) << name;
    std::vector<int> ioQualities = Numbers(RunCommand("extract_qual " + ShellQuote(path)));
    // The external tool's qualities are compared only when the edited sequence has qualities.
    if (c.edited.HasQuality()) {
      EXPECT_EQ(QualitiesOrZeros(c.edited), ioQualities) << name;
    }
  }
}

TEST(AbifReader, NamesTrimsAndRawData) {
  AbiContent c;
  ReadAbi(TestDataPath("abif/310.ab1"), c);
  EXPECT_EQ(c.name, u"D11F");
  EXPECT_EQ(c.edited.GetLength(), 868);
  AbiContent noName;
  ReadAbi(TestDataPath("abif/no_smpl1.ab1"), noName);
  EXPECT_EQ(noName.name, u"");
  EXPECT_EQ(noName.edited.GetLength(), 164);

  // A fragment-analysis run holds raw data only: it loads, with a note in the log.
  CLogDocument log;
  // The global log is set only around the read and cleared after, so nothing keeps pointing at log
  // once it leaves scope.
  g_pLogDoc = &log;
  AbiContent fsa;
  CAbiRead abi;
  ReadAbi(TestDataPath("abif/test.fsa"), fsa, &abi);
  g_pLogDoc = nullptr;
  EXPECT_EQ(abi.GetFirstDataNumber(), 1);
  EXPECT_TRUE(fsa.edited.IsEmpty());
  EXPECT_NE(log.GetText().find(u"contains no processed chromatogram data"), std::u16string::npos);
  EXPECT_GT(fsa.traces.GetPointCount(), 0);
  // Raw samples go below zero and stay so.
  int lowest = 0;
  for (int k = 0; k < fsa.traces.GetChannelCount(); ++k)
    for (int v : Channel(fsa.traces, fsa.traces.GetChannel(k).m_base)) lowest = std::min(lowest, v);
  EXPECT_LT(lowest, 0);
}

TEST(ScfReader, RealFilesMatchIolib) {
  for (const char* name : {"scf/version2.scf", "scf/version3.scf", "scf/13-pilE-F.scf", "scf/chad100.scf",
                           "scf/310-iolib.scf", "scf/3100-iolib.scf", "scf/3730-iolib.scf", "scf/310-v2-16bit.scf",
                           "scf/310-v2-8bit.scf", "scf/310-v3-8bit.scf"}) {
    std::string path = TestDataPath(name);
    CTraceSequence seq;
    CTraces traces;
    ReadScf(path, seq, traces);
    EXPECT_GT(seq.GetLength(), 0) << name;
    ExpectSameAsIolib(path, seq, traces);
    // A base's quality is the probability the file gives its own letter (a
    // letter outside ACGT has none); files before 3.10 whose highest such
    // value is 128 or more hold error probabilities, made into phred values.
    IolibTrace io = TraceDump(path);
    ASSERT_EQ(io.probabilities['A'].size(), static_cast<size_t>(seq.GetLength())) << name;
    std::vector<int> expected;
    for (size_t j = 0; j < io.bases.size(); ++j) {
      char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(io.bases[j])));
      // strchr also finds the terminating '\0', so the "&& letter" keeps a NUL letter from
      // counting as one of ACGT.
      expected.push_back(std::strchr("ACGT", letter) && letter ? io.probabilities[letter][j] : 0);
    }
    std::vector<uint8_t> bytes = ReadAllBytes(path);
    // Bytes 36 to 39 hold the version as four characters, compared below as a string.
    std::string version(bytes.begin() + 36, bytes.begin() + 40);
    if (version < "3.10" && !expected.empty() && *std::max_element(expected.begin(), expected.end()) >= 128)
      for (int& q : expected) q = q == 255 ? 60 : static_cast<int>(-10 * std::log10((255.0 - q) / 255.0));
    // HasQuality must be true only when at least one base has a non-zero quality.
    bool anyQuality = std::any_of(expected.begin(), expected.end(), [](int q) { return q != 0; });
    EXPECT_EQ(seq.HasQuality(), anyQuality) << name;
    EXPECT_EQ(QualitiesOrZeros(seq), expected) << name;
  }
}

TEST(ScfReader, VersionThreeSamplesOfEveryWidthAndCount) {
  // Counts around the groups of eight the decoder works in, values that jump
  // across the whole range of the width so that the running sums wrap.
  for (uint32_t width : {1u, 2u}) {
    for (uint32_t points : {1u, 7u, 8u, 9u, 16u, 23u}) {
      const uint32_t top = width == 1 ? 0xFF : 0xFFFF;
      // A 128-byte header, followed by four channels of points samples of width bytes each.
      std::vector<uint8_t> image(128 + 4 * points * width, 0);
      std::vector<std::vector<int32_t>> expected(4);
      for (uint32_t k = 0; k < 4; ++k) {
        uint32_t previous = 0, previousDiff = 0;
        for (uint32_t i = 0; i < points; ++i) {
          // Adding top on every third point forces large jumps, so the differences wrap at the
          // sample width.
          uint32_t v = (i * 40503u + k * 9973u + (i % 3 == 0 ? top : 0)) & top;
          expected[k].push_back(static_cast<int32_t>(v));
          // Each stored value is the second difference masked to the width, so the reader must
          // undo two running sums that wrap at that width.
          uint32_t diff = v - previous, stored = (diff - previousDiff) & top;
          previous = v;
          previousDiff = diff;
          uint8_t* at = &image[128 + (k * points + i) * width];
          if (width == 1)
            at[0] = static_cast<uint8_t>(stored);
          else
            WriteBE16(at, static_cast<uint16_t>(stored));
        }
      }
      std::memcpy(image.data(), ".scf", 4);
      WriteBE32(&image[4], points);
      WriteBE32(&image[8], 128);
      WriteBE32(&image[24], static_cast<uint32_t>(image.size()));
      WriteBE32(&image[32], static_cast<uint32_t>(image.size()));
      std::memcpy(&image[36], "3.00", 4);
      WriteBE32(&image[40], width);
      CScfRead scf;
      // Only the header fields set below are filled in; the rest of the 128 bytes stay zero.
      ASSERT_TRUE(scf.LoadImage(image));
      CTraces traces;
      traces.ReadScfSamples(scf, nullptr);
      ASSERT_EQ(traces.GetPointCount(), static_cast<int>(points));
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(traces.GetChannel(k).m_samples, expected[k]) << width << "-byte samples, " << points << " points";
    }
  }
}

TEST(ScfReader, VersionsTwoAndThreeReadTheSame) {
  CTraceSequence s2, s3;
  CTraces t2, t3;
  ReadScf(TestDataPath("scf/version2.scf"), s2, t2);
  ReadScf(TestDataPath("scf/version3.scf"), s3, t3);
  EXPECT_EQ(s2.GetLength(), 1106);
  EXPECT_EQ(s2.GetResidueView(), s3.GetResidueView());
  EXPECT_EQ(s2.GetQualities(), s3.GetQualities());
  EXPECT_EQ(s2.GetPeakArray(), s3.GetPeakArray());
  for (char letter : {'A', 'C', 'G', 'T'}) EXPECT_EQ(Channel(t2, letter), Channel(t3, letter));
}

TEST(AbifWriter, EditedCopyReadsBackInProgramBiopythonAndIolib) {
  for (const char* name : {"abif/310.ab1", "abif/3730.ab1", "abif/test.fsa"}) {
    std::string path = TestDataPath(name);
    CAbiRead abi;
    AbiContent c;
    ReadAbi(path, c, &abi);
    // An edit: one base replaced, one inserted (its peak interpolated), one gap that is never written.
    if (c.edited.GetLength() > 20) {
      // A base replaced, a base inserted and a gap added, as the comment above lists.
      c.edited.SetBasePeak(5, 1, 'G', 30, -1);
      c.edited.SetBasePeak(10, 0, 'A', 20, -1);
      c.edited.SetBasePeak(15, 0, ' ', 0, -1);
    }
    ScratchFile out(std::vector<uint8_t>{}, "edited.ab1");
    abi.SaveEditedCopy(out.Path(), u"Sample \u00e9", u"a comment", c.edited, c.unedited, c.traces, false);

    AbiContent back;
    ReadAbi(out.Path(), back);
    CTraceSequence expected = c.edited;
    // The gap is never written, so the file read back is compared with the edit minus its gaps.
    expected.RemoveGaps();
    EXPECT_EQ(back.edited.GetResidueView(), expected.GetResidueView()) << name;
    EXPECT_EQ(back.edited.GetPeakArray(), expected.GetPeakArray()) << name;
    EXPECT_EQ(back.edited.GetQualities(), expected.GetQualities()) << name;
    EXPECT_EQ(back.unedited.GetResidueView(), c.unedited.GetResidueView()) << name;
    EXPECT_EQ(back.name, u"Sample \u00e9");
    EXPECT_EQ(back.comment, u"a comment");
    for (char letter : {'A', 'C', 'G', 'T'}) EXPECT_EQ(Channel(back.traces, letter), Channel(c.traces, letter));
    // An empty edited sequence (as in test.fsa) skips the external readers.
    if (c.edited.IsEmpty()) continue;
    auto bio = Biopython(out.Path());
    EXPECT_EQ(bio[0], c.unedited.GetResidueView()) << name;
    EXPECT_EQ(bio[4], expected.GetResidueView()) << name;
    ExpectSameAsIolib(out.Path(), expected, c.traces);
  }
}

TEST(AbifWriter, WideValuesAndSortedDirectory) {
  CTraces traces;
  traces.Allocate(4, 3);
  const char letters[] = "GATC";
  for (int k = 0; k < 4; ++k) {
    traces.m_channels[k].m_base = letters[k];
    // 40000 + k does not fit 16 bits and -5 is negative, so the wide values must survive writing.
    traces.m_channels[k].m_samples = {0, 40000 + k, -5};
  }
  traces.ComputeMaximum();
  CTraceSequence seq;
  seq.SetBasePeak(0, 0, 'A', 40, 1);
  seq.SetBasePeak(1, 0, 'C', 50, 40000);
  ScratchFile file(std::vector<uint8_t>{}, "new.ab1");
  {
    CAbiWrite out(file.Path(), 8);
    traces.WriteAbif(out, 9);
    // Sequences are written under 2 before 1, out of order, so the directory check below shows the
    // writer sorts its entries.
    seq.WriteAbif(out, 2);
    seq.WriteAbif(out, 1);
    out.WriteDirectory();
  }
  CAbiRead abi;
  AbiContent back;
  ReadAbi(file.Path(), back, &abi);
  EXPECT_EQ(back.edited.GetResidueView(), "AC");
  // The peak 40000 lies past the three-point trace and comes back as 2, the last sample.
  EXPECT_EQ(back.edited.GetPeakArray(), (std::vector<int32_t>{1, 2}));  // the peak past the trace is kept inside it
  EXPECT_EQ(Channel(back.traces, 'T'), (std::vector<int>{0, 40002, -5}));
  for (int i = 1; i < abi.GetEntryCount(); ++i) {
    const CAbifEntry &a = abi.GetEntry(i - 1), &b = abi.GetEntry(i);
    // Entries must be ordered by tag, read as a big-endian 32-bit number, then by entry number.
    EXPECT_TRUE(ReadBE32(a.m_tag) < ReadBE32(b.m_tag) || (ReadBE32(a.m_tag) == ReadBE32(b.m_tag) && a.m_nNumber < b.m_nNumber));
  }
}

TEST(ScfSections, SamplesAndBasesWrittenReadBackEqual) {
  CTraceSequence seq;
  CTraces traces;
  ReadScf(TestDataPath("scf/version3.scf"), seq, traces);
  seq.SetBasePeak(3, 0, ' ', 0, -1);  // a gap is not written
  // 70000 on the next line is above the 16-bit range and comes back as 65535, as the expected
  // values below show.
  traces.m_channels[0].m_samples[0] = -7;  // below the unsigned range: clamped to 0, never wrapped
  traces.m_channels[1].m_samples[1] = 70000;

  ScratchFile file(std::vector<uint8_t>{}, "sections.scf");
  int64_t bases;
  {
    CFile out(file.Path(), CFile::modeCreate | CFile::modeWrite);
    // A blank header is written first and overwritten after the sections, once the number of bases
    // written is known.
    std::vector<uint8_t> header(128, 0);
    out.Write(header.data(), header.size());
    traces.WriteScfSamples(out);
    bases = seq.WriteScfBases(out);
    uint32_t points = static_cast<uint32_t>(traces.GetPointCount());
    std::memcpy(header.data(), ".scf", 4);
    WriteBE32(&header[4], points);
    WriteBE32(&header[8], 128);
    WriteBE32(&header[12], static_cast<uint32_t>(bases));
    // Bases start after four channels of two-byte samples: 128 + 8 × points.
    WriteBE32(&header[24], 128 + 8 * points);
    WriteBE32(&header[32], 128);
    std::memcpy(&header[36], "3.10", 4);
    WriteBE32(&header[40], 2);
    out.Seek(0);
    out.Write(header.data(), header.size());
  }
  // One less than the sequence length, because the gap added above is skipped.
  EXPECT_EQ(bases, seq.GetLength() - 1);
  CTraceSequence seqBack;
  CTraces tracesBack;
  ReadScf(file.Path(), seqBack, tracesBack);
  CTraceSequence expected = seq;
  expected.RemoveGaps();
  EXPECT_EQ(seqBack.GetResidueView(), expected.GetResidueView());
  EXPECT_EQ(seqBack.GetQualities(), expected.GetQualities());
  EXPECT_EQ(seqBack.GetPeakArray(), expected.GetPeakArray());
  // The expected samples are set to the clamped values the file holds before comparing.
  traces.m_channels[0].m_samples[0] = 0;
  traces.m_channels[1].m_samples[1] = 65535;
  for (char letter : {'A', 'C', 'G', 'T'}) EXPECT_EQ(Channel(tracesBack, letter), Channel(traces, letter));
  ExpectSameAsIolib(file.Path(), seqBack, tracesBack);
}

// ------------------------------------------------------------ damaged files

std::u16string AbiError(const std::vector<uint8_t>& bytes) {
  // Returns the message text after the file name's closing quote and space, or "accepted" when the
  // file reads without error.
  ScratchFile file(bytes, "damaged.ab1");
  AbiContent c;
  try {
    ReadAbi(file.Path(), c);
  } catch (const CInvalidFileException& e) {
    std::u16string text = e.GetErrorText();
    return text.substr(text.find(u"\" ") + 2);
  }
  return u"accepted";
}

int FindInlineEntry(const std::vector<uint8_t>& b, uint16_t type) {
  // Header bytes 18 and 26 hold the directory's entry count and its offset.
  uint32_t count = ReadBE32(&b[18]), dir = ReadBE32(&b[26]);
  for (uint32_t i = 0; i < count; ++i)
    if (ReadBE16(&b[dir + 28 * i + 8]) == type && ReadBE32(&b[dir + 28 * i + 16]) <= 4) return int(dir + 28 * i);
  return -1;
}

TEST(AbifReader, DamagedCopiesAreRefusedWithTheirMessage) {
  // Each case damages one field of a good 310.ab1 and expects this exact message, or "accepted".
  const std::u16string corrupt = u"is not a recognised file type or the data is corrupted.";
  const std::u16string version = u"is in unsupported version of the ABIF file format.\r\n";
  const std::vector<uint8_t> good = ReadAllBytes(TestDataPath("abif/310.ab1"));
  uint32_t dir = ReadBE32(&good[26]);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::u16string expected;
  } cases[] = {
      {"127 bytes", [](auto& b) { b.resize(127); }, corrupt},
      {"truncated inside the directory", [&](auto& b) { b.resize(dir + 100); }, corrupt},
      {"truncated inside the data", [](auto& b) { b.resize(b.size() / 2); }, corrupt},
      {"directory offset 127", [](auto& b) { WriteBE32(&b[26], 127); }, corrupt},
      {"version 200", [](auto& b) { WriteBE16(&b[4], 200); }, version},
      {"version 199", [](auto& b) { WriteBE16(&b[4], 199); }, u"accepted"},
      {"entry count 0", [](auto& b) { WriteBE32(&b[18], 0); }, corrupt},
      {"count whose 32-bit product wraps", [](auto& b) { WriteBE32(&b[18], 0x0924924A); }, corrupt},
      {"negative count", [](auto& b) { WriteBE32(&b[18], 0x80000001); }, corrupt},
      {"inline entry with a large count",
       [](auto& b) { WriteBE32(&b[FindInlineEntry(b, 4) + 12], 0x40000000); }, corrupt},
      {"data past the end",
       [&](auto& b) {
         int e = -1;
         for (uint32_t i = 0; e < 0; ++i)
           if (ReadBE32(&b[dir + 28 * i + 16]) > 4) e = int(dir + 28 * i);
         // Moves the data of the first entry holding more than 4 bytes to 2 bytes before the end,
         // so its data runs past the file.
         WriteBE32(&b[e + 20], static_cast<uint32_t>(b.size() - 2));
       },
       corrupt},
      {"element count overflowing the data",
       [&](auto& b) {
         int e = -1;
         for (uint32_t i = 0; e < 0; ++i)
           if (ReadBE32(&b[dir + 28 * i + 16]) > 4 && ReadBE16(&b[dir + 28 * i + 10]) == 2) e = int(dir + 28 * i);
         // 0x80000001 elements of the first outside entry whose element-size field reads 2.
         WriteBE32(&b[e + 12], 0x80000001);
       },
       corrupt},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_EQ(AbiError(bytes), c.expected) << c.what;
  }
}

TEST(ScfReader, DamagedCopiesAreRefused) {
  const std::vector<uint8_t> good = ReadAllBytes(TestDataPath("scf/version3.scf"));
  // Truncations, huge counts at offsets 4 and 12, a huge value at offset 32 and a version starting
  // with '4'. Each must end in a CInvalidFileException.
  std::function<void(std::vector<uint8_t>&)> damages[] = {
      [](auto& b) { b.resize(100); },
      [](auto& b) { b.resize(b.size() / 2); },
      [](auto& b) { WriteBE32(&b[4], 0xFFFFFFFF); },
      [](auto& b) { WriteBE32(&b[12], 0x40000000); },
      [](auto& b) { WriteBE32(&b[32], 0xFFFFFFF0); },
      [](auto& b) { b[36] = '4'; },
  };
  for (auto& damage : damages) {
    std::vector<uint8_t> bytes = good;
    damage(bytes);
    ScratchFile file(bytes, "damaged.scf");
    CTraceSequence seq;
    CTraces traces;
    EXPECT_THROW(ReadScf(file.Path(), seq, traces), CInvalidFileException);
  }
}

}  // namespace

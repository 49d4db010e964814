// The SFF reader against the FASTA and quality files Biopython wrote for the
// same ten reads, and clip rules and faults on variants made from them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/core/ByteOrder.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "seqdata/Sequence.h"
#include "seqdata/Sff.h"
#include "seqdata/TraceSequence.h"
#include "appcore/ActivityMask.h"
#include "appcore/FileExceptions.h"
#include "MaskWatch.h"
#include "support/TestData.h"

namespace {

using Bytes = std::vector<uint8_t>;

// name -> text of each record of a FASTA or quality file (lines joined by a blank).
std::vector<std::pair<std::string, std::string>> ReadRecords(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::pair<std::string, std::string>> records;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      records.push_back({line.substr(1, line.find(' ') - 1), ""});
    } else if (!records.empty()) {
      records.back().second += line + " ";
    }
  }
  return records;
}

std::string NoBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct Read {
  std::string name;
  CNucSequence seq;
};

std::vector<Read> ReadAll(const std::string& path) {
  CInputFile file(path);
  file.TakeLength();
  SffHeader header(file);
  std::vector<int64_t> offsets;
  EXPECT_EQ(header.ListReads(file, offsets), 10u);
  std::vector<Read> reads;
  for (int64_t offset : offsets) {
    SffReadHeader rh(file, offset);
    Read r;
    r.name = Utf16ToUtf8(rh.m_Name);
    r.seq.ReadSffRead(file, header, rh, offset);
    reads.push_back(std::move(r));
  }
  return reads;
}

bool Loads(const Bytes& bytes) {
  ScratchFile f(bytes, "t.sff");
  try {
    ReadAll(f.Path());
    return true;
  } catch (const CInvalidFileException&) {
    return false;
  }
}

const std::string kSff = "sff/E3MFGYR02_random_10_reads.sff";
constexpr size_t kFirstRead = 440;  // header length of the test files, index at the end

}  // namespace

TEST(SffReader, ReadsEveryLayoutAsBiopythonDoes) {
  auto trimmed = ReadRecords(TestDataPath("sff/E3MFGYR02_random_10_reads.fasta"));
  auto trimmedQual = ReadRecords(TestDataPath("sff/E3MFGYR02_random_10_reads.qual"));
  auto full = ReadRecords(TestDataPath("sff/E3MFGYR02_random_10_reads_no_trim.fasta"));
  auto fullQual = ReadRecords(TestDataPath("sff/E3MFGYR02_random_10_reads_no_trim.qual"));
  ASSERT_EQ(trimmed.size(), 10u);
  for (const char* name : {"E3MFGYR02_random_10_reads.sff", "E3MFGYR02_alt_index_at_end.sff",
                           "E3MFGYR02_index_at_start.sff", "E3MFGYR02_index_in_middle.sff",
                           "E3MFGYR02_no_manifest.sff"}) {
    SCOPED_TRACE(name);
    auto reads = ReadAll(TestDataPath(std::string("sff/") + name));
    ASSERT_EQ(reads.size(), 10u);
    for (size_t i = 0; i < reads.size(); ++i) {
      const CNucSequence& s = reads[i].seq;
      EXPECT_EQ(reads[i].name, full[i].first);
      EXPECT_EQ(std::string(s.GetResidueView()), Upper(NoBlanks(full[i].second)));
      std::string quals;
      for (uint8_t q : s.GetQualities()) quals += std::to_string(q) + " ";
      EXPECT_EQ(NoBlanks(quals), NoBlanks(fullQual[i].second));
      int64_t left = s.GetLeftTrim() < 0 ? 0 : s.GetLeftTrim();
      int64_t right = s.GetRightTrim() < 0 ? s.GetLength() : s.GetRightTrim();
      EXPECT_EQ(std::string(s.GetResidueView().substr(left, right - left)), NoBlanks(trimmed[i].second));
      std::string keptQuals;
      for (int64_t k = left; k < right; ++k) keptQuals += std::to_string(s.GetQualities()[k]) + " ";
      EXPECT_EQ(NoBlanks(keptQuals), NoBlanks(trimmedQual[i].second));
      EXPECT_TRUE(s.HasQuality());
      EXPECT_TRUE(s.m_bShortRead);
    }
  }
}

TEST(SffReader, ClipRules) {
  struct Case {
    uint16_t qualLeft, qualRight, adapterLeft, adapterRight;
    int64_t left, right;
  };
  const Case cases[] = {
      {0, 0, 0, 0, -1, -1},        // nothing set
      {5, 200, 0, 0, 4, 200},      // quality clips only
      {5, 0, 10, 150, 9, 150},     // the larger left wins, a right of 0 is not set
      {1, 200, 0, 180, 0, 180},    // both rights set: the smaller wins
      {50, 20, 0, 0, 49, 49},      // right before left: empty kept part
      {0, 400, 0, 0, -1, -1},      // right at or past the end: none
      {0xFFFF, 0, 0, 0, 265, -1},  // left past the end: the whole read is cut
  };
  Bytes good = ReadAllBytes(TestDataPath(kSff));
  ASSERT_EQ(ReadBE32(&good[kFirstRead + 4]), 265u);  // the first read has 265 bases
  for (const auto& c : cases) {
    Bytes bytes = good;
    WriteBE16(&bytes[kFirstRead + 8], c.qualLeft);
    WriteBE16(&bytes[kFirstRead + 10], c.qualRight);
    WriteBE16(&bytes[kFirstRead + 12], c.adapterLeft);
    WriteBE16(&bytes[kFirstRead + 14], c.adapterRight);
    ScratchFile f(bytes, "clip.sff");
    auto reads = ReadAll(f.Path());
    EXPECT_EQ(reads[0].seq.GetLeftTrim(), c.left) << c.qualLeft << " " << c.adapterLeft;
    EXPECT_EQ(reads[0].seq.GetRightTrim(), c.right) << c.qualRight << " " << c.adapterRight;
  }
}

TEST(SffReader, RecordLayout) {
  CInputFile file(TestDataPath(kSff));
  file.TakeLength();
  SffHeader header(file);
  EXPECT_EQ(header.m_nFlowsPerRead, 400);
  EXPECT_EQ(header.m_Key, "TCAG");
  EXPECT_EQ(header.m_FlowChars.substr(0, 8), "TACGTACG");
  EXPECT_EQ(file.GetPosition(), kFirstRead);
  SffReadHeader read(file, kFirstRead);
  read.m_nBases = 100;
  EXPECT_EQ(read.GetRecordLength(header), read.m_nHeaderLength + 1104u);

  // A name of 300 bytes is read whole.
  Bytes bytes(kFirstRead, 0);
  Bytes src = ReadAllBytes(TestDataPath(kSff));
  std::copy(src.begin(), src.begin() + kFirstRead, bytes.begin());
  Bytes rh(16, 0);
  WriteBE16(&rh[0], 16 + 304);
  WriteBE16(&rh[2], 300);
  bytes.insert(bytes.end(), rh.begin(), rh.end());
  bytes.insert(bytes.end(), 300, 'n');
  ScratchFile f(bytes, "name.sff");
  CInputFile named(f.Path());
  named.TakeLength();
  EXPECT_EQ(SffReadHeader(named, kFirstRead).m_Name, std::u16string(300, u'n'));
}

TEST(SffReader, RefusesDamagedFiles) {
  Bytes good = ReadAllBytes(TestDataPath(kSff));
  ASSERT_TRUE(Loads(good));
  Bytes version = good;
  version[7] = 2;
  Bytes format = good;
  format[30] = 2;
  std::string text = "This text mentions .sff files but is none.\n";
  const std::pair<const char*, Bytes> cases[] = {
      {"version 2", version},
      {"flowgram format 2", format},
      {"text", Bytes(text.begin(), text.end())},
      {"cut in the header", Bytes(good.begin(), good.begin() + 20)},
      {"cut in a read header", Bytes(good.begin(), good.begin() + kFirstRead + 10)},
      {"cut in the last read", Bytes(good.begin(), good.begin() + 16000)},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(Loads(bytes)) << name;
  // A base count beyond the file is refused before anything is allocated for it.
  Bytes huge = good;
  WriteBE32(&huge[kFirstRead + 4], 0x7FFFFFF0);
  EXPECT_FALSE(Loads(huge));
}

// A cut file never opens with fewer reads than its header counts, wherever
// the index stands: cut inside a read, at a read's start, inside the index
// or just after one that stands between the reads, it is refused by
// recognition and by the reader alike. A cut that leaves every read whole
// and only loses an index stored after them still opens.
TEST(SffReader, ACutFileIsRefusedWhereverItsIndexStands) {
  struct Case {
    const char* file;
    size_t cut;  // 0: the whole file
    bool opens;
    const char* where;
  };
  const Case cases[] = {
      {"E3MFGYR02_index_in_middle.sff", 8000, false, "inside read 4"},
      {"E3MFGYR02_index_in_middle.sff", 8904, false, "where the index begins"},
      {"E3MFGYR02_index_in_middle.sff", 9000, false, "inside the index"},
      {"E3MFGYR02_index_in_middle.sff", 9672, false, "just after the index"},
      {"E3MFGYR02_index_in_middle.sff", 12000, false, "inside read 6"},
      {"E3MFGYR02_index_in_middle.sff", 0, true, "whole"},
      {"E3MFGYR02_index_at_start.sff", 1000, false, "inside the index"},
      {"E3MFGYR02_index_at_start.sff", 1208, false, "just after the index"},
      {"E3MFGYR02_index_at_start.sff", 9672, false, "where read 5 begins"},
      {"E3MFGYR02_index_at_start.sff", 0, true, "whole"},
      {"E3MFGYR02_alt_index_at_end.sff", 8904, false, "where read 5 begins"},
      {"E3MFGYR02_alt_index_at_end.sff", 16824, true, "after the last read"},
      {"E3MFGYR02_no_manifest.sff", 12000, false, "inside read 6"},
      {"E3MFGYR02_no_manifest.sff", 16900, true, "inside the index after the reads"},
      {"E3MFGYR02_random_10_reads.sff", 16000, false, "inside the last read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " cut " + std::to_string(c.cut) + ", " + c.where);
    Bytes bytes = ReadAllBytes(TestDataPath(std::string("sff/") + c.file));
    if (c.cut) {
      ASSERT_LT(c.cut, bytes.size());
      bytes.resize(c.cut);
    }
    ScratchFile f(bytes, "cut.sff");
    EXPECT_EQ(Loads(bytes), c.opens);
    CInputFile file;
    bool recognised = false;
    try {
      file.OpenAndDetectType(f.Path());
      recognised = true;
    } catch (const CInvalidFileException& e) {
      EXPECT_NE(Utf16ToUtf8(e.GetErrorText()).find("cut.sff"), std::string::npos);
    }
    if (c.opens) {
      ASSERT_TRUE(recognised);
      EXPECT_EQ(file.m_nFileType, kFileSff);
      EXPECT_EQ(file.m_RecordOffsets.size(), 10u);
    } else {
      // A cut inside the last read's data is caught when that read is read.
      EXPECT_EQ(recognised, c.cut == 16000);
    }
  }
}

TEST(SffReader, ActivityBitIsSetOnlyWhileReading) {
  g_ActivityMask = 0;
  Bytes good = ReadAllBytes(TestDataPath(kSff));
  good.resize(25);
  EXPECT_FALSE(Loads(good));
  EXPECT_EQ(g_ActivityMask.load(), 0u);
  ReadAll(TestDataPath(kSff));
  EXPECT_EQ(g_ActivityMask.load(), 0u);
  // Set while each read fills its sequence.
  CInputFile file(TestDataPath(kSff));
  file.TakeLength();
  SffHeader header(file);
  std::vector<int64_t> offsets;
  ASSERT_EQ(header.ListReads(file, offsets), 10u);
  for (int64_t offset : offsets) {
    SffReadHeader rh(file, offset);
    MaskWatching<CNucSequence> seq;
    EXPECT_EQ(g_ActivityMask.load(), 0u);
    seq.ReadSffRead(file, header, rh, offset);
    EXPECT_TRUE(seq.AlwaysSaw(kActReadSff)) << offset;
    EXPECT_EQ(g_ActivityMask.load(), 0u);
  }
}

TEST(SffReader, TraceSequenceTakesTheRead) {
  CInputFile file(TestDataPath(kSff));
  file.TakeLength();
  SffHeader header(file);
  SffReadHeader read(file, kFirstRead);
  CTraceSequence seq;
  seq.ReadSffRead(file, header, read, kFirstRead);
  EXPECT_EQ(seq.GetLength(), 265);
  EXPECT_EQ(seq.GetPeakArray().size(), 265u);
  EXPECT_EQ(seq.GetDoublePeakThreshold(), -1);
}

// Chromatograms as the documents hold them: read from real ABIF, SCF and ZTR
// files and checked against Biopython and io_lib, then saved as SCF and as
// new ABIF files that those readers and ours read back the same.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "platform/core/ByteOrder.h"
#include "platform/core/File.h"
#include "platform/core/SpareVectors.h"
#include "platform/core/Text.h"
#include "seqdata/Chromatogram.h"
#include "seqdata/InputFile.h"
#include "seqdata/ScfFile.h"
#include "seqdata/TraceComments.h"
#include "support/TestData.h"

namespace {

// Returns the text after the last dot. With no dot, rfind gives npos, adding 1 wraps it to 0, and
// the whole path is returned.
std::string Ext(const std::string& path) { return path.substr(path.rfind('.') + 1); }

// Picks the reader by extension: "ab1" and "fsa" go to the ABIF reader, "scf" to the SCF reader,
// and any other extension to the ZTR reader. A failing reader's exception passes straight to the
// caller, which the fake.ab1 case relies on.
void Load(CChromatogram& c, const std::string& path) {
  CInputFile file(path);
  file.TakeLength();
  std::string ext = Ext(path);
  if (ext == "ab1" || ext == "fsa")
    c.LoadAbif(file);
  else if (ext == "scf")
    c.LoadScf(file);
  else
    c.LoadZtr(file);
}

// std::getline drops each '\n', so a trailing newline adds no empty last line, while a '\r' before
// it stays in the line.
std::vector<std::string> Lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// trace_dump's lines from [Header] up to [Info]: header numbers, bases with
// peaks and probabilities, and the four traces. The format number always
// names the file's kind, and the clip lines are io_lib's reading of the SCF
// header's clip fields, which the program leaves 0 (its trims travel in the
// comments and are compared through our reader).
std::vector<std::string> TraceDumpBody(const std::string& path) {
  // A nonzero exit status is reported as a failure, but the output is still parsed.
  int status = 0;
  std::string out = RunCommand("trace_dump " + ShellQuote(path) + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0) << path;
  // If "[Info]" is missing, the substring runs to the end of the output.
  size_t from = out.find("[Header]"), to = out.find("[Info]");
  // Without a "[Header]" line the dump contributes no lines.
  if (from == std::string::npos) return {};
  std::vector<std::string> lines;
  for (const std::string& line : Lines(out.substr(from, to == std::string::npos ? std::string::npos : to - from))) {
    // The clip lines are dropped along with the format line, for the reason given above.
    bool clip = line.find("# leftCutoff") != std::string::npos || line.find("# rightCutoff") != std::string::npos;
    if (line.find("# format") == std::string::npos && !clip) lines.push_back(line);
  }
  return lines;
}

// The first line where two dumps differ (gtest's diff of whole traces is too slow).
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Compares only up to the shorter length. Dumps of 3 and 5 identical lines fall through to the
  // length message "lengths 3 and 5".
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) return "line " + std::to_string(i) + ": " + a[i] + " | " + b[i];
  // An empty result means the dumps agree, which is what the tests expect with EXPECT_EQ against
  // "".
  return a.size() == b.size() ? "" : "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

// The file as a std::string, so the header helpers and find/substr can work on it directly.
std::string Bytes(const std::string& path) {
  std::vector<uint8_t> b = ReadAllBytes(path);
  return std::string(b.begin(), b.end());
}

// Files the writers make, in a folder removed when the tests end.
std::string Temp(const std::string& name) {
  // mkdtemp replaces the six X's with a unique suffix and creates the folder. The destructor
  // removes the folder and everything in it.
  struct Folder {
    std::string path;
    Folder() {
      char tmpl[] = "/tmp/chromatogram-test-XXXXXX";
      path = mkdtemp(tmpl);
    }
    ~Folder() { std::filesystem::remove_all(path); }
  };
  // A function-local static is built on the first call only, so every name lands in one folder
  // that is removed at program exit. A name reused across iterations or tests overwrites the
  // earlier file.
  static Folder folder;
  return folder.path + "/" + name;
}

// What our own reader gives back, for comparisons after a round trip.
struct Reading {
  std::string bases;
  std::vector<int32_t> peaks;
  std::vector<int> qualities;
  // Trim indices as the sequence reports them. Elsewhere in this file a value below 0 is treated
  // as no trim.
  int64_t left, right;
  std::u16string name, comment;
  int lane, primer;
  float spacing;
  bool reversed;
};

// Copies the fields a round trip must preserve. Qualities are read one base at a time through the
// pointer GetQualityData returns for index i.
Reading Read(const CChromatogram& c) {
  Reading r;
  r.bases = std::string(c.m_sequence.GetResidueView());
  r.peaks = c.m_sequence.GetPeakArray();
  for (int64_t i = 0; i < c.m_sequence.GetLength(); ++i) r.qualities.push_back(*c.m_sequence.GetQualityData(i));
  r.left = c.m_sequence.GetLeftTrim();
  r.right = c.m_sequence.GetRightTrim();
  r.name = c.m_name;
  r.comment = c.m_comment;
  r.lane = c.m_nLane;
  r.primer = c.m_nPrimer;
  r.spacing = c.m_fSpacing;
  r.reversed = c.m_bReversed;
  return r;
}

// Compares every Reading field except comment. Spacing is allowed to differ by up to 0.006 instead
// of being compared exactly.
void ExpectSameReading(const Reading& a, const Reading& b, const std::string& what) {
  EXPECT_EQ(a.bases, b.bases) << what;
  EXPECT_EQ(a.peaks, b.peaks) << what;
  EXPECT_EQ(a.qualities, b.qualities) << what;
  EXPECT_EQ(a.left, b.left) << what;
  EXPECT_EQ(a.right, b.right) << what;
  EXPECT_EQ(a.name, b.name) << what;
  EXPECT_EQ(a.lane, b.lane) << what;
  EXPECT_EQ(a.primer, b.primer) << what;
  EXPECT_NEAR(a.spacing, b.spacing, 0.006) << what;
  EXPECT_EQ(a.reversed, b.reversed) << what;
}

// Channels are matched by base letter, not position, so formats that order the four channels
// differently still compare equal. Point counts must match first. A missing letter in b stops the
// check, and channels of b that a lacks are not examined.
void ExpectSameTraces(const CTraces& a, const CTraces& b, const std::string& what) {
  ASSERT_EQ(a.GetPointCount(), b.GetPointCount()) << what;
  for (int k = 0; k < a.GetChannelCount(); ++k) {
    int j = 0;
    while (j < b.GetChannelCount() && b.GetChannel(j).m_base != a.GetChannel(k).m_base) ++j;
    ASSERT_LT(j, b.GetChannelCount()) << what << " channel " << a.GetChannel(k).m_base;
    EXPECT_EQ(a.GetChannel(k).m_samples, b.GetChannel(j).m_samples) << what << " channel " << a.GetChannel(k).m_base;
  }
}

// Fields of an SCF header as the tests inspect them. version is the four characters stored at
// offset 36, such as "3.10".
struct ScfHeader {
  uint32_t samples, bases, commentsSize, commentsOffset, codeSet, privateSize, privateOffset;
  std::string version;
};

// Reads big-endian words at fixed offsets: samples at 4, bases at 12, comment size at 28, comment
// offset at 32, code set at 44, private size at 48 and private offset at 52. The input must hold
// at least 56 bytes.
ScfHeader Header(const std::string& bytes) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  return {ReadBE32(p + 4),  ReadBE32(p + 12), ReadBE32(p + 28), ReadBE32(p + 32),
          ReadBE32(p + 44), ReadBE32(p + 48), ReadBE32(p + 52), bytes.substr(36, 4)};
}

// The stored comment size counts the terminating NUL, so one less is taken. With offset 9328 and
// size 21, the text is 20 bytes.
std::string Comments(const std::string& bytes) {
  ScfHeader h = Header(bytes);
  return bytes.substr(h.commentsOffset, h.commentsSize - 1);
}

// ------------------------------------------------------------ reading

struct BioMeta {
  std::string sample;
  int lane = -1;
  double spacing = 0;
  std::string rund1, rund2, runt1, runt2;
  std::string pbas2;
};

// Biopython prints eight lines in a fixed order: sample, lane, spacing, the four run date and time
// entries, then PBAS2. A missing SMPL1 prints an empty line, and a missing LANE1 prints -1.
BioMeta Biopython(const std::string& path) {
  const char* script =
      "import sys\n"
      "from Bio import SeqIO\n"
      "raw = SeqIO.read(sys.argv[1], 'abi').annotations['abif_raw']\n"
      "s = raw.get('SMPL1')\n"
      "print(s.decode('utf-8') if s is not None else '')\n"
      "print(raw.get('LANE1', -1))\n"
      "print(raw.get('SPAC1', 0))\n"
      "for k in ('RUND1', 'RUND2', 'RUNT1', 'RUNT2'): print(raw.get(k, ''))\n"
      "print(raw.get('PBAS2', b'').decode())\n";
  int status = 0;
  auto lines = Lines(RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path), &status));
  EXPECT_EQ(status, 0) << path;
  // Pads a short output with empty strings so the fixed indices below stay in range.
  lines.resize(8);
  BioMeta m;
  m.pbas2 = lines[7];
  m.sample = lines[0];
  // An empty lane line becomes -2, which differs from the -1 Python prints for a missing LANE1, so
  // an absent line never passes as "no lane".
  m.lane = lines[1].empty() ? -2 : std::stoi(lines[1]);
  m.spacing = lines[2].empty() ? -1 : std::stod(lines[2]);
  m.rund1 = lines[3], m.rund2 = lines[4], m.runt1 = lines[5], m.runt2 = lines[6];
  return m;
}

// Months are stored from 0, hence the +1. A zero-based month of 3 prints as "04".
std::string IsoDate(const CRunDate& d) {
  if (!d.HasDate()) return "";
  char s[32];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d", d.m_nYear, d.m_nMonth + 1, d.m_nDay);
  return s;
}

std::string IsoTime(const CRunDate& d) {
  if (!d.HasTime()) return "";
  char s[32];
  std::snprintf(s, sizeof s, "%02d:%02d:%02d", d.m_nHour, d.m_nMinute, d.m_nSecond);
  return s;
}

// Every test file in the three folders must load, keep each peak inside its trace, and survive an
// SCF save and reload with the same bases and point count. The one text file must instead throw.
TEST(ChromatogramTest, EveryChromatogramOpensAndSavesAsScf) {
  std::string out = Temp("every.scf");
  for (const char* dir : {"abif", "scf", "ztr"})
    for (const auto& entry : std::filesystem::directory_iterator(TestDataPath(dir))) {
      const std::string path = entry.path().string();
      CChromatogram c;
      if (entry.path().filename() == "fake.ab1") {
        // Text, not ABIF: the reader refuses it.
        EXPECT_ANY_THROW(Load(c, path));
        continue;
      }
      ASSERT_NO_THROW(Load(c, path)) << path;
      for (int32_t p : c.m_sequence.GetPeakArray())
        ASSERT_TRUE(p >= 0 && (p < c.m_traces.GetPointCount() || c.m_traces.GetPointCount() == 0)) << path;
      // Each iteration overwrites the same "every.scf".
      c.WriteScfFile(out, false, u"");
      CChromatogram back;
      Load(back, out);
      EXPECT_EQ(back.m_sequence.GetResidueView(), c.m_sequence.GetResidueView()) << path;
      EXPECT_EQ(back.m_traces.GetPointCount(), c.m_traces.GetPointCount()) << path;
    }
}

// Checks our ABIF metadata against Biopython's raw entries: sample name, lane, spacing within
// 1e-4, and run start and end dates and times as ISO strings.
TEST(ChromatogramTest, AbifMetadataAsBiopythonReadsIt) {
  for (const char* file : {"abif/310.ab1", "abif/3100.ab1", "abif/3730.ab1", "abif/no_smpl1.ab1"}) {
    std::string path = TestDataPath(file);
    CChromatogram c;
    Load(c, path);
    BioMeta bio = Biopython(path);
    EXPECT_EQ(Utf16ToUtf8(c.m_name), bio.sample) << file;
    EXPECT_EQ(c.m_nLane, bio.lane) << file;
    EXPECT_NEAR(c.m_fSpacing, bio.spacing, 1e-4) << file;
    EXPECT_EQ(IsoDate(c.m_runStart), bio.rund1) << file;
    EXPECT_EQ(IsoDate(c.m_runEnd), bio.rund2) << file;
    EXPECT_EQ(IsoTime(c.m_runStart), bio.runt1) << file;
    EXPECT_EQ(IsoTime(c.m_runEnd), bio.runt2) << file;
    // Compares addresses. The creation date must be the run end object itself when the end has a
    // date, and otherwise the run start.
    EXPECT_EQ(&c.GetCreationRunDate(), c.m_runEnd.HasDate() ? &c.m_runEnd : &c.m_runStart);
    // The instrument's own calls are the original sequence.
    EXPECT_EQ(std::string(c.GetOriginalSequence()->GetResidueView()), bio.pbas2) << file;
  }
  // A file without SMPL1, lane, primer or run dates must come back with -1 for lane and primer and
  // no dates.
  CChromatogram none;
  Load(none, TestDataPath("abif/no_smpl1.ab1"));
  EXPECT_EQ(none.m_nLane, -1);
  EXPECT_EQ(none.m_nPrimer, -1);
  EXPECT_FALSE(none.m_runStart.HasDate());
  EXPECT_FALSE(none.m_runEnd.HasDate());
}

// Renames the first directory entry with the tag (in the loaded image).
std::vector<uint8_t> RenameAbifTag(std::vector<uint8_t> bytes, const char* from, const char* to) {
  // The ABIF header holds the entry count at byte 18 and the directory offset at byte 26, both
  // big-endian. Each entry is 28 bytes and starts with its four-character tag.
  uint32_t count = ReadBE32(&bytes[18]), dir = ReadBE32(&bytes[26]);
  for (uint32_t i = 0; i < count; ++i)
    if (std::memcmp(&bytes[dir + 28 * i], from, 4) == 0) {
      // Only the first matching entry is renamed. The vector is taken by value, so the caller's
      // bytes stay unchanged.
      std::memcpy(&bytes[dir + 28 * i], to, 4);
      break;
    }
  return bytes;
}

// The primer position is read from ASPt. When only PPOS exists it comes from there, and with
// neither it is -1.
TEST(ChromatogramTest, PrimerPositionFromAsptElsePpos) {
  std::vector<uint8_t> bytes = ReadAllBytes(TestDataPath("abif/3730.ab1"));
  CChromatogram original;
  Load(original, TestDataPath("abif/3730.ab1"));
  ASSERT_GE(original.m_nPrimer, 0);
  // The same number stored under PPOS only.
  ScratchFile ppos(RenameAbifTag(bytes, "ASPt", "PPOS"), "ppos.ab1");
  CChromatogram c;
  Load(c, ppos.Path());
  EXPECT_EQ(c.m_nPrimer, original.m_nPrimer);
  // Renames both tags to names the reader does not look for, so neither source remains.
  ScratchFile neither(RenameAbifTag(RenameAbifTag(bytes, "ASPt", "XXXX"), "PPOS", "YYYY"), "none.ab1");
  CChromatogram d;
  Load(d, neither.Path());
  EXPECT_EQ(d.m_nPrimer, -1);
}

// An SCF file whose comment block is replaced and whose private block is
// given; built from a real file by our own writer's layout.
std::string ScfWithComments(const std::string& source, const std::string& comments, const std::string& block) {
  std::string bytes = Bytes(TestDataPath(source));
  ScfHeader h = Header(bytes);
  // Keeps the header, samples and bases, that is, everything before the source's comment block.
  std::string out = bytes.substr(0, h.commentsOffset);
  uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
  // The size counts the NUL appended below.
  WriteBE32(p + 28, static_cast<uint32_t>(comments.size() + 1));
  WriteBE32(p + 48, static_cast<uint32_t>(block.size()));
  // The private block follows the comments and their NUL. With a 1000-byte prefix and 10 bytes of
  // comments it starts at 1011, and with no block the offset is 0.
  WriteBE32(p + 52, block.empty() ? 0 : static_cast<uint32_t>(out.size() + comments.size() + 1));
  out += comments;
  out += '\0';
  out += block;
  return out;
}

// A 9-byte private block: the tag "CCUT", left and right as little-endian 16-bit values, then a
// reversed flag byte. A -1 is stored as 0xFFFF.
std::string Ccut(int16_t left, int16_t right, uint8_t reversed) {
  std::string b = "CCUT";
  b.resize(9);
  WriteLE16(&b[4], static_cast<uint16_t>(left));
  WriteLE16(&b[6], static_cast<uint16_t>(right));
  b[8] = static_cast<char>(reversed);
  return b;
}

// Builds SCF files with chosen comments and private blocks, then checks the name, trims and
// direction our reader takes from them. An empty NAME gives way to SMPL, and a CCUT of -1,-1 means
// no trims.
TEST(ChromatogramTest, ScfNamesTrimsAndDirectionFromCommentsAndBlock) {
  struct Case {
    const char* what;
    std::string comments, block;
    std::u16string name;
    bool trimmed, reversed;
  } cases[] = {
      {"empty NAME, SMPL", "NAME=\nSMPL=sample 7\n", "", u"sample 7", false, false},
      {"NAME wins", "NAME=n1\nSMPL=s1\n", "", u"n1", false, false},
      {"CCUT only", "", Ccut(200, 3000, 0), u"", true, false},
      {"CCUT -1", "", Ccut(-1, -1, 0), u"", false, false},
      {"CCUT reversed", "", Ccut(-1, -1, 1), u"", false, true},
      {"RevC", "RevC=1\n", "", u"", false, true},
      {"neither", "LANE=4\nPRIM=12\nSPAC=10.5\n", "", u"", false, false},
  };
  for (const Case& k : cases) {
    ScratchFile f(ScfWithComments("scf/version3.scf", k.comments, k.block), "derived.scf");
    std::vector<uint8_t> b = ReadAllBytes(f.Path());
    CChromatogram c;
    Load(c, f.Path());
    EXPECT_EQ(c.m_name, k.name) << k.what;
    // A trim of -1 means none, so the file counts as trimmed when either side is 0 or more.
    EXPECT_EQ(c.m_sequence.GetLeftTrim() >= 0 || c.m_sequence.GetRightTrim() >= 0, k.trimmed) << k.what;
    EXPECT_EQ(c.m_bReversed, k.reversed) << k.what;
    if (k.trimmed) {
      // CCUT holds sample positions, so the expected trims are the bases found at samples 200 and
      // 3000.
      EXPECT_EQ(c.m_sequence.GetLeftTrim(), c.m_sequence.FindBaseAtSample(200)) << k.what;
      EXPECT_EQ(c.m_sequence.GetRightTrim(), c.m_sequence.FindBaseAtSample(3000)) << k.what;
    }
  }
  // A later "LANE=x" must not replace the earlier LANE=4, as the expectation of 4 below shows.
  ScratchFile f(ScfWithComments("scf/version3.scf", "LANE=4\nPRIM=12\nSPAC=10.5\nLANE=x\n", ""), "derived.scf");
  CChromatogram c;
  Load(c, f.Path());
  EXPECT_EQ(c.m_nLane, 4);
  EXPECT_EQ(c.m_nPrimer, 12);
  EXPECT_FLOAT_EQ(c.m_fSpacing, 10.5f);
}

// ------------------------------------------------------------ SCF writer

std::vector<std::string> CommentKeys(const std::string& path) {
  // io_lib's get_comment prints the comment lines. Each key is the text before the first '='.
  std::vector<std::string> keys;
  for (const std::string& line : Lines(RunCommand("get_comment " + ShellQuote(path) + " 2>/dev/null")))
    if (line.find('=') != std::string::npos) keys.push_back(line.substr(0, line.find('=')));
  return keys;
}

// An SCF saved from ABIF, SCF or ZTR sources must dump, extract and list in io_lib the same as the
// source, with version 3.10 and no comment key twice. Our own reader must also get back the same
// reading and traces.
TEST(ChromatogramTest, SavedScfReadsInIolibAsTheSource) {
  for (const char* file : {"abif/3730.ab1", "scf/310-iolib.scf", "scf/3100-iolib.scf", "scf/3730-iolib.scf",
                           "ztr/3730.ztr", "ztr/310.ztr"}) {
    std::string source = TestDataPath(file);
    CChromatogram c;
    Load(c, source);
    std::string out = Temp("saved.scf");
    c.WriteScfFile(out, false, u"source.ab1");
    EXPECT_EQ(FirstDifference(TraceDumpBody(out), TraceDumpBody(source)), "") << file;
    EXPECT_EQ(RunCommand("extract_seq " + ShellQuote(out)), RunCommand("extract_seq " + ShellQuote(source))) << file;
    EXPECT_EQ(RunCommand("extract_qual " + ShellQuote(out)), RunCommand("extract_qual " + ShellQuote(source)))
        << file;
    EXPECT_NE(RunCommand("scf_info " + ShellQuote(out)).find("3.10"), std::string::npos) << file;
    std::vector<std::string> keys = CommentKeys(out);
    std::map<std::string, int> seen;
    // seen[k] counts occurrences, so a second copy of a key fails with that key named.
    for (const std::string& k : keys) EXPECT_EQ(++seen[k], 1) << file << " key " << k;
    // And our reader takes back what was written.
    CChromatogram back;
    Load(back, out);
    ExpectSameReading(Read(back), Read(c), file);
    ExpectSameTraces(back.m_traces, c.m_traces, file);
  }
}

// Writes variants of one SCF and checks the header, the optional CCUT block and the comment lines,
// then reads each file back. base holds more than 100 bases so that trims 10 and 90 fall inside
// it.
TEST(ChromatogramTest, ScfHeaderPrivateBlockAndCommentLines) {
  CChromatogram base;
  Load(base, TestDataPath("scf/version3.scf"));
  const int64_t n = base.m_sequence.GetLength();
  ASSERT_GT(n, 100);
  struct Case {
    const char* what;
    std::function<void(CChromatogram&)> change;
    bool modified;
    uint32_t privateSize;
    int16_t left, right;
    uint8_t flag;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"untouched", [](CChromatogram&) {}, false, 0, 0, 0, 0, {}, {"EDIT=", "RevC=", "CLRG=", "COMM="}},
      {"trimmed", [](CChromatogram& c) { c.m_sequence.SetTrims(10, 90); }, false, 9, 0, 0, 0, {"CLRG=10,80\n"}, {}},
      {"reversed", [](CChromatogram& c) { c.ReverseComplement(); }, false, 9, -1, -1, 1, {"RevC=1\n"}, {"CLRG="}},
      {"modified", [](CChromatogram&) {}, true, 0, 0, 0, 0, {"EDIT="}, {}},
      {"two-line comment", [](CChromatogram& c) { c.m_comment = u"a\r\nb\r\n"; }, false, 0, 0, 0, 0,
       {"COMM=a\\nb\n"}, {}},
      {"one-line comment", [](CChromatogram& c) { c.m_comment = u"only\r\n"; }, false, 0, 0, 0, 0, {"COMM=only\n"},
       {"\\n"}},
  };
  for (const Case& k : cases) {
    // Each case starts from a copy of base, so no change leaks into the next case.
    CChromatogram c = base;
    k.change(c);
    std::string out = Temp("header.scf");
    c.WriteScfFile(out, k.modified, u"");
    std::string bytes = Bytes(out);
    ScfHeader h = Header(bytes);
    EXPECT_EQ(h.version, "3.10") << k.what;
    EXPECT_EQ(h.samples, static_cast<uint32_t>(c.m_traces.GetPointCount())) << k.what;
    EXPECT_EQ(h.bases, static_cast<uint32_t>(n)) << k.what;
    EXPECT_EQ(h.codeSet, base.m_nCodeSet) << k.what;
    // The comments follow a 128-byte header, 8 bytes per sample and 12 per base. For 1000 samples
    // and 100 bases that is 128 + 8000 + 1200 = 9328.
    EXPECT_EQ(h.commentsOffset, 128 + 8 * h.samples + 12 * h.bases) << k.what;
    EXPECT_EQ(bytes[h.commentsOffset + h.commentsSize - 1], '\0') << k.what;
    EXPECT_EQ(h.privateSize, k.privateSize) << k.what;
    if (k.privateSize) {
      // The CCUT block must be the last 9 bytes of the file.
      ASSERT_EQ(h.privateOffset + 9, bytes.size()) << k.what;
      const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data()) + h.privateOffset;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 4), "CCUT");
      SamplePair expected = c.m_sequence.GetTrimSamples();
      // A reversed file carries -1 for both trims. Otherwise the block holds the trims converted
      // to sample positions.
      EXPECT_EQ(static_cast<int16_t>(ReadLE16(b + 4)), k.flag ? k.left : expected.first) << k.what;
      EXPECT_EQ(static_cast<int16_t>(ReadLE16(b + 6)), k.flag ? k.right : expected.second) << k.what;
      EXPECT_EQ(b[8], k.flag) << k.what;
    } else {
      // Without a block the offset is 0 and the comments end the file.
      EXPECT_EQ(h.privateOffset, 0u) << k.what;
      EXPECT_EQ(h.commentsOffset + h.commentsSize, bytes.size()) << k.what;
    }
    std::string comments = Comments(bytes);
    for (const std::string& s : k.present) EXPECT_NE(comments.find(s), std::string::npos) << k.what << " " << s;
    for (const std::string& s : k.absent) EXPECT_EQ(comments.find(s), std::string::npos) << k.what << " " << s;
    CChromatogram back;
    Load(back, out);
    ExpectSameReading(Read(back), Read(c), k.what);
  }
  // Today's date in the EDIT line.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string out = Temp("edit.scf");
  base.WriteScfFile(out, true, u"");
  char edit[64];
  std::snprintf(edit, sizeof edit, "EDIT=%s %d %d\n", g_MonthAbbreviations[local.tm_mon], local.tm_mday,
                local.tm_year + 1900);
  EXPECT_NE(Comments(Bytes(out)).find(edit), std::string::npos);
}

TEST(ChromatogramTest, TrimBeyondSixteenBitsWritesNoBlock) {
  CChromatogram c;
  Load(c, TestDataPath("abif/3730.ab1"));
  // A longer trace whose last base lies past sample 32767, trimmed there.
  for (int k = 0; k < 4; ++k) c.m_traces.GetChannel(k).m_samples.resize(40000, 7);
  c.m_traces.m_nPoints = 40000;
  const int64_t far = c.m_sequence.GetLength() - 1;
  c.m_sequence.GetPeakBuffer()[static_cast<size_t>(far)] = 39000;
  // Trims only on the right. The left is -1, meaning no left trim.
  c.m_sequence.SetTrims(-1, far);
  // The right trim lies past 0x7FFF, which a signed 16-bit CCUT field cannot hold, so no block is
  // written.
  ASSERT_GT(c.m_sequence.GetTrimSamples().second, 0x7FFF);
  std::string out = Temp("far.scf");
  c.WriteScfFile(out, false, u"");
  std::string bytes = Bytes(out);
  EXPECT_EQ(Header(bytes).privateSize, 0u);
  // The trim still travels in the comments.
  CChromatogram back;
  Load(back, out);
  // The trim comes back from the comment lines alone.
  EXPECT_EQ(back.m_sequence.GetRightTrim(), far);
}

// Saving an SCF keeps its other comment lines exactly once, replaces NAME with the current name,
// and drops EDIT and the CM05 line. The lines must also be readable through the machine, dye set
// and software getters.
TEST(ChromatogramTest, ScfSaveOfAnScfKeepsOtherLinesOnce) {
  std::string comments =
      "MACH=ABI 3730\nDYEP=KB.mob\nTPSW=KB 1.2\nEDIT=Jan 1 2001\nNAME=old\nCM05=x\nCOMM=hello\nLANE=3\n"
      "SPAC=12.25\nSIGN=A=1,C=2,G=3,T=4\nXTRA=keep me\n";
  ScratchFile f(ScfWithComments("scf/version3.scf", comments, ""), "kept.scf");
  CChromatogram c;
  Load(c, f.Path());
  EXPECT_EQ(c.GetMachineName(), "ABI 3730");
  EXPECT_EQ(c.GetDyeSet(), "KB.mob");
  EXPECT_EQ(c.GetSoftwareVersion(), "KB 1.2");
  c.m_name = u"renamed";
  std::string out = Temp("kept.scf");
  c.WriteScfFile(out, false, u"");
  std::string written = Comments(Bytes(out));
  for (const char* line : {"MACH=ABI 3730\n", "DYEP=KB.mob\n", "TPSW=KB 1.2\n", "XTRA=keep me\n", "NAME=renamed\n",
                           "LANE=3\n", "SPAC=12.25\n", "SIGN=A=1,C=2,G=3,T=4\n", "COMM=hello\n"}) {
    size_t at = written.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    // Searches again after the first hit, so a second copy of the line fails the test.
    EXPECT_EQ(written.find(line, at + 1), std::string::npos) << line;
  }
  for (const char* gone : {"EDIT=", "NAME=old", "CM05="}) EXPECT_EQ(written.find(gone), std::string::npos) << gone;
}

// Checks the source-format lines of an SCF saved from ABIF and from ZTR. DATN repeats the name
// passed to the writer. The ABIF save expects code set 4 plus machine, base-caller, dye and
// run-date lines; the ZTR save expects code set 2.
TEST(ChromatogramTest, AbifAndZtrSourcesNameThemselves) {
  CChromatogram abi;
  Load(abi, TestDataPath("abif/3730.ab1"));
  std::string out = Temp("abi.scf");
  abi.WriteScfFile(out, false, u"3730.ab1");
  std::string comments = Comments(Bytes(out));
  EXPECT_EQ(Header(Bytes(out)).codeSet, 4u);
  for (const char* line : {"DATF=ABI\n", "DATN=3730.ab1\n", "CONV=Tessarin 2.1.5\n", "MACH=", "BCSW=", "DYEP=",
                           "STRT=", "STOP=", "RUND="})
    EXPECT_NE(comments.find(line), std::string::npos) << line;
  CChromatogram ztr;
  Load(ztr, TestDataPath("ztr/3730.ztr"));
  out = Temp("ztr.scf");
  ztr.WriteScfFile(out, false, u"3730.ztr");
  comments = Comments(Bytes(out));
  EXPECT_EQ(Header(Bytes(out)).codeSet, 2u);
  for (const char* line : {"DATF=ZTR\n", "DATN=3730.ztr\n", "CONV=Tessarin 2.1.5\n"})
    EXPECT_NE(comments.find(line), std::string::npos) << line;
}

TEST(ChromatogramTest, RunDateLines) {
  // Month 3 is zero-based and prints as "Apr".
  CRunDate start, end, dateOnly, none;
  start.m_nYear = 2003, start.m_nMonth = 3, start.m_nDay = 5, start.m_nHour = 10, start.m_nMinute = 11,
  start.m_nSecond = 2;
  end = start;
  end.m_nHour = 12;
  dateOnly = start;
  // Hour 60 is not a valid time, so dateOnly prints only its date and the RUND line, which needs
  // both full stamps, is left out.
  dateOnly.m_nHour = 60;
  struct Case {
    CRunDate a, b;
    const char* text;
  } cases[] = {
      {start, end,
       "STRT=Apr 5, 2003, 10:11:02\nSTOP=Apr 5, 2003, 12:11:02\nRUND=20030405.101102 - 20030405.121102\n"},
      {dateOnly, end, "STRT=Apr 5, 2003\nSTOP=Apr 5, 2003, 12:11:02\n"},
      {none, end, "STOP=Apr 5, 2003, 12:11:02\n"},
      {none, none, ""},
  };
  // A run point without a date writes no line at all, and two such points give an empty string.
  for (const Case& k : cases) EXPECT_EQ(FormatRunDateComments(k.a, k.b), k.text);
  // The lines read back as they were.
  CRunDate a, b;
  // Round trip: parsing the formatted lines must give back the same dates and times.
  ReadRunDateComment(FormatRunDateComments(start, end).c_str(), a, b);
  EXPECT_EQ(IsoDate(a) + IsoTime(a), IsoDate(start) + IsoTime(start));
  EXPECT_EQ(IsoDate(b) + IsoTime(b), IsoDate(end) + IsoTime(end));
}

// ------------------------------------------------------------ ABIF export

struct BioRead {
  std::string seq, quals, ploc2, pbas1, sample, cmnt;
  int lane = -2;
};

// Biopython prints seven lines: sequence, qualities, PLOC2, PBAS1, SMPL1, LANE1 and the repr of
// CMNT1. Missing lines are padded so the indices below stay valid.
BioRead BiopythonRead(const std::string& path) {
  const char* script =
      "import sys\n"
      "from Bio import SeqIO\n"
      "r = SeqIO.read(sys.argv[1], 'abi')\n"
      "raw = r.annotations['abif_raw']\n"
      "print(str(r.seq))\n"
      "print(' '.join(map(str, r.letter_annotations.get('phred_quality', []))))\n"
      "print(' '.join(map(str, raw.get('PLOC2', []))))\n"
      "print(raw.get('PBAS1', b'').decode())\n"
      "print(raw.get('SMPL1', b'').decode('utf-8'))\n"
      "print(raw.get('LANE1', -1))\n"
      "print(repr(raw.get('CMNT1')))\n";
  int status = 0;
  auto lines = Lines(RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path), &status));
  EXPECT_EQ(status, 0) << path;
  lines.resize(7);
  BioRead r{lines[0], lines[1], lines[2], lines[3], lines[4], lines[6]};
  r.lane = lines[5].empty() ? -2 : std::stoi(lines[5]);
  return r;
}

// Space-separated with no trailing space, matching Python's ' '.join output.
std::string Joined(const std::vector<int32_t>& v) {
  std::string s;
  for (int32_t x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
  return s;
}

std::string JoinedQualities(const CTraceSequence& seq) {
  std::string s;
  for (int64_t i = 0; i < seq.GetLength(); ++i) s += (s.empty() ? "" : " ") + std::to_string(*seq.GetQualityData(i));
  return s;
}

// An ABIF file written from SCF and ZTR sources must read the same in Biopython, in io_lib's ABI
// reader converted to SCF, and in our reader. Qualities are compared only when the source has
// them.
TEST(ChromatogramTest, ExportedAbifReadsTheSameInBiopythonIolibAndOurs) {
  for (const char* file : {"scf/version3.scf", "scf/310-iolib.scf", "scf/3100-iolib.scf", "scf/3730-iolib.scf",
                           "ztr/3730.ztr"}) {
    CChromatogram c;
    Load(c, TestDataPath(file));
    // An empty name is replaced with one containing a non-ASCII letter, so SMPL1 must carry UTF-8.
    if (c.m_name.empty()) c.m_name = u"sample ä";
    std::string out = Temp("export.ab1");
    c.WriteAbifFile(out);
    BioRead bio = BiopythonRead(out);
    EXPECT_EQ(bio.seq, std::string(c.m_sequence.GetResidueView())) << file;
    // The exported file carries the same calls in PBAS1 and PBAS2.
    EXPECT_EQ(bio.pbas1, bio.seq) << file;
    EXPECT_EQ(bio.ploc2, Joined(c.m_sequence.GetPeakArray())) << file;
    if (c.m_sequence.HasQuality()) {
      EXPECT_EQ(bio.quals, JoinedQualities(c.m_sequence)) << file;
    }
    EXPECT_EQ(Utf8ToUtf16(bio.sample), c.m_name) << file;
    EXPECT_EQ(bio.lane, c.m_nLane) << file;
    // io_lib through its ABI reader, dumped as SCF.
    std::string viaIolib = Temp("iolib.scf");
    int status = 0;
    // io_lib reads the ABIF from stdin and writes SCF to stdout; only the exit status is checked
    // here.
    RunCommand("convert_trace -in_format abi -out_format scf < " + ShellQuote(out) + " > " + ShellQuote(viaIolib),
               &status);
    EXPECT_EQ(status, 0) << file;
    CChromatogram io;
    Load(io, viaIolib);
    EXPECT_EQ(std::string(io.m_sequence.GetResidueView()), std::string(c.m_sequence.GetResidueView())) << file;
    EXPECT_EQ(io.m_sequence.GetPeakArray(), c.m_sequence.GetPeakArray()) << file;
    ExpectSameTraces(c.m_traces, io.m_traces, std::string(file) + " via io_lib");
    // Our own reader.
    CChromatogram back;
    Load(back, out);
    Reading expected = Read(c);
    ExpectSameReading(Read(back), expected, file);
    // After export the original sequence equals the current one.
    EXPECT_EQ(back.m_original.GetResidueView(), back.m_sequence.GetResidueView()) << file;
    ExpectSameTraces(back.m_traces, c.m_traces, file);
  }
}

TEST(ChromatogramTest, ExportedAbifEntries) {
  CChromatogram base;
  Load(base, TestDataPath("scf/version3.scf"));
  base.m_name = u"s";
  // Returns null when the tag and number are absent, so checks can test presence. Several checks
  // dereference the result directly and so require the entry to exist.
  auto entry = [](CAbiRead& abi, const char* tag, int number) -> const CAbifEntry* {
    int i = abi.FindEntry(tag, static_cast<uint32_t>(number));
    return i < 0 ? nullptr : &abi.GetEntry(i);
  };
  struct Case {
    const char* what;
    std::function<void(CChromatogram&)> change;
    std::function<void(CAbiRead&, const CChromatogram&)> check;
  } cases[] = {
      {"comment of line breaks", [](CChromatogram& c) { c.m_comment = u"\r\n\r\n"; },
       [&](CAbiRead& a, const CChromatogram&) {
         const CAbifEntry* e = entry(a, "CMNT", 1);
         ASSERT_NE(e, nullptr);
         // A comment of only line breaks still writes CMNT, holding just its length byte.
         EXPECT_EQ(e->m_nElementCount, 1u);  // the length byte alone
       }},
      {"primer 32767", [](CChromatogram& c) { c.m_nPrimer = 32767; },
       [&](CAbiRead& a, const CChromatogram&) {
         // 32767 is the largest value a short holds, so it stays kAbifShort; 32768 must switch to
         // kAbifLong.
         EXPECT_EQ(entry(a, "ASPt", 1)->m_nElementType, kAbifShort);
         EXPECT_EQ(a.GetInt(a.FindEntry("ASPt", 1)), 32767);
       }},
      {"primer 32768", [](CChromatogram& c) { c.m_nPrimer = 32768; },
       [&](CAbiRead& a, const CChromatogram&) {
         EXPECT_EQ(entry(a, "ASPt", 1)->m_nElementType, kAbifLong);
         EXPECT_EQ(a.GetInt(a.FindEntry("ASPt", 1)), 32768);
       }},
      {"time without a date",
       [](CChromatogram& c) {
         // A cleared run start with only an hour set writes RUNT 1 but no RUND 1.
         c.m_runStart = CRunDate();
         c.m_runStart.m_nHour = 9;
       },
       [&](CAbiRead& a, const CChromatogram&) {
         EXPECT_NE(entry(a, "RUNT", 1), nullptr);
         EXPECT_EQ(entry(a, "RUND", 1), nullptr);
       }},
      {"invalid date and time",
       [](CChromatogram& c) {
         // Day 0 and hour 25 make the start invalid, so neither RUND 1 nor RUNT 1 is written. The
         // end is valid, and its zero-based month 2 reads back as "03".
         c.m_runStart.m_nYear = 2001, c.m_runStart.m_nDay = 0, c.m_runStart.m_nHour = 25;
         c.m_runEnd.m_nYear = 2001, c.m_runEnd.m_nDay = 3, c.m_runEnd.m_nMonth = 2, c.m_runEnd.m_nHour = 7;
       },
       [&](CAbiRead& a, const CChromatogram&) {
         EXPECT_EQ(entry(a, "RUND", 1), nullptr);
         EXPECT_EQ(entry(a, "RUNT", 1), nullptr);
         CRunDate end;
         a.GetRunDateTime(2, end);
         EXPECT_EQ(IsoDate(end) + " " + IsoTime(end), "2001-03-03 07:00:00");
       }},
      {"reversed, lane, spacing",
       [](CChromatogram& c) {
         c.ReverseComplement();
         c.m_nLane = 7;
         c.m_fSpacing = 12.5f;
       },
       [&](CAbiRead& a, const CChromatogram&) {
         EXPECT_EQ(a.GetInt(a.FindEntry("RevC", 1)), 1);
         EXPECT_EQ(a.GetInt(a.FindEntry("LANE", 1)), 7);
         EXPECT_FLOAT_EQ(a.GetFloat(a.FindEntry("SPAC", 1)), 12.5f);
       }},
      {"samples above 0x7FFF",
       [](CChromatogram& c) {
         c.m_traces.GetChannel(1).m_samples[5] = 40000;
         c.m_traces.GetChannel(2).m_samples[6] = 70000;
       },
       [&](CAbiRead& a, const CChromatogram&) {
         // One sample above 0x7FFF in channels 1 and 2 widens all four DATA entries, 9 through 12,
         // to kAbifLong.
         for (int n = 9; n <= 12; ++n) EXPECT_EQ(entry(a, "DATA", n)->m_nElementType, kAbifLong);
       }},
  };
  for (const Case& k : cases) {
    CChromatogram c = base;
    k.change(c);
    std::string out = Temp("entries.ab1");
    c.WriteAbifFile(out);
    CAbiRead abi;
    CInputFile file(out);
    file.TakeLength();
    abi.ReadDirectory(file);
    k.check(abi, c);
    // DATA 9 stays short in every case except the wide-sample one.
    EXPECT_EQ(entry(abi, "DATA", 9)->m_nElementType, k.what == std::string("samples above 0x7FFF") ? kAbifLong
                                                                                                    : kAbifShort);
    // Biopython accepts every file the writer makes.
    BioRead bio = BiopythonRead(out);
    EXPECT_EQ(bio.seq, std::string(c.m_sequence.GetResidueView())) << k.what;
    CChromatogram back;
    Load(back, out);
    ExpectSameTraces(back.m_traces, c.m_traces, k.what);
  }
}

// A single sample of 50000 must come back unchanged in Biopython and in our reader. Each channel's
// maximum is compared as one line.
TEST(ChromatogramTest, WideSamplesAgreeWithBiopython) {
  CChromatogram c;
  Load(c, TestDataPath("scf/version3.scf"));
  c.m_traces.GetChannel(0).m_samples[100] = 50000;
  std::string out = Temp("wide.ab1");
  c.WriteAbifFile(out);
  const char* script =
      "import sys\n"
      "from Bio import SeqIO\n"
      "raw = SeqIO.read(sys.argv[1], 'abi').annotations['abif_raw']\n"
      "print(' '.join(str(max(raw['DATA%d' % n])) for n in (9, 10, 11, 12)))\n";
  std::string bio = RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(out));
  CChromatogram back;
  Load(back, out);
  std::string ours;
  for (int k = 0; k < 4; ++k) {
    const auto& s = back.m_traces.GetChannel(k).m_samples;
    ours += (k ? " " : "") + std::to_string(*std::max_element(s.begin(), s.end()));
  }
  // Python's print adds the trailing newline.
  EXPECT_EQ(bio, ours + "\n");
  EXPECT_NE(ours.find("50000"), std::string::npos);
}

// A ZTR file gives only a run end, and the ABIF writer must store it as the second RUND entry, not
// the first.
TEST(ChromatogramTest, ZtrRunDateIsTheRunEnd) {
  CChromatogram c;
  Load(c, TestDataPath("ztr/3730.ztr"));
  ASSERT_TRUE(c.m_runEnd.HasDate());
  EXPECT_FALSE(c.m_runStart.HasDate());
  std::string out = Temp("ztr.ab1");
  c.WriteAbifFile(out);
  CAbiRead abi;
  CInputFile file(out);
  file.TakeLength();
  abi.ReadDirectory(file);
  EXPECT_LT(abi.FindEntry("RUND", 1), 0);
  EXPECT_GE(abi.FindEntry("RUND", 2), 0);
}

// ------------------------------------------------------------ dialog helpers

struct FakeDialog {
  // Records each text by item id, so a test can see which items were set and with what.
  std::map<int, std::u16string> items;
  void SetDlgItemText(int id, const std::u16string& text) { items[id] = text; }
};

TEST(ChromatogramTest, InformationTextsFromAbifEntriesAndScfComments) {
  CChromatogram c;
  Load(c, TestDataPath("abif/3730.ab1"));
  FakeDialog d;
  // The machine, dye set and software entries fill their items, while id 999 with index -1 must
  // set nothing.
  SetDlgItemTextFromAbiEntry(d, c.m_abi, kTraceInfoInstrument, c.m_abiInfo.m_nMachine);
  SetDlgItemTextFromAbiEntry(d, c.m_abi, kTraceInfoDyeSet, c.m_abiInfo.m_nDyeSet);
  SetDlgItemTextFromAbiEntry(d, c.m_abi, kTraceInfoSoftware, c.m_abiInfo.m_nSoftware);
  SetDlgItemTextFromAbiEntry(d, c.m_abi, 999, -1);
  const char* script =
      "import sys\n"
      "from Bio import SeqIO\n"
      "raw = SeqIO.read(sys.argv[1], 'abi').annotations['abif_raw']\n"
      "print(raw['MCHN1'].decode())\n"
      "print((raw.get('DySN1') or raw.get('PDMF1')).decode())\n"
      "print((raw.get('SVER2') or raw.get('SVER1')).decode())\n";
  auto bio = Lines(RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " +
                              ShellQuote(TestDataPath("abif/3730.ab1"))));
  ASSERT_EQ(bio.size(), 3u);
  EXPECT_EQ(Utf16ToUtf8(d.items[kTraceInfoInstrument]), bio[0]);
  EXPECT_EQ(Utf16ToUtf8(d.items[kTraceInfoDyeSet]), bio[1]);
  EXPECT_EQ(Utf16ToUtf8(d.items[kTraceInfoSoftware]), bio[2]);
  EXPECT_EQ(d.items.count(999), 0u);

  FakeDialog s;
  // Known keys fill their own items, while NAME, CM01 and RUND appear in none of the checked
  // items. Other lines go to the Other item with CRLF endings, and a line already ending in "\r"
  // does not get a second one.
  FillTraceInfoFromComments("MACH=3730xl\nDYEP=Z\nVER2=v2\nNAME=x\nCM01=y\nRUND=1\nFOO=bar\r\nBAZ=1\n", s);
  EXPECT_EQ(s.items[kTraceInfoInstrument], u"3730xl");
  EXPECT_EQ(s.items[kTraceInfoDyeSet], u"Z");
  EXPECT_EQ(s.items[kTraceInfoSoftware], u"v2");
  EXPECT_EQ(s.items[kTraceInfoOther], u"FOO=bar\r\nBAZ=1\r\n");
  FakeDialog empty;
  // An empty value sets no item.
  FillTraceInfoFromComments("MACH=\n", empty);
  EXPECT_EQ(empty.items.count(kTraceInfoInstrument), 0u);
}

// ------------------------------------------------------------ one file after another

void ReleaseSpares() {
  // Empties the kept byte and sample vectors, so the next read starts on memory no earlier read
  // left.
  CSpareVectors<uint8_t>::Release();
  CSpareVectors<int32_t>::Release();
}

struct FullReading {
  Reading reading;
  CTraces traces;
  // Machine, dye set and software joined by '|'.
  std::string texts;  // the information dialog's
};

FullReading ReadFully(const CChromatogram& c) {
  return {Read(c), c.m_traces, c.GetMachineName() + "|" + c.GetDyeSet() + "|" + c.GetSoftwareVersion()};
}

// Compares a saved reading with a chromatogram read later: fields, traces and the information
// texts.
void ExpectSame(const FullReading& a, const CChromatogram& c, const std::string& what) {
  ExpectSameReading(a.reading, Read(c), what);
  ExpectSameTraces(a.traces, c.m_traces, what);
  EXPECT_EQ(a.texts, ReadFully(c).texts) << what;
}

// Read one after another on a thread, as a user opens files or a tool reads
// many, each file's arrays are made in the memory the files before it left.
// No result may differ from a read on fresh memory or change while later
// files are read, and none may hold much more memory than it needs.
TEST(ChromatogramTest, TracesReadOneAfterAnotherReuseMemoryAndReadTheSame) {
  // Each name is first read with the pools emptied to get its fresh reading. Then two passes read
  // all files in turn on reused memory, while the first file's chromatogram stays alive
  // throughout.
  const std::vector<std::string> names = {
      "abif/310.ab1",         "abif/3100.ab1",      "abif/3730.ab1",        "abif/empty.ab1",
      "abif/no_smpl1.ab1",    "abif/test.fsa",      "scf/13-pilE-F.scf",    "scf/310-iolib.scf",
      "scf/310-v2-8bit.scf",  "scf/3730-iolib.scf", "scf/chad100.scf",      "scf/version2.scf",
      "ztr/310.ztr",          "ztr/3100.ztr",       "ztr/3730.ztr",         "ztr/310-chebyshev.ztr",
      "ztr/version2-from-scf.ztr"};
  std::map<std::string, FullReading> fresh;
  for (const std::string& name : names) {
    ReleaseSpares();
    CChromatogram c;
    Load(c, TestDataPath(name));
    fresh[name] = ReadFully(c);
  }
  ReleaseSpares();
  CChromatogram kept;
  Load(kept, TestDataPath(names[0]));
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string& name : names) {
      CChromatogram c;
      Load(c, TestDataPath(name));
      ExpectSame(fresh[name], c, name);
      const size_t points = static_cast<size_t>(c.m_traces.GetPointCount());
      for (int k = 0; k < c.m_traces.GetChannelCount(); ++k)
        EXPECT_LE(c.m_traces.GetChannel(k).m_samples.capacity(), points + points / 8) << name;
    }
  // The kept first file must still match after all the later reads.
  ExpectSame(fresh[names[0]], kept, "the first file, kept while the others were read");

  // A file read again takes its samples (and an ABIF file its image) from
  // what its first reading left.
  for (const char* name : {"abif/3730.ab1", "scf/3730-iolib.scf", "ztr/3730.ztr"}) {
    ReleaseSpares();
    { CChromatogram first; Load(first, TestDataPath(name)); }
    const size_t samples = CSpareVectors<int32_t>::KeptBytes(), bytes = CSpareVectors<uint8_t>::KeptBytes();
    // The sample pool must hold at least 4 × 16302 int32 values after the first reading.
    EXPECT_GE(samples, 4 * 16302 * sizeof(int32_t)) << name;
    CChromatogram again;
    Load(again, TestDataPath(name));
    // The second reading must take every kept sample vector and leave the pool empty.
    EXPECT_EQ(CSpareVectors<int32_t>::KeptBytes(), 0u) << name;
    if (Ext(name) == "ab1") {
      // The ABIF reading must also take its image from the byte pool, leaving at least 299987
      // fewer kept bytes.
      EXPECT_LE(CSpareVectors<uint8_t>::KeptBytes() + 299987, bytes) << name;
    }
  }
  ReleaseSpares();
}

}  // namespace

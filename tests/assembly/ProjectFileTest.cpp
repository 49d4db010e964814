/*
 * Checks the project file format from both sides. A Python writer builds fixtures of every layout
 * into one temporary folder per process, and their seqdump output must equal the expected dumps
 * written with them. Loading and saving again must reproduce the current layout byte for byte. Cut
 * and damaged files, newer versions and broken link chains must be refused with exceptions, while
 * vector records, trace samples, imported reads, project names and contig numbers are compared
 * with other readers or fixed answers. Loading adds to the global g_VectorSeqs list, so it is
 * emptied around each test and before repeated loads.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "appcore/FileExceptions.h"
#include "assembly/model/ProjectModel.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "seqdata/VectorSeqs.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; an unreadable file gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file with exactly these bytes, with no newline translation.
void WriteText(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The fixtures of every layout, written once per test program by the Python writer.
const std::string& FixtureFolder() {
  // Builds the folder once, on first use, passing the script the folder and the test data root. A
  // failing script is recorded as a test failure, but the folder is still returned.
  static const std::string folder = [] {
    char tmpl[] = "/tmp/projectsXXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    int status = 0;
    RunCommand("/usr/bin/python3 " + ShellQuote(std::string(TESSARIN_SOURCE_DIR) + "/tests/assembly/make_projects.py") +
                   " " + ShellQuote(dir) + " " + ShellQuote(TestDataPath("")),
               &status);
    EXPECT_EQ(status, 0);
    return dir;
  }();
  return folder;
}

// Lists the layout fixtures, sorted by stem so the order is the same on every run. Files with
// "-links" in the stem belong to the link-chain test and are left out.
std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(FixtureFolder()))
    if (e.path().extension() == ".gpj" && e.path().stem().string().find("-links") == std::string::npos)
      names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Makes a new project on each call; a refused file escapes as an exception, which the tests rely
// on.
std::unique_ptr<CSeqProjectCore> Load(const std::string& path) {
  CInputFile file;
  file.OpenAndDetectType(path);
  auto p = std::make_unique<CSeqProjectCore>();
  p->LoadFromInputFile(file);
  return p;
}

void Save(CSeqProjectCore& p, const std::string& path) {
  CFile out(path, CFile::modeCreate | CFile::modeWrite);
  p.WriteProject(out);
}

// seqdump's lines from the settings on.
std::string Dump(const std::string& path) {
  // Compares only from the first line that starts with "settings" and a tab; when there is no such
  // line, the whole output is kept.
  std::string out = RunCommand(std::string(TESSARIN_SEQDUMP) + " " + ShellQuote(path));
  size_t at = out.find("settings\t");
  return at == std::string::npos ? out : out.substr(at);
}

// io_lib's samples of a trace file by channel letter; empty when it cannot read the file.
std::map<char, std::vector<int32_t>> IoLibSamples(const std::string& path) {
  // Drops stderr, so a file trace_dump cannot read yields no sections and an empty map.
  std::istringstream dump(RunCommand("trace_dump " + ShellQuote(path) + " 2>/dev/null"));
  std::map<char, std::vector<int32_t>> samples;
  char channel = 0;
  for (std::string line; std::getline(dump, line);) {
    // A header such as "[A_Trace]" opens a channel, and naming its map entry creates it, so a
    // channel without samples still appears. Any other bracketed header ends the channel, and each
    // non-empty line inside one is read as a sample.
    if (line.size() > 8 && line[0] == '[' && line.find("_Trace]") == 2) {
      channel = line[1];
      samples[channel];
      continue;
    }
    if (!line.empty() && line[0] == '[') channel = 0;
    if (channel && !line.empty()) samples[channel].push_back(std::stoi(line));
  }
  return samples;
}

class ScratchFolder {
 public:
  ScratchFolder() {
    // Memory-backed when there is such a folder: the damage tests write
    // thousands of small files.
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/projectXXXXXX";
    m_path = ::mkdtemp(tmpl.data());
  }
  ~ScratchFolder() {
    std::error_code ec;
    // The error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_path, ec);
  }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

class ProjectFileTest : public ::testing::Test {
 protected:
  // Loads add records to the global vector list, so each test starts and ends with it empty.
  void SetUp() override { g_VectorSeqs.RemoveAll(); }
  void TearDown() override { g_VectorSeqs.RemoveAll(); }
};

}  // namespace

TEST_F(ProjectFileTest, EveryLayoutLoadsAsItsWriterBuiltIt) {
  std::vector<std::string> names = FixtureNames();
  // Expects exactly fourteen layouts; a new or lost fixture fails here.
  ASSERT_EQ(names.size(), 14u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Dump(FixtureFolder() + "/" + name + ".gpj"), ReadText(FixtureFolder() + "/" + name + ".expected"));
  }
}

TEST_F(ProjectFileTest, WriteReadWriteIsByteIdenticalAndKeepsEveryField) {
  ScratchFolder tmp;
  for (const std::string& name : FixtureNames()) {
    SCOPED_TRACE(name);
    // Empties the list for each fixture, so records from an earlier load cannot change what this
    // one writes.
    g_VectorSeqs.RemoveAll();
    auto first = Load(FixtureFolder() + "/" + name + ".gpj");
    Save(*first, tmp.File("a.gpj"));
    auto second = Load(tmp.File("a.gpj"));
    Save(*second, tmp.File("b.gpj"));
    const std::string a = ReadText(tmp.File("a.gpj"));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, ReadText(tmp.File("b.gpj")));
    // Whatever layout was read, the writer puts down the tag and the current version bytes.
    EXPECT_EQ(a.substr(0, 6), std::string("spj1\x0f\x02", 6));
    // What the current layout cannot say differently: the same dump.
    EXPECT_EQ(Dump(tmp.File("a.gpj")), ReadText(FixtureFolder() + "/" + name + ".expected"));
  }
}

TEST_F(ProjectFileTest, DamagedFilesAreRefusedCleanly) {
  ScratchFolder tmp;
  const std::string path = tmp.File("damaged.gpj");
  for (const char* name : {"v0100", "v0146-huffman", "v0162", "v020F"}) {
    SCOPED_TRACE(name);
    const std::string whole = ReadText(FixtureFolder() + "/" + std::string(name) + ".gpj");
    // Cut at every byte: a refusal, never a crash. Only the last four bytes
    // (the naming mode) may go without one.
    for (size_t n = 0; n < whole.size(); ++n) {
      WriteText(path, whole.substr(0, n));
      g_VectorSeqs.RemoveAll();
      bool optional = std::string(name) == "v020F" && n >= whole.size() - 4;
      if (optional) {
        EXPECT_NO_THROW(Load(path)) << n;
      } else {
        EXPECT_THROW(Load(path), CException) << "cut at " << n;
      }
    }
    // Every four bytes in turn raised to a huge count, or made negative.
    for (uint32_t value : {0x7FFFFFF0u, 0x00FFFFFFu, 0xFFFFFFFEu}) {
      for (size_t at = 6; at + 4 <= whole.size(); ++at) {
        std::string damaged = whole;
        for (int k = 0; k < 4; ++k) damaged[at + k] = char(value >> (8 * k));
        WriteText(path, damaged);
        g_VectorSeqs.RemoveAll();
        try {
          Load(path);
        } catch (const CException&) {
        }
      }
    }
  }
}

TEST_F(ProjectFileTest, OldLinksThatMakeNoChainAreRefused) {
  int refused = 0;
  for (const auto& e : fs::directory_iterator(FixtureFolder())) {
    // Takes only the fixtures whose names start with "bad-links-"; there must be five.
    if (e.path().stem().string().rfind("bad-links-", 0) != 0) continue;
    SCOPED_TRACE(e.path().filename().string());
    EXPECT_THROW(Load(e.path().string()), CInvalidFileException);
    ++refused;
  }
  EXPECT_EQ(refused, 5);
  auto good = Load(FixtureFolder() + "/good-links.gpj");
  ASSERT_EQ(good->m_contigs.size(), 1u);
  // In the good chain the second member's back link leads to the first member.
  EXPECT_EQ(good->m_contigs.front().m_pFirstMember->m_pNext->m_pPrev, good->m_contigs.front().m_pFirstMember);
}

TEST_F(ProjectFileTest, VersionsAndShortFilesGetTheirErrors) {
  ScratchFolder tmp;
  const std::string whole = ReadText(FixtureFolder() + "/v020F.gpj");
  const std::string path = tmp.File("x.gpj");
  // Swaps bytes 4 and 5, after the four tag bytes, for another version while the rest stays as in
  // v020F. The load must throw the version exception, whose text names the release that reads it.
  WriteText(path, whole.substr(0, 4) + std::string("\x10\x02", 2) + whole.substr(6));
  try {
    Load(path);
    ADD_FAILURE() << "a newer version loaded";
  } catch (const CVersionFileException& e) {
    EXPECT_NE(e.GetErrorText().find(u"version 2.1.6 or higher"), std::u16string::npos)
        << Utf16ToUtf8(e.GetErrorText());
  }
  // This other pair must throw the invalid-file exception instead.
  WriteText(path, whole.substr(0, 4) + std::string("\xff\x00", 2) + whole.substr(6));
  EXPECT_THROW(Load(path), CInvalidFileException);
  // A naming mode beyond 2 is ignored; a missing one is no error.
  std::string five = whole;
  // The naming mode sits in the last four bytes; its first byte is set to 5.
  five[five.size() - 4] = 5;
  WriteText(path, five);
  EXPECT_EQ(Load(path)->m_nContigNaming, 0);
  WriteText(path, whole.substr(0, whole.size() - 4));
  EXPECT_EQ(Load(path)->m_nContigNaming, 0);
  // The untouched fixture stores mode 1, so the two zeros above come from the reader.
  EXPECT_EQ(Load(FixtureFolder() + "/v020F.gpj")->m_nContigNaming, 1);
}

TEST_F(ProjectFileTest, VectorRecordsJoinTheListAndReadIdsFollow) {
  // The local list knows the pUC entry under another id, and not the adapter.
  CVectorSeq local;
  local.m_nId = 100;
  local.m_description = u"local pUC";
  local.m_bases = "gtaaaacgacggccagt";
  local.m_nLocation = 0;
  g_VectorSeqs.Add(local);
  auto p = Load(FixtureFolder() + "/v020F.gpj");
  // The list holds two entries, not three: the file's pUC record joins the local entry, and the
  // adapter is added under its own id 8.
  ASSERT_EQ(g_VectorSeqs.GetCount(), 2);
  EXPECT_EQ(g_VectorSeqs.GetAt(1).m_nId, 8);
  EXPECT_EQ(g_VectorSeqs.GetAt(1).m_description, u"adapter");
  const CContigMember* read = p->m_pFirstMember;
  ASSERT_NE(read, nullptr);
  // The read's 5' id has been mapped onto the local entry's id.
  EXPECT_EQ(read->m_nVector5Id, 100);
  EXPECT_EQ(read->m_nVector3Id, 8);
  // Saved again, the project carries the records its reads use, under the local ids.
  ScratchFolder tmp;
  Save(*p, tmp.File("again.gpj"));
  // Empties the list, so the reload can learn id 100 and its description only from the saved file.
  g_VectorSeqs.RemoveAll();
  auto back = Load(tmp.File("again.gpj"));
  ASSERT_EQ(g_VectorSeqs.GetCount(), 2);
  EXPECT_EQ(back->m_pFirstMember->m_nVector5Id, 100);
  EXPECT_EQ(g_VectorSeqs.FindById(100)->m_description, u"local pUC");

  // A location outside 0..3 refuses the file.
  std::string bytes = ReadText(FixtureFolder() + "/v020F.gpj");
  // The first record's location: after the count, id, description, bases record and the two flag bytes.
  size_t at = 6 + 4 + 4 + 4 + 2 * 8 + (4 + 17 + 1 + 4 + 1) + 2;
  ASSERT_EQ(bytes[at], 0);
  bytes[at] = 4;
  WriteText(tmp.File("bad.gpj"), bytes);
  EXPECT_THROW(Load(tmp.File("bad.gpj")), CInvalidFileException);
}

TEST_F(ProjectFileTest, EveryRealTraceComesBackWhole) {
  ScratchFolder tmp;
  // Every trace file of the test data that holds samples.
  std::vector<std::string> files;
  for (const char* folder : {"abif", "scf", "ztr"})
    for (const auto& e : fs::directory_iterator(TestDataPath(folder)))
      files.push_back(std::string(folder) + "/" + e.path().filename().string());
  std::sort(files.begin(), files.end());
  int withTraces = 0;
  for (const std::string& relName : files) {
    const char* rel = relName.c_str();
    SCOPED_TRACE(rel);
    CSeqProjectCore project;
    // Turns all three trims off, so the imported read is stored whole.
    project.m_bTrimVector = project.m_bTrimByQuality = project.m_bTrimFixed = false;
    CInputFile in;
    in.OpenAndDetectType(TestDataPath(rel));
    auto m = std::make_unique<CContigMember>();
    bool reversed = false;
    try {
      in.ImportSequence(m->m_read, m->m_name, &m->m_traces, reversed);
    } catch (const CException&) {
      continue;  // the damaged and fake files of the test data
    }
    if (m->m_traces.GetPointCount() == 0) continue;
    ++withTraces;
    m->m_path = Utf8ToUtf16(TestDataPath(rel));
    // The project owns the member from here on; raw stays valid while the project lives, to the
    // end of this pass.
    CContigMember* raw = m.release();
    project.AppendMember(raw);
    project.ApplyInitialTrims(raw);
    Save(project, tmp.File("t.gpj"));
    auto back = Load(tmp.File("t.gpj"));
    const CContigMember* r = back->m_pFirstMember;
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->m_traces.GetChannelCount(), raw->m_traces.GetChannelCount());
    ASSERT_EQ(r->m_traces.GetPointCount(), raw->m_traces.GetPointCount());
    for (int c = 0; c < r->m_traces.GetChannelCount(); ++c) {
      EXPECT_EQ(r->m_traces.GetChannel(c).m_base, raw->m_traces.GetChannel(c).m_base);
      EXPECT_TRUE(r->m_traces.GetChannel(c).m_samples == raw->m_traces.GetChannel(c).m_samples) << c;
    }
    EXPECT_EQ(r->m_read.GetResidueView(), raw->m_read.GetResidueView());
    EXPECT_EQ(r->m_read.GetQualities(), raw->m_read.GetQualities());
    EXPECT_EQ(r->m_read.GetPeakArray(), raw->m_read.GetPeakArray());
    // A second reader of the original file, where io_lib reads it.
    std::map<char, std::vector<int32_t>> iolib = IoLibSamples(TestDataPath(rel));
    // Skipped when io_lib read nothing. A channel letter io_lib lacks is looked up as an empty
    // vector, so the check fails.
    for (int c = 0; c < r->m_traces.GetChannelCount() && !iolib.empty(); ++c) {
      const CTraceChannel& ch = r->m_traces.GetChannel(c);
      EXPECT_TRUE(ch.m_samples == iolib[ch.m_base]) << "io_lib differs on " << ch.m_base;
    }
    // test.fsa must keep its negative samples, which shows the written trace blocks carry signed
    // values.
    if (std::string(rel) == "abif/test.fsa") {
      bool negative = false;
      for (int c = 0; c < r->m_traces.GetChannelCount(); ++c)
        for (int32_t v : r->m_traces.GetChannel(c).m_samples) negative |= v < 0;
      EXPECT_TRUE(negative);
    }
  }
  // At least 18 files must hold traces.
  EXPECT_GE(withTraces, 18);
}

TEST_F(ProjectFileTest, ImportsMatchBiopython) {
  // The oracle prints one tab-separated line per record: id, upper-case sequence, qualities or
  // "-", and the kept range. For SFF the range starts at the larger left clip and ends at the
  // smallest non-zero right clip, or at the sequence end, clamped to the sequence. Other formats
  // keep the whole read.
  constexpr const char* kOracle = R"(
import sys
from Bio import SeqIO
fmt, path = sys.argv[1], sys.argv[2]
for r in SeqIO.parse(path, fmt):
    full = str(r.seq)
    q = r.letter_annotations.get("phred_quality") or []
    a = r.annotations
    if fmt == "sff":
        left = max(a["clip_qual_left"], a["clip_adapter_left"])
        rights = [c for c in (a["clip_qual_right"], a["clip_adapter_right"]) if c > 0]
        right = min(rights) if rights else len(full)
        right = max(right, left)
        left = min(left, len(full))
        right = min(right, len(full))
    else:
        left, right = 0, len(full)
    name = r.id
    print("\t".join([name, full.upper(), " ".join(map(str, q)) or "-", str(left), str(right)]))
)";
  ScratchFile script(std::string(kOracle), "oracle.py");
  struct Case {
    const char* file;
    const char* format;
  } cases[] = {{"fastq/example.fastq", "fastq"},         {"fastq/tricky.fastq", "fastq"},
               {"fastq/longreads_original_sanger.fastq", "fastq"}, {"fasta/f002", "fasta"},
               {"fasta/elderberry.nu", "fasta"},          {"sff/E3MFGYR02_random_10_reads.sff", "sff"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::istringstream lines(RunCommand("/usr/bin/python3 " + ShellQuote(script.Path()) + " " + c.format + " " +
                                        ShellQuote(TestDataPath(c.file))));
    CSeqProjectCore project;
    project.m_bTrimVector = project.m_bTrimByQuality = project.m_bTrimFixed = false;
    CInputFile in;
    in.OpenAndDetectType(TestDataPath(c.file));
    project.LoadFromInputFile(in);
    const CContigMember* m = project.m_pFirstMember;
    int records = 0;
    std::vector<bool> shortReads;
    std::vector<size_t> lengths;
    for (std::string line; std::getline(lines, line); ++records) {
      std::vector<std::string> f;
      std::stringstream fields(line);
      for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
      ASSERT_EQ(f.size(), 5u);
      ASSERT_NE(m, nullptr) << "record " << records;
      // Compares only the first part of the name, as long as the oracle's id, so the read name may
      // carry more after it.
      EXPECT_EQ(Utf16ToUtf8(m->m_name).substr(0, f[0].size()), f[0]);
      // The left clip, read and right clip together rebuild the whole imported sequence. The left
      // clip's length must equal the oracle's left, and the left clip plus the read must reach its
      // right.
      std::string whole = std::string(m->m_leftClip.GetResidueView()) + std::string(m->m_read.GetResidueView()) +
                          std::string(m->m_rightClip.GetResidueView());
      for (char& ch : whole) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(whole, f[1]) << f[0];
      if (f[2] != "-") {
        std::string q;
        for (const CTraceSequence* part : {&m->m_leftClip, &m->m_read, &m->m_rightClip})
          for (uint8_t v : part->GetQualities()) q += (q.empty() ? "" : " ") + std::to_string(v);
        EXPECT_EQ(q, f[2]) << f[0];
      }
      EXPECT_EQ(m->m_leftClip.GetLength(), std::stoll(f[3])) << f[0];
      EXPECT_EQ(m->m_leftClip.GetLength() + m->m_read.GetLength(), std::stoll(f[4])) << f[0];
      shortReads.push_back(m->m_read.m_bShortRead);
      lengths.push_back(whole.size());
      m = m->m_pNextInProject;
    }
    EXPECT_GT(records, 0);
    EXPECT_EQ(m, nullptr) << "more reads than records";
    EXPECT_EQ(project.m_nReadCount, records);
    // Reads of SFF files and of any FASTA file of several records are short
    // reads; FASTQ files hold Sanger reads too, so there the length decides.
    const bool expectShort = std::string(c.format) != "fasta" || records >= 2;
    for (size_t i = 0; i < shortReads.size(); ++i)
      EXPECT_EQ(shortReads[i], std::string(c.format) == "fastq" ? lengths[i] <= 400 : expectShort) << i;
  }
}

TEST_F(ProjectFileTest, ImportedProjectsTakeTheirNames) {
  struct Case {
    const char* path;
    FileType type;
    const char* project;
  } cases[] = {
      {"/d/reads.fasta", kFileFastaNuc, "/d/reads.gpj"}, {"/d/run.seqs", kFileFastaNuc, "/d/run.seqs.gpj"},
      {"/d/x.FQ", kFileFastq, "/d/x.gpj"},                {"/d/x.", kFileFastq, "/d/x.gpj"},
      {"/d/r.sff", kFileSff, "/d/r.gpj"},                 {"/d/r.fasta", kFileSff, "/d/r.fasta.gpj"},
      {"/d/old.GPJ.fa", kFileFastaNuc, "/d/old.gpj"},     {"/d/plain", kFileFastq, "/d/plain.gpj"},
  };
  // An extension that fits the type gives way to .gpj, whatever its case. One that does not fit is
  // kept and .gpj is added, as run.seqs and r.fasta as SFF show. A plain name and a trailing dot
  // both give name.gpj, and old.GPJ.fa gives old.gpj.
  for (const Case& c : cases) EXPECT_EQ(CSeqProjectCore::ImportedProjectPath(c.path, c.type), c.project) << c.path;

  // sample.fastq beside an existing sample.gpj: no path, titled sample.gpj.
  ScratchFolder tmp;
  WriteText(tmp.File("sample.fastq"), ReadText(TestDataPath("fastq/example.fastq")));
  for (bool existing : {false, true}) {
    if (existing) WriteText(tmp.File("sample.gpj"), "keep");
    CSeqProjectCore project;
    CInputFile in;
    in.OpenAndDetectType(tmp.File("sample.fastq"));
    project.LoadFromInputFile(in);
    // Beside an existing sample.gpj the import gets no path, yet the title stays sample.gpj, and
    // the existing file keeps its bytes.
    EXPECT_EQ(project.m_strImportPath, existing ? std::string() : tmp.File("sample.gpj"));
    EXPECT_EQ(project.m_strLoadedTitle, u"sample.gpj");
  }
  EXPECT_EQ(ReadText(tmp.File("sample.gpj")), "keep");
}

TEST(ContigNumbers, TheAllocatorFillsGapsAndNeverRepeats) {
  struct Case {
    std::vector<int32_t> inUse;
    size_t count;
    std::vector<int32_t> expected;
  } cases[] = {
      {{1, 2, 5}, 4, {3, 4, 6, 7}},
      {{}, 3, {1, 2, 3}},
      {{2000000}, 3, {1, 2, 3}},
      {{1, 2, 2000000}, 2, {2000001, 2000002}},
      {{1, INT32_MAX}, 2, {2, 3}},
      {{INT32_MAX - 1}, 3, {1, 2, 3}},
      {{1048575, 1}, 1, {2}},
  };
  // Each case lists the numbers in use, how many to hand out and the exact list expected, in
  // order. For example, {1, 2, 5} with four wanted yields 3 and 4 from the gaps, then 6 and 7.
  for (const Case& c : cases) EXPECT_EQ(CSeqProjectCore::AllocateNumbers(c.inUse, c.count), c.expected);
  // Past the top: the search wraps to the lowest free number, skipping those in use.
  std::vector<int32_t> top = {INT32_MAX, 1048576, 1048577};
  std::vector<int32_t> got = CSeqProjectCore::AllocateNumbers(top, 3);
  EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 3}));
  std::vector<int32_t> high = {INT32_MAX - 1, 2000000};
  EXPECT_EQ(CSeqProjectCore::AllocateNumbers(high, 2), (std::vector<int32_t>{1, 2}));
}

TEST_F(ProjectFileTest, ASecondReaderDecodesTheWrittenTraceBlocks) {
  // Stretches of real traces (negative samples of test.fsa among them),
  // short enough for a decoder written in Python.
  ScratchFolder tmp;
  CSeqProjectCore project;
  std::vector<const CContigMember*> reads;
  for (const char* rel : {"abif/3730.ab1", "abif/test.fsa", "scf/chad100.scf"}) {
    CInputFile in;
    in.OpenAndDetectType(TestDataPath(rel));
    auto* m = new CContigMember;
    bool reversed = false;
    in.ImportSequence(m->m_read, m->m_name, &m->m_traces, reversed);
    CTraces& t = m->m_traces;
    // Cuts each trace to at most 1500 points, with m_nPoints set to match the shortened channels.
    const int points = std::min(t.GetPointCount(), 1500);
    for (int c = 0; c < t.GetChannelCount(); ++c) t.GetChannel(c).m_samples.resize(size_t(points));
    t.m_nPoints = points;
    // Replaces the read with an empty one; only the traces are checked here.
    m->m_read = CTraceSequence();
    project.AppendMember(m);
    reads.push_back(m);
  }
  Save(project, tmp.File("blocks.gpj"));
  std::istringstream lines(RunCommand("/usr/bin/python3 " +
                                      ShellQuote(std::string(TESSARIN_SOURCE_DIR) + "/tests/assembly/read_trace_blocks.py") +
                                      " " + ShellQuote(tmp.File("blocks.gpj"))));
  bool negative = false;
  for (const CContigMember* m : reads) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    // For each read the decoder prints a checksum line first, then one line per channel: the base
    // letter followed by the samples.
    EXPECT_EQ(line, "crc ok");
    for (int c = 0; c < m->m_traces.GetChannelCount(); ++c) {
      ASSERT_TRUE(std::getline(lines, line));
      std::istringstream values(line);
      char letter = 0;
      values >> letter;
      EXPECT_EQ(letter, m->m_traces.GetChannel(c).m_base);
      std::vector<int32_t> samples;
      for (int32_t v; values >> v;) samples.push_back(v), negative |= v < 0;
      EXPECT_TRUE(samples == m->m_traces.GetChannel(c).m_samples) << Utf16ToUtf8(m->m_name) << " channel " << c;
    }
  }
  EXPECT_TRUE(negative);
}

TEST_F(ProjectFileTest, ManySmallestReadsAreNotMistakenForDamage) {
  // The count checks may refuse only what the bytes left cannot hold.
  ScratchFolder tmp;
  CSeqProjectCore project;
  // Adds 3000 members with nothing in them.
  for (int i = 0; i < 3000; ++i) project.AppendMember(new CContigMember);
  Save(project, tmp.File("empty.gpj"));
  auto back = Load(tmp.File("empty.gpj"));
  EXPECT_EQ(back->m_nReadCount, 3000);
  // The layouts before the display order have 4 bytes less per read: the
  // same reads with the order fields taken out, as version 0x0163.
  std::string bytes = ReadText(tmp.File("empty.gpj"));
  // The header takes 6 + 4 + 1 + 43 + 4 = 58 bytes. The body leaves out the header and the last 8
  // bytes, so each of the 3000 reads takes 108 bytes.
  const std::string head = bytes.substr(0, 6 + 4 + 1 + 43 + 4);
  std::string body = bytes.substr(head.size(), bytes.size() - head.size() - 8);
  const size_t record = body.size() / 3000;
  ASSERT_EQ(record, 108u);
  // Before 0x0200 there is no vector record count either.
  std::string old = std::string("spj1\x63\x01", 6) + head.substr(10);
  for (size_t i = 0; i < 3000; ++i) {
    std::string r = body.substr(i * record, record);
    // 57 + 24 + 13 = 94, so each record shrinks to 104 bytes and the old file to 54 + 3000 * 104 +
    // 4 bytes.
    r.erase(57 + 24 + 13, 4);  // after the ids, the reversed flag and the offset
    old += r;
  }
  old += std::string(4, '\0');  // no contigs
  WriteText(tmp.File("old.gpj"), old);
  EXPECT_EQ(Load(tmp.File("old.gpj"))->m_nReadCount, 3000);
}

// The contig record's reserved byte is nobody's to interpret: whatever a
// file stores there goes back into the file the next save writes.
TEST_F(ProjectFileTest, TheReservedContigByteSurvivesLoadAndSave) {
  ScratchFolder tmp;
  auto first = Load(FixtureFolder() + "/v020F.gpj");
  ASSERT_FALSE(first->m_contigs.empty());
  // Tries values across the byte's whole range, including 0xff.
  for (uint8_t stored : {0, 1, 2, 0x7f, 0xff}) {
    SCOPED_TRACE(int(stored));
    first->m_contigs.front().m_nReservedFlag = stored;
    Save(*first, tmp.File("a.gpj"));
    g_VectorSeqs.RemoveAll();
    auto second = Load(tmp.File("a.gpj"));
    ASSERT_FALSE(second->m_contigs.empty());
    EXPECT_EQ(second->m_contigs.front().m_nReservedFlag, stored);
    Save(*second, tmp.File("b.gpj"));
    // The second save must write the same bytes as the first.
    EXPECT_EQ(ReadText(tmp.File("a.gpj")), ReadText(tmp.File("b.gpj")));
  }
}

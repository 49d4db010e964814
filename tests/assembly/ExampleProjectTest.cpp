// The example project: what the build makes from pBAD30 with the program's
// own assembler, and the first run that copies and opens it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assembly/ProjectView.h"
#include "assembly/SeqProject.h"
#include "assembly/model/ProjectAssembly.h"
#include "assembly/model/ProjectModel.h"
#include "platform/App.h"
#include "platform/core/File.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqwin/SeqWindows.h"
#include "shell/DalvicApp.h"
#include "shell/OpenPath.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {
// The copy the build puts beside the test programs, as beside the program.
std::string ShippedExample() {
  // readlink writes no terminating zero, so the path is built from the returned length. When the
  // call fails, the length is taken as zero, the path is empty, and the result is the bare name
  // Example.gpj, relative to the working directory.
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return fs::path(std::string(buf, n > 0 ? size_t(n) : 0)).parent_path() / "Example.gpj";
}

// Reads the whole file as raw bytes, so two files can be compared exactly; a file that cannot be
// opened gives an empty string.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes the first sequence of the pBAD30 GenBank record and upper-cases it, so every letter has
// one case before it is compared letter for letter.
std::string Plasmid() {
  CInputFile in;
  in.OpenAndDetectType(TestDataPath("genbank/pBAD30.gb"));
  CNucSequence seq;
  std::u16string name;
  bool reversed = false;
  in.ImportSequence(seq, name, nullptr, reversed);
  std::string s(seq.GetResidueView());
  for (char& c : s) c = UpperCase(c);
  return s;
}

// Reverses the letters and passes each through Complement, so a consensus taken from the other
// strand can still be found with a plain substring search.
std::string RevComp(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = Complement(c);
  return r;
}

// Where the consensus lies on the plasmid (either strand) and how many of
// its letters differ there; -1 when its start is found on neither strand.
struct Placement {
  int64_t at = -1;
  int64_t differences = 0;
};
// Tries the plasmid and its reverse complement and keeps the placement with fewer differences. On
// each strand it looks up 24 consensus letters starting at seed = min(size / 2, 200), then lines
// the consensus up with the first hit. For a 1500-letter consensus the seed is 200, so a hit at
// 3200 puts the start at 3000. A hit before the seed would put the start ahead of the strand's
// first letter, so that strand is skipped; the plasmid is not treated as circular.
Placement Place(const std::string& consensus, const std::string& plasmid) {
  Placement best;
  for (const std::string& strand : {plasmid, RevComp(plasmid)}) {
    // Anchored on a stretch well inside, away from the poor read ends.
    const size_t seed = std::min<size_t>(consensus.size() / 2, 200);
    const size_t hit = strand.find(consensus.substr(seed, 24));
    if (hit == std::string::npos || hit < seed) continue;
    const size_t start = hit - seed;
    Placement p{int64_t(start), 0};
    for (size_t i = 0; i < consensus.size(); ++i)
      p.differences += start + i >= strand.size() || consensus[i] != strand[start + i];
    if (best.at < 0 || p.differences < best.differences) best = p;
  }
  return best;
}

// Keeps every residue except spaces, which these checks treat as gaps in the aligned consensus.
std::string Ungapped(const CSequence& s) {
  std::string out;
  for (int64_t i = 0; i < s.GetLength(); ++i)
    if (s.GetResidue(i) != ' ') out += s.GetResidue(i);
  return out;
}

// Hands the assembly every row: the contigs first, then the free reads, with none selected. With
// two contigs and two free reads there are four rows, and row 3 maps to reads[1].
class FreeRows : public IAssemblyRows {
 public:
  explicit FreeRows(CSeqProjectCore& p) {
    for (CContig& c : p.m_contigs) contigs.push_back(&c);
    for (CContigMember* m = p.m_pFirstMember; m; m = m->m_pNextInProject)
      if (m->IsFree()) reads.push_back(m);
  }
  int GetRowCount() const override { return int(contigs.size() + reads.size()); }
  bool IsRowSelected(int) const override { return false; }
  CContigMember* GetRowRead(int r) const override {
    return size_t(r) < contigs.size() ? nullptr : reads[size_t(r) - contigs.size()];
  }
  CContig* GetRowContig(int r) const override { return size_t(r) < contigs.size() ? contigs[size_t(r)] : nullptr; }
  std::vector<CContig*> contigs;
  std::vector<CContigMember*> reads;
};
}  // namespace

TEST(ExampleProject, TwoContigsOfPBad30AndTheReadsThatJoinThem) {
  const std::string plasmid = Plasmid();
  CInputFile file;
  file.OpenAndDetectType(ShippedExample());
  CSeqProjectCore project;
  project.LoadFromInputFile(file);

  ASSERT_EQ(project.m_contigs.size(), 2u);
  int freeReads = 0, placed = 0, reversed = 0;
  for (CContigMember* m = project.m_pFirstMember; m; m = m->m_pNextInProject) {
    SCOPED_TRACE(Utf16ToUtf8(m->m_name));
    // Sanger-like reads: named, with qualities, traces and quality trims.
    EXPECT_EQ(m->m_name.rfind(u"pBAD30_", 0), 0u);
    EXPECT_TRUE(m->m_read.HasQuality());
    EXPECT_EQ(m->m_traces.GetChannelCount(), 4);
    // A trace must hold more than ten points for each called base.
    EXPECT_GT(m->m_traces.GetPointCount(), 10 * m->m_read.GetLength());
    EXPECT_FALSE(m->m_leftClip.IsEmpty());
    if (m->IsFree()) {
      ++freeReads;
    } else {
      ++placed;
      reversed += m->m_bReversed;
    }
  }
  // The shipped example holds exactly two free reads and at least ten placed ones.
  EXPECT_EQ(freeReads, 2);
  EXPECT_GE(placed, 10);
  // Both strands take part.
  EXPECT_GT(reversed, 0);
  EXPECT_LT(reversed, placed);

  // Each consensus is a stretch of the plasmid, nearly without error.
  for (const CContig& c : project.m_contigs) {
    const std::string consensus = Ungapped(c.m_consensus);
    ASSERT_GT(consensus.size(), 1000u);
    const Placement p = Place(consensus, plasmid);
    ASSERT_GE(p.at, 0);
    // Allows at most one difference per hundred consensus letters.
    EXPECT_LE(p.differences * 100, int64_t(consensus.size())) << consensus;
  }

  // Assembling again takes the two free reads in and joins everything.
  std::atomic<bool> cancel{false};
  std::atomic<int> percent{0};
  std::vector<ConsensusEditList> kept;
  // The edit list starts empty and the cancel flag stays false. Prepare takes all the rows, then
  // Run and AfterWork follow in that order before the contigs are checked.
  CProjectAssembly run(project, kept, cancel, percent);
  FreeRows rows(project);
  run.Prepare(rows, true);
  run.Run();
  run.AfterWork();
  ASSERT_EQ(project.m_contigs.size(), 1u);
  for (CContigMember* m = project.m_pFirstMember; m; m = m->m_pNextInProject) EXPECT_FALSE(m->IsFree());
  const std::string joined = Ungapped(project.m_contigs.front().m_consensus);
  // The joined consensus must cover more than nine tenths of the plasmid; for a 4,000-letter
  // plasmid that means more than 3,600 letters.
  EXPECT_GT(joined.size() * 10, plasmid.size() * 9);
  const Placement p = Place(joined, plasmid);
  ASSERT_GE(p.at, 0);
  EXPECT_LE(p.differences * 100, int64_t(joined.size()));
}

namespace {
class FirstRunTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the X's of the template in place. XDG_DATA_HOME points into that folder, so
  // the copy is expected at Target(). A fresh settings file gives a run with no Setup value
  // stored. The window types are installed before InitInstance is called.
  void SetUp() override {
    EnsureTestApp();
    std::string t = (fs::temp_directory_path() / "tessarin-example-XXXXXX").string();
    dir = ::mkdtemp(t.data());
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    AfxGetSettingsStore().Open(dir + "/Tessarin.conf");
    InstallSequenceWindows();
    InstallProjectWindows();
  }
  void TearDown() override {
    // Calls ExitInstance only after a successful InitInstance.
    if (started) app.ExitInstance();
    fs::remove_all(dir);
  }
  void Start() {
    started = app.InitInstance();
    ASSERT_TRUE(started);
    // Gives events posted during start-up five turns of the event loop before the checks run.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  std::vector<CSeqProject*> Projects() const {
    std::vector<CSeqProject*> out;
    // A document of another class gives a null entry here.
    for (CDocument* d : g_pProjectTemplate->GetDocuments()) out.push_back(dynamic_cast<CSeqProject*>(d));
    return out;
  }
  std::string Target() const { return dir + "/data/Tessarin/Example.gpj"; }

  std::string dir;
  CDalvicApp app;
  bool started = false;
};
}  // namespace

TEST_F(FirstRunTest, TheExampleIsCopiedIntoTheDataFolderAndOpenedSmall) {
  Start();
  ASSERT_TRUE(fs::exists(Target()));
  // The copy must match the shipped file byte for byte.
  EXPECT_EQ(Bytes(Target()), Bytes(ShippedExample()));
  const std::vector<CSeqProject*> projects = Projects();
  ASSERT_EQ(projects.size(), 1u);
  CSeqProject* doc = projects.front();
  EXPECT_EQ(doc->GetPathName(), Target());
  EXPECT_EQ(doc->m_contigs.size(), 2u);
  EXPECT_FALSE(doc->IsModified());
  // Its window: every contig and free read has its row; the frame is 480 x 300.
  CProjectView* view = nullptr;
  for (CView* v : doc->GetViews()) view = view ? view : dynamic_cast<CProjectView*>(v);
  ASSERT_NE(view, nullptr);
  // The two contigs and two free reads make four list rows.
  EXPECT_EQ(view->GetListCtrl().GetItemCount(), 4);
  QWidget* frame = view->GetParentFrame()->GetWidget();
  EXPECT_EQ(frame->size(), QSize(480, 300));
}

TEST_F(FirstRunTest, AnExampleTheUserAlreadyHasIsNeitherReplacedNorLeftUnopened) {
  // The user's own copy: the shipped one with its first contig gone.
  fs::create_directories(dir + "/data/Tessarin");
  {
    CInputFile file;
    file.OpenAndDetectType(ShippedExample());
    CSeqProjectCore changed;
    changed.LoadFromInputFile(file);
    // Renaming the first contig makes the user's copy differ from the shipped file, which the
    // check below confirms. The name also shows which file was opened.
    changed.m_contigs.front().m_name = u"my contig";
    CFile out(Target(), CFile::modeCreate | CFile::modeWrite);
    changed.WriteProject(out);
  }
  const std::string before = Bytes(Target());
  ASSERT_NE(before, Bytes(ShippedExample()));
  Start();
  // Start-up must neither overwrite the copy nor open a fresh one: the bytes stay unchanged and
  // the one open project shows the renamed contig.
  EXPECT_EQ(Bytes(Target()), before);
  const std::vector<CSeqProject*> projects = Projects();
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects.front()->GetPathName(), Target());
  EXPECT_EQ(projects.front()->m_contigs.front().m_name, u"my contig");
}

// The example named on the command line of a first run, the shipped file or
// the copy in the data folder, opens in one window.
TEST_F(FirstRunTest, TheExampleNamedOnTheCommandLineOpensOnce) {
  // Names the shipped file itself; exactly one project must open, and it is that file rather than
  // the data-folder copy.
  app.m_args = {ShippedExample()};
  Start();
  const std::vector<CSeqProject*> projects = Projects();
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects.front()->GetPathName(), ShippedExample());
}

TEST_F(FirstRunTest, LaterRunsOpenNoExample) {
  // With a Setup value already in the settings, start-up must open nothing and make no copy.
  AfxGetSettingsStore().WriteProfileInt(u"Settings2", u"Setup", 210);
  Start();
  EXPECT_TRUE(Projects().empty());
  EXPECT_FALSE(fs::exists(Target()));
}

TEST(ExampleProjectSource, BesideTheProgramComesFirst) {
  std::string t = (fs::temp_directory_path() / "tessarin-example-src-XXXXXX").string();
  const std::string folder = ::mkdtemp(t.data());
  // Writes only the tag bytes; the lookup must return the file of that name in the given folder.
  std::ofstream(folder + "/Example.gpj") << "spj1";
  EXPECT_EQ(ShippedExampleProject(folder), folder + "/Example.gpj");
  fs::remove_all(folder);
}

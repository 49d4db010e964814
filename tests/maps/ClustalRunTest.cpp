// ClustalW runs: the argument vector, the real clustalw with names mapped
// back, and a fake clustalw2 that records its arguments and plays failures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <clocale>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "maps/AlignEditDoc.h"
#include "maps/ClustalRunner.h"
#include "platform/core/Text.h"
#include "seqdata/Sequence.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the test's scope.
class ScopedEnv {
 public:
  // Saves any earlier value before overwriting it, so that the destructor can put it back.
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    setenv(name, value.c_str(), 1);
  }
  // Restores the earlier value, or removes the variable if it was unset. m_name holds the caller's
  // pointer, not a copy, so the name must outlive this object; every caller here passes a literal.
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name, m_old.c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::string m_old;
  bool m_had = false;
};

// Fixed settings on which every argument expectation below rests. For example, DNA ktuple 2
// becomes -KTUPLE=2 and gap open 15 becomes -GAPOPEN=15.00.
CClustalSettings Defaults() {
  CClustalSettings s;
  s.dnaKtuple = 2, s.dnaTopdiags = 4, s.dnaWindow = 4, s.dnaPairgap = 5;
  s.protKtuple = 1, s.protTopdiags = 5, s.protWindow = 5, s.protPairgap = 3;
  s.dnaMatrix = 0, s.protMatrix = 2;
  s.dnaGapOpen = 15.0f, s.dnaGapExt = 6.66f, s.protGapOpen = 10.0f, s.protGapExt = 0.2f;
  s.bQuicktree = false;
  s.bOpenEditor = s.bOpenText = true;
  return s;
}

// Ends every element with '|', so {"a","b"} gives "a|b|". An argument that was split or merged
// then shows in the comparison.
std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& a : v) out += a + "|";
  return out;
}

TEST(ClustalArguments, OneElementPerOptionInTheCLocale) {
  // Under a locale with a decimal comma the numbers keep their point.
  const char* had = std::setlocale(LC_ALL, nullptr);
  // The query's result is copied because a later setlocale call may overwrite the string it points
  // to.
  std::string saved = had ? had : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  CClustalSettings s = Defaults();
  EXPECT_EQ(Join(ClustalArguments(true, s, "/t")),
            "-INFILE=/t/in.fasta|-OUTFILE=/t/in.aln|-TYPE=DNA|-KTUPLE=2|-TOPDIAGS=4|-WINDOW=4|-PAIRGAP=5|"
            "-DNAMATRIX=IUB|-GAPOPEN=15.00|-GAPEXT=6.66|");
  struct Case {
    int matrix;
    bool quicktree;
    std::string matrixArg;
  };
  // Protein matrix index 3 gives ID and 0 gives PAM, while 7 and -1, outside the list, both fall
  // back to GONNET. Quicktree adds -QUICKTREE as the last element.
  const Case cases[] = {{3, false, "-MATRIX=ID"}, {0, true, "-MATRIX=PAM"}, {7, false, "-MATRIX=GONNET"},
                        {-1, false, "-MATRIX=GONNET"}};
  for (const Case& c : cases) {
    s.protMatrix = c.matrix;
    s.bQuicktree = c.quicktree;
    EXPECT_EQ(Join(ClustalArguments(false, s, "/t")),
              "-INFILE=/t/in.fasta|-OUTFILE=/t/in.aln|-TYPE=PROTEIN|-KTUPLE=1|-TOPDIAGS=5|-WINDOW=5|-PAIRGAP=3|" +
                  c.matrixArg + "|-GAPOPEN=10.00|-GAPEXT=0.20|" + (c.quicktree ? "-QUICKTREE|" : ""));
  }
  // A DNA matrix index of 5 still yields IUB.
  s.dnaMatrix = 5;
  EXPECT_NE(Join(ClustalArguments(true, s, "/t")).find("-DNAMATRIX=IUB|"), std::string::npos);
  std::setlocale(LC_ALL, saved.c_str());
}

// Runs one alignment to its end (or until told to cancel) and keeps what a
// test needs before the run's folder goes.
struct RunResult {
  // Stays kRunning unless the end callback or the cancel branch sets it.
  CClustalRun::Outcome outcome = CClustalRun::kRunning;
  std::string folder;
  std::string rows;  // name TAB row per imported row
  std::string output;
};

// Either waits up to 60 s for the run's end callback, pumping events, or lets it run 300 ms and
// then cancels. The callback copies the outcome and the merged output, and, when aligned, one
// "name TAB residues" line per imported row.
RunResult RunClustal(const std::string& program, const std::vector<std::pair<std::u16string, std::string>>& seqs,
              bool cancelAfterStart = false) {
  EnsureTestApp();
  std::vector<ClustalInput> inputs;
  for (const auto& s : seqs) inputs.push_back(MakeClustalInput(s.first, CNucSequence(s.second.c_str())));
  RunResult result;
  bool ended = false;
  // The callback captures locals by reference. That is valid because the run is destroyed before
  // this function returns.
  auto run = std::make_unique<CClustalRun>(true, inputs, [&](CClustalRun& r) {
    ended = true;
    result.outcome = r.GetOutcome();
    std::ifstream out(r.GetOutputPath());
    std::stringstream text;
    text << out.rdbuf();
    result.output = text.str();
    if (r.GetOutcome() == CClustalRun::kAligned) {
      CNucAlignEditDoc doc;
      if (r.ImportInto(doc))
        for (int i = 0; i < doc.GetRowCount(); ++i)
          result.rows += Utf16ToUtf8(doc.m_rows.GetRowRecord(i).m_name) + "\t" +
                         std::string(doc.GetRowSequence(i).GetResidueView()) + "\n";
    }
  });
  // A failed start returns at once, skipping the folder checks.
  if (!run->Start(program, Defaults())) return result;
  result.folder = run->GetFolder();
  EXPECT_TRUE(fs::is_directory(result.folder));
  // The run's folder must be readable and writable by its owner only.
  EXPECT_EQ(fs::status(result.folder).permissions() & fs::perms::all, fs::perms::owner_all);
  if (cancelAfterStart) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    run->Cancel();
    result.outcome = run->GetOutcome();
  } else {
    QElapsedTimer t;
    t.start();
    while (!ended && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(ended);
  }
  // Destroying the run must remove its folder, as the next line checks.
  run.reset();
  // After the end, a cancel or a failed start nothing is left behind.
  EXPECT_FALSE(fs::exists(result.folder)) << result.folder;
  return result;
}

// Removes gap characters, so "AC-GT" becomes "ACGT" and an aligned row can be compared with its
// input.
std::string Ungapped(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
  return s;
}

TEST(ClustalRun, RealClustalwGivesTheNamesBack) {
  // The command's output ends with a newline, which is trimmed before the path is used.
  std::string clustalw = RunCommand("command -v clustalw");
  while (!clustalw.empty() && clustalw.back() == '\n') clustalw.pop_back();
  ASSERT_FALSE(clustalw.empty()) << "Debian's clustalw is installed by scripts/install-deps";
  // A sample's forward and reverse reads share a name; one name is longer
  // than ClustalW keeps; one holds blanks; one is "geneID".
  const std::vector<std::pair<std::u16string, std::string>> seqs = {
      {u"sample 1", "ACGTACGTTAGCTAGCTAGGATCGATCGATTACGGATCCA"},
      {u"sample 1", "ACGTACGTTAGCTAGGATCGATCGATTACGGATCCAGG"},
      {u"a name of well over thirty characters, kept whole", "TTACGTACGTTAGCTAGCTAGGATCGATCGAT"},
      {u"geneID", "ACGTACGTTAGCTAGCTAGGATCGTTCGATTACGG"},
  };
  RunResult r = RunClustal(clustalw, seqs);
  ASSERT_EQ(r.outcome, CClustalRun::kAligned) << r.output;
  std::istringstream rows(r.rows);
  // A multiset, because the two reads named "sample 1" give equal names that must both be counted.
  std::multiset<std::string> got, want;
  for (std::string line; std::getline(rows, line);) {
    size_t tab = line.find('\t');
    got.insert(line.substr(0, tab) + "\t" + Ungapped(line.substr(tab + 1)));
  }
  for (const auto& s : seqs) {
    std::string name = Utf16ToUtf8(s.first);
    // Blanks in names come back as underscores.
    std::replace(name.begin(), name.end(), ' ', '_');
    want.insert(name + "\t" + s.second);
  }
  EXPECT_EQ(got, want) << r.rows;
  EXPECT_EQ(got.size(), 4u);
}

// A fake clustalw2: writes each argument on its own line of args.txt (one
// file per run, in FAKE_LOG), then plays FAKE_MODE.
std::string WriteFake(const std::string& dir) {
  std::string path = dir + "/clustalw2";
  std::ofstream f(path);
  // Appends each argument on its own line to FAKE_LOG, writes one line to stdout and one to
  // stderr, then acts on FAKE_MODE. "fail" exits 3, "noaln" exits 0 with no alignment, "hang"
  // execs sleep so the sleeper keeps the shell's pid, and "crash" kills itself with signal 9.
  f << "#!/bin/sh\n"
       "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_LOG\"; done\n"
       "echo \"fake clustalw2 message\"\n"
       "echo \"fake error text\" >&2\n"
       "case \"$FAKE_MODE\" in\n"
       "  fail) exit 3 ;;\n"
       "  noaln) exit 0 ;;\n"
       "  hang) exec sleep 60 ;;\n"
       "  crash) kill -9 $$ ;;\n"
       "esac\n";
  f.close();
  // Owner read, write and execute, so the script can be run.
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

TEST(ClustalRun, FakeProgramFailuresAndHostileTempFolder) {
  ScratchFile anchor(std::string(), "anchor");
  const std::string base = fs::path(anchor.Path()).parent_path().string();
  // A folder name with blanks, both kinds of quote, a semicolon and a command substitution. If it
  // ever went through a shell, "touch pwned" would create a file, which the loop checks for.
  const std::string tmp = base + "/tmp with blanks 'quoted' \"double\"; $(touch pwned)";
  fs::create_directories(tmp);
  // TMPDIR decides where the run's folder is made, as checked at the line that compares the
  // folder's prefix.
  ScopedEnv tmpdir("TMPDIR", tmp);
  const std::string fake = WriteFake(base);
  const std::string log = base + "/args.txt";
  ScopedEnv logEnv("FAKE_LOG", log);
  const std::vector<std::pair<std::u16string, std::string>> seqs = {{u"a", "ACGT"}, {u"b", "ACGA"}};
  struct Case {
    const char* mode;
    bool cancel;
    CClustalRun::Outcome outcome;
  };
  const Case cases[] = {
      {"fail", false, CClustalRun::kFailed},
      {"noaln", false, CClustalRun::kFailed},
      {"crash", false, CClustalRun::kFailed},
      {"hang", true, CClustalRun::kCancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The fake appends to the log, so each case starts with the log removed.
    fs::remove(log);
    ScopedEnv mode("FAKE_MODE", c.mode);
    RunResult r = RunClustal(fake, seqs, c.cancel);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.folder.rfind(tmp + "/", 0), 0u) << r.folder;
    if (!c.cancel) {
      // Output and errors are merged into the text shown to the user.
      EXPECT_NE(r.output.find("fake clustalw2 message"), std::string::npos);
      EXPECT_NE(r.output.find("fake error text"), std::string::npos);
    }
    // Every option arrived as one argument, the hostile folder name intact.
    std::ifstream in(log);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    // Ten arguments, matching the DNA line: INFILE, OUTFILE, TYPE, KTUPLE, TOPDIAGS, WINDOW,
    // PAIRGAP, DNAMATRIX, GAPOPEN and GAPEXT, which puts GAPOPEN at index 8.
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(args[0], "-INFILE=" + r.folder + "/in.fasta");
    EXPECT_EQ(args[1], "-OUTFILE=" + r.folder + "/in.aln");
    EXPECT_EQ(args[8], "-GAPOPEN=15.00");
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
  }
  // A program that cannot start.
  RunResult r = RunClustal(base + "/no-such-clustalw", seqs);
  // A program that does not exist ends as kNotStarted.
  EXPECT_EQ(r.outcome, CClustalRun::kNotStarted);
}

TEST(ClustalRun, ProgramSearchTakesClustalw2First) {
  ScratchFile anchor(std::string(), "anchor");
  const std::string dir = fs::path(anchor.Path()).parent_path().string();
  const std::string fake = WriteFake(dir);
  {
    // With dir first on PATH, its clustalw2 is found ahead of any clustalw in /usr/bin.
    ScopedEnv path("PATH", dir + ":/usr/bin:/bin");
    g_ClustalPath.clear();
    FindClustalProgram();
    EXPECT_EQ(g_ClustalPath, fake);
    // Once found it is kept.
    fs::remove(fake);
    // The program is not searched for again while g_ClustalPath is set, even though the file has
    // been removed.
    FindClustalProgram();
    EXPECT_EQ(g_ClustalPath, fake);
  }
  ScopedEnv path("PATH", "/usr/bin:/bin");
  g_ClustalPath.clear();
  FindClustalProgram();
  // Without the fake on PATH, the installed clustalw is found.
  EXPECT_EQ(fs::path(g_ClustalPath).filename(), "clustalw");
}

}  // namespace

namespace {

// Ids are mapped to input names by position: S1 is the first input and S2 the second, even when
// the names themselves are "S2" and "S1". The name column is padded to the longest name plus six
// blanks, so "forward_read_1" (14 characters) moves residues and the conservation line from column
// 8 to column 20. Text holding no row comes back unchanged.
TEST(ClustalRun, TheTextShowsTheNamesWithTheColumnsInLine) {
  struct Case {
    const char* what;
    std::vector<ClustalInput> inputs;
    std::string aln, want;
  };
  const std::string head = "CLUSTAL 2.1 multiple sequence alignment\n\n\n";
  const Case cases[] = {
      {"long and short names",
       {{u"forward read 1", "ACGT"}, {u"rev", "ACGA"}},
       head + "S1      ACGT\n"
              "S2      ACGA\n"
              "        *** \n",
       head + "forward_read_1      ACGT\n"
              "rev                 ACGA\n"
              "                    *** \n"},
      {"a sequence named like its id",
       {{u"S1", "ACGT"}, {u"a much longer name", "ACGA"}},
       head + "S1      ACGT\n"
              "S2      ACGA\n"
              "        *** \n",
       head + "S1                      ACGT\n"
              "a_much_longer_name      ACGA\n"
              "                        *** \n"},
      {"names swapped with the ids",
       {{u"S2", "ACGT"}, {u"S1", "ACGA"}},
       head + "S1      ACGT\n"
              "S2      ACGA\n"
              "        *** \n",
       head + "S2      ACGT\n"
              "S1      ACGA\n"
              "        *** \n"},
      {"text that holds no row of the run", {{u"a", "AC"}, {u"b", "AC"}}, "no alignment\n", "no alignment\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null callback is used because the run is never started; only its inputs serve to map the
    // names.
    CClustalRun run(true, c.inputs, nullptr);
    EXPECT_EQ(run.NamedAlnText(c.aln), c.want);
  }
}

}  // namespace

/*
 * Tests CRestrictionMap: the site search on both strands, on linear and circular sequences and
 * within a region, the choice of enzymes by group and tick, the fragments built from the cuts, the
 * text reports and the logarithmic fragment-map layout. The threaded Search is compared record by
 * record with CRestrictionMapEveryPosition's search, under varied bases per thread, failing thread
 * starts, the stable-sort path and address-space limits, all set through g_TestSeams. Shipped
 * entries are also checked against Biopython and EMBOSS restrict, run as external commands on
 * GenBank test records. Helpers reduce a map to Cut triples or to a text record so runs compare
 * with EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "platform/core/TestSeams.h"
#include "reference/SiteSearchEveryPosition.h"
#include "seqdata/RestrictionMap.h"
#include "platform/core/Sanitized.h"
#include "tests/seqdata/EnzymeTestSupport.h"

namespace {

// One found site as the tests compare it: top cut, bottom cut and site start; the printer makes
// failures readable.
struct Cut {
  int64_t top, bottom, start;
  bool operator==(const Cut&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Cut& c) { return o << c.top << "/" << c.bottom << "@" << c.start; }

std::vector<Cut> Cuts(const CRestrictionMap& map) {
  std::vector<Cut> out;
  for (const CRESite& s : map.m_Sites) out.push_back({s.m_nTopCut, s.m_nBottomCut, s.m_nStart});
  return out;
}

// A sequence of 'A' with the given sites written in at their positions.
CNucSequence Seq(int64_t length, std::vector<std::pair<int64_t, std::string>> sites, bool circular = false) {
  // Positions wrap modulo the length, so a site written at 37 of 40 continues at 0, giving a site
  // across the origin of a circle.
  std::string bases(static_cast<size_t>(length), 'A');
  for (auto& [at, site] : sites)
    for (size_t i = 0; i < site.size(); ++i) bases[(static_cast<size_t>(at) + i) % bases.size()] = site[i];
  CNucSequence seq(bases.c_str());
  seq.m_bCircular = circular;
  return seq;
}

// A database of this one enzyme and an empty group name, which selects every enzyme; to is clipped
// to the sequence length.
std::vector<Cut> SearchOne(const CREnzyme& e, const CNucSequence& seq, int64_t from = 0, int64_t to = INT64_MAX) {
  CREDatabase db;
  db.m_Enzymes.push_back(e);
  CRestrictionMap map;
  map.Search(db, seq, u"test", from, std::min(to, seq.GetLength()), u"", 0);
  return Cuts(map);
}

TEST(SiteSearch, CutsOnBothStrandsLinearAndCircular) {
  const CREnzyme eco = Enzyme(u"EcoRI", "GAATTC", 1, 5);
  const CREnzyme ple = Enzyme(u"PleI", "GAGTC", 9, 10);
  const CREnzyme tsp = Enzyme(u"TspRI", "CASTG", 7, -2);
  struct Case {
    const char* what;
    CREnzyme enzyme;
    CNucSequence seq;
    int64_t from, to;
    std::vector<Cut> want;
  } cases[] = {
      {"forward", eco, Seq(40, {{10, "GAATTC"}}), 0, 40, {{11, 15, 10}}},
      // The minus strand's site at 20: 20 + 5 - 9 = 16 is where the minus
      // strand is cut and 15 where the plus strand is; the pair is kept as
      // (plus, minus), which is what EMBOSS restrict and Biopython report too.
      {"minus strand", ple, Seq(40, {{20, "GACTC"}}), 0, 40, {{15, 16, 20}}},
      {"plus strand", ple, Seq(40, {{20, "GAGTC"}}), 0, 40, {{29, 30, 20}}},
      {"palindrome cut outside the site", tsp, Seq(40, {{10, "CACTG"}}), 0, 40, {{17, 8, 10}}},
      {"linear, past the end", eco, Seq(40, {{37, "GAATTC"}}), 0, 40, {}},
      {"circular, across the origin", eco, Seq(40, {{37, "GAATTC"}}, true), 0, 40, {{38, 42, 37}}},
      {"circular, top cut beyond the end", ple, Seq(40, {{35, "GAGTC"}}, true), 0, 40, {{4, 5, -5}}},
      {"circular, top cut before the start", ple, Seq(40, {{2, "GACTC"}}, true), 0, 40, {{37, 38, 42}}},
      {"only the bottom cut in the region", ple, Seq(40, {{20, "GAGTC"}}), 30, 40, {{29, 30, 20}}},
      {"neither cut in the region", ple, Seq(40, {{20, "GAGTC"}}), 31, 40, {}},
      {"cut inside, site outside the region", eco, Seq(40, {{10, "GAATTC"}}), 12, 16, {{11, 15, 10}}},
  };
  // On a circle, a site whose top cut falls past the end or before 0 is shifted by the length:
  // PleI at 35 cuts at 44/45 and is kept as 4/5 with start -5, a minus-strand PleI at 2 cuts at
  // -3/-2 and is kept as 37/38 with start 42. EcoRI across the origin has top 38 in range, so it
  // keeps bottom 42. In a region, a site counts when one of its cuts lies in it: from 30 keeps
  // bottom 30, from 31 keeps nothing.
  for (const Case& c : cases) EXPECT_EQ(SearchOne(c.enzyme, c.seq, c.from, c.to), c.want) << c.what;

  // A palindromic site once per position; a two-sided site on both strands.
  EXPECT_EQ(SearchOne(eco, Seq(40, {{3, "GAATTC"}, {20, "GAATTC"}})).size(), 2u);
  CNucSequence gapped("AAGA ATTCAA");
  // The space does not break the site: the cuts are those of GAATTC at 2 in AAGAATTCAA.
  EXPECT_EQ(SearchOne(eco, gapped), (std::vector<Cut>{{3, 7, 2}}));
}

TEST(SiteSearch, ChoiceOfEnzymesNonCuttersAndSiteCounts) {
  CREDatabase db;
  db.m_Enzymes = {Enzyme(u"EcoRI", "GAATTC", 1, 5), Enzyme(u"BamHI", "GGATCC", 1, 5), Enzyme(u"PstI", "CTGCAG", 5, 1)};
  // A group member naming no enzyme, Missing here, is ignored.
  db.m_Groups[u"G"].m_Members = {{u"EcoRI", true}, {u"BamHI", false}, {u"Missing", true}};
  CNucSequence seq = Seq(100, {{10, "GAATTC"}, {50, "GAATTC"}, {70, "CTGCAG"}});
  struct Case {
    const char* what;
    std::u16string group;
    bool selectedOnly;
    std::vector<int> counts;
    std::u16string nonCutters;
  } cases[] = {
      {"all enzymes", u"", false, {2, 0, 1}, u"BamHI\r\n"},
      {"all of the group", u"G", false, {2, 0, -1}, u"BamHI\r\n"},
      {"ticked members", u"G", true, {2, -1, -1}, u""},
      {"ticked of All Enzymes", u"", true, {-1, -1, 1}, u""},
  };
  // PstI alone is ticked in the database; with a group chosen, the ticks that count are the
  // group's member flags instead.
  db.m_Enzymes.back().m_nFlags |= kRETicked;
  for (const Case& c : cases) {
    g_bSelectedEnzymesOnly = c.selectedOnly;
    CRestrictionMap map;
    map.Search(db, seq, u"t", 0, 100, c.group, 0);
    std::vector<int> counts;
    for (const CREnzyme& e : db.m_Enzymes) counts.push_back(e.m_nSiteCount);
    // A count of -1 marks an enzyme not searched and 0 one searched without a site; only the
    // latter go into the non-cutters list.
    EXPECT_EQ(counts, c.counts) << c.what;
    EXPECT_EQ(map.m_strNonCutters, c.nonCutters) << c.what;
    // Each site carries its enzyme's final count.
    for (const CRESite& s : map.m_Sites) EXPECT_EQ(s.m_nEnzymeSiteCount, s.m_pEnzyme->m_nSiteCount);
  }
  // g_bSelectedEnzymesOnly is global, so it is set back to keep later tests off the ticked-only
  // path.
  g_bSelectedEnzymesOnly = false;
  // Sorted by top cut; an empty region changes nothing.
  CRestrictionMap map;
  map.Search(db, seq, u"t", 0, 100, u"", 0);
  std::vector<int64_t> tops;
  for (const CRESite& s : map.m_Sites) tops.push_back(s.m_nTopCut);
  // EcoRI at 10 and 50 cuts at 11 and 51, PstI at 70 cuts at 70 + 5 = 75: sites come ordered by
  // top cut across enzymes.
  EXPECT_EQ(tops, (std::vector<int64_t>{11, 51, 75}));
  db.m_Enzymes.front().m_nSiteCount = 77;
  // An empty region, 60 to 60, leaves both the site counts and the previous result untouched.
  map.Search(db, seq, u"t", 60, 60, u"", 0);
  EXPECT_EQ(db.m_Enzymes.front().m_nSiteCount, 77);
  EXPECT_EQ(map.m_Sites.size(), 3u);
}

TEST(SiteSearch, RecordOutlivesTheDatabasesEnzymes) {
  CREDatabase db;
  LoadShipped(db);
  CRestrictionMap map;
  // Sites point at enzymes; clearing and re-importing the database below must not spoil the
  // fragments or the reports built from this map afterwards.
  map.Search(db, Seq(2000, {{100, "GAATTC"}, {900, "GGATCC"}}), u"t", 0, 2000, u"", 0);
  ASSERT_FALSE(map.m_Sites.empty());
  db.m_Enzymes.clear();
  ASSERT_EQ(db.ImportRebase(TestDataPath("rebase/bairoch.010")), 633);
  std::vector<CREFragment> fragments;
  map.BuildFragments(fragments);
  EXPECT_FALSE(fragments.empty());
  std::u16string report = map.CuttersReport(u"t");
  EXPECT_NE(report.find(u"\r\nEcoRI\r\n"), std::u16string::npos);
  // The reports leave no cutter mark on the database's enzymes.
  for (const CREnzyme& e : db.m_Enzymes) EXPECT_FALSE(e.m_nFlags & kRECutterMark);
}

// Every shipped entry on the real records, circular as they are and linear,
// against Biopython's search (1-based: the first base after the cut).
// The residues of a GenBank record's ORIGIN section.
std::string GenBankResidues(const std::string& path) {
  // Lines after ORIGIN up to "//" give the residues, letters only, so the numbers and spaces are
  // dropped; a record without ORIGIN gives an empty string.
  std::ifstream in(path);
  std::string residues, line;
  bool inOrigin = false;
  while (std::getline(in, line)) {
    if (line.rfind("ORIGIN", 0) == 0) {
      inOrigin = true;
    } else if (line.rfind("//", 0) == 0) {
      break;
    } else if (inOrigin) {
      for (char c : line)
        if (std::isalpha(static_cast<unsigned char>(c))) residues += c;
    }
  }
  return residues;
}

// Everything the record holds of a search, enzyme by name.
std::string Record(const CRestrictionMap& map, const CREDatabase& db) {
  // One line per site holding every field the search fills, then the non-cutters and every
  // enzyme's site count, so any difference between two searches shows.
  std::ostringstream o;
  for (const CRESite& s : map.m_Sites)
    o << Narrow(s.m_pEnzyme->m_strName) << " " << s.m_nTopCut << "/" << s.m_nBottomCut << "@" << s.m_nStart << " "
      << s.m_nEnzymeSiteCount << " " << s.m_bCircular << s.m_bHidden << " " << s.m_nLabelWidth << " "
      << (s.m_pszHint ? Narrow(s.m_pszHint) : "-") << "\n";
  o << Narrow(map.m_strNonCutters) << "|";
  for (const CREnzyme& e : db.m_Enzymes) o << e.m_nSiteCount << ",";
  return o.str();
}

// Two site lists as Record prints them; a difference is told by the counts
// and the first line that differs, never the whole lists (millions of lines).
::testing::AssertionResult SameRecords(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  auto lines = [](const std::string& r) { return std::count(r.begin(), r.end(), '\n'); };
  auto line = [](const std::string& r, size_t at) {  // the line holding byte at
    // rfind from at - 1 finds the newline before the line; on the first line it gives npos, and
    // npos + 1 wraps to 0.
    const size_t from = at == 0 ? 0 : r.rfind('\n', at - 1) + 1;  // npos + 1 is 0
    const size_t end = std::min(r.find('\n', at), r.size());
    // Capped at 200 characters so a failure message stays short.
    return r.substr(from, std::min<size_t>(end - from, 200));
  };
  // The offset is taken in got and used in both strings, since up to it they are equal.
  const auto mismatch = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  const size_t at = size_t(mismatch.first - got.begin());
  return ::testing::AssertionFailure() << lines(got) << " sites, expected " << lines(want)
                                       << "; the first difference, in line " << std::count(got.begin(), mismatch.first, '\n') + 1
                                       << ": \"" << line(got, at) << "\", expected \"" << line(want, at) << "\"";
}

TEST(SiteSearch, FastSearchFindsWhatTryingEveryPositionFinds) {
  CREDatabase db;
  LoadShipped(db);
  // Sites the shipped list lacks: long runs of N, a letter outside IUPAC,
  // a site longer than the short sequences below.
  db.m_Enzymes.push_back(Enzyme(u"RunOfN", "ANNNNNNNNNNNNT", 3, 11));
  db.m_Enzymes.push_back(Enzyme(u"Ambiguous", "RYNNKMSWBN", -2, 12));
  db.m_Enzymes.push_back(Enzyme(u"Odd", "GAXTC", 1, 4));
  db.m_Enzymes.push_back(Enzyme(u"Long", "GATCGATCGATCGATCGATC", 25, 27));
  db.m_Enzymes.push_back(Enzyme(u"Empty", "", 0, 0));
  // Cutting far from its site: across the origin of the short circles.
  db.m_Enzymes.push_back(Enzyme(u"Far", "GACNNNGTC", 310, -290));
  // Keyed on different windows on the two strands, and on the repeats below
  // found on both strands at once: one site met by two threads.
  db.m_Enzymes.push_back(Enzyme(u"Skew", "NNNNNNNNNNAC", 3, 9));
  // Short sequences split among the threads as long ones are.
  struct PerThread {
    // Runs at scope exit, also when an ASSERT returns early, so a thread-size seam never leaks
    // into later tests.
    ~PerThread() { g_TestSeams.basesPerSearchThread = 0; }
  } restore;

  std::vector<std::pair<std::string, std::string>> sequences;
  for (const char* record : {"genbank/pBAD30.gb", "genbank/NC_005816.gb"})
    sequences.emplace_back(record, GenBankResidues(TestDataPath(record)));
  sequences.emplace_back("BAC, first 40 kb", GenBankResidues(TestDataPath("genbank/extra_keywords.gb")).substr(0, 40000));
  ASSERT_GT(sequences.back().second.size(), 39999u);
  std::string repeats;
  while (repeats.size() < 2000) repeats += "GTAC";
  sequences.emplace_back("GTAC repeats", repeats);
  // Fixed seed, so every run tests the same sequences.
  std::mt19937 rng(39);
  const std::string rare = "NRYWSKMBDHVUXnrygatc*";
  for (size_t length : {0, 3, 7, 12, 19, 300, 20000}) {
    std::string bases(length, 'A');
    // About one base in 50 comes from the rare set: ambiguity codes, U, X, lower case and '*'.
    for (char& c : bases) c = rng() % 50 ? "ACGT"[rng() % 4] : rare[rng() % rare.size()];
    if (length > 1000)
      for (size_t k = 0; k < 5; ++k) {  // runs of N as a draft assembly has them
        // at stays below length - 100 and a run is at most 60, so each run of N lies inside the
        // sequence.
        size_t at = rng() % (length - 100);
        std::fill_n(bases.begin() + static_cast<std::ptrdiff_t>(at), 1 + rng() % 60, 'N');
      }
    sequences.emplace_back("random " + std::to_string(length), bases);
  }
  for (const auto& [what, bases] : sequences) {
    const int64_t L = static_cast<int64_t>(bases.size());
    for (bool circular : {false, true})
      for (auto [from, to] : {std::pair<int64_t, int64_t>{0, L}, {L / 3, L / 3 + 50}, {L - 10, L}, {5, 6}}) {
        CNucSequence seq(bases.c_str());
        seq.m_bCircular = circular;
        CRestrictionMapEveryPosition plain;
        plain.SearchEveryPosition(db, seq, u"t", from, to, u"", 0);
        const std::string want = Record(plain, db);
        // 37 bases a thread splits even the short sequences into several parts; 0 is the value
        // restore sets back.
        for (int64_t perThread : {int64_t{0}, int64_t{37}}) {
          g_TestSeams.basesPerSearchThread = perThread;
          CRestrictionMap fast;
          fast.Search(db, seq, u"t", from, to, u"", 0);
          EXPECT_TRUE(SameRecords(Record(fast, db), want))
              << what << " circular " << circular << " " << from << "-" << to << ", " << perThread << " a thread";
          // The whole random 20000-base sequence must give over 1000 sites, so agreement cannot
          // come from both searches finding nothing.
          if (what.rfind("random 2", 0) == 0 && from == 0) {
            EXPECT_GT(fast.m_Sites.size(), 1000u);
          }
        }
      }
  }
}

namespace {
struct SeamsOff {
  // Resets every seam at scope exit, whichever the test changed.
  ~SeamsOff() { g_TestSeams.Reset(); }
};

std::string RandomBases(size_t length, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bases(length, 'A');
  for (char& c : bases) c = "ACGT"[rng() % 4];
  return bases;
}
}  // namespace

// Threads that cannot start (the first, some in the middle of the search's
// loops, every one) leave their parts to the others; more sites than the
// counting sort indexes take the stable sort. The record is the same.
TEST(SiteSearch, ThreadsThatCannotStartAndTheStableSortGiveTheSameRecord) {
  SeamsOff off;
  CREDatabase db;
  LoadShipped(db);
  CNucSequence seq(RandomBases(300000, 5).c_str());
  for (bool circular : {false, true}) {
    seq.m_bCircular = circular;
    // 300000 bases at 20000 a part gives 15 parts, enough that 0, 5 or 13 thread starts leave
    // parts to the threads that did start.
    g_TestSeams.basesPerSearchThread = 20000;  // several parts
    CRestrictionMap whole;
    whole.Search(db, seq, u"t", 0, seq.GetLength(), u"", 0);
    ASSERT_GT(whole.m_Sites.size(), 10000u);
    const std::string want = Record(whole, db);
    for (int64_t startsLeft : {0, 5, 13}) {
      g_TestSeams.threadStartsLeft = startsLeft;
      CRestrictionMap fewer;
      fewer.Search(db, seq, u"t", 0, seq.GetLength(), u"", 0);
      EXPECT_EQ(Record(fewer, db), want) << "circular " << circular << ", " << startsLeft << " threads start";
    }
    // Thread starts are set back to -1 so only the sort seam differs from the reference run.
    g_TestSeams.threadStartsLeft = -1;
    // A limit of 1000, far below the more than 10000 sites, forces the stable sort.
    g_TestSeams.mostCountingSortSites = 1000;
    CRestrictionMap sorted;
    sorted.Search(db, seq, u"t", 0, seq.GetLength(), u"", 0);
    EXPECT_EQ(Record(sorted, db), want) << "circular " << circular << ", stable sort";
    g_TestSeams.mostCountingSortSites = 0;
  }
}

// Short of address space (thread stacks, hit lists, the site list that
// cannot be had), a 2 Mb search either finishes whole or throws
// std::bad_alloc for the caller to report; it never ends the program.
TEST(SiteSearch, ShortOfMemoryASearchFinishesOrSaysSo) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limits here allow";
  CREDatabase db;
  LoadShipped(db);
  const CNucSequence seq(RandomBases(2000000, 9).c_str());
  CRestrictionMap whole;
  whole.Search(db, seq, u"t", 0, seq.GetLength(), u"", 0);
  const size_t sites = whole.m_Sites.size();
  // The first field of statm is the process's total size in pages; times the page size it gives
  // the address space already in use.
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  const uint64_t used = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  int finished = 0, refused = 0;
  // Headroom over current use in megabytes, from 16 to 800, shifted by 20 into bytes.
  for (uint64_t extra : {16, 96, 240, 800}) {
    // The child sets its own limit, so the parent keeps full address space and can still read the
    // result.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit limit{};
      getrlimit(RLIMIT_AS, &limit);
      limit.rlim_cur = used + (extra << 20);
      // Exit codes: 3 the limit could not be set, 0 finished with the same site count, 4 a
      // different count, 10 std::bad_alloc, 11 any other exception. _exit leaves without running
      // the test framework's exit work in the child.
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
      try {
        CRestrictionMap map;
        map.Search(db, seq, u"t", 0, seq.GetLength(), u"", 0);
        _exit(map.m_Sites.size() == sites ? 0 : 4);
      } catch (const std::bad_alloc&) {
        _exit(10);
      } catch (...) {
        _exit(11);
      }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal, as an abort after a failed allocation would be, fails here.
    ASSERT_TRUE(WIFEXITED(status)) << extra << " MB more: signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    const int code = WEXITSTATUS(status);
    EXPECT_TRUE(code == 0 || code == 10) << extra << " MB more: exit " << code;
    finished += code == 0;
    refused += code == 10;
  }
  // The limits reach from too little to enough.
  EXPECT_GT(finished, 0);
  EXPECT_GT(refused, 0);
}

TEST(SiteSearch, ShippedEntriesAgreeWithBiopython) {
  std::string script =
      "import sys\nfrom Bio import SeqIO\nimport Bio.Restriction as R\n"
      "rec = SeqIO.read(sys.argv[1], 'genbank')\n"
      "for linear in (False, True):\n"
      "  for name in sys.argv[2:]:\n"
      "    e = getattr(R, name, None)\n"
      "    if e is None: continue\n"
      "    print(int(linear), name, ' '.join(str(c - 1) for c in e.search(rec.seq, linear=linear)))\n";
  ScratchFile py(script, "sites.py");
  CREDatabase db;
  LoadShipped(db);
  std::string names;
  std::set<std::u16string> seen;
  for (const CREnzyme& e : db.m_Enzymes)
    if (seen.insert(e.m_strName).second) names += " " + Narrow(e.m_strName);
  for (const char* record : {"genbank/pBAD30.gb", "genbank/NC_005816.gb"}) {
    std::string path = TestDataPath(record);
    // Ours: seqdump --sites for the record as it is (circular), the search itself for the linear reading.
    std::map<std::string, std::set<int64_t>> ours[2];
    // The dump command prints tab-separated lines keyed "residues" and "sites"; each sites line is
    // an enzyme name followed by its cuts on the circular record.
    std::istringstream dump(RunCommand(std::string(TESSARIN_SEQDUMP) + " --sites " + ShellQuote(path)));
    std::string residues;
    for (std::string line; std::getline(dump, line);) {
      std::istringstream f(line);
      std::string key, name;
      std::getline(f, key, '\t');
      if (key == "residues") std::getline(f, residues);
      if (key != "sites") continue;
      std::getline(f, name, '\t');
      for (int64_t c; f >> c;) ours[0][name].insert(c);
    }
    ASSERT_GT(residues.size(), 1000u) << record;
    // The same residues read as linear go through Search directly.
    CNucSequence linear(residues.c_str());
    CRestrictionMap map;
    map.Search(db, linear, u"", 0, linear.GetLength(), u"", 0);
    for (const CRESite& s : map.m_Sites)
      if (s.m_nTopCut > 0 && s.m_nTopCut < linear.GetLength())  // a cut at an end cuts nothing
        ours[1][Narrow(s.m_pEnzyme->m_strName)].insert(s.m_nTopCut);

    // The script prints 0-based cuts (c - 1), first circular then linear, and skips names
    // Biopython does not know.
    std::istringstream lines(RunCommand("/usr/bin/python3 " + ShellQuote(py.Path()) + " " + ShellQuote(path) + names));
    int compared = 0;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream f(line);
      int lin;
      std::string name;
      f >> lin >> name;
      std::set<int64_t> want;
      for (int64_t c; f >> c;) want.insert(c);
      // A name Biopython lists but the search never cut must have an empty set there.
      auto it = ours[lin].find(name);
      EXPECT_EQ(it == ours[lin].end() ? std::set<int64_t>() : it->second, want) << record << " " << name << " " << lin;
      ++compared;
    }
    EXPECT_GT(compared, 1000) << record;
  }
}

TEST(Fragments, PartsCasesAndBluntCuttersAgainstBiopython) {
  auto fragments = [](const CRestrictionMap& map) {
    std::vector<CREFragment> f;
    map.BuildFragments(f);
    std::vector<int64_t> lengths;
    for (const CREFragment& x : f) lengths.push_back(x.m_nLength);
    return lengths;
  };
  // One site with cuts 400 and 404 in 1000 bases.
  CREnzyme e = Enzyme(u"XI", "GACNNNNGTC", 5, 9);
  for (bool circular : {false, true}) {
    CRestrictionMap map;
    CREDatabase db;
    db.m_Enzymes.push_back(e);
    map.Search(db, Seq(1000, {{395, "GACAAAAGTC"}}, circular), u"t", 0, 1000, u"", 0);
    ASSERT_EQ(map.m_Sites.size(), 1u);
    // Linear: two pieces of 402 and 598, adding up to the 1000 bases; circular: the uncut
    // remainder is one piece of 1000.
    EXPECT_EQ(fragments(map), (circular ? std::vector<int64_t>{1000} : std::vector<int64_t>{402, 598}));
  }
  // Two sites 2 bases apart give nothing between them; two bases alone give nothing.
  {
    CREDatabase db;
    db.m_Enzymes.push_back(Enzyme(u"HhaI", "GCGC", 3, 1));
    CRestrictionMap map;
    // GCGCGC holds GCGC at 40 and at 42, so HhaI has two sites there.
    map.Search(db, Seq(100, {{40, "GCGCGC"}}), u"t", 0, 100, u"", 0);
    ASSERT_EQ(map.m_Sites.size(), 2u);
    EXPECT_EQ(fragments(map), (std::vector<int64_t>{42, 56}));
    CRestrictionMap tiny;
    tiny.Search(db, Seq(2, {}), u"t", 0, 2, u"", 0);
    EXPECT_TRUE(fragments(tiny).empty());
    // A fixed clock so the date heading is fixed; find then starts past it at the blank line after
    // "Created ...".
    g_pfnReportClock = [] { return std::time_t(0); };
    std::u16string list = tiny.FragmentList(u"tiny");
    EXPECT_EQ(list.substr(list.find(u".\r\n\r\n", 30) + 5), u"Length   End type\r\n\r\n");
  }
  // Blunt cutters on a real plasmid, as Biopython's catalyse cuts it.
  std::string script =
      "import sys\nfrom Bio import SeqIO\nimport Bio.Restriction as R\n"
      "rec = SeqIO.read(sys.argv[1], 'genbank')\n"
      "for lin in (False, True):\n"
      "  for n in ('EcoRV', 'SmaI', 'HpaI'):\n"
      "    print(' '.join(str(x) for x in sorted(len(f) for f in getattr(R, n).catalyse(rec.seq, linear=lin))))\n";
  ScratchFile py(script, "frag.py");
  std::string path = TestDataPath("genbank/NC_005816.gb");
  std::istringstream lines(RunCommand("/usr/bin/python3 " + ShellQuote(py.Path()) + " " + ShellQuote(path)));
  CREDatabase shipped;
  LoadShipped(shipped);
  std::istringstream dump(RunCommand(std::string(TESSARIN_SEQDUMP) + " " + ShellQuote(path)));
  std::string residues;
  for (std::string line; std::getline(dump, line);)
    if (line.rfind("residues\t", 0) == 0) residues = line.substr(9);
  for (bool circular : {true, false}) {
    for (const char16_t* name : {u"EcoRV", u"SmaI", u"HpaI"}) {
      CREDatabase db;
      for (const CREnzyme& x : shipped.m_Enzymes)
        if (x.m_strName == name) db.m_Enzymes.push_back(x);
      CNucSequence seq(residues.c_str());
      seq.m_bCircular = circular;
      CRestrictionMap map;
      map.Search(db, seq, u"t", 0, seq.GetLength(), u"", 0);
      std::string line;
      std::getline(lines, line);
      std::vector<int64_t> want;
      std::istringstream f(line);
      for (int64_t x; f >> x;) want.push_back(x);
      std::vector<int64_t> got = fragments(map);
      if (circular && map.m_Sites.empty()) got = {seq.GetLength()};  // Biopython keeps the uncut circle
      EXPECT_EQ(got, want) << Narrow(name) << " circular " << circular;
      // The restrict check runs only where it is installed and where the enzyme cut.
      if (map.m_Sites.empty() || ::access("/usr/bin/restrict", X_OK) != 0) continue;
      // restrict -solofragment: each site's fragment before it, and after the last on a linear sequence.
      const CREnzyme& e = db.m_Enzymes.front();
      ScratchFile fasta(">s\n" + residues + "\n", "s.fasta");
      // Fields: name, site, its length, 2 cuts, 1 as these cutters are blunt (the fifth column is
      // 1 when the two cuts are equal), top and bottom cut, no second site.
      ScratchFile data(Narrow(name) + "\t" + e.GetSite() + "\t" + std::to_string(e.GetSiteLength()) + "\t2\t1\t" +
                           std::to_string(e.m_nTopCut) + "\t" + std::to_string(e.m_nBottomCut) + "\t0\t0\n",
                       "blunt.enz");
      ScratchFile out(std::string(), "frag.out");
      RunCommand("/usr/bin/restrict -sequence " + ShellQuote(fasta.Path()) + " -datafile " + ShellQuote(data.Path()) +
                 " -sitelen 2 -nolimit -enzymes all -auto -solofragment -outfile " + ShellQuote(out.Path()) +
                 (circular ? " -plasmid" : "") + " 2>/dev/null");
      std::vector<int64_t> emboss;
      // "." means no site line was read; otherwise it holds the last site's 3' fragment, which on
      // a linear sequence is the final piece.
      std::string lastThree = ".";
      std::ifstream report(out.Path());
      for (std::string line; std::getline(report, line);) {
        std::istringstream f(line);
        std::string start, end, strand, enzyme, site, five, three, fiveFrag, threeFrag;
        if (!(f >> start >> end >> strand >> enzyme >> site >> five >> three >> fiveFrag >> threeFrag) ||
            enzyme != Narrow(name))
          continue;
        emboss.push_back(std::stoll(fiveFrag));
        lastThree = threeFrag;
      }
      if (!circular && lastThree != ".") emboss.push_back(std::stoll(lastThree));
      std::sort(emboss.begin(), emboss.end());
      EXPECT_EQ(got, emboss) << Narrow(name) << " circular " << circular << " (restrict)";
    }
  }
}

TEST(Reports, TextsOfTheRecord) {
  // A fixed clock and UTC make the heading's time and date the same on every machine.
  g_pfnReportClock = [] { return std::time_t(1700000000); };
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  CREDatabase db;
  db.m_Enzymes = {Enzyme(u"EcoRI", "GAATTC", 1, 5), Enzyme(u"BamHI", "GGATCC", 1, 5), Enzyme(u"PstI", "CTGCAG", 5, 1)};
  CRestrictionMap map;
  map.Search(db, Seq(20000, {{10, "GAATTC"}, {12000, "GAATTC"}, {15000, "CTGCAG"}}), u"pX", 0, 20000, u"", 0);
  // A hidden site makes PstI neither a cutter nor a non-cutter in the reports.
  map.m_Sites.back().m_bHidden = true;  // PstI hidden by the limits
  const std::u16string head = u"Created 22:13 Tuesday, November 14, 2023.\r\n\r\n";
  EXPECT_EQ(map.CuttersReport(u"pX"), u"pX restriction enzyme cutters list.\r\n" + head + u"EcoRI\r\n");
  EXPECT_EQ(map.NonCuttersReport(u"pX"), u"pX restriction enzyme non-cutters list.\r\n" + head + u"BamHI\r\n");
  // Rows are sorted by length, smallest first; the three lengths add up to the 20000 bases.
  EXPECT_EQ(map.FragmentList(u"pX"), u"pX restriction fragment list.\r\n" + head +
                                         u"Length   End type\r\n\r\n"
                                         u"    13   <end> - EcoRI\r\n"
                                         u"  7997   EcoRI - <end>\r\n"
                                         u" 11990   EcoRI - EcoRI\r\n");
  EXPECT_EQ(CRestrictionMap::FragmentMapHeading(u"pX"),
            u"pX logarithmic restriction fragment map.\nCreated 22:13 Tuesday, November 14, 2023.");
}

TEST(Reports, FragmentMapLayout) {
  const int W = 42, H = 82, LP = 96;
  CREDatabase db;
  db.m_Enzymes.push_back(Enzyme(u"XI", "GACNNNNGTC", 5, 9));
  // One fragment: K = 1, one band at 5H and one label at the first of 1, 2, 5 ... not below it.
  CRestrictionMap one;
  one.Search(db, Seq(1000, {{395, "GACAAAAGTC"}}, true), u"t", 0, 1000, u"", 0);
  CFragmentMapLayout map = one.LayoutFragmentMap(W, H, LP);
  EXPECT_EQ(map.K, 1);
  EXPECT_EQ(map.bands, (std::vector<int32_t>{5 * H}));
  ASSERT_EQ(map.labels.size(), 1u);
  EXPECT_EQ(map.labels[0].value, 1000);
  EXPECT_EQ(map.labels[0].text, u"1000");
  // The bands start eight character widths in.
  EXPECT_EQ(map.bandX, (4 + 4) * W);
  // Two long fragments one base apart: K is reduced so the map stays within
  // its height, no coordinate overflows, and the page reaches the lowest band.
  CRestrictionMap two;
  // Sites at 0 and 1500 on a 3003-base circle give two long fragments whose lengths differ by one
  // base.
  two.Search(db, Seq(3003, {{0, "GACAAAAGTC"}, {1500, "GACAAAAGTC"}}, true), u"t", 0, 3003, u"", 0);
  map = two.LayoutFragmentMap(W, H, LP);
  ASSERT_EQ(map.bands.size(), 2u);
  EXPECT_EQ(map.bands[1], 5 * H);
  EXPECT_GT(map.bands[0], map.bands[1]);
  EXPECT_LE(map.bands[0], 2700 + 5 * H);
  EXPECT_EQ(map.pageHeight, map.bands[0] + H);
  // Each label lies above the one before it on the page.
  for (size_t i = 1; i < map.labels.size(); ++i) EXPECT_LT(map.labels[i].y, map.labels[i - 1].y);
}

}  // namespace

namespace {

// Every shipped entry on the real records against EMBOSS restrict, with a
// data file of the entries written here (EMBOSS has no cut 0: a cut at or
// before the site's start is written one lower).
TEST(SiteSearch, ShippedEntriesAgreeWithEmbossRestrict) {
  // Skips where EMBOSS restrict is not installed.
  if (::access("/usr/bin/restrict", X_OK) != 0) GTEST_SKIP() << "EMBOSS restrict is not installed";
  CREDatabase db;
  LoadShipped(db);
  std::string data;
  std::vector<const CREnzyme*> entries;
  for (const CREnzyme& e : db.m_Enzymes) {
    // Positive cuts stay; 0 and below are written one lower, so 0 becomes -1 and -2 becomes -3.
    auto emboss = [](int32_t c) { return c > 0 ? c : c - 1; };
    // Entries are named E plus their index, so each report line maps back to one entry even for
    // names stored twice. The fifth column is 1 only when both cuts are equal.
    data += "E" + std::to_string(entries.size()) + "\t" + e.GetSite() + "\t" + std::to_string(e.GetSiteLength()) +
            "\t2\t" + (e.m_nTopCut == e.m_nBottomCut ? "1" : "0") + "\t" + std::to_string(emboss(e.m_nTopCut)) + "\t" +
            std::to_string(emboss(e.m_nBottomCut)) + "\t0\t0\n";
    entries.push_back(&e);
  }
  ScratchFile datafile(data, "shipped.enz");
  for (const char* record : {"genbank/pBAD30.gb", "genbank/NC_005816.gb"}) {
    std::string path = TestDataPath(record);
    std::string residues;
    std::istringstream dump(RunCommand(std::string(TESSARIN_SEQDUMP) + " " + ShellQuote(path)));
    for (std::string line; std::getline(dump, line);)
      if (line.rfind("residues\t", 0) == 0) residues = line.substr(9);
    ASSERT_GT(residues.size(), 1000u);
    ScratchFile fasta(">r\n" + residues + "\n", "r.fasta");
    const int64_t L = static_cast<int64_t>(residues.size());
    for (bool circular : {true, false}) {
      ScratchFile out(std::string(), "restrict.out");
      RunCommand("/usr/bin/restrict -sequence " + ShellQuote(fasta.Path()) + " -datafile " +
                 ShellQuote(datafile.Path()) + " -sitelen 2 -nolimit -enzymes all -auto -outfile " +
                 ShellQuote(out.Path()) + (circular ? " -plasmid" : "") + " 2>/dev/null");
      std::vector<std::set<int64_t>> want(entries.size());
      std::ifstream report(out.Path());
      for (std::string line; std::getline(report, line);) {
        std::istringstream f(line);
        std::string start, end, strand, name, site;
        int64_t five;
        // Lines that fail to parse or do not name an E-numbered entry, the report's headings among
        // them, are skipped.
        if (!(f >> start >> end >> strand >> name >> site >> five) || name.size() < 2 || name[0] != 'E' || !std::isdigit(static_cast<unsigned char>(name[1]))) continue;
        size_t index = std::stoul(name.substr(1));
        ASSERT_LT(index, entries.size());
        // Circular cuts are folded into 0..L-1; linear ones are kept only strictly inside the
        // sequence.
        if (circular)
          want[index].insert(((five % L) + L) % L);
        else if (five > 0 && five < L)
          want[index].insert(five);
      }
      CNucSequence seq(residues.c_str());
      seq.m_bCircular = circular;
      CRestrictionMap map;
      map.Search(db, seq, u"", 0, L, u"", 0);
      // Per name: a two-sided cutter's entries together.
      std::map<std::u16string, std::set<int64_t>> got, expected;
      for (size_t k = 0; k < entries.size(); ++k) expected[entries[k]->m_strName].insert(want[k].begin(), want[k].end());
      for (const CRESite& s : map.m_Sites) {
        int64_t top = s.m_nTopCut;
        // restrict leaves out a linear sequence's sites with a cut at either end.
        if (circular)
          top = ((top % L) + L) % L;
        else if (top <= 0 || top >= L || s.m_nBottomCut <= 0 || s.m_nBottomCut >= L)
          continue;
        got[s.m_pEnzyme->m_strName].insert(top);
      }
      // restrict also cuts where a degenerate site reads on both strands at
      // one position; the search, as Biopython's, takes the plus strand there.
      auto bothStrandsAt = [&](const CREnzyme& e, int64_t cut) {
        // Builds the reverse complement of the site and takes p as the site start for the cut read
        // on the minus strand; the cut counts as both-strands only when both readings match at p.
        CNucSequenceBase rc(e.GetSite());
        rc.ReverseComplement();
        int64_t p = cut - (e.GetSiteLength() - e.m_nBottomCut);
        if (circular) p = ((p % L) + L) % L;
        return seq.MatchSiteAt(p, false, e.GetSite(), -1) == 1 && seq.MatchSiteAt(p, false, rc.GetResidues(), -1) == 1;
      };
      int cutters = 0;
      for (const CREnzyme* e : entries) {
        // Sites shorter than two bases are left out of the comparison.
        if (e->GetSiteLength() < 2) continue;  // below restrict's shortest site
        std::set<int64_t>& ours = got[e->m_strName];
        std::set<int64_t> theirs = expected[e->m_strName];
        for (auto it = theirs.begin(); it != theirs.end();)
          it = !ours.count(*it) && bothStrandsAt(*e, *it) ? theirs.erase(it) : std::next(it);
        std::vector<int64_t> onlyOurs, onlyTheirs;
        std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyOurs));
        std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(onlyTheirs));
        EXPECT_TRUE(onlyOurs.empty() && onlyTheirs.empty())
            << record << " " << Narrow(e->m_strName) << " circular " << circular << " only ours "
            << ::testing::PrintToString(onlyOurs) << " only restrict's " << ::testing::PrintToString(onlyTheirs);
        // Counts the entries restrict cut at least once, so over 400 proves the comparison covered
        // most entries.
        cutters += !theirs.empty();
      }
      EXPECT_GT(cutters, 400) << record;
    }
  }
}

}  // namespace

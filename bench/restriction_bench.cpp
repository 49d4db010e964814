// Speed of the restriction-site search: every entry of the shipped enzyme
// database over a 2 Mb sequence (fixed seed), linear and circular, side by
// side with EMBOSS restrict on the same sequence and enzymes. restrict runs
// as a child process; its run on 1 kb is subtracted as its start-up.
// Then ours alone on 5 Mb (restrict needs gigabytes there), and ours against
// trying every enzyme at every position, one thread, on the first 1 Mb.
// Prints the times and the ratios of ours to restrict's and to the plain way's.
// --ours leaves out restrict; --five runs only the 5 Mb searches, for
// repeated runs.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "reference/SiteSearchEveryPosition.h"
#include "seqdata/RestrictionMap.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// User and system time of the whole process so far, every thread's.
double ProcessorSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(r.ru_utime) + s(r.ru_stime);
}

double TimeRestrict(const std::string& fasta, const std::string& data, bool circular) {
  std::string command = "/usr/bin/restrict -sequence " + fasta + " -datafile " + data +
                        " -sitelen 2 -nolimit -enzymes all -auto -outfile /dev/null" + (circular ? " -plasmid" : "") +
                        " >/dev/null 2>&1";
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  // --ours: our searches only, without the peer's runs.
  const bool fiveOnly = argc > 1 && std::string(argv[1]) == "--five";
  const bool oursOnly = fiveOnly || (argc > 1 && std::string(argv[1]) == "--ours");
  CREDatabase db;
  if (!db.Load(TESSARIN_SHIPPED_REB, false)) {
    std::fprintf(stderr, "cannot read %s\n", TESSARIN_SHIPPED_REB);
    return 1;
  }
  std::mt19937 rng(28);
  std::string bases(2000000, 'A');
  for (char& c : bases) c = "ACGT"[rng() % 4];

  char folder[] = "/tmp/restriction-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string dir = folder;
  std::ofstream(dir + "/big.fasta") << ">big\n" << bases << "\n";
  std::ofstream(dir + "/small.fasta") << ">small\n" << bases.substr(0, 1000) << "\n";
  {
    std::ofstream data(dir + "/enzymes.enz");
    int i = 0;
    for (const CREnzyme& e : db.m_Enzymes) {
      auto emboss = [](int32_t c) { return c > 0 ? c : c - 1; };
      data << "E" << i++ << "\t" << e.GetSite() << "\t" << e.GetSiteLength() << "\t2\t"
           << (e.m_nTopCut == e.m_nBottomCut ? 1 : 0) << "\t" << emboss(e.m_nTopCut) << "\t" << emboss(e.m_nBottomCut)
           << "\t0\t0\n";
    }
  }
  bool haveRestrict = !oursOnly && ::access("/usr/bin/restrict", X_OK) == 0;
  for (bool circular : {false, true}) {
    if (fiveOnly) break;
    CNucSequence seq(bases.c_str());
    seq.m_bCircular = circular;
    auto start = Clock::now();
    CRestrictionMap map;
    map.Search(db, seq, u"bench", 0, seq.GetLength(), u"", 0);
    double ours = Seconds(start);
    std::printf("%s: search, record and sort of %zu sites with %zu entries: %.2f s\n",
                circular ? "circular" : "linear", map.m_Sites.size(), db.m_Enzymes.size(), ours);
    if (!haveRestrict) continue;
    double big = TimeRestrict(dir + "/big.fasta", dir + "/enzymes.enz", circular);
    double small = TimeRestrict(dir + "/small.fasta", dir + "/enzymes.enz", circular);
    double peer = big - small;
    std::printf("%s: EMBOSS restrict: %.2f s (%.2f s less %.2f s start-up)\n", circular ? "circular" : "linear",
                peer, big, small);
    std::printf("%s: ratio ours / restrict: %.3f (target at most 0.5)\n", circular ? "circular" : "linear",
                ours / peer);
    std::fflush(stdout);
  }
  std::string five(5000000, 'A');
  for (char& c : five) c = "ACGT"[rng() % 4];
  for (bool circular : {false, true}) {
    CNucSequence seq(five.c_str());
    seq.m_bCircular = circular;
    auto start = Clock::now();
    const double processor = ProcessorSeconds();
    CRestrictionMap map;
    map.Search(db, seq, u"bench", 0, seq.GetLength(), u"", 0);
    const double wall = Seconds(start);
    std::printf("%s, 5 Mb: %zu sites in %.2f s, %.2f s of processor time (goal under 1 s: %s)\n",
                circular ? "circular" : "linear", map.m_Sites.size(), wall, ProcessorSeconds() - processor,
                wall < 1 ? "met" : "missed");
    std::fflush(stdout);
  }
  for (bool circular : {false, true}) {
    if (fiveOnly) break;
    CNucSequence seq(bases.substr(0, 1000000).c_str());
    seq.m_bCircular = circular;
    auto start = Clock::now();
    CRestrictionMap fast;
    fast.Search(db, seq, u"bench", 0, seq.GetLength(), u"", 0);
    double ours = Seconds(start);
    start = Clock::now();
    CRestrictionMapEveryPosition plain;
    plain.SearchEveryPosition(db, seq, u"bench", 0, seq.GetLength(), u"", 0);
    double every = Seconds(start);
    std::printf("%s, 1 Mb: %zu sites in %.3f s; every enzyme at every position: %zu sites in %.2f s; ratio %.4f\n",
                circular ? "circular" : "linear", fast.m_Sites.size(), ours, plain.m_Sites.size(), every,
                ours / every);
  }
  std::system(("rm -rf " + dir).c_str());
  return 0;
}

// Speed of the restriction-site search: the shipped enzyme database over a
// 2 Mb sequence (fixed seed), linear and circular, side by side with EMBOSS
// restrict on the same sequence and enzymes: both sides search the entries
// whose site is at least two bases long, as restrict's -sitelen 2 (its
// smallest) skips one-base sites such as AbaSI's. restrict runs as a child
// process; its run on 1 kb is subtracted as its start-up, from its time and
// its peak memory. Three rounds, the sides alternating; medians.
// Then ours alone with every entry on 5 Mb (restrict needs gigabytes there),
// and ours against trying every enzyme at every position, one thread, on the
// first 1 Mb.
// Prints the times, the ratios of ours to restrict's and to the plain way's,
// and the peak memory of ours and restrict's.
// --ours leaves out restrict; --five runs only the 5 Mb searches, for
// repeated runs; --rounds N sets the rounds of the side-by-side runs
// (restrict takes about two minutes and 5 GB a run).
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "reference/SiteSearchEveryPosition.h"
#include "seqdata/RestrictionMap.h"

namespace {

using bench::Clock;

double Seconds(Clock::time_point since) { return bench::SecondsSince(since); }

// User and system time of the whole process so far, every thread's.
double ProcessorSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(r.ru_utime) + s(r.ru_stime);
}

std::string RestrictCommand(const std::string& fasta, const std::string& data, bool circular) {
  return "/usr/bin/restrict -sequence " + fasta + " -datafile " + data +
         " -sitelen 2 -nolimit -enzymes all -auto -outfile /dev/null" + (circular ? " -plasmid" : "");
}

}  // namespace

int main(int argc, char** argv) {
  bool fiveOnly = false, oursOnly = false;
  long rounds = 3;
  bench::ParseCommandLine(argc, argv,
                          "The restriction-site search with the shipped database against EMBOSS restrict.",
                          {{"--ours", &oursOnly, "leave out restrict"},
                           {"--five", &fiveOnly, "only the 5 Mb searches, for repeated runs"},
                           {"--rounds", &rounds, 1, 1000, "rounds of the side-by-side runs (3)"}});
  if (fiveOnly) oursOnly = true;
  CREDatabase db, peerSet;
  if (!db.Load(TESSARIN_SHIPPED_REB, false) || !peerSet.Load(TESSARIN_SHIPPED_REB, false)) {
    std::fprintf(stderr, "cannot read %s\n", TESSARIN_SHIPPED_REB);
    return 1;
  }
  std::string oneBase;
  const size_t entries = peerSet.m_Enzymes.size();
  peerSet.m_Enzymes.remove_if([&](const CREnzyme& e) {
    if (e.GetSiteLength() >= 2) return false;
    std::string name(e.m_strName.begin(), e.m_strName.end());
    oneBase += (oneBase.empty() ? "" : ", ") + name;
    return true;
  });
  std::mt19937 rng(28);
  std::string bases(2000000, 'A');
  for (char& c : bases) c = "ACGT"[rng() % 4];

  bench::TempFolder folder("restriction-bench");
  const std::string dir = folder.Path();
  std::ofstream(dir + "/big.fasta") << ">big\n" << bases << "\n";
  std::ofstream(dir + "/small.fasta") << ">small\n" << bases.substr(0, 1000) << "\n";
  {
    std::ofstream data(dir + "/enzymes.enz");
    int i = 0;
    for (const CREnzyme& e : peerSet.m_Enzymes) {
      auto emboss = [](int32_t c) { return c > 0 ? c : c - 1; };
      data << "E" << i++ << "\t" << e.GetSite() << "\t" << e.GetSiteLength() << "\t2\t"
           << (e.m_nTopCut == e.m_nBottomCut ? 1 : 0) << "\t" << emboss(e.m_nTopCut) << "\t" << emboss(e.m_nBottomCut)
           << "\t0\t0\n";
    }
  }
  bool haveRestrict = !oursOnly && ::access("/usr/bin/restrict", X_OK) == 0;
  if (!fiveOnly)
    std::printf("2 Mb: the %zu of %zu entries with sites of two bases or more (left out: %s)\n",
                peerSet.m_Enzymes.size(), entries, oneBase.empty() ? "none" : oneBase.c_str());
  for (bool circular : {false, true}) {
    if (fiveOnly) break;
    const char* form = circular ? "circular" : "linear";
    CNucSequence seq(bases.c_str());
    seq.m_bCircular = circular;
    std::vector<double> ours, oursPeak, peer, peerPeak, start, startPeak;
    size_t sites = 0;
    for (int round = 0; round < rounds; ++round) {
      {
        bench::PeakMeter meter;
        auto t = Clock::now();
        CRestrictionMap map;
        map.Search(peerSet, seq, u"bench", 0, seq.GetLength(), u"", 0);
        ours.push_back(Seconds(t));
        oursPeak.push_back(meter.AboveStartMb());
        sites = map.m_Sites.size();
      }
      if (!haveRestrict) continue;
      const bench::ChildRun big = bench::RunChild(RestrictCommand(dir + "/big.fasta", dir + "/enzymes.enz", circular), dir);
      const bench::ChildRun small =
          bench::RunChild(RestrictCommand(dir + "/small.fasta", dir + "/enzymes.enz", circular), dir);
      if (!big.ok || !small.ok) {
        haveRestrict = false;
        continue;
      }
      peer.push_back(big.seconds);
      peerPeak.push_back(big.peakMb);
      start.push_back(small.seconds);
      startPeak.push_back(small.peakMb);
    }
    const double t = bench::Median(ours), m = bench::Median(oursPeak);
    std::printf("%s: search, record and sort of %zu sites: median %.3f s (best %.3f s), peak %.0f MB\n", form, sites,
                t, bench::Best(ours), m);
    if (!haveRestrict) continue;
    const double p = bench::Median(peer) - bench::Median(start);
    const double pm = bench::Median(peerPeak) - bench::Median(startPeak);
    std::printf("%s: EMBOSS restrict: median %.2f s (%.2f s less %.2f s start-up), peak %.0f MB above its start-up's "
                "%.0f MB\n",
                form, p, bench::Median(peer), bench::Median(start), pm, bench::Median(startPeak));
    std::printf("%s: ratio ours / restrict: time %.3f (target at most 0.5), memory %.2f\n", form, t / p, m / pm);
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
  return 0;
}

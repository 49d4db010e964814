// The ORF map of a 5 Mb random sequence (both strands, minimum length 90,
// the default G+C plot window): the map document the ORF command builds
// (the search, a box per ORF, the scale, the bases and the G+C frame plot),
// side by side with EMBOSS getorf -find 3 -minsize 90 on the same sequence run
// as a child process (its FASTA output to /dev/null).
// getorf is timed whole (start-up, reading the file, search and output) and
// without its start-up, measured as its run on the first 1 kb. The two sides
// alternate, five rounds by default (--rounds N).
// Prints each side's best and median time, the ratios (ours / getorf), and
// the peak memory of each: ours as the rise of this process's peak while the
// map is built, and what the finished map holds; getorf's whole process and
// above its start-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "maps/OrfMap.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/OrfSearch.h"
#include "seqdata/Sequence.h"

namespace {

using namespace bench;

// Fixed font measures: the layout's numbers do not change the work.
COrfMapMetrics Metrics() {
  COrfMapMetrics m;
  m.avgw = 40;
  m.lh = 80;
  m.scaleExtent = 106;
  m.captionW = 38;
  m.captionH = 80;
  return m;
}

struct MapRun {
  double seconds = 0, peakMb = 0, heldMb = 0;
  size_t orfs = 0, plotPoints = 0;
};

MapRun BuildMap(const CNucSequence& seq, const COrfOptions& options) {
  MapRun run;
  const double heapBefore = HeapMb();
  PeakMeter meter;
  const Clock::time_point t = Clock::now();
  {
    COrfDoc doc;
    doc.SearchOrfs(seq, u"random", options, Metrics());
    run.seconds = SecondsSince(t);
    run.peakMb = meter.AboveStartMb();
    run.heldMb = HeapMb() - heapBefore;
    run.orfs = doc.m_orfs.size();
    for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext)
      if (auto* line = dynamic_cast<CLines*>(o); line && line->m_nLayer == 1) run.plotPoints += line->m_points.size();
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  long rounds = 5;
  ParseCommandLine(argc, argv,
                   "The ORF map of a 5 Mb random sequence against EMBOSS getorf run as a child process.",
                   {{"--rounds", &rounds, 1, 1000, "rounds, the two sides alternating (5)"}});
  LoadGeneticCodes();
  std::mt19937 rng(5);
  std::string bases(5000000, 'A');
  for (char& c : bases) c = "ACGT"[rng() % 4];
  const CNucSequence seq(bases.c_str());
  COrfOptions options;
  options.m_nMinLength = 90;

  TempFolder folder("tessarin-orf-bench");
  const std::string fasta = folder / "seq.fa", small = folder / "small.fa";
  {
    std::ofstream f(fasta);
    f << ">random\n";
    for (size_t i = 0; i < bases.size(); i += 60) f << bases.substr(i, 60) << '\n';
    std::ofstream g(small);
    g << ">small\n";
    for (size_t i = 0; i < 1000; i += 60) g << bases.substr(i, std::min<size_t>(60, 1000 - i)) << '\n';
  }
  auto getorfOn = [](const std::string& path) {
    return "getorf -auto -sequence " + path + " -find 3 -table 1 -minsize 90 -outseq /dev/null";
  };

  std::vector<double> ours, search, whole, startUp, oursPeak, wholePeak, startPeak;
  MapRun last;
  for (int round = 0; round < rounds; ++round) {
    last = BuildMap(seq, options);
    ours.push_back(last.seconds);
    oursPeak.push_back(last.peakMb);
    {
      const Clock::time_point t = Clock::now();
      COrfResult result;
      SearchOrfs(seq, options, 0, result);
      search.push_back(SecondsSince(t));
    }
    const ChildRun big = RunChild(getorfOn(fasta), folder.Path());
    const ChildRun tiny = RunChild(getorfOn(small), folder.Path());
    if (!big.ok || !tiny.ok) {
      std::fprintf(stderr, "getorf failed or is not installed (Debian package emboss)\n");
      return 1;
    }
    whole.push_back(big.seconds);
    wholePeak.push_back(big.peakMb);
    startUp.push_back(tiny.seconds);
    startPeak.push_back(tiny.peakMb);
  }

  const double peer = Median(whole), peerStart = Median(startUp);
  std::printf("5 Mb random sequence, both strands, minimum length 90, G+C window 120; %ld rounds, sides alternating\n",
              rounds);
  std::printf("ORF map (%zu ORFs, %zu plot points): best %.3f s, median %.3f s (the search alone: median %.3f s)\n",
              last.orfs, last.plotPoints, Best(ours), Median(ours), Median(search));
  std::printf("getorf -find 3 whole process: best %.3f s, median %.3f s; start-up (1 kb) median %.3f s\n", Best(whole),
              peer, peerStart);
  std::printf("ratio ours / getorf, medians: whole process %.2f, without its start-up %.2f\n", Median(ours) / peer,
              Median(ours) / (peer - peerStart));
  std::printf("memory: ORF map peak %.1f MB above the process's start, the finished map holds %.1f MB; "
              "getorf peak %.1f MB, %.1f MB above its start-up's %.1f MB; ratio of the peaks above start-up %.2f\n",
              Median(oursPeak), last.heldMb, Median(wholePeak), Median(wholePeak) - Median(startPeak),
              Median(startPeak), Median(oursPeak) / (Median(wholePeak) - Median(startPeak)));
  return 0;
}

// The ORF map's search, with its boxes and G+C frame plot, on a 5 Mb random
// sequence (both strands, minimum length 90), side by side with EMBOSS
// getorf -find 3 -minsize 90 on the same sequence run as a child process.
// getorf's time is its search and the formatting of its ORFs as FASTA
// (written to /dev/null, so no file is written); its start-up, measured as
// its run on the first 1 kb, is subtracted.
// Prints each one's best time of three and the ratio (ours / getorf).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "seqdata/OrfSearch.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Sequence.h"

namespace {
double Seconds(const std::chrono::steady_clock::duration& d) { return std::chrono::duration<double>(d).count(); }
}  // namespace

int main() {
  LoadGeneticCodes();
  std::mt19937 rng(5);
  std::string bases(5000000, 'A');
  for (char& c : bases) c = "ACGT"[rng() % 4];
  CNucSequence seq(bases.c_str());

  char folder[] = "/tmp/tessarin-orf-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string fasta = std::string(folder) + "/seq.fa", small = std::string(folder) + "/small.fa";
  {
    std::ofstream f(fasta);
    f << ">random\n";
    for (size_t i = 0; i < bases.size(); i += 60) f << bases.substr(i, 60) << '\n';
    std::ofstream g(small);
    g << ">small\n";
    for (size_t i = 0; i < 1000; i += 60) g << bases.substr(i, std::min<size_t>(60, 1000 - i)) << '\n';
  }
  auto getorfOn = [](const std::string& path) {
    return "getorf -auto -sequence " + path + " -find 3 -table 1 -minsize 90 -outseq /dev/null >/dev/null 2>&1";
  };
  const std::string getorf = getorfOn(fasta), startUp = getorfOn(small);

  double ours = 1e9, theirs = 1e9, start = 1e9;
  size_t found = 0;
  for (int round = 0; round < 3; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    COrfOptions options;
    options.m_nMinLength = 90;
    COrfResult result;
    SearchOrfs(seq, options, 0, result);
    auto t1 = std::chrono::steady_clock::now();
    found = result.m_hits.size();
    if (std::system(getorf.c_str()) != 0) {
      std::fprintf(stderr, "getorf failed\n");
      return 1;
    }
    auto t2 = std::chrono::steady_clock::now();
    if (std::system(startUp.c_str()) != 0) return 1;
    auto t3 = std::chrono::steady_clock::now();
    ours = std::min(ours, Seconds(t1 - t0));
    theirs = std::min(theirs, Seconds(t2 - t1));
    start = std::min(start, Seconds(t3 - t2));
  }
  std::filesystem::remove_all(folder);
  std::printf(
      "ORF search (%zu ORFs, boxes and G+C plot): %.3f s\n"
      "getorf -find 3, search and FASTA formatting: %.3f s (%.3f s less %.3f s start-up)\nratio: %.2f\n",
      found, ours, theirs - start, theirs, start, ours / (theirs - start));
  return 0;
}

// The Find dialog's searches over 10 Mb made here: the exact IUPAC search
// and the alignment-scored search, side by side with
// std::boyer_moore_horspool_searcher on the same bytes for an unambiguous
// pattern (the floor). Prints the times and their ratios; reports only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "bench/BenchSupport.h"
#include "seqdata/Sequence.h"
#include "seqwin/SeqFind.h"

namespace {
template <class F>
double Millis(F&& f, int repeat) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i) f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / repeat;
}
}  // namespace

int main(int argc, char** argv) {
  bench::ParseCommandLine(argc, argv,
                          "The Find dialog's exact and alignment-scored searches over 10 Mb, against\n"
                          "std::boyer_moore_horspool_searcher.",
                          {});
  std::mt19937 rng(7);
  std::string bases(10'000'000, 'A');
  for (char& c : bases) c = "ACGT"[rng() % 4];
  const std::string pattern = "GATTACAGATTACAGATTACA";  // 21 bases, placed near the end
  bases.replace(bases.size() - 100, pattern.size(), pattern);
  CNucSequence seq(bases.c_str());

  int64_t floorHit = -1, exactHit = -1, alignHit = -1;
  const double floorMs = Millis(
      [&] {
        std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
        auto it = std::search(bases.begin(), bases.end(), searcher);
        floorHit = it == bases.end() ? -1 : int64_t(it - bases.begin());
      },
      5);
  CSeqFindDlg dlg;
  dlg.m_strNucPattern = pattern;
  const double exactMs = Millis([&] { exactHit = dlg.FindInSequence(seq, 0, 0).first; }, 5);
  dlg.m_bAlignment = true;
  dlg.m_nScore = 90;
  const double alignMs = Millis([&] { alignHit = dlg.FindInSequence(seq, 0, 0).first; }, 1);
  std::printf("10 Mb, pattern of %zu bases (hits %lld %lld %lld)\n", pattern.size(), (long long)floorHit,
              (long long)exactHit, (long long)alignHit);
  std::printf("boyer_moore_horspool %.2f ms\n", floorMs);
  std::printf("exact IUPAC search   %.2f ms  ratio %.2f\n", exactMs, exactMs / floorMs);
  std::printf("alignment search     %.2f ms  ratio %.2f\n", alignMs, alignMs / floorMs);
  return 0;
}

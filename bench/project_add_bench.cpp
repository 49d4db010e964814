// Adding reads to a project with quality and vector trimming on and a
// two-entry vector list: 1,000 reads made from real traces, the pBAD30
// backbone planted at some of their ends, one file each. The
// batch (reads trimmed side by side on the cores, each search stopping as
// soon as its bound shows no better match can follow) next to the plain
// one-read-at-a-time search over every read position; the trims must be
// identical. Prints both times and the ratio.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "assembly/model/ProjectModel.h"
#include "seqdata/Alignment.h"
#include "seqdata/InputFile.h"
#include "seqdata/VectorSeqs.h"

namespace {
std::string Bases(const std::string& rel) {
  CInputFile in;
  in.OpenAndDetectType(std::string(TESSARIN_TESTDATA) + "/" + rel);
  CNucSequence seq;
  std::u16string name;
  bool reversed = false;
  in.ImportSequence(seq, name, nullptr, reversed);
  return std::string(seq.GetResidueView());
}

// One FASTA file per read, as Sanger reads come one to a file (a file of
// several records would hold short reads, searched for adapters only).
std::vector<std::string> MakeFiles() {
  char tmpl[] = "/tmp/addbenchXXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  std::vector<std::string> paths;
  const std::string backbone = Bases("genbank/pBAD30.gb");
  const std::vector<std::string> reads = {Bases("abif/3730.ab1"), Bases("abif/310.ab1"), Bases("abif/3100.ab1")};
  std::mt19937 rng(5);
  for (int r = 0; r < 1000; ++r) {
    paths.push_back(dir + "/r" + std::to_string(r) + ".fasta");
    std::ofstream out(paths.back());
    std::string s = reads[size_t(r) % reads.size()].substr(50, 700);
    if (r % 3 == 0) s = backbone.substr(backbone.size() - 60) + s;
    if (r % 4 == 0) s += backbone.substr(0, 50);
    if (rng() % 2) s[s.size() / 2] = 'N';
    out << ">r" << r << "\n" << s << "\n";
  }
  return paths;
}

double Add(const std::vector<std::string>& paths, bool batch, CSeqProjectCore& p) {
  g_bVectorSearchBounds = batch;
  p.m_bTrimVector = p.m_bTrimByQuality = true;
  auto t0 = std::chrono::steady_clock::now();
  if (batch) p.BeginDeferredTrims();
  for (const std::string& path : paths) p.AddFile(path);
  if (batch) p.EndDeferredTrims();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

int main() {
  CVectorSeq a, b;
  a.m_nId = 1;
  a.m_bases = CNucSequence(Bases("genbank/pBAD30.gb").c_str());
  a.m_nLocation = CVectorSeq::kEnd5Or3;
  b.m_nId = 2;
  b.m_bases = CNucSequence("TGTAAAACGACGGCCAGTGAATTGTAATACGACTCACTATAGGGCGAATTGG");
  b.m_nLocation = CVectorSeq::kEnd5Or3;
  g_VectorSeqs.Add(a);
  g_VectorSeqs.Add(b);
  const std::vector<std::string> path = MakeFiles();
  CSeqProjectCore plain, batch;
  const double tBatch = Add(path, true, batch);
  const double tPlain = Add(path, false, plain);
  int differ = 0;
  for (CContigMember *x = plain.m_pFirstMember, *y = batch.m_pFirstMember; x && y;
       x = x->m_pNextInProject, y = y->m_pNextInProject)
    differ += x->m_leftClip.GetLength() != y->m_leftClip.GetLength() ||
              x->m_rightClip.GetLength() != y->m_rightClip.GetLength() || x->m_nVector5Id != y->m_nVector5Id ||
              x->m_nVector3Id != y->m_nVector3Id;
  std::printf("add 1000 reads: batch with bounded searches %.3f s, plain one-thread full search %.3f s, ratio %.2f, reads with other trims %d\n",
              tBatch, tPlain, tPlain / tBatch, differ);
  return differ == 0 ? 0 : 1;
}

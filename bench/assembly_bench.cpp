// The assembler on simulated Sanger reads of real GenBank records (or on any
// FASTQ given with --reads), side by side with MIRA on the same FASTQ: wall
// time, peak memory, contigs without singletons, N50, the largest contig and
// consensus errors per 10 kb against the reference (both consensus files
// aligned by the same script: MUMmer's dnadiff, else minimap2), then
// Tessarin's time over 1, 2, 4 and 8 workers. MIRA, dnadiff and minimap2 are
// run as child programs when installed; a missing one is named and skipped.
// Both assemblers are timed whole, each in a child process from FASTQ to
// consensus FASTA: for Tessarin the load with its entry trims, the run's
// preparation, the assembly, the work after it and the FASTA write.
// The reads are simulated in C++ (see Simulate), not by a Python script.
//
//   assembly_bench [--reads FILE.fastq] [--reference FILE] [--workers N] [--consensus OUT.fasta]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/model/AssemblyJob.h"
#include "assembly/model/ProjectAssembly.h"
#include "assembly/model/ProjectModel.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"

namespace {

std::string OriginBases(const std::string& path) {
  std::ifstream in(path);
  std::string line, bases;
  bool inOrigin = false;
  while (std::getline(in, line)) {
    if (line.rfind("ORIGIN", 0) == 0) inOrigin = true;
    else if (line.rfind("//", 0) == 0) break;
    else if (inOrigin)
      for (char c : line)
        if (std::isalpha(static_cast<unsigned char>(c))) bases += static_cast<char>(std::toupper(c));
  }
  return bases;
}

// The bases of the first record of a FASTA or GenBank file.
std::string ReferenceBases(const std::string& path) {
  std::string bases = OriginBases(path);
  if (!bases.empty()) return bases;
  std::ifstream in(path);
  std::string line;
  bool seen = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      if (seen) break;
      seen = true;
    } else {
      for (char c : line)
        if (std::isalpha(static_cast<unsigned char>(c))) bases += static_cast<char>(std::toupper(c));
    }
  }
  return bases;
}

// Sanger-like reads, simulated here in C++ rather than by a Biopython
// script: std::mt19937 with a fixed seed and no std:: distributions (their
// output differs between standard libraries), so every build draws the same
// reads. 600-900 bases from either strand. The chance of an error at a base
// falls linearly from 6% at the read's end to 0.2% 80 bases in (about 3% over
// those 80 bases) and is 0.2% inside; an error is a substitution (half), an
// inserted base or a deleted one (a quarter each). Each base's quality is the
// Phred value of the error chance where it stands (Q12 at the ends, Q27
// inside), so the qualities are calibrated to the errors made. Written as
// FASTQ, which both assemblers read.
constexpr int kNoisyEnd = 80;
constexpr double kEndErrorRate = 0.06, kInsideErrorRate = 0.002;

double ErrorChance(size_t i, size_t length) {
  const size_t fromEnd = std::min(i, length - 1 - i);
  if (fromEnd >= kNoisyEnd) return kInsideErrorRate;
  return kInsideErrorRate + (kEndErrorRate - kInsideErrorRate) * (1.0 - double(fromEnd) / kNoisyEnd);
}

void Simulate(const std::string& path, const std::string& source, double coverage, unsigned seed) {
  std::mt19937 rng(seed);
  auto uniform = [&rng] { return double(rng()) / 4294967296.0; };
  const char* kBases = "ACGT";
  int64_t total = 0;
  const int64_t n = static_cast<int64_t>(source.size());
  std::ofstream out(path);
  for (int index = 1; total < static_cast<int64_t>(coverage * static_cast<double>(n)); ++index) {
    const int64_t len = std::min<int64_t>(600 + rng() % 301, n);
    const int64_t start = static_cast<int64_t>(rng() % static_cast<unsigned>(n - len + 1));
    std::string b = source.substr(static_cast<size_t>(start), static_cast<size_t>(len));
    if (rng() % 2) {
      std::reverse(b.begin(), b.end());
      for (char& c : b) c = Complement(c);
    }
    std::string read, q;
    for (size_t i = 0; i < b.size(); ++i) {
      const double chance = ErrorChance(i, b.size());
      const char quality = static_cast<char>(33 + std::lround(-10.0 * std::log10(chance)));
      if (uniform() < chance) {
        const unsigned kind = rng() % 4;
        if (kind == 0) continue;  // deletion
        if (kind == 1) {          // insertion before the base
          read += kBases[rng() % 4];
          q += quality;
        } else {  // substitution by one of the three other bases
          const size_t at = std::string_view(kBases).find(b[i]);
          read += at == std::string_view::npos ? kBases[rng() % 4] : kBases[(at + 1 + rng() % 3) % 4];
          q += quality;
          continue;
        }
      }
      read += b[i];
      q += quality;
    }
    out << "@read" << index << "\n" << read << "\n+\n" << q << "\n";
    total += len;
  }
}

struct Figures {
  double seconds = 0;
  long peakMB = 0;
  size_t contigs = 0;
  int64_t n50 = 0, largest = 0;
  double errorsPer10kb = -1;  // < 0: not measured
  bool ok = true;
};

void LengthFigures(std::vector<int64_t> lengths, Figures& f) {
  std::sort(lengths.rbegin(), lengths.rend());
  f.contigs = lengths.size();
  int64_t sum = 0, half = 0;
  for (int64_t l : lengths) sum += l;
  for (int64_t l : lengths)
    if ((half += l) * 2 >= sum) {
      f.n50 = l;
      break;
    }
  f.largest = lengths.empty() ? 0 : lengths.front();
}

// Every row of a freshly opened project: its reads, all free.
class ProjectRows : public IAssemblyRows {
 public:
  explicit ProjectRows(CSeqProjectCore& p) {
    for (CContig& c : p.m_contigs) m_contigs.push_back(&c);
    for (CContigMember* m = p.m_pFirstMember; m; m = m->m_pNextInProject)
      if (m->IsFree()) m_reads.push_back(m);
  }
  int GetRowCount() const override { return static_cast<int>(m_contigs.size() + m_reads.size()); }
  bool IsRowSelected(int) const override { return true; }
  CContigMember* GetRowRead(int row) const override {
    return size_t(row) < m_contigs.size() ? nullptr : m_reads[size_t(row) - m_contigs.size()];
  }
  CContig* GetRowContig(int row) const override {
    return size_t(row) < m_contigs.size() ? m_contigs[size_t(row)] : nullptr;
  }

 private:
  std::vector<CContig*> m_contigs;
  std::vector<CContigMember*> m_reads;
};

// What the program does for a FASTQ opened as a project with default
// settings, Assemble All and the consensus saved as FASTA: the reads loaded
// and trimmed on entry, the run prepared, assembled and finished, the
// consensus written.
Figures AssembleFile(const std::string& fastq, int workers, const std::string& consensus, int& readCount) {
  CSeqProjectCore p;
  {
    CInputFile file;
    file.OpenAndDetectType(fastq);
    p.LoadFromInputFile(file);
  }
  readCount = p.m_nReadCount;
  std::atomic<bool> cancel{false};
  std::atomic<int> percent{0};
  std::vector<ConsensusEditList> kept;
  CProjectAssembly::ReloadReferenceIfNewer(p, LoadReferenceFromFile);
  CProjectAssembly run(p, kept, cancel, percent);
  run.Job().m_nWorkers = workers;
  ProjectRows rows(p);
  run.Prepare(rows, true);
  run.Run();
  run.AfterWork();
  std::vector<int64_t> lengths;
  std::ofstream out(consensus);
  int n = 0;
  for (const CContig& c : p.m_contigs) {
    std::string b;
    for (int64_t i = 0; i < c.m_consensus.GetLength(); ++i)
      if (c.m_consensus.GetResidue(i) != ' ') b += c.m_consensus.GetResidue(i);
    out << ">contig" << ++n << "\n" << b << "\n";
    lengths.push_back(static_cast<int64_t>(b.size()));
  }
  Figures f;
  LengthFigures(lengths, f);
  f.ok = static_cast<bool>(out.flush());
  return f;
}

// Tessarin's whole run in a child process, timed from the fork to its end the
// way the peer is, so the time covers loading, trimming and writing too and
// the peak memory is this run's alone.
Figures RunTessarin(const std::string& fastq, int workers, const std::string& consensus, int& readCount) {
  Figures t;
  t.ok = false;
  int fds[2];
  if (::pipe(fds) != 0) return t;
  auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    int n = 0;
    Figures f;
    try {
      f = AssembleFile(fastq, workers, consensus, n);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      ::_exit(1);
    }
    if (::write(fds[1], &f, sizeof f) != sizeof f || ::write(fds[1], &n, sizeof n) != sizeof n) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  Figures got;
  const bool read = pid > 0 && ::read(fds[0], &got, sizeof got) == sizeof got &&
                    ::read(fds[0], &readCount, sizeof readCount) == sizeof readCount;
  ::close(fds[0]);
  int status = 0;
  rusage ru{};
  const bool ended = pid > 0 && ::wait4(pid, &status, 0, &ru) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (read) t = got;
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  t.peakMB = ru.ru_maxrss / 1024;
  t.ok = read && ended && got.ok;
  return t;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs a program in dir with its output going to log (its standard output to
// out when given); the wall time and the child's peak memory.
Figures RunChild(const std::vector<std::string>& args, const std::string& dir, const std::string& log,
                 const std::string& out = {}) {
  Figures f;
  auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    if (!out.empty()) {
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0) ::_exit(127);
      ::dup2(o, 1);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage ru{};
  f.ok = pid > 0 && ::wait4(pid, &status, 0, &ru) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.peakMB = ru.ru_maxrss / 1024;
  return f;
}

std::vector<std::pair<std::string, std::string>> ReadFasta(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> records;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') records.push_back({line.substr(1), ""});
    else if (!records.empty())
      for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) records.back().second += c;
  }
  return records;
}

// MIRA on the FASTQ in dir: Sanger reads without traces, so its quality
// clip is off (it would clip every read). Its contigs of two or more reads
// go to consensus.
Figures RunMira(const std::string& dir, int workers, const std::string& consensus) {
  {
    std::ofstream manifest(dir + "/manifest.conf");
    manifest << "project = bench\n"
                "job = genome,denovo,accurate\n"
                "parameters = SANGER_SETTINGS -CL:bsqc=no\n"
                "readgroup = reads\n"
                "technology = sanger\n"
                "data = reads.fastq\n";
  }
  std::filesystem::remove_all(dir + "/bench_assembly");
  Figures f = RunChild({"mira", "-t", std::to_string(workers), "manifest.conf"}, dir, dir + "/mira.log");
  if (!f.ok) return f;
  // Contig statistics: name, length, ..., number of reads (singlets have 1).
  const std::string results = dir + "/bench_assembly/bench_d_results/bench_out.unpadded.fasta";
  const std::string stats = dir + "/bench_assembly/bench_d_info/bench_info_contigstats.txt";
  std::vector<std::string> multi;
  bool haveStats = false;
  {
    std::ifstream in(stats);
    std::string line, header;
    int readsColumn = -1;
    while (std::getline(in, line)) {
      std::stringstream fields(line);
      std::vector<std::string> cols;
      for (std::string c; std::getline(fields, c, '\t');) cols.push_back(c);
      if (!line.empty() && line[0] == '#') {
        for (size_t i = 0; i < cols.size(); ++i)
          if (cols[i].find("numreads") != std::string::npos || cols[i].find("#-reads") != std::string::npos)
            readsColumn = static_cast<int>(i);
        haveStats = readsColumn >= 0;
        continue;
      }
      if (readsColumn < 0 || static_cast<int>(cols.size()) <= readsColumn) continue;
      if (std::atoi(cols[size_t(readsColumn)].c_str()) < 2) continue;
      std::string id = cols[0];  // padded with blanks
      id.erase(id.find_last_not_of(" \t") + 1);
      multi.push_back(id);
    }
  }
  std::vector<int64_t> lengths;
  std::ofstream out(consensus);
  for (const auto& [name, bases] : ReadFasta(results)) {
    const std::string id = name.substr(0, name.find_first_of(" \t"));
    if (haveStats && std::find(multi.begin(), multi.end(), id) == multi.end()) continue;
    std::string b;
    for (char c : bases)
      if (c != '*' && c != '-') b += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    lengths.push_back(static_cast<int64_t>(b.size()));
    out << ">" << id << "\n" << b << "\n";
  }
  LengthFigures(lengths, f);
  return f;
}

// Consensus errors per 10 kb of aligned consensus against the reference:
// dnadiff's SNPs and indels of the one-to-one alignments, else minimap2's
// edit distance (NM) over the primary alignments' bases. Negative when no
// aligner is installed; the aligner's name goes to tool.
double ConsensusErrors(const std::string& dir, const std::string& reference, const std::string& consensus,
                       const char* label, std::string& tool) {
  if (OnPath("dnadiff")) {
    tool = "dnadiff";
    const std::string prefix = dir + "/" + label;
    if (!RunChild({"dnadiff", "-p", prefix, reference, consensus}, dir, prefix + ".dnadiff.log").ok) return -1;
    std::ifstream in(prefix + ".report");
    std::string line;
    double aligned = 0, errors = 0;
    bool seenAligned = false;
    int snpsSeen = 0, indelsSeen = 0;
    while (std::getline(in, line)) {
      std::stringstream fields(line);
      std::string key;
      double ref = 0, query = 0;
      fields >> key;
      if (key == "AlignedBases" && !seenAligned) {
        // "AlignedBases  N(x%)  M(y%)": the query's (consensus) side.
        std::string a, b;
        fields >> a >> b;
        aligned = std::atof(b.c_str());
        seenAligned = true;
      } else if (key == "TotalSNPs" && snpsSeen++ == 0) {  // the 1-to-1 block comes first
        fields >> ref >> query;
        errors += ref;
      } else if (key == "TotalIndels" && indelsSeen++ == 0) {
        fields >> ref >> query;
        errors += ref;
      }
    }
    return aligned > 0 ? errors * 10000.0 / aligned : -1;
  }
  if (OnPath("minimap2")) {
    tool = "minimap2";
    const std::string paf = dir + "/" + label + ".paf";
    if (!RunChild({"minimap2", "-c", "-x", "asm5", "--secondary=no", reference, consensus}, dir, paf + ".log", paf).ok)
      return -1;
    std::ifstream in(paf);
    std::string line;
    double aligned = 0, errors = 0;
    while (std::getline(in, line)) {
      std::stringstream fields(line);
      std::vector<std::string> cols;
      for (std::string c; std::getline(fields, c, '\t');) cols.push_back(c);
      if (cols.size() < 12) continue;
      bool primary = true;
      for (const std::string& c : cols)
        if (c == "tp:A:S") primary = false;
      if (!primary) continue;
      aligned += std::atof(cols[3].c_str()) - std::atof(cols[2].c_str());
      for (const std::string& c : cols)
        if (c.rfind("NM:i:", 0) == 0) errors += std::atof(c.c_str() + 5);
    }
    return aligned > 0 ? errors * 10000.0 / aligned : -1;
  }
  tool = "none (install mummer or minimap2)";
  return -1;
}

void PrintRow(const char* who, const Figures& f) {
  std::printf("  %-9s %8.2f s %7ld MB %8zu %9lld %9lld", who, f.seconds, f.peakMB, f.contigs,
              static_cast<long long>(f.n50), static_cast<long long>(f.largest));
  if (f.errorsPer10kb >= 0) std::printf(" %10.2f\n", f.errorsPer10kb);
  else std::printf(" %10s\n", "-");
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string reads, reference, consensus;
  int workers = 8;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--reads")) reads = argv[i + 1];
    else if (!std::strcmp(argv[i], "--reference")) reference = argv[i + 1];
    else if (!std::strcmp(argv[i], "--workers")) workers = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--consensus")) consensus = argv[i + 1];
  }
  struct Set {
    std::string name;
    std::string source;
    double coverage;
  };
  std::vector<Set> sets;
  if (reads.empty()) {
    const std::string dir = std::string(TESSARIN_TESTDATA) + "/genbank/";
    for (const char* f : {"NC_005816.gb", "pBAD30.gb", "extra_keywords.gb"})
      for (double cov : {8.0, 15.0}) sets.push_back({f, OriginBases(dir + f), cov});
  }
  char tmpl[] = "/tmp/assembly_bench.XXXXXX";
  if (!::mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string work = tmpl;
  const bool haveMira = OnPath("mira");
  if (!haveMira) std::printf("MIRA is not installed (Debian mira-assembler): Tessarin's figures only\n");
  auto run = [&](const Set* s) {
    const std::string dir = work + "/" + (s ? s->name + "-" + std::to_string(int(s->coverage)) : "reads");
    std::filesystem::create_directories(dir);
    const std::string fastq = dir + "/reads.fastq";
    std::string refFasta;
    if (s) {
      Simulate(fastq, s->source, s->coverage, 1);
      refFasta = dir + "/reference.fasta";
      std::ofstream(refFasta) << ">reference\n" << s->source << "\n";
    } else {
      std::filesystem::copy_file(reads, fastq, std::filesystem::copy_options::overwrite_existing);
      if (!reference.empty()) {
        refFasta = dir + "/reference.fasta";
        std::ofstream(refFasta) << ">reference\n" << ReferenceBases(reference) << "\n";
      }
    }
    std::printf("%s %s\n", s ? s->name.c_str() : reads.c_str(), s ? (std::to_string(int(s->coverage)) + "x").c_str() : "");
    const std::string ours = consensus.empty() || s ? dir + "/tessarin.fasta" : consensus;
    int readCount = 0;
    Figures t = RunTessarin(fastq, workers, ours, readCount);
    if (!t.ok) std::printf("  Tessarin's run failed\n");
    if (!consensus.empty() && ours != consensus)
      std::filesystem::copy_file(ours, consensus, std::filesystem::copy_options::overwrite_existing);
    Figures m;
    m.ok = false;
    if (haveMira) m = RunMira(dir, workers, dir + "/mira.fasta");
    std::string tool;
    if (!refFasta.empty()) {
      t.errorsPer10kb = ConsensusErrors(dir, refFasta, ours, "tessarin", tool);
      if (m.ok) m.errorsPer10kb = ConsensusErrors(dir, refFasta, dir + "/mira.fasta", "mira", tool);
    }
    std::printf("  %d reads, %d workers; errors by %s\n", readCount, workers,
                refFasta.empty() ? "nothing (no --reference)" : tool.c_str());
    std::printf("  %-9s %10s %10s %8s %9s %9s %10s\n", "", "wall", "peak", "contigs", "N50", "largest", "err/10kb");
    PrintRow("Tessarin", t);
    if (m.ok) {
      PrintRow("MIRA", m);
      std::printf("  MIRA/Tessarin: time %.1fx, memory %.1fx; contigs %zu vs %zu\n", Ratio(m.seconds, t.seconds),
                  Ratio(double(m.peakMB), double(t.peakMB)), m.contigs, t.contigs);
    } else if (haveMira) {
      std::printf("  MIRA failed: see %s/mira.log\n", dir.c_str());
    }
    std::printf("  Tessarin time over workers:");
    for (int w : {1, 2, 4, 8}) {
      int count = 0;
      std::printf(" %d: %.2f s", w, RunTessarin(fastq, w, dir + "/workers.fasta", count).seconds);
    }
    std::printf("\n");
  };
  if (sets.empty()) run(nullptr);
  for (const Set& s : sets) run(&s);
  std::filesystem::remove_all(work);
  return 0;
}

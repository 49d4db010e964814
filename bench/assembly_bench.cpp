// The assembler on simulated Sanger reads of real GenBank records (or on any
// FASTQ given with --reads), side by side with MIRA on the same FASTQ: wall
// time, peak memory, contigs without singletons, N50, the largest contig, and
// per 10 kb of aligned consensus the wrong calls (bases or gaps that differ
// from the reference) apart from the "N" calls (columns left for review),
// then Tessarin's time over 1, 2, 4 and 8 workers. Both consensus files are
// aligned to the reference by this program itself (see CountCalls). MIRA is
// run as a child program when installed; without it only Tessarin's figures
// are printed. Both assemblers are timed whole, each in a child process from
// FASTQ to consensus FASTA: for Tessarin the load with its entry trims, the
// run's preparation, the assembly, the work after it and the FASTA write.
// The reads are simulated in C++ (see Simulate), not by a Python script.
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
#include <unordered_map>
#include <vector>

#include "assembly/model/AssemblyJob.h"
#include "assembly/model/ProjectAssembly.h"
#include "assembly/model/ProjectModel.h"
#include "bench/BenchSupport.h"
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
  double cpuSeconds = 0;  // user and system time of the child
  long peakMB = 0;
  size_t contigs = 0;
  int64_t n50 = 0, largest = 0;
  double wrongPer10kb = -1;  // < 0: not measured
  double nPer10kb = -1;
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

bool g_bPrintPasses = false;

// The time of each phase of each pass, from the job's phase calls: a phase
// runs until the next one starts ("join" calls only count the joins), so
// the last merge includes the hand-over of the contigs.
class PassTimes {
 public:
  void Mark(const char* phase) {
    const auto now = std::chrono::steady_clock::now();
    if (std::string_view(phase) == "join") {
      if (!m_passes.empty()) ++m_passes.back().joins;
      return;
    }
    Close(now);
    if (std::string_view(phase) == "index") m_passes.emplace_back();
    m_phase = phase;
    m_since = now;
  }
  void Print() {
    Close(std::chrono::steady_clock::now());
    for (size_t i = 0; i < m_passes.size(); ++i)
      std::printf("    pass %zu: index %.3f s, compare %.3f s, merge %.3f s, %d joins\n", i + 1, m_passes[i].index,
                  m_passes[i].compare, m_passes[i].merge, m_passes[i].joins);
  }

 private:
  struct Pass {
    double index = 0, compare = 0, merge = 0;
    int joins = 0;
  };
  void Close(std::chrono::steady_clock::time_point now) {
    if (m_phase.empty() || m_passes.empty()) return;
    const double t = std::chrono::duration<double>(now - m_since).count();
    Pass& p = m_passes.back();
    (m_phase == "index" ? p.index : m_phase == "compare" ? p.compare : p.merge) += t;
    m_phase.clear();
  }
  std::vector<Pass> m_passes;
  std::string m_phase;
  std::chrono::steady_clock::time_point m_since;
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
  PassTimes passes;
  if (g_bPrintPasses) run.Job().m_phaseHook = [&passes](const char* phase) { passes.Mark(phase); };
  ProjectRows rows(p);
  run.Prepare(rows, true);
  run.Run();
  if (g_bPrintPasses) {
    std::printf("    %d workers:\n", workers);
    passes.Print();
  }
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

double CpuSeconds(const rusage& ru) {
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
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
  t.cpuSeconds = CpuSeconds(ru);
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
  f.cpuSeconds = CpuSeconds(ru);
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

std::string ReverseComplement(std::string s) {
  std::reverse(s.begin(), s.end());
  for (char& c : s) c = Complement(c);
  return s;
}

struct Calls {
  int64_t aligned = 0;  // consensus bases aligned
  int64_t wrong = 0;    // substituted, inserted or missing bases
  int64_t n = 0;        // "N" (or another ambiguity code) calls
};

// Each contig aligned to the reference on the strand and diagonal where most
// of its 16-mers that occur once in the reference fall, within a band of 64
// either side; the contig's ends are free on the reference. A contig with
// fewer than 8 such hits on its diagonal is left out.
Calls CountCalls(const std::string& reference, const std::string& consensusFasta) {
  constexpr int k = 16;
  constexpr int64_t band = 64;
  std::unordered_map<std::string_view, int64_t> where;
  const std::string_view ref(reference);
  for (size_t i = 0; i + k <= ref.size(); ++i) {
    auto [it, fresh] = where.try_emplace(ref.substr(i, k), static_cast<int64_t>(i));
    if (!fresh) it->second = -1;
  }
  Calls calls;
  for (const auto& record : ReadFasta(consensusFasta)) {
    std::string bases = record.second;
    for (char& c : bases) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int64_t bestVotes = 0, bestDiagonal = 0;
    std::string best;
    for (const std::string& q : {bases, ReverseComplement(bases)}) {
      std::unordered_map<int64_t, int64_t> votes;
      for (size_t i = 0; i + k <= q.size(); i += 8) {
        auto it = where.find(std::string_view(q).substr(i, k));
        if (it != where.end() && it->second >= 0) ++votes[it->second - static_cast<int64_t>(i)];
      }
      for (const auto& [d, v] : votes)
        if (v > bestVotes || (v == bestVotes && d < bestDiagonal)) {
          bestVotes = v;
          bestDiagonal = d;
          best = q;
        }
    }
    if (bestVotes < 8) continue;
    // Row i of the contig, cell t: reference position j = i + diagonal - band + t.
    const auto n = static_cast<int64_t>(best.size()), width = 2 * band + 1, refLen = static_cast<int64_t>(ref.size());
    constexpr int64_t kFar = INT64_MAX / 4;
    std::vector<uint8_t> move(static_cast<size_t>((n + 1) * width));  // 0 diagonal, 1 contig base extra, 2 reference base missing
    std::vector<int64_t> prev(static_cast<size_t>(width)), cur(static_cast<size_t>(width));
    auto J = [&](int64_t i, int64_t t) { return i + bestDiagonal - band + t; };
    for (int64_t t = 0; t < width; ++t) prev[t] = J(0, t) >= 0 && J(0, t) <= refLen ? 0 : kFar;
    for (int64_t i = 1; i <= n; ++i) {
      for (int64_t t = 0; t < width; ++t) {
        const int64_t j = J(i, t);
        int64_t cost = kFar;
        uint8_t how = 0;
        if (j >= 0 && j <= refLen) {
          if (j > 0 && prev[t] < kFar) cost = prev[t] + (best[i - 1] != ref[j - 1]);
          if (t + 1 < width && prev[t + 1] + 1 < cost) cost = prev[t + 1] + 1, how = 1;
          if (t > 0 && cur[t - 1] + 1 < cost) cost = cur[t - 1] + 1, how = 2;
        }
        cur[t] = cost;
        move[static_cast<size_t>(i * width + t)] = how;
      }
      std::swap(prev, cur);
    }
    int64_t t = std::min_element(prev.begin(), prev.end()) - prev.begin();
    if (prev[t] >= kFar) continue;
    calls.aligned += n;
    auto isN = [](char c) { return c != 'A' && c != 'C' && c != 'G' && c != 'T'; };
    for (int64_t i = n; i > 0;) {
      const uint8_t how = move[static_cast<size_t>(i * width + t)];
      const char c = best[i - 1];
      if (how == 2) {
        ++calls.wrong;  // a reference base the consensus lacks
        --t;
        continue;
      }
      if (how == 1) {
        ++(isN(c) ? calls.n : calls.wrong);
        ++t;
      } else if (c != ref[J(i, t) - 1]) {
        ++(isN(c) ? calls.n : calls.wrong);
      }
      --i;
    }
  }
  return calls;
}

void SetCalls(Figures& f, const Calls& c) {
  if (c.aligned == 0) return;
  f.wrongPer10kb = double(c.wrong) * 10000.0 / double(c.aligned);
  f.nPer10kb = double(c.n) * 10000.0 / double(c.aligned);
}

void PrintRow(const char* who, const Figures& f) {
  std::printf("  %-9s %8.2f s %8.2f s %7ld MB %8zu %9lld %9lld", who, f.seconds, f.cpuSeconds, f.peakMB, f.contigs,
              static_cast<long long>(f.n50), static_cast<long long>(f.largest));
  if (f.wrongPer10kb >= 0) std::printf(" %10.2f %8.2f\n", f.wrongPer10kb, f.nPer10kb);
  else std::printf(" %10s %8s\n", "-", "-");
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

// FNV-1a of a file's bytes: runs that print the same digest wrote the same
// consensus.
uint64_t FileDigest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint64_t h = 14695981039346656037ull;
  for (char c; in.get(c);) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// A larger genome of real sequence without repeats: the record followed by
// copies of itself, each with its bases recoded by another permutation of
// ACGT (never a reversal, so no copy is another's reverse complement). The
// copies keep the record's composition and its low-complexity stretches but
// share no more k-mers with each other than unrelated sequences do, so the
// reads at a fixed coverage grow with the copies and each read still overlaps
// about coverage others.
std::string Copies(const std::string& record, int copies) {
  static constexpr const char* kRecodings[] = {"ACGT", "CGTA", "GTAC", "TACG", "AGTC", "CTAG", "GATC", "TCGA",
                                               "ATCG", "CAGT", "GCAT", "TGCA", "ACTG", "CATG", "GTCA", "TGAC"};
  std::string genome;
  genome.reserve(record.size() * static_cast<size_t>(copies));
  for (int c = 0; c < copies; ++c) {
    const char* to = kRecodings[c % 16];
    for (char b : record) {
      const size_t at = std::string_view("ACGT").find(b);
      genome += at == std::string_view::npos ? b : to[at];
    }
  }
  return genome;
}

}  // namespace

constexpr const char* kUsage =
    "usage: assembly_bench [options]\n"
    "  --reads FILE.fastq     assemble this FASTQ instead of the simulated sets\n"
    "  --reference FILE       FASTA or GenBank record to count --reads' consensus calls against\n"
    "  --record NAME          simulate reads of this record of the test data only (e.g. extra_keywords.gb)\n"
    "  --coverage X           simulate this coverage only, above 0 and up to 1000 (default: 8 and 15)\n"
    "  --sweep 1,2,4,8        worker counts of the timed sweep, 1 to 256 each (0: no sweep)\n"
    "  --passes yes|no        print the time of each pass's phases (index, compare, merge)\n"
    "  --mira yes|no          no: leave MIRA out even where it is installed\n"
    "  --copies N             simulate a genome of N recoded copies of the record, 1 to 16 (default 1),\n"
    "                         for the growth with the reads at a fixed coverage\n"
    "  --workers N            workers of the compared run, 1 to 256 (default 8)\n"
    "  --consensus OUT.fasta  keep Tessarin's consensus of --reads (or of the last set)\n"
    "  --help                 print this and exit\n";

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string reads, reference, consensus, record;
  double coverage = 0;
  int workers = 8, copies = 1;
  std::vector<int> sweep{1, 2, 4, 8};
  bool withMira = true;
  for (int i = 1; i < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--help" || opt == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s needs a value\n%s", opt.c_str(), kUsage);
      return 2;
    }
    const std::string value = argv[i + 1];
    // A value the bench cannot use is refused before any work.
    auto refuse = [&] {
      std::fprintf(stderr, "\"%s\" is not a value of %s\n%s", value.c_str(), opt.c_str(), kUsage);
      return 2;
    };
    auto yesNo = [&](bool& flag) {
      if (value != "yes" && value != "no") return false;
      flag = value == "yes";
      return true;
    };
    long n = 0;
    if (opt == "--reads") reads = value;
    else if (opt == "--reference") reference = value;
    else if (opt == "--record") record = value;
    else if (opt == "--coverage") {
      char* end = nullptr;
      coverage = std::strtod(value.c_str(), &end);
      if (value.empty() || *end || !(coverage > 0 && coverage <= 1000)) return refuse();
    } else if (opt == "--workers") {
      if (!bench::ParseWhole(value, 1, 256, n)) return refuse();
      workers = static_cast<int>(n);
    } else if (opt == "--mira") {
      if (!yesNo(withMira)) return refuse();
    } else if (opt == "--passes") {
      if (!yesNo(g_bPrintPasses)) return refuse();
    } else if (opt == "--sweep") {
      sweep.clear();
      std::stringstream list(value);
      for (std::string w; std::getline(list, w, ',');) {
        if (!bench::ParseWhole(w, 0, 256, n)) return refuse();
        if (n > 0) sweep.push_back(static_cast<int>(n));
      }
    } else if (opt == "--copies") {
      if (!bench::ParseWhole(value, 1, 16, n)) return refuse();
      copies = static_cast<int>(n);
    } else if (opt == "--consensus") {
      consensus = value;
    } else {
      std::fprintf(stderr, "unknown option %s\n%s", opt.c_str(), kUsage);
      return 2;
    }
  }
  // The child programs run in the work folder: every path given is made absolute.
  for (std::string* path : {&reads, &reference, &consensus})
    if (!path->empty()) *path = std::filesystem::absolute(*path).string();
  struct Set {
    std::string name;
    std::string source;
    double coverage;
  };
  std::vector<Set> sets;
  if (reads.empty()) {
    const std::string dir = std::string(TESSARIN_TESTDATA) + "/genbank/";
    for (const char* f : {"NC_005816.gb", "pBAD30.gb", "extra_keywords.gb"}) {
      if (!record.empty() && record != f) continue;
      const std::vector<double> coverages = coverage > 0 ? std::vector<double>{coverage} : std::vector<double>{8.0, 15.0};
      for (double cov : coverages) sets.push_back({f, Copies(OriginBases(dir + f), copies), cov});
    }
    if (sets.empty()) {
      std::fprintf(stderr, "no record %s in the test data\n", record.c_str());
      return 2;
    }
  }
  char tmpl[] = "/tmp/assembly_bench.XXXXXX";
  if (!::mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string work = tmpl;
  const bool haveMira = withMira && OnPath("mira");
  if (withMira && !haveMira) std::printf("MIRA is not installed (Debian mira-assembler): Tessarin's figures only\n");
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
    std::printf("%s %s", s ? s->name.c_str() : reads.c_str(), s ? (std::to_string(int(s->coverage)) + "x").c_str() : "");
    if (s && copies > 1) std::printf(", %d recoded copies (%zu bases)", copies, s->source.size());
    std::printf("\n");
    const std::string ours = consensus.empty() || s ? dir + "/tessarin.fasta" : consensus;
    int readCount = 0;
    Figures t = RunTessarin(fastq, workers, ours, readCount);
    if (!t.ok) std::printf("  Tessarin's run failed\n");
    if (!consensus.empty() && ours != consensus)
      std::filesystem::copy_file(ours, consensus, std::filesystem::copy_options::overwrite_existing);
    Figures m;
    m.ok = false;
    if (haveMira) m = RunMira(dir, workers, dir + "/mira.fasta");
    if (!refFasta.empty()) {
      const std::string refBases = s ? s->source : ReferenceBases(reference);
      SetCalls(t, CountCalls(refBases, ours));
      if (m.ok) SetCalls(m, CountCalls(refBases, dir + "/mira.fasta"));
    }
    std::printf("  %d reads, %d workers, %.0f KB peak memory a read%s\n", readCount, workers,
                readCount > 0 ? double(t.peakMB) * 1024 / readCount : 0.0,
                refFasta.empty() ? "; no --reference, no calls counted" : "");
    std::printf("  %-9s %10s %10s %10s %8s %9s %9s %10s %8s\n", "", "wall", "cpu", "peak", "contigs", "N50", "largest",
                "wrong/10kb", "N/10kb");
    PrintRow("Tessarin", t);
    const uint64_t digest = FileDigest(ours);
    std::printf("  consensus digest %016llx\n", static_cast<unsigned long long>(digest));
    if (m.ok) {
      PrintRow("MIRA", m);
      std::printf("  MIRA/Tessarin: time %.1fx, memory %.1fx; contigs %zu vs %zu\n", Ratio(m.seconds, t.seconds),
                  Ratio(double(m.peakMB), double(t.peakMB)), m.contigs, t.contigs);
    } else if (haveMira) {
      std::printf("  MIRA failed: see %s/mira.log\n", dir.c_str());
    }
    // Wall time, and in brackets the processor time of all threads: on a
    // busy machine the wall times say little, the processor times still do.
    // The load average beside each figure: other programs running at the
    // same time stretch the wall times.
    if (sweep.empty()) return;
    std::printf("  Tessarin time over workers:");
    double one = 0, oneCpu = 0;
    for (int w : sweep) {
      int count = 0;
      const Figures f = RunTessarin(fastq, w, dir + "/workers.fasta", count);
      double load[1] = {0};
      if (::getloadavg(load, 1) < 1) load[0] = -1;
      if (w == 1) one = f.seconds, oneCpu = f.cpuSeconds;
      std::printf(" %d: %.2f s (cpu %.2f s, %.1fx, load %.1f%s)", w, f.seconds, f.cpuSeconds, Ratio(one, f.seconds),
                  load[0], FileDigest(dir + "/workers.fasta") == digest ? "" : ", OTHER CONTIGS");
    }
    std::printf("\n");
    if (one > 0 && readCount > 0)
      std::printf("  per read with 1 worker: %.2f ms wall, %.2f ms cpu\n", one * 1000 / readCount,
                  oneCpu * 1000 / readCount);
  };
  if (sets.empty()) run(nullptr);
  for (const Set& s : sets) run(&s);
  std::filesystem::remove_all(work);
  return 0;
}

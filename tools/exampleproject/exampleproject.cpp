// exampleproject: builds the example project the program opens on its first
// run. Sanger-like reads of the pBAD30 plasmid are simulated with a fixed
// seed (both strands, quality values falling off at the ends, base errors
// where the quality is low, and chromatogram traces drawn from the calls),
// trimmed and assembled with the program's own project code and assembler,
// and saved as a project file.
//
//   exampleproject GENBANK-FILE PROJECT-FILE
//
// The reads that span the middle of the plasmid are added only after the
// assembly, so the project shows two contigs and a few unassembled reads
// that join them when the user assembles again. Exit status 1, with the
// reason on standard error, when the source cannot be read or the project
// cannot be written.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "assembly/model/ProjectAssembly.h"
#include "assembly/model/ProjectModel.h"
#include "platform/core/Exception.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"

namespace {

constexpr int kSamplesPerBase = 12;
constexpr char kChannels[4] = {'A', 'C', 'G', 'T'};

struct Plan {
  int64_t start;
  int64_t length;
  bool reverse;
  bool late;  // added after the assembly
};

// Every free read of the project takes part.
class AllReads : public IAssemblyRows {
 public:
  explicit AllReads(CSeqProjectCore& p) {
    for (CContigMember* m = p.m_pFirstMember; m; m = m->m_pNextInProject)
      if (m->IsFree()) m_reads.push_back(m);
  }
  int GetRowCount() const override { return static_cast<int>(m_reads.size()); }
  bool IsRowSelected(int) const override { return true; }
  CContigMember* GetRowRead(int row) const override { return m_reads[static_cast<size_t>(row)]; }
  CContig* GetRowContig(int) const override { return nullptr; }

 private:
  std::vector<CContigMember*> m_reads;
};

std::string ReverseComplement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = Complement(c);
  return r;
}

// A dye-terminator read's quality profile: poor for the first bases, high in
// the middle, falling over the last stretch.
int QualityAt(int64_t i, int64_t length, std::mt19937& rng) {
  if (i < 25) return 6 + static_cast<int>(i) + static_cast<int>(rng() % 4);
  const int64_t tail = length - 140;
  if (i >= tail) return std::max(4, 42 - static_cast<int>((i - tail) * 36 / 140) + static_cast<int>(rng() % 5));
  return 38 + static_cast<int>(rng() % 20);
}

CContigMember* SimulateRead(const std::string& source, const Plan& plan, const std::u16string& name,
                            std::mt19937& rng) {
  std::string truth = source.substr(static_cast<size_t>(plan.start), static_cast<size_t>(plan.length));
  if (plan.reverse) truth = ReverseComplement(truth);
  const int64_t n = static_cast<int64_t>(truth.size());
  auto* m = new CContigMember;
  CTraceSequence& read = m->m_read;
  read.ReplaceRange(0, 0, n);
  std::vector<uint8_t> q(static_cast<size_t>(n));
  std::vector<int32_t>& peaks = read.GetPeakBuffer();
  std::string called = truth;
  for (int64_t i = 0; i < n; ++i) {
    const int quality = QualityAt(i, n, rng);
    q[size_t(i)] = static_cast<uint8_t>(quality);
    // An error with the probability the quality value stands for.
    const double p = std::pow(10.0, -quality / 10.0);
    if (static_cast<double>(rng() % 1000000) < p * 1e6) {
      if (quality < 10) {
        called[size_t(i)] = 'N';
      } else {
        char other;
        do other = kChannels[rng() % 4];
        while (other == truth[size_t(i)]);
        called[size_t(i)] = other;
      }
    }
    peaks[size_t(i)] = static_cast<int32_t>(kSamplesPerBase / 2 + kSamplesPerBase * i) + static_cast<int32_t>(rng() % 3) - 1;
    read.GetResidueBuffer()[size_t(i)] = called[size_t(i)];
  }
  read.ResetResidueCache();
  read.SetQualities(q);
  read.RecomputeHasQuality();

  // The traces: one peak per base in the channel of its true letter, a
  // second one where the call went wrong, and a low background.
  const int points = static_cast<int>(n * kSamplesPerBase + kSamplesPerBase);
  CTraces& traces = m->m_traces;
  traces.Allocate(4, points);
  for (int c = 0; c < 4; ++c) {
    traces.GetChannel(c).m_base = kChannels[c];
    for (int s = 0; s < points; ++s) traces.GetChannel(c).m_samples[size_t(s)] = static_cast<int32_t>(rng() % 12);
  }
  auto addPeak = [&](char letter, int centre, double height, double sigma) {
    const int c = static_cast<int>(std::find(kChannels, kChannels + 4, letter) - kChannels);
    if (c >= 4) return;
    for (int s = std::max(0, centre - 10); s < std::min(points, centre + 11); ++s) {
      const double d = s - centre;
      traces.GetChannel(c).m_samples[size_t(s)] += static_cast<int32_t>(height * std::exp(-d * d / (2 * sigma * sigma)));
    }
  };
  for (int64_t i = 0; i < n; ++i) {
    const int quality = q[size_t(i)];
    // Peaks widen and flatten along the read.
    const double sigma = 2.2 + 1.6 * static_cast<double>(i) / static_cast<double>(n);
    const double height = (300.0 + 18.0 * quality + static_cast<double>(rng() % 150)) * (1.0 - 0.4 * double(i) / double(n));
    addPeak(truth[size_t(i)], peaks[size_t(i)], height, sigma);
    if (called[size_t(i)] != truth[size_t(i)]) addPeak(called[size_t(i)], peaks[size_t(i)], height * 0.9, sigma);
  }
  traces.ComputeMaximum();
  m->m_name = name;
  m->m_path = name + u".ab1";
  return m;
}

std::vector<Plan> PlanReads(int64_t sourceLength, std::mt19937& rng) {
  std::vector<Plan> plans;
  const int64_t middle = sourceLength / 2;
  bool reverse = false;
  for (int64_t start = 0; start + 300 < sourceLength; start += 290 + static_cast<int64_t>(rng() % 40)) {
    Plan p;
    p.start = start;
    p.length = std::min<int64_t>(640 + static_cast<int64_t>(rng() % 180), sourceLength - start);
    p.reverse = reverse;
    p.late = p.start < middle && middle < p.start + p.length;
    reverse = !reverse;
    plans.push_back(p);
  }
  return plans;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: exampleproject GENBANK-FILE PROJECT-FILE\n");
    return 2;
  }
  try {
    CInputFile in;
    in.OpenAndDetectType(argv[1]);
    CNucSequence plasmid;
    std::u16string plasmidName;
    bool reversed = false;
    in.ImportSequence(plasmid, plasmidName, nullptr, reversed);
    std::string source(plasmid.GetResidueView());
    for (char& c : source) c = UpperCase(c);
    if (source.size() < 2000) {
      std::fprintf(stderr, "exampleproject: %s: too short for an example (%zu bases)\n", argv[1], source.size());
      return 1;
    }

    std::mt19937 rng(20240611);
    const std::vector<Plan> plans = PlanReads(static_cast<int64_t>(source.size()), rng);
    CSeqProjectCore project;
    std::vector<CContigMember*> late;
    int forward = 0, backward = 0;
    for (const Plan& plan : plans) {
      char label[32];
      std::snprintf(label, sizeof label, "pBAD30_%c%02d", plan.reverse ? 'R' : 'F',
                    plan.reverse ? ++backward : ++forward);
      CContigMember* m = SimulateRead(source, plan, Utf8ToUtf16(label), rng);
      if (plan.late) {
        late.push_back(m);
        continue;
      }
      project.AppendMember(m);
      project.ApplyInitialTrims(m);
    }

    std::atomic<bool> cancel{false};
    std::atomic<int> percent{0};
    std::vector<ConsensusEditList> kept;
    CProjectAssembly run(project, kept, cancel, percent);
    // One worker: the same file on every machine.
    run.Job().m_nWorkers = 1;
    AllReads rows(project);
    run.Prepare(rows, true);
    run.Run();
    run.AfterWork();

    for (CContigMember* m : late) {
      project.AppendMember(m);
      project.ApplyInitialTrims(m);
    }

    const std::string target = argv[2];
    const std::string temp = target + ".part";
    {
      CFile out(temp, CFile::modeCreate | CFile::modeWrite);
      project.WriteProject(out);
    }
    std::filesystem::rename(temp, target);
    std::printf("%s: %lld reads, %zu contigs, %zu unassembled\n", target.c_str(),
                static_cast<long long>(project.CountReads()), project.m_contigs.size(), late.size());
  } catch (const CException& e) {
    std::fprintf(stderr, "exampleproject: %s\n", Utf16ToUtf8(e.GetErrorText()).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "exampleproject: %s\n", e.what());
    return 1;
  }
  return 0;
}

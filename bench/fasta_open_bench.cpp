// Opening a large one-record FASTA file (100 MB of random bases, 60 a line, by
// default; the first argument gives the size in MB) the way the program opens
// a file: recognition with its record index, the nucleotide document's load,
// then a sequence view's first paint of a 1600 x 1000 window. Side by side
// with EMBOSS seqret reading the same file (its output to /dev/null) as a
// child process; seqret's start-up, its run on a 1 kb file, is subtracted
// from its time and from its peak memory, as this process's own start-up is
// from ours. Three rounds, the sides alternating. Prints each one's median
// time, the ratio (ours / seqret) and the peak resident memory of each above
// its start-up against the sequence's size; the targets are within 2x
// seqret's time and under 2x the sequence's size.
// Then the whole-process pair: seqdump (the program's reading, its output to
// /dev/null) against seqret, both run as child processes on the same file,
// in the same rounds; their whole times and peak memory, and whether seqdump
// is at or below seqret in both.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/Wnd.h"
#include "seqdata/InputFile.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqView.h"

namespace {

// Opens path as the program does and paints the view once; returns the length read.
int64_t OpenAndPaint(const std::string& path) {
  constexpr int kWidth = 1600, kHeight = 1000;
  CInputFile file(path);
  file.TakeLength();
  file.m_nFileType = file.DetectFileType();
  if (file.m_nFileType != kFileFastaNuc || file.m_RecordOffsets.size() != 1) return -1;
  auto* doc = new CNucSeqDoc;
  doc->LoadFromInputFile(file);
  file.Close();
  const int64_t length = doc->m_Sequence.GetLength();
  {
    QWidget host;
    host.resize(kWidth, kHeight);
    auto* view = new CNucSeqView;
    CCreateContext ctx;
    ctx.m_pCurrentDoc = doc;
    view->Create(&host, &ctx);
    view->GetWidget()->resize(kWidth, kHeight);
    host.show();
    view->OnInitialUpdate();
    view->Relayout();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    CPaintDC dc(view, &painter, CRect(0, 0, kWidth, kHeight));
    view->OnDraw(&dc);
    // The document goes with its last view.
    doc->SetModifiedFlag(FALSE);
  }
  return length;
}

}  // namespace

int main(int argc, char** argv) {
  // The file must stay within what the program opens (2 GB).
  long megabytes = 100;
  bench::ParseCommandLine(argc, argv,
                          "Opens a one-record FASTA file of MB megabytes to the first paint of its window, against\n"
                          "EMBOSS seqret reading it; prints the times, their ratio and the peak memory of both.",
                          {{"MB", &megabytes, 1, static_cast<long>(kMaxInputFileLength / 1000000), "size of the file in MB (100)"}});
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);

  bench::TempFolder folder("tessarin-fasta-bench");
  const std::string path = folder / "big.fa", small = folder / "small.fa";
  {
    std::mt19937 rng(7);
    std::ofstream f(path, std::ios::binary);
    f << ">big one record of random bases\n";
    std::string line(61, '\n');
    for (int64_t bytes = 0; bytes < megabytes * 1000000; bytes += 61) {
      for (int i = 0; i < 60; ++i) line[size_t(i)] = "ACGT"[rng() & 3];
      f << line;
      if (bytes == 0) std::ofstream(small, std::ios::binary) << ">small\n" << line;
    }
  }
  const double fileMb = double(std::filesystem::file_size(path)) / 1e6;
  auto seqret = [](const std::string& file) { return "seqret -auto -sequence " + file + " -outseq /dev/null"; };

  std::vector<double> ours, oursPeak, theirs, theirsPeak, startUp, startPeak, dump, dumpPeak;
  int64_t length = 0;
  bool haveSeqret = true;
  for (int round = 0; round < 3; ++round) {
    {
      bench::PeakMeter meter;
      const auto t0 = bench::Clock::now();
      length = OpenAndPaint(path);
      ours.push_back(bench::SecondsSince(t0));
      oursPeak.push_back(meter.AboveStartMb());
    }
    const bench::ChildRun dumped = bench::RunChild(std::string(TESSARIN_SEQDUMP) + " " + path, folder.Path());
    if (dumped.ok) {
      dump.push_back(dumped.seconds);
      dumpPeak.push_back(dumped.peakMb);
    }
    if (!haveSeqret) continue;
    const bench::ChildRun big = bench::RunChild(seqret(path), folder.Path());
    const bench::ChildRun tiny = bench::RunChild(seqret(small), folder.Path());
    haveSeqret = big.ok && tiny.ok;
    theirs.push_back(big.seconds);
    theirsPeak.push_back(big.peakMb);
    startUp.push_back(tiny.seconds);
    startPeak.push_back(tiny.peakMb);
  }
  if (length < 0) {
    std::fprintf(stderr, "the file was not recognised as one-record FASTA\n");
    return 1;
  }
  const double seqMb = double(length) / 1e6, t = bench::Median(ours), peak = bench::Median(oursPeak);
  std::printf("one-record FASTA, %.1f MB file, %.1f Mb sequence, 3 rounds (medians)\n", fileMb, seqMb);
  std::printf("  open to first paint  %.3f s   peak RSS %.0f MB above the process's start-up: %.2fx the sequence\n", t,
              peak, peak / seqMb);
  if (!haveSeqret) {
    std::printf("  seqret not found or failed; no ratio\n");
    return 0;
  }
  const double peer = bench::Median(theirs) - bench::Median(startUp);
  const double peerPeak = bench::Median(theirsPeak) - bench::Median(startPeak);
  std::printf("  seqret               %.3f s (%.3f s less %.3f s start-up)   peak RSS %.0f MB above its start-up's "
              "%.0f MB: %.2fx the sequence\n",
              peer, bench::Median(theirs), bench::Median(startUp), peerPeak, bench::Median(startPeak),
              peerPeak / seqMb);
  std::printf("  ratio to seqret: time %.2f (whole process %.2f), memory %.2f\n", t / peer,
              t / bench::Median(theirs), peak / peerPeak);
  std::printf("  targets (time within 2x seqret, memory under 2x the sequence): %s, %s\n",
              t <= 2 * peer ? "met" : "NOT met", peak < 2 * seqMb ? "met" : "NOT met");
  if (dump.empty()) {
    std::printf("  seqdump failed; no whole-process pair\n");
    return 0;
  }
  const double dumpTime = bench::Median(dump), dumpMb = bench::Median(dumpPeak);
  const double seqretTime = bench::Median(theirs), seqretMb = bench::Median(theirsPeak);
  std::printf("  whole processes: seqdump %.3f s, peak RSS %.0f MB; seqret %.3f s, peak RSS %.0f MB; "
              "ratio seqdump / seqret: time %.2f, memory %.2f\n",
              dumpTime, dumpMb, seqretTime, seqretMb, dumpTime / seqretTime, dumpMb / seqretMb);
  std::printf("  target (seqdump at or below seqret in time and memory): %s\n",
              dumpTime <= seqretTime && dumpMb <= seqretMb ? "met" : "NOT met");
  return 0;
}

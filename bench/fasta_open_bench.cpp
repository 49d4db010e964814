// Opening a large one-record FASTA file (100 MB of random bases, 60 a line, by
// default; the first argument gives the size in MB) the way the program opens
// a file: recognition with its record index, the nucleotide document's load,
// then a sequence view's first paint of a 1600 x 1000 window. Side by side
// with EMBOSS seqret reading the same file (written to /dev/null) as a child
// process. Prints each one's best time of three, the ratio (ours / seqret) and
// the peak resident memory of each against the sequence's size; the targets
// are within 2x seqret's time and under 2x the sequence's size.
#include <sys/resource.h>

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

#include "platform/Wnd.h"
#include "seqdata/InputFile.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqView.h"

namespace {

double Seconds(const std::chrono::steady_clock::duration& d) { return std::chrono::duration<double>(d).count(); }

double PeakMb(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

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
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 100;
  QApplication app(argc, argv);

  char folder[] = "/tmp/tessarin-fasta-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string path = std::string(folder) + "/big.fa";
  {
    std::mt19937 rng(7);
    std::ofstream f(path, std::ios::binary);
    f << ">big one record of random bases\n";
    std::string line(61, '\n');
    for (int64_t bytes = 0; bytes < megabytes * 1000000; bytes += 61) {
      for (int i = 0; i < 60; ++i) line[size_t(i)] = "ACGT"[rng() & 3];
      f << line;
    }
  }
  const double fileMb = double(std::filesystem::file_size(path)) / 1e6;
  // seqret's peak comes from /usr/bin/time: a child forked from this process
  // would report this process's peak as its own.
  const std::string peakFile = std::string(folder) + "/seqret-peak";
  const std::string seqret = "/usr/bin/time -f %M -o " + peakFile + " seqret -auto -sequence " + path +
                             " -outseq /dev/null >/dev/null 2>&1";

  const double before = PeakMb(RUSAGE_SELF);
  double ours = 1e9, theirs = 1e9, childPeak = 0;
  int64_t length = 0;
  bool haveSeqret = true;
  for (int round = 0; round < 3; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    length = OpenAndPaint(path);
    auto t1 = std::chrono::steady_clock::now();
    ours = std::min(ours, Seconds(t1 - t0));
    if (haveSeqret && std::system(seqret.c_str()) != 0) haveSeqret = false;
    theirs = std::min(theirs, Seconds(std::chrono::steady_clock::now() - t1));
    double kilobytes = 0;
    if (haveSeqret && (std::ifstream(peakFile) >> kilobytes)) childPeak = std::max(childPeak, kilobytes / 1024);
  }
  const double peak = PeakMb(RUSAGE_SELF);
  std::filesystem::remove_all(folder);
  if (length < 0) {
    std::fprintf(stderr, "the file was not recognised as one-record FASTA\n");
    return 1;
  }
  const double seqMb = double(length) / 1e6;
  std::printf("one-record FASTA, %.1f MB file, %.1f Mb sequence\n", fileMb, seqMb);
  std::printf("  open to first paint  %.3f s   peak RSS %.0f MB (%.0f MB before opening): %.2fx the sequence\n", ours,
              peak, before, (peak - before) / seqMb);
  if (!haveSeqret) {
    std::printf("  seqret not found or failed; no ratio\n");
    return 0;
  }
  std::printf("  seqret (with time)   %.3f s   peak RSS %.0f MB: %.2fx the sequence\n", theirs, childPeak,
              childPeak / seqMb);
  std::printf("  ratio to seqret: time %.2f, memory %.2f\n", ours / theirs, (peak - before) / childPeak);
  std::printf("  targets (time within 2x seqret, memory under 2x the sequence): %s, %s\n",
              ours <= 2 * theirs ? "met" : "NOT met", (peak - before) < 2 * seqMb ? "met" : "NOT met");
  return 0;
}

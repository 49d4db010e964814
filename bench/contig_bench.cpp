// The contig window's full repaint: one 1920 x 1080 screen of a 100 kb
// contig of 2,000 reads with traces (each read 600 bases cut from the real
// 3730 read, its bases those of a random consensus with a few differences),
// painted into a QImage, side by side with a floor that fills the same
// cells, draws the same text runs with QPainter and the same traces as plain
// polylines. Prints times and the ratio.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#include "appcore/AppSettings.h"
#include "assembly/ContigView.h"
#include "assembly/ProjectView.h"
#include "assembly/SeqProject.h"
#include "bench/BenchSupport.h"
#include "platform/App.h"
#include "platform/Dc.h"
#include "platform/core/SettingsStore.h"
#include "seqwin/SeqWindows.h"
#include "shell/DalvicApp.h"
#include "shell/FontCache.h"
#include "shell/OpenPath.h"

namespace {
using Clock = std::chrono::steady_clock;
// Converts a steady_clock duration to fractional milliseconds; the build time, each repaint and
// each floor draw are all measured through it.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
// Three passes of processEvents, so that events posted while earlier ones are handled (resizes,
// layout) are also run before anything is timed.
void Pump() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

constexpr int kReads = 2000, kReadLength = 600, kContigLength = 100000, kWidth = 1920, kHeight = 1080;

// The reads: read k starts at k x 50 (wrapping so the contig is 100 kb
// long), bases from the consensus with one difference in 100, peaks and
// samples from the template read's bases 100 .. 700.
void BuildContig(CSeqProject* doc, const CContigMember& tmpl) {
  // A fixed seed of 7 gives the same consensus and the same differences on every run, so times
  // from separate runs stay comparable.
  std::mt19937 rng(7);
  std::string consensus(kContigLength, 'A');
  for (char& c : consensus) c = "ACGT"[rng() % 4];
  const int32_t* peaks = tmpl.m_read.GetPeaks();
  // The sample window runs from 20 samples before the peak of template base 100 (clamped at 0) to
  // 20 after the peak of base 699. The template read must therefore hold at least 700 peaks.
  const int32_t firstSample = std::max(peaks[100] - 20, 0);
  const int32_t lastSample = peaks[100 + kReadLength - 1] + 20;
  CContigMember* prev = nullptr;
  CContigMember* head = nullptr;
  for (int k = 0; k < kReads; ++k) {
    auto* m = new CContigMember;
    // Offsets are spread evenly so that the last read ends exactly at the contig's end. For k = 1,
    // 1 x 99400 / 1999 gives 49. For k = 1999 it gives 99400, so consensus index offset + i never
    // goes past 99999.
    const int64_t offset = int64_t(k) * (kContigLength - kReadLength) / (kReads - 1);
    m->m_nOffset = offset;
    for (int i = 0; i < kReadLength; ++i) {
      char base = consensus[size_t(offset + i)];
      // About one base in 100 is replaced by a random base, which may equal the one it replaces.
      if (rng() % 100 == 0) base = "ACGT"[rng() % 4];
      const uint8_t* q = tmpl.m_read.GetQualityData(100 + i);
      // The quality falls back to 30 when the template has none. Each peak is shifted by
      // firstSample so that it indexes the copied window, not the template's samples.
      m->m_read.SetBasePeak(i, 0, base, q ? *q : 30, peaks[100 + i] - firstSample);
    }
    m->m_traces.Allocate(tmpl.m_traces.GetChannelCount(), lastSample - firstSample);
    for (int c = 0; c < tmpl.m_traces.GetChannelCount(); ++c) {
      m->m_traces.GetChannel(c).m_base = tmpl.m_traces.GetChannel(c).m_base;
      std::copy_n(tmpl.m_traces.GetChannel(c).GetSamples() + firstSample, lastSample - firstSample,
                  m->m_traces.GetChannel(c).GetSampleBuffer());
    }
    // The maximum is computed after the samples are copied; DrawFloor scales trace heights by it.
    m->m_traces.ComputeMaximum();
    // The name is "read", the last digit of k, "_" and k, so k = 123 gives "read3_123".
    m->m_name = u"read" + std::u16string(1, char16_t(u'0' + k % 10)) + u"_" +
                std::u16string(std::to_string(k).begin(), std::to_string(k).end());
    m->m_nDisplayOrder = k;
    // The members form a doubly linked list in build order; only the head is handed to MakeContig.
    if (prev) {
      prev->m_pNext = m;
      m->m_pPrev = prev;
    } else {
      head = m;
    }
    doc->AppendMember(m);
    prev = m;
  }
  doc->MakeContig(head, true);
}

// The floor: the same cells filled, the same runs of text, the same traces as polylines.
void DrawFloor(QImage& img, CContigView* view) {
  // The image is cleared every round so that nothing from the previous round's floor survives into
  // this one.
  img.fill(Qt::white);
  QPainter p(&img);
  QFont font(QStringLiteral("Courier New"));
  font.setPixelSize(12);
  p.setFont(font);
  // The floor takes its geometry from the view (name column, column pitch, line height and visible
  // columns), so it covers the same cells as OnDraw.
  const int n = view->m_nNameWidth, pitch = view->m_nColumnPitch, h = view->LineHeight();
  const int64_t first = view->m_nFirstColumn;
  const int64_t last = view->GetVisibleRange(kWidth);
  const CContig& contig = *view->m_pContig;
  // Names.
  int y = view->ConsensusHeight();
  for (CContigMember* m : view->m_VisibleMembers) {
    if (y > view->m_nDividerY) break;
    p.drawText(0, y + h - 3, QString::fromStdU16String(m->m_name));
    y += h;
  }
  // Consensus cells and text.
  const int cy = h * 2;
  p.fillRect(n, cy, int((last - first) * pitch), h, Qt::lightGray);
  p.drawText(n, cy + h - 3, QString::fromLatin1(contig.m_consensus.GetResidues() + first, int(last - first)));
  // Read rows: one text run each.
  y = view->ConsensusHeight();
  for (CContigMember* m : view->m_VisibleMembers) {
    if (y > view->m_nDividerY) break;
    // [v, end) is the part of the read inside the visible columns. For a read at offset 49980 with
    // first = 50000, v = 20 and end = min(600, last - 49980).
    const int64_t v = std::max<int64_t>(0, first - m->m_nOffset);
    const int64_t end = std::min<int64_t>(m->m_read.GetLength(), last - m->m_nOffset);
    if (end > v)
      p.drawText(int(n + (m->m_nOffset + v - first) * pitch), y + h - 3,
                 QString::fromLatin1(m->m_read.GetResidues() + v, int(end - v)));
    y += h;
  }
  // Bands: base row text and the traces as polylines.
  static const QColor colours[4] = {Qt::black, Qt::green, Qt::red, Qt::blue};
  int top = view->m_nDividerY;
  for (CContigMember* m : view->TracedRows()) {
    if (top > kHeight) break;
    // The mapping gives a pixel offset and a scale for placing samples under the read's columns.
    // x0 is the pixel of sample 0 after scrolling to the first column.
    const TraceMapping map = GetTraceMapping(*m, 12, pitch);
    const int64_t x0 = n + map.xOffset - first * pitch;
    const int64_t v = std::max<int64_t>(0, first - m->m_nOffset);
    const int64_t end = std::min<int64_t>(m->m_read.GetLength(), last - m->m_nOffset);
    if (end > v)
      p.drawText(int(n + (m->m_nOffset + v - first) * pitch), top + 2 * h,
                 QString::fromLatin1(m->m_read.GetResidues() + v, int(end - v)));
    const int base = top + view->m_nBandHeight - 2;
    const int height = view->m_nBandHeight - 3 * h;
    for (int c = 0; c < m->m_traces.GetChannelCount(); ++c) {
      const int32_t* s = m->m_traces.GetChannel(c).GetSamples();
      QPolygon line;
      for (int i = 0; i < m->m_traces.GetPointCount(); ++i) {
        // The scale is fixed point with 11 fractional bits (the shift divides by 2048), so a scale
        // of 2048 puts one sample per pixel.
        const int64_t x = x0 + ((int64_t(i) * map.scale) >> 11);
        // Points left of the name column are skipped. The break past kWidth relies on x growing
        // with i.
        if (x < n) continue;
        if (x > kWidth) break;
        // A sample equal to the maximum reaches height pixels above the band's base line. The max
        // with 1 avoids dividing by zero for an all-zero trace.
        line << QPoint(int(x), base - int(int64_t(s[i]) * height / std::max(m->m_traces.GetMaximum(), 1)));
      }
      p.setPen(colours[c]);
      p.drawPolyline(line);
    }
    // Bands stack downward from the divider until one starts below the screen.
    top += view->m_nBandHeight;
  }
}
}  // namespace

int main(int argc, char** argv) {
  // The rounds default to 20 and are limited to 1 .. 100000 by the parser.
  long rounds = 20;
  bench::ParseCommandLine(argc, argv,
                          "The contig window's full repaint of a 100 kb contig of 2,000 reads with traces, against\n"
                          "plain QPainter cells, text and polylines.",
                          {{"ROUNDS", &rounds, 1, 100000, "rounds of repaints (20)"}});
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // QT_QPA_PLATFORM must be set before QApplication is constructed. An overwrite flag of 0 keeps a
  // platform the caller already chose.
  QApplication qt(argc, argv);
  // The settings store and XDG data are placed in a fresh temporary folder, which is removed at
  // the end of the run.
  char dirTemplate[] = "/tmp/tessarin-bench-XXXXXX";
  const std::string dir = ::mkdtemp(dirTemplate);
  ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  AfxGetSettingsStore().Open(dir + "/Tessarin.conf");
  // Every message box is answered OK at once, so no dialog can stop the run.
  AfxSetMessageBoxHook([](const std::u16string&, UINT) { return IDOK; });
  InstallSequenceWindows();
  InstallProjectWindows();
  CDalvicApp app;
  if (!app.InitInstance()) return 1;
  Pump();
  g_bAutoYZoom = false;
  g_ProjectSettings.bShowMutations = true;

  // Passing a null path opens a new, empty project. A failed cast exits with 1.
  auto* doc = dynamic_cast<CSeqProject*>(g_pProjectTemplate->OpenDocumentFile(nullptr, TRUE));
  if (!doc) return 1;
  // Trimming is switched off before AddFile, so the trim settings do not act on the read as it
  // loads.
  doc->m_bTrimVector = doc->m_bTrimByQuality = doc->m_bTrimFixed = false;
  if (!doc->AddFile(std::string(TESSARIN_TESTDATA) + "/abif/3730.ab1")) return 1;
  // The first member is copied as the template before BuildContig appends its 2,000 members.
  CContigMember tmpl(*doc->m_pFirstMember);
  auto b0 = Clock::now();
  BuildContig(doc, tmpl);
  std::printf("contig: %lld columns, %d reads, built in %.0f ms\n",
              static_cast<long long>(doc->m_contigs.front().m_consensus.GetLength()), kReads, Ms(Clock::now() - b0));
  doc->OpenContigWindow(&doc->m_contigs.front());
  CContigView* view = nullptr;
  for (CView* v : doc->GetViews())
    if ((view = dynamic_cast<CContigView*>(v))) break;
  if (!view) return 1;
  // A view of at least 1920 x 1080 client pixels; the paint covers exactly that.
  QWidget* frame = view->GetParentFrame()->GetWidget();
  // The frame is made 200 px larger each way, so the view's client area is at least 1920 x 1080
  // after the frame takes its share.
  frame->resize(kWidth + 200, kHeight + 200);
  Pump();
  // Scrolling starts mid-contig, at column 50000.
  view->m_nFirstColumn = kContigLength / 2;
  view->UpdateScrollBars();

  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QImage floorImage(kWidth, kHeight, QImage::Format_RGB32);
  // Rounds of repaints (first argument; 20 by default).
  const int kRounds = static_cast<int>(rounds);
  double ours = 0, worst = 0, floorTotal = 0;
  for (int r = 0; r < kRounds; ++r) {
    // Each round moves 37 columns to the right, so each repaint draws different columns. Round 19
    // starts at column 50703.
    view->m_nFirstColumn = kContigLength / 2 + r * 37;
    auto t0 = Clock::now();
    {
      // The DC is destroyed inside the timed block, so any work it does on destruction is counted
      // in the repaint.
      CImageDC dc(image);
      view->OnDraw(&dc);
    }
    const double ms = Ms(Clock::now() - t0);
    ours += ms;
    worst = std::max(worst, ms);
    auto f0 = Clock::now();
    DrawFloor(floorImage, view);
    floorTotal += Ms(Clock::now() - f0);
  }
  // These values are read after the last round, so they describe that round's layout.
  std::printf("rows %d, traced bands %zu, pitch %d, band %d px\n", view->m_nVisibleRows, view->TracedRows().size(),
              view->m_nColumnPitch, view->m_nBandHeight);
  std::printf("full repaint 1920x1080: mean %.2f ms, worst %.2f ms (target 16); floor mean %.2f ms; ratio %.2f (target 3)\n",
              ours / kRounds, worst, floorTotal / kRounds, ours / std::max(floorTotal, 1e-3));
  // Modified flags are cleared on every document of every template before ExitInstance.
  for (const auto& t : app.GetTemplates())
    for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
  app.ExitInstance();
  std::filesystem::remove_all(dir);
  return 0;
}

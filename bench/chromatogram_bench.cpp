// The chromatogram window's speed, offscreen at 1600 x 400 with 3730.ab1:
// the first paint (from opening the file to the end of the first complete
// paint) and scrolling (each frame a tenth of the view further, Auto Y-Zoom
// on, the whole view repainted) at X zoom 2048 and in fit mode (the whole
// trace repainted where it stands, 20 frames). Worst and mean frame, and how
// many frames took 16 ms or more. Side by side
// with a floor that only draws the four channels as plain polylines into an
// image of the same size. Prints times and ratios.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "appcore/AppSettings.h"
#include "bench/BenchSupport.h"
#include "platform/App.h"
#include "platform/ZoomSlider.h"
#include "platform/core/SettingsStore.h"
#include "seqwin/SeqWindows.h"
#include "seqwin/TraceDoc.h"
#include "seqwin/TraceView.h"
#include "shell/DalvicApp.h"
#include "shell/OpenPath.h"

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Pump() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The floor: the visible samples of the four channels as polylines.
void DrawFloor(QImage& img, const CTraces& t, int64_t scroll, int xZoom, int maxInView) {
  img.fill(Qt::white);
  QPainter p(&img);
  const int64_t v = int64_t(img.width()) * 2048 / xZoom;
  const int h = img.height();
  static const QColor colours[4] = {Qt::black, Qt::green, Qt::red, Qt::blue};
  for (int c = 0; c < t.GetChannelCount(); ++c) {
    const int32_t* s = t.GetChannel(c).GetSamples();
    QPolygon line;
    for (int64_t i = std::max<int64_t>(scroll, 0); i < std::min<int64_t>(scroll + v + 1, t.GetPointCount()); ++i)
      line << QPoint(int(((i - scroll) * xZoom) >> 11), h - int(int64_t(s[i]) * h / std::max(maxInView, 1)));
    p.setPen(colours[c]);
    p.drawPolyline(line);
  }
}

struct Result {
  double worst = 0, total = 0;
  int frames = 0, over16 = 0;
};

// Each frame paints the whole widget, scroll bar included, into one image
// kept from frame to frame, as the window paints into its backing store. A
// view that shows the whole trace cannot scroll: its frames repaint it where
// it stands.
Result ScrollView(CTraceView* view, QWidget* w, QImage& screen) {
  Result r;
  view->ScrollToSample(0);
  const int64_t points = view->GetTraces().GetPointCount();
  while (r.frames < 200) {
    const int64_t next = view->m_nScroll + std::max<int64_t>(view->VisibleSamples() / 10, 1);
    auto t0 = Clock::now();
    view->ScrollToSample(next);
    w->render(&screen);
    const double ms = Ms(Clock::now() - t0);
    r.worst = std::max(r.worst, ms);
    r.total += ms;
    r.over16 += ms >= 16;
    ++r.frames;
    if (view->m_nScroll + view->VisibleSamples() >= points && r.frames >= 20) break;
  }
  return r;
}

Result ScrollFloor(const CTraces& t, int xZoom) {
  Result r;
  QImage img(1600, 400, QImage::Format_RGB32);
  const int64_t v = int64_t(1600) * 2048 / xZoom;
  for (int64_t scroll = 0; r.frames < 200 && scroll < t.GetPointCount(); scroll += std::max<int64_t>(v / 10, 1)) {
    auto t0 = Clock::now();
    const int m = t.GetMaxInRange(int(scroll), int(v));
    DrawFloor(img, t, scroll, xZoom, m);
    const double ms = Ms(Clock::now() - t0);
    r.worst = std::max(r.worst, ms);
    r.total += ms;
    r.over16 += ms >= 16;
    ++r.frames;
    if (scroll + v >= t.GetPointCount()) {
      if (r.frames >= 20) break;
      scroll -= std::max<int64_t>(v / 10, 1);
    }
  }
  return r;
}
}  // namespace

int main(int argc, char** argv) {
  bench::ParseCommandLine(argc, argv,
                          "The chromatogram window's first paint and scrolling with 3730.ab1, against plain\n"
                          "polylines.",
                          {});
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  char dirTemplate[] = "/tmp/tessarin-bench-XXXXXX";
  const std::string dir = ::mkdtemp(dirTemplate);
  ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  AfxGetSettingsStore().Open(dir + "/Tessarin.conf");
  AfxSetMessageBoxHook([](const std::u16string&, UINT) { return IDOK; });
  InstallSequenceWindows();
  CDalvicApp app;
  if (!app.InitInstance()) return 1;
  Pump();
  g_bOpenTracesInSeqEditor = false;
  g_bAutoYZoom = true;
  const std::string file = std::string(TESSARIN_TESTDATA) + "/abif/3730.ab1";

  // First paint.
  auto t0 = Clock::now();
  CDalvicDoc* doc = OpenOneFile(file);
  CTraceView* view = nullptr;
  for (CView* v : doc ? doc->GetViews() : std::vector<CView*>())
    if ((view = dynamic_cast<CTraceView*>(v))) break;
  if (!view) return 1;
  QWidget* w = view->GetWidget();
  w->resize(1600, 400);
  QImage first = w->grab().toImage();
  const double firstMs = Ms(Clock::now() - t0);
  const CTraces& traces = view->GetTraces();
  QImage floorImg(1600, 400, QImage::Format_RGB32);
  auto f0 = Clock::now();
  DrawFloor(floorImg, traces, 0, 2048, traces.GetMaxInRange(0, 1600));
  const double floorFirst = Ms(Clock::now() - f0);
  std::printf("first paint: %.2f ms (target 100), floor %.2f ms, ratio %.1f\n", firstMs, floorFirst,
              firstMs / std::max(floorFirst, 1e-3));

  for (int zoom : {2048, 0}) {
    NMSLIDER n;
    n.idFrom = IDC_XZOOM_SLIDER;
    n.value = zoom == 0 ? 2048 : zoom;
    view->SendMessage(WM_NOTIFY, IDC_XZOOM_SLIDER, LPARAM(&n));
    n.value = zoom;
    view->SendMessage(WM_NOTIFY, IDC_XZOOM_SLIDER, LPARAM(&n));
    QImage screen(w->size(), QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::white);  // a backing store in use is no new memory
    Result ours = ScrollView(view, w, screen);
    Result floor = ScrollFloor(traces, view->m_nXZoom);
    std::printf("scrolling at %s: %d frames, worst %.2f ms (target 16), %d at 16 ms or more, mean %.2f ms; floor worst "
                "%.2f ms, mean %.2f ms; ratio of means %.1f\n",
                zoom == 0 ? "fit" : "X zoom 2048", ours.frames, ours.worst, ours.over16, ours.total / std::max(ours.frames, 1),
                floor.worst, floor.total / std::max(floor.frames, 1),
                (ours.total / std::max(ours.frames, 1)) / std::max(floor.total / std::max(floor.frames, 1), 1e-3));
  }
  for (const auto& t : app.GetTemplates())
    for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
  app.ExitInstance();
  std::filesystem::remove_all(dir);
  return 0;
}

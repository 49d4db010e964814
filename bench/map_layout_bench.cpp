// The restriction map of random sequences of 10, 100 and 1,000 kb (and 2 Mb
// with --two) with every shipped enzyme, as Restriction Map with the
// dialog's defaults makes it: the search, the labels' measures and the
// layout, linear and circular, then a paint of a 1000 x 700 window at zoom
// 100 in the middle of the map and of a 20-pixel strip (what a scroll step
// paints), and the hint under the mouse there (each mouse move looks for it). Side by side with a floor that only makes as many objects as the
// map has, a polyline and a text a site, and appends them to a document.
// The best of five rounds (three for 1,000 kb, one for 2 Mb), the sizes
// taken in turn. Prints times
// and objects, the ratio of the layout to the floor, and how the layout
// time grows from 100 kb to 1,000 kb (linear growth is 10; the target is at
// most 12); the target for 100 kb from OK to the first paint is under 2 s.
#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "maps/GraphicsView.h"
#include "maps/MapLayout.h"
#include "maps/REMapWindow.h"
#include "platform/Dc.h"
#include "seqdata/REDatabase.h"
#include "seqdata/RestrictionMap.h"
#include "shell/FontCache.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double Time(const std::function<void()>& f) {
  const Clock::time_point t = Clock::now();
  f();
  return Since(t);
}

size_t CountObjects(const CGraphicsDoc& doc) {
  size_t n = 0;
  for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext) ++n;
  return n;
}

// A paint of the view's window, or of a strip at its top, in seconds.
double PaintTime(CGraphicsView& view, int height) {
  QImage image(1000, 700, QImage::Format_RGB32);
  return Time([&] {
    CImageDC dc(image, CRect(0, 0, 1000, height));
    view.OnPrepareDC(&dc);
    view.OnDraw(&dc);
  });
}

// The floor: as many sites' objects, made and appended, nothing placed.
double FloorTime(const CRestrictionMap& record) {
  CGraphicsDoc doc;
  return Time([&] {
    int i = 0;
    for (const CRESite& site : record.m_Sites) {
      const POINT leader[3] = {{i, 0}, {i, 100}, {i + 20, 120}};
      doc.AddObject(new CLines(0, leader, 3, 0, 4));
      doc.AddObject(new CText(3, POINT{i + 20, 100}, site.m_nLabelWidth, site.m_pEnzyme->m_strName.c_str(), -1,
                              &g_ArialFont, 2, nullptr));
      ++i;
    }
  });
}

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// One size and form, and the times of its rounds.
struct Case {
  size_t kb;
  bool circular;
  int rounds;
  std::unique_ptr<CNucSequence> seq;
  std::vector<double> search, measure, floor, layout, first, strip, hover;
  size_t sites = 0, objects = 0;
};

// One round, from the search on.
void RunOnce(CREDatabase& db, Case& c) {
  auto record = std::make_unique<CRestrictionMap>();
  c.search.push_back(Time([&] { record->Search(db, *c.seq, u"bench", 0, c.seq->GetLength(), u"", 0); }));
  c.sites = record->m_Sites.size();
  c.measure.push_back(Time([&] {
    const auto width = MapMetrics().LabelMeasurer();
    record->MeasureLabels([&](const std::u16string& name) { return int32_t(width(name)); });
  }));
  c.floor.push_back(FloorTime(*record));
  CREMapDoc doc;
  doc.SetRecord(std::move(record));
  c.layout.push_back(Time([&] { doc.LayoutMap(); }));  // measures the labels again, and lays out
  c.objects = CountObjects(doc);
  CGraphicsViewZoom view;
  view.m_pDocument = &doc;
  view.m_nScrollX = std::max(0, doc.m_nPageWidth / 2 - 2500);
  view.m_nScrollY = doc.m_nPageHeight / 2;
  c.first.push_back(PaintTime(view, 700));
  c.strip.push_back(PaintTime(view, 20));
  c.hover.push_back(Time([&] { view.OnMouseMove(0, CPoint(500, 350)); }));
  view.m_pDocument = nullptr;
}

void Print(const Case& c) {
  std::printf("%5zu kb %-8s: %7zu sites, %8zu objects; search %.3f s, labels %.3f s, layout %.3f s (first round "
              "%.3f s; floor %.3f s, ratio %.1f), paint %.3f s, strip %.3f s, hover %.3f s; from OK %.2f s\n",
              c.kb, c.circular ? "circular" : "linear", c.sites, c.objects, Best(c.search), Best(c.measure),
              Best(c.layout), c.layout[0], Best(c.floor), Best(c.layout) / Best(c.floor), Best(c.first),
              Best(c.strip), Best(c.hover), Best(c.search) + Best(c.layout) + Best(c.first));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<size_t> sizes = {10, 100, 1000};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--two") {
      sizes.push_back(2000);
    } else if (arg == "--only" && i + 1 < argc) {
      sizes = {size_t(std::atoi(argv[++i]))};
    } else {
      std::printf("usage: map_layout_bench [--two] [--only KB]\n");
      return 2;
    }
  }
  // As in the program, where the map window's detail pane holds objects
  // while maps are opened and closed. Each round's map is closed at its end,
  // which gives its blocks back, so every round lays out into memory touched
  // anew, as a map opened in the program does (a map laid out again takes
  // the blocks its old objects left).
  CGraphicsDoc keep;
  keep.AddObject(new CText(0, POINT{0, 0}, 100, "kept", -1, 0, 2));
  CREDatabase db;
  if (!db.Load(TESSARIN_SHIPPED_REB, false)) {
    std::fprintf(stderr, "cannot read %s\n", TESSARIN_SHIPPED_REB);
    return 1;
  }
  {
    std::ifstream load("/proc/loadavg");
    std::string one;
    load >> one;
    std::printf("%zu enzymes, load %s\n", db.m_Enzymes.size(), one.c_str());
  }
  // The rounds of the sizes taken in turn, so that the machine's other work
  // weighs on all of them alike; the best of each size's rounds (the
  // machine's other work only ever adds).
  std::vector<Case> cases;
  for (bool circular : {false, true})
    for (size_t kb : sizes) {
      std::mt19937 rng{static_cast<unsigned>(kb)};
      std::string bases(kb * 1000, 'A');
      for (char& ch : bases) ch = "ACGT"[rng() % 4];
      Case c{kb, circular, kb > 1000 ? 1 : kb > 100 ? 3 : 5, std::make_unique<CNucSequence>(bases.c_str()), {}, {},
             {}, {}, {}, {}, {}};
      c.seq->m_bCircular = circular;
      cases.push_back(std::move(c));
    }
  for (int round = 0; round < 5; ++round)
    for (Case& c : cases)
      if (round < c.rounds) RunOnce(db, c);
  for (bool circular : {false, true}) {
    double at100 = 0, at1000 = 0;
    for (const Case& c : cases) {
      if (c.circular != circular) continue;
      Print(c);
      if (c.kb == 100) at100 = Best(c.layout);
      if (c.kb == 1000) at1000 = Best(c.layout);
    }
    if (at100 > 0 && at1000 > 0)
      std::printf("%s: layout 1,000 kb / 100 kb = %.1f (target at most 12)\n", circular ? "circular" : "linear",
                  at1000 / at100);
  }
  return 0;
}

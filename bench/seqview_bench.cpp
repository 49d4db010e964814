// The sequence window: a full repaint of a 1600 x 1000 view (complement and
// three translation frames shown) and one typed base (its undo record, the
// hint and the repaint of the rows it touched), side by side with a floor
// that only draws the same rows as text with QPainter::drawText, one call a
// line. Two sequences: the real 154 kb GenBank record of a BAC clone and a
// random 10 Mb one (longer numbers in the margin). Prints milliseconds and
// ratios; the target is both within 16 ms.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/Wnd.h"
#include "seqdata/InputFile.h"
#include "seqdata/SeqInfo.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqView.h"
#include "shell/FontCache.h"

namespace {

double MedianMs(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}


// Measures one document's view and prints its lines.
bool Measure(const char* label, CNucSeqDoc* doc) {
  constexpr int kWidth = 1600, kHeight = 1000;
  const std::string bases(doc->m_Sequence.GetResidueView());
  const int64_t length = int64_t(bases.size());
  QWidget host;
  host.resize(kWidth, kHeight);
  auto* view = new CNucSeqView;
  CCreateContext ctx;
  ctx.m_pCurrentDoc = doc;
  view->Create(&host, &ctx);
  view->GetWidget()->resize(kWidth, kHeight);
  host.show();
  QApplication::processEvents();
  view->m_bShowComplement = true;
  view->m_nTranslation = 2;
  view->OnInitialUpdate();
  view->Relayout();
  view->ScrollToRow(view->GetLength() / view->m_nPerRow / 2);

  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  auto repaint = [&](const CRect& clip) {
    QPainter painter(&image);
    CPaintDC dc(view, &painter, clip);
    view->OnDraw(&dc);
  };
  const CRect all(0, 0, kWidth, kHeight);

  // The floor: the visible rows' residues, complement and three translation
  // rows as plain text lines.
  FontSizeEntry& font = g_CourierFont.GetSize(12);
  QFont qfont(QStringLiteral("Nimbus Mono PS"));
  qfont.setPixelSize(12);
  const int rowHeight = view->GetBlockHeight(0);
  const int rows = kHeight / rowHeight + 1;
  const int64_t perRow = view->m_nPerRow;
  auto floor = [&] {
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.setFont(qfont);
    for (int r = 0; r < rows; ++r) {
      int64_t start = std::min((view->m_nTopRow + r) * perRow, length);
      QString text = QString::fromLatin1(bases.data() + start, int(std::min<int64_t>(perRow, length - start)));
      for (int line = 0; line < 5; ++line)
        painter.drawText(view->m_nNumberWidth, r * rowHeight + line * font.m_nLineHeight + font.m_nLineHeight, text);
    }
  };

  const double full = MedianMs(30, [&] { repaint(all); });
  const double floorFull = MedianMs(30, floor);
  int64_t pos = view->m_nTopRow * perRow + perRow * 3 + 1;
  const double typed = MedianMs(30, [&] {
    view->ClearSelection(pos);
    view->OnChar('g', 1, 0);
    const int64_t row = (pos + view->Shift()) / perRow - view->m_nTopRow;
    repaint(CRect(0, int(row * rowHeight), kWidth, kHeight));  // the grown text moves the rows below it
  });
  const double floorRow = MedianMs(30, [&] {
    QPainter painter(&image);
    painter.setFont(qfont);
    int64_t start = view->m_nTopRow * perRow;
    QString text = QString::fromLatin1(bases.data() + start, int(perRow));
    for (int r = 3; r < rows; ++r)
      for (int line = 0; line < 5; ++line) painter.drawText(0, r * rowHeight + line * 12, text);
  });
  std::printf("sequence view, %s, %dx%d, complement and three frames (%d rows of %lld residues)\n", label, kWidth,
              kHeight, rows, static_cast<long long>(perRow));
  std::printf("  full repaint     %7.2f ms   floor %7.2f ms   ratio %.2f\n", full, floorFull, full / floorFull);
  std::printf("  one typed base   %7.2f ms   floor %7.2f ms   ratio %.2f\n", typed, floorRow, typed / floorRow);
  doc->SetModifiedFlag(FALSE);
  return full <= 16 && typed <= 16;
}

}  // namespace

int main(int argc, char** argv) {
  bench::ParseCommandLine(argc, argv,
                          "The sequence window's full repaint and one typed base on a 154 kb record and on 10 Mb,\n"
                          "against drawText of the same rows.",
                          {});
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);

  auto* record = new CNucSeqDoc;
  {
    CInputFile file;
    file.OpenAndDetectType(std::string(TESSARIN_TESTDATA) + "/genbank/extra_keywords.gb");
    ReadSequenceEntry(file, record->m_Sequence, record->m_Info);
  }
  if (record->m_Sequence.GetLength() < 100000) return 1;
  const bool recordMet = Measure("154 kb GenBank record (extra_keywords.gb)", record);

  constexpr int64_t kLength = 10'000'000;
  auto* doc = new CNucSeqDoc;
  std::string bases(size_t(kLength), 'A');
  unsigned seed = 11;
  for (char& c : bases) c = "ACGT"[(seed = seed * 1103515245 + 12345) >> 16 & 3];
  doc->m_Sequence.AssignResidues(bases.data(), bases.size());
  doc->m_Info.m_strName = u"bench";
  const bool randomMet = Measure("random 10 Mb", doc);
  std::printf("target: every repaint within 16 ms: %s\n", recordMet && randomMet ? "met" : "NOT met");
  return 0;
}

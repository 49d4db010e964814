/*
 * Holds shared GDI pens and a list-icon image list, which the create functions rebuild, and
 * drawing helpers that use them. The frame and line helpers switch between the two pens and put
 * the context's previous pen back. The base drawer groups each letter into one PolyTextOutA call
 * per colour. The column layout tries more and more rows until at most four columns fit the width.
 */
#include "shell/UiDraw.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

#include "platform/Dc.h"
#include "platform/Print.h"
#include "seqdata/Residues.h"
#include "appcore/AppSettings.h"

CPen g_penButtonFace;
CPen g_penButtonShadow;

CImageList g_imlListIcons;

QImage DrawListIcon(UINT id) {
  QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  // A 13-pixel box with a white inside and a dark border.
  p.fillRect(QRect(1, 1, 13, 13), QColor(0x40, 0x40, 0x40));
  p.fillRect(QRect(2, 2, 11, 11), Qt::white);
  // Any other id, IDI_LIST_UNCHECKED included, gives the empty box.
  if (id == IDI_LIST_CHECKED) {
    QPen pen(QColor(0x00, 0x60, 0x00), 2);
    p.setPen(pen);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.drawPolyline(QPolygonF({QPointF(4, 7.5), QPointF(6.5, 10), QPointF(11, 4.5)}));
  }
  return img;
}

void CreateListIcons() {
  // Deleting first lets a later call rebuild the list; the adding order gives unchecked index 0
  // and checked index 1.
  g_imlListIcons.DeleteImageList();
  g_imlListIcons.Create(16, 16, ILC_MASK | ILC_COLOR32, 2, 2);
  g_imlListIcons.Add(DrawListIcon(IDI_LIST_UNCHECKED));
  g_imlListIcons.Add(DrawListIcon(IDI_LIST_CHECKED));
}

void CreateSystemPens() {
  g_penButtonFace.DeleteObject();
  g_penButtonFace.CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
  g_penButtonShadow.DeleteObject();
  g_penButtonShadow.CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
}

void DrawSunkenFrame(CDC* dc, int x, int y, int w, int h) {
  CPen* old = dc->SelectObject(&g_penButtonFace);
  // LineTo leaves out its end point, so the face pen draws the right edge from y + 1 and the
  // bottom edge to x + 1; the shadow pen draws the bottom-left corner, the left edge and the top
  // row to x + w - 1.
  dc->MoveTo(x + w - 1, y + 1);
  dc->LineTo(x + w - 1, y + h - 1);
  dc->LineTo(x, y + h - 1);
  dc->SelectObject(&g_penButtonShadow);
  dc->LineTo(x, y);
  dc->LineTo(x + w, y);
  dc->SelectObject(old);
}

void DrawEtchedVLine(CDC* dc, int x, int top, int bottom) {
  CPen* old = dc->SelectObject(&g_penButtonShadow);
  dc->MoveTo(x, top);
  dc->LineTo(x, bottom);
  dc->SelectObject(&g_penButtonFace);
  dc->MoveTo(x + 1, top);
  dc->LineTo(x + 1, bottom);
  dc->SelectObject(old);
}

void SelectClipRectForPrint(CDC* dc, CRgn& rgn, int dx, int dy, int right, int bottom) {
  CRect r(0, 0, right, bottom);
  if (dynamic_cast<CPreviewDC*>(dc)) {
    dc->SetViewportOrg(dx, dy);
    dc->LPtoDP(&r);
  } else {
    r.OffsetRect(dx, dy);
  }
  if (rgn.IsCreated()) rgn.SetRectRgn(&r);
  else rgn.CreateRectRgnIndirect(&r);
  dc->SelectClipRgn(&rgn);
}

void DrawBasesInColour(CDC* dc, int x, int y, const char* bases, int count, int pitch) {
  if (count <= 0) return;
  std::vector<POLYTEXTA> entries;
  entries.reserve(size_t(count));
  // Entries point into bases, so bases must stay valid until the PolyTextOutA call that draws the
  // batch.
  auto entry = [&](int index, int length) {
    POLYTEXTA t{};
    t.x = x + pitch * index;
    t.y = y;
    t.n = UINT(length);
    t.lpstr = bases + index;
    entries.push_back(t);
  };
  // XOR flips the red, green and blue bytes: 0x0000FF gives 0xFFFF00.
  auto inverse = [](COLORREF c) { return (c ^ 0xFFFFFF) & 0xFFFFFF; };
  const int oldMode = dc->SetBkMode(OPAQUE);
  const COLORREF oldText = dc->GetTextColor(), oldBk = dc->GetBkColor();

  // One pass per base letter: runs of that letter become one entry each.
  const struct { char letter; int colour; } passes[] = {{'A', kColorA}, {'C', kColorC}, {'G', kColorG}, {'T', kColorT}};
  for (const auto& pass : passes) {
    entries.clear();
    dc->SetTextColor(g_DisplayColors[pass.colour]);
    dc->SetBkColor(inverse(g_DisplayColors[pass.colour]));
    // Runs compare the upper-cased letter, so in the A pass "aAc" gives one entry of length 2 at
    // index 0.
    for (int i = 0; i < count;) {
      if (UpperCase(bases[i]) != pass.letter) {
        ++i;
        continue;
      }
      int start = i;
      while (i < count && UpperCase(bases[i]) == pass.letter) ++i;
      entry(start, i - start);
    }
    dc->PolyTextOutA(entries.data(), int(entries.size()));
  }

  // Ambiguity codes one by one in the N colour, then everything else in black.
  auto isAmbiguity = [](char c) { return c != 0 && std::char_traits<char>::find("BDHKMNRSVWY", 11, c) != nullptr; };
  auto isBase = [&](char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T' || isAmbiguity(c); };
  entries.clear();
  dc->SetTextColor(g_DisplayColors[kColorN]);
  dc->SetBkColor(inverse(g_DisplayColors[kColorN]));
  for (int i = 0; i < count; ++i)
    if (isAmbiguity(UpperCase(bases[i]))) entry(i, 1);
  dc->PolyTextOutA(entries.data(), int(entries.size()));
  entries.clear();
  // The background is not changed here, so characters that are no base are drawn black on the N
  // colour's inverse.
  dc->SetTextColor(0);
  for (int i = 0; i < count; ++i)
    if (!isBase(UpperCase(bases[i]))) entry(i, 1);
  dc->PolyTextOutA(entries.data(), int(entries.size()));

  dc->SetTextColor(oldText);
  dc->SetBkColor(oldBk);
  dc->SetBkMode(oldMode);
}

namespace {

// Column starts for the strings placed row by row in columns; false as soon as
// the running width exceeds width.
bool FitColumns(CDC* dc, const std::vector<std::u16string>& strings, std::vector<int>& starts, int gap, int columns,
                int width) {
  // Column c holds strings c, c + columns and so on. With widths 30 and 50 and gap 10, the starts
  // are 0 and 40 and the total is 100.
  starts.assign(size_t(columns), 0);
  int64_t sum = 0;
  for (int c = 0; c < columns; ++c) {
    starts[size_t(c)] = int(sum);
    int widest = 0;
    for (size_t k = size_t(c); k < strings.size(); k += size_t(columns))
      widest = std::max(widest, int(dc->GetTextExtent(strings[k]).cx));
    sum += gap + widest;
    if (sum > width) return false;
  }
  return true;
}

}  // namespace

int DrawStringsInColumns(CDC* dc, const std::vector<std::u16string>& strings, int gap, int lineHeight, int width,
                         bool draw) {
  const int n = int(strings.size());
  if (n == 0) return 0;
  int rows = n, columns = 1;
  std::vector<int> starts(1, 0);
  // r rows need ceil(n / r) columns, so n = 10 with r = 3 gives 4; the first r that gives fewer
  // than five columns and fits wins.
  for (int r = 1; r < n; ++r) {
    int c = (n + r - 1) / r;
    if (c < 5 && FitColumns(dc, strings, starts, gap, c, width)) {
      rows = r;
      columns = c;
      break;
    }
  }
  // When nothing fit, starts may still hold a failed trial's values, so a single column at 0
  // replaces them.
  if (columns == 1) starts.assign(1, 0);
  if (draw)
    for (int k = 0; k < n; ++k) dc->TextOut(starts[size_t(k % columns)], (k / columns) * lineHeight, strings[size_t(k)]);
  return rows * lineHeight;
}

/*
 * Maps graphics documents onto screen, printer and clipboard through one pair of views, a zoom
 * view and a scale view. Document units run 508 to the inch at zoom 100, and the zoom is a
 * percentage, which is where the constants 508 and 50800 come from. GraphicsMath holds all the
 * unit conversions in 64 bits; Clamp32 brings the results back into the range a device context
 * takes. Scroll positions are kept in document units, and the scroll bars are set from
 * UpdateScrollBars, which must run whenever window size, zoom or page changes. OnBeginPrinting
 * computes the page layout that OnPrint then reads on every page.
 */
#include "maps/GraphicsView.h"
#include "maps/REMapWindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>
#include <algorithm>

#include "appcore/ActivityMask.h"
#include "maps/GraphicsDoc.h"
#include "maps/SeqFormat.h"
#include "maps/SeqPlots.h"
#include "platform/core/SettingsStore.h"
#include "platform/App.h"
#include "platform/Clipboard.h"
#include "platform/EditView.h"
#include "platform/MetaFile.h"
#include "platform/Print.h"
#include "shell/DalvicApp.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "shell/PrintFit.h"

namespace GraphicsMath {

// Margins stay at true size on screen whatever the zoom: 508 units are one inch of dpi pixels. At
// 96 dpi a 200-unit margin is 96*200/508 = 37 pixels.
int64_t MarginPixels(int64_t margin, int dpi) { return dpi * margin / 508; }

// The page plus both margins, less what the window shows. The margins are fixed in pixels, so in
// document units they shrink as the zoom grows. At 96 dpi, 960 pixels and zoom 200, the window
// shows 2540 units; a 3800-wide page with 200 margins gives 3800 + 200 - 2540 = 1460. At zoom 100
// the window shows 5080 units and the result is clamped to 0.
int64_t ScrollMax(int64_t page, int64_t margin, int64_t zoom, int64_t clientPixels, int dpi, bool trueSize) {
  int64_t visible = trueSize ? clientPixels * 508 / dpi : clientPixels * 50800 / dpi / zoom;
  return std::max<int64_t>(0, page + margin * 200 / zoom - visible);
}

// The margin's pixels come off first, the rest is converted to units, and then the scroll is
// added. At 96 dpi, zoom 100 and margin 200, pixel 133 is 96 pixels into the page, which is 508
// units plus the scroll.
int64_t ToDocument(int64_t pixel, int64_t margin, int64_t zoom, int64_t scroll, int dpi, bool trueSize) {
  int64_t fromPage = pixel - MarginPixels(margin, dpi);
  return (trueSize ? fromPage * 508 / dpi : fromPage * 50800 / dpi / zoom) + scroll;
}

// 1016000 is 50800 times 20, so one line is about 20 pixels at any zoom. The +1 keeps a line from
// being zero units at high zoom or dpi. At 96 dpi and zoom 100 it is 105 + 1 = 106 units.
int64_t LineUnits(int64_t zoom, int dpi) { return 1016000 / dpi / zoom + 1; }

int64_t PageUnits(int64_t clientPixels, int64_t zoom, int dpi) { return clientPixels * 50800 / dpi / zoom; }

int64_t UnitsToPixels(int64_t k, int64_t zoom, int dpi) { return k * dpi * zoom / 50800; }

// With dx or dy zero or negative, the default layout comes back: zoom 100, zero page size, one
// page.
PrintLayout LayoutPrint(int horzRes, int vertRes, int dx, int dy, int marginX, int marginY, int docWidth,
                        int docHeight, bool fit, int band) {
  PrintLayout out;
  if (dx <= 0 || dy <= 0) return out;
  // The printable width in printer pixels, less both margins at true size. At 600 dpi a 200-unit
  // margin pair is 600*200*200/50800 = 472 pixels.
  const int64_t pw = horzRes - int64_t(dx) * marginX * 200 / 50800;
  const int64_t ph = vertRes - int64_t(dy) * marginY * 200 / 50800;
  int64_t zoom = 100;
  // Fitting takes the smaller of the two percentages at which the drawing fills the printable
  // width or height.
  if (fit && docWidth > 0 && docHeight > 0)
    zoom = std::min(pw * 50800 / dx / docWidth, ph * 50800 / dy / docHeight);
  zoom = std::clamp<int64_t>(zoom, 1, 1 << 20);
  out.zoom = int(zoom);
  // The document units one printed page holds, less 20 units of slack. At 600 dpi, 4328 printable
  // pixels and zoom 100 this is 3664 - 20 = 3644, so a 3800-wide drawing needs two pages across.
  out.pageWidth = int(std::max<int64_t>(1, pw * 50800 / dx / zoom - 20));
  out.pageHeight = int(std::max<int64_t>(1, ph * 50800 / dy / zoom - 20));
  // A band height trims the page to a whole number of rows. This happens only when paging, and
  // only when at least one row fits, so a page of 1000 units with 300-unit rows holds 900.
  if (!fit && band > 0 && out.pageHeight >= band) out.pageHeight -= out.pageHeight % band;
  const int64_t across = std::max<int64_t>(1, (int64_t(docWidth) + out.pageWidth - 1) / out.pageWidth);
  const int64_t down = std::max<int64_t>(1, (int64_t(docHeight) + out.pageHeight - 1) / out.pageHeight);
  out.pagesAcross = int(std::min<int64_t>(across, 0xFFFF));
  // Page counts are capped at 0xFFFF; a fitted print is one page whatever its size.
  out.maxPage = fit ? 1 : int(std::min<int64_t>(across * down, 0xFFFF));
  return out;
}

}  // namespace GraphicsMath

using namespace GraphicsMath;

namespace {
// Leaves room beyond ±2^30 so that sums of two clamped values still fit in an int.
int Clamp32(int64_t v) { return int(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); }

// Index 3 (100) is the zoom a new view starts with; MakeZoomBar selects it.
const int kZoomChoices[] = {25, 50, 75, 100, 150, 200, 300, 400, 600, 800, 1200, 1600};

QPointer<QToolBar> g_GraphicsToolBar;
QPointer<QWidget> g_GraphicsDialogBar;
QPointer<QComboBox> g_GraphicsZoomBox;

// Null when there is no main frame or the active view is not a graphics view, so the zoom box then
// changes nothing.
CGraphicsView* ActiveGraphicsView() {
  CMainFrame* main = CMainFrame::Get();
  if (!main) return nullptr;
  return dynamic_cast<CGraphicsView*>(main->GetActiveView());
}

// The zoom box is shared by every graphics window and may already be destroyed; QPointer is null
// then, and nothing is shown.
void ShowZoom(const std::u16string& text) {
  if (g_GraphicsZoomBox) g_GraphicsZoomBox->setEditText(QString::fromStdU16String(text));
}

void ShowZoom(int zoom) {
  if (g_GraphicsZoomBox) g_GraphicsZoomBox->setEditText(QString::number(zoom));
}

// The zoom box: the list's values, and any number typed and entered.
QWidget* MakeZoomBar() {
  auto* bar = new QWidget;
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(2, 0, 2, 0);
  auto* box = new QComboBox(bar);
  box->setObjectName("zoom_id1021");
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  for (int z : kZoomChoices) box->addItem(QString::number(z));
  // Matches SetZoomText, which reads at most seven characters.
  box->lineEdit()->setMaxLength(7);
  // Typed numbers stand as typed: no completion to a listed value (30 is not 300).
  box->setCompleter(nullptr);
  // Both a choice from the list and Enter in the edit field go through here. The box is then set
  // to whatever zoom the view ends up with, so refused text is replaced by the current zoom.
  auto apply = [](const QString& text) {
    if (CGraphicsView* view = ActiveGraphicsView()) ShowZoom(view->SetZoomText(text.toStdU16String()));
  };
  QObject::connect(box, &QComboBox::textActivated, apply);
  QObject::connect(box->lineEdit(), &QLineEdit::returnPressed, [box, apply] { apply(box->currentText()); });
  layout->addWidget(box);
  box->setCurrentIndex(3);  // 100, a new view's zoom
  g_GraphicsZoomBox = box;
  return bar;
}
}  // namespace

// ---------------------------------------------------------------- view

IMPLEMENT_DYNAMIC(CGraphicsView, CView)
IMPLEMENT_DYNCREATE(CGraphicsViewZoom, CGraphicsView)
IMPLEMENT_DYNCREATE(CGraphicsViewScale, CGraphicsView)

BEGIN_MESSAGE_MAP(CGraphicsView, CView)
  ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrintDirect)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
  ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
END_MESSAGE_MAP()

CGraphicsDoc* CGraphicsView::GetDocument() const { return static_cast<CGraphicsDoc*>(m_pDocument); }

// A g_nLogPixelsX that is zero or negative falls back to 96.
int CGraphicsView::Dpi() { return g_nLogPixelsX > 0 ? g_nLogPixelsX : 96; }

void CGraphicsView::DrawObjects(CDC* dc) { DrawObjectList(dc, GetDocument()->GetFirstObject(), 0); }

// The scale view hands its zoom to the objects, while the zoom view passes 0 and leaves all
// scaling to the mapping set in PrepareScreenDC.
void CGraphicsViewScale::DrawObjects(CDC* dc) { DrawObjectList(dc, GetDocument()->GetFirstObject(), m_nZoom); }

void CGraphicsView::OnDraw(CDC* dc) {
  CActivityScope activity(ActivityBitMask(kActDrawGraphics));
  CRect clip;
  dc->GetClipBox(&clip);
  // An empty clip box has nothing to repaint.
  if (clip.Width() == 0 || clip.Height() == 0) return;
  // The window is double-buffered by its widget, so the objects go straight
  // into the context on screen as on paper, over the window colour.
  if (!dc->IsPrinting()) dc->FillSolidRect(&clip, GetSysColor(COLOR_WINDOW));
  DrawObjects(dc);
}

void CGraphicsView::PrepareScreenDC(CDC* dc) {
  const int dpi = Dpi();
  const CGraphicsDoc* doc = GetDocument();
  dc->SetMapMode(MM_ANISOTROPIC);
  // 508 window units map to dpi pixels scaled by the zoom. The scale view maps both axes at true
  // size, and its objects get the zoom through DrawObjects instead.
  dc->SetWindowExt(508, 508);
  const bool scale = IsScaleView();
  const int64_t ext = scale ? dpi : int64_t(m_nZoom) * dpi / 100;
  dc->SetViewportExt(Clamp32(std::max<int64_t>(1, ext)), Clamp32(std::max<int64_t>(1, ext)));
  // The origin is the margin in pixels less the scroll in pixels. Only x uses the zoom in the
  // scale view, because its y is at true size.
  const int64_t x = MarginPixels(doc->m_nMarginX, dpi) - UnitsToPixels(m_nScrollX, m_nZoom, dpi);
  const int64_t y = MarginPixels(doc->m_nMarginY, dpi) - UnitsToPixels(m_nScrollY, scale ? 100 : m_nZoom, dpi);
  dc->SetViewportOrg(Clamp32(x), Clamp32(y));
}

void CGraphicsViewZoom::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  CView::OnPrepareDC(dc, info);
  if (!dc->IsPrinting()) PrepareScreenDC(dc);
}

void CGraphicsViewScale::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  CView::OnPrepareDC(dc, info);
  if (!dc->IsPrinting()) PrepareScreenDC(dc);
}

void CGraphicsView::UpdateScrollBars() {
  CRect client;
  GetClientRect(&client);
  const CGraphicsDoc* doc = GetDocument();
  const int dpi = Dpi();
  // The vertical maximum is at true size in the scale view, matching how it maps y.
  const int maxX = Clamp32(ScrollMax(doc->m_nPageWidth, doc->m_nMarginX, m_nZoom, client.Width(), dpi, false));
  const int maxY =
      Clamp32(ScrollMax(doc->m_nPageHeight, doc->m_nMarginY, m_nZoom, client.Height(), dpi, IsScaleView()));
  // A larger window or zoom leaves less to scroll: the view comes back
  // with its bars rather than showing what lies past the page's end.
  const int x = std::clamp(m_nScrollX, 0, maxX), y = std::clamp(m_nScrollY, 0, maxY);
  if (x != m_nScrollX || y != m_nScrollY) {
    m_nScrollX = x;
    m_nScrollY = y;
    Invalidate(FALSE);
  }
  // Range and position are both in document units, so ScrollTo reads them back without conversion.
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_POS;
  si.nMin = 0;
  si.nMax = maxX;
  si.nPos = m_nScrollX;
  SetScrollInfo(SB_HORZ, &si, TRUE);
  si.nMax = maxY;
  si.nPos = m_nScrollY;
  SetScrollInfo(SB_VERT, &si, TRUE);
}

void CGraphicsView::ScrollTo(int code, int position, bool vertical) {
  const int dpi = Dpi();
  const int64_t z = vertical && IsScaleView() ? 100 : m_nZoom;
  CRect client;
  GetClientRect(&client);
  const int64_t line = LineUnits(z, dpi);
  const int64_t page = PageUnits(vertical ? client.Height() : client.Width(), z, dpi);
  SCROLLINFO si;
  // If the bar's range cannot be read, the scroll is dropped.
  if (!GetScrollInfo(vertical ? SB_VERT : SB_HORZ, &si, SIF_RANGE | SIF_TRACKPOS)) return;
  const int64_t maximum = si.nMax;
  int64_t target = si.nTrackPos;
  // A given position (from the wheel) is treated as a thumb move to that place, capped at the
  // bar's maximum.
  if (position >= 0) {
    code = SB_THUMBPOSITION;
    target = std::min<int64_t>(position, maximum);
  }
  int& stored = vertical ? m_nScrollY : m_nScrollX;
  const int64_t cur = stored;
  int64_t next = cur;
  // from - to is negative when scrolling forward, so the window's contents move up or left by the
  // covered pixels and only the uncovered strip repaints.
  auto scrollBy = [&](int64_t from, int64_t to) {
    int d = Clamp32(UnitsToPixels(from - to, z, dpi));
    if (vertical) ScrollWindow(0, d);
    else ScrollWindow(d, 0);
  };
  switch (code) {
    case SB_LINEUP:
      if (cur <= 0) return;
      next = std::max<int64_t>(0, cur - line);
      scrollBy(cur, next);
      break;
    case SB_LINEDOWN:
      if (cur >= maximum) return;
      next = cur + line;
      scrollBy(cur, next);
      break;
    case SB_PAGEUP:
      // A page step keeps one unit of overlap with the previous view, and the whole window
      // repaints.
      next = std::max<int64_t>(0, cur - page + 1);
      Invalidate(TRUE);
      break;
    case SB_PAGEDOWN:
      next = std::min<int64_t>(maximum, cur + page - 1);
      Invalidate(TRUE);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
    case SB_TOP:
    case SB_BOTTOM:
      next = code == SB_TOP ? 0 : code == SB_BOTTOM ? maximum : target;
      // A jump of less than a page moves the pixels already drawn; a longer one repaints
      // everything.
      if (std::abs(cur - next) < page) scrollBy(cur, next);
      else Invalidate(FALSE);
      break;
    // Other codes, such as the end of a scroll, change nothing.
    default:
      return;
  }
  // The bar and the stored position are updated only when the position moved.
  if (next != cur) {
    SetScrollPos(vertical ? SB_VERT : SB_HORZ, Clamp32(next), TRUE);
    stored = Clamp32(next);
  }
}

void CGraphicsView::SetZoom(int zoom) {
  // Zooms below 1 become 1, which keeps every division by m_nZoom defined.
  m_nZoom = std::max(1, zoom);
  UpdateScrollBars();
  Invalidate(TRUE);
}

std::u16string CGraphicsView::SetZoomText(const std::u16string& text) {
  // The box holds at most seven characters when entered: a decimal number.
  std::u16string t = text.substr(0, 7);
  // Leading spaces are skipped, and digits are read up to the first other character, so "150%"
  // gives 150. A leading '-' or letter yields no digits.
  size_t at = t.find_first_not_of(u' ');
  int64_t value = 0;
  bool digits = false;
  for (; at != std::u16string::npos && at < t.size() && t[at] >= u'0' && t[at] <= u'9'; ++at) {
    value = value * 10 + (t[at] - u'0');
    digits = true;
  }
  // Zero, negative or no number: refused, the box shows the zoom again.
  if (digits && value >= 1 && value <= 1000000) SetZoom(int(value));
  std::string shown = std::to_string(m_nZoom);
  return std::u16string(shown.begin(), shown.end());
}

CPoint CGraphicsView::ClientToDocument(CPoint point) const {
  const CGraphicsDoc* doc = GetDocument();
  const int dpi = Dpi();
  return CPoint(Clamp32(ToDocument(point.x, doc->m_nMarginX, m_nZoom, m_nScrollX, dpi, false)),
                Clamp32(ToDocument(point.y, doc->m_nMarginY, m_nZoom, m_nScrollY, dpi, IsScaleView())));
}

void CGraphicsView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  UpdateScrollBars();
}

void CGraphicsView::OnUpdate(CView* sender, LPARAM lHint, CObject* pHint) {
  // Only hint 1 recomputes the scroll ranges; every update repaints.
  if (lHint == 1) UpdateScrollBars();
  Invalidate(TRUE);
}

void CGraphicsView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  UpdateScrollBars();
}

void CGraphicsView::OnHScroll(UINT code, UINT, QScrollBar*) { ScrollTo(int(code), -1, false); }
void CGraphicsView::OnVScroll(UINT code, UINT, QScrollBar*) { ScrollTo(int(code), -1, true); }

BOOL CGraphicsView::OnMouseWheel(UINT, short delta, CPoint) {
  m_nWheel += delta;
  // Deltas pile up until a full notch. The notch's delta is then taken as document units, so one
  // notch up (120) scrolls 120 units toward the top. Any remainder is dropped with the reset.
  if (std::abs(m_nWheel) >= WHEEL_DELTA) {
    ScrollTo(SB_THUMBPOSITION, std::max(0, m_nScrollY - m_nWheel), true);
    m_nWheel = 0;
  }
  return TRUE;
}

void CGraphicsView::OnLButtonDown(UINT, CPoint point) {
  CPoint p = ClientToDocument(point);
  GetDocument()->ClickAt(p.x, p.y);
}

void CGraphicsViewScale::OnRButtonDown(UINT, CPoint point) {
  CPoint p = ClientToDocument(point);
  GetDocument()->RightClickAt(p.x, p.y, this, point);
}

void CGraphicsViewScale::OnLButtonDblClk(UINT, CPoint point) {
  CPoint p = ClientToDocument(point);
  GetDocument()->DoubleClickAt(p.x, p.y);
}

void CGraphicsView::OnMouseMove(UINT, CPoint point) {
  CPoint p = ClientToDocument(point);
  const char16_t* hint = nullptr;
  // The first object in list order that has a hint and is under the mouse wins. The list runs from
  // lowest layer up, the same order HitObject uses for clicks.
  for (CGraphObject* o = GetDocument()->GetFirstObject(); o; o = o->m_pNext) {
    if (o->m_pClickData && o->m_pClickData->m_pszHint && o->HitTest(p.x, p.y)) {
      hint = o->m_pClickData->m_pszHint;
      break;
    }
  }
  // With no hinted object, the notice and the cursor are cleared.
  SetStatusNotice(hint ? std::u16string(hint) : std::u16string());
  if (QWidget* w = GetWidget()) {
    if (hint) w->setCursor(Qt::PointingHandCursor);
    else w->unsetCursor();
  }
}

void CGraphicsView::OnSetFocus(CWnd* old) {
  CView::OnSetFocus(old);
  // A graphic has no position to report: the last window's base or
  // quality text goes.
  if (CMainFrame* main = CMainFrame::Get()) main->GetStatusBar()->SetPaneText(1, u"");
  // The zoom box is shared, so it is set to this view's zoom whenever the view gains focus.
  ShowZoom(m_nZoom);
}

// ---------------------------------------------------------------- printing

BOOL CGraphicsView::OnPreparePrinting(CPrintInfo* info) {
  AddFitOnePageTab(info);
  return DoPreparePrinting(info);
}

void CGraphicsView::OnBeginPrinting(CDC* dc, CPrintInfo* info) {
  const CGraphicsDoc* doc = GetDocument();
  PrintLayout layout = LayoutPrint(dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES),
                                   dc->GetDeviceCaps(LOGPIXELSX), dc->GetDeviceCaps(LOGPIXELSY), doc->m_nMarginX,
                                   doc->m_nMarginY, doc->m_nPageWidth, doc->m_nPageHeight, g_bPrintFitOnePage,
                                   doc->m_nPrintBand);
  // Kept for OnPrint, which runs once per page and reads these values instead of computing the
  // layout again.
  m_nPrintZoom = layout.zoom;
  m_nPrintPageWidth = layout.pageWidth;
  m_nPrintPageHeight = layout.pageHeight;
  m_nPagesAcross = layout.pagesAcross;
  info->SetMinPage(1);
  info->SetMaxPage(UINT(layout.maxPage));
}

void CGraphicsView::OnPrint(CDC* dc, CPrintInfo* info) {
  const CGraphicsDoc* doc = GetDocument();
  const int64_t dx = dc->GetDeviceCaps(LOGPIXELSX), dy = dc->GetDeviceCaps(LOGPIXELSY);
  const int64_t pz = m_nPrintZoom;
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(508, 508);
  dc->SetViewportExt(Clamp32(std::max<int64_t>(1, pz * dx / 100)), Clamp32(std::max<int64_t>(1, pz * dy / 100)));
  // The page's origin sits after the margins, given in printer pixels at the print zoom.
  dc->SetViewportOrg(Clamp32(pz * doc->m_nMarginX * dx / 50800), Clamp32(pz * doc->m_nMarginY * dy / 50800));
  if (!g_bPrintFitOnePage) {
    const int64_t n = int64_t(info->m_nCurPage) - 1;
    const int64_t across = std::max(1, m_nPagesAcross);
    // Pages run across first, then down. With two pages across, page 3 is n = 2: column 0, row 1.
    const int64_t column = n % across, row = n / across;
    const int64_t rows = std::max<int64_t>(1, (int64_t(info->GetMaxPage()) + across - 1) / across);
    const int x = Clamp32(int64_t(m_nPrintPageWidth) * column);
    const int y = Clamp32(int64_t(m_nPrintPageHeight) * row);
    dc->SetWindowOrg(x, y);
    // Each page shows its share of the drawing and nothing that the page
    // beside or below it shows (a drawing of rows breaks between them, the
    // next row left to the next page); only at the drawing's own edges does
    // the printable area around the share take what lies there, such as a
    // plot's axis labels in the margin.
    const int64_t slackX = 20 + 2 * int64_t(doc->m_nMarginX), slackY = 20 + 2 * int64_t(doc->m_nMarginY);
    // The first column and row reach left and up into the margin, and the last ones reach past the
    // page by the slack, so edge labels are printed. Inner edges clip exactly at the page's share.
    dc->IntersectClipRect(Clamp32(column == 0 ? x - int64_t(doc->m_nMarginX) : x),
                          Clamp32(row == 0 ? y - int64_t(doc->m_nMarginY) : y),
                          Clamp32(int64_t(x) + m_nPrintPageWidth + (column == across - 1 ? slackX : 0)),
                          Clamp32(int64_t(y) + m_nPrintPageHeight + (row == rows - 1 ? slackY : 0)));
  }
  DrawObjects(dc);
}

void CGraphicsView::OnFilePrintSetup() { DoFitPrintSetup(this); }

// ---------------------------------------------------------------- clipboard

void CGraphicsView::OnEditCopy() {
  const CGraphicsDoc* doc = GetDocument();
  // Five document units to a unit of the copy, the margins around the page.
  CRect bounds(0, 0, std::max(1, (doc->m_nPageWidth + 2 * doc->m_nMarginX) / 5),
               std::max(1, (doc->m_nPageHeight + 2 * doc->m_nMarginY) / 5));
  CMetaFileDC dc;
  if (!dc.CreateEnhanced(nullptr, nullptr, &bounds, nullptr)) return;
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(5, 5);
  dc.SetViewportExt(1, 1);
  // The margins, in copy units, become the origin so that the page starts inside them.
  dc.SetViewportOrg(doc->m_nMarginX / 5, doc->m_nMarginY / 5);
  // Drawn at zoom 100 with the objects' own Draw, whichever view is copying.
  for (CGraphObject* o = doc->GetFirstObject(); o; o = o->m_pNext) o->Draw(&dc, 100);
  std::unique_ptr<CMetaFile> picture(dc.CloseEnhanced());
  if (!picture) return;
  // A failed metafile or clipboard open ends the copy without a message.
  if (!OpenClipboard(this)) return;
  EmptyClipboard();
  SetClipboardData(CF_ENHMETAFILE, *picture);
  CloseClipboard();
}

// ---------------------------------------------------------------- frame and templates

IMPLEMENT_DYNCREATE(CGraphicsFrame, CMDIChildWnd)

int CGraphicsFrame::OnCreate(CCreateContext*) {
  CMainFrame* main = CMainFrame::Get();
  if (!main) return 0;
  // The tool bar and zoom bar are made once and shared by all graphics frames. If a bar has been
  // destroyed, its QPointer is null and the bar is made again. A tool bar that cannot be made
  // fails the frame's creation.
  if (!g_GraphicsToolBar) {
    g_GraphicsToolBar = main->CreateToolBar(145);
    if (!g_GraphicsToolBar) return -1;
  }
  if (!g_GraphicsDialogBar) g_GraphicsDialogBar = MakeZoomBar();
  return 0;
}

void CGraphicsFrame::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
  CMainFrame* main = CMainFrame::Get();
  if (!main) return;
  // Puts the graphics bars in place when a graphics frame comes forward and takes them away when
  // it goes.
  main->SwapChildBars(activate, activated, deactivated, g_GraphicsDialogBar, g_GraphicsToolBar);
  if (!activate) return;
  // A window may come forward without its view taking the focus (a map
  // window opens with its options dialog in front): the last window's base
  // or quality text goes all the same, and the zoom box shows this window's.
  main->GetStatusBar()->SetPaneText(1, u"");
  if (auto* view = dynamic_cast<CGraphicsView*>(GetActiveView())) ShowZoom(view->m_nZoom);
}


void RegisterGraphicsTemplates() {
  // Both templates share the document, frame and resource 145 and differ only in the view class,
  // which chooses zoom or scale behaviour.
  g_pGraphicsTemplate = new CMultiDocTemplate(145, RUNTIME_CLASS(CGraphicsDoc), RUNTIME_CLASS(CGraphicsFrame),
                                              RUNTIME_CLASS(CGraphicsViewZoom));
  AfxGetApp()->AddDocTemplate(g_pGraphicsTemplate);
  g_pGraphicsScaleTemplate = new CMultiDocTemplate(145, RUNTIME_CLASS(CGraphicsDoc), RUNTIME_CLASS(CGraphicsFrame),
                                                   RUNTIME_CLASS(CGraphicsViewScale));
  AfxGetApp()->AddDocTemplate(g_pGraphicsScaleTemplate);
  RegisterRestrictionMapTemplate();
}

void InstallGraphicsWindows() {
  g_pfnRegisterGraphicsTemplates = RegisterGraphicsTemplates;
  // Formatting settings load and save before the plot settings, in the same order both ways.
  g_pfnLoadGraphicsSettings = [](const CSettingsStore& store) {
    LoadFormatSettings(store, g_FormatSettings);
    LoadPlotSettings(store);
  };
  g_pfnSaveGraphicsSettings = [](CSettingsStore& store) {
    SaveFormatSettings(store, g_FormatSettings);
    SavePlotSettings(store);
  };
  InstallSequenceAnalysis();
}

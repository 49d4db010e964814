// The contig window's printing: the selected columns with every read that
// covers them and their chromatograms, over as many sheets as they need or
// fitted to the width of one.
#include <algorithm>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "assembly/ContigPrint.h"
#include "assembly/ContigView.h"
#include "assembly/SeqProject.h"
#include "assembly/model/ProjectModel.h"
#include "platform/Print.h"
#include "shell/FontCache.h"
#include "shell/PrintFit.h"

namespace {
// The columns a job prints: the selection, or the whole contig when a
// direct print comes without one.
std::pair<int64_t, int64_t> PrintedColumns(const CContigView& v) {
  // The selection is used only when it starts at column 0 or later and spans at least one column.
  // Otherwise the whole contig is printed, and the end is at least 1, so an empty contig still
  // gives the range 0..1.
  if (v.m_nSelStart >= 0 && v.m_nSelEnd > v.m_nSelStart) return {v.m_nSelStart, v.m_nSelEnd};
  return {0, std::max<int64_t>(v.GetLength(), 1)};
}

// Walks the member list from its head and returns the first reference read, or nullptr when the
// contig has none.
const CContigMember* FindReference(const CContig& contig) {
  for (const CContigMember* m = contig.m_pFirstMember; m; m = m->m_pNext)
    if (m->m_bReference) return m;
  return nullptr;
}
}  // namespace

// True when the contig's first reference read overlaps the printed half-open range a..b. This
// depends on the printed columns, not on where the window is scrolled.
bool CContigView::PrintsReference() const {
  if (!m_pContig) return false;
  const auto [a, b] = PrintedColumns(*this);
  const CContigMember* r = FindReference(*m_pContig);
  return r && r->m_nOffset < b && r->GetEnd() > a;
}

BOOL CContigView::OnPreparePrinting(CPrintInfo* info) {
  // Cleared here so that OnEndPrinting deletes nothing if the job stops before OnBeginPrinting
  // allocates a layout.
  info->m_lpUserData = nullptr;
  AddFitOnePageTab(info);
  return DoPreparePrinting(info);
}

void CContigView::OnBeginPrinting(CDC* dc, CPrintInfo* info) {
  CActivityScope activity(ActivityBitMask(kActPrintContig));
  // The layout is attached before the contig check, so OnPrint and OnEndPrinting always find one.
  // Without a contig its pages stay empty, and OnPrint then draws nothing.
  auto* layout = new ContigPrintLayout;
  info->m_lpUserData = layout;
  if (!m_pContig) return;
  // The window's scroll bars are hidden during a preview. OnEndPrintPreview shows them again.
  if (info->m_bPreview) {
    if (m_wndRowScroll.GetSafeHwnd()) m_wndRowScroll.ShowScrollBar(FALSE);
    if (m_wndTraceScroll.GetSafeHwnd()) m_wndTraceScroll.ShowScrollBar(FALSE);
  }
  const auto [start, end] = PrintedColumns(*this);
  ContigPrintInput in;
  in.horzRes = dc->GetDeviceCaps(HORZRES);
  in.vertRes = dc->GetDeviceCaps(VERTRES);
  in.logPixelsX = dc->GetDeviceCaps(LOGPIXELSX);
  in.logPixelsY = dc->GetDeviceCaps(LOGPIXELSY);
  in.selStart = start;
  in.selEnd = end;
  in.windowPitch = std::max(m_nColumnPitch, 1);
  in.windowCharWidth = std::max(CharWidth(), 1);
  // This matches ConsensusRows(), except that the reference row counts when PrintsReference()
  // holds rather than when the window shows it.
  in.consensusRows = (g_ProjectSettings.bConsensusQuality ? 1 : 0) + (PrintsReference() ? 1 : 0) +
                     contigview::ConsensusRowsK(m_nTranslation);
  layout->reads = ReadsCoveringSelection(*m_pContig, start, end);
  // Labels are measured with the 12-pixel Arial font on the printer DC, and the DC's previous font
  // is put back afterwards.
  CFont* old = dc->SelectObject(g_ArialFont.GetSize(12).m_pFont);
  for (CContigMember* m : layout->reads) {
    in.namesWidth = std::max(in.namesWidth, MeasureMemberName(dc, m));
    // Each read with trace points adds 1 here. The layout gives one band to each of these reads.
    in.readsWithTraces += m->m_traces.GetPointCount() > 0;
  }
  dc->SelectObject(old);
  in.reads = int(layout->reads.size());
  in.fitOnePage = g_bPrintFitOnePage;
  in.courierMetrics = [](int size, int* width, int* height) {
    const FontSizeEntry& e = g_CourierFont.GetSize(size);
    *width = e.m_nAveWidth;
    *height = e.m_nLineHeight;
  };
  LayoutContigPrint(in, *layout);
  info->SetMinPage(1);
  // At least one page is always reported, even when the layout counts none.
  info->SetMaxPage(UINT(std::max(layout->pageCount, 1)));
}

void CContigView::OnPrint(CDC* dc, CPrintInfo* info) {
  auto* l = static_cast<ContigPrintLayout*>(info->m_lpUserData);
  // The current page is 1-based. Any page outside 1..pages.size() is skipped, as are jobs with no
  // layout or contig.
  if (!l || !m_pContig || info->m_nCurPage < 1 || info->m_nCurPage > l->pages.size()) return;
  CActivityScope activity(ActivityBitMask(kActPrintContig));
  const ContigPrintPage& page = l->pages[info->m_nCurPage - 1];
  // The pen width scales with the printer resolution and is at least 1 pixel. For example, 600 dpi
  // gives 600/120 = 5 pixels, and 96 dpi gives 1.
  const int penWidth = std::max(dc->GetDeviceCaps(LOGPIXELSX) / 120, 1);
  CPen face(PS_SOLID, penWidth, GetSysColor(COLOR_BTNFACE));
  CPen shadow(PS_SOLID, penWidth, GetSysColor(COLOR_BTNSHADOW));
  CPen black(PS_SOLID, penWidth, RGB(0, 0, 0));

  // The printed columns are computed again here. They agree with OnBeginPrinting's layout only
  // while the selection is unchanged.
  const auto [start, end] = PrintedColumns(*this);
  const int64_t columns = end - start;
  const int left = l->leftMargin, top = l->topMargin;
  const int E = l->consensusHeight, H = l->rowHeight;
  // rows is this page's slice of the printed reads. rowsEnd is the y, below top, where the band
  // area starts.
  std::vector<CContigMember*> rows(l->reads.begin() + page.firstRow, l->reads.begin() + page.firstRow + page.rows);
  std::vector<CContigMember*> traced;
  for (CContigMember* m : l->reads)
    if (m->m_traces.GetPointCount() > 0) traced.push_back(m);
  // The traced reads are gathered in the same order in which OnBeginPrinting counted them, so
  // firstBand and bands index the same list.
  std::vector<CContigMember*> bands(traced.begin() + page.firstBand, traced.begin() + page.firstBand + page.bands);
  const int rowsEnd = E + H * page.rows;
  const int stripLeft = StripLeft(*l, page.strip);
  const int stripWidth = StripWidth(*l, page.strip, columns);

  // The painters draw the window's rows; for the sheet they are its rows.
  // The mutation marks compare each read with the reads from the first one
  // shown, which for the sheet is the first reaching the printed columns,
  // wherever the window is scrolled.
  std::vector<CContigMember*> shown = std::move(m_VisibleMembers);
  // The window's own row list and first read are swapped out here. They are restored below, and
  // nothing in between returns early.
  m_VisibleMembers = rows;
  CContigMember* const firstShown = m_pFirstVisible;
  m_pFirstVisible = nullptr;
  // The first non-reference read ending after the first printed column becomes the painters' first
  // shown read.
  for (CContigMember* m = m_pContig->m_pFirstMember; m && !m_pFirstVisible; m = m->m_pNext)
    if (!m->m_bReference && m->GetEnd() > start) m_pFirstVisible = m;
  // Only strip 0 carries the names column. It is clipped to namesWidth and the page height, and
  // SaveDC/RestoreDC(-1) undo the clip and the origins.
  if (page.strip == 0) {
    dc->SaveDC();
    dc->IntersectClipRect(left, top, left + l->namesWidth, top + l->printableHeight);
    dc->SetViewportOrg(left, top + E);
    DrawNames(dc, l->namesWidth, l->fontSize, true);
    dc->SetViewportOrg(left, top + rowsEnd);
    DrawBandNames(dc, l->namesWidth, bands, l->fontSize, l->bandHeight, true);
    dc->RestoreDC(-1);
  }
  // This is the part of the strip, in image coordinates, that lies right of the names column. A
  // strip holding only names leaves imageRight <= imageLeft, and nothing is drawn.
  const int imageLeft = std::max(stripLeft, l->namesWidth), imageRight = stripLeft + stripWidth;
  if (imageRight > imageLeft) {
    // This is the device x of column 0. With left=100, namesWidth=300, stripLeft=0, start=50 and
    // pitch=10, it is 100+300-0-500 = -100, so column 50 lands at 400, just right of the names.
    const int64_t originX = int64_t(left) + l->namesWidth - stripLeft - start * l->columnPitch;
    // The clamp keeps the origin an int within half of the int range.
    const int x0 = int(std::clamp<int64_t>(originX, INT32_MIN / 2, INT32_MAX / 2));
    dc->SaveDC();
    dc->IntersectClipRect(left + imageLeft - stripLeft, top, left + imageRight - stripLeft, top + l->printableHeight);
    dc->SetViewportOrg(x0, top);
    // The consensus is drawn at top, the read rows below it at top+E, and the trace bands at
    // top+rowsEnd.
    DrawConsensusPane(this, dc, false, l->fontSize, l->columnPitch, PrintsReference());
    dc->SetViewportOrg(x0, top + E);
    DrawReadRows(dc, rows, l->fontSize, l->columnPitch);
    dc->SetViewportOrg(x0, top + rowsEnd);
    if (!bands.empty() && l->bandHeight > 0)
      DrawTraceBands(this, dc, bands, &face, l->fontSize, l->columnPitch, l->bandHeight, true);
    dc->RestoreDC(-1);
  }
  m_VisibleMembers = std::move(shown);
  m_pFirstVisible = firstShown;

  // The viewport origin is reset so that the divider lines below use plain device coordinates.
  dc->SetViewportOrg(0, 0);
  auto line = [&](CPen* pen, int x0, int y0, int x1, int y1) {
    CPen* old = dc->SelectObject(pen);
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
    dc->SelectObject(old);
  };
  const int right = left + std::max(stripWidth, 0);
  // Two lines, face then shadow, mark the bottom of the consensus, and two more mark the top of
  // the band area. Each runs across the strip's width.
  line(&face, left, top + E - 2, right, top + E - 2);
  line(&shadow, left, top + E - 1, right, top + E - 1);
  line(&face, left, top + rowsEnd - 1, right, top + rowsEnd - 1);
  line(&shadow, left, top + rowsEnd, right, top + rowsEnd);
  // On strip 0, a black vertical line separates the names column from the columns.
  if (page.strip == 0)
    line(&black, left + l->namesWidth - 1, top, left + l->namesWidth - 1, top + l->printableHeight);
}

void CContigView::OnEndPrinting(CDC*, CPrintInfo* info) {
  // The layout allocated in OnBeginPrinting is freed. Nulling the pointer keeps a later call from
  // deleting it twice.
  delete static_cast<ContigPrintLayout*>(info->m_lpUserData);
  info->m_lpUserData = nullptr;
}

void CContigView::OnEndPrintPreview(CDC* dc, CPrintInfo* info) {
  CFindView::OnEndPrintPreview(dc, info);
  if (m_wndRowScroll.GetSafeHwnd()) m_wndRowScroll.ShowScrollBar(TRUE);
  if (m_wndTraceScroll.GetSafeHwnd()) m_wndTraceScroll.ShowScrollBar(TRUE);
  // With the scroll bars shown again, the row range is recomputed from the window's own visible
  // rows.
  UpdateRowScrollRange(int64_t(m_VisibleMembers.size()));
}

/*
 * Displays and edits one sequence, wrapping residues into rows of m_nPerRow cells beside a margin
 * of position numbers, with an optional complement line, quality bars and translation lines, plus
 * a caret and a selection. Relayout derives the residues per row and the visible rows from the
 * client size, and scrolling, caret placement, hit testing and painting all read those values; any
 * change of font, block size or shown lines therefore goes through Relayout. Editing commands call
 * the document, and OnUpdate reacts to the CUpdateRange hints that views receive. CFindView ties a
 * view to the shared find dialog and accumulates wheel motion; CNucSeqView adds reading frames,
 * translation, quality and nucleotide commands.
 */
#include "seqwin/SeqView.h"
#include "seqwin/SeqWindows.h"

#include <QApplication>
#include <QCursor>
#include <QMdiSubWindow>
#include <QTimer>
#include <algorithm>
#include <climits>

#include <QMenu>
#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "platform/App.h"
#include "platform/EditView.h"

#include "platform/Menu.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Residues.h"
#include "seqwin/SeqClipboard.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqFind.h"
#include "seqwin/SeqFrame.h"
#include "shell/BlastQuery.h"
#include "seqwin/SeqNewDocs.h"
#include "shell/FontCache.h"
#include "shell/MainFrame.h"
#include "shell/UiDraw.h"

namespace {
// This is the timer id for scrolling while a selection is dragged above or below the visible rows;
// OnTimer ignores every other id.
constexpr UINT_PTR kAutoScrollTimer = 101;
constexpr COLORREF kTrimColour = RGB(231, 231, 111);
constexpr COLORREF kQualityColour = RGB(95, 95, 95);

// Writes to pane 1 of the main status bar and does nothing when there is no main frame.
void DefaultStatusText(const std::u16string& text) {
  if (CMainFrame* main = CMainFrame::Get()) main->GetStatusBar()->SetPaneText(1, text.c_str());
}

// The stop is one block plus half a cell, so each tab after B residues leaves a half-cell gap; for
// example, B 10 and W 8 put a stop every 84 pixels. With unlimited blocks the stop lies beyond any
// row.
int TabStop(int B, int W) { return B == kUnlimitedBlock ? INT_MAX / 2 : B * W + W / 2; }
}  // namespace

// This hook can be replaced, and SetSeqStatusText does nothing while it is null.
void (*g_pfnSeqStatusText)(const std::u16string& text) = DefaultStatusText;
void SetSeqStatusText(const std::u16string& text) {
  if (g_pfnSeqStatusText) g_pfnSeqStatusText(text);
}

// ---------------------------------------------------------------- CFindView

IMPLEMENT_DYNAMIC(CFindView, CView)

BEGIN_MESSAGE_MAP(CFindView, CView)
  ON_COMMAND(ID_EDIT_FIND, OnEditFind)
  ON_COMMAND(ID_FIND_NEXT, OnFindNext)
  ON_COMMAND(ID_EDIT_REPEAT, OnFindNext)  // the main menu's Find Next (F3)
END_MESSAGE_MAP()

CFindView::~CFindView() { g_SeqFindDlg.ClearTarget(this); }

void CFindView::OnSetFocus(CWnd* old) {
  CView::OnSetFocus(old);
  // The find dialog searches in the view that last got the focus and is told whether that view
  // holds protein.
  g_SeqFindDlg.SetTarget(this, IsProteinTarget());
}

void CFindView::OnEditFind() { g_SeqFindDlg.ShowWindowOrCreate(); }

void CFindView::OnFindNext() { g_SeqFindDlg.FindNextFromView(); }

BOOL CFindView::OnMouseWheel(UINT flags, short delta, CPoint point) {
  // Wheel deltas are summed until at least one full notch in either direction. For example, 40
  // then 90 gives 130, which is one notch, and the remaining 10 is lost because the sum is reset
  // to zero.
  m_nWheelDelta += delta;
  if (m_nWheelDelta >= WHEEL_DELTA || m_nWheelDelta <= -WHEEL_DELTA) {
    int notches = m_nWheelDelta / WHEEL_DELTA;
    m_nWheelDelta = 0;
    OnWheelScroll(flags, notches, point);
  }
  return TRUE;
}

void CFindView::OnKillFocus(CWnd* next) {
  CView::OnKillFocus(next);
  // The sum is reset so that a partial turn made before the focus left does not add to later wheel
  // motion.
  m_nWheelDelta = 0;
}

// ----------------------------------------------------------------- CSeqView

IMPLEMENT_DYNCREATE(CSeqView, CFindView)

BEGIN_MESSAGE_MAP(CSeqView, CFindView)
  ON_COMMAND(ID_FORMAT_SEQUENCE, OnFormatSequence)
  ON_UPDATE_COMMAND_UI(ID_FORMAT_SEQUENCE, OnUpdateFormatSequence)
  ON_COMMAND(ID_EDIT_CUT, OnEditCut)
  ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateNeedSelection)
  ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
  ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateAlways)
  ON_COMMAND(ID_COPY_FASTA, OnCopyFasta)
  ON_UPDATE_COMMAND_UI(ID_COPY_FASTA, OnUpdateAlways)
  ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
  ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdatePaste)
  ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
  ON_COMMAND(ID_NEXT_REDUNDANT, OnNextRedundant)
  ON_COMMAND(ID_SET_LEFT_TRIM, OnSetLeftTrim)
  ON_COMMAND(ID_SET_RIGHT_TRIM, OnSetRightTrim)
  ON_COMMAND(ID_LOCK, OnLock)
  ON_COMMAND(ID_SET_ORIGIN, OnSetOrigin)
  ON_COMMAND(ID_BLAST_SEARCH, OnBlastSearch)
  ON_UPDATE_COMMAND_UI(ID_BLAST_SEARCH, OnUpdateAlways)
  ON_MESSAGE(WM_QUERY_OVERWRITE, OnQueryOverwrite)
END_MESSAGE_MAP()

CSeqView::CSeqView()
    : m_bShowComplement(g_bShowComplement),
      m_bShowQuality(g_bShowQuality),
      m_nBlockSize(std::max(1, g_nSeqBlockSize)) {}

CSeqView::~CSeqView() = default;

CSeqDoc* CSeqView::GetDocument() const { return static_cast<CSeqDoc*>(m_pDocument); }

// Without a document the length is 0, which keeps the row arithmetic valid.
int64_t CSeqView::GetLength() const { return GetDocument() ? GetDocument()->GetSequence().GetLength() : 0; }

FontSizeEntry& CSeqView::Font() const { return g_CourierFont.GetSize(12); }

bool CSeqView::IsNucleotide() const { return GetDocument() && !GetDocument()->GetSequence().IsProtein(); }

bool CSeqView::ShowsQuality() const { return m_bShowQuality; }

// This is the number of cells the first row is offset by for the reading frame; Geometry passes it
// on as g.s.
int CSeqView::Shift() const { return SeqFrameShift(m_nFrame, m_nPerRow); }

// W, H and R are held at 1 or more so that the divisions and modulos done with them elsewhere
// never divide by zero.
SeqGeometry CSeqView::Geometry() const {
  SeqGeometry g;
  FontSizeEntry& f = Font();
  g.W = std::max(1, f.m_nAveWidth);
  g.H = std::max(1, f.m_nLineHeight);
  g.N = std::max(0, m_nNumberWidth);
  g.B = m_nBlockSize;
  g.R = std::max(1, m_nPerRow);
  g.s = Shift();
  return g;
}

// The row height depends only on the font here; CNucSeqView adds its extra lines.
int CSeqView::GetBlockHeight(int) const { return SeqRowHeight(Geometry().H); }

int CSeqView::GetTextTop(int) const { return SeqTextTop(Geometry().H, ShowsQuality()); }

void CSeqView::UpdateNumberWidth() {
  if (!GetDocument()) return;
  // The margin width depends on the length and the origin, and it changes how many residues fit in
  // a row, so only an actual change triggers a relayout.
  int w = SeqNumberWidth(GetLength(), GetDocument()->m_nOrigin, Geometry().W);
  if (w != m_nNumberWidth) {
    m_nNumberWidth = w;
    Relayout();
  }
}

void CSeqView::Relayout() {
  CRect rc;
  GetClientRect(&rc);
  // With a zero width the window has no size yet, and computing rows from it would be meaningless.
  if (rc.Width() == 0) return;
  const SeqGeometry g = Geometry();
  m_nClientWidth = rc.Width();
  m_nPerRow = SeqResiduesPerRow(rc.Width(), g.N, m_nBlockSize, g.W);
  m_nVisibleRows = rc.Height() / std::max(1, GetBlockHeight(0));
  // The first scroll-bar update can show or hide the vertical bar and so change the client width.
  // The residues per row are therefore recomputed from the new width before the final update.
  UpdateScrollBar(FALSE);
  GetClientRect(&rc);
  m_nClientWidth = rc.Width();
  m_nPerRow = SeqResiduesPerRow(rc.Width(), g.N, m_nBlockSize, g.W);
  UpdateScrollBar(TRUE);
  Invalidate(TRUE);
  // Passing -1 repositions the caret for the new layout without moving it to another residue.
  SetCaret(-1);
}

void CSeqView::UpdateScrollBar(BOOL redraw) {
  // There is one row more than full rows, so a caret just past the end has a row even when the
  // length is an exact multiple. For example, 120 residues at 60 a row give 3 rows.
  int64_t total = GetLength() / m_nPerRow + 1;
  m_nTopRow = std::min(m_nTopRow, total - 1);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_POS;
  si.nMin = 0;
  // The scroll range ends where the last page begins and never goes below 0, so a short sequence
  // cannot scroll.
  si.nMax = int(std::clamp<int64_t>(total - m_nVisibleRows, 0, INT_MAX));
  si.nPos = int(m_nTopRow);
  SetScrollInfo(SB_VERT, &si, redraw);
}

void CSeqView::ScrollToRow(int64_t row) {
  const int64_t len = GetLength();
  const int64_t R = m_nPerRow;
  // The top row is limited to ceil(len / R) - visible + 1; for example, 1000 residues at 60 a row
  // with 10 visible rows allow at most row 8. The lower bound is applied afterwards, so short
  // sequences stay at row 0.
  row = std::min(row, (len + R - 1) / R - m_nVisibleRows + 1);
  row = std::max<int64_t>(row, 0);
  if (row == m_nTopRow) return;
  // A jump of more than a page repaints everything; a smaller one shifts the pixels and lets only
  // the exposed strip be painted.
  if (std::abs(row - m_nTopRow) > m_nVisibleRows)
    Invalidate(TRUE);
  else
    ScrollWindow(0, int((m_nTopRow - row) * GetBlockHeight(0)));
  m_nTopRow = row;
  UpdateScrollBar(TRUE);
  SetCaret(-1);
}

void CSeqView::EnsureVisible(int64_t pos) {
  int64_t row = pos / m_nPerRow;
  // The view is left alone only when the row lies after the top row and within the page. Otherwise
  // the row is brought to about the middle; for example, row 50 with 10 visible rows scrolls to
  // top row 45.
  if (m_nTopRow < row && row - m_nVisibleRows < m_nTopRow) return;
  ScrollToRow(row - m_nVisibleRows / 2);
}

void CSeqView::InvalidateRange(int64_t a, int64_t b) {
  // The positions are shifted by the frame offset so that they map to the cells they are drawn in.
  // The rectangle spans the full width, from a's row down through the bottom of b's row.
  if (a > b) std::swap(a, b);
  const int s = Shift();
  a += s;
  b += s;
  const int rh = GetBlockHeight(0);
  const int64_t R = m_nPerRow;
  int64_t top = (a / R - m_nTopRow) * rh, bottom = (b / R - m_nTopRow + 1) * rh;
  // Pixel values for rows far from the top are clamped to half the int range, so the conversion to
  // a rectangle cannot overflow.
  CRect rc(0, int(std::clamp<int64_t>(top, INT_MIN / 2, INT_MAX / 2)), m_nClientWidth,
           int(std::clamp<int64_t>(bottom, INT_MIN / 2, INT_MAX / 2)));
  InvalidateRect(&rc, FALSE);
}

void CSeqView::SetCaret(int64_t pos) {
  // A negative position only recomputes where the current caret is drawn. The status text is
  // refreshed only while the view has the focus.
  if (pos >= 0) {
    m_nCaret = pos;
    if (m_bHasFocus) UpdateStatusText();
  }
  const SeqGeometry g = Geometry();
  const int64_t d = m_nCaret + g.s;
  const int64_t row = d / g.R - m_nTopRow;
  const int64_t y = GetTextTop(0) + int64_t(GetBlockHeight(0)) * row;
  // The caret position is derived like the drawing: the offset position's row relative to the top
  // row gives y, and its column gives x. y is clamped so that far-off rows stay within int range.
  SetCaretPos(CPoint(g.CellX(d % g.R), int(std::clamp<int64_t>(y, -0x3FFFFFFF, 0x3FFFFFFF))));
}

void CSeqView::UpdateLockButton() {
  if (auto* frame = dynamic_cast<CSeqFrame*>(GetParentFrame()))
    if (GetDocument()) frame->SetLockButton(GetDocument()->m_bLocked);
}

std::pair<int64_t, int64_t> CSeqView::GetRange() const {
  // Copy, FASTA copy, the maps and translation act on the selection, or on the document's trimmed
  // range when nothing is selected.
  if (HasSelection()) return {m_nSelStart, m_nSelEnd};
  return GetDocument()->GetTrimmedRange();
}

// ------------------------------------------------------------- first display

void CSeqView::OnInitialUpdate() {
  CSeqDoc* doc = GetDocument();
  if (!doc) return;
  // A sequence without quality data never shows quality lines, whatever the global setting says.
  if (!doc->GetSequence().HasQuality()) m_bShowQuality = false;
  UpdateNumberWidth();
  // The frame gets its final size when it is shown, after this call: the
  // window is fitted to the sequence once that has happened.
  if (QWidget* w = GetWidget()) QTimer::singleShot(0, w, [this] { FitFrameToSequence(); });
}

void CSeqView::FitFrameToSequence() {
  CRect rc;
  GetClientRect(&rc);
  const int rh = GetBlockHeight(0);
  // The window needs at least 5 rows. For example, a row height of 20 and 120 residues at 60 a row
  // give 3 rows, so 5 count and 100 pixels are needed; a 300-pixel client area is then shrunk by
  // 200.
  const int64_t need = int64_t(rh) * std::max<int64_t>(5, GetLength() / m_nPerRow + 1);
  // The window is only ever shrunk, never enlarged.
  if (rc.Height() <= need) return;
  CFrameWnd* frame = GetParentFrame();
  QWidget* w = frame ? frame->GetWidget() : nullptr;
  if (!w) return;
  // The frame inside an MDI subwindow is resized through that subwindow.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) w = sub;
  // A maximised window keeps the whole area, however short its sequence.
  if (w->isMaximized() || w->isMinimized()) return;
  w->resize(w->width(), int(w->height() - (rc.Height() - need)));
}

void CSeqView::OnSize(UINT type, int cx, int cy) {
  // Other size types, such as minimising, leave the layout as it is.
  if (type == SIZE_RESTORED || type == SIZE_MAXIMIZED) Relayout();
}

// ------------------------------------------------------------------ drawing

void CSeqView::OnDraw(CDC* dc) {
  // Each row is painted in full into a one-row off-screen bitmap and then copied to the screen.
  // The rows painted are those the clip box touches; for example, a row height of 20 and a clip
  // from 30 to 70 give rows 1 to 3.
  CActivityScope act(ActivityBitMask(kActDrawSequence));
  CSeqDoc* doc = GetDocument();
  if (!doc) return;
  CRect clip;
  dc->GetClipBox(&clip);
  if (clip.IsRectEmpty()) return;
  const SeqGeometry g = Geometry();
  const int rh = std::max(1, GetBlockHeight(0));
  const int64_t len = GetLength();
  const int64_t R = g.R;
  const int first = clip.top / rh;
  const int last = (clip.bottom - 1 + rh) / rh - 1;
  CDC mem;
  mem.CreateCompatibleDC(dc);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(dc, clip.right, rh);
  CBitmap* oldBmp = mem.SelectObject(&bmp);
  CFont* oldFont = mem.SelectObject(Font().m_pFont);
  mem.SetBkMode(TRANSPARENT);
  const int textTop = GetTextTop(0);
  const auto [leftTrim, rightTrimRaw] = doc->GetTrims();
  // A negative right trim means there is none, so it is treated as the sequence end; a negative
  // left trim is skipped below for the same reason.
  const int64_t rightTrim = rightTrimRaw < 0 ? len : rightTrimRaw;
  // rowStart is the residue that would sit in cell 0. On the very first row it is -s, and shift
  // makes drawing begin at cell s so that residue 0 follows the frame offset; every later row has
  // shift 0.
  int64_t rowStart = (m_nTopRow + first) * R - g.s;
  int shift = rowStart <= 0 ? g.s : 0;
  for (int row = first; row <= last; ++row, rowStart += R, shift = 0) {
    mem.FillSolidRect(0, 0, clip.right, rh, GetSysColor(COLOR_WINDOW));
    if (rowStart < len) {
      const int64_t count = std::min<int64_t>(R, len - rowStart);
      // The shading runs from the first drawn cell up to the left trim or the row's end, whichever
      // comes first.
      if (leftTrim >= 0 && rowStart < leftTrim) {
        int x0 = g.CellX(shift), x1 = g.CellX(std::min<int64_t>(count, leftTrim - rowStart));
        if (x1 > x0) mem.FillSolidRect(x0, textTop, x1 - x0, g.H, kTrimColour);
      }
      // The shading runs from the right trim, or the row start, to the last residue in the row.
      if (rightTrim < R + rowStart) {
        int x0 = g.CellX(std::max<int64_t>(0, rightTrim - rowStart)), x1 = g.CellX(count);
        if (x1 > x0) mem.FillSolidRect(x0, textTop, x1 - x0, g.H, kTrimColour);
      }
      // A row is drawn in up to three pieces: before, inside and after the selection. For example,
      // for row 60..119 with selection 70..90, cells 0..10 are plain, 10..30 are highlighted and
      // 30..60 are plain.
      if (!HasSelection() || m_nSelEnd <= rowStart + shift || m_nSelStart >= rowStart + count) {
        DrawResidues(&mem, 0, rowStart, shift, count, false);
      } else {
        const int64_t selFrom = std::max<int64_t>(shift, m_nSelStart - rowStart);
        const int64_t selTo = std::min<int64_t>(count, m_nSelEnd - rowStart);
        if (rowStart + shift < m_nSelStart) DrawResidues(&mem, 0, rowStart, shift, selFrom, false);
        DrawResidues(&mem, 0, rowStart, selFrom, selTo, true);
        if (selTo < count) DrawResidues(&mem, 0, rowStart, selTo, count, false);
      }
      // On the shifted first row, translation starts at residue 0 and covers the R - shift
      // residues that fit from cell shift onward.
      if (shift > 0)
        DrawTranslationRows(&mem, shift, rh, 0, R - shift, 0);
      else
        DrawTranslationRows(&mem, 0, rh, rowStart, rowStart + R, 0);
    }
    // The margin is only painted when the clip reaches it. The separator is two one-pixel lines,
    // at 3 and 2 pixels left of the margin's edge.
    if (clip.left < g.N) {
      if (rowStart < len) {
        mem.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        DrawRowNumber(&mem, 0, rowStart, shift);
      }
      CPen* oldPen = mem.SelectObject(&g_penButtonShadow);
      mem.MoveTo(g.N - 3, 0);
      mem.LineTo(g.N - 3, rh);
      mem.SelectObject(&g_penButtonFace);
      mem.MoveTo(g.N - 2, 0);
      mem.LineTo(g.N - 2, rh);
      mem.SelectObject(oldPen);
    }
    // Only the clipped columns of the bitmap are copied, at the row's place in the view.
    dc->BitBlt(clip.left, row * rh, clip.right - clip.left, rh, &mem, clip.left, 0, SRCCOPY);
  }
  // The previous font and bitmap are selected back into the memory DC.
  mem.SelectObject(oldFont);
  mem.SelectObject(oldBmp);
}

// from and to are cell indexes within the row, and the highlight covers exactly those cells.
void CSeqView::DrawResidues(CDC* dc, int cell, int64_t rowStart, int64_t from, int64_t to, bool selected) {
  const SeqGeometry g = Geometry();
  const int x = g.CellX(from);
  const int textTop = GetTextTop(cell);
  if (selected) {
    dc->FillSolidRect(x, textTop, g.CellX(to) - x, g.H, GetSysColor(COLOR_HIGHLIGHT));
    dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  }
  DrawResidueText(dc, cell, x, g.H / 2, rowStart, from, to, false);
  if (m_bShowComplement && IsNucleotide()) {
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    // The complement line sits one line height below the residues, and a further three quarters of
    // a line lower when the quality band is shown.
    DrawResidueText(dc, cell, x, g.H / 2 + (ShowsQuality() ? (3 * g.H) / 4 : 0) + g.H, rowStart, from, to, true);
  }
}

// k counts cells from the row's cell 0, so a tab follows every B-th cell and the blocks line up
// down the rows. The reserve allows one tab per block.
void CSeqView::DrawResidueText(CDC* dc, int cell, int x, int y, int64_t rowStart, int64_t from, int64_t to,
                               bool complement) {
  if (from >= to) return;
  const SeqGeometry g = Geometry();
  const CSequence& seq = GetDocument()->GetSequence();
  std::u16string text;
  text.reserve(size_t(to - from) + size_t(to - from) / std::max(1, std::min(g.B, 4096)) + 1);
  for (int64_t k = from; k < to; ++k) {
    char c = seq.GetResidue(rowStart + k);
    text += char16_t(static_cast<unsigned char>(complement ? Complement(c) : c));
    if (g.B != kUnlimitedBlock && (k + 1) % g.B == 0) text += u'\t';
  }
  if (!complement && ShowsQuality() && seq.HasQuality()) {
    const int qh = (3 * g.H) / 4;
    // When quality is shown, the residue text and the per-cell bars use y moved down by three
    // quarters of a line height.
    y += qh;
    if (auto* nuc = dynamic_cast<const CNucSequenceBase*>(&seq))
      for (int64_t k = from; k < to; ++k)
        nuc->DrawQualityBar(dc, g.CellX(k) + 1, y, kQualityColour, g.W - 2, qh, rowStart + k);
  }
  const int tab = TabStop(g.B, g.W);
  // The tab origin is put back to the start of the block that contains from. For example, B 10 and
  // from 13 put it 3 cells left of x, so a piece that starts mid-block, such as a selection, keeps
  // the row's block grid.
  const int origin = g.B == kUnlimitedBlock ? x : x - g.W * int(from % g.B);
  dc->TabbedTextOut(x, y, text.data(), int(text.size()), 1, &tab, origin);
}

void CSeqView::DrawRowNumber(CDC* dc, int cell, int64_t rowStart, int shift) {
  DrawNumber(dc, Geometry().H / 2, rowStart + shift);
}

void CSeqView::DrawNumber(CDC* dc, int y, int64_t value) {
  // Numbers are 1-based and counted from the origin: residue 0 with origin 0 shows 1, and residue
  // 99 with origin 100 shows 0. The text is right-aligned 4 pixels inside the margin.
  std::u16string text = FormatText(u"%Id", {value - GetDocument()->m_nOrigin + 1});
  CSize size = dc->GetTextExtent(text);
  dc->TextOut(Geometry().N - size.cx - 4, y, text);
}

// ---------------------------------------------------------------- scrolling

void CSeqView::OnVScroll(UINT code, UINT pos, QScrollBar*) {
  // Rows are not bounded here; ScrollToRow clamps them, which is why SB_BOTTOM can simply ask for
  // INT_MAX. Unknown codes change nothing.
  int64_t row = m_nTopRow;
  const int page = std::max(1, m_nVisibleRows);
  switch (code) {
    case SB_LINEUP: row -= 1; break;
    case SB_LINEDOWN: row += 1; break;
    case SB_PAGEUP: row -= page; break;
    case SB_PAGEDOWN: row += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si;
      if (!GetScrollInfo(SB_VERT, &si, SIF_TRACKPOS)) return;
      row = si.nTrackPos;
      break;
    }
    case SB_TOP: row = 0; break;
    case SB_BOTTOM: row = INT_MAX; break;
    default: return;
  }
  ScrollToRow(row);
}

BOOL CSeqView::OnWheelScroll(UINT, int notches, CPoint) {
  // One row scrolls per notch, and positive notches scroll up; ScrollToRow applies the lower end
  // of the range.
  ScrollToRow(std::max<int64_t>(0, m_nTopRow - notches));
  return TRUE;
}

// ------------------------------------------------------------------ hints

void CSeqView::OnUpdate(CView*, LPARAM, CObject* pHint) {
  // Any update without a range hint repaints everything.
  auto* hint = dynamic_cast<CUpdateRange*>(pHint);
  if (!hint) {
    Invalidate(TRUE);
    UpdateNumberWidth();
    return;
  }
  const int32_t flags = hint->m_nFlags;
  // The caret bit is masked off so that the single-purpose hints below compare exactly, whether or
  // not they also ask for a caret move.
  const int32_t f = flags & ~kUpdateCaret;
  const int64_t len = GetLength();
  // Peak changes alter nothing drawn here, so only the margin width is checked.
  if (f == kUpdatePeak) {
    UpdateNumberWidth();
    return;
  }
  if (f == kUpdateReserved) {
    UpdateScrollBar(TRUE);
    Invalidate(TRUE);
    UpdateNumberWidth();
    return;
  }
  if (f == kUpdateOrigin) {
    Invalidate(TRUE);
    UpdateNumberWidth();
    return;
  }
  if (f & kUpdateReversed) {
    // Positions are mirrored. For example, with length 100, caret 30 becomes 69 and selection
    // 10..20 becomes 80..90.
    SetCaret(std::max<int64_t>(0, len - m_nCaret - 1));
    EnsureVisible(m_nCaret);
    if (HasSelection()) {
      const int64_t start = m_nSelStart, end = m_nSelEnd;
      m_nAnchor = len - m_nAnchor;
      m_nSelStart = len - end;
      m_nSelEnd = len - start;
    }
    Invalidate(TRUE);
    UpdateNumberWidth();
    return;
  }
  if (flags & kUpdateKeepCaret) {
    Invalidate(TRUE);
    UpdateNumberWidth();
    return;
  }
  // A grown sequence is repainted to its new end. A shrunk one is repainted through its old end,
  // len + oldLen - newLen, and the caret is pulled back within the new length. Equal lengths
  // repaint only the replaced stretch.
  if (f & kUpdateReplaced) {
    const int64_t pos = hint->m_nPos, oldLen = hint->m_nOldLen, newLen = hint->m_nNewLen;
    int64_t to;
    if (newLen > oldLen) {
      to = len;
    } else if (newLen < oldLen) {
      to = oldLen - newLen + len;
      if (m_nCaret > len) m_nCaret = len;
    } else {
      to = pos + newLen;
    }
    InvalidateRange(pos, to);
    UpdateScrollBar(TRUE);
    // Only a replacement that adds more than one residue moves the caret past the inserted text;
    // single-residue edits leave the caret to the caller.
    if (newLen - oldLen > 1) {
      SetCaret(pos + newLen);
      EnsureVisible(m_nCaret);
    }
  }
  if (flags & kUpdateCaret) {
    // The selection is dropped and the caret goes to the hint's position.
    ClearSelection(hint->m_nPos);
    EnsureVisible(hint->m_nPos);
  }
  UpdateNumberWidth();
}

// --------------------------------------------------------------- selection

void CSeqView::ExtendSelection(int64_t pos) {
  // Without an anchor, the current caret becomes one. The selection always spans the anchor and
  // the new position in either order; for example, anchor 10 and position 4 give 4..10. Repainting
  // from the old caret to the new position covers every changed cell.
  if (m_nAnchor < 0) m_nAnchor = m_nCaret;
  InvalidateRange(m_nCaret, pos);
  m_nSelStart = std::min(pos, m_nAnchor);
  m_nSelEnd = std::max(pos, m_nAnchor);
  SetCaret(pos);
}

void CSeqView::ClearSelection(int64_t pos) {
  if (HasSelection()) InvalidateRange(m_nSelStart, m_nSelEnd);
  // -1 in all three fields marks "no selection". A negative pos leaves the caret where it is.
  m_nAnchor = m_nSelStart = m_nSelEnd = -1;
  if (pos >= 0) SetCaret(pos);
}

void CSeqView::SelectRange(int64_t a, int64_t b) {
  // The ends may come in either order. Any pair that is empty or starts outside [0, length) beeps
  // twice instead of selecting, and the end is clipped to the length.
  const int64_t lo = std::min(a, b), hi = std::max(a, b), len = GetLength();
  if (lo >= 0 && lo < len && lo != hi) {
    m_nAnchor = m_nSelStart = lo;
    m_nSelEnd = std::min(hi, len);
    SetCaret(m_nSelEnd);
    EnsureVisible(m_nSelStart);
    Invalidate(TRUE);
  } else {
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBeep(0xFFFFFFFF);
  }
}

// ------------------------------------------------------------------ editing

namespace {
bool IsAsciiLetter(UINT c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

// In insert mode 0 residues are replaced and in overwrite mode 1. A selection is replaced by the
// typed letter, and the caret follows it. A locked document stops the edit before anything
// changes.
void CSeqView::OnChar(UINT ch, UINT, UINT) {
  // Residues are ASCII letters; other characters (and their low bytes)
  // never reach the sequence.
  if (!IsAsciiLetter(ch)) return;
  CSeqDoc* doc = GetDocument();
  if (doc->CheckLocked()) return;
  if (!HasSelection()) {
    doc->ReplaceWithResidue(m_nCaret, m_bInsert ? 0 : 1, char(ch));
    SetCaret(m_nCaret + 1);
  } else {
    const int64_t start = m_nSelStart;
    doc->ReplaceWithResidue(start, m_nSelEnd - start, char(ch));
    ClearSelection(start + 1);
  }
  EnsureVisible(m_nCaret);
}

void CSeqView::OnKeyDown(UINT vk, UINT, UINT) { HandleKey(vk, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0); }

// The new caret is computed first, and scrolling and selection are applied to it afterwards.
void CSeqView::HandleKey(UINT vk, bool shift, bool ctrl) {
  CSeqDoc* doc = GetDocument();
  const int64_t len = GetLength(), R = m_nPerRow, V = m_nVisibleRows;
  int64_t caret = m_nCaret;
  switch (vk) {
    case VK_BACK:
    case VK_DELETE:
      if (doc->CheckLocked()) return;
      // A selection is deleted whole. Otherwise Backspace removes the residue before the caret and
      // moves the caret back, while Delete removes the residue at the caret and leaves the caret
      // in place.
      if (HasSelection()) {
        const int64_t start = m_nSelStart;
        doc->DeleteResidues(start, m_nSelEnd - start);
        ClearSelection(start);
      } else if (vk == VK_BACK && m_nCaret > 0) {
        const int64_t at = m_nCaret - 1;
        doc->DeleteResidues(at, 1);
        SetCaret(at);
      } else if (vk == VK_DELETE && m_nCaret < len) {
        doc->DeleteResidues(m_nCaret, 1);
      }
      EnsureVisible(m_nCaret);
      return;
    case VK_INSERT: m_bInsert = !m_bInsert; return;
    case VK_PRIOR:
      // Page Up is ignored on the first row. Otherwise it scrolls a page, or one row when no full
      // row is visible, and moves the caret back by as many residues.
      if (caret >= R) {
        ScrollToRow(m_nTopRow - V - (V == 0 ? 1 : 0));
        caret = std::max<int64_t>(0, caret - R * V);
      }
      break;
    case VK_NEXT:
      // Page Down works the same way, and the caret stops at the length.
      if (caret <= len - R) {
        ScrollToRow(m_nTopRow + V + (V == 0 ? 1 : 0));
        caret = std::min(len, caret + R * V);
      }
      break;
    case VK_HOME:
    case VK_END:
      if (ctrl) {
        caret = vk == VK_HOME ? 0 : len;
      } else {
        // Home and End work on rows of R positions counted from 0. For example, with R 60 and
        // caret 130, Home goes to 120 and End to 179, or to the length if that is smaller. With
        // Ctrl they go to the start or the end.
        caret -= caret % R;
        if (vk == VK_END) caret = std::min(len, caret + R - 1);
      }
      break;
    case VK_LEFT: caret = std::max<int64_t>(0, caret - 1); break;
    case VK_RIGHT: caret = std::min(len, caret + 1); break;
    case VK_UP:
      if (caret >= R) caret -= R;
      break;
    case VK_DOWN:
      if (caret < len) caret = std::min(len, caret + R);
      break;
    default: return;
  }
  // An unchanged caret leaves both the selection and the scroll position untouched.
  if (caret == m_nCaret) return;
  // The page keys have already scrolled; for other keys the caret's row is scrolled just into view
  // at the top or bottom edge.
  if (vk != VK_PRIOR && vk != VK_NEXT) {
    const int64_t row = caret / R;
    if (row < m_nTopRow)
      ScrollToRow(row);
    else if (row >= m_nTopRow + V)
      ScrollToRow(row - V + 1);
  }
  if (shift)
    ExtendSelection(caret);
  else
    ClearSelection(caret);
}

// -------------------------------------------------------------------- mouse

void CSeqView::OnLButtonDown(UINT flags, CPoint point) {
  const SeqGeometry g = Geometry();
  // A click more than half a cell left of the first residue column is in the number margin and is
  // ignored.
  if (point.x + g.W / 2 - g.N < 0) return;
  const int64_t pos = SeqPositionAt(g, point.x, point.y, GetBlockHeight(0), int(m_nTopRow), GetLength());
  if (flags & MK_SHIFT)
    ExtendSelection(pos);
  else
    ClearSelection(pos);
  // The mouse is captured so that moves outside the view keep extending the selection.
  SetCapture();
}

void CSeqView::OnMouseMove(UINT flags, CPoint point) {
  m_lastMouse = point;
  if (CMainFrame* main = CMainFrame::Get()) main->GetStatusBar()->SetPaneText(0, u"");
  const SeqGeometry g = Geometry();
  if (QWidget* w = GetWidget()) w->setCursor(point.x + g.W / 2 - g.N >= 0 ? Qt::IBeamCursor : Qt::ArrowCursor);
  const int rh = std::max(1, GetBlockHeight(0));
  // Auto-scroll starts when the button is down and the pointer is above the view or below the
  // visible rows. Its direction follows the sign of y, and it stops once the pointer returns or
  // the button is released.
  if (!(flags & MK_LBUTTON) || (point.y >= 0 && point.y / rh < m_nVisibleRows)) {
    KillTimer(kAutoScrollTimer);
    m_nAutoScroll = 0;
  } else if (m_nAutoScroll == 0) {
    m_nAutoScroll = point.y < 0 ? -1 : 1;
    SetTimer(kAutoScrollTimer, 80);
  }
  const int64_t pos = SeqPositionAt(g, point.x, point.y, rh, int(m_nTopRow), GetLength());
  QWidget* w = GetWidget();
  const bool captured = w && (QWidget::mouseGrabber() == w);
  // The selection grows only while this view holds the mouse grab and the button is down.
  if (pos != m_nCaret && captured && (flags & MK_LBUTTON)) ExtendSelection(pos);
}

void CSeqView::OnTimer(UINT_PTR id) {
  if (id != kAutoScrollTimer) return;
  // The view scrolls one row, and then the last pointer position is replayed so that the selection
  // follows the scrolled rows.
  ScrollToRow(m_nTopRow + m_nAutoScroll);
  OnMouseMove(MK_LBUTTON, m_lastMouse);
}

void CSeqView::OnLButtonUp(UINT, CPoint) {
  // The grab is released only if this view holds it, and auto-scroll stops with it.
  if (QWidget* grabber = QWidget::mouseGrabber(); grabber && grabber == GetWidget()) grabber->releaseMouse();
  KillTimer(kAutoScrollTimer);
  m_nAutoScroll = 0;
}

void CSeqView::AppendContextMenu(CMenu* menu) {
  // Cut and Copy are greyed out without a selection, and Paste is greyed out when the clipboard
  // has no text.
  const UINT sel = HasSelection() ? MF_STRING : MF_GRAYED;
  menu->AppendMenu(sel, ID_EDIT_CUT, u"Cu&t\tCtrl+X");
  menu->AppendMenu(sel, ID_EDIT_COPY, u"&Copy\tCtrl+C");
  menu->AppendMenu(ClipboardHasText() ? MF_STRING : MF_GRAYED, ID_EDIT_PASTE, u"&Paste\tCtrl+V");
}

void CSeqView::OnRButtonDown(UINT, CPoint point) {
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  AppendContextMenu(&menu);
  QWidget* w = GetWidget();
  // The menu opens at the clicked point in screen coordinates, or at the cursor when there is no
  // widget.
  QPoint global = w ? w->mapToGlobal(QPoint(point.x, point.y)) : QCursor::pos();
  menu.TrackPopupMenu(TPM_RIGHTBUTTON, global.x(), global.y(), this);
  menu.DestroyMenu();
}

// ---------------------------------------------------------- focus, status

void CSeqView::UpdateStatusText() {
  const int64_t origin = GetDocument()->m_nOrigin;
  const bool prot = !IsNucleotide();
  // Positions are 1-based from the origin, and the end of the exclusive selection is shown
  // inclusive. For example, selection 9..20 with origin 0 reads "Bases 10-20". A one-residue
  // selection shows just its start.
  if (HasSelection() && m_nSelEnd - m_nSelStart > 1)
    m_strStatus =
        FormatText(prot ? u"Residues %Id-%Id" : u"Bases %Id-%Id", {m_nSelStart - origin + 1, m_nSelEnd - origin});
  else
    m_strStatus =
        FormatText(prot ? u"Residue %Id" : u"Base %Id", {(HasSelection() ? m_nSelStart : m_nCaret) - origin + 1});
  SetSeqStatusText(m_strStatus);
}

void CSeqView::OnSetFocus(CWnd* old) {
  CFindView::OnSetFocus(old);
  m_bHasFocus = true;
  // The caret is 1 pixel wide and one line high, and it must be created before SetCaret places it.
  CreateSolidCaret(1, Geometry().H);
  SetCaret(m_nCaret);
  ShowCaret();
  // The status of the view that gets the focus replaces whatever another view wrote.
  SetSeqStatusText(m_strStatus);
}

void CSeqView::OnKillFocus(CWnd* next) {
  // The partial wheel sum is kept: a popup menu takes the focus without the
  // wheel having moved.
  CView::OnKillFocus(next);
  m_bHasFocus = false;
  DestroyCaret();
}

void CSeqView::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
  UpdateLockButton();
  CFindView::OnActivateView(activate, activated, deactivated);
}

// The reply is nonzero in overwrite mode and FALSE in insert mode.
LRESULT CSeqView::OnQueryOverwrite(WPARAM, LPARAM) { return m_bInsert ? FALSE : TRUE; }

BOOL CSeqView::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The dialog bar's combo boxes: block size and reading frame.
  constexpr WORD kSelEndOk = 9;
  if (HIWORD(wParam) == kSelEndOk) {
    // lParam carries the chosen index. Block-size index 4, for example, gives blocks of 10, and
    // the other combo's index 0..2 is the reading frame. Out-of-range indexes change nothing, but
    // the message still counts as handled.
    const int index = int(lParam);
    if (LOWORD(wParam) == IDC_COMBO_COLUMNS) {
      static const int kSizes[] = {3, 5, 6, 9, 10, 12, kUnlimitedBlock};
      if (index >= 0 && index < 7) {
        m_nBlockSize = kSizes[index];
        Relayout();
      }
    } else if (index >= 0 && index < 3) {
      m_nFrame = index;
      Invalidate(TRUE);
    }
    return TRUE;
  }
  return CFindView::OnCommand(wParam, lParam);
}

// ----------------------------------------------------------------- commands

void CSeqView::FindNext(CSeqFindDlg* dlg) {
  const int64_t length = GetLength();
  int64_t start = 0;
  if (!dlg->m_bFromStart) {
    // The search starts one position past the selection start or the caret, or one before it when
    // searching backwards. A start outside the sequence ends the search with no beep.
    start = (HasSelection() ? m_nSelStart : m_nCaret) + (dlg->m_bBackwards ? -1 : 1);
    if (start < 0 || start >= length) return;
  }
  auto [a, b] = GetDocument()->FindPattern(dlg, start);
  SelectRange(a, b);  // nothing found: its two beeps
}

void CSeqView::OnUpdateNeedSelection(CCmdUI* ui) { ui->Enable(HasSelection()); }
void CSeqView::OnUpdateAlways(CCmdUI* ui) { ui->Enable(TRUE); }
bool CSeqView::CanPaste() const { return ClipboardHasText(); }
void CSeqView::OnUpdatePaste(CCmdUI* ui) { ui->Enable(CanPaste()); }

void CSeqView::OnEditCut() {
  CSeqDoc* doc = GetDocument();
  if (doc->CheckLocked() || !HasSelection()) return;
  const int64_t start = m_nSelStart, end = m_nSelEnd;
  // The residues go only once the copy is safely on the clipboard.
  if (!CopySequenceToClipboard(doc->GetSequence(), false, doc->m_Info.m_strName, start, end)) return;
  doc->DeleteResidues(start, end - start);
  ClearSelection(start);
}

void CSeqView::OnEditCopy() {
  auto [from, to] = GetRange();
  CopySequenceToClipboard(GetDocument()->GetSequence(), false, GetDocument()->m_Info.m_strName, from, to);
}

void CSeqView::OnCopyFasta() {
  auto [from, to] = GetRange();
  CopySequenceToClipboard(GetDocument()->GetSequence(), true, GetDocument()->m_Info.m_strName, from, to);
}

// The pasted residues replace the selection, or are inserted at the caret, and the caret goes
// after the n residues that were placed.
void CSeqView::OnEditPaste() {
  CSeqDoc* doc = GetDocument();
  if (doc->CheckLocked()) return;
  const int64_t start = HasSelection() ? m_nSelStart : m_nCaret;
  const int64_t count = HasSelection() ? m_nSelEnd - m_nSelStart : 0;
  const int64_t n = doc->PasteResidues(start, count);
  ClearSelection(start + n);
}

void CSeqView::OnEditSelectAll() {
  // Setting the anchor to 0 first makes ExtendSelection select 0..length, with the caret at the
  // end.
  m_nCaret = 0;
  m_nAnchor = 0;
  ExtendSelection(GetLength());
}

void CSeqView::OnNextRedundant() {
  const int64_t p = GetDocument()->GetSequence().FindNextAmbiguity(m_nCaret);
  // One residue is selected, and SelectRange beeps when the returned position is outside the
  // sequence.
  SelectRange(p, p + 1);
}

// The left trim goes at the selection's end and the right trim at its start; for example,
// selection 0..20 sets the left trim to 20.
void CSeqView::OnSetLeftTrim() { GetDocument()->SetLeftTrim(HasSelection() ? m_nSelEnd : m_nCaret); }
void CSeqView::OnSetRightTrim() { GetDocument()->SetRightTrim(HasSelection() ? m_nSelStart : m_nCaret); }

void CSeqView::OnLock() {
  CSeqDoc* doc = GetDocument();
  // The lock toggles only when the document allows it, but the button is refreshed in either case.
  if (doc->CanLock()) doc->m_bLocked = !doc->m_bLocked;
  UpdateLockButton();
}

void CSeqView::OnSetOrigin() {
  CSeqDoc* doc = GetDocument();
  doc->m_nOrigin = HasSelection() ? m_nSelStart : m_nCaret;
  // The hint makes every view of the document repaint its numbers and recompute its margin width.
  CUpdateRange hint(kUpdateOrigin);
  doc->UpdateAllViews(nullptr, 0, &hint);
  UpdateStatusText();
}

// The last position is inclusive. In the base class the region is the selection itself, with no
// fallback to the trimmed range.
std::pair<int64_t, int64_t> CSeqView::GetBlastRegion() const { return {m_nSelStart, m_nSelEnd - 1}; }

void CSeqView::OnBlastSearch() {
  CActivityScope activity(ActivityBitMask(kActBlast));
  const CSeqDoc* doc = GetDocument();
  const CSequence& seq = doc->GetSequence();
  auto [first, last] = GetBlastRegion();
  BlastSearch(seq.GetResidueView(), seq.IsProtein(), first, last, doc->m_Info.m_strName);
}

// -------------------------------------------------------------- CNucSeqView

IMPLEMENT_DYNCREATE(CNucSeqView, CSeqView)

BEGIN_MESSAGE_MAP(CNucSeqView, CSeqView)
  ON_COMMAND(ID_NEXT_N, OnNextN)
  ON_COMMAND(ID_COPY_FASTQ, OnCopyFastq)
  ON_UPDATE_COMMAND_UI(ID_COPY_FASTQ, OnUpdateCopyFastq)
  ON_COMMAND(ID_SHOW_COMPLEMENT, OnShowComplement)
  ON_UPDATE_COMMAND_UI(ID_SHOW_COMPLEMENT, OnUpdateShowComplement)
  ON_COMMAND(ID_SHOW_QUALITY, OnShowQuality)
  ON_UPDATE_COMMAND_UI(ID_SHOW_QUALITY, OnUpdateShowQuality)
  ON_COMMAND_RANGE(ID_TRANSLATION_FRAME, ID_TRANSLATION_NONE, OnTranslation)
  ON_UPDATE_COMMAND_UI_RANGE(ID_TRANSLATION_FRAME, ID_TRANSLATION_NONE, OnUpdateTranslation)
  ON_COMMAND(ID_SHIFT_FRAME, OnShiftFrame)
  ON_COMMAND_RANGE(ID_TRANSLATE_SELECTION, ID_TRANSLATE_REV_ALL, OnTranslate)
  ON_UPDATE_COMMAND_UI_RANGE(ID_TRANSLATE_SELECTION, ID_TRANSLATE_REV_ALL, OnUpdateTranslate)
  ON_COMMAND(ID_ORF_MAP, OnOrfMap)
  ON_COMMAND(ID_RESTRICTION_MAP, OnRestrictionMap)
END_MESSAGE_MAP()

void CNucSeqView::OnOrfMap() {
  auto [from, to] = GetRange();
  static_cast<CNucSeqDocBase*>(GetDocument())->ShowOrfMap(from, to);
}

void CNucSeqView::OnRestrictionMap() {
  auto [from, to] = GetRange();
  static_cast<CNucSeqDocBase*>(GetDocument())->ShowRestrictionMap(from, to);
}

void CNucSeqView::OnTranslate(UINT id) {
  auto* doc = static_cast<CNucSeqDocBase*>(GetDocument());
  const int64_t length = GetLength();
  int64_t from, to;
  switch (id) {
    case ID_TRANSLATE_SELECTION:
      if (!HasSelection()) return;
      from = m_nSelStart, to = m_nSelEnd;
      break;
    case ID_TRANSLATE_REV_SELECTION:
      if (!HasSelection()) return;
      // The reverse commands pass from greater than to. The whole-sequence commands start at the
      // reading frame's offset, or that many positions back from the length.
      from = m_nSelEnd, to = m_nSelStart;
      break;
    case ID_TRANSLATE_ALL: from = m_nFrame, to = -1; break;
    case ID_TRANSLATE_REV_ALL: from = length - m_nFrame, to = 0; break;
    default: return;
  }
  OpenTranslationInNewDocument(doc->GetNucSequence(), doc->m_nGeneticCode, from, to, doc->m_Info.m_strName.c_str());
}

void CNucSeqView::OnUpdateTranslate(CCmdUI* ui) {
  const bool needsSelection = ui->m_nID == ID_TRANSLATE_SELECTION || ui->m_nID == ID_TRANSLATE_REV_SELECTION;
  ui->Enable(!needsSelection || HasSelection());
}

// The stored setting is clamped to the three modes OnTranslation uses: 0 none, 1 one frame, 2 all
// frames.
CNucSeqView::CNucSeqView() : m_nTranslation(std::clamp(g_nSeqTranslate, 0, 2)) {}

int CNucSeqView::GetBlockHeight(int) const {
  // The row height grows with the complement line, the translation lines and the quality band.
  return NucSeqRowHeight(Geometry().H, m_bShowComplement, m_nTranslation, ShowsQuality());
}

bool CNucSeqView::CanPaste() const { return ClipboardHasText() || ClipboardHasBaseQual(); }

std::pair<int64_t, int64_t> CNucSeqView::GetBlastRegion() const {
  // Unlike the base class, the region falls back to the trimmed range when there is no selection;
  // the last position is inclusive.
  auto [from, to] = GetRange();
  return {from, to - 1};
}

void CNucSeqView::DrawTranslationRows(CDC* dc, int shift, int rowHeight, int64_t from, int64_t to, int cell) {
  if (m_nTranslation == 0) return;
  CSeqDoc* doc = GetDocument();
  const CSequence& seq = doc->GetSequence();
  const SeqGeometry g = Geometry();
  dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  const int top = rowHeight - g.H * m_nTranslation;
  // Stopping two short of the length keeps every codon j..j+2 inside the sequence.
  const int64_t last = std::min(to, seq.GetLength() - 2);
  if (last <= from) return;
  const CCodonEntry* table = GetCodonTable(doc->m_nGeneticCode);
  // On the shifted first row, block tabs are counted as if the row began g.s cells earlier, so
  // they match the rows below.
  const int firstCell = (from == 0 && m_nFrame != 0) ? g.s : 0;
  const int tab = TabStop(g.B, g.W);
  std::u16string text;
  for (int f = 2; f >= 0; --f) {
    if (m_nTranslation != 2 && f != m_nFrame) continue;
    text.clear();
    for (int64_t j = from; j < last; ++j) {
      char16_t c = u' ';
      // Each codon's amino letter is placed under its first base and the other cells stay blank.
      // The three bases' masks index a 4096-entry table; for example, masks 1, 2 and 4 give entry
      // 292. An entry whose letter is 0 is shown blank.
      if (j % 3 == f)
        c = char16_t(static_cast<unsigned char>(
            table[ResidueMask(seq.GetResidue(j)) * 256 + ResidueMask(seq.GetResidue(j + 1)) * 16 +
                  ResidueMask(seq.GetResidue(j + 2))]
                .m_cAmino));
      if (c == 0) c = u' ';
      text += c;
      if (g.B != kUnlimitedBlock && (j - from + firstCell + 1) % g.B == 0) text += u'\t';
    }
    // The current frame is drawn on the top line and the other frames follow in half-line steps.
    const int L = (f - m_nFrame + 3) % 3;
    dc->TabbedTextOut(g.CellX(shift), top + L * (g.H / 2), text.data(), int(text.size()), 1, &tab, g.N);
  }
}

void CNucSeqView::DrawRowNumber(CDC* dc, int cell, int64_t rowStart, int shift) {
  CSeqView::DrawRowNumber(dc, cell, rowStart, shift);
  const int H = Geometry().H;
  // Below the position, the margin shows the number of codons before the row; for example,
  // rowStart 120 in frame 1 shows 39. The first row always shows 0.
  if (m_nTranslation != 0) DrawNumber(dc, H + H / 2, rowStart > 0 ? (rowStart - m_nFrame) / 3 : 0);
}

void CNucSeqView::UpdateStatusText() {
  const int64_t origin = GetDocument()->m_nOrigin;
  const CSequence& seq = GetDocument()->GetSequence();
  const int64_t p = HasSelection() ? m_nSelStart : m_nCaret;
  // Quality is read only for a position inside the sequence, and it is shown only when it is above
  // 0.
  const uint8_t* q = p < seq.GetLength() && seq.HasQuality() ? seq.GetQualityData(p) : nullptr;
  if (HasSelection() && m_nSelEnd - m_nSelStart > 1)
    m_strStatus = FormatText(u"Bases %Id-%Id", {m_nSelStart - origin + 1, m_nSelEnd - origin});
  else if (q && *q > 0)
    m_strStatus = FormatText(u"%s %Id  Quality %d", {std::u16string_view(u"Base"), p - origin + 1, int64_t(*q)});
  else
    m_strStatus = FormatText(u"Base %Id", {p - origin + 1});
  SetSeqStatusText(m_strStatus);
}

void CNucSeqView::HandleKey(UINT vk, bool shift, bool ctrl) {
  // Tab jumps to the next N instead of going through the key handling.
  if (vk == VK_TAB) {
    OnNextN();
    return;
  }
  CSeqView::HandleKey(vk, shift, ctrl);
}

void CNucSeqView::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
  // The frame combo box is shared by the frame, so it is set to this view's frame whenever the
  // view becomes active.
  if (auto* frame = dynamic_cast<CNucSeqFrame*>(GetParentFrame())) frame->SetFrameCombo(m_nFrame);
  CSeqView::OnActivateView(activate, activated, deactivated);
}

void CNucSeqView::OnNextN() {
  std::string_view r = GetDocument()->GetSequence().GetResidueView();
  // The search runs from the caret itself and ignores case. SelectRange then puts the caret after
  // the found N, so the next search moves on.
  for (size_t i = size_t(m_nCaret); i < r.size(); ++i)
    if (UpperCase(r[i]) == 'N') {
      SelectRange(int64_t(i), int64_t(i) + 1);
      return;
    }
  MessageBeep(MB_ICONEXCLAMATION);
  MessageBeep(0xFFFFFFFF);
}

void CNucSeqView::OnCopyFastq() {
  auto [from, to] = GetRange();
  auto* doc = static_cast<CNucSeqDocBase*>(GetDocument());
  CopyFastqToClipboard(doc->GetNucSequence(), doc->m_Info.m_strName, from, to);
}

void CNucSeqView::OnUpdateCopyFastq(CCmdUI* ui) { ui->Enable(GetDocument()->GetSequence().HasQuality()); }

void CNucSeqView::OnShowComplement() {
  m_bShowComplement = !m_bShowComplement;
  Relayout();
}

void CNucSeqView::OnUpdateShowComplement(CCmdUI* ui) { ui->SetCheck(m_bShowComplement); }

void CNucSeqView::OnShowQuality() {
  // The flag toggles but stays off for a sequence without quality.
  m_bShowQuality = GetDocument()->GetSequence().HasQuality() && !m_bShowQuality;
  Relayout();
}

void CNucSeqView::OnUpdateShowQuality(CCmdUI* ui) {
  ui->Enable(GetDocument()->GetSequence().HasQuality());
  ui->SetCheck(m_bShowQuality);
}

void CNucSeqView::OnTranslation(UINT id) {
  m_nTranslation = id == ID_TRANSLATION_NONE ? 0 : id == ID_TRANSLATION_FRAME ? 1 : 2;
  Relayout();
}

void CNucSeqView::OnUpdateTranslation(CCmdUI* ui) {
  int want = ui->m_nID == ID_TRANSLATION_NONE ? 0 : ui->m_nID == ID_TRANSLATION_FRAME ? 1 : 2;
  ui->SetCheck(m_nTranslation == want);
}

void CNucSeqView::OnShiftFrame() {
  // The frame cycles through 0, 1 and 2.
  m_nFrame = (m_nFrame + 1) % 3;
  if (auto* frame = dynamic_cast<CNucSeqFrame*>(GetParentFrame())) frame->SetFrameCombo(m_nFrame);
  Invalidate(TRUE);
}

void CSeqView::OnFormatSequence() {
  // Without a registered formatter the command does nothing. With a selection it receives the
  // selection's range; otherwise it receives -1, -1.
  if (!g_SeqAnalysisCommands.formatSequence) return;
  if (HasSelection()) {
    auto [from, to] = GetRange();
    g_SeqAnalysisCommands.formatSequence(GetDocument(), from, to);
  } else {
    g_SeqAnalysisCommands.formatSequence(GetDocument(), -1, -1);
  }
}

void CSeqView::OnUpdateFormatSequence(CCmdUI* ui) { ui->Enable(g_SeqAnalysisCommands.formatSequence != nullptr); }

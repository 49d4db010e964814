// The contig window between commands: caret and selection with their
// status text, scrolling by bars, keys and wheel, the mouse (selections,
// the names-column border, the pane divider, row drags, the guide line in
// the bands, automatic scrolling), typing and deleting against the lock,
// focus, and the update hints every change of the project brings.
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <cctype>

#include "appcore/AppSettings.h"
#include "appcore/Undo.h"
#include "assembly/ContigView.h"
#include "assembly/ContigViewRules.h"
#include "assembly/SeqProject.h"
#include "assembly/model/ProjectModel.h"
#include "platform/App.h"
#include "platform/ZoomSlider.h"
#include "shell/MainFrame.h"

namespace {
// Timer id for automatic scrolling during a drag. OnTimer ignores every other id, and button-up
// kills it unconditionally.
constexpr UINT_PTR kAutoScrollTimer = 101;
// Program-wide: 0 none, 1 left, 255 right.
uint8_t s_autoScroll = 0;

// Does nothing when the window has no underlying QWidget.
void SetCursorShape(CWnd* wnd, Qt::CursorShape shape) {
  if (QWidget* w = wnd->GetWidget()) w->setCursor(shape);
}
}  // namespace

// ------------------------------------------------------------ caret, selection

contigview::CaretState CContigView::GetCaretState() const {
  // Bundles the caret, the selection and the row choice so that contigview::StatusText can format
  // them without access to the view.
  return {m_bInConsensus, m_pSelMember, m_nCaret, m_nSelStart, m_nSelEnd};
}

// Counts only the data area to the right of the names column. For example, a client width of 800,
// a names width of 100 and a pitch of 10 give 70 columns. The pitch is floored at 1 to avoid
// dividing by zero, and the result is floored at 1 so that callers can subtract from it safely.
int64_t CContigView::VisibleColumns() const {
  return std::max<int64_t>(1, (ClientWidth() - m_nNameWidth) / std::max(m_nColumnPitch, 1));
}

// Linear search of the visible rows. It returns -1 when nothing is selected or the selected read
// is not among them, for example when it is filtered out.
int CContigView::SelectedRowIndex() const {
  for (size_t i = 0; i < m_VisibleMembers.size(); ++i)
    if (m_VisibleMembers[i] == m_pSelMember) return int(i);
  return -1;
}

// In a read the caret may sit anywhere from the read's offset up to its end inclusive. In the
// consensus it may sit from 0 up to the length, which is one past the last column.
void CContigView::CaretBounds(int64_t* lo, int64_t* hi) const {
  if (!m_bInConsensus && m_pSelMember) {
    *lo = m_pSelMember->m_nOffset;
    *hi = m_pSelMember->GetEnd();
  } else {
    *lo = 0;
    *hi = GetLength();
  }
}

// A negative column leaves m_nCaret and the status text alone and only repositions the on-screen
// caret. Scroll and focus handlers rely on this after the view moves.
void CContigView::SetCaret(int64_t column) {
  if (!m_pContig || m_bClosing) return;
  const int H = LineHeight();
  const int T = ConsensusHeight();
  const bool inRows = !m_bInConsensus && m_pSelMember;
  int64_t y;
  if (!inRows) {
    // The consensus caret row uses the same formula as consensusTop in HitTest, so clicks and the
    // caret agree on which line the consensus occupies.
    y = int64_t(H) * (ConsensusRows() - contigview::ConsensusRowsK(m_nTranslation) + 1);
  } else {
    // Falls back to the first row when the selected read is not visible, so the y coordinate stays
    // defined.
    const int i = std::max(SelectedRowIndex(), 0);
    y = T + int64_t(H) * i - int64_t(H) * RowScrollPos();
  }
  const int64_t old = m_nCaret;
  if (column >= 0) {
    int64_t lo, hi;
    CaretBounds(&lo, &hi);
    // std::clamp requires lo <= hi. The max guards a read whose end lies before its offset.
    m_nCaret = std::clamp(column, lo, std::max(lo, hi));
    m_strStatus = contigview::StatusText(*m_pContig, GetCaretState());
    SetSeqStatusText(m_strStatus);
  }
  // The caret is hidden when it falls on or below the pane divider, or when it belongs to a read
  // row scrolled up under the fixed consensus pane.
  const bool hidden = y >= m_nDividerY || (inRows && y < T);
  if (hidden) {
    // Hides at most once. The caret must already exist (cx > 0), and m_nCaretHide counts
    // outstanding hides.
    if (m_caretSize.cx > 0 && m_nCaretHide == 0) HideCaret();
  } else {
    const int64_t x = m_nNameWidth + (m_nCaret - m_nFirstColumn) * m_nColumnPitch;
    // A column scrolled off to the left is parked at x = -10, outside the client area. Very large
    // x values are capped so the int conversion cannot overflow.
    SetCaretPos(CPoint(x < m_nNameWidth ? -10 : int(std::min<int64_t>(x, INT32_MAX / 2)), int(y)));
    while (m_caretSize.cx > 0 && m_nCaretHide > 0) ShowCaret();
  }
  // InvalidateColumns pads five columns on each side, so the old caret position is usually
  // repainted as well.
  if (m_nCaret != old) InvalidateColumns(m_nCaret, m_nCaret);
}

// The first extension anchors at the current caret. Later calls keep that anchor, so dragging back
// across it flips which end moves. For example, with anchor 10 and column 14 the selection is
// 10..14 and the caret sits at 14.
void CContigView::ExtendSelection(int64_t column) {
  if (m_nSelAnchor < 0) m_nSelAnchor = m_nCaret;
  InvalidateColumns(m_nCaret, column);
  m_nSelStart = std::min(column, m_nSelAnchor);
  m_nSelEnd = std::max(column, m_nSelAnchor);
  SetCaret(column);
}

// Passing -1 clears the selection without moving the caret.
void CContigView::CollapseSelection(int64_t column) {
  if (m_nSelStart >= 0) InvalidateColumns(m_nSelStart, m_nSelEnd);
  m_nSelStart = m_nSelEnd = m_nSelAnchor = -1;
  if (column >= 0) SetCaret(column);
}

// Selects the single column [column, column+1) and puts the caret after it. A negative column only
// produces two beeps.
void CContigView::SelectColumn(int64_t column) {
  if (column < 0) {
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBeep(UINT(-1));
    return;
  }
  m_nSelAnchor = m_nSelStart = column;
  m_nSelEnd = column + 1;
  SetCaret(column + 1);
  EnsureColumnVisible(column);
  Invalidate(TRUE);
}

// When the caret was in a read, it is clamped into the new read's span so it stays valid. Only the
// names column is repainted here.
void CContigView::SelectMember(CContigMember* read) {
  if (read == m_pSelMember) return;
  const bool move = !m_bInConsensus && m_pSelMember;
  m_pSelMember = read;
  if (move && read) SetCaret(std::clamp(m_nCaret, read->m_nOffset, read->GetEnd()));
  if (read && dynamic_cast<CContigFrame*>(GetParentFrame()) && g_ContigBars.ySlider)
    g_ContigBars.ySlider->SendMessage(WM_SLIDER_SETVALUE, WPARAM(read->m_nTraceScale));
  CRect names(0, 0, m_nNameWidth, ClientHeight());
  InvalidateRect(&names, TRUE);
}

// The repainted band is padded by five columns on each side and clipped to the data area. For
// example, with N=100, P=10, F=0 and a=b=20, it covers x from 250 to 350.
void CContigView::InvalidateColumns(int64_t a, int64_t b) {
  const int64_t P = m_nColumnPitch, N = m_nNameWidth, F = m_nFirstColumn, CW = ClientWidth();
  const int64_t left = std::clamp<int64_t>(N + P * (std::min(a, b) - F - 5), N, std::max(N, CW));
  const int64_t right = std::clamp<int64_t>(N + P * (std::max(a, b) - F + 5), N, std::max(N, CW));
  // Both columns lie entirely outside the visible data area, so there is nothing to repaint.
  if (right <= left) return;
  CRect r(int(left), 0, int(right), ClientHeight());
  InvalidateRect(&r, TRUE);
}

void CContigView::EnsureColumnVisible(int64_t column) {
  // Not laid out yet (a new window before its frame is shown): any scroll
  // worked out now would be for a width the window never has.
  if (!IsWindowVisible() || ClientWidth() - m_nNameWidth < m_nColumnPitch) {
    // Remembered so the reveal can be retried once the window has a real width.
    m_nRevealColumn = column;
    return;
  }
  m_nRevealColumn = -1;
  const int64_t V = VisibleColumns();
  // Five columns of context on the far side, fewer when the view is too
  // narrow for that to leave the column itself in view.
  if (column < m_nFirstColumn)
    ScrollToColumn(column - std::min<int64_t>(5, V - 1));
  else if (column >= m_nFirstColumn + V)
    ScrollToColumn(column - std::max<int64_t>(V - 5, 0));
}

void CContigView::ScrollToColumn(int64_t column) {
  if (!m_pContig) return;
  const int64_t V = VisibleColumns();
  // The upper limit is L+1-V rather than L-V, so the column just past the end can be shown. That
  // is where a consensus caret may rest.
  int64_t c = std::clamp<int64_t>(column, 0, std::max<int64_t>(0, GetLength() + 1 - V));
  if (c == m_nFirstColumn) return;
  const int64_t oldF = m_nFirstColumn;
  const int oldN = m_nNameWidth;
  m_nFirstColumn = c;
  UpdateScrollBars();
  // UpdateScrollBars can change the names width. If it did, V changes and the pixel shift below
  // would be wrong, so the first column is clamped again and everything is redrawn.
  if (m_nNameWidth == oldN) {
    const int64_t moved = oldF - c;
    // A shift of more than one screen leaves nothing worth blitting.
    if (moved > V || -moved > V) {
      Invalidate(TRUE);
    } else {
      CRect area(m_nNameWidth, 0, ClientWidth(), ClientHeight());
      ScrollWindow(int(moved * m_nColumnPitch), 0, &area, &area);
    }
  } else {
    const int64_t V2 = VisibleColumns();
    m_nFirstColumn = std::clamp<int64_t>(c, 0, std::max<int64_t>(0, GetLength() + 1 - V2));
    UpdateScrollBars();
    Invalidate(TRUE);
  }
  AutoYZoomVisible();
  // Moves the on-screen caret to match the new first column without changing its column.
  SetCaret(-1);
}

// The upper bar scrolls read rows in units of one row, with a page equal to the rows above the
// divider. The lower bar scrolls the trace pane in pixels, with a line of H and a page of the
// client height minus one line.
void CContigView::ScrollRows(UINT code, bool upper, int trackPos) {
  CScrollBar& bar = upper ? m_wndRowScroll : m_wndTraceScroll;
  if (!bar.GetSafeHwnd()) return;
  const int H = std::max(LineHeight(), 1);
  const int line = upper ? 1 : H;
  const int page = upper ? std::max(m_nDividerY / H, 1) : std::max(ClientHeight() - H, 1);
  int minPos = 0, maxPos = 0;
  bar.GetScrollRange(&minPos, &maxPos);
  const int old = bar.GetScrollPos();
  int64_t pos = old;
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = minPos; break;
    case SB_BOTTOM: pos = maxPos; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = trackPos; break;
    default: return;
  }
  // max(minPos, maxPos) keeps the clamp valid when the range is empty or inverted.
  pos = std::clamp<int64_t>(pos, minPos, std::max(minPos, maxPos));
  if (pos == old) return;
  bar.SetScrollPos(int(pos), TRUE);
  if (upper) {
    const int T = ConsensusHeight();
    CRect rows(0, T, ClientWidth(), std::max(T, m_nDividerY - 1));
    // Bar positions are in rows, so they are converted to pixels. Only the strip between the
    // consensus pane and the divider moves.
    ScrollWindow(0, int((old - pos) * H), &rows, &rows);
    SetCaret(-1);
  } else {
    const int64_t dy = old - pos;
    if (dy > ClientHeight() || -dy > ClientHeight()) {
      Invalidate(TRUE);
    } else {
      CRect pane(0, m_nDividerY + 1, ClientWidth(), ClientHeight());
      ScrollWindow(0, int(dy), &pane, &pane);
    }
  }
}

void CContigView::EnsureRowVisible(int64_t row) {
  const int H = std::max(LineHeight(), 1);
  // Counts the rows that fit between the consensus pane and the divider. For example, a divider at
  // 199, a consensus height of 40 and H of 16 give 10 rows.
  const int64_t r = std::max<int64_t>((m_nDividerY - ConsensusHeight() + 2) / H, 1);
  const int64_t s = RowScrollPos();
  if (s <= row && row < s + r) return;
  // Scrolls just far enough. With s=0 and r=10, row 12 makes row 3 the top row, so row 12 becomes
  // the last visible one.
  const int64_t target = row < s ? row : row + 1 - r;
  ScrollRows(SB_THUMBPOSITION, true, int(std::clamp<int64_t>(target, 0, INT32_MAX)));
  SetCaret(-1);
}

void CContigView::OnHScroll(UINT code, UINT pos, QScrollBar* bar) {
  const int64_t V = VisibleColumns();
  int64_t c = m_nFirstColumn;
  switch (code) {
    case SB_LINELEFT: c = m_nFirstColumn - 1; break;
    case SB_LINERIGHT: c = m_nFirstColumn + 1; break;
    case SB_PAGELEFT: c = m_nFirstColumn - V; break;
    case SB_PAGERIGHT: c = m_nFirstColumn + V; break;
    case SB_LEFT: c = 0; break;
    // Relies on ScrollToColumn clamping INT32_MAX down to the last scroll position.
    case SB_RIGHT: c = INT32_MAX; break;
    case SB_THUMBPOSITION:
    // Prefers the bar's live slider position over the message's pos when a bar is given.
    case SB_THUMBTRACK: c = bar ? bar->sliderPosition() : int(pos); break;
    default: break;
  }
  ScrollToColumn(c);
}

void CContigView::OnVScroll(UINT code, UINT pos, QScrollBar* bar) {
  // Every source other than the trace pane's own bar scrolls the read rows.
  const bool upper = !bar || !m_wndTraceScroll.GetSafeHwnd() || bar != m_wndTraceScroll.GetBar();
  ScrollRows(code, upper, bar ? bar->sliderPosition() : int(pos));
}

BOOL CContigView::OnWheelScroll(UINT flags, int notches, CPoint point) {
  if (flags & MK_SHIFT) {
    // With Shift, the wheel scrolls rows in whichever pane lies under the pointer.
    ScrollRows(notches > 0 ? SB_LINEUP : SB_LINEDOWN, point.y < m_nDividerY, 0);
  } else {
    // Each notch moves six columns. Positive notches, rolling away from the user, scroll toward
    // column 0.
    ScrollToColumn(std::max<int64_t>(0, m_nFirstColumn - 6 * int64_t(notches)));
  }
  return TRUE;
}

// ------------------------------------------------------------ mouse

CContigMember* CContigView::MemberAtPoint(int x, int64_t yc) const {
  const int T = ConsensusHeight();
  // yc already includes the row scroll, so the consensus height is subtracted in content
  // coordinates.
  if (yc < T) return nullptr;
  const int64_t row = (yc - T) / std::max(LineHeight(), 1);
  if (row >= int64_t(m_VisibleMembers.size())) return nullptr;
  CContigMember* m = m_VisibleMembers[size_t(row)];
  const int64_t column = m_nFirstColumn + x / std::max(m_nColumnPitch, 1);
  // A hit counts only within the read's columns, including the column at its end.
  return column >= m->m_nOffset && column <= m->GetEnd() ? m : nullptr;
}

void CContigView::ClickTraceBases(CContigMember* read, int x) {
  m_bInConsensus = false;
  SelectMember(read);
  CollapseSelection(-1);
  // Uses floor division, so the caret lands in the column under the pointer. HitTest rounds to the
  // nearest boundary instead.
  SetCaret(m_nFirstColumn + x / std::max(m_nColumnPitch, 1));
}

// Produces a snapshot of everything under the pointer. HandleMouse makes all of its decisions from
// this snapshot.
CContigView::MouseHit CContigView::HitTest(CPoint point) const {
  MouseHit h;
  const int H = std::max(LineHeight(), 1);
  const int N = m_nNameWidth, P = std::max(m_nColumnPitch, 1);
  h.X = point.x - N;
  h.Yc = int64_t(point.y) + int64_t(RowScrollPos()) * H;
  // Rounds to the nearest column boundary. With P=10, X values up to 5 give column 0 and X=6 gives
  // column 1. The result is clamped to 0..L.
  h.column = std::clamp<int64_t>(m_nFirstColumn + (P / 2 + h.X - 1) / P, 0, GetLength());
  // The names-column border is a four-pixel strip just left of the data area.
  h.onBorder = h.X >= -5 && h.X <= -2;
  // The divider is grabbable within two pixels above or below it.
  h.onDivider = point.y >= m_nDividerY - 2 && point.y <= m_nDividerY + 2;
  const int consensusTop = H * (ConsensusRows() - contigview::ConsensusRowsK(m_nTranslation) + 1);
  h.onConsensus = point.y >= consensusTop && point.y < consensusTop + H;
  if (point.y < m_nDividerY) {
    if (h.X >= 0) h.row = MemberAtPoint(h.X, h.Yc);
  } else {
    const std::vector<CContigMember*> traced = TracedRows();
    const int64_t inPane = int64_t(point.y) - m_nDividerY + TraceScrollPos();
    const int B = std::max(m_nBandHeight, 1);
    // Traced reads are stacked in bands of equal height, and the band index is the pixel offset
    // into the pane divided by that height.
    const int64_t k = inPane >= 0 ? inPane / B : -1;
    if (k >= 0 && k < int64_t(traced.size())) {
      CContigMember* m = traced[size_t(k)];
      h.band = m;
      h.bandTop = int(int64_t(m_nDividerY) + k * B - TraceScrollPos());
      // A read with quality has a strip of H - H/3 pixels before the bases line. For example, with
      // H=15 the bases line spans band offsets 25 to 39.
      const int q = m->m_read.HasQuality() ? H - H / 3 : 0;
      const int64_t inBand = inPane % B;
      if (h.X >= 0 && inBand >= H + q && inBand <= 2 * H + q - 1) {
        const TraceMapping map = GetTraceMapping(*m, 12, m_nColumnPitch);
        // bandBase is set only between the trace's mapped start and the read's end in the current
        // scroll.
        if (h.X >= map.xOffset - m_nFirstColumn * P && h.X < (m->GetEnd() - m_nFirstColumn) * P) h.bandBase = true;
      }
    }
  }
  return h;
}

// Draws a one-pixel-wide child window as a vertical guide in the band under a held button, and
// removes it when the button is up.
void CContigView::PlaceTraceLine(const MouseHit& h, bool buttonHeld) {
  if (!h.band || h.X < 0) return;
  if (!buttonHeld) {
    if (m_wndTraceLine.GetSafeHwnd()) m_wndTraceLine.DestroyWindow();
    m_nTraceLineX = -1;
    return;
  }
  // A drag may not start the guide on the bases line, where a click places the caret. A guide that
  // already exists may pass over it.
  if (!m_wndTraceLine.GetSafeHwnd() && h.bandBase) return;
  const int x = h.X + m_nNameWidth;
  CRect r(x, h.bandTop + 2, x + 1, h.bandTop + 2 + std::max(m_nBandHeight - 3, 1));
  if (!m_wndTraceLine.GetSafeHwnd())
    m_wndTraceLine.Create(WS_CHILD | WS_VISIBLE, r, this);
  else if (h.X != m_nTraceLineX)
    m_wndTraceLine.MoveWindow(&r, TRUE);
  m_nTraceLineX = h.X;
}

// Serves button-down, moves, and the moves that OnTimer replays. The point is stored in
// m_lastMouse for that replay.
void CContigView::HandleMouse(UINT message, UINT flags, CPoint point) {
  if (!m_pContig || m_bClosing) return;
  m_lastMouse = point;
  const MouseHit h = HitTest(point);
  const bool held = message == WM_LBUTTONDOWN || (flags & MK_LBUTTON);
  PlaceTraceLine(h, held);

  if (message == WM_LBUTTONDOWN) {
    if (h.onBorder) {
      m_nNameDragX = h.X;
      // A press where the border crosses the divider drags both at once.
      if (h.onDivider) m_nDividerDragDY = point.y - m_nDividerY;
      SetCursorShape(this, h.onDivider ? Qt::SizeAllCursor : Qt::SizeHorCursor);
    } else if (h.onDivider) {
      m_nDividerDragDY = point.y - m_nDividerY;
      SetCursorShape(this, Qt::SizeVerCursor);
    } else if (h.onConsensus && h.X >= 0) {
      // Repaints from the old caret to the click before the caret moves.
      InvalidateColumns(h.column, m_nCaret);
      if (m_bInConsensus && (flags & MK_SHIFT)) {
        ExtendSelection(h.column);
      } else {
        CollapseSelection(-1);
        m_bInConsensus = true;
      }
      m_bMouseSelecting = true;
      SetCaret(h.column);
    } else if (h.X >= 0) {
      if (h.bandBase) {
        SetCaret(h.column);
        ClickTraceBases(h.band, h.X);
      } else if (h.row) {
        // Moving into a read drops any consensus selection, because the two kinds of selection
        // cannot coexist.
        if (m_bInConsensus && m_nSelStart >= 0) CollapseSelection(-1);
        m_bInConsensus = false;
        SelectMember(h.row);
        if (flags & MK_SHIFT)
          ExtendSelection(h.column);
        else
          CollapseSelection(h.column);
      }
    } else if (h.band) {
      SelectMember(h.band);
    } else if (point.y >= ConsensusHeight() && point.y < m_nDividerY) {
      // The names beside the rows; beside the consensus pane, which never
      // scrolls, the pointer is on no read whatever the rows' scroll.
      m_nDragRow = (h.Yc - ConsensusHeight()) / std::max(LineHeight(), 1);
      if (m_nDragRow < int64_t(m_VisibleMembers.size())) SelectMember(m_VisibleMembers[size_t(m_nDragRow)]);
    }
    return;
  }

  // A move.
  if (m_nNameDragX != INT_MAX || m_nDividerDragDY != INT_MAX) {
    if (m_nNameDragX != INT_MAX) {
      // The new width is the old width plus how far the pointer moved from where the border was
      // grabbed. For example, a grab at X=-3 followed by a move to X=17 widens the column by 20.
      // The width never drops below 2 pixels.
      m_nNameWidth = std::max(2, h.X + m_nNameWidth - m_nNameDragX);
      m_bFixedNameWidth = true;
      SetCaret(-1);
    }
    if (m_nDividerDragDY != INT_MAX) {
      m_bFixedPaneHeight = true;
      // The divider cannot be dragged above the consensus pane.
      m_nDividerY = std::max(ConsensusHeight(), point.y - m_nDividerDragDY);
    }
    UpdateRowScrollRange(int64_t(m_VisibleMembers.size()));
    Invalidate(TRUE);
    return;
  }
  if (h.onBorder)
    SetCursorShape(this, h.onDivider ? Qt::SizeAllCursor : Qt::SizeHorCursor);
  else if (h.onDivider)
    SetCursorShape(this, Qt::SizeVerCursor);
  else if ((h.onConsensus && h.X >= 0) || m_bMouseSelecting || h.bandBase || h.row)
    SetCursorShape(this, Qt::IBeamCursor);
  else
    SetCursorShape(this, Qt::ArrowCursor);

  // The pointer is outside when it is left of the data area or right of the window.
  const bool outside = point.x >= ClientWidth() || h.X < 0;
  if (held && (m_bMouseSelecting || h.row || (!m_bInConsensus && m_pSelMember && point.y < m_nDividerY)) &&
      outside && m_nDragRow < 0) {
    // Starts the timer only on the first entry. The direction is recorded each time, so crossing
    // from one side to the other reverses it. Row drags never auto-scroll.
    if (s_autoScroll == 0) SetTimer(kAutoScrollTimer, 20);
    s_autoScroll = h.X < 0 ? 1 : 255;
  } else if (s_autoScroll) {
    KillTimer(kAutoScrollTimer);
    s_autoScroll = 0;
  }

  if (held && m_nDragRow >= 0) {
    const int64_t rows = int64_t(m_VisibleMembers.size());
    if (rows == 0) return;
    const int64_t target = std::clamp<int64_t>((h.Yc - ConsensusHeight()) / std::max(LineHeight(), 1), 0, rows - 1);
    // The dragged row is re-read from the selected read after each move, so m_nDragRow follows it.
    const int dragged = SelectedRowIndex();
    if (dragged < 0) return;
    m_nDragRow = dragged;
    if (target != dragged) MoveDraggedRow(target);
    return;
  }
  // A consensus selection follows the pointer freely. A read selection is clamped to the read and
  // follows only while the pointer is in the rows pane.
  if (held && h.column != m_nCaret) {
    if (m_bMouseSelecting && m_bInConsensus)
      ExtendSelection(h.column);
    else if (!m_bInConsensus && m_pSelMember && point.y < m_nDividerY && point.y >= ConsensusHeight())
      ExtendSelection(std::clamp(h.column, m_pSelMember->m_nOffset, m_pSelMember->GetEnd()));
  }
}

// Original display orders are saved once per drag so button-up can hand them to ReorderReads.
void CContigView::MoveDraggedRow(int64_t target) {
  const int64_t rows = int64_t(m_VisibleMembers.size());
  if (target == m_nDragRow || target >= rows || m_nDragRow >= rows || target < 0 || m_nDragRow < 0) return;
  if (m_SavedOrders.empty())
    for (CContigMember* m : m_VisibleMembers) m_SavedOrders.emplace_back(m, m->m_nDisplayOrder);
  const int32_t targetOrder = m_VisibleMembers[size_t(target)]->m_nDisplayOrder;
  // The rows between the two positions each take their neighbour's order slot, and the dragged row
  // takes the target's slot. For example, with orders a:1, b:2, c:3 and a dragged to index 2, the
  // result is b:1, c:2, a:3.
  if (target > m_nDragRow) {
    for (int64_t i = target; i > m_nDragRow; --i)
      m_VisibleMembers[size_t(i)]->m_nDisplayOrder = m_VisibleMembers[size_t(i - 1)]->m_nDisplayOrder;
  } else {
    for (int64_t i = target; i < m_nDragRow; ++i)
      m_VisibleMembers[size_t(i)]->m_nDisplayOrder = m_VisibleMembers[size_t(i + 1)]->m_nDisplayOrder;
  }
  m_VisibleMembers[size_t(m_nDragRow)]->m_nDisplayOrder = targetOrder;
  // Rows in their new order at once, so a further move finds them.
  CContigMember* dragged = m_VisibleMembers[size_t(m_nDragRow)];
  m_VisibleMembers.erase(m_VisibleMembers.begin() + m_nDragRow);
  m_VisibleMembers.insert(m_VisibleMembers.begin() + target, dragged);
  m_nDragRow = target;
  Invalidate(TRUE);
}

void CContigView::OnLButtonDown(UINT flags, CPoint point) {
  // Capturing the mouse keeps moves arriving once the pointer leaves the window, which
  // auto-scrolling needs.
  SetCapture();
  HandleMouse(WM_LBUTTONDOWN, flags, point);
}

void CContigView::OnMouseMove(UINT flags, CPoint point) { HandleMouse(WM_MOUSEMOVE, flags, point); }

void CContigView::OnLButtonUp(UINT, CPoint) {
  if (QWidget* grabber = QWidget::mouseGrabber(); grabber && grabber == GetWidget()) grabber->releaseMouse();
  KillTimer(kAutoScrollTimer);
  s_autoScroll = 0;
  m_bMouseSelecting = false;
  // The row order is already changed on screen. The saved orders are passed as the "before" state
  // so the document can record the reorder.
  if (m_nDragRow >= 0 && !m_SavedOrders.empty()) {
    std::vector<CContig::MemberOrder> before;
    for (const auto& [m, order] : m_SavedOrders) before.push_back({m, order});
    m_SavedOrders.clear();
    if (CSeqProject* doc = GetDocument(); doc && m_pContig) doc->ReorderReads(*m_pContig, before, m_nFirstColumn);
  }
  m_SavedOrders.clear();
  m_nDragRow = -1;
  m_nNameDragX = INT_MAX;
  if (m_nDividerDragDY != INT_MAX) {
    m_nDividerDragDY = INT_MAX;
    const int H = std::max(LineHeight(), 1);
    // Snaps the divider so it sits one pixel above a line boundary. For example, with H=16, y=150
    // snaps to 143.
    const int snapped = H * ((m_nDividerY + 2) / H) - 1;
    if (snapped != m_nDividerY) {
      m_nDividerY = snapped;
      UpdateRowScrollRange(int64_t(m_VisibleMembers.size()));
      Invalidate(TRUE);
    }
  }
}

void CContigView::OnTimer(UINT_PTR id) {
  if (id != kAutoScrollTimer) return;
  if (s_autoScroll == 0) {
    KillTimer(kAutoScrollTimer);
    return;
  }
  // Steps one column, then replays the last pointer position with the button held so the selection
  // keeps extending.
  ScrollToColumn(m_nFirstColumn + (s_autoScroll == 1 ? -1 : 1));
  HandleMouse(WM_MOUSEMOVE, MK_LBUTTON, m_lastMouse);
}

// ------------------------------------------------------------ keys

void CContigView::OnKeyDown(UINT vk, UINT, UINT) {
  if (!m_pContig || m_bClosing) return;
  // GetKeyState sets the high bit for a key that is down, which makes the value negative.
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  int64_t lo, hi;
  CaretBounds(&lo, &hi);
  int64_t target = m_nCaret;
  switch (vk) {
    case VK_BACK:
    case VK_DELETE: DeleteAtCaret(vk == VK_BACK); return;
    case VK_TAB: OnNextN(); return;
    case VK_INSERT: m_bInsertMode = !m_bInsertMode; return;
    // Arrow, Home and End targets stay within CaretBounds, so the caret never leaves its read.
    case VK_LEFT: target = std::max(m_nCaret - 1, lo); break;
    case VK_RIGHT: target = std::min(m_nCaret + 1, hi); break;
    case VK_HOME: target = lo; break;
    case VK_END: target = hi; break;
    case VK_UP:
    case VK_DOWN: {
      if (ctrl) {
        // Without a selected read the caret stays in the consensus row.
        if (vk == VK_DOWN && !m_pSelMember) return;
        // Ctrl+Up and Ctrl+Down switch between the consensus and the selected read, clamping the
        // caret into the new bounds.
        m_bInConsensus = vk == VK_UP;
        CollapseSelection(-1);
        int64_t l2, h2;
        CaretBounds(&l2, &h2);
        SetCaret(std::clamp(m_nCaret, l2, h2));
        Invalidate(TRUE);
        return;
      }
      // Within reads, Up and Down move the selection to the neighbouring visible row and keep the
      // caret's column where that row allows. In the consensus they scroll the rows by one
      // instead.
      if (!m_bInConsensus && m_pSelMember) {
        const int i = SelectedRowIndex();
        const int next = vk == VK_UP ? i - 1 : i + 1;
        if (i < 0 || next < 0 || next >= int(m_VisibleMembers.size())) return;
        CollapseSelection(-1);
        SelectMember(m_VisibleMembers[size_t(next)]);
        EnsureRowVisible(next);
        SetCaret(std::clamp(m_nCaret, m_pSelMember->m_nOffset, m_pSelMember->GetEnd()));
        Invalidate(TRUE);
      } else {
        ScrollRows(vk == VK_UP ? SB_LINEUP : SB_LINEDOWN, true, 0);
      }
      return;
    }
    // Page Up and Page Down scroll by a screen and leave the caret where it is.
    case VK_PRIOR: ScrollToColumn(m_nFirstColumn - VisibleColumns()); return;
    case VK_NEXT: ScrollToColumn(m_nFirstColumn + VisibleColumns()); return;
    default: return;
  }
  if (target == m_nCaret) return;
  EnsureColumnVisible(target);
  if (!m_bInConsensus) InvalidateColumns(m_nCaret, target);
  if (shift)
    ExtendSelection(target);
  else
    CollapseSelection(target);
}

// Intersects [start, start+count) with the selected read's span. For example, with offset 10, end
// 20, start 5 and count 10, the result is start 10 and count 5. It returns false when nothing is
// left.
bool CContigView::ClampSelectionToRead(int64_t* start, int64_t* count) const {
  if (!m_pSelMember) return false;
  const int64_t a = std::max(*start, m_pSelMember->m_nOffset);
  const int64_t b = std::min(*start + *count, m_pSelMember->GetEnd());
  if (b <= a) return false;
  *start = a;
  *count = b - a;
  return true;
}

// Shows the lock notice and returns true, which blocks the edit.
bool CContigView::RefuseWhenLocked() {
  CSeqProject* doc = GetDocument();
  if (!doc || !doc->m_bLocked) return false;
  SetStatusNotice(kLockedNotice);
  return true;
}

void CContigView::OnChar(UINT ch, UINT, UINT) {
  if (!m_pContig || m_bClosing) return;
  // Accepts only ASCII letters and space.
  if (ch > 0x7F || !(std::isalpha(int(ch)) || ch == ' ')) return;
  if (RefuseWhenLocked()) return;
  CSeqProject* doc = GetDocument();
  CContig& contig = *m_pContig;
  const char letter = char(ch);
  const CUndo* before = contig.m_history.m_pCurrent;
  const int64_t L = GetLength();
  const bool inRead = !m_bInConsensus && m_pSelMember;
  if (m_nSelStart < 0 || m_nSelEnd <= m_nSelStart) {
    const bool overwrite = !m_bInsertMode;
    // In insert mode a space is ignored. Overwriting replaces one column, and inserting passes a
    // count of 0.
    if (!overwrite && letter == ' ') return;
    const int64_t caret = m_nCaret;
    bool done = false;
    if (!inRead) {
      if (overwrite && caret >= L) return;
      doc->TypeConsensus(contig, caret, overwrite ? 1 : 0, letter);
      // Success is judged by whether the contig's undo history gained an entry.
      done = contig.m_history.m_pCurrent != before;
    } else {
      CContigMember* read = m_pSelMember;
      // The caret must lie on one of the read's own bases.
      if (caret - read->m_nOffset >= read->m_read.GetLength() || caret < read->m_nOffset) return;
      done = doc->TypeInRead(contig, read, caret, overwrite ? 1 : 0, letter);
    }
    if (done) SetCaret(caret + 1);
  } else {
    int64_t start = m_nSelStart, count = m_nSelEnd - m_nSelStart;
    bool done = false;
    if (!inRead) {
      doc->TypeConsensus(contig, start, count, letter);
      done = contig.m_history.m_pCurrent != before;
    } else {
      // Only the selected read's own columns are typed over.
      if (!ClampSelectionToRead(&start, &count)) return;
      done = doc->TypeInRead(contig, m_pSelMember, start, count, letter);
    }
    // A typed-over selection collapses to just after its first column.
    if (done) CollapseSelection(start + 1);
  }
  EnsureColumnVisible(m_nCaret);
}

// Overwrites one read column with a space through the contig directly, then broadcasts the change.
void CContigView::GapEditInRead(int64_t column) {
  CSeqProject* doc = GetDocument();
  CContig& contig = *m_pContig;
  CContigMember* read = m_pSelMember;
  const int64_t before = contig.m_consensus.GetLength();
  if (!contig.EditMember(read, column, 1, ' ')) return;
  CUpdateRange hint(kUpdateMember | kUpdateGapColumns);
  hint.m_nPos = column;
  hint.m_nOldLen = 1;
  // The new length is 1 plus the number of columns by which the consensus grew. For example, when
  // nothing grew it is 1, and other views repaint just that column.
  hint.m_nNewLen = 1 + contig.m_consensus.GetLength() - before;
  hint.m_pObject = read;
  hint.m_pContig = &contig;
  doc->UpdateAllViews(nullptr, 0, &hint);
  doc->ContigHistoryChanged();
}

void CContigView::DeleteAtCaret(bool backspace) {
  if (!m_pContig || RefuseWhenLocked()) return;
  CSeqProject* doc = GetDocument();
  CContig& contig = *m_pContig;
  const bool inRead = !m_bInConsensus && m_pSelMember;
  if (m_nSelStart < 0 || m_nSelEnd <= m_nSelStart) {
    const int64_t caret = m_nCaret;
    if (!inRead) {
      if (backspace) {
        if (caret <= 0) return;
        doc->DeleteColumns(contig, caret - 1, 1);
        // Backspace deletes the column before the caret and moves back onto it. Delete removes the
        // column at the caret.
        SetCaret(caret - 1);
      } else {
        if (caret >= GetLength()) return;
        doc->DeleteColumns(contig, caret, 1);
      }
    } else {
      CContigMember* read = m_pSelMember;
      if (backspace) {
        if (caret <= read->m_nOffset || !contig.CanDeleteMemberBases(read, caret - 1, 1)) return;
        const CUndo* before = contig.m_history.m_pCurrent;
        GapEditInRead(caret - 1);
        // The caret moves back only when the history shows that the edit happened.
        if (contig.m_history.m_pCurrent != before) SetCaret(caret - 1);
      } else {
        if (caret >= read->GetEnd() || !contig.CanDeleteMemberBases(read, caret, 1)) return;
        const bool atStart = caret == read->m_nOffset;
        GapEditInRead(caret);
        // Deleting a read's first base leaves the caret in the same column.
        if (atStart) SetCaret(caret);
      }
    }
  } else {
    const int64_t start = m_nSelStart, count = m_nSelEnd - m_nSelStart;
    if (!inRead) {
      const bool ok = doc->DeleteColumns(contig, start, count);
      // The caret goes to the selection start on success or for Backspace. On a failed Delete it
      // stays where it is.
      CollapseSelection(ok || backspace ? start : -1);
    } else {
      CContigMember* read = m_pSelMember;
      int64_t from = start, n = count;
      if (!ClampSelectionToRead(&from, &n)) return;
      const int64_t L = GetLength();
      if (doc->TypeInRead(contig, read, from, n, ' '))
        CollapseSelection(backspace ? start : m_nCaret + (GetLength() - L));
    }
  }
  EnsureColumnVisible(m_nCaret);
}

// ------------------------------------------------------------ focus

void CContigView::OnSetFocus(CWnd* old) {
  CFindView::OnSetFocus(old);
  // The caret is 2 pixels wide and one line tall. It is recreated on each focus gain, and
  // SetCaret(m_nCaret) then places it.
  CreateSolidCaret(2, LineHeight());
  SetCaret(m_nCaret);
  SetSeqStatusText(m_strStatus);
}

void CContigView::OnKillFocus(CWnd* next) {
  CFindView::OnKillFocus(next);
  // The caret is destroyed on focus loss, matching its creation in OnSetFocus.
  DestroyCaret();
}

// ------------------------------------------------------------ update hints

void CContigView::OnUpdate(CView*, LPARAM lHint, CObject* pHint) {
  if (m_bClosing) return;
  auto* range = dynamic_cast<CUpdateRange*>(pHint);
  if (!range) {
    // Hints without a range either retitle the frame or repaint the whole view.
    if (lHint == 4 || lHint == 10) {
      if (auto* frame = dynamic_cast<CContigFrame*>(GetParentFrame())) frame->UpdateTitle();
    } else {
      Invalidate(TRUE);
    }
    return;
  }
  const int32_t f = range->m_nFlags;
  // A contig going away names itself in the read field.
  if ((f & kUpdateContigGone) && range->m_pObject == m_pContig) {
    // m_bClosing makes every handler return early until the deferred deletion runs.
    m_bClosing = true;
    if (auto* frame = dynamic_cast<CContigFrame*>(GetParentFrame())) {
      if (QWidget* w = frame->GetWidget()) w->hide();
      if (QMdiSubWindow* sub = frame->GetSubWindow()) sub->deleteLater();
    }
    return;
  }
  // Only hints about this window's contig (or none) concern it.
  if (range->m_pContig && range->m_pContig != m_pContig) return;
  if (!m_pContig) return;
  if (f & kUpdateOrigin) {
    Invalidate(TRUE);
    SetCaret(m_nCaret);
    return;
  }
  if (f & kUpdateContigGone) return;
  if (f == kUpdateTraceScales) {
    if (g_bAutoYZoom) {
      AutoYZoomVisible();
    } else {
      for (CContigMember* m = m_pContig->m_pFirstMember; m; m = m->m_pNext)
        if (!m->m_bReference) m->m_nTraceScale = 32;
      Invalidate(TRUE);
    }
    return;
  }
  if (f & kUpdateReorder) {
    Invalidate(TRUE);
    // After a reorder the view scrolls to the column carried in the hint.
    ScrollToColumn(range->m_nPos);
    return;
  }
  if ((f & kUpdateCaret) && !(f & kUpdateReversed)) {
    // The row first, so that the caret is clamped into the right one.
    auto* read = static_cast<CContigMember*>(range->m_pObject);
    // The row is chosen first, so CollapseSelection clamps the caret into the right read.
    if ((f & kUpdateMember) && read) {
      m_bInConsensus = false;
      SelectMember(read);
    } else if (f & kUpdateReplaced) {
      m_bInConsensus = true;
    }
    CollapseSelection(range->m_nPos);
    EnsureColumnVisible(range->m_nPos);
  }
  // A read that left the contig is no longer selected.
  if (m_pSelMember) {
    bool found = false;
    // Walks the contig's member list to check that the selected read is still present.
    for (CContigMember* m = m_pContig->m_pFirstMember; m && !found; m = m->m_pNext) found = m == m_pSelMember;
    if (!found) {
      m_pSelMember = nullptr;
      m_bInConsensus = true;
    }
  }
  const int64_t L = GetLength();
  if (f & kUpdateReversed) {
    // Mirrors the caret across the reversed contig as L - caret - 1, floored at 0. For example,
    // with L=100 a caret at 30 goes to 69.
    CollapseSelection(std::max<int64_t>(L - m_nCaret - 1, 0));
    EnsureColumnVisible(m_nCaret);
    UpdateScrollBars();
    Invalidate(TRUE);
  } else if (f & kUpdateGapColumns) {
    // L + old - new is the length before the change, so the repaint reaches whichever of the old
    // and new ends is farther.
    InvalidateColumns(range->m_nPos, std::max(L, L + range->m_nOldLen - range->m_nNewLen));
    UpdateScrollBars();
  } else if (f & kUpdateReplaced) {
    if (range->m_nNewLen > range->m_nOldLen) {
      InvalidateColumns(range->m_nPos, L);
    } else if (range->m_nNewLen < range->m_nOldLen) {
      // When the contig shrank, the caret is pulled back inside its new length.
      if (m_nCaret > L) SetCaret(L);
      InvalidateColumns(range->m_nPos, L + range->m_nOldLen - range->m_nNewLen);
    } else {
      InvalidateColumns(range->m_nPos, range->m_nPos + range->m_nNewLen);
    }
    UpdateScrollBars();
  } else if (f & kUpdateCaretBack) {
    if (range->m_nPos != 0) {
      // Moves the caret back by the number of columns in m_nPos, stopping at 0.
      CollapseSelection(std::max<int64_t>(0, m_nCaret - range->m_nPos));
      UpdateScrollBars();
      EnsureColumnVisible(m_nCaret);
    }
    Invalidate(TRUE);
  } else if (f & kUpdateMember) {
    if (range->m_nOldLen == range->m_nNewLen)
      InvalidateColumns(range->m_nPos, range->m_nPos + range->m_nNewLen);
    else
      Invalidate(TRUE);
  }
  // Keep the caret inside its row.
  int64_t lo, hi;
  CaretBounds(&lo, &hi);
  // Keeps the caret within CaretBounds after any change to the read or the length.
  if (m_nCaret < lo || m_nCaret > hi) SetCaret(std::clamp(m_nCaret, lo, std::max(lo, hi)));
}

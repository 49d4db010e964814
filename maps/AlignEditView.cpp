/*
 * Shows an alignment in blocks. Each block holds m_nColumns columns of every row, one row per
 * line, to the right of a name column m_nNameWidth pixels wide, and ends in a two-pixel separator.
 * Layout sets this geometry; UpdateScrollBar and ScrollToBlock scroll in whole blocks; HitTest
 * turns a point into a column and row; SetCaret places the caret from m_nCaretColumn and
 * m_nCaretRow. Layout, UpdateScrollBar and SetCaret(-1, -1) run in that order after each size or
 * content change. A press on a residue starts a drag that each mouse move passes to the document,
 * and the release ends it. Keys insert or delete gaps and move the caret, but not during a drag.
 */
#include "maps/AlignEditView.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "appcore/AppSettings.h"
#include "maps/AlignEditDoc.h"
#include "platform/EditView.h"
#include "platform/Dc.h"
#include "platform/Gdi.h"
#include "platform/core/Text.h"
#include "seqdata/Sequence.h"
#include "shell/FontCache.h"
#include "resources/ResourceIds.h"
#include "shell/MainFrame.h"
#include "shell/WindowMenuKeys.h"

IMPLEMENT_DYNCREATE(CAlignEditFrame, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CAlignEditView, CView)

namespace {
// One Courier size drives the character width, the line height and the drawing, so hit tests match
// what is painted.
constexpr int kFontHeight = 12;
// Owned by the main frame: gone with it.
WindowMenuSections g_alignMenus;

void ShowAlignMenus(bool show) { g_alignMenus.Show(show); }
}  // namespace

// Only the first alignment frame builds the menu sections; each later frame returns at Built().
int CAlignEditFrame::OnCreate(CCreateContext*) {
  CMainFrame* main = CMainFrame::Get();
  if (!main || g_alignMenus.Built()) return 0;
  // The alignment window's File and Edit menus: no Close or Print Preview,
  // and of the editing commands only Undo, Redo and Create Diagram.
  g_alignMenus.Add(main, "&File", {{ID_FILE_CLOSE, nullptr, nullptr}, {ID_FILE_PRINT_PREVIEW, nullptr, nullptr}});
  g_alignMenus.Add(main, "&Edit",
                   {{ID_EDIT_CUT, nullptr, nullptr},
                    {ID_EDIT_COPY, nullptr, nullptr},
                    {ID_EDIT_PASTE, nullptr, nullptr},
                    {ID_EDIT_SELECT_ALL, nullptr, nullptr},
                    {ID_EDIT_FIND, nullptr, nullptr},
                    {ID_EDIT_REPEAT, nullptr, nullptr},
                    {ID_EDIT_REPLACE, nullptr, nullptr},
                    {ID_EDIT_CREATE_DIAGRAM, "&Create Diagram", ""}});
  return 0;
}

void CAlignEditFrame::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
  // The alignment menus show only while the window being activated is an alignment frame.
  ShowAlignMenus(activated && dynamic_cast<CAlignEditFrame*>(activated));
  // The window has no bars of its own: the main ones, not those of the
  // window that was active before.
  if (CMainFrame* main = CMainFrame::Get(); main && activate && activated == this) {
    main->SetToolBarBand(nullptr);
    main->SetDialogBarBand(nullptr);
  }
}

void CAlignEditFrame::PostNcDestroy() {
  EndWindowMenuOnClose(
      this, [](CMDIChildWnd* w) { return dynamic_cast<CAlignEditFrame*>(w) != nullptr; }, ShowAlignMenus);
  CMDIChildWnd::PostNcDestroy();
}

CAlignEditDoc* CAlignEditView::GetDocument() const { return static_cast<CAlignEditDoc*>(m_pDocument); }

int CAlignEditView::CharWidth() const { return g_CourierFont.GetSize(kFontHeight).m_nAveWidth; }
int CAlignEditView::LineHeight() const { return g_CourierFont.GetSize(kFontHeight).m_nLineHeight; }

// This is a ceiling division. With a length of 250 and 60 columns, (250 + 59) / 60 gives 5 lines.
// The result is 0 before layout and when there are no rows (length -1).
int CAlignEditView::GetLineCount() const {
  const int64_t L = GetDocument()->GetLength();
  return m_nColumns > 0 && L > 0 ? static_cast<int>((L + m_nColumns - 1) / m_nColumns) : 0;
}

void CAlignEditView::Layout() {
  CAlignEditDoc* doc = GetDocument();
  const int W = CharWidth(), H = LineHeight();
  // A name width of 0 means the names have not been measured yet. When every name is empty it
  // stays 0, so they are measured again on the next layout.
  if (m_nNameWidth == 0) {
    CClientDC dc(this);
    CFont* old = dc.SelectObject(g_CourierFont.GetSize(kFontHeight).m_pFont);
    int widest = 0;
    for (int r = 0; r < doc->GetRowCount(); ++r)
      widest = std::max(widest, int(dc.GetTextExtent(doc->m_rows.GetRowRecord(r).m_name).cx));
    dc.SelectObject(old);
    m_nNameWidth = widest ? widest + 2 : 0;
  }
  RECT rc;
  GetClientRect(&rc);
  // Each column takes W + 1 pixels because residues are drawn with one pixel of extra spacing.
  // With a width of 700, names of 100 and W of 7, that gives 600 / 8 = 75 columns.
  m_nColumns = (rc.right - m_nNameWidth) / (W + 1);
  // A window narrower than the names still shows one column per line.
  if (m_nColumns <= 0) m_nColumns = 1;
  // The 2 extra pixels hold the separator lines that OnDraw puts at the foot of each block. Only
  // whole blocks count as visible.
  m_nBlockHeight = doc->GetRowCount() * H + 2;
  m_nVisibleBlocks = m_nBlockHeight > 0 ? rc.bottom / m_nBlockHeight : 0;
}

void CAlignEditView::UpdateScrollBar() {
  // Skipped before the first layout and when there are no rows. The range ends where the last line
  // still fills the window, and never goes below 0.
  if (m_nColumns == 0 || GetDocument()->GetLength() < 0) return;
  SetScrollRange(SB_VERT, 0, std::max(0, GetLineCount() - m_nVisibleBlocks), FALSE);
  SetScrollPos(SB_VERT, m_nFirstBlock, TRUE);
}

void CAlignEditView::ScrollToBlock(int block) {
  // The block is clamped to the range 0 to line count − visible blocks + 1. A jump of more than
  // one screen repaints everything. A shorter one scrolls the pixels already drawn: from block 2
  // to 3 with 50-pixel blocks, that is a shift of −50.
  block = std::max(0, std::min(block, GetLineCount() - m_nVisibleBlocks + 1));
  if (block == m_nFirstBlock) return;
  if (std::abs(block - m_nFirstBlock) > m_nVisibleBlocks)
    Invalidate(TRUE);
  else
    ScrollWindow(0, (m_nFirstBlock - block) * m_nBlockHeight);
  m_nFirstBlock = block;
  UpdateScrollBar();
}

void CAlignEditView::HitTest(CPoint point, int& column, int& row) const {
  const CAlignEditDoc* doc = GetDocument();
  // B of at least 1 avoids a division by zero before layout, when m_nBlockHeight is 0.
  const int W = CharWidth(), H = LineHeight(), B = std::max(1, m_nBlockHeight);
  const int64_t L = std::max<int64_t>(doc->GetLength(), 0);
  // A point below the last line is treated as being on that line's last pixel.
  int y = std::min<int>(point.y, (GetLineCount() - m_nFirstBlock) * B - 1);
  // Above the window or left of the residues: the first line shown, its first column.
  y = std::max(y, 0);
  // With no rows, this gives row -1.
  row = std::min(doc->GetRowCount() - 1, (y % B) / std::max(1, H));
  // Adding half a column snaps x to the nearest boundary between columns. With W 7, names 100 and
  // x 111: (4 + 111 − 100) / 8 = 1.
  int offset = std::max(0, ((W + 1) / 2 + int(point.x) - m_nNameWidth) / (W + 1));
  // The column may equal the length, so the caret can sit after the last residue.
  column = static_cast<int>(std::min<int64_t>(L, int64_t(m_nColumns) * (m_nFirstBlock + y / B) + offset));
}

void CAlignEditView::SetCaret(int column, int row) {
  // A negative column keeps the stored caret and only moves it on screen, as needed after a layout
  // or scroll. A new column is clamped to the range 0 to length.
  if (column >= 0) {
    m_nCaretRow = row;
    m_nCaretColumn = static_cast<int>(std::min<int64_t>(column, std::max<int64_t>(GetDocument()->GetLength(), 0)));
  }
  const int M = std::max(1, m_nColumns);
  // x is the column within its line times W + 1, past the names. y is the line's offset from the
  // first shown block times the block height, plus the row's line.
  SetCaretPos(CPoint((m_nCaretColumn % M) * (CharWidth() + 1) + m_nNameWidth,
                     (m_nCaretColumn / M - m_nFirstBlock) * m_nBlockHeight + m_nCaretRow * LineHeight()));
}

void CAlignEditView::OnInitialUpdate() {
  // The residues are text to place a caret in: the I-beam over the whole view.
  if (QWidget* widget = GetWidget()) widget->setCursor(Qt::IBeamCursor);
  Layout();
  UpdateScrollBar();
  SetCaret(-1, -1);
}

void CAlignEditView::OnSize(UINT type, int cx, int cy) {
  // Minimizing and other size types leave the layout as it is.
  if (type != SIZE_RESTORED && type != SIZE_MAXIMIZED) return;
  Layout();
  UpdateScrollBar();
  SetCaret(-1, -1);
}

void CAlignEditView::OnUpdate(CView*, LPARAM hint, CObject* hintObject) {
  // Hint 1 means the rows themselves changed, so everything is laid out again.
  if (hint == 1) {
    Layout();
    UpdateScrollBar();
    SetCaret(-1, -1);
    Invalidate(TRUE);
    return;
  }
  auto* range = dynamic_cast<CUpdateRange*>(hintObject);
  if (hint == 10 && range && m_nColumns > 0) {
    const int M = m_nColumns, W = CharWidth();
    const int64_t p = range->m_nPos, n = range->m_nOldLen;
    if (p % M + n <= M) {
      RECT r;
      r.left = int(p % M) * (W + 1) + m_nNameWidth;
      r.right = r.left + int(n) * (W + 1);
      r.top = int(p / M - m_nFirstBlock) * m_nBlockHeight;
      r.bottom = r.top + m_nBlockHeight;
      InvalidateRect(&r, TRUE);
      return;
    }
  }
  Invalidate(TRUE);
}

void CAlignEditView::OnDraw(CDC* dc) {
  CAlignEditDoc* doc = GetDocument();
  const int W = CharWidth(), H = LineHeight(), B = m_nBlockHeight;
  RECT rc;
  GetClientRect(&rc);
  CFont* oldFont = dc->SelectObject(g_CourierFont.GetSize(kFontHeight).m_pFont);
  int oldExtra = dc->SetTextCharacterExtra(1);
  const int64_t L = doc->GetLength();
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  CPen face(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE)), shadow(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  int y = 0;
  // Drawing stops after the block holding the last column, or when the window is full.
  for (int block = m_nFirstBlock; B > 0 && int64_t(block) * m_nColumns < L && y < rc.bottom; ++block, y += B) {
    dc->FillSolidRect(0, y, rc.right, B, window);
    const int64_t first = int64_t(block) * m_nColumns;
    // Drawn columns are limited to those that fit, plus one partly visible column.
    const int columns = std::min(m_nColumns, (rc.right - m_nNameWidth) / (W + 1) + 1);
    for (int r = 0; r < doc->GetRowCount(); ++r) {
      const int ry = y + r * H;
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(0);
      // Names are drawn as they were measured, without the residues' extra
      // pixel per character, so the last letters stay clear of the residues.
      dc->SetTextCharacterExtra(0);
      dc->TextOut(0, ry, doc->m_rows.GetRowRecord(r).m_name);
      dc->SetTextCharacterExtra(1);
      // Runs of one shade, on the shade's colour; at most 1024 columns a call.
      const CSequence& seq = doc->GetRowSequence(r);
      const auto& shading = doc->m_rows.GetRowRecord(r).m_shading;
      // The start is clamped to this row's own length. k is capped by the residues left, 1024 and
      // the drawn column count.
      const int64_t s0 = std::clamp<int64_t>(first, 0, seq.GetLength());
      const int64_t k = std::min<int64_t>({seq.GetLength() - s0, 1024, columns});
      dc->SetBkMode(OPAQUE);
      // There is one pass per shade, each on its own background colour. Columns with no shading
      // entry, or whose shade is outside this range, are not drawn.
      for (int shade = Match; shade <= Mismatch; ++shade) {
        dc->SetBkColor(g_DisplayColors[kColorAlignMatch + shade]);
        for (int64_t j = 0; j < k;) {
          if (size_t(s0 + j) >= shading.size() || shading[size_t(s0 + j)] != shade) {
            ++j;
            continue;
          }
          int64_t e = j;
          while (e < k && size_t(s0 + e) < shading.size() && shading[size_t(s0 + e)] == shade) ++e;
          dc->TextOutA(m_nNameWidth + int(j) * (W + 1), ry, seq.GetResidues() + s0 + j, int(e - j));
          j = e;
        }
      }
    }
    // The button-face line and the shadow line fill the two spare pixels at the foot of each
    // block.
    CPen* oldPen = dc->SelectObject(&face);
    dc->MoveTo(0, y + B - 2);
    dc->LineTo(rc.right, y + B - 2);
    dc->SelectObject(&shadow);
    dc->MoveTo(0, y + B - 1);
    dc->LineTo(rc.right, y + B - 1);
    dc->SelectObject(oldPen);
  }
  // Clears whatever lies below the last drawn block.
  if (y < rc.bottom) dc->FillSolidRect(0, y, rc.right, rc.bottom - y, window);
  CPen black(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* oldPen = dc->SelectObject(&black);
  // A black rule sits one pixel left of the residues, dividing them from the names.
  dc->MoveTo(m_nNameWidth - 1, 0);
  dc->LineTo(m_nNameWidth - 1, rc.bottom);
  dc->SelectObject(oldPen);
  dc->SetTextCharacterExtra(oldExtra);
  dc->SelectObject(oldFont);
}

void CAlignEditView::OnSetFocus(CWnd*) {
  // The caret exists only while the view has focus; OnKillFocus destroys it. The status pane shows
  // the last position clicked.
  CreateSolidCaret(1, LineHeight());
  SetCaret(-1, -1);
  ShowCaret();
  if (CMainFrame* main = CMainFrame::Get()) main->GetStatusBar()->SetPaneText(1, m_strPosition.c_str());
}

void CAlignEditView::OnKillFocus(CWnd*) { DestroyCaret(); }

void CAlignEditView::OnLButtonDown(UINT, CPoint point) {
  CAlignEditDoc* doc = GetDocument();
  int column, row;
  HitTest(point, column, row);
  SetCaret(column, row);
  int64_t number = 0;
  if (row >= 0 && row < doc->GetRowCount()) number = doc->GetRowSequence(row).GetResidueNumber(column, '-');
  // The status text is the unit word followed by 1 plus the number GetResidueNumber gives for the
  // column.
  m_strPosition = std::u16string(doc->GetUnitWord()) + u" " + Utf8ToUtf16(std::to_string(1 + number));
  if (CMainFrame* main = CMainFrame::Get()) main->GetStatusBar()->SetPaneText(1, m_strPosition.c_str());
  // A drag starts only on a non-gap position inside the row's length. The mouse is captured so the
  // release still arrives here.
  if (row >= 0 && row < doc->GetRowCount() && column < doc->GetRowSequence(row).GetLength() &&
      !doc->m_rows.IsGap(row, column)) {
    SetCapture();
    m_nDragColumn = column;
    m_nDragRow = row;
  }
}

void CAlignEditView::OnMouseMove(UINT, CPoint point) {
  if (m_nDragColumn < 0) return;
  int column, row;
  HitTest(point, column, row);
  // Every move passes the column and row of the press, not the previous move, together with the
  // column now under the pointer.
  GetDocument()->DragResidue(m_nDragColumn, m_nDragRow, column);
  SetCaret(column, row);
}

void CAlignEditView::OnLButtonUp(UINT, CPoint) {
  if (m_nDragColumn < 0) return;
  // m_nDragColumn is cleared only after EndDrag, so IsDragging keeps Undo blocked until the record
  // is closed.
  GetDocument()->EndDrag();
  m_nDragColumn = -1;
}

void CAlignEditView::OnChar(UINT ch, UINT, UINT) {
  // Keys wait for a mouse drag to end: an edit would shift the columns the
  // drag has stored, and the caret follows the pointer meanwhile anyway.
  if (m_nDragColumn >= 0) return;
  // Only space and '-' act: each inserts a gap at the caret and moves the caret one column right.
  if (ch != ' ' && ch != '-') return;
  GetDocument()->InsertGap(m_nCaretColumn);
  SetCaret(m_nCaretColumn + 1, m_nCaretRow);
}

void CAlignEditView::OnKeyDown(UINT vk, UINT, UINT) {
  if (m_nDragColumn >= 0) return;  // as for characters
  CAlignEditDoc* doc = GetDocument();
  const int R = m_nCaretRow, X = m_nCaretColumn, M = std::max(1, m_nColumns);
  const int L = static_cast<int>(std::max<int64_t>(doc->GetLength(), 0));
  const int lastRow = doc->GetRowCount() - 1;
  int x = X, r = R;
  switch (vk) {
    case VK_DELETE:
      // Delete removes the gap at the caret. Backspace removes the gap before it and moves the
      // caret left only when a gap was deleted.
      doc->DeleteGap(X);
      return;
    case VK_BACK:
      if (X > 0 && doc->DeleteGap(X - 1)) SetCaret(X - 1, R);
      return;
    case VK_LEFT:
      if (X > 0) x = X - 1;
      break;
    case VK_RIGHT:
      if (X < L) x = X + 1;
      break;
    // Up from the first row goes to the last row of the line above. With 60 columns, X 75 on row 0
    // goes to column 15. Down from the last row goes to row 0 of the next line, clamped to the
    // length.
    case VK_UP:
      if (R > 0)
        r = R - 1;
      else if (X >= M)
        x = X - M, r = lastRow;
      break;
    case VK_DOWN:
      if (R < lastRow)
        r = R + 1;
      else if (X < L)
        x = std::min(L, X + M), r = 0;
      break;
    // Home goes to the line's first column and End to its last, clamped to the length. With 60
    // columns and X 75, those are 60 and min(L, 119).
    case VK_HOME:
      x = X - X % M;
      break;
    case VK_END:
      x = std::min(L, X - X % M + M - 1);
      break;
    // Page keys scroll by a screen of blocks and leave the caret where it was.
    case VK_PRIOR:
      if (X >= M) ScrollToBlock(m_nFirstBlock - m_nVisibleBlocks);
      return;
    case VK_NEXT:
      if (X <= L - M) ScrollToBlock(m_nFirstBlock + m_nVisibleBlocks);
      return;
    default:
      return;
  }
  if (x == X && r == R) return;
  // Ctrl+Left and Ctrl+Right push the residue one column and close its record at once, making a
  // single undo step.
  if ((vk == VK_LEFT || vk == VK_RIGHT) && GetKeyState(VK_CONTROL) < 0) {
    // The residue at the caret moves one column into a gap, as one record.
    doc->DragResidue(X, R, x);
    doc->EndDrag();
  }
  const int line = x / M;
  if (line < m_nFirstBlock)
    ScrollToBlock(line);
  else if (line >= m_nFirstBlock + m_nVisibleBlocks)
    ScrollToBlock(line - m_nVisibleBlocks + 1);
  SetCaret(x, r);
}

void CAlignEditView::OnVScroll(UINT code, UINT, QScrollBar*) {
  int block = m_nFirstBlock;
  switch (code) {
    case SB_LINEUP: --block; break;
    case SB_LINEDOWN: ++block; break;
    case SB_PAGEUP: block -= m_nVisibleBlocks; break;
    case SB_PAGEDOWN: block += m_nVisibleBlocks; break;
    case SB_TOP: block = 0; break;
    // The very large block for SB_BOTTOM is left for ScrollToBlock to clamp to the last position.
    case SB_BOTTOM: block = INT32_MAX - m_nVisibleBlocks - 1; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      SCROLLINFO info{};
      // Thumb messages take their block from the track position. When that cannot be read, nothing
      // scrolls.
      if (!GetScrollInfo(SB_VERT, &info, SIF_TRACKPOS)) return;
      block = info.nTrackPos;
      break;
    }
    default: break;
  }
  ScrollToBlock(block);
}

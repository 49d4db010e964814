/*
 * Implements the contig window: its frame, its alignment view, and the code that opens a window
 * for a contig. The contigview functions hold the plain arithmetic: consensus row counts, the last
 * visible column, the divider between rows and traces, and band heights. The frame shares one
 * toolbar and zoom bar among all contig windows, and hosts the view's two stacked vertical scroll
 * bars in a child window that passes their moves back to the view. UpdateScrollBars first runs
 * UpdateRows, which fixes the name width, the visible rows, the reference row and the divider.
 * Only then does it set the horizontal range and the band heights, and PositionScrollBars splits
 * the right edge at that divider.
 */
#include "assembly/ContigView.h"

#include <QLayout>
#include <QToolBar>
#include <QWidget>
#include <algorithm>

#include "appcore/AppSettings.h"
#include "assembly/ContigMenu.h"
#include "assembly/SeqProject.h"
#include "assembly/model/ProjectModel.h"
#include "platform/App.h"
#include "platform/Doc.h"
#include "platform/EditView.h"
#include "platform/ZoomSlider.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqFrame.h"
#include "seqwin/TraceView.h"
#include "shell/FontCache.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "shell/WindowMenuKeys.h"

// These bars are shared by every contig window. MakeContigBars builds them once, and the frames
// swap them in on activation.
ContigFrameBars g_ContigBars;

// ------------------------------------------------------------ pure layout

namespace contigview {

// Maps the window's translation setting to rows: -1 gives 2, 0 gives 4, and any other value gives
// 3. The constructor keeps the setting within -1..3.
int ConsensusRowsK(int translation) { return translation < 0 ? 2 : translation == 0 ? 4 : 3; }

// Returns one past the last column that the columns pane touches, within 0..length. With pitch 8,
// first column 100, client 900 and names 100, it is (800+800)/8+1 = 201. A pitch of 0 or less is
// treated as 1.
int64_t LastVisibleColumn(int64_t length, int64_t firstColumn, int pitch, int nameWidth, int clientWidth) {
  const int64_t p = std::max(pitch, 1);
  return std::min<int64_t>(length, std::max<int64_t>(0, (p * firstColumn + clientWidth - nameWidth) / p + 1));
}

int DividerY(int consensusRows, int rows, int lineHeight, int clientHeight, bool anyTraces, bool fixedHeight,
             int current) {
  const int64_t h = lineHeight;
  // Unless the height is fixed, the divider sits on the last pixel of the consensus and read rows.
  int64_t d = fixedHeight ? current : h * (int64_t(consensusRows) + rows) - 1;
  // With traces, at least 200 pixels are kept below the divider. The rows are cut to what fits
  // above 199 pixels from the bottom, but never below consensus+2 rows. Example: h=16, client 500,
  // 5 consensus rows and 20 reads give d=399; 101 < 200, so fitRows=18 and d=max(111, 287)=287.
  if (anyTraces) {
    if (clientHeight - d < 200) {
      // Floor division: a client lower than 199 pixels gives a negative row count.
      const int64_t span = int64_t(clientHeight) - 199;
      const int64_t fitRows = span >= 0 ? span / std::max<int64_t>(h, 1) : -((-span + h - 1) / std::max<int64_t>(h, 1));
      d = std::max(h * (consensusRows + 2) - 1, h * fitRows - 1);
    }
  } else {
    // Without traces, the divider never goes below the client area.
    d = std::min<int64_t>(d, clientHeight);
  }
  return int(std::clamp<int64_t>(d, INT_MIN, INT_MAX));
}

BandLayout ComputeBands(int paneHeight, int tracedReads) {
  BandLayout b;
  // Each traced read gets an equal share of the pane. With no traced reads, the share counts as
  // 100.
  const int result = tracedReads > 0 ? paneHeight / tracedReads : 100;
  // Shares of 100 pixels or more are capped at 200 and need no scrolling. Example: a 900-pixel
  // pane with 3 traced reads gives 300, capped to 200.
  if (result >= 100) {
    b.bandHeight = std::min(result, 200);
    b.barEnabled = false;
    b.barMax = 0;
  } else {
    // Below 100, every band is 100 pixels and the bar scrolls the overflow. Example: a 250-pixel
    // pane with 3 traced reads gives 83, so bands are 100 and barMax is 300-250 = 50.
    b.bandHeight = 100;
    b.barEnabled = true;
    b.barMax = int(std::max<int64_t>(0, int64_t(tracedReads) * 100 - paneHeight));
  }
  return b;
}

}  // namespace contigview

// ------------------------------------------------------------ frame

IMPLEMENT_DYNCREATE(CContigFrame, CMDIChildWnd)

namespace {
// The window over the frame's client area: the two vertical scroll bars are
// its children, and their moves go to the frame.
class CContigBarParent : public CWnd {
 public:
  explicit CContigBarParent(CContigFrame* frame) : m_frame(frame) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // For WM_VSCROLL, lParam is the scroll bar's handle and wParam holds the code and position.
    // The message is handed to the frame and handled here.
    if (message == WM_VSCROLL) {
      auto* bar = dynamic_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));
      m_frame->OnBarScroll(LOWORD(wParam), HIWORD(wParam), bar);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  CContigFrame* m_frame;
};

// Set by the first bar scroll in the program, so the status-bar hint appears only once.
bool s_bWheelNoticeShown = false;

// Returns the main frame's active view when it is a contig view, otherwise null. It is passed to
// MakeXYZoomBar.
CWnd* ActiveContigView() {
  CMainFrame* main = CMainFrame::Get();
  CView* view = main ? main->GetActiveView() : nullptr;
  return dynamic_cast<CContigView*>(view);
}

// Each bar is created only if missing, so later frames reuse the first ones. Nothing happens
// without a main frame.
void MakeContigBars() {
  CMainFrame* main = CMainFrame::Get();
  if (!main) return;
  if (!g_ContigBars.toolBar) g_ContigBars.toolBar = main->CreateToolBar(IDR_CONTIG);
  if (!g_ContigBars.dialogBar)
    g_ContigBars.dialogBar = MakeXYZoomBar(g_ContigBars.xSlider, g_ContigBars.ySlider, ActiveContigView);
}
}  // namespace

// Every frame calls this, but the shared bars are built only once.
int CContigFrame::OnCreate(CCreateContext*) {
  MakeContigBars();
  return 0;
}

CWnd* CContigFrame::GetBarParent() {
  // The host window is created lazily and attached to the client widget. Until m_pClient exists,
  // this returns null, and PositionScrollBars then does nothing.
  if (!m_barParent && m_pClient) {
    m_barParent = std::make_unique<CContigBarParent>(this);
    m_barParent->AttachWidget(m_pClient);
  }
  return m_barParent.get();
}

// Without a view class, the frame is left without a view. A view that is not a CContigView fails
// creation.
BOOL CContigFrame::OnCreateClient(CCreateContext* context) {
  if (!context || !context->m_pNewViewClass) return TRUE;
  m_pView = dynamic_cast<CContigView*>(CreateView(context));
  if (!m_pView) return FALSE;
  // The view leaves room at its right for the two stacked scroll bars.
  if (m_pClient && m_pClient->layout())
    m_pClient->layout()->setContentsMargins(0, 0, GetSystemMetrics(SM_CXVSCROLL), 0);
  GetBarParent();
  return TRUE;
}

// Swaps the shared bars, then has the view refresh the sliders through WM_FRAME_ACTIVATED. The
// contig menu is hidden only when the newly active window is not a contig frame, so moving between
// contig windows keeps it.
void CContigFrame::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
  CMainFrame* main = CMainFrame::Get();
  if (!main) return;
  main->SwapChildBars(activate, activated, deactivated, g_ContigBars.dialogBar, g_ContigBars.toolBar);
  // The bars may already be the contig windows' own; the sliders still show
  // the values of the window coming to the front.
  if (activate && activated == this)
    if (CView* view = GetActiveView()) view->SendMessage(WM_FRAME_ACTIVATED, 0, 0);
  // The window's menu stands while a contig window is active.
  if (activate && activated == this)
    ShowContigMenu(true);
  else if (!dynamic_cast<CContigFrame*>(activated))
    ShowContigMenu(false);
}

// The predicate passed along recognizes contig frames among the MDI children.
void CContigFrame::PostNcDestroy() {
  EndWindowMenuOnClose(
      this, [](CMDIChildWnd* w) { return dynamic_cast<CContigFrame*>(w) != nullptr; }, ShowContigMenu);
  CMDIChildWnd::PostNcDestroy();
}

// Minimized sizes are ignored. Otherwise the bars are laid out over the client widget's full size.
void CContigFrame::OnSize(UINT type, int, int) {
  if ((type == SIZE_RESTORED || type == SIZE_MAXIMIZED) && m_pView && m_pClient)
    m_pView->PositionScrollBars(m_pClient->width(), m_pClient->height());
}

// The hint is shown on the first scroll even when the bar is null and nothing is forwarded.
void CContigFrame::OnBarScroll(UINT code, UINT pos, CScrollBar* bar) {
  if (!s_bWheelNoticeShown) {
    s_bWheelNoticeShown = true;
    SetMessageText(u"Shift+mousewheel scrolls the alignment windows vertically");
  }
  if (m_pView && bar) m_pView->OnVScroll(code, pos, bar->GetBar());
}

// After the caption is set, the main frame rebuilds its own title.
void CContigFrame::UpdateTitle() {
  if (!m_pView) return;
  SetWindowText(m_pView->GetTitleText());
  if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd())) main->OnUpdateFrameTitle(TRUE);
}

void CContigFrame::OnUpdateFrameTitle(BOOL addToTitle) {
  // The caption names the project and the contig, never the document alone.
  if (m_pView && m_pView->m_pContig)
    UpdateTitle();
  else
    CMDIChildWnd::OnUpdateFrameTitle(addToTitle);
}

// ------------------------------------------------------------ view

IMPLEMENT_DYNCREATE(CContigView, CFindView)

BEGIN_MESSAGE_MAP(CContigView, CFindView)
  ON_MESSAGE(WM_FRAME_ACTIVATED, OnFrameActivated)
  ON_MESSAGE(WM_QUERY_OVERWRITE, OnQueryOverwrite)
  ON_COMMAND(ID_LOCK, OnLock)
  ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
  ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
  ON_COMMAND(ID_EDIT_REDO, OnEditRedo)
  ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateEditRedo)
  ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
  ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateNeedsSelection)
  ON_COMMAND(ID_COPY_FASTA, OnCopyFasta)
  ON_UPDATE_COMMAND_UI(ID_COPY_FASTA, OnUpdateNeedsSelection)
  ON_COMMAND(ID_COPY_FASTQ, OnCopyFastq)
  ON_UPDATE_COMMAND_UI(ID_COPY_FASTQ, OnUpdateNeedsSelection)
  ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
  ON_COMMAND(ID_REVERSE_COMPLEMENT, OnReverseComplement)
  ON_COMMAND(ID_CONTIG_REMOVE_REFERENCE, OnRemoveReference)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_REMOVE_REFERENCE, OnUpdateRemoveReference)
  ON_COMMAND(ID_CONTIG_REMOVE_SEQUENCE, OnRemoveSequence)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_REMOVE_SEQUENCE, OnUpdateRemoveSequence)
  ON_COMMAND(ID_CONTIG_SPLIT, OnSplitContig)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_SPLIT, OnUpdateSplitContig)
  ON_COMMAND(ID_CONTIG_RESET_ORDER, OnResetOrder)
  ON_COMMAND(ID_CONTIG_MARK_CORRECT, OnMarkCorrect)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_MARK_CORRECT, OnUpdateMarkCorrect)
  ON_COMMAND(ID_CONTIG_RESET_AMBIGUITIES, OnResetAmbiguities)
  ON_COMMAND(ID_CONTIG_NEXT_ERROR, OnNextError)
  ON_COMMAND(ID_NEXT_N, OnNextN)
  ON_COMMAND(ID_NEXT_REDUNDANT, OnNextRedundant)
  ON_COMMAND(ID_CONTIG_NEXT_POINT_MUTATION, OnNextPointMutation)
  ON_COMMAND(ID_CONTIG_NEXT_HETEROZYGOUS, OnNextHeterozygous)
  ON_COMMAND(ID_STRAND_LINEAR, OnStrandLinear)
  ON_UPDATE_COMMAND_UI(ID_STRAND_LINEAR, OnUpdateStrandLinear)
  ON_COMMAND(ID_STRAND_CIRCULAR, OnStrandCircular)
  ON_UPDATE_COMMAND_UI(ID_STRAND_CIRCULAR, OnUpdateStrandCircular)
  ON_COMMAND(ID_SET_ORIGIN, OnSetOrigin)
  ON_UPDATE_COMMAND_UI(ID_SET_ORIGIN, OnUpdateSetOrigin)
  ON_COMMAND(ID_CONTIG_EXPORT_TO_EDITOR, OnExportToEditor)
  ON_COMMAND(ID_CONTIG_EXPORT_ALIGNMENT, OnExportAlignment)
  ON_COMMAND(ID_FILE_INFORMATION, OnFileInformation)
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_UPDATE_COMMAND_UI(ID_FILE_PRINT, OnUpdateNeedsSelection)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrintDirect)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
  ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, OnUpdateNeedsSelection)
  ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
  ON_COMMAND(ID_RESTRICTION_MAP, OnRestrictionMap)
  ON_COMMAND(ID_ORF_MAP, OnOrfMap)
  ON_COMMAND(ID_BLAST_SEARCH, OnBlastSearch)
  ON_COMMAND(ID_CONTIG_MAP, OnContigMap)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_MAP, OnUpdateContigMap)
  ON_COMMAND(ID_TRANSLATION_NONE, OnTranslationNone)
  ON_UPDATE_COMMAND_UI(ID_TRANSLATION_NONE, OnUpdateTranslation)
  ON_COMMAND(ID_CONTIG_FRAME1, OnTranslationFrame1)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_FRAME1, OnUpdateTranslation)
  ON_COMMAND(ID_CONTIG_FRAME2, OnTranslationFrame2)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_FRAME2, OnUpdateTranslation)
  ON_COMMAND(ID_CONTIG_FRAME3, OnTranslationFrame3)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_FRAME3, OnUpdateTranslation)
  ON_COMMAND(ID_TRANSLATION_THREE, OnTranslationThree)
  ON_UPDATE_COMMAND_UI(ID_TRANSLATION_THREE, OnUpdateTranslation)
  ON_COMMAND(ID_CONTIG_STRETCH_TRACES, OnStretchTraces)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_STRETCH_TRACES, OnUpdateOption)
  ON_COMMAND(ID_CONTIG_SHOW_ALL_BASES, OnShowAllBases)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_SHOW_ALL_BASES, OnUpdateOption)
  ON_COMMAND(ID_CONTIG_SHOW_QUALITY, OnShowQuality)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_SHOW_QUALITY, OnUpdateOption)
  ON_COMMAND(ID_CONTIG_AUTO_NAME_WIDTH, OnAutoNameWidth)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_AUTO_NAME_WIDTH, OnUpdateOption)
  ON_COMMAND(ID_CONTIG_AUTO_PANE_HEIGHT, OnAutoPaneHeight)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_AUTO_PANE_HEIGHT, OnUpdateOption)
  ON_COMMAND(ID_AUTO_YZOOM, OnAutoYZoom)
  ON_UPDATE_COMMAND_UI(ID_AUTO_YZOOM, OnUpdateOption)
  ON_COMMAND(ID_CONTIG_SHOW_MUTATIONS, OnShowMutations)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_SHOW_MUTATIONS, OnUpdateOption)
  ON_COMMAND(ID_CONTIG_SHOW_DBL_PEAKS, OnShowDblPeaks)
  ON_UPDATE_COMMAND_UI(ID_CONTIG_SHOW_DBL_PEAKS, OnUpdateOption)
  ON_COMMAND(ID_CONTIG_MUTATION_SETTINGS, OnMutationSettings)
END_MESSAGE_MAP()

CContigView::CContigView() {
  // The column pitch starts one pixel wider than the 12-pixel Courier average width. The
  // translation comes from the project settings, held within -1..3.
  m_nColumnPitch = g_CourierFont.GetSize(12).m_nAveWidth + 1;
  m_nTranslation = std::clamp(g_ProjectSettings.nConsensusXlat, -1, 3);
}

CContigView::~CContigView() {
  // The window's translation is written back to the settings, so the next contig window opens with
  // it.
  g_ProjectSettings.nConsensusXlat = m_nTranslation;
  if (m_wndTraceLine.GetSafeHwnd()) m_wndTraceLine.DestroyWindow();
  if (m_wndRowScroll.GetSafeHwnd()) m_wndRowScroll.DestroyWindow();
  if (m_wndTraceScroll.GetSafeHwnd()) m_wndTraceScroll.DestroyWindow();
}

CSeqProject* CContigView::GetDocument() const { return dynamic_cast<CSeqProject*>(m_pDocument); }

// Line height and character width come from the fixed 12-pixel Courier font. Zoom changes only
// m_nColumnPitch.
int CContigView::LineHeight() const { return g_CourierFont.GetSize(12).m_nLineHeight; }
int CContigView::CharWidth() const { return g_CourierFont.GetSize(12).m_nAveWidth; }

// The quality row and the reference row each add one row when present.
int CContigView::ConsensusRows() const {
  return (g_ProjectSettings.bConsensusQuality ? 1 : 0) + (m_bShowReference ? 1 : 0) +
         contigview::ConsensusRowsK(m_nTranslation);
}

// Both positions read as 0 until the scroll bars exist.
int CContigView::RowScrollPos() const { return m_wndRowScroll.GetSafeHwnd() ? m_wndRowScroll.GetScrollPos() : 0; }
int CContigView::TraceScrollPos() const {
  return m_wndTraceScroll.GetSafeHwnd() ? m_wndTraceScroll.GetScrollPos() : 0;
}

int CContigView::ClientWidth() const {
  RECT r;
  GetClientRect(&r);
  return r.right - r.left;
}

int CContigView::ClientHeight() const {
  RECT r;
  GetClientRect(&r);
  return r.bottom - r.top;
}

int64_t CContigView::GetLength() const { return m_pContig ? m_pContig->m_consensus.GetLength() : 0; }

// Returns the visible reads that have trace points, in m_VisibleMembers order.
std::vector<CContigMember*> CContigView::TracedRows() const {
  std::vector<CContigMember*> rows;
  for (CContigMember* m : m_VisibleMembers)
    if (m->m_traces.GetPointCount() > 0) rows.push_back(m);
  return rows;
}

// Builds "project : contig". The project is the path's part after the last '/', or the document
// title when the project has no path, so "/data/run.prj" gives "run.prj".
std::u16string CContigView::GetTitleText() const {
  CSeqProject* doc = GetDocument();
  std::u16string project, contig;
  if (doc) {
    const std::string& path = doc->GetPathName();
    if (path.empty()) {
      project = doc->GetTitle();
    } else {
      const size_t slash = path.find_last_of('/');
      project = Utf8ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
    }
  }
  if (m_pContig) m_pContig->GetName(contig, doc ? doc->m_nContigNaming : 0);
  return project + u" : " + contig;
}

// ------------------------------------------------------------ layout

int64_t CContigView::GetVisibleRange(int clientWidth, CContigMember** first) const {
  // Returns the exclusive column bound. It also gives the first non-reference read, in list order,
  // that ends after m_nFirstColumn, or null.
  const int64_t last =
      contigview::LastVisibleColumn(GetLength(), m_nFirstColumn, m_nColumnPitch, m_nNameWidth, clientWidth);
  if (first) {
    *first = nullptr;
    for (CContigMember* m = m_pContig ? m_pContig->m_pFirstMember : nullptr; m; m = m->m_pNext)
      if (!m->m_bReference && m->GetEnd() > m_nFirstColumn) {
        *first = m;
        break;
      }
  }
  return last;
}

// Rebuilds the visible rows, the name width, the first and last placed reads, the reference row
// and the divider. The old values are kept so that repaints and scroll updates happen only when
// something changed.
void CContigView::UpdateRows(CDC* dc, const CRect& client) {
  if (!m_pContig) return;
  const int oldWidth = m_nNameWidth;
  CContigMember* const oldFirst = m_pFirstVisible;
  CContigMember* const oldLast = m_pLastVisible;
  const size_t oldRows = m_VisibleMembers.size();
  const bool oldReference = m_bShowReference;
  // Names are measured in 12-pixel Arial, and the DC's font is restored after the passes.
  CFont* oldFont = dc->SelectObject(g_ArialFont.GetSize(12).m_pFont);

  CContigMember* first = nullptr;
  CContigMember* lastPlaced = nullptr;
  int64_t last = 0;
  bool anyTraces = false;
  // The name width narrows the columns pane, which changes which reads are visible, which changes
  // the widest name. Up to three passes settle this. The loop stops when the width repeats, or
  // from the second pass on when it grew, so a widening is kept rather than undone.
  for (int pass = 0; pass < 3; ++pass) {
    const int before = m_nNameWidth;
    last = GetVisibleRange(client.Width(), &first);
    m_VisibleMembers.clear();
    lastPlaced = nullptr;
    anyTraces = false;
    // Unless the width is fixed, it restarts at 2 and grows to the widest measured label.
    if (!m_bFixedNameWidth) m_nNameWidth = 2;
    // Walks forward from the first visible read and stops at the first read starting at or after
    // last. Reference reads, and reads ending at or before the first column, are skipped.
    for (CContigMember* m = first; m && m->m_nOffset < last;) {
      m_VisibleMembers.push_back(m);
      lastPlaced = m;
      if (!m_bFixedNameWidth) m_nNameWidth = std::max(m_nNameWidth, MeasureMemberName(dc, m));
      anyTraces |= m->m_traces.GetPointCount() > 0;
      do m = m->m_pNext;
      while (m && (m->m_bReference || m->GetEnd() <= m_nFirstColumn));
    }
    if (m_nNameWidth == before) break;
    if (pass >= 1 && m_nNameWidth > before) break;
  }
  dc->SelectObject(oldFont);
  m_pFirstVisible = first;
  m_pLastVisible = lastPlaced;
  m_bAnyTraces = anyTraces;

  // Rows follow display order. The sort is stable, so reads with equal order keep their list
  // order.
  std::stable_sort(m_VisibleMembers.begin(), m_VisibleMembers.end(),
                   [](const CContigMember* a, const CContigMember* b) { return a->m_nDisplayOrder < b->m_nDisplayOrder; });

  // The reference row: a reference read near the first visible read that
  // overlaps the visible columns.
  const CContigMember* reference = nullptr;
  // The search runs forward from the first visible read, then backward, and takes the nearest
  // reference found. The row is shown only when that read overlaps m_nFirstColumn..last.
  const CContigMember* from = first ? first : m_pContig->m_pFirstMember;
  for (const CContigMember* m = from; m && !reference; m = m->m_pNext)
    if (m->m_bReference) reference = m;
  for (const CContigMember* m = from; m && !reference; m = m->m_pPrev)
    if (m->m_bReference) reference = m;
  m_bShowReference = reference && reference->m_nOffset < last && reference->GetEnd() > m_nFirstColumn;

  const int rows = int(m_VisibleMembers.size());
  // The divider is recomputed when the rows or reference changed, or when it is 0, as OnSize
  // leaves it. A fixed pane height keeps the current divider only when it is non-zero.
  if (m_bShowReference != oldReference || size_t(rows) != oldRows || first != oldFirst || lastPlaced != oldLast ||
      m_nDividerY == 0) {
    m_nDividerY = contigview::DividerY(ConsensusRows(), rows, LineHeight(), client.Height(), anyTraces,
                                       m_bFixedPaneHeight && m_nDividerY != 0, m_nDividerY);
    Invalidate(TRUE);
    UpdateRowScrollRange(rows);
  }
  // A changed name width moves every column, so the whole view is repainted.
  if (m_nNameWidth != oldWidth) {
    Invalidate(TRUE);
    SetCaret(-1);
  }
  m_nVisibleRows = rows;
}

// Must run after anything that changes the length, pitch, client size or visible reads, since it
// recomputes the rows before setting the ranges.
void CContigView::UpdateScrollBars() {
  if (!m_pContig) return;
  CRect client;
  GetClientRect(&client);
  CClientDC dc(this);
  UpdateRows(&dc, client);

  const int p = std::max(m_nColumnPitch, 1);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
  info.nMin = 0;
  // The range is the length plus 2, less the columns that fit right of the names. Example: length
  // 1000, client 900, names 100 and pitch 8 give 1002-100 = 902. The range is clamped to
  // 0..INT32_MAX, with no page size.
  info.nMax = int(std::clamp<int64_t>(GetLength() + 2 - (client.Width() - m_nNameWidth) / p, 0, INT32_MAX));
  info.nPage = 0;
  info.nPos = int(std::clamp<int64_t>(m_nFirstColumn, 0, INT32_MAX));
  SetScrollInfo(SB_HORZ, &info, TRUE);

  int traced = 0;
  for (CContigMember* m : m_VisibleMembers) traced += m->m_traces.GetPointCount() > 0;
  // Bands share the pane below the divider among the visible traced reads.
  const contigview::BandLayout bands = contigview::ComputeBands(client.Height() - m_nDividerY, traced);
  const int oldBand = m_nBandHeight;
  m_nBandHeight = bands.bandHeight;
  if (m_wndTraceScroll.GetSafeHwnd()) {
    // The lower bar is enabled only when the bands overflow, and its position is kept within the
    // new range. Otherwise it is reset to 0 and disabled.
    if (bands.barEnabled) {
      SCROLLINFO lower;
      lower.fMask = SIF_RANGE | SIF_POS;
      lower.nMin = 0;
      lower.nMax = bands.barMax;
      lower.nPos = std::clamp(m_wndTraceScroll.GetScrollPos(), 0, bands.barMax);
      m_wndTraceScroll.SetScrollInfo(&lower, TRUE);
      m_wndTraceScroll.EnableScrollBar(ESB_ENABLE_BOTH);
    } else {
      m_wndTraceScroll.SetScrollPos(0, TRUE);
      m_wndTraceScroll.EnableScrollBar(ESB_DISABLE_BOTH);
    }
  }
  if (m_nBandHeight != oldBand) Invalidate(TRUE);
}

// Lays out two bars on the frame's host window at the right edge, one scroll-bar width wide. The
// row bar runs from the top to the divider, and the trace bar from the divider to the bottom.
void CContigView::PositionScrollBars(int cx, int cy) {
  auto* frame = dynamic_cast<CContigFrame*>(GetParentFrame());
  CWnd* parent = frame ? frame->GetBarParent() : nullptr;
  if (!parent) return;
  const int s = GetSystemMetrics(SM_CXVSCROLL);
  // The divider is kept within the client height, so neither bar gets a negative height.
  const int d = std::clamp(m_nDividerY, 0, std::max(cy, 0));
  // The bars are created on the first call, with the trace bar disabled until UpdateScrollBars
  // finds overflowing bands.
  if (!m_wndRowScroll.GetSafeHwnd()) {
    m_wndRowScroll.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(cx - s, 0, cx, d), parent, IDC_CONTIG_ROW_SCROLL);
    m_wndTraceScroll.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(cx - s, d, cx, cy), parent,
                            IDC_CONTIG_TRACE_SCROLL);
    m_wndTraceScroll.EnableScrollBar(ESB_DISABLE_BOTH);
  }
  m_wndRowScroll.MoveWindow(cx - s, 0, s, d);
  m_wndTraceScroll.MoveWindow(cx - s, d, s, std::max(cy - d, 0));
}

// The bars are repositioned first, since the divider may have moved. The range is then the number
// of rows that do not fit above the divider.
void CContigView::UpdateRowScrollRange(int64_t rows) {
  auto* frame = dynamic_cast<CContigFrame*>(GetParentFrame());
  QWidget* client = frame && frame->GetBarParent() ? frame->GetBarParent()->GetWidget() : nullptr;
  if (client) PositionScrollBars(client->width(), client->height());
  if (!m_wndRowScroll.GetSafeHwnd()) return;
  const int h = std::max(LineHeight(), 1);
  // Example: h=16, divider 287, 20 reads and 5 consensus rows give 25 - 289/16 = 25-18 = 7.
  const int64_t range = std::max<int64_t>(0, rows + ConsensusRows() - (int64_t(m_nDividerY) + 2) / h);
  int minPos = 0, maxPos = 0;
  m_wndRowScroll.GetScrollRange(&minPos, &maxPos);
  // The range is set when it is 0 or differs from the bar's maximum. The bar is enabled only for a
  // non-zero range.
  if (range == 0 || range != maxPos) m_wndRowScroll.SetScrollRange(0, int(std::min<int64_t>(range, INT32_MAX)), TRUE);
  m_wndRowScroll.EnableScrollBar(range != 0 ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
}

// ------------------------------------------------------------ frame messages

void CContigView::OnInitialUpdate() {
  // The caption is set even when no contig is attached yet.
  if (auto* frame = dynamic_cast<CContigFrame*>(GetParentFrame())) frame->UpdateTitle();
  if (!m_pContig) return;
  UpdateScrollBars();
  AutoYZoomVisible();
  // A new window opens on the first disputed column after column 0.
  SendMessage(WM_COMMAND, ID_NEXT_ERROR, 0);
}

void CContigView::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
  // The lock button is synced before the base class activates the view.
  UpdateLockButton();
  CFindView::OnActivateView(activate, activated, deactivated);
}

// A zero width, a missing contig, or a closing window skips the layout.
void CContigView::OnSize(UINT, int cx, int) {
  if (cx == 0 || !m_pContig || m_bClosing) return;
  // Resetting the divider to 0 makes UpdateRows recompute it for the new height, unless the pane
  // height is fixed.
  if (!m_bFixedPaneHeight) m_nDividerY = 0;
  UpdateScrollBars();
  if (m_nRevealColumn >= 0) EnsureColumnVisible(m_nRevealColumn);
  Invalidate(TRUE);
  SetCaret(-1);
}

LRESULT CContigView::OnFrameActivated(WPARAM, LPARAM) {
  SyncZoomBar();
  return 0;
}

LRESULT CContigView::OnQueryOverwrite(WPARAM, LPARAM) { return m_bInsertMode ? 0 : 1; }

// Slider notifications are told apart by the slider's id in wParam. The new value is read from the
// NMSLIDER in lParam.
LRESULT CContigView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && (wParam == IDC_XZOOM_SLIDER || wParam == IDC_YZOOM_SLIDER)) {
    const auto* n = reinterpret_cast<const NMSLIDER*>(lParam);
    if (wParam == IDC_XZOOM_SLIDER)
      OnXZoom(n->value);
    else
      OnYZoom(n->value);
    return 0;
  }
  return CFindView::WindowProc(message, wParam, lParam);
}

void CContigView::OnXZoom(int value) {
  // One zoom for contig and chromatogram windows.
  g_nTraceXZoom = value;
  const int w = CharWidth();
  // A value of 2048 makes the pitch one character width, and 4096 doubles it. The pitch never
  // drops below 1. SyncZoomBar inverts this, so the starting pitch of w+1 with w=7 shows as
  // 8*2048/7 = 2340.
  m_nColumnPitch = int(int64_t(value) * w / 2048);
  if (m_nColumnPitch <= 0) m_nColumnPitch = 1;
  UpdateScrollBars();
  Invalidate(TRUE);
  SetCaret(-1);
}

// The vertical zoom belongs to the selected read. With no selection it is ignored.
void CContigView::OnYZoom(int value) {
  if (!m_pSelMember) return;
  m_pSelMember->m_nTraceScale = value;
  Invalidate(TRUE);
}

// The lock toggles only when the document allows it, but the button is refreshed either way.
void CContigView::OnLock() {
  CSeqProject* doc = GetDocument();
  if (doc && doc->CanLock()) doc->m_bLocked = !doc->m_bLocked;
  UpdateLockButton();
}

// Does nothing outside a contig frame. The vertical slider is updated only when a read is
// selected.
void CContigView::SyncZoomBar() {
  if (!dynamic_cast<CContigFrame*>(GetParentFrame())) return;
  const int w = std::max(CharWidth(), 1);
  if (g_ContigBars.xSlider)
    g_ContigBars.xSlider->SendMessage(WM_SLIDER_SETVALUE, WPARAM(int64_t(m_nColumnPitch) * 2048 / w));
  if (g_ContigBars.ySlider && m_pSelMember)
    g_ContigBars.ySlider->SendMessage(WM_SLIDER_SETVALUE, WPARAM(m_pSelMember->m_nTraceScale));
}

void CContigView::UpdateLockButton() {
  CSeqProject* doc = GetDocument();
  if (!doc || !g_ContigBars.toolBar || !dynamic_cast<CContigFrame*>(GetParentFrame())) return;
  SetLockIcon(g_ContigBars.toolBar, doc->m_bLocked);
}

// ------------------------------------------------------------ opening

void CSeqProject::OpenContigWindow(CContig* contig) {
  // When the contig already has a window, that window is brought forward and no second one opens.
  for (CView* v : GetViews())
    if (auto* view = dynamic_cast<CContigView*>(v); view && view->m_pContig == contig) {
      if (CFrameWnd* frame = view->GetParentFrame()) frame->ActivateFrame();
      return;
    }
  CFrameWnd* frame = g_pContigTemplate ? g_pContigTemplate->CreateNewFrame(this, nullptr) : nullptr;
  auto* contigFrame = dynamic_cast<CContigFrame*>(frame);
  // If the frame cannot be created, or has no contig view, any partly built frame is destroyed and
  // the user is told.
  if (!contigFrame || !contigFrame->m_pView) {
    if (frame) frame->DestroyWindow();
    AfxMessageBox(IDP_FAILED_TO_CREATE_DOC);
    return;
  }
  // The contig is set before InitialUpdateFrame, so OnInitialUpdate sees it.
  contigFrame->m_pView->m_pContig = contig;
  // Contig windows carry their own captions: only the project's list
  // windows are numbered ":n" among themselves.
  std::vector<CFrameWnd*> lists;
  // Distinct non-contig frames among the project's views are gathered once each.
  for (CView* v : GetViews())
    if (CFrameWnd* f = v->GetParentFrame(); f && !dynamic_cast<CContigFrame*>(f) &&
                                            std::find(lists.begin(), lists.end(), f) == lists.end())
      lists.push_back(f);
  // With two or more list frames they are numbered 1, 2, and so on. A single list frame gets 0.
  for (size_t i = 0; i < lists.size(); ++i) {
    lists[i]->m_nWindow = lists.size() > 1 ? UINT(i + 1) : 0;
    lists[i]->OnUpdateFrameTitle(TRUE);
  }
  contigFrame->m_nWindow = 0;
  g_pContigTemplate->InitialUpdateFrame(frame, this, TRUE);
}

// The template ties the project document to the contig frame and view. OpenContigWindow builds its
// frames from it.
void RegisterContigTemplate() {
  g_pContigTemplate = new CMultiDocTemplate(IDR_CONTIG, RUNTIME_CLASS(CSeqProject), RUNTIME_CLASS(CContigFrame),
                                            RUNTIME_CLASS(CContigView));
  AfxGetApp()->AddDocTemplate(g_pContigTemplate);
}

/*
 * Shows one sequencing read as a chromatogram: a child frame that brings in the shared toolbar,
 * X/Y zoom bar and extra menu sections while it is active, and a view that draws the original
 * calls, base numbers, called bases, quality bars and translations above the traces. Horizontal
 * positions are samples: m_nXZoom is pixels per sample times 2048, m_nScroll the first visible
 * sample, and SampleX and SampleAt convert between samples and pixels. The view's position is
 * either m_nSelection (a base index) or m_nCaret (a sample between bases); a mouse click clears
 * both before setting at most one of them. Typing, deleting and peak drags go to the document,
 * which answers with a CUpdateRange hint that OnUpdate turns into a new selection and a repaint.
 * The zoom sliders report to the active view through WM_NOTIFY, and the view pushes its zoom back
 * to them with WM_SLIDER_SETVALUE on activation and focus.
 */
#include "seqwin/TraceView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "platform/App.h"
#include "platform/Dc.h"
#include "platform/EditView.h"
#include "platform/Print.h"
#include "platform/ZoomSlider.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/Residues.h"
#include "seqwin/TraceDoc.h"
#include "seqwin/SeqClipboard.h"
#include "seqwin/SeqFind.h"
#include "seqwin/SeqFrame.h"
#include "seqwin/SeqNewDocs.h"
#include "seqwin/SeqWindows.h"
#include "seqwin/TraceDraw.h"
#include "shell/AppCommands.h"
#include "shell/FontCache.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "shell/WindowMenuKeys.h"

// One set of bars and menus for every chromatogram frame: MakeTraceBars builds them on the first
// frame's creation, and each frame's activation puts them into the main window.
TraceFrameBars g_TraceBars;

namespace traceview {
// Pixel to sample with rounding: h is half a sample's width in whole pixels, added with 1 before
// dividing by pixels per sample. For xZoom 8192 (4 px a sample), h is 2 and x = 9 gives (9 + 1 +
// 2) * 2048 / 8192 = 3 samples past the scroll. A zoom of zero or less gives the scroll itself.
int64_t SampleAt(int x, int xZoom, int64_t scroll) {
  if (xZoom <= 0) return scroll;
  const int64_t h = (xZoom >> 11) / 2;
  return ((int64_t(x) + 1 + h) * 2048) / xZoom + scroll;
}

// The Y zoom at which the tallest value in view fills what the overall maximum fills at 32. For a
// maximum of 2000 and 500 in view: 2000 * 32 / 500 = 128. An empty view (no height) keeps the unit
// scale 32.
int AutoYZoom(int maximum, int maxInView) {
  if (maxInView <= 0) return 32;
  return int(int64_t(maximum) * 32 / maxInView);
}
}  // namespace traceview

using traceview::SampleX;

namespace {
// Background of the trimmed ends in OnDraw.
constexpr COLORREF kTrimShade = 0xD7FFFF;  // RGB(255, 255, 215)

// Nothing happens before the main frame exists; this file writes notices to pane 0 and the
// position readout to pane 1.
void SetStatusPane(int pane, const std::u16string& text) {
  if (CMainFrame* main = CMainFrame::Get()) main->GetStatusBar()->SetPaneText(pane, text.c_str());
}

// Null when the active view is not a chromatogram view; it is the sliders' notify target and tells
// a view whether it is the active one.
CWnd* ActiveTraceView() {
  CMainFrame* main = CMainFrame::Get();
  CView* view = main ? main->GetActiveView() : nullptr;
  return dynamic_cast<CTraceView*>(view);
}

// Each part is built once: the toolbar and zoom bar behind their own null checks, the menu
// sections behind Built(), so later frames only reuse them.
void MakeTraceBars() {
  CMainFrame* main = CMainFrame::Get();
  if (!main) return;
  if (!g_TraceBars.toolBar)
    g_TraceBars.toolBar = main->CreateToolBar(IDR_TRACE);
  // The sliders speak to the active chromatogram view.
  if (!g_TraceBars.dialogBar) g_TraceBars.dialogBar = MakeXYZoomBar(g_TraceBars.xSlider, g_TraceBars.ySlider, ActiveTraceView);
  if (g_TraceBars.menus.Built()) return;
  WindowMenuSections& menus = g_TraceBars.menus;
  menus.Add(main, "&File",
            {{ID_FILE_INFORMATION, "&Information...", "Ctrl+I"},
             {ID_FASTA_MULTI_EXPORT, "F&ASTA Multiple Export...", ""}});
  menus.Add(main, "&Edit",
            {{ID_COPY_FASTA, "Copy in F&ASTA Format", "Ctrl+B"}, {ID_COPY_FASTQ, "Cop&y in FASTQ Format", "Ctrl+Q"},
             {ID_COPY_CHROMATOGRAM, "Copy C&hromatogram...", ""}, {0, nullptr, nullptr},
             {ID_SHOW_CHROMATOGRAM, "Show Chro&matogram", "Ctrl+G"},
             {ID_SHOW_SEQ_EDITOR, "Show &Sequence Editor", "Ctrl+Shift+S"},
             {ID_REVERSE_COMPLEMENT, "Re&verse+Complement", "Ctrl+="}, {0, nullptr, nullptr},
             {ID_SET_LEFT_TRIM, "Set &Left Trim", "Alt+L"}, {ID_SET_RIGHT_TRIM, "Set &Right Trim", "Alt+R"},
             {ID_CLEAR_LEFT_TRIM, "Clear L&eft Trim", "Ctrl+Alt+L"},
             {ID_CLEAR_RIGHT_TRIM, "Clear R&ight Trim", "Ctrl+Alt+R"},
             {ID_TRIM_VECTOR, "Trim Vector Se&quences", "Alt+V"},
             {ID_TRIM_LOW_QUALITY, "Tr&im Low Quality", "Ctrl+Alt+Q"},
             {ID_DELETE_TRIMMED, "&Delete Trimmed Sequences", "Alt+D"},
             {ID_COPY_ORIGINAL, "Copy &Original to Edited", ""}, {0, nullptr, nullptr},
             {ID_NEXT_N, "&Next \"N\"", "Ctrl+N"}, {ID_NEXT_REDUNDANT, "Ne&xt Redundant", "Ctrl+R"},
             {ID_NEXT_DOUBLE_PEAK, "Next &Double Peak", "Ctrl+D"}, {0, nullptr, nullptr},
             {ID_EDIT_GENETIC_CODE, "&Genetic Code...", ""},
             {ID_EDIT_TO_UPPER, "To &Upper", "", "Convert Case"},
             {ID_EDIT_TO_LOWER, "To &Lower", "", "Convert Case"},
             {ID_STRAND_LINEAR, "&Linear", "", "Strand Type"},
             {ID_STRAND_CIRCULAR, "&Circular", "", "Strand Type"},
             {ID_SET_ORIGIN, "Set Number&ing Origin", ""}});
  menus.Add(main, "&Analysis",
            {{ID_RESTRICTION_MAP, "&Restriction Enzyme...", "Ctrl+Shift+R"},
             {ID_ORF_MAP, "&Open Reading Frames...", "Alt+O"},
             {ID_DEGENERACY_PLOT, "&Degeneracy Plot...", "Alt+G"},
             {ID_BLAST_SEARCH, "&BLAST Search...", "Ctrl+Alt+B"}, {0, nullptr, nullptr},
             {ID_TRANSLATE_ALL, "&All", "", "&Translate"}, {ID_TRANSLATE_REV_ALL, "Re&versed All", "", "&Translate"},
             {0, nullptr, nullptr}, {ID_FORMAT_SEQUENCE, "&Format Sequence...", ""},
             {ID_FORMAT_PDF, "Format Sequence &PDF...", ""}, {0, nullptr, nullptr},
             {ID_CLUSTALW, "&ClustalW Multiple Alignment...", ""}});
  menus.Add(main, "&Options",
            {{ID_AUTO_YZOOM, "&Auto Y-Zoom", ""}, {ID_SHOW_ORIGINAL, "Show Ori&ginal Sequence", ""},
             {ID_SHOW_QUALITY, "Show &Quality", "Alt+Q"}, {ID_SHOW_TRANSLATIONS, "Show &Translations", "Alt+T"},
             {ID_CONTINUOUS_EDIT, "&Continuous Edit", ""}});
}

// Shows or hides every section added in MakeTraceBars together.
void ShowTraceMenu(bool show) { g_TraceBars.menus.Show(show); }
}  // namespace

// Lays out "X", the horizontal slider, "Y", the vertical slider in one row; the sliders are stored
// in the caller's pointers and their widgets are parented to the bar. Both get the same notify
// function, which names the window their changes go to.
QWidget* MakeXYZoomBar(std::unique_ptr<CZoomSlider>& x, std::unique_ptr<CZoomSlider>& y,
                       const std::function<CWnd*()>& notify) {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 0, 4, 0);
  row->addWidget(new QLabel(QStringLiteral("X")));
  x = std::make_unique<CZoomSlider>(CZoomSlider::kHorizontal, bar);
  row->addWidget(x->GetWidget());
  row->addWidget(new QLabel(QStringLiteral("Y")));
  y = std::make_unique<CZoomSlider>(CZoomSlider::kVertical, bar);
  row->addWidget(y->GetWidget());
  row->addStretch();
  x->m_notifyTarget = y->m_notifyTarget = notify;
  return bar;
}

// ------------------------------------------------------------ frame

IMPLEMENT_DYNCREATE(CTraceFrm, CMDIChildWnd)

int CTraceFrm::OnCreate(CCreateContext*) {
  // The bars must exist before the first OnMDIActivate installs them.
  MakeTraceBars();
  // The frame keeps its width and takes the chromatogram height.
  if (QWidget* w = GetWidget()) w->resize(w->width(), std::max(g_nTraceWinY, 120));
  return 0;
}

// Three cases: this frame activated installs the shared bars and menus and tells its view to sync
// the sliders; no frame activated removes the bands and hides the menus; a frame of another kind
// activated hides only the menus. Another chromatogram frame changes nothing here, as its own
// activation installs the same shared bars.
void CTraceFrm::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
  CMainFrame* main = CMainFrame::Get();
  if (!main) return;
  if (activate && activated == this) {
    main->SetToolBarBand(g_TraceBars.toolBar);
    main->SetDialogBarBand(g_TraceBars.dialogBar);
    ShowTraceMenu(true);
    // Handled in WindowProc by SyncZoomBar, so the sliders show this view's zoom.
    if (CView* view = GetActiveView()) view->SendMessage(WM_FRAME_ACTIVATED, 0, 0);
  } else if (!activated) {
    main->SetToolBarBand(nullptr);
    main->SetDialogBarBand(nullptr);
    ShowTraceMenu(false);
  } else if (!dynamic_cast<CTraceFrm*>(activated)) {
    ShowTraceMenu(false);
  }
  // Whatever the state, a peak move in progress ends with the activation.
  if (!activate)
    if (auto* view = dynamic_cast<CTraceView*>(GetActiveView()))
      if (CTraceSeqDoc* doc = view->GetDocument()) doc->CommitPeakMove();
}

void CTraceFrm::PostNcDestroy() {
  // Passes a test that recognises chromatogram frames and the function that shows or hides their
  // menus.
  EndWindowMenuOnClose(
      this, [](CMDIChildWnd* w) { return dynamic_cast<CTraceFrm*>(w) != nullptr; }, ShowTraceMenu);
  CMDIChildWnd::PostNcDestroy();
}

// ------------------------------------------------------------ view

IMPLEMENT_DYNCREATE(CTraceView, CFindView)

BEGIN_MESSAGE_MAP(CTraceView, CFindView)
  ON_COMMAND(ID_AUTO_YZOOM, OnAutoYZoom)
  ON_UPDATE_COMMAND_UI(ID_AUTO_YZOOM, OnUpdateAutoYZoom)
  ON_COMMAND(ID_SHOW_ORIGINAL, OnShowOriginal)
  ON_UPDATE_COMMAND_UI(ID_SHOW_ORIGINAL, OnUpdateShowOriginal)
  ON_COMMAND(ID_SHOW_QUALITY, OnShowQuality)
  ON_UPDATE_COMMAND_UI(ID_SHOW_QUALITY, OnUpdateShowQuality)
  ON_COMMAND(ID_SHOW_TRANSLATIONS, OnShowTranslations)
  ON_UPDATE_COMMAND_UI(ID_SHOW_TRANSLATIONS, OnUpdateShowTranslations)
  ON_COMMAND(ID_SET_LEFT_TRIM, OnSetLeftTrim)
  ON_UPDATE_COMMAND_UI(ID_SET_LEFT_TRIM, OnUpdateSetLeftTrim)
  ON_COMMAND(ID_SET_RIGHT_TRIM, OnSetRightTrim)
  ON_UPDATE_COMMAND_UI(ID_SET_RIGHT_TRIM, OnUpdateSetRightTrim)
  ON_COMMAND(ID_NEXT_N, OnNextN)
  ON_COMMAND(ID_NEXT_REDUNDANT, OnNextRedundant)
  ON_COMMAND(ID_NEXT_DOUBLE_PEAK, OnNextDoublePeak)
  ON_COMMAND(ID_CONTINUOUS_EDIT, OnContinuousEdit)
  ON_UPDATE_COMMAND_UI(ID_CONTINUOUS_EDIT, OnUpdateContinuousEdit)
  ON_COMMAND(ID_SET_ORIGIN, OnSetOrigin)
  ON_UPDATE_COMMAND_UI(ID_SET_ORIGIN, OnUpdateSetOrigin)
  ON_COMMAND(ID_LOCK, OnLock)
  ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
  ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateAlways)
  ON_COMMAND(ID_COPY_FASTA, OnCopyFasta)
  ON_UPDATE_COMMAND_UI(ID_COPY_FASTA, OnUpdateAlways)
  ON_COMMAND(ID_COPY_FASTQ, OnCopyFastq)
  ON_UPDATE_COMMAND_UI(ID_COPY_FASTQ, OnUpdateCopyFastq)
  ON_COMMAND(ID_TRANSLATE_ALL, OnTranslateAll)
  ON_UPDATE_COMMAND_UI(ID_TRANSLATE_ALL, OnUpdateAlways)
  ON_COMMAND(ID_TRANSLATE_REV_ALL, OnTranslateReversedAll)
  ON_UPDATE_COMMAND_UI(ID_TRANSLATE_REV_ALL, OnUpdateAlways)
  ON_COMMAND(ID_FORMAT_SEQUENCE, OnFormatSequence)
  ON_UPDATE_COMMAND_UI(ID_FORMAT_SEQUENCE, OnUpdateFormatSequence)
  ON_COMMAND(ID_COPY_CHROMATOGRAM, OnCopyChromatogram)
  ON_UPDATE_COMMAND_UI(ID_COPY_CHROMATOGRAM, OnUpdateAlways)
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrintDirect)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
  ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
END_MESSAGE_MAP()

CTraceView::CTraceView() {
  // A saved X zoom of 0 means fit mode; the view then starts at 2048 (one pixel a sample) until
  // FitToWindow runs. Negative values also start at 2048 but not in fit mode.
  m_nXZoom = g_nTraceXZoom >= 1 ? g_nTraceXZoom : 2048;
  m_bFitMode = g_nTraceXZoom == 0;
  // 32 is the unit Y scale, the same AutoYZoom returns for an empty view.
  m_nYZoom = g_nTraceYZoom >= 1 ? g_nTraceYZoom : 32;
  m_bShowTranslation = g_bTraceTranslate;
  m_bShowOriginal = g_bShowOrig;
  m_bShowQuality = g_bShowQuality;
}

CTraceView::~CTraceView() = default;

// Null when no document is attached or it is not a chromatogram document.
CTraceSeqDoc* CTraceView::GetDocument() const { return dynamic_cast<CTraceSeqDoc*>(m_pDocument); }

// Needs a chromatogram document attached.
CTraces& CTraceView::GetTraces() const { return GetDocument()->GetTraces(); }

FontSizeEntry& CTraceView::Courier12() const { return g_CourierFont.GetSize(12); }
FontSizeEntry& CTraceView::Courier9() const { return g_CourierFont.GetSize(9); }

int CTraceView::LineHeight() const { return Courier12().m_nLineHeight; }

// Two thirds of a line, rounded up: a line of 15 gives 15 - 5 = 10. Zero when hidden or the read
// has no qualities.
int CTraceView::QualityHeight() const {
  CTraceSeqDoc* doc = GetDocument();
  if (!m_bShowQuality || !doc || !doc->GetTraceSequence().HasQuality()) return 0;
  const int m = LineHeight();
  return m - m / 3;
}

int CTraceView::OriginalHeight() const { return m_bShowOriginal ? Courier9().m_nLineHeight - 1 : 0; }

// The row where clicks hit bases: under the original calls, one line of base numbers and the
// quality bars. With a Courier 9 line of 12, lines of 15 and qualities shown: 11 + 15 + 10 = 36.
int CTraceView::BaseRowTop() const { return OriginalHeight() + LineHeight() + QualityHeight(); }

// Below the base row and the two translation lines when shown; SetCursorLine reads trace values
// only from here down.
int CTraceView::TraceTop() const { return BaseRowTop() + LineHeight() + (m_bShowTranslation ? 2 * LineHeight() : 0); }

int CTraceView::ClientWidth() const {
  RECT r;
  GetClientRect(&r);
  return r.right - r.left;
}

int CTraceView::ClientHeight() const {
  RECT r;
  GetClientRect(&r);
  return r.bottom - r.top;
}

// ------------------------------------------------------------ zoom and scroll

void CTraceView::UpdateScrollRange() {
  // The range ends at the point count less one screen of samples plus 8, so the last samples can
  // scroll 8 samples short of the right edge. For 10000 points and 800 visible the maximum is
  // 9208; a shorter trace gives 0, and the position is clamped into the range.
  const int64_t points = GetTraces().GetPointCount();
  const int64_t r = points - VisibleSamples() + 8;
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
  info.nMin = 0;
  info.nMax = r < 0 ? 0 : int(std::min<int64_t>(r, INT32_MAX));
  info.nPage = 0;
  info.nPos = int(std::clamp<int64_t>(m_nScroll, 0, info.nMax));
  SetScrollInfo(SB_HORZ, &info, TRUE);
}

// Only with the global Auto Y-Zoom on: compares the overall maximum with the maximum over the
// visible samples from m_nScroll. A result of 0 is stored as 1 so the traces never get a zero
// scale; the slider follows only for the active view.
void CTraceView::ApplyAutoYZoom() {
  if (!g_bAutoYZoom || !GetDocument()) return;
  const CTraces& t = GetTraces();
  const int64_t v = VisibleSamples();
  const int h = t.GetMaxInRange(int(std::clamp<int64_t>(m_nScroll, 0, INT32_MAX)), int(std::min<int64_t>(v, INT32_MAX)));
  const int z = traceview::AutoYZoom(t.GetMaximum(), h);
  if (z == m_nYZoom) return;
  m_nYZoom = z == 0 ? 1 : z;
  Invalidate(TRUE);
  SendYZoomToSlider();
}

void CTraceView::ScrollToSample(int64_t s) {
  const int64_t points = GetTraces().GetPointCount();
  const int64_t v = VisibleSamples();
  // Scrolled no further than the scroll range's end (point count less visible samples plus 8).
  const int64_t n = s < 0 ? 0 : std::min<int64_t>(s, points - v + 8);
  // The shift in pixels between the old and new first sample, as SampleX gives them; a shift wider
  // than the client area repaints everything, a smaller one scrolls the window contents and
  // repaints only the uncovered part.
  const int64_t dx = SampleX(m_nScroll, m_nXZoom) - SampleX(n, m_nXZoom);
  m_nScroll = n;
  if (std::llabs(dx) > ClientWidth())
    Invalidate(TRUE);
  else if (dx != 0)
    ScrollWindow(int(dx), 0);
  SetScrollPos(SB_HORZ, int(std::max<int64_t>(n, 0)), TRUE);
  ApplyAutoYZoom();
}

// The base to show is the selection, else the base at the caret's sample. Without either the view
// only repaints. A peak lying inside the view with a margin of the Courier 12 average width
// (counted in samples here) keeps the scroll; otherwise the peak is centred, clamped to [0, points
// - visible]: peak 5000 with 800 visible scrolls to 4600.
void CTraceView::EnsureSelectionVisible() {
  CTraceSeqDoc* doc = GetDocument();
  const int64_t v = VisibleSamples();
  int64_t k = m_nSelection;
  if (k < 0 && m_nCaret >= 0) k = doc->GetTraceSequence().FindBaseAtSample(m_nCaret);
  if (k < 0) {
    Invalidate(TRUE);
    UpdateStatusText();
    return;
  }
  const int64_t p = doc->GetPeakClamped(k);
  const int w = Courier12().m_nAveWidth;
  if (p - w >= m_nScroll && v >= p + w - m_nScroll) {
    Invalidate(TRUE);
    UpdateStatusText();
    return;
  }
  const int64_t points = GetTraces().GetPointCount();
  m_nScroll = std::max<int64_t>(0, std::min<int64_t>(p - v / 2, points - v));
  SetScrollPos(SB_HORZ, int(m_nScroll), TRUE);
  Invalidate(TRUE);
  ApplyAutoYZoom();
  UpdateStatusText();
}

// With a selected base, "Base n" counts from the numbering origin: selection 9 with origin 4 reads
// Base 6, plus its quality when the read has qualities. Otherwise "X:" gives the sample under the
// measuring line (its pixel times 2048 over the zoom, plus the scroll) or the caret's sample, and
// "Y:" the trace value only while the line is shown, has a reading and no caret is set.
void CTraceView::UpdateStatusText() {
  CTraceSeqDoc* doc = GetDocument();
  if (!doc) return;
  const CTraceSequence& s = doc->GetTraceSequence();
  std::u16string text;
  char line[96];
  if (m_nSelection >= 0 && m_nSelection < s.GetLength()) {
    const long long number = m_nSelection - doc->m_nOrigin + 1;
    if (s.HasQuality())
      std::snprintf(line, sizeof line, "Base %lld  Quality %d", number, int(*s.GetQualityData(m_nSelection)));
    else
      std::snprintf(line, sizeof line, "Base %lld", number);
    text = Utf8ToUtf16(line);
  } else {
    const int64_t n = m_nCursorX >= 0 ? int64_t(m_nCursorX) * 2048 / m_nXZoom + m_nScroll : m_nCaret;
    if (n >= 0) {
      std::snprintf(line, sizeof line, "X: %lld", static_cast<long long>(n));
      text = Utf8ToUtf16(line);
    }
    if (m_nCursorX >= 0 && m_nReadout >= 0 && m_nCaret < 0) {
      std::snprintf(line, sizeof line, " Y: %d", m_nReadout);
      text += Utf8ToUtf16(line);
    }
  }
  // Kept so OnSetFocus can restore the pane when this view gets focus again.
  m_strStatus = text;
  SetStatusPane(1, text);
}

void CTraceView::SyncZoomBar() {
  // Fit mode sends 0, the slider's fit position.
  if (g_TraceBars.xSlider) g_TraceBars.xSlider->SendMessage(WM_SLIDER_SETVALUE, WPARAM(m_bFitMode ? 0 : m_nXZoom));
  if (g_TraceBars.ySlider) g_TraceBars.ySlider->SendMessage(WM_SLIDER_SETVALUE, WPARAM(m_nYZoom));
}

// Only the active view moves the slider, so background views rescaling themselves do not change
// what the slider shows.
void CTraceView::SendYZoomToSlider() {
  if (g_TraceBars.ySlider && ActiveTraceView() == this)
    g_TraceBars.ySlider->SendMessage(WM_SLIDER_SETVALUE, WPARAM(m_nYZoom));
}

void CTraceView::MoveZoomSlider(UINT control, int pixels) {
  // IDC_XZOOM_SLIDER picks the X slider, any other control the Y slider; nothing happens before
  // the bars are built.
  CZoomSlider* s = (control == IDC_XZOOM_SLIDER ? g_TraceBars.xSlider : g_TraceBars.ySlider).get();
  if (s) s->SendMessage(WM_SLIDER_MOVEBY, WPARAM(pixels));
}

// The raw slider value is saved for new views, 0 meaning fit. In fit mode the zoom is the smaller
// of the current zoom and width * 2048 / points, so fitting only shrinks it: 800 pixels for 8000
// points gives 204, while a current 100 stays 100. An unchanged zoom returns without a repaint.
void CTraceView::SetXZoomFromSlider(int z) {
  g_nTraceXZoom = z;
  m_bFitMode = z == 0;
  const int64_t points = GetTraces().GetPointCount();
  if (z == 0 && points > 0) z = int(std::min<int64_t>(m_nXZoom, int64_t(ClientWidth()) * 2048 / points));
  z = std::max(z, 1);
  if (z == m_nXZoom) return;
  m_nXZoom = z;
  ApplyAutoYZoom();
  UpdateScrollRange();
  Invalidate(TRUE);
}

void CTraceView::SetYZoomFromSlider(int value) {
  // Saved for new views; with Auto Y-Zoom on, the next ApplyAutoYZoom replaces this value.
  m_nYZoom = std::max(value, 1);
  g_nTraceYZoom = m_nYZoom;
  Invalidate(TRUE);
}

void CTraceView::UpdateLockButton() {
  CTraceSeqDoc* doc = GetDocument();
  // The button is only changed for a view sitting in a chromatogram frame, which owns the shared
  // toolbar.
  if (!doc || !g_TraceBars.toolBar || !dynamic_cast<CTraceFrm*>(GetParentFrame())) return;
  SetLockIcon(g_TraceBars.toolBar, doc->m_bLocked);
}

LRESULT CTraceView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_FRAME_ACTIVATED) {
    SyncZoomBar();
    return 0;
  }
  // wParam names the slider and lParam carries its NMSLIDER value; every WM_NOTIFY ends here with
  // 0, none reaches the base class.
  if (message == WM_NOTIFY) {
    const auto* n = reinterpret_cast<const NMSLIDER*>(lParam);
    if (wParam == IDC_XZOOM_SLIDER) SetXZoomFromSlider(n->value);
    if (wParam == IDC_YZOOM_SLIDER) SetYZoomFromSlider(n->value);
    return 0;
  }
  return CFindView::WindowProc(message, wParam, lParam);
}

void CTraceView::OnInitialUpdate() {
  CTraceSeqDoc* doc = GetDocument();
  if (!doc) return;
  // Scroll range first, since the later zoom steps read the visible samples.
  UpdateScrollRange();
  const int scaleMax = GetTraces().GetScaleMax(doc->GetTraceSequence());
  // A trace with no height gives full scale rather than a division by zero.
  m_nYZoom = scaleMax > 0 ? std::max(1, int(int64_t(GetTraces().GetMaximum()) * 32 / scaleMax)) : 32;
  // The setting shows original calls only for documents that have them.
  m_bShowOriginal = m_bShowOriginal && doc->HasOriginalSequence();
  if (m_bFitMode) FitToWindow();
  ApplyAutoYZoom();
}

void CTraceView::FitToWindow() {
  // A window of no width yet (before its first layout) keeps the zoom it has.
  const int64_t points = GetTraces().GetPointCount();
  if (points <= 0 || ClientWidth() <= 0) return;
  // While the window is being opened and laid out the trace follows it (at
  // most one pixel a sample); once shown, a resize only shrinks the zoom to
  // fit, as the slider at 0 does, and never enlarges it.
  const int z = int(std::clamp<int64_t>(int64_t(ClientWidth()) * 2048 / points, 1, m_bShown ? m_nXZoom : 2048));
  if (z == m_nXZoom) return;
  m_nXZoom = z;
  Invalidate(TRUE);
}

void CTraceView::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
  // The lock button shows the lock of this view's document.
  UpdateLockButton();
  CFindView::OnActivateView(activate, activated, deactivated);
}

void CTraceView::OnSize(UINT, int, int) {
  if (!GetDocument()) return;
  // In fit mode a narrower window still shows the whole trace.
  if (m_bFitMode) FitToWindow();
  UpdateScrollRange();
  ApplyAutoYZoom();
}

// Lines move 16 samples and pages a view less 16 samples of overlap; the thumb gives its track
// position. SB_RIGHT asks for a far sample that ScrollToSample clamps to the end; a failed
// GetScrollInfo leaves the view where it is.
void CTraceView::OnHScroll(UINT code, UINT, QScrollBar*) {
  const int64_t v = VisibleSamples();
  int64_t n = m_nScroll;
  switch (code) {
    case SB_LINELEFT: n -= 16; break;
    case SB_LINERIGHT: n += 16; break;
    case SB_PAGELEFT: n -= v - 16; break;
    case SB_PAGERIGHT: n += v - 16; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info;
      if (!GetScrollInfo(SB_HORZ, &info, SIF_TRACKPOS)) return;
      n = info.nTrackPos;
      break;
    }
    case SB_LEFT: n = 0; break;
    case SB_RIGHT: n = 0x3FFFFFFF; break;
    default: break;
  }
  ScrollToSample(n);
}

BOOL CTraceView::OnWheelScroll(UINT flags, int notches, CPoint) {
  // Ctrl+wheel moves the Y slider by the notch count.
  if (flags & MK_CONTROL) {
    MoveZoomSlider(IDC_YZOOM_SLIDER, notches);
    Invalidate(TRUE);
  } else {
    // 100 samples a notch; positive notches move toward sample 0, never past it.
    ScrollToSample(std::max<int64_t>(0, m_nScroll - 100 * int64_t(notches)));
  }
  return TRUE;
}

void CTraceView::OnSetFocus(CWnd* old) {
  CFindView::OnSetFocus(old);  // the Find dialog now searches this read
  // Status first, then the sliders, so the pane and bars show this view once it has focus.
  UpdateStatusText();
  SyncZoomBar();
  // The zoom in use, also in fit mode (the slider sends nothing back).
  if (g_TraceBars.xSlider) g_TraceBars.xSlider->SendMessage(WM_SLIDER_SETVALUE, WPARAM(m_nXZoom));
  // Restores the last text, also when UpdateStatusText returned without a document.
  SetStatusPane(1, m_strStatus);
}

void CTraceView::OnKillFocus(CWnd* next) {
  CFindView::OnKillFocus(next);
  // A drag or Ctrl+arrow peak move does not stay open after focus leaves.
  EndPeakMove();
}

// Called on button down and up, focus loss, Ctrl release and plain arrow moves, so each peak move
// is committed at one of these.
void CTraceView::EndPeakMove() {
  m_bDragging = false;
  if (CTraceSeqDoc* doc = GetDocument()) doc->CommitPeakMove();
}

// ------------------------------------------------------------ updates

void CTraceView::OnUpdate(CView*, LPARAM, CObject* pHint) {
  // Whichever way the update leaves, the status bar of the active view
  // names the base selected now (an undo moves the selection back) with
  // its quality as it is now.
  struct StatusAfterUpdate {
    CTraceView* view;
    // Runs on every return from OnUpdate, after the selection has been adjusted.
    ~StatusAfterUpdate() {
      if (ActiveTraceView() == view) view->UpdateStatusText();
    }
  } status{this};
  // No hint, or a hint of another type, repaints the whole view.
  auto* range = dynamic_cast<CUpdateRange*>(pHint);
  CTraceSeqDoc* doc = GetDocument();
  if (!doc) return;
  const int32_t f = range ? range->m_nFlags : 0;
  // The caret bit is taken off so b names the kind of update alone; 0x1000 is the hint OnSetOrigin
  // sends.
  const int32_t b = f & ~kUpdateCaret;
  if (!range || b == 0x1000) {
    Invalidate(TRUE);
    return;
  }
  // Without Auto Y-Zoom the scale goes back to the unit 32; with it, ApplyAutoYZoom sets the new
  // scale.
  if (b == kUpdateTraceScales) {
    if (!g_bAutoYZoom) {
      m_nYZoom = 32;
      Invalidate(FALSE);
    }
    ApplyAutoYZoom();
    return;
  }
  const int64_t L = doc->GetTraceSequence().GetLength();
  // Mirrors the position: caret 0 of 10000 points becomes 9999, selection 10 of 700 bases becomes
  // 689.
  if (b == kUpdateReversed) {
    if (m_nCaret >= 0) {
      m_nCaret = GetTraces().GetPointCount() - m_nCaret - 1;
      EnsureSelectionVisible();
    } else if (m_nSelection >= 0) {
      m_nSelection = L - m_nSelection - 1;
      EnsureSelectionVisible();
    } else {
      Invalidate(TRUE);
    }
    ApplyAutoYZoom();
    return;
  }
  // Hints with bit 0x200 set repaint everything.
  if (f & 0x200) {
    Invalidate(TRUE);
    return;
  }
  int64_t pos = range->m_nPos;
  const int64_t oldLen = range->m_nOldLen, newLen = range->m_nNewLen;
  // The last base to repaint: one past the new text, one more for a peak update, clamped to the
  // length.
  int64_t end = std::min<int64_t>(L, pos + newLen + 1 + (b == kUpdatePeak ? 1 : 0));
  // Moves the selection with the edit of oldLen bases into newLen at pos. Inserting 2 at 10 moves
  // selection 10 to 12. Deleting 3 at 10 moves selection 20 to 17, and a selection at 12 or 13
  // (inside or just after the deleted bases) to 10.
  if (oldLen != newLen && m_nSelection >= 0) {
    if (newLen > oldLen && m_nSelection >= pos + oldLen) m_nSelection += newLen - oldLen;
    else if (newLen < oldLen && m_nSelection > pos + oldLen) m_nSelection += newLen - oldLen;
    else if (newLen < oldLen && m_nSelection > pos + newLen) m_nSelection = pos + newLen;
  }
  // The left edge of the repaint: the peak of the base before the edit.
  int64_t x0 = doc->GetPeakClamped(std::max<int64_t>(pos - 1, 0));
  // With the caret flag, the caret is cleared and an existing selection moves to pos (at most the
  // last base); a selection before pos widens the repaint to its old peak so its highlight is
  // cleared. An edit out of view recentres on it and repaints everything.
  if (f & kUpdateCaret) {
    const int64_t original = pos;
    m_nCaret = -1;
    if (m_nSelection >= 0) {
      if (m_nSelection < pos) {
        pos = m_nSelection;
        x0 = doc->GetPeakClamped(m_nSelection);
      }
      m_nSelection = std::min(original, L - 1);
    }
    const int64_t v = VisibleSamples();
    if (x0 < m_nScroll || x0 >= m_nScroll + v) {
      m_nScroll = std::max<int64_t>(0, std::min<int64_t>(x0 - v / 2, GetTraces().GetPointCount() - v + 8));
      SetScrollPos(SB_HORZ, int(m_nScroll), TRUE);
      ApplyAutoYZoom();
      Invalidate(TRUE);
      return;
    }
  }
  const int w = Courier12().m_nAveWidth;
  // Pixel bounds padded by the average width; the left edge is 0 for an edit at the start and the
  // right is the client width when the edit reaches the end. Clamping to half the int range keeps
  // the later ±w from overflowing.
  const int left = pos > 0 ? int(std::clamp<int64_t>(SampleX(x0 - m_nScroll, m_nXZoom) - w, INT32_MIN / 2, INT32_MAX / 2)) : 0;
  const int right = end < L && end > 0
                        ? int(std::clamp<int64_t>(SampleX(doc->GetPeakClamped(end - 1) - m_nScroll, m_nXZoom) + w,
                                                  INT32_MIN / 2, INT32_MAX / 2))
                        : ClientWidth();
  // A peak can move past its neighbours: the strip then spans both places.
  CRect strip(std::min(left, right) - w, 0, std::max(left, right) + w, ClientHeight());
  // A peak update repaints the whole width.
  if (b == kUpdatePeak) strip = CRect(0, 0, ClientWidth(), ClientHeight());
  InvalidateRect(&strip, FALSE);
  // With an empty sequence the selection becomes -1.
  m_nSelection = std::min(m_nSelection, L - 1);
}

// ------------------------------------------------------------ drawing

void CTraceView::OnDraw(CDC* dc) {
  CActivityScope act(ActivityBitMask(kActDrawChromatogram));
  // From the first paint on, FitToWindow no longer enlarges the zoom.
  m_bShown = true;
  CTraceSeqDoc* doc = GetDocument();
  if (!doc) return;
  CRect clip;
  dc->GetClipBox(&clip);
  // An empty clip draws nothing.
  if (clip.Width() <= 0 || clip.Height() <= 0) return;
  const CTraceSequence& seq = doc->GetTraceSequence();
  const CTraces& traces = GetTraces();
  CDC mem;
  mem.CreateCompatibleDC(dc);
  // One off-screen image per view, made anew only when the view's size
  // changes; a paint uses its top left corner, clipped to the strip it paints.
  const CSize imageSize(std::max(ClientWidth(), clip.Width()), std::max(ClientHeight(), int(clip.bottom)));
  if (m_offscreen.GetSize() != imageSize) m_offscreen.CreateCompatibleBitmap(dc, imageSize.cx, imageSize.cy);
  CBitmap* oldBmp = mem.SelectObject(&m_offscreen);
  // The bitmap holds only the clip's columns, starting at x 0; the top is 0 so its rows match the
  // window's down to the clip's bottom.
  mem.IntersectClipRect(0, 0, clip.Width(), clip.bottom);
  mem.FillSolidRect(0, 0, clip.Width(), clip.bottom, GetSysColor(COLOR_WINDOW));
  const int step = traceview::NumberingStep(m_nXZoom);
  // e is the trace pixel shown at the clip's left edge; a viewport origin of -e lets everything
  // below draw in trace pixels and land at bitmap column 0.
  const int64_t e64 = SampleX(m_nScroll, m_nXZoom) + clip.left;
  const int e = int(std::clamp<int64_t>(e64, INT32_MIN / 2, INT32_MAX / 2));
  mem.SetViewportOrg(-e, 0);
  // The trimmed ends, shaded.
  const SamplePair trims = seq.GetTrimSamples();
  // A left trim above sample 0 shades from the clip's left to its pixel; a right trim at 0 or more
  // shades from its pixel to the clip's right. Both are limited to the clip width.
  if (trims.first > 0) {
    const int64_t x = SampleX(trims.first, m_nXZoom);
    if (x > e) mem.FillSolidRect(e, 0, int(std::min<int64_t>(x - e, clip.Width())), clip.bottom, kTrimShade);
  }
  if (trims.second >= 0) {
    const int64_t x = SampleX(trims.second, m_nXZoom);
    if (x < e + clip.Width()) {
      const int from = int(std::max<int64_t>(x, e));
      mem.FillSolidRect(from, 0, e + clip.Width() - from, clip.bottom, kTrimShade);
    }
  }
  int y = 0;
  const int m = LineHeight();
  const int q = QualityHeight();
  // Original calls on top in Courier 9; the origin then moves down their line height less 1, the
  // same as OriginalHeight.
  if (m_bShowOriginal && doc->GetOriginalSequence()) {
    const_cast<CTraceSequence*>(doc->GetOriginalSequence())
        ->DrawBasesAtPeaks(&mem, m_nXZoom, -1, false, Courier9(), false, false, 0);
    y = Courier9().m_nLineHeight - 1;
    mem.SetViewportOrg(-e, y);
  }
  // The numbering step comes from the zoom and numbers count from the document's origin.
  seq.DrawBaseNumbers(&mem, Courier12(), m_nXZoom, step, doc->m_nOrigin);
  y += m;
  mem.SetViewportOrg(-e, y);
  // The selected base is highlighted; a caret between bases is drawn as a bar over the base row.
  const_cast<CTraceSequence&>(seq).DrawBasesAtPeaks(&mem, m_nXZoom, m_nSelection, true, Courier12(),
                                                     m_bShowTranslation, q > 0, doc->m_nGeneticCode);
  if (m_nCaret >= 0) DrawCursorBar(&mem, m_nCaret, q, m, m_nXZoom);
  // o is the translation lines plus the quality height between the base row and the traces; the
  // traces get the rest of the client height less 1.
  const int o = (m_bShowTranslation ? 2 * m : 0) + q;
  mem.SetViewportOrg(-e, y + m + o);
  const int height = ClientHeight() - y - m - o - 1;
  if (height > 0) traces.Draw(&mem, height, m_nXZoom, m_nYZoom, 1);
  mem.SetViewportOrg(0, 0);
  // The measuring line over the traces while the button is held there.
  if (m_nCursorX >= clip.left && m_nCursorX < clip.right)
    mem.FillSolidRect(m_nCursorX - clip.left, 0, 1, clip.bottom, GetSysColor(COLOR_WINDOWTEXT));
  // Copies the finished strip to the clip's columns in one step, so the window shows no partly
  // drawn image.
  dc->BitBlt(clip.left, 0, clip.Width(), clip.bottom, &mem, 0, 0, SRCCOPY);
  mem.SelectObject(oldBmp);
}

// ------------------------------------------------------------ mouse

void CTraceView::OnLButtonDown(UINT flags, CPoint point) { OnMouse(WM_LBUTTONDOWN, flags, point); }
void CTraceView::OnLButtonUp(UINT flags, CPoint point) { OnMouse(WM_LBUTTONUP, flags, point); }
void CTraceView::OnMouseMove(UINT flags, CPoint point) { OnMouse(WM_MOUSEMOVE, flags, point); }

void CTraceView::OnMouse(UINT message, UINT flags, CPoint point) {
  CTraceSeqDoc* doc = GetDocument();
  if (!doc) return;
  // The sample under the pointer, rounded as SampleAt does.
  const int64_t s = traceview::SampleAt(point.x, m_nXZoom, m_nScroll);
  const int b0 = BaseRowTop(), b1 = b0 + LineHeight();
  const int w = Courier12().m_nAveWidth;
  if (message == WM_LBUTTONDOWN) {
    // A new press first commits any open peak move; in fit mode clicks do nothing further.
    EndPeakMove();
    if (m_bFitMode) return;
    if (flags & MK_SHIFT) {
      // Shift+click sets the left trim at that sample.
      doc->SetLeftTrimAtSample(int32_t(std::clamp<int64_t>(s, 0, INT32_MAX)));
    } else {
      const int64_t oldSel = m_nSelection;
      const int32_t oldCaret = m_nCaret;
      m_nSelection = -1;
      m_nCaret = -1;
      // The base row repaints so the old highlight or caret bar goes.
      CRect row(0, b0, ClientWidth(), b1);
      InvalidateRect(&row, FALSE);
      // A click in the base row within the trace puts the caret at its sample; a base hit within
      // half a character's width selects that base instead and arms a drag from it. A miss keeps
      // the caret.
      if (point.y >= b0 && point.y < b1 && s < GetTraces().GetPointCount()) {
        m_nCaret = int32_t(std::max<int64_t>(s, 0));
        m_nSelection = doc->GetTraceSequence().HitTestBase(m_nScroll, point.x, w / 2, m_nXZoom);
        if (m_nSelection >= 0) {
          m_nCaret = -1;
          m_nDragAnchor = int32_t(s);
          m_nPressX = point.x;
          m_bDragging = false;
        } else {
          m_nSelection = -1;
        }
      }
      if (oldSel != m_nSelection || oldCaret != m_nCaret) UpdateStatusText();
    }
  } else if (message == WM_MOUSEMOVE) {
    SetStatusPane(0, u"");
    // A drag starts once the pointer is more than 1 pixel from the press, with dragging enabled
    // and an armed anchor; every later move puts the selected base's peak at the sample under the
    // pointer.
    if (g_bEnableDrag && m_nDragAnchor >= 0 && !m_bFitMode) {
      if (!m_bDragging && std::abs(m_nPressX - point.x) > 1) {
        m_bDragging = true;
        doc->BeginPeakMove(m_nSelection);
      }
      if (m_bDragging) doc->SetPeak(m_nSelection, int32_t(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX)));
    }
  } else if (message == WM_LBUTTONUP) {
    // Commits the peak move and disarms the drag.
    EndPeakMove();
    m_nDragAnchor = -1;
  }
  if (QWidget* widget = GetWidget())
    widget->setCursor(!m_bFitMode && point.y >= b0 && point.y < b1 ? Qt::IBeamCursor : Qt::ArrowCursor);
  // The measuring line stays while the button is held (on the press or a move with it down) and
  // goes on release.
  if (!m_bFitMode) SetCursorLine(point.x, point.y, message != WM_LBUTTONUP && (flags & MK_LBUTTON || message == WM_LBUTTONDOWN));
}

// Converts the pointer's height above the bottom into a trace value. For a client height of 400,
// TraceTop 100, Y zoom 32 and maximum 2000: divisor = 297 * 32 * 64 / 2000 = 304, and y = 200
// gives 199 * 2048 / 304 = 1340. A height of 0 or less stays unconverted; only the one-pixel
// columns of the old and new line repaint.
void CTraceView::SetCursorLine(int x, int y, bool buttonHeld) {
  const int oldX = m_nCursorX, oldReadout = m_nReadout;
  const int t = TraceTop();
  if (buttonHeld && y >= t) {
    m_nCursorX = x;
    int readout = ClientHeight() - y - 1;
    const int64_t divisor = int64_t(ClientHeight() - t - 3) * m_nYZoom * 64 / std::max(GetTraces().GetMaximum(), 1);
    // Without room for the traces there is nothing to read.
    if (readout > 0) readout = divisor > 0 ? int(int64_t(readout) * 2048 / divisor) : -1;
    m_nReadout = readout;
  } else {
    m_nCursorX = -1;
  }
  if (oldX != m_nCursorX) {
    if (oldX >= 0) {
      CRect r(oldX, 0, oldX + 1, ClientHeight());
      InvalidateRect(&r, FALSE);
    }
    if (m_nCursorX >= 0) {
      CRect r(m_nCursorX, 0, m_nCursorX + 1, ClientHeight());
      InvalidateRect(&r, FALSE);
    }
  }
  if (oldX != m_nCursorX || oldReadout != m_nReadout) UpdateStatusText();
}

void CTraceView::OnRButtonDown(UINT flags, CPoint point) {
  CTraceSeqDoc* doc = GetDocument();
  if (!doc || m_bFitMode || !(flags & MK_SHIFT)) return;
  // Shift+right click sets the right trim at the sample under the pointer, without SampleAt's
  // rounding.
  const int64_t s = int64_t(point.x) * 2048 / m_nXZoom + m_nScroll;
  doc->SetRightTrimAtSample(int32_t(std::clamp<int64_t>(s, 0, INT32_MAX)));
}

// ------------------------------------------------------------ keyboard

void CTraceView::OnChar(UINT ch, UINT, UINT) {
  CTraceSeqDoc* doc = GetDocument();
  if (!doc) return;
  // Bases are ASCII letters; anything else is not a call.
  if (ch > 0x7F || !((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) return;
  if (doc->m_bLocked) {
    SetStatusPane(0, kLockedNotice);
    return;
  }
  const char c = char(ch & 0xFF);
  const int64_t len = doc->GetTraceSequence().GetLength();
  if (m_nSelection >= 0 && m_nSelection < len) {
    const int64_t i = m_nSelection;
    // A selected base is replaced; with Continuous Edit the selection moves to the next base
    // unless it was the last.
    doc->ReplaceWithResidue(i, 1, c);
    if (g_bContinuousEdit && i < len - 1) m_nSelection = i + 1;
  } else if (m_nCaret >= 0) {
    // With a caret the letter is inserted as a new base at the caret's place, given the caret's
    // sample.
    const int64_t k = doc->GetTraceSequence().FindBaseAtSample(m_nCaret);
    const int32_t at = m_nCaret;
    m_nCaret = -1;
    doc->ReplaceWithBase(k, 0, c, at);
    // Selected only now: a selection at k during the insertion would move on
    // with the bases after it, and the next letter would overwrite one of them.
    m_nSelection = std::min<int64_t>(k, doc->GetTraceSequence().GetLength() - 1);
  } else {
    return;
  }
  EnsureSelectionVisible();
}

void CTraceView::OnKeyDown(UINT vk, UINT, UINT) {
  CTraceSeqDoc* doc = GetDocument();
  if (!doc) return;
  const int64_t len = doc->GetTraceSequence().GetLength();
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  switch (vk) {
    // Tab selects the next N.
    case VK_TAB: FindNextOfKind(kFindN); break;
    case VK_LEFT:
    case VK_RIGHT: {
      const int d = vk == VK_LEFT ? -1 : 1;
      // Without a selection the arrows scroll 16 samples. Ctrl+arrow moves the selected base's
      // peak by one step, opening a peak move that OnKeyUp commits on Ctrl's release; a plain
      // arrow commits it and moves the selection within the read.
      if (m_nSelection < 0) {
        OnHScroll(vk == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT, 0, nullptr);
      } else if (ctrl) {
        if (!m_bDragging) {
          doc->BeginPeakMove(m_nSelection);
          m_bDragging = true;
        }
        doc->NudgePeak(m_nSelection, d);
      } else {
        EndPeakMove();
        m_nSelection = std::clamp<int64_t>(m_nSelection + d, 0, std::max<int64_t>(len - 1, 0));
        EnsureSelectionVisible();
      }
      break;
    }
    case VK_BACK:
      // Backspace deletes the selected base and selects the one before; deleting the first leaves
      // nothing selected. Locked documents are left alone.
      if (m_nSelection >= 0 && !doc->CheckLocked()) {
        const int64_t i = m_nSelection;
        doc->DeleteResidues(i, 1);
        m_nSelection = i - 1;
        EnsureSelectionVisible();
      }
      break;
    case VK_DELETE:
      // Delete keeps the index, so the next base becomes selected; deleting the last clears the
      // selection.
      if (m_nSelection >= 0 && !doc->CheckLocked()) {
        const int64_t i = m_nSelection;
        doc->DeleteResidues(i, 1);
        m_nSelection = i;
        if (m_nSelection >= doc->GetTraceSequence().GetLength()) {
          m_nSelection = -1;
          UpdateStatusText();
        }
      }
      break;
    case VK_PRIOR: ScrollToSample(m_nScroll - (VisibleSamples() - 16)); break;
    case VK_NEXT: ScrollToSample(m_nScroll + (VisibleSamples() - 16)); break;
    case VK_HOME: ScrollToSample(0); break;
    case VK_END: ScrollToSample(0x3FFFFFFF); break;
    // F5/F6 step the X slider, F7/F8 the Y slider.
    case VK_F5: MoveZoomSlider(IDC_XZOOM_SLIDER, -1); Invalidate(TRUE); break;
    case VK_F6: MoveZoomSlider(IDC_XZOOM_SLIDER, 1); Invalidate(TRUE); break;
    case VK_F7: MoveZoomSlider(IDC_YZOOM_SLIDER, -1); Invalidate(TRUE); break;
    case VK_F8: MoveZoomSlider(IDC_YZOOM_SLIDER, 1); Invalidate(TRUE); break;
    default: break;
  }
}

void CTraceView::OnKeyUp(UINT vk, UINT, UINT) {
  // Releasing Ctrl commits a peak moved with Ctrl+arrows.
  if (vk == VK_CONTROL && m_bDragging) EndPeakMove();
}

void CTraceView::FindNextOfKind(FindKind kind) {
  CTraceSeqDoc* doc = GetDocument();
  if (!doc) return;
  CTraceSequence& s = doc->GetTraceSequence();
  const int64_t len = s.GetLength();
  int64_t start = 0;
  // The search starts after the selected base, else at the base at the caret, else at 0. Nothing
  // found beeps and leaves the position as it was.
  if (m_nSelection >= 0) start = m_nSelection + 1;
  else if (m_nCaret >= 0) start = s.FindBaseAtSample(m_nCaret);
  int64_t found = -1;
  if (start < len) {
    switch (kind) {
      case kFindN: {
        std::string_view r = s.GetResidueView();
        for (int64_t i = start; i < len && found < 0; ++i)
          if (UpperCase(r[size_t(i)]) == 'N') found = i;
        break;
      }
      case kFindRedundant: found = s.FindNextAmbiguity(start); break;
      case kFindDoublePeak: found = s.FindNextDoublePeak(start, GetTraces()); break;
    }
  }
  if (found < 0 || found >= len) {
    MessageBeep(0x30);
    MessageBeep(0xFFFFFFFF);
    return;
  }
  m_nCaret = -1;
  m_nSelection = found;
  EnsureSelectionVisible();
}

void CTraceView::FindNext(CSeqFindDlg* dlg) {
  CTraceSeqDoc* doc = GetDocument();
  if (!doc) return;
  const CTraceSequence& s = doc->GetTraceSequence();
  const int64_t len = s.GetLength();
  // Starts at the base next to the selection in the search direction; a selection already at the
  // end in that direction returns without a beep. From a caret, backwards starts at the base
  // before it.
  const int64_t step = dlg->m_bBackwards ? -1 : 1;
  int64_t start = 0;
  if (dlg->m_bFromStart) {
    start = 0;
  } else if (m_nSelection >= 0) {
    start = m_nSelection + step;
    if (start < 0 || start >= len) return;
  } else if (m_nCaret >= 0) {
    start = s.FindBaseAtSample(m_nCaret) + (dlg->m_bBackwards ? -1 : 0);
  }
  std::pair<int64_t, int64_t> hit{-1, -1};
  if (start >= 0) hit = doc->FindPattern(dlg, start);
  // Only a non-empty hit starting inside the read is selected.
  if (hit.first < 0 || hit.first >= len || hit.second <= hit.first) {
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBeep(0xFFFFFFFF);
    return;
  }
  m_nCaret = -1;
  m_nSelection = hit.first;
  EnsureSelectionVisible();
}

// ------------------------------------------------------------ commands

void CTraceView::OnTranslateAll() {
  CTraceSeqDoc* doc = GetDocument();
  // The whole read; the reversed command differs only in its bounds, the length down to 0.
  OpenTranslationInNewDocument(doc->GetNucSequence(), doc->m_nGeneticCode, 0, -1, doc->m_Info.m_strName.c_str());
}

void CTraceView::OnTranslateReversedAll() {
  CTraceSeqDoc* doc = GetDocument();
  const CNucSequenceBase& seq = doc->GetNucSequence();
  OpenTranslationInNewDocument(seq, doc->m_nGeneticCode, seq.GetLength(), 0, doc->m_Info.m_strName.c_str());
}

void CTraceView::OnAutoYZoom() {
  g_bAutoYZoom = !g_bAutoYZoom;
  // Every chromatogram view rescales, the contig windows' included.
  BroadcastTraceScaleHint();
  SendYZoomToSlider();
}

void CTraceView::OnUpdateAutoYZoom(CCmdUI* ui) { ui->SetCheck(g_bAutoYZoom); }

void CTraceView::OnShowOriginal() {
  // Turning on needs original calls in the document; turning off always works.
  m_bShowOriginal = !m_bShowOriginal && GetDocument()->HasOriginalSequence();
  Invalidate(TRUE);
}

void CTraceView::OnUpdateShowOriginal(CCmdUI* ui) {
  ui->Enable(GetDocument()->HasOriginalSequence());
  ui->SetCheck(m_bShowOriginal);
}

void CTraceView::OnShowQuality() {
  m_bShowQuality = !m_bShowQuality && GetDocument()->GetTraceSequence().HasQuality();
  Invalidate(TRUE);
}

void CTraceView::OnUpdateShowQuality(CCmdUI* ui) {
  ui->Enable(GetDocument()->GetTraceSequence().HasQuality());
  ui->SetCheck(m_bShowQuality);
}

void CTraceView::OnShowTranslations() {
  m_bShowTranslation = !m_bShowTranslation;
  Invalidate(TRUE);
}

void CTraceView::OnUpdateShowTranslations(CCmdUI* ui) { ui->SetCheck(m_bShowTranslation); }

void CTraceView::OnSetLeftTrim() {
  CTraceSeqDoc* doc = GetDocument();
  // The left trim goes after the selected base, or at the caret's sample; with neither it clears
  // an existing trim, matching the menu text below.
  if (m_nSelection >= 0) doc->SetLeftTrim(m_nSelection + 1);
  else if (m_nCaret >= 0) doc->SetLeftTrimAtSample(m_nCaret);
  else if (doc->GetTrims().first >= 0) doc->SetLeftTrim(-1);
}

void CTraceView::OnSetRightTrim() {
  CTraceSeqDoc* doc = GetDocument();
  // The right trim goes at the selected base itself, or at the caret's sample; with neither it
  // clears an existing trim.
  if (m_nSelection >= 0) doc->SetRightTrim(m_nSelection);
  else if (m_nCaret >= 0) doc->SetRightTrimAtSample(m_nCaret);
  else if (doc->GetTrims().second >= 0) doc->SetRightTrim(-1);
}

void CTraceView::OnUpdateSetLeftTrim(CCmdUI* ui) {
  const bool set = m_nSelection >= 0 || m_nCaret >= 0;
  ui->SetText(set ? u"Set &Left Trim\tAlt-L" : u"Clear &Left Trim\tAlt-L");
  ui->Enable(set || GetDocument()->GetTrims().first >= 0);
}

void CTraceView::OnUpdateSetRightTrim(CCmdUI* ui) {
  const bool set = m_nSelection >= 0 || m_nCaret >= 0;
  ui->SetText(set ? u"Set &Right Trim\tAlt-R" : u"Clear &Right Trim\tAlt-R");
  ui->Enable(set || GetDocument()->GetTrims().second >= 0);
}

void CTraceView::OnContinuousEdit() { g_bContinuousEdit = !g_bContinuousEdit; }
void CTraceView::OnUpdateContinuousEdit(CCmdUI* ui) { ui->SetCheck(g_bContinuousEdit); }

void CTraceView::OnSetOrigin() {
  CTraceSeqDoc* doc = GetDocument();
  // The numbering origin moves to the selected base, or the base at the caret; every view of the
  // document repaints through the 0x1000 hint.
  int64_t k = m_nSelection;
  if (k < 0 && m_nCaret >= 0) k = doc->GetTraceSequence().FindBaseAtSample(m_nCaret);
  if (k < 0) return;
  doc->m_nOrigin = k;
  CUpdateRange hint(0x1000);
  doc->UpdateAllViews(nullptr, 0, &hint);
  UpdateStatusText();
}

void CTraceView::OnUpdateSetOrigin(CCmdUI* ui) { ui->Enable(m_nSelection >= 0 || m_nCaret >= 0); }

void CTraceView::OnLock() {
  CTraceSeqDoc* doc = GetDocument();
  // Only a document that CanLock toggles; the button is updated either way.
  if (doc->CanLock()) doc->m_bLocked = !doc->m_bLocked;
  UpdateLockButton();
}

void CTraceView::OnEditCopy() {
  CTraceSeqDoc* doc = GetDocument();
  // Copies only the bases inside the trims, as plain text without a name.
  auto [from, to] = doc->GetTrimmedRange();
  CopySequenceToClipboard(doc->GetTraceSequence(), false, u"", from, to);
}

void CTraceView::OnCopyFasta() {
  CTraceSeqDoc* doc = GetDocument();
  auto [from, to] = doc->GetTrimmedRange();
  CopySequenceToClipboard(doc->GetTraceSequence(), true, doc->m_Info.m_strName, from, to);
}

void CTraceView::OnCopyFastq() {
  CTraceSeqDoc* doc = GetDocument();
  // Needs qualities; the command is also disabled without them.
  if (!doc->GetTraceSequence().HasQuality()) return;
  auto [from, to] = doc->GetTrimmedRange();
  CopyFastqToClipboard(doc->GetTraceSequence(), doc->m_Info.m_strName, from, to);
}

void CTraceView::OnUpdateCopyFastq(CCmdUI* ui) { ui->Enable(GetDocument()->GetTraceSequence().HasQuality()); }

void CTraceView::OnFormatSequence() {
  // Disabled while no Format Sequence command has been registered.
  if (g_SeqAnalysisCommands.formatSequence) g_SeqAnalysisCommands.formatSequence(GetDocument(), -1, -1);
}

void CTraceView::OnUpdateFormatSequence(CCmdUI* ui) { ui->Enable(g_SeqAnalysisCommands.formatSequence != nullptr); }

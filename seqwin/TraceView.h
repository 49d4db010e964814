// The chromatogram window: its frame, which shares one toolbar and one bar
// of zoom sliders among all chromatogram windows, and its view, which draws
// the base numbers, the called bases at their peaks and the four traces with
// the trimmed ends shaded, scrolls through the samples and zooms in X and Y.
// Bases are chosen, typed, deleted and their peaks dragged in the view; every
// change goes through the document.
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/WindowMenuKeys.h"
#include "platform/Wnd.h"
#include "seqwin/TracePrint.h"
#include "platform/ZoomSlider.h"
#include "seqwin/SeqView.h"

class QMenu;
class QToolBar;
class QWidget;
class CTraceSeqDoc;
class CTraces;
class CZoomSlider;
struct FontSizeEntry;

class CTraceFrm : public CMDIChildWnd {
  DECLARE_DYNCREATE(CTraceFrm)
 public:
  int OnCreate(CCreateContext* context) override;
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override;
  void PostNcDestroy() override;
  // A second window on the same trace has a view of its own (zoom, scroll).
  bool CanOpenNewWindow() const override { return true; }
};

// The shared bars: made by the first chromatogram frame, kept until exit.
// The main window owns the bars' widgets: when it goes, the next main
// window's first chromatogram frame makes them again.
struct TraceFrameBars {
  QPointer<QToolBar> toolBar;
  QPointer<QWidget> dialogBar;
  std::unique_ptr<CZoomSlider> xSlider;
  std::unique_ptr<CZoomSlider> ySlider;
  // The window's items of the main File, Edit, Analysis and Options menus.
  WindowMenuSections menus;
};
extern TraceFrameBars g_TraceBars;

// The bar of the X and Y zoom sliders that chromatogram and contig windows
// share by kind: makes both sliders; their changes go to the view notify names.
QWidget* MakeXYZoomBar(std::unique_ptr<CZoomSlider>& x, std::unique_ptr<CZoomSlider>& y,
                       const std::function<CWnd*()>& notify);

// Pure arithmetic of the view, shared with its tests.
namespace traceview {
// Pixel of a sample at an X zoom (pixels per sample x 2048), in 64 bits.
inline int64_t SampleX(int64_t sample, int xZoom) { return (sample * xZoom) >> 11; }
// Samples in width pixels.
inline int64_t VisibleSamples(int width, int xZoom) { return xZoom > 0 ? int64_t(width) * 2048 / xZoom : 0; }
// The sample under the pointer at x.
int64_t SampleAt(int x, int xZoom, int64_t scroll);
// Y zoom making the largest sample in view fill the band (32 when the trace has no height).
int AutoYZoom(int maximum, int maxInView);
// Base-number step: 50 at X zoom 819 and below, else 10.
inline int NumberingStep(int xZoom) { return xZoom <= 819 ? 50 : 10; }
}  // namespace traceview

class CTraceView : public CFindView {
  DECLARE_DYNCREATE(CTraceView)
 public:
  CTraceView();
  ~CTraceView() override;

  CTraceSeqDoc* GetDocument() const;
  CTraces& GetTraces() const;

  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM lHint, CObject* pHint) override;
  void OnDraw(CDC* dc) override;
  void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnHScroll(UINT code, UINT pos, QScrollBar* bar) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnKeyUp(UINT vk, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnSetFocus(CWnd* old) override;
  void OnKillFocus(CWnd* next) override;
  BOOL OnWheelScroll(UINT flags, int notches, CPoint point) override;
  // The Find dialog's search on this read: the hit's first base becomes the
  // selection.
  void FindNext(CSeqFindDlg* dlg) override;

  virtual void UpdateScrollRange();
  virtual void OnMouse(UINT message, UINT flags, CPoint point);

  void ApplyAutoYZoom();
  void ScrollToSample(int64_t sample);
  void EnsureSelectionVisible();
  void UpdateStatusText();
  void SyncZoomBar();
  void SendYZoomToSlider();
  void MoveZoomSlider(UINT control, int pixels);
  void UpdateLockButton();
  void SetXZoomFromSlider(int value);
  void SetYZoomFromSlider(int value);
  // Fit mode: the zoom at which the whole trace fills the width, at most 2048.
  void FitToWindow();

  enum FindKind { kFindN, kFindRedundant, kFindDoublePeak };
  void FindNextOfKind(FindKind kind);

  // Commands.
  void OnAutoYZoom();
  void OnUpdateAutoYZoom(CCmdUI* ui);
  void OnShowOriginal();
  void OnUpdateShowOriginal(CCmdUI* ui);
  void OnShowQuality();
  void OnUpdateShowQuality(CCmdUI* ui);
  void OnShowTranslations();
  void OnUpdateShowTranslations(CCmdUI* ui);
  void OnSetLeftTrim();
  void OnSetRightTrim();
  void OnUpdateSetLeftTrim(CCmdUI* ui);
  void OnUpdateSetRightTrim(CCmdUI* ui);
  void OnNextN() { FindNextOfKind(kFindN); }
  void OnNextRedundant() { FindNextOfKind(kFindRedundant); }
  void OnNextDoublePeak() { FindNextOfKind(kFindDoublePeak); }
  void OnContinuousEdit();
  void OnUpdateContinuousEdit(CCmdUI* ui);
  void OnSetOrigin();
  void OnUpdateSetOrigin(CCmdUI* ui);
  void OnLock();
  // Copies of the trimmed range: plain (with the base/quality pairs), FASTA, FASTQ.
  void OnEditCopy();
  void OnCopyFasta();
  void OnCopyFastq();
  void OnUpdateCopyFastq(CCmdUI* ui);
  void OnUpdateAlways(CCmdUI* ui) { ui->Enable(TRUE); }
  // Format Sequence of the whole read (the view's selection is a single
  // base, so there is no range to offer); needs the graphics side's command.
  void OnFormatSequence();
  // Translate All / Reversed All: the whole read, either strand, in a new
  // protein window.
  void OnTranslateAll();
  void OnTranslateReversedAll();
  void OnUpdateFormatSequence(CCmdUI* ui);
  // Edit/Copy Chromatogram...: the visible samples as a picture on the clipboard.
  void OnCopyChromatogram();
  // The picture Copy Chromatogram puts on the clipboard, with the copy
  // settings as they stand; false when the window has no room to copy.
  bool RenderChromatogramCopy(CBitmap& bitmap);

  // Printing: strips of the trace under a header, with the print options as
  // a page of the print dialog and of Print Setup.
  BOOL OnPreparePrinting(CPrintInfo* info) override;
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  void OnFilePrintSetup();

  // Band geometry.
  int LineHeight() const;       // m
  int QualityHeight() const;    // q, when the bars are shown, else 0
  int OriginalHeight() const;   // the original calls' row, when shown, else 0
  int BaseRowTop() const;       // B0
  int TraceTop() const;         // T
  int ClientWidth() const;
  int ClientHeight() const;
  int64_t VisibleSamples() const { return traceview::VisibleSamples(ClientWidth(), m_nXZoom); }

  int64_t m_nSelection = -1;
  int64_t m_nScroll = 0;
  int32_t m_nCaret = -1;
  int32_t m_nDragAnchor = -1;
  int m_nXZoom = 2048;
  int m_nYZoom = 32;
  int m_nCursorX = -1;
  int m_nReadout = -1;
  int m_nPressX = 0;
  bool m_bFitMode = false;
  bool m_bShown = false;  // painted once: from then on a resize never enlarges the fitted zoom
  bool m_bShowTranslation = false;
  bool m_bShowOriginal = false;
  bool m_bShowQuality = false;
  bool m_bDragging = false;
  CBitmap m_offscreen;  // the paints' off-screen image, the size of the view
  std::u16string m_strStatus;
  traceprint::Layout m_print;  // from OnBeginPrinting to the last OnPrint

  DECLARE_MESSAGE_MAP()

 private:
  FontSizeEntry& Courier12() const;
  FontSizeEntry& Courier9() const;
  void EndPeakMove();
  void SetCursorLine(int x, int y, bool buttonHeld);
};

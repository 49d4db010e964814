// The windows of graphics documents: a frame holding one of two views. The
// zoom view scales both axes; the scale view stretches x only and keeps y at
// true size (plots and ORF maps of long sequences). Both keep their own
// scroll position in document units, show the hint of the object under the
// mouse, pass clicks to the document, print paged or fitted to one page, and
// copy the drawing to the clipboard.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Wnd.h"

class CGraphicsDoc;
class CDocTemplate;



// The view's arithmetic, in 64 bits, with the screen's dots per inch given.
namespace GraphicsMath {
// Pixels from the window's corner to the page's for a margin (true size).
int64_t MarginPixels(int64_t margin, int dpi);
// The horizontal scroll maximum, and the vertical one (trueSize: the scale view).
int64_t ScrollMax(int64_t page, int64_t margin, int64_t zoom, int64_t clientPixels, int dpi, bool trueSize);
// The document coordinate under a client pixel.
int64_t ToDocument(int64_t pixel, int64_t margin, int64_t zoom, int64_t scroll, int dpi, bool trueSize);
// Document units of one scroll line and of one page of clientPixels.
int64_t LineUnits(int64_t zoom, int dpi);
int64_t PageUnits(int64_t clientPixels, int64_t zoom, int dpi);
// Pixels of k document units.
int64_t UnitsToPixels(int64_t k, int64_t zoom, int dpi);

struct PrintLayout {
  int zoom = 100;
  int pageWidth = 0, pageHeight = 0;  // document units per printed page
  int pagesAcross = 1;
  int maxPage = 1;
};
// Pages for a printable area of horzRes x vertRes printer pixels at dx, dy dpi.
// band > 0: the drawing is made of rows of that height, and page breaks fall
// between them whenever a row fits on a page.
PrintLayout LayoutPrint(int horzRes, int vertRes, int dx, int dy, int marginX, int marginY, int docWidth,
                        int docHeight, bool fit, int band = 0);
}  // namespace GraphicsMath

class CGraphicsView : public CView {
  DECLARE_DYNAMIC(CGraphicsView)
 public:
  CGraphicsDoc* GetDocument() const;

  virtual void DrawObjects(CDC* dc);
  virtual void UpdateScrollBars();
  virtual void ScrollTo(int code, int position, bool vertical);
  // Whether y stays at true size (the scale view).
  virtual bool IsScaleView() const { return false; }

  // The zoom box: a decimal number of at least 1 becomes the zoom; anything
  // else is refused. Returns the text the box shows afterwards.
  std::u16string SetZoomText(const std::u16string& text);
  void SetZoom(int zoom);
  // A client point in document units.
  CPoint ClientToDocument(CPoint point) const;
  // The screen's dots per inch the view maps with (the start-up value).
  static int Dpi();

  void OnDraw(CDC* dc) override;
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM lHint, CObject* pHint) override;
  BOOL OnPreparePrinting(CPrintInfo* info) override;
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnHScroll(UINT code, UINT pos, QScrollBar* bar) override;
  void OnVScroll(UINT code, UINT pos, QScrollBar* bar) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnSetFocus(CWnd* old) override;
  void OnEditCopy();
  void OnFilePrintSetup();

  int m_nZoom = 100;
  int m_nScrollX = 0, m_nScrollY = 0;
  int m_nWheel = 0;
  int m_nPrintPageWidth = 0, m_nPrintPageHeight = 0;
  int m_nPagesAcross = 1;
  int m_nPrintZoom = 100;

 protected:
  void PrepareScreenDC(CDC* dc);

  DECLARE_MESSAGE_MAP()
};

class CGraphicsViewZoom : public CGraphicsView {
  DECLARE_DYNCREATE(CGraphicsViewZoom)
 public:
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
};

class CGraphicsViewScale : public CGraphicsView {
  DECLARE_DYNCREATE(CGraphicsViewScale)
 public:
  bool IsScaleView() const override { return true; }
  void DrawObjects(CDC* dc) override;
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
};

class CGraphicsFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CGraphicsFrame)
 public:
  int OnCreate(CCreateContext* context) override;
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override;
};

// Registers the two graphics templates (zoom view, scale view) with the
// application; start-up calls it through the shell's hook.
void RegisterGraphicsTemplates();
// Sets the shell's hook; the program's main calls it before start-up.
void InstallGraphicsWindows();
// Gives the sequence windows their Format Sequence, PDF and plot commands.
void InstallSequenceAnalysis();

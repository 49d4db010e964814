// Copy Chromatogram and the printing of chromatograms: the copy's dialog,
// the print options shown in the print and print-setup dialogs, and the
// arithmetic of the copied picture and of the printed pages (strips of the
// trace, one above the other, under a header).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/Dialog.h"

class QWidget;

// Edit/Copy Chromatogram... (template 140): X and Y scaling in percent, the
// traces' pen width and whether base numbers are drawn. OK stores them in
// the chromatogram settings, kept within the ranges the settings load with.
class CCopyChromatogramDlg : public CDialog {
 public:
  explicit CCopyChromatogramDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// The chromatogram's print options (fit to one page, set or window zoom,
// bold letters, wide margins, trims only), a page of the print dialog and of
// Print Setup. Every change goes into the settings at once, as in the
// dialogs' own controls; choosing pages in the print dialog turns fit off.
QWidget* MakeTracePrintOptions();

namespace traceprint {

// The picture of Copy Chromatogram: the visible samples at the copy's X
// scale, the client height at its Y scale, letters of fontSize pixels (the
// original calls a quarter smaller).
struct CopyGeometry {
  int width = 0, height = 0;
  int fontSize = 1, originalFontSize = 1;
  int xZoom = 1;  // pixels per sample x 2048
};
CopyGeometry CopyChromatogramGeometry(int64_t scroll, int clientWidth, int clientHeight, int xZoom, int copyXScale,
                                      int copyYScale);

// The layout of a printed chromatogram, in printer pixels.
struct Layout {
  int top = 0;         // the header's top: a fifth of an inch
  int margin = 0;      // left margin
  int width = 0;       // W: printable width between the margins
  int height = 0;      // H: printable height
  int gap = 1;         // g: a 120th of an inch
  int strip = 1;       // S: the width of one strip's samples
  int traceHeight = 0; // R: 30 mm of traces
  int header = 0;      // the header's height and a gap
  int baseLine = 0;    // v: line height of the base letters
  int originalLine = 0;  // u: line height of the original calls' letters
  int extraRows = 0;   // A: translation rows and quality bars
  int band = 0;        // B: one strip's height
  int stripsPerPage = 1;  // P
  int64_t first = 0, last = 0;  // the printed samples
  int xZoom = 1;       // Z: printer pixels per sample x 2048
  int yZoom = 32;
  int64_t strips = 0;  // N
  int pages = 1;
};

// Margins and printable size of the page (the header and strips come later).
Layout PageFrame(int horzres, int vertres, int dpiX, int dpiY, bool bigMargin);

// What the bands need from the fonts and the view.
struct Bands {
  int headerText = 0;        // the header's height as drawn
  int baseLine = 0;          // v
  int originalLine = 0;      // u
  int originalRowLine = 0;   // line height of the original row's measure font; 0 without original calls
  bool translation = false;
  bool qualityBars = false;
};
// Bands, strips and pages of the range (all samples, or between the trim
// samples with "Use Trims") at the print zoom. A range of no samples prints
// the header alone on one page.
void PlaceStrips(Layout& layout, const Bands& bands, int dpiX, int64_t points, std::pair<int32_t, int32_t> trimSamples,
                 int viewXZoom, int viewYZoom);

// The first sample of strip i.
inline int64_t StripStart(const Layout& l, int64_t i) {
  return l.first + i * int64_t(l.strip) * 2048 / std::max(l.xZoom, 1);
}

}  // namespace traceprint

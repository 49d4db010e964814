// Printing a contig window's selection: the page layout worked out once
// per job, and the dialog with the contig's statistics. The layout is plain
// arithmetic so that it can be checked without a printer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Dialog.h"

class CContig;
class CContigMember;

// What the layout needs from the printer and the window.
struct ContigPrintInput {
  int horzRes = 0, vertRes = 0;          // printable device size
  int logPixelsX = 0, logPixelsY = 0;    // device resolution
  int64_t selStart = 0, selEnd = 0;      // printed columns
  int windowPitch = 1;                   // P of the window
  int windowCharWidth = 1;               // W: 12-pixel Courier on screen
  int consensusRows = 3;                 // Q + R + K of the window
  int namesWidth = 0;                    // widest label, 12-pixel Arial on the printer
  int reads = 0;                         // printed read rows
  int readsWithTraces = 0;               // printed bands
  bool fitOnePage = false;
  // Average width and row height of the Courier font at a pixel size.
  std::function<void(int size, int* width, int* height)> courierMetrics;
};

// One sheet: a horizontal strip of the image (names column plus columns) and
// a vertical slice of its rows and bands.
struct ContigPrintPage {
  int strip = 0;          // 0-based horizontal strip
  int firstRow = 0, rows = 0;
  int firstBand = 0, bands = 0;
};

struct ContigPrintLayout {
  std::vector<CContigMember*> reads;  // printed rows, by display order
  int printableWidth = 0;
  int printableHeight = 0;
  int leftMargin = 0;
  int topMargin = 0;
  int bandHeight = 0;
  int namesWidth = 0;
  int columnPitch = 1;
  int pageCount = 1;
  // Worked out once here so that every page draws alike.
  int fontSize = 1;       // Courier pixel size of the print
  int rowHeight = 1;      // its row height
  int consensusHeight = 0;
  int strips = 1;         // horizontal strips
  std::vector<ContigPrintPage> pages;
};

// Fills the layout's numbers and pages from the input (reads are the
// caller's).
void LayoutContigPrint(const ContigPrintInput& in, ContigPrintLayout& out);

// The strip of a page: x of its first pixel in the image of names column
// plus columns, and its width.
int StripLeft(const ContigPrintLayout& l, int strip);
int StripWidth(const ContigPrintLayout& l, int strip, int64_t columns);

// The reads printed for a selection: every non-reference read of the contig
// that reaches into start..end, sorted by display order.
std::vector<CContigMember*> ReadsCoveringSelection(const CContig& contig, int64_t start, int64_t end);

// File/Information... of a contig window.
class CContigInfoDlg : public CDialogEx {
 public:
  CContigInfoDlg(CContig* contig, CWnd* parent);
  BOOL OnInitDialog() override;
  CContig* m_pContig;
};

// The dialog asking how Export Alignment... lays out its text.
class CAlignmentExportDlg : public CDialog {
 public:
  explicit CAlignmentExportDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  uint32_t m_nBasesPerLine = 80;
  bool m_bConsensusNumbers = true;
  bool m_bFragmentNumbers = true;
};

// Registers the templates of the two dialogs (done once by the window code).
void RegisterContigDialogs();

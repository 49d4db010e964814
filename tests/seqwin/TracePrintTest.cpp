// Copy Chromatogram and chromatogram printing: the copy's picture on the
// clipboard, the page arithmetic, PDF files printed from a real 3730 read
// (read back with poppler), the print preview, the options in the print
// dialogs, and the command line's print switch.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "platform/Clipboard.h"
#include "platform/Controls.h"
#include "platform/Print.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqwin/TraceDoc.h"
#include "seqwin/TracePrint.h"
#include "seqwin/TraceView.h"
#include "shell/UiDraw.h"
#include "support/TestData.h"
#include "SeqWindowHarness.h"

namespace {

// Qt's print dialog starts a thread of its own (its file-name completer)
// whose locking the thread checker cannot see; that test is left to the
// other builds there.
#if defined(__SANITIZE_THREAD__)
#define SKIP_WHERE_QT_THREADS_ARE_UNCHECKED() GTEST_SKIP() << "Qt's print dialog runs an unchecked thread"
#else
// Elsewhere the macro is an expression that does nothing, so the call and its semicolon still
// compile and the test runs.
#define SKIP_WHERE_QT_THREADS_ARE_UNCHECKED() (void)0
#endif

// Starts the program, waits at most 60 seconds and returns only its standard output as UTF-8; a
// tool that cannot start or prints nothing gives an empty string, so PdfPages then returns -1 and
// the text checks fail instead of hanging.
QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}
// Reads pdfinfo's report line by line; mid(6) skips the six characters of "Pages:" and the rest is
// trimmed before toInt, so "Pages:      4" gives 4.
int PdfPages(const QString& path) {
  for (const QString& line : RunTool(QStringLiteral("pdfinfo"), {path}).split('\n'))
    if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}
// Giving -f and -l the same page limits the text to that one page, and the trailing "-" sends it
// to standard output, where RunTool collects it.
QString PdfText(const QString& path, int page) {
  return RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                              QString::number(page), path, QStringLiteral("-")});
}
// One page rendered by poppler at dpi.
QImage PdfPage(const QString& path, int page, int dpi, const QString& stem) {
  // With -singlefile the tool writes stem.png without a page suffix, which is the name the next
  // line loads; a page that was not written gives a null image, which the callers check.
  RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                       QString::number(page), QStringLiteral("-l"), QString::number(page),
                                       QStringLiteral("-png"), QStringLiteral("-singlefile"), path, stem});
  // Converting to RGB32 gives the pixel comparisons one fixed format, whatever PNG format the tool
  // wrote.
  return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Counts the pixels whose red, green and blue each lie within tolerance of c; a tolerance of 0
// asks for exact matches, and every pixel of the image is visited.
int CountNear(const QImage& img, COLORREF c, int tolerance) {
  // COLORREF keeps red in the lowest byte, green in the next and blue in the third, so 0x0000FF is
  // pure red.
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance && std::abs(qBlue(p) - b) <= tolerance)
        ++n;
    }
  return n;
}

// The colour of each of the four channels of a document's traces.
std::vector<COLORREF> ChannelColours(const CTraces& t) {
  // One colour per channel, in channel order rather than G, A, T, C order; any base letter other
  // than G, A or T takes C's colour.
  std::vector<COLORREF> colours;
  for (int k = 0; k < 4; ++k) {
    const char letter = t.GetChannel(k).m_base;
    colours.push_back(g_DisplayColors[letter == 'G' ? kColorG : letter == 'A' ? kColorA : letter == 'T' ? kColorT : kColorC]);
  }
  return colours;
}

// Returns the first of the document's views that is a chromatogram view, or nullptr when the
// document is shown only in other windows.
CTraceView* TraceViewOf(CDocument* doc) {
  for (CView* v : doc->GetViews())
    if (auto* t = dynamic_cast<CTraceView*>(v)) return t;
  return nullptr;
}

// Sets the hook for the lifetime of the object and clears it with nullptr on destruction, so a
// hook never reaches dialogs opened after the block that installed it.
struct ModalHook {
  explicit ModalHook(CDialog::ModalHook hook) { CDialog::SetModalHook(std::move(hook)); }
  ~ModalHook() { CDialog::SetModalHook(nullptr); }
};

// The chromatogram settings a test changes, put back afterwards.
struct SettingsGuard {
  // The values are copied when the guard is constructed, before the test body changes any of them.
  int copyX = g_nCopyXScale, copyY = g_nCopyYScale, pen = g_nCopyPenWidth, printX = g_nPrintXZoom,
      printY = g_nPrintYZoom;
  bool numbering = g_bCopyNumbering, fit = g_bPrintFitToPage, wnd = g_bPrintWndZoom, big = g_bPrintBigMargin,
       trims = g_bPrintUseCutoffs, bold = g_bPrintBold, autoY = g_bAutoYZoom;
  // The destructor writes every copied value back, even when an assertion ended the test early.
  ~SettingsGuard() {
    g_nCopyXScale = copyX, g_nCopyYScale = copyY, g_nCopyPenWidth = pen, g_nPrintXZoom = printX, g_nPrintYZoom = printY;
    g_bCopyNumbering = numbering, g_bPrintFitToPage = fit, g_bPrintWndZoom = wnd, g_bPrintBigMargin = big;
    g_bPrintUseCutoffs = trims, g_bPrintBold = bold, g_bAutoYZoom = autoY;
  }
};

// A 3730 read in a chromatogram window of 800 x 300, and a PDF printer at
// 600 dots per inch.
class TracePrintTest : public testing::Test {
 protected:
  // Turning off the sequence-editor opening makes the file open in a chromatogram window, which
  // TraceViewOf needs to find.
  void SetUp() override {
    g_bOpenTracesInSeqEditor = false;
    g_nTraceXZoom = -1;
    doc = dynamic_cast<CTraceSeqDoc*>(OpenOneFile(TestDataPath("abif/3730.ab1")));
    ASSERT_NE(doc, nullptr);
    view = TraceViewOf(doc);
    ASSERT_NE(view, nullptr);
    // Pumping after the resize lets the view take its 800 x 300 size before any test reads
    // ClientWidth, ClientHeight or the scroll position.
    view->GetWidget()->resize(800, 300);
    Pump();
    // A4 portrait at 600 dpi with 36-point margins on every side; WideMarginsMoveTheTracesRight
    // measures from the 36-point edge, and PrintedPagesCarryTheHeaderAndTheStrips expects the zoom
    // that goes with 600 dpi.
    QPrinter& printer = AfxGetPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
    // The PDF lives in the fixture's temporary directory, which is removed together with it.
    pdf = tmp.filePath(QStringLiteral("trace.pdf"));
    printer.setOutputFileName(pdf);
  }
  // Clears the print dialog hook so that no later dialog calls a lambda whose captured locals are
  // already gone.
  void TearDown() override { AfxSetPrintUiHook(nullptr); }
  void PrintDirect() {
    // Removing the previous PDF first means a print that writes nothing cannot pass the page
    // checks on an old file.
    QFile::remove(pdf);
    view->OnFilePrintDirect();
  }

  // Declared first, so it is destroyed last and restores the globals after the window run and the
  // temporary directory are gone.
  SettingsGuard settings;
  SeqWindowRun run;
  QTemporaryDir tmp;
  QString pdf;
  CTraceSeqDoc* doc = nullptr;
  CTraceView* view = nullptr;
};

}  // namespace

// ------------------------------------------------------------ the copy

TEST(TraceCopyGeometry, SizeFontsAndZoomFromTheScales) {
  // want lists width, height, fontSize, originalFontSize and xZoom, in the order the loop checks
  // them.
  struct Case {
    int64_t scroll;
    int width, height, xZoom, copyX, copyY;
    traceprint::CopyGeometry want;
  } cases[] = {
      {0, 800, 300, 2048, 100, 100, {800, 300, 12, 9, 2048}},
      {0, 800, 300, 2048, 0, 100, {800, 300, 12, 9, 2048}},  // 0 copies at 100 %
      {0, 800, 300, 2048, 100, 50, {800, 150, 6, 5, 2048}},   // half height, 6-pixel letters
      {0, 800, 300, 2048, 200, 100, {1600, 300, 12, 9, 4096}},
      // 1638 samples in view from sample 37: pixels 18 .. 817 of the zoom.
      {37, 800, 300, 1000, 100, 100, {799, 300, 12, 9, 1000}},
      // The smallest scales still give letters and a zoom.
      {0, 800, 300, 1, 1, 1, {800, 3, 1, 1, 1}},
  };
  // Worked numbers: X 200 doubles both the width (800 to 1600) and the zoom (2048 to 4096); Y 50
  // halves the height (300 to 150) and turns the fonts 12 and 9 into 6 and 5; an X of 0 gives the
  // same result as 100.
  for (const Case& c : cases) {
    const traceprint::CopyGeometry g =
        traceprint::CopyChromatogramGeometry(c.scroll, c.width, c.height, c.xZoom, c.copyX, c.copyY);
    // Each failure names the scroll, zoom and scales of its case.
    SCOPED_TRACE(testing::Message() << c.scroll << " " << c.xZoom << " " << c.copyX << " " << c.copyY);
    EXPECT_EQ(g.width, c.want.width);
    EXPECT_EQ(g.height, c.want.height);
    EXPECT_EQ(g.fontSize, c.want.fontSize);
    EXPECT_EQ(g.originalFontSize, c.want.originalFontSize);
    EXPECT_EQ(g.xZoom, c.want.xZoom);
  }
}

TEST_F(TracePrintTest, CopyChromatogramPutsTheVisibleTraceOnTheClipboard) {
  // X 0 checks how a stored scale of 0 is shown in the dialog and what is stored afterwards.
  g_nCopyXScale = 0;
  g_nCopyYScale = 100;
  g_nCopyPenWidth = 3;
  g_bCopyNumbering = true;
  // Something else on the clipboard first: a cancelled dialog leaves it.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, std::string_view("before"));
  CloseClipboard();
  {
    // Cancelling at once must leave the clipboard as it was, so the text put there above should
    // still be found.
    ModalHook hook([](CDialog* d) { d->SendMessage(WM_COMMAND, IDCANCEL, 0); });
    view->OnCopyChromatogram();
  }
  std::string text;
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(GetClipboardData(CF_TEXT, &text));
  CloseClipboard();
  EXPECT_EQ(text, "before");

  // Copy: the dialog shows the settings (X 0 is shown as stored), Y 50 halves the picture.
  std::u16string shownX;
  {
    // The X value is read before anything is changed, so it is what the dialog showed; a dialog
    // with no widget records an empty string, which then fails the check.
    ModalHook hook([&](CDialog* d) {
      shownX = d->GetWidget() ? AfxFindControl(d->GetWidget(), IDC_COPY_XSCALE)->property("text").toString().toStdU16String()
                              : u"";
      d->SetDlgItemText(IDC_COPY_YSCALE, u"50");
      d->SendMessage(WM_COMMAND, IDOK, 0);
    });
    view->OnCopyChromatogram();
  }
  EXPECT_EQ(shownX, u"0");
  EXPECT_EQ(g_nCopyXScale, 100);  // 0 was taken and stored as 100
  EXPECT_EQ(g_nCopyYScale, 50);
  QImage image;
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(GetClipboardData(CF_BITMAP, &image));
  EXPECT_FALSE(GetClipboardData(CF_TEXT, &text));  // the copy emptied the clipboard
  CloseClipboard();
  // The expected size comes from the same geometry function, given the view's own scroll, client
  // size and zoom with the scales 100 and 50.
  const traceprint::CopyGeometry geo =
      traceprint::CopyChromatogramGeometry(view->m_nScroll, view->ClientWidth(), view->ClientHeight(), view->m_nXZoom, 100, 50);
  EXPECT_EQ(image.width(), geo.width);
  EXPECT_EQ(image.height(), view->ClientHeight() / 2);
  EXPECT_EQ(geo.fontSize, 6);
  // White ground, the four traces in their colours, black letters and numbers.
  image = image.convertToFormat(QImage::Format_RGB32);
  // The alpha byte is masked off, so only the colour is compared against white.
  EXPECT_EQ(image.pixel(image.width() - 1, 0) & 0xFFFFFF, 0xFFFFFFu);
  // Tolerance 0: the clipboard picture is drawn without blending, so each channel's exact colour
  // must cover more than 50 pixels.
  for (COLORREF c : ChannelColours(doc->GetTraces())) EXPECT_GT(CountNear(image, c, 0), 50) << std::hex << c;
  // The picture is saved next to the test binary so it can be looked at by eye.
  image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/copy-chromatogram.png"));

  // The next dialog shows what was stored.
  std::u16string again;
  {
    ModalHook hook([&](CDialog* d) {
      // A window is expected this time, so the control is read without a null check.
      again = AfxFindControl(d->GetWidget(), IDC_COPY_XSCALE)->property("text").toString().toStdU16String();
      d->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    view->OnCopyChromatogram();
  }
  // The 0 shown earlier came back stored as 100, and the dialog now shows the stored value.
  EXPECT_EQ(again, u"100");
}

TEST_F(TracePrintTest, CopyDialogKeepsItsValuesInTheSettingsRanges) {
  struct Case {
    const char16_t *x, *y, *pen;
    int wantX, wantY, wantPen;
  } cases[] = {
      {u"abc", u"0", u"99", 0, 1, 20},
      {u"250", u"5000", u"0", 250, 1000, 1},
      {u"-5", u"75", u"2", 0, 75, 2},  // unsigned: a minus is no number
  };
  for (const Case& c : cases) {
    ModalHook hook([&](CDialog* d) {
      d->SetDlgItemText(IDC_COPY_XSCALE, c.x);
      d->SetDlgItemText(IDC_COPY_YSCALE, c.y);
      d->SetDlgItemText(IDC_COPY_PEN_WIDTH, c.pen);
      d->CheckDlgButton(IDC_COPY_NUMBERING, BST_UNCHECKED);
      d->SendMessage(WM_COMMAND, IDOK, 0);
    });
    // Run on its own, the dialog keeps an X of 0 as 0; the 100 seen above appears only when the
    // copy goes through the view.
    CCopyChromatogramDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(g_nCopyXScale, c.wantX);
    EXPECT_EQ(g_nCopyYScale, c.wantY);
    EXPECT_EQ(g_nCopyPenWidth, c.wantPen);
    EXPECT_FALSE(g_bCopyNumbering);
  }
}

// ------------------------------------------------------------ page arithmetic

TEST(TracePrintLayout, MarginsZoomStripsAndPages) {
  // Restores the print settings that the loop overwrites for each case.
  SettingsGuard guard;
  // 4800 x 6600 pixels at 600 dpi is a printable area of 8 x 11 inches.
  const int horz = 4800, vert = 6600, dpi = 600;
  traceprint::Bands bands;
  bands.headerText = 300;
  bands.baseLine = 68;
  bands.originalLine = 52;
  struct Case {
    const char* what;
    bool fit, wnd, big, trims;
    std::pair<int32_t, int32_t> trimSamples;
    int viewXZoom;
  } cases[] = {
      {"100 % at 600 dpi", false, false, false, false, {-1, -1}, 2048},
      {"wide margins", false, false, true, false, {-1, -1}, 2048},
      {"fit to one page", true, false, false, false, {-1, -1}, 2048},
      {"window zoom", false, true, false, false, {-1, -1}, 2048},
      {"between the trims", false, false, false, true, {3000, 9000}, 2048},
      {"trims equal", true, false, false, true, {5000, 5000}, 2048},
      {"right trim before left", false, false, false, true, {9000, 3000}, 2048},
  };
  // The 16302 points are also the scan count printed in the header of 3730.ab1.
  const int64_t points = 16302;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_bPrintFitToPage = c.fit;
    g_bPrintWndZoom = c.wnd;
    g_bPrintBigMargin = c.big;
    g_bPrintUseCutoffs = c.trims;
    g_nPrintXZoom = 100;
    g_nPrintYZoom = 100;
    // The page frame comes first, and PlaceStrips fills its strips, zooms and page count into that
    // same Layout.
    traceprint::Layout l = traceprint::PageFrame(horz, vert, dpi, dpi, c.big);
    traceprint::PlaceStrips(l, bands, dpi, points, c.trimSamples, c.viewXZoom, 64);
    // 600/16 = 37.5 truncates to 37 and 600/4 = 150, which are the 1/16 and 1/4 inch margins.
    EXPECT_EQ(l.margin, c.big ? 150 : 37);
    EXPECT_EQ(l.height, vert - 18 - (c.big ? 37 : 0));
    EXPECT_EQ(l.gap, 5);
    EXPECT_EQ(l.strip, l.width - 10);
    // 30 mm at 600 dpi is 30 / 25.4 * 600 = 708.7, truncated to 708.
    EXPECT_EQ(l.traceHeight, 708);  // 30 mm
    EXPECT_GE(l.stripsPerPage, 1);
    // The page's strips stay within the printable height.
    EXPECT_LE(l.top + l.header + l.stripsPerPage * (l.band + l.gap), vert);
    // Equal trims, or a right trim before the left one, leave no range: no strips, but still one
    // page, which carries the header.
    const int64_t range = l.last - l.first;
    if (range <= 0) {
      EXPECT_EQ(l.strips, 0);
      EXPECT_EQ(l.pages, 1);
      continue;
    }
    if (c.trims) {
      EXPECT_EQ(l.first, c.trimSamples.first);
      EXPECT_EQ(l.last, c.trimSamples.second);
    } else {
      EXPECT_EQ(l.first, 0);
      EXPECT_EQ(l.last, points);
    }
    if (c.fit) {
      EXPECT_LE(l.strips, l.stripsPerPage);
      EXPECT_EQ(l.pages, 1);
    } else {
      EXPECT_EQ(l.xZoom, 8192);  // 150 samples an inch: 4 pixels a sample at 600 dpi
      // Ceiling division: each sample takes 4 pixels, so the whole range of 16302 samples needs
      // 65208 pixels of strip, and any remainder starts another strip.
      EXPECT_EQ(l.strips, (range * 4 + l.strip - 1) / l.strip);
      // Pages are rounded up the same way, so a last page may be only partly filled.
      EXPECT_EQ(l.pages, (l.strips + l.stripsPerPage - 1) / l.stripsPerPage);
    }
    // With the window's zoom the layout takes the 64 passed to PlaceStrips; otherwise 100 % prints
    // at 32.
    EXPECT_EQ(l.yZoom, c.wnd ? 64 : 32);
  }
}

// ------------------------------------------------------------ printing to PDF

TEST_F(TracePrintTest, PrintedPagesCarryTheHeaderAndTheStrips) {
  g_bPrintFitToPage = false;
  g_bPrintWndZoom = false;
  g_bPrintUseCutoffs = false;
  g_bPrintBigMargin = false;
  g_nPrintXZoom = 100;
  g_nPrintYZoom = 100;
  PrintDirect();
  // m_print keeps the layout of the last print, which the checks below compare with the PDF that
  // was written.
  const traceprint::Layout whole = view->m_print;
  EXPECT_EQ(whole.xZoom, 8192);
  EXPECT_GT(whole.pages, 1);
  ASSERT_EQ(PdfPages(pdf), whole.pages);
  const QString first = PdfText(pdf, 1);
  // The text is streamed on failure so the whole first page can be seen.
  EXPECT_TRUE(first.contains(QStringLiteral("File: 3730.ab1"))) << first.toStdString();
  EXPECT_TRUE(first.contains(QStringLiteral("Page 1 of %1").arg(whole.pages))) << first.toStdString();
  // Values Biopython reads from the same file: lane, spacing, signal, scans, run end.
  EXPECT_TRUE(first.contains(QStringLiteral("Lane: 77"))) << first.toStdString();
  EXPECT_TRUE(first.contains(QStringLiteral("Base spacing 14.20")));
  EXPECT_TRUE(first.contains(QStringLiteral("Signal G:500 A:388 T:300 C:461")));
  EXPECT_TRUE(first.contains(QStringLiteral("1165 bases in 16302 scans")));
  EXPECT_TRUE(first.contains(QStringLiteral("Run Ended: Dec 12, 2009, 11:44:49")));
  EXPECT_TRUE(PdfText(pdf, whole.pages).contains(QStringLiteral("Page %1 of %1").arg(whole.pages)));
  // A look at page 1: the four traces in their colours inside the page.
  QImage page = PdfPage(pdf, 1, 100, tmp.filePath(QStringLiteral("page1")));
  ASSERT_FALSE(page.isNull());
  for (COLORREF c : ChannelColours(doc->GetTraces())) EXPECT_GT(CountNear(page, c, 40), 100) << std::hex << c;
  page.save(QCoreApplication::applicationDirPath() + QStringLiteral("/print-chromatogram-page1.png"));

  // Use Trims: only the samples between the trim samples.
  CTraceSequence& s = doc->GetTraceSequence();
  // The trims are set on the sequence; GetTrimSamples then reports them as sample positions, which
  // are what the layout must use.
  s.SetTrims(200, 400);
  g_bPrintUseCutoffs = true;
  PrintDirect();
  const traceprint::Layout trimmed = view->m_print;
  EXPECT_EQ(trimmed.first, s.GetTrimSamples().first);
  EXPECT_EQ(trimmed.last, s.GetTrimSamples().second);
  // Fewer samples need fewer strips than the whole read did.
  EXPECT_LT(trimmed.strips, whole.strips);
  EXPECT_EQ(PdfPages(pdf), trimmed.pages);

  // Fit to one page: everything on page 1.
  g_bPrintUseCutoffs = false;
  g_bPrintFitToPage = true;
  PrintDirect();
  EXPECT_EQ(view->m_print.pages, 1);
  EXPECT_LE(view->m_print.strips, view->m_print.stripsPerPage);
  EXPECT_EQ(PdfPages(pdf), 1);
  EXPECT_TRUE(PdfText(pdf, 1).contains(QStringLiteral("Page 1 of 1")));

  // Trims at the same sample: the header alone, no division by nothing.
  s.SetTrims(300, 300);
  g_bPrintUseCutoffs = true;
  PrintDirect();
  EXPECT_EQ(view->m_print.strips, 0);
  EXPECT_EQ(PdfPages(pdf), 1);
  EXPECT_TRUE(PdfText(pdf, 1).contains(QStringLiteral("File: 3730.ab1")));
}

TEST_F(TracePrintTest, WideMarginsMoveTheTracesRight) {
  g_bPrintFitToPage = true;
  g_bPrintUseCutoffs = false;
  // Scans each row only to the left of the best column found so far, since the loop bound is left
  // itself, and keeps the smallest x within 30 of any channel colour.
  auto leftmostTrace = [&](bool wide) {
    g_bPrintBigMargin = wide;
    PrintDirect();
    // At 72 dpi one pixel is one point, so the result is in points from the paper's edge.
    QImage page = PdfPage(pdf, 1, 72, tmp.filePath(wide ? QStringLiteral("wide") : QStringLiteral("narrow")));
    const std::vector<COLORREF> colours = ChannelColours(doc->GetTraces());
    int left = page.width();
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < left; ++x) {
        const QRgb p = page.pixel(x, y);
        for (COLORREF c : colours)
          if (std::abs(qRed(p) - int(c & 0xFF)) < 30 && std::abs(qGreen(p) - int((c >> 8) & 0xFF)) < 30 &&
              std::abs(qBlue(p) - int((c >> 16) & 0xFF)) < 30)
            left = x;
      }
    return left;
  };
  const int narrow = leftmostTrace(false), wide = leftmostTrace(true);
  // 36 pt paper margin, then 1/16 or 1/4 inch (4.5 or 18 pt).
  EXPECT_NEAR(narrow, 36 + 4, 3);
  EXPECT_NEAR(wide, 36 + 18, 3);
}

TEST_F(TracePrintTest, PreviewLaysOutAndDrawsThroughTheSameOnPrint) {
  g_bPrintFitToPage = false;
  g_bPrintWndZoom = false;
  g_nPrintXZoom = 100;
  int previewPages = -1;
  // The hook receives the preview dialog in place of showing it; updatePreview lays the pages out
  // so that pageCount is filled in, and returning Rejected closes the dialog.
  AfxSetPrintUiHook([&](QDialog& dlg) {
    EXPECT_NE(qobject_cast<QPrintPreviewDialog*>(&dlg), nullptr);
    if (auto* widget = dlg.findChild<QPrintPreviewWidget*>()) {
      widget->updatePreview();
      previewPages = widget->pageCount();
    }
    return QDialog::Rejected;
  });
  QFile::remove(pdf);
  view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
  EXPECT_GT(previewPages, 1);
  // The preview and the last layout agree, as both are produced by the same layout.
  EXPECT_EQ(previewPages, view->m_print.pages);
  // A preview must not write the output file.
  EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(TracePrintTest, ThePrintDialogsCarryTheOptions) {
  // Skipped under the thread sanitizer; in other builds the test runs in full.
  SKIP_WHERE_QT_THREADS_ARE_UNCHECKED();
  g_bPrintFitToPage = true;
  g_bPrintWndZoom = false;
  g_bPrintBold = false;
  g_nPrintXZoom = 100;
  g_nPrintYZoom = 100;
  bool xOffWhileFit = false, foundTo = false;
  AfxSetPrintUiHook([&](QDialog& dlg) {
    EXPECT_NE(qobject_cast<QPrintDialog*>(&dlg), nullptr);
    QWidget* x = AfxFindControl(&dlg, IDC_PRINT_XZOOM);
    auto* fit = qobject_cast<QCheckBox*>(AfxFindControl(&dlg, IDC_PRINT_FIT));
    auto* bold = qobject_cast<QCheckBox*>(AfxFindControl(&dlg, IDC_PRINT_BOLD));
    auto* wnd = qobject_cast<QRadioButton*>(AfxFindControl(&dlg, IDC_PRINT_WND_ZOOM));
    EXPECT_TRUE(x && fit && bold && wnd);
    // Returns early so the lines below never dereference a control that was not found.
    if (!(x && fit && bold && wnd)) return QDialog::Rejected;
    EXPECT_TRUE(fit->isChecked());
    // The X zoom edit must be disabled while fit to page is checked, and enabled again once it is
    // unchecked.
    xOffWhileFit = !x->isEnabled();
    fit->setChecked(false);
    EXPECT_TRUE(x->isEnabled());
    qobject_cast<QLineEdit*>(x)->setText(QStringLiteral("200"));
    // Text that is not a number is stored as the smallest zoom, 1.
    qobject_cast<QLineEdit*>(AfxFindControl(&dlg, IDC_PRINT_YZOOM))->setText(QStringLiteral("junk"));
    bold->setChecked(true);
    fit->setChecked(true);
    // Typing a last page turns fit off.
    dlg.show();
    Pump();
    if (auto* to = dlg.findChild<QSpinBox*>(QStringLiteral("to"))) {
      foundTo = true;
      if (auto* edit = to->findChild<QLineEdit*>()) {
        edit->setFocus();
        emit edit->textEdited(QStringLiteral("2"));
      }
    }
    dlg.hide();
    // Although the hook returns Rejected, the checks below find the edited zoom, bold and fit
    // options stored.
    return QDialog::Rejected;
  });
  view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
  EXPECT_TRUE(xOffWhileFit);
  EXPECT_EQ(g_nPrintXZoom, 200);
  EXPECT_EQ(g_nPrintYZoom, 1);  // not a number: the smallest zoom
  EXPECT_TRUE(g_bPrintBold);
  EXPECT_TRUE(foundTo);
  EXPECT_FALSE(g_bPrintFitToPage);

  // Print Setup: the same options; wide margins and the window's zoom.
  AfxSetPrintUiHook([&](QDialog& dlg) {
    auto* big = qobject_cast<QCheckBox*>(AfxFindControl(&dlg, IDC_PRINT_BIG_MARGIN));
    auto* wnd = qobject_cast<QRadioButton*>(AfxFindControl(&dlg, IDC_PRINT_WND_ZOOM));
    EXPECT_TRUE(big && wnd);
    if (big) big->setChecked(true);
    if (wnd) wnd->setChecked(true);
    return QDialog::Accepted;
  });
  view->SendMessage(WM_COMMAND, ID_FILE_PRINT_SETUP, 0);
  EXPECT_TRUE(g_bPrintBigMargin);
  EXPECT_TRUE(g_bPrintWndZoom);

  // Pages chosen in the print dialog: printed in strips, not fitted.
  g_bPrintFitToPage = true;
  g_bPrintWndZoom = false;
  g_nPrintXZoom = 100;
  AfxSetPrintUiHook([&](QDialog& dlg) {
    // Choosing page 1 alone must turn fit to page off, so the layout still has several pages while
    // the PDF holds only the one chosen.
    AfxGetPrinter().setPrintRange(QPrinter::PageRange);
    AfxGetPrinter().setFromTo(1, 1);
    (void)dlg;
    return QDialog::Accepted;
  });
  QFile::remove(pdf);
  view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
  EXPECT_FALSE(g_bPrintFitToPage);
  EXPECT_GT(view->m_print.pages, 1);
  EXPECT_EQ(PdfPages(pdf), 1);
}

// ------------------------------------------------------------ the header and the print switch

TEST(TraceHeader, TextsOnlyWhenTheyHaveSomethingToSay) {
  SeqWindowRun run;
  auto* doc = run.Open<CTraceSeqDoc>(TestDataPath("abif/3730.ab1"));
  ASSERT_NE(doc, nullptr);
  // An empty comment gives no line starting with "Comment:".
  doc->m_Info.m_strComment = u"";
  std::vector<std::u16string> texts = doc->GetTraceHeaderTexts(2, 3);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), u"File: 3730.ab1");
  EXPECT_EQ(texts.back(), u"Page 2 of 3");
  // rfind(prefix, 0) == 0 is a starts-with test.
  for (const std::u16string& t : texts) EXPECT_NE(t.rfind(u"Comment:", 0), 0u);
  // A read of no file, lane, spacing, run date or signal: name, length, page.
  doc->SetPathName("", FALSE);
  doc->m_trace.m_nLane = -1;
  doc->m_trace.m_fSpacing = 0;
  doc->m_trace.m_runEnd = CRunDate();
  doc->GetTraces().m_nSignalStrength[0] = 0;
  doc->m_Info.m_strComment = u"rerun";
  doc->m_Info.m_strName = u"read7";
  texts = doc->GetTraceHeaderTexts(1, 1);
  const std::vector<std::u16string> want = {u"Comment: rerun", u"Sequence: read7", u"1165 bases in 16302 scans",
                                            u"Page 1 of 1"};
  EXPECT_EQ(texts, want);
  doc->m_trace.m_fSpacing = 12.5f;
  // Index 2 follows the Comment and Sequence lines; the spacing is printed with two decimals, so
  // 12.5 gives "12.50".
  EXPECT_EQ(doc->GetTraceHeaderTexts(1, 1)[2], u"Base spacing 12.50");
}

TEST(TracePrintSwitch, PrintsAChromatogramFromTheSequenceEditorAndEnds) {
  QTemporaryDir tmp;
  const QString pdf = tmp.filePath(QStringLiteral("switch.pdf"));
  // The application must exist before its printer is fetched and set up.
  EnsureTestApp();
  QPrinter& printer = AfxGetPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  // The default: chromatograms open in the sequence editor, which does not
  // print; the chromatogram window does it.
  g_bOpenTracesInSeqEditor = true;
  for (const char* sw : {"/p", "--print"}) {
    SCOPED_TRACE(sw);
    QFile::remove(pdf);
    // The switch and the file go in as arguments; started stays false because the run prints and
    // ends without starting the application.
    SeqWindowRun run({sw, TestDataPath("abif/3730.ab1")});
    EXPECT_FALSE(run.started);
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_GE(PdfPages(pdf), 1);
    EXPECT_TRUE(PdfText(pdf, 1).contains(QStringLiteral("File: 3730.ab1")));
  }
  // Puts back the setting this test changed, as no guard covers it.
  g_bOpenTracesInSeqEditor = false;
}

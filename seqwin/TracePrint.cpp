/*
 * Copies the chromatogram window to the clipboard as a bitmap and prints it in horizontal strips,
 * with the Copy Chromatogram dialog, the print options tab and the layout arithmetic both need.
 * The dialogs and the options tab write the shared copy and print globals, which the renderer and
 * the print layout then read. For printing, OnPreparePrinting adds the options tab,
 * OnBeginPrinting measures the header and text rows and runs PageFrame then PlaceStrips into
 * m_print, and OnPrint draws one page's strips from that layout. OnPrint therefore relies on
 * OnBeginPrinting having filled m_print for the same context.
 */
#include "seqwin/TracePrint.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "platform/App.h"
#include "platform/Clipboard.h"
#include "platform/Controls.h"
#include "platform/Dc.h"
#include "platform/Print.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqDialogs.h"
#include "seqwin/TraceDoc.h"
#include "seqwin/TraceDraw.h"
#include "seqwin/TraceView.h"
#include "shell/FontCache.h"
#include "shell/UiDraw.h"

namespace {

// The ranges the chromatogram settings load with: what a dialog stores
// stays within them, so no copy is empty or gigabytes large.
constexpr int kMaxScale = 1000;
constexpr int kMaxPenWidth = 20;

// Clamps while still unsigned, so a typed 4000000000 becomes the upper limit rather than a
// negative int; 5000 against 1..1000 gives 1000.
int ClampedUnsigned(UINT value, int low, int high) { return int(std::clamp<UINT>(value, UINT(low), UINT(high))); }

// Half the int32 range on each side, so adding or subtracting two clamped values still fits in an
// int.
int Clamp32(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

// The flag makes registration run once, whether it first comes from the static initializer below
// or from the dialog's constructor.
void RegisterCopyTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  // The builder gives each edit and check box the control id that OnInitDialog and OnOK read back.
  AfxRegisterDialogTemplate(IDD_COPY_CHROMATOGRAM, [](QDialog* d) {
    d->setWindowTitle(QStringLiteral("Copy Chromatogram"));
    auto* grid = new QGridLayout;
    auto row = [&](int r, const char* label, UINT id, const char* unit) {
      grid->addWidget(new QLabel(QString::fromUtf8(label)), r, 0);
      grid->addWidget(SeqDlgControl(new QLineEdit, id), r, 1);
      if (unit) grid->addWidget(new QLabel(QString::fromUtf8(unit)), r, 2);
    };
    row(0, "X Scaling", IDC_COPY_XSCALE, "%");
    row(1, "Y Scaling", IDC_COPY_YSCALE, "%");
    row(2, "Pen Width", IDC_COPY_PEN_WIDTH, nullptr);
    grid->addWidget(SeqDlgControl(new QCheckBox(QStringLiteral("&Include Base Numbers")), IDC_COPY_NUMBERING), 3, 0,
                    1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* copy = SeqDlgButton("&Copy", IDOK);
    copy->setDefault(true);
    buttons->addWidget(copy);
    buttons->addWidget(SeqDlgButton("Ca&ncel", IDCANCEL));
    auto* box = new QVBoxLayout(d);
    box->addLayout(grid);
    box->addLayout(buttons);
  });
}
// Present from the start, for whatever opens a dialog by its id.
[[maybe_unused]] static const bool s_templatesAtStart = (RegisterCopyTemplate(), true);

// Typing a last page in the print dialog chooses pages, which a fitted
// print has only one of: fit to one page goes off, as it does when the
// dialog ends with a page range.
class CPagesTurnFitOff : public QObject {
 public:
  // Parented to the options page, so the filter is deleted with the page.
  CPagesTurnFitOff(QWidget* page, QCheckBox* fit) : QObject(page), m_page(page), m_fit(fit) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The page joins the dialog when it becomes one of its tabs.
    const bool joined = event->type() == QEvent::ParentChange || event->type() == QEvent::Show;
    // The "to" spin box is looked up in the page's window; until it is found, each later parent
    // change or show tries again, and m_hooked keeps the connection from being made twice.
    if (watched == m_page && joined && !m_hooked) {
      if (auto* to = m_page->window()->findChild<QSpinBox*>(QStringLiteral("to")))
        if (auto* edit = to->findChild<QLineEdit*>()) {
          // textEdited fires only on the user's typing, so the dialog setting the field itself
          // leaves fit to one page alone.
          QObject::connect(edit, &QLineEdit::textEdited, m_fit, [fit = m_fit] { fit->setChecked(false); });
          m_hooked = true;
        }
    }
    // Returning false lets every event go on to the page unchanged.
    return false;
  }

 private:
  QWidget* m_page;
  QCheckBox* m_fit;
  bool m_hooked = false;
};

}  // namespace

// ------------------------------------------------------------ Copy Chromatogram dialog

CCopyChromatogramDlg::CCopyChromatogramDlg(CWnd* parent) : CDialog(IDD_COPY_CHROMATOGRAM, parent) {
  RegisterCopyTemplate();
}

// The fields open with the values last stored by OnOK.
BOOL CCopyChromatogramDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemInt(IDC_COPY_XSCALE, UINT(g_nCopyXScale), TRUE);
  SetDlgItemInt(IDC_COPY_YSCALE, UINT(g_nCopyYScale), TRUE);
  SetDlgItemInt(IDC_COPY_PEN_WIDTH, UINT(g_nCopyPenWidth), TRUE);
  CheckDlgButton(IDC_COPY_NUMBERING, g_bCopyNumbering ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

void CCopyChromatogramDlg::OnOK() {
  // Unsigned, as typed; anything but a number reads as 0.
  auto read = [this](int id) {
    BOOL ok = FALSE;
    const UINT v = GetDlgItemInt(id, &ok, FALSE);
    return ok ? v : 0u;
  };
  // The Y scale and pen width keep a minimum of 1, so the copy never has zero height or an
  // invisible pen.
  g_nCopyXScale = ClampedUnsigned(read(IDC_COPY_XSCALE), 0, kMaxScale);  // 0 copies at 100 %
  g_nCopyYScale = ClampedUnsigned(read(IDC_COPY_YSCALE), 1, kMaxScale);
  g_nCopyPenWidth = ClampedUnsigned(read(IDC_COPY_PEN_WIDTH), 1, kMaxPenWidth);
  g_bCopyNumbering = IsDlgButtonChecked(IDC_COPY_NUMBERING) != 0;
  EndDialog(IDOK);
}

// ------------------------------------------------------------ print options

QWidget* MakeTracePrintOptions() {
  // Each control writes its global as soon as it changes, not when the dialog ends; the page is
  // only the widget, its owner adds it to a print or setup dialog.
  auto* page = new QWidget;
  page->setWindowTitle(QStringLiteral("Chromatogram"));
  auto* box = new QVBoxLayout(page);
  auto check = [&](UINT id, const char* text, bool on) {
    auto* b = new QCheckBox(QString::fromUtf8(text));
    AfxSetControlId(b, id);
    b->setChecked(on);
    return b;
  };
  QCheckBox* fit = check(IDC_PRINT_FIT, "&Fit to one page", g_bPrintFitToPage);
  box->addWidget(fit);

  auto* zoom = new QGroupBox(QStringLiteral("Zoom"));
  auto* grid = new QGridLayout(zoom);
  auto* setZoom = new QRadioButton(QStringLiteral("Set Zoom:"));
  AfxSetControlId(setZoom, IDC_PRINT_SET_ZOOM);
  auto* wndZoom = new QRadioButton(QStringLiteral("&Use Window Zoom"));
  AfxSetControlId(wndZoom, IDC_PRINT_WND_ZOOM);
  (g_bPrintWndZoom ? wndZoom : setZoom)->setChecked(true);
  auto edit = [&](UINT id, int value) {
    auto* e = new QLineEdit(QString::number(unsigned(value)));
    AfxSetControlId(e, id);
    return e;
  };
  QLineEdit* x = edit(IDC_PRINT_XZOOM, g_nPrintXZoom);
  QLineEdit* y = edit(IDC_PRINT_YZOOM, g_nPrintYZoom);
  grid->addWidget(setZoom, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("X")), 0, 1);
  grid->addWidget(x, 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("%")), 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Y")), 0, 4);
  grid->addWidget(y, 0, 5);
  grid->addWidget(new QLabel(QStringLiteral("%")), 0, 6);
  grid->addWidget(wndZoom, 1, 0, 1, 7);
  box->addWidget(zoom);

  QCheckBox* bold = check(IDC_PRINT_BOLD, "&Bold Font", g_bPrintBold);
  QCheckBox* margins = check(IDC_PRINT_BIG_MARGIN, "&Wide Margins", g_bPrintBigMargin);
  QCheckBox* trims = check(IDC_PRINT_USE_TRIMS, "Use Trims", g_bPrintUseCutoffs);
  box->addWidget(bold);
  box->addWidget(margins);
  box->addWidget(trims);
  box->addStretch();

  // The X zoom is the page's to choose while fit to one page is on.
  x->setEnabled(!g_bPrintFitToPage);
  // Turning fit on stores the choice and greys the X zoom, since PlaceStrips then computes X from
  // the page.
  QObject::connect(fit, &QCheckBox::toggled, x, [x](bool on) {
    g_bPrintFitToPage = on;
    x->setEnabled(!on);
  });
  QObject::connect(wndZoom, &QRadioButton::toggled, page, [](bool on) { g_bPrintWndZoom = on; });
  QObject::connect(bold, &QCheckBox::toggled, page, [](bool on) { g_bPrintBold = on; });
  QObject::connect(margins, &QCheckBox::toggled, page, [](bool on) { g_bPrintBigMargin = on; });
  QObject::connect(trims, &QCheckBox::toggled, page, [](bool on) { g_bPrintUseCutoffs = on; });
  // A field that is empty, not a number or 0 stores 1, and anything above 1000 stores 1000; " 250"
  // stores 250. The value is stored on every keystroke, so typing 150 passes through 1 and 15.
  auto zoomValue = [](const QString& text) {
    bool ok = false;
    const uint v = text.trimmed().toUInt(&ok);
    return ClampedUnsigned(ok ? v : 0u, 1, kMaxScale);
  };
  QObject::connect(x, &QLineEdit::textChanged, page, [zoomValue](const QString& t) { g_nPrintXZoom = zoomValue(t); });
  QObject::connect(y, &QLineEdit::textChanged, page, [zoomValue](const QString& t) { g_nPrintYZoom = zoomValue(t); });
  // The filter waits for the page to join the print dialog before it can find that dialog's page
  // range field.
  page->installEventFilter(new CPagesTurnFitOff(page, fit));
  return page;
}

// ------------------------------------------------------------ arithmetic

namespace traceprint {

// Keeps the samples visible in the window and widens them by the copy's X scale. With copyXScale
// 200 and a window zoom of 2048, the copy zoom is 4096, so each sample takes twice the pixels. A Y
// scale of 150 gives a base font of 18 and an original-sequence font of 14 (18 less a quarter),
// and a height of 150 % of the client area.
CopyGeometry CopyChromatogramGeometry(int64_t scroll, int clientWidth, int clientHeight, int xZoom, int copyXScale,
                                      int copyYScale) {
  CopyGeometry g;
  const int xScale = copyXScale == 0 ? 100 : copyXScale;
  g.fontSize = std::max(1, copyYScale * 12 / 100);
  g.originalFontSize = std::max(1, g.fontSize - g.fontSize / 4);
  g.xZoom = int(std::clamp<int64_t>(int64_t(xZoom) * xScale / 100, 1, INT32_MAX));
  const int64_t v = traceview::VisibleSamples(clientWidth, xZoom);
  g.width = Clamp32(traceview::SampleX(scroll + v, g.xZoom) - traceview::SampleX(scroll, g.xZoom));
  g.height = Clamp32(int64_t(copyYScale) * clientHeight / 100);
  return g;
}

// All values are device pixels. At 600 dpi: top 120 (a fifth of an inch), margin 150 wide or 37
// narrow, gap 5, traces 708 high, and a printable height of VERTRES less 18, or less 55 with wide
// margins.
Layout PageFrame(int horzres, int vertres, int dpiX, int dpiY, bool bigMargin) {
  Layout l;
  l.top = dpiX / 5;
  l.margin = bigMargin ? dpiX / 4 : dpiX / 16;
  l.width = std::max(1, horzres - 2 * l.margin);
  l.height = vertres - dpiY / 32 - (bigMargin ? dpiY / 16 : 0);
  l.gap = std::max(1, dpiX / 120);
  l.strip = std::max(1, l.width - 2 * l.gap);
  l.traceHeight = int(int64_t(dpiY) * 1181 / 1000);
  return l;
}

// A band stacks the numbering row, two gaps, the base row, translation and quality rows, the
// traces, a fifth of a row and the original sequence's row; as many bands as fit below the header
// go on a page.
void PlaceStrips(Layout& l, const Bands& b, int dpiX, int64_t points, std::pair<int32_t, int32_t> trimSamples,
                 int viewXZoom, int viewYZoom) {
  const int g = l.gap, v = b.baseLine;
  l.header = b.headerText + g;
  l.baseLine = v;
  l.originalLine = b.originalLine;
  l.extraRows = (b.translation ? 2 * v : 0) + (b.qualityBars ? v - v / 3 : 0);
  l.band = v + 2 * g + v + l.extraRows + l.traceHeight + v / 5 + b.originalRowLine;
  // The strips start below the header, which starts a fifth of an inch
  // down: both come off the printable height, so the last strip stays on
  // the page.
  l.stripsPerPage = std::max(1, (l.height - l.top - l.header) / (l.band + g));
  l.first = 0;
  l.last = -1;
  // With trims in use only the trimmed samples print; otherwise first stays 0 and last -1.
  if (g_bPrintUseCutoffs) {
    l.first = std::max<int64_t>(0, trimSamples.first);
    l.last = trimSamples.second;
  }
  // No right trim, or one past the data, means the print runs to the last point.
  if (l.last < 0 || l.last > points) l.last = points;
  const int64_t range = l.last - l.first;
  int64_t z;
  // Fit spreads the range over every strip of one page: strips 4000 wide, 3 per page and 12000
  // samples give 4000 * 3 * 2048 / 12000 = 2048, one pixel per sample.
  if (g_bPrintFitToPage) {
    z = range > 0 ? int64_t(l.strip) * l.stripsPerPage * 2048 / range : 2048;
  } else if (g_bPrintWndZoom) {
    // The window's zoom times dpi is rounded down to a multiple of 2048 before the division; at
    // 600 dpi and a window zoom of 2048 this gives 1228800 / 150 = 8192.
    z = ((int64_t(dpiX) * viewXZoom) & ~int64_t(0x7FF)) / 150;
  } else {
    // A set zoom of 100 % at 600 dpi gives the same 8192, four pixels per sample.
    z = ((int64_t(dpiX) * g_nPrintXZoom / 100) * 2048) / 150;
  }
  l.xZoom = int(std::clamp<int64_t>(z, 1, INT32_MAX));
  // The set Y zoom maps 100 % to 32.
  l.yZoom = std::max(1, g_bPrintWndZoom ? viewYZoom : g_nPrintYZoom * 32 / 100);
  // An empty range prints no strips but still one page, which carries the header.
  if (range <= 0) {
    l.strips = 0;
    l.pages = 1;
    return;
  }
  // Strips and pages round up: 12000 samples at 8192 make 48000 pixels, 12 strips of 4000, and 4
  // pages at 3 per page. The page count is capped at 0xFFFE.
  const int64_t pixels = range * l.xZoom / 2048;
  l.strips = std::max<int64_t>(1, (pixels + l.strip - 1) / l.strip);
  l.pages = int(std::min<int64_t>((l.strips + l.stripsPerPage - 1) / l.stripsPerPage, 0xFFFE));
}

}  // namespace traceprint

// ------------------------------------------------------------ the view: copy

void CTraceView::OnCopyChromatogram() {
  CCopyChromatogramDlg dlg(this);
  if (dlg.DoModal() != IDOK) return;
  CActivityScope act(ActivityBitMask(kActCopyChromatogram));
  CBitmap bitmap;
  if (!RenderChromatogramCopy(bitmap)) return;
  // A clipboard that cannot be opened drops the picture.
  if (!OpenClipboard(this)) return;
  EmptyClipboard();
  SetClipboardData(CF_BITMAP, bitmap);
  CloseClipboard();
}

bool CTraceView::RenderChromatogramCopy(CBitmap& bitmap) {
  CTraceSeqDoc* doc = GetDocument();
  if (!doc) return false;
  // A stored X scale of 0 is replaced by 100 for good, not just for this copy.
  if (g_nCopyXScale == 0) g_nCopyXScale = 100;
  const traceprint::CopyGeometry geo =
      traceprint::CopyChromatogramGeometry(m_nScroll, ClientWidth(), ClientHeight(), m_nXZoom, g_nCopyXScale,
                                           g_nCopyYScale);
  // A zero-sized copy returns false, so nothing reaches the clipboard.
  if (geo.width <= 0 || geo.height <= 0) return false;
  CClientDC screen(AfxGetMainWnd());
  CDC mem;
  mem.CreateCompatibleDC(&screen);
  if (!bitmap.CreateCompatibleBitmap(&screen, geo.width, geo.height)) return false;
  CBitmap* old = mem.SelectObject(&bitmap);
  mem.FillSolidRect(0, 0, geo.width, geo.height, 0xFFFFFF);
  const int z = geo.xZoom;
  // The viewport moves left by the scroll position's x, so the first visible sample lands at the
  // bitmap's left edge; every row below keeps that x and only moves y down.
  const int e = Clamp32(traceview::SampleX(m_nScroll, z));
  mem.SetViewportOrg(-e, 0);
  CTraceSequence& seq = doc->GetTraceSequence();
  int y = 0;
  FontSizeEntry& font = g_CourierFont.GetSize(geo.fontSize);
  const int f = geo.fontSize;
  if (m_bShowOriginal && doc->GetOriginalSequence()) {
    FontSizeEntry& small = g_CourierFont.GetSize(geo.originalFontSize);
    const_cast<CTraceSequence*>(doc->GetOriginalSequence())->DrawBasesAtPeaks(&mem, z, -1, false, small, false, false, 0);
    // The original row overlaps the next by a twelfth of the font size.
    y = small.m_nLineHeight - f / 12;
    mem.SetViewportOrg(-e, y);
  }
  const int m = font.m_nLineHeight;
  if (g_bCopyNumbering) {
    // Base numbers every 50 bases when a sample takes at most 819/2048 pixels, otherwise every 10.
    seq.DrawBaseNumbers(&mem, font, z, z <= 819 ? 50 : 10, doc->m_nOrigin);
    y += m;
    mem.SetViewportOrg(-e, y);
  }
  const bool bars = m_bShowQuality && seq.HasQuality();
  seq.DrawBasesAtPeaks(&mem, z, m_nSelection, true, font, m_bShowTranslation, bars, doc->m_nGeneticCode);
  // The same rows PlaceStrips counts in extraRows: two rows of translation and two thirds of a row
  // of quality bars.
  y += m + (m_bShowTranslation ? 2 * m : 0) + (bars ? m - m / 3 : 0);
  mem.SetViewportOrg(-e, y);
  // The traces get whatever height the text rows left.
  if (geo.height - y > 0) GetTraces().DrawInterpolated(&mem, geo.height - y, z, m_nYZoom);
  mem.SetViewportOrg(0, 0);
  mem.SelectObject(old);
  return true;
}

// ------------------------------------------------------------ the view: printing

BOOL CTraceView::OnPreparePrinting(CPrintInfo* info) {
  // The options tab goes only into the print dialog, not into preview or printing without a
  // dialog.
  const bool dialog = !info->m_bPreview && !info->m_bDirect;
  if (dialog) info->m_pPD->AddOptionTab(MakeTracePrintOptions(), u"Chromatogram");
  if (!DoPreparePrinting(info)) return FALSE;
  // Pages were asked for: a fitted print has one only.
  if (dialog && info->m_pPD->PrintRange()) g_bPrintFitToPage = false;
  return TRUE;
}

void CTraceView::OnFilePrintSetup() {
  // Setup stores its choices through the page's signals, so the page is deleted once setup
  // returns.
  QWidget* options = MakeTracePrintOptions();
  AfxDoPrintSetup(options, this);
  delete options;
}

namespace {
// The base letters' font of a print: Courier, bold on request.
FontSizeEntry& PrintFont(int size) {
  return (g_bPrintBold ? g_CourierBoldFont : g_CourierFont).GetSize(std::max(1, size));
}
}  // namespace

void CTraceView::OnBeginPrinting(CDC* dc, CPrintInfo* info) {
  CActivityScope act(ActivityBitMask(kActPrintChromatogram));
  CTraceSeqDoc* doc = GetDocument();
  if (!doc) return;
  dc->SetTextColor(0);
  dc->SetBkMode(TRANSPARENT);
  dc->SetMapMode(MM_TEXT);
  dc->SelectStockObject(NULL_BRUSH);
  const int dpiX = dc->GetDeviceCaps(LOGPIXELSX), dpiY = dc->GetDeviceCaps(LOGPIXELSY);
  m_print = traceprint::PageFrame(dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES), dpiX, dpiY,
                                  g_bPrintBigMargin);
  traceprint::Bands bands;
  FontSizeEntry& arial = g_ArialFont.GetSize(std::max(1, dpiY / 8));
  CFont* oldFont = dc->SelectObject(arial.m_pFont);
  // The header is measured, not drawn, with a count of two pages, as the real count comes from
  // PlaceStrips below, which needs this height.
  bands.headerText = doc->WriteTraceHeader(dc, int(info->m_nCurPage), 2, arial.m_nLineHeight, dpiX / 5,
                                           m_print.width, false);
  dc->SelectObject(oldFont);
  // The base letters use a tenth of an inch, the original sequence nine twelfths of that.
  const int b = std::max(1, dpiY / 10);
  bands.baseLine = PrintFont(b).m_nLineHeight;
  bands.originalLine = PrintFont(9 * b / 12).m_nLineHeight;
  const bool original = m_bShowOriginal && doc->GetOriginalSequence();
  if (original) bands.originalRowLine = g_CourierFont.GetSize(std::max(1, bands.originalLine - m_print.gap)).m_nLineHeight;
  bands.translation = m_bShowTranslation;
  bands.qualityBars = m_bShowQuality && doc->GetTraceSequence().HasQuality();
  traceprint::PlaceStrips(m_print, bands, dpiX, GetTraces().GetPointCount(), doc->GetTraceSequence().GetTrimSamples(),
                          m_nXZoom, m_nYZoom);
  // The dialog's pages run from 1 to the count PlaceStrips computed.
  info->SetMinPage(1);
  info->SetMaxPage(UINT(m_print.pages));
}

void CTraceView::OnPrint(CDC* dc, CPrintInfo* info) {
  CActivityScope act(ActivityBitMask(kActPrintChromatogram));
  CTraceSeqDoc* doc = GetDocument();
  if (!doc) return;
  const traceprint::Layout& l = m_print;
  const int dpiX = dc->GetDeviceCaps(LOGPIXELSX), dpiY = dc->GetDeviceCaps(LOGPIXELSY);
  const int g = l.gap, v = l.baseLine, u = l.originalLine;
  CRgn clip;
  // Drawing is clipped to the strip width between the margins, so trace lines past a strip's end
  // do not print.
  SelectClipRectForPrint(dc, clip, l.margin, l.top, l.width, dc->GetDeviceCaps(VERTRES));
  dc->SetViewportOrg(l.margin, l.top);
  FontSizeEntry& arial = g_ArialFont.GetSize(std::max(1, dpiY / 8));
  CFont* oldFont = dc->SelectObject(arial.m_pFont);
  dc->SetTextColor(0);
  dc->SetBkMode(TRANSPARENT);
  const int page = int(info->m_nCurPage);
  const int headerHeight = doc->WriteTraceHeader(dc, page, l.pages, arial.m_nLineHeight, dpiX / 5, l.width, true);
  const int bandTop = l.top + headerHeight + g;
  int y = bandTop;
  const int b = std::max(1, dpiY / 10);
  FontSizeEntry& font = PrintFont(b);
  FontSizeEntry& small = PrintFont(9 * b / 12);
  dc->SelectObject(font.m_pFont);
  // Numbers every 50 bases when 300 samples take less than an inch, else every 10.
  const int step = int64_t(l.xZoom) * 300 / 2048 < dpiX ? 50 : 10;
  const bool original = m_bShowOriginal && doc->GetOriginalSequence();
  const bool bars = m_bShowQuality && doc->GetTraceSequence().HasQuality();
  CTraceSequence& seq = doc->GetTraceSequence();
  const CTraces& traces = GetTraces();
  // Page p holds strips (p - 1) * perPage up to p * perPage, cut at the total; with 3 per page,
  // page 2 draws strips 3 to 5.
  const int64_t firstStrip = int64_t(l.stripsPerPage) * (page - 1);
  const int64_t endStrip = std::min<int64_t>(l.strips, int64_t(l.stripsPerPage) * page);
  CPen black;
  black.CreatePen(PS_SOLID, 1, 0);
  int yZoom = l.yZoom;
  for (int64_t i = firstStrip; i < endStrip; ++i) {
    // With window zoom and automatic Y zoom, each strip is scaled to the largest sample within its
    // own samples.
    if (g_bPrintWndZoom && g_bAutoYZoom) {
      const int64_t s0 = traceprint::StripStart(l, i), s1 = traceprint::StripStart(l, i + 1);
      yZoom = std::max(1, traceview::AutoYZoom(traces.GetMaximum(),
                                               traces.GetMaxInRange(int(std::clamp<int64_t>(s0, 0, INT32_MAX)),
                                                                    int(std::clamp<int64_t>(s1 - s0, 0, INT32_MAX)))));
    }
    // Shifts the origin so the strip's first sample sits at the margin: at zoom 8192 with the
    // range starting at sample 100, everything moves 400 pixels left, plus one strip width per
    // earlier strip.
    const int x0 = Clamp32(int64_t(l.margin) - ((int64_t(l.xZoom) * l.first) >> 11) - i * l.strip);
    dc->SetViewportOrg(x0, y);
    int t = y;
    if (original) {
      const_cast<CTraceSequence*>(doc->GetOriginalSequence())
          ->DrawBasesAtPeaks(dc, l.xZoom, -1, false, small, false, false, 0);
      t = y + u - g;
      dc->SetViewportOrg(x0, t);
    }
    seq.DrawBaseNumbers(dc, font, l.xZoom, step, doc->m_nOrigin);
    dc->SetViewportOrg(x0, t + v);
    seq.DrawBasesAtPeaks(dc, l.xZoom, -1, false, font, m_bShowTranslation, bars, doc->m_nGeneticCode);
    // Below the base row: a fifth of a row, then the translation and quality rows.
    t = t + v + v + v / 5 + l.extraRows;
    dc->SetViewportOrg(x0, t);
    traces.Draw(dc, l.traceHeight, l.xZoom, yZoom, g);
    // A rule under every strip but the page's last, whose edge is the frame.
    if (i + 1 < endStrip) {
      dc->SetViewportOrg(l.margin, t + l.traceHeight);
      CPen* old = dc->SelectObject(&black);
      dc->MoveTo(0, g);
      dc->LineTo(l.width, g);
      dc->SelectObject(old);
    }
    // One pixel more than the band, as the frame drawn below adds a pixel border.
    y += l.band + 1;
  }
  dc->SelectClipRgn(nullptr);
  if (endStrip > firstStrip) {
    // A frame around the page's strips.
    CPen* oldPen = dc->SelectObject(&black);
    dc->SelectStockObject(NULL_BRUSH);
    dc->SetViewportOrg(l.margin - 1, bandTop - 1);
    // The frame encloses every strip of the page, one pixel outside them on each side.
    dc->Rectangle(0, 0, l.width + 2, y - bandTop - g + 1);
    dc->SelectObject(oldPen);
  }
  dc->SetViewportOrg(0, 0);
  dc->SelectObject(oldFont);
}

/*
 * Printing, print preview and the print dialogs all run over one shared QPrinter, which is created
 * on first use and deleted when the application ends. Every dialog runs through
 * AfxExecPrintDialog, so an installed hook can replace the exec. A job calls the view's
 * OnPreparePrinting and then runs StartDoc, OnBeginPrinting, one prepare/print pass per page,
 * OnEndPrinting and EndDoc. An exception from the view is shown to the user and aborts the job.
 * Preview runs the same job on a CPreviewDC each time the preview dialog asks for pages.
 * CPrintInfo keeps the page range chosen in a CPrintDialog and clamps it to the view's limits.
 */
#include "platform/Print.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QDialogButtonBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "platform/App.h"
#include "platform/Doc.h"
#include "platform/core/System.h"
#include "platform/Wnd.h"
#include "platform/core/Exception.h"

namespace {
// The hook starts out empty, so dialogs run their own exec until AfxSetPrintUiHook sets one.
PrintUiHook& Hook() {
  static PrintUiHook hook;
  return hook;
}

// AfxGetPrinter fills this in; the post routine deletes it and sets it back to null.
QPrinter*& SharedPrinter() {
  static QPrinter* printer = nullptr;
  return printer;
}

QWidget* DialogParent(CWnd* wnd) {
  // The top-level window of wnd is used; without one the main window is used, and with neither the
  // dialog has no parent.
  if (wnd && wnd->GetWidget()) return wnd->GetWidget()->window();
  CWnd* main = AfxGetMainWnd();
  return main ? main->GetWidget() : nullptr;
}

// An exception leaving a view's printing code is shown here; it must not
// unwind through Qt's signal delivery.
template <class F>
bool ShowingErrors(F&& f) {
  // Only std::exception is caught and shown; anything else still propagates. True means f returned
  // normally.
  try {
    f();
    return true;
  } catch (const std::exception&) {
    AfxMessageBox(ExceptionText(std::current_exception()), MB_ICONEXCLAMATION);
  }
  return false;
}

std::u16string JobName(CView* view) {
  CDocument* doc = view->GetDocument();
  return doc ? doc->GetTitle() : std::u16string(u"Tessarin");
}

// OnBeginPrinting, the chosen pages and OnEndPrinting on a started context.
// The page range is decided after OnBeginPrinting, which may set the last
// page only then.
void PrintPages(CView* view, CPrinterDC& dc, CPrintInfo& info) {
  // OnBeginPrinting runs before the range is read, so a view that counts its pages only here still
  // sets the last page in time.
  view->OnBeginPrinting(&dc, &info);
  const UINT from = info.GetFromPage(), to = info.GetToPage();
  info.m_bContinuePrinting = TRUE;
  // A first page of 0 prints nothing.
  for (UINT page = from; page <= to && page != 0; ++page) {
    info.m_nCurPage = page;
    // Every page starts from the context as the job set it up, as a
    // printer's new page starts afresh: a page's clip (its share of a
    // drawing) must not narrow the pages after it.
    const int saved = dc.SaveDC();
    view->OnPrepareDC(&dc, &info);
    // The view may stop the job while preparing a page; for example, the default OnPrepareDC stops
    // after page 1 when the last page was left at 0xFFFF.
    if (!info.m_bContinuePrinting) {
      dc.RestoreDC(saved);
      break;
    }
    // The drawing rectangle is reset on every page to the whole printable area in device units, so
    // a change the view made on one page does not carry over.
    info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    dc.StartPage();
    view->OnPrint(&dc, &info);
    dc.EndPage();
    dc.RestoreDC(saved);
    // Page 0xFFFF is the last one ever printed.
    if (page == 0xFFFF) break;
  }
  // This is reached when the loop ends or breaks, but not when the view throws.
  view->OnEndPrinting(&dc, &info);
}

// The whole job on printer: a failure to start is reported, an exception
// from the view abandons the job.
void RunJob(CView* view, CPrinterDC& dc, CPrintInfo& info) {
  // When the document cannot start, no view callback runs at all.
  if (dc.StartDoc(JobName(view).c_str()) == SP_ERROR) {
    AfxMessageBox(u"Failed to start the print job.", MB_ICONEXCLAMATION);
    return;
  }
  // A clean run ends the document; an exception from the view aborts it instead.
  if (ShowingErrors([&] { PrintPages(view, dc, info); })) dc.EndDoc();
  else dc.AbortDoc();
}
}  // namespace

// ---------------------------------------------------------------- dialogs

void AfxSetPrintUiHook(PrintUiHook hook) { Hook() = std::move(hook); }

int AfxExecPrintDialog(QDialog& dialog) {
  // An installed hook runs the dialog in place of exec, and its result is taken as the dialog's
  // result.
  if (Hook()) return Hook()(dialog);
  return dialog.exec();
}

QPrinter& AfxGetPrinter() {
  QPrinter*& printer = SharedPrinter();
  if (!printer) {
    printer = new QPrinter(QPrinter::HighResolution);
    // The paper starts as Letter or A4, whichever the locale gives.
    printer->setPageSize(QPageSize(AfxGetLocalePaperSize() == DMPAPER_LETTER ? QPageSize::Letter : QPageSize::A4));
    // Printer drivers may not outlive the application object.
    qAddPostRoutine([] {
      delete SharedPrinter();
      SharedPrinter() = nullptr;
    });
  }
  return *printer;
}

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent)
    : m_setupOnly(printSetupOnly != FALSE), m_pParent(parent) {
  m_pd.Flags = flags;
}

CPrintDialog::~CPrintDialog() {
  // The dialog owns its option pages; QPointer skips any page Qt has already deleted.
  for (QPointer<QWidget>& tab : m_tabs) delete tab.data();
}

void CPrintDialog::AddOptionTab(QWidget* page, const char16_t* title) {
  if (!page) return;
  if (title) page->setWindowTitle(QString::fromUtf16(title));
  else if (page->windowTitle().isEmpty()) page->setWindowTitle(QStringLiteral("Print Options"));
  m_tabs.emplace_back(page);
}

int CPrintDialog::DoModal() {
  // A setup-only dialog shows the page set-up and no print dialog.
  if (m_setupOnly) return AfxDoPrintSetup(nullptr, m_pParent);
  QPrinter& printer = AfxGetPrinter();
  // The page range belongs to one job; printer, paper and copies stay.
  printer.setPrintRange(QPrinter::AllPages);
  // Setting from and to to 0 clears any range left over from the last job.
  printer.setFromTo(0, 0);
  QPrintDialog dlg(&printer, DialogParent(m_pParent));
  dlg.setWindowTitle(QStringLiteral("Print"));
  QAbstractPrintDialog::PrintDialogOptions options = dlg.options();
  options.setFlag(QAbstractPrintDialog::PrintSelection, !(m_pd.Flags & PD_NOSELECTION));
  options.setFlag(QAbstractPrintDialog::PrintPageRange, !(m_pd.Flags & PD_NOPAGENUMS));
  dlg.setOptions(options);
  // A maximum below the minimum is raised to it: with min 1 and max 0, the range offered is 1 to
  // 1.
  const int maxPage = std::max<int>(m_pd.nMinPage, m_pd.nMaxPage);
  dlg.setMinMax(m_pd.nMinPage, maxPage);
  QList<QWidget*> tabs;
  for (QPointer<QWidget>& tab : m_tabs)
    if (tab) tabs.append(tab.data());
  if (!tabs.isEmpty()) dlg.setOptionTabs(tabs);
  const int result = AfxExecPrintDialog(dlg);
  // The option pages outlive the dialog: the view reads them while printing.
  for (QWidget* tab : tabs) tab->setParent(nullptr);
  if (result != QDialog::Accepted) return IDCANCEL;
  // The old range flags are cleared, so choosing all pages this time does not keep a range from
  // before.
  m_pd.Flags &= ~DWORD(PD_PAGENUMS | PD_SELECTION);
  // A from page of 0 means no range was entered, so all pages are printed.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    m_pd.Flags |= PD_PAGENUMS;
    m_pd.nFromPage = WORD(std::clamp(printer.fromPage(), 1, 0xFFFF));
    // The range is kept in WORDs and never runs backwards: from 5 with to 3 gives 5 to 5.
    m_pd.nToPage = WORD(std::clamp(std::max(printer.toPage(), printer.fromPage()), 1, 0xFFFF));
  } else if (printer.printRange() == QPrinter::Selection) {
    m_pd.Flags |= PD_SELECTION;
  }
  m_pd.nCopies = WORD(std::clamp(printer.copyCount(), 1, 0xFFFF));
  return IDOK;
}

namespace {
// Paper and orientation of printer. The system's page set-up dialog serves
// real printers only; a printer that writes PDF gets the same choices here.
bool RunPageSetup(QPrinter& printer, QWidget* parent) {
  // Only a printer in native format gets the system's dialog.
  if (printer.outputFormat() == QPrinter::NativeFormat) {
    QPageSetupDialog dlg(&printer, parent);
    dlg.setWindowTitle(QStringLiteral("Page Setup"));
    return AfxExecPrintDialog(dlg) == QDialog::Accepted;
  }
  static const QPageSize::PageSizeId kPapers[] = {QPageSize::A4, QPageSize::Letter, QPageSize::Legal,
                                                   QPageSize::A3, QPageSize::A5};
  QDialog dlg(parent);
  dlg.setWindowTitle(QStringLiteral("Page Setup"));
  auto* form = new QFormLayout(&dlg);
  auto* paper = new QComboBox(&dlg);
  paper->setObjectName(QStringLiteral("paper"));
  for (QPageSize::PageSizeId id : kPapers) {
    paper->addItem(QPageSize::name(id), int(id));
    // The printer's current paper is selected when it is in the list; otherwise the first entry
    // (A4) stays selected.
    if (printer.pageLayout().pageSize().id() == id) paper->setCurrentIndex(paper->count() - 1);
  }
  auto* orientation = new QComboBox(&dlg);
  orientation->setObjectName(QStringLiteral("orientation"));
  orientation->addItem(QStringLiteral("Portrait"), int(QPageLayout::Portrait));
  orientation->addItem(QStringLiteral("Landscape"), int(QPageLayout::Landscape));
  orientation->setCurrentIndex(printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
  form->addRow(QStringLiteral("&Paper:"), paper);
  form->addRow(QStringLiteral("&Orientation:"), orientation);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  form->addRow(buttons);
  if (AfxExecPrintDialog(dlg) != QDialog::Accepted) return false;
  // Paper and orientation change only when the dialog is accepted.
  printer.setPageSize(QPageSize(QPageSize::PageSizeId(paper->currentData().toInt())));
  printer.setPageOrientation(QPageLayout::Orientation(orientation->currentData().toInt()));
  return true;
}
}  // namespace

int AfxDoPrintSetup(QWidget* options, CWnd* parent) {
  QPrinter& printer = AfxGetPrinter();
  if (!options) return RunPageSetup(printer, DialogParent(parent)) ? IDOK : IDCANCEL;
  QDialog dlg(DialogParent(parent));
  dlg.setWindowTitle(QStringLiteral("Print Setup"));
  auto* layout = new QVBoxLayout(&dlg);
  // The caller's options widget is lent to this dialog for as long as it is shown.
  layout->addWidget(options);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QPushButton* page = buttons->addButton(QStringLiteral("&Page Setup..."), QDialogButtonBox::ActionRole);
  // Page Setup changes the shared printer at once, so its changes stay even when Print Setup is
  // then cancelled.
  QObject::connect(page, &QPushButton::clicked, &dlg, [&dlg, &printer] { RunPageSetup(printer, &dlg); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  layout->addWidget(buttons);
  const int result = AfxExecPrintDialog(dlg);
  options->hide();
  // Detaching hands the options widget back to the caller, so it survives the dialog.
  options->setParent(nullptr);
  return result == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CWinApp::OnFilePrintSetup() { AfxDoPrintSetup(nullptr, AfxGetMainWnd()); }

// ---------------------------------------------------------------- CPrintInfo

CPrintInfo::CPrintInfo() : m_pPD(std::make_unique<CPrintDialog>(FALSE)) {}
CPrintInfo::~CPrintInfo() = default;

UINT CPrintInfo::GetFromPage() const {
  // Without a chosen range, the job runs from the first to the last page the view allows.
  if (!m_pPD->PrintRange()) return GetMinPage();
  // A chosen range is clamped to the view's limits: from 0 with a minimum of 1 gives 1.
  return std::max<UINT>(m_pPD->m_pd.nFromPage, GetMinPage());
}

UINT CPrintInfo::GetToPage() const {
  if (!m_pPD->PrintRange()) return GetMaxPage();
  return std::min<UINT>(m_pPD->m_pd.nToPage, GetMaxPage());
}

// ---------------------------------------------------------------- contexts

CPrinterDC::CPrinterDC(QPrinter& printer) : m_printer(printer) {}

CPrinterDC::~CPrinterDC() {
  // A document still open when the context dies is ended normally.
  if (m_started) EndDoc();
}

int CPrinterDC::StartDoc(const char16_t* docName) {
  if (m_started) return SP_ERROR;
  if (docName) m_printer.setDocName(QString::fromUtf16(docName));
  m_pagePainter = std::make_unique<QPainter>();
  if (!m_pagePainter->begin(&m_printer)) {
    m_pagePainter.reset();
    return SP_ERROR;
  }
  m_started = true;
  m_pages = 0;
  // The painter's device is the printable area in printer pixels.
  Attach(&m_printer, m_pagePainter.get(), CRect(0, 0, m_printer.width(), m_printer.height()), true);
  return 1;
}

int CPrinterDC::StartPage() {
  if (!m_started) return SP_ERROR;
  // The first page is the one the painter opened on; each later page asks the printer for a new
  // one.
  if (m_pages > 0 && !m_printer.newPage()) return SP_ERROR;
  ++m_pages;
  // The context's clip is applied again for the new page.
  ReapplyClip();
  return 1;
}

int CPrinterDC::EndDoc() {
  if (!m_started) return SP_ERROR;
  // The painter is ended, which finishes the output, before the context lets go of it.
  m_pagePainter->end();
  Detach();
  m_pagePainter.reset();
  m_started = false;
  return 1;
}

int CPrinterDC::AbortDoc() {
  if (!m_started) return SP_ERROR;
  // After the abort, EndDoc still releases the painter and resets the started state.
  m_printer.abort();
  return EndDoc();
}

// ---------------------------------------------------------------- the view's sequence

void CView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  // When the last page is left at 0xFFFF, the view has not counted its pages, so printing goes on
  // only while the current page is 1.
  if (info && dc && dc->IsPrinting() && info->GetMaxPage() == 0xFFFF)
    info->m_bContinuePrinting = info->m_nCurPage == 1;
}

BOOL CView::DoPreparePrinting(CPrintInfo* info) {
  // Preview and Print Direct run without showing the print dialog.
  if (info->m_bPreview || info->m_bDirect) return TRUE;
  return info->m_pPD->DoModal() == IDOK;
}

namespace {
// Print (with the dialog) and Print Direct (without) on the shared printer.
void PrintOnPaper(CView* view, bool direct) {
  CPrintInfo info;
  info.m_bDirect = direct;
  // When the view's preparation returns false, the job is cancelled before the printer is touched.
  if (!view->OnPreparePrinting(&info)) return;
  CPrinterDC dc(AfxGetPrinter());
  RunJob(view, dc, info);
}
}  // namespace

void CView::OnFilePrint() { PrintOnPaper(this, false); }

void CView::OnFilePrintDirect() { PrintOnPaper(this, true); }

void CView::OnFilePrintPreview() {
  CPrintInfo info;
  info.m_bPreview = TRUE;
  if (!OnPreparePrinting(&info)) return;
  QPrintPreviewDialog dlg(&AfxGetPrinter(), DialogParent(this));
  dlg.setWindowTitle(QStringLiteral("Print Preview"));
  // The preview asks for its pages again after every change of paper or
  // orientation; each time the view lays the job out anew.
  QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [this, &info](QPrinter* printer) {
    // Every preview pass lays out the whole document, whatever range a print dialog left behind.
    info.m_pPD->m_pd.Flags &= ~DWORD(PD_PAGENUMS | PD_SELECTION);
    CPreviewDC dc(*printer);
    RunJob(this, dc, info);
    // After the job, m_nCurPage holds the last page the loop reached.
    info.m_nNumPreviewPages = info.m_nCurPage;
  });
  AfxExecPrintDialog(dlg);
  CDC measuring;
  // The end of preview is reported with a plain screen context, not with the printer.
  OnEndPrintPreview(&measuring, &info);
}

// Printing: the print job's description (CPrintInfo), the print dialog with
// a view's own option pages, the printer and preview device contexts, Print
// Setup and the program's one shared printer. The view side of the printing
// sequence (OnPreparePrinting ... OnEndPrinting) is declared with CView.
//
// A printer context draws in printer pixels with the origin at the top-left
// corner of the printable area; HORZRES and VERTRES give the printable size,
// LOGPIXELSX/Y the printer's resolution. Every pixel rule of the screen
// context holds unchanged, so one OnDraw serves screen, paper and preview.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dc.h"

class QDialog;
class QPainter;
class QPrinter;
class QWidget;
class CView;
class CWnd;

// The framework's printing commands.
enum : UINT {
  ID_FILE_PAGE_SETUP = 57605,
  ID_FILE_PRINT_SETUP = 57606,
  ID_FILE_PRINT = 57607,
  ID_FILE_PRINT_DIRECT = 57608,
  ID_FILE_PRINT_PREVIEW = 57609,
};

// Print dialog flags that callers set or read.
enum : DWORD {
  PD_ALLPAGES = 0x0,
  PD_SELECTION = 0x1,
  PD_PAGENUMS = 0x2,
  PD_NOSELECTION = 0x4,
  PD_NOPAGENUMS = 0x8,
  PD_PRINTSETUP = 0x40,
  PD_RETURNDC = 0x100,
  PD_USEDEVMODECOPIES = 0x40000,
};

struct PRINTDLG {
  DWORD Flags = PD_ALLPAGES;
  WORD nFromPage = 0xFFFF, nToPage = 0xFFFF;
  WORD nMinPage = 1, nMaxPage = 0xFFFF;
  WORD nCopies = 1;
};

// The print dialog of one job: the system dialog on the shared printer with
// the view's option pages as extra tabs. The pages belong to this object and
// stay readable after the dialog closed (views read them in OnBeginPrinting).
class CPrintDialog {
 public:
  explicit CPrintDialog(BOOL printSetupOnly = FALSE, DWORD flags = PD_ALLPAGES | PD_NOSELECTION,
                        CWnd* parent = nullptr);
  ~CPrintDialog();
  CPrintDialog(const CPrintDialog&) = delete;
  CPrintDialog& operator=(const CPrintDialog&) = delete;

  // Adds a page of the caller's options; the dialog takes it over. The tab
  // shows title, else the page's window title, else "Print Options".
  void AddOptionTab(QWidget* page, const char16_t* title = nullptr);
  const std::vector<QPointer<QWidget>>& GetOptionTabs() const { return m_tabs; }

  // Shows the dialog; IDOK or IDCANCEL. On OK the chosen printer, paper,
  // copies and page range are in the shared printer and in m_pd.
  int DoModal();

  BOOL PrintAll() const { return (m_pd.Flags & (PD_PAGENUMS | PD_SELECTION)) == 0; }
  BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
  BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
  int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
  int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }
  int GetCopies() const { return m_pd.nCopies; }

  PRINTDLG m_pd;

 private:
  bool m_setupOnly;
  CWnd* m_pParent;
  std::vector<QPointer<QWidget>> m_tabs;
};

// One print job or preview, from OnPreparePrinting to OnEndPrinting.
struct CPrintInfo {
  CPrintInfo();
  ~CPrintInfo();
  CPrintInfo(const CPrintInfo&) = delete;
  CPrintInfo& operator=(const CPrintInfo&) = delete;

  void SetMinPage(UINT page) { m_pPD->m_pd.nMinPage = WORD(page); }
  // A view that learns its page count in OnBeginPrinting sets it there.
  void SetMaxPage(UINT page) { m_pPD->m_pd.nMaxPage = WORD(page); }
  UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
  UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
  // The pages chosen in the dialog (all pages: min and max).
  UINT GetFromPage() const;
  UINT GetToPage() const;

  std::unique_ptr<CPrintDialog> m_pPD;
  BOOL m_bDirect = FALSE;           // no dialog: the command line's print switches
  BOOL m_bPreview = FALSE;          // drawn for Print Preview
  BOOL m_bContinuePrinting = TRUE;  // OnPrepareDC clears it to stop before the page
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 1;
  void* m_lpUserData = nullptr;  // the view's own, for the length of the job
  CRect m_rectDraw;              // the printable area of the current page, device pixels
  std::u16string m_strPageDesc;
};

// A context on a printer (or a PDF file): printer pixels, origin at the
// printable area. Drawing begins with StartDoc.
class CPrinterDC : public CDC {
 public:
  explicit CPrinterDC(QPrinter& printer);
  ~CPrinterDC() override;
  // Opens the job; SP_ERROR (-1) when the printer cannot be started.
  int StartDoc(const char16_t* docName);
  int StartPage();  // every page after the first begins on a new sheet
  int EndPage() { return 1; }
  int EndDoc();
  int AbortDoc();
  QPrinter& Printer() const { return m_printer; }

 protected:
  QPrinter& m_printer;
  std::unique_ptr<QPainter> m_pagePainter;
  bool m_started = false;
  int m_pages = 0;
};

// The context that Print Preview draws through: the preview's printer, so
// the same pixels, page size and resolution as on paper.
class CPreviewDC : public CPrinterDC {
 public:
  using CPrinterDC::CPrinterDC;
};
enum { SP_ERROR = -1 };

// The program's one printer, kept for the whole run: Print Setup and the
// print dialog change it, and every job prints on it.
QPrinter& AfxGetPrinter();

// Print Setup: paper, orientation and margins of the shared printer, with a
// view's option page when one is given. The options page is shown in the
// dialog and handed back to the caller (unparented) afterwards. IDOK or
// IDCANCEL.
int AfxDoPrintSetup(QWidget* options = nullptr, CWnd* parent = nullptr);

// Tests answer the printing dialogs: while a hook is set, it gets each
// dialog (QPrintDialog, QPageSetupDialog, the Print Setup dialog,
// QPrintPreviewDialog) instead of its modal run, and its return value is the
// dialog's result (QDialog::Accepted or Rejected).
using PrintUiHook = std::function<int(QDialog& dialog)>;
void AfxSetPrintUiHook(PrintUiHook hook);
// Runs a printing dialog modally, or through the hook.
int AfxExecPrintDialog(QDialog& dialog);

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/App.h"
#include "platform/EditView.h"
#include "platform/Print.h"
#include "platform/Wnd.h"
#include "support/TestApp.h"

namespace {

// What poppler reads back from a printed file.
QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}
int PdfPages(const QString& path) {
  for (const QString& line : RunTool(QStringLiteral("pdfinfo"), {path}).split('\n'))
    if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}
QString PdfPageSize(const QString& path) {
  for (const QString& line : RunTool(QStringLiteral("pdfinfo"), {path}).split('\n'))
    if (line.startsWith(QStringLiteral("Page size:"))) return line.mid(10).trimmed();
  return {};
}
QString PdfText(const QString& path, int page) {
  return RunTool(QStringLiteral("pdftotext"),
             {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
              QString::number(page), path, QStringLiteral("-")});
}

// Qt's print dialog starts a thread of its own (its file-name completer)
// whose locking happens inside Qt, where the thread checker cannot see; the
// tests that open the dialog are left to the other builds there.
#if defined(__SANITIZE_THREAD__)
#define SKIP_WHERE_QT_THREADS_ARE_UNCHECKED() GTEST_SKIP() << "Qt's print dialog runs an unchecked thread"
#else
#define SKIP_WHERE_QT_THREADS_ARE_UNCHECKED() (void)0
#endif

// Every test prints into its own PDF file on the shared printer.
class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    QPrinter& printer = AfxGetPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    pdf = dir.filePath(QStringLiteral("out.pdf"));
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(36, 72, 36, 36), QPageLayout::Point);
    printer.setCopyCount(1);
  }
  void TearDown() override { AfxSetPrintUiHook(nullptr); }
  QTemporaryDir dir;
  QString pdf;
};

struct Facts {
  bool printing = false;
  int horzres = 0, vertres = 0, dpi = 0, technology = 0;
};

// A view of a given number of pages ("Page n" on each, a black block at the
// origin); records the printing sequence.
class CPagesView : public CView {
 public:
  void OnDraw(CDC*) override {}
  BOOL OnPreparePrinting(CPrintInfo* info) override {
    calls.push_back("prepare");
    if (withOptions) {
      auto* box = new QCheckBox(QStringLiteral("Fit to one page"));
      box->setObjectName(QStringLiteral("fit"));
      info->m_pPD->AddOptionTab(box, u"Chromatogram");
    }
    return DoPreparePrinting(info);
  }
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override {
    calls.push_back("begin");
    facts = {dc->IsPrinting(), dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES),
             dc->GetDeviceCaps(LOGPIXELSX), dc->GetDeviceCaps(TECHNOLOGY)};
    if (withOptions && !info->m_pPD->GetOptionTabs().empty())
      optionRead = static_cast<QCheckBox*>(info->m_pPD->GetOptionTabs()[0].data())->isChecked();
    if (pages) info->SetMaxPage(pages);
  }
  void OnPrint(CDC* dc, CPrintInfo* info) override {
    calls.push_back(std::string(info->m_bPreview ? "preview" : "print") + std::to_string(info->m_nCurPage));
    CFont font;
    font.CreateFont(-dc->GetDeviceCaps(LOGPIXELSY) / 6, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
    CFont* old = dc->SelectObject(&font);
    std::u16string text = u"Page " + QString::number(info->m_nCurPage).toStdU16String();
    dc->TextOut(0, dc->GetDeviceCaps(VERTRES) / 2, text);
    dc->SelectObject(old);
    CRect block(0, 0, dc->GetDeviceCaps(HORZRES) / 4, dc->GetDeviceCaps(VERTRES) / 4);
    dc->FillSolidRect(&block, RGB(0, 0, 0));
  }
  void OnEndPrinting(CDC*, CPrintInfo*) override { calls.push_back("end"); }
  void OnEndPrintPreview(CDC*, CPrintInfo*) override { calls.push_back("endpreview"); }

  UINT pages = 0;
  bool withOptions = false;
  bool optionRead = false;
  Facts facts;
  std::vector<std::string> calls;
};

TEST_F(PrintTest, PageRangesAndTheSequence) {
  SKIP_WHERE_QT_THREADS_ARE_UNCHECKED();
  struct Case {
    const char* name;
    UINT pages;     // 0: the view never says
    int from, to;   // 0: all pages
    bool accept;
    std::vector<std::string> calls;
    int pdfPages;   // -1: no file
  };
  const Case cases[] = {
      {"all of three", 3, 0, 0, true, {"prepare", "begin", "print1", "print2", "print3", "end"}, 3},
      {"two to three of four", 4, 2, 3, true, {"prepare", "begin", "print2", "print3", "end"}, 2},
      {"range past the end", 4, 3, 9, true, {"prepare", "begin", "print3", "print4", "end"}, 2},
      {"unknown count prints one", 0, 0, 0, true, {"prepare", "begin", "print1", "end"}, 1},
      {"cancelled", 3, 0, 0, false, {"prepare"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(pdf);
    CPagesView view;
    view.pages = c.pages;
    int dialogs = 0;
    AfxSetPrintUiHook([&](QDialog& dlg) {
      ++dialogs;
      EXPECT_NE(qobject_cast<QPrintDialog*>(&dlg), nullptr);
      if (c.from) {
        AfxGetPrinter().setPrintRange(QPrinter::PageRange);
        AfxGetPrinter().setFromTo(c.from, c.to);
      }
      return c.accept ? QDialog::Accepted : QDialog::Rejected;
    });
    view.OnFilePrint();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(view.calls, c.calls);
    if (c.pdfPages < 0) {
      EXPECT_FALSE(QFile::exists(pdf));
      continue;
    }
    ASSERT_EQ(PdfPages(pdf), c.pdfPages);
    const UINT first = c.from ? UINT(c.from) : 1;
    for (int p = 1; p <= c.pdfPages; ++p)
      EXPECT_TRUE(PdfText(pdf, p).contains(QStringLiteral("Page %1").arg(first + UINT(p) - 1))) << p;
  }
}

TEST_F(PrintTest, DirectPrintShowsNoDialogAndPrintsAll) {
  CPagesView view;
  view.pages = 2;
  int dialogs = 0;
  AfxSetPrintUiHook([&](QDialog&) { return ++dialogs, QDialog::Rejected; });
  // A range left from an earlier job does not narrow a direct print.
  AfxGetPrinter().setPrintRange(QPrinter::PageRange);
  AfxGetPrinter().setFromTo(2, 2);
  view.OnFilePrintDirect();
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(PdfPages(pdf), 2);
}

// Every page starts from the context as the job set it up: the clip a page
// sets (its share of a drawing) ends with the page and narrows no other.
TEST_F(PrintTest, APagesClipEndsWithThePage) {
  class CClippingView : public CPagesView {
   public:
    void OnPrint(CDC* dc, CPrintInfo* info) override {
      CRect box;
      dc->GetClipBox(&box);
      atStart.push_back(box);
      const int third = dc->GetDeviceCaps(HORZRES) / 3, page = int(info->m_nCurPage);
      dc->IntersectClipRect(third * (page - 1), 0, third * page, dc->GetDeviceCaps(VERTRES));
      CPagesView::OnPrint(dc, info);
    }
    std::vector<CRect> atStart;
  } view;
  view.pages = 3;
  view.OnFilePrintDirect();
  ASSERT_EQ(view.atStart.size(), 3u);
  EXPECT_FALSE(view.atStart[0].IsRectEmpty());
  EXPECT_EQ(view.atStart[1], view.atStart[0]);
  EXPECT_EQ(view.atStart[2], view.atStart[0]);
}

TEST_F(PrintTest, PrinterPixelsWithTheOriginAtThePrintableArea) {
  CPagesView view;
  view.pages = 1;
  view.OnFilePrintDirect();
  QPrinter& printer = AfxGetPrinter();
  const QRect paint = printer.pageLayout().paintRectPixels(printer.resolution());
  EXPECT_TRUE(view.facts.printing);
  EXPECT_EQ(view.facts.technology, DT_RASPRINTER);
  EXPECT_EQ(view.facts.dpi, printer.resolution());
  EXPECT_EQ(view.facts.horzres, paint.width());
  EXPECT_EQ(view.facts.vertres, paint.height());
  EXPECT_EQ(PdfPageSize(pdf).left(9), QStringLiteral("595 x 842"));
  // At 72 dots per inch one pixel is one point: the block drawn at (0, 0)
  // starts at the margins (36, 72) and covers a quarter of the printable width.
  ASSERT_EQ(RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
                                              pdf, dir.filePath(QStringLiteral("page"))}),
            QString());
  QImage page(dir.filePath(QStringLiteral("page-1.pgm")));
  ASSERT_FALSE(page.isNull());
  auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 64; };
  const int blockW = (595 - 72) / 4, blockH = (842 - 108) / 4;
  EXPECT_TRUE(dark(38, 74));
  EXPECT_TRUE(dark(36 + blockW - 3, 72 + blockH - 3));
  EXPECT_FALSE(dark(33, 74));
  EXPECT_FALSE(dark(38, 69));
  EXPECT_FALSE(dark(36 + blockW + 3, 74));
  EXPECT_FALSE(dark(38, 72 + blockH + 3));
}

TEST_F(PrintTest, TheViewsOptionsAreATabOfThePrintDialog) {
  SKIP_WHERE_QT_THREADS_ARE_UNCHECKED();
  CPagesView view;
  view.pages = 1;
  view.withOptions = true;
  AfxSetPrintUiHook([&](QDialog& dlg) {
    QCheckBox* fit = dlg.findChild<QCheckBox*>(QStringLiteral("fit"));
    EXPECT_NE(fit, nullptr);
    if (fit) {
      EXPECT_EQ(fit->windowTitle(), QStringLiteral("Chromatogram"));  // the tab's label
    }
    if (fit) fit->setChecked(true);
    return QDialog::Accepted;
  });
  view.OnFilePrint();
  EXPECT_TRUE(view.optionRead);
  EXPECT_EQ(PdfPages(pdf), 1);
}

TEST_F(PrintTest, PreviewDrawsThroughTheSameOnPrint) {
  CPagesView view;
  view.pages = 3;
  int previewPages = -1;
  AfxSetPrintUiHook([&](QDialog& dlg) {
    EXPECT_NE(qobject_cast<QPrintPreviewDialog*>(&dlg), nullptr);
    auto* widget = dlg.findChild<QPrintPreviewWidget*>();
    EXPECT_NE(widget, nullptr);
    if (widget) {
      widget->updatePreview();
      previewPages = widget->pageCount();
    }
    return QDialog::Rejected;
  });
  view.OnFilePrintPreview();
  EXPECT_EQ(previewPages, 3);
  const std::vector<std::string> expected = {"prepare", "begin", "preview1", "preview2", "preview3", "end",
                                             "endpreview"};
  EXPECT_EQ(view.calls, expected);
  EXPECT_TRUE(view.facts.printing);
  EXPECT_FALSE(QFile::exists(pdf));  // the preview prints nothing
}

TEST_F(PrintTest, PrintSetupKeepsPaperAndOptions) {
  // Without options: paper and orientation of the shared printer (a PDF
  // printer has no system page set-up); the paper chosen there is the paper
  // of the next job, and a cancelled dialog changes nothing.
  for (int answer : {QDialog::Accepted, QDialog::Rejected}) {
    AfxSetPrintUiHook([&](QDialog& dlg) {
      auto* paper = dlg.findChild<QComboBox*>(QStringLiteral("paper"));
      EXPECT_NE(paper, nullptr);
      if (paper) paper->setCurrentIndex(paper->findData(answer == QDialog::Accepted ? int(QPageSize::Letter)
                                                                                   : int(QPageSize::A5)));
      return answer;
    });
    EXPECT_EQ(AfxDoPrintSetup(), answer == QDialog::Accepted ? IDOK : IDCANCEL);
  }
  CPagesView view;
  view.pages = 1;
  view.OnFilePrintDirect();
  EXPECT_EQ(PdfPageSize(pdf).left(9), QStringLiteral("612 x 792"));

  // With a view's options: they are shown, and the caller gets them back.
  auto* options = new QCheckBox(QStringLiteral("Bold"));
  options->setObjectName(QStringLiteral("bold"));
  for (int answer : {QDialog::Rejected, QDialog::Accepted}) {
    AfxSetPrintUiHook([&](QDialog& dlg) {
      EXPECT_EQ(dlg.findChild<QCheckBox*>(QStringLiteral("bold")), options);
      return answer;
    });
    EXPECT_EQ(AfxDoPrintSetup(options), answer == QDialog::Accepted ? IDOK : IDCANCEL);
    EXPECT_EQ(options->parent(), nullptr);
  }
  delete options;
}

TEST_F(PrintTest, TheEditViewPrintsItsText) {
  CEditView view;
  view.Create(nullptr, nullptr);
  std::u16string text;
  for (int i = 1; i <= 100; ++i) text += QStringLiteral("Line %1\n").arg(i, 3, 10, QChar('0')).toStdU16String();
  // A line far wider than the page is wrapped, not cut.
  for (int i = 0; i < 60; ++i) text += QStringLiteral("word%1 ").arg(i, 2, 10, QChar('0')).toStdU16String();
  text += u"\n\tTabbed";
  view.SetText(text);
  // Printing reaches the view through its command map.
  ASSERT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_DIRECT, CN_COMMAND, nullptr, nullptr));
  ASSERT_EQ(PdfPages(pdf), 2);
  const QString first = PdfText(pdf, 1), second = PdfText(pdf, 2);
  EXPECT_TRUE(first.contains(QStringLiteral("Line 001")));
  EXPECT_FALSE(first.contains(QStringLiteral("Line 100")));
  EXPECT_TRUE(second.contains(QStringLiteral("Line 100")));
  const QString all = first + second;
  for (int i = 1; i <= 100; ++i) EXPECT_TRUE(all.contains(QStringLiteral("Line %1").arg(i, 3, 10, QChar('0')))) << i;
  for (int i = 0; i < 60; ++i) EXPECT_TRUE(all.contains(QStringLiteral("word%1").arg(i, 2, 10, QChar('0')))) << i;
  EXPECT_TRUE(second.contains(QStringLiteral("        Tabbed")));
  // Every word lies inside the printable area (the right margin is 36 points).
  const QString boxes = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  QRegularExpression word(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*xMax=\"([0-9.]+)\""));
  int words = 0;
  for (auto it = word.globalMatch(boxes); it.hasNext(); ++words) {
    auto m = it.next();
    EXPECT_GE(m.captured(1).toDouble(), 35.5);
    EXPECT_LE(m.captured(2).toDouble(), 595.3 - 35.5) << m.captured(0).toStdString();
  }
  EXPECT_GT(words, 160);
  // Print with its dialog and Preview are its commands too.
  AFX_CMDHANDLERINFO info;
  EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT, CN_COMMAND, nullptr, &info));
  EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, CN_COMMAND, nullptr, &info));
}

}  // namespace

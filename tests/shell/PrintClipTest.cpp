/*
 * Checks that SelectClipRectForPrint clips the same device pixels on a printer context and on a
 * preview context, both drawing into a PDF in a temporary folder. For each context it checks the
 * region's device rectangle, the viewport origin and the logical clip box, then selects a second
 * rectangle into the same region.
 */
#include <gtest/gtest.h>

#include <QPrinter>
#include <QTemporaryDir>

#include "platform/Print.h"
#include "shell/UiDraw.h"
#include "support/TestApp.h"

namespace {

TEST(PrintClip, PrinterAndPreviewClipTheSamePixels) {
  EnsureTestApp();
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath(QStringLiteral("clip.pdf")));
  struct Case {
    bool preview;
    CPoint viewportAfter;
    CRect clipBox;  // logical
  };
  // Left 75, top 240, width 3000 and height 2000 give device pixels 75..3075 by 240..2240. The
  // printer keeps origin (0,0), so its logical box is those same numbers. The preview moves its
  // origin to (75,240), so its box starts at zero.
  const Case cases[] = {
      {false, CPoint(0, 0), CRect(75, 240, 75 + 3000, 240 + 2000)},
      {true, CPoint(75, 240), CRect(0, 0, 3000, 2000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preview ? "preview" : "printer");
    std::unique_ptr<CPrinterDC> dc = c.preview ? std::make_unique<CPreviewDC>(printer) : std::make_unique<CPrinterDC>(printer);
    ASSERT_NE(dc->StartDoc(u"clip"), SP_ERROR);
    dc->StartPage();
    CRgn rgn;
    SelectClipRectForPrint(dc.get(), rgn, 75, 240, 3000, 2000);
    EXPECT_TRUE(rgn.IsCreated());
    EXPECT_EQ(rgn.Rect(), CRect(75, 240, 3075, 2240));  // device pixels either way
    EXPECT_EQ(dc->GetViewportOrg(), c.viewportAfter);
    CRect box;
    dc->GetClipBox(&box);
    EXPECT_EQ(box, c.clipBox);
    // The region is reused.
    SelectClipRectForPrint(dc.get(), rgn, 0, 0, 10, 10);
    // The second call has width 10, so the width shows the region now holds the new rectangle.
    EXPECT_EQ(rgn.Rect().Width(), 10);
    dc->EndDoc();
  }
}

}  // namespace

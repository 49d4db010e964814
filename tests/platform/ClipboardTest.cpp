/*
 * Checks the clipboard layer, which gives a framework-style session (open, empty, set, get, close)
 * on top of the Qt clipboard. Each test starts from an empty system clipboard and writes formats
 * inside one open session. It then checks the result two ways: as Qt mime data, which is what
 * other programs see, and by reading it back through the same layer in a new session. Data set in
 * a session reaches the Qt clipboard only when CloseClipboard runs, so every check of mime data
 * comes after a close. Private formats are given a name before they are set.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "platform/Clipboard.h"
#include "platform/Gdi.h"
#include "platform/MetaFile.h"
#include "support/TestApp.h"

namespace {

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    // Clearing the system clipboard here keeps formats left by an earlier test from answering
    // IsClipboardFormatAvailable.
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override {
    CloseClipboard();  // a failed check may leave it open
  }
};

// A 7 x 3 image of alternating blue and red columns, built the same way on each call, so a
// read-back image can be compared pixel for pixel with a fresh one.
QImage Stripes() {
  QImage image(7, 3, QImage::Format_RGB32);
  for (int x = 0; x < 7; ++x)
    for (int y = 0; y < 3; ++y) image.setPixel(x, y, x % 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  return image;
}

TEST_F(ClipboardTest, EveryFormatRoundTripsInOneProcess) {
  // The private id gets its name here, and the mime check below looks for the MIME type of that
  // name.
  ASSERT_TRUE(AfxRegisterPrivateClipboardFormat(CF_PRIVATEFIRST, "basequal"));
  // The length argument keeps all 9 bytes with their embedded zeros, where the char pointer
  // constructor would stop at the first zero.
  const std::string basequal("ACGT\0\x28\x1e\x0a\x00", 9);  // bytes with zeros survive
  const std::string text = "Gen\xC3\xA9tique \xE2\x80\x94 ACGT\r\nline 2";
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"/>";
  const std::string png("\x89PNG\r\n\x1a\n-bytes", 14);

  ASSERT_TRUE(OpenClipboard());
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_TRUE(SetClipboardData(CF_TEXT, text));
  EXPECT_TRUE(SetClipboardData(CF_PRIVATEFIRST, basequal));
  EXPECT_TRUE(SetClipboardData(CF_BITMAP, Stripes()));
  EXPECT_TRUE(SetClipboardData(CF_SVG, svg));
  EXPECT_TRUE(SetClipboardData(CF_PNG, png));
  // Only this close publishes the five formats to the Qt clipboard.
  ASSERT_TRUE(CloseClipboard());

  // Other programs see the published types.
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(md->text().toStdString(), text);
  EXPECT_TRUE(md->hasFormat(QStringLiteral("application/x-tessarin-basequal")));
  EXPECT_TRUE(md->hasFormat(QStringLiteral("image/svg+xml")));
  EXPECT_TRUE(md->hasImage());

  ASSERT_TRUE(OpenClipboard());
  // Each case holds a reference to one of the named strings above, which outlive the loop, so no
  // bytes are copied into the cases.
  struct Case {
    UINT format;
    const std::string& bytes;
  };
  for (const Case& c : {Case{CF_TEXT, text}, Case{CF_PRIVATEFIRST, basequal}, Case{CF_SVG, svg}, Case{CF_PNG, png}}) {
    SCOPED_TRACE(c.format);
    EXPECT_TRUE(IsClipboardFormatAvailable(c.format));
    std::string back;
    ASSERT_TRUE(GetClipboardData(c.format, &back));
    EXPECT_EQ(back, c.bytes);
  }
  QImage image;
  ASSERT_TRUE(GetClipboardData(CF_BITMAP, &image));
  // The image may come back in another pixel format, so it is converted before the comparison.
  EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), Stripes());
  // No file list was set, so the file-drop format is absent.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
  CloseClipboard();
}

TEST_F(ClipboardTest, TheFrameworksRules) {
  ASSERT_TRUE(AfxRegisterPrivateClipboardFormat(CF_PRIVATEFIRST, "basequal"));
  // Nothing is set or read while the clipboard is closed, and it opens once.
  EXPECT_FALSE(SetClipboardData(CF_TEXT, "x"));
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard());
  // A second open fails while the clipboard is already open.
  EXPECT_FALSE(OpenClipboard());
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(SetClipboardData(CF_TEXT, "first"));
  // Formats are published only at close.
  const QMimeData* now = QGuiApplication::clipboard()->mimeData();
  // Either no mime data exists yet or it has no text, because the set has not been published.
  EXPECT_TRUE(!now || !now->hasText());
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first"));

  // Opening without emptying keeps what is there and adds to it.
  ASSERT_TRUE(OpenClipboard());
  // Without EmptyClipboard, this session adds the private format next to the text from the earlier
  // session.
  ASSERT_TRUE(SetClipboardData(CF_PRIVATEFIRST, "AC\x14\x1e"));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_PRIVATEFIRST));
  // Open and close alone change nothing.
  ASSERT_TRUE(OpenClipboard());
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_PRIVATEFIRST));

  // Emptying drops every earlier format, also for readers inside the session.
  ASSERT_TRUE(OpenClipboard());
  ASSERT_TRUE(EmptyClipboard());
  // After EmptyClipboard inside the session, the earlier text is gone at once, for testing and for
  // reading alike.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  std::string bytes;
  EXPECT_FALSE(GetClipboardData(CF_TEXT, &bytes));
  ASSERT_TRUE(SetClipboardData(CF_TEXT, "second"));
  ASSERT_TRUE(CloseClipboard());
  // The private format went with the empty, even though it was set two sessions earlier.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_PRIVATEFIRST));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("second"));

  // Reading needs the clipboard open; testing does not.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  // The clipboard is closed here, so the read fails although the format is there.
  EXPECT_FALSE(GetClipboardData(CF_TEXT, &bytes));
}

TEST_F(ClipboardTest, FormatNames) {
  struct Case {
    const char16_t* name;
    bool usable;
  };
  // Names made of letters or a hyphen register; an empty name, a slash or a space gives id 0.
  const Case cases[] = {{u"BaseQual", true}, {u"trace-pair", true}, {u"", false}, {u"a/b", false}, {u"x y", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
    UINT id = RegisterClipboardFormat(c.name);
    EXPECT_EQ(id != 0, c.usable);
    if (c.usable) {
      // Registered ids lie at or above 0xC000, as in the Windows convention for named formats.
      EXPECT_GE(id, 0xC000u);
      EXPECT_EQ(RegisterClipboardFormat(c.name), id);  // the same name, the same id
    }
  }
  EXPECT_NE(RegisterClipboardFormat(u"BaseQual"), RegisterClipboardFormat(u"trace-pair"));
  // The private registration also refuses ids past CF_PRIVATELAST and names containing a space.
  EXPECT_FALSE(AfxRegisterPrivateClipboardFormat(CF_PRIVATELAST + 1, "late"));
  EXPECT_FALSE(AfxRegisterPrivateClipboardFormat(CF_PRIVATEFIRST + 1, "no spaces"));
  // A registered name travels under its own MIME type.
  ASSERT_TRUE(OpenClipboard());
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(SetClipboardData(RegisterClipboardFormat(u"BaseQual"), "ok"));
  ASSERT_TRUE(CloseClipboard());
  // The mixed-case name "BaseQual" travels under the same lower-case MIME type that the private
  // "basequal" format used in the first test.
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("application/x-tessarin-basequal")),
            QByteArray("ok"));
}

TEST_F(ClipboardTest, PastedFilesAreTheLocalOnesOfAUriList) {
  auto* md = new QMimeData;
  md->setUrls({QUrl::fromLocalFile(QStringLiteral("/data/run 1/read.ab1")), QUrl(QStringLiteral("https://example.org/x")),
               QUrl::fromLocalFile(QStringLiteral("/data/ü.scf"))});
  // The clipboard takes ownership of md, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(md);
  // A uri list counts as a file drop for testing, even while the clipboard is closed.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  EXPECT_TRUE(GetClipboardFiles().empty());  // closed: nothing is read
  ASSERT_TRUE(OpenClipboard());
  const std::vector<std::string> expected = {"/data/run 1/read.ab1", "/data/\xC3\xBC.scf"};
  // The https entry is dropped; the local paths keep their space and come back UTF-8 encoded.
  EXPECT_EQ(GetClipboardFiles(), expected);
  CloseClipboard();
}

TEST_F(ClipboardTest, AMetafileGoesAsSvgAndPng) {
  CMetaFileDC dc;
  CRect bounds(0, 0, 40, 20);
  // The bounds make a 40 x 20 picture, and the red square fills its left half.
  ASSERT_TRUE(dc.CreateEnhanced(nullptr, nullptr, &bounds, u"Map"));
  dc.FillSolidRect(0, 0, 20, 20, RGB(255, 0, 0));
  HENHMETAFILE meta = dc.CloseEnhanced();
  ASSERT_NE(meta, nullptr);
  ASSERT_TRUE(OpenClipboard());
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(SetClipboardData(CF_ENHMETAFILE, *meta));
  ASSERT_TRUE(CloseClipboard());
  // The metafile is deleted before the next session, so what is read comes from the data published
  // at close.
  DeleteEnhMetaFile(meta);
  ASSERT_TRUE(OpenClipboard());
  std::string svg, png;
  // Asking for CF_ENHMETAFILE yields SVG text rather than a handle.
  ASSERT_TRUE(GetClipboardData(CF_ENHMETAFILE, &svg));
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  ASSERT_TRUE(GetClipboardData(CF_PNG, &png));
  QImage image;
  ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG"));
  // The PNG is rendered at the size of the bounds: red at (5, 5) inside the square, white at (30,
  // 5) beyond it.
  EXPECT_EQ(image.size(), QSize(40, 20));
  EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(30, 5), qRgb(255, 255, 255));
  // A bitmap is offered from the same metafile as well.
  EXPECT_TRUE(GetClipboardData(CF_BITMAP, &image));
  CloseClipboard();
}

}  // namespace

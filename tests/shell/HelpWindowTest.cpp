// The help window: its contents list comes from the contents page's links,
// links lead from page to page with Back and Forward, and a page that is
// missing says so.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>

#include "shell/HelpWindow.h"
#include "shell/ShellRun.h"

namespace {
using namespace shelltest;

class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    WriteFile(dir / "index.html",
              "<html><body><h1>Help</h1><ul><li><a href=\"a.html\">Page <b>A</b></a></li>"
              "<li><a href=\"b.html#end\">Page B</a></li><li><a href=\"#top\">Top</a></li></ul></body></html>");
    WriteFile(dir / "a.html",
              "<html><body><p>Text of A.</p><p><a href=\"b.html\">to B</a> <a href=\"gone.html\">to a lost "
              "page</a></p></body></html>");
    WriteFile(dir / "b.html", "<html><body><p>Text of B.</p><p id=\"end\">end</p></body></html>");
  }
  void TearDown() override { delete CHelpWindow::Current(); }

  static QString Page(CHelpWindow* w) { return w->Browser()->source().fileName(); }
  static QString Shown(CHelpWindow* w) { return w->Browser()->toPlainText(); }
  // Follows the n-th link of the page as the keyboard does: Tab to it, Enter.
  static void FollowLink(CHelpWindow* w, int n) {
    QTextBrowser* b = w->Browser();
    b->setFocus();
    QTextCursor top(b->document());
    b->setTextCursor(top);
    for (int i = 0; i <= n; ++i) QTest::keyClick(b, Qt::Key_Tab);
    QTest::keyClick(b, Qt::Key_Return);
    Pump();
  }

  TempDir dir;
};

TEST_F(HelpWindowTest, ContentsListsThePagesLinkedFromTheContentsPage) {
  CHelpWindow* w = CHelpWindow::ShowContents(dir.path);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(Page(w), QStringLiteral("index.html"));
  // A link in pieces of formatting is one entry; a link within the page is none.
  ASSERT_EQ(w->ContentsList()->count(), 3);
  EXPECT_EQ(w->ContentsList()->item(0)->text(), QStringLiteral("Contents"));
  EXPECT_EQ(w->ContentsList()->item(1)->text(), QStringLiteral("Page A"));
  EXPECT_EQ(w->ContentsList()->item(2)->text(), QStringLiteral("Page B"));
  EXPECT_EQ(w->ContentsList()->currentRow(), 0);

  // Choosing an entry shows its page and the list marks it.
  w->ContentsList()->setCurrentRow(2);
  Pump();
  EXPECT_EQ(Page(w), QStringLiteral("b.html"));
  EXPECT_TRUE(Shown(w).contains(QStringLiteral("Text of B.")));
  w->ContentsList()->setCurrentRow(1);
  Pump();
  EXPECT_EQ(Page(w), QStringLiteral("a.html"));

  // Help/Contents again: the same window, back at the contents page.
  EXPECT_EQ(CHelpWindow::ShowContents(dir.path), w);
  EXPECT_EQ(Page(w), QStringLiteral("index.html"));
  EXPECT_EQ(w->ContentsList()->currentRow(), 0);
}

TEST_F(HelpWindowTest, LinksLeadBetweenPagesAndBackAndForwardRetraceThem) {
  CHelpWindow* w = CHelpWindow::ShowContents(dir.path);
  w->ContentsList()->setCurrentRow(1);
  Pump();
  ASSERT_EQ(Page(w), QStringLiteral("a.html"));
  FollowLink(w, 0);
  EXPECT_EQ(Page(w), QStringLiteral("b.html"));
  EXPECT_EQ(w->ContentsList()->currentRow(), 2) << "the list follows the page";
  w->Browser()->backward();
  Pump();
  EXPECT_EQ(Page(w), QStringLiteral("a.html"));
  w->Browser()->forward();
  Pump();
  EXPECT_EQ(Page(w), QStringLiteral("b.html"));
}

TEST_F(HelpWindowTest, AMissingPageSaysSoAndBackReturns) {
  CHelpWindow* w = CHelpWindow::ShowContents(dir.path);
  w->ContentsList()->setCurrentRow(1);
  Pump();
  FollowLink(w, 1);
  EXPECT_EQ(Page(w), QStringLiteral("gone.html"));
  EXPECT_TRUE(Shown(w).contains(QStringLiteral("The help page \"gone.html\" could not be found.")))
      << Shown(w).toStdString();
  EXPECT_EQ(w->ContentsList()->currentRow(), -1);
  w->Browser()->backward();
  Pump();
  EXPECT_EQ(Page(w), QStringLiteral("a.html"));
  EXPECT_TRUE(Shown(w).contains(QStringLiteral("Text of A.")));

  // A contents page that is gone says so too, with an empty list beside it.
  std::filesystem::remove(dir / "index.html");
  delete w;
  w = CHelpWindow::ShowContents(dir.path);
  EXPECT_TRUE(Shown(w).contains(QStringLiteral("\"index.html\" could not be found.")));
  EXPECT_EQ(w->ContentsList()->count(), 1);
}

}  // namespace

// The Window menu of the main window: the open windows listed and numbered,
// the active one checked, a chosen one brought forward; past nine, the rest
// through "More Windows...".
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>

#include "platform/Bars.h"
#include "platform/Dialog.h"
#include "platform/core/Version.h"
#include "shell/UpdateCheck.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "shell/ShellRun.h"

namespace {
using namespace shelltest;

QMenu* WindowMenu() {
  for (QAction* a : CMainFrame::Get()->GetMainWindow()->menuBar()->actions())
    if (a->menu() && a->text() == QStringLiteral("&Window")) return a->menu();
  return nullptr;
}

// The listed windows of the open menu: their texts and which one is checked.
struct Listed {
  QStringList texts;
  int checked = -1;
  bool more = false;
};

Listed ReadList(QMenu* menu) {
  static const QRegularExpression numbered(QStringLiteral("^&[0-9]+ "));
  Listed l;
  for (QAction* a : menu->actions()) {
    if (numbered.match(a->text()).hasMatch()) {
      if (a->isChecked()) l.checked = int(l.texts.size());
      l.texts << a->text();
    }
    l.more |= a->text() == QStringLiteral("&More Windows...");
  }
  return l;
}

class WindowMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AfxSetMessageBoxHook([](const std::u16string&, UINT) { return IDOK; });
    run = std::make_unique<ShellRun>(dir);
    ASSERT_TRUE(run->started);
    CMainFrame::Get()->GetMainWindow()->activateWindow();
  }
  void TearDown() override {
    CDialog::SetModalHook(nullptr);
    run.reset();
    AfxSetMessageBoxHook(nullptr);
  }
  // Opens copies of a real text file, named w1.txt, w2.txt, ...
  void OpenTexts(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string path = dir / ("w" + std::to_string(++opened) + ".txt");
      std::filesystem::copy_file(TestDataPath("rebase/bairoch.010"), path);
      ASSERT_NE(OpenOneFile(path), nullptr);
      Pump();
    }
  }
  // Opens the Window menu, presses a key in it and lets what it started run.
  static void ChooseInMenu(QMenu* menu, Qt::Key key) {
    menu->popup(QPoint(0, 0));
    Pump();
    QTest::keyClick(menu, key);
    Pump();
    if (menu->isVisible()) menu->hide();
  }
  static std::u16string ActiveCaption() {
    CMDIChildWnd* c = CMainFrame::Get()->MDIGetActive();
    return c ? c->GetWindowText() : std::u16string();
  }
  TempDir dir;
  std::unique_ptr<ShellRun> run;
  int opened = 0;
};

TEST_F(WindowMenuTest, ListsTheWindowsNumberedAndActivatesTheChosenOne) {
  QMenu* menu = WindowMenu();
  ASSERT_NE(menu, nullptr);
  menu->popup(QPoint(0, 0));
  Pump();
  EXPECT_TRUE(ReadList(menu).texts.isEmpty());  // no window, no list
  menu->hide();

  OpenTexts(3);
  menu->popup(QPoint(0, 0));
  Pump();
  Listed l = ReadList(menu);
  EXPECT_EQ(l.texts, (QStringList{"&1 w1.txt", "&2 w2.txt", "&3 w3.txt"}));
  EXPECT_EQ(l.checked, 2);  // the last opened is active
  EXPECT_FALSE(l.more);
  menu->hide();
  Pump();

  ChooseInMenu(menu, Qt::Key_1);
  EXPECT_EQ(ActiveCaption(), u"w1.txt");
  menu->popup(QPoint(0, 0));
  Pump();
  EXPECT_EQ(ReadList(menu).checked, 0);
  // Made again each time: no entries pile up.
  EXPECT_EQ(ReadList(menu).texts.size(), 3);
  menu->hide();
}

TEST_F(WindowMenuTest, PastNineTheOthersAreChosenThroughMoreWindows) {
  // Ten: one more than the menu lists.
  OpenTexts(10);
  QMenu* menu = WindowMenu();
  ASSERT_NE(menu, nullptr);
  menu->popup(QPoint(0, 0));
  Pump();
  Listed l = ReadList(menu);
  EXPECT_EQ(l.texts.size(), 9);
  EXPECT_EQ(l.texts.front(), QStringLiteral("&1 w1.txt"));
  EXPECT_EQ(l.texts.back(), QStringLiteral("&9 w9.txt"));
  EXPECT_EQ(l.checked, -1);  // the active one, w10.txt, is not among the nine
  EXPECT_TRUE(l.more);
  menu->hide();
  Pump();

  ChooseInMenu(menu, Qt::Key_2);
  EXPECT_EQ(ActiveCaption(), u"w2.txt");

  // The dialog lists all ten with the active one selected; the test picks
  // the tenth and presses OK.
  QStringList shown;
  int selected = -1;
  CDialog::SetModalHook([&](CDialog* d) {
    auto* list = d->GetWidget()->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    selected = list->currentRow();
    list->setCurrentRow(9);
    QTest::keyClick(list, Qt::Key_Return);
  });
  ChooseInMenu(menu, Qt::Key_M);
  EXPECT_EQ(shown.size(), 10);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(ActiveCaption(), u"w10.txt");
}

// The program's own picture: on the main window, on every child window that
// has none of its document kind (never the toolkit's logo), and in the About
// box, which shows the build's version.
TEST_F(WindowMenuTest, TheProgramsPictureAndVersionShowEverywhere) {
  const QImage ours = AfxLoadCommandIcon(128).pixmap(32, 32).toImage();
  ASSERT_FALSE(ours.isNull());
  EXPECT_EQ(CMainFrame::Get()->GetMainWindow()->windowIcon().pixmap(32, 32).toImage(), ours);
  OpenTexts(1);
  CMDIChildWnd* child = CMainFrame::Get()->MDIGetActive();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetSubWindow()->windowIcon().pixmap(32, 32).toImage(), ours);

  QMenu* help = nullptr;
  for (QAction* a : CMainFrame::Get()->GetMainWindow()->menuBar()->actions())
    if (a->menu() && a->text() == QStringLiteral("&Help")) help = a->menu();
  ASSERT_NE(help, nullptr);
  QImage shown;
  QString version;
  CDialog::SetModalHook([&](CDialog* d) {
    if (auto* icon = d->GetWidget()->findChild<QLabel*>(QStringLiteral("icon")))
      shown = icon->pixmap().toImage().scaled(32, 32);
    if (auto* label = d->GetWidget()->findChild<QLabel*>(QStringLiteral("version"))) version = label->text();
    d->EndDialog(IDOK);
  });
  ChooseInMenu(help, Qt::Key_A);
  EXPECT_FALSE(shown.isNull());
  EXPECT_EQ(version, QStringLiteral("Tessarin Version ") + QString::fromLatin1(kTessarinVersion));
  // The one version is the program's: the same as the name the files it
  // writes carry and the one the update check sends.
  EXPECT_EQ(QString::fromStdU16String(kVersionText), QStringLiteral("Tessarin ") + QString::fromLatin1(kTessarinVersion));
}

}  // namespace

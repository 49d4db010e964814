// Keys of the main window's menus pressed in the view that has the focus, the
// way a user presses them: they act by the command's state at that moment,
// whatever the menu showed when it was last open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <filesystem>

#include "../shell/ShellRun.h"
#include "MapTestSupport.h"
#include "maps/AlignEditDoc.h"
#include "maps/AlignEditView.h"
#include "maps/GraphicsView.h"
#include "maps/REMapWindow.h"
#include "maps/RestrictionMapCommand.h"
#include "platform/Print.h"
#include "shell/MainFrame.h"

namespace {
using namespace shelltest;

QMenu* MainMenu(const char* title) {
  for (QAction* a : CMainFrame::Get()->GetMainWindow()->menuBar()->actions())
    if (a->menu() && QString(a->text()).remove(QLatin1Char('&')) == QString::fromUtf8(title)) return a->menu();
  return nullptr;
}

// Opens a menu of the menu bar as a click on its title does, and closes it.
void ShowAndHide(QMenu* menu) {
  menu->popup(QPoint(0, 0));
  Pump();
  menu->hide();
  Pump();
}

class WindowShortcutTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallGraphicsWindows();
    InstallRestrictionMapCommand();
    g_pfnRegisterAlignTemplates = &RegisterAlignTemplates;
    run = std::make_unique<ShellRun>(dir);
    ASSERT_TRUE(run->started);
    CMainFrame::Get()->GetMainWindow()->activateWindow();
    Pump();
  }
  void TearDown() override {
    AfxSetPrintUiHook(nullptr);
    for (const auto& t : run->app.GetTemplates())
      for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
    run.reset();
  }
  static QWidget* Focused(CView* view) {
    view->GetWidget()->setFocus();
    Pump();
    return QApplication::focusWidget() ? QApplication::focusWidget() : view->GetWidget();
  }
  TempDir dir;
  std::unique_ptr<ShellRun> run;
};

TEST_F(WindowShortcutTest, CtrlZUndoesAnAlignmentEditWhetherTheEditMenuWasOpenedOrNot) {
  // A saved alignment of the real ClustalW output, opened as a user opens it.
  const std::string path = dir / "opuntia.gln";
  {
    CNucAlignEditDoc source;
    ASSERT_TRUE(source.ImportClustalAln(TestDataPath("clustal/opuntia.aln")));
    ASSERT_TRUE(source.OnSaveDocument(path));
  }
  for (bool menuOpenedFirst : {false, true}) {
    auto* doc = dynamic_cast<CAlignEditDoc*>(OpenOneFile(path));
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CAlignEditView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    const std::string before(doc->GetRowSequence(0).GetResidueView());
    // Opened while nothing can be undone, the menu shows Undo disabled.
    if (menuOpenedFirst) ShowAndHide(MainMenu("Edit"));
    view->SetCaret(0, 0);
    QTest::keyClick(Focused(view), '-');
    Pump();
    ASSERT_NE(std::string(doc->GetRowSequence(0).GetResidueView()), before) << menuOpenedFirst;
    QTest::keyClick(Focused(view), Qt::Key_Z, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(std::string(doc->GetRowSequence(0).GetResidueView()), before) << menuOpenedFirst;
    EXPECT_FALSE(doc->IsModified()) << menuOpenedFirst;
    doc->OnCloseDocument();
    Pump();
  }
}

TEST_F(WindowShortcutTest, EveryCtrlPInAGraphicsWindowOpensThePrintDialog) {
  CNucSequence seq(OriginBases("genbank/pBAD30.gb").c_str());
  seq.m_bCircular = true;
  CREMapDoc* doc = SearchAndShowRestrictionMap(ShippedDatabase(), seq, u"pBAD30", 0, seq.GetLength(), u"", 0);
  ASSERT_NE(doc, nullptr);
  CView* view = nullptr;
  for (CView* v : doc->GetViews())
    if (auto* f = dynamic_cast<CREMapFrame*>(v->GetParentFrame())) view = f->m_pMainView;
  ASSERT_NE(view, nullptr);
  int dialogs = 0;
  AfxSetPrintUiHook([&](QDialog&) {
    ++dialogs;
    return int(QDialog::Rejected);
  });
  for (int i = 1; i <= 3; ++i) {
    CMainFrame::Get()->GetMainWindow()->activateWindow();
    QTest::keyClick(Focused(view), Qt::Key_P, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(dialogs, i);
  }
}

}  // namespace

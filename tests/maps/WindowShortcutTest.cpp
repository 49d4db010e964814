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
#include <fstream>
#include <random>

#include "../shell/ShellRun.h"
#include "MapTestSupport.h"
#include "maps/AlignEditDoc.h"
#include "maps/AlignEditView.h"
#include "maps/GraphicsView.h"
#include "maps/MapLayout.h"
#include "maps/REMapWindow.h"
#include "maps/RestrictionMapCommand.h"
#include "platform/Dialog.h"
#include "platform/Print.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqWindows.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"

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
    InstallSequenceWindows();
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

// The label measures of the maps, with the cursor shown whenever a map
// measures its labels.
class CursorWatchingMetrics : public CMapMetrics {
 public:
  explicit CursorWatchingMetrics(CMapMetrics& real) : m_real(real) {}
  int LabelLineHeight() override { return m_real.LabelLineHeight(); }
  int LabelWidth(const std::u16string& text) override { return m_real.LabelWidth(text); }
  std::function<int(const std::u16string&)> LabelMeasurer() override {
    const QCursor* cursor = QApplication::overrideCursor();
    shapes.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
    return m_real.LabelMeasurer();
  }
  int CodeCharWidth() override { return m_real.CodeCharWidth(); }
  int CodeLineHeight() override { return m_real.CodeLineHeight(); }
  std::vector<Qt::CursorShape> shapes;

 private:
  CMapMetrics& m_real;
};

// Ctrl+Shift+R in a sequence window, OK in the analysis dialog with every
// enzyme: the wait cursor shows from OK until the map is laid out, not over
// the dialog, and goes with the command; Redraw in Map Options shows it too.
TEST_F(WindowShortcutTest, RestrictionMapShowsTheWaitCursorWhileItWorks) {
  const std::string path = dir / "random.fasta";
  {
    std::mt19937 rng(49);
    std::string bases(30000, 'A');
    for (char& c : bases) c = "ACGT"[rng() % 4];
    std::ofstream(path) << ">random\n" << bases << "\n";
  }
  CDalvicDoc* seq = OpenOneFile(path);
  ASSERT_NE(seq, nullptr);
  ASSERT_FALSE(seq->GetViews().empty());
  CursorWatchingMetrics metrics(MapMetrics());
  CMapMetrics* old = SetMapMetrics(&metrics);
  std::vector<bool> waitingOverDialog;
  CDialog::SetModalHook([&](CDialog* d) {
    waitingOverDialog.push_back(QApplication::overrideCursor() != nullptr);
    QTest::mouseClick(d->GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
  });
  const size_t maps = g_pREMapTemplate->GetDocuments().size();
  QTest::keyClick(Focused(seq->GetViews().front()), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  Pump();
  CDialog::SetModalHook(nullptr);
  EXPECT_EQ(waitingOverDialog, std::vector<bool>{false});
  ASSERT_EQ(g_pREMapTemplate->GetDocuments().size(), maps + 1);
  EXPECT_EQ(metrics.shapes, std::vector<Qt::CursorShape>{Qt::WaitCursor});
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  auto* map = dynamic_cast<CREMapDoc*>(g_pREMapTemplate->GetDocuments().back());
  ASSERT_NE(map, nullptr);
  EXPECT_GT(map->GetRecord()->m_Sites.size(), 10000u);
  CREMapFrame* frame = nullptr;
  for (CView* v : map->GetViews())
    if (auto* f = dynamic_cast<CREMapFrame*>(v->GetParentFrame())) frame = f;
  ASSERT_TRUE(frame && frame->m_options.IsOpen());
  QTest::mouseClick(frame->m_options.GetDlgItem(IDC_MAP_REDRAW)->GetWidget(), Qt::LeftButton);
  Pump();
  EXPECT_EQ(metrics.shapes, (std::vector<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor}));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  SetMapMetrics(old);
}

}  // namespace

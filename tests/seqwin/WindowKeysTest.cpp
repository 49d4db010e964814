// Alt+letter keys of the sequence and chromatogram windows against the
// mnemonics of the main menu bar's titles.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>
#include <cctype>
#include <functional>
#include <string>

#include "appcore/AppSettings.h"
#include "platform/Dialog.h"
#include "resources/ResourceIds.h"
#include "shell/MainFrame.h"
#include "seqwin/SeqView.h"
#include "support/TestData.h"
#include "SeqWindowHarness.h"

namespace {

CView* FirstView(CDocument* doc) { return doc && !doc->GetViews().empty() ? doc->GetViews().front() : nullptr; }

QMenuBar* MenuBar() {
  CMainFrame* main = CMainFrame::Get();
  return main ? main->GetMainWindow()->menuBar() : nullptr;
}

QAction* Title(const char* plain) {
  for (QAction* a : MenuBar()->actions())
    if (QString(a->text()).remove(QLatin1Char('&')) == QString::fromUtf8(plain)) return a;
  return nullptr;
}

// The item of a shown menu that owns the key.
QAction* ShownItem(const QKeySequence& key) {
  QAction* found = nullptr;
  std::function<void(QMenu*)> walk = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (!a->isVisible()) continue;
      if (a->menu()) walk(a->menu());
      else if (a->shortcut() == key) found = a;
    }
  };
  for (QAction* top : MenuBar()->actions())
    if (top->isVisible() && top->menu()) walk(top->menu());
  return found;
}

struct WindowKey {
  const char* earlier;  // a file opened first (its window's menu stays, hidden), or null
  const char* file;
  const char* keys;
  UINT id;
  const char* title;  // the menu bar title whose mnemonic is the same letter
};

class WindowKeyTest : public ::testing::TestWithParam<WindowKey> {};

TEST_P(WindowKeyTest, FiresOnceAndOpensNoMenu) {
  const WindowKey& k = GetParam();
  SeqWindowRun run;
  ASSERT_TRUE(run.started);
  g_bOpenTracesInSeqEditor = false;
  if (k.earlier) {
    ASSERT_NE(OpenOneFile(TestDataPath(k.earlier)), nullptr);
  }
  CView* view = FirstView(OpenOneFile(TestDataPath(k.file)));
  ASSERT_NE(view, nullptr);
  view->GetWidget()->setFocus();
  Pump();

  const QKeySequence key(QString::fromUtf8(k.keys));
  QAction* item = ShownItem(key);
  ASSERT_NE(item, nullptr) << k.keys;
  EXPECT_EQ(item->data().toUInt(), k.id);
  QAction* title = Title(k.title);
  ASSERT_NE(title, nullptr) << k.title;
  EXPECT_NE(QKeySequence::mnemonic(title->text()), key) << title->text().toStdString();

  int fired = 0;
  QObject::connect(item, &QAction::triggered, item, [&] { ++fired; });
  CDialog::SetModalHook([](CDialog* d) { d->EndDialog(IDCANCEL); });
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view->GetWidget();
  QTest::keySequence(target, key);
  Pump();
  CDialog::SetModalHook(nullptr);
  EXPECT_EQ(fired, 1) << k.keys;
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(MenuBar()->activeAction(), nullptr);
  if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeyTest,
    ::testing::Values(
        WindowKey{nullptr, "genbank/pBAD30.gb", "Alt+O", ID_ORF_MAP, "Options"},
        WindowKey{nullptr, "genbank/pBAD30.gb", "Alt+V", ID_TRIM_VECTOR, "View"},
        // The chromatogram window's hidden items claim Alt+O too.
        WindowKey{"abif/3730.ab1", "genbank/pBAD30.gb", "Alt+O", ID_ORF_MAP, "Options"},
        WindowKey{nullptr, "abif/3730.ab1", "Alt+O", ID_ORF_MAP, "Options"}),
    [](const ::testing::TestParamInfo<WindowKey>& info) {
      std::string name = std::string(info.param.earlier ? "After" : "") +
                         (std::string(info.param.file).find("ab1") != std::string::npos ? "Trace" : "Seq");
      for (const char* c = info.param.keys; *c; ++c)
        if (std::isalnum(uint8_t(*c))) name += *c;
      return name;
    });

TEST(WindowKeys, TitlesGetTheirLettersBackAndOtherMenusTheirKeys) {
  SeqWindowRun run;
  ASSERT_TRUE(run.started);
  g_bOpenTracesInSeqEditor = false;
  QAction* fileNew = nullptr;
  for (QAction* a : Title("File")->menu()->actions())
    if (a->menu() && a->menu()->title() == QStringLiteral("&New")) fileNew = a->menu()->actions().value(0);
  ASSERT_NE(fileNew, nullptr);
  const QKeySequence ctrlN = fileNew->shortcut();
  ASSERT_FALSE(ctrlN.isEmpty());

  CDocument* doc = OpenOneFile(TestDataPath("genbank/pBAD30.gb"));
  ASSERT_NE(FirstView(doc), nullptr);
  Pump();
  // Alt+O and Alt+V are the window's: the titles show other letters.
  EXPECT_EQ(Title("Options")->text(), QStringLiteral("Optio&ns"));
  EXPECT_EQ(Title("View")->text(), QStringLiteral("V&iew"));
  EXPECT_EQ(Title("File")->text(), QStringLiteral("&File"));
  EXPECT_EQ(Title("Help")->text(), QStringLiteral("&Help"));
  // File/New/Nucleotide Sequence leaves Ctrl+N to Next "N": nothing to lend.
  EXPECT_EQ(ctrlN, QKeySequence(QStringLiteral("Ctrl+Alt+D")));
  EXPECT_EQ(fileNew->shortcut(), ctrlN);
  ASSERT_NE(ShownItem(QKeySequence(QStringLiteral("Ctrl+N"))), nullptr);
  EXPECT_EQ(ShownItem(QKeySequence(QStringLiteral("Ctrl+N")))->data().toUInt(), UINT(ID_NEXT_N));

  // A chromatogram window takes over: its own letters only (Alt+V trims
  // vector there too, Alt+F is no key of it).
  CDocument* trace = OpenOneFile(TestDataPath("abif/3730.ab1"));
  ASSERT_NE(FirstView(trace), nullptr);
  Pump();
  EXPECT_EQ(Title("Options")->text(), QStringLiteral("Optio&ns"));
  EXPECT_EQ(Title("View")->text(), QStringLiteral("V&iew"));
  EXPECT_EQ(Title("File")->text(), QStringLiteral("&File"));

  for (CDocument* d : {trace, doc}) {
    d->SetModifiedFlag(FALSE);
    d->OnCloseDocument();
    Pump();
  }
  EXPECT_EQ(Title("Options")->text(), QStringLiteral("&Options"));
  EXPECT_EQ(Title("View")->text(), QStringLiteral("&View"));
  EXPECT_EQ(fileNew->shortcut(), ctrlN);
  // No window's item is left in the bar.
  EXPECT_EQ(ShownItem(QKeySequence(QStringLiteral("Ctrl+N"))), nullptr);
  EXPECT_FALSE(Title("Analysis")->isVisible());
}

TEST(WindowKeys, AnAltLetterNoMenuTakesTypesNothing) {
  SeqWindowRun run;
  ASSERT_TRUE(run.started);
  auto* doc = run.Open<CNucSeqDoc>(TestDataPath("genbank/pBAD30.gb"));
  auto* view = dynamic_cast<CSeqView*>(FirstView(doc));
  ASSERT_NE(view, nullptr);
  view->GetWidget()->setFocus();
  Pump();
  const std::string before(doc->m_Sequence.GetResidueView());
  QTest::keyClick(view->GetWidget(), Qt::Key_K, Qt::AltModifier);
  Pump();
  EXPECT_EQ(std::string(doc->m_Sequence.GetResidueView()), before);
  // Nor do Alt with an editing or moving key act: they are system keys.
  view->m_nCaret = 10;
  for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Right, Qt::Key_Left, Qt::Key_End}) {
    QTest::keyClick(view->GetWidget(), key, Qt::AltModifier);
    Pump();
    EXPECT_EQ(std::string(doc->m_Sequence.GetResidueView()), before) << key;
    EXPECT_EQ(view->m_nCaret, 10) << key;
  }
  // The same letter without Alt is typing.
  QTest::keyClick(view->GetWidget(), Qt::Key_K);
  Pump();
  EXPECT_NE(std::string(doc->m_Sequence.GetResidueView()), before);
}

}  // namespace

// The help as the program ships it: Help/Contents and F1 in the real main
// window show it in the help window, every command a page names is one of
// the command table with the key the menu gives it, and every link leads to
// a page that is there.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "maps/EnzymeDialogs.h"
#include "maps/GraphicsView.h"
#include "maps/OrfMap.h"
#include "maps/RestrictionMapCommand.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/GeneticCode.h"
#include "shell/AppCommands.h"
#include "shell/DalvicApp.h"
#include "shell/HelpWindow.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "seqwin/SeqWindows.h"
#include "../shell/ShellRun.h"
#include "support/TestData.h"

namespace {
namespace fs = std::filesystem;

const std::string kHelp = TESSARIN_RESOURCES "/help";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Pages() {
  std::vector<std::string> pages;
  for (const auto& entry : fs::directory_iterator(kHelp))
    if (entry.path().extension() == ".html") pages.push_back(entry.path().filename().string());
  std::sort(pages.begin(), pages.end());
  return pages;
}

// The text of a span as the reader sees it: entities decoded, white space
// collapsed.
std::string Plain(std::string text) {
  const std::pair<const char*, const char*> entities[] = {{"&gt;", ">"}, {"&lt;", "<"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::strlen(from), to);
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The command table: each item's text (without its mnemonic) with the keys
// its rows give it ("" for none).
std::map<std::string, std::set<std::string>> CommandTexts() {
  std::map<std::string, std::set<std::string>> texts;
  std::ifstream in(TESSARIN_RESOURCES "/commands.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string field; std::getline(s, field, '\t');) f.push_back(field);
    if (f.size() < 5) continue;
    std::string text = f[3];
    std::erase(text, '&');
    texts[text].insert(f[4] == "-" ? std::string() : f[4]);
  }
  return texts;
}

TEST(HelpPages, EveryCommandNamedIsInTheCommandTableWithItsKey) {
  const auto table = CommandTexts();
  ASSERT_FALSE(table.empty());
  // <span class="cmd">Text</span>, and the key right after it in brackets.
  const std::regex cmd(R"re(<span class="cmd">([^<]*)</span>(\s*\(<kbd>([^<]*)</kbd>)?)re");
  int named = 0;
  for (const std::string& page : Pages()) {
    const std::string html = ReadText(kHelp + "/" + page);
    for (auto it = std::sregex_iterator(html.begin(), html.end(), cmd); it != std::sregex_iterator(); ++it) {
      ++named;
      const std::string text = Plain((*it)[1].str());
      SCOPED_TRACE(page + ": " + text);
      auto row = table.find(text);
      if (row == table.end()) {
        ADD_FAILURE() << "no such command in the command table";
        continue;
      }
      if (!(*it)[3].matched) continue;
      const QKeySequence key(QString::fromStdString((*it)[3].str()));
      bool found = false;
      for (const std::string& k : row->second) found = found || QKeySequence(QString::fromStdString(k)) == key;
      EXPECT_TRUE(found) << "the key " << (*it)[3].str() << " is not the command's";
    }
  }
  EXPECT_GT(named, 100) << "the pages name the commands they describe";
}

TEST(HelpPages, EveryLinkLeadsToAPageAndEveryPageIsInTheContents) {
  const std::vector<std::string> pages = Pages();
  ASSERT_NE(std::find(pages.begin(), pages.end(), "index.html"), pages.end());
  const std::regex link(R"re(href="([^"#]*)(#[^"]*)?")re");
  std::set<std::string> inContents;
  for (const std::string& page : pages) {
    const std::string html = ReadText(kHelp + "/" + page);
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[1].str().empty() ? page : (*it)[1].str();
      SCOPED_TRACE(page + " -> " + target + (*it)[2].str());
      if (!fs::is_regular_file(kHelp + "/" + target)) {
        ADD_FAILURE() << "the page is missing";
        continue;
      }
      if ((*it)[2].matched) {
        const std::string wanted = "id=\"" + (*it)[2].str().substr(1) + "\"";
        EXPECT_NE(ReadText(kHelp + "/" + target).find(wanted), std::string::npos) << "no such place in the page";
      }
      if (page == "index.html") inContents.insert(target);
    }
  }
  for (const std::string& page : pages) {
    EXPECT_TRUE(page == "index.html" || inContents.count(page)) << page << " is not in the contents";
  }
}

class HelpWindowRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSequenceWindows();
    InstallEnzymeDialogs();
    InstallGraphicsWindows();
    InstallRestrictionMapCommand();
    g_pfnShowOrfMap = &ShowOrfMap;
    run = std::make_unique<shelltest::ShellRun>(dir);
    ASSERT_TRUE(run->started);
    // The shipped pages beside the program, as the build tree has them.
    fs::create_directories(dir / "bin/help");
    for (const std::string& page : Pages()) fs::copy_file(kHelp + "/" + page, dir / ("bin/help/" + page));
    savedPath = g_szProgramPath;
    g_szProgramPath = dir / "bin/tessarin";
  }
  void TearDown() override {
    CDialog::SetModalHook(nullptr);
    g_pfnShowOrfMap = nullptr;
    delete CHelpWindow::Current();
    for (const auto& t : run->app.GetTemplates())
      for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
    run.reset();
    g_szProgramPath = savedPath;
  }

  // The help window shows the contents page with an entry for each page,
  // and each entry's page is there.
  static void ExpectTheContents(CHelpWindow* help) {
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Browser()->source().fileName(), QStringLiteral("index.html"));
    EXPECT_EQ(size_t(help->ContentsList()->count()), Pages().size());
    EXPECT_EQ(help->ContentsList()->currentRow(), 0);
  }

  // Help/Contents... of the menu bar.
  static QAction* ContentsItem() {
    for (QAction* title : CMainFrame::Get()->GetMainWindow()->menuBar()->actions())
      if (title->isVisible() && title->menu() && title->text().remove(QLatin1Char('&')) == QStringLiteral("Help"))
        for (QAction* a : title->menu()->actions())
          if (a->data().toUInt() == ID_HELP_CONTENTS) return a;
    return nullptr;
  }

  shelltest::TempDir dir;
  std::unique_ptr<shelltest::ShellRun> run;
  std::string savedPath;
};

TEST_F(HelpWindowRunTest, HelpContentsAndF1InTheMainWindowShowTheContents) {
  if (FindHelpContents() != dir / "bin/help/index.html") GTEST_SKIP() << "help pages are installed system-wide";
  ASSERT_NE(OpenOneFile(TestDataPath("genbank/pBAD30.gb")), nullptr);
  Pump();
  CMDIChildWnd* child = CMainFrame::Get()->MDIGetActive();
  ASSERT_NE(child, nullptr);

  // Help/Contents... from the menu bar.
  QAction* item = ContentsItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text().section(QLatin1Char('\t'), 0, 0), QStringLiteral("&Contents..."));
  item->trigger();
  Pump();
  CHelpWindow* help = CHelpWindow::Current();
  ExpectTheContents(help);
  // Every entry shows its page.
  for (int row = 1; row < help->ContentsList()->count(); ++row) {
    help->ContentsList()->setCurrentRow(row);
    Pump();
    SCOPED_TRACE(help->ContentsList()->item(row)->text().toStdString());
    EXPECT_NE(help->Browser()->source().fileName(), QStringLiteral("index.html"));
    EXPECT_FALSE(help->Browser()->toPlainText().contains(QStringLiteral("could not be found")));
    EXPECT_TRUE(help->Browser()->toPlainText().startsWith(help->ContentsList()->item(row)->text()))
        << "the page's heading is its entry";
  }
  help->close();

  // F1 in the sequence window.
  CMainFrame::Get()->GetMainWindow()->activateWindow();
  child->ActivateFrame();
  Pump();
  child->GetActiveView()->GetWidget()->setFocus();
  Pump();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  ASSERT_TRUE(child->GetWidget()->isAncestorOf(focus));
  QTest::keyClick(focus, Qt::Key_F1);
  Pump();
  EXPECT_EQ(CHelpWindow::Current(), help);
  ExpectTheContents(help);
}

// The help opens over the main window's client area, below its menus and
// bars, whole on the screen; chosen again after the user minimised it and
// went back to the main window, it is back in front.
TEST_F(HelpWindowRunTest, HelpOpensOverTheClientAreaAndComesBackToTheFront) {
  if (FindHelpContents() != dir / "bin/help/index.html") GTEST_SKIP() << "help pages are installed system-wide";
  ASSERT_NE(OpenOneFile(TestDataPath("genbank/pBAD30.gb")), nullptr);
  Pump();
  QMainWindow* main = CMainFrame::Get()->GetMainWindow();
  QAction* item = ContentsItem();
  ASSERT_NE(item, nullptr);
  item->trigger();
  Pump();
  CHelpWindow* help = CHelpWindow::Current();
  ASSERT_NE(help, nullptr);
  const QRect frame = help->frameGeometry();
  EXPECT_TRUE(help->screen()->availableGeometry().contains(frame));
  const QWidget* client = main->centralWidget();
  const QRect clientRect(client->mapToGlobal(QPoint(0, 0)), client->size());
  EXPECT_EQ(frame.top(), clientRect.top()) << "the menus and bars stay in sight";
  EXPECT_TRUE(clientRect.intersects(frame));

  help->showMinimized();
  Pump();
  main->activateWindow();
  Pump();
  ASSERT_EQ(QApplication::activeWindow(), main);
  item->trigger();
  Pump();
  EXPECT_EQ(CHelpWindow::Current(), help);
  EXPECT_FALSE(help->isMinimized());
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(QApplication::activeWindow(), help);
}

// The maps page tells what the program does: the Restriction Analysis window
// opens with the choice the page says it opens with, and the one it says to
// choose is its other; pBAD30's ORF map at a minimum of 90 bases holds the
// number of ORFs the page gives, and getorf's ATG-only search finds the other.
TEST_F(HelpWindowRunTest, TheMapsPageTellsWhatTheEnzymeDialogAndTheOrfSearchDo) {
  ASSERT_GT(LoadGeneticCodesFrom(TESSARIN_RESOURCES "/Tessarin.gc"), 2);
  const std::string page = Plain(ReadText(kHelp + "/maps.html"));
  CDocument* doc = OpenOneFile(TestDataPath("genbank/pBAD30.gb"));
  ASSERT_NE(doc, nullptr);
  Pump();
  QWidget* view = doc->GetViews().front()->GetWidget();
  auto keyInView = [view](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    CMainFrame::Get()->GetMainWindow()->activateWindow();
    view->setFocus();
    Pump();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    Pump();
  };

  std::string chosen, other;
  CDialog::SetModalHook([&](CDialog* d) {
    if (!dynamic_cast<CRestrictionDlg*>(d)) return;
    for (QRadioButton* r : d->GetWidget()->findChildren<QRadioButton*>()) (r->isChecked() ? chosen : other) = r->text().toStdString();
    d->EndDialog(IDCANCEL);
  });
  keyInView(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_FALSE(chosen.empty());
  ASSERT_FALSE(other.empty());
  EXPECT_NE(page.find("opens with \"" + chosen + "\" when the program starts"), std::string::npos) << chosen;
  EXPECT_NE(page.find("choose \"" + other + "\""), std::string::npos) << other;
  // A map made with the other choice: the dialog opens with that choice
  // next time, which the page must say, or a user's OK draws other enzymes
  // than the page leads them to expect.
  CDialog::SetModalHook([&](CDialog* d) {
    if (!dynamic_cast<CRestrictionDlg*>(d)) return;
    for (QRadioButton* r : d->GetWidget()->findChildren<QRadioButton*>())
      if (r->text().toStdString() == other) r->click();
    d->OnCmdMsg(IDOK, 0, nullptr, nullptr);
  });
  keyInView(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  std::string reopened;
  CDialog::SetModalHook([&](CDialog* d) {
    if (!dynamic_cast<CRestrictionDlg*>(d)) return;
    for (QRadioButton* r : d->GetWidget()->findChildren<QRadioButton*>())
      if (r->isChecked()) reopened = r->text().toStdString();
    d->EndDialog(IDCANCEL);
  });
  keyInView(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(reopened, other);
  EXPECT_NE(page.find("after a map of \"" + other + "\" it opens with that choice again"), std::string::npos) << other;

  std::smatch counts;
  ASSERT_TRUE(std::regex_search(page, counts, std::regex(R"(minimum of (\d+) bases has (\d+) ORFs on the map, where EMBOSS getorf[^.]* finds (\d+))")));
  const std::string minimum = counts[1].str();
  CDialog::SetModalHook([&](CDialog* d) {
    if (auto* orf = dynamic_cast<OrfMapDlg*>(d)) {
      orf->SetDlgItemText(IDC_ORF_MIN_LENGTH, Utf8ToUtf16(minimum));
      orf->OnCmdMsg(IDOK, 0, nullptr, nullptr);
    }
  });
  keyInView(Qt::Key_O, Qt::AltModifier);
  COrfDoc* map = nullptr;
  for (CDocument* d : g_pGraphicsScaleTemplate->GetDocuments())
    if (auto* m = dynamic_cast<COrfDoc*>(d)) map = m;
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(std::to_string(map->m_orfs.size()), counts[2].str());

  if (RunCommand("command -v getorf").empty()) return;  // EMBOSS, an oracle only
  const std::string found = RunCommand("getorf -auto -sequence " + ShellQuote(TestDataPath("genbank/pBAD30.gb")) +
                                       " -find 1 -minsize " + minimum + " -outseq stdout | grep -c '>'");
  EXPECT_EQ(std::atoi(found.c_str()), std::stoi(counts[3].str()));
}

}  // namespace

// Every command of every window kind the way a user reaches it: the menu
// item with its text and key, and the key sent to the focused view inside the
// real main window, followed to the handler it runs. The commands are the
// rows of resources/commands.txt.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPlainTextEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "appcore/AppSettings.h"
#include "assembly/ProjectView.h"
#include "maps/EnzymeDialogs.h"
#include "maps/GraphicsDoc.h"
#include "maps/GraphicsView.h"
#include "maps/OrfMap.h"
#include "maps/REMapWindow.h"
#include "maps/RebaseImportCommand.h"
#include "maps/RestrictionMapCommand.h"
#include "maps/AlignEditDoc.h"
#include "maps/AlignEditView.h"
#include "maps/ClustalCommand.h"
#include "maps/ContigMap.h"
#include "assembly/ContigMenu.h"
#include "platform/CommandProbe.h"
#include "platform/Dialog.h"
#include "platform/EditView.h"
#include "platform/Print.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/OrfSearch.h"
#include "seqdata/VectorSeqs.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqFind.h"
#include "seqwin/SeqView.h"
#include "seqwin/TraceView.h"
#include "seqwin/SeqWindows.h"
#include "shell/CommonDialogs.h"
#include "shell/MainFrame.h"
#include "../shell/ShellRun.h"
#include "support/TestData.h"

namespace {

struct CommandRow {
  std::string kind;
  UINT id = 0;
  std::string menu;  // the menu bar title
  std::string sub;   // the submenu, or empty
  std::string text;
  std::string key;  // empty: the item has none
  bool afterEdit = false;  // the key is tried right after an edit that enables it
  bool editorKey = false;  // the text editor takes the key itself: its effect is checked
  bool menuOnly = false;  // only the item and its key are checked: running it would print, save or close
  bool selection = false;  // run with some residues selected
};

std::vector<CommandRow> ReadCommandTable() {
  std::vector<CommandRow> rows;
  std::ifstream in(TESSARIN_RESOURCES "/commands.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string field; std::getline(s, field, '\t');) f.push_back(field);
    if (f.size() != 5 && !(f.size() == 6 && (f[5] == "after-edit" || f[5] == "editor-key" || f[5] == "menu-only" ||
                                             f[5] == "selection"))) {
      ADD_FAILURE() << "bad row: " << line;
      continue;
    }
    const size_t slash = f[2].find('/');
    rows.push_back({f[0], UINT(std::stoul(f[1])), f[2].substr(0, slash),
                    slash == std::string::npos ? std::string() : f[2].substr(slash + 1), f[3],
                    f[4] == "-" ? std::string() : f[4],
                    f.size() == 6 && f[5] == "after-edit", f.size() == 6 && f[5] == "editor-key",
                    f.size() == 6 && f[5] == "menu-only", f.size() == 6 && f[5] == "selection"});
  }
  return rows;
}

std::vector<UINT> g_ran;

QMenuBar* MenuBar() { return CMainFrame::Get()->GetMainWindow()->menuBar(); }

QAction* VisibleTitle(const std::string& plain) {
  for (QAction* a : MenuBar()->actions())
    if (a->isVisible() && a->menu() && QString(a->text()).remove(QLatin1Char('&')).toStdString() == plain) return a;
  return nullptr;
}

QString Plain(const QString& text) { return QString(text).remove(QLatin1Char('&')); }

QAction* FindItem(QMenu* menu, UINT id) {
  for (QAction* a : menu->actions()) {
    if (!a->isVisible()) continue;
    if (a->menu()) {
      if (QAction* inner = FindItem(a->menu(), id)) return inner;
    } else if (a->data().toUInt() == id) {
      return a;
    }
  }
  return nullptr;
}

// The shown submenu of a menu with that title (no '&').
QMenu* FindSubmenu(QMenu* menu, const std::string& title) {
  for (QAction* a : menu->actions())
    if (a->isVisible() && a->menu() && Plain(a->text()).toStdString() == title) return a->menu();
  return nullptr;
}

// The item of a row: directly in its title's menu, or in the row's submenu.
QAction* RowItem(QMenu* menu, const CommandRow& row) {
  if (!row.sub.empty()) {
    QMenu* sub = FindSubmenu(menu, row.sub);
    return sub ? FindItem(sub, row.id) : nullptr;
  }
  for (QAction* a : menu->actions())
    if (a->isVisible() && !a->menu() && a->data().toUInt() == row.id) return a;
  return nullptr;
}

// An item a window lends to the main menus, as against the main window's own.
bool IsLent(const QAction* a) {
  for (const QObject* o = a->parent(); o; o = o->parent())
    if (o->property("tessarinSection").toBool()) return true;
  return false;
}

// Every visible item of the menu bar that a window lends.
std::vector<std::string> LentItems() {
  std::vector<std::string> out;
  std::function<void(QMenu*, const QString&)> walk = [&](QMenu* m, const QString& path) {
    for (QAction* a : m->actions()) {
      if (!a->isVisible() || a->isSeparator()) continue;
      if (IsLent(a)) out.push_back((path + QLatin1Char('/') + Plain(a->text())).toStdString());
      else if (a->menu()) walk(a->menu(), path + QLatin1Char('/') + Plain(a->text()));
    }
  };
  for (QAction* top : MenuBar()->actions())
    if (top->isVisible() && top->menu()) walk(top->menu(), Plain(top->text()));
  return out;
}

// A shown command item of the menu bar with the menu it stands under.
struct ShownCommand {
  QAction* action;
  std::string menu;  // the title
  std::string sub;   // the submenu path below it, or empty
};

// Every shown command item of the shown menus, each menu refreshed as it is
// when it opens. The recent files and the window list are lists, not
// commands of a window kind.
std::vector<ShownCommand> ShownCommands() {
  std::vector<ShownCommand> out;
  std::function<void(QMenu*, const std::string&, const std::string&)> walk = [&](QMenu* m, const std::string& title,
                                                                                 const std::string& sub) {
    emit m->aboutToShow();
    for (QAction* a : m->actions()) {
      if (!a->isVisible() || a->isSeparator()) continue;
      if (a->menu()) {
        const std::string name = Plain(a->text()).toStdString();
        walk(a->menu(), title, sub.empty() ? name : sub + "/" + name);
        continue;
      }
      bool ok = false;
      const UINT id = a->data().toUInt(&ok);
      if (!ok || id == 0 || (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST)) continue;
      out.push_back({a, title, sub});
    }
    emit m->aboutToHide();
  };
  for (QAction* top : MenuBar()->actions())
    if (top->isVisible() && top->menu()) walk(top->menu(), Plain(top->text()).toStdString(), {});
  return out;
}

std::vector<std::string> VisibleTitles() {
  std::vector<std::string> shown;
  for (QAction* a : MenuBar()->actions())
    if (a->isVisible() && a->menu()) shown.push_back(Plain(a->text()).toStdString());
  return shown;
}

// Opens the title's menu (and the submenu) as a click does and closes it
// again, so that its items were last shown with their state of the moment.
void ShowAndHide(QAction* title, const std::string& sub = {}) {
  QMenu* menu = title->menu();
  emit menu->aboutToShow();
  menu->popup(QPoint(0, 0));
  Pump();
  if (QMenu* inner = sub.empty() ? nullptr : FindSubmenu(menu, sub)) {
    emit inner->aboutToShow();
    emit inner->aboutToHide();
  }
  menu->close();
  emit menu->aboutToHide();
  Pump();
}

class AppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pfnRegisterAlignTemplates = &RegisterAlignTemplates;
    InstallSequenceWindows();
    InstallProjectWindows();
    InstallRebaseImport();
    InstallEnzymeDialogs();
    InstallGraphicsWindows();
    InstallRestrictionMapCommand();
    g_pfnShowOrfMap = &ShowOrfMap;
    // Wired as the program wires them.
    g_pfnClustalCommand = &RunClustalForOpenDocs;
    g_pfnShowContigMap = [](CSeqProject*, CContig* contig) {
      if (contig) ShowContigMap(*contig);
    };
    AfxSetMessageBoxHook([](const std::u16string&, UINT) { return IDCANCEL; });
    AfxSetPrintUiHook([](QDialog&) { return int(QDialog::Rejected); });
    SetOkCancelBoxHook([](const std::u16string&, const std::u16string&) { return IDCANCEL; });
    CDialog::SetModalHook([](CDialog* d) { d->EndDialog(IDCANCEL); });
    CPropertySheet::SetModalHook([](CPropertySheet* s) { s->PressCancel(); });
    COpenFileDialog::s_testChooser = [](std::string&) { return false; };
    CMultiOpenFileDialog::s_testChooser = [](std::vector<std::string>&, int&) { return false; };
    run = std::make_unique<shelltest::ShellRun>(dir);
    ASSERT_TRUE(run->started);
    // A vector in the list, as every lab has: Trim Vector Sequences is on.
    savedVectors = g_VectorSeqs;
    CVectorSeq m13;
    m13.m_nId = 0;
    m13.m_description = u"M13 forward";
    m13.m_bases = "GTAAAACGACGGCCAGT";
    g_VectorSeqs.RemoveAll();
    g_VectorSeqs.Add(m13);
    AfxSetCommandProbe([](UINT id, CCmdTarget*) { g_ran.push_back(id); });
  }
  void TearDown() override {
    AfxSetCommandProbe(nullptr);
    for (const auto& t : run->app.GetTemplates())
      for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
    run.reset();
    g_VectorSeqs = savedVectors;
    CDialog::SetModalHook(nullptr);
    CPropertySheet::SetModalHook(nullptr);
    COpenFileDialog::s_testChooser = nullptr;
    CMultiOpenFileDialog::s_testChooser = nullptr;
    AfxSetMessageBoxHook(nullptr);
    AfxSetPrintUiHook(nullptr);
    SetOkCancelBoxHook(nullptr);
    g_pfnShowOrfMap = nullptr;
    g_pfnClustalCommand = nullptr;
    g_pfnShowContigMap = nullptr;
  }

  // Opens a window of the kind and returns its frame.
  CFrameWnd* OpenKind(const std::string& kind) {
    g_bOpenTracesInSeqEditor = kind == "trace-editor";
    g_bOpenTracesInTraceView = kind != "trace-editor";
    const std::map<std::string, const char*> files = {
        {"sequence", "genbank/pBAD30.gb"},      {"protein", "swissprot/P04439.txt"},
        {"trace-editor", "abif/3730.ab1"},      {"chromatogram", "abif/3730.ab1"},
        {"project", "sff/E3MFGYR02_random_10_reads.sff"}, {"restriction-map", "genbank/pBAD30.gb"}};
    if (kind == "main") {
      // The main window alone: what the start opened (the example project) closed.
      for (const auto& t : run->app.GetTemplates())
        for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
      FindItem(VisibleTitle("Window")->menu(), ID_WINDOW_CLOSE_ALL)->trigger();
      Pump();
      return CMainFrame::Get()->GetChildren().empty() ? CMainFrame::Get() : nullptr;
    }
    CDocument* doc = nullptr;
    if (kind == "alignment") {
      // The real ClustalW output saved as an alignment, opened as a user opens it.
      const std::string path = dir / "opuntia.gln";
      CNucAlignEditDoc source;
      if (!source.ImportClustalAln(TestDataPath("clustal/opuntia.aln")) || !source.OnSaveDocument(path)) return nullptr;
      doc = OpenOneFile(path);
    } else if (kind == "text") {
      // A ClustalW output file is plain text.
      doc = OpenOneFile(TestDataPath("clustal/opuntia.aln"));
    } else if (kind == "graphics") {
      doc = g_pGraphicsTemplate->OpenDocumentFile(nullptr);
    } else if (kind == "contig") {
      // The shipped example project, its first contig opened from the list.
      doc = OpenOneFile(TESSARIN_TEST_BINARY_DIR "/Example.gpj");
      Pump();
      auto* list = doc ? dynamic_cast<CProjectView*>(CMainFrame::Get()->MDIGetActive()->GetActiveView()) : nullptr;
      if (!list) return nullptr;
      for (int r = 0; r < list->GetListCtrl().GetItemCount(); ++r)
        if (list->GetListCtrl().GetItemText(r, 0) == u"Contig1") list->GetListCtrl().SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
      list->OpenSelected();
    } else {
      doc = OpenOneFile(TestDataPath(files.at(kind)));
    }
    if (!doc) return nullptr;
    Pump();
    if (kind == "restriction-map") {
      // Ctrl+Shift+R in the sequence window, the dialog answered with OK.
      CDialog::SetModalHook([](CDialog* d) { d->EndDialog(IDOK); });
      Activate(CMainFrame::Get()->MDIGetActive());
      QTest::keySequence(Focused(CMainFrame::Get()->MDIGetActive()), QKeySequence(QStringLiteral("Ctrl+Shift+R")));
      Pump();
      CDialog::SetModalHook([](CDialog* d) { d->EndDialog(IDCANCEL); });
    }
    CMDIChildWnd* active = CMainFrame::Get()->MDIGetActive();
    SetTrims(active);
    // A chosen base, as after a click on it: the trim commands act on it.
    if (auto* trace = active ? dynamic_cast<CTraceView*>(active->GetActiveView()) : nullptr) trace->m_nSelection = 20;
    // Some selected text and a word searched before, as a user leaves them:
    // Copy and Find Next act on them.
    if (auto* text = active ? dynamic_cast<CEditView*>(active->GetActiveView()) : nullptr) {
      SelectSomeText(text);
      CEditView::s_findState.find = u"ATAAAA";
    }
    return active;
  }

  // Trims at both ends of a nucleotide sequence, as a user sets them: the
  // commands that clear or cut them are on.
  static void SetTrims(CFrameWnd* frame) {
    auto* doc = frame ? dynamic_cast<CNucSeqDocBase*>(frame->GetActiveDocument()) : nullptr;
    if (!doc) return;
    const int64_t length = doc->GetSequence().GetLength();
    doc->SetLeftTrim(std::min<int64_t>(10, length));
    doc->SetRightTrim(std::max<int64_t>(0, length - 10));
  }

  // Some residues selected in a sequence window, as a drag leaves them.
  static void SelectSome(CFrameWnd* frame) {
    auto* view = dynamic_cast<CSeqView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr) << "no residues to select in this window";
    view->SelectRange(100, 160);
  }

  static void SelectSomeText(CEditView* view) {
    QTextCursor c = view->GetEditCtrl()->textCursor();
    c.setPosition(0);
    c.setPosition(40, QTextCursor::KeepAnchor);
    view->GetEditCtrl()->setTextCursor(c);
  }

  // The effect of a key the text editor takes itself, before it runs any
  // command: what the user sees the command do.
  static void ExpectEditorKeyEffect(CFrameWnd* frame, UINT id, const std::string& key) {
    auto* view = dynamic_cast<CEditView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    QPlainTextEdit* edit = view->GetEditCtrl();
    SelectSomeText(view);
    const QString selected = edit->textCursor().selectedText();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keySequence(Focused(frame), QKeySequence(QString::fromStdString(key)));
    Pump();
    switch (id) {
      case ID_EDIT_COPY:
        EXPECT_EQ(QApplication::clipboard()->text(), selected);
        break;
      case ID_EDIT_SELECT_ALL:
        EXPECT_EQ(edit->textCursor().selectedText().size(), edit->toPlainText().size());
        break;
      default:
        ADD_FAILURE() << "no effect known for " << id;
    }
  }

  // Puts the window back in front with the focus in its view.
  static void Activate(CFrameWnd* frame) {
    QMainWindow* main = CMainFrame::Get()->GetMainWindow();
    main->activateWindow();
    if (frame == CMainFrame::Get()) {
      main->centralWidget()->setFocus();
      Pump();
      return;
    }
    static_cast<CMDIChildWnd*>(frame)->ActivateFrame();
    Pump();
    if (CView* view = frame->GetActiveView()) view->GetWidget()->setFocus();
    Pump();
  }
  // Where typed keys go: the focus widget, which must be inside the window.
  static QWidget* Focused(CFrameWnd* frame) {
    QWidget* focus = QApplication::focusWidget();
    EXPECT_NE(focus, nullptr);
    if (focus) {
      EXPECT_TRUE(frame->GetWidget()->isAncestorOf(focus)) << "the focus is outside the window";
    }
    return focus ? focus : frame->GetActiveView()->GetWidget();
  }

  shelltest::TempDir dir;
  std::unique_ptr<shelltest::ShellRun> run;
  CVectorSeqs savedVectors;
};

class CommandTableTest : public AppWindowTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(CommandTableTest, EveryRowHasItsItemAndItsKeyRunsIt) {
  const std::string kind = GetParam();
  CFrameWnd* frame = OpenKind(kind);
  ASSERT_NE(frame, nullptr) << kind;
  int rows = 0;
  for (const CommandRow& row : ReadCommandTable()) {
    if (row.kind != kind || row.afterEdit) continue;
    ++rows;
    SCOPED_TRACE(kind + " " + std::to_string(row.id) + " " + row.text);
    Activate(frame);
    if (row.selection) SelectSome(frame);
    QAction* title = VisibleTitle(row.menu);
    ASSERT_NE(title, nullptr) << row.menu;
    ShowAndHide(title, row.sub);
    QAction* item = RowItem(title->menu(), row);
    ASSERT_NE(item, nullptr) << "not under " << row.menu << (row.sub.empty() ? "" : "/" + row.sub);
    EXPECT_EQ(item->text().section(QLatin1Char('\t'), 0, 0).toStdString(), row.text);
    EXPECT_EQ(item->shortcut(), QKeySequence(QString::fromStdString(row.key)));
    if (row.menuOnly) continue;
    if (row.key.empty()) {
      g_ran.clear();
      item->trigger();
      Pump();
      EXPECT_EQ(std::count(g_ran.begin(), g_ran.end(), row.id), 1);
      continue;
    }
    // The key, once after the menu was shown and once without.
    for (bool shown : {true, false}) {
      Activate(frame);
      SetTrims(frame);
      if (row.selection) SelectSome(frame);
      if (shown) ShowAndHide(title, row.sub);
      if (row.editorKey) {
        ExpectEditorKeyEffect(frame, row.id, row.key);
        g_ran.clear();
        item->trigger();
        Pump();
        EXPECT_EQ(std::count(g_ran.begin(), g_ran.end(), row.id), 1) << "the menu item";
        continue;
      }
      QWidget* focus = Focused(frame);
      g_ran.clear();
      QTest::keySequence(focus, QKeySequence(QString::fromStdString(row.key)));
      Pump();
      EXPECT_EQ(std::count(g_ran.begin(), g_ran.end(), row.id), 1) << row.key << (shown ? " after the menu" : "");
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
  }
  EXPECT_GT(rows, 0);
}

// Every item shown while a window of the kind is in front is a row: of the
// kind, or of "main" for the main window's own items. No command id stands on
// two shown items: the second would run the first one's command.
TEST_P(CommandTableTest, EveryShownItemIsARowAndNoIdStandsTwice) {
  const std::string kind = GetParam();
  CFrameWnd* frame = OpenKind(kind);
  ASSERT_NE(frame, nullptr) << kind;
  Activate(frame);
  const std::vector<CommandRow> rows = ReadCommandTable();
  std::map<UINT, std::string> seen;
  for (const ShownCommand& c : ShownCommands()) {
    const UINT id = c.action->data().toUInt();
    const std::string where = c.menu + (c.sub.empty() ? "" : "/" + c.sub) + " " + Plain(c.action->text()).toStdString();
    const auto [at, first] = seen.emplace(id, where);
    EXPECT_TRUE(first) << "id " << id << " on " << at->second << " and on " << where;
    const bool listed = std::any_of(rows.begin(), rows.end(), [&](const CommandRow& r) {
      return (r.kind == kind || (r.kind == "main" && !IsLent(c.action))) && r.id == id && r.menu == c.menu &&
             r.sub == c.sub;
    });
    EXPECT_TRUE(listed) << "no row:\n"
                        << (IsLent(c.action) ? kind : "main") << "\t" << id << "\t" << c.menu
                        << (c.sub.empty() ? "" : "/" + c.sub) << "\t"
                        << c.action->text().section(QLatin1Char('\t'), 0, 0).toStdString() << "\t"
                        << (c.action->shortcut().isEmpty() ? "-" : c.action->shortcut().toString().toStdString());
  }
}

// The letter of an Alt+letter or Alt+Shift+letter key, or none.
QChar AltLetter(const QKeySequence& key) {
  if (key.isEmpty()) return {};
  const QKeyCombination k = key[0];
  if ((k.keyboardModifiers() & ~Qt::ShiftModifier) != Qt::AltModifier || k.key() >= 0x80) return {};
  return QChar(char16_t(k.key())).toUpper();
}

// While a window of the kind is in front no menu title's letter is a key of
// its commands: the key runs the command, and the title shows another of its
// letters that no key and no other title claims, or none when every letter
// is claimed. Each title's letter opens its menu and runs nothing.
TEST_P(CommandTableTest, TitleLettersLeaveTheWindowsKeysFree) {
  const std::string kind = GetParam();
  CFrameWnd* frame = OpenKind(kind);
  ASSERT_NE(frame, nullptr) << kind;
  Activate(frame);
  QString keyLetters;
  for (const CommandRow& row : ReadCommandTable())
    if (row.kind == kind || row.kind == "main") {
      const QChar letter = AltLetter(QKeySequence(QString::fromStdString(row.key)));
      if (!letter.isNull()) keyLetters += letter;
    }
  // The keys the shown items take, as the table gives them.
  for (const ShownCommand& c : ShownCommands()) {
    const QChar letter = AltLetter(c.action->shortcut());
    if (!letter.isNull()) {
      EXPECT_TRUE(keyLetters.contains(letter)) << Plain(c.action->text()).toStdString();
    }
  }
  QString titleLetters;
  std::vector<QAction*> titles;
  for (QAction* a : MenuBar()->actions())
    if (a->isVisible() && a->menu()) titles.push_back(a);
  for (QAction* title : titles) {
    const QKeySequence mnemonic = QKeySequence::mnemonic(title->text());
    if (!mnemonic.isEmpty()) titleLetters += AltLetter(mnemonic);
  }
  for (QAction* title : titles) {
    SCOPED_TRACE(title->text().toStdString());
    const QKeySequence mnemonic = QKeySequence::mnemonic(title->text());
    if (mnemonic.isEmpty()) {
      for (QChar c : Plain(title->text())) {
        if (c.isLetterOrNumber()) {
          EXPECT_TRUE(keyLetters.contains(c.toUpper()) || titleLetters.contains(c.toUpper())) << "free: " << c.toLatin1();
        }
      }
      continue;
    }
    const QChar letter = AltLetter(mnemonic);
    EXPECT_FALSE(keyLetters.contains(letter)) << "a key of the window";
    EXPECT_EQ(titleLetters.count(letter), 1) << "another title's letter";
    g_ran.clear();
    QTest::keySequence(Focused(frame), mnemonic);
    Pump();
    EXPECT_EQ(QApplication::activePopupWidget(), title->menu());
    EXPECT_TRUE(g_ran.empty()) << g_ran.front();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    Pump();
    Activate(frame);
  }
}

// The rows marked after-edit: a typed base enables the command, and its key,
// sent before any menu was opened again, must run it.
TEST_P(CommandTableTest, AfterAnEditTheKeyRunsItsCommand) {
  const std::string kind = GetParam();
  for (const CommandRow& row : ReadCommandTable()) {
    if (row.kind != kind || !row.afterEdit) continue;
    SCOPED_TRACE(kind + " " + std::to_string(row.id) + " " + row.text);
    CFrameWnd* frame = OpenKind(kind);
    ASSERT_NE(frame, nullptr);
    Activate(frame);
    QAction* title = VisibleTitle(row.menu);
    ASSERT_NE(title, nullptr);
    ShowAndHide(title);  // last shown disabled: nothing to undo yet
    if (auto* seq = dynamic_cast<CSeqView*>(frame->GetActiveView())) seq->m_nCaret = 10;
    // A base in a sequence, a gap column in an alignment.
    const bool alignment = dynamic_cast<CAlignEditView*>(frame->GetActiveView()) != nullptr;
    QTest::keyClick(Focused(frame), alignment ? Qt::Key_Minus : Qt::Key_A);
    Pump();
    ASSERT_TRUE(frame->GetActiveDocument()->IsModified()) << "the base was not typed";
    g_ran.clear();
    QTest::keySequence(Focused(frame), QKeySequence(QString::fromStdString(row.key)));
    Pump();
    EXPECT_EQ(std::count(g_ran.begin(), g_ran.end(), row.id), 1) << row.key;
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, CommandTableTest,
                         ::testing::Values("main", "sequence", "protein", "trace-editor", "chromatogram", "project",
                                           "restriction-map", "graphics", "contig", "alignment", "text"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param)
                             if (c != '-') name += c;
                           return name;
                         });

// The items of the main window's own menus with their keys and whether they
// are shown.
std::vector<std::string> MainItems() {
  std::vector<std::string> out;
  std::function<void(QMenu*, const QString&)> walk = [&](QMenu* m, const QString& path) {
    for (QAction* a : m->actions()) {
      if (a->isSeparator() || IsLent(a)) continue;
      const QString at = path + QLatin1Char('/') + a->text();
      if (a->menu()) walk(a->menu(), at);
      else out.push_back((at + QLatin1Char('=') + a->shortcut().toString() + (a->isVisible() ? "" : " hidden")).toStdString());
    }
  };
  for (QAction* top : MenuBar()->actions())
    if (top->menu()) walk(top->menu(), top->text());
  return out;
}

// Each window kind's menu bar holds the main menus and the kind's own, in
// their order and no other title; everything the kind lent leaves with its
// windows when Window/Close All closes them, the main items get their keys
// back and the main toolbar returns.
TEST_F(AppWindowTest, EachWindowKindHasItsMenusAndTheyLeaveWithItsWindows) {
  const std::vector<std::string> main = {"File", "Edit", "Options", "View", "Window", "Help"};
  const std::vector<std::string> analysing = {"File", "Edit", "Analysis", "Options", "View", "Window", "Help"};
  const struct {
    const char* kind;
    std::vector<std::string> titles;
  } cases[] = {
      {"sequence", analysing},
      {"protein", analysing},
      {"trace-editor", analysing},
      {"chromatogram", analysing},
      {"contig", analysing},
      {"project", {"File", "Project", "Edit", "Options", "View", "Window", "Help"}},
      {"restriction-map", main},
      {"graphics", main},
      {"alignment", main},
      {"text", main},
  };
  QAction* closeAll = FindItem(VisibleTitle("Window")->menu(), ID_WINDOW_CLOSE_ALL);
  ASSERT_NE(closeAll, nullptr);
  // What the start opened (the example project) goes first.
  closeAll->trigger();
  Pump();
  ASSERT_TRUE(CMainFrame::Get()->GetChildren().empty());
  EXPECT_EQ(VisibleTitles(), main);
  EXPECT_TRUE(LentItems().empty());
  const std::vector<std::string> mainItems = MainItems();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    CFrameWnd* frame = OpenKind(c.kind);
    ASSERT_NE(frame, nullptr);
    Activate(frame);
    EXPECT_EQ(VisibleTitles(), c.titles);
    for (const auto& t : run->app.GetTemplates())
      for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
    closeAll->trigger();
    Pump();
    ASSERT_TRUE(CMainFrame::Get()->GetChildren().empty());
    EXPECT_EQ(VisibleTitles(), main);
    EXPECT_EQ(LentItems(), std::vector<std::string>());
    EXPECT_EQ(MainItems(), mainItems);
    EXPECT_EQ(CMainFrame::Get()->GetToolBarBand(), CMainFrame::Get()->GetMainToolBar());
  }
}

// The alignment window has no bars of its own: with it in front the main
// toolbar stands, not the bars of the sequence window before it. Its menu
// items leave with it, and the main bars stand after Window/Close All.
TEST_F(AppWindowTest, TheAlignmentWindowShowsTheMainBars) {
  ASSERT_NE(OpenKind("sequence"), nullptr);
  CFrameWnd* alignment = OpenKind("alignment");
  ASSERT_NE(alignment, nullptr);
  Activate(alignment);
  EXPECT_EQ(CMainFrame::Get()->GetToolBarBand(), CMainFrame::Get()->GetMainToolBar());
  ASSERT_NE(FindItem(VisibleTitle("Edit")->menu(), ID_EDIT_CREATE_DIAGRAM), nullptr);
  // Closed with the sequence window left: its Edit items leave with it and
  // the main ones it stepped over come back.
  alignment->SendMessage(WM_CLOSE);
  Pump();
  EXPECT_EQ(FindItem(VisibleTitle("Edit")->menu(), ID_EDIT_CREATE_DIAGRAM), nullptr);
  EXPECT_NE(FindItem(VisibleTitle("Edit")->menu(), ID_EDIT_COPY), nullptr);
  for (const auto& t : run->app.GetTemplates())
    for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
  FindItem(VisibleTitle("Window")->menu(), ID_WINDOW_CLOSE_ALL)->trigger();
  Pump();
  ASSERT_TRUE(CMainFrame::Get()->GetChildren().empty());
  EXPECT_EQ(CMainFrame::Get()->GetToolBarBand(), CMainFrame::Get()->GetMainToolBar());
  EXPECT_TRUE(LentItems().empty());
}

// "Start in both editors": the trim items read as the window in front has
// them. A chromatogram with no base chosen offers to clear the trims under
// its Alt keys; a sequence window shown after it (the read's own, another
// sequence's) offers Set Left/Right Trim, each item once, and sets a trim at
// the caret; the chromatogram's own texts come back with it.
TEST_F(AppWindowTest, TrimItemsReadAsTheWindowInFrontHasThem) {
  g_bOpenTracesInSeqEditor = true;
  g_bOpenTracesInTraceView = true;
  CDocument* read = OpenOneFile(TestDataPath("abif/3730.ab1"));
  ASSERT_NE(read, nullptr);
  Pump();
  CFrameWnd* chromatogram = nullptr;
  CFrameWnd* readSeq = nullptr;
  for (CView* v : read->GetViews()) {
    if (dynamic_cast<CTraceView*>(v)) chromatogram = v->GetParentFrame();
    else if (dynamic_cast<CSeqView*>(v)) readSeq = v->GetParentFrame();
  }
  ASSERT_NE(chromatogram, nullptr);
  ASSERT_NE(readSeq, nullptr);
  CDocument* plasmid = OpenOneFile(TestDataPath("genbank/pBAD30.gb"));
  ASSERT_NE(plasmid, nullptr);
  Pump();
  CFrameWnd* plasmidSeq = plasmid->GetViews().front()->GetParentFrame();
  auto* trace = dynamic_cast<CTraceView*>(chromatogram->GetActiveView());
  ASSERT_NE(trace, nullptr);

  // The Edit menu's shown items of the id as it shows them when opened.
  auto shown = [](UINT id) {
    QAction* edit = VisibleTitle("Edit");
    ShowAndHide(edit);
    std::vector<std::string> out;
    for (QAction* a : edit->menu()->actions())
      if (a->isVisible() && a->data().toUInt() == id)
        out.push_back((a->text() + QLatin1Char('|') + a->shortcut().toString() + (a->isEnabled() ? "" : " off"))
                          .toStdString());
    return out;
  };
  using Items = std::vector<std::string>;
  const struct {
    CFrameWnd* frame;
    int64_t chosen;  // the chromatogram's chosen base, -1 for none
    Items left, right;
  } steps[] = {
      {chromatogram, -1, {"Clear &Left Trim\tAlt-L|Alt+L"}, {"Clear &Right Trim\tAlt-R|Alt+R"}},
      {readSeq, -1, {"Set &Left Trim|Alt+L"}, {"Set &Right Trim|Alt+R"}},
      {plasmidSeq, -1, {"Set &Left Trim|Alt+L"}, {"Set &Right Trim|Alt+R"}},
      {chromatogram, -1, {"Clear &Left Trim\tAlt-L|Alt+L"}, {"Clear &Right Trim\tAlt-R|Alt+R"}},
      {chromatogram, 20, {"Set &Left Trim\tAlt-L|Alt+L"}, {"Set &Right Trim\tAlt-R|Alt+R"}},
      {readSeq, 20, {"Set &Left Trim|Alt+L"}, {"Set &Right Trim|Alt+R"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.frame == chromatogram ? "chromatogram" : "sequence") + " " +
                 std::to_string(step.chosen));
    trace->m_nSelection = step.chosen;
    trace->m_nCaret = -1;
    SetTrims(step.frame);
    Activate(step.frame);
    EXPECT_EQ(shown(ID_SET_LEFT_TRIM), step.left);
    EXPECT_EQ(shown(ID_SET_RIGHT_TRIM), step.right);
  }
  // The sequence window's item sets the trim at the caret.
  auto* seqView = dynamic_cast<CSeqView*>(plasmidSeq->GetActiveView());
  ASSERT_NE(seqView, nullptr);
  Activate(plasmidSeq);
  seqView->m_nCaret = 100;
  QAction* edit = VisibleTitle("Edit");
  ShowAndHide(edit);
  FindItem(edit->menu(), ID_SET_LEFT_TRIM)->trigger();
  Pump();
  EXPECT_EQ(dynamic_cast<CNucSeqDocBase*>(plasmid)->GetTrims().first, 100);
}

// Alt+V in a chromatogram runs Trim Vector Sequences, as its Edit item says:
// the read's start that matches the vector is trimmed and no menu opens.
TEST_F(AppWindowTest, AltVInAChromatogramTrimsTheVector) {
  CFrameWnd* frame = OpenKind("chromatogram");
  ASSERT_NE(frame, nullptr);
  auto* doc = dynamic_cast<CNucSeqDocBase*>(frame->GetActiveDocument());
  ASSERT_NE(doc, nullptr);
  // A vector the read was cloned behind: bases 30..59 of its own calls.
  const std::string calls(doc->GetSequence().GetResidueView());
  ASSERT_GT(calls.size(), 200u);
  CVectorSeq vector;
  vector.m_nId = 0;
  vector.m_description = u"read start";
  vector.m_bases = calls.substr(30, 30).c_str();
  g_VectorSeqs.RemoveAll();
  g_VectorSeqs.Add(vector);
  doc->SetLeftTrim(-1);
  doc->SetRightTrim(-1);
  doc->SetModifiedFlag(FALSE);
  Activate(frame);
  QTest::keySequence(Focused(frame), QKeySequence(QStringLiteral("Alt+V")));
  Pump();
  EXPECT_GE(doc->GetTrims().first, 60);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(MenuBar()->activeAction(), nullptr);
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

// A restriction map closed while its sequence window stays takes View/Map
// Options with it.
TEST_F(AppWindowTest, MapOptionsLeavesWithTheMapWindow) {
  CFrameWnd* map = OpenKind("restriction-map");
  ASSERT_NE(map, nullptr);
  Activate(map);
  ASSERT_NE(FindItem(VisibleTitle("View")->menu(), ID_VIEW_MAP_OPTIONS), nullptr);
  map->SendMessage(WM_CLOSE);
  Pump();
  ASSERT_FALSE(CMainFrame::Get()->GetChildren().empty());
  EXPECT_EQ(FindItem(VisibleTitle("View")->menu(), ID_VIEW_MAP_OPTIONS), nullptr);
}

// In the alignment window Alt+E, C reaches Create Diagram: no other item of
// the Edit menu claims the letter.
TEST_F(AppWindowTest, AltECInTheAlignmentWindowCreatesTheDiagram) {
  CFrameWnd* frame = OpenKind("alignment");
  ASSERT_NE(frame, nullptr);
  Activate(frame);
  QMenu* edit = VisibleTitle("Edit")->menu();
  emit edit->aboutToShow();
  edit->popup(QPoint(0, 0));
  Pump();
  g_ran.clear();
  QTest::keyClick(edit, Qt::Key_C);
  Pump();
  if (edit->isVisible()) edit->close();
  EXPECT_EQ(std::count(g_ran.begin(), g_ran.end(), UINT(ID_EDIT_CREATE_DIAGRAM)), 1);
}

// In a contig window Alt+F, Alt+E, Alt+O and Alt+H are the window's own keys,
// in a chromatogram window Alt+O and Alt+V: the titles show other letters,
// and F10 and the arrow keys still reach the menus.
TEST_F(AppWindowTest, F10AndTheArrowKeysOpenTheMenusOfWindowsWithAltKeys) {
  const struct {
    const char* kind;
    const char* title;
    const char* shown;
  } cases[] = {{"contig", "File", "F&ile"}, {"chromatogram", "View", "V&iew"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    CFrameWnd* frame = OpenKind(c.kind);
    ASSERT_NE(frame, nullptr);
    Activate(frame);
    EXPECT_EQ(VisibleTitle(c.title)->text(), QString::fromLatin1(c.shown));
    QTest::keyClick(Focused(frame), Qt::Key_F10);
    Pump();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    Pump();
    EXPECT_EQ(QApplication::activePopupWidget(), VisibleTitle("File")->menu());
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    Pump();
  }
}

// Ctrl+F4 closes the active child window, whatever its kind.
TEST_F(AppWindowTest, CtrlF4ClosesTheActiveWindow) {
  for (const char* kind : {"sequence", "chromatogram", "text"}) {
    SCOPED_TRACE(kind);
    CFrameWnd* frame = OpenKind(kind);
    ASSERT_NE(frame, nullptr);
    frame->GetActiveDocument()->SetModifiedFlag(FALSE);  // nothing to ask about
    Activate(frame);
    const size_t before = CMainFrame::Get()->GetChildren().size();
    // One action of the main window owns the key: the child windows' own
    // window menus claiming it too would make it ambiguous under a window
    // manager, and then it closes nothing.
    int owners = 0;
    for (QAction* a : CMainFrame::Get()->GetMainWindow()->findChildren<QAction*>())
      if (a->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+F4"))) && a->shortcutContext() != Qt::WidgetShortcut)
        ++owners;
    EXPECT_EQ(owners, 1);
    QTest::keySequence(Focused(frame), QKeySequence(QStringLiteral("Ctrl+F4")));
    Pump();
    const std::vector<CMDIChildWnd*> after = CMainFrame::Get()->GetChildren();
    EXPECT_EQ(after.size(), before - 1);
    EXPECT_EQ(std::find(after.begin(), after.end(), frame), after.end());
  }
}

// Ctrl+F6 and Ctrl+Tab move to the next child window in the order of the
// window list, round from the last to the first, and with Shift to the one
// before, from the view of each kind of window: the views' own keys (Tab finds
// the next N, F6 zooms a chromatogram) never take them. The focus lands in the
// view of the window moved to, so the next key works from there.
TEST_F(AppWindowTest, CtrlF6AndCtrlTabMoveBetweenTheWindowsFromEveryView) {
  std::vector<std::pair<std::string, CFrameWnd*>> windows;
  for (const char* kind : {"text", "sequence", "chromatogram", "contig"}) {
    CFrameWnd* frame = OpenKind(kind);
    ASSERT_NE(frame, nullptr) << kind;
    windows.emplace_back(kind, frame);
  }
  // With the windows the start opened, in the order they were opened.
  const std::vector<CMDIChildWnd*> list = CMainFrame::Get()->GetChildren();
  ASSERT_GT(list.size(), windows.size());
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int step;
  } keys[] = {
      {"Ctrl+F6", Qt::Key_F6, Qt::ControlModifier, 1},
      {"Ctrl+Shift+F6", Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier, -1},
      {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
      // Shift+Tab comes as Backtab.
      {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
  };
  for (const auto& [kind, frame] : windows)
    for (const auto& k : keys) {
      SCOPED_TRACE(kind + " " + k.name);
      Activate(frame);
      const auto at = std::find(list.begin(), list.end(), frame) - list.begin();
      const auto n = std::ptrdiff_t(list.size());
      CMDIChildWnd* expected = list[size_t((at + k.step + n) % n)];
      QTest::keyClick(Focused(frame), k.key, k.modifiers);
      Pump();
      EXPECT_EQ(CMainFrame::Get()->MDIGetActive(), expected);
      EXPECT_TRUE(expected->GetWidget()->isAncestorOf(QApplication::focusWidget()));
    }
  // An open menu keeps the keys too: they leave the windows as they are.
  CFrameWnd* front = windows.front().second;
  Activate(front);
  QTest::keyClick(Focused(front), Qt::Key_F10);
  Pump();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  Pump();
  QWidget* menu = QApplication::activePopupWidget();
  ASSERT_NE(menu, nullptr);
  QTest::keyClick(menu, Qt::Key_F6, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(CMainFrame::Get()->MDIGetActive(), front);
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  Pump();
  // A modal dialog keeps Ctrl+Tab for itself: it turns the page of the
  // Settings sheet and leaves the windows behind it as they are.
  Activate(front);
  int pageBefore = -1, pageAfter = -1;
  CPropertySheet::SetModalHook([&](CPropertySheet* sheet) {
    pageBefore = sheet->GetActiveIndex();
    sheet->GetWidget()->activateWindow();
    Pump();
    QWidget* focus = QApplication::focusWidget();
    if (focus && sheet->GetWidget()->isAncestorOf(focus)) QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    else ADD_FAILURE() << "the focus is outside the sheet";
    pageAfter = sheet->GetActiveIndex();
    sheet->PressCancel();
  });
  FindItem(VisibleTitle("Options")->menu(), ID_OPTIONS_SETTINGS)->trigger();
  Pump();
  CPropertySheet::SetModalHook([](CPropertySheet* s) { s->PressCancel(); });
  EXPECT_EQ(pageBefore + 1, pageAfter);
  EXPECT_EQ(CMainFrame::Get()->MDIGetActive(), front);
}

// The Find dialog opened again holds the last pattern selected: what the user
// types replaces it.
TEST_F(AppWindowTest, TypingInTheReopenedFindDialogReplacesTheOldPattern) {
  CFrameWnd* frame = OpenKind("sequence");
  ASSERT_NE(frame, nullptr);
  for (const QString& typed : {QStringLiteral("GAATTC"), QStringLiteral("ACGT")}) {
    Activate(frame);
    QTest::keySequence(Focused(frame), QKeySequence(QStringLiteral("Ctrl+F")));
    Pump();
    QWidget* dialog = g_SeqFindDlg.GetWidget();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    QWidget* pattern = g_SeqFindDlg.GetDlgItem(IDC_FIND_PATTERN)->GetWidget();
    // The dialog gives the pattern the focus itself.
    ASSERT_EQ(QApplication::focusWidget(), pattern);
    QTest::keyClicks(pattern, typed);
    Pump();
    EXPECT_EQ(g_SeqFindDlg.GetDlgItem(IDC_FIND_PATTERN)->GetWindowText(), typed.toStdU16String());
    // Closed with its Close button, as a user does.
    QTest::keyClick(pattern, Qt::Key_Escape);
    Pump();
    ASSERT_FALSE(g_SeqFindDlg.GetWidget() && g_SeqFindDlg.GetWidget()->isVisible());
  }
}

// Restriction Enzyme... (Ctrl+Shift+R) maps the selection when there is one,
// else the trimmed range: the analysis dialog shows the range it was given.
TEST_F(AppWindowTest, RestrictionEnzymeKeyMapsTheSelectionElseTheTrimmedRange) {
  std::vector<std::pair<std::u16string, std::u16string>> shown;
  CDialog::SetModalHook([&shown](CDialog* d) {
    if (d->GetDlgItem(IDC_RE_FROM))
      shown.emplace_back(d->GetDlgItem(IDC_RE_FROM)->GetWindowText(), d->GetDlgItem(IDC_RE_TO)->GetWindowText());
    d->EndDialog(IDCANCEL);
  });
  struct Case {
    const char* kind;
    int64_t selFrom, selTo;  // -1: no selection
    int64_t left, right;     // trims
    const char16_t* from;
    const char16_t* to;
  } cases[] = {
      {"sequence", 100, 250, -1, -1, u"101", u"250"},
      {"sequence", 100, 250, 20, 300, u"101", u"250"},
      {"sequence", -1, -1, 20, 300, u"21", u"300"},
      {"trace-editor", 30, 60, 10, 500, u"31", u"60"},
      {"trace-editor", -1, -1, 10, 500, u"11", u"500"},
      {"chromatogram", -1, -1, 10, 500, u"11", u"500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.selFrom));
    CFrameWnd* frame = OpenKind(c.kind);
    ASSERT_NE(frame, nullptr);
    auto* doc = dynamic_cast<CNucSeqDocBase*>(frame->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    doc->SetLeftTrim(c.left);
    doc->SetRightTrim(c.right);
    if (auto* view = dynamic_cast<CSeqView*>(frame->GetActiveView()); view && c.selFrom >= 0)
      view->SelectRange(c.selFrom, c.selTo);
    Activate(frame);
    shown.clear();
    QTest::keySequence(Focused(frame), QKeySequence(QStringLiteral("Ctrl+Shift+R")));
    Pump();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, c.from);
    EXPECT_EQ(shown[0].second, c.to);
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
    Pump();
  }
}

// A read's sequence window that closes, active or not, takes the sequence
// menu with it when the project window is the one left active.
TEST_F(AppWindowTest, ClosingAReadWindowTakesItsMenuAway) {
  for (bool projectActive : {false, true}) {
    SCOPED_TRACE(projectActive ? "project active" : "read active");
    g_bOpenTracesInSeqEditor = true;
    g_bOpenTracesInTraceView = false;
    auto* project = OpenOneFile(TestDataPath("sff/E3MFGYR02_random_10_reads.sff"));
    ASSERT_NE(project, nullptr);
    Pump();
    // Only the project window stays (the import may have shown the log).
    CFrameWnd* projectFrame = nullptr;
    for (CMDIChildWnd* child : CMainFrame::Get()->GetChildren())
      if (child->GetActiveDocument() == project) projectFrame = child;
    ASSERT_NE(projectFrame, nullptr);
    for (CMDIChildWnd* child : CMainFrame::Get()->GetChildren())
      if (child != projectFrame) child->SendMessage(WM_CLOSE);
    Pump();
    Activate(projectFrame);
    auto* view = dynamic_cast<CProjectView*>(projectFrame->GetActiveView());
    ASSERT_NE(view, nullptr);
    view->GetListCtrl().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    view->OpenSelected();
    Pump();
    CMDIChildWnd* read = CMainFrame::Get()->MDIGetActive();
    ASSERT_NE(read, projectFrame);
    ASSERT_NE(VisibleTitle("Analysis"), nullptr);
    if (projectActive) Activate(projectFrame);
    read->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(CMainFrame::Get()->MDIGetActive(), projectFrame);
    EXPECT_EQ(VisibleTitle("Analysis"), nullptr);
    EXPECT_EQ(FindItem(VisibleTitle("Edit")->menu(), ID_NEXT_N), nullptr);
    EXPECT_NE(VisibleTitle("Project"), nullptr);
    project->SetModifiedFlag(FALSE);
    project->OnCloseDocument();
    Pump();
  }
}

// The highlighted item's prompt stands in the status bar, also for the
// commands every sequence document shares.
TEST_F(AppWindowTest, SequenceDocumentCommandsShowTheirPrompts) {
  CFrameWnd* frame = OpenKind("sequence");
  ASSERT_NE(frame, nullptr);
  Activate(frame);
  const struct {
    UINT id;
    const char* menu;
    const char16_t* prompt;
  } cases[] = {
      {ID_FILE_INFORMATION, "File", u"Display information about this file"},
      {ID_EDIT_GENETIC_CODE, "Edit", u"Set the genetic code to be used for translations of this sequence"},
      {ID_EDIT_TO_UPPER, "Edit", u"Convert all bases to upper-case"},
      {ID_EDIT_TO_LOWER, "Edit", u"Convert all bases to lower-case"},
  };
  for (const auto& c : cases) {
    QAction* title = VisibleTitle(c.menu);
    ASSERT_NE(title, nullptr);
    emit title->menu()->aboutToShow();
    QAction* item = FindItem(title->menu(), c.id);
    ASSERT_NE(item, nullptr) << c.id;
    item->hover();
    EXPECT_EQ(CMainFrame::Get()->m_wndStatusBar.GetPaneText(0), c.prompt) << c.id;
    emit title->menu()->aboutToHide();
  }
}

// In the Find dialog "&Find First" and "&Find Previous" share Alt+F: each
// press moves the focus to the next of the two, as a repeated mnemonic does.
TEST_F(AppWindowTest, AltFInTheFindDialogCyclesBetweenItsTwoButtons) {
  CFrameWnd* frame = OpenKind("sequence");
  ASSERT_NE(frame, nullptr);
  Activate(frame);
  QTest::keySequence(Focused(frame), QKeySequence(QStringLiteral("Ctrl+F")));
  Pump();
  QWidget* dialog = g_SeqFindDlg.GetWidget();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->isVisible());
  dialog->activateWindow();
  g_SeqFindDlg.GetDlgItem(IDC_FIND_PATTERN)->GetWidget()->setFocus();
  Pump();
  QTest::keyClicks(g_SeqFindDlg.GetDlgItem(IDC_FIND_PATTERN)->GetWidget(), QStringLiteral("GAATTC"));
  Pump();
  QWidget* first = g_SeqFindDlg.GetDlgItem(IDC_FIND_FIRST)->GetWidget();
  QWidget* previous = g_SeqFindDlg.GetDlgItem(IDC_FIND_PREVIOUS)->GetWidget();
  ASSERT_TRUE(first->isEnabled());
  ASSERT_TRUE(previous->isEnabled());
  for (QWidget* expected : {first, previous, first}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    Pump();
    EXPECT_EQ(QApplication::focusWidget(), expected);
  }
  g_SeqFindDlg.DestroyWindow();
}

// The protein plots take the window's title less a listed sequence
// extension: a protein named "prot.fasta" gives "prot - Hydrophilicity
// Plot". A name whose extension is not a sequence one keeps it.
TEST_F(AppWindowTest, ProteinPlotsAreTitledAfterTheWindowLessItsSequenceExtension) {
  const struct {
    const char* name;  // the record's name; empty: the file's name less ".fasta"
    UINT id;
    const char16_t* title;
  } cases[] = {
      {"prot.fasta", ID_HYDROPHILICITY_PLOT, u"prot - Hydrophilicity Plot"},
      {"prot.fasta", ID_ANTIGENICITY_PLOT, u"prot - Antigenicity Plot"},
      {"rose.aa", ID_ANTIGENICITY_PLOT, u"rose - Antigenicity Plot"},
      {"rose.pro", ID_HYDROPHILICITY_PLOT, u"rose.pro - Hydrophilicity Plot"},
      {"", ID_HYDROPHILICITY_PLOT, u"prot - Hydrophilicity Plot"},
  };
  // The residues of a real protein record under the case's name.
  const auto bytes = ReadAllBytes(TestDataPath("fasta/rose.pro"));
  const std::string record(bytes.begin(), bytes.end());
  const std::string residues = record.substr(record.find('\n'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "prot.fasta";
    std::ofstream(path, std::ios::binary) << ">" << c.name << residues;
    auto* doc = dynamic_cast<CProtSeqDoc*>(OpenOneFile(path));
    ASSERT_NE(doc, nullptr);
    Pump();
    CMDIChildWnd* seqFrame = CMainFrame::Get()->MDIGetActive();
    ASSERT_NE(seqFrame, nullptr);
    Activate(seqFrame);
    // The plot's window size is taken as offered.
    CDialog::SetModalHook([](CDialog* d) { d->SendMessage(WM_COMMAND, IDOK, 0); });
    QAction* item = nullptr;
    for (QAction* title : MenuBar()->actions())
      if (!item && title->isVisible() && title->menu()) {
        emit title->menu()->aboutToShow();
        item = FindItem(title->menu(), c.id);
        emit title->menu()->aboutToHide();
      }
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    Pump();
    CDialog::SetModalHook([](CDialog* d) { d->EndDialog(IDCANCEL); });
    CMDIChildWnd* plot = CMainFrame::Get()->MDIGetActive();
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(plot, seqFrame);
    auto* plotDoc = dynamic_cast<CGraphicsDoc*>(plot->GetActiveDocument());
    ASSERT_NE(plotDoc, nullptr);
    EXPECT_EQ(Utf16ToUtf8(plotDoc->GetTitle()), Utf16ToUtf8(c.title));
    EXPECT_EQ(plot->GetWidget()->windowTitle().toStdString(), Utf16ToUtf8(c.title));
    // The plot is a document of its template, where Close All and the exit's
    // save question look for documents.
    const auto& docs = g_pGraphicsScaleTemplate->GetDocuments();
    EXPECT_NE(std::find(docs.begin(), docs.end(), plotDoc), docs.end());
    plot->SendMessage(WM_CLOSE, 0, 0);
    seqFrame->SendMessage(WM_CLOSE, 0, 0);
    Pump();
  }
}

}  // namespace

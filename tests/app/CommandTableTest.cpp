// Every command of every window kind the way a user reaches it: the menu
// item with its text and key, and the key sent to the focused view inside the
// real main window, followed to the handler it runs. The commands are the
// rows of resources/commands.txt.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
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
#include "platform/CommandProbe.h"
#include "platform/Dialog.h"
#include "platform/EditView.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/OrfSearch.h"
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
  std::string menu;
  std::string text;
  std::string key;  // empty: the item has none
  bool afterEdit = false;  // the key is tried right after an edit that enables it
  bool editorKey = false;  // the text editor takes the key itself: its effect is checked
  bool menuOnly = false;  // only the item and its key are checked: running it would print, save or close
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
    if (f.size() != 5 && !(f.size() == 6 && (f[5] == "after-edit" || f[5] == "editor-key" || f[5] == "menu-only"))) {
      ADD_FAILURE() << "bad row: " << line;
      continue;
    }
    rows.push_back({f[0], UINT(std::stoul(f[1])), f[2], f[3], f[4] == "-" ? std::string() : f[4],
                    f.size() == 6 && f[5] == "after-edit", f.size() == 6 && f[5] == "editor-key",
                    f.size() == 6 && f[5] == "menu-only"});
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

// Opens the title's menu as a click does and closes it again, so that its
// items were last shown with their state of the moment.
void ShowAndHide(QAction* title) {
  QMenu* menu = title->menu();
  emit menu->aboutToShow();
  menu->popup(QPoint(0, 0));
  Pump();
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
    AfxSetMessageBoxHook([](const std::u16string&, UINT) { return IDCANCEL; });
    SetOkCancelBoxHook([](const std::u16string&, const std::u16string&) { return IDCANCEL; });
    CDialog::SetModalHook([](CDialog* d) { d->EndDialog(IDCANCEL); });
    COpenFileDialog::s_testChooser = [](std::string&) { return false; };
    CMultiOpenFileDialog::s_testChooser = [](std::vector<std::string>&, int&) { return false; };
    run = std::make_unique<shelltest::ShellRun>(dir);
    ASSERT_TRUE(run->started);
    AfxSetCommandProbe([](UINT id, CCmdTarget*) { g_ran.push_back(id); });
  }
  void TearDown() override {
    AfxSetCommandProbe(nullptr);
    for (const auto& t : run->app.GetTemplates())
      for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
    run.reset();
    CDialog::SetModalHook(nullptr);
    COpenFileDialog::s_testChooser = nullptr;
    CMultiOpenFileDialog::s_testChooser = nullptr;
    AfxSetMessageBoxHook(nullptr);
    SetOkCancelBoxHook(nullptr);
    g_pfnShowOrfMap = nullptr;
  }

  // Opens a window of the kind and returns its frame.
  CFrameWnd* OpenKind(const std::string& kind) {
    g_bOpenTracesInSeqEditor = kind == "trace-editor";
    g_bOpenTracesInTraceView = kind != "trace-editor";
    const std::map<std::string, const char*> files = {
        {"sequence", "genbank/pBAD30.gb"},      {"protein", "swissprot/P04439.txt"},
        {"trace-editor", "abif/3730.ab1"},      {"chromatogram", "abif/3730.ab1"},
        {"project", "sff/E3MFGYR02_random_10_reads.sff"}, {"restriction-map", "genbank/pBAD30.gb"}};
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
    QAction* title = VisibleTitle(row.menu);
    ASSERT_NE(title, nullptr) << row.menu << " in "
                              << CMainFrame::Get()->MDIGetActive()->GetActiveView()->GetRuntimeClass()->m_lpszClassName;
    ShowAndHide(title);
    QAction* item = FindItem(title->menu(), row.id);
    ASSERT_NE(item, nullptr);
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
      if (shown) ShowAndHide(title);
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
                         ::testing::Values("sequence", "protein", "trace-editor", "chromatogram", "project",
                                           "restriction-map", "graphics", "contig", "alignment", "text"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param)
                             if (c != '-') name += c;
                           return name;
                         });

// A window's own menus stand among the main ones, before Window and Help.
TEST_F(AppWindowTest, EachWindowsMenusStandBeforeWindowAndHelp) {
  const struct {
    const char* kind;
    std::vector<std::string> titles;
  } cases[] = {
      {"sequence", {"File", "Edit", "View", "Options", "Sequence", "Window", "Help"}},
      {"protein", {"File", "Edit", "View", "Options", "Sequence", "Window", "Help"}},
      {"trace-editor", {"File", "Edit", "View", "Options", "Sequence", "Window", "Help"}},
      {"chromatogram", {"File", "Edit", "View", "Options", "Analysis", "Window", "Help"}},
      {"project", {"File", "Project", "Edit", "View", "Options", "Window", "Help"}},
      {"contig", {"File", "Edit", "View", "Options", "Contig", "Window", "Help"}},
      {"alignment", {"File", "Edit", "View", "Options", "Window", "Help"}},
      {"text", {"File", "Edit", "View", "Options", "Window", "Help"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    CFrameWnd* frame = OpenKind(c.kind);
    ASSERT_NE(frame, nullptr);
    Activate(frame);
    std::vector<std::string> shown;
    for (QAction* a : MenuBar()->actions())
      if (a->isVisible() && a->menu()) shown.push_back(QString(a->text()).remove(QLatin1Char('&')).toStdString());
    EXPECT_EQ(shown, c.titles);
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
    ASSERT_NE(VisibleTitle("Sequence"), nullptr);
    if (projectActive) Activate(projectFrame);
    read->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(CMainFrame::Get()->MDIGetActive(), projectFrame);
    EXPECT_EQ(VisibleTitle("Sequence"), nullptr);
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
  QAction* title = VisibleTitle("Sequence");
  ASSERT_NE(title, nullptr);
  emit title->menu()->aboutToShow();
  const struct {
    UINT id;
    const char16_t* prompt;
  } cases[] = {
      {ID_FILE_INFORMATION, u"Display information about this file"},
      {ID_EDIT_GENETIC_CODE, u"Set the genetic code to be used for translations of this sequence"},
      {ID_EDIT_TO_UPPER, u"Convert all bases to upper-case"},
      {ID_EDIT_TO_LOWER, u"Convert all bases to lower-case"},
  };
  for (const auto& c : cases) {
    QAction* item = FindItem(title->menu(), c.id);
    ASSERT_NE(item, nullptr) << c.id;
    item->hover();
    EXPECT_EQ(CMainFrame::Get()->m_wndStatusBar.GetPaneText(0), c.prompt) << c.id;
  }
  emit title->menu()->aboutToHide();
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

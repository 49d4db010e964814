// The application shell end to end, offscreen: start-up and shut-down order,
// the open path for every kind of real file, the message log, the text
// document's save, the common dialogs' rules and the main window's picture.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/CommonDialogs.h"
#include "shell/DalvicApp.h"
#include "shell/EditDoc.h"
#include "shell/LogWindow.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "appcore/LogDocument.h"
#include "appcore/SafeSave.h"
#include "support/TestData.h"
#include "support/TestApp.h"

namespace fs = std::filesystem;

namespace {

// A private folder for settings, data and files, removed afterwards.
struct TempDir {
  TempDir() {
    std::string t = (fs::temp_directory_path() / "tessarin-shell-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  auto b = ReadAllBytes(path);
  return std::string(b.begin(), b.end());
}

void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

int CountLines(const std::u16string& text) {
  int n = 0;
  for (char16_t c : text) n += c == u'\n';
  return n;
}

// One run of the program inside the test: settings and data in a private
// folder, the given command line.
class ShellRun {
 public:
  explicit ShellRun(const TempDir& dir, std::vector<std::string> args = {}) {
    EnsureTestApp();
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    AfxGetSettingsStore().Open(dir / "Tessarin.conf");
    app.m_args = std::move(args);
    started = app.InitInstance();
    Pump();
  }
  ~ShellRun() { Exit(); }
  int Exit() {
    if (exited) return 0;
    exited = true;
    return app.ExitInstance();
  }
  std::vector<CDocument*> TextDocs() const {
    return g_pTextTemplate ? g_pTextTemplate->GetDocuments() : std::vector<CDocument*>();
  }
  std::u16string Log() const { return g_pLogDoc ? g_pLogDoc->GetText() : std::u16string(); }

  CDalvicApp app;
  BOOL started = FALSE;
  bool exited = false;
};

class AppShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AfxSetMessageBoxHook([](const std::u16string&, UINT) { return IDOK; });
  }
  void TearDown() override {
    AfxSetMessageBoxHook(nullptr);
    SetOkCancelBoxHook(nullptr);
    CSaveDialog::s_testChooser = nullptr;
    CMultiOpenFileDialog::s_testChooser = nullptr;
    g_pfnStartupTrace = nullptr;
  }
  TempDir dir;
};

TEST_F(AppShellTest, StartUpAndShutDownRunInTheirOrder) {
  std::vector<std::string> steps;
  g_pfnStartupTrace = [&](std::string_view s) { steps.emplace_back(s); };
  {
    ShellRun run(dir);
    ASSERT_TRUE(run.started);
    run.Exit();
  }
  const std::vector<std::string> expected = {
      "command line", "profile", "data folder", "setup", "LoadFileTypeSettings", "log template", "setup written",
      // the loaders in their order
      "LoadGeneralSettings", "LoadColorSettings", "plot settings", "LoadOrfSettings", "LoadEnzymeSettings",
      "LoadMapOptionsOffset", "LoadProjectSettings", "LoadClustalSettings",
      "genetic codes", "document templates", "main frame", "command line files", "show", "log posted",
      // the savers in theirs, which differs
      "SaveGeneralSettings", "SaveFileTypeSettings", "SaveColorSettings", "plot settings", "SaveEnzymeSettings",
      "SaveMapOptionsOffset", "SaveProjectSettings", "SaveClustalSettings", "settings written", "exit"};
  EXPECT_EQ(steps, expected);
}

TEST_F(AppShellTest, ReportAndUninstallEndTheRunEarlyAndWriteNothing) {
  struct Case { std::vector<std::string> args; std::string last; int exitCode; } cases[] = {
      {{"/report", "q=1"}, "report", 0},
      {{"--uninstall", "a.txt"}, "uninstall", 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> steps;
    g_pfnStartupTrace = [&](std::string_view s) { steps.emplace_back(s); };
    ShellRun run(dir, c.args);
    EXPECT_FALSE(run.started);
    EXPECT_EQ(run.Exit(), c.exitCode);
    EXPECT_NE(std::find(steps.begin(), steps.end(), c.last), steps.end());
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "settings written"), steps.end());
    EXPECT_FALSE(fs::exists(dir / "Tessarin.conf"));
    g_bUninstalled = false;
  }
}

TEST_F(AppShellTest, CommandLineSwitchesAreExactWordsAndEverythingElseIsAFile) {
  std::string cwd = fs::current_path().string();
  struct Case { std::vector<std::string> args; bool report, uninstall, print; std::vector<std::string> files; } cases[] = {
      {{"/report", "abc"}, true, false, false, {}},
      {{"/uninstall", "x"}, false, true, false, {cwd + "/x"}},
      {{"x", "/uninstall"}, false, false, false, {cwd + "/x"}},   // only as the first argument
      {{"/UNINSTALL"}, false, false, false, {"/UNINSTALL"}},  // not the switch: a path
      {{"/tmp/a.ab1", "b/../c.fasta"}, false, false, false, {"/tmp/a.ab1", cwd + "/c.fasta"}},
      {{"--print", "a.txt"}, false, false, true, {cwd + "/a.txt"}},
      {{"/pt", "a.txt", "printer", "driver", "port", "b.txt"}, false, false, true, {cwd + "/a.txt", cwd + "/b.txt"}},
  };
  for (const Case& c : cases) {
    CCommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.report, c.report) << c.args[0];
    EXPECT_EQ(cl.uninstall, c.uninstall) << c.args[0];
    EXPECT_EQ(cl.print, c.print) << c.args[0];
    EXPECT_EQ(cl.files, c.files) << c.args[0];
  }
}

TEST_F(AppShellTest, EveryRealFileKindOpensOrSaysWhyNot) {
  struct Case { const char* file; bool opens; const char16_t* message; } cases[] = {
      {"abif/fake.ab1", true, nullptr},
      {"rebase/bairoch.010", true, nullptr},
      {"abif/310.ab1", false, u"chromatogram"},
      {"scf/version3.scf", false, u"chromatogram"},
      {"ztr/310-chebyshev.ztr", false, u"chromatogram"},
      {"sff/E3MFGYR02_random_10_reads.sff", false, u"sequencing project"},
      {"genbank/NC_005816.gb", false, u"nucleotide sequence"},
      {"genbank/1MRR_A.gp", false, u"protein sequence"},
      {"embl/TRBG361.embl", false, u"nucleotide sequence"},
      {"fasta/wisteria.nu", false, u"sequencing project"},
      {"fastq/example.fastq", false, u"sequencing project"},
      {"gcg/test.gcg", false, u"nucleotide sequence"},
      {"swissprot/P04439.txt", false, u"protein sequence"},
  };
  ShellRun run(dir);
  for (const Case& c : cases) {
    std::string path = TestDataPath(c.file);
    if (!fs::exists(path)) continue;  // a folder whose names differ is covered by the others
    size_t docs = run.TextDocs().size();
    int lines = CountLines(run.Log());
    CDalvicDoc* doc = OpenOneFile(path);
    EXPECT_EQ(doc != nullptr, c.opens) << c.file;
    EXPECT_EQ(run.TextDocs().size(), docs + (c.opens ? 1 : 0)) << c.file;
    EXPECT_EQ(CountLines(run.Log()), lines + (c.opens ? 0 : 1)) << c.file;
    if (c.message) {
      EXPECT_NE(run.Log().find(c.message), std::u16string::npos) << c.file;
    }
  }
}

TEST_F(AppShellTest, BadFilesLogOneMessageAndLeaveNoDocument) {
  auto abif = ReadAllBytes(TestDataPath("abif/310.ab1"));
  std::vector<uint8_t> garbage(600);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t((i * 7919) >> 3 | 0x80);
  struct Case { std::string name; std::vector<uint8_t> bytes; const char16_t* message; } cases[] = {
      {"garbage.bin", garbage, u"is not a recognised file type or the data is corrupted."},
      {"cut.ab1", std::vector<uint8_t>(abif.begin(), abif.begin() + 40), nullptr},
  };
  ShellRun run(dir);
  for (const Case& c : cases) {
    std::string path = dir / c.name;
    WriteFile(path, std::string(c.bytes.begin(), c.bytes.end()));
    int lines = CountLines(run.Log());
    EXPECT_EQ(OpenOneFile(path), nullptr) << c.name;
    EXPECT_EQ(CountLines(run.Log()), lines + 1) << c.name;
    EXPECT_TRUE(run.TextDocs().empty()) << c.name;
    if (c.message) {
      EXPECT_NE(run.Log().find(c.message), std::u16string::npos) << c.name;
    }
  }
  int lines = CountLines(run.Log());
  EXPECT_EQ(OpenOneFile(dir / "missing.txt"), nullptr);
  EXPECT_EQ(CountLines(run.Log()), lines + 1);
}

TEST_F(AppShellTest, FilesAbove0x7FFFFFFEBytesAreRefusedWithTheSizeMessage) {
  ShellRun run(dir);
  for (off_t size : {off_t(0x7FFFFFFE), off_t(0x7FFFFFFF)}) {
    std::string path = dir / "sparse.bin";
    {
      std::ofstream(path, std::ios::binary) << "";
    }
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    std::u16string before = run.Log();
    EXPECT_EQ(OpenOneFile(path), nullptr);
    std::u16string added = run.Log().substr(before.size());
    bool sizeMessage = added.find(u"cannot open files larger than 2Gb") != std::u16string::npos;
    EXPECT_EQ(sizeMessage, size == 0x7FFFFFFF) << size;
    fs::remove(path);
  }
}

TEST_F(AppShellTest, CommandLineFailuresStillStartAndShowTheLog) {
  std::string good = dir / "notes.txt";
  WriteFile(good, "first line\nsecond line\n");
  ShellRun run(dir, {dir / "missing.fasta", good, dir / "also-missing.txt"});
  ASSERT_TRUE(run.started);
  ASSERT_EQ(run.TextDocs().size(), 1u);
  EXPECT_EQ(CountLines(run.Log()), 2);
  ASSERT_NE(g_pLogWndDoc, nullptr);
  ASSERT_EQ(g_pLogWndDoc->GetViews().size(), 1u);  // the start-up post opened the log
  auto* view = static_cast<CLogView*>(g_pLogWndDoc->GetViews().front());
  EXPECT_EQ(view->GetEditCtrl()->toPlainText().toStdU16String().size() > 0, true);
  EXPECT_TRUE(view->GetEditCtrl()->isReadOnly());
}

TEST_F(AppShellTest, RecentFilesKeepOpenedPathsAndDropEntriesThatFail) {
  std::string a = dir / "a.txt", b = dir / "b.txt";
  WriteFile(a, "a\n");
  WriteFile(b, "b\n");
  {
    ShellRun run(dir, {a, b, dir / "missing.txt"});
    CRecentFileList& list = *run.app.m_pRecentFileList;
    ASSERT_EQ(list.GetCount(), 2);  // a missing file never reaches the list
    EXPECT_EQ(list[0], b);
    fs::remove(b);
    run.app.OnOpenRecentFile(ID_FILE_MRU_FILE1);  // b is gone
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0], a);
  }
  ShellRun again(dir);  // the list survives a restart
  ASSERT_EQ(again.app.m_pRecentFileList->GetCount(), 1);
  EXPECT_EQ((*again.app.m_pRecentFileList)[0], a);
}

TEST_F(AppShellTest, FileOpenOpensEveryChosenFileInOrder) {
  std::vector<std::string> paths;
  for (const char* n : {"one.txt", "two.txt", "three.txt"}) {
    paths.push_back(dir / n);
    WriteFile(paths.back(), std::string(n) + "\n");
  }
  paths.insert(paths.begin() + 1, dir / "nothing-here.txt");
  CMultiOpenFileDialog::s_testChooser = [&](std::vector<std::string>& out, int& index) {
    out = paths;
    index = 2;
    return true;
  };
  ShellRun run(dir);
  run.app.OnFileOpen();
  std::vector<std::u16string> titles;
  for (CDocument* d : run.TextDocs()) titles.push_back(d->GetTitle());
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"one.txt", u"two.txt", u"three.txt"}));
  EXPECT_EQ(g_nOpenFilter, 2);
}

TEST_F(AppShellTest, TextDocumentSavesItsTextAsUtf8ThroughATemporaryFile) {
  std::string target = dir / "real.txt", link = dir / "link.txt";
  WriteFile(target, "ACGT\n");
  ::chmod(target.c_str(), 0640);
  fs::create_symlink("real.txt", link);
  ShellRun run(dir, {link});
  ASSERT_EQ(run.TextDocs().size(), 1u);
  auto* doc = static_cast<CEditDoc*>(run.TextDocs().front());
  EXPECT_EQ(doc->GetEditView()->GetText(), u"ACGT\n");
  doc->GetEditView()->SetText(u"ACGT\nλ-phage ü\n");
  ASSERT_TRUE(doc->DoSave(link));
  EXPECT_TRUE(fs::is_symlink(link));  // written through the link
  EXPECT_EQ(ReadFile(target), "ACGT\n\xCE\xBB-phage \xC3\xBC\n");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  for (const auto& e : fs::directory_iterator(dir.path))  // no temporary file left behind
    EXPECT_EQ(e.path().filename().string().rfind("gen", 0), std::string::npos);

  // A save that cannot replace the file leaves it as it was.
  if (::geteuid() != 0) {
    ::chmod(dir.path.c_str(), 0500);
    doc->GetEditView()->SetText(u"lost?\n");
    EXPECT_FALSE(doc->DoSave(link));
    ::chmod(dir.path.c_str(), 0700);
    EXPECT_EQ(ReadFile(target), "ACGT\n\xCE\xBB-phage \xC3\xBC\n");
  }
}

TEST_F(AppShellTest, SaveAsForcesTheExtensionAndAsksBeforeReplacing) {
  std::string existing = dir / "kept.txt";
  WriteFile(existing, "keep me\n");
  ShellRun run(dir);
  CDocument* doc = g_pTextTemplate->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  static_cast<CEditDoc*>(doc)->GetEditView()->SetText(u"report\n");

  // Typing the name of an existing file asks; Cancel keeps the dialog open,
  // and the second choice is a new name, whose extension is added.
  std::vector<std::string> offered = {dir / "kept", dir / "fresh.TXT"};
  size_t next = 0;
  CSaveDialog::s_testChooser = [&](std::string& path, int& index) {
    if (next >= offered.size()) return false;
    path = offered[next++];
    index = 1;
    return true;
  };
  std::vector<std::u16string> asked;
  SetOkCancelBoxHook([&](const std::u16string& message, const std::u16string& caption) {
    asked.push_back(caption + u": " + message);
    return IDCANCEL;
  });
  ASSERT_TRUE(doc->DoSave(std::string()));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], u"Replace: File \"" + Utf8ToUtf16(existing) +
                          u"\" already exists. If you replace it, the existing file will be deleted.");
  EXPECT_EQ(ReadFile(existing), "keep me\n");
  EXPECT_EQ(ReadFile(dir / "fresh.txt"), "report\n");
  EXPECT_EQ(doc->GetPathName(), dir / "fresh.txt");
}

TEST(CommonDialogsTest, OkCancelFormatsCarryTheirCaption) {
  static const char16_t withTail[] = u"Delete \"%s\"?\0#Delete";
  static const char16_t twoNuls[] = u"Sure?\0\0#Never";
  struct Case { std::u16string_view format; std::u16string_view message, caption; } cases[] = {
      {std::u16string_view(withTail, sizeof withTail / 2 - 1), u"Delete \"%s\"?", u"Delete"},
      {u"Plain question", u"Plain question", u"OK"},       // no tail: nothing past the text is read
      {std::u16string_view(twoNuls, sizeof twoNuls / 2 - 1), u"Sure?", u"OK"},
      {u"", u"", u"OK"},
  };
  for (const Case& c : cases) {
    OkCancelFormat f = SplitOkCancelFormat(c.format);
    EXPECT_EQ(f.message, c.message);
    EXPECT_EQ(f.caption, c.caption);
  }
  std::u16string shown;
  SetOkCancelBoxHook([&](const std::u16string& m, const std::u16string&) { shown = m; return IDOK; });
  std::u16string longName(600, u'x');
  EXPECT_EQ(ShowCustomOkCancelBox(std::u16string_view(withTail, sizeof withTail / 2 - 1), nullptr,
                                  {std::u16string_view(longName)}),
            IDOK);
  EXPECT_EQ(shown.size(), 511u);
  SetOkCancelBoxHook(nullptr);
}

TEST(CommonDialogsTest, ForceFileExtension) {
  struct Case { const char* path; const char16_t* ext; const char* result; } cases[] = {
      {"/d/read.FASTA", u".fasta", "/d/read.fasta"},
      {"/d/read", u".fasta", "/d/read.fasta"},
      {"/d/read.txt", u".fasta", "/d/read.txt.fasta"},
      {"/d.x/read", u".txt", "/d.x/read.txt"},  // a dot in the folder is no extension
      {"/d/read.md", u".*", "/d/read.md"},      // "All Files" forces nothing
  };
  for (const Case& c : cases) {
    std::string p = c.path;
    ForceFileExtension(p, c.ext);
    EXPECT_EQ(p, c.result);
  }
}

TEST_F(AppShellTest, TheLogAppendsQuietEntriesWithoutOpeningAndIgnoresLateOnes) {
  ShellRun run(dir);
  EXPECT_TRUE(g_pLogWndDoc->GetViews().empty());
  CLogDocument::AddMessageQuiet(g_pLogDoc, u"quiet %d", {int64_t(1)});
  Pump();
  EXPECT_TRUE(g_pLogWndDoc->GetViews().empty());
  CLogDocument::AddMessage(g_pLogDoc, u"shown %s", {std::u16string_view(u"100%s")});
  Pump();
  ASSERT_EQ(g_pLogWndDoc->GetViews().size(), 1u);
  auto* view = static_cast<CLogView*>(g_pLogWndDoc->GetViews().front());
  for (int i = 0; i < 3; ++i) CLogDocument::AddMessageQuiet(g_pLogDoc, u"more %d", {int64_t(i)});
  Pump();
  EXPECT_EQ(view->GetEditCtrl()->toPlainText().toStdU16String(),
            u"quiet 1\nshown 100%s\nmore 0\nmore 1\nmore 2\n");
  // A second View/Message Log brings the same window back.
  static_cast<CMainFrame*>(AfxGetMainWnd())->OnViewMessageLog();
  EXPECT_EQ(g_pLogWndDoc->GetViews().size(), 1u);
  CLogDocument* log = g_pLogDoc;
  run.Exit();
  log->AppendText(u"after exit", true);  // a late worker: ignored, no crash
  EXPECT_EQ(log->GetText().find(u"after exit"), std::u16string::npos);
}

TEST_F(AppShellTest, WindowPlaceSurvivesARestartAndComesBackOnScreen) {
  {
    ShellRun run(dir);
    g_bMaximized = false;
    g_rcMainWindow = {40, 30, 840, 630};
    static_cast<CMainFrame*>(AfxGetMainWnd())->ShowAtSavedPlace(SW_SHOWNORMAL);
    Pump();
  }
  {
    ShellRun run(dir);
    QRect r = static_cast<CMainFrame*>(AfxGetMainWnd())->GetMainWindow()->geometry();
    EXPECT_EQ(r.size(), QSize(800, 600));
  }
  QRect off(-20000, -20000, 500, 400);
  QRect moved = MoveRectOntoScreen(off);
  EXPECT_EQ(moved.size(), QSize(500, 400));
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().intersects(moved));
}

TEST_F(AppShellTest, MainWindowWithATextDocumentDraws) {
  std::string file = dir / "notes.txt";
  WriteFile(file, "LOCUS-free plain text\nACGTACGTACGT\n");
  ShellRun run(dir, {file});
  auto* frame = static_cast<CMainFrame*>(AfxGetMainWnd());
  ASSERT_NE(frame, nullptr);
  frame->GetMainWindow()->resize(900, 650);
  Pump();
  EXPECT_EQ(frame->GetToolBarBand(), g_pTextToolBar.data());  // the text window's toolbar stands in the band
  QImage shot = frame->GetMainWindow()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // Not one flat colour: menus, toolbar, the document and the picture drew.
  QRgb first = shot.pixel(0, 0);
  int differing = 0;
  for (int y = 0; y < shot.height(); y += 7)
    for (int x = 0; x < shot.width(); x += 7) differing += shot.pixel(x, y) != first;
  EXPECT_GT(differing, 100);
  if (const char* out = std::getenv("TESSARIN_SCREENSHOT")) shot.save(QString::fromLocal8Bit(out));
}

// A window kind of the tests' own that records what the main frame forwards
// to its active view.
class CRecordDoc : public CDocument {
  DECLARE_DYNCREATE(CRecordDoc)
};
IMPLEMENT_DYNCREATE(CRecordDoc, CDocument)

class CRecordView : public CView {
  DECLARE_DYNCREATE(CRecordView)
 public:
  void OnDraw(CDC*) override {}
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    heard.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return TRUE;
  }
  LRESULT OnDlgBarEnter(WPARAM wParam, LPARAM lParam) {
    CWnd* combo = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
    enters.emplace_back(UINT(wParam), combo ? combo->GetWidget() : nullptr);
    return 0;
  }
  std::vector<std::pair<UINT, UINT>> heard;
  std::vector<std::pair<UINT, QWidget*>> enters;
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CRecordView, CView)
BEGIN_MESSAGE_MAP(CRecordView, CView)
  ON_MESSAGE(WM_DLGBAR_ENTER, OnDlgBarEnter)
END_MESSAGE_MAP()

class CRecordFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CRecordFrame)
};
IMPLEMENT_DYNCREATE(CRecordFrame, CMDIChildWnd)

CRecordView* OpenRecordWindow(CDalvicApp& app) {
  auto* tmpl = new CMultiDocTemplate(4100, RUNTIME_CLASS(CRecordDoc), RUNTIME_CLASS(CRecordFrame),
                                     RUNTIME_CLASS(CRecordView));
  app.AddDocTemplate(tmpl);
  CDocument* doc = tmpl->OpenDocumentFile(nullptr);
  Pump();
  return doc ? static_cast<CRecordView*>(doc->GetViews().front()) : nullptr;
}

// Pixels of clear colour (not grey, not dark) inside a rectangle.
int ColouredPixels(const QImage& image, const QRect& r) {
  int n = 0;
  for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
    for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
      QColor c = image.pixelColor(x, y);
      n += c.hsvSaturation() > 80 && c.value() > 60;
    }
  return n;
}

TEST_F(AppShellTest, TheToolbarBandShowsColouredPictures) {
  std::string file = dir / "notes.txt";
  WriteFile(file, "plain text\n");
  ShellRun run(dir);
  auto* frame = static_cast<CMainFrame*>(AfxGetMainWnd());
  ASSERT_NE(frame, nullptr);
  frame->GetMainWindow()->resize(900, 650);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<QToolBar*()> band;
  } steps[] = {
      {"main toolbar", [] {}, [&] { return frame->GetMainToolBar(); }},
      {"text toolbar", [&] { run.app.OpenDocumentFile(file.c_str()); }, [] { return g_pTextToolBar.data(); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    Pump();
    QToolBar* band = s.band();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(frame->GetToolBarBand(), band);
    EXPECT_EQ(frame->GetReBar()->GetBandChild(0), band);
    QImage shot = frame->GetMainWindow()->grab().toImage();
    QRect r(band->mapTo(frame->GetMainWindow(), QPoint(0, 0)), band->size());
    EXPECT_GT(r.width(), 20);
    // The band's pictures drew in colour (theme icons and ours alike).
    EXPECT_GT(ColouredPixels(shot, r), 8);
    if (const char* out = std::getenv("TESSARIN_TOOLBAR_SHOT")) shot.save(QString::fromLocal8Bit(out));
  }
}

TEST_F(AppShellTest, BarControlsReachTheActiveView) {
  ShellRun run(dir);
  auto* frame = static_cast<CMainFrame*>(AfxGetMainWnd());
  CRecordView* view = OpenRecordWindow(run.app);
  ASSERT_NE(view, nullptr);
  struct Case {
    UINT code;
    bool forwarded;
  } cases[] = {{CBN_SELENDOK, true}, {EN_CHANGE, true}, {BN_CLICKED, false}, {CBN_SELCHANGE, false}};
  for (const Case& c : cases) {
    view->heard.clear();
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(1201, WORD(c.code)), 0);
    EXPECT_EQ(view->heard.size(), c.forwarded ? 1u : 0u) << c.code;
    if (c.forwarded && !view->heard.empty()) {
      EXPECT_EQ(view->heard[0], std::make_pair(UINT(1201), c.code));
    }
  }

  // Enter in a bar's combo box.
  AfxRegisterDialogBarTemplate(4101, {160, 14, [](QWidget* bar) {
                                        auto* full = new QComboBox(bar);
                                        full->setObjectName("id1301");
                                        full->setEditable(true);
                                        full->addItems({"1", "2"});
                                        auto* empty = new QComboBox(bar);
                                        empty->setObjectName("id1302");
                                        empty->setEditable(true);
                                        auto* list = new QComboBox(bar);
                                        list->setObjectName("id1303");
                                        list->addItems({"a", "b"});
                                      }});
  CDialogBarEx bar;
  ASSERT_TRUE(bar.Create(frame, 4101, CBRS_ALIGN_TOP, AFX_IDW_DIALOGBAR));
  frame->SetDialogBarBand(bar.GetWidget());
  auto* full = qobject_cast<QComboBox*>(bar.GetDlgItem(1301));
  auto* empty = qobject_cast<QComboBox*>(bar.GetDlgItem(1302));
  auto* list = qobject_cast<QComboBox*>(bar.GetDlgItem(1303));
  ASSERT_TRUE(full && empty && list);
  struct Enter {
    const char* what;
    QWidget* target;
    bool dropped;
    UINT sent;  // 0: nothing
  } enters[] = {
      {"edit of a filled combo box", full->lineEdit(), false, 1301},
      {"list dropped down", full->lineEdit(), true, 0},
      {"empty combo box", empty->lineEdit(), false, 0},
      {"drop-down list without edit", list, false, 0},
  };
  for (const Enter& e : enters) {
    SCOPED_TRACE(e.what);
    view->enters.clear();
    if (e.dropped) full->showPopup();
    QTest::keyClick(e.target, Qt::Key_Return);
    if (e.dropped) full->hidePopup();
    if (e.sent) {
      ASSERT_EQ(view->enters.size(), 1u);
      EXPECT_EQ(view->enters[0].first, e.sent);
      EXPECT_EQ(view->enters[0].second, full);
    } else {
      EXPECT_TRUE(view->enters.empty());
    }
  }
  frame->SetDialogBarBand(nullptr);
}

TEST_F(AppShellTest, AFileHandedOverBySecondStartOpens) {
  ShellRun run(dir);
  auto* frame = static_cast<CMainFrame*>(AfxGetMainWnd());
  // Paths of 259 and 260 characters: the first fits the buffer, the second does not.
  std::string folder = dir / std::string(std::max<size_t>(1, 240 - dir.path.size()), 'd');
  fs::create_directories(folder);
  auto pathOfLength = [&](size_t n) {
    std::string p = folder + "/";
    p += std::string(n - p.size() - 4, 'f') + ".txt";
    return p;
  };
  std::string fits = pathOfLength(259), tooLong = pathOfLength(260), other = fits;
  other[other.size() - 5] = 'g';
  ASSERT_EQ(fits.size(), 259u);
  for (const std::string& p : {fits, other, tooLong}) WriteFile(p, "handed over\n");
  std::string missing = dir / "missing.txt";
  struct Case {
    uintptr_t tag;
    std::string path;
    bool withZero;
    LRESULT reply;
    size_t docs;  // text documents afterwards
  } cases[] = {
      {COPYDATA_OPENFILE, fits, true, TRUE, 1},
      {COPYDATA_OPENFILE, other, false, TRUE, 2},    // the data's end ends the path
      {COPYDATA_OPENFILE, missing, true, TRUE, 2},   // fails to open, still answered
      {COPYDATA_OPENFILE, tooLong, true, FALSE, 2},  // refused, not cut
      {COPYDATA_OPENFILE, "", true, FALSE, 2},
      {0x1234, fits, true, FALSE, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    std::u16string wide = Utf8ToUtf16(c.path);
    if (c.withZero) wide.push_back(0);
    COPYDATASTRUCT cds;
    cds.dwData = c.tag;
    cds.cbData = DWORD(wide.size() * 2);
    cds.lpData = wide.data();
    EXPECT_EQ(frame->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), c.reply);
    Pump();
    EXPECT_EQ(run.TextDocs().size(), c.docs);
  }
  EXPECT_NE(run.Log().find(u"missing.txt"), std::u16string::npos);
}

}  // namespace

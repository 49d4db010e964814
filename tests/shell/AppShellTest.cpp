// The application shell end to end, offscreen: start-up and shut-down order,
// the open path for every kind of real file, the message log, the text
// document's save, the common dialogs' rules and the main window's picture.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <cstdlib>
#include <QPrinter>
#include <QProcess>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Print.h"
#include "shell/CommonDialogs.h"
#include "shell/DalvicApp.h"
#include "shell/EditDoc.h"
#include "shell/FontCache.h"
#include "shell/LogWindow.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "appcore/LogDocument.h"
#include "platform/core/SafeSave.h"
#include "support/TestData.h"
#include "support/TestApp.h"
#include "shell/ShellRun.h"

namespace fs = std::filesystem;

namespace {
using namespace shelltest;

// The program's application object is a static of its first object file, so
// it is destroyed after every static of the libraries. A child run that ends
// the way the program does keeps its application object here, for the same
// order at exit.
std::optional<CDalvicApp> g_childApp;

// GCC names the sanitizers by macros, Clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
// Compilers that give __has_feature but neither of the GCC macros take this branch.
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
// When there is no way to ask, the build counts as unsanitized.
constexpr bool kSanitized = false;
#endif


class AppShellTest : public ::testing::Test {
 protected:
  // Every message box answers OK at once, so no test blocks on a modal box it did not expect.
  void SetUp() override {
    AfxSetMessageBoxHook([](const std::u16string&, UINT) { return IDOK; });
  }
  // Each hook, chooser and trace callback a test may set is cleared here; several capture a test's
  // locals by reference and must not outlive it.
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
  // Each step name that start-up and shut-down report is collected in order.
  g_pfnStartupTrace = [&](std::string_view s) { steps.emplace_back(s); };
  {
    // The run sits in its own block, so its shut-down steps are all reported before the list is
    // compared.
    ShellRun run(dir);
    ASSERT_TRUE(run.started);
    run.Exit();
  }
  // The whole sequence is compared at once, so a step that is added, dropped or moved fails. "plot
  // settings" appears twice, once among the loaders and once among the savers.
  const std::vector<std::string> expected = {
      "command line", "profile", "data folder", "setup", "LoadFileTypeSettings", "log template", "setup written",
      // the loaders in their order
      "LoadGeneralSettings", "LoadColorSettings", "LoadVectorSettings", "plot settings", "LoadOrfSettings",
      "LoadSeqViewSettings", "LoadTraceViewSettings", "LoadEnzymeSettings",
      "LoadMapOptionsOffset", "LoadProjectSettings", "LoadBlastSettings", "LoadClustalSettings",
      "genetic codes", "document templates", "main frame", "command line files", "show", "log posted",
      // the savers in theirs, which differs
      "SaveGeneralSettings", "SaveFileTypeSettings", "SaveColorSettings", "SaveVectorSettings", "plot settings",
      "SaveSeqViewSettings", "SaveTraceViewSettings", "SaveEnzymeSettings",
      "SaveMapOptionsOffset", "SaveProjectSettings", "SaveBlastSettings", "SaveClustalSettings", "settings written",
      "exit"};
  EXPECT_EQ(steps, expected);
}

TEST_F(AppShellTest, ReportAndUninstallEndTheRunEarlyAndWriteNothing) {
  // Each case gives the arguments, a trace step that must appear and the expected exit status.
  struct Case { std::vector<std::string> args; std::string last; int exitCode; } cases[] = {
      {{"/report", "q=1"}, "report", 0},
      {{"--uninstall", "a.txt"}, "uninstall", 0},  // everything removed
  };
  for (const Case& c : cases) {
    std::vector<std::string> steps;
    g_pfnStartupTrace = [&](std::string_view s) { steps.emplace_back(s); };
    ShellRun run(dir, c.args);
    // These switches end start-up early, so started stays false.
    EXPECT_FALSE(run.started);
    EXPECT_EQ(run.Exit(), c.exitCode);
    EXPECT_NE(std::find(steps.begin(), steps.end(), c.last), steps.end());
    // No "settings written" step and no settings file means an early end writes nothing into the
    // folder.
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "settings written"), steps.end());
    EXPECT_FALSE(fs::exists(dir / "Tessarin.conf"));
    // The uninstall case sets this process-wide flag, so it is reset for the next case and test.
    g_bUninstalled = false;
  }
}

// "--uninstall" that cannot remove one of the program's files says which and
// ends with a status scripts read as a failure.
TEST_F(AppShellTest, UninstallNamesWhatItCouldNotRemove) {
  // A non-empty directory is made under the file's name so the uninstall cannot remove it.
  const std::string stuck = dir / "data/Tessarin/Tessarin.gc";
  fs::create_directories(stuck);
  { std::ofstream(stuck + "/inside") << "x"; }
  // Standard error is captured before the run so the message printed during it can be searched.
  testing::internal::CaptureStderr();
  int code = 0;
  {
    ShellRun run(dir, {"--uninstall"});
    EXPECT_FALSE(run.started);
    code = run.Exit();
  }
  const std::string said = testing::internal::GetCapturedStderr();
  g_bUninstalled = false;
  EXPECT_NE(code, 0);
  EXPECT_NE(said.find("could not remove " + stuck), std::string::npos) << said;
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
      {{"--", "--print", "a.txt"}, false, false, false, {cwd + "/--print", cwd + "/a.txt"}},  // "--" ends the switches
      {{"a.txt", "--", "/p"}, false, false, false, {cwd + "/a.txt", "/p"}},
  };
  for (const Case& c : cases) {
    // Relative paths come back made absolute against the current folder, with ".." resolved. For
    // example, "b/../c.fasta" gives cwd + "/c.fasta", and "/pt" takes one file followed by three
    // words that are not files.
    CCommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.report, c.report) << c.args[0];
    EXPECT_EQ(cl.uninstall, c.uninstall) << c.args[0];
    EXPECT_EQ(cl.print, c.print) << c.args[0];
    EXPECT_EQ(cl.files, c.files) << c.args[0];
  }
}

TEST_F(AppShellTest, EveryRealFileKindOpensOrSaysWhyNot) {
  // A case gives a file under the test data, whether it opens as a document, and a word the log
  // must show when it does not.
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
      {"gcg/test.gcg", false, u"protein sequence"},
      {"swissprot/P04439.txt", false, u"protein sequence"},
  };
  ShellRun run(dir);
  for (const Case& c : cases) {
    std::string path = TestDataPath(c.file);
    // A missing data file fails only that case; the loop goes on with the others.
    if (!fs::exists(path)) {
      ADD_FAILURE() << "missing test file " << path;
      continue;
    }
    // The counts are taken before the open so each case is judged by the difference. An open that
    // works adds one text document and no log line, and a refused one adds one log line and no
    // document.
    size_t docs = run.TextDocs().size();
    int lines = CountLines(run.Log());
    std::u16string before = run.Log();
    CDalvicDoc* doc = OpenOneFile(path);
    EXPECT_EQ(doc != nullptr, c.opens) << c.file;
    EXPECT_EQ(run.TextDocs().size(), docs + (c.opens ? 1 : 0)) << c.file;
    EXPECT_EQ(CountLines(run.Log()), lines + (c.opens ? 0 : 1)) << c.file;
    // Only what this open wrote: an earlier line must not answer for it.
    ASSERT_EQ(run.Log().compare(0, before.size(), before), 0) << c.file;
    // This is only the text this open appended, searched for the kind named in the case, for
    // example "chromatogram" for the .scf file.
    std::u16string added = run.Log().substr(before.size());
    if (c.message) {
      EXPECT_NE(added.find(c.message), std::u16string::npos) << c.file;
    }
  }
}

TEST_F(AppShellTest, BadFilesLogOneMessageAndLeaveNoDocument) {
  auto abif = ReadAllBytes(TestDataPath("abif/310.ab1"));
  std::vector<uint8_t> garbage(600);
  // The bytes come from a fixed formula with the top bit set, so every run writes the same
  // unrecognisable file.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t((i * 7919) >> 3 | 0x80);
  // The truncated .ab1 keeps only its first 40 bytes and has no expected text; for it, only the
  // single log line and the missing document are checked.
  struct Case { std::string name; std::vector<uint8_t> bytes; const char16_t* message; } cases[] = {
      {"garbage.bin", garbage, u"is not a recognised file type or the data is corrupted."},
      {"cut.ab1", std::vector<uint8_t>(abif.begin(), abif.begin() + 40), nullptr},
      {"nothing.ab1", {}, u"/nothing.ab1\" is empty."},
  };
  ShellRun run(dir);
  for (const Case& c : cases) {
    std::string path = dir / c.name;
    WriteFile(path, std::string(c.bytes.begin(), c.bytes.end()));
    int lines = CountLines(run.Log());
    std::u16string before = run.Log();
    EXPECT_EQ(OpenOneFile(path), nullptr) << c.name;
    EXPECT_EQ(CountLines(run.Log()), lines + 1) << c.name;
    EXPECT_TRUE(run.TextDocs().empty()) << c.name;
    ASSERT_EQ(run.Log().compare(0, before.size(), before), 0) << c.name;
    std::u16string added = run.Log().substr(before.size());
    if (c.message) {
      EXPECT_NE(added.find(c.message), std::u16string::npos) << c.name;
    }
  }
  // A path that does not exist also costs exactly one log line.
  int lines = CountLines(run.Log());
  EXPECT_EQ(OpenOneFile(dir / "missing.txt"), nullptr);
  EXPECT_EQ(CountLines(run.Log()), lines + 1);
}

TEST_F(AppShellTest, FilesAbove0x7FFFFFFEBytesAreRefusedWithTheSizeMessage) {
  ShellRun run(dir);
  // Sparse files on either side of the limit are used. 0x7FFFFFFE bytes gets no size message and
  // 0x7FFFFFFF bytes gets it; neither ends with a document.
  for (off_t size : {off_t(0x7FFFFFFE), off_t(0x7FFFFFFF)}) {
    std::string path = dir / "sparse.bin";
    {
      std::ofstream(path, std::ios::binary) << "";
    }
    // truncate grows the empty file to the size without writing its bytes, so on file systems with
    // sparse files the test needs no 2 GB of disk.
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    std::u16string before = run.Log();
    EXPECT_EQ(OpenOneFile(path), nullptr);
    std::u16string added = run.Log().substr(before.size());
    bool sizeMessage = added.find(u"cannot open files larger than 2Gb") != std::u16string::npos;
    EXPECT_EQ(sizeMessage, size == 0x7FFFFFFF) << size;
    // The file is removed each time so the next size starts again from an empty file.
    fs::remove(path);
  }
}

TEST_F(AppShellTest, CommandLineFailuresStillStartAndShowTheLog) {
  std::string good = dir / "notes.txt";
  WriteFile(good, "first line\nsecond line\n");
  // Two of the three command-line files are missing. Start-up still completes, opens the one text
  // file and leaves two lines in the log.
  ShellRun run(dir, {dir / "missing.fasta", good, dir / "also-missing.txt"});
  ASSERT_TRUE(run.started);
  ASSERT_EQ(run.TextDocs().size(), 1u);
  EXPECT_EQ(CountLines(run.Log()), 2);
  ASSERT_NE(g_pLogWndDoc, nullptr);
  ASSERT_EQ(g_pLogWndDoc->GetViews().size(), 1u);  // the start-up post opened the log
  auto* view = static_cast<CLogView*>(g_pLogWndDoc->GetViews().front());
  // The log view holds text and is read-only.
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
    // The most recent file comes first: b was opened after a.
    EXPECT_EQ(list[0], b);
    fs::remove(b);
    // Opening an entry whose file is gone removes it from the list, leaving only a.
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
  // A missing name is put second among the chosen files. It opens nothing, and the others still
  // open in their order.
  paths.insert(paths.begin() + 1, dir / "nothing-here.txt");
  CMultiOpenFileDialog::s_testChooser = [&](std::vector<std::string>& out, int& index) {
    out = paths;
    // The chooser reports filter 2 as picked, and the application keeps it in g_nOpenFilter.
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
  // The document is opened through a symbolic link to a file with mode 0640, so the save must
  // write to the target, keep the link and keep the mode.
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
  // A name containing this marker would be a leftover temporary file of the save.
  for (const auto& e : fs::directory_iterator(dir.path))  // no temporary file left behind
    EXPECT_EQ(e.path().filename().string().find(".tessarin-"), std::string::npos);

  // A save that cannot replace the file leaves it as it was: the file is the
  // user's, the folder is not writable. Root writes anywhere, so a run as
  // root saves as another user whose file it is.
  doc->GetEditView()->SetText(u"lost?\n");
  if (::geteuid() != 0) {
    ::chmod(dir.path.c_str(), 0500);
    EXPECT_FALSE(doc->DoSave(link));
    ::chmod(dir.path.c_str(), 0700);
  } else {
    // As root, the file is handed to the nobody user and the folder made 0755. The save then runs
    // as nobody, who owns the file but cannot write in the folder.
    ASSERT_EQ(::chown(target.c_str(), kNobodyUid, kNobodyGid), 0);
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    bool saved = true;
    // The helper runs the save as that user and stores its result in saved.
    RunAsNobody([&](std::string&) { return bool(doc->DoSave(link)); }, &saved);
    EXPECT_FALSE(saved);
    ::chmod(dir.path.c_str(), 0700);
  }
  // After the failed save, the target still holds the first save's text.
  EXPECT_EQ(ReadFile(target), "ACGT\n\xCE\xBB-phage \xC3\xBC\n");
  for (const auto& e : fs::directory_iterator(dir.path))
    EXPECT_EQ(e.path().filename().string().find(".tessarin-"), std::string::npos);
}

TEST_F(AppShellTest, ASettingsFileThatCannotBeReadIsReportedOnceAndLeftAsItIs) {
  std::string conf = dir / "Tessarin.conf";
  fs::create_directory(conf);  // it exists, and no file can be read from it
  testing::internal::CaptureStderr();
  {
    ShellRun run(dir);
    ASSERT_TRUE(run.started);
    std::u16string log = run.Log();
    // The message must appear exactly once; a second search that starts past the first hit must
    // find nothing.
    std::u16string said = u"The settings file \"" + Utf8ToUtf16(conf) + u"\" cannot be read";
    size_t at = log.find(said);
    EXPECT_NE(at, std::u16string::npos) << Utf16ToUtf8(log);
    EXPECT_EQ(log.find(said, at + 1), std::u16string::npos);
    g_nOpenFilter = 3;  // a setting changed in this run
  }
  std::string printed = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  // Each find resumes one character past the previous hit, so every occurrence on standard error
  // is counted.
  for (size_t at = 0; (at = printed.find("settings file", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 1u) << printed;
  // The unreadable directory is left in place and empty, even though a setting changed during the
  // run.
  EXPECT_TRUE(fs::is_directory(conf));
  EXPECT_TRUE(fs::is_empty(conf));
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
  // Each call hands out the next offered path with filter 1; once both are used, it answers as a
  // cancelled dialog would.
  CSaveDialog::s_testChooser = [&](std::string& path, int& index) {
    if (next >= offered.size()) return false;
    path = offered[next++];
    index = 1;
    return true;
  };
  std::vector<std::u16string> asked;
  // Every replace question is answered Cancel and recorded as "caption: message".
  SetOkCancelBoxHook([&](const std::u16string& message, const std::u16string& caption) {
    asked.push_back(caption + u": " + message);
    return IDCANCEL;
  });
  // An empty path makes DoSave ask for a name. The first choice, "kept", gets ".txt" added, hits
  // the existing file and is declined; the second, "fresh.TXT", is saved as fresh.txt.
  ASSERT_TRUE(doc->DoSave(std::string()));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], u"Replace: File \"" + Utf8ToUtf16(existing) +
                          u"\" already exists. If you replace it, the existing file will be deleted.");
  EXPECT_EQ(ReadFile(existing), "keep me\n");
  EXPECT_EQ(ReadFile(dir / "fresh.txt"), "report\n");
  EXPECT_EQ(doc->GetPathName(), dir / "fresh.txt");
}

TEST(CommonDialogsTest, OkCancelFormatsCarryTheirCaption) {
  // The message ends at the first NUL, and a "#" right after it starts the caption, here "Delete".
  static const char16_t withTail[] = u"Delete \"%s\"?\0#Delete";
  // A second NUL before the "#" means there is no caption, so the result falls back to OK.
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
  // A 600-character argument goes into the message, and the text shown is cut to 511 units.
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
    // A wrong case of the extension is corrected, as ".FASTA" becomes ".fasta". A different
    // extension is kept and the forced one appended, as in "read.txt.fasta".
    ForceFileExtension(p, c.ext);
    EXPECT_EQ(p, c.result);
  }
}

TEST_F(AppShellTest, TheLogAppendsQuietEntriesWithoutOpeningAndIgnoresLateOnes) {
  ShellRun run(dir);
  // Right after start-up the log has a document but no view.
  EXPECT_TRUE(g_pLogWndDoc->GetViews().empty());
  // A quiet message is appended without opening the log's window.
  CLogDocument::AddMessageQuiet(g_pLogDoc, u"quiet %d", {int64_t(1)});
  Pump();
  EXPECT_TRUE(g_pLogWndDoc->GetViews().empty());
  // A "%s" inside an argument is kept as text and not expanded a second time.
  CLogDocument::AddMessage(g_pLogDoc, u"shown %s", {std::u16string_view(u"100%s")});
  Pump();
  ASSERT_EQ(g_pLogWndDoc->GetViews().size(), 1u);
  auto* view = static_cast<CLogView*>(g_pLogWndDoc->GetViews().front());
  for (int i = 0; i < 3; ++i) CLogDocument::AddMessageQuiet(g_pLogDoc, u"more %d", {int64_t(i)});
  Pump();
  // All five entries, quiet ones included, appear in order, one per line.
  EXPECT_EQ(view->GetEditCtrl()->toPlainText().toStdU16String(),
            u"quiet 1\nshown 100%s\nmore 0\nmore 1\nmore 2\n");
  // A second View/Message Log brings the same window back.
  static_cast<CMainFrame*>(AfxGetMainWnd())->OnViewMessageLog();
  EXPECT_EQ(g_pLogWndDoc->GetViews().size(), 1u);
  // The log is kept in a local so it can still be reached after Exit.
  CLogDocument* log = g_pLogDoc;
  run.Exit();
  log->AppendText(u"after exit", true);  // a late worker: ignored, no crash
  EXPECT_EQ(log->GetText().find(u"after exit"), std::u16string::npos);
}

TEST_F(AppShellTest, WindowPlaceSurvivesARestartAndComesBackOnScreen) {
  {
    ShellRun run(dir);
    g_bMaximized = false;
    // The window is placed at 800 by 600 (from 40,30 to 840,630) and shown there; the run's end
    // stores that place.
    g_rcMainWindow = {40, 30, 840, 630};
    static_cast<CMainFrame*>(AfxGetMainWnd())->ShowAtSavedPlace(SW_SHOWNORMAL);
    Pump();
  }
  {
    ShellRun run(dir);
    QRect r = static_cast<CMainFrame*>(AfxGetMainWnd())->GetMainWindow()->geometry();
    // The next run comes back at the stored size.
    EXPECT_EQ(r.size(), QSize(800, 600));
  }
  // A rectangle far off every screen keeps its size but is moved so that it overlaps the primary
  // screen's free area.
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
  // Every seventh pixel in each direction is compared with the top-left one; more than 100
  // differing samples means the window did not draw as a single colour.
  for (int y = 0; y < shot.height(); y += 7)
    for (int x = 0; x < shot.width(); x += 7) differing += shot.pixel(x, y) != first;
  EXPECT_GT(differing, 100);
  // If the environment variable read here is set, it names a file that the picture is saved to.
  if (const char* out = std::getenv("TESSARIN_SCREENSHOT")) shot.save(QString::fromLocal8Bit(out));
}

TEST_F(AppShellTest, SetupIsOnDiskAsSoonAsItIsWritten) {
  ShellRun run(dir);
  ASSERT_TRUE(run.started);
  // Still running: a run killed now must not be a first run again.
  CSettingsStore onDisk;
  ASSERT_TRUE(onDisk.Open(dir / "Tessarin.conf"));
  // The setup value is read with 1 as the default, so a missing entry could not pass as 210.
  EXPECT_EQ(onDisk.GetProfileInt(u"Settings2", u"Setup", 1), 210);
}

// A first run that finds the older section, ending as the program ends.
[[noreturn]] void FirstRunWithOldSection(const TempDir& dir) {
  // Only the older "Settings" section is written before start-up, including a right edge of 900.
  CSettingsStore old(dir / "Tessarin.conf");
  old.WriteProfileInt(u"Settings", u"WndRight", 900);
  old.WriteProfileString(u"Settings", u"Project Dir", u"/home/lab/projects/older-version");
  old.Save();
  EnsureTestApp();
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  AfxGetSettingsStore().Open(dir / "Tessarin.conf");
  g_childApp.emplace();
  bool started = g_childApp->InitInstance();
  Pump();
  // A right edge of 900 shows that start-up took the window's place from the older section.
  bool fellBack = g_rcMainWindow.right == 900;
  g_childApp->ExitInstance();
  // std::exit runs no destructors of objects it leaves, so the temporary folder is removed here by
  // hand.
  fs::remove_all(dir.path);
  std::exit(started && fellBack ? 0 : 3);  // the statics go as at the program's end
}

// Opens a text file larger than the room left under an address-space limit.
[[noreturn]] void OpenTooLargeForMemory(const TempDir& dir) {
  ShellRun run(dir);
  std::string path = dir / "huge.txt";
  {
    std::ofstream out(path, std::ios::binary);
    const std::string line = "Plate 7, run 12: the reads of well B4 were weak; repeat with fresh primer.\n";
    // Lines are written until at least 96 MiB (96 << 20 bytes) are in the file.
    for (size_t n = 0; n < (96u << 20); n += line.size()) out << line;
  }
  // Room for the program, not for the file's bytes.
  long sizeKb = 0;
  // The process's current virtual size, in kB, is read from the VmSize line of /proc/self/status.
  std::ifstream status("/proc/self/status");
  for (std::string key; status >> key;)
    if (key == "VmSize:") {
      status >> sizeKb;
      break;
    }
  // The soft limit is the current size plus 48 MiB. For example, a 500000 kB process gets (500000
  // + 49152) * 1024 bytes, less room than the 96 MiB file needs.
  rlimit lim{rlim_t(sizeKb + 48 * 1024) * 1024, RLIM_INFINITY};
  ::setrlimit(RLIMIT_AS, &lim);
  CDalvicDoc* doc = OpenOneFile(path);
  bool logged = run.Log().find(u"Out of memory.") != std::u16string::npos;
  bool noDoc = doc == nullptr && run.TextDocs().empty();
  // The limit is lifted before the next open so that only the huge file meets it.
  lim.rlim_cur = RLIM_INFINITY;
  ::setrlimit(RLIMIT_AS, &lim);
  // The run goes on: a small file still opens.
  std::string small = dir / "small.txt";
  WriteFile(small, "still here\n");
  bool goesOn = OpenOneFile(small) != nullptr;
  run.Exit();
  fs::remove_all(dir.path);
  // On failure, the three results and the log go to standard error, where the death test's output
  // shows them.
  if (!(logged && noDoc && goesOn)) std::fprintf(stderr, "logged %d noDoc %d goesOn %d: %s\n", logged, noDoc, goesOn, Utf16ToUtf8(run.Log()).c_str());
  // _Exit ends at once without atexit handlers or static destructors; only the status carries the
  // result.
  std::_Exit(logged && noDoc && goesOn ? 0 : 3);
}

TEST_F(AppShellTest, AFirstRunWithAnOldSectionEndsCleanly) {
  // The threadsafe style makes the child run the test binary again for this test instead of
  // forking the running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit status 0 is the only pass; the child ends with 3 when any of its checks fails.
  EXPECT_EXIT(FirstRunWithOldSection(dir), ::testing::ExitedWithCode(0), "");
}

TEST_F(AppShellTest, AFileTooLargeForMemoryIsLoggedAndTheRunGoesOn) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' allocators do not throw on an address-space limit";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(OpenTooLargeForMemory(dir), ::testing::ExitedWithCode(0), "");
}

// The edit view of a text document.
CEditView* EditViewOf(CDocument* doc) { return doc ? static_cast<CEditDoc*>(doc)->GetEditView() : nullptr; }

// This finds a button of the shared find dialog by its object name, and returns null when no
// dialog is open.
QAbstractButton* DialogButton(const char* name) {
  return CEditView::GetFindDialog() ? CEditView::GetFindDialog()->findChild<QAbstractButton*>(name) : nullptr;
}

TEST_F(AppShellTest, TextWindowsUndoAndRedoThroughTheirCommands) {
  std::string file = dir / "notes.txt";
  WriteFile(file, "first line\n");
  ShellRun run(dir, {file});
  auto* main = static_cast<CMainFrame*>(AfxGetMainWnd());
  ASSERT_EQ(run.TextDocs().size(), 1u);
  CEditView* view = EditViewOf(run.TextDocs().front());
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(main->UpdateCommand(ID_EDIT_UNDO));  // nothing typed yet
  QTextCursor c = view->GetEditCtrl()->textCursor();
  c.movePosition(QTextCursor::End);
  c.insertText(QStringLiteral("typed"));
  EXPECT_TRUE(main->UpdateCommand(ID_EDIT_UNDO));
  EXPECT_FALSE(main->UpdateCommand(ID_EDIT_REDO));
  // DispatchCommand returns true when a handler took the command; this undo removes the typed
  // text.
  EXPECT_TRUE(main->DispatchCommand(ID_EDIT_UNDO));
  EXPECT_EQ(view->GetText(), u"first line\n");
  EXPECT_TRUE(main->UpdateCommand(ID_EDIT_REDO));
  EXPECT_TRUE(main->DispatchCommand(ID_EDIT_REDO));
  EXPECT_EQ(view->GetText(), u"first line\ntyped");
  // The message log is read-only: no undo, no replace, but find.
  main->SendMessage(WM_COMMAND, ID_VIEW_MESSAGE_LOG);
  Pump();
  ASSERT_NE(dynamic_cast<CLogView*>(main->GetActiveView()), nullptr);
  EXPECT_FALSE(main->UpdateCommand(ID_EDIT_UNDO));
  EXPECT_FALSE(main->UpdateCommand(ID_EDIT_REPLACE));
}

TEST_F(AppShellTest, TextWindowsFindAndReplace) {
  std::string file = dir / "plate.txt";
  WriteFile(file, "well A1 weak\nwell B4 Weak\nwell C2 weakly\n");
  ShellRun run(dir, {file});
  auto* main = static_cast<CMainFrame*>(AfxGetMainWnd());
  CEditView* view = EditViewOf(run.TextDocs().front());
  ASSERT_NE(view, nullptr);
  QPlainTextEdit* edit = view->GetEditCtrl();
  // The shared find state is cleared so that Repeat starts disabled.
  CEditView::s_findState = {};
  EXPECT_TRUE(main->UpdateCommand(ID_EDIT_FIND));
  EXPECT_FALSE(main->UpdateCommand(ID_EDIT_REPEAT));  // nothing looked for yet
  ASSERT_TRUE(main->DispatchCommand(ID_EDIT_FIND));
  QDialog* dlg = CEditView::GetFindDialog();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->isVisible());
  dlg->findChild<QLineEdit*>("findWhat")->setText(QStringLiteral("weak"));
  dlg->findChild<QCheckBox*>("wholeWord")->setChecked(true);
  DialogButton("findNext")->click();
  // The first whole-word "weak" starts at offset 8 of "well A1 weak".
  EXPECT_EQ(edit->textCursor().selectionStart(), 8);
  // Find Next goes on from the selection and round the end; case is ignored
  // unless asked for, and "weakly" is no whole word.
  struct Step { bool matchCase; int start; } steps[] = {{false, 21}, {false, 8}, {true, 8}};
  for (const Step& st : steps) {
    CEditView::s_findState.matchCase = st.matchCase;
    EXPECT_TRUE(main->DispatchCommand(ID_EDIT_REPEAT));
    EXPECT_EQ(edit->textCursor().selectionStart(), st.start) << st.matchCase;
  }
  EXPECT_FALSE(view->FindText(u"strong"));
  EXPECT_EQ(edit->textCursor().selectionStart(), 8);  // a miss leaves the selection

  // Replace: the dialog changes kind; Replace takes the selection, Replace
  // All the rest, and one Undo takes them all back.
  ASSERT_TRUE(main->DispatchCommand(ID_EDIT_REPLACE));
  dlg = CEditView::GetFindDialog();
  ASSERT_NE(dlg, nullptr);
  ASSERT_NE(dlg->findChild<QLineEdit*>("replaceWith"), nullptr);
  EXPECT_EQ(dlg->findChild<QLineEdit*>("findWhat")->text(), QStringLiteral("weak"));  // the selection
  dlg->findChild<QLineEdit*>("replaceWith")->setText(QStringLiteral("strong"));
  dlg->findChild<QCheckBox*>("matchCase")->setChecked(false);
  dlg->findChild<QCheckBox*>("wholeWord")->setChecked(false);
  // Replace swaps the selected "weak" and selects the next match, "Weak", since match case is off.
  DialogButton("replace")->click();
  EXPECT_EQ(view->GetText(), u"well A1 strong\nwell B4 Weak\nwell C2 weakly\n");
  EXPECT_EQ(edit->textCursor().selectedText(), QStringLiteral("Weak"));
  // With whole word off, "weakly" is hit too and becomes "strongly".
  DialogButton("replaceAll")->click();
  EXPECT_EQ(view->GetText(), u"well A1 strong\nwell B4 strong\nwell C2 strongly\n");
  // The two TRUE flags leave "strongly" alone, so only the two whole words change and 2 is
  // returned.
  EXPECT_EQ(view->ReplaceAll(u"strong", u"strong strong", TRUE, TRUE), 2);
  EXPECT_EQ(view->GetText(), u"well A1 strong strong\nwell B4 strong strong\nwell C2 strongly\n");
  // Each Replace All is one undo step, so two undos return to the text as it was right after the
  // single Replace.
  EXPECT_TRUE(main->DispatchCommand(ID_EDIT_UNDO));
  EXPECT_TRUE(main->DispatchCommand(ID_EDIT_UNDO));
  EXPECT_EQ(view->GetText(), u"well A1 strong\nwell B4 Weak\nwell C2 weakly\n");
  // Cancel closes the dialog, and after the pump none is left.
  DialogButton("cancel")->click();
  Pump();
  EXPECT_EQ(CEditView::GetFindDialog(), nullptr);
}

TEST_F(AppShellTest, OnlyFileTextShowsInTheFontCachesCourier) {
  std::string file = dir / "notes.txt";
  WriteFile(file, "ACGT\n");
  ShellRun run(dir, {file});
  CEditView* fileView = EditViewOf(run.TextDocs().front());
  ASSERT_NE(fileView, nullptr);
  // This is the size-12 Courier entry of the font cache; a file's view must use that very font
  // object.
  FontSizeEntry& courier = g_CourierFont.GetSize(12);
  EXPECT_EQ(fileView->GetFont(), courier.m_pFont);
  QFont shown = fileView->GetEditCtrl()->font();
  EXPECT_EQ(shown.family(), MapFontFace(u"Courier"));
  EXPECT_EQ(shown.pixelSize(), 12);
  // A report window: its text comes later and keeps the edit view's font.
  CDocument* report = g_pTextTemplate->OpenDocumentFile(nullptr);
  ASSERT_NE(report, nullptr);
  CEditView* reportView = EditViewOf(report);
  ASSERT_NE(reportView, nullptr);
  reportView->SetText(u"EcoRI 3 fragments\n");
  // A new empty document's view has no font from the cache.
  EXPECT_EQ(reportView->GetFont(), nullptr);
  EXPECT_NE(reportView->GetEditCtrl()->font().family(), MapFontFace(u"Courier"));
}

TEST_F(AppShellTest, PrintCommandsReachTheTextWindowAndThePrintSwitchPrintsAndEnds) {
  std::string file = dir / "notes.txt";
  WriteFile(file, "Printed from the command line\nACGTACGTACGT\n");
  EnsureTestApp();
  QPrinter& printer = AfxGetPrinter();
  // The shared printer writes a PDF into the temporary folder, so what was printed can be checked
  // as text.
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = dir / "out.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf));
  {
    // In a running window the print commands are on the text view's route
    // and Print Setup on the application's; with no window only Setup is.
    ShellRun run(dir);
    auto* frame = static_cast<CMainFrame*>(AfxGetMainWnd());
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->UpdateCommand(ID_FILE_PRINT));
    EXPECT_TRUE(frame->UpdateCommand(ID_FILE_PRINT_SETUP));
    run.app.OpenDocumentFile(file.c_str());
    Pump();
    for (UINT id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_SETUP})
      EXPECT_TRUE(frame->UpdateCommand(id)) << id;
    // Enabling the commands prints nothing.
    EXPECT_FALSE(fs::exists(pdf));
  }
  std::vector<std::string> steps;
  g_pfnStartupTrace = [&](std::string_view s) { steps.emplace_back(s); };
  // With --print the file is opened and printed and the run ends without starting, as the
  // "printed" step shows.
  ShellRun run(dir, {"--print", file});
  EXPECT_FALSE(run.started);
  EXPECT_NE(std::find(steps.begin(), steps.end(), "printed"), steps.end());
  QProcess text;
  // pdftotext with "-" writes the PDF's text to standard output, where the printed line is looked
  // for.
  text.start(QStringLiteral("pdftotext"), {QString::fromStdString(pdf), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  EXPECT_TRUE(text.readAllStandardOutput().contains("Printed from the command line"));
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
  // Each WM_COMMAND the view receives is recorded as (id, notification code) and claimed as
  // handled.
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    heard.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return TRUE;
  }
  // The bar's Enter message is recorded: wParam is the control id, and lParam is the combo box's
  // handle mapped back to its widget.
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
  // This is the view of the new document, or null if the document did not open.
  return doc ? static_cast<CRecordView*>(doc->GetViews().front()) : nullptr;
}

// Pixels of colour (not grey, not dark) inside a rectangle; the theme's
// folder is a pale tan, a disabled picture grey.
int ColouredPixels(const QImage& image, const QRect& r) {
  int n = 0;
  // The rectangle is clamped to the image so a band partly outside the grab reads no pixel out of
  // range.
  for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
    for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
      QColor c = image.pixelColor(x, y);
      // A pixel counts when its saturation is above 40 and its brightness above 60, both on the 0
      // to 255 scale.
      n += c.hsvSaturation() > 40 && c.value() > 60;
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
    frame->IdleUpdate();  // the buttons' states, as the idle pass sets them
    QToolBar* band = s.band();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(frame->GetToolBarBand(), band);
    // The band must also be the rebar's first child.
    EXPECT_EQ(frame->GetReBar()->GetBandChild(0), band);
    QImage shot = frame->GetMainWindow()->grab().toImage();
    // The band's rectangle is taken in main-window coordinates, where the grab was made.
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
    // Control id 1201 is sent with the notification code in the high word, the way WM_COMMAND
    // carries notifications.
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
  // The bar is taken out of the band so the frame keeps no band whose bar goes out of scope at the
  // end of the test.
  frame->SetDialogBarBand(nullptr);
}

TEST_F(AppShellTest, AFileHandedOverBySecondStartOpens) {
  ShellRun run(dir);
  auto* frame = static_cast<CMainFrame*>(AfxGetMainWnd());
  // Paths of 259 and 260 characters: both open, no buffer of 260 cuts them.
  std::string folder = dir / std::string(std::max<size_t>(1, 240 - dir.path.size()), 'd');
  fs::create_directories(folder);
  auto pathOfLength = [&](size_t n) {
    std::string p = folder + "/";
    // The name is filled with "f" so the whole path, with ".txt", is exactly n characters long.
    // For example, a 241-character prefix and n = 259 give 14 "f" characters.
    p += std::string(n - p.size() - 4, 'f') + ".txt";
    return p;
  };
  std::string fits = pathOfLength(259), tooLong = pathOfLength(260), other = fits;
  // The last "f" before ".txt" becomes "g", giving a second file of the same length.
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
      {COPYDATA_OPENFILE, tooLong, true, TRUE, 3},
      {COPYDATA_OPENFILE, "", true, FALSE, 3},
      {0x1234, fits, true, FALSE, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    std::u16string wide = Utf8ToUtf16(c.path);
    // withZero adds a closing NUL to the data; without it, the data's size alone ends the path.
    if (c.withZero) wide.push_back(0);
    COPYDATASTRUCT cds;
    cds.dwData = c.tag;
    // cbData counts bytes, two for each UTF-16 unit, with the NUL included.
    cds.cbData = DWORD(wide.size() * 2);
    cds.lpData = wide.data();
    // The COPYDATA_OPENFILE tag with a path is answered TRUE even when the open fails. An empty
    // path or another tag gets FALSE and opens nothing.
    EXPECT_EQ(frame->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), c.reply);
    Pump();
    EXPECT_EQ(run.TextDocs().size(), c.docs);
  }
  // The failed open of missing.txt is logged.
  EXPECT_NE(run.Log().find(u"missing.txt"), std::u16string::npos);
}

}  // namespace

// A save killed while rewriting a file in place leaves the new content and
// the old file beside it; opening the file, at start or later, says which
// file holds what.
TEST_F(AppShellTest, OpeningAFileWithCopiesOfAnInterruptedSaveSaysWhichHoldsWhat) {
  std::string path = dir / "notes.txt";
  WriteFile(path, "half new, half old\n");
  // Both side files of an interrupted save sit beside the target, each with different content from
  // it.
  WriteFile(path + ".tessarin-save", "all new\n");
  WriteFile(path + ".tessarin-old", "all old\n");
  const std::u16string expected[] = {
      u"The content being saved is in \"" + Utf8ToUtf16(path) + u".tessarin-save\"",
      u"The file as it was before that save is in \"" + Utf8ToUtf16(path) + u".tessarin-old\"",
  };
  // The check runs twice: once with the file named on the command line at start-up, once with an
  // open later in the run.
  for (bool atStart : {true, false}) {
    SCOPED_TRACE(atStart ? "at start" : "open");
    std::optional<ShellRun> run;
    if (atStart) {
      run.emplace(dir, std::vector<std::string>{path});
    } else {
      run.emplace(dir);
      EXPECT_NE(OpenOneFile(path), nullptr);
    }
    std::u16string log = run->Log();
    for (const std::u16string& e : expected) EXPECT_NE(log.find(e), std::u16string::npos) << Utf16ToUtf8(log);
    // The file itself still opens as one text document.
    EXPECT_EQ(run->TextDocs().size(), 1u);
  }
}

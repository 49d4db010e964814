// The project window over real files: opening projects and multi-record
// files into the list, adding files, rows, sorting, renaming, removing,
// read windows handing their edits back, information, export, settings.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ContigText.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "appcore/AppSettings.h"
#include "appcore/LogDocument.h"
#include "assembly/ContigView.h"
#include "assembly/model/AssemblyJob.h"
#include "assembly/ProjectView.h"
#include "assembly/SeqProject.h"
#include "platform/App.h"
#include "platform/Dialog.h"
#include "platform/Controls.h"
#include "platform/ListCtrl.h"
#include "platform/Thread.h"
#include "platform/core/WorkerThreads.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/Text.h"
#include "seqwin/SeqWindows.h"
#include "seqwin/VectorDlg.h"
#include "seqdata/VectorSeqs.h"
#include "shell/CommonDialogs.h"
#include "shell/DalvicApp.h"
#include "shell/MainFrame.h"
#include "resources/ResourceIds.h"
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include "shell/OpenPath.h"
#include "seqdata/OriginReader.h"
#include "support/AddressSpace.h"
#include "platform/core/Sanitized.h"
#include "support/TestApp.h"
#include "support/TempDir.h"
#include "support/FileBases.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProjectWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    AfxGetSettingsStore().Open(dir / "Tessarin.conf");
    // Not a first run: no example project opens beside the tests' own.
    AfxGetSettingsStore().WriteProfileInt(u"Settings2", u"Setup", 210);
    AfxSetMessageBoxHook([this](const std::u16string& text, UINT) {
      boxes.push_back(text);
      return boxAnswer;
    });
    SetOkCancelBoxHook([this](const std::u16string& text, const std::u16string&) {
      boxes.push_back(text);
      return okCancelAnswer;
    });
    InstallSequenceWindows();
    InstallProjectWindows();
    ASSERT_TRUE(app.InitInstance());
    Pump();
    // No automatic trims unless a test asks: rows show the reads as read.
    g_ProjectSettings.bTrimVector = g_ProjectSettings.bTrimByQuality = g_ProjectSettings.bTrimFixed = false;
  }
  void TearDown() override {
    CMultiOpenFileDialog::s_testChooser = nullptr;
    CSaveDialog::s_testChooser = nullptr;
    for (const auto& t : app.GetTemplates())
      for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
    app.ExitInstance();
    AfxSetMessageBoxHook(nullptr);
    SetOkCancelBoxHook(nullptr);
  }

  CSeqProject* Open(const std::string& path) { return dynamic_cast<CSeqProject*>(OpenOneFile(path)); }
  CSeqProject* NewProject() {
    auto* doc = dynamic_cast<CSeqProject*>(g_pProjectTemplate->OpenDocumentFile(nullptr, TRUE));
    Pump();
    return doc;
  }
  static CProjectView* ViewOf(CSeqProject* doc) {
    for (CView* v : doc->GetViews())
      if (auto* pv = dynamic_cast<CProjectView*>(v)) return pv;
    return nullptr;
  }
  static std::vector<std::u16string> Column(CProjectView* view, int col) {
    std::vector<std::u16string> out;
    CListCtrl& list = view->GetListCtrl();
    for (int r = 0; r < list.GetItemCount(); ++r) out.push_back(list.GetItemText(r, col));
    return out;
  }
  static void Select(CProjectView* view, std::initializer_list<int> rows) {
    CListCtrl& list = view->GetListCtrl();
    for (int r = 0; r < list.GetItemCount(); ++r) list.SetItemState(r, 0, LVIS_SELECTED);
    for (int r : rows) list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
  }
  void AddFiles(CProjectView* view, std::vector<std::string> paths) {
    CMultiOpenFileDialog::s_testChooser = [paths](std::vector<std::string>& out, int&) {
      out = paths;
      return true;
    };
    view->OnAddFiles();
  }
  // The first length bytes of a real file, written into the test's folder as name.
  std::string WriteCut(const std::string& file, size_t length, const std::string& name) {
    std::vector<uint8_t> bytes = ReadAllBytes(TestDataPath(file));
    bytes.resize(length);
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(length));
    return path;
  }
  size_t DocumentCount() const {
    size_t n = 0;
    for (const auto& t : app.GetTemplates()) n += t->GetDocuments().size();
    return n;
  }
  // A file its reader refuses: opened, it leaves no document; added to a
  // new project, no read. Each time the log gets the reader's message,
  // which names the file. Returns the log's lines of the two attempts.
  std::u16string ExpectRefusedWithAMessage(const std::string& path) {
    const std::u16string name = Utf8ToUtf16(fs::path(path).filename().string());
    const size_t before = g_pLogDoc->GetText().size(), documents = DocumentCount();
    EXPECT_EQ(OpenOneFile(path), nullptr);
    EXPECT_EQ(DocumentCount(), documents);
    const std::u16string opened = g_pLogDoc->GetText().substr(before);
    EXPECT_NE(opened.find(name), std::u16string::npos) << Utf16ToUtf8(opened);

    CSeqProject* doc = NewProject();
    EXPECT_NE(doc, nullptr);
    if (!doc) return opened;
    const size_t added = g_pLogDoc->GetText().size();
    AddFiles(ViewOf(doc), {path});
    EXPECT_EQ(doc->m_nReadCount, 0);
    EXPECT_EQ(ViewOf(doc)->GetListCtrl().GetItemCount(), 0);
    const std::u16string log = g_pLogDoc->GetText().substr(added);
    EXPECT_NE(log.find(name), std::u16string::npos) << Utf16ToUtf8(log);
    return opened + log;
  }
  // Saves a project of three real reads at path, then flips a bit in the
  // middle read's trace samples in the file; that read's name and bases.
  bool SaveDamagedProject(const std::string& path, std::string& damagedName, std::string& damagedBases) {
    CSeqProject* doc = NewProject();
    if (!doc) return false;
    AddFiles(ViewOf(doc), {TestDataPath("abif/3730.ab1"), TestDataPath("abif/310.ab1"), TestDataPath("abif/3100.ab1")});
    if (doc->m_nReadCount != 3) return false;
    if (!doc->DoSave(path)) return false;
    // The bytes of the middle read's record, found in the file.
    CContigMember* victim = doc->m_pFirstMember->m_pNextInProject;
    if (!victim) return false;
    damagedName = Utf16ToUtf8(victim->m_name);
    damagedBases = std::string(victim->m_read.GetResidueView());
    {
      CFile record(dir / "record.bin", CFile::modeCreate | CFile::modeWrite);
      WriteMemberRecord(record, *victim);
    }
    std::string bytes = ReadText(path), rec = ReadText(dir / "record.bin");
    size_t at = bytes.find(rec);
    if (at == std::string::npos) return false;
    bytes[at + rec.size() / 2] ^= 0x10;  // the samples are the bulk of a read's record
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    doc->OnCloseDocument();
    Pump();
    return true;
  }
  // A free read of GATTACA with its row.
  static CContigMember* AddFreeRead(CSeqProject* doc, const char16_t* name) {
    CContigText t = ParseContigText("GATTACA\n");
    CContigMember* m = t.members[0].release();
    m->m_name = name;
    doc->AppendMember(m);
    ViewOf(doc)->AddSequenceRow(m);
    return m;
  }
  // A project holding contigs made from text, plus free reads.
  static void AddContig(CSeqProject* doc, const char* text) {
    CContigText t = ParseContigText(text);
    for (auto& m : t.members) doc->AppendMember(m.release());
    doc->MakeContig(doc->m_pLastMember, false);
  }

  TempDir dir;
  CDalvicApp app;
  std::vector<std::u16string> boxes;
  int boxAnswer = IDYES;
  int okCancelAnswer = IDOK;
};

TEST_F(ProjectWindowTest, MultiRecordFilesAndProjectsOpenIntoTheList) {
  struct Case {
    const char* file;
    size_t rows;
    const char16_t* firstName;
  };
  const Case cases[] = {
      {"fastq/example.fastq", 3, u"EAS54_6_R1_2_1_413_324"},
      {"fasta/f002", 3, nullptr},
      {"sff/E3MFGYR02_random_10_reads.sff", 10, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string copy = dir / fs::path(c.file).filename().string();
    fs::copy_file(TestDataPath(c.file), copy, fs::copy_options::overwrite_existing);
    CSeqProject* doc = Open(copy);
    ASSERT_NE(doc, nullptr);
    CProjectView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetListCtrl().GetItemCount(), int(c.rows));
    std::vector<std::u16string> names = Column(view, 0);
    if (c.firstName) {
      EXPECT_EQ(names.at(0), c.firstName);
    }
    // Each row's length is its read's length.
    int r = 0;
    for (CContigMember* m = doc->m_pFirstMember; m; m = m->m_pNextInProject, ++r)
      EXPECT_EQ(view->GetListCtrl().GetItemText(r, 2), Utf8ToUtf16(std::to_string(m->m_read.GetLength())));
    // Saved as a project and opened again: the same rows.
    const std::string gpj = dir / (fs::path(c.file).stem().string() + "-saved.gpj");
    doc->SaveProjectFile(gpj);
    doc->OnCloseDocument();
    CSeqProject* again = Open(gpj);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Column(ViewOf(again), 0), names);
    again->OnCloseDocument();
  }
}

// An SFF file cut after the index that stands between its reads holds five
// of the ten reads its header counts: opened, or added to a project, it is
// refused with the reader's message in the log, never taken as five reads.
TEST_F(ProjectWindowTest, ACutSffFileIsRefusedWithAMessage) {
  ExpectRefusedWithAMessage(WriteCut("sff/E3MFGYR02_index_in_middle.sff", 9000, "cut.sff"));
}

// A ZTR file cut a few bytes into a chunk's header has lost that chunk and
// every one after it (here the bases, peaks, qualities and name): opened or
// added to a project, it is refused with the message for a corrupted file.
TEST_F(ProjectWindowTest, AZtrFileCutInsideAChunkHeaderIsRefusedWithAMessage) {
  CDalvicDoc* whole = OpenOneFile(TestDataPath("ztr/3730.ztr"));
  ASSERT_NE(whole, nullptr) << "the whole file must open for its cut to tell anything";
  whole->OnCloseDocument();
  // 4 bytes into the header of the chunk after the samples.
  const std::string cut = WriteCut("ztr/3730.ztr", 27676, "cut.ztr");
  const std::u16string log = ExpectRefusedWithAMessage(cut);
  EXPECT_NE(log.find(u"\"" + Utf8ToUtf16(cut) + u"\" is not a recognised file type or the data is corrupted."),
            std::u16string::npos)
      << Utf16ToUtf8(log);
}

TEST_F(ProjectWindowTest, AddFilesTakesEachRealFileOnce) {
  CSeqProject* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  CProjectView* view = ViewOf(doc);
  const std::string ab1 = TestDataPath("abif/3730.ab1");
  // The same file under a second spelling is added once.
  const std::string twice = fs::path(ab1).parent_path().string() + "/../abif/3730.ab1";
  AddFiles(view, {ab1, twice, TestDataPath("fasta/loveliesbleeding.pro"), TestDataPath("abif/fake.ab1"),
                  TestDataPath("sff/E3MFGYR02_random_10_reads.sff"), TestDataPath("sff/E3MFGYR02_random_10_reads.sff")});
  ASSERT_EQ(view->GetListCtrl().GetItemCount(), 11);
  EXPECT_EQ(view->GetListCtrl().GetItemText(0, 1), u"3730.ab1");
  EXPECT_EQ(view->GetListCtrl().GetItemText(0, 2), u"1165");
  EXPECT_EQ(view->GetListCtrl().GetItemText(1, 1), u"E3MFGYR02_random_10_reads.sff");
  EXPECT_EQ(doc->m_nReadCount, 11);
  const std::u16string log = g_pLogDoc->GetText();
  EXPECT_NE(log.find(u"contains an amino-acid sequence only."), std::u16string::npos);
  EXPECT_NE(log.find(u"fake.ab1"), std::u16string::npos);
  // The folder of the first file is remembered, without its trailing slash.
  EXPECT_EQ(Utf16ToUtf8(g_ProjectSettings.strAddFolder), fs::path(ab1).parent_path().string());
  EXPECT_TRUE(doc->IsModified());
}

// Reads keep their files' resolved paths whichever way they came in, so a
// file is still recognised under another spelling after a reload or import.
TEST_F(ProjectWindowTest, AFileIsKnownUnderAnySpellingAfterLoadOrImport) {
  const std::string ab1 = TestDataPath("abif/3730.ab1");
  const std::string link = dir / "abif";
  fs::create_directory_symlink(fs::path(ab1).parent_path(), link);
  const std::string viaLink = link + "/3730.ab1";
  const std::string saved = dir / "spelled.gpj";
  {
    CSeqProject p;
    ASSERT_TRUE(p.AddFile(ab1));
    // As a project written on another setup may name it.
    p.m_pFirstMember->m_path = Utf8ToUtf16(viaLink);
    p.SaveProjectFile(saved);
  }
  fs::create_directory(dir / "real");
  std::ofstream(dir / "real/reads.fasta") << ">one\nGATTACAGATTACA\n>two\nCCCCGGGGAAAATTTT\n";
  fs::create_directory_symlink(dir / "real", dir / "alias");
  struct Case {
    std::string opened;
    int reads;
    std::vector<std::string> spellings;
  };
  const Case cases[] = {{saved, 1, {ab1, viaLink}},
                        {dir / "alias/reads.fasta", 2, {dir / "real/reads.fasta", dir / "alias/reads.fasta"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened);
    CSeqProjectCore project;
    CInputFile in;
    in.OpenAndDetectType(c.opened);
    project.LoadFromInputFile(in);
    ASSERT_EQ(project.m_nReadCount, c.reads);
    for (const std::string& again : c.spellings) EXPECT_FALSE(project.AddFile(again)) << again;
    EXPECT_EQ(project.m_nReadCount, c.reads);
  }
}

TEST_F(ProjectWindowTest, PasteAddsTheFilesOfTheClipboard) {
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  auto* md = new QMimeData;
  md->setUrls({QUrl::fromLocalFile(QString::fromStdString(TestDataPath("abif/310.ab1"))),
               QUrl::fromLocalFile(QString::fromStdString(TestDataPath("abif/3100.ab1")))});
  QApplication::clipboard()->setMimeData(md);
  view->OnEditPaste();
  EXPECT_EQ(Column(view, 1), (std::vector<std::u16string>{u"310.ab1", u"3100.ab1"}));
  EXPECT_EQ(view->GetListCtrl().GetItemText(0, 2), u"868");
}

TEST_F(ProjectWindowTest, HeaderClicksSortAscendingThenDescendingContigsFirst) {
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  AddFreeRead(doc, u"beta");
  AddFreeRead(doc, u"Alpha");
  AddContig(doc, "ACGTAC\n  GTACGG\n");
  AddContig(doc, "TTTTTT\n   TTTTTTTT\n");
  // Contig numbers 1 and 2; rows as added: beta, Alpha, contig 1, contig 2.
  view->SortByColumn(0);
  std::vector<std::u16string> up = Column(view, 0);
  EXPECT_EQ(up[2], u"Alpha");
  EXPECT_EQ(up[3], u"beta");
  std::u16string c1, c2;
  std::next(doc->m_contigs.begin())->GetName(c1, 0);
  doc->m_contigs.begin()->GetName(c2, 0);
  EXPECT_EQ(up[0], c1);
  EXPECT_EQ(up[1], c2);
  view->SortByColumn(0);
  EXPECT_EQ(Column(view, 0), (std::vector<std::u16string>{u"beta", u"Alpha", c2, c1}));
  // Another column starts ascending on its own: lengths 7, 7, 8, 11.
  view->SortByColumn(2);
  EXPECT_EQ(Column(view, 2), (std::vector<std::u16string>{u"7", u"7", u"8", u"11"}));
}

TEST_F(ProjectWindowTest, RenamesInPlace) {
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  AddFreeRead(doc, u"read");
  AddContig(doc, "ACGTAC\n  GTACGG\n");
  std::u16string generated = view->GetListCtrl().GetItemText(1, 0);
  struct Case {
    int row;
    const char16_t* label;  // null: the edit was cancelled
    const char16_t* shown;
  };
  const Case cases[] = {{0, u"renamed", u"renamed"}, {0, nullptr, u"renamed"}, {0, u"", u""},
                        {1, u"my contig", u"my contig"}, {1, u"", generated.c_str()}};
  for (const Case& c : cases) {
    NMLVDISPINFO di{};
    di.item.iItem = c.row;
    std::u16string text = c.label ? c.label : u"";
    di.item.pszText = c.label ? text.data() : nullptr;
    LRESULT result = 1;
    view->OnEndLabelEdit(&di.hdr, &result);
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(view->GetListCtrl().GetItemText(c.row, 0), c.shown);
  }
}

TEST_F(ProjectWindowTest, RemovingAMixtureAsksOnceBeforeTheFirstContig) {
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  AddFiles(view, {TestDataPath("abif/310.ab1"), TestDataPath("abif/3100.ab1")});
  AddContig(doc, "ACGTAC\n  GTACGG\n");
  AddContig(doc, "TTTTTT\n   TTTTTTTT\n");
  ASSERT_EQ(view->GetListCtrl().GetItemCount(), 4);
  // Reads alone: no question.
  Select(view, {0});
  view->RemoveSelected();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(view->GetListCtrl().GetItemCount(), 3);
  // A refusal stops before the first contig.
  okCancelAnswer = IDCANCEL;
  Select(view, {1, 2});
  view->RemoveSelected();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(view->GetListCtrl().GetItemCount(), 3);
  okCancelAnswer = IDOK;
  boxes.clear();
  Select(view, {0, 1, 2});
  view->RemoveSelected();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(view->GetListCtrl().GetItemCount(), 0);
  EXPECT_TRUE(doc->m_contigs.empty());
  EXPECT_EQ(doc->m_pFirstMember, nullptr);
  EXPECT_EQ(doc->m_nReadCount, 0);
}

TEST_F(ProjectWindowTest, AReadWindowHandsItsEditsBack) {
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  AddFiles(view, {TestDataPath("abif/310.ab1")});
  Select(view, {0});
  view->OpenSelected();
  auto* item = static_cast<CProjectItemSeq*>(view->GetRowItem(0));
  ASSERT_NE(item->m_pDocument, nullptr);
  CAssemblyTraceDoc* read = item->m_pDocument;
  EXPECT_EQ(read->GetTraceSequence().GetLength(), 868);
  // The project knows the read is shown (a contig trim then keeps it out).
  EXPECT_TRUE(doc->IsReadOpen(item->m_pMember));
  // Opening again only raises the window.
  view->OpenSelected();
  EXPECT_EQ(item->m_pDocument, read);
  // A read with traces opens in the chromatogram window.
  EXPECT_EQ(g_pAssemblyTraceTemplate->GetDocuments().size(), 1u);
  EXPECT_EQ(g_pAssemblySeqTemplate->GetDocuments().size(), 0u);
  doc->SetModifiedFlag(FALSE);
  read->DeleteResidues(0, 8);
  read->m_Info.m_strName = u"edited";
  // Before the save prompt the open window's edit counts as a change.
  view->OnUpdate(nullptr, 8, nullptr);
  EXPECT_TRUE(doc->IsModified());
  // A save takes the open window's edits first.
  const std::string saved = dir / "saved.gpj";
  doc->SaveProjectFile(saved);
  {
    CSeqProjectCore back;
    CInputFile in;
    in.OpenAndDetectType(saved);
    back.LoadFromInputFile(in);
    ASSERT_NE(back.m_pFirstMember, nullptr);
    EXPECT_EQ(back.m_pFirstMember->m_read.GetLength(), 860);
    EXPECT_EQ(back.m_pFirstMember->m_name, u"edited");
  }
  read->OnCloseDocument();
  Pump();
  EXPECT_EQ(item->m_pDocument, nullptr);
  EXPECT_FALSE(doc->IsReadOpen(item->m_pMember));
  EXPECT_EQ(view->GetListCtrl().GetItemText(0, 0), u"edited");
  EXPECT_EQ(view->GetListCtrl().GetItemText(0, 2), u"860");
  EXPECT_TRUE(doc->IsModified());
}

// Closing the project window while a contig window keeps the project open
// until the list goes: the read window's edits go back into the project's
// read before the project is freed, after the save prompt that they raised.
TEST_F(ProjectWindowTest, ClosingTheProjectWindowTakesBackOpenReadsWhileTheProjectLives) {
  // Notes the project's first read length at every repaint hint it gets.
  struct Watcher : CView {
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM hint, CObject*) override {
      if (hint == 0) lengths.push_back(static_cast<CSeqProject*>(GetDocument())->m_pFirstMember->m_read.GetLength());
    }
    std::vector<int64_t> lengths;
  };
  struct Case {
    int answer;
    int64_t savedLength;
  };
  for (const Case& c : {Case{IDYES, 860}, Case{IDNO, 868}}) {
    SCOPED_TRACE(c.answer);
    CSeqProject* doc = NewProject();
    CProjectView* view = ViewOf(doc);
    AddFiles(view, {TestDataPath("abif/310.ab1")});
    AddContig(doc, "TTTTGGGG\n   TGGGGCC\n");
    doc->OpenContigWindow(&doc->m_contigs.front());
    Select(view, {0});
    view->OpenSelected();
    CAssemblyTraceDoc* read = static_cast<CProjectItemSeq*>(view->GetRowItem(0))->m_pDocument;
    ASSERT_NE(read, nullptr);
    const std::string saved = dir / ("closed" + std::to_string(c.answer) + ".gpj");
    doc->SetPathName(saved, FALSE);
    doc->SaveProjectFile(saved);
    doc->SetModifiedFlag(FALSE);
    Pump();
    read->DeleteResidues(0, 8);
    Watcher watcher;
    doc->AddView(&watcher);
    boxes.clear();
    boxAnswer = c.answer;
    view->GetParentFrame()->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(watcher.GetDocument(), nullptr);
    EXPECT_TRUE(g_pProjectTemplate->GetDocuments().empty());
    EXPECT_TRUE(g_pAssemblyTraceTemplate->GetDocuments().empty());
    ASSERT_FALSE(watcher.lengths.empty());
    EXPECT_EQ(watcher.lengths.back(), 860);
    CSeqProjectCore back;
    CInputFile in;
    in.OpenAndDetectType(saved);
    back.LoadFromInputFile(in);
    ASSERT_NE(back.m_pFirstMember, nullptr);
    EXPECT_EQ(back.m_pFirstMember->m_read.GetLength(), c.savedLength);
  }
}

TEST_F(ProjectWindowTest, DisassembleAndRetrimTakeTheOnlyRowWithoutSelection) {
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  AddContig(doc, "ACGTAC\n  GTACGG\n");
  ASSERT_EQ(view->GetListCtrl().GetItemCount(), 1);
  Select(view, {});
  view->OnDisassembleContigs();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(doc->m_contigs.empty());
  EXPECT_EQ(view->GetListCtrl().GetItemCount(), 2);
  for (CContigMember* m = doc->m_pFirstMember; m; m = m->m_pNextInProject) EXPECT_TRUE(m->IsFree());
}

TEST_F(ProjectWindowTest, InformationShowsTheProjectsFigures) {
  CSeqProject* doc = NewProject();
  std::vector<std::u16string> empty = ProjectInformationTexts(*doc);
  for (size_t i = 1; i < empty.size(); ++i) EXPECT_EQ(empty[i], u"0") << i;
  std::string a(1000, 'A'), b(1501, 'C');
  AddContig(doc, (a + "\n" + a + "\n").c_str());
  AddContig(doc, (b + "\n" + b + "\n").c_str());
  std::vector<std::u16string> t = ProjectInformationTexts(*doc);
  EXPECT_EQ(t[7], u"2");      // contigs
  EXPECT_EQ(t[8], u"1,250");  // average contig length
  EXPECT_EQ(t[9], u"2,501");  // total contig length
  EXPECT_EQ(t[1], u"5,002");  // bases of the four reads
  EXPECT_EQ(t[5], u"4");      // assembled reads
}

TEST_F(ProjectWindowTest, ExportsWriteConsensusAndFreeReads) {
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  AddFreeRead(doc, u"my read");
  AddContig(doc, "ACGTAC\n  GTACGG\n");
  doc->m_contigs.front().m_name = u"my contig";
  const std::string fasta = dir / "all.fasta";
  doc->ExportToFile(fasta, false);
  EXPECT_EQ(ReadText(fasta), ">my_contig\nACGTACGG\n>my_read\nGATTACA\n");
  // The reads of two selected contigs into one file, each record followed
  // by an empty line.
  AddContig(doc, "TTTT\n  TTTTT\n");
  view->OnSelectAll();
  const std::string reads = dir / "reads.fasta";
  CSaveDialog::s_testChooser = [&](std::string& path, int&) {
    path = reads;
    return true;
  };
  view->OnExportSelectedContigs();
  std::string text = ReadText(reads);
  EXPECT_EQ(std::count(text.begin(), text.end(), '>'), 4);
  EXPECT_NE(text.find("\n\n>"), std::string::npos);
}

TEST_F(ProjectWindowTest, ExportsReadBackByBiopythonAsTheProjectHoldsThem) {
  // Real reads, quality-trimmed as they come in (one file with every quality
  // 0-93), beside a contig and a read whose names hold blanks.
  g_ProjectSettings.bTrimByQuality = true;
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  AddFiles(view, {TestDataPath("abif/3730.ab1"), TestDataPath("fastq/example.fastq"),
                  TestDataPath("sff/E3MFGYR02_random_10_reads.sff"),
                  TestDataPath("fastq/sanger_full_range_original_sanger.fastq")});
  AddFreeRead(doc, u"my read");
  AddContig(doc, "ACGTACTTG\n  GTACTTGCCA\n");
  doc->m_contigs.front().m_name = u"my contig";

  // What the project holds: the consensus, then the free reads' kept parts.
  struct Record {
    std::string name, bases, quals;
  };
  auto record = [](std::u16string name, const CNucSequenceBase& seq) {
    Record r;
    for (char16_t& c : name)
      if (c == u' ') c = u'_';
    r.name = Utf16ToUtf8(name);
    for (int64_t i = 0; i < seq.GetLength(); ++i) {
      if (seq.GetResidue(i) == ' ') continue;
      r.bases += char(std::toupper(static_cast<unsigned char>(seq.GetResidue(i))));
      const uint8_t* q = seq.GetQualityData(i);
      r.quals += (r.quals.empty() ? "" : " ") + std::to_string(std::min(q ? *q : 0, 93));
    }
    return r;
  };
  std::vector<Record> held;
  std::u16string title;
  for (const CContig& c : doc->m_contigs) {
    c.GetName(title, doc->m_nContigNaming);
    held.push_back(record(title, c.m_consensus));
  }
  int trimmed = 0;
  for (const CContigMember* m = doc->m_pFirstMember; m; m = m->m_pNextInProject) {
    if (m->m_bReference || !m->IsFree()) continue;
    held.push_back(record(m->m_name, m->m_read));
    trimmed += m->m_leftClip.GetLength() + m->m_rightClip.GetLength() > 0;
  }
  ASSERT_EQ(held.size(), 1u + 1 + 3 + 10 + 2 + 1);
  ASSERT_EQ(held[0].name, "my_contig");
  EXPECT_GE(trimmed, 2);  // the export must leave the clips out

  static const char kOracle[] = R"(import sys
from Bio import SeqIO
for r in SeqIO.parse(sys.argv[2], sys.argv[1]):
    q = r.letter_annotations.get("phred_quality")
    print("\t".join([r.id, r.description, str(r.seq).upper(), " ".join(map(str, q)) if q is not None else "-"]))
)";
  ScratchFile script(std::string(kOracle), "oracle.py");
  for (bool fastq : {false, true}) {
    SCOPED_TRACE(fastq ? "FASTQ" : "FASTA");
    const std::string path = dir / (fastq ? "all.fastq" : "all.fasta");
    doc->ExportToFile(path, fastq);
    int status = -1;
    std::istringstream lines(RunCommand("/usr/bin/python3 " + ShellQuote(script.Path()) + " " +
                                            (fastq ? "fastq" : "fasta") + " " + ShellQuote(path),
                                        &status));
    EXPECT_EQ(status, 0);
    size_t n = 0;
    for (std::string line; std::getline(lines, line); ++n) {
      std::vector<std::string> f;
      std::stringstream fields(line);
      for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
      ASSERT_EQ(f.size(), 4u) << line;
      ASSERT_LT(n, held.size());
      const Record& want = held[n];
      EXPECT_EQ(f[0], want.name);
      EXPECT_EQ(f[1], want.name);  // nothing after the name
      EXPECT_EQ(f[2], want.bases) << want.name;
      EXPECT_EQ(f[3], fastq ? want.quals : "-") << want.name;
    }
    EXPECT_EQ(n, held.size());
  }
}

TEST_F(ProjectWindowTest, SettingsRenameNeverReplacesAFile) {
  const std::string old = dir / "old.gpj", taken = dir / "taken.gpj";
  {
    CSeqProject p;
    p.SaveProjectFile(old);
  }
  std::ofstream(taken) << "keep";
  struct Case {
    const char16_t* name;
    bool moves;
  };
  const Case cases[] = {{u"taken", false}, {u"", false}, {u"a/b", false}, {u"..", false}, {u"new", true}};
  std::string current = old;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    std::string error;
    std::string moved = RenameProjectFile(current, c.name, error);
    EXPECT_EQ(!moved.empty(), c.moves);
    if (!c.moves) {
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(fs::exists(current));
    } else {
      EXPECT_EQ(moved, dir / "new.gpj");
      EXPECT_FALSE(fs::exists(current));
    }
  }
  EXPECT_EQ(ReadText(taken), "keep");
  // The file's own name, with or without ".gpj", is no rename and no error.
  for (const char16_t* same : {u"new", u"new.gpj"}) {
    std::string error;
    EXPECT_EQ(RenameProjectFile(dir / "new.gpj", same, error), dir / "new.gpj");
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(fs::exists(dir / "new.gpj"));
  }
}

TEST_F(ProjectWindowTest, AnUnreadableReferenceKeepsTheOldOne) {
  CSeqProject* doc = NewProject();
  CProjectSettingsValues v;
  v.name = doc->GetTitle();
  v.referencePath = Utf8ToUtf16(TestDataPath("genbank/pBAD30.gb"));
  v.margin = 20;
  v.minDeltaQ = 0;
  doc->ApplySettings(v);
  ASSERT_NE(doc->m_pReference, nullptr);
  EXPECT_EQ(doc->m_nMinDeltaQ, 1);
  const int64_t length = doc->m_pReference->m_read.GetLength();
  v.referencePath = Utf8ToUtf16(TestDataPath("abif/fake.ab1"));
  doc->ApplySettings(v);
  ASSERT_NE(doc->m_pReference, nullptr);
  EXPECT_EQ(doc->m_pReference->m_read.GetLength(), length);
  EXPECT_EQ(doc->m_nReferenceMargin, 20);
  EXPECT_NE(g_pLogDoc->GetText().find(u"Cannot open reference sequence"), std::u16string::npos);
  // An emptied path removes the reference and the margin with it.
  v.referencePath.clear();
  doc->ApplySettings(v);
  EXPECT_EQ(doc->m_pReference, nullptr);
  EXPECT_EQ(doc->m_nReferenceMargin, -1);
}
}  // namespace

namespace {
// A reference deep in nested folders: OK on the unchanged dialog changes
// nothing and reads nothing again.
TEST_F(ProjectWindowTest, ALongReferencePathSurvivesTheSettingsDialog) {
  std::string folder = dir.path;
  while (folder.size() < 400) folder += "/" + std::string(60, 'r');
  fs::create_directories(folder);
  const std::string ref = folder + "/pBAD30.gb";
  fs::copy_file(TestDataPath("genbank/pBAD30.gb"), ref);
  CSeqProject* doc = NewProject();
  std::u16string error;
  ASSERT_TRUE(doc->ReplaceReference(ref, error));
  const CContigMember* before = doc->m_pReference.get();
  doc->SetModifiedFlag(FALSE);
  const size_t logged = g_pLogDoc->GetText().size();
  boxes.clear();
  CDialog::SetModalHook([](CDialog* d) { d->OnOK(); });
  doc->OnProjectSettings();
  CDialog::SetModalHook(nullptr);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->m_pReference.get(), before);
  EXPECT_EQ(doc->m_pReference->m_path, Utf8ToUtf16(ref));
  EXPECT_EQ(g_pLogDoc->GetText().find(u"Cannot open reference", logged), std::u16string::npos);
}

TEST_F(ProjectWindowTest, TheProjectMenuKeepsItsKeysAndRoutesToTheWindow) {
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  QMenu* project = nullptr;
  QMainWindow* main = CMainFrame::Get()->GetMainWindow();
  for (QAction* a : main->menuBar()->actions())
    if (QString(a->text()).remove(QLatin1Char('&')) == QStringLiteral("Project")) project = a->menu();
  ASSERT_NE(project, nullptr);
  // No menu title takes a letter that one of the window's Alt keys uses.
  for (QAction* a : main->menuBar()->actions())
    for (const char* taken : {"&A", "&N", "&P"}) EXPECT_FALSE(a->text().contains(QString::fromLatin1(taken)));
  struct Case {
    UINT id;
    const char* key;
  };
  const Case cases[] = {{ID_PROJECT_ADD_FILES, "Alt+A"},        {ID_PROJECT_NEW_SEQUENCE, "Alt+N"},
                        {ID_PROJECT_ASSEMBLE_SELECTED, "Ctrl+Alt+S"}, {ID_PROJECT_ASSEMBLE_ALL, "Ctrl+Alt+A"},
                        {ID_PROJECT_DISASSEMBLE, "Ctrl+Shift+D"}, {ID_PROJECT_RETRIM, "Ctrl+Alt+V"},
                        {ID_PROJECT_SETTINGS, "Ctrl+Alt+O"}};
  for (const Case& c : cases) {
    QAction* found = nullptr;
    for (QAction* a : project->actions())
      if (a->data().toUInt() == c.id) found = a;
    ASSERT_NE(found, nullptr) << c.key;
    EXPECT_EQ(found->shortcut(), QKeySequence(QString::fromLatin1(c.key))) << c.key;
  }
  // Alt+0 stands on the main window, outside every menu.
  bool altZero = false;
  for (QAction* a : main->actions())
    altZero |= a->data().toUInt() == ID_PROJECT_NOTHING && a->shortcut() == QKeySequence(QStringLiteral("Alt+0"));
  EXPECT_TRUE(altZero);
  // Create New Sequence through its menu item: a row named "Untitled" and
  // its window open.
  for (QAction* a : project->actions())
    if (a->data().toUInt() == ID_PROJECT_NEW_SEQUENCE) a->trigger();
  Pump();
  ASSERT_EQ(view->GetListCtrl().GetItemCount(), 1);
  EXPECT_EQ(view->GetListCtrl().GetItemText(0, 0), u"Untitled");
  EXPECT_NE(static_cast<CProjectItemSeq*>(view->GetRowItem(0))->m_pDocument, nullptr);
}
}  // namespace

namespace {
TEST_F(ProjectWindowTest, CommandsAreEnabledByTheRowsTheyWouldTake) {
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  auto enabled = [&](UINT id) {
    CCmdUI ui;
    ui.m_nID = id;
    return ui.DoUpdate(view);
  };
  // One contig row, nothing selected: the only row counts for Disassemble,
  // selection-bound commands stay off, assembling needs two rows.
  AddContig(doc, "ACGTAC\n  GTACGG\n");
  Select(view, {});
  EXPECT_TRUE(enabled(ID_PROJECT_DISASSEMBLE));
  EXPECT_FALSE(enabled(ID_PROJECT_RETRIM));
  EXPECT_FALSE(enabled(ID_PROJECT_REMOVE_FILE));
  EXPECT_FALSE(enabled(ID_PROJECT_OPEN_SELECTED));
  EXPECT_FALSE(enabled(ID_PROJECT_EXPORT_CONTIGS));
  EXPECT_TRUE(enabled(ID_PROJECT_EXPORT));  // the contig's reads count
  EXPECT_FALSE(enabled(ID_PROJECT_ASSEMBLE_SELECTED));
  EXPECT_FALSE(enabled(ID_PROJECT_ASSEMBLE_ALL));
  // Two rows: a read row selected enables re-trimming, not disassembling.
  AddFiles(view, {TestDataPath("abif/310.ab1")});
  Select(view, {1});
  EXPECT_TRUE(enabled(ID_PROJECT_RETRIM));
  EXPECT_FALSE(enabled(ID_PROJECT_DISASSEMBLE));
  EXPECT_TRUE(enabled(ID_PROJECT_REMOVE_FILE));
  EXPECT_FALSE(enabled(ID_PROJECT_EXPORT_CONTIGS));
  EXPECT_TRUE(enabled(ID_PROJECT_EXPORT));
  // One row selected of two: Assemble All only.
  EXPECT_FALSE(enabled(ID_PROJECT_ASSEMBLE_SELECTED));
  EXPECT_TRUE(enabled(ID_PROJECT_ASSEMBLE_ALL));
  Select(view, {0, 1});
  EXPECT_TRUE(enabled(ID_PROJECT_DISASSEMBLE));
  EXPECT_TRUE(enabled(ID_PROJECT_EXPORT_CONTIGS));
  EXPECT_TRUE(enabled(ID_PROJECT_ASSEMBLE_SELECTED));
  EXPECT_TRUE(enabled(ID_PROJECT_ASSEMBLE_ALL));
  // Refusing the disassembly question leaves the contig.
  boxAnswer = IDNO;
  view->OnDisassembleContigs();
  EXPECT_EQ(doc->m_contigs.size(), 1u);
}
}  // namespace

namespace {
TEST_F(ProjectWindowTest, AssembleAllJoinsOverlappingReadsIntoOneContigRow) {
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  AddFiles(view, {TestDataPath("abif/310.ab1")});
  ASSERT_EQ(view->GetListCtrl().GetItemCount(), 1);
  // A second read: 500 bases from inside the first one.
  const std::string bases(doc->m_pFirstMember->m_read.GetResidueView().substr(150, 500));
  const std::string part = dir / "part.fasta";
  std::ofstream(part) << ">part\n" << bases << "\n";
  AddFiles(view, {part});
  ASSERT_EQ(view->GetListCtrl().GetItemCount(), 2);
  // The read's open window closes first, its edit taken back into the read.
  Select(view, {0});
  view->OpenSelected();
  auto* item = static_cast<CProjectItemSeq*>(view->GetRowItem(0));
  ASSERT_NE(item->m_pDocument, nullptr);
  item->m_pDocument->m_Info.m_strName = u"edited";
  doc->SetModifiedFlag(FALSE);
  view->OnAssembleAll();
  Pump();
  EXPECT_EQ(g_pAssemblyTraceTemplate->GetDocuments().size(), 0u);
  ASSERT_EQ(doc->m_contigs.size(), 1u);
  int reads = 0;
  for (CContigMember* m = doc->m_contigs.front().m_pFirstMember; m; m = m->m_pNext) ++reads;
  EXPECT_EQ(reads, 2);
  ASSERT_EQ(view->GetListCtrl().GetItemCount(), 1);
  EXPECT_TRUE(view->GetRowItem(0)->IsContig());
  EXPECT_EQ(doc->m_pFirstMember->m_name, u"edited");
  EXPECT_TRUE(doc->IsModified());
}
}  // namespace

namespace {
// The run changes contigs on its thread and hands fewer back: the contig
// windows close before it starts, and a new one shows the joined contig.
TEST_F(ProjectWindowTest, AssemblingClosesTheContigWindowsFirst) {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  const std::string example = (fs::path(std::string(exe, n > 0 ? size_t(n) : 0)).parent_path() / "Example.gpj").string();
  CSeqProject* doc = Open(example);
  ASSERT_NE(doc, nullptr);
  Pump();
  ASSERT_EQ(doc->m_contigs.size(), 2u);
  auto contigWindows = [doc] {
    int count = 0;
    for (CView* v : doc->GetViews()) count += dynamic_cast<CContigView*>(v) != nullptr;
    return count;
  };
  for (CContig& c : doc->m_contigs) doc->OpenContigWindow(&c);
  Pump();
  ASSERT_EQ(contigWindows(), 2);
  ViewOf(doc)->OnAssembleAll();
  Pump();
  EXPECT_EQ(contigWindows(), 0);
  ASSERT_EQ(doc->m_contigs.size(), 1u);
  doc->OpenContigWindow(&doc->m_contigs.front());
  Pump();
  EXPECT_EQ(contigWindows(), 1);
}

// A worker of Assemble All throwing what nobody catches by name ends the
// run, not the program: the message log says why, every read stays in the
// project, which saves and reloads, and the command runs again to the end.
// The run takes the assembler's worker count.
TEST_F(ProjectWindowTest, AWorkerThrowingInAssembleAllEndsOnlyTheRun) {
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  AddFiles(view, {TestDataPath("abif/310.ab1")});
  ASSERT_EQ(doc->m_nReadCount, 1);
  // Pieces from inside the read: each has candidates to align.
  const std::string bases(doc->m_pFirstMember->m_read.GetResidueView());
  std::vector<std::string> parts;
  for (size_t k = 0; k < 4; ++k) {
    parts.push_back(dir / ("part" + std::to_string(k) + ".fasta"));
    std::ofstream(parts.back()) << ">part" << k << "\n" << bases.substr(120 + 60 * k, 400) << "\n";
  }
  AddFiles(view, parts);
  ASSERT_EQ(doc->m_nReadCount, 5);
  QAction* assembleAll = nullptr;
  for (QAction* a : CMainFrame::Get()->GetMainWindow()->menuBar()->actions())
    if (QString(a->text()).remove(QLatin1Char('&')) == QStringLiteral("Project"))
      for (QAction* item : a->menu()->actions())
        if (item->data().toUInt() == ID_PROJECT_ASSEMBLE_ALL) assembleAll = item;
  ASSERT_NE(assembleAll, nullptr);

  const int workers = g_nAssemblyThreads;
  g_nAssemblyThreads = 4;
  int workersTaken = 0;
  std::atomic<pid_t> jobThread{0};
  std::atomic<int> thrown{0};
  CSeqProject::s_testJobHook = [&](CAssemblyJob& job) {
    workersTaken = job.m_nWorkers;
    job.m_phaseHook = [&](const char*) { jobThread = pid_t(syscall(SYS_gettid)); };
    job.m_alignHook = [&] {
      if (pid_t(syscall(SYS_gettid)) == jobThread) {
        // The job thread leaves the alignments to the started workers.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return;
      }
      if (thrown.fetch_add(1) == 0) throw std::runtime_error("The alignment hook failed.");
    };
  };
  const size_t logged = g_pLogDoc->GetText().size();
  assembleAll->trigger();
  Pump();
  CSeqProject::s_testJobHook = nullptr;
  g_nAssemblyThreads = workers;
  EXPECT_EQ(workersTaken, 4);
  ASSERT_GE(thrown.load(), 1);
  EXPECT_NE(g_pLogDoc->GetText().find(u"The alignment hook failed.", logged), std::u16string::npos);
  EXPECT_FALSE(doc->IsAssembling());
  EXPECT_EQ(doc->m_nReadCount, 5);

  const std::string path = dir / "after-failed-run.gpj";
  ASSERT_TRUE(doc->DoSave(path));
  const std::u16string firstRow = view->GetListCtrl().GetItemText(0, 0);
  doc->OnCloseDocument();
  Pump();
  CSeqProject* again = Open(path);
  ASSERT_NE(again, nullptr);
  Pump();
  EXPECT_EQ(again->m_nReadCount, 5);
  CProjectView* againView = ViewOf(again);
  ASSERT_NE(againView, nullptr);
  EXPECT_EQ(againView->GetListCtrl().GetItemText(0, 0), firstRow);
  // The program goes on: the same command, unhindered, joins the pieces.
  again->SetModifiedFlag(FALSE);
  assembleAll->trigger();
  Pump();
  ASSERT_EQ(again->m_contigs.size(), 1u);
  int reads = 0;
  for (CContigMember* m = again->m_contigs.front().m_pFirstMember; m; m = m->m_pNext) ++reads;
  EXPECT_EQ(reads, 5);
  EXPECT_TRUE(again->IsModified());
}

// The nice value of the calling thread.
int OwnNice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// Presses keys in a view of the active main window, as a user does.
void PressKeys(CView* view, const char* keys) {
  QWidget* main = CMainFrame::Get()->GetMainWindow();
  main->activateWindow();
  view->GetWidget()->setFocus();
  Pump();
  QWidget* focus = QApplication::focusWidget();
  QTest::keySequence(focus ? focus : main, QKeySequence(QString::fromLatin1(keys)));
  Pump();
}

// Sanger-like reads of a GenBank record, both strands, every start a
// step further, as FASTA text.
std::string SimulatedReads(const std::string& source, int count, int64_t step) {
  std::string fasta;
  for (int i = 0; i < count; ++i) {
    const size_t start = static_cast<size_t>((i * step) % (static_cast<int64_t>(source.size()) - 800));
    std::string bases = source.substr(start, 700 + static_cast<size_t>(i % 5) * 20);
    if (i % 2) {
      std::reverse(bases.begin(), bases.end());
      for (char& b : bases) b = Complement(b);
    }
    fasta += ">read" + std::to_string(i) + "\n" + bases + "\n";
  }
  return fasta;
}

// Assemble All by its key: every thread that does the run's work, the
// progress dialog's job thread (which indexes, merges and takes its share
// of the comparisons) as much as the workers, runs below normal; the user
// interface's thread keeps the program's priority.
TEST_F(ProjectWindowTest, AssembleAllRunsBelowNormalOnEveryThreadThatWorks) {
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  const std::string reads = dir / "reads.fasta";
  std::ofstream(reads) << SimulatedReads(ReadOriginBases("genbank/pBAD30.gb"), 24, 230);
  AddFiles(view, {reads});
  ASSERT_EQ(doc->m_nReadCount, 24);
  errno = 0;
  const int program = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  const int ui = OwnNice();
  std::mutex lock;
  std::set<int> jobThread, workers;  // the nice values seen on each
  CSeqProject::s_testJobHook = [&](CAssemblyJob& job) {
    job.m_nWorkers = 4;
    job.m_phaseHook = [&](const char*) {
      std::lock_guard<std::mutex> hold(lock);
      jobThread.insert(OwnNice());
    };
    job.m_alignHook = [&] {
      std::lock_guard<std::mutex> hold(lock);
      workers.insert(OwnNice());
    };
  };
  PressKeys(view, "Ctrl+Alt+A");
  CSeqProject::s_testJobHook = nullptr;
  ASSERT_FALSE(doc->m_contigs.empty());
  EXPECT_EQ(jobThread, std::set<int>{std::min(19, program + kBelowNormalNiceStep)});
  EXPECT_EQ(workers, std::set<int>{std::min(19, program + kBelowNormalNiceStep)});
  EXPECT_EQ(OwnNice(), ui);
}

// Room for the run's data and our threads' stacks, not for a stack of the
// system's default size.
constexpr uint64_t kLimitedRoom = uint64_t(6) << 20;

// The real program's start, a project of 60 reads, then Assemble All by its
// key with the address space limited to a few megabytes more than it holds:
// no thread with a stack of the system's default size can start. The run
// ends, joined or with "Out of memory.", the window paints, File/Save
// saves, and the saved project reads back whole.
[[noreturn]] void AssembleWithLittleAddressSpaceLeft(const TempDir& dir) {
  AfxInitThreads();
  CSeqProject* doc = dynamic_cast<CSeqProject*>(g_pProjectTemplate->OpenDocumentFile(nullptr, TRUE));
  CProjectView* view = nullptr;
  for (CView* v : doc->GetViews())
    if (auto* pv = dynamic_cast<CProjectView*>(v)) view = pv;
  const std::string reads = dir / "reads.fasta", path = dir / "limited.gpj";
  std::ofstream(reads) << SimulatedReads(ReadOriginBases("genbank/pBAD30.gb"), 60, 97);
  CMultiOpenFileDialog::s_testChooser = [reads](std::vector<std::string>& out, int&) {
    out = {reads};
    return true;
  };
  view->OnAddFiles();
  if (doc->m_nReadCount != 60 || !doc->DoSave(path)) std::_Exit(3);
  doc->OnCloseDocument();
  Pump();
  // Opened from its file, as the user has it.
  doc = dynamic_cast<CSeqProject*>(OpenOneFile(path));
  if (!doc) std::_Exit(3);
  for (CView* v : doc->GetViews())
    if (auto* pv = dynamic_cast<CProjectView*>(v)) view = pv;
  CMainFrame::Get()->GetMainWindow()->resize(1000, 800);
  Pump();
  const size_t logged = g_pLogDoc->GetText().size();
  if (!LimitAddressSpaceGrowth(kLimitedRoom)) std::_Exit(4);
  alarm(60);  // a run or a painting waiting for ever ends the child here
  PressKeys(view, "Ctrl+Alt+A");
  const bool joined = !doc->m_contigs.empty();
  const bool outOfMemory = g_pLogDoc->GetText().find(u"Out of memory.", logged) != std::u16string::npos;
  const QImage shot = CMainFrame::Get()->GetMainWindow()->grab().toImage();
  int differing = 0;
  for (int y = 0; y < shot.height(); y += 7)
    for (int x = 0; x < shot.width(); x += 7) differing += shot.pixel(x, y) != shot.pixel(0, 0);
  PressKeys(view, "Ctrl+S");
  const bool saved = !doc->IsModified();
  CSeqProjectCore back;
  try {
    CInputFile in;
    in.OpenAndDetectType(path);
    back.LoadFromInputFile(in);
  } catch (const std::exception&) {
  }
  std::fprintf(stderr, "joined %d, out of memory %d, painted %d, saved %d, read back %lld\n", joined, outOfMemory,
               differing, saved, static_cast<long long>(back.m_nReadCount));
  std::_Exit((joined || outOfMemory) && differing > 100 && saved && back.m_nReadCount == 60 ? 0 : 5);
}

TEST_F(ProjectWindowTest, AssembleAllWithLittleAddressSpaceLeftEndsPaintsAndSaves) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit here allows";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AssembleWithLittleAddressSpaceLeft(dir), ::testing::ExitedWithCode(0), "");
}

TEST_F(ProjectWindowTest, TheSettingsDialogChecksRangesAndTheMarginBox) {
  CSeqProject* doc = NewProject();
  CProjectSettingsValues values;
  values.name = u"proj";
  values.trim5 = 70, values.trim3 = 500, values.trimWindow = 10, values.trimQuality = 15;
  values.minOverlap = 40, values.match = 18, values.mismatch = -99, values.gapOpen = -50;
  values.gapExtension = -100, values.minDeltaQ = 20;
  struct Case {
    int edit;
    const char16_t* text;
    bool accepted;
  };
  const Case cases[] = {{1168, u"61", false}, {1168, u"1", false},  {1168, u"60", true}, {1168, u"2", true},
                        {1031, u"51", false}, {1032, u"-9", false}, {1095, u"9", false}, {1180, u"93", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    boxes.clear();
    CProjectSettingsValues v = values;
    CDialog::SetModalHook([&](CDialog* d) {
      d->SetDlgItemText(c.edit, c.text);
      d->OnOK();
      if (!c.accepted) d->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(RunProjectSettingsDialog(v, ViewOf(doc)), c.accepted);
    EXPECT_EQ(boxes.empty(), c.accepted);
    if (!c.accepted) {
      EXPECT_NE(boxes.at(0).find(u"an integer between"), std::u16string::npos);
      if (c.edit == 1168) {
        EXPECT_NE(boxes.at(0).find(u"2 and 60"), std::u16string::npos);
      }
    }
  }
  // Typing a margin ticks the box; unticking it stores -1 whatever the edit holds.
  CProjectSettingsValues v = values;
  CDialog::SetModalHook([](CDialog* d) {
    d->SetDlgItemText(1158, u"25");
    EXPECT_TRUE(d->IsDlgButtonChecked(1159));
    d->OnOK();
  });
  ASSERT_TRUE(RunProjectSettingsDialog(v, ViewOf(doc)));
  EXPECT_EQ(v.margin, 25);
  CDialog::SetModalHook([](CDialog* d) {
    d->SetDlgItemText(1158, u"25");
    d->CheckDlgButton(1159, 0);
    d->OnOK();
  });
  ASSERT_TRUE(RunProjectSettingsDialog(v, ViewOf(doc)));
  EXPECT_EQ(v.margin, -1);
  CDialog::SetModalHook(nullptr);
}

// A change of the vector and adapter list, even when the dialog is then
// cancelled, re-trims the free reads of every open project that trims
// vectors; a dialog that changed nothing re-trims nothing.
TEST_F(ProjectWindowTest, AChangedVectorListRetrimsOpenProjects) {
  const CVectorSeqs saved = g_VectorSeqs;
  g_VectorSeqs = CVectorSeqs();
  CSeqProject* trimming = NewProject();
  CSeqProject* other = NewProject();
  ASSERT_TRUE(trimming && other);
  trimming->m_bTrimVector = true;
  other->m_bTrimVector = false;
  const std::string ab1 = TestDataPath("abif/3730.ab1");
  AddFiles(ViewOf(trimming), {ab1});
  AddFiles(ViewOf(other), {ab1});
  CContigMember* read = trimming->m_pFirstMember;
  CContigMember* untouched = other->m_pFirstMember;
  ASSERT_TRUE(read && untouched);
  auto clips = [](const CContigMember* m) { return std::make_pair(m->m_leftClip.GetLength(), m->m_rightClip.GetLength()); };
  ASSERT_EQ(clips(read), std::make_pair(int64_t(0), int64_t(0)));
  // The read's own bases 20..69 entered as a vector of the 5' end.
  const std::string flank(read->m_read.GetResidueView().substr(20, 50));
  trimming->SetModifiedFlag(FALSE);
  other->SetModifiedFlag(FALSE);
  CDialog::SetModalHook([&](CDialog* d) {
    if (auto* list = dynamic_cast<CVectorSeqDlg*>(d)) {
      list->OnNew();
      d->SendMessage(WM_COMMAND, IDCANCEL, 0);
    } else if (dynamic_cast<CVectorEditDlg*>(d)) {
      d->SetDlgItemText(IDC_VECTOR_DESCRIPTION, u"3730 flank");
      d->SetDlgItemText(IDC_VECTOR_BASES, Utf8ToUtf16(flank));
      d->SendMessage(WM_COMMAND, IDOK, 0);
    }
  });
  app.OnCmdMsg(ID_OPTIONS_VECTORS, CN_COMMAND, nullptr, nullptr);
  CDialog::SetModalHook(nullptr);
  ASSERT_EQ(g_VectorSeqs.GetCount(), 1);
  const int32_t id = g_VectorSeqs.GetAt(0).m_nId;
  EXPECT_NEAR(double(read->m_leftClip.GetLength()), 70, 3);
  EXPECT_EQ(read->m_nVector5Id, id);
  EXPECT_EQ(read->m_rightClip.GetLength(), 0);
  EXPECT_TRUE(trimming->IsModified());
  EXPECT_EQ(clips(untouched), std::make_pair(int64_t(0), int64_t(0)));
  EXPECT_FALSE(other->IsModified());

  // Nothing changed in the dialog: nothing is searched again.
  read->UnclipAll();
  read->m_nVector5Id = -1;
  trimming->SetModifiedFlag(FALSE);
  CDialog::SetModalHook([](CDialog* d) { d->SendMessage(WM_COMMAND, IDCANCEL, 0); });
  app.OnCmdMsg(ID_OPTIONS_VECTORS, CN_COMMAND, nullptr, nullptr);
  CDialog::SetModalHook(nullptr);
  EXPECT_EQ(clips(read), std::make_pair(int64_t(0), int64_t(0)));
  EXPECT_FALSE(trimming->IsModified());
  g_VectorSeqs = saved;
}
}  // namespace

namespace {
TEST_F(ProjectWindowTest, FocusClearsThePositionPaneAndEditGeneticCodeServesTheProject) {
  CSeqProject* doc = NewProject();
  CProjectView* view = ViewOf(doc);
  // The list taking the focus empties pane 1, where sequence windows show the caret.
  CStatusBar* bar = CMainFrame::Get()->GetStatusBar();
  bar->SetPaneText(1, u"Pos 1234");
  QFocusEvent in(QEvent::FocusIn);
  QCoreApplication::sendEvent(view->GetListCtrl().GetWidget(), &in);
  EXPECT_EQ(bar->GetPaneText(1), u"");

  // Edit/Genetic Code... shows while the project window is active and sets
  // the project's code.
  QMainWindow* main = CMainFrame::Get()->GetMainWindow();
  QAction* entry = nullptr;
  for (QAction* top : main->menuBar()->actions())
    if (top->text() == QStringLiteral("&Edit"))
      for (QAction* a : top->menu()->actions())
        if (a->data().toUInt() == ID_EDIT_GENETIC_CODE) entry = a;
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isVisible());
  if (g_GeneticCodes.m_nCount < 2) LoadGeneticCodesFrom(TESSARIN_RESOURCES "/Tessarin.gc");
  ASSERT_GT(g_GeneticCodes.m_nCount, 1);
  doc->SetModifiedFlag(FALSE);
  CDialog::SetModalHook([](CDialog* d) {
    auto* list = dynamic_cast<CListBox*>(d->GetDlgItem(IDC_GENETIC_CODE_LIST));
    ASSERT_NE(list, nullptr);
    list->SetCurSel(list->GetCount() - 1);
    d->OnOK();
  });
  entry->trigger();
  Pump();
  CDialog::SetModalHook(nullptr);
  EXPECT_EQ(doc->m_nGeneticCode, g_GeneticCodes.m_nCount - 1);
  EXPECT_TRUE(doc->IsModified());
  doc->SetModifiedFlag(FALSE);
  // Gone with the last project window.
  doc->OnCloseDocument();
  Pump();
  EXPECT_FALSE(entry->isVisible());
}

TEST_F(ProjectWindowTest, CtrlASelectsAllInTheSettingsDialogsEdits) {
  CSeqProject* doc = NewProject();
  CProjectSettingsValues v;
  v.name = u"my project", v.trim5 = 70, v.trim3 = 500, v.trimWindow = 10, v.trimQuality = 15;
  v.minOverlap = 40, v.match = 18, v.mismatch = -99, v.gapOpen = -50, v.gapExtension = -100, v.minDeltaQ = 20;
  std::vector<std::pair<int, int>> selections;
  CDialog::SetModalHook([&](CDialog* d) {
    d->GetWidget()->show();
    for (int id : {1106, 1030, 1117}) {
      auto* edit = dynamic_cast<CEdit*>(d->GetDlgItem(id));
      ASSERT_NE(edit, nullptr) << id;
      d->SetDlgItemText(id, u"some text here");
      edit->SetSel(2, 4);
      QTest::keyClick(edit->GetWidget(), Qt::Key_A, Qt::ControlModifier);
      int start = -1, end = -1;
      edit->GetSel(start, end);
      selections.push_back({start, end});
    }
    d->EndDialog(IDCANCEL);
  });
  EXPECT_FALSE(RunProjectSettingsDialog(v, ViewOf(doc)));
  CDialog::SetModalHook(nullptr);
  ASSERT_EQ(selections.size(), 3u);
  for (const auto& [start, end] : selections) {
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 14);
  }
}
}  // namespace

// A FASTQ file may hold Sanger reads: only records of at most 400 bases are
// short reads searched for adapters. A 648-base read of a 3730 with a stretch
// like the adapter near its start keeps its bases; a 100-base record with the
// same stretch is cut there, and the message log tells of it.
TEST_F(ProjectWindowTest, FastqReadsAreShortReadsByTheirLength) {
  const std::string adapter = "AGATCGGAAGAGC";
  const std::string bases = FileBases("abif/3730.ab1");
  ASSERT_GE(bases.size(), 800u);
  std::string sanger = bases.substr(100, 648);
  // 11 of the adapter's 13 bases, one of them missing: a weak match.
  sanger.replace(25, 12, adapter.substr(0, 5) + adapter.substr(6, 5) + "TT");
  std::string shortRead = bases.substr(300, 30) + adapter + bases.substr(400, 57);
  const std::string path = dir / "mixed.fastq";
  {
    std::ofstream out(path);
    out << "@sanger\n" << sanger << "\n+\n" << std::string(sanger.size(), 'I') << "\n";
    out << "@short\n" << shortRead << "\n+\n" << std::string(shortRead.size(), 'I') << "\n";
  }
  const CVectorSeqs saved = g_VectorSeqs;
  g_VectorSeqs = CVectorSeqs();
  CVectorSeq entry;
  entry.m_nId = 3;
  entry.m_description = u"adapter";
  entry.m_bases = CNucSequence(adapter.c_str());
  entry.m_bAdapter = true;
  entry.m_nLocation = CVectorSeq::kEnd3;
  g_VectorSeqs.Add(entry);
  g_ProjectSettings.bTrimVector = true;
  const size_t logged = g_pLogDoc->GetText().size();
  CSeqProject* doc = Open(path);
  g_VectorSeqs = saved;
  g_ProjectSettings.bTrimVector = false;
  ASSERT_NE(doc, nullptr);
  CContigMember* first = doc->m_pFirstMember;
  ASSERT_TRUE(first && first->m_pNextInProject);
  CContigMember* second = first->m_pNextInProject;
  EXPECT_FALSE(first->m_read.m_bShortRead);
  EXPECT_EQ(std::string(first->m_read.GetResidueView()), sanger);
  EXPECT_TRUE(second->m_read.m_bShortRead);
  EXPECT_EQ(second->m_read.GetLength(), 30);
  const std::u16string log = g_pLogDoc->GetText().substr(logged);
  EXPECT_NE(log.find(u"\"short\" removed 70 of its 100 bases"), std::u16string::npos) << Utf16ToUtf8(log);
  EXPECT_EQ(log.find(u"\"sanger\""), std::u16string::npos);
}

// New projects and projects read from a file take the genetic code of the
// "GeneticCode" setting, kept within the loaded codes.
TEST_F(ProjectWindowTest, ProjectsTakeTheGeneticCodeSetting) {
  if (g_GeneticCodes.m_nCount < 2) LoadGeneticCodesFrom(TESSARIN_RESOURCES "/Tessarin.gc");
  const int count = g_GeneticCodes.m_nCount;
  ASSERT_GT(count, 3);
  const int saved = g_nGeneticCode;
  CSeqProject* made = NewProject();
  ASSERT_NE(made, nullptr);
  const std::string gpj = dir / "code.gpj";
  made->SaveProjectFile(gpj);
  made->OnCloseDocument();
  const struct {
    int setting, code;
  } cases[] = {{2, 2}, {count - 1, count - 1}, {count + 5, count - 1}, {-4, 0}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    g_nGeneticCode = c.setting;
    CSeqProject* fresh = NewProject();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->m_nGeneticCode, c.code);
    fresh->OnCloseDocument();
    CSeqProject* loaded = Open(gpj);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_nGeneticCode, c.code);
    loaded->OnCloseDocument();
  }
  g_nGeneticCode = saved;
}

// One flipped bit in one read's trace block: the project still opens, that
// read without its trace but with its bases and place, the log names it, and
// File/Save asks for a new name instead of writing over the damaged file.
TEST_F(ProjectWindowTest, ADamagedTraceBlockOpensWithoutThatTraceAndSaveAsksForANewName) {
  const std::string path = dir / "damaged.gpj";
  std::string damagedName;
  std::string damagedBases;
  ASSERT_TRUE(SaveDamagedProject(path, damagedName, damagedBases));
  const std::string damagedBytes = ReadText(path);
  std::u16string before = g_pLogDoc->GetText();
  CSeqProject* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  Pump();
  EXPECT_EQ(doc->m_nReadCount, 3);
  std::u16string added = g_pLogDoc->GetText().substr(before.size());
  EXPECT_NE(added.find(u"The trace of read \"" + Utf8ToUtf16(damagedName) + u"\""), std::u16string::npos)
      << Utf16ToUtf8(added);
  EXPECT_EQ(std::count(added.begin(), added.end(), u'\n'), 1);  // that read only
  int withTrace = 0;
  for (CContigMember* m = doc->m_pFirstMember; m; m = m->m_pNextInProject) {
    bool isVictim = Utf16ToUtf8(m->m_name) == damagedName;
    withTrace += m->m_traces.GetPointCount() > 0;
    if (isVictim) {
      EXPECT_EQ(m->m_traces.GetPointCount(), 0);
      EXPECT_EQ(std::string(m->m_read.GetResidueView()), damagedBases);
    }
  }
  EXPECT_EQ(withTrace, 2);
  // File/Save: the dialog comes up; the damaged file stays as it was.
  const std::string fresh = dir / "mended.gpj";
  int asked = 0;
  CSaveDialog::s_testChooser = [&](std::string& chosen, int&) {
    ++asked;
    chosen = fresh;
    return true;
  };
  doc->SetModifiedFlag(TRUE);
  ViewOf(doc)->SendMessage(WM_COMMAND, ID_FILE_SAVE, 0);  // File/Save in the project window
  Pump();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadText(path), damagedBytes);
  EXPECT_EQ(doc->GetPathName(), fresh);
  EXPECT_TRUE(fs::exists(fresh));
  // Saved under its new name, it is an ordinary project again.
  doc->SetModifiedFlag(TRUE);
  ViewOf(doc)->SendMessage(WM_COMMAND, ID_FILE_SAVE, 0);  // File/Save in the project window
  Pump();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(doc->IsModified());
}

// File/Save As in the main window offers the damaged file's own path like
// any other; choosing it (by another spelling, too) is refused with the
// log's message and the dialog comes back, and the file stays as it was.
TEST_F(ProjectWindowTest, SaveAsRefusesTheDamagedProjectsOwnFile) {
  const std::string path = dir / "damaged.gpj";
  std::string damagedName, damagedBases;
  ASSERT_TRUE(SaveDamagedProject(path, damagedName, damagedBases));
  const std::string damagedBytes = ReadText(path);
  CSeqProject* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  Pump();
  const std::string fresh = dir / "mended.gpj";
  const std::vector<std::string> answers = {path, dir / "./damaged", fresh};
  std::vector<std::string> offered;
  CSaveDialog::s_testChooser = [&](std::string& chosen, int&) {
    offered.push_back(chosen);
    if (offered.size() > answers.size()) return false;
    chosen = answers[offered.size() - 1];
    return true;
  };
  boxes.clear();
  boxAnswer = IDOK;
  okCancelAnswer = IDOK;  // a replace question would be answered yes
  if (auto* child = dynamic_cast<CMDIChildWnd*>(ViewOf(doc)->GetParentFrame())) CMainFrame::Get()->MDIActivate(child);
  Pump();
  CMainFrame::Get()->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
  Pump();
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0], dir / "damaged");  // the name offered without its extension
  ASSERT_EQ(boxes.size(), 2u);
  const std::u16string said = u"The trace of read \"" + Utf8ToUtf16(damagedName) + u"\" in \"" + Utf8ToUtf16(path) +
                              u"\" is damaged. The read opens without its trace; save the project under a new name.";
  EXPECT_EQ(boxes[0], said);
  EXPECT_EQ(boxes[1], said);
  EXPECT_NE(g_pLogDoc->GetText().find(said), std::u16string::npos);
  EXPECT_EQ(ReadText(path), damagedBytes);
  EXPECT_EQ(doc->GetPathName(), fresh);
  EXPECT_TRUE(fs::exists(fresh));
}

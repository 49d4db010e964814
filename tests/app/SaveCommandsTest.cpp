// File/Save and Save As from every kind of window, reached as the user
// reaches them: the command goes to the main window, which hands it to the
// active window; the save dialog is answered by the test from what it
// offers. Each saved file is read back by the program and, where one
// exists, by an outside reader; closing afterwards asks nothing. Text
// windows the program fills close without a question too.
#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Program.h"
#include "assembly/ContigMenu.h"
#include "assembly/ContigText.h"
#include "assembly/ContigView.h"
#include "assembly/ProjectView.h"
#include "assembly/SeqProject.h"
#include "maps/AlignEditDoc.h"
#include "maps/ClustalCommand.h"
#include "maps/ContigMap.h"
#include "maps/EnzymeDialogs.h"
#include "maps/GraphicsDoc.h"
#include "maps/GraphicsView.h"
#include "maps/OrfMap.h"
#include "maps/REMapWindow.h"
#include "maps/RebaseImportCommand.h"
#include "maps/RestrictionMapCommand.h"
#include "platform/App.h"
#include "platform/Dialog.h"
#include "platform/EditView.h"
#include "platform/Print.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/FileFormats.h"
#include "seqdata/InputFile.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqWindows.h"
#include "seqwin/TraceDoc.h"
#include "shell/CommonDialogs.h"
#include "shell/DalvicApp.h"
#include "shell/EditDoc.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "shell/PrintFit.h"
#include "support/PdfLayout.h"
#include "support/TempDir.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& path) {
  auto b = ReadAllBytes(path);
  return std::string(b.begin(), b.end());
}

// Biopython's reading of a file: one "id<TAB>sequence" line per record.
std::vector<std::string> Biopython(const std::string& path, const std::string& format) {
  ScratchFile py(std::string("import sys\nfrom Bio import SeqIO\n"
                             "for r in SeqIO.parse(sys.argv[1], sys.argv[2]):\n"
                             "  print(r.id + '\\t' + str(r.seq))\n"),
                 "oracle.py");
  int status = 0;
  std::istringstream in(
      RunCommand("/usr/bin/python3 " + ShellQuote(py.Path()) + " " + ShellQuote(path) + " " + format + " 2>&1", &status));
  EXPECT_EQ(status, 0) << in.str();
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// io_lib's reading of a trace file: the number of bases it holds.
int IoLibBaseCount(const std::string& path) {
  int status = 0;
  std::istringstream in(RunCommand("trace_dump " + ShellQuote(path) + " 2>&1", &status));
  EXPECT_EQ(status, 0);
  for (std::string line; std::getline(in, line);)
    if (line.find("# NBases") != std::string::npos) return std::stoi(line);
  return -1;
}

std::set<CDocument*> AllDocs(const CWinApp& app) {
  std::set<CDocument*> out;
  for (const auto& t : app.GetTemplates())
    for (CDocument* d : t->GetDocuments()) out.insert(d);
  return out;
}

// The whole program's windows, as main() installs them.
class AppRun {
 public:
  AppRun() {
    EnsureTestApp();
    // A runtime folder of its own: this run's instance must not take the
    // files that another test program's run hands over.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime = old;
    fs::create_directory(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    AfxGetSettingsStore().Open(dir / "Tessarin.conf");
    // Not a first run: no example project opens.
    AfxGetSettingsStore().WriteProfileInt(u"Settings2", u"Setup", 210);
    AfxSetMessageBoxHook([this](const std::u16string& text, UINT) {
      asked.push_back(text);
      return IDNO;
    });
    SetOkCancelBoxHook([this](const std::u16string& text, const std::u16string&) {
      asked.push_back(text);
      return IDOK;
    });
    // Every dialog on the way (analysis ranges, plot windows, export
    // settings) is taken as offered.
    CDialog::SetModalHook([](CDialog* d) { d->SendMessage(WM_COMMAND, IDOK, 0); });
    InstallWindowKinds();
    started = app.InitInstance();
    Pump();
  }
  ~AppRun() {
    CSaveDialog::s_testChooser = nullptr;
    CDialog::SetModalHook(nullptr);
    for (CDocument* d : AllDocs(app)) d->SetModifiedFlag(FALSE);
    app.ExitInstance();
    AfxSetMessageBoxHook(nullptr);
    SetOkCancelBoxHook(nullptr);
    if (oldRuntime.empty()) {
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    }
  }

  static CFrameWnd* FrameOf(CDocument* doc) {
    for (CView* v : doc->GetViews())
      if (CFrameWnd* f = v->GetParentFrame()) return f;
    return nullptr;
  }
  void Activate(CDocument* doc) {
    if (auto* child = dynamic_cast<CMDIChildWnd*>(FrameOf(doc))) CMainFrame::Get()->MDIActivate(child);
    Pump();
  }
  // A menu command or its key: the main window routes it to the active window.
  void Command(UINT id) {
    CMainFrame::Get()->SendMessage(WM_COMMAND, id, 0);
    Pump();
  }
  // The document a command opens, null when it opens none.
  CDocument* CommandOpens(UINT id, CDocument* in) {
    Activate(in);
    std::set<CDocument*> before = AllDocs(app);
    Command(id);
    for (CDocument* d : AllDocs(app))
      if (!before.count(d)) return d;
    // Plots belong to no template's list: the window the command made is active.
    CMDIChildWnd* active = CMainFrame::Get()->MDIGetActive();
    CView* view = active ? active->GetActiveView() : nullptr;
    CDocument* doc = view ? view->GetDocument() : nullptr;
    return doc != in ? doc : nullptr;
  }
  CDocument* Open(const std::string& path) {
    CDocument* doc = OpenOneFile(path);
    Pump();
    return doc;
  }
  // Closes the document's window as its close box does; true when it went.
  bool Close(CDocument* doc) {
    std::set<CDocument*> before = AllDocs(app);
    if (CFrameWnd* f = FrameOf(doc)) f->SendMessage(WM_CLOSE, 0, 0);
    Pump();
    return !AllDocs(app).count(doc);
  }

  TempDir dir;
  std::string oldRuntime;
  CDalvicApp app;
  BOOL started = FALSE;
  std::vector<std::u16string> asked;
};

// What the save dialog offered the last time, and the answer: a path and
// the filter whose description starts with the wanted text.
struct SaveAnswer {
  std::vector<std::u16string> offeredTypes;
  std::u16string preselected;
  std::string offeredPath;
  int asks = 0;
};

void AnswerSave(SaveAnswer& answer, const std::string& path, std::u16string wanted) {
  CSaveDialog::s_testChooser = [&answer, path, wanted](std::string& chosen, int& index) {
    ++answer.asks;
    const CSaveDialog::Offer& offer = CSaveDialog::s_lastOffer;
    answer.offeredTypes.clear();
    for (const FileFilter& f : offer.filters) answer.offeredTypes.push_back(f.first);
    answer.offeredPath = chosen;
    if (index >= 1 && size_t(index) <= offer.filters.size()) answer.preselected = offer.filters[size_t(index) - 1].first;
    int found = 0;
    for (size_t k = 0; k < offer.filters.size(); ++k)
      if (offer.filters[k].first.rfind(wanted, 0) == 0) found = int(k) + 1;
    if (!found) return false;  // not offered: cancel
    index = found;
    chosen = path;
    return true;
  };
}

void RefuseSaveDialog(SaveAnswer& answer) {
  CSaveDialog::s_testChooser = [&answer](std::string&, int&) {
    ++answer.asks;
    return false;
  };
}

// A project with a contig of two overlapping reads, its window open.
CSeqProject* ProjectWithContig(AppRun& run, CContig** contigOut) {
  auto* project = dynamic_cast<CSeqProject*>(g_pProjectTemplate->OpenDocumentFile(nullptr, TRUE));
  if (!project) return nullptr;
  CContigText t = ParseContigText("ACGTTGCAAGGCTTAACCGGTTAAGCTTGCA\n    TGCAAGGCTTAACCGGTTAAGCTTGCAGGATCCAT\n");
  for (auto& m : t.members) project->AppendMember(m.release());
  project->MakeContig(project->m_pLastMember, false);
  Pump();
  if (contigOut) *contigOut = project->m_contigs.empty() ? nullptr : &project->m_contigs.front();
  return project;
}

CDocument* ContigWindowCommand(AppRun& run, UINT id) {
  CContig* contig = nullptr;
  CSeqProject* project = ProjectWithContig(run, &contig);
  if (!project || !contig) return nullptr;
  project->OpenContigWindow(contig);
  Pump();
  CContigView* view = nullptr;
  for (CView* v : project->GetViews())
    if (auto* cv = dynamic_cast<CContigView*>(v)) view = cv;
  if (!view) return nullptr;
  CMainFrame::Get()->MDIActivate(static_cast<CMDIChildWnd*>(view->GetParentFrame()));
  std::set<CDocument*> before = AllDocs(run.app);
  run.Command(id);
  for (CDocument* d : AllDocs(run.app))
    if (!before.count(d)) return d;
  return nullptr;
}

CDocument* OpenCopy(AppRun& run, const std::string& testData, const std::string& name) {
  const std::string copy = run.dir / name;
  fs::copy_file(TestDataPath(testData), copy);
  return run.Open(copy);
}

CDocument* ProjectRead(AppRun& run) {
  auto* project = dynamic_cast<CSeqProject*>(g_pProjectTemplate->OpenDocumentFile(nullptr, TRUE));
  if (!project) return nullptr;
  CProjectView* view = nullptr;
  for (CView* v : project->GetViews())
    if (auto* pv = dynamic_cast<CProjectView*>(v)) view = pv;
  if (!view) return nullptr;
  const std::string read = TestDataPath("abif/310.ab1");
  CMultiOpenFileDialog::s_testChooser = [read](std::vector<std::string>& out, int&) {
    out = {read};
    return true;
  };
  run.Activate(project);
  run.Command(ID_PROJECT_ADD_FILES);
  CMultiOpenFileDialog::s_testChooser = nullptr;
  CListCtrl& list = view->GetListCtrl();
  if (list.GetItemCount() < 1) return nullptr;
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  return run.CommandOpens(ID_PROJECT_OPEN_SELECTED, project);
}

CDocument* AlignmentWindow(AppRun& run) {
  auto* doc = dynamic_cast<CAlignEditDoc*>(g_pNucAlignTemplate->OpenDocumentFile(nullptr, TRUE));
  if (!doc || !doc->ImportClustalAln(TestDataPath("clustal/opuntia.aln"))) return nullptr;
  Pump();
  return doc;
}

// A restriction map of pBAD30 and what one of its Map Options buttons opens.
CDocument* RestrictionMapButton(AppRun& run, int button) {
  CDocument* seq = OpenCopy(run, "genbank/pBAD30.gb", "pBAD30.gb");
  auto* map = seq ? dynamic_cast<CREMapDoc*>(run.CommandOpens(ID_RESTRICTION_MAP, seq)) : nullptr;
  auto* frame = map ? dynamic_cast<CREMapFrame*>(AppRun::FrameOf(map)) : nullptr;
  if (!frame) return nullptr;
  std::set<CDocument*> before = AllDocs(run.app);
  frame->m_options.SendMessage(WM_COMMAND, WPARAM(button), 0);
  Pump();
  for (CDocument* d : AllDocs(run.app))
    if (!before.count(d)) return d;
  return nullptr;
}

// ------------------------------------------------------------ the readers

using Check = std::function<void(AppRun& run, const std::string& path)>;

// The program opens the file again, as the given kind.
template <class Doc>
CDocument* ReopensAs(AppRun& run, const std::string& path) {
  CDocument* doc = run.Open(path);
  EXPECT_NE(dynamic_cast<Doc*>(doc), nullptr) << path;
  return doc;
}

void ReopensAsGraphics(AppRun& run, const std::string& path, bool scaleView) {
  EXPECT_EQ(ReadText(path).substr(0, 4), "sgr1");
  CDocument* doc = ReopensAs<CGraphicsDoc>(run, path);
  if (!doc) return;
  bool scale = false, zoom = false;
  for (CView* v : doc->GetViews()) {
    scale |= dynamic_cast<CGraphicsViewScale*>(v) != nullptr;
    zoom |= dynamic_cast<CGraphicsViewZoom*>(v) != nullptr;
  }
  EXPECT_EQ(scale, scaleView) << path;
  EXPECT_EQ(zoom, !scaleView) << path;
  EXPECT_NE(static_cast<CGraphicsDoc*>(doc)->GetFirstObject(), nullptr) << "the drawing came back empty";
}

Check Fasta(int records) {
  return [records](AppRun& run, const std::string& path) {
    EXPECT_EQ(ReadText(path).substr(0, 1), ">");
    EXPECT_EQ(Biopython(path, "fasta").size(), size_t(records));
    ReopensAs<CSeqDoc>(run, path);
  };
}

Check Scf() {
  return [](AppRun& run, const std::string& path) {
    EXPECT_EQ(ReadText(path).substr(0, 4), ".scf");
    int status = 0;
    RunCommand("scf_dump " + ShellQuote(path) + " > /dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(IoLibBaseCount(path), 868);
    ReopensAs<CTraceSeqDoc>(run, path);
  };
}

Check Abif() {
  return [](AppRun& run, const std::string& path) {
    EXPECT_EQ(ReadText(path).substr(0, 4), "ABIF");
    std::vector<std::string> bio = Biopython(path, "abi");
    ASSERT_EQ(bio.size(), 1u);
    EXPECT_EQ(bio[0].size() - bio[0].find('\t') - 1, 868u);
    EXPECT_EQ(IoLibBaseCount(path), 868);
    ReopensAs<CTraceSeqDoc>(run, path);
  };
}

Check Graphics(bool scaleView) {
  return [scaleView](AppRun& run, const std::string& path) { ReopensAsGraphics(run, path, scaleView); };
}

Check Text() {
  return [](AppRun& run, const std::string& path) {
    EXPECT_FALSE(ReadText(path).empty());
    ReopensAs<CEditDoc>(run, path);
  };
}

// ------------------------------------------------------------ the table

struct Kind {
  const char* what;
  std::function<CDocument*(AppRun&)> make;
  std::u16string preselected;  // the type the dialog must offer first
  std::u16string chosen;       // the type the test picks
  const char* ext;
  Check check;
};

std::vector<Kind> Kinds() {
  auto seqCommand = [](UINT id) {
    return [id](AppRun& run) -> CDocument* {
      CDocument* seq = OpenCopy(run, "genbank/pBAD30.gb", "pBAD30.gb");
      return seq ? run.CommandOpens(id, seq) : nullptr;
    };
  };
  auto open = [](const char* data, const char* name) {
    return [data, name](AppRun& run) { return OpenCopy(run, data, name); };
  };
  return {
      {"sequence", open("fasta/wisteria.nu", "wisteria.nu"), u"FASTA", u"FASTA", ".fasta", Fasta(1)},
      {"protein", open("fasta/rose.pro", "rose.pro"), u"FASTA", u"FASTA", ".fasta", Fasta(1)},
      {"chromatogram as SCF", open("abif/310.ab1", "310.ab1"), u"ABI", u"SCF", ".scf", Scf()},
      {"chromatogram as ABIF", open("abif/310.ab1", "310.ab1"), u"ABI", u"ABI", ".ab1", Abif()},
      {"project read as SCF", ProjectRead, u"FASTA", u"SCF", ".scf", Scf()},
      {"project read as ABIF", ProjectRead, u"FASTA", u"ABI", ".ab1", Abif()},
      {"project",
       [](AppRun& run) -> CDocument* { return ProjectWithContig(run, nullptr); },
       u"Project", u"Project", ".gpj",
       [](AppRun& run, const std::string& path) {
         auto* back = dynamic_cast<CSeqProject*>(ReopensAs<CSeqProject>(run, path));
         if (back) {
           EXPECT_EQ(back->m_contigs.size(), 1u);
         }
       }},
      {"contig export text",
       [](AppRun& run) { return ContigWindowCommand(run, ID_CONTIG_EXPORT_ALIGNMENT); }, u"Text", u"Text", ".txt",
       Text()},
      {"consensus exported to the editor",
       [](AppRun& run) { return ContigWindowCommand(run, ID_CONTIG_EXPORT_TO_EDITOR); }, u"Line", u"FASTA",
       ".fasta", Fasta(1)},
      {"alignment", AlignmentWindow, u"Alignment", u"Alignment", ".gln",
       [](AppRun& run, const std::string& path) { ReopensAs<CAlignEditDoc>(run, path); }},
      {"alignment diagram",
       [](AppRun& run) -> CDocument* {
         CDocument* aln = AlignmentWindow(run);
         return aln ? run.CommandOpens(ID_EDIT_CREATE_DIAGRAM, aln) : nullptr;
       },
       u"Graphics", u"Graphics", ".grs", Graphics(false)},
      {"restriction map", seqCommand(ID_RESTRICTION_MAP), u"Graphics", u"Graphics", ".grs", Graphics(false)},
      {"ORF map", seqCommand(ID_ORF_MAP), u"Graphics", u"Graphics", ".grs", Graphics(true)},
      {"degeneracy plot",
       [](AppRun& run) -> CDocument* {
         const std::string path = run.dir / "degenerate.fasta";
         std::ofstream(path) << ">deg\nACGTNNRYACGTKMACGTACGTSWACGTACGTNNACGT\n";
         CDocument* seq = run.Open(path);
         return seq ? run.CommandOpens(ID_DEGENERACY_PLOT, seq) : nullptr;
       },
       // Only the ORF map's file is marked for the stretching view: a plot comes back in the zoom view.
       u"Graphics", u"Graphics", ".grs", Graphics(false)},
      {"contig map", [](AppRun& run) { return ContigWindowCommand(run, ID_CONTIG_MAP); }, u"Graphics", u"Graphics",
       ".grs", Graphics(false)},
      {"fragment map",
       [](AppRun& run) { return RestrictionMapButton(run, IDC_MAP_FRAGMENT_MAP); },
       u"Graphics", u"Graphics", ".grs", Graphics(false)},
      {"graphics file from disk",
       [](AppRun& run) -> CDocument* {
         // A map saved before, opened from disk.
         CDocument* seq = OpenCopy(run, "genbank/pBAD30.gb", "pBAD30.gb");
         auto* map = seq ? dynamic_cast<CGraphicsDoc*>(run.CommandOpens(ID_RESTRICTION_MAP, seq)) : nullptr;
         if (!map) return nullptr;
         const std::string path = run.dir / "kept.grs";
         std::string bytes = map->GetFileBytes();
         std::ofstream(path, std::ios::binary) << bytes;
         return run.Open(path);
       },
       u"Graphics", u"Graphics", ".grs", Graphics(false)},
      {"restriction report",
       [](AppRun& run) { return RestrictionMapButton(run, IDC_MAP_LIST_CUTTERS); },
       u"Text", u"Text", ".txt", Text()},
  };
}

class SaveCommandsTest : public ::testing::Test {};

TEST_F(SaveCommandsTest, EveryWindowKindSavesAsAndSavesThroughItsCommands) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.what);
    AppRun run;
    ASSERT_TRUE(run.started);
    CDocument* doc = kind.make(run);
    ASSERT_NE(doc, nullptr);
    const std::string path = run.dir / (std::string("saved") + kind.ext);

    // Save As: the dialog offers the document's own type first and starts
    // in a folder, never in the working folder by accident.
    SaveAnswer answer;
    AnswerSave(answer, path, kind.chosen);
    run.Activate(doc);
    run.asked.clear();
    run.Command(ID_FILE_SAVE_AS);
    EXPECT_EQ(answer.asks, 1);
    EXPECT_EQ(answer.preselected.rfind(kind.preselected, 0), 0u)
        << "offered " << Utf16ToUtf8(answer.preselected) << " first";
    ASSERT_TRUE(fs::exists(path)) << "offered " << answer.offeredTypes.size() << " types";
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(run.asked.empty());

    // Save of the saved document writes in place without the dialog.
    fs::remove(path);
    RefuseSaveDialog(answer);
    const int asksBefore = answer.asks;
    run.Command(ID_FILE_SAVE);
    EXPECT_EQ(answer.asks, asksBefore);
    ASSERT_TRUE(fs::exists(path));

    // Closing asks nothing; the file reads back.
    run.asked.clear();
    EXPECT_TRUE(run.Close(doc));
    EXPECT_TRUE(run.asked.empty()) << Utf16ToUtf8(run.asked.empty() ? u"" : run.asked[0]);
    kind.check(run, path);
  }
}

// The save dialog starts beside the document's file, and a document with no
// file proposes its name where File/Open would look.
TEST_F(SaveCommandsTest, SaveAsStartsInTheDocumentsFolder) {
  AppRun run;
  ASSERT_TRUE(run.started);
  fs::create_directories(run.dir / "sub");
  const std::string seqPath = run.dir / "sub/wisteria.nu";
  fs::copy_file(TestDataPath("fasta/wisteria.nu"), seqPath);
  CDocument* seq = run.Open(seqPath);
  ASSERT_NE(seq, nullptr);
  SaveAnswer answer;
  RefuseSaveDialog(answer);
  std::string offered;
  CSaveDialog::s_testChooser = [&](std::string& path, int&) {
    offered = path;
    return false;
  };
  run.Activate(seq);
  run.Command(ID_FILE_SAVE_AS);
  EXPECT_EQ(offered, run.dir / "sub/wisteria.nu");  // ".nu" is no sequence extension: it stays

  // A new window: the folder of the most recent file, here sub/.
  CContig* contig = nullptr;
  CSeqProject* project = ProjectWithContig(run, &contig);
  ASSERT_NE(contig, nullptr);
  project->OpenContigWindow(contig);
  Pump();
  CDocument* consensus = nullptr;
  for (CView* v : project->GetViews())
    if (auto* cv = dynamic_cast<CContigView*>(v)) {
      CMainFrame::Get()->MDIActivate(static_cast<CMDIChildWnd*>(cv->GetParentFrame()));
      std::set<CDocument*> before = AllDocs(run.app);
      run.Command(ID_CONTIG_EXPORT_TO_EDITOR);
      for (CDocument* d : AllDocs(run.app))
        if (!before.count(d)) consensus = d;
    }
  ASSERT_NE(consensus, nullptr);
  offered.clear();
  run.Activate(consensus);
  run.Command(ID_FILE_SAVE_AS);
  EXPECT_EQ(offered, run.dir / "sub/" + Utf16ToUtf8(consensus->GetTitle()));
  EXPECT_FALSE(consensus->GetTitle().empty());

  // The graphics window of that sequence: its title in the same folder.
  CDocument* plot = run.CommandOpens(ID_RESTRICTION_MAP, seq);
  ASSERT_NE(plot, nullptr);
  offered.clear();
  run.Activate(plot);
  run.Command(ID_FILE_SAVE_AS);
  EXPECT_EQ(offered.rfind(run.dir / "sub/", 0), 0u) << offered;
  EXPECT_EQ(offered.substr(offered.size() - 4), ".grs");

  // A record whose name holds a slash (a region of a chromosome): its map's
  // title is no path, and the name offered stays in that folder.
  const std::string regionPath = run.dir / "sub/region.fasta";
  {
    const std::string bases = ReadText(TestDataPath("fasta/wisteria.nu"));
    std::ofstream(regionPath) << ">chr1/1-500\n" << bases.substr(bases.find('\n') + 1);
  }
  CDocument* region = run.Open(regionPath);
  ASSERT_NE(region, nullptr);
  CDocument* map = run.CommandOpens(ID_RESTRICTION_MAP, region);
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->GetTitle().find(u"chr1/1-500"), std::u16string::npos);
  offered.clear();
  run.Activate(map);
  run.Command(ID_FILE_SAVE_AS);
  EXPECT_EQ(offered, run.dir / ("sub/" + Utf16ToUtf8(map->GetTitle()).replace(4, 1, "_") + ".grs"));
  EXPECT_EQ(offered.find('/', (run.dir / "sub/").size()), std::string::npos) << offered;
}

// Windows the program fills with text close without asking until the user
// types into them.
TEST_F(SaveCommandsTest, ProgramFilledTextWindowsCloseWithoutAQuestion) {
  struct Filled {
    const char* what;
    std::function<CDocument*(AppRun&)> make;
  };
  auto reMapButton = [](int button) { return [button](AppRun& run) { return RestrictionMapButton(run, button); }; };
  const Filled cases[] = {
      {"alignment export", [](AppRun& run) { return ContigWindowCommand(run, ID_CONTIG_EXPORT_ALIGNMENT); }},
      {"cutters list", reMapButton(IDC_MAP_LIST_CUTTERS)},
      {"non-cutters list", reMapButton(IDC_MAP_LIST_NON_CUTTERS)},
      {"fragment list", reMapButton(IDC_MAP_FRAGMENT_LIST)},
  };
  for (const Filled& c : cases) {
    SCOPED_TRACE(c.what);
    AppRun run;
    ASSERT_TRUE(run.started);
    auto* doc = dynamic_cast<CEditDoc*>(c.make(run));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetEditView(), nullptr);
    EXPECT_FALSE(doc->GetEditView()->GetText().empty());
    run.asked.clear();
    EXPECT_TRUE(run.Close(doc));
    EXPECT_TRUE(run.asked.empty());

  }
  for (const Filled& c : cases) {
    SCOPED_TRACE(c.what);
    AppRun run;
    // Typed into, the same window asks (answered No: closed unsaved).
    auto* typed = dynamic_cast<CEditDoc*>(c.make(run));
    ASSERT_NE(typed, nullptr);
    QPlainTextEdit* edit = typed->GetEditView()->GetEditCtrl();
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, "x");
    run.asked.clear();
    EXPECT_TRUE(run.Close(typed));
    EXPECT_EQ(run.asked.size(), 1u);
  }
}

// The alignment diagram printed to PDF: fitted, the whole width on one page;
// in pages, every row of blocks whole on one page.
TEST_F(SaveCommandsTest, AnAlignmentDiagramPrintsWholeRowsOfBlocks) {
  if (RunCommand("command -v pdftotext").empty()) GTEST_SKIP() << "poppler-utils not installed";
  AppRun run;
  ASSERT_TRUE(run.started);
  // Twelve reads of 1800 columns: 30 rows of blocks, several pages; the
  // first two rows alone fit on a page.
  auto diagramOf = [&](int columns) -> CDocument* {
  std::string aln = "CLUSTAL W (1.81) multiple sequence alignment\n\n";
  const char* bases = "ACGT";
  for (int k = 0; k < columns; k += 60) {
    for (int r = 0; r < 12; ++r) {
      aln += "read" + std::to_string(r) + std::string(r < 10 ? 6 : 5, ' ');
      for (int c = k; c < k + 60; ++c) aln += bases[(c * 7 + (c % 11 == 0 ? r : 0)) % 4];
      aln += "\n";
    }
    aln += "\n";
  }
  const std::string alnPath = run.dir / (std::to_string(columns) + ".aln");
  std::ofstream(alnPath) << aln;
  auto* doc = dynamic_cast<CAlignEditDoc*>(g_pNucAlignTemplate->OpenDocumentFile(nullptr, TRUE));
  if (!doc || !doc->ImportClustalAln(alnPath)) return nullptr;
  return run.CommandOpens(ID_EDIT_CREATE_DIAGRAM, doc);
  };
  CDocument* diagram = nullptr;

  QPrinter& printer = AfxGetPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
  auto print = [&](const char* name, bool fit) {
    g_bPrintFitOnePage = fit;
    const std::string pdf = run.dir / name;
    printer.setOutputFileName(QString::fromStdString(pdf));
    run.Activate(diagram);
    run.Command(ID_FILE_PRINT_DIRECT);
    g_bPrintFitOnePage = false;
    return ReadPdfLayout(pdf);
  };

  diagram = diagramOf(120);
  ASSERT_NE(dynamic_cast<CGraphicsDoc*>(diagram), nullptr);
  PdfLayout fitted = print("fit.pdf", true);
  EXPECT_EQ(fitted.pages, 1);
  ASSERT_FALSE(fitted.words.empty());
  double widest = 0;
  for (const PdfWord& w : fitted.words) {
    EXPECT_LE(w.xMax, fitted.width) << w.text;
    widest = std::max(widest, w.xMax);
  }
  // The width is used, not a sliver of it.
  EXPECT_GT(widest, fitted.width / 2);

  diagram = diagramOf(1800);
  ASSERT_NE(dynamic_cast<CGraphicsDoc*>(diagram), nullptr);
  PdfLayout paged = print("pages.pdf", false);
  EXPECT_GT(paged.pages, 2);
  // A page shows its share of the drawing below the top margin; what lies
  // beyond the share is left to the next page.
  CGraphicsView* view = nullptr;
  for (CView* v : diagram->GetViews())
    if (auto* g = dynamic_cast<CGraphicsView*>(v)) view = g;
  ASSERT_NE(view, nullptr);
  const double scale = view->m_nPrintZoom / 100.0 * 72 / 508;  // points per document unit
  const double top = 36 + static_cast<CGraphicsDoc*>(diagram)->m_nMarginY * scale;
  const double shareBottom = top + view->m_nPrintPageHeight * scale;
  ASSERT_LE(shareBottom, paged.height - 36 + 1);
  std::map<std::string, int> rows;
  // The names stand in the left column of pages.
  const int across = std::max(1, view->m_nPagesAcross);
  for (int page = 1; page <= paged.pages; page += across) {
    const PdfWord* first = nullptr;
    for (const PdfWord& w : paged.words) {
      if (w.page != page || w.text.rfind("read", 0) != 0 || w.yMin < top - 1 || w.yMax > shareBottom + 1) continue;
      ++rows[w.text];
      if (!first || w.yMin < first->yMin) first = &w;
    }
    // Each page starts with the first read of a row of blocks.
    ASSERT_NE(first, nullptr) << "page " << page << " of " << paged.pages << ", share to " << shareBottom;
    EXPECT_EQ(first->text, "read0") << "page " << page;
  }
  // Every read's name whole once in each row of blocks: no row cut or lost.
  ASSERT_EQ(rows.size(), 12u);
  for (const auto& [name, count] : rows) EXPECT_EQ(count, 30) << name;
}

// Format Sequence PDF proposes the sequence's name without its file's
// extension, beside the file; the PDF it writes is sound and holds the bases.
TEST_F(SaveCommandsTest, PdfExportProposesTheNameWithoutTheSequenceExtension) {
  if (RunCommand("command -v qpdf").empty()) GTEST_SKIP() << "qpdf not installed";
  struct Case {
    const char* data;
    const char* name;
  } cases[] = {{"abif/310.ab1", "310.ab1"}, {"scf/13-pilE-F.scf", "13-pilE-F.scf"}, {"fasta/wisteria.nu", "wisteria.nu"},
               {nullptr, "reads.fasta"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppRun run;
    ASSERT_TRUE(run.started);
    CDocument* doc = nullptr;
    if (c.data) {
      doc = OpenCopy(run, c.data, c.name);
    } else {
      // A read exported from a trace keeps the trace file's name.
      std::ofstream(run.dir / c.name) << ">read7.ab1\nGATTACAGATTACAGGCCTTAA\n";
      doc = run.Open(run.dir / c.name);
    }
    ASSERT_NE(doc, nullptr);
    const std::u16string name = static_cast<CSeqDoc*>(doc)->m_Info.m_strName;
    std::string offered;
    const std::string pdf = run.dir / "out.pdf";
    CSaveDialog::s_testChooser = [&](std::string& path, int&) {
      offered = path;
      path = pdf;
      return true;
    };
    run.Activate(doc);
    run.Command(ID_FORMAT_PDF);
    std::string stem = Utf16ToUtf8(name);
    for (const char* ext : {".ab1", ".scf", ".fasta"})
      if (stem.size() > std::strlen(ext) && stem.compare(stem.size() - std::strlen(ext), std::string::npos, ext) == 0)
        stem.resize(stem.size() - std::strlen(ext));
    EXPECT_EQ(offered, run.dir / (stem + ".pdf")) << "sequence name " << Utf16ToUtf8(name);
    ASSERT_TRUE(fs::exists(pdf));
    int status = 0;
    RunCommand("qpdf --check " + ShellQuote(pdf) + " > /dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    std::string text = RunCommand("pdftotext " + ShellQuote(pdf) + " - 2>/dev/null");
    std::string residues(static_cast<CSeqDoc*>(doc)->GetSequence().GetResidueView().substr(0, 10));
    for (char& ch : residues) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    std::string lower;  // the bases stand in groups: spaces left out
    for (char ch : text)
      if (!std::isspace(static_cast<unsigned char>(ch))) lower += char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower.find(residues), std::string::npos) << text.substr(0, 400);
  }
}

}  // namespace

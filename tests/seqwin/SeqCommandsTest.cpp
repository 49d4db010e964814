// Commands that reach the sequence windows through the main frame, the way
// the menus send them: File/New of both kinds and BLAST Search with the
// view's region (the browser replaced by the test).
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QToolBar>
#include <algorithm>
#include <fstream>
#include <vector>

#include "SeqWindowHarness.h"
#include "appcore/ActivityMask.h"
#include "platform/Dialog.h"
#include "platform/Shell.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqFrame.h"
#include "seqwin/SeqView.h"
#include "shell/BlastQuery.h"
#include "shell/MainFrame.h"
#include "support/TestData.h"

namespace {

// Sends a command id through the main frame as a menu would, and returns what DispatchCommand
// reports; each test asserts that it is true.
bool Dispatch(UINT id) { return CMainFrame::Get()->DispatchCommand(id); }

// The Lock/Unlock button's text: "Lock" while it is released.
QString LockButtonText(const SeqFrameBars& bars) {
  // Returns an empty string when there is no toolbar or no action carries ID_LOCK, so a missing
  // button fails the comparison instead of crashing.
  if (!bars.toolBar) return {};
  for (QAction* a : bars.toolBar->actions())
    if (a->data().toUInt() == ID_LOCK) return a->text();
  return {};
}

// One query parameter of an address, decoded ('+' is a blank, %XX a byte).
std::string QueryParam(const std::string& url, const std::string& name) {
  // The '=' in the key stops a name such as QUERY from matching a longer name such as QUERYX.
  const std::string key = name + "=";
  size_t at = url.find('?');
  // Walks from the '?' through each '&' and compares the name at the start of each parameter; e.g.
  // in "a?X=1&QUERY=%3Ep" the second pass finds QUERY and decodes "%3E" to '>'.
  while (at != std::string::npos) {
    ++at;
    if (url.compare(at, key.size(), key) == 0) {
      std::string out;
      for (size_t i = at + key.size(); i < url.size() && url[i] != '&'; ++i) {
        if (url[i] == '+') {
          out += ' ';
        } else if (url[i] == '%' && i + 2 < url.size()) {
          out += char(std::stoi(url.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          out += url[i];
        }
      }
      return out;
    }
    at = url.find('&', at);
  }
  // This marker is returned when the name never appears, and it shows up in the failure output.
  return "<absent>";
}

class SeqCommandsTest : public ::testing::Test {
 protected:
  // Runs even when an assertion ends a test early, so hooks that capture a test's locals and the
  // globals the tests change do not carry over to the next test.
  void TearDown() override {
    CDialog::SetModalHook(nullptr);
    AfxSetShellOpener(nullptr);
    g_bOpenLocked = false;
    g_BlastSettings = CBlastSettings();
  }
};

}  // namespace

TEST_F(SeqCommandsTest, FileNewGivesNumberedUntitledSequencesThatStartUnlocked) {
  g_bOpenLocked = true;  // new sequences are unlocked whatever this says
  SeqWindowRun run;
  ASSERT_TRUE(run.started);
  // Each kind pairs a File/New command with the template that owns the new documents and the frame
  // bars that carry their Lock button.
  struct Kind {
    UINT command;
    CDocTemplate* tmpl;
    const SeqFrameBars* bars;
    bool protein;
  } kinds[] = {
      {ID_FILE_NEW_NUCLEOTIDE, g_pNucSeqTemplate, &g_NucSeqBars, false},
      {ID_FILE_NEW_PROTEIN, g_pProtSeqTemplate, &g_ProtSeqBars, true},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.command);
    ASSERT_NE(k.tmpl, nullptr);
    ASSERT_TRUE(Dispatch(k.command));
    // The first new document is the active one, so its button must read Lock even though
    // g_bOpenLocked is set.
    EXPECT_EQ(LockButtonText(*k.bars), QStringLiteral("Lock"));
    ASSERT_TRUE(Dispatch(k.command));
    // After the second New the template holds exactly two documents, titled Untitled1 and
    // Untitled2 in order, while both keep the bare name Untitled.
    const auto docs = k.tmpl->GetDocuments();
    ASSERT_EQ(docs.size(), 2u);
    for (size_t i = 0; i < docs.size(); ++i) {
      auto* doc = dynamic_cast<CSeqDoc*>(docs[i]);
      ASSERT_NE(doc, nullptr);
      EXPECT_EQ(doc->GetTitle(), u"Untitled" + Utf8ToUtf16(std::to_string(i + 1)));
      EXPECT_EQ(doc->m_Info.m_strName, u"Untitled");
      EXPECT_FALSE(doc->m_bLocked);
      EXPECT_EQ(doc->GetSequence().IsProtein(), k.protein);
      EXPECT_EQ(doc->GetSequence().GetLength(), 0);
      EXPECT_FALSE(doc->IsModified());
    }
    EXPECT_EQ(LockButtonText(*k.bars), QStringLiteral("Lock"));
    // Typing goes in at once: nothing to unlock first.
    auto* view = dynamic_cast<CSeqView*>(docs[1]->GetViews().front());
    ASSERT_NE(view, nullptr);
    // The arguments are the character, a repeat count of 1 and no flags, as a key message would
    // supply them.
    view->OnChar('M', 1, 0);
    EXPECT_EQ(static_cast<CSeqDoc*>(docs[1])->GetSequence().GetResidueView(), "M");
  }
}

TEST_F(SeqCommandsTest, BlastSearchSendsTheViewsRegion) {
  SeqWindowRun run;
  ASSERT_TRUE(run.started);
  std::vector<std::string> opened;
  AfxSetShellOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  // The dialog is answered OK as it comes up; it shows the region 1-based.
  std::pair<std::string, std::string> shownRegion;
  // The activity mask is captured while the dialog is up, so the test can check that the BLAST bit
  // is set only while the dialog is shown.
  uint64_t maskWhileShown = 0;
  CDialog::SetModalHook([&](CDialog* d) {
    maskWhileShown = g_ActivityMask.load();
    // The edit boxes with ids 1016 and 1017 supply the pair that is compared with boxFrom and
    // boxTo.
    shownRegion = {qobject_cast<QLineEdit*>(d->GetDlgItem(1016)->GetWidget())->text().toStdString(),
                   qobject_cast<QLineEdit*>(d->GetDlgItem(1017)->GetWidget())->text().toStdString()};
    // OnOK is called directly, so the command goes on without user input.
    d->OnOK();
  });

  auto* nuc = run.Open<CNucSeqDoc>(TestDataPath("genbank/pBAD30.gb"));
  ASSERT_NE(nuc, nullptr);
  auto* nucView = dynamic_cast<CNucSeqView*>(nuc->GetViews().front());
  ASSERT_NE(nucView, nullptr);
  const std::string bases(nuc->m_Sequence.GetResidueView());
  // The length 4923 fixes the whole-sequence cases below.
  ASSERT_EQ(bases.size(), 4923u);

  // from and to are 0-based with the end excluded, while the box texts are 1-based with the end
  // included: the selection 10..20 sends residues 10 to 19 and shows 11 and 20.
  struct Case {
    const char* what;
    int64_t selStart, selEnd;    // -1: none
    int64_t leftTrim, rightTrim;  // -1: none
    int64_t from, to;             // the residues sent
    const char* boxFrom;
    const char* boxTo;
  } cases[] = {
      {"selection", 10, 20, -1, -1, 10, 20, "11", "20"},
      {"selection inside trims wins", 3000, 3100, 100, 200, 3000, 3100, "3001", "3100"},
      {"no selection: the trimmed part", -1, -1, 100, 200, 100, 200, "101", "200"},
      {"no selection, no trims", -1, -1, -1, -1, 0, 4923, "1", "4923"},
      {"one residue: the whole sequence", 5, 6, -1, -1, 0, 4923, "1", "4923"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The trims are set before the selection, and -1 sets no trim.
    nuc->SetLeftTrim(c.leftTrim);
    nuc->SetRightTrim(c.rightTrim);
    if (c.selStart < 0) {
      nucView->ClearSelection(0);
    } else {
      nucView->SelectRange(c.selStart, c.selEnd);
    }
    opened.clear();
    maskWhileShown = 0;
    ASSERT_TRUE(Dispatch(ID_BLAST_SEARCH));
    EXPECT_EQ(shownRegion.first, c.boxFrom);
    EXPECT_EQ(shownRegion.second, c.boxTo);
    // The BLAST activity bit must be set while the dialog is shown and cleared once the command
    // has returned.
    EXPECT_NE(maskWhileShown & ActivityBitMask(kActBlast), 0u);
    EXPECT_EQ(g_ActivityMask.load() & ActivityBitMask(kActBlast), 0u);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u) << opened[0];
    // The query is FASTA text: '>' and the sequence name, CR LF, then the residues from..to with
    // no line breaks.
    EXPECT_EQ(QueryParam(opened[0], "QUERY"),
              ">pBAD30\r\n" + bases.substr(size_t(c.from), size_t(c.to - c.from)));
    EXPECT_EQ(QueryParam(opened[0], "PROGRAM"), "blastn");
  }

  // The protein view sends its selection, the whole sequence without one.
  auto* prot = run.Open<CProtSeqDoc>(TestDataPath("swissprot/P04439.txt"));
  ASSERT_NE(prot, nullptr);
  auto* protView = dynamic_cast<CSeqView*>(prot->GetViews().front());
  ASSERT_NE(protView, nullptr);
  const std::string residues(prot->m_Sequence.GetResidueView());
  std::string name = Utf16ToUtf8(prot->m_Info.m_strName);
  ASSERT_FALSE(name.empty());
  // Blanks in the protein's name are expected to appear as underscores in the FASTA header.
  std::replace(name.begin(), name.end(), ' ', '_');
  // {-1, -1} stands for no selection, and {7, 19} sends residues 7 to 18.
  for (auto [start, end] : {std::pair<int64_t, int64_t>{-1, -1}, {7, 19}}) {
    SCOPED_TRACE(start);
    if (start < 0) {
      protView->ClearSelection(0);
    } else {
      protView->SelectRange(start, end);
    }
    opened.clear();
    ASSERT_TRUE(Dispatch(ID_BLAST_SEARCH));
    ASSERT_EQ(opened.size(), 1u);
    std::string expected = start < 0 ? residues : residues.substr(size_t(start), size_t(end - start));
    EXPECT_EQ(QueryParam(opened[0], "QUERY"), ">" + name + "\r\n" + expected);
    EXPECT_EQ(QueryParam(opened[0], "PROGRAM"), "blastp");
  }

  // Cancel opens nothing.
  CDialog::SetModalHook([](CDialog* d) { d->OnCancel(); });
  opened.clear();
  ASSERT_TRUE(Dispatch(ID_BLAST_SEARCH));
  // Dispatch still reports that the command was handled, but no address is opened.
  EXPECT_TRUE(opened.empty());
}

// Delete Trimmed Sequences from the menu, then Undo and Redo: the redo
// leaves exactly what the command left, the has-quality flag too. The read
// is the first of a real FASTQ file with the qualities between the trims
// lowered to 0 and 1, so only the trimmed ends held real qualities.
TEST_F(SeqCommandsTest, DeleteTrimmedAndItsRedoLeaveTheSameSequence) {
  SeqWindowRun run;
  ASSERT_TRUE(run.started);
  std::ifstream in(TestDataPath("fastq/example.fastq"));
  std::string title, bases, plus, quals;
  // Only the first four-line FASTQ record is read.
  ASSERT_TRUE(std::getline(in, title) && std::getline(in, bases) && std::getline(in, plus) && std::getline(in, quals));
  ASSERT_EQ(bases.size(), quals.size());
  const int64_t left = 5, right = int64_t(bases.size()) - 5;
  // With left at 5 and right at the length minus 5, only the first five and the last five
  // characters keep the file's qualities.
  for (int64_t i = left; i < right; ++i) quals[size_t(i)] = i % 2 ? '!' : '"';
  const std::string path = run.dir / "lowered.fastq";
  // The file is written again with a bare '+' as its separator line.
  std::ofstream(path) << title << '\n' << bases << "\n+\n" << quals << '\n';
  auto* doc = run.Open<CNucSeqDoc>(path);
  ASSERT_NE(doc, nullptr);
  Pump();
  CNucSequenceBase& s = doc->GetNucSequence();
  ASSERT_TRUE(s.HasQuality());
  // The trims are set after loading, so the command deletes everything outside [5, length-5).
  s.SetTrims(left, right);
  struct State {
    std::string bases;
    std::vector<uint8_t> quals;
    bool hasQuality;
    int64_t left, right;
    bool operator==(const State&) const = default;
  };
  // Takes a snapshot of the residues, every quality, the has-quality flag and both trims, so the
  // before, done, undone and redone states each compare as one value.
  auto state = [&] {
    std::vector<uint8_t> q;
    for (int64_t i = 0; i < s.GetLength(); ++i) q.push_back(s.GetQuality(i));
    return State{std::string(s.GetResidueView()), q, s.HasQuality(), s.GetLeftTrim(), s.GetRightTrim()};
  };
  const State before = state();
  ASSERT_TRUE(Dispatch(ID_DELETE_TRIMMED));
  const State done = state();
  EXPECT_EQ(done.bases, bases.substr(size_t(left), size_t(right - left)));
  EXPECT_FALSE(done.hasQuality);
  // The command is expected to take two undo steps to reverse and two redo steps to replay.
  ASSERT_TRUE(Dispatch(ID_EDIT_UNDO));
  ASSERT_TRUE(Dispatch(ID_EDIT_UNDO));
  const State undone = state();
  EXPECT_EQ(undone.bases, before.bases);
  EXPECT_EQ(undone.quals, before.quals);
  EXPECT_EQ(undone.hasQuality, before.hasQuality);
  ASSERT_TRUE(Dispatch(ID_EDIT_REDO));
  ASSERT_TRUE(Dispatch(ID_EDIT_REDO));
  const State redone = state();
  // The redone state must equal the command's result in every field, the has-quality flag
  // included.
  EXPECT_TRUE(redone == done) << "has quality " << redone.hasQuality << " after redo, " << done.hasQuality
                              << " after the command";
}

// A short sequence opened while the active window is maximised opens
// maximised over the whole area: the window is not shrunk to the sequence.
TEST_F(SeqCommandsTest, AShortSequenceOpensMaximisedBesideAMaximisedWindow) {
  // The run starts with pBAD30 already open, which gives an active child window to maximise.
  SeqWindowRun run({TestDataPath("genbank/pBAD30.gb")});
  ASSERT_TRUE(run.started);
  CMainFrame* main = CMainFrame::Get();
  CMDIChildWnd* first = main->MDIGetActive();
  ASSERT_NE(first, nullptr);
  first->GetSubWindow()->showMaximized();
  Pump();
  auto* doc = run.Open<CSeqDoc>(TestDataPath("fasta/wisteria.nu"));
  ASSERT_NE(doc, nullptr);
  Pump();
  // A second pump lets any layout queued by the first one run before the size is checked.
  Pump();
  CMDIChildWnd* opened = main->MDIGetActive();
  ASSERT_NE(opened, first);
  QMdiSubWindow* sub = opened->GetSubWindow();
  EXPECT_TRUE(sub->isMaximized());
  // Maximised here means the window fills the MDI area's viewport exactly.
  EXPECT_EQ(sub->size(), sub->mdiArea()->viewport()->size());
}

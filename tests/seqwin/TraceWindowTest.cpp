// Chromatogram windows: the documents' edits through undo and redo, and the
// view drawn offscreen at 800 x 300: traces in their colours, bases, trims,
// zoom, scrolling and typing.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "appcore/AppSettings.h"
#include "platform/Dialog.h"
#include "platform/ZoomSlider.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/ContigMember.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqdata/TraceComments.h"
#include "seqdata/VectorSeqs.h"
#include "seqwin/SeqFind.h"
#include "seqwin/SeqWindows.h"
#include "seqwin/TraceDoc.h"
#include "seqwin/TraceView.h"
#include "shell/MainFrame.h"
#include "support/TestData.h"
#include "SeqWindowHarness.h"

namespace {

// A snapshot of everything an edit may change; the defaulted == compares every field, so an undo
// that gets any of them wrong fails the comparison.
struct State {
  std::string bases;
  std::vector<int32_t> peaks;
  int64_t left, right;
  bool reversed;
  bool operator==(const State&) const = default;
};

// googletest calls this to print a State on failure: the length, trims and reverse flag, then only
// the first 24 bases and 6 peaks, to keep the message short.
void PrintTo(const State& s, std::ostream* os) {
  *os << "{length " << s.bases.size() << ", trims " << s.left << "," << s.right << ", reversed " << s.reversed
      << ", bases " << s.bases.substr(0, 24) << "..., peaks";
  for (size_t i = 0; i < std::min<size_t>(s.peaks.size(), 6); ++i) *os << " " << s.peaks[i];
  *os << "}";
}

// The residues are copied into a std::string, so later edits do not change a snapshot that has
// already been taken.
State Capture(CTraceSeqDoc* doc) {
  const CTraceSequence& s = doc->GetTraceSequence();
  return {std::string(s.GetResidueView()), s.GetPeakArray(), s.GetLeftTrim(), s.GetRightTrim(), doc->m_bReversed};
}

TEST(TraceDoc, EveryEditUndoesAndRedoes) {
  SeqWindowRun run;
  auto* doc = run.Open<CAbiTraceDoc>(TestDataPath("abif/3730.ab1"));
  ASSERT_NE(doc, nullptr);
  // Every peak must stay in [0, points) after each step, as the loop below checks.
  const int points = doc->GetTraces().GetPointCount();
  struct Step {
    const char* what;
    std::function<void()> edit;
    std::function<void()> check;
  } steps[] = {
      {"replace a base", [&] { doc->ReplaceWithResidue(10, 1, 'N'); },
       [&] { EXPECT_EQ(doc->GetTraceSequence().GetResidueView()[10], 'N'); }},
      {"insert at a sample", [&] { doc->ReplaceWithBase(20, 0, 'A', doc->GetTraceSequence().GetPeak(19) + 2); },
       [&] { EXPECT_EQ(doc->GetTraceSequence().GetPeak(20), doc->GetTraceSequence().GetPeak(19) + 2); }},
      {"delete", [&] { doc->DeleteResidues(5, 3); }, [] {}},
      {"left trim at a sample", [&] { doc->SetLeftTrimAtSample(doc->GetTraceSequence().GetPeak(30)); },
       [&] { EXPECT_GE(doc->GetTraceSequence().GetLeftTrim(), 30); }},
      {"right trim at a sample", [&] { doc->SetRightTrimAtSample(doc->GetTraceSequence().GetPeak(600)); },
       [&] { EXPECT_GE(doc->GetTraceSequence().GetRightTrim(), 600); }},
      {"drag a peak",
       [&] {
         // A drag is the Begin, Set and Commit sequence, which the test treats as one edit.
         doc->BeginPeakMove(40);
         doc->SetPeak(40, doc->GetTraceSequence().GetPeak(40) + 1);
         doc->CommitPeakMove();
       },
       [] {}},
      {"nudge a peak past the start",
       [&] {
         doc->BeginPeakMove(0);
         // Fifty nudges of -1 from base 0's peak must stop at sample 0, never below it.
         for (int i = 0; i < 50; ++i) doc->NudgePeak(0, -1);
         doc->CommitPeakMove();
       },
       [&] { EXPECT_EQ(doc->GetTraceSequence().GetPeak(0), 0); }},
      {"reverse complement", [&] { doc->OnReverseComplement(); }, [&] { EXPECT_TRUE(doc->m_bReversed); }},
      {"copy original", [&] { doc->CopyOriginalToEdited(); },
       [&] { EXPECT_EQ(doc->GetTraceSequence().GetResidueView(), doc->GetOriginalSequence()->GetResidueView()); }},
  };
  // states[0] is the state before any edit, and states[i] is the state after step i.
  std::vector<State> states = {Capture(doc)};
  for (const Step& s : steps) {
    s.edit();
    s.check();
    states.push_back(Capture(doc));
    // Each step must change the snapshot, otherwise its undo would prove nothing.
    EXPECT_NE(states.back(), states[states.size() - 2]) << s.what;
    for (int32_t p : doc->GetTraceSequence().GetPeakArray()) ASSERT_TRUE(p >= 0 && p < points) << s.what;
  }
  EXPECT_TRUE(doc->IsModified());
  // Undoing in reverse order: after undo number i, counted from the end, the document must equal
  // states[i - 1].
  for (size_t i = states.size() - 1; i > 0; --i) {
    doc->OnEditUndo();
    EXPECT_EQ(Capture(doc), states[i - 1]) << "undo of " << steps[i - 1].what;
  }
  // With every edit undone the document is unmodified again.
  EXPECT_FALSE(doc->IsModified());
  // Redo runs forward and must reproduce each snapshot in turn.
  for (size_t i = 1; i < states.size(); ++i) {
    doc->OnEditRedo();
    EXPECT_EQ(Capture(doc), states[i]) << "redo of " << steps[i - 1].what;
  }
}

TEST(TraceDoc, ShowChromatogramAddsOneWindowToTheSequenceEditor) {
  SeqWindowRun run;
  // With these two settings the file opens in the sequence editor alone.
  g_bOpenTracesInSeqEditor = true;
  g_bOpenTracesInTraceView = false;
  auto* doc = run.Open<CAbiTraceDoc>(TestDataPath("abif/3730.ab1"));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->GetViews().size(), 1u);
  EXPECT_NE(dynamic_cast<CNucSeqView*>(doc->GetViews().front()), nullptr);
  // The pump lets the new window finish opening before its views are counted.
  doc->OnShowChromatogram();
  Pump();
  ASSERT_EQ(doc->GetViews().size(), 2u);
  int traceViews = 0;
  for (CView* v : doc->GetViews()) traceViews += dynamic_cast<CTraceView*>(v) != nullptr;
  EXPECT_EQ(traceViews, 1);
  // Asked again, the existing windows come to the front.
  doc->OnShowChromatogram();
  doc->OnShowSequenceEditor();
  // The second requests open nothing new, so there are still two views.
  EXPECT_EQ(doc->GetViews().size(), 2u);
}

TEST(TraceDoc, InformationDialogOfEachKind) {
  SeqWindowRun run;
  struct Case {
    const char* file;
    std::map<int, std::u16string> expected;
    std::vector<int> empty;
  } cases[] = {
      {"abif/no_smpl1.ab1", {}, {kInfoLane, kInfoRunStarted, kInfoRunEnded, kInfoBasecallStart}},
      {"scf/version3.scf", {}, {kInfoRunEnded}},
      {"ztr/3730.ztr", {}, {}},
  };
  for (const Case& c : cases) {
    auto* doc = dynamic_cast<CTraceSeqDoc*>(OpenOneFile(TestDataPath(c.file)));
    ASSERT_NE(doc, nullptr) << c.file;
    TraceInfoItems items;
    doc->FillTraceInfoDlg(items);
    EXPECT_EQ(items.Get(kInfoSample), doc->m_Info.m_strName) << c.file;
    const std::u16string length = items.Get(kInfoLength);
    // rfind(..., 0) == 0 checks that the length item starts with "N bases in M scans. G+C = ".
    EXPECT_EQ(length.rfind(Utf8ToUtf16(std::to_string(doc->GetTraceSequence().GetLength()) + " bases in " +
                                       std::to_string(doc->GetTraces().GetPointCount()) + " scans. G+C = "),
                           0),
              0u)
        << c.file;
    for (int id : c.empty) EXPECT_EQ(items.Get(id), u"") << c.file << " " << id;
  }
  // 3730.ab1: the instrument, dye set and software entries, lane and run dates.
  auto* abi = dynamic_cast<CTraceSeqDoc*>(OpenOneFile(TestDataPath("abif/3730.ab1")));
  ASSERT_NE(abi, nullptr);
  TraceInfoItems items;
  abi->FillTraceInfoDlg(items);
  EXPECT_NE(items.Get(kTraceInfoInstrument), u"");
  EXPECT_NE(items.Get(kTraceInfoDyeSet), u"");
  EXPECT_NE(items.Get(kTraceInfoSoftware), u"");
  EXPECT_EQ(items.Get(kInfoLane), Utf8ToUtf16(std::to_string(abi->m_trace.m_nLane)));
  EXPECT_NE(items.Get(kInfoRunStarted), u"");
  // OK with a new comment marks the document modified and keeps the title.
  const std::u16string title = abi->GetTitle();
  // A hook that returns true stands for OK after the comment has been edited.
  g_pfnTraceInfoHook = [](TraceInfoItems& i, bool) {
    i.SetDlgItemText(kInfoComment, u"checked by hand");
    return true;
  };
  abi->OnTraceInformation();
  g_pfnTraceInfoHook = nullptr;
  EXPECT_EQ(abi->m_Info.m_strComment, u"checked by hand");
  EXPECT_TRUE(abi->IsModified());
  // The new comment leaves the window title as it was.
  EXPECT_EQ(abi->GetTitle(), title);
}

TEST(TraceDoc, InformationDialogShowsTheItemsAndTakesBackSampleAndComment) {
  SeqWindowRun run;
  auto* abi = dynamic_cast<CTraceSeqDoc*>(OpenOneFile(TestDataPath("abif/3730.ab1")));
  ASSERT_NE(abi, nullptr);
  TraceInfoItems filled;
  abi->FillTraceInfoDlg(filled);
  // Cancel: nothing changes.
  CDialog::SetModalHook([](CDialog* d) {
    d->SetDlgItemText(kInfoComment, std::u16string(u"dropped"));
    d->OnCancel();
  });
  abi->OnTraceInformation();
  // The comment typed before Cancel must not reach the document.
  EXPECT_NE(abi->m_Info.m_strComment, u"dropped");
  EXPECT_FALSE(abi->IsModified());
  // OK: every filled item is on its control; the edited sample and comment come back.
  CDialog::SetModalHook([&filled](CDialog* d) {
    EXPECT_EQ(d->m_nIDTemplate, UINT(IDD_TRACE_INFO));
    for (int id : {int(kInfoSample), int(kInfoFile), int(kTraceInfoInstrument), int(kTraceInfoDyeSet),
                   int(kTraceInfoSoftware), int(kInfoLane), int(kInfoRunStarted), int(kInfoLength)}) {
      std::u16string shown;
      d->GetDlgItemText(id, shown);
      EXPECT_EQ(shown, filled.Get(id)) << id;
      EXPECT_NE(shown, u"") << id;
    }
    // The template for this read has no Other Information control.
    EXPECT_EQ(d->GetDlgItem(kTraceInfoOther), nullptr);
    d->SetDlgItemText(kInfoSample, std::u16string(u"sample 7"));
    d->SetDlgItemText(kInfoComment, std::u16string(u"read again"));
    d->OnOK();
  });
  abi->OnTraceInformation();
  EXPECT_EQ(abi->m_Info.m_strName, u"sample 7");
  EXPECT_EQ(abi->m_Info.m_strComment, u"read again");
  EXPECT_TRUE(abi->IsModified());
  // An SCF file shows its comment lines as Other Information.
  auto* scf = dynamic_cast<CTraceSeqDoc*>(OpenOneFile(TestDataPath("scf/version3.scf")));
  ASSERT_NE(scf, nullptr);
  TraceInfoItems scfItems;
  scf->FillTraceInfoDlg(scfItems);
  CDialog::SetModalHook([&scfItems](CDialog* d) {
    // An SCF read opens the other template, the one that does have the Other control.
    EXPECT_EQ(d->m_nIDTemplate, UINT(IDD_TRACE_INFO_SCF));
    ASSERT_NE(d->GetDlgItem(kTraceInfoOther), nullptr);
    std::u16string other;
    d->GetDlgItemText(kTraceInfoOther, other);
    // The same lines, whichever line ends the edit keeps.
    std::u16string expected = scfItems.Get(kTraceInfoOther);
    // Carriage returns are removed from both sides, so the two compare the same whether lines end
    // in CR LF or LF.
    std::erase(other, u'\r');
    std::erase(expected, u'\r');
    EXPECT_NE(other, u"");
    EXPECT_EQ(other, expected);
    d->OnCancel();
  });
  scf->OnTraceInformation();
  CDialog::SetModalHook(nullptr);
}

TEST(TraceDoc, InformationNamesTheListEntriesThatSetTheTrims) {
  SeqWindowRun run;
  auto* doc = dynamic_cast<CTraceSeqDoc*>(OpenOneFile(TestDataPath("scf/version3.scf")));
  ASSERT_NE(doc, nullptr);
  const CVectorSeqs saved = g_VectorSeqs;
  g_VectorSeqs.RemoveAll();
  auto add = [](int32_t id, const char16_t* description) {
    CVectorSeq e;
    e.m_nId = id;
    e.m_description = description;
    g_VectorSeqs.Add(e);
  };
  // An entry with id -1, so that a vector id of -1 can be shown not to match it.
  add(-1, u"not yet numbered");
  add(31, u"pBAD30 flank");
  add(7, u"Illumina adapter");
  const struct {
    int32_t id5, id3;
    const char16_t *shown5, *shown3;
  } cases[] = {
      {31, 7, u"pBAD30 flank", u"Illumina adapter"},
      {7, 7, u"Illumina adapter", u"Illumina adapter"},
      {-1, 31, u"", u"pBAD30 flank"},  // -1 is no match, never the unnumbered entry
      {99, -1, u"", u""},              // an entry since removed from the list
  };
  CTraceSequence& s = doc->GetTraceSequence();
  for (const auto& c : cases) {
    // The ids are set directly on the sequence, and the dialog items look up their descriptions in
    // the list.
    s.m_nVector5Id = c.id5;
    s.m_nVector3Id = c.id3;
    TraceInfoItems items;
    doc->FillTraceInfoDlg(items);
    EXPECT_EQ(items.Get(kInfoVector5), c.shown5) << c.id5;
    EXPECT_EQ(items.Get(kInfoVector3), c.shown3) << c.id3;
  }
  // The dialog shows them on their controls (both templates have them).
  s.m_nVector5Id = 31;
  s.m_nVector3Id = 7;
  std::u16string shown5, shown3;
  CDialog::SetModalHook([&](CDialog* d) {
    d->GetDlgItemText(kInfoVector5, shown5);
    d->GetDlgItemText(kInfoVector3, shown3);
    d->OnCancel();
  });
  doc->OnTraceInformation();
  CDialog::SetModalHook(nullptr);
  // Restored before the checks; EXPECT_EQ does not return, so the order only keeps the list's
  // restoration in one place.
  g_VectorSeqs = saved;
  EXPECT_EQ(shown5, u"pBAD30 flank");
  EXPECT_EQ(shown3, u"Illumina adapter");
}

TEST(TraceDoc, PeakMovesStayInTheTraceAndBetweenNeighbours) {
  SeqWindowRun run;
  auto* doc = run.Open<CScfTraceDoc>(TestDataPath("scf/version3.scf"));
  ASSERT_NE(doc, nullptr);
  // A reference to the peak buffer itself, so the writes below change the document.
  std::vector<int32_t>& peaks = doc->GetTraceSequence().GetPeakBuffer();
  const int points = doc->GetTraces().GetPointCount();
  // Worked cases: between 100 and 102, targets 500 and 0 both end at 101; between 100 and 101 a
  // target of 50 ends at 100; between 100 and 200 a target of 150 is kept.
  struct Case {
    int32_t before, after, target, expected;
  } cases[] = {
      {100, 102, 500, 101}, {100, 102, 0, 101}, {100, 101, 50, 100}, {100, 200, 150, 150},
  };
  for (const Case& c : cases) {
    // Each case sets both neighbours first, then starts base 10 one sample after the left one.
    peaks[9] = c.before;
    peaks[11] = c.after;
    peaks[10] = c.before + 1;
    doc->SetPeak(10, c.target);
    EXPECT_EQ(peaks[10], c.expected) << c.before << " " << c.after << " " << c.target;
  }
  // Beyond the last point a drag is ignored.
  const int64_t last = doc->GetTraceSequence().GetLength() - 1;
  const int32_t was = peaks[size_t(last)];
  // A target past the last point leaves the peak where it was.
  doc->SetPeak(last, points + 5);
  EXPECT_EQ(peaks[size_t(last)], was);
  // A nudge may pass a neighbour but never the trace's end.
  doc->BeginPeakMove(last);
  // Nudging points times from the last base's peak must stop at points - 1.
  for (int i = 0; i < points; ++i) doc->NudgePeak(last, 1);
  EXPECT_EQ(peaks[size_t(last)], points - 1);
  // Ending the move puts it in the undo list.
  doc->CommitPeakMove();
  EXPECT_TRUE(doc->m_undo.CanUndo());
  EXPECT_TRUE(doc->IsModified());
}

TEST(TraceDoc, ProjectReadCopiesTheMember) {
  CContigMember member;
  CChromatogram source;
  CInputFile file(TestDataPath("ztr/3730.ztr"));
  file.TakeLength();
  source.LoadZtr(file);
  member.m_read = source.m_sequence;
  member.m_traces = source.m_traces;
  member.m_name = u"read 1";
  member.m_bReversed = true;
  CAssemblyTraceDoc doc;
  // The document takes the member's name as its title and copies its reverse flag, residues and
  // traces.
  doc.CopyFromContigMember(member);
  EXPECT_EQ(doc.GetTitle(), u"read 1");
  EXPECT_TRUE(doc.m_bReversed);
  EXPECT_EQ(doc.GetTraceSequence().GetResidueView(), source.m_sequence.GetResidueView());
  EXPECT_EQ(doc.GetTraces().GetPointCount(), source.m_traces.GetPointCount());
  EXPECT_EQ(doc.GetTraces().GetChannel(2).m_samples, source.m_traces.GetChannel(2).m_samples);
  // A document copied from a member asks nothing when closed.
  EXPECT_TRUE(doc.SaveModified());
  CCmdUI ui;
  doc.OnUpdateShowChromatogram(&ui);
  EXPECT_TRUE(ui.m_bEnabled);
  CAssemblyTraceDoc empty;
  // A member with no traces leaves Show Chromatogram disabled.
  empty.CopyFromContigMember(CContigMember());
  CCmdUI none;
  empty.OnUpdateShowChromatogram(&none);
  EXPECT_FALSE(none.m_bEnabled);
  // A clipped read opens whole, its clips as the trims.
  CContigMember clipped;
  clipped.m_read = source.m_sequence;
  clipped.m_traces = source.m_traces;
  // Trims 20 and 300 leave 280 bases in the member.
  clipped.ApplyTrims(20, 300);
  ASSERT_EQ(clipped.m_read.GetLength(), 280);
  CAssemblyTraceDoc whole;
  // The document gets back the full read, with 20 and 300 as its left and right trims.
  whole.CopyFromContigMember(clipped);
  EXPECT_EQ(whole.GetTraceSequence().GetResidueView(), source.m_sequence.GetResidueView());
  EXPECT_EQ(whole.GetTraceSequence().GetLeftTrim(), 20);
  EXPECT_EQ(whole.GetTraceSequence().GetRightTrim(), 300);
}

TEST(TraceDoc, SavesAsScfAndAbifThroughTheDocument) {
  SeqWindowRun run;
  auto* doc = run.Open<CZtrTraceDoc>(TestDataPath("ztr/310.ztr"));
  ASSERT_NE(doc, nullptr);
  doc->ReplaceWithResidue(3, 1, 'T');
  for (int type : {int(kFileScf), int(kFileAbif)}) {
    doc->m_nFileType = type;
    // run.dir holds the written files; each one is read back with the loader for its format.
    std::string out = run.dir / (type == kFileScf ? "saved.scf" : "saved.ab1");
    ASSERT_TRUE(doc->WriteSequenceFile(out));
    CChromatogram back;
    CInputFile file(out);
    file.TakeLength();
    if (type == kFileScf)
      back.LoadScf(file);
    else
      back.LoadAbif(file);
    EXPECT_EQ(back.m_sequence.GetResidueView(), doc->GetTraceSequence().GetResidueView()) << type;
    EXPECT_EQ(back.m_name, doc->m_Info.m_strName) << type;
  }
  // Plain nucleotide formats go through the sequence writers.
  doc->m_nFileType = kFileFastaNuc;
  ASSERT_TRUE(doc->WriteSequenceFile(run.dir / "saved.fasta"));
  std::vector<uint8_t> fasta = ReadAllBytes(run.dir / "saved.fasta");
  EXPECT_EQ(fasta.front(), '>');
  doc->m_nFileType = kFileZtr;
  // Writing ZTR is refused, and the call returns false.
  EXPECT_FALSE(doc->WriteSequenceFile(run.dir / "saved.ztr"));
  // File/Save of an SCF document writes its own file in place.
  const std::string copy = run.dir / "copy.scf";
  {
    std::vector<uint8_t> bytes = ReadAllBytes(TestDataPath("scf/version3.scf"));
    CFile f(copy, CFile::modeCreate | CFile::modeWrite);
    f.Write(bytes.data(), bytes.size());
  }
  auto* scf = run.Open<CScfTraceDoc>(copy);
  ASSERT_NE(scf, nullptr);
  scf->ReplaceWithResidue(0, 1, 'C');
  ASSERT_TRUE(scf->IsModified());
  // After the save the document is unmodified, and the file on disk carries the edit.
  ASSERT_TRUE(scf->DoSave(copy, TRUE));
  EXPECT_FALSE(scf->IsModified());
  CChromatogram back;
  CInputFile file(copy);
  file.TakeLength();
  back.LoadScf(file);
  EXPECT_EQ(back.m_sequence.GetResidueView()[0], 'C');
  // The saved SCF's comments contain an EDIT= entry.
  EXPECT_NE(back.m_scfComments.find("EDIT="), std::string::npos);
}

// ------------------------------------------------------------ the view

TEST(TraceViewArithmetic, ZoomStepsAndSamples) {
  // The step changes between 819 and 820.
  EXPECT_EQ(traceview::NumberingStep(819), 50);
  EXPECT_EQ(traceview::NumberingStep(820), 10);
  struct Case {
    int x, zoom;
    int64_t scroll, sample;
  } samples[] = {{0, 2048, 0, 1}, {99, 2048, 10, 110}, {10, 1024, 0, 22}, {10, 8192, 0, 3}};
  for (const Case& c : samples) EXPECT_EQ(traceview::SampleAt(c.x, c.zoom, c.scroll), c.sample) << c.x << " " << c.zoom;
  EXPECT_EQ(traceview::AutoYZoom(1600, 800), 64);
  // With nothing to measure the zoom is 32, the same value the view returns to at full scale.
  EXPECT_EQ(traceview::AutoYZoom(0, 0), 32);
  // Far along a long trace at a high zoom the pixel arithmetic does not overflow.
  EXPECT_EQ(traceview::SampleX(3000000, 10240), int64_t(3000000) * 10240 / 2048);
}

CTraceView* TraceViewOf(CDocument* doc) {
  for (CView* v : doc->GetViews())
    if (auto* t = dynamic_cast<CTraceView*>(v)) return t;
  return nullptr;
}

struct ColourCount {
  int matches = 0;
};

// Exact matches only, on rows from top to bottom, clamped to the image; alpha is masked off on
// both sides.
int CountColour(const QImage& img, int top, int bottom, COLORREF c) {
  int n = 0;
  const QRgb want = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  for (int y = std::max(top, 0); y < std::min(bottom, img.height()); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) ++n;
  return n;
}

class TraceViewTest : public testing::Test {
 protected:
  // The zoom is written to the global before the file opens, so the new view starts with it; 0
  // opens in fit mode, as AStoredXZoomOfZeroOpensInFitMode checks.
  void Open(const char* file, int xZoom = -1) {
    g_bOpenTracesInSeqEditor = false;
    g_bAutoYZoom = true;
    g_nTraceXZoom = xZoom;
    doc = dynamic_cast<CTraceSeqDoc*>(OpenOneFile(TestDataPath(file)));
    ASSERT_NE(doc, nullptr);
    view = TraceViewOf(doc);
    ASSERT_NE(view, nullptr);
    view->GetWidget()->resize(800, 300);
    Pump();
    // The focus is set and pumped so that keyboard tests reach the view.
    view->GetWidget()->setFocus();
    Pump();
  }
  QImage Shot() {
    Pump();
    // grab renders the widget offscreen, so no window needs to be visible on screen.
    return view->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  SeqWindowRun run;
  CTraceSeqDoc* doc = nullptr;
  CTraceView* view = nullptr;
};

TEST_F(TraceViewTest, EachFileShowsFourChannelsAndItsBases) {
  for (const char* file : {"abif/3730.ab1", "scf/version3.scf", "ztr/310.ztr"}) {
    Open(file);
    QImage shot = Shot();
    ASSERT_FALSE(shot.isNull()) << file;
    // Counting only from TraceTop down keeps the coloured base letters above it out of the trace
    // count.
    const int traceTop = view->TraceTop();
    for (int k = 0; k < 4; ++k) {
      const char letter = doc->GetTraces().GetChannel(k).m_base;
      const int index = letter == 'G' ? kColorG : letter == 'A' ? kColorA : letter == 'T' ? kColorT : kColorC;
      EXPECT_GT(CountColour(shot, traceTop, shot.height(), g_DisplayColors[index]), 50) << file << " " << letter;
    }
    int letterPixels = 0;
    // Any pixel darker than gray 160 in the base row counts as letter ink.
    for (int y = view->BaseRowTop(); y < view->BaseRowTop() + view->LineHeight(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (qGray(shot.pixel(x, y)) < 160) ++letterPixels;
    EXPECT_GT(letterPixels, 200) << file;
    // Kept in the build tree for a look.
    const std::string name(file);
    shot.save(QCoreApplication::applicationDirPath() +
              QString::fromStdString("/chromatogram-" + name.substr(name.find('/') + 1) + ".png"));
  }
}

TEST_F(TraceViewTest, TrimShadingZoomAndScroll) {
  Open("abif/3730.ab1");
  CTraceSequence& s = doc->GetTraceSequence();
  s.SetTrims(-1, -1);
  doc->SetLeftTrimAtSample(s.GetPeak(20));
  QImage shot = Shot();
  // More than 4000 pixels in the shade colour show that the region left of the trim is shaded.
  EXPECT_GT(CountColour(shot, 0, shot.height(), 0xD7FFFF), 20 * 200) << "left trim shaded";
  // The X slider at 0 fits the whole trace and never enlarges.
  const int points = doc->GetTraces().GetPointCount();
  NMSLIDER n;
  n.idFrom = IDC_XZOOM_SLIDER;
  n.value = 0;
  view->SendMessage(WM_NOTIFY, IDC_XZOOM_SLIDER, LPARAM(&n));
  EXPECT_TRUE(view->m_bFitMode);
  // The fitted zoom is width * 2048 / points, and at least 1; an 800-pixel client and 16302 points
  // give 100.
  EXPECT_EQ(view->m_nXZoom, std::max<int>(1, int(int64_t(view->ClientWidth()) * 2048 / points)));
  const int fitted = view->m_nXZoom;
  // Focus puts the zoom in use on the slider, not the 0 of fit mode.
  ASSERT_NE(g_TraceBars.xSlider, nullptr);
  // The track length is needed to turn a zoom into a slider position.
  const int track = g_TraceBars.xSlider->GetTrackLength();
  // Losing and regaining the focus is what puts this view's zoom back on the shared slider.
  view->GetWidget()->clearFocus();
  Pump();
  view->GetWidget()->setFocus();
  Pump();
  EXPECT_EQ(g_TraceBars.xSlider->GetPosition(), XSliderPosition(fitted, track));
  EXPECT_NE(g_TraceBars.xSlider->GetPosition(), XSliderPosition(0, track));
  // In fit mode a wider window keeps the zoom; a narrower one shrinks it to fit.
  view->GetWidget()->resize(1600, 300);
  Pump();
  EXPECT_EQ(view->m_nXZoom, fitted);
  view->GetWidget()->resize(400, 300);
  Pump();
  EXPECT_EQ(view->m_nXZoom, std::max<int>(1, int(int64_t(view->ClientWidth()) * 2048 / points)));
  EXPECT_LT(view->m_nXZoom, fitted);
  // An explicit zoom leaves fit mode and is stored in the global for the next window.
  n.value = 4096;
  view->SendMessage(WM_NOTIFY, IDC_XZOOM_SLIDER, LPARAM(&n));
  EXPECT_FALSE(view->m_bFitMode);
  EXPECT_EQ(view->m_nXZoom, 4096);
  EXPECT_EQ(g_nTraceXZoom, 4096);
  // End and Home.
  view->OnKeyDown(VK_END, 1, 0);
  // End scrolls so that the last visible samples end 8 past the last point.
  EXPECT_EQ(view->m_nScroll, points - view->VisibleSamples() + 8);
  view->OnKeyDown(VK_HOME, 1, 0);
  EXPECT_EQ(view->m_nScroll, 0);
  // Auto Y-Zoom: the largest sample in view fills the band.
  const int h = doc->GetTraces().GetMaxInRange(0, int(view->VisibleSamples()));
  EXPECT_EQ(view->m_nYZoom, traceview::AutoYZoom(doc->GetTraces().GetMaximum(), h));
  // Y slider.
  n.idFrom = IDC_YZOOM_SLIDER;
  n.value = 0;
  view->SendMessage(WM_NOTIFY, IDC_YZOOM_SLIDER, LPARAM(&n));
  // A Y slider at 0 gives the smallest zoom, 1.
  EXPECT_EQ(view->m_nYZoom, 1);
}

TEST_F(TraceViewTest, AStoredXZoomOfZeroOpensInFitMode) {
  Open("ztr/3730.ztr", 0);
  EXPECT_TRUE(view->m_bFitMode);
  const int points = doc->GetTraces().GetPointCount();
  EXPECT_EQ(view->m_nXZoom, std::max<int>(1, int(int64_t(view->ClientWidth()) * 2048 / points)));
  // Mouse editing is off in fit mode.
  const int64_t len = doc->GetTraceSequence().GetLength();
  // A click on the base row in fit mode selects nothing and does not change the read.
  view->OnLButtonDown(0, CPoint(100, view->BaseRowTop() + 2));
  EXPECT_EQ(view->m_nSelection, -1);
  EXPECT_EQ(doc->GetTraceSequence().GetLength(), len);
}

TEST_F(TraceViewTest, StatusTextNumbersFromTheOrigin) {
  Open("abif/3730.ab1");
  const CTraceSequence& s = doc->GetTraceSequence();
  struct Case {
    int64_t selection;
    int32_t caret;
    bool setOrigin;
    std::string expected;
  } cases[] = {
      {0, -1, false, "Base 1  Quality " + std::to_string(*s.GetQualityData(0))},
      {10, -1, true, "Base 1  Quality " + std::to_string(*s.GetQualityData(10))},
      {12, -1, false, "Base 3  Quality " + std::to_string(*s.GetQualityData(12))},
      {-1, 345, false, "X: 345"},
      {-1, -1, false, ""},
  };
  for (const Case& c : cases) {
    view->m_nSelection = c.selection;
    view->m_nCaret = c.caret;
    if (c.setOrigin) view->OnSetOrigin();
    view->UpdateStatusText();
    EXPECT_EQ(Utf16ToUtf8(view->m_strStatus), c.expected) << c.selection;
  }
}

TEST_F(TraceViewTest, ClickTypeAndDeleteThroughTheKeyboard) {
  Open("scf/version3.scf");
  // Continuous editing is turned on before typing, so a typed base moves the selection to the next
  // base.
  g_bContinuousEdit = true;
  CTraceSequence& s = doc->GetTraceSequence();
  // A click on the base row at base 5's peak selects it.
  const int x = int(traceview::SampleX(s.GetPeak(5) - view->m_nScroll, view->m_nXZoom));
  const int y = view->BaseRowTop() + view->LineHeight() / 2;
  QWidget* area = static_cast<QAbstractScrollArea*>(view->GetWidget())->viewport();
  QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
  ASSERT_EQ(view->m_nSelection, 5);
  const std::string before(s.GetResidueView());
  // The typed N replaces the base in lower case, and the selection moves on to base 6.
  QTest::keyClick(view->GetWidget(), Qt::Key_N);
  EXPECT_EQ(s.GetResidueView()[5], 'n');
  EXPECT_EQ(view->m_nSelection, 6);
  QTest::keyClick(view->GetWidget(), Qt::Key_Delete);
  EXPECT_EQ(s.GetLength(), int64_t(before.size()) - 1);
  // A digit is not a base.
  QTest::keyClick(view->GetWidget(), Qt::Key_5);
  EXPECT_EQ(s.GetLength(), int64_t(before.size()) - 1);
  // Two undos, one for the delete and one for the typed base, bring back the original read.
  doc->OnEditUndo();
  doc->OnEditUndo();
  EXPECT_EQ(std::string(s.GetResidueView()), before);
  // A click between two bases far enough apart sets a caret; typing inserts a base there.
  int64_t gap = -1;
  // Looks for the first pair of neighbouring peaks more than 14 pixels apart, so a click between
  // them falls on no base.
  for (int64_t i = 1; i + 1 < s.GetLength() && gap < 0; ++i)
    if (traceview::SampleX(s.GetPeak(i + 1) - s.GetPeak(i), view->m_nXZoom) > 14) gap = i;
  ASSERT_GE(gap, 0);
  view->m_nSelection = -1;
  const int32_t mid = (s.GetPeak(gap) + s.GetPeak(gap + 1)) / 2;
  // Scrolling 100 samples before the midpoint puts it inside the window.
  view->ScrollToSample(mid - 100);
  const int cx = int(traceview::SampleX(mid - view->m_nScroll, view->m_nXZoom));
  QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(cx, y));
  ASSERT_EQ(view->m_nSelection, -1);
  ASSERT_GE(view->m_nCaret, 0);
  const int32_t caret = view->m_nCaret;
  const std::string beforeInsert(s.GetResidueView());
  QTest::keyClick(view->GetWidget(), Qt::Key_G);
  EXPECT_EQ(s.GetLength(), int64_t(beforeInsert.size()) + 1);
  // The inserted base becomes base gap + 1, with its peak at the caret's sample.
  EXPECT_EQ(s.GetResidueView()[size_t(gap + 1)], 'g');
  EXPECT_EQ(s.GetPeak(gap + 1), caret);
  // The new base is the selection, so the next letter overwrites it and
  // leaves the original bases alone.
  EXPECT_EQ(view->m_nSelection, gap + 1);
  EXPECT_EQ(view->m_nCaret, -1);
  QTest::keyClick(view->GetWidget(), Qt::Key_T);
  EXPECT_EQ(s.GetLength(), int64_t(beforeInsert.size()) + 1);
  EXPECT_EQ(s.GetResidueView()[size_t(gap + 1)], 't');
  // The bases after the new one are unchanged, which shows the T overwrote only the inserted base.
  EXPECT_EQ(s.GetResidueView().substr(size_t(gap + 2)), std::string_view(beforeInsert).substr(size_t(gap + 1)));
  doc->OnEditUndo();
  doc->OnEditUndo();
  EXPECT_EQ(std::string(s.GetResidueView()), beforeInsert);
  // Tab finds the next N; past the last one the selection stays.
  doc->ReplaceWithResidue(50, 1, 'N');
  view->m_nSelection = -1;
  QTest::keyClick(view->GetWidget(), Qt::Key_Tab);
  EXPECT_EQ(view->m_nSelection, 50);
  QTest::keyClick(view->GetWidget(), Qt::Key_Tab);
  EXPECT_EQ(view->m_nSelection, 50);
}

// The status bar names the selected base after each step: a typed base
// moves the selection on, Edit/Undo and Edit/Redo from the main window
// move it back and forth, and the pane follows with the base's quality.
TEST_F(TraceViewTest, TheStatusBarFollowsTheSelectionThroughUndoAndRedo) {
  Open("abif/3730.ab1");
  g_bContinuousEdit = true;
  CTraceSequence& s = doc->GetTraceSequence();
  ASSERT_TRUE(s.HasQuality());
  CMainFrame* main = CMainFrame::Get();
  // Pane 1 is read through the main window's status bar, the one the user sees.
  auto pane = [&] { return Utf16ToUtf8(main->GetStatusBar()->GetPaneText(1)); };
  auto expected = [&](int64_t base) {
    // Bases are numbered from the origin, counting from 1.
    return "Base " + std::to_string(base - doc->m_nOrigin + 1) + "  Quality " + std::to_string(int(s.GetQuality(base)));
  };
  ASSERT_EQ(doc->m_nOrigin, 0);
  // Scrolling puts base 38's peak 100 samples into the window, so the click below lands on it.
  view->ScrollToSample(std::max<int32_t>(0, s.GetPeak(38) - 100));
  const int x = int(traceview::SampleX(s.GetPeak(38) - view->m_nScroll, view->m_nXZoom));
  const int y = view->BaseRowTop() + view->LineHeight() / 2;
  QWidget* area = static_cast<QAbstractScrollArea*>(view->GetWidget())->viewport();
  QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
  ASSERT_EQ(view->m_nSelection, 38);
  EXPECT_EQ(pane(), expected(38));
  QTest::keyClick(view->GetWidget(), Qt::Key_N);
  ASSERT_EQ(view->m_nSelection, 39);
  EXPECT_EQ(pane(), expected(39));
  // Undo and Redo are sent to the main window rather than the document, so they travel the command
  // path the menu uses.
  main->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  EXPECT_EQ(view->m_nSelection, 38);
  EXPECT_EQ(pane(), expected(view->m_nSelection));
  EXPECT_NE(s.GetResidueView()[38], 'n');
  main->SendMessage(WM_COMMAND, ID_EDIT_REDO, 0);
  Pump();
  EXPECT_EQ(s.GetResidueView()[38], 'n');
  EXPECT_EQ(pane(), expected(view->m_nSelection));
}

TEST_F(TraceViewTest, ReverseComplementAutoYZoomOffAndCopies) {
  Open("abif/3730.ab1");
  const int64_t len = doc->GetTraceSequence().GetLength();
  view->m_nSelection = 100;
  const char before = doc->GetTraceSequence().GetResidueView()[100];
  doc->OnReverseComplement();
  // Reverse complementing maps base i to len - 1 - i, and the selection moves with its base.
  ASSERT_EQ(view->m_nSelection, len - 1 - 100);
  EXPECT_EQ(doc->GetTraceSequence().GetResidueView()[size_t(view->m_nSelection)], Complement(before));
  // The selected base is scrolled into view.
  const int32_t peak = doc->GetPeakClamped(view->m_nSelection);
  EXPECT_LE(view->m_nScroll, peak);
  EXPECT_GE(view->m_nScroll + view->VisibleSamples(), peak);
  // Auto Y-Zoom off: back to full scale.
  view->OnAutoYZoom();
  EXPECT_FALSE(g_bAutoYZoom);
  EXPECT_EQ(view->m_nYZoom, 32);
  view->OnAutoYZoom();
  EXPECT_TRUE(g_bAutoYZoom);
  // Copies take the trimmed range.
  doc->SetLeftTrim(10);
  doc->SetRightTrim(30);
  view->OnCopyFasta();
  const std::string fasta = QGuiApplication::clipboard()->text().toStdString();
  // Trims 10 and 30 cover bases 10 to 29, the 20 bases the copies must hold.
  const std::string trimmed(doc->GetTraceSequence().GetResidueView().substr(10, 20));
  EXPECT_EQ(fasta.rfind(">", 0), 0u);
  EXPECT_NE(fasta.find(trimmed), std::string::npos);
  view->OnEditCopy();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString().substr(0, 20), trimmed);
}

TEST_F(TraceViewTest, FormatSequenceTakesTheWholeRead) {
  Open("abif/3730.ab1");
  const CSeqAnalysisCommands saved = g_SeqAnalysisCommands;
  // With no command installed, the menu item is disabled.
  g_SeqAnalysisCommands.formatSequence = nullptr;
  CCmdUI ui;
  ASSERT_TRUE(view->OnCmdMsg(ID_FORMAT_SEQUENCE, CN_UPDATE_COMMAND_UI, &ui, nullptr));
  EXPECT_FALSE(ui.m_bEnabled);
  // Static, so the lambda can record the call without captures.
  static CSeqDoc* formatted;
  static int64_t range[2];
  formatted = nullptr;
  g_SeqAnalysisCommands.formatSequence = [](CSeqDoc* d, int64_t from, int64_t to) {
    formatted = d;
    range[0] = from;
    range[1] = to;
  };
  CCmdUI enabled;
  view->OnCmdMsg(ID_FORMAT_SEQUENCE, CN_UPDATE_COMMAND_UI, &enabled, nullptr);
  EXPECT_TRUE(enabled.m_bEnabled);
  // A selected base and trims do not narrow it.
  doc->SetLeftTrim(10);
  doc->SetRightTrim(30);
  view->m_nSelection = 12;
  EXPECT_TRUE(view->OnCmdMsg(ID_FORMAT_SEQUENCE, CN_COMMAND, nullptr, nullptr));
  g_SeqAnalysisCommands = saved;
  EXPECT_EQ(formatted, doc);
  // -1 for both ends asks for the whole read, whatever the selection or the trims.
  EXPECT_EQ(range[0], -1);
  EXPECT_EQ(range[1], -1);
}

// The Find dialog searches the chromatogram that last took the focus; the
// hits of GAGGGCGAG in 3730.ab1 (bases 150, 156 and 864) are fuzznuc's.
TEST_F(TraceViewTest, FindDialogSearchesTheFocusedRead) {
  Open("abif/3730.ab1");
  const CTraceSequence& s = doc->GetTraceSequence();
  const int64_t len = s.GetLength();
  CSeqFindDlg& dlg = g_SeqFindDlg;
  // Clearing the target first means that only the focus event below can make this view the target.
  dlg.ClearTarget(dlg.GetTarget());
  view->OnSetFocus(nullptr);
  ASSERT_EQ(dlg.GetTarget(), view);
  dlg.ShowWindowOrCreate();
  ASSERT_NE(dlg.GetWidget(), nullptr);
  dlg.SetDlgItemText(IDC_FIND_PATTERN, u"GAGGGCGAG");
  dlg.CheckDlgButton(IDC_FIND_REVCOMP, 0);
  dlg.CheckDlgButton(IDC_FIND_TRANSLATION, 0);
  dlg.OnInTranslation();
  dlg.CheckRadioButton(IDC_FIND_EXACT, IDC_FIND_ALIGN, IDC_FIND_EXACT);
  view->m_nSelection = 500;
  dlg.OnFindFirst();
  // Selections count from 0, so the hit at base 150 selects 149.
  EXPECT_EQ(view->m_nSelection, 149);
  EXPECT_EQ(view->m_nCaret, -1);
  dlg.OnFindNextButton();
  EXPECT_EQ(view->m_nSelection, 155);
  dlg.OnFindNextButton();
  ASSERT_EQ(view->m_nSelection, 863);
  // The hit is scrolled into view.
  const int32_t peak = doc->GetPeakClamped(863);
  EXPECT_LE(view->m_nScroll, peak);
  EXPECT_GE(view->m_nScroll + view->VisibleSamples(), peak);
  // No further hit: the selection stays.
  dlg.OnFindNextButton();
  EXPECT_EQ(view->m_nSelection, 863);
  dlg.OnFindPrevious();
  EXPECT_EQ(view->m_nSelection, 155);
  // A start outside the read stops without a search.
  view->m_nSelection = 0;
  dlg.OnFindPrevious();
  // Searching backwards from base 0, or forwards from the last base, has nowhere to go, and the
  // selection stays.
  EXPECT_EQ(view->m_nSelection, 0);
  view->m_nSelection = len - 1;
  dlg.OnFindNextButton();
  EXPECT_EQ(view->m_nSelection, len - 1);
  // With a caret the search starts at the base after it, or before that
  // base backwards; with neither, at the first base.
  struct Case {
    int32_t caret;
    bool backwards;
    int64_t expected;
  } cases[] = {
      {s.GetPeak(155) - 1, false, 155},
      {s.GetPeak(155) - 1, true, 149},
      {s.GetPeak(155), false, 863},
      {s.GetPeak(155), true, 155},
      {-1, false, 149},
  };
  for (const Case& c : cases) {
    view->m_nSelection = -1;
    view->m_nCaret = c.caret;
    if (c.backwards) dlg.OnFindPrevious();
    else dlg.OnFindNextButton();
    EXPECT_EQ(view->m_nSelection, c.expected) << c.caret << " " << c.backwards;
    EXPECT_EQ(view->m_nCaret, -1);
  }
  // F3 with the dialog closed searches this read with the stored options.
  dlg.OnCancel();
  ASSERT_EQ(dlg.GetWidget(), nullptr);
  view->m_nSelection = 149;
  // F3 with the dialog closed uses the stored pattern and searches forward from the selection.
  view->SendMessage(WM_COMMAND, ID_FIND_NEXT, 0);
  EXPECT_EQ(view->m_nSelection, 155);
  // In translation: MVSKGEE is coded from bases 48 and 768 (two copies of
  // the same reading frame's start); a hit selects its first base.
  dlg.m_bInTranslation = true;
  dlg.m_strNucPattern = "MVSKGEE";
  view->SendMessage(WM_COMMAND, ID_FIND_NEXT, 0);
  // Searching forward from 155, the translated hit found is at 767.
  EXPECT_EQ(view->m_nSelection, 767);
  // From the start the search finds the first copy, at 47.
  dlg.m_bFromStart = true;
  view->FindNext(&dlg);
  EXPECT_EQ(view->m_nSelection, 47);
  dlg.m_bInTranslation = false;
  dlg.m_bFromStart = false;
}

// Translate All and Reversed All from the window's menu: the whole read's
// frames 1 and -1 as transeq gives them (-1 with -alternative: from the last
// base; transeq's last X, the incomplete codon, left out). The window is
// named after the run's sample.
TEST_F(TraceViewTest, TranslateAllFromTheMenuOpensTheProtein) {
  Open("abif/3730.ab1");
  ASSERT_EQ(doc->GetTraceSequence().GetLength(), 1165);
  struct Case {
    UINT id;
    const char16_t* title;
    const char* head;
    const char* tail;
  } cases[] = {
      {ID_TRANSLATE_ALL, u"226032_C-ME-18_pCAGseqF translation 1-1165", "GRAXXFGKN*ALWPQPW*ARARRITWPSSRSSCASRCTWR",
       "XSRATPW*TASS*KGHRTF"},
      {ID_TRANSLATE_REV_ALL, u"226032_C-ME-18_pCAGseqF translation 1166-0",
       "ERCXAPFSSMRFTRVSPSNFTSARVL*LPSSLKKMVRSWT", "LLTMVVAIELNSCQNXXLA"},
  };
  ASSERT_TRUE(g_TraceBars.menus.Built());
  for (const Case& c : cases) {
    // The item in the window's Analysis/Translate submenu.
    QAction* item = nullptr;
    // Walks submenus recursively and keeps the action whose data is the command id.
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
      for (QAction* a : m->actions())
        if (a->menu()) walk(a->menu());
        else if (a->data().toUInt() == c.id) item = a;
    };
    for (const QPointer<QMenu>& m : g_TraceBars.menus.menus)
      if (m) walk(m);
    ASSERT_NE(item, nullptr) << c.id;
    CCmdUI ui;
    ASSERT_TRUE(view->OnCmdMsg(c.id, CN_UPDATE_COMMAND_UI, &ui, nullptr));
    EXPECT_TRUE(ui.m_bEnabled);
    // Documents are counted before and after, so that exactly one new protein document is checked.
    const size_t before = g_pProtSeqTemplate->GetDocuments().size();
    item->trigger();
    Pump();
    ASSERT_EQ(g_pProtSeqTemplate->GetDocuments().size(), before + 1) << c.id;
    auto* prot = dynamic_cast<CProtSeqDoc*>(g_pProtSeqTemplate->GetDocuments().back());
    ASSERT_NE(prot, nullptr);
    const std::string protein(prot->m_Sequence.GetResidueView());
    // 1165 bases make 388 whole codons; the incomplete codon at the end is left out.
    EXPECT_EQ(protein.size(), 388u);
    EXPECT_EQ(protein.substr(0, std::strlen(c.head)), c.head);
    EXPECT_EQ(protein.substr(protein.size() - std::strlen(c.tail)), c.tail);
    EXPECT_EQ(prot->GetTitle(), c.title);
    // The chromatogram stays the active window for the next command.
    view->GetParentFrame()->ActivateFrame();
    view->GetWidget()->setFocus();
    Pump();
  }
}

}  // namespace

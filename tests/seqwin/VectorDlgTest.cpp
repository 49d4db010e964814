// The vector list dialogs driven offscreen: sorting by the column headers,
// editing, refusing text the list file cannot keep, Remove and the two
// settings that wait for OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeView>
#include <algorithm>

#include "SeqWindowHarness.h"
#include "platform/ListCtrl.h"
#include "resources/ResourceIds.h"
#include "seqdata/Alignment.h"
#include "seqwin/VectorDlg.h"
#include "shell/MainFrame.h"
#include "support/TestData.h"
#include "support/DialogTextsFit.h"

namespace {
CVectorSeq Entry(const char16_t* description, const char* bases, bool adapter = false) {
  CVectorSeq e;
  e.m_nId = 0;
  e.m_description = description;
  e.m_bases = bases;
  e.m_bAdapter = adapter;
  return e;
}

std::vector<std::u16string> Column(CListCtrl* list, int column) {
  std::vector<std::u16string> out;
  for (int i = 0; i < list->GetItemCount(); ++i) out.push_back(list->GetItemText(i, column));
  return out;
}

void ClickHeader(CVectorSeqDlg* dlg, int column) {
  NMLISTVIEW hdr;
  hdr.iSubItem = column;
  LRESULT result = 0;
  dlg->OnColumnClick(&hdr.hdr, &result);
}

struct HookGuard {
  explicit HookGuard(CDialog::ModalHook hook) { CDialog::SetModalHook(std::move(hook)); }
  ~HookGuard() { CDialog::SetModalHook(nullptr); }
};
}  // namespace

TEST(VectorDlg, HeadersSortByDescriptionOrBases) {
  SeqWindowRun run;
  CVectorSeqs list;
  list.Add(Entry(u"beta", "GGGG"));
  list.Add(Entry(u"Alpha", "tttt", true));
  list.Add(Entry(u"gamma", "AAAA"));
  using Names = std::vector<std::u16string>;
  std::vector<Names> seen;
  HookGuard hook([&](CDialog* d) {
    auto* dlg = dynamic_cast<CVectorSeqDlg*>(d);
    if (!dlg) return;
    seen.push_back(Column(dlg->List(), 0));  // opened: by description
    ClickHeader(dlg, 1);                      // bases ascending
    seen.push_back(Column(dlg->List(), 0));
    ClickHeader(dlg, 1);                      // bases descending
    seen.push_back(Column(dlg->List(), 0));
    ClickHeader(dlg, 2);                      // Type sorts by description
    seen.push_back(Column(dlg->List(), 0));
    ClickHeader(dlg, 3);                      // so does Location
    seen.push_back(Column(dlg->List(), 0));
    EXPECT_EQ(Column(dlg->List(), 2), (Names{u"Adapter", u"Vector", u"Vector"}));
    EXPECT_EQ(Column(dlg->List(), 3), (Names{u"5' End", u"5' End", u"5' End"}));
    dlg->EndDialog(IDCANCEL);
  });
  CVectorSeqDlg dlg(&list);
  dlg.DoModal();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], (Names{u"Alpha", u"beta", u"gamma"}));
  EXPECT_EQ(seen[1], (Names{u"gamma", u"beta", u"Alpha"}));
  EXPECT_EQ(seen[2], (Names{u"Alpha", u"beta", u"gamma"}));
  EXPECT_EQ(seen[3], (Names{u"Alpha", u"beta", u"gamma"}));
  EXPECT_EQ(seen[4], (Names{u"Alpha", u"beta", u"gamma"}));
}

TEST(VectorDlg, EditEnablesAndRefusesWhatTheFileCannotKeep) {
  SeqWindowRun run;
  CVectorSeqs list;
  CVectorSeq off = Entry(u"pUC", "ACGT");
  off.m_bEnabled = false;
  off.m_nId = 77;
  list.Add(off);
  // What is kept must read back the same from the list file.
  struct Case {
    const char16_t *description, *bases;
    bool refused;
    const char16_t* kept;  // the description stored
  } cases[] = {
      {u"a;b", u"ACGT", true, nullptr},
      {u"ab", u"AC\nGT", true, nullptr},
      {u"ab", u"AC\rGT", true, nullptr},
      {u"ab", u"AC;GT", true, nullptr},
      {u"ab", u"ACGT\u00C9", true, nullptr},
      {u"ab", u"\uFF21CGT", true, nullptr},
      {u"ab", u"5ACGT", true, nullptr},
      {u"ab", u"AC GT", true, nullptr},
      {u"ab", u"AC-GT", true, nullptr},
      {u"  pUC19 rev  ", u"ACGT", false, u"pUC19 rev"},
      {u"\u00E9t\u00E9\t", u"GGCC", false, u"\u00E9t\u00E9\t"},
      {u"   ", u"T", false, u""},
      {u"", u"acgtN", false, u""},
  };
  for (const Case& c : cases) {
    bool ended = false;
    HookGuard hook([&](CDialog* d) {
      d->SetDlgItemText(IDC_VECTOR_DESCRIPTION, c.description);
      d->SetDlgItemText(IDC_VECTOR_BASES, c.bases);
      d->CheckRadioButton(IDC_VECTOR_KIND_VECTOR, IDC_VECTOR_KIND_ADAPTER, IDC_VECTOR_KIND_ADAPTER);
      d->SendMessage(WM_COMMAND, IDOK, 0);
      ended = d->GetWidget() == nullptr || !d->GetWidget()->isVisible();
      if (!ended) d->EndDialog(IDCANCEL);
    });
    const BOOL ok = EditVectorEntry(list, 0);
    EXPECT_EQ(ok, !c.refused) << Utf16ToUtf8(c.description) << "/" << Utf16ToUtf8(c.bases);
    EXPECT_EQ(ended, !c.refused);
    if (c.refused) continue;
    EXPECT_EQ(list.GetAt(0).m_description, c.kept);
    CVectorSeqs back;
    back.ParseText(list.FormatText());
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.GetAt(0).m_description, list.GetAt(0).m_description);
    EXPECT_EQ(back.GetAt(0).m_bases.GetResidueView(), list.GetAt(0).m_bases.GetResidueView());
    EXPECT_EQ(std::string(list.GetAt(0).m_bases.GetResidueView()), Utf16ToUtf8(c.bases));
  }
  const CVectorSeq& e = list.GetAt(0);
  EXPECT_TRUE(e.m_bEnabled);  // editing enables the entry again
  EXPECT_TRUE(e.m_bAdapter);
  EXPECT_EQ(e.m_nId, 77);
  EXPECT_EQ(e.m_description, u"");
  EXPECT_EQ(std::string(e.m_bases.GetResidueView()), "acgtN");  // as typed
  // The saved list reads back with the empty description in its place.
  CVectorSeqs again;
  again.ParseText(list.FormatText());
  ASSERT_EQ(again.GetCount(), 1);
  EXPECT_EQ(std::string(again.GetAt(0).m_bases.GetResidueView()), "acgtN");
  // A new entry gets a positive id unused in the list.
  HookGuard hook([&](CDialog* d) {
    d->SetDlgItemText(IDC_VECTOR_DESCRIPTION, u"new");
    d->SetDlgItemText(IDC_VECTOR_BASES, u"GATTACA");
    d->SendMessage(WM_COMMAND, IDOK, 0);
  });
  ASSERT_TRUE(EditVectorEntry(list, -1));
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_GT(list.GetAt(1).m_nId, 0);
  EXPECT_NE(list.GetAt(1).m_nId, 77);
}

TEST(VectorDlg, SettingsWaitForOkAndRemoveNeedsASelection) {
  SeqWindowRun run;
  CVectorSeqs list;
  list.Add(Entry(u"one", "ACGT"));
  g_nVectorScore = 85;
  g_bCutoffVector = false;
  struct Case {
    const char16_t* score;
    bool ok;
    int expectedScore;
  } cases[] = {{u"90", true, 90}, {u"x", true, 0}, {u"70", false, 0}};
  for (const Case& c : cases) {
    HookGuard hook([&](CDialog* d) {
      auto* dlg = dynamic_cast<CVectorSeqDlg*>(d);
      if (!dlg) return;
      dlg->OnRemove();  // nothing selected: nothing asked, nothing removed
      EXPECT_EQ(list.GetCount(), 1);
      d->SetDlgItemText(IDC_VECTOR_SCORE, c.score);
      d->CheckDlgButton(IDC_VECTOR_CUTOFF, 1);
      d->SendMessage(WM_COMMAND, c.ok ? IDOK : IDCANCEL, 0);
    });
    CVectorSeqDlg dlg(&list);
    dlg.DoModal();
    EXPECT_EQ(g_nVectorScore, c.expectedScore) << Utf16ToUtf8(c.score);
    EXPECT_EQ(dlg.m_bChanged, 0);
  }
  EXPECT_TRUE(g_bCutoffVector);
  // Remove asks, then takes the entry out at once; Cancel keeps the removal.
  AfxSetMessageBoxHook([](const std::u16string&, UINT) { return IDOK; });
  HookGuard hook([&](CDialog* d) {
    auto* dlg = dynamic_cast<CVectorSeqDlg*>(d);
    if (!dlg) return;
    dlg->List()->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    dlg->OnRemove();
    d->SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  CVectorSeqDlg dlg(&list);
  dlg.DoModal();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(dlg.m_bChanged, 1);
}

TEST(VectorDlg, EveryColumnShowsItsWholeTextInALargerFont) {
  SeqWindowRun run;
  LargerAppFont larger;
  CVectorSeqs list;
  const struct {
    const char16_t* description;
    const char* bases;
    int location;
  } entries[] = {{u"pUC19 forward primer site", "GTAAAACGACGGCCAGT", 1},
                 {u"M13", "CAGGAAACAGCTATGAC", 0},
                 {u"Illumina adapter", "AGATCGGAAGAGC", 3}};
  for (const auto& e : entries) {
    CVectorSeq v = Entry(e.description, e.bases, e.location == 3);
    v.m_nLocation = e.location;
    list.Add(v);
  }
  std::vector<std::string> cut;
  bool anchoredShown = false;
  HookGuard hook([&](CDialog* d) {
    auto* dlg = dynamic_cast<CVectorSeqDlg*>(d);
    if (!dlg) return;
    Pump();
    const std::vector<std::u16string> locations = Column(dlg->List(), 3);
    anchoredShown = std::find(locations.begin(), locations.end(), u"5' End (anchored)") != locations.end();
    cut = TextsCutOff(d->GetWidget());
    dlg->EndDialog(IDCANCEL);
  });
  CVectorSeqDlg dlg(&list);
  dlg.DoModal();
  EXPECT_TRUE(anchoredShown);
  EXPECT_TRUE(cut.empty()) << JoinLines(cut);
}

namespace {
// Drags the right edge of a list column's header by dx pixels, as a user
// does with the mouse.
void DragColumnEdge(QTreeView* tree, int column, int dx) {
  QHeaderView* header = tree->header();
  QWidget* vp = header->viewport();
  const QPoint from(header->sectionViewportPosition(column) + header->sectionSize(column) - 1, vp->height() / 2);
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, vp->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, from + QPoint(dx / 2, 0), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, from + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
  Pump();
}
}  // namespace

// Options/Vector/Adapter Sequences with the whole 4.9 kb pBAD30 plasmid in
// the list: every column's header stays in sight, the plasmid's bases are
// elided while the primers show whole, and a column the user narrowed keeps
// its width when the dialog opens again and when the list is refilled.
TEST(VectorDlg, AWholePlasmidEntryLeavesEveryColumnHeaderInSight) {
  SeqWindowRun run;
  ASSERT_TRUE(run.started);
  auto* plasmid = run.Open<CNucSeqDoc>(TestDataPath("genbank/pBAD30.gb"));
  ASSERT_NE(plasmid, nullptr);
  const std::string bases(plasmid->GetNucSequence().GetResidueView());
  ASSERT_GT(bases.size(), 4800u);
  plasmid->OnCloseDocument();
  Pump();
  const CVectorSeqs kept = g_VectorSeqs;
  struct Restore {
    const CVectorSeqs& list;
    ~Restore() { g_VectorSeqs = list; }
  } restore{kept};
  g_VectorSeqs.Add(Entry(u"pUC19 forward primer site", "GTAAAACGACGGCCAGT"));
  g_VectorSeqs.Add(Entry(u"pBAD30", bases.c_str()));

  struct Seen {
    std::vector<int> widths;
    std::vector<std::string> hidden;  // headers not wholly in sight
    std::vector<std::string> cut;     // texts not shown whole
  };
  auto look = [](CVectorSeqDlg* dlg) {
    Seen seen;
    QTreeView* tree = dlg->List()->GetTree();
    QHeaderView* header = tree->header();
    const QFontMetrics fm = tree->fontMetrics();
    for (int c = 0; c < header->count(); ++c) {
      seen.widths.push_back(header->sectionSize(c));
      const int left = header->sectionViewportPosition(c);
      if (left < 0 || left + header->sectionSizeHint(c) > tree->viewport()->width())
        seen.hidden.push_back(tree->model()->headerData(c, Qt::Horizontal).toString().toStdString());
      for (int r = 0; r < tree->model()->rowCount(); ++r) {
        const QString text = tree->model()->index(r, c).data().toString();
        if (fm.horizontalAdvance(text) > header->sectionSize(c))
          seen.cut.push_back(text.left(20).toLower().toStdString());
      }
    }
    return seen;
  };
  std::vector<Seen> opened;
  int narrowed = -1;
  HookGuard hook([&](CDialog* d) {
    auto* dlg = dynamic_cast<CVectorSeqDlg*>(d);
    if (!dlg) return;
    Pump();
    opened.push_back(look(dlg));
    if (opened.size() == 1) {
      DragColumnEdge(dlg->List()->GetTree(), 0, -30);
      narrowed = dlg->List()->GetColumnWidth(0);
      // A refill (after New, Edit or Remove) keeps it too.
      dlg->Refill();
      Pump();
      opened.push_back(look(dlg));
    }
    dlg->EndDialog(IDCANCEL);
  });
  for (int i = 0; i < 2; ++i) {
    CMainFrame::Get()->SendMessage(WM_COMMAND, ID_OPTIONS_VECTORS, 0);
    Pump();
  }
  ASSERT_EQ(opened.size(), 3u);
  for (const Seen& s : opened) EXPECT_EQ(s.hidden, std::vector<std::string>{});
  // Only the plasmid's bases are too long to show whole.
  EXPECT_EQ(opened[0].cut, std::vector<std::string>{QString::fromStdString(bases.substr(0, 20)).toLower().toStdString()});
  ASSERT_GT(narrowed, 0);
  EXPECT_EQ(narrowed, opened[0].widths[0] - 30);
  EXPECT_EQ(opened[1].widths[0], narrowed);
  EXPECT_EQ(opened[2].widths[0], narrowed);
}

// A width stands for the run only where the user dragged it: once the drag
// is over, the widths the program gives the other columns as the list's
// texts change are its own, and the next opening fits them to the texts the
// list holds then.
TEST(VectorDlg, OnlyADraggedColumnKeepsItsWidthForTheRun) {
  SeqWindowRun run;
  ASSERT_TRUE(run.started);
  const CVectorSeqs kept = g_VectorSeqs;
  struct Restore {
    const CVectorSeqs& list;
    ~Restore() { g_VectorSeqs = list; }
  } restore{kept};
  g_VectorSeqs.RemoveAll();
  g_VectorSeqs.Add(Entry(u"pUC19 forward primer site", "GTAAAACGACGGCCAGT"));
  std::vector<std::vector<int>> opened;
  int dragged = -1, widened = -1;
  auto widths = [](QTreeView* tree) {
    std::vector<int> w;
    for (int c = 0; c < tree->header()->count(); ++c) w.push_back(tree->header()->sectionSize(c));
    return w;
  };
  HookGuard hook([&](CDialog* d) {
    auto* dlg = dynamic_cast<CVectorSeqDlg*>(d);
    if (!dlg) return;
    Pump();
    QTreeView* tree = dlg->List()->GetTree();
    opened.push_back(widths(tree));
    if (opened.size() == 1) {
      DragColumnEdge(tree, 0, -30);
      dragged = tree->header()->sectionSize(0);
      // The TruSeq adapter joins the list: the program widens the Sequence column.
      g_VectorSeqs.Add(Entry(u"TruSeq adapter", "AGATCGGAAGAGCACACGTCTGAACTCCAGTCACATCTCGTATGCCGTCTTCTGCTTG", true));
      dlg->Refill();
      Pump();
      widened = tree->header()->sectionSize(1);
    }
    dlg->EndDialog(IDCANCEL);
  });
  CMainFrame::Get()->SendMessage(WM_COMMAND, ID_OPTIONS_VECTORS, 0);
  Pump();
  g_VectorSeqs.RemoveAt(1);
  CMainFrame::Get()->SendMessage(WM_COMMAND, ID_OPTIONS_VECTORS, 0);
  Pump();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(dragged, opened[0][0] - 30);
  EXPECT_GT(widened, opened[0][1]);
  EXPECT_EQ(opened[1][0], dragged) << "the dragged width stands";
  EXPECT_EQ(opened[1][1], opened[0][1]) << "the program's width follows the texts";
}

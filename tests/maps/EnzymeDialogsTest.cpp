// The enzyme dialogs driven offscreen with QTest: the group combo, ticks by
// icon and space bar, selection by site length, group and enzyme editors,
// sorting by the headers, the analysis dialog's region, and the Options
// command in a run of the program.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <deque>
#include <functional>
#include <map>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "maps/EnzymeDialogs.h"
#include "platform/App.h"
#include "platform/ListCtrl.h"
#include "resources/ResourceIds.h"
#include "seqdata/REDatabase.h"
#include "seqdata/RestrictionMap.h"
#include "shell/AppCommands.h"
#include "shell/CommonDialogs.h"
#include "shell/MainFrame.h"
#include "shell/ShellRun.h"
#include "shell/UiDraw.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace {

using Names = std::vector<std::u16string>;
using Step = std::function<void(CDialog*)>;

// Each modal dialog that opens takes the next step of the script; a dialog
// that the step leaves open is cancelled, so a failed case cannot hang.
class Script {
 public:
  explicit Script(std::vector<Step> steps) : m_steps(steps.begin(), steps.end()) {
    // The hook fires once for each modal dialog, in the order they open, so a dialog opened from
    // inside a step, such as the editor behind a button, takes the following step while the outer
    // step is still running.
    CDialog::SetModalHook([this](CDialog* d) {
      ++opened;
      if (m_steps.empty()) {
        ADD_FAILURE() << "a dialog opened that the script does not expect";
      } else {
        // The step is taken off the queue before it runs; otherwise a dialog opened during this
        // step would be handed this same step again instead of the next one.
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step(d);
      }
      // A step that closed its dialog, by OK or by a sent IDCANCEL, leaves it hidden and this is
      // skipped; only a dialog still showing is ended here, so DoModal returns even when an
      // expectation failed midway.
      if (d->GetWidget() && d->GetWidget()->isVisible()) d->EndDialog(IDCANCEL);
    });
  }
  // The hook captures this, so it is removed before the Script goes; any step still queued means a
  // dialog the case counted on never opened.
  ~Script() {
    CDialog::SetModalHook(nullptr);
    EXPECT_TRUE(m_steps.empty()) << m_steps.size() << " dialog(s) never opened";
  }
  // Counted before the step runs, so it includes dialogs that arrived with no step left for them.
  int opened = 0;

 private:
  // A deque because steps are consumed from the front, one for each dialog opened.
  std::deque<Step> m_steps;
};

// The answers of the OK/Cancel box and of the message box, with what they asked.
struct Boxes {
  // Both hooks record what the code under test asked, so a test can check the exact wording and
  // how often each box appeared.
  Boxes() {
    SetOkCancelBoxHook([this](const std::u16string& message, const std::u16string&) {
      asked.push_back(message);
      // With the queue used up or never filled the answer is IDOK, so a test that sets no answers
      // confirms every question.
      int a = answers.empty() ? IDOK : answers.front();
      if (!answers.empty()) answers.pop_front();
      return a;
    });
    // Text and type are pushed together, so shown[i] and types[i] describe the same box; the
    // answer is always IDOK.
    AfxSetMessageBoxHook([this](const std::u16string& text, UINT type) {
      shown.push_back(text);
      types.push_back(type);
      return IDOK;
    });
  }
  // Both hooks capture this and must not outlive the object.
  ~Boxes() {
    SetOkCancelBoxHook(nullptr);
    AfxSetMessageBoxHook(nullptr);
  }
  // Answers for the OK/Cancel box, used in order, one for each question asked.
  std::deque<int> answers;
  Names asked, shown;
  std::vector<UINT> types;
};

// Arguments after the name are the site, then the top and bottom cut positions; the pointer
// StoreEnzyme gives back is returned unchanged.
CREnzyme* Add(CREDatabase& db, const char16_t* name, const char* site, int top, int bottom) {
  return db.StoreEnzyme(nullptr, name, site, top, bottom);
}

// A small database: the Part's degenerate sites and two groups.
void Fill(CREDatabase& db) {
  Add(db, u"MboI", "GATC", 0, 4);
  Add(db, u"HinfI", "GANTC", 1, 4);
  Add(db, u"Fnu4HI", "GCNGC", 2, 3);
  Add(db, u"AcyI", "GRCGYC", 2, 4);
  Add(db, u"EcoRI", "GAATTC", 1, 5);
  Add(db, u"BamHI", "GGATCC", 1, 5);
  Add(db, u"NlaIV", "GGNNCC", 3, 3);
  // Every enzyme starts unticked whatever StoreEnzyme set, so a case's ticks come only from what
  // that case sets.
  for (CREnzyme& e : db.m_Enzymes) e.m_nFlags &= uint8_t(~kRETicked);
  // A group maps member names to a tick of their own, separate from each enzyme's kRETicked flag:
  // Alpha has EcoRI ticked and MboI not, Beta has BamHI unticked.
  db.m_Groups[u"Alpha"].m_Members = {{u"EcoRI", true}, {u"MboI", false}};
  db.m_Groups[u"Beta"].m_Members = {{u"BamHI", false}};
  // With no current group the dialogs open on All Enzymes, combo index 0.
  db.m_strCurrentGroup.clear();
}

// First enzyme in storage order with that name; where two share a name, as in the rename case, the
// later one is never found here.
CREnzyme* Find(CREDatabase& db, const std::u16string& name) {
  for (CREnzyme& e : db.m_Enzymes)
    if (e.m_strName == name) return &e;
  return nullptr;
}

// qobject_cast yields null if the list control's widget is not a QTreeView.
QTreeView* Tree(CRestrictionDlg* d) { return qobject_cast<QTreeView*>(d->List()->GetWidget()); }

// Reads the list in its current row order, so the result also shows how the list is sorted.
Names Listed(CRestrictionDlg* d, int column = 0) {
  Names out;
  CListCtrl* list = d->List();
  for (int i = 0; i < list->GetItemCount(); ++i) out.push_back(list->GetItemText(i, column));
  return out;
}

// The names whose row shows the ticked icon.
Names TickedRows(CRestrictionDlg* d) {
  Names out;
  QTreeView* tree = Tree(d);
  // Image 1 of the list icons stands for the tick; a row with any other icon or none counts as
  // unticked, so this checks what is drawn rather than the database flags.
  const QImage ticked = g_imlListIcons.GetImage(1).toImage();
  for (int i = 0; i < tree->model()->rowCount(); ++i) {
    QVariant icon = tree->model()->data(tree->model()->index(i, 0), Qt::DecorationRole);
    if (icon.value<QPixmap>().toImage() == ticked) out.push_back(d->List()->GetItemText(i, 0));
  }
  return out;
}

// Returns the first row bearing the name, or -1 when none does.
int RowOf(CRestrictionDlg* d, const std::u16string& name) {
  for (int i = 0; i < d->List()->GetItemCount(); ++i)
    if (d->List()->GetItemText(i, 0) == name) return i;
  return -1;
}

void Select(CRestrictionDlg* d, const std::u16string& name) {
  // The click goes to the centre of the second column, away from the tick icon in the first that
  // ClickIcon aims for.
  const int row = RowOf(d, name);
  // An ASSERT in a void helper returns only from the helper; the calling step carries on.
  ASSERT_GE(row, 0) << Utf16ToUtf8(name);
  QTreeView* tree = Tree(d);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->model()->index(row, 1)).center());
}

// Clicks the tick icon of a row.
void ClickIcon(CRestrictionDlg* d, const std::u16string& name) {
  const int row = RowOf(d, name);
  ASSERT_GE(row, 0) << Utf16ToUtf8(name);
  QTreeView* tree = Tree(d);
  // Scans the first cell from left to right, asking the list's own HitTest about each probe point,
  // and clicks the first point it reports as this row's icon.
  QRect r = tree->visualRect(tree->model()->index(row, 0));
  for (int x = r.left(); x < r.right(); ++x) {
    QPoint vp(x + 3, r.center().y());
    // The click is given in viewport coordinates, while HitTest is handed the same pixel mapped
    // into the tree widget's coordinates.
    QPoint client = tree->viewport()->mapTo(tree, vp);
    LVHITTESTINFO hit;
    hit.pt = POINT{client.x(), client.y()};
    if (d->List()->HitTest(&hit) == row && hit.flags == LVHT_ONITEMICON) {
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, vp);
      return;
    }
  }
  // Reached only if no probe point from the cell's left edge to its right hit the icon.
  ADD_FAILURE() << "no icon in row " << row;
}

void ChooseGroup(CDialog* d, int index) {
  auto* combo = qobject_cast<QComboBox*>(d->GetDlgItem(IDC_RE_GROUP_COMBO)->GetWidget());
  combo->setCurrentIndex(index);
  // setCurrentIndex alone does not emit QComboBox::activated, which Qt sends only for user
  // choices, so it is emitted here to run the dialog's group handler.
  emit combo->activated(index);
}

Names ComboTexts(CDialog* d) {
  // Index 0 is All Enzymes, then the groups follow in the map's name order, so Alpha is 1 and Beta
  // is 2 in the small database.
  auto* combo = dynamic_cast<CComboBox*>(d->GetDlgItem(IDC_RE_GROUP_COMBO));
  Names out;
  for (int i = 0; i < combo->GetCount(); ++i) out.push_back(combo->GetLBText(i));
  return out;
}

int ComboSel(CDialog* d) { return dynamic_cast<CComboBox*>(d->GetDlgItem(IDC_RE_GROUP_COMBO))->GetCurSel(); }

// QTest clicks the centre of the widget; a click on a disabled button does nothing, which the
// tests use to show OK being refused.
void Press(CDialog* d, int id) { QTest::mouseClick(d->GetDlgItem(id)->GetWidget(), Qt::LeftButton); }

void Type(CDialog* d, int id, const char* text) {
  auto* edit = qobject_cast<QLineEdit*>(d->GetDlgItem(id)->GetWidget());
  // The text goes in key by key, so the edit's input filter applies: "ggatcc1x" ends as "ggatcc",
  // and "-5" keeps its minus only where negatives are allowed.
  edit->clear();
  QTest::keyClicks(edit, QString::fromUtf8(text));
}

bool Enabled(CDialog* d, int id) { return d->GetDlgItem(id)->GetWidget()->isEnabled(); }

// Returns a copy of the member map, so indexing a missing name with [] adds it to the copy only,
// never to the database.
std::map<std::u16string, bool> Members(CREDatabase& db, const std::u16string& group) {
  return db.GetGroup(group).m_Members;
}

class EnzymeDialogsTest : public ::testing::Test {
 public:
  void SetUp() override {
    EnsureTestApp();
    // TickedRows compares against the images in g_imlListIcons, so these must exist before any
    // list is read.
    CreateListIcons();
    Fill(db);
    // These globals outlive a test; the widths are zeroed so a test can see the dialog write real
    // widths back when it ends.
    g_bSelectedEnzymesOnly = false;
    for (int& w : g_REColumnWidths) w = 0;
  }
  // Runs the database dialog (template 134) with one step for it and the
  // steps of the dialogs it opens.
  int RunEnzymes(std::vector<Step> steps) {
    // The Script lives until DoModal returns; its first step is for the database dialog and each
    // later step for the next dialog opened from it.
    Script script(std::move(steps));
    CREBaseDialog dlg(&db);
    return int(dlg.DoModal());
  }
  int RunAnalysis(std::vector<Step> steps, CRestrictionDlg* dlg) {
    // The caller builds the dialog, so it can still look at the object after DoModal returns.
    Script script(std::move(steps));
    return int(dlg->DoModal());
  }
  CREDatabase db;
};

CRestrictionDlg* R(CDialog* d) {
  // The database dialog and the group editor are both handed to this, so both pass as
  // CRestrictionDlg; any other dialog fails the expectation and null comes back.
  auto* r = dynamic_cast<CRestrictionDlg*>(d);
  EXPECT_NE(r, nullptr);
  return r;
}

}  // namespace

// The Part's cases of the list dialogs, one row each; every row starts from
// the same small database.
TEST_F(EnzymeDialogsTest, TheListDialogsCases) {
  // The name labels failures through SCOPED_TRACE; run drives the dialogs on the fixture's
  // database.
  struct Case {
    const char* name;
    std::function<void(EnzymeDialogsTest&)> run;
  };
  // Every enzyme of the small database in the list's default order, by name ascending.
  const Names all{u"AcyI", u"BamHI", u"EcoRI", u"Fnu4HI", u"HinfI", u"MboI", u"NlaIV"};
  Case cases[] = {
      {"All Enzymes lists every enzyme with its own tick; a group its members with theirs",
       [&](EnzymeDialogsTest& t) {
         // On All Enzymes a row's icon shows the enzyme's own flag.
         Find(t.db, u"AcyI")->m_nFlags |= kRETicked;
         t.RunEnzymes({[&](CDialog* d) {
           EXPECT_EQ(ComboTexts(d), (Names{u"All Enzymes", u"Alpha", u"Beta"}));
           EXPECT_EQ(ComboSel(d), 0);
           EXPECT_EQ(Listed(R(d)), all);
           EXPECT_EQ(TickedRows(R(d)), Names{u"AcyI"});
           EXPECT_FALSE(Enabled(d, IDC_RE_EDIT_GROUP));
           EXPECT_FALSE(Enabled(d, IDC_RE_DELETE_GROUP));
           ChooseGroup(d, 1);
           EXPECT_EQ(t.db.m_strCurrentGroup, u"Alpha");
           EXPECT_EQ(Listed(R(d)), (Names{u"EcoRI", u"MboI"}));
           EXPECT_EQ(TickedRows(R(d)), Names{u"EcoRI"});
           EXPECT_TRUE(Enabled(d, IDC_RE_EDIT_GROUP));
           EXPECT_TRUE(Enabled(d, IDC_RE_DELETE_GROUP));
           // A tick by the icon is the member's tick, at once.
           ClickIcon(R(d), u"MboI");
           EXPECT_TRUE(Members(t.db, u"Alpha")[u"MboI"]);
           EXPECT_EQ(Find(t.db, u"MboI")->m_nFlags & kRETicked, 0);
           ChooseGroup(d, 0);
           EXPECT_EQ(t.db.m_strCurrentGroup, u"");
           ClickIcon(R(d), u"BamHI");
           EXPECT_NE(Find(t.db, u"BamHI")->m_nFlags & kRETicked, 0);
           // Sent as a command so the Script sees the dialog already hidden and adds no cancel of
           // its own.
           d->SendMessage(WM_COMMAND, IDCANCEL, 0);
         }});
         // Cancel takes nothing back.
         EXPECT_TRUE(Members(t.db, u"Alpha")[u"MboI"]);
         EXPECT_NE(Find(t.db, u"BamHI")->m_nFlags & kRETicked, 0);
       }},
      {"Select with both length fields empty changes nothing but checks Selected enzymes",
       [&](EnzymeDialogsTest& t) {
         // Both length fields start empty, so Select keeps the existing ticks and only moves the
         // radio to Selected enzymes.
         Find(t.db, u"HinfI")->m_nFlags |= kRETicked;
         CRestrictionDlg dlg(&t.db);
         t.RunAnalysis({[&](CDialog* d) {
                         EXPECT_TRUE(d->IsDlgButtonChecked(IDC_RE_ALL_IN_GROUP));
                         Press(d, IDC_RE_SELECT);
                         EXPECT_EQ(TickedRows(R(d)), Names{u"HinfI"});
                         EXPECT_TRUE(d->IsDlgButtonChecked(IDC_RE_SELECTED_IN_GROUP));
                         EXPECT_FALSE(d->IsDlgButtonChecked(IDC_RE_ALL_IN_GROUP));
                         d->SendMessage(WM_COMMAND, IDOK, 0);
                       }},
                       &dlg);
         EXPECT_TRUE(g_bSelectedEnzymesOnly);
       }},
      {"Equivalent length: min 4 takes 8 bits, GRCGYC counts 10; 5.5 means 11",
       [&](EnzymeDialogsTest& t) {
         CRestrictionDlg dlg(&t.db);
         t.RunAnalysis({[&](CDialog* d) {
                         struct Row {
                           const char *min, *max;
                           bool bits;
                           Names ticked;
                         } rows[] = {
                             {"4", "4", true, {u"Fnu4HI", u"HinfI", u"MboI", u"NlaIV"}},
                             {"4", "5", true, {u"AcyI", u"Fnu4HI", u"HinfI", u"MboI", u"NlaIV"}},
                             {"4", "4", false, {u"Fnu4HI", u"HinfI", u"MboI", u"NlaIV"}},
                             {"5", "5.5", true, {u"AcyI"}},
                             {"5.5", "", true, {u"BamHI", u"EcoRI"}},
                             {"6", "", false, {u"AcyI", u"BamHI", u"EcoRI"}},
                             {"", "4", false, {u"Fnu4HI", u"HinfI", u"MboI", u"NlaIV"}},
                         };
                         // The rows show how a site is measured: with bits a fixed base counts 2
                         // and an N nothing, so HinfI GANTC has 8 bits, length 4, while AcyI
                         // GRCGYC with four fixed bases and two two-way ones has 4×2+2×1 = 10
                         // bits, length 5, entering at max 5 and alone filling 5..5.5; without
                         // bits only N is skipped, so AcyI counts 6. An empty field leaves that
                         // bound open.
                         for (const Row& r : rows) {
                           Type(d, IDC_RE_MIN_LENGTH, r.min);
                           Type(d, IDC_RE_MAX_LENGTH, r.max);
                           d->CheckDlgButton(IDC_RE_EQUIVALENT, r.bits);
                           Press(d, IDC_RE_SELECT);
                           EXPECT_EQ(TickedRows(R(d)), r.ticked) << r.min << ".." << r.max << " bits " << r.bits;
                         }
                         Press(d, IDC_RE_SELECT_ALL);
                         EXPECT_EQ(TickedRows(R(d)), all);
                         Press(d, IDC_RE_DESELECT_ALL);
                         EXPECT_EQ(TickedRows(R(d)), Names{});
                       }},
                       &dlg);
       }},
      {"A new enzyme made while a group is current becomes an unticked member",
       [&](EnzymeDialogsTest& t) {
         t.RunEnzymes({[&](CDialog* d) {
                         // Press opens the enzyme editor, and the second step runs inside this
                         // call; the lines after it see the list refilled once the editor has
                         // closed.
                         ChooseGroup(d, 2);  // Beta
                         Press(d, IDC_RE_NEW_ENZYME);
                         EXPECT_EQ(Listed(R(d)), (Names{u"BamHI", u"MyOwnI"}));
                         EXPECT_EQ(TickedRows(R(d)), Names{});
                         d->SendMessage(WM_COMMAND, IDOK, 0);
                       },
                       [&](CDialog* d) {
                         // OK stays off until name, site and both cuts are filled; with only the
                         // top cut given it is still off.
                         EXPECT_FALSE(Enabled(d, IDOK));
                         Type(d, IDC_ENZ_NAME, "MyOwnI");
                         Type(d, IDC_ENZ_SITE, "acgtnnacgt");
                         Type(d, IDC_ENZ_TOP_CUT, "-3");
                         EXPECT_FALSE(Enabled(d, IDOK));
                         Type(d, IDC_ENZ_BOTTOM_CUT, "7");
                         EXPECT_TRUE(Enabled(d, IDOK));
                         Press(d, IDOK);
                       }});
         CREnzyme* e = Find(t.db, u"MyOwnI");
         ASSERT_NE(e, nullptr);
         // The site is stored in capitals; ACGTNNACGT equals its own reverse complement, which the
         // palindromic flag reflects.
         EXPECT_STREQ(e->GetSite(), "ACGTNNACGT");
         EXPECT_EQ(e->m_nTopCut, -3);
         EXPECT_EQ(e->m_nBottomCut, 7);
         EXPECT_EQ(e->m_nFlags, kREUserDefined | kREPalindromic);
         EXPECT_EQ(Members(t.db, u"Beta"), (std::map<std::u16string, bool>{{u"BamHI", false}, {u"MyOwnI", false}}));
         EXPECT_EQ(t.db.m_strCurrentGroup, u"Beta");
       }},
      {"Renaming an enzyme keeps its groups and ticks; a name another enzyme still bears stays",
       [&](EnzymeDialogsTest& t) {
         // Two enzymes now bear the name BamHI, so renaming one of them must not drop the name
         // from Beta.
         Add(t.db, u"BamHI", "GGATCC", 1, 5);  // a second BamHI, as an import may bring
         t.db.m_Groups[u"Beta"].m_Members[u"EcoRI"] = false;
         t.db.m_strCurrentGroup = u"Alpha";
         Names listed, ticked;  // the group's list right after the edit
         auto rename = [&](const char16_t* from, const char* to) {
           // The steps capture from and to by reference, which holds only because RunEnzymes
           // returns before rename does.
           t.RunEnzymes({[&](CDialog* d) {
                           Select(R(d), from);
                           Press(d, IDC_RE_EDIT_ENZYME);
                           listed = Listed(R(d));
                           ticked = TickedRows(R(d));
                           d->SendMessage(WM_COMMAND, IDCANCEL, 0);
                         },
                         [&](CDialog* d) {
                           Type(d, IDC_ENZ_NAME, to);
                           Press(d, IDOK);
                         }});
         };
         rename(u"EcoRI", "EcoHFI");
         // Still listed in the group, with its tick, under the new name.
         EXPECT_EQ(listed, (Names{u"EcoHFI", u"MboI"}));
         EXPECT_EQ(ticked, Names{u"EcoHFI"});
         EXPECT_EQ(Members(t.db, u"Alpha"), (std::map<std::u16string, bool>{{u"EcoHFI", true}, {u"MboI", false}}));
         EXPECT_EQ(Members(t.db, u"Beta"), (std::map<std::u16string, bool>{{u"BamHI", false}, {u"EcoHFI", false}}));
         // One of two BamHI renamed: both names are members now.
         t.db.m_strCurrentGroup = u"Beta";
         // Only the first stored BamHI is edited; the other still bears the old name, so Beta
         // gains MyBamI beside BamHI.
         rename(u"BamHI", "MyBamI");
         EXPECT_EQ(listed, (Names{u"BamHI", u"EcoHFI", u"MyBamI"}));
         EXPECT_EQ(Members(t.db, u"Beta"),
                   (std::map<std::u16string, bool>{{u"BamHI", false}, {u"EcoHFI", false}, {u"MyBamI", false}}));
         // The database file holds the memberships as before: a save and load keep them.
         ScratchFile f(std::string(), "enzymes.reb");
         t.db.Save(f.Path());
         CREDatabase back;
         ASSERT_TRUE(back.Load(f.Path(), false));
         EXPECT_EQ(Members(back, u"Alpha"), Members(t.db, u"Alpha"));
         EXPECT_EQ(Members(back, u"Beta"), Members(t.db, u"Beta"));
       }},
      {"Deleting the last group leaves no current group and selects All Enzymes",
       [&](EnzymeDialogsTest& t) {
         Boxes boxes;
         // Taken in order by the three delete questions: the first is refused, the next two
         // confirmed.
         boxes.answers = {IDCANCEL, IDOK, IDOK};
         t.RunEnzymes({[&](CDialog* d) {
           ChooseGroup(d, 2);              // Beta, the last in map order
           Press(d, IDC_RE_DELETE_GROUP);  // cancelled
           EXPECT_EQ(t.db.m_Groups.count(u"Beta"), 1u);
           Press(d, IDC_RE_DELETE_GROUP);
           EXPECT_EQ(t.db.m_Groups.count(u"Beta"), 0u);
           // With Beta gone, Alpha, the group before it in map order, becomes current and stays
           // selected in the combo.
           EXPECT_EQ(t.db.m_strCurrentGroup, u"Alpha");  // the previous one takes its place
           EXPECT_EQ(ComboTexts(d), (Names{u"All Enzymes", u"Alpha"}));
           EXPECT_EQ(ComboSel(d), 1);
           EXPECT_EQ(Listed(R(d)), (Names{u"EcoRI", u"MboI"}));
           Press(d, IDC_RE_DELETE_GROUP);
           EXPECT_TRUE(t.db.m_Groups.empty());
           EXPECT_EQ(t.db.m_strCurrentGroup, u"");
           EXPECT_EQ(ComboTexts(d), Names{u"All Enzymes"});
           EXPECT_EQ(ComboSel(d), 0);
           EXPECT_EQ(Listed(R(d)), all);
           EXPECT_FALSE(Enabled(d, IDC_RE_DELETE_GROUP));
           d->SendMessage(WM_COMMAND, IDCANCEL, 0);
         }});
         EXPECT_EQ(boxes.asked, (Names{u"Are you sure you want to delete the group \"Beta\"?",
                                       u"Are you sure you want to delete the group \"Beta\"?",
                                       u"Are you sure you want to delete the group \"Alpha\"?"}));
       }},
      {"Renaming a group to its own name is accepted, to another group's name refused",
       [&](EnzymeDialogsTest& t) {
         Boxes boxes;
         t.db.m_strCurrentGroup = u"Alpha";
         t.RunEnzymes({[&](CDialog* d) {
                         // The first press opens the editor of the second step, which keeps the
                         // name; the second press opens the third step's editor.
                         Press(d, IDC_RE_EDIT_GROUP);
                         EXPECT_EQ(Members(t.db, u"Alpha").size(), 2u);
                         Press(d, IDC_RE_EDIT_GROUP);
                         EXPECT_EQ(t.db.m_Groups.count(u"Alpha"), 0u);
                         EXPECT_EQ(ComboTexts(d), (Names{u"All Enzymes", u"Beta", u"Gamma"}));
                         EXPECT_EQ(ComboSel(d), 2);
                         d->SendMessage(WM_COMMAND, IDCANCEL, 0);
                       },
                       [&](CDialog* d) {
                         EXPECT_EQ(d->GetDlgItem(IDC_RE_GROUP_NAME)->GetWindowText(), u"Alpha");
                         EXPECT_EQ(TickedRows(R(d)), (Names{u"EcoRI", u"MboI"}));
                         Press(d, IDOK);  // its own name
                         // A dialog closed by OK is hidden, so the Script does not cancel it.
                         EXPECT_FALSE(d->GetWidget()->isVisible());
                       },
                       [&](CDialog* d) {
                         // Beta is taken, so OK shows the stop box and keeps the editor open; the
                         // message hook answers it with IDOK.
                         Type(d, IDC_RE_GROUP_NAME, "Beta");
                         Press(d, IDOK);
                         EXPECT_TRUE(d->GetWidget()->isVisible());  // refused, still open
                         Type(d, IDC_RE_GROUP_NAME, "Gamma");
                         Press(d, IDOK);
                       }});
         EXPECT_EQ(boxes.shown, Names{u"A group named \"Beta\" already exists. Please choose another name."});
         EXPECT_EQ(boxes.types, std::vector<UINT>{MB_OK | MB_ICONSTOP});
         EXPECT_EQ(t.db.m_strCurrentGroup, u"Gamma");
         // The members and their ticks moved with the group.
         EXPECT_EQ(Members(t.db, u"Gamma"), (std::map<std::u16string, bool>{{u"EcoRI", true}, {u"MboI", false}}));
         EXPECT_EQ(Members(t.db, u"Beta"), (std::map<std::u16string, bool>{{u"BamHI", false}}));
       }},
      {"The space bar in the group editor changes only bit 0x80 until OK",
       [&](EnzymeDialogsTest& t) {
         t.db.m_strCurrentGroup = u"Alpha";
         // Selects the row first, since the space bar toggles the selected row.
         auto space = [&](CDialog* d, const char16_t* name) {
           Select(R(d), name);
           QTest::keyClick(Tree(R(d)), Qt::Key_Space);
         };
         t.RunEnzymes({[&](CDialog* d) {
                         // The editor is cancelled, yet AcyI keeps kREGroupMark from the space
                         // bar, while the member map is untouched.
                         Press(d, IDC_RE_EDIT_GROUP);  // cancelled
                         EXPECT_EQ(Members(t.db, u"Alpha"),
                                   (std::map<std::u16string, bool>{{u"EcoRI", true}, {u"MboI", false}}));
                         EXPECT_NE(Find(t.db, u"AcyI")->m_nFlags & kREGroupMark, 0);
                         Press(d, IDC_RE_EDIT_GROUP);  // OK
                         EXPECT_EQ(Listed(R(d)), (Names{u"AcyI", u"EcoRI"}));
                         d->SendMessage(WM_COMMAND, IDCANCEL, 0);
                       },
                       [&](CDialog* d) {
                         EXPECT_EQ(Listed(R(d)), all);  // every enzyme, members ticked
                         space(d, u"AcyI");
                         space(d, u"MboI");
                         EXPECT_EQ(TickedRows(R(d)), (Names{u"AcyI", u"EcoRI"}));
                         EXPECT_EQ(Members(t.db, u"Alpha").size(), 2u);
                         EXPECT_EQ(Find(t.db, u"AcyI")->m_nFlags & kRETicked, 0);
                         d->SendMessage(WM_COMMAND, IDCANCEL, 0);
                       },
                       [&](CDialog* d) {
                         // The editor starts again from the members, not from the marks left by
                         // the cancelled edit, so the same two presses give the same ticks.
                         space(d, u"AcyI");
                         space(d, u"MboI");
                         EXPECT_EQ(TickedRows(R(d)), (Names{u"AcyI", u"EcoRI"}));
                         Press(d, IDOK);
                       }});
         // The old member keeps its tick; the new one comes unticked.
         EXPECT_EQ(Members(t.db, u"Alpha"), (std::map<std::u16string, bool>{{u"AcyI", false}, {u"EcoRI", true}}));
       }},
      {"A new group starts from the marks the last edit left and needs a name",
       [&](EnzymeDialogsTest& t) {
         // NlaIV carries a mark left over, and a new group's editor opens with that mark ticked.
         Find(t.db, u"NlaIV")->m_nFlags |= kREGroupMark;
         t.RunEnzymes({[&](CDialog* d) {
                         Press(d, IDC_RE_NEW_GROUP);
                         EXPECT_EQ(ComboTexts(d), (Names{u"All Enzymes", u"Alpha", u"Beta", u"Delta"}));
                         // Delta sorts after Alpha and Beta, so it is index 3, after All Enzymes.
                         EXPECT_EQ(ComboSel(d), 3);
                         EXPECT_EQ(Listed(R(d)), (Names{u"HinfI", u"NlaIV"}));
                         d->SendMessage(WM_COMMAND, IDCANCEL, 0);
                       },
                       [&](CDialog* d) {
                         EXPECT_FALSE(Enabled(d, IDOK));
                         EXPECT_EQ(TickedRows(R(d)), Names{u"NlaIV"});
                         ClickIcon(R(d), u"HinfI");
                         Type(d, IDC_RE_GROUP_NAME, "Delta");
                         EXPECT_TRUE(Enabled(d, IDOK));
                         // An empty name turns OK off again; OK only follows whether a name is
                         // present.
                         Type(d, IDC_RE_GROUP_NAME, "");
                         EXPECT_FALSE(Enabled(d, IDOK));
                         Type(d, IDC_RE_GROUP_NAME, "Delta");
                         Press(d, IDOK);
                       }});
         EXPECT_EQ(t.db.m_Groups.at(u"Delta").m_strSupplier, u"");
         EXPECT_EQ(Members(t.db, u"Delta"), (std::map<std::u16string, bool>{{u"HinfI", false}, {u"NlaIV", false}}));
       }},
      {"The Restriction Enzymes dialog's Close reads as OK and clears Selected enzymes",
       [&](EnzymeDialogsTest& t) {
         g_bSelectedEnzymesOnly = true;
         EXPECT_EQ(t.RunEnzymes({[&](CDialog* d) {
           // The database dialog has no Selected radio, and its OK reads Close.
           EXPECT_EQ(d->GetDlgItem(IDC_RE_SELECTED_IN_GROUP), nullptr);
           EXPECT_EQ(d->GetDlgItem(IDOK)->GetWindowText(), u"Close");
           Press(d, IDOK);
         }}),
                   IDOK);
         EXPECT_FALSE(g_bSelectedEnzymesOnly);
         // Esc is Cancel and leaves the flag.
         g_bSelectedEnzymesOnly = true;
         t.RunEnzymes({[&](CDialog* d) { d->SendMessage(WM_COMMAND, IDCANCEL, 0); }});
         EXPECT_TRUE(g_bSelectedEnzymesOnly);
       }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases share the fixture's database and globals, so each one clears and refills them; Fill
    // adds enzymes and would pile up without the clears.
    db.m_Enzymes.clear();
    db.m_Groups.clear();
    Fill(db);
    g_bSelectedEnzymesOnly = false;
    c.run(*this);
  }
}

TEST_F(EnzymeDialogsTest, EditEnzymeReplacesOnlyWithConsentAndKeepsCutsInRange) {
  Boxes boxes;
  CREnzyme* ecoRI = Find(db, u"EcoRI");
  ecoRI->m_nTopCut = -8;  // as an import may leave it
  ecoRI->m_nBottomCut = -13;
  // Editing EcoRI: its values are shown and retyped; a name taken by BamHI is
  // asked about (Cancel keeps the dialog, OK makes BamHI the one replaced).
  boxes.answers = {IDCANCEL, IDOK};
  RunEnzymes({[&](CDialog* d) {
                Select(R(d), u"EcoRI");
                EXPECT_TRUE(Enabled(d, IDC_RE_EDIT_ENZYME));
                EXPECT_TRUE(Enabled(d, IDC_RE_DELETE_ENZYME));
                Press(d, IDC_RE_EDIT_ENZYME);
                // Edit refilled the list, leaving no row selected, so Edit is disabled.
                EXPECT_FALSE(Enabled(d, IDC_RE_EDIT_ENZYME));  // the list was refilled
                d->SendMessage(WM_COMMAND, IDCANCEL, 0);
              },
              [&](CDialog* d) {
                EXPECT_EQ(d->GetDlgItem(IDC_ENZ_NAME)->GetWindowText(), u"EcoRI");
                EXPECT_EQ(d->GetDlgItem(IDC_ENZ_SITE)->GetWindowText(), u"GAATTC");
                EXPECT_EQ(d->GetDlgItem(IDC_ENZ_TOP_CUT)->GetWindowText(), u"-8");
                EXPECT_EQ(d->GetDlgItem(IDC_ENZ_BOTTOM_CUT)->GetWindowText(), u"-13");
                EXPECT_TRUE(Enabled(d, IDOK));
                Type(d, IDC_ENZ_TOP_CUT, "40000");
                EXPECT_EQ(d->GetDlgItem(IDC_ENZ_TOP_CUT)->GetWindowText(), u"40000");
                // 40000 is outside -32767..32767: the message box is shown, OK is refused, and the
                // replace question is not reached.
                Press(d, IDOK);  // out of range: refused before anything is asked
                EXPECT_TRUE(d->GetWidget()->isVisible());
                EXPECT_TRUE(boxes.asked.empty());
                // -32767, the lower bound itself, is accepted.
                Type(d, IDC_ENZ_TOP_CUT, "-32767");
                Type(d, IDC_ENZ_NAME, "BamHI");
                Type(d, IDC_ENZ_SITE, "ggatcc1x");  // only the letters go in
                EXPECT_EQ(d->GetDlgItem(IDC_ENZ_SITE)->GetWindowText(), u"ggatcc");
                Press(d, IDOK);  // Cancel: stays
                EXPECT_TRUE(d->GetWidget()->isVisible());
                Press(d, IDOK);  // OK: BamHI is replaced
              }});
  EXPECT_EQ(boxes.shown, Names{u"Please enter an integer between -32767 and 32767."});
  EXPECT_EQ(boxes.asked, (Names{u"An enzyme named \"BamHI\" already exists. Do you want to replace it?",
                                u"An enzyme named \"BamHI\" already exists. Do you want to replace it?"}));
  // EcoRI stays as it was; BamHI took the new site and cuts.
  EXPECT_STREQ(ecoRI->GetSite(), "GAATTC");
  EXPECT_EQ(ecoRI->m_nTopCut, -8);
  // BamHI took the editor's fields: its own site retyped, the top cut typed, and the bottom cut
  // -13 that EcoRI showed; with one replaced and none added the count stays 7.
  CREnzyme* bamHI = Find(db, u"BamHI");
  EXPECT_STREQ(bamHI->GetSite(), "GGATCC");
  EXPECT_EQ(bamHI->m_nTopCut, -32767);
  EXPECT_EQ(bamHI->m_nBottomCut, -13);
  EXPECT_EQ(db.m_Enzymes.size(), 7u);
  // Keeping the name asks nothing: the enzyme edited is no other enzyme.
  boxes.asked.clear();
  RunEnzymes({[&](CDialog* d) {
                Select(R(d), u"MboI");
                Press(d, IDC_RE_EDIT_ENZYME);
                d->SendMessage(WM_COMMAND, IDCANCEL, 0);
              },
              [&](CDialog* d) {
                Type(d, IDC_ENZ_BOTTOM_CUT, "2");
                Press(d, IDOK);
              }});
  EXPECT_TRUE(boxes.asked.empty());
  EXPECT_EQ(Find(db, u"MboI")->m_nBottomCut, 2);
  EXPECT_EQ(db.m_Enzymes.size(), 7u);
}

TEST_F(EnzymeDialogsTest, DeleteEnzymeAsksAndKeepsGroupMembershipByName) {
  Boxes boxes;
  boxes.answers = {IDCANCEL, IDOK};
  RunEnzymes({[&](CDialog* d) {
    auto* dlg = R(d);
    // Sent as a command rather than a click, so the handler runs even if the button is off while
    // no row is selected.
    d->SendMessage(WM_COMMAND, IDC_RE_DELETE_ENZYME, 0);  // nothing selected: nothing asked
    EXPECT_TRUE(boxes.asked.empty());
    Select(dlg, u"MboI");
    // The first answer is Cancel, so MboI stays in row 5, the sixth name in order.
    Press(d, IDC_RE_DELETE_ENZYME);
    EXPECT_EQ(RowOf(dlg, u"MboI"), 5);
    // Selected again before the second delete, which is answered OK.
    Select(dlg, u"MboI");
    Press(d, IDC_RE_DELETE_ENZYME);
    EXPECT_EQ(RowOf(dlg, u"MboI"), -1);
    EXPECT_EQ(dlg->GetSelectedEnzyme(), nullptr);
    d->SendMessage(WM_COMMAND, IDCANCEL, 0);
  }});
  EXPECT_EQ(boxes.asked, (Names{u"Are you sure you want to delete the enzyme \"MboI\"?",
                                u"Are you sure you want to delete the enzyme \"MboI\"?"}));
  EXPECT_EQ(Find(db, u"MboI"), nullptr);
  // Group membership is kept by name, so Alpha still lists MboI after the enzyme is gone.
  EXPECT_EQ(Members(db, u"Alpha").count(u"MboI"), 1u);
}

TEST_F(EnzymeDialogsTest, HeadersSortByNameSequenceOrIsoschizomersAndFlip) {
  // Two enzymes with one site make isoschizomers of each other.
  CREnzyme* sau3AI = Add(db, u"Sau3AI", "GATC", 0, 4);
  // Both enzymes are updated, so each lists the other as an isoschizomer.
  sau3AI->UpdateIsoschizomers(db);
  Find(db, u"MboI")->UpdateIsoschizomers(db);
  CRestrictionDlg dlg(&db);
  RunAnalysis({[&](CDialog* d) {
                QHeaderView* header = Tree(R(d))->header();
                auto click = [&](int column) {
                  // Clicks 5 pixels into the chosen header section, near its left edge.
                  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                    QPoint(header->sectionViewportPosition(column) + 5, 5));
                };
                EXPECT_EQ(Listed(R(d)),
                          (Names{u"AcyI", u"BamHI", u"EcoRI", u"Fnu4HI", u"HinfI", u"MboI", u"NlaIV", u"Sau3AI"}));
                // The second column shows the site with a cut mark: BamHI cuts after 1, giving
                // G'GATCC.
                EXPECT_EQ(Listed(R(d), 1)[1], u"G'GATCC");
                EXPECT_EQ(Listed(R(d), 2)[5], u"Sau3AI");
                click(0);  // the same column: descending
                EXPECT_EQ(Listed(R(d)),
                          (Names{u"Sau3AI", u"NlaIV", u"MboI", u"HinfI", u"Fnu4HI", u"EcoRI", u"BamHI", u"AcyI"}));
                // Site order is plain text order: GAATTC, GANTC, GATC (MboI before Sau3AI by
                // name), GCNGC, GGATCC, GGNNCC, GRCGYC.
                click(1);  // by site, then name
                EXPECT_EQ(Listed(R(d)),
                          (Names{u"EcoRI", u"HinfI", u"MboI", u"Sau3AI", u"Fnu4HI", u"BamHI", u"NlaIV", u"AcyI"}));
                click(1);
                // A second click on the same column reverses the whole order, including the MboI
                // and Sau3AI tie.
                EXPECT_EQ(Listed(R(d)),
                          (Names{u"AcyI", u"NlaIV", u"BamHI", u"Fnu4HI", u"Sau3AI", u"MboI", u"HinfI", u"EcoRI"}));
                click(2);  // by isoschizomers (empty first), then name
                // Rows with no isoschizomer come first by name; Sau3AI shows MboI and MboI shows
                // Sau3AI, so Sau3AI sorts first.
                EXPECT_EQ(Listed(R(d)),
                          (Names{u"AcyI", u"BamHI", u"EcoRI", u"Fnu4HI", u"HinfI", u"NlaIV", u"Sau3AI", u"MboI"}));
                // A group change sorts its list the same way.
                ChooseGroup(d, 1);
                EXPECT_EQ(Listed(R(d)), (Names{u"EcoRI", u"MboI"}));
                // The widths go to the settings when the dialog ends.
                d->SendMessage(WM_COMMAND, IDCANCEL, 0);
              }},
              &dlg);
  // SetUp zeroed these, so values above 1 were written by the dialog when it ended.
  EXPECT_GT(g_REColumnWidths[0], 1);
  EXPECT_GT(g_REColumnWidths[1], 1);
}

TEST_F(EnzymeDialogsTest, AnalysisDialogShowsAndReturnsTheRegion) {
  struct Case {
    // Positions are 0-based, with to exclusive; shown text is 1-based minus offset, so from 0 with
    // offset 50 shows 0+1-50 = -49 and to 300 shows 300-50 = 250.
    int64_t length, from, to, offset;
    const char *shownFrom, *shownTo;  // what the dialog shows
    const char *typedFrom, *typedTo;  // null: left as shown
    bool ok;
    std::optional<std::pair<int64_t, int64_t>> region;
    bool minusTakes;
  } cases[] = {
      {1000, 0, 1000, 0, "1", "1000", nullptr, nullptr, true, std::pair<int64_t, int64_t>{0, 1000}, false},
      {1000, 99, 200, 0, "100", "200", nullptr, nullptr, true, std::pair<int64_t, int64_t>{99, 200}, false},
      // Typed beyond the end: clamped to the sequence.
      {1000, 0, 1000, 0, "1", "1000", "990", "5000", true, std::pair<int64_t, int64_t>{989, 1000}, false},
      // A contig numbered from 50: positions before it are negative.
      {300, 0, 300, 50, "-49", "250", nullptr, nullptr, true, std::pair<int64_t, int64_t>{0, 300}, true},
      {300, 0, 300, 50, "-49", "250", "-9", "100", true, std::pair<int64_t, int64_t>{40, 150}, true},
      // An empty region after clamping, and Cancel: no map.
      {1000, 0, 1000, 0, "1", "1000", "600", "500", true, std::nullopt, false},
      {1000, 0, 1000, 0, "1", "1000", "", "", true, std::nullopt, false},
      {1000, 0, 1000, 0, "1", "1000", nullptr, nullptr, false, std::nullopt, false},
  };
  db.m_strCurrentGroup = u"Alpha";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " offset " << c.offset);
    Script script({[&](CDialog* d) {
      EXPECT_EQ(d->GetDlgItem(IDC_RE_FROM)->GetWindowText(), Utf8ToUtf16(c.shownFrom));
      EXPECT_EQ(d->GetDlgItem(IDC_RE_TO)->GetWindowText(), Utf8ToUtf16(c.shownTo));
      EXPECT_EQ(ComboSel(d), 1);
      // Typing -5 checks the filter: the minus stays only when the offset allows negative
      // positions, as minusTakes records.
      Type(d, IDC_RE_TO, "-5");
      EXPECT_EQ(d->GetDlgItem(IDC_RE_TO)->GetWindowText(), c.minusTakes ? u"-5" : u"5");
      Type(d, IDC_RE_TO, c.typedTo ? c.typedTo : c.shownTo);
      if (c.typedFrom) Type(d, IDC_RE_FROM, c.typedFrom);
      // Choosing Selected makes the returned choice selectedOnly.
      d->CheckRadioButton(IDC_RE_ALL_IN_GROUP, IDC_RE_SELECTED_IN_GROUP, IDC_RE_SELECTED_IN_GROUP);
      Press(d, c.ok ? IDOK : IDCANCEL);
    }});
    // Holds the restriction-enzymes activity while the dialog runs; on OK the restriction-map bit
    // is set, even if the region turns out empty.
    CActivityScope command(ActivityBitMask(kActRestrictionEnzymes));
    g_bSelectedEnzymesOnly = false;
    auto choice = RunRestrictionAnalysisDialog(db, c.length, c.from, c.to, c.offset);
    EXPECT_EQ((g_ActivityMask.load() & ActivityBitMask(kActRestrictionMap)) != 0, c.ok);
    ASSERT_EQ(choice.has_value(), c.region.has_value());
    if (!choice) continue;
    EXPECT_EQ(std::pair(choice->from, choice->to), *c.region);
    EXPECT_EQ(choice->group, u"Alpha");
    EXPECT_TRUE(choice->selectedOnly);
  }
  // Once every iteration's scope has ended, the map bit is clear again.
  EXPECT_EQ(g_ActivityMask.load() & ActivityBitMask(kActRestrictionMap), 0u);
}

// What the dialog chose is what the search finds: only the ticked members of
// the group, over the region typed.
TEST_F(EnzymeDialogsTest, TheChoiceDrivesTheSearch) {
  CNucSequence seq;
  seq = "TTGAATTCTTGATCTTTTTTTTGGATCCTTGAATTC";
  Script script({[&](CDialog* d) {
    ChooseGroup(d, 1);  // Alpha: EcoRI ticked, MboI not
    d->CheckRadioButton(IDC_RE_ALL_IN_GROUP, IDC_RE_SELECTED_IN_GROUP, IDC_RE_SELECTED_IN_GROUP);
    Type(d, IDC_RE_FROM, "2");
    Type(d, IDC_RE_TO, "30");
    Press(d, IDOK);
  }});
  // Typed 2..30 becomes from 1 and to 30: the EcoRI site at 2 lies inside, the one at 30 does not,
  // BamHI is no member of Alpha, and the MboI sites at 10 and 23 are skipped because MboI is an
  // unticked member.
  auto choice = RunRestrictionAnalysisDialog(db, seq.GetLength(), 0, seq.GetLength(), 0);
  ASSERT_TRUE(choice);
  CRestrictionMap map;
  map.Search(db, seq, u"test", choice->from, choice->to, choice->group, 0);
  ASSERT_EQ(map.m_Sites.size(), 1u);
  EXPECT_EQ(map.m_Sites.front().m_pEnzyme->m_strName, u"EcoRI");
  // The site starts at 0-based 2 and EcoRI's top cut is 1, so 2+1 = 3.
  EXPECT_EQ(map.m_Sites.front().m_nTopCut, 3);
  EXPECT_EQ(map.m_strNonCutters, u"");
}

TEST(EnzymeDialogsCommand, OptionsRestrictionEnzymesRunsTheDialogOnTheDatabase) {
  using namespace shelltest;
  TempDir dir;
  // Without a dialog function the first run shows the Options command disabled.
  g_pfnRestrictionEnzymesDialog = nullptr;
  {
    ShellRun run(dir);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(CMainFrame::Get()->UpdateCommand(ID_OPTIONS_ENZYMES));
  }
  // After this the second run has the command enabled, and dispatching it opens the database
  // dialog on the shipped database.
  InstallEnzymeDialogs();
  ShellRun run(dir);
  ASSERT_TRUE(run.started);
  ASSERT_NE(g_pREDatabase, nullptr);
  const size_t shipped = g_pREDatabase->m_Enzymes.size();
  EXPECT_GT(shipped, 600u);
  EXPECT_TRUE(CMainFrame::Get()->UpdateCommand(ID_OPTIONS_ENZYMES));
  bool seen = false;
  {
    Script script({[&](CDialog* d) {
      seen = true;
      EXPECT_NE(dynamic_cast<CREBaseDialog*>(d), nullptr);
      // The enzymes activity is set while the dialog is open and cleared once the command returns.
      EXPECT_NE(g_ActivityMask.load() & ActivityBitMask(kActRestrictionEnzymes), 0u);
      EXPECT_EQ(R(d)->List()->GetItemCount(), int(shipped));
      Press(d, IDOK);
    }});
    EXPECT_TRUE(CMainFrame::Get()->DispatchCommand(ID_OPTIONS_ENZYMES));
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(g_ActivityMask.load() & ActivityBitMask(kActRestrictionEnzymes), 0u);
  // The pointer is global, so it is cleared again for the tests that follow.
  g_pfnRestrictionEnzymesDialog = nullptr;
}

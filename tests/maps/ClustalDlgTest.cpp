// The ClustalW parameter dialog driven as the user drives it.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <map>

#include "appcore/AppSettings.h"
#include "maps/ClustalDlg.h"
#include "seqdata/Sequence.h"
#include "support/TestApp.h"

namespace {

// Returns the Qt widget behind a dialog item, cast to T. It gives null when the id has no item or
// when the widget is not a T, because qobject_cast yields null on a type mismatch.
template <typename T>
T* Item(CDialog* dlg, int id) {
  return qobject_cast<T*>(dlg->GetDlgItem(id) ? dlg->GetDlgItem(id)->GetWidget() : nullptr);
}

TEST(ClustalDlg, OkNeedsTwoSequencesAndStoresTheParameters) {
  EnsureTestApp();
  CNucSequence a("ACGT-ACGT"), b("ACGTT"), c("GGG");
  std::vector<ClustalCandidate> candidates = {{u"a.seq", u"read a", &a}, {u"b.seq", u"read b", &b},
                                              {u"c.seq", u"c", &c}};
  struct Case {
    std::u16string gapOpen, gapExt;
    float open, ext;
  };
  // Each case pairs the texts typed into the gap-open and gap-extension boxes with the values
  // expected in the settings. Blanks around " 7.5 " are accepted, "abc" stores 0, and "1.234"
  // comes back as 1.23, two decimals.
  const Case cases[] = {{u"15.00", u"6.66", 15.0f, 6.66f}, {u" 7.5 ", u"0.2", 7.5f, 0.2f},
                        {u"abc", u"1.234", 0.0f, 1.23f}};
  for (const Case& k : cases) {
    g_ClustalSettings.dnaMatrix = 9;  // outside the list: the default shows
    bool okAfterOne = true, okAfterTwo = false;
    int matrixShown = -1;
    // The hook runs while DoModal shows the dialog. It reads the controls, fills them in and
    // clicks OK, so DoModal returns IDOK.
    CDialog::SetModalHook([&](CDialog* d) {
      auto* list = Item<QListWidget>(d, 1128);
      auto* ok = Item<QPushButton>(d, IDOK);
      ASSERT_TRUE(list && ok);
      matrixShown = dynamic_cast<CComboBox*>(d->GetDlgItem(1135))->GetCurSel();
      // OK stays disabled with one sequence chosen and becomes enabled once a second one, item 2,
      // is added.
      list->item(0)->setSelected(true);
      okAfterOne = ok->isEnabled();
      list->item(2)->setSelected(true);
      okAfterTwo = ok->isEnabled();
      Item<QLineEdit>(d, 1133)->setText(QString::fromStdU16String(k.gapOpen));
      Item<QLineEdit>(d, 1134)->setText(QString::fromStdU16String(k.gapExt));
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    CClustalDlg dlg(true, candidates);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The hook captures this loop's locals by reference, so it is cleared before they go out of
    // scope and before any later dialog is shown.
    CDialog::SetModalHook(nullptr);
    EXPECT_FALSE(okAfterOne);
    EXPECT_TRUE(okAfterTwo);
    EXPECT_EQ(matrixShown, 0);
    EXPECT_EQ(g_ClustalSettings.dnaMatrix, 0);
    EXPECT_FLOAT_EQ(g_ClustalSettings.dnaGapOpen, k.open);
    EXPECT_FLOAT_EQ(g_ClustalSettings.dnaGapExt, k.ext);
    ASSERT_EQ(dlg.m_selected.size(), 2u);
    // The selection keeps list order, items 0 and 2. Names come from each candidate's second
    // field, and gaps are dropped from the residues: "ACGT-ACGT" becomes "ACGTACGT".
    EXPECT_EQ(dlg.m_selected[0].name, u"read a");
    EXPECT_EQ(dlg.m_selected[0].residues, "ACGTACGT");
    EXPECT_EQ(dlg.m_selected[1].name, u"c");
  }
}

TEST(ClustalDlg, PenaltiesReadWithAPointWhateverTheLocale) {
  // Only a point is read as the decimal sign. "6,66", an empty text and a negative number all give
  // 0, and a stored number is written back with two decimals, so 0.2 becomes "0.20".
  EXPECT_DOUBLE_EQ(ParseClustalPenalty(u"6.66"), 6.66);
  EXPECT_DOUBLE_EQ(ParseClustalPenalty(u"6,66"), 0);
  EXPECT_DOUBLE_EQ(ParseClustalPenalty(u""), 0);
  EXPECT_DOUBLE_EQ(ParseClustalPenalty(u"-3"), 0);
  EXPECT_EQ(FormatClustalNumber(0.2f), "0.20");
}

}  // namespace

namespace {
// The parameters and the display choices sit in their two titled group boxes.
TEST(ClustalDlg, ParametersAndDisplayOptionsAreGrouped) {
  EnsureTestApp();
  CNucSequence a("ACGT"), b("ACGTT");
  std::vector<ClustalCandidate> candidates = {{u"a.seq", u"a", &a}, {u"b.seq", u"b", &b}};
  std::map<int, std::string> groupOf;
  // For each control, climbs its parent widgets to the nearest QGroupBox and records that box's
  // title, or "" when there is none. It then cancels, so DoModal returns.
  CDialog::SetModalHook([&](CDialog* d) {
    for (int id : {1129, 1130, 1131, 1132, 1133, 1134, 1135, 1137, 1139, 1140, 1128}) {
      QWidget* w = d->GetDlgItem(id) ? d->GetDlgItem(id)->GetWidget() : nullptr;
      ASSERT_NE(w, nullptr) << id;
      QGroupBox* box = nullptr;
      for (QWidget* p = w->parentWidget(); p && !box; p = p->parentWidget()) box = qobject_cast<QGroupBox*>(p);
      groupOf[id] = box ? box->title().toStdString() : "";
    }
    d->EndDialog(IDCANCEL);
  });
  CClustalDlg dlg(true, candidates);
  dlg.DoModal();
  CDialog::SetModalHook(nullptr);
  for (int id : {1129, 1130, 1131, 1132, 1133, 1134, 1135, 1137}) EXPECT_EQ(groupOf[id], "Alignment Parameters") << id;
  for (int id : {1139, 1140}) EXPECT_EQ(groupOf[id], "Display Options") << id;
  // The sequence list sits outside both group boxes.
  EXPECT_EQ(groupOf[1128], "");
}
}  // namespace

// Mutation Display Settings offscreen: the three ranges refuse to close the
// dialog, the limits are accepted, and the colour buttons keep their colour
// when the colour dialog is cancelled.
#include <gtest/gtest.h>

#include "SeqWindowHarness.h"
#include "resources/ResourceIds.h"
#include "seqwin/MutationDlg.h"

namespace {
// Installs the modal hook for its own scope and clears it on exit, so a hook made for one loop
// pass or test never reaches a later dialog.
struct HookGuard {
  explicit HookGuard(CDialog::ModalHook hook) { CDialog::SetModalHook(std::move(hook)); }
  ~HookGuard() { CDialog::SetModalHook(nullptr); }
};
}  // namespace

TEST(MutationDlg, RangesKeepTheDialogOpen) {
  SeqWindowRun run;
  // Each case puts one text in one field and says whether OK should close the dialog; the texts
  // sit on both sides of each limit, e.g. minimum quality 9 and 93 are refused while 10 and 92 are
  // accepted.
  struct Case {
    int id;
    const char16_t* text;
    bool accepted;
  } cases[] = {
      {IDC_MUTATION_MIN_QUALITY, u"9", false},   {IDC_MUTATION_MIN_QUALITY, u"93", false},
      {IDC_MUTATION_MIN_QUALITY, u"10", true},   {IDC_MUTATION_MIN_QUALITY, u"92", true},
      {IDC_MUTATION_PEAK_RATIO, u"100", true},   {IDC_MUTATION_PEAK_RATIO, u"101", false},
      {IDC_MUTATION_PEAK_RATIO, u"9", false},    {IDC_MUTATION_NEIGHBOR_QUALITY, u"93", false},
      {IDC_MUTATION_NEIGHBOR_QUALITY, u"10", true},
  };
  int messages = 0;
  // A refusal is expected to show exactly one message box; the hook counts each one and answers OK
  // so nothing waits for a user.
  AfxSetMessageBoxHook([&](const std::u16string&, UINT) {
    ++messages;
    return IDOK;
  });
  for (const Case& c : cases) {
    messages = 0;
    bool stayedOpen = false;
    HookGuard hook([&](CDialog* d) {
      d->SetDlgItemText(c.id, c.text);
      d->SendMessage(WM_COMMAND, IDOK, 0);
      // A dialog still visible after OK is ended with IDCANCEL, so DoModal returns and the next
      // case can run.
      stayedOpen = d->GetWidget() && d->GetWidget()->isVisible();
      if (stayedOpen) d->EndDialog(IDCANCEL);
    });
    MutationSettings dlg;
    const INT_PTR result = dlg.DoModal();
    EXPECT_EQ(result == IDOK, c.accepted) << c.id << " " << std::string(c.text, c.text + 2);
    EXPECT_EQ(stayedOpen, !c.accepted);
    EXPECT_EQ(messages, c.accepted ? 0 : 1);
    if (c.accepted) {
      // The accepted value is read from the member that belongs to the edited field and compared
      // as text, e.g. "92" against m_nMinQuality holding 92.
      const int value = c.id == int(IDC_MUTATION_MIN_QUALITY)  ? dlg.m_nMinQuality
                        : c.id == int(IDC_MUTATION_PEAK_RATIO) ? dlg.m_nMinPeakRatio
                                                               : dlg.m_nMinNeighborQuality;
      EXPECT_EQ(std::u16string(c.text), Utf8ToUtf16(std::to_string(value)));
    }
  }
  // OK with nothing changed still answers IDOK.
  HookGuard hook([](CDialog* d) { d->SendMessage(WM_COMMAND, IDOK, 0); });
  MutationSettings same;
  EXPECT_EQ(same.DoModal(), IDOK);
  // An unchanged OK must keep the starting minimum quality of 40.
  EXPECT_EQ(same.m_nMinQuality, 40);
}

TEST(MutationDlg, ColourButtonsTakeTheChosenColourOnly) {
  SeqWindowRun run;
  const COLORREF chosen = RGB(1, 2, 3);
  bool cancel = true;
  // Stands in for the colour dialog: returning false acts as a cancel, and returning true hands
  // back RGB(1, 2, 3).
  CColorDialog::s_testChooser = [&](COLORREF& color) {
    if (cancel) return false;
    color = chosen;
    return true;
  };
  HookGuard hook([&](CDialog* d) {
    auto* dlg = static_cast<MutationSettings*>(d);
    dlg->ChooseColor(IDC_MUTATION_COLOR);  // cancelled
    // RGB(240, 240, 0) is the mutation colour the dialog starts with, and a cancel must leave it
    // as it was.
    EXPECT_EQ(dlg->m_crMutation, RGB(240, 240, 0));
    cancel = false;
    dlg->ChooseColor(IDC_MUTATION_DBLPEAK_COLOR);
    EXPECT_EQ(dlg->m_crDoublePeak, chosen);
    // Choosing the double-peak colour must not touch the mutation colour.
    EXPECT_EQ(dlg->m_crMutation, RGB(240, 240, 0));
    d->SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  MutationSettings dlg;
  dlg.DoModal();
  // The chooser is cleared so it does not reach later tests.
  CColorDialog::s_testChooser = nullptr;
}

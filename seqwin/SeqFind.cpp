/*
 * A single modeless Find Sequence dialog keeps separate nucleotide and protein patterns plus the
 * match mode and score, and hands each search to its target view. A Find button sets the start and
 * direction flags, ReadControls copies the controls into members, and the target's FindNext gets
 * the dialog. The documents' FindPattern methods read those members and return a [start, end)
 * stretch, or {-1, -1} for no match. SetTarget must point at a view first, and ClearTarget
 * detaches it.
 */
#include "seqwin/SeqFind.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "platform/App.h"
#include "platform/Controls.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/Alignment.h"
#include "seqdata/Sequence.h"
#include "seqwin/SeqDialogs.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqView.h"
#include "shell/MainFrame.h"
#include "shell/UiWindows.h"

// The one shared dialog; LoadSettings and SaveSettings always use it, not this.
CSeqFindDlg g_SeqFindDlg;

namespace {
constexpr UINT kVkF3 = 0x72;

// Runs once, guarded by the static flag, whether reached from the start-up initializer or
// ShowWindowOrCreate. The button group keeps the two match modes exclusive.
void RegisterFindTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  AfxRegisterDialogTemplate(IDD_SEQ_FIND, [](QDialog* d) {
    d->setWindowTitle(QStringLiteral("Find Sequence"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Find:")));
    row->addWidget(SeqDlgControl(new QLineEdit, IDC_FIND_PATTERN));
    auto* left = new QVBoxLayout;
    left->addLayout(row);
    left->addWidget(SeqDlgControl(new QCheckBox(QStringLiteral("Find in &Translation")), IDC_FIND_TRANSLATION));
    left->addWidget(SeqDlgControl(new QCheckBox(QStringLiteral("&Include reverse complement")), IDC_FIND_REVCOMP));
    auto* exact = new QRadioButton(QStringLiteral("Match exactly"));
    auto* align = new QRadioButton(QStringLiteral("Optimal alignment scoring at least"));
    auto* group = new QButtonGroup(d);
    group->addButton(exact);
    group->addButton(align);
    left->addWidget(SeqDlgControl(exact, IDC_FIND_EXACT));
    auto* scoreRow = new QHBoxLayout;
    scoreRow->addWidget(SeqDlgControl(align, IDC_FIND_ALIGN));
    auto* score = new QLineEdit;
    score->setProperty("digitsOnly", true);
    score->setMaximumWidth(60);
    scoreRow->addWidget(SeqDlgControl(score, IDC_FIND_SCORE));
    scoreRow->addWidget(new QLabel(QStringLiteral("%")));
    scoreRow->addStretch();
    left->addLayout(scoreRow);
    auto* right = new QVBoxLayout;
    QPushButton* first = SeqDlgButton("&Find First", IDC_FIND_FIRST);
    first->setDefault(true);
    right->addWidget(first);
    right->addWidget(SeqDlgButton("&Find Previous", IDC_FIND_PREVIOUS));
    right->addWidget(SeqDlgButton("Find &Next", IDC_FIND_NEXT));
    right->addWidget(SeqDlgButton("&Close", IDCANCEL));
    right->addStretch();
    // The search buttons start disabled until UpdateButtons sees pattern text.
    for (UINT id : {IDC_FIND_FIRST, IDC_FIND_PREVIOUS, IDC_FIND_NEXT})
      for (QPushButton* b : d->findChildren<QPushButton*>())
        if (AfxControlId(b) == id) b->setEnabled(false);
    auto* box = new QHBoxLayout(d);
    box->addLayout(left);
    box->addLayout(right);
  });
}
// Present from the start, for whatever opens a dialog by its id.
[[maybe_unused]] static const bool s_templatesAtStart = (RegisterFindTemplate(), true);
}  // namespace

BEGIN_MESSAGE_MAP(CSeqFindDlg, CDialog)
  ON_EN_CHANGE(IDC_FIND_PATTERN, OnPatternChange)
  ON_EN_CHANGE(IDC_FIND_SCORE, OnScoreChange)
  ON_BN_CLICKED(IDC_FIND_TRANSLATION, OnInTranslation)
  ON_BN_CLICKED(IDC_FIND_FIRST, OnFindFirst)
  ON_BN_CLICKED(IDC_FIND_NEXT, OnFindNextButton)
  ON_BN_CLICKED(IDC_FIND_PREVIOUS, OnFindPrevious)
END_MESSAGE_MAP()

CSeqFindDlg::CSeqFindDlg() : CDialog(IDD_SEQ_FIND) {}
CSeqFindDlg::~CSeqFindDlg() = default;

void CSeqFindDlg::LoadSettings() {
  std::u16string text;
  CDalvicAppSettings::GetSettingString(u"FindSeqNuc", u"", text);
  g_SeqFindDlg.m_strNucPattern = Utf16ToUtf8(text);
  CDalvicAppSettings::GetSettingString(u"FindSeqAA", u"", text);
  g_SeqFindDlg.m_strProtPattern = Utf16ToUtf8(text);
  g_SeqFindDlg.m_bAlignment = CDalvicAppSettings::GetSettingInt(u"FindAlign", 0) != 0;
  // Defaults: empty patterns, exact matching, score 80 percent.
  g_SeqFindDlg.m_nScore = CDalvicAppSettings::GetSettingInt(u"FindScore", 80);
}

void CSeqFindDlg::SaveSettings() {
  CSettingsStore& store = AfxGetSettingsStore();
  store.WriteProfileString(kSettingsSection, u"FindSeqNuc", Utf8ToUtf16(g_SeqFindDlg.m_strNucPattern));
  store.WriteProfileString(kSettingsSection, u"FindSeqAA", Utf8ToUtf16(g_SeqFindDlg.m_strProtPattern));
  store.WriteProfileInt(kSettingsSection, u"FindAlign", g_SeqFindDlg.m_bAlignment ? 1 : 0);
  store.WriteProfileInt(kSettingsSection, u"FindScore", g_SeqFindDlg.m_nScore);
}

// With the dialog open and the kind changing, the typed pattern is saved under the old kind and
// the other kind's pattern is shown, so each keeps its own. m_bProtein changes before
// EnableNucControls so the controls follow the new kind.
void CSeqFindDlg::SetTarget(CFindView* view, bool protein) {
  m_pTarget = view;
  if (GetWidget() && protein != m_bProtein) {
    std::u16string text;
    GetDlgItemText(IDC_FIND_PATTERN, text);
    (m_bProtein ? m_strProtPattern : m_strNucPattern) = Utf16ToUtf8(text);
    SetDlgItemText(IDC_FIND_PATTERN, Utf8ToUtf16(protein ? m_strProtPattern : m_strNucPattern));
    m_bProtein = protein;
    EnableNucControls();
  }
  m_bProtein = protein;
}

// Only the current target is dropped, so a closing view cannot detach another.
void CSeqFindDlg::ClearTarget(CFindView* view) {
  if (m_pTarget == view) m_pTarget = nullptr;
}

// A protein target disables translation and reverse complement. A nucleotide translation search
// also disables reverse complement and both match modes, since FindInSequence uses neither there.
void CSeqFindDlg::EnableNucControls() {
  if (!GetWidget()) return;
  for (int id : {IDC_FIND_TRANSLATION, IDC_FIND_REVCOMP})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!m_bProtein);
  const bool translation = !m_bProtein && IsDlgButtonChecked(IDC_FIND_TRANSLATION);
  for (int id : {IDC_FIND_REVCOMP, IDC_FIND_EXACT, IDC_FIND_ALIGN})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!translation && (id != IDC_FIND_REVCOMP || !m_bProtein));
}

// Each opening starts outside the translation, with the flag cleared to match the box.
BOOL CSeqFindDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bInTranslation = false;
  CheckDlgButton(IDC_FIND_TRANSLATION, 0);
  CheckDlgButton(IDC_FIND_REVCOMP, m_bReverseComplement ? 1 : 0);
  SetDlgItemInt(IDC_FIND_SCORE, UINT(m_nScore), TRUE);
  CheckRadioButton(IDC_FIND_EXACT, IDC_FIND_ALIGN, m_bAlignment ? IDC_FIND_ALIGN : IDC_FIND_EXACT);
  SetDlgItemText(IDC_FIND_PATTERN, Utf8ToUtf16(GetPatternUtf8()));
  EnableNucControls();
  UpdateButtons();
  return TRUE;
}

void CSeqFindDlg::UpdateButtons() {
  std::u16string text;
  GetDlgItemText(IDC_FIND_PATTERN, text);
  for (int id : {IDC_FIND_FIRST, IDC_FIND_PREVIOUS, IDC_FIND_NEXT})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!text.empty());
}

void CSeqFindDlg::OnPatternChange() { UpdateButtons(); }

// Typing a score selects alignment scoring, the only mode that uses it.
void CSeqFindDlg::OnScoreChange() { CheckRadioButton(IDC_FIND_EXACT, IDC_FIND_ALIGN, IDC_FIND_ALIGN); }

void CSeqFindDlg::OnInTranslation() {
  m_bInTranslation = IsDlgButtonChecked(IDC_FIND_TRANSLATION) != 0;
  EnableNucControls();
}

// Does nothing while closed, so searches from a view reuse the last values read. The translation
// flag is kept by OnInTranslation instead.
void CSeqFindDlg::ReadControls() {
  if (!GetWidget()) return;
  std::u16string text;
  GetDlgItemText(IDC_FIND_PATTERN, text);
  (m_bProtein ? m_strProtPattern : m_strNucPattern) = Utf16ToUtf8(text);
  m_bReverseComplement = IsDlgButtonChecked(IDC_FIND_REVCOMP) != 0;
  m_bAlignment = IsDlgButtonChecked(IDC_FIND_ALIGN) != 0;
  m_nScore = int(GetDlgItemInt(IDC_FIND_SCORE, nullptr, TRUE));
}

void CSeqFindDlg::DoFind() {
  ReadControls();
  if (m_pTarget) m_pTarget->FindNext(this);
}

void CSeqFindDlg::OnFindFirst() {
  m_bFromStart = true;
  m_bBackwards = false;
  DoFind();
}

void CSeqFindDlg::OnFindNextButton() {
  m_bFromStart = false;
  m_bBackwards = false;
  DoFind();
}

void CSeqFindDlg::OnFindPrevious() {
  m_bFromStart = false;
  m_bBackwards = true;
  DoFind();
}

// Enter presses the default button (Find First); the dialog stays open.
void CSeqFindDlg::OnOK() { OnFindFirst(); }

// Reads the controls first so later F3 searches and SaveSettings keep what was entered.
void CSeqFindDlg::OnCancel() {
  ReadControls();
  DestroyWindow();
}

BOOL CSeqFindDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == kVkF3) {
    OnFindNextButton();
    return TRUE;
  }
  return HandleCtrlASelectAll(msg);
}

// An existing dialog is shown, raised and activated; otherwise it is created modeless under the
// main frame.
void CSeqFindDlg::ShowWindowOrCreate() {
  RegisterFindTemplate();
  if (GetWidget()) {
    GetWidget()->show();
    GetWidget()->raise();
    GetWidget()->activateWindow();
    return;
  }
  Create(IDD_SEQ_FIND, CMainFrame::Get());
}

// With the dialog open this acts as Find Next. With it closed and no pattern, it opens the dialog;
// otherwise it searches forward with the last values read.
void CSeqFindDlg::FindNextFromView() {
  if (GetWidget()) {
    OnFindNextButton();
    return;
  }
  if (GetPatternUtf8().empty()) {
    ShowWindowOrCreate();
    return;
  }
  m_bFromStart = false;
  m_bBackwards = false;
  if (m_pTarget) m_pTarget->FindNext(this);
}

// The score is a percentage of the way from -4n, all mismatches, to 2n, all matches. For n = 10 at
// 80 percent: 80 * 10 * 6 / 100 - 40 = 8.
int64_t CSeqFindDlg::NucThreshold(int score, int64_t n) {
  return int64_t(score) * n * 6 / 100 - 4 * n;
}

// A translation search treats the pattern as amino acids, and a hit spans 3n bases. Exact matching
// can include the reverse complement. Alignment compares against NucThreshold, and a backward
// search scans from 0 to from + 4n / 3 + 1 with from as the limit. Other hits are reported as n
// long.
std::pair<int64_t, int64_t> CSeqFindDlg::FindInSequence(const CNucSequenceBase& seq, int64_t from,
                                                        int geneticCode) const {
  CActivityScope activity(ActivityBitMask(kActFindPattern));
  const std::string& p = m_strNucPattern;
  const int64_t n = int64_t(p.size());
  if (n == 0) return {-1, -1};
  if (m_bInTranslation) {
    int64_t h = seq.FindTranslation(from, m_bBackwards, p.c_str(), n, geneticCode);
    return h < 0 ? std::pair<int64_t, int64_t>{-1, -1} : std::pair<int64_t, int64_t>{h, h + 3 * n};
  }
  if (!m_bAlignment) {
    int64_t h = m_bBackwards ? seq.FindPrevious(from, m_bReverseComplement, p.c_str(), n)
                             : seq.FindNext(from, m_bReverseComplement, p.c_str(), n);
    return h < 0 ? std::pair<int64_t, int64_t>{-1, -1} : std::pair<int64_t, int64_t>{h, h + n};
  }
  CActivityScope approx(ActivityBitMask(kActApproxSearch));
  // A hit scores +2 per matching base and -4 per mismatch.
  const int64_t threshold64 = NucThreshold(m_nScore, n);
  // A long pattern can take the threshold past the int range the matcher takes.
  const int threshold = int(std::clamp<int64_t>(threshold64, INT32_MIN, INT32_MAX));
  const int64_t length = seq.GetLength();
  auto search = [&](const char* pattern) -> int64_t {
    if (m_bBackwards)
      return FindNucPatternMatch(seq, 0, std::min(length, from + 4 * n / 3 + 1), pattern, n, from, threshold);
    return FindNucPatternMatch(seq, from, length, pattern, n, length, threshold);
  };
  int64_t h = search(p.c_str());
  // The nearer hit in the search direction wins: forward, 40 beats 100; backward, the larger start
  // wins.
  if (m_bReverseComplement) {
    CNucSequence rc(p.c_str());
    rc.ReverseComplement();
    const std::string rp(rc.GetResidueView());
    int64_t r = search(rp.c_str());
    if (r >= 0 && (h < 0 || (m_bBackwards ? r > h : r < h))) h = r;
  }
  return h < 0 ? std::pair<int64_t, int64_t>{-1, -1} : std::pair<int64_t, int64_t>{h, h + n};
}

// ------------------------------------------------------ the documents' side

std::pair<int64_t, int64_t> CNucSeqDocBase::FindPattern(CSeqFindDlg* dlg, int64_t from) {
  return dlg->FindInSequence(GetNucSequence(), from, m_nGeneticCode);
}

// Searches the protein pattern exactly or by alignment, with no translation or strand options. The
// threshold runs from -4n to 6n: for n = 5 at 80 percent, 80 * 5 * 10 / 100 - 20 = 20. A backward
// alignment scans from 0 to from + 1 + 4n / 3.
std::pair<int64_t, int64_t> CProtSeqDoc::FindPattern(CSeqFindDlg* dlg, int64_t from) {
  const std::string& p = dlg->m_strProtPattern;
  const int64_t n = int64_t(p.size());
  if (n == 0) return {-1, -1};
  int64_t r;
  if (!dlg->m_bAlignment) {
    r = dlg->m_bBackwards ? m_Sequence.FindPrevious(from, p.c_str(), n) : m_Sequence.FindNext(from, p.c_str(), n);
  } else {
    CActivityScope approx(ActivityBitMask(kActApproxSearch));
    const int64_t t = int64_t(dlg->m_nScore) * n * 10 / 100 - 4 * n;
    const int threshold = int(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
    const int64_t length = m_Sequence.GetLength();
    r = dlg->m_bBackwards
            ? FindProtPatternMatch(m_Sequence, 0, std::min(length, from + 1 + 4 * n / 3), p.c_str(), n, from, threshold)
            : FindProtPatternMatch(m_Sequence, from, length, p.c_str(), n, length, threshold);
  }
  return r < 0 ? std::pair<int64_t, int64_t>{-1, -1} : std::pair<int64_t, int64_t>{r, r + n};
}

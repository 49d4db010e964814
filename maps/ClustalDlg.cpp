/*
 * Runs the ClustalW parameter dialog and the command around it. The form is registered under
 * template 182, and its fields are filled from the stored settings for nucleotides or proteins. OK
 * stays disabled until more than one sequence is selected. On OK, the four ranged integers pass
 * through DoDataExchange, while the matrix, gap penalties and check boxes are read directly and
 * written back to g_ClustalSettings, and the chosen sequences become run inputs. RunClustalCommand
 * finds the program, shows this dialog modally, then passes the selection to the modeless run
 * dialog.
 */
#include "maps/ClustalDlg.h"

#include <QDialog>
#include <charconv>
#include <cmath>

#include "appcore/AppSettings.h"
#include "platform/App.h"
#include "platform/Controls.h"
#include "platform/core/Text.h"
#include "ui_ClustalParams.h"

namespace {

// One template number is used by both the registration below and the constructor, so they must
// agree.
constexpr UINT kClustalParamsTemplate = 182;
enum : int {
  IDC_SEQUENCES = 1128, IDC_KTUP = 1129, IDC_WINDOW = 1130, IDC_TOPDIAGS = 1131, IDC_PAIRGAP = 1132,
  IDC_GAPOPEN = 1133, IDC_GAPEXT = 1134, IDC_MATRIX = 1135, IDC_QUICKTREE = 1137, IDC_EDITOR = 1139, IDC_TEXT = 1140
};

// The combo index of a name is what the settings store, and ClustalMatrixName maps it with the
// same order, so the index of each entry must match its position in kDnaMatrices/kProtMatrices in
// ClustalRunner.cpp.
const char16_t* const kDnaMatrixNames[] = {u"IUB", u"CLUSTALW"};
const char16_t* const kProtMatrixNames[] = {u"PAM", u"BLOSUM", u"GONNET", u"Identity"};

// This runs during static initialisation, so the builder that fills a QDialog with the form is
// registered before any CClustalDlg is constructed.
const bool s_registered = [] {
  AfxRegisterDialogTemplate(kClustalParamsTemplate, [](QDialog* d) {
    Ui::ClustalParams ui;
    ui.setupUi(d);
  });
  return true;
}();

}  // namespace

// The blanks and tabs around the text are trimmed, then the whole rest must parse as a finite
// number of at least zero. For example, " 10.5 " gives 10.5. "10,5" stops at the comma and so
// gives 0. "-1" gives 0.
double ParseClustalPenalty(const std::u16string& text) {
  std::string s = Utf16ToUtf8(text);
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  // Text of only blanks makes both ends npos, so it returns before substr is reached.
  if (a == std::string::npos) return 0;
  s = s.substr(a, b - a + 1);
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v) || v < 0) return 0;
  return v;
}

IMPLEMENT_DYNAMIC(CClustalDlg, CDialog)

BEGIN_MESSAGE_MAP(CClustalDlg, CDialog)
  ON_LBN_SELCHANGE(IDC_SEQUENCES, OnSelChangeSequences)
END_MESSAGE_MAP()

CClustalDlg::CClustalDlg(bool nucleotide, std::vector<ClustalCandidate> candidates)
    : CDialog(kClustalParamsTemplate), m_bNucleotide(nucleotide), m_candidates(std::move(candidates)) {
  m_candidates.reserve(100);
}

void CClustalDlg::DoDataExchange(CDataExchange* dx) {
  // The pairwise numbers within what ClustalW takes.
  DDX_Text(dx, IDC_KTUP, m_nKtuple);
  // When a value is out of range, DDV_MinMaxInt fails the exchange, so UpdateData(TRUE) in OnOK
  // returns FALSE and the dialog stays open with nothing stored.
  DDV_MinMaxInt(dx, m_nKtuple, 1, m_bNucleotide ? 4 : 2);
  DDX_Text(dx, IDC_TOPDIAGS, m_nTopdiags);
  DDV_MinMaxInt(dx, m_nTopdiags, 1, 50);
  DDX_Text(dx, IDC_WINDOW, m_nWindow);
  DDV_MinMaxInt(dx, m_nWindow, 1, 50);
  DDX_Text(dx, IDC_PAIRGAP, m_nPairgap);
  DDV_MinMaxInt(dx, m_nPairgap, 1, 500);
}

BOOL CClustalDlg::OnInitDialog() {
  const CClustalSettings& s = g_ClustalSettings;
  // The four integers handled by DoDataExchange come from the stored settings of the run's kind.
  m_nKtuple = m_bNucleotide ? s.dnaKtuple : s.protKtuple;
  m_nTopdiags = m_bNucleotide ? s.dnaTopdiags : s.protTopdiags;
  m_nWindow = m_bNucleotide ? s.dnaWindow : s.protWindow;
  m_nPairgap = m_bNucleotide ? s.dnaPairgap : s.protPairgap;
  CDialog::OnInitDialog();
  if (auto* matrix = dynamic_cast<CComboBox*>(GetDlgItem(IDC_MATRIX))) {
    if (m_bNucleotide)
      for (const char16_t* n : kDnaMatrixNames) matrix->AddString(n);
    else
      for (const char16_t* n : kProtMatrixNames) matrix->AddString(n);
    int index = m_bNucleotide ? s.dnaMatrix : s.protMatrix;
    // This is the number of names just added to the combo, so the check below catches any stored
    // index that the list cannot show.
    const int count = m_bNucleotide ? 2 : 4;
    // A stored index outside the list means the kind's default.
    if (index < 0 || index >= count) index = m_bNucleotide ? 0 : 2;
    matrix->SetCurSel(index);
  }
  // Gap penalties skip DDX. They are shown with two decimals (15 becomes "15.00") and are read
  // back through ParseClustalPenalty in OnOK.
  SetDlgItemText(IDC_GAPOPEN, Utf8ToUtf16(FormatClustalNumber(m_bNucleotide ? s.dnaGapOpen : s.protGapOpen)));
  SetDlgItemText(IDC_GAPEXT, Utf8ToUtf16(FormatClustalNumber(m_bNucleotide ? s.dnaGapExt : s.protGapExt)));
  // Candidates are listed in their order, so list item i is m_candidates[i] when OnOK reads the
  // selection.
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_SEQUENCES)))
    for (const ClustalCandidate& c : m_candidates) list->AddString(c.title);
  CheckDlgButton(IDC_QUICKTREE, s.bQuicktree ? 1 : 0);
  CheckDlgButton(IDC_EDITOR, s.bOpenEditor ? 1 : 0);
  CheckDlgButton(IDC_TEXT, s.bOpenText ? 1 : 0);
  // OK starts disabled, because no sequence is selected yet.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(FALSE);
  return TRUE;
}

void CClustalDlg::OnSelChangeSequences() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_SEQUENCES));
  // OK is enabled only while at least two sequences are selected, because an alignment needs more
  // than one.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(list && list->GetSelCount() > 1);
}

void CClustalDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  CClustalSettings& s = g_ClustalSettings;
  auto* matrix = dynamic_cast<CComboBox*>(GetDlgItem(IDC_MATRIX));
  // The value is -1 when there is no combo or no selection, and the stored matrix is then left
  // unchanged.
  const int index = matrix ? matrix->GetCurSel() : -1;
  std::u16string open, ext;
  GetDlgItemText(IDC_GAPOPEN, open);
  GetDlgItemText(IDC_GAPEXT, ext);
  // Kept to the two places the field shows.
  auto twoPlaces = [](double v) { return float(std::round(v * 100.0) / 100.0); };
  if (m_bNucleotide) {
    if (index >= 0) s.dnaMatrix = index;
    s.dnaKtuple = m_nKtuple, s.dnaWindow = m_nWindow, s.dnaTopdiags = m_nTopdiags, s.dnaPairgap = m_nPairgap;
    // A penalty that does not parse is stored as 0. For example, "abc" gives 0, and "3.456" rounds
    // to 3.46.
    s.dnaGapOpen = twoPlaces(ParseClustalPenalty(open));
    s.dnaGapExt = twoPlaces(ParseClustalPenalty(ext));
  } else {
    if (index >= 0) s.protMatrix = index;
    s.protKtuple = m_nKtuple, s.protWindow = m_nWindow, s.protTopdiags = m_nTopdiags, s.protPairgap = m_nPairgap;
    s.protGapOpen = twoPlaces(ParseClustalPenalty(open));
    s.protGapExt = twoPlaces(ParseClustalPenalty(ext));
  }
  m_selected.clear();
  // Only selected candidates that have a sequence become inputs, in list order. MakeClustalInput
  // strips their gaps.
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_SEQUENCES)))
    for (int i = 0; i < int(m_candidates.size()); ++i)
      if (list->GetSel(i) > 0 && m_candidates[size_t(i)].sequence)
        m_selected.push_back(MakeClustalInput(m_candidates[size_t(i)].name, *m_candidates[size_t(i)].sequence));
  s.bQuicktree = IsDlgButtonChecked(IDC_QUICKTREE) != 0;
  s.bOpenEditor = IsDlgButtonChecked(IDC_EDITOR) != 0;
  s.bOpenText = IsDlgButtonChecked(IDC_TEXT) != 0;
  EndDialog(IDOK);
}

void RunClustalCommand(bool nucleotide, std::vector<ClustalCandidate> candidates) {
  // The program is looked up before the dialog appears, so a missing program is reported and
  // nothing is asked.
  FindClustalProgram();
  if (g_ClustalPath.empty()) {
    AfxMessageBox(157, MB_ICONERROR);
    return;
  }
  CClustalDlg dlg(nucleotide, std::move(candidates));
  // Cancel ends the command here, with no run started.
  if (dlg.DoModal() != IDOK) return;
  // The selection is moved out, because dlg is destroyed when this function returns.
  auto* run = new CClustalRunDlg(nucleotide, std::move(dlg.m_selected));
  // The dialog owns itself from here and goes when the run has ended.
  run->Create(184, AfxGetMainWnd());
}

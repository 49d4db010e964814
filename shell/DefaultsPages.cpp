/*
 * Each page's OnInitDialog copies the globals into its controls, using small tables that pair
 * radio ids with the values they stand for, and each OnOK reads them back, falling back to a
 * default or the previous value where a control yields nothing usable. The Files page checks every
 * edited extension, stores the accepted ones in the format table and writes desktop associations
 * through replaceable hooks, refreshing the desktop databases once if anything changed. The
 * Assembly page passes every number through the settings' clamp functions. RunDefaultSettings
 * builds the three pages on the stack and runs them in one modal sheet.
 */
#include "shell/DefaultsPages.h"

#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <climits>
#include <set>

#include "appcore/AppSettings.h"
#include "appcore/LogDocument.h"
#include "platform/App.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/FileFormats.h"
#include "seqdata/GeneticCode.h"
#include "shell/FileTypeSettings.h"
#include "shell/Associations.h"
#include "shell/UiWindows.h"
#include "shell/DialogForms.h"
#include "ui_DefaultsAssembly.h"
#include "ui_DefaultsEditing.h"
#include "ui_DefaultsFiles.h"

// The desktop's per-user registration of the program for the row's type.
// The type's name pattern follows an extension changed on the page at once,
// not at the next start.
AssociationWriter g_pfnWriteAssociation = [](const CFileFormat& row, bool associate) {
  // Both calls are made into separate constants before the ||, so the association is written even
  // when RegisterProgId reports a change; short-circuiting would skip it.
  const bool described = RegisterProgId();
  const bool set = SetAssociation(row.m_szExt, associate);
  // This writer reports only kChanged or kUnchanged, never kFailed.
  return described || set ? AssociationResult::kChanged : AssociationResult::kUnchanged;
};
std::function<void()> g_pfnAssociationsChanged = RefreshDesktopDatabases;

namespace {

enum : int {
  // "Editing"
  IDC_NO_TRANSLATION = 1086, IDC_FRAME_TRANSLATION = 1087, IDC_THREE_FRAMES = 1088,
  IDC_SHOW_COMPLEMENT = 1077, IDC_SHOW_QUALITY = 1175, IDC_LOCK_ON_OPENING = 1191,
  IDC_TRACE_TRANSLATE = 1075, IDC_SHOW_ORIGINAL = 32838, IDC_ENABLE_DRAG = 1060,
  IDC_START_SEQ = 1078, IDC_START_TRACE = 1079, IDC_START_BOTH = 1080,
  IDC_GENETIC_CODE = 1015,
  // "Files"
  IDC_IGNORE_NAMES = 1141, IDC_FASTQ64 = 1186, IDC_FILE_TRIM = 1190,
  // "Assembly"
  IDC_MIN_OVERLAP = 1030, IDC_MATCH = 1031, IDC_MISMATCH = 1032, IDC_GAP_OPEN = 1189, IDC_GAP_EXTEND = 1188,
  IDC_TRIM_VECTOR = 1092, IDC_TRIM_BY_QUALITY = 1167, IDC_TRIM_WINDOW = 1172, IDC_TRIM_QUALITY = 1168,
  IDC_TRIM_FIXED = 1093, IDC_TRIM5 = 1094, IDC_TRIM3 = 1095,
  IDC_NAME_NUMBER = 1169, IDC_NAME_SEQ = 1170, IDC_NAME_FILE = 1171,
  IDC_USE_IUPAC = 1179, IDC_MIN_DELTA_Q = 1180,
};
// Seven characters hold the dot plus the six letters or digits that the refusal message allows.
constexpr int kExtensionChars = 7;

// The translation radios and the mode each stands for.
constexpr std::pair<int, int> kTranslationRadios[] = {
    {IDC_NO_TRANSLATION, 0}, {IDC_FRAME_TRANSLATION, 1}, {IDC_THREE_FRAMES, 2}};
// The start-in radios and the two flags ("CGSeqEdit", "CGTraceView") each sets.
struct StartIn {
  int id;
  bool seqEdit, traceView;
};
constexpr StartIn kStartInRadios[] = {
    {IDC_START_SEQ, true, false}, {IDC_START_TRACE, false, true}, {IDC_START_BOTH, true, true}};

// The naming radios and their modes.
constexpr std::pair<int, int> kNamingRadios[] = {{IDC_NAME_NUMBER, 0}, {IDC_NAME_SEQ, 1}, {IDC_NAME_FILE, 2}};

// Each RegisterDialogForm call registers its form only once per run through a static, so every
// page constructor can safely register all three.
void RegisterTemplates() {
  RegisterDialogForm<Ui::DefaultsEditing>(IDD_DEFAULTS_EDITING);
  RegisterDialogForm<Ui::DefaultsFiles>(IDD_DEFAULTS_FILES);
  RegisterDialogForm<Ui::DefaultsAssembly>(IDD_DEFAULTS_ASSEMBLY);
}

// A box of an unsigned setting: no sign is taken, and a number past the
// int range stays the largest int rather than turning negative.
int ReadUnsigned(const CWnd* page, int id) {
  UINT v = page->GetDlgItemInt(id, nullptr, FALSE);
  // For example, "3000000000" reads as 3000000000, which is above INT_MAX and becomes 2147483647.
  return v > UINT(INT_MAX) ? INT_MAX : int(v);
}
// Signed boxes take a leading minus; the UINT result is cast back to int.
int ReadSigned(const CWnd* page, int id) { return int(page->GetDlgItemInt(id, nullptr, TRUE)); }

bool Checked(const CWnd* page, int id) { return page->IsDlgButtonChecked(id) == BST_CHECKED; }

}  // namespace

// ---------------------------------------------------------------- "Editing"

IMPLEMENT_DYNCREATE(CDefaultsPage0, CPropertyPage)

BEGIN_MESSAGE_MAP(CDefaultsPage0, CPropertyPage)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_NO_TRANSLATION, IDC_THREE_FRAMES, OnTranslationClicked)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_START_SEQ, IDC_START_BOTH, OnStartInClicked)
END_MESSAGE_MAP()

CDefaultsPage0::CDefaultsPage0() : CPropertyPage(IDD_DEFAULTS_EDITING) { RegisterTemplates(); }

BOOL CDefaultsPage0::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // A mode missing from the table leaves no radio checked.
  for (auto [id, mode] : kTranslationRadios)
    if (mode == g_nSeqTranslate) CheckRadioButton(IDC_NO_TRANSLATION, IDC_THREE_FRAMES, id);
  for (const StartIn& r : kStartInRadios)
    if (r.seqEdit == g_bOpenTracesInSeqEditor && r.traceView == g_bOpenTracesInTraceView)
      CheckRadioButton(IDC_START_SEQ, IDC_START_BOTH, r.id);
  CheckDlgButton(IDC_SHOW_COMPLEMENT, g_bShowComplement);
  CheckDlgButton(IDC_SHOW_QUALITY, g_bShowQuality);
  CheckDlgButton(IDC_LOCK_ON_OPENING, g_bOpenLocked);
  CheckDlgButton(IDC_TRACE_TRANSLATE, g_bTraceTranslate);
  CheckDlgButton(IDC_SHOW_ORIGINAL, g_bShowOrig);
  CheckDlgButton(IDC_ENABLE_DRAG, g_bEnableDrag);
  auto* codes = static_cast<CComboBox*>(GetDlgItem(IDC_GENETIC_CODE));
  // Names are added in index order, so the selection index is the genetic code number.
  for (int i = 0; i < g_GeneticCodes.m_nCount; ++i) codes->AddString(g_GeneticCodes.m_Names[i]);
  codes->SetCurSel(g_nGeneticCode);
  return TRUE;
}

// CheckRadioButton clears every other id in the range; this relies on the ids 1086 to 1088 and
// 1078 to 1080 being contiguous.
void CDefaultsPage0::OnTranslationClicked(UINT id) { CheckRadioButton(IDC_NO_TRANSLATION, IDC_THREE_FRAMES, int(id)); }

void CDefaultsPage0::OnStartInClicked(UINT id) { CheckRadioButton(IDC_START_SEQ, IDC_START_BOTH, int(id)); }

void CDefaultsPage0::OnOK() {
  // With no radio checked, the mode falls back to 0.
  g_nSeqTranslate = 0;
  for (auto [id, mode] : kTranslationRadios)
    if (Checked(this, id)) g_nSeqTranslate = mode;
  g_bOpenTracesInSeqEditor = false;
  g_bOpenTracesInTraceView = false;
  // The flags are OR-ed together from the checked radio; with none checked, both stay false.
  for (const StartIn& r : kStartInRadios) {
    if (!Checked(this, r.id)) continue;
    g_bOpenTracesInSeqEditor = g_bOpenTracesInSeqEditor || r.seqEdit;
    g_bOpenTracesInTraceView = g_bOpenTracesInTraceView || r.traceView;
  }
  g_bShowComplement = Checked(this, IDC_SHOW_COMPLEMENT);
  g_bShowQuality = Checked(this, IDC_SHOW_QUALITY);
  g_bOpenLocked = Checked(this, IDC_LOCK_ON_OPENING);
  g_bTraceTranslate = Checked(this, IDC_TRACE_TRANSLATE);
  g_bShowOrig = Checked(this, IDC_SHOW_ORIGINAL);
  g_bEnableDrag = Checked(this, IDC_ENABLE_DRAG);
  // No selection keeps the code in use.
  int code = static_cast<CComboBox*>(GetDlgItem(IDC_GENETIC_CODE))->GetCurSel();
  if (code >= 0) g_nGeneticCode = code;
}

// ---------------------------------------------------------------- "Files"

IMPLEMENT_DYNCREATE(CDefaultsPage1, CPropertyPage)

CDefaultsPage1::CDefaultsPage1() : CPropertyPage(IDD_DEFAULTS_FILES) { RegisterTemplates(); }

BOOL CDefaultsPage1::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The format table ends at the first row whose m_nType is 0.
  for (int row = 0; g_FileFormats[row].m_nType != 0; ++row) {
    const CFileFormat& f = g_FileFormats[row];
    if (f.m_nExtEditId) {
      // The length limit is applied only when the control really is an edit; the text is set
      // either way.
      if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(f.m_nExtEditId))) edit->LimitText(kExtensionChars);
      SetDlgItemText(f.m_nExtEditId, f.m_szExt);
    }
    if (f.m_nAssocCheckId) CheckDlgButton(f.m_nAssocCheckId, f.m_bAssociate);
  }
  CheckDlgButton(IDC_IGNORE_NAMES, g_bIgnoreSeqNames);
  CheckDlgButton(IDC_FASTQ64, g_bFastqPlus64);
  CheckDlgButton(IDC_FILE_TRIM, g_bFileTrimLowQ);
  return TRUE;
}

void CDefaultsPage1::OnOK() {
  bool changed = false;
  std::set<int> refused;  // one message per box, even when rows share it
  for (int row = 0; g_FileFormats[row].m_nType != 0; ++row) {
    CFileFormat& f = g_FileFormats[row];
    if (f.m_nExtEditId) {
      std::u16string ext;
      GetDlgItemText(f.m_nExtEditId, ext);
      // Example: "abcdefghij" is cut to "abcdefg", gains a dot to become ".abcdefg", and is cut
      // again to ".abcdef"; "fasta" simply becomes ".fasta".
      if (ext.size() > size_t(kExtensionChars)) ext.resize(size_t(kExtensionChars));
      if (ext.empty() || ext[0] != u'.') {
        ext.insert(ext.begin(), u'.');
        if (ext.size() > size_t(kExtensionChars)) ext.resize(size_t(kExtensionChars));
      }
      // A refused extension leaves the row's current m_szExt in place.
      if (!IsValidFormatExtension(ext)) {
        if (refused.insert(f.m_nExtEditId).second)
          AfxMessageBox(FormatText(u"\"%s\" is no file name extension: a dot, then 1 to 6 letters or digits. "
                                   u"The %s files keep \"%s\".",
                                   {std::u16string_view(ext), std::u16string_view(f.m_szName),
                                    std::u16string_view(f.m_szExt)}),
                        MB_OK | MB_ICONEXCLAMATION);
      } else {
        SetFormatExtension(row, ext);
      }
    }
    if (f.m_nAssocCheckId) {
      // The setting follows the check box even when writing the association fails.
      f.m_bAssociate = Checked(this, f.m_nAssocCheckId);
      // Without a writer, every row counts as unchanged.
      AssociationResult r = g_pfnWriteAssociation ? g_pfnWriteAssociation(f, f.m_bAssociate)
                                                  : AssociationResult::kUnchanged;
      if (r == AssociationResult::kChanged) changed = true;
      // A failure is recorded only in the log document, and only when that document exists.
      if (r == AssociationResult::kFailed && g_pLogDoc)
        g_pLogDoc->AppendText(FormatText(u"The association of %s files could not be written.",
                                         {std::u16string_view(f.m_szExt)}),
                              false);
    }
  }
  // The refresh runs at most once, after every row has been processed.
  if (changed && g_pfnAssociationsChanged) g_pfnAssociationsChanged();
  g_bIgnoreSeqNames = Checked(this, IDC_IGNORE_NAMES);
  g_bFastqPlus64 = Checked(this, IDC_FASTQ64);
  g_bFileTrimLowQ = Checked(this, IDC_FILE_TRIM);
}

BOOL CDefaultsPage1::PreTranslateMessage(MSG* msg) {
  // Ctrl+A is handled here before the page's normal message handling, and is then consumed.
  if (HandleCtrlASelectAll(msg)) return TRUE;
  return CPropertyPage::PreTranslateMessage(msg);
}

void RefreshDesktopDatabases() {
  QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // Without a writable data location, neither database is refreshed.
  if (data.isEmpty()) return;
  // Fixed programs and arguments, no shell; the desktop reads the result
  // whenever they finish.
  QProcess::startDetached(QStringLiteral("update-mime-database"), {QDir(data).filePath(QStringLiteral("mime"))});
  // Neither process is awaited, and their exit status is not checked.
  QProcess::startDetached(QStringLiteral("update-desktop-database"),
                          {QDir(data).filePath(QStringLiteral("applications"))});
}

// ---------------------------------------------------------------- "Assembly"

IMPLEMENT_DYNCREATE(CDefaultsPage2, CPropertyPage)

CDefaultsPage2::CDefaultsPage2() : CPropertyPage(IDD_DEFAULTS_ASSEMBLY) { RegisterTemplates(); }

BOOL CDefaultsPage2::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  const CProjectSettings& p = g_ProjectSettings;
  // Boxes written unsigned here are read back with ReadUnsigned; the signed ones are read back
  // with ReadSigned.
  SetDlgItemInt(IDC_MIN_OVERLAP, UINT(p.nMinOverlap), FALSE);
  SetDlgItemInt(IDC_MATCH, UINT(p.nAssemMatch), FALSE);
  SetDlgItemInt(IDC_MISMATCH, UINT(p.nAssemMismatchScore), TRUE);
  SetDlgItemInt(IDC_GAP_OPEN, UINT(p.nAssemGapOpen), TRUE);
  SetDlgItemInt(IDC_GAP_EXTEND, UINT(p.nAssemGapExtension), TRUE);
  CheckDlgButton(IDC_TRIM_VECTOR, p.bTrimVector);
  CheckDlgButton(IDC_TRIM_BY_QUALITY, p.bTrimByQuality);
  SetDlgItemInt(IDC_TRIM_WINDOW, UINT(p.nTrimWindow), TRUE);
  SetDlgItemInt(IDC_TRIM_QUALITY, UINT(p.nTrimQuality), TRUE);
  CheckDlgButton(IDC_TRIM_FIXED, p.bTrimFixed);
  SetDlgItemInt(IDC_TRIM5, UINT(p.nTrim5), TRUE);
  SetDlgItemInt(IDC_TRIM3, UINT(p.nTrim3), TRUE);
  for (auto [id, mode] : kNamingRadios)
    if (mode == p.nContigNaming) CheckRadioButton(IDC_NAME_NUMBER, IDC_NAME_FILE, id);
  CheckDlgButton(IDC_USE_IUPAC, p.bUseIupac);
  SetDlgItemInt(IDC_MIN_DELTA_Q, UINT(p.nMinDeltaQ), FALSE);
  return TRUE;
}

void CDefaultsPage2::OnOK() {
  CProjectSettings& p = g_ProjectSettings;
  p.nMinOverlap = ClampMinOverlap(ReadUnsigned(this, IDC_MIN_OVERLAP));
  p.nAssemMatch = ClampAssemMatch(ReadUnsigned(this, IDC_MATCH));
  p.nAssemMismatchScore = ClampAssemMismatchScore(ReadSigned(this, IDC_MISMATCH));
  p.nAssemGapOpen = ClampAssemGapOpen(ReadSigned(this, IDC_GAP_OPEN));
  p.nAssemGapExtension = ClampAssemGapExtension(ReadSigned(this, IDC_GAP_EXTEND));
  p.bTrimVector = Checked(this, IDC_TRIM_VECTOR);
  p.bTrimByQuality = Checked(this, IDC_TRIM_BY_QUALITY);
  int window = ReadSigned(this, IDC_TRIM_WINDOW);
  // A window of 0 is raised to 1 before clamping.
  p.nTrimWindow = ClampTrimWindow(window == 0 ? 1 : window);
  int quality = ReadSigned(this, IDC_TRIM_QUALITY);
  // Example: 55 becomes 40, and so does -3; 20 passes to the clamp unchanged.
  p.nTrimQuality = ClampTrimQuality(quality > 40 || quality < 0 ? 40 : quality);
  p.bTrimFixed = Checked(this, IDC_TRIM_FIXED);
  p.nTrim5 = ClampTrim5(ReadSigned(this, IDC_TRIM5));
  p.nTrim3 = ClampTrim3(ReadSigned(this, IDC_TRIM3));
  // With no naming radio checked, the mode falls back to 0.
  p.nContigNaming = 0;
  for (auto [id, mode] : kNamingRadios)
    if (Checked(this, id)) p.nContigNaming = mode;
  p.bUseIupac = Checked(this, IDC_USE_IUPAC);
  // A 0 in the box becomes 1 before clamping.
  p.nMinDeltaQ = ClampMinDeltaQ(std::max(ReadUnsigned(this, IDC_MIN_DELTA_Q), 1));
}

BOOL CDefaultsPage2::PreTranslateMessage(MSG* msg) {
  if (HandleCtrlASelectAll(msg)) return TRUE;
  return CPropertyPage::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------- the sheet

INT_PTR RunDefaultSettings() {
  CPropertySheet sheet(IDS_DEFAULT_SETTINGS, AfxGetMainWnd());
  // With no Apply button, the pages' OnOK runs only when the sheet closes with OK.
  sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
  // The pages live on the stack, so they must outlive DoModal, which they do inside this function.
  CDefaultsPage0 editing;
  CDefaultsPage1 files;
  CDefaultsPage2 assembly;
  sheet.AddPage(&editing);
  sheet.AddPage(&files);
  sheet.AddPage(&assembly);
  return sheet.DoModal();
}

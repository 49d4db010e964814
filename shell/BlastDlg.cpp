/*
 * Runs the BLAST options dialog and passes its request to a web browser. BlastSearch turns the
 * caller's selection into a 1-based region, shows CBlastDlg modally, and on OK hands the built
 * request to OpenBlastRequest. The dialog fills its boxes from g_BlastSettings in OnInitDialog.
 * ProgramChanged, OnDatabaseChanged and OnDatabaseIdChanged keep the database combo and the
 * database-id edit in step, and m_bSettingId silences the edit's change handler while the code
 * writes the id itself. OnOK writes the choices back to g_BlastSettings only once
 * BuildBlastRequest accepts them; a URL that is too long is sent instead as a self-submitting form
 * page in a private file.
 */
#include "shell/BlastDlg.h"

#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "appcore/LogDocument.h"
#include "platform/Shell.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "shell/UiWindows.h"
#include "shell/DialogForms.h"
#include "ui_BlastDlg.h"

namespace {

// The four filter check boxes have consecutive ids, so the loops add 0..3 to IDC_FILTER_FIRST, and
// box i matches bit i of the filter mask.
enum : int {
  IDC_URL = 1061,
  IDC_PROGRAM = 1015,
  IDC_DATABASE = 1021,
  IDC_DATABASE_ID = 1158,
  IDC_ENTREZ = 1023,
  IDC_FROM = 1016,
  IDC_TO = 1017,
  IDC_EXPECT = 1019,
  IDC_WORD_SIZE = 1029,
  IDC_GAP_COSTS = 1034,
  IDC_GENETIC_CODE = 1038,
  IDC_MATRIX = 1032,
  IDC_FILTER_FIRST = 1024,  // low complexity, human repeats, lookup only, lower case: 1024..1027
};

// Always appended after the list's databases, so its row index equals the list's size; the
// handlers below rely on this to tell it from a real database.
constexpr char16_t kUserSpecified[] = u"User-specified (enter ID below)";


void Fill(CComboBox* box, const std::vector<std::u16string>& texts) {
  box->ResetContent();
  for (const auto& t : texts) box->AddString(t);
}

// With no log document the message is dropped.
void LogShown(const std::u16string& text) {
  if (g_pLogDoc) g_pLogDoc->AppendText(text, true);
}

// A private file for the form page in the program's cache folder.
std::string WritePrivatePage(const std::string& page, std::u16string& error) {
  // Falls back to the temporary folder when Qt reports no writable cache location.
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (base.isEmpty()) base = QDir::tempPath();
  // A new account may have no cache folder yet; ours below it stays private.
  QDir().mkpath(base);
  std::string folder = QDir(base).filePath(QStringLiteral("Tessarin")).toStdString();
  // Creates the Tessarin folder with mode 0700; if the folder already exists (EEXIST), it is used
  // as it is.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = Utf8ToUtf16(folder + ": " + std::strerror(errno));
    return {};
  }
  std::string path = folder + "/blast-XXXXXX.html";
  // The suffix length 5 keeps ".html" out of the six replaced X's; the file is created
  // exclusively, so an existing file is never opened.
  int fd = ::mkstemps(path.data(), 5);  // mode 0600
  if (fd < 0) {
    error = Utf8ToUtf16(folder + ": " + std::strerror(errno));
    return {};
  }
  size_t done = 0;
  // write may accept only part of the buffer, so the loop runs until every byte is out. EINTR
  // retries; any other error or a zero-byte write closes and unlinks the partial file, and the
  // caller gets an empty path.
  while (done < page.size()) {
    ssize_t n = ::write(fd, page.data() + done, page.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Utf8ToUtf16(path + ": " + std::strerror(errno));
      ::close(fd);
      ::unlink(path.c_str());
      return {};
    }
    done += size_t(n);
  }
  // close can report a deferred write error, so a failure here also discards the file.
  if (::close(fd) != 0) {
    error = Utf8ToUtf16(path + ": " + std::strerror(errno));
    ::unlink(path.c_str());
    return {};
  }
  return path;
}

}  // namespace

BEGIN_MESSAGE_MAP(CBlastDlg, CDialog)
  ON_CBN_SELCHANGE(IDC_PROGRAM, OnProgramChanged)
  ON_CBN_SELCHANGE(IDC_DATABASE, OnDatabaseChanged)
  ON_EN_CHANGE(IDC_DATABASE_ID, OnDatabaseIdChanged)
END_MESSAGE_MAP()

CBlastDlg::CBlastDlg(std::string_view sequence, bool protein, int64_t start, int64_t end, const std::u16string& name,
                     CWnd* parent)
    : CDialog(IDD_BLAST, parent), m_sequence(sequence), m_bProtein(protein), m_nStart(start), m_nEnd(end),
      m_strName(name) {
  // Registers the Ui::BlastDlg form under IDD_BLAST, the same id the CDialog base is constructed
  // with.
  RegisterDialogForm<Ui::BlastDlg>(IDD_BLAST);
}

BOOL CBlastDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const CBlastSettings& s = g_BlastSettings;
  SetDlgItemText(IDC_URL, s.strUrl);
  Fill(Combo(IDC_PROGRAM), BlastPrograms(m_bProtein));
  // The stored index is clamped to the combo's rows: a protein query offers two programs and a
  // nucleotide query three, so for example a stored 2 becomes 1 for protein.
  Combo(IDC_PROGRAM)->SetCurSel(std::clamp(m_bProtein ? s.nProgAA : s.nProgNuc, 0, Combo(IDC_PROGRAM)->GetCount() - 1));
  Fill(Combo(IDC_ENTREZ), BlastEntrezLimits());
  // A stored Entrez text goes into the combo's edit as typed. Only when none was stored is the
  // first row, "(none)", selected; Expect below works the same way.
  if (!s.strEntrez.empty())
    SetDlgItemText(IDC_ENTREZ, s.strEntrez);
  else
    Combo(IDC_ENTREZ)->SetCurSel(0);
  SetDlgItemText(IDC_FROM, FormatText(u"%Id", {m_nStart}));
  SetDlgItemText(IDC_TO, FormatText(u"%Id", {m_nEnd}));
  Fill(Combo(IDC_EXPECT), BlastExpectValues());
  if (!s.strExpect.empty())
    SetDlgItemText(IDC_EXPECT, s.strExpect);
  else
    Combo(IDC_EXPECT)->SetCurSel(0);
  // Uses the same limit that OnOK and LoadBlastSettings cut the Expect text to.
  Combo(IDC_EXPECT)->LimitText(int(kBlastExpectMaxChars));
  Fill(Combo(IDC_GAP_COSTS), BlastGapCostTexts());
  Combo(IDC_GAP_COSTS)->SetCurSel(s.nGapCosts);
  Fill(Combo(IDC_MATRIX), BlastMatrices());
  Combo(IDC_MATRIX)->SetCurSel(s.nMatrix);
  Fill(Combo(IDC_GENETIC_CODE), BlastGeneticCodes());
  Combo(IDC_GENETIC_CODE)->SetCurSel(s.nGeneticCode);
  // Bit i of nFilters checks box i; for example 5 checks the first and third boxes.
  for (int i = 0; i < 4; ++i) CheckDlgButton(IDC_FILTER_FIRST + i, (s.nFilters >> i) & 1);
  // The database shown starts from the stored id.
  m_bSettingId = true;
  SetDlgItemText(IDC_DATABASE_ID, s.strDB);
  m_bSettingId = false;
  // Fills the database list for the chosen program, maps the stored id onto it, and with true
  // restores the stored word-size row instead of the default row.
  ProgramChanged(true);
  return TRUE;
}

BlastDbList CBlastDlg::CurrentList() const {
  // An unselected program combo (-1) counts as the first program.
  return BlastDatabaseListFor(m_bProtein, std::max(Combo(IDC_PROGRAM)->GetCurSel(), 0));
}

// Rebuilds the database combo for the current program and ends it with the user-specified row.
// BlastChooseDatabase keeps the id if the list has it, swaps it for its counterpart (for example
// refseq_rna for refseq_protein), takes the first row if the id belongs to another list, and
// otherwise keeps it on the user-specified row.
void CBlastDlg::ProgramChanged(bool initial) {
  BlastDbList list = CurrentList();
  const auto& dbs = BlastDatabases(list);
  CComboBox* db = Combo(IDC_DATABASE);
  db->ResetContent();
  for (const auto& d : dbs) db->AddString(d.text);
  db->AddString(kUserSpecified);
  std::u16string id;
  GetDlgItemText(IDC_DATABASE_ID, id);
  auto [chosen, row] = BlastChooseDatabase(id, list);
  // The flag stops OnDatabaseIdChanged from reselecting rows while the chosen id is written.
  m_bSettingId = true;
  SetDlgItemText(IDC_DATABASE_ID, chosen);
  m_bSettingId = false;
  db->SetCurSel(row);

  // The blastn list uses neither a matrix nor gap costs. blastp, the first protein program,
  // translates nothing, so the genetic code is disabled for both.
  bool blastn = list == kBlastnList;
  GetDlgItem(IDC_MATRIX)->EnableWindow(!blastn);
  GetDlgItem(IDC_GAP_COSTS)->EnableWindow(!blastn);
  bool blastp = m_bProtein && Combo(IDC_PROGRAM)->GetCurSel() == 0;
  GetDlgItem(IDC_GENETIC_CODE)->EnableWindow(!blastn && !blastp);
  std::vector<std::u16string> sizes = BlastWordSizes(list);
  Fill(Combo(IDC_WORD_SIZE), sizes);
  // After a later program change the word size goes to row 1; for example blastn shows "11" and
  // the other lists show "3".
  int sel = initial ? g_BlastSettings.nWordSize : 1;
  Combo(IDC_WORD_SIZE)->SetCurSel(std::clamp(sel, 0, int(sizes.size()) - 1));
}

void CBlastDlg::OnDatabaseChanged() {
  const auto& dbs = BlastDatabases(CurrentList());
  int row = Combo(IDC_DATABASE)->GetCurSel();
  // Picking a database row writes its id. Picking the user-specified row clears the id only if it
  // still names a listed database, then moves focus to the edit for typing.
  if (row < 0) return;
  m_bSettingId = true;
  if (size_t(row) < dbs.size()) {
    SetDlgItemText(IDC_DATABASE_ID, dbs[size_t(row)].id);
  } else {
    std::u16string id;
    GetDlgItemText(IDC_DATABASE_ID, id);
    for (const auto& d : dbs)
      if (id == d.id) SetDlgItemText(IDC_DATABASE_ID, u"");
    GotoDlgCtrl(GetDlgItem(IDC_DATABASE_ID));
  }
  m_bSettingId = false;
}

void CBlastDlg::OnDatabaseIdChanged() {
  // Ignores changes the code makes itself. A typed id selects its matching row, or the
  // user-specified row (index dbs.size()) when no row matches.
  if (m_bSettingId) return;
  const auto& dbs = BlastDatabases(CurrentList());
  std::u16string id;
  GetDlgItemText(IDC_DATABASE_ID, id);
  int row = int(dbs.size());
  for (size_t i = 0; i < dbs.size(); ++i)
    if (id == dbs[i].id) row = int(i);
  Combo(IDC_DATABASE)->SetCurSel(row);
}

BOOL CBlastDlg::PreTranslateMessage(MSG* msg) {
  // A message HandleCtrlASelectAll handles is not passed on to the base class.
  if (HandleCtrlASelectAll(msg)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void CBlastDlg::OnOK() {
  // Gathers every box into a BlastQueryInput; nothing is stored until the builder accepts it.
  BlastQueryInput in;
  in.protein = m_bProtein;
  GetDlgItemText(IDC_URL, in.url);
  in.program = std::max(Combo(IDC_PROGRAM)->GetCurSel(), 0);
  GetDlgItemText(IDC_DATABASE_ID, in.database);
  const auto& dbs = BlastDatabases(CurrentList());
  // An empty id edit takes the selected row's id. With the user-specified row selected, the row is
  // clamped to the last listed database.
  if (in.database.empty()) {
    int row = Combo(IDC_DATABASE)->GetCurSel();
    if (row >= 0) in.database = dbs[size_t(std::min(row, int(dbs.size()) - 1))].id;
  }
  GetDlgItemText(IDC_FROM, in.from);
  GetDlgItemText(IDC_TO, in.to);
  GetDlgItemText(IDC_EXPECT, in.expect);
  if (in.expect.size() > kBlastExpectMaxChars) in.expect.resize(kBlastExpectMaxChars);
  int word = Combo(IDC_WORD_SIZE)->GetCurSel();
  // The word size is sent as the row's text (for example "11") but stored as the row index.
  if (word >= 0) in.wordSize = Combo(IDC_WORD_SIZE)->GetLBText(word);
  GetDlgItemText(IDC_ENTREZ, in.entrez);
  in.matrix = Combo(IDC_MATRIX)->GetCurSel();
  in.gapCosts = Combo(IDC_GAP_COSTS)->GetCurSel();
  in.geneticCode = Combo(IDC_GENETIC_CODE)->GetCurSel();
  in.filters = 0;
  for (int i = 0; i < 4; ++i)
    if (IsDlgButtonChecked(IDC_FILTER_FIRST + i)) in.filters |= 1 << i;
  in.name = m_strName;

  BlastRequest request = BuildBlastRequest(in, m_sequence);
  // Returns without EndDialog, so the dialog stays open with the user's entries after the message.
  if (!request.error.empty()) {
    AfxMessageBox(request.error, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CBlastSettings& s = g_BlastSettings;
  s.strUrl = in.url;
  (m_bProtein ? s.nProgAA : s.nProgNuc) = in.program;
  s.strDB = in.database;
  s.strExpect = in.expect;
  if (word >= 0) s.nWordSize = word;
  s.strEntrez = in.entrez;
  // For the blastn list the matrix, gap costs and genetic code keep their stored values. A -1 from
  // an unselected combo also keeps the stored value.
  if (CurrentList() != kBlastnList) {
    if (in.matrix >= 0) s.nMatrix = in.matrix;
    if (in.gapCosts >= 0) s.nGapCosts = in.gapCosts;
    if (in.geneticCode >= 0) s.nGeneticCode = in.geneticCode;
  }
  s.nFilters = in.filters;
  // Moved into m_request, which the caller reads after DoModal returns IDOK.
  m_request = std::move(request);
  EndDialog(IDOK);
}

bool OpenBlastRequest(const BlastRequest& request) {
  std::string url = EncodeBlastUrl(request);
  if (url.size() > kBlastMaxUrlBytes) {
    std::u16string error;
    std::string path = WritePrivatePage(BlastFormPage(request), error);
    if (path.empty()) {
      LogShown(u"The BLAST search could not be prepared: " + error);
      return false;
    }
    url = "file://" + path;
  }
  // A result of 32 or less counts as failure and is logged.
  if (ShellExecute(AfxGetMainWnd(), "open", url, nullptr, nullptr, SW_SHOWNORMAL) <= 32) {
    LogShown(u"No web browser could be started for the BLAST search.");
    return false;
  }
  return true;
}

void BlastSearch(std::string_view sequence, bool protein, int64_t first, int64_t last, const std::u16string& name) {
  // first and last are 0-based and inclusive over non-blank residues. For example 9 and 19 give
  // From 10 and To 20; equal values select the whole sequence, and a negative last runs to the
  // end.
  auto [start, end] = BlastDialogRegion(first, last, BlastResidueCount(sequence));
  CBlastDlg dlg(sequence, protein, start, end, name, AfxGetMainWnd());
  // The dialog keeps sequence as a string_view, so the caller's buffer must live until DoModal
  // returns.
  if (dlg.DoModal() != IDOK) return;
  OpenBlastRequest(dlg.m_request);
}

/*
 * Builds the Qt layouts of the sequence-format and plot-window dialogs, fills their controls from
 * the program-wide settings in OnInitDialog and writes the choices back in OnOK, then runs the
 * commands that show these dialogs. Each control's object name carries the number that the
 * GetDlgItem, SetDlgItemInt and ListSel calls use, so a BuildTemplate and its OnInitDialog and
 * OnOK must keep the same numbers. The PDF dialog derives from the nucleotide one but builds its
 * own layout and overrides both handlers. The plot commands create a graphics document, fill it
 * and open a frame for it; the PDF command writes a file and then opens it with the shell.
 */
#include "maps/SeqAnalysisDlgs.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "appcore/ActivityMask.h"
#include "maps/GraphicsDoc.h"
#include "maps/GraphicsView.h"
#include "maps/PdfFile.h"
#include "maps/SeqFormat.h"
#include "maps/SeqPlots.h"
#include "platform/App.h"
#include "platform/Controls.h"
#include "platform/Shell.h"
#include "platform/core/SafeSave.h"
#include "platform/core/System.h"
#include "platform/core/Text.h"
#include "shell/CommonDialogs.h"
#include "shell/DalvicApp.h"
#include "shell/OpenPath.h"
#include "shell/UiWindows.h"
#include "seqdata/Sequence.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqNewDocs.h"

namespace {

// Labels of the block-size entries, in the order of kBlockSizes: one index picks both the text
// here and the size there, and BlockFromCombo matches typed text against these labels.
const char16_t* const kBlockNames[kBlockSizeCount] = {u"3", u"5", u"6", u"9", u"10", u"12", u"Unlimited"};

// Wraps a UTF-16 literal as a QString for the Qt widgets.
QString Q(const char16_t* s) { return QString::fromUtf16(s); }

// OK and Cancel for every dialog built here; OK is the default button, so Enter accepts the
// dialog.
QDialogButtonBox* Buttons(QDialog* d) {
  auto* box = new QDialogButtonBox(d);
  auto* ok = box->addButton(QDialogButtonBox::Ok);
  ok->setObjectName("ok_id1");
  ok->setDefault(true);
  box->addButton(QDialogButtonBox::Cancel)->setObjectName("cancel_id2");
  return box;
}

QComboBox* Combo(QWidget* parent, int id, bool editable) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QStringLiteral("id%1").arg(id));
  c->setEditable(editable);
  return c;
}

// List boxes are capped at 90 pixels high so the short option lists do not stretch the form.
QListWidget* List(QWidget* parent, int id) {
  auto* l = new QListWidget(parent);
  l->setObjectName(QStringLiteral("id%1").arg(id));
  l->setMaximumHeight(90);
  return l;
}

// digits sets the digitsOnly property; the PDF margin fields leave it off because their text
// carries a unit, as MarginText writes it.
QLineEdit* Edit(QWidget* parent, int id, bool digits) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QStringLiteral("id%1").arg(id));
  if (digits) e->setProperty("digitsOnly", true);
  return e;
}

// Shared layout of both Format Sequence dialogs; the protein variant gets no Translation list
// (1146), which is why FillLists takes a flag and checks that the list exists.
void BuildFormat(QDialog* d, bool nucleotides) {
  d->setWindowTitle(QStringLiteral("Format Sequence"));
  auto* layout = new QVBoxLayout(d);
  auto* range = new QGroupBox(QStringLiteral("Range"), d);
  auto* rl = new QHBoxLayout(range);
  auto* all = new QRadioButton(QStringLiteral("All"), range);
  all->setObjectName("id1124");
  auto* sel = new QRadioButton(QStringLiteral("Selection"), range);
  sel->setObjectName("id1125");
  rl->addWidget(all);
  rl->addWidget(sel);
  layout->addWidget(range);
  auto* form = new QFormLayout;
  form->addRow(nucleotides ? QStringLiteral("Bases per Column") : QStringLiteral("Residues per Column"),
               Combo(d, 1144, true));
  form->addRow(nucleotides ? QStringLiteral("Characters per line") : QStringLiteral("Characters per Line"),
               Edit(d, 1143, true));
  if (nucleotides) form->addRow(QStringLiteral("Translation"), List(d, 1146));
  form->addRow(QStringLiteral("Numbering"), List(d, 1147));
  layout->addLayout(form);
  layout->addWidget(Buttons(d));
}

// The strings are added in the order of the stored values (translation 0 none, 1 three frames,
// 2..4 one frame; numbering kNumbersLeft, kNumbersRight, kNumbersNone), so a list index is the
// setting itself. A missing control is skipped.
void FillLists(CWnd* dlg, bool translation) {
  if (auto* l = dynamic_cast<CListBox*>(dlg->GetDlgItem(1146)); l && translation) {
    for (const char16_t* s : {u"None", u"3 Frames", u"Frame 1", u"Frame 2", u"Frame 3"}) l->AddString(s);
    l->SetCurSel(g_FormatSettings.translate);
  }
  if (auto* l = dynamic_cast<CListBox*>(dlg->GetDlgItem(1147))) {
    for (const char16_t* s : {u"Left", u"Right", u"None"}) l->AddString(s);
    l->SetCurSel(g_FormatSettings.numbers);
  }
}

// The combo's block size: a listed entry, else the typed number (0 -> 1).
int64_t BlockFromCombo(CWnd* dlg, int& index) {
  auto* c = dynamic_cast<CComboBox*>(dlg->GetDlgItem(1144));
  index = c ? c->GetCurSel() : -1;
  std::u16string text;
  dlg->GetDlgItemText(1144, text);
  // Fast path: the selected entry still shows its own label. Typing into the editable combo can
  // leave a selection whose label differs from the text, so the text is compared too.
  if (index >= 0 && index < kBlockSizeCount && text == kBlockNames[index]) return kBlockSizes[index];
  index = -1;
  // Otherwise the text is matched against every label, so typing "12" picks index 5 and size 12
  // just as choosing that entry would.
  for (int i = 0; i < kBlockSizeCount; ++i)
    if (text == kBlockNames[i]) index = i;
  if (index >= 0) return kBlockSizes[index];
  int64_t v = 0;
  // A number not in the list leaves index at -1: "7" gives 7, "12x" stops at the x and gives 12,
  // and text without leading digits gives 0 and so 1. The value is capped at kUnlimitedBlock after
  // each digit, so a long run of digits cannot overflow.
  for (char16_t ch : text) {
    if (ch < u'0' || ch > u'9') break;
    v = std::min<int64_t>(v * 10 + (ch - u'0'), kUnlimitedBlock);
  }
  return v == 0 ? 1 : v;
}

// Selects the stored entry; an index outside the list, such as the -1 kept after a typed size,
// shows the fallback text instead, so the typed number itself is not shown on the next opening.
void FillBlocks(CWnd* dlg, int selected, const char16_t* fallback) {
  auto* c = dynamic_cast<CComboBox*>(dlg->GetDlgItem(1144));
  if (!c) return;
  for (const char16_t* s : kBlockNames) c->AddString(s);
  if (selected >= 0 && selected < kBlockSizeCount) c->SetCurSel(selected);
  else dlg->SetDlgItemText(1144, fallback);
}

// Returns the list's selection, or fallback when the list is missing or nothing is selected, so an
// untouched list keeps the stored setting.
int ListSel(CWnd* dlg, int id, int fallback) {
  auto* l = dynamic_cast<CListBox*>(dlg->GetDlgItem(id));
  int sel = l ? l->GetCurSel() : -1;
  return sel < 0 ? fallback : sel;
}

// Shows a margin in millimetres, or in inches rounded to twentieths: 25 mm is 19.69 twentieths,
// rounded to 20, shown as 1"; 10 mm gives 8 twentieths, shown as 0.4". %.2g keeps at most two
// significant digits.
std::u16string MarginText(int mm) {
  char buf[32];
  if (g_bMetricUnits) {
    std::snprintf(buf, sizeof buf, "%d mm", mm);
  } else {
    std::snprintf(buf, sizeof buf, "%.2g\"", std::floor(mm / 1.27 + 0.5) / 20);
  }
  return Utf8ToUtf16(buf);
}

}  // namespace

// ---------------------------------------------------------------- nucleotides

CNucFormatDlg::CNucFormatDlg(bool hasSelection, CWnd* parent, UINT templateId)
    : CDialog(templateId, parent), m_bHasSelection(hasSelection) {}

bool CNucFormatDlg::BuildTemplate(QDialog* d) {
  BuildFormat(d, true);
  return true;
}

BOOL CNucFormatDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The range buttons start on Selection when there is one; without a selection the Selection
  // button is disabled, leaving All. The lookup of 1124 skips this for a template without the
  // range group.
  if (GetDlgItem(1124)) {
    CheckRadioButton(1124, 1125, m_bHasSelection ? 1125 : 1124);
    GetDlgItem(1125)->EnableWindow(m_bHasSelection);
  }
  // colBases is -1 after a typed block size; FillBlocks then shows "3".
  FillBlocks(this, g_FormatSettings.colBases, u"3");
  if (GetDlgItem(1143)) SetDlgItemInt(1143, UINT(g_FormatSettings.lineLength));
  FillLists(this, true);
  return TRUE;
}

// A typed block size stores index -1 in colBases, while m_nBlockSize keeps the typed number for
// this run only.
void CNucFormatDlg::TakeBlockAndLists() {
  int index;
  m_nBlockSize = BlockFromCombo(this, index);
  g_FormatSettings.colBases = index;
  g_FormatSettings.translate = ListSel(this, 1146, g_FormatSettings.translate);
  g_FormatSettings.numbers = ListSel(this, 1147, g_FormatSettings.numbers);
}

void CNucFormatDlg::OnOK() {
  m_bSelection = IsDlgButtonChecked(1125) != 0;
  // The line length has a floor of 3 characters, the same floor LoadFormatSettings applies.
  g_FormatSettings.lineLength = std::max<int>(3, int(GetDlgItemInt(1143, nullptr, FALSE)));
  TakeBlockAndLists();
  EndDialog(IDOK);
}

// ---------------------------------------------------------------- proteins

CProtFormatDlg::CProtFormatDlg(bool hasSelection, CWnd* parent)
    : CDialog(IDD_PROT_FORMAT, parent), m_bHasSelection(hasSelection) {}

bool CProtFormatDlg::BuildTemplate(QDialog* d) {
  BuildFormat(d, false);
  return true;
}

// Same steps as the nucleotide dialog, but the block choice lives in g_nColAAs with fallback "10",
// and only numbering is kept from the lists.
BOOL CProtFormatDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CheckRadioButton(1124, 1125, m_bHasSelection ? 1125 : 1124);
  GetDlgItem(1125)->EnableWindow(m_bHasSelection);
  FillBlocks(this, g_nColAAs, u"10");
  SetDlgItemInt(1143, UINT(g_FormatSettings.lineLength));
  FillLists(this, false);
  return TRUE;
}

void CProtFormatDlg::OnOK() {
  m_bSelection = IsDlgButtonChecked(1125) != 0;
  int index;
  m_nBlockSize = BlockFromCombo(this, index);
  // As with nucleotides, a typed block size stores -1 here.
  g_nColAAs = index;
  g_FormatSettings.lineLength = std::max<int>(3, int(GetDlgItemInt(1143, nullptr, FALSE)));
  g_FormatSettings.numbers = ListSel(this, 1147, g_FormatSettings.numbers);
  EndDialog(IDOK);
}

// ---------------------------------------------------------------- PDF

CNucFormatPdfDlg::CNucFormatPdfDlg(int64_t sequenceLength, CWnd* parent)
    : CNucFormatDlg(false, parent, IDD_NUC_FORMAT_PDF), m_nSequenceLength(sequenceLength) {}

// Block sizes are a plain list here, not an editable combo, so only the listed sizes can be
// chosen; the four margin edits take text with a unit.
bool CNucFormatPdfDlg::BuildTemplate(QDialog* d) {
  d->setWindowTitle(QStringLiteral("Format Sequence"));
  auto* layout = new QVBoxLayout(d);
  auto* form = new QFormLayout;
  auto* blocks = List(d, 1144);
  form->addRow(QStringLiteral("Bases per Column"), blocks);
  form->addRow(QStringLiteral("Translation"), List(d, 1146));
  form->addRow(QStringLiteral("Numbering"), List(d, 1147));
  form->addRow(QStringLiteral("Paper size"), List(d, 1153));
  layout->addLayout(form);
  auto* margins = new QGroupBox(QStringLiteral("Margins"), d);
  auto* ml = new QFormLayout(margins);
  ml->addRow(QStringLiteral("Left"), Edit(margins, 1154, false));
  ml->addRow(QStringLiteral("Top"), Edit(margins, 1156, false));
  ml->addRow(QStringLiteral("Right"), Edit(margins, 1155, false));
  ml->addRow(QStringLiteral("Bottom"), Edit(margins, 1157, false));
  layout->addWidget(margins);
  layout->addWidget(Buttons(d));
  return true;
}

BOOL CNucFormatPdfDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* l = dynamic_cast<CListBox*>(GetDlgItem(1144))) {
    for (const char16_t* s : kBlockNames) l->AddString(s);
    // A stored colBases of -1 or beyond the list selects the first entry, 3 bases.
    l->SetCurSel(g_FormatSettings.colBases >= 0 && g_FormatSettings.colBases < kBlockSizeCount ? g_FormatSettings.colBases : 0);
  }
  FillLists(this, true);
  if (auto* l = dynamic_cast<CListBox*>(GetDlgItem(1153))) {
    // Each paper entry shows its name and size, e.g. "A4 (210mm X 297mm)", in the order of
    // kPapers, so the list index is the paper setting.
    for (const CPaperSize& p : kPapers) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%s (%dmm X %dmm)", p.name, p.width, p.height);
      l->AddString(Utf8ToUtf16(buf));
    }
    l->SetCurSel(g_FormatSettings.paper);
  }
  // The loop index is the Margin(i) order; the control numbers do not run in that order, so OnOK
  // repeats the same table.
  const int ids[4] = {1154, 1156, 1155, 1157};  // left, top, right, bottom
  for (int i = 0; i < 4; ++i) SetDlgItemText(ids[i], MarginText(g_FormatSettings.Margin(i)));
  return TRUE;
}

void CNucFormatPdfDlg::OnOK() {
  // Changes go into a copy: a rejected margin or a layout that does not fit returns with the
  // dialog still open and g_FormatSettings unchanged.
  CFormatSettings s = g_FormatSettings;
  s.colBases = ListSel(this, 1144, 0);
  s.translate = ListSel(this, 1146, s.translate);
  s.numbers = ListSel(this, 1147, s.numbers);
  s.paper = ListSel(this, 1153, s.paper);
  const int ids[4] = {1154, 1156, 1155, 1157};
  for (int i = 0; i < 4; ++i) {
    int mm = GetDlgItemMillimetres(this, ids[i]);
    // Any result outside 0..255, including a negative one, keeps the dialog open; 255 is the most
    // a margin byte holds.
    if (mm < 0 || mm > 255) {
      AfxMessageBox(u"A margin is a length from 0 to 255 mm.", MB_ICONEXCLAMATION);
      return;
    }
    s.SetMargin(i, mm);
  }
  // The layout needs one block and its blank on a line and one line on a page.
  if (!FormatPdfFits(s, m_nSequenceLength)) {
    AfxMessageBox(u"The margins leave no room for the sequence on the page.", MB_ICONEXCLAMATION);
    return;
  }
  g_FormatSettings = s;
  // colBases comes from ListSel with fallback 0, so it is a valid index here; the unlimited entry
  // yields kUnlimitedBlock.
  m_nBlockSize = kBlockSizes[s.colBases];
  EndDialog(IDOK);
}

BOOL CNucFormatPdfDlg::PreTranslateMessage(MSG* msg) {
  // Ctrl+A is offered to HandleCtrlASelectAll first; a message it consumes does not reach CDialog.
  if (HandleCtrlASelectAll(msg)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------- plot windows

CPlotWindowDlg::CPlotWindowDlg(int* setting, bool protein, const char16_t* caption, CWnd* parent)
    : CDialog(protein ? IDD_HYDROPHILICITY : IDD_DEGENERACY, parent),
      m_pSetting(setting),
      m_bProtein(protein),
      m_pszCaption(caption) {}

bool CPlotWindowDlg::BuildTemplate(QDialog* d) {
  // The protein dialog takes its caption from the constructor; the degeneracy dialog has a fixed
  // title. The unit label reads aa or bp to match.
  d->setWindowTitle(m_bProtein ? Q(m_pszCaption) : QStringLiteral("Degeneracy Plot"));
  auto* layout = new QVBoxLayout(d);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Window:"), d));
  row->addWidget(Edit(d, 1126, true));
  row->addWidget(new QLabel(m_bProtein ? QStringLiteral("aa") : QStringLiteral("bp"), d));
  layout->addLayout(row);
  layout->addWidget(Buttons(d));
  return true;
}

BOOL CPlotWindowDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // m_pSetting points at the caller's window setting, so the dialog reads and writes that value
  // directly.
  SetDlgItemInt(1126, UINT(*m_pSetting));
  return TRUE;
}

void CPlotWindowDlg::OnOK() {
  // The entry is capped at 1,000,000 before the int conversion and 0 becomes 1, so the window ends
  // up in 1..1,000,000.
  int w = int(std::min<UINT>(GetDlgItemInt(1126, nullptr, FALSE), 1000000));
  if (w == 0) w = 1;
  // A degeneracy window over kMaxDegeneracyWindow shows message 154, writes the maximum into both
  // the setting and the edit, and keeps the dialog open; the setting holds the maximum even if the
  // user then cancels.
  if (!m_bProtein && w > kMaxDegeneracyWindow) {
    AfxMessageBox(154, MB_ICONEXCLAMATION);
    *m_pSetting = kMaxDegeneracyWindow;
    SetDlgItemInt(1126, kMaxDegeneracyWindow);
    return;
  }
  *m_pSetting = w;
  EndDialog(IDOK);
}

// ---------------------------------------------------------------- commands

namespace {
// A plot is a document of the scaled graphics template, so that it is in the
// template's list: Close All, the exit's save question and the Window menu
// see it like any other window's document.
CGraphicsDoc* NewPlotDocument() {
  // Without the scaled graphics template a bare CGraphicsDoc is made; when the template yields no
  // CGraphicsDoc, message 61700 is shown and null returned.
  if (!g_pGraphicsScaleTemplate) return new CGraphicsDoc;
  auto* doc = dynamic_cast<CGraphicsDoc*>(g_pGraphicsScaleTemplate->CreateNewDocument());
  if (!doc) AfxMessageBox(61700);
  return doc;
}

// With a template, a frame is created for the document and null is returned if that fails; the
// title is set again once the frame exists and the views are updated with hint 1. Without a
// template the document is only titled.
CGraphicsDoc* ShowPlot(CGraphicsDoc* doc, const std::u16string& title) {
  doc->SetTitle(title);
  if (g_pGraphicsScaleTemplate) {
    CFrameWnd* frame = CreateFrameForNewDocument(g_pGraphicsScaleTemplate, doc, FALSE);
    if (!frame) return nullptr;
    doc->SetTitle(title);
    doc->UpdateAllViews(nullptr, 1);
  }
  return doc;
}
}  // namespace

CGraphicsDoc* RunDegeneracyPlot(const CSequence& seq, const std::u16string& title, CWnd* parent) {
  // The dialog runs only when the sequence has degenerate codes; the chosen window is then read
  // back from g_nDegeneracyWindow.
  if (!HasDegenerateCodes(seq)) {
    AfxMessageBox(u"This sequence contains no degenerate nucleotide codes.");
    return nullptr;
  }
  CPlotWindowDlg dlg(&g_nDegeneracyWindow, false, nullptr, parent);
  if (dlg.DoModal() != IDOK) return nullptr;
  CGraphicsDoc* doc = NewPlotDocument();
  if (!doc) return nullptr;
  FillDegeneracyPlot(*doc, seq, g_nDegeneracyWindow);
  return ShowPlot(doc, title + u" - Degeneracy Plot");
}

CGraphicsDoc* RunProteinPlot(const CSequence& seq, bool antigenic, const std::u16string& title, CWnd* parent) {
  // Antigenicity and hydrophilicity keep separate window settings; the same pointer picks the
  // setting for the dialog and for FillProteinPlot, which also gets the matching value function.
  int* setting = antigenic ? &g_nAntigenPlotWindow : &g_nHydroPlotWindow;
  CPlotWindowDlg dlg(setting, true, antigenic ? u"Antigenicity Plot" : u"Hydrophilicity Plot", parent);
  if (dlg.DoModal() != IDOK) return nullptr;
  CGraphicsDoc* doc = NewPlotDocument();
  if (!doc) return nullptr;
  FillProteinPlot(*doc, seq, *setting, antigenic ? AntigenicityValue : HydrophilicityValue);
  return ShowPlot(doc, title + (antigenic ? u" - Antigenicity Plot" : u" - Hydrophilicity Plot"));
}

bool RunFormatSequencePdf(const CSequence& seq, int geneticCode, const std::u16string& name, CWnd* parent) {
  CNucFormatPdfDlg dlg(seq.GetLength(), parent);
  // The format dialog has already written g_FormatSettings, so cancelling the save dialog still
  // keeps the new format choices.
  if (dlg.DoModal() != IDOK) return false;
  std::string path;
  {
    // The activity scope holds kActFileDialog for as long as the save dialog is open and ends with
    // this block.
    CActivityScope activity(ActivityBitMask(kActFileDialog));
    // "seq.fasta" proposes "seq.pdf", not "seq.fasta.pdf".
    CSaveDialog save({{u"PDF File (*.pdf)", u"*.pdf"}}, {0}, 0,
                     Utf16ToUtf8(DropSeqExtension(name, g_NucSeqExtensions)) + ".pdf");
    if (save.DoModal() != IDOK) return false;
    path = save.GetPathName();
  }
  // BuildFormattedPdf checks the fit again and returns null when the margins leave no room.
  std::unique_ptr<CPdfFile> pdf = BuildFormattedPdf(seq, g_FormatSettings, geneticCode);
  if (!pdf) return false;
  pdf->Write(path);  // a failure throws: nothing is opened
  // The written file is opened with the shell's open verb, with its folder as the working
  // directory.
  ShellExecute(AfxGetMainWnd(), "open", path, nullptr, FolderOfPath(path).c_str(), SW_SHOWNORMAL);
  return true;
}

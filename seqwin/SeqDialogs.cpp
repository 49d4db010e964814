/*
 * Builds and runs the sequence dialogs: sequence information, genetic code choice, FASTA multiple
 * export and chromatogram file information. Each dialog's layout is registered under its id by
 * RegisterSeqDialogTemplates, and the dialog classes then reach the widgets by control id. Each
 * Run function builds its dialog, runs it modally and passes back the result, or false on Cancel.
 * Line ends are converted between the LF kept in documents and the CR LF shown in edits by WithLf
 * and CSeqDoc::FillSeqInfoDlg. Registration runs at static initialisation and from every
 * constructor, and a static flag makes every call after the first do nothing.
 */
#include "seqwin/SeqDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "appcore/ActivityMask.h"
#include "appcore/RunDate.h"
#include "platform/App.h"
#include "platform/Controls.h"
#include "platform/Wnd.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Sequence.h"
#include "seqdata/TraceComments.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/TraceDoc.h"

namespace {
// CR LF and lone CRs become LF: comments are kept with LF line ends.
std::u16string WithLf(const std::u16string& text) {
  // For example, "a\r\nb\rc" becomes "a\nb\nc": a CR followed by LF is consumed as one line end.
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      out += u'\n';
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}
}  // namespace

void CSequence::SetFromDlgItem(CWnd* dialog) {
  std::u16string text;
  // Text is read only up to the first NUL character.
  dialog->GetDlgItemText(1029, text);
  // Single-byte text: a character outside it becomes '?'.
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t c : text) {
    if (c == 0) break;
    // Each UTF-16 unit of 0x80 or above becomes '?', so a character outside ASCII adds exactly one
    // '?'.
    bytes += c < 0x80 ? char(c) : '?';
  }
  *this = bytes.c_str();
}

std::u16string FormatSeqInfoDate(const CRunDate& date) {
  // The month is a 0-based index into g_MonthAbbreviations; a month above 11, or a date that is
  // not set, gives an empty string.
  if (!date.HasDate() || date.m_nMonth > 11) return {};
  std::u16string out =
      FormatText(u"%s%s%s %u, %u", {std::u16string_view(u""), std::u16string_view(u""),
                                    std::u16string_view(Utf8ToUtf16(g_MonthAbbreviations[date.m_nMonth])),
                                    uint64_t(date.m_nDay), uint64_t(date.m_nYear)});
  // The time is added only when present, with minutes and seconds padded to two digits, as in ",
  // 9:05:07".
  if (date.HasTime())
    out += FormatText(u", %u:%02u:%02u", {uint64_t(date.m_nHour), uint64_t(date.m_nMinute), uint64_t(date.m_nSecond)});
  return out;
}

SeqInfoFields GetSeqInfoFields(const CSeqDoc& doc) {
  SeqInfoFields f;
  f.length = doc.GetSummaryLine();
  f.name = doc.m_Info.m_strName;
  f.file = Utf8ToUtf16(doc.GetPathName());
  f.description = doc.m_Info.m_strDescription;
  // Index 0 holds the creation date and index 1 the last update.
  f.created = FormatSeqInfoDate(doc.m_Info.m_Dates[0]);
  f.updated = FormatSeqInfoDate(doc.m_Info.m_Dates[1]);
  f.comment = WithLf(doc.m_Info.m_strComment);
  return f;
}

void ApplySeqInfoFields(CSeqDoc& doc, const std::u16string& name, const std::u16string& comment) {
  // An untitled document follows its new name in the title; one with a file path keeps the title
  // it has.
  if (name != doc.m_Info.m_strName) {
    doc.m_Info.m_strName = name;
    if (doc.GetPathName().empty()) doc.SetTitle(name);
  }
  // The comment is stored with LF line ends, whatever the edit returned.
  doc.m_Info.m_strComment = WithLf(comment);
  // Not undoable: the saved mark goes, so Undo cannot make it look saved.
  doc.SetModifiedWithoutUndo();
}

// Attaches the dialog id, so that GetDlgItem and the text calls can find this widget.
QWidget* SeqDlgControl(QWidget* w, UINT id) {
  AfxSetControlId(w, id);
  return w;
}

QPushButton* SeqDlgButton(const char* text, UINT id) {
  auto* b = new QPushButton(QString::fromUtf8(text));
  AfxSetControlId(b, id);
  return b;
}

QHBoxLayout* SeqDlgOkCancelRow() {
  auto* buttons = new QHBoxLayout;
  // The stretch pushes both buttons to the right edge.
  buttons->addStretch();
  QPushButton* ok = SeqDlgButton("OK", IDOK);
  // OK is the default button, so Enter accepts the dialog.
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(SeqDlgButton("Cancel", IDCANCEL));
  return buttons;
}

namespace {

QWidget* Control(QWidget* w, UINT id) { return SeqDlgControl(w, id); }
QHBoxLayout* OkCancelRow() { return SeqDlgOkCancelRow(); }

// A form above OK and Cancel.
void FormWithOkCancel(QDialog* d, QFormLayout* form) {
  auto* box = new QVBoxLayout(d);
  box->addLayout(form);
  box->addLayout(OkCancelRow());
}

void RegisterSeqDialogTemplates() {
  static bool done = false;
  if (done) return;
  done = true;
  AfxRegisterDialogTemplate(IDD_SEQ_INFO, [](QDialog* d) {
    d->setWindowTitle(QStringLiteral("Sequence Information"));
    auto* form = new QFormLayout;
    auto* description = new QPlainTextEdit;
    description->setReadOnly(true);
    auto* file = new QLineEdit;
    file->setReadOnly(true);
    form->addRow(Control(new QLabel, IDC_SEQINFO_LENGTH));
    form->addRow(QStringLiteral("Name:"), Control(new QLineEdit, IDC_SEQINFO_NAME));
    form->addRow(QStringLiteral("File:"), Control(file, IDC_SEQINFO_FILE));
    form->addRow(QStringLiteral("Created on:"), Control(new QLabel, IDC_SEQINFO_CREATED));
    form->addRow(QStringLiteral("Last updated:"), Control(new QLabel, IDC_SEQINFO_UPDATED));
    form->addRow(QStringLiteral("Description:"), Control(description, IDC_SEQINFO_DESCRIPTION));
    form->addRow(QStringLiteral("Comment:"), Control(new QPlainTextEdit, IDC_SEQINFO_COMMENT));
    FormWithOkCancel(d, form);
  });
  // The chromatogram File Information: the sample name and comment are
  // editable, the rest is read from the file.
  for (UINT id : {UINT(IDD_TRACE_INFO), UINT(IDD_TRACE_INFO_SCF)}) {
    // id is captured so that one builder serves both templates, adding the Other Information row
    // only for the SCF one.
    AfxRegisterDialogTemplate(id, [id](QDialog* d) {
      d->setWindowTitle(QStringLiteral("File Information"));
      auto* form = new QFormLayout;
      auto* sample = new QLineEdit;
      // The sample name edit accepts at most 255 characters.
      sample->setMaxLength(255);
      auto* file = new QLineEdit;
      file->setReadOnly(true);
      form->addRow(QStringLiteral("Sample:"), Control(sample, kInfoSample));
      form->addRow(QStringLiteral("File:"), Control(file, kInfoFile));
      const struct {
        UINT id;
        const char* label;
      } rows[] = {{kTraceInfoInstrument, "Instrument:"}, {kTraceInfoSoftware, "Analysis:"},
                  {kTraceInfoDyeSet, "Dyeset:"},         {kInfoLane, "Lane:"},
                  {kInfoRunStarted, "Run Started:"},     {kInfoRunEnded, "Run Ended:"},
                  {kInfoSignal, "Signal:"},              {kInfoSpacing, "Spacing:"},
                  {kInfoBasecallStart, "Basecall Start:"}, {kInfoLength, "Length:"}};
      // All these rows are labels, so only sample and comment can be edited.
      for (const auto& r : rows) form->addRow(QString::fromLatin1(r.label), Control(new QLabel, r.id));
      form->addRow(QStringLiteral("Comment:"), Control(new QPlainTextEdit, kInfoComment));
      form->addRow(QStringLiteral("5' Vector:"), Control(new QLabel, kInfoVector5));
      form->addRow(QStringLiteral("3' Vector:"), Control(new QLabel, kInfoVector3));
      if (id == IDD_TRACE_INFO_SCF) {
        auto* other = new QPlainTextEdit;
        other->setReadOnly(true);
        form->addRow(QStringLiteral("Other Information:"), Control(other, kTraceInfoOther));
      }
      FormWithOkCancel(d, form);
    });
  }
  AfxRegisterDialogTemplate(IDD_GENETIC_CODE, [](QDialog* d) {
    d->setWindowTitle(QStringLiteral("Set Genetic Code"));
    auto* box = new QVBoxLayout(d);
    box->addWidget(Control(new QListWidget, IDC_GENETIC_CODE_LIST));
    box->addLayout(OkCancelRow());
  });
  AfxRegisterDialogTemplate(IDD_MULTI_EXPORT, [](QDialog* d) {
    d->setWindowTitle(QStringLiteral("FASTA Multiple Export"));
    auto* list = new QListWidget;
    // MultiSelection lets clicks toggle several documents without a modifier key.
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    auto* grid = new QHBoxLayout(d);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Sequences to Export")));
    left->addWidget(SeqDlgControl(list, IDC_EXPORT_LIST));
    left->addWidget(new QLabel(QStringLiteral("Destination File Name")));
    auto* row = new QHBoxLayout;
    row->addWidget(SeqDlgControl(new QLineEdit, IDC_EXPORT_PATH));
    row->addWidget(SeqDlgButton("Browse...", IDC_EXPORT_BROWSE));
    left->addLayout(row);
    auto* right = new QVBoxLayout;
    QPushButton* ok = SeqDlgButton("OK", IDOK);
    ok->setDefault(true);
    // OK starts disabled; OnSelectionOrNameChange enables it once a document is picked and a path
    // entered.
    ok->setEnabled(false);
    right->addWidget(ok);
    right->addWidget(SeqDlgButton("Cancel", IDCANCEL));
    right->addStretch();
    grid->addLayout(left);
    grid->addLayout(right);
  });
}
// Present from the start, for whatever opens a dialog by its id.
[[maybe_unused]] static const bool s_templatesAtStart = (RegisterSeqDialogTemplates(), true);
}  // namespace

// ------------------------------------------------------- Information dialog

BEGIN_MESSAGE_MAP(CSeqInfoDlg, CDialog)
  ON_CONTROL_RANGE(EN_CHANGE, 1000, 1999, OnEditChange)
END_MESSAGE_MAP()

CSeqInfoDlg::CSeqInfoDlg(CSeqDoc* doc) : CDialog(IDD_SEQ_INFO), m_pDoc(doc) { RegisterSeqDialogTemplates(); }

BOOL CSeqInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The virtual fill puts in the length line for nucleotide or protein documents before the shared
  // fields.
  m_pDoc->FillSeqInfoDlg(this);
  return TRUE;
}

// Any EN_CHANGE from a control id in 1000..1999 counts as an edit.
void CSeqInfoDlg::OnEditChange(UINT) { m_bChanged = true; }

void CSeqInfoDlg::OnOK() {
  // Without an edit the document is left alone, so OK after merely viewing does not mark it
  // modified.
  if (m_bChanged) {
    std::u16string name, comment;
    GetDlgItemText(IDC_SEQINFO_NAME, name);
    GetDlgItemText(IDC_SEQINFO_COMMENT, comment);
    ApplySeqInfoFields(*m_pDoc, name, comment);
  }
  CDialog::OnOK();
}

void CSeqDoc::FillSeqInfoDlg(CWnd* dialog) {
  const SeqInfoFields f = GetSeqInfoFields(*this);
  dialog->SetDlgItemText(IDC_SEQINFO_NAME, f.name);
  dialog->SetDlgItemText(IDC_SEQINFO_FILE, f.file);
  dialog->SetDlgItemText(IDC_SEQINFO_DESCRIPTION, f.description);
  dialog->SetDlgItemText(IDC_SEQINFO_CREATED, f.created);
  dialog->SetDlgItemText(IDC_SEQINFO_UPDATED, f.updated);
  // The edit shows one line per line: lone LFs become CR LF.
  std::u16string comment;
  // The opposite of WithLf: every LF becomes CR LF, so the edit shows one line per line.
  for (char16_t c : f.comment) comment += c == u'\n' ? std::u16string(u"\r\n") : std::u16string(1, c);
  dialog->SetDlgItemText(IDC_SEQINFO_COMMENT, comment);
}

void CNucSeqDocBase::FillSeqInfoDlg(CWnd* dialog) {
  // Only the derived fills set the length label; the shared base fill leaves it untouched.
  dialog->SetDlgItemText(IDC_SEQINFO_LENGTH, GetSummaryLine());
  CSeqDoc::FillSeqInfoDlg(dialog);
}

void CProtSeqDoc::FillSeqInfoDlg(CWnd* dialog) {
  dialog->SetDlgItemText(IDC_SEQINFO_LENGTH, GetSummaryLine());
  CSeqDoc::FillSeqInfoDlg(dialog);
}

void RunSeqInfoDialog(CSeqDoc& doc) {
  CSeqInfoDlg dlg(&doc);
  dlg.DoModal();
}

// ---------------------------------------------------------- genetic codes

void FillGeneticCodeList(CWnd* dialog, int controlId) {
  // Works for a list box or a combo box; for any other kind of control nothing is added. Entries
  // follow g_GeneticCodes order, so a row's index is the code number.
  CWnd* control = dialog->GetDlgItem(controlId);
  if (auto* list = dynamic_cast<CListBox*>(control))
    for (int i = 0; i < g_GeneticCodes.m_nCount; ++i) list->AddString(g_GeneticCodes.m_Names[i]);
  else if (auto* combo = dynamic_cast<CComboBox*>(control))
    for (int i = 0; i < g_GeneticCodes.m_nCount; ++i) combo->AddString(g_GeneticCodes.m_Names[i]);
}

BEGIN_MESSAGE_MAP(CGeneticCodeDlg, CDialog)
  ON_LBN_DBLCLK(IDC_GENETIC_CODE_LIST, OnDblClkList)
END_MESSAGE_MAP()

CGeneticCodeDlg::CGeneticCodeDlg(int code) : CDialog(IDD_GENETIC_CODE), m_nCode(code) { RegisterSeqDialogTemplates(); }

BOOL CGeneticCodeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FillGeneticCodeList(this, IDC_GENETIC_CODE_LIST);
  // The code number is used as the row index to select.
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_GENETIC_CODE_LIST))) list->SetCurSel(m_nCode);
  return TRUE;
}

void CGeneticCodeDlg::OnOK() {
  // With no row selected, m_nCode keeps the value it was built with.
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_GENETIC_CODE_LIST)); list && list->GetCurSel() >= 0)
    m_nCode = list->GetCurSel();
  CDialog::OnOK();
}

// A double-click picks the row and closes as OK does.
void CGeneticCodeDlg::OnDblClkList() { OnOK(); }

bool RunGeneticCodeDialog(int& code) {
  CGeneticCodeDlg dlg(code);
  if (dlg.DoModal() != IDOK) return false;
  // On Cancel the caller's code is left unchanged.
  code = dlg.m_nCode;
  return true;
}

// --------------------------------------------------------- multiple export

BEGIN_MESSAGE_MAP(CMultiExportDialog, CDialog)
  ON_LBN_SELCHANGE(IDC_EXPORT_LIST, OnSelectionOrNameChange)
  ON_EN_CHANGE(IDC_EXPORT_PATH, OnSelectionOrNameChange)
  ON_BN_CLICKED(IDC_EXPORT_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CMultiExportDialog::CMultiExportDialog(BOOL nucleotide) : CDialog(IDD_MULTI_EXPORT), m_bNucleotide(nucleotide) {
  RegisterSeqDialogTemplates();
  m_docs.reserve(100);
}

BOOL CMultiExportDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // List rows are added in m_docs order, so row i stands for m_docs[i].
  m_docs = ListOpenSeqDocs(m_bNucleotide != FALSE);
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_EXPORT_LIST)))
    for (CSeqDoc* d : m_docs) list->AddString(d->GetTitle());
  return TRUE;
}

void CMultiExportDialog::OnSelectionOrNameChange() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_EXPORT_LIST));
  std::u16string path;
  GetDlgItemText(IDC_EXPORT_PATH, path);
  // OK is enabled only with at least one row selected and a non-empty path.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(list && list->GetSelCount() > 0 && !path.empty());
}

void CMultiExportDialog::OnBrowse() {
  CActivityScope act(ActivityBitMask(kActFileDialog));
  // The filter offers .fasta files only, and the save mode with the default suffix appends .fasta
  // to a name typed without an extension.
  QFileDialog fd(GetDialog(), QString(), QString(), QStringLiteral("FASTA file (*.fasta)"));
  fd.setAcceptMode(QFileDialog::AcceptSave);
  fd.setDefaultSuffix(QStringLiteral("fasta"));
  fd.setOption(QFileDialog::DontUseNativeDialog);
  // Only the first selected file is used.
  if (fd.exec() == QDialog::Accepted && !fd.selectedFiles().isEmpty())
    SetDlgItemText(IDC_EXPORT_PATH, fd.selectedFiles().first().toStdU16String());
}

void CMultiExportDialog::OnOK() {
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_EXPORT_LIST)))
    for (size_t i = 0; i < m_docs.size(); ++i) {
      // A negative GetSel ends the loop and leaves the remaining entries as they are.
      int sel = list->GetSel(int(i));
      if (sel < 0) break;
      // Unselected rows become null, so m_docs keeps its length and the caller must skip the null
      // entries.
      if (sel == 0) m_docs[i] = nullptr;
    }
  GetDlgItemText(IDC_EXPORT_PATH, m_strPath);
  CDialog::OnOK();
}

bool RunMultiExportDialog(bool nucleotide, std::vector<CSeqDoc*>& docs, std::string& path) {
  CMultiExportDialog dlg(nucleotide);
  // An empty path counts as a failure, the same as Cancel.
  if (dlg.DoModal() != IDOK || dlg.m_strPath.empty()) return false;
  docs = dlg.m_docs;
  path = Utf16ToUtf8(dlg.m_strPath);
  return true;
}

// ------------------------------------------- chromatogram File Information

CTraceInfoDlg::CTraceInfoDlg(TraceInfoItems& items, bool otherInformation)
    : CDialog(otherInformation ? IDD_TRACE_INFO_SCF : IDD_TRACE_INFO), m_items(items) {
  // The SCF template differs only in the read-only Other Information row.
  RegisterSeqDialogTemplates();
}

BOOL CTraceInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (const auto& [id, text] : m_items.items)
    if (GetDlgItem(id)) SetDlgItemText(id, text);
  return TRUE;
}

void CTraceInfoDlg::OnOK() {
  std::u16string sample, comment;
  GetDlgItemText(kInfoSample, sample);
  GetDlgItemText(kInfoComment, comment);
  // Only the sample and comment are written back into items, the two fields the template lets the
  // user change.
  m_items.SetDlgItemText(kInfoSample, sample);
  m_items.SetDlgItemText(kInfoComment, comment);
  CDialog::OnOK();
}

bool RunTraceInfoDialog(TraceInfoItems& items, bool otherInformation) {
  CTraceInfoDlg dlg(items, otherInformation);
  // items holds the edited sample and comment only after OK; on Cancel it stays unchanged.
  return dlg.DoModal() == IDOK;
}

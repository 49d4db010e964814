#include "seqwin/SeqDialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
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
#include "platform/Wnd.h"
#include "platform/core/Text.h"
#include "seqdata/GeneticCode.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/TraceDoc.h"

SeqDialogHooks g_SeqDialogHooks;

namespace {
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

// The form above OK and Cancel.
void LayOutFormWithOkCancel(QDialog& dlg, QFormLayout* form) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  auto* box = new QVBoxLayout(&dlg);
  box->addLayout(form);
  box->addWidget(buttons);
}

QWidget* MainWidget() {
  CWnd* main = AfxGetMainWnd();
  return main ? main->GetWidget() : nullptr;
}

// Lone LFs become CR LF for the edit; what the edit gives back has LF ends.
std::u16string WithLf(const std::u16string& text) {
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

std::u16string FormatSeqInfoDate(const CRunDate& date) {
  if (!date.HasDate() || date.m_nMonth > 11) return {};
  std::u16string out = FormatText(u"%s%s%s %u, %u", {std::u16string_view(u""), std::u16string_view(u""),
                                                     std::u16string_view(Utf8ToUtf16(g_MonthAbbreviations[date.m_nMonth])),
                                                     uint64_t(date.m_nDay), uint64_t(date.m_nYear)});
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
  f.created = FormatSeqInfoDate(doc.m_Info.m_Dates[0]);
  f.updated = FormatSeqInfoDate(doc.m_Info.m_Dates[1]);
  f.comment = WithLf(doc.m_Info.m_strComment);
  return f;
}

void ApplySeqInfoFields(CSeqDoc& doc, const std::u16string& name, const std::u16string& comment) {
  if (name != doc.m_Info.m_strName) {
    doc.m_Info.m_strName = name;
    if (doc.GetPathName().empty()) doc.SetTitle(name);
  }
  doc.m_Info.m_strComment = WithLf(comment);
  // Not undoable: the saved mark goes, so Undo cannot make it look saved.
  doc.SetModifiedWithoutUndo();
}

void RunSeqInfoDialog(CSeqDoc& doc) {
  SeqInfoFields f = GetSeqInfoFields(doc);
  const SeqInfoFields shown = f;
  if (g_SeqDialogHooks.info) {
    if (g_SeqDialogHooks.info(f) && (f.name != shown.name || f.comment != shown.comment))
      ApplySeqInfoFields(doc, f.name, f.comment);
    return;
  }
  QDialog dlg(MainWidget());
  dlg.setWindowTitle(QStringLiteral("Sequence Information"));
  auto* form = new QFormLayout;
  auto* length = new QLabel(Q(f.length).replace(QLatin1Char('\t'), QStringLiteral("    ")));
  auto* name = new QLineEdit(Q(f.name));
  auto* file = new QLineEdit(Q(f.file));
  file->setReadOnly(true);
  auto* created = new QLabel(Q(f.created));
  auto* updated = new QLabel(Q(f.updated));
  auto* description = new QPlainTextEdit(Q(f.description));
  description->setReadOnly(true);
  auto* comment = new QPlainTextEdit(Q(f.comment));
  form->addRow(length);
  form->addRow(QStringLiteral("Name:"), name);
  form->addRow(QStringLiteral("File:"), file);
  form->addRow(QStringLiteral("Created on:"), created);
  form->addRow(QStringLiteral("Last updated:"), updated);
  form->addRow(QStringLiteral("Description:"), description);
  form->addRow(QStringLiteral("Comment:"), comment);
  bool changed = false;
  QObject::connect(name, &QLineEdit::textEdited, &dlg, [&changed] { changed = true; });
  QObject::connect(comment, &QPlainTextEdit::textChanged, &dlg, [&changed] { changed = true; });
  LayOutFormWithOkCancel(dlg, form);
  if (dlg.exec() == QDialog::Accepted && changed)
    ApplySeqInfoFields(doc, U(name->text()), U(comment->toPlainText()));
}

void FillGeneticCodeList(QComboBox* box) {
  for (int i = 0; i < g_GeneticCodes.m_nCount; ++i) box->addItem(Q(g_GeneticCodes.m_Names[i]));
}

void FillGeneticCodeList(QListWidget* list) {
  for (int i = 0; i < g_GeneticCodes.m_nCount; ++i) list->addItem(Q(g_GeneticCodes.m_Names[i]));
}

bool RunGeneticCodeDialog(int& code) {
  if (g_SeqDialogHooks.geneticCode) return g_SeqDialogHooks.geneticCode(code);
  QDialog dlg(MainWidget());
  dlg.setWindowTitle(QStringLiteral("Set Genetic Code"));
  auto* list = new QListWidget;
  FillGeneticCodeList(list);
  list->setCurrentRow(code);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  auto* box = new QVBoxLayout(&dlg);
  box->addWidget(list);
  box->addWidget(buttons);
  if (dlg.exec() != QDialog::Accepted || list->currentRow() < 0) return false;
  code = list->currentRow();
  return true;
}

bool RunMultiExportDialog(bool nucleotide, std::vector<CSeqDoc*>& docs, std::string& path) {
  docs = ListOpenSeqDocs(nucleotide);
  std::vector<std::u16string> titles;
  for (CSeqDoc* d : docs) titles.push_back(d->GetTitle());
  std::vector<bool> selected(docs.size(), false);
  if (g_SeqDialogHooks.multiExport) {
    if (!g_SeqDialogHooks.multiExport(titles, selected, path)) return false;
  } else {
    QDialog dlg(MainWidget());
    dlg.setWindowTitle(QStringLiteral("FASTA Multiple Export"));
    auto* list = new QListWidget;
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    for (const auto& t : titles) list->addItem(Q(t));
    auto* edit = new QLineEdit;
    auto* browse = new QPushButton(QStringLiteral("Browse..."));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    ok->setDefault(true);
    ok->setEnabled(false);
    auto update = [list, edit, ok] { ok->setEnabled(!list->selectedItems().isEmpty() && !edit->text().isEmpty()); };
    QObject::connect(list, &QListWidget::itemSelectionChanged, &dlg, update);
    QObject::connect(edit, &QLineEdit::textChanged, &dlg, update);
    QObject::connect(browse, &QPushButton::clicked, &dlg, [&dlg, edit] {
      CActivityScope act(ActivityBitMask(kActFileDialog));
      QFileDialog fd(&dlg, QString(), QString(), QStringLiteral("FASTA file (*.fasta)"));
      fd.setAcceptMode(QFileDialog::AcceptSave);
      fd.setDefaultSuffix(QStringLiteral("fasta"));
      fd.setOption(QFileDialog::DontUseNativeDialog);
      if (fd.exec() == QDialog::Accepted && !fd.selectedFiles().isEmpty()) edit->setText(fd.selectedFiles().first());
    });
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    auto* grid = new QHBoxLayout(&dlg);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Sequences to Export")));
    left->addWidget(list);
    left->addWidget(new QLabel(QStringLiteral("Destination File Name")));
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(browse);
    left->addLayout(row);
    auto* right = new QVBoxLayout;
    right->addWidget(ok);
    right->addWidget(cancel);
    right->addStretch();
    grid->addLayout(left);
    grid->addLayout(right);
    if (dlg.exec() != QDialog::Accepted) return false;
    for (int i = 0; i < list->count(); ++i) selected[size_t(i)] = list->item(i)->isSelected();
    path = edit->text().toStdString();
  }
  for (size_t i = 0; i < docs.size(); ++i)
    if (!selected[i]) docs[i] = nullptr;
  return !path.empty();
}

bool RunTraceInfoDialog(TraceInfoItems& items, bool otherInformation) {
  QDialog dlg(MainWidget());
  dlg.setWindowTitle(QStringLiteral("File Information"));
  auto* form = new QFormLayout;
  auto* sample = new QLineEdit(Q(items.Get(kInfoSample)));
  sample->setMaxLength(255);
  auto* file = new QLineEdit(Q(items.Get(kInfoFile)));
  file->setReadOnly(true);
  form->addRow(QStringLiteral("Sample:"), sample);
  form->addRow(QStringLiteral("File:"), file);
  const struct {
    int id;
    const char* label;
  } rows[] = {{110, "Instrument:"}, {101, "Analysis:"},      {111, "Dyeset:"},         {104, "Lane:"},
              {105, "Run Started:"}, {106, "Run Ended:"},   {107, "Signal:"},         {108, "Spacing:"},
              {112, "Basecall Start:"}, {113, "Length:"}};
  for (const auto& r : rows) form->addRow(QString::fromLatin1(r.label), new QLabel(Q(items.Get(r.id))));
  auto* comment = new QPlainTextEdit(Q(items.Get(kInfoComment)));
  form->addRow(QStringLiteral("Comment:"), comment);
  if (otherInformation) {
    auto* other = new QPlainTextEdit(Q(items.Get(1004)));
    other->setReadOnly(true);
    form->addRow(QStringLiteral("Other Information:"), other);
  }
  LayOutFormWithOkCancel(dlg, form);
  if (dlg.exec() != QDialog::Accepted) return false;
  items.SetDlgItemText(kInfoSample, U(sample->text()));
  items.SetDlgItemText(kInfoComment, U(comment->toPlainText()));
  return true;
}

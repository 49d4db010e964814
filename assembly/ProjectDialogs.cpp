// The project's two dialogs: its statistics and its own settings.
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "appcore/UiText.h"
#include "assembly/DialogButtons.h"
#include "assembly/SeqProject.h"
#include "platform/Dialog.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "shell/CommonDialogs.h"
#include "shell/UiWindows.h"

namespace {
// Puts a label, an edit and an optional trailing label on one grid row; the edit is named "id"
// plus its control id, which is how the dialog code reaches it by number.
QLineEdit* AddEdit(QGridLayout* grid, int row, const char* label, int id, const char* after = nullptr) {
  grid->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
  auto* edit = new QLineEdit;
  edit->setObjectName(QStringLiteral("id%1").arg(id));
  grid->addWidget(edit, row, 1);
  if (after) grid->addWidget(new QLabel(QString::fromUtf8(after)), row, 2);
  return edit;
}

// The check box spans all three grid columns so its label is not squeezed into the label column.
QCheckBox* AddCheck(QGridLayout* grid, int row, const char* label, int id) {
  auto* box = new QCheckBox(QString::fromUtf8(label));
  box->setObjectName(QStringLiteral("id%1").arg(id));
  grid->addWidget(box, row, 0, 1, 3);
  return box;
}


// Builds the statistics page: a read-only file path on row 0, then one empty value label per
// statistic, each named by id so OnInitDialog can fill it.
void BuildInfoTemplate(QDialog* d) {
  d->setWindowTitle(QStringLiteral("Project Information"));
  auto* layout = new QVBoxLayout(d);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  QLineEdit* file = AddEdit(grid, 0, "File:", 1158);
  file->setReadOnly(true);
  file->setMinimumWidth(360);
  struct Row {
    int id;
    const char* label;
  };
  // Ids 1202 and 1201 come in that order here, in kIds of CProjectInfoDlg and in the order of
  // ProjectInformationTexts, so the three must change together.
  static const Row kRows[] = {{1192, "Total bases:"},
                              {1193, "Unassembled bases:"},
                              {1194, "Assembled bases:"},
                              {1195, "Unassembled sequences:"},
                              {1196, "Assembled sequences:"},
                              {1197, "Average sequence length:"},
                              {1198, "Number of contigs:"},
                              {1199, "Average contig length:"},
                              {1200, "Total contig length:"},
                              {1202, "Contig bases below 60 quality:"},
                              {1201, "Contig bases below 90 quality:"}};
  int row = 1;
  for (const Row& r : kRows) {
    grid->addWidget(new QLabel(QString::fromUtf8(r.label)), row, 0);
    auto* value = new QLabel;
    value->setObjectName(QStringLiteral("id%1").arg(r.id));
    grid->addWidget(value, row++, 1);
  }
  AddDialogButtons(layout, false);
}

// Statistics window: the texts are computed once when it opens and are not refreshed while it is
// up.
class CProjectInfoDlg : public CDialog {
 public:
  CProjectInfoDlg(CSeqProject* project, CWnd* parent) : CDialog(IDD_PROJECT_INFO, parent), m_pProject(project) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Entry i receives text i of ProjectInformationTexts, whose twelve strings line up with these
    // twelve ids.
    static const int kIds[] = {1158, 1192, 1193, 1194, 1195, 1196, 1197, 1198, 1199, 1200, 1202, 1201};
    std::vector<std::u16string> texts = ProjectInformationTexts(*m_pProject);
    for (size_t i = 0; i < texts.size(); ++i) SetDlgItemText(kIds[i], texts[i]);
    if (CWnd* ok = GetDlgItem(IDOK)) ok->SetFocus();
    // FALSE tells the framework that focus has already been placed, here on OK.
    return FALSE;
  }

 private:
  CSeqProject* m_pProject;
};

// Builds the settings page in six groups. Every control the dialog reads is named by its id; the
// margin edit's id 1158 matches the file field of the statistics page, but the two belong to
// different dialogs.
void BuildSettingsTemplate(QDialog* d) {
  d->setWindowTitle(QStringLiteral("Sequence Project Settings"));
  auto* layout = new QVBoxLayout(d);
  auto* nameBox = new QGroupBox(QStringLiteral("Project Name"));
  auto* nameGrid = new QGridLayout(nameBox);
  auto* name = new QLineEdit;
  name->setObjectName(QStringLiteral("id1106"));
  nameGrid->addWidget(name, 0, 0);
  layout->addWidget(nameBox);

  auto* assemBox = new QGroupBox(QStringLiteral("Assembly Parameters"));
  auto* assem = new QGridLayout(assemBox);
  AddEdit(assem, 0, "Minimum Overlap", 1030, "bp");
  AddEdit(assem, 1, "Match", 1031);
  AddEdit(assem, 2, "Mismatch", 1032);
  AddEdit(assem, 3, "Gap Open", 1189);
  AddEdit(assem, 4, "Gap Extend", 1188);
  layout->addWidget(assemBox);

  auto* trimBox = new QGroupBox(QStringLiteral("Sequence Trimming"));
  auto* trim = new QGridLayout(trimBox);
  AddCheck(trim, 0, "Trim vector sequences if found", 1092);
  AddCheck(trim, 1, "Trim until average quality of", 1167);
  AddEdit(trim, 2, "", 1172, "bases exceeds");
  // The trim quality edit (id 1168) shows the same 2 to 60 range that DoDataExchange enforces.
  AddEdit(trim, 3, "", 1168, "(2 - 60)");
  AddCheck(trim, 4, "Trim specified lengths if no other trim is set:", 1093);
  AddEdit(trim, 5, "5' trim", 1094);
  AddEdit(trim, 6, "Length Limit", 1095);
  layout->addWidget(trimBox);

  auto* refBox = new QGroupBox(QStringLiteral("Reference Sequence"));
  auto* ref = new QGridLayout(refBox);
  auto* path = new QLineEdit;
  path->setObjectName(QStringLiteral("id1117"));
  ref->addWidget(path, 0, 0, 1, 2);
  auto* browse = new QPushButton(QStringLiteral("Browse..."));
  browse->setObjectName(QStringLiteral("id1116"));
  ref->addWidget(browse, 0, 2);
  AddCheck(ref, 1, "Auto trim consensus at", 1159);
  // Nine digits is the most OnOK accepts as a margin (up to 999,999,999).
  QLineEdit* margin = AddEdit(ref, 2, "", 1158, "bp beyond reference ends");
  margin->setMaxLength(9);
  layout->addWidget(refBox);

  auto* namingBox = new QGroupBox(QStringLiteral("Contig Naming"));
  auto* naming = new QVBoxLayout(namingBox);
  const char* kNames[] = {"By number only", "By first sequence name", "By first sequence file name"};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(kNames[i]));
    // The three radios take consecutive ids 1169 to 1171, the range that CheckRadioButton and OnOK
    // rely on.
    radio->setObjectName(QStringLiteral("id%1").arg(1169 + i));
    naming->addWidget(radio);
  }
  layout->addWidget(namingBox);

  auto* callBox = new QGroupBox(QStringLiteral("Contig Basecalling"));
  auto* call = new QGridLayout(callBox);
  AddCheck(call, 0, "Use IUPAC redundant codes", 1179);
  AddEdit(call, 1, "Minimum quality difference for definite basecall", 1180);
  layout->addWidget(callBox);
  AddDialogButtons(layout, true);
}

// Edits a CProjectSettingsValues in place; RunProjectSettingsDialog hands it a copy, so the
// caller's values change only after OK.
class CAssemParamsDlg : public CDialog {
 public:
  CAssemParamsDlg(CProjectSettingsValues& v, CWnd* parent) : CDialog(IDD_PROJECT_SETTINGS, parent), m_v(v) {}

  void DoDataExchange(CDataExchange* dx) override {
    struct Field {
      int id;
      int* value;
      int lo, hi;
    };
    // Each numeric field is read and then range-checked; e.g. a match score of 60 fails the 1 to
    // 50 check. Mismatch and gap scores must be negative, and the minimum overlap must be at least
    // 10.
    const Field fields[] = {{1030, &m_v.minOverlap, 10, 2147483647}, {1031, &m_v.match, 1, 50},
                            {1032, &m_v.mismatch, -200, -10},        {1189, &m_v.gapOpen, -100, -10},
                            {1188, &m_v.gapExtension, -200, -5},     {1172, &m_v.trimWindow, 1, 100},
                            {1168, &m_v.trimQuality, 2, 60},         {1094, &m_v.trim5, 0, 2000},
                            {1095, &m_v.trim3, 10, 2000},            {1180, &m_v.minDeltaQ, 1, 93}};
    for (const Field& f : fields) {
      DDX_Text(dx, f.id, *f.value);
      DDV_MinMaxInt(dx, *f.value, f.lo, f.hi);
    }
  }

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    CheckDlgButton(1092, m_v.trimVector);
    CheckDlgButton(1093, m_v.trimFixed);
    CheckDlgButton(1167, m_v.trimByQuality);
    // A negative margin means no auto trim, so the edit is left blank.
    if (m_v.margin >= 0) SetDlgItemText(1158, Utf8ToUtf16(std::to_string(m_v.margin)));
    SetDlgItemText(1106, m_v.name);
    SetDlgItemText(1117, m_v.referencePath);
    // Auto trim shows as on only when a margin is set and a reference path is present.
    CheckDlgButton(1159, m_v.margin >= 0 && !m_v.referencePath.empty());
    // The clamp makes an out-of-range naming value still select a radio, the one at the nearer end
    // of the range.
    CheckRadioButton(1169, 1171, 1169 + std::clamp(m_v.naming, 0, 2));
    CheckDlgButton(1179, m_v.useIupac);
    return TRUE;
  }

  void OnOK() override {
    m_v.trimVector = IsDlgButtonChecked(1092) != 0;
    m_v.trimFixed = IsDlgButtonChecked(1093) != 0;
    m_v.trimByQuality = IsDlgButtonChecked(1167) != 0;
    // The margin resets to -1 (off) and is set only when the box is ticked and the field holds a
    // whole number of at most 999,999,999; otherwise auto trim is dropped without a message.
    m_v.margin = -1;
    if (IsDlgButtonChecked(1159)) {
      BOOL ok = FALSE;
      UINT n = GetDlgItemInt(1158, &ok, FALSE);
      if (ok && n <= 999999999u) m_v.margin = int(n);
    }
    // Naming is read from the radios and is 0 when neither of the last two is on.
    m_v.naming = IsDlgButtonChecked(1170) ? 1 : IsDlgButtonChecked(1171) ? 2 : 0;
    GetDlgItemText(1106, m_v.name);
    GetDlgItemText(1117, m_v.referencePath);
    m_v.useIupac = IsDlgButtonChecked(1179) != 0;
    CDialog::OnOK();
  }

  void OnBrowse() {
    CActivityScope activity(ActivityBitMask(kActFileDialog));
    // The file picker starts in the folder last used for adding files; the filter choice is
    // remembered, and only the first chosen path is used.
    CMultiOpenFileDialog dlg(g_ProjectSettings.nAddFilter, true, true, Utf16ToUtf8(g_ProjectSettings.strAddFolder));
    if (dlg.DoModal() != IDOK || dlg.GetPaths().empty()) return;
    g_ProjectSettings.nAddFilter = dlg.GetFilterIndex();
    SetDlgItemText(1117, Utf8ToUtf16(dlg.GetPaths().front()));
  }

  void OnMarginChange() {
    std::u16string text;
    GetDlgItemText(1158, text);
    // Typing a margin ticks the auto-trim box; clearing the field does not untick it.
    if (!text.empty()) CheckDlgButton(1159, 1);
  }

  BOOL PreTranslateMessage(MSG* msg) override {
    // Ctrl+A handling comes first; when it reports the message handled, the dialog's own
    // processing is skipped.
    if (HandleCtrlASelectAll(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
  }

 private:
  CProjectSettingsValues& m_v;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAssemParamsDlg, CDialog)
  ON_BN_CLICKED(1116, OnBrowse)
  ON_EN_CHANGE(1158, OnMarginChange)
END_MESSAGE_MAP()

void RegisterTemplates() {
  // The static initializer runs once, so later calls register nothing again.
  static const bool done = [] {
    AfxRegisterDialogTemplate(IDD_PROJECT_INFO, BuildInfoTemplate);
    AfxRegisterDialogTemplate(IDD_PROJECT_SETTINGS, BuildSettingsTemplate);
    return true;
  }();
  (void)done;
}
// Present from the start, for whatever opens a dialog by its id.
[[maybe_unused]] static const bool s_templatesAtStart = (RegisterTemplates(), true);
}  // namespace

void AddDialogButtons(QLayout* layout, bool cancel) {
  // Made inside the dialog, so that the dialog knows OK as its default
  // button from the start.
  auto* buttons = new QDialogButtonBox(layout->parentWidget());
  QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("id1"));
  // OK is the default button, so Enter ends the dialog with OK.
  ok->setDefault(true);
  if (cancel) buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("id2"));
  layout->addWidget(buttons);
}

std::vector<std::u16string> ProjectInformationTexts(const CSeqProject& project) {
  const CProjectStatistics s = project.GetStatistics();
  auto n = [](int64_t v) { return FormatWithThousands(v); };
  // With zero reads or contigs the division is by 1, so the averages show 0; the division
  // truncates, so 1,000 bases over 3 reads shows 333.
  const int64_t readsDiv = s.reads ? s.reads : 1, contigDiv = s.contigs ? s.contigs : 1;
  return {Utf8ToUtf16(project.GetPathName()),
          n(s.totalBases),
          n(s.freeBases),
          n(s.placedBases),
          n(s.freeReads),
          n(s.reads - s.freeReads),
          n(s.totalBases / readsDiv),
          n(s.contigs),
          n(s.contigLength / contigDiv),
          n(s.contigLength),
          n(s.below60),
          n(s.below90)};
}

void ShowProjectInformation(CSeqProject* project, CWnd* parent) {
  // RegisterTemplates costs nothing after the first call, so calling it before each dialog makes
  // sure the page builder is registered.
  RegisterTemplates();
  CProjectInfoDlg dlg(project, parent);
  dlg.DoModal();
}

bool RunProjectSettingsDialog(CProjectSettingsValues& values, CWnd* parent) {
  RegisterTemplates();
  // Working on a copy means Cancel leaves values untouched.
  CProjectSettingsValues work = values;
  CAssemParamsDlg dlg(work, parent);
  if (dlg.DoModal() != IDOK) return false;
  values = work;
  return true;
}

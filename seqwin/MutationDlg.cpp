/*
 * Builds the Mutation Display Settings dialog and runs it: the dialog's layout is registered as a
 * template under IDD_MUTATION_SETTINGS, and MutationSettings fills those controls by id.
 * DoDataExchange moves the three quality and ratio fields between the edits and the members, with
 * range checks. The two colour buttons are owner-drawn from m_crMutation and m_crDoublePeak, and a
 * click on either opens a colour picker through ChooseColor. Registration runs at static
 * initialisation and again from the constructor; a static flag makes every call after the first do
 * nothing.
 */
#include "seqwin/MutationDlg.h"

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Dc.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqDialogs.h"
#include "shell/ColorsDlg.h"

namespace {
// Registers the layout once; the flag lets both the static initialiser and each constructor call
// this without adding the template twice.
void RegisterMutationTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  AfxRegisterDialogTemplate(IDD_MUTATION_SETTINGS, [](QDialog* d) {
    d->setWindowTitle(QStringLiteral("Mutation Display Settings"));
    // Colour buttons carry the ownerDraw property, so their face comes from OnDrawItem rather than
    // a text label.
    auto colorButton = [](UINT id) {
      QPushButton* b = SeqDlgButton("", id);
      b->setProperty("ownerDraw", true);
      b->setMinimumWidth(60);
      return b;
    };
    auto* point = new QGroupBox(QStringLiteral("Point/Frameshift"));
    auto* pointGrid = new QGridLayout(point);
    pointGrid->addWidget(new QLabel(QStringLiteral("Minimum quality")), 0, 0);
    pointGrid->addWidget(SeqDlgControl(new QLineEdit, IDC_MUTATION_MIN_QUALITY), 0, 1);
    pointGrid->addWidget(new QLabel(QStringLiteral("Color")), 1, 0);
    pointGrid->addWidget(colorButton(IDC_MUTATION_COLOR), 1, 1);
    auto* het = new QGroupBox(QStringLiteral("Heterozygote (Double-peak)"));
    auto* hetGrid = new QGridLayout(het);
    hetGrid->addWidget(new QLabel(QStringLiteral("Minimum peak ratio")), 0, 0);
    hetGrid->addWidget(SeqDlgControl(new QLineEdit, IDC_MUTATION_PEAK_RATIO), 0, 1);
    hetGrid->addWidget(new QLabel(QStringLiteral("%")), 0, 2);
    hetGrid->addWidget(new QLabel(QStringLiteral("Color")), 1, 0);
    hetGrid->addWidget(colorButton(IDC_MUTATION_DBLPEAK_COLOR), 1, 1);
    hetGrid->addWidget(new QLabel(QStringLiteral("Minimum neighbor quality")), 2, 0);
    hetGrid->addWidget(SeqDlgControl(new QLineEdit, IDC_MUTATION_NEIGHBOR_QUALITY), 2, 1);
    // The OK and Cancel row goes last, under both groups.
    QHBoxLayout* buttons = SeqDlgOkCancelRow();
    auto* box = new QVBoxLayout(d);
    box->addWidget(point);
    box->addWidget(het);
    box->addLayout(buttons);
  });
}
// Present from the start, for whatever opens a dialog by its id.
[[maybe_unused]] static const bool s_templatesAtStart = (RegisterMutationTemplate(), true);
}  // namespace

BEGIN_MESSAGE_MAP(MutationSettings, CDialogEx)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_MUTATION_COLOR, IDC_MUTATION_COLOR, ChooseColor)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_MUTATION_DBLPEAK_COLOR, IDC_MUTATION_DBLPEAK_COLOR, ChooseColor)
END_MESSAGE_MAP()

MutationSettings::MutationSettings(CWnd* parent) : CDialogEx(IDD_MUTATION_SETTINGS, parent) {
  // Ensures the template exists even if this dialog is built before the static initialiser of this
  // file has run.
  RegisterMutationTemplate();
}

void MutationSettings::DoDataExchange(CDataExchange* dx) {
  // Each DDX_Text comes before its DDV check, so the check sees the value just read from the edit
  // on save.
  DDX_Text(dx, IDC_MUTATION_MIN_QUALITY, m_nMinQuality);
  // Qualities must lie in 10..92 and the peak ratio, a percentage, in 10..100; an entry outside
  // its range fails validation.
  DDV_MinMaxInt(dx, m_nMinQuality, 10, 92);
  DDX_Text(dx, IDC_MUTATION_PEAK_RATIO, m_nMinPeakRatio);
  DDV_MinMaxInt(dx, m_nMinPeakRatio, 10, 100);
  DDX_Text(dx, IDC_MUTATION_NEIGHBOR_QUALITY, m_nMinNeighborQuality);
  DDV_MinMaxInt(dx, m_nMinNeighborQuality, 10, 92);
}

void MutationSettings::OnDrawItem(int id, DRAWITEMSTRUCT* dis) {
  // Any id other than IDC_MUTATION_COLOR is painted with the double-peak colour, so the two
  // buttons need no further cases.
  dis->hDC->FillSolidRect(&dis->rcItem, id == int(IDC_MUTATION_COLOR) ? m_crMutation : m_crDoublePeak);
  if (dis->itemState & ODS_FOCUS) dis->hDC->DrawFocusRect(&dis->rcItem);
}

void MutationSettings::OnMeasureItem(int id, MEASUREITEMSTRUCT* mis) { MeasureColorButton(this, id, mis); }

void MutationSettings::ChooseColor(UINT id) {
  // A reference to the member picked by id, so the chosen colour is written straight back into
  // that member.
  COLORREF& color = id == IDC_MUTATION_COLOR ? m_crMutation : m_crDoublePeak;
  // CC_RGBINIT opens the picker at the current colour.
  CColorDialog dlg(color, CC_RGBINIT, this);
  // On Cancel the colour and the swatch stay as they were.
  if (dlg.DoModal() != IDOK) return;
  color = dlg.GetColor();
  // Repaints the swatch so OnDrawItem shows the new colour at once.
  if (CWnd* button = GetDlgItem(int(id))) button->Invalidate(TRUE);
}

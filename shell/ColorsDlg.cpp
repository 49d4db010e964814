/*
 * Edits the display colours on a working copy. The constructor copies g_DisplayColors into
 * m_colors, each owner-drawn button paints its own slot, and a click opens the colour chooser for
 * that slot. Only OK copies the array back to the program. EditDisplayColors runs the dialog and
 * then redraws all documents, whatever the answer.
 */
#include "shell/ColorsDlg.h"

#include <QDialog>
#include <algorithm>

#include "platform/Dc.h"
#include "resources/ResourceIds.h"
#include "shell/FontCache.h"
#include "shell/AppCommands.h"
#include "shell/DialogForms.h"
#include "ui_ColorsDlg.h"

namespace {

// The colour button ids are contiguous, one per display colour, so id minus IDC_COLOR_FIRST
// indexes m_colors; for example, id 103 is m_colors[2].
enum : int { IDC_COLOR_FIRST = 101, IDC_COLOR_LAST = IDC_COLOR_FIRST + kDisplayColorCount - 1 };


}  // namespace

BEGIN_MESSAGE_MAP(CColorsDlg, CDialog)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_COLOR_FIRST, IDC_COLOR_LAST, OnColorClicked)
END_MESSAGE_MAP()

CColorsDlg::CColorsDlg(CWnd* parent) : CDialog(IDD_COLORS, parent) {
  RegisterDialogForm<Ui::ColorsDlg>(IDD_COLORS);
  std::copy(std::begin(g_DisplayColors), std::end(g_DisplayColors), m_colors);
}

void CColorsDlg::OnDrawItem(int id, DRAWITEMSTRUCT* dis) {
  // Any other owner-drawn control is left unpainted here.
  if (id < IDC_COLOR_FIRST || id > IDC_COLOR_LAST) return;
  dis->hDC->FillSolidRect(&dis->rcItem, m_colors[id - IDC_COLOR_FIRST]);
  if (dis->itemState & ODS_FOCUS) dis->hDC->DrawFocusRect(&dis->rcItem);
}

void MeasureColorButton(CWnd* dialog, int id, MEASUREITEMSTRUCT* mis) {
  if (CWnd* control = dialog->GetDlgItem(id)) {
    RECT rc;
    control->GetClientRect(&rc);
    mis->itemWidth = UINT(rc.right - rc.left);
  }
  // The height is set even when the control is not found; the width then stays as the caller gave
  // it.
  mis->itemHeight = UINT(g_CourierFont.GetSize(12).m_nLineHeight);
}

void CColorsDlg::OnMeasureItem(int id, MEASUREITEMSTRUCT* mis) { MeasureColorButton(this, id, mis); }

void CColorsDlg::OnColorClicked(UINT id) {
  uint32_t& color = m_colors[id - IDC_COLOR_FIRST];
  CColorDialog dlg(color, CC_RGBINIT, AfxGetMainWnd());
  if (dlg.DoModal() != IDOK) return;
  color = dlg.GetColor();
  // Repaints the button at once so it shows the new colour before OK.
  if (CWnd* button = GetDlgItem(int(id))) button->Invalidate();
}

void CColorsDlg::OnOK() {
  // The working copy becomes the program's only here; Cancel discards it.
  std::copy(std::begin(m_colors), std::end(m_colors), g_DisplayColors);
  CDialog::OnOK();
}

void EditDisplayColors() {
  CColorsDlg dlg(AfxGetMainWnd());
  dlg.DoModal();
  RedrawAllDocuments();
}

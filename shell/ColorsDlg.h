// Options/Colors: the thirteen display colours, edited on a working copy
// that OK makes the program's.
#pragma once

#include "appcore/AppSettings.h"
#include "platform/Dialog.h"

class CColorsDlg : public CDialog {
 public:
  explicit CColorsDlg(CWnd* parent = nullptr);

  void OnDrawItem(int id, DRAWITEMSTRUCT* dis) override;
  // Also serves owner-drawn lists of one text line per item.
  void OnMeasureItem(int id, MEASUREITEMSTRUCT* mis) override;
  void OnColorClicked(UINT id);
  void OnOK() override;

  uint32_t m_colors[kDisplayColorCount];

  DECLARE_MESSAGE_MAP()
};

// The measure of owner-drawn colour buttons: the control's width, one line
// of 12-pixel Courier high.
void MeasureColorButton(CWnd* dialog, int id, MEASUREITEMSTRUCT* mis);

// Runs the colours dialog on a copy of the display colours, then has every
// window repaint whatever the answer.
void EditDisplayColors();

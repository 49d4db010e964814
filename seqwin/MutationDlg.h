// Mutation Display Settings: how contig windows mark possible point or
// frameshift mutations and heterozygous (double-peak) positions.
#pragma once

#include "platform/Dialog.h"

class MutationSettings : public CDialogEx {
 public:
  explicit MutationSettings(CWnd* parent = nullptr);

  void DoDataExchange(CDataExchange* dx) override;
  void OnDrawItem(int id, DRAWITEMSTRUCT* dis) override;
  void OnMeasureItem(int id, MEASUREITEMSTRUCT* mis) override;
  void ChooseColor(UINT id);

  COLORREF m_crMutation = RGB(240, 240, 0);
  COLORREF m_crDoublePeak = RGB(192, 192, 255);
  int m_nMinQuality = 40;
  int m_nMinPeakRatio = 35;
  int m_nMinNeighborQuality = 45;

 protected:
  DECLARE_MESSAGE_MAP()
};

// The one modeless Find Sequence dialog of every window that shows a
// sequence, and the nucleotide search it runs for them. The view that last
// had the focus is the target; it searches its own document with the
// dialog's options and selects the hit.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/Dialog.h"

class CFindView;
class CNucSequenceBase;

class CSeqFindDlg : public CDialog {
 public:
  CSeqFindDlg();
  ~CSeqFindDlg() override;

  static void LoadSettings();
  static void SaveSettings();

  // A find-capable view took the focus. The edit box swaps patterns when
  // the kind of target changes.
  void SetTarget(CFindView* view, bool protein);
  // A view going away: it stops being the target.
  void ClearTarget(CFindView* view);
  CFindView* GetTarget() const { return m_pTarget; }

  // Reads the controls and lets the target search.
  void DoFind();
  // The options of the edit box and controls into the members, no search.
  void ReadControls();
  // The pattern of the current kind, as UTF-8.
  const std::string& GetPatternUtf8() const { return m_bProtein ? m_strProtPattern : m_strNucPattern; }

  // The nucleotide search with the dialog's options: (start, end) of the
  // hit or (-1, -1).
  std::pair<int64_t, int64_t> FindInSequence(const CNucSequenceBase& seq, int64_t from, int geneticCode) const;
  // The lowest alignment score a pattern of n bases must reach.
  static int64_t NucThreshold(int score, int64_t n);

  // Edit/Find: shows the window, creating it when needed.
  void ShowWindowOrCreate();
  // Find Next without going through the buttons (F3 of a view).
  void FindNextFromView();
  bool IsOpen() const { return GetSafeHwnd() != nullptr || GetWidget() != nullptr; }

  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnPatternChange();
  void OnScoreChange();
  void OnInTranslation();
  void OnFindFirst();
  void OnFindNextButton();
  void OnFindPrevious();

  std::string m_strNucPattern;
  std::string m_strProtPattern;
  bool m_bProtein = false;
  int m_nScore = 80;
  bool m_bInTranslation = false;
  bool m_bReverseComplement = false;
  bool m_bFromStart = false;
  bool m_bAlignment = false;
  bool m_bBackwards = false;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateButtons();
  void EnableNucControls();
  CFindView* m_pTarget = nullptr;
};

extern CSeqFindDlg g_SeqFindDlg;

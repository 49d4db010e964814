// The BLAST search options dialog. OK stores the options and builds the
// request for the region in the boxes; a request the builder refuses is
// explained and the dialog stays open.
#pragma once

#include <string_view>

#include "platform/Dialog.h"
#include "shell/BlastQuery.h"

class CBlastDlg : public CDialog {
 public:
  CBlastDlg(std::string_view sequence, bool protein, int64_t start, int64_t end, const std::u16string& name,
            CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  void OnProgramChanged() { ProgramChanged(false); }
  void OnDatabaseChanged();
  void OnDatabaseIdChanged();

  BlastRequest m_request;  // valid after IDOK

 private:
  void ProgramChanged(bool initial);
  BlastDbList CurrentList() const;
  CComboBox* Combo(int id) const { return static_cast<CComboBox*>(GetDlgItem(id)); }

  std::string_view m_sequence;
  bool m_bProtein;
  int64_t m_nStart, m_nEnd;  // 1-based, inclusive
  std::u16string m_strName;
  bool m_bSettingId = false;

  DECLARE_MESSAGE_MAP()
};

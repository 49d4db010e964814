// The dialogs of the vector and adapter list: the list with its score and
// trim setting, and the editor of one entry. Changes of the list take effect
// at once; only the two settings wait for OK.
#pragma once

#include "platform/Dialog.h"
#include "seqdata/VectorSeqs.h"

class CListCtrl;

class CVectorEditDlg : public CDialog {
 public:
  explicit CVectorEditDlg(const CVectorSeq& entry);
  BOOL OnInitDialog() override;
  void OnOK() override;

  CVectorSeq m_entry;
  const CVectorSeqs* m_pList = nullptr;  // where new ids must be unused
};

class CVectorSeqDlg : public CDialog {
 public:
  explicit CVectorSeqDlg(CVectorSeqs* list);
  BOOL OnInitDialog() override;
  void OnOK() override;

  void Refill();
  void Sort();
  void OnColumnClick(NMHDR* hdr, LRESULT* result);
  void OnClickList(NMHDR* hdr, LRESULT* result);
  void OnDblClkList(NMHDR* hdr, LRESULT* result);
  void OnKeyDownList(NMHDR* hdr, LRESULT* result);
  void OnNew();
  void OnEdit();
  void OnRemove();
  void EditItem(int item);
  void ToggleEnabled(int item);
  CListCtrl* List() const;

  int m_bChanged = 0;
  CVectorSeqs* m_pList;
  int m_nSortColumn = 0;
  int m_nSortOrder = 0;  // 0 ascending, -2 descending

 protected:
  DECLARE_MESSAGE_MAP()
};

// Edits entry index (-1: a new entry, appended on OK); TRUE on OK.
BOOL EditVectorEntry(CVectorSeqs& list, int64_t index);
// The texts the list shows for an entry's column.
std::u16string VectorColumnText(const CVectorSeq& e, int column);
// Options/Vector/Adapter Sequences: runs the dialog on the program's list;
// when the list changed (whether the dialog ended with OK or not), calls
// g_pfnVectorListChanged.
void RunVectorSeqDialog();
// Set by the project windows: open projects trim their reads again.
extern void (*g_pfnVectorListChanged)();

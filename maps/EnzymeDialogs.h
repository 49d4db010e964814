// The enzyme dialogs: Restriction Analysis (which enzymes of which group to
// search, and where), Restriction Enzymes (Options menu: browse the database,
// make, edit and delete groups and enzymes), Edit Enzyme Group and Edit
// Enzyme.
//
// Ticks, the choice of the current group and deletions change the database
// at once and Cancel does not take them back; the group and enzyme editors
// change it only when they close with OK.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Dialog.h"

class CListCtrl;
class CREDatabase;
class CREnzyme;

// ------------------------------------------------------------ the dialogs

// Restriction Analysis (template 133); the base of the other two list dialogs.
class CRestrictionDlg : public CDialog {
 public:
  explicit CRestrictionDlg(CREDatabase* db, UINT templateId = 133, CWnd* parent = nullptr);

  // True in the group editor: every enzyme is listed and its tick is bit 0x80.
  virtual bool IsGroupEditor() const { return false; }

  BOOL OnInitDialog() override;
  // Reads the region and the radio buttons, then closes with IDOK.
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  void FillGroupCombo();
  void FillEnzymeList(bool bAll);
  void RefillList(bool bAll);
  void EnableGroupButtons();
  CREnzyme* GetSelectedEnzyme() const;
  void ToggleItem(int item, bool bGroupEditor);
  // Orders the list by the current column and order.
  void SortList();
  CListCtrl* List() const;

  // Region [start, end): the dialog shows start + 1 and end.
  int64_t m_nStart = 0;
  int64_t m_nEnd = 0;
  CREDatabase* m_pDatabase;
  int m_nSortColumn = 0;  // 0 name, 1 sequence, 2 isoschizomers
  int m_nSortOrder = 0;   // 0 ascending, -2 descending
  bool m_bNegativeAllowed = false;

 protected:
  void OnGroupChange();
  void OnNewGroup();
  void OnEditGroup();
  void OnDeleteGroup();
  void OnNewEnzyme();
  void OnEditEnzyme();
  void OnDeleteEnzyme();
  void OnSelect();
  void OnSelectAll();
  void OnDeselectAll();
  void RunGroupEditor(bool bNewGroup);
  void OnGetDispInfo(NMHDR* hdr, LRESULT* result);
  void OnClickList(NMHDR* hdr, LRESULT* result);
  void OnKeyDownList(NMHDR* hdr, LRESULT* result);
  void OnColumnClick(NMHDR* hdr, LRESULT* result);
  // The column widths into the program-wide array when the dialog ends.
  void StoreColumnWidths();
  DECLARE_MESSAGE_MAP()
};

// Restriction Enzymes (template 134): its Close button is IDOK.
class CREBaseDialog : public CRestrictionDlg {
 public:
  explicit CREBaseDialog(CREDatabase* db, CWnd* parent = nullptr);
};

// Edit Enzyme Group (template 135): names the current group (or a new one)
// and ticks its members.
class CRGroupEditor : public CRestrictionDlg {
 public:
  CRGroupEditor(CREDatabase* db, bool bNewGroup, CWnd* parent = nullptr);
  bool IsGroupEditor() const override { return true; }
  BOOL OnInitDialog() override;
  void OnOK() override;

  bool m_bNewGroup;

 protected:
  void OnNameChange();
  DECLARE_MESSAGE_MAP()
};

// Edit Enzyme (template 136): name, recognition sequence and the two cuts of
// one enzyme, or of a new one (no enzyme).
class CEnzymeEditor : public CDialog {
 public:
  CEnzymeEditor(CREDatabase* db, CREnzyme* enzyme, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  int32_t m_nBottomCut = 0;
  int32_t m_nTopCut = 0;
  std::u16string m_strName;  // at most 64 characters
  std::string m_strSite;     // at most 256 characters
  // Another enzyme of that name that the user agreed to replace, or null.
  CREnzyme* m_pReplace = nullptr;
  CREDatabase* m_pDatabase;
  CREnzyme* m_pEnzyme;  // the enzyme edited; null for a new one

 protected:
  void OnFieldChange();
  DECLARE_MESSAGE_MAP()
};

// ----------------------------------------------------- the commands

// What a restriction analysis searches, as the dialog left it: the region in
// the caller's coordinates, clamped to the sequence, never empty; the group
// (empty: all enzymes) and whether only its ticked enzymes count. These are
// also the database's current group and g_bSelectedEnzymesOnly, which
// CRestrictionMap::Search reads, so
//   map.Search(db, seq, name, r->from, r->to, r->group, offset)
// searches what the user chose.
struct CRestrictionChoice {
  int64_t from = 0;
  int64_t to = 0;
  std::u16string group;
  bool selectedOnly = false;
};

// The dialog step of Restriction Map: runs the Restriction Analysis dialog on
// db over the region [from, to) of a sequence of `length` bases (caller's
// coordinates; the dialog shows them less offset and takes a minus sign when
// the offset is positive). Nothing on Cancel or when the region is empty
// after clamping. Call it inside the command's activity scope (bit 37): on OK
// it adds bit 36 to the mask, which that scope takes back at the end.
std::optional<CRestrictionChoice> RunRestrictionAnalysisDialog(CREDatabase& db, int64_t length, int64_t from,
                                                               int64_t to, int64_t offset);

// Options/Restriction Enzymes...: the database dialog on g_pREDatabase.
void RunRestrictionEnzymesDialog();
// Puts RunRestrictionEnzymesDialog on the application's command; call before
// the application starts.
void InstallEnzymeDialogs();

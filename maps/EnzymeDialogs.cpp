/*
 * Builds the Qt layouts of four restriction-enzyme dialogs and registers them by template id, then
 * drives them. CRestrictionDlg serves the analysis dialog, the enzyme manager (CREBaseDialog) and,
 * through CRGroupEditor, the group editor, all around one list whose items hold pointers to
 * enzymes in the database's m_Enzymes. Texts and tick icons come from OnGetDispInfo on demand, so
 * the list is refilled whenever enzymes or the current group change. A tick means a group mark in
 * the group editor, membership when a group is current, and the enzyme's own tick otherwise.
 * CEnzymeEditor edits one enzyme, and the command functions at the end run the dialogs.
 */
#include "maps/EnzymeDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "platform/App.h"
#include "platform/ListCtrl.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/REDatabase.h"
#include "seqdata/RestrictionMap.h"
#include "seqwin/SeqDialogs.h"
#include "shell/AppCommands.h"
#include "shell/CommonDialogs.h"
#include "shell/FontCache.h"
#include "shell/UiDraw.h"
#include "shell/UiWindows.h"

namespace {

// Caps on the name and site edits, also used to cut longer stored values when an enzyme is loaded
// or saved.
constexpr int kNameMax = 64;
constexpr int kSiteMax = 256;
// The import's range of a cut, which the editor keeps to.
constexpr int kCutMax = 32767;
// Shared by the headings, g_REColumnWidths and the loops that set callback texts and store widths.
constexpr int kListColumns = 3;

// --------------------------------------------------------------- templates

// An edit that takes the characters of pattern only.
QLineEdit* PatternEdit(UINT id, const char* pattern) {
  // The validator is parented to the edit, so it is deleted with it; QRegularExpressionValidator
  // accepts only input that the pattern matches as a whole.
  auto* e = new QLineEdit;
  AfxSetControlId(e, id);
  e->setMaximumWidth(110);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromUtf8(pattern)), e));
  return e;
}

QLineEdit* DigitsEdit(UINT id) {
  auto* e = new QLineEdit;
  e->setMaximumWidth(110);
  e->setProperty("digitsOnly", true);
  AfxSetControlId(e, id);
  return e;
}

// All three list dialogs use the same control id, so List() finds the list in each of them.
QTreeView* EnzymeList() {
  auto* list = new QTreeView;
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setMinimumSize(460, 260);
  AfxSetControlId(list, IDC_RE_ENZYME_LIST);
  return list;
}

// The length fields with their check box and selection buttons.
QGridLayout* LengthSelection(bool selectAll) {
  // selectAll is false for the group editor, which then has no Select All button.
  auto* grid = new QGridLayout;
  // Whole numbers, or a half for "Equivalent non-degenerate length".
  const char* length = "[0-9]*(\\.[0-9]*)?";
  grid->addWidget(new QLabel(QStringLiteral("Minimum sequence length:")), 0, 0);
  grid->addWidget(PatternEdit(IDC_RE_MIN_LENGTH, length), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Maximum sequence length:")), 1, 0);
  grid->addWidget(PatternEdit(IDC_RE_MAX_LENGTH, length), 1, 1);
  grid->addWidget(SeqDlgControl(new QCheckBox(QStringLiteral("Equivalent non-degenerate length")), IDC_RE_EQUIVALENT),
                  2, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SeqDlgButton("Select", IDC_RE_SELECT));
  if (selectAll) buttons->addWidget(SeqDlgButton("Select All", IDC_RE_SELECT_ALL));
  buttons->addWidget(SeqDlgButton("Deselect All", IDC_RE_DESELECT_ALL));
  buttons->addStretch();
  grid->addLayout(buttons, 3, 0, 1, 2);
  // The empty third column takes the spare width, so the labels and edits keep their sizes.
  grid->setColumnStretch(2, 1);
  return grid;
}

QHBoxLayout* GroupRow(const char* newText) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Enzyme Group:")));
  auto* combo = new QComboBox;
  combo->setMinimumWidth(220);
  row->addWidget(SeqDlgControl(combo, IDC_RE_GROUP_COMBO), 1);
  row->addWidget(SeqDlgButton(newText, IDC_RE_NEW_GROUP));
  return row;
}

// From and To accept digits only here; OnInitDialog swaps in a signed validator when negatives are
// allowed.
void BuildAnalysis(QDialog* d) {
  d->setWindowTitle(QStringLiteral("Restriction Analysis"));
  auto* box = new QVBoxLayout(d);
  box->addLayout(GroupRow("New..."));
  box->addWidget(EnzymeList(), 1);
  auto* radios = new QHBoxLayout;
  radios->addWidget(SeqDlgControl(new QRadioButton(QStringLiteral("All enzymes in this group")), IDC_RE_ALL_IN_GROUP));
  radios->addWidget(
      SeqDlgControl(new QRadioButton(QStringLiteral("Selected enzymes in this group")), IDC_RE_SELECTED_IN_GROUP));
  radios->addStretch();
  box->addLayout(radios);
  box->addLayout(LengthSelection(true));
  auto* region = new QHBoxLayout;
  region->addWidget(new QLabel(QStringLiteral("From:")));
  region->addWidget(DigitsEdit(IDC_RE_FROM));
  region->addWidget(new QLabel(QStringLiteral("To:")));
  region->addWidget(DigitsEdit(IDC_RE_TO));
  region->addStretch();
  box->addLayout(region);
  box->addLayout(SeqDlgOkCancelRow());
}

void BuildEnzymes(QDialog* d) {
  d->setWindowTitle(QStringLiteral("Restriction Enzymes"));
  auto* box = new QVBoxLayout(d);
  auto* group = GroupRow("New Group...");
  group->addWidget(SeqDlgButton("Edit Group...", IDC_RE_EDIT_GROUP));
  group->addWidget(SeqDlgButton("Delete Group", IDC_RE_DELETE_GROUP));
  box->addLayout(group);
  box->addWidget(EnzymeList(), 1);
  auto* enzymes = new QHBoxLayout;
  enzymes->addWidget(SeqDlgButton("New Enzyme...", IDC_RE_NEW_ENZYME));
  enzymes->addWidget(SeqDlgButton("Edit Enzyme...", IDC_RE_EDIT_ENZYME));
  enzymes->addWidget(SeqDlgButton("Delete Enzyme...", IDC_RE_DELETE_ENZYME));
  enzymes->addStretch();
  // Close carries IDOK, so it ends the dialog through CRestrictionDlg::OnOK.
  QPushButton* close = SeqDlgButton("Close", IDOK);
  close->setDefault(true);
  enzymes->addWidget(close);
  box->addLayout(enzymes);
}

void BuildGroupEditor(QDialog* d) {
  d->setWindowTitle(QStringLiteral("Edit Enzyme Group"));
  auto* box = new QVBoxLayout(d);
  auto* name = new QHBoxLayout;
  name->addWidget(new QLabel(QStringLiteral("Group Name:")));
  auto* edit = new QLineEdit;
  edit->setMaxLength(255);
  name->addWidget(SeqDlgControl(edit, IDC_RE_GROUP_NAME), 1);
  box->addLayout(name);
  box->addWidget(EnzymeList(), 1);
  box->addLayout(LengthSelection(false));
  box->addLayout(SeqDlgOkCancelRow());
}

void BuildEnzymeEditor(QDialog* d) {
  d->setWindowTitle(QStringLiteral("Edit Enzyme"));
  auto* form = new QFormLayout;
  auto* name = new QLineEdit;
  name->setMaxLength(kNameMax);
  form->addRow(QStringLiteral("Name:"), SeqDlgControl(name, IDC_ENZ_NAME));
  // IUPAC nucleotide letters only: anything else would never match.
  QLineEdit* site = PatternEdit(IDC_ENZ_SITE, "[ACGTURYKMSWBDHVNacgturykmswbdhvn]*");
  site->setMaximumWidth(QWIDGETSIZE_MAX);
  site->setMinimumWidth(200);
  site->setMaxLength(kSiteMax);
  form->addRow(QStringLiteral("Recognition Sequence:"), site);
  // Signed: an imported cut may lie before the site.
  const char* cut = "-?[0-9]{0,5}";
  form->addRow(QStringLiteral("Cut Site (Plus Strand)"), PatternEdit(IDC_ENZ_TOP_CUT, cut));
  form->addRow(QStringLiteral("Cut Site (Minus Strand)"), PatternEdit(IDC_ENZ_BOTTOM_CUT, cut));
  auto* note = new QLabel(
      QStringLiteral("Cut sites are relative to the first base, i.e. 0 indicates a cut before the first base of the "
                     "recognition sequence."));
  note->setWordWrap(true);
  auto* box = new QVBoxLayout(d);
  box->addLayout(form);
  box->addWidget(note);
  box->addLayout(SeqDlgOkCancelRow());
}

// The static flag makes repeat calls no-ops, so both the static initializer below and each dialog
// constructor can call it, whichever runs first.
void RegisterEnzymeTemplates() {
  static bool done = false;
  if (done) return;
  done = true;
  AfxRegisterDialogTemplate(IDD_RESTRICTION_ANALYSIS, BuildAnalysis);
  AfxRegisterDialogTemplate(IDD_RESTRICTION_ENZYMES, BuildEnzymes);
  AfxRegisterDialogTemplate(IDD_ENZYME_GROUP, BuildGroupEditor);
  AfxRegisterDialogTemplate(IDD_ENZYME_EDIT, BuildEnzymeEditor);
}
// Present from the start, for whatever opens a dialog by its id.
[[maybe_unused]] static const bool s_templatesAtStart = (RegisterEnzymeTemplates(), true);

// ----------------------------------------------------------------- values

// A field as a signed number: leading blanks, a sign, digits; what follows
// is not read, and no number reads 0. Saturates instead of wrapping.
int64_t ReadInt64(const CWnd* dlg, int id) {
  // For example, " -12ab" reads as -12 and "ab" reads as 0.
  std::u16string text;
  dlg->GetDlgItemText(id, text);
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - u'0'), int64_t(1) << 40);
  return negative ? -value : value;
}

// A length limit: the field's whole number; for a limit in bits, twice that,
// and one more when the digits after its "." make more than 4 (5.5 -> 11).
int LengthLimit(const CWnd* dlg, int id, bool bits) {
  // The whole number from GetDlgItemInt is capped at 2^20 before it is doubled for bits.
  int value = int(std::min<UINT>(dlg->GetDlgItemInt(id, nullptr, FALSE), 1u << 20));
  if (!bits) return value;
  value *= 2;
  std::u16string text;
  dlg->GetDlgItemText(id, text);
  // With only 8 characters kept, at most 6 digits follow the dot, so fraction stays within an int.
  text = text.substr(0, 8);
  size_t dot = text.find(u'.');
  if (dot != std::u16string::npos) {
    int fraction = 0;
    for (size_t i = dot + 1; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
      fraction = fraction * 10 + (text[i] - u'0');
    if (fraction > 4) ++value;
  }
  return value;
}

// Missing controls are skipped, so the shared code works in dialogs that lack some of the buttons.
void EnableItem(CWnd* dlg, int id, bool enable) {
  if (CWnd* w = dlg->GetDlgItem(id)) w->EnableWindow(enable);
}

// ---------------------------------------------------------------- sorting

int CompareWide(const std::u16string& a, const std::u16string& b) { return a.compare(b) < 0 ? -1 : a == b ? 0 : 1; }

// Sort callback for SortList. data holds the column in bits 8 and up and the order as a signed
// byte in the low 8 bits. Column 0 compares names only, and ties on the other columns fall back to
// the name. For example, column 1 in descending order is (1 << 8) | 0xFE, which reads back as
// column 1 and order -2, so the result is negated.
int CompareEnzymes(LPARAM a, LPARAM b, LPARAM data) {
  const auto* x = reinterpret_cast<const CREnzyme*>(a);
  const auto* y = reinterpret_cast<const CREnzyme*>(b);
  const int column = int(data >> 8), order = int(int8_t(data & 0xFF));
  int c = 0;
  if (column == 1) {
    // Sites are compared as byte strings with strcmp, so the comparison is case-sensitive.
    const int s = std::strcmp(x->GetSite(), y->GetSite());
    c = s < 0 ? -1 : s > 0 ? 1 : 0;
  } else if (column == 2) {
    c = CompareWide(x->m_strIsoschizomers, y->m_strIsoschizomers);
  }
  if (c == 0) c = CompareWide(x->m_strName, y->m_strName);
  // Descending turns the comparison round; equal entries stay equal, so
  // the stable sort keeps their order either way.
  return order ? -c : c;
}

}  // namespace

// ------------------------------------------------------ CRestrictionDlg

BEGIN_MESSAGE_MAP(CRestrictionDlg, CDialog)
  ON_CBN_SELCHANGE(IDC_RE_GROUP_COMBO, OnGroupChange)
  ON_BN_CLICKED(IDC_RE_NEW_GROUP, OnNewGroup)
  ON_BN_CLICKED(IDC_RE_EDIT_GROUP, OnEditGroup)
  ON_BN_CLICKED(IDC_RE_DELETE_GROUP, OnDeleteGroup)
  ON_BN_CLICKED(IDC_RE_NEW_ENZYME, OnNewEnzyme)
  ON_BN_CLICKED(IDC_RE_EDIT_ENZYME, OnEditEnzyme)
  ON_BN_CLICKED(IDC_RE_DELETE_ENZYME, OnDeleteEnzyme)
  ON_BN_CLICKED(IDC_RE_SELECT, OnSelect)
  ON_BN_CLICKED(IDC_RE_SELECT_ALL, OnSelectAll)
  ON_BN_CLICKED(IDC_RE_DESELECT_ALL, OnDeselectAll)
  ON_NOTIFY(LVN_GETDISPINFO, IDC_RE_ENZYME_LIST, OnGetDispInfo)
  ON_NOTIFY(NM_CLICK, IDC_RE_ENZYME_LIST, OnClickList)
  ON_NOTIFY(LVN_KEYDOWN, IDC_RE_ENZYME_LIST, OnKeyDownList)
  ON_NOTIFY(LVN_COLUMNCLICK, IDC_RE_ENZYME_LIST, OnColumnClick)
END_MESSAGE_MAP()

CRestrictionDlg::CRestrictionDlg(CREDatabase* db, UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), m_pDatabase(db) {
  // Registering here makes the template available before DoModal builds the dialog by its id.
  RegisterEnzymeTemplates();
}

// Null when the dialog has no enzyme list or the control is not a CListCtrl.
CListCtrl* CRestrictionDlg::List() const { return dynamic_cast<CListCtrl*>(GetDlgItem(IDC_RE_ENZYME_LIST)); }

BOOL CRestrictionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CListCtrl* list = List()) {
    list->ModifyStyle(0, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS);
    list->SetFont(g_CourierFont.GetSize(12).m_pFont);
    list->SetImageList(&g_imlListIcons, LVSIL_SMALL);
    const char16_t* headings[kListColumns] = {u"Name", u"Sequence", u"Isochizomers"};
    // Column widths come from g_REColumnWidths, which StoreColumnWidths writes back when the
    // dialog finishes.
    for (int i = 0; i < kListColumns; ++i) list->InsertColumn(i, headings[i], LVCFMT_LEFT, g_REColumnWidths[i], i);
  }
  // The widths go back into the settings however the dialog ends.
  if (QDialog* d = GetDialog()) QObject::connect(d, &QDialog::finished, d, [this] { StoreColumnWidths(); });
  // The group editor has no group combo, radio buttons or range fields.
  if (!IsGroupEditor()) {
    FillGroupCombo();
    EnableGroupButtons();
    if (GetDlgItem(IDC_RE_ALL_IN_GROUP))
      CheckRadioButton(IDC_RE_ALL_IN_GROUP, IDC_RE_SELECTED_IN_GROUP,
                       g_bSelectedEnzymesOnly ? IDC_RE_SELECTED_IN_GROUP : IDC_RE_ALL_IN_GROUP);
    // m_nStart is zero-based and is shown one-based; OnOK subtracts the 1 again. m_nEnd is shown
    // as it is, so 0..100 appears as From 1, To 100.
    if (GetDlgItem(IDC_RE_FROM)) SetDlgItemInt64(IDC_RE_FROM, m_nStart + 1);
    if (GetDlgItem(IDC_RE_TO)) SetDlgItemInt64(IDC_RE_TO, m_nEnd);
  }
  // The group editor lists every enzyme, so members can be ticked in or out; the other dialogs
  // list only the current group.
  RefillList(IsGroupEditor());
  // m_bNegativeAllowed is set by RunRestrictionAnalysisDialog when the offset is positive.
  if (m_bNegativeAllowed) {
    // Positions before the numbering origin are negative.
    for (int id : {IDC_RE_FROM, IDC_RE_TO})
      if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(id))) {
        edit->SetDigitsOnly(FALSE);
        if (auto* line = qobject_cast<QLineEdit*>(edit->GetWidget()))
          line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), line));
      }
  }
  return TRUE;
}

void CRestrictionDlg::StoreColumnWidths() {
  CListCtrl* list = List();
  if (!list) return;
  for (int i = 0; i < kListColumns; ++i) g_REColumnWidths[i] = list->GetColumnWidth(i);
}

// Delegates every message to HandleCtrlASelectAll.
BOOL CRestrictionDlg::PreTranslateMessage(MSG* msg) { return HandleCtrlASelectAll(msg); }

void CRestrictionDlg::FillGroupCombo() {
  auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_RE_GROUP_COMBO));
  if (!combo) return;
  combo->ResetContent();
  combo->AddString(u"All Enzymes");
  // Row 0 is always "All Enzymes", followed by the group keys in the map's order.
  for (const auto& [key, group] : m_pDatabase->m_Groups) combo->AddString(key);
  // The selection comes from the database's current-group index.
  combo->SetCurSel(m_pDatabase->GetCurrentGroupIndex());
}

void CRestrictionDlg::FillEnzymeList(bool bAll) {
  CListCtrl* list = List();
  if (!list) return;
  list->SetRedraw(FALSE);
  list->DeleteAllItems();
  const std::u16string& group = m_pDatabase->m_strCurrentGroup;
  // An empty current group stands for "All Enzymes".
  const bool everyEnzyme = bAll || group.empty();
  int index = 0;
  for (CREnzyme& e : m_pDatabase->m_Enzymes) {
    if (!everyEnzyme && !m_pDatabase->IsInGroup(e, group, false)) continue;
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = index++;
    item.pszText = LPSTR_TEXTCALLBACK;
    item.iImage = I_IMAGECALLBACK;
    // Each item keeps the enzyme's address; GetSelectedEnzyme, ToggleItem, CompareEnzymes and
    // OnGetDispInfo all read it back from here.
    item.lParam = LPARAM(&e);
    const int at = list->InsertItem(&item);
    // Subitem texts are also callbacks, answered by OnGetDispInfo for columns 1 and 2.
    for (int c = 1; c < kListColumns; ++c) list->SetItemText(at, c, LPSTR_TEXTCALLBACK);
  }
  if (g_REColumnWidths[0] == 0) {
    // Never sized: fit the columns once; the real widths are stored when
    // the dialog ends.
    AutoSizeListColumns(list, kListColumns);
    // A nonzero value marks the columns as sized, so the autosize runs only once;
    // StoreColumnWidths then writes the real widths.
    g_REColumnWidths[0] = 1;
  }
  list->SetRedraw(TRUE);
}

// Refilled items start with no selection, so Edit and Delete are turned off until a click selects
// one.
void CRestrictionDlg::RefillList(bool bAll) {
  FillEnzymeList(bAll);
  EnableItem(this, IDC_RE_EDIT_ENZYME, false);
  EnableItem(this, IDC_RE_DELETE_ENZYME, false);
}

void CRestrictionDlg::EnableGroupButtons() {
  const bool group = !m_pDatabase->m_strCurrentGroup.empty();
  EnableItem(this, IDC_RE_EDIT_GROUP, group);
  EnableItem(this, IDC_RE_DELETE_GROUP, group);
}

CREnzyme* CRestrictionDlg::GetSelectedEnzyme() const {
  CListCtrl* list = List();
  if (!list) return nullptr;
  const int item = list->GetNextItem(-1, LVNI_SELECTED);
  return item < 0 ? nullptr : reinterpret_cast<CREnzyme*>(list->GetItemData(item));
}

// Flips the tick that OnGetDispInfo shows in the same mode. In a current group only names already
// in the members map change; any other enzyme stays as it is.
void CRestrictionDlg::ToggleItem(int item, bool bGroupEditor) {
  CListCtrl* list = List();
  if (!list || item < 0 || item >= list->GetItemCount()) return;
  auto* e = reinterpret_cast<CREnzyme*>(list->GetItemData(item));
  if (bGroupEditor) {
    e->m_nFlags ^= kREGroupMark;
  } else if (!m_pDatabase->m_strCurrentGroup.empty()) {
    auto& members = m_pDatabase->GetGroup(m_pDatabase->m_strCurrentGroup).m_Members;
    if (auto it = members.find(e->m_strName); it != members.end()) it->second = !it->second;
  } else {
    e->m_nFlags ^= kRETicked;
  }
  // Repaints the item so that its icon is fetched again through OnGetDispInfo.
  list->Update(item);
}

void CRestrictionDlg::SortList() {
  if (CListCtrl* list = List())
    list->SortItems(CompareEnzymes, (LPARAM(m_nSortColumn) << 8) | LPARAM(uint8_t(int8_t(m_nSortOrder))));
}

void CRestrictionDlg::OnGetDispInfo(NMHDR* hdr, LRESULT* result) {
  auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
  auto* e = reinterpret_cast<CREnzyme*>(di->item.lParam);
  *result = 0;
  if (!e) return;
  // Text is copied only when the list asks for it and gives a buffer.
  if ((di->item.mask & LVIF_TEXT) && di->item.pszText && di->item.cchTextMax > 0) {
    std::u16string text;
    switch (di->item.iSubItem) {
      case 0: text = e->m_strName; break;
      case 1: text = e->FormatSite(); break;
      case 2: text = e->m_strIsoschizomers; break;
      default: break;
    }
    // At most cchTextMax - 1 characters, leaving room for the terminator; with cchTextMax 5,
    // "EcoRI" becomes "EcoR".
    const size_t n = std::min(text.size(), size_t(di->item.cchTextMax - 1));
    std::copy(text.begin(), text.begin() + long(n), di->item.pszText);
    di->item.pszText[n] = 0;
  }
  if (di->item.mask & LVIF_IMAGE) {
    bool ticked;
    if (IsGroupEditor())
      ticked = (e->m_nFlags & kREGroupMark) != 0;
    else if (!m_pDatabase->m_strCurrentGroup.empty())
      ticked = m_pDatabase->IsInGroup(*e, m_pDatabase->m_strCurrentGroup, true);
    else
      ticked = (e->m_nFlags & kRETicked) != 0;
    // Image 1 of g_imlListIcons shows a tick and image 0 shows none.
    di->item.iImage = ticked ? 1 : 0;
  }
}

void CRestrictionDlg::OnClickList(NMHDR* hdr, LRESULT* result) {
  auto* click = reinterpret_cast<NMITEMACTIVATE*>(hdr);
  CListCtrl* list = List();
  LVHITTESTINFO info;
  info.pt = click->ptAction;
  const int item = list->HitTest(&info);
  // A click on the icon toggles the tick; a click anywhere else only updates Edit and Delete for
  // the new selection.
  if (item >= 0 && (info.flags & LVHT_ONITEMICON)) {
    ToggleItem(item, IsGroupEditor());
  } else {
    const bool selected = list->GetSelectedCount() > 0;
    EnableItem(this, IDC_RE_EDIT_ENZYME, selected);
    EnableItem(this, IDC_RE_DELETE_ENZYME, selected);
  }
  *result = 0;
}

void CRestrictionDlg::OnKeyDownList(NMHDR* hdr, LRESULT* result) {
  if (reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey == VK_SPACE)
    ToggleItem(List()->GetNextItem(-1, LVNI_SELECTED), IsGroupEditor());
  *result = 0;
}

void CRestrictionDlg::OnColumnClick(NMHDR* hdr, LRESULT* result) {
  const int column = reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem;
  if (column == m_nSortColumn) {
    // Clicking the same column again switches between 0 (ascending) and -2 (descending); a new
    // column always starts ascending.
    m_nSortOrder = m_nSortOrder == 0 ? -2 : 0;
  } else {
    m_nSortColumn = column;
    m_nSortOrder = 0;
  }
  SortList();
  *result = 0;
}

void CRestrictionDlg::OnGroupChange() {
  PumpPendingMessages();
  auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_RE_GROUP_COMBO));
  const int sel = combo ? combo->GetCurSel() : 0;
  std::u16string& current = m_pDatabase->m_strCurrentGroup;
  current.clear();
  // Index 0 ("All Enzymes"), or no combo, leaves the current group empty; a name becomes current
  // only if it is a key of m_Groups.
  if (sel > 0) {
    std::u16string text = combo->GetLBText(sel);
    if (m_pDatabase->m_Groups.count(text)) current = text;
  }
  RefillList(false);
  // Refilling inserts items in database order, so the list is sorted again afterwards.
  SortList();
  EnableGroupButtons();
}

void CRestrictionDlg::OnOK() {
  // Turns the one-based From back into a zero-based start; To stays as typed, which gives a
  // half-open range (From 1, To 100 gives 0..100).
  m_nStart = ReadInt64(this, IDC_RE_FROM) - 1;
  m_nEnd = ReadInt64(this, IDC_RE_TO);
  g_bSelectedEnzymesOnly = IsDlgButtonChecked(IDC_RE_SELECTED_IN_GROUP) != 0;
  EndDialog(IDOK);
}

void CRestrictionDlg::RunGroupEditor(bool bNewGroup) {
  CRGroupEditor editor(m_pDatabase, bNewGroup, this);
  if (editor.DoModal() != IDOK) return;
  // The group's name may be new or changed, so the combo is rebuilt as well as the list.
  FillGroupCombo();
  RefillList(false);
  EnableGroupButtons();
}

void CRestrictionDlg::OnNewGroup() { RunGroupEditor(true); }

void CRestrictionDlg::OnEditGroup() {
  if (!m_pDatabase->m_strCurrentGroup.empty()) RunGroupEditor(false);
}

void CRestrictionDlg::OnDeleteGroup() {
  auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_RE_GROUP_COMBO));
  // A copy, because m_strCurrentGroup is reassigned below from EraseGroup's result.
  const std::u16string current = m_pDatabase->m_strCurrentGroup;
  if (!combo || combo->GetCurSel() <= 0 || current.empty()) return;
  static constexpr char16_t kAsk[] = u"Are you sure you want to delete the group \"%s\"?";
  if (ShowCustomOkCancelBox(kAsk, this, {std::u16string_view(current)}) == IDCANCEL) return;
  combo->DeleteString(UINT(combo->GetCurSel()));
  // The group that EraseGroup returns becomes current, and the combo selection follows the
  // database's index for it.
  m_pDatabase->m_strCurrentGroup = m_pDatabase->EraseGroup(current);
  combo->SetCurSel(m_pDatabase->GetCurrentGroupIndex());
  RefillList(false);
  EnableGroupButtons();
}

void CRestrictionDlg::OnNewEnzyme() {
  // A null enzyme opens the editor empty. Its OnOK sets m_pReplace when the user agrees to replace
  // an enzyme of the same name.
  CEnzymeEditor editor(m_pDatabase, nullptr, this);
  if (editor.DoModal() != IDOK) return;
  CREnzyme* stored = m_pDatabase->StoreEnzyme(editor.m_pReplace, editor.m_strName, editor.m_strSite.c_str(),
                                              editor.m_nTopCut, editor.m_nBottomCut);
  // An enzyme replaced by the very same data is still the one the user made.
  if (!stored) stored = editor.m_pReplace;
  // A new enzyme also joins the current group, if one is selected.
  if (stored && !m_pDatabase->m_strCurrentGroup.empty())
    m_pDatabase->GetGroup(m_pDatabase->m_strCurrentGroup).AddMember(*stored);
  RefillList(false);
}

void CRestrictionDlg::OnEditEnzyme() {
  CREnzyme* enzyme = GetSelectedEnzyme();
  if (!enzyme) return;
  CEnzymeEditor editor(m_pDatabase, enzyme, this);
  if (editor.DoModal() != IDOK) return;
  // When the user renamed the enzyme to a name that exists and agreed to replace it, that other
  // enzyme gets the data; otherwise the selected one does.
  m_pDatabase->StoreEnzyme(editor.m_pReplace ? editor.m_pReplace : enzyme, editor.m_strName, editor.m_strSite.c_str(),
                           editor.m_nTopCut, editor.m_nBottomCut);
  RefillList(false);
}

void CRestrictionDlg::OnDeleteEnzyme() {
  CREnzyme* enzyme = GetSelectedEnzyme();
  if (!enzyme) return;
  static constexpr char16_t kAsk[] = u"Are you sure you want to delete the enzyme \"%s\"?";
  if (ShowCustomOkCancelBox(kAsk, this, {std::u16string_view(enzyme->m_strName)}) != IDOK) return;
  // The list shows the enzyme until it is refilled: empty it first.
  if (CListCtrl* list = List()) list->DeleteAllItems();
  // The enzyme is removed by address, so another enzyme with the same name stays.
  m_pDatabase->m_Enzymes.remove_if([enzyme](const CREnzyme& e) { return &e == enzyme; });
  RefillList(false);
}

void CRestrictionDlg::OnSelect() {
  const bool bits = IsDlgButtonChecked(IDC_RE_EQUIVALENT) != 0;
  const int maxLen = LengthLimit(this, IDC_RE_MAX_LENGTH, bits);
  const int minLen = LengthLimit(this, IDC_RE_MIN_LENGTH, bits);
  // Both limits at zero leave the ticks alone; otherwise SelectByLength sets them, in the group
  // editor's marks when it is the group editor.
  if (maxLen > 0 || minLen > 0) m_pDatabase->SelectByLength(minLen, maxLen, IsGroupEditor(), bits);
  // Ticks are read through the callback, so every row is repainted to show them.
  if (CListCtrl* list = List()) list->RedrawItems(0, list->GetItemCount() - 1);
  if (GetDlgItem(IDC_RE_SELECTED_IN_GROUP))
    CheckRadioButton(IDC_RE_ALL_IN_GROUP, IDC_RE_SELECTED_IN_GROUP, IDC_RE_SELECTED_IN_GROUP);
}

void CRestrictionDlg::OnSelectAll() {
  m_pDatabase->SelectAll(true, IsGroupEditor());
  if (CListCtrl* list = List()) list->RedrawItems(0, list->GetItemCount() - 1);
}

void CRestrictionDlg::OnDeselectAll() {
  m_pDatabase->SelectAll(false, IsGroupEditor());
  if (CListCtrl* list = List()) list->RedrawItems(0, list->GetItemCount() - 1);
}

// ------------------------------------------------------- CREBaseDialog

CREBaseDialog::CREBaseDialog(CREDatabase* db, CWnd* parent) : CRestrictionDlg(db, IDD_RESTRICTION_ENZYMES, parent) {}

// ------------------------------------------------------- CRGroupEditor

BEGIN_MESSAGE_MAP(CRGroupEditor, CRestrictionDlg)
  ON_EN_CHANGE(IDC_RE_GROUP_NAME, OnNameChange)
END_MESSAGE_MAP()

CRGroupEditor::CRGroupEditor(CREDatabase* db, bool bNewGroup, CWnd* parent)
    : CRestrictionDlg(db, IDD_ENZYME_GROUP, parent), m_bNewGroup(bNewGroup) {}

BOOL CRGroupEditor::OnInitDialog() {
  // The base fills the list with every enzyme, since this dialog is a group editor.
  CRestrictionDlg::OnInitDialog();
  if (m_bNewGroup) {
    // The ticks stay as the last group edit left them.
    EnableItem(this, IDOK, false);
  } else {
    SetDlgItemText(IDC_RE_GROUP_NAME, m_pDatabase->m_strCurrentGroup);
    // Marks the current group's members so that the ticks show them, then repaints every row.
    m_pDatabase->MarkGroupMembers();
    if (CListCtrl* list = List()) list->RedrawItems(0, list->GetItemCount() - 1);
  }
  return TRUE;
}

void CRGroupEditor::OnNameChange() {
  std::u16string name;
  GetDlgItemText(IDC_RE_GROUP_NAME, name);
  EnableItem(this, IDOK, !name.empty());
}

void CRGroupEditor::OnOK() {
  std::u16string name;
  GetDlgItemText(IDC_RE_GROUP_NAME, name);
  if (name.empty()) return;  // Enter while OK is off
  const std::u16string current = m_pDatabase->m_strCurrentGroup;
  // When editing, keeping the group's own name is not a clash.
  const bool ownName = !m_bNewGroup && name == current;
  if (!ownName && m_pDatabase->m_Groups.count(name)) {
    AfxMessageBox(
        FormatText(u"A group named \"%s\" already exists. Please choose another name.", {std::u16string_view(name)}),
        MB_OK | MB_ICONSTOP);
    return;
  }
  // A new group, or an edit with no current group, is added as an empty group; otherwise the
  // current group is renamed.
  if (m_bNewGroup || current.empty())
    m_pDatabase->m_Groups.emplace(name, CREGroup());
  else
    m_pDatabase->RenameGroup(current, name);
  m_pDatabase->m_strCurrentGroup = name;
  m_pDatabase->ApplyGroupMarks();
  EndDialog(IDOK);
}

// ------------------------------------------------------- CEnzymeEditor

BEGIN_MESSAGE_MAP(CEnzymeEditor, CDialog)
  ON_EN_CHANGE(IDC_ENZ_NAME, OnFieldChange)
  ON_EN_CHANGE(IDC_ENZ_SITE, OnFieldChange)
  ON_EN_CHANGE(IDC_ENZ_TOP_CUT, OnFieldChange)
  ON_EN_CHANGE(IDC_ENZ_BOTTOM_CUT, OnFieldChange)
END_MESSAGE_MAP()

CEnzymeEditor::CEnzymeEditor(CREDatabase* db, CREnzyme* enzyme, CWnd* parent)
    : CDialog(IDD_ENZYME_EDIT, parent), m_pDatabase(db), m_pEnzyme(enzyme) {
  RegisterEnzymeTemplates();
}

BOOL CEnzymeEditor::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pEnzyme) {
    // Stored values are cut to the edits' limits. The cuts are written as signed numbers, so a
    // negative cut shows with its minus.
    SetDlgItemText(IDC_ENZ_NAME, m_pEnzyme->m_strName.substr(0, kNameMax));
    SetDlgItemText(IDC_ENZ_SITE, Utf8ToUtf16(m_pEnzyme->GetSite()).substr(0, kSiteMax));
    SetDlgItemInt(IDC_ENZ_TOP_CUT, UINT(m_pEnzyme->m_nTopCut), TRUE);
    SetDlgItemInt(IDC_ENZ_BOTTOM_CUT, UINT(m_pEnzyme->m_nBottomCut), TRUE);
  }
  // Sets the OK state for the loaded fields; a new enzyme starts with OK off.
  OnFieldChange();
  return TRUE;
}

BOOL CEnzymeEditor::PreTranslateMessage(MSG* msg) { return HandleCtrlASelectAll(msg); }

void CEnzymeEditor::OnFieldChange() {
  // OK is on only while all four fields have text.
  bool all = true;
  for (int id : {IDC_ENZ_NAME, IDC_ENZ_SITE, IDC_ENZ_TOP_CUT, IDC_ENZ_BOTTOM_CUT}) {
    std::u16string text;
    GetDlgItemText(id, text);
    all = all && !text.empty();
  }
  EnableItem(this, IDOK, all);
}

void CEnzymeEditor::OnOK() {
  std::u16string name, site;
  GetDlgItemText(IDC_ENZ_NAME, name);
  GetDlgItemText(IDC_ENZ_SITE, site);
  if (name.empty() || site.empty()) return;  // Enter while OK is off
  name = name.substr(0, kNameMax);
  // Cuts outside what the import takes are refused here, before anything is asked.
  const int64_t top = ReadInt64(this, IDC_ENZ_TOP_CUT), bottom = ReadInt64(this, IDC_ENZ_BOTTOM_CUT);
  // The first field out of range gets the focus, and the dialog stays open.
  for (auto [id, value] : {std::pair{IDC_ENZ_TOP_CUT, top}, std::pair{IDC_ENZ_BOTTOM_CUT, bottom}})
    if (value < -kCutMax || value > kCutMax) {
      AfxMessageBox(u"Please enter an integer between -32767 and 32767.", MB_OK | MB_ICONEXCLAMATION);
      if (CWnd* field = GetDlgItem(int(id))) GotoDlgCtrl(field);
      return;
    }
  m_pReplace = nullptr;
  static constexpr char16_t kAsk[] = u"An enzyme named \"%s\" already exists. Do you want to replace it?";
  // Every other enzyme with the same name asks for confirmation; a refusal leaves the dialog open,
  // and m_pReplace keeps the last one confirmed.
  for (CREnzyme& e : m_pDatabase->m_Enzymes) {
    if (&e == m_pEnzyme || e.m_strName != name) continue;
    if (ShowCustomOkCancelBox(kAsk, this, {std::u16string_view(name)}) != IDOK) return;
    m_pReplace = &e;
  }
  m_strName = name;
  m_strSite = Utf16ToUtf8(site.substr(0, kSiteMax));
  // After the range check both cuts lie within ±32767, so they fit in int32_t.
  m_nTopCut = int32_t(top);
  m_nBottomCut = int32_t(bottom);
  EndDialog(IDOK);
}

// ------------------------------------------------------------ commands

std::optional<CRestrictionChoice> RunRestrictionAnalysisDialog(CREDatabase& db, int64_t length, int64_t from,
                                                               int64_t to, int64_t offset) {
  CRestrictionDlg dlg(&db, IDD_RESTRICTION_ANALYSIS, AfxGetMainWnd());
  // Sequence positions are shifted by offset into the dialog's numbering; with offset 10, from 10
  // and to 110 show as From 1 and To 100.
  dlg.m_nStart = from - offset;
  dlg.m_nEnd = to - offset;
  dlg.m_bNegativeAllowed = offset > 0;
  if (dlg.DoModal() != IDOK) return std::nullopt;
  g_ActivityMask.fetch_or(ActivityBitMask(kActRestrictionMap));
  CRestrictionChoice choice;
  // Both ends are shifted back and clamped to 0..length; an empty or reversed range gives no
  // choice.
  choice.from = std::max<int64_t>(std::min(offset + dlg.m_nStart, length), 0);
  choice.to = std::max<int64_t>(std::min(offset + dlg.m_nEnd, length), 0);
  if (choice.from >= choice.to) return std::nullopt;
  choice.group = db.m_strCurrentGroup;
  choice.selectedOnly = g_bSelectedEnzymesOnly;
  return choice;
}

void RunRestrictionEnzymesDialog() {
  // The database is made on first use and then kept in g_pREDatabase.
  if (!g_pREDatabase) g_pREDatabase = new CREDatabase;
  CREBaseDialog dlg(g_pREDatabase, AfxGetMainWnd());
  dlg.DoModal();
}

// Lets other code open the enzyme manager through g_pfnRestrictionEnzymesDialog.
void InstallEnzymeDialogs() { g_pfnRestrictionEnzymesDialog = RunRestrictionEnzymesDialog; }

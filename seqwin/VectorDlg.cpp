/*
 * Dialogs for the vector/adapter list: one shows every entry of a CVectorSeqs with its
 * description, bases, type and location, sortable by column, and one edits a single entry.
 * RunVectorSeqDialog opens the list dialog on g_VectorSeqs. New, Edit and double-click go through
 * EditVectorEntry, which runs the edit dialog on a copy of the entry and writes the result back
 * into the list. Each row's item data is the entry's index in the list, so sorting moves only
 * rows, and every change sets m_bChanged and rebuilds the rows with Refill. When the dialog
 * closes, the change hook runs if anything changed.
 */
#include "seqwin/VectorDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "appcore/ActivityMask.h"
#include "platform/App.h"
#include "platform/ListCtrl.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/Alignment.h"
#include "seqwin/SeqDialogs.h"
#include "shell/CommonDialogs.h"
#include "shell/UiDraw.h"
#include "shell/UiWindows.h"

namespace {
// Location names for the combo box, in the order of m_nLocation; kLocationColumn holds the list
// column's text in the same order.
constexpr const char16_t* kLocations[] = {u"5' End", u"5' End (Anchored)", u"3' End", u"5' or 3' End"};
constexpr const char16_t* kLocationColumn[] = {u"5' End", u"5' End (anchored)", u"3' End", u"5' or 3' End"};
// Virtual-key codes compared with the key of the list's key-down notification.
constexpr UINT kVkSpace = 0x20, kVkDelete = 0x2E;

// Builds both dialog layouts under their ids; the static flag makes every later call return at
// once, so the constructors can call it freely.
void RegisterVectorTemplates() {
  static bool done = false;
  if (done) return;
  done = true;
  // In the list dialog, Edit and Remove start disabled and are enabled by a click that leaves a
  // row selected (OnClickList).
  AfxRegisterDialogTemplate(IDD_VECTOR_SEQS, [](QDialog* d) {
    d->setWindowTitle(QStringLiteral("Set Vector/Adapter Sequences"));
    auto* list = new QTreeView;
    list->setMinimumSize(480, 220);
    auto* box = new QVBoxLayout(d);
    box->addWidget(SeqDlgControl(list, IDC_VECTOR_LIST));
    auto* score = new QLineEdit;
    score->setProperty("digitsOnly", true);
    score->setMaximumWidth(60);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Minimum alignment score:")));
    row->addWidget(SeqDlgControl(score, IDC_VECTOR_SCORE));
    row->addWidget(new QLabel(QStringLiteral("%")));
    row->addStretch();
    box->addLayout(row);
    box->addWidget(SeqDlgControl(new QCheckBox(QStringLiteral("Set trims when opening a file")), IDC_VECTOR_CUTOFF));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SeqDlgButton("New...", IDC_VECTOR_NEW));
    QPushButton* edit = SeqDlgButton("Edit...", IDC_VECTOR_EDIT);
    QPushButton* remove = SeqDlgButton("Remove", IDC_VECTOR_REMOVE);
    edit->setEnabled(false);
    remove->setEnabled(false);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch();
    QPushButton* ok = SeqDlgButton("OK", IDOK);
    ok->setDefault(true);
    buttons->addWidget(ok);
    box->addLayout(buttons);
  });
  AfxRegisterDialogTemplate(IDD_VECTOR_EDIT, [](QDialog* d) {
    d->setWindowTitle(QStringLiteral("Edit Vector/Adapter Sequence"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Description"), SeqDlgControl(new QLineEdit, IDC_VECTOR_DESCRIPTION));
    auto* location = new QComboBox;
    for (const char16_t* l : kLocations) location->addItem(QString::fromUtf16(l));
    // No location is chosen at first; OnInitDialog selects the entry's own location.
    location->setCurrentIndex(-1);
    form->addRow(QStringLiteral("Location"), SeqDlgControl(location, IDC_VECTOR_LOCATION));
    form->addRow(QStringLiteral("Sequence"), SeqDlgControl(new QLineEdit, IDC_VECTOR_BASES));
    auto* vector = new QRadioButton(QStringLiteral("Vector"));
    auto* adapter = new QRadioButton(QStringLiteral("Adapter"));
    // The group keeps the two radio buttons exclusive, and it is parented to the dialog so it
    // lives as long as the dialog does.
    auto* group = new QButtonGroup(d);
    group->addButton(vector);
    group->addButton(adapter);
    auto* kind = new QHBoxLayout;
    kind->addWidget(SeqDlgControl(vector, IDC_VECTOR_KIND_VECTOR));
    kind->addWidget(SeqDlgControl(adapter, IDC_VECTOR_KIND_ADAPTER));
    QHBoxLayout* buttons = SeqDlgOkCancelRow();
    auto* box = new QVBoxLayout(d);
    box->addLayout(form);
    box->addLayout(kind);
    box->addLayout(buttons);
  });
}
// Present from the start, for whatever opens a dialog by its id.
[[maybe_unused]] static const bool s_templatesAtStart = (RegisterVectorTemplates(), true);

// ASCII-only case folding, so only A-Z match their lower case. When one string is a prefix of the
// other, the shorter sorts first: "ab" against "AbC" gives -1.
int CompareNoCase(const std::u16string& a, const std::u16string& b) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const char16_t x = lower(a[i]), y = lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::u16string Bases(const CVectorSeq& e) { return Utf8ToUtf16(e.m_bases.GetResidueView()); }

// Reaches CompareEntries through SortItems' LPARAM; order 0 is ascending and any other value is
// descending.
struct SortData {
  const CVectorSeqs* list;
  int column;
  int order;
};

// a and b are item data, that is, entry indexes. Only column 1 compares bases; every other column,
// and any tie on bases, falls back to the description, so the Type and Location columns sort by
// description.
int CompareEntries(LPARAM a, LPARAM b, LPARAM data) {
  const auto* s = reinterpret_cast<const SortData*>(data);
  const CVectorSeq& x = s->list->GetAt(int64_t(a));
  const CVectorSeq& y = s->list->GetAt(int64_t(b));
  int c = s->column == 1 ? CompareNoCase(Bases(x), Bases(y)) : 0;
  if (c == 0) c = CompareNoCase(x.m_description, y.m_description);
  // Descending reverses the comparison (and keeps equal entries equal, so
  // the sort stays consistent).
  return s->order ? -c : c;
}

// Text the vector file could not keep: its fields end at ';' and its
// entries at line ends.
bool FitsVectorFile(const std::u16string& text) { return text.find_first_of(u";\r\n") == std::u16string::npos; }

// Bases are kept one byte each, so only the letters A-Z read back as typed
// (the file's flag digit stands directly before them, too).
bool AllBaseLetters(const std::u16string& bases) {
  // An empty sequence passes.
  for (char16_t c : bases)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return false;
  return true;
}

// The file loses blanks at the ends of a description, so they go here.
std::u16string TrimBlanks(const std::u16string& text) {
  // Only spaces are trimmed, so "  pUC  " gives "pUC", and text that is empty or all spaces gives
  // an empty string.
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}
}  // namespace

// Text of list columns 0 to 3; a location outside 0..3 or any other column gives an empty string.
std::u16string VectorColumnText(const CVectorSeq& e, int column) {
  switch (column) {
    case 0: return e.m_description;
    case 1: return Bases(e);
    case 2: return e.m_bAdapter ? u"Adapter" : u"Vector";
    case 3: return e.m_nLocation >= 0 && e.m_nLocation < 4 ? kLocationColumn[e.m_nLocation] : u"";
    default: return {};
  }
}

// --------------------------------------------------------------- edit one

CVectorEditDlg::CVectorEditDlg(const CVectorSeq& entry) : CDialog(IDD_VECTOR_EDIT), m_entry(entry) {
  // Returns at once when the templates are already registered.
  RegisterVectorTemplates();
}

BOOL CVectorEditDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_VECTOR_DESCRIPTION, m_entry.m_description);
  SetDlgItemText(IDC_VECTOR_BASES, Bases(m_entry));
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_VECTOR_LOCATION))) combo->SetCurSel(m_entry.m_nLocation);
  CheckRadioButton(IDC_VECTOR_KIND_VECTOR, IDC_VECTOR_KIND_ADAPTER,
                   m_entry.m_bAdapter ? IDC_VECTOR_KIND_ADAPTER : IDC_VECTOR_KIND_VECTOR);
  return TRUE;
}

// Checks the forbidden characters first, then the letters; on either failure the dialog stays open
// and the entry is unchanged. Bases keep the case they were typed in, and every accepted edit
// marks the entry enabled again.
void CVectorEditDlg::OnOK() {
  std::u16string description, bases;
  GetDlgItemText(IDC_VECTOR_DESCRIPTION, description);
  GetDlgItemText(IDC_VECTOR_BASES, bases);
  if (!FitsVectorFile(description) || !FitsVectorFile(bases)) {
    AfxMessageBox(u"Descriptions and sequences cannot contain semicolons or line breaks.", MB_ICONEXCLAMATION);
    return;
  }
  if (!AllBaseLetters(bases)) {
    AfxMessageBox(u"Sequences can contain only the letters A to Z.", MB_ICONEXCLAMATION);
    return;
  }
  m_entry.m_description = TrimBlanks(description);
  m_entry.m_bases = Utf16ToUtf8(bases).c_str();
  m_entry.m_bEnabled = true;
  m_entry.m_bAdapter = IsDlgButtonChecked(IDC_VECTOR_KIND_ADAPTER) != 0;
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_VECTOR_LOCATION)))
    if (combo->GetCurSel() >= 0) m_entry.m_nLocation = combo->GetCurSel();
  // An entry with a negative id gets a new one from the list, made from its trimmed description.
  if (m_entry.m_nId < 0 && m_pList) m_entry.m_nId = m_pList->MakeNewId(m_entry.m_description);
  CDialog::OnOK();
}

// Any index outside the list, such as OnNew's -1, means a new entry. Cancel returns FALSE and
// leaves the list untouched.
BOOL EditVectorEntry(CVectorSeqs& list, int64_t index) {
  const bool isNew = index < 0 || index >= list.GetCount();
  CVectorEditDlg dlg(isNew ? CVectorSeq() : list.GetAt(index));
  dlg.m_pList = &list;
  if (dlg.DoModal() != IDOK) return FALSE;
  if (isNew) {
    // Appended at the end; the caller's Refill then re-sorts the rows.
    list.Add(dlg.m_entry);
  } else {
    CVectorSeq& e = list.GetAt(index);
    e.m_nId = dlg.m_entry.m_nId;
    e.m_description = dlg.m_entry.m_description;
    e.m_bases = dlg.m_entry.m_bases;
    e.m_bEnabled = dlg.m_entry.m_bEnabled;
    e.m_bAdapter = dlg.m_entry.m_bAdapter;
    e.m_nLocation = dlg.m_entry.m_nLocation;
  }
  return TRUE;
}

// ------------------------------------------------------------- the list

BEGIN_MESSAGE_MAP(CVectorSeqDlg, CDialog)
  ON_NOTIFY(LVN_COLUMNCLICK, IDC_VECTOR_LIST, OnColumnClick)
  ON_NOTIFY(NM_CLICK, IDC_VECTOR_LIST, OnClickList)
  ON_NOTIFY(NM_DBLCLK, IDC_VECTOR_LIST, OnDblClkList)
  ON_NOTIFY(LVN_KEYDOWN, IDC_VECTOR_LIST, OnKeyDownList)
  ON_BN_CLICKED(IDC_VECTOR_NEW, OnNew)
  ON_BN_CLICKED(IDC_VECTOR_EDIT, OnEdit)
  ON_BN_CLICKED(IDC_VECTOR_REMOVE, OnRemove)
END_MESSAGE_MAP()

CVectorSeqDlg::CVectorSeqDlg(CVectorSeqs* list) : CDialog(IDD_VECTOR_SEQS), m_pList(list) { RegisterVectorTemplates(); }

// The list control found by id; null if that item is not a CListCtrl.
CListCtrl* CVectorSeqDlg::List() const { return dynamic_cast<CListCtrl*>(GetDlgItem(IDC_VECTOR_LIST)); }

BOOL CVectorSeqDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CListCtrl* list = List();
  list->ModifyStyle(0, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS);
  list->SetImageList(&g_imlListIcons, LVSIL_SMALL);
  const char16_t* headings[] = {u"Description", u"Sequence", u"Type", u"Location"};
  // Starting widths only; Refill's AfxFitListColumns resizes the columns to their contents.
  const int widths[] = {50, 50, 20, 30};
  for (int i = 0; i < 4; ++i) list->InsertColumn(i, headings[i], LVCFMT_LEFT, widths[i]);
  Refill();
  SetDlgItemInt(IDC_VECTOR_SCORE, UINT(g_nVectorScore), TRUE);
  CheckDlgButton(IDC_VECTOR_CUTOFF, g_bCutoffVector ? 1 : 0);
  return TRUE;
}

// Rebuilds every row from the list with redraw off. The item data is the entry's index so that
// rows still find their entry after sorting; image 1 marks an enabled entry and image 0 a disabled
// one.
void CVectorSeqDlg::Refill() {
  CActivityScope activity(ActivityBitMask(kActVectorListDialog));
  CListCtrl* list = List();
  list->SetRedraw(FALSE);
  list->DeleteAllItems();
  for (int64_t i = 0; i < m_pList->GetCount(); ++i) {
    const CVectorSeq& e = m_pList->GetAt(i);
    const int item = list->InsertItem(int(i), e.m_description.c_str(), e.m_bEnabled ? 1 : 0);
    list->SetItemData(item, uintptr_t(i));
    for (int c = 1; c < 4; ++c) list->SetItemText(item, c, VectorColumnText(e, c).c_str());
  }
  Sort();
  AfxFitListColumns(list->GetTree());
  list->SetRedraw(TRUE);
}

// data lives on the stack only for the duration of the SortItems call, which is the only place it
// is used.
void CVectorSeqDlg::Sort() {
  SortData data{m_pList, m_nSortColumn, m_nSortOrder};
  List()->SortItems(CompareEntries, LPARAM(&data));
}

void CVectorSeqDlg::OnColumnClick(NMHDR* hdr, LRESULT* result) {
  const int column = reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem;
  if (column == m_nSortColumn) {
    // XOR with -2 flips 0 to -2 and -2 back to 0, so clicking the same column again alternates
    // between ascending and descending.
    m_nSortOrder ^= -2;
  } else {
    m_nSortColumn = column;
    m_nSortOrder = 0;
  }
  Sort();
  *result = 0;
}

// Finds the entry through its item data, so it works in any sort order. Only the icon is redrawn,
// not the whole list, so the row keeps its place. An out-of-range item, such as -1 when no row has
// focus, is ignored.
void CVectorSeqDlg::ToggleEnabled(int item) {
  CListCtrl* list = List();
  if (item < 0 || item >= list->GetItemCount()) return;
  CVectorSeq& e = m_pList->GetAt(int64_t(list->GetItemData(item)));
  e.m_bEnabled = !e.m_bEnabled;
  m_bChanged = 1;
  LVITEM lv;
  lv.mask = LVIF_IMAGE;
  lv.iItem = item;
  lv.iImage = e.m_bEnabled ? 1 : 0;
  list->SetItem(&lv);
  list->Update(item);
}

void CVectorSeqDlg::OnClickList(NMHDR* hdr, LRESULT* result) {
  auto* click = reinterpret_cast<NMITEMACTIVATE*>(hdr);
  LVHITTESTINFO info;
  info.pt = click->ptAction;
  const int item = List()->HitTest(&info);
  // A click on a row's icon toggles that entry and leaves the buttons as they were; a click
  // anywhere else updates Edit and Remove from the selection.
  if (item >= 0 && (info.flags & LVHT_ONITEMICON)) {
    ToggleEnabled(item);
  } else {
    const bool selected = List()->GetSelectedCount() > 0;
    GetDlgItem(IDC_VECTOR_EDIT)->EnableWindow(selected);
    GetDlgItem(IDC_VECTOR_REMOVE)->EnableWindow(selected);
  }
  *result = 0;
}

void CVectorSeqDlg::OnDblClkList(NMHDR* hdr, LRESULT* result) {
  // A double-click off any row gives -1, which EditItem ignores.
  EditItem(reinterpret_cast<NMITEMACTIVATE*>(hdr)->iItem);
  *result = 0;
}

void CVectorSeqDlg::OnKeyDownList(NMHDR* hdr, LRESULT* result) {
  const WORD key = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey;
  // Space toggles the focused row; Delete asks for confirmation just like the Remove button.
  if (key == kVkSpace)
    ToggleEnabled(List()->GetNextItem(-1, LVNI_FOCUSED));
  else if (key == kVkDelete)
    OnRemove();
  *result = 0;
}

void CVectorSeqDlg::OnNew() {
  if (EditVectorEntry(*m_pList, -1)) {
    m_bChanged = 1;
    Refill();
  }
}

void CVectorSeqDlg::OnEdit() { EditItem(List()->GetNextItem(-1, LVNI_SELECTED)); }

void CVectorSeqDlg::EditItem(int item) {
  CListCtrl* list = List();
  if (item < 0 || item >= list->GetItemCount()) return;
  // The row is mapped to its entry index through item data, because the row order follows the sort
  // and not the list.
  if (EditVectorEntry(*m_pList, int64_t(list->GetItemData(item)))) {
    m_bChanged = 1;
    Refill();
  }
}

void CVectorSeqDlg::OnRemove() {
  CListCtrl* list = List();
  const int item = list->GetNextItem(-1, LVNI_SELECTED);
  if (item < 0) return;
  static constexpr char16_t kAsk[] = u"Are you sure you want to delete this vector sequence?\0#Delete";
  // The length comes from the array size less the terminator, so the text after the embedded NUL
  // is passed along as well.
  if (ShowCustomOkCancelBox(std::u16string_view(kAsk, sizeof(kAsk) / sizeof(char16_t) - 1), this) != IDOK) return;
  // Later entries shift down by one, which is why Refill rebuilds every row's item data.
  m_pList->RemoveAt(int64_t(list->GetItemData(item)));
  m_bChanged = 1;
  Refill();
}

void CVectorSeqDlg::OnOK() {
  // Score and the cutoff option are stored only on OK; list edits have already gone into the list
  // as they were made.
  g_nVectorScore = int(GetDlgItemInt(IDC_VECTOR_SCORE, nullptr, TRUE));
  g_bCutoffVector = IsDlgButtonChecked(IDC_VECTOR_CUTOFF) != 0;
  CDialog::OnOK();
}

// Called after the list dialog closes with changes; while null, nothing is called.
void (*g_pfnVectorListChanged)() = nullptr;

void RunVectorSeqDialog() {
  CActivityScope act(ActivityBitMask(kActVectorListDialog));
  CVectorSeqDlg dlg(&g_VectorSeqs);
  dlg.DoModal();
  // m_bChanged is also set when the dialog ends with Cancel, because every edit has already been
  // made in g_VectorSeqs.
  if (dlg.m_bChanged && g_pfnVectorListChanged) g_pfnVectorListChanged();
}

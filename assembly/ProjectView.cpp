/*
 * Shows a sequence project as a five-column list with one row per free, non-reference read and one
 * per contig; each row's item data points to a CProjectItem that this view allocates and frees
 * when the row goes. The list stores no cell text: OnGetDispInfo asks the row's item each time a
 * cell paints. The document's numbered update hints drive OnUpdate, which rebuilds, adds, replaces
 * or drops rows. The Project commands act on the selected rows through the document. Project
 * frames share one toolbar and menu set, and RegisterProjectTemplates links the project, read and
 * contig window types.
 */
#include "assembly/ProjectView.h"

#include "assembly/ContigView.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>

#include <algorithm>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "appcore/LogDocument.h"
#include "assembly/SeqProject.h"
#include "platform/App.h"
#include "platform/Clipboard.h"
#include "platform/EditView.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/VectorSeqs.h"
#include "seqwin/SeqClipboard.h"
#include "seqwin/SeqFrame.h"
#include "seqwin/SeqText.h"
#include "seqwin/SeqView.h"
#include "seqwin/TraceView.h"
#include "seqwin/VectorDlg.h"
#include "shell/CommonDialogs.h"
#include "shell/MainFrame.h"
#include "shell/WindowMenuKeys.h"
#include "shell/OpenPath.h"
#include "shell/UiWindows.h"

namespace {
// Name, File, Length, 5' Trim, 3' Trim; this count sizes the header table, the sort table and the
// callback cells that AppendRow sets up.
constexpr int kColumns = 5;

std::u16string FileNamePart(const std::u16string& path) {
  // Only '/' counts as a separator; a path with none is returned whole.
  size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string Number(int64_t n) { return Utf8ToUtf16(std::to_string(n)); }

// A trim's length, with the vector entry's name when one trimmed it.
std::u16string TrimText(int64_t length, int32_t vectorId) {
  std::u16string text = Number(length);
  // A negative id means no vector trimmed this end; an id missing from the vector list also leaves
  // just the number.
  if (vectorId >= 0)
    if (const CVectorSeq* v = g_VectorSeqs.FindById(vectorId)) text += u" (" + v->m_description + u")";
  return text;
}

int CompareNoCase(const std::u16string& a, const std::u16string& b) {
  QString qa = QString::fromUtf16(a.data(), qsizetype(a.size()));
  QString qb = QString::fromUtf16(b.data(), qsizetype(b.size()));
  // A case-insensitive compare through QString, returning Qt's negative, zero or positive result.
  return qa.compare(qb, Qt::CaseInsensitive);
}

int Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Every cell of a row is asked for on demand.
void AppendRow(CListCtrl& list, CProjectItem* item) {
  // LPSTR_TEXTCALLBACK makes the list ask OnGetDispInfo for each cell instead of keeping text, so
  // renames and retrims show after a repaint.
  int row = list.InsertItem(list.GetItemCount(), LPSTR_TEXTCALLBACK);
  for (int col = 1; col < kColumns; ++col) list.SetItemText(row, col, LPSTR_TEXTCALLBACK);
  // The pointer stays valid until DeleteRow or DeleteRowItems frees it.
  list.SetItemData(row, reinterpret_cast<uintptr_t>(item));
}

CProjectItem* ItemOf(LPARAM p) { return reinterpret_cast<CProjectItem*>(p); }

int CompareByName(LPARAM a, LPARAM b, LPARAM dir) {
  CProjectItem *x = ItemOf(a), *y = ItemOf(b);
  // Rows whose item data was already zeroed compare as equal.
  if (!x || !y) return 0;
  int r;
  // With dir 1, contigs sort before reads, unnamed contigs come before named ones and are ordered
  // by number, and named ones compare case-insensitively; dir -1 reverses the whole order.
  if (x->IsContig() && y->IsContig()) {
    const CContig *cx = x->GetContig(), *cy = y->GetContig();
    if (cx->m_name.empty() && cy->m_name.empty()) r = Sign(int64_t(cx->m_nNumber) - cy->m_nNumber);
    else if (cx->m_name.empty()) r = -1;
    else if (cy->m_name.empty()) r = 1;
    else r = CompareNoCase(cx->m_name, cy->m_name);
  } else if (x->IsContig() != y->IsContig()) {
    r = x->IsContig() ? -1 : 1;
  } else {
    r = CompareNoCase(x->GetMember()->m_name, y->GetMember()->m_name);
  }
  // dir is the +1 or -1 that SortByColumn passes through SortItems.
  return r * int(dir);
}

int CompareByFile(LPARAM a, LPARAM b, LPARAM dir) {
  CProjectItem *x = ItemOf(a), *y = ItemOf(b);
  if (!x || !y) return 0;
  // Contigs have no file, so they compare as the empty name and gather at one end.
  std::u16string fx = x->IsContig() ? u"" : FileNamePart(x->GetMember()->m_path);
  std::u16string fy = y->IsContig() ? u"" : FileNamePart(y->GetMember()->m_path);
  return CompareNoCase(fx, fy) * int(dir);
}

int CompareByLength(LPARAM a, LPARAM b, LPARAM dir) {
  CProjectItem *x = ItemOf(a), *y = ItemOf(b);
  if (!x || !y) return 0;
  return Sign(x->GetLength() - y->GetLength()) * int(dir);
}

int CompareByLeftClip(LPARAM a, LPARAM b, LPARAM dir) {
  CProjectItem *x = ItemOf(a), *y = ItemOf(b);
  // A contig row compares equal to everything here, so its place among the reads depends only on
  // the sort itself.
  if (!x || !y || !x->GetMember() || !y->GetMember()) return 0;
  return Sign(x->GetMember()->m_leftClip.GetLength() - y->GetMember()->m_leftClip.GetLength()) * int(dir);
}

int CompareByRightClip(LPARAM a, LPARAM b, LPARAM dir) {
  CProjectItem *x = ItemOf(a), *y = ItemOf(b);
  if (!x || !y || !x->GetMember() || !y->GetMember()) return 0;
  return Sign(x->GetMember()->m_rightClip.GetLength() - y->GetMember()->m_rightClip.GetLength()) * int(dir);
}

// Removes the file name and the slash before it; the root keeps its slash.
std::string ParentFolder(const std::string& path) {
  // E.g. "/data/run/a.ab1" gives "/data/run", "/a.ab1" gives "/", and "a.ab1" gives an empty
  // string.
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Shared by every project frame: one toolbar and one set of menus.
QPointer<QToolBar> g_projectToolBar;
WindowMenuSections g_projectMenus;
}  // namespace

// ------------------------------------------------------------------ items

CProjectItemSeq::~CProjectItemSeq() { CloseDocument(); }

// The column order matches kColumns; m_pMember is read without a check, so it must be set.
void CProjectItemSeq::GetColumnText(int column, std::u16string& text) const {
  const CContigMember* m = m_pMember;
  switch (column) {
    case 0: text = m->m_name; break;
    case 1: text = FileNamePart(m->m_path); break;
    case 2: text = Number(m->m_read.GetLength()); break;
    case 3: text = TrimText(m->m_leftClip.GetLength(), m->m_nVector5Id); break;
    case 4: text = TrimText(m->m_rightClip.GetLength(), m->m_nVector3Id); break;
    default: text.clear();
  }
}

void CProjectItemSeq::Rename(const std::u16string& label) {
  m_pMember->m_name = label;
  // Renaming a read only marks the project changed; the list repaints its own row.
  m_pProject->SetModifiedFlag(TRUE);
}

void CProjectItemSeq::Open() {
  // A window already open on the read is brought forward instead of opening a second one.
  if (m_pDocument) {
    m_pDocument->ShowInFrame();
    return;
  }
  // A read with traces opens in the chromatogram window, others in the
  // sequence editor.
  CDocTemplate* tmpl = m_pMember->m_traces.GetPointCount() > 0 && g_pAssemblyTraceTemplate ? g_pAssemblyTraceTemplate
                                                                                          : g_pAssemblySeqTemplate;
  // With no template registered, nothing opens.
  if (!tmpl) return;
  auto* doc = dynamic_cast<CAssemblyTraceDoc*>(tmpl->CreateNewDocument());
  if (!doc) return;
  doc->CopyFromContigMember(*m_pMember);
  BOOL autoDelete = doc->m_bAutoDelete;
  // Auto-delete is off while the frame is made, so a failed frame leaves the document to the
  // delete below; the flag is restored before the document is used.
  doc->m_bAutoDelete = FALSE;
  CFrameWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  if (!frame) {
    AfxMessageBox(61700);
    delete doc;
    return;
  }
  // When the new document fails to initialize, the frame is torn down and the read gets no link to
  // it.
  if (!doc->OnNewDocument()) {
    frame->DestroyWindow();
    return;
  }
  doc->SetTitle(m_pMember->m_name);
  tmpl->InitialUpdateFrame(frame, doc, TRUE);
  // The links are set both ways only after the window is up, so OnDocumentClosing can find its way
  // back from the document.
  doc->m_pProjectItem = this;
  m_pDocument = doc;
}

void CProjectItemSeq::CloseDocument() {
  if (!m_pDocument) return;
  // The document's close takes the edits back through OnDocumentClosing.
  m_pDocument->OnCloseDocument();
  m_pMember->m_bWasReversed = m_pMember->m_bReversed;
}

void CProjectItemSeq::TakeBackEdits() {
  if (!m_pDocument) return;
  // Copies the window's bases, traces, name and orientation back into the read; hint 0 then
  // repaints the project's rows.
  m_pMember->UpdateFromDocument(*m_pProject, m_pDocument->GetTraceSequence(), m_pDocument->GetTraces(),
                                m_pDocument->m_Info.m_strName, m_pDocument->m_bReversed);
  m_pProject->UpdateAllViews(nullptr, 0, nullptr);
}

void CProjectItemSeq::CheckModified() {
  // This only ever raises the project's modified flag; it never clears it.
  if (m_pDocument && m_pDocument->IsModified()) m_pProject->SetModifiedFlag(TRUE);
}

void CProjectItemSeq::OnDocumentClosing() {
  if (!m_pDocument) return;
  // Edits are taken back while m_pDocument is still set; TakeBackEdits returns early on null, so
  // clearing the links first would lose them.
  TakeBackEdits();
  m_pDocument->m_pProjectItem = nullptr;
  m_pDocument = nullptr;
}

void CProjectItemContig::GetColumnText(int column, std::u16string& text) const {
  text.clear();
  // A contig has text only in the Name and Length columns; its name follows the project's naming
  // setting.
  if (column == 0) m_contigPos->GetName(text, m_pProject->m_nContigNaming);
  else if (column == 2) text = Number(m_contigPos->m_consensus.GetLength());
}

void CProjectItemContig::Open() { m_pProject->OpenContigWindow(&*m_contigPos); }

void CProjectItemContig::Rename(const std::u16string& label) {
  m_contigPos->m_name = label;
  m_pProject->SetModifiedFlag(TRUE);
  // Hint 4 repaints and refits the columns, since a new name can change the width needed.
  m_pProject->UpdateAllViews(nullptr, 4, nullptr);
}

// ------------------------------------------------------------------- view

IMPLEMENT_DYNCREATE(CProjectView, CListView)

BEGIN_MESSAGE_MAP(CProjectView, CListView)
  ON_NOTIFY_REFLECT(LVN_GETDISPINFOW, OnGetDispInfo)
  ON_NOTIFY_REFLECT(LVN_ENDLABELEDITW, OnEndLabelEdit)
  ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnColumnClick)
  ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClk)
  ON_NOTIFY_REFLECT(LVN_KEYDOWN, OnListKeyDown)
  ON_COMMAND(ID_EDIT_SELECT_ALL, OnSelectAll)
  ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
  ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateEditPaste)
  ON_COMMAND(ID_PROJECT_ADD_FILES, OnAddFiles)
  ON_COMMAND(ID_PROJECT_NEW_SEQUENCE, OnCreateNewSequence)
  ON_COMMAND(ID_PROJECT_REMOVE_FILE, RemoveSelected)
  ON_UPDATE_COMMAND_UI(ID_PROJECT_REMOVE_FILE, OnUpdateNeedsSelection)
  ON_COMMAND(ID_PROJECT_OPEN_SELECTED, OpenSelected)
  ON_UPDATE_COMMAND_UI(ID_PROJECT_OPEN_SELECTED, OnUpdateNeedsSelection)
  ON_COMMAND(ID_PROJECT_EXPORT_CONTIGS, OnExportSelectedContigs)
  ON_UPDATE_COMMAND_UI(ID_PROJECT_EXPORT_CONTIGS, OnUpdateExportContigs)
  // Assembling needs the assembler; the two commands stay disabled.
  ON_COMMAND(ID_PROJECT_ASSEMBLE_SELECTED, OnAssembleSelected)
  ON_UPDATE_COMMAND_UI(ID_PROJECT_ASSEMBLE_SELECTED, OnUpdateAssembleSelected)
  ON_COMMAND(ID_PROJECT_ASSEMBLE_ALL, OnAssembleAll)
  ON_UPDATE_COMMAND_UI(ID_PROJECT_ASSEMBLE_ALL, OnUpdateAssembleAll)
  ON_COMMAND(ID_PROJECT_DISASSEMBLE, OnDisassembleContigs)
  ON_UPDATE_COMMAND_UI(ID_PROJECT_DISASSEMBLE, OnUpdateDisassemble)
  ON_COMMAND(ID_PROJECT_RETRIM, OnRetrimSelected)
  ON_UPDATE_COMMAND_UI(ID_PROJECT_RETRIM, OnUpdateRetrim)
  ON_COMMAND(ID_FILE_INFORMATION, OnFileInformation)
END_MESSAGE_MAP()

CProjectView::CProjectView() { m_dwDefaultStyle = LVS_REPORT | LVS_SHOWSELALWAYS | LVS_EDITLABELS; }

// Item data is zeroed after each delete, so a pass over rows that were already emptied frees
// nothing twice.
CProjectView::~CProjectView() { DeleteRowItems(); }

void CProjectView::PostNcDestroy() {
  // Leaving the document may close the project (the last list window) and
  // free every read; the read windows must hand their edits back before.
  DeleteRowItems();
  CListView::PostNcDestroy();
}

CSeqProject* CProjectView::GetDocument() const { return static_cast<CSeqProject*>(m_pDocument); }

void CProjectView::OnInitialUpdate() {
  CListCtrl& list = GetListCtrl();
  RECT rc{};
  GetClientRect(&rc);
  // Each column starts at a third of the client width and at least 1 pixel; FitColumns resizes
  // them once rows exist.
  const int width = std::max<int>(1, (rc.right - rc.left) / 3);
  static const char16_t* const kHeads[kColumns] = {u"Name", u"File", u"Length", u"5' Trim", u"3' Trim"};
  for (int i = 0; i < kColumns; ++i) list.InsertColumn(i, kHeads[i], LVCFMT_LEFT, width);
  // Hint 2 fills the list from scratch.
  OnUpdate(nullptr, 2, nullptr);
}

void CProjectView::OnSetFocus(CWnd* old) {
  CListView::OnSetFocus(old);
  // Empties status pane 1 while the list has the focus.
  if (CMainFrame* main = CMainFrame::Get())
    if (CStatusBar* bar = main->GetStatusBar()) bar->SetPaneText(1, u"");
}

void CProjectView::FitColumns() { AutoSizeListColumns(&GetListCtrl(), kColumns); }

CProjectItemSeq* CProjectView::AddSequenceRow(CContigMember* m) {
  // Reference reads never get a row; callers get null and must check it, as OnCreateNewSequence
  // does.
  if (m->m_bReference) return nullptr;
  auto* item = new CProjectItemSeq(GetDocument(), m);
  CListCtrl& list = GetListCtrl();
  AppendRow(list, item);
  return item;
}

void CProjectView::AddContigRow(std::list<CContig>::iterator pos) {
  auto* item = new CProjectItemContig(GetDocument(), pos);
  CListCtrl& list = GetListCtrl();
  AppendRow(list, item);
}

CProjectItem* CProjectView::GetRowItem(int row) const {
  CListCtrl& list = GetListCtrl();
  if (row < 0 || row >= list.GetItemCount()) return nullptr;
  // Rows out of range give null instead of reading item data.
  return reinterpret_cast<CProjectItem*>(list.GetItemData(row));
}

void CProjectView::DeleteRowItems() {
  CListCtrl& list = GetListCtrl();
  // The rows stay and only the items go; each row's data is zeroed so no later callback sees a
  // freed pointer.
  for (int row = list.GetItemCount() - 1; row >= 0; --row) {
    delete GetRowItem(row);
    list.SetItemData(row, 0);
  }
}

void CProjectView::DeleteRow(int row) {
  CProjectItem* item = GetRowItem(row);
  // The data is cleared before the row goes, so callbacks fired while deleting find null; the item
  // is freed last.
  GetListCtrl().SetItemData(row, 0);
  GetListCtrl().DeleteItem(row);
  delete item;
}

void CProjectView::OnUpdate(CView*, LPARAM lHint, CObject* pHint) {
  CSeqProject* doc = GetDocument();
  CListCtrl& list = GetListCtrl();
  // Hints: 0 repaint, 1 rebuild contigs and drop placed reads, 2 full rebuild, 3 one new row, 4
  // repaint and refit, 5 replace a read's item, 6 drop contig rows, 7 drop a read's row, 8
  // modified check, 9 refit, 11 take back edits; any other value is ignored.
  switch (lHint) {
    case 0: list.RedrawItems(0, list.GetItemCount() - 1); break;
    case 1:
      list.SetRedraw(FALSE);
      // The walk goes backwards so deletions don't shift rows not yet visited; contig rows and
      // reads no longer free go, then every contig gets a new row.
      for (int row = list.GetItemCount() - 1; row >= 0; --row) {
        CProjectItem* item = GetRowItem(row);
        CContigMember* m = item ? item->GetMember() : nullptr;
        if (item && (item->IsContig() || (m && !m->IsFree()))) DeleteRow(row);
      }
      for (auto it = doc->m_contigs.begin(); it != doc->m_contigs.end(); ++it) AddContigRow(it);
      list.SetRedraw(TRUE);
      FitColumns();
      break;
    case 2:
      DeleteRowItems();
      list.DeleteAllItems();
      // Free reads first, in project order, then the contigs.
      for (CContigMember* m = doc->m_pFirstMember; m; m = m->m_pNextInProject)
        if (m->IsFree()) AddSequenceRow(m);
      for (auto it = doc->m_contigs.begin(); it != doc->m_contigs.end(); ++it) AddContigRow(it);
      FitColumns();
      break;
    case 3:
      // Hint 3 carries a CProjectUpdate naming either a new read or, when m_pMember is null, the
      // contig in m_pOther.
      if (auto* update = dynamic_cast<CProjectUpdate*>(pHint)) {
        if (update->m_pMember) {
          AddSequenceRow(update->m_pMember);
        } else {
          for (auto it = doc->m_contigs.begin(); it != doc->m_contigs.end(); ++it)
            if (&*it == update->m_pOther) AddContigRow(it);
        }
      }
      break;
    case 4:
      list.SetRedraw(FALSE);
      list.RedrawItems(0, list.GetItemCount() - 1);
      FitColumns();
      list.SetRedraw(TRUE);
      break;
    case 5:
    case 7:
      if (auto* update = dynamic_cast<CProjectUpdate*>(pHint)) {
        for (int row = 0; row < list.GetItemCount(); ++row) {
          CProjectItem* item = GetRowItem(row);
          if (!item || item->GetMember() != update->m_pMember) continue;
          if (lHint == 7) {
            DeleteRow(row);
          } else {
            // Hint 5 stores a fresh item for the same read before freeing the old one, so the row
            // never holds a freed pointer, then repaints the row.
            list.SetItemData(row, reinterpret_cast<uintptr_t>(new CProjectItemSeq(doc, update->m_pMember)));
            delete item;
            list.Update(row);
          }
          // Only the first row found for the read is touched.
          break;
        }
      }
      break;
    case 6:
      // Hint 6 removes every contig row, walking backwards so no deletion skips one.
      for (int row = list.GetItemCount() - 1; row >= 0; --row)
        if (CProjectItem* item = GetRowItem(row); item && item->IsContig()) DeleteRow(row);
      break;
    case 8:
      for (int row = 0; row < list.GetItemCount(); ++row)
        if (CProjectItem* item = GetRowItem(row)) item->CheckModified();
      break;
    case 9: FitColumns(); break;
    case 11:
      for (int row = 0; row < list.GetItemCount(); ++row)
        if (CProjectItem* item = GetRowItem(row)) item->TakeBackEdits();
      break;
    default: break;
  }
}

void CProjectView::OnGetDispInfo(NMHDR* hdr, LRESULT* result) {
  auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
  *result = 0;
  // Without a text buffer there is nothing to fill.
  if (!(di->item.mask & LVIF_TEXT) || !di->item.pszText || di->item.cchTextMax <= 0) return;
  // The cell starts empty, so every early return below leaves it blank.
  di->item.pszText[0] = 0;
  // While the assembler's thread changes the reads, the rows show nothing.
  if (GetDocument()->IsAssembling()) return;
  CProjectItem* item = reinterpret_cast<CProjectItem*>(di->item.lParam);
  if (!item) item = GetRowItem(di->item.iItem);
  if (!item) return;
  std::u16string text;
  item->GetColumnText(di->item.iSubItem, text);
  // Text is cut to fit the buffer with room for the terminator; e.g. a 300-character name in a
  // 260-unit buffer shows 259 characters.
  const size_t n = std::min<size_t>(text.size(), size_t(di->item.cchTextMax - 1));
  std::copy_n(text.data(), n, di->item.pszText);
  di->item.pszText[n] = 0;
}

void CProjectView::OnEndLabelEdit(NMHDR* hdr, LRESULT* result) {
  auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
  *result = FALSE;  // the list keeps no text of its own
  // A null text means the edit was cancelled.
  if (!di->item.pszText) return;
  if (CProjectItem* item = GetRowItem(di->item.iItem)) {
    item->Rename(std::u16string(di->item.pszText));
    GetListCtrl().Update(di->item.iItem);
  }
}

void CProjectView::SortByColumn(int column) {
  static const PFNLVCOMPARE kCompare[kColumns] = {CompareByName, CompareByFile, CompareByLength, CompareByLeftClip,
                                                  CompareByRightClip};
  if (column < 0 || column >= kColumns) return;
  // The direction used now is negated for the next click on the same column, so repeated clicks
  // alternate the order.
  const int d = m_sortDirection[column];
  m_sortDirection[column] = -d;
  // SortItems hands d to the compare function as its dir.
  GetListCtrl().SortItems(kCompare[column], d);
}

void CProjectView::OnColumnClick(NMHDR* hdr, LRESULT* result) {
  *result = 0;
  SortByColumn(reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem);
}

void CProjectView::OnDblClk(NMHDR*, LRESULT* result) {
  *result = 0;
  OpenSelected();
}

void CProjectView::OnListKeyDown(NMHDR* hdr, LRESULT* result) {
  *result = 0;
  const WORD key = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey;
  if (key == VK_DELETE) RemoveSelected();
  else if (key == VK_RETURN) OpenSelected();
}

std::vector<int> CProjectView::RowsTaken() const {
  CListCtrl& list = GetListCtrl();
  std::vector<int> rows;
  // A list with a single row treats that row as chosen even when it is not selected.
  if (list.GetItemCount() == 1) return {0};
  for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
    rows.push_back(row);
  return rows;
}

bool CProjectView::AnyTakenRow(bool contig) const {
  for (int row : RowsTaken())
    if (CProjectItem* item = GetRowItem(row); item && item->IsContig() == contig) return true;
  return false;
}

void CProjectView::OpenSelected() {
  std::vector<CProjectItem*> items;
  CListCtrl& list = GetListCtrl();
  for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
    if (CProjectItem* item = GetRowItem(row)) items.push_back(item);
  for (CProjectItem* item : items) item->Open();
}

void CProjectView::RemoveSelected() {
  CSeqProject* doc = GetDocument();
  CListCtrl& list = GetListCtrl();
  bool asked = false, removed = false;
  // After a row is deleted, the next selected row moves into its index, so the search restarts
  // just before it; a row kept because it has no item is deselected so it is not found again.
  for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row - 1, LVNI_SELECTED)) {
    CProjectItem* item = GetRowItem(row);
    if (!item) {
      list.SetItemState(row, 0, LVIS_SELECTED);
      continue;
    }
    if (item->IsContig()) {
      if (!asked) {
        static const char16_t kAsk[] =
            u"Removing a contig will delete the alignment and any changes made to the consensus.\0#Remove Contig";
        // The contig warning is asked once per command; cancelling stops at that row and keeps
        // whatever was already removed.
        if (ShowCustomOkCancelBox(std::u16string_view(kAsk, sizeof kAsk / 2 - 1), this) != IDOK) break;
        asked = true;
      }
      auto pos = static_cast<CProjectItemContig*>(item)->m_contigPos;
      // The contig's reads go with it; its first read is taken before the
      // contig is destroyed.
      CContigMember* first = pos->m_pFirstMember;
      DeleteRow(row);
      doc->DeleteContig(pos);
      if (first) doc->DeleteMember(first, true);
    } else {
      CContigMember* m = item->GetMember();
      DeleteRow(row);  // closes a window opened on the read first
      doc->DeleteMember(m, false);
    }
    removed = true;
  }
  // The project is marked changed only when something was removed.
  if (removed) doc->SetModifiedFlag(TRUE);
}

void CProjectView::OnSelectAll() {
  CListCtrl& list = GetListCtrl();
  list.SetRedraw(FALSE);
  for (int row = 0; row < list.GetItemCount(); ++row) list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  list.SetRedraw(TRUE);
}

void CProjectView::AddOneFile(const std::string& path) {
  CSeqProject* doc = GetDocument();
  // The last read before the add marks where the new reads begin; null means the project had none.
  CContigMember* last = doc->m_pLastMember;
  try {
    doc->AddFile(path);
  } catch (const CException& e) {
    LogException(e);
  } catch (const std::bad_alloc&) {
    LogException(CMemoryException());
  }
  // Errors are logged, not rethrown, so rows are still made for any reads added before a failure,
  // and the caller goes on to the next file.
  for (CContigMember* m = last ? last->m_pNextInProject : doc->m_pFirstMember; m; m = m->m_pNextInProject)
    AddSequenceRow(m);
}

void CProjectView::TrimAddedReads() {
  // Short of memory, the reads stay in the project with the ends they came with.
  try {
    GetDocument()->EndDeferredTrims();
  } catch (const CException& e) {
    LogException(e);
  } catch (const std::bad_alloc&) {
    LogException(CMemoryException());
  }
}

void CProjectView::OnEditPaste() {
  CActivityScope activity(ActivityBitMask(41));
  if (!OpenClipboard(this)) return;
  // Only a file list on the clipboard is used, and the clipboard is closed before any file is
  // read.
  std::vector<std::string> files = GetClipboardFiles();
  CloseClipboard();
  if (files.empty()) return;
  // Trims are deferred across all files and done once by TrimAddedReads; every row then repaints
  // to show the new trims.
  GetDocument()->BeginDeferredTrims();
  for (const std::string& f : files) AddOneFile(f);
  TrimAddedReads();
  GetListCtrl().RedrawItems(0, GetListCtrl().GetItemCount() - 1);
  FitColumns();
}

void CProjectView::OnUpdateEditPaste(CCmdUI* ui) {
  bool files = false;
  if (OpenClipboard(this)) {
    // CF_HDROP is the file-list clipboard format.
    files = IsClipboardFormatAvailable(CF_HDROP);
    CloseClipboard();
  }
  ui->Enable(files);
}

void CProjectView::OnAddFiles() {
  CActivityScope activity(ActivityBitMask(41));
  std::vector<std::string> paths;
  {
    CActivityScope dialog(ActivityBitMask(kActFileDialog));
    CMultiOpenFileDialog dlg(g_ProjectSettings.nAddFilter, true, false, Utf16ToUtf8(g_ProjectSettings.strAddFolder));
    // Cancelling leaves the project and the remembered folder unchanged.
    if (dlg.DoModal() != IDOK) return;
    g_ProjectSettings.nAddFilter = dlg.GetFilterIndex();
    paths = dlg.GetPaths();
  }
  CListCtrl& list = GetListCtrl();
  list.SetRedraw(FALSE);
  {
    CWaitCursor wait;
    bool first = true;
    GetDocument()->BeginDeferredTrims();
    for (const std::string& path : paths) {
      // The folder of the first chosen file becomes the starting folder next time.
      if (first) g_ProjectSettings.strAddFolder = Utf8ToUtf16(ParentFolder(path));
      first = false;
      AddOneFile(path);
    }
    TrimAddedReads();
  }
  list.SetRedraw(TRUE);
  FitColumns();
}

void CProjectView::OnCreateNewSequence() {
  CContigMember* m = GetDocument()->CreateNewSequence();
  // Only a non-reference read gets a row; the new read's window opens at once.
  if (CProjectItemSeq* item = AddSequenceRow(m)) item->Open();
}

void CProjectView::OnDisassembleContigs() {
  CSeqProject* doc = GetDocument();
  CListCtrl& list = GetListCtrl();
  std::vector<CProjectItem*> items;
  // Items are captured up front because each disassembly adds rows through hint 3 and shifts the
  // indices; each contig's current row is then found by its item.
  for (int row : RowsTaken()) items.push_back(GetRowItem(row));
  list.SetRedraw(FALSE);
  {
    CWaitCursor wait;
    bool asked = false;
    for (CProjectItem* item : items) {
      if (!item || !item->IsContig()) continue;
      if (!asked) {
        // The confirmation comes at the first contig only; refusing restores painting and changes
        // nothing.
        if (AfxMessageBox(u"This action cannot be undone. Continue?", MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
          list.SetRedraw(TRUE);
          return;
        }
        asked = true;
      }
      int row = 0;
      while (row < list.GetItemCount() && GetRowItem(row) != item) ++row;
      auto pos = static_cast<CProjectItemContig*>(item)->m_contigPos;
      // The row's data is cleared before the row is deleted, and the item is freed after the
      // contig, in the same order DeleteRow uses.
      list.SetItemData(row, 0);
      list.DeleteItem(row);
      {
        // Every read goes back free, each getting its row through hint 3.
        CActivityScope activity(ActivityBitMask(kActDisassemble));
        pos->Disassemble();
      }
      doc->DeleteContig(pos);
      delete item;
    }
  }
  doc->SetModifiedFlag(TRUE);
  list.SetRedraw(TRUE);
  // Refits the columns for the rows that the freed reads brought.
  OnUpdate(this, 9, nullptr);
}

void CProjectView::OnRetrimSelected() {
  std::vector<CContigMember*> reads;
  std::vector<int> rows;
  for (int row : RowsTaken()) {
    CProjectItem* item = GetRowItem(row);
    if (!item || item->IsContig()) continue;
    // Contig rows are skipped; the read rows are kept so their trim columns repaint after the
    // retrim.
    reads.push_back(item->GetMember());
    rows.push_back(row);
  }
  CWaitCursor wait;
  GetDocument()->RetrimReads(reads);
  for (int row : rows) GetListCtrl().Update(row);
}

void CProjectView::OnExportSelectedContigs() {
  CActivityScope activity(ActivityBitMask(16));
  CListCtrl& list = GetListCtrl();
  int first = -1;
  for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
    if (CProjectItem* item = GetRowItem(row); item && item->IsContig()) {
      first = row;
      break;
    }
  if (first < 0) return;
  std::u16string name;
  GetRowItem(first)->GetContig()->GetName(name, GetDocument()->m_nContigNaming);
  std::string path;
  {
    CActivityScope dialog(ActivityBitMask(kActFileDialog));
    CSaveDialog dlg({{u"FASTA file", u"*.fasta"}}, {kFileFastaNuc}, kFileFastaNuc, Utf16ToUtf8(name) + ".fasta");
    if (dlg.DoModal() != IDOK) return;
    path = dlg.GetPathName();
  }
  try {
    // Written beside the target and put in its place only when complete.
    CSaveFile out(path);
    // The walk starts again at the first contig row; selected read rows are skipped by the
    // IsContig check.
    for (int row = first; row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
      if (CProjectItem* item = GetRowItem(row); item && item->IsContig()) WriteContigReads(out, *item->GetContig());
    out.Commit();
  } catch (const CException& e) {
    // A failure is logged and not rethrown.
    LogException(e);
  }
}

void CProjectView::OnUpdateNeedsSelection(CCmdUI* ui) { ui->Enable(GetListCtrl().GetSelectedCount() > 0); }

void CProjectView::OnUpdateExportContigs(CCmdUI* ui) {
  CListCtrl& list = GetListCtrl();
  bool contig = false;
  // Stops at the first selected row that is a contig.
  for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0 && !contig; row = list.GetNextItem(row, LVNI_SELECTED))
    if (CProjectItem* item = GetRowItem(row)) contig = item->IsContig();
  ui->Enable(contig);
}

// Disassemble needs a chosen contig row and Re-Trim a chosen read row; a lone row counts as
// chosen.
void CProjectView::OnUpdateDisassemble(CCmdUI* ui) { ui->Enable(AnyTakenRow(true)); }
void CProjectView::OnUpdateRetrim(CCmdUI* ui) { ui->Enable(AnyTakenRow(false)); }
namespace {
// The list's rows as the assembly run walks them, in list order.
class CProjectViewRows : public IAssemblyRows {
 public:
  explicit CProjectViewRows(const CProjectView& view) : m_view(view) {}
  int GetRowCount() const override { return m_view.GetListCtrl().GetItemCount(); }
  bool IsRowSelected(int row) const override {
    // Reads the list's live selection, so the run sees the rows as they are when it asks.
    return (m_view.GetListCtrl().GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
  }
  CContigMember* GetRowRead(int row) const override {
    CProjectItem* item = m_view.GetRowItem(row);
    return item && !item->IsContig() ? item->GetMember() : nullptr;
  }
  CContig* GetRowContig(int row) const override {
    CProjectItem* item = m_view.GetRowItem(row);
    return item ? item->GetContig() : nullptr;
  }
  // A read's window goes, its edits taken back first.
  void CloseRowItem(int row) override {
    if (CProjectItem* item = m_view.GetRowItem(row)) item->CloseDocument();
  }
  // The run changes the contigs on its thread and hands back fewer of them:
  // no window may keep painting or pointing at one meanwhile.
  void CloseContigWindows() override {
    CSeqProject* doc = m_view.GetDocument();
    std::vector<CFrameWnd*> frames;
    for (CView* v : doc->GetViews())
      if (CFrameWnd* f = dynamic_cast<CContigView*>(v) ? v->GetParentFrame() : nullptr;
          f && std::find(frames.begin(), frames.end(), f) == frames.end())
        frames.push_back(f);
    // Frames are gathered first, each only once, since one frame may hold several contig views,
    // and then closed.
    for (CFrameWnd* f : frames) f->SendMessage(WM_CLOSE);
  }

 private:
  const CProjectView& m_view;
};
}  // namespace

void CProjectView::OnAssembleSelected() {
  CProjectViewRows rows(*this);
  // false assembles only the selected rows and true every row; the rows object outlives the whole
  // modal run.
  GetDocument()->Assemble(rows, false);
}

void CProjectView::OnAssembleAll() {
  CProjectViewRows rows(*this);
  GetDocument()->Assemble(rows, true);
}

// Assemble Selected needs at least two selected rows; Assemble All needs at least two rows in the
// list.
void CProjectView::OnUpdateAssembleSelected(CCmdUI* ui) { ui->Enable(GetListCtrl().GetSelectedCount() >= 2); }

void CProjectView::OnUpdateAssembleAll(CCmdUI* ui) { ui->Enable(GetListCtrl().GetItemCount() >= 2); }

void CProjectView::OnFileInformation() { ShowProjectInformation(GetDocument(), this); }

// ------------------------------------------------------------------ frame

IMPLEMENT_DYNCREATE(CProjectFrame, CMDIChildWnd)

namespace {
void MakeProjectMenu(CMainFrame* main) {
  // The menus are built once and shared by every project frame.
  if (g_projectMenus.Built()) return;
  // The File menu has no printing of its own in this window; Print Setup stays.
  g_projectMenus.Add(main, "&File",
                     {{ID_FILE_CLOSE, nullptr, nullptr},
                      {ID_FILE_PRINT, nullptr, nullptr},
                      {ID_FILE_PRINT_PREVIEW, nullptr, nullptr},
                      {ID_FILE_INFORMATION, "&Information...", "Ctrl+I"}});
  g_projectMenus.Add(main, "Project",
                     {{ID_PROJECT_ADD_FILES, "Add &Files...", "Alt+A"},
                      {ID_PROJECT_NEW_SEQUENCE, "Create &New Sequence", "Alt+N"},
                      {ID_PROJECT_REMOVE_FILE, "&Remove File", ""},
                      {ID_PROJECT_OPEN_SELECTED, "&Open Selected", ""},
                      {ID_PROJECT_EXPORT, "&Export...", ""},
                      {ID_PROJECT_EXPORT_CONTIGS, "Export Selected &Contigs...", ""},
                      {0, nullptr, nullptr},
                      {ID_PROJECT_ASSEMBLE_SELECTED, "&Assemble Selected", "Ctrl+Alt+S"},
                      {ID_PROJECT_ASSEMBLE_ALL, "Assemble A&ll", "Ctrl+Alt+A"},
                      {ID_PROJECT_DISASSEMBLE, "&Disassemble Contigs", "Ctrl+Shift+D"},
                      {0, nullptr, nullptr},
                      {ID_PROJECT_RETRIM, "Re-&Trim Selected Sequences", "Ctrl+Alt+V"},
                      {ID_PROJECT_SETTINGS, "&Settings...", "Ctrl+Alt+O"}});
  // Del reaches the list through its own key handling while it has the focus.
  for (const QPointer<QMenu>& m : g_projectMenus.menus)
    for (QAction* a : m ? m->actions() : QList<QAction*>())
      if (a->data().toUInt() == ID_PROJECT_REMOVE_FILE) a->setText(a->text() + QStringLiteral("\tDel"));
  // Edit/Genetic Code... chooses the project's code.
  g_projectMenus.Add(main, "&Edit", {{ID_EDIT_GENETIC_CODE, "&Genetic Code...", ""}});
  // Alt+0 has a command but no menu entry: its action lives on the main window.
  auto* holder = new QMenu(main->GetMainWindow());
  // The action is made on a throwaway menu so AddCommand wires it up, then it is moved to the main
  // window, where its shortcut works without a menu entry.
  QAction* nothing = main->AddCommand(holder, ID_PROJECT_NOTHING, QString(), QKeySequence(QStringLiteral("Alt+0")));
  holder->removeAction(nothing);
  nothing->setParent(main->GetMainWindow());
  main->GetMainWindow()->addAction(nothing);
}

void ShowProjectBars(bool show) { g_projectMenus.Show(show); }
}  // namespace

int CProjectFrame::OnCreate(CCreateContext*) {
  CMainFrame* main = CMainFrame::Get();
  if (!main) return 0;
  // The first project frame makes the toolbar and the others reuse it; QPointer turns null if the
  // toolbar is destroyed, and it is then rebuilt.
  if (!g_projectToolBar) g_projectToolBar = main->CreateToolBar(IDR_PROJECT);
  MakeProjectMenu(main);
  return 0;
}

void CProjectFrame::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
  CMainFrame* main = CMainFrame::Get();
  if (!main) return;
  // Activating this frame swaps in the project toolbar and shows the project menus.
  if (activate && activated == this) {
    main->SwapChildBars(activate, activated, deactivated, nullptr, g_projectToolBar);
    main->SetToolBarBand(g_projectToolBar);
    main->SetDialogBarBand(nullptr);
    ShowProjectBars(true);
  } else if (!dynamic_cast<CProjectFrame*>(activated)) {
    ShowProjectBars(false);
    if (!activated) main->SetToolBarBand(nullptr);
  }
}

void CProjectFrame::PostNcDestroy() {
  if (CMainFrame* main = CMainFrame::Get()) {
    bool othersLeft = false;
    // The menus stay while another project frame remains; the toolbar band goes only when no child
    // window is left.
    for (CMDIChildWnd* child : main->GetChildren()) othersLeft |= child != this && dynamic_cast<CProjectFrame*>(child);
    if (!othersLeft) ShowProjectBars(false);
    bool anyLeft = false;
    for (CMDIChildWnd* child : main->GetChildren()) anyLeft |= child != this;
    if (!anyLeft) main->SetToolBarBand(nullptr);
  }
  CMDIChildWnd::PostNcDestroy();
}

// ------------------------------------------------------------ templates

void RegisterProjectTemplates() {
  // The project template pairs the document with this frame and list view.
  g_pProjectTemplate = new CMultiDocTemplate(IDR_PROJECT, RUNTIME_CLASS(CSeqProject), RUNTIME_CLASS(CProjectFrame),
                                             RUNTIME_CLASS(CProjectView));
  AfxGetApp()->AddDocTemplate(g_pProjectTemplate);
  // Reads open through two templates on one document class: the chromatogram window for reads with
  // traces and the sequence window otherwise, as CProjectItemSeq::Open chooses.
  g_pAssemblyTraceTemplate = new CTraceDocTemplate(IDR_ASSEMBLY_TRACE, RUNTIME_CLASS(CAssemblyTraceDoc),
                                                   RUNTIME_CLASS(CTraceFrm), RUNTIME_CLASS(CTraceView));
  AfxGetApp()->AddDocTemplate(g_pAssemblyTraceTemplate);
  g_pAssemblySeqTemplate = new CTraceDocTemplate(IDR_ASSEMBLY_SEQ, RUNTIME_CLASS(CAssemblyTraceDoc),
                                                 RUNTIME_CLASS(CNucSeqFrame), RUNTIME_CLASS(CNucSeqView));
  AfxGetApp()->AddDocTemplate(g_pAssemblySeqTemplate);
  // A closing read window reports through this hook, which hands its edits back and unlinks the
  // item.
  g_pfnProjectReadClosing = [](CProjectItem* item) { item->OnDocumentClosing(); };
  RegisterContigTemplate();
}

void InstallProjectWindows() {
  // This only installs the hooks; the templates are registered when g_pfnRegisterProjectTemplates
  // is called.
  g_pfnRegisterProjectTemplates = RegisterProjectTemplates;
  g_pfnVectorListChanged = RetrimOpenProjects;
}

/*
 * Shared behaviour for the program's documents: a lock flag that starts from the "Open locked"
 * setting, helpers that raise or create a document's frame, and an undoable document whose Undo
 * and Redo commands walk its CUndoList. CheckLocked is the gate that editing commands consult;
 * when the flag is set it also sends the locked notice through g_pfnStatusNotice, a replaceable
 * pointer that by default writes pane 0 of the main frame's status bar. Undo and Redo repeat
 * single steps while the list reports that the step continues a group, checking the lock again
 * before each step.
 */
#include "shell/DalvicDoc.h"

#include <QIcon>
#include <QWidget>

#include "platform/Bars.h"

#include "platform/Wnd.h"
#include "platform/App.h"

const char16_t kLockedNotice[] = u"The sequence is locked. Press the lock button to unlock.";

// The settings store defines the real value; this default keeps the
// document classes usable before it is linked in.
[[gnu::weak]] bool g_bOpenLocked = false;

namespace {
void MainStatusNotice(const std::u16string& text) {
  // The notice is dropped when the main window is missing or is not a CMDIFrameWnd.
  if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd())) main->m_wndStatusBar.SetPaneText(0, text.c_str());
}
}  // namespace

void (*g_pfnStatusNotice)(const std::u16string& text) = &MainStatusNotice;

void SetStatusNotice(const std::u16string& text) {
  // A null pointer silently discards the notice.
  if (g_pfnStatusNotice) g_pfnStatusNotice(text);
}

IMPLEMENT_DYNAMIC(CDalvicDoc, CDocument)

CDalvicDoc::CDalvicDoc() : m_bLocked(g_bOpenLocked) {}

BOOL CDalvicDoc::CheckLocked() {
  if (m_bLocked) SetStatusNotice(kLockedNotice);
  return m_bLocked;
}

void CDalvicDoc::ShowInFrame() {
  if (!m_views.empty()) {
    if (CFrameWnd* frame = m_views.front()->GetParentFrame()) frame->ActivateFrame();
    return;
  }
  CDocTemplate* tmpl = GetDocTemplate();
  CFrameWnd* frame = tmpl ? tmpl->CreateNewFrame(this, nullptr) : nullptr;
  if (!frame) {
    AfxMessageBox(61700);
    return;
  }
  tmpl->InitialUpdateFrame(frame, this, TRUE);
}

BOOL CDalvicDoc::ActivateViewOfClass(const CRuntimeClass* viewClass) {
  for (CView* v : m_views)
    if (v->IsKindOf(viewClass)) {
      if (CFrameWnd* frame = v->GetParentFrame()) frame->ActivateFrame();
      return TRUE;
    }
  return FALSE;
}

IMPLEMENT_DYNAMIC(CUndoableDoc, CDalvicDoc)

BEGIN_MESSAGE_MAP(CUndoableDoc, CDalvicDoc)
  ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
  ON_COMMAND(ID_EDIT_REDO, OnEditRedo)
  ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
  ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateEditRedo)
END_MESSAGE_MAP()

void CUndoableDoc::SetModifiedWithoutUndo() {
  m_undo.m_pSaved = nullptr;
  SetModifiedFlag(TRUE);
}

void CUndoableDoc::MarkSaved() {
  m_undo.MarkSaved();
  SetModifiedFlag(FALSE);
}

void CUndoableDoc::OnEditUndo() {
  for (;;) {
    if (CheckLocked()) return;
    CUpdateRange hint(kUpdateCaret);
    if (m_undo.m_pCurrent == m_undo.GetHead()) return;  // nothing applied: the flag stays as it is
    // The value UndoOne returns becomes the modified flag, so stepping back onto the saved point
    // can clear it.
    SetModifiedFlag(m_undo.UndoOne(&hint));
    UpdateAllViews(nullptr, 0, &hint);
    // A group is undone one step per loop pass, each pass refreshing the views with its own hint.
    if (!m_undo.UndoContinuesGroup()) return;
  }
}

void CUndoableDoc::OnEditRedo() {
  for (;;) {
    if (CheckLocked()) return;
    CUpdateRange hint(kUpdateCaret);
    // The list is at its tail when the current node has no successor, so nothing is left to redo.
    if (!m_undo.m_pCurrent->m_pNext) return;
    SetModifiedFlag(m_undo.RedoOne(&hint));
    UpdateAllViews(nullptr, 0, &hint);
    if (!m_undo.RedoContinuesGroup()) return;
  }
}

void CUndoableDoc::OnUpdateEditUndo(CCmdUI* ui) { ui->Enable(m_undo.CanUndo()); }

void CUndoableDoc::OnUpdateEditRedo(CCmdUI* ui) { ui->Enable(m_undo.CanRedo()); }

void CDalvicDoc::SetFrameIcon(UINT iconId) {
  const QIcon icon = AfxLoadCommandIcon(iconId);
  if (icon.isNull()) return;  // the program's own picture stays
  for (CView* view : GetViews())
    if (CFrameWnd* frame = view->GetParentFrame(); frame && frame->GetWidget()) frame->GetWidget()->setWindowIcon(icon);
}

#include "platform/EditView.h"

#include "platform/Doc.h"
#include "platform/Print.h"

#include <QFocusEvent>
#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

IMPLEMENT_DYNCREATE(CEditView, CView)

BEGIN_MESSAGE_MAP(CEditView, CView)
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrintDirect)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
  ON_COMMAND(ID_EDIT_CUT, OnEditCut)
  ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
  ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
  ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
  ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateNeedWritable)
  ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateNeedSel)
  ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateNeedWritable)
END_MESSAGE_MAP()

namespace {
// The editor tells its frame when it takes the focus, as a drawn view does.
class CEditWidget : public QPlainTextEdit {
 public:
  CEditWidget(CEditView* view, QWidget* parent) : QPlainTextEdit(parent), m_view(view) {}
  CEditView* m_view;

 protected:
  void focusInEvent(QFocusEvent* e) override {
    QPlainTextEdit::focusInEvent(e);
    if (CFrameWnd* f = m_view->GetParentFrame()) f->SetActiveView(m_view);
  }
};
}  // namespace

BOOL CEditView::Create(QWidget* parent, CCreateContext* context) {
  auto* edit = new CEditWidget(this, parent);
  edit->setFrameShape(QFrame::NoFrame);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  AttachWidget(edit);
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return TRUE;
}

QPlainTextEdit* CEditView::GetEditCtrl() const { return static_cast<QPlainTextEdit*>(m_pWidget); }

std::u16string CEditView::GetText() const {
  return GetEditCtrl() ? GetEditCtrl()->toPlainText().toStdU16String() : std::u16string();
}

void CEditView::SetText(const std::u16string& text) {
  if (QPlainTextEdit* e = GetEditCtrl()) {
    e->setPlainText(QString::fromStdU16String(text));
    e->document()->setModified(false);
  }
}

void CEditView::AppendText(const std::u16string& text) {
  QPlainTextEdit* e = GetEditCtrl();
  if (!e || text.empty()) return;
  QTextCursor c(e->document());
  c.movePosition(QTextCursor::End);
  c.insertText(QString::fromStdU16String(text));
}

void CEditView::SetReadOnly(BOOL readOnly) {
  if (QPlainTextEdit* e = GetEditCtrl()) e->setReadOnly(readOnly);
}

void CEditView::SetWordWrap(BOOL wrap) {
  if (QPlainTextEdit* e = GetEditCtrl()) {
    e->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    e->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  }
}

void CEditView::SetFixedFont(const char16_t* face, int pixelSize) {
  if (QPlainTextEdit* e = GetEditCtrl()) {
    QFont f(QString::fromUtf16(face));
    f.setPixelSize(pixelSize);
    f.setStyleHint(QFont::TypeWriter);
    e->setFont(f);
  }
  m_printFace = face;
  m_printPixels = pixelSize;
}

void CEditView::ScrollToEnd() {
  if (QPlainTextEdit* e = GetEditCtrl()) e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum());
}

BOOL CEditView::IsModifiedByUser() const { return GetEditCtrl() && GetEditCtrl()->document()->isModified(); }

void CEditView::ClearModifiedByUser() {
  if (GetEditCtrl()) GetEditCtrl()->document()->setModified(false);
}

void CEditView::OnEditCut() { GetEditCtrl()->cut(); }
void CEditView::OnEditCopy() { GetEditCtrl()->copy(); }
void CEditView::OnEditPaste() { GetEditCtrl()->paste(); }
void CEditView::OnEditSelectAll() { GetEditCtrl()->selectAll(); }

void CEditView::OnUpdateNeedSel(CCmdUI* ui) { ui->Enable(GetEditCtrl()->textCursor().hasSelection()); }

void CEditView::OnUpdateNeedWritable(CCmdUI* ui) {
  bool writable = !GetEditCtrl()->isReadOnly();
  if (ui->m_nID == ID_EDIT_CUT) writable = writable && GetEditCtrl()->textCursor().hasSelection();
  ui->Enable(writable);
}

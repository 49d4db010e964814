/*
 * Wraps a plain-text editor widget as a document view. Create builds the editor and registers the
 * view with its document, and every other method reaches the text through GetEditCtrl. Menu
 * commands arrive through the message map, and the update handlers enable them from the editor's
 * read-only flag, selection, undo stack and the shared find state. Find and Replace use one
 * modeless dialog held in a guarded global pointer. Its buttons copy their fields into s_findState
 * and then call FindText, ReplaceAndFindNext or ReplaceAll, and Find Next later repeats the search
 * from that same state.
 */
#include "platform/EditView.h"

#include "platform/Doc.h"
#include "platform/Print.h"

#include <QCheckBox>
#include <QDialog>
#include <QFocusEvent>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "platform/App.h"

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
  ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
  ON_COMMAND(ID_EDIT_REDO, OnEditRedo)
  ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
  ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateEditRedo)
  ON_COMMAND(ID_EDIT_FIND, OnEditFind)
  ON_COMMAND(ID_EDIT_REPLACE, OnEditReplace)
  ON_COMMAND(ID_EDIT_REPEAT, OnEditRepeat)
  ON_UPDATE_COMMAND_UI(ID_EDIT_FIND, OnUpdateNeedText)
  ON_UPDATE_COMMAND_UI(ID_EDIT_REPLACE, OnUpdateNeedWritable)
  ON_UPDATE_COMMAND_UI(ID_EDIT_REPEAT, OnUpdateNeedFind)
END_MESSAGE_MAP()

CEditView::FindState CEditView::s_findState;

namespace {
// The editor tells its frame when it takes the focus, as a drawn view does.
class CEditWidget : public QPlainTextEdit {
 public:
  // Keeps the owning view so focus changes can be reported to that view's frame.
  CEditWidget(CEditView* view, QWidget* parent) : QPlainTextEdit(parent), m_view(view) {}
  CEditView* m_view;

 protected:
  // The base handler runs first so the editor shows its caret. Making this view the frame's active
  // view then routes the edit commands to it.
  void focusInEvent(QFocusEvent* e) override {
    QPlainTextEdit::focusInEvent(e);
    if (CFrameWnd* f = m_view->GetParentFrame()) f->SetActiveView(m_view);
  }
};
}  // namespace

// Starts unframed and unwrapped; SetWordWrap can turn wrapping on later. A null context, or one
// without a document, leaves the view unregistered.
BOOL CEditView::Create(QWidget* parent, CCreateContext* context) {
  auto* edit = new CEditWidget(this, parent);
  edit->setFrameShape(QFrame::NoFrame);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  AttachWidget(edit);
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return TRUE;
}

// Returns the widget attached in Create, cast back to the editor type; this is null until Create
// has run.
QPlainTextEdit* CEditView::GetEditCtrl() const { return static_cast<QPlainTextEdit*>(m_pWidget); }

std::u16string CEditView::GetText() const {
  return GetEditCtrl() ? GetEditCtrl()->toPlainText().toStdU16String() : std::u16string();
}

std::u16string CEditView::GetRawText() const {
  return GetEditCtrl() ? GetEditCtrl()->document()->toRawText().toStdU16String() : std::u16string();
}

// The modified flag is cleared so text loaded here is not counted as a user edit by
// IsModifiedByUser.
void CEditView::SetText(const std::u16string& text) {
  if (QPlainTextEdit* e = GetEditCtrl()) {
    e->setPlainText(QString::fromStdU16String(text));
    e->document()->setModified(false);
  }
}

// A separate cursor at the end inserts the text, so the user's own cursor and selection stay where
// they were.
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
    // While wrapping, lines never exceed the width, so the horizontal scroll bar is hidden rather
    // than left empty.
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
  // The face and size are kept even when there is no editor, because printing builds its font from
  // them.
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

// Cut, Paste and Replace share this handler. Cut also needs a selection, so a writable editor with
// nothing selected still disables Cut.
void CEditView::OnUpdateNeedWritable(CCmdUI* ui) {
  bool writable = !GetEditCtrl()->isReadOnly();
  if (ui->m_nID == ID_EDIT_CUT) writable = writable && GetEditCtrl()->textCursor().hasSelection();
  ui->Enable(writable);
}

void CEditView::OnEditUndo() { GetEditCtrl()->undo(); }
void CEditView::OnEditRedo() { GetEditCtrl()->redo(); }

void CEditView::OnUpdateEditUndo(CCmdUI* ui) {
  ui->Enable(!GetEditCtrl()->isReadOnly() && GetEditCtrl()->document()->isUndoAvailable());
}

void CEditView::OnUpdateEditRedo(CCmdUI* ui) {
  ui->Enable(!GetEditCtrl()->isReadOnly() && GetEditCtrl()->document()->isRedoAvailable());
}

// Find Next needs a stored search string and some text to search in.
void CEditView::OnUpdateNeedFind(CCmdUI* ui) { ui->Enable(!s_findState.find.empty() && !GetEditCtrl()->document()->isEmpty()); }

void CEditView::OnUpdateNeedText(CCmdUI* ui) { ui->Enable(!GetEditCtrl()->document()->isEmpty()); }

namespace {
// Forward is the default; only a backward search adds a flag.
QTextDocument::FindFlags FindFlags(bool next, bool matchCase, bool wholeWord) {
  QTextDocument::FindFlags f;
  if (!next) f |= QTextDocument::FindBackward;
  if (matchCase) f |= QTextDocument::FindCaseSensitively;
  if (wholeWord) f |= QTextDocument::FindWholeWords;
  return f;
}

// The comparison honours the case setting but not whole words. An empty search string never
// matches.
bool SelectionIs(QPlainTextEdit* e, const std::u16string& what, bool matchCase) {
  QString sel = e->textCursor().selectedText();
  return !what.empty() && sel.compare(QString::fromStdU16String(what), matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// The find and replace dialog: modeless, one at a time, working on the view
// that opened it for as long as that view lives.
class CFindReplaceDialog : public QDialog {
 public:
  // Every field starts from the shared find state, so the dialog reopens with the last search. The
  // dialog deletes itself when closed, which also clears any QPointer to it.
  CFindReplaceDialog(CEditView* view, bool replace, QWidget* parent) : QDialog(parent), m_view(view), m_edit(view->GetEditCtrl()), m_bReplace(replace) {
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    setAttribute(Qt::WA_DeleteOnClose);
    CEditView::FindState& st = CEditView::s_findState;
    auto* form = new QFormLayout;
    m_find = new QLineEdit(QString::fromStdU16String(st.find));
    m_find->setObjectName(QStringLiteral("findWhat"));
    form->addRow(QStringLiteral("Fi&nd what:"), m_find);
    if (replace) {
      m_with = new QLineEdit(QString::fromStdU16String(st.replace));
      m_with->setObjectName(QStringLiteral("replaceWith"));
      form->addRow(QStringLiteral("Re&place with:"), m_with);
    }
    m_word = new QCheckBox(QStringLiteral("Match &whole word only"));
    m_word->setObjectName(QStringLiteral("wholeWord"));
    m_word->setChecked(st.wholeWord);
    m_case = new QCheckBox(QStringLiteral("Match &case"));
    m_case->setObjectName(QStringLiteral("matchCase"));
    m_case->setChecked(st.matchCase);
    auto* options = new QVBoxLayout;
    options->addWidget(m_word);
    options->addWidget(m_case);
    // Only the Find dialog offers a direction. A Replace dialog has no Up button, so Store always
    // records a forward search for it.
    if (!replace) {
      m_up = new QRadioButton(QStringLiteral("&Up"));
      m_up->setObjectName(QStringLiteral("up"));
      auto* down = new QRadioButton(QStringLiteral("&Down"));
      (st.next ? down : m_up)->setChecked(true);
      auto* dir = new QHBoxLayout;
      dir->addWidget(m_up);
      dir->addWidget(down);
      options->addLayout(dir);
    }
    auto* buttons = new QVBoxLayout;
    auto* findNext = AddButton(buttons, QStringLiteral("&Find Next"), QStringLiteral("findNext"), [this] { FindNext(); });
    // The other buttons have auto-default turned off, so Enter always triggers Find Next.
    findNext->setDefault(true);
    if (replace) {
      AddButton(buttons, QStringLiteral("&Replace"), QStringLiteral("replace"), [this] { Replace(); });
      AddButton(buttons, QStringLiteral("Replace &All"), QStringLiteral("replaceAll"), [this] { ReplaceAll(); });
    }
    AddButton(buttons, QStringLiteral("Cancel"), QStringLiteral("cancel"), [this] { close(); });
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addLayout(options);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(buttons);
  }
  // Returns null once the editor widget is destroyed, so the buttons then do nothing.
  CEditView* View() const { return m_edit ? m_view : nullptr; }
  bool IsReplace() const { return m_bReplace; }

 private:
  template <class F>
  QPushButton* AddButton(QVBoxLayout* box, const QString& text, const QString& name, F f) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, this, f);
    box->addWidget(b);
    return b;
  }
  // The dialog's fields become the shared state that Find Next repeats.
  void Store() {
    CEditView::FindState& st = CEditView::s_findState;
    st.find = m_find->text().toStdU16String();
    if (m_with) st.replace = m_with->text().toStdU16String();
    st.matchCase = m_case->isChecked();
    st.wholeWord = m_word->isChecked();
    // The search is forward unless an Up button exists and is checked.
    st.next = !m_up || !m_up->isChecked();
  }
  void FindNext() {
    Store();
    const CEditView::FindState& st = CEditView::s_findState;
    if (CEditView* v = View()) v->FindText(st.find, st.next, st.matchCase, st.wholeWord);
  }
  void Replace() {
    Store();
    const CEditView::FindState& st = CEditView::s_findState;
    if (CEditView* v = View()) v->ReplaceAndFindNext(st.find, st.replace, st.matchCase, st.wholeWord);
  }
  void ReplaceAll() {
    Store();
    const CEditView::FindState& st = CEditView::s_findState;
    if (CEditView* v = View()) v->ReplaceAll(st.find, st.replace, st.matchCase, st.wholeWord);
  }

  CEditView* m_view;
  // Guarded pointer: it becomes null when the editor is destroyed, and View tests it.
  QPointer<QPlainTextEdit> m_edit;  // gone with the view
  bool m_bReplace;
  QLineEdit* m_find = nullptr;
  QLineEdit* m_with = nullptr;
  QCheckBox* m_word = nullptr;
  QCheckBox* m_case = nullptr;
  QRadioButton* m_up = nullptr;
};

// Guarded, so it becomes null once the dialog deletes itself on close.
QPointer<CFindReplaceDialog> g_findDialog;

void ShowFindDialog(CEditView* view, bool replace) {
  // A dialog belonging to another view, to a destroyed view (View is then null), or in the other
  // mode is closed, and a fresh one is built.
  if (g_findDialog && (g_findDialog->View() != view || g_findDialog->IsReplace() != replace)) {
    g_findDialog->close();
    g_findDialog = nullptr;
  }
  // A selection on one line is what the user wants to look for.
  QString sel = view->GetEditCtrl()->textCursor().selectedText();
  // The selection becomes the search string only when it contains no paragraph separator. This
  // seeds the state before any new dialog reads it; a dialog that already exists keeps the text in
  // its own field.
  if (!sel.isEmpty() && !sel.contains(QChar::ParagraphSeparator)) CEditView::s_findState.find = sel.toStdU16String();
  if (!g_findDialog) {
    CWnd* main = AfxGetMainWnd();
    // The dialog is parented to the main window when one exists, otherwise to the editor's
    // top-level window.
    QWidget* parent = main && main->GetWidget() ? main->GetWidget() : view->GetEditCtrl()->window();
    g_findDialog = new CFindReplaceDialog(view, replace, parent);
    g_findDialog->setWindowFlag(Qt::Dialog);
  }
  g_findDialog->show();
  g_findDialog->raise();
  g_findDialog->activateWindow();
}
}  // namespace

QDialog* CEditView::GetFindDialog() { return g_findDialog.data(); }

void CEditView::OnEditFind() { ShowFindDialog(this, false); }
void CEditView::OnEditReplace() { ShowFindDialog(this, true); }

// With no search stored, Find Next opens the Find dialog instead.
void CEditView::OnEditRepeat() {
  if (s_findState.find.empty()) {
    ShowFindDialog(this, false);
    return;
  }
  FindText(s_findState.find, s_findState.next, s_findState.matchCase, s_findState.wholeWord);
}

BOOL CEditView::FindText(const std::u16string& what, BOOL next, BOOL matchCase, BOOL wholeWord) {
  QPlainTextEdit* e = GetEditCtrl();
  if (!e || what.empty()) return FALSE;
  QTextDocument* doc = e->document();
  QString text = QString::fromStdU16String(what);
  QTextDocument::FindFlags flags = FindFlags(next, matchCase, wholeWord);
  QTextCursor from = e->textCursor();
  // A forward search starts at the selection's end and a backward one at its start, so the current
  // hit is skipped. For example, if the only match is already selected, this search fails, the
  // wrap search finds it again, and it stays selected.
  QTextCursor hit = doc->find(text, next ? from.selectionEnd() : from.selectionStart(), flags);
  if (hit.isNull()) {
    // Round the end of the text once.
    QTextCursor wrap(doc);
    wrap.movePosition(next ? QTextCursor::Start : QTextCursor::End);
    hit = doc->find(text, wrap, flags);
  }
  if (hit.isNull()) {
    MessageBeep(0);
    return FALSE;
  }
  e->setTextCursor(hit);
  e->ensureCursorVisible();
  return TRUE;
}

// The selection is replaced only when it equals the search text. The search then always goes
// forward from the new cursor, whatever direction is stored.
BOOL CEditView::ReplaceAndFindNext(const std::u16string& what, const std::u16string& with, BOOL matchCase,
                                   BOOL wholeWord) {
  QPlainTextEdit* e = GetEditCtrl();
  if (!e || e->isReadOnly() || what.empty()) return FALSE;
  if (SelectionIs(e, what, matchCase)) e->textCursor().insertText(QString::fromStdU16String(with));
  return FindText(what, TRUE, matchCase, wholeWord);
}

int CEditView::ReplaceAll(const std::u16string& what, const std::u16string& with, BOOL matchCase, BOOL wholeWord) {
  QPlainTextEdit* e = GetEditCtrl();
  if (!e || e->isReadOnly() || what.empty()) return 0;
  QTextDocument* doc = e->document();
  QString text = QString::fromStdU16String(what), replacement = QString::fromStdU16String(with);
  QTextDocument::FindFlags flags = FindFlags(true, matchCase, wholeWord);
  // The edit block is opened on its own cursor and groups every replacement below into one undo
  // step.
  QTextCursor edit(doc);
  edit.beginEditBlock();
  int count = 0;
  // Each search restarts from the hit cursor, which after insertText sits just past the
  // replacement. Replacing "a" with "aa" in "aXa" therefore makes two replacements and ends
  // without searching the inserted text again.
  for (QTextCursor hit = doc->find(text, 0, flags); !hit.isNull(); hit = doc->find(text, hit, flags)) {
    hit.insertText(replacement);
    ++count;
  }
  edit.endEditBlock();
  // A count of zero beeps, just as a failed FindText does.
  if (!count) MessageBeep(0);
  return count;
}

#include "shell/EditDoc.h"

#include <QPlainTextEdit>
#include <QToolBar>
#include <new>

#include "platform/App.h"
#include "seqdata/InputFile.h"
#include "seqdata/TextFile.h"
#include "shell/CommonDialogs.h"
#include "shell/FontCache.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "appcore/LogDocument.h"
#include "platform/core/SafeSave.h"

QPointer<QToolBar> g_pTextToolBar;

IMPLEMENT_DYNCREATE(CEditDoc, CDalvicDoc)

void CEditDoc::LoadFromInputFile(CInputFile& file) {
  uint64_t length = file.GetLength();
  std::vector<char> bytes(size_t(length) + 1, '\0');
  file.Seek(0);
  if (length) file.ReadBytes(bytes.data(), length);
  bytes.resize(size_t(length));
  m_pending = std::move(bytes);
  m_bHasPending = true;
  if (GetEditView()) OnChangedViewList();
}

CEditView* CEditDoc::GetEditView() const {
  for (CView* v : m_views)
    if (auto* e = dynamic_cast<CEditView*>(v)) return e;
  return nullptr;
}

void CEditDoc::OnChangedViewList() {
  if (CEditView* view = GetEditView()) {
    // A file's text shows in the 12-pixel Courier of the font cache; report
    // windows, which get their text later, keep the edit view's own font.
    if (m_bHasPending) {
      std::string_view bytes(m_pending.data(), m_pending.size());
      view->SetText(DecodeTextFile(bytes, m_form));
      std::u16string shown = view->GetRawText();
      CTextFileForm form = m_form;
      m_bKeepBytes = EncodeTextFile(shown, form) != bytes;
      if (m_bKeepBytes) {
        m_bytesAsRead = bytes;
        m_textAsRead = std::move(shown);
      }
      view->SetFont(g_CourierFont.GetSize(12).m_pFont, TRUE);
    }
    if (QPlainTextEdit* edit = view->GetEditCtrl(); edit && !edit->property("tessarinDoc").toBool()) {
      edit->setProperty("tessarinDoc", true);
      // The text the program puts in passes through "modified" on its way in
      // and is then marked unmodified: the document follows both changes,
      // so only the user's edits make closing ask.
      QObject::connect(edit->document(), &QTextDocument::modificationChanged, edit,
                       [this](bool changed) { SetModifiedFlag(changed ? TRUE : FALSE); });
    }
  }
  if (m_bHasPending && !m_views.empty()) {
    m_pending.clear();
    m_pending.shrink_to_fit();
    m_bHasPending = false;
  }
  CDalvicDoc::OnChangedViewList();
}

BOOL CEditDoc::OnSaveDocument(const std::string& path) {
  CEditView* view = GetEditView();
  // Without its view the document has no text; saving would empty the file.
  if (!view) return FALSE;
  std::u16string shown = view->GetRawText();
  CTextFileForm form = m_form;
  bool asRead = m_bKeepBytes && shown == m_textAsRead;
  std::string text = asRead ? m_bytesAsRead : EncodeTextFile(shown, form);
  TempSaveFile rec;
  rec.pending = true;
  rec.target = path;
  try {
    if (!PrepareTempSaveFile(rec)) return FALSE;
    ReplaceWithTempFile(rec.temp, rec.target, text.data(), text.size());
  } catch (const CException& e) {
    LogException(e);
    return FALSE;
  } catch (const std::bad_alloc&) {
    LogException(CMemoryException());
    return FALSE;
  }
  if (m_form.latin1 && !form.latin1)
    CLogDocument::AddMessage(g_pLogDoc,
                             u"\"%s\" was read as Latin-1 text and now holds characters that Latin-1 cannot store; it "
                             u"was saved as UTF-8.",
                             {std::u16string_view(Utf8ToUtf16(path))});
  m_form = form;
  if (!asRead) {
    m_bKeepBytes = false;
    m_bytesAsRead.clear();
    m_textAsRead.clear();
  }
  view->ClearModifiedByUser();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CEditDoc::DoPromptPathName(std::string& path) {
  std::string initial = m_strPathName;
  if (initial.empty()) initial = Utf16ToUtf8(m_strTitle) + ".txt";
  // "All Files" has no type of its own: the text file's row is the one offered first.
  CSaveDialog dlg({{u"Text File (*.txt)", u"*.txt"}, {u"All Files (*.*)", u"*"}}, {kFilePlainText, 0}, kFilePlainText,
                  initial);
  if (dlg.DoModal() != IDOK) return FALSE;
  path = dlg.GetPathName();
  return TRUE;
}

IMPLEMENT_DYNCREATE(CEditFrame, CMDIChildWnd)

int CEditFrame::OnCreate(CCreateContext*) {
  CMainFrame* main = CMainFrame::Get();
  if (!main) return 0;
  if (!g_pTextToolBar) {
    g_pTextToolBar = main->CreateToolBar(148);
    if (!g_pTextToolBar) return -1;
  }
  return 0;
}

void CEditFrame::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
  if (CMainFrame* main = CMainFrame::Get()) main->SwapChildBars(activate, activated, deactivated, nullptr, g_pTextToolBar);
}

/*
 * Documents keep their views and a link to the template that owns them; templates build documents
 * and frames from runtime classes, name untitled documents and number the frames of a document
 * shown more than once. Closing runs through OnCloseDocument, which destroys each view's frame,
 * clears the contents and deletes the document when m_bAutoDelete is set; m_bClosing stops
 * re-entry while the views leave. Positions are 1-based indices into the vectors, and 0 ends a
 * walk. Document and template point at each other, and destroying either one unhooks the link
 * first.
 */
#include "platform/Doc.h"

#include <algorithm>

#include "platform/App.h"
#include "platform/Wnd.h"
#include "platform/core/Text.h"

// ---------------------------------------------------------------- CDocument

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
  ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
  ON_COMMAND(ID_FILE_SAVE, OnFileSave)
  ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

// Views that remain lose their document pointer, and the template drops the document from its
// list.
CDocument::~CDocument() {
  for (CView* v : m_views) v->m_pDocument = nullptr;
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetPathName(const std::string& path, BOOL addToMRU) {
  m_strPathName = path;
  // The title is the part after the last '/': "/home/x/a.txt" gives "a.txt", and a path without a
  // slash is the whole title.
  size_t slash = path.find_last_of('/');
  SetTitle(Utf8ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1)));
  if (addToMRU)
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path);
}

void CDocument::SetTitle(const std::u16string& title) {
  m_strTitle = title;
  // Each frame is collected once, so a frame holding several views is retitled only once.
  std::vector<CFrameWnd*> frames;
  for (CView* v : m_views)
    if (CFrameWnd* f = v->GetParentFrame(); f && std::find(frames.begin(), frames.end(), f) == frames.end())
      frames.push_back(f);
  for (CFrameWnd* f : frames) f->OnUpdateFrameTitle(TRUE);
}

void CDocument::AddView(CView* view) {
  // Adding a view twice does nothing, so OnChangedViewList does not run again.
  if (std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
  m_views.push_back(view);
  view->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
  auto it = std::find(m_views.begin(), m_views.end(), view);
  if (it == m_views.end()) return;
  m_views.erase(it);
  view->m_pDocument = nullptr;
  // Removing the last view can close and delete this document through OnChangedViewList, so
  // callers must not use the document afterwards.
  OnChangedViewList();
}

// pos is a 1-based index: with three views, pos 1 returns views[0] and becomes 2, while pos 3
// returns views[2] and becomes 0. An out-of-range pos returns null and ends the walk.
CView* CDocument::GetNextView(POSITION& pos) const {
  if (pos == 0 || pos > m_views.size()) {
    pos = 0;
    return nullptr;
  }
  CView* v = m_views[pos - 1];
  pos = pos < m_views.size() ? pos + 1 : 0;
  return v;
}

void CDocument::OnChangedViewList() {
  // A document whose last view went away goes too.
  if (m_views.empty() && m_bAutoDelete && !m_bClosing) OnCloseDocument();
}

void CDocument::UpdateAllViews(CView* sender, LPARAM lHint, CObject* pHint) {
  // A copy: a view may close itself while reacting.
  std::vector<CView*> views = m_views;
  // A view removed by an earlier OnUpdate is skipped, because it is no longer in m_views.
  for (CView* v : views)
    if (v != sender && std::find(m_views.begin(), m_views.end(), v) != m_views.end()) v->OnUpdate(sender, lHint, pHint);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(FALSE);
  return TRUE;
}

// With replace FALSE a copy is written, and the document keeps its path and title.
BOOL CDocument::DoSave(const std::string& path, BOOL replace) {
  std::string target = path;
  if (target.empty() && !DoPromptPathName(target)) return FALSE;
  if (!OnSaveDocument(target)) return FALSE;
  if (replace) SetPathName(target, TRUE);
  return TRUE;
}

BOOL CDocument::DoFileSave() { return DoSave(m_strPathName); }

BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  // When the session ends nobody may be there to answer, and no file is
  // written over without asking: the changes stay unsaved, and are named.
  if (AfxGetSessionEndSignal()) {
    if (CWinApp* app = AfxGetApp()) app->OnDocumentLeftUnsaved(*this);
    return TRUE;
  }
  std::u16string name = m_strTitle.empty() ? AfxLoadString(61701) : m_strTitle;
  // Any answer other than Cancel or Yes lets the close go on without saving.
  switch (AfxMessageBox(FormatText(AfxLoadString(61699), {std::u16string_view(name)}), MB_YESNOCANCEL)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
  }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
  // Another frame keeps the document open: no question.
  for (CView* v : m_views)
    if (v->GetParentFrame() != frame) return TRUE;
  return SaveModified();
}

void CDocument::OnCloseDocument() {
  if (m_bClosing) return;
  m_bClosing = true;
  bool autoDelete = m_bAutoDelete;
  m_bAutoDelete = FALSE;  // the frames going away must not delete us midway
  // If destroying the frame did not remove its front view, the view is removed here, so each pass
  // shortens the list and the loop ends.
  while (!m_views.empty()) {
    CView* v = m_views.front();
    CFrameWnd* f = v->GetParentFrame();
    if (f) {
      PreCloseFrame(f);
      f->DestroyWindow();
    }
    if (!m_views.empty() && m_views.front() == v) RemoveView(v);
  }
  m_bAutoDelete = autoDelete;
  DeleteContents();
  // After delete this nothing may touch members; a document that stays alive clears m_bClosing so
  // it can be closed again.
  if (m_bAutoDelete) delete this;
  else m_bClosing = false;
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

// ---------------------------------------------------------------- templates

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                           const CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {}

CDocTemplate::~CDocTemplate() {
  // Each back-pointer is cleared before the delete, so the document's destructor leaves m_docs
  // alone while this loop runs.
  std::vector<CDocument*> docs = m_docs;
  for (CDocument* d : docs) {
    d->m_pDocTemplate = nullptr;
    delete d;
  }
}

CDocument* CDocTemplate::CreateNewDocument() {
  // An object that is not a CDocument is deleted, and null is returned.
  CObject* obj = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  auto* doc = DynamicDowncast<CDocument>(obj);
  if (!doc) {
    delete obj;
    return nullptr;
  }
  AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
  CObject* obj = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  auto* frame = DynamicDowncast<CMDIChildWnd>(obj);
  if (!frame) {
    delete obj;
    return nullptr;
  }
  CCreateContext ctx;
  ctx.m_pCurrentDoc = doc;
  ctx.m_pNewViewClass = m_pViewClass;
  ctx.m_pNewDocTemplate = this;
  ctx.m_pCurrentFrame = other;
  if (!frame->LoadFrame(m_nIDResource, AfxGetMainWnd(), &ctx)) return nullptr;  // the frame deleted itself
  // Number the frames of a document that has more than one.
  if (doc) {
    std::vector<CFrameWnd*> frames;
    for (CView* v : doc->GetViews())
      if (CFrameWnd* f = v->GetParentFrame(); f && std::find(frames.begin(), frames.end(), f) == frames.end())
        frames.push_back(f);
    if (frames.size() > 1)
      for (size_t i = 0; i < frames.size(); ++i) {
        frames[i]->m_nWindow = UINT(i + 1);
        frames[i]->OnUpdateFrameTitle(TRUE);
      }
  }
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
  frame->InitialUpdateFrame(doc, makeVisible);
}

CDocument* CDocTemplate::OpenDocumentFile(const char* path, BOOL makeVisible) {
  CDocument* doc = CreateNewDocument();
  if (!doc) {
    AfxMessageBox(61700);
    return nullptr;
  }
  bool autoDelete = doc->m_bAutoDelete;
  // Auto-delete stays off while the frame is built, so views coming and going cannot delete the
  // document; if building fails, it is deleted explicitly below.
  doc->m_bAutoDelete = FALSE;
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  if (!frame) {
    AfxMessageBox(61700);
    delete doc;
    return nullptr;
  }
  if (!path) {
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      frame->DestroyWindow();
      return nullptr;
    }
    // The count rises only after OnNewDocument succeeds, so a failed new document uses no number.
    ++m_nUntitledCount;
  } else {
    if (!doc->OnOpenDocument(path)) {
      frame->DestroyWindow();
      return nullptr;
    }
    doc->SetPathName(path);
  }
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
  std::u16string name;
  if (!GetDocString(name, docName) || name.empty()) name = AfxLoadString(61701);
  // With m_nUntitledCount 0 and the name "Doc", the title becomes "Doc1".
  doc->SetTitle(name + QString::number(m_nUntitledCount + 1).toStdU16String());
}

BOOL CDocTemplate::GetDocString(std::u16string& out, DocStringIndex index) const {
  std::u16string s = AfxLoadString(m_nIDResource);
  out.clear();
  size_t start = 0;
  // Each step skips one '\n': index docName (1) of "A\nB\nC" gives "B". A field that is missing or
  // empty returns FALSE.
  for (int i = 0; i < int(index); ++i) {
    size_t nl = s.find(u'\n', start);
    if (nl == std::u16string::npos) return FALSE;
    start = nl + 1;
  }
  if (start > s.size()) return FALSE;
  size_t end = s.find(u'\n', start);
  out = s.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
  return !out.empty();
}

void CDocTemplate::AddDocument(CDocument* doc) {
  // A document moved from another template is first removed from that template's list, so it
  // belongs to one list only.
  if (doc->m_pDocTemplate && doc->m_pDocTemplate != this) doc->m_pDocTemplate->RemoveDocument(doc);
  doc->m_pDocTemplate = this;
  if (std::find(m_docs.begin(), m_docs.end(), doc) == m_docs.end()) m_docs.push_back(doc);
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
  std::erase(m_docs, doc);
  if (doc->m_pDocTemplate == this) doc->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::GetNextDoc(POSITION& pos) const {
  if (pos == 0 || pos > m_docs.size()) {
    pos = 0;
    return nullptr;
  }
  CDocument* d = m_docs[pos - 1];
  pos = pos < m_docs.size() ? pos + 1 : 0;
  return d;
}

BOOL CDocTemplate::SaveAllModified() {
  // The first Cancel stops the walk and returns FALSE, and documents saved before it stay saved.
  for (CDocument* d : std::vector<CDocument*>(m_docs))
    if (!d->SaveModified()) return FALSE;
  return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  while (!m_docs.empty()) {
    CDocument* d = m_docs.back();
    // Auto-delete is forced so each pass removes the last document, either by itself or through
    // the delete below, whose destructor calls RemoveDocument.
    d->m_bAutoDelete = TRUE;
    d->OnCloseDocument();
    if (!m_docs.empty() && m_docs.back() == d) delete d;  // it was not set to delete itself
  }
}

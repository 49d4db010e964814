// Documents and document templates.
#pragma once

#include <string>
#include <vector>

#include "platform/CmdTarget.h"

class CView;
class CFrameWnd;
class CDocTemplate;
struct CCreateContext;

using POSITION = uintptr_t;  // 0 ends an iteration

enum : UINT {
  ID_FILE_NEW = 57600, ID_FILE_OPEN = 57601, ID_FILE_CLOSE = 57602, ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604, ID_FILE_MRU_FILE1 = 57616, ID_FILE_MRU_LAST = 57631,
  ID_EDIT_UNDO = 57643, ID_EDIT_REDO = 57644, ID_WINDOW_NEW = 57648, ID_APP_EXIT = 57665
};

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  CDocument();
  ~CDocument() override;

  // Paths are UTF-8; titles are window text.
  const std::string& GetPathName() const { return m_strPathName; }
  // Sets the path and the title (the file name); adds the path to the recent-file list when asked.
  virtual void SetPathName(const std::string& path, BOOL addToMRU = TRUE);
  const std::u16string& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const std::u16string& title);
  virtual BOOL IsModified() const { return m_bModified; }
  virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified != FALSE; }
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  // Views.
  void AddView(CView* view);
  void RemoveView(CView* view);
  const std::vector<CView*>& GetViews() const { return m_views; }
  POSITION GetFirstViewPosition() const { return m_views.empty() ? 0 : 1; }
  CView* GetNextView(POSITION& pos) const;
  virtual void OnChangedViewList();
  // Tells every view but sender what changed.
  void UpdateAllViews(CView* sender, LPARAM lHint = 0, CObject* pHint = nullptr);

  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(const std::string& path) { return FALSE; }
  virtual BOOL OnSaveDocument(const std::string& path) { return FALSE; }
  virtual void DeleteContents() {}
  // Saves to path, or asks for one when path is empty (the hook
  // DoPromptPathName decides). Returns whether it saved.
  virtual BOOL DoSave(const std::string& path, BOOL replace = TRUE);
  virtual BOOL DoFileSave();
  virtual BOOL DoPromptPathName(std::string& path) { return FALSE; }
  // Asks "Save changes to ...?" for a modified document: Yes saves, No drops, Cancel keeps it open.
  virtual BOOL SaveModified();
  virtual BOOL CanCloseFrame(CFrameWnd* frame);
  // Closes every frame of the document and deletes it when it deletes itself.
  virtual void OnCloseDocument();
  virtual void PreCloseFrame(CFrameWnd* frame) {}

  void OnFileSave() { DoFileSave(); }
  void OnFileSaveAs() { DoSave(std::string()); }
  void OnFileClose();

  BOOL m_bAutoDelete = TRUE;
  CDocTemplate* m_pDocTemplate = nullptr;

 protected:
  std::string m_strPathName;
  std::u16string m_strTitle;
  bool m_bModified = false;
  std::vector<CView*> m_views;
  bool m_bClosing = false;

  DECLARE_MESSAGE_MAP()
};

enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  CDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
               const CRuntimeClass* viewClass);
  ~CDocTemplate() override;

  virtual CDocument* CreateNewDocument();
  // A frame with its view for doc; other is a frame whose kind to copy (New Window), or null.
  virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
  // A new untitled document when path is null; otherwise opened with OnOpenDocument.
  virtual CDocument* OpenDocumentFile(const char* path, BOOL makeVisible = TRUE);
  // "Untitled" or the document string's name, numbered from 1.
  virtual void SetDefaultTitle(CDocument* doc);
  // One field of the template's document string ("\n"-separated, from the string table).
  virtual BOOL GetDocString(std::u16string& out, DocStringIndex index) const;

  void AddDocument(CDocument* doc);
  void RemoveDocument(CDocument* doc);
  const std::vector<CDocument*>& GetDocuments() const { return m_docs; }
  POSITION GetFirstDocPosition() const { return m_docs.empty() ? 0 : 1; }
  CDocument* GetNextDoc(POSITION& pos) const;
  BOOL SaveAllModified();
  void CloseAllDocuments(BOOL endSession);

  UINT m_nIDResource;
  UINT m_nUntitledCount = 0;
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;

 protected:
  std::vector<CDocument*> m_docs;
};

class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)
 public:
  using CDocTemplate::CDocTemplate;
};

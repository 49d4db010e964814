// The project window: a list with one row per free read and one per contig.
// Each row carries an item that answers the list's questions and performs
// the row's operations; a read opened from its row gets a sequence window
// whose edits come back into the read when it closes or the project saves.
#pragma once

#include <list>
#include <string>

#include "assembly/model/ProjectModel.h"
#include "platform/ListCtrl.h"
#include "seqwin/TraceDoc.h"

class CSeqProject;

class CProjectItem {
 public:
  explicit CProjectItem(CSeqProject* project) : m_pProject(project) {}
  virtual ~CProjectItem() = default;
  virtual CContigMember* GetMember() const = 0;
  virtual CContig* GetContig() const = 0;
  virtual void GetColumnText(int column, std::u16string& text) const = 0;
  virtual void Rename(const std::u16string& label) = 0;
  virtual void Open() = 0;
  virtual void CloseDocument() = 0;
  virtual void TakeBackEdits() = 0;
  virtual void CheckModified() {}
  virtual bool IsContig() const = 0;
  virtual int64_t GetLength() const = 0;
  virtual void OnDocumentClosing() {}

  CSeqProject* m_pProject;
};

class CProjectItemSeq : public CProjectItem {
 public:
  CProjectItemSeq(CSeqProject* project, CContigMember* member) : CProjectItem(project), m_pMember(member) {}
  ~CProjectItemSeq() override;
  CContigMember* GetMember() const override { return m_pMember; }
  CContig* GetContig() const override { return nullptr; }
  void GetColumnText(int column, std::u16string& text) const override;
  void Rename(const std::u16string& label) override;
  void Open() override;
  void CloseDocument() override;
  void TakeBackEdits() override;
  void CheckModified() override;
  bool IsContig() const override { return false; }
  int64_t GetLength() const override { return m_pMember->m_read.GetLength(); }
  void OnDocumentClosing() override;

  CContigMember* m_pMember;
  CAssemblyTraceDoc* m_pDocument = nullptr;
};

class CProjectItemContig : public CProjectItem {
 public:
  CProjectItemContig(CSeqProject* project, std::list<CContig>::iterator pos) : CProjectItem(project), m_contigPos(pos) {}
  CContigMember* GetMember() const override { return m_contigPos->m_pFirstMember; }
  CContig* GetContig() const override { return &*m_contigPos; }
  void GetColumnText(int column, std::u16string& text) const override;
  void Rename(const std::u16string& label) override;
  void Open() override;
  void CloseDocument() override {}
  void TakeBackEdits() override {}
  bool IsContig() const override { return true; }
  int64_t GetLength() const override { return m_contigPos->m_consensus.GetLength(); }

  std::list<CContig>::iterator m_contigPos;
};

class CProjectView : public CListView {
  DECLARE_DYNCREATE(CProjectView)
 public:
  CProjectView();
  ~CProjectView() override;

  CSeqProject* GetDocument() const;
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM lHint, CObject* pHint) override;
  // The position pane of the sequence windows means nothing here.
  void OnSetFocus(CWnd* old) override;
  // The row items go while the project is still whole: closing a read's
  // window takes its edits back into the project's read.
  void PostNcDestroy() override;

  CProjectItemSeq* AddSequenceRow(CContigMember* m);
  void AddContigRow(std::list<CContig>::iterator pos);
  CProjectItem* GetRowItem(int row) const;
  void DeleteRowItems();
  // Adds one file's reads with their rows; a failure is logged.
  void AddOneFile(const std::string& path);
  // Trims the reads just added, side by side.
  void TrimAddedReads();
  void FitColumns();

  void OpenSelected();
  void RemoveSelected();
  void OnSelectAll();
  void OnEditPaste();
  void OnUpdateEditPaste(CCmdUI* ui);
  void OnAddFiles();
  void OnCreateNewSequence();
  void OnDisassembleContigs();
  void OnRetrimSelected();
  void OnExportSelectedContigs();
  void OnFileInformation();
  void OnUpdateNeedsSelection(CCmdUI* ui);
  void OnUpdateExportContigs(CCmdUI* ui);
  void OnUpdateDisassemble(CCmdUI* ui);
  void OnUpdateRetrim(CCmdUI* ui);
  void OnAssembleSelected();
  void OnAssembleAll();
  void OnUpdateAssembleSelected(CCmdUI* ui);
  void OnUpdateAssembleAll(CCmdUI* ui);
  // Sorts by a column as a header click does.
  void SortByColumn(int column);

  void OnGetDispInfo(NMHDR* hdr, LRESULT* result);
  void OnEndLabelEdit(NMHDR* hdr, LRESULT* result);
  void OnColumnClick(NMHDR* hdr, LRESULT* result);
  void OnDblClk(NMHDR* hdr, LRESULT* result);
  void OnListKeyDown(NMHDR* hdr, LRESULT* result);

  int m_sortDirection[5] = {1, 1, 1, 1, 1};

 private:
  // The rows a command takes: every row when the list has one, else the
  // selected ones.
  std::vector<int> RowsTaken() const;
  bool AnyTakenRow(bool contig) const;
  void DeleteRow(int row);

  DECLARE_MESSAGE_MAP()
};

class CProjectFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CProjectFrame)
 public:
  int OnCreate(CCreateContext* context) override;
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override;
  void PostNcDestroy() override;
};

void RegisterProjectTemplates();
// Makes the shell register the project templates at their place.
void InstallProjectWindows();

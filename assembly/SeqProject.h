// The sequencing project document: the project data of assembly/model with
// the document's part (views, hints, the modified flag, saving).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "assembly/model/ProjectAssembly.h"
#include "assembly/model/ProjectModel.h"
#include "shell/DalvicDoc.h"

class CSeqProject : public CDalvicDoc, public CSeqProjectCore {
  DECLARE_DYNCREATE(CSeqProject)
 public:
  CSeqProject();
  ~CSeqProject() override;

  void LoadFromInputFile(CInputFile& file) override;
  BOOL CanLock() override { return TRUE; }

  BOOL IsModified() const override { return IsProjectModified(); }
  void SetModifiedFlag(BOOL modified = TRUE) override;
  BOOL SaveModified() override;
  BOOL DoSave(const std::string& path, BOOL replace = TRUE) override;

  // Writes the project to path through a temporary file beside it that
  // replaces path only when complete; throws CFileException, leaving path as
  // it was.
  void SaveProjectFile(const std::string& path);

  // Project/Assemble All (all) and Assemble Selected: the rows taking part
  // are assembled under the progress dialog.
  void Assemble(IAssemblyRows& rows, bool all);
  // The user's consensus edits kept by the last run.
  std::vector<ConsensusEditList> m_keptEdits;

  // CSeqProjectCore hooks. While the assembler works on its own thread the
  // views are not told and the flag is set once the run is over.
  void SendHint(int lHint, CObject* pHint) override {
    if (!m_bAssembling) UpdateAllViews(nullptr, lHint, pHint);
  }
  void MarkModified() override {
    if (!m_bAssembling) SetModifiedFlag(TRUE);
  }
  void ContigHistoryChanged() override {
    if (!m_bAssembling) CDalvicDoc::SetModifiedFlag(IsProjectModified());
  }
  void LogMessage(const std::u16string& text) override;
  bool ConfirmManyRecords(const std::u16string& text) override;

 private:
  std::atomic<bool> m_bAssembling{false};
};

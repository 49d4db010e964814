// The sequencing project document: the project data of assembly/model with
// the document's part (views, hints, the modified flag, saving).
#pragma once

#include <string>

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

  // CSeqProjectCore hooks.
  void SendHint(int lHint, CObject* pHint) override { UpdateAllViews(nullptr, lHint, pHint); }
  void MarkModified() override { SetModifiedFlag(TRUE); }
  void LogMessage(const std::u16string& text) override;
  bool ConfirmManyRecords(const std::u16string& text) override;
};

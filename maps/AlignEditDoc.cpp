#include "maps/AlignEditDoc.h"

#include "appcore/LogDocument.h"
#include "maps/AlignEditView.h"
#include "platform/App.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "seqdata/SeqInfo.h"
#include "shell/CommonDialogs.h"
#include "shell/OpenPath.h"

IMPLEMENT_DYNAMIC(CAlignEditDoc, CUndoableDoc)
IMPLEMENT_DYNCREATE(CNucAlignEditDoc, CAlignEditDoc)
IMPLEMENT_DYNCREATE(CProtAlignEditDoc, CAlignEditDoc)

CAlignEditDoc::CAlignEditDoc(bool protein) : m_rows(protein) {
  // Without a lock button a locked alignment could be edited but never
  // undone; alignments always start unlocked.
  m_bLocked = false;
}

CAlignEditDoc::~CAlignEditDoc() = default;

void CAlignEditDoc::LoadFromInputFile(CInputFile& file) {
  m_rows.Read(file);
  SetTitle(GetFileTitleWithoutExt(file.GetFilePath()));
}

BOOL CAlignEditDoc::OnSaveDocument(const std::string& path) {
  TempSaveFile rec;
  rec.pending = true;
  rec.target = path;
  try {
    if (!PrepareTempSaveFile(rec)) return FALSE;
    CSaveFile file(rec.target, rec.temp);
    m_rows.Write(file);
    file.Commit();
  } catch (const CException& e) {
    LogException(e);
    return FALSE;
  }
  // Only a committed file moves the saved mark.
  MarkSaved();
  return TRUE;
}

BOOL CAlignEditDoc::DoPromptPathName(std::string& path) {
  std::string initial = m_strPathName;
  if (initial.empty()) initial = Utf16ToUtf8(m_strTitle) + ".gln";
  const int type = m_rows.IsProtein() ? kFileProtAlignment : kFileNucAlignment;
  CSaveDialog dlg({{u"Alignment File (*.gln)", u"*.gln"}}, {type}, type, initial);
  if (dlg.DoModal() != IDOK) return FALSE;
  path = dlg.GetPathName();
  return TRUE;
}

bool CAlignEditDoc::ImportClustalAln(const std::string& path) {
  if (!m_rows.ImportClustalAln(path)) return false;
  UpdateAllViews(nullptr, 1, nullptr);
  SetModifiedFlag(TRUE);
  return true;
}

bool CAlignEditDoc::InsertGap(int column) {
  if (!m_rows.InsertGap(column, m_undo)) return false;
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr, 0, nullptr);
  return true;
}

bool CAlignEditDoc::DeleteGap(int column) {
  if (!m_rows.DeleteGap(column, m_undo)) return false;
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr, 0, nullptr);
  return true;
}

void CAlignEditDoc::DragResidue(int anchorColumn, int anchorRow, int target) {
  if (!m_rows.DragResidue(anchorColumn, anchorRow, target, m_undo)) return;
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr, 0, nullptr);
}

void CAlignEditDoc::EndDrag() {
  m_rows.EndDrag(m_undo);
  // A drag that came back to where it started took its record away: when
  // that leaves the history at its saved mark, the rows are as saved again.
  if (m_undo.IsAtSaved()) SetModifiedFlag(FALSE);
}

void RegisterAlignTemplates() {
  g_pNucAlignTemplate = new CMultiDocTemplate(187, RUNTIME_CLASS(CNucAlignEditDoc), RUNTIME_CLASS(CAlignEditFrame),
                                              RUNTIME_CLASS(CAlignEditView));
  AfxGetApp()->AddDocTemplate(g_pNucAlignTemplate);
  g_pProtAlignTemplate = new CMultiDocTemplate(187, RUNTIME_CLASS(CProtAlignEditDoc), RUNTIME_CLASS(CAlignEditFrame),
                                               RUNTIME_CLASS(CAlignEditView));
  AfxGetApp()->AddDocTemplate(g_pProtAlignTemplate);
}

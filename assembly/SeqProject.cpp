#include "assembly/SeqProject.h"

#include <cstdio>

#include "appcore/ActivityMask.h"
#include "appcore/LogDocument.h"
#include "platform/App.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text.h"
#include "shell/CommonDialogs.h"
#include "shell/OpenPath.h"

IMPLEMENT_DYNCREATE(CSeqProject, CDalvicDoc)

CSeqProject::CSeqProject() = default;
CSeqProject::~CSeqProject() = default;

void CSeqProject::LoadFromInputFile(CInputFile& file) {
  CSeqProjectCore::LoadFromInputFile(file);
  if (file.m_nFileType == kFileFastaNuc || file.m_nFileType == kFileFastq || file.m_nFileType == kFileSff) {
    if (!m_strImportPath.empty()) SetPathName(m_strImportPath, FALSE);
    else m_strPathName.clear();
  }
  SetTitle(m_strLoadedTitle);
  // A freshly loaded or imported project has nothing to save yet, except
  // an import, which exists only in memory.
  bool imported = file.m_nFileType != kFileProject;
  m_bChanged = imported;
  m_bModified = imported;
}

void CSeqProject::SetModifiedFlag(BOOL modified) {
  m_bChanged = modified != FALSE;
  CDalvicDoc::SetModifiedFlag(modified);
}

BOOL CSeqProject::SaveModified() {
  UpdateAllViews(nullptr, 8, nullptr);
  return CDalvicDoc::SaveModified();
}

void CSeqProject::SaveProjectFile(const std::string& path) {
  CSaveFile out(path);
  WriteProject(out);
  out.Commit();
}

BOOL CSeqProject::DoSave(const std::string& path, BOOL replace) {
  std::string target = path;
  if (!target.empty()) {
    TempSaveFile rec;
    rec.pending = true;
    rec.target = target;
    try {
      if (PrepareTempSaveFile(rec)) {
        CSaveFile out(rec.target, rec.temp);
        out.KeepCopyIfNotReplaced();
        WriteProject(out);
        try {
          out.Commit();
        } catch (CFileException& e) {
          if (e.m_strKeptCopy.empty()) throw;
          // The complete project stands beside the old file: the document
          // goes on under that name.
          CLogDocument::AddMessage(g_pLogDoc, u"Cannot rename temporary file. This file is now saved as \"%s\"\r\n",
                                   {std::u16string_view(Utf8ToUtf16(e.m_strKeptCopy))});
          SetPathName(e.m_strKeptCopy, TRUE);
        }
        MarkProjectSaved();
        CDalvicDoc::SetModifiedFlag(FALSE);
        return TRUE;
      }
    } catch (const CException& e) {
      LogException(e);
      return FALSE;
    }
  }
  std::string initial = m_strPathName.empty() ? Utf16ToUtf8(m_strTitle) : m_strPathName;
  size_t slash = initial.rfind('/');
  std::string name = slash == std::string::npos ? initial : initial.substr(slash + 1);
  if (name.size() >= 4) {
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".gpj") name.resize(name.size() - 4);
  }
  if (!name.empty() && name.back() == '.') name.pop_back();
  std::string chosen;
  {
    CActivityScope activity(ActivityBitMask(kActFileDialog));
    CSaveDialog dlg({{u"Project File (*.gpj)", u"*.gpj"}}, {kFileProject}, kFileProject,
                    (slash == std::string::npos ? std::string() : initial.substr(0, slash + 1)) + name);
    if (dlg.DoModal() != IDOK) return FALSE;
    chosen = dlg.GetPathName();
  }
  try {
    SaveProjectFile(chosen);
  } catch (const CException& e) {
    LogException(e);
    return FALSE;
  }
  if (replace) SetPathName(chosen, TRUE);
  MarkProjectSaved();
  CDalvicDoc::SetModifiedFlag(FALSE);
  return TRUE;
}

void CSeqProject::LogMessage(const std::u16string& text) {
  CLogDocument::AddMessage(g_pLogDoc, u"%s", {std::u16string_view(text)});
}

bool CSeqProject::ConfirmManyRecords(const std::u16string& text) {
  return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

/*
 * Ties the sequencing project's data to the document framework: loading a project or an imported
 * read file, keeping the modified flag, saving, and the Project menu commands. DoSave first writes
 * straight to the target through a temporary file. A file whose traces were found damaged on load
 * is never written over, so saving that file falls through to a Save As dialog that refuses it.
 * The commands change the core's fields, notify the views through UpdateAllViews with a hint, and
 * mark the document modified. The document closes once no CProjectView is left among its views.
 */
#include "assembly/SeqProject.h"

#include <cstdio>
#include <filesystem>

#include "appcore/ActivityMask.h"
#include "appcore/LogDocument.h"
#include "platform/App.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text.h"
#include "shell/CommonDialogs.h"
#include "shell/OpenPath.h"
#include "assembly/ProjectView.h"
#include "appcore/AppSettings.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqDialogs.h"
#include <strings.h>

namespace {
// Builds the one message used both in the log on load and in the refusal of the save dialog, so
// both name the same read and file.
std::u16string DamagedTraceText(const std::u16string& read, const std::string& path) {
  return FormatText(u"The trace of read \"%s\" in \"%s\" is damaged. The read opens without its trace; "
                    u"save the project under a new name.",
                    {std::u16string_view(read), std::u16string_view(Utf8ToUtf16(path))});
}

// Two names of one file (another spelling, a link), or one name.
bool SameFile(const std::string& a, const std::string& b) {
  // Passing ec selects the non-throwing overload of equivalent: if either path does not exist (a
  // new save name), it returns false instead of throwing.
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}
}  // namespace

IMPLEMENT_DYNCREATE(CSeqProject, CDalvicDoc)

BEGIN_MESSAGE_MAP(CSeqProject, CDalvicDoc)
  ON_COMMAND(ID_PROJECT_SETTINGS, OnProjectSettings)
  ON_COMMAND(ID_PROJECT_EXPORT, OnExport)
  ON_UPDATE_COMMAND_UI(ID_PROJECT_EXPORT, OnUpdateExport)
  ON_COMMAND(ID_EDIT_GENETIC_CODE, OnGeneticCode)
  ON_COMMAND(ID_PROJECT_NOTHING, OnNothing)
END_MESSAGE_MAP()

CSeqProject::CSeqProject() = default;
CSeqProject::~CSeqProject() = default;

void CSeqProject::LoadFromInputFile(CInputFile& file) {
  CSeqProjectCore::LoadFromInputFile(file);
  // Read imports (FASTA, FASTQ, SFF) take the import path when one is set; otherwise the document
  // has no path, so its first save asks for a name.
  if (file.m_nFileType == kFileFastaNuc || file.m_nFileType == kFileFastq || file.m_nFileType == kFileSff) {
    if (!m_strImportPath.empty()) SetPathName(m_strImportPath, FALSE);
    else m_strPathName.clear();
  }
  SetTitle(m_strLoadedTitle);
  // A freshly loaded or imported project has nothing to save yet, except
  // an import, which exists only in memory.
  bool imported = file.m_nFileType != kFileProject;
  // For example, a FASTQ import sets both flags true, while opening a .gpj file sets both false.
  m_bChanged = imported;
  m_bModified = imported;
  for (const std::u16string& read : m_damagedTraceReads)
    CLogDocument::AddMessage(g_pLogDoc, u"%s\r\n",
                             {std::u16string_view(DamagedTraceText(read, file.GetFilePath()))});
}

// m_bChanged mirrors the flag before the framework sees it.
void CSeqProject::SetModifiedFlag(BOOL modified) {
  m_bChanged = modified != FALSE;
  CDalvicDoc::SetModifiedFlag(modified);
}

BOOL CSeqProject::SaveModified() {
  UpdateAllViews(nullptr, 8, nullptr);
  return CDalvicDoc::SaveModified();
}

void CSeqProject::OnChangedViewList() {
  // The loop returns at the first CProjectView found; other view types do not keep the project
  // open.
  for (CView* v : m_views)
    if (dynamic_cast<CProjectView*>(v)) {
      CDalvicDoc::OnChangedViewList();
      return;
    }
  OnCloseDocument();
}

BOOL CSeqProject::CanCloseFrame(CFrameWnd* frame) {
  // Only the project frame asks about saving; other frames, such as contig windows, follow the
  // base rule.
  if (dynamic_cast<CProjectFrame*>(frame)) {
    UpdateAllViews(nullptr, 8, nullptr);
    return SaveModified();
  }
  return CDalvicDoc::CanCloseFrame(frame);
}

void CSeqProject::SaveProjectFile(const std::string& path) {
  // Open read windows hand their edits back before the file is written.
  UpdateAllViews(nullptr, 11, nullptr);
  CSaveFile out(path);
  WriteProject(out);
  out.Commit();
}

BOOL CSeqProject::DoSave(const std::string& path, BOOL replace) {
  std::string target = path;
  // A file with damaged trace blocks is kept as it is: it holds the only
  // copy of the traces this project left out. Save asks for a new name, and
  // the dialog refuses that file's own.
  const std::string damaged = m_damagedTraceReads.empty() ? std::string() : m_strPathName;
  // Clearing target skips the direct write and goes to the dialog. SameFile also catches another
  // spelling of, or a link to, the damaged file.
  if (!damaged.empty() && SameFile(target, damaged)) target.clear();
  if (!target.empty()) {
    TempSaveFile rec;
    rec.pending = true;
    rec.target = target;
    try {
      // If PrepareTempSaveFile returns false, no exception is thrown and the code falls through to
      // the dialog below.
      if (PrepareTempSaveFile(rec)) {
        UpdateAllViews(nullptr, 11, nullptr);
        CSaveFile out(rec.target, rec.temp);
        WriteProject(out);
        CommitDocumentSave(out, *this);
        MarkProjectSaved();
        // The base setter is called directly, so the override's m_bChanged assignment is skipped
        // here.
        CDalvicDoc::SetModifiedFlag(FALSE);
        return TRUE;
      }
    } catch (const CException& e) {
      LogException(e);
      return FALSE;
    }
  }
  // The dialog's starting name is the path, or the title if unsaved, less a ".gpj" in any case and
  // then a final ".". For example, "/data/run1.GPJ" gives the folder "/data/" and the name "run1".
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
    if (!damaged.empty())
      dlg.m_refuse = [&](const std::string& chosenPath) {
        if (!SameFile(chosenPath, damaged)) return false;
        AfxMessageBox(DamagedTraceText(m_damagedTraceReads.front(), damaged), MB_OK | MB_ICONEXCLAMATION);
        return true;
      };
    // On cancel nothing is written and the save reports failure.
    if (dlg.DoModal() != IDOK) return FALSE;
    chosen = dlg.GetPathName();
  }
  try {
    SaveProjectFile(chosen);
  } catch (const CException& e) {
    LogException(e);
    return FALSE;
  }
  // Only a replacing save moves the document to the new path and forgets the damaged reads. A save
  // of a copy keeps both, so later saves still refuse the damaged file.
  if (replace) {
    SetPathName(chosen, TRUE);
    m_damagedTraceReads.clear();
  }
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

bool CSeqProject::IsReadOpen(const CContigMember* m) const {
  // Read windows are the documents of the two read templates whose project
  // row is this project's row of the read.
  for (CDocTemplate* tmpl : {g_pAssemblyTraceTemplate, g_pAssemblySeqTemplate}) {
    // A template may not exist, and documents that are not CAssemblyTraceDoc give a null doc and
    // are skipped.
    if (!tmpl) continue;
    for (POSITION pos = tmpl->GetFirstDocPosition(); pos;) {
      const auto* doc = dynamic_cast<const CAssemblyTraceDoc*>(tmpl->GetNextDoc(pos));
      const CProjectItem* item = doc ? doc->m_pProjectItem : nullptr;
      if (item && item->m_pProject == this && item->GetMember() == m) return true;
    }
  }
  return false;
}

// ------------------------------------------------------------- commands

namespace {
// For example, "/a/b.gpj" gives "b.gpj"; a path without "/" is returned whole.
std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path less a final "." or ".gpj" (any case) of its file name.
std::string WithoutProjectExtension(std::string path) {
  std::string name = FileNameOf(path);
  // Only one suffix is removed. For example, "x/Run.GPJ" becomes "x/Run" and "x/Run." becomes
  // "x/Run".
  if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".gpj") == 0) path.resize(path.size() - 4);
  else if (!name.empty() && name.back() == '.') path.pop_back();
  return path;
}
}  // namespace

void CSeqProject::OnGeneticCode() {
  // The dialog edits a copy, so a cancel leaves m_nGeneticCode untouched and marks nothing
  // modified.
  int code = m_nGeneticCode;
  if (!RunGeneticCodeDialog(code)) return;
  m_nGeneticCode = code;
  UpdateAllViews(nullptr, 0, nullptr);
  SetModifiedFlag(TRUE);
}

void RetrimOpenProjects() {
  if (!g_pProjectTemplate) return;
  // Iterates over a copy of the template's document list. Projects whose assembly thread is
  // running are skipped.
  for (CDocument* doc : std::vector<CDocument*>(g_pProjectTemplate->GetDocuments()))
    if (auto* project = dynamic_cast<CSeqProject*>(doc); project && !project->IsAssembling()) project->RetrimVectors();
}

// Export is enabled only while the project holds reads.
void CSeqProject::OnUpdateExport(CCmdUI* ui) { ui->Enable(m_nReadCount != 0); }

void CSeqProject::ExportToFile(const std::string& path, bool fastq) {
  CSaveFile out(path);
  ExportSequences(out, fastq);
  out.Commit();
}

void CSeqProject::OnExport() {
  CActivityScope activity(ActivityBitMask(16));
  std::string initial = m_strPathName.empty() ? Utf16ToUtf8(m_strTitle) : WithoutProjectExtension(m_strPathName);
  std::string path;
  bool fastq = false;
  {
    CActivityScope dialog(ActivityBitMask(kActFileDialog));
    CSaveDialog dlg({{u"FASTA file", u"*.fasta"}, {u"FASTQ file", u"*.fastq"}}, {kFileFastaNuc, kFileFastq},
                    kFileFastaNuc, initial);
    if (dlg.DoModal() != IDOK) return;
    path = dlg.GetPathName();
    // Index 2 is the second filter given, FASTQ; any other index exports FASTA.
    fastq = dlg.GetFilterIndex() == 2;
  }
  try {
    ExportToFile(path, fastq);
  } catch (const CException& e) {
    // An export failure is only logged; the document's state and flags are not changed.
    LogException(e);
  }
}

void CSeqProject::OnProjectSettings() {
  CProjectSettingsValues v;
  v.name = m_strPathName.empty() ? m_strTitle : Utf8ToUtf16(FileNameOf(m_strPathName));
  v.trimVector = m_bTrimVector;
  v.trimFixed = m_bTrimFixed;
  v.trimByQuality = m_bTrimByQuality;
  v.trim5 = m_nTrim5;
  v.trim3 = m_nTrim3;
  v.trimWindow = m_nTrimWindow;
  v.trimQuality = m_nTrimQuality;
  v.minOverlap = m_nMinOverlap;
  v.match = m_nMatch;
  v.mismatch = m_nMismatch;
  v.gapOpen = m_nGapOpen;
  v.gapExtension = m_nGapExtension;
  v.margin = m_nReferenceMargin;
  v.useIupac = m_bUseIupac;
  v.minDeltaQ = m_nMinDeltaQ;
  v.naming = m_nContigNaming;
  if (m_pReference) v.referencePath = m_pReference->m_path;
  // The dialog edits a copy. If the defaulted == finds no field changed, even after OK, nothing is
  // applied and the project stays unmodified.
  CProjectSettingsValues chosen = v;
  CView* parent = m_views.empty() ? nullptr : m_views.front();
  if (!RunProjectSettingsDialog(chosen, parent)) return;
  if (chosen == v) return;
  ApplySettings(chosen);
}

void CSeqProject::ApplySettings(const CProjectSettingsValues& v) {
  const std::u16string oldName = m_strPathName.empty() ? m_strTitle : Utf8ToUtf16(FileNameOf(m_strPathName));
  // Compared before the assignment below, so hint 4 goes out only when the naming actually
  // changes.
  const bool namingChanged = v.naming != m_nContigNaming;
  m_bTrimVector = v.trimVector;
  m_bTrimFixed = v.trimFixed;
  m_bTrimByQuality = v.trimByQuality;
  m_nTrim5 = v.trim5;
  m_nTrim3 = v.trim3;
  m_nTrimWindow = v.trimWindow;
  m_nTrimQuality = v.trimQuality;
  m_nMinOverlap = v.minOverlap;
  m_nMatch = v.match;
  m_nMismatch = v.mismatch;
  m_nGapOpen = v.gapOpen;
  m_nGapExtension = v.gapExtension;
  m_nReferenceMargin = v.margin;
  m_bUseIupac = v.useIupac;
  // Clamped to at least 1: for example, 0 or -3 becomes 1.
  m_nMinDeltaQ = std::max(v.minDeltaQ, 1);
  m_nContigNaming = v.naming;
  if (namingChanged) UpdateAllViews(nullptr, 4, nullptr);
  if (v.name != oldName) {
    if (!m_strPathName.empty()) {
      std::string error;
      // A saved project's file is renamed on disk, and the title follows only when that succeeds.
      // On failure, the path and title stay as they were and the error is logged.
      std::string moved = RenameProjectFile(m_strPathName, v.name, error);
      if (!moved.empty()) {
        SetPathName(moved, TRUE);
        SetTitle(v.name);
      } else {
        CLogDocument::AddMessage(g_pLogDoc, u"Cannot rename project - %s",
                                 {std::u16string_view(Utf8ToUtf16(error))});
      }
    } else {
      SetTitle(v.name);
    }
  }
  // ReplaceReference runs whenever no reference is loaded or its path differs, including with an
  // empty referencePath.
  const bool same = m_pReference && m_pReference->m_path == v.referencePath;
  if (!same) {
    std::u16string error;
    if (!ReplaceReference(Utf16ToUtf8(v.referencePath), error))
      CLogDocument::AddMessage(g_pLogDoc, u"Cannot open reference sequence: %s\r\n", {std::u16string_view(error)});
  }
  // With no reference left, the margin from the dialog is overridden with -1, the same value as
  // CProjectSettingsValues' default.
  if (!m_pReference) m_nReferenceMargin = -1;
  // Every applied change marks the project modified and sends hint 10 to all views.
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr, 10, nullptr);
}

// The sequencing project document: the project data of assembly/model with
// the document's part (views, hints, the modified flag, saving).
#pragma once

#include <atomic>
#include <functional>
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
  // The project closes with its last list window; its contig windows alone
  // do not keep it.
  void OnChangedViewList() override;
  BOOL CanCloseFrame(CFrameWnd* frame) override;

  void OnProjectSettings();
  void OnExport();
  void OnUpdateExport(CCmdUI* ui);
  void OnNothing() {}
  void OnGeneticCode();
  // Brings the contig's window to the top, or opens one.
  void OpenContigWindow(CContig* contig);
  // Project/Export into path: FASTQ when fastq, else FASTA; through a
  // temporary file that replaces path only when complete.
  void ExportToFile(const std::string& path, bool fastq);
  // Applies what the settings dialog returned (see CProjectSettingsValues).
  void ApplySettings(const struct CProjectSettingsValues& values);

  // Writes the project to path through a temporary file beside it that
  // replaces path only when complete; throws CFileException, leaving path as
  // it was.
  void SaveProjectFile(const std::string& path);

  // Project/Assemble All (all) and Assemble Selected: the rows taking part
  // are assembled under the progress dialog.
  void Assemble(IAssemblyRows& rows, bool all);
  // Tests reach the assembler of a run the window starts through this
  // (its hooks, say): called with the job before the run starts.
  static std::function<void(CAssemblyJob& job)> s_testJobHook;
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
  // File/Export To Editor of a contig window: the consensus without gaps in
  // a new nucleotide sequence window named after the contig.
  CDocument* ExportToEditor(CContig& contig);
  // Export Alignment...: the contig's alignment text in a new text window.
  CDocument* ShowAlignmentText(const CContig& contig, uint32_t basesPerLine, bool consensusNumbers,
                               bool fragmentNumbers);
  bool ConfirmManyRecords(const std::u16string& text) override;
  bool IsReadOpen(const CContigMember* m) const override;
  // True while an assembly run's job thread owns the reads and contigs.
  bool IsAssembling() const { return m_bAssembling; }

  DECLARE_MESSAGE_MAP()

 private:
  std::atomic<bool> m_bAssembling{false};
};

// After the vector and adapter list changed: every open project searches
// its reads' vector ends again (a project being assembled is left alone).
void RetrimOpenProjects();

// The values the settings dialog shows and returns.
struct CProjectSettingsValues {
  bool trimVector = false, trimFixed = false, trimByQuality = false, useIupac = false;
  int margin = -1, naming = 0;
  std::u16string name, referencePath;
  int trim5 = 0, trim3 = 0, trimWindow = 0, trimQuality = 0, minOverlap = 0, match = 0, mismatch = 0,
      minDeltaQ = 0, gapOpen = 0, gapExtension = 0;
  bool operator==(const CProjectSettingsValues&) const = default;
};

// The "Project Information" dialog on a project.
void ShowProjectInformation(CSeqProject* project, CWnd* parent);
// The twelve texts of the information dialog, in the order of its controls
// 1158, 1192 .. 1201.
std::vector<std::u16string> ProjectInformationTexts(const CSeqProject& project);
// Runs the settings dialog on values; true on OK.
bool RunProjectSettingsDialog(CProjectSettingsValues& values, CWnd* parent);

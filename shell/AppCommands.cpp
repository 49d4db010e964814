// The application's commands that belong to no window: File/New, the
// Options dialogs, Window/Close All, Help/Contents and Help/About.
#include "shell/AppCommands.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <unistd.h>

#include "appcore/ActivityMask.h"
#include "appcore/Undo.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "shell/ColorsDlg.h"
#include "shell/DalvicApp.h"
#include "shell/DalvicDoc.h"
#include "shell/DefaultsPages.h"
#include "shell/LogWindow.h"
#include "shell/OpenPath.h"
#include "shell/DialogForms.h"
#include "shell/HelpWindow.h"
#include "ui_AboutDlg.h"
#include "platform/core/Version.h"

// Each hook stays null until the windows that own the feature install it, and every caller here
// checks for null before calling.
void (*g_pfnPrepareNewSequence)(CDocument* doc, CFrameWnd* frame) = nullptr;
void (*g_pfnImportRebaseFile)() = nullptr;
void (*g_pfnRestrictionEnzymesDialog)() = nullptr;

namespace {

constexpr LPARAM kTraceScaleFlags = 0x80;

// `access` with `R_OK` answers for this process's rights, so a file that exists but cannot be read
// counts as absent.
bool IsFile(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

class CAboutDlg : public CDialog {
 public:
  CAboutDlg() : CDialog(IDD_ABOUTBOX, AfxGetMainWnd()) { RegisterDialogForm<Ui::AboutDlg>(IDD_ABOUTBOX); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // A form without a label of that name is left as it is; `findChild` then returns null.
    if (auto* icon = GetWidget()->findChild<QLabel*>(QStringLiteral("icon")))
      icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    if (auto* version = GetWidget()->findChild<QLabel*>(QStringLiteral("version")))
      version->setText(QStringLiteral("Tessarin Version %1").arg(QString::fromLatin1(kTessarinVersion)));
    return TRUE;
  }
};

}  // namespace

void RedrawAllDocuments() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  for (const auto& tmpl : app->GetTemplates())
    for (CDocument* doc : std::vector<CDocument*>(tmpl->GetDocuments())) doc->UpdateAllViews(nullptr, 0, nullptr);
}

void SendTraceScaleHint(CDocTemplate* tmpl) {
  if (!tmpl) return;
  for (CDocument* doc : std::vector<CDocument*>(tmpl->GetDocuments())) {
    // Every document gets a fresh hint carrying only `kTraceScaleFlags` in its first field.
    CUpdateRange hint{int32_t(kTraceScaleFlags)};
    doc->UpdateAllViews(nullptr, 0, &hint);
  }
}

// Templates that are still null are passed on too; `SendTraceScaleHint` skips them.
void BroadcastTraceScaleHint() {
  // Contig windows' chromatograms follow too, after the others.
  for (CDocTemplate* tmpl : {g_pProjectTemplate, g_pTraceSeqTemplate, g_pAbiSeqTemplate, g_pScfSeqTemplate,
                             g_pZtrSeqTemplate, g_pAbiTraceTemplate, g_pScfTraceTemplate, g_pZtrTraceTemplate,
                             g_pAssemblyTraceTemplate})
    SendTraceScaleHint(tmpl);
}

std::string FindHelpContents() {
#ifdef TESSARIN_DATA_DIR
  // The installed copy wins over one beside the executable when both exist.
  std::string installed = std::string(TESSARIN_DATA_DIR) + "/help/index.html";
  if (IsFile(installed)) return installed;
#endif
  // With no program path known, the folder is `.`, the current working folder.
  std::string beside = (g_szProgramPath.empty() ? std::string(".") : FolderOfPath(g_szProgramPath)) + "/help/index.html";
  if (IsFile(beside)) return beside;
  return {};
}

// ---------------------------------------------------------------- File/New

void CDalvicApp::NewSequenceDocument(CDocTemplate* tmpl) {
  // A null template and a failed creation both end in the same message.
  CDocument* doc = tmpl ? tmpl->CreateNewDocument() : nullptr;
  if (!doc) {
    AfxMessageBox(IDP_FAILED_TO_CREATE_DOC);
    return;
  }
  CFrameWnd* frame = CreateFrameForNewDocument(tmpl, doc, TRUE);
  // A failed frame returns without a message and without the hook being called.
  if (!frame) return;
  // A new sequence is the user's to type into, whatever "Open locked" says.
  if (auto* dalvic = dynamic_cast<CDalvicDoc*>(doc)) dalvic->m_bLocked = false;
  if (g_pfnPrepareNewSequence) g_pfnPrepareNewSequence(doc, frame);
}

void CDalvicApp::OnFileNewNucleotide() { NewSequenceDocument(g_pNucSeqTemplate); }
void CDalvicApp::OnFileNewProtein() { NewSequenceDocument(g_pProtSeqTemplate); }

void CDalvicApp::OnFileNewProject() {
  if (!g_pProjectTemplate) return;
  // A null path asks the template for a new empty document; the title is set only when one comes
  // back.
  if (CDocument* doc = g_pProjectTemplate->OpenDocumentFile(nullptr, TRUE)) doc->SetTitle(u"Untitled Project");
}

// Each File/New kind is there once its kind of document is built.
void CDalvicApp::OnUpdateFileNewNucleotide(CCmdUI* ui) { ui->Enable(g_pNucSeqTemplate != nullptr); }
void CDalvicApp::OnUpdateFileNewProtein(CCmdUI* ui) { ui->Enable(g_pProtSeqTemplate != nullptr); }
void CDalvicApp::OnUpdateFileNewProject(CCmdUI* ui) { ui->Enable(g_pProjectTemplate != nullptr); }

// ---------------------------------------------------------------- Options

void CDalvicApp::OnOptionsSettings() { RunDefaultSettings(); }

void CDalvicApp::OnOptionsColors() { EditDisplayColors(); }

void CDalvicApp::OnOptionsImportRebase() {
  if (g_pfnImportRebaseFile) g_pfnImportRebaseFile();
}
void CDalvicApp::OnUpdateOptionsImportRebase(CCmdUI* ui) { ui->Enable(g_pfnImportRebaseFile != nullptr); }

void CDalvicApp::OnOptionsEnzymes() {
  if (!g_pfnRestrictionEnzymesDialog) return;
  // The scope object lives until the dialog function returns, so it covers the whole dialog.
  CActivityScope activity(ActivityBitMask(kActRestrictionEnzymes));
  g_pfnRestrictionEnzymesDialog();
}
void CDalvicApp::OnUpdateOptionsEnzymes(CCmdUI* ui) { ui->Enable(g_pfnRestrictionEnzymesDialog != nullptr); }

// ---------------------------------------------------------------- Window, Help

void CDalvicApp::OnWindowCloseAll() {
  for (const auto& tmpl : GetTemplates()) {
    // The log template is matched by pointer against the owning entry in the template list.
    if (tmpl.get() == g_pLogTemplate) {
      // The log lives for the whole run: only its window closes.
      for (CDocument* doc : std::vector<CDocument*>(tmpl->GetDocuments())) doc->OnCloseDocument();
      continue;
    }
    // A cancelled question keeps this template's documents; the next
    // templates are still closed.
    if (tmpl->SaveAllModified()) tmpl->CloseAllDocuments(FALSE);
  }
}

void CDalvicApp::OnHelpContents() {
  // The help bits are set while the help is being shown; "help ever run" stays.
  struct HelpScope {
    // `saved` is read before the constructor body runs, so it holds the bits as they were. For
    // example, with no bits set, help runs with the contents and ever-run bits, and afterwards
    // only ever-run remains. The destructor runs on the early return as well.
    uint64_t saved = g_ActivityMask.load();
    HelpScope() { g_ActivityMask.store(saved | ActivityBitMask(kActHelpContents) | ActivityBitMask(kActHelpEverRun)); }
    ~HelpScope() { g_ActivityMask.store(saved | ActivityBitMask(kActHelpEverRun)); }
  } scope;
  std::string help = FindHelpContents();
  if (help.empty()) {
    AfxMessageBox(u"The help pages of Tessarin are not installed.", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // The pages are shown in the program's own help window, at their contents.
  CHelpWindow::ShowContents(FolderOfPath(help));
}

void CDalvicApp::OnAppAbout() {
  // `DoModal` blocks until the About box is closed, so the dialog object on the stack outlives it.
  CAboutDlg dlg;
  dlg.DoModal();
}

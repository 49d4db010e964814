#include "shell/DalvicApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QPrinter>
#include <QStandardPaths>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "platform/Print.h"
#include "platform/Wnd.h"
#include "seqdata/Alignment.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Residues.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/VectorSeqs.h"
#include "resources/ResourceIds.h"
#include "shell/BlastQuery.h"
#include "shell/CommonDialogs.h"
#include "shell/CrashReport.h"
#include "shell/DalvicDoc.h"
#include "shell/Associations.h"
#include "shell/FileTypeSettings.h"
#include "shell/LogWindow.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "shell/SingleInstance.h"
#include "shell/UpdateCheck.h"
#include "shell/UiDraw.h"
#include "appcore/ActivityMask.h"
#include "appcore/LogDocument.h"
#include "seqdata/REDatabase.h"
#include "platform/core/SafeSave.h"
#include "platform/core/WorkerThreads.h"

std::string g_szProgramPath;
std::string g_szDataFolder;
int g_nLogPixelsX = 96;
bool g_bFirstRun = false;
int g_nAssemblyThreads = 4;
bool g_bUninstalled = false;
int g_nColAAs = 1;
int g_nHydroPlotWindow = 19;
int g_nAntigenPlotWindow = 6;
void (*g_pfnLoadGraphicsSettings)(const CSettingsStore& store) = nullptr;
void (*g_pfnSaveGraphicsSettings)(CSettingsStore& store) = nullptr;
std::function<void(std::string_view step)> g_pfnStartupTrace;

namespace {
// Log text stores live for the whole process: a worker that still appends
// while the program ends meets a store that ignores it.
std::vector<std::unique_ptr<CLogDocument>>& LogStores() {
  static std::vector<std::unique_ptr<CLogDocument>> stores;
  return stores;
}
std::atomic<HWND> g_hLogTarget{nullptr};

void Trace(std::string_view step) {
  if (g_pfnStartupTrace) g_pfnStartupTrace(step);
}

bool IsSwitch(const std::string& a, const char* slash, const char* dashes) { return a == slash || a == dashes; }

std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  return path.empty() ? "." : FolderOfPath(path);
}
}  // namespace

CCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CCommandLine cl;
  if (args.size() >= 2 && IsSwitch(args[0], "/report", "--report")) {
    cl.report = true;
    cl.reportQuery = args[1];
    return cl;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {  // the end of the switches: every word after it is a file
      for (++i; i < args.size(); ++i) cl.files.push_back(Absolute(args[i]));
      break;
    }
    if (IsSwitch(a, "/uninstall", "--uninstall")) {
      cl.uninstall = cl.uninstall || i == 0;  // counts only as the first argument
      continue;
    }
    if (IsSwitch(a, "/report", "--report")) continue;
    if (IsSwitch(a, "/p", "--print")) {
      cl.print = true;
      continue;
    }
    if (IsSwitch(a, "/pt", "--print-to")) {
      // The file, then the printer, its driver and its port.
      cl.print = true;
      if (i + 1 < args.size()) cl.files.push_back(Absolute(args[++i]));
      if (i + 1 < args.size()) cl.printer = args[i + 1];
      i = std::min(args.size() - 1, i + 3);
      continue;
    }
    cl.files.push_back(Absolute(a));
  }
  return cl;
}

std::string FindDataFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!base.isEmpty()) {
    QString folder = QDir(base).filePath(QStringLiteral("Tessarin"));
    if (QDir().mkpath(folder)) return folder.toStdString();
  }
  return ExecutableFolder();
}

IMPLEMENT_DYNAMIC(CDalvicApp, CWinApp)

BEGIN_MESSAGE_MAP(CDalvicApp, CWinApp)
  ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
  ON_COMMAND(ID_FILE_OPEN_PROJECT, OnFileOpenProject)
  ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, OnOpenRecentFile)
  ON_COMMAND(ID_FILE_NEW_NUCLEOTIDE, OnFileNewNucleotide)
  ON_UPDATE_COMMAND_UI(ID_FILE_NEW_NUCLEOTIDE, OnUpdateFileNewNucleotide)
  ON_COMMAND(ID_FILE_NEW_PROTEIN, OnFileNewProtein)
  ON_UPDATE_COMMAND_UI(ID_FILE_NEW_PROTEIN, OnUpdateFileNewProtein)
  ON_COMMAND(ID_FILE_NEW_PROJECT, OnFileNewProject)
  ON_UPDATE_COMMAND_UI(ID_FILE_NEW_PROJECT, OnUpdateFileNewProject)
  ON_COMMAND(ID_OPTIONS_SETTINGS, OnOptionsSettings)
  ON_COMMAND(ID_OPTIONS_COLORS, OnOptionsColors)
  ON_COMMAND(ID_OPTIONS_IMPORT_REBASE, OnOptionsImportRebase)
  ON_UPDATE_COMMAND_UI(ID_OPTIONS_IMPORT_REBASE, OnUpdateOptionsImportRebase)
  ON_COMMAND(ID_OPTIONS_VECTORS, OnOptionsVectors)
  ON_UPDATE_COMMAND_UI(ID_OPTIONS_VECTORS, OnUpdateOptionsVectors)
  ON_COMMAND(ID_OPTIONS_ENZYMES, OnOptionsEnzymes)
  ON_UPDATE_COMMAND_UI(ID_OPTIONS_ENZYMES, OnUpdateOptionsEnzymes)
  ON_COMMAND(ID_WINDOW_CLOSE_ALL, OnWindowCloseAll)
  ON_COMMAND(ID_HELP_CONTENTS, OnHelpContents)
  ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()

CDalvicApp::CDalvicApp() = default;

CDalvicApp::~CDalvicApp() { m_keyOldSettings.Close(); }

BOOL CDalvicApp::InitInstance() {
  CCommandLine cl = ParseCommandLine(m_args);
  // 1. The crash-report run sends its report (when a host is configured and
  // the user agrees) and nothing else.
  if (cl.report) {
    Trace("report");
    SendCrashReport(cl.reportQuery, AskCrashReportConsent);
    return FALSE;
  }
  // 2. "/uninstall" is remembered. Otherwise files go to a running
  // instance; those it does not take open here. Only the program's own
  // switches (printing) run on their own without looking for it.
  m_bUninstall = cl.uninstall;
  if (!m_bUninstall && !cl.print) {
    m_pInstance = std::make_unique<CSingleInstance>();
    if (!m_pInstance->ForwardToRunningInstance(cl.files, m_bFirstInstance)) {
      Trace("handed over");
      return FALSE;
    }
  }
  Trace("command line");
  // 3. Where the program itself lies.
  g_szProgramPath = ExecutablePath();
  // 4. The crash handler, only when a site named a host for the reports.
  if (!CrashReportHost().empty()) InstallCrashHandler(g_szProgramPath);
  // 5. The pens of etched lines, then the residue tables.
  CreateSystemPens();
  InitResidueTables();
  // 7. The settings store and the recent-file list of 8 entries.
  CSettingsStore& store = AfxGetSettingsStore();
  LoadStdProfileSettings(8);
  m_pRecentFileList->ReadList([&store](const std::u16string& section, const std::u16string& entry) {
    return store.GetProfileString(section, entry);
  });
  // A settings file that exists but cannot be read (left unreadable by a run
  // under another user, or a failing disk) is never written over: the run
  // goes on with the defaults and says so once.
  std::u16string unreadable;
  if (store.IsUnreadable()) {
    unreadable = FormatText(
        u"The settings file \"%s\" cannot be read (%s). Tessarin uses its default settings and leaves the file as it is.",
        {std::u16string_view(Utf8ToUtf16(store.GetPath())), std::u16string_view(Utf8ToUtf16(std::strerror(store.GetOpenError())))});
    std::fprintf(stderr, "tessarin: %s\n", Utf16ToUtf8(unreadable).c_str());
  }
  Trace("profile");
  // 8. The data folder.
  g_szDataFolder = FindDataFolder();
  Trace("data folder");
  // 9. First run: "Setup" missing or 1.
  int setup = store.GetProfileInt(kSettingsSection, u"Setup", 1);
  g_bFirstRun = setup == 1;
  if (g_bFirstRun) m_keyOldSettings.Open(store, kOldSettingsSection);
  Trace("setup");
  // 10. File types.
  LoadFileTypeSettings();
  Trace("LoadFileTypeSettings");
  // 11. Uninstalling ends the run here.
  if (m_bUninstall) {
    g_bUninstalled = true;
    m_uninstallLeft = UninstallCleanUp(g_szDataFolder);
    Trace("uninstall");
    return FALSE;
  }
  // 12. The message log, hidden until something is logged.
  LogStores().push_back(std::make_unique<CLogDocument>());
  g_pLogDoc = LogStores().back().get();
  g_pLogDoc->SetChangeHandler([](bool show) {
    if (HWND h = g_hLogTarget.load()) ::PostMessage(h, WM_LOG_CHANGED, show ? 0 : 1, 0);
  });
  RegisterLogTemplate();
  g_pLogWndDoc = static_cast<CLogWndDoc*>(g_pLogTemplate->CreateNewDocument());
  g_pLogWndDoc->SetTitle(u"Message Log");
  if (!unreadable.empty()) g_pLogDoc->AppendText(unreadable, true);
  Trace("log template");
  // 13. Assembler workers.
  g_nAssemblyThreads = WorkerCount();
  // 14. The desktop entry and the MIME types, renewed when they changed
  // (a moved program repairs its entry by starting once).
  if (RegisterProgId()) NotifyAssociationsChanged();
  // 16. The check icons of the lists.
  CreateListIcons();
  // 17. The update check's settings.
  LoadUpdateSettings();
  // 18. "Setup" marks that the program has run.
  // It goes to disk at once: a first run that is killed must not make the
  // next start a first run again.
  if (setup < 210) {
    store.WriteProfileInt(kSettingsSection, u"Setup", 210);
    store.Save();
  }
  Trace("setup written");
  // 19. Every subsystem's settings.
  LoadAllSettings();
  // 20. A first run makes the program the opener of its enabled types,
  // leaving types that another installed program opens.
  if (g_bFirstRun) AssociateFileTypesFirstRun();
  // 21. Genetic codes and the nucleotide score matrix.
  LoadGeneticCodes();
  BuildNucScoreMatrix(g_NucScoreMatrix, 2, -6, -4);
  Trace("genetic codes");
  // 22. The other templates.
  RegisterDocTemplates();
  Trace("document templates");
  // 23. The main frame.
  auto* frame = new CMainFrame;
  frame->m_dwStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;
  frame->m_strTitle = AfxLoadString(57344);
  if (!frame->LoadFrame(128)) {
    delete frame;
    return FALSE;
  }
  m_pMainWnd = frame;
  m_pStatusBar = frame->GetStatusBar();
  g_hLogTarget = frame->GetSafeHwnd();
  frame->OnUpdateFrameTitle(TRUE);
  Trace("main frame");
  // The first instance takes files from later starts from now on.
  if (m_pInstance) m_pInstance->Listen([frame](const std::string& path) {
    std::u16string wide = Utf8ToUtf16(path);
    COPYDATASTRUCT data;
    data.dwData = COPYDATA_OPENFILE;
    data.cbData = DWORD((wide.size() + 1) * 2);
    data.lpData = wide.c_str();
    return frame->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)) == 1;
  });
  // 24. Only the first instance asks whether a newer version exists.
  if (m_bFirstInstance) {
    m_pUpdateCheck = std::make_unique<CUpdateCheck>();
    m_pUpdateCheck->Start();
  }
  // 25. The screen's horizontal resolution, as a client DC of the frame reports it.
  if (QWidget* w = frame->GetWidget()) g_nLogPixelsX = w->logicalDpiX();
  // 26. Files named on the command line; a file that fails is in the log
  // and the others still open. The print switches print each file that
  // opened, without a dialog and with the main window never shown, and end
  // the run.
  if (cl.print) {
    if (!cl.printer.empty()) AfxGetPrinter().setPrinterName(QString::fromStdString(cl.printer));
    for (const std::string& path : cl.files) {
      CDocument* doc = OpenDocumentFile(path.c_str());
      if (doc && !doc->GetViews().empty()) doc->GetViews().front()->OnCmdMsg(ID_FILE_PRINT_DIRECT, CN_COMMAND, nullptr, nullptr);
    }
    Trace("printed");
    return FALSE;
  }
  for (const std::string& path : cl.files) OpenDocumentFile(path.c_str());
  Trace("command line files");
  // 27, 28. The saved place and state.
  frame->ShowAtSavedPlace(m_nCmdShow);
  Trace("show");
  // 29. Whatever was logged so far comes up now.
  frame->PostMessage(WM_LOG_CHANGED, 0, 0);
  Trace("log posted");
  // 30. A start waiting to hand its files over may go on now.
  if (m_pInstance) m_pInstance->ReleaseLock();
  // 31. A first run shows the example project.
  if (g_bFirstRun) OpenExampleProject();
  return TRUE;
}

std::string ShippedExampleProject(const std::string& programFolder) {
  const std::string beside = programFolder + "/" + kExampleProjectName;
#ifdef TESSARIN_DATA_DIR
  const std::string installed = std::string(TESSARIN_DATA_DIR) + "/" + kExampleProjectName;
  if (!IsRegularFile(beside) && IsRegularFile(installed)) return installed;
#endif
  return beside;
}

void CDalvicApp::OpenExampleProject() {
  // A program without project windows (the shell alone) has nothing to show it in.
  if (!g_pProjectTemplate) return;
  Trace("example project");
  const std::string source = ShippedExampleProject(g_szProgramPath.empty() ? ExecutableFolder()
                                                                          : FolderOfPath(g_szProgramPath));
  const std::string target = g_szDataFolder + "/" + kExampleProjectName;
  // Never over a copy the user already has (and perhaps changed), and never
  // a half-copied file in its place: the copy is made beside it and linked
  // in only where no file stands.
  std::error_code ec;
  if (!std::filesystem::exists(target, ec)) {
    const std::string part = target + ".part";
    std::filesystem::remove(part, ec);
    if (std::filesystem::copy_file(source, part, ec)) ::link(part.c_str(), target.c_str());
    std::filesystem::remove(part, ec);
  }
  // The example named on the command line is open already: one window for
  // it, not a second of the same title.
  auto same = [&ec](const std::string& a, const std::string& b) {
    return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
  };
  for (CDocument* open : g_pProjectTemplate->GetDocuments())
    if (same(open->GetPathName(), source) || same(open->GetPathName(), target)) return;
  CDocument* doc = OpenDocumentFile((std::filesystem::exists(target, ec) ? target : source).c_str());
  if (!doc || doc->GetViews().empty()) return;
  if (CFrameWnd* frame = doc->GetViews().front()->GetParentFrame())
    if (QWidget* w = frame->GetWidget()) w->resize(480, 300);
}

void CDalvicApp::LoadAllSettings() {
  m_bSettingsLoaded = true;
  LoadGeneralSettings();
  Trace("LoadGeneralSettings");
  LoadColorSettings();
  Trace("LoadColorSettings");
  LoadVectorSettings();
  Trace("LoadVectorSettings");
  g_nColAAs = GetSettingInt(u"ColAAs", 1);
  g_nHydroPlotWindow = GetSettingInt(u"HydroPlotWindow", 19);
  g_nAntigenPlotWindow = GetSettingInt(u"AntigenPlotWindow", 6);
  if (g_pfnLoadGraphicsSettings) g_pfnLoadGraphicsSettings(AfxGetSettingsStore());
  Trace("plot settings");
  LoadOrfSettings();
  Trace("LoadOrfSettings");
  LoadSeqViewSettings();
  Trace("LoadSeqViewSettings");
  {
    QScreen* screen = QGuiApplication::primaryScreen();
    LoadTraceViewSettings(screen ? screen->availableGeometry().height() : 0);
  }
  Trace("LoadTraceViewSettings");
  LoadEnzymeDatabase();
  Trace("LoadEnzymeSettings");
  LoadMapOptionsOffset();
  Trace("LoadMapOptionsOffset");
  LoadProjectSettings();
  // The double-peak test reads its thresholds from the sequence data's own globals.
  g_nMinNeighborQ = g_ProjectSettings.nMinNeighborQ;
  g_nMinPeakRatio = g_ProjectSettings.nMinPeakRatio;
  Trace("LoadProjectSettings");
  LoadBlastSettings();
  Trace("LoadBlastSettings");
  LoadClustalSettings();
  Trace("LoadClustalSettings");
  if (g_pfnLoadWindowSettings) {
    g_pfnLoadWindowSettings();
    Trace("LoadFindSettings");
  }
  // The first run's fallback ends with the loaders.
  m_keyOldSettings.Close();
}

void (*g_pfnLoadWindowSettings)() = nullptr;
void (*g_pfnSaveWindowSettings)() = nullptr;
void (*g_pfnVectorSeqDialog)() = nullptr;

void CDalvicApp::OnOptionsVectors() {
  if (g_pfnVectorSeqDialog) g_pfnVectorSeqDialog();
}

// Off while no sequence windows provide the dialog.
void CDalvicApp::OnUpdateOptionsVectors(CCmdUI* ui) { ui->Enable(g_pfnVectorSeqDialog != nullptr); }

void CDalvicApp::LoadEnzymeDatabase() {
  LoadEnzymeSettings();
  LoadEnzymeDatabaseFrom(g_szDataFolder, ShippedEnzymeDatabaseFolder(FolderOfPath(g_szProgramPath)), g_strREGroup);
  g_strREGroup = g_pREDatabase->m_strCurrentGroup;
}

void CDalvicApp::SaveEnzymeDatabase() {
  // The message log has closed: where the changes went, or why they could
  // not be saved, is said in a box.
  const std::u16string tell = SaveEnzymeDatabaseTo(g_szDataFolder, g_strREGroup);
  if (!tell.empty()) AfxMessageBox(tell, MB_OK | MB_ICONEXCLAMATION);
  SaveEnzymeSettings();
}

namespace {
CVectorFilePaths VectorFilePaths() { return {g_szDataFolder, ExecutableFolder(), OlderVectorListPath()}; }
}  // namespace

void CDalvicApp::LoadVectorSettings() {
  try {
    LoadVectorFile(VectorFilePaths(), g_bFirstRun);
  } catch (const CException& e) {
    LogException(e);
  }
  g_bCutoffVector = GetSettingInt(u"CutoffVector", 0) != 0;
  g_nVectorScore = GetSettingInt(u"Vector Score", 85);
}

void CDalvicApp::SaveVectorSettings() {
  // The log is gone by now; a failed save is told the way the settings
  // store tells its own.
  try {
    SaveVectorFile(VectorFilePaths());
  } catch (const CException& e) {
    std::fprintf(stderr, "tessarin: vector list not saved: %s\n", Utf16ToUtf8(e.GetErrorText()).c_str());
  }
  CSettingsStore& store = AfxGetSettingsStore();
  store.WriteProfileInt(kSettingsSection, u"CutoffVector", g_bCutoffVector ? 1 : 0);
  store.WriteProfileInt(kSettingsSection, u"Vector Score", g_nVectorScore);
}

void CDalvicApp::SaveAllSettings() {
  CSettingsStore& store = AfxGetSettingsStore();
  SaveGeneralSettings();
  SaveUpdateSettings();
  Trace("SaveGeneralSettings");
  SaveFileTypeSettings();
  Trace("SaveFileTypeSettings");
  SaveColorSettings();
  Trace("SaveColorSettings");
  SaveVectorSettings();
  Trace("SaveVectorSettings");
  store.WriteProfileInt(kSettingsSection, u"ColAAs", g_nColAAs);
  store.WriteProfileInt(kSettingsSection, u"HydroPlotWindow", g_nHydroPlotWindow);
  store.WriteProfileInt(kSettingsSection, u"AntigenPlotWindow", g_nAntigenPlotWindow);
  if (g_pfnSaveGraphicsSettings) g_pfnSaveGraphicsSettings(store);
  SaveOrfSettings();
  Trace("plot settings");
  SaveSeqViewSettings();
  Trace("SaveSeqViewSettings");
  SaveTraceViewSettings();
  Trace("SaveTraceViewSettings");
  SaveEnzymeDatabase();
  Trace("SaveEnzymeSettings");
  SaveMapOptionsOffset();
  Trace("SaveMapOptionsOffset");
  SaveProjectSettings();
  Trace("SaveProjectSettings");
  SaveBlastSettings();
  Trace("SaveBlastSettings");
  SaveClustalSettings();
  Trace("SaveClustalSettings");
  if (g_pfnSaveWindowSettings) {
    g_pfnSaveWindowSettings();
    Trace("SaveFindSettings");
  }
}

int CDalvicApp::ExitInstance() {
  m_pUpdateCheck.reset();  // a question still under way is dropped
  if (m_pInstance) m_pInstance->Close();
  if (g_bUninstalled) {
    // Scripts read the status: 0 when everything went, else what stayed.
    for (const std::string& path : m_uninstallLeft) std::fprintf(stderr, "tessarin: could not remove %s\n", path.c_str());
    return m_uninstallLeft.empty() ? 0 : 1;
  }
  if (auto* frame = CMainFrame::Get()) frame->RecordWindowRect();
  if (g_pLogDoc) g_pLogDoc->Shutdown();
  g_hLogTarget = nullptr;
  // A run that ended before the loaders writes nothing.
  if (m_bSettingsLoaded) {
    SaveAllSettings();
    CSettingsStore& store = AfxGetSettingsStore();
    if (m_pRecentFileList)
      m_pRecentFileList->WriteList([&store](const std::u16string& section, const std::u16string& entry,
                                            const std::u16string* value) {
        if (value) store.WriteProfileString(section, entry, *value);
        else store.DeleteValue(section, entry);
      });
    store.SaveAtExit();
    Trace("settings written");
  }
  // Windows go before the documents they show.
  CloseAllDocuments(TRUE);
  if (m_pMainWnd) {
    CWnd* main = m_pMainWnd;
    m_pMainWnd = nullptr;
    delete main;
  }
  delete g_pLogWndDoc;
  g_pLogDoc = nullptr;
  Trace("exit");
  return CWinApp::ExitInstance();
}

CDocument* CDalvicApp::OpenDocumentFile(const char* path) { return OpenOneFile(path); }

void CDalvicApp::OnDocumentLeftUnsaved(CDocument& doc) {
  const std::string& path = doc.GetPathName();
  std::u16string name = path.empty() ? doc.GetTitle() : Utf8ToUtf16(path);
  if (name.empty()) name = AfxLoadString(61701);
  if (!m_leftUnsaved.insert(name).second) return;
  const char* signal = ::sigabbrev_np(AfxGetSessionEndSignal());
  const std::u16string text = FormatText(u"The session ended (SIG%s): the changes to \"%s\" were not saved.",
                                         {std::u16string_view(Utf8ToUtf16(signal ? signal : "?")), std::u16string_view(name)});
  if (g_pLogDoc) g_pLogDoc->AppendText(text, true);
  std::fprintf(stderr, "tessarin: %s\n", Utf16ToUtf8(text).c_str());
}

void CDalvicApp::OnFileOpen() {
  CActivityScope activity(ActivityBitMask(kActFileDialog));
  CMultiOpenFileDialog dlg(g_nOpenFilter, false);
  if (m_pRecentFileList && m_pRecentFileList->GetCount() > 0) dlg.SetInitialFolder(FolderOfPath((*m_pRecentFileList)[0]));
  if (dlg.DoModal() != IDOK) return;
  g_nOpenFilter = dlg.GetFilterIndex();
  for (const std::string& path : dlg.GetPaths()) OpenOneFile(path);
}

void CDalvicApp::OnFileOpenProject() {
  CActivityScope activity(ActivityBitMask(kActFileDialog));
  std::string folder = Utf16ToUtf8(g_szProjectDir);
  if (folder.empty() && m_pRecentFileList && m_pRecentFileList->GetCount() > 0) {
    folder = FolderOfPath((*m_pRecentFileList)[0]);
    g_szProjectDir = Utf8ToUtf16(folder);
  }
  COpenFileDialog dlg(u".gpj", {{u"Project File (*.gpj)", u"*.gpj"}, {u"All Files (*.*)", u"*"}});
  dlg.SetInitialFolder(folder);
  if (dlg.DoModal() != IDOK) return;
  std::string path = dlg.GetPathName();
  g_szProjectDir = Utf8ToUtf16(FolderOfPath(path));
  OpenOneFile(path);
}

void CDalvicApp::OnOpenRecentFile(UINT id) {
  if (!m_pRecentFileList) return;
  int index = int(id) - int(ID_FILE_MRU_FILE1);
  if (index < 0 || index >= m_pRecentFileList->GetCount()) return;
  std::string path = (*m_pRecentFileList)[index];
  if (!OpenOneFile(path)) m_pRecentFileList->Remove(path);
}

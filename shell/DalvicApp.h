// The application object: start-up in its fixed order, the open commands,
// and shut-down with the settings saved in their order.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/App.h"
#include "appcore/AppSettings.h"

class CStatusBar;
class CDalvicDoc;
class CSingleInstance;
class CUpdateCheck;

// What the command line asks for. Switches are exact words; every other word
// is a file to open, made absolute at once.
struct CCommandLine {
  bool report = false;  // crash-report run; reportQuery is its query
  std::string reportQuery;
  bool uninstall = false;
  bool print = false;  // print (or print to a printer) the files and end
  std::string printer;  // the printer named by the print-to switch
  std::vector<std::string> files;
};
CCommandLine ParseCommandLine(const std::vector<std::string>& args);

extern std::string g_szProgramPath;  // the running executable's full path
extern std::string g_szDataFolder;  // the program's working-files folder
extern int g_nLogPixelsX;           // horizontal screen resolution, dots per inch
extern bool g_bFirstRun;
// The assembler's worker count: 4 until start-up sets it to WorkerCount().
extern int g_nAssemblyThreads;
extern bool g_bUninstalled;
// Settings that start-up and shut-down read and write themselves.
extern int g_nColAAs;
extern int g_nHydroPlotWindow;
extern int g_nAntigenPlotWindow;
// The graphics side's settings (formatted sequences, the degeneracy window),
// loaded and saved with the others when its installer has set them.
extern void (*g_pfnLoadGraphicsSettings)(const class CSettingsStore& store);
extern void (*g_pfnSaveGraphicsSettings)(class CSettingsStore& store);

// The data folder: "Tessarin" in the user's XDG data folder, created when
// missing; the program's own folder when that cannot be had.
std::string FindDataFolder();

// The example project a first run copies into the data folder and opens.
inline constexpr const char* kExampleProjectName = "Example.gpj";
// Where the shipped copy lies: beside the program, else with the installed data.
std::string ShippedExampleProject(const std::string& programFolder);

// Tests watch the order of start-up and shut-down: every step and every
// settings loader and saver reports its name here.
extern std::function<void(std::string_view step)> g_pfnStartupTrace;

// Window kinds built above the shell load and save their own settings with
// the application's: loaded last at start-up, saved last at exit.
extern void (*g_pfnLoadWindowSettings)();
extern void (*g_pfnSaveWindowSettings)();
// Options/Vector/Adapter Sequences: the list dialog, which the sequence
// windows provide.
extern void (*g_pfnVectorSeqDialog)();

class CDalvicApp : public CWinApp, public CDalvicAppSettings {
  DECLARE_DYNAMIC(CDalvicApp)
 public:
  CDalvicApp();
  ~CDalvicApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  CDocument* OpenDocumentFile(const char* path) override;
  // Says in the message log and on the error stream, once a document, which
  // changes the end of the session left unsaved.
  void OnDocumentLeftUnsaved(CDocument& doc) override;

  void OnFileOpen();
  void OnFileOpenProject();
  void OnOpenRecentFile(UINT id);
  void OnFileNewNucleotide();
  void OnFileNewProtein();
  void OnFileNewProject();
  void OnUpdateFileNewNucleotide(CCmdUI* ui);
  void OnUpdateFileNewProtein(CCmdUI* ui);
  void OnUpdateFileNewProject(CCmdUI* ui);
  void OnOptionsSettings();
  void OnOptionsColors();
  void OnOptionsImportRebase();
  void OnUpdateOptionsImportRebase(CCmdUI* ui);
  void OnOptionsEnzymes();
  void OnUpdateOptionsEnzymes(CCmdUI* ui);
  void OnOptionsVectors();
  void OnUpdateOptionsVectors(CCmdUI* ui);
  void OnWindowCloseAll();
  void OnHelpContents();
  void OnAppAbout();
  // Copies the shipped example project into the data folder (never over an
  // existing copy) and opens it in a small window.
  void OpenExampleProject();

  CStatusBar* m_pStatusBar = nullptr;
  bool m_bFirstInstance = true;
  // How the main window is first shown (tests show it normally).
  int m_nCmdShow = 1;  // SW_SHOWNORMAL

 protected:
  void NewSequenceDocument(CDocTemplate* tmpl);
  void LoadAllSettings();
  void SaveAllSettings();
  // The enzyme database with its settings: the user's file in the data
  // folder, else the copy the program ships; saved back into the data folder.
  static void LoadEnzymeDatabase();
  static void SaveEnzymeDatabase();
  // The vector and adapter list with its two settings.
  void LoadVectorSettings();
  void SaveVectorSettings();

  bool m_bSettingsLoaded = false;
  bool m_bUninstall = false;
  std::vector<std::string> m_uninstallLeft;  // what "--uninstall" could not remove
  std::set<std::u16string> m_leftUnsaved;     // the documents already named so
  std::unique_ptr<CSingleInstance> m_pInstance;
  std::unique_ptr<CUpdateCheck> m_pUpdateCheck;

  DECLARE_MESSAGE_MAP()
};

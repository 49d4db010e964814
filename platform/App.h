// The application object, message boxes, the string table and the
// recent-file list.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CmdTarget.h"
#include "platform/Doc.h"

class QApplication;
class CWnd;
class CMDIFrameWnd;

// Recently opened files, most recent first. Entries are removed by path, so
// a list that changed since a menu was built never loses the wrong entry.
class CRecentFileList {
 public:
  CRecentFileList(UINT start, const char16_t* section, const char16_t* entryFormat, int size);
  int GetSize() const { return m_nSize; }
  int GetCount() const { return int(m_paths.size()); }
  const std::string& operator[](int index) const { return m_paths[size_t(index)]; }
  void Add(const std::string& path);
  void Remove(const std::string& path);
  // Reads and writes the entries ("File1" ...) through the settings store.
  using Getter = std::function<std::u16string(const std::u16string& section, const std::u16string& entry)>;
  using Setter = std::function<void(const std::u16string& section, const std::u16string& entry,
                                    const std::u16string* value)>;  // null value deletes
  void ReadList(const Getter& get);
  void WriteList(const Setter& put) const;
  // Menu text of an entry: "&1 name".
  std::u16string GetDisplayName(int index) const;

  UINT m_nStart;
  std::u16string m_strSectionName;
  std::u16string m_strEntryFormat;

 private:
  int m_nSize;
  std::vector<std::string> m_paths;
};

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  CWinApp();
  ~CWinApp() override;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance();
  // Runs the event loop when InitInstance succeeded; ExitInstance runs on
  // every way out. Returns the exit code. While it runs, the end of the
  // session (AfxGetSessionEndSignal) ends the program as File/Exit does.
  int Run();

  void AddDocTemplate(CDocTemplate* tmpl) { m_templates.emplace_back(tmpl); }
  const std::vector<std::unique_ptr<CDocTemplate>>& GetTemplates() const { return m_templates; }
  virtual CDocument* OpenDocumentFile(const char* path) { return nullptr; }
  virtual void AddToRecentFileList(const std::string& path);
  void LoadStdProfileSettings(UINT maxMRU = 8);
  BOOL SaveAllModified();
  void CloseAllDocuments(BOOL endSession);

  void OnAppExit();
  // A modified document that the end of the session leaves unsaved: nobody
  // was asked, and its file stays as it is.
  virtual void OnDocumentLeftUnsaved(CDocument& doc) {}
  // Print Setup of the shared printer (platform/Print.h).
  void OnFilePrintSetup();
  void OnOpenRecentFile(UINT id);

  CWnd* m_pMainWnd = nullptr;
  std::unique_ptr<CRecentFileList> m_pRecentFileList;
  std::vector<std::string> m_args;  // the command line after the program name

 protected:
  // The end of the session, at the top of the event loop once every dialog
  // and inner loop has ended: every document closes as File/Exit closes
  // them, but without a question; ExitInstance follows.
  void EndSession();

  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
  DECLARE_MESSAGE_MAP()
};

// ---- the end of the session
// A logout, a service stop or a closed terminal ends the program with
// SIGTERM, SIGHUP or SIGINT. While CWinApp::Run runs, the event loop hears
// the signal, every modal dialog and inner loop ends as if cancelled, and the
// program ends as File/Exit ends it, with every exit save. Nothing asks a
// question then: message boxes are not shown (their text goes to the error
// stream) and modified documents stay unsaved. The same signal a second
// time ends the program at once. A signal that was ignored when the program
// started (nohup, a background job) stays ignored.
// The signal that ends the session; 0 while none came.
int AfxGetSessionEndSignal();

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Makes the Qt application (when none exists yet) and puts the numeric locale
// back to "C", so numbers read and print alike under every user locale.
QApplication* AfxInitApplication(int& argc, char** argv);

// ---- message boxes
enum : UINT {
  MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4,
  MB_RETRYCANCEL = 5, MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

int AfxMessageBox(const std::u16string& text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = UINT(-1));
void MessageBeep(UINT type);

// Tests answer message boxes: while a hook is set, it gets the text and the
// flags and its return value is the box's answer; no window appears.
using MessageBoxHook = std::function<int(const std::u16string& text, UINT type)>;
void AfxSetMessageBoxHook(MessageBoxHook hook);
// Tests hear the beeps in order through this hook instead of the speaker.
void AfxSetMessageBeepHook(std::function<void(UINT type)> hook);

// ---- string table
// The text of a string id ("" when the table has none).
std::u16string AfxLoadString(UINT id);
bool AfxHasString(UINT id);

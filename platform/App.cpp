#include "platform/App.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <unistd.h>

#include "platform/Print.h"
#include "platform/Wnd.h"
#include "platform/core/Text.h"

// ---------------------------------------------------------------- application

namespace {
CWinApp* g_pApp = nullptr;
MessageBoxHook g_boxHook;
}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
  ON_COMMAND(ID_APP_EXIT, OnAppExit)
  ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
  ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, OnOpenRecentFile)
END_MESSAGE_MAP()

CWinApp::CWinApp() { g_pApp = this; }

CWinApp::~CWinApp() {
  m_templates.clear();
  if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }
CWnd* AfxGetMainWnd() { return g_pApp ? g_pApp->m_pMainWnd : nullptr; }

QApplication* AfxInitApplication(int& argc, char** argv) {
  QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) app = new QApplication(argc, argv);
  // Qt takes the user's locale for everything; numbers must not follow it.
  std::setlocale(LC_NUMERIC, "C");
  if (g_pApp) {
    g_pApp->m_args.clear();
    for (int i = 1; i < argc; ++i) g_pApp->m_args.emplace_back(argv[i]);
  }
  return app;
}

int CWinApp::ExitInstance() { return 0; }

// ---------------------------------------------------------------- the end of the session

namespace {
std::atomic<int> g_sessionEndSignal{0};
// The handler only writes the signal's number into this pipe; the event loop
// reads it. The pipe lives as long as the process: a handler still running
// on another thread never writes into a descriptor closed and reused.
int g_sessionPipe[2] = {-1, -1};
constexpr int kSessionSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void OnSessionSignal(int sig) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t written = ::write(g_sessionPipe[1], &number, 1);
  errno = saved;
}

// The handlers for the length of Run, and the event loop's ear for them.
class CSessionSignals {
 public:
  CSessionSignals() {
    if (g_sessionPipe[0] < 0 && ::pipe2(g_sessionPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(g_sessionPipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { Heard(); });
    for (size_t i = 0; i < std::size(kSessionSignals); ++i) {
      struct sigaction old {};
      if (::sigaction(kSessionSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
      struct sigaction sa {};
      sa.sa_handler = OnSessionSignal;
      sigemptyset(&sa.sa_mask);
      // The handler goes with its first signal: the same signal again ends
      // the program at once, even while the event loop is busy. Logind
      // follows SIGTERM with SIGHUP at a logout, so another kind of signal
      // does not.
      sa.sa_flags = SA_RESTART | SA_RESETHAND;
      m_installed[i] = ::sigaction(kSessionSignals[i], &sa, &m_previous[i]) == 0;
    }
  }
  ~CSessionSignals() {
    for (size_t i = 0; i < std::size(kSessionSignals); ++i)
      if (m_installed[i]) ::sigaction(kSessionSignals[i], &m_previous[i], nullptr);
  }
  CSessionSignals(const CSessionSignals&) = delete;
  CSessionSignals& operator=(const CSessionSignals&) = delete;

 private:
  void Heard() {
    unsigned char numbers[16];
    int first = 0;
    for (ssize_t n; (n = ::read(g_sessionPipe[0], numbers, sizeof numbers)) > 0;)
      if (!first) first = numbers[0];
    if (!first || g_sessionEndSignal.load() != 0) return;
    g_sessionEndSignal = first;
    // The error stream may have lost its reader with the session (a pipe
    // into a closed terminal's tee): what the exit writes there, with nobody
    // to answer its questions, must not end the program before its saves.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // Every loop ends, the inner ones first: modal dialogs and message boxes
    // return as cancelled, a progress dialog stops its job, and the top of
    // the loop ends the program.
    QCoreApplication::exit(0);
  }

  std::unique_ptr<QSocketNotifier> m_notifier;
  struct sigaction m_previous[std::size(kSessionSignals)] {};
  bool m_installed[std::size(kSessionSignals)] = {};
};
}  // namespace

int AfxGetSessionEndSignal() { return g_sessionEndSignal.load(); }

int CWinApp::Run() {
  // From the start: a signal during start-up lets start-up finish and ends
  // the program before the loop, with the same saves.
  CSessionSignals sessionEnd;
  int code = 0;
  try {
    if (InitInstance()) {
      if (!AfxGetSessionEndSignal()) code = QApplication::exec();
      if (AfxGetSessionEndSignal()) EndSession();
    }
  } catch (...) {
    ExitInstance();
    throw;
  }
  int exitCode = ExitInstance();
  return code ? code : exitCode;
}

void CWinApp::EndSession() {
  // What File/Exit asks about is left unsaved (the documents say which) and
  // the windows close.
  SaveAllModified();
  CloseAllDocuments(TRUE);
}

void CWinApp::LoadStdProfileSettings(UINT maxMRU) {
  if (maxMRU) m_pRecentFileList = std::make_unique<CRecentFileList>(0, u"Recent File List", u"File%d", int(maxMRU));
}

void CWinApp::AddToRecentFileList(const std::string& path) {
  if (m_pRecentFileList) m_pRecentFileList->Add(path);
}

BOOL CWinApp::SaveAllModified() {
  for (auto& t : m_templates)
    if (!t->SaveAllModified()) return FALSE;
  return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL endSession) {
  for (auto& t : m_templates) t->CloseAllDocuments(endSession);
}

void CWinApp::OnAppExit() {
  if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
  else QCoreApplication::quit();
}

void CWinApp::OnOpenRecentFile(UINT id) {
  if (!m_pRecentFileList) return;
  int index = int(id) - int(ID_FILE_MRU_FILE1);
  if (index < 0 || index >= m_pRecentFileList->GetCount()) return;
  std::string path = (*m_pRecentFileList)[index];
  if (!OpenDocumentFile(path.c_str())) m_pRecentFileList->Remove(path);
}

// ---------------------------------------------------------------- recent files

CRecentFileList::CRecentFileList(UINT start, const char16_t* section, const char16_t* entryFormat, int size)
    : m_nStart(start), m_strSectionName(section), m_strEntryFormat(entryFormat), m_nSize(std::max(1, size)) {}

void CRecentFileList::Add(const std::string& path) {
  if (path.empty()) return;
  Remove(path);
  m_paths.insert(m_paths.begin(), path);
  if (int(m_paths.size()) > m_nSize) m_paths.resize(size_t(m_nSize));
}

void CRecentFileList::Remove(const std::string& path) { std::erase(m_paths, path); }

void CRecentFileList::ReadList(const Getter& get) {
  m_paths.clear();
  for (int i = 0; i < m_nSize; ++i) {
    std::u16string v = get(m_strSectionName, FormatText(m_strEntryFormat, {int64_t(i + 1)}));
    if (!v.empty()) m_paths.push_back(Utf16ToUtf8(v));
  }
}

void CRecentFileList::WriteList(const Setter& put) const {
  for (int i = 0; i < m_nSize; ++i) {
    std::u16string entry = FormatText(m_strEntryFormat, {int64_t(i + 1)});
    if (i < int(m_paths.size())) {
      std::u16string v = Utf8ToUtf16(m_paths[size_t(i)]);
      put(m_strSectionName, entry, &v);
    } else {
      put(m_strSectionName, entry, nullptr);
    }
  }
}

std::u16string CRecentFileList::GetDisplayName(int index) const {
  const std::string& p = m_paths[size_t(index)];
  size_t slash = p.find_last_of('/');
  std::u16string name = Utf8ToUtf16(slash == std::string::npos ? p : p.substr(slash + 1));
  std::u16string escaped;
  for (char16_t c : name) {
    if (c == u'&') escaped += u'&';
    escaped += c;
  }
  return FormatText(u"&%d %s", {int64_t(index + 1), std::u16string_view(escaped)});
}

// ---------------------------------------------------------------- message boxes

void AfxSetMessageBoxHook(MessageBoxHook hook) { g_boxHook = std::move(hook); }

namespace {
// The answer that does nothing: what a box gets when nobody answers it.
int Unanswered(UINT type) {
  switch (type & 0xF) {
    case MB_OK: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
  }
}
}  // namespace

int AfxMessageBox(const std::u16string& text, UINT type, UINT) {
  // The session is ending: nobody may be there to read the box or answer it.
  if (AfxGetSessionEndSignal()) {
    std::fprintf(stderr, "tessarin: %s\n", Utf16ToUtf8(text).c_str());
    return Unanswered(type);
  }
  if (g_boxHook) return g_boxHook(text, type);
  QMessageBox box(AfxGetMainWnd() ? AfxGetMainWnd()->GetWidget() : nullptr);
  box.setWindowTitle(QStringLiteral("Tessarin"));
  box.setText(QString::fromStdU16String(text));
  switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct B { QMessageBox::StandardButton q; int id; };
  std::vector<B> buttons;
  switch (type & 0xF) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}}; break;
    case MB_YESNOCANCEL: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons all;
  for (const B& b : buttons) all |= b.q;
  box.setStandardButtons(all);
  size_t def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
  if (def < buttons.size()) box.setDefaultButton(buttons[def].q);
  auto answer = QMessageBox::StandardButton(box.exec());
  for (const B& b : buttons)
    if (b.q == answer) return b.id;
  if (AfxGetSessionEndSignal()) return Unanswered(type);  // the session ended while the box waited
  return (type & 0xF) == MB_OK ? IDOK : IDCANCEL;  // closed by Esc or the window button
}

int AfxMessageBox(UINT stringId, UINT type, UINT) { return AfxMessageBox(AfxLoadString(stringId), type, 0); }

namespace {
std::function<void(UINT)> g_beepHook;
}
void AfxSetMessageBeepHook(std::function<void(UINT)> hook) { g_beepHook = std::move(hook); }

void MessageBeep(UINT type) {
  if (g_beepHook) g_beepHook(type);
  else QApplication::beep();
}

// ---------------------------------------------------------------- string table

namespace {
const std::map<UINT, std::u16string>& StringTable() {
  static const std::map<UINT, std::u16string> table = [] {
    std::map<UINT, std::u16string> t;
    QFile f(QStringLiteral(":/tessarin/strings.txt"));
    if (!f.open(QIODevice::ReadOnly)) return t;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
      if (line.isEmpty() || line.startsWith('#')) continue;
      int tab = line.indexOf('\t');
      if (tab <= 0) continue;
      bool ok = false;
      UINT id = line.left(tab).toUInt(&ok);
      if (!ok) continue;
      std::string text;
      for (qsizetype i = tab + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
          char n = line[++i];
          text += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        } else {
          text += c;
        }
      }
      t[id] = Utf8ToUtf16(text);
    }
    return t;
  }();
  return table;
}
}  // namespace

std::u16string AfxLoadString(UINT id) {
  auto it = StringTable().find(id);
  return it == StringTable().end() ? std::u16string() : it->second;
}

bool AfxHasString(UINT id) { return StringTable().count(id) != 0; }

#include "shell/CrashReport.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <link.h>
#include <memory>
#include <ucontext.h>
#include <unistd.h>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "platform/Thread.h"
#include "shell/SiteQuery.h"
#include "shell/UpdateCheck.h"

extern char** environ;

namespace {
// Everything the handler needs is ready before any fault: it only reads
// these, formats into a static buffer and calls async-signal-safe functions.
std::atomic<bool> g_bCrashReported{false};
char g_programPath[4096];
int g_nVersion = 0;
struct ImageRange {
  uintptr_t low, high;
};
ImageRange g_imageRanges[16];
int g_nImageRanges = 0;
uintptr_t g_imageBase = 0;
char g_query[512];
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t kAltStackSize = 128 * 1024;

int FindOwnImage(dl_phdr_info* info, size_t, void*) {
  // The first object is the program itself.
  g_imageBase = info->dlpi_addr;
  for (int i = 0; i < info->dlpi_phnum && g_nImageRanges < 16; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
    uintptr_t low = info->dlpi_addr + ph.p_vaddr;
    g_imageRanges[g_nImageRanges++] = {low, low + ph.p_memsz};
  }
  return 1;
}

bool InOwnImage(uintptr_t pc) {
  for (int i = 0; i < g_nImageRanges; ++i)
    if (pc >= g_imageRanges[i].low && pc < g_imageRanges[i].high) return true;
  return false;
}

// A small writer that stops at the buffer's end.
struct Out {
  char* p;
  char* end;
  void Text(const char* s) {
    while (*s && p < end) *p++ = *s++;
  }
  void Hex(uint64_t v) {
    char digits[16];
    int n = 0;
    do {
      digits[n++] = "0123456789ABCDEF"[v & 15];
      v >>= 4;
    } while (v);
    while (n && p < end) *p++ = digits[--n];
  }
  void Dec(uint64_t v) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = char('0' + v % 10);
      v /= 10;
    } while (v);
    while (n && p < end) *p++ = digits[--n];
  }
};

uint32_t ExceptionCode(int sig, int code) {
  switch (sig) {
    case SIGSEGV: return 0xC0000005;  // access violation
    // Not the in-page error code: the report site drops that one unread.
    case SIGBUS: return code == BUS_ADRALN ? 0x80000002    // datatype misalignment
                                           : 0xC000009C;   // the page's data could not be read (a mapped file cut short)
    case SIGILL: return 0xC000001D;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        default: return 0xC0000090;
      }
  }
  return 0;
}

void StartReport(int sig, siginfo_t* info, ucontext_t* uc, uintptr_t pc) {
  uint64_t regs[17] = {};
  uint64_t faultKind = 0;
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  const int order[17] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RBP, REG_RSP, REG_RSI, REG_RDI, REG_R8,
                         REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_EFL};
  for (int i = 0; i < 17; ++i) regs[i] = uint64_t(g[order[i]]);
  // Page-fault error code: bit 1 a write, bit 4 an instruction fetch.
  uint64_t err = uint64_t(g[REG_ERR]);
  faultKind = (err & 0x10) ? 8 : (err & 2) ? 1 : 0;
#else
  (void)uc;
#endif
  static const char* const names[16] = {"rax", "rcx", "rdx", "rbx", "rbp", "rsp", "rsi", "rdi",
                                        "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
  Out o{g_query, g_query + sizeof g_query - 1};
  o.Text("v=");
  o.Dec(uint64_t(g_nVersion));
  o.Text("&e=");
  o.Hex(ExceptionCode(sig, info->si_code));
  o.Text("&at=");
  o.Hex(pc - g_imageBase);
  o.Text("&r=");
  if (sig == SIGSEGV) {
    o.Text("rw=");
    o.Dec(faultKind);
    o.Text(",addr=");
    o.Hex(reinterpret_cast<uintptr_t>(info->si_addr));
    o.Text(",");
  }
  o.Text("exf=");
  o.Hex(g_ActivityMask.load(std::memory_order_relaxed));
  for (int i = 0; i < 16; ++i) {
    o.Text(",");
    o.Text(names[i]);
    o.Text("=");
    o.Hex(regs[i]);
  }
  o.Text(",flags=");
  o.Hex(uint32_t(regs[16]));
  *o.p = 0;
  char report[] = "/report";
  char* argv[] = {g_programPath, report, g_query, nullptr};
  pid_t pid = _Fork();
  if (pid == 0) {
    // Nothing of the faulting process is handed on but its environment.
    close_range(3, ~0U, 0);
    execve(g_programPath, argv, environ);
    _exit(127);
  }
}

void OnFault(int sig, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  uintptr_t pc = 0;
#if defined(__x86_64__)
  pc = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#endif
  // Only a fault in the program's own code, and only the first.
  if (InOwnImage(pc) && !g_bCrashReported.exchange(true)) StartReport(sig, info, uc, pc);
  // Then the fault takes its normal course: the default action, which the
  // faulting instruction meets again on return.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  if (info->si_code <= 0) raise(sig);  // sent, not caused by an instruction
}

struct AltStack {
  void* memory = nullptr;
  ~AltStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(memory);
  }
};
}  // namespace

std::u16string CrashReportHost() {
  return AfxGetSettingsStore().GetProfileString(kSettingsSection, u"CrashReportHost", u"");
}

void PrepareThreadForCrashHandler() {
  thread_local AltStack stack;
  if (stack.memory) return;
  stack.memory = std::malloc(kAltStackSize);
  if (!stack.memory) return;
  stack_t ss{};
  ss.ss_sp = stack.memory;
  ss.ss_size = kAltStackSize;
  sigaltstack(&ss, nullptr);
}

void InstallCrashHandler(const std::string& programPath) {
  if (programPath.empty() || programPath.size() >= sizeof g_programPath) return;
  std::memcpy(g_programPath, programPath.c_str(), programPath.size() + 1);
  g_nVersion = GetVersionNumber(kVersionText);
  g_nImageRanges = 0;
  dl_iterate_phdr(FindOwnImage, nullptr);
  PrepareThreadForCrashHandler();
  g_pfnThreadStartHook = PrepareThreadForCrashHandler;
  struct sigaction sa {};
  sa.sa_sigaction = OnFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
}

bool IsValidCrashQuery(std::string_view query) {
  if (query.empty() || query.size() > 511) return false;
  return std::all_of(query.begin(), query.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '=' || c == '&' ||
           c == ',';
  });
}

QString WrappableReportText(const QString& text) {
  // One long word: a break may follow every separator, so the label wraps
  // it into lines the box can show whole.
  QString out;
  out.reserve(text.size() * 2);
  for (QChar c : text) {
    out += c;
    if (c == u',' || c == u'&' || c == u'?') out += QChar(0x200B);
  }
  return out;
}

bool AskCrashReportConsent(const QString& host, const QString& text) {
  QString platform = QGuiApplication::platformName();
  if (platform.isEmpty() || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
    return false;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Tessarin"),
                  QStringLiteral("Tessarin stopped because of an error. May this report be sent to %1?").arg(host),
                  QMessageBox::Yes | QMessageBox::No);
  box.setInformativeText(WrappableReportText(text));
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool SendCrashReport(const std::string& query, const CrashReportConsent& consent) {
  if (!IsValidCrashQuery(query)) return false;
  QString host = QString::fromStdU16String(CrashReportHost()).trimmed();
  QUrl url = SiteUrl(host, QStringLiteral("/wp/reperror.php"), QUrlQuery());
  // The query exactly as formatted: a QUrlQuery would encode every "=" in
  // the "r" value, which holds name=value pairs of its own.
  if (url.isValid()) url.setQuery(QString::fromStdString(query), QUrl::StrictMode);
  if (!url.isValid() || !consent || !consent(host, url.toString(QUrl::FullyEncoded))) return false;
  QNetworkAccessManager manager;
  auto send = [&](const QByteArray& verb) {
    std::unique_ptr<QNetworkReply> reply(StartSiteRequest(manager, verb, url));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (reply->isRunning()) loop.exec();
    return SiteStatus(reply.get());
  };
  // No answer to the POST (refused, reset, timed out): the same once as GET.
  if (send("POST") == 0) send("GET");
  return true;
}

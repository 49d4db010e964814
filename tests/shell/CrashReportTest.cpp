// Faults on purpose in a probe program carrying the crash handler; the
// report run it starts sends to a local HTTP server.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QProcess>
#include <QUrl>
#include <QUrlQuery>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LocalHttpServer.h"
#include "platform/core/SettingsStore.h"
#include "shell/CrashReport.h"
#include "support/TestApp.h"

namespace {
namespace fs = std::filesystem;
using shelltest::LocalHttpServer;

TEST(CrashQueryTest, OnlyTheHandlersGrammarIsSent) {
  struct Case { std::string query; bool valid; } cases[] = {
      {"v=215&e=C0000005&at=1A2B&r=rw=0,addr=10,exf=0,rax=0,flags=246", true},
      {std::string(511, 'a'), true},
      {std::string(512, 'a'), false},
      {"", false},
      {"v=215&x=a b", false},
      {"v=215#frag", false},
      {"v=215&u=%2F", false},
      {"../../etc", false},
      {"v=\xC3\xA4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidCrashQuery(c.query), c.valid) << c.query;
}

// The consent box shows the whole report: wrapped at a box's width, every
// piece of the one long word fits, and nothing is lost.
TEST(CrashQueryTest, TheConsentTextWrapsIntoReadableLines) {
  EnsureTestApp();
  const QString url = QStringLiteral(
      "http://127.0.0.1:8080/wp/reperror.php?v=215&e=C0000005&at=1A2B3C&r=rw=0,addr=10,exf=1234,rax=7FFF12345678,"
      "rcx=0,rdx=7FFF00001111,rbx=55555555AAAA,rbp=7FFF22223333,rsp=7FFF22223300,rsi=1,rdi=2,r8=3,r9=4,r10=5,"
      "r11=246,r12=7FFF44445555,r13=0,r14=0,r15=0,flags=10246");
  const QString shown = WrappableReportText(url);
  EXPECT_EQ(QString(shown).remove(QChar(0x200B)), url);
  QLabel label(shown);
  label.setWordWrap(true);
  const int width = 400;
  label.setFixedWidth(width);
  const QFontMetrics fm(label.font());
  EXPECT_GT(label.heightForWidth(width), 3 * fm.height());
  for (const QString& piece : shown.split(QChar(0x200B))) EXPECT_LE(fm.horizontalAdvance(piece), width) << piece.toStdString();
  // Unbroken, the same text is one line far wider than any box.
  EXPECT_GT(fm.horizontalAdvance(url), 3 * width);
}

#ifdef CRASH_PROBE
class CrashReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    // Report runs left behind by a dying probe become this process's
    // children, so the test can wait for them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string t = (fs::temp_directory_path() / "tessarin-crash-XXXXXX").string();
    root = ::mkdtemp(t.data());
  }
  void TearDown() override { fs::remove_all(root); }

  void ConfigureHost(const std::string& host) {
    CSettingsStore store;
    store.Open(root + "/config/Qorventa/Tessarin.conf");
    store.WriteProfileString(u"Settings2", u"CrashReportHost", QString::fromStdString(host).toStdU16String());
    fs::create_directories(root + "/config/Qorventa");
    ASSERT_TRUE(store.Save());
  }

  // Runs the probe and every report run it started, to their ends.
  QProcess::ExitStatus RunProbe(const std::string& kind, bool consent) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "/config"));
    env.insert("PROBE_CONSENT", consent ? "yes" : "no");
    // The sanitizers' own fault handlers would end the probe before the
    // program's handler runs.
    const QString noHandlers = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
    env.insert("ASAN_OPTIONS", noHandlers + ":detect_leaks=0");
    const QString tsan = env.value("TSAN_OPTIONS");
    env.insert("TSAN_OPTIONS", tsan.isEmpty() ? noHandlers : tsan + ":" + noHandlers);
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
    p.start(CRASH_PROBE, {QString::fromStdString(kind)});
    EXPECT_TRUE(p.waitForStarted(10000));
    pid_t group = pid_t(p.processId());
    QElapsedTimer clock;
    clock.start();
    while (p.state() != QProcess::NotRunning && !clock.hasExpired(60000)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      p.waitForFinished(10);
    }
    // The report runs of that group, reaped as they end.
    while (!clock.hasExpired(60000)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      int status = 0;
      pid_t done = ::waitpid(-group, &status, WNOHANG);
      if (done < 0 && errno == ECHILD) break;
    }
    return p.exitStatus();
  }

  std::string root;
};

TEST_F(CrashReportTest, OneReportAfterConsentAndNoneOtherwise) {
  struct Case {
    const char* kind;
    bool consent;
    bool crashes;
    std::vector<std::pair<const char*, const char*>> fields;  // expected in the one report; empty: no report
  } cases[] = {
      {"read", true, true, {{"v", "215"}, {"e", "C0000005"}, {"r", "rw=0,addr=10,exf=1234"}}},
      {"write", true, true, {{"e", "C0000005"}, {"r", "rw=1,addr=10,exf=1234"}}},
      {"divide", true, true, {{"e", "C0000094"}}},
      {"bus", true, true, {{"e", "C000009C"}, {"r", "exf=1234"}}},
      {"thread-overflow", true, true, {{"e", "C0000005"}}},  // on the thread's own signal stack
      {"read", false, true, {}},      // the user said no
      {"libc", true, true, {}},       // not the program's own code
      {"exception", true, false, {}}, // thrown and caught
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.consent ? " agreed" : " refused"));
    LocalHttpServer server;
    ConfigureHost(server.Host());
    EXPECT_EQ(RunProbe(c.kind, c.consent), c.crashes ? QProcess::CrashExit : QProcess::NormalExit);
    if (c.fields.empty()) {
      EXPECT_TRUE(server.requests.empty());
      continue;
    }
    ASSERT_EQ(server.requests.size(), 1u);
    const std::string& request = server.requests[0];
    EXPECT_EQ(request.substr(0, 5), "POST ");
    // Sent as formatted: the pairs inside "r" keep their "=".
    EXPECT_EQ(request.find("%3D"), std::string::npos) << request;
    QUrl url("http://h" + QString::fromStdString(request.substr(5)));
    EXPECT_EQ(url.path(), "/wp/reperror.php");
    QUrlQuery query(url);
    for (auto [name, value] : c.fields) {
      QString got = query.queryItemValue(name, QUrl::FullyDecoded);
      if (std::string(name) == "r") got = got.left(int(std::strlen(value)));
      EXPECT_EQ(got.toStdString(), value) << name;
    }
    EXPECT_TRUE(query.queryItemValue("r", QUrl::FullyDecoded).contains(",rax=")) << request;
    EXPECT_TRUE(query.queryItemValue("r", QUrl::FullyDecoded).contains(",flags=")) << request;
  }
}

TEST_F(CrashReportTest, NoHostNoReportRunAndAResetPostGivesOneGet) {
  {
    LocalHttpServer server;
    ConfigureHost("");
    EXPECT_EQ(RunProbe("read", true), QProcess::CrashExit);
    EXPECT_TRUE(server.requests.empty());
  }
  LocalHttpServer server;
  server.mode = LocalHttpServer::kResetPost;
  ConfigureHost(server.Host());
  EXPECT_EQ(RunProbe("write", true), QProcess::CrashExit);
  // Qt itself may send a POST once more on a fresh connection after a
  // reset; then comes exactly one GET of the same address.
  ASSERT_GE(server.requests.size(), 2u);
  ASSERT_LE(server.requests.size(), 3u);
  for (size_t i = 0; i + 1 < server.requests.size(); ++i) EXPECT_EQ(server.requests[i].substr(0, 5), "POST ");
  EXPECT_EQ(server.requests.back().substr(0, 4), "GET ");
  EXPECT_EQ(server.requests.back().substr(4), server.requests[0].substr(5));
}
#endif

}  // namespace

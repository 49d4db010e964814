// The end of the session: the program, run in a child process with a user's
// changes (a vector list entry and the vector score, made through the menus),
// is sent SIGTERM, SIGHUP or SIGINT as a logout, a service stop or a closed
// terminal sends them. It ends as File/Exit ends it: the settings file and
// the vector list hold the changes, no question waits for an answer, a
// modified document's file is left as it was and named on the error stream,
// a running job is stopped before the settings are written. The same signal
// a second time ends it at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/TempDir.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {
using Clock = std::chrono::steady_clock;
// Generous: this checks that the program ends, not how fast.
constexpr auto kBound = std::chrono::seconds(60);

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One run of the program in a child, with its own settings, data and
// runtime folders; what it prints goes to files beside them.
class ProbeRun {
 public:
  // hupIgnored: started as nohup starts it. errReader: the error stream is
  // a pipe, whose reader goes when the test says (ReaderGone), as a `tee` in
  // a closed terminal goes.
  ProbeRun(const TempDir& dir, const std::string& scenario, const std::vector<std::string>& files = {},
           bool hupIgnored = false, bool errReader = false)
      : m_out(dir / "stdout"), m_err(dir / "stderr") {
    fs::create_directories(dir / "config/Qorventa");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    // Not a first run: no example project, no file associations.
    std::ofstream(dir / "config/Qorventa/Tessarin.conf") << "[Settings2]\n\"Setup\"=dword:000000d2\n";
    std::vector<std::string> args{SESSION_PROBE, scenario};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "HOME=" + dir.path,
                                 "XDG_CONFIG_HOME=" + dir / "config", "XDG_DATA_HOME=" + dir / "data",
                                 "XDG_RUNTIME_DIR=" + dir / "run"};
    for (const char* keep : {"PATH", "LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int errPipe[2] = {-1, -1};
    if (errReader && ::pipe2(errPipe, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only what is safe between fork and exec.
      int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = errReader ? errPipe[1] : ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
      // Whatever the test runner was started with (a background job ignores
      // SIGINT, a blocked signal stays blocked across exec).
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE}) ::signal(sig, SIG_DFL);
      if (hupIgnored) ::signal(SIGHUP, SIG_IGN);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (errReader) {
      ::close(errPipe[1]);
      m_errReader = errPipe[0];
    }
  }
  ~ProbeRun() {
    ReaderGone();
    if (m_pid > 0 && !m_bEnded) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  // The error stream's reader goes: what the program writes there from now
  // on has nobody to read it.
  void ReaderGone() {
    if (m_errReader >= 0) ::close(m_errReader);
    m_errReader = -1;
  }
  bool Started() const { return m_pid > 0; }
  std::string Out() const { return ReadText(m_out); }
  std::string Err() const { return ReadText(m_err); }
  // Waits until the error stream or standard output holds text; false when
  // the program ended or the bound passed first.
  bool WaitFor(const std::string& text, bool onErr = false) {
    const auto until = Clock::now() + kBound;
    while (Clock::now() < until) {
      if ((onErr ? Err() : Out()).find(text) != std::string::npos) return true;
      if (Ended()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Send(int sig) const { ::kill(m_pid, sig); }
  // Waits for the end within the bound; false when the program still runs.
  bool WaitForEnd() {
    const auto until = Clock::now() + kBound;
    while (!Ended()) {
      if (Clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The signals the program catches and ignores, from the kernel's record.
  bool Catches(int sig) const { return Mask("SigCgt:") & (1ull << (sig - 1)); }
  bool Ignores(int sig) const { return Mask("SigIgn:") & (1ull << (sig - 1)); }
  int status = 0;

 private:
  bool Ended() {
    if (m_bEnded) return true;
    m_bEnded = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
    return m_bEnded;
  }
  unsigned long long Mask(const std::string& field) const {
    std::istringstream in(ReadText("/proc/" + std::to_string(m_pid) + "/status"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size()), nullptr, 16);
    return 0;
  }
  std::string m_out, m_err;
  int m_errReader = -1;
  pid_t m_pid = -1;
  bool m_bEnded = false;
};

std::string SettingsFile(const TempDir& dir) { return ReadText(dir / "config/Qorventa/Tessarin.conf"); }
std::string VectorList(const TempDir& dir) { return ReadText(dir / "data/Tessarin/Tessarin.vs"); }

constexpr const char* kScore91 = "\"Vector Score\"=dword:0000005b";

// What File/Exit saves is saved, and the program ended by itself.
void ExpectEndedWithTheSaves(ProbeRun& run, const TempDir& dir) {
  ASSERT_TRUE(run.WaitForEnd()) << "the program did not end\n" << run.Err();
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << "status " << run.status << "\n" << run.Err();
  // The box of the exit saves was not shown; its text is on the error stream.
  EXPECT_NE(run.Err().find("tessarin: A notice from the exit saves."), std::string::npos) << run.Err();
  EXPECT_NE(SettingsFile(dir).find(kScore91), std::string::npos) << SettingsFile(dir);
  const std::string vectors = VectorList(dir);
  EXPECT_NE(vectors.find("Session probe"), std::string::npos) << vectors;
  EXPECT_NE(vectors.find("GATTACAGATTACA"), std::string::npos) << vectors;
}

// Each signal, with the program waiting for the user, in a question, or under
// a running job; and started as nohup starts it, where a hangup is ignored.
TEST(SessionEnd, EachSignalEndsTheProgramWithEveryExitSave) {
  struct Case {
    const char* name;
    const char* scenario;
    int sig;
    bool hupIgnored = false;
  } cases[] = {
      {"TERM", "idle", SIGTERM},
      {"HUP", "idle", SIGHUP},
      {"INT", "idle", SIGINT},
      {"nohup: the hangup is ignored, TERM ends it", "idle", SIGTERM, true},
      {"a running job is stopped first", "job", SIGTERM},
      {"File/Exit's question is left unanswered", "question", SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string text = dir / "notes.txt";
    std::ofstream(text) << "kept as it was\n";
    const bool question = std::string(c.scenario) == "question";
    ProbeRun run(dir, c.scenario, question ? std::vector<std::string>{text} : std::vector<std::string>{}, c.hupIgnored);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor("ready")) << run.Err();
    EXPECT_TRUE(run.Catches(SIGTERM) && run.Catches(SIGINT));
    EXPECT_EQ(run.Catches(SIGHUP), !c.hupIgnored);
    EXPECT_EQ(run.Ignores(SIGHUP), c.hupIgnored);
    if (c.hupIgnored) run.Send(SIGHUP);
    run.Send(c.sig);
    ExpectEndedWithTheSaves(run, dir);
    const std::string err = run.Err();
    if (std::string(c.scenario) == "job") {
      // The job returned before the settings were written.
      const size_t stopped = err.find("job: stopped"), written = err.find("step: settings written");
      ASSERT_NE(stopped, std::string::npos) << err;
      ASSERT_NE(written, std::string::npos) << err;
      EXPECT_LT(stopped, written);
    }
    if (question) {
      EXPECT_EQ(ReadText(text), "kept as it was\n");
      EXPECT_NE(err.find("the changes to \"" + text + "\" were not saved"), std::string::npos) << err;
    }
  }
}

// A hangup that takes the reader of the error stream with it (the program
// started as `tessarin 2>&1 | tee log` in a terminal that is closed): what
// the exit says there, the box of the exit saves and the document left
// unsaved, finds nobody to read it, and the saves still happen.
TEST(SessionEnd, TheSavesHappenWhenTheErrorStreamHasNoReaderLeft) {
  TempDir dir;
  const std::string text = dir / "notes.txt";
  std::ofstream(text) << "kept as it was\n";
  ProbeRun run(dir, "question", {text}, false, true);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitFor("ready"));
  run.ReaderGone();
  run.Send(SIGHUP);
  ASSERT_TRUE(run.WaitForEnd()) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status;
  EXPECT_NE(SettingsFile(dir).find(kScore91), std::string::npos) << SettingsFile(dir);
  EXPECT_NE(VectorList(dir).find("Session probe"), std::string::npos) << VectorList(dir);
  EXPECT_EQ(ReadText(text), "kept as it was\n");
}

// A signal while start-up runs, before the main window exists: start-up
// finishes and the program ends without a session, writing its settings.
TEST(SessionEnd, ASignalDuringStartUpEndsItWithTheSaves) {
  TempDir dir;
  ProbeRun run(dir, "startup");
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForEnd()) << run.Err();
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status << "\n" << run.Err();
  EXPECT_NE(run.Err().find("step: settings written"), std::string::npos) << run.Err();
  EXPECT_NE(SettingsFile(dir).find("\"Vector Score\"=dword:00000055"), std::string::npos) << SettingsFile(dir);
}

// While the exit waits for a job that is slow to stop, the same signal again
// ends the program at once, before any save. Another kind does not: logind
// follows SIGTERM with SIGHUP at a logout, and the exit goes on.
TEST(SessionEnd, TheSameSignalAgainEndsTheExitAtOnce) {
  struct Case {
    int first, second;
    bool atOnce;
  } cases[] = {{SIGTERM, SIGTERM, true}, {SIGINT, SIGINT, true}, {SIGTERM, SIGHUP, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    TempDir dir;
    ProbeRun run(dir, "slow-job");
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor("ready")) << run.Err();
    run.Send(c.first);
    ASSERT_TRUE(run.WaitFor("job: stopping", true)) << run.Err();
    run.Send(c.second);
    if (!c.atOnce) {
      ExpectEndedWithTheSaves(run, dir);
      continue;
    }
    ASSERT_TRUE(run.WaitForEnd());
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.second) << "status " << run.status;
    EXPECT_EQ(run.Err().find("job: stopped"), std::string::npos);
    EXPECT_EQ(SettingsFile(dir).find("Vector Score"), std::string::npos);
  }
}

}  // namespace

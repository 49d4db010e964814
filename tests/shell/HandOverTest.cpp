// A later start hands its files to the running instance: frames over the
// local socket, the start-up lock, and the real program as the later start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "ShellRun.h"
#include "shell/SingleInstance.h"
#include "support/TestApp.h"

namespace {
namespace fs = std::filesystem;

class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    if (const char* was = std::getenv("XDG_RUNTIME_DIR")) inherited = was;
    std::string t = (fs::temp_directory_path() / "tessarin-handover-XXXXXX").string();
    root = ::mkdtemp(t.data());
    fs::create_directories(root + "/runtime");
    fs::permissions(root + "/runtime", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    folder = HandOverFolder();
    ASSERT_EQ(folder, root + "/runtime/tessarin");
    socketPath = HandOverSocketPath(folder);
  }
  void TearDown() override {
    fs::remove_all(root);
    // The program's private runtime folder again for the tests after.
    if (!inherited.empty()) ::setenv("XDG_RUNTIME_DIR", inherited.c_str(), 1);
  }
  std::string inherited;

  // Runs job on another thread while this one serves the event loop.
  template <class Job>
  void WhileServing(Job job) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      job();
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
  }

  std::string root, folder, socketPath;
};

TEST_F(HandOverTest, PathsArriveInOrderAndRefusedOnesStayWithTheSender) {
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::string> refuse;  // the receiver answers 0 for these
    std::vector<std::string> opened, left;
  } cases[] = {
      {"two paths", {"/data/a.ab1", "/data/b c.fasta"}, {}, {"/data/a.ab1", "/data/b c.fasta"}, {}},
      {"reply 0", {"/data/a.ab1", "/data/b.ab1", "/data/c.ab1"}, {"/data/b.ab1"},
       {"/data/a.ab1", "/data/c.ab1"}, {"/data/b.ab1"}},
      {"non-ASCII name", {"/data/Probe \xC3\xA4\xE2\x82\xAC.scf"}, {}, {"/data/Probe \xC3\xA4\xE2\x82\xAC.scf"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> opened;
    CInstanceServer server([&](const std::string& path) {
      if (std::find(c.refuse.begin(), c.refuse.end(), path) != c.refuse.end()) return false;
      opened.push_back(path);
      return true;
    });
    ASSERT_TRUE(server.Listen(socketPath));
    std::vector<std::string> left;
    bool connected = false;
    WhileServing([&] { left = SendPathsToInstance(socketPath, c.paths, 10000, &connected); });
    EXPECT_TRUE(connected);
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(left, c.left);
  }
}

TEST_F(HandOverTest, NoPathIsLostWhenTheReceiverIsMissingSlowOrGone) {
  std::vector<std::string> paths{"/data/a.ab1", "/data/b.ab1"};
  // Nobody listens.
  bool connected = true;
  EXPECT_EQ(SendPathsToInstance(socketPath, paths, 1000, &connected), paths);
  EXPECT_FALSE(connected);
  // A receiver that does not answer in time: both stay here (the second
  // was never sent, since the answers could no longer be matched).
  {
    std::vector<std::string> opened;
    CInstanceServer server([&](const std::string& p) {
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      opened.push_back(p);
      return true;
    });
    ASSERT_TRUE(server.Listen(socketPath));
    std::vector<std::string> left;
    WhileServing([&] { left = SendPathsToInstance(socketPath, paths, 100, &connected); });
    EXPECT_TRUE(connected);
    EXPECT_EQ(left, paths);
    EXPECT_EQ(opened.size(), 1u);
  }
  // A receiver that drops the connection without answering.
  {
    QLocalServer raw;
    QLocalServer::removeServer(QString::fromStdString(socketPath));
    ASSERT_TRUE(raw.listen(QString::fromStdString(socketPath)));
    QObject::connect(&raw, &QLocalServer::newConnection, [&raw] {
      QLocalSocket* s = raw.nextPendingConnection();
      QObject::connect(s, &QLocalSocket::readyRead, s, [s] { s->abort(); });
    });
    std::vector<std::string> left;
    WhileServing([&] { left = SendPathsToInstance(socketPath, paths, 10000, &connected); });
    EXPECT_TRUE(connected);
    EXPECT_EQ(left, paths);
  }
  // A path too long for a frame is never sent; the next one still goes.
  {
    std::vector<std::string> opened;
    CInstanceServer server([&](const std::string& p) {
      opened.push_back(p);
      return true;
    });
    ASSERT_TRUE(server.Listen(socketPath));
    std::string huge = "/" + std::string(kHandOverMaxFrame, 'x');
    std::vector<std::string> left;
    WhileServing([&] { left = SendPathsToInstance(socketPath, {huge, "/data/a.ab1"}, 10000, &connected); });
    EXPECT_EQ(left, std::vector<std::string>{huge});
    EXPECT_EQ(opened, std::vector<std::string>{"/data/a.ab1"});
  }
}

TEST_F(HandOverTest, BadFramesAreAnsweredZero) {
  std::vector<std::string> opened;
  CInstanceServer server([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  ASSERT_TRUE(server.Listen(socketPath));
  auto frame = [](uint32_t length, const std::string& body) {
    std::string f{char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    return f + body;
  };
  struct Case { const char* name; std::string bytes; bool closes; } cases[] = {
      {"relative path", frame(5, "a.ab1"), false},
      {"NUL inside", frame(7, std::string("/a\0b.ab", 7)), false},
      {"not UTF-8", frame(6, "/a\xFF.ab"), false},
      {"empty frame", frame(0, ""), true},
      {"over 64 KiB", frame(uint32_t(kHandOverMaxFrame + 1), "/"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char reply = 9;
    bool closed = false;
    WhileServing([&] {
      QLocalSocket s;
      s.connectToServer(QString::fromStdString(socketPath));
      if (!s.waitForConnected(5000)) return;
      s.write(c.bytes.data(), qint64(c.bytes.size()));
      s.waitForBytesWritten(5000);
      while (s.bytesAvailable() < 1 && s.waitForReadyRead(5000)) {}
      s.read(&reply, 1);
      closed = s.state() == QLocalSocket::UnconnectedState || s.waitForDisconnected(c.closes ? 5000 : 200);
    });
    EXPECT_EQ(reply, 0);
    EXPECT_EQ(closed, c.closes);
  }
  EXPECT_TRUE(opened.empty());
}

TEST_F(HandOverTest, LockOrdersTheStartsAndItsHolderReplacesAStaleSocket) {
  // A socket left by a crashed instance: nobody listens at it.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(socketPath));

  CSingleInstance first;
  std::vector<std::string> files{"/data/a.ab1"};
  bool isFirst = true;
  EXPECT_TRUE(first.ForwardToRunningInstance(files, isFirst));
  EXPECT_TRUE(isFirst);
  EXPECT_EQ(files.size(), 1u);  // opened by this instance itself
  std::vector<std::string> opened;
  ASSERT_TRUE(first.Listen([&](const std::string& p) {
    opened.push_back(p);
    return true;
  }));

  // While the first holds the lock (still starting), a later start gives
  // up waiting and opens its files itself.
  {
    CSingleInstance later;
    std::vector<std::string> mine{"/data/b.ab1"};
    bool laterFirst = true;
    EXPECT_TRUE(later.ForwardToRunningInstance(mine, laterFirst));
    EXPECT_FALSE(laterFirst);
    EXPECT_EQ(mine, std::vector<std::string>{"/data/b.ab1"});
    EXPECT_FALSE(later.Listen([](const std::string&) { return true; }));  // not the lock holder
  }
  first.ReleaseLock();
  // Once it has started, files go to it; a start without files runs alone.
  bool result = true, laterFirst = true;
  std::vector<std::string> mine{"/data/b.ab1", "/data/c.ab1"};
  WhileServing([&] {
    CSingleInstance later;
    result = later.ForwardToRunningInstance(mine, laterFirst);
  });
  EXPECT_FALSE(result);
  EXPECT_FALSE(laterFirst);
  EXPECT_TRUE(mine.empty());
  EXPECT_EQ(opened, (std::vector<std::string>{"/data/b.ab1", "/data/c.ab1"}));
  std::vector<std::string> none;
  WhileServing([&] {
    CSingleInstance later;
    result = later.ForwardToRunningInstance(none, laterFirst);
  });
  EXPECT_TRUE(result);
  EXPECT_FALSE(laterFirst);
}

TEST_F(HandOverTest, RuntimeFolderMustBeThisUsersPrivateOne) {
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(HandOverFolder(), "");
  fs::remove_all(folder);
  fs::create_directories(root + "/elsewhere");
  fs::create_directory_symlink(root + "/elsewhere", folder);
  EXPECT_EQ(HandOverFolder(), "");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(HandOverFolder(), "");
  CSingleInstance alone;
  std::vector<std::string> files{"/data/a.ab1"};
  bool isFirst = true;
  EXPECT_TRUE(alone.ForwardToRunningInstance(files, isFirst));
  EXPECT_EQ(files.size(), 1u);
}

// The program itself as the running instance: handed files open in its
// window, in order, through the main frame's WM_COPYDATA.
TEST_F(HandOverTest, RunningProgramOpensHandedFilesInItsWindow) {
  shelltest::TempDir dir;
  shelltest::WriteFile(dir / "first.txt", "one\n");
  shelltest::WriteFile(dir / "second.txt", "two\n");
  // A path far beyond 260 characters opens like any other.
  const std::string deep = (dir / std::string(120, 'a')) + "/" + std::string(120, 'b') + "/" + std::string(60, 'c');
  fs::create_directories(deep);
  const std::string longPath = deep + "/third.txt";
  ASSERT_GE(longPath.size(), 300u);
  shelltest::WriteFile(longPath, "three\n");
  shelltest::ShellRun run(dir);
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.app.m_bFirstInstance);
  std::vector<std::string> left;
  bool connected = false;
  std::vector<std::string> paths{dir / "first.txt", dir / "second.txt", dir / "missing.txt", longPath};
  WhileServing([&] { left = SendPathsToInstance(socketPath, paths, 10000, &connected); });
  EXPECT_TRUE(connected);
  EXPECT_TRUE(left.empty());  // a file that fails is the running program's to report
  std::vector<CDocument*> docs = run.TextDocs();
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_EQ(docs[0]->GetPathName(), dir / "first.txt");
  EXPECT_EQ(docs[1]->GetPathName(), dir / "second.txt");
  EXPECT_EQ(docs[2]->GetPathName(), longPath);
}

// A running program that is stopped (kill -STOP) while a later start hands
// it a file: the later start gives up waiting and opens the file itself;
// when the program resumes it finds the request of a sender that is gone and
// drops it, so the file opens once. A sender that still waits is served.
TEST_F(HandOverTest, RequestOfALaterStartThatGaveUpIsDropped) {
  shelltest::TempDir dir;
  shelltest::WriteFile(dir / "first.txt", "one\n");
  shelltest::WriteFile(dir / "second.txt", "two\n");
  shelltest::ShellRun run(dir);
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.app.m_bFirstInstance);
  std::vector<std::string> left;
  bool connected = false;
  const std::vector<std::string> paths{dir / "first.txt", dir / "second.txt"};
  // Stopped: nothing here runs the event loop while the later start waits.
  std::thread later([&] { left = SendPathsToInstance(socketPath, paths, 300, &connected); });
  later.join();
  EXPECT_TRUE(connected);
  EXPECT_EQ(left, paths);  // the later start opens them itself
  // Resumed.
  QElapsedTimer clock;
  clock.start();
  while (!clock.hasExpired(500)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(run.TextDocs().empty());
  WhileServing([&] { left = SendPathsToInstance(socketPath, {paths[1]}, 10000, &connected); });
  EXPECT_TRUE(left.empty());
  std::vector<CDocument*> docs = run.TextDocs();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]->GetPathName(), paths[1]);
}

#ifdef TESSARIN_PROGRAM
// The real program as the later start: the test is the running instance.
TEST_F(HandOverTest, RealLaterStartHandsItsFilesOverAndEnds) {
  CSingleInstance running;
  std::vector<std::string> none;
  bool isFirst = false;
  ASSERT_TRUE(running.ForwardToRunningInstance(none, isFirst));
  ASSERT_TRUE(isFirst);
  std::vector<std::string> opened;
  bool accept = true;
  ASSERT_TRUE(running.Listen([&](const std::string& p) {
    opened.push_back(p);
    return accept;
  }));
  running.ReleaseLock();
  fs::create_directories(root + "/work/sub");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> expected;  // what the running instance is asked to open
  } cases[] = {
      // A relative name from another folder arrives absolute.
      {"two files", {"sub/one.fasta", root + "/two.ab1"}, {root + "/work/sub/one.fasta", root + "/two.ab1"}},
      // Printing never looks for the running instance.
      {"print", {"--print", root + "/missing.txt"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    QProcess p;
    QStringList args;
    for (const std::string& a : c.args) args << QString::fromStdString(a);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "/config"));
    env.insert("XDG_DATA_HOME", QString::fromStdString(root + "/data"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(root + "/work"));
    p.start(TESSARIN_PROGRAM, args);
    ASSERT_TRUE(p.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    while (p.state() != QProcess::NotRunning && !clock.hasExpired(60000)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      p.waitForFinished(10);
    }
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished(5000);
      FAIL() << "the later start did not end";
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(opened, c.expected);
  }
}
#endif

}  // namespace

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "support/TempDir.h"

namespace {

// Runs the open in a child, so that one that blocks for good is caught (and
// killed) instead of hanging the test run. The child's exit code: 0 refused
// as not a file, 1 opened, 2 refused for another reason.
int OpenInChild(const std::string& path, unsigned flags, std::string& message) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    CFile file;
    CFileException error(CFileException::none, 0, path);
    int code = 1;
    if (!file.Open(path, flags, &error)) {
      std::string text = Utf16ToUtf8(error.GetErrorText());
      (void)!::write(pipeFds[1], text.data(), text.size());
      code = error.m_cause == CFileException::invalidFile ? 0 : 2;
    }
    ::_exit(code);
  }
  ::close(pipeFds[1]);
  int status = 0;
  pid_t done = 0;
  for (int tick = 0; tick < 600 && (done = ::waitpid(child, &status, WNOHANG)) == 0; ++tick) ::usleep(50000);
  if (done == 0) {  // still in the open after half a minute: it hangs
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ::close(pipeFds[0]);
    return -1;
  }
  char buf[512];
  ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
  message.assign(buf, n > 0 ? size_t(n) : 0);
  ::close(pipeFds[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Only a regular file opens. A pipe nobody writes to, a socket, a device and
// a folder are refused at once with a message that names them, for reading
// and for writing alike; none of them makes the open wait.
TEST(File, AnythingButARegularFileIsRefusedWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir / "fifo.ab1", socketPath = dir / "socket.ab1", folder = dir / "folder.ab1";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(sock, 1), 0);
  const std::string regular = dir / "plain.ab1";
  std::ofstream(regular) << "data";

  struct Case {
    std::string path;
    bool opens;
  };
  const Case cases[] = {{fifo, false}, {socketPath, false}, {"/dev/zero", false}, {folder, false}, {regular, true}};
  for (unsigned flags : {unsigned(CFile::modeRead | CFile::shareDenyWrite), unsigned(CFile::modeWrite)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path + (flags == CFile::modeWrite ? " for writing" : " for reading"));
      std::string message;
      int code = OpenInChild(c.path, flags, message);
      ASSERT_NE(code, -1) << "the open did not return";
      EXPECT_EQ(code, c.opens ? 1 : 0) << message;
      if (!c.opens) {
        EXPECT_EQ(message.rfind("\"" + c.path + "\" is not a file", 0), 0u) << message;
      }
    }
  }
  ::close(sock);
}

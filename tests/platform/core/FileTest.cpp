#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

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

// Reads are buffered; every position, length and byte must still be what an
// unbuffered file gives. Each case runs a sequence of steps on a real file
// opened for reading and writing and on a plain model of it side by side:
// small reads straddling the read-ahead, seeks back and forward inside and
// outside it, reads ending at or past the end, writes after reads (which must
// land at the caller's position, not where the read-ahead left the
// descriptor) and reads after writes.
TEST(File, BufferedReadsKeepPositionsAndBytesExact) {
  enum Op { kRead, kSeek, kWrite };
  struct Step {
    Op op;
    uint64_t n;  // read count, seek position or write count
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  constexpr uint64_t kSize = 3 * 65536 + 123;
  const Case cases[] = {
      {"small reads across read-ahead edges",
       {{kSeek, 65530}, {kRead, 4}, {kRead, 4}, {kRead, 8}, {kSeek, 131069}, {kRead, 1}, {kRead, 3}}},
      {"seek back inside what was read ahead", {{kRead, 100}, {kSeek, 10}, {kRead, 20}, {kSeek, 0}, {kRead, 1}}},
      {"seek forward inside and beyond",
       {{kRead, 10}, {kSeek, 60000}, {kRead, 10}, {kSeek, 150000}, {kRead, 10}, {kSeek, 5}, {kRead, 10}}},
      {"partial read then a large one", {{kRead, 7}, {kRead, 100000}, {kRead, 3}, {kSeek, 50}, {kRead, 70000}}},
      {"seek to the exact end of the read-ahead", {{kRead, 1}, {kSeek, 65536}, {kRead, 2}, {kSeek, 65535}, {kRead, 2}}},
      {"short read at the end",
       {{kSeek, kSize - 5}, {kRead, 10}, {kRead, 1}, {kSeek, kSize + 10}, {kRead, 1}, {kSeek, kSize - 1}, {kRead, 1}}},
      {"write after a read lands at the caller's position",
       {{kRead, 10}, {kWrite, 3}, {kRead, 5}, {kSeek, 0}, {kRead, 30}}},
      {"write after a seek inside the read-ahead", {{kRead, 200}, {kSeek, 40}, {kWrite, 6}, {kSeek, 30}, {kRead, 30}}},
      {"read after a write", {{kSeek, 100}, {kWrite, 4}, {kRead, 10}, {kSeek, 98}, {kRead, 10}}},
      {"the file grows after a read at its end",
       {{kSeek, kSize}, {kRead, 4}, {kWrite, 8}, {kSeek, kSize - 2}, {kRead, 20}, {kRead, 1}}},
      {"a write past the end leaves a gap of zeros", {{kRead, 3}, {kSeek, kSize + 5}, {kWrite, 4}, {kSeek, kSize - 1}, {kRead, 20}}},
  };

  TempDir dir;
  std::string original(kSize, '\0');
  for (uint64_t i = 0; i < kSize; ++i) original[i] = char(i * 7 % 251);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "data.bin";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
    std::string model = original;
    uint64_t pos = 0;
    char stamp = 'a';
    CFile file(path, CFile::modeReadWrite);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      switch (s.op) {
        case kRead: {
          std::string got(s.n, '\0');
          uint64_t count = file.Read(got.data(), s.n);
          uint64_t expected = pos < model.size() ? std::min<uint64_t>(s.n, model.size() - pos) : 0;
          ASSERT_EQ(count, expected);
          EXPECT_EQ(got.substr(0, count), model.substr(std::min<uint64_t>(pos, model.size()), expected));
          pos += expected;
          break;
        }
        case kSeek:
          EXPECT_EQ(file.Seek(s.n), s.n);
          pos = s.n;
          break;
        case kWrite: {
          std::string bytes(s.n, stamp++);
          file.Write(bytes.data(), s.n);
          if (model.size() < pos + s.n) model.resize(pos + s.n, '\0');
          model.replace(pos, s.n, bytes);
          pos += s.n;
          break;
        }
      }
      ASSERT_EQ(file.GetPosition(), pos);
      ASSERT_EQ(file.GetLength(), model.size());
    }
    file.Close();
    std::ifstream in(path, std::ios::binary);
    std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, model);
  }
}

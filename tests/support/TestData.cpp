/*
 * Provides the shared test helpers: paths under the test data folder, whole-file reads, scratch
 * files in their own temporary folder, and shell commands with their output. It also runs a
 * function as user nobody in a forked child, which reports back through a pipe and its exit
 * status.
 */
#include "support/TestData.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

std::string TestDataPath(const std::string& relative) { return std::string(TESSARIN_TESTDATA) + "/" + relative; }

std::vector<uint8_t> ReadAllBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened throws rather than reading as empty bytes.
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {
std::string MakeDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills in the XXXXXX in place.
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessarin-test-XXXXXX";
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  return templ;
}
}  // namespace

ScratchFile::ScratchFile(const std::vector<uint8_t>& bytes, const std::string& name)
    : m_dir(MakeDir()), m_path(m_dir + "/" + name) {
  std::ofstream out(m_path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream is checked after the write, so a failed open or a short write throws.
  if (!out) throw std::runtime_error("cannot write " + m_path);
}

ScratchFile::ScratchFile(const std::string& text, const std::string& name)
    : ScratchFile(std::vector<uint8_t>(text.begin(), text.end()), name) {}

ScratchFile::~ScratchFile() {
  ::unlink(m_path.c_str());
  ::rmdir(m_dir.c_str());
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) throw std::runtime_error("popen failed");
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = ::pclose(p);
  // A command that did not exit normally, e.g. one killed by a signal, gives -1.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string ShellQuote(const std::string& word) {
  std::string q = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen): it's becomes 'it'\''s'.
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string RunAsNobody(const std::function<bool(std::string& text)>& fn, bool* ok, gid_t extraGroup) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Flushes stdio before the fork so buffered output is not written twice, by parent and child.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(fds[0]);
    // gid_t(-1) means no supplementary group; a count of 0 clears them all.
    int n = extraGroup == gid_t(-1) ? 0 : 1;
    // Groups go first, then the gid, then the uid, because after the uid becomes nobody the child
    // may no longer change groups. Exit code 3 marks a failed switch.
    if (::setgroups(size_t(n), &extraGroup) != 0 || ::setresgid(kNobodyGid, kNobodyGid, kNobodyGid) != 0 ||
        ::setresuid(kNobodyUid, kNobodyUid, kNobodyUid) != 0)
      ::_exit(3);
    std::string text;
    bool result = false;
    try {
      result = fn(text);
    } catch (const std::exception& e) {
      // A thrown exception sends its message as the text, with failure.
      text = e.what();
    }
    // Loops because write may send only part of the text.
    for (size_t done = 0; done < text.size();) {
      ssize_t w = ::write(fds[1], text.data() + done, text.size() - done);
      if (w <= 0) break;
      done += size_t(w);
    }
    ::_exit(result ? 0 : 1);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  // Reads until end of file, which comes once the child has exited and its write end is closed.
  for (ssize_t r; (r = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buf, size_t(r));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Status 3 comes only from the failed switch, since otherwise the child exits with 0 or 1.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) throw std::runtime_error("could not become user nobody");
  if (ok) *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

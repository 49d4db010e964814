/*
 * Saves a file by writing a temporary file in the folder of the real target, then renaming it over
 * the target, so the target is either left as it was or replaced in full. When the target is a
 * symbolic link, the chain is followed first, so the link stays and the file it names is replaced.
 * The temporary file takes the mode of the file it replaces, or the umask default for a new file,
 * and its data is synced before the rename. After the temporary file exists, every failure removes
 * it and throws a CFileException built from errno.
 */
#include "appcore/SafeSave.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Exception.h"

namespace {
// Maps errno to a CFileException cause and keeps the raw code and the path for the message.
[[noreturn]] void Throw(int err, const std::string& path) {
  throw CFileException(CFileException::CauseFromErrno(err), err, path);
}

mode_t NewFileMode() {
  // The umask can only be read by setting it, so it is set to 0 and restored at once. With mask
  // 022 the result is 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}
}  // namespace

// "/x/y" gives "/x", "/y" gives "/", and a bare name gives ".".
std::string FolderOfPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ResolveSaveTarget(const std::string& path) {
  std::string current = path;
  // A loop of links ends the walk; the open then fails with its own error.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    // A path that is missing or is not a link ends the walk, so a new file's own path comes back
    // unchanged.
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(current.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return current;
    std::string link(buf, size_t(n));
    current = link[0] == '/' ? link : FolderOfPath(current) + "/" + link;
  }
  return current;
}

std::string CreateTempSaveFile(const std::string& target) {
  // The temporary file lives beside the resolved target, so the final rename stays within one file
  // system.
  std::string folder = FolderOfPath(ResolveSaveTarget(target));
  // For the root folder the pattern is "/genXXXXXX" rather than "//genXXXXXX". mkstemp replaces
  // the six X's in place and creates the file.
  std::string pattern = (folder == "/" ? std::string() : folder) + "/genXXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) Throw(errno, folder);
  ::close(fd);
  // Only the name is returned. The file stays empty until ReplaceWithTempFile reopens it.
  return pattern;
}

void ReplaceWithTempFile(const std::string& tempPath, const std::string& target, const void* data, size_t size) {
  std::string real = ResolveSaveTarget(target);
  // From here on, every failure removes the temporary file before throwing.
  auto fail = [&](int err, const std::string& path) {
    ::unlink(tempPath.c_str());
    Throw(err, path);
  };
  int fd = ::open(tempPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) fail(errno, tempPath);
  struct stat st;
  // An existing target keeps its permission bits; a new target gets the umask default.
  mode_t mode = ::stat(real.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
  if (::fchmod(fd, mode) != 0) {
    int err = errno;
    ::close(fd);
    fail(err, tempPath);
  }
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    // A write may store fewer bytes than asked, so the loop advances by what was written. EINTR
    // retries, and a zero return is reported as ENOSPC.
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      fail(err, tempPath);
    }
    p += n;
    left -= size_t(n);
  }
  // The data reaches the disk before the rename, so the target name never points at a file whose
  // bytes are still unwritten.
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    fail(err, tempPath);
  }
  if (::close(fd) != 0) fail(errno, tempPath);
  // The rename replaces the resolved file in one step. Its error names the path the caller gave.
  if (::rename(tempPath.c_str(), real.c_str()) != 0) fail(errno, target);
}

void SaveFileSafely(const std::string& target, const void* data, size_t size) {
  // If creating the temporary file fails, that throws before anything is written.
  ReplaceWithTempFile(CreateTempSaveFile(target), target, data, size);
}

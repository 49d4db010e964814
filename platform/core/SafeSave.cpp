#include "platform/core/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/core/Exception.h"

namespace {

[[noreturn]] void Throw(int err, const std::string& path) {
  throw CFileException(CFileException::CauseFromErrno(err), err, path);
}

// Resolves path and checks that a save may replace what lies there. Returns
// whether the target exists.
bool CheckTarget(const std::string& path, std::string& target) {
  target = ResolveSaveTarget(path);
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    Throw(errno, path);
  }
  if (S_ISDIR(st.st_mode)) throw CFileException(CFileException::invalidFile, EISDIR, path);
  if (!S_ISREG(st.st_mode)) throw CFileException(CFileException::invalidFile, 0, path);
  return true;
}

// Creates "genXXXXXX" in the folder. A temporary file for an existing target
// starts private (it takes the target's mode when it is finished); one for a
// new file gets the usual mode for new files, umask and default ACL applied.
int CreateTemp(const std::string& folder, bool targetExists, std::string& name) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> counter{0};
  std::string prefix = (folder == "/" ? std::string() : folder) + "/gen";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t x = uint64_t(ts.tv_nsec) ^ (uint64_t(ts.tv_sec) << 20) ^ (uint64_t(::getpid()) << 40) ^
                 (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    name = prefix;
    for (int i = 0; i < 6; ++i, x /= 62) name += kChars[x % 62];
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, targetExists ? 0600 : 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Names of the extended attributes of a file (by path) or of an open file.
bool ListXattrs(const std::string* path, int fd, std::vector<std::string>& names) {
  names.clear();
  std::vector<char> buf;
  for (;;) {
    ssize_t n = path ? ::listxattr(path->c_str(), nullptr, 0) : ::flistxattr(fd, nullptr, 0);
    if (n < 0) return errno == ENOTSUP;
    if (n == 0) return true;
    buf.resize(size_t(n));
    n = path ? ::listxattr(path->c_str(), buf.data(), buf.size()) : ::flistxattr(fd, buf.data(), buf.size());
    if (n < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (n < 0) return false;
    for (size_t i = 0; i < size_t(n);) {
      size_t len = std::strlen(buf.data() + i);
      if (len) names.emplace_back(buf.data() + i, len);
      i += len + 1;
    }
    return true;
  }
}

// Gives the open file exactly the extended attributes of the file at path.
// False when one could not be read or set (the caller then keeps the file
// itself instead of replacing it).
bool CopyXattrs(const std::string& from, int to) {
  std::vector<std::string> names, own;
  if (!ListXattrs(&from, -1, names)) return false;
  if (ListXattrs(nullptr, to, own))  // inherited ones the target does not have go
    for (const std::string& n : own)
      if (std::find(names.begin(), names.end(), n) == names.end()) (void)::fremovexattr(to, n.c_str());
  std::vector<char> value;
  for (const std::string& n : names) {
    ssize_t size;
    for (;;) {
      size = ::getxattr(from.c_str(), n.c_str(), nullptr, 0);
      if (size < 0) return false;
      value.resize(size_t(size));
      size = ::getxattr(from.c_str(), n.c_str(), value.data(), value.size());
      if (size >= 0) break;
      if (errno != ERANGE) return false;
    }
    if (::fsetxattr(to, n.c_str(), value.data(), size_t(size), 0) != 0) return false;
  }
  return true;
}

// Makes a rename or removal in the folder durable.
int SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;  // a folder we may not read: nothing more we can do
  int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return err;
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ResolveSaveTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(current.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return current;
    std::string link(buf, size_t(n));
    current = link[0] == '/' ? link : FolderOfPath(current) + "/" + link;
  }
  Throw(ELOOP, path);
}

CSaveFile::CSaveFile(const std::string& path) {
  m_path = path;
  bool exists = CheckTarget(path, m_target);
  m_fd = CreateTemp(FolderOfPath(m_target), exists, m_temp);
  if (m_fd < 0) {
    m_temp.clear();
    Throw(errno, path);
  }
}

CSaveFile::CSaveFile(const std::string& path, const std::string& tempPath) {
  m_path = path;
  m_temp = tempPath;
  try {
    CheckTarget(path, m_target);
  } catch (...) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
    throw;
  }
  m_fd = ::open(tempPath.c_str(), O_RDWR | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (m_fd < 0) Fail(errno);
}

CSaveFile::~CSaveFile() {
  Close();
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
}

void CSaveFile::Fail(int err) {
  Close();
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
  m_temp.clear();
  Throw(err, m_path);
}

void CSaveFile::FailKeepingCopy(int err) {
  Close();
  CFileException e(CFileException::CauseFromErrno(err), err, m_path);
  e.m_strKeptCopy = m_temp;
  m_temp.clear();
  throw e;
}

void CSaveFile::Commit() {
  if (m_fd < 0 || m_temp.empty()) Fail(EBADF);
  struct stat st;
  bool inPlace = false;
  if (::stat(m_target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (::fchown(m_fd, st.st_uid, st.st_gid) != 0) {
      inPlace = true;
      (void)::fchown(m_fd, uid_t(-1), st.st_gid);  // the group at least, should the file be replaced after all
    }
    // After fchown, which clears the set-id bits.
    if (::fchmod(m_fd, st.st_mode & 07777) != 0) Fail(errno);
    if (!CopyXattrs(m_target, m_fd)) inPlace = true;
    if (st.st_nlink > 1) inPlace = true;
  } else if (errno != ENOENT) {
    Fail(errno);
  }
  if (::fsync(m_fd) != 0 && errno != EINVAL) Fail(errno);
  if (inPlace && WriteInPlace()) return;
  int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) Fail(errno);
  if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
    if (m_bKeepIfNotReplaced) FailKeepingCopy(errno);
    Fail(errno);
  }
  m_temp.clear();
  if (int err = SyncFolder(FolderOfPath(m_target))) Throw(err, m_path);
}

// Copies the finished temporary file into the target itself. False (nothing
// touched) when the target may not be written, so that it is replaced instead.
bool CSaveFile::WriteInPlace() {
  int out = ::open(m_target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (out < 0) {
    if (errno == EACCES || errno == EPERM) return false;
    Fail(errno);
  }
  struct stat in, old;
  if (::fstat(m_fd, &in) != 0 || ::fstat(out, &old) != 0) {
    int err = errno;
    ::close(out);
    Fail(err);
  }
  uint64_t size = uint64_t(in.st_size);
  // Room for the longer content first, so that a full disk usually stops the
  // save before the file is touched.
  if (size > uint64_t(old.st_size) && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 &&
      (errno == ENOSPC || errno == EDQUOT)) {
    int err = errno;
    ::close(out);
    Fail(err);
  }
  // From here on the target changes; a failure keeps the complete content beside it.
  std::vector<char> buf(1 << 16);
  for (uint64_t done = 0; done < size;) {
    ssize_t n = ::pread(m_fd, buf.data(), buf.size(), off_t(done));
    if (n < 0 && errno == EINTR) continue;
    int err = n < 0 ? errno : n == 0 ? EIO : WriteFully(out, buf.data(), uint64_t(n));
    if (err) {
      ::close(out);
      FailKeepingCopy(err);
    }
    done += uint64_t(n);
  }
  if (::ftruncate(out, off_t(size)) != 0 || (::fsync(out) != 0 && errno != EINVAL)) {
    int err = errno;
    ::close(out);
    FailKeepingCopy(err);
  }
  if (::close(out) != 0) FailKeepingCopy(errno);
  Close();
  ::unlink(m_temp.c_str());
  m_temp.clear();
  if (int err = SyncFolder(FolderOfPath(m_target))) Throw(err, m_path);
  return true;
}

std::string CreateTempSaveFile(const std::string& path) {
  std::string target, temp;
  bool exists = CheckTarget(path, target);
  int fd = CreateTemp(FolderOfPath(target), exists, temp);
  if (fd < 0) Throw(errno, path);
  ::close(fd);
  return temp;
}

void ReplaceWithTempFile(const std::string& tempPath, const std::string& path, const void* data, size_t size) {
  CSaveFile file(path, tempPath);
  file.Write(data, size);
  file.Commit();
}

void SaveFileSafely(const std::string& path, const void* data, size_t size) {
  CSaveFile file(path);
  file.Write(data, size);
  file.Commit();
}

#include "platform/core/SafeSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/TestSeams.h"
#include "platform/core/Text.h"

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

// The names a save leaves beside its target: "<name>.tessarin-tmp-XXXXXX"
// while it writes, and, while a file is rewritten in place, the complete new
// content as "<name>.tessarin-save" and the file as it was as
// "<name>.tessarin-old" (numbered when an interrupted save left those names).
const char kTempTag[] = ".tessarin-tmp-";
const char kSaveTag[] = ".tessarin-save";
const char kOldTag[] = ".tessarin-old";

// The file name of path, shortened so that the tags still fit a name.
std::string BaseForTemp(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.size() > 200) base.resize(200);
  return base;
}

std::string FolderPrefix(const std::string& folder) { return folder == "/" ? "/" : folder + "/"; }

// Removes what an earlier save of the same file left behind when it was
// killed: temporary files no live save holds (it keeps a lock on its own) and
// that are not brand new (one just made for a save that has not opened it yet).
void RemoveStaleTemps(const std::string& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string full = FolderPrefix(folder) + name;
    int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now.tv_sec - st.st_mtim.tv_sec > 60 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(full.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

// Creates "<name>.tessarin-tmp-XXXXXX" beside the target and locks it for as
// long as it is open. A temporary file for an existing target starts private
// (it takes the target's mode when it is finished); one for a new file gets
// the usual mode for new files, umask and default ACL applied.
int CreateTemp(const std::string& target, bool targetExists, std::string& name) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> counter{0};
  const std::string folder = FolderOfPath(target);
  const std::string base = BaseForTemp(target) + kTempTag;
  RemoveStaleTemps(folder, base);
  std::string prefix = FolderPrefix(folder) + base;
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
    if (fd >= 0) {
      (void)::flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Copies everything from one open file to another from offset 0. 0 or errno.
int CopyContent(int from, int to, uint64_t size) {
  std::vector<char> buf(1 << 16);
  for (uint64_t done = 0; done < size;) {
    ssize_t n = ::pread(from, buf.data(), buf.size(), off_t(done));
    if (n < 0 && errno == EINTR) continue;
    int err = n < 0 ? errno : n == 0 ? EIO : WriteFully(to, buf.data(), uint64_t(n));
    if (err) return err;
    done += uint64_t(n);
  }
  return 0;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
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
  if (g_TestSeams.attributeCopyFails.load(std::memory_order_relaxed)) return false;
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

// Whether the open file holds exactly bytes.
bool HoldsExactly(int fd, const std::string& bytes) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != bytes.size()) return false;
  char buf[1 << 16];
  for (size_t done = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 && done == bytes.size();
    if (size_t(n) > bytes.size() - done || std::memcmp(buf, bytes.data() + done, size_t(n)) != 0) return false;
    done += size_t(n);
  }
}

// Whether path names the open file.
bool IsFileAt(int fd, const std::string& path) {
  struct stat open, named;
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Whether the file at path holds exactly expected; with nullptr, whether
// there is no file there.
bool TargetHolds(const std::string& path, const std::string* expected) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT && !expected;
  const bool same = expected && HoldsExactly(fd, *expected);
  ::close(fd);
  return same;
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
  m_fd = CreateTemp(m_target, exists, m_temp);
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
  (void)::flock(m_fd, LOCK_EX | LOCK_NB);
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

void CSaveFile::Commit() { (void)Replace(false, nullptr); }

bool CSaveFile::CommitIfUnchanged(const std::string* expected) { return Replace(true, expected) == Outcome::kReplaced; }

CSaveFile::Outcome CSaveFile::Replace(bool check, const std::string* expected) {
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
  void (*seam)() = g_TestSeams.beforeCheckedReplace.load(std::memory_order_relaxed);
  if (check && seam) seam();
  if (inPlace) {
    Outcome done = WriteInPlace(check, expected);
    if (done != Outcome::kNotPermitted) return done;
  }
  int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) Fail(errno);
  // The last look at the target comes right before the rename. Where there
  // was no file, the kernel itself refuses to put this one over a file that
  // appeared since (when the file system can).
  int err = 0;
  bool renamed = false;
  if (check && !expected) {
    renamed = ::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE) == 0;
    if (!renamed && errno == EEXIST) return Outcome::kTargetChanged;
    if (!renamed && errno != EINVAL && errno != ENOSYS) err = errno;
  }
  if (!renamed && !err) {
    if (check && !TargetHolds(m_target, expected)) return Outcome::kTargetChanged;
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) err = errno;
  }
  if (err) {
    if (m_bKeepIfNotReplaced) FailKeepingCopy(err);
    Fail(err);
  }
  m_temp.clear();
  if (int e = SyncFolder(FolderOfPath(m_target))) Throw(e, m_path);
  return Outcome::kReplaced;
}

// Copies the finished temporary file into the target itself. kNotPermitted
// (nothing touched) when the target may not be written, so that it is
// replaced instead; with check, kTargetChanged (nothing touched) when the
// target no longer holds expected.
// Before the first byte of the target changes, the new content and a copy of
// the target as it was are both complete and on disk beside it under names a
// person recognises, so that a crash part-way leaves both; they go once the
// target is written and synced.
CSaveFile::Outcome CSaveFile::WriteInPlace(bool check, const std::string* expected) {
  int out = ::open(m_target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (out < 0) {
    if (errno == EACCES || errno == EPERM) return Outcome::kNotPermitted;
    Fail(errno);
  }
  std::string oldTemp;
  int oldFd = -1;
  auto failUntouched = [&](int err) {
    ::close(out);
    if (oldFd >= 0) ::close(oldFd);
    if (!oldTemp.empty()) ::unlink(oldTemp.c_str());
    Fail(err);
  };
  struct stat in, old;
  if (::fstat(m_fd, &in) != 0 || ::fstat(out, &old) != 0) failUntouched(errno);
  uint64_t size = uint64_t(in.st_size);
  // Room for the longer content first, so that a full disk usually stops the
  // save before the file is touched.
  if (size > uint64_t(old.st_size) && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 &&
      (errno == ENOSPC || errno == EDQUOT))
    failUntouched(errno);
  // The target as it was, complete and synced under a temporary name first.
  oldFd = CreateTemp(m_target, true, oldTemp);
  if (oldFd < 0) failUntouched(errno);
  (void)::fchmod(oldFd, old.st_mode & 0777);
  if (int err = CopyContent(out, oldFd, uint64_t(old.st_size))) failUntouched(err);
  if (::fsync(oldFd) != 0 && errno != EINVAL) failUntouched(errno);
  // Then both take their recognisable names (the old copy first: alone it
  // only repeats the untouched target).
  const std::string stem = FolderPrefix(FolderOfPath(m_target)) + BaseForTemp(m_target);
  std::string savePath = stem + kSaveTag, oldPath = stem + kOldTag;
  for (int n = 2; (Exists(savePath) || Exists(oldPath)) && n < 1000; ++n) {
    savePath = stem + kSaveTag + "-" + std::to_string(n);
    oldPath = stem + kOldTag + "-" + std::to_string(n);
  }
  if (::rename(oldTemp.c_str(), oldPath.c_str()) != 0) failUntouched(errno);
  oldTemp = oldPath;
  if (::rename(m_temp.c_str(), savePath.c_str()) != 0) failUntouched(errno);
  m_temp = savePath;
  if (int err = SyncFolder(FolderOfPath(m_target))) failUntouched(err);
  ::close(oldFd);
  // The last look before the first byte changes: the same bytes, and still
  // the file at the target's name (not one another save renamed away).
  if (check && !(expected && HoldsExactly(out, *expected) && IsFileAt(out, m_target))) {
    ::close(out);
    ::unlink(oldPath.c_str());
    return Outcome::kTargetChanged;  // the new content goes with this object
  }
  // From here on the target changes; a failure keeps both copies beside it.
  auto failKeeping = [&](int err) {
    ::close(out);
    FailKeepingCopy(err);
  };
  if (int err = CopyContent(m_fd, out, size)) failKeeping(err);
  if (::ftruncate(out, off_t(size)) != 0 || (::fsync(out) != 0 && errno != EINVAL)) failKeeping(errno);
  if (::close(out) != 0) {
    out = -1;
    failKeeping(errno);
  }
  Close();
  ::unlink(m_temp.c_str());
  ::unlink(oldPath.c_str());
  m_temp.clear();
  if (int err = SyncFolder(FolderOfPath(m_target))) Throw(err, m_path);
  return Outcome::kReplaced;
}

std::vector<InterruptedSaveCopy> FindInterruptedSaveCopies(const std::string& path) {
  std::vector<InterruptedSaveCopy> found;
  std::string target;
  try {
    target = ResolveSaveTarget(path);
  } catch (const CFileException&) {
    return found;
  }
  const std::string folder = FolderOfPath(target);
  const std::string base = BaseForTemp(target);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return found;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    for (const char* tag : {kSaveTag, kOldTag}) {
      std::string stem = base + tag;
      if (name.compare(0, stem.size(), stem) != 0) continue;
      std::string rest = name.substr(stem.size());
      if (rest.empty() || (rest[0] == '-' && rest.size() > 1 &&
                           rest.find_first_not_of("0123456789", 1) == std::string::npos))
        found.push_back({FolderPrefix(folder) + name, tag == kSaveTag});
    }
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const InterruptedSaveCopy& x, const InterruptedSaveCopy& y) { return x.path < y.path; });
  return found;
}

std::u16string DescribeInterruptedSave(const std::string& path) {
  std::vector<InterruptedSaveCopy> copies = FindInterruptedSaveCopies(path);
  if (copies.empty()) return {};
  std::u16string text = u"A save of \"" + Utf8ToUtf16(path) + u"\" was interrupted.";
  for (const InterruptedSaveCopy& c : copies) {
    text += c.newContent ? u" The content being saved is in \"" : u" The file as it was before that save is in \"";
    text += Utf8ToUtf16(c.path) + u"\".";
  }
  text += u" Check the file and remove these copies once you no longer need them.";
  return text;
}


std::string CreateTempSaveFile(const std::string& path) {
  std::string target, temp;
  bool exists = CheckTarget(path, target);
  int fd = CreateTemp(target, exists, temp);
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

bool SaveMergedFile(const std::string& path,
                    const std::function<std::optional<std::string>(const std::string* now)>& merge) {
  std::optional<std::string> content;
  for (int turn = 0; turn < kMergedSaveTurns; ++turn) {
    std::string now;
    const int err = ReadFileBytes(path, now);
    if (err && err != ENOENT) Throw(err, path);
    const std::string* seen = err ? nullptr : &now;
    content = merge(seen);
    if (!content) return false;
    CSaveFile file(path);
    file.Write(content->data(), content->size());
    if (file.CommitIfUnchanged(seen)) return true;
  }
  // Another program keeps rewriting the file: what it saved stays, and so
  // does this run's content, beside it.
  const std::string kept = SaveBesideNotMerged(path, *content);
  throw CSimpleException(u"\"" + Utf8ToUtf16(path) +
                         u"\" was changed by another program each time this one was about to save it; it is left as "
                         u"that program saved it, and this run's content is kept in \"" +
                         Utf8ToUtf16(kept) + u"\".");
}

std::string SaveBesideNotMerged(const std::string& path, const std::string& content) {
  const size_t slash = path.find_last_of('/');
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot <= nameAt) dot = path.size();  // no extension (or a name like ".conf")
  const std::string stem = path.substr(0, dot) + " (not merged)", extension = path.substr(dot);
  for (int n = 1; n < 1000; ++n) {
    const std::string beside = n == 1 ? stem + extension : stem + " " + std::to_string(n) + extension;
    if (Exists(beside)) continue;
    CSaveFile file(beside);
    file.Write(content.data(), content.size());
    if (file.CommitIfUnchanged(nullptr)) return beside;  // else another program took the name meanwhile
  }
  Throw(EEXIST, path);
}

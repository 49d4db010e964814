/*
 * Wraps a POSIX descriptor in CFile, which opens only regular files and reads through a 64 KB
 * read-ahead buffer kept in step with the caller's position. Two free helpers read a whole file or
 * write a whole block. Read fills the buffer through ReadDirect, and Seek and GetPosition answer
 * from it while it is live. Write must first call DropReadBuffer, as must any direct use of the
 * descriptor, so that the descriptor's offset matches the caller's. System errors become
 * CFileException through ThrowErrno, carrying the path given to Open.
 */
#include "platform/core/File.h"

#include "platform/core/SpareVectors.h"
#include "platform/core/TestSeams.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

// Unlike CFile::Open, this makes no regular-file check. On a read error, bytes keeps what was read
// so far, so only a 0 return means bytes is complete.
int ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    bytes.append(buf, size_t(n));
  }
  ::close(fd);
  return 0;
}

int WriteFully(int fd, const void* data, uint64_t n) {
  auto* p = static_cast<const char*>(data);
  uint64_t done = 0;
  while (done < n) {
    // One write() moves at most about 2 GB; offer no more than 1 GB at a time.
    size_t piece = static_cast<size_t>(std::min<uint64_t>(n - done, 1u << 30));
    // While the fault seam holds an errno, writes may total only writeFaultBudget bytes; the next
    // attempt returns that errno, or kills the process for kWriteFaultKill. Example: budget 100
    // and n 300 write 100 bytes, then return the fault.
    if (int fault = g_TestSeams.writeFaultErr.load()) {
      uint64_t budget = g_TestSeams.writeFaultBudget.load();
      if (budget == 0) {
        if (fault == kWriteFaultKill) ::kill(::getpid(), SIGKILL);  // a crash part-way
        return fault;
      }
      piece = static_cast<size_t>(std::min<uint64_t>(piece, budget));
      g_TestSeams.writeFaultBudget = budget - piece;
    }
    ssize_t put = ::write(fd, p + done, piece);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (put == 0) return ENOSPC;  // a regular file that takes nothing is full
    done += static_cast<uint64_t>(put);
  }
  return 0;
}

CFile::CFile(const std::string& path, unsigned flags) {
  // error starts as none so that Open can overwrite it; on failure the filled exception is thrown.
  CFileException error(CFileException::none, 0, path);
  if (!Open(path, flags, &error)) throw error;
}

CFile::~CFile() { Close(); }

bool CFile::Open(const std::string& path, unsigned flags, CFileException* error) {
  // Closing first means reopening an open object releases the old descriptor and buffer.
  Close();
  int oflags = O_CLOEXEC;
  if (flags & modeReadWrite)
    oflags |= O_RDWR;
  else if (flags & modeWrite)
    oflags |= O_WRONLY;
  else
    oflags |= O_RDONLY;
  if (flags & modeCreate) oflags |= O_CREAT | O_TRUNC;
  // Without blocking: opening a pipe nobody writes to would wait for good.
  // Only a regular file is taken; a pipe, socket, device or folder is refused.
  oflags |= O_NONBLOCK;
  int fd;
  do {
    fd = ::open(path.c_str(), oflags, 0666);
  } while (fd < 0 && errno == EINTR);
  struct stat st {};
  if (fd < 0) {
    int err = errno;
    // A pipe without a reader or a socket refuses the open itself.
    bool notFile = err == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    if (error)
      *error = notFile ? CFileException(CFileException::invalidFile, 0, path)
                       : CFileException(CFileException::CauseFromErrno(err), err, path);
    return false;
  }
  // The check is made on the opened descriptor, not the name. A folder reports EISDIR, any other
  // non-regular file 0; if fstat fails, st stays zeroed and err is 0.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : 0;
    ::close(fd);
    if (error) *error = CFileException(CFileException::invalidFile, err, path);
    return false;
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (flags & shareDenyWrite) (void)::flock(fd, LOCK_SH | LOCK_NB);
  m_fd = fd;
  m_path = path;
  return true;
}

void CFile::Close() {
  m_bufferLive = false;
  CSpareVectors<uint8_t>::Give(m_buffer);
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

void CFile::ThrowErrno(int err) const {
  throw CFileException(CFileException::CauseFromErrno(err), err, m_path);
}

uint64_t CFile::ReadDirect(char* p, uint64_t n) {
  uint64_t done = 0;
  while (done < n) {
    // One read() returns at most about 2 GB; ask for no more than 1 GB at a time.
    size_t piece = static_cast<size_t>(std::min<uint64_t>(n - done, 1u << 30));
    // A system error throws, and the count read so far in this call is lost.
    ssize_t got = ::read(m_fd, p + done, piece);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (got == 0) break;
    done += static_cast<uint64_t>(got);
  }
  return done;
}

uint64_t CFile::Read(void* buffer, uint64_t n) {
  auto* p = static_cast<char*>(buffer);
  uint64_t done = 0;
  if (m_bufferLive) {
    // The rest of the buffer is served first. Example: with length 65536, index 65530 and n 10, 6
    // bytes come from here and 4 from a refill.
    done = std::min(n, m_bufferLength - m_bufferIndex);
    if (done > 0) std::memcpy(p, m_buffer.data() + m_bufferIndex, static_cast<size_t>(done));
    m_bufferIndex += done;
    if (done == n) return n;
  }
  // What the buffer held is used up: the descriptor stands at the caller's position.
  uint64_t rest = n - done;
  // A request of 64 KB or more bypasses the buffer. The descriptor already stands at the caller's
  // position, because the buffer was used up or was not live.
  if (rest >= kReadBufferSize) {
    m_bufferLive = false;
    return done + ReadDirect(p + done, rest);
  }
  // The refill's file offset is the buffer's end when it was live. Otherwise it is the
  // descriptor's own offset, which GetPosition reads with lseek while the buffer is not live.
  uint64_t start = m_bufferLive ? m_bufferStart + m_bufferLength : GetPosition();
  if (m_buffer.empty()) CSpareVectors<uint8_t>::Resize(m_buffer, kReadBufferSize);
  // The buffer is marked dead before the read, so a throw from ReadDirect leaves no buffer
  // claiming contents it may no longer hold.
  m_bufferLive = false;
  uint64_t got = ReadDirect(reinterpret_cast<char*>(m_buffer.data()), kReadBufferSize);
  m_bufferStart = start;
  m_bufferLength = got;
  m_bufferLive = true;
  // At end of file, got can be less than rest or zero, which makes the returned count short.
  uint64_t take = std::min(rest, got);
  std::memcpy(p + done, m_buffer.data(), static_cast<size_t>(take));
  m_bufferIndex = take;
  return done + take;
}

void CFile::DropReadBuffer() {
  if (!m_bufferLive) return;
  m_bufferLive = false;
  // When the caller has consumed the whole buffer, the descriptor is already at the right offset,
  // so no lseek is made.
  if (m_bufferIndex != m_bufferLength &&
      ::lseek(m_fd, static_cast<off_t>(m_bufferStart + m_bufferIndex), SEEK_SET) < 0)
    ThrowErrno(errno);
}

void CFile::Write(const void* buffer, uint64_t n) {
  DropReadBuffer();
  if (int err = WriteFully(m_fd, buffer, n)) ThrowErrno(err);
}

uint64_t CFile::Seek(uint64_t position) {
  // Any position from m_bufferStart through the buffer's end inclusive reuses it. Example: with
  // start 1000 and length 65536, Seek(66536) sets index 65536, and the next Read refills from the
  // descriptor, which stands exactly there.
  if (m_bufferLive && position >= m_bufferStart && position - m_bufferStart <= m_bufferLength) {
    m_bufferIndex = position - m_bufferStart;
    return position;
  }
  // The absolute lseek replaces the descriptor's offset, so dropping the buffer needs no seek
  // back.
  m_bufferLive = false;
  off_t r = ::lseek(m_fd, static_cast<off_t>(position), SEEK_SET);
  if (r < 0) ThrowErrno(errno);
  return static_cast<uint64_t>(r);
}

uint64_t CFile::GetPosition() const {
  if (m_bufferLive) return m_bufferStart + m_bufferIndex;
  off_t r = ::lseek(m_fd, 0, SEEK_CUR);
  if (r < 0) ThrowErrno(errno);
  return static_cast<uint64_t>(r);
}

// fstat gives the size on disk, which the read-ahead buffer does not affect.
uint64_t CFile::GetLength() const {
  struct stat st;
  if (::fstat(m_fd, &st) != 0) ThrowErrno(errno);
  return static_cast<uint64_t>(st.st_size);
}

void CFile::Flush() {
  // A closed file does nothing, and EINVAL from fsync (a descriptor that cannot be synced) is not
  // treated as an error.
  if (m_fd >= 0 && ::fsync(m_fd) != 0 && errno != EINVAL) ThrowErrno(errno);
}


// A file opened on a POSIX descriptor, with exact-count reads and 64-bit
// positions. The program's readers build on it through CInputFile.
//
// Reads are buffered: the binary formats are read a field of a few bytes at a
// time, and a system call for each field costs more than the parsing. Seek,
// GetPosition and Write see the position the caller expects; only the
// descriptor's own offset (GetHandle) may run ahead of it while reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exception.h"

class CFile {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareDenyWrite = 0x0020,
    // Creates the file, or empties one that exists. Only for files the
    // program makes for itself: a user's file is saved through CSaveFile
    // (platform/core/SafeSave.h), which never truncates the file it replaces.
    modeCreate = 0x1000,
  };

  CFile() = default;
  // Opens the path; throws CFileException on failure.
  CFile(const std::string& path, unsigned flags);
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile();

  // Opens the path. On failure returns false and fills *error when given.
  // modeRead | shareDenyWrite takes a shared advisory lock so that our own
  // writers wait for readers; a lock that cannot be had never fails the open.
  bool Open(const std::string& path, unsigned flags, CFileException* error = nullptr);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

  // Reads up to n bytes, looping over short system reads; returns the count
  // read, less than n only at the end of the file. Throws on a system error.
  uint64_t Read(void* buffer, uint64_t n);
  // Writes all n bytes or throws.
  void Write(const void* buffer, uint64_t n);
  // Moves to an absolute position; returns it. A position inside what was
  // last read ahead costs no system call.
  uint64_t Seek(uint64_t position);
  uint64_t GetPosition() const;
  uint64_t GetLength() const;
  void Flush();

  const std::string& GetFilePath() const { return m_path; }
  int GetHandle() const { return m_fd; }

 protected:
  [[noreturn]] void ThrowErrno(int err) const;
  // Forgets what was read ahead, moving the descriptor back to the caller's
  // position first, so that a write or a direct system call lands there.
  void DropReadBuffer();

  int m_fd = -1;
  std::string m_path;

 private:
  static constexpr uint64_t kReadBufferSize = 64 * 1024;
  // While m_bufferLive, m_buffer[0, m_bufferLength) holds the file's bytes from
  // m_bufferStart on, the caller stands at m_bufferStart + m_bufferIndex, and
  // the descriptor's offset is m_bufferStart + m_bufferLength. Made on the
  // first buffered read; closing the file hands its memory to the thread's
  // spares, for the next file read.
  std::vector<uint8_t> m_buffer;
  uint64_t m_bufferStart = 0;
  uint64_t m_bufferLength = 0;
  uint64_t m_bufferIndex = 0;
  bool m_bufferLive = false;

  uint64_t ReadDirect(char* p, uint64_t n);
};

// Reads a whole file (links followed) into bytes. 0, or the errno of the
// failure (ENOENT: there is none; EISDIR: a folder).
int ReadFileBytes(const std::string& path, std::string& bytes);

// Writes all n bytes to the descriptor, looping over short writes and
// interrupted calls. Returns 0, or the errno of the write that failed.
int WriteFully(int fd, const void* data, uint64_t n);


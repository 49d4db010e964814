// The exception family that readers throw and the open path catches.
// Exceptions are thrown by value and caught by reference to CException; the
// catcher asks for the text with GetErrorMessage and logs it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class CException : public std::exception {
 public:
  ~CException() override = default;

  // Writes the message into buffer, cut to maxChars - 1 units and NUL-terminated.
  // Sets *helpContext to 0 when asked. Returns true when there was a message.
  virtual bool GetErrorMessage(char16_t* buffer, unsigned maxChars, unsigned* helpContext = nullptr) const;

  // The whole message text.
  virtual std::u16string GetErrorText() const = 0;

  // UTF-8 form of the message, for std::exception users and standard error.
  const char* what() const noexcept override;

 private:
  mutable std::string m_what;
};

// A system error on a named file (open, read, write, seek).
class CFileException : public CException {
 public:
  enum Cause { none, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied,
               invalidFile, removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation,
               lockViolation, diskFull, endOfFile };

  CFileException(Cause cause, int osError, std::string path);

  Cause m_cause;
  int m_lOsError;          // errno value
  std::string m_strFileName;  // the path as given (UTF-8)
  // A save that failed while rewriting the file in place keeps the complete
  // new content in this file beside it; the message says where.
  std::string m_strKeptCopy;

  static Cause CauseFromErrno(int err);
  std::u16string GetErrorText() const override;
};

// A message-only exception for failures that name no file.
class CSimpleException : public CException {
 public:
  explicit CSimpleException(std::u16string text) : m_text(std::move(text)) {}
  std::u16string GetErrorText() const override { return m_text; }

 private:
  std::u16string m_text;
};


// Memory ran out: the catchers of the open and save paths log this in place
// of the std::bad_alloc they caught.
class CMemoryException : public CException {
 public:
  std::u16string GetErrorText() const override { return u"Out of memory."; }
};

// The text the user is shown for a caught exception: ours give their own,
// running out of memory gives CMemoryException's, any other standard one
// its what().
std::u16string ExceptionText(const std::exception_ptr& e);

// An operation that the object does not support.
class CNotSupportedException : public CException {
 public:
  std::u16string GetErrorText() const override { return u"This operation is not supported."; }
};

/*
 * Turns the exception family into message text in the forms callers need: a bounded,
 * NUL-terminated UTF-16 copy, a UTF-8 what() cached in the object, and one text for any caught
 * std::exception_ptr. CFileException maps errno values to causes and builds its sentence from the
 * path, a phrase chosen by cause, the system's strerror text and, when a save kept its new content
 * elsewhere, that copy's name.
 */
#include "platform/core/Exception.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/core/Text.h"

bool CException::GetErrorMessage(char16_t* buffer, unsigned maxChars, unsigned* helpContext) const {
  if (helpContext) *helpContext = 0;
  // A null buffer or zero size returns false without writing; helpContext was already cleared
  // above.
  if (!buffer || maxChars == 0) return false;
  // The limit of maxChars - 1 leaves room for the terminator: with maxChars 1 the text is empty
  // and only the NUL is written.
  std::u16string text = CutUtf16(GetErrorText(), maxChars - 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return true;
}

const char* CException::what() const noexcept {
  try {
    // what() is noexcept, so a failed conversion or allocation falls back to a fixed string; the
    // returned pointer stays valid only until the next what() call on this object.
    m_what = Utf16ToUtf8(GetErrorText());
  } catch (...) {
    return "exception";
  }
  return m_what.c_str();
}

std::u16string ExceptionText(const std::exception_ptr& e) {
  if (!e) return {};
  try {
    // Rethrowing lets the catch clauses sort by type; CException and bad_alloc come before
    // std::exception because both derive from it.
    std::rethrow_exception(e);
  } catch (const CException& ours) {
    return ours.GetErrorText();
  } catch (const std::bad_alloc&) {
    return CMemoryException().GetErrorText();
  } catch (const std::exception& other) {
    return Utf8ToUtf16(other.what());
  } catch (...) {
  }
  return u"An unknown error occurred.";
}

CFileException::CFileException(Cause cause, int osError, std::string path)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(path)) {}

CFileException::Cause CFileException::CauseFromErrno(int err) {
  switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return badPath;
    case EMFILE: case ENFILE: return tooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: return accessDenied;
    case EISDIR: return invalidFile;
    case ENOSPC: case EDQUOT: return diskFull;
    case EIO: return hardIO;
    case ESPIPE: case EINVAL: return badSeek;
    case EBUSY: case ETXTBSY: return sharingViolation;
    default: return genericException;
  }
}

std::u16string CFileException::GetErrorText() const {
  const char* what;
  // ELOOP selects the badPath wording whatever cause is stored. For example, cause fileNotFound
  // with ENOENT and path a.gb gives a.gb in quotes, "was not found", strerror's text in
  // parentheses, then a full stop.
  switch (m_lOsError == ELOOP ? badPath : m_cause) {
    case fileNotFound: what = "was not found"; break;
    case badPath:
      what = m_lOsError == ELOOP ? "cannot be used because its symbolic links form a loop" : "is not a valid path";
      break;
    case accessDenied: what = "cannot be accessed"; break;
    case invalidFile: what = "is not a file"; break;
    case diskFull: what = "cannot be written because the disk is full"; break;
    case endOfFile: what = "ended unexpectedly"; break;
    default: what = "cannot be read or written"; break;
  }
  std::u16string text = u"\"" + Utf8ToUtf16(m_strFileName) + u"\" " + Utf8ToUtf16(what);
  // An osError of 0, as in the invalidFile errors Open builds for pipes and sockets, adds no
  // parenthesis.
  if (m_lOsError != 0) text += u" (" + Utf8ToUtf16(std::strerror(m_lOsError)) + u")";
  text += u".";
  if (!m_strKeptCopy.empty())
    text += u" The new content is kept in \"" + Utf8ToUtf16(m_strKeptCopy) + u"\".";
  return text;
}


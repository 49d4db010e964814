// Exceptions that readers throw for files they cannot use. The open path
// catches them as CException and writes their text into the message log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Exception.h"

// Longest file name kept in a message, in UTF-16 units.
constexpr size_t kMaxExceptionFileName = 259;

class CInvalidFileException : public CException {
 public:
  static const char16_t* const kDefaultFormat;

  // fileName is the path as the thrower has it (UTF-8 on this system).
  explicit CInvalidFileException(std::string_view fileName, const char16_t* format = kDefaultFormat);
  CInvalidFileException(std::u16string_view fileName, const char16_t* format = kDefaultFormat);

  std::u16string GetErrorText() const override;

  const char16_t* m_pszFormat;  // exactly one %s, for the file name
  std::u16string m_szFileName;  // cut to kMaxExceptionFileName units
};

// A file written by a newer version of the program.
class CVersionFileException : public CInvalidFileException {
 public:
  // version: high byte major; low byte ten times minor plus patch (0x020F is 2.1.5).
  CVersionFileException(std::string_view fileName, int16_t version);
  std::u16string GetErrorText() const override;

  int16_t m_nVersion;
};

// A file too large for the program (more than 0x7FFFFFFE bytes).
class CFileSizeException : public CInvalidFileException {
 public:
  static const char16_t* const kSizeFormat;
  explicit CFileSizeException(std::string_view fileName);
};

// Throws CInvalidFileException with the default message for the file.
[[noreturn]] void ThrowInvalidFileException(std::string_view fileName);

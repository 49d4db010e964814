// Conversions between file text (UTF-8) and window text (UTF-16), in the
// forms the program's readers and dialogs use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CFile;

// Converts UTF-8 once and holds the result.
class CUtf8ToWide {
 public:
  CUtf8ToWide() = default;
  // length -1: up to the first NUL.
  explicit CUtf8ToWide(const char* utf8, int64_t length = -1) { Convert(utf8, length); }
  // Returns the converted length; empty input gives an empty string.
  int Convert(const char* utf8, int64_t length = -1);
  const char16_t* c_str() const { return m_text.c_str(); }
  const std::u16string& str() const { return m_text; }
  int GetLength() const { return static_cast<int>(m_text.size()); }

 private:
  std::u16string m_text;
};

class CWideToUtf8 {
 public:
  CWideToUtf8() = default;
  // length -1: up to the first NUL.
  explicit CWideToUtf8(const char16_t* wide, int64_t length = -1) { Convert(wide, length); }
  int Convert(const char16_t* wide, int64_t length = -1);
  const char* c_str() const { return m_text.c_str(); }
  const std::string& str() const { return m_text; }
  int GetLength() const { return static_cast<int>(m_text.size()); }

 private:
  std::string m_text;
};

// Into a wide string: all (length -1: to the NUL) or the text up to the first CR, LF or NUL.
void Utf8ToWString(std::u16string& out, const char* utf8, int64_t length = -1);
void Utf8LineToWString(std::u16string& out, const char* utf8);
// Into a caller's buffer of dstSize units, NUL-ended, cut without splitting a
// character; returns the position of the NUL.
char16_t* Utf8ToWideBuffer(char16_t* dst, size_t dstSize, const char* utf8, int64_t length = -1);
char16_t* Utf8LineToWideBuffer(char16_t* dst, size_t dstSize, const char* utf8);
char* WideToUtf8Buffer(char* dst, size_t dstSize, const char16_t* wide);
void WideToUtf8String(std::string& out, const char16_t* wide, int64_t length = -1);
// Converts to UTF-8 and writes the bytes; returns the byte count.
int WriteUtf8Text(CFile* file, const char16_t* wide, int64_t length);
// n zero bytes in blocks of at most 1024; nothing for n <= 0.
void WriteZeroBytes(CFile* file, int64_t n);

// How a plain-text file was written, so that saving it writes it back the
// same way: what the user did not touch keeps its bytes.
struct CTextFileForm {
  bool bom = false;             // begins with the UTF-8 byte order mark
  bool latin1 = false;          // not valid UTF-8: read one character per byte
  std::string lineEnd = "\n";   // "\r\n", "\n" or "\r", from the first line end
};

// Strict UTF-8: no overlong forms, surrogates or values above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// The text of a file's bytes (line ends as they are; the mark left out) and
// the form they were written in.
std::u16string DecodeTextFile(std::string_view bytes, CTextFileForm& form);

// Bytes of editor text for a file of that form: U+2029 separates the lines
// and becomes the form's line end. Text that Latin-1 cannot hold is written
// as UTF-8 instead, and the form says so from then on.
std::string EncodeTextFile(std::u16string_view text, CTextFileForm& form);

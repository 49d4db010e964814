/*
 * Converts between UTF-8 bytes and UTF-16 text in the shapes callers need: holder classes, output
 * strings, NUL-ended caller buffers, and writes to a CFile. Pointer-and-length inputs go through
 * the span helpers, where a null pointer gives empty text and a negative length means up to the
 * first NUL. The second half round-trips whole text files. DecodeTextFile records the byte order
 * mark, the first line end and whether the bytes were valid UTF-8 in a CTextFileForm.
 * EncodeTextFile uses that form to write the edited text back the same way.
 */
#include "appcore/TextConvert.h"

#include <algorithm>
#include <cstring>

#include "platform/core/File.h"
#include "platform/core/Text.h"

namespace {
// A null pointer gives empty text and a negative length reads up to the first NUL; WideSpan keeps
// the same rules for UTF-16.
std::string_view Utf8Span(const char* utf8, int64_t length) {
  if (!utf8) return {};
  return length < 0 ? std::string_view(utf8) : std::string_view(utf8, static_cast<size_t>(length));
}
std::u16string_view WideSpan(const char16_t* wide, int64_t length) {
  if (!wide) return {};
  return length < 0 ? std::u16string_view(wide) : std::u16string_view(wide, static_cast<size_t>(length));
}
// Counts units up to the first CR, LF or NUL, and gives 0 for a null pointer.
size_t LineLength(const char* utf8) {
  size_t n = 0;
  while (utf8 && utf8[n] && utf8[n] != '\r' && utf8[n] != '\n') ++n;
  return n;
}
}  // namespace

int CUtf8ToWide::Convert(const char* utf8, int64_t length) {
  m_text = Utf8ToUtf16(Utf8Span(utf8, length));
  return GetLength();
}

int CWideToUtf8::Convert(const char16_t* wide, int64_t length) {
  m_text = Utf16ToUtf8(WideSpan(wide, length));
  return GetLength();
}

void Utf8ToWString(std::u16string& out, const char* utf8, int64_t length) { out = Utf8ToUtf16(Utf8Span(utf8, length)); }

void Utf8LineToWString(std::u16string& out, const char* utf8) {
  // A null pointer becomes an empty view, so the conversion sees no text.
  out = Utf8ToUtf16(std::string_view(utf8 ? utf8 : "", LineLength(utf8)));
}

char16_t* Utf8ToWideBuffer(char16_t* dst, size_t dstSize, const char* utf8, int64_t length) {
  // With no room even for a NUL, the buffer is left untouched and dst is returned.
  if (dstSize == 0) return dst;
  // One unit is kept for the NUL: dstSize 5 allows at most 4 UTF-16 units, and CutUtf16 picks the
  // cut point within that limit.
  std::u16string text = CutUtf16(Utf8ToUtf16(Utf8Span(utf8, length)), dstSize - 1);
  std::copy(text.begin(), text.end(), dst);
  dst[text.size()] = 0;
  // Returning the NUL's position lets callers append right after the converted text.
  return dst + text.size();
}

char16_t* Utf8LineToWideBuffer(char16_t* dst, size_t dstSize, const char* utf8) {
  return Utf8ToWideBuffer(dst, dstSize, utf8, static_cast<int64_t>(LineLength(utf8)));
}

char* WideToUtf8Buffer(char* dst, size_t dstSize, const char16_t* wide) {
  if (dstSize == 0) return dst;
  std::string text = Utf16ToUtf8(WideSpan(wide, -1));
  // At most dstSize - 1 bytes are kept, leaving room for the terminator.
  std::string_view cut = CutUtf8(text, dstSize - 1);
  std::memcpy(dst, cut.data(), cut.size());
  dst[cut.size()] = 0;
  return dst + cut.size();
}

void WideToUtf8String(std::string& out, const char16_t* wide, int64_t length) {
  out = Utf16ToUtf8(WideSpan(wide, length));
}

int WriteUtf8Text(CFile* file, const char16_t* wide, int64_t length) {
  std::string text = Utf16ToUtf8(WideSpan(wide, length));
  // The byte count is returned, not the character count, narrowed to int.
  file->Write(text.data(), text.size());
  return static_cast<int>(text.size());
}

void WriteZeroBytes(CFile* file, int64_t n) {
  // One static block of zeros is written repeatedly: n = 2500 gives writes of 1024, 1024 and 452
  // bytes.
  static const char zeros[1024] = {};
  while (n > 0) {
    int64_t k = std::min<int64_t>(n, sizeof zeros);
    file->Write(zeros, static_cast<uint64_t>(k));
    n -= k;
  }
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    unsigned c = p[i];
    // ASCII bytes stand alone and need no further checks.
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    // Lead bytes 0x80..0xC1 and 0xF5..0xFF reach the final else and fail. That range covers
    // continuation bytes and overlong two-byte leads.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;        // no overlong forms
      if (c == 0xED) hi = 0x9F;        // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;        // nothing above U+10FFFF
    } else {
      return false;
    }
    // The length check comes first, so no byte past the end is read. The second byte must then lie
    // in lo..hi: ED A0 80 fails because 0xA0 exceeds 0x9F.
    if (n - i < len || p[i + 1] < lo || p[i + 1] > hi) return false;
    // Third and fourth bytes only need the 10xxxxxx continuation pattern.
    for (size_t k = 2; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::u16string DecodeTextFile(std::string_view bytes, CTextFileForm& form) {
  // The form is reset first, so a reused form carries nothing over from an earlier file.
  form = CTextFileForm();
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    form.bom = true;
    bytes.remove_prefix(3);
  }
  // Only the first line end decides. LF gives "\n", CR LF gives "\r\n", and a CR without a
  // following LF gives "\r". With no line end at all, the default "\n" stays.
  size_t end = bytes.find_first_of("\r\n");
  if (end != std::string_view::npos)
    form.lineEnd = bytes[end] == '\n' ? "\n" : bytes.substr(end, 2) == "\r\n" ? "\r\n" : "\r";
  // Valid UTF-8 is decoded. Anything else maps each byte to the code point of the same value, so
  // byte 0xE9 becomes U+00E9.
  if (IsValidUtf8(bytes)) return Utf8ToUtf16(bytes);
  form.latin1 = true;
  std::u16string text(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) text[i] = char16_t(static_cast<unsigned char>(bytes[i]));
  return text;
}

std::string EncodeTextFile(std::u16string_view text, CTextFileForm& form) {
  // Latin-1 is dropped as soon as a character above 0xFF, other than the U+2029 separator,
  // appears. The change is written into the caller's form.
  if (form.latin1 && std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF && c != 0x2029; }))
    form.latin1 = false;
  std::string out = form.bom ? "\xEF\xBB\xBF" : "";
  size_t start = 0;
  for (;;) {
    size_t sep = text.find(u'\x2029', start);
    std::u16string_view line = text.substr(start, sep == std::u16string_view::npos ? std::u16string_view::npos : sep - start);
    if (form.latin1)
      for (char16_t c : line) out += char(c);
    else
      out += Utf16ToUtf8(line);
    if (sep == std::u16string_view::npos) break;
    out += form.lineEnd;
    start = sep + 1;
  }
  return out;
}

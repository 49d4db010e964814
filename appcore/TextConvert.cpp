#include "appcore/TextConvert.h"

#include <algorithm>
#include <cstring>

#include "platform/core/File.h"
#include "platform/core/Text.h"

namespace {
std::string_view Utf8Span(const char* utf8, int64_t length) {
  if (!utf8) return {};
  return length < 0 ? std::string_view(utf8) : std::string_view(utf8, static_cast<size_t>(length));
}
std::u16string_view WideSpan(const char16_t* wide, int64_t length) {
  if (!wide) return {};
  return length < 0 ? std::u16string_view(wide) : std::u16string_view(wide, static_cast<size_t>(length));
}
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
  out = Utf8ToUtf16(std::string_view(utf8 ? utf8 : "", LineLength(utf8)));
}

char16_t* Utf8ToWideBuffer(char16_t* dst, size_t dstSize, const char* utf8, int64_t length) {
  if (dstSize == 0) return dst;
  std::u16string text = CutUtf16(Utf8ToUtf16(Utf8Span(utf8, length)), dstSize - 1);
  std::copy(text.begin(), text.end(), dst);
  dst[text.size()] = 0;
  return dst + text.size();
}

char16_t* Utf8LineToWideBuffer(char16_t* dst, size_t dstSize, const char* utf8) {
  return Utf8ToWideBuffer(dst, dstSize, utf8, static_cast<int64_t>(LineLength(utf8)));
}

char* WideToUtf8Buffer(char* dst, size_t dstSize, const char16_t* wide) {
  if (dstSize == 0) return dst;
  std::string text = Utf16ToUtf8(WideSpan(wide, -1));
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
  file->Write(text.data(), text.size());
  return static_cast<int>(text.size());
}

void WriteZeroBytes(CFile* file, int64_t n) {
  static const char zeros[1024] = {};
  while (n > 0) {
    int64_t k = std::min<int64_t>(n, sizeof zeros);
    file->Write(zeros, static_cast<uint64_t>(k));
    n -= k;
  }
}

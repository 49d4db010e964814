#include "appcore/UiText.h"

#include <algorithm>

#include "platform/core/File.h"

namespace {

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace

void StripListedExtension(std::u16string& path, const char16_t* const* extensions) {
  size_t nameStart = path.find_last_of(u'/');
  nameStart = nameStart == std::u16string::npos ? 0 : nameStart + 1;
  size_t dot = path.find_last_of(u'.');
  if (dot == std::u16string::npos || dot < nameStart) return;
  std::u16string_view ext = std::u16string_view(path).substr(dot + 1);
  bool listed = ext.empty();
  for (const char16_t* const* e = extensions; !listed && e && *e; ++e) listed = EqualsIgnoringAsciiCase(ext, *e);
  if (listed) path.erase(dot);
}

void GetFileTitleWithoutExt(std::u16string& title, const CFile* file, const char16_t* const* extensions) {
  const std::string& path = file->GetFilePath();
  size_t slash = path.find_last_of('/');
  title = Utf8ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
  StripListedExtension(title, extensions);
}

// With L the source length: n = 0 keeps the source. For n < L - 2 the result
// is the first (L - n) / 2 characters, "...", and the source from n characters
// further on; when that would not fit below size, the tail is shortened so the
// result has size - 1 characters. For n >= L - 2 the result is the first
// L - n + 1 characters. The contig view raises n until a name fits its column.
std::u16string EllipsizeMiddle(std::u16string_view source, int n, int size) {
  if (size <= 0) return {};
  const int L = int(source.size());
  const size_t room = size_t(size - 1);
  if (n <= 0) return std::u16string(source.substr(0, room));
  if (n < L - 2) {
    int head = (L - n) / 2;
    std::u16string_view tail = source.substr(size_t(head + n));
    if (size_t(L - n) > size_t(std::max(size - 4, 0))) {
      head = std::min(head, std::max(size - 4, 0));
      size_t tailLen = room > size_t(head) + 3 ? room - size_t(head) - 3 : 0;
      tail = source.substr(source.size() - std::min(tailLen, tail.size()));
    }
    std::u16string out(source.substr(0, size_t(head)));
    out += u"...";
    out += tail;
    return out.substr(0, room);
  }
  int keep = std::clamp(L - n + 1, 0, L);
  return std::u16string(source.substr(0, std::min(size_t(keep), room)));
}

std::u16string FormatWithThousands(int64_t value) {
  std::u16string digits = FormatText(u"%Id", {value});
  size_t start = (!digits.empty() && digits[0] == u'-') ? 1 : 0;
  for (size_t i = digits.size(); i > start + 3; i -= 3) digits.insert(i - 3, 1, u',');
  return digits;
}

void PushFormattedString(std::vector<std::u16string>& lines, std::u16string_view format,
                         std::initializer_list<FormatArg> args) {
  std::u16string text = FormatText(format, args);
  if (!text.empty()) lines.push_back(std::move(text));
}

const char* SkipToNextWord(const char* text) {
  while (*text != ' ' && *text != 0) ++text;
  while (*text == ' ') ++text;
  return text;
}

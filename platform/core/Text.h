// Text conversions and message formatting shared by the whole program.
// Window text and the UTF-16 fields of files are std::u16string; file text
// and paths are UTF-8 std::string.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// UTF-8 to UTF-16. Malformed bytes become U+FFFD, one each; nothing is dropped
// silently and the conversion never reads past the input.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Converts UTF-16 units in file byte order (big-endian when bigEndian) to host order.
std::u16string Utf16FromBytes(const void* data, size_t units, bool bigEndian);

// Cuts a UTF-16 string to at most maxUnits units without splitting a surrogate pair.
std::u16string CutUtf16(std::u16string_view text, size_t maxUnits);

// Cuts UTF-8 text to at most maxBytes bytes without splitting a multi-byte sequence.
std::string_view CutUtf8(std::string_view text, size_t maxBytes);

// One argument of FormatText.
using FormatArg = std::variant<int64_t, uint64_t, double, std::u16string_view, char16_t>;

// printf-style formatting of the program's message texts. Understands %s
// (a UTF-16 argument), %c, %d %i %u %x %X (with the size prefixes l, ll, I,
// I64, h, which are ignored since every integer arrives as 64-bit), %f %g,
// flags "-0+ ", width and precision, and %%. A missing argument formats as
// nothing; extra arguments are ignored; a conversion of the wrong kind prints
// its argument in the natural way rather than reading garbage.
std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args);


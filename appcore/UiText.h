// Text helpers shared by windows and readers: file titles, shortened names,
// grouped numbers, word skipping. Pure functions, callable from any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Text.h"

class CFile;

// Cuts the path at the file name's last '.' when the text after it is empty
// or equals one of the listed extensions (no dots, compared ignoring ASCII
// case; the list ends with a null pointer). A '.' in a folder name is not the
// file name's.
void StripListedExtension(std::u16string& path, const char16_t* const* extensions);

// The file's name without a listed extension: the default sequence name of
// documents read from files.
void GetFileTitleWithoutExt(std::u16string& title, const CFile* file, const char16_t* const* extensions);

// Replaces n characters in the middle of source by "..." (see the .cpp for the
// exact rule), the result kept below size characters.
std::u16string EllipsizeMiddle(std::u16string_view source, int n, int size);

// 1234567 -> "1,234,567"; -1234 -> "-1,234".
std::u16string FormatWithThousands(int64_t value);

// Formats and appends the text unless it is empty.
void PushFormattedString(std::vector<std::u16string>& lines, std::u16string_view format,
                         std::initializer_list<FormatArg> args);

// Steps over one word (characters other than ' ' and NUL) and the blanks after
// it; returns the next word's first character or the terminating NUL.
const char* SkipToNextWord(const char* text);

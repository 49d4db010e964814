// Opening a document or a web address with the desktop's application for it.
// Every such request goes through one opener, which tests replace, so no
// browser or viewer ever starts from a test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/GdiTypes.h"

class CWnd;

// The opener gets a URL ("https://...", "file:///...") and answers whether
// the desktop took it.
using ShellOpener = std::function<bool(const std::string& url)>;
// Replaces the opener; null puts the desktop's back.
void AfxSetShellOpener(ShellOpener opener);

enum { SE_ERR_FNF = 2, SE_ERR_ACCESSDENIED = 5, SE_ERR_NOASSOC = 31 };

// Opens file (a path, or an address with a scheme) with the verb "open" (or
// none); parameters and folder are not used. Returns a value above 32 on
// success, else SE_ERR_FNF for a missing file, SE_ERR_NOASSOC for another
// verb or when nothing could open it.
intptr_t ShellExecute(CWnd* owner, const char* verb, const std::string& file, const char* parameters,
                      const char* folder, int show);

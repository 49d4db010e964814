// The clipboard with the framework's rules, over the desktop clipboard:
// open it, empty it (which makes the program its owner), set formats, close
// it; the formats set are published together when it is closed. Opening and
// setting without emptying adds to what the clipboard already holds (ours
// stays). Reading needs the clipboard open too; IsClipboardFormatAvailable
// does not. User-interface thread only.
//
// Formats and what other programs see:
//   CF_TEXT        text/plain, the bytes as UTF-8
//   CF_BITMAP      an image (set and read as a QImage or CBitmap)
//   CF_HDROP       text/uri-list; read as the local files of a paste
//   CF_ENHMETAFILE a metafile, published as SVG, PNG and an image
//   CF_SVG, CF_PNG image/svg+xml and image/png as bytes
//   private        application/x-tessarin-<name> as bytes
#pragma once

#include <QImage>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/GdiTypes.h"

class CWnd;
class CBitmap;
class CMetaFile;

enum : UINT {
  CF_TEXT = 1,
  CF_BITMAP = 2,
  CF_ENHMETAFILE = 14,
  CF_HDROP = 15,
  CF_PRIVATEFIRST = 0x200,
  CF_PRIVATELAST = 0x2FF,
  CF_SVG = 0xBF00,  // program-side names for two image formats of other programs
  CF_PNG = 0xBF01,
};

// A private format under a fixed id (CF_PRIVATEFIRST..CF_PRIVATELAST):
// name "basequal" is application/x-tessarin-basequal. FALSE for an id out
// of range or a name of other characters than letters, digits and '-'.
BOOL AfxRegisterPrivateClipboardFormat(UINT id, const char* name);
// A named format shared by every part of the program: the same name gives
// the same id (from 0xC000), mapped to application/x-tessarin-<name in
// lower case>. 0 for an unusable name.
UINT RegisterClipboardFormat(const char16_t* name);

BOOL OpenClipboard(CWnd* owner = nullptr);
BOOL EmptyClipboard();
BOOL CloseClipboard();
BOOL IsClipboardFormatAvailable(UINT format);

BOOL SetClipboardData(UINT format, std::string_view bytes);
BOOL SetClipboardData(UINT format, const QImage& image);           // CF_BITMAP
BOOL SetClipboardData(UINT format, const CBitmap& bitmap);         // CF_BITMAP
BOOL SetClipboardData(UINT format, const CMetaFile& metafile);     // CF_ENHMETAFILE

BOOL GetClipboardData(UINT format, std::string* bytes);
BOOL GetClipboardData(UINT format, QImage* image);  // CF_BITMAP
// The local files of a pasted text/uri-list (other URLs are left out).
std::vector<std::string> GetClipboardFiles();

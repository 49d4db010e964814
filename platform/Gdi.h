// Drawing objects: pens, brushes, fonts, bitmaps and rectangular regions.
// They hold plain descriptions; a device context turns them into Qt objects
// for its own device when they are selected, so one CFont serves screen,
// bitmap and printer alike.
#pragma once

#include <QImage>
#include <string>

#include "platform/core/GdiTypes.h"

class QColor;

QColor ToQColor(COLORREF c);
COLORREF FromQColor(const QColor& c);

// System colours, read from the application palette at the time of the call.
enum {
  COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15, COLOR_3DFACE = 15, COLOR_BTNSHADOW = 16, COLOR_3DSHADOW = 16, COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18, COLOR_BTNHIGHLIGHT = 20, COLOR_3DHILIGHT = 20, COLOR_3DDKSHADOW = 21,
  COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24
};
COLORREF GetSysColor(int index);

// Stock objects.
enum {
  WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
  NULL_BRUSH = 5, HOLLOW_BRUSH = NULL_BRUSH, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
  OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13,
  DEVICE_DEFAULT_FONT = 14, SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17
};

enum { PS_SOLID = 0, PS_NULL = 5, PS_INSIDEFRAME = 6 };
enum { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = BS_NULL };

enum {
  FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500,
  FW_SEMIBOLD = 600, FW_BOLD = 700, FW_HEAVY = 900
};
enum { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1 };
enum { OUT_DEFAULT_PRECIS = 0, OUT_TT_PRECIS = 4, OUT_TT_ONLY_PRECIS = 7 };
enum { CLIP_DEFAULT_PRECIS = 0 };
enum { DEFAULT_QUALITY = 0, DRAFT_QUALITY = 1, PROOF_QUALITY = 2 };
enum { DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2 };
enum { FF_DONTCARE = 0, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30 };

struct LOGPEN { UINT lopnStyle; POINT lopnWidth; COLORREF lopnColor; };
struct LOGBRUSH { UINT lbStyle; COLORREF lbColor; uintptr_t lbHatch; };
struct LOGFONT {
  LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality,
      lfPitchAndFamily;
  char16_t lfFaceName[32];
};
struct BITMAP { LONG bmType, bmWidth, bmHeight, bmWidthBytes; WORD bmPlanes, bmBitsPixel; void* bmBits; };

class CGdiObject {
 public:
  enum Kind { kindNone, kindPen, kindBrush, kindFont, kindBitmap, kindRgn };
  explicit CGdiObject(Kind kind) : m_kind(kind) {}
  virtual ~CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  Kind GetKind() const { return m_kind; }
  bool IsCreated() const { return m_created; }
  // Resets the object so it can be created again.
  BOOL DeleteObject() { bool was = m_created; m_created = false; return was; }
  // Makes this object a copy of a stock object of its own kind; FALSE otherwise.
  BOOL CreateStockObject(int index);

 protected:
  Kind m_kind;
  bool m_created = false;
};

class CPen : public CGdiObject {
 public:
  CPen() : CGdiObject(kindPen) {}
  CPen(int style, int width, COLORREF color) : CGdiObject(kindPen) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);
  BOOL CreatePenIndirect(const LOGPEN* log) { return CreatePen(int(log->lopnStyle), log->lopnWidth.x, log->lopnColor); }
  int GetLogPen(LOGPEN* log) const { *log = m_log; return int(sizeof(LOGPEN)); }
  const LOGPEN& Log() const { return m_log; }

 private:
  LOGPEN m_log{PS_SOLID, {0, 0}, 0};
};

class CBrush : public CGdiObject {
 public:
  CBrush() : CGdiObject(kindBrush) {}
  explicit CBrush(COLORREF color) : CGdiObject(kindBrush) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);
  BOOL CreateNullBrush();
  int GetLogBrush(LOGBRUSH* log) const { *log = m_log; return int(sizeof(LOGBRUSH)); }
  const LOGBRUSH& Log() const { return m_log; }
  bool IsNull() const { return m_log.lbStyle == BS_NULL; }

 private:
  LOGBRUSH m_log{BS_SOLID, 0xFFFFFF, 0};
};

class CFont : public CGdiObject {
 public:
  CFont() : CGdiObject(kindFont) {}
  // A negative height asks for that character height in logical units, a
  // positive one for that cell height (ascent + descent), 0 for the default.
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                  BYTE quality, BYTE pitchAndFamily, const char16_t* faceName);
  BOOL CreateFontIndirect(const LOGFONT* log);
  // Size in tenths of a point, converted with the vertical resolution of dc
  // (96 dots per inch without one).
  BOOL CreatePointFont(int pointSize, const char16_t* faceName, class CDC* dc = nullptr);
  int GetLogFont(LOGFONT* log) const { *log = m_log; return int(sizeof(LOGFONT)); }
  const LOGFONT& Log() const { return m_log; }

 private:
  LOGFONT m_log{};
};

// The installed face that stands in for a face name the program asks for.
QString MapFontFace(const char16_t* faceName);

class CBitmap : public CGdiObject {
 public:
  CBitmap() : CGdiObject(kindBitmap) {}
  BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
  BOOL CreateBitmap(int width, int height);
  int GetBitmap(BITMAP* bm) const;
  CSize GetSize() const { return CSize(m_image.width(), m_image.height()); }
  QImage& Image() { return m_image; }
  const QImage& Image() const { return m_image; }

 private:
  QImage m_image;
};

// Rectangular clip regions, in device units as the clip calls expect.
class CRgn : public CGdiObject {
 public:
  CRgn() : CGdiObject(kindRgn) {}
  BOOL CreateRectRgn(int l, int t, int r, int b) { m_rect.SetRect(l, t, r, b); m_created = true; return TRUE; }
  BOOL CreateRectRgnIndirect(const RECT* r) { return CreateRectRgn(r->left, r->top, r->right, r->bottom); }
  void SetRectRgn(int l, int t, int r, int b) { m_rect.SetRect(l, t, r, b); m_created = true; }
  void SetRectRgn(const RECT* r) { SetRectRgn(r->left, r->top, r->right, r->bottom); }
  int GetRgnBox(RECT* r) const { *r = m_rect; return m_rect.IsRectEmpty() ? 1 : 2; }
  const CRect& Rect() const { return m_rect; }

 private:
  CRect m_rect;
};

// Shared stock objects; never deleted.
CGdiObject* GetStockObject(int index);

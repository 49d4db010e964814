// The device context: GDI's drawing model over QPainter.
//
// Conventions that drawing code relies on (and the tests check):
// - rectangles exclude their right and bottom edges;
// - LineTo and Polyline leave out their last point;
// - Rectangle and Ellipse cover left..right-1 x top..bottom-1; with the null
//   pen the filled area is one pixel smaller on the right and at the bottom;
// - text is placed by the top-left corner of its cell, baseline at y + ascent;
// - COLORREF is 0x00BBGGRR;
// - logical coordinates map to device pixels by MM_TEXT (shift only) or
//   MM_ANISOTROPIC (window and viewport extents); the clip box is logical.
// Everything is drawn in device pixels with an identity painter transform, so
// pixel rules stay exact under any mapping.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <memory>
#include <string>
#include <vector>

#include "platform/Gdi.h"

class QPainter;
class QPaintDevice;

enum { TRANSPARENT = 1, OPAQUE = 2 };
enum { MM_TEXT = 1, MM_ANISOTROPIC = 8 };
enum { TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
       TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };
enum { SRCCOPY = 0x00CC0020 };
enum { HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14,
       NUMCOLORS = 24, TECHNOLOGY = 2, LOGPIXELSX = 88, LOGPIXELSY = 90 };
enum { DT_RASDISPLAY = 1, DT_RASPRINTER = 2 };
enum { DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8,
       DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
       DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000 };
enum { NULLREGION = 1, SIMPLEREGION = 2, ERROR_REGION = 0 };
enum { TMPF_FIXED_PITCH = 1 };  // set for variable pitch, as GDI has it

struct TEXTMETRIC {
  LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth,
      tmMaxCharWidth, tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
  char16_t tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
  BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
};
struct ABC { int abcA; UINT abcB; int abcC; };
struct POLYTEXT { int x, y; UINT n; const char16_t* lpstr; UINT uiFlags; RECT rcl; int* pdx; };
struct POLYTEXTA { int x, y; UINT n; const char* lpstr; UINT uiFlags; RECT rcl; int* pdx; };

// One call as the recording device context saw it.
struct CDcRecord {
  std::string op;                  // "Polyline", "Rectangle", "TextOut", ...
  std::vector<CPoint> pts;         // logical coordinates as passed (rectangles: two corners)
  std::vector<CPoint> dev;         // the same points in device pixels
  std::u16string text;             // text calls
  std::vector<std::u16string> texts;  // PolyTextOut: one text per entry, positions in pts
  COLORREF color = 0;              // the colour the call paints with (pen, brush, text, pixel)
  COLORREF penColor = 0, brushColor = 0, textColor = 0, bkColor = 0;
  int penStyle = PS_SOLID, penWidth = 0, bkMode = OPAQUE;
  bool brushNull = false;
  int fontHeight = 0;              // lfHeight of the selected font
  std::u16string fontFace;
};

class CDC {
 public:
  // A memory context with no device yet: measuring works (on a 1 x 1 image),
  // drawing goes nowhere until a bitmap is selected.
  CDC();
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // A memory context compatible with dc (or with the screen when null).
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();

  // Objects. Each returns the object selected before.
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  int SelectObject(CRgn* rgn) { return SelectClipRgn(rgn); }
  CGdiObject* SelectObject(CGdiObject* object);
  CGdiObject* SelectStockObject(int index);
  CPen* GetCurrentPen() const { return m_state.pen; }
  CBrush* GetCurrentBrush() const { return m_state.brush; }
  CFont* GetCurrentFont() const { return m_state.font; }
  CBitmap* GetCurrentBitmap() const { return m_bitmap; }

  int SaveDC();
  BOOL RestoreDC(int saved);  // -1: the last saved state

  // Attributes.
  COLORREF SetTextColor(COLORREF c) { COLORREF o = m_state.textColor; m_state.textColor = c; return o; }
  COLORREF GetTextColor() const { return m_state.textColor; }
  COLORREF SetBkColor(COLORREF c) { COLORREF o = m_state.bkColor; m_state.bkColor = c; return o; }
  COLORREF GetBkColor() const { return m_state.bkColor; }
  int SetBkMode(int mode) { int o = m_state.bkMode; m_state.bkMode = mode; return o; }
  int GetBkMode() const { return m_state.bkMode; }
  int SetTextCharacterExtra(int extra) { int o = m_state.charExtra; m_state.charExtra = extra; return o; }
  int GetTextCharacterExtra() const { return m_state.charExtra; }
  UINT SetTextAlign(UINT flags) { UINT o = m_state.textAlign; m_state.textAlign = flags; return o; }
  UINT GetTextAlign() const { return m_state.textAlign; }

  // Mapping.
  int SetMapMode(int mode);
  int GetMapMode() const { return m_state.mapMode; }
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint GetWindowOrg() const { return m_state.windowOrg; }
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  CPoint OffsetViewportOrg(int dx, int dy);
  CPoint GetViewportOrg() const { return m_state.viewportOrg; }
  CSize SetWindowExt(int cx, int cy);   // MM_ANISOTROPIC only
  CSize SetViewportExt(int cx, int cy);  // MM_ANISOTROPIC only
  CSize GetWindowExt() const { return m_state.windowExt; }
  CSize GetViewportExt() const { return m_state.viewportExt; }
  void LPtoDP(POINT* pts, int count = 1) const;
  void LPtoDP(RECT* r) const;
  void DPtoLP(POINT* pts, int count = 1) const;
  void DPtoLP(RECT* r) const;
  void LPtoDP(SIZE* s) const;
  void DPtoLP(SIZE* s) const;

  // Clipping. Regions are in device units; the clip box is logical.
  int GetClipBox(RECT* r) const;
  int SelectClipRgn(CRgn* rgn);  // null removes the program's clip region
  int IntersectClipRect(int l, int t, int r, int b);
  int IntersectClipRect(const RECT* r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }

  // Lines and shapes.
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  CPoint GetCurrentPosition() const { return m_state.current; }
  BOOL Polyline(const POINT* pts, int count);
  BOOL PolylineTo(const POINT* pts, int count);
  BOOL Polygon(const POINT* pts, int count);
  BOOL Rectangle(int l, int t, int r, int b);
  BOOL Rectangle(const RECT* r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  BOOL Ellipse(int l, int t, int r, int b);
  BOOL Ellipse(const RECT* r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
  void FillRect(const RECT* r, CBrush* brush);
  void FillSolidRect(const RECT* r, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  void FrameRect(const RECT* r, CBrush* brush);
  void Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  void DrawFocusRect(const RECT* r);
  COLORREF SetPixel(int x, int y, COLORREF color);
  COLORREF SetPixel(POINT p, COLORREF color) { return SetPixel(p.x, p.y, color); }
  COLORREF GetPixel(int x, int y) const;

  // Text. Narrow text (the A forms) is UTF-8.
  BOOL TextOut(int x, int y, const char16_t* text, int count);
  BOOL TextOut(int x, int y, std::u16string_view text) { return TextOut(x, y, text.data(), int(text.size())); }
  BOOL TextOutA(int x, int y, const char* text, int count);
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, const char16_t* text, int count,
                  const int* dx = nullptr);
  BOOL PolyTextOut(const POLYTEXT* texts, int count);
  BOOL PolyTextOutA(const POLYTEXTA* texts, int count);
  // Tabs are measured from tabOrigin; no positions means a stop every eight average widths.
  CSize TabbedTextOut(int x, int y, const char16_t* text, int count, int tabCount,
                      const int* tabPositions, int tabOrigin);
  // True makes tabbed text go out part by part, each part shaped as any text:
  // the slow way, kept as the reference the one run of glyphs is checked against.
  static void ShapeTabbedTextByParts(bool on);
  int DrawText(const char16_t* text, int count, RECT* rect, UINT format);
  int DrawText(std::u16string_view text, RECT* rect, UINT format) {
    return DrawText(text.data(), int(text.size()), rect, format);
  }
  CSize GetTextExtent(const char16_t* text, int count) const;
  CSize GetTextExtent(std::u16string_view text) const { return GetTextExtent(text.data(), int(text.size())); }
  BOOL GetTextExtentPoint32(const char16_t* text, int count, SIZE* size) const {
    *size = GetTextExtent(text, count);
    return TRUE;
  }
  CSize GetTextExtentA(const char* text, int count) const;
  CSize GetOutputTextExtent(std::u16string_view text) const { return GetTextExtent(text); }
  BOOL GetTextMetrics(TEXTMETRIC* tm) const;
  BOOL GetOutputTextMetrics(TEXTMETRIC* tm) const { return GetTextMetrics(tm); }
  BOOL GetCharWidth(UINT first, UINT last, int* widths) const;
  BOOL GetCharWidth32(UINT first, UINT last, int* widths) const { return GetCharWidth(first, last, widths); }
  BOOL GetCharABCWidths(UINT first, UINT last, ABC* abc) const;
  int GetTextFace(int count, char16_t* face) const;

  // Copies from src (a memory context) into this one; only SRCCOPY.
  BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);

  int GetDeviceCaps(int index) const;
  bool IsPrinting() const { return m_printing; }

  // The Qt side, for code of the platform layer.
  QPainter* GetPainter() const { return m_painter; }
  QPaintDevice* GetDevice() const { return m_device; }

 protected:
  // Starts drawing on device. With painter null the context makes and owns
  // its own. clipDevice is the paint region's bounds in device pixels.
  void Attach(QPaintDevice* device, QPainter* painter, const CRect& clipDevice, bool printing = false);
  void Detach();
  // Puts the context's clip back on the painter (a new printer page).
  void ReapplyClip() { ApplyClip(); }
  // The recording back end sets this; every drawing call then appends a record.
  std::vector<CDcRecord>* m_records = nullptr;

 private:
  struct State {
    CPen* pen;
    CBrush* brush;
    CFont* font;
    COLORREF textColor = 0, bkColor = 0xFFFFFF;
    int bkMode = OPAQUE, charExtra = 0;
    UINT textAlign = 0;
    int mapMode = MM_TEXT;
    CPoint windowOrg, viewportOrg;
    CSize windowExt{1, 1}, viewportExt{1, 1};
    CPoint current;
    bool hasClip = false;
    CRect clip;  // device pixels, the program's clip region
  };

  CPoint ToDevice(int x, int y) const;
  CPoint ToLogical(int x, int y) const;
  int ToDeviceX(int len) const;  // lengths, unsigned
  int ToDeviceY(int len) const;
  int ToLogicalX(int len) const;
  int ToLogicalY(int len) const;
  CRect DeviceRect(int l, int t, int r, int b) const;  // normalised
  CRect EffectiveClip() const;                         // device
  void ApplyClip();
  void ApplyPen(bool forLines = true);
  bool PenIsNull() const;
  int DevicePenWidth() const;
  void EnsureFont() const;
  void Record(CDcRecord&& rec) const;
  CDcRecord MakeRecord(const char* op, std::initializer_list<CPoint> pts) const;
  void DrawLinesDevice(const std::vector<CPoint>& dev);
  void DrawTextDevice(CPoint dev, std::u16string_view text, const int* dx, const CRect* opaque,
                      const CRect* clip);
  int TextWidthDevice(std::u16string_view text) const;

  QPaintDevice* m_device = nullptr;
  QPainter* m_painter = nullptr;
  bool m_ownPainter = false;
  bool m_printing = false;
  CRect m_deviceClip;  // the paint region's bounds
  CBitmap* m_bitmap = nullptr;
  std::unique_ptr<QImage> m_defaultImage;
  State m_state;
  std::vector<State> m_saved;

  mutable bool m_fontDirty = true;
  mutable QFont m_qfont;
  mutable std::unique_ptr<QFontMetrics> m_metrics;
  mutable int m_fontPixel = 0;  // device pixel size asked for
};

// A context drawing on a caller's image (tests, bitmaps). The image must
// outlive the context.
class CImageDC : public CDC {
 public:
  explicit CImageDC(QImage& image);
  CImageDC(QImage& image, const CRect& clipDevice);
  ~CImageDC() override;
};

// Draws on its own white image and records every call with its logical and
// device coordinates, so drawing code can be checked point by point.
class CRecordingDC : public CDC {
 public:
  CRecordingDC(int width, int height);
  // clipDevice plays the paint region.
  CRecordingDC(int width, int height, const CRect& clipDevice);
  ~CRecordingDC() override;
  const std::vector<CDcRecord>& Records() const { return m_list; }
  std::vector<CDcRecord> Records(const std::string& op) const;
  void ClearRecords() { m_list.clear(); }
  QImage& Image() { return m_image; }

 private:
  QImage m_image;
  std::vector<CDcRecord> m_list;
};

/*
 * Backs the drawing objects with plain records. Pens, brushes and fonts only store their logical
 * description and mark themselves created, bitmaps hold an image, and system colours come from the
 * application palette. A set of stock objects, built on first use, answers GetStockObject, and
 * CreateStockObject copies one of them into a caller's object of the same kind. Conversion between
 * COLORREF and QColor and the mapping of classic face names onto installed faces sit alongside.
 */
#include "platform/Gdi.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <cstring>

#include "platform/Dc.h"

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

COLORREF GetSysColor(int index) {
  // Fixed values when there is no application (tools, worker-side tests).
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    switch (index) {
      case COLOR_WINDOW: case COLOR_BTNHIGHLIGHT: case COLOR_HIGHLIGHTTEXT: case COLOR_INFOBK:
        return 0xFFFFFF;
      case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
      case COLOR_BTNFACE: case COLOR_MENU: case COLOR_3DLIGHT: return 0xF0F0F0;
      case COLOR_BTNSHADOW: return 0xA0A0A0;
      case COLOR_GRAYTEXT: return 0x6D6D6D;
      case COLOR_3DDKSHADOW: return 0x696969;
      case COLOR_APPWORKSPACE: return 0xABABAB;
      default: return 0;
    }
  }
  // Each system colour index maps to a palette role. Indexes with no mapping answer 0.
  QPalette pal = QGuiApplication::palette();
  switch (index) {
    case COLOR_WINDOW: return FromQColor(pal.color(QPalette::Base));
    case COLOR_WINDOWTEXT: case COLOR_MENUTEXT: case COLOR_CAPTIONTEXT: return FromQColor(pal.color(QPalette::Text));
    case COLOR_HIGHLIGHT: return FromQColor(pal.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return FromQColor(pal.color(QPalette::HighlightedText));
    case COLOR_BTNFACE: case COLOR_MENU: case COLOR_SCROLLBAR: return FromQColor(pal.color(QPalette::Button));
    case COLOR_BTNSHADOW: return FromQColor(pal.color(QPalette::Dark));
    case COLOR_BTNTEXT: return FromQColor(pal.color(QPalette::ButtonText));
    case COLOR_BTNHIGHLIGHT: return FromQColor(pal.color(QPalette::Light));
    case COLOR_3DDKSHADOW: return FromQColor(pal.color(QPalette::Shadow));
    case COLOR_3DLIGHT: return FromQColor(pal.color(QPalette::Midlight));
    case COLOR_GRAYTEXT: return FromQColor(pal.color(QPalette::Disabled, QPalette::Text));
    case COLOR_INFOTEXT: return FromQColor(pal.color(QPalette::ToolTipText));
    case COLOR_INFOBK: return FromQColor(pal.color(QPalette::ToolTipBase));
    case COLOR_APPWORKSPACE: case COLOR_BACKGROUND: return FromQColor(pal.color(QPalette::Mid));
    case COLOR_ACTIVECAPTION: case COLOR_INACTIVECAPTION: return FromQColor(pal.color(QPalette::Window));
    default: return 0;
  }
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  // Styles other than solid, null and inside-frame are stored as solid, and a negative width is
  // stored as 0.
  if (style != PS_SOLID && style != PS_NULL && style != PS_INSIDEFRAME) style = PS_SOLID;
  m_log = LOGPEN{UINT(style), {std::max(0, width), 0}, color};
  m_created = true;
  return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  m_log = LOGBRUSH{BS_SOLID, color, 0};
  m_created = true;
  return TRUE;
}

BOOL CBrush::CreateNullBrush() {
  m_log = LOGBRUSH{BS_NULL, 0, 0};
  m_created = true;
  return TRUE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, const char16_t* faceName) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strikeOut;
  lf.lfCharSet = charSet;
  lf.lfOutPrecision = outPrecision;
  lf.lfClipPrecision = clipPrecision;
  lf.lfQuality = quality;
  lf.lfPitchAndFamily = pitchAndFamily;
  // At most 31 face characters are copied; the zero-initialised record supplies the terminator.
  for (int i = 0; faceName && faceName[i] && i < 31; ++i) lf.lfFaceName[i] = faceName[i];
  return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFontIndirect(const LOGFONT* log) {
  m_log = *log;
  // The face is always terminated, even if the caller's record filled the whole array.
  m_log.lfFaceName[31] = 0;
  m_created = true;
  return TRUE;
}

BOOL CFont::CreatePointFont(int pointSize, const char16_t* faceName, CDC* dc) {
  int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
  // The 720 divisor is 72 points times 10, so the size is taken in tenths of a point. For example,
  // 120 at 96 dpi gives a height of -16. Without a device context, 96 dpi is assumed.
  int height = -std::abs(MulDiv(pointSize, dpi, 720));
  return CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, faceName);
}

QString MapFontFace(const char16_t* faceName) {
  // Matching ignores case and surrounding blanks. A null or unlisted face falls through to the
  // default sans face at the end.
  QString face = faceName ? QString::fromUtf16(faceName).trimmed().toLower() : QString();
  // The URW faces are metric-compatible with the classic Courier, Helvetica
  // and Times faces, so layouts come out the same on every machine.
  if (face == u"courier" || face == u"courier new" || face == u"nimbus mono ps")
    return QStringLiteral("Nimbus Mono PS");
  if (face == u"arial" || face == u"helvetica" || face == u"nimbus sans")
    return QStringLiteral("Nimbus Sans");
  if (face == u"times" || face == u"times new roman" || face == u"nimbus roman")
    return QStringLiteral("Nimbus Roman");
  if (face == u"dejavu sans mono") return QStringLiteral("DejaVu Sans Mono");
  return QStringLiteral("DejaVu Sans");
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  // The device context is ignored; the image is 32-bit, at least 1 by 1, and starts black.
  m_image = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  m_image.fill(Qt::black);
  m_created = !m_image.isNull();
  return m_created;
}

BOOL CBitmap::CreateBitmap(int width, int height) { return CreateCompatibleBitmap(nullptr, width, height); }

int CBitmap::GetBitmap(BITMAP* bm) const {
  // Fields not set below stay zero.
  std::memset(bm, 0, sizeof(*bm));
  bm->bmWidth = m_image.width();
  bm->bmHeight = m_image.height();
  bm->bmWidthBytes = int(m_image.bytesPerLine());
  bm->bmPlanes = 1;
  bm->bmBitsPixel = 32;
  return int(sizeof(BITMAP));
}

namespace {
struct StockObjects {
  CBrush brushes[6];
  CPen pens[3];
  CFont ansiFixed, ansiVar, system, guiFont;
  // The brush array follows the stock brush indexes in order, with the null brush last; the pens
  // follow from WHITE_PEN.
  StockObjects() {
    const COLORREF greys[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    for (int i = 0; i < 5; ++i) brushes[i].CreateSolidBrush(greys[i]);
    brushes[5].CreateNullBrush();
    pens[0].CreatePen(PS_SOLID, 0, 0xFFFFFF);
    pens[1].CreatePen(PS_SOLID, 0, 0);
    pens[2].CreatePen(PS_NULL, 0, 0);
    ansiFixed.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, u"Courier");
    ansiVar.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH, u"Arial");
    system.CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH, u"DejaVu Sans");
    guiFont.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH, u"DejaVu Sans");
  }
};
StockObjects& Stock() {
  // It is never deleted, so stock objects stay valid even during static destruction.
  static StockObjects* stock = new StockObjects;  // lives for the run
  return *stock;
}
}  // namespace

CGdiObject* GetStockObject(int index) {
  StockObjects& s = Stock();
  switch (index) {
    case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH: case NULL_BRUSH:
      // The stock index is used directly as the array position, so these brush indexes must run
      // from 0 in array order.
      return &s.brushes[index];
    case WHITE_PEN: case BLACK_PEN: case NULL_PEN: return &s.pens[index - WHITE_PEN];
    case OEM_FIXED_FONT: case ANSI_FIXED_FONT: case SYSTEM_FIXED_FONT: return &s.ansiFixed;
    case ANSI_VAR_FONT: return &s.ansiVar;
    case SYSTEM_FONT: case DEVICE_DEFAULT_FONT: return &s.system;
    case DEFAULT_GUI_FONT: return &s.guiFont;
    default: return nullptr;
  }
}

BOOL CGdiObject::CreateStockObject(int index) {
  CGdiObject* stock = GetStockObject(index);
  // Fails for an unknown index or when the stock object is of a different kind from this one, for
  // example a font index passed to a pen.
  if (!stock || stock->m_kind != m_kind) return FALSE;
  switch (m_kind) {
    case kindPen: { LOGPEN l; static_cast<CPen*>(stock)->GetLogPen(&l); return static_cast<CPen*>(this)->CreatePenIndirect(&l); }
    case kindBrush: {
      auto* b = static_cast<CBrush*>(stock);
      // A null stock brush stays null; any other is copied as a solid brush of its colour.
      return b->IsNull() ? static_cast<CBrush*>(this)->CreateNullBrush()
                         : static_cast<CBrush*>(this)->CreateSolidBrush(b->Log().lbColor);
    }
    case kindFont: return static_cast<CFont*>(this)->CreateFontIndirect(&static_cast<CFont*>(stock)->Log());
    default: return FALSE;
  }
}

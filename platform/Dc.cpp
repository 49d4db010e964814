/*
 * Implements a Windows-style device context on top of a QPainter. Logical coordinates go through
 * the mapping in one State value (window and viewport origins and extents) to become device
 * pixels; that State also holds the selected pen, brush, font, clip and text settings, and
 * SaveDC/RestoreDC stack it. Each drawing call first builds a CDcRecord with its logical and
 * device points and a snapshot of the selected objects. That record is kept only when a record
 * list is attached (CRecordingDC) and no enclosing call holds the Quiet counter; the call then
 * paints through the painter if there is one. Text uses a QFont and metrics rebuilt on demand,
 * plus a per-font cache of Latin-1 glyphs, so that dx arrays, character spacing and fixed-pitch
 * tabbed text can be drawn as glyph runs.
 */
#include "platform/Dc.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/core/Text.h"

namespace {

// v * num / den rounded half away from zero, in 64 bits.
int64_t Scale(int64_t v, int64_t num, int64_t den) {
  // A zero divisor returns v unscaled instead of dividing. Rounding is on magnitudes: Scale(5, 1,
  // 2) gives (5 + 1) / 2 = 3 and Scale(-5, 1, 2) gives -3, so results are symmetric about zero.
  // The product is taken in 64 bits, so int inputs times int extents cannot overflow.
  if (den == 0) return v;
  int64_t p = v * num;
  bool neg = (p < 0) != (den < 0);
  int64_t ap = p < 0 ? -p : p, ad = den < 0 ? -den : den;
  int64_t q = (ap + ad / 2) / ad;
  return neg ? -q : q;
}

// Limits to half the int range, so the sum or difference of two mapped coordinates still fits in
// an int.
int Clamp32(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

QRect ToQRect(const CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

QString ToQString(std::u16string_view s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

// Keeps nested calls of one public call out of the recording.
struct Quiet {
  // Counter shared by nesting calls. Each Quiet raises it for its scope, and Record drops records
  // while it is above zero.
  int& n;
  explicit Quiet(int& c) : n(c) { ++n; }
  ~Quiet() { --n; }
};
// One counter per thread, so quiet scopes on one thread never hide records made on another.
thread_local int t_quiet = 0;

}  // namespace

// Starts with the stock black pen, white brush and system font, so m_state's object pointers are
// never null for MakeRecord and the drawing code.
CDC::CDC() {
  m_state.pen = static_cast<CPen*>(GetStockObject(BLACK_PEN));
  m_state.brush = static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
  m_state.font = static_cast<CFont*>(GetStockObject(SYSTEM_FONT));
  // A white one-pixel image gives a fresh DC a real surface and an owned painter before any bitmap
  // is selected.
  m_defaultImage = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
  m_defaultImage->fill(Qt::white);
  Attach(m_defaultImage.get(), nullptr, CRect(0, 0, 1, 1));
}

// Ends and frees the owned painter before the object goes.
CDC::~CDC() { Detach(); }

void CDC::Attach(QPaintDevice* device, QPainter* painter, const CRect& clipDevice, bool printing) {
  // Detach first, so a previously owned painter is ended before a new one opens; Qt allows one
  // active painter per device.
  Detach();
  m_device = device;
  m_printing = printing;
  m_deviceClip = clipDevice;
  if (painter) {
    m_painter = painter;
    m_ownPainter = false;
  } else {
    m_painter = new QPainter(device);
    m_ownPainter = true;
  }
  // Mapping is done in ToDevice, so the painter's own transform is reset and anti-aliasing is off;
  // device pixels then match integer coordinates exactly.
  m_painter->setRenderHint(QPainter::Antialiasing, false);
  m_painter->resetTransform();
  // Font metrics depend on the device's resolution, so they are rebuilt on the next text call.
  m_fontDirty = true;
  ApplyClip();
}

// Drops only the surface and painter. m_state, the save stack and m_bitmap are left as they are. A
// painter passed in by the caller is not ended here.
void CDC::Detach() {
  if (m_ownPainter && m_painter) {
    m_painter->end();
    delete m_painter;
  }
  m_painter = nullptr;
  m_ownPainter = false;
  m_device = nullptr;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  Detach();
  m_bitmap = nullptr;
  // Same as a new DC: a fresh white one-pixel image, and any selected bitmap is forgotten.
  m_defaultImage = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
  m_defaultImage->fill(Qt::white);
  Attach(m_defaultImage.get(), nullptr, CRect(0, 0, 1, 1));
  return TRUE;
}

// Leaves the DC without a device or painter; drawing calls still record but paint nothing until a
// bitmap is selected.
BOOL CDC::DeleteDC() {
  Detach();
  m_bitmap = nullptr;
  return TRUE;
}

// ---------------------------------------------------------------- objects

CPen* CDC::SelectObject(CPen* pen) {
  // A null pen leaves the current one selected. The previous pen is returned either way, so
  // callers can restore it.
  CPen* old = m_state.pen;
  if (pen) m_state.pen = pen;
  return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
  CBrush* old = m_state.brush;
  if (brush) m_state.brush = brush;
  return old;
}

CFont* CDC::SelectObject(CFont* font) {
  CFont* old = m_state.font;
  if (font) {
    m_state.font = font;
    // A new font marks the cached QFont and metrics stale.
    m_fontDirty = true;
  }
  return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  CBitmap* old = m_bitmap;
  // The whole drawing state is copied before reattaching and put back afterwards, so the pen,
  // brush, font, mapping and clip carry over to the new surface.
  State keep = m_state;
  // A null bitmap or one with an empty image falls back to the default one-pixel image; m_bitmap
  // is then null.
  if (bitmap && !bitmap->Image().isNull()) {
    m_bitmap = bitmap;
    QImage& img = bitmap->Image();
    Attach(&img, nullptr, CRect(0, 0, img.width(), img.height()));
  } else {
    m_bitmap = nullptr;
    Attach(m_defaultImage.get(), nullptr, CRect(0, 0, 1, 1));
  }
  // The clip is applied again so the restored State's selected clip applies to the new surface's
  // painter.
  m_state = keep;
  ApplyClip();
  return old;
}

// Dispatches on the object's kind to the typed overloads.
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  if (!object) return nullptr;
  switch (object->GetKind()) {
    case CGdiObject::kindPen: return SelectObject(static_cast<CPen*>(object));
    case CGdiObject::kindBrush: return SelectObject(static_cast<CBrush*>(object));
    case CGdiObject::kindFont: return SelectObject(static_cast<CFont*>(object));
    case CGdiObject::kindBitmap: return SelectObject(static_cast<CBitmap*>(object));
    // A region becomes the clip and returns null, since there is no previous region to hand back.
    case CGdiObject::kindRgn: SelectClipRgn(static_cast<CRgn*>(object)); return nullptr;
    default: return nullptr;
  }
}

CGdiObject* CDC::SelectStockObject(int index) { return SelectObject(GetStockObject(index)); }

// Returns the 1-based level of the saved copy, which RestoreDC accepts.
int CDC::SaveDC() {
  m_saved.push_back(m_state);
  return int(m_saved.size());
}

BOOL CDC::RestoreDC(int saved) {
  // Negative levels count back from the newest: with three saved, -1 becomes 3 and -3 becomes 1.
  if (saved < 0) saved = int(m_saved.size()) + 1 + saved;
  if (saved < 1 || saved > int(m_saved.size())) return FALSE;
  // Restoring level n also discards it and every later level, so RestoreDC(1) empties the stack.
  m_state = m_saved[size_t(saved - 1)];
  m_saved.resize(size_t(saved - 1));
  // The restored font and mapping may differ, so font metrics are rebuilt and the restored clip is
  // pushed to the painter.
  m_fontDirty = true;
  ApplyClip();
  return TRUE;
}

// ---------------------------------------------------------------- mapping

int CDC::SetMapMode(int mode) {
  int old = m_state.mapMode;
  // Only MM_TEXT and MM_ANISOTROPIC are kept. Any other mode returns 0 and changes nothing.
  if (mode != MM_TEXT && mode != MM_ANISOTROPIC) return 0;
  m_state.mapMode = mode;
  // MM_TEXT goes back to one logical unit per pixel; the origins are kept.
  if (mode == MM_TEXT) {
    m_state.windowExt = CSize(1, 1);
    m_state.viewportExt = CSize(1, 1);
  }
  m_fontDirty = true;
  return old;
}

CPoint CDC::SetWindowOrg(int x, int y) {
  CPoint old = m_state.windowOrg;
  m_state.windowOrg = CPoint(x, y);
  return old;
}

CPoint CDC::SetViewportOrg(int x, int y) {
  CPoint old = m_state.viewportOrg;
  m_state.viewportOrg = CPoint(x, y);
  return old;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  CPoint old = m_state.viewportOrg;
  m_state.viewportOrg.Offset(dx, dy);
  return old;
}

CSize CDC::SetWindowExt(int cx, int cy) {
  CSize old = m_state.windowExt;
  // Extents change only in MM_ANISOTROPIC, and zero sizes are refused, so the extents used as
  // divisors in Scale stay non-zero.
  if (m_state.mapMode == MM_ANISOTROPIC && cx != 0 && cy != 0) {
    m_state.windowExt = CSize(cx, cy);
    m_fontDirty = true;
  }
  return old;
}

CSize CDC::SetViewportExt(int cx, int cy) {
  CSize old = m_state.viewportExt;
  if (m_state.mapMode == MM_ANISOTROPIC && cx != 0 && cy != 0) {
    m_state.viewportExt = CSize(cx, cy);
    m_fontDirty = true;
  }
  return old;
}

// device = (logical - windowOrg) * viewportExt / windowExt + viewportOrg. With window extent 100,
// viewport extent 50, viewport origin 10 and window origin 0, x = 33 gives 16.5, which rounds to
// 17, then 27.
CPoint CDC::ToDevice(int x, int y) const {
  const State& s = m_state;
  return CPoint(Clamp32(Scale(int64_t(x) - s.windowOrg.x, s.viewportExt.cx, s.windowExt.cx) + s.viewportOrg.x),
                Clamp32(Scale(int64_t(y) - s.windowOrg.y, s.viewportExt.cy, s.windowExt.cy) + s.viewportOrg.y));
}

// The inverse of ToDevice, with the extents swapped and the origins applied in the opposite order.
CPoint CDC::ToLogical(int x, int y) const {
  const State& s = m_state;
  return CPoint(Clamp32(Scale(int64_t(x) - s.viewportOrg.x, s.windowExt.cx, s.viewportExt.cx) + s.windowOrg.x),
                Clamp32(Scale(int64_t(y) - s.viewportOrg.y, s.windowExt.cy, s.viewportExt.cy) + s.windowOrg.y));
}

// Lengths come back as magnitudes, so a negative extent (a flipped axis) still gives a positive
// width; callers that need a sign restore it themselves.
int CDC::ToDeviceX(int len) const { return Clamp32(std::abs(Scale(len, m_state.viewportExt.cx, m_state.windowExt.cx))); }
int CDC::ToDeviceY(int len) const { return Clamp32(std::abs(Scale(len, m_state.viewportExt.cy, m_state.windowExt.cy))); }
int CDC::ToLogicalX(int len) const { return Clamp32(std::abs(Scale(len, m_state.windowExt.cx, m_state.viewportExt.cx))); }
int CDC::ToLogicalY(int len) const { return Clamp32(std::abs(Scale(len, m_state.windowExt.cy, m_state.viewportExt.cy))); }

void CDC::LPtoDP(POINT* pts, int count) const {
  for (int i = 0; i < count; ++i) pts[i] = ToDevice(pts[i].x, pts[i].y);
}
void CDC::DPtoLP(POINT* pts, int count) const {
  for (int i = 0; i < count; ++i) pts[i] = ToLogical(pts[i].x, pts[i].y);
}
// A RECT is taken as its two corner POINTs (left, top, then right, bottom) and mapped point by
// point, without normalising.
void CDC::LPtoDP(RECT* r) const { LPtoDP(reinterpret_cast<POINT*>(r), 2); }
void CDC::DPtoLP(RECT* r) const { DPtoLP(reinterpret_cast<POINT*>(r), 2); }
// Unlike ToDeviceX, sizes keep their sign under a negative extent.
void CDC::LPtoDP(SIZE* s) const {
  s->cx = int(Scale(s->cx, m_state.viewportExt.cx, m_state.windowExt.cx));
  s->cy = int(Scale(s->cy, m_state.viewportExt.cy, m_state.windowExt.cy));
}
void CDC::DPtoLP(SIZE* s) const {
  s->cx = int(Scale(s->cx, m_state.windowExt.cx, m_state.viewportExt.cx));
  s->cy = int(Scale(s->cy, m_state.windowExt.cy, m_state.viewportExt.cy));
}

// Normalised, so a flipped mapping still yields left <= right and top <= bottom in device pixels.
CRect CDC::DeviceRect(int l, int t, int r, int b) const {
  CPoint a = ToDevice(l, t), c = ToDevice(r, b);
  CRect d(a, c);
  d.NormalizeRect();
  return d;
}

// ---------------------------------------------------------------- clipping

CRect CDC::EffectiveClip() const {
  // The surface's own clip (given at Attach) intersected with the selected clip; both are in
  // device pixels.
  CRect c = m_deviceClip;
  if (m_state.hasClip) c.IntersectRect(c, m_state.clip);
  return c;
}

void CDC::ApplyClip() {
  if (m_painter) m_painter->setClipRect(ToQRect(EffectiveClip()));
}

int CDC::GetClipBox(RECT* r) const {
  CRect d = EffectiveClip();
  // The effective clip is reported back in logical units, normalised for flipped axes.
  CPoint a = ToLogical(d.left, d.top), b = ToLogical(d.right, d.bottom);
  CRect l(a, b);
  l.NormalizeRect();
  *r = l;
  return d.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::SelectClipRgn(CRgn* rgn) {
  if (rgn) {
    m_state.hasClip = true;
    // The region's rectangle is taken as device coordinates, with no mapping applied.
    m_state.clip = rgn->Rect();
  } else {
    m_state.hasClip = false;
  }
  ApplyClip();
  return EffectiveClip().IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::IntersectClipRect(int l, int t, int r, int b) {
  // The rectangle is in logical units and is mapped before it narrows the selected clip, so
  // repeated calls only ever shrink it.
  CRect d = DeviceRect(l, t, r, b);
  if (m_state.hasClip) {
    CRect c;
    c.IntersectRect(m_state.clip, d);
    m_state.clip = c;
  } else {
    m_state.clip = d;
    m_state.hasClip = true;
  }
  ApplyClip();
  return EffectiveClip().IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

// ---------------------------------------------------------------- recording

CDcRecord CDC::MakeRecord(const char* op, std::initializer_list<CPoint> pts) const {
  // Snapshot of the selected objects and colours at the time of the call. The device points use
  // the current mapping.
  CDcRecord r;
  r.op = op;
  r.pts.assign(pts.begin(), pts.end());
  for (const CPoint& p : r.pts) r.dev.push_back(ToDevice(p.x, p.y));
  const LOGPEN& lp = m_state.pen->Log();
  r.penColor = lp.lopnColor;
  r.penStyle = int(lp.lopnStyle);
  r.penWidth = lp.lopnWidth.x;
  r.brushColor = m_state.brush->Log().lbColor;
  r.brushNull = m_state.brush->IsNull();
  r.textColor = m_state.textColor;
  r.bkColor = m_state.bkColor;
  r.bkMode = m_state.bkMode;
  r.fontHeight = m_state.font->Log().lfHeight;
  r.fontFace = m_state.font->Log().lfFaceName;
  return r;
}

void CDC::Record(CDcRecord&& rec) const {
  // Kept only when a record list is attached (CRecordingDC sets it) and no enclosing public call
  // is running under Quiet.
  if (m_records && t_quiet == 0) m_records->push_back(std::move(rec));
}

// ---------------------------------------------------------------- pens and lines

bool CDC::PenIsNull() const { return m_state.pen->Log().lopnStyle == PS_NULL; }

int CDC::DevicePenWidth() const {
  int w = m_state.pen->Log().lopnWidth.x;
  // Width 0 is always one pixel, whatever the mapping. Other widths are scaled and never drop
  // below one pixel.
  return w == 0 ? 1 : std::max(1, ToDeviceX(w));
}

void CDC::ApplyPen(bool) {
  if (!m_painter) return;
  // A null pen clears the painter's pen, so outlines are skipped while fills still draw.
  if (PenIsNull()) {
    m_painter->setPen(Qt::NoPen);
    return;
  }
  int w = DevicePenWidth();
  QPen pen(ToQColor(m_state.pen->Log().lopnColor));
  pen.setWidth(w);
  // Wider pens get round caps and joins, so the line ends extend past the end points by half the
  // width.
  if (w <= 1) {
    // A flat-capped one-pixel line leaves out its last point, as lines must.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
  } else {
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  }
  m_painter->setPen(pen);
}

void CDC::DrawLinesDevice(const std::vector<CPoint>& dev) {
  // With fewer than two points, or a null pen, nothing is drawn; the call is still recorded by the
  // caller.
  if (!m_painter || dev.size() < 2 || PenIsNull()) return;
  ApplyPen();
  m_painter->setBrush(Qt::NoBrush);
  QPolygon poly(int(dev.size()));
  for (size_t i = 0; i < dev.size(); ++i) poly.setPoint(int(i), dev[i].x, dev[i].y);
  m_painter->drawPolyline(poly);
}

// Only moves the current position; nothing is drawn.
CPoint CDC::MoveTo(int x, int y) {
  CPoint old = m_state.current;
  m_state.current = CPoint(x, y);
  Record(MakeRecord("MoveTo", {CPoint(x, y)}));
  return old;
}

BOOL CDC::LineTo(int x, int y) {
  CPoint from = m_state.current;
  // The record is made before drawing, so it holds the line's start even though the current
  // position changes below.
  Record(MakeRecord("LineTo", {from, CPoint(x, y)}));
  DrawLinesDevice({ToDevice(from.x, from.y), ToDevice(x, y)});
  // The current position moves even when there is no painter to draw with.
  m_state.current = CPoint(x, y);
  return TRUE;
}

BOOL CDC::Polyline(const POINT* pts, int count) {
  // Fewer than two points draw and record nothing. The current position is not used or changed.
  if (count < 2) return FALSE;
  CDcRecord rec = MakeRecord("Polyline", {});
  std::vector<CPoint> dev(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    rec.pts.push_back(pts[i]);
    dev[size_t(i)] = ToDevice(pts[i].x, pts[i].y);
  }
  rec.dev = dev;
  rec.color = rec.penColor;
  Record(std::move(rec));
  DrawLinesDevice(dev);
  return TRUE;
}

BOOL CDC::PolylineTo(const POINT* pts, int count) {
  if (count < 1) return FALSE;
  // The line starts at the current position; its device point comes from the record, whose first
  // entry is that position.
  CDcRecord rec = MakeRecord("PolylineTo", {m_state.current});
  std::vector<CPoint> dev{rec.dev[0]};
  for (int i = 0; i < count; ++i) {
    rec.pts.push_back(pts[i]);
    dev.push_back(ToDevice(pts[i].x, pts[i].y));
  }
  rec.dev = dev;
  rec.color = rec.penColor;
  Record(std::move(rec));
  DrawLinesDevice(dev);
  // The current position ends at the last point given.
  m_state.current = pts[count - 1];
  return TRUE;
}

BOOL CDC::Polygon(const POINT* pts, int count) {
  if (count < 2) return FALSE;
  CDcRecord rec = MakeRecord("Polygon", {});
  QPolygon poly(count);
  for (int i = 0; i < count; ++i) {
    rec.pts.push_back(pts[i]);
    CPoint d = ToDevice(pts[i].x, pts[i].y);
    rec.dev.push_back(d);
    poly.setPoint(i, d.x, d.y);
  }
  rec.color = rec.brushColor;
  Record(std::move(rec));
  if (!m_painter) return TRUE;
  ApplyPen();
  m_painter->setBrush(m_state.brush->IsNull() ? QBrush(Qt::NoBrush) : QBrush(ToQColor(m_state.brush->Log().lbColor)));
  // Odd-even filling leaves the overlaps of self-crossing outlines unfilled. The outline closes
  // from the last point back to the first.
  m_painter->drawPolygon(poly, Qt::OddEvenFill);
  return TRUE;
}

// ---------------------------------------------------------------- rectangles

BOOL CDC::Rectangle(int l, int t, int r, int b) {
  // The brush colour is recorded as the colour, since the fill is most of what shows.
  CDcRecord rec = MakeRecord("Rectangle", {CPoint(l, t), CPoint(r, b)});
  rec.color = rec.brushColor;
  Record(std::move(rec));
  if (!m_painter) return TRUE;
  CRect d = DeviceRect(l, t, r, b);
  const bool brush = !m_state.brush->IsNull();
  const QColor fill = ToQColor(m_state.brush->Log().lbColor);
  if (PenIsNull()) {
    // Without a pen the filled area stops one pixel short on the right and at the bottom.
    if (brush && d.Width() > 1 && d.Height() > 1) m_painter->fillRect(QRect(d.left, d.top, d.Width() - 1, d.Height() - 1), fill);
    return TRUE;
  }
  // A pen that is not inside-frame and wider than one pixel is centred on the edge. For w = 3 the
  // outer box grows by 1 on each side, and (w + 1) % 2 is 0; for w = 4 it grows by 2 and then
  // loses one pixel on the right and bottom. So d = (10,10,20,20) with w = 3 gives outer
  // (9,9,21,21) and inner (12,12,18,18).
  int w = DevicePenWidth();
  CRect outer = d;
  if (m_state.pen->Log().lopnStyle != PS_INSIDEFRAME && w > 1) outer.InflateRect(w / 2, w / 2), outer.right -= (w + 1) % 2, outer.bottom -= (w + 1) % 2;
  CRect inner = outer;
  // The inner box, w pixels in from the outer edge, gets the brush; the frame bands are painted
  // over the remaining ring.
  inner.DeflateRect(w, w);
  if (brush && !inner.IsRectEmpty()) m_painter->fillRect(ToQRect(inner), fill);
  QColor pc = ToQColor(m_state.pen->Log().lopnColor);
  // When the pen is too thick to leave an inside, the whole outer box takes the pen colour.
  if (inner.IsRectEmpty()) {
    m_painter->fillRect(ToQRect(outer), pc);
    return TRUE;
  }
  // Top, bottom, left and right bands. The side bands skip the corners already covered by the top
  // and bottom bands.
  m_painter->fillRect(QRect(outer.left, outer.top, outer.Width(), w), pc);
  m_painter->fillRect(QRect(outer.left, outer.bottom - w, outer.Width(), w), pc);
  m_painter->fillRect(QRect(outer.left, outer.top + w, w, outer.Height() - 2 * w), pc);
  m_painter->fillRect(QRect(outer.right - w, outer.top + w, w, outer.Height() - 2 * w), pc);
  return TRUE;
}

BOOL CDC::Ellipse(int l, int t, int r, int b) {
  CDcRecord rec = MakeRecord("Ellipse", {CPoint(l, t), CPoint(r, b)});
  rec.color = rec.brushColor;
  Record(std::move(rec));
  if (!m_painter) return TRUE;
  CRect d = DeviceRect(l, t, r, b);
  ApplyPen();
  m_painter->setBrush(m_state.brush->IsNull() ? QBrush(Qt::NoBrush) : QBrush(ToQColor(m_state.brush->Log().lbColor)));
  // The box ends one pixel before right and bottom, as Rectangle does; without a pen, one more
  // pixel comes off because the fill stops short.
  int shrink = PenIsNull() ? 2 : 1;
  if (d.Width() > shrink && d.Height() > shrink) m_painter->drawEllipse(QRect(d.left, d.top, d.Width() - shrink, d.Height() - shrink));
  return TRUE;
}

void CDC::FillRect(const RECT* r, CBrush* brush) {
  CDcRecord rec = MakeRecord("FillRect", {CPoint(r->left, r->top), CPoint(r->right, r->bottom)});
  rec.color = brush ? brush->Log().lbColor : 0;
  Record(std::move(rec));
  // A null or missing brush paints nothing, but the call is still recorded, with colour 0.
  if (!m_painter || !brush || brush->IsNull()) return;
  CRect d = DeviceRect(r->left, r->top, r->right, r->bottom);
  if (!d.IsRectEmpty()) m_painter->fillRect(ToQRect(d), ToQColor(brush->Log().lbColor));
}

// The colour is given directly; the selected brush is neither used nor changed.
void CDC::FillSolidRect(const RECT* r, COLORREF color) {
  CDcRecord rec = MakeRecord("FillSolidRect", {CPoint(r->left, r->top), CPoint(r->right, r->bottom)});
  rec.color = color;
  Record(std::move(rec));
  if (!m_painter) return;
  CRect d = DeviceRect(r->left, r->top, r->right, r->bottom);
  if (!d.IsRectEmpty()) m_painter->fillRect(ToQRect(d), ToQColor(color));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  CRect r(x, y, x + cx, y + cy);
  // Normalised, so negative sizes fill the area to the left of or above (x, y).
  r.NormalizeRect();
  FillSolidRect(&r, color);
}

void CDC::FrameRect(const RECT* r, CBrush* brush) {
  CDcRecord rec = MakeRecord("FrameRect", {CPoint(r->left, r->top), CPoint(r->right, r->bottom)});
  rec.color = brush ? brush->Log().lbColor : 0;
  Record(std::move(rec));
  if (!m_painter || !brush || brush->IsNull()) return;
  CRect d = DeviceRect(r->left, r->top, r->right, r->bottom);
  if (d.IsRectEmpty()) return;
  QColor c = ToQColor(brush->Log().lbColor);
  // One-pixel top, bottom, left and right lines inside the device box, whatever the brush or
  // mapping.
  m_painter->fillRect(QRect(d.left, d.top, d.Width(), 1), c);
  m_painter->fillRect(QRect(d.left, d.bottom - 1, d.Width(), 1), c);
  m_painter->fillRect(QRect(d.left, d.top, 1, d.Height()), c);
  m_painter->fillRect(QRect(d.right - 1, d.top, 1, d.Height()), c);
}

void CDC::Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
}

// With cx = cy = 10 at (0,0): the top row covers x 0..8 and the left column y 0..8 in topLeft, the
// right column y 0..9 at x 9 and the bottom row x 0..9 at y 9 in bottomRight. The bottom-right
// colour therefore owns both far corners.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  CDcRecord rec = MakeRecord("Draw3dRect", {CPoint(x, y), CPoint(x + cx, y + cy)});
  rec.color = topLeft;
  Record(std::move(rec));
  // Only the Draw3dRect record is kept, not the four FillSolidRect calls below.
  Quiet q(t_quiet);
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

void CDC::DrawFocusRect(const RECT* r) {
  // Recorded with only its rectangle; no colour is set on the record.
  CDcRecord rec = MakeRecord("DrawFocusRect", {CPoint(r->left, r->top), CPoint(r->right, r->bottom)});
  Record(std::move(rec));
  if (!m_painter) return;
  // Drawn once as a dotted frame; nothing here is ever inverted.
  CRect d = DeviceRect(r->left, r->top, r->right, r->bottom);
  if (d.IsRectEmpty()) return;
  QPolygon dots;
  // Every second pixel along each edge, counted from the top-left corner, in the window-text
  // system colour.
  for (int x = d.left; x < d.right; x += 2) dots << QPoint(x, d.top) << QPoint(x, d.bottom - 1);
  for (int y = d.top; y < d.bottom; y += 2) dots << QPoint(d.left, y) << QPoint(d.right - 1, y);
  m_painter->setPen(QPen(ToQColor(GetSysColor(COLOR_WINDOWTEXT)), 1));
  m_painter->drawPoints(dots);
}

// Returns the requested colour, not the colour already at that pixel.
COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  CDcRecord rec = MakeRecord("SetPixel", {CPoint(x, y)});
  rec.color = color;
  Record(std::move(rec));
  if (m_painter) {
    CPoint d = ToDevice(x, y);
    m_painter->fillRect(QRect(d.x, d.y, 1, 1), ToQColor(color));
  }
  return color;
}

COLORREF CDC::GetPixel(int x, int y) const {
  // Pixels can be read back only from image surfaces. Other devices, and points outside the image,
  // give CLR_INVALID.
  if (!m_device || m_device->devType() != QInternal::Image) return CLR_INVALID;
  const QImage* img = static_cast<const QImage*>(m_device);
  CPoint d = ToDevice(x, y);
  if (!img->rect().contains(d.x, d.y)) return CLR_INVALID;
  return FromQColor(img->pixelColor(d.x, d.y));
}

// ---------------------------------------------------------------- text

void CDC::EnsureFont() const {
  // Rebuilt only after the font, mapping, save level or device changes. Callers pay for building
  // the font once, not on each text call.
  if (!m_fontDirty && m_metrics) return;
  const LOGFONT& lf = m_state.font->Log();
  QFont f(MapFontFace(lf.lfFaceName));
  f.setKerning(false);
  f.setStyleStrategy(QFont::NoSubpixelAntialias);
  f.setHintingPreference(QFont::PreferFullHinting);
  // Weight 0 means normal (400). Other weights are clamped to Qt's 100..900 range.
  f.setWeight(QFont::Weight(std::clamp(lf.lfWeight == 0 ? 400 : int(lf.lfWeight), 100, 900)));
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStrikeOut(lf.lfStrikeOut != 0);
  // Height 0 becomes 13 pixels. Any other height is a logical length taken as a magnitude and
  // mapped to device pixels, at least 1.
  int px = lf.lfHeight == 0 ? 13 : std::max(1, ToDeviceY(std::abs(int(lf.lfHeight))));
  f.setPixelSize(px);
  if (lf.lfHeight > 0) {
    // A positive height is the whole cell; scale the character size down to fit it.
    QFontMetrics m(f, m_device);
    int cell = m.ascent() + m.descent();
    if (cell > 0 && cell != px) {
      // For example, a height of 20 whose first cell is 24 pixels (ascent plus descent) becomes 20
      // * 20 / 24 = 16 pixels.
      f.setPixelSize(std::max(1, int(int64_t(px) * px / cell)));
    }
  }
  m_qfont = f;
  // The final pixel size is kept so GetTextMetrics can derive the internal leading from it.
  m_fontPixel = f.pixelSize();
  m_metrics = std::make_unique<QFontMetrics>(f, m_device);
  m_fontDirty = false;
}

namespace {
// Glyphs and advances of the Latin-1 characters of one font, so text placed
// character by character (fixed pitches, one-letter calls) is drawn without
// shaping each character again. Kept for the run, per font.
struct CLatinGlyphs {
  // Glyph lookups go through this raw font; the glyph ids belong to it.
  QRawFont raw;
  quint32 glyph[256];
  int advance[256];
  // Characters are filled in on first use; known marks which entries of glyph and advance are
  // valid.
  bool known[256] = {};
  bool fixedPitch = false;
};

// Null for fonts whose decorations glyphs alone would not draw. Used from
// the GUI thread only, as all painting.
CLatinGlyphs* LatinGlyphsOf(const QFont& font) {
  // Glyph runs draw no underline, strike-out or overline, so fonts with those decorations always
  // take the QPainter text path.
  if (font.underline() || font.strikeOut() || font.overline()) return nullptr;
  // Never destroyed: fonts must not go after the application object.
  static auto* cache = new std::map<QString, std::unique_ptr<CLatinGlyphs>>;
  // Runs of text mostly keep one font: compare before building the key.
  static auto* lastFont = new QFont;
  static CLatinGlyphs* last = nullptr;
  static bool lastSet = false;
  // Equal fonts share an entry; comparing QFont values first saves building a key string for each
  // call.
  if (lastSet && font == *lastFont) return last;
  std::unique_ptr<CLatinGlyphs>& entry = (*cache)[font.key()];
  if (!entry) {
    entry = std::make_unique<CLatinGlyphs>();
    entry->raw = QRawFont::fromFont(font);
    entry->fixedPitch = QFontInfo(font).fixedPitch();
  }
  *lastFont = font;
  // An entry whose raw font is invalid stays cached but answers null, so later calls with that
  // font fall back without rebuilding it.
  last = entry->raw.isValid() ? entry.get() : nullptr;
  lastSet = true;
  return last;
}

// Fills glyphs and advances for the characters; false when one is outside
// Latin-1 or the font has no glyph for it (then Qt's own fallback draws it).
bool LatinGlyphsFor(CLatinGlyphs* g, const QFontMetrics& metrics, std::u16string_view text) {
  // A null cache (a decorated or invalid font) means no glyph path.
  if (!g) return false;
  for (char16_t c : text) {
    if (c >= 256) return false;
    if (!g->known[c]) {
      const QChar ch(c);
      const QList<quint32> ids = g->raw.glyphIndexesForString(QString(ch));
      // A character that maps to more than one glyph gets 0 and is then treated as missing.
      g->glyph[c] = ids.size() == 1 ? ids[0] : 0;
      g->advance[c] = metrics.horizontalAdvance(ch);
      g->known[c] = true;
    }
    // A space may lack a glyph: it is only advanced over, never drawn.
    if (g->glyph[c] == 0 && c != u' ') return false;
  }
  return true;
}
}  // namespace

// The width in device pixels includes the character spacing once per character.
int CDC::TextWidthDevice(std::u16string_view text) const {
  EnsureFont();
  CLatinGlyphs* g = LatinGlyphsOf(m_qfont);
  // One character: its kept advance, the same as measuring it.
  int w = text.size() == 1 && LatinGlyphsFor(g, *m_metrics, text) ? g->advance[text[0]]
                                                                   : m_metrics->horizontalAdvance(ToQString(text));
  // ToDeviceX loses the sign, so it is put back: a spacing of -2 at 1:1 over five characters takes
  // 10 pixels off.
  return w + ToDeviceX(m_state.charExtra) * int(text.size()) * (m_state.charExtra < 0 ? -1 : 1);
}

// dev is the top-left corner in device pixels. dx, when given, holds logical advances, one per
// character. opaque is filled with the background colour first, and clip narrows the painter's
// clip for this call only.
void CDC::DrawTextDevice(CPoint dev, std::u16string_view text, const int* dx, const CRect* opaque,
                         const CRect* clip) {
  if (!m_painter) return;
  EnsureFont();
  const int height = m_metrics->ascent() + m_metrics->descent();
  const int extra = (m_state.charExtra < 0 ? -1 : 1) * ToDeviceX(m_state.charExtra);
  // save/restore keep the extra clip, font and pen from leaking into later drawing.
  m_painter->save();
  if (clip) m_painter->setClipRect(ToQRect(*clip), Qt::IntersectClip);
  if (opaque) m_painter->fillRect(ToQRect(*opaque), ToQColor(m_state.bkColor));
  m_painter->setFont(m_qfont);
  m_painter->setPen(ToQColor(m_state.textColor));
  const int baseline = dev.y + m_metrics->ascent();
  // Qt lays out the whole string when nothing asks for per-character positions. A single character
  // goes below so it uses the cached advance that TextWidthDevice measured.
  if (!dx && extra == 0 && text.size() != 1) {
    if (m_state.bkMode == OPAQUE && !opaque)
      m_painter->fillRect(QRect(dev.x, dev.y, m_metrics->horizontalAdvance(ToQString(text)), height), ToQColor(m_state.bkColor));
    m_painter->drawText(QPoint(dev.x, baseline), ToQString(text));
  } else if (CLatinGlyphs* g = LatinGlyphsOf(m_qfont); LatinGlyphsFor(g, *m_metrics, text)) {
    // Character by character as below, from the font's glyphs directly.
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(qsizetype(text.size()));
    positions.reserve(qsizetype(text.size()));
    int x = dev.x;
    // Each character's background cell is filled at its own advance, so an opaque background
    // matches the dx spacing.
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      // dx is given in logical units, so each entry is mapped here.
      const int adv = dx ? ToDeviceX(dx[i]) : g->advance[c] + extra;
      if (m_state.bkMode == OPAQUE && !opaque) m_painter->fillRect(QRect(x, dev.y, adv, height), ToQColor(m_state.bkColor));
      if (c != u' ') {
        glyphs.push_back(g->glyph[c]);
        // Positions are relative to dev.x, because the run is drawn from (dev.x, baseline).
        positions.push_back(QPointF(x - dev.x, 0));
      }
      x += adv;
    }
    if (!glyphs.isEmpty()) {
      QGlyphRun run;
      run.setRawFont(g->raw);
      run.setGlyphIndexes(glyphs);
      run.setPositions(positions);
      m_painter->drawGlyphRun(QPointF(dev.x, baseline), run);
    }
  } else {
    // Character by character so every character lands on the integer position
    // the extents promise.
    int x = dev.x;
    for (size_t i = 0; i < text.size(); ++i) {
      QString ch = ToQString(text.substr(i, 1));
      int adv = dx ? ToDeviceX(dx[i]) : m_metrics->horizontalAdvance(ch) + extra;
      if (m_state.bkMode == OPAQUE && !opaque) m_painter->fillRect(QRect(x, dev.y, adv, height), ToQColor(m_state.bkColor));
      m_painter->drawText(QPoint(x, baseline), ch);
      x += adv;
    }
  }
  m_painter->restore();
}

// Negative counts are taken as 0 and a null text as empty, so the call always records and returns
// TRUE.
BOOL CDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, const char16_t* text, int count,
                     const int* dx) {
  if (count < 0) count = 0;
  std::u16string_view s(text ? text : u"", size_t(count));
  CDcRecord rec = rect ? MakeRecord("ExtTextOut", {CPoint(x, y), CPoint(rect->left, rect->top), CPoint(rect->right, rect->bottom)})
                       : MakeRecord("ExtTextOut", {CPoint(x, y)});
  rec.text = s;
  rec.color = m_state.textColor;
  Record(std::move(rec));

  EnsureFont();
  // With TA_UPDATECP, the current position replaces x and y, and the current position moves on by
  // the width afterwards.
  const bool updateCp = (m_state.textAlign & TA_UPDATECP) != 0;
  if (updateCp) {
    x = m_state.current.x;
    y = m_state.current.y;
  }
  CPoint d = ToDevice(x, y);
  int width = 0;
  if (dx) {
    for (int i = 0; i < count; ++i) width += ToDeviceX(dx[i]);
  } else {
    width = TextWidthDevice(s);
  }
  const int height = m_metrics->ascent() + m_metrics->descent();
  // The horizontal alignment bits pick left, centre or right. A 50-pixel-wide text centred at x =
  // 100 starts at 75.
  UINT h = m_state.textAlign & TA_CENTER;
  if (h == TA_CENTER) d.x -= width / 2;
  else if (h == TA_RIGHT) d.x -= width;
  // Baseline alignment lifts the text by the ascent, and bottom alignment by the full cell height,
  // since DrawTextDevice takes the top edge.
  UINT v = m_state.textAlign & TA_BASELINE;
  if (v == TA_BASELINE) d.y -= m_metrics->ascent();
  else if (v == TA_BOTTOM) d.y -= height;
  CRect rd;
  if (rect) rd = DeviceRect(rect->left, rect->top, rect->right, rect->bottom);
  // On paper, text wholly outside the clip is left out rather than written
  // invisibly into the page: a page printed in tiles would otherwise carry
  // every other tile's words, which find and copy in a PDF would show.
  CRect box(d.x, d.y, d.x + width, d.y + height);
  // An opaque rectangle counts as drawn output too, so its area widens the box tested against the
  // clip.
  if (rect && (options & ETO_OPAQUE)) box.UnionRect(box, rd);
  CRect shown;
  // On screen the painter's clip hides what falls outside; only printing skips the drawing call
  // itself.
  const bool outside = m_printing && !shown.IntersectRect(box, EffectiveClip());
  if (!outside)
    DrawTextDevice(d, s, dx, (rect && (options & ETO_OPAQUE)) ? &rd : nullptr,
                   (rect && (options & ETO_CLIPPED)) ? &rd : nullptr);
  // Centred text leaves the current position where it was.
  if (updateCp) {
    if (h == TA_LEFT) m_state.current.x += ToLogicalX(width);
    else if (h == TA_RIGHT) m_state.current.x -= ToLogicalX(width);
  }
  return TRUE;
}

BOOL CDC::TextOut(int x, int y, const char16_t* text, int count) {
  if (count < 0) count = 0;
  CDcRecord rec = MakeRecord("TextOut", {CPoint(x, y)});
  rec.text.assign(text ? text : u"", size_t(count));
  rec.color = m_state.textColor;
  Record(std::move(rec));
  // TextOut keeps its own record; the inner ExtTextOut runs quiet so it is not recorded a second
  // time.
  Quiet q(t_quiet);
  return ExtTextOut(x, y, 0, nullptr, text, count, nullptr);
}

BOOL CDC::TextOutA(int x, int y, const char* text, int count) {
  // count is in UTF-8 bytes and becomes a UTF-16 length after conversion. A negative count means
  // no text.
  std::u16string w = Utf8ToUtf16(std::string_view(text ? text : "", size_t(std::max(0, count))));
  return TextOut(x, y, w.data(), int(w.size()));
}

// A single record holds every entry's point, device point and text; the drawing calls below are
// not recorded.
BOOL CDC::PolyTextOut(const POLYTEXT* texts, int count) {
  CDcRecord rec = MakeRecord("PolyTextOut", {});
  for (int i = 0; i < count; ++i) {
    rec.pts.push_back(CPoint(texts[i].x, texts[i].y));
    rec.dev.push_back(ToDevice(texts[i].x, texts[i].y));
    rec.texts.emplace_back(texts[i].lpstr ? texts[i].lpstr : u"", texts[i].n);
  }
  rec.color = m_state.textColor;
  Record(std::move(rec));
  Quiet q(t_quiet);
  for (int i = 0; i < count; ++i) {
    const POLYTEXT& t = texts[i];
    // The entry's rectangle is passed only when its flags ask for an opaque fill or clipping.
    ExtTextOut(t.x, t.y, t.uiFlags, (t.uiFlags & (ETO_OPAQUE | ETO_CLIPPED)) ? &t.rcl : nullptr, t.lpstr,
               int(t.n), t.pdx);
  }
  return TRUE;
}

BOOL CDC::PolyTextOutA(const POLYTEXTA* texts, int count) {
  // The converted strings live in wide until PolyTextOut returns, because each POLYTEXT points
  // into them.
  std::vector<std::u16string> wide(size_t(std::max(0, count)));
  std::vector<POLYTEXT> w(size_t(std::max(0, count)));
  for (int i = 0; i < count; ++i) {
    const POLYTEXTA& a = texts[i];
    wide[size_t(i)] = Utf8ToUtf16(std::string_view(a.lpstr ? a.lpstr : "", a.n));
    // n becomes the UTF-16 length, which can differ from the UTF-8 byte count.
    w[size_t(i)] = POLYTEXT{a.x, a.y, UINT(wide[size_t(i)].size()), wide[size_t(i)].c_str(), a.uiFlags, a.rcl, a.pdx};
  }
  return PolyTextOut(w.data(), count);
}

namespace {
// When set, TabbedTextOut always draws each part with ExtTextOut and never uses the glyph-run
// path.
bool g_bShapeTabbedTextByParts = false;
}  // namespace

// Applies to every DC, not only this one.
void CDC::ShapeTabbedTextByParts(bool on) { g_bShapeTabbedTextByParts = on; }

CSize CDC::TabbedTextOut(int x, int y, const char16_t* text, int count, int tabCount,
                         const int* tabPositions, int tabOrigin) {
  // A negative count is taken as 0.
  std::u16string_view s(text ? text : u"", size_t(std::max(0, count)));
  CDcRecord rec = MakeRecord("TabbedTextOut", {CPoint(x, y)});
  rec.text = s;
  rec.color = m_state.textColor;
  Record(std::move(rec));
  Quiet q(t_quiet);
  TEXTMETRIC tm;
  GetTextMetrics(&tm);
  // A single tab position sets a fixed interval. Otherwise the default interval is eight average
  // character widths, and with several positions that default is not used.
  const int every = tabCount == 1 && tabPositions ? tabPositions[0] : 8 * tm.tmAveCharWidth;
  // Text of a fixed-pitch font in its Latin glyphs lands every character at
  // the sum of the advances before it, as shaping would place it: all parts
  // then go out as one run of glyphs, with nothing shaped or measured again.
  CLatinGlyphs* glyphs = nullptr;
  // The glyph run draws no background and takes no alignment or spacing into account, so it is
  // used only when none of these matter.
  if (m_painter && m_state.textAlign == 0 && m_state.charExtra == 0 && m_state.bkMode == TRANSPARENT &&
      !g_bShapeTabbedTextByParts) {
    glyphs = LatinGlyphsOf(m_qfont);
    if (glyphs && !glyphs->fixedPitch) glyphs = nullptr;
    // Every part between tabs is checked before any is drawn, including the part after the last
    // tab (from may equal the size), so the fast path covers the whole text or none of it.
    for (size_t from = 0; glyphs && from <= s.size();) {
      const size_t tab = std::min(s.find(u'\t', from), s.size());
      if (!LatinGlyphsFor(glyphs, *m_metrics, s.substr(from, tab - from))) glyphs = nullptr;
      from = tab + 1;
    }
  }
  QList<quint32> glyphIds;
  QList<QPointF> positions;
  int cx = x;
  size_t start = 0;
  for (;;) {
    size_t tab = s.find(u'\t', start);
    std::u16string_view part = s.substr(start, tab == std::u16string_view::npos ? std::u16string_view::npos : tab - start);
    if (!part.empty() && glyphs) {
      // Positions are absolute device x values, because the run is drawn at x = 0.
      const int left = ToDevice(cx, y).x;
      int w = 0;
      for (char16_t c : part) {
        if (c != u' ') {
          glyphIds.push_back(glyphs->glyph[c]);
          positions.push_back(QPointF(left + w, 0));
        }
        w += glyphs->advance[c];
      }
      cx += ToLogicalX(w);
    } else if (!part.empty()) {
      ExtTextOut(cx, y, 0, nullptr, part.data(), int(part.size()));
      cx += GetTextExtent(part).cx;
    }
    if (tab == std::u16string_view::npos) break;
    // Next stop after cx, measured from the tab origin.
    int rel = cx - tabOrigin, next = -1;
    // With several stops, the first stop beyond the current offset from tabOrigin is used; past
    // the last stop, a tab moves one space width.
    if (tabCount > 1 && tabPositions) {
      for (int i = 0; i < tabCount; ++i)
        if (tabPositions[i] > rel) { next = tabPositions[i]; break; }
      if (next < 0) next = rel + GetTextExtent(u" ").cx;
    } else if (every > 0) {
      // Fixed interval: with every = 32, an offset of 40 moves to 64 and an offset of 64 moves to
      // 96.
      next = (rel / every + 1) * every;
    } else {
      // A zero or negative interval leaves the position where it is.
      next = rel;
    }
    cx = tabOrigin + next;
    start = tab + 1;
  }
  // All parts go out in one glyph run, with the text colour, from the baseline of the first line.
  if (!glyphIds.isEmpty()) {
    m_painter->save();
    m_painter->setPen(ToQColor(m_state.textColor));
    QGlyphRun run;
    run.setRawFont(glyphs->raw);
    run.setGlyphIndexes(glyphIds);
    run.setPositions(positions);
    m_painter->drawGlyphRun(QPointF(0, ToDevice(x, y).y + m_metrics->ascent()), run);
    m_painter->restore();
  }
  // Returns the logical width from x to the end of the last part and the cell height.
  return CSize(cx - x, tm.tmHeight);
}

int CDC::DrawText(const char16_t* text, int count, RECT* rect, UINT format) {
  // A negative count means the text runs up to its terminator. rect must not be null; it is read
  // before anything else.
  std::u16string src(text ? text : u"", size_t(count < 0 ? std::char_traits<char16_t>::length(text ? text : u"") : size_t(count)));
  CDcRecord rec = MakeRecord("DrawText", {CPoint(rect->left, rect->top), CPoint(rect->right, rect->bottom)});
  rec.text = src;
  rec.color = m_state.textColor;
  // DT_CALCRECT only measures, so it leaves no record.
  if (!(format & DT_CALCRECT)) Record(std::move(rec));
  Quiet q(t_quiet);

  // A single & is removed and && becomes &: "&Save && Exit" shows as "Save & Exit".
  if (!(format & DT_NOPREFIX)) {
    std::u16string out;
    for (size_t i = 0; i < src.size(); ++i) {
      if (src[i] == u'&') {
        if (i + 1 < src.size() && src[i + 1] == u'&') out += u'&', ++i;
        continue;
      }
      out += src[i];
    }
    src = out;
  }
  const int width = rect->right - rect->left;
  std::vector<std::u16string> lines;
  // A single line turns line breaks into spaces rather than splitting on them.
  if (format & DT_SINGLELINE) {
    for (char16_t& c : src)
      if (c == u'\n' || c == u'\r') c = u' ';
    lines.push_back(src);
  } else {
    size_t start = 0;
    for (;;) {
      size_t nl = src.find(u'\n', start);
      std::u16string line = src.substr(start, nl == std::u16string::npos ? std::u16string::npos : nl - start);
      // Lines split at \n, and a \r before it is dropped, so both CRLF and LF text break the same
      // way.
      if (!line.empty() && line.back() == u'\r') line.pop_back();
      if (format & DT_WORDBREAK) {
        // Greedy wrapping at blanks; a word longer than the line stays whole.
        while (!line.empty() && GetTextExtent(line).cx > width) {
          // The cut is the last blank whose prefix still fits the width.
          size_t cut = std::u16string::npos;
          for (size_t i = line.size(); i-- > 0;)
            if (line[i] == u' ' && GetTextExtent(std::u16string_view(line).substr(0, i)).cx <= width) { cut = i; break; }
          // When no blank fits, the line breaks at its first blank, so an overlong first word gets
          // a line of its own. A line with no blank at all is kept whole and runs past the width.
          if (cut == std::u16string::npos || cut == 0) {
            size_t sp = line.find(u' ');
            if (sp == std::u16string::npos) break;
            cut = sp;
          }
          lines.push_back(line.substr(0, cut));
          // Blanks after the cut are dropped, so the next line starts with a word.
          size_t next = line.find_first_not_of(u' ', cut);
          line = next == std::u16string::npos ? std::u16string() : line.substr(next);
        }
      }
      lines.push_back(line);
      if (nl == std::u16string::npos) break;
      start = nl + 1;
    }
  }
  TEXTMETRIC tm;
  GetTextMetrics(&tm);
  const int lineHeight = tm.tmHeight;
  const int total = lineHeight * int(lines.size());
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const auto& l : lines) widest = std::max<int>(widest, GetTextExtent(l).cx);
    // The rectangle's right edge moves to fit the widest line, except with word wrapping when
    // every line already fits. The bottom always moves to fit all the lines.
    if (!(format & DT_WORDBREAK) || widest > width) rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  if ((format & DT_SINGLELINE) && (format & DT_END_ELLIPSIS) && GetTextExtent(lines[0]).cx > width) {
    std::u16string& l = lines[0];
    while (!l.empty() && GetTextExtent(l + u"...").cx > width) l.pop_back();
    // Characters are dropped from the end until the text plus "..." fits; with a very narrow rect,
    // only "..." may remain.
    l += u"...";
  }
  int y = rect->top;
  // Vertical centring and bottom alignment apply only to single-line text; other text starts at
  // the top.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
  }
  // Lines are placed at their top-left corners, so the caller's alignment is set aside and
  // restored afterwards.
  UINT oldAlign = SetTextAlign(TA_LEFT | TA_TOP);
  for (const auto& l : lines) {
    int lw = GetTextExtent(l).cx, x = rect->left;
    if (format & DT_CENTER) x = rect->left + (width - lw) / 2;
    else if (format & DT_RIGHT) x = rect->right - lw;
    // Clipped to rect unless DT_NOCLIP is given.
    ExtTextOut(x, y, (format & DT_NOCLIP) ? 0 : ETO_CLIPPED, rect, l.data(), int(l.size()));
    y += lineHeight;
  }
  SetTextAlign(oldAlign);
  return total;
}

CSize CDC::GetTextExtent(const char16_t* text, int count) const {
  EnsureFont();
  std::u16string_view s(text ? text : u"", size_t(std::max(0, count)));
  // Measured in device pixels and mapped back, so the extent follows the current mapping.
  return CSize(ToLogicalX(TextWidthDevice(s)), ToLogicalY(m_metrics->ascent() + m_metrics->descent()));
}

// count is in UTF-8 bytes; the text is measured after conversion.
CSize CDC::GetTextExtentA(const char* text, int count) const {
  std::u16string w = Utf8ToUtf16(std::string_view(text ? text : "", size_t(std::max(0, count))));
  return GetTextExtent(w.data(), int(w.size()));
}

// Every field is derived from the current font's Qt metrics, mapped to logical units.
BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const {
  EnsureFont();
  *tm = TEXTMETRIC{};
  const int asc = m_metrics->ascent(), desc = m_metrics->descent();
  tm->tmAscent = ToLogicalY(asc);
  tm->tmDescent = ToLogicalY(desc);
  tm->tmHeight = ToLogicalY(asc + desc);
  // The internal leading is the cell less the font's pixel size: 16 pixels with ascent 15 and
  // descent 4 gives 3.
  tm->tmInternalLeading = ToLogicalY(std::max(0, asc + desc - m_fontPixel));
  tm->tmExternalLeading = ToLogicalY(std::max(0, m_metrics->leading()));
  tm->tmAveCharWidth = ToLogicalX(m_metrics->averageCharWidth());
  tm->tmMaxCharWidth = ToLogicalX(m_metrics->maxWidth());
  tm->tmWeight = m_state.font->Log().lfWeight == 0 ? FW_NORMAL : m_state.font->Log().lfWeight;
  tm->tmItalic = m_state.font->Log().lfItalic;
  tm->tmUnderlined = m_state.font->Log().lfUnderline;
  tm->tmStruckOut = m_state.font->Log().lfStrikeOut;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = u'?';
  tm->tmBreakChar = u' ';
  // Both aspect values use the device's vertical DPI, or 96 when there is no device.
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = m_device ? m_device->logicalDpiY() : 96;
  // The flag is set when the font is not fixed-pitch and clear when it is.
  tm->tmPitchAndFamily = QFontInfo(m_qfont).fixedPitch() ? 0 : TMPF_FIXED_PITCH;
  return TRUE;
}

BOOL CDC::GetCharWidth(UINT first, UINT last, int* widths) const {
  if (last < first) return FALSE;
  EnsureFont();
  // widths must have room for last - first + 1 entries.
  for (UINT c = first; c <= last; ++c) widths[c - first] = ToLogicalX(m_metrics->horizontalAdvance(QChar(char16_t(c))));
  return TRUE;
}

BOOL CDC::GetCharABCWidths(UINT first, UINT last, ABC* abc) const {
  if (last < first) return FALSE;
  EnsureFont();
  for (UINT c = first; c <= last; ++c) {
    QChar ch{char16_t(c)};
    int adv = m_metrics->horizontalAdvance(ch), a = m_metrics->leftBearing(ch), cc = m_metrics->rightBearing(ch);
    // ToLogicalX drops signs, so the signs of the bearings are restored; the middle width is the
    // advance less both bearings, and never below 0.
    abc[c - first] = ABC{ToLogicalX(a) * (a < 0 ? -1 : 1), UINT(std::max(0, ToLogicalX(adv - a - cc))),
                         ToLogicalX(cc) * (cc < 0 ? -1 : 1)};
  }
  return TRUE;
}

int CDC::GetTextFace(int count, char16_t* face) const {
  std::u16string name = m_state.font->Log().lfFaceName;
  // Without a buffer, the result is the size needed including the terminator.
  if (count <= 0 || !face) return int(name.size()) + 1;
  // Copies at most count - 1 characters and terminates them. With count 5 and "Arial Black", face
  // gets "Aria" and the result is 4.
  int n = std::min<int>(count - 1, int(name.size()));
  std::copy_n(name.begin(), n, face);
  face[n] = 0;
  return n;
}

// ---------------------------------------------------------------- blits, caps

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
  // The source point is added to the record only when there is a source DC.
  CDcRecord rec = MakeRecord("BitBlt", {CPoint(x, y), CPoint(x + width, y + height)});
  if (src) {
    rec.pts.push_back(CPoint(xSrc, ySrc));
    rec.dev.push_back(src->ToDevice(xSrc, ySrc));
  }
  Record(std::move(rec));
  // Only image-backed sources can be copied from; anything else is recorded but fails.
  if (!m_painter || !src || !src->m_device || src->m_device->devType() != QInternal::Image) return FALSE;
  const QImage* img = static_cast<const QImage*>(src->m_device);
  CRect d = DeviceRect(x, y, x + width, y + height);
  // Source corners use the source DC's mapping. drawImage scales when the mapped source size
  // differs from the destination size.
  CPoint s = src->ToDevice(xSrc, ySrc);
  CPoint s2 = src->ToDevice(xSrc + width, ySrc + height);
  m_painter->drawImage(ToQRect(d), *img, QRect(s.x, s.y, s2.x - s.x, s2.y - s.y));
  return TRUE;
}

// Without a device, every capability reads 0.
int CDC::GetDeviceCaps(int index) const {
  if (!m_device) return 0;
  switch (index) {
    case HORZRES: return m_device->width();
    case VERTRES: return m_device->height();
    case HORZSIZE: return m_device->widthMM();
    case VERTSIZE: return m_device->heightMM();
    case LOGPIXELSX: return m_device->logicalDpiX();
    case LOGPIXELSY: return m_device->logicalDpiY();
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case TECHNOLOGY: return m_printing ? DT_RASPRINTER : DT_RASDISPLAY;
    default: return 0;
  }
}

// ---------------------------------------------------------------- back ends

CImageDC::CImageDC(QImage& image) { Attach(&image, nullptr, CRect(0, 0, image.width(), image.height())); }

// The given clip is limited to the image's bounds.
CImageDC::CImageDC(QImage& image, const CRect& clipDevice) {
  CRect c;
  c.IntersectRect(clipDevice, CRect(0, 0, image.width(), image.height()));
  Attach(&image, nullptr, c);
}

// The painter is ended here while the caller's image is still in use.
CImageDC::~CImageDC() { Detach(); }

// With no clip given, the whole image is the clip.
CRecordingDC::CRecordingDC(int width, int height) : CRecordingDC(width, height, CRect(0, 0, width, height)) {}

// Dimensions below one pixel are raised to one, so a painter can always open on the white image.
CRecordingDC::CRecordingDC(int width, int height, const CRect& clipDevice)
    : m_image(std::max(1, width), std::max(1, height), QImage::Format_RGB32) {
  m_image.fill(Qt::white);
  m_records = &m_list;
  Attach(&m_image, nullptr, clipDevice);
}

// The members go before the base destructor runs, so the painter on m_image is ended and the
// record pointer cleared first.
CRecordingDC::~CRecordingDC() {
  Detach();
  m_records = nullptr;
}

// Returns copies of the records whose op name matches exactly, in the order they were made.
std::vector<CDcRecord> CRecordingDC::Records(const std::string& op) const {
  std::vector<CDcRecord> out;
  for (const auto& r : m_list)
    if (r.op == op) out.push_back(r);
  return out;
}

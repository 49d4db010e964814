#include "maps/GraphObject.h"

#include <sys/mman.h>

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "appcore/FileExceptions.h"
#include "platform/Dc.h"
#include "platform/core/LargeBlockAllocator.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "shell/FontCache.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kCoordLimit = int64_t(1) << 30;
constexpr double kMaxRadius = double(int64_t(1) << 28);

int ToCoord(double v) {
  // Truncates toward zero; far-off values are kept where the drawing code's
  // arithmetic stays exact.
  if (!(v > -double(kCoordLimit))) return int(-kCoordLimit);
  if (v > double(kCoordLimit)) return int(kCoordLimit);
  return int(v);
}

// A sum or product taken in 64 bits, kept inside the drawing range.
int ClampCoord(int64_t v) { return int(std::clamp(v, -kCoordLimit, kCoordLimit)); }

// A centre read from a file may lie anywhere in 32 bits.
POINT PolarPoint(POINT c, double angle, double radius) {
  return POINT{LONG(ClampCoord(int64_t(c.x) + ToCoord(std::cos(angle) * radius))),
               LONG(ClampCoord(int64_t(c.y) + ToCoord(std::sin(angle) * radius)))};
}

// Rounding multiply-divide as the platform's, in 64 bits: half away from zero,
// -1 for a zero divisor.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return -1;
  __int128 p = __int128(a) * b;
  bool neg = (p < 0) != (c < 0);
  unsigned __int128 ap = p < 0 ? -p : p;
  unsigned __int128 ac = c < 0 ? -__int128(c) : c;
  int64_t q = int64_t((ap + ac / 2) / ac);
  return neg ? -q : q;
}

int64_t BytesLeft(CInputFile& file) {
  return int64_t(file.m_nLength) + file.m_nStartOffset - int64_t(file.GetPosition());
}

[[noreturn]] void Refuse(CInputFile& file) { ThrowInvalidFileException(file.GetFilePath()); }

void CheckRadius(CInputFile& file, double r) {
  if (!std::isfinite(r) || !(r > 0) || r > kMaxRadius) Refuse(file);
}

void CheckAngles(CInputFile& file, double a0, double a1) {
  if (!std::isfinite(a0) || !std::isfinite(a1) || a1 < a0 || a1 - a0 > 6.3) Refuse(file);
}

double ReadDouble(CInputFile& file) {
  int64_t bits = file.ReadInt64();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

POINT ReadPoint(CInputFile& file) {
  POINT p;
  p.x = file.ReadInt();
  p.y = file.ReadInt();
  return p;
}

std::vector<POINT> ReadPoints(CInputFile& file) {
  int32_t n = file.ReadInt();
  // Refused before allocating: a count the rest of the file cannot hold.
  if (n < 0 || int64_t(n) > BytesLeft(file) / 8) Refuse(file);
  std::vector<POINT> pts(static_cast<size_t>(n));
  for (POINT& p : pts) p = ReadPoint(file);
  return pts;
}

void WritePoints(CGrsWriter& out, const std::vector<POINT>& pts) {
  out.Int(int32_t(pts.size()));
  for (const POINT& p : pts) out.Point(p);
}

void WriteText(CGrsWriter& out, const std::u16string& text) {
  out.Int(int32_t(text.size()));
  for (char16_t c : text) {
    out.Byte(uint8_t(c & 0xFF));
    out.Byte(uint8_t(c >> 8));
  }
}

// Scaled copies of point lists: x stretched, y kept.
std::vector<POINT> ScalePoints(const std::vector<POINT>& pts, int s) {
  std::vector<POINT> out(pts);
  for (POINT& p : out) p.x = ScaleX(p.x, s);
  return out;
}

// The point at (u along, v across) from base along direction (dx, dy).
POINT Along(POINT base, int dx, int dy, int u, int v) {
  int q = int(16 * std::sqrt(double(dx) * dx + double(dy) * dy));
  if (q == 0) return base;
  return POINT{LONG(base.x + int(16 * (int64_t(u) * dx - int64_t(v) * dy) / q)),
               LONG(base.y + int(16 * (int64_t(u) * dy + int64_t(v) * dx) / q))};
}

std::u16string Ascii16(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// ---- paint boxes

// The box of points as drawn with x stretched by s percent (s 0: as Draw(dc)
// draws, unstretched), widened by reach on every side.
bool PointsBox(const POINT* pts, size_t n, int s, int64_t reach, CPaintBox& box) {
  if (n == 0) return false;
  const int k = s == 0 ? 100 : s;
  box = CPaintBox{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (size_t i = 0; i < n; ++i) {
    const int64_t x = ScaleX(pts[i].x, k), y = pts[i].y;
    box.left = std::min(box.left, x);
    box.right = std::max(box.right, x);
    box.top = std::min(box.top, y);
    box.bottom = std::max(box.bottom, y);
  }
  box.left -= reach;
  box.top -= reach;
  box.right += reach;
  box.bottom += reach;
  return true;
}

// How far a pen of width w reaches past the points it joins: round caps and
// joins, and at least a pixel wide.
int64_t PenReach(int32_t w, int64_t px) { return std::abs(int64_t(w)) + 2 * px; }

// Whether a glyph keeps within the bounds a text's paint box assumes: at
// most two font heights wide and tall (and a pixel for rounding). Tabs,
// control characters and scripts drawn from other fonts may not.
bool PlainGlyph(char16_t c) { return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x250); }
bool PlainHeight(int32_t h) { return h > 0 && h <= (1 << 24); }

}  // namespace

// ---------------------------------------------------------------- allocation

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define TESSARIN_PLAIN_OBJECT_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARIN_PLAIN_OBJECT_HEAP 1
#endif
#endif

// The sanitizers watch each object only in the plain heap.
#ifndef TESSARIN_PLAIN_OBJECT_HEAP

// Held for a few instructions, almost always by the one thread that makes
// and frees drawings: cheaper than a mutex for each object.
class CSpinLock {
 public:
  void lock() {
    while (m_held.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
  }
  void unlock() { m_held.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> m_held{false};
};

// The objects of the drawings. A map of a long sequence has millions of
// them; from the ordinary heap, each of its small pages is touched first by
// one thread, which on virtual machines costs microseconds a page. Here
// they come from blocks that grow with the drawings up to blocks of huge
// pages touched by several threads at once (CLargeBlockAllocator). A freed
// object is kept in its block for the next of its size; a block none of
// whose objects is left is kept for the next objects until the pool is
// trimmed (a document closed), then goes back to the system: closing a map
// of a genome gives its memory back while small maps stay open, and one
// small map keeps at most the blocks its own objects lie in, while a map
// laid out again reuses the memory its old objects leave. (Under the address checker the
// ordinary heap serves, so that it sees every object's use after free.)
class CObjectPool {
 public:
  void* Take(size_t size) {
    const size_t k = (size + kGrain - 1) / kGrain;
    if (k >= kClasses) return ::operator new(size);
    std::lock_guard<CSpinLock> hold(m_lock);
    Block* b = m_current && m_current->free[k] ? m_current : WithFree(k);
    if (!b) {
      b = m_current;
      if (!b || size_t(b->end - b->next) < k * kGrain) b = NextBlock();
      void* p = b->next;
      b->next += k * kGrain;
      ++b->live;
      return p;
    }
    Free* f = b->free[k];
    b->free[k] = f->next;
    ++b->live;
    return f;
  }
  void Give(void* p, size_t size) {
    const size_t k = (size + kGrain - 1) / kGrain;
    if (k >= kClasses) return ::operator delete(p);
    std::lock_guard<CSpinLock> hold(m_lock);
    Block* b = BlockOf(p);
    if (--b->live == 0) {
      // Whole again: kept, touched, for the objects a drawing laid out
      // again makes next, until the pool is trimmed.
      Unlist(b);
      b->free.fill(nullptr);
      b->next = b->base;
      if (b != m_current) m_empty.push_back(b);
      return;
    }
    auto* f = static_cast<Free*>(p);
    f->next = b->free[k];
    b->free[k] = f;
    if (!(b->spare & (1u << k))) {
      b->spare |= 1u << k;
      m_spare[k].push_back(b);
    }
  }
  // Gives the blocks none of whose objects is left back to the system.
  void Trim() {
    std::vector<std::pair<char*, size_t>> gone;
    {
      std::lock_guard<CSpinLock> hold(m_lock);
      gone.reserve(m_blocks.size());
      m_empty.clear();
      if (m_current && m_current->live == 0) m_current = nullptr;
      std::erase_if(m_blocks, [&](const std::unique_ptr<Block>& b) {
        if (b->live > 0) return false;
        gone.emplace_back(b->base, b->bytes);
        return true;
      });
    }
    for (const auto& [base, bytes] : gone) Unmap(base, bytes);
  }
  size_t BytesHeld() {
    std::lock_guard<CSpinLock> hold(m_lock);
    size_t n = 0;
    for (const auto& b : m_blocks) n += b->bytes;
    return n;
  }

 private:
  struct Free {
    Free* next;
  };
  static constexpr size_t kGrain = 16, kClasses = 32;
  static_assert(kClasses <= 32, "a block notes its size classes in 32 bits");
  static constexpr size_t kFirstBlock = size_t(1) << 20, kLargestBlock = size_t(16) << 20;
  // Blocks of this size or more are the large-block allocator's own
  // mappings, touched by several threads; smaller ones are mapped here, so
  // that they too go back to the system when freed.
  static constexpr size_t kSharedTouch = size_t(8) << 20;
  struct Block {
    char* base = nullptr;
    size_t bytes = 0;
    char* next = nullptr;  // the part never handed out, from next to end
    char* end = nullptr;
    size_t live = 0;
    std::array<Free*, kClasses> free{};
    uint32_t spare = 0;  // the size classes whose list of blocks with freed objects holds this one
  };

  // A block with a freed object of size class k, or null.
  Block* WithFree(size_t k) {
    std::vector<Block*>& spare = m_spare[k];
    while (!spare.empty()) {
      Block* b = spare.back();
      if (b->free[k]) return b;
      b->spare &= ~(1u << k);
      spare.pop_back();
    }
    return nullptr;
  }
  void Unlist(Block* b) {
    for (size_t k = 0; k < kClasses; ++k)
      if (b->spare & (1u << k)) std::erase(m_spare[k], b);
    b->spare = 0;
  }
  // The block p lies in (the blocks are sorted by address).
  Block* BlockOf(void* p) {
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), static_cast<char*>(p),
                               [](char* q, const std::unique_ptr<Block>& b) { return q < b->base; });
    return std::prev(it)->get();
  }
  // The block objects come from once the current one is used up: an empty
  // one kept, else a new one as large as all held (from 1 MB to 16 MB).
  Block* NextBlock() {
    if (!m_empty.empty()) {
      m_current = m_empty.back();
      m_empty.pop_back();
      return m_current;
    }
    size_t held = 0;
    for (const auto& b : m_blocks) held += b->bytes;
    const size_t bytes = std::clamp(held, kFirstBlock, kLargestBlock);
    auto block = std::make_unique<Block>();
    // Room made first: a block once in the lists is never dropped from them
    // for want of memory, and freeing an object never allocates.
    m_blocks.reserve(m_blocks.size() + 1);
    m_empty.reserve(m_blocks.size() + 1);
    for (auto& spare : m_spare) spare.reserve(m_blocks.size() + 1);
    block->base = Map(bytes);
    block->bytes = bytes;
    block->next = block->base;
    block->end = block->base + bytes;
    m_current = block.get();
    m_blocks.insert(std::upper_bound(m_blocks.begin(), m_blocks.end(), block->base,
                                     [](char* q, const std::unique_ptr<Block>& x) { return q < x->base; }),
                    std::move(block));
    return m_current;
  }
  static char* Map(size_t bytes) {
    if (bytes >= kSharedTouch) return CLargeBlockAllocator<char>().allocate(bytes);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(p);
  }
  static void Unmap(char* base, size_t bytes) {
    if (bytes >= kSharedTouch)
      CLargeBlockAllocator<char>().deallocate(base, bytes);
    else
      munmap(base, bytes);
  }

  CSpinLock m_lock;
  std::vector<std::unique_ptr<Block>> m_blocks;
  std::array<std::vector<Block*>, kClasses> m_spare;
  std::vector<Block*> m_empty;  // blocks with no object, besides the current one
  Block* m_current = nullptr;   // where objects no freed one serves come from
};

// Never destroyed: documents that outlive the program's statics free their
// objects late.
CObjectPool& ObjectPool() {
  static auto* pool = new CObjectPool;
  return *pool;
}

#endif  // TESSARIN_PLAIN_OBJECT_HEAP

}  // namespace

void* CGraphObject::operator new(size_t size) {
#ifdef TESSARIN_PLAIN_OBJECT_HEAP
  return ::operator new(size);
#else
  return ObjectPool().Take(size);
#endif
}

size_t GraphObjectBytesHeld() {
#ifdef TESSARIN_PLAIN_OBJECT_HEAP
  return 0;
#else
  return ObjectPool().BytesHeld();
#endif
}

void TrimGraphObjectBlocks() {
#ifndef TESSARIN_PLAIN_OBJECT_HEAP
  ObjectPool().Trim();
#endif
}

void CGraphObject::operator delete(void* p, size_t size) {
#ifdef TESSARIN_PLAIN_OBJECT_HEAP
  ::operator delete(p);
#else
  if (p) ObjectPool().Give(p, size);
#endif
}

void CGrsWriter::Int(int32_t v) {
  for (int i = 0; i < 4; ++i) Byte(uint8_t(uint32_t(v) >> (8 * i)));
}
void CGrsWriter::Int64(int64_t v) {
  for (int i = 0; i < 8; ++i) Byte(uint8_t(uint64_t(v) >> (8 * i)));
}
void CGrsWriter::Double(double v) {
  int64_t bits;
  std::memcpy(&bits, &v, sizeof v);
  Int64(bits);
}
void CGrsWriter::Rgb(COLORREF c) {
  Byte(uint8_t(c));
  Byte(uint8_t(c >> 8));
  Byte(uint8_t(c >> 16));
}

double MapAngle(int64_t p, int64_t n) {
  if (n == 0) return -1.5708;
  return double(p * 62832 / n - 15708) / 10000;
}

int ArcPoints(POINT* out, POINT centre, double radius, double a0, double a1, int n) {
  for (int i = 0; i < n; ++i) out[i] = PolarPoint(centre, a0 + i * (a1 - a0) / n, radius);
  out[n] = PolarPoint(centre, a1, radius);
  return n + 1;
}

int64_t TickStep(int64_t length, int64_t range, int64_t s) {
  int64_t k = length * s / 80000;
  int64_t q;
  if (k != 0) q = range / k;
  else if (length < 3000) q = range / 2 + 1;
  else q = range / (length / 800);
  if (q < 0) q = -q;
  int64_t p = 1;
  while (q >= 10) {
    q /= 10;
    p *= 10;
  }
  int64_t m = q <= 1 ? 1 : q <= 4 ? 2 : 5;
  return m * p;
}

int ScaleX(int64_t x, int64_t s) {
  return ClampCoord(x * s / 100);
}

CFontFamily* FontFamilyFromId(int id) {
  return id == 0 ? &g_ArialFont : id == 2 ? &g_CourierBoldFont : &g_CourierFont;
}

void DrawArcText(CDC* dc, POINT centre, double r, double angle, FontSizeEntry& entry, COLORREF colour,
                 const std::u16string& text) {
  if (text.empty() || !(r > 0)) return;
  CFont* oldFont = dc->SelectObject(entry.m_pFont);
  double cx = dc->GetTextExtent(text).cx;
  int d = entry.m_nSize;
  double theta = cx / r;
  double a0 = angle - theta / 2, a1 = a0 + theta;
  bool lower = angle >= 0 && angle < kPi;

  // The white band behind the text.
  int n = std::min(120, 1 + int(theta / (kPi / 60)));
  double R = r + d + d / 2;
  std::vector<POINT> band(size_t(2 * n + 2));
  ArcPoints(band.data(), centre, R, a0, a1, n);
  ArcPoints(band.data() + n + 1, centre, R - d, a1, a0, n);
  CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
  dc->Polygon(band.data(), int(band.size()));
  int oldBk = dc->SetBkMode(TRANSPARENT);

  // The glyph outlines, laid along the circle and filled.
  QPainter* painter = dc->GetPainter();
  if (painter) {
    QFont font(MapFontFace(entry.m_pFont->Log().lfFaceName));
    font.setPixelSize(std::max(1, d));
    font.setWeight(QFont::Weight(std::clamp(entry.m_pFont->Log().lfWeight == 0 ? 400 : int(entry.m_pFont->Log().lfWeight), 100, 900)));
    QPainterPath glyphs;
    glyphs.addText(0, QFontMetricsF(font).ascent(), font, QString::fromUtf16(text.data(), qsizetype(text.size())));
    auto map = [&](double x, double y) {
      double a = lower ? a1 - x / r : a0 + x / r;
      double rad = lower ? R - d + y : R - y;
      POINT p = PolarPoint(centre, a, rad);
      dc->LPtoDP(&p);
      return QPointF(p.x, p.y);
    };
    QPainterPath mapped;
    for (int i = 0; i < glyphs.elementCount(); ++i) {
      QPainterPath::Element e = glyphs.elementAt(i);
      QPointF p = map(e.x, e.y);
      if (e.isMoveTo()) {
        mapped.moveTo(p);
      } else if (e.isCurveTo() && i + 2 < glyphs.elementCount()) {
        // The curve with its control points carried along the circle.
        QPainterPath::Element c2 = glyphs.elementAt(i + 1), end = glyphs.elementAt(i + 2);
        mapped.cubicTo(p, map(c2.x, c2.y), map(end.x, end.y));
        i += 2;
      } else {
        mapped.lineTo(p);
      }
    }
    painter->save();
    // Turned glyphs stay legible only with smoothed edges.
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    painter->drawPath(mapped);
    painter->restore();
  }
  dc->SetBkMode(oldBk);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldFont);
}

// ---------------------------------------------------------------- base parts

void CGraphObject::ReadHeader(CInputFile& file) {
  m_nLayer = file.ReadInt();
  m_nGroup = file.ReadInt();
  uint8_t reserved;
  file.ReadBytes(&reserved, 1);
}

void CFilledObject::ReadFill(CInputFile& file) {
  ReadHeader(file);
  m_penColor = file.ReadRgb();
  m_brushColor = file.ReadRgb();
  m_nPenWidth = file.ReadInt();
}

void CFilledObject::WriteFill(CGrsWriter& out) const {
  out.Rgb(m_penColor);
  out.Rgb(m_brushColor);
  out.Int(m_nPenWidth);
}

// ---------------------------------------------------------------- rectangle

CRectangle::CRectangle(CInputFile& file) {
  ReadFill(file);
  for (POINT& p : m_corners) p = ReadPoint(file);
}

void CRectangle::Write(CGrsWriter& out) const {
  WriteFill(out);
  for (const POINT& p : m_corners) out.Point(p);
}

void CRectangle::Draw(CDC* dc, int s) {
  if (m_bHidden) return;
  CBrush brush(m_brushColor);
  CBrush* oldBrush = dc->SelectObject(&brush);
  CPen pen;
  CGdiObject* oldPen;
  if (m_nPenWidth < 0) {
    oldPen = dc->SelectStockObject(NULL_PEN);
  } else {
    pen.CreatePen(PS_INSIDEFRAME, m_nPenWidth, m_penColor);
    oldPen = dc->SelectObject(&pen);
  }
  POINT pts[4];
  for (int i = 0; i < 4; ++i) pts[i] = POINT{LONG(ScaleX(m_corners[i].x, s)), m_corners[i].y};
  dc->Polygon(pts, 4);
  if (m_nPenWidth >= 0) dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}

bool CRectangle::PaintBox(int s, int64_t px, CPaintBox& box) const {
  return PointsBox(m_corners, 4, s, PenReach(m_nPenWidth, px), box);
}

bool CRectangle::HitTest(int x, int y) const {
  return x >= m_corners[0].x && x < m_corners[1].x && y >= m_corners[0].y && y < m_corners[2].y;
}

void CRectangle::Offset(int dx, int dy) {
  for (POINT& p : m_corners) {
    p.x += dx;
    p.y += dy;
  }
}

// ---------------------------------------------------------------- band of a ring

CArcRect::CArcRect(POINT centre, double radius, int bandWidth, int64_t startPos, int64_t endPos, int64_t total,
                   COLORREF brush)
    : m_nBandWidth(bandWidth), m_centre(centre), m_radius(radius) {
  m_nLayer = 2;
  m_penColor = 0;
  m_brushColor = brush;
  m_nPenWidth = 4;
  double a = MapAngle(std::min(startPos, endPos), total);
  double b = MapAngle(std::max(startPos, endPos), total);
  double alpha = bandWidth / radius / 1.2;
  if (startPos <= endPos) {
    m_nArrow = 1;
    m_startAngle = a;
    m_endAngle = b - a > alpha ? b - alpha : a;
  } else {
    m_nArrow = 2;
    m_startAngle = b - a > alpha ? a + alpha : b;
    m_endAngle = b;
  }
  BuildOutline();
}

CArcRect::CArcRect(CInputFile& file) {
  ReadFill(file);
  m_nBandWidth = file.ReadInt();
  m_centre = ReadPoint(file);
  m_radius = ReadDouble(file);
  m_startAngle = ReadDouble(file);
  m_endAngle = ReadDouble(file);
  m_nArrow = file.ReadInt();
  CheckRadius(file, m_radius);
  CheckAngles(file, m_startAngle, m_endAngle);
  if (m_nBandWidth < -(1 << 28) || m_nBandWidth > (1 << 28)) Refuse(file);
  BuildOutline();
}

void CArcRect::BuildOutline() {
  const double r = m_radius;
  const int w = m_nBandWidth;
  const double alpha = r > 0 ? w / r / 1.2 : 0;
  int n = 1 + int((m_endAngle - m_startAngle) / (kPi / 120));
  bool arcs = m_endAngle > m_startAngle;
  if (!arcs) n = 0;
  m_outline.assign(size_t(arcs ? 2 * n + 2 : 0) + (m_nArrow ? 3 : 0), POINT{});
  POINT* p = m_outline.data();
  if (arcs) p += ArcPoints(p, m_centre, w / 2 + r, m_startAngle, m_endAngle, n);
  if (m_nArrow == 1) {
    *p++ = PolarPoint(m_centre, m_endAngle, r + w);
    *p++ = PolarPoint(m_centre, m_endAngle + alpha, r);
    *p++ = PolarPoint(m_centre, m_endAngle, r - w);
  }
  if (arcs) p += ArcPoints(p, m_centre, r - w / 2, m_endAngle, m_startAngle, n);
  if (m_nArrow == 2) {
    *p++ = PolarPoint(m_centre, m_startAngle, r - w);
    *p++ = PolarPoint(m_centre, m_startAngle - alpha, r);
    *p++ = PolarPoint(m_centre, m_startAngle, r + w);
  }
  m_outline.resize(size_t(p - m_outline.data()));
}

void CArcRect::Write(CGrsWriter& out) const {
  WriteFill(out);
  out.Int(m_nBandWidth);
  out.Point(m_centre);
  out.Double(m_radius);
  out.Double(m_startAngle);
  out.Double(m_endAngle);
  out.Int(m_nArrow);
}

void CArcRect::Draw(CDC* dc, int s) {
  CBrush brush(m_brushColor);
  CPen pen(PS_SOLID, m_nPenWidth, m_penColor);
  CBrush* oldBrush = dc->SelectObject(&brush);
  CPen* oldPen = dc->SelectObject(&pen);
  std::vector<POINT> pts = s == 100 ? m_outline : ScalePoints(m_outline, s);
  dc->Polygon(pts.data(), int(pts.size()));
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}

bool CArcRect::PaintBox(int s, int64_t px, CPaintBox& box) const {
  return PointsBox(m_outline.data(), m_outline.size(), s, PenReach(m_nPenWidth, px), box);
}

void CArcRect::Offset(int dx, int dy) {
  for (POINT& p : m_outline) {
    p.x += dx;
    p.y += dy;
  }
  m_centre.x += dx;
  m_centre.y += dy;
}

// ---------------------------------------------------------------- ellipse and polygon

CEllipse::CEllipse(CInputFile& file) {
  ReadFill(file);
  m_left = file.ReadInt();
  m_top = file.ReadInt();
  m_width = file.ReadInt();
  m_height = file.ReadInt();
}

void CEllipse::Write(CGrsWriter& out) const {
  WriteFill(out);
  out.Int(m_left);
  out.Int(m_top);
  out.Int(m_width);
  out.Int(m_height);
}

void CEllipse::Draw(CDC* dc, int s) {
  CBrush brush(m_brushColor);
  CPen pen(PS_INSIDEFRAME, m_nPenWidth, m_penColor);
  CBrush* oldBrush = dc->SelectObject(&brush);
  CPen* oldPen = dc->SelectObject(&pen);
  dc->Ellipse(ScaleX(m_left, s), m_top, ScaleX(int64_t(m_left) + m_width, s), ClampCoord(int64_t(m_top) + m_height));
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}

bool CEllipse::PaintBox(int s, int64_t px, CPaintBox& box) const {
  const int k = s == 0 ? 100 : s;
  const int64_t x0 = ScaleX(m_left, k), x1 = ScaleX(int64_t(m_left) + m_width, k);
  const int64_t y0 = m_top, y1 = ClampCoord(int64_t(m_top) + m_height);
  const int64_t reach = PenReach(m_nPenWidth, px);
  box = CPaintBox{std::min(x0, x1) - reach, std::min(y0, y1) - reach, std::max(x0, x1) + reach,
                  std::max(y0, y1) + reach};
  return true;
}

CPolygon::CPolygon(CInputFile& file) {
  ReadFill(file);
  m_points = ReadPoints(file);
}

void CPolygon::Write(CGrsWriter& out) const {
  WriteFill(out);
  WritePoints(out, m_points);
}

void CPolygon::Draw(CDC* dc, int s) {
  CBrush brush(m_brushColor);
  CPen pen(PS_INSIDEFRAME, m_nPenWidth, m_penColor);
  CBrush* oldBrush = dc->SelectObject(&brush);
  CPen* oldPen = dc->SelectObject(&pen);
  std::vector<POINT> pts = s == 100 ? m_points : ScalePoints(m_points, s);
  dc->Polygon(pts.data(), int(pts.size()));
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}

bool CPolygon::PaintBox(int s, int64_t px, CPaintBox& box) const {
  return PointsBox(m_points.data(), m_points.size(), s, PenReach(m_nPenWidth, px), box);
}

void CPolygon::Offset(int dx, int dy) {
  for (POINT& p : m_points) {
    p.x += dx;
    p.y += dy;
  }
}

// ---------------------------------------------------------------- polyline

CLines::CLines(int layer, const POINT* points, int count, COLORREF colour, int width)
    : m_points(points, points + std::max(0, count)), m_colour(colour), m_nWidth(width) {
  m_nLayer = layer;
}

CLines::CLines(POINT a, POINT b, COLORREF colour, int kind) : m_colour(colour), m_nWidth(5) {
  m_nLayer = 0;
  if (kind == 1) {
    int dx = b.x - a.x, dy = b.y - a.y;
    POINT notch = Along(b, dx, dy, -18, 0);
    int ndx = notch.x - a.x, ndy = notch.y - a.y;
    m_points = {a, notch, Along(notch, ndx, ndy, -18, 18), Along(notch, ndx, ndy, 18, 0),
                Along(notch, ndx, ndy, -18, -18), notch};
  } else if (kind == 2) {
    int dx = a.x - b.x, dy = a.y - b.y;
    m_points = {Along(a, dx, dy, -18, 0), Along(a, dx, dy, -36, -18), Along(a, dx, dy, 0, 0),
                Along(a, dx, dy, -36, 18), Along(a, dx, dy, -18, 0), b};
  } else {
    m_points = {a, b};
  }
}

CLines::CLines(CInputFile& file) {
  ReadHeader(file);
  m_points = ReadPoints(file);
  m_colour = file.ReadRgb();
  m_nWidth = file.ReadInt();
}

void CLines::Write(CGrsWriter& out) const {
  WritePoints(out, m_points);
  out.Rgb(m_colour);
  out.Int(m_nWidth);
}

void CLines::Draw(CDC* dc, int s) {
  CPen pen(PS_SOLID, m_nWidth, m_colour);
  CPen* oldPen = dc->SelectObject(&pen);
  std::vector<POINT> pts = s == 100 ? m_points : ScalePoints(m_points, s);
  dc->Polyline(pts.data(), int(pts.size()));
  dc->SelectObject(oldPen);
}

bool CLines::PaintBox(int s, int64_t px, CPaintBox& box) const {
  return PointsBox(m_points.data(), m_points.size(), s, PenReach(m_nWidth, px), box);
}

bool CLines::RunsVertically(int s, const CPaintBox& area, int64_t px, CVerticalRun& run) const {
  const int k = s == 0 ? 100 : s;
  const int64_t reach = PenReach(m_nWidth, px);
  const size_t n = m_points.size();
  bool found = false;
  for (size_t i = 0; i + 1 < n; ++i) {
    const POINT p = m_points[i], q = m_points[i + 1];
    const int64_t x0 = ScaleX(p.x, k), x1 = ScaleX(q.x, k);
    if (std::max(x0, x1) + reach < area.left || std::min(x0, x1) - reach > area.right ||
        std::max(p.y, q.y) + reach < area.top || std::min(p.y, q.y) - reach > area.bottom)
      continue;  // its stroke stays outside
    if (found || x0 != x1) return false;
    found = true;
    // Where each end's cap or bend lies: above the part, below it, or in it.
    auto side = [&](int64_t y) { return y + reach < area.top ? -1 : y - reach > area.bottom ? 1 : 0; };
    const int sp = side(p.y), sq = side(q.y);
    run.x = x0;
    run.crosses = sp != 0 && sq != 0;
    if (run.crosses) {
      if (sp == sq) return false;
      run.endY = 0;
      run.lastPoint = run.leavesTop = false;
    } else if (sp == 0 && sq != 0 && i == 0) {
      run.endY = p.y;
      run.lastPoint = false;
      run.leavesTop = sq < 0;
    } else if (sq == 0 && sp != 0 && i + 2 == n) {
      run.endY = q.y;
      run.lastPoint = true;
      run.leavesTop = sp < 0;
    } else {
      return false;
    }
  }
  return found;
}

void CLines::Offset(int dx, int dy) {
  for (POINT& p : m_points) {
    p.x += dx;
    p.y += dy;
  }
}

// ---------------------------------------------------------------- texts

CText::CText(int layer, POINT pos, int width, const char* text, int length, COLORREF colour, int bkMode)
    : m_text(Utf8ToUtf16(length < 0 ? std::string(text) : std::string(text, size_t(length)))),
      m_pos(pos),
      m_extent{LONG(pos.x + width), LONG(pos.y + 70)},
      m_nBkMode(bkMode),
      m_pFamily(&g_CourierFont),
      m_colour(colour) {
  m_nLayer = layer;
}

CText::CText(int layer, POINT pos, int width, const char16_t* text, int length, CFontFamily* family, int bkMode,
             CGraphicSource* clickData)
    : m_text(length < 0 ? std::u16string(text) : std::u16string(text, size_t(length))),
      m_pos(pos),
      m_extent{LONG(pos.x + width), LONG(pos.y + 70)},
      m_nBkMode(bkMode),
      m_pFamily(family) {
  m_nLayer = layer;
  m_pClickData = clickData;
}

CText::CText(int layer, POINT pos, const char16_t* text, int length, CFontFamily* family, int bkMode)
    : m_text(length < 0 ? std::u16string(text) : std::u16string(text, size_t(length))),
      m_pos(pos),
      m_nBkMode(bkMode),
      m_pFamily(family) {
  m_nLayer = layer;
  FontSizeEntry& e = family->GetSize(m_nHeight);
  size_t longest = 0, lines = 1, run = 0;
  for (char16_t c : m_text) {
    if (c == u'\n') {
      ++lines;
      run = 0;
    } else {
      longest = std::max(longest, ++run);
    }
  }
  m_extent = POINT{LONG(pos.x + e.m_nAveWidth * int(longest)), LONG(pos.y + e.m_nLineHeight * int(lines))};
}

CText::CText(CInputFile& file, int version) {
  ReadHeader(file);
  uint8_t id;
  file.ReadBytes(&id, 1);
  m_pFamily = FontFamilyFromId(id);
  file.ReadString(m_text, version, 4);
  m_pos = ReadPoint(file);
  m_extent = ReadPoint(file);
  m_nHeight = file.ReadInt();
  m_colour = file.ReadRgb();
  // Older files have no background mode; the program's labels are opaque.
  m_nBkMode = version >= 276 ? file.ReadInt() : 2;
}

void CText::Write(CGrsWriter& out) const {
  out.Byte(m_pFamily ? m_pFamily->GetId() : 1);
  WriteText(out, m_text);
  out.Point(m_pos);
  out.Point(m_extent);
  out.Int(m_nHeight);
  out.Rgb(m_colour);
  out.Int(m_nBkMode);
}

void CText::SelectInto(CDC* dc, FontSizeEntry& entry) {
  dc->SelectObject(entry.m_pFont);
  dc->SetTextColor(m_colour);
  dc->SetBkMode(m_nBkMode);
}

void CText::Draw(CDC* dc) {
  FontSizeEntry& e = m_pFamily->GetSize(m_nHeight);
  CFont* oldFont = dc->GetCurrentFont();
  SelectInto(dc, e);
  size_t start = 0;
  for (int line = 0;; ++line) {
    size_t end = m_text.find(u'\n', start);
    std::u16string_view part(m_text.data() + start, (end == std::u16string::npos ? m_text.size() : end) - start);
    dc->TextOut(m_pos.x, m_pos.y + line * e.m_nLineHeight, part);
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  dc->SelectObject(oldFont);
}

void CText::Draw(CDC* dc, int s) {
  FontSizeEntry& e = m_pFamily->GetSize(m_nHeight);
  CFont* oldFont = dc->GetCurrentFont();
  SelectInto(dc, e);
  int x = m_pos.x < 0 ? m_pos.x : ScaleX(m_pos.x, s);
  dc->TextOut(x, m_pos.y, m_text);
  dc->SelectObject(oldFont);
}

bool CText::HitTest(int x, int y) const {
  return x >= m_pos.x && x < m_extent.x && y >= m_pos.y && y < m_extent.y;
}

bool CText::PaintBox(int s, int64_t px, CPaintBox& box) const {
  if (!m_pFamily || !PlainHeight(m_nHeight)) return false;
  // Draw(dc) draws line by line, Draw(dc, s) the whole text as one line.
  const bool byLines = s == 0;
  int64_t lines = 1, longest = 0, run = 0;
  for (char16_t c : m_text) {
    if (byLines && c == u'\n') {
      ++lines;
      run = 0;
      continue;
    }
    if (!PlainGlyph(c)) return false;
    longest = std::max(longest, ++run);
  }
  const int64_t h = m_nHeight;
  const int64_t step = lines > 1 ? m_pFamily->GetSize(m_nHeight).m_nLineHeight : 0;
  const int64_t x = byLines || m_pos.x < 0 ? m_pos.x : ScaleX(m_pos.x, s);
  const int64_t reach = 2 * h + 4 * px;
  box.left = x - reach;
  box.right = x + longest * (2 * h + 2 * px) + reach;
  box.top = m_pos.y - reach;
  box.bottom = m_pos.y + (lines - 1) * std::abs(step) + 2 * h + reach;
  return true;
}

void CText::Offset(int dx, int dy) {
  m_pos.x += dx;
  m_pos.y += dy;
  m_extent.x += dx;
  m_extent.y += dy;
}

void CSpacedText::Draw(CDC* dc, int s) {
  FontSizeEntry& e = m_pFamily->GetSize(m_nHeight);
  const int64_t w = int64_t(m_extent.x) - m_pos.x;
  const int64_t n = int64_t(m_text.size());
  if (n == 0 || MulDiv64(w, s, 100) / n < e.m_nAveWidth) return;  // characters would overlap
  CFont* oldFont = dc->GetCurrentFont();
  SelectInto(dc, e);
  std::vector<int> dx;
  for (int64_t j = 0; j < n; j += 256) {
    int64_t count = std::min<int64_t>(256, n - j);
    dx.resize(size_t(count));
    for (int64_t i = j; i < j + count; ++i)
      dx[size_t(i - j)] = int(MulDiv64(w * (i + 1), s, 100) / n - MulDiv64(w * i, s, 100) / n);
    int64_t x = MulDiv64(MulDiv64(w, j, n) + m_pos.x, s, 100);
    dc->ExtTextOut(ScaleX(x, 100), m_pos.y, 0, nullptr, m_text.data() + j, int(count), dx.data());
  }
  dc->SelectObject(oldFont);
}

bool CSpacedText::PaintBox(int s, int64_t px, CPaintBox& box) const {
  // The characters are spread over the stretched extent, each placed to the
  // nearest pixel; the last one's glyph reaches past it.
  if (!PlainHeight(m_nHeight) || m_extent.x < m_pos.x) return false;
  for (char16_t c : m_text)
    if (!PlainGlyph(c)) return false;
  const int k = s == 0 ? 100 : s;
  const int64_t h = m_nHeight, n = int64_t(m_text.size());
  const int64_t reach = 2 * h + 4 * px;
  box.left = ClampCoord(MulDiv64(m_pos.x, k, 100)) - reach;
  box.right = ClampCoord(MulDiv64(m_extent.x, k, 100)) + n * 2 * px + reach;
  box.top = m_pos.y - reach;
  box.bottom = m_pos.y + 2 * h + reach;
  return true;
}

CCircularText::CCircularText(double radius, int64_t pos, int64_t total, const char16_t* text,
                             CGraphicSource* clickData)
    : m_text(text), m_radius(radius), m_angle(MapAngle(pos, total)) {
  m_nLayer = 3;
  m_pClickData = clickData;
}

CCircularText::CCircularText(CInputFile& file, int version) {
  ReadHeader(file);
  file.ReadString(m_text, version, 4);
  m_centre = ReadPoint(file);
  m_radius = ReadDouble(file);
  m_angle = ReadDouble(file);
  m_nHeight = file.ReadInt();
  m_colour = file.ReadRgb();
  CheckRadius(file, m_radius);
  if (!std::isfinite(m_angle)) Refuse(file);
}

void CCircularText::Write(CGrsWriter& out) const {
  WriteText(out, m_text);
  out.Point(m_centre);
  out.Double(m_radius);
  out.Double(m_angle);
  out.Int(m_nHeight);
  out.Rgb(m_colour);
}

void CCircularText::Draw(CDC* dc) {
  DrawArcText(dc, m_centre, m_radius, m_angle, g_ArialFont.GetSize(m_nHeight), m_colour, m_text);
}

void CCircularText::Draw(CDC* dc, int s) {
  // Bent text cannot be stretched; at true size (the clipboard copy) it draws
  // as it does plainly.
  if (s == 100) Draw(dc);
}

// ---------------------------------------------------------------- number scales

CNumbers::CNumbers() : m_pFamily(&g_ArialFont) {}

void CNumbers::ReadNumbers(CInputFile& file, int version) {
  ReadHeader(file);
  uint8_t id;
  file.ReadBytes(&id, 1);
  m_pFamily = FontFamilyFromId(id);
  m_origin = ReadPoint(file);
  m_nHeight = file.ReadInt();
  if (version >= 269) {
    m_first = file.ReadInt64();
    m_last = file.ReadInt64();
  } else {
    m_first = uint32_t(file.ReadInt());
    m_last = uint32_t(file.ReadInt());
  }
  m_colour = file.ReadRgb();
  if (m_first > m_last) Refuse(file);
}

void CNumbers::WriteNumbers(CGrsWriter& out) const {
  out.Byte(m_pFamily ? m_pFamily->GetId() : 0);
  out.Point(m_origin);
  out.Int(m_nHeight);
  out.Int64(m_first);
  out.Int64(m_last);
  out.Rgb(m_colour);
}

CLinearNumbers::CLinearNumbers(CInputFile& file, int version) {
  ReadNumbers(file, version);
  m_nLength = file.ReadInt();
  m_nTickOffset = file.ReadInt();
  if (version >= 269) file.ReadBytes(&m_flags, 1);
  if ((m_flags & kLogarithmic) && m_first < 1) Refuse(file);
}

void CLinearNumbers::Write(CGrsWriter& out) const {
  WriteNumbers(out);
  out.Int(m_nLength);
  out.Int(m_nTickOffset);
  out.Byte(m_flags);
}

namespace {
int DigitCount(int64_t v) {
  char buf[32];
  return std::snprintf(buf, sizeof buf, "%lld", (long long)v);
}
int FloorLog2(int64_t v) {
  if (v < 1) return INT32_MIN;
  int e = 0;
  while (v > 1) {
    v /= 2;
    ++e;
  }
  return e;
}
}  // namespace

int CLinearNumbers::GetLabelExtent() {
  FontSizeEntry& e = m_pFamily->GetSize(m_nHeight);
  if (m_flags & kVertical)
    return e.m_nAveWidth * (std::max(DigitCount(m_first), DigitCount(m_last)) + ((m_flags & kHundredths) ? 2 : 0)) +
           m_nTickOffset;
  return e.m_nLineHeight + e.m_nLineHeight / 3;
}

void CLinearNumbers::Draw(CDC* dc, int s) {
  const bool vertical = m_flags & kVertical, logarithmic = m_flags & kLogarithmic;
  if (logarithmic && m_first < 1) return;
  int64_t f, t, step;
  double lnFirst = 0, lnSpan = 0;
  if (!logarithmic) {
    f = m_first;
    t = m_last;
    step = TickStep(m_nLength, t - f, vertical ? 267 : s);
    if (step <= 0) step = 1;
  } else {
    f = FloorLog2(m_first);
    t = FloorLog2(m_last);
    int64_t per = m_nLength / 300;
    step = per ? (t - f) / per : t - f;
    if (step <= 0) step = 1;
    lnFirst = std::log(double(m_first));
    lnSpan = std::log(double(m_last)) - lnFirst;
  }
  const int64_t range = t - f;
  int64_t vs = logarithmic ? f : f - f % step;

  FontSizeEntry& e = m_pFamily->GetSize(m_nHeight);
  const int lh = e.m_nLineHeight, avgw = e.m_nAveWidth, k = m_nTickOffset;
  CFont* oldFont = dc->SelectObject(e.m_pFont);
  dc->SetTextColor(m_colour);
  dc->SetBkMode(OPAQUE);
  dc->SelectStockObject(BLACK_PEN);
  int spanTop, spanBottom;
  if (k < 0) {
    spanTop = m_origin.y + k;
    spanBottom = m_origin.y + lh / 8;
  } else {
    spanTop = m_origin.y + lh;
    spanBottom = m_origin.y + lh + k;
  }
  for (int64_t v = vs; v <= t; v += step) {
    if (v < f) continue;
    char label[64];
    if (logarithmic) {
      std::snprintf(label, sizeof label, "%lld", (long long)(int64_t(1) << std::min<int64_t>(v, 62)));
    } else if (m_flags & kHundredths) {
      int64_t a = v < 0 ? -v : v;
      if (step < 10)
        std::snprintf(label, sizeof label, "%s%lld.%02lld", v < 0 ? "-" : "", (long long)(a / 100), (long long)(a % 100));
      else
        std::snprintf(label, sizeof label, "%s%lld.%01lld", v < 0 ? "-" : "", (long long)(a / 100),
                      (long long)(a % 100 / 10));
    } else {
      std::snprintf(label, sizeof label, "%lld", (long long)v);
    }
    std::u16string text = Ascii16(label);
    const int nc = int(text.size());
    if (!vertical) {
      // A scale whose first equals its last has its one label at the origin.
      int64_t x = m_origin.x + (range ? MulDiv64(m_nLength, v - f, range) : 0);
      if (s != 0) x = ScaleX(x, s);
      dc->TextOut(int(x) - avgw * nc / 2, m_origin.y, text);
      dc->MoveTo(int(x), spanTop);
      dc->LineTo(int(x), spanBottom);
    } else {
      int x = s != 0 ? ScaleX(m_origin.x, s) : m_origin.x;
      int64_t D;
      if (logarithmic)
        D = lnSpan != 0 ? int64_t((double(v) * std::log(2.0) - lnFirst) * m_nLength / lnSpan) : 0;
      else
        D = range ? MulDiv64(m_nLength, v - f, range) : 0;
      int y = ClampCoord(m_origin.y - D);
      dc->TextOut(x - avgw * nc - k, y - lh / 2, text);
      dc->MoveTo(x - k, y);
      dc->LineTo(x, y);
    }
    if (logarithmic && v > 62) break;
  }
  dc->SelectObject(oldFont);
}

CCircularNumbers::CCircularNumbers(CInputFile& file, int version) {
  ReadNumbers(file, version);
  m_radius = ReadDouble(file);
  m_startAngle = ReadDouble(file);
  m_endAngle = ReadDouble(file);
  CheckRadius(file, m_radius);
  CheckAngles(file, m_startAngle, m_endAngle);
}

void CCircularNumbers::Write(CGrsWriter& out) const {
  WriteNumbers(out);
  out.Double(m_radius);
  out.Double(m_startAngle);
  out.Double(m_endAngle);
}

void CCircularNumbers::Draw(CDC* dc, int s) {
  const double span = m_endAngle - m_startAngle;
  const int64_t range = m_last - m_first;
  if (range <= 0) return;
  int64_t step = TickStep(int64_t(span * m_radius), range, s);
  if (step <= 0) step = 1;
  FontSizeEntry& e = m_pFamily->GetSize(m_nHeight);
  const int lh = e.m_nLineHeight;
  CFont* oldFont = dc->SelectObject(e.m_pFont);
  dc->SetTextColor(m_colour);
  dc->SetBkMode(OPAQUE);
  dc->SelectStockObject(BLACK_PEN);
  for (int64_t v = step * (m_first / step); v < m_last; v += step) {
    if (v < m_first) continue;
    double angle = double(v - m_first) * span / double(range) + m_startAngle;
    char label[32];
    std::snprintf(label, sizeof label, "%lld", (long long)v);
    DrawArcText(dc, m_origin, m_radius, angle, e, m_colour, Ascii16(label));
    dc->MoveTo(PolarPoint(m_origin, angle, m_radius + lh + lh / 2));
    dc->LineTo(PolarPoint(m_origin, angle, m_radius + 2 * lh));
  }
  dc->SelectObject(oldFont);
}

void DrawObjectList(CDC* dc, CGraphObject* first, int s) {
  CRect clip;
  const bool cull = !dc->IsPrinting() && dc->GetClipBox(&clip) != NULLREGION;
  // A pixel in document units, rounded up, and a margin for the rounding of
  // coordinates to pixels, both of the clip box and of the objects.
  SIZE unit{64, 64};
  dc->DPtoLP(&unit);
  const int64_t px = std::max(std::abs(int64_t(unit.cx)), std::abs(int64_t(unit.cy))) / 64 + 1;
  const int64_t margin = 2 * px;
  const CPaintBox area{int64_t(clip.left) - margin, int64_t(clip.top) - margin, int64_t(clip.right) + margin,
                       int64_t(clip.bottom) + margin};
  // Lines of one colour drawn one after another make the same pixels in any
  // order, and of them a line that shows in the part as the same vertical
  // run as one before it with its pen adds none: the leaders of a long map
  // run down it in their thousands on a few hundred columns of pixels.
  const CLines* runOf = nullptr;
  std::set<std::tuple<LONG, LONG, int, int32_t>> columns;
  for (CGraphObject* o = first; o; o = o->m_pNext) {
    CPaintBox b;
    if (cull && o->PaintBox(s, px, b) &&
        (b.right < area.left || b.left > area.right || b.bottom < area.top || b.top > area.bottom))
      continue;
    const CLines* line = cull && o->GetTypeTag() == 4 ? dynamic_cast<const CLines*>(o) : nullptr;
    if (!line || !runOf || line->m_colour != runOf->m_colour) columns.clear();
    runOf = line;
    CLines::CVerticalRun run;
    if (line && line->RunsVertically(s, area, px, run)) {
      POINT device{LONG(run.x), LONG(run.endY)};
      dc->LPtoDP(&device, 1);
      const int kind = run.crosses ? 0 : 1 + int(run.lastPoint) + 2 * int(run.leavesTop);
      if (!columns.insert({device.x, run.crosses ? 0 : device.y, kind, line->m_nWidth}).second) continue;
    }
    if (s == 0)
      o->Draw(dc);
    else
      o->Draw(dc, s);
  }
}

CGraphObject* ReadGraphObject(CInputFile& file, uint8_t tag, int version) {
  switch (tag) {
    case 0: return new CRectangle(file);
    case 1: return new CArcRect(file);
    case 2: return new CEllipse(file);
    case 3: return new CPolygon(file);
    case 4: return new CLines(file);
    case 5: return new CText(file, version);
    case 6: return new CSpacedText(file, version);
    case 7: return new CCircularText(file, version);
    case 8: return new CLinearNumbers(file, version);
    case 9: return new CCircularNumbers(file, version);
  }
  Refuse(file);
}

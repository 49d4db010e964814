// Plain value types of the drawing and window layer: colours, points, sizes,
// rectangles and the integer message types. No Qt here, so the sequence
// classes can name them without linking the GUI.
#pragma once

#include <algorithm>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using BOOL = int;
using LONG = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;

#ifndef TRUE
// These are defined only when absent, so an earlier definition from another header is kept.
#define TRUE 1
#define FALSE 0
#endif

// Colours are 0x00BBGGRR.
using COLORREF = uint32_t;
// Each channel is cut to its low 8 bits: RGB(0x12, 0x34, 0x56) is 0x00563412, and a channel of 256
// becomes 0.
constexpr COLORREF RGB(int r, int g, int b) {
  return COLORREF(uint8_t(r)) | (COLORREF(uint8_t(g)) << 8) | (COLORREF(uint8_t(b)) << 16);
}
// The three getters undo RGB channel by channel; the top byte is ignored.
constexpr int GetRValue(COLORREF c) { return int(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return int((c >> 16) & 0xFF); }
// The top byte is set here, and RGB never sets it, so no colour it builds equals this value.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// a * b / c with a 64-bit product, rounded half away from zero; -1 when c is 0.
inline int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // The product of two 32-bit ints always fits in 64 bits.
  int64_t p = int64_t(a) * b;
  bool neg = (p < 0) != (c < 0);
  uint64_t ap = p < 0 ? uint64_t(-p) : uint64_t(p);
  uint64_t ac = c < 0 ? uint64_t(-int64_t(c)) : uint64_t(c);
  // Adding half the divisor to the magnitude before dividing rounds half away from zero. MulDiv(7,
  // 3, 2) gives 11 and MulDiv(-7, 3, 2) gives -11, from 10.5 and -10.5.
  uint64_t q = (ap + ac / 2) / ac;
  // A negative result may reach -2147483648, one further than a positive one; beyond that, -1 is
  // returned, which is also what a true result of -1 looks like.
  if (q > uint64_t(INT32_MAX) + (neg ? 1u : 0u)) return -1;
  return neg ? int(-int64_t(q)) : int(q);
}

struct POINT { LONG x, y; };
struct SIZE { LONG cx, cy; };
struct RECT { LONG left, top, right, bottom; };

class CSize : public SIZE {
 public:
  constexpr CSize() : SIZE{0, 0} {}
  constexpr CSize(int x, int y) : SIZE{x, y} {}
  constexpr bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
  // The sums and differences have no overflow check.
  constexpr CSize operator+(CSize o) const { return CSize(cx + o.cx, cy + o.cy); }
  constexpr CSize operator-(CSize o) const { return CSize(cx - o.cx, cy - o.cy); }
};

class CPoint : public POINT {
 public:
  constexpr CPoint() : POINT{0, 0} {}
  constexpr CPoint(int x0, int y0) : POINT{x0, y0} {}
  constexpr CPoint(POINT p) : POINT(p) {}
  constexpr bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
  constexpr CPoint operator+(CSize s) const { return CPoint(x + s.cx, y + s.cy); }
  constexpr CPoint operator-(CSize s) const { return CPoint(x - s.cx, y - s.cy); }
  // A point minus a point is a size, while a point plus or minus a size is a point.
  constexpr CSize operator-(CPoint p) const { return CSize(x - p.x, y - p.y); }
  void Offset(int dx, int dy) { x += dx; y += dy; }
};

// Right and bottom are exclusive: a rectangle (0, 0, 10, 5) covers pixels 0..9 x 0..4.
class CRect : public RECT {
 public:
  constexpr CRect() : RECT{0, 0, 0, 0} {}
  constexpr CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  constexpr CRect(const RECT& r) : RECT(r) {}
  // This form takes a width and height; the next takes the bottom-right corner itself.
  constexpr CRect(CPoint tl, CSize s) : RECT{tl.x, tl.y, tl.x + s.cx, tl.y + s.cy} {}
  constexpr CRect(CPoint tl, CPoint br) : RECT{tl.x, tl.y, br.x, br.y} {}
  // With left greater than right, as before NormalizeRect, the width is negative.
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr CSize Size() const { return CSize(Width(), Height()); }
  constexpr CPoint TopLeft() const { return CPoint(left, top); }
  constexpr CPoint BottomRight() const { return CPoint(right, bottom); }
  // Integer division truncates toward zero: (0, 0, 5, 5) centres on (2, 2), and (-5, -5, 0, 0) on
  // (-2, -2).
  constexpr CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // An inverted rectangle counts as empty. (5, 5, 5, 5) is empty but not null; only all zeros is
  // null.
  constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
  constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Right and bottom are exclusive here, so (10, 0) is not in (0, 0, 10, 5).
  constexpr bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  constexpr bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
  void OffsetRect(CPoint p) { OffsetRect(p.x, p.y); }
  // Negative amounts shrink the rectangle; DeflateRect is the same call with the signs flipped.
  void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // Both return whether the result is non-empty; an empty result is set to all zeros.
  bool IntersectRect(const RECT& a, const RECT& b) {
    // (0, 0, 10, 10) and (5, 5, 20, 20) give (5, 5, 10, 10) and true. (0, 0, 5, 5) and (6, 0, 10,
    // 5) give left 6 and right 5, so the result is zeroed and false is returned.
    SetRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom));
    if (IsRectEmpty()) { SetRectEmpty(); return false; }
    return true;
  }
  bool UnionRect(const RECT& a, const RECT& b) {
    CRect ra(a), rb(b);
    // An empty input is skipped rather than stretching the union to its corner: (0, 0, 0, 0) with
    // (5, 5, 10, 10) gives (5, 5, 10, 10), not (0, 0, 10, 10). When both inputs are empty, b is
    // taken as given and false is returned.
    if (ra.IsRectEmpty()) { *this = rb; return !IsRectEmpty(); }
    if (rb.IsRectEmpty()) { *this = ra; return !IsRectEmpty(); }
    SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom));
    return true;
  }
};

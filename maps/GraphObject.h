// The vector objects every map, plot and diagram is made of. Coordinates are
// document units of 1/508 inch, x to the right and y downwards; angles are
// radians clockwise from 3 o'clock. Each object draws itself at plain size or
// with its x coordinates stretched by a percentage, answers hit tests, moves,
// and writes and reads its body in the graphics file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/GdiTypes.h"

class CDC;
class CInputFile;
class CFontFamily;
struct FontSizeEntry;
class CGraphicSource;

// Appends little-endian fields of the graphics file.
struct CGrsWriter {
  std::string bytes;
  void Byte(uint8_t v) { bytes += char(v); }
  void Int(int32_t v);
  void Int64(int64_t v);
  void Double(double v);
  void Rgb(COLORREF c);
  void Point(const POINT& p) { Int(p.x); Int(p.y); }
};

// The map angle of position p on a circle of n: 12 o'clock for 0.
double MapAngle(int64_t p, int64_t n);
// n + 1 points from a0 to a1 (the last exactly at a1); returns n + 1.
int ArcPoints(POINT* out, POINT centre, double radius, double a0, double a1, int n);
// The step between labelled ticks of a scale drawn length units long.
int64_t TickStep(int64_t length, int64_t range, int64_t scalePercent);
// x stretched by s percent in 64 bits, kept within +-2^30.
int ScaleX(int64_t x, int64_t s);
void DrawArcText(CDC* dc, POINT centre, double radius, double angle, FontSizeEntry& entry, COLORREF colour,
                 const std::u16string& text);
CFontFamily* FontFamilyFromId(int id);

// The part of the page an object may paint, in document units.
struct CPaintBox {
  int64_t left, top, right, bottom;
};

class CGraphObject {
 public:
  CGraphObject() = default;
  CGraphObject(const CGraphObject&) = delete;
  CGraphObject& operator=(const CGraphObject&) = delete;
  // Objects come from large blocks kept for objects (a map may have
  // millions of them); a freed one is kept for the next of its size, and a
  // block whose objects are all freed goes back to the system when the
  // blocks are trimmed (TrimGraphObjectBlocks).
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);
  virtual uint8_t GetTypeTag() const { return 0xFF; }
  virtual void Write(CGrsWriter& out) const {}
  virtual ~CGraphObject() = default;
  virtual void Draw(CDC* dc, int xScalePercent) {}
  virtual void Draw(CDC* dc) {}
  virtual bool HitTest(int x, int y) const { return false; }
  virtual void Offset(int dx, int dy) {}
  // Where the object may paint when drawn with x stretched by s percent
  // (Draw(dc, s)), or as Draw(dc) draws it when s is 0, on a device whose
  // pixel is px document units or less: its points with the reach of its
  // pen or glyphs around them. False when that is not known: the object may
  // paint anywhere.
  virtual bool PaintBox(int s, int64_t px, CPaintBox& box) const { return false; }

  bool m_bHidden = false;
  int32_t m_nLayer = 0;
  int32_t m_nGroup = -1;
  CGraphicSource* m_pClickData = nullptr;
  CGraphObject* m_pPrev = nullptr;
  CGraphObject* m_pNext = nullptr;
  CGraphObject* m_pPrevInGroup = nullptr;
  CGraphObject* m_pNextInGroup = nullptr;

 protected:
  // Layer, group and the reserved byte of a file's object header.
  void ReadHeader(CInputFile& file);
};

class CFilledObject : public CGraphObject {
 public:
  COLORREF m_penColor = 0;
  COLORREF m_brushColor = 0;
  int32_t m_nPenWidth = 0;

 protected:
  void ReadFill(CInputFile& file);
  void WriteFill(CGrsWriter& out) const;
};

class CRectangle : public CFilledObject {
 public:
  CRectangle() = default;
  explicit CRectangle(CInputFile& file);
  uint8_t GetTypeTag() const override { return 0; }
  void Write(CGrsWriter& out) const override;
  void Draw(CDC* dc, int s) override;
  void Draw(CDC* dc) override { Draw(dc, 100); }
  bool HitTest(int x, int y) const override;
  void Offset(int dx, int dy) override;
  bool PaintBox(int s, int64_t px, CPaintBox& box) const override;
  POINT m_corners[4] = {};
};

class CArcRect : public CFilledObject {
 public:
  CArcRect(POINT centre, double radius, int bandWidth, int64_t startPos, int64_t endPos, int64_t total, COLORREF brush);
  explicit CArcRect(CInputFile& file);
  uint8_t GetTypeTag() const override { return 1; }
  void Write(CGrsWriter& out) const override;
  void Draw(CDC* dc, int s) override;
  void Draw(CDC* dc) override { Draw(dc, 100); }
  void Offset(int dx, int dy) override;
  bool PaintBox(int s, int64_t px, CPaintBox& box) const override;
  void BuildOutline();

  std::vector<POINT> m_outline;
  int32_t m_nBandWidth = 0;
  POINT m_centre{};
  double m_radius = 0, m_startAngle = 0, m_endAngle = 0;
  int32_t m_nArrow = 0;
};

class CEllipse : public CFilledObject {
 public:
  CEllipse() = default;
  explicit CEllipse(CInputFile& file);
  uint8_t GetTypeTag() const override { return 2; }
  void Write(CGrsWriter& out) const override;
  void Draw(CDC* dc, int s) override;
  void Draw(CDC* dc) override { Draw(dc, 100); }
  void Offset(int dx, int dy) override { m_left += dx; m_top += dy; }
  bool PaintBox(int s, int64_t px, CPaintBox& box) const override;
  int32_t m_left = 0, m_top = 0, m_width = 0, m_height = 0;
};

class CPolygon : public CFilledObject {
 public:
  CPolygon() = default;
  explicit CPolygon(CInputFile& file);
  uint8_t GetTypeTag() const override { return 3; }
  void Write(CGrsWriter& out) const override;
  void Draw(CDC* dc, int s) override;
  void Draw(CDC* dc) override { Draw(dc, 100); }
  void Offset(int dx, int dy) override;
  bool PaintBox(int s, int64_t px, CPaintBox& box) const override;
  std::vector<POINT> m_points;
};

class CLines : public CGraphObject {
 public:
  CLines(int layer, const POINT* points, int count, COLORREF colour, int width);
  // A segment from a to b; kind 1 puts an arrowhead at b, 2 at a.
  CLines(POINT a, POINT b, COLORREF colour, int kind);
  explicit CLines(CInputFile& file);
  uint8_t GetTypeTag() const override { return 4; }
  void Write(CGrsWriter& out) const override;
  void Draw(CDC* dc, int s) override;
  void Draw(CDC* dc) override { Draw(dc, 100); }
  void Offset(int dx, int dy) override;
  bool PaintBox(int s, int64_t px, CPaintBox& box) const override;
  // A vertical run of a line, as much of it as a part of the page shows.
  struct CVerticalRun {
    int64_t x;
    int64_t endY;  // its end in the part: the line's first or last point
    bool crosses;  // no end in the part: it runs across all of it
    bool lastPoint;
    bool leavesTop;  // it leaves the part at the top (else at the bottom)
  };
  // Whether all that the line paints in area (with x stretched by s
  // percent, or as Draw(dc) draws for s 0) on a device whose pixel is px
  // units or less is one vertical run of it, straight across the area or
  // from the line's first or last point out of it, its other end and bends
  // outside. Lines of one pen with the same run paint the same pixels there.
  bool RunsVertically(int s, const CPaintBox& area, int64_t px, CVerticalRun& run) const;
  std::vector<POINT> m_points;
  COLORREF m_colour = 0;
  int32_t m_nWidth = 5;
};

class CText : public CGraphObject {
 public:
  CText(int layer, POINT pos, int width, const char* text, int length, COLORREF colour, int bkMode);
  CText(int layer, POINT pos, int width, const char16_t* text, int length, CFontFamily* family, int bkMode,
        CGraphicSource* clickData);
  // The box fits the text: the longest line's characters by the lines.
  CText(int layer, POINT pos, const char16_t* text, int length, CFontFamily* family, int bkMode);
  CText(CInputFile& file, int version);
  uint8_t GetTypeTag() const override { return 5; }
  void Write(CGrsWriter& out) const override;
  void Draw(CDC* dc, int s) override;
  void Draw(CDC* dc) override;
  bool HitTest(int x, int y) const override;
  void Offset(int dx, int dy) override;
  bool PaintBox(int s, int64_t px, CPaintBox& box) const override;

  std::u16string m_text;
  POINT m_pos{}, m_extent{};
  int32_t m_nHeight = 70;
  int32_t m_nBkMode = 2;
  CFontFamily* m_pFamily = nullptr;
  COLORREF m_colour = 0;

 protected:
  CText() = default;
  void SelectInto(CDC* dc, FontSizeEntry& entry);
};

class CSpacedText : public CText {
 public:
  using CText::CText;
  uint8_t GetTypeTag() const override { return 6; }
  void Draw(CDC* dc, int s) override;
  void Draw(CDC* dc) override { Draw(dc, 100); }
  bool PaintBox(int s, int64_t px, CPaintBox& box) const override;
};

class CCircularText : public CGraphObject {
 public:
  CCircularText(double radius, int64_t pos, int64_t total, const char16_t* text, CGraphicSource* clickData);
  CCircularText(CInputFile& file, int version);
  uint8_t GetTypeTag() const override { return 7; }
  void Write(CGrsWriter& out) const override;
  void Draw(CDC* dc, int s) override;
  void Draw(CDC* dc) override;
  void Offset(int dx, int dy) override { m_centre.x += dx; m_centre.y += dy; }

  std::u16string m_text;
  POINT m_centre{};
  double m_radius = 0, m_angle = 0;
  int32_t m_nHeight = 70;
  COLORREF m_colour = 0;
};

class CNumbers : public CGraphObject {
 public:
  void Offset(int dx, int dy) override { m_origin.x += dx; m_origin.y += dy; }
  POINT m_origin{};
  int32_t m_nHeight = 70;
  int64_t m_first = 0, m_last = 0;
  CFontFamily* m_pFamily = nullptr;
  COLORREF m_colour = 0;

 protected:
  CNumbers();
  void ReadNumbers(CInputFile& file, int version);
  void WriteNumbers(CGrsWriter& out) const;
};

class CLinearNumbers : public CNumbers {
 public:
  enum { kVertical = 1, kLogarithmic = 2, kHundredths = 4 };
  CLinearNumbers() = default;
  CLinearNumbers(CInputFile& file, int version);
  uint8_t GetTypeTag() const override { return 8; }
  void Write(CGrsWriter& out) const override;
  void Draw(CDC* dc, int s) override;
  void Draw(CDC* dc) override { Draw(dc, 100); }
  // Room the labels take across the axis.
  int GetLabelExtent();

  int32_t m_nLength = 0;
  int32_t m_nTickOffset = 0;
  uint8_t m_flags = 0;
};

class CCircularNumbers : public CNumbers {
 public:
  CCircularNumbers() = default;
  CCircularNumbers(CInputFile& file, int version);
  uint8_t GetTypeTag() const override { return 9; }
  void Write(CGrsWriter& out) const override;
  void Draw(CDC* dc, int s) override;
  void Draw(CDC* dc) override { Draw(dc, 100); }

  double m_radius = 0, m_startAngle = 0, m_endAngle = 0;
};

// The bytes of the blocks graph objects are made in that the program holds.
size_t GraphObjectBytesHeld();
// Gives the blocks with no object left back to the system.
void TrimGraphObjectBlocks();

// Draws the objects from first on in list order, each with Draw(dc, s), or
// with Draw(dc) when s is 0. On the screen those whose paint box lies wholly
// outside the clip box are left out: they would not change a pixel.
void DrawObjectList(CDC* dc, CGraphObject* first, int s);

// Builds the object of a type tag from the file (the tag already read);
// throws CInvalidFileException for an unknown tag or a damaged body.
CGraphObject* ReadGraphObject(CInputFile& file, uint8_t tag, int version);

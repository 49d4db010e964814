/*
 * Tests the graphics document's file format and its object list. Objects added to a document are
 * written as exact bytes, and reading those bytes back writes the same file. Files with older
 * version numbers still read, and a newer version, or a cut or altered file, is refused with an
 * exception whose text names the file. `Load` and `LoadPath` read the way opening a file does.
 * `FillEveryKind` supplies one object of each kind for the round-trip and damage tests. The last
 * test checks that adding objects keeps the list sorted by layer, with each layer in the order its
 * objects were added.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "appcore/FileExceptions.h"
#include "maps/GraphicsDoc.h"
#include "platform/Dc.h"
#include "seqdata/InputFile.h"
#include "shell/FontCache.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace {

// Turns each byte into two lowercase hex digits, high nibble first, so byte 0xA4 gives "a4". Byte
// strings can then be compared with the readable literals below.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Copies the chars into the byte vector that `ScratchFile` takes.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Reads a file as the open path does: a fresh document from an input file.
std::unique_ptr<CGraphicsDoc> LoadPath(const std::string& path) {
  // The detected type is stored in `m_nFileType` before the document reads, so the reader sees the
  // type that detection found.
  CInputFile in(path);
  in.TakeLength();
  in.m_nFileType = in.DetectFileType();
  auto doc = std::make_unique<CGraphicsDoc>();
  doc->LoadFromInputFile(in);
  return doc;
}

// Writes the bytes to a scratch file named plot.grs, which is the name `DamagedFilesAreRefused`
// expects to find in the error text.
std::unique_ptr<CGraphicsDoc> Load(const std::string& bytes) {
  ScratchFile file(Bytes(bytes), "plot.grs");
  CInputFile in(file.Path());
  in.TakeLength();
  in.m_nFileType = in.DetectFileType();
  auto doc = std::make_unique<CGraphicsDoc>();
  doc->LoadFromInputFile(in);
  return doc;
}

// One object of every kind, as a plot or map builder makes them.
void FillEveryKind(CGraphicsDoc& doc) {
  auto* rect = new CRectangle;
  rect->m_penColor = 0x0000FF;
  rect->m_brushColor = 0x00FF00;
  rect->m_nPenWidth = -1;
  rect->m_corners[0] = {10, 20};
  rect->m_corners[1] = {110, 20};
  rect->m_corners[2] = {110, 70};
  rect->m_corners[3] = {10, 70};
  doc.AddObject(rect);
  doc.AddObject(new CArcRect(POINT{1000, 1000}, 600, 40, 100, 900, 2000, 0xC0C0C0));
  auto* ellipse = new CEllipse;
  ellipse->m_left = 5;
  ellipse->m_top = 6;
  ellipse->m_width = 70;
  ellipse->m_height = 80;
  doc.AddObject(ellipse);
  doc.AddTriangle(300, 300, 40, 30);
  POINT pts[] = {{0, 0}, {50, 10}, {100, -20}};
  doc.AddObject(new CLines(1, pts, 3, 0x123456, 7));
  doc.AddObject(new CText(4, POINT{200, 100}, 400, "Eco\nRI", -1, 0x000080, TRANSPARENT));
  doc.AddObject(new CSpacedText(4, POINT{0, 400}, 1000, u"ACGT", -1, &g_CourierBoldFont, OPAQUE, nullptr));
  doc.AddObject(new CCircularText(700, 250, 1000, u"BamHI", nullptr));
  auto* lin = new CLinearNumbers;
  lin->m_origin = {100, 3000};
  lin->m_first = 1;
  // A last number above the 32-bit range, so the scale must keep 64-bit values to round-trip.
  lin->m_last = 5000000000LL;
  lin->m_nLength = 2400;
  lin->m_nTickOffset = 30;
  // Logarithmic with `m_first` 1: a first number below 1 on a logarithmic scale is one of the
  // refused cases.
  lin->m_flags = CLinearNumbers::kVertical | CLinearNumbers::kLogarithmic;
  doc.AddObject(lin);
  auto* circ = new CCircularNumbers;
  circ->m_origin = {1000, 1000};
  circ->m_first = 1;
  circ->m_last = 1000;
  circ->m_radius = 800;
  circ->m_startAngle = -1.5708;
  circ->m_endAngle = 4.7124;
  doc.AddObject(circ);
}

class GraphicsFile : public testing::Test {
 protected:
  void SetUp() override { EnsureTestApp(); }
};

// Header only, with no objects: the file header alone is 27 bytes, and its last int is the object
// count.
TEST_F(GraphicsFile, EmptyDocumentIs27Bytes) {
  CGraphicsDoc doc;
  EXPECT_EQ(Hex(doc.GetFileBytes()),
            "73677231"  "00"  "6301"  "d80e0000"  "a4150000"  "c8000000"  "c8000000"  "00000000");
}

TEST_F(GraphicsFile, ObjectBodiesAreByteExact) {
  struct Case {
    const char* name;
    std::function<CGraphObject*()> make;
    // Object header and body, that is, every byte after the 27-byte file header.
    const char* hex;  // header and body
  } cases[] = {
      {"lines kind 1", [] { return new CLines(POINT{0, 0}, POINT{100, 0}, 0x0000FF, 1); },
       "04" "00000000" "ffffffff" "00" "06000000"
       "0000000000000000" "5200000000000000" "4000000012000000" "6400000000000000" "40000000eeffffff"
       "5200000000000000" "ff0000" "05000000"},
      {"rectangle", [] {
         auto* r = new CRectangle;
         r->m_nLayer = 1;
         r->m_penColor = 0x030201;
         r->m_brushColor = 0x060504;
         r->m_nPenWidth = -1;
         r->m_corners[0] = {1, 2};
         r->m_corners[1] = {3, 2};
         r->m_corners[2] = {3, 4};
         r->m_corners[3] = {1, 4};
         return r;
       },
       "00" "01000000" "ffffffff" "00" "010203" "040506" "ffffffff"
       "0100000002000000" "0300000002000000" "0300000004000000" "0100000004000000"},
      {"text", [] { return new CText(2, POINT{5, 6}, 40, "Ab", -1, 0x0000FF, TRANSPARENT); },
       "05" "02000000" "ffffffff" "00" "01" "02000000" "41006200" "0500000006000000" "2d0000004c000000"
       "46000000" "ff0000" "01000000"},
      {"ellipse", [] {
         auto* e = new CEllipse;
         e->m_penColor = 0x010203;
         e->m_brushColor = 0x040506;
         e->m_nPenWidth = 3;
         e->m_left = 5;
         e->m_top = 6;
         e->m_width = 70;
         e->m_height = 80;
         return e;
       },
       "0200000000ffffffff000302010605040300000005000000060000004600000050000000"},
      {"triangle", [] {
         // `AddTriangle` exists only on the document, so the triangle is built in a scratch
         // document. Its fields are then copied into a fresh polygon, so the returned object does
         // not belong to `scratch`.
         CGraphicsDoc scratch;
         scratch.AddTriangle(300, 300, 40, 30);
         auto* made = static_cast<CPolygon*>(scratch.GetFirstObject());
         auto* p = new CPolygon;
         p->m_nLayer = made->m_nLayer;
         p->m_points = made->m_points;
         p->m_penColor = made->m_penColor;
         p->m_brushColor = made->m_brushColor;
         p->m_nPenWidth = made->m_nPenWidth;
         return p;
       },
       "0301000000ffffffff0000000000000000000000030000002c0100002c010000540100002c010000400100004a010000"},
      {"spaced text", [] { return new CSpacedText(4, POINT{0, 400}, 1000, u"ACGT", -1, &g_CourierBoldFont, OPAQUE, nullptr); },
       "0604000000ffffffff00020400000041004300470054000000000090010000e8030000d60100004600000000000002000000"},
      {"circular text", [] { return new CCircularText(700, 250, 1000, u"Ec", nullptr); },
       "0703000000ffffffff00020000004500630000000000000000000000000000e08540000000000000000046000000000000"},
      {"linear scale", [] {
         auto* n = new CLinearNumbers;
         n->m_pFamily = &g_CourierFont;
         n->m_origin = {100, 3000};
         n->m_first = 1;
         n->m_last = 5000000000LL;
         n->m_colour = 0x0000FF;
         n->m_nLength = 2400;
         n->m_nTickOffset = 30;
         n->m_flags = CLinearNumbers::kVertical | CLinearNumbers::kLogarithmic;
         return n;
       },
       "0800000000ffffffff000164000000b80b000046000000010000000000000000f2052a01000000ff0000600900001e00000003"},
      {"circular scale", [] {
         auto* n = new CCircularNumbers;
         n->m_origin = {1000, 1000};
         n->m_first = 1;
         n->m_last = 1000;
         n->m_radius = 800;
         n->m_startAngle = -1.5;
         n->m_endAngle = 4.5;
         return n;
       },
       "0900000000ffffffff0000e8030000e8030000460000000100000000000000e8030000000000000000000000000000008940000000000000f8bf0000000000001240"},
      {"band of a ring", [] { return new CArcRect(POINT{1000, 1000}, 600, 40, 100, 900, 2000, 0xC0C0C0); },
       "0102000000ffffffff00000000c0c0c00400000028000000e8030000e80300000000000000c0824096218e75711bf4bfece61e617a37f33f01000000"},
  };
  // Each case gets its own document holding just that object. The bytes after the header must
  // match exactly, and reading then writing again must give the same whole file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGraphicsDoc doc;
    doc.AddObject(c.make());
    std::string bytes = doc.GetFileBytes();
    EXPECT_EQ(Hex(bytes.substr(27)), c.hex);
    EXPECT_EQ(Hex(Load(bytes)->GetFileBytes()), Hex(bytes));
  }
}

TEST_F(GraphicsFile, EveryKindRoundTrips) {
  CGraphicsDoc doc;
  FillEveryKind(doc);
  doc.m_nPageWidth = 4100;
  doc.m_nMarginY = 150;
  std::string bytes = doc.GetFileBytes();
  auto back = Load(bytes);
  EXPECT_EQ(Hex(back->GetFileBytes()), Hex(bytes));
  std::vector<int> tags;
  // Walks the loaded list through `m_pNext` in list order, which is also the order the objects are
  // written.
  for (CGraphObject* o = back->GetFirstObject(); o; o = o->m_pNext) tags.push_back(o->GetTypeTag());
  // By layer, each layer in the order the objects were added.
  EXPECT_EQ(tags, (std::vector<int>{0, 2, 8, 9, 3, 4, 1, 7, 5, 6}));
  // Page width and vertical margin travel in the header and survive the round trip.
  EXPECT_EQ(back->m_nPageWidth, 4100);
  EXPECT_EQ(back->m_nMarginY, 150);
}

TEST_F(GraphicsFile, LayersKeepInsertionOrderAndGroupsRoundTrip) {
  CGraphicsDoc doc;
  POINT seg[] = {{0, 0}, {1, 1}};
  auto* p = new CLines(5, seg, 2, 0, 1);
  auto* q = new CLines(5, seg, 2, 0, 2);
  auto* r = new CLines(5, seg, 2, 0, 3);
  auto* low = new CLines(1, seg, 2, 0, 4);
  doc.AddObject(p);
  doc.AddObject(q);
  doc.AddObject(r);
  doc.AddObject(low);
  // The group link is set by hand after adding: p and r are in one group, and q, between them in
  // the list, is not.
  p->m_pNextInGroup = r;
  r->m_pPrevInGroup = p;
  std::vector<int> widths;
  for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext) widths.push_back(static_cast<CLines*>(o)->m_nWidth);
  // `low` was added last but has the lowest layer, so it comes first; the three layer-5 lines keep
  // their adding order.
  EXPECT_EQ(widths, (std::vector<int>{4, 1, 2, 3}));

  std::string bytes = doc.GetFileBytes();
  auto back = Load(bytes);
  std::vector<int> groups;
  for (CGraphObject* o = back->GetFirstObject(); o; o = o->m_pNext) groups.push_back(o->m_nGroup);
  // After reading, the grouped pair gets group number 0 and the ungrouped objects -1.
  EXPECT_EQ(groups, (std::vector<int>{-1, 0, -1, 0}));
  // `bp` is the second object (p) and `br` the fourth (r); the links must join these loaded
  // objects, not the originals.
  CGraphObject* bp = back->GetFirstObject()->m_pNext;
  CGraphObject* br = bp->m_pNext->m_pNext;
  EXPECT_EQ(bp->m_pNextInGroup, br);
  EXPECT_EQ(br->m_pPrevInGroup, bp);
  EXPECT_EQ(bp->m_pNext->m_pNextInGroup, nullptr);
}

// Older files: text as UTF-8 before 355, no background mode before 276, scales
// with 32-bit unsigned numbers and no flags before 269.
TEST_F(GraphicsFile, OlderVersionsRead) {
  // Builds a 27-byte file header: signature, a zero byte, the version low byte first, then five
  // ints whose last is the object count.
  auto header = [](uint16_t version, int count) {
    CGrsWriter w;
    w.bytes = "sgr1";
    w.Byte(0);
    w.Byte(uint8_t(version));
    w.Byte(uint8_t(version >> 8));
    for (int v : {3800, 5540, 200, 200, count}) w.Int(v);
    return w;
  };
  // Each version sits just below one threshold (269, 276, 355), so 268 lacks all three features,
  // 275 has 64-bit numbers and flags but no mode, and 354 has everything except UTF-16 text.
  for (uint16_t version : {268, 275, 354}) {
    SCOPED_TRACE(version);
    CGrsWriter w = header(version, 2);
    // A text: family, UTF-8 length and bytes, box, height, colour, [mode].
    w.Byte(5); w.Int(3); w.Int(-1); w.Byte(0);
    w.Byte(0); w.Int(5); w.bytes += "\xC3\xA9t\xC3\xA9"; w.Point({1, 2}); w.Point({30, 72}); w.Int(70); w.Rgb(0x112233);
    if (version >= 276) w.Int(TRANSPARENT);
    // A scale: family, origin, height, numbers, colour, length, offset, [flags].
    w.Byte(8); w.Int(0); w.Int(-1); w.Byte(0);
    w.Byte(1); w.Point({0, 0}); w.Int(70);
    if (version >= 269) { w.Int64(3000000000LL); w.Int64(4000000000LL); }
    else { w.Int(int32_t(3000000000u)); w.Int(int32_t(4000000000u)); }
    w.Rgb(0); w.Int(1000); w.Int(20);
    if (version >= 269) w.Byte(CLinearNumbers::kVertical);
    std::unique_ptr<CGraphicsDoc> doc;
    ASSERT_NO_THROW(doc = Load(w.bytes));
    auto* text = dynamic_cast<CText*>(doc->GetFirstObject());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_text, u"\u00e9t\u00e9");
    // A file without a background mode reads as `OPAQUE`.
    EXPECT_EQ(text->m_nBkMode, version >= 276 ? TRANSPARENT : OPAQUE);
    EXPECT_EQ(text->m_colour, 0x112233u);
    auto* scale = dynamic_cast<CLinearNumbers*>(doc->GetFirstObject()->m_pNext);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->m_first, 3000000000LL);
    EXPECT_EQ(scale->m_last, 4000000000LL);
    EXPECT_EQ(scale->m_flags, version >= 269 ? CLinearNumbers::kVertical : 0);
  }
  // A version above those that read is refused with the version exception, not the invalid-file
  // one.
  CGrsWriter newer = header(356, 0);
  EXPECT_THROW(Load(newer.bytes), CVersionFileException);
}

// Damaged files derived from a saved plot are refused, before anything huge is allocated.
TEST_F(GraphicsFile, DamagedFilesAreRefused) {
  CGraphicsDoc doc;
  FillEveryKind(doc);
  const std::string good = doc.GetFileBytes();
  // Finds an object's file offset by writing each earlier object again. Every object takes a
  // 10-byte header (tag byte, two ints, a byte) plus its body, starting after the 27-byte file
  // header. Every tag looked up here is present in `FillEveryKind`'s output.
  auto find = [&](uint8_t tag) {
    // Offset of the first object with this tag.
    size_t at = 27;
    for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext) {
      CGrsWriter w;
      o->Write(w);
      if (o->GetTypeTag() == tag) return at;
      at += 10 + w.bytes.size();
    }
    return std::string::npos;
  };
  // The patch helpers take the string by value and return a changed copy, so `good` itself stays
  // intact.
  auto patchInt = [](std::string s, size_t at, int32_t v) {
    std::memcpy(&s[at], &v, 4);
    return s;
  };
  auto patchDouble = [](std::string s, size_t at, double v) {
    std::memcpy(&s[at], &v, 8);
    return s;
  };
  auto patchInt64 = [](std::string s, size_t at, int64_t v) {
    std::memcpy(&s[at], &v, 8);
    return s;
  };
  const size_t arc = find(1), lines = find(4), circText = find(7), lin = find(8), circ = find(9), text = find(5);
  // Arc body after the header (10): pen 3, brush 3, width 4, band 4, centre 8, radius 8, start 8, end 8.
  const size_t arcRadius = arc + 10 + 22, arcStart = arcRadius + 8, arcEnd = arcStart + 8;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Offsets used below: 23 is the header's object count; lines+10 is the point count right after
  // the object header. text+11 is the string length after the family byte, and arc+10+10 is the
  // band width after pen 3, brush 3 and width 4. lin+10+1+8+4 is the scale's first number after
  // the family byte, the 8-byte origin and the 4-byte height.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"shorter than a header", good.substr(0, 6)},
      {"cut short", good.substr(0, good.size() - 3)},
      {"object count above the length", patchInt(good, 23, 1 << 30)},
      {"negative object count", patchInt(good, 23, -1)},
      {"unknown tag", [&] { std::string s = good; s[27] = 42; return s; }()},
      {"point count above the bytes left", patchInt(good, lines + 10, 0x10000000)},
      {"negative point count", patchInt(good, lines + 10, -5)},
      {"string longer than the file", patchInt(good, text + 11, 0x7FFFFFF0)},
      {"NaN angle", patchDouble(good, arcStart, nan)},
      {"radius 0", patchDouble(good, arcRadius, 0)},
      {"radius beyond 2^28", patchDouble(good, arcRadius, 1e9)},
      {"band width beyond 2^28", patchInt(good, arc + 10 + 10, 1 << 29)},
      {"end angle before start", patchDouble(good, arcEnd, -3.0)},
      {"end angle more than 6.3 after start", patchDouble(good, arcEnd, 10.0)},
      {"circular text radius infinite", patchDouble(good, circText + 10 + 4 + 10 + 8, INFINITY)},
      {"circular scale end before start", patchDouble(good, circ + 10 + 32 + 16, -2.0)},
      {"scale first above last", patchInt64(good, lin + 10 + 1 + 8 + 4, 6000000000LL)},
      {"logarithmic scale first below 1", patchInt64(good, lin + 10 + 1 + 8 + 4, 0)},
  };
  // Reading must fail with `CInvalidFileException` whose text names plot.grs. A read that succeeds
  // records a failure, and any other exception type escapes and fails the test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Load(c.bytes);
      ADD_FAILURE() << "read";
    } catch (const CInvalidFileException& e) {
      EXPECT_NE(e.GetErrorText().find(u"plot.grs"), std::u16string::npos);
    }
  }
  // The unpatched file reads, so each refusal above comes from its patch.
  EXPECT_NO_THROW(Load(good));
}

TEST_F(GraphicsFile, SaveGoesThroughTheDocument) {
  CGraphicsDoc doc;
  FillEveryKind(doc);
  // The file starts as "old", so the saved bytes must replace it completely to equal
  // `GetFileBytes`.
  ScratchFile file(std::string("old"), "saved.grs");
  EXPECT_TRUE(doc.OnSaveDocument(file.Path()));
  auto bytes = ReadAllBytes(file.Path());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), doc.GetFileBytes());
  CInputFile in(file.Path());
  in.TakeLength();
  EXPECT_EQ(in.DetectFileType(), kFileGraphics);
  // A folder that does not exist makes the save return false rather than throw.
  EXPECT_FALSE(doc.OnSaveDocument("/nonexistent-folder/x.grs"));
}

}  // namespace

namespace {

// Every cut and every single-byte change of a saved drawing either reads or
// is refused with the file's message: no crash, hang or runaway allocation
// (the sanitizer build runs this too).
TEST_F(GraphicsFile, EveryCutAndByteChangeIsReadOrRefused) {
  CGraphicsDoc doc;
  FillEveryKind(doc);
  const std::string good = doc.GetFileBytes();
  int refused = 0, read = 0;
  ScratchFile file(std::string(), "plot.grs");
  // Rewrites the same scratch file for every attempt. Only `CInvalidFileException` counts as
  // refused; any other exception propagates out of the test.
  auto attempt = [&](const std::string& bytes) {
    FILE* f = std::fopen(file.Path().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    try {
      LoadPath(file.Path());
      ++read;
    } catch (const CInvalidFileException&) {
      ++refused;
    }
  };
  // Every prefix, from the empty file to one byte short.
  for (size_t n = 0; n < good.size(); ++n) attempt(good.substr(0, n));
  EXPECT_EQ(read, 0);  // a cut file always lacks something
  // Each byte is set in turn to 0x80 and to 0xFF: twice the file size in attempts. More than the
  // file size must be refused, yet some changes, such as a colour byte, must still read.
  for (size_t i = 0; i < good.size(); ++i)
    for (uint8_t v : {uint8_t(0x80), uint8_t(0xFF)}) {
      std::string bytes = good;
      bytes[i] = char(v);
      attempt(bytes);
    }
  EXPECT_GT(refused, int(good.size()));
  EXPECT_GT(read, 0);
}

}  // namespace

// Builders add long runs of one layer; however the adds alternate, and after
// RemoveAll, the list stays sorted by layer with each layer in adding order.
TEST_F(GraphicsFile, AddingKeepsLayerOrderWhateverTheSequence) {
  const std::vector<std::vector<int>> runs = {
      {1, 1, 0, 2, 1, 0, 2, 2, 1, 3, 0, 1}, {2, 2, 2, 1, 1, 0, 0}, {0, 0, 1, 1, 2, 2}, {3, -1, 3, -1, 0}};
  CGraphicsDoc doc;
  POINT seg[] = {{0, 0}, {1, 1}};
  for (const std::vector<int>& layers : runs) {
    // Clearing between runs checks that ordering still holds after `RemoveAll`.
    doc.RemoveAll();
    std::vector<std::pair<int, int>> expected;  // (layer, id)
    for (int id = 0; id < int(layers.size()); ++id) {
      doc.AddObject(new CLines(layers[size_t(id)], seg, 2, 0, id));
      expected.emplace_back(layers[size_t(id)], id);
    }
    // A stable sort by layer keeps ties in adding order, which is the order the list must show;
    // the width serves as the object's id.
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<std::pair<int, int>> got;
    for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext)
      got.emplace_back(o->m_nLayer, static_cast<CLines*>(o)->m_nWidth);
    EXPECT_EQ(got, expected);
  }
  // A file's objects stand in the file's order, sorted by layer or not; one
  // added afterwards goes behind every object of its layer or a lower one
  // met before the first of a higher layer.
  struct Loaded {
    std::vector<int> fileLayers;
    int added;
    std::vector<int> want;  // the layers in list order, the added one as 10 + its layer
  } loaded[] = {
      {{0, 1, 1, 2}, 1, {0, 1, 1, 11, 2}},
      {{0, 1, 2}, 3, {0, 1, 2, 13}},
      {{2, 0, 1}, 1, {11, 2, 0, 1}},
      {{0, 2, 1}, 1, {0, 11, 2, 1}},
  };
  for (const Loaded& c : loaded) {
    CGraphicsDoc source;
    // All objects are added on layer 0 so they stay in adding order. Their layers are then
    // rewritten in place, so the file stores them unsorted.
    for (int layer : c.fileLayers) source.AddObject(new CLines(0, seg, 2, 0, layer));
    CGraphObject* o = source.GetFirstObject();
    for (int layer : c.fileLayers) o->m_nLayer = layer, o = o->m_pNext;
    auto back = Load(source.GetFileBytes());
    // The added line's width, 10 plus its layer, tells it apart. For {2, 0, 1} adding layer 1: the
    // first object is already higher, so the new one goes in front, giving {11, 2, 0, 1}.
    back->AddObject(new CLines(c.added, seg, 2, 0, 10 + c.added));
    std::vector<int> got;
    for (CGraphObject* x = back->GetFirstObject(); x; x = x->m_pNext) got.push_back(static_cast<CLines*>(x)->m_nWidth);
    EXPECT_EQ(got, c.want);
  }
}

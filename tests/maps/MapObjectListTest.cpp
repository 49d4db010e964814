// The object lists of laid-out maps, kept as digests: a map of a real
// plasmid and of a seeded random 20 kb sequence with every shipped enzyme,
// and a made-up map with ranges, each linear and circular. Any change in
// which objects a layout makes, where, in what order or with what click
// data changes the digest. The label measures are fixed numbers, so the
// digests do not depend on the fonts of the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "maps/MapLayout.h"
#include "maps/REMapWindow.h"
#include "platform/core/Text.h"
#include "MapTestSupport.h"
#include "support/TestApp.h"

namespace {

// Widths that depend on the letters, as a proportional font's do.
class FixedMetrics : public CMapMetrics {
 public:
  int LabelLineHeight() override { return 79; }
  int LabelWidth(const std::u16string& text) override {
    int w = 0;
    for (char16_t c : text) w += c == u'I' || c == u'i' || c == u'l' ? 16 : c == u'M' || c == u'W' ? 58 : 39;
    return w;
  }
  int CodeCharWidth() override { return 42; }
  int CodeLineHeight() override { return 79; }
};

class ScopedMetrics {
 public:
  explicit ScopedMetrics(CMapMetrics* m) : m_old(SetMapMetrics(m)) {}
  ~ScopedMetrics() { SetMapMetrics(m_old); }

 private:
  CMapMetrics* m_old;
};

struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const std::string& s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  }
  void Int(int64_t v) {
    CGrsWriter w;
    w.Int64(v);
    Bytes(w.bytes);
  }
};

struct ListDigest {
  std::string hex;
  size_t objects = 0;
};

// Everything that makes an object: its kind, layer, group, hidden flag,
// what it stands for (an index into sources, -1 for nothing) and the body it
// writes to a graphics file (coordinates, texts, colours, pens, fonts).
// Also the page, the margins and the current source.
ListDigest DigestOf(CMapDoc& doc, const std::vector<const CGraphicSource*>& sources) {
  auto indexOf = [&](const CGraphicSource* s) -> int64_t {
    if (!s) return -1;
    for (size_t i = 0; i < sources.size(); ++i)
      if (sources[i] == s) return int64_t(i);
    return -2;
  };
  Fnv f;
  ListDigest d;
  f.Int(doc.m_nPageWidth);
  f.Int(doc.m_nPageHeight);
  f.Int(doc.m_nMarginX);
  f.Int(doc.m_nMarginY);
  f.Int(indexOf(doc.m_pCurrentSource));
  for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext, ++d.objects) {
    CGrsWriter body;
    o->Write(body);
    f.Int(o->GetTypeTag());
    f.Int(o->m_nLayer);
    f.Int(o->m_nGroup);
    f.Int(o->m_bHidden);
    f.Int(indexOf(o->m_pClickData));
    f.Int(int64_t(body.bytes.size()));
    f.Bytes(body.bytes);
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(f.h));
  d.hex = buf;
  return d;
}

std::string RandomBases(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, 'A');
  for (char& c : s) c = "ACGT"[rng() % 4];
  return s;
}

ListDigest RestrictionMapDigest(const std::string& bases, bool circular) {
  CREMapDoc doc;
  doc.SetRecord(SearchRecord(bases, circular, ShippedDatabase()));
  std::vector<const CGraphicSource*> sources;
  for (const CRESite& s : doc.GetRecord()->m_Sites) sources.push_back(&s);
  doc.LayoutMap();
  return DigestOf(doc, sources);
}

// Ranges with labels and cut sites, in position order, over 50 kb.
struct Feature {
  int64_t start, end;
  int width;
  std::u16string label;
};

class FeatureIterator : public CMapIterator {
 public:
  explicit FeatureIterator(const std::vector<Feature>& f) : m_features(f), m_sources(f.size()) {}
  void First() override { m_i = 0; Report(m_i++); }
  void Next() override { Report(m_i++); }
  void Last() override { m_i = int(m_features.size()) - 1; Report(m_i); }
  void Prev() override { Report(--m_i); }
  std::vector<const CGraphicSource*> Sources() const {
    std::vector<const CGraphicSource*> out;
    for (const CGraphicSource& s : m_sources) out.push_back(&s);
    return out;
  }

 private:
  void Report(int i) {
    if (i < 0 || i >= int(m_features.size())) {
      m_nStart = m_nEnd = -1;
      return;
    }
    m_nStart = m_features[size_t(i)].start;
    m_nEnd = m_features[size_t(i)].end;
    m_nLabelWidth = m_features[size_t(i)].width;
    m_pszLabel = m_features[size_t(i)].label.c_str();
    m_pClickData = &m_sources[size_t(i)];
  }
  const std::vector<Feature>& m_features;
  std::vector<CGraphicSource> m_sources;
  int m_i = 0;
};

class FeatureDoc : public CMapDoc {
 public:
  explicit FeatureDoc(int64_t length, bool circular) : m_seq(std::string(size_t(length), 'A').c_str()) {
    m_seq.m_bCircular = circular;
  }
  CNucSequenceBase* GetSequence() override { return &m_seq; }
  CNucSequence m_seq;
};

std::vector<Feature> MadeUpFeatures() {
  std::mt19937 rng(49);
  std::vector<Feature> f;
  const int64_t length = 50000;
  for (int i = 0; i < 600; ++i) {
    const int64_t p = int64_t(rng() % length);
    const bool range = rng() % 4 == 0;
    const int64_t e = range ? std::min<int64_t>(length, p + 50 + int64_t(rng() % 3000)) : p;
    std::u16string label = range && rng() % 5 == 0 ? u"" : u"f" + Utf8ToUtf16(std::to_string(i));
    f.push_back({p, e, int(20 + rng() % 300), label});
  }
  std::stable_sort(f.begin(), f.end(), [](const Feature& a, const Feature& b) { return a.start < b.start; });
  return f;
}

ListDigest MadeUpDigest(bool circular) {
  const std::vector<Feature> features = MadeUpFeatures();
  FeatureDoc doc(50000, circular);
  FeatureIterator it(features);
  if (circular)
    doc.LayoutCircular(it, 7);
  else
    doc.LayoutLinear(it, 7);
  return DigestOf(doc, it.Sources());
}

TEST(MapObjectList, LayoutsMakeTheKnownObjectsInTheKnownOrder) {
  EnsureTestApp();
  FixedMetrics metrics;
  ScopedMetrics scoped(&metrics);
  const std::string plasmid = OriginBases("genbank/pBAD30.gb");
  const std::string random = RandomBases(20000, 20);
  struct Case {
    const char* what;
    ListDigest got;
    const char* want;
    size_t objects;
  } cases[] = {
      {"pBAD30 linear", RestrictionMapDigest(plasmid, false), "f45c43048171d16f", 16654},
      {"pBAD30 circular", RestrictionMapDigest(plasmid, true), "5554ad9f10b08053", 16708},
      {"random 20 kb linear", RestrictionMapDigest(random, false), "bb8188e7010bdb3e", 68946},
      {"random 20 kb circular", RestrictionMapDigest(random, true), "187f5ceb25a7ae96", 68992},
      {"made-up ranges and sites linear", MadeUpDigest(false), "fbd2c6b7df084fee", 1130},
      {"made-up ranges and sites circular", MadeUpDigest(true), "b2e7a373c782b610", 1130},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.hex, c.want) << c.what;
    EXPECT_EQ(c.got.objects, c.objects) << c.what;
  }
}

}  // namespace

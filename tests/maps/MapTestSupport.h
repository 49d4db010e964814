// Helpers of the map tests: real records, the shipped database, and the
// label and leader objects of a laid-out map.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "maps/GraphicsDoc.h"
#include "maps/MapLayout.h"
#include "seqdata/REDatabase.h"
#include "seqdata/RestrictionMap.h"
#include "seqdata/OriginReader.h"
#include "support/TestData.h"

// The bases of a GenBank record's ORIGIN section, upper case.
inline std::string OriginBases(const std::string& relative) { return ReadOriginBases(relative); }

inline CREDatabase& ShippedDatabase() {
  static CREDatabase* db = [] {
    auto* d = new CREDatabase;
    EXPECT_TRUE(d->Load(TESSARIN_SHIPPED_REB, false));
    return d;
  }();
  return *db;
}

// A record searched with every shipped enzyme.
inline std::unique_ptr<CRestrictionMap> SearchRecord(const std::string& bases, bool circular, CREDatabase& db) {
  CNucSequence seq(bases.c_str());
  seq.m_bCircular = circular;
  auto record = std::make_unique<CRestrictionMap>();
  record->Search(db, seq, u"test", 0, seq.GetLength(), u"", 0);
  return record;
}

struct Box {
  int left, top, right, bottom;
  bool Overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

// The site labels (texts with click data) and the leaders (lines) in
// document order, each label with the box it takes: as wide as its text,
// one label line high.
struct MapObjects {
  std::vector<CText*> labels;
  std::vector<CLines*> leaders;
};

inline MapObjects CollectMapObjects(CGraphicsDoc& doc, COLORREF leaderColour) {
  MapObjects out;
  for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext) {
    if (auto* t = dynamic_cast<CText*>(o); t && t->m_pClickData) out.labels.push_back(t);
    if (auto* l = dynamic_cast<CLines*>(o); l && l->m_colour == leaderColour && l->m_points.size() >= 3)
      out.leaders.push_back(l);
  }
  return out;
}

inline Box LabelBox(const CText* t, int hi) {
  return Box{t->m_pos.x, t->m_pos.y, t->m_extent.x, t->m_pos.y + hi};
}

// Helpers of the restriction analysis tests.
#pragma once

#include <string>
#include <vector>

#include "seqdata/REDatabase.h"
#include "support/TestData.h"

// The database the build made from the shipped REBASE file.
inline void LoadShipped(CREDatabase& db) {
  ASSERT_TRUE(db.Load(TESSARIN_SHIPPED_REB, false));
}

inline std::string Bytes(const CREDatabase& db) {
  ScratchFile file(std::string(), "out.reb");
  const_cast<CREDatabase&>(db).Save(file.Path());
  std::vector<uint8_t> b = ReadAllBytes(file.Path());
  return std::string(b.begin(), b.end());
}

// An enzyme as the search sees it, without the database's bookkeeping.
inline CREnzyme Enzyme(const char16_t* name, const char* site, int top, int bottom) {
  CREnzyme e(name, site);
  e.m_nTopCut = top;
  e.m_nBottomCut = bottom;
  return e;
}

inline std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The restriction site search in its plain form: every enzyme tried at every
// position, on one thread. The fast search is checked and timed against it.
#pragma once

#include "seqdata/RestrictionMap.h"

class CRestrictionMapEveryPosition : public CRestrictionMap {
 public:
  // The record Search makes, found the slow way.
  void SearchEveryPosition(CREDatabase& db, const CNucSequenceBase& seq, const std::u16string& title, int64_t from,
                           int64_t to, const std::u16string& currentGroup, int64_t offset);
};

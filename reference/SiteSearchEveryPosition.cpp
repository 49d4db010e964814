/*
 * Finds restriction sites by trying each chosen enzyme at each position of its range, one position
 * at a time on the calling thread. It uses the CRestrictionMap steps in order: TakeSequence,
 * ChooseEnzymes, StartRange, StrandAt and MakeSite for every position. Then it sorts the sites,
 * stamps each with its enzyme's count and calls FinishSearch.
 */
#include "reference/SiteSearchEveryPosition.h"

#include <algorithm>

void CRestrictionMapEveryPosition::SearchEveryPosition(CREDatabase& db, const CNucSequenceBase& seq,
                                                       const std::u16string& title, int64_t from, int64_t to,
                                                       const std::u16string& currentGroup, int64_t offset) {
  if (!TakeSequence(seq, title, from, to, offset)) return;
  auto chosen = ChooseEnzymes(db, currentGroup);
  for (auto [e, dbEnzyme] : chosen) {
    if (e->GetSiteLength() == 0) continue;
    int64_t first, last;
    StartRange(*e, from, to, first, last);
    for (int64_t p = first; p <= last; ++p) {
      const int strand = StrandAt(*e, p);
      CRESite s;
      // A strand of 0 means no site at p; MakeSite may still refuse one, and only sites it accepts
      // are kept and counted for the enzyme.
      if (!strand || !MakeSite(*e, p, strand, from, to, s)) continue;
      m_Sites.push_back(s);
      ++e->m_nSiteCount;
    }
  }
  // Equal cuts keep their order: database order, then along the sequence.
  std::stable_sort(m_Sites.begin(), m_Sites.end(),
                   [](const CRESite& a, const CRESite& b) { return a.m_nTopCut < b.m_nTopCut; });
  // An enzyme's count is final only after every enzyme has been walked, so the stamping must
  // follow the loop.
  for (CRESite& site : m_Sites) site.m_nEnzymeSiteCount = site.m_pEnzyme->m_nSiteCount;
  FinishSearch(chosen);
}

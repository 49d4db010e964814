// Which entry of the vector list trims each end of a read, given the search
// that finds an entry's best match: the program passes its bounded
// searches; the tests pass a walk over every position, which must choose
// the same.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "seqdata/Alignment.h"
#include "seqdata/Residues.h"
#include "seqdata/Sequence.h"
#include "seqdata/VectorSeqs.h"

namespace vector_trim {
inline bool Applies(const CVectorSeq& e, const CNucSequenceBase& read) {
  return e.m_bEnabled && !e.m_bases.IsEmpty() && e.m_bAdapter == read.m_bShortRead;
}

// The reverse complement of an entry's bases, made here so that the shared
// list is never changed and several reads can be trimmed at once.
inline std::string RevComp(const CNucSequence& bases) {
  std::string_view v = bases.GetResidueView();
  std::string out(v.rbegin(), v.rend());
  for (char& c : out) c = Complement(c);
  return out;
}
}  // namespace vector_trim

// match5(read, vector, lastUsefulEnd) -> CVectorMatch, as MatchVectorAt5Prime.
template <class Match5>
CVectorTrim ChooseVectorTrim5(const CNucSequenceBase& read, const CVectorSeqs& list, const Match5& match5) {
  using namespace vector_trim;
  if (read.IsEmpty() || list.IsEmpty()) return {};
  CVectorTrim best;
  int64_t bestScore = -1;
  int64_t status = -1;
  auto consider = [&](const CVectorSeq& e, std::string_view bases) {
    int64_t n = static_cast<int64_t>(bases.size());
    // Matches ending past these places are refused below; the search need
    // not look for them.
    int64_t lastUseful = INT64_MAX;
    if (e.m_nLocation == CVectorSeq::kEnd5Anchored) lastUseful = 10 * n / 9;
    if (!read.m_bShortRead) lastUseful = std::min<int64_t>(lastUseful, 199);
    CVectorMatch m = match5(read, bases, lastUseful);
    if (m.m_nScore < 0 || m.m_nPos < 0) return;
    if (e.m_nLocation == CVectorSeq::kEnd5Anchored && m.m_nPos > 10 * n / 9) return;
    if (!read.m_bShortRead && m.m_nPos >= 200) return;
    if (m.m_nScore <= bestScore) return;
    bestScore = m.m_nScore;
    best = {m.m_nPos + 1, e.m_nId};
  };
  for (int64_t i = 0; i < list.GetCount(); ++i) {
    const CVectorSeq& e = list.GetAt(i);
    // Only the three 5' locations; a damaged file may hold any other number.
    if (!Applies(e, read) || (e.m_nLocation != CVectorSeq::kEnd5 && e.m_nLocation != CVectorSeq::kEnd5Anchored &&
                              e.m_nLocation != CVectorSeq::kEnd5Or3))
      continue;
    status = -2;
    consider(e, e.m_bases.GetResidueView());
    if (!e.m_bAdapter && e.m_nLocation == CVectorSeq::kEnd5Or3) consider(e, RevComp(e.m_bases));
  }
  if (best.m_nPos >= 0) return best;
  return {status, -1};
}

// match3(read, from, vector) -> CVectorMatch, as MatchVectorAt3Prime.
template <class Match3>
CVectorTrim ChooseVectorTrim3(const CNucSequenceBase& read, int64_t from, const CVectorSeqs& list,
                              const Match3& match3) {
  using namespace vector_trim;
  CVectorTrim best;
  int64_t bestScore = -1;
  from = std::max<int64_t>(from, 0);
  auto consider = [&](const CVectorSeq& e, std::string_view bases, bool reverse) {
    CVectorMatch m = match3(read, from, bases);
    if (m.m_nPos < 0 || (reverse && m.m_nPos == 0)) return;
    if (m.m_nScore <= bestScore) return;
    bestScore = m.m_nScore;
    best = {from + m.m_nPos, e.m_nId};
  };
  for (int64_t i = 0; i < list.GetCount(); ++i) {
    const CVectorSeq& e = list.GetAt(i);
    if (!Applies(e, read) || (e.m_nLocation != CVectorSeq::kEnd3 && e.m_nLocation != CVectorSeq::kEnd5Or3)) continue;
    consider(e, e.m_bases.GetResidueView(), false);
    if (!e.m_bAdapter && e.m_nLocation == CVectorSeq::kEnd5Or3) consider(e, RevComp(e.m_bases), true);
  }
  return best;
}

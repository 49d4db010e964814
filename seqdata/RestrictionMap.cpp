// The site search, the restriction fragments and the report texts.
#include "seqdata/RestrictionMap.h"

#include <algorithm>
#include <clocale>
#include <cctype>
#include <cmath>
#include <locale.h>

#include "platform/core/Text.h"

bool g_bSelectedEnzymesOnly = false;
std::function<std::time_t()> g_pfnReportClock = [] { return std::time(nullptr); };

std::u16string ReportTimeStamp() {
  std::time_t now = g_pfnReportClock ? g_pfnReportClock() : std::time(nullptr);
  std::tm local{};
  char buffer[129];
  if (!localtime_r(&now, &local)) return {};
  // The names of days and months as the reports have always had them, in
  // English, whatever locale the windowing library set for the process.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  size_t n = c ? strftime_l(buffer, sizeof buffer, "%H:%M %A, %B %d, %Y", &local, c)
               : std::strftime(buffer, sizeof buffer, "%H:%M %A, %B %d, %Y", &local);
  return Utf8ToUtf16(std::string_view(buffer, n));
}

namespace {

std::u16string Number(int64_t v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

std::u16string RightAligned(int64_t v, size_t width) {
  std::u16string s = Number(v);
  if (s.size() < width) s.insert(0, width - s.size(), u' ');
  return s;
}

}  // namespace

// --- Search ---

void CRestrictionMap::Search(CREDatabase& db, const CNucSequenceBase& seq, const std::u16string& title, int64_t from,
                             int64_t to, const std::u16string& currentGroup, int64_t offset) {
  m_strTitle = title;
  static_cast<CNucSequenceBase&>(m_Sequence) = seq;
  m_Sequence.RemoveGaps(nullptr);
  m_nOffset = offset;
  const int64_t L = m_Sequence.GetLength();
  from = std::max<int64_t>(0, from);
  to = std::min(to, L);
  if (to <= from) return;

  m_Sites.clear();
  m_Enzymes.clear();
  const bool circular = m_Sequence.m_bCircular;
  for (CREnzyme& dbEnzyme : db.m_Enzymes) {
    dbEnzyme.m_nSiteCount = -1;
    bool chosen = currentGroup.empty() ? (!g_bSelectedEnzymesOnly || (dbEnzyme.m_nFlags & kRETicked))
                                       : db.IsInGroup(dbEnzyme, currentGroup, g_bSelectedEnzymesOnly);
    if (!chosen) continue;
    m_Enzymes.push_back(dbEnzyme);
    CREnzyme& e = m_Enzymes.back();
    e.m_nSiteCount = 0;
    const int64_t S = e.GetSiteLength();
    if (S == 0) continue;
    if (circular) {
      // Every start once; the region test on the folded cuts decides, so a
      // site across the origin is never found twice.
      for (int64_t p = 0; p < L; ++p) TestSiteAt(e, p, from, to);
    } else {
      // How far a cut can lie from the site's start, on either strand.
      const int64_t t = e.m_nTopCut, b = e.m_nBottomCut;
      int64_t low = std::min(t, b), high = std::max(t, b);
      if (!e.IsPalindromic()) {
        low = std::min({low, S - t, S - b});
        high = std::max({high, S - t, S - b});
      }
      int64_t first = std::max<int64_t>(0, from - high);
      int64_t last = std::min(L - S, to - low);
      for (int64_t p = first; p <= last; ++p) TestSiteAt(e, p, from, to);
    }
    dbEnzyme.m_nSiteCount = e.m_nSiteCount;
  }
  for (CRESite& site : m_Sites) site.m_nEnzymeSiteCount = site.m_pEnzyme->m_nSiteCount;
  m_Sites.sort([](const CRESite& a, const CRESite& b) { return a.m_nTopCut < b.m_nTopCut; });

  size_t room = 1;
  for (const CREnzyme& e : m_Enzymes)
    if (e.m_nSiteCount == 0) room += e.m_strName.size() + 2;
  m_strNonCutters.clear();
  m_strNonCutters.reserve(room);
  for (const CREnzyme& e : m_Enzymes)
    if (e.m_nSiteCount == 0) m_strNonCutters += e.m_strName + u"\r\n";
}

void CRestrictionMap::TestSiteAt(CREnzyme& enzyme, int64_t p, int64_t from, int64_t to) {
  const int64_t S = enzyme.GetSiteLength();
  const char* site = enzyme.GetSite();
  int strand;
  if (p >= 0 && p + S <= m_Sequence.GetLength()) {
    // The common case, inside the sequence: no wrapping to consider.
    strand = m_Sequence.MatchForward(p, site, S)                               ? 1
             : !enzyme.IsPalindromic() && m_Sequence.MatchReverse(p, site, S) ? 2
                                                                               : 0;
  } else {
    strand = m_Sequence.MatchSiteAt(p, !enzyme.IsPalindromic(), site, S);
  }
  if (!strand) return;
  CRESite s;
  s.m_bCircular = m_Sequence.m_bCircular;
  if (strand == 1) {
    s.m_nTopCut = p + enzyme.m_nTopCut;
    s.m_nBottomCut = p + enzyme.m_nBottomCut;
  } else {
    // On the minus strand the enzyme's bottom cut is the plus strand's cut.
    s.m_nTopCut = p + S - enzyme.m_nBottomCut;
    s.m_nBottomCut = p + S - enzyme.m_nTopCut;
  }
  s.m_nStart = p;
  const int64_t L = m_Sequence.GetLength();
  if (s.m_bCircular && L > 0) {
    int64_t shift = 0;
    if (s.m_nTopCut < 0)
      shift = ((-s.m_nTopCut + L - 1) / L) * L;
    else if (s.m_nTopCut > L)
      shift = -((s.m_nTopCut - 1) / L) * L;
    s.m_nTopCut += shift;
    s.m_nBottomCut += shift;
    s.m_nStart += shift;
  }
  auto fold = [&](int64_t c) {
    if (!s.m_bCircular || L == 0) return c;
    c %= L;
    return c < 0 ? c + L : c;
  };
  int64_t top = fold(s.m_nTopCut), bottom = fold(s.m_nBottomCut);
  if (!(from <= top && top < to) && !(from <= bottom && bottom < to)) return;
  s.m_pEnzyme = &enzyme;
  m_Sites.push_back(s);
  ++enzyme.m_nSiteCount;
}

// --- Fragments ---

void CRestrictionMap::BuildFragments(std::vector<CREFragment>& fragments) const {
  fragments.clear();
  fragments.reserve(1024);
  const int64_t N = m_Sequence.GetLength();
  const bool circular = m_Sequence.m_bCircular;
  const CRESite* first = nullptr;
  const CRESite* last = nullptr;
  for (const CRESite& s : m_Sites) {
    if (s.m_bHidden) continue;
    if (!first) first = &s;
    last = &s;
  }
  if (!first) {
    if (!circular && N > 2) fragments.push_back({N, nullptr, nullptr});
    return;
  }
  const int64_t mF = first->GetMidpoint(), mG = last->GetMidpoint();
  if (circular) {
    if (N - mG + mF > 2) fragments.push_back({N - mG + mF, last, first});
  } else {
    if (mF > 2) fragments.push_back({mF, nullptr, first});
    if (N - mG > 2) fragments.push_back({N - mG, last, nullptr});
  }
  const CRESite* previous = first;
  bool after = false;
  for (const CRESite& s : m_Sites) {
    if (&s == first) {
      after = true;
      continue;
    }
    if (!after || s.m_bHidden) continue;
    int64_t length = s.GetMidpoint() - previous->GetMidpoint();
    if (length > 2) fragments.push_back({length, previous, &s});
    previous = &s;
  }
  std::sort(fragments.begin(), fragments.end(),
            [](const CREFragment& a, const CREFragment& b) { return a.m_nLength < b.m_nLength; });
}

// --- Report texts ---

std::u16string CRestrictionMap::CuttersReport(const std::u16string& title) {
  for (CREnzyme& e : m_Enzymes) e.m_nFlags &= static_cast<uint8_t>(~kRECutterMark);
  for (const CRESite& s : m_Sites)
    if (!s.m_bHidden) const_cast<CREnzyme*>(s.m_pEnzyme)->m_nFlags |= kRECutterMark;
  size_t room = 256 + title.size();
  for (const CREnzyme& e : m_Enzymes) room += e.m_strName.size() + 2;
  std::u16string text;
  text.reserve(room);
  text = FormatText(u"%s restriction enzyme cutters list.\r\nCreated %s.\r\n\r\n", {title, ReportTimeStamp()});
  for (const CREnzyme& e : m_Enzymes)
    if (e.m_nFlags & kRECutterMark) text += e.m_strName + u"\r\n";
  return text;
}

std::u16string CRestrictionMap::NonCuttersReport(const std::u16string& title) const {
  return FormatText(u"%s restriction enzyme non-cutters list.\r\nCreated %s.\r\n\r\n%s",
                    {title, ReportTimeStamp(), m_strNonCutters});
}

std::u16string CRestrictionMap::FragmentList(const std::u16string& title) const {
  std::vector<CREFragment> fragments;
  BuildFragments(fragments);
  size_t w = 0;
  if (!fragments.empty()) w = std::max<size_t>(6, 1 + Number(fragments.back().m_nLength).size());
  std::u16string text;
  text.reserve(std::max<size_t>(4096, 60 * fragments.size() + 40 + title.size()));
  text = FormatText(u"%s restriction fragment list.\r\nCreated %s.\r\n\r\n", {title, ReportTimeStamp()});
  if (w > 6) text.append(w - 6, u' ');
  text += u"Length   End type\r\n\r\n";
  for (const CREFragment& f : fragments) {
    text += RightAligned(f.m_nLength, w);
    text += u"   ";
    text += f.m_pLeft ? f.m_pLeft->m_pEnzyme->m_strName : u"<end>";
    text += u" - ";
    text += f.m_pRight ? f.m_pRight->m_pEnzyme->m_strName : u"<end>";
    text += u"\r\n";
  }
  return text;
}

std::u16string CRestrictionMap::FragmentMapHeading(const std::u16string& title) {
  return FormatText(u"%s logarithmic restriction fragment map.\nCreated %s.", {title, ReportTimeStamp()});
}

CFragmentMapLayout CRestrictionMap::LayoutFragmentMap(int32_t W, int32_t H, int32_t lp) const {
  CFragmentMapLayout map;
  std::vector<CREFragment> fragments;
  BuildFragments(fragments);
  if (fragments.empty()) return map;
  // Every length is at least 3, so every logarithm below is above 1.
  std::vector<int64_t> lengths;
  for (const CREFragment& f : fragments) lengths.push_back(f.m_nLength);
  double dmin = 999999999.9;
  for (size_t i = 1; i < lengths.size(); ++i) {
    double d = 1.0 / std::log(double(lengths[i - 1])) - 1.0 / std::log(double(lengths[i]));
    if (d != 0 && d < dmin) dmin = d;
  }
  const int64_t Lmin = lengths.front(), Lmax = lengths.back();
  // 2600960 = 5120 x 508: the two closest distinct fragments about 20 screen
  // pixels apart at 100%. 64-bit throughout: close long fragments make K huge.
  double k = 1.0 + std::trunc(2600960.0 / (std::max(lp, 1) * dmin));
  int64_t K = k > 9.0e15 ? int64_t(9.0e15) : int64_t(k);
  auto shifted = [&](double v) { return int64_t(std::floor(std::trunc(v) / 256.0)); };
  int64_t t = shifted(double(K) * (1.0 / std::log(double(Lmin)) - 1.0 / std::log(double(Lmax)))) + 4 * int64_t(H);
  if (t > 2700) K = int64_t(std::llround(double(K) * 2700.0 / double(t)));
  map.K = K;
  const int64_t base = 5 * int64_t(H) - shifted(double(K) / std::log(double(Lmax)));
  map.base = int32_t(base);
  auto y = [&](double length) { return base + shifted(double(K) / std::log(length)); };

  map.digits = int(Number(2 * Lmax - 1).size());
  int64_t previousTop = 0;
  bool any = false;
  static const int kSteps[3] = {4, 5, 4};
  int step = 0;
  for (int64_t A = 1; A <= 2 * Lmax - 1; A = A * kSteps[step++ % 3] / 2) {
    if (A < Lmin) continue;
    int64_t yA = shifted(double(K) / std::log(double(A))) - H / 2 + base;
    int64_t gap = A < Lmax ? 2 * int64_t(H) : int64_t(H);
    if (!any || previousTop - yA >= gap) {
      map.labels.push_back({A, RightAligned(A, size_t(map.digits)), int32_t(yA)});
      previousTop = yA;
      any = true;
      if (A >= Lmax) break;
    }
  }
  map.bandX = (map.digits + 4) * W;
  for (int64_t length : lengths) map.bands.push_back(int32_t(y(double(length))));
  map.pageHeight = int32_t(y(double(Lmin)) + H);
  return map;
}

void (*g_pfnDrawSiteDetail)(CRESite& site, CGraphicsDoc* zoomDoc, CNucSequenceBase* sequence) = nullptr;

namespace {
// Residues of the site that are not N: what the length limits count.
uint32_t SpecifiedLength(const CREnzyme& enzyme) {
  uint32_t n = 0;
  for (const char* p = enzyme.GetSite(); *p; ++p)
    if (std::toupper(static_cast<unsigned char>(*p)) != 'N') ++n;
  return n;
}
}  // namespace

void CRestrictionMap::ApplyLimits(uint32_t minLength, uint32_t maxLength, uint32_t minSites, uint32_t maxSites) {
  for (CRESite& site : m_Sites) {
    const uint32_t length = site.m_pEnzyme ? SpecifiedLength(*site.m_pEnzyme) : 0;
    const int64_t count = site.m_nEnzymeSiteCount;
    site.m_bHidden = length < minLength || (maxLength != 0 && maxLength < length) || count < int64_t(minSites) ||
                     (maxSites != 0 && int64_t(maxSites) < count);
  }
}

void CRestrictionMap::ShowAllSites() {
  for (CRESite& site : m_Sites) site.m_bHidden = false;
}

void CRestrictionMap::MeasureLabels(const std::function<int32_t(const std::u16string&)>& width) {
  for (CRESite& site : m_Sites)
    if (!site.m_bHidden && site.m_pEnzyme) site.m_nLabelWidth = width(site.m_pEnzyme->m_strName);
}

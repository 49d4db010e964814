// One restriction analysis: every site of the chosen enzymes on both strands
// of a gap-free copy of a sequence, linear or circular, sorted by the cut on
// the plus strand; the reports and the restriction fragments made from it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "seqdata/GraphicSource.h"
#include "platform/core/LargeBlockAllocator.h"
#include "seqdata/REDatabase.h"
#include "seqdata/Sequence.h"

class CGraphicsDoc;

struct CRESite;
// Draws a site's detail into the zoom document; set by the map windows (the
// drawing needs the graphics layer, which the sequence data does not link).
extern void (*g_pfnDrawSiteDetail)(CRESite& site, CGraphicsDoc* zoomDoc, CNucSequenceBase* sequence);

// One site. Positions are 0-based in the record's gap-free sequence; on a
// circular sequence they lie in 0..L.
struct CRESite final : CGraphicSource {
  CRESite() { m_pszHint = u"Click to zoom"; }
  void DrawDetail(CGraphicsDoc* zoomDoc, CNucSequenceBase* sequence) override {
    if (g_pfnDrawSiteDetail) g_pfnDrawSiteDetail(*this, zoomDoc, sequence);
  }
  int64_t m_nTopCut = 0;     // the plus strand is cut before this position
  int64_t m_nBottomCut = 0;  // the minus strand is cut before this position
  int64_t m_nStart = 0;      // first base of the site as matched on the plus strand
  const CREnzyme* m_pEnzyme = nullptr;  // the record's own copy of the enzyme
  int32_t m_nEnzymeSiteCount = 0;
  int32_t m_nLabelWidth = 0;
  bool m_bHidden = false;
  bool m_bCircular = false;

  // Where fragments are cut: the middle of the two cuts.
  int64_t GetMidpoint() const { return (m_nTopCut + m_nBottomCut) / 2; }
};

struct CREFragment {
  int64_t m_nLength = 0;
  const CRESite* m_pLeft = nullptr;   // null: the start of a linear sequence
  const CRESite* m_pRight = nullptr;  // null: its end
};

// The logarithmic fragment map in document units: where the scale labels,
// their ticks and the bands go. The graphics document is built from it.
struct CFragmentMapLayout {
  struct Label {
    int64_t value = 0;
    std::u16string text;  // right-aligned to the width of the largest value
    int32_t y = 0;        // top of the text; its tick is at y + H / 2
  };
  int64_t K = 0;
  int32_t base = 0;
  int digits = 0;
  std::vector<Label> labels;
  std::vector<int32_t> bands;  // one per fragment, shortest first
  int32_t bandX = 0;           // left end of every band; bands are 120 units long
  int32_t pageHeight = 0;
};

// The enzymes searched: all of the current group (false) or only its ticked
// ones (true); the analysis dialog sets it.
extern bool g_bSelectedEnzymesOnly;
// The clock of the reports' time stamps.
extern std::function<std::time_t()> g_pfnReportClock;
// "%H:%M %A, %B %d, %Y" of the report clock's local time.
std::u16string ReportTimeStamp();

class CEditView;

class CRestrictionMap {
 public:
  CRestrictionMap() = default;
  CRestrictionMap(const CRestrictionMap&) = delete;
  CRestrictionMap& operator=(const CRestrictionMap&) = delete;

  // Fills the record from db's enzymes (the current group's, or all) over
  // the region [from, to) of seq.
  void Search(CREDatabase& db, const CNucSequenceBase& seq, const std::u16string& title, int64_t from, int64_t to,
              const std::u16string& currentGroup, int64_t offset);

  // The map's limits: a site is hidden when its enzyme's site length (its
  // residues other than N) is below minLength or above a non-zero maxLength,
  // or the enzyme's number of sites here is below minSites or above a
  // non-zero maxSites. ShowAllSites shows every site again.
  void ApplyLimits(uint32_t minLength, uint32_t maxLength, uint32_t minSites, uint32_t maxSites);
  void ShowAllSites();
  // Stores the width of its enzyme's name in every visible site.
  void MeasureLabels(const std::function<int32_t(const std::u16string&)>& width);

  // Visible sites only. Sorted by length, shortest first.
  void BuildFragments(std::vector<CREFragment>& fragments) const;
  // The texts of the reports.
  std::u16string CuttersReport(const std::u16string& title);
  std::u16string NonCuttersReport(const std::u16string& title) const;
  std::u16string FragmentList(const std::u16string& title) const;
  // The text reports put into the edit view of a new text document, in the
  // report font (defined with the windows, in maps/).
  void WriteCuttersReport(CEditView* view, const std::u16string& title);
  void WriteNonCuttersReport(CEditView* view, const std::u16string& title) const;
  void WriteFragmentList(CEditView* view, const std::u16string& title) const;
  // The heading of the fragment map.
  static std::u16string FragmentMapHeading(const std::u16string& title);
  // The fragment map for a font of average character width W and line
  // height H, on a screen of lp dots per inch. No fragment: no labels, no bands.
  CFragmentMapLayout LayoutFragmentMap(int32_t W, int32_t H, int32_t lp) const;
  // The fragment map drawn into doc (defined with the windows, in maps/).
  void DrawFragmentMap(CGraphicsDoc* doc, const std::u16string& title) const;

  // Sorted by the top cut; filled by the search only, so pointers to sites stay.
  std::vector<CRESite, CLargeBlockAllocator<CRESite>> m_Sites;
  std::u16string m_strTitle;
  CNucSequence m_Sequence;
  std::u16string m_strNonCutters;
  int64_t m_nOffset = 0;
  // Copies of the enzymes searched, in database order; the sites point here,
  // so the record stays valid whatever later happens to the database.
  std::list<CREnzyme> m_Enzymes;

 protected:
  // The steps every search shares (the tests' plain search too).
  bool TakeSequence(const CNucSequenceBase& seq, const std::u16string& title, int64_t& from, int64_t& to,
                    int64_t offset);
  std::vector<std::pair<CREnzyme*, CREnzyme*>> ChooseEnzymes(CREDatabase& db, const std::u16string& currentGroup);
  void FinishSearch(const std::vector<std::pair<CREnzyme*, CREnzyme*>>& chosen);
  // The starts at which a site of the enzyme can have a cut in [from, to).
  void StartRange(const CREnzyme& e, int64_t from, int64_t to, int64_t& first, int64_t& last) const;
  // 1: the site on the plus strand at p, 2: on the minus strand, 0: none.
  int StrandAt(const CREnzyme& enzyme, int64_t p) const;
  // The site found at p; false when neither cut lies in [from, to).
  bool MakeSite(const CREnzyme& enzyme, int64_t p, int strand, int64_t from, int64_t to, CRESite& s) const;
};

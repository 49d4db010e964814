#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "platform/core/Text.h"
#include "maps/GraphicsView.h"
#include "maps/MapLayout.h"
#include "maps/REMapWindow.h"
#include "maps/RestrictionMapCommand.h"
#include "MapTestSupport.h"
#include "platform/EditView.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqWindows.h"
#include "assembly/model/ProjectModel.h"
#include "shell/EditDoc.h"
#include "shell/MainFrame.h"
#include "../shell/ShellRun.h"
#include "support/TestApp.h"

namespace {

CREnzyme Enzyme(const char16_t* name, const char* site, int top, int bottom) {
  CREnzyme e(name, site);
  e.m_nTopCut = top;
  e.m_nBottomCut = bottom;
  return e;
}

std::unique_ptr<CRestrictionMap> Search(std::vector<CREnzyme> enzymes, const std::string& bases, bool circular) {
  CREDatabase db;
  for (CREnzyme& e : enzymes) db.m_Enzymes.push_back(e);
  CNucSequence seq(bases.c_str());
  seq.m_bCircular = circular;
  auto record = std::make_unique<CRestrictionMap>();
  record->Search(db, seq, u"t", 0, seq.GetLength(), u"", 0);
  return record;
}

std::vector<std::pair<std::u16string, int64_t>> Walk(CMapIterator& it, bool backward) {
  std::vector<std::pair<std::u16string, int64_t>> out;
  for (backward ? it.Last() : it.First(); it.m_nStart != -1; backward ? it.Prev() : it.Next())
    out.emplace_back(it.m_pszLabel, it.m_nStart);
  return out;
}

// ---------------------------------------------------------------- the cursor

TEST(REMapIterator, SkipsHiddenSitesBothWays) {
  auto record = Search({Enzyme(u"EcoRI", "GAATTC", 1, 5), Enzyme(u"BamHI", "GGATCC", 1, 5)},
                       "AAGAATTCAAGGATCCAAAAGAATTCAAAAGGATCCAA", false);
  ASSERT_EQ(record->m_Sites.size(), 4u);
  CREMapIterator all(record.get());
  using V = std::vector<std::pair<std::u16string, int64_t>>;
  EXPECT_EQ(Walk(all, false), (V{{u"EcoRI", 3}, {u"BamHI", 11}, {u"EcoRI", 21}, {u"BamHI", 31}}));
  EXPECT_EQ(Walk(all, true), (V{{u"BamHI", 31}, {u"EcoRI", 21}, {u"BamHI", 11}, {u"EcoRI", 3}}));
  auto site = record->m_Sites.begin();
  site->m_bHidden = true;
  std::next(site, 3)->m_bHidden = true;
  CREMapIterator some(record.get());
  EXPECT_EQ(Walk(some, false), (V{{u"BamHI", 11}, {u"EcoRI", 21}}));
  EXPECT_EQ(Walk(some, true), (V{{u"EcoRI", 21}, {u"BamHI", 11}}));
  for (CRESite& s : record->m_Sites) s.m_bHidden = true;
  CREMapIterator none(record.get());
  EXPECT_TRUE(Walk(none, false).empty());
  EXPECT_TRUE(Walk(none, true).empty());
  EXPECT_EQ(none.m_nReserved, 5);
  // A cut beyond 32 bits ends the walk forward.
  for (CRESite& s : record->m_Sites) s.m_bHidden = false;
  std::next(record->m_Sites.begin(), 2)->m_nTopCut = int64_t(INT32_MAX) + 5;
  CREMapIterator far(record.get());
  EXPECT_EQ(Walk(far, false).size(), 2u);
}

// On a linear sequence a site kept for its bottom cut alone has its top cut
// outside the sequence; the walk reports it at the nearest end, so -1 only
// ever ends the walk and the sites after it are still drawn.
TEST(REMapIterator, TopCutsOutsideALinearSequenceAreReportedAtItsEnds) {
  EnsureTestApp();
  std::vector<CREnzyme> enzymes;
  for (const CREnzyme& e : ShippedDatabase().m_Enzymes)
    if (e.m_strName == u"BbvI" || e.m_strName == u"EcoRI" || e.m_strName == u"MmeI") enzymes.push_back(e);
  ASSERT_EQ(enzymes.size(), 3u);
  // GCTGC (BbvI's reverse site) at 11 cuts the plus strand at -1 and the
  // minus strand at 3; TCCAAC (MmeI) at 42 cuts the plus strand at 68, past
  // the end, and the minus strand at 66.
  const std::string bases = std::string(11, 'T') + "GCTGC" + std::string(10, 'T') + "GAATTC" + std::string(10, 'T') +
                            "TCCAAC" + std::string(19, 'T');
  const int64_t L = int64_t(bases.size());
  auto record = Search(enzymes, bases, false);
  std::vector<int64_t> tops;
  for (const CRESite& s : record->m_Sites) tops.push_back(s.m_nTopCut);
  ASSERT_EQ(tops, (std::vector<int64_t>{-1, 27, L + 1}));
  using V = std::vector<std::pair<std::u16string, int64_t>>;
  CREMapIterator it(record.get());
  EXPECT_EQ(Walk(it, false), (V{{u"BbvI", 0}, {u"EcoRI", 27}, {u"MmeI", L}}));
  EXPECT_EQ(Walk(it, true), (V{{u"MmeI", L}, {u"EcoRI", 27}, {u"BbvI", 0}}));
  // The linear map labels all three, inside the page.
  CREMapDoc doc;
  doc.SetRecord(std::move(record));
  doc.LayoutMap();
  MapObjects m = CollectMapObjects(doc, g_DisplayColors[8]);
  ASSERT_EQ(m.labels.size(), 3u);
  for (const CLines* leader : m.leaders) {
    EXPECT_GE(leader->m_points[0].x, 0);
    EXPECT_LE(leader->m_points[0].x, doc.m_nPageWidth);
  }
}

// ---------------------------------------------------------------- limits

TEST(MapLimits, PartCases) {
  // Two four-cutters, a degenerate five-letter site counting four, and
  // six-cutters cutting once and twice.
  auto record = Search({Enzyme(u"AluI", "AGCT", 2, 2), Enzyme(u"HinfI", "GANTC", 1, 4),
                        Enzyme(u"EcoRI", "GAATTC", 1, 5), Enzyme(u"BamHI", "GGATCC", 1, 5)},
                       "AAGAATTCAAGGATCCAAGACTCAAGGATCCAAAAAAAAAAAAAGCTAA", false);
  auto visible = [&] {
    std::set<std::u16string> names;
    for (const CRESite& s : record->m_Sites)
      if (!s.m_bHidden) names.insert(s.m_pEnzyme->m_strName);
    return names;
  };
  using S = std::set<std::u16string>;
  struct Case {
    uint32_t minLength, maxLength, minSites, maxSites;
    S shown;
  } cases[] = {
      {0, 0, 0, 0, {u"AluI", u"HinfI", u"EcoRI", u"BamHI"}},  // empty fields: every site
      {6, 0, 0, 0, {u"EcoRI", u"BamHI"}},                     // no four-cutter
      {5, 0, 0, 0, {u"EcoRI", u"BamHI"}},                     // GANTC counts 4
      {0, 4, 0, 0, {u"AluI", u"HinfI"}},
      {0, 0, 0, 1, {u"AluI", u"EcoRI", u"HinfI"}},            // single cutters
      {0, 0, 2, 0, {u"BamHI"}},
  };
  for (const Case& c : cases) {
    record->ApplyLimits(c.minLength, c.maxLength, c.minSites, c.maxSites);
    EXPECT_EQ(visible(), c.shown) << c.minLength << " " << c.maxLength << " " << c.minSites << " " << c.maxSites;
  }
  record->ShowAllSites();
  EXPECT_EQ(visible().size(), 4u);
}

// The limits against EMBOSS restrict on a real plasmid: -sitelen for the
// site length (enzymes without N, since restrict counts N), -min and -max
// for the number of sites, -single for Max sites 1.
TEST(MapLimits, AgreeWithEmbossRestrict) {
  if (::access("/usr/bin/restrict", X_OK) != 0) GTEST_SKIP() << "EMBOSS restrict is not installed";
  CREDatabase& shipped = ShippedDatabase();
  CREDatabase db;
  std::set<std::u16string> seen;
  std::string data;
  for (const CREnzyme& e : shipped.m_Enzymes) {
    const std::string site = e.GetSite();
    // Palindromic single-entry enzymes without N: both programs count them alike.
    if (!e.IsPalindromic() || site.find_first_not_of("ACGT") != std::string::npos || !seen.insert(e.m_strName).second)
      continue;
    if (e.m_nTopCut <= 0 || e.m_nTopCut >= e.GetSiteLength() || e.m_nBottomCut <= 0) continue;
    db.m_Enzymes.push_back(e);
    std::string name(e.m_strName.begin(), e.m_strName.end());
    data += name + "\t" + site + "\t" + std::to_string(site.size()) + "\t2\t" +
            (e.m_nTopCut == e.m_nBottomCut ? "1" : "0") + "\t" + std::to_string(e.m_nTopCut) + "\t" +
            std::to_string(e.m_nBottomCut) + "\t0\t0\n";
  }
  ASSERT_GT(db.m_Enzymes.size(), 100u);
  ScratchFile datafile(data, "limits.enz");
  const std::string bases = OriginBases("genbank/pBAD30.gb");
  ScratchFile fasta(">p\n" + bases + "\n", "p.fasta");
  CNucSequence seq(bases.c_str());
  seq.m_bCircular = true;
  CRestrictionMap record;
  record.Search(db, seq, u"p", 0, seq.GetLength(), u"", 0);

  struct Case {
    uint32_t minLength, minSites, maxSites;
    std::string options;
  } cases[] = {
      {6, 1, 0, "-sitelen 6"},
      {5, 1, 0, "-sitelen 5"},
      {4, 2, 3, "-sitelen 4 -min 2 -max 3"},
      {4, 1, 1, "-sitelen 4 -single"},
      {6, 4, 6, "-sitelen 6 -min 4 -max 6"},
  };
  for (const Case& c : cases) {
    ScratchFile out(std::string(), "restrict.out");
    RunCommand("/usr/bin/restrict -sequence " + ShellQuote(fasta.Path()) + " -datafile " +
               ShellQuote(datafile.Path()) + " -plasmid -enzymes all -auto -nolimit " + c.options + " -outfile " +
               ShellQuote(out.Path()) + " 2>/dev/null");
    std::set<std::string> theirs;
    std::ifstream report(out.Path());
    for (std::string line; std::getline(report, line);) {
      std::istringstream f(line);
      std::string start, end, strand, name;
      if (f >> start >> end >> strand >> name && std::isdigit(static_cast<unsigned char>(start[0])) &&
          (strand == "+" || strand == "-"))
        theirs.insert(name);
    }
    // restrict's -sitelen is a minimum and -single means at most one site.
    record.ApplyLimits(c.minLength, 0, c.minSites, c.maxSites);
    std::set<std::string> ours;
    for (const CRESite& s : record.m_Sites)
      if (!s.m_bHidden) ours.insert(std::string(s.m_pEnzyme->m_strName.begin(), s.m_pEnzyme->m_strName.end()));
    EXPECT_EQ(ours, theirs) << c.options;
    EXPECT_FALSE(ours.empty()) << c.options;
  }
}

// ---------------------------------------------------------------- site detail

struct Detail {
  std::u16string name, number, isoschizomers;
  int basesX = 0;          // x of the first base
  std::string bases;       // every base drawn, in order
  std::string blue;        // the bases drawn blue
  int topTip = 0, bottomTip = 0;
  int pageWidth = 0;
};

Detail ReadDetail(CGraphicsDoc& z) {
  Detail d;
  int texts = 0;
  for (CGraphObject* o = z.GetFirstObject(); o; o = o->m_pNext) {
    if (auto* p = dynamic_cast<CPolygon*>(o)) {
      (p->m_points[0].y < 0 ? d.topTip : d.bottomTip) = p->m_points[2].x;
      continue;
    }
    auto* t = dynamic_cast<CText*>(o);
    if (!t) continue;
    if (t->m_pos.y > 0) {
      d.isoschizomers = t->m_text;
    } else if (texts == 0) {
      d.name = t->m_text;
    } else if (texts == 1) {
      d.number = t->m_text;
    } else {
      if (d.bases.empty()) d.basesX = t->m_pos.x;
      std::string piece(t->m_text.begin(), t->m_text.end());
      d.bases += piece;
      if (t->m_colour == 0xFF0000) d.blue += piece;
    }
    ++texts;
  }
  d.pageWidth = z.m_nPageWidth;
  return d;
}

// The cut marks of EMBOSS remap (-flatreformat: '>' over the last base
// before the top-strand cut, '<' under the base after the bottom-strand cut
// as the bottom strand reads) for forward and reverse sites.
TEST(SiteDetail, CutMarksAgreeWithEmbossRemap) {
  if (::access("/usr/bin/remap", X_OK) != 0) GTEST_SKIP() << "EMBOSS remap is not installed";
  EnsureTestApp();
  // EcoRI (palindromic), PleI forward (GAGTC) and reverse (GACTC), HphI.
  std::vector<CREnzyme> enzymes = {Enzyme(u"EcoRI", "GAATTC", 1, 5), Enzyme(u"PleI", "GAGTC", 9, 10),
                                   Enzyme(u"HphI", "GGTGA", 13, 12)};
  const std::string bases = "GAATTCAAAAGAGTCAAAAAAAAAAAAACCCCGACTCAAAAAAAAAAAAGGTGAAAAAAAAAAAAAAAAATCACCAAA";
  namespace fs = std::filesystem;
  shelltest::TempDir data;
  fs::create_directories(data / "REBASE");
  std::string enz;
  for (const CREnzyme& e : enzymes)
    enz += std::string(e.m_strName.begin(), e.m_strName.end()) + "\t" + e.GetSite() + "\t" +
           std::to_string(e.GetSiteLength()) + "\t2\t0\t" + std::to_string(e.m_nTopCut) + "\t" +
           std::to_string(e.m_nBottomCut) + "\t0\t0\n";
  shelltest::WriteFile(data / "REBASE/embossre.enz", enz);
  for (const char* f : {"embossre.ref", "embossre.sup", "embossre.equ"}) shelltest::WriteFile(data / "REBASE/" + f, "");
  shelltest::WriteFile(data / "s.fasta", ">s\n" + bases + "\n");
  const std::string out = RunCommand("EMBOSS_DATA=" + ShellQuote(data.path) + " /usr/bin/remap -sequence " +
                                     ShellQuote(data / "s.fasta") +
                                     " -enzymes all -sitelen 4 -notranslation -nolimit -flatreformat -width 200 "
                                     "-auto -stdout 2>/dev/null");
  // Cut marks: the line of bases, then the mark lines above and below it.
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::multiset<int64_t> remapTop, remapBottom;
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t at = lines[i].find(bases.substr(0, 20));
    if (at == std::string::npos) continue;
    // The block of the sequence: the non-blank lines around its line.
    auto scan = [&](size_t j, char mark, int shift, std::multiset<int64_t>& cuts) {
      const std::string& l = lines[j];
      for (size_t k = at; k < l.size(); ++k)
        if (l[k] == mark) cuts.insert(int64_t(k - at) + shift);
    };
    for (size_t j = i; j-- > 0 && !lines[j].empty();) scan(j, '>', 1, remapTop);
    for (size_t j = i + 1; j < lines.size() && !lines[j].empty(); ++j) scan(j, '<', 0, remapBottom);
    break;
  }
  auto record = Search(enzymes, bases, false);
  ASSERT_EQ(record->m_Sites.size(), 5u);
  std::multiset<int64_t> ourTop, ourBottom;
  CGraphicsDoc zoom;
  const int W = MapMetrics().CodeCharWidth();
  for (CRESite& site : record->m_Sites) {
    ourTop.insert(site.m_nTopCut);
    ourBottom.insert(site.m_nBottomCut);
    DrawSiteDetail(site, &zoom, &record->m_Sequence);
    Detail d = ReadDetail(zoom);
    const int64_t left = std::stoll(std::string(d.number.begin(), d.number.end())) - 1;
    // The tips sit on the boundaries before the cut bases.
    EXPECT_EQ(d.topTip, d.basesX + W * (site.m_nTopCut - left)) << std::string(site.m_pEnzyme->m_strName.begin(), site.m_pEnzyme->m_strName.end());
    EXPECT_EQ(d.bottomTip, d.basesX + W * (site.m_nBottomCut - left));
    EXPECT_EQ(d.bases, bases.substr(size_t(left), d.bases.size()));
    EXPECT_EQ(d.blue, bases.substr(size_t(site.m_nStart), size_t(site.m_pEnzyme->GetSiteLength())));
    EXPECT_GE(d.pageWidth, d.basesX + W * int(d.bases.size()));
  }
  // Every cut remap marks is one of ours. remap leaves out the marks of a
  // reverse-strand site whose cuts lie outside the site next to another
  // site's mark (HphI here), so restrict's table of cuts gives them all.
  ASSERT_GE(remapTop.size(), 4u) << out;
  for (int64_t c : remapTop) EXPECT_TRUE(ourTop.count(c)) << "top " << c << "\n" << out;
  for (int64_t c : remapBottom) EXPECT_TRUE(ourBottom.count(c)) << "bottom " << c << "\n" << out;
  std::multiset<int64_t> restrictTop, restrictBottom;
  std::istringstream table(RunCommand("/usr/bin/restrict -sequence " + ShellQuote(data / "s.fasta") + " -datafile " +
                                      ShellQuote(data / "REBASE/embossre.enz") +
                                      " -enzymes all -sitelen 4 -auto -stdout 2>/dev/null"));
  for (std::string line; std::getline(table, line);) {
    std::istringstream f(line);
    std::string start, end, strand, name, site;
    int64_t five, three;
    if (f >> start >> end >> strand >> name >> site >> five >> three && (strand == "+" || strand == "-")) {
      restrictTop.insert(five);
      restrictBottom.insert(three);
    }
  }
  EXPECT_EQ(ourTop, restrictTop);
  EXPECT_EQ(ourBottom, restrictBottom);
}

TEST(SiteDetail, EdgesOfLinearAndCircularSequences) {
  EnsureTestApp();
  CGraphicsDoc zoom;
  // At the very start of a linear sequence: the window begins at base 1.
  {
    auto record = Search({Enzyme(u"EcoRI", "GAATTC", 1, 5)}, "GAATTCAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false);
    ASSERT_EQ(record->m_Sites.size(), 1u);
    DrawSiteDetail(record->m_Sites.front(), &zoom, &record->m_Sequence);
    Detail d = ReadDetail(zoom);
    EXPECT_EQ(d.number, u"1");
    EXPECT_EQ(d.bases.substr(0, 6), "GAATTC");
    EXPECT_EQ(d.isoschizomers, u"Isoschizomers: none");
    EXPECT_EQ(d.name, u"EcoRI");
  }
  // At the origin of a circle: the window starts with the last bases and a
  // number near N.
  {
    std::string bases = "GAATTC" + std::string(60, 'A') + "TTTTCCCCGG";
    auto record = Search({Enzyme(u"EcoRI", "GAATTC", 1, 5)}, bases, true);
    ASSERT_EQ(record->m_Sites.size(), 1u);
    record->m_Sites.front().m_pEnzyme = &record->m_Enzymes.front();
    record->m_Enzymes.front().m_strIsoschizomers = u"FunI";
    DrawSiteDetail(record->m_Sites.front(), &zoom, &record->m_Sequence);
    Detail d = ReadDetail(zoom);
    const int64_t first = std::stoll(std::string(d.number.begin(), d.number.end()));
    EXPECT_GT(first, int64_t(bases.size()) - 15);
    const size_t origin = bases.size() - size_t(first - 1);
    EXPECT_EQ(d.bases.substr(0, origin), bases.substr(size_t(first - 1)));
    EXPECT_EQ(d.bases.substr(origin, 6), "GAATTC");
    EXPECT_EQ(d.isoschizomers, u"Isoschizomers: FunI");
  }
  // A six-base site at 0 of an eight-base circle: at most eight bases, every
  // one read inside the sequence.
  {
    auto record = Search({Enzyme(u"EcoRI", "GAATTC", 1, 5)}, "GAATTCAC", true);
    ASSERT_FALSE(record->m_Sites.empty());
    for (CRESite& site : record->m_Sites) {
      DrawSiteDetail(site, &zoom, &record->m_Sequence);
      Detail d = ReadDetail(zoom);
      EXPECT_LE(d.bases.size(), 8u);
      EXPECT_NE(d.bases.find("GAATTC"), std::string::npos);
      EXPECT_EQ(d.bases.find_first_not_of("ACGT"), std::string::npos);
    }
  }
}

// ---------------------------------------------------------------- the window

class REMapWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallGraphicsWindows();
    InstallRestrictionMapCommand();
    run = std::make_unique<shelltest::ShellRun>(dir);
    ASSERT_TRUE(run->started);
    ASSERT_NE(g_pREMapTemplate, nullptr);
  }
  void TearDown() override {
    CDialog::SetModalHook(nullptr);
    run.reset();
  }
  // Answers the Restriction Analysis dialog: records the region it shows,
  // then types from and to and presses OK, or cancels when from is null.
  void AnswerDialog(const char16_t* from, const char16_t* to) {
    CDialog::SetModalHook([this, from, to](CDialog* d) {
      shown.emplace_back(d->GetDlgItem(IDC_RE_FROM)->GetWindowText(), d->GetDlgItem(IDC_RE_TO)->GetWindowText());
      if (!from) {
        d->EndDialog(IDCANCEL);
        return;
      }
      d->SetDlgItemText(IDC_RE_FROM, from);
      d->SetDlgItemText(IDC_RE_TO, to);
      QTest::mouseClick(d->GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
    });
  }
  std::vector<std::pair<std::u16string, std::u16string>> shown;
  CREMapFrame* FrameOf(CREMapDoc* doc) {
    for (CView* v : doc->GetViews())
      if (auto* f = dynamic_cast<CREMapFrame*>(v->GetParentFrame())) return f;
    return nullptr;
  }
  shelltest::TempDir dir;
  std::unique_ptr<shelltest::ShellRun> run;
};

TEST_F(REMapWindowTest, OpensWithZoomPaneAndOptionsAndRunsTheReports) {
  CREDatabase db;
  for (const CREnzyme& e : ShippedDatabase().m_Enzymes) db.m_Enzymes.push_back(e);
  CNucSequence seq(OriginBases("genbank/pBAD30.gb").c_str());
  seq.m_bCircular = true;
  CREMapDoc* doc = SearchAndShowRestrictionMap(db, seq, u"pBAD30", 0, seq.GetLength(), u"", 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), u"pBAD30 Restriction Map");
  CREMapFrame* frame = FrameOf(doc);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->m_pZoomView, nullptr);
  EXPECT_EQ(frame->m_pZoomView->GetWidget()->height(), CREMapFrame::ZoomPaneHeight());
  // The window takes most of the main window's area, not the few pixels its
  // views ask for, so the map (at zoom 100, from its top-left corner) shows.
  QMdiArea* area = CMainFrame::Get()->GetMdiArea();
  ASSERT_TRUE(area && area->isVisible());
  const QSize client = area->viewport()->size();
  EXPECT_GT(frame->GetWidget()->width(), client.width() / 2);
  EXPECT_GT(frame->GetWidget()->height(), client.height() / 2);
  EXPECT_LE(frame->GetWidget()->width(), client.width());
  EXPECT_LE(frame->GetWidget()->height(), client.height());
  EXPECT_GT(frame->m_pMainView->GetWidget()->height(), frame->m_pZoomView->GetWidget()->height());
  EXPECT_TRUE(frame->m_options.IsOpen());
  // The zoom pane starts with the first site's detail.
  ASSERT_NE(doc->m_pCurrentSource, nullptr);
  Detail first = ReadDetail(frame->m_zoomDoc);
  EXPECT_EQ(first.name, static_cast<CRESite*>(doc->m_pCurrentSource)->m_pEnzyme->m_strName);

  // Max sites 1: only single cutters stay on the map.
  frame->m_options.SetDlgItemText(IDC_MAP_MAX_SITES, u"1");
  frame->m_options.OnRedraw();
  size_t shown = 0;
  for (const CRESite& s : doc->GetRecord()->m_Sites) {
    if (s.m_bHidden) continue;
    ++shown;
    EXPECT_EQ(s.m_nEnzymeSiteCount, 1);
  }
  EXPECT_GT(shown, 3u);
  EXPECT_EQ(CollectMapObjects(*doc, g_DisplayColors[8]).labels.size(), shown);

  // The reports, each in a new window with its title. A limit typed since the
  // last Redraw is applied by List Cutters only.
  auto hiddenFlags = [&] {
    std::vector<bool> flags;
    for (const CRESite& s : doc->GetRecord()->m_Sites) flags.push_back(s.m_bHidden);
    return flags;
  };
  const std::vector<bool> afterRedraw = hiddenFlags();
  frame->m_options.SetDlgItemText(IDC_MAP_MAX_LENGTH, u"5");
  const size_t texts = run->TextDocs().size();
  frame->m_options.OnListNonCutters();
  frame->m_options.OnFragmentList();
  frame->m_options.OnFragmentMap();
  EXPECT_EQ(hiddenFlags(), afterRedraw);
  frame->m_options.OnListCutters();
  EXPECT_NE(hiddenFlags(), afterRedraw);
  frame->m_options.SetDlgItemText(IDC_MAP_MAX_LENGTH, u"");
  frame->m_options.OnRedraw();
  EXPECT_EQ(hiddenFlags(), afterRedraw);
  frame->m_options.OnListCutters();
  frame->m_options.OnListNonCutters();
  frame->m_options.OnFragmentList();
  auto docs = run->TextDocs();
  ASSERT_EQ(docs.size(), texts + 6);
  EXPECT_EQ(docs[texts + 3]->GetTitle(), u"pBAD30 - Restriction Enzyme Cutters List");
  EXPECT_EQ(docs[texts + 4]->GetTitle(), u"pBAD30 - Restriction Enzyme Non-Cutters List");
  EXPECT_EQ(docs[texts + 5]->GetTitle(), u"pBAD30 - Restriction Fragment List");
  auto* cutters = dynamic_cast<CEditDoc*>(docs[texts + 3]);
  ASSERT_NE(cutters, nullptr);
  EXPECT_FALSE(cutters->GetEditView()->GetWindowText().empty());
  const size_t graphics = g_pGraphicsTemplate->GetDocuments().size();
  frame->m_options.OnFragmentMap();
  ASSERT_EQ(g_pGraphicsTemplate->GetDocuments().size(), graphics + 1);
  EXPECT_EQ(g_pGraphicsTemplate->GetDocuments().back()->GetTitle(), u"pBAD30 - Restriction Fragment Map");

  // The database loses every enzyme and imports them again: the map keeps
  // working on what it searched.
  db.m_Enzymes.clear();
  ASSERT_GT(db.ImportRebase(TestDataPath("rebase/bairoch.010")), 600);
  db.m_Enzymes.clear();
  frame->m_options.SetDlgItemText(IDC_MAP_MAX_SITES, u"");
  frame->m_options.OnRedraw();
  frame->m_options.OnListCutters();
  MapObjects m = CollectMapObjects(*doc, g_DisplayColors[8]);
  ASSERT_FALSE(m.labels.empty());
  doc->ClickAt(m.labels.back()->m_pos.x + 1, m.labels.back()->m_pos.y + 1);
  EXPECT_EQ(doc->m_pCurrentSource, m.labels.back()->m_pClickData);
  EXPECT_EQ(ReadDetail(frame->m_zoomDoc).name, static_cast<CRESite*>(m.labels.back()->m_pClickData)->m_pEnzyme->m_strName);
}

TEST_F(REMapWindowTest, OptionsReopenWhereTheyWereClosed) {
  CREDatabase db;
  db.m_Enzymes.push_back(Enzyme(u"EcoRI", "GAATTC", 1, 5));
  CNucSequence seq("AAAAGAATTCAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  CREMapDoc* doc = SearchAndShowRestrictionMap(db, seq, u"s", 0, seq.GetLength(), u"", 0);
  ASSERT_NE(doc, nullptr);
  CREMapFrame* frame = FrameOf(doc);
  ASSERT_NE(frame, nullptr);
  QWidget* main = CMainFrame::Get()->GetMainWindow();
  QWidget* options = frame->m_options.GetWidget();
  ASSERT_NE(options, nullptr);
  options->move(main->frameGeometry().left() + 37, main->frameGeometry().top() + 23);
  frame->m_options.OnClose();
  EXPECT_FALSE(frame->m_options.IsOpen());
  EXPECT_EQ(g_MapOptionsOffset[0], 37);
  EXPECT_EQ(g_MapOptionsOffset[1], 23);
  EXPECT_TRUE(CMainFrame::Get()->DispatchCommand(ID_VIEW_MAP_OPTIONS));
  ASSERT_TRUE(frame->m_options.IsOpen());
  EXPECT_EQ(frame->m_options.GetWidget()->frameGeometry().left(), std::max(0, main->frameGeometry().left() + 37));
  // Far off the screen: kept inside it.
  g_MapOptionsOffset[0] = 100000;
  g_MapOptionsOffset[1] = 100000;
  frame->m_options.DestroyWindow();
  frame->OnViewMapOptions();
  ASSERT_TRUE(frame->m_options.IsOpen());
  EXPECT_LT(frame->m_options.GetWidget()->frameGeometry().left(), 100000);
  g_MapOptionsOffset[0] = g_MapOptionsOffset[1] = 0;
  // Closing the window closes the dialog first.
  frame->OnClose();
  run->Exit();
}

// The first map window of a run has View/Map Options; the item brings the
// dialog back in front of the main window, and a first opening (offset 0, 0)
// leaves the main window's menu bar uncovered.
TEST_F(REMapWindowTest, MapOptionsItemOfTheFirstWindowBringsTheDialogForward) {
  g_MapOptionsOffset[0] = g_MapOptionsOffset[1] = 0;
  CREDatabase db;
  db.m_Enzymes.push_back(Enzyme(u"EcoRI", "GAATTC", 1, 5));
  CNucSequence seq("AAAAGAATTCAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  CREMapDoc* doc = SearchAndShowRestrictionMap(db, seq, u"s", 0, seq.GetLength(), u"", 0);
  ASSERT_NE(doc, nullptr);
  Pump();
  CREMapFrame* frame = FrameOf(doc);
  ASSERT_NE(frame, nullptr);
  QMainWindow* main = CMainFrame::Get()->GetMainWindow();
  QAction* item = nullptr;
  for (QAction* top : main->menuBar()->actions())
    if (top->text() == QStringLiteral("&View"))
      for (QAction* a : top->menu()->actions())
        if (a->data().toUInt() == ID_VIEW_MAP_OPTIONS) item = a;
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isVisible());
  EXPECT_EQ(item->text(), QStringLiteral("Map &Options"));

  QWidget* options = frame->m_options.GetWidget();
  ASSERT_NE(options, nullptr);
  const int menuBottom = main->menuBar()->mapToGlobal(QPoint(0, main->menuBar()->height())).y();
  EXPECT_GE(options->frameGeometry().top(), menuBottom);

  // The main window comes forward; the item puts the dialog back in front.
  main->raise();
  main->activateWindow();
  Pump();
  item->trigger();
  Pump();
  EXPECT_EQ(QApplication::activeWindow(), options);
  frame->OnClose();
  run->Exit();
}

TEST_F(REMapWindowTest, RestrictionMapCommandRunsTheDialogThenTheWindow) {
  CNucSequence seq(("CCCC" + std::string(100, 'A') + "GAATTC" + std::string(100, 'A')).c_str());
  const size_t before = g_pREMapTemplate->GetDocuments().size();
  ASSERT_NE(g_pREDatabase, nullptr);
  AnswerDialog(nullptr, nullptr);  // Cancel
  g_pREDatabase->ShowRestrictionMap(seq, u"s", 4, 210, 100);
  ASSERT_EQ(shown.size(), 1u);
  // The region less the offset, From counted from 1.
  EXPECT_EQ(shown[0], std::make_pair(std::u16string(u"-95"), std::u16string(u"110")));
  EXPECT_EQ(g_pREMapTemplate->GetDocuments().size(), before);
  // OK with a region that starts before the sequence: clamped to it.
  AnswerDialog(u"-500", u"1000");
  const uint64_t mask = g_ActivityMask.load();
  g_pREDatabase->ShowRestrictionMap(seq, u"s", 0, seq.GetLength(), 100);
  EXPECT_EQ(g_ActivityMask.load(), mask);  // the command's bits end with it
  ASSERT_EQ(g_pREMapTemplate->GetDocuments().size(), before + 1);
  auto* doc = dynamic_cast<CREMapDoc*>(g_pREMapTemplate->GetDocuments().back());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetRecord()->m_nOffset, 100);
  EXPECT_EQ(doc->GetTitle(), u"s Restriction Map");
  // An empty region after clamping opens nothing.
  AnswerDialog(u"500", u"600");
  g_pREDatabase->ShowRestrictionMap(seq, u"s", 0, seq.GetLength(), 0);
  EXPECT_EQ(g_pREMapTemplate->GetDocuments().size(), before + 1);
}

// The sequence window's command shows its trimmed range; a contig shows its
// consensus range numbered from its origin, under its name.
TEST_F(REMapWindowTest, SequenceWindowsAndContigsCallTheCommand) {
  AnswerDialog(nullptr, nullptr);
  CNucSeqDoc doc;
  doc.m_Sequence = "ACGTACGTACGTACGTACGTACGTACGTACGT";
  doc.m_Info.m_strName = u"seq";
  doc.SetLeftTrim(4);
  doc.SetRightTrim(20);
  const auto [from, to] = doc.GetTrimmedRange();
  ASSERT_NE(g_SeqAnalysisCommands.analysis, nullptr);
  g_SeqAnalysisCommands.analysis(&doc, ID_RESTRICTION_MAP);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::make_pair(Utf8ToUtf16(std::to_string(from + 1)), Utf8ToUtf16(std::to_string(to))));

  CContig contig(nullptr);
  contig.m_consensus.AssignResidues("ACGTACGTACGTACGTACGT", 20);
  contig.m_nOrigin = 5;
  contig.m_name = u"My contig";
  contig.ShowRestrictionMap(2, 12);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], std::make_pair(std::u16string(u"-2"), std::u16string(u"7")));  // less the origin
}

// Closing the document (not the frame) with the options open.
TEST_F(REMapWindowTest, ClosingTheDocumentWithTheOptionsOpen) {
  CREDatabase db;
  db.m_Enzymes.push_back(Enzyme(u"EcoRI", "GAATTC", 1, 5));
  CNucSequence seq("AAAAGAATTCAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  seq.m_bCircular = true;
  CREMapDoc* doc = SearchAndShowRestrictionMap(db, seq, u"s", 0, seq.GetLength(), u"", 0);
  ASSERT_NE(doc, nullptr);
  const size_t open = g_pREMapTemplate->GetDocuments().size();
  doc->OnCloseDocument();
  shelltest::Pump();
  EXPECT_EQ(g_pREMapTemplate->GetDocuments().size(), open - 1);
}

}  // namespace

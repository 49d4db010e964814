// The ORF map: its document laid out from the search, the dialog, the run
// under the progress dialog, the boxes' clicks and popup against EMBOSS
// getorf and transeq on a real GenBank record, and the sequence and contig
// windows' ORF command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <QTimer>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <functional>
#include <regex>
#include <set>
#include <tuple>

#include "appcore/AppSettings.h"
#include "maps/AlignEditDoc.h"
#include "seqdata/AlignDiagram.h"
#include "platform/Dc.h"
#include "maps/GraphicsView.h"
#include "maps/OrfMap.h"
#include "platform/App.h"
#include "platform/Print.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "resources/ResourceIds.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Residues.h"
#include "seqwin/SeqDialogs.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqView.h"
#include "seqwin/SeqWindows.h"
#include "shell/CommonDialogs.h"
#include "shell/DalvicApp.h"
#include "shell/FontCache.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "shell/PrintFit.h"
#include "shell/ProgressDlg.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace {

CNucSequence Bases(const std::string& text) {
  CNucSequence s;
  s = text.c_str();
  return s;
}

COrfOptions Options(bool whole, bool forward, bool reverse, int minLength, int window = 120) {
  COrfOptions o;
  o.m_bWholeSequence = whole;
  o.m_bForward = forward;
  o.m_bReverse = reverse;
  o.m_nMinLength = minLength;
  o.m_nWindow = window;
  return o;
}

// Fixed metrics, so the layout can be checked by number.
COrfMapMetrics Metrics() {
  COrfMapMetrics m;
  m.avgw = 40;
  m.lh = 80;
  m.scaleExtent = 106;
  m.captionW = 38;
  m.captionH = 80;
  return m;
}
constexpr int kH0 = 80 + 80 / 4 + 106;

struct Box {
  int64_t start, end;
  int row;
  COLORREF colour;
  bool operator==(const Box&) const = default;
};

std::vector<Box> Boxes(const COrfDoc& doc) {
  std::vector<Box> out;
  for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext)
    if (auto* r = dynamic_cast<CRectangle*>(o)) {
      auto* range = dynamic_cast<CGraphicRange*>(r->m_pClickData);
      EXPECT_NE(range, nullptr);
      EXPECT_EQ(r->m_nLayer, 1);
      EXPECT_EQ(r->m_corners[2].y - r->m_corners[0].y, 60);
      if (range) out.push_back({range->m_nStart, range->m_nEnd, int((r->m_corners[0].y - kH0) / 120), r->m_penColor});
    }
  return out;
}

std::vector<std::u16string> Labels(const COrfDoc& doc) {
  std::vector<std::u16string> out;
  for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext)
    if (auto* t = dynamic_cast<CText*>(o); t && !dynamic_cast<CSpacedText*>(o) && t->m_text.size() == 2)
      out.push_back(t->m_text);
  return out;
}

template <class T>
int Count(const CGraphicsDoc& doc) {
  int n = 0;
  for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext) n += dynamic_cast<T*>(o) != nullptr;
  return n;
}

class OrfMapDocument : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureTestApp();
    ASSERT_GT(LoadGeneticCodesFrom(TESSARIN_RESOURCES "/Tessarin.gc"), 2);
  }
};

TEST_F(OrfMapDocument, EdgeCasesOfTheLayout) {
  const COLORREF black = 0x000000, blue = 0xFF0000, red = 0x0000FF;
  struct Case {
    const char* what;
    std::string bases;
    COrfOptions options;
    std::vector<Box> boxes;  // in list order (newest ORF last added)
    std::vector<std::u16string> labels;
  } cases[] = {
      {"ATGAAATAG, All, forward: +1 ends at TAG, +3 runs to the end", "ATGAAATAG", Options(true, true, false, 3),
       {{0, 6, 0, black}, {2, 8, 2, red}}, {u"+1", u"+2", u"+3"}},
      {"ORFs exactly as long as the minimum are recorded", "ATGAAATAG", Options(true, true, false, 6),
       {{0, 6, 0, black}, {2, 8, 2, red}}, {u"+1", u"+2", u"+3"}},
      {"one base short they are not", "ATGAAATAG", Options(true, true, false, 7), {}, {u"+1", u"+2", u"+3"}},
      {"Bases without a start codon draws no box", "CCCCCCCCCCCC", Options(false, true, false, 0), {},
       {u"+1", u"+2", u"+3"}},
      // CTATTTCAT reversed is ATGAAATAG: the reverse frames take rows 0-2.
      {"reverse only", "CTATTTCAT", Options(true, false, true, 3), {{9, 3, 0, blue}, {7, 1, 2, red}},
       {u"-1", u"-2", u"-3"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.options.m_nTo = int64_t(c.bases.size());
    COrfDoc doc;
    ASSERT_TRUE(doc.SearchOrfs(Bases(c.bases), u"x", c.options, Metrics()));
    EXPECT_EQ(Boxes(doc), c.boxes);
    EXPECT_EQ(Labels(doc), c.labels);
    EXPECT_EQ(doc.m_nPageWidth, 5400);
    EXPECT_EQ(doc.m_nMarginX, 270);
    EXPECT_EQ(doc.m_nMarginY, 270);
    // The window of 120 exceeds these sequences: no plot, the page ends at its top.
    EXPECT_EQ(doc.m_nPageHeight, kH0 + 4 * 120);
    EXPECT_EQ(Count<CLines>(doc), 3);
  }
}

TEST_F(OrfMapDocument, WidthsPlotScaleAndFile) {
  struct Case {
    int64_t length;
    int width;
  } widths[] = {{19999, 5400}, {20000, 10800}, {100000, 27000}, {250000, 27000}};
  for (const Case& c : widths) {
    COrfDoc doc;
    ASSERT_TRUE(doc.SearchOrfs(Bases(std::string(size_t(c.length), 'C')), u"x", Options(true, true, true, 90), Metrics()));
    EXPECT_EQ(doc.m_nPageWidth, c.width) << c.length;
  }
  // 121 bases with the window 120: no plot; 122: the plot and its caption.
  for (int length : {121, 122}) {
    COrfDoc doc;
    ASSERT_TRUE(doc.SearchOrfs(Bases(std::string(size_t(length), 'G')), u"x", Options(true, true, true, 90), Metrics()));
    const int top = kH0 + 7 * 120;
    int captions = 0;
    for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext)
      if (auto* t = dynamic_cast<CText*>(o); t && t->m_text == u"G+C Frame Plot") {
        ++captions;
        EXPECT_EQ(t->m_pos.y, top + 425);
        EXPECT_EQ(t->m_pFamily, &g_ArialFont);
      }
    EXPECT_EQ(captions, length == 122 ? 1 : 0);
    EXPECT_EQ(doc.m_nPageHeight, length == 122 ? top + 495 : top);
  }
  // A "Bases" range numbered from an origin, with gaps in the source: the
  // scale numbers the range in the caller's numbering, the search runs on
  // the ungapped copy.
  CNucSequence gapped = Bases("GG ATG AAA TAG CC");
  COrfOptions o = Options(false, true, false, 0);
  o.m_nOrigin = 2;
  o.m_nFrom = 1;   // position 2
  o.m_nTo = 12;    // position 14 (gapped), the end of TAG
  COrfDoc doc;
  ASSERT_TRUE(doc.SearchOrfs(gapped, u"x", o, Metrics()));
  EXPECT_EQ(doc.m_sequence.GetResidueView(), "GGATGAAATAGCC");
  EXPECT_EQ(Boxes(doc), (std::vector<Box>{{2, 8, 2, 0x0000FF}}));
  CLinearNumbers* scale = nullptr;
  for (CGraphObject* g = doc.GetFirstObject(); g; g = g->m_pNext)
    if (auto* n = dynamic_cast<CLinearNumbers*>(g)) scale = n;
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->m_first, 1);
  EXPECT_EQ(scale->m_last, 11 - 2);
  // Saved as a graphics file of subtype 1, which reopens as a drawing.
  const std::string bytes = doc.GetFileBytes();
  ASSERT_GT(bytes.size(), 27u);
  EXPECT_EQ(bytes.substr(0, 5), std::string("sgr1\x01", 5));
  ScratchFile file(std::vector<uint8_t>(bytes.begin(), bytes.end()), "map.grs");
  CInputFile in;
  in.OpenAndDetectType(file.Path());
  CGraphicsDoc reopened;
  reopened.LoadFromInputFile(in);
  EXPECT_EQ(Count<CRectangle>(reopened), 1);
  EXPECT_EQ(reopened.GetFileBytes().substr(5), bytes.substr(5));
}

// The residues of a real record.
std::string RecordBases(const std::string& relative) {
  CInputFile in;
  in.OpenAndDetectType(TestDataPath(relative));
  CNucSequence seq;
  std::u16string name;
  bool reversed = false;
  in.ImportSequence(seq, name, nullptr, reversed);
  return std::string(seq.GetResidueView());
}

// The G+C plot's lines with a point for every base, each frame's point at
// the start of its window, as the map drew them before it kept only what
// it can show.
std::array<std::vector<POINT>, 3> PlotThroughEveryBase(const CNucSequenceBase& seq, const COrfOptions& o, int top) {
  const std::string_view r = seq.GetResidueView();
  const int64_t len = int64_t(r.size());
  int64_t start, end;
  GetOrfRange(o, len, start, end);
  const int64_t rangeLen = end - start, W = OrfMapWidth(rangeLen), w = o.m_nWindow / 3 * 3;
  auto weight = [&](int64_t i) {
    const int m = ResidueMask(r[size_t(i)]);
    return m == 0 || m == 15 ? 0 : (m & ~10) == 0 ? 2 : (m & 10) ? 1 : 0;
  };
  std::array<std::vector<POINT>, 3> lines;
  int64_t c[3] = {0, 0, 0};
  for (int64_t j = start; j < start + w; ++j) c[j % 3] += weight(j + 2);
  for (int64_t i = start + w; i < std::min(end + w, len - 2); ++i) {
    const int k = int(i % 3);
    const int64_t s = i - w;
    lines[size_t(k)].push_back(POINT{LONG((s - start) * W / rangeLen), LONG(top + 400 - ((c[k] * 400 / w) * 3 / 2))});
    c[k] += weight(i + 2) - weight(s + 2);
  }
  return lines;
}

// The ORF map's view drawing only the plot's lines, as it draws them among
// the map's other objects.
class PlotView : public CGraphicsViewScale {
 public:
  void DrawObjects(CDC* dc) override {
    for (CLines* line : m_lines) line->Draw(dc, m_nZoom);
  }
  int PagesAcross() const { return m_nPagesAcross; }
  std::vector<CLines*> m_lines;
};

// The plot keeps a few points per x unit of the map; on screen at every zoom
// the box offers and on paper it draws the pixels of the line through every
// base.
TEST_F(OrfMapDocument, PlotDrawsAndPrintsTheSamePixelsAsALineThroughEveryBase) {
  const std::string bac = RecordBases("genbank/extra_keywords.gb");
  ASSERT_GT(bac.size(), 150000u);
  std::string copies;
  for (int i = 0; i < 8; ++i) copies += bac;
  COrfOptions bases = Options(false, false, true, 90, 61);  // reverse only: the plot sits higher
  bases.m_nFrom = 1001;
  bases.m_nTo = 1000000;
  struct Case {
    const char* what;
    std::string seq;
    COrfOptions options;
    int plotRows;
  } cases[] = {
      {"a plasmid: fewer bases than x units", RecordBases("genbank/NC_005816.gb"), Options(true, true, true, 90), 7},
      {"the 154 kb BAC", bac, Options(true, true, true, 90), 7},
      {"eight copies of it, 1.2 Mb", copies, Options(true, true, true, 90), 7},
      {"a range of them, window 61", copies, bases, 4},
  };
  PlotView view;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.options.m_nGeneticCode = 0;
    const CNucSequence seq = Bases(c.seq);
    COrfDoc doc;
    ASSERT_TRUE(doc.SearchOrfs(seq, u"x", c.options, Metrics()));
    std::vector<CLines*> plot;
    for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext)
      if (auto* line = dynamic_cast<CLines*>(o); line && line->m_nLayer == 1) plot.push_back(line);
    ASSERT_EQ(plot.size(), 3u);
    std::array<std::vector<POINT>, 3> every = PlotThroughEveryBase(seq, c.options, kH0 + c.plotRows * 120);
    size_t kept = 0, all = 0;
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(plot[k]->m_colour, g_OrfFrameColours[k]);
      EXPECT_EQ(CPoint(plot[k]->m_points.front()), CPoint(every[k].front()));
      EXPECT_EQ(CPoint(plot[k]->m_points.back()), CPoint(every[k].back()));
      kept += plot[k]->m_points.size();
      all += every[k].size();
    }
    EXPECT_LE(kept, all);
    if (seq.GetLength() > 1000000) {
      EXPECT_LT(kept * 3, all * 2);
    }

    view.m_pDocument = &doc;
    view.m_lines = plot;
    // The map drawn with the plot's points, with every base's and without a plot.
    auto compare = [&](const std::string& where, QImage& image, const std::function<void(CDC*)>& draw) {
      SCOPED_TRACE(where);
      auto render = [&](QImage& into) {
        into.fill(Qt::white);
        CImageDC dc(into);
        draw(&dc);
      };
      QImage reference = image.copy(), blank = image.copy();
      render(image);
      for (size_t k = 0; k < 3; ++k) std::swap(plot[k]->m_points, every[k]);
      render(reference);
      std::array<std::vector<POINT>, 3> none;
      for (size_t k = 0; k < 3; ++k) std::swap(plot[k]->m_points, none[k]);
      render(blank);
      for (size_t k = 0; k < 3; ++k) {
        std::swap(plot[k]->m_points, none[k]);
        std::swap(plot[k]->m_points, every[k]);
      }
      int differ = 0;
      for (int y = 0; y < image.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
          differ += a[x] != b[x];
        }
      }
      EXPECT_EQ(differ, 0);
      EXPECT_NE(image, blank) << "no plot line in sight";
    };
    // On screen: every zoom from 1 to the box's largest, from the start and
    // further on.
    for (int zoom : {1, 100, 250, 1600, 12345, 200000, 9999999})
      for (int scroll : {0, 4999, doc.m_nPageWidth - 3000}) {
        // Past x = 2^30 / zoom the stretched coordinates are held there.
        if (int64_t(scroll) * zoom / 100 > (1 << 30) || (scroll > 4999 && zoom > 250)) continue;
        view.m_nZoom = zoom;
        view.m_nScrollX = scroll;
        view.m_nScrollY = 0;
        QImage screen(1280, 900, QImage::Format_RGB32);
        compare("zoom " + std::to_string(zoom) + " scroll " + std::to_string(scroll), screen, [&](CDC* dc) {
          view.OnPrepareDC(dc);
          view.DrawObjects(dc);
        });
      }
    // On paper, fitted to one page and (for the shorter sequences, whose
    // line through every base strokes in reasonable time) in pages, at 600
    // and 1200 dpi; the view's zoom stretches the print as well: the one it
    // starts with.
    view.m_nZoom = 100;
    for (bool fit : {false, true})
      for (int dpi : {600, 1200}) {
        if (!fit && seq.GetLength() > 1000000) continue;
        g_bPrintFitOnePage = fit;
        const int dotsPerMeter = int(std::lround(dpi / 0.0254));
        QImage paper(fit ? 4 * dpi : 3 * dpi / 2, fit ? dpi : 4 * dpi, QImage::Format_RGB32);
        paper.setDotsPerMeterX(dotsPerMeter);
        paper.setDotsPerMeterY(dotsPerMeter);
        CPrintInfo info;
        {
          CImageDC dc(paper);
          view.OnBeginPrinting(&dc, &info);
        }
        // A page shows only its own share of the drawing: the pages are
        // taken from the first row, which the plot crosses.
        const UINT across = std::min(info.GetMaxPage(), UINT(std::max(1, view.PagesAcross())));
        for (UINT page : std::set<UINT>{1u, (across + 1) / 2, across}) {
          info.m_nCurPage = page;
          compare(std::string(fit ? "fitted" : "paged") + " at " + std::to_string(dpi) + " dpi, page " +
                      std::to_string(page),
                  paper, [&](CDC* dc) { view.OnPrint(dc, &info); });
        }
      }
    g_bPrintFitOnePage = false;
    view.m_pDocument = nullptr;
  }
}

TEST_F(OrfMapDocument, ExtractionRanges) {
  COrfDoc doc;
  doc.m_sequence = Bases(std::string(100, 'A'));
  struct Case {
    int64_t start, end, first, second;
  } cases[] = {
      {30, 60, 12, 63},   // six codons upstream and the stop codon
      {7, 40, 1, 43},     // only two whole codons before it
      {0, 30, 0, 33},
      {98, 99, 80, 100},  // open to the end: no stop codon to take
      {70, 40, 88, 37},   // reverse: upstream lies beyond the start
      {95, 60, 98, 57},   // one whole codon upstream
      {99, 60, 99, 57},   // one base: no whole codon
      {100, 2, 100, 0},
  };
  for (const Case& c : cases) {
    CGraphicRange orf(c.start, c.end);
    EXPECT_EQ(doc.ExtractionRange(orf), std::make_pair(c.first, c.second)) << c.start << " " << c.end;
  }
}

TEST_F(OrfMapDocument, CancelStopsTheSearch) {
  std::atomic<int> percent{0};
  std::atomic<bool> cancel{true};
  COrfDoc doc;
  EXPECT_FALSE(doc.SearchOrfs(Bases(std::string(200000, 'A')), u"x", Options(true, true, true, 90), Metrics(),
                              COrfProgress{&percent, &cancel}));
  EXPECT_EQ(doc.GetFirstObject(), nullptr);
}

// ------------------------------------------------------------ the program

class MapWindowsRun : public testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    AfxGetSettingsStore().Open(dir + "/Tessarin.conf");
    AfxSetMessageBoxHook([this](const std::u16string& text, UINT) {
      boxes.push_back(text);
      return IDOK;
    });
    SetOkCancelBoxHook([](const std::u16string&, const std::u16string&) { return IDOK; });
    InstallSequenceWindows();
    InstallGraphicsWindows();
    g_pfnRegisterAlignTemplates = &RegisterAlignTemplates;
    g_pfnShowOrfMap = &ShowOrfMap;
    ASSERT_TRUE(app.InitInstance());
    ASSERT_GT(LoadGeneticCodesFrom(TESSARIN_RESOURCES "/Tessarin.gc"), 2);
    Pump();
  }
  void TearDown() override {
    CDialog::SetModalHook(nullptr);
    CProgressDlg::s_pfnBeginThread = saveStarter;
    for (const auto& t : app.GetTemplates())
      for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
    app.ExitInstance();
    g_pfnShowOrfMap = nullptr;
    AfxSetMessageBoxHook(nullptr);
    SetOkCancelBoxHook(nullptr);
    std::filesystem::remove_all(dir);
  }
  // Answers the ORF dialog through edit(dialog), then OK; the progress
  // dialog runs by itself.
  void AnswerOrfDialog(std::function<void(OrfMapDlg*)> edit) {
    CDialog::SetModalHook([this, edit](CDialog* d) {
      if (auto* orf = dynamic_cast<OrfMapDlg*>(d)) {
        shownFrom = orf->m_nFrom, shownTo = orf->m_nTo;
        if (edit) edit(orf);
        orf->OnCmdMsg(IDOK, 0, nullptr, nullptr);
      } else if (auto* code = dynamic_cast<CGeneticCodeDlg*>(d)) {
        code->m_nCode = 1;
        code->EndDialog(IDOK);
      }
    });
  }
  static std::vector<COrfDoc*> Maps() {
    std::vector<COrfDoc*> out;
    for (CDocument* d : g_pGraphicsScaleTemplate->GetDocuments())
      if (auto* m = dynamic_cast<COrfDoc*>(d)) out.push_back(m);
    return out;
  }

  std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "tessarin-orf-XXXXXX").string();
    return std::string(::mkdtemp(t.data()));
  }();
  CDalvicApp app;
  std::vector<std::u16string> boxes;
  int64_t shownFrom = 0, shownTo = 0;
  CProgressDlg::ThreadStarter saveStarter = CProgressDlg::s_pfnBeginThread;
};

// (strand, first, last) 1-based as getorf prints them -> the protein transeq
// makes of getorf's nucleotides.
std::map<std::tuple<char, int64_t, int64_t>, std::string> GetorfProteins(const std::string& path, int minLength) {
  ScratchFile orfs(std::string(), "orfs.fa");
  ScratchFile proteins(std::string(), "orfs.pep");
  int status = -1;
  RunCommand("getorf -auto -sequence " + ShellQuote(path) + " -find 3 -table 1 -minsize " + std::to_string(minLength) +
                 " -outseq " + ShellQuote(orfs.Path()) + " && transeq -auto -table 1 -sequence " +
                 ShellQuote(orfs.Path()) + " -outseq " + ShellQuote(proteins.Path()) + " 2>&1",
             &status);
  EXPECT_EQ(status, 0);
  // transeq keeps the order and adds "_1" to each name; the ranges come
  // from getorf's headers.
  std::vector<std::tuple<char, int64_t, int64_t>> keys;
  std::regex header(R"(^>\S+ \[(\d+) - (\d+)\]( \(REVERSE SENSE\))?)");
  std::ifstream a(orfs.Path());
  std::smatch m;
  for (std::string line; std::getline(a, line);)
    if (std::regex_search(line, m, header)) keys.emplace_back(m[3].matched ? '-' : '+', std::stoll(m[1]), std::stoll(m[2]));
  std::map<std::tuple<char, int64_t, int64_t>, std::string> out;
  std::ifstream b(proteins.Path());
  int index = -1;
  for (std::string line; std::getline(b, line);) {
    if (!line.empty() && line[0] == '>') ++index;
    else if (index >= 0 && index < int(keys.size())) out[keys[size_t(index)]] += line;
  }
  return out;
}

TEST_F(MapWindowsRun, BoxesTranslateAsTranseqAndExtract) {
  const std::string path = TestDataPath("genbank/NC_005816.gb");
  auto* seqDoc = dynamic_cast<CNucSeqDoc*>(OpenOneFile(path));
  ASSERT_NE(seqDoc, nullptr);
  const int64_t length = seqDoc->GetSequence().GetLength();
  AnswerOrfDialog([](OrfMapDlg* d) {
    d->CheckRadioButton(IDC_ORF_ALL, IDC_ORF_BASES, IDC_ORF_BASES);
    d->SetDlgItemInt(IDC_ORF_MIN_LENGTH, 300);
  });
  seqDoc->ShowOrfMap(0, length);
  Pump();
  EXPECT_EQ(shownFrom, 1);
  EXPECT_EQ(shownTo, length);
  EXPECT_EQ(g_MinOrfLength, 300);
  ASSERT_EQ(Maps().size(), 1u);
  COrfDoc* map = Maps()[0];
  EXPECT_EQ(map->GetTitle(), seqDoc->GetTitle() + u" ORF Map");
  ASSERT_FALSE(map->GetViews().empty());
  EXPECT_TRUE(dynamic_cast<CGraphicsViewScale*>(map->GetViews().front()));

  // Every box, clicked, opens the translation transeq makes of getorf's ORF.
  const auto expected = GetorfProteins(path, 300);
  ASSERT_EQ(map->m_orfs.size(), expected.size());
  for (const CGraphicRange& orf : map->m_orfs) {
    const bool forward = orf.m_nStart < orf.m_nEnd;
    const auto key = forward ? std::make_tuple('+', orf.m_nStart + 1, orf.m_nEnd)
                             : std::make_tuple('-', orf.m_nStart, orf.m_nEnd + 1);
    ASSERT_TRUE(expected.count(key)) << orf.m_nStart << " " << orf.m_nEnd;
    // The box's middle, in document units.
    CRectangle* box = nullptr;
    for (CGraphObject* o = map->GetFirstObject(); o && !box; o = o->m_pNext)
      if (o->m_pClickData == &orf) box = dynamic_cast<CRectangle*>(o);
    ASSERT_NE(box, nullptr);
    const size_t before = g_pProtSeqTemplate->GetDocuments().size();
    map->ClickAt((box->m_corners[0].x + box->m_corners[1].x) / 2, box->m_corners[0].y + 30);
    ASSERT_EQ(g_pProtSeqTemplate->GetDocuments().size(), before + 1);
    auto* protein = dynamic_cast<CProtSeqDoc*>(g_pProtSeqTemplate->GetDocuments().back());
    ASSERT_NE(protein, nullptr);
    EXPECT_EQ(std::string(protein->GetSequence().GetResidueView()), expected.at(key));
  }

  // The right click's popup: Extract Sequence, on the first forward ORF.
  const CGraphicRange* forward = nullptr;
  for (const CGraphicRange& orf : map->m_orfs)
    if (orf.m_nStart < orf.m_nEnd && orf.m_nStart >= 18) forward = &orf;
  ASSERT_NE(forward, nullptr);
  auto* view = dynamic_cast<CGraphicsViewScale*>(map->GetViews().front());
  QTimer::singleShot(0, [] {
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
  });
  map->OnObjectRightClick(const_cast<CGraphicRange*>(forward), view, CPoint(10, 10));
  Pump();
  EXPECT_EQ(map->m_pSelected, forward);
  auto* extracted = dynamic_cast<CNucSeqDoc*>(g_pNucSeqTemplate->GetDocuments().back());
  ASSERT_NE(extracted, nullptr);
  ASSERT_NE(extracted, seqDoc);
  const int64_t first = forward->m_nStart - 18, second = forward->m_nEnd + 3;
  EXPECT_EQ(extracted->m_Info.m_strName, FormatText(u"ORF %Id - %Id", {first + 1, second}));
  EXPECT_EQ(extracted->GetSequence().GetResidueView(),
            seqDoc->GetSequence().GetResidueView().substr(size_t(first), size_t(second - first)));
}

TEST_F(MapWindowsRun, DialogCancelAndStoppedSearchShowNothing) {
  auto* seqDoc = dynamic_cast<CNucSeqDoc*>(g_pNucSeqTemplate->OpenDocumentFile(nullptr));
  ASSERT_NE(seqDoc, nullptr);
  seqDoc->m_Sequence = "ATGAAATAGCCC";
  const int code = seqDoc->m_nGeneticCode;
  // Cancel in the dialog, with the code changed there: nothing changes.
  CDialog::SetModalHook([](CDialog* d) {
    if (auto* orf = dynamic_cast<OrfMapDlg*>(d)) {
      orf->OnChangeCode();
      orf->EndDialog(IDCANCEL);
    } else if (auto* c = dynamic_cast<CGeneticCodeDlg*>(d)) {
      c->m_nCode = 1;
      c->EndDialog(IDOK);
    }
  });
  seqDoc->ShowOrfMap(0, 12);
  EXPECT_EQ(seqDoc->m_nGeneticCode, code);
  EXPECT_TRUE(Maps().empty());
  // A search that does not run counts as stopped: no window, the document
  // is gone, and the code chosen in the dialog is still taken.
  CProgressDlg::s_pfnBeginThread = [](AFX_THREADPROC, void*) -> CWinThread* { return nullptr; };
  AnswerOrfDialog([](OrfMapDlg* d) { d->OnChangeCode(); });
  seqDoc->ShowOrfMap(0, 12);
  Pump();
  EXPECT_TRUE(Maps().empty());
  EXPECT_EQ(seqDoc->m_nGeneticCode, 1);
}

// A search that runs out of memory ends its progress dialog by itself (no
// Stop needed) with "Out of memory.", shows no map, and the next search
// runs.
TEST_F(MapWindowsRun, ASearchOutOfMemoryEndsByItselfAndShowsNothing) {
  auto* seqDoc = dynamic_cast<CNucSeqDoc*>(g_pNucSeqTemplate->OpenDocumentFile(nullptr));
  ASSERT_NE(seqDoc, nullptr);
  seqDoc->m_Sequence = "ATGAAATAGCCCATGAAATAGCCC";
  // The job's own procedure fails as it begins.
  CProgressDlg::s_pfnBeginThread = [](AFX_THREADPROC proc, void* param) {
    static_cast<ProgressJob*>(param)->procedure = [](void*) -> UINT { throw std::bad_alloc(); };
    return AfxBeginThread(proc, param, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  };
  // Stop is pressed only after a long wait, for a dialog that never ends
  // by itself.
  bool stopped = false;
  CProgressDlg* progress = nullptr;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    stopped = true;
    progress->OnCancel();
  });
  CDialog::SetModalHook([&](CDialog* d) {
    if (auto* orf = dynamic_cast<OrfMapDlg*>(d)) orf->OnCmdMsg(IDOK, 0, nullptr, nullptr);
    if ((progress = dynamic_cast<CProgressDlg*>(d))) watchdog.start(20000);
  });
  boxes.clear();
  seqDoc->ShowOrfMap(0, 24);
  watchdog.stop();
  Pump();
  EXPECT_FALSE(stopped);
  EXPECT_EQ(boxes, std::vector<std::u16string>{u"Out of memory."});
  EXPECT_TRUE(Maps().empty());
  CProgressDlg::s_pfnBeginThread = saveStarter;
  AnswerOrfDialog(nullptr);
  seqDoc->ShowOrfMap(0, 24);
  Pump();
  EXPECT_EQ(Maps().size(), 1u);
}

TEST_F(MapWindowsRun, DialogControls) {
  std::vector<std::string> seen;
  CDialog::SetModalHook([&](CDialog* d) {
    auto* dlg = dynamic_cast<OrfMapDlg*>(d);
    if (!dlg) return;
    auto text = [&](int id) {
      std::u16string t;
      dlg->GetDlgItemText(id, t);
      return std::string(t.begin(), t.end());
    };
    seen = {text(IDC_ORF_FROM), text(IDC_ORF_TO), text(IDC_ORF_MIN_LENGTH), text(IDC_ORF_WINDOW)};
    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_ORF_ALL));
    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_ORF_FORWARD));
    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_ORF_REVERSE));
    std::u16string name;
    dlg->GetDlgItemText(IDC_ORF_CODE_NAME, name);
    EXPECT_EQ(name, g_GeneticCodes.m_Names[0]);
    // Focus in a range field picks "Bases".
    dlg->OnCmdMsg(IDC_ORF_TO, EN_SETFOCUS, nullptr, nullptr);
    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_ORF_BASES));
    EXPECT_FALSE(dlg->IsDlgButtonChecked(IDC_ORF_ALL));
    // Neither strand can be left unchecked.
    dlg->CheckDlgButton(IDC_ORF_FORWARD, 0);
    dlg->OnForward();
    dlg->CheckDlgButton(IDC_ORF_REVERSE, 0);
    dlg->OnReverse();
    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_ORF_FORWARD));
    EXPECT_FALSE(dlg->IsDlgButtonChecked(IDC_ORF_REVERSE));
    // An empty range is refused and the dialog stays.
    dlg->SetDlgItemText(IDC_ORF_FROM, u"30");
    dlg->SetDlgItemText(IDC_ORF_TO, u"20");
    dlg->OnCmdMsg(IDOK, 0, nullptr, nullptr);
    EXPECT_EQ(boxes.size(), 1u);
    dlg->SetDlgItemText(IDC_ORF_TO, u"40");
    dlg->SetDlgItemText(IDC_ORF_MIN_LENGTH, u"-5");
    dlg->OnCmdMsg(IDOK, 0, nullptr, nullptr);
  });
  OrfMapDlg dlg(100, 10);
  dlg.m_nFrom = -4;  // selection 5, origin 10
  dlg.m_nTo = 45;
  dlg.m_nMinLength = 90;
  dlg.m_nWindow = 120;
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(seen, (std::vector<std::string>{"-4", "45", "90", "120"}));
  EXPECT_FALSE(dlg.m_bWholeSequence);
  EXPECT_TRUE(dlg.m_bForward);
  EXPECT_FALSE(dlg.m_bReverse);
  EXPECT_EQ(dlg.m_nMinLength, -5);
  const COrfOptions o = dlg.GetOptions();
  int64_t start, end;
  GetOrfRange(o, 100, start, end);
  EXPECT_EQ(start, 39);
  EXPECT_EQ(end, 50);
}

// The view's command takes its selection; the code chosen becomes the document's.
int64_t g_hookFrom, g_hookTo, g_hookOrigin;
std::u16string g_hookName;
int FakeShowOrfMap(const CNucSequenceBase& seq, int64_t from, int64_t to, const std::u16string& name, int code,
                   int64_t origin) {
  g_hookFrom = from, g_hookTo = to, g_hookName = name, g_hookOrigin = origin;
  return code + 1;
}

TEST_F(MapWindowsRun, SequenceViewCommandTakesTheSelection) {
  auto* seqDoc = dynamic_cast<CNucSeqDoc*>(g_pNucSeqTemplate->OpenDocumentFile(nullptr));
  ASSERT_NE(seqDoc, nullptr);
  seqDoc->m_Sequence = "ATGAAATAGCCCATG";
  g_pfnShowOrfMap = &FakeShowOrfMap;
  auto* view = dynamic_cast<CNucSeqView*>(seqDoc->GetViews().front());
  ASSERT_NE(view, nullptr);
  view->SelectRange(3, 9);
  ASSERT_TRUE(view->OnCmdMsg(ID_ORF_MAP, 0, nullptr, nullptr));
  EXPECT_EQ(g_hookFrom, 3);
  EXPECT_EQ(g_hookTo, 9);
  EXPECT_EQ(g_hookOrigin, 0);
  EXPECT_EQ(g_hookName, seqDoc->GetTitle());
  EXPECT_EQ(seqDoc->m_nGeneticCode, 1);
}

// Create Diagram: every item of the layout becomes its object (boxes under
// the letters), in a new zoom window titled after the alignment.
TEST_F(MapWindowsRun, CreateDiagramMakesAGraphicsWindow) {
  struct Case {
    CDocTemplate* tmpl;
    std::string aln;
    std::vector<std::u16string> summary;
  } cases[] = {
      {g_pNucAlignTemplate, TestDataPath("clustal/opuntia.aln"), {}},
      {g_pProtAlignTemplate, "", {u"Identity: 50%", u"Similarity: 83%"}},
  };
  ScratchFile pair(std::string("CLUSTAL W\n\nfirst  MKVLST\nsecond MKILAQ\n"), "pair.aln");
  cases[1].aln = pair.Path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aln);
    auto* doc = dynamic_cast<CAlignEditDoc*>(c.tmpl->CreateNewDocument());
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->ImportClustalAln(c.aln));
    doc->SetTitle(u"aligned");
    const size_t before = g_pGraphicsTemplate->GetDocuments().size();
    ASSERT_TRUE(doc->OnCmdMsg(ID_EDIT_CREATE_DIAGRAM, 0, nullptr, nullptr));
    Pump();
    ASSERT_EQ(g_pGraphicsTemplate->GetDocuments().size(), before + 1);
    auto* diagram = dynamic_cast<CGraphicsDoc*>(g_pGraphicsTemplate->GetDocuments().back());
    ASSERT_NE(diagram, nullptr);
    EXPECT_EQ(diagram->GetTitle(), u"aligned - ClustalW Alignment");
    ASSERT_FALSE(diagram->GetViews().empty());
    EXPECT_TRUE(dynamic_cast<CGraphicsViewZoom*>(diagram->GetViews().front()));
    // The graphic taking the focus empties pane 1, where sequence windows
    // show their base and quality.
    CStatusBar* bar = CMainFrame::Get()->GetStatusBar();
    bar->SetPaneText(1, u"Base 12  Quality 40");
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(diagram->GetViews().front()->GetWidget(), &in);
    EXPECT_EQ(bar->GetPaneText(1), u"");

    FontSizeEntry& font = g_CourierFont.GetSize(70);
    const AlignDiagram layout = LayoutAlignDiagram(doc->m_rows, font.m_nAveWidth, font.m_nLineHeight);
    EXPECT_EQ(diagram->m_nPageWidth, layout.pageWidth);
    EXPECT_EQ(diagram->m_nPageHeight, layout.pageHeight);
    std::vector<const AlignDiagramItem*> order;
    for (const AlignDiagramItem& item : layout.items)
      if (item.kind == AlignDiagramItem::kBox) order.push_back(&item);
    for (const AlignDiagramItem& item : layout.items)
      if (item.kind != AlignDiagramItem::kBox) order.push_back(&item);
    std::vector<std::u16string> summary;
    size_t i = 0;
    for (CGraphObject* o = diagram->GetFirstObject(); o; o = o->m_pNext, ++i) {
      ASSERT_LT(i, order.size());
      const AlignDiagramItem& item = *order[i];
      switch (item.kind) {
        case AlignDiagramItem::kBox: {
          auto* r = dynamic_cast<CRectangle*>(o);
          ASSERT_NE(r, nullptr);
          EXPECT_EQ(r->m_nPenWidth, -1);
          EXPECT_EQ(r->m_brushColor, item.colour);
          EXPECT_EQ(r->m_corners[0].x, item.x);
          EXPECT_EQ(r->m_corners[0].y, item.y);
          EXPECT_EQ(r->m_corners[2].x, item.x + item.width);
          EXPECT_EQ(r->m_corners[2].y, item.y + item.height);
          break;
        }
        case AlignDiagramItem::kResidues: {
          auto* t = dynamic_cast<CSpacedText*>(o);
          ASSERT_NE(t, nullptr);
          EXPECT_EQ(t->m_text, std::u16string(item.residues.begin(), item.residues.end()));
          EXPECT_EQ(t->m_colour, item.colour);
          EXPECT_EQ(t->m_nBkMode, TRANSPARENT);
          EXPECT_EQ(t->m_extent.x - t->m_pos.x, item.width);
          EXPECT_EQ(t->m_nLayer, 1);
          break;
        }
        default: {
          auto* t = dynamic_cast<CText*>(o);
          ASSERT_NE(t, nullptr);
          EXPECT_FALSE(dynamic_cast<CSpacedText*>(o));
          EXPECT_EQ(t->m_text, item.text);
          EXPECT_EQ(t->m_nBkMode, OPAQUE);
          EXPECT_EQ(t->m_pos.y, item.y);
          if (item.kind == AlignDiagramItem::kSummary) summary.push_back(t->m_text);
        }
      }
    }
    EXPECT_EQ(i, order.size());
    EXPECT_EQ(summary, c.summary);
  }
}

}  // namespace

// A protein read from a file whose extension is a sequence extension of any
// kind: Save As and Reverse Translation name it without that extension.
TEST_F(MapWindowsRun, ProteinNamesDropEverySequenceExtension) {
  struct Case {
    const char* file;
    const char16_t* title;
    const char* saveAs;
    const char16_t* named;
  } cases[] = {
      {"prot.sp", u"prot.sp", "prot", u"prot"},
      {"prot.nt.x", u"prot.x", "prot.nt.x", u"prot.x"},
      {"other.dna", u"other.ab1", "other", u"other"},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.file;
    std::filesystem::copy_file(TestDataPath("swissprot/P0A186.txt"), path,
                               std::filesystem::copy_options::overwrite_existing);
    auto* prot = dynamic_cast<CProtSeqDoc*>(OpenOneFile(path));
    ASSERT_NE(prot, nullptr) << c.file;
    prot->SetTitle(c.title);
    std::string offered;
    CSaveDialog::s_testChooser = [&](std::string& chosen, int&) {
      offered = chosen;
      return false;
    };
    prot->OnCmdMsg(ID_FILE_SAVE_AS, 0, nullptr, nullptr);
    CSaveDialog::s_testChooser = nullptr;
    // Save As proposes the whole path beside the file; the name is what this checks.
    EXPECT_EQ(offered, dir + "/" + c.saveAs) << c.file;

    const size_t nucs = g_pNucSeqTemplate->GetDocuments().size();
    prot->OnCmdMsg(ID_REVERSE_TRANSLATION, 0, nullptr, nullptr);
    ASSERT_EQ(g_pNucSeqTemplate->GetDocuments().size(), nucs + 1) << c.file;
    EXPECT_EQ(g_pNucSeqTemplate->GetDocuments().back()->GetTitle(), std::u16string(c.named) + u" reverse translation");

    Pump();
  }
}

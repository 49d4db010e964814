#include <gtest/gtest.h>

#include <sstream>

#include "maps/GraphicsDoc.h"
#include "maps/SeqPlots.h"
#include "platform/core/SettingsStore.h"
#include "seqdata/InputFile.h"
#include "seqdata/Sequence.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace {

template <typename Seq>
Seq Make(const std::string& residues) {
  Seq s;
  s.ReplaceRange(0, 0, int64_t(residues.size()));
  std::copy(residues.begin(), residues.end(), s.GetResidueBuffer());
  return s;
}

std::vector<CLines*> Curves(CGraphicsDoc& doc) {
  std::vector<CLines*> out;
  for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext)
    if (auto* l = dynamic_cast<CLines*>(o); l && l->m_nLayer == 1) out.push_back(l);
  return out;
}

std::vector<CLinearNumbers*> Scales(CGraphicsDoc& doc) {
  std::vector<CLinearNumbers*> out;
  for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext)
    if (auto* n = dynamic_cast<CLinearNumbers*>(o)) out.push_back(n);
  return out;
}

class SeqPlots : public testing::Test {
 protected:
  void SetUp() override { EnsureTestApp(); }
};

// The residue scales against Biopython's tables.
TEST_F(SeqPlots, ResidueScalesMatchBiopython) {
  int status = 0;
  std::string out = RunCommand(
      "/usr/bin/python3 -c \"from Bio.SeqUtils import ProtParamData as p\n"
      "for a in 'ACDEFGHIKLMNPQRSTVWY': print(a, round(-p.kd[a]*100), round(p.hw[a]*100))\" 2>/dev/null",
      &status);
  if (status != 0) GTEST_SKIP() << "Biopython not installed";
  std::istringstream in(out);
  char a;
  int kd, hw, n = 0;
  while (in >> a >> kd >> hw) {
    EXPECT_EQ(HydrophilicityValue(a), kd) << a;
    EXPECT_EQ(AntigenicityValue(char(a + 32)), hw) << a;  // lower case reads the same
    ++n;
  }
  EXPECT_EQ(n, 20);
  for (char c : {'J', 'O', 'U', '*', '-'}) {
    EXPECT_EQ(HydrophilicityValue(c), 0);
    EXPECT_EQ(AntigenicityValue(c), 0);
  }
  EXPECT_EQ(HydrophilicityValue('B'), 350);
  EXPECT_EQ(AntigenicityValue('X'), -20);
}

TEST_F(SeqPlots, DegeneracyCurve) {
  EXPECT_FALSE(HasDegenerateCodes(Make<CNucSequence>("ACGTacgtU")));
  EXPECT_TRUE(HasDegenerateCodes(Make<CNucSequence>("ACGTn")));

  // Window 2 over A N N A: products 4, 16, 4 -> bottom, top, bottom.
  CGraphicsDoc doc;
  FillDegeneracyPlot(doc, Make<CNucSequence>("ANNA"), 2);
  auto curves = Curves(doc);
  ASSERT_EQ(curves.size(), 1u);
  std::vector<std::pair<int, int>> pts;
  for (const POINT& p : curves[0]->m_points) pts.emplace_back(p.x, p.y);
  EXPECT_EQ(pts, (std::vector<std::pair<int, int>>{{0, 1600}, {950, 0}, {1900, 1600}}));
  auto scales = Scales(doc);
  ASSERT_EQ(scales.size(), 2u);
  EXPECT_EQ(scales[0]->m_first, 4);
  EXPECT_EQ(scales[0]->m_last, 16);
  EXPECT_EQ(doc.m_nPageWidth, 3800);
  EXPECT_EQ(doc.m_nPageHeight, 1600);
  EXPECT_EQ(doc.m_nMarginX, scales[0]->GetLabelExtent() + 200);

  // Every window alike: a flat line on the bottom edge, no failure.
  CGraphicsDoc flat;
  FillDegeneracyPlot(flat, Make<CNucSequence>("NNNNNNNN"), 3);
  for (CLines* l : Curves(flat))
    for (const POINT& p : l->m_points) EXPECT_EQ(p.y, 1600);

  // Thirty-one Ns: 4^31 without overflow; long curves continue across lines.
  CGraphicsDoc big;
  FillDegeneracyPlot(big, Make<CNucSequence>(std::string(600, 'N') + std::string(600, 'A')), 31);
  auto parts = Curves(big);
  ASSERT_EQ(parts.size(), 5u);  // 1170 points
  EXPECT_EQ(parts[1]->m_points.front().x, parts[0]->m_points.back().x);
  EXPECT_EQ(Scales(big)[0]->m_last, int64_t(1) << 62);

  // A window as long as the sequence: one point, no curve.
  CGraphicsDoc one;
  FillDegeneracyPlot(one, Make<CNucSequence>("ACGN"), 4);
  EXPECT_TRUE(Curves(one).empty());
  EXPECT_EQ(Scales(one).size(), 2u);
}

TEST_F(SeqPlots, ProteinCurves) {
  // Windows of 2 over R R I I: sums 900, 0, -900 -> G = 900; the last
  // window is not plotted.
  CGraphicsDoc doc;
  FillProteinPlot(doc, Make<CProtSequence>("RRII"), 2, HydrophilicityValue);
  auto curves = Curves(doc);
  ASSERT_EQ(curves.size(), 1u);
  std::vector<std::pair<int, int>> pts;
  for (const POINT& p : curves[0]->m_points) pts.emplace_back(p.x, p.y);
  EXPECT_EQ(pts, (std::vector<std::pair<int, int>>{{0, 0}, {950, 800}}));
  EXPECT_EQ(Scales(doc)[0]->m_first, -450);
  EXPECT_EQ(Scales(doc)[0]->m_last, 450);

  // G and P only: every average rounds to 0; the scale is +-0.01 and the
  // curve stays inside the frame.
  CGraphicsDoc gp;
  FillProteinPlot(gp, Make<CProtSequence>("GPGPGPGPGP"), 3, AntigenicityValue);
  for (CLines* l : Curves(gp))
    for (const POINT& p : l->m_points) {
      EXPECT_GE(p.y, 0);
      EXPECT_LE(p.y, 1600);
    }
  EXPECT_EQ(Scales(gp)[0]->m_first, -1);
  EXPECT_EQ(Scales(gp)[0]->m_last, 1);

  // A protein as long as the window: an empty plot.
  CGraphicsDoc empty;
  FillProteinPlot(empty, Make<CProtSequence>("MKV"), 3, HydrophilicityValue);
  EXPECT_EQ(empty.GetFirstObject(), nullptr);
}

// A real protein: the curve spans the frame and the plot saves and reopens.
TEST_F(SeqPlots, RealProteinPlotRoundTrips) {
  auto bytes = ReadAllBytes(TestDataPath("fasta/rose.pro"));
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line, residues;
  std::getline(in, line);  // the title
  while (std::getline(in, line) && line[0] != '>') residues += line;
  CProtSequence prot = Make<CProtSequence>(residues);
  ASSERT_GT(prot.GetLength(), 50);
  CGraphicsDoc doc;
  FillProteinPlot(doc, prot, 19, HydrophilicityValue);
  auto curves = Curves(doc);
  ASSERT_EQ(curves.size(), 1u);
  int top = 1600, bottom = 0;
  for (const POINT& p : curves[0]->m_points) {
    top = std::min<int>(top, p.y);
    bottom = std::max<int>(bottom, p.y);
  }
  EXPECT_GE(top, 0);
  EXPECT_LE(bottom, 1600);
  EXPECT_TRUE(top == 0 || bottom == 1600);  // the larger swing reaches an edge
  ScratchFile saved(std::string(), "plot.grs");
  ASSERT_TRUE(doc.OnSaveDocument(saved.Path()));
  CInputFile file(saved.Path());
  file.TakeLength();
  file.m_nFileType = file.DetectFileType();
  CGraphicsDoc back;
  back.LoadFromInputFile(file);
  EXPECT_EQ(back.GetFileBytes(), doc.GetFileBytes());
}

TEST_F(SeqPlots, DegeneracyWindowSetting) {
  ScratchFile conf(std::string(), "Tessarin.conf");
  CSettingsStore store(conf.Path());
  for (auto [stored, loaded] : {std::pair{0, 1}, std::pair{-3, 1}, std::pair{40, 31}, std::pair{9, 9}}) {
    store.WriteProfileInt(u"Settings2", u"DegeneracyWindow", stored);
    LoadPlotSettings(store);
    EXPECT_EQ(g_nDegeneracyWindow, loaded) << stored;
  }
}

}  // namespace

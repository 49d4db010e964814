/*
 * Drives the sequence-analysis dialogs without a user. A modal hook fills in each dialog and
 * presses OK in place of its message loop. Message boxes are collected, and the save chooser and
 * shell opener are replaced, so PDF export writes to a scratch path and records what it would
 * open. The fixture saves g_FormatSettings in SetUp and restores it in TearDown, together with
 * every hook, so tests may change margins freely.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "maps/GraphicsDoc.h"
#include "maps/GraphicsView.h"
#include "maps/SeqAnalysisDlgs.h"
#include "maps/SeqFormat.h"
#include "maps/SeqPlots.h"
#include "platform/App.h"
#include "platform/Shell.h"
#include "resources/ResourceIds.h"
#include "appcore/AppSettings.h"
#include "seqdata/Sequence.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqWindows.h"
#include "shell/CommonDialogs.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace {

// Grows an empty sequence to the residue count, then copies the letters straight into its buffer;
// this works for any sequence type offering ReplaceRange and GetResidueBuffer.
template <typename Seq>
Seq Make(const std::string& residues) {
  Seq s;
  s.ReplaceRange(0, 0, int64_t(residues.size()));
  std::copy(residues.begin(), residues.end(), s.GetResidueBuffer());
  return s;
}

class AnalysisDialogs : public testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    saved = g_FormatSettings;
    AfxSetMessageBoxHook([this](const std::u16string& text, UINT) {
      messages.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    CDialog::SetModalHook(nullptr);
    AfxSetMessageBoxHook(nullptr);
    AfxSetShellOpener(nullptr);
    CSaveDialog::s_testChooser = nullptr;
    g_FormatSettings = saved;
  }
  CFormatSettings saved;
  std::vector<std::u16string> messages;
};

TEST_F(AnalysisDialogs, DegeneracyWindowAboveThirtyOneIsRefused) {
  int window = 17;
  std::vector<std::u16string> shown;
  // The first OK with 40 is refused: the dialog puts 31 into the field, shows one message and
  // stays open. The second OK accepts 31, which DoModal passes back through `window`.
  CDialog::SetModalHook([&](CDialog* d) {
    d->SetDlgItemText(1126, u"40");
    d->OnCmdMsg(IDOK, 0, nullptr, nullptr);
    std::u16string text;
    d->GetDlgItemText(1126, text);
    shown.push_back(text);
    d->OnCmdMsg(IDOK, 0, nullptr, nullptr);  // 31 now stands
  });
  CPlotWindowDlg dlg(&window, false, nullptr);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(window, 31);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], u"31");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], u"The maximum window for a degeneracy plot is 31");
}

TEST_F(AnalysisDialogs, DegeneracyPlotNeedsDegenerateCodes) {
  // ACGT has no ambiguity codes, so no plot is made: the result is null and exactly one message
  // explains why.
  EXPECT_EQ(RunDegeneracyPlot(Make<CNucSequence>("ACGT"), u"x", nullptr), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], u"This sequence contains no degenerate nucleotide codes.");
}

TEST_F(AnalysisDialogs, PdfMarginsAreCheckedAndSaved) {
  g_bMetricUnits = false;
  std::u16string leftShown;
  int step = 0;
  // The left field is read before any edits to see how the stored 25 mm shows in inches; the 150
  // margins are then refused with one message, and the second OK is accepted.
  CDialog::SetModalHook([&](CDialog* d) {
    d->GetDlgItemText(1154, leftShown);
    // Margins that leave no line: refused, the dialog stays.
    d->SetDlgItemText(1156, u"150");
    d->SetDlgItemText(1157, u"150");
    d->OnCmdMsg(IDOK, 0, nullptr, nullptr);
    step = 1;
    d->SetDlgItemText(1156, u"1\"");
    d->SetDlgItemText(1157, u"20");
    d->OnCmdMsg(IDOK, 0, nullptr, nullptr);
  });
  g_FormatSettings.margins = 0x19191919;
  CNucFormatPdfDlg dlg(1000);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(leftShown, u"1\"");  // 25 mm to the nearest 0.05 inch
  EXPECT_EQ(messages.size(), 1u);
  // The only source of 20 is field 1157, so it lands in margin 3, while margin 1 keeps its 25.
  EXPECT_EQ(g_FormatSettings.Margin(1), 25);
  EXPECT_EQ(g_FormatSettings.Margin(3), 20);
  // TearDown does not restore the unit setting, so the test puts metric units back itself.
  g_bMetricUnits = true;
}

TEST_F(AnalysisDialogs, PdfExportWritesThenOpens) {
  const CNucSequence seq = Make<CNucSequence>("ACGTNACGTACGATCGATCGTAGCTAGCTAGCATCGATCGATCGTAGC");
  ScratchFile folder(std::string(), "folder.txt");
  // The PDF is written beside a scratch file, so the folder is one the test can write to.
  const std::string written = folder.Path().substr(0, folder.Path().rfind('/')) + "/seq.pdf";
  std::vector<std::string> opened;
  AfxSetShellOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  CDialog::SetModalHook([](CDialog* d) { d->OnCmdMsg(IDOK, 0, nullptr, nullptr); });
  std::string target = written;
  CSaveDialog::s_testChooser = [&](std::string& path, int& filter) {
    path = target;
    return true;
  };
  g_FormatSettings.margins = 0x19191919;
  // One open request naming seq.pdf, plus a file starting with the PDF 1.4 header, shows the
  // export writes the file and then asks for it to be opened.
  ASSERT_TRUE(RunFormatSequencePdf(seq, 0, u"seq", nullptr));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("seq.pdf"), std::string::npos);
  auto bytes = ReadAllBytes(written);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "%PDF-1.4");
  std::remove(written.c_str());

  // A file that cannot be written: the exception, and no viewer.
  opened.clear();
  // The chooser reads `target` by reference, so this assignment redirects the second export.
  target = "/nonexistent-folder/seq.pdf";
  EXPECT_THROW(RunFormatSequencePdf(seq, 0, u"seq", nullptr), CException);
  EXPECT_TRUE(opened.empty());
}

}  // namespace


namespace {

// The sequence document's Format Sequence PDF command reaches the export.
TEST_F(AnalysisDialogs, SequenceDocumentRoutesThePdfCommand) {
  CNucSeqDoc doc;
  doc.m_Sequence = Make<CNucSequence>("ACGTACGTACGTNNACGT");
  // The command table is copied before InstallSequenceAnalysis changes it and restored at the end,
  // so later tests see the old routing.
  const CSeqAnalysisCommands before = g_SeqAnalysisCommands;
  InstallSequenceAnalysis();
  ScratchFile folder(std::string(), "folder.txt");
  const std::string written = folder.Path().substr(0, folder.Path().rfind('/')) + "/routed.pdf";
  std::vector<std::string> opened;
  AfxSetShellOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  CDialog::SetModalHook([](CDialog* d) { d->OnCmdMsg(IDOK, 0, nullptr, nullptr); });
  CSaveDialog::s_testChooser = [&](std::string& path, int&) {
    path = written;
    return true;
  };
  g_FormatSettings.margins = 0x19191919;
  // The document itself must handle ID_FORMAT_PDF, and the same hooks as the direct export let it
  // run through to a written file and one open request.
  EXPECT_TRUE(doc.OnCmdMsg(ID_FORMAT_PDF, 0, nullptr, nullptr));
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_GT(ReadAllBytes(written).size(), 100u);
  std::remove(written.c_str());
  g_SeqAnalysisCommands = before;
}

}  // namespace

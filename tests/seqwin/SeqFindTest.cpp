// The Find dialog and its searches, and the new windows made from a range:
// the nucleotide search as a table, real records against the hits of EMBOSS
// fuzznuc and fuzzpro, the view's start rules, the dialog's controls offscreen, translations
// against transeq and the names of the new windows.
#include <gtest/gtest.h>

#include <QWidget>
#include <set>
#include <sstream>

#include "SeqWindowHarness.h"
#include "resources/ResourceIds.h"
#include "seqdata/Sequence.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqFind.h"
#include "seqwin/SeqNewDocs.h"
#include "seqwin/SeqView.h"
#include "support/TestData.h"

namespace {
using Range = std::pair<int64_t, int64_t>;

struct FindOptions {
  const char* pattern;
  bool revComp, align, translation, backwards;
  int score;
};

CSeqFindDlg Options(const FindOptions& o) {
  CSeqFindDlg dlg;
  dlg.m_strNucPattern = o.pattern;
  dlg.m_bReverseComplement = o.revComp;
  dlg.m_bAlignment = o.align;
  dlg.m_bInTranslation = o.translation;
  dlg.m_bBackwards = o.backwards;
  dlg.m_nScore = o.score;
  return dlg;
}

CSeqView* ViewOf(CSeqDoc* doc) {
  return doc && !doc->GetViews().empty() ? dynamic_cast<CSeqView*>(doc->GetViews().front()) : nullptr;
}

bool Enabled(CWnd* dialog, int id) { return dialog->GetDlgItem(id)->GetWidget()->isEnabled(); }

std::vector<CDocument*> DocsOf(CDocTemplate* t) { return t ? t->GetDocuments() : std::vector<CDocument*>{}; }

// Zero-based starts of the hits an EMBOSS pattern search reports (fuzznuc,
// fuzzpro: their tab-separated report, one hit a line after the header).
std::set<int64_t> EmbossHits(const std::string& command) {
  int status = -1;
  std::istringstream in(RunCommand(command + " -auto -stdout -rformat excel 2>/dev/null", &status));
  EXPECT_EQ(status, 0) << command;
  std::set<int64_t> hits;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, start;
    if (std::getline(fields, name, '\t') && std::getline(fields, start, '\t')) hits.insert(std::stoll(start) - 1);
  }
  return hits;
}

// A protein pattern of ours in PROSITE syntax: X any residue, B and Z the
// two residues each stands for.
std::string Prosite(const std::string& pattern) {
  std::string out;
  for (char c : pattern) {
    if (!out.empty()) out += '-';
    switch (toupper(c)) {
      case 'X': out += 'x'; break;
      case 'B': out += "[DN]"; break;
      case 'Z': out += "[EQ]"; break;
      default: out += char(toupper(c));
    }
  }
  return out;
}

// Every hit a document's search gives, stepping on from each hit's start;
// each hit must span the pattern.
template <class Doc>
std::set<int64_t> AllHits(Doc* doc, CSeqFindDlg& dlg, int64_t n) {
  std::set<int64_t> got;
  for (Range r = doc->FindPattern(&dlg, 0); r.first >= 0; r = doc->FindPattern(&dlg, r.first + 1)) {
    EXPECT_EQ(r.second - r.first, n);
    if (!got.insert(r.first).second) break;  // never loop on a hit that does not advance
  }
  return got;
}
}  // namespace

TEST(SeqFind, ThresholdIsTheScoreOfTheMatchingShare) {
  EXPECT_EQ(CSeqFindDlg::NucThreshold(80, 10), 8);
  EXPECT_EQ(CSeqFindDlg::NucThreshold(100, 10), 20);
  EXPECT_EQ(CSeqFindDlg::NucThreshold(0, 10), -40);
  // The product is taken in 64 bits.
  EXPECT_EQ(CSeqFindDlg::NucThreshold(100, int64_t(1) << 31), int64_t(2) << 31);
}

TEST(SeqFind, NucleotideSearchTable) {
  SeqWindowRun run;  // the genetic codes
  const CNucSequence seq("TTTTGGATCCAAAACTGCAGTTTTCCCATGAAATTTT");
  //                      0123456789012345678901234567890123456
  struct Case {
    FindOptions o;
    int64_t from;
    Range expected;
  } cases[] = {
      {{"", false, false, false, false, 80}, 0, {-1, -1}},
      {{"GGATCC", false, false, false, false, 80}, 0, {4, 10}},
      {{"GGATCC", false, false, false, false, 80}, 5, {-1, -1}},
      {{"GGATCC", false, false, false, true, 80}, 20, {4, 10}},
      {{"CTGCAN", false, false, false, false, 80}, 0, {14, 20}},  // IUPAC in the pattern
      {{"TTCATG", false, false, false, false, 80}, 0, {-1, -1}},  // only on the other strand
      {{"TTCATG", true, false, false, false, 80}, 0, {26, 32}},
      {{"MK", false, false, true, false, 80}, 0, {27, 33}},       // three bases per amino acid
      {{"MK", false, false, true, false, 80}, 28, {-1, -1}},
      // One mismatch in ten: 16 - 4 = 12 reaches 80 % (8), not 100 % (20).
      {{"CTGCAGTATT", false, true, false, false, 80}, 0, {14, 24}},
      {{"CTGCAGTATT", false, true, false, false, 100}, 0, {-1, -1}},
      {{"CTGCAGTTTT", false, true, false, false, 100}, 0, {14, 24}},
      // Backwards, the hit lies at or before the start.
      {{"CTGCAGTTTT", false, true, false, true, 100}, 14, {14, 24}},
      {{"CTGCAGTTTT", false, true, false, true, 100}, 13, {-1, -1}},
      // The reverse complement of AAAATTTCAT is at 27; forwards the nearer
      // hit wins: GGATCCAAAA is at 4, its reverse complement at 0.
      {{"AAAATTTCAT", false, true, false, false, 100}, 0, {-1, -1}},
      {{"AAAATTTCAT", true, true, false, false, 100}, 0, {27, 37}},
      {{"GGATCCAAAA", false, true, false, false, 100}, 0, {4, 14}},
      {{"GGATCCAAAA", true, true, false, false, 100}, 0, {0, 10}},
      {{"GGATCCAAAA", true, true, false, true, 100}, 4, {4, 14}},
  };
  for (const Case& c : cases) {
    CSeqFindDlg dlg = Options(c.o);
    EXPECT_EQ(dlg.FindInSequence(seq, c.from, 0), c.expected)
        << c.o.pattern << " from " << c.from << (c.o.align ? " aligned" : "") << (c.o.revComp ? " both" : "")
        << (c.o.backwards ? " back" : "");
  }
}

TEST(SeqFind, RealRecordAgreesWithFuzznuc) {
  SeqWindowRun run;
  auto* doc = run.Open<CNucSeqDoc>(TestDataPath("genbank/NC_005816.gb"));
  ASSERT_NE(doc, nullptr);
  // fuzznuc -complement on this record, zero-based starts.
  struct Case {
    const char* pattern;
    std::set<int64_t> hits;
  } cases[] = {
      {"RTTGAYN", {278, 461, 1123, 1270, 1615, 1895, 1947, 2462, 4291, 4566, 4885, 5092, 5266, 5383, 5422, 5701, 5994,
                   6993, 7500, 9190, 9574}},
      {"GGATCC", {6899}},
      {"ACGTNNNNACGT", {}},
  };
  for (const Case& c : cases) {
    CSeqFindDlg dlg = Options({c.pattern, true, false, false, false, 80});
    EXPECT_EQ(AllHits(doc, dlg, int64_t(strlen(c.pattern))), c.hits) << c.pattern;
  }
}

TEST(SeqFind, RealRecordsAgreeWithFuzznucOnBothStrands) {
  const char* records[] = {"genbank/NC_005816.gb", "genbank/pBAD30.gb", "embl/U87107.embl", "embl/SC10H5.embl"};
  const char* patterns[] = {"GAATTC", "RTTGAYN", "GGNCC", "CTGCAG", "TTGACA", "YGGCCR", "WWWWWW", "ATGNNNNNNTAA",
                            "gcnggc", "ACGTNNNNACGT"};
  size_t total = 0;
  for (const char* record : records) {
    SeqWindowRun run;
    auto* doc = run.Open<CNucSeqDoc>(TestDataPath(record));
    ASSERT_NE(doc, nullptr) << record;
    for (const char* pattern : patterns) {
      const std::set<int64_t> want =
          EmbossHits("fuzznuc -complement -sequence " + ShellQuote(TestDataPath(record)) + " -pattern " + pattern);
      CSeqFindDlg dlg = Options({pattern, true, false, false, false, 80});
      EXPECT_EQ(AllHits(doc, dlg, int64_t(strlen(pattern))), want) << record << " " << pattern;
      total += want.size();
    }
  }
  EXPECT_GT(total, 500u);  // the table finds plenty, so agreeing means something
}

TEST(SeqFind, ProteinRecordsAgreeWithFuzzpro) {
  // Patterns tried on every record, then stretches of each record taken
  // exactly and with X, B and Z put in.
  const char* common[] = {"GXG", "CXXC", "LL", "BXZ", "ZB", "KR", "NXS", "WXXB", "gxg", "WWWWW"};
  struct Record {
    const char* path;
    std::vector<const char*> own;
  } records[] = {
      {"swissprot/O23729.txt", {"KLAKEAAVRAIKEW", "KLAKZAAVRXIKEW"}},
      {"swissprot/P04439.txt", {"GTLRGYYNQSEAGS", "GTLRGYYBQSZAGS"}},
      {"swissprot/P0A186.txt", {"IEAVALSDILEG", "IZAVALSBILZG"}},
      {"swissprot/sp012", {"KTKIQDKEGIPPDQQ", "KTKIQBKZGIPPBZQ"}},
      {"genbank/1MRR_A.gp", {"ELETWVETWAFSETI", "ELZTWVZTWAFSXTI"}},
  };
  size_t total = 0;
  for (const Record& record : records) {
    SeqWindowRun run;
    auto* doc = run.Open<CProtSeqDoc>(TestDataPath(record.path));
    ASSERT_NE(doc, nullptr) << record.path;
    std::vector<const char*> patterns(std::begin(common), std::end(common));
    patterns.insert(patterns.end(), record.own.begin(), record.own.end());
    for (const char* pattern : patterns) {
      const std::set<int64_t> want = EmbossHits("fuzzpro -sequence " + ShellQuote(TestDataPath(record.path)) +
                                                " -pattern " + ShellQuote(Prosite(pattern)));
      const int64_t n = int64_t(strlen(pattern));
      CSeqFindDlg dlg;
      dlg.m_strProtPattern = pattern;
      EXPECT_EQ(AllHits(doc, dlg, n), want) << record.path << " " << pattern;
      // Backwards from past the end meets the same hits, last first.
      dlg.m_bBackwards = true;
      std::set<int64_t> back;
      for (Range r = doc->FindPattern(&dlg, INT64_MAX / 4); r.first >= 0; r = doc->FindPattern(&dlg, r.first - 1)) {
        EXPECT_EQ(r.second - r.first, n);
        if (!back.insert(r.first).second || r.first == 0) break;
      }
      EXPECT_EQ(back, want) << record.path << " " << pattern << " backwards";
      total += want.size();
    }
  }
  EXPECT_GT(total, 60u);  // enough hits that agreeing means something
}

TEST(SeqFind, ViewStartsBesideTheSelectionAndStopsAtTheEnds) {
  SeqWindowRun run;
  auto* doc = run.Open<CNucSeqDoc>(TestDataPath("genbank/NC_005816.gb"));
  ASSERT_NE(doc, nullptr);
  CSeqView* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  CSeqFindDlg dlg = Options({"RTTGAYN", true, false, false, false, 80});
  dlg.m_bFromStart = true;
  view->FindNext(&dlg);
  EXPECT_EQ(view->m_nSelStart, 278);
  EXPECT_EQ(view->m_nSelEnd, 285);
  dlg.m_bFromStart = false;
  view->FindNext(&dlg);
  EXPECT_EQ(view->m_nSelStart, 461);
  dlg.m_bBackwards = true;
  view->FindNext(&dlg);
  EXPECT_EQ(view->m_nSelStart, 278);
  // Previous from residue 0 and Next from the last residue do nothing.
  view->SelectRange(0, 1);
  view->FindNext(&dlg);
  EXPECT_EQ(view->m_nSelStart, 0);
  dlg.m_bBackwards = false;
  const int64_t last = view->GetLength() - 1;
  view->SelectRange(last, last + 1);
  view->FindNext(&dlg);
  EXPECT_EQ(view->m_nSelStart, last);
}

TEST(SeqFind, DialogSwapsPatternsAndGuardsItsButtons) {
  SeqWindowRun run;
  auto* nuc = run.Open<CNucSeqDoc>(TestDataPath("genbank/NC_005816.gb"));
  ASSERT_NE(nuc, nullptr);
  CSeqView* nucView = ViewOf(nuc);
  CSeqFindDlg& dlg = g_SeqFindDlg;
  dlg.m_strNucPattern.clear();
  dlg.m_strProtPattern = "MKV";
  dlg.SetTarget(nucView, false);
  dlg.ShowWindowOrCreate();
  ASSERT_NE(dlg.GetWidget(), nullptr);
  for (int id : {IDC_FIND_FIRST, IDC_FIND_NEXT, IDC_FIND_PREVIOUS}) EXPECT_FALSE(Enabled(&dlg, id));
  dlg.SetDlgItemText(IDC_FIND_PATTERN, u"GGATCC");
  for (int id : {IDC_FIND_FIRST, IDC_FIND_NEXT, IDC_FIND_PREVIOUS}) EXPECT_TRUE(Enabled(&dlg, id));
  // Find First through the dialog selects the hit in the target.
  dlg.OnFindFirst();
  EXPECT_EQ(nucView->m_nSelStart, 6899);
  // Typing a score selects alignment scoring.
  dlg.CheckRadioButton(IDC_FIND_EXACT, IDC_FIND_ALIGN, IDC_FIND_EXACT);
  dlg.SetDlgItemText(IDC_FIND_SCORE, u"90");
  EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_FIND_ALIGN));
  // A protein target takes the amino-acid pattern and disables the strand controls.
  dlg.SetTarget(nucView, true);
  std::u16string text;
  dlg.GetDlgItemText(IDC_FIND_PATTERN, text);
  EXPECT_EQ(text, u"MKV");
  EXPECT_FALSE(Enabled(&dlg, IDC_FIND_TRANSLATION));
  EXPECT_FALSE(Enabled(&dlg, IDC_FIND_REVCOMP));
  dlg.SetTarget(nucView, false);
  dlg.GetDlgItemText(IDC_FIND_PATTERN, text);
  EXPECT_EQ(text, u"GGATCC");
  EXPECT_TRUE(Enabled(&dlg, IDC_FIND_REVCOMP));
  // Ticking translation disables the strand and scoring choices.
  dlg.CheckDlgButton(IDC_FIND_TRANSLATION, 1);
  dlg.OnInTranslation();
  EXPECT_FALSE(Enabled(&dlg, IDC_FIND_REVCOMP));
  EXPECT_FALSE(Enabled(&dlg, IDC_FIND_EXACT));
  // Close keeps what was typed; the closed view is no longer searched.
  dlg.OnCancel();
  EXPECT_EQ(dlg.GetWidget(), nullptr);
  EXPECT_EQ(dlg.m_strNucPattern, "GGATCC");
  EXPECT_EQ(dlg.m_nScore, 90);
  nuc->OnCloseDocument();
  EXPECT_EQ(dlg.GetTarget(), nullptr);
}

TEST(SeqNewDocs, TranslationsOpenNamedProteinWindows) {
  SeqWindowRun run;
  auto* nuc = run.Open<CNucSeqDoc>(TestDataPath("genbank/NC_005816.gb"));
  ASSERT_NE(nuc, nullptr);
  const CNucSequenceBase& seq = nuc->m_Sequence;
  const size_t before = DocsOf(g_pProtSeqTemplate).size();
  // Two bases make nothing.
  EXPECT_EQ(OpenTranslationInNewDocument(seq, 0, 100, 102, u"abc.fasta"), 2);
  EXPECT_EQ(DocsOf(g_pProtSeqTemplate).size(), before);
  // transeq frames 1 and -1 of bases 101-190 of the record.
  struct Case {
    int64_t from, to;
    const char16_t* title;
    const char* protein;
  } cases[] = {
      {100, 190, u"abc translation 101-190", "DSYGN*NPAQAGNE*PGDCQRTGDLPQYR*"},
      {190, 100, u"abc translation 191-100", "LTVLREIPSSLAIARLLIPCLCRILISITV"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenTranslationInNewDocument(seq, 0, c.from, c.to, u"abc.fasta"), 90);
    auto docs = DocsOf(g_pProtSeqTemplate);
    auto* prot = dynamic_cast<CProtSeqDoc*>(docs.back());
    ASSERT_NE(prot, nullptr);
    EXPECT_EQ(prot->GetTitle(), c.title);
    EXPECT_EQ(prot->m_Info.m_strName, c.title);
    EXPECT_EQ(std::string(prot->m_Sequence.GetResidueView()), c.protein);
    EXPECT_TRUE(prot->IsModified());
  }
  // Reverse translation: backtranambig's codons, three per residue, and
  // translating them gives the protein back.
  auto* prot = dynamic_cast<CProtSeqDoc*>(DocsOf(g_pProtSeqTemplate).front());
  ASSERT_NE(prot, nullptr);
  prot->m_Sequence = "MKWLQ*";
  prot->SetTitle(u"P1.aa");
  CNucSeqDoc* back = prot->OpenReverseTranslation(0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetTitle(), u"P1 reverse translation");
  EXPECT_EQ(std::string(back->m_Sequence.GetResidueView()), "ATGAARTGGYTNCARTRR");
  // L and * have codons of other amino acids among their ambiguous ones;
  // residues whose codons agree come back whole.
  CProtSequence again;
  again.SetTranslation(back->m_Sequence, 0, 0, back->m_Sequence.GetLength());
  EXPECT_EQ(std::string(again.GetResidueView()), "MKWXQX");
  prot->m_Sequence = "MKWQED";
  back = prot->OpenReverseTranslation(0);
  ASSERT_NE(back, nullptr);
  again.SetTranslation(back->m_Sequence, 0, 0, back->m_Sequence.GetLength());
  EXPECT_EQ(std::string(again.GetResidueView()), "MKWQED");
}

TEST(SeqNewDocs, NamesLoseOnlyListedExtensions) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {{u"abc.fasta", u"abc"}, {u"abc.", u"abc"},         {u"abc.xyz", u"abc.xyz"},
               {u"dir.fa/abc", u"dir.fa/abc"}, {u"a.b.GB", u"a.b"}, {u"abc", u"abc"}};
  for (const Case& c : cases) EXPECT_EQ(DropSeqExtension(c.in, g_NucSeqExtensions), c.out) << std::string(c.in, c.in + 3);
}

TEST(SeqNewDocs, SetSequenceDropsGapsAndMovesTrims) {
  SeqWindowRun run;
  auto* nuc = run.Open<CNucSeqDoc>(TestDataPath("genbank/NC_005816.gb"));
  ASSERT_NE(nuc, nullptr);
  // 12 columns, 2 gaps, the left trim at column 5 after one gap.
  CNucSequence consensus("ACG TAGC ATG");
  consensus.SetTrims(int64_t(5), int64_t(-1));
  nuc->SetSequence(consensus, u"contig");
  EXPECT_EQ(std::string(nuc->m_Sequence.GetResidueView()), "ACGTAGCATG");
  EXPECT_EQ(nuc->m_Sequence.GetLeftTrim(), 4);
  EXPECT_EQ(nuc->m_Info.m_strName, u"contig");
}

TEST(SeqFind, FindNextOfAViewOpensTheDialogOnlyWithoutAPattern) {
  SeqWindowRun run;
  auto* nuc = run.Open<CNucSeqDoc>(TestDataPath("genbank/NC_005816.gb"));
  ASSERT_NE(nuc, nullptr);
  CSeqView* view = ViewOf(nuc);
  CSeqFindDlg& dlg = g_SeqFindDlg;
  if (dlg.GetWidget()) dlg.OnCancel();
  dlg.SetTarget(view, false);
  dlg.m_strNucPattern.clear();
  view->SendMessage(WM_COMMAND, ID_FIND_NEXT, 0);
  ASSERT_NE(dlg.GetWidget(), nullptr);  // no pattern: the dialog opens
  dlg.SetDlgItemText(IDC_FIND_PATTERN, u"GGATCC");
  dlg.OnCancel();
  ASSERT_EQ(dlg.GetWidget(), nullptr);
  // With a pattern and no window the view searches at once with the stored
  // options, forwards from the caret.
  dlg.m_bReverseComplement = false;
  dlg.m_bAlignment = false;
  dlg.m_bInTranslation = false;
  view->SelectRange(10, 11);
  view->SendMessage(WM_COMMAND, ID_FIND_NEXT, 0);
  EXPECT_EQ(dlg.GetWidget(), nullptr);
  EXPECT_EQ(view->m_nSelStart, 6899);
  EXPECT_EQ(view->m_nSelEnd, 6905);
  // A pattern that is not there: the exclamation beep, then the simple one,
  // and the selection stays.
  std::vector<UINT> beeps;
  AfxSetMessageBeepHook([&](UINT type) { beeps.push_back(type); });
  dlg.m_strNucPattern = "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG";
  view->SendMessage(WM_COMMAND, ID_FIND_NEXT, 0);
  AfxSetMessageBeepHook(nullptr);
  EXPECT_EQ(beeps, (std::vector<UINT>{MB_ICONEXCLAMATION, 0xFFFFFFFF}));
  EXPECT_EQ(view->m_nSelStart, 6899);
}

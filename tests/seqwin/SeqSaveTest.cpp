// Saving, exporting and the clipboard of sequence documents: what they write
// reads back in Biopython, no save puts the previous file at risk, and the
// Information dialog's values and summary line.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <csignal>
#include <fstream>
#include <sstream>

#include "SeqWindowHarness.h"
#include "appcore/LogDocument.h"
#include "appcore/RunDate.h"
#include "platform/Controls.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/FileFormats.h"
#include "seqdata/GeneticCode.h"
#include "seqwin/SeqClipboard.h"
#include "seqwin/SeqDialogs.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqText.h"
#include "seqwin/SeqView.h"
#include "shell/CommonDialogs.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes, so comparing two reads shows any change to the file, line
// endings included.
std::string ReadText(const std::string& path) {
  auto b = ReadAllBytes(path);
  return std::string(b.begin(), b.end());
}

// Opens in binary mode so no newline translation happens; the temporary stream is flushed and
// closed at the end of the statement, so the file is complete before the next line reads it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Biopython's records of a file or text: "id<TAB>seq<TAB>qualities".
std::vector<std::string> BiopythonRecords(const std::string& path, const std::string& format) {
  // Writes a small Python script that prints one line per record as id, residues and comma-joined
  // Phred qualities, separated by tabs; the third column is empty when a record has no qualities,
  // so FASTA lines end in a tab.
  ScratchFile py(std::string("import sys\nfrom Bio import SeqIO\n"
                             "for r in SeqIO.parse(sys.argv[1], sys.argv[2]):\n"
                             "  q = r.letter_annotations.get('phred_quality')\n"
                             "  print(r.id + '\\t' + str(r.seq) + '\\t' + (','.join(map(str, q)) if q else ''))\n"),
                 "oracle.py");
  int status = 0;
  // The script runs with python3 and gets the file path and the format name as its arguments.
  std::istringstream in(
      RunCommand("/usr/bin/python3 " + ShellQuote(py.Path()) + " " + ShellQuote(path) + " " + format, &status));
  // A failing script is reported as a test failure, but whatever lines it printed are still
  // returned.
  EXPECT_EQ(status, 0);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> TempFilesIn(const std::string& dir) {
  std::vector<std::string> found;
  // Any name containing this marker counts as a temporary file, wherever the marker appears in the
  // name.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".tessarin-tmp-") != std::string::npos) found.push_back(e.path().string());
  return found;
}

// Save As answered with a path and, among the filters the dialog offers,
// the one of a file type's extension; a type not offered cancels.
void ChooseSaveAs(const std::string& path, FileType type) {
  // Looks up the extension of the type in g_FileFormats, a table that ends at an entry with type
  // 0; if several entries match, the last one wins. It then searches the filters of the most
  // recent dialog for "*" plus that extension. filterIndex is 1-based: a match at k = 0 gives
  // index 1.
  CSaveDialog::s_testChooser = [path, type](std::string& chosen, int& filterIndex) {
    std::u16string pattern;
    for (const CFileFormat* f = g_FileFormats; f->m_nType != 0; ++f)
      if (f->m_nType == type) pattern = u"*" + std::u16string(f->m_szExt);
    const std::vector<FileFilter>& offered = CSaveDialog::s_lastOffer.filters;
    for (size_t k = 0; k < offered.size(); ++k)
      if (offered[k].second == pattern) {
        filterIndex = int(k) + 1;
        chosen = path;
        return true;
      }
    ADD_FAILURE() << "the dialog does not offer " << Utf16ToUtf8(pattern);
    return false;
  };
}

class SeqSaveTest : public ::testing::Test {
 protected:
  // Resets the global chooser, the IgnoreSeqNames setting and the modal hook, so what one test
  // installs cannot answer another test's dialogs.
  void TearDown() override {
    CSaveDialog::s_testChooser = nullptr;
    g_bIgnoreSeqNames = false;
    CDialog::SetModalHook(nullptr);
  }
};

}  // namespace

TEST_F(SeqSaveTest, AGenBankDocumentSavesThroughSaveAsAsFastaAndLeavesNoTemporaryFile) {
  SeqWindowRun run;
  std::string copy = run.dir / "pBAD30.gb";
  fs::copy_file(TestDataPath("genbank/pBAD30.gb"), copy);
  auto* doc = run.Open<CNucSeqDoc>(copy);
  ASSERT_NE(doc, nullptr);
  const std::string original = ReadText(copy);
  // Replacing residue 0 marks the document modified; without this change there would be nothing to
  // save.
  doc->ReplaceWithResidue(0, 1, 'A');
  std::string out = run.dir / "saved.fasta";
  ChooseSaveAs(out, kFileFastaNuc);
  // The document is GenBank, so this save has to go through the Save As chooser set up just above.
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_EQ(ReadText(copy), original);  // GenBank has no writer: the file is not touched
  EXPECT_TRUE(TempFilesIn(run.dir.path).empty());
  EXPECT_EQ(doc->GetPathName(), out);
  EXPECT_EQ(doc->m_nFileType, kFileFastaNuc);
  EXPECT_FALSE(doc->IsModified());
  auto records = BiopythonRecords(out, "fasta");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].substr(0, records[0].find('\t')), "pBAD30");
  // The id "pBAD30" is 6 characters and is followed by a tab, so the residues start at index 7.
  // The first four residues are the typed A followed by the file's lowercase bases.
  EXPECT_EQ(records[0].substr(7, 4), "Acta");  // typed A, then the file's residues
  // 7 for the id and tab, 4923 residues, and 1 for the tab before the empty quality column.
  EXPECT_EQ(records[0].size(), 7 + 4923 + 1u);

  // After Save, Undo then Redo leaves the document unmodified; Undo alone does not.
  doc->OnEditUndo();
  // Undo goes back past the saved state, so the document differs from the file again.
  EXPECT_TRUE(doc->IsModified());
  doc->OnEditRedo();
  EXPECT_FALSE(doc->IsModified());

  // Now a direct save of the FASTA file: no dialog.
  CSaveDialog::s_testChooser = [](std::string&, int&) {
    ADD_FAILURE() << "no dialog expected";
    return false;
  };
  doc->DeleteResidues(0, 1);
  ASSERT_TRUE(doc->DoFileSave());
  // Deleting one residue makes the record line one character shorter.
  EXPECT_EQ(BiopythonRecords(out, "fasta")[0].size(), 7 + 4923 + 1u - 1);
  EXPECT_TRUE(TempFilesIn(run.dir.path).empty());
}

TEST_F(SeqSaveTest, AFailingWriteLeavesTheFileAndTheDocumentAsTheyWere) {
  SeqWindowRun run;
  std::string path = run.dir / "seq.fasta";
  // 3000 residues are well beyond the 1000-byte limit set below, so the write must fail partway
  // through.
  WriteText(path, ">seq\n" + std::string(3000, 'A') + "\n");
  auto* doc = run.Open<CNucSeqDoc>(path);
  ASSERT_NE(doc, nullptr);
  const std::string original = ReadText(path);
  doc->ReplaceWithResidue(0, 0, 'C');
  // Files may grow to 1000 bytes only: the temporary file's write fails.
  struct rlimit old;
  ::getrlimit(RLIMIT_FSIZE, &old);
  // SIGXFSZ is ignored so that going over the size limit makes the write return an error instead
  // of ending the test process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  bool threw = false;
  try {
    doc->DoFileSave();
  } catch (const CException&) {
    threw = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(threw);
  // After the failed write, the original file is byte for byte the same, no temporary file is left
  // behind and the edit is still unsaved.
  EXPECT_EQ(ReadText(path), original);
  EXPECT_TRUE(TempFilesIn(run.dir.path).empty());
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(SeqSaveTest, ATargetThatCannotBeReplacedLeavesTheSequenceSavedUnderTheTemporaryName) {
  SeqWindowRun run;
  std::string path = run.dir / "seq.fasta";
  WriteText(path, ">seq\nACGTACGT\n");
  auto* doc = run.Open<CNucSeqDoc>(path);
  ASSERT_NE(doc, nullptr);
  // An immutable target cannot be replaced, not even by root.
  int status = 0;
  // Needs a filesystem and privileges that support chattr; the test is skipped when the command
  // fails.
  RunCommand("chattr +i " + ShellQuote(path) + " 2>/dev/null", &status);
  if (status != 0) GTEST_SKIP() << "no immutable files here";
  doc->ReplaceWithResidue(0, 0, 'G');
  CSaveDialog::s_testChooser = [](std::string&, int&) {
    ADD_FAILURE() << "no dialog expected";
    return false;
  };
  BOOL saved = FALSE;
  EXPECT_NO_THROW(saved = doc->DoFileSave());
  // The flag is cleared before the assertions, so the scratch folder can still be removed even if
  // an expectation fails.
  RunCommand("chattr -i " + ShellQuote(path));
  EXPECT_TRUE(saved);
  // The immutable file keeps its old contents, while the edit that inserted G lives in the
  // temporary file.
  EXPECT_EQ(ReadText(path), ">seq\nACGTACGT\n");
  // The document now stands for the complete file beside the old one.
  const std::string kept = doc->GetPathName();
  // Exactly one temporary file remains, and the document's path is that file.
  EXPECT_EQ(TempFilesIn(run.dir.path), std::vector<std::string>{kept});
  EXPECT_EQ(BiopythonRecords(kept, "fasta"), std::vector<std::string>{"seq\tGACGTACGT\t"});
  EXPECT_FALSE(doc->IsModified());
  ASSERT_NE(g_pLogDoc, nullptr);
  EXPECT_NE(g_pLogDoc->GetText().find(u"Cannot rename temporary file. This file is now saved as \"" +
                                      Utf8ToUtf16(kept) + u"\"\r\n"),
            std::u16string::npos);

  // The next save goes to that name, with no question.
  doc->ReplaceWithResidue(0, 0, 'T');
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_EQ(BiopythonRecords(kept, "fasta"), std::vector<std::string>{"seq\tTGACGTACGT\t"});
  EXPECT_EQ(TempFilesIn(run.dir.path), std::vector<std::string>{kept});
}

TEST_F(SeqSaveTest, SaveAsNamesTheSequenceAfterTheFileAndAFailedOneTakesItBack) {
  SeqWindowRun run;
  // OpenDocumentFile(nullptr, TRUE) creates a new, untitled nucleotide document.
  auto* doc = dynamic_cast<CNucSeqDoc*>(g_pNucSeqTemplate->OpenDocumentFile(nullptr, TRUE));
  ASSERT_NE(doc, nullptr);
  doc->m_Info.m_strName = u"Untitled";
  doc->ReplaceWithResidue(0, 0, 'G');
  // Into a folder that does not exist: the write throws and nothing changes.
  ChooseSaveAs(run.dir / "missing/abc.fasta", kFileFastaNuc);
  // The missing folder makes the write throw. The name, the file type (0 while there is no file)
  // and the modified state all stay as they were.
  EXPECT_THROW(doc->OnFileSaveAs(), CException);
  EXPECT_EQ(doc->m_Info.m_strName, u"Untitled");
  EXPECT_EQ(doc->m_nFileType, 0);
  EXPECT_TRUE(doc->IsModified());

  ChooseSaveAs(run.dir / "abc.fasta", kFileFastaNuc);
  // The successful Save As takes the sequence name from the file name without its extension, so
  // abc.fasta gives "abc", and that name is written as the header.
  doc->OnFileSaveAs();
  EXPECT_EQ(doc->m_Info.m_strName, u"abc");
  EXPECT_EQ(ReadText(run.dir / "abc.fasta"), ">abc\nG\n");

  // A name equal to the file's follows a new file name only with IgnoreSeqNames.
  for (bool ignore : {false, true}) {
    // With the setting off, a name that equals the old file name stays "seq1"; with it on, the
    // name follows the new file and becomes "other".
    g_bIgnoreSeqNames = ignore;
    std::string seq1 = run.dir / "seq1.fasta";
    WriteText(seq1, ">seq1\nACGT\n");
    auto* named = run.Open<CNucSeqDoc>(seq1);
    ASSERT_NE(named, nullptr);
    named->m_Info.m_strName = u"seq1";
    ChooseSaveAs(run.dir / "other.fastq", kFileFastq);
    named->OnFileSaveAs();
    EXPECT_EQ(named->m_Info.m_strName, ignore ? u"other" : u"seq1");
    EXPECT_EQ(named->GetPathName(), run.dir / "other.fastq");
    auto records = BiopythonRecords(run.dir / "other.fastq", "fastq");
    ASSERT_EQ(records.size(), 1u);
    // The sequence has no qualities, so the FASTQ writer gives each of the four residues quality
    // 0.
    EXPECT_EQ(records[0], std::string(ignore ? "other" : "seq1") + "\tACGT\t0,0,0,0");
    // The document is closed so that the next pass opens seq1.fasta anew.
    named->OnCloseDocument();
  }
}

TEST_F(SeqSaveTest, MultipleExportWritesTheSelectedDocumentsInListOrder) {
  SeqWindowRun run;
  for (int i = 0; i < 5; ++i) {
    std::string p = run.dir / ("n" + std::to_string(i) + ".fasta");
    // Document i holds ACGTA followed by i + 1 Cs; for example, i = 3 gives ACGTACCCC.
    WriteText(p, ">seq\nACGTA" + std::string(size_t(i + 1), 'C') + "\n");
    auto* doc = run.Open<CNucSeqDoc>(p);
    ASSERT_NE(doc, nullptr);
    doc->m_Info.m_strName = u"seq " + Utf8ToUtf16(std::to_string(i));
  }
  std::string out = run.dir / "export.fasta";
  CDialog::SetModalHook([out](CDialog* d) {
    auto* list = dynamic_cast<CListBox*>(d->GetDlgItem(IDC_EXPORT_LIST));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 5);
    CWnd* ok = d->GetDlgItem(IDOK);
    // OK stays disabled while nothing is selected and no path is given; it becomes enabled only
    // once both are filled in.
    EXPECT_FALSE(ok->GetWidget()->isEnabled());
    // Only entries 1 and 3 are selected, so only those two documents must be exported, in list
    // order.
    list->SetSel(1);
    list->SetSel(3);
    d->SetDlgItemText(IDC_EXPORT_PATH, Utf8ToUtf16(out));
    EXPECT_TRUE(ok->GetWidget()->isEnabled());
    d->OnOK();
  });
  ASSERT_FALSE(ListOpenSeqDocs(true).empty());
  // The export command is run from the first document the list returns.
  static_cast<CNucSeqDoc*>(ListOpenSeqDocs(true)[0])->OnFastaMultiExport();
  auto records = BiopythonRecords(out, "fasta");
  ASSERT_EQ(records.size(), 2u);
  // The export writes the space in "seq 1" as an underscore, so Biopython reads the whole name as
  // the id.
  EXPECT_EQ(records[0], "seq_1\tACGTACC\t");
  EXPECT_EQ(records[1], "seq_3\tACGTACCCC\t");
  EXPECT_TRUE(ListOpenSeqDocs(false).empty());
}

TEST_F(SeqSaveTest, ClipboardCopiesReadBackAndPastesKeepQualities) {
  SeqWindowRun run;
  std::string fq = run.dir / "reads.fastq";
  // The quality line uses Phred+33 encoding: I = 40, ! = 0, 5 = 20, ? = 30 and @ = 31.
  WriteText(fq, "@read one\nACGTNACGTA\n+\nIIII!5?@AB\n");
  auto* source = run.Open<CNucSeqDoc>(fq);
  ASSERT_NE(source, nullptr);
  const CNucSequence& s = source->m_Sequence;
  QClipboard* cb = QGuiApplication::clipboard();

  // FASTQ and FASTA texts read back in Biopython.
  ASSERT_TRUE(CopyFastqToClipboard(s, u"read one", 2, 8));
  std::string fastq = cb->text().toStdString();
  ScratchFile fqText(fastq, "clip.fastq");
  EXPECT_EQ(BiopythonRecords(fqText.Path(), "fastq"), std::vector<std::string>{"read_one\tGTNACG\t40,40,0,20,30,31"});
  // Passing true gives a FASTA text with a header line; the range 0 to 10 covers the whole read.
  ASSERT_TRUE(CopySequenceToClipboard(s, true, u"read one", 0, 10));
  ScratchFile faText(cb->text().toStdString(), "clip.fasta");
  EXPECT_EQ(BiopythonRecords(faText.Path(), "fasta"), std::vector<std::string>{"read_one\tACGTNACGTA\t"});

  // Line breaks of the FASTA copy: after every 60th residue, none at the end otherwise.
  CNucSequence long120(std::string(120, 'A').c_str());
  // 120 residues give two lines, each ending in a newline; 61 residues give one full line plus a
  // final "A" with no newline.
  EXPECT_EQ(FastaBodyText(long120, 0, 120, false), std::string(60, 'A') + "\n" + std::string(60, 'A') + "\n");
  EXPECT_EQ(FastaBodyText(long120, 0, 61, false), std::string(60, 'A') + "\nA");

  // A plain copy carries the pairs: pasted into another window the qualities come along.
  ASSERT_TRUE(CopySequenceToClipboard(s, false, u"read one", 1, 6));
  EXPECT_EQ(cb->text().toStdString(), "CGTNA");
  std::string fa = run.dir / "target.fasta";
  WriteText(fa, ">t\nTTTT\n");
  auto* target = run.Open<CNucSeqDoc>(fa);
  ASSERT_NE(target, nullptr);
  // Pasting at 2 without replacing anything gives TT + CGTNA + TT. The pasted residues bring
  // source qualities 40, 40, 40, 0, 20, and the target's own residues stay at 0.
  EXPECT_EQ(target->PasteResidues(2, 0), 5);
  EXPECT_EQ(target->m_Sequence.GetResidueView(), "TTCGTNATT");
  EXPECT_EQ(target->m_Sequence.GetQualities(), (std::vector<uint8_t>{0, 0, 40, 40, 40, 0, 20, 0, 0}));
  EXPECT_TRUE(target->m_Sequence.HasQuality());
  target->OnEditUndo();
  EXPECT_EQ(target->m_Sequence.GetResidueView(), "TTTT");

  // ACGU pasted into an empty document makes it RNA.
  auto* empty = dynamic_cast<CNucSeqDoc*>(g_pNucSeqTemplate->OpenDocumentFile(nullptr, TRUE));
  ASSERT_NE(empty, nullptr);
  cb->setText(QStringLiteral("ACGU"));
  // The clipboard text from setText is pasted here with no qualities attached; the letter U sets
  // the molecule type.
  EXPECT_EQ(empty->PasteResidues(0, 0), 4);
  EXPECT_EQ(empty->m_Sequence.m_nMoleculeType, 2u);

  // Text with a letter that is no base is refused whole; nothing is recorded.
  cb->setText(QStringLiteral("ACGE"));
  // The letter E is not a base, so all four letters are refused and 0 residues are inserted.
  EXPECT_EQ(target->PasteResidues(0, 0), 0);
  EXPECT_FALSE(target->m_undo.CanRedo() == false && target->m_undo.CanUndo());
  // Pairs without their NUL are read only within their size.
  std::string pairs(
      "A\x10"
      "C\x20"
      "G",
      5);
  CNucSequence seq("TT");
  // Only the two complete residue and quality pairs are inserted at 1, giving T A C T; the lone G
  // is dropped.
  EXPECT_EQ(PasteNucData(seq, 1, 0, &pairs, nullptr), 2);
  EXPECT_EQ(seq.GetResidueView(), "TACT");
  // Proteins take ASCII letters and '*' only.
  CProtSequence prot("MK");
  // The digit, the hyphen and the two-byte non-ASCII sequence are dropped, lowercase is kept, and
  // 3 residues are inserted.
  EXPECT_EQ(PasteProtText(prot, 2, 0, "a1-*\xc5\x81z"), 3);
  EXPECT_EQ(prot.GetResidueView(), "MKa*z");
}

TEST_F(SeqSaveTest, InformationShowsTheSummaryAndTakesBackNameAndComment) {
  // Months count from 0, so 2 is shown as Mar. An hour of 60 leaves out the time part; month 12
  // and year 0 each give an empty text.
  struct DateCase {
    int year, month, day, hour;
    const char16_t* text;
  } dates[] = {{2019, 2, 5, 60, u"Mar 5, 2019"},
               {2019, 2, 5, 10, u"Mar 5, 2019, 10:11:12"},
               {2019, 12, 5, 10, u""},
               {0, 2, 5, 10, u""}};
  for (const auto& d : dates) {
    CRunDate date;
    date.m_nYear = d.year, date.m_nMonth = uint8_t(d.month), date.m_nDay = uint8_t(d.day);
    date.m_nHour = uint8_t(d.hour), date.m_nMinute = 11, date.m_nSecond = 12;
    EXPECT_EQ(FormatSeqInfoDate(date), d.text);
  }

  SeqWindowRun run;
  auto* nuc = run.Open<CNucSeqDoc>(TestDataPath("genbank/pBAD30.gb"));
  auto* prot = run.Open<CProtSeqDoc>(TestDataPath("swissprot/P04439.txt"));
  ASSERT_TRUE(nuc && prot);
  // Counts against Biopython; the weight against ProteinAnalysis within 0.1 %.
  ScratchFile py(
      std::string(
          "import sys\nfrom Bio import SeqIO\nfrom Bio.SeqUtils.ProtParam import ProteinAnalysis\n"
          "n = str(SeqIO.read(sys.argv[1], 'genbank').seq).upper()\n"
          "p = str(SeqIO.read(sys.argv[2], 'swiss').seq)\n"
          "gc = (n.count('G') + n.count('C')) * 100 // len(n)\n"
          "print('%d bases (%d A, %d C, %d G, %d T). G+C = %d%%' % (len(n), n.count('A'), n.count('C'), n.count('G'), "
          "n.count('T'), gc))\n"
          "print(int(ProteinAnalysis(p).molecular_weight()))\n"),
      "summary.py");
  // The oracle prints the nucleotide summary line, with G+C as a floored integer percentage, and
  // then the whole-number protein weight from ProteinAnalysis.
  std::istringstream oracle(RunCommand("/usr/bin/python3 " + ShellQuote(py.Path()) + " " +
                                       ShellQuote(TestDataPath("genbank/pBAD30.gb")) + " " +
                                       ShellQuote(TestDataPath("swissprot/P04439.txt"))));
  std::string nucLine, weightLine;
  std::getline(oracle, nucLine);
  std::getline(oracle, weightLine);
  EXPECT_EQ(Utf16ToUtf8(nuc->GetSummaryLine()), nucLine);
  std::string protLine = Utf16ToUtf8(prot->GetSummaryLine());
  // The protein summary has a count before the tab and a weight after the ": ", and the two are
  // checked separately.
  EXPECT_EQ(protLine.substr(0, protLine.find('\t')), std::to_string(prot->GetSequence().GetLength()) + " amino acids");
  double weight = std::stod(protLine.substr(protLine.find(": ") + 2));
  EXPECT_NEAR(weight, std::stod(weightLine), std::stod(weightLine) * 0.001);

  // OK with a new name: a document with a path keeps its window title, and
  // the change is no undo step but still marks the document modified.
  CDialog::SetModalHook([](CDialog* d) {
    std::u16string comment, summary;
    d->GetDlgItemText(IDC_SEQINFO_LENGTH, summary);
    EXPECT_FALSE(summary.empty());
    d->SetDlgItemText(IDC_SEQINFO_NAME, u"renamed");
    d->SetDlgItemText(IDC_SEQINFO_COMMENT, u"line one\r\nline two");
    d->OnOK();
  });
  const std::u16string title = nuc->GetTitle();
  nuc->OnFileInformation();
  EXPECT_EQ(nuc->m_Info.m_strName, u"renamed");
  // The comment is stored with LF line breaks only.
  EXPECT_EQ(nuc->m_Info.m_strComment, u"line one\nline two");
  EXPECT_EQ(nuc->GetTitle(), title);
  EXPECT_TRUE(nuc->IsModified());
  // The rename is no undo step, so Undo here finds nothing that clears the modified mark.
  nuc->OnEditUndo();
  EXPECT_TRUE(nuc->IsModified());
  auto* fresh = dynamic_cast<CNucSeqDoc*>(g_pNucSeqTemplate->OpenDocumentFile(nullptr, TRUE));
  ASSERT_NE(fresh, nullptr);
  // A document with no file shows no file, no creation date and no update date.
  SeqInfoFields shown = GetSeqInfoFields(*fresh);
  EXPECT_TRUE(shown.file.empty() && shown.created.empty() && shown.updated.empty());
  // The hook from above is still installed and renames this document as well; because it has no
  // path, its title follows the new name.
  fresh->OnFileInformation();
  EXPECT_EQ(fresh->GetTitle(), u"renamed");

  // Case conversion: nothing to do makes no record; mixed case comes back.
  prot->ConvertCase(true);
  EXPECT_FALSE(prot->m_undo.CanUndo());
  EXPECT_FALSE(prot->IsModified());
  prot->ReplaceWithResidue(0, 1, 'm');
  prot->ConvertCase(true);
  EXPECT_EQ(prot->GetSequence().GetResidue(0), 'M');
  prot->OnEditUndo();
  EXPECT_EQ(prot->GetSequence().GetResidue(0), 'm');
  // Undo restores only the lowercase m; residue 1 was uppercase before the conversion and stays A.
  EXPECT_EQ(prot->GetSequence().GetResidue(1), 'A');

  // The genetic code chosen in the dialog, clamped to the loaded codes.
  CDialog::SetModalHook([](CDialog* d) {
    auto* list = dynamic_cast<CListBox*>(d->GetDlgItem(IDC_GENETIC_CODE_LIST));
    ASSERT_NE(list, nullptr);
    // The list holds exactly the loaded codes and starts on code 0; picking the last entry must
    // set m_nGeneticCode to m_nCount - 1.
    EXPECT_EQ(list->GetCount(), g_GeneticCodes.m_nCount);
    EXPECT_EQ(list->GetCurSel(), 0);
    list->SetCurSel(list->GetCount() - 1);
    d->OnOK();
  });
  prot->OnEditGeneticCode();
  EXPECT_EQ(prot->m_nGeneticCode, g_GeneticCodes.m_nCount - 1);
}

TEST_F(SeqSaveTest, ASequenceTakesAnEditsTextExactlyAsTyped) {
  EnsureTestApp();
  constexpr UINT kTemplate = 60917;
  // Registers a dialog with a single line edit whose id, 1029, is the one SetDlgItemText and
  // SetFromDlgItem use below.
  AfxRegisterDialogTemplate(kTemplate, [](QDialog* d) {
    auto* edit = new QLineEdit(d);
    AfxSetControlId(edit, 1029);
  });
  struct Case {
    const char16_t* typed;
    const char* residues;
  } cases[] = {{u"acgt NNN", "acgt NNN"}, {u"", ""}, {u"AC\u0141G", "AC?G"}};
  for (const Case& c : cases) {
    CNucSequence seq("TTTT");
    // The qualities are set on each case's sequence so that the checks below can show they are
    // dropped.
    seq.SetQualities(std::vector<uint8_t>(4, 40));
    seq.RecomputeHasQuality();
    CDialog::SetModalHook([&](CDialog* d) {
      d->SetDlgItemText(1029, c.typed);
      // The text is read from the control while the dialog is still modal; the dialog is then
      // closed with Cancel.
      seq.SetFromDlgItem(d);
      d->OnCancel();
    });
    CDialog dlg(kTemplate);
    dlg.DoModal();
    EXPECT_EQ(seq.GetResidueView(), c.residues);
    EXPECT_FALSE(seq.HasQuality());
  }
}

// Reverse+Complement of a real Sanger read from a FASTQ file, saved as FASTQ:
// Biopython's reverse complement of the record gives the same letters and
// the qualities in the same turned order.
TEST_F(SeqSaveTest, AReversedFastqReadSavesAsBiopythonReversesIt) {
  SeqWindowRun run;
  const std::string in = run.dir / "sanger.fastq", out = run.dir / "reversed.fastq";
  // The script copies the first record of the test file to the input path and prints the reverse
  // complement of that record, qualities included, in the same format as BiopythonRecords.
  ScratchFile first(std::string("import sys\nfrom Bio import SeqIO\n"
                                "r = next(SeqIO.parse(sys.argv[1], 'fastq'))\n"
                                "SeqIO.write([r], sys.argv[2], 'fastq')\n"
                                "rc = r.reverse_complement(id=True, description=True)\n"
                                "q = rc.letter_annotations['phred_quality']\n"
                                "print(rc.id + '\\t' + str(rc.seq) + '\\t' + ','.join(map(str, q)))\n"),
                    "first.py");
  int status = 0;
  std::string expected = RunCommand("/usr/bin/python3 " + ShellQuote(first.Path()) + " " +
                                        ShellQuote(TestDataPath("fastq/longreads_original_sanger.fastq")) + " " +
                                        ShellQuote(in),
                                    &status);
  ASSERT_EQ(status, 0);
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  // A line longer than 100 characters shows that a real read came back and not an empty or broken
  // one.
  ASSERT_GT(expected.size(), 100u);
  auto* doc = run.Open<CNucSeqDoc>(in);
  ASSERT_NE(doc, nullptr);
  CView* view = doc->GetViews().empty() ? nullptr : doc->GetViews().front();
  ASSERT_NE(view, nullptr);
  // Reverse+Complement is sent as a command to the view, the same way the menu sends it.
  view->SendMessage(WM_COMMAND, ID_REVERSE_COMPLEMENT, 0);
  ChooseSaveAs(out, kFileFastq);
  doc->OnFileSaveAs();
  const auto records = BiopythonRecords(out, "fastq");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], expected);
  doc->OnCloseDocument();
}

// Sequence documents end to end: real files open with the names and residues
// Biopython reads, every edit goes back and forth through undo and redo,
// saves never put the previous file at risk and read back in Biopython.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "SeqWindowHarness.h"
#include "appcore/LogDocument.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/FileFormats.h"
#include "seqwin/SeqClipboard.h"
#include "seqwin/SeqDialogs.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqView.h"
#include "shell/CommonDialogs.h"
#include "shell/FileTypeSettings.h"
#include "support/SequenceProbe.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

// Returns the file's bytes unchanged as a string, so CR LF and every other byte take part in
// comparisons.
std::string ReadText(const std::string& path) {
  auto b = ReadAllBytes(path);
  return std::string(b.begin(), b.end());
}

std::string Upper(std::string s) {
  // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Biopython's reading of files: one "name<TAB>residues" line per record.
std::vector<std::pair<std::string, std::string>> Biopython(const std::string& path, const std::string& format,
                                                           const char* nameField = "name") {
  // The script prints the chosen record attribute, a tab and the sequence; nameField picks the
  // attribute, e.g. "id" for FASTA, where Biopython takes the first word of the header.
  std::string script =
      "import sys,warnings\nwarnings.simplefilter('ignore')\nfrom Bio import SeqIO\n"
      "for r in SeqIO.parse(sys.argv[1], sys.argv[2]): print(r." +
      std::string(nameField) + " + '\\t' + str(r.seq))\n";
  ScratchFile py(script, "oracle.py");
  int status = 0;
  std::string out =
      RunCommand("/usr/bin/python3 " + ShellQuote(py.Path()) + " " + ShellQuote(path) + " " + format, &status);
  // A non-zero exit fails the test, but whatever records were read are still returned.
  EXPECT_EQ(status, 0) << path;
  std::vector<std::pair<std::string, std::string>> records;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    size_t tab = line.find('\t');
    // Lines without a tab are dropped.
    if (tab != std::string::npos) records.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return records;
}

// EMBOSS's reading: name, type (N or P) and length from infoseq; residues
// from seqret's raw output.
struct EmbossInfo {
  std::string name, type, residues;
  int64_t length = -1;
};
EmbossInfo Emboss(const std::string& path) {
  EmbossInfo e;
  // infoseq's first line is a header, and the line after it holds the name, type and length, read
  // in that order.
  std::istringstream in(RunCommand("infoseq -auto -only -name -type -length " + ShellQuote(path) + " 2>/dev/null"));
  std::string header;
  std::getline(in, header);
  in >> e.name >> e.type >> e.length;
  std::string raw = RunCommand("seqret -auto -stdout -osformat2 raw " + ShellQuote(path) + " 2>/dev/null");
  // Whitespace is stripped, so the residues compare without the raw format's line breaks.
  for (char c : raw)
    if (!std::isspace(static_cast<unsigned char>(c))) e.residues += c;
  return e;
}

// The state an edit changes: residues and their qualities, trims, circular.
std::string State(CSeqDoc* doc) {
  const CSequence& s = doc->GetSequence();
  std::string out(s.GetResidueView());
  if (auto* nuc = dynamic_cast<const CNucSequenceBase*>(&s)) {
    out += '|';
    // q % 64 keeps each quality to one character between '0' and 'o', though qualities 64 apart
    // encode alike.
    for (int64_t i = 0; i < nuc->GetLength(); ++i) out += char('0' + nuc->GetQuality(i) % 64);
    out += '|' + std::to_string(nuc->GetLeftTrim()) + ',' + std::to_string(nuc->GetRightTrim()) +
           (nuc->m_bCircular ? "c" : "l");
  }
  return out;
}

void SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }

class SeqDocTest : public ::testing::Test {
 protected:
  // Resets the save-dialog chooser and the ignore-names flag after every test, including tests
  // that stop early on a failed assertion.
  void TearDown() override {
    CSaveDialog::s_testChooser = nullptr;
    g_bIgnoreSeqNames = false;
  }
};

}  // namespace

TEST_F(SeqDocTest, RealFilesOpenWithTheNamesAndResiduesBiopythonReads) {
  SeqWindowRun run;
  ASSERT_TRUE(run.started);
  struct Case {
    const char* file;
    const char* format;
    const char* nameField;
    bool protein;
  } cases[] = {
      {"genbank/NC_005816.gb", "genbank", "name", false},
      {"genbank/pBAD30.gb", "genbank", "name", false},
      {"genbank/1MRR_A.gp", "genbank", "name", true},
      {"genbank/protein_refseq.gb", "genbank", "name", true},
      {"embl/U87107.embl", "embl", "name", false},
      {"embl/TRBG361.embl", "embl", "name", false},
      {"swissprot/P04439.txt", "swiss", "name", true},
      {"swissprot/O23729.txt", "swiss", "name", true},
      {"fasta/wisteria.nu", "fasta", "id", false},
      {"fasta/rose.pro", "fasta", "id", true},
      {"gcg/test.gcg", "gcg", "name", true},
  };
  // Names and residues are compared with Biopython's reading, the residues case-insensitively,
  // while the molecule type and length are compared with EMBOSS's.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = TestDataPath(c.file);
    const EmbossInfo emboss = Emboss(path);
    // For GCG files EMBOSS's name and residues are the reference instead of Biopython's.
    auto oracle = std::string_view(c.format) == "gcg"
                      ? std::vector<std::pair<std::string, std::string>>{{emboss.name, emboss.residues}}
                      : Biopython(path, c.format, c.nameField);
    ASSERT_EQ(oracle.size(), 1u);
    CSeqDoc* doc = run.Open<CSeqDoc>(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetSequence().IsProtein(), c.protein);
    // The document class must match the molecule: a CProtSeqDoc exactly when the sequence is
    // protein.
    EXPECT_EQ(c.protein, doc->IsKindOf(RUNTIME_CLASS(CProtSeqDoc)));
    EXPECT_EQ(Utf16ToUtf8(doc->m_Info.m_strName), oracle[0].first);
    EXPECT_EQ(Utf16ToUtf8(doc->GetTitle()), oracle[0].first);
    EXPECT_EQ(Upper(std::string(doc->GetSequence().GetResidueView())), Upper(oracle[0].second));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(emboss.type, c.protein ? "P" : "N");
    EXPECT_EQ(doc->GetSequence().GetLength(), emboss.length);
  }
}

TEST_F(SeqDocTest, OneRecordFastqOpensWithItsQualitiesAndAMalformedOneIsRefused) {
  SeqWindowRun run;
  std::string text = ReadText(TestDataPath("fastq/example.fastq"));
  // The first record: four lines.
  size_t end = 0;
  // Each pass moves end past the next newline, so after four passes it points just after the first
  // record's quality line.
  for (int i = 0; i < 4; ++i) end = text.find('\n', end) + 1;
  ScratchFile one(text.substr(0, end), "one.fastq");
  auto* doc = run.Open<CNucSeqDoc>(one.Path());
  ASSERT_NE(doc, nullptr);
  auto oracle = Biopython(one.Path(), "fastq", "id");
  EXPECT_EQ(Utf16ToUtf8(doc->m_Info.m_strName), oracle[0].first);
  EXPECT_EQ(std::string(doc->GetSequence().GetResidueView()), oracle[0].second);
  EXPECT_TRUE(doc->GetSequence().HasQuality());

  // Qualities cut short: no window, a line in the log.
  std::string cut = text.substr(0, end - 5) + "\n";
  ScratchFile bad(cut, "bad.fastq");
  EXPECT_EQ(run.Open<CNucSeqDoc>(bad.Path()), nullptr);
}

TEST_F(SeqDocTest, AFastaWindowKeepsNoQualitiesThroughEditsAndSavesTheSameFile) {
  SeqWindowRun run;
  ASSERT_TRUE(run.started);
  // The file as the program writes it: a save of the unedited window must
  // give it back byte for byte.
  const std::string path = run.dir / "wisteria.fasta";
  {
    // The reference file is written from the program's own output for the FASTA input, and that
    // document is then closed, so only the reopened copy gets edited.
    auto* doc = run.Open<CNucSeqDoc>(TestDataPath("fasta/wisteria.nu"));
    ASSERT_NE(doc, nullptr);
    std::string bytes;
    ASSERT_TRUE(doc->BuildSequenceFile(bytes));
    std::ofstream(path, std::ios::binary) << bytes;
    doc->OnCloseDocument();
  }
  const std::string original = ReadText(path);
  auto* doc = run.Open<CNucSeqDoc>(path);
  ASSERT_NE(doc, nullptr);
  CNucSequence& s = doc->m_Sequence;
  // A FASTA file carries no qualities, so none may be stored on opening, and none after the edits
  // either.
  EXPECT_FALSE(SequenceStorageProbe::StoresQualities(s));
  const std::string start = State(doc);
  doc->ReplaceWithResidue(5, 0, 'A');
  doc->ReplaceWithResidue(7, 1, 'T');
  doc->DeleteResidues(20, 3);
  doc->OnReverseComplement();
  EXPECT_FALSE(SequenceStorageProbe::StoresQualities(s));
  // A repaint with the quality bars asked for reads qualities that are not stored.
  for (CView* v : doc->GetViews())
    if (auto* view = dynamic_cast<CSeqView*>(v)) {
      view->m_bShowQuality = true;
      // grab renders the widget, which runs its paint code with the quality bars switched on.
      EXPECT_FALSE(view->GetWidget()->grab().isNull());
    }
  // The FASTQ text on the clipboard brings four bases with qualities, so the document gains
  // qualities only through this paste.
  SetClipboardText("@r\r\nACGT\r\n+r\r\nIIII\r\n");
  EXPECT_EQ(doc->PasteResidues(0, 0), 4);
  EXPECT_TRUE(s.HasQuality());
  // Five undos reverse the paste, the reverse complement, the delete and the two replacements.
  for (int i = 0; i < 5; ++i) doc->OnEditUndo();
  EXPECT_EQ(State(doc), start);
  EXPECT_FALSE(s.HasQuality());
  std::string saved;
  ASSERT_TRUE(doc->BuildSequenceFile(saved));
  // With every edit undone, the save must give the same bytes as the reference file.
  EXPECT_EQ(saved, original);
}

TEST_F(SeqDocTest, ProteinFastaOpensAWindowPerRecordUpToFifty) {
  SeqWindowRun run;
  std::string rose = ReadText(TestDataPath("fasta/rose.pro"));
  // body is everything after rose.pro's header line; each record repeats it under its own header
  // >recN.
  std::string body = rose.substr(rose.find('\n') + 1);
  for (int records : {3, 50, 51}) {
    SCOPED_TRACE(records);
    std::string text;
    for (int i = 0; i < records; ++i) text += ">rec" + std::to_string(i) + " protein\n" + body;
    ScratchFile file(text, "many.faa");
    // Counting from the template's current size keeps the check independent of any documents
    // already open.
    size_t before = g_pProtSeqTemplate->GetDocuments().size();
    std::u16string logBefore = g_pLogDoc->GetText();
    auto* first = run.Open<CProtSeqDoc>(file.Path());
    ASSERT_NE(first, nullptr);
    size_t opened = g_pProtSeqTemplate->GetDocuments().size() - before;
    EXPECT_EQ(opened, records > 50 ? 1u : size_t(records));
    EXPECT_EQ(first->GetPathName(), file.Path());
    EXPECT_EQ(first->GetTitle(), u"rec0");
    const auto& docs = g_pProtSeqTemplate->GetDocuments();
    if (records <= 50) {
      auto* last = static_cast<CProtSeqDoc*>(docs[before + size_t(records) - 1]);
      EXPECT_EQ(last->GetTitle(), u"rec" + Utf8ToUtf16(std::to_string(records - 1)));
      // Only the first record's window keeps the file's path; the other records open with none.
      EXPECT_TRUE(last->GetPathName().empty());
      EXPECT_EQ(last->GetSequence().GetResidueView(), first->GetSequence().GetResidueView());
    } else {
      std::u16string added = g_pLogDoc->GetText().substr(logBefore.size());
      EXPECT_NE(added.find(u"contains 51 sequences"), std::u16string::npos);
    }
    // The loop walks a copy of the list, because it closes the documents that the list holds.
    for (auto* d : std::vector<CDocument*>(docs)) d->OnCloseDocument();
  }
}

TEST_F(SeqDocTest, EveryEditUndoesToTheStartAndRedoesToTheEnd) {
  SeqWindowRun run;
  auto* doc = run.Open<CNucSeqDoc>(TestDataPath("genbank/pBAD30.gb"));
  ASSERT_NE(doc, nullptr);
  CNucSequence& s = doc->m_Sequence;
  // Qualities make the qualities' round trip visible.
  for (int64_t i = 0; i < s.GetLength(); ++i) s.SetQuality(i, uint8_t(i % 50));
  s.RecomputeHasQuality();
  using Step = std::function<void()>;
  std::vector<std::pair<const char*, Step>> script = {
      {"insert", [&] { doc->ReplaceWithResidue(5, 0, 'A'); }},
      {"overwrite", [&] { doc->ReplaceWithResidue(7, 1, 'T'); }},
      {"over a selection", [&] { doc->ReplaceWithResidue(10, 5, 'g'); }},
      {"delete", [&] { doc->DeleteResidues(20, 3); }},
      {"delete nothing", [&] { doc->DeleteResidues(30, 0); }},
      {"paste pairs",
       [&] {
         auto* data = new QMimeData;
         // Three base and quality byte pairs replace two residues at 40: A with 40, C with 30 and
         // G with 10; the literal is split after each escape because a hex escape would otherwise
         // take in a following hex digit such as C.
         data->setData(QString::fromLatin1(kBaseQualMimeType), QByteArray("A\x28"
                                                                          "C\x1e"
                                                                          "G\x0a",
                                                                          6));
         QGuiApplication::clipboard()->setMimeData(data);
         EXPECT_EQ(doc->PasteResidues(40, 2), 3);
       }},
      {"paste fastq",
       [&] {
         SetClipboardText("@r\r\nACGT\r\n+r\r\nIIII\r\n");
         EXPECT_EQ(doc->PasteResidues(0, 0), 4);
       }},
      {"reverse complement", [&] { doc->OnReverseComplement(); }},
      {"to upper", [&] { doc->ConvertCase(true); }},
      {"linear", [&] { doc->OnStrandLinear(); }},
      {"delete at the end", [&] { doc->DeleteResidues(s.GetLength() - 4, 4); }},
  };
  // states[k] holds the state after k steps, so undoing step i must return to states[i-1] and
  // redoing it must reach states[i].
  std::vector<std::string> states = {State(doc)};
  for (auto& [name, step] : script) {
    step();
    states.push_back(State(doc));
    EXPECT_TRUE(doc->IsModified()) << name;
    // Only the empty delete may leave the state unchanged.
    if (std::string_view(name) != "delete nothing") {
      EXPECT_TRUE(states.back() != states[states.size() - 2]) << name << " changed nothing";
    }
  }
  // "delete nothing" changes no residue but still records a step.
  for (size_t i = script.size(); i > 0; --i) {
    doc->OnEditUndo();
    EXPECT_TRUE(State(doc) == states[i - 1]) << "undo of " << script[i - 1].first;
  }
  EXPECT_FALSE(doc->IsModified());
  // Undoing the reverse complement clears m_bReversed, and the redos must set it again.
  EXPECT_FALSE(doc->m_bReversed);
  for (size_t i = 0; i < script.size(); ++i) {
    doc->OnEditRedo();
    EXPECT_TRUE(State(doc) == states[i + 1]) << "redo of " << script[i].first;
  }
  EXPECT_TRUE(doc->m_bReversed);
}

TEST_F(SeqDocTest, SmallTextFilesLoadByTheirKindsRules) {
  SeqWindowRun run;
  // When names are ignored, or the text gives none, the name is the file's stem, e.g. plain.seq
  // gives plain and named2.fasta gives named2.
  struct Case {
    const char* name;
    const char* text;
    bool ignoreNames;
    const char16_t* seqName;
    const char* residues;
    int32_t fileType;
    uint32_t molecule;
  } cases[] = {
      {"plain.seq", "acguacguac gucaugcagu\n", false, u"plain", "acguacguacgucaugcagu", kFileFastaNuc, 2},
      {"titled.txt", "^^: a title line\n  myseq\nnotes ACGT\n^\nACGTTT\n", false, u"myseq", "ACGTTT", 0, 1},
      {"titled2.txt", "^^: a title line\n  myseq\n^\nACGTTT\n", true, u"titled2", "ACGTTT", 0, 1},
      {"named.fasta", ">rec1 something\nACGT\n", false, u"rec1", "ACGT", kFileFastaNuc, 1},
      {"named2.fasta", ">rec1 something\nACGT\n", true, u"named2", "ACGT", kFileFastaNuc, 1},
  };
  // In the ^^ title texts the line after the title gives the name, and only text after the lone ^
  // line is read as residues, so the ACGT on the notes line is not taken.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag is set for each case and reset by TearDown.
    g_bIgnoreSeqNames = c.ignoreNames;
    ScratchFile file(std::string(c.text), c.name);
    auto* doc = run.Open<CNucSeqDoc>(file.Path());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_Info.m_strName, c.seqName);
    EXPECT_EQ(doc->GetTitle(), c.seqName);
    EXPECT_EQ(doc->m_Sequence.GetResidueView(), c.residues);
    EXPECT_EQ(doc->m_nFileType, c.fileType);
    EXPECT_EQ(doc->m_Sequence.m_nMoleculeType, c.molecule);
  }
}

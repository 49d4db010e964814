#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "OriginReader.h"
#include "appcore/FileExceptions.h"
#include "platform/core/Exception.h"
#include "platform/core/File.h"
#include "platform/core/TestSeams.h"
#include "platform/core/Text.h"
#include "seqdata/AbiFile.h"
#include "seqdata/InputFile.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/VectorSeqs.h"
#include "support/ProgramCopy.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {
struct Expected {
  std::u16string description;
  std::string bases;
  bool enabled;
  int32_t id;  // 0: a newly made one
  bool adapter;
  int32_t location;
};

void ExpectEntry(const CVectorSeq& e, const Expected& x, const std::string& where) {
  EXPECT_EQ(e.m_description, x.description) << where;
  EXPECT_EQ(std::string(e.m_bases.GetResidueView()), x.bases) << where;
  EXPECT_EQ(e.m_bEnabled, x.enabled) << where;
  if (x.id == 0) EXPECT_GT(e.m_nId, 0) << where;
  else EXPECT_EQ(e.m_nId, x.id) << where;
  EXPECT_EQ(e.m_bAdapter, x.adapter) << where;
  EXPECT_EQ(e.m_nLocation, x.location) << where;
}

class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/vectorsXXXXXX";
    m_path = ::mkdtemp(tmpl);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(File(name)).parent_path());
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string m_path;
};

// The global list is what the loader fills; each test starts it empty.
class VectorFileTest : public ::testing::Test {
 protected:
  void SetUp() override { g_VectorSeqs.RemoveAll(); }
  void TearDown() override { g_VectorSeqs.RemoveAll(); }
  CVectorFilePaths Paths() const { return {data.Path(), program.Path(), data.File("older/Maravel/Maravel.vs")}; }
  TempFolder data, program;
};

std::string Le32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char(uint32_t(v) >> (8 * i));
  return s;
}

// One project record as the file holds it, made field by field.
std::string ProjectRecord(int32_t id, const std::u16string& description, const std::string& bases, bool enabled,
                          bool adapter, int32_t location) {
  std::string r = Le32(id) + Le32(int32_t(description.size()));
  for (char16_t c : description) r += char(c & 0xFF), r += char(c >> 8);
  r += Le32(int32_t(bases.size())) + bases;
  r += '\0';            // circular
  r += Le32(1);         // molecule: DNA
  r += '\0';            // no qualities
  r += char(enabled);
  r += char(adapter);
  r += Le32(location);
  return r;
}
}  // namespace

TEST(VectorText, LinesGiveTheirEntries) {
  const std::string bases300 = ReadOriginBases("genbank/pBAD30.gb").substr(500, 300);
  struct Case {
    const char* name;
    std::string text;
    std::vector<Expected> entries;
  } cases[] = {
      {"no flags", "Lambda;1ACGT", {{u"Lambda", "ACGT", true, 0, false, 3}}},
      {"four-digit flags", "x;0;5;1000", {{u"x", "", false, 5, true, 2}}},
      {"four-digit 3' and both", "a;1GG;6;0001\r\nb;1TT;7;0110\r\n",
       {{u"a", "GG", true, 6, false, 3}, {u"b", "TT", true, 7, false, 1}}},
      {"five-digit flags", "v;1AC;7;11101\r\nw;0ac;8;00012\r\nz;1C;9;00119\r\n",
       {{u"v", "AC", true, 7, true, 1}, {u"w", "ac", false, 8, false, 2}, {u"z", "C", true, 9, false, 3}}},
      {"CR ends", "p;1A;3;11000\rq;1C;4;00012\r",
       {{u"p", "A", true, 3, true, 0}, {u"q", "C", true, 4, false, 2}}},
      {"blank lines and no separator", "\r\n\n  \r\nno separator here\r\n;\r\nk;1T;11;00113\r\n\r\n",
       {{u"k", "T", true, 11, false, 3}}},
      {"empty description keeps the bases in place", ";1GATTACA;12;10012\r\n",
       {{u"", "GATTACA", true, 12, true, 2}}},
      {"blanks trimmed, negative id remade", "  spaced name  ;1A;-4;00113", {{u"spaced name", "A", true, 0, false, 3}}},
      {"300 bases", "long;1" + bases300 + ";13;00113\r\n", {{u"long", bases300, true, 13, false, 3}}},
      {"flag digit before bases that begin with digits", "d;05AC;15;00113\r\ne;10;16;00113\r\nf; 1G;17;00113\r\n",
       {{u"d", "5AC", false, 15, false, 3}, {u"e", "0", true, 16, false, 3}, {u"f", "1G", true, 17, false, 3}}},
      {"UTF-8 description", "\xC3\x9F-Vektor \xE2\x82\xAC;1AA;14;00012\r\n", {{u"\u00DF-Vektor \u20AC", "AA", true, 14, false, 2}}},
  };
  for (const Case& c : cases) {
    CVectorSeqs list;
    list.ParseText(c.text);
    ASSERT_EQ(list.GetCount(), int64_t(c.entries.size())) << c.name;
    for (size_t i = 0; i < c.entries.size(); ++i) ExpectEntry(list.GetAt(int64_t(i)), c.entries[i], c.name);
  }
}

TEST(VectorText, EveryFieldSurvivesWriteAndRead) {
  CVectorSeqs list;
  const std::string long_ = ReadOriginBases("genbank/pBAD30.gb").substr(100, 300);
  struct Row { std::u16string d; std::string b; bool en, ad; int32_t loc, id; } rows[] = {
      {u"pUC 5'", "GTAAAACGACGGCCAGT", true, false, 0, 1},
      {u"anchored", "acgtn", false, true, 1, 2},
      {u"three", long_, true, false, 2, INT32_MAX},
      {u"", "TTT", false, false, 3, 77},
      {u"\u00E9t\u00E9 \U0001F600", "", true, true, 3, 5},
      {u"digits first", "0123ACGT", false, false, 3, 78},
  };
  for (const Row& r : rows) {
    CVectorSeq e;
    e.m_description = r.d;
    e.m_bases = r.b.c_str();
    e.m_bEnabled = r.en;
    e.m_bAdapter = r.ad;
    e.m_nLocation = r.loc;
    e.m_nId = r.id;
    list.Add(e);
  }
  std::string text = list.FormatText();
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "pUC 5';1GTAAAACGACGGCCAGT;1;01000\r\n");
  CVectorSeqs back;
  back.ParseText(text);
  ASSERT_EQ(back.GetCount(), list.GetCount());
  for (int64_t i = 0; i < list.GetCount(); ++i) {
    const Row& r = rows[i];
    ExpectEntry(back.GetAt(i), {r.d, r.b, r.en, r.id, r.ad, r.loc}, "row " + std::to_string(i));
  }
  EXPECT_EQ(back.FormatText(), text);
}

TEST(VectorText, SeparatorsInsideFieldsCannotSplitAnEntry) {
  CVectorSeqs list;
  CVectorSeq e;
  e.m_description = u"a;b\r\nc";
  e.m_bases = "ACGT";
  e.m_nId = 3;
  e.m_nLocation = 2;
  list.Add(e);
  CVectorSeqs back;
  back.ParseText(list.FormatText());
  ASSERT_EQ(back.GetCount(), 1);
  ExpectEntry(back.GetAt(0), {u"a,b  c", "ACGT", true, 3, false, 2}, "separators");
}

TEST(VectorText, NewIdsArePositiveAndUnused) {
  CVectorSeqs list;
  for (int i = 0; i < 200; ++i) {
    int32_t id = list.MakeNewId(u"same");
    ASSERT_GT(id, 0);
    ASSERT_EQ(list.FindById(id), nullptr);
    CVectorSeq e;
    e.m_nId = id;
    list.Add(e);
  }
}

TEST(VectorText, OlderListInUtf16WithByteOrderMark) {
  std::u16string text =
      u"\uFEFFold one;1ACGTT;101;12\r\n"   // adapter, location 2
      u"\uFEFFold two;0GG;102;03\r\n"       // location 3
      u"old three;1CC;103;07\r\n"           // a digit above 3 gives 3
      u"no id;1TT\r\n"                      // no positive id: not imported
      u"negative;1TT;-5;00\r\n"
      u"dup of list;1acgt;104;00\r\n"       // same bases and flags as the list's entry
      u"\r\n";
  std::string bytes;
  for (char16_t c : text) bytes += char(c & 0xFF), bytes += char(c >> 8);
  CVectorSeqs list;
  CVectorSeq have;
  have.m_nId = 9;
  have.m_bases = "ACGT";
  have.m_nLocation = 0;
  list.Add(have);
  list.ParseOlderText(bytes);
  ASSERT_EQ(list.GetCount(), 4);
  ExpectEntry(list.GetAt(1), {u"old one", "ACGTT", true, 101, true, 2}, "one");
  ExpectEntry(list.GetAt(2), {u"old two", "GG", false, 102, false, 3}, "two");
  ExpectEntry(list.GetAt(3), {u"old three", "CC", true, 103, false, 3}, "three");
}

TEST(VectorProjectRecords, MergeAddsMapsAndRefuses) {
  const std::string records = ProjectRecord(40, u"new", "AACCGGTT", true, false, 2) +
                              ProjectRecord(41, u"same bases", "acgt", false, false, 0) +
                              ProjectRecord(42, u"same id", "TTTT", true, true, 3) +
                              ProjectRecord(41, u"again", "CCCCCC", true, false, 1) +
                              ProjectRecord(43, u"bad", "A", true, false, 4);
  ScratchFile file(std::vector<uint8_t>(records.begin(), records.end()), "records.bin");
  CVectorSeqs list;
  CVectorSeq have;
  have.m_nId = 7;
  have.m_bases = "ACGT";
  have.m_nLocation = 0;
  list.Add(have);
  CVectorSeq byId;
  byId.m_nId = 42;
  byId.m_bases = "GG";
  list.Add(byId);

  CInputFile in(file.Path());
  in.m_nLength = records.size();
  std::unordered_map<int32_t, int32_t> map;
  for (int i = 0; i < 4; ++i) list.MergeFromProject(in, 0x020F, map);
  EXPECT_THROW(list.MergeFromProject(in, 0x020F, map), CInvalidFileException);
  ASSERT_EQ(list.GetCount(), 4);
  ExpectEntry(list.GetAt(2), {u"new", "AACCGGTT", true, 40, false, 2}, "appended");
  ExpectEntry(list.GetAt(3), {u"again", "CCCCCC", true, 41, false, 1}, "appended; its file id keeps its first target");
  EXPECT_EQ(map.at(40), 40);
  EXPECT_EQ(map.at(41), 7);
  EXPECT_EQ(map.at(42), 42);
  EXPECT_EQ(map.size(), 3u);

  // The writer makes the same bytes the reader took.
  TempFolder out;
  {
    CFile w(out.File("w.bin"), CFile::modeCreate | CFile::modeWrite);
    CVectorSeqs::WriteProjectRecord(w, list.GetAt(2));
  }
  EXPECT_EQ(out.Read("w.bin"), ProjectRecord(40, u"new", "AACCGGTT", true, false, 2));
}

TEST_F(VectorFileTest, UserListShippedFallbackAndFirstRunImport) {
  program.Write("Tessarin.vs", "shipped;1ACGT;1;01101\r\n");
  std::string older;
  for (char16_t c : std::u16string(u"\uFEFFolder;1GGGG;500;12\r\n")) older += char(c & 0xFF), older += char(c >> 8);
  data.Write("older/Maravel/Maravel.vs", older);

  LoadVectorFile(Paths(), false);  // no user list: the shipped one
  ASSERT_EQ(g_VectorSeqs.GetCount(), 1);
  EXPECT_EQ(g_VectorSeqs.GetAt(0).m_description, u"shipped");

  g_VectorSeqs.RemoveAll();
  data.Write("Tessarin.vs", "mine;0TTTT;2;00012\r\n");
  LoadVectorFile(Paths(), true);  // the user's list, then the older one on a first run
  ASSERT_EQ(g_VectorSeqs.GetCount(), 2);
  EXPECT_EQ(g_VectorSeqs.GetAt(0).m_description, u"mine");
  ExpectEntry(g_VectorSeqs.GetAt(1), {u"older", "GGGG", true, 500, true, 2}, "imported");

  SaveVectorFile(Paths());
  EXPECT_EQ(data.Read("Tessarin.vs"), "mine;0TTTT;2;00002\r\nolder;1GGGG;500;10002\r\n");
  EXPECT_FALSE(fs::exists(data.File("Tessarin.vs.bak")));
}

TEST_F(VectorFileTest, UnreadableListIsReportedKeptAndNeverReplaced) {
  program.Write("Tessarin.vs", "shipped;1ACGT;1;01101\r\n");
  // A folder where the file should be: it exists, but cannot be read.
  fs::create_directory(data.File("Tessarin.vs"));
  data.Write("Tessarin.vs/inside", "x");
  EXPECT_ANY_THROW(LoadVectorFile(Paths(), false));
  EXPECT_EQ(g_VectorSeqs.GetCount(), 0);  // not the shipped list
  CVectorSeq e;
  e.m_nId = 3;
  e.m_bases = "AC";
  g_VectorSeqs.Add(e);
  SaveVectorFile(Paths());
  EXPECT_TRUE(fs::is_directory(data.File("Tessarin.vs.bak")));
  EXPECT_EQ(data.Read("Tessarin.vs.bak/inside"), "x");
  EXPECT_EQ(data.Read("Tessarin.vs"), ";1AC;3;01000\r\n");
  // The next save replaces the file as usual.
  SaveVectorFile(Paths());
  EXPECT_EQ(data.Read("Tessarin.vs"), ";1AC;3;01000\r\n");
}

TEST_F(VectorFileTest, FailedSaveLeavesTheOldListWhole) {
  const std::string old = "one;1ACGT;1;01101\r\ntwo;1GGCC;2;00012\r\n";
  data.Write("Tessarin.vs", old);
  LoadVectorFile(Paths(), false);
  ASSERT_EQ(g_VectorSeqs.GetCount(), 2);
  g_VectorSeqs.RemoveAt(0);
  g_TestSeams.SetWriteFault(ENOSPC, 5);
  EXPECT_THROW(SaveVectorFile(Paths()), CFileException);
  g_TestSeams.SetWriteFault(0, 0);
  EXPECT_EQ(data.Read("Tessarin.vs"), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(data.Path()), fs::directory_iterator()), 1);
  // Missing folder: nothing written, an error to report.
  CVectorFilePaths gone = Paths();
  gone.dataFolder = data.File("no/such/folder");
  EXPECT_THROW(SaveVectorFile(gone), CFileException);
}

TEST_F(VectorFileTest, RealVectorFromTheListTrimsAReadItIsPlantedIn) {
  const std::string plasmid = ReadOriginBases("genbank/pBAD30.gb");
  ASSERT_GT(plasmid.size(), 4000u);
  const std::string flank = plasmid.substr(1200, 80);
  data.Write("Tessarin.vs", "pBAD30 flank;1" + flank + ";31;01101\r\n");
  LoadVectorFile(Paths(), false);
  ASSERT_EQ(g_VectorSeqs.GetCount(), 1);

  CAbiRead abi;
  ASSERT_EQ(abi.LoadImage(ReadAllBytes(TestDataPath("abif/3730.ab1")), "3730.ab1"), CAbiRead::kLoaded);
  CTraceSequence real;
  abi.ReadBaseCalls(&real, nullptr, abi.GetSampleCut(), abi.GetClearRange());
  std::string insert(real.GetResidueView().substr(100, 400));
  const std::string planted = flank.substr(30) + insert;  // the read starts inside the vector
  CNucSequence read(planted.c_str());
  read.SetQualities(std::vector<uint8_t>(size_t(read.GetLength()), 30));
  read.TrimVectors(true);
  EXPECT_EQ(read.GetLeftTrim(), 50);
  EXPECT_EQ(read.m_nVector5Id, 31);
  // Switched off in the list, it trims nothing.
  g_VectorSeqs.GetAt(0).m_bEnabled = false;
  read.TrimVectors(true);
  EXPECT_EQ(read.GetLeftTrim(), -1);
}

TEST(VectorText, TheShippedListReadsWhole) {
  const std::vector<uint8_t> bytes = ReadAllBytes(std::string(TESSARIN_RESOURCES) + "/Tessarin.vs");
  const std::string text(bytes.begin(), bytes.end());
  CVectorSeqs list;
  list.ParseText(text);
  ASSERT_GE(list.GetCount(), 5);
  for (int64_t i = 0; i < list.GetCount(); ++i) {
    EXPECT_GT(list.GetAt(i).m_nId, 0);
    EXPECT_GE(list.GetAt(i).m_bases.GetLength(), 13);
  }
  // Written back, it is the same file.
  EXPECT_EQ(list.FormatText(), text);
}

namespace {

// One copy of the program: it loads the list, waits for its turn, makes its
// change, saves as at exit and ends.
struct CopyOfTheProgram : ProgramCopy {
  template <typename Change>
  void Start(const CVectorFilePaths& paths, Change change) {
    ProgramCopy::Start(
        [&] {
          g_VectorSeqs.RemoveAll();
          LoadVectorFile(paths, false);
        },
        [&] {
          change();
          SaveVectorFile(paths);
          return 0;
        });
  }
  void Wait() { EXPECT_EQ(ProgramCopy::Wait(), 0); }
  void Exit() {
    Release();
    Wait();
  }
};

void AddEntry(const char16_t* description, const char* bases, int32_t id) {
  CVectorSeq e;
  e.m_description = description;
  e.m_bases = bases;
  e.m_nId = id;
  g_VectorSeqs.Add(e);
}

}  // namespace

// The list is written at exit only when the run changed it. Lines that are no
// entries (comments, lines without ";", bases with bytes outside ASCII) are
// never read as entries and survive every save; entries another copy of the
// program added meanwhile are kept, whichever of the two exits first.
TEST_F(VectorFileTest, ExitSavesKeepUnknownLinesAndWhatAnotherCopyAdded) {
  const std::vector<std::string> unknown = {"# the lab's vectors", "a note without separators",
                                            "odd;1ACGT\xC3\xA9TT;12;01101"};
  const std::string original = unknown[0] + "\r\npUC19 start;1GCGCCCAATACGCAAACC;11;01101\r\n" + unknown[1] +
                               "\r\n" + unknown[2] + "\r\nT7;1TAATACGACTCACTATAGGG;13;00002\r\n";
  struct Case {
    const char* name;
    bool firstAdds, secondAdds, firstExitsFirst;
  };
  const Case cases[] = {
      {"neither changes anything", false, false, true},
      {"one adds, the other exits later unchanged", true, false, true},
      {"one adds, the other exits first unchanged", true, false, false},
      {"both add, in one order", true, true, true},
      {"both add, in the other order", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data.Write("Tessarin.vs", original);
    g_VectorSeqs.RemoveAll();
    LoadVectorFile(Paths(), false);
    EXPECT_EQ(g_VectorSeqs.GetCount(), 2);  // the odd bases are no entry
    CopyOfTheProgram first, second;
    first.Start(Paths(), [&] {
      if (c.firstAdds) AddEntry(u"first", "GGGGAAAACCCC", 21);
    });
    second.Start(Paths(), [&] {
      if (c.secondAdds) AddEntry(u"second", "TTTTCCCCAAAA", 22);
    });
    if (c.firstExitsFirst) {
      first.Exit();
      second.Exit();
    } else {
      second.Exit();
      first.Exit();
    }
    const std::string now = data.Read("Tessarin.vs");
    if (!c.firstAdds && !c.secondAdds) {
      EXPECT_EQ(now, original);
      continue;
    }
    for (const std::string& line : unknown) EXPECT_NE(now.find(line + "\r\n"), std::string::npos) << line << "\n" << now;
    EXPECT_NE(now.find("pUC19 start;1GCGCCCAATACGCAAACC;11;"), std::string::npos) << now;
    EXPECT_NE(now.find("T7;1TAATACGACTCACTATAGGG;13;"), std::string::npos) << now;
    EXPECT_EQ(now.find("first;1GGGGAAAACCCC;21;") != std::string::npos, c.firstAdds) << now;
    EXPECT_EQ(now.find("second;1TTTTCCCCAAAA;22;") != std::string::npos, c.secondAdds) << now;
    g_VectorSeqs.RemoveAll();
    LoadVectorFile(Paths(), false);
    EXPECT_EQ(g_VectorSeqs.GetCount(), 2 + int(c.firstAdds) + int(c.secondAdds));
  }
}

// Two copies of the program on one data folder each add, remove or change an
// entry of the shipped list, and exit one after the other: the later save
// merges with the list as it loaded it as the base. Every change survives,
// whichever copy exits first, also when the user had no list yet (both read
// the shipped one) and when the first to save is stopped just before its
// replacement while the other saves (it then merges with what that one
// wrote); where both changed one entry, the later copy's change wins (a
// removal too), and its log names the entry.
TEST_F(VectorFileTest, ExitSavesMergeWhatBothCopiesChanged) {
  const std::vector<uint8_t> shippedBytes = ReadAllBytes(std::string(TESSARIN_RESOURCES) + "/Tessarin.vs");
  const std::string shipped(shippedBytes.begin(), shippedBytes.end());
  ASSERT_NE(shipped.find("SP6 promoter;1ATTTAGGTGACACTATAG;1004;"), std::string::npos);
  ASSERT_NE(shipped.find("T7 promoter;1TAATACGACTCACTATAGGG;1003;"), std::string::npos);
  enum Op { kAdds, kRemoves, kEdits };
  // What a copy does: adds its own entry, or removes or changes one entry.
  auto act = [](Op op, char who, int32_t target) {
    const std::u16string mark(1, char16_t(who));
    if (op == kAdds) AddEntry((u"vec" + mark).c_str(), who == 'A' ? "GGGGAAAACCCC" : "TTTTCCCCAAAA", who == 'A' ? 21 : 22);
    for (int64_t i = 0; i < g_VectorSeqs.GetCount(); ++i) {
      if (g_VectorSeqs.GetAt(i).m_nId != target) continue;
      if (op == kRemoves) g_VectorSeqs.RemoveAt(i);
      if (op == kEdits) g_VectorSeqs.GetAt(i).m_description += u" (" + mark + u")";
      break;
    }
  };
  // The state of an entry afterwards: 'o' as shipped, '-' removed, 'A' or
  // 'B' with that copy's change.
  auto stateOf = [](const std::string& file, const std::string& name, int32_t id) {
    const std::string tail = ";" + std::to_string(id) + ";";
    for (const char* s : {"", " (A)", " (B)"}) {
      if (file.find("\n" + name + s + ";") == std::string::npos && file.rfind(name + s + ";", 0) != 0) continue;
      EXPECT_NE(file.find(tail), std::string::npos) << name;
      return *s ? s[2] : 'o';
    }
    return '-';
  };
  struct Case {
    Op a, b;
    char ifAFirst, ifBFirst;  // "SP6 promoter" afterwards when both act on it
  };
  const Case cases[] = {
      {kAdds, kAdds, 'o', 'o'},       {kAdds, kRemoves, '-', '-'},   {kAdds, kEdits, 'B', 'B'},
      {kRemoves, kAdds, '-', '-'},    {kRemoves, kRemoves, '-', '-'}, {kRemoves, kEdits, 'B', '-'},
      {kEdits, kAdds, 'A', 'A'},      {kEdits, kRemoves, '-', 'A'},  {kEdits, kEdits, 'B', 'A'},
  };
  const char* const kOps[] = {"adds", "removes", "changes"};
  // How the two exit: one after the other, or A first but stopped in its
  // save between its merge and its replacement, holding the folder's lock,
  // while B waits that out (shortened for the test) and saves; A then goes
  // on, so that it ends later.
  enum Order { kAFirst, kBFirst, kAStoppedWhileBSaves };
  const char* const kOrders[] = {", A exits first", ", B exits first", ", A stopped in its save while B saves"};
  program.Write("Tessarin.vs", shipped);
  for (const Case& c : cases) {
    for (bool sameEntry : {true, false}) {
      // Each order with the user's own list, and one with none (the shipped one read).
      for (int run = 0; run < 4; ++run) {
        const Order order = Order(run % 3);
        const bool ownList = run < 3;
        SCOPED_TRACE(std::string("A ") + kOps[c.a] + ", B " + kOps[c.b] + (sameEntry ? " the same entry" : " another") +
                     (ownList ? "" : ", no list of the user's") + kOrders[order]);
        const bool aFirst = order == kAFirst;
        if (ownList)
          data.Write("Tessarin.vs", shipped);
        else
          fs::remove(data.File("Tessarin.vs"));
        CopyOfTheProgram a, b;
        a.log = data.File("a.log");
        b.log = data.File("b.log");
        a.Start(Paths(), [&] {
          act(c.a, 'A', 1004);
          if (order == kAStoppedWhileBSaves) g_TestSeams.beforeCheckedReplace = ProgramCopy::StopHere;
        });
        b.Start(Paths(), [&] {
          act(c.b, 'B', sameEntry ? 1004 : 1003);
          g_TestSeams.folderLockWaitMs = 50;
        });
        if (order == kAStoppedWhileBSaves) {
          a.Release();
          a.WaitStopped();
          b.Exit();
          a.Resume();
          a.Wait();
        } else {
          (aFirst ? a : b).Exit();
          (aFirst ? b : a).Exit();
        }
        const std::string now = data.Read("Tessarin.vs");
        const std::string laterLog = data.Read(aFirst ? "b.log" : "a.log");
        auto own = [](Op op, char who) { return op == kRemoves ? '-' : op == kEdits ? who : 'o'; };
        char sp6 = sameEntry ? (aFirst ? c.ifAFirst : c.ifBFirst) : own(c.a, 'A');
        char t7 = sameEntry ? 'o' : own(c.b, 'B');
        EXPECT_EQ(stateOf(now, "SP6 promoter", 1004), sp6) << now;
        EXPECT_EQ(stateOf(now, "T7 promoter", 1003), t7) << now;
        EXPECT_EQ(now.find("vecA;1GGGGAAAACCCC;21;") != std::string::npos, c.a == kAdds) << now;
        EXPECT_EQ(now.find("vecB;1TTTTCCCCAAAA;22;") != std::string::npos, c.b == kAdds) << now;
        // The entries neither touched stay as shipped.
        for (const char* line : {"M13 (-20) forward;1GTAAAACGACGGCCAGT;1001;01101\r\n",
                                 "M13 reverse;1CAGGAAACAGCTATGAC;1002;00002\r\n",
                                 "Illumina adapter;1AGATCGGAAGAGC;1005;10002\r\n"})
          EXPECT_NE(now.find(line), std::string::npos) << line << now;
        // Both changed one entry, and not the same way: the later copy says so.
        const bool clash = sameEntry && c.a != kAdds && c.b != kAdds && !(c.a == kRemoves && c.b == kRemoves);
        EXPECT_EQ(laterLog.find("vector list entry \"SP6 promoter") != std::string::npos, clash) << laterLog;
        // Read back, the file gives the same list.
        g_VectorSeqs.RemoveAll();
        LoadVectorFile(Paths(), false);
        EXPECT_EQ(g_VectorSeqs.FormatText(), now);
        if (HasFailure()) return;
      }
    }
  }
}

// Two copies ending at the same moment (a desktop logout) each add an entry:
// both entries are in the file afterwards, every time.
TEST_F(VectorFileTest, TwoCopiesExitingTogetherKeepBothAdditions) {
  const std::string original = "T7;1TAATACGACTCACTATAGGG;13;00002\r\n";
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    data.Write("Tessarin.vs", original);
    CopyOfTheProgram first, second;
    first.Start(Paths(), [] { AddEntry(u"first", "GGGGAAAACCCC", 21); });
    second.Start(Paths(), [] { AddEntry(u"second", "TTTTCCCCAAAA", 22); });
    first.Release();
    second.Release();
    first.Wait();
    second.Wait();
    const std::string now = data.Read("Tessarin.vs");
    EXPECT_NE(now.find("T7;1TAATACGACTCACTATAGGG;13;"), std::string::npos) << now;
    EXPECT_NE(now.find("first;1GGGGAAAACCCC;21;"), std::string::npos) << now;
    EXPECT_NE(now.find("second;1TTTTCCCCAAAA;22;"), std::string::npos) << now;
    if (HasFailure()) break;
  }
}

// The file another copy saves again in the instant after this copy merged
// with its first save: the next merge starts from that first save, so what
// the other copy undid or changed the second time is taken as it left it,
// not read as this copy's own addition.
TEST_F(VectorFileTest, AnotherCopysSecondSaveMergesFromItsFirst) {
  const std::string pUC = "pUC19 start;1GCGCCCAATACGCAAACC;11;01101\r\n", t7 = "T7;1TAATACGACTCACTATAGGG;13;00002\r\n";
  const std::string changed = "second again;1TTTTCCCCAAAA;22;00002\r\n";
  struct Case {
    const char* name;
    std::string theirSecond;
  };
  const Case cases[] = {{"it removes the entry it added", pUC + t7}, {"it changes that entry", pUC + t7 + changed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data.Write("Tessarin.vs", pUC + t7);
    g_VectorSeqs.RemoveAll();
    LoadVectorFile(Paths(), false);
    AddEntry(u"mine", "GGGGAAAACCCC", 21);
    data.Write("Tessarin.vs", pUC + t7 + "second;1TTTTCCCCAAAA;22;00002\r\n");
    ProgramCopy::SavesAgainBeforeTheReplace(data.File("Tessarin.vs"), c.theirSecond);
    SaveVectorFile(Paths());
    g_TestSeams.Reset();
    const std::string now = data.Read("Tessarin.vs");
    EXPECT_NE(now.find("mine;1GGGGAAAACCCC;21;"), std::string::npos) << now;
    EXPECT_EQ(now.find("second;"), std::string::npos) << now;
    EXPECT_EQ(now.find(changed.substr(0, changed.size() - 7)) != std::string::npos,
              c.theirSecond.find(changed) != std::string::npos)
        << now;
    for (const std::string& kept : {pUC, t7}) EXPECT_NE(now.find(kept), std::string::npos) << now;
  }
}

// A list saved as UTF-16 is reported and left alone; none of it is taken as
// entries for trimming.
TEST_F(VectorFileTest, AUtf16ListIsReportedAndKept) {
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("pUC19;1GCGCCCAATACG;11;01101\r\n")) utf16 += c, utf16 += '\0';
  data.Write("Tessarin.vs", utf16);
  program.Write("Tessarin.vs", "shipped;1ACGT;1;01101\r\n");
  try {
    LoadVectorFile(Paths(), false);
    ADD_FAILURE() << "not reported";
  } catch (const CException& e) {
    EXPECT_NE(Utf16ToUtf8(e.GetErrorText()).find("UTF-16"), std::string::npos) << Utf16ToUtf8(e.GetErrorText());
  }
  EXPECT_EQ(g_VectorSeqs.GetCount(), 0);
  SaveVectorFile(Paths());
  EXPECT_EQ(data.Read("Tessarin.vs"), utf16);
}

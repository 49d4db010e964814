#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <unistd.h>

#include <fstream>
#include <set>
#include <stdexcept>

#include "appcore/LogDocument.h"
#include "seqdata/REDatabase.h"
#include "tests/seqdata/EnzymeTestSupport.h"

namespace {

// One group of two members and one enzyme, as the file holds them.
void SmallDatabase(CREDatabase& db) {
  db.StoreEnzyme(nullptr, u"EcoRI", "GAATTC", 1, 5);
  CREGroup& g = db.m_Groups[u"Mine"];
  g.m_Members[u"EcoRI"] = true;
  g.m_Members[u"BamHI"] = false;
}

const std::string Z(1, '\0');
std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Str(const std::u16string& s) {
  std::string out = Le32(uint32_t(s.size()));
  for (char16_t c : s) out += std::string{char(c & 0xFF), char(c >> 8)};
  return out;
}

TEST(EnzymeDatabaseFile, GoldenBytesAndRoundTrip) {
  CREDatabase db;
  SmallDatabase(db);
  std::string want = std::string("GR2\0", 4) + "\x63\x01" + Le32(1) + Str(u"Mine") + Str(u"") + Le32(2) + Z +
                     Str(u"BamHI") + "\x01" + Str(u"EcoRI") + Le32(1) + Le32(1) + Le32(5) + "\x0C" + Str(u"EcoRI") +
                     Str(u"") + Le32(6) + "GAATTC" + Z + Le32(0) + Z;
  std::string got = Bytes(db);
  EXPECT_EQ(got, want);

  // The shipped database reads back to the same bytes, twice over.
  CREDatabase shipped;
  LoadShipped(shipped);
  std::vector<uint8_t> file = ReadAllBytes(TESSARIN_SHIPPED_REB);
  EXPECT_EQ(Bytes(shipped), std::string(file.begin(), file.end()));
  ScratchFile copy(std::vector<uint8_t>(got.begin(), got.end()), "Tessarin2.reb");
  CREDatabase again;
  ASSERT_TRUE(again.Load(copy.Path(), false));
  EXPECT_EQ(Bytes(again), want);
  EXPECT_EQ(again.m_Enzymes.front().m_nFlags, 0x0C);
}

TEST(EnzymeDatabaseFile, RefusedFiles) {
  CREDatabase good;
  SmallDatabase(good);
  const std::string bytes = Bytes(good);
  struct Case {
    const char* what;
    std::string content;
    bool emptied;  // refused as damaged (database emptied) rather than passed over
  } cases[] = {
      {"version 0x0162", bytes.substr(0, 4) + "\x62\x01" + bytes.substr(6), false},
      {"version 0x0164", bytes.substr(0, 4) + "\x64\x01" + bytes.substr(6), false},
      {"another magic", "GR3" + bytes.substr(3), false},
      {"enzyme list ends early", bytes.substr(0, bytes.size() - 8), true},
      {"only the magic", bytes.substr(0, 3), true},
      {"group count far too large", bytes.substr(0, 6) + Le32(0xFFFFFFF0) + bytes.substr(10), true},
      {"string longer than the file", bytes.substr(0, 10) + Le32(0x7FFFFFF0) + bytes.substr(14), true},
  };
  for (const Case& c : cases) {
    ScratchFile file(std::vector<uint8_t>(c.content.begin(), c.content.end()), "Tessarin2.reb");
    CREDatabase db;
    SmallDatabase(db);
    db.m_strCurrentGroup = u"Mine";
    EXPECT_FALSE(db.Load(file.Path(), false)) << c.what;
    EXPECT_EQ(db.m_Enzymes.empty(), c.emptied) << c.what;
    EXPECT_EQ(db.m_Groups.empty(), c.emptied) << c.what;
    EXPECT_EQ(db.m_strCurrentGroup.empty(), c.emptied) << c.what;
  }
  CREDatabase db;
  EXPECT_FALSE(db.Load("/nonexistent/Tessarin2.reb", false));
}

TEST(EnzymeDatabaseFile, EmptyDatabaseLeavesTheFileAndFirstMemberWins) {
  ScratchFile file(std::string("keep me"), "Tessarin2.reb");
  CREDatabase empty;
  empty.Save(file.Path());
  std::vector<uint8_t> after = ReadAllBytes(file.Path());
  EXPECT_EQ(std::string(after.begin(), after.end()), "keep me");

  // A group naming one member twice keeps the first one's tick.
  std::string bytes = std::string("GR2\0", 4) + "\x63\x01" + Le32(1) + Str(u"G") + Str(u"") + Le32(2) + "\x01" +
                      Str(u"X") + Z + Str(u"X") + Le32(0);
  ScratchFile twice(std::vector<uint8_t>(bytes.begin(), bytes.end()), "Tessarin2.reb");
  CREDatabase db;
  ASSERT_TRUE(db.Load(twice.Path(), false));
  ASSERT_EQ(db.GetGroup(u"G").m_Members.size(), 1u);
  EXPECT_TRUE(db.GetGroup(u"G").m_Members.at(u"X"));
}

TEST(EnzymeDatabase, StoreEnzymeFlagsSitesAndIsoschizomers) {
  CREDatabase db;
  CREnzyme* eco = db.StoreEnzyme(nullptr, u"EcoRI", "GAATTC", 1, 5);
  ASSERT_TRUE(eco);
  EXPECT_EQ(eco->m_nFlags, 0x0C);
  CREnzyme* mbo = db.StoreEnzyme(nullptr, u"MboI", "gatc", 0, 4);
  EXPECT_STREQ(mbo->GetSite(), "GATC");
  EXPECT_TRUE(mbo->m_nFlags & kREPalindromic);
  CREnzyme* ple = db.StoreEnzyme(nullptr, u"PleI", "GAGTC", 9, 10);
  EXPECT_FALSE(ple->m_nFlags & kREPalindromic);
  EXPECT_EQ(db.StoreEnzyme(eco, u"EcoRI", "gaattc", 1, 5), nullptr);
  EXPECT_EQ(db.StoreEnzyme(eco, u"EcoRI", "GAATTC", 1, 4), eco);
  EXPECT_EQ(eco->m_nBottomCut, 4);
  // Sorted by name after every store.
  std::vector<std::u16string> names;
  for (const CREnzyme& e : db.m_Enzymes) names.push_back(e.m_strName);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"EcoRI", u"MboI", u"PleI"}));

  // More enzymes of one site than 1023 characters of names hold: whole names only.
  for (int i = 0; i < 200; ++i) db.StoreEnzyme(nullptr, u"Sau3AI" + std::u16string(1, char16_t(u'A' + i % 26)) +
                                                            std::u16string(1, char16_t(u'a' + i / 26)), "GATC", 0, 4);
  CREnzyme* last = db.StoreEnzyme(nullptr, u"ZzzI", "GATC", 0, 4);
  const std::u16string& iso = last->m_strIsoschizomers;
  EXPECT_LE(iso.size(), 1022u);
  EXPECT_GT(iso.size(), 1000u);
  EXPECT_NE(iso.back(), u',');
  EXPECT_EQ(iso.substr(iso.rfind(u',') + 1).size(), 8u);  // "Sau3AIxy"
  EXPECT_EQ(iso.substr(0, 5), u"MboI,");
}

TEST(EnzymeDatabase, FormatSite) {
  struct Case { const char* site; int top; const char16_t* shown; } cases[] = {
      {"GAATTC", 1, u"G'AATTC"}, {"GATC", -2, u"'NNGATC"}, {"GATC", 6, u"GATCNN'"},
      {"GATC", 0, u"'GATC"},     {"GATC", 4, u"GATC'"},    {"GAGTC", 20, u"GAGTC(15N)'"},
  };
  for (const Case& c : cases) EXPECT_EQ(Enzyme(u"X", c.site, c.top, 0).FormatSite(), c.shown) << c.site << c.top;
}

TEST(EnzymeDatabase, GroupOperations) {
  CREDatabase db;
  for (const char16_t* g : {u"B", u"A", u"C", u"AB"}) db.m_Groups[g];
  EXPECT_THROW(db.GetGroup(u"D"), std::out_of_range);
  db.m_strCurrentGroup = u"B";
  EXPECT_EQ(db.GetCurrentGroupIndex(), 3);  // A, AB, B
  db.m_strCurrentGroup = u"D";
  db.ValidateCurrentGroup();
  EXPECT_EQ(db.m_strCurrentGroup, u"");
  EXPECT_EQ(db.GetCurrentGroupIndex(), 0);
  EXPECT_EQ(db.EraseGroup(u"AB"), u"B");
  EXPECT_EQ(db.EraseGroup(u"C"), u"B");
  EXPECT_EQ(db.EraseGroup(u"nothing"), u"");
  db.m_Groups[u"B"].m_Members[u"EcoRI"] = true;
  auto it = db.RenameGroup(u"B", u"Z");
  EXPECT_EQ(it->first, u"Z");
  EXPECT_TRUE(it->second.m_Members.at(u"EcoRI"));
  EXPECT_FALSE(db.m_Groups.count(u"B"));
  EXPECT_EQ(db.EraseGroup(u"A"), u"Z");
  EXPECT_EQ(db.EraseGroup(u"Z"), u"");

  // Selection: ticks of All Enzymes, member ticks, group-editor marks.
  db.StoreEnzyme(nullptr, u"EcoRI", "GAATTC", 1, 5);
  db.StoreEnzyme(nullptr, u"MboI", "GATC", 0, 4);
  db.StoreEnzyme(nullptr, u"BglI", "GCCNNNNNGGC", 7, 4);
  db.SelectByLength(5, 0, false, false);  // BglI has 6 definite bases, EcoRI 6, MboI 4
  std::vector<bool> ticked;
  for (const CREnzyme& e : db.m_Enzymes) ticked.push_back(e.m_nFlags & kRETicked);
  EXPECT_EQ(ticked, (std::vector<bool>{true, true, false}));
  db.SelectByLength(0, 8, false, true);  // bits: MboI 8, the others 12
  ticked.clear();
  for (const CREnzyme& e : db.m_Enzymes) ticked.push_back(e.m_nFlags & kRETicked);
  EXPECT_EQ(ticked, (std::vector<bool>{false, false, true}));
  db.m_Groups[u"G"].m_Members = {{u"MboI", false}, {u"Gone", true}};
  db.m_strCurrentGroup = u"G";
  db.SelectAll(true, false);
  EXPECT_TRUE(db.GetGroup(u"G").m_Members.at(u"MboI"));
  db.MarkGroupMembers();
  db.m_Enzymes.front().m_nFlags |= kREGroupMark;  // BglI joins
  db.m_Enzymes.back().m_nFlags &= ~kREGroupMark;   // MboI leaves
  db.ApplyGroupMarks();
  const auto& members = db.GetGroup(u"G").m_Members;
  EXPECT_EQ(members.size(), 2u);
  EXPECT_FALSE(members.at(u"BglI"));
  EXPECT_TRUE(members.count(u"Gone"));  // a name without an enzyme stays
}

// Start-up and exit against real folders.
class EnzymeDatabaseStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pLogDoc = &m_log;
    m_data = MakeFolder("data");
    m_program = MakeFolder("program");
  }
  void TearDown() override {
    g_pLogDoc = nullptr;
    delete g_pREDatabase;
    g_pREDatabase = nullptr;
    std::system(("rm -rf " + ShellQuote(m_root)).c_str());
  }
  std::string MakeFolder(const std::string& name) {
    std::string path = m_root + "/" + name;
    std::system(("mkdir -p " + ShellQuote(path)).c_str());
    return path;
  }
  void Put(const std::string& folder, const std::string& bytes) {
    std::ofstream(folder + "/Tessarin2.reb", std::ios::binary) << bytes;
  }
  // The shipped database beside the program; returns the bytes of a user's
  // database of its first three enzymes and no groups.
  std::string ShippedBesideProgramAndThreeEnzymes() {
    std::vector<uint8_t> shipped = ReadAllBytes(TESSARIN_SHIPPED_REB);
    Put(m_program, std::string(shipped.begin(), shipped.end()));
    CREDatabase small;
    LoadShipped(small);
    small.m_Enzymes.resize(3);
    small.m_Groups.clear();
    return Bytes(small);
  }
  std::string m_root = ::testing::TempDir() + "/reb-startup-" + std::to_string(::getpid());
  std::string m_data, m_program;
  CLogDocument m_log;
};

TEST_F(EnzymeDatabaseStartup, UserFileShippedCopyAndDamagedFile) {
  std::vector<uint8_t> shipped = ReadAllBytes(TESSARIN_SHIPPED_REB);
  Put(m_program, std::string(shipped.begin(), shipped.end()));
  // No user file: the shipped copy, silently; a group that no longer exists is dropped.
  LoadEnzymeDatabaseFrom(m_data, m_program, u"No such group");
  EXPECT_EQ(g_pREDatabase->m_Enzymes.size(), 633u);
  EXPECT_EQ(g_pREDatabase->m_strCurrentGroup, u"");
  EXPECT_EQ(m_log.GetText(), u"");
  // The exit save writes the user's file, which the next start reads.
  g_pREDatabase->StoreEnzyme(nullptr, u"MyEnzyme", "ACGTNACGT", 2, 7);
  std::u16string group;
  g_pREDatabase->m_strCurrentGroup = u"New England Biolabs";
  SaveEnzymeDatabaseTo(m_data, group);
  EXPECT_EQ(group, u"New England Biolabs");
  LoadEnzymeDatabaseFrom(m_data, m_program, u"New England Biolabs");
  EXPECT_EQ(g_pREDatabase->m_Enzymes.size(), 634u);
  EXPECT_EQ(g_pREDatabase->m_strCurrentGroup, u"New England Biolabs");
  // A damaged user file is kept aside, never overwritten; the shipped copy loads.
  Put(m_data, "GR2");
  LoadEnzymeDatabaseFrom(m_data, m_program, u"");
  EXPECT_EQ(g_pREDatabase->m_Enzymes.size(), 633u);
  std::vector<uint8_t> kept = ReadAllBytes(m_data + "/Tessarin2.reb.bak");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "GR2");
  EXPECT_NE(m_log.GetText().find(u"Tessarin2.reb.bak"), std::u16string::npos);
  // Refused again: the earlier kept file stays, the new one goes beside it.
  Put(m_data, std::string("GR2\0\x62\x01", 6));
  LoadEnzymeDatabaseFrom(m_data, m_program, u"");
  kept = ReadAllBytes(m_data + "/Tessarin2.reb.bak");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "GR2");
  kept = ReadAllBytes(m_data + "/Tessarin2.reb.bak2");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), std::string("GR2\0\x62\x01", 6));
  // Neither file: an empty database and the log line.
  std::remove((m_program + "/Tessarin2.reb").c_str());
  std::remove((m_data + "/Tessarin2.reb").c_str());
  LoadEnzymeDatabaseFrom(m_data, m_program, u"");
  EXPECT_TRUE(g_pREDatabase->m_Enzymes.empty());
  std::u16string log = m_log.GetText();
  EXPECT_EQ(log.substr(log.size() - 45), u"Unable to load restriction enzyme database.\r\n");
  SaveEnzymeDatabaseTo(m_data, group);
  EXPECT_NE(::access((m_data + "/Tessarin2.reb").c_str(), F_OK), 0);
}


// One copy of the program in a child: loads, waits for its turn, makes its
// change and saves as at exit.
struct EnzymeCopy {
  pid_t pid = -1;
  int go = -1;
  void Start(const std::string& data, const std::string& program, const char16_t* added) {
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      LoadEnzymeDatabaseFrom(data, program, u"");
      char c = 'l';
      if (::write(toParent[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) != 1) ::_exit(3);
      if (added) g_pREDatabase->StoreEnzyme(nullptr, added, "GGATCNNNNGATCC", 2, 7);
      std::u16string group;
      // A notice for the user ends the copy with status 10.
      ::_exit(SaveEnzymeDatabaseTo(data, group).empty() ? 0 : 10);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    go = toChild[1];
    char c;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    ::close(toParent[0]);
  }
  void Release() {
    char c = 'g';
    ASSERT_EQ(::write(go, &c, 1), 1);
  }
  // Whether the copy had something to tell the user.
  bool Wait() {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(go);
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 10)) << status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 10;
  }
  bool Exit() {
    Release();
    return Wait();
  }
};

// The user's database is written at exit only when the run changed it; one
// that another copy of the program saved meanwhile is kept, and this run's
// database goes beside it.
TEST_F(EnzymeDatabaseStartup, ExitSavesNeverOverwriteAnotherCopysDatabase) {
  const std::string user = ShippedBesideProgramAndThreeEnzymes();
  const std::string beside = m_data + "/Tessarin2 (not merged).reb";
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
    Put(m_data, user);
    std::remove(beside.c_str());
    EnzymeCopy first, second;
    first.Start(m_data, m_program, c.firstAdds ? u"FirstEnz" : nullptr);
    second.Start(m_data, m_program, c.secondAdds ? u"SecondEnz" : nullptr);
    EnzymeCopy& earlier = c.firstExitsFirst ? first : second;
    EnzymeCopy& later = c.firstExitsFirst ? second : first;
    EXPECT_FALSE(earlier.Exit());
    // The later copy tells where its changes went when they could not go
    // into the file.
    EXPECT_EQ(later.Exit(), c.firstAdds && c.secondAdds);
    std::vector<uint8_t> b = ReadAllBytes(m_data + "/Tessarin2.reb");
    std::string now(b.begin(), b.end());
    if (!c.firstAdds && !c.secondAdds) {
      EXPECT_EQ(now, user);  // not replaced by the shipped database either
      EXPECT_NE(::access(beside.c_str(), F_OK), 0);
      continue;
    }
    // The file holds the first change saved; a later one, when there is
    // one, is beside it.
    CREDatabase inFile, besideDb;
    ASSERT_TRUE(inFile.Load(m_data + "/Tessarin2.reb", false));
    const bool both = c.firstAdds && c.secondAdds;
    const char16_t* saved = !c.secondAdds || (both && c.firstExitsFirst) ? u"FirstEnz" : u"SecondEnz";
    ASSERT_EQ(inFile.m_Enzymes.size(), 4u);
    auto holds = [](const CREDatabase& db, const char16_t* name) {
      for (const CREnzyme& e : db.m_Enzymes)
        if (e.m_strName == name) return true;
      return false;
    };
    EXPECT_TRUE(holds(inFile, saved));
    EXPECT_EQ(::access(beside.c_str(), F_OK) == 0, both);
    if (both) {
      ASSERT_TRUE(besideDb.Load(beside, false));
      ASSERT_EQ(besideDb.m_Enzymes.size(), 4u);
      EXPECT_FALSE(holds(besideDb, saved));
    }
  }
}

// Two copies ending at the same moment (a desktop logout) each add an enzyme:
// one lands in the file, the other beside it, and that copy says so.
TEST_F(EnzymeDatabaseStartup, TwoCopiesExitingTogetherKeepBothEnzymes) {
  const std::string user = ShippedBesideProgramAndThreeEnzymes();
  const std::string beside = m_data + "/Tessarin2 (not merged).reb";
  auto names = [](const std::string& path) {
    std::set<std::u16string> found;
    CREDatabase db;
    if (db.Load(path, false))
      for (const CREnzyme& e : db.m_Enzymes) found.insert(e.m_strName);
    return found;
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Put(m_data, user);
    std::remove(beside.c_str());
    EnzymeCopy first, second;
    first.Start(m_data, m_program, u"FirstEnz");
    second.Start(m_data, m_program, u"SecondEnz");
    first.Release();
    second.Release();
    const int told = int(first.Wait()) + int(second.Wait());
    EXPECT_EQ(told, 1);
    const std::set<std::u16string> inFile = names(m_data + "/Tessarin2.reb"), besideIt = names(beside);
    EXPECT_EQ(inFile.size(), 4u);
    EXPECT_EQ(besideIt.size(), 4u);
    EXPECT_EQ(inFile.count(u"FirstEnz") + besideIt.count(u"FirstEnz"), 1u);
    EXPECT_EQ(inFile.count(u"SecondEnz") + besideIt.count(u"SecondEnz"), 1u);
    if (HasFailure()) break;
  }
}

}  // namespace

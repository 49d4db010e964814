#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <fstream>
#include <set>
#include <stdexcept>

#include "appcore/LogDocument.h"
#include "platform/core/TestSeams.h"
#include "seqdata/REDatabase.h"
#include "seqdata/VectorSeqs.h"
#include "support/FolderLockHolder.h"
#include "support/ProgramCopy.h"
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

// One copy of the program: loads, waits for its turn, makes its change and
// saves as at exit; its error stream goes to log when set.
struct EnzymeCopy : ProgramCopy {
  template <typename Change>
  void Start(const std::string& data, const std::string& program, Change change) {
    ProgramCopy::Start([&] { LoadEnzymeDatabaseFrom(data, program, u""); },
                       [&] {
                         change(*g_pREDatabase);
                         std::u16string group;
                         // A notice for the user ends the copy with status 10.
                         return SaveEnzymeDatabaseTo(data, group).empty() ? 0 : 10;
                       });
  }
  // Whether the copy had something to tell the user.
  bool Wait() {
    const int status = ProgramCopy::Wait();
    EXPECT_TRUE(status == 0 || status == 10) << status;
    return status == 10;
  }
  bool Exit() {
    Release();
    return Wait();
  }
};

void AddEnzyme(CREDatabase& db, const char16_t* name) { db.StoreEnzyme(nullptr, name, "GGATCNNNNGATCC", 2, 7); }

bool IsTicked(const CREnzyme& e) { return (e.m_nFlags & kRETicked) != 0; }

CREnzyme* FindEnzyme(CREDatabase& db, const std::u16string& name) {
  for (CREnzyme& e : db.m_Enzymes)
    if (e.m_strName == name) return &e;
  return nullptr;
}

// The user's database is written at exit only when the run changed it; a
// run that changed nothing never replaces what another copy saved.
TEST_F(EnzymeDatabaseStartup, ExitSavesWriteOnlyChangedDatabases) {
  const std::string user = ShippedBesideProgramAndThreeEnzymes();
  for (bool firstChanges : {false, true}) {
    SCOPED_TRACE(firstChanges ? "one adds, the other exits later unchanged" : "neither changes anything");
    Put(m_data, user);
    EnzymeCopy first, second;
    first.Start(m_data, m_program, [&](CREDatabase& db) {
      if (firstChanges) AddEnzyme(db, u"FirstEnz");
    });
    second.Start(m_data, m_program, [](CREDatabase&) {});
    EXPECT_FALSE(first.Exit());
    EXPECT_FALSE(second.Exit());
    CREDatabase inFile;
    ASSERT_TRUE(inFile.Load(m_data + "/Tessarin2.reb", false));
    EXPECT_EQ(inFile.m_Enzymes.size(), firstChanges ? 4u : 3u);
    if (!firstChanges) {
      EXPECT_EQ(Bytes(inFile), user);  // not replaced by the shipped database either
    }
    EXPECT_NE(::access((m_data + "/Tessarin2 (not merged).reb").c_str(), F_OK), 0);
  }
}

// Two copies of the program on one data folder each add, remove or change an
// enzyme of the shipped database, tick one enzyme and one group member and
// add, change and remove groups of their own, then exit one after the
// other: the later save merges with the database as it loaded it as the
// base. Every change survives, whichever copy exits first, also when the
// user had no database yet (both read the shipped one) and when the first to
// save is stopped just before its replacement while the other saves (it then
// merges with what that one wrote); an enzyme changed in one and removed in
// the other follows the later copy as in the vector list, and only an enzyme
// both changed differently leaves the file as the earlier copy saved it and
// this run's database beside it, "(not merged)", which the later copy tells.
TEST_F(EnzymeDatabaseStartup, ExitSavesMergeWhatBothCopiesChanged) {
  std::vector<uint8_t> shipped = ReadAllBytes(TESSARIN_SHIPPED_REB);
  Put(m_program, std::string(shipped.begin(), shipped.end()));
  Put(m_data, std::string(shipped.begin(), shipped.end()));
  CREDatabase base;
  ASSERT_TRUE(base.Load(m_data + "/Tessarin2.reb", false));
  ASSERT_GT(base.m_Enzymes.size(), 10u);
  std::vector<std::u16string> names;
  for (const CREnzyme& e : base.m_Enzymes) names.push_back(e.m_strName);
  // The supplier with the most enzymes.
  const auto largest = std::max_element(base.m_Groups.begin(), base.m_Groups.end(), [](const auto& x, const auto& y) {
    return x.second.m_Members.size() < y.second.m_Members.size();
  });
  ASSERT_GE(largest->second.m_Members.size(), 2u);
  const std::u16string group = largest->first;
  const std::u16string memberA = largest->second.m_Members.begin()->first;
  const std::u16string memberB = std::next(largest->second.m_Members.begin())->first;
  const std::string beside = m_data + "/Tessarin2 (not merged).reb";
  // Groups each copy changes (a member's tick flipped) or removes on its own.
  std::vector<std::u16string> others;
  for (const auto& [key, g] : base.m_Groups)
    if (key != group && !g.m_Members.empty()) others.push_back(key);
  ASSERT_GE(others.size(), 4u);

  enum Op { kAdds, kRemoves, kEdits };
  // A's own top cut is 3, B's 4; the shipped enzymes' ticks and member
  // ticks are flipped, A's on enzyme 5 and memberA, B's on enzyme 6 and memberB.
  // Each also adds a group of its own ("A's" or "B's"), changes one and
  // removes another.
  auto act = [&](Op op, char who, const std::u16string& target) {
    return [=, &names, &others](CREDatabase& db) {
      if (op == kAdds) AddEnzyme(db, who == 'A' ? u"AEnz" : u"BEnz");
      if (op == kRemoves) db.m_Enzymes.remove_if([&](const CREnzyme& e) { return e.m_strName == target; });
      if (op == kEdits) {
        CREnzyme* e = FindEnzyme(db, target);
        const std::string site = e->GetSite();
        db.StoreEnzyme(e, target, site.c_str(), who == 'A' ? 3 : 4, e->m_nBottomCut);
      }
      FindEnzyme(db, names[who == 'A' ? 5 : 6])->m_nFlags ^= kRETicked;
      bool& ticked = db.GetGroup(group).m_Members.at(who == 'A' ? memberA : memberB);
      ticked = !ticked;
      const size_t own = who == 'A' ? 0 : 2;
      db.m_Groups[who == 'A' ? u"A's" : u"B's"].m_Members[names[3]] = true;
      bool& first = db.GetGroup(others[own]).m_Members.begin()->second;
      first = !first;
      db.m_Groups.erase(others[own + 1]);
    };
  };
  // Whether a copy's own groups are as it left them.
  auto ownGroupsKept = [&](const CREDatabase& db, char who) {
    const size_t own = who == 'A' ? 0 : 2;
    const auto added = db.m_Groups.find(who == 'A' ? u"A's" : u"B's");
    const auto changed = db.m_Groups.find(others[own]);
    return added != db.m_Groups.end() && added->second.m_Members == std::map<std::u16string, bool>{{names[3], true}} &&
           changed != db.m_Groups.end() &&
           changed->second.m_Members.begin()->second != base.m_Groups.at(others[own]).m_Members.begin()->second &&
           changed->second.m_Members.size() == base.m_Groups.at(others[own]).m_Members.size() &&
           !db.m_Groups.count(others[own + 1]);
  };
  auto stateOf = [&](const CREDatabase& db, const std::u16string& name) {
    const CREnzyme* e = FindEnzyme(const_cast<CREDatabase&>(db), name);
    if (!e) return '-';
    const CREnzyme* was = FindEnzyme(base, name);
    return e->m_nTopCut == was->m_nTopCut ? 'o' : e->m_nTopCut == 3 ? 'A' : e->m_nTopCut == 4 ? 'B' : '?';
  };
  struct Case {
    Op a, b;
    char ifAFirst, ifBFirst;  // the enzyme both act on afterwards; 'x' both changed it: not merged
  };
  const Case cases[] = {
      {kAdds, kAdds, 'o', 'o'},       {kAdds, kRemoves, '-', '-'},   {kAdds, kEdits, 'B', 'B'},
      {kRemoves, kAdds, '-', '-'},    {kRemoves, kRemoves, '-', '-'}, {kRemoves, kEdits, 'B', '-'},
      {kEdits, kAdds, 'A', 'A'},      {kEdits, kRemoves, '-', 'A'},  {kEdits, kEdits, 'x', 'x'},
  };
  const char* const kOps[] = {"adds", "removes", "changes"};
  // How the two exit: one after the other, or A first but stopped in its
  // save between its merge and its replacement, holding the folder's lock,
  // while B waits that out (shortened for the test) and saves; A then goes
  // on, so that it ends later.
  enum Order { kAFirst, kBFirst, kAStoppedWhileBSaves };
  const char* const kOrders[] = {", A exits first", ", B exits first", ", A stopped in its save while B saves"};
  for (const Case& c : cases) {
    for (bool sameEnzyme : {true, false}) {
      // Each order with the user's own database, and one with none (the shipped one read).
      for (int run = 0; run < 4; ++run) {
        const Order order = Order(run % 3);
        const bool ownDatabase = run < 3;
        SCOPED_TRACE(std::string("A ") + kOps[c.a] + ", B " + kOps[c.b] +
                     (sameEnzyme ? " the same enzyme" : " another") +
                     (ownDatabase ? "" : ", no database of the user's") + kOrders[order]);
        const bool aFirst = order == kAFirst;
        if (ownDatabase)
          Put(m_data, std::string(shipped.begin(), shipped.end()));
        else
          std::remove((m_data + "/Tessarin2.reb").c_str());
        std::remove(beside.c_str());
        EnzymeCopy a, b;
        a.log = m_root + "/a.log";
        b.log = m_root + "/b.log";
        const auto actA = act(c.a, 'A', names[1]), actB = act(c.b, 'B', sameEnzyme ? names[1] : names[2]);
        a.Start(m_data, m_program, [&](CREDatabase& db) {
          actA(db);
          if (order == kAStoppedWhileBSaves) g_TestSeams.beforeCheckedReplace = ProgramCopy::StopHere;
        });
        b.Start(m_data, m_program, [&](CREDatabase& db) {
          actB(db);
          g_TestSeams.folderLockWaitMs = 50;
        });
        bool earlierTold = false, laterTold = false;
        if (order == kAStoppedWhileBSaves) {
          a.Release();
          a.WaitStopped();
          earlierTold = b.Exit();
          a.Resume();
          laterTold = a.Wait();
        } else {
          earlierTold = (aFirst ? a : b).Exit();
          laterTold = (aFirst ? b : a).Exit();
        }
        const char target = sameEnzyme ? (aFirst ? c.ifAFirst : c.ifBFirst) : 0;
        const bool notMerged = target == 'x';
        EXPECT_FALSE(earlierTold);
        EXPECT_EQ(laterTold, notMerged);
        EXPECT_EQ(::access(beside.c_str(), F_OK) == 0, notMerged);
        CREDatabase now;
        ASSERT_TRUE(now.Load(m_data + "/Tessarin2.reb", false));
        auto own = [](Op op, char who) { return op == kRemoves ? '-' : op == kEdits ? who : 'o'; };
        if (notMerged) {
          // The file as the earlier copy left it; this run's database beside.
          EXPECT_EQ(stateOf(now, names[1]), aFirst ? 'A' : 'B');
          CREDatabase later;
          ASSERT_TRUE(later.Load(beside, false));
          EXPECT_EQ(stateOf(later, names[1]), aFirst ? 'B' : 'A');
          continue;
        }
        EXPECT_EQ(stateOf(now, names[1]), sameEnzyme ? target : own(c.a, 'A'));
        EXPECT_EQ(stateOf(now, names[2]), sameEnzyme ? 'o' : own(c.b, 'B'));
        EXPECT_EQ(FindEnzyme(now, u"AEnz") != nullptr, c.a == kAdds);
        EXPECT_EQ(FindEnzyme(now, u"BEnz") != nullptr, c.b == kAdds);
        EXPECT_EQ(now.m_Enzymes.size(), base.m_Enzymes.size() + (c.a == kAdds) + (c.b == kAdds) -
                                            (stateOf(now, names[1]) == '-') - (stateOf(now, names[2]) == '-'));
        // Both copies' selections are there, the rest as shipped.
        for (size_t i : {size_t(5), size_t(6), size_t(7)})
          EXPECT_EQ(IsTicked(*FindEnzyme(now, names[i])), IsTicked(*FindEnzyme(base, names[i])) != (i != 7)) << i;
        const auto& members = now.GetGroup(group).m_Members;
        const auto& wasMembers = base.GetGroup(group).m_Members;
        EXPECT_NE(members.at(memberA), wasMembers.at(memberA));
        EXPECT_NE(members.at(memberB), wasMembers.at(memberB));
        EXPECT_EQ(members.size(), wasMembers.size());
        EXPECT_EQ(now.m_Groups.size(), base.m_Groups.size());  // one added and one removed by each
        EXPECT_TRUE(ownGroupsKept(now, 'A'));
        EXPECT_TRUE(ownGroupsKept(now, 'B'));
        // The enzymes stay in name order.
        EXPECT_TRUE(std::is_sorted(now.m_Enzymes.begin(), now.m_Enzymes.end(),
                                   [](const CREnzyme& x, const CREnzyme& y) { return x.m_strName < y.m_strName; }));
        // A change one copy made to what the other removed: the later copy says what it did.
        std::vector<uint8_t> log = ReadAllBytes(aFirst ? b.log : a.log);
        const std::string laterLog(log.begin(), log.end());
        const bool clash = sameEnzyme && c.a != c.b && c.a != kAdds && c.b != kAdds;
        EXPECT_EQ(laterLog.find("The restriction enzyme " + Narrow(names[1]) + " was") != std::string::npos, clash)
            << laterLog;
        EXPECT_NE(laterLog.find("merged"), std::string::npos) << laterLog;
        if (HasFailure()) return;
      }
    }
  }
}

// Another copy saves again in the instant after this one merged with its
// first save: the next merge starts from that first save, so an enzyme the
// other copy added and then removed or changed is taken as it left it, not
// read as this run's own addition (nor as a clash set aside "(not merged)").
TEST_F(EnzymeDatabaseStartup, AnotherCopysSecondSaveMergesFromItsFirst) {
  const std::string user = ShippedBesideProgramAndThreeEnzymes();
  for (bool removes : {true, false}) {
    SCOPED_TRACE(removes ? "it removes the enzyme it added" : "it changes that enzyme's site");
    Put(m_data, user);
    LoadEnzymeDatabaseFrom(m_data, m_program, u"");
    AddEnzyme(*g_pREDatabase, u"MineEnz");
    CREDatabase theirs;
    ASSERT_TRUE(theirs.Load(m_data + "/Tessarin2.reb", false));
    AddEnzyme(theirs, u"TheirEnz");
    Put(m_data, Bytes(theirs));
    if (removes) theirs.m_Enzymes.remove_if([](const CREnzyme& e) { return e.m_strName == u"TheirEnz"; });
    else theirs.StoreEnzyme(FindEnzyme(theirs, u"TheirEnz"), u"TheirEnz", "GAATTC", 1, 5);
    const std::string enzymeFile = m_data + "/Tessarin2.reb";
    ProgramCopy::SavesAgainBeforeTheReplace(enzymeFile, Bytes(theirs));
    std::u16string group;
    const std::u16string told = SaveEnzymeDatabaseTo(m_data, group);
    g_TestSeams.Reset();
    EXPECT_EQ(told, u"");
    CREDatabase inFile;
    ASSERT_TRUE(inFile.Load(enzymeFile, false));
    EXPECT_EQ(inFile.m_Enzymes.size(), removes ? 4u : 5u);
    EXPECT_NE(FindEnzyme(inFile, u"MineEnz"), nullptr);
    const CREnzyme* their = FindEnzyme(inFile, u"TheirEnz");
    EXPECT_EQ(their != nullptr, !removes);
    if (their) {
      EXPECT_STREQ(their->GetSite(), "GAATTC");
    }
    EXPECT_NE(::access((m_data + "/Tessarin2 (not merged).reb").c_str(), F_OK), 0);
    if (HasFailure()) break;
  }
}

// Another program that holds the data folder's lock for good (a copy stopped
// during its own exit save) does not keep the exit saves of the vector list
// and the enzyme database waiting: after the wait, each is written without
// the lock. The wait is shortened for the test; the saves must merely return.
TEST_F(EnzymeDatabaseStartup, ExitSavesGoOnWhenTheDataFolderStaysLocked) {
  const std::string user = ShippedBesideProgramAndThreeEnzymes();
  Put(m_data, user);
  std::ofstream(m_data + "/Tessarin.vs", std::ios::binary) << "T7;1TAATACGACTCACTATAGGG;13;00002\r\n";
  const CVectorFilePaths paths{m_data, m_program, ""};
  g_VectorSeqs.RemoveAll();
  LoadVectorFile(paths, false);
  LoadEnzymeDatabaseFrom(m_data, m_program, u"");
  CVectorSeq e;
  e.m_description = u"mine";
  e.m_bases = "GGGGAAAACCCC";
  e.m_nId = 21;
  g_VectorSeqs.Add(e);
  AddEnzyme(*g_pREDatabase, u"MyEnz");

  g_TestSeams.folderLockWaitMs = 200;
  FolderLockHolder holder(m_data);
  ASSERT_TRUE(holder.Held());
  testing::internal::CaptureStderr();
  SaveVectorFile(paths);
  std::u16string group;
  const std::u16string told = SaveEnzymeDatabaseTo(m_data, group);
  const std::string said = testing::internal::GetCapturedStderr();
  g_TestSeams.folderLockWaitMs = 0;
  g_VectorSeqs.RemoveAll();
  EXPECT_EQ(told, u"");
  std::ifstream in(m_data + "/Tessarin.vs", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "T7;1TAATACGACTCACTATAGGG;13;00002\r\nmine;1GGGGAAAACCCC;21;01000\r\n");
  CREDatabase db;
  ASSERT_TRUE(db.Load(m_data + "/Tessarin2.reb", false));
  EXPECT_EQ(db.m_Enzymes.size(), 4u);
  EXPECT_NE(FindEnzyme(db, u"MyEnz"), nullptr);
  size_t at = said.find(m_data + " stayed locked");
  ASSERT_NE(at, std::string::npos) << said;
  EXPECT_NE(said.find(m_data + " stayed locked", at + 1), std::string::npos) << said;
}

// Two copies ending at the same moment (a desktop logout) each add an enzyme:
// both land in the file, and neither has anything to tell.
TEST_F(EnzymeDatabaseStartup, TwoCopiesExitingTogetherKeepBothEnzymes) {
  const std::string user = ShippedBesideProgramAndThreeEnzymes();
  const std::string beside = m_data + "/Tessarin2 (not merged).reb";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Put(m_data, user);
    EnzymeCopy first, second;
    first.Start(m_data, m_program, [](CREDatabase& db) { AddEnzyme(db, u"FirstEnz"); });
    second.Start(m_data, m_program, [](CREDatabase& db) { AddEnzyme(db, u"SecondEnz"); });
    first.Release();
    second.Release();
    const int told = int(first.Wait()) + int(second.Wait());
    EXPECT_EQ(told, 0);
    std::set<std::u16string> inFile;
    CREDatabase db;
    ASSERT_TRUE(db.Load(m_data + "/Tessarin2.reb", false));
    for (const CREnzyme& e : db.m_Enzymes) inFile.insert(e.m_strName);
    EXPECT_EQ(inFile.size(), 5u);
    EXPECT_EQ(inFile.count(u"FirstEnz") + inFile.count(u"SecondEnz"), 2u);
    EXPECT_NE(::access(beside.c_str(), F_OK), 0);
    if (HasFailure()) break;
  }
}

}  // namespace

/*
 * Tests the import of Bairoch-format REBASE text into CREDatabase. Each case writes text to a
 * scratch file and calls ImportRebase through Import, then checks the returned count, the enzyme
 * list, the groups, the fixture's log text and the serialized bytes. The shipped-file case
 * compares the import with the shipped database and with Biopython's restriction dictionary,
 * printed by a Python script. Other cases cover line endings and a short header, files without
 * enzymes, the rules that decide whether one record is taken, and how user enzymes and user groups
 * fare through an import.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "appcore/LogDocument.h"
#include "platform/core/Exception.h"
#include "seqdata/REDatabase.h"
#include "tests/seqdata/EnzymeTestSupport.h"

namespace {

// Reads the test file as raw bytes so its CRLF line ends reach the import unchanged; the
// line-ending test rewrites them from this text.
std::string ShippedRebase() {
  std::vector<uint8_t> b = ReadAllBytes(TestDataPath("rebase/bairoch.010"));
  return std::string(b.begin(), b.end());
}

// The scratch file lives only for this call; the result is ImportRebase's count of imported
// enzymes.
int Import(CREDatabase& db, const std::string& text, const std::string& name = "rebase.txt") {
  ScratchFile file(text, name);
  return db.ImportRebase(file.Path());
}

// nth counts down only on name matches, so nth = 1 finds the second entry with that name. A
// non-null Find(db, name, 1) therefore marks a name stored twice, as two-sided cutters are.
const CREnzyme* Find(const CREDatabase& db, const std::u16string& name, int nth = 0) {
  for (const CREnzyme& e : db.m_Enzymes)
    if (e.m_strName == name && nth-- == 0) return &e;
  return nullptr;
}

// A small file with two suppliers and the records of the cases below.
std::string SmallRebase(const std::string& records) {
  // Only the letters B and N are declared as suppliers, so a CR line naming any other letter (Z in
  // RecordTests) names no supplier.
  return "CC   REBASE codes for commercial sources of enzymes\r\nCC\r\n"
         "CC   B=Example Supplies (3/14)\r\nCC   N=New Enzymes Inc. (9/20)\r\nCC   no supplier = here\r\n\r\n" +
         records;
}
// One record: ID, ET with the type, an optional PT prototype line, RS with the site and cut, CR
// with supplier letters, then the "//" terminator, each line ended by CRLF.
std::string Record(const std::string& id, const std::string& et, const std::string& rs, const std::string& cr,
                   const std::string& pt = "") {
  std::string r = "ID   " + id + "\r\nET   " + et + "\r\n";
  if (!pt.empty()) r += "PT   " + pt + "\r\n";
  return r + "RS   " + rs + "\r\nCR   " + cr + "\r\n//\r\n";
}

class RebaseImport : public ::testing::Test {
 protected:
  // Every import logs through g_pLogDoc; pointing it at this fixture's log gives each test its own
  // log text, and TearDown clears it so no test leaves a dangling pointer.
  void SetUp() override { g_pLogDoc = &m_log; }
  void TearDown() override { g_pLogDoc = nullptr; }
  CLogDocument m_log;
};

TEST_F(RebaseImport, ShippedFileAgreesWithBiopython) {
  CREDatabase db;
  // 633 entries but only 622 distinct names: the other 11 entries are second entries of names
  // stored twice.
  ASSERT_EQ(Import(db, ShippedRebase()), 633);
  EXPECT_EQ(db.m_Enzymes.size(), 633u);
  std::set<std::u16string> names;
  for (const CREnzyme& e : db.m_Enzymes) names.insert(e.m_strName);
  EXPECT_EQ(names.size(), 622u);
  EXPECT_EQ(db.m_Groups.size(), 15u);
  EXPECT_EQ(db.GetGroup(u"New England Biolabs").m_strSupplier, u"New England Biolabs");
  EXPECT_TRUE(db.IsInGroup(*Find(db, u"EcoRI"), u"New England Biolabs", false));
  // A successful import writes exactly one log line, with the count.
  EXPECT_EQ(m_log.GetText(), u"Updated database has 633 restriction enzymes.\r\n");
  // The shipped database is this very import.
  CREDatabase shipped;
  LoadShipped(shipped);
  // Bytes compares the serialized databases, so the shipped data must be byte for byte what this
  // import produces.
  EXPECT_EQ(Bytes(shipped), Bytes(db));

  // Every single-record entry Biopython knows: its site and both cuts.
  std::string script =
      "from Bio.Restriction import Restriction_Dictionary as R\n"
      "for n, d in R.rest_dict.items():\n"
      "  if d['fst5'] is not None and d['fst3'] is not None: print(n, d['site'], d['fst5'], d['size'] + d['fst3'])\n";
  // The script adds the site size to fst3 so that both printed cuts are offsets from the site's
  // start, the same measure as m_nTopCut and m_nBottomCut.
  ScratchFile py(script, "rest.py");
  std::istringstream lines(RunCommand("/usr/bin/python3 " + ShellQuote(py.Path())));
  std::map<std::string, std::pair<std::string, std::pair<int, int>>> oracle;
  // Each output line is name, site, top and bottom; the loop ends at the first line that fails to
  // parse.
  for (std::string name, site; lines >> name >> site;) {
    int top, bottom;
    lines >> top >> bottom;
    oracle[name] = {site, {top, bottom}};
  }
  // Fails if python3 or Biopython gave no output, rather than passing with nothing compared.
  ASSERT_GT(oracle.size(), 500u);
  int compared = 0;
  for (const CREnzyme& e : db.m_Enzymes) {
    // Find(..., 1) is non-null for both entries of a name stored twice, so both are skipped here.
    if (Find(db, e.m_strName, 1)) continue;  // two-sided: checked below and by their cuts
    // This file gives SgeI one cut (13); Biopython's second cut (17) comes
    // from other data. Its cuts are checked below.
    if (e.m_strName == u"SgeI") continue;
    auto it = oracle.find(Narrow(e.m_strName));
    if (it == oracle.end()) continue;
    ++compared;
    EXPECT_EQ(e.GetSite(), it->second.first) << Narrow(e.m_strName);
    EXPECT_EQ(std::make_pair(e.m_nTopCut, e.m_nBottomCut), it->second.second) << Narrow(e.m_strName);
  }
  // At least 550 single-entry names must have been looked up and compared, so a renaming that
  // loses most matches fails here.
  EXPECT_GT(compared, 550);
  // Two-sided cutters: both pairs; a repeated palindromic record mirrored.
  struct Two { const char16_t* name; int t1, b1, t2, b2; } twos[] = {
      {u"BplI", 24, 19, -8, -13}, {u"FalI", 24, 19, -8, -13}, {u"BaeI", 23, 18, 26, 21}};
  // Each name here must have two entries, compared in database order: the first pair, then the
  // second.
  for (const Two& c : twos) {
    const CREnzyme* a = Find(db, c.name);
    const CREnzyme* b = Find(db, c.name, 1);
    ASSERT_TRUE(a && b) << Narrow(c.name);
    EXPECT_EQ(std::vector<int>({a->m_nTopCut, a->m_nBottomCut, b->m_nTopCut, b->m_nBottomCut}),
              std::vector<int>({c.t1, c.b1, c.t2, c.b2}))
        << Narrow(c.name);
  }
  // One cut outside the site and no second site: the bottom cut mirrors the
  // top one, on the other side of the site; each in its supplier's group.
  struct Outside { const char16_t* name; int top, bottom; const char16_t* supplier; } outside[] = {
      {u"TspRI", 7, -2, u"New England Biolabs"}, {u"TscAI", 7, -2, u"Life Technologies"},
      {u"SgeI", 13, -9, u"Life Technologies"}};
  // The bottom cut mirrors the top across the site: TspRI's site CASTG has 5 bases, top 7 lies 2
  // past its end, so the bottom lies 2 before its start, at -2.
  for (const Outside& c : outside) {
    const CREnzyme* e = Find(db, c.name);
    ASSERT_TRUE(e) << Narrow(c.name);
    EXPECT_EQ(std::make_pair(e->m_nTopCut, e->m_nBottomCut), std::make_pair(c.top, c.bottom)) << Narrow(c.name);
    EXPECT_TRUE(db.IsInGroup(*e, c.supplier, false)) << Narrow(c.name);
    // The same supplier membership must hold in the shipped database, not only in a fresh import.
    EXPECT_TRUE(shipped.IsInGroup(*Find(shipped, c.name), c.supplier, false)) << Narrow(c.name);
  }
}

TEST_F(RebaseImport, LineEndsAndTheHeaderReadTheSame) {
  std::string text = ShippedRebase();
  CREDatabase reference;
  Import(reference, text);
  const std::string want = Bytes(reference);
  // Scans left to right and replaces non-overlapping matches, so turning "\r\n" into "\n" leaves
  // no stray CR behind.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
      if (text.compare(i, from.size(), from) == 0) {
        out += to;
        i += from.size();
      } else {
        out += text[i++];
      }
    }
    return out;
  };
  // The header cut so that the first "ID   " lies in the first 1023 bytes.
  std::string shortHeader = text.substr(text.find("CC   REBASE codes"));
  ASSERT_LT(shortHeader.find("ID   "), 1023u);
  struct Case { const char* what; std::string text; } cases[] = {
      {"LF", replaced("\r\n", "\n")}, {"CR only", replaced("\r\n", "\r")}, {"short header", shortHeader}};
  for (const Case& c : cases) {
    CREDatabase db;
    // Each variant must give the same 633 enzymes and the same serialized bytes as the CRLF
    // original.
    EXPECT_EQ(Import(db, c.text), 633) << c.what;
    EXPECT_EQ(Bytes(db), want) << c.what;
  }
}

TEST_F(RebaseImport, FilesWithoutEnzymesLeaveTheDatabase) {
  CREDatabase db;
  LoadShipped(db);
  db.m_strCurrentGroup = u"New England Biolabs";
  // Snapshot of the serialized database, to prove a failed import changes nothing at all.
  const std::string before = Bytes(db);
  // A withrefm-style file (no Bairoch line codes), plain text and nothing.
  std::string withrefm = "REBASE version 010   withrefm.010\n\n<1>AaaI\n<2>XmaIII\n<3>CGGCCG\n<4>\n<5>Acetobacter\n"
                         "<7>N\n<8>\n\n<1>EcoRI\n<2>\n<3>G^AATTC\n<4>\n<5>Escherichia coli\n<7>BN\n<8>\n";
  // Three inputs, the last one empty: none holds a Bairoch record, so each returns 0 and leaves
  // the bytes and the current group as they were.
  for (const std::string& text : {withrefm, std::string("just some words\nof text\n"), std::string()}) {
    EXPECT_EQ(Import(db, text), 0);
    EXPECT_EQ(Bytes(db), before);
    EXPECT_EQ(db.m_strCurrentGroup, u"New England Biolabs");
  }
  // An import that finds no enzymes writes no log line.
  EXPECT_EQ(m_log.GetText(), u"");
  // A missing file is an error thrown as CException, unlike an empty file, which returns 0.
  EXPECT_THROW(db.ImportRebase("/nonexistent/bairoch.010"), CException);
}

TEST_F(RebaseImport, RecordTests) {
  struct Case {
    const char* what;
    std::string record;
    bool imported;
    int top, bottom;
  } cases[] = {
      {"plain", Record("EcoRI", "R2", "GAATTC, 1;", "BN."), true, 1, 5},
      {"second site", Record("BspMI", "R2", "ACCTGC, 10; GCAGGT, -8;", "N."), true, 10, 14},
      {"type III", Record("EcoP15I", "R3", "CAGCAG, 31; CTGCTG, -27;", "N."), true, 31, 33},
      {"question mark", Record("Q1", "R2", "GAATTC, ?;", "N."), false, 0, 0},
      {"type I", Record("Q2", "R1", "GAATTC, 1;", "N."), false, 0, 0},
      {"methylase", Record("M.Q3", "R2", "GAATTC, 1;", "N."), false, 0, 0},
      {"unknown supplier", Record("Q4", "R2", "GAATTC, 1;", "Z."), false, 0, 0},
      {"no supplier", Record("Q5", "R2", "GAATTC, 1;", "."), false, 0, 0},
      {"ET without a number", Record("Q6", "R", "GAATTC, 1;", "N."), false, 0, 0},
      {"RS without a number", Record("Q7", "R2", "GAATTC;", "N."), false, 0, 0},
      {"cut out of range", Record("Q8", "R2", "GAATTC, 40000;", "N."), false, 0, 0},
      {"second site not the first", Record("Q9", "R2", "ACCTGC, 10; TTTTTT, -8;", "N."), false, 0, 0},
      {"no RS line", "ID   Q10\r\nET   R2\r\nCR   N.\r\nXX   x\r\n//\r\n", false, 0, 0},
  };
  // KeepI, valid with supplier B, comes first, so a file yields 1 when only the case's record is
  // refused and 2 when it is taken. Bottom cuts for taken records: EcoRI without a second site
  // mirrors 1 to 6 - 1 = 5; BspMI's second site at -8 gives 6 + 8 = 14; EcoP15I's -27 gives 6 + 27
  // = 33.
  for (const Case& c : cases) {
    CREDatabase db;
    int n = Import(db, SmallRebase(Record("KeepI", "R2", "GATC, 0;", "B.") + c.record));
    EXPECT_EQ(n, c.imported ? 2 : 1) << c.what;
    if (!c.imported) continue;
    // The order of the two entries is not assumed; whichever is not KeepI is the case's record.
    const CREnzyme& e = db.m_Enzymes.front().m_strName == u"KeepI" ? db.m_Enzymes.back() : db.m_Enzymes.front();
    EXPECT_EQ(std::make_pair(e.m_nTopCut, e.m_nBottomCut), std::make_pair(c.top, c.bottom)) << c.what;
  }
}

TEST_F(RebaseImport, UserEnzymesGroupsAndPrototypes) {
  CREDatabase db;
  // A user-defined EcoRI with a different site; after the import it must carry the file's site
  // while keeping its user-defined and ticked flags.
  db.StoreEnzyme(nullptr, u"EcoRI", "GGGGGG", 2, 2);
  db.StoreEnzyme(nullptr, u"MineI", "ACGT", 1, 3);
  db.m_Enzymes.front().m_nFlags |= kRETicked;  // EcoRI, ticked in All Enzymes
  // Added straight to the list, not through StoreEnzyme: an enzyme that is not user-defined and
  // not in the file is dropped.
  db.m_Enzymes.emplace_back(u"OldI", "AAAA");   // from an earlier import
  // A user group with a supplier's name: the supplier's group replaces it and MineI leaves it.
  db.m_Groups[u"Example Supplies"].m_Members[u"MineI"] = true;  // the user's, named like a supplier
  db.m_Groups[u"Favourites"].m_Members[u"MineI"] = true;
  // A supplier group the file no longer lists is removed, and a current group naming it is
  // cleared.
  db.m_Groups[u"Old Supplier"].m_strSupplier = u"Old Supplier";
  db.m_strCurrentGroup = u"Old Supplier";
  std::string text = SmallRebase(Record("EcoRI", "R2", "GAATTC, 1;", "BN.", "EcoRI") +
                                 Record("HinP1I", "R2", "GCGC, 1;", "N.", "HhaI") + Record("MboI", "R2", "GATC, 0;", "B."));
  ASSERT_EQ(Import(db, text), 3);
  const CREnzyme* eco = Find(db, u"EcoRI");
  ASSERT_TRUE(eco);
  EXPECT_STREQ(eco->GetSite(), "GAATTC");
  // PT equal to the record's own ID marks the prototype; HinP1I with PT HhaI is not one, and MboI
  // with no PT line is.
  EXPECT_EQ(eco->m_nFlags, kREPrototype | kRETicked | kREPalindromic | kREUserDefined);
  EXPECT_EQ(Find(db, u"HinP1I")->m_nFlags & kREPrototype, 0);
  EXPECT_EQ(Find(db, u"MboI")->m_nFlags & kREPrototype, kREPrototype);
  ASSERT_TRUE(Find(db, u"MineI"));
  EXPECT_EQ(Find(db, u"MineI")->m_nTopCut, 1);
  EXPECT_FALSE(Find(db, u"OldI"));
  // Groups: the suppliers', and the user's own unless a supplier took the name.
  std::vector<std::u16string> keys;
  for (const auto& [key, g] : db.m_Groups) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Example Supplies", u"Favourites", u"New Enzymes Inc."}));
  EXPECT_EQ(db.GetGroup(u"Example Supplies").m_Members,
            (std::map<std::u16string, bool>{{u"EcoRI", false}, {u"MboI", false}}));
  EXPECT_TRUE(db.GetGroup(u"Favourites").m_Members.at(u"MineI"));
  EXPECT_EQ(db.m_strCurrentGroup, u"");
  std::u16string log = m_log.GetText();
  // Counts 3 imported enzymes plus the user's MineI.
  EXPECT_EQ(log, u"Updated database has 4 restriction enzymes.\r\n");
  // Sorted by name, isoschizomers rebuilt.
  std::vector<std::u16string> names;
  for (const CREnzyme& e : db.m_Enzymes) names.push_back(e.m_strName);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

}  // namespace

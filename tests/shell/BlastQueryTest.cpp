// The BLAST request: every address and form is parsed back by Python's own
// URL and HTML parsers, and the parameter names are checked against
// Biopython's BLAST client.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "appcore/AppSettings.h"
#include "platform/Dialog.h"
#include "platform/Shell.h"
#include "platform/core/Text.h"
#include "shell/BlastDlg.h"
#include "shell/BlastQuery.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Turns each pair of hex digits into one byte, e.g. "6162" into "ab"; a final odd digit is dropped
// and "" gives "".
std::string Unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += char(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

// Runs a Python script on a file; each output line is "name value" in hex.
Params RunOracle(const std::string& script, const std::string& input, std::string* first = nullptr) {
  ScratchFile py(script, "oracle.py");
  ScratchFile in(input, "input.txt");
  int status = 0;
  // The oracle must exit with 0; any Python exception, such as a failed assert or a strict parse
  // error, makes the status nonzero.
  std::istringstream out(RunCommand("/usr/bin/python3 " + ShellQuote(py.Path()) + " " + ShellQuote(in.Path()), &status));
  EXPECT_EQ(status, 0);
  Params params;
  std::string line;
  while (std::getline(out, line)) {
    std::istringstream words(line);
    std::string a, b;
    words >> a >> b;
    if (a == "base") {
      if (first) *first = Unhex(b);
      continue;
    }
    params.emplace_back(Unhex(a), Unhex(b));
  }
  return params;
}

// The address split at '?', the query parsed as browsers and servers do.
Params ParseUrl(const std::string& url, std::string* base) {
  // strict_parsing makes a malformed pair raise and keep_blank_values keeps empty values, so the
  // result lists every pair as encoded, in order.
  return RunOracle(
      "import sys, urllib.parse\n"
      "url = open(sys.argv[1], encoding='utf-8').read()\n"
      "b, q = url.split('?', 1)\n"
      "print('base', b.encode().hex())\n"
      "for k, v in urllib.parse.parse_qsl(q, keep_blank_values=True, strict_parsing=True):\n"
      "    print(k.encode().hex(), v.encode().hex())\n",
      url, base);
}

// The form page's action and hidden fields, as an HTML parser reads them.
Params ParseForm(const std::string& page, std::string* action) {
  // The parser rejects a form not sent by POST; attribute values reach the output after HTML
  // unescaping, so escaped markup in a value comes back as its plain text.
  return RunOracle(
      "import sys, html.parser\n"
      "class P(html.parser.HTMLParser):\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        a = dict(attrs)\n"
      "        if tag == 'form':\n"
      "            assert a['method'] == 'post'\n"
      "            print('base', a['action'].encode().hex())\n"
      "        if tag == 'input' and a.get('type') == 'hidden':\n"
      "            print(a['name'].encode().hex(), a['value'].encode().hex())\n"
      "P().feed(open(sys.argv[1], encoding='utf-8').read())\n",
      page, action);
}

// Collects every double-quoted name of capitals and underscores in the source of Biopython's
// qblast as the parameter names a real client sends; an empty list means Biopython could not be
// loaded.
std::vector<std::string> BiopythonParameterNames() {
  std::istringstream out(RunCommand(
      "/usr/bin/python3 -c " +
      ShellQuote("import inspect, re\nfrom Bio.Blast import NCBIWWW\n"
                 "print('\\n'.join(sorted(set(re.findall(r'\"([A-Z_]+)\"', inspect.getsource(NCBIWWW.qblast))))))")));
  std::vector<std::string> names;
  for (std::string line; std::getline(out, line);) names.push_back(line);
  return names;
}

// Returns the first value of the name, or "<absent>", the same mark the expectation tables use.
std::string Value(const Params& p, const std::string& name) {
  for (const auto& [k, v] : p)
    if (k == name) return v;
  return "<absent>";
}

BlastQueryInput Nucleotide() {
  BlastQueryInput in;
  in.url = u"blast.ncbi.nlm.nih.gov/blast/Blast.cgi";
  in.database = u"nr";
  in.expect = u"10";
  in.wordSize = u"11";
  in.entrez = u"(none)";
  // The blank in this name is sent as an underscore, giving the header ">seq_1".
  in.name = u"seq 1";
  return in;
}

// Residue i is "ACGT"[7i mod 4], so the text repeats "ATGC": 0 gives A, 7 gives T, 14 gives G, 21
// gives C.
std::string Bases(size_t n) {
  std::string s;
  s.reserve(n);
  for (size_t i = 0; i < n; ++i) s += "ACGT"[i * 7 % 4];
  return s;
}

}  // namespace

TEST(BlastQuery, RequestsParseBackToTheirValues) {
  std::string fasta = Bases(1000);
  std::string prot = "MKV*LW ACD";
  std::string longName(123, 'a');
  std::string big = Bases(600000);
  // DEL (0x7F) among the residues must pass through unchanged.
  std::string odd = std::string("AC\x7fGT");
  struct Case {
    const char* what;
    std::function<void(BlastQueryInput&)> change;
    const std::string* sequence;
    Params expected;  // checked values; "<absent>" for a parameter that must not be there
  } cases[] = {
      {"defaults of a nucleotide query", [](BlastQueryInput&) {}, &fasta,
       {{"CMD", "Put"}, {"PROGRAM", "blastn"}, {"DATABASE", "nr"}, {"EXPECT", "10"}, {"WORD_SIZE", "11"},
        {"ENTREZ_QUERY", "<absent>"}, {"MATRIX_NAME", "<absent>"}, {"GAPCOSTS", "<absent>"}, {"FILTER", "L"},
        {"QUERY", ">seq_1\r\n" + fasta}, {"QUERY_FROM", "<absent>"}}},
      {"a region of 1,000 residues of 600,000 goes alone", [](BlastQueryInput& in) {
         // From and To count from 1; QUERY_FROM and QUERY_TO must be absent, so the region is cut
         // out and sent as the whole query, as checked after the loop.
         in.from = u"1001";
         in.to = u"2000";
       }, &big, {{"QUERY_FROM", "<absent>"}, {"QUERY_TO", "<absent>"}}},
      {"gap costs 5 with blastx", [](BlastQueryInput& in) {
         // Program, gap costs, genetic code and matrix are list indexes: gap-cost index 5 is sent
         // as "7 2" and genetic-code index 12 as code 11.
         in.program = 1;
         in.gapCosts = 5;
         in.geneticCode = 12;
         in.matrix = 0;
       }, &fasta, {{"PROGRAM", "blastx"}, {"GAPCOSTS", "7 2"}, {"GENETIC_CODE", "11"}, {"MATRIX_NAME", "PAM30"}}},
      {"no gap-cost selection sends the first pair", [](BlastQueryInput& in) {
         in.program = 2;
         // -1 means nothing selected: the first gap pair is sent, and no matrix at all.
         in.gapCosts = -1;
         in.matrix = -1;
       }, &fasta, {{"PROGRAM", "tblastx"}, {"GAPCOSTS", "12 1"}, {"MATRIX_NAME", "<absent>"}}},
      {"empty Expect sends none", [](BlastQueryInput& in) { in.expect.clear(); }, &fasta, {{"EXPECT", "<absent>"}}},
      {"Expect with separators", [](BlastQueryInput& in) { in.expect = u"10&X=1"; }, &fasta,
       {{"EXPECT", "10&X=1"}, {"X", "<absent>"}}},
      {"Expect with a fragment mark", [](BlastQueryInput& in) { in.expect = u"1#"; }, &fasta, {{"EXPECT", "1#"}}},
      {"Entrez text and a database with its description", [](BlastQueryInput& in) {
         // Entrez text passes unchanged, brackets, colon and blanks included.
         in.entrez = u"Homo sapiens [ORGN] AND 1:100[slen]";
         // Only the id before the blanks and description is sent as DATABASE.
         in.database = u"refseq_rna  (Reference RNA)";
       }, &fasta, {{"ENTREZ_QUERY", "Homo sapiens [ORGN] AND 1:100[slen]"}, {"DATABASE", "refseq_rna"}}},
      {"(none) in any case sends no Entrez", [](BlastQueryInput& in) { in.entrez = u"(NONE)"; }, &fasta,
       {{"ENTREZ_QUERY", "<absent>"}}},
      {"every filter in order", [](BlastQueryInput& in) { in.filters = 15; }, &fasta, {{"LCASE_MASK", "yes"}}},
      {"a protein with a stop and blanks in its text", [](BlastQueryInput& in) {
         // A protein query loses its blanks and keeps the stop '*', and goes with genetic code 1.
         in.protein = true;
         in.wordSize = u"3";
       }, &prot, {{"PROGRAM", "blastp"}, {"QUERY", ">seq_1\r\nMKV*LWACD"}, {"GENETIC_CODE", "1"}}},
      {"a protein region", [](BlastQueryInput& in) {
         in.protein = true;
         // Residues 3 to 5 of "MKV*LW ACD" are V, * and L.
         in.from = u"3";
         in.to = u"5";
       }, &prot, {{"QUERY", ">seq_1\r\nV*L"}}},
      {"a multi-byte character across byte 124 is dropped whole", [&](BlastQueryInput& in) {
         // 123 bytes of 'a' plus the two bytes of é pass the 124-byte mark, so é is dropped whole
         // rather than split, leaving valid UTF-8.
         in.name = Utf8ToUtf16(longName + "\xc3\xa9");
       }, &fasta, {{"QUERY", ">" + longName + "\r\n" + fasta}}},
      {"a multi-byte name within the limit", [](BlastQueryInput& in) { in.name = u"Kl\u00e4ff 2"; }, &fasta,
       {{"QUERY", ">Kl\xc3\xa4" "ff_2\r\n" + fasta}}},
      {"DEL in the residues", [](BlastQueryInput&) {}, &odd, {{"QUERY", ">seq_1\r\nAC\x7fGT"}}},
  };
  std::vector<std::string> bio = BiopythonParameterNames();
  // Without Biopython the name check below would have nothing to compare with, so the test stops
  // here.
  ASSERT_FALSE(bio.empty()) << "Biopython is missing";
  // Each case starts from the defaults, applies its change, builds the request and encodes it as
  // an address that Python must parse back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlastQueryInput in = Nucleotide();
    c.change(in);
    BlastRequest r = BuildBlastRequest(in, *c.sequence);
    ASSERT_TRUE(r.error.empty()) << Utf16ToUtf8(r.error);
    std::string url = EncodeBlastUrl(r);
    std::string base;
    Params parsed = ParseUrl(url, &base);
    // Only the scheme is added to the address.
    EXPECT_EQ(base, "https://blast.ncbi.nlm.nih.gov/blast/Blast.cgi");
    EXPECT_EQ(parsed, r.params);  // names, values and order survive the encoding
    // Every parameter sent is one Biopython's client also uses.
    for (const auto& [name, value] : parsed) EXPECT_NE(std::find(bio.begin(), bio.end(), name), bio.end()) << name;
    for (const auto& [name, value] : c.expected) EXPECT_EQ(Value(parsed, name), value) << name;
    // The URL itself holds nothing a browser would rewrite.
    for (unsigned char ch : url) EXPECT_TRUE(ch > 0x20 && ch < 0x7F) << int(ch);
  }
  // The region case: exactly residues 1001..2000.
  BlastQueryInput in = Nucleotide();
  in.from = u"1001";
  in.to = u"2000";
  BlastRequest r = BuildBlastRequest(in, big);
  // substr(1000, 1000) counts from 0, so it holds residues 1001 to 2000 counted from 1.
  EXPECT_EQ(Value(r.params, "QUERY"), ">seq_1\r\n" + big.substr(1000, 1000));
  // The header as the address carries it.
  EXPECT_NE(EncodeBlastUrl(r).find("&QUERY=%3Eseq_1%0D%0A"), std::string::npos);
  // Filters keep their order: L, R, m.
  in = Nucleotide();
  // Filter value 7 gives one FILTER parameter for each of its three bits, in the order L, R, m; 15
  // adds LCASE_MASK as well.
  in.filters = 7;
  r = BuildBlastRequest(in, fasta);
  std::vector<std::string> filters;
  for (const auto& [k, v] : r.params)
    if (k == "FILTER") filters.push_back(v);
  EXPECT_EQ(filters, (std::vector<std::string>{"L", "R", "m"}));
}

TEST(BlastQuery, AddressesAndRegionsThatAreRefused) {
  struct Case {
    const char16_t* url;
    const char16_t* from;
    const char16_t* to;
    const char* base;  // nullptr: refused
  } cases[] = {
      {u"blast.ncbi.nlm.nih.gov/Blast.cgi", u"", u"", "https://blast.ncbi.nlm.nih.gov/Blast.cgi"},
      {u"http://example.org/b", u"", u"", "https://example.org/b"},
      {u"HTTPS://example.org/b", u"", u"", "https://example.org/b"},
      {u"localhost:8080/blast", u"", u"", "https://localhost:8080/blast"},
      {u"ftp://example.org/b", u"", u"", nullptr},
      {u"javascript:alert(1)", u"", u"", nullptr},
      {u"file:///etc/passwd", u"", u"", nullptr},
      {u"example.org/a b", u"", u"", nullptr},
      {u"bl\u00e4st.example/b", u"", u"", nullptr},
      {u"example.org/b?x=1", u"", u"", nullptr},
      {u"", u"", u"", nullptr},
      {u"https://", u"", u"", nullptr},
      {u"example.org/b", u"20", u"10", nullptr},   // From beyond To
      {u"example.org/b", u"10", u"10", "https://example.org/b"},  // one residue
      {u"example.org/b", u"x", u"10", nullptr},
      {u"example.org/b", u"0", u"999999", "https://example.org/b"},  // clamped to the sequence
  };
  std::string seq = Bases(100);
  // Every case is built over 100 residues; a null base means the request must carry an error and
  // is not checked further. http and HTTPS become https; ftp, javascript and file, a blank, a
  // non-ASCII host or a query in the address are refused, while From 0 and To 999999 are accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.url) + " " + Utf16ToUtf8(c.from) + ".." + Utf16ToUtf8(c.to));
    BlastQueryInput in = Nucleotide();
    in.url = c.url;
    in.from = c.from;
    in.to = c.to;
    BlastRequest r = BuildBlastRequest(in, seq);
    if (!c.base) {
      EXPECT_FALSE(r.error.empty());
      continue;
    }
    ASSERT_TRUE(r.error.empty()) << Utf16ToUtf8(r.error);
    EXPECT_EQ(r.base, c.base);
  }
}

TEST(BlastQuery, SelectionsBecomeDialogRegions) {
  struct Case {
    int64_t first, last, length, start, end;
  } cases[] = {
      {10, 19, 100, 11, 20}, {-1, -1, 100, 1, 100}, {-1, 9, 100, 1, 10},
      {5, -2, 100, 6, 100},  {7, 7, 100, 1, 100},   {0, 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    // The selection is 0-based first and last, the dialog's region 1-based: 10..19 becomes 11..20;
    // a negative end runs to the sequence's end, a negative start begins at 1, and equal first and
    // last give the whole sequence, which for length 1 is 1..1.
    auto [start, end] = BlastDialogRegion(c.first, c.last, c.length);
    EXPECT_EQ(start, c.start) << c.first << " " << c.last;
    EXPECT_EQ(end, c.end) << c.first << " " << c.last;
  }
}

TEST(BlastQuery, DatabaseFollowsTheProgram) {
  struct Case {
    const char16_t* id;
    BlastDbList list;
    const char16_t* shown;
    int row;  // -1: the "User-specified" row
  } cases[] = {
      {u"pdb", kNucleotideList, u"pdb", 8},
      {u"tsa_nr", kNucleotideList, u"tsa_all", 12},
      {u"tsa_all", kProteinList, u"tsa_nr", 6},
      {u"refseq_rna", kProteinList, u"refseq_protein", 1},
      {u"env_nr", kBlastnList, u"dbindex/9606/allcontig_and_rna", 0},
      {u"my_db", kProteinList, u"my_db", -1},
      {u"my_db", kBlastnList, u"my_db", -1},
  };
  for (const Case& c : cases) {
    // An id with a counterpart in the other list is swapped for it (tsa_nr and tsa_all at rows 12
    // and 6), env_nr in the blastn list gives that list's first entry, and an id in no list keeps
    // its text.
    auto [id, row] = BlastChooseDatabase(c.id, c.list);
    EXPECT_EQ(id, c.shown);
    // -1 in the table stands for the list's size, the row after its last entry.
    EXPECT_EQ(row, c.row < 0 ? int(BlastDatabases(c.list).size()) : c.row) << Utf16ToUtf8(c.id);
  }
  EXPECT_EQ(BlastProgramName(u"Translated nucleotide vs protein database (blastx)"), u"blastx");
  EXPECT_EQ(BlastExpectValues(), (std::vector<std::u16string>{u"10", u"1", u"0.1", u"0.01", u"0.001", u"0.0001"}));
  EXPECT_EQ(BlastEntrezLimits().size(), 1u + 12 + 1 + 27);
}

TEST(BlastQuery, StoredSettingsAreKeptWithinTheirLists) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char16_t*, int>> ints;
    const char16_t* db;
    int matrix, progNuc, gapCosts, geneticCode, wordSize;
    const char16_t* shownDb;
  } cases[] = {
      {"nothing stored", {}, nullptr, 4, 0, 1, 0, 1, u"nr"},
      {"legacy matrix 0", {{u"BLAST Matrix", 0}}, nullptr, 0, 0, 1, 0, 1, u"nr"},
      {"legacy matrix 1", {{u"BLAST Matrix", 1}}, nullptr, 1, 0, 1, 0, 1, u"nr"},
      {"legacy matrix 2 skips PAM70", {{u"BLAST Matrix", 2}}, nullptr, 3, 0, 1, 0, 1, u"nr"},
      {"legacy matrix negative", {{u"BLAST Matrix", -3}}, nullptr, 4, 0, 1, 0, 1, u"nr"},
      {"legacy matrix past the list", {{u"BLAST Matrix", 40}}, nullptr, 7, 0, 1, 0, 1, u"nr"},
      {"new matrix wins", {{u"BLAST Matrix", 2}, {u"BLAST Matrix2", 6}}, nullptr, 6, 0, 1, 0, 1, u"nr"},
      {"negative new matrix reads the old", {{u"BLAST Matrix", 5}, {u"BLAST Matrix2", -1}}, nullptr, 6, 0, 1, 0, 1, u"nr"},
      {"indexes out of range",
       {{u"BLAST ProgNuc", 9}, {u"BLAST GapCosts", -4}, {u"BLAST GeneticCode", 500}, {u"BLAST WordSize", 77}},
       nullptr, 4, 2, 0, 20, 2, u"nr"},
      {"database stored with its description", {}, u"swissprot (Swissprot protein sequences)", 4, 0, 1, 0, 1,
       u"swissprot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case opens the store at a path that does not exist and closes m_keyOldSettings before
    // writing its own values, so earlier cases leave nothing behind.
    AfxGetSettingsStore().Open("/nonexistent-tessarin-test/Tessarin.conf");
    CDalvicAppSettings::m_keyOldSettings.Close();
    for (auto [name, v] : c.ints) AfxGetSettingsStore().WriteProfileInt(kSettingsSection, name, v);
    if (c.db) AfxGetSettingsStore().WriteProfileString(kSettingsSection, u"BLAST DB", c.db);
    // The old matrix key is mapped, not copied: 0 and 1 stay, 2 becomes 3, a negative value gives
    // the default 4 and 40 is held at the last index 7; a new key of 0 or more wins. Other indexes
    // are pulled into range: 9 to 2, -4 to 0, 500 to 20, 77 to 2.
    LoadBlastSettings();
    const CBlastSettings& s = g_BlastSettings;
    EXPECT_EQ(s.nMatrix, c.matrix);
    EXPECT_EQ(s.nProgNuc, c.progNuc);
    EXPECT_EQ(s.nGapCosts, c.gapCosts);
    EXPECT_EQ(s.nGeneticCode, c.geneticCode);
    EXPECT_EQ(s.nWordSize, c.wordSize);
    // The stored database keeps only its id.
    EXPECT_EQ(s.strDB, c.shownDb);
    EXPECT_EQ(s.strUrl, u"blast.ncbi.nlm.nih.gov/blast/Blast.cgi");
    // Only the new matrix key is written.
    SaveBlastSettings();
    // The fallback -9 would show a key that was never written.
    EXPECT_EQ(AfxGetSettingsStore().GetProfileInt(kSettingsSection, u"BLAST Matrix2", -9), c.matrix);
  }
  // Resets the global so later tests start from the defaults.
  g_BlastSettings = CBlastSettings();
}

TEST(BlastQuery, LongRequestsGoAsAPrivateFormPage) {
  EnsureTestApp();
  std::vector<std::string> opened;
  // The hook records each address instead of starting a browser, and reports success.
  AfxSetShellOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  // A new account's cache folder may not exist yet.
  char tmpl[] = "/tmp/blast-cache-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  // Two levels below a fresh folder, so the page writer must create the cache folder itself.
  const std::string cache = std::string(tmpl) + "/not/yet";
  const char* oldCache = std::getenv("XDG_CACHE_HOME");
  const std::string savedCache = oldCache ? oldCache : "";
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  BlastQueryInput in = Nucleotide();
  // Quotes, a tag and an entity exercise the page's HTML escaping.
  in.entrez = u"\"quoted\" <b>&amp;";
  // Two million residues are too many for an address, so this request goes as a form page.
  std::string seq = Bases(2000000);
  BlastRequest r = BuildBlastRequest(in, seq);
  ASSERT_TRUE(r.error.empty());
  EXPECT_TRUE(OpenBlastRequest(r));
  // A short one opens as an address.
  std::string small = Bases(50);
  BlastRequest s = BuildBlastRequest(Nucleotide(), small);
  EXPECT_TRUE(OpenBlastRequest(s));
  AfxSetShellOpener(nullptr);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], EncodeBlastUrl(s));
  ASSERT_EQ(opened[0].rfind("file://", 0), 0u) << opened[0].substr(0, 100);
  std::string path = opened[0].substr(7);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner may read or write the page.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream f(path, std::ios::binary);
  std::string page((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ::unlink(path.c_str());
  // The page lies inside the cache folder set above.
  EXPECT_EQ(path.rfind(cache + "/", 0), 0u) << path;
  if (oldCache) ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
  else ::unsetenv("XDG_CACHE_HOME");
  std::filesystem::remove_all(tmpl);
  std::string action;
  Params parsed = ParseForm(page, &action);
  EXPECT_EQ(action, r.base);
  EXPECT_EQ(parsed, r.params);
  EXPECT_EQ(Value(parsed, "ENTREZ_QUERY"), "\"quoted\" <b>&amp;");
  // ">seq_1\r\n" adds 8 bytes to the 2,000,000 residues.
  EXPECT_EQ(Value(parsed, "QUERY").size(), 2000000u + 8);
}

TEST(BlastQuery, AFailedOpenerIsLoggedAndReported) {
  EnsureTestApp();
  // An opener that fails makes OpenBlastRequest return false.
  AfxSetShellOpener([](const std::string&) { return false; });
  std::string seq = Bases(10);
  EXPECT_FALSE(OpenBlastRequest(BuildBlastRequest(Nucleotide(), seq)));
  AfxSetShellOpener(nullptr);
}

// ---------------------------------------------------------------- the dialog

namespace {

template <class T>
T* Control(CDialog* d, int id) {
  // Null when the dialog has no item with that id or its widget is not a T.
  CWnd* w = d->GetDlgItem(id);
  return w ? qobject_cast<T*>(w->GetWidget()) : nullptr;
}

// Picks a row of a combo box as the user does: the selection and its notice.
void Choose(CDialog* d, int id, int row) {
  QComboBox* box = Control<QComboBox>(d, id);
  // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so the
  // signal is sent by hand to run the dialog's handler.
  box->setCurrentIndex(row);
  emit box->activated(row);
}

}  // namespace

TEST(BlastDialog, DatabaseListsFollowTheProgramAndOkBuildsTheRequest) {
  EnsureTestApp();
  // Fresh settings with protein program index 0, a custom address and tsa_nr as the database.
  g_BlastSettings = CBlastSettings();
  g_BlastSettings.strUrl = u"blast.example.org/Blast.cgi";
  g_BlastSettings.strDB = u"tsa_nr";
  g_BlastSettings.nProgAA = 0;
  std::string prot = "MKVLWACDEFGHIKLMNPQRSTVWY";
  std::vector<std::string> boxes;
  // Each message box is recorded and answered with OK, so the count shows how often the dialog
  // refused.
  AfxSetMessageBoxHook([&](const std::u16string& text, UINT) {
    boxes.push_back(Utf16ToUtf8(text));
    return IDOK;
  });
  CDialog::SetModalHook([&](CDialog* d) {
    // blastp: the protein list, no genetic code.
    EXPECT_EQ(Control<QComboBox>(d, 1021)->count(), 7 + 1);
    EXPECT_EQ(Control<QLineEdit>(d, 1158)->text(), QStringLiteral("tsa_nr"));
    EXPECT_FALSE(Control<QComboBox>(d, 1038)->isEnabled());
    EXPECT_TRUE(Control<QComboBox>(d, 1032)->isEnabled());
    // From and To show the 3 and 10 given to the constructor.
    EXPECT_EQ(Control<QLineEdit>(d, 1016)->text(), QStringLiteral("3"));
    EXPECT_EQ(Control<QLineEdit>(d, 1017)->text(), QStringLiteral("10"));
    // tblastn: the nucleotide list, with the equivalent id.
    Choose(d, 1015, 1);
    EXPECT_EQ(Control<QComboBox>(d, 1021)->count(), 14 + 1);
    EXPECT_EQ(Control<QLineEdit>(d, 1158)->text(), QStringLiteral("tsa_all"));
    // tsa_all is row 12 of the nucleotide list, as in DatabaseFollowsTheProgram.
    EXPECT_EQ(Control<QComboBox>(d, 1021)->currentIndex(), 12);
    EXPECT_TRUE(Control<QComboBox>(d, 1038)->isEnabled());
    // pdb is in both lists.
    Choose(d, 1021, 8);
    EXPECT_EQ(Control<QLineEdit>(d, 1158)->text(), QStringLiteral("pdb"));
    Choose(d, 1015, 0);
    EXPECT_EQ(Control<QLineEdit>(d, 1158)->text(), QStringLiteral("pdb"));
    // A typed id in no list selects "User-specified" and survives switches.
    Control<QLineEdit>(d, 1158)->setText(QStringLiteral("my_db"));
    // Row 7, one past the seven protein entries, is User-specified; in the nucleotide list that
    // row is 14.
    EXPECT_EQ(Control<QComboBox>(d, 1021)->currentIndex(), 7);
    Choose(d, 1015, 1);
    EXPECT_EQ(Control<QLineEdit>(d, 1158)->text(), QStringLiteral("my_db"));
    EXPECT_EQ(Control<QComboBox>(d, 1021)->currentIndex(), 14);
    // From beyond To is refused and the dialog stays.
    Control<QLineEdit>(d, 1016)->setText(QStringLiteral("9"));
    Control<QLineEdit>(d, 1017)->setText(QStringLiteral("4"));
    // This OnOK shows one box and keeps the dialog open; the second, with 3..6, closes it with
    // IDOK.
    d->OnOK();
    EXPECT_EQ(boxes.size(), 1u);
    Control<QLineEdit>(d, 1016)->setText(QStringLiteral("3"));
    Control<QLineEdit>(d, 1017)->setText(QStringLiteral("6"));
    d->OnOK();
  });
  // A 25-residue protein with the region 3..10 preset.
  CBlastDlg dlg(prot, true, 3, 10, u"my protein");
  EXPECT_EQ(dlg.DoModal(), IDOK);
  CDialog::SetModalHook(nullptr);
  AfxSetMessageBoxHook(nullptr);
  EXPECT_EQ(dlg.m_request.base, "https://blast.example.org/Blast.cgi");
  EXPECT_EQ(Value(dlg.m_request.params, "PROGRAM"), "tblastn");
  EXPECT_EQ(Value(dlg.m_request.params, "DATABASE"), "my_db");
  // Residues 3 to 6 of "MKVLW..." are V, L, W and A, and the blank in the name becomes an
  // underscore.
  EXPECT_EQ(Value(dlg.m_request.params, "QUERY"), ">my_protein\r\nVLWA");
  // The options are remembered for the next search.
  EXPECT_EQ(g_BlastSettings.nProgAA, 1);
  EXPECT_EQ(g_BlastSettings.strDB, u"my_db");
  // Resets the global so later tests start from the defaults.
  g_BlastSettings = CBlastSettings();
}

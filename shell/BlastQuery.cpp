/*
 * Holds the BLAST options, the lists behind the dialog's combos, and the builder that turns the
 * dialog's input into a web request. LoadBlastSettings and SaveBlastSettings move g_BlastSettings
 * to and from the settings store and clamp stored indexes to the lists here. BlastDatabaseListFor
 * picks the database list a program searches, and BlastChooseDatabase maps an id onto that list.
 * BuildBlastRequest checks the address and region and produces ordered name/value parameters.
 * EncodeBlastUrl writes these as a GET query, and BlastFormPage writes them as a self-submitting
 * HTML form.
 */
#include "shell/BlastQuery.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include "appcore/AppSettings.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/Text.h"

// Filled by LoadBlastSettings, updated by the dialog's OK and written out by SaveBlastSettings.
CBlastSettings g_BlastSettings;

namespace {

constexpr char16_t kDefaultBlastUrl[] = u"blast.ncbi.nlm.nih.gov/blast/Blast.cgi";

// Built once on the first call and returned by reference, so row indexes stay fixed for the
// combos.
const std::vector<BlastDatabase>& NucleotideDbs() {
  static const std::vector<BlastDatabase> list = {
      {u"nr", u"Nucleotide collection"},
      {u"refseq_rna", u"Reference RNA sequences"},
      {u"refseq_genomic", u"Reference genomic sequences"},
      {u"chromosome", u"NCBI genomes"},
      {u"est", u"Expressed sequence tags"},
      {u"gss", u"Genomic survey sequences"},
      {u"htgs", u"High throughput genomic sequences"},
      {u"pat", u"Patent sequences"},
      {u"pdb", u"Protein Data Bank"},
      {u"alu", u"Human ALU repeat elements"},
      {u"dbsts", u"Sequence tagged sites"},
      {u"Whole_Genome_Shotgun_contigs", u"Whole-genome shotgun contigs"},
      {u"tsa_all", u"Transcriptome shotgun assembly"},
      {u"rRNA_typestrains/prokaryotic_16S_ribosomal_RNA", u"16S ribosomal RNA sequences"},
  };
  return list;
}

const std::vector<BlastDatabase>& BlastnDbs() {
  // The blastn list is the two indexed genome databases followed by every nucleotide database, so
  // its row n+2 is the nucleotide list's row n.
  static const std::vector<BlastDatabase> list = [] {
    std::vector<BlastDatabase> l = {
        {u"dbindex/9606/allcontig_and_rna", u"Human genomic plus transcript (Human G+T)"},
        {u"dbindex/10090/allcontig_and_rna", u"Mouse genomic plus transcript (Mouse G+T)"},
    };
    l.insert(l.end(), NucleotideDbs().begin(), NucleotideDbs().end());
    return l;
  }();
  return list;
}

const std::vector<BlastDatabase>& ProteinDbs() {
  static const std::vector<BlastDatabase> list = {
      {u"nr", u"Non-redundant protein sequences"},
      {u"refseq_protein", u"Reference proteins"},
      {u"swissprot", u"Swissprot protein sequences"},
      {u"pat", u"Patented protein sequences"},
      {u"pdb", u"Protein Data Bank proteins"},
      {u"env_nr", u"Metagenomic proteins"},
      {u"tsa_nr", u"Transcriptome Shotgun Assembly proteins"},
  };
  return list;
}

// Position of id in list, or -1 when absent.
int FindDb(const std::vector<BlastDatabase>& list, std::u16string_view id) {
  for (size_t i = 0; i < list.size(); ++i)
    if (id == list[i].id) return int(i);
  return -1;
}

// Each pair names the nucleotide and protein forms of one collection. The lookup works in both
// directions, and an id in no pair gives an empty string.
std::u16string Equivalent(std::u16string_view id) {
  static const std::pair<const char16_t*, const char16_t*> pairs[] = {{u"refseq_rna", u"refseq_protein"},
                                                                       {u"tsa_all", u"tsa_nr"}};
  for (auto [a, b] : pairs) {
    if (id == a) return b;
    if (id == b) return a;
  }
  return {};
}

// A fixed set of six whitespace characters that does not depend on the locale; these are skipped
// when counting residues.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// count must be at least 1; otherwise the bounds of std::clamp are reversed.
int ClampIndex(int value, int count) { return std::clamp(value, 0, count - 1); }

// A whole decimal number, or false.
bool ParseNumber(std::u16string_view text, int64_t& value) {
  // Only ' ' is trimmed at either end. Signs, inner spaces, other characters and blank text all
  // return false.
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  size_t end = text.size();
  while (end > i && text[end - 1] == u' ') --end;
  if (i == end) return false;
  value = 0;
  for (; i < end; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    // Stops as soon as value exceeds (INT64_MAX-9)/10, so value*10+9 can never overflow.
    if (value > (INT64_MAX - 9) / 10) return false;
    value = value * 10 + (text[i] - u'0');
  }
  return true;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    // Only ASCII letters are folded; any other UTF-16 unit must match exactly.
    if (x < 128) x = char16_t(std::tolower(int(x)));
    if (y < 128) y = char16_t(std::tolower(int(y)));
    if (x != y) return false;
  }
  return true;
}

// The name cut to at most max bytes of UTF-8 without splitting a character.
std::string CutUtf8(const std::string& text, size_t max) {
  // Steps back from max over continuation bytes (10xxxxxx) to the start of the split character,
  // which is dropped. For example, with max 5 and a two-byte character at bytes 4..5, the result
  // is 4 bytes.
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// CR and LF become numeric references, so the query's "\r\n" reaches the value attribute intact.
// Both quote kinds are escaped for use inside attributes.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\r': out += "&#13;"; break;
      case '\n': out += "&#10;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

void LoadBlastSettings() {
  CBlastSettings& s = g_BlastSettings;
  CDalvicAppSettings::GetSettingString(u"BLAST URL", kDefaultBlastUrl, s.strUrl);
  // Indexes from the file are kept within their lists: a hand-edited or
  // damaged value must not select past a list's end.
  s.nProgNuc = ClampIndex(CDalvicAppSettings::GetSettingInt(u"BLAST ProgNuc", 0), 3);
  s.nProgAA = ClampIndex(CDalvicAppSettings::GetSettingInt(u"BLAST ProgAA", 0), 2);
  CDalvicAppSettings::GetSettingString(u"BLAST DB", u"nr", s.strDB);
  // Older versions stored the display text "id (description)".
  if (size_t paren = s.strDB.find(u'('); paren != std::u16string::npos) {
    // For example "nr  (Nucleotide collection)" becomes "nr".
    size_t end = paren;
    while (end > 0 && s.strDB[end - 1] == u' ') --end;
    s.strDB.resize(end);
  }
  CDalvicAppSettings::GetSettingString(u"BLAST Entrez", u"", s.strEntrez);
  CDalvicAppSettings::GetSettingString(u"BLAST Expect", u"", s.strExpect);
  if (s.strExpect.size() > kBlastExpectMaxChars) s.strExpect.resize(kBlastExpectMaxChars);
  // Clamps to blastn's three sizes; the dialog clamps again to the two rows of the other lists.
  s.nWordSize = ClampIndex(CDalvicAppSettings::GetSettingInt(u"BLAST WordSize", 1), 3);
  s.nGapCosts = ClampIndex(CDalvicAppSettings::GetSettingInt(u"BLAST GapCosts", 1), int(BlastGapCostPairs().size()));
  s.nGeneticCode = ClampIndex(CDalvicAppSettings::GetSettingInt(u"BLAST GeneticCode", 0), int(BlastGeneticCodes().size()));
  int matrix = CDalvicAppSettings::GetSettingInt(u"BLAST Matrix2", -1);
  if (matrix < 0) {
    // The older list lacked PAM70, so its indexes from 2 on are one lower.
    int old = CDalvicAppSettings::GetSettingInt(u"BLAST Matrix", -1);
    // With neither key the default index 4 is used, which is the BLOSUM62 row of BlastMatrices.
    matrix = old < 0 ? 4 : (old > 1 ? old + 1 : old);
  }
  s.nMatrix = ClampIndex(matrix, int(BlastMatrices().size()));
  // Keeps one bit per filter check box; the default 1 sets only the first box.
  s.nFilters = CDalvicAppSettings::GetSettingInt(u"BLAST Filters", 1) & 0xF;
}

// The matrix is written under "BLAST Matrix2", so the next LoadBlastSettings reads it without
// falling back to the older key.
void SaveBlastSettings() {
  const CBlastSettings& s = g_BlastSettings;
  CSettingsStore& store = AfxGetSettingsStore();
  store.WriteProfileString(kSettingsSection, u"BLAST URL", s.strUrl);
  store.WriteProfileInt(kSettingsSection, u"BLAST ProgNuc", s.nProgNuc);
  store.WriteProfileInt(kSettingsSection, u"BLAST ProgAA", s.nProgAA);
  store.WriteProfileString(kSettingsSection, u"BLAST DB", s.strDB);
  store.WriteProfileString(kSettingsSection, u"BLAST Entrez", s.strEntrez);
  store.WriteProfileString(kSettingsSection, u"BLAST Expect", s.strExpect);
  store.WriteProfileInt(kSettingsSection, u"BLAST WordSize", s.nWordSize);
  store.WriteProfileInt(kSettingsSection, u"BLAST GapCosts", s.nGapCosts);
  store.WriteProfileInt(kSettingsSection, u"BLAST GeneticCode", s.nGeneticCode);
  store.WriteProfileInt(kSettingsSection, u"BLAST Matrix2", s.nMatrix);
  store.WriteProfileInt(kSettingsSection, u"BLAST Filters", s.nFilters);
}

// ---- lists

std::vector<std::u16string> BlastPrograms(bool protein) {
  // Row order matters: the indexes are stored as ProgNuc/ProgAA and read by BlastDatabaseListFor,
  // and the dialog treats protein row 0 as blastp.
  if (protein)
    return {u"Protein vs protein database (blastp)", u"Protein vs translated nucleotide database (tblastn)"};
  return {u"Nucleotide vs nucleotide database (blastn)", u"Translated nucleotide vs protein database (blastx)",
          u"Translated nucleotide vs translated nucleotide database (tblastx)"};
}

// Returns the text inside the last parentheses, for example "tblastx". Without '(' it returns the
// whole text; without a closing ')' it returns everything after '('.
std::u16string BlastProgramName(std::u16string_view text) {
  size_t open = text.rfind(u'(');
  if (open == std::u16string_view::npos) return std::u16string(text);
  size_t close = text.find(u')', open);
  return std::u16string(text.substr(open + 1, (close == std::u16string_view::npos ? text.size() : close) - open - 1));
}

// Nucleotide rows map to blastn, blastx (protein databases) and tblastx (nucleotide databases).
// Protein rows map to blastp (protein databases) and tblastn (nucleotide databases).
BlastDbList BlastDatabaseListFor(bool protein, int program) {
  if (protein) return program == 1 ? kNucleotideList : kProteinList;
  if (program == 1) return kProteinList;
  if (program == 2) return kNucleotideList;
  return kBlastnList;
}

const std::vector<BlastDatabase>& BlastDatabases(BlastDbList list) {
  switch (list) {
    case kBlastnList: return BlastnDbs();
    case kNucleotideList: return NucleotideDbs();
    default: return ProteinDbs();
  }
}

// The texts are sent unchanged as WORD_SIZE, so a stored row index means different sizes in the
// two lists.
std::vector<std::u16string> BlastWordSizes(BlastDbList list) {
  if (list == kBlastnList) return {u"7", u"11", u"15"};
  return {u"2", u"3"};
}

std::vector<std::u16string> BlastExpectValues() {
  std::vector<std::u16string> v = {u"10", u"1"};
  // Appends 0.1, 0.01, 0.001 and 0.0001: width-1 zeros go between "0." and the final 1.
  for (int width = 1; width <= 4; ++width) v.push_back(u"0." + std::u16string(size_t(width - 1), u'0') + u"1");
  return v;
}

const std::vector<std::pair<int, int>>& BlastGapCostPairs() {
  // Open and extend costs. GAPCOSTS is sent as "open extend", so row 1 gives "11 1".
  static const std::vector<std::pair<int, int>> pairs = {{12, 1}, {11, 1}, {10, 1}, {9, 2}, {8, 2}, {7, 2}};
  return pairs;
}

std::vector<std::u16string> BlastGapCostTexts() {
  std::vector<std::u16string> v;
  for (auto [open, extend] : BlastGapCostPairs())
    v.push_back(FormatText(u"Open: %d   Extend: %d", {int64_t(open), int64_t(extend)}));
  return v;
}

std::vector<std::u16string> BlastMatrices() {
  return {u"PAM30", u"PAM70", u"PAM250", u"BLOSUM80", u"BLOSUM62", u"BLOSUM45", u"BLOSUM50", u"BLOSUM90"};
}

std::vector<std::u16string> BlastEntrezLimits() {
  return {u"(none)",
          u"Viruses [ORGN]", u"Archaea [ORGN]", u"Bacteria [ORGN]", u"Eukaryota [ORGN]", u"Viridiplantae [ORGN]",
          u"Fungi [ORGN]", u"Metazoa [ORGN]", u"Arthropoda [ORGN]", u"Vertebrata [ORGN]", u"Mammalia [ORGN]",
          u"Rodentia [ORGN]", u"Primates [ORGN]",
          u"-------------------",
          u"Aeropyrum pernix [ORGN]", u"Aquifex aeolicus [ORGN]", u"Arabidopsis thaliana [ORGN]",
          u"Bacillus subtilis [ORGN]", u"Bos taurus [ORGN]", u"Caenorhabditis elegans [ORGN]", u"Danio rerio [ORGN]",
          u"Dictyostelium discoideum [ORGN]", u"Drosophila melanogaster [ORGN]", u"Escherichia coli [ORGN]",
          u"Gallus gallus [ORGN]", u"Homo sapiens [ORGN]", u"Human immunodeficiency virus type 1 [ORGN]",
          u"Methanococcus jannaschii [ORGN]", u"Mus musculus [ORGN]", u"Oryctolagus cuniculus [ORGN]",
          u"Oryza sativa [ORGN]", u"Ovis aries [ORGN]", u"Plasmodium falciparum [ORGN]", u"Rattus norvegicus [ORGN]",
          u"Saccharomyces cerevisiae [ORGN]", u"Schizosaccharomyces pombe [ORGN]",
          u"Simian immunodeficiency virus [ORGN]", u"Synechocystis PCC6803 [ORGN]", u"Takifugu rubripes [ORGN]",
          u"Xenopus laevis [ORGN]", u"Zea mays [ORGN]"};
}

std::vector<std::u16string> BlastGeneticCodes() {
  return {u"Standard (1)", u"Vertebrate Mitochondrial (2)", u"Yeast Mitochondrial (3)", u"Mold Mitochondrial (4)",
          u"Protozoan Mitochondrial (4)", u"Coelenterate Mitochondrial (4)", u"Mycoplasma (4)", u"Spiroplasma (4)",
          u"Invertebrate Mitochondrial (5)", u"Ciliate Nuclear (6)", u"Echinoderm Mitochondrial (9)",
          u"Euplotid Nuclear (10)", u"Bacteria and Archaea (11)", u"Alternative Yeast Nuclear (12)",
          u"Ascidian Mitochondrial (13)", u"Flatworm Mitochondrial (14)", u"Blepharisma Macronuclear (15)",
          u"Chlorophycean Mitochondrial (16)", u"Trematode Mitochondrial (21)",
          u"Scenedesmus obliquus Mitochondrial (22)", u"Thraustochytrium Mitochondrial (23)"};
}

// Prefers the number after the first '(', so "Bacteria and Archaea (11)" gives 11. Without one it
// takes the first run of digits anywhere, or -1 when there are none; accumulation stops once the
// value reaches 100000.
int BlastGeneticCodeNumber(std::u16string_view text) {
  auto numberAt = [&](size_t i) {
    int value = -1;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < 100000; ++i)
      value = (value < 0 ? 0 : value * 10) + (text[i] - u'0');
    return value;
  };
  size_t open = text.find(u'(');
  if (open != std::u16string_view::npos) {
    int n = numberAt(open + 1);
    if (n >= 0) return n;
  }
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] >= u'0' && text[i] <= u'9') return numberAt(i);
  return -1;
}

std::pair<std::u16string, int> BlastChooseDatabase(const std::u16string& id, BlastDbList list) {
  const auto& dbs = BlastDatabases(list);
  int row = FindDb(dbs, id);
  // The result is the id to show and the combo row to select.
  if (row >= 0) return {id, row};
  std::u16string other = Equivalent(id);
  // An id that belongs to another list is replaced by this list's first row; for example "alu"
  // under a protein program becomes "nr" at row 0.
  if (!other.empty() && (row = FindDb(dbs, other)) >= 0) return {other, row};
  for (BlastDbList l : {kBlastnList, kNucleotideList, kProteinList})
    if (FindDb(BlastDatabases(l), id) >= 0) return {dbs.front().id, 0};
  // An unknown id is kept as typed, and its row is the list's size, which is the user-specified
  // row.
  return {id, int(dbs.size())};
}

// Cuts a pasted "id (description)" back to the id and drops trailing spaces, as LoadBlastSettings
// does.
std::u16string BlastDatabaseIdForUrl(std::u16string_view id) {
  size_t paren = id.find(u'(');
  if (paren == std::u16string_view::npos) return std::u16string(id);
  size_t end = paren;
  while (end > 0 && id[end - 1] == u' ') --end;
  return std::u16string(id.substr(0, end));
}

// ---- request

int64_t BlastResidueCount(std::string_view sequence) {
  // Counts only non-blank characters, so line breaks and spaces in the stored sequence do not
  // shift positions.
  return int64_t(std::count_if(sequence.begin(), sequence.end(), [](char c) { return !IsBlank(c); }));
}

// Returns a 1-based inclusive pair. Negative first counts as 0, and first == last means no
// selection, which gives the whole sequence.
std::pair<int64_t, int64_t> BlastDialogRegion(int64_t first, int64_t last, int64_t length) {
  if (first < 0) first = 0;
  if (first == last) return {1, length};
  int64_t end = last < 0 ? length : last + 1;
  return {first + 1, end};
}

std::string BlastServiceAddress(std::u16string_view typed, std::u16string& error) {
  std::u16string text(typed);
  while (!text.empty() && text.front() == u' ') text.erase(text.begin());
  while (!text.empty() && text.back() == u' ') text.pop_back();
  for (char16_t c : text) {
    // Anything outside printable ASCII is refused, which also covers tabs and inner spaces.
    if (c <= 0x20 || c >= 0x7F) {
      error = u"The BLAST address may hold no blanks, control or non-ASCII characters.";
      return {};
    }
    // Refuses characters not allowed in a URL, plus '?' and '#': the parameters are appended after
    // a '?' the code adds itself.
    if (c == u'"' || c == u'<' || c == u'>' || c == u'\\' || c == u'^' || c == u'`' || c == u'{' || c == u'|' ||
        c == u'}' || c == u'?' || c == u'#') {
      error = u"The BLAST address holds a character that cannot be part of a web address.";
      return {};
    }
  }
  std::string address = Utf16ToUtf8(text);
  std::string lower = address;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(uint8_t(c))); });
  std::string rest;
  if (lower.rfind("https://", 0) == 0) {
    rest = address.substr(8);
  } else if (lower.rfind("http://", 0) == 0) {
    rest = address.substr(7);
  } else {
    // Any other scheme ("ftp:", "file:", "javascript:") is refused; a bare
    // "host:port/path" is an address without one.
    size_t colon = lower.find(':');
    size_t slash = lower.find('/');
    // A scheme is a letter followed by letters, digits, '+', '.' or '-', then a colon before any
    // '/'. A digit after the colon reads as a port instead, so "host.org:8080/blast" passes as a
    // bare address while "mailto:x" is refused.
    bool schemeLike = colon != std::string::npos && (slash == std::string::npos || colon < slash) && colon > 0 &&
                      std::isalpha(uint8_t(lower[0])) &&
                      std::all_of(lower.begin(), lower.begin() + long(colon), [](char c) {
                        return std::isalnum(uint8_t(c)) || c == '+' || c == '.' || c == '-';
                      }) &&
                      !(colon + 1 < lower.size() && std::isdigit(uint8_t(lower[colon + 1])));
    if (schemeLike || lower.find("://") != std::string::npos) {
      error = u"The BLAST address must be an https web address.";
      return {};
    }
    rest = address;
  }
  if (rest.empty() || rest[0] == '/') {
    error = u"The BLAST address names no server.";
    return {};
  }
  return "https://" + rest;
}

BlastRequest BuildBlastRequest(const BlastQueryInput& in, std::string_view sequence) {
  BlastRequest r;
  r.base = BlastServiceAddress(in.url, r.error);
  if (!r.error.empty()) return r;

  // The region is 0-based and half-open over non-blank residues. From is 1-based and To inclusive,
  // so From 10 and To 20 give start 9 and end 20, eleven residues; an empty box means the sequence
  // start or end.
  int64_t length = BlastResidueCount(sequence);
  int64_t start = 0, end = length;
  int64_t number = 0;
  if (!in.from.empty()) {
    if (!ParseNumber(in.from, number)) {
      r.error = u"The region's From is not a number.";
      return r;
    }
    start = std::clamp<int64_t>(number - 1, 0, std::max<int64_t>(length - 1, 0));
  }
  if (!in.to.empty()) {
    if (!ParseNumber(in.to, number)) {
      r.error = u"The region's To is not a number.";
      return r;
    }
    end = std::clamp<int64_t>(number, 0, length);
  }
  // Also refuses an empty sequence, where start and end are both 0.
  if (start >= end) {
    r.error = u"The region's From lies beyond its To.";
    return r;
  }

  auto add = [&r](std::string name, std::string value) { r.params.emplace_back(std::move(name), std::move(value)); };
  std::vector<std::u16string> programs = BlastPrograms(in.protein);
  // The program index is clamped again, because the input may come from an unselected combo (-1).
  int program = ClampIndex(in.program, int(programs.size()));
  BlastDbList list = BlastDatabaseListFor(in.protein, program);
  add("CMD", "Put");
  add("PROGRAM", Utf16ToUtf8(BlastProgramName(programs[size_t(program)])));
  add("DATABASE", Utf16ToUtf8(BlastDatabaseIdForUrl(in.database)));
  std::u16string expect = in.expect.substr(0, kBlastExpectMaxChars);
  if (!expect.empty()) add("EXPECT", Utf16ToUtf8(expect));
  if (!in.wordSize.empty()) add("WORD_SIZE", Utf16ToUtf8(in.wordSize));
  // "(none)" in any letter case, the first Entrez row, sends no limit.
  if (!in.entrez.empty() && !EqualsNoCase(in.entrez, u"(none)")) add("ENTREZ_QUERY", Utf16ToUtf8(in.entrez));
  // For the blastn list no matrix, gap costs or genetic code is sent.
  if (list != kBlastnList) {
    std::vector<std::u16string> matrices = BlastMatrices();
    if (in.matrix >= 0) add("MATRIX_NAME", Utf16ToUtf8(matrices[size_t(ClampIndex(in.matrix, int(matrices.size())))]));
    const auto& pairs = BlastGapCostPairs();
    // Gap costs are always sent outside blastn; an unselected combo (-1) clamps to the first pair,
    // "12 1".
    auto [open, extend] = pairs[size_t(std::clamp(in.gapCosts, 0, int(pairs.size()) - 1))];
    add("GAPCOSTS", std::to_string(open) + " " + std::to_string(extend));
    if (in.geneticCode >= 0) {
      std::vector<std::u16string> codes = BlastGeneticCodes();
      // Sends the number in the row's text, not the row index; for example row 12 sends 11.
      int code = BlastGeneticCodeNumber(codes[size_t(ClampIndex(in.geneticCode, int(codes.size())))]);
      if (code >= 0) add("GENETIC_CODE", std::to_string(code));
    }
  }
  // Each set filter adds its own FILTER parameter, so the query may repeat the name.
  if (in.filters & kBlastFilterLowComplexity) add("FILTER", "L");
  if (in.filters & kBlastFilterHumanRepeats) add("FILTER", "R");
  if (in.filters & kBlastFilterLookupOnly) add("FILTER", "m");
  if (in.filters & kBlastFilterLowerCase) add("LCASE_MASK", "yes");
  add("FORMAT_TYPE", "HTML");
  add("SHOW_OVERVIEW", "yes");
  add("NCBI_GI", "yes");
  add("AUTO_FORMAT", "Semi-auto");

  // The FASTA header: one line, blanks made '_'.
  std::string name = CutUtf8(Utf16ToUtf8(in.name), kBlastNameMaxBytes);
  for (char& c : name)
    if (IsBlank(c)) c = '_';
  // The header ends with "\r\n", and the selected residues follow as one line with all blanks
  // removed.
  std::string query = ">" + name + "\r\n";
  query.reserve(query.size() + size_t(end - start));
  int64_t index = 0;
  // index counts only non-blank characters, matching the numbering of start and end. The loop
  // stops once the residue at end-1 is taken.
  for (char c : sequence) {
    if (IsBlank(c)) continue;
    if (index >= start && index < end) query += c;
    if (++index >= end) break;
  }
  add("QUERY", std::move(query));
  return r;
}

std::string BlastPercentEncode(std::string_view text) {
  // Besides this set, control and non-ASCII bytes become uppercase %XX, and spaces become '+'.
  // UTF-8 is encoded byte by byte, so "a b&c" gives "a+b%26c".
  static const std::string_view reserved = ";/?:@&=+$,%W<>\"#{}|\\^[]`";
  std::string out;
  out.reserve(text.size() * 3 / 2 + 8);
  for (char ch : text) {
    uint8_t b = uint8_t(ch);
    if (b == ' ') {
      out += '+';
    } else if (b < 0x20 || b >= 0x7F || reserved.find(char(b)) != std::string_view::npos) {
      char hex[4];
      // Four bytes hold '%', two hex digits and the terminating NUL.
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    } else {
      out += char(b);
    }
  }
  return out;
}

// Parameters follow the base in order, the first after '?' and the rest after '&'. Only values are
// encoded; names go in as they are.
std::string EncodeBlastUrl(const BlastRequest& request) {
  std::string url = request.base;
  char sep = '?';
  for (const auto& [name, value] : request.params) {
    url += sep;
    url += name;
    url += '=';
    url += BlastPercentEncode(value);
    sep = '&';
  }
  return url;
}

std::string BlastFormPage(const BlastRequest& request) {
  // The page posts to the base as soon as it loads, and without script the noscript button sends
  // it. HtmlEscape covers the action, every name and every value, so quotes or '<' in the query
  // stay inside their attribute.
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>BLAST Search</title></head>\n"
      "<body onload=\"document.forms[0].submit()\">\n<form method=\"post\" accept-charset=\"utf-8\" action=\"" +
      HtmlEscape(request.base) + "\">\n";
  for (const auto& [name, value] : request.params)
    page += "<input type=\"hidden\" name=\"" + HtmlEscape(name) + "\" value=\"" + HtmlEscape(value) + "\">\n";
  page += "<noscript><input type=\"submit\" value=\"Send to BLAST\"></noscript>\n</form>\n</body></html>\n";
  return page;
}

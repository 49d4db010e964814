// The BLAST search: the remembered options, the fixed lists the dialog offers,
// and the request built from them, as plain functions so that every value
// that reaches the web service can be checked without a dialog or a browser.
//
// A request is an https address and an ordered list of parameters, each
// value kept raw; EncodeBlastUrl gives the one address the browser opens and
// BlastFormPage the self-submitting page used when that address would be too
// long for browsers and servers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The options as stored ("Settings2"); the dialog changes them only on OK.
struct CBlastSettings {
  std::u16string strUrl;  // service address as typed (no scheme by default)
  int nProgNuc = 0;
  int nProgAA = 0;
  std::u16string strDB = u"nr";
  std::u16string strEntrez;
  std::u16string strExpect;
  int nWordSize = 1;
  int nGapCosts = 1;
  int nGeneticCode = 0;
  int nMatrix = 4;  // BLOSUM62
  int nFilters = 1;
};
extern CBlastSettings g_BlastSettings;

enum : int {
  kBlastFilterLowComplexity = 1,
  kBlastFilterHumanRepeats = 2,
  kBlastFilterLookupOnly = 4,
  kBlastFilterLowerCase = 8,
};
inline constexpr size_t kBlastExpectMaxChars = 11;
inline constexpr size_t kBlastNameMaxBytes = 124;
// Above this many bytes the request goes as a posted form instead of an address.
inline constexpr size_t kBlastMaxUrlBytes = 8000;

void LoadBlastSettings();
void SaveBlastSettings();

// ---- the fixed lists
struct BlastDatabase {
  const char16_t* id;
  const char16_t* text;
};
enum BlastDbList { kBlastnList, kNucleotideList, kProteinList };

std::vector<std::u16string> BlastPrograms(bool protein);
// The program name sent: the text between the last '(' and its ')'.
std::u16string BlastProgramName(std::u16string_view text);
BlastDbList BlastDatabaseListFor(bool protein, int program);
const std::vector<BlastDatabase>& BlastDatabases(BlastDbList list);
std::vector<std::u16string> BlastWordSizes(BlastDbList list);
std::vector<std::u16string> BlastExpectValues();
std::vector<std::u16string> BlastGapCostTexts();
const std::vector<std::pair<int, int>>& BlastGapCostPairs();
std::vector<std::u16string> BlastMatrices();
std::vector<std::u16string> BlastEntrezLimits();
std::vector<std::u16string> BlastGeneticCodes();
// The number sent for a genetic-code text: the one in its parentheses, else
// the first number in it; -1 when it has none.
int BlastGeneticCodeNumber(std::u16string_view text);

// Which database id to show after the program changed (the equivalent id of
// the new list, its first id for an id of another list, or the typed id),
// and its row: the list's index, or the list's size for "User-specified".
std::pair<std::u16string, int> BlastChooseDatabase(const std::u16string& id, BlastDbList list);
// A database id as sent: cut before a '(' and the blanks in front of it.
std::u16string BlastDatabaseIdForUrl(std::u16string_view id);

// ---- the request
// The residues of a sequence's stored text: every character but blanks.
int64_t BlastResidueCount(std::string_view sequence);
// The region the dialog starts with, 1-based and inclusive, from a 0-based
// selection (a negative first means 0, a negative last the end, first equal
// to last the whole sequence).
std::pair<int64_t, int64_t> BlastDialogRegion(int64_t first, int64_t last, int64_t length);

// What the dialog's OK collected.
struct BlastQueryInput {
  std::u16string url;        // the address box
  bool protein = false;
  int program = 0;           // index in BlastPrograms(protein)
  std::u16string database;   // id as typed or selected
  std::u16string from, to;   // the region boxes, 1-based inclusive; empty: the whole range
  std::u16string expect;
  std::u16string wordSize;   // the chosen word size's text
  std::u16string entrez;
  int matrix = 4, gapCosts = 1, geneticCode = 0;  // selections, -1 for none
  int filters = 1;
  std::u16string name;       // the sequence's name for the FASTA header
};

struct BlastRequest {
  std::string base;  // "https://host/path"
  std::vector<std::pair<std::string, std::string>> params;  // names and raw values, in order
  std::u16string error;  // set when the request was refused; nothing else is then valid
};

// Builds the request for the residues of sequence (its stored text, blanks
// skipped) over the region the boxes name.
BlastRequest BuildBlastRequest(const BlastQueryInput& in, std::string_view sequence);

// The service address with a scheme: https put in front of a bare address,
// http made https; empty with error set for anything else.
std::string BlastServiceAddress(std::u16string_view typed, std::u16string& error);

// Byte by byte of UTF-8: a blank becomes '+', control bytes, bytes 0x7F and
// above and the reserved characters become %XX.
std::string BlastPercentEncode(std::string_view text);
std::string EncodeBlastUrl(const BlastRequest& request);
std::string BlastFormPage(const BlastRequest& request);

// Asks for the options (the dialog) and opens the search for the region of
// sequence (0-based, last inclusive) in the browser. The residues are the
// sequence's stored text; blanks in it are skipped.
void BlastSearch(std::string_view sequence, bool protein, int64_t first, int64_t last, const std::u16string& name);
// Opens a built request: the address, or a private form page when the
// address is too long. Failures go to the message log, shown.
bool OpenBlastRequest(const BlastRequest& request);

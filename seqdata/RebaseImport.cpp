// REBASE import: the commercial suppliers of the file's header become enzyme
// groups, the commercially available type II and III enzymes replace every
// enzyme the user did not make, and each goes into its suppliers' groups.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <unordered_map>

#include "appcore/ActivityMask.h"
#include "appcore/LogDocument.h"
#include "appcore/TextConvert.h"
#include "seqdata/REDatabase.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqdata/TextFile.h"

namespace {

using SupplierCodes = std::unordered_map<char16_t, std::u16string>;

// A letter or digit of any script.
bool IsAlphaNumeric(char16_t c) {
  if (c < 0x80) return std::isalnum(static_cast<unsigned char>(c)) != 0;
  return std::iswalnum(static_cast<wint_t>(c)) != 0;
}

bool LineIs(const CEmblLine& line, const char* code) {
  return line.GetLine()[0] == code[0] && line.GetLine()[1] == code[1];
}

// The header pass: "CC   B=Example Supplies (3/14)" names supplier B.
void ParseSuppliers(std::map<std::u16string, CREGroup>& groups, CEmblLine line, SupplierCodes& codes) {
  for (; !line.IsAtEnd() && !LineIs(line, "ID") && !LineIs(line, "//"); line.NextLine()) {
    if (!LineIs(line, "CC")) continue;
    char16_t buffer[120];
    char16_t* end = Utf8LineToWideBuffer(buffer, 120, line.GetData());
    std::u16string_view data(buffer, static_cast<size_t>(end - buffer));
    if (data.size() < 2 || !IsAlphaNumeric(data[0]) || (data[1] != u' ' && data[1] != u'=')) continue;
    size_t eq = data.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    size_t from = eq + 1;
    while (from < data.size() && data[from] == u' ') ++from;
    size_t paren = data.find(u'(', from);
    if (paren == std::u16string_view::npos) continue;
    size_t to = paren;
    while (to > from && data[to - 1] == u' ') --to;
    std::u16string name(data.substr(from, to - from));
    CREGroup& group = groups[name];
    group.m_strSupplier = name;
    codes[data[0]] = name;
  }
}

// The number at the first digit or '-' from p on, as strtol reads it; false
// when there is none or it lies outside -32767..32767.
bool CutAfter(const char* p, long& value) {
  while (*p && !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '-')) ++p;
  if (!*p) return false;
  char* end = nullptr;
  value = std::strtol(p, &end, 10);
  if (end == p) return false;
  return value >= -32767 && value <= 32767;
}

struct RecordFields {
  std::string et, rs = "?";
  std::u16string id, pt, cr;
  int count = 0;
};

// Site and cuts of an RS text; false when the record is to be skipped.
bool ParseSiteAndCuts(std::string rs, std::string& site, int32_t& top, int32_t& bottom) {
  for (char& c : rs) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t n = 0;
  while (n < rs.size() && rs[n] >= 'A' && rs[n] <= 'Z') ++n;
  site = rs.substr(0, n);
  long t = 0;
  if (site.empty() || !CutAfter(rs.c_str() + n, t)) return false;
  long L = static_cast<long>(site.size());
  top = static_cast<int32_t>(t);
  bottom = static_cast<int32_t>(L - t);
  size_t semi = rs.find(';');
  bool second = false;
  if (semi != std::string::npos) {
    const char* rest = rs.c_str() + semi;
    for (const char* p = rest; *p; ++p)
      if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-') second = true;
    if (second) {
      CNucSequenceBase other;
      other.AssignResidues(rest, std::strlen(rest));
      other.ReverseComplement();
      bool found = false;
      for (int64_t p = 0; !found && p + L <= other.GetLength(); ++p)
        found = other.MatchForward(p, site.c_str(), L);
      if (!found) return false;
      long s = 0;
      if (CutAfter(rest, s) && L - s != -32768) bottom = static_cast<int32_t>(L - s);
    }
  }
  return true;
}

}  // namespace

int CREDatabase::ImportRebase(const std::string& path) {
  CActivityScope activity(ActivityBitMask(kActRebaseImport));
  CInputFile file(path);
  file.TakeLength();
  // The whole file from its first byte: a type recogniser could move the
  // start past the header that names the suppliers.
  CTextBuffer text = ReadTextFile(file);
  file.Close();
  return ImportRebaseText(text.Get());
}

int CREDatabase::ImportRebaseText(char* text) {
  const CEmblLine first(text);
  std::map<std::u16string, CREGroup> groups;
  SupplierCodes codes;
  ParseSuppliers(groups, first, codes);

  // The user's groups come along unless a supplier took their name.
  for (const auto& [key, group] : m_Groups)
    if (group.m_strSupplier.empty()) groups.try_emplace(key, group);

  // The user's enzymes stay; every other one is replaced by the file's.
  std::list<CREnzyme> enzymes;
  std::unordered_map<std::u16string, CREnzyme*> userByName;
  for (const CREnzyme& e : m_Enzymes)
    if (e.m_nFlags & kREUserDefined) {
      enzymes.push_back(e);
      userByName.emplace(e.m_strName, &enzymes.back());
    }
  std::unordered_map<std::u16string, CREnzyme*> importedByName;

  int imported = 0;
  CEmblLine line = first;
  while (!line.IsAtEnd()) {
    RecordFields f;
    for (; !line.IsAtEnd() && !LineIs(line, "//"); line.NextLine()) {
      if (LineIs(line, "ET")) {
        char buffer[256];
        CopyTextLine(buffer, line.GetData());
        f.et.assign(buffer, std::min<size_t>(std::strlen(buffer), 63));
        ++f.count;
      } else if (LineIs(line, "ID")) {
        Utf8LineToWString(f.id, line.GetData());
        ++f.count;
      } else if (LineIs(line, "RS")) {
        char buffer[256];
        CopyTextLine(buffer, line.GetData());
        f.rs = buffer;
        ++f.count;
      } else if (LineIs(line, "CR")) {
        char16_t buffer[256];
        f.cr = Utf8LineToWideBuffer(buffer, 256, line.GetData()) == buffer ? u"" : buffer;
        ++f.count;
      } else if (LineIs(line, "PT")) {
        char16_t buffer[64];
        Utf8LineToWideBuffer(buffer, 64, line.GetData());
        f.pt = buffer;
      }
    }
    if (!line.IsAtEnd()) line.NextLine();

    if (f.count != 4 || f.rs.find('?') != std::string::npos) continue;
    if (f.et.empty() || f.et[0] != 'R') continue;
    size_t digit = f.et.find_first_of("0123456789");
    if (digit == std::string::npos) continue;
    long type = std::strtol(f.et.c_str() + digit, nullptr, 10);
    if (type != 2 && type != 3) continue;
    if (f.id.rfind(u"M.", 0) == 0) continue;
    bool supplied = false;
    for (char16_t c : f.cr)
      if (IsAlphaNumeric(c) && codes.count(c)) supplied = true;
    if (!supplied) continue;
    std::string site;
    int32_t top = 0, bottom = 0;
    if (!ParseSiteAndCuts(f.rs, site, top, bottom)) continue;

    // A two-sided cutter comes as two records of one name; a record that
    // repeats the earlier one (a palindromic site) stands for the other pair.
    int32_t L = static_cast<int32_t>(site.size());
    auto earlier = importedByName.find(f.id);
    if (earlier != importedByName.end() && earlier->second->m_Site.GetResidueView() == site &&
        earlier->second->m_nTopCut == top && earlier->second->m_nBottomCut == bottom) {
      int32_t t = top;
      top = L - bottom;
      bottom = L - t;
    }

    CREnzyme* e = nullptr;
    auto user = userByName.find(f.id);
    if (user != userByName.end()) {
      e = user->second;
      e->SetSite(site.c_str());
      userByName.erase(user);
    } else {
      enzymes.emplace_back(f.id, site.c_str());
      e = &enzymes.back();
    }
    e->m_nTopCut = top;
    e->m_nBottomCut = bottom;
    if (f.pt.empty() || f.pt == f.id) e->m_nFlags |= kREPrototype;
    for (char16_t c : f.cr) {
      if (!IsAlphaNumeric(c)) continue;
      auto code = codes.find(c);
      if (code != codes.end()) groups[code->second].AddMember(*e);
    }
    importedByName[f.id] = e;
    ++imported;
  }
  // Nothing usable (another kind of file): the database stays as it was.
  if (imported == 0) return 0;

  m_Groups = std::move(groups);
  ValidateCurrentGroup();
  m_Enzymes = std::move(enzymes);
  SortEnzymes();
  for (CREnzyme& e : m_Enzymes) e.UpdateIsoschizomers(*this);
  CLogDocument::AddMessage(g_pLogDoc, u"Updated database has %Id restriction enzymes.\r\n",
                           {static_cast<int64_t>(m_Enzymes.size())});
  return imported;
}

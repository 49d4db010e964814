// The enzyme database: its enzymes and groups, their operations and the file.
#include "seqdata/REDatabase.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "appcore/FileExceptions.h"
#include "appcore/LogDocument.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/File.h"
#include "platform/core/FolderLock.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text.h"
#include "platform/core/ThreeWayMerge.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqdata/Search.h"

CREDatabase* g_pREDatabase = nullptr;

namespace {

// The static destructor of the one database.
struct CREDatabaseOwner {
  ~CREDatabaseOwner() {
    delete g_pREDatabase;
    g_pREDatabase = nullptr;
  }
} g_REDatabaseOwner;

void PutU32(std::string& out, uint32_t v) {
  char b[4];
  WriteLE32(b, v);
  out.append(b, 4);
}

void PutString(std::string& out, const std::u16string& s) {
  PutU32(out, static_cast<uint32_t>(s.size()));
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
}

std::u16string ReadFileString(CInputFile& file) {
  std::u16string s;
  file.ReadString(s, kREDatabaseVersion, 4);
  return s;
}

bool SameSiteIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

bool IsPalindromicSite(std::string_view site) {
  size_t n = site.size();
  for (size_t i = 0; i < (n + 1) / 2; ++i)
    if (site[i] != Complement(site[n - 1 - i])) return false;
  return true;
}

// --- Enzymes ---

CREnzyme::CREnzyme() = default;

CREnzyme::CREnzyme(std::u16string name, const char* site) : m_strName(std::move(name)) {
  m_Site = site;
  m_nFlags = IsPalindromicSite(m_Site.GetResidueView()) ? kREPalindromic : 0;
}

void CREnzyme::SetSite(const char* site) {
  m_Site = CNucSequenceBase(site);
  if (IsPalindromicSite(m_Site.GetResidueView()))
    m_nFlags |= kREPalindromic;
  else
    m_nFlags &= static_cast<uint8_t>(~kREPalindromic);
}

void CREnzyme::UpdateIsoschizomers(const CREDatabase& db) {
  // As many whole names as fit in 1023 characters.
  constexpr size_t kRoom = 1023;
  std::u16string text;
  std::string_view mine = m_Site.GetResidueView();
  for (const CREnzyme& other : db.m_Enzymes) {
    if (&other == this || other.m_Site.GetResidueView() != mine) continue;
    if (text.size() + other.m_strName.size() + 1 >= kRoom) break;
    text += other.m_strName;
    text += u',';
  }
  if (!text.empty()) text.pop_back();
  m_strIsoschizomers = std::move(text);
}

void CREnzyme::FormatSite(char16_t* buffer, size_t size) const {
  std::string_view site = m_Site.GetResidueView();
  int64_t L = static_cast<int64_t>(site.size());
  int64_t t = m_nTopCut;
  std::string text;
  if (t < 0) {
    text = "'" + std::string(static_cast<size_t>(std::min<int64_t>(-t, 1 << 20)), 'N');
    text += site;
  } else {
    int64_t head = std::min(t, L);
    text.assign(site.substr(0, static_cast<size_t>(head)));
    // A damaged file can hold any cut: the run is shown compressed anyway.
    if (t > L) text.append(static_cast<size_t>(std::min<int64_t>(t - L, 1 << 20)), 'N');
    text += '\'';
    text.append(site.substr(static_cast<size_t>(head)));
  }
  CompressNRuns(buffer, size, text.c_str());
}

std::u16string CREnzyme::FormatSite() const {
  char16_t buffer[512];
  FormatSite(buffer, 512);
  return buffer;
}

void CREnzyme::Read(CInputFile& file, int version) {
  m_nTopCut = file.ReadInt();
  m_nBottomCut = file.ReadInt();
  file.ReadBytes(&m_nFlags, 1);
  m_strName = ReadFileString(file);
  m_strIsoschizomers = ReadFileString(file);
  m_Site.ReadVersioned(file, version);
}

namespace {

// The enzyme record: cuts, flags, the two texts and the site as the
// nucleotide stream record (count, residues, circular, molecule type,
// has-quality; a site has no qualities).
void PutEnzyme(std::string& out, const CREnzyme& e) {
  PutU32(out, static_cast<uint32_t>(e.m_nTopCut));
  PutU32(out, static_cast<uint32_t>(e.m_nBottomCut));
  out += static_cast<char>(e.m_nFlags);
  PutString(out, e.m_strName);
  PutString(out, e.m_strIsoschizomers);
  std::string_view site = e.m_Site.GetResidueView();
  PutU32(out, static_cast<uint32_t>(site.size()));
  out.append(site);
  out += static_cast<char>(e.m_Site.m_bCircular ? 1 : 0);
  PutU32(out, e.m_Site.m_nMoleculeType);
  out += '\0';
}

void PutGroup(std::string& out, const CREGroup& g) {
  PutString(out, g.m_strSupplier);
  PutU32(out, static_cast<uint32_t>(g.m_Members.size()));
  for (const auto& [name, ticked] : g.m_Members) {
    out += static_cast<char>(ticked ? 1 : 0);
    PutString(out, name);
  }
}

std::string DatabaseBytes(const CREDatabase& db) {
  std::string out;
  out.reserve(64 * 1024);
  PutU32(out, kREDatabaseMagic);
  char v[2];
  WriteLE16(v, kREDatabaseVersion);
  out.append(v, 2);
  PutU32(out, static_cast<uint32_t>(db.m_Groups.size()));
  for (const auto& [key, group] : db.m_Groups) {
    PutString(out, key);
    PutGroup(out, group);
  }
  PutU32(out, static_cast<uint32_t>(db.m_Enzymes.size()));
  for (const CREnzyme& e : db.m_Enzymes) PutEnzyme(out, e);
  return out;
}

}  // namespace

void CREnzyme::Write(CFile& file) {
  std::string out;
  PutEnzyme(out, *this);
  file.Write(out.data(), out.size());
}

// --- Groups ---

bool CREGroup::AddMember(const CREnzyme& enzyme) {
  return m_Members.try_emplace(enzyme.m_strName, false).first->second;
}

void CREGroup::Read(CInputFile& file) {
  m_strSupplier = ReadFileString(file);
  uint32_t n = static_cast<uint32_t>(file.ReadInt());
  for (uint32_t i = 0; i < n; ++i) {
    bool ticked = file.ReadBool();
    std::u16string name = ReadFileString(file);
    m_Members.try_emplace(std::move(name), ticked);  // the first of a name wins
  }
}

void CREGroup::Write(CFile& file) const {
  std::string out;
  PutGroup(out, *this);
  file.Write(out.data(), out.size());
}

// --- The database ---

CREDatabase::~CREDatabase() { Clear(); }

void CREDatabase::Clear() {
  m_strCurrentGroup.clear();
  m_Enzymes.clear();
  m_Groups.clear();
}

bool CREDatabase::Load(const std::string& path, bool bReport) {
  try {
    CInputFile file(path);
    file.TakeLength();
    uint8_t head[4];
    file.ReadBytes(head, 4);
    if (ReadLE32(head) != kREDatabaseMagic) return false;
    file.ReadBytes(head, 2);
    int version = ReadLE16(head);
    if (version != kREDatabaseVersion) return false;
    m_Groups.clear();
    uint32_t groups = static_cast<uint32_t>(file.ReadInt());
    for (uint32_t i = 0; i < groups; ++i) {
      std::u16string key = ReadFileString(file);
      m_Groups[key].Read(file);
    }
    ValidateCurrentGroup();
    m_Enzymes.clear();
    uint32_t enzymes = static_cast<uint32_t>(file.ReadInt());
    for (uint32_t i = 0; i < enzymes; ++i) {
      m_Enzymes.emplace_back();
      m_Enzymes.back().Read(file, version);
    }
    return true;
  } catch (const CException& e) {
    if (bReport) LogException(e);
    Clear();
    return false;
  }
}

void CREDatabase::Write(CFile& file) {
  std::string bytes = DatabaseBytes(*this);
  file.Write(bytes.data(), bytes.size());
}

void CREDatabase::Save(const std::string& path) {
  // A database without enzymes (one that failed to load) never replaces the file.
  if (m_Enzymes.empty()) return;
  std::string bytes = DatabaseBytes(*this);
  SaveFileSafely(path, bytes.data(), bytes.size());
}

CREGroup& CREDatabase::GetGroup(const std::u16string& key) {
  auto it = m_Groups.find(key);
  if (it == m_Groups.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second;
}

bool CREDatabase::IsInGroup(const CREnzyme& enzyme, const std::u16string& key, bool bTickedOnly) {
  const CREGroup& group = GetGroup(key);
  auto it = group.m_Members.find(enzyme.m_strName);
  if (it == group.m_Members.end()) return false;
  return bTickedOnly ? it->second : true;
}

void CREDatabase::ValidateCurrentGroup() {
  if (!m_Groups.count(m_strCurrentGroup)) m_strCurrentGroup.clear();
}

int CREDatabase::GetCurrentGroupIndex() const {
  if (m_strCurrentGroup.empty()) return 0;
  auto it = m_Groups.find(m_strCurrentGroup);
  if (it == m_Groups.end()) return 0;
  return static_cast<int>(std::distance(m_Groups.begin(), it)) + 1;
}

std::map<std::u16string, CREGroup>::iterator CREDatabase::RenameGroup(const std::u16string& oldKey,
                                                                      const std::u16string& newKey) {
  CREGroup copy = GetGroup(oldKey);
  m_Groups.erase(oldKey);
  auto [it, inserted] = m_Groups.insert_or_assign(newKey, std::move(copy));
  return it;
}

std::u16string CREDatabase::EraseGroup(const std::u16string& key) {
  auto it = m_Groups.find(key);
  if (it == m_Groups.end()) return {};
  auto next = m_Groups.erase(it);
  if (next != m_Groups.end()) return next->first;
  if (m_Groups.empty()) return {};
  return std::prev(m_Groups.end())->first;
}

void CREDatabase::SortEnzymes() {
  m_Enzymes.sort([](const CREnzyme& a, const CREnzyme& b) { return a.m_strName < b.m_strName; });
}

// Groups hold their members by name, so a renamed enzyme takes its places
// (with their ticks) to the new name. The old name stays a member while
// another enzyme still bears it.
void CREDatabase::CarryMemberships(const CREnzyme& enzyme, const std::u16string& newName) {
  const std::u16string& oldName = enzyme.m_strName;
  bool oldNameStays = false;
  for (const CREnzyme& e : m_Enzymes) oldNameStays = oldNameStays || (&e != &enzyme && e.m_strName == oldName);
  for (auto& [key, group] : m_Groups) {
    auto it = group.m_Members.find(oldName);
    if (it == group.m_Members.end()) continue;
    const bool ticked = it->second;
    if (!oldNameStays) group.m_Members.erase(it);
    group.m_Members[newName] = ticked;
  }
}

CREnzyme* CREDatabase::StoreEnzyme(CREnzyme* existing, const std::u16string& name, const char* site,
                                   int32_t topCut, int32_t bottomCut) {
  CREnzyme* e = existing;
  if (!e) {
    m_Enzymes.emplace_back(name, site);
    e = &m_Enzymes.back();
    e->m_nFlags = static_cast<uint8_t>(kREUserDefined | (e->m_nFlags & kREPalindromic));
  } else {
    if (e->m_strName == name && SameSiteIgnoringCase(e->m_Site.GetResidueView(), site) &&
        e->m_nTopCut == topCut && e->m_nBottomCut == bottomCut)
      return nullptr;
    if (e->m_strName != name) CarryMemberships(*e, name);
    e->m_strName = name;
    e->SetSite(site);
    e->m_nFlags |= kREUserDefined;
  }
  char* residues = e->m_Site.GetResidueBuffer();
  for (int64_t i = 0; i < e->m_Site.GetLength(); ++i) residues[i] = UpperCase(residues[i]);
  e->m_nTopCut = topCut;
  e->m_nBottomCut = bottomCut;
  e->UpdateIsoschizomers(*this);
  SortEnzymes();
  return e;
}

void CREDatabase::MarkGroupMembers() {
  if (m_strCurrentGroup.empty()) return;
  CREGroup& group = GetGroup(m_strCurrentGroup);
  for (CREnzyme& e : m_Enzymes) {
    if (group.m_Members.count(e.m_strName))
      e.m_nFlags |= kREGroupMark;
    else
      e.m_nFlags &= static_cast<uint8_t>(~kREGroupMark);
  }
}

void CREDatabase::ApplyGroupMarks() {
  if (m_strCurrentGroup.empty()) return;
  CREGroup& group = GetGroup(m_strCurrentGroup);
  for (CREnzyme& e : m_Enzymes) {
    if (e.m_nFlags & kREGroupMark)
      group.AddMember(e);
    else
      group.m_Members.erase(e.m_strName);
  }
}

void CREDatabase::WriteSelection(CREnzyme& e, bool bSelect, bool bGroupEditor) {
  if (bGroupEditor) {
    e.m_nFlags = bSelect ? (e.m_nFlags | kREGroupMark) : (e.m_nFlags & ~kREGroupMark);
  } else if (!m_strCurrentGroup.empty()) {
    CREGroup& group = GetGroup(m_strCurrentGroup);
    auto it = group.m_Members.find(e.m_strName);
    if (it != group.m_Members.end()) it->second = bSelect;
  } else {
    e.m_nFlags = bSelect ? (e.m_nFlags | kRETicked) : (e.m_nFlags & ~kRETicked);
  }
}

void CREDatabase::SelectAll(bool bSelect, bool bGroupEditor) {
  for (CREnzyme& e : m_Enzymes) WriteSelection(e, bSelect, bGroupEditor);
}

void CREDatabase::SelectByLength(int minLen, int maxLen, bool bGroupEditor, bool bEquivalent) {
  for (CREnzyme& e : m_Enzymes) {
    int64_t length = 0;
    if (bEquivalent) {
      length = CNucSequenceBase::GetSiteInformationBits(e.GetSite());
    } else {
      for (char c : e.m_Site.GetResidueView())
        if (UpperCase(c) != 'N') ++length;
    }
    bool qualifies = minLen <= length && (maxLen == 0 || length <= maxLen);
    WriteSelection(e, qualifies, bGroupEditor);
  }
}

// --- Start-up and exit ---

namespace {
// What the start-up load found, so that the exit save writes only what this
// run changed and never over what another copy of the program wrote since.
struct CLoadedDatabase {
  bool userFile = false;  // the data folder's file was read
  std::string fileBytes;  // its bytes then
  std::string bytes;      // the database as loaded, in the file's form
  // And its content: the base against which the exit save merges what
  // another copy of the program saved meanwhile.
  std::list<CREnzyme> enzymes;
  std::map<std::u16string, CREGroup> groups;
} g_loadedDb;

void RememberLoaded(const CREDatabase& db) {
  g_loadedDb.bytes = DatabaseBytes(db);
  g_loadedDb.enzymes = db.m_Enzymes;
  g_loadedDb.groups = db.m_Groups;
}

// What the exit save has to say about a merge: the message log while it is
// open, and the error stream, which outlives it at exit.
void MergeNote(const std::u16string& text) {
  CLogDocument::AddMessage(g_pLogDoc, u"%s\r\n", {text});
  std::fprintf(stderr, "tessarin: %s\n", Utf16ToUtf8(text).c_str());
}

// An enzyme as the file holds it, less its tick and the transient marks:
// what a change of the enzyme itself changes.
std::string EnzymeDefinition(const CREnzyme& e) {
  std::string out;
  PutEnzyme(out, e);
  out[8] = static_cast<char>(e.m_nFlags & ~(kRETicked | kRECutterMark | kREGroupMark));
  return out;
}

bool IsTicked(const CREnzyme& e) { return (e.m_nFlags & kRETicked) != 0; }

// A tick changed on one side wins; one set differently by both sides (on an
// item both added) keeps this side's.
bool MergeTick(const bool* base, bool mine, bool theirs) {
  return MergeItem(base, &mine, &theirs, [](bool x, bool y) { return x == y; }) == MergeOutcome::kTheirs ? theirs
                                                                                                           : mine;
}

// The items of a list or map in order, and their keys, for PairByKey.
template <typename Container, typename KeyOf>
auto ItemsAndKeys(const Container& items, KeyOf keyOf) {
  std::pair<std::vector<const typename Container::value_type*>, std::vector<std::u16string>> out;
  for (const auto& item : items) {
    out.first.push_back(&item);
    out.second.push_back(keyOf(item));
  }
  return out;
}

template <typename T>
const T* At(const std::vector<const T*>& items, int i) {
  return i < 0 ? nullptr : items[size_t(i)];
}

using GroupMap = std::map<std::u16string, CREGroup>;

// Merges a group both sides changed member by member. False when they set
// its supplier differently.
bool MergeGroup(const CREGroup* base, const CREGroup& mine, const CREGroup& theirs, CREGroup& merged) {
  auto sameText = [](const std::u16string& x, const std::u16string& y) { return x == y; };
  switch (MergeItem(base ? &base->m_strSupplier : nullptr, &mine.m_strSupplier, &theirs.m_strSupplier, sameText)) {
    case MergeOutcome::kMine: merged.m_strSupplier = mine.m_strSupplier; break;
    case MergeOutcome::kTheirs: merged.m_strSupplier = theirs.m_strSupplier; break;
    default: return false;
  }
  static const CREGroup kNone;
  auto byName = [](const std::pair<const std::u16string, bool>& member) { return member.first; };
  const auto b = ItemsAndKeys((base ? *base : kNone).m_Members, byName), m = ItemsAndKeys(mine.m_Members, byName),
             t = ItemsAndKeys(theirs.m_Members, byName);
  for (const MergeSlot& s : PairByKey(b.second, m.second, t.second)) {
    const auto *was = At(b.first, s.base), *here = At(m.first, s.mine), *there = At(t.first, s.theirs);
    auto sameTick = [](const std::pair<const std::u16string, bool>& x, const std::pair<const std::u16string, bool>& y) {
      return x.second == y.second;
    };
    switch (MergeItem(was, here, there, sameTick)) {
      case MergeOutcome::kTheirs:
        if (there) merged.m_Members.insert(*there);
        break;
      case MergeOutcome::kRemovedHereChangedThere: break;
      default:  // this side's, also where both added the member with other ticks
        if (here) merged.m_Members.insert(*here);
        break;
    }
  }
  return true;
}

// Merges what another copy of the program saved (theirs) into this run's
// database, with the database as this run loaded it as the base. Enzymes
// are known by name, groups by key and their members by name: each side's
// additions, changes and removals stay, an enzyme or group changed here and
// removed there is kept with this run's change, one removed here stays
// removed, and ticks merge one by one. False, the database untouched, when
// both sides changed one enzyme (or a group's supplier) differently.
bool MergeWithOtherCopy(const CREDatabase& theirs, CREDatabase& db, const std::string& path) {
  std::vector<std::u16string> notes;
  auto note = [&](const char16_t* what, const std::u16string& name, bool kept) {
    notes.push_back(what + name +
                    (kept ? u" was removed by another copy of Tessarin and changed in this session; it is kept with "
                            u"this session's change."
                          : u" was changed by another copy of Tessarin and removed in this session; it stays removed."));
  };
  auto byName = [](const CREnzyme& e) { return e.m_strName; };
  const auto wasE = ItemsAndKeys(g_loadedDb.enzymes, byName), mineE = ItemsAndKeys(db.m_Enzymes, byName),
             theirsE = ItemsAndKeys(theirs.m_Enzymes, byName);
  auto sameEnzyme = [](const CREnzyme& a, const CREnzyme& b) { return EnzymeDefinition(a) == EnzymeDefinition(b); };
  std::list<CREnzyme> enzymes;
  bool takenFromThere = false;
  for (const MergeSlot& s : PairByKey(wasE.second, mineE.second, theirsE.second)) {
    const CREnzyme *b = At(wasE.first, s.base), *m = At(mineE.first, s.mine), *t = At(theirsE.first, s.theirs);
    const CREnzyme* kept = nullptr;
    switch (MergeItem(b, m, t, sameEnzyme)) {
      case MergeOutcome::kMine: kept = m; break;
      case MergeOutcome::kTheirs:
        kept = t;
        takenFromThere = takenFromThere || (t && !m);
        break;
      case MergeOutcome::kEditedHereRemovedThere:
        kept = m;
        note(u"The restriction enzyme ", m->m_strName, true);
        break;
      case MergeOutcome::kRemovedHereChangedThere: note(u"The restriction enzyme ", t->m_strName, false); break;
      case MergeOutcome::kChangedOnBothSides: return false;
    }
    if (!kept) continue;
    enzymes.push_back(*kept);
    if (m && t) {
      const bool baseTick = b && IsTicked(*b);
      const bool tick = MergeTick(b ? &baseTick : nullptr, IsTicked(*m), IsTicked(*t));
      CREnzyme& e = enzymes.back();
      e.m_nFlags = static_cast<uint8_t>(tick ? (e.m_nFlags | kRETicked) : (e.m_nFlags & ~kRETicked));
    }
  }

  auto byKey = [](const GroupMap::value_type& g) { return g.first; };
  const auto wasG = ItemsAndKeys(g_loadedDb.groups, byKey), mineG = ItemsAndKeys(db.m_Groups, byKey),
             theirsG = ItemsAndKeys(theirs.m_Groups, byKey);
  auto sameGroup = [](const GroupMap::value_type& a, const GroupMap::value_type& b) {
    return a.second.m_strSupplier == b.second.m_strSupplier && a.second.m_Members == b.second.m_Members;
  };
  GroupMap groups;
  for (const MergeSlot& s : PairByKey(wasG.second, mineG.second, theirsG.second)) {
    const auto *b = At(wasG.first, s.base), *m = At(mineG.first, s.mine), *t = At(theirsG.first, s.theirs);
    switch (MergeItem(b, m, t, sameGroup)) {
      case MergeOutcome::kMine:
        if (m) groups.insert(*m);
        break;
      case MergeOutcome::kTheirs:
        if (t) groups.insert(*t);
        break;
      case MergeOutcome::kEditedHereRemovedThere:
        groups.insert(*m);
        note(u"The enzyme group ", m->first, true);
        break;
      case MergeOutcome::kRemovedHereChangedThere: note(u"The enzyme group ", t->first, false); break;
      case MergeOutcome::kChangedOnBothSides:
        if (!MergeGroup(b ? &b->second : nullptr, m->second, t->second, groups[m->first])) return false;
        break;
    }
  }

  db.m_Enzymes = std::move(enzymes);
  db.m_Groups = std::move(groups);
  if (takenFromThere) db.SortEnzymes();
  db.ValidateCurrentGroup();
  MergeNote(u"The restriction enzyme database " + Utf8ToUtf16(path) +
            u" was changed by another copy of Tessarin; its changes and this session's are merged.");
  for (const std::u16string& note : notes) MergeNote(note);
  return true;
}
}  // namespace

void LoadEnzymeDatabaseFrom(const std::string& dataFolder, const std::string& programFolder,
                            const std::u16string& groupName) {
  delete g_pREDatabase;
  g_pREDatabase = new CREDatabase;
  std::string dataPath = dataFolder + "/" + kREDatabaseFileName;
  bool loaded = g_pREDatabase->Load(dataPath, false);
  if (!loaded && FileExists(dataPath)) {
    // The user's own file, refused: out of the way of the exit save, kept.
    // A name no earlier refused file holds, so that none is lost.
    std::string kept = dataPath + ".bak";
    for (int n = 2; FileExists(kept) && n < 1000; ++n) kept = dataPath + ".bak" + std::to_string(n);
    if (!FileExists(kept) && std::rename(dataPath.c_str(), kept.c_str()) == 0)
      CLogDocument::AddMessage(g_pLogDoc, u"The restriction enzyme database %s could not be read; it is kept as %s.\r\n",
                               {Utf8ToUtf16(dataPath), Utf8ToUtf16(kept)});
    else
      CLogDocument::AddMessage(g_pLogDoc, u"The restriction enzyme database %s could not be read.\r\n",
                               {Utf8ToUtf16(dataPath)});
  }
  g_loadedDb = CLoadedDatabase();
  if (loaded) g_loadedDb.userFile = ReadFileBytes(dataPath, g_loadedDb.fileBytes) == 0;
  if (!loaded) loaded = g_pREDatabase->Load(programFolder + "/" + kREDatabaseFileName, true);
  if (!loaded) CLogDocument::AddMessage(g_pLogDoc, u"Unable to load restriction enzyme database.\r\n");
  RememberLoaded(*g_pREDatabase);
  CREDatabase& db = *g_pREDatabase;
  db.m_strCurrentGroup = groupName;
  db.ValidateCurrentGroup();
}

std::string ShippedEnzymeDatabaseFolder(const std::string& programFolder) {
#ifdef TESSARIN_DATA_DIR
  if (!FileExists(programFolder + "/" + kREDatabaseFileName) &&
      FileExists(std::string(TESSARIN_DATA_DIR) + "/" + kREDatabaseFileName))
    return TESSARIN_DATA_DIR;
#endif
  return programFolder;
}

std::u16string SaveEnzymeDatabaseTo(const std::string& dataFolder, std::u16string& groupName) {
  if (!g_pREDatabase) return {};
  groupName = g_pREDatabase->m_strCurrentGroup;
  // A run that changed nothing leaves the file as it is.
  std::string bytes = DatabaseBytes(*g_pREDatabase);
  if (bytes == g_loadedDb.bytes) return {};
  const std::string userPath = dataFolder + "/" + kREDatabaseFileName;
  CREDatabase& db = *g_pREDatabase;
  std::u16string tell;
  try {
    // Copies of the program ending together (a logout) take turns from the
    // look at the file to the end of the write; without that, both see the
    // file unchanged and the later write loses the other's enzymes.
    CFolderLock lock(dataFolder);
    bool notMerged = false;
    std::string written;
    const bool saved = SaveMergedFile(userPath, [&](const std::string* now) -> std::optional<std::string> {
      if (now && (!g_loadedDb.userFile || *now != g_loadedDb.fileBytes)) {
        // Another copy of the program saved its database since this one
        // read it: the two merge, unless both changed one enzyme
        // differently (or the file cannot be read); then that file stays,
        // and this run's goes beside it. (Should the file change again
        // after this look, the save notices and merges once more.)
        CREDatabase theirs;
        if (!theirs.Load(userPath, false) || !MergeWithOtherCopy(theirs, db, userPath)) {
          notMerged = true;
          return std::nullopt;
        }
        // A further merge starts from what this one took in.
        g_loadedDb.userFile = true;
        g_loadedDb.fileBytes = *now;
        g_loadedDb.enzymes = std::move(theirs.m_Enzymes);
        g_loadedDb.groups = std::move(theirs.m_Groups);
      }
      // A database without enzymes (one that failed to load) never replaces the file.
      if (db.m_Enzymes.empty()) return std::nullopt;
      written = DatabaseBytes(db);
      return written;
    });
    if (notMerged) {
      if (!db.m_Enzymes.empty()) {
        const std::u16string beside = Utf8ToUtf16(SaveBesideNotMerged(userPath, DatabaseBytes(db)));
        tell = u"The restriction enzyme database " + Utf8ToUtf16(userPath) +
               u" was changed by another copy of Tessarin; it is kept, and the changes of this session are saved as ";
        tell += beside + u".";
        CLogDocument::AddMessage(g_pLogDoc, u"%s\r\n", {tell});
      }
      g_loadedDb.bytes = bytes;
    } else {
      RememberLoaded(db);
      if (saved) {
        g_loadedDb.userFile = true;
        g_loadedDb.fileBytes = written;
      }
    }
  } catch (const CException& e) {
    LogException(e);
    tell = e.GetErrorText();
  }
  return tell;
}

std::u16string RebaseNoEnzymesMessage() {
  return u"No restriction enzymes were found in this file; the enzyme database is unchanged.\n\n"
         u"A REBASE file in Bairoch format (bairoch.###) is expected.";
}

// The restriction-enzyme database: the enzymes (name, recognition site, the
// two cuts, flags), the named enzyme groups, the current group, and the file
// the program keeps them in between runs. One program-wide object, reached
// through g_pREDatabase from start-up to exit.
//
// No window code here: the dialogs, the map window and the start-up code sit
// above and call in.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <string_view>

#include "seqdata/Sequence.h"

class CFile;
class CInputFile;
class CREDatabase;

// Flag bits of an enzyme.
enum : uint8_t {
  kREPrototype = 0x01,    // the REBASE record named no prototype, or itself
  kRETicked = 0x02,       // ticked in the All Enzymes list
  kREPalindromic = 0x04,  // the site equals its own reverse complement
  kREUserDefined = 0x08,  // made or changed by the user; a REBASE import keeps it
  kRECutterMark = 0x40,   // transient: cuts in the map being reported
  kREGroupMark = 0x80,    // transient: to be a member of the group being edited
};

// The file's magic ("GR2" and a zero byte) and its one version.
inline constexpr uint32_t kREDatabaseMagic = 0x00325247;
inline constexpr int kREDatabaseVersion = 0x0163;
inline constexpr const char* kREDatabaseFileName = "Tessarin2.reb";

class CREnzyme {
 public:
  CREnzyme();
  // Name and site; flags 0x04 for a palindromic site, else 0; cuts 0.
  CREnzyme(std::u16string name, const char* site);

  // Replaces the site's residues and resets its other attributes; sets or
  // clears the palindrome bit.
  void SetSite(const char* site);
  bool IsPalindromic() const { return (m_nFlags & kREPalindromic) != 0; }
  const char* GetSite() const { return m_Site.GetResidues(); }
  int64_t GetSiteLength() const { return m_Site.GetLength(); }
  // The names of the other enzymes of db with the very same site, "," between them.
  void UpdateIsoschizomers(const CREDatabase& db);
  // The site as the lists show it: an apostrophe at the top cut, long runs of
  // N compressed. Writes at most size units including the terminator.
  void FormatSite(char16_t* buffer, size_t size) const;
  std::u16string FormatSite() const;

  void Read(CInputFile& file, int version);
  void Write(CFile& file);

  std::u16string m_strName;
  std::u16string m_strIsoschizomers;
  CNucSequenceBase m_Site;
  int32_t m_nTopCut = 0;
  int32_t m_nBottomCut = 0;
  uint8_t m_nFlags = 0;
  // -1 not searched, else the sites the last search kept.
  int32_t m_nSiteCount = 0;
};

// Palindrome test on the residues as given (either case).
bool IsPalindromicSite(std::string_view site);

class CREGroup {
 public:
  // Adds the enzyme as an unticked member unless it is one; returns its ticked flag.
  bool AddMember(const CREnzyme& enzyme);
  void Read(CInputFile& file);
  void Write(CFile& file) const;

  // The supplier's name for a group made by a REBASE import; empty for the user's.
  std::u16string m_strSupplier;
  // Member name -> ticked. Kept in name order, so that the file's bytes
  // depend only on the content.
  std::map<std::u16string, bool> m_Members;
};

class CREDatabase {
 public:
  CREDatabase() = default;
  ~CREDatabase();
  CREDatabase(const CREDatabase&) = delete;
  CREDatabase& operator=(const CREDatabase&) = delete;

  // Reads the file. False, database unchanged, for another magic or version;
  // false, database emptied, for a file that cannot be read (its error goes
  // to the message log when bReport is set).
  bool Load(const std::string& path, bool bReport);
  // Writes the file through the safe save; nothing when there is no enzyme.
  // Errors are thrown as CFileException.
  void Save(const std::string& path);
  // The file's bytes.
  void Write(CFile& file);

  // Throws std::out_of_range ("invalid map<K, T> key") for a missing key.
  CREGroup& GetGroup(const std::u16string& key);
  bool IsInGroup(const CREnzyme& enzyme, const std::u16string& key, bool bTickedOnly);
  void ValidateCurrentGroup();
  int GetCurrentGroupIndex() const;
  std::map<std::u16string, CREGroup>::iterator RenameGroup(const std::u16string& oldKey, const std::u16string& newKey);
  std::u16string EraseGroup(const std::u16string& key);
  // Null when an existing enzyme was left unchanged. A renamed enzyme keeps
  // its group memberships and their ticks under the new name.
  CREnzyme* StoreEnzyme(CREnzyme* existing, const std::u16string& name, const char* site, int32_t topCut,
                        int32_t bottomCut);
  void MarkGroupMembers();
  void ApplyGroupMarks();
  void SelectAll(bool bSelect, bool bGroupEditor);
  void SelectByLength(int minLen, int maxLen, bool bGroupEditor, bool bEquivalent);
  // Stable sort by name in UTF-16 code-unit order.
  void SortEnzymes();

  // Restriction Map on [from, to) of seq (the caller's positions, which the
  // analysis dialog shows less offset): the dialog, the search, then a map
  // window titled "<name> Restriction Map". Defined with the map windows.
  void ShowRestrictionMap(const CNucSequenceBase& seq, const std::u16string& name, int64_t from, int64_t to,
                          int64_t offset);

  // REBASE import (Bairoch format). Returns the number of enzymes taken from
  // the file; with none the database is left as it was. Open and read
  // failures throw before anything changes.
  int ImportRebase(const std::string& path);
  // The same from text already in memory (normalised by the caller).
  int ImportRebaseText(char* text);

  std::map<std::u16string, CREGroup> m_Groups;
  std::list<CREnzyme> m_Enzymes;
  std::u16string m_strCurrentGroup;

 private:
  void Clear();
  void WriteSelection(CREnzyme& enzyme, bool bSelect, bool bGroupEditor);
  void CarryMemberships(const CREnzyme& enzyme, const std::u16string& newName);
};

// The one database; null before start-up loads it.
extern CREDatabase* g_pREDatabase;

// Start-up: a new g_pREDatabase from dataFolder/Tessarin2.reb, else from
// programFolder/Tessarin2.reb. A data-folder file that exists but is refused
// is logged and kept as Tessarin2.reb.bak first, so that the exit save cannot
// replace it. groupName becomes the current group when the database holds it.
void LoadEnzymeDatabaseFrom(const std::string& dataFolder, const std::string& programFolder,
                            const std::u16string& groupName);
// Where the shipped copy is: beside the program, else in the installed data folder.
std::string ShippedEnzymeDatabaseFolder(const std::string& programFolder);
// Exit: the current group's name into groupName, and the file into the data
// folder. When another copy of the program saved it meanwhile, the database
// first merges three ways with that file, the database as loaded being the
// base (enzymes by name, groups by key, ticks one by one); only when both
// changed one enzyme (or a group's supplier) differently, or the file cannot
// be read, does this run's database go beside it, "(not merged)".
// Returns what the user must be told, as the message log is closed by then:
// where the changes went when they could not go into the file, or why the
// save failed (also logged); empty when all went well.
std::u16string SaveEnzymeDatabaseTo(const std::string& dataFolder, std::u16string& groupName);

// The message shown when a REBASE import found no enzyme.
std::u16string RebaseNoEnzymesMessage();

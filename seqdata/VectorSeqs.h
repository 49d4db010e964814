// The program-wide list of vector and adapter sequences with which reads are
// trimmed: the entries, their text file in the data folder, the one-time
// import of the older product's list, and the records projects carry so that
// a project keeps the entries its trims refer to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "seqdata/Sequence.h"

class CFile;
class CInputFile;

class CVectorSeq {
 public:
  enum Location : int32_t { kEnd5 = 0, kEnd5Anchored = 1, kEnd3 = 2, kEnd5Or3 = 3 };

  CVectorSeq() { m_bases.m_nMoleculeType = 1; }

  int32_t m_nId = -1;  // -1: none yet; made ids are positive
  std::u16string m_description;
  CNucSequence m_bases;
  bool m_bEnabled = true;
  bool m_bAdapter = false;  // adapters are looked for in short reads, vectors in all others
  int32_t m_nLocation = kEnd5;
};

class CVectorSeqs {
 public:
  virtual ~CVectorSeqs() = default;

  int64_t GetCount() const { return static_cast<int64_t>(m_entries.size()); }
  bool IsEmpty() const { return m_entries.empty(); }
  const CVectorSeq& GetAt(int64_t i) const { return m_entries[static_cast<size_t>(i)]; }
  CVectorSeq& GetAt(int64_t i) { return m_entries[static_cast<size_t>(i)]; }
  void Add(CVectorSeq entry) { m_entries.push_back(std::move(entry)); }
  void RemoveAt(int64_t i) { m_entries.erase(m_entries.begin() + i); }
  void RemoveAll() { m_entries.clear(); }

  // The first entry with this id, or null.
  const CVectorSeq* FindById(int32_t id) const;
  // The first entry that is the same as e: the same positive id, or the same
  // bases (ignoring case) with the same adapter flag and location; or null.
  const CVectorSeq* FindMatch(const CVectorSeq& e) const;
  // A new positive id not used in the list, seeded from the description.
  int32_t MakeNewId(std::u16string_view description) const;

  // Reads one entry of a project file of the given version, adds it to the
  // list when the list has no equal entry, and maps its file id to the id
  // the list knows it by (a file id already mapped keeps its first target).
  // A location outside 0..3 throws CInvalidFileException naming the file.
  void MergeFromProject(CInputFile& file, int version, std::unordered_map<int32_t, int32_t>& idMap);
  // The same record as MergeFromProject reads.
  static void WriteProjectRecord(CFile& file, const CVectorSeq& e);

  // The text of the vector file: one line per entry, ended by CR LF.
  std::string FormatText() const;
  static std::string FormatEntry(const CVectorSeq& e);
  // Appends the entries of vector-file text (any line ends; lines of any
  // length; fields split at every ";", empty ones kept in place).
  void ParseText(std::string_view text);
  // Appends the entries of the older product's list (UTF-16LE text) that
  // have a positive id and no equal entry in the list.
  void ParseOlderText(std::string_view bytes);

 private:
  std::vector<CVectorSeq> m_entries;
};

// The program-wide list.
extern CVectorSeqs g_VectorSeqs;
// Trims are set from the list when a file is opened.
extern bool g_bCutoffVector;

// Where the lists live. Tests point these elsewhere.
struct CVectorFilePaths {
  std::string dataFolder;     // the user's file is dataFolder/Tessarin.vs
  std::string programFolder;  // the shipped list, used when the user has none
  std::string olderList;      // the older product's list, imported on a first run
};
// The older product's list under the XDG data folder.
std::string OlderVectorListPath();

// Fills g_VectorSeqs from the user's list, or the shipped one when the user
// has none; on a first run then imports the older product's list. A file
// that exists but cannot be read throws (CFileException or
// CInvalidFileException); the entries parsed before stay, and the next save
// keeps the file as "Tessarin.vs.bak" before it writes.
void LoadVectorFile(const CVectorFilePaths& paths, bool firstRun);
// Writes every entry to dataFolder/Tessarin.vs through the safe save, only
// when the list differs from what the load left. Lines of the file that are
// no entries are written back as they stand. When another copy of the
// program saved the file since the load, the list first merges three ways
// with it, the list as loaded being the base: what either copy added,
// changed or removed stays so; where both changed one entry (or one changed
// what the other removed), this run's side wins, and the error stream says
// so. A UTF-16 file found at save time is left alone. Throws CFileException
// when the write fails; the old file is then unchanged.
void SaveVectorFile(const CVectorFilePaths& paths);

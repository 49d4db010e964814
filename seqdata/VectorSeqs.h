// The vector and adapter list as trimming reads it: entries with an id,
// bases, enabled and adapter flags and the end they are looked for at. The
// list keeper with its file and dialogs builds on this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "seqdata/Sequence.h"

class CVectorSeq {
 public:
  enum Location : int32_t { kEnd5 = 0, kEnd5Anchored = 1, kEnd3 = 2, kEnd5Or3 = 3 };

  int32_t m_nId = 0;
  std::u16string m_description;
  CNucSequence m_bases;
  bool m_bEnabled = true;
  bool m_bAdapter = false;  // adapters are looked for in short reads, vectors in all others
  int32_t m_nLocation = kEnd5;
};

class CVectorSeqs {
 public:
  int64_t GetCount() const { return static_cast<int64_t>(m_entries.size()); }
  bool IsEmpty() const { return m_entries.empty(); }
  const CVectorSeq& GetAt(int64_t i) const { return m_entries[static_cast<size_t>(i)]; }
  void Add(CVectorSeq entry) { m_entries.push_back(std::move(entry)); }
  void RemoveAll() { m_entries.clear(); }

 private:
  std::vector<CVectorSeq> m_entries;
};

// The program-wide list.
extern CVectorSeqs g_VectorSeqs;

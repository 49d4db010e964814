// Alignments built in tests: named rows, shaded.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "seqdata/AlignRows.h"
#include "seqdata/Sequence.h"

// Each pair gives one row's name and bases, in vector order; records and rows are allocated before
// any row is filled.
inline void SetAlignRows(CAlignRows& a, const std::vector<std::pair<std::u16string, std::string>>& rows) {
  a.AllocRowRecords(int(rows.size()));
  a.AllocRows(nullptr);
  for (size_t i = 0; i < rows.size(); ++i) {
    a.GetRowRecord(int(i)).m_name = rows[i].first;
    a.GetRowSequence(int(i)) = rows[i].second.c_str();
  }
  // Shading runs once, after every row is filled, so it sees the whole alignment.
  a.UpdateShading(0, -1);
}

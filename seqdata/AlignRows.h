// The content of a multiple alignment: named rows of residues ('-' is the
// gap), a shade per residue saying how it agrees with its column, the ".gln"
// file form, the ClustalW ".aln" import and the edits of the alignment
// editor with their undo records. No windows here, so the file readers can be
// fuzzed and the edits tested on their own; CAlignEditDoc wraps it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "appcore/Undo.h"

class CFile;
class CInputFile;
class CSequence;

// How a residue agrees with its column; the editor paints each on its colour.
enum AlignShade : uint8_t { Match = 0, Similar = 1, Mismatch = 2 };

struct AlignRowRecord {
  std::u16string m_name;
  std::vector<uint8_t> m_shading;  // one AlignShade per column
};

// The amino-acid groups of the similarity rules, in their fixed order. A
// residue belongs to every group whose string holds its upper-case letter.
extern const char* const g_AminoAcidGroups[9];

constexpr int kMaxAlignRows = 256;
constexpr int16_t kAlignFileVersion = 355;

class CAlignRows {
 public:
  explicit CAlignRows(bool protein);
  ~CAlignRows();
  CAlignRows(const CAlignRows&) = delete;
  CAlignRows& operator=(const CAlignRows&) = delete;

  bool IsProtein() const { return m_bProtein; }
  int GetRowCount() const { return m_nRows; }
  // The length of row 0 (residues and gaps), -1 without rows.
  int64_t GetLength() const;

  // n empty row records (empty name and shading); the row count becomes n.
  void AllocRowRecords(int n);
  // Row-count new empty sequences of the alignment's kind, with room for
  // lengths[i] + 1 residues in row i when lengths are given.
  void AllocRows(const int64_t* lengths);
  CSequence& GetRowSequence(int row) { return *m_seqs[static_cast<size_t>(row)]; }
  const CSequence& GetRowSequence(int row) const { return *m_seqs[static_cast<size_t>(row)]; }
  AlignRowRecord& GetRowRecord(int row) { return m_records[static_cast<size_t>(row)]; }
  const AlignRowRecord& GetRowRecord(int row) const { return m_records[static_cast<size_t>(row)]; }

  // "sln1" nucleotide, "sln2" protein.
  const char* GetMagic() const { return m_bProtein ? "sln2" : "sln1"; }
  // The word the editor's position readout puts before the number.
  const char16_t* GetUnitWord() const { return m_bProtein ? u"AA " : u"Base "; }

  // Recomputes the shades of columns from .. to-1 (to < 0: the length) after
  // sizing every shading to the alignment's length.
  void UpdateShading(int64_t from, int64_t to);
  // Identity of rows 0 and 1 in percent of the end of their overlap; 0 when
  // they do not overlap or there are fewer than two rows.
  int GetIdentity() const;
  // Similarity of rows 0 and 1 by the amino-acid groups; -1 for nucleotides.
  int GetSimilarity() const;
  // Whether one group holds the residues of every row at the column.
  bool IsSimilarColumn(int64_t column) const;

  // The ".gln" file: magic, version, rows. Write leaves the file open.
  void Write(CFile& file);
  // Reads the ".gln" file whose magic starts at the file's start offset;
  // throws CInvalidFileException (CVersionFileException for a newer file).
  // Rows shorter than the longest are padded with '-'.
  void Read(CInputFile& file);
  // Fills the alignment from a ClustalW ".aln" text file read from its first
  // byte. False when its first block has fewer than two rows; throws
  // CFileSizeException for a file of 2 GB or more, CFileException when it
  // cannot be read.
  bool ImportClustalAln(const std::string& path);

  // Editing.
  bool IsGap(int row, int64_t column) const;
  bool IsGapColumn(int64_t column) const;
  // Inserts a '-' column in every row at least column long, shaded Mismatch
  // or, when given (an undone deletion), with the shades it had.
  bool InsertGapColumn(int64_t column, const std::vector<uint8_t>* shades = nullptr);
  // Removes the column when it holds only gaps; its shades go to shades.
  bool DeleteGapColumn(int64_t column, std::vector<uint8_t>* shades = nullptr);
  // Moves the residue at from to to; the places it passes become '-'.
  void MoveResidue(int row, int64_t from, int64_t to);
  // The undoable forms: on success the record goes into history.
  bool InsertGap(int64_t column, CUndoList& history);
  bool DeleteGap(int64_t column, CUndoList& history);
  // The residue drag; returns whether the alignment changed (the caller marks
  // itself modified and repaints).
  bool DragResidue(int anchorColumn, int anchorRow, int target, CUndoList& history);
  void EndDrag(CUndoList& history);

  // Drag state of the residue drag.
  int32_t m_nDragOrigin = -1;
  int32_t m_nDragCurrent = 0;
  int32_t m_nDragLower = 0;
  int32_t m_nDragUpper = 0;
  class CAlignDragUndo* m_pDragUndo = nullptr;

 private:
  void ShadeNucleotideColumn(int64_t column);
  void ShadeProteinColumn(int64_t column);
  void PadRows();
  // [start, end) of the overlap of rows 0 and 1.
  void GetOverlap(int64_t& start, int64_t& end) const;

  bool m_bProtein;
  int32_t m_nRows = 0;
  std::vector<AlignRowRecord> m_records;
  std::vector<std::unique_ptr<CSequence>> m_seqs;
};

// Undo record of an inserted or deleted gap column: applying it does the
// opposite and turns the record round.
class CAlignInsDelUndo : public CUndo {
 public:
  CAlignInsDelUndo(CAlignRows* rows, int64_t column, bool inserted)
      : m_pRows(rows), m_nColumn(static_cast<int32_t>(column)), m_bInserted(inserted) {}
  void Apply(CUpdateRange* hint) override;

  CAlignRows* m_pRows;
  int32_t m_nColumn;
  bool m_bInserted;
  // The shades of the column while it is deleted, so undoing the deletion
  // gives them back.
  std::vector<uint8_t> m_shades;
};

// Undo record of a residue slid through gaps.
class CAlignDragUndo : public CUndo {
 public:
  CAlignDragUndo(CAlignRows* rows, int row, int origin, int target)
      : m_pRows(rows), m_nRow(row), m_nOrigin(origin), m_nNew(target) {}
  void Apply(CUpdateRange* hint) override;

  CAlignRows* m_pRows;
  int32_t m_nRow;
  int32_t m_nOrigin;
  int32_t m_nNew;
};

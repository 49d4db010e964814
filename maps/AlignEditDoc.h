// The alignment document: the rows of a multiple alignment with their
// shading and undo history, read from and saved to ".gln" files, filled by
// ClustalW runs, and edited in the alignment editor.
#pragma once

#include <string>

#include "seqdata/AlignRows.h"
#include "shell/DalvicDoc.h"

class CGraphicsDoc;

class CAlignEditDoc : public CUndoableDoc {
  DECLARE_DYNAMIC(CAlignEditDoc)
 public:
  explicit CAlignEditDoc(bool protein);
  ~CAlignEditDoc() override;

  int GetRowCount() const { return m_rows.GetRowCount(); }
  // The length of row 0 (residues and gaps), -1 without rows.
  int64_t GetLength() const { return m_rows.GetLength(); }
  CSequence& GetRowSequence(int row) { return m_rows.GetRowSequence(row); }
  const char16_t* GetUnitWord() const { return m_rows.GetUnitWord(); }
  int GetIdentity() const { return m_rows.GetIdentity(); }
  int GetSimilarity() const { return m_rows.GetSimilarity(); }

  void LoadFromInputFile(CInputFile& file) override;
  BOOL OnSaveDocument(const std::string& path) override;
  BOOL DoPromptPathName(std::string& path) override;
  // No lock button: the document is never locked.
  BOOL CanLock() override { return FALSE; }

  // Fills the (fresh) document from a ClustalW ".aln" file; false when it
  // holds fewer than two rows.
  bool ImportClustalAln(const std::string& path);

  // The editor's undoable edits; each marks the document modified and
  // repaints its views when it changed something.
  bool InsertGap(int column);
  bool DeleteGap(int column);
  void DragResidue(int anchorColumn, int anchorRow, int target);
  void EndDrag();
  // A mouse drag runs in one of the views (button held on a residue) or has
  // a running undo record. Undo and Redo wait for its end: they would
  // change the rows under the drag's stored columns and could free its record.
  bool IsDragging() const;

  void OnEditUndo();
  void OnEditRedo();
  void OnUpdateEditUndo(CCmdUI* ui);
  void OnUpdateEditRedo(CCmdUI* ui);

  // Edit/Create Diagram: the alignment as a shaded drawing in a new graphics
  // window; returns its document (null when none could be made).
  CGraphicsDoc* CreateDiagram();
  void OnEditCreateDiagram();
  void OnUpdateEditCreateDiagram(CCmdUI* ui);

  CAlignRows m_rows;

  DECLARE_MESSAGE_MAP()
};

class CNucAlignEditDoc : public CAlignEditDoc {
  DECLARE_DYNCREATE(CNucAlignEditDoc)
 public:
  CNucAlignEditDoc() : CAlignEditDoc(false) {}
};

class CProtAlignEditDoc : public CAlignEditDoc {
  DECLARE_DYNCREATE(CProtAlignEditDoc)
 public:
  CProtAlignEditDoc() : CAlignEditDoc(true) {}
};

// Registers the nucleotide and protein alignment templates (resource 187).
void RegisterAlignTemplates();

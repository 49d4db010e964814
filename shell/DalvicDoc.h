// The base documents of the program: CDalvicDoc (the lock and reading from an
// opened input file) and CUndoableDoc (an undo history with Edit/Undo and
// Edit/Redo).
#pragma once

#include <string>

#include "platform/Doc.h"
#include "appcore/Undo.h"

class CInputFile;

// The setting "Open locked": every new document starts locked when it is set.
extern bool g_bOpenLocked;

// Where the lock notice goes: pane 0 of the main window's status bar. Tests
// and windows without a status bar may point it elsewhere.
void SetStatusNotice(const std::u16string& text);
extern void (*g_pfnStatusNotice)(const std::u16string& text);

extern const char16_t kLockedNotice[];

class CDalvicDoc : public CDocument {
  DECLARE_DYNAMIC(CDalvicDoc)
 public:
  CDalvicDoc();

  // Reads the document from an input file whose type is known; throws a
  // CException for bad data.
  virtual void LoadFromInputFile(CInputFile& file) = 0;
  // Whether the Lock button applies.
  virtual BOOL CanLock() { return FALSE; }
  // The lock flag; when set, first shows the locked notice.
  BOOL CheckLocked();

  // Brings the frame of the document's first view to the top, or makes a
  // frame for a document that has no view yet.
  void ShowInFrame();
  // Brings to the top the frame of the first view of the class (or derived
  // from it); FALSE when the document has no such view.
  BOOL ActivateViewOfClass(const CRuntimeClass* viewClass);
  // Gives the frame of every view the icon of that id as its small icon.
  void SetFrameIcon(UINT iconId);

  bool m_bLocked;
};

class CUndoableDoc : public CDalvicDoc {
  DECLARE_DYNAMIC(CUndoableDoc)
 public:
  // Marks the document modified after an edit that leaves no undo record.
  // The saved point is forgotten too, so no undo or redo can make the
  // document look saved again.
  void SetModifiedWithoutUndo();
  // After a successful save.
  void MarkSaved();

  void OnEditUndo();
  void OnEditRedo();
  void OnUpdateEditUndo(CCmdUI* ui);
  void OnUpdateEditRedo(CCmdUI* ui);

  CUndoList m_undo;

  DECLARE_MESSAGE_MAP()
};

// The sequence window's view: one document's residues as numbered rows of
// blocks, with a caret between residues, a selection, typing in insert or
// overwrite mode and the commands of the sequence menus. The nucleotide view
// adds the complement row, quality bars and translation rows. Every change
// of residues goes through the document, whose hints bring caret and
// selection along.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Wnd.h"
#include "seqwin/SeqLayout.h"

class CSeqDoc;
class CSeqFindDlg;
class CMenu;
struct FontSizeEntry;

// The view base of the editors that show residues: the find commands and
// the mouse wheel turned into whole notches. Taking the focus makes the view
// the Find dialog's target; a view going away stops being it.
class CFindView : public CView {
  DECLARE_DYNAMIC(CFindView)
 public:
  ~CFindView() override;
  // Searches the view's own sequence with the dialog's options and selects
  // the hit.
  virtual void FindNext(CSeqFindDlg* dlg) {}
  // The view shows a protein: the dialog uses its amino-acid pattern.
  virtual bool IsProteinTarget() const { return false; }
  void OnSetFocus(CWnd* old) override;
  void OnEditFind();
  void OnFindNext();
  // Scrolls by notches (positive: the wheel turned away from the user).
  virtual BOOL OnWheelScroll(UINT flags, int notches, CPoint point) { return FALSE; }

  BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
  void OnKillFocus(CWnd* next) override;

  int m_nWheelDelta = 0;

 protected:
  DECLARE_MESSAGE_MAP()
};

class CSeqView : public CFindView {
  DECLARE_DYNCREATE(CSeqView)
 public:
  CSeqView();
  ~CSeqView() override;

  CSeqDoc* GetDocument() const;
  int64_t GetLength() const;
  void FindNext(CSeqFindDlg* dlg) override;
  bool IsProteinTarget() const override { return !IsNucleotide(); }

  // Layout and drawing.
  virtual void DrawTranslationRows(CDC* dc, int shift, int rowHeight, int64_t from, int64_t to, int cell) {}
  virtual void DrawRowNumber(CDC* dc, int cell, int64_t rowStart, int shift);
  virtual void UpdateStatusText();
  virtual void SetCaret(int64_t pos);
  virtual void InvalidateRange(int64_t from, int64_t to);
  virtual void AppendContextMenu(CMenu* menu);
  virtual void UpdateScrollBar(BOOL redraw);
  virtual void EnsureVisible(int64_t pos);
  virtual int GetBlockHeight(int cell) const;
  int GetTextTop(int cell) const;
  void UpdateNumberWidth();
  void Relayout();
  void ScrollToRow(int64_t row);
  void DrawResidues(CDC* dc, int cell, int64_t rowStart, int64_t from, int64_t to, bool selected);
  void DrawResidueText(CDC* dc, int cell, int x, int y, int64_t rowStart, int64_t from, int64_t to, bool complement);
  void DrawNumber(CDC* dc, int y, int64_t value);
  // The geometry of the current layout.
  SeqGeometry Geometry() const;
  int Shift() const;
  bool ShowsQuality() const;

  // Selection.
  void ExtendSelection(int64_t pos);
  void ClearSelection(int64_t pos);
  void SelectRange(int64_t a, int64_t b);
  void UpdateLockButton();
  // The selection, else the document's trimmed range.
  std::pair<int64_t, int64_t> GetRange() const;
  // The region BLAST Search sends, 0-based with the last residue included.
  // Here the selection as it stands: -1 and -2 without one, which asks for
  // the whole sequence.
  virtual std::pair<int64_t, int64_t> GetBlastRegion() const;
  bool HasSelection() const { return m_nSelStart >= 0; }

  void OnInitialUpdate() override;
  // A window taller than the sequence needs is made shorter (never below
  // five rows).
  void FitFrameToSequence();
  void OnUpdate(CView* sender, LPARAM lHint, CObject* pHint) override;
  void OnDraw(CDC* dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnVScroll(UINT code, UINT pos, QScrollBar* bar) override;
  BOOL OnWheelScroll(UINT flags, int notches, CPoint point) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  // One key with the state of Shift and Control.
  virtual void HandleKey(UINT vk, bool shift, bool ctrl);
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnTimer(UINT_PTR id) override;
  void OnSetFocus(CWnd* old) override;
  void OnKillFocus(CWnd* next) override;
  void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnQueryOverwrite(WPARAM, LPARAM);

  // Commands of both views.
  void OnEditCut();
  void OnEditCopy();
  // Format Sequence with the selection.
  void OnFormatSequence();
  void OnUpdateFormatSequence(CCmdUI* ui);
  void OnCopyFasta();
  void OnEditPaste();
  void OnEditSelectAll();
  void OnNextRedundant();
  void OnSetLeftTrim();
  void OnSetRightTrim();
  void OnLock();
  void OnSetOrigin();
  void OnBlastSearch();
  void OnUpdateNeedSelection(CCmdUI* ui);
  void OnUpdateAlways(CCmdUI* ui);
  void OnUpdatePaste(CCmdUI* ui);
  virtual bool CanPaste() const;

  int64_t m_nAnchor = -1;
  int64_t m_nSelStart = -1;
  int64_t m_nSelEnd = -1;
  int64_t m_nCaret = 0;
  bool m_bInsert = true;
  bool m_bShowComplement;
  bool m_bShowQuality;
  int m_nNumberWidth = -1;
  int m_nClientWidth = 0;
  int m_nVisibleRows = 0;
  int m_nPerRow = 1;
  int m_nBlockSize;
  int m_nFrame = 0;
  int64_t m_nTopRow = 0;
  std::u16string m_strStatus;
  bool m_bHasFocus = false;
  int m_nAutoScroll = 0;  // -1 up, 1 down, 0 none
  CPoint m_lastMouse;

 protected:
  FontSizeEntry& Font() const;
  bool IsNucleotide() const;

  DECLARE_MESSAGE_MAP()
};

class CNucSeqView : public CSeqView {
  DECLARE_DYNCREATE(CNucSeqView)
 public:
  CNucSeqView();

  void DrawTranslationRows(CDC* dc, int shift, int rowHeight, int64_t from, int64_t to, int cell) override;
  void DrawRowNumber(CDC* dc, int cell, int64_t rowStart, int shift) override;
  void UpdateStatusText() override;
  int GetBlockHeight(int cell) const override;
  void HandleKey(UINT vk, bool shift, bool ctrl) override;
  void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
  bool CanPaste() const override;
  // The range: the selection, else the trimmed part.
  std::pair<int64_t, int64_t> GetBlastRegion() const override;

  void OnNextN();
  void OnCopyFastq();
  void OnUpdateCopyFastq(CCmdUI* ui);
  void OnShowComplement();
  void OnUpdateShowComplement(CCmdUI* ui);
  void OnShowQuality();
  void OnUpdateShowQuality(CCmdUI* ui);
  void OnTranslation(UINT id);
  void OnUpdateTranslation(CCmdUI* ui);
  void OnShiftFrame();
  // Translate Selection, Reversed Selection, All and Reversed All.
  void OnTranslate(UINT id);
  void OnUpdateTranslate(CCmdUI* ui);
  // Analysis/Open Reading Frames... on the range.
  void OnOrfMap();
  // Analysis/Restriction Enzyme... on the range.
  void OnRestrictionMap();

  int m_nTranslation;

 protected:
  DECLARE_MESSAGE_MAP()
};

// The status bar's texts, for the views and tests: pane 1 the position.
void SetSeqStatusText(const std::u16string& text);
extern void (*g_pfnSeqStatusText)(const std::u16string& text);

// The alignment editor window: the rows wrapped into blocks across the
// window's width, each row's name and its residues on their shades; a caret
// over the residues, gap columns typed and deleted, residues slid through
// the gaps beside them by mouse or by Ctrl+Left/Right.
#pragma once

#include <string>

#include "platform/Doc.h"
#include "platform/Wnd.h"

class CAlignEditDoc;

// The frame shows the alignment menu (Create Diagram) while it is active.
class CAlignEditFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CAlignEditFrame)
 public:
  int OnCreate(CCreateContext* context) override;
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override;
  void PostNcDestroy() override;
};

class CAlignEditView : public CView {
  DECLARE_DYNCREATE(CAlignEditView)
 public:
  CAlignEditDoc* GetDocument() const;

  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
  void OnDraw(CDC* dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnSetFocus(CWnd* old) override;
  void OnKillFocus(CWnd* next) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnVScroll(UINT code, UINT pos, QScrollBar* bar) override;

  void Layout();
  void UpdateScrollBar();
  void ScrollToBlock(int block);
  // The column boundary and row nearest to a point of the client area.
  void HitTest(CPoint point, int& column, int& row) const;
  void SetCaret(int column, int row);

  // Number of lines (blocks) of the alignment.
  int GetLineCount() const;

  int m_nNameWidth = 0;
  int m_nColumns = 1;
  int m_nVisibleBlocks = 0;
  int m_nBlockHeight = 0;
  int m_nFirstBlock = 0;
  int m_nCaretColumn = 0;
  int m_nCaretRow = 0;
  int m_nDragColumn = -1;
  int m_nDragRow = 0;
  std::u16string m_strPosition;

 private:
  int CharWidth() const;
  int LineHeight() const;

};

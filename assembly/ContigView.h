// The contig window: one contig of a sequencing project shown as an editable
// multiple alignment. A fixed consensus pane at the top (reference, ruler,
// quality bars, consensus, translations), one row per read below it, and one
// band of chromatograms per read with traces at the bottom. All contig
// windows share one toolbar and one bar of X/Y zoom sliders on the main
// window.
#pragma once

#include <QPointer>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Controls.h"
#include "platform/Wnd.h"
#include "seqwin/SeqView.h"
#include "shell/UiWindows.h"
#include "assembly/ContigViewRules.h"

class CContig;
class CContigMember;
class CContigView;
class CSeqProject;
class CZoomSlider;
class QMenu;
class QToolBar;
class QWidget;
struct FontSizeEntry;

// Ids of the two vertical scroll bars beside the view.
enum : UINT { IDC_CONTIG_ROW_SCROLL = 1001, IDC_CONTIG_TRACE_SCROLL = 1002 };

// The bars every contig window shares: made by the first contig frame, kept
// for the rest of the run (made again when a new main window took the old
// ones away).
struct ContigFrameBars {
  QPointer<QToolBar> toolBar;
  QPointer<QWidget> dialogBar;
  std::unique_ptr<CZoomSlider> xSlider;
  std::unique_ptr<CZoomSlider> ySlider;
};
extern ContigFrameBars g_ContigBars;

class CContigFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CContigFrame)
 public:
  int OnCreate(CCreateContext* context) override;
  BOOL OnCreateClient(CCreateContext* context) override;
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override;
  void PostNcDestroy() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  // A move of one of the two vertical scroll bars (the frame's children).
  void OnBarScroll(UINT code, UINT pos, CScrollBar* bar);
  // The caption: the view's title text.
  void UpdateTitle();
  // The window holding the two vertical scroll bars (the frame's client area).
  CWnd* GetBarParent();

  CContigView* m_pView = nullptr;

 private:
  std::unique_ptr<CWnd> m_barParent;
};

// Where a read's chromatogram lies against the columns: the right end of the
// drawn band (-1: the trace cannot be placed), pixels per sample x 2048, and
// the x of sample 0 relative to column 0.
struct TraceMapping {
  int rightEnd = -1;
  int scale = 1;
  int64_t xOffset = 0;
};

// Pure parts of the layout and drawing, shared with the tests and printing.
namespace contigview {
// K: ruler and consensus rows plus the translation rows (-1 none, 0 three
// frames sharing two rows, 1..3 one frame).
int ConsensusRowsK(int translation);
// One past the last visible column for a client width.
int64_t LastVisibleColumn(int64_t length, int64_t firstColumn, int pitch, int nameWidth, int clientWidth);
// The divider y: rows of the consensus pane (Q + R + K), read rows, line
// height, client height, whether a shown read has traces and whether the
// user fixed the pane height (then current stays, limits aside).
int DividerY(int consensusRows, int rows, int lineHeight, int clientHeight, bool anyTraces, bool fixedHeight,
             int current);
// Band height and lower scroll bar: from the chromatogram pane's height and
// the number of reads with traces.
struct BandLayout {
  int bandHeight = 100;
  bool barEnabled = false;
  int barMax = 0;
};
BandLayout ComputeBands(int paneHeight, int tracedReads);
// The label of a read: its name and " <" for a reversed read.
std::u16string MemberLabel(const std::u16string& name, bool reversed);
// The label's width as the names column measures it: text width + 4, less 1
// for a reversed read.
int MeasureLabel(int textWidth, bool reversed);
// A name shortened in the middle until its label measures at most width
// under measure (the text width of a label).
std::u16string FitMemberName(const std::u16string& name, bool reversed, int width,
                             const std::function<int(const std::u16string&)>& measure);
// The number the ruler shows above column i, or nothing (INT64_MIN) when the
// column gets no number.
int64_t RulerNumberAt(const CContig& contig, int64_t column);
// Column state classes of the read rows: what a read cell shows.
enum CellKind { kCellGap, kCellDot, kCellBase, kCellOther };
CellKind ClassifyCell(char readBase, char consensusBase);
// The translation frame f (1..3) of the consensus: pairs of (column, amino acid).
std::vector<std::pair<int64_t, char>> TranslationFrame(const CContig& contig, int frame, int geneticCode);
}  // namespace contigview

TraceMapping GetTraceMapping(const CContigMember& read, int fontSize, int pitch);
int FitTraceYScale(const CContigMember& read, int64_t firstBase, int64_t lastBase);
// Draws the consensus pane rows with x measured from column 0.
void DrawConsensusPane(CContigView* view, CDC* dc, bool showSelection, int fontSize, int pitch, bool referenceRow);
// Dots for bases that match, coloured letters for those that differ.
void DrawReadBases(CDC* dc, int x, int y, const char* read, const char* consensus, int count, int pitch);
// The chromatogram bands of rows (those with traces), band k at y = k x bandHeight.
void DrawTraceBands(CContigView* view, CDC* dc, const std::vector<CContigMember*>& rows, CPen* pen, int fontSize,
                    int pitch, int bandHeight, bool printing);

class CContigView : public CFindView {
  DECLARE_DYNCREATE(CContigView)
 public:
  CContigView();
  ~CContigView() override;

  CSeqProject* GetDocument() const;

  // ---- frame, layout and state
  void OnInitialUpdate() override;
  void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
  void OnDraw(CDC* dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  LRESULT OnFrameActivated(WPARAM, LPARAM);
  LRESULT OnQueryOverwrite(WPARAM, LPARAM);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnXZoom(int value);
  void OnYZoom(int value);
  void OnLock();
  void SyncZoomBar();
  void UpdateLockButton();
  void PositionScrollBars(int cx, int cy);
  void UpdateRowScrollRange(int64_t rows);
  void UpdateScrollBars();
  // The layout pass: decides the rows, the names width and the divider.
  void UpdateRows(CDC* dc, const CRect& client);
  // One past the last visible column for the client width; the first read
  // reaching the visible columns goes to first when asked.
  int64_t GetVisibleRange(int clientWidth, CContigMember** first = nullptr) const;
  std::u16string GetTitleText() const;

  // Display units: H, W of the 12-pixel Courier font; Q + R + K and T.
  int LineHeight() const;
  int CharWidth() const;
  int ConsensusRows() const;
  int ConsensusHeight() const { return LineHeight() * ConsensusRows(); }
  int RowScrollPos() const;
  int TraceScrollPos() const;
  int ClientWidth() const;
  int ClientHeight() const;
  int64_t GetLength() const;
  // Reads of m_VisibleMembers that have trace samples, in row order.
  std::vector<CContigMember*> TracedRows() const;

  // ---- drawing
  void DrawNames(CDC* dc, int nameWidth, int fontSize, bool printing);
  void DrawBandNames(CDC* dc, int nameWidth, const std::vector<CContigMember*>& rows, int fontSize, int bandHeight,
                     bool printing);
  void DrawRuler(CDC* dc, int64_t first, int64_t end, int fontSize, int pitch);
  void DrawConsensusRun(CDC* dc, int64_t first, int64_t end, bool showSelection, bool inverted, int pitch,
                        int fontWidth);
  void DrawReadRows(CDC* dc, const std::vector<CContigMember*>& rows, int fontSize, int pitch);
  void DrawMutationMarks(CDC* dc, int x, int y, int64_t first, int64_t count, const CContigMember* firstVisible,
                         const CContigMember* read, int cellHeight, int pitch);
  void AutoYZoomMember(CContigMember* read);
  void AutoYZoomVisible();
  // The read's label, shortened to the names column's width when that width
  // is fixed (measured in the font selected into the context).
  std::u16string FormatMemberName(const CContigMember* read, CDC* dc, int nameWidth) const;
  int MeasureMemberName(CDC* dc, const CContigMember* read) const;

  // ---- state (in this order)
  CScrollBar m_wndRowScroll;
  CScrollBar m_wndTraceScroll;
  bool m_bInsertMode = false;
  bool m_bMouseSelecting = false;
  bool m_bShowReference = false;
  bool m_bInConsensus = true;
  bool m_bFixedNameWidth = false;
  bool m_bFixedPaneHeight = false;
  int m_nNameWidth = 50;
  int m_nVisibleRows = 0;
  int m_nBandHeight = 100;
  int m_nColumnPitch = 0;
  int m_nDividerY = 0;
  int m_nNameDragX = INT_MAX;
  int m_nDividerDragDY = INT_MAX;
  int m_nTraceLineX = -1;
  int m_nTranslation = 0;
  int64_t m_nFirstColumn = 0;
  int64_t m_nCaret = 0;
  int64_t m_nSelStart = -1;
  int64_t m_nSelEnd = -1;
  int64_t m_nSelAnchor = -1;
  int64_t m_nDragRow = -1;
  std::vector<CContigMember*> m_VisibleMembers;
  std::vector<std::pair<CContigMember*, int32_t>> m_SavedOrders;
  CContigMember* m_pSelMember = nullptr;
  CContigMember* m_pFirstVisible = nullptr;
  CContigMember* m_pLastVisible = nullptr;
  CLineWnd m_wndTraceLine;
  std::u16string m_strStatus;
  CContig* m_pContig = nullptr;

  // Set by the layout pass when a shown read has traces.
  bool m_bAnyTraces = false;
  // Set while the frame is going away: the view touches nothing more.
  bool m_bClosing = false;
  // A column asked to be scrolled into view before the view had a width
  // (the first error of a new window): shown at the first real size.
  int64_t m_nRevealColumn = -1;

  // Places the caret again after the columns moved (-1: where it is).
  // Defined with the interaction.
  void SetCaret(int64_t column);

  // ======== interaction, commands, printing and information (other file) ========
  // Caret, selection and scrolling.
  contigview::CaretState GetCaretState() const;
  int64_t VisibleColumns() const;
  int SelectedRowIndex() const;
  // lo..hi of the caret's row: 0..L, or the selected read's columns.
  void CaretBounds(int64_t* lo, int64_t* hi) const;
  void ExtendSelection(int64_t column);
  void CollapseSelection(int64_t column);
  void SelectColumn(int64_t column);
  void SelectMember(CContigMember* read);
  void InvalidateColumns(int64_t a, int64_t b);
  void EnsureColumnVisible(int64_t column);
  void ScrollToColumn(int64_t column);
  // upper: the rows' bar, else the bands'; trackPos for the thumb codes.
  void ScrollRows(UINT code, bool upper, int trackPos);
  void EnsureRowVisible(int64_t row);
  void OnHScroll(UINT code, UINT pos, QScrollBar* bar) override;
  void OnVScroll(UINT code, UINT pos, QScrollBar* bar) override;
  BOOL OnWheelScroll(UINT flags, int notches, CPoint point) override;

  // Mouse.
  struct MouseHit {
    int X = 0;           // x - N
    int64_t Yc = 0;      // y with the rows' scroll added
    int64_t column = 0;  // nearest column boundary
    bool onBorder = false, onDivider = false, onConsensus = false, bandBase = false;
    CContigMember* row = nullptr;   // read row under the pointer
    CContigMember* band = nullptr;  // band under the pointer
    int bandTop = 0;
  };
  MouseHit HitTest(CPoint point) const;
  CContigMember* MemberAtPoint(int x, int64_t yc) const;
  void ClickTraceBases(CContigMember* read, int x);
  void PlaceTraceLine(const MouseHit& hit, bool buttonHeld);
  void HandleMouse(UINT message, UINT flags, CPoint point);
  void MoveDraggedRow(int64_t target);
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnTimer(UINT_PTR id) override;

  // Keys, typing, deleting, focus, hints.
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  bool RefuseWhenLocked();
  // A read-row selection cut to the selected read; false when nothing is left.
  bool ClampSelectionToRead(int64_t* start, int64_t* count) const;
  void GapEditInRead(int64_t column);
  void DeleteAtCaret(bool backspace);
  void OnSetFocus(CWnd* old) override;
  void OnKillFocus(CWnd* next) override;
  void OnUpdate(CView* sender, LPARAM lHint, CObject* pHint) override;
  CPoint m_lastMouse{0, 0};

  // Commands.
  void OnEditUndo();
  void OnUpdateEditUndo(CCmdUI* ui);
  void OnEditRedo();
  void OnUpdateEditRedo(CCmdUI* ui);
  void OnUpdateNeedsSelection(CCmdUI* ui);
  // kind 0 plain, 1 FASTA, 2 FASTQ.
  void CopySelection(int kind);
  void OnEditCopy() { CopySelection(0); }
  void OnCopyFasta() { CopySelection(1); }
  void OnCopyFastq() { CopySelection(2); }
  void OnEditSelectAll();
  void OnReverseComplement();
  void OnRemoveReference();
  void OnUpdateRemoveReference(CCmdUI* ui);
  void OnRemoveSequence();
  void OnUpdateRemoveSequence(CCmdUI* ui);
  void OnSplitContig();
  void OnUpdateSplitContig(CCmdUI* ui);
  void TakeOutSelectedRead(bool split);
  void CloseFrameLater();
  void CloseIfSingleMember();
  void OnResetOrder();
  void OnMarkCorrect();
  void OnUpdateMarkCorrect(CCmdUI* ui);
  void OnResetAmbiguities();
  void OnNextError();
  void OnNextN();
  void OnNextRedundant();
  void NextMutation(bool heterozygous);
  void OnNextPointMutation() { NextMutation(false); }
  void OnNextHeterozygous() { NextMutation(true); }
  void OnStrandLinear();
  void OnStrandCircular();
  void OnUpdateStrandLinear(CCmdUI* ui);
  void OnUpdateStrandCircular(CCmdUI* ui);
  void OnSetOrigin();
  void OnUpdateSetOrigin(CCmdUI* ui);
  void FindNext(CSeqFindDlg* dlg) override;
  void OnExportToEditor();
  void OnExportAlignment();
  void OnFileInformation();
  void OnFilePrintSetup();
  void OnRestrictionMap();
  void OnOrfMap();
  void OnBlastSearch();
  void OnContigMap();
  void OnUpdateContigMap(CCmdUI* ui);
  void SetTranslation(int mode);
  void OnTranslationNone() { SetTranslation(-1); }
  void OnTranslationFrame1() { SetTranslation(1); }
  void OnTranslationFrame2() { SetTranslation(2); }
  void OnTranslationFrame3() { SetTranslation(3); }
  void OnTranslationThree() { SetTranslation(0); }
  void OnUpdateTranslation(CCmdUI* ui);
  void OnStretchTraces();
  void OnShowAllBases();
  void OnShowQuality();
  void OnAutoNameWidth();
  void OnAutoPaneHeight();
  void OnAutoYZoom();
  void ToggleMutationMarks(bool heterozygous);
  void OnShowMutations() { ToggleMutationMarks(false); }
  void OnShowDblPeaks() { ToggleMutationMarks(true); }
  void OnUpdateOption(CCmdUI* ui);
  void OnMutationSettings();

  // Printing.
  bool PrintsReference() const;
  BOOL OnPreparePrinting(CPrintInfo* info) override;
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
  void OnEndPrintPreview(CDC* dc, CPrintInfo* info) override;
  // ======== end of interaction, commands, printing and information ========

  DECLARE_MESSAGE_MAP()
};

// Registers the contig window template (g_pContigTemplate).
void RegisterContigTemplate();

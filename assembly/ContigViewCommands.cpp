// The contig window's menu commands: undo and redo, copies, the searches
// for disputed, unknown, ambiguous and mutated columns, Mark As Correct,
// removing and splitting reads, numbering and strand type, the exports,
// the analyses of the consensus and the display options every contig
// window follows. The window's menu with its keys is built here too.
#include <QAction>
#include <QMainWindow>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <algorithm>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "appcore/Undo.h"
#include "assembly/ContigMenu.h"
#include "assembly/ContigPrint.h"
#include "assembly/ContigView.h"
#include "assembly/ContigViewRules.h"
#include "assembly/SeqProject.h"
#include "assembly/model/ProjectModel.h"
#include "platform/App.h"
#include "platform/EditView.h"
#include "platform/Print.h"
#include "resources/ResourceIds.h"
#include "seqdata/TraceSequence.h"
#include "seqwin/MutationDlg.h"
#include "seqwin/SeqClipboard.h"
#include "seqwin/SeqFind.h"
#include "shell/AppCommands.h"
#include "shell/BlastQuery.h"
#include "shell/CommonDialogs.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "shell/PrintFit.h"
#include "shell/UiWindows.h"
#include "shell/WindowMenuKeys.h"

// The contig window's commands act on m_pContig either through the project document (undo, redo,
// reverse, removing and splitting reads, Mark As Correct, numbering origin, exports) or on the
// contig itself. They then refresh the view with SetCaret, EnsureColumnVisible, UpdateScrollBars
// and Invalidate. Nearly every handler returns early when m_pContig is null, which is the state
// CloseIfSingleMember leaves behind once it closes the window. Display options flip fields of the
// shared g_ProjectSettings, so other windows are repainted through RepaintProjects. The window's
// menu is built once into a static set of sections and is shown or hidden by ShowContigMenu. While
// g_pfnShowContigMap is null, the Contig Map item is disabled and its command does nothing.
void (*g_pfnShowContigMap)(CSeqProject* project, CContig* contig) = nullptr;

namespace {
// Every window of every open project repaints.
void RepaintProjects() {
  // Does nothing when g_pProjectTemplate is null. Otherwise every view of every project document
  // repaints, so they pick up a changed global setting.
  if (g_pProjectTemplate) UpdateAllViewsOfTemplate(g_pProjectTemplate);
}

// A box format with the OK button's caption after it.
std::u16string WithCaption(std::u16string_view message, std::u16string_view caption) {
  // The result holds an embedded NUL between the message and "#caption". For example,
  // WithCaption(u"Go", u"OK") gives the six units G, o, NUL, #, O, K. It must therefore travel as
  // a std::u16string with its length; read as a C string, everything after the message would be
  // lost.
  std::u16string f(message);
  f.push_back(u'\0');
  f.push_back(u'#');
  f.append(caption);
  return f;
}
}  // namespace

// ------------------------------------------------------------ edit menu

void CContigView::OnEditUndo() {
  // Undo runs through the document rather than the contig. Nothing happens without a document or
  // once the contig is gone.
  if (CSeqProject* doc = GetDocument(); doc && m_pContig) doc->ContigUndo(*m_pContig);
}

void CContigView::OnUpdateEditUndo(CCmdUI* ui) { ui->Enable(m_pContig && m_pContig->CanUndo()); }

void CContigView::OnEditRedo() {
  if (CSeqProject* doc = GetDocument(); doc && m_pContig) doc->ContigRedo(*m_pContig);
}

void CContigView::OnUpdateEditRedo(CCmdUI* ui) { ui->Enable(m_pContig && m_pContig->CanRedo()); }

// Enabled only for a non-empty range: start -1 means no selection, and start 5 with end 5 is
// empty.
void CContigView::OnUpdateNeedsSelection(CCmdUI* ui) { ui->Enable(m_nSelStart >= 0 && m_nSelEnd > m_nSelStart); }

// Copies the columns given by the caret state from either the consensus or the selected read,
// under a name for the FASTA and FASTQ headers. kind 2 goes to the FASTQ copier; kind 1 asks the
// sequence copier for FASTA and kind 0 for plain text.
void CContigView::CopySelection(int kind) {
  if (!m_pContig) return;
  const contigview::CaretState s = GetCaretState();
  const CNucSequenceBase* source = nullptr;
  std::u16string name;
  // Takes the consensus when the caret is in the consensus pane. In a read row with no selected
  // read, the outer test passes but the inner one returns, so nothing is copied.
  if (m_bInConsensus || !m_pSelMember) {
    if (!m_bInConsensus) return;
    source = &m_pContig->m_consensus;
    CSeqProject* doc = GetDocument();
    m_pContig->GetName(name, doc ? doc->m_nContigNaming : 0);
    // The contig's name is cut to 255 units before it goes into a header.
    name = CutUtf16(name, 255);
  } else {
    source = &m_pSelMember->m_read;
    name = m_pSelMember->m_name;
  }
  // CopyRange turns the caret state into a [from, to) span bounded by the length. An empty or
  // inverted span copies nothing.
  const auto [from, to] = contigview::CopyRange(s, GetLength());
  if (to <= from) return;
  if (kind == 2)
    CopyFastqToClipboard(*source, name, from, to);
  else
    CopySequenceToClipboard(*source, kind == 1, name, from, to);
}

// Selects columns 0..L with the anchor at 0 and the caret at the end L. The scroll to column 0
// comes after SetCaret, so the window shows the start of the contig even though the caret lies at
// its end.
void CContigView::OnEditSelectAll() {
  const int64_t L = GetLength();
  m_nSelAnchor = m_nSelStart = 0;
  m_nSelEnd = L;
  SetCaret(L);
  EnsureColumnVisible(0);
  Invalidate(TRUE);
}

void CContigView::OnReverseComplement() {
  if (CSeqProject* doc = GetDocument(); doc && m_pContig) doc->ReverseContig(*m_pContig);
}

void CContigView::OnUpdateRemoveReference(CCmdUI* ui) { ui->Enable(m_pContig && contigview::HasReference(*m_pContig)); }

// Dropping the reference has no undo step. It marks the file modified and sends a kUpdateCaretBack
// hint at position 0 to every view of this contig. Only after the views are told does it check
// whether a single read is left, which closes the window.
void CContigView::OnRemoveReference() {
  CSeqProject* doc = GetDocument();
  if (!doc || !m_pContig) return;
  m_pContig->RemoveReference();
  doc->MarkModified();
  CUpdateRange hint(kUpdateCaretBack);
  hint.m_nPos = 0;
  hint.m_pContig = m_pContig;
  doc->UpdateAllViews(nullptr, 0, &hint);
  CloseIfSingleMember();
}

void CContigView::OnUpdateRemoveSequence(CCmdUI* ui) {
  ui->Enable(m_pContig && contigview::CanRemoveSequence(*m_pContig, m_pSelMember));
}

void CContigView::OnUpdateSplitContig(CCmdUI* ui) {
  ui->Enable(m_pContig && contigview::CanSplitContig(*m_pContig, m_pSelMember));
}

// Asks first; the read's name fills the %s. Cancel leaves everything as it was.
void CContigView::OnRemoveSequence() {
  if (!m_pContig || !contigview::CanRemoveSequence(*m_pContig, m_pSelMember)) return;
  const std::u16string format = WithCaption(
      u"Sequence \"%s\" will be removed from this contig. Undo will not be available for this action.",
      u"Remove Sequence");
  if (ShowCustomOkCancelBox(format, this, {m_pSelMember->m_name}) != IDOK) return;
  TakeOutSelectedRead(false);
}

void CContigView::OnSplitContig() {
  if (!m_pContig || !contigview::CanSplitContig(*m_pContig, m_pSelMember)) return;
  const std::u16string format = WithCaption(
      u"The contig will be split at the currently selected member sequence. Undo will not be available for this "
      u"action.",
      u"Split Contig");
  // The split box has no name to fill in, so no arguments follow.
  if (ShowCustomOkCancelBox(format, this) != IDOK) return;
  TakeOutSelectedRead(true);
}

// Shared by Remove Sequence and Split Contig.
void CContigView::TakeOutSelectedRead(bool split) {
  CSeqProject* doc = GetDocument();
  CContigMember* read = m_pSelMember;
  if (!doc || !read) return;
  // Leaves the read row first so the selection collapses in the consensus. m_pSelMember is also
  // cleared before the document acts, so the view holds no pointer to the read being taken out.
  if (!m_bInConsensus) {
    m_bInConsensus = true;
    CollapseSelection(-1);
  }
  m_pSelMember = nullptr;
  if (split)
    doc->SplitContig(*m_pContig, read);
  else
    doc->RemoveReadFromContig(*m_pContig, read);
  // Stops when the window is closing or has lost its contig by this point.
  if (m_bClosing || !m_pContig) return;
  // The caret is clamped to the new length. For example, length 1000 shrinking to 800 moves a
  // caret at 950 to 800.
  SetCaret(std::min(m_nCaret, GetLength()));
  EnsureColumnVisible(m_nCaret);
  // Zero lets the next layout pass place the divider afresh for the smaller row count, unless the
  // user fixed the pane height.
  if (!m_bFixedPaneHeight) m_nDividerY = 0;
  UpdateScrollBars();
  Invalidate(TRUE);
  CloseIfSingleMember();
}

// Sets m_bClosing first so other handlers touch nothing more. It then drops the caret, releases a
// mouse grab only when this view holds it, and stops timer 101. The frame is hidden now but
// deleted through deleteLater, which waits for the event loop, so the handler still running on
// this view can return first.
void CContigView::CloseFrameLater() {
  m_bClosing = true;
  DestroyCaret();
  if (QWidget* grabber = QWidget::mouseGrabber(); grabber && grabber == GetWidget()) grabber->releaseMouse();
  KillTimer(101);
  if (CFrameWnd* frame = GetParentFrame())
    if (QWidget* w = frame->GetWidget()) {
      w->hide();
      w->deleteLater();
    }
}

// Returns when the contig still has two or more reads. With one read or none, the window closes
// and the contig is deleted from the project.
void CContigView::CloseIfSingleMember() {
  if (m_bClosing || !m_pContig) return;
  CContigMember* read = m_pContig->m_pFirstMember;
  if (read && read->m_pNext) return;
  CSeqProject* doc = GetDocument();
  // The contig pointer is kept in a local because m_pContig is cleared next. Once cleared, later
  // commands on this view return early.
  CContig* contig = m_pContig;
  CloseFrameLater();
  m_pContig = nullptr;
  if (!doc) return;
  if (read) {
    // The read becomes free as a released read does: no gaps, offset 0,
    // the orientation of its file. The project window turns the contig's
    // row into the read's.
    read->m_read.RemoveGaps();
    read->m_leftClip.RemoveGaps();
    read->m_rightClip.RemoveGaps();
    read->m_nOffset = 0;
    // A reversed read is flipped back so it is stored in its file's orientation.
    if (read->m_bReversed) ReverseComplementMembers(read);
    doc->MarkModified();
    CProjectUpdate update(read);
    doc->UpdateAllViews(nullptr, 5, &update);
  }
  // Finds the contig by address in the document's list. m_pFirstMember is cleared first so the
  // deleted contig no longer points at the read just freed. The loop breaks at once because the
  // erased iterator must not be advanced.
  for (auto it = doc->m_contigs.begin(); it != doc->m_contigs.end(); ++it)
    if (&*it == contig) {
      it->m_pFirstMember = nullptr;
      doc->DeleteContig(it);
      break;
    }
}

void CContigView::OnResetOrder() {
  if (!m_pContig) return;
  // Marks the file modified because the reset orders are saved with it.
  m_pContig->ResetOrder();
  // The file keeps the orders.
  if (CSeqProject* doc = GetDocument()) doc->MarkModified();
  Invalidate(TRUE);
}

void CContigView::OnUpdateMarkCorrect(CCmdUI* ui) {
  // MarkCorrectColumn gives -1 when the caret state offers no column to mark, which disables the
  // item.
  ui->Enable(m_pContig && contigview::MarkCorrectColumn(*m_pContig, GetCaretState()) >= 0);
}

void CContigView::OnMarkCorrect() {
  CSeqProject* doc = GetDocument();
  if (!doc || !m_pContig) return;
  const int64_t column = contigview::MarkCorrectColumn(*m_pContig, GetCaretState());
  if (column < 0) return;
  doc->MarkCorrect(*m_pContig, column);
  // After marking, the caret moves straight to the next disputed column.
  OnNextError();
}

void CContigView::OnResetAmbiguities() {
  if (!m_pContig) return;
  m_pContig->ResetAmbiguities();
  // The file keeps the column states.
  if (CSeqProject* doc = GetDocument()) {
    doc->MarkModified();
    doc->UpdateAllViews(nullptr, 0, nullptr);
  }
}

void CContigView::OnNextError() {
  if (!m_pContig) return;
  // The search starts one past the caret so the current error is not found again. For example,
  // caret 40 and next error 57 select 57..58, with the anchor at 58 and the caret at 57. Finding
  // nothing changes nothing.
  const int64_t i = contigview::FindNextError(*m_pContig, m_nCaret + 1);
  if (i < 0) return;
  m_nSelStart = i;
  m_nSelEnd = i + 1;
  m_nSelAnchor = i + 1;
  m_bInConsensus = true;
  SetCaret(i);
  EnsureColumnVisible(i);
  Invalidate(TRUE);
}

void CContigView::OnNextN() {
  if (!m_pContig) return;
  // Unlike the error search, this one starts at the caret itself.
  SelectColumn(contigview::FindNextN(*m_pContig, m_nCaret));
}

void CContigView::OnNextRedundant() {
  if (!m_pContig) return;
  const int64_t i = m_pContig->m_consensus.FindNextAmbiguity(m_nCaret);
  // Only a hit inside 0..L-1 is selected; anything else reaches SelectColumn as -1.
  SelectColumn(i >= 0 && i < GetLength() ? i : -1);
}

void CContigView::NextMutation(bool heterozygous) {
  // Nothing happens when the caret is at or past the last column; with L 100, a caret at 99
  // returns. This search only moves the caret and leaves the selection as it is.
  if (!m_pContig || m_nCaret >= GetLength() - 1) return;
  const int64_t i = heterozygous ? FindNextHeterozygous(*m_pContig, m_nCaret + 1)
                                 : FindNextPointMutation(*m_pContig, m_nCaret + 1);
  if (i < 0) return;
  SetCaret(i);
  EnsureColumnVisible(m_nCaret);
}

void CContigView::OnStrandLinear() {
  if (!m_pContig) return;
  // The strand type is only stored and marked modified; nothing is repainted here.
  m_pContig->m_consensus.m_bCircular = false;
  if (CSeqProject* doc = GetDocument()) doc->MarkModified();
}

void CContigView::OnStrandCircular() {
  if (!m_pContig) return;
  m_pContig->m_consensus.m_bCircular = true;
  if (CSeqProject* doc = GetDocument()) doc->MarkModified();
}

void CContigView::OnUpdateStrandLinear(CCmdUI* ui) {
  ui->SetRadio(m_pContig && !m_pContig->m_consensus.m_bCircular);
}

void CContigView::OnUpdateStrandCircular(CCmdUI* ui) {
  ui->SetRadio(m_pContig && m_pContig->m_consensus.m_bCircular);
}

void CContigView::OnSetOrigin() {
  CSeqProject* doc = GetDocument();
  if (!doc || !m_pContig) return;
  // The origin goes to the selection's start when there is a selection, else to the caret.
  doc->SetNumberingOrigin(*m_pContig, m_nSelStart >= 0 ? m_nSelStart : m_nCaret);
}

void CContigView::OnUpdateSetOrigin(CCmdUI* ui) { ui->Enable(m_nCaret >= 0 || m_nSelStart >= 0); }

void CContigView::FindNext(CSeqFindDlg* dlg) {
  if (!m_pContig || !dlg) return;
  const int64_t L = GetLength();
  int64_t start;
  if (dlg->m_bFromStart) {
    start = 0;
  } else {
    // Searching on goes one column beyond the selection start, or the caret, in the search
    // direction. A start outside 0..L-1 ends silently, with no search and no beep; for example, a
    // backward search with a selection starting at 0 gives -1.
    const int64_t base = m_nSelStart >= 0 ? m_nSelStart : m_nCaret;
    start = dlg->m_bBackwards ? base - 1 : base + 1;
    if (start < 0 || start >= L) return;
  }
  CSeqProject* doc = GetDocument();
  auto [a, b] = dlg->FindInSequence(m_pContig->m_consensus, start, doc ? doc->m_nGeneticCode : 0);
  // The pair is put in ascending order. It is accepted only when it starts inside the contig and
  // is non-empty; its end is clamped to L and the caret goes there.
  if (a > b) std::swap(a, b);
  if (a >= 0 && a < L && b > a) {
    m_nSelStart = m_nSelAnchor = a;
    m_nSelEnd = std::min(b, L);
    SetCaret(m_nSelEnd);
    EnsureColumnVisible(a);
    Invalidate(TRUE);
  } else {
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBeep(UINT(-1));
  }
}

// ------------------------------------------------------------ file menu

void CContigView::OnExportToEditor() {
  if (CSeqProject* doc = GetDocument(); doc && m_pContig) doc->ExportToEditor(*m_pContig);
}

void CContigView::OnExportAlignment() {
  CSeqProject* doc = GetDocument();
  if (!doc || !m_pContig) return;
  CAlignmentExportDlg dlg(this);
  if (dlg.DoModal() != IDOK) return;
  // The dialog's bases per line and numbering choices go to the document, which shows the
  // alignment as text.
  doc->ShowAlignmentText(*m_pContig, dlg.m_nBasesPerLine, dlg.m_bConsensusNumbers, dlg.m_bFragmentNumbers);
}

void CContigView::OnFileInformation() {
  if (!m_pContig) return;
  CContigInfoDlg dlg(m_pContig, this);
  dlg.DoModal();
}

void CContigView::OnFilePrintSetup() { DoFitPrintSetup(this); }

// ------------------------------------------------------------ analysis menu

void CContigView::OnRestrictionMap() {
  if (!m_pContig) return;
  // AnalysisRange derives the columns to analyse from the selection on the contig.
  const auto [a, b] = contigview::AnalysisRange(*m_pContig, m_nSelStart, m_nSelEnd);
  m_pContig->ShowRestrictionMap(a, b);
}

void CContigView::OnOrfMap() {
  if (!m_pContig) return;
  const auto [a, b] = contigview::AnalysisRange(*m_pContig, m_nSelStart, m_nSelEnd);
  m_pContig->ShowOrfMap(a, b);
}

void CContigView::OnBlastSearch() {
  if (!m_pContig) return;
  CActivityScope activity(ActivityBitMask(kActBlast));
  std::u16string name;
  CSeqProject* doc = GetDocument();
  m_pContig->GetName(name, doc ? doc->m_nContigNaming : 0);
  const CConsensusSequence& cons = m_pContig->m_consensus;
  const int64_t L = cons.GetLength();
  int64_t start = 0, end = L;
  // A selection is used only when it spans more than one column. For example, 10..11 is a single
  // column, so the whole consensus is searched.
  if (m_nSelStart >= 0 && m_nSelStart + 1 < m_nSelEnd) {
    start = std::min(m_nSelStart, L);
    end = std::min(m_nSelEnd, L);
  }
  // Column positions become residue counts through CountResidues; the end passed is one less than
  // the count at end. The query name is cut to 255 units.
  BlastSearch(cons.GetResidueView(), false, cons.CountResidues(start), cons.CountResidues(end) - 1,
              CutUtf16(name, 255));
}

void CContigView::OnContigMap() {
  if (g_pfnShowContigMap && m_pContig) g_pfnShowContigMap(GetDocument(), m_pContig);
}

void CContigView::OnUpdateContigMap(CCmdUI* ui) { ui->Enable(g_pfnShowContigMap != nullptr && m_pContig); }

// ------------------------------------------------------------ options menu

void CContigView::SetTranslation(int mode) {
  // The translation mode changes the consensus pane's row count (see ConsensusRowsK). So the
  // divider is reset unless it is fixed, the scroll bars are recomputed, and the caret is placed
  // again where it is (-1).
  m_nTranslation = mode;
  if (!m_bFixedPaneHeight) m_nDividerY = 0;
  UpdateScrollBars();
  SetCaret(-1);
  Invalidate(TRUE);
}

void CContigView::OnUpdateTranslation(CCmdUI* ui) {
  int mode = 0;
  switch (ui->m_nID) {
    case ID_TRANSLATION_NONE: mode = -1; break;
    case ID_CONTIG_FRAME1: mode = 1; break;
    case ID_CONTIG_FRAME2: mode = 2; break;
    case ID_CONTIG_FRAME3: mode = 3; break;
    // The default case covers ID_TRANSLATION_THREE, mode 0, which is three frames sharing two
    // rows.
    default: mode = 0; break;
  }
  ui->SetRadio(m_nTranslation == mode);
}

void CContigView::OnStretchTraces() {
  // A global option: this view is laid out again and every project window repaints.
  g_ProjectSettings.bScaledTraces = !g_ProjectSettings.bScaledTraces;
  UpdateScrollBars();
  Invalidate(TRUE);
  RepaintProjects();
}

void CContigView::OnShowAllBases() {
  g_ProjectSettings.bShowAllBases = !g_ProjectSettings.bShowAllBases;
  Invalidate(TRUE);
  RepaintProjects();
}

void CContigView::OnShowQuality() {
  // The quality bars add or remove a consensus row, so the divider is reset the same way as for
  // translations.
  g_ProjectSettings.bConsensusQuality = !g_ProjectSettings.bConsensusQuality;
  if (!m_bFixedPaneHeight) m_nDividerY = 0;
  UpdateScrollBars();
  Invalidate(TRUE);
  RepaintProjects();
  SetCaret(-1);
}

void CContigView::OnAutoNameWidth() {
  // Only the switch back to automatic width lays the view out again. Switching to fixed keeps the
  // width as it stands.
  m_bFixedNameWidth = !m_bFixedNameWidth;
  if (!m_bFixedNameWidth) {
    UpdateScrollBars();
    Invalidate(TRUE);
  }
}

void CContigView::OnAutoPaneHeight() {
  // Going back to automatic height zeroes m_nDividerY so the layout pass recomputes it. Going to
  // fixed keeps the divider where it is.
  m_bFixedPaneHeight = !m_bFixedPaneHeight;
  if (!m_bFixedPaneHeight) {
    m_nDividerY = 0;
    UpdateScrollBars();
    Invalidate(TRUE);
  }
}

void CContigView::OnAutoYZoom() {
  // A global flag: every trace view is told through BroadcastTraceScaleHint rather than just this
  // one.
  g_bAutoYZoom = !g_bAutoYZoom;
  BroadcastTraceScaleHint();
}

void CContigView::ToggleMutationMarks(bool heterozygous) {
  // Refers to the chosen setting so one body toggles either kind of mark.
  bool& flag = heterozygous ? g_ProjectSettings.bShowDblPeaks : g_ProjectSettings.bShowMutations;
  flag = !flag;
  // The marks are drawn only where the bases are shown as dots.
  if (flag && g_ProjectSettings.bShowAllBases) {
    g_ProjectSettings.bShowAllBases = false;
    RepaintProjects();
  }
  Invalidate(TRUE);
}

void CContigView::OnUpdateOption(CCmdUI* ui) {
  bool on = false;
  switch (ui->m_nID) {
    case ID_CONTIG_STRETCH_TRACES: on = g_ProjectSettings.bScaledTraces; break;
    case ID_CONTIG_SHOW_ALL_BASES: on = g_ProjectSettings.bShowAllBases; break;
    case ID_CONTIG_SHOW_QUALITY: on = g_ProjectSettings.bConsensusQuality; break;
    case ID_CONTIG_AUTO_NAME_WIDTH: on = !m_bFixedNameWidth; break;
    case ID_CONTIG_AUTO_PANE_HEIGHT: on = !m_bFixedPaneHeight; break;
    case ID_AUTO_YZOOM: on = g_bAutoYZoom; break;
    case ID_CONTIG_SHOW_MUTATIONS: on = g_ProjectSettings.bShowMutations; break;
    case ID_CONTIG_SHOW_DBL_PEAKS: on = g_ProjectSettings.bShowDblPeaks; break;
    default: break;
  }
  // Every option is always enabled. Automatic width and height show checked when they are not
  // fixed.
  ui->Enable(TRUE);
  ui->SetCheck(on ? 1 : 0);
}

void CContigView::OnMutationSettings() {
  MutationSettings dlg(this);
  dlg.m_nMinQuality = g_ProjectSettings.nMinMutationQ;
  dlg.m_nMinPeakRatio = g_ProjectSettings.nMinPeakRatio;
  dlg.m_nMinNeighborQuality = g_ProjectSettings.nMinNeighborQ;
  dlg.m_crMutation = g_ProjectSettings.clrMutation;
  dlg.m_crDoublePeak = g_ProjectSettings.clrDblPeak;
  if (dlg.DoModal() != IDOK) return;
  // The quality thresholds are clamped to 0..255 before being stored as bytes; for example, 300
  // becomes 255 and -5 becomes 0. The peak ratio is stored as entered.
  g_ProjectSettings.nMinMutationQ = uint8_t(std::clamp(dlg.m_nMinQuality, 0, 255));
  g_ProjectSettings.nMinPeakRatio = dlg.m_nMinPeakRatio;
  g_ProjectSettings.nMinNeighborQ = uint8_t(std::clamp(dlg.m_nMinNeighborQuality, 0, 255));
  g_ProjectSettings.clrMutation = dlg.m_crMutation;
  g_ProjectSettings.clrDblPeak = dlg.m_crDoublePeak;
  // The double-peak test (searches and marks) reads these two.
  g_nMinPeakRatio = g_ProjectSettings.nMinPeakRatio;
  g_nMinNeighborQ = g_ProjectSettings.nMinNeighborQ;
  Invalidate(TRUE);
}

// ------------------------------------------------------------ the window's menu

namespace {
// Built at most once and kept for the rest of the run; every contig window shares it.
WindowMenuSections s_contigMenus;
}  // namespace

const WindowMenuSections& MakeContigMenus() {
  CMainFrame* main = CMainFrame::Get();
  // Without a main frame, the unbuilt sections are returned as they are. Once built, they are
  // never built again.
  if (!main || s_contigMenus.Built()) return s_contigMenus;
  // The window's items stand in the main File, Edit, Analysis and Options
  // menus; where they share an id with the main menu's own item they take its
  // place, and the main Edit items the window has no use for step aside.
  s_contigMenus.Add(main, "&File",
                    {{ID_CONTIG_EXPORT_TO_EDITOR, "&Export To Editor", "Alt+E"},
                     {ID_CONTIG_EXPORT_ALIGNMENT, "Exp&ort Alignment...", ""},
                     {ID_FILE_INFORMATION, "&Information...", "Ctrl+I"},
                     {0, nullptr, nullptr},
                     {ID_FILE_PRINT, "&Print Selection...", "Ctrl+P"},
                     {ID_FILE_PRINT_PREVIEW, "Print Pre&view", ""},
                     {ID_FILE_PRINT_SETUP, "P&rint Setup...", ""}});
  s_contigMenus.Add(main, "&Edit",
                    {{ID_EDIT_CUT, nullptr, nullptr},
                     {ID_EDIT_PASTE, nullptr, nullptr},
                     {ID_EDIT_REPLACE, nullptr, nullptr},
                     {ID_EDIT_UNDO, "&Undo", "Ctrl+Z"},
                     {ID_EDIT_REDO, "&Redo", "Ctrl+Y"},
                     {0, nullptr, nullptr},
                     {ID_EDIT_COPY, "&Copy", "Ctrl+C"},
                     {ID_COPY_FASTA, "Copy in F&ASTA Format", "Ctrl+B"},
                     {ID_COPY_FASTQ, "Cop&y in FASTQ Format", "Ctrl+Q"},
                     {ID_EDIT_SELECT_ALL, "Se&lect All", "Ctrl+A"},
                     {ID_REVERSE_COMPLEMENT, "Re&verse+Complement", "Ctrl+="},
                     {0, nullptr, nullptr},
                     {ID_CONTIG_REMOVE_REFERENCE, "Remove Reference Se&quence", ""},
                     {ID_CONTIG_REMOVE_SEQUENCE, "Rem&ove Sequence", "Ctrl+Del"},
                     {ID_CONTIG_SPLIT, "&Split Contig", ""},
                     {ID_CONTIG_RESET_ORDER, "Rese&t Sequence Order", ""},
                     {0, nullptr, nullptr},
                     {ID_CONTIG_MARK_CORRECT, "&Mark As Correct", "Ctrl+M"},
                     {ID_CONTIG_RESET_AMBIGUITIES, "Reset All Am&biguities", ""},
                     {ID_CONTIG_NEXT_ERROR, "Next &Error", "Ctrl+E"},
                     {ID_NEXT_N, "&Next \"N\"", "Ctrl+N"},
                     {ID_NEXT_REDUNDANT, "Ne&xt Redundant", "Ctrl+R"},
                     {ID_CONTIG_NEXT_POINT_MUTATION, "Next &Point/Frameshift Mutation", "Alt+F"},
                     {ID_CONTIG_NEXT_HETEROZYGOUS, "Next Hetero&zygous Mutation", "Alt+Z"},
                     {0, nullptr, nullptr},
                     {ID_STRAND_LINEAR, "&Linear", "", "Strand Type"},
                     {ID_STRAND_CIRCULAR, "&Circular", "", "Strand Type"},
                     {ID_SET_ORIGIN, "Set Number&ing Origin", ""},
                     {ID_EDIT_GENETIC_CODE, "&Genetic Code...", ""},
                     {0, nullptr, nullptr},
                     {ID_EDIT_FIND, "&Find...", "Ctrl+F"},
                     {ID_EDIT_REPEAT, "Find &Next", "F3"}});
  s_contigMenus.Add(main, "&Analysis",
                    {{ID_RESTRICTION_MAP, "&Restriction Enzyme...", "Ctrl+Shift+R"},
                     {ID_ORF_MAP, "&Open Reading Frames...", "Alt+O"},
                     {ID_BLAST_SEARCH, "&BLAST Search...", "Ctrl+Alt+B"},
                     {ID_CONTIG_MAP, "Contig &Map", ""}});
  // One submenu title groups the five translation items. OnUpdateTranslation shows them as radio
  // items.
  constexpr const char* kXlat = "Show &Translations";
  s_contigMenus.Add(main, "&Options",
                    {{ID_TRANSLATION_NONE, "&None", "Ctrl+Shift+T", kXlat},
                     {ID_CONTIG_FRAME1, "Frame &1", "Ctrl+1", kXlat},
                     {ID_CONTIG_FRAME2, "Frame &2", "Ctrl+2", kXlat},
                     {ID_CONTIG_FRAME3, "Frame &3", "Ctrl+3", kXlat},
                     {ID_TRANSLATION_THREE, "&Three Frames", "Alt+Shift+T", kXlat},
                     {ID_CONTIG_STRETCH_TRACES, "S&tretch Chromatograms Across Gaps", "Alt+S"},
                     {ID_CONTIG_SHOW_ALL_BASES, "S&how All Bases in Alignment", "Alt+B"},
                     {ID_CONTIG_SHOW_QUALITY, "Show Consensus &Quality", ""},
                     {ID_CONTIG_AUTO_NAME_WIDTH, "&Auto Left Column Width", ""},
                     {ID_CONTIG_AUTO_PANE_HEIGHT, "Auto Alignment &Pane Height", ""},
                     {ID_AUTO_YZOOM, "Auto &Y-Zoom", ""},
                     {0, nullptr, nullptr},
                     {ID_CONTIG_SHOW_MUTATIONS, "Show Point/Frameshift &Mutations", "Alt+M"},
                     {ID_CONTIG_SHOW_DBL_PEAKS, "Show Hetero&zygous Mutations", "Alt+H"},
                     {ID_CONTIG_MUTATION_SETTINGS, "M&utation Settings...", ""}});
  return s_contigMenus;
}

void ShowContigMenu(bool show) {
  // The sections are built before they are first shown; hiding needs no build.
  if (show) MakeContigMenus();
  // Alt+F, Alt+E, Alt+O and Alt+H are the window's keys while it is active.
  s_contigMenus.Show(show);
}

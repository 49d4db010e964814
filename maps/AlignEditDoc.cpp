/*
 * Keeps an alignment's rows in m_rows, which reads them from a file, writes them on save through a
 * temporary file, and fills them from a ClustalW import. Each edit goes to m_rows together with
 * the document's undo history m_undo; when the rows report a change, the document is marked
 * modified and its views repaint. Undo and Redo, and their menu states, are held back while a drag
 * runs either in the rows or in any alignment view. CreateDiagram lays the rows out as text,
 * shaded boxes and spaced residue text in a new graphics document.
 */
#include "maps/AlignEditDoc.h"

#include "appcore/LogDocument.h"
#include "maps/AlignEditView.h"
#include "maps/GraphicsDoc.h"
#include "maps/GraphicsView.h"
#include "platform/App.h"
#include "platform/core/SafeSave.h"
#include "platform/Dc.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/AlignDiagram.h"
#include "seqdata/InputFile.h"
#include "seqdata/SeqInfo.h"
#include "shell/CommonDialogs.h"
#include "shell/FontCache.h"
#include "shell/OpenPath.h"

IMPLEMENT_DYNAMIC(CAlignEditDoc, CUndoableDoc)
IMPLEMENT_DYNCREATE(CNucAlignEditDoc, CAlignEditDoc)
IMPLEMENT_DYNCREATE(CProtAlignEditDoc, CAlignEditDoc)

BEGIN_MESSAGE_MAP(CAlignEditDoc, CUndoableDoc)
  ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
  ON_COMMAND(ID_EDIT_REDO, OnEditRedo)
  ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
  ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateEditRedo)
  ON_COMMAND(ID_EDIT_CREATE_DIAGRAM, OnEditCreateDiagram)
  ON_UPDATE_COMMAND_UI(ID_EDIT_CREATE_DIAGRAM, OnUpdateEditCreateDiagram)
END_MESSAGE_MAP()

CAlignEditDoc::CAlignEditDoc(bool protein) : m_rows(protein) {
  // Without a lock button a locked alignment could be edited but never
  // undone; alignments always start unlocked.
  m_bLocked = false;
}

CAlignEditDoc::~CAlignEditDoc() = default;

void CAlignEditDoc::LoadFromInputFile(CInputFile& file) {
  m_rows.Read(file);
  SetTitle(GetFileTitleWithoutExt(file.GetFilePath()));
}

// The rows go to a temporary file that replaces the target only on Commit. Any CException along
// the way is logged and gives FALSE, with the saved mark left where it was.
BOOL CAlignEditDoc::OnSaveDocument(const std::string& path) {
  TempSaveFile rec;
  rec.pending = true;
  rec.target = path;
  try {
    if (!PrepareTempSaveFile(rec)) return FALSE;
    CSaveFile file(rec.target, rec.temp);
    m_rows.Write(file);
    file.Commit();
  } catch (const CException& e) {
    LogException(e);
    return FALSE;
  }
  // Only a committed file moves the saved mark.
  MarkSaved();
  return TRUE;
}

// With no path yet, the dialog starts from the title plus ".gln". It offers a single file type,
// nucleotide or protein, chosen by the rows.
BOOL CAlignEditDoc::DoPromptPathName(std::string& path) {
  std::string initial = m_strPathName;
  if (initial.empty()) initial = Utf16ToUtf8(m_strTitle) + ".gln";
  const int type = m_rows.IsProtein() ? kFileProtAlignment : kFileNucAlignment;
  CSaveDialog dlg({{u"Alignment File (*.gln)", u"*.gln"}}, {type}, type, initial);
  if (dlg.DoModal() != IDOK) return FALSE;
  path = dlg.GetPathName();
  return TRUE;
}

bool CAlignEditDoc::ImportClustalAln(const std::string& path) {
  if (!m_rows.ImportClustalAln(path)) return false;
  // Hint 1 makes each alignment view redo its layout, scroll bar and caret, because the row count
  // and names may have changed.
  UpdateAllViews(nullptr, 1, nullptr);
  SetModifiedFlag(TRUE);
  return true;
}

bool CAlignEditDoc::InsertGap(int column) {
  if (!m_rows.InsertGap(column, m_undo)) return false;
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr, 0, nullptr);
  return true;
}

bool CAlignEditDoc::DeleteGap(int column) {
  if (!m_rows.DeleteGap(column, m_undo)) return false;
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr, 0, nullptr);
  return true;
}

// Called on every mouse move of a drag with the anchor stored at the press. A move that leaves the
// rows unchanged neither marks the document nor repaints.
void CAlignEditDoc::DragResidue(int anchorColumn, int anchorRow, int target) {
  if (!m_rows.DragResidue(anchorColumn, anchorRow, target, m_undo)) return;
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr, 0, nullptr);
}

void CAlignEditDoc::EndDrag() {
  m_rows.EndDrag(m_undo);
  // A drag that came back to where it started took its record away: when
  // that leaves the history at its saved mark, the rows are as saved again.
  if (m_undo.IsAtSaved()) SetModifiedFlag(FALSE);
}

// Two sources count as a drag: a record still open in the rows (m_nDragOrigin at 0 or above), or
// any view whose button is still down on a residue.
bool CAlignEditDoc::IsDragging() const {
  if (m_rows.m_nDragOrigin >= 0) return true;
  for (CView* v : GetViews())
    if (auto* view = dynamic_cast<CAlignEditView*>(v); view && view->m_nDragColumn >= 0) return true;
  return false;
}

void CAlignEditDoc::OnEditUndo() {
  if (!IsDragging()) CUndoableDoc::OnEditUndo();
}

void CAlignEditDoc::OnEditRedo() {
  if (!IsDragging()) CUndoableDoc::OnEditRedo();
}

void CAlignEditDoc::OnUpdateEditUndo(CCmdUI* ui) {
  // Disabled during a drag; otherwise the base class decides whether Undo can run.
  if (IsDragging())
    ui->Enable(FALSE);
  else
    CUndoableDoc::OnUpdateEditUndo(ui);
}

void CAlignEditDoc::OnUpdateEditRedo(CCmdUI* ui) {
  if (IsDragging())
    ui->Enable(FALSE);
  else
    CUndoableDoc::OnUpdateEditRedo(ui);
}

CGraphicsDoc* CAlignEditDoc::CreateDiagram() {
  // Returns null when no graphics template is registered or the template gives no graphics
  // document.
  if (!g_pGraphicsTemplate) return nullptr;
  auto* doc = DynamicDowncast<CGraphicsDoc>(g_pGraphicsTemplate->OpenDocumentFile(nullptr));
  if (!doc) return nullptr;
  doc->SetFrameIcon(IDR_ALIGNMENT);
  doc->SetTitle(GetTitle() + u" - ClustalW Alignment");
  // The layout measures with the Courier size 70 entry; the print band below uses its line height
  // too.
  FontSizeEntry& font = g_CourierFont.GetSize(70);
  const AlignDiagram diagram = LayoutAlignDiagram(m_rows, font.m_nAveWidth, font.m_nLineHeight);
  for (const AlignDiagramItem& item : diagram.items) {
    const POINT at{LONG(item.x), LONG(item.y)};
    switch (item.kind) {
      case AlignDiagramItem::kName:
      case AlignDiagramItem::kSummary:
        // Row names and summary lines become opaque text objects.
        doc->AddObject(new CText(1, at, item.text.c_str(), int(item.text.size()), &g_CourierFont, OPAQUE));
        break;
      case AlignDiagramItem::kBox: {
        auto* box = new CRectangle;
        box->m_nLayer = 0;
        box->m_penColor = 0;
        // A pen width of -1 is how a box is given no outline.
        box->m_nPenWidth = -1;  // no outline
        box->m_brushColor = item.colour;
        const LONG x2 = LONG(item.x + item.width), y2 = LONG(item.y + item.height);
        // The corners run clockwise from the top left. With x 10, y 20, width 5 and height 3 they
        // are (10,20), (15,20), (15,23) and (10,23).
        box->m_corners[0] = at;
        box->m_corners[1] = POINT{x2, at.y};
        box->m_corners[2] = POINT{x2, y2};
        box->m_corners[3] = POINT{at.x, y2};
        doc->AddObject(box);
        break;
      }
      case AlignDiagramItem::kResidues: {
        // Residues are widened one char at a time into UTF-16 for CSpacedText.
        const std::u16string residues(item.residues.begin(), item.residues.end());
        auto* text = new CSpacedText(1, at, int(item.width), residues.c_str(), int(residues.size()), &g_CourierFont,
                                     TRANSPARENT, nullptr);
        text->m_colour = item.colour;
        doc->AddObject(text);
        break;
      }
    }
  }
  doc->m_nPageWidth = int32_t(diagram.pageWidth);
  doc->m_nPageHeight = int32_t(diagram.pageHeight);
  doc->m_nMarginX = doc->m_nMarginY = 200;
  // One row of blocks: the names of every read and a blank line.
  doc->m_nPrintBand = int32_t((int64_t(m_rows.GetRowCount()) + 1) * font.m_nLineHeight);
  doc->UpdateAllViews(nullptr, 1);
  return doc;
}

void CAlignEditDoc::OnEditCreateDiagram() { CreateDiagram(); }

void CAlignEditDoc::OnUpdateEditCreateDiagram(CCmdUI* ui) { ui->Enable(TRUE); }

// Both templates use resource 187 and the same frame and view classes; only the document class
// differs, and it fixes whether the rows are protein.
void RegisterAlignTemplates() {
  g_pNucAlignTemplate = new CMultiDocTemplate(187, RUNTIME_CLASS(CNucAlignEditDoc), RUNTIME_CLASS(CAlignEditFrame),
                                              RUNTIME_CLASS(CAlignEditView));
  AfxGetApp()->AddDocTemplate(g_pNucAlignTemplate);
  g_pProtAlignTemplate = new CMultiDocTemplate(187, RUNTIME_CLASS(CProtAlignEditDoc), RUNTIME_CLASS(CAlignEditFrame),
                                               RUNTIME_CLASS(CAlignEditView));
  AfxGetApp()->AddDocTemplate(g_pProtAlignTemplate);
}
